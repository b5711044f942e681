// Fixture acts of the creature motion kit tests (linked into the test
// programs and zuvo-fixture, never into zuvo); each reports on the device
// trace as a "game:" line.
//  - JXTestSteer: an act with a steering record. On activation the record
//    is reset and seeded from the owner's world matrix, with "m_RotAccel"
//    as its rotation step (maximum rotation speed 1). Every executed frame:
//    "m_Mode" 0 turns one frame toward the direction "m_Dir" by TurnToDir2,
//    sets the owner's rotation from the pitch and heading and traces
//      steer ID frame N pitch P heading H speed SX SY flags F
//    "m_Mode" 1 pushes the owner out of the background with BgrExclude and
//    "m_Bounce", tracing
//      steer ID frame N push R pos X Y Z
//  - JXTestPain: once the running level has executed "m_nFrame" frames,
//    calls JXPainFlash on its owner (a model) for "m_Frames" frames and
//    traces "pain ID in frame N", then deactivates itself.
// Their properties are template-only.
#pragma once
#include "GAME/creatures/movclass.h"
#include "VK/actlib.h"

class JXTestSteer : public VKAct {
 public:
  MovClass m_Mov = {};
  VKActFactory *GetActFactory() override;
  void OnActivate() override;
  void Execute() override;
};

class JXTestSteerProps : public VKActProps {
 public:
  VKPropInt m_Mode;
  VKPropVect m_Dir;
  VKPropReal m_RotAccel, m_Bounce;
  JXTestSteerProps() { m_RotAccel = 0.01f; }
};

extern VKActFactoryOf<JXTestSteer, JXTestSteerProps> JXTestSteerFactoryInstance;

class JXTestPain : public VKAct {
 public:
  VKActFactory *GetActFactory() override;
  void Execute() override;
};

class JXTestPainProps : public VKActProps {
 public:
  VKPropInt m_nFrame, m_Frames;
};

extern VKActFactoryOf<JXTestPain, JXTestPainProps> JXTestPainFactoryInstance;
