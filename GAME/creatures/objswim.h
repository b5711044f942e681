// The path-swimming foe of the sunken-city levels, TRSwimerFoe2000, on a
// moving-model brick whose first child is the skinned fish.
//
// States (m_State): 0 patrol along the points of the path "m_Path" (world
// positions, in order, wrapping; an empty path: no patrol, the fish holds
// its course), 1 charge at the visible player within "m_Range" (14 s, the
// attack sound looping; rates doubled; the thrust scaled by the cosine
// toward the player), 2 back to the nearest reachable path point (picked
// again every 3 s), then 0. It steers by turn rates limited to
// "m_AngVeloMax" and changed by at most "m_AccelAng" a frame, slides along
// walls ahead (a forward probe of group 0x401), turns away from obstacles
// found by four side rays, and for 2 s after an obstacle does not steer
// toward its goal. Its speed decays by half in "m_VeloHalfLife" seconds
// (at once for a half life of 0, not at all for a negative one) and grows
// in the thrust part
// of the stroke (keys 117..139 of the 100..139 cycle); past "m_VeloMax" it
// glides until it is slower than "m_VeloMin". The fish bends toward keys
// 140 (turns) and 141/142 (pitch); while the turn rate limit is 0 the bend
// stays as it was. A power sonar from in front (135 degrees or more
// between the forward axes) costs one health point; a charge from below
// (less than 50 degrees from its up axis) halves the health; each such hit
// jerks the body (two draws of the engine generator) and requests
// "m_OnPain", or "m_OnDie" at no health left. Touching the player in group
// 0x200 raises its nose (bone 1) and pushes the player once (message 12)
// when the nose is up.
//
// Trace: the state changes (statetrace.h, fields "m_State" and
// "m_Health").
#pragma once
#include <cstdint>

#include "VK/actlib.h"
#include "VK/vkfields.h"
#include "VK/vkmath.h"

class VKSkeletonModel;

#define TR_SWIMER_FIELDS(X)      \
  X(VKPropID, m_Path, 0)         \
  X(VKPropID, m_OnPain, 0)       \
  X(VKPropID, m_OnDie, 0)        \
  X(VKPropID, m_AttackSnd, 0)    \
  X(VKPropID, m_HitSnd, 0)
#define TR_SWIMER_TEMPLATE_FIELDS(X)  \
  X(VKPropInt, m_Health, 0)           \
  X(VKPropReal, m_VeloHalfLife, 0.0f) \
  X(VKPropReal, m_VeloMaxLim, 0.0f)   \
  X(VKPropReal, m_VeloMax, 0.0f)      \
  X(VKPropReal, m_VeloMin, 0.0f)      \
  X(VKPropReal, m_AccelAng, 0.0f)     \
  X(VKPropReal, m_AngVeloMax, 0.0f)   \
  X(VKPropReal, m_Range, 0.0f)        \
  X(VKPropReal, m_Dist, 0.0f)         \
  X(VKPropReal, m_Side, 0.0f)

class TRSwimerFoe2000 : public VKAct {
 public:
  enum : int32_t { PATROL = 0, CHARGE = 1, BACK = 2 };
  TR_SWIMER_FIELDS(VK_FIELD_DECLARE)
  int32_t m_Health = 0;
  int32_t m_State = PATROL;
  float m_StTime = 0;
  int32_t m_CurIx = 0;
  float m_Phase = 100.0f;
  int32_t m_Hold = 0;
  float m_Speed = 0;
  float m_AngVeloY = 0, m_AngVeloX = 0;
  float m_AngY = 0, m_AngX = 0;
  float m_DragAlfa = 1, m_DragBeta = 0;
  float m_Yavs = 0, m_Xavs = 0;
  float m_ZRad = 0;
  float m_ColTime = 0;
  int32_t m_NoseUp = 0, m_NoseTa = 0;

  TRSwimerFoe2000();
  VKActFactory *GetActFactory() override;
  static VKActFactory *Factory();
  void OnActivate() override;
  void OnDeactivate() override;
  void Execute() override;
  void OnAutoCollision(VKColiInfo *info, int side) override;

  // The message words of 'SONR' and 'CHRG' (null: an ordinary sonar, no
  // charge).
  void HandleSonar(const float *msg);
  void HandleCharge(const float *msg);
  void PainOrDie();
  void NoseStart();
  void NoseHandle(VKSkeletonModel *fish);
  // dir := the unit vector toward the current path point; 1 (and the next
  // point) when it is nearer than 1. Without path points dir is the
  // owner's forward axis.
  int OnPath(const VKVect &pos, VKVect &dir);
  int GetNearPath(const VKVect &pos);
  int SolveCollision(VKVect &pos, VKVect &dir, float r);
  static bool InRange(const VKVect &v, float r) { return v.GetLength2() < r * r; }
  static float GetMulVal(float a, float b) { return a * b; }

 private:
  VKSkeletonModel *Fish() const;
};

class TRSwimerFoe2000Props : public VKActProps {
 public:
  TR_SWIMER_FIELDS(VK_FIELD_DECLARE)
  TR_SWIMER_TEMPLATE_FIELDS(VK_FIELD_DECLARE)
  TRSwimerFoe2000Props();
};

// The swimmer's handler, on the brick's first act: 'CHRG' 1, 'SONR' and
// everything else 0.
int32_t SwimerFoe2000Hnd(VKBrick *brick, int32_t code, float *args);

using TRSwimerFoe2000Factory = VKActFactoryOf<TRSwimerFoe2000, TRSwimerFoe2000Props>;
extern TRSwimerFoe2000Factory TRSwimerFoe2000FactoryInstance;
