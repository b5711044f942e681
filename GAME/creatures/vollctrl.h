// The non-player dolphins.
//
// DelfinAnim sits on a creature brick (TRActor) and animates the skeleton
// model its template names. A status word drives it: 0 rest, 1 wander
// inside a box around its home (goals drawn y, x, z), 2 and 3 path points
// in order or at random, 4 follow a target, 5 ride on it, 6 imitate the
// player "zuvodelay" frames late, 7 escort, 8 talk. The sonar ('SONR')
// starts a talk: the dolphin swims to a point in front of the player, turns
// to it and starts its dialogue ('STOP', 'CTL0', 17, then 18 each frame of
// the approach, 'CTL1' at the end; an approach that runs out of
// "speekWaitCount" frames ends the same way without a dialogue). It leaps
// for air, splashes, can walk on its tail, chirps near the player (every
// "chirpCount" frames: by default five seconds at the frame rate the
// template was made at) and carries things in its mouth (codes 23, 24, 27). Scripts change its status
// and goals at run time through the fields and operations below.
//
// The handler DelfinAnimHnd and the main-act link are taken only while the
// creature has none (a link held by another act stays), and both stay when
// the dolphin is deactivated. Without a "model" the act deactivates itself.
// "maxford" of 0 or less leaves the body bends out (they divide by it); a
// dolphin in status 2 or 3 without a path keeps its goal. The imitation
// recording copies the player's bone rotations and global matrices over the
// bones both skeletons have, with the delay fixed (at least 1) when the
// recording starts.
//
// DelfinMtx (on a skeleton model whose parent something else moves) turns
// the parent's motion into a swim animation, bends and splashes (a surface
// splash at every crossing of the water surface, tail-walk splashes on
// every seventh call), with a cross-fade to a new main animation and up to
// four additive one-shot animations. DelfinMtxChangeAnim drives it once its
// target has been active in this and the previous frame.
#pragma once
#include <cstdint>

#include "GAME/dialog/dialog.h"
#include "GAME/core/jqmoving.h"
#include "VK/vkfields.h"
#include "VK/vkhandle.h"
#include "VK/vkskel.h"

class TRActor;
class VKModel;
class DelfinAnimProps;

#define TR_DELFIN_FIELDS(X)                     \
  X(VKPropID, model, 0)                         \
  X(VKPropIntList, status, 0)                   \
  X(VKPropReal, speed, 0.0f)                    \
  X(VKPropAngle, maxford, 0.03490658f)          \
  X(VKPropReal, maxspeed, 0.2f)                 \
  X(VKPropReal, minspeed, -0.2f)                \
  X(VKPropReal, speedchange, 0.2f)              \
  X(VKPropReal, boxx, 5.0f)                     \
  X(VKPropReal, boxy, 5.0f)                     \
  X(VKPropReal, boxz, 5.0f)                     \
  X(VKPropID, path, 0)                          \
  X(VKPropID, camdrawpoint, 0)                  \
  X(VKPropDialogActorList, dialogact, 0)        \
  X(VKPropID, target, 0)                        \
  X(VKPropReal, targetr, 5.0f)                  \
  X(VKPropReal, gravity, 0.03f)                 \
  X(VKPropIntList, tailwalk, 0)                 \
  X(VKPropReal, twanimspeed, 3.5f)              \
  X(VKPropReal, twmaxspeed, 0.1f)               \
  X(VKPropReal, speakspeed, -1.0f)              \
  X(VKPropReal, speakrange, -1.0f)              \
  X(VKPropReal, kerultav, 5.0f)                 \
  X(VKPropReal, kerulrange, 2.5f)               \
  X(VKPropVect, targetVect)                     \
  X(VKPropInt, getairtime, 0)                   \
  X(VKPropInt, zuvodelay, 10)                   \
  X(VKPropIntList, chirp, 0)                    \
  X(VKPropID, chirpSound, 0)                    \
  X(VKPropReal, chirpRange, 10.0f)              \
  X(VKPropInt, chirpCount, (int32_t)(vkActFrameRate * 5.0f)) \
  X(VKPropIntList, idleSpecial, 0)              \
  X(VKPropIDList, idleTargets)                  \
  X(VKPropInt, idleProbability, 0)              \
  X(VKPropReal, idleRange, 1.0f)                \
  X(VKPropInt, idleSpecCount, 1)                \
  X(VKPropInt, waitCount, -1)                   \
  X(VKPropInt, speekWaitCount, 900)             \
  X(VKPropIntList, stars, 0)

class DelfinAnim : public VKSkeletonAnim {
 public:
  // Statuses.
  enum : int32_t {
    STILL = 0, IDLE = 1, PATH = 2, RANDPATH = 3, TOTARGET = 4, RIDE = 5, IMITATE = 6, ESCORT = 7, TALK = 8
  };

  VKHandleRef<VKModel> m_inMouth;
  int32_t m_inMouthCounter = 0;
  int32_t twspalshcount = 0;
  DelfinAnimProps *props = nullptr;
  float speed = 0;
  float oldspeed = -1;
  float maxspeed = 0.2f;
  VKHandleRef<VKSkeletonModel> model;
  TRActor *parent = nullptr;
  int32_t pathPoint = 0;
  int32_t status = 0;
  int32_t status2 = 0;
  int32_t oldstatus = 0;
  int32_t airstatus = 0;
  int32_t tailwalk = 0;
  JQMoving move{this};
  float gx = 0, gy = 0, gz = 0;
  float epszilon = 1.5f;
  float waterlevel = 0;
  VKVect oldtr;
  VKVect airmov;
  float maxfordY = 0;
  int32_t chargedFlag = 0;
  int32_t bonesFlag = 0;
  int32_t kerulFlag = 0;
  int32_t moveFlag = 3;
  int32_t getairCounter = 0;
  // The imitation recording: the dolphin's own bones, the player's bones
  // and world matrices of m_Delay frames.
  int32_t boneFrameNum = 0, boneAktFrameNum = 0;
  VKBone *bones = nullptr;
  VKBone *bonestar = nullptr;  // m_Delay x m_RecBones records
  VKMatrix *mtxtar = nullptr;
  int32_t m_Delay = 0, m_RecBones = 0;
  int32_t chirpCount = 0;
  int32_t idleSpecial = 0;
  int32_t waitCount = 0;
  int32_t speekWaitCount = 0;
  float chirpRange2 = 0;
  int32_t wasfollow = 0;
  int32_t residentflag = 0;

  DelfinAnim() = default;
  ~DelfinAnim() override;
  DelfinAnim(const DelfinAnim &) = delete;
  DelfinAnim &operator=(const DelfinAnim &) = delete;
  VKActFactory *GetActFactory() override;
  static VKActFactory *Factory();
  void OnActivate() override;
  void OnDeactivate() override;
  void Execute() override;

  // Chooses the next goal for the status.
  void SetGoal();
  // Sets the maximum speed (also the actor's) and returns the old one.
  float SetMaxSpeed(float v);
  int SetInMouth(VKModel *m, int32_t counter);
  VKModel *GetInMouth() const { return m_inMouth; }
  int32_t GetInMouthCounter() const { return m_inMouth ? m_inMouthCounter : 0; }
  void SetInMouthCounter(int32_t c) { m_inMouthCounter = c; }
  void SetNothing();
  // Starts a talk when the player may be addressed; -1 in every case.
  int GetSonar();
  // Clamps the speed and switches the swim range by it.
  void SetSpeed(float v);
  void SetTailWalk();
  void ClearTailWalk();
  // The animation step (imitation recording, key time, bends, jaw) and the
  // skin update.
  void MakeAnim();
  void SetMatrix();
  // The splashes: take-off, dive, tail walk; r the previous position.
  void MakeSplish(VKVect r);
  void MakeSplash(VKVect r);
  void MakeTWSplash(VKVect r);
  // The dialogue actor of the template, 0 without one.
  int32_t DialogActor() const;

 private:
  void Imitate(VKVect &P, bool &noMove);
  void Talk();
  void EndRecording();
  void SetRange(int32_t first, int32_t last, float time);
};

class DelfinAnimProps : public VKSkeletonAnimProps {
 public:
  TR_DELFIN_FIELDS(VK_FIELD_DECLARE)
  DelfinAnimProps();
};

// The dolphin's message handler (through the brick's main act): 23, 24, 27
// the mouth, 'CHRG' marks a hit, 'SONR' starts a talk (-1); others -1.
int32_t DelfinAnimHnd(VKBrick *brick, int32_t code, float *args);

using DelfinAnimFactory = VKActFactoryOf<DelfinAnim, DelfinAnimProps>;
extern DelfinAnimFactory DelfinAnimFactoryInstance;

// --- the motion-driven dolphin ---------------------------------------------------------

#define TR_DELFINMTX_FIELDS(X)          \
  X(VKPropIntList, animacio, 0)         \
  X(VKPropReal, m_rSpeedFactor, 1.0f)   \
  X(VKPropInt, m_nFreeFirst, 0)         \
  X(VKPropInt, m_nFreeLast, 0)          \
  X(VKPropID, m_idSplash, 0)            \
  X(VKPropID, m_idSplashTW, 0)

class DelfinMtxProps : public VKActProps {
 public:
  TR_DELFINMTX_FIELDS(VK_FIELD_DECLARE)
  DelfinMtxProps();
};

class DelfinMtx : public VKAct {
 public:
  DelfinMtxProps *props = nullptr;
  VKSkeletonModel *m_model = nullptr;
  VKMatrix m_oldMtx;
  int32_t m_TWCount = 0;
  int32_t m_AboveW = -1;
  int32_t m_nAnim1 = 0, m_nFirst1 = 0, m_nLast1 = 0;
  float m_rTime1 = 0, m_rSpeed1 = 0, m_rEase1 = 1, m_rSpf1 = 1;
  int32_t m_nAnim2 = 0, m_nFirst2 = 0, m_nLast2 = 0;
  float m_rTime2 = 0, m_rSpeed2 = 0, m_rEase2 = 1, m_rSpf2 = 1;
  float m_rAnim2Rate = 0, m_rAnim2Fade = 0.1f;
  VKVect m_vAnim2Trans;
  int32_t m_nAddAnim[4] = {}, m_nAddFirst[4] = {}, m_nAddLast[4] = {}, m_nAddFade[4] = {}, m_idOnFinish[4] = {};
  float m_rAddTime[4] = {}, m_rAddSpeed[4] = {};
  float m_rVertTurn = 0, m_rSideTurn = 0, m_rAirSwim = 1, m_rWater = 0;

  VKActFactory *GetActFactory() override;
  static VKActFactory *Factory();
  void OnActivate() override;
  void OnDeactivate() override;
  void Execute() override;

  void SetAnimation(int32_t anim, float speedFactor);
  void ChangeAnimation(int32_t anim, int32_t fadeFrames, float speedFactor);
  int AddAnimation(int32_t first, int32_t last, float speed, int32_t fade, int32_t onFinish);
  void SetAnimSpeed(int32_t anim, float speed, float weight);

 private:
  void MakeSplash(const VKMatrix &W, bool above);
  void MakeTWSplash(const VKMatrix &W);
};

#define TR_DELFINMTXCHANGE_FIELDS(X)   \
  X(VKPropIntList, task, 0)            \
  X(VKPropIntList, animacio, 0)        \
  X(VKPropReal, speed, 1.0f)           \
  X(VKPropInt, first, 0)               \
  X(VKPropInt, last, 0)                \
  X(VKPropInt, fade, 10)               \
  X(VKPropID, onfinish, 0)             \
  X(VKPropID, action, 0)

class DelfinMtxChangeAnimProps : public VKActProps {
 public:
  TR_DELFINMTXCHANGE_FIELDS(VK_FIELD_DECLARE)
  DelfinMtxChangeAnimProps();
};

class DelfinMtxChangeAnim : public VKAct {
 public:
  VKActFactory *GetActFactory() override;
  static VKActFactory *Factory();
  void Execute() override;
};

using DelfinMtxFactory = VKActFactoryOf<DelfinMtx, DelfinMtxProps>;
using DelfinMtxChangeAnimFactory = VKActFactoryOf<DelfinMtxChangeAnim, DelfinMtxChangeAnimProps>;
extern DelfinMtxFactory DelfinMtxFactoryInstance;
extern DelfinMtxChangeAnimFactory DelfinMtxChangeAnimFactoryInstance;
