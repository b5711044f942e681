// The stage-device tests' fixture act.
#include "support/acts/stageacts.h"

#include <vector>

#include "GAME/core/creaturekit.h"
#include "GAME/core/gamemsg.h"
#include "GAME/player/player.h"

// Two senders that fire messages at a brick by the executed frame and trace each answer. The first
// sends all its repeats within one frame and needs no memory; the second spreads them over frames
// and counts them in m_nSent. Both look the target up when they send, so it may appear after the
// act does.
VKActFactoryOf<TRTestCodeSend, TRTestCodeSendProps> TRTestCodeSendFactoryInstance("TRTestCodeSend",
                                                                                  VKBrick::Factory);

VK_PROP_TEMPLATE(TRTestCodeSend, VKPropInt, m_nFrame)
VK_PROP_TEMPLATE(TRTestCodeSend, VKPropInt, m_nCode)
VK_PROP_TEMPLATE(TRTestCodeSend, VKPropInt, m_nTimes)
VK_PROP_TEMPLATE(TRTestCodeSend, VKPropInt, m_bWord)
VK_PROP_TEMPLATE(TRTestCodeSend, VKPropReal, m_Word)
VK_PROP_TEMPLATE(TRTestCodeSend, VKPropID, m_idTarget)
VK_PROP_TEMPLATE(TRTestCodeSend, VKPropInt, m_nWords)

VKActFactory *TRTestCodeSend::GetActFactory() { return &TRTestCodeSendFactoryInstance; }

void TRTestCodeSend::Execute() {
  const TRTestCodeSendProps &t = VKTemplateOf<TRTestCodeSendProps>(this, TRTestCodeSendFactoryInstance);
  // Tests for equality, so an act that does not execute in that very frame sends nothing later
  // either.
  if (TRExecFrame() != (int32_t)t.m_nFrame) return;
  VKBrick *target = TRBrickOf(t.m_idTarget);
  float word = t.m_Word;
  for (int32_t i = 0; i < (t.m_nTimes > 1 ? (int32_t)t.m_nTimes : 1); i++) {
    // A word count above 0 takes precedence over m_bWord, which is then not looked at.
    if (t.m_nWords > 0) {
      // With m_nWords 3 and m_Word 0.5 the block is 0.5 0.5 0.5. It is built anew on each pass, so
      // a receiver that writes into it does not alter the next send.
      std::vector<float> block((size_t)(int32_t)t.m_nWords, word);
      const int32_t answer = TRSendBlock(target, t.m_nCode, block.data(), (int32_t)block.size());
      TRTrace("codesend %d %d to %d -> %d", (int)m_nID, (int)t.m_nCode, target ? (int)target->GetID() : 0,
              (int)answer);
      continue;
    }
    // A missing target is answered with -1 here without a call, whereas the block path above hands
    // the null target to TRSendBlock.
    const int32_t answer = target ? target->Message(t.m_nCode, t.m_bWord ? &word : nullptr) : -1;
    TRTrace("codesend %d %d to %d -> %d", (int)m_nID, (int)t.m_nCode, target ? (int)target->GetID() : 0,
            (int)answer);
  }
}

// --- the charge sender --------------------------------------------------------------------

VKActFactoryOf<TRTestChargeSend, TRTestChargeSendProps> TRTestChargeSendFactoryInstance("TRTestChargeSend",
                                                                                        VKBrick::Factory);

VK_PROP_TEMPLATE(TRTestChargeSend, VKPropInt, m_nFrame)
VK_PROP_TEMPLATE(TRTestChargeSend, VKPropInt, m_nEvery)
VK_PROP_TEMPLATE(TRTestChargeSend, VKPropInt, m_nTimes)
VK_PROP_TEMPLATE(TRTestChargeSend, VKPropReal, m_Word)
VK_PROP_TEMPLATE(TRTestChargeSend, VKPropID, m_idTarget)

VKActFactory *TRTestChargeSend::GetActFactory() { return &TRTestChargeSendFactoryInstance; }

void TRTestChargeSend::Execute() {
  const TRTestChargeSendProps &t = VKTemplateOf<TRTestChargeSendProps>(this, TRTestChargeSendFactoryInstance);
  const int32_t times = t.m_nTimes > 1 ? (int32_t)t.m_nTimes : 1;
  const int32_t since = TRExecFrame() - (int32_t)t.m_nFrame;
  // The since test comes before the remainder below, which would also be 0 for some frames ahead
  // of the start, such as -5 with m_nEvery 5.
  if (m_nSent >= times || since < 0) return;
  // With m_nFrame 10, m_nEvery 5 and m_nTimes 3 the sends fall in frames 10, 15 and 20. With
  // m_nEvery 0 only since 0 passes, so a larger m_nTimes adds nothing.
  if (t.m_nEvery > 0 ? since % (int32_t)t.m_nEvery != 0 : since != 0) return;
  // Counted before the target is looked up, so a send to a missing brick uses up one of the
  // m_nTimes.
  m_nSent++;
  VKBrick *target = TRBrickOf(t.m_idTarget);
  const int32_t answer = TRSendCharge(target, VKVect{0, 0, (float)t.m_Word, 0}, trZuvo, target);
  TRTrace("chargesend %d to %d -> %d", (int)m_nID, target ? (int)target->GetID() : 0, (int)answer);
}
