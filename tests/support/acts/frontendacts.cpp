// The front end's fixture act.
#include "support/acts/frontendacts.h"

#include <cstring>

#include "GAME/core/creaturekit.h"
#include "GAME/player/ctrl.h"
#include "GAME/core/trutil.h"
#include "GAME/core/zuvogame.h"
#include "VK/vkgame.h"
#include "VK/vkhandle.h"

// Sends one four-character message to a brick in a chosen executed frame, then traces it and
// deactivates the act.
VKActFactoryOf<TRTestSend, TRTestSendProps> TRTestSendFactoryInstance("TRTestSend", VKBrick::Factory);

VK_PROP_TEMPLATE(TRTestSend, VKPropInt, m_nFrame)
VK_PROP_TEMPLATE(TRTestSend, VKPropText, m_Code)
VK_PROP_TEMPLATE(TRTestSend, VKPropID, m_Target)
VK_PROP_TEMPLATE(TRTestSend, VKPropID, m_Object)

VKActFactory *TRTestSend::GetActFactory() { return &TRTestSendFactoryInstance; }

void TRTestSend::Execute() {
  const TRTestSendProps &t = VKTemplateOf<TRTestSendProps>(this, TRTestSendFactoryInstance);
  // The frame must match exactly, so an act that becomes active after it stays silent.
  if (!vkpGame || vkpGame->GetExecFrames() != (int32_t)t.m_nFrame) return;
  char code[5] = {};
  std::strncpy(code, t.m_Code.GetText(), 4);
  // The bytes go through uint8_t so that a character above 127 cannot spread its sign over the
  // higher ones; 'ROCK' gives 0x524F434B.
  int32_t word = (int32_t)(((uint32_t)(uint8_t)code[0] << 24) | ((uint32_t)(uint8_t)code[1] << 16) |
                           ((uint32_t)(uint8_t)code[2] << 8) | (uint32_t)(uint8_t)code[3]);
  VKBase *o = t.m_Target ? VKBase::GetObj(t.m_Target) : trZuvo;
  // A missing object or one that is not a brick gets no message, and the trace then shows 0.
  VKBrick *target = o && o->GetMainType() == VK_MAINTYPE_BRICK ? static_cast<VKBrick *>(o) : nullptr;
  float object[1];
  if (t.m_Object) VKArgSetObj(object[0], VKBase::GetObj(t.m_Object));
  if (target) target->Message(word, t.m_Object ? object : nullptr);
  TRTrace("send %s to %d", code, target ? (int)target->GetID() : 0);
  Deactivate(0);
}
