// Rings and the ring acts.
#include "GAME/fx/qvring.h"

#include <cmath>

#include "GAME/core/creaturekit.h"
#include "VK/diag.h"
#include "VK/vkgame.h"
#include "VK/vkmat.h"
#include "VK/vkmesh.h"

namespace {

// Builds flat rings from three concentric circles of vertices and animates them through acts. On
// activation an act creates a ring brick, links it under its owner and fills in its fields before
// calling Init; from then on it reaches the ring through a handle and has to expect null. The
// explosion act drives its ring by expanding radii and a transparency that fades in, holds and
// fades out, then marks the owner for deletion. The pulse act reuses those steps and adds looping
// and a colour wave around the middle circle.
constexpr int32_t kMaxSegments = 256;


}  // namespace

// --- the ring model ---------------------------------------------------------------------------

QVRingFactory QVRingFactoryInstance("QVRing", &QVVirtualModelFactoryInstance);

VKBrickFactory *QVRing::GetBrickFactory() { return &QVRingFactoryInstance; }
VKBrickFactory *QVRing::Factory() { return &QVRingFactoryInstance; }

void QVRing::SetRadii(float inner, float middle, float outer) {
  if (!m_pVertPos) return;
  // The loop runs one column past the last segment, so the first and last columns share a place
  // but can hold different texture coordinates. With 8 segments there are 9 columns and 27
  // vertices; vertex 3 * i + k is circle k, counted from the inside.
  const float step = VK_2PI / (float)m_polynum;
  float th = 0.0f;
  for (int32_t i = 0; i <= m_polynum; i++, th += step) {
    const float c = QVCos(th), s = QVSin(th);
    const float r[3] = {inner, middle, outer};
    for (int k = 0; k < 3; k++) {
      VKVect &v = m_pVertPos[3 * i + k];
      v.x = c * r[k];
      v.y = s * r[k];
      v.z = 0.0f;
    }
  }
}

void QVRing::SetColors() {
  if (!m_pVertRGB) return;
  // A colour of 1 stands for 255 on a plain ring and for 128 on a textured one.
  const float s = m_notexture ? 255.0f : 128.0f;
  const VKColorRGB c[3] = {QVColorBytes(m_innercolor, s), QVColorBytes(m_midcolor, s), QVColorBytes(m_outercolor, s)};
  // The remainder by 3 picks the circle, which relies on the vertex order written in SetRadii.
  for (int32_t i = 0; i < m_NumVert; i++) m_pVertRGB[i] = c[i % 3];
}

void QVRing::CalculateUV() {
  if (!m_pVertUV) return;
  for (int32_t i = 0; i <= m_polynum; i++) {
    // u runs around the ring and v across it.
    const float u = m_uv.u + (float)i * m_uvadd.u;
    for (int k = 0; k < 3; k++) m_pVertUV[3 * i + k] = VKTexPos{u, m_uv.v + (float)k * m_uvadd.v};
  }
  // The offset moves on after being used, so every call scrolls the texture by one step, including
  // the call in BuildModell. Keeping only the fraction stops the offset from growing without end.
  m_uv.u = QVFrac(m_uv.u + m_uvspeed.u);
  m_uv.v = QVFrac(m_uv.v + m_uvspeed.v);
}

void QVRing::BuildModell() {
  // The counts have to agree with m_polynum before anything is written: 32 segments need 99
  // vertices and 128 triangles. OnActivate sets them that way.
  if (m_polynum < 1 || m_NumVert < 3 * (m_polynum + 1) || m_NumTri < 4 * m_polynum) return;
  SetRadii(m_innerrad, m_middlerad, m_outerrad);
  if (m_pVertNorm)
    for (int32_t i = 0; i < m_NumVert; i++) m_pVertNorm[i] = VKVect{0.0f, 0.0f, -1.0f, 0.0f};
  for (int32_t j = 0; j < m_polynum && m_pTri; j++) {
    // b is the inner vertex of this column and b + 3 that of the next. The first two triangles
    // fill the band from inner to middle circle, the last two the band from middle to outer.
    const int32_t b = 3 * j;
    VKTriangle *t = m_pTri + 4 * j;
    t[0] = VKTriangle{b, b + 1, b + 3};
    t[1] = VKTriangle{b + 3, b + 1, b + 4};
    t[2] = VKTriangle{b + 1, b + 2, b + 4};
    t[3] = VKTriangle{b + 4, b + 2, b + 5};
  }
  if (m_pTriNorm)
    for (int32_t i = 0; i < m_NumTri; i++) m_pTriNorm[i] = VKVect{0.0f, 0.0f, -1.0f, 0.0f};
  SetColors();
  if (!m_notexture) CalculateUV();
  if (m_pTriSet && m_NumTriSet > 0) {
    m_pTriSet[0] = VKTriSet{};
    m_pTriSet[0].m_nNumVert = m_NumVert;
    m_pTriSet[0].m_nNumTri = m_NumTri;
  }
}

// --- the ring act -----------------------------------------------------------------------------

QVRingActFactory QVRingActFactoryInstance("QVRingAct");
QVExplosionRingActFactory QVExplosionRingActFactoryInstance("QVExplosionRingAct", nullptr,
                                                            &QVRingActFactoryInstance);
KZPulseRingActFactory KZPulseRingActFactoryInstance("KZPulseRingAct", nullptr, &QVRingActFactoryInstance);

VK_PROP(QVRingAct, VKPropResource, m_MaterialID)
VK_REGISTER_FIELDS(QVRingAct, QV_RINGACT_FIELDS)

QVRingAct::QVRingAct() { QV_RINGACT_FIELDS(VK_FIELD_DEFAULT) }
QVRingActProps::QVRingActProps() { QV_RINGACT_FIELDS(VK_FIELD_DEFAULT) }

QVRingAct::~QVRingAct() {
  // The ring is linked under the owner, so it is flagged for deletion rather than deleted here.
  // After OnDeactivate the handle is clear and this does nothing.
  if (QVRing *r = Child()) r->SetFlag(VKF_DELETE | VKF_HIDDEN);
}

VKActFactory *QVRingAct::GetActFactory() { return &QVRingActFactoryInstance; }
VKActFactory *QVRingAct::Factory() { return &QVRingActFactoryInstance; }

// The ring's type number is passed along because the cast relies on it. Callers must test the
// result on each use.
QVRing *QVRingAct::Child() const { return static_cast<QVRing *>(m_child.Live(QVRing::Factory()->m_nType)); }

VKMaterial *QVRingAct::Mat() const {
  QVRing *r = Child();
  VKMesh *mesh = r ? r->GetMesh() : nullptr;
  // The material is looked up afresh on each call, and a missing ring, mesh, id or cache gives
  // null.
  int32_t id = mesh ? mesh->GetMaterialID(0) : 0;
  return id && vkCache ? VKMaterialOf(vkCache->GetRes(id)) : nullptr;
}

void QVRingAct::OnActivate() {
  VKBrick *owner = GetOwner();
  QVRing *ring = static_cast<QVRing *>(QVCreateBrick(QVRing::Factory()));
  if (!owner || !ring) {
    // The ring is created before the owner is tested, so without an owner it has to be deleted
    // here, while nothing links to it yet.
    delete ring;
    return;
  }
  ring->SetFlag(VKF_MTXDIRTY);
  owner->Link(ring, 1);
  m_child.Init(ring);
  // At least one segment, at most kMaxSegments: the steps divide by N.
  int32_t n = m_polynum;
  n = n < 1 ? 1 : (n > kMaxSegments ? kMaxSegments : n);
  // Only the ring gets the limited count; the act's own property keeps its value.
  ring->m_polynum = n;
  ring->m_innerrad = m_innerrad;
  ring->m_middlerad = m_middlerad;
  ring->m_outerrad = m_outerrad;
  ring->m_innercolor = VKColorRGBfl{m_innerR, m_innerG, m_innerB};
  ring->m_midcolor = VKColorRGBfl{m_midR, m_midG, m_midB};
  ring->m_outercolor = VKColorRGBfl{m_outerR, m_outerG, m_outerB};
  ring->m_RenderType = (int32_t)m_RenderType;
  if (m_MaterialID.GetID()) {
    ring->m_notexture = 0;
    // Texture coordinates have to be requested before Init.
    ring->m_Alloc |= QVALLOC_UV;
  }
  ring->m_NumMaterial = 1;
  ring->m_NumTri = 4 * n;
  ring->m_NumVert = 3 * (n + 1);
  ring->m_NumTriSet = 1;
  ring->m_RenderSetting = (int32_t)m_RenderSetting;
  ring->m_ExtRenderSetting = (int32_t)m_ExtRenderSetting;
  ring->m_Transparency = m_transparency;
  const float r1 = TRRandFrac();
  const float r2 = TRRandFrac();
  // The random part is centred on the set speed: a speed of 0.01 with a spread of 0.02 ranges from
  // 0 to 0.02.
  ring->m_uvspeed.u = r1 * m_Uvspeedrnd - m_Uvspeedrnd / 2.0f + m_Uvspeed;
  ring->m_uvspeed.v = r2 * m_uVspeedrnd - m_uVspeedrnd / 2.0f + m_uVspeed;
  // The wrap is shared out over the segments: 4 repeats on 32 segments give 0.125 each, reaching 4
  // at the closing column. Across the ring two steps make the whole, hence the half.
  ring->m_uvadd.u = m_Uvwrap / (float)n;
  ring->m_uvadd.v = m_uVwrap * 0.5f;
  VKVect at = m_vector;
  ring->mtx.m_Value.t.x = at.x;
  ring->mtx.m_Value.t.y = at.y;
  ring->mtx.m_Value.t.z = at.z;
  ring->Init();
  VKMesh *mesh = ring->GetMesh();
  // The material can be put in only after Init, when the mesh is there to take it.
  if (mesh && m_MaterialID.GetID() && mesh->m_idMats && mesh->m_nNumMaterial > 0)
    mesh->m_idMats[0].Change(m_MaterialID.GetID());
  GameTrace("%s %d ring %d vertices %d triangles %d", GetActFactory()->GetClassName(), (int)m_nID,
              (int)ring->GetID(), (int)ring->m_NumVert, (int)ring->m_NumTri);
}

void QVRingAct::Execute() {
  QVRing *ring = Child();
  if (!ring) return;
  // The texture goes on scrolling while the ring is hidden by distance, as this comes before the
  // distance test.
  if (!ring->m_notexture) ring->CalculateUV();
  VKVect d = ring->GetAbsMatrix().t - QVCameraPos();
  const float dist = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
  const float maxdist = m_maxdist;
  if (maxdist < dist) {
    ring->SetFlag(VKF_HIDDEN);
    return;
  }
  ring->ClrFlag(VKF_HIDDEN);
  // The fade divides by the distance limit: none without a positive one.
  if ((float)m_distfade > 0.0f && maxdist > 0.0f)
    if (VKMaterial *mat = Mat()) mat->transparency = (1.0f - m_transparency) * (dist / maxdist) * m_distfade;
}

void QVRingAct::OnDeactivate() {
  if (QVRing *r = Child()) r->SetFlag(VKF_DELETE | VKF_HIDDEN);
  m_child.Clear();
}

void QVRingAct::SetTransparency() {
  // The material and the ring brick each hold a transparency, so both are set.
  if (VKMaterial *mat = Mat()) mat->transparency = m_transparency;
  if (QVRing *r = Child()) r->m_Transparency = m_transparency;
}

void QVRingAct::SetColor() {
  QVRing *r = Child();
  if (!r) return;
  r->m_innercolor = VKColorRGBfl{m_innerR, m_innerG, m_innerB};
  r->m_midcolor = VKColorRGBfl{m_midR, m_midG, m_midB};
  r->m_outercolor = VKColorRGBfl{m_outerR, m_outerG, m_outerB};
  // The ring's colour fields alone change nothing in the mesh; the vertex colours have to be
  // written again.
  r->SetColors();
}

void QVRingAct::ReScale() {
  if (QVRing *r = Child()) r->SetRadii(m_innerrad, m_middlerad, m_outerrad);
}

// --- the explosion ring ---------------------------------------------------------------------

VKActFactory *QVExplosionRingAct::GetActFactory() { return &QVExplosionRingActFactoryInstance; }
VKActFactory *QVExplosionRingAct::Factory() { return &QVExplosionRingActFactoryInstance; }

void QVExplosionRingAct::OnActivate() {
  QVRingAct::OnActivate();
  // Other subtypes keep the ring as the base act built it, and their Execute only drifts.
  if (m_subtype != 0) return;
  m_substate = 0;
  m_outerrad = m_expansion;
  m_middlerad = m_expansion * m_middleradrate;
  m_innerrad = (float)m_outerrad * m_innerradrate;
  // The base act has already built the ring with the property radii, so the new ones must be
  // written into its vertices.
  ReScale();
  m_transparency = 1.0f;
}

void QVExplosionRingAct::Drift() {
  if (!m_move) return;
  // The velocity closes in on m_maxv while m_maxv itself decays, so the owner speeds up and then
  // slows to a stop. From rest, an m_maxv of 10 and an m_arate of 0.1 give 1 after the first step.
  m_v = m_v + (m_maxv - m_v) * m_arate;
  m_maxv = m_maxv - m_maxv * m_srate;
  if (VKBrick *owner = GetOwner()) {
    VKVect &t = owner->mtx.m_Value.t;
    t.x += m_v.x;
    t.y += m_v.y;
    t.z += m_v.z;
    // The position was written straight into the matrix, so the owner has to be told that it
    // changed.
    owner->InvalidatePos(0);
  }
}

void QVExplosionRingAct::Approach() {
  // The outer radius covers a share of the gap per frame: from 100 towards 200 at 0.1 it goes to
  // 110. The target is scaled as well, so an m_expansionfall below 1 can draw the ring back in.
  m_outerrad = (float)m_outerrad + (m_expansionmax - (float)m_outerrad) * m_expansionrate;
  m_expansionmax *= m_expansionfall;
}

void QVExplosionRingAct::Radii() {
  m_middlerad = (float)m_outerrad * m_middleradrate;
  m_innerrad = (float)m_outerrad * m_innerradrate;
  ReScale();
}

bool QVExplosionRingAct::States(float &t, bool pulse, bool looping) {
  // Each state falls through to the next when it finishes, so the hold starts in the frame the
  // fade-in ends, and a duration of 0 begins the fade-out at once. t returns the new transparency
  // to the caller; true means the fade-out is done.
  switch (m_substate) {
    case 0:
      t -= t * m_fadeinrate;
      m_transparency = t;
      SetTransparency();
      // The fades only approach their goals, so 0.05 counts as opaque and 0.95 as gone. At a rate
      // of 0.1 the way down from 1 takes 29 frames.
      if (t > 0.05f) return false;
      m_substate = 1;
      m_adc = (uint32_t)TRExecFrame() + (uint32_t)m_duration;
      TRTrace("%s %d hold", GetActFactory()->GetClassName(), (int)m_nID);
      [[fallthrough]];
    case 1:
      if (pulse && !looping && t > 0.05f) {
        t -= t * m_fadeinrate;
        m_transparency = t;
        SetTransparency();
      }
      if ((uint32_t)TRExecFrame() < m_adc) return false;
      m_substate = 2;
      [[fallthrough]];
    case 2:
      t += (1.0f - t) * m_fadeoutrate;
      m_transparency = t;
      SetTransparency();
      return t >= 0.95f;
    default:
      return false;
  }
}

void QVExplosionRingAct::Execute() {
  // The base Execute is not called, so these rings neither scroll their texture nor react to
  // camera distance.
  Drift();
  if (m_subtype != 0) return;
  Approach();
  Radii();
  float t = m_transparency;
  if (States(t, false, false)) {
    if (VKBrick *owner = GetOwner()) owner->SetFlag(VKF_DELETE);
    TRTrace("%s %d ends", GetActFactory()->GetClassName(), (int)m_nID);
  }
}

// --- the pulse ring ---------------------------------------------------------------------------

VKActFactory *KZPulseRingAct::GetActFactory() { return &KZPulseRingActFactoryInstance; }
VKActFactory *KZPulseRingAct::Factory() { return &KZPulseRingActFactoryInstance; }

KZPulseRingAct::~KZPulseRingAct() {
  // The slot is written only while the supervisor's handle still resolves, since the slot may have
  // gone with it.
  if (supervisor && VKHandleGet(m_supervisor)) *supervisor = nullptr;
}

void KZPulseRingAct::SetSupervisor(VKBase *owner, VKBase **slot) {
  // Pointer and handle are set or cleared together, because the destructor needs both.
  supervisor = owner ? slot : nullptr;
  m_supervisor = owner ? VKHandleOf(owner) : 0;
}

void KZPulseRingAct::OnActivate() {
  QVExplosionRingAct::OnActivate();
  if (m_subtype != 0) return;
  m_loop = 0;
  m_expphase = -0.001f;
  m_cphase = 0.0f;
  m_ccycles = 0;
  m_crotspeed = 0.02f;
  m_prevtrans = 1.0f;
}

void KZPulseRingAct::Execute() {
  Drift();
  const float t0 = m_transparency;
  float t = t0;
  bool end = false;
  if (m_subtype == 0) {
    const bool looping = m_loop != 0;
    if (looping) {
      // While looping, the radius follows the phase in a straight line: from 50 to 150 a phase of
      // 0.25 gives 75. A negative rate runs the ring inwards.
      m_outerrad = m_expansion + (m_expansionmax - m_expansion) * m_expphase;
      m_expphase += m_expansionrate;
      bool wrapped = false;
      if (m_expphase >= 1.0f) {
        m_expphase = 0.0f;
        wrapped = true;
      } else if (m_expphase <= 0.0f) {
        m_expphase = 1.0f;
        wrapped = true;
      }
      // A positive m_loop counts the rounds left and hands over to Approach at 0; a negative one
      // loops without end.
      if (wrapped && m_loop > 0) m_loop -= 1;
    } else {
      Approach();
    }
    Radii();
    end = States(t, true, looping);
    // The state machine's transparency is kept; the end-of-loop fade only
    // changes what this frame shows.
    const float kept = m_transparency;
    if (m_expphase > 0.8f || m_expphase < 0.2f) {
      transp = m_expphase > 0.8f ? (m_expphase - 0.8f) / 0.2f : 1.0f - m_expphase / 0.2f;
      // While looping, this hides the jump in radius at the wrap: a phase of 0.9 gives a transp of
      // 0.5, which turns a kept 0.2 into 0.6.
      m_transparency = kept + (1.0f - kept) * transp;
      SetTransparency();
    }
  }
  if (m_ccycles != 0) {
    const float r = TRRandFrac();
    m_cphase += r * m_crotspeed;
    if (m_cphase > VK_2PI) m_cphase -= VK_2PI;
    float w = 1.0f;
    QVRing *ring = Child();
    if (ring && ((int32_t)ring->m_RenderSetting & VKRS_SUBTRACT)) {
      if (m_prevtrans != (float)m_transparency) {
        m_prevtrans = m_transparency;
        // The sign of m_ccycles marks whether the wave must be written: positive means pending,
        // negative means done. With subtractive drawing the colours carry the opacity, so each
        // change of transparency makes it pending again.
        m_ccycles = m_ccycles < 0 ? -m_ccycles : m_ccycles;
      }
      w = 1.0f - m_transparency;
    }
    VKMesh *mesh = ring ? ring->GetMesh() : nullptr;
    if (m_ccycles > 0 && mesh && mesh->m_pVertColor) {
      const int32_t n = mesh->m_nNumVert / 3;
      // The wave goes through m_ccycles full turns over the n columns.
      const float step = VK_2PI * (float)m_ccycles / (float)n;
      for (int32_t i = 0; i < n; i++) {
        // The sine is moved into the range 0 to 1, so a peak shows the full middle colour and a
        // trough none. Index 3 * i + 1 touches only the middle circle.
        const float f = w * (QVSin((float)i * step) + 1.0f) * 0.5f;
        VKColorRGB &c = mesh->m_pVertColor[3 * i + 1];
        c.r = VKColorByte(f * m_midR);
        c.g = VKColorByte(f * m_midG);
        c.b = VKColorByte(f * m_midB);
      }
      m_ccycles = -m_ccycles;
    }
    // The wave travels by turning the ring, so its colours need no rewriting for the movement.
    if (ring) ring->m_Angle = m_cphase;
  }
  // The value from States goes back in place of the one shown, so the loop fade does not build up
  // from frame to frame.
  m_transparency = t;
  if (end) {
    if (VKBrick *owner = GetOwner()) owner->SetFlag(VKF_DELETE);
    TRTrace("%s %d ends", GetActFactory()->GetClassName(), (int)m_nID);
  }
}
