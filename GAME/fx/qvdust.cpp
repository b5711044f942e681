// Dust sprites and their generator.
#include "GAME/fx/qvdust.h"

#include <cmath>
#include <cstring>

#include "GAME/core/creaturekit.h"
#include "GAME/core/envirfx.h"
#include "GAME/core/zuvogame.h"
#include "VK/vkgame.h"
#include "VK/vkmat.h"
#include "VK/vkmesh.h"
#include "VK/vkrender.h"

// --- the dust sprite -------------------------------------------------------------------------

QVDust3dSpriteFactory QVDust3dSpriteFactoryInstance("QVDust3dSprite", &QVSpriteFactoryInstance);

VKBrickFactory *QVDust3dSprite::GetBrickFactory() { return &QVDust3dSpriteFactoryInstance; }
VKBrickFactory *QVDust3dSprite::Factory() { return &QVDust3dSpriteFactoryInstance; }

// Gravity is added to y here, so a positive value makes the mote rise. As it comes before the
// damping, speed levels off: 0.05 with slowdown 0.8 settles at 0.2 per frame.
void QVDust3dSprite::Move() {
  m_Angle = QVWrap2Pi((float)m_Angle + m_angleadd);
  m_vs.y += m_gravity;
  m_vs *= m_slowdown;
  mtx.m_Value.t += m_vs;
  InvalidatePos(0);
}

// Transparency 1 is invisible and 0 opaque. The states fall through, so one call may pass from one
// to the next. A mote without a material still ages and moves. After a return of 1 the mote is off
// the list and has not been moved.
int QVDust3dSprite::MyExecute() {
  GetAbsMatrix();
  VKMesh *mesh = GetMesh();
  VKMaterial *mat = mesh && mesh->m_idMats && mesh->m_nNumMaterial > 0 ? VKMaterialOf(mesh->m_idMats[0].GetRes())
                                                                        : nullptr;
  // The material shows the transparency of the step before.
  switch (m_state) {
    case 0:
      if (mat) mat->SetTransparency(m_transparency);
      // Each step keeps a fixed share of the transparency, so it nears 0 without reaching it and
      // 0.2 ends the fade. A rate of 0.125 takes 13 steps; the rate must be above 0 for the mote
      // to get to state 1.
      m_transparency *= 1.0f - m_fadeinrate;
      if (m_transparency > 0.2f) break;
      m_state = 1;
      [[fallthrough]];
    case 1:
      // m_ad was set at birth, so the time spent fading in counts towards the life.
      if ((uint32_t)TRExecFrame() < m_ad) break;
      // With rate 0 the fade below would make no progress, so the mote goes at once.
      if (m_fadeoutrate == 0.0f) {
        Detach();
        return 1;
      }
      m_state = 2;
      [[fallthrough]];
    case 2:
      if (mat) mat->SetTransparency(m_transparency);
      // Closes a fixed share of the gap to 1 and never quite gets there, hence the 0.98 limit.
      // After a fade-in at 0.125, the same rate here needs 28 steps.
      m_transparency += (1.0f - m_transparency) * m_fadeoutrate;
      if (m_transparency < 0.98f) break;
      Detach();
      return 1;
    default:
      break;
  }
  Move();
  return 0;
}

void QVDust3dSprite::RenderChain(const VKMatrix &b) {
  VKMesh *mesh = GetMesh();
  if (!mesh || !mesh->m_pVertPos || mesh->m_nNumVert < 4 || !vkpGame) return;
  const float a = m_Angle, sx = m_Scalex, sy = m_Scaley;
  // The corners lie a quarter turn apart, in the order bottom, right, left, top at angle 0: half
  // sizes 2 and 1 give (0, -1), (2, 0), (-2, 0), (0, 1). Without m_Distort each corner keeps its
  // own radius as the quad turns; with it, the stretch stays on the quad's x and y axes while the
  // corners go round.
  const float phi[4] = {a + 4.712389f, a, a + VK_PI, a + VK_HALF_PI};
  const bool distort = (int32_t)m_Distort != 0;
  for (int k = 0; k < 4; k++) {
    const float s = k == 0 || k == 3 ? sy : sx;
    mesh->m_pVertPos[k] = VKVect{QVCos(phi[k]) * (distort ? sx : s), QVSin(phi[k]) * (distort ? sy : s), 0, 0};
  }
  mesh->m_Extent.minx = -sx;
  mesh->m_Extent.maxx = sx;
  mesh->m_Extent.miny = -sy;
  mesh->m_Extent.maxy = sy;
  // At least as long as the distance to the farthest corner at any angle: half sizes 3 and 4 give
  // 5.
  mesh->m_Sphere.r = std::sqrt(sx * sx + sy * sy);
  const VKMatrix &W = GetAbsMatrix();
  VKVect c;
  vkpGame->mtxView.Trf(W.t, c);
  if (!(c.z > 0.0f)) return;  // behind the camera
  VKMatrix D;
  // A nonzero m_Flat turns the mote to the camera with the shared matrix and keeps only its own
  // position; otherwise its own matrix is used with a fixed quarter turn about x.
  if ((int32_t)m_Flat != 0) {
    D = b;
    D.t = W.t;
  } else {
    D = W;
    D.SetRotation(VK_PI * 0.5f, 0.0f, 0.0f);
  }
  if (VKRenderSystem *r = VKGetRenderSystem()) r->RenderModel(this, D);
}

void QVDust3dSprite::Render(VKMatrix &) {
  if (!m_parent || !vkpGame) return;
  // One billboard for all motes: upright, facing against the line of sight.
  VKMatrix K;
  vkpGame->GetCameraMatrix(K);
  const VKVect Z = K.vz;
  VKVect D{-Z.x, -Z.y, -Z.z, 0};
  // A is at right angles to the view axis and has no y part, which keeps the motes level: a view
  // axis of (0, 0, 1) gives A (1, 0, 0) and D (0, 0, -1).
  VKVect A{Z.z, 0, -Z.x, 0}, B;
  B.CrossProduct(A, D);
  A.Normalize();
  B.Normalize();
  VKMatrix b;
  b.MakeIdentity();
  b.vx = VKVect{A.x, A.y, A.z, 0};
  b.vy = VKVect{B.x, B.y, B.z, 0};
  b.vz = D;
  b.t = K.t;
  // RenderChain puts each mote's own position in place of b.t.
  for (QVDust3dSprite *s = m_parent->m_chain; s; s = s->m_right) s->RenderChain(b);
}

// --- the generator ---------------------------------------------------------------------------

QVDustGenActFactory QVDustGenActFactoryInstance("QVDustGenAct", &QVSprite::Factory);
VK_REGISTER_FIELDS(QVDustGenAct, QV_DUSTGEN_FIELDS)

#define QV_DUSTGEN_DEFAULT(Kind, name, value) QVTemplateDefault(name, value);
QVDustGenAct::QVDustGenAct() { QV_DUSTGEN_FIELDS(QV_DUSTGEN_DEFAULT) }
QVDustGenActProps::QVDustGenActProps() { QV_DUSTGEN_FIELDS(QV_DUSTGEN_DEFAULT) }
#undef QV_DUSTGEN_DEFAULT

// The motes are outside the brick tree, so the generator has to delete them itself.
QVDustGenAct::~QVDustGenAct() { QVChainDeleteAll(m_chain); }

VKActFactory *QVDustGenAct::GetActFactory() { return &QVDustGenActFactoryInstance; }
VKActFactory *QVDustGenAct::Factory() { return &QVDustGenActFactoryInstance; }

QVDust3dSprite *QVDustGenAct::Host() const {
  return QVBrickAs<QVDust3dSprite>(GetOwner(), QVDust3dSpriteFactoryInstance);
}

float QVDustGenAct::Waterlevel(VKVect &p) {
  for (TREnvirDef *v = TREnvirDef::m_ActiveList; v; v = v->m_NextActive) {
    const VKVect c = v->GetAbsMatrix().t;
    bool inside;
    // A negative range selects the box, given relative to the volume's centre with the lower faces
    // inside and the upper ones outside; any other range is a radius. The height returned is the
    // centre's: centre y 10 with box y -4 to 4 takes points from 6 to just under 14 and returns
    // 10.
    if ((float)v->m_Range < 0.0f) {
      const VKBox &b = v->m_Box;
      inside = c.x + b.minx <= p.x && p.x < c.x + b.maxx && c.y + b.miny <= p.y && p.y < c.y + b.maxy &&
               c.z + b.minz <= p.z && p.z < c.z + b.maxz;
    } else {
      inside = (c - p).GetLength() < (float)v->m_Range;
    }
    if (inside) return c.y;
  }
  return 1000000.0f;
}

void QVDustGenAct::Start() {
  m_durationad = (uint32_t)TRExecFrame() + (uint32_t)(int32_t)m_duration + (uint32_t)QVBelow(m_durationrnd);
  m_substate = 0;
}

void QVDustGenAct::OnActivate() {
  QVDust3dSprite *h = Host();
  if (!h) return;  // a plain sprite cannot hold the list
  h->CreateModell();
  m_durationad = (uint32_t)TRExecFrame() + (uint32_t)(int32_t)m_duration + (uint32_t)QVBelow(m_durationrnd);
  m_actrate = m_rate;
  m_ratefrac = 0.0f;
  if (m_raternd > 1.0f) m_raternd = 1.0f;
  // The level's value is one higher than the substate: 0 idle, 1 emitting, 2 waiting.
  m_substate = (int32_t)m_duststate - 1;
  // Render on the host finds the motes through this pointer and draws nothing before it is set.
  h->m_parent = this;
  m_chain = nullptr;
}

void QVDustGenAct::OnDeactivate() { QVChainRelease(this, Host()); }

void QVDustGenAct::Generate() {
  QVDust3dSprite *h = Host();
  if (!h) return;
  auto *s = static_cast<QVDust3dSprite *>(h->Offspring());
  if (!s) return;
  const VKMatrix &M = h->GetAbsMatrix();
  // A mote has no parent brick, so the host's absolute matrix can serve as its local one.
  s->mtx.m_Value = M;
  // A host without material leaves the mote at full transparency too.
  s->m_transparency = 1.0f;
  if (VKMaterial *mat = s->OwnMesh()) mat->SetTransparency(1.0f);
  Attach(s);
  s->m_ad = (uint32_t)TRExecFrame() + (uint32_t)(int32_t)m_lifespan + (uint32_t)QVBelow(m_lifespanrnd);
  s->m_fadeinrate = m_fadeinrate;
  s->m_fadeoutrate = m_fadeoutrate;
  s->m_gravity = m_gravity;
  s->m_slowdown = m_slowdown;
  // The properties are full sizes, while the sprite stores half sizes: 4 plus a random 1 gives
  // 2.5.
  s->m_Scalex = (m_scalex + QVOneSided(m_scalexrnd)) * 0.5f;
  s->m_Scaley = (m_scaley + QVOneSided(m_scaleyrnd)) * 0.5f;
  const float X = m_pxrnd, Y = m_pyrnd, Z = m_pzrnd;
  VKVect o, l;
  // Shape 0 is a box in world axes and 1 the same box turned with the host. Shapes 2 and 3 are
  // rounded, 2 filling the inside and 3 only the shell; 4 and 5 are a disc and its rim in the
  // host's xz plane. m_pzrnd counts only for the two boxes.
  switch ((int32_t)m_gentype) {
    case 0:
    case 1:
      l.x = QVCentred(X);
      l.y = QVCentred(Y);
      l.z = QVCentred(Z);
      if (m_gentype == 1)
        M.Trf3x3(l, o);
      else
        o = l;
      break;
    case 2: {
      const float p = QVCentred(X), q = QVCentred(Y);
      const float a = TRRandFrac() * VK_2PI, e = TRRandFrac() * VK_2PI;
      o = VKVect{QVCos(a) * QVCos(e) * p, QVSin(e) * q, QVSin(a) * QVCos(e) * q, 0};
      break;
    }
    case 3: {
      const float a = TRRandFrac() * VK_2PI - VK_PI, e = TRRandFrac() * VK_2PI - VK_PI;
      o = VKVect{QVCos(a) * QVCos(e) * X, QVSin(e) * Y, QVSin(a) * QVCos(e) * X, 0};
      break;
    }
    case 4: {
      const float p = QVCentred(X), q = QVCentred(Y);
      const float a = TRRandFrac() * VK_2PI - VK_PI;
      l = VKVect{QVCos(a) * p, 0, QVSin(a) * q, 0};
      M.Trf3x3(l, o);
      break;
    }
    case 5: {
      const float a = TRRandFrac() * VK_2PI - VK_PI;
      l = VKVect{QVCos(a) * X, 0, QVSin(a) * Y, 0};
      M.Trf3x3(l, o);
      break;
    }
    default:
      break;  // unknown shapes: no offset
  }
  s->mtx.m_Value.TransR(o);
  // The velocity is in world axes and is not turned with the host, whatever the shape.
  s->m_vs = VKVect{m_vx + QVCentred(m_vxrnd), m_vy + QVCentred(m_vyrnd), m_vz + QVCentred(m_vzrnd), 0};
  // Angles are given in units of pi, so 0.5 is a quarter turn.
  s->m_Angle = (m_rot + QVCentred(m_rotrnd)) * VK_PI;
  s->m_angleadd = (m_rotadd + QVCentred(m_rotaddrnd)) * VK_PI;
  s->InvalidatePos(0);
}

void QVDustGenAct::Execute() {
  QVDust3dSprite *h = Host();
  if (!h) return;
  VKVect E = QVCameraPos();
  const uint32_t now = (uint32_t)TRExecFrame();
  bool emitting = false;
  if (m_substate == 0) {
    // m_durationad holds the end of whichever phase is running, burst or pause, and each phase
    // sets it for the next.
    if (now >= m_durationad) {
      m_durationad = now + (uint32_t)(int32_t)m_delay + (uint32_t)QVBelow(m_delayrnd);
      m_substate = 1;
    } else {
      emitting = true;
      // The count is taken even when the camera is far away, so those motes are dropped and do not
      // appear in a heap when it comes near.
      const int32_t k = QVDueCount(m_actrate, m_raternd, m_ratefrac);
      if (QVCameraWithin(h->GetAbsMatrix().t, m_workingdist))
        for (int32_t i = 0; i < k; i++) Generate();
      // Changes the rate on each emitting frame: 1 with factor 0.5 runs 1, 0.5, 0.25. The next
      // burst after a pause starts from m_rate again.
      m_actrate *= m_ratemul;
    }
  } else if (m_substate == 1 && now >= m_durationad) {
    m_durationad = now + (uint32_t)(int32_t)m_duration + (uint32_t)QVBelow(m_durationrnd);
    m_actrate = m_rate;
    m_substate = 0;
  }
  // Runs in every substate, so motes already in the air finish their life after emission has
  // stopped.
  QVChainStep(m_chain);
  // Dry dust (a stored 0.0, not -0.0) is hidden while the camera is under
  // water.
  const float wet = m_wetdust;
  uint32_t bits;
  std::memcpy(&bits, &wet, sizeof bits);
  if (bits == 0 && E.y < Waterlevel(E))
    h->SetFlag(VKF_HIDDEN);
  else
    h->ClrFlag(VKF_HIDDEN);
  if (m_chain || emitting) {
    int32_t live = 0;
    for (QVDust3dSprite *s = m_chain; s; s = s->m_right) live++;
    TRTrace("dust %d live %d", (int)m_nID, (int)live);
  }
}
