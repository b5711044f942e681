// The chute's foes.
//
// PChuteFoe1, the hunting foe: it swims (0.2 a frame) to a spot just above
// and behind the player (0.5 up, 1 back along the player's axes, pulled in
// toward the player once it is within 2), bites ('DAMG' 0.8) in every frame
// its attack primitives of group 0x10 touch something, backs off for 5
// frames after a bite, and turns to face where it goes through one facing
// vector that every PChuteFoe1 shares. After "m_LifeTime" frames (type 1:
// also after a power sonar, or at once when the player turns invisible) it
// dies: 4 frames growing by 10%, 36 shrinking by 10%, then parked at
// (500, 0, 0) and deactivated. Type 1 ("m_Type") is a foe that is its own
// brick: it stands still (no update at all) while the player has no
// control, keeps to heights below -1 of the player, hears the sonar, and
// its brick is deleted when the act deactivates. Type 0 steps the moving
// part of the brick "m_idModel" and gives the player the power sonar at a
// bite. Any other type runs only the bite, the zero step and the life.
//
// PChuteFoe3, a timed script of the chute counted in executed frames from
// its activation: at 20 the camera act "m_Camera" (a QVCamShow) gets
// m_state 1 and the player 'CTL0'; at "m_Counter1" the act "m_GoPathAct"
// starts; at "m_Counter2" the brick "m_Particle" is made active; 30 frames
// later the brick "m_OldModel" is hidden, made inactive and put at
// (1000, 0, 0); at 150 the camera gets m_state 0 and the player 'CTL1'.
//
// Trace: the messages (gamemsg.h); the hunting foe's status changes
// (statetrace.h, field "status") and
//   PChuteFoe1 ID parked in frame F
#pragma once
#include <cstdint>

#include "VK/actlib.h"
#include "VK/vkfields.h"
#include "VK/vkhandle.h"
#include "VK/vkmath.h"

#define P_CHUTEFOE1_FIELDS(X)        \
  X(VKPropIntList, m_Type, 0)        \
  X(VKPropID, m_idModel, 0)          \
  X(VKPropReal, m_Speed, 0.0f)       \
  X(VKPropInt, m_LifeTime, 600)      \
  X(VKPropID, m_DieSound, 0)         \
  X(VKPropID, m_AttackSoundAct, 0)   \
  X(VKPropReal, m_ModelScale, 1.0f)

class PChuteFoe1 : public VKAct {
 public:
  enum : int32_t { HUNTING = 1, DYING = 4 };
  P_CHUTEFOE1_FIELDS(VK_FIELD_DECLARE)
  int32_t status = HUNTING;
  int32_t lifecounter = 0;
  int32_t attackcounter = 0;
  VKVect merre, spdvec, foevec, dt;
  float ytav = 0.5f, ztav = -1.0f, ym = 1.0f, zm = 1.0f;
  float m_damage = 0;
  VKHandleRef<VKBrick> pModel;

  // The facing vector all hunting foes share.
  static VKVect nezvec;

  PChuteFoe1();
  VKActFactory *GetActFactory() override;
  static VKActFactory *Factory();
  void OnActivate() override;
  void OnDeactivate() override;
  void OnRender() override {}
  void Execute() override;

 private:
  void Hunt(VKBrick *owner, const VKMatrix &player);
  void Die(VKBrick *owner);
};

class PChuteFoe1Props : public VKActProps {
 public:
  P_CHUTEFOE1_FIELDS(VK_FIELD_DECLARE)
  PChuteFoe1Props();
};

// A type-1 foe's handler: a power sonar gives the brick's first act one
// frame of life left; 0 for every message.
int32_t ChuteSonarHnd(VKBrick *brick, int32_t code, float *args);

using PChuteFoe1Factory = VKActFactoryOf<PChuteFoe1, PChuteFoe1Props>;
extern PChuteFoe1Factory PChuteFoe1FactoryInstance;

#define P_CHUTEFOE3_FIELDS(X)      \
  X(VKPropID, m_idModel, 0)        \
  X(VKPropID, m_Particle, 0)       \
  X(VKPropID, m_OldModel, 0)       \
  X(VKPropID, m_NewModel, 0)       \
  X(VKPropID, m_Camera, 0)         \
  X(VKPropID, m_GoPathAct, 0)      \
  X(VKPropInt, m_Counter1, 50)     \
  X(VKPropInt, m_Counter2, 60)

class PChuteFoe3 : public VKAct {
 public:
  P_CHUTEFOE3_FIELDS(VK_FIELD_DECLARE)
  int32_t counter = 0;

  PChuteFoe3();
  VKActFactory *GetActFactory() override;
  static VKActFactory *Factory();
  void OnActivate() override { counter = 0; }
  void OnDeactivate() override {}
  void Execute() override;
};

class PChuteFoe3Props : public VKActProps {
 public:
  P_CHUTEFOE3_FIELDS(VK_FIELD_DECLARE)
  PChuteFoe3Props();
};

using PChuteFoe3Factory = VKActFactoryOf<PChuteFoe3, PChuteFoe3Props>;
extern PChuteFoe3Factory PChuteFoe3FactoryInstance;
