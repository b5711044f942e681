// The tentacles of the crystal-core stage: behaviour and shape.
#include "GAME/levels/crystalcore/qvtentac.h"

#include <algorithm>
#include <cmath>

#include "GAME/core/creaturekit.h"
#include "GAME/core/gamemsg.h"
#include "GAME/core/statetrace.h"
#include "GAME/core/qvsplmov.h"
#include "GAME/fx/qvlocalsfx.h"
#include "GAME/fx/qvparticle.h"
#include "GAME/levels/crystalcore/qvdoomac.h"
#include "VK/vkcoli.h"
#include "VK/vkgame.h"
#include "VK/vkmesh.h"
#include "VK/vkprim.h"
#include "VK/vkskel.h"

// Runs a tentacle that catches, pulls in and feeds on crystals, and can be hurt and killed. Each
// frame Execute lets StateStep decide, then Programs moves the centre-line points by the bits of
// m_control, and Skin turns the points into bones. The state step switches motions on, while some
// motions hand over to the next by themselves. Damage and collisions leave their mark in the
// state, bits and timers for the next Execute to act on. The held crystal is known only through
// m_death, so its own state has to be changed before that is cleared.
QVTentacleActFactory QVTentacleActFactoryInstance("QVTentacleAct", VKSkeletonModel::Factory);
VK_REGISTER_FIELDS(QVTentacleAct, QV_TENTACLE_FIELDS)

QVTentacleAct::QVTentacleAct() { QV_TENTACLE_FIELDS(VK_FIELD_DEFAULT) }
QVTentacleActProps::QVTentacleActProps() { QV_TENTACLE_FIELDS(VK_FIELD_DEFAULT) }
VKActFactory *QVTentacleAct::GetActFactory() { return &QVTentacleActFactoryInstance; }
VKActFactory *QVTentacleAct::Factory() { return &QVTentacleActFactoryInstance; }

namespace {

// Local sounds of the tentacle.
enum : int { kSfxPull = 1, kSfxFeed = 2, kSfxGrab = 3 };

uint32_t Now() { return (uint32_t)TRExecFrame(); }
bool Reached(uint32_t stamp) { return Now() >= stamp; }
uint32_t Draw() { return (uint32_t)VKNextRandom(); }

// The rotation about the x axis by a.
VKMatrix RotX(float a) {
  VKMatrix m;
  m.MakeIdentity();
  m.SetRotation(a, 0.0f, 0.0f);
  return m;
}

// The target brick of the mover act; null for no mover or no target.
VKBrick *MoverTarget(VKAct *gun) {
  if (!gun || !gun->IsDerivedFrom(QVSplineMoveActFactoryInstance.m_nType)) return nullptr;
  return TRBrickOf(static_cast<QVSplineMoveAct *>(gun)->m_target);
}

}  // namespace

VKSkeletonModel *QVTentacleAct::Model() const { return VKSkeletonModelOf(GetOwner()); }

QVDoomsCrystalAct *QVTentacleAct::Held() {
  VKBrick *b = nullptr;
  if (m_death.Died(b)) return nullptr;
  return TRFirstActAs<QVDoomsCrystalAct>(b, QVDoomsCrystalActFactoryInstance.m_nType);
}

void QVTentacleAct::OnActivate() {
  VKSkeletonModel *m = Model();
  if (!m) {
    TRRefuse(this, "not on a skeleton model");
    return;
  }
  m->BeginSkel();
  m->SetMessageHandler(QVTentacleMessageHandler);
  for (VKBrick *c = m->GetFirstChild(); c; c = c->GetNext())
    if (VKPrim *p = c->GetFirstPrim()) p->m_Handler = GetID();
  for (VKVect &p : m_points) p = VKVect{};
  // Walk starts at point 1, so point 0 stays here. Point 1 rests at the origin, which gives the
  // first bone the direction (0, 0, 1) even while the other points still lie on one spot.
  m_points[0] = VKVect{0.0f, 0.0f, -1.0f, 0.0f};
  m_rotstartlen = 1.04f;
  m_adc = Now() + 112;
  m_painad = Now();
  TRSetState(this, m_substate, LOOKING, "m_substate");
  m_control = IDLE;
  m_death.Clear();
  m_alpha = 1.0f;
  m_sinlimrnd = TRRandFrac() * 100.0f;
  m_gunact = m->m_pParent ? m->m_pParent->GetFirstAct() : nullptr;
  m_hp = 3.0f;
}

void QVTentacleAct::OnDeactivate() {
  if (VKSkeletonModel *m = Model(); m && m->IsAnimating()) m->EndSkel();
}

void QVTentacleAct::OnRestore(int arg) {
  if (arg == 0) m_hp = 3.0f;
}

int32_t QVTentacleMessageHandler(VKBrick *brick, int32_t code, float *) {
  if (code != TRMSG_DAMG) return -1;
  QVTentacleAct *a = TRFindActAs<QVTentacleAct>(brick, QVTentacleActFactoryInstance.m_nType);
  if (!a || Now() < a->m_painad) return -1;
  a->m_hp -= 1.0f;
  // HURT, KILLED and DYING are not replaced, so a further hit costs a hit point but cannot restart
  // a death. From 3 points, hits leave 2, 1 and 0, and the last one gives KILLED.
  if (a->m_substate < QVTentacleAct::HURT)
    TRSetState(a, a->m_substate, a->m_hp <= 0.0f ? QVTentacleAct::KILLED : QVTentacleAct::HURT, "m_substate");
  return 1;
}

void QVTentacleAct::Release() {
  // The crystal must be set free before m_death is cleared below; afterwards Held no longer finds
  // it.
  if (QVDoomsCrystalAct *c = Held()) TRSetState(c, c->m_substate, QVDoomsCrystalAct::ORBITING, "m_substate");
  m_control = (m_control & ~(REACH | PULL)) | ROLLOUT | PAIN;
  m_painshift = 1.0f;
  m_death.Clear();
  TRSetState(this, m_substate, LOOKING, "m_substate");
  m_adc = Now() + 256 + (Draw() & 63);
}

void QVTentacleAct::OnAutoCollision(VKColiInfo *cinfo, int) {
  if (!cinfo || !cinfo->attack.prim || !((int32_t)cinfo->attack.prim->m_AttackGroup & 0x20)) return;
  // PULL stays on during feeding, so a hit can free the crystal then too.
  if (!Held() || !(m_control & PULL)) return;
  Release();
}

int QVTentacleAct::FindTarget() {
  VKBrick *link = TRBrickOf(m_crystallink);
  if (!link) return 0;
  const VKVect T = TRWorldPos(GetOwner());
  VKBrick *target = MoverTarget(m_gunact);
  const VKVect G = target ? TRWorldPos(target) - T : VKVect{};
  VKBrick *best = nullptr;
  float bestDist = 1000000.0f;
  for (VKBrick *c = link->GetFirstChild(); c; c = c->GetNext()) {
    if (!TRFirstActOf(c, QVDoomsCrystalActFactoryInstance.m_nType)) continue;
    const VKVect d = TRWorldPos(c) - T;
    const float d2 = d.GetLength2();
    if (!(d.y > -30.0f) || !(d2 < bestDist)) continue;
    // The sign of this cross product in the xz plane picks the side. With G = (1, 0, 0), a crystal
    // at d = (5, 0, -3) gives -3 and is kept, one at (5, 0, 3) gives 3 and is skipped.
    if (target && !(d.z * G.x - d.x * G.z < 0.0f)) continue;
    best = c;
    bestDist = d2;
  }
  if (!best || !(bestDist < kReach2)) return 0;
  m_death.Init(best);
  return 1;
}

float QVTentacleAct::GetTargetDist() {
  VKBrick *b = nullptr;
  if (m_death.Died(b) || !b) return 0.0f;
  return (TRWorldPos(b) - TRWorldPos(GetOwner())).GetLength2();
}

void QVTentacleAct::StartEmitters(bool dying) {
  const int32_t type = QVParticle2000FactoryInstance.m_nType;
  for (VKBrick *seg = GetOwner()->GetFirstChild(); seg; seg = seg->GetNext()) {
    VKBrick *e = seg->GetFirstChild();
    if (!e || !e->IsDerivedFrom(type) || e->IsOnFlag(VKF_ACTIVE)) continue;
    auto *p = static_cast<QVParticle2000 *>(e);
    if (dying) {
      p->m_slowdown = 0.9f;
      p->m_duration = 300;
      p->m_startframernd = 2.0f;
    } else {
      p->m_duration = 30;
    }
    p->m_durationrnd = 30;
    p->Activate();
    p->ClrFlag(VKF_HIDDEN);
  }
}

// The tests stand in state order without else, so a state entered here can be worked in the same
// frame: LOOKING runs on into REACHING, REACHING into FEEDING and KILLED into DYING. The ways back
// to LOOKING return at once, so a new search waits for a later frame.
int QVTentacleAct::StateStep() {
  VKBrick *owner = GetOwner();
  if (m_substate == LOOKING) {
    if (!Reached(m_adc) || (m_control & ROLLOUT)) return 0;
    m_adc = Now() + (Draw() & 15);
    if (!FindTarget()) return 0;
    m_control = (m_control | REACH) & ~IDLE;
    // 104 lies beyond the largest s that Walk passes to a bend, 24 * 4 = 96, so the pull begins
    // without any curl.
    m_rotstartlen = 104.0f;
    m_angle = 0.08f;
    if (QVDoomsCrystalAct *c = Held()) {
      TRSetState(c, c->m_substate, QVDoomsCrystalAct::HELD, "m_substate");
      QVLocalSfxAt(kSfxGrab, TRWorldPos(c->GetOwner()), 200.0f, 1.0f);
    }
    m_adc = Now() + 128 + (Draw() & 63);
    TRSetState(this, m_substate, REACHING, "m_substate");
  }
  if (m_substate == REACHING) {
    QVDoomsCrystalAct *c = Held();
    if (!c || Now() < c->m_sonaradc) {
      Release();
      return 0;
    }
    VKBrick *base = owner->m_pParent;
    const VKVect Pc = TRWorldPos(c->GetOwner());
    if (!base || (Pc - TRWorldPos(base)).GetLength() >= 10.0f) return 0;
    TRSetState(c, c->m_substate, QVDoomsCrystalAct::FEEDING, "m_substate");
    c->m_v = VKVect{};
    QVLocalSfxAt(kSfxFeed, Pc, 200.0f, 1.0f);
    m_control &= ~REACH;
    m_adc = Now() + 256;
    TRSetState(this, m_substate, FEEDING, "m_substate");
  }
  if (m_substate == FEEDING) {
    QVDoomsCrystalAct *c = Held();
    if (!c || Now() < c->m_sonaradc) {
      Release();
      return 0;
    }
    // A full meal of 256 frames restores about 0.64. A tentacle hurt once goes from 2 to 2.64 and
    // then takes three more hits to kill instead of two.
    if (m_hp < 3.0f) m_hp += 0.0025f;
    if (!Reached(m_adc)) return 0;
    TRSetState(c, c->m_substate, QVDoomsCrystalAct::DESTROYED, "m_substate");
    m_adc = Now() + 128 + (Draw() & 63);
    m_control = (m_control & ~(REACH | PULL)) | ROLLOUT;
    m_death.Clear();
    TRSetState(this, m_substate, LOOKING, "m_substate");
    return 0;
  }
  if (m_substate == HURT) {
    if (QVDoomsCrystalAct *c = Held()) TRSetState(c, c->m_substate, QVDoomsCrystalAct::ORBITING, "m_substate");
    m_death.Clear();
    // IDLE goes off as well, since a tentacle hurt while looking would otherwise sway and roll out
    // at once; the roll out turns it on again when it ends.
    m_control = (m_control & ~(REACH | PULL | IDLE)) | ROLLOUT | PAIN;
    m_painshift = 1.5f;
    TRSetState(this, m_substate, LOOKING, "m_substate");
    m_adc = Now() + 256 + (Draw() & 63);
    // Damage is ignored for 128 to 255 frames and the search waits 256 to 319, so the tentacle can
    // be hurt again before it seeks a crystal.
    m_painad = Now() + 128 + (Draw() & 127);
    StartEmitters(false);
    return 0;
  }
  if (m_substate == KILLED) {
    if (QVDoomsCrystalAct *c = Held()) TRSetState(c, c->m_substate, QVDoomsCrystalAct::ORBITING, "m_substate");
    m_death.Clear();
    m_control = DEATH;
    TRSetState(this, m_substate, DYING, "m_substate");
    m_adc = Now() + 360;
    StartEmitters(true);
  }
  if (m_substate == DYING) {
    m_alpha -= m_alpha * 0.01f;
    if (VKSkeletonModel *m = Model()) m->m_ModelAlpha = m_alpha;
    if (Reached(m_adc)) {
      owner->SetFlag(VKF_DELETE);
      return 1;
    }
  }
  return 0;
}

// --- the shape ----------------------------------------------------------------------------

template <class Bend>
void QVTentacleAct::Walk(float basePitch, float ease, float grow, Bend bend) {
  VKMatrix M = RotX(basePitch);
  float s = 0.0f;
  for (int k = 1; k < kPoints; k++) {
    VKVect &p = m_points[k];
    // M.t is read before this step's bend and move, so point 1 aims at the origin and point k at
    // the end of k - 1 segments. An ease of 1/8 covers an eighth of the remaining way per frame,
    // so a change of program blends in without a jump.
    p += (M.t - p) * ease;
    p.w = 0.0f;
    float a = 0.0f;
    if (bend(s, a)) M.Multiply(RotX(a), M);
    M.Trans(VKVect{0.0f, 0.0f, 4.0f, 0.0f});
    s += grow;
  }
}

VKVect QVTentacleAct::Grip(float side) {
  // Points 21 and 25 give the chain's direction around point 23. For a chain along +z the axis is
  // (0, -1, 0), so a side of 2 lies two units below point 23 in model space.
  const VKVect axis = TRUnitW0(TRCross(VKVect{1.0f, 0.0f, 0.0f, 0.0f}, m_points[25] - m_points[21]));
  VKVect local = m_points[23] + axis * side;
  VKVect g;
  GetOwner()->GetAbsMatrix().Trf(local, g);
  g.w = 0.0f;
  return g;
}

void QVTentacleAct::Reach() {
  QVDoomsCrystalAct *c = Held();
  if (!c) {
    Release();
    return;
  }
  c->m_v += (VKVect{} - c->m_v) * 0.08f;
  c->m_rotxadd = c->m_rotyadd = c->m_rotzadd = 0.0f;
  const VKVect G = Grip(2.0f);
  const VKVect Pc = TRWorldPos(c->GetOwner()), T = TRWorldPos(GetOwner());
  VKVect toGrip = G - Pc;
  toGrip.y = 0.0f;
  c->m_v += (toGrip - c->m_v) * 0.01f;
  c->m_v.w = 0.0f;
  VKVect v = Pc - T;
  v.y += 3.0f;
  m_startrot = atan2f(v.y, sqrtf(v.x * v.x + v.z * v.z));
  const float yaw = atan2f(v.z, v.x) + VK_HALF_PI;
  const float angle = m_angle;
  Walk(m_startrot, 1.0f / 16.0f, 0.0f, [&](float, float &a) {
    a = angle;
    return true;
  });
  m_angle += (0.0f - m_angle) * 0.1f;
  c->m_rotx += (0.0f - c->m_rotx) * 0.125f;
  c->m_roty += (yaw - c->m_roty) * 0.125f;
  c->m_rotz += (0.0f - c->m_rotz) * 0.125f;
  // From 0.08 the angle loses a tenth per frame, so the reach gives way to the pull after about 64
  // frames.
  if (m_angle < 0.0001f) {
    m_control = (m_control & ~REACH) | PULL;
    QVLocalSfxAt(kSfxPull, Pc, 400.0f, 1.0f);
  }
}

void QVTentacleAct::Pull() {
  QVDoomsCrystalAct *c = Held();
  if (!c) {
    Release();
    return;
  }
  c->m_v = VKVect{};
  c->m_rotxadd = c->m_rotyadd = c->m_rotzadd = 0.0f;
  const VKVect G = Grip(4.0f);
  VKBrick *crystal = c->GetOwner();
  // The pull grows stronger as the curl start comes in. At 104, k is 0.2 and the crystal covers
  // 0.04 of the way to the grip per frame; at 40, k is about 0.63 and f about 0.4.
  const float k = (104.0f - m_rotstartlen) * 0.006730769f + 0.2f;
  const float f = k * k;
  VKVect move = (G - TRWorldPos(crystal)) * f;
  move.w = 0.0f;
  crystal->mtx.m_Value.TransR(move);
  crystal->InvalidatePos(0);
  c->m_rotx += move.GetLength() * 0.2f;
  const float start = m_rotstartlen;
  Walk(m_startrot, 0.04f, 4.0f, [&](float s, float &a) {
    if (!(s > start)) return false;
    a = -std::min((s - start) * 0.04f, 0.85f);
    return true;
  });
  VKVect d = TRWorldPos(crystal) - TRWorldPos(GetOwner());
  m_rotstartlen = sqrtf(d.x * d.x + d.z * d.z) - 15.0f;
  m_startrot += (0.0f - m_startrot) * 0.1f;
}

void QVTentacleAct::Programs() {
  // A copy, so a bit set by one program waits for the next frame: a reach that ends does not also
  // pull in the same frame.
  const uint32_t K = m_control;
  const float t = (float)TRExecFrame();
  // The idle and dying sways: the bend grows to lim beyond the curl start,
  // then falls back.
  auto sway = [&](float grow, float lim) {
    const float start = m_rotstartlen;
    Walk(0.0f, 1.0f / 8.0f, grow, [&](float s, float &a) {
      const float d = s - start;
      if (!(d > 0.0f)) return false;
      // With lim 0.22, d = 0.1 bends by 0.1 and d = 0.3 by 0.14; past 2 * lim the bend changes
      // sign and curls the other way.
      a = d <= lim ? d : 2.0f * lim - d;
      return true;
    });
  };
  if (K & REACH) Reach();
  if (K & PULL) Pull();
  if (K & IDLE) {
    const float phi = m_sinlimrnd;
    sway(m_bendlenadd + 0.01f * VKSin(0.025f * t + phi), 0.22f + 0.03f * VKSin(0.04f * t + phi));
    m_rotstartlen += (0.05f + 0.1f * VKSin(0.03f * t + phi) - m_rotstartlen) * 0.05f;
  }
  if (K & ROLLOUT) {
    const float start = m_rotstartlen;
    Walk(m_startrot, 1.0f / 8.0f, 4.0f, [&](float s, float &a) {
      if (!(s > start)) return false;
      a = -std::min((s - start) * 0.04f, 0.5f);
      return true;
    });
    // The curl start travels toward the tip and off it, leaving the chain straight. From 1.04 it
    // takes 129 frames to pass 104.
    m_rotstartlen += 0.8f;
    m_startrot += (0.0f - m_startrot) * 0.05f;
    if (m_rotstartlen > 104.0f) {
      m_rotstartlen = 1.04f;
      m_control = (m_control & ~ROLLOUT) | IDLE;
    }
  }
  if (K & PAIN) {
    // This comes after the programs that use m_startrot, so the shake shows in the next frame and
    // overrides their easing toward 0. It loses a sixteenth per frame: from 1.5 it ends after 53
    // frames, from 1.0 after 47.
    m_startrot = m_painshift;
    m_painshift -= m_painshift / 16.0f;
    if (m_painshift < 0.05f) m_control &= ~PAIN;
  }
  if (K & DEATH) {
    sway(m_bendlenadd + 0.02f * VKSin(0.16f * t), 0.22f + 0.1f * VKSin(0.19f * t));
    m_rotstartlen += (0.5f * VKSin(0.21f * t) - m_rotstartlen) * 0.1f;
  }
}

void QVTentacleAct::Skin() {
  VKSkeletonModel *m = Model();
  if (!m || !m->m_pRoot) return;
  VKVect up{0.0f, 1.0f, 0.0f, 0.0f};
  VKBone *bone = m->m_pRoot->m_pChild;
  for (int i = 0; bone && i < kBones; i++, bone = bone->m_pChild) {
    const VKVect z = TRUnitW0(m_points[i + 1] - m_points[i]);
    const VKVect x = TRUnitW0(TRCross(up, z));
    VKVect y = TRCross(z, x);
    y.w = 0.0f;
    VKVect pos = m_points[i];
    pos.w = 0.0f;
    bone->m_mGlobal.Create(x, y, z, pos);
    // Carrying y on from bone to bone keeps the frames from flipping where the chain turns
    // upright; a fixed up would be parallel to z there and the cross product zero.
    up = y;
  }
  m->SetVertices();
  if (VKMesh *mesh = m->GetMesh()) mesh->CalcBoundingBox();
}

void QVTentacleAct::Execute() {
  if (!Model()) return;
  if (StateStep()) return;
  Programs();
  Skin();
}
