// The generic chasing enemy and its skeleton animation.
//
// JQEnemyAct sits on a creature brick (TRActor), a predator fish. It waits
// at its home point (the brick's world position at activation) and chases
// the player as soon as the player is nearer than "m_rRange" to that point;
// when its nose point ("m_rNoseDist" ahead along its forward axis) comes
// nearer than 1 to the player it bites ('DAMG' with "m_rDamage" to the
// player brick), then swims off in a random backward direction until its
// nose is more than 6 away and attacks again; it swims home when the player
// leaves the range. A sonar hit or a charge knocks it out: in its next frame
// it rolls over, and in the frame after that it asks for its brick's removal
// (a kept brick is only deactivated), unless a sonar came in between, which
// revives it into the chase. Five probe lines of "m_rLength" (forward, up,
// down, left, right) push it away from walls and turn it aside. Speeds,
// rates and counts are per executed frame; nothing is scaled by the frame
// time. The brick moves by VKActor::Move2, which writes its local matrix
// while the act reads positions from world matrices: the brick belongs
// directly under an unmoved, unrotated parent.
//
// The act reads its properties through its template on every use, so a
// script that writes a template's speeds (a fish group calmed or roused)
// reaches every enemy made from it at once. Without a player brick the act
// does nothing at all. m_pAnimAct names no animation: nothing sets it, so
// JQEnemyAnim runs on its own with its property values.
//
// Trace ("game:" lines): the state changes (statetrace.h), the messages
// (gamemsg.h), and at a bite
//   JQEnemyAct ID backs off toward X Y Z in frame N
//
// JQEnemyAnim sits on a skeleton model (normally the enemy's): it plays the
// key range "m_nFirst".."m_nLast" in a loop at "m_rSpeed" keys per executed
// frame (m_nLoop: loops left, -1 endless, 0 stopped) and lays a side pose
// (key "m_nSide", weight "m_rSideTime") and an up pose (key "m_nUp", weight
// "m_rUpTime") over it: each bone is turned by its rotation from key 0
// toward the pose key, scaled by the weight (-1 to 1). The four range
// properties "uszfirst" .. "haraplast" are kept for the attacking fish,
// which copy them into the range; the act itself does not read them. On a
// brick that is no skeleton model, or one without bones, it refuses
// (creaturekit.h).
#pragma once
#include <cstdint>

#include "GAME/creatures/movclass.h"
#include "VK/actlib.h"
#include "VK/vkfields.h"
#include "VK/vkhandle.h"
#include "VK/vkmath.h"

class TRActor;
class VKSkeletonModel;
class JQEnemyAnim;

#define JQ_ENEMY_FIELDS(X)                  \
  X(VKPropID, m_idTarget, 0)                \
  X(VKPropAngle, m_angaccel, 0.005235988f)  \
  X(VKPropAngle, m_fordyang, 0.05235988f)   \
  X(VKPropAngle, m_fordxang, 0.05235988f)   \
  X(VKPropReal, m_rMinSpeed, 0.0f)          \
  X(VKPropReal, m_rMaxSpeed, 0.0f)          \
  X(VKPropReal, m_rDamage, 0.0f)            \
  X(VKPropReal, m_rRange, 20.0f)            \
  X(VKPropReal, m_rNoseDist, 1.0f)          \
  X(VKPropReal, m_rLength, 1.5f)

class JQEnemyAct : public VKAct {
 public:
  // States (m_state); 3 and 6 are never entered.
  enum : int32_t { IDLE = 0, CHASE = 1, BACKOFF = 2, KNOCKED = 4, REMOVE = 5, HOME = 7 };
  // Wall-avoidance bits of the frame (m_flags).
  enum : int32_t { TURN_X = 0x10, TURN_MINUS_X = 0x20, TURN_MINUS_Y = 0x40, TURN_Y = 0x80 };

  JQ_ENEMY_FIELDS(VK_FIELD_DECLARE)
  int32_t m_state = IDLE;
  int32_t m_flags = 0;
  float vvv = 1.5f;         // steering gain
  VKVect m_home;            // home: the brick's world position at activation
  VKVect m_pRandVect;       // back-off direction
  VKVect m_pForcVect;       // the wall probes' push of this frame
  VKVect venemy;            // the brick's world position of this frame
  VKVect glob_norm;         // contact normal of the forward probe's last hit
  VKPropReal m_Accel;       // speed step per frame: 0.05, no property of the level
  VKHandleRef<JQEnemyAnim> m_pAnimAct;  // never set

  JQEnemyAct();
  VKActFactory *GetActFactory() override;
  static VKActFactory *Factory();
  void OnActivate() override;
  void Execute() override;

  // The five wall probes from venemy: m_pForcVect, the flags and glob_norm;
  // 1 when the forward probe hit.
  int JQEnemyExclude(TRActor *actor);
  // Nudges the actor's pitch and heading rates toward a direction.
  void TurnTo(TRActor *actor, VKVect dir);
};

class JQEnemyActProps : public VKActProps {
 public:
  JQ_ENEMY_FIELDS(VK_FIELD_DECLARE)
  JQEnemyActProps();
};

// The enemy's message handler: 'SONR' and 'CHRG' knock the enemy out
// (a 'SONR' revives it in state 5), 0; every other code -1, and -1 too
// when the brick's main act is no enemy.
int32_t JQEnemyHnd(VKBrick *brick, int32_t code, float *args);

#define JQ_ENEMY_ANIM_FIELDS(X)      \
  X(VKPropInt, m_nSide, -1)          \
  X(VKPropInt, m_nUp, -1)            \
  X(VKPropReal, m_rSideTime, 0.0f)   \
  X(VKPropReal, m_rUpTime, 0.0f)     \
  X(VKPropInt, m_nFirst, 0)          \
  X(VKPropInt, m_nLast, 0)           \
  X(VKPropReal, m_rSpeed, 1.0f)      \
  X(VKPropInt, uszfirst, 0)          \
  X(VKPropInt, uszlast, 0)           \
  X(VKPropInt, harapfirst, 0)        \
  X(VKPropInt, haraplast, 0)

class JQEnemyAnim : public VKAct {
 public:
  JQ_ENEMY_ANIM_FIELDS(VK_FIELD_DECLARE)
  float m_rTime = 0;    // key time
  int32_t m_nLoop = -1; // loops left: -1 endless, 0 stopped

  JQEnemyAnim();
  VKActFactory *GetActFactory() override;
  static VKActFactory *Factory();
  void OnActivate() override;
  void OnDeactivate() override;
  void Execute() override;

 private:
  VKSkeletonModel *Model() const;
};

class JQEnemyAnimProps : public VKActProps {
 public:
  JQ_ENEMY_ANIM_FIELDS(VK_FIELD_DECLARE)
  JQEnemyAnimProps();
};

// --- the attacking fish and their generator ------------------------------------------
//
// JQFishEnemyGen sits on any brick and releases biting fish when the player
// comes nearer than "range": every "szulfreq" + 1 frames one clone of the
// prototype brick "fishproto" (a TRActor whose first act is a JQFishEnemy
// and whose first child's first act is a JQEnemyAnim), a child of the
// generator's brick ("GenOwnChild" set) or placed under the world root at
// the generator. Its fish cruise after points running along the path
// "pathid", attack and bite the player; beyond twice "range" the generator
// calls them home, where they vanish (and come out again later); killed
// fish are gone from the stock, and once the whole stock is dead the
// generator removes its brick. A prototype of another form, or a "pathid"
// that names no path, refuses the generator (creaturekit.h).
//
// JQFishEnemy is a fish of such a generator: cruise (0), attack (2), hold
// (3: the bite, 'DAMG' in every frame the mouth touches the player while
// the bite range plays three times), return (4), dying (5: 180 frames of
// knock-back) and removal (6). A charge or a power sonar kills it; an
// ordinary sonar makes an attacking fish give up and rest 180 frames. The
// fish keeps its generator as a handle: a fish whose generator is gone is
// counted nowhere, cruises where it is and, called home, vanishes at once.
// Everything counts executed frames.
//
// Trace ("game:" lines): the state changes of both acts (statetrace.h),
// and
//   JQFishEnemyGen ID releases fish CLONE as number N in frame F
//   JQFishEnemyGen ID: stock spent, brick removed in frame F

#define JQ_FISH_GEN_FIELDS(X)      \
  X(VKPropInt, fishnum, 1)         \
  X(VKPropID, fishproto, 0)        \
  X(VKPropReal, range, 30.0f)      \
  X(VKPropReal, killrange, 3.0f)   \
  X(VKPropID, pathid, 0)           \
  X(VKPropInt, szulfreq, 5)        \
  X(VKPropInt, GenOwnChild, 0)

class JQFishEnemyGen : public VKAct {
 public:
  // States (state).
  enum : int32_t { ASLEEP = 0, RELEASING = 1, ALL_OUT = 2, RECALLING = 3 };

  int32_t state = ASLEEP;
  int32_t count = 0;  // frames to the next release
  int32_t fnum = 0;   // stock still alive
  int32_t fkint = 0;  // fish out now
  VKVect *points = nullptr;  // the cruising points, m_nPoints of them
  float *times = nullptr;    // their path parameters
  int32_t m_nPoints = 0;

  ~JQFishEnemyGen() override;
  VKActFactory *GetActFactory() override;
  static VKActFactory *Factory();
  void Execute() override;
  void OnActivate() override;
  void OnDeactivate() override;

  // The cruising point of a fish (the generator's own position for an
  // index it does not hold).
  VKVect Point(int32_t i);

 private:
  void FreePoints();
  void Release();
};

class JQFishEnemyGenProps : public VKActProps {
 public:
  JQ_FISH_GEN_FIELDS(VK_FIELD_DECLARE)
  JQFishEnemyGenProps();
};

// "accel" is a real registered with the angle kind and "maxrotspeed" an
// angle registered with the real kind: each loads as its own kind.
#define JQ_FISH_FIELDS(X)                        \
  X(VKPropReal, maxspeed, 0.3f)                  \
  X(VKPropReal, accel, 0.05f)                    \
  X(VKPropAngle, maxrotspeed, 0.1745329f)        \
  X(VKPropAngle, rotaccel, 0.01745329f)          \
  X(VKPropReal, range, 5.0f)                     \
  X(VKPropReal, damage, 1.0f)                    \
  X(VKPropID, animid, 0)                         \
  X(VKPropID, verid, 0)                          \
  X(VKPropInt, idletime, 180)

class JQFishEnemy : public VKAct {
 public:
  // States (state); 1 is never entered.
  enum : int32_t { CRUISE = 0, ATTACK = 2, HOLD = 3, RETURN = 4, DYING = 5, REMOVAL = 6 };
  // Message bits (flags), set by the handler and taken by Execute.
  enum : int32_t { KILLED = 1, SCARED = 2 };

  MovClass mov;
  int32_t state = CRUISE;
  int32_t sorsz = 0;    // its index among the generator's points
  int32_t count1 = 0;   // cool-down, swing target or death timer
  int32_t flags = 0;
  int32_t harapflag = 0;  // the mouth touched the player this frame while holding
  float razang = 0;       // swing angle in units of 20 degrees
  VKVect vect;            // knock-back velocity while dying
  VKVect m_lastPos;       // the local position at the start of the frame
  VKHandleRef<JQFishEnemyGen> gen;

  VKActFactory *GetActFactory() override;
  static VKActFactory *Factory();
  void Execute() override;
  void OnActivate() override;
  void OnAutoCollision(VKColiInfo *info, int role) override;

 private:
  // The model's animation act (the first act of the owner's first child).
  JQEnemyAnim *Anim() const;
  void SwimRange(JQEnemyAnim *anim);
  void Bite();
};

class JQFishEnemyProps : public VKActProps {
 public:
  JQ_FISH_FIELDS(VK_FIELD_DECLARE)
  JQFishEnemyProps();
};

// The fish's handler: 'CHRG' kills (knock-back twice the charge vector);
// 'SONR' of the power sonar kills (knock-back away from the player), any
// other sonar scares; both answer 0. Every other code, and a brick whose
// main act is no fish, -1.
int32_t JQFishEnemyHnd(VKBrick *brick, int32_t code, float *args);

using JQFishEnemyGenFactory = VKActFactoryOf<JQFishEnemyGen, JQFishEnemyGenProps>;
using JQFishEnemyFactory = VKActFactoryOf<JQFishEnemy, JQFishEnemyProps>;
extern JQFishEnemyGenFactory JQFishEnemyGenFactoryInstance;
extern JQFishEnemyFactory JQFishEnemyFactoryInstance;

// The five wall probes of the chasing fish: lines of `length` from `pos`
// along the actor's world axes (forward, up, down, left, right), each a
// line test against the sensor primitives of the groups in `mask`. A hit
// before the middle of its line adds the line times (0.5 - t) away from the
// wall to `push` (cleared first); a forward hit stores its sensor-side
// normal in `normal` and ORs into `flags` 0x80 (normal pitch above the
// actor's) or 0x40, and 0x20 (normal heading to the left of the actor's)
// or 0x10. 1 when the forward line hit.
int JQProbeWalls(TRActor *actor, const VKVect &pos, float length, int32_t mask, VKVect &push, VKVect &normal,
                 int32_t &flags);
// Nudges the actor's pitch and heading rates toward a direction: each up by
// `step` (at most its limit) when the direction lies above / to the left,
// else down by it (at least minus the limit).
void JQNudgeToward(TRActor *actor, VKVect dir, float step, float pitchLimit, float headingLimit);

// Every bone of the model turned by its rotation from key 0 toward `key`,
// scaled by `weight`, on top of its current rotation (the vector unit's
// interpolation step).
void JQLayerPose(VKSkeletonModel *model, int32_t key, float weight);

using JQEnemyActFactory = VKActFactoryOf<JQEnemyAct, JQEnemyActProps>;
using JQEnemyAnimFactory = VKActFactoryOf<JQEnemyAnim, JQEnemyAnimProps>;
extern JQEnemyActFactory JQEnemyActFactoryInstance;
extern JQEnemyAnimFactory JQEnemyAnimFactoryInstance;
