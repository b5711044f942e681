// The class sweep's fixture act.
#include "support/acts/sweepacts.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <memory>
#include <string>
#include <cmath>
#include <utility>
#include <vector>

#include "GAME/core/creaturekit.h"
#include "GAME/core/gamemsg.h"
#include "GAME/player/player.h"
#include "VK/vkhandle.h"
#include "VK/vkobjwiz.h"

VKActFactoryOf<TRTestActOff, TRTestActOffProps> TRTestActOffFactoryInstance("TRTestActOff", VKBrick::Factory);

VK_PROP_TEMPLATE(TRTestActOff, VKPropInt, m_nFrame)
VK_PROP_TEMPLATE(TRTestActOff, VKPropID, m_idTarget)

VKActFactory *TRTestActOff::GetActFactory() { return &TRTestActOffFactoryInstance; }

void TRTestActOff::Execute() {
  const TRTestActOffProps &t = VKTemplateOf<TRTestActOffProps>(this, TRTestActOffFactoryInstance);
  if (TRExecFrame() != (int32_t)t.m_nFrame) return;
  VKAct *target = TRActOf(t.m_idTarget);
  if (target) target->Deactivate(1);
  TRTrace("actoff %d %d", (int)m_nID, target ? (int)target->GetID() : 0);
}

VKActFactoryOf<TRTestHostileSend, TRTestHostileSendProps> TRTestHostileSendFactoryInstance("TRTestHostileSend",
                                                                                           VKBrick::Factory);

VK_PROP_TEMPLATE(TRTestHostileSend, VKPropInt, m_nFrame)
VK_PROP_TEMPLATE(TRTestHostileSend, VKPropInt, m_nFirst)
VK_PROP_TEMPLATE(TRTestHostileSend, VKPropInt, m_nLast)

VKActFactory *TRTestHostileSend::GetActFactory() { return &TRTestHostileSendFactoryInstance; }

namespace {

// The codes the game sends: its four-character codes and the small numbers.
std::vector<int32_t> HostileCodes() {
  std::vector<int32_t> codes = {TRMSG_AIN0, TRMSG_AIN1, TRMSG_AIRF, TRMSG_CHIR, TRMSG_CHRG, TRMSG_COL0, TRMSG_COL1,
                                TRMSG_CTL0, TRMSG_CTL1, TRMSG_CURR, TRMSG_DAMG, TRMSG_DIEM, TRMSG_DRAG, TRMSG_HDSH,
                                TRMSG_HEAL, TRMSG_IDL0, TRMSG_IDL1, TRMSG_MOBI, TRMSG_OFFS, TRMSG_POON, TRMSG_PULL,
                                TRMSG_REDY, TRMSG_REWA, TRMSG_ROCK, TRMSG_SDSH, TRMSG_SMV0, TRMSG_SMV1, TRMSG_SONR,
                                TRMSG_STOP, TRMSG_TARG, TRMSG_TURN};
  for (int32_t n = 0; n <= 40; n++) codes.push_back(n);
  return codes;
}

// One message to the brick living under `id` (none when it is gone); 1
// when sent. The payload is an array of `words` words of `fill`, exactly
// that long (a handler reading past it is a heap overflow under the
// sanitizers; an array of no words is not a null one), sent with
// TRSendBlock when `sized`, else as a plain send; no payload at all for
// `words` below 0.
int Send(int32_t id, bool player, int32_t code, float fill, int32_t words, bool sized) {
  VKBrick *to = player ? trZuvo : TRBrickOf(id);
  if (!to) return 0;
  if (words < 0) {
    to->Message(code, nullptr);
    return 1;
  }
  std::unique_ptr<float[]> block(new float[(size_t)words]);
  std::fill(block.get(), block.get() + words, fill);
  if (sized)
    TRSendBlock(to, code, block.get(), words);
  else
    to->Message(code, block.get());
  return 1;
}

}  // namespace

void TRTestHostileSend::Execute() {
  const TRTestHostileSendProps &t = VKTemplateOf<TRTestHostileSendProps>(this, TRTestHostileSendFactoryInstance);
  if (TRExecFrame() != (int32_t)t.m_nFrame) return;
  const float fills[] = {NAN, INFINITY, -1e30f, 1e30f, 0.0f};
  int sent = 0;
  std::vector<std::pair<int32_t, bool>> targets;
  for (int32_t id = t.m_nFirst; id <= t.m_nLast && id > 0 && id < VK_OBJ_NUM; id++)
    if (TRBrickOf(id)) targets.emplace_back(id, false);
  targets.emplace_back(0, true);
  for (const auto &[id, player] : targets) {
    for (int32_t code : HostileCodes()) {
      const int32_t layout = TRMsgWords(code);
      sent += Send(id, player, code, 0.0f, -1, false);
      // Short blocks (TRSendBlock says how short) of NaN words: no word,
      // one word, all but one.
      for (int32_t n : {0, 1, layout - 1}) {
        if (n < 0 || n >= layout) continue;
        sent += Send(id, player, code, NAN, n, true);
      }
      // The whole layout, a plain send; one word for a code without a
      // layout (a level's message trigger sends any code its data word).
      for (float f : fills) sent += Send(id, player, code, f, std::max(layout, 1), false);
    }
  }
  TRTrace("hostile %d: %d messages", (int)m_nID, sent);
  Deactivate(0);
}

VKActFactoryOf<TRTestSendWords, TRTestSendWordsProps> TRTestSendWordsFactoryInstance("TRTestSendWords",
                                                                                     VKBrick::Factory);

VK_PROP_TEMPLATE(TRTestSendWords, VKPropInt, m_nFrame)
VK_PROP_TEMPLATE(TRTestSendWords, VKPropText, m_Code)
VK_PROP_TEMPLATE(TRTestSendWords, VKPropIntArray, m_Words)
VK_PROP_TEMPLATE(TRTestSendWords, VKPropID, m_idTarget)
VK_PROP_TEMPLATE(TRTestSendWords, VKPropInt, m_nSized)

VKActFactory *TRTestSendWords::GetActFactory() { return &TRTestSendWordsFactoryInstance; }

void TRTestSendWords::Execute() {
  const TRTestSendWordsProps &t = VKTemplateOf<TRTestSendWordsProps>(this, TRTestSendWordsFactoryInstance);
  if (TRExecFrame() != (int32_t)t.m_nFrame) return;
  const std::string text = t.m_Code.GetText() ? t.m_Code.GetText() : "";
  int32_t code = 0;
  if (text.size() == 4 && !isdigit((unsigned char)text[0]))
    code = (int32_t)(((uint32_t)(uint8_t)text[0] << 24) | ((uint32_t)(uint8_t)text[1] << 16) |
                     ((uint32_t)(uint8_t)text[2] << 8) | (uint32_t)(uint8_t)text[3]);
  else
    code = (int32_t)std::atoi(text.c_str());
  const size_t n = (size_t)std::max<int32_t>(t.m_Words.m_nCount, 0);
  std::unique_ptr<float[]> words(new float[n]);
  for (size_t i = 0; i < n; i++) VKArgSetInt(words[i], t.m_Words.m_pArray[i]);
  VKBrick *to = (int32_t)t.m_idTarget ? TRBrickOf(t.m_idTarget) : trZuvo;
  int32_t answer = -1;
  if (to && (int32_t)t.m_nSized)
    answer = TRSendBlock(to, code, words.get(), (int32_t)n);
  else if (to)
    answer = to->Message(code, n ? words.get() : nullptr);
  TRTrace("sendwords %s -> %d", text.c_str(), (int)answer);
  Deactivate(0);
}
