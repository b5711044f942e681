// The hermit: JQHermitAct, a talking creature that keeps the player
// company. It is an animation act (VKSkeletonAnim) on a creature brick
// (TRActor) whose skinned model is the first VKSkeletonModel among the
// brick's first child and that child's following siblings; it becomes the
// brick's main act with the handler JQHermitMes. One class, five
// behaviours by "m_subtype":
//  0 idles at home; once the path hermit has arrived (progress bit 0x1) it
//    escorts the player in areas 7 and above, moves its home once to the
//    template's "m_target" and rides in the cart at its high-x end;
//  1 the path hermit: follows "m_pathid"; at the end of an open path it
//    powers on (PowerOn), pauses 400 frames and escorts (offset from the
//    container "m_contpos"); it idles while the player is outside areas 2
//    to 6; its first talk before the arrival sends it to "m_target" and
//    then along "m_pathid2";
//  2 escorts; idles at the template's "m_target" while the player is in
//    areas up to 6 (calling once the first time); rides in the cart at its
//    low-x end;
//  3 escorts and keeps escorting;
//  4 idles at home (so does any other subtype).
// Subtypes 0 and 2 stand on the cargo containers (crcontpos) when they
// swim above one (the floor rule).
//
// A sonar hit ('SONR') makes it choose a speech (selectspeak); with one it
// swims in front of the player (m_speaktype 0, with the side camera) or
// stays where it is, turns to the player, speaks with its dialogue actor
// "m_dialact" and returns to the state it left. JQHermitMes answers
// 'SONR' with 0 while the act is active; -1 for every other code and
// for a hermit that is switched off (its handler stays on the brick).
//
// The areas: JQArea, a plain brick with a box "m_box" relative to its
// world position (not turned with it); the template's "m_arealist" gives
// the area index k + 1 to its entry k (getareaidx); the tenth entry is the
// cart area.
//
// Choices where the level leaves gaps: run-time fields start at 0; a
// "m_maxford" of 0 gives the turning poses no weight. A state that walks a
// missing path, or whose target or container is missing with nothing else
// to return to, sends the hermit home to idle (state 7), traced. A sonar
// hit during a talk restarts the talk but keeps the state the hermit is to
// return to.
//
// Trace ("game:" lines): the state changes (statetrace.h, "m_state"), the
// messages (gamemsg.h), and
//   JQHermitAct ID speech R (dialogue D) in frame N   (D "none" without a driver)
//   JQHermitAct ID: no speech in frame N
//   JQHermitAct ID talks as actor A -> R in frame N
//   JQHermitAct ID power on in frame N
//   JQHermitAct ID: no path: home in frame N  (also "no target", "no container")
//   JQHermitAct ID: owner is no creature brick: deactivated (refusal)
//   JQHermitAct ID: no skinned model: deactivated (refusal)
#pragma once
#include <cstdint>

#include "GAME/core/jqmoving.h"
#include "GAME/dialog/dialog.h"
#include "VK/vkbricks.h"
#include "VK/vkfields.h"
#include "VK/vkhandle.h"
#include "VK/vkmath.h"
#include "VK/vkskel.h"

class TRActor;
class VKPath;
struct VKColiInfo;

// --- the area brick -------------------------------------------------------------------------

#define JQ_AREA_FIELDS(X) X(VKPropBox, m_box)

class JQArea : public VKBrick {
 public:
  JQ_AREA_FIELDS(VK_FIELD_DECLARE)
  VKBrickFactory *GetBrickFactory() override;
  static VKBrickFactory *Factory();
  // 1 when b's world position lies in the box placed at the area's world
  // position (bounds included); 0 for null.
  int IsInside(VKBrick *b);
};

class JQAreaProps : public VKBrickProps {
 public:
  JQ_AREA_FIELDS(VK_FIELD_DECLARE)
};

using JQAreaFactory = VKBuiltinBrickFactory<JQArea, JQAreaProps>;
extern JQAreaFactory JQAreaFactoryInstance;

// --- the hermit -----------------------------------------------------------------------------

// The properties in their registration order: C copied into the act (and
// kept in the template), T kept in the template only.
#define JQ_HERMIT_FIELDS(C, T)                    \
  C(VKPropIntList, m_subtype, 0)                  \
  C(VKPropIntList, m_speaktype, 0)                \
  C(VKPropReal, m_maxspeed, 0.2f)                 \
  C(VKPropAngle, m_maxford, 0.034906585f)         \
  C(VKPropID, m_target, 0)                        \
  C(VKPropID, m_contpos, 0)                       \
  T(VKPropIDList, m_actlist)                      \
  T(VKPropID, m_pathid, 0)                        \
  T(VKPropID, m_pathid2, 0)                       \
  T(VKPropID, m_airplace, 0)                      \
  T(VKPropID, m_airplace2, 0)                     \
  T(VKPropInt, m_downturn, 33)                    \
  T(VKPropInt, m_upturn, 34)                      \
  T(VKPropInt, m_sideturn, 35)                    \
  C(VKPropDialogActorList, m_dialact, 0)          \
  T(VKPropVect, m_idler, (VKVect{16, 16, 16, 0})) \
  T(VKPropIDList, m_arealist)

#define JQ_HERMIT_SKIP(Kind, name, ...)

// Bits of m_flags.
enum : int32_t {
  JQH_AVOID = 0x1,    // obstacle avoidance on
  JQH_GOAL = 0x2,     // the state's goal is chosen
  JQH_SIDECAM = 0x4   // talks use the side camera
};
// Bits of m_dflags.
enum : int32_t {
  JQH_TALKED = 0x1,   // the first talk is done
  JQH_CALLED = 0x2    // subtype 2 called on its way home
};
// Progress bits of the game state that the hermits read and write.
enum : int32_t {
  JQH_ARRIVED = 0x1,    // the path hermit arrived and powered on
  JQH_PROG2 = 0x2,
  JQH_POWERED = 0x4,    // power-on done
  JQH_CART2 = 0x8,      // the subtype-2 hermit is in the cart
  JQH_CART = 0x10,      // another hermit is in the cart
  JQH_PROG20 = 0x20,
  JQH_ESCORTING = 0x40  // a subtype-0 hermit escorts the player
};
// m_onair without a touched surface.
constexpr float JQH_NOAIR = -888888.0f;
// The area entry that is also the cart area (the tenth).
constexpr int32_t JQH_CARTENTRY = 9;

class JQHermitAct : public VKSkeletonAnim {
 public:
  int32_t m_state = 0, m_laststate = 0, m_oldstate = 0;
  int32_t m_count = 0;
  int32_t m_flags = 0;
  int32_t m_dflags = 0;
  VKHandleRef<VKSkeletonModel> m_model;
  VKHandleRef<VKPath> m_path;
  int32_t m_point = 0;
  VKVect m_pathvec;
  float m_rndx = 0, m_rndy = 0, m_rndz = 0;
  VKVect m_targetpoint;
  float m_onair = JQH_NOAIR;
  float m_idlelen = 0;
  VKHandleRef<JQArea> m_cartarea;
  VKVect m_posback;
  int32_t m_xcnt = 0;
  int32_t m_nobackchk = 0;
  int32_t m_missed = 0;  // what was traced as missing
  JQMoving m_move{this};
  JQ_HERMIT_FIELDS(VK_FIELD_DECLARE, JQ_HERMIT_SKIP)

  JQHermitAct();
  VKActFactory *GetActFactory() override;
  static VKActFactory *Factory();
  void OnActivate() override;
  void OnDeactivate() override;
  void Execute() override;
  void OnAutoCollision(VKColiInfo *info, int side) override;

  // Switches the objects of "m_actlist" on once per game state, activates
  // the template's "m_target" and moves the hermit onto "m_pathid2".
  void PowerOn();
  // The speech for a sonar hit: 1 with the speech stored in the variable
  // of "m_dialact", 0 for none; `next` may get the state after the talk.
  int selectspeak(int &next);
  // The area index of b: k + 1 for the first "m_arealist" entry k whose
  // area holds it, 0 for none.
  int getareaidx(VKBrick *b);

  // --- used by the handler and the states
  TRActor *Owner() const;
  const class JQHermitActProps &T() const;
  class JQHermitActProps &TW() const;
  void SetState(int32_t s);

 private:
  int GoTo(const VKVect &p, int flags, float near);
  int GoFloor(float gx, float gz, float floor, int flags, float near, int vflags);
  // A missing path, target or container: back to `back`, or home to idle
  // (state 7) when that is the state itself or one that returns by itself;
  // traced once per kind (bit of m_missed).
  void Missing(const char *what, int32_t bit, int32_t back);
  // Point m_point of m_path into m_pathvec; the point count, 0 without a path.
  int32_t PathPoint();
  VKVect IdlePoint();
  void StateStep(int32_t A, float floor, float d2);
  void Idle(int32_t A, float floor, float d2);
  void ToTarget(float floor);
  void Escort(int32_t A, float floor);
  void ToContainer(float floor);
  void Cart();
  void Talk();
  void Tail();
};

class JQHermitActProps : public VKSkeletonAnimProps {
 public:
  JQ_HERMIT_FIELDS(VK_FIELD_DECLARE, VK_FIELD_DECLARE)
  JQHermitActProps();
};

using JQHermitActFactory = VKActFactoryOf<JQHermitAct, JQHermitActProps>;
extern JQHermitActFactory JQHermitActFactoryInstance;

int JQHermitMes(VKBrick *owner, int code, float *args);
