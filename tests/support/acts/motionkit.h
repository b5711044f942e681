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
//  - QVTestSteer: an act with the steering record of the boss family. On
//    activation the record is zeroed and set up from the owner (out of
//    water, no gravity, no drag, no thrust, turn rate 0) with "m_Speed" as
//    its speed. Every executed frame it moves the owner one step along its
//    facing (UpdatePosition, Accel, Go), then probes the background with
//    the sensor groups "m_Group" and avoidance asked when "m_Avoid" is
//    set, tracing
//      qvsteer ID push R pos X Y Z vn X Y Z avoid A in frame N
//  - JXTestRigid: an act with a rigid-body record. On activation the record
//    takes the owner's local matrix, "m_Speed" as its velocity, "m_Spin" as
//    its angular velocity, "m_Mass" and "m_Inertia" (1 unless set), and
//    the act itself as its object. Every executed frame it makes one step
//    of "m_Dt" (1 unless set) in mode "m_Mode", its force function (which
//    finds the act through the record's object) applying by "m_Force":
//      1 ForcePos("m_Target", "m_Gain"), 2 SpinUp("m_Gain"),
//      3 ForceDir toward "m_Target" from the record's position, "m_Gain";
//    0 and other values no force. The owner's local matrix then takes the
//    record's orientation and it traces
//      rigid ID pos X Y Z z X Y Z y X Y Z
// Their properties are template-only.
#pragma once
#include "GAME/creatures/jxmotion.h"
#include "GAME/creatures/movclass.h"
#include "GAME/creatures/qvmove.h"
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

class QVTestSteer : public VKAct {
 public:
  QVMove m_move = {};
  VKActFactory *GetActFactory() override;
  void OnActivate() override;
  void Execute() override;
};

class QVTestSteerProps : public VKActProps {
 public:
  VKPropReal m_Speed;
  VKPropInt m_Group, m_Avoid;
  QVTestSteerProps() { m_Group = 1; }
};

extern VKActFactoryOf<QVTestSteer, QVTestSteerProps> QVTestSteerFactoryInstance;

class JXTestRigid : public VKAct {
 public:
  JXMove m_Move;
  int32_t m_Forces = 0;  // force function calls so far
  VKActFactory *GetActFactory() override;
  void OnActivate() override;
  void Execute() override;
};

class JXTestRigidProps : public VKActProps {
 public:
  VKPropInt m_Force, m_Mode;
  VKPropReal m_Gain, m_Mass, m_Inertia, m_Dt;
  VKPropVect m_Target, m_Speed, m_Spin;
  JXTestRigidProps() {
    m_Mass = 1.0f;
    m_Inertia = 1.0f;
    m_Dt = 1.0f;
  }
};

extern VKActFactoryOf<JXTestRigid, JXTestRigidProps> JXTestRigidFactoryInstance;
