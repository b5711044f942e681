// The temple level's creature acts.
//
// JQVictimAct (on a creature brick, TRActor, whose first child is the
// skinned model) drives the creatures the player rescues: three prisoners
// (subtypes 0, 2 and 4; 4 is also the rebel leader, hostile until rammed
// down), a guide that swims its path ahead of the player (3) and two
// plainer kinds (1 and 5). The creature idles in a box around its home,
// breathes at an air place every 2,700 executed frames, talks when a sonar
// pulse reaches it (from farther than 40 at once, with the camera "m_cam2"
// placed at it; from nearer it first swims to the player and turns to it),
// follows the player to the temple front once its condition is met, and,
// when all three prisoners are there, swims to its place, turns to the
// temple and sings 15 sonar pulses, 11 frames apart, once three singers
// are in place. Progress goes to the game-state brick, the task manager
// and the dialogue driver. The act animates the model itself (the swim
// cycle with the turn poses laid over it by the turn rates, unclamped),
// keeps the creature under the water surface and out of the background;
// those three steps run only while the creature is within the camera's far
// plane (always without a camera). The next act in the owner's list (a
// follower) is switched on while the creature follows the player. States
// are in the field m_state (statetrace.h).
//
// Its handler JQVictimHnd answers 'CHRG' (pain, 1), 'SONR' (a talk, or a
// grumble while deaf or busy, 0) and 20 (teleport to the start of the
// second path "m_path2" and swim it, 0; ignored with one "game:" line when
// that path has fewer than two points); other codes -1. Missing paths end
// a path walk in the idle state; a missing "m_templepoi" turns to the
// temple where the creature is. Deactivated while it holds the player's
// control (coming to talk, turning, talking), it gives the control back
// ('CTL1', 'AIN1') and puts the camera back.
//
// JQVictimAutomoveAct (on a creature brick with a skinned first child)
// swims after the brick "m_target" (type 0) or rides on it (type 1: the
// creature sits on the target's world matrix and only turns its pose by
// the direction it moved), with the same swim cycle and turn poses.
//
// JQUborkaAct (on a creature brick, TRActor, whose first child is the
// morphing model) is a sea cucumber that spits on a fixed rhythm: when the
// executed-frame count masked by "m_tamad" equals "m_mytam" it plays morph
// sequence 1 from its start; in every frame in which the whole part of the
// morph time is 18 it activates "m_emitter" (persisting), plays "m_sound"
// once and throws the attack sphere of its model (the model's first
// primitive, a sphere) out for 30 frames: each frame the radius grows by
// "m_dr", the centre moves by "m_dx" sideways and by an upward step that
// starts at "m_dy" and falls by "m_gy"; in the 30th frame the sphere is
// back (radius 0, at its resting height). When the morph is back in
// sequence 0 the cucumber waits for its next turn. A model without a
// sphere primitive spits without throwing anything. It is the creature's
// main act but installs no handler.
#pragma once
#include <cstdint>

#include "GAME/core/jqmoving.h"
#include "GAME/dialog/dialog.h"
#include "VK/vkfields.h"
#include "VK/vkmath.h"
#include "VK/vkmorani.h"
#include "VK/vkskel.h"

class TRActor;
struct VKColiInfo;

#define JQ_UBORKA_FIELDS(X)     \
  X(VKPropInt, m_tamad, 255)    \
  X(VKPropInt, m_mytam, 0)      \
  X(VKPropID, m_emitter, 0)     \
  X(VKPropReal, m_dx, 0.0f)     \
  X(VKPropReal, m_dy, 0.0f)     \
  X(VKPropReal, m_dr, 0.0f)     \
  X(VKPropReal, m_gy, 0.0f)     \
  X(VKPropID, m_sound, 0)

class JQUborkaActProps : public VKMorphAnimProps {
 public:
  JQ_UBORKA_FIELDS(VK_FIELD_DECLARE)
  JQUborkaActProps();
};

class JQUborkaAct : public VKMorphAnim {
 public:
  static constexpr int32_t kSpitFrame = 18;  // the morph key of the spit
  static constexpr int32_t kFlight = 30;     // frames the sphere is thrown

  int32_t m_state = 0;     // 0 waiting, 1 spitting
  int32_t m_count = 0;     // a random start value, not read afterwards
  float m_oldspy = 0;      // the sphere's resting centre height
  int32_t m_sptime = 0;    // frames of flight left
  float m_dyNow = 0;       // the current upward step

  VKActFactory *GetActFactory() override;
  void OnActivate() override;
  void OnDeactivate() override;
  void Execute() override;

 private:
  VKModel *Model();
};

using JQUborkaActFactory = VKActFactoryOf<JQUborkaAct, JQUborkaActProps>;
extern JQUborkaActFactory JQUborkaActFactoryInstance;

// --- the rescued creature ---------------------------------------------------------------

// The properties in their registration order: C also copied into the act,
// T kept in the template only.
#define JQ_VICTIM_FIELDS(C, T)                      \
  C(VKPropIntList, m_subtype, 0)                    \
  C(VKPropReal, m_maxspeed, 0.2f)                   \
  C(VKPropAngle, m_maxford, 0.03490658f)            \
  C(VKPropID, m_target, 0)                          \
  C(VKPropID, m_path, 0)                            \
  T(VKPropID, m_sonaract, 0)                        \
  C(VKPropID, m_templepoi, 0)                       \
  T(VKPropID, m_airplace, 0)                        \
  T(VKPropID, m_airplacetem, 0)                     \
  T(VKPropID, m_airplace2, 0)                       \
  T(VKPropInt, m_kerultime, 4)                      \
  T(VKPropID, m_cam, 0)                             \
  C(VKPropID, m_afterspeak, 0)                      \
  T(VKPropInt, m_downturn, 33)                      \
  T(VKPropInt, m_upturn, 34)                        \
  T(VKPropInt, m_sideturn, 35)                      \
  T(VKPropID, m_cam2, 0)                            \
  C(VKPropDialogActorList, m_dialact, 0)            \
  T(VKPropReal, m_idler, 16.0f)                     \
  T(VKPropID, m_path2, 0)

// Bits of m_vicflags.
enum : uint32_t {
  JQV_JOINED = 1,    // follows the player (the leader: friendly)
  JQV_DEAF = 2,      // a sonar only makes it grumble
  JQV_NOSENSE = 4,   // no obstacle sensing
  JQV_MET = 8,       // the leader's first meeting was played
};

class JQVictimAct : public VKSkeletonAnim {
 public:
  static constexpr int32_t kBreathEvery = 2700;  // executed frames between breaths
  static constexpr int32_t kPulses = 15;         // sonar pulses of the song

  int32_t m_state = 8;
  int32_t m_count = 0;
  int32_t m_oldstate = 0;       // back to after breathing
  int32_t m_sonaroldstate = 0;  // back to after a conversation
  uint32_t m_vicflags = 0;
  int32_t m_statebefpain = 0;
  VKPropDialogActorList m_dialact;
  VKPropIntList m_subtype;
  VKPropReal m_maxspeed;
  VKPropAngle m_maxford;
  VKPropID m_target;
  VKPropID m_path;
  VKPropID m_templepoi;
  VKPropID m_afterspeak;
  JQMoving m_move{this};
  int32_t m_rotdir = 0;   // 1 at activation, not read
  int32_t m_restrict = 0; // not read
  VKAngle m_droty = 0;    // not read
  int32_t m_point = 0;    // the current path point
  VKVect m_pathvec;       // its world position
  float m_rndx = 0, m_rndy = 0, m_rndz = 0;  // offset from home
  int32_t m_lastair = 0;  // executed frame of the last breath
  int32_t m_sonnum = 0;   // pulses of the current burst
  int32_t m_actairplace = 0;  // the air place of the current breath

  JQVictimAct();
  VKActFactory *GetActFactory() override;
  static VKActFactory *Factory();
  void OnRestore(int mode) override;
  void Execute() override;
  void OnActivate() override;
  void OnDeactivate() override;
  void OnAutoCollision(VKColiInfo *info, int role) override;

  // --- used by the handler
  TRActor *Owner() const;
  VKSkeletonModel *Model() const;
  const class JQVictimActProps &T() const;
  class JQVictimActProps &TW() const;
  void SetState(int32_t s);
  // The leader while it is hostile.
  bool Hostile() const;
  // Puts the creature at a point (matrices, m_Pos and m_PosOld).
  void Place(const VKVect &p);
  void StopSpeeds();
  void PlayerStop();
  void PlayerRelease();
  // The dialogue actor started (after showtime 0; goodbye set on request).
  void Dialog(int actor, bool goodbye = false);
  int FirstDial() const;
  void Task(int n);
  void Sfx(int n, float range);
  // The camera "m_cam2" placed at the creature, and put back.
  void CamOn();
  void CamOff();
  // World position of point i of a path; false when the path or the point
  // is missing.
  bool PathPoint(int32_t pathId, int32_t i, VKVect &out) const;
  int32_t PathCount(int32_t pathId) const;
  void NextAct(bool on);

 private:
  struct Frame;
  int Go(const VKVect &p, int flags, float arrive);
  int TurnTo(const VKVect &p, float step);
  void DrawOffsets(float sx, float sy, float sz);
  VKVect PlayerOffset(const Frame &f, float x, float y, float z) const;
  void BreathTest(float dist, int32_t airplace);
  // The leader's meeting test; true when it changed the state.
  bool MeetingTest(const Frame &f, bool onlyHunt);
  bool HuntEnds();
  void Shoot(int bone, int type, float power);
  void Arrive();
  void EndTalk();
  void EndPain();
  void StateStep(Frame &f);
  void Animate();
};

class JQVictimActProps : public VKSkeletonAnimProps {
 public:
  JQ_VICTIM_FIELDS(VK_FIELD_DECLARE, VK_FIELD_DECLARE)
  JQVictimActProps();
};

// The rescued creature's handler: 'CHRG', 'SONR' and 20; -1 for the rest
// and when the brick's main act is no rescued creature.
int32_t JQVictimHnd(VKBrick *brick, int32_t code, float *args);

using JQVictimActFactory = VKActFactoryOf<JQVictimAct, JQVictimActProps>;
extern JQVictimActFactory JQVictimActFactoryInstance;

// Constant points of the temple scene (world units).
extern const VKVect templefrontvec, templefrontvec2, templefrontvec3, utanfrontvec, utanfrontvec2,
    utanfrontvec3, templevec, vezeridlevec;

// --- the skeletal follower --------------------------------------------------------------

#define JQ_AUTOMOVE_FIELDS(C, T)               \
  T(VKPropIntList, m_type, 0)                  \
  C(VKPropReal, m_maxspeed, 0.4f)              \
  C(VKPropAngle, m_maxford, 0.1396263f)        \
  C(VKPropID, m_target, 0)                     \
  T(VKPropInt, m_downturn, 33)                 \
  T(VKPropInt, m_upturn, 34)                   \
  T(VKPropInt, m_sideturn, 35)                 \
  T(VKPropReal, m_epsz, 3.0f)

class JQVictimAutomoveAct : public VKSkeletonAnim {
 public:
  VKPropReal m_maxspeed;
  VKPropAngle m_maxford;
  VKPropID m_target;
  JQMoving m_move{this};

  JQVictimAutomoveAct();
  VKActFactory *GetActFactory() override;
  static VKActFactory *Factory();
  void Execute() override;
  void OnActivate() override;
  void OnDeactivate() override;

 private:
  TRActor *Owner() const;
  VKSkeletonModel *Model() const;
};

class JQVictimAutomoveActProps : public VKSkeletonAnimProps {
 public:
  JQ_AUTOMOVE_FIELDS(VK_FIELD_DECLARE, VK_FIELD_DECLARE)
  JQVictimAutomoveActProps();
};

using JQVictimAutomoveActFactory = VKActFactoryOf<JQVictimAutomoveAct, JQVictimAutomoveActProps>;
extern JQVictimAutomoveActFactory JQVictimAutomoveActFactoryInstance;

// One frame of the swim cycle shared by both acts: the key time advanced
// by `speed` and wrapped into first..last, the model posed, the turn poses
// laid over it by the actor's turn rates over `maxford` (unclamped; none
// for a maxford of 0), bone matrices, skinning, the root movement into the
// model's local matrix when `trans` is set.
void JQVictimSwim(VKSkeletonModel *model, TRActor *actor, float &time, float speed, int32_t first, int32_t last,
                  float maxford, int32_t side, int32_t up, int32_t down, bool trans);
