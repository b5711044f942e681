// Fixture act of the class sweep (tests/e2e/classsweep_test.cpp), linked
// into the test programs and zuvo-fixture, never into zuvo:
//  - TRTestActOff: in the executed frame "m_nFrame" of the running level it
//    deactivates the act "m_idTarget" (VKAct::Deactivate with 1), as a
//    level's switch or script would switch the player's control act off,
//    and traces
//      actoff ID TARGET in frame N
//    (TARGET 0 when the id names no act). Properties are template-only.
#pragma once
#include "VK/actlib.h"

class TRTestActOff : public VKAct {
 public:
  VKActFactory *GetActFactory() override;
  void Execute() override;
};

class TRTestActOffProps : public VKActProps {
 public:
  VKPropInt m_nFrame;
  VKPropID m_idTarget;
};

extern VKActFactoryOf<TRTestActOff, TRTestActOffProps> TRTestActOffFactoryInstance;

// Fixture act of the hostile class sweep:
//  - TRTestHostileSend: in the executed frame "m_nFrame" it sends every
//    message code of the game (the four-character codes and the numbers 0
//    to 40) to each live brick whose id lies from "m_nFirst" to "m_nLast"
//    and to the player brick, each code with no payload, with blocks
//    shorter than the code's layout (TRSendBlock: no word, one word, all
//    but one: the first an array of no words, not a null one) and with
//    the whole layout (a plain send; one word for a code without a
//    layout, the data word a level's message trigger sends any code)
//    filled with NaN, infinity, -1e30, 1e30 and 0. Every array is
//    exactly as long as the words sent, so that a handler reading past its
//    payload reads past its array (a heap overflow under the sanitizers).
//    Then it traces
//      hostile ID: N messages
//    (N the messages sent) and deactivates itself. Properties are
//    template-only.
class TRTestHostileSend : public VKAct {
 public:
  VKActFactory *GetActFactory() override;
  void Execute() override;
};

class TRTestHostileSendProps : public VKActProps {
 public:
  VKPropInt m_nFrame;
  VKPropInt m_nFirst;
  VKPropInt m_nLast;
};

extern VKActFactoryOf<TRTestHostileSend, TRTestHostileSendProps> TRTestHostileSendFactoryInstance;

//  - TRTestSendWords: in the executed frame "m_nFrame" it sends the message
//    "m_Code" (four characters, or a number) to the brick "m_idTarget" (the
//    player brick when it names none) with the payload "m_Words" (the
//    words as bit patterns: a NaN is 2143289344), a plain send, or with
//    "m_nSized" 1 a block of exactly those words sent with TRSendBlock
//    (an array of no words when "m_Words" has none); traces
//      sendwords CODE -> ANSWER
//    and deactivates itself. Properties are template-only.
class TRTestSendWords : public VKAct {
 public:
  VKActFactory *GetActFactory() override;
  void Execute() override;
};

class TRTestSendWordsProps : public VKActProps {
 public:
  VKPropInt m_nFrame;
  VKPropText m_Code;
  VKPropIntArray m_Words;
  VKPropID m_idTarget;
  VKPropInt m_nSized;
};

extern VKActFactoryOf<TRTestSendWords, TRTestSendWordsProps> TRTestSendWordsFactoryInstance;
