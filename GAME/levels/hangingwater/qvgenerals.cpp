// The Generals family: the shared helpers and the underling.
#include "GAME/levels/hangingwater/qvgenerals.h"

#include "GAME/core/creaturekit.h"
#include "GAME/fx/qvlocalsfx.h"
#include "GAME/fx/qvservice.h"
#include "GAME/player/player.h"
#include "VK/vkskel.h"

// --- the family's helpers -------------------------------------------------------------------

uint32_t QVNow() { return (uint32_t)TRExecFrame(); }

namespace {

// Gives null for a missing manager or an index outside the list; the three playing helpers below
// then return 0 instead of reading past the array.
VKCacheID *SfxEntry(int k) {
  QVLocalSfx *sfx = QVLocalSfx::QVSfx;
  if (!sfx || k < 0 || sfx->m_sfx.m_nCount <= k) return nullptr;
  return &sfx->m_sfx.m_pArray[k];
}

}  // namespace

int QVSfxOn(int k, int user, VKBrick *b, float range, float volume, int loop) {
  VKCacheID *id = SfxEntry(k);
  return id && b ? QVLocalSfx::QVSfx->Sfx(*id, user, b, range, volume, loop, 0) : 0;
}

int QVSfxAt(int k, int user, const VKVect &p, float range, float volume) {
  VKCacheID *id = SfxEntry(k);
  VKVect at = p;
  return id ? QVLocalSfx::QVSfx->Sfx(*id, user, at, range, volume, 0, 0) : 0;
}

int QVSfxFadeOn(int k, int user, VKBrick *b, float range, float volume, int fadein, int fadeout, int hold,
                int loop) {
  VKCacheID *id = SfxEntry(k);
  return id && b ? QVLocalSfx::QVSfx->SfxFade(*id, user, b, range, volume, fadein, fadeout, hold, loop, 0) : 0;
}

void QVSfxStop(int user, int mode) {
  if (QVLocalSfx::QVSfx) QVLocalSfx::QVSfx->Stop(user, mode);
}

// The table's order is the rule here: entry i must point at m_state i. The range test comes before
// the lookup, so -1 or 8 reads nothing and gives 0.
int32_t QVStageValue(int i) {
  QVStageProcess *s = QVStageProcess::QVStage;
  if (!s || i < 0 || i > 7) return 0;
  const VKPropInt *v[8] = {&s->m_state0, &s->m_state1, &s->m_state2, &s->m_state3,
                           &s->m_state4, &s->m_state5, &s->m_state6, &s->m_state7};
  return *v[i];
}

VKSkeletonModel *QVSkinOf(VKAct *act) {
  VKSkeletonModel *m = act ? VKSkeletonModelOf(act->GetOwner()) : nullptr;
  return m && m->m_pBones && m->m_nBoneNum > 0 ? m : nullptr;
}

// Unlike QVSkinOf, this needs a non-null act, since the owner is read at once. The two tests are
// kept apart so that the refusal names the right cause.
VKSkeletonModel *QVSkinOrRefuse(VKAct *act) {
  if (!VKSkeletonModelOf(act->GetOwner())) {
    TRRefuse(act, "not on a skeleton model");
    return nullptr;
  }
  VKSkeletonModel *m = QVSkinOf(act);
  if (!m) TRRefuse(act, "skeleton model without bones");
  return m;
}

void QVSkinPose(VKSkeletonModel *m, const QVAnim &anim) {
  anim.Interpolate(m);
  m->SetMatrices();
  m->SetVertices();
  m->SetNormals();
}

// Order matters: the turn measures feed QVTurnPoses, the player steps before Interpolate so that
// the new frame is shown, and the turning poses must be in place before the matrices, from which
// the vertices follow. Without `normals` the mesh keeps the normals it had.
int QVSkinAnimate(VKSkeletonModel *m, QVMove &move, QVAnim &anim, int32_t head, int32_t up, int32_t down,
                  bool normals) {
  move.CalculateTurnCos();
  const int r = anim.Step();
  anim.Interpolate(m);
  QVTurnPoses(m, move, head, up, down);
  m->SetMatrices();
  m->SetVertices();
  if (normals) m->SetNormals();
  return r;
}

// The scale multiplies what is in the matrix, so it belongs once after each Go; a second call on
// the same matrix would give four times the size.
void QVScaleTwice(VKBrick *b) {
  b->mtx.m_Value.Scale(2.0f, 2.0f, 2.0f);
  b->InvalidatePos(0);
}

// At n = 0 the targets are 0, sin 0.3 = 0.30 and sin 0.7 = 0.64; with f = 0.1 each component goes
// a tenth of the way there before VZ is brought back to length 1.
void QVWrithe(QVMove &move, float f, float a, uint32_t n) {
  const float t = (float)n;
  QVToward(move.VZ.x, VKSin(a * t), f);
  QVToward(move.VZ.y, VKSin(0.13f * t + 0.3f), f);
  QVToward(move.VZ.z, VKSin(0.17f * t + 0.7f), f);
  move.VZ.Normalize();
  move.VZ.w = 0.0f;
}

// The rows are not normalised here, so the caller has to do it. Without a template they stay as
// they are.
void QVStraighten(QVMove &move, VKBrick *owner, float f) {
  VKBrickProps *t = owner ? owner->GetProps() : nullptr;
  if (!t) return;
  const VKMatrix &m = t->mtx.m_Value;
  for (int i = 0; i < 3; i++) {
    QVToward((&move.VY.x)[i], (&m.vy.x)[i], f);
    QVToward((&move.VZ.x)[i], (&m.vz.x)[i], f);
  }
}

// The thrust target shrinks as Frame nears `end` and turns negative past it: slope 0.1 with 10
// keys left aims at 1.0, and half the gap is closed each frame. `charge` is only set here, so the
// caller must clear it before another lunge can sound.
void QVLungeThrust(QVMove &move, const QVAnim &anim, int32_t &charge, bool armed, int sfx, VKBrick *owner,
                   float slope, float end) {
  if (!armed) {
    QVToward(move.Acceleration, -0.07f, 0.07f);
    return;
  }
  if (!charge) {
    QVLocalSfxOn(sfx, owner, 400.0f, 1.0f);
    charge = 1;
  }
  QVToward(move.Acceleration, slope * (end - anim.Frame), 0.5f);
}

// Straightening comes before writhing because QVWrithe normalises VZ after both pulls, while VY
// has to be normalised here. The doubling follows Go, so that it applies to the matrix of this
// frame.
void QVDyingStep(QVMove &move, VKBrick *owner, uint32_t n) {
  QVToward(move.Acceleration, 0.0f, 0.05f);
  move.UpdatePosition(owner);
  QVToward(move.Velocity, 0.0f, 0.125f);
  QVToward(move.ActualAcceleration, 0.0f, 0.125f);
  QVStraighten(move, owner, 0.05f);
  QVWrithe(move, 0.1f, 0.11f, n);
  move.VY.Normalize();
  move.VY.w = 0.0f;
  move.Go(owner);
  QVScaleTwice(owner);
}

// Adding 2^24 frames to `ad` makes the stamp its own latch, so no extra flag is needed. The latch
// closes even when `movieid` names no act.
void QVDeathMovie(uint32_t &ad, uint32_t n, int sfx, VKBrick *owner, int32_t movieid) {
  if (n < ad) return;
  QVLocalSfxOn(sfx, owner, 1000.0f, 1.0f);
  ad = n + 16777216u;
  if (VKAct *movie = TRActOf(movieid)) movie->Activate(0);
}

// --- the underling --------------------------------------------------------------------------

QVUnderlingActFactory QVUnderlingActFactoryInstance("QVUnderlingAct", VKSkeletonModel::Factory);

VK_REGISTER_FIELDS(QVUnderlingAct, QV_UNDERLING_FIELDS)

QVUnderlingAct::QVUnderlingAct() { QV_UNDERLING_FIELDS(VK_FIELD_DEFAULT) }
QVUnderlingActProps::QVUnderlingActProps() { QV_UNDERLING_FIELDS(VK_FIELD_DEFAULT) }
QVUnderlingAct::~QVUnderlingAct() = default;
VKActFactory *QVUnderlingAct::GetActFactory() { return &QVUnderlingActFactoryInstance; }

VKSkeletonModel *QVUnderlingAct::Model() const { return QVSkinOf(const_cast<QVUnderlingAct *>(this)); }

void QVUnderlingAct::OnActivate() {
  VKBrick *owner = GetOwner();
  VKSkeletonModel *m = QVSkinOrRefuse(this);
  if (!m) return;
  m_target = TRBrickOf(m_targetid);
  m->BeginSkel();
  m_anim = QVAnim{(float)KEY_FIRST, (float)KEY_END, 1.0f, 1.0f, 2.0f, QVAnim::LOOP};
  QVSkinPose(m, m_anim);
  // In water; the player is only the first target.
  m_move.Init(owner, trZuvo, QVMove::INWATER, 1.0f, 0.01f, 0.01f, 0.92f, 0.0f, 0.25f, -0.03f, 0.0f);
}

void QVUnderlingAct::OnDeactivate() {
  // (a refused act began nothing)
  if (VKSkeletonModel *m = Model()) m->EndSkel();
}

// Surroundings are read first, then the heading is chosen, then thrust and motion follow. The
// target is tested each frame, so losing the brick leaves only the steering out.
void QVUnderlingAct::Execute() {
  VKSkeletonModel *m = Model();
  if (!m) return;
  VKBrick *target = m_target;
  m_move.UpdatePosition(m);
  if (target) m_move.UpdateTarget(target);
  m_move.CheckWater();
  if (m_move.Flags & QVMove::INWATER) {
    if (target) m_move.TurnToTarget();
  } else {
    m_move.TurnAhead();
    m_move.Fly();
  }
  m_move.Accel();
  m_move.SpinUp();
  m_move.Go(m);
  // (the speed is the one Go moved by; the turn measures do not change it)
  m_anim.Speed = m_move.Velocity * m_anim.SpeedRate;
  // The loop's speed was set just above from this frame's motion: swimming 0.25 a frame advances
  // it by half a key. Normals are left as the activation pose wrote them.
  QVSkinAnimate(m, m_move, m_anim, KEY_HEADING, KEY_PITCHUP, KEY_PITCHDOWN);
}
