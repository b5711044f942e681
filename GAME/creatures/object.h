// Set-piece objects of the sunken-city levels: the drifting rock cluster
// that the power sonar shatters (TRAsteriod) and the homing shot
// (TRTracerBullet).
//
// TRAsteriod serves a cluster and its pieces, on moving-model bricks. A
// waiting cluster (state 0) starts to drift when the player comes closer
// than "m_Dist": it becomes absolute at its world placement and the first
// TRInertia act of its brick starts. A drifting cluster (1) hit by a power
// sonar ('SONR' type 1) or a charge shatters in its next frame: every child
// that is a moving model is put under the world root with automatic
// collision, loses attack bit 0x200 for "m_ExpFrame" frames, becomes a
// piece (state 2, its own first act) and flies off by the TRInertia act
// after it: outwards from the cluster's centre at "m_ExpSpdMuler" plus the
// cluster's speed, with the cluster's spin. The cluster brick goes; a piece
// hit again goes too. Clusters and pieces that sink below the player camera
// (and are at least 1.2 from it) go as well; one nearer than 1.2 is left
// alone (no push). A hit counts in the act's next Execute only (one on a
// waiting cluster is forgotten). Level contract: the TRAsteriod is the
// first act of its brick; on a piece the TRInertia comes right after it.
//
// TRTracerBullet is a shot flying under its ballistic base (TRInertia): it
// turns toward its target (the brick "m_Target", else the visible player)
// by at most "m_HomingRate" degrees a second (the turn per frame fixed by
// the frame time at activation) and explodes (a copy of "m_Explos" under
// the world at its place, its brick deleted) when its "m_LifeTime" seconds
// run out, when its moving part solves a contact, when it comes within 0.64
// of its target, on an automatic-collision contact outside group 0x20, or
// after a power sonar. A shot without a target aims itself at launch where
// the moving player will be met at its "m_Speed", and spends no frame
// waiting; one with a target spends its first frame without moving.
// Trace: "TRTracerBullet ID explodes in frame F" as it explodes.
#pragma once
#include <cstdint>

#include "GAME/creatures/ballistic.h"
#include "VK/actlib.h"
#include "VK/vkfields.h"

// --- helpers of the family ------------------------------------------------------------

// A difference of angles folded once into -pi..pi (at most one turn added
// or taken away; pi as 3.1415925).
float ObjLimitAng(float a);

// --- the drifting rock cluster ---------------------------------------------------------

#define TR_ASTERIOD_FIELDS(X)        \
  X(VKPropReal, m_Dist, 0.0f)        \
  X(VKPropInt, m_ExpFrame)           \
  X(VKPropReal, m_ExpSpdMuler, 1.0f)

class TRAsteriod : public VKAct {
 public:
  enum : int32_t { WAITING = 0, DRIFTING = 1, PIECE = 2 };
  int32_t m_State = WAITING;
  int32_t m_Sonared = 0;  // hits since the last Execute
  int32_t m_ExpCnt = 0;   // a piece's frames until attack bit 0x200 comes back

  VKActFactory *GetActFactory() override;
  static VKActFactory *Factory();
  void OnActivate() override;
  void Execute() override;

  // The player is closer to the owner than "m_Dist".
  bool CheckDist() const;
  // The cluster frees its moving-model children as flying pieces.
  void Explode();
  // A piece's attack bit 0x200 back.
  void Disintegrate();
  // Below the player camera and not near it: the brick goes.
  void AvoidCamera();
};

class TRAsteriodProps : public VKActProps {
 public:
  TR_ASTERIOD_FIELDS(VK_FIELD_DECLARE)
  TRAsteriodProps();
};

// The cluster's handler: 'CHRG' and a power 'SONR' count a hit on the
// brick's first act; 0 for every message.
int32_t TRAsteroidHnd(VKBrick *brick, int32_t code, float *args);

// The first act from `first` along the list that derives from `type`.
VKAct *GetActByType(VKAct *first, int32_t type);

using TRAsteriodFactory = VKActFactoryOf<TRAsteriod, TRAsteriodProps>;
extern TRAsteriodFactory TRAsteriodFactoryInstance;

// --- the homing shot -------------------------------------------------------------------

#define TR_TRACER_TEMPLATE_FIELDS(X)  \
  X(VKPropReal, m_Speed, 10.0f)       \
  X(VKPropReal, m_HomingRate, 0.0f)   \
  X(VKPropReal, m_LifeTime, 8.0f)     \
  X(VKPropID, m_Explos, 0)
#define TR_TRACER_FIELDS(X) X(VKPropID, m_Target, 0)

class TRTracerBullet : public TRInertia {
 public:
  TR_TRACER_FIELDS(VK_FIELD_DECLARE)
  float m_CosHa = 1, m_SinHa = 0;  // the largest turn per frame
  float m_LifeTime = 0;            // seconds of life left

  TRTracerBullet();
  VKActFactory *GetActFactory() override;
  static VKActFactory *Factory();
  void OnActivate() override;
  void Execute() override;
  void OnAutoCollision(VKColiInfo *info, int side) override;

  // Aims the owner at the moving player and adds the launch speed.
  void SetSpeed();
  // Turns the moving part's velocity toward the target.
  void DoHoming(VKBrick *owner);
  // The explosion copy, and the owner's removal.
  void OnExplosion();
};

class TRTracerBulletProps : public TRInertiaProps {
 public:
  TR_TRACER_TEMPLATE_FIELDS(VK_FIELD_DECLARE)
  TR_TRACER_FIELDS(VK_FIELD_DECLARE)
  TRTracerBulletProps();
};

// The shot's handler: a power sonar ends the life of the brick's first act;
// 0 for every message.
int32_t TRTracerBulletHnd(VKBrick *brick, int32_t code, float *args);

using TRTracerBulletFactory = VKActFactoryOf<TRTracerBullet, TRTracerBulletProps>;
extern TRTracerBulletFactory TRTracerBulletFactoryInstance;
