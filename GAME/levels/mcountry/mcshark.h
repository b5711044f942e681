// The sharks of the machine-country stage: JQSharkAct, an animation act on
// a creature brick (TRActor) whose first child is the skinned model.
//
// A shark patrols to and fro near its home (states 0 and 6), notices the
// player by sight within "m_attrange" (or unseen within "m_invattrange")
// while the player is controllable and within the hunting area
// ("m_backrange", a squared distance from home; 0 unlimited), chases it
// (2), may first swim to its flank when behind the player (5), bites (3)
// and backs off (4); after a bite it may go for its resistance character
// "m_target" (9, 10). Sonar stuns it for "m_freeze" frames (7), then
// leaves it immune for "m_nofreeze" frames; the power sonar also costs 15
// health. A charge costs 40 and knocks it away (1). A shark whose health
// ran out fades over 10 frames (8), completes its task, leaves the level
// for good (its template loses the resident and automatic bits and its
// sonar-map id) and, on stage 11, tells the stage script (the first act of
// the game-state brick) that one alarm shark fewer lives.
//
// The bite arms the first primitive's sensor group with 0x40000 from key
// 36 and clears it from key 41. The frame tail is the shared one of
// mcstep.h (root translation on the model while m_bTrans is set, the
// surface from the game state's "m_air" on any stage).
//
// "m_attrange" and "m_posvec" have no default and start at 0. With
// "m_maxford" 0 the turning poses have no weight and the turn of state 6
// ends at once. A shark whose target goes while it goes for it (states 9
// and 10) returns to its patrol (traced).
//
// Handler JQSharkHnd: 'SONR' (0), 'CHRG' (1), -1 for other codes.
//
// Trace ("game:" lines): the state changes ("m_state"), the messages and
//   JQSharkAct ID: target gone: patrol in frame N
//   JQSharkAct ID died in frame N
//   JQSharkAct ID: owner is no creature brick: deactivated (refusal)
//   JQSharkAct ID: no skinned model: deactivated (refusal)
#pragma once
#include <cstdint>

#include "GAME/core/fxzq.h"
#include "GAME/core/jqmoving.h"
#include "VK/vkfields.h"
#include "VK/vkmath.h"
#include "VK/vkskel.h"

class TRActor;
struct VKColiInfo;

#define JQ_SHARK_FIELDS(C, T)              \
  C(VKPropIntList, m_subtype, 0)           \
  C(VKPropReal, m_maxspeed, 0.4f)          \
  C(VKPropAngle, m_maxford, 0.139626f)     \
  T(VKPropReal, m_attrange)                \
  T(VKPropReal, m_invattrange, 8.0f)       \
  C(VKPropID, m_path, 0)                   \
  T(VKPropID, m_sonaract, 0)               \
  T(VKPropInt, m_kerultime, 4)             \
  T(VKPropID, m_cam, 0)                    \
  T(VKPropInt, m_downturn, 22)             \
  T(VKPropInt, m_upturn, 21)               \
  T(VKPropInt, m_sideturn, 23)             \
  T(VKPropID, m_soundfound, 0)             \
  T(VKPropReal, m_sideatt, 0.0f)           \
  C(VKPropVect, m_posvec)                  \
  T(VKPropInt, m_freeze, 20)               \
  T(VKPropInt, m_nofreeze, 120)            \
  T(VKPropID, m_target, 0)                 \
  T(VKPropReal, m_backrange, 0.0f)         \
  T(VKPropID, m_attsound, 0)

#define JQ_SHARK_SKIP(Kind, name, ...)

// Bits of m_shaflags.
enum : int32_t { JQS_FLANKED = 0x1, JQS_NOAVOID = 0x2, JQS_FORTARGET = 0x4 };

class JQSharkAct : public VKSkeletonAnim {
 public:
  int32_t m_state = 0;
  int32_t m_count = 0;
  int32_t m_statebefpain = 0;
  int32_t m_statebeffreeze = 0;
  int32_t m_shaflags = 0;
  float m_needbias = 0;
  int16_t m_anim = -1;
  VKVect m_need;
  int32_t m_nofreezetime = 0;
  JQMoving m_move{this};
  JQPusztul m_pusztul;
  JQ_SHARK_FIELDS(VK_FIELD_DECLARE, JQ_SHARK_SKIP)

  JQSharkAct();
  VKActFactory *GetActFactory() override;
  static VKActFactory *Factory();
  void OnActivate() override;
  void OnDeactivate() override;
  void Execute() override;
  void OnAutoCollision(VKColiInfo *info, int side) override;

  void ChangeAnim(int16_t a);
  int AttackResist(TRActor *actor);
  int AttackZuvo(VKVect P, TRActor *shark, float range, int32_t sound);

  TRActor *Owner() const;
  VKSkeletonModel *Model() const;
  const class JQSharkActProps &T() const;
  void SetState(int32_t s);
  // The sensor group of the owner's first primitive (groups recomputed on a change).
  void Sensor(int32_t group);

 private:
  int GoTo(const VKVect &p, float arrive, float limit);
  // The bite window of states 3, 4 and 10; 1 when the clip ended.
  int BiteWindow();
  void Lean(const VKVect &q);
  void NewFlank();
  // Stun or pain over: dying, or on to the next state. 1 when dying.
  int DieOrGoOn();
  // The fade done: task, template, delete request, the stage's count.
  void Died();
  void StateStep(const VKVect &P);
};

class JQSharkActProps : public VKSkeletonAnimProps {
 public:
  JQ_SHARK_FIELDS(VK_FIELD_DECLARE, VK_FIELD_DECLARE)
  JQSharkActProps();
};

using JQSharkActFactory = VKActFactoryOf<JQSharkAct, JQSharkActProps>;
extern JQSharkActFactory JQSharkActFactoryInstance;

int JQSharkHnd(VKBrick *owner, int code, float *args);
