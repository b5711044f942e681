// The worm foe of the sunken-city levels, TRWormFoe, on a skinned model
// (VKSkeletonModel) placed on the sea floor over its hole.
//
// States (m_State): 0 asleep in its hole (key 70), 1 rising (keys 70 down
// to 55), 2 crawling (the 56-frame crawl cycle, keys 0..55; no advance in
// its first 20 frames), 3 aiming at the player, 4 rearing up (keys
// 90..100) and firing at the top, 5 lowering, 7 hit (sound, then 6), 6 and
// 8 retreating into the hole (after a sonar hit; after losing the player).
// It rises once its sleep is over and the visible player is within
// "m_SenseRad"; crawls around its home (its template position), turning
// back at full rate beyond "m_Rad" and on a ramp between the inner radius
// ("m_RadPer" of it; none for "m_RadPer" >= 1) and "m_Rad"; after
// "m_ShotDurTime" seconds of sensing the player it turns to face him
// (within 6 degrees), rears and fires a copy of "m_ShotId" (message 34
// swaps to "m_ShotId2", with which it stays reared and fires every
// "m_ShotDurTime" seconds) from bone 19 under the world root. A power
// sonar from in front (90 degrees or more between the two forward axes)
// makes a crawling or aiming worm retreat and sleep "m_SleepTime" seconds,
// a value the template doubles at each such retreat; while rearing it only
// cancels that shot. Without the player in range a worm of "m_Type" 0
// retreats (no sleep). Timers count seconds of the frame time; pose steps
// count frames.
//
// Its body follows the ground: two probe lines under head and tail (the
// world's primitives of group 1; a probe that meets nothing keeps its last
// contact) set its height, pitch and roll, and its bones bend toward key
// 195 in proportion to its smoothed turn. The first three particle bricks
// (JXParticle) among its children run only while it is drawn and out of
// its hole. A model without bone 19 refuses (creaturekit.h).
//
// Trace: the state changes (statetrace.h, field "m_State") and
//   TRWormFoe ID fires COPY in frame F
#pragma once
#include <cstdint>

#include "VK/actlib.h"
#include "VK/vkfields.h"
#include "VK/vkhandle.h"
#include "VK/vkmath.h"

class VKSkeletonModel;

#define TR_WORMFOE_FIELDS(X)          \
  X(VKPropReal, m_Rad, 10.0f)         \
  X(VKPropReal, m_RadPer, 0.5f)       \
  X(VKPropReal, m_SenseRad, 10.0f)    \
  X(VKPropReal, m_MaxTurnY, 2.2f)     \
  X(VKPropReal, m_MaxTargY, 3.2f)     \
  X(VKPropID, m_ShotId, 0)            \
  X(VKPropID, m_ShotId2, 0)           \
  X(VKPropInt, m_Type, 0)             \
  X(VKPropInt, m_ShotDurTime, 7)      \
  X(VKPropInt, m_SleepTime, 5)        \
  X(VKPropID, m_SonaredSound, 0)      \
  X(VKPropID, m_StartMoveSound, 0)

// A ground probe's contact.
struct MyCinfo {
  float time = 0;
  VKVect cpos, cnorm;
};

class TRWormFoe : public VKAct {
 public:
  enum : int32_t { ASLEEP = 0, RISING = 1, CRAWLING = 2, AIMING = 3, REARING = 4, LOWERING = 5,
                   RETREAT_HIT = 6, HIT = 7, RETREAT = 8 };
  // The shot's bone.
  static constexpr int32_t kShotBone = 19;
  // The m_StateTime of a sonar hit during the rearing.
  static constexpr float kCancelled = -256.0f;

  float m_Frame = 0;
  int32_t m_State = ASLEEP;
  float m_StateTime = 0;
  float m_Yang = 0, m_Xang = 0, m_Zang = 0;
  float m_ZDifang = 0;
  float m_Scale = 1, m_ScaleInv = 1;
  VKVect m_vOrig;
  float m_Tang = 0;
  int32_t m_spd = 0;
  float m_a = 0, m_b = 0;
  float m_RadPer = 0;  // the inner radius in world units
  int32_t m_ActiveParticle = 0;
  int32_t m_nParticle = 0;
  VKHandleRef<VKBrick> m_pParticle[3];
  int32_t m_Sonared = 0;
  int32_t m_State2 = 0;
  MyCinfo m_c0, m_c1;  // the last contacts of the head and tail probes

  VKActFactory *GetActFactory() override;
  static VKActFactory *Factory();
  void OnActivate() override;
  void OnDeactivate() override;
  void Execute() override;

  void HandleParticle(VKBrick *owner);
  // The turn from m's heading to the heading of target, in -pi..pi.
  float GetTargetAngle(const VKMatrix &m, const VKVect &target) const;
  bool CheckDist(const VKVect &a, const VKVect &b, float r) const;
  void Move(float turn);

 private:
  VKSkeletonModel *Model() const;
  void Fire(VKSkeletonModel *model);
};

class TRWormFoeProps : public VKActProps {
 public:
  TR_WORMFOE_FIELDS(VK_FIELD_DECLARE)
  TRWormFoeProps();
};

// The worm's handler, on the brick's first act: message 34 swaps the shot;
// a power sonar from in front counts a hit; 0 for every message.
int32_t TRWormFoeHnd(VKBrick *brick, int32_t code, float *args);

// The probe line from centre + half to centre - half against the world's
// primitives of group 1: its contact into out and 1, or 0 with out kept.
int GetColi(const VKVect &centre, const VKVect &half, MyCinfo &out);

// The forward step of each frame of the crawl cycle (entries 20 to 55 used).
extern const float WSpd[56];

using TRWormFoeFactory = VKActFactoryOf<TRWormFoe, TRWormFoeProps>;
extern TRWormFoeFactory TRWormFoeFactoryInstance;
