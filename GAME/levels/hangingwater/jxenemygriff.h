// The large flying creature of the hanging-water stage, which perches until
// the player's sonar wakes it and then flies off.
//
//  - JXGriffStatic is the first meeting: it perches with its idle ranges, a
//    sonar hit from any distance wakes it, it spreads its wings, takes off,
//    flies to its resting brick ("rephelyid") and is deleted there. The hit
//    also activates the last act of its brick and writes 1 into the stage
//    store's m_state1 (QVStageProcess), which lets the carrier exist.
//  - JXGriff is the carrier. Without the stage store, or while its m_state1
//    is 0, it deletes its brick at activation. A sonar hit from nearer than
//    30 units takes the player's control away ('CTL0', 'AIN0') and starts a
//    cut-scene under the act's orbiting camera: wing-up, take-off, a flight
//    to a point 125 units beside and 30 above the player, a swoop in which
//    the player is held at the pick-up place's height + 3 (and gets 'STOP'
//    every frame) until the feet ("footvect" from the player) are within 1
//    unit, a carry along the points of the path "lerakopath" (in the path
//    template's world frame, the player hanging from bone 27), then the
//    player is let go ('CTL1', 'AIN1', the player camera placed where the
//    cut-scene camera was) and the creature flies to its leaving place
//    "rephelyid" (a template) and is deleted there. The player's
//    hanging-water act (the player brick's last act, when it is one) leaves
//    its water body as the swoop begins and again at the release. The
//    player's death during the flight out or the swoop deletes the creature
//    at once.
//
// Both acts sit on a brick whose first child is the creature's skeleton
// model, and install their message handler on it (it takes the first act
// of the brick: each must be its brick's first act). Every count and speed
// is per executed frame. The idle range that follows one is drawn from the
// game's generator (never the same range twice); the carrier also draws two
// numbers it does not use when it starts flying and every 100 frames of
// flying away.
//
// Refusals ("game:" line, deactivated, creaturekit.h): no skeleton model of
// at least 28 bones; for the carrier also a "felvevoid" that names no brick
// template and a "lerakopath" that names no path template with points.
//
// An initial "state" of 3 starts the carrier in flight from where the level
// places it: the template's savemtx is written by nothing, so it is not
// applied.
//
// Trace: state changes (statetrace.h) of "state" and "animstate", the
// messages (gamemsg.h), and
//   JXGriff ID picks up the player in frame N
//   JXGriff ID lets the player go in frame N
//   JXGriff|JXGriffStatic ID leaves in frame N
#pragma once
#include <cstdint>

#include "GAME/creatures/jxcamera.h"
#include "GAME/creatures/jxskel.h"
#include "GAME/creatures/movclass.h"
#include "GAME/dialog/dialog.h"
#include "VK/actlib.h"
#include "VK/vkfields.h"
#include "VK/vkhandle.h"
#include "VK/vkmath.h"

class TRDaroderCamera;
class VKSkeletonModel;

// Animation ranges of the creature's skeleton and the act's names for them
// (animstate).
enum : int32_t {
  JXGRIFF_FLIGHT = 7,     // the flight loop 1..32 over base key 193
  JXGRIFF_TAKEOFF = 9,    // 836..920
  JXGRIFF_PUSHED = 10,    // the take-off after its push frame (864)
  JXGRIFF_IDLE1 = 12,     // 381..551
  JXGRIFF_IDLE2 = 13,     // 653..753
  JXGRIFF_IDLE3 = 14,     // 552..652
  JXGRIFF_WINGUP = 15,    // 754..834
};

// The creature's flags (flags).
enum : int32_t { JXGRIFF_WOKEN = 0x01, JXGRIFF_SCENE = 0x02, JXGRIFF_CARRYING = 0x04 };

// What the two acts share: the perching, take-off and flight animation.
class JXGriffBase : public VKAct {
 public:
  // States (state).
  enum : int32_t { PERCHED = 0, WINGUP = 1, TAKEOFF = 2, AWAY = 3, APPROACH = 4, SWOOP = 5, CARRY = 6 };
  static constexpr int32_t kFeetBone = 27;

  int32_t state = PERCHED;
  int32_t animstate = 0;
  int32_t flags = 0;
  int32_t an = 0;    // 1 when the last Animate wrapped its range
  MovClass mov;
  JXSkelAnim anim;
  VKVect v;          // the take-off push
  VKVect irany;      // the heading sought
  int32_t m_bReady = 0;  // 1 once activation found the body

  // The body: the owner's first child as a skeleton model.
  VKSkeletonModel *Model() const;
  // Starts an animation range by its name (animstate is set too).
  void StartRange(int32_t which);
  // The perching step: the wing-up once woken, else the next idle range.
  // 1 when the wing-up started.
  int Perch();
  // One frame of the take-off (the push at key 864, its decay); 1 when the
  // take-off range ended.
  int TakeOff();
  // One frame of the leaving flight toward `goal` (speed eased by 3 %); 1
  // when within sqrt(rdist2) of it.
  int FlyToward(const VKVect &goal, float rdist2, float flyspeed);
  // Animation, its root motion, banking, rotation and the forward step.
  void Fly(float ybiasrate);

 protected:
  // The activation common to both: the body checked, the handler installed,
  // steering and flags reset. False after a refusal.
  bool Begin(VKMsgHandler *handler, int32_t templFlags, float rotaccel);
  // The owner deleted as the creature leaves.
  void Leave(bool brickToo);
};

// --- the carrier -------------------------------------------------------------------------

#define JX_GRIFF_FIELDS(X)                  \
  X(VKPropInt, state, 0)                    \
  X(VKPropReal, flyspeed, 1.0f)             \
  X(VKPropAngle, rotaccel, 0.0008726646f)   \
  X(VKPropID, felvevoid, 0)                 \
  X(VKPropID, lerakopath, 0)                \
  X(VKPropID, rephelyid, 0)                 \
  X(VKPropID, csoid, 0)                     \
  X(VKPropVect, footvect)                   \
  X(VKPropDialogActorList, dialact)         \
  X(VKPropInt, csapframe, 10)

class JXGriffProps : public VKActProps {
 public:
  JX_GRIFF_FIELDS(VK_FIELD_DECLARE)
  VKMatrix savemtx;               // the start of an initial state 3; written by nothing
  float ybiasrate = 27.0f;        // banking factor
  float calcspeedrate = 0.0003f;  // swoop speed per squared distance
  float rdist2 = 10000.0f;        // squared arrival distance at the leaving place
  int32_t flags = 0;              // the act's initial flags
  JXGriffProps();
};

class JXGriff : public JXGriffBase {
 public:
  int32_t count = 0;       // frames to the next pair of unused draws while flying away
  int32_t felvevo = 0;     // the pick-up place's template id
  int32_t rephely = 0;     // the leaving place's template id
  int32_t lerakopath = 0;  // the path's template id
  int32_t ppnum = 0;       // the path point flown to
  JXCamera mlcam;          // the cut-scene camera
  VKHandleRef<TRDaroderCamera> zuvocam;  // the player camera at activation
  VKMatrix m_pathmtx;      // the path template's world matrix
  int32_t csapflag = 0;    // the wing sound of this loop has started

  VKActFactory *GetActFactory() override;
  static VKActFactory *Factory();
  void OnActivate() override;
  void OnDeactivate() override {}
  void Execute() override;

 private:
  void WingBeat();
  // The state step; false when the creature left.
  bool Step();
  // The player hanging from the feet.
  void HoldPlayer();
};

// The carrier's handler: 'SONR' within 30 units of a carrier not yet woken
// starts the cut-scene (0); every other case -1.
int32_t JXGriffMsgHnd(VKBrick *b, int32_t code, float *args);

// --- the first meeting -------------------------------------------------------------------

#define JX_GRIFFSTATIC_FIELDS(X)            \
  X(VKPropReal, flyspeed, 1.0f)             \
  X(VKPropAngle, rotaccel, 0.0008726646f)   \
  X(VKPropID, rephelyid, 0)

class JXGriffStaticProps : public VKActProps {
 public:
  JX_GRIFFSTATIC_FIELDS(VK_FIELD_DECLARE)
  VKMatrix savemtx;               // read by nothing
  float calcspeedrate = 0.0003f;  // read by nothing
  float ybiasrate = 27.0f;
  float rdist2 = 400.0f;
  int32_t flags = 0;
  JXGriffStaticProps();
};

class JXGriffStatic : public JXGriffBase {
 public:
  VKHandleRef<VKBrick> rephely;  // the resting brick

  VKActFactory *GetActFactory() override;
  static VKActFactory *Factory();
  void OnActivate() override;
  void OnDeactivate() override {}
  void Execute() override;
};

// The first meeting's handler: the first 'SONR' wakes it (0); every other
// case -1.
int32_t JXGriffStaticMsgHnd(VKBrick *b, int32_t code, float *args);

using JXGriffFactory = VKActFactoryOf<JXGriff, JXGriffProps>;
using JXGriffStaticFactory = VKActFactoryOf<JXGriffStatic, JXGriffStaticProps>;
extern JXGriffFactory JXGriffFactoryInstance;
extern JXGriffStaticFactory JXGriffStaticFactoryInstance;
