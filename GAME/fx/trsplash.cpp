// The water splash act and the table of short-lived effect bricks.
#include "GAME/fx/trsplash.h"

#include <cmath>

#include "GAME/core/creaturekit.h"
#include "GAME/core/trmicro.h"
#include "GAME/player/player.h"
#include "VK/vkbrick.h"
#include "VK/vkgame.h"
#include "VK/vkmat.h"
#include "VK/vkmesh.h"
#include "VK/vkmodel.h"
#include "VK/vktexanim.h"

// --- the water splash --------------------------------------------------------------------------

TRSplashFactory TRSplashFactoryInstance("TRSplash", [] { return (VKBrickFactory *)&VKContainerFactoryInstance; });
VK_REGISTER_FIELDS(TRSplash, TR_SPLASH_FIELDS)

TRSplash::TRSplash() { TR_SPLASH_FIELDS(VK_FIELD_DEFAULT) }
TRSplashProps::TRSplashProps() { TR_SPLASH_FIELDS(VK_FIELD_DEFAULT) }

// Only the two arrays go here. The ring bricks are deleted in OnDeactivate, which needs m_pDesc to
// find them.
TRSplash::~TRSplash() { Free(); }

VKActFactory *TRSplash::GetActFactory() { return &TRSplashFactoryInstance; }
VKActFactory *TRSplash::Factory() { return &TRSplashFactoryInstance; }

namespace {

// v turned about y: through an identity matrix rotated by YRotR(a).
VKVect Turn(const VKVect &v, float a) {
  VKMatrix R;
  R.MakeIdentity();
  R.YRotR(a);
  VKVect out;
  R.Trf3x3(v, out);
  return out;
}

float Rnd() { return TRRandFrac(); }

}  // namespace

// Pointers and counts are cleared along with the arrays, so a second call does no harm and loops
// over m_nDesc or m_nRings then run zero times.
void TRSplash::Free() {
  delete[] m_pDesc;
  delete[] m_scaleStep;
  m_pDesc = nullptr;
  m_scaleStep = nullptr;
  m_nDesc = m_nMovingDesc = m_nRings = 0;
}

// Samples the curve at the middle of each step. The height 4t(1 - t) peaks at 1 where t is 0.5:
// with 20 steps and m_exp 2, entry 11 has x = 0.575, t of about 0.49 and almost full height.
// m_scaleStep must already hold m_nStepNum entries.
void TRSplash::SetScale() {
  const int32_t n = m_nStepNum;
  const float e = m_exp;
  for (int32_t i = 0; i < n; i++) {
    const float x = ((float)i + 0.5f) / (float)n;
    // A base of 1 makes the curve a straight line.
    const float t = e == 1.0f ? x : (powf(e, x) - 1.0f) / (e - 1.0f);
    m_scaleStep[i] = VKVect{(1.0f - m_xScaleStart) * t + m_xScaleStart, 4.0f * t * (1.0f - t), t, 0};
  }
}

// Walks the outline as half circle, side, half circle, side, then derives each ring's growth from
// the impact speed. It overwrites m_speed with the rescaled value, so a second call without a
// fresh speed would scale it twice.
float TRSplash::SetSplashDescriptor() {
  const int32_t max = m_nMaxSplash > 0 ? (int32_t)m_nMaxSplash : 0;
  VKVect n = Turn(m_circle2 - m_circle1, VK_PI * 0.5f);
  n.Normalize();
  n.w = 0;
  const VKVect A1 = m_circle1 - n * m_r1, B1 = m_circle1 + n * m_r1;
  const VKVect A2 = m_circle2 - n * m_r2, B2 = m_circle2 + n * m_r2;
  const VKVect side1 = A2 - A1, side2 = B1 - B2;
  const float L1 = side1.GetLength(), L2 = side2.GetLength();
  const float P = (m_r1 + m_r2) * VK_PI + L1 + L2;
  int32_t k = 0;
  // A zero outline places no ring.
  if (max > 0 && P > 0.0f) {
    // One ring per s of outline, truncated piece by piece, so fewer than max may be placed. With
    // both radii 1, centres 2 apart and max 10, P is 10.28 and s 1.03: 3 + 1 + 3 + 1 = 8 rings.
    const float s = P / (float)max;
    float a = atan2f(n.x, n.z);
    auto arc = [&](float r, const VKVect &c) {
      const int32_t m = VKTruncToInt(r * VK_PI / s);
      for (int32_t j = 0; j < m && k < max; j++, k++) {
        m_pDesc[k].angle = a + VK_PI;
        m_pDesc[k].trans = c + Turn(VKVect{0, 0, r, 0}, -a);
        a -= VK_PI / (float)m;
      }
    };
    auto line = [&](const VKVect &from, const VKVect &side, float L) {
      const int32_t m = VKTruncToInt(L / s);
      // Coinciding centres give sides of length 0, which must not be divided by.
      const VKVect u = L > 0.0f ? side / L : VKVect{};
      for (int32_t j = 0; j < m && k < max; j++, k++) {
        m_pDesc[k].angle = a + VK_PI;
        m_pDesc[k].trans = from + u * (s * (float)j);
      }
    };
    arc(m_r1, m_circle1);
    line(A1, side1, L1);
    arc(m_r2, m_circle2);
    line(B2, side2, L2);
  }
  const float len = m_speed.GetLength();
  // With a normal of unit length, f is 0 for a speed straight along the normal and 1 for one along
  // the surface, so grazing impacts get m_maxSpeed as their factor and head-on ones m_minSpeed.
  const float f = len > 0.0f ? 1.0f - std::fabs(m_speed * m_normal) / len : 0.0f;
  m_speed *= m_minSpeed + (m_maxSpeed - m_minSpeed) * f;
  const float S = m_speed.GetLength();
  VKVect dir = m_speed;
  dir.Normalize();
  const VKVect h{-m_speed.x, 0, -m_speed.z, 0};
  const float H = h.GetLength();
  // Dividing by H makes h a unit direction, so this shift of the starting step stays within
  // m_startRand / S. Without horizontal speed there is no direction to favour, and the shift is
  // dropped.
  const float g = H * S >= 0.000001f ? -m_startRand / (H * S) : 0.0f;
  const float w = m_minScaleSpeed + (m_maxScaleSpeed - m_minScaleSpeed) * H;
  for (int32_t i = 0; i < k; i++) {
    SplashDescriptor &e = m_pDesc[i];
    e.angle += Rnd() * m_angleRand;
    const VKVect d = Turn(VKVect{0, 0, 1, 0}, -e.angle);
    // The start may be negative. A ring at -1.5 that grows by 1 stays hidden for one frame, then
    // shows entry 0, because -0.5 truncates to 0.
    e.scaleIdx = g * (h * d) + (2.0f * Rnd() - 1.0f) * m_startStepNum;
    if (e.scaleIdx >= (float)(int32_t)m_nStepNum) e.scaleIdx = (float)((int32_t)m_nStepNum - 1);
    e.scaleIdxSpeed = w;
    // Downward speed is negative, hence the sign: a falling impact gives a positive height.
    e.yScale = -m_speed.y * m_parabolaMax;
    // A ring facing along the speed gets width 0, one facing against it the full m_scaleEnd, and
    // one at right angles half of that.
    e.xzScale = (1.0f - d * dir) * 0.5f * m_scaleEnd;
    e.transparencyStart = m_alphaStartRand + (1.0f - m_alphaStartRand) * Rnd() * 0.5f;
    e.transparency = 0.0f;
  }
  // Rings beyond k keep their bricks but are never stepped, so they must not be counted as moving.
  m_nDesc = m_nMovingDesc = k;
  return S;
}

void TRSplash::InitRings() {
  m_pBrick = TRBrickOf(m_idMorphMdl);
  m_tMor[0] = m_t1;
  m_tMor[1] = m_t2;
  m_tMor[2] = m_t3;
  m_tMor[3] = m_tEnd;
  m_cnt = m_i = m_end = 0;
  m_pTxt = TRBrickOf(m_idTxtMdl);
  // The numerator is the outline's length from end to end: radii of 1 and centres 2 apart give 4 /
  // 1.6 = 2.5. The ripple uses half of this scale, the foam all of it.
  m_RingScale = ((m_circle1 - m_circle2).GetLength() + m_r1 + m_r2) / 1.6f;
}

void TRSplash::OnActivate() {
  VKBrick *owner = GetOwner();
  Free();
  VKBrick *proto[4] = {TRBrickOf(m_idMdl1), TRBrickOf(m_idMdl2), TRBrickOf(m_idMdl3), TRBrickOf(m_idMdl4)};
  for (VKBrick *p : proto)
    if (p) p->Deactivate();
  // A ring is a brick of its own; the growth table is a vector per step.
  m_nMaxSplash = TRBoundCount(this, "m_nMaxSplash", m_nMaxSplash);
  // The bounded counts are written back to the fields because SetScale and ActivateAndStep read
  // them again and must agree with the array sizes.
  m_nStepNum = TRBoundCount(this, "m_nStepNum", m_nStepNum, kTRCountMax * 16);
  const int32_t max = m_nMaxSplash > 0 ? (int32_t)m_nMaxSplash : 0;
  m_pDesc = new SplashDescriptor[max > 0 ? max : 1];
  // Kept apart from m_nDesc, since OnDeactivate must also delete the rings that found no place on
  // the outline.
  m_nRings = max;
  for (int32_t i = 0; i < max; i++) {
    auto *m = static_cast<VKModel *>(QVCreateBrick(&VKModelFactoryInstance));
    VKBrick *from = proto[VKNextRandom() % 4];
    if (!m) continue;
    // A missing prototype leaves a plain model without mesh.
    if (from) m->Copy(from);
    // Each ring fades at its own pace, so it needs a material of its own.
    m->CloneMesh(0);
    if (VKMesh *mesh = m->GetMesh()) {
      mesh->CloneMaterial(0, 0);
      m_pDesc[i].matPtr = mesh->GetTriSetMaterial(0);
    }
    if (owner) owner->AddChild(m);
    m->Deactivate();
    m_pDesc[i].modelPtr = m;
  }
  m_origMatrix.MakeIdentity();
  // All rings are later built from the first one's matrix, whichever prototype they were copied
  // from.
  if (max > 0 && m_pDesc[0].modelPtr) m_origMatrix = m_pDesc[0].modelPtr->mtx.m_Value;
  const int32_t steps = m_nStepNum > 0 ? (int32_t)m_nStepNum : 0;
  m_scaleStep = new VKVect[steps > 0 ? steps : 1];
  SetScale();
  // Has to come before the sound is chosen, which goes by the rescaled m_speed.y.
  SetSplashDescriptor();
  InitRings();
  const float v = TRPlayerMaxSpeedInfo() > 0.0f ? TRPlayerMaxSpeedInfo() : 0.6552f;
  // Sorts the vertical speed into thirds of v. With v = 0.6552, a speed of 0.3 gives 1.37, so k is
  // 1 and m_Sound2 plays.
  const int32_t k = VKTruncToInt(std::fabs(m_speed.y) * 3.0f / v);
  const int32_t sound = k <= 0 ? (int32_t)m_Sound1 : k == 1 ? (int32_t)m_Sound2 : (int32_t)m_Sound3;
  if (sound) TRPlaySound(sound, 0);
}

void TRSplash::ActivateAndStep(SplashDescriptor *e) {
  const int32_t steps = m_nStepNum;
  VKModel *m = e->modelPtr;
  // Without a growth table a ring is never shown and counts as finished.
  if (steps < 1) {
    if (e->transparencyStep >= 0.0f) {
      e->transparencyStep = -1.0f;
      m_nMovingDesc--;
    }
    return;
  }
  const int32_t j = VKTruncToInt(e->scaleIdx);
  if (j >= 0 && m) {
    const VKVect T = m_scaleStep[j < steps ? j : steps - 1];
    VKMatrix &L = m->mtx.m_Value;
    // Rebuilt from the saved matrix each frame, otherwise the scales would multiply up from frame
    // to frame.
    L = m_origMatrix;
    L.ScaleR(e->xzScale * T.x, e->yScale * T.y, e->xzScale * T.z);
    L.YRotR(-e->angle);
    L.TransR(e->trans);
    m->InvalidatePos(0);
    m->Activate();
    if (T.z >= e->transparencyStart) {
      // The first ring of the table turns fully transparent at once.
      if (e->transparency <= 0.0f) e->transparencyStep = j ? e->scaleIdxSpeed / (float)j : 1.0f;
      // A step of -1 marks a finished ring, so m_nMovingDesc is lowered once per ring. A fade
      // starting at entry 15 with speed 2.5 adds 1/6 per frame.
      if (e->transparencyStep >= 0.0f) {
        e->transparency += e->transparencyStep;
        if (e->transparency >= 1.0f) {
          e->transparency = 1.0f;
          e->transparencyStep = -1.0f;
          m_nMovingDesc--;
        }
      }
      if (e->matPtr) e->matPtr->SetTransparency(e->transparency);
    }
  }
  e->scaleIdx += e->scaleIdxSpeed;
  // The ring rests on the last entry while it fades. That entry's progress lies a little below 1
  // (0.966 for 20 steps and m_exp 2), and transparencyStart must not exceed it or the fade cannot
  // begin.
  if (e->scaleIdx >= (float)steps) e->scaleIdx = (float)(steps - 1);
}

void TRSplash::MakeZld(VKBrick *b, float rate) {
  if (!b) return;
  VKBrick *child = b->GetFirstChild();
  if (child && child->IsModel()) {
    auto *model = static_cast<VKModel *>(child);
    model->CloneMesh(1);
    VKMesh *mesh = model->GetMesh();
    const int32_t copy = mesh ? mesh->CloneMaterial(0, 1) : 0;
    VKAct *a = b->GetFirstAct();
    if (a && a->IsDerivedFrom(VKTexAnimateFactoryInstance.m_nType)) {
      auto *anim = static_cast<VKTexAnimate *>(a);
      // Points the animation at the copy, so that it drives this clone's material alone. A result
      // of 0 leaves its material as it was.
      if (copy) anim->m_Mat.m_ID.Change(copy);
      anim->m_PhaseStep = rate;
    }
  }
  if (VKAct *a = b->GetFirstAct()) a->Activate(1);
}

VKBrick *TRSplash::CloneAt(VKBrick *proto, float s, float dy) {
  VKBrick *owner = GetOwner();
  VKBrick *c = owner ? owner->Clone(proto, 0, 0) : nullptr;
  if (!c) return nullptr;
  c->Activate();
  c->mtx.m_Value.ScaleR(s, s, s);
  // The place is set after the scaling, so the scale cannot affect it.
  c->mtx.m_Value.t = owner->mtx.m_Value.t + VKVect{0, dy, 0, 0};
  c->mtx.m_Value.t.w = 1.0f;
  c->InvalidatePos(0);
  return c;
}

// Rings, ripple and foam each raise their own bit in m_end. The test for 7 stands before the
// ripple and foam steps, so when one of those finishes last, the brick goes one frame later.
void TRSplash::Execute() {
  for (int32_t i = 0; i < m_nDesc; i++) ActivateAndStep(&m_pDesc[i]);
  if (m_nMovingDesc <= 0) m_end |= 1;
  if (m_end == 7) {
    if (VKBrick *owner = GetOwner()) owner->SetFlag(VKF_DELETE);
    Deactivate(1);
    return;
  }
  if (!m_pBrick) {
    m_end |= 2;
  } else if (m_i < 2 && m_cnt >= m_tMor[m_i]) {
    if (m_i == 0) {
      VKBrick *c = CloneAt(m_pBrick, m_RingScale * 0.5f, 0.02f);
      m_pTxtCloneZld[0] = c;
      MakeZld(c, m_speed.GetLength() * 10.0f + 0.85f);
      m_i = 1;
    } else {
      if (m_pTxtCloneZld[0]) m_pTxtCloneZld[0]->SetFlag(VKF_DELETE);
      m_pTxtCloneZld[0] = nullptr;
      m_pBrick = nullptr;
      m_end |= 2;
      m_i = 2;
    }
  }
  if (!m_pTxt) {
    m_end |= 4;
  } else if (m_cnt == m_t4) {
    // m_cnt rises by one per frame, so the equality holds once and a single foam clone is made.
    // Fading starts on a later frame at the earliest.
    m_pTxtClone = CloneAt(m_pTxt, m_RingScale, 0.05f);
    VKAct *a = m_pTxtClone ? m_pTxtClone->GetFirstAct() : nullptr;
    m_pMat = a && a->IsDerivedFrom(VKTexAnimateFactoryInstance.m_nType)
                 ? VKMaterialOf(static_cast<VKTexAnimate *>(a)->m_Mat.m_ID.GetRes())
                 : nullptr;
    m_tra = 0.0f;
    if (m_pMat) m_pMat->SetTransparency(0.0f);
    // An end at or before the start of the fade fades in one frame.
    m_traStep = m_t6 > m_t5 ? 1.0f / (float)((int32_t)m_t6 - (int32_t)m_t5) : 1.0f;
    if (a) a->Activate(1);
  } else if (m_pTxtClone && m_cnt >= m_t5) {
    // With m_t5 = 30 and m_t6 = 40 the step is 0.1. The first fading frame still sets 0, and the
    // clone is deleted once m_tra reaches 1.
    if (m_tra >= 1.0f) {
      m_pTxtClone->SetFlag(VKF_DELETE);
      m_pTxtClone = nullptr;
      m_pTxt = nullptr;
      m_end |= 4;
    } else {
      if (m_pMat) m_pMat->SetTransparency(m_tra);
      m_tra += m_traStep;
    }
  }
  // Counted last, so a time of 0 takes effect in the first frame.
  m_cnt++;
}

// The models must go before Free, which drops the pointers to them.
void TRSplash::OnDeactivate() {
  for (int32_t i = 0; m_pDesc && i < m_nRings; i++)
    if (VKModel *m = m_pDesc[i].modelPtr) VKBrick::DeleteTree(m);
  Free();
}

// --- the table of short-lived effect bricks ------------------------------------------------------

namespace {
// A brick whose first act has stopped (or that has no act) is finished.
bool Finished(VKBrick *b) {
  VKAct *a = b->GetFirstAct();
  return !a || !(a->m_nFlags & VKF_ACTIVE);
}
}  // namespace

// The slots must start as null, because Add and Actualize take null to mean free. With n below 1
// the table has no slots and Add refuses every brick.
void TRMorphManager::Init(int n) {
  Close();
  if (n < 1) return;
  m_pBrick = new VKBrick *[(size_t)n]();
  m_len = n;
}

// The first act of b should already be running, or the next Add or Actualize takes b for finished
// and flags it.
int TRMorphManager::Add(VKBrick *b) {
  if (m_len < 1) return 0;
  for (int32_t i = 0; i < m_len; i++) {
    VKBrick *&slot = m_pBrick[i];
    if (!slot) {
      slot = b;
      m_n++;
      return 1;
    }
    if (Finished(slot)) {
      slot->SetFlag(VKF_DELETE);
      slot = b;
      // One brick replaced another, so m_n stays the same.
      return 1;
    }
  }
  return 0;
}

int TRMorphManager::Actualize() {
  for (int32_t i = 0; i < m_len; i++) {
    VKBrick *&slot = m_pBrick[i];
    if (slot && Finished(slot)) {
      slot->SetFlag(VKF_DELETE);
      slot = nullptr;
      m_n--;
    }
  }
  return m_n;
}

// Only the pointer array is freed. Bricks still playing are not flagged and carry on without the
// table.
void TRMorphManager::Close() {
  delete[] m_pBrick;
  m_pBrick = nullptr;
  m_len = m_n = 0;
}
