// The clinging crab JQCrabAct, on a creature brick (TRActor) whose first
// act it is. It walks along walls (state 3), jumps at the player who passes
// close in front of its belly or drops off high above the water (8, 1),
// swims toward the player in the water (4), clings to the player's body
// biting ('DAMG' "dam") every frame (6) until the player charges or a
// dialogue starts, and dies (9) by a charge, a power sonar or a contact in
// group 0x400. All motion is in the owner's local matrix, per executed
// frame. The water surface is the local height of the game state's first
// "m_air" brick (0 without one). Its pose is the sequence of its matrix
// animation "animid" (0 walk, 1 swim, 2 jump, 3 cling); without such an act
// it refuses (creaturekit.h).
//
// Only one crab clings at a time: kapasz counts the clinging crabs. It is 0
// when a level with crabs starts (the crab template's start hook) and goes
// down by one on every way out of state 6: letting go, deactivation while
// clinging, and a kill while clinging.
//
// Trace: the state changes (statetrace.h) and the messages (gamemsg.h).
#pragma once
#include <cstdint>

#include "GAME/creatures/movclass.h"
#include "VK/actlib.h"
#include "VK/vkfields.h"
#include "VK/vkhandle.h"
#include "VK/vkmath.h"

class VKMtxAnim;
class VKSound;

#define JQ_CRAB_FIELDS(X)                 \
  X(VKPropReal, maszspeed, 0.2f)          \
  X(VKPropReal, uszspeed, 0.1f)           \
  X(VKPropReal, accel, 0.01f)             \
  X(VKPropAngle, rotang, 0.08726646f)     \
  X(VKPropAngle, rotaccel, 0.01745329f)   \
  X(VKPropID, animid, 0)                  \
  X(VKPropID, bubid, 0)                   \
  X(VKPropReal, dam)                      \
  X(VKPropInt, hitc)                      \
  X(VKPropReal, tamrange, 30.0f)          \
  X(VKPropID, harapsoundid, 0)

class JQCrabAct : public VKAct {
 public:
  // States; 2, 5 and 7 are never entered.
  enum : int32_t { FALL = 1, WALL = 3, SWIM = 4, CLING = 6, JUMP = 8, KILLED = 9 };

  VKVect irany;       // velocity of jumps and falls
  VKVect force;       // the sonar's push
  MovClass mov;
  int32_t state = WALL;
  int32_t ncount = 0;     // jump frames; release request while clinging
  int32_t maszcount = 0;  // frames in a row the wall walk failed
  float speed = 0;        // jump speed
  VKMatrix mtxsave;       // the crab in the player's frame while clinging
  int32_t fvolt = 1;      // 1 after a wall, 0 after clinging
  VKHandleRef<VKSound> harapsound;

  JQCrabAct();
  ~JQCrabAct() override;
  VKActFactory *GetActFactory() override;
  static VKActFactory *Factory();
  void Execute() override;
  void OnActivate() override;
  void OnDeactivate() override;
  void OnAutoCollision(VKColiInfo *ci, int side) override;

  // Turns the underside toward dir by at most step; the third argument has
  // no effect.
  void TurnToY(VKVect &dir, float step, float);
  // Leaves state 6: the count and the bite sound.
  void LetGo();

 private:
  VKMtxAnim *Anim() const;
  void Pose(int32_t seq);
  void ResetMov();
  void Cling(const VKVect &K, const VKVect &P);
  // The clinging test of states 8 and 4; 1 when the crab clings.
  int ClingTest(VKVect &K, const VKVect &P);
};

class JQCrabActProps : public VKActProps {
 public:
  JQ_CRAB_FIELDS(VK_FIELD_DECLARE)
  JQCrabActProps();
  // A level with crabs starts with none clinging.
  void OnStart() override;
};

// The owner's handler (see the act).
int32_t JQCHnd(VKBrick *brick, int32_t code, float *args);

// Crabs clinging to the player; the pump stage resets it too.
extern int32_t kapasz;

using JQCrabActFactory = VKActFactoryOf<JQCrabAct, JQCrabActProps>;
extern JQCrabActFactory JQCrabActFactoryInstance;
