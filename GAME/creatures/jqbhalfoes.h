// Two swimming foes of the reef family: the serpent-like attacker and the
// ink-squirting squid.
//
// JQSzalagosAct sits on a creature brick (TRActor) whose first child is its
// body (a skeleton model of at least 27 bones) and must be the brick's
// first act (its handler takes the head of the brick's act list). It roams
// around its home point with a weaving yaw, flees one feared brick
// ("felek"), lunges at the player who comes within "tamadtav" (a squared
// distance) of its home in front of it, winds up and bites (a 'DAMG' from
// its sensor primitives of group 0x200), and dies after "hp" charges: the
// template's count falls by one per charge, and at 0 the body fades for 60
// frames before the brick is deleted. A second bone chain trails behind
// bone 2. Sonar pushes it away; the held sonar cone (message 25) pulls it
// toward a point in front of the cone. Answers: 'CHRG' 1 to a weak charge
// (|v|^2 < 0.5) or while dying, else 0 (word 3 set to 2.0); 'SONR' and 25
// 0; every other code -1.
//
// JQKalmarAct sits on a creature brick whose first child is its body (a
// skeleton model) and that model's first child is its ink cloud (a
// JXParticle, inactive until a squirt). It drifts around its home point,
// follows the player who is in its home area and field of view, swims home
// when it strays beyond "range", and squirts ink at a 'SONR' and jets
// backwards for 100 .. 199 frames. Timers are "cntrnd" + r % "cnt" (no draw
// when "cnt" is 0). Its handler answers 1 to every code.
//
// Both count executed frames; nothing is scaled by the frame time. Without
// the body they need, they refuse (creaturekit.h). State changes are traced
// (statetrace.h).
#pragma once
#include <cstdint>

#include "GAME/creatures/jxskel.h"
#include "GAME/creatures/jxsnake.h"
#include "GAME/creatures/movclass.h"
#include "VK/actlib.h"
#include "VK/vkfields.h"
#include "VK/vkmath.h"

class VKSkeletonModel;
class JXParticle;

// --- the serpent-like attacker -----------------------------------------------------------

#define JQ_SZALAGOS_FIELDS(X)              \
  X(VKPropReal, maxspeed, 0.5f)            \
  X(VKPropReal, tamadspeed, 0.8f)          \
  X(VKPropReal, felspeed, 0.6f)            \
  X(VKPropReal, harapspeed, 0.8f)          \
  X(VKPropReal, accel, 0.05f)              \
  X(VKPropAngle, rotaccel, 0.01745329f)    \
  X(VKPropReal, range, 2500.0f)            \
  X(VKPropReal, kigyofreq, 0.05f)          \
  X(VKPropAngle, maxangle, 0.7853982f)     \
  X(VKPropAngle, fma, 0.7853982f)          \
  X(VKPropAngle, maxbias, 0.2617994f)      \
  X(VKPropReal, wavefreq, 0.1f)            \
  X(VKPropID, felek, 0)                    \
  X(VKPropReal, tamadtav, 625.0f)          \
  X(VKPropReal, felhuztav, 144.0f)         \
  X(VKPropInt, attackfreq, 200)            \
  X(VKPropInt, hp, 4)                      \
  X(VKPropReal, damage, 1.0f)              \
  X(VKPropReal, feltav, 100.0f)            \
  X(VKPropReal, sonartav, 15.0f)           \
  X(VKPropReal, sonarsmooth, 0.15f)

class JQSzalagosAct : public VKAct {
 public:
  enum : int32_t { ROAM = 0, LUNGE = 1, WINDUP = 2, BITE = 3, DYING = 4 };
  // The bone count the body needs.
  static constexpr int32_t kBones = 27;

  JQ_SZALAGOS_FIELDS(VK_FIELD_DECLARE)
  MovClass mov;
  JXSnakeMove smove;      // the body chain
  JXSnakeMove aramszedo;  // the chain trailing behind bone 2
  JXSnakeMove farokcsap;  // kept, never driven
  JXSkelAnim anim;
  int32_t an = 0;         // the last Animate's result
  int32_t state = ROAM;
  int32_t count = 0;      // roaming timer; the fade counter while dying
  int32_t count2 = 0;     // lunge timer and attack pause
  VKVect home, irany, force;
  const int32_t *bones = nullptr;
  float xbias = 0;        // the weaving phase
  VKMatrix oldmtx;        // the owner's world matrix of the last frame
  int32_t m_bReady = 0;   // 1 once activation found the body

  JQSzalagosAct();
  VKActFactory *GetActFactory() override;
  static VKActFactory *Factory();
  void Execute() override;
  void OnActivate() override;
  void OnAutoCollision(VKColiInfo *cinfo, int side) override;

  // The body: the owner's first child as a skeleton model.
  VKSkeletonModel *Model() const;
  // irany without its component along n, normalised, and a new roaming
  // timer 15 + r % 30.
  void SlideAlong(const VKVect &n);
};

class JQSzalagosActProps : public VKActProps {
 public:
  JQ_SZALAGOS_FIELDS(VK_FIELD_DECLARE)
  JQSzalagosActProps();
};

// The attacker's handler: the head of the brick's act list.
int32_t JQSzMsgHnd(VKBrick *brick, int32_t code, float *args);

// --- the squid ---------------------------------------------------------------------------

#define JQ_KALMAR_FIELDS(X)                \
  X(VKPropReal, maxspeed, 0.5f)            \
  X(VKPropReal, accel, 0.03f)              \
  X(VKPropAngle, rotaccel, 0.005235988f)   \
  X(VKPropInt, uszfirst, 0)                \
  X(VKPropInt, uszlast, 0)                 \
  X(VKPropInt, ford, 0)                    \
  X(VKPropReal, range, 50.0f)              \
  X(VKPropAngle, szogrange, 0.5235988f)    \
  X(VKPropInt, cnt, 50)                    \
  X(VKPropInt, cntrnd, 50)                 \
  X(VKPropID, brick1, 0)                   \
  X(VKPropID, brick2, 0)                   \
  X(VKPropReal, factor1, 1.0f)             \
  X(VKPropReal, factor2, 1.0f)             \
  X(VKPropReal, time, 0.5f)

class JQKalmarAct : public VKAct {
 public:
  enum : int32_t { DRIFT = 0, FOLLOW = 1, HOME = 2, INK = 3 };

  int32_t state = DRIFT;
  int32_t count = 0;   // drift or escape timer
  int32_t count2 = 0;  // pause after an obstacle bounce
  MovClass mov;
  JXSkelAnim anim;
  VKVect irany, home;
  JXParticle *fust = nullptr;  // the ink cloud (the body's first child), or null
  int32_t m_bReady = 0;

  JQKalmarAct();
  VKActFactory *GetActFactory() override;
  static VKActFactory *Factory();
  void Execute() override;
  void OnActivate() override;
  void OnAutoCollision(VKColiInfo *, int) override {}

  VKSkeletonModel *Model() const;
  // A drift timer: "cntrnd" + r % "cnt", or "cntrnd" without a draw when
  // "cnt" is 0.
  int32_t Timer() const;
};

class JQKalmarActProps : public VKActProps {
 public:
  JQ_KALMAR_FIELDS(VK_FIELD_DECLARE)
  JQKalmarActProps();
};

// The squid's handler: its act through the brick's main act; 1 for every
// code.
int32_t JQKalmarMsgHnd(VKBrick *brick, int32_t code, float *args);

using JQSzalagosActFactory = VKActFactoryOf<JQSzalagosAct, JQSzalagosActProps>;
using JQKalmarActFactory = VKActFactoryOf<JQKalmarAct, JQKalmarActProps>;
extern JQSzalagosActFactory JQSzalagosActFactoryInstance;
extern JQKalmarActFactory JQKalmarActFactoryInstance;
