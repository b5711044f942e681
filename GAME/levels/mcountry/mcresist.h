// The resistance characters of the machine-country stage: JQResistAct, an
// animation act on a creature brick (TRActor) whose first child is the
// skinned model. One class, six behaviours by "m_subtype":
//  0 the sonar teacher: wanders at home (state 9); after the right fish
//    was delivered a talk sends it along its second path ("m_path2"), and
//    later along the lesson path ("m_path") with a demonstration pulse of
//    the sonar of type 5 at each point; the talk at its end teaches the
//    player that sonar (friendship bit 0x20000000, sonar type 5, progress
//    bit 0x40);
//  1 the roamer: a wide wander at home that sleeps while the player is
//    farther than 100;
//  2 the escort: follows the player during the shark alarm and flees from
//    its shark ("m_target") while that shark goes for it;
//  3 the raider: after its talk (once the alarm has begun) leads the raid
//    on "m_target" through "m_door" with the movie camera "m_moviecam",
//    strikes it, and returns home; the raid is marked in the template
//    (m_prpflags bit 8) for as long as the level lasts;
//  4 a talker that wanders at home;
//  5 the fish receiver: waits for a fish; the right one (attack group
//    0x2000) completes task 4 and sets progress bit 0x1000, a wrong one
//    (0x1000) gets dialogue +7 before the sonar lesson.
// A talk: a sonar hit (or a fish in the mouth, message 23) while no other
// character speaks (progress bit 0x400000) stops the player and starts the
// character's dialogue actor "m_dialact": at once through the camera
// "m_cam2" when the player is farther than 40, else after the character
// has swum to the player and turned to it. Otherwise it chirps.
// A power sonar of another shooter than the player ends any talk, leaves
// the character spinning (state 15) and answers the shooter (message 9).
//
// The handler JQResistHnd answers 27, 23, 'CHRG' and 'SONR' (-1 others).
// The frame tail is the shared one of mcstep.h (surface from "m_air" on
// stage 11, no background push in states 2 and 3).
//
// Fields the level may leave out start at 0 ("m_kerultime", "m_range",
// "m_attpos"). A missing path or target sends the character home: states
// that walk a missing path go to state 13 (wander at home); a raider whose
// target is missing goes back through its door (state 24) and home. Both
// are traced.
//
// Trace ("game:" lines): the state changes (statetrace.h, "m_state"), the
// messages (gamemsg.h), the dialogue requests (mcstep.h) and
//   JQResistAct ID talks as actor A -> R in frame N
//   JQResistAct ID: no path (or target): home in frame N
//   JQResistAct ID pulse at point P in frame N
//   JQResistAct ID: sonar 5 taught in frame N
//   JQResistAct ID: owner is no creature brick: deactivated (refusal)
//   JQResistAct ID: no skinned model: deactivated (refusal)
#pragma once
#include <cstdint>

#include "GAME/core/jqmoving.h"
#include "VK/vkfields.h"
#include "VK/vkmath.h"
#include "VK/vkskel.h"

class TRActor;
struct VKColiInfo;

// The properties in their registration order: C copied into the act, T
// kept in the template only.
#define JQ_RESIST_FIELDS(C, T)        \
  C(VKPropIntList, m_subtype, 0)      \
  C(VKPropReal, m_maxspeed, 0.2f)     \
  C(VKPropAngle, m_maxford, 0.0349066f) \
  C(VKPropID, m_path, 0)              \
  T(VKPropID, m_sonaract, 0)          \
  T(VKPropInt, m_kerultime)           \
  T(VKPropID, m_cam, 0)               \
  T(VKPropInt, m_downturn, 66)        \
  T(VKPropInt, m_upturn, 65)          \
  T(VKPropInt, m_sideturn, 67)        \
  C(VKPropInt, m_dialact, 0)          \
  T(VKPropID, m_target, 0)            \
  T(VKPropReal, m_range)              \
  T(VKPropVect, m_attpos)             \
  T(VKPropID, m_door, 0)              \
  T(VKPropID, m_path2, 0)             \
  T(VKPropID, m_cam2, 0)              \
  T(VKPropID, m_moviecam, 0)

#define JQ_RESIST_SKIP(Kind, name, ...)

// Bits of m_resflags.
enum : int32_t {
  JQR_NOTALK = 0x1,     // a sonar hit only chirps
  JQR_NOAVOID = 0x2,    // no obstacle avoidance
  JQR_ESCORTED = 0x4,   // the alarm escort is over
  JQR_BACKWARD = 0x20,  // walk the lesson path back
  JQR_ASLEEP = 0x40     // the roamer sleeps
};
// Bit of the template's m_prpflags: the raid is done.
constexpr int32_t JQR_RAIDED = 8;

class JQResistAct : public VKSkeletonAnim {
 public:
  int32_t m_state = 0;
  int32_t m_count = 0;
  int32_t m_statebefpain = 0;
  int32_t m_resflags = 0;
  int32_t m_sonaroldstate = 0;
  int32_t m_anim = -1;
  VKVect m_doorpos;
  int32_t m_saveflag = 0;
  JQMoving m_move{this};
  VKVect m_targetvec;
  int32_t m_point = 0;
  VKVect m_pathvec;
  float m_rndx = 0, m_rndy = 0, m_rndz = 0;
  float m_range2 = 0;
  // The strike of the running lunge has been armed (it arms once: a bite
  // clears its bite bit for the rest of the lunge).
  int16_t m_bitearmed = 0;
  JQ_RESIST_FIELDS(VK_FIELD_DECLARE, JQ_RESIST_SKIP)

  JQResistAct();
  VKActFactory *GetActFactory() override;
  static VKActFactory *Factory();
  void OnActivate() override;
  void OnDeactivate() override;
  void Execute() override;
  void OnAutoCollision(VKColiInfo *info, int side) override;
  void OnRestore(int arg) override;

  void StartSpeak();
  void ChangeAnim(int a);

  // --- used by the handler and the states
  TRActor *Owner() const;
  VKSkeletonModel *Model() const;
  const class JQResistActProps &T() const;
  class JQResistActProps &TW() const;
  void SetState(int32_t s);
  bool Talking() const { return m_state == 6 || m_state == 7 || m_state == 8; }
  // The talk itself (state 8): rates 0, the driver's dialogue of m_dialact.
  void BeginTalk();
  // The talk ended early by a power sonar, or at its end: player released,
  // the talk camera back.
  void ReleaseTalk();
  // The reaction to a fish in the mouth.
  void FishInMouth();
  // The mouth primitive's (second primitive) attack bit 0x80000.
  void Mouth(bool on);

 private:
  int GoTo(const VKVect &p, float arrive, int flags = 2);
  void Wander();
  void NewOffset(float w);
  // Point m_point of the path into m_pathvec; the point count, 0 without a path.
  int32_t PathPoint(int32_t id);
  void NoPath(const char *what);
  void StateStep(const VKVect &P, const VKVect &tpos, bool hasT);
  void EndTalk();
};

class JQResistActProps : public VKSkeletonAnimProps {
 public:
  JQ_RESIST_FIELDS(VK_FIELD_DECLARE, VK_FIELD_DECLARE)
  int32_t m_prpflags = 0;  // JQR_RAIDED
  JQResistActProps();
};

using JQResistActFactory = VKActFactoryOf<JQResistAct, JQResistActProps>;
extern JQResistActFactory JQResistActFactoryInstance;

int JQResistHnd(VKBrick *owner, int code, float *args);
