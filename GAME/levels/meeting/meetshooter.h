// The meeting stage's shooting enemy, JQBarriAct, and its snail shot,
// JQCsigaAct.
//
// JQBarriAct is an animation act on a creature brick (TRActor) whose first
// child is the skinned model. It guards its home (the owner's position at
// activation) in its idle clip (keys 101 to 136). At key time 128.0 exactly
// - a clip speed that steps over 128.0 fires nothing in that cycle - and
// only while the player is within "m_workdist", it plays "m_soundlo",
// clones the shot template "m_csiga" under the world root and restarts
// the particle brick "m_parti". A player within 50 and 45 degrees of its
// forward axis (yaw and pitch) is aimed at: the shot's first act, a
// TRInertia, starts at 45 toward the player plus 3 upward without random
// spread; otherwise the shot keeps its template's start speed. A player
// that is not so seen but within "m_range" is attacked: the enemy swims
// to "m_attpos" (in the player's axes) (state 4), closes in (5), lunges
// (6; its first primitive bites, attack group 16, from key 88 to key 99,
// once per lunge) and returns home (7), where it turns to face the
// particle brick (8) and idles again. Beyond the squared leash "m_brange"
// from home an attack is broken off.
//
// A charge costs 40 health outside the pain time and spins the enemy at 20
// degrees a frame for the pain time (2), pushed by twice the charge
// vector; then it goes on with what it did (idle, stunned and turning
// become an attack). With its health gone it fades out over 10 frames (3)
// and leaves for good: its template loses the active, resident and
// automatic bits. A sonar hit (chirp 31) breaks an attack off; the enemy
// comes home stunned (1) and stays so until charged. A sonar hit while
// idle stuns it at the end of its idle cycle.
//
// The frame tail is the shared one of mcstep.h: the key time wraps, the
// turning poses (keys "m_sideturn", "m_upturn", "m_downturn") are blended
// by the turn rates over "m_maxford" (no weight with "m_maxford" 0), the
// root translation moves the owner; while agitated it keeps under the
// water surface (JQMoving::Vizszint; a clamp during the approach starts
// the closing in) and every frame it is pushed out of the background.
//
// "m_workdist" and "m_attpos" have no default and start at 0 (with
// "m_workdist" 0 no shot is fired). Without the player the player's
// position is the origin, and an attack turns back home (traced). A
// missing shot template fires nothing (the rest of the shot happens); a
// missing particle brick ends the turn home at once (traced); a shot
// whose first act is no TRInertia is not aimed (traced).
//
// Handler JQBarriHnd: 'CHRG' (1), 'SONR' (0), -1 for other codes.
//
// JQCsigaAct sits on the shot: from 250 frames on, once the owner's moving
// part has motion flag 0x1 (the part's contact flag: the shot lies on
// something) and the owner has a first child (the snail model), the shot
// bursts into pieces (local sound 7, range 300, volume 1; pieces thrown at
// 0.6 apart and 0.2 up, explosion preset 8 where a piece hits) and goes;
// at 350 frames it vanishes without bursting. "m_robban" and
// "m_soundrobban" are loaded and not used.
//
// Trace ("game:" lines): the state changes (statetrace.h, "m_state"), the
// messages (gamemsg.h) and
//   JQBarriAct ID shot S (aimed A) in frame N
//   JQBarriAct ID: no shot template in frame N
//   JQBarriAct ID: shot without inertia act in frame N
//   JQBarriAct ID: no particle brick: home in frame N
//   JQBarriAct ID: no player: home in frame N
//   JQBarriAct ID bite in frame N
//   JQBarriAct ID died in frame N
//   JQBarriAct ID: owner is no creature brick: deactivated (refusal)
//   JQBarriAct ID: no skinned model: deactivated (refusal)
//   JQCsigaAct ID burst in frame N
//   JQCsigaAct ID vanished in frame N
#pragma once
#include <cstdint>

#include "GAME/core/fxzq.h"
#include "GAME/core/jqmoving.h"
#include "VK/actlib.h"
#include "VK/vkfields.h"
#include "VK/vkmath.h"
#include "VK/vkskel.h"

class TRActor;
struct VKColiInfo;

// The properties in their registration order: C copied into the act, T
// kept in the template only.
#define JQ_BARRI_FIELDS(C, T)              \
  T(VKPropID, m_csiga, 0)                  \
  T(VKPropID, m_parti, 0)                  \
  T(VKPropReal, m_workdist)                \
  C(VKPropReal, m_maxspeed, 0.5f)          \
  C(VKPropAngle, m_maxford, 0.20943952f)   \
  T(VKPropInt, m_kerultime, 4)             \
  T(VKPropInt, m_downturn, 66)             \
  T(VKPropInt, m_upturn, 65)               \
  T(VKPropInt, m_sideturn, 67)             \
  T(VKPropReal, m_range, 20.0f)            \
  T(VKPropVect, m_attpos)                  \
  T(VKPropReal, m_brange, 6400.0f)         \
  T(VKPropID, m_soundlo, 0)

#define JQ_BARRI_SKIP(Kind, name, ...)

// Bits of m_barflags.
enum : int16_t { JQB_AGITATED = 0x1, JQB_SONARHIT = 0x2 };

class JQBarriAct : public VKSkeletonAnim {
 public:
  enum : int16_t {
    IDLE = 0, STUNNED = 1, PAIN = 2, DYING = 3, APPROACH = 4, CLOSE = 5, LUNGE = 6, RETURN = 7, FACE = 8
  };
  // The key time of a shot and the animation choices.
  static constexpr float kShotTime = 128.0f;
  enum : int32_t { ANIM_SWIM = 0, ANIM_IDLE = 1, ANIM_LUNGE = 2 };

  int16_t m_state = IDLE;
  int16_t m_count = 0;
  int16_t m_barflags = 0;
  int16_t m_id = 0;
  int32_t m_statebefpain = 0;
  int32_t m_anim = -1;
  JQ_BARRI_FIELDS(VK_FIELD_DECLARE, JQ_BARRI_SKIP)
  JQMoving m_move{this};
  JQPusztul m_pusztul;
  // The bite window of the running lunge has been opened (it opens once).
  int16_t m_bitearmed = 0;

  JQBarriAct();
  VKActFactory *GetActFactory() override;
  static VKActFactory *Factory();
  void OnActivate() override;
  void OnDeactivate() override;
  void Execute() override;
  void OnAutoCollision(VKColiInfo *info, int side) override;
  void ChangeAnim(int n);

  TRActor *Owner() const;
  VKSkeletonModel *Model() const;
  const class JQBarriActProps &T() const;
  void SetState(int32_t s);

 private:
  // The state step; 1 when the enemy is gone (no tail).
  int StateStep(const VKVect &P);
  void Shoot(const VKVect &P);
  int GoTo(const VKVect &p, int flags, float arrive);
  void Bite(int32_t group);
  void Tail();
};

class JQBarriActProps : public VKSkeletonAnimProps {
 public:
  JQ_BARRI_FIELDS(VK_FIELD_DECLARE, VK_FIELD_DECLARE)
  JQBarriActProps();
};

using JQBarriActFactory = VKActFactoryOf<JQBarriAct, JQBarriActProps>;
extern JQBarriActFactory JQBarriActFactoryInstance;

int32_t JQBarriHnd(VKBrick *owner, int32_t code, float *args);

#define JQ_CSIGA_FIELDS(C, T) \
  T(VKPropID, m_robban, 0)    \
  C(VKPropID, m_soundrobban, 0)

class JQCsigaAct : public VKAct {
 public:
  // The frame from which a resting shot bursts, and the last frame of any.
  static constexpr int32_t kBurstFrame = 250, kLastFrame = 350;
  int32_t m_count = 0;
  JQ_CSIGA_FIELDS(VK_FIELD_DECLARE, JQ_BARRI_SKIP)

  JQCsigaAct();
  VKActFactory *GetActFactory() override;
  static VKActFactory *Factory();
  void OnActivate() override;
  void OnDeactivate() override {}
  void Execute() override;
};

class JQCsigaActProps : public VKActProps {
 public:
  JQ_CSIGA_FIELDS(VK_FIELD_DECLARE, VK_FIELD_DECLARE)
  JQCsigaActProps();
};

using JQCsigaActFactory = VKActFactoryOf<JQCsigaAct, JQCsigaActProps>;
extern JQCsigaActFactory JQCsigaActFactoryInstance;
