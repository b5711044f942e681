// Bubble sprites and their generator.
#include "GAME/fx/qvbubblesprite.h"

#include <cmath>

#include "GAME/core/creaturekit.h"
#include "GAME/core/qvwhirl.h"
#include "GAME/player/player.h"
#include "GAME/core/gamemsg.h"
#include "GAME/fx/qvservice.h"
#include "GAME/core/zuvogame.h"
#include "VK/vkgame.h"
#include "VK/vkmat.h"
#include "VK/vkmesh.h"
#include "VK/vkprim.h"
#include "VK/vkrender.h"
#include "VK/vkres.h"

// --- the bubble sprite -----------------------------------------------------------------------

QVBubble3dSpriteFactory QVBubble3dSpriteFactoryInstance("QVBubble3dSprite", &QVSpriteFactoryInstance);
VK_PROP(QVBubble3dSprite, VKPropResource, m_MaterialIDWave)

QVBubble3dSprite::QVBubble3dSprite() = default;
// The wave material id is set back to 0 here, so the sprite gives up that resource before its
// members are destroyed.
QVBubble3dSprite::~QVBubble3dSprite() { m_MaterialIDWave.m_ID.Change(0); }

VKBrickFactory *QVBubble3dSprite::GetBrickFactory() { return &QVBubble3dSpriteFactoryInstance; }
VKBrickFactory *QVBubble3dSprite::Factory() { return &QVBubble3dSpriteFactoryInstance; }

// The lookup runs afresh on each call, so once MyExecute has swapped the first material slot the
// same call yields the clone. Null comes back when the mesh, its material table or its first entry
// is absent, and callers test for that.
VKMaterial *QVBubble3dSprite::Material() const {
  VKMesh *mesh = GetMesh();
  return mesh && mesh->m_idMats && mesh->m_nNumMaterial > 0 ? VKMaterialOf(mesh->m_idMats[0].GetRes()) : nullptr;
}

// The corners are written in the order lower left, lower right, upper left, upper right in the
// plane z = 0. A mesh with fewer than four vertices is left untouched.
void QVBubble3dSprite::Build() {
  VKMesh *mesh = GetMesh();
  if (!mesh || !mesh->m_pVertPos || mesh->m_nNumVert < 4) return;
  const float sx = m_Scalex, sy = m_Scaley;
  mesh->m_pVertPos[0] = VKVect{-sx, -sy, 0, 0};
  mesh->m_pVertPos[1] = VKVect{sx, -sy, 0, 0};
  mesh->m_pVertPos[2] = VKVect{-sx, sy, 0, 0};
  mesh->m_pVertPos[3] = VKVect{sx, sy, 0, 0};
}

void QVBubble3dSprite::Move() {
  // The vertical speed closes 1/64 of its gap to size * force + gravity in each step, so larger
  // bubbles tend to a higher rising speed. With size 0.05, force 4 and gravity 0.1 the target is
  // 0.3, and a bubble at rest gains about 0.0047.
  m_vs.y += (m_size * m_sizeforcemul + m_gravity - m_vs.y) / 64.0f;
  m_ry = QVWrap2Pi(m_ry + m_ryadd);
  m_rz = QVWrap2Pi(m_rz + m_rzadd);
  const float T = m_turbulence;
  // One angle drives x and z as cosine and sine, which gives a horizontal circling push; the other
  // angle moves y independently.
  m_vs.x += QVCos(m_ry) * T;
  m_vs.y += QVSin(m_rz) * T;
  m_vs.z += QVSin(m_ry) * T;
  m_vs += m_va;
  m_vs *= m_slowdown;
  m_va *= m_slowdown;
  // Unlike the pooled bubbles, the step follows the frame time.
  mtx.m_Value.t += m_vs * vkActDTimeDiff;
  // The translation was written straight into the matrix, so the position has to be marked as
  // changed before GetAbsMatrix is used again.
  InvalidatePos(0);
}

// Bubbles in states 0 and 1 go on to the box, the move and the water test, while a ring returns
// from inside the switch and so neither moves nor widens the box. A result of 1 follows Detach,
// after which the caller owns the deletion.
int QVBubble3dSprite::MyExecute() {
  // This is a copy taken before Move, so the box and the surface test below use the position at
  // the start of the step. A bubble that crosses the surface in Move becomes a ring one step
  // later.
  const VKVect W = GetAbsMatrix().t;
  float t = m_transparency;
  VKMaterial *mat = Material();
  switch (m_state) {
    case 0:
      if ((uint32_t)TRExecFrame() < m_ad) break;
      // A fade rate of zero means the bubble disappears at the end of its life without a fade.
      if (m_faderate == 0.0f) {
        Detach();
        return 1;
      }
      // The fade starts from what the material shows now, so there is no jump. Without a material
      // the stored value is used.
      if (mat) t = mat->GetTransparency();
      m_state = 1;
      [[fallthrough]];
    case 1:
      if (mat) mat->SetTransparency(t);
      // Each step closes a fixed share of the gap to 1: from 0 at rate 0.125 the values run 0.125,
      // 0.234, 0.330. The gap shrinks without reaching zero, hence the limit of 0.98, met here
      // after 30 steps.
      t = (1.0f - t) * m_faderate + t;
      m_transparency = t;
      if (!(t < 0.98f)) {
        Detach();
        return 1;
      }
      break;
    case 2:
      if (mat) mat->SetTransparency(t);
      m_Scalex = m_Scalex + m_wavespeed;
      m_Scaley = (float)m_Scalex;
      t = (1.0f - t) * m_wavefade + t;
      m_transparency = t;
      if (t < 0.98f) return 0;
      Detach();
      return 1;
    default:
      break;
  }
  if (m_parent) {
    // The box belongs to the generator, which empties it at the end of its Execute, so each bubble
    // stretches it once per frame.
    VKVect &lo = m_parent->m_min, &hi = m_parent->m_max;
    lo.x = std::min(lo.x, W.x), lo.y = std::min(lo.y, W.y), lo.z = std::min(lo.z, W.z);
    hi.x = std::max(hi.x, W.x), hi.y = std::max(hi.y, W.y), hi.z = std::max(hi.z, W.z);
  }
  Move();
  if (W.y < m_waterlevel) return 0;
  // With no wave fade a ring would never end, so the bubble is removed at the surface instead.
  if (m_wavefade == 0.0f) {
    SetFlag(VKF_HIDDEN);
    Detach();
    return 1;
  }
  // The surface: a flat growing ring on a clone of the wave material.
  VKMesh *mesh = GetMesh();
  VKMaterial *wave = m_MaterialIDWave.GetID() ? VKMaterialOf(vkCache->GetRes(m_MaterialIDWave.GetID())) : nullptr;
  if (mesh && mesh->m_idMats && mesh->m_nNumMaterial > 0 && wave) {
    // The ring fades by writing into its material. Without a clone, rings that share the wave
    // material would fade together.
    mesh->m_idMats[0].Change(wave->CreateClone());
    if (VKMaterial *clone = Material()) {
      m_transparency = clone->GetTransparency();
      clone->SetTwosided(1);
    }
  }
  m_RenderSetting = (int32_t)m_RenderSetting | VKRS_SORTED | VKRS_ADDITIVE | VKRS_FORCENOFOG;
  // Zero selects the horizontal ring in RenderChain; a nonzero value selects the quad that faces
  // the screen.
  m_Flat = 0;
  // The ring starts with m_size as its half-size, twice the size * 0.5 that the bubble was born
  // with.
  m_Scalex = m_size;
  m_Scaley = m_size;
  mtx.m_Value.t.y = m_waterlevel;
  InvalidatePos(0);
  m_state = 2;
  return 0;
}

void QVBubble3dSprite::RenderChain() {
  VKMesh *mesh = GetMesh();
  if (!mesh || !vkpGame) return;
  const float sx = m_Scalex, sy = m_Scaley;
  // The scales can change with each step of a ring, so the extent and the sphere are refreshed
  // before drawing. The radius is the half-diagonal: half-sizes 3 and 4 give 5.
  mesh->m_Extent.minx = -sx;
  mesh->m_Extent.maxx = sx;
  mesh->m_Extent.miny = -sy;
  mesh->m_Extent.maxy = sy;
  mesh->m_Sphere.r = std::sqrt(sx * sx + sy * sy);
  const VKMatrix &W = GetAbsMatrix();
  VKMatrix V;
  V.Multiply(W, vkpGame->mtxView);
  if (V.t.z <= 0.0f) return;  // behind the camera
  VKMatrix D;
  if ((int32_t)m_Flat != 0) {
    // Facing the screen at the bubble's place.
    VKMatrix B, K;
    // B keeps the view-space position but has no rotation, only the two scales. Multiplying by the
    // camera matrix brings it back to the world with the camera's axes, so the bubble's own
    // rotation is dropped.
    B.MakeIdentity();
    B.vx.x = sx;
    B.vy.y = sy;
    B.t = V.t;
    B.t.w = 1.0f;
    vkpGame->GetCameraMatrix(K);
    D.Multiply(B, K);
  } else {
    // A horizontal ring.
    D = W;
    // A quarter turn about x lays the upright quad flat. The scales must follow it, since setting
    // the rotation rewrites the axes.
    D.SetRotation(VK_PI * 0.5f, 0.0f, 0.0f);
    D.vx *= sx;
    D.vy *= sy;
  }
  if (VKRenderSystem *r = VKGetRenderSystem()) r->RenderModel(this, D);
}

// The carrier draws the generator's list and not its own quad. Until OnActivate has set m_parent,
// nothing is drawn.
void QVBubble3dSprite::Render(VKMatrix &) {
  if (!m_parent) return;
  for (QVBubble3dSprite *s = m_parent->m_chain; s; s = s->m_right) s->RenderChain();
}

// --- the generator ---------------------------------------------------------------------------

QVBubbleGenActFactory QVBubbleGenActFactoryInstance("QVBubbleGenAct", &QVSprite::Factory);
VK_REGISTER_FIELDS(QVBubbleGenAct, QV_BUBBLEGEN_FIELDS)

QVBubbleGenAct::QVBubbleGenAct() {
// The act and its property class expand the same field list with this macro, so their defaults
// cannot drift apart.
#define QV_BUBBLEGEN_DEFAULT(Kind, name, value) QVTemplateDefault(name, value);
  QV_BUBBLEGEN_FIELDS(QV_BUBBLEGEN_DEFAULT)
}

QVBubbleGenActProps::QVBubbleGenActProps() { QV_BUBBLEGEN_FIELDS(QV_BUBBLEGEN_DEFAULT) }
#undef QV_BUBBLEGEN_DEFAULT

QVBubbleGenAct::~QVBubbleGenAct() { QVChainDeleteAll(m_chain); }

VKActFactory *QVBubbleGenAct::GetActFactory() { return &QVBubbleGenActFactoryInstance; }
VKActFactory *QVBubbleGenAct::Factory() { return &QVBubbleGenActFactoryInstance; }

QVBubble3dSprite *QVBubbleGenAct::Carrier() const {
  return QVBrickAs<QVBubble3dSprite>(GetOwner(), QVBubble3dSpriteFactoryInstance);
}

void QVBubbleGenAct::Start() {
  m_durationad = (uint32_t)TRExecFrame() + (uint32_t)(int32_t)m_duration + (uint32_t)QVBelow(m_durationrnd);
  m_actrate = m_rate;
  m_ratefrac = 0.0f;
  m_substate = 0;
}

void QVBubbleGenAct::OnActivate() {
  QVBubble3dSprite *c = Carrier();
  if (!c) return;  // a plain sprite cannot hold the list
  c->CreateModell();
  const VKVect P = c->GetAbsMatrix().t;
  m_oldpos = P;
  m_durationad = (uint32_t)TRExecFrame() + (uint32_t)(int32_t)m_duration + (uint32_t)QVBelow(m_durationrnd);
  m_actrate = m_rate;
  m_ratefrac = 0.0f;
  if (m_raternd > 1.0f) m_raternd = 1.0f;
  // The property is one higher than the internal state: 1 starts emitting, 0 starts stopped and 2
  // starts in a pause. That first pause lasts until the deadline computed above from the duration,
  // not from the delay.
  m_substate = (int32_t)m_bubblestate - 1;
  // Render on the carrier reaches the bubbles through this pointer.
  c->m_parent = this;
  m_chain = nullptr;
  m_min = m_max = P;
  // Whirl bubbles (type 4) take their flow from the field model the carrier
  // sits under.
  QVWhirlFlow flow;
  if (m_bubbletype == 4 && QVWhirlFlowOf(c->GetParent(), QVWhirlModell::Factory(), flow)) QVWhirlAdapt(c, *this, flow);
}

void QVBubbleGenAct::OnDeactivate() { QVChainRelease(this, Carrier()); }

// The shape only decides the offset from the carrier. Types 0, 2 and 3 use world axes, while 1, 4
// and 5 turn the offset with the carrier.
void QVBubbleGenAct::Generate() {
  QVBubble3dSprite *c = Carrier();
  if (!c) return;
  const VKMatrix &M = c->GetAbsMatrix();
  const VKVect P = M.t;
  VKVect o, l;
  switch ((int32_t)m_gentype) {
    case 0:
      o.x = QVCentred(m_pxrnd);
      o.y = QVCentred(m_pyrnd);
      o.z = QVCentred(m_pzrnd);
      break;
    case 1:
      l.x = QVCentred(m_pxrnd);
      l.y = QVCentred(m_pyrnd);
      l.z = QVCentred(m_pzrnd);
      M.Trf3x3(l, o);
      break;
    case 2: {
      // Drawing the radii at random spreads bubbles through the inside of an ellipsoid; type 3
      // uses the full radii and so places them on its surface.
      const float a = QVCentred(2.0f * m_pxrnd), b = QVCentred(2.0f * m_pyrnd);
      const float th = QVOneSided(VK_2PI), ph = QVOneSided(VK_2PI);
      o = VKVect{QVCos(th) * QVCos(ph) * a, QVSin(ph) * b, QVSin(th) * QVCos(ph) * a, 0};
      break;
    }
    case 3: {
      const float th = QVOneSided(VK_2PI) - VK_PI, ph = QVOneSided(VK_2PI) - VK_PI;
      o = VKVect{QVCos(th) * QVCos(ph) * m_pxrnd, QVSin(ph) * m_pyrnd, QVSin(th) * QVCos(ph) * m_pxrnd, 0};
      break;
    }
    case 4: {
      const float a = QVCentred(2.0f * m_pxrnd), b = QVCentred(2.0f * m_pyrnd);
      const float th = QVOneSided(VK_2PI) - VK_PI;
      // A flat ellipse in the carrier's xz plane, where m_pyrnd serves as the radius along z. Type
      // 5 uses its rim alone.
      l = VKVect{QVCos(th) * a, 0, QVSin(th) * b, 0};
      M.Trf3x3(l, o);
      break;
    }
    case 5: {
      const float th = QVOneSided(VK_2PI) - VK_PI;
      l = VKVect{QVCos(th) * m_pxrnd, 0, QVSin(th) * m_pyrnd, 0};
      M.Trf3x3(l, o);
      break;
    }
    default:
      break;  // unknown shapes: no offset
  }
  if (m_waterlevel <= P.y) return;  // the carrier at or above the surface
  // The cast relies on Offspring returning the carrier's own class.
  auto *s = static_cast<QVBubble3dSprite *>(c->Offspring());
  if (!s) return;
  s->Build();
  // The bubble is outside the brick tree, so it takes the carrier's world matrix as its own and
  // the offset is added in world axes.
  s->mtx.m_Value = M;
  s->OwnMesh();
  Attach(s);
  s->mtx.m_Value.t += o;
  s->m_state = 0;
  s->m_ad = (uint32_t)TRExecFrame() + (uint32_t)(int32_t)m_lifespan + (uint32_t)QVBelow(m_lifespanrnd);
  s->m_faderate = m_faderate;
  s->m_gravity = m_gravity;
  s->m_slowdown = m_slowdown;
  const float size = m_size + QVOneSided(m_sizernd);
  s->m_size = size;
  s->m_Scalex = size * 0.5f;
  s->m_Scaley = size * 0.5f;
  s->m_sizeforcemul = m_sizeforcemul;
  // The bubble inherits the carrier's movement since the last Execute: a shift of 0.3 along x with
  // a follow factor of 1 adds 0.3 to its x speed.
  s->m_vs = (P - m_oldpos) * m_followmul;
  s->m_vs.x += m_vx + QVCentred(m_vxrnd);
  s->m_vs.y += m_vy + QVCentred(m_vyrnd);
  s->m_vs.z += m_vz + QVCentred(m_vzrnd);
  s->m_va = VKVect{};
  s->m_ry = QVOneSided(VK_2PI);
  s->m_rz = QVOneSided(VK_2PI);
  s->m_ryadd = QVWrap2Pi(m_turbulencerot + QVOneSided(m_turbulencerotrnd));
  s->m_rzadd = QVWrap2Pi(m_turbulencerot + QVOneSided(m_turbulencerotrnd));
  s->m_turbulence = m_turbulence + QVOneSided(m_turbulencernd);
  s->m_waterlevel = m_waterlevel;
  // Ring growth goes with the square of the size: at speed 2, size 0.1 grows by 0.02 per step and
  // size 0.05 by 0.005.
  s->m_wavespeed = size * size * m_wavespeed;
  s->m_wavefade = m_wavefade;
  s->InvalidatePos(0);
}

void QVBubbleGenAct::Execute() {
  QVBubble3dSprite *c = Carrier();
  if (!c) return;
  const uint32_t now = (uint32_t)TRExecFrame();
  const VKVect P = c->GetAbsMatrix().t;
  bool emit = false;
  // A stopped generator (-1) passes both branches, yet its bubbles are still stepped below. The
  // frames in which a period or a pause ends emit nothing, because emit stays false there.
  if (m_substate == 0) {
    if (now < m_durationad) {
      emit = true;
    } else {
      m_durationad = now + (uint32_t)(int32_t)m_delay + (uint32_t)QVBelow(m_delayrnd);
      m_substate = 1;
    }
  } else if (m_substate == 1 && now >= m_durationad) {
    m_durationad = now + (uint32_t)(int32_t)m_duration + (uint32_t)QVBelow(m_durationrnd);
    m_actrate = m_rate;
    m_substate = 0;
  }
  if (emit) {
    const int32_t k = QVDueCount(m_actrate, m_raternd, m_ratefrac);
    VKVect at = P;
    m_waterlevel = QVWaterLevel(at);
    if (QVCameraWithin(P, m_workingdist))
      for (int32_t i = 0; i < k; i++) Generate();
    // The rate decays even when the camera is too far away for bubbles to be made. From 4 with
    // factor 0.9 it runs 3.6, 3.24 and so on, until the next period restores it.
    m_actrate *= m_ratemul;
  }
  // New bubbles are at the head: they take their first step now.
  QVChainStep(m_chain);
  // The stream's box becomes the carrier's collision box.
  if (auto *box = dynamic_cast<VKPrimBox *>(c->GetFirstPrim())) {
    // The gathered box is in world coordinates, so the carrier's position is subtracted to make it
    // relative.
    box->bound.m_Value = VKBox{m_min.x - P.x, m_min.y - P.y, m_min.z - P.z,
                               m_max.x - P.x, m_max.y - P.y, m_max.z - P.z};
    c->InvalidatePos(0);  // the bounds above are gathered again
  }
  if (trZuvo) {
    const VKVect Q = trZuvo->GetAbsMatrix().t;
    const bool inside = m_min.x <= Q.x && Q.x < m_max.x && m_min.y <= Q.y && Q.y < m_max.y && m_min.z <= Q.z &&
                        Q.z < m_max.z;
    const int32_t type = m_bubbletype;
    if (inside && type >= 1 && type <= 3) {
      TRSendAmount(trZuvo, type == 1 ? TRMSG_AIRF : type == 2 ? TRMSG_HEAL : TRMSG_DAMG, 1.0f);
    }
  }
  // The inverted box makes the first bubble set both ends: at x = 5 the minimum and maximum both
  // become 5. If no bubble widens it, the player test above fails. The reset must come after both
  // uses of the box.
  m_min = VKVect{1000000.0f, 1000000.0f, 1000000.0f, 0};
  m_max = VKVect{-1000000.0f, -1000000.0f, -1000000.0f, 0};
  m_oldpos = P;
  if (m_chain || emit) {
    int32_t live = 0, rings = 0;
    // Fading bubbles are counted as live; only state 2 counts as a ring.
    for (QVBubble3dSprite *s = m_chain; s; s = s->m_right) (s->m_state == 2 ? rings : live)++;
    TRTrace("bubblegen %d live %d rings %d", (int)m_nID, (int)live, (int)rings);
  }
}
