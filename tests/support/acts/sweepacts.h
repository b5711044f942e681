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
