// The Generals family of the hanging-water stage: the skinned bosses and
// their followers, steered with the boss steering record and animated with
// the key-range player (GAME/creatures/qvmove.h).
//
// QVUnderlingAct sits on a skeleton model, a small follower: it swims after
// the brick of "m_targetid", leaps out of a water body when its motion
// carries it there and falls back (gravity -0.03 a frame, no drag, facing
// its motion), and plays its swim loop (keys 1 to 30) at twice its speed
// with the turning poses of keys 34 (heading), 32 (pitch up) and 33 (pitch
// down) laid over it, key 0 being the neutral pose. Its thrust is the one
// set up at activation (0.01 a frame): the first frame out of the water
// stops it for good, so a re-entered underling turns toward its target
// but drifts to rest. It has no attack, handler or collision response and
// lives until its brick is removed.
//
// Without a target brick it keeps its heading. On a brick that is no
// skeleton model, or one without bones, it refuses (creaturekit.h).
//
// The bosses of the family (qvgeneralissimo.h, qvgeneral.h, qvbombs.h)
// share the helpers below: their frame stamps are unsigned executed-frame
// counts, "a moves f toward b" is a += (b - a) x f, and their skeleton step
// is the underling's.
#pragma once
#include <cstdint>

#include "GAME/creatures/qvmove.h"
#include "VK/actlib.h"
#include "VK/vkfields.h"
#include "VK/vkhandle.h"

class VKSkeletonModel;

// --- the family's helpers -------------------------------------------------------------------

// Local sound k (qvlocalsfx.h) under a user id, neither unique nor (unless
// `loop`) looping, on a brick or at a point; with a fade envelope; 0 when
// nothing plays (no manager, a short list, no brick).
int QVSfxOn(int k, int user, VKBrick *b, float range, float volume, int loop = 0);
int QVSfxAt(int k, int user, const VKVect &p, float range, float volume);
int QVSfxFadeOn(int k, int user, VKBrick *b, float range, float volume, int fadein, int fadeout, int hold,
                int loop);
// QVLocalSfx::Stop when there is a manager.
void QVSfxStop(int user, int mode);
// The stage store's value m_state0 .. m_state7 (0 without a store).
int32_t QVStageValue(int i);

// The executed-frame counter as an unsigned frame stamp.
uint32_t QVNow();
// a moves f toward b.
inline void QVToward(float &a, float b, float f) { a += (b - a) * f; }
// The skeleton model of an act's owner when it has bones; null otherwise.
VKSkeletonModel *QVSkinOf(VKAct *act);
// An act on a skeleton model refuses without one (or without bones):
// the "game:" line, and 0; else the model.
VKSkeletonModel *QVSkinOrRefuse(VKAct *act);
// The pose at activation: the key-range player's pose, the bone matrices,
// and every bone's vertices and normals written into the mesh.
void QVSkinPose(VKSkeletonModel *m, const QVAnim &anim);
// The skeleton step: the move's turn measures, one step of the player (its
// result returned: 1 when it wrapped, ended or bounced), the pose at Frame,
// the turning poses of the three keys, the matrices and the vertices (and
// the normals with `normals`).
int QVSkinAnimate(VKSkeletonModel *m, QVMove &move, QVAnim &anim, int32_t head, int32_t up, int32_t down,
                  bool normals = false);
// The local axis rows of a steered brick scaled by 2 (the bosses are drawn
// at twice their size).
void QVScaleTwice(VKBrick *b);
// The writhing of a boss: the x, y and z of VZ move f toward
// sin(a n), sin(0.13 n + 0.3) and sin(0.17 n + 0.7) (table sines, n the
// frame as a float), VZ normalised.
void QVWrithe(QVMove &move, float f, float a, uint32_t n);
// VY and VZ move f toward the y and z rows of the brick template's matrix
// (its placement in the level).
void QVStraighten(QVMove &move, VKBrick *owner, float f);
// The thrust of a boss's lunge: before its biting key (`armed` false) it
// backs up, Acceleration moving 0.07 toward -0.07; from it on the bite
// arms once (`charge` 1, local sound k on the owner at range 400) and
// Acceleration moves 0.5 toward slope x (end - Frame).
void QVLungeThrust(QVMove &move, const QVAnim &anim, int32_t &charge, bool armed, int sfx, VKBrick *owner,
                   float slope, float end);
// The dying step of a boss: Acceleration eases 0.05 toward 0, Velocity
// and ActualAcceleration 1/8; the brick straightens toward its placement
// (0.05) and writhes (0.1 toward sin(0.11 n) ...); it moves and is scaled
// twice.
void QVDyingStep(QVMove &move, VKBrick *owner, uint32_t n);
// The end of a boss's death at frame n >= `ad`, once: local sound k on the
// owner at range 1000, `ad` pushed out of reach, the act of `movieid`
// activated. Nothing before.
void QVDeathMovie(uint32_t &ad, uint32_t n, int sfx, VKBrick *owner, int32_t movieid);

#define QV_UNDERLING_FIELDS(X) X(VKPropID, m_targetid, 0)

class QVUnderlingAct : public VKAct {
 public:
  QV_UNDERLING_FIELDS(VK_FIELD_DECLARE)
  VKHandleRef<VKBrick> m_target;  // the brick of m_targetid, found at activation
  uint32_t m_adc = 0;             // not used
  float m_frame = 0.0f;           // not used
  QVAnim m_anim = {};
  QVMove m_move = {};

  // Skeleton keys of the swim loop and the poses.
  enum : int32_t { KEY_FIRST = 1, KEY_END = 31, KEY_HEADING = 34, KEY_PITCHUP = 32, KEY_PITCHDOWN = 33 };

  QVUnderlingAct();
  ~QVUnderlingAct() override;
  VKActFactory *GetActFactory() override;
  void Execute() override;
  void OnActivate() override;
  void OnDeactivate() override;

 private:
  VKSkeletonModel *Model() const;
};

class QVUnderlingActProps : public VKActProps {
 public:
  QV_UNDERLING_FIELDS(VK_FIELD_DECLARE)
  QVUnderlingActProps();
};

using QVUnderlingActFactory = VKActFactoryOf<QVUnderlingAct, QVUnderlingActProps>;
extern QVUnderlingActFactory QVUnderlingActFactoryInstance;
