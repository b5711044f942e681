// The guard crew act JQUnderAct: one class for every crew member of the
// detention stage and of the other stages that borrow it - idle guards on
// a loop of idle points, the door guard that works the gate switch, route
// patrols, room guards, the leader the guards hunt (who later follows the
// player), talkers that stop the player for a dialogue, the ball game's
// guards and the escort. "m_subtype" (0 to 20) picks the kind; each kind
// runs its own cluster of the one state machine (states 0 to 144).
//
// The owner is a creature brick (TRActor) whose first child is the skinned
// model (VKSkeletonModel); the act steers the owner through its motion
// fields with the steering record JQMoving and plays the model's keys
// itself. Its handler JQUnderHnd answers the charge ('CHRG': pain, death),
// the sonar ('SONR': freeze or speech) and message 9 (the ball game's
// guards chase the ball); it stays on the owner after deactivation.
//
// The act reads the game-state brick (gamestatep: alert counter, area mask,
// flags, counters) and the stage act at its head (jqunderlinks.h), and
// GetArea folds the signal doors' answers into an area mask for any
// position (the stage controller keeps the player's in the game state).
//
// Without a skinned model as the owner's first child, or on a brick that is
// no TRActor, the act refuses (creaturekit.h). Objects that properties name
// but the level lacks leave the steps that use them undone.
//
// Trace: the state changes (statetrace.h: field "m_state") and the
// messages (gamemsg.h).
#pragma once
#include <cstdint>

#include "GAME/core/fxzq.h"
#include "GAME/core/jqmoving.h"
#include "GAME/dialog/dialog.h"
#include "VK/vkfields.h"
#include "VK/vkmath.h"
#include "VK/vkskel.h"

class TRActor;
class JQGameState;
class JQStageDetentAct;
class JQStageFociAct;
class JQSwitchKAct;
struct VKColiInfo;

// The properties in their registration order: C copied into the act, T
// kept in the template only.
#define JQ_UNDER_FIELDS(C, T)                                   \
  C(VKPropIntList, m_subtype, 0)                                \
  C(VKPropReal, m_maxspeed, 0.2f)                               \
  C(VKPropAngle, m_maxford, 0.0349066f)                         \
  T(VKPropInt, m_id, 0)                                         \
  T(VKPropReal, m_attrange, 20.0f)                              \
  T(VKPropVect, m_posvec)                                       \
  T(VKPropVect, m_diedpos)                                      \
  T(VKPropID, m_kapcs, 0)                                       \
  T(VKPropReal, m_invmod, 4.0f)                                 \
  T(VKPropInt, m_optime, 1800)                                  \
  T(VKPropInt, m_cltime, 300)                                   \
  T(VKPropID, m_rleader, 0)                                     \
  T(VKPropID, m_sonarfireact, 0)                                \
  C(VKPropBox, m_box)                                           \
  T(VKPropInt, m_freeze, 20)                                    \
  T(VKPropInt, m_nofreeze, 120)                                 \
  T(VKPropInt, m_elbuj)                                         \
  C(VKPropID, m_path, 0)                                        \
  T(VKPropID, m_door, 0)                                        \
  T(VKPropInt, m_downturn, 33)                                  \
  T(VKPropInt, m_upturn, 32)                                    \
  T(VKPropInt, m_sideturn, 34)                                  \
  T(VKPropInt, m_kerultime, 4)                                  \
  T(VKPropID, m_window, 0)                                      \
  T(VKPropID, m_soundfound, 0)                                  \
  T(VKPropID, m_soundsonar, 0)                                  \
  T(VKPropID, m_soundpain, 0)                                   \
  T(VKPropID, m_cam, 0)                                         \
  C(VKPropDialogActorList, m_dialact, 0)                        \
  C(VKPropID, m_path2, 0)                                       \
  T(VKPropInt, m_debug, 0)                                      \
  T(VKPropInt, m_prpstate, 0)                                   \
  T(VKPropID, m_cam2, 0)                                        \
  T(VKPropID, m_cammasik, 0)                                    \
  T(VKPropIDList, m_switchers)

#define JQ_UNDER_SKIP(Kind, name, ...)

// Bits of m_undflags.
enum : int32_t {
  JQU_HIT = 1,          // the attack primitive hit something this swing
  JQU_TIMEDRUN = 2,     // kind 1: the switch run was started by the timer
  JQU_CEILING = 8,      // m_airy caps the height
  JQU_OWNROUTE = 0x10,  // keeps to its route, no obstacle avoidance
  JQU_DORMANT = 0x20,   // sleeps until the player comes within 100
  JQU_GOAL1 = 0x40,     // kind 13: the first goal was reached
  JQU_NOSONAR = 0x80,   // no speech by sonar (kinds 11, 19, 20), route done (kind 4)
  JQU_BLASTED = 0x100,  // kind 4: the door was blasted
  JQU_STAMPED = 0x200,  // kind 10: sensing switched off by the stamp
  JQU_PASS2 = 0x400,    // kind 4: walk on past route point 2
};

class JQUnderAct : public VKSkeletonAnim {
 public:
  int32_t m_state = 0;
  int32_t m_count = 0;
  int32_t m_statebefpain = 0;
  int32_t m_anim = 0;
  VKVect m_absdiedpos;
  int32_t m_undflags = 0;
  int32_t m_timetoopen = 0;
  int32_t m_waitopen = 0;
  int32_t m_nofreezetime = 0;
  int32_t m_point = 0;
  VKVect m_pathvec;
  int32_t m_kerescou = 0;
  float m_airy = 0;
  int32_t m_panic = 0;
  VKVect m_doorpos;
  int32_t m_statebeffreeze = 0;
  VKAngle m_needbias = 0;
  VKAngle m_biasplus = 0;
  int16_t m_tracecou = 0;
  int16_t m_pathdir = 0;
  int32_t m_sonaroldstate = 0;
  int16_t m_soncount = 0;
  int16_t m_spcou = 0;
  VKPropDialogActorList m_dialact;
  VKVect m_attpos;
  VKVect m_oldbase;
  int32_t m_myarea = 0;
  int32_t m_saveflag = 0;
  VKPropIntList m_subtype;
  VKPropReal m_maxspeed;
  VKPropAngle m_maxford;
  VKPropBox m_box;
  VKPropID m_path;
  VKVect m_dobvec;
  int32_t m_dobcou = 0;
  JQMoving m_move{this};
  JQPusztul m_pusztul;
  VKPropID m_path2;
  JQStageFociAct *m_focact = nullptr;
  VKAngle m_initroty = 0;
  int32_t m_rotdir = 0;
  VKAngle m_droty = 0;
  float m_rndx = 0, m_rndy = 0, m_rndz = 0;
  int32_t m_idlepos = 0;
  float m_attrangen = 0;
  VKVect m_initpos;

  JQUnderAct();
  VKActFactory *GetActFactory() override;
  static VKActFactory *Factory();
  void Execute() override;
  void OnActivate() override;
  void OnDeactivate() override;
  void OnAutoCollision(VKColiInfo *info, int role) override;

  // Animation `anim` (0 to 5), its key range and start time; nothing when
  // it already plays. The first argument is the act itself.
  static void ChangeAnim(JQUnderAct *act, int anim);
  // The owner's top speed by the current route point.
  void SetSpeed();
  // Stops the player and starts the guard's speech (or its approach).
  void StartSpeak();
  // Sight tests: the player at `target`, the leader at `target`, and the
  // nearest drumming drummer (filling m_dobvec and m_dobcou).
  int AttackZuvo(VKVect target, TRActor *actor, float range, int32_t sound);
  int AttackRleader(VKVect target, TRActor *actor, float range);
  int AttackDobolo(VKVect a, VKVect b, TRActor *actor, float range);

  // --- used by the frame step and the states (jqunderstep.cpp, jqunderkinds*.cpp)
  struct Frame;  // the per-frame values
  TRActor *Owner() const;
  VKSkeletonModel *Model() const;
  const class JQUnderActProps &T() const;
  class JQUnderActProps &TW() const;
  void SetState(int32_t s);
  // The moves of every state.
  int GoTo(const VKVect &p, float arrive, int flags = 2);
  int GoTo200(const VKVect &p, float arrive, int flags = 2);
  int TurnTo(const VKVect &p);
  // Wander around home + offsets; the offsets are redrawn within +-w/2 on
  // arrival (and, with `limit`, after 200 frames).
  void Wander(float w = 16.0f, bool limit = false);
  void DrawOffsets(float w);
  void SearchOffsets();
  // The route point m_point of m_path (second: m_path2) in world space into
  // m_pathvec; the point count (0 without a route).
  int NextPoint(bool second = false);
  int PathCount(bool second = false) const;
  int NearestPoint(const VKVect &p, float *dist2 = nullptr, bool second = false) const;
  void SwingStart();
  // One frame of a swing; 1 when it ends (anim 0, m_count 0 already done).
  int Swing();
  void SetAttackGroups(int32_t groups);
  void Alarm();
  void StopSpeeds();
  void PlayerStop();
  void PlayerRelease();
  void Dialog(int n, bool goodbye = false);   // dialogue first + n
  void DialogAct(bool goodbye);               // the guard's own dialogue actor
  int DialogRuns(int actor) const;
  int FirstDial() const;
  void Task(int n);
  void Sfx(int n, float range, bool atLeader = false);
  void PlayBrick(int32_t id);
  // A shot of the sonar cone act m_sonarfireact from the model.
  void Shoot(int bone, int type, float power);
  void DrawPoint(int32_t id, int on);
  void SpeechCamOn();
  void SpeechCamOff();
  void NextAct(bool on);
  void Trail(bool start);
  void PlaceAtHome(bool old);
  bool InBox(const VKVect &p) const;
  VKVect PlayerAim() const;
  int TimeToOpen() const;
  void Die();
  void Recover();
  void EndSpeech();
  // The state step; 1 when the owner was marked for deletion (or the frame
  // ends otherwise) and the rest of the frame is skipped.
  int StateStep(Frame &f);
  int CommonStates(Frame &f, bool &done);
  int Kinds0to9(Frame &f, bool &done);
  int Kinds10to20(Frame &f, bool &done);
  int ReturnCheck(Frame &f);
};

class JQUnderActProps : public VKSkeletonAnimProps {
 public:
  JQ_UNDER_FIELDS(VK_FIELD_DECLARE, VK_FIELD_DECLARE)
  JQUnderActProps();
};

struct JQUnderAct::Frame {
  VKVect player;        // the player's world position
  VKMatrix playerMtx;   // and world matrix
  bool hasPlayer = false;
  JQSwitchKAct *sw = nullptr;
  VKBrick *swBrick = nullptr;
  VKMatrix leaderMtx;
  VKVect leader;
  VKBrick *leaderBrick = nullptr;
  VKVect rootTrans;
  JQGameState *gs = nullptr;
};

using JQUnderActFactory = VKActFactoryOf<JQUnderAct, JQUnderActProps>;
extern JQUnderActFactory JQUnderActFactoryInstance;

// Small helpers of the guard's steps: a distance, the last step of a brick
// that moves as an actor (zero for another brick), and the idle points of
// kind 0 (index wrapped into 0 to 11).
float JQUDist(const VKVect &a, const VKVect &b);
VKVect JQUStepOf(VKBrick *b);
int JQUIdleIndex(int i);
VKVect JQUIdlePoint(int i);

// The owner brick's message handler: 'CHRG', 'SONR' and 9; -1 for others.
int JQUnderHnd(VKBrick *brick, int code, float *args);
// The area mask of a position is the stage's GetArea (detentstage.h).
