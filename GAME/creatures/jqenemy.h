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
