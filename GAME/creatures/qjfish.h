// The biting fish that guards a home beside a worm: QJFishAct waits at
// home while the worm's counter is low, chases the player's dolphin, lunges
// with a bite when close, damages the player once or grips and hangs on
// (damaging every frame) until the charge button is held, then flees and
// comes back. Sonar scares it off until the player is 6 units away; a
// charge pushes it away for 10 frames. Five probe lines keep it off
// obstacles. QJFishAnim plays a key range of the fish's skeleton model
// with two pose keys laid over it by the fish's turn rates.
//
// The animation and worm acts are held as handles and looked up each
// frame; a fish whose worm is missing or of another class deactivates.
#pragma once
#include <cstdint>

#include "VK/actlib.h"
#include "VK/vkhandle.h"
#include "VK/vkmath.h"

class TRActor;
class QJFishAnim;
class JQFeregAct;

class QJFishAct : public VKAct {
 public:
  // States (m_state).
  enum : int32_t { WAIT = 0, CHASE = 1, FLEE = 2, HOME = 7, BITE = 8, GRIP = 9, KNOCKED = 10 };

  int32_t m_state = WAIT;
  int32_t m_flags = 0;  // obstacle side bits of this frame: 0x10 +X, 0x20 -X, 0x40 -Y, 0x80 +Y
  float datar = 0;      // frames of charge push left
  VKVect datav;         // push per frame
  VKPropID m_idTarget;
  VKPropAngle m_angaccel, m_fordyang, m_fordxang;
  float vvv = 1.5f;
  VKPropReal m_rMinSpeed, m_rMaxSpeed, m_rRange, m_rDamage;
  VKPropReal m_Accel;
  VKPropReal m_rNoseDist;
  VKHandle m_pAnimAct = 0;  // the animation act (QJFishAnim), or 0
  VKVect m_home;            // home in the worm brick's frame
  VKVect m_pRandVect;       // flee or sink direction
  VKVect m_pForcVect;       // obstacle push of this frame
  VKVect venemy;            // the fish's world position
  VKPropReal m_rLength;
  VKPropReal m_rharaptav;
  VKPropID m_animid;
  VKVect glob_norm;
  VKMatrix mtxsave;
  float m_rcount = 0;
  VKPropID liteid, feregid;
  VKPropInt kapaszk;
  int32_t m_count = 0;
  VKAngle m_oldrot = 0;
  VKHandle m_pWorm = 0;     // the worm act

  QJFishAct();
  VKActFactory *GetActFactory() override;
  static VKActFactory *Factory();
  void OnActivate() override;
  void Execute() override;

  // The obstacle probes; 1 when the forward one hit.
  int JQEnemyExclude(TRActor *actor);
  void TurnTo(TRActor *actor, VKVect v);
  // One draw: a direction behind the fish, -45 to +44 degrees off its back.
  void NewFleeDirection(TRActor *fish);

 private:
  QJFishAnim *Anim() const;
  JQFeregAct *Worm() const;
  void SwimRange();
};

class QJFishActProps : public VKActProps {
 public:
  VKPropID m_idTarget, m_animid, liteid, feregid;
  VKPropAngle m_angaccel, m_fordyang, m_fordxang;
  VKPropReal m_rMinSpeed, m_rMaxSpeed, m_rDamage, m_rRange, m_rNoseDist, m_rLength, m_rharaptav;
  VKPropInt kapaszk;
  VKPropReal m_Accel;  // not loaded
  QJFishActProps();
};

int32_t QJFishHnd(VKBrick *brick, int32_t code, float *args);

class QJFishAnim : public VKAct {
 public:
  VKPropInt m_nSide, m_nUp;          // pose keys laid over the pose; -1 none
  VKPropReal m_rSideTime, m_rUpTime;  // their weights, written by the fish
  int32_t m_nFirst = 0, m_nLast = 0;  // range being played
  VKPropInt uszfirst, uszlast;        // swim range
  VKPropInt harapfirst, haraplast;    // bite range
  VKPropReal m_rSpeed;                // keys per frame
  float m_rTime = 0;
  int32_t m_nLoop = -1;               // passes left: -1 endless, 0 stopped

  QJFishAnim();
  VKActFactory *GetActFactory() override;
  static VKActFactory *Factory();
  void OnActivate() override;
  void OnDeactivate() override;
  void Execute() override;
};

class QJFishAnimProps : public VKActProps {
 public:
  VKPropInt m_nSide, m_nUp;
  VKPropReal m_rSideTime, m_rUpTime;
  VKPropInt uszfirst, uszlast, harapfirst, haraplast;
  VKPropReal m_rSpeed;
  QJFishAnimProps();
};

using QJFishActFactory = VKActFactoryOf<QJFishAct, QJFishActProps>;
using QJFishAnimFactory = VKActFactoryOf<QJFishAnim, QJFishAnimProps>;
extern QJFishActFactory QJFishActFactoryInstance;
extern QJFishAnimFactory QJFishAnimFactoryInstance;
