// Fixture act of the stage-device tests (linked into the test programs and
// zuvo-fixture, never into zuvo):
//  - TRTestCodeSend: in the executed frame "m_nFrame" of the running level
//    it sends the integer message "m_nCode" "m_nTimes" times (at least
//    once) to the brick "m_idTarget", with one float word "m_Word" when
//    "m_bWord" is set, else without payload, and traces for each
//      codesend ID CODE to T -> R in frame N
//    (R the answer; T 0 and R -1 when there is no such brick). Properties
//    are template-only.
//    With "m_nWords" above 0 the payload is a block of that many words,
//    each "m_Word", sent as a block of that length (TRSendBlock), so that
//    a receiver reads no word past it.
#pragma once
#include "VK/actlib.h"

class TRTestCodeSend : public VKAct {
 public:
  VKActFactory *GetActFactory() override;
  void Execute() override;
};

class TRTestCodeSendProps : public VKActProps {
 public:
  VKPropInt m_nFrame, m_nCode, m_nTimes, m_bWord;
  VKPropReal m_Word;
  VKPropID m_idTarget;
  VKPropInt m_nWords;
};

extern VKActFactoryOf<TRTestCodeSend, TRTestCodeSendProps> TRTestCodeSendFactoryInstance;

// Fixture act of the charge tests (linked like TRTestCodeSend):
//  - TRTestChargeSend: from the executed frame "m_nFrame" on, every
//    "m_nEvery" frames (0: in that frame only), "m_nTimes" times in all (at
//    least once), it sends the brick "m_idTarget" the charging player's
//    'CHRG' (the charge vector (0, 0, "m_Word"), the player brick trZuvo,
//    the target as the brick hit) and traces
//      chargesend ID to T -> R in frame N
//    (R the answer; T 0 and R -1 when there is no such brick).
//    Properties are template-only.
class TRTestChargeSend : public VKAct {
 public:
  int32_t m_nSent = 0;
  VKActFactory *GetActFactory() override;
  void Execute() override;
};

class TRTestChargeSendProps : public VKActProps {
 public:
  VKPropInt m_nFrame, m_nEvery, m_nTimes;
  VKPropReal m_Word;
  VKPropID m_idTarget;
};

extern VKActFactoryOf<TRTestChargeSend, TRTestChargeSendProps> TRTestChargeSendFactoryInstance;
