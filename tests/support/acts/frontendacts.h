// Fixture act of the front-end tests (linked into the test programs and
// zuvo-fixture, never into zuvo):
//  - TRTestSend: in the executed frame m_nFrame of the running level, sends
//    the message m_Code (four characters, first in the high byte) without
//    payload to the brick m_Target, or to the player brick when m_Target is
//    0, traces "send CODE to ID in frame N" and deactivates itself. A
//    restore that brings it back after that frame sends nothing again.
//    With m_Object set the payload is one word carrying that object (a
//    struck panel's 'ROCK').
#pragma once
#include "VK/actlib.h"

class TRTestSend : public VKAct {
 public:
  VKActFactory *GetActFactory() override;
  void Execute() override;
};

class TRTestSendProps : public VKActProps {
 public:
  VKPropInt m_nFrame;
  VKPropText m_Code;
  VKPropID m_Target;
  VKPropID m_Object;
};

extern VKActFactoryOf<TRTestSend, TRTestSendProps> TRTestSendFactoryInstance;
