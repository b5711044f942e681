// Glows, flares, lightning, screen fades, debug arrows, the hypercube and
// the lens reflection.
#include "GAME/fx/qvglow.h"

#include <cmath>
#include <cstring>

#include "GAME/core/creaturekit.h"
#include "VK/diag.h"
#include "VK/vkcamera.h"
#include "VK/vkgame.h"
#include "VK/vkmat.h"
#include "VK/vkrender.h"

namespace {


// Null both without a game and with a game that has no camera brick, so callers use it as their
// one test for whether there is a view to draw for.
VKBrick *CameraBrick() { return vkpGame ? vkpGame->m_pCamera : nullptr; }

// The camera's world matrix (the game's camera matrix without a camera brick).
VKMatrix CameraMatrix() {
  if (VKBrick *c = CameraBrick()) return c->GetAbsMatrix();
  VKMatrix m;
  m.MakeIdentity();
  return vkpGame ? vkpGame->mtxCamera : m;
}

// Whether the segment from a to b, as an attack of the groups in mask, meets
// a sensor primitive of any brick along it.
bool LineBlocked(const VKVect &a, const VKVect &b, int mask) {
  return vkpGame && vkpGame->CheckLineAttacking(a, b, mask, nullptr, VKCOLI_SEARCH, 14) != 0;
}

// Points material slot 0 of the mesh at the material with the cache id.
void SetFirstMaterial(VKMesh *mesh, int32_t id) {
  // Does nothing when the mesh is missing or has no material slots, so callers may pass the result
  // of GetMesh() untested.
  if (mesh && mesh->m_idMats && mesh->m_nNumMaterial > 0) mesh->m_idMats[0].Change(id);
}

VKColorRGB Colour128(float r, float g, float b) { return VKColorRGB{VKColorByte(r), VKColorByte(g), VKColorByte(b), 128}; }

// The distance fade: transparency growing from 0 at the camera to (1 -
// base) * strength at the greatest distance.
float DistanceFade(float base, float d, float maxdist, float strength) {
  // With base 0.5, strength 1 and d at half of maxdist this gives 0.5 * 0.5 * 1 = 0.25. A greatest
  // distance of 0 counts as no fade, which avoids the division by zero.
  return (1.0f - base) * (maxdist != 0.0f ? d / maxdist : 0.0f) * strength;
}

}  // namespace

// --- glows ---------------------------------------------------------------------------------

QVGlowFactory QVGlowFactoryInstance("QVGlow", &QVVirtualModelFactoryInstance);
QVGlowActFactory QVGlowActFactoryInstance("QVGlowAct");
QVExplosionGlowActFactory QVExplosionGlowActFactoryInstance("QVExplosionGlowAct", nullptr, &QVGlowActFactoryInstance);
VK_REGISTER_FIELDS(QVGlowAct, QV_GLOWACT_FIELDS)

VKBrickFactory *QVGlow::GetBrickFactory() { return &QVGlowFactoryInstance; }
VKBrickFactory *QVGlow::Factory() { return &QVGlowFactoryInstance; }
VKActFactory *QVGlowAct::GetActFactory() { return &QVGlowActFactoryInstance; }
VKActFactory *QVGlowAct::Factory() { return &QVGlowActFactoryInstance; }
VKActFactory *QVExplosionGlowAct::GetActFactory() { return &QVExplosionGlowActFactoryInstance; }
VKActFactory *QVExplosionGlowAct::Factory() { return &QVExplosionGlowActFactoryInstance; }

// Lays out a star around vertex 0. Odd vertices are the tips at the outer radius and even ones the
// notches at the middle radius, half a tip spacing further on. With n = 4 the step is 45 degrees:
// tips at 0, 90, 180 and 270, notches at 45, 135, 225 and 315.
void QVGlow::StarPositions(int32_t n, float middle, float outer) {
  if (!m_pVertPos) return;
  // The mesh has one centre and two vertices per point. Asking for more points than were built is
  // cut down to that number; with fewer, the vertices past 2 * n keep the positions they had.
  int32_t built = (m_NumVert - 1) / 2;
  if (n > built) n = built;
  if (n < 1) return;
  const float step = VK_PI_LOW / (float)n;
  m_pVertPos[0] = VKVect{0, 0, 0, 0};
  for (int32_t i = 0; i < n; i++) {
    float a = (float)(2 * i) * step;
    m_pVertPos[2 * i + 1] = VKVect{VKCos(a) * outer, VKSin(a) * outer, 0, 0};
    m_pVertPos[2 * i + 2] = VKVect{VKCos(a + step) * middle, VKSin(a + step) * middle, 0, 0};
  }
}

// Builds the star as a fan around vertex 0, with two triangles per point. The colour runs from the
// inner colour at the centre to black at the rim, so SetColor later has to change vertex 0 alone.
void QVGlow::BuildModell() {
  int32_t n = (m_NumVert - 1) / 2;
  if (m_polynum < n) n = m_polynum;
  if (n < 1 || !m_pVertPos) return;
  StarPositions(n, m_middlerad, m_outerrad);
  const VKVect back{0, 0, -1, 0};
  for (int32_t i = 0; m_pVertNorm && i < m_NumVert; i++) m_pVertNorm[i] = back;
  // The last triangle closes the fan by going back to vertex 1: for n = 3 the triangles run from
  // (0,1,2) to (0,6,1).
  for (int32_t j = 1; m_pTri && j <= 2 * n; j++) m_pTri[j - 1] = VKTriangle{0, j, j < 2 * n ? j + 1 : 1};
  for (int32_t i = 0; m_pTriNorm && i < m_NumTri; i++) m_pTriNorm[i] = back;
  if (m_pVertRGB) {
    m_pVertRGB[0] = Colour128(m_innercolor.r, m_innercolor.g, m_innercolor.b);
    for (int32_t i = 1; i < m_NumVert; i++) m_pVertRGB[i] = VKColorRGB{0, 0, 0, 128};
  }
  if (m_pTriSet && m_NumTriSet > 0) m_pTriSet[0] = VKTriSet{0, 0, m_NumVert, 0, m_NumTri};
}

QVGlowAct::QVGlowAct() { QV_GLOWACT_FIELDS(VK_FIELD_DEFAULT) }
QVGlowActProps::QVGlowActProps() { QV_GLOWACT_FIELDS(VK_FIELD_DEFAULT) }
QVGlowAct::~QVGlowAct() = default;

// The glow can be deleted while the act still holds its handle, so the later methods fetch it here
// and have to accept null.
QVGlow *QVGlowAct::Child() const {
  return m_child.Died() ? nullptr : static_cast<QVGlow *>(VKHandleGet(m_child.handle, QVGlowFactoryInstance.m_nType));
}

VKMaterial *QVGlowAct::Material() const { return VKMaterialOf(m_pMat.GetRes()); }

// Makes the glow brick as a child of the owner, copies the act's settings into it and builds its
// mesh. The counts and radii must be in place before Init, because the mesh is sized and filled
// from them. The closing Execute applies distance, line of sight and scale at once instead of
// waiting for the next run.
void QVGlowAct::OnActivate() {
  VKBrick *owner = GetOwner();
  QVGlow *glow = owner ? static_cast<QVGlow *>(QVCreateBrick(&QVGlowFactoryInstance)) : nullptr;
  if (!glow) return;
  // The act follows its glow by id: without a free run-time id there is no
  // glow it could take back.
  if (!glow->GetID()) {
    // The glow is not linked to the owner yet, so it can be deleted directly here; once linked it
    // is removed through VKF_DELETE, as in OnDeactivate.
    delete glow;
    return;
  }
  glow->SetFlag(VKF_MTXDIRTY);
  owner->Link(glow, 1);
  m_child.Init(glow);
  m_polynum = TRBoundCount(this, "m_polynum", m_polynum);
  // At least one point is built even for a count of 0 or less: n = 1 gives 2 triangles and 3
  // vertices.
  const int32_t n = m_polynum >= 1 ? (int32_t)m_polynum : 1;
  glow->m_polynum = n;
  glow->m_middlerad = m_middlerad;
  glow->m_outerrad = m_outerrad;
  glow->m_innercolor = VKColorRGBfl{m_innerR, m_innerG, m_innerB};
  glow->m_RenderType = (int32_t)m_rendertype;
  glow->m_Angle = m_angle;
  glow->m_RenderSetting = (int32_t)m_RenderSetting;
  glow->m_ExtRenderSetting = (int32_t)m_ExtRenderSetting;
  glow->m_Transparency = m_transparency;
  glow->m_NumMaterial = 1;
  glow->m_NumTriSet = 1;
  glow->m_NumTri = 2 * n;
  glow->m_NumVert = 2 * n + 1;
  // The owner's world scale is read once, at activation. With m_fixedsize set, Execute replaces it
  // by a scale taken from the distance.
  float s = owner->GetAbsMatrix().GetScale();
  glow->m_Scalex = glow->m_Scaley = glow->m_Scalez = s;
  const VKVect &at = m_vector;
  glow->mtx.m_Value.t.x = at.x;
  glow->mtx.m_Value.t.y = at.y;
  glow->mtx.m_Value.t.z = at.z;
  glow->Init();
  VKMesh *mesh = glow->GetMesh();
  // The act keeps the id of the mesh's material so that Material() can reach it for transparency
  // changes. It has to follow Init, since there is no mesh to ask before; OnDeactivate lets go of
  // it with id 0.
  m_pMat.Change(mesh ? mesh->GetMaterialID(0) : 0);
  Execute();
}

void QVGlowAct::OnDeactivate() {
  if (QVGlow *glow = Child()) glow->SetFlag(VKF_DELETE);
  m_child.Clear();
  m_pMat.Change(0);
}

// Decides whether the glow shows and adapts its angle, fade and size to the camera distance. A
// hidden glow returns early and keeps its last values until it is seen again.
void QVGlowAct::Execute() {
  QVGlow *glow = Child();
  if (!glow) return;
  const VKVect P = glow->GetAbsMatrix().t, E = QVCameraPos();
  const float d = (P - E).GetLength();
  // The distance is tested first, so the line check is spared for glows out of range, and also for
  // those with m_glowbehind, which show through obstacles.
  if (d > m_maxdist || (!m_glowbehind && LineBlocked(P, E, 1))) {
    glow->SetFlag(VKF_HIDDEN);
    return;
  }
  glow->ClrFlag(VKF_HIDDEN);
  // The angle depends on distance and not on time, so the glow turns as the camera moves nearer or
  // away. With m_distrot 0.1 and a distance of 100 the product is 10 radians, wrapped to about
  // 3.72.
  if (m_distrot != 0.0f) glow->m_Angle = fmodf(d * m_distrot, VK_2PI_LOW);
  if (m_distfade > 0.0f)
    if (VKMaterial *mat = Material()) mat->transparency = DistanceFade(m_transparency, d, m_maxdist, m_distfade);
  // Scaling in proportion to the distance keeps the apparent size constant: a factor of 0.01 gives
  // scale 2 at distance 200 and scale 4 at 400.
  if (m_fixedsize != 0.0f) glow->m_Scalex = glow->m_Scaley = glow->m_Scalez = d * m_fixedsize;
}

// Writes the act's value straight to the material. When m_distfade is above 0, QVGlowAct::Execute
// overwrites it with the distance fade.
void QVGlowAct::SetTransparency() {
  if (VKMaterial *mat = Material()) mat->transparency = m_transparency;
}

void QVGlowAct::SetColor() {
  QVGlow *glow = Child();
  VKMesh *mesh = glow ? glow->GetMesh() : nullptr;
  if (mesh && mesh->m_pVertColor && mesh->m_nNumVert > 0) mesh->m_pVertColor[0] = Colour128(m_innerR, m_innerG, m_innerB);
}

// Moves the star's points to the act's present radii without rebuilding the mesh. m_polynum may
// have been changed since activation, so it is held between 1 and the number of points the glow
// was built with.
void QVGlowAct::ReScale() {
  QVGlow *glow = Child();
  if (!glow) return;
  int32_t n = m_polynum;
  if (n > glow->m_polynum) n = glow->m_polynum;
  if (n < 1) n = 1;
  glow->StarPositions(n, m_middlerad, m_outerrad);
}

// The base call must come first, since ReScale needs the glow it makes. For subtype 0 the star is
// then collapsed to radius 0 and set to full transparency, the state from which Execute grows it
// and fades it in. Other subtypes keep the look they were given.
void QVExplosionGlowAct::OnActivate() {
  QVGlowAct::OnActivate();
  if (m_subtype) return;
  m_substate = 0;
  m_middlerad = 0.0f;
  m_outerrad = 0.0f;
  ReScale();
  m_transparency = 1.0f;
}

// Runs two independent parts: motion of the owner when m_move is set and, for subtype 0, the burst
// with its three phases of fade in, hold and fade out. It does not call QVGlowAct::Execute, so the
// distance and line of sight tests are not repeated here.
void QVExplosionGlowAct::Execute() {
  if (m_move) {
    // The speed chases m_maxv while m_maxv itself decays, so the brick first accelerates and then
    // slows down. From speed 0 with m_maxv 10, m_arate 0.5 and m_srate 0.1, the speed is 5 after
    // one run and 7 after the second, while m_maxv falls to 9 and then 8.1.
    m_v.x += (m_maxv.x - m_v.x) * m_arate;
    m_v.y += (m_maxv.y - m_v.y) * m_arate;
    m_v.z += (m_maxv.z - m_v.z) * m_arate;
    m_maxv.x -= m_maxv.x * m_srate;
    m_maxv.y -= m_maxv.y * m_srate;
    m_maxv.z -= m_maxv.z * m_srate;
    if (VKBrick *owner = GetOwner()) {
      owner->mtx.m_Value.TransR(m_v);
      // The local matrix was edited directly, so the position has to be marked as changed for the
      // world matrices to follow.
      owner->InvalidatePos(0);
    }
  }
  if (m_subtype) return;
  // The radius follows the same pattern as the speed: it chases a maximum that shrinks. With a
  // maximum of 100, rate 0.5 and fall 0.1 the middle radius goes 50, 70, 75.5, 74.2, so the star
  // bursts open and then contracts.
  m_middlerad = m_middlerad + (m_expansionmax - m_middlerad) * m_expansionrate;
  m_expansionmax -= m_expansionmax * m_expansionfall;
  m_outerrad = m_middlerad * m_radrate;
  ReScale();
  if (m_substate == 0) {
    // Each run removes a fixed share of the transparency. Starting from 1 with a rate of 0.5 it
    // takes five runs to get to 0.03125, the first value not above 0.05. The rate has to be above
    // 0, or this phase does not end.
    m_transparency = m_transparency - m_transparency * m_fadeinrate;
    SetTransparency();
    if (m_transparency > 0.05f) return;
    m_substate = 1;
    // The hold is stored as an absolute frame number. The phases are tested one after the other
    // without a return, so a duration of 0 starts the fade out in this same run.
    m_adc = (uint32_t)TRExecFrame() + (uint32_t)m_duration;
  }
  if (m_substate == 1) {
    if ((uint32_t)TRExecFrame() < m_adc) return;
    m_substate = 2;
  }
  if (m_substate == 2) {
    // This approaches 1 in ever smaller steps without quite arriving, hence the limit of 0.95.
    // From 0.03125 with a rate of 0.5 the values are about 0.52, 0.76, 0.88, 0.94 and 0.97, and
    // the fifth run ends the effect.
    m_transparency = m_transparency + (1.0f - m_transparency) * m_fadeoutrate;
    SetTransparency();
    if (m_transparency >= 0.95f)
      if (VKBrick *owner = GetOwner()) {
        // Once per effect brick, for replays and tests.
        if (!(owner->m_nFlags & VKF_DELETE))
          TRTrace("QVExplosion brick %d faded out", (int)owner->GetID());
        owner->SetFlag(VKF_DELETE);
      }
  }
}

// --- ray flares ------------------------------------------------------------------------------

QVFlareFactory QVFlareFactoryInstance("QVFlare", &QVVirtualModelFactoryInstance);
VK_PROP(QVFlare, VKPropResource, m_raymat)
VK_REGISTER_FIELDS(QVFlare, QV_FLARE_FIELDS)

VKBrickFactory *QVFlare::GetBrickFactory() { return &QVFlareFactoryInstance; }
VKBrickFactory *QVFlare::Factory() { return &QVFlareFactoryInstance; }

QVFlare::QVFlare() {
  QV_FLARE_FIELDS(VK_FIELD_DEFAULT)
  m_RenderSetting = VKRS_GLOW;
  m_RenderType = 1;
}

QVFlareProps::QVFlareProps() {
  QV_FLARE_FIELDS(VK_FIELD_DEFAULT)
  m_RenderSetting = VKRS_GLOW;
}

// The floor of 1 keeps the angle step in UpdateVertPos from dividing by zero.
int32_t QVFlare::Rays() const { return m_polynum >= 1 ? (int32_t)m_polynum : 1; }

// Props are null when the brick was made in code and its fields are already set. Counts and
// allocation bits must be set before QVVirtualModel::Init, which builds from them; the ray
// material can be put in only afterwards, when the mesh exists.
void QVFlare::Init(VKBrickProps *props) {
  if (props) VKBrick::Init(props);
  m_RenderType = 1;
  m_Transparency = m_transparency;
  // Texture coordinates are needed only with a ray material; BuildModell skips them when their
  // array is missing.
  if (m_raymat.GetID()) m_Alloc |= QVALLOC_UV;
  m_polynum = TRBoundCount(this, "m_polynum", m_polynum, kTRCountMax);
  const int32_t n = Rays();
  m_NumTriSet = 1;
  m_NumMaterial = 1;
  m_NumTri = n;
  // Rays share the centre but not their outer points, so that they can leave gaps or overlap: 5
  // rays take 11 vertices.
  m_NumVert = 2 * n + 1;
  m_actrayphaseang = m_rayphasestart;
  m_rayrotang = m_rayrotangstart;
  QVVirtualModel::Init();
  // An explosion starts fully transparent and is faded in by Execute; other flares start at their
  // set transparency.
  m_acttransparency = m_explosion ? 1.0f : (float)m_transparency;
  if (m_raymat.GetID()) {
    SetFirstMaterial(GetMesh(), m_raymat.GetID());
    m_ModelAlpha = 1.0f - m_acttransparency;
  }
}

// Places the rays and also advances the animation: every call that gets past the checks moves the
// rotation and the phase on by one step. The call from BuildModell counts too, which is one reason
// OnActivate sets both angles back to their start.
void QVFlare::UpdateVertPos() {
  if (!m_pVertPos) return;
  int32_t n = Rays();
  if (n > (m_NumVert - 1) / 2) n = (m_NumVert - 1) / 2;
  if (n < 1) return;
  // The flare's own generator, restarted from the seed: the same pattern in
  // every frame, and the engine's generator is never touched.
  uint32_t s = (uint32_t)(int32_t)m_rndseed;
  auto rnd = [&s]() {
    // The multiplication wraps at 32 bits on purpose, and 15 bits of the state give a value from 0
    // up to but not including 1. Seed 0 gives 38 / 32768 first. The order of the draws is part of
    // the look: adding, dropping or swapping one changes the pattern that a stored seed produces.
    s = s * 214013u + 2531011u;
    return (float)((s >> 16) & 0x7FFF) / 32768.0f;
  };
  const float step = VK_2PI_LOW / (float)n;
  float base = m_rayrotang;
  m_rayrotang = m_rayrotang + m_rayrotangadd;
  m_pVertPos[0] = VKVect{0, 0, 0, 0};
  float phase = m_actrayphaseang;
  m_actrayphaseang = m_actrayphaseang + m_rayphaseadd;
  // Ray lengths follow a sine wave around the flare. The first ray takes the phase as it is; from
  // then on the phase moves by m_rayphaseangadd plus a random part centred on zero.
  float length = m_rayrad + m_rayradamp * VKSin(phase);
  phase += m_rayphaseangadd + rnd() * m_rayphaseangaddrnd - m_rayphaseangaddrnd / 2.0f;
  auto ray = [this](int32_t k, float start, float width, float len) {
    m_pVertPos[2 * k + 1] = VKVect{VKCos(start) * len, VKSin(start) * len, 0, 0};
    m_pVertPos[2 * k + 2] = VKVect{VKCos(start + width) * len, VKSin(start + width) * len, 0, 0};
  };
  for (int32_t k = 0; k < n - 1; k++) {
    float width = m_raystrength + rnd() * m_raystrengthrnd;
    // The random offset is centred on zero and half the width is taken off, so the ray lies around
    // its base direction. With base 0, width 0.2, m_rayspacernd 0.1 and a draw of 0.5 the ray
    // spans -0.1 to 0.1.
    float start = base + rnd() * m_rayspacernd - m_rayspacernd / 2.0f - width / 2.0f;
    base += step;
    ray(k, start, width, length);
    length = m_rayrad + m_rayradamp * VKSin(phase);
    phase += m_rayphaseangadd + rnd() * m_rayphaseangaddrnd - m_rayphaseangaddrnd / 2.0f;
  }
  // The last ray gets no random offset. Its length was worked out by the last pass of the loop or,
  // with a single ray, before the loop.
  float width = m_raystrength + rnd() * m_raystrengthrnd;
  ray(n - 1, base - width / 2.0f, width, length);
}

void QVFlare::UpdateColors() {
  if (!m_pVertRGB || m_NumVert < 1) return;
  const VKVect &c = m_raycolor;
  m_pVertRGB[0] = Colour128(c.x, c.y, c.z);
  for (int32_t i = 1; i < m_NumVert; i++) m_pVertRGB[i] = VKColorRGB{0, 0, 0, 128};
}

void QVFlare::BuildModell() {
  UpdateVertPos();
  for (int32_t k = 0; m_pTri && k < m_NumTri; k++) m_pTri[k] = VKTriangle{0, 2 * k + 1, 2 * k + 2};
  UpdateColors();
  if (m_pVertUV) {
    // The texture runs along the ray: the centre takes the middle of the left edge, and the two
    // outer points take the corners of the right edge.
    m_pVertUV[0] = VKTexPos{0.0f, 0.5f};
    for (int32_t k = 0; 2 * k + 2 < m_NumVert; k++) {
      m_pVertUV[2 * k + 1] = VKTexPos{1.0f, 0.0f};
      m_pVertUV[2 * k + 2] = VKTexPos{1.0f, 1.0f};
    }
  }
  if (m_pTriSet && m_NumTriSet > 0) m_pTriSet[0] = VKTriSet{0, 0, m_NumVert, 0, m_NumTri};
}

void QVFlare::SetTransparency() { m_ModelAlpha = 1.0f - m_transparency; }

// An active flare only has its fade state set back to fading in; an inactive one is activated, and
// OnActivate then restarts the angles and the scale as well.
void QVFlare::Start() {
  if (m_nFlags & VKF_ACTIVE)
    m_fadestate = 0;
  else
    Activate();
}

// State 2 is the fade out. Execute looks at the fade state only when m_explosion is set.
void QVFlare::Stop() { m_fadestate = 2; }

void QVFlare::OnActivate() {
  m_actrayphaseang = m_rayphasestart;
  m_rayrotang = m_rayrotangstart;
  if (m_explosion) m_Scalex = m_Scaley = m_Scalez = m_startscale;
  m_fadestate = 0;
}

void QVFlare::End() {
  if (m_die)
    SetFlag(VKF_DELETE);
  else
    Deactivate();
}

// An explosion first moves its fade and scale on; after that the rays, visibility and distance
// effects are handled alike for all flares. End does not leave this method, so the rest of the run
// is still carried out after it.
void QVFlare::Execute() {
  if (m_explosion) {
    const uint32_t t = (uint32_t)TRExecFrame();
    if (m_fadestate == 0) {
      m_acttransparency -= m_acttransparency * m_fadeinrate;
      if (m_acttransparency <= m_faderound) {
        m_ad = t + (uint32_t)(int32_t)m_fadedelay;
        m_fadestate = 1;
      }
    }
    // State 1 is tested in the run that sets it, so a delay of 0 passes straight on to state 2.
    // The fade out itself sits in the else branch and takes its first step in the next run.
    if (m_fadestate == 1) {
      if (t >= m_ad) {
        // A fade out rate of 0 means the flare vanishes right after the hold, and it is deleted
        // even when m_die is not set.
        if (m_fadeoutrate == 0.0f)
          SetFlag(VKF_DELETE);
        else
          m_fadestate = 2;
      }
    } else if (m_fadestate == 2) {
      m_acttransparency += (1.0f - m_acttransparency) * m_fadeoutrate;
      if (m_acttransparency >= 1.0f - m_faderound) End();
    }
    m_ModelAlpha = 1.0f - m_acttransparency;
    // The scale chases a target that is itself multiplied each run. From scale 0 with target 10,
    // m_scalesmooth 0.5 and m_aimmul 0.9, the scale is 5 and then 7 while the target drops to 9
    // and 8.1.
    m_startscale = m_startscale + (m_aimscale - m_startscale) * m_scalesmooth;
    m_aimscale *= m_aimmul;
    m_Scalex = m_Scaley = m_Scalez = m_startscale;
    if (m_transparency > 0.99f || m_aimscale < -0.01f) End();
  }
  // This stands before the visibility test, so the rays go on turning in runs that hide the flare.
  UpdateVertPos();
  const VKVect P = GetAbsMatrix().t, E = QVCameraPos();
  const float d = (P - E).GetLength();
  if (d > m_maxdist || (!m_glowbehind && LineBlocked(P, E, 1))) {
    SetFlag(VKF_HIDDEN);
    return;
  }
  ClrFlag(VKF_HIDDEN);
  if (m_distrot != 0.0f) m_Angle = fmodf(d * m_distrot, VK_2PI_LOW);
  if (m_distfade > 0.0f)
    if (VKMaterial *mat = GetMesh() ? GetMesh()->GetMaterial(0) : nullptr)
      mat->transparency = DistanceFade(m_transparency, d, m_maxdist, m_distfade);
  // This replaces the explosion's scale set above. A power of 1 keeps the apparent size constant;
  // with m_fixedsize 0.04 and power 0.5, a distance of 100 gives scale 2.
  if (m_fixedsize != 0.0f) m_Scalex = m_Scaley = m_Scalez = powf(d * m_fixedsize, m_fixedsizepower);
}

// --- lightning ---------------------------------------------------------------------------------

QVLightningFactory QVLightningFactoryInstance("QVLightning", &QVVirtualModelFactoryInstance);
VK_PROP(QVLightning, VKPropResource, m_material)
VK_REGISTER_FIELDS(QVLightning, QV_LIGHTNING_FIELDS)

VKBrickFactory *QVLightning::GetBrickFactory() { return &QVLightningFactoryInstance; }
VKBrickFactory *QVLightning::Factory() { return &QVLightningFactoryInstance; }

QVLightning::QVLightning() {
  QV_LIGHTNING_FIELDS(VK_FIELD_DEFAULT)
  m_RenderSetting = VKRS_GLOW_TEXTURED | VKRS_FORCENOFOG;
}

QVLightningProps::QVLightningProps() {
  QV_LIGHTNING_FIELDS(VK_FIELD_DEFAULT)
  m_RenderSetting = VKRS_GLOW_TEXTURED | VKRS_FORCENOFOG;
}

QVLightning::~QVLightning() { delete[] m_vertbuff; }

void QVLightning::Init(VKBrickProps *props) {
  if (props) VKBrick::Init(props);
  // Init may run again with another point count, so the old buffer is released first.
  delete[] m_vertbuff;
  m_VertNum = TRBoundCount(this, "m_VertNum", m_VertNum, kTRCountMax);
  // A curve needs both its ends; with fewer than two points the divisions by m_vertnum - 1 would
  // fail.
  m_vertnum = m_VertNum >= 2 ? (int32_t)m_VertNum : 2;
  m_vertbuff = new VKVect[(size_t)m_vertnum]();
  m_RenderType = 3;
  m_Transparency = 0.0f;
  m_NumTriSet = 1;
  m_NumMaterial = 1;
  m_NumTri = 4 * m_vertnum;
  m_NumVert = 3 * (m_vertnum + 1);
  // Opacities are the alpha bytes of the colours; the float alphas carry
  // the same values (the renderer reads those when a mesh has them).
  m_Alloc = QVALLOC_TRI | QVALLOC_ALPHA | QVALLOC_UV | QVALLOC_COLOR;
  QVVirtualModel::Init();
  if (m_material.GetID()) SetFirstMaterial(GetMesh(), m_material.GetID());
}

// The target is looked up once, at activation. A later change of m_targetid takes effect at the
// next activation.
void QVLightning::OnActivate() { m_target.Init(TRBrickOf(m_targetid)); }

void QVLightning::Execute() { UpdatePoints(); }

// Computes the curve from this brick to the target as offsets from this brick, in world axes. It
// leaves along this brick's z axis and arrives against the target's z axis, with tangents as long
// as the distance. With five points the parameter takes 0, 0.25, 0.5, 0.75 and 1. Without a living
// target the previous points stay.
void QVLightning::UpdatePoints() {
  VKBrick *target = m_target.Died() ? nullptr : m_target.Get();
  if (!target || !m_vertbuff || m_vertnum < 2) return;
  const VKMatrix &T = target->GetAbsMatrix();
  const VKMatrix &M = GetAbsMatrix();
  VKVect D = T.t - M.t;
  float len = D.GetLength();
  // The curve reaches as far as the target, so the bounding radius has to follow its distance.
  m_BoundingRad = len;
  VKVect t0 = M.vz * len, t1 = -T.vz * len, origin{};
  for (int32_t k = 0; k < m_vertnum; k++)
    QVCalculateHermiteSpline(m_vertbuff[k], origin, D, t0, t1, (float)k / (float)(m_vertnum - 1));
}

// Turns the curve into a ribbon facing the camera. Every section has a left, a middle and a right
// vertex, set out at right angles to both the curve and the camera's z axis. It depends on the
// view, so Render repeats it for each draw.
void QVLightning::UpdateVertices() {
  const int32_t n = m_vertnum;
  if (!m_pVertPos || !m_vertbuff || n < 2 || 3 * n > m_NumVert) return;
  const VKVect Z = CameraMatrix().vz;
  float size = m_startsize;
  const float step = (m_endsize - m_startsize) / (float)n;
  // Widens the running size as a side effect, so it must be called once per segment and in order.
  auto sideOf = [&](int32_t k) {
    VKVect s;
    s.CrossProduct(m_vertbuff[k + 1] - m_vertbuff[k], Z);
    s.Normalize();
    s *= size;
    size += step;
    return s;
  };
  auto section = [this](int32_t k, const VKVect &side) {
    const VKVect &p = m_vertbuff[k];
    m_pVertPos[3 * k] = p - side;
    m_pVertPos[3 * k + 1] = p;
    m_pVertPos[3 * k + 2] = p + side;
  };
  VKVect prev = sideOf(0);
  section(0, prev);
  for (int32_t k = 1; k <= n - 2; k++) {
    VKVect s = sideOf(k);
    // Inner sections use the mean of the two neighbouring segments' sides, so the ribbon bends
    // without a break. With start size 2, end size 10 and four points, the segments get 2, 4 and
    // 6, and the sections of a straight curve get 2, 3, 5 and 6.
    section(k, (prev + s) / 2.0f);
    prev = s;
  }
  section(n - 1, prev);
}

void QVLightning::BuildModell() {
  if (CameraBrick()) UpdateVertices();
  const int32_t n = m_vertnum;
  if (n < 2 || 3 * n > m_NumVert) return;
  for (int32_t k = 0; k < n; k++) {
    float fade = m_startfade + (float)k * (m_endfade - m_startfade) / (float)(n - 1);
    float v = (float)k * m_uVTile / (float)(n - 1);
    // Only the middle vertex fades along the curve; both edges stay at full alpha. With five
    // points and a fade from 1 to 0 the middle bytes are 128, 96, 64, 32 and 0.
    const uint8_t a[3] = {128, VKTruncToByte(fade * 128.0f), 128};
    for (int j = 0; j < 3; j++) {
      if (m_pVertRGB) m_pVertRGB[3 * k + j] = VKColorRGB{128, 128, 128, a[j]};
      if (m_pVertAlpha) m_pVertAlpha[3 * k + j] = (float)a[j] / 128.0f;
      if (m_pVertUV) m_pVertUV[3 * k + j] = VKTexPos{0.5f * (float)j, v};
    }
    if (k < n - 1 && m_pTri) {
      int32_t b = 3 * k;
      // Two quads join this section to the next, one on each side of the middle line. Both are
      // split towards the next section's middle vertex, b + 4.
      m_pTri[4 * k] = VKTriangle{b, b + 1, b + 4};
      m_pTri[4 * k + 1] = VKTriangle{b, b + 4, b + 3};
      m_pTri[4 * k + 2] = VKTriangle{b + 1, b + 2, b + 4};
      m_pTri[4 * k + 3] = VKTriangle{b + 2, b + 5, b + 4};
    }
  }
  if (m_pTriSet && m_NumTriSet > 0) m_pTriSet[0] = VKTriSet{0, 0, m_NumVert, 0, m_NumTri};
}

void QVLightning::Render(VKMatrix &m) {
  if (!CameraBrick()) return;
  UpdateVertices();
  // The ribbon's points are in world axes about the brick's position.
  VKMatrix at = m;
  at.ClearRotation();
  QVVirtualModel::Render(at);
}

// --- screen fade -------------------------------------------------------------------------------

QVFadeFactory QVFadeFactoryInstance("QVFade", &QVVirtualModelFactoryInstance);
VK_REGISTER_FIELDS(QVFade, QV_FADE_FIELDS)

VKBrickFactory *QVFade::GetBrickFactory() { return &QVFadeFactoryInstance; }
VKBrickFactory *QVFade::Factory() { return &QVFadeFactoryInstance; }

QVFade::QVFade() { QV_FADE_FIELDS(VK_FIELD_DEFAULT) }
QVFadeProps::QVFadeProps() { QV_FADE_FIELDS(VK_FIELD_DEFAULT) }

void QVFade::Init(VKBrickProps *props) {
  if (props) VKBrick::Init(props);
  m_RenderSetting = VKRS_SORTED | VKRS_FORCENOFOG | VKRS_ZTEST;
  m_Transparency = 0.0f;
  m_NumTriSet = 1;
  m_NumMaterial = 1;
  m_NumTri = 2;
  m_NumVert = 4;
  m_RenderType = 3;
  m_Alloc = QVALLOC_TRI | QVALLOC_COLOR;
  QVVirtualModel::Init();
  // The quad stays invisible until OnActivate and Execute raise the alpha.
  m_ModelAlpha = 0.0f;
}

void QVFade::BuildModell() {
  if (!m_pVertPos || m_NumVert < 4) return;
  m_pVertPos[0] = VKVect{-1.0f, 0.75f, 0.5f, 0};
  m_pVertPos[1] = VKVect{1.0f, 0.75f, 0.5f, 0};
  m_pVertPos[2] = VKVect{-1.0f, -0.75f, 0.5f, 0};
  m_pVertPos[3] = VKVect{1.0f, -0.75f, 0.5f, 0};
  if (m_pTri && m_NumTri >= 2) {
    m_pTri[0] = VKTriangle{0, 1, 2};
    m_pTri[1] = VKTriangle{1, 3, 2};
  }
  for (int32_t i = 0; m_pVertRGB && i < 4; i++) m_pVertRGB[i] = VKColorRGB{0, 0, 0, 128};
  if (m_pTriSet && m_NumTriSet > 0) m_pTriSet[0] = VKTriSet{0, 0, 4, 0, 2};
}

// The matrix passed in is ignored: the quad is drawn with the camera brick's own matrix, so it
// stays in front of the view wherever the fade brick is.
void QVFade::Render(VKMatrix &) {
  VKBrick *camera = CameraBrick();
  if (!camera) return;
  VKMatrix m;
  m.Load(camera->mtx.m_Value);
  QVVirtualModel::Render(m);
}

namespace {
// Fade lengths below one frame count as one.
int32_t Frames1(int32_t n) { return n >= 1 ? n : 1; }
}  // namespace

// Type 0 fades to black and type 1 to a half grey, 64 on the 128 scale; other types keep the
// colours the vertices have. A fade in of 4 frames adds 0.25 per run and sets the deadline four
// frames ahead.
void QVFade::OnActivate() {
  const int32_t type = m_type;
  if ((type == 0 || type == 1) && m_pVertRGB) {
    uint8_t c = type == 1 ? 64 : 0;
    for (int32_t i = 0; i < m_NumVert; i++) m_pVertRGB[i] = VKColorRGB{c, c, c, 128};
  }
  m_fade = 0.0f;
  m_fadeadd = 1.0f / (float)Frames1(m_fadein);
  m_ad = (uint32_t)TRExecFrame() + (uint32_t)Frames1(m_fadein);
  m_ModelAlpha = m_fade;
  m_ExtRenderSetting = m_ExtRenderSetting | VKERS_HUD;
  m_state = 0;
}

void QVFade::Execute() {
  const uint32_t t = (uint32_t)TRExecFrame();
  if (m_state == 0) {
    m_fade += m_fadeadd;
    m_ModelAlpha = m_fade;
    if (t < m_ad) return;
    // The alpha is set to exactly 1, which drops any rounding or missed steps from the additions.
    m_fade = m_ModelAlpha = 1.0f;
    m_ad = t + (uint32_t)(int32_t)m_duration;
    m_state = 1;
  }
  if (m_state == 1) {
    if (t < m_ad) return;
    m_fadeadd = -1.0f / (float)Frames1(m_fadeout);
    // One frame is taken off because the first step down happens in this same run, just below. A
    // fade out of 4 starting at frame t steps at t, t + 1, t + 2 and t + 3.
    m_ad = t + (uint32_t)Frames1(m_fadeout) - 1u;
    m_state = 2;
  }
  if (m_state == 2) {
    m_fade += m_fadeadd;
    m_ModelAlpha = m_fade;
    if (t >= m_ad) {
      ClrFlag(VKF_ACTIVE);
      SetFlag(VKF_HIDDEN | VKF_DELETE);
    }
  }
}

// --- debug arrows and test acts ------------------------------------------------------------------

QVShowVectFactory QVShowVectFactoryInstance("QVShowVect", &VKBrickFactoryInstance);
QVTestActFactory QVTestActFactoryInstance("QVTestAct");
QVModelPatchFactory QVModelPatchFactoryInstance("QVModelPatch");
VK_REGISTER_FIELDS(QVTestAct, QV_TESTACT_FIELDS)
VK_REGISTER_FIELDS(QVModelPatch, QV_MODELPATCH_FIELDS)

VKBrickFactory *QVShowVect::GetBrickFactory() { return &QVShowVectFactoryInstance; }
VKBrickFactory *QVShowVect::Factory() { return &QVShowVectFactoryInstance; }
VKActFactory *QVTestAct::GetActFactory() { return &QVTestActFactoryInstance; }
VKActFactory *QVTestAct::Factory() { return &QVTestActFactoryInstance; }
VKActFactory *QVModelPatch::GetActFactory() { return &QVModelPatchFactoryInstance; }
VKActFactory *QVModelPatch::Factory() { return &QVModelPatchFactoryInstance; }

void QVTestAct::OnActivate() { m_data0 = 0.0f; }
void QVModelPatch::OnAdd(VKBrick *) { VKRenderConsole__PutText("ONADD\n"); }

// m_v and the three colours must be set before this call. Length, direction and the two side axes
// are worked out first because BuildModell places the vertices from them.
void QVShowVect::Init() {
  m_Alloc = QVALLOC_TRI | QVALLOC_COLOR;
  m_NumMaterial = 1;
  m_NumTri = 8;
  m_NumVert = 11;
  m_NumTriSet = 1;
  m_length = m_v.GetLength();
  m_vnorm.Normalize(m_v);
  VKVect u{-m_vnorm.z, -m_vnorm.x, -m_vnorm.y, 0};
  m_vortox.CrossProduct(m_vnorm, u);
  m_vortox.Normalize();
  m_vortoy.CrossProduct(m_vortox, m_vnorm);
  CreateModell();
  if (OwnMesh()) BuildModell();
  CalcBounding();
  // The fixed radius replaces the one CalcBounding worked out, so it has to come after that call.
  m_BoundingRad = 100.0f;
}

void QVShowVect::BuildModell() {
  if (!m_pVertPos || !m_pTri || m_NumVert < 11 || m_NumTri < 8) return;
  // All proportions derive from the length. For a length of 64, h is 4 and w is 1: the head starts
  // at 60, the shaft's four side points lie at 59 with offset 1, and the head's four lie at 56
  // with offset 4.
  const float L = m_length, h = L / 16.0f, w = h / 4.0f;
  const VKVect H = m_vnorm * h, B = m_v - H, q = H / 4.0f, X = m_vortox, Y = m_vortoy;
  VKVect *v = m_pVertPos;
  v[0] = VKVect{};
  v[1] = m_v;
  v[2] = B;
  v[3] = B - q - X * w;
  v[4] = B - q - Y * w;
  v[5] = B - q + X * w;
  v[6] = B - q + Y * w;
  v[7] = B - H - X * h;
  v[8] = B - H - Y * h;
  v[9] = B - H + X * h;
  v[10] = B - H + Y * h;
  for (int32_t i = 0; i < 11; i++) v[i].w = 0.0f;
  for (int32_t k = 0; k < 4; k++) {
    m_pTri[k] = VKTriangle{0, 2, 3 + k};
    m_pTri[4 + k] = VKTriangle{2, 1, 7 + k};
  }
  if (m_pVertRGB) {
    m_pVertRGB[0] = m_bottomcolor;
    m_pVertRGB[1] = m_topcolor;
    for (int32_t i = 2; i <= 6; i++) m_pVertRGB[i] = m_middlecolor;
    for (int32_t i = 7; i <= 10; i++) m_pVertRGB[i] = m_bottomcolor;
  }
  if (m_pTriSet && m_NumTriSet > 0) m_pTriSet[0] = VKTriSet{0, 0, m_NumVert, 0, m_NumTri};
}

void QVShowVect::Render(VKMatrix &m) {
  QVVirtualModel::Render(m);
  // The age is tested after drawing, so an arrow with a life of 0 is still drawn once.
  if ((uint32_t)TRExecFrame() >= m_ad) SetFlag(VKF_DELETE);
}

namespace {
// A packed 0x00BBGGRR colour on the 128 scale (255 gives 127); alpha 128.
VKColorRGB Unpack(long c) {
  auto half = [c](int shift) { return (uint8_t)(((uint32_t)c >> shift & 0xFF) * 128 / 256); };
  return VKColorRGB{half(0), half(8), half(16), 128};
}
}  // namespace

// The arrow's origin is `from`, in the frame of the parent or of the world root when parent is
// null, and m_v holds the rest of the way to `to`. Init comes last since it builds the mesh from
// m_v and the colours.
void QVShowVectInit(VKBrick *parent, VKVect &from, VKVect &to, unsigned int life, long bottomcolor, long middlecolor,
                    long topcolor) {
  VKBrick *under = parent ? parent : (vkpGame ? vkpGame->GetRoot() : nullptr);
  if (!under) return;
  QVShowVect *arrow = static_cast<QVShowVect *>(QVCreateBrick(&QVShowVectFactoryInstance));
  if (!arrow) return;
  arrow->Link(under);
  arrow->ClrFlag(VKF_HIDDEN);
  arrow->SetFlag(VKF_ACTIVE);
  VKMatrix m;
  m.MakeIdentity();
  m.t = VKVect{from.x, from.y, from.z, 1.0f};
  arrow->mtx.m_Value = m;
  arrow->InvalidatePos(0);
  arrow->m_v = VKVect{to.x - from.x, to.y - from.y, to.z - from.z, 0.0f};
  arrow->m_bottomcolor = Unpack(bottomcolor);
  arrow->m_middlecolor = Unpack(middlecolor);
  arrow->m_topcolor = Unpack(topcolor);
  arrow->m_ad = (uint32_t)TRExecFrame() + life;
  arrow->Init();
}

void QVShowVectorSystem(VKVect &from, VKVect &to, float scale, int colour, VKMatrix *rot) {
  VKMatrix M = CameraMatrix();
  M.Trans(VKVect{0.0f, 0.0f, 1.0f, 0.0f});
  if (rot) M.CopyRotation(*rot);
  M.Scale(scale);
  VKVect p, r;
  M.Trf(from, p);
  M.Trf(to, r);
  static const long kColours[8][2] = {{0x080808, 0x101010}, {0x000080, 0x0000FF}, {0x008000, 0x00FF00},
                                      {0x800000, 0xFF0000}, {0x008080, 0x00FFFF}, {0x800080, 0xFF00FF},
                                      {0x808000, 0xFFFF00}, {0x808080, 0xFFFFFF}};
  // A colour number outside 0 to 7 gets these defaults, a red middle and a white top.
  long middle = 0x0000FF, top = 0xFFFFFF;
  if (colour >= 0 && colour < 8) middle = kColours[colour][0], top = kColours[colour][1];
  QVShowVectInit(nullptr, p, r, 0, 0, middle, top);
}

// --- four-dimensional matrix and hypercube -----------------------------------------------------------

void JXWJMatrix::MakeIdentity() {
  ClearRotation();
  t = JXWJVect{};
}

void JXWJMatrix::ClearRotation() {
  for (int i = 0; i < 4; i++) {
    Row(i) = JXWJVect{};
    Row(i)[i] = 1.0f;
  }
}

// Resets the rotation part, so earlier turns are lost and have to be combined by multiplying; the
// translation is left alone.
void JXWJMatrix::TurnPlane(int p, int q, float a) {
  ClearRotation();
  float c = VKCos(a), s = VKSin(a);
  Row(p)[p] = c;
  Row(q)[q] = c;
  Row(p)[q] = -s;
  Row(q)[p] = s;
}

// The names give the two axes that stay fixed, not the plane that turns: SetXYRot turns rows 2 and
// 3, which are z and w, and SetZWRot turns x and y.
void JXWJMatrix::SetXYRot(float a) { TurnPlane(2, 3, a); }
void JXWJMatrix::SetXZRot(float a) { TurnPlane(1, 3, a); }
void JXWJMatrix::SetXWRot(float a) { TurnPlane(1, 2, a); }
void JXWJMatrix::SetYZRot(float a) { TurnPlane(0, 3, a); }
void JXWJMatrix::SetYWRot(float a) { TurnPlane(0, 2, a); }
void JXWJMatrix::SetZWRot(float a) { TurnPlane(0, 1, a); }

// Points are row vectors: each coordinate weights one row. The result is collected in r first, so
// p and out may be the same vector.
void JXWJMatrix::Trf4x4(const JXWJVect &p, JXWJVect &out) const {
  JXWJVect r;
  for (int j = 0; j < 4; j++) r[j] = p[0] * x[j] + p[1] * y[j] + p[2] * z[j] + p[3] * w[j];
  out = r;
}

void JXWJMatrix::Trf(const JXWJVect &p, JXWJVect &out) const {
  JXWJVect r;
  for (int j = 0; j < 4; j++) r[j] = p[0] * x[j] + p[1] * y[j] + p[2] * z[j] + p[3] * w[j] + t[j];
  out = r;
}

// The result applies a first and then b. All rows are computed before any is stored, so this
// matrix may itself be a or b, as WJCube::Execute relies on. The translation is not touched.
void JXWJMatrix::Multiply4x4(const JXWJMatrix &a, const JXWJMatrix &b) {
  JXWJVect rows[4];
  for (int i = 0; i < 4; i++) b.Trf4x4(a.Row(i), rows[i]);
  for (int i = 0; i < 4; i++) Row(i) = rows[i];
}

void JXWJMatrix::Multiply(const JXWJMatrix &a, const JXWJMatrix &b) {
  JXWJVect nt;
  // The translation must be worked out before Multiply4x4, which overwrites the rows when this
  // matrix is b.
  b.Trf(a.t, nt);
  Multiply4x4(a, b);
  t = nt;
}

// Works for rows at right angles to one another: it transposes and divides by the squared row
// length. A row scaled by 2 has d = 4, so its element 2 becomes 2 * 0.25 = 0.5. A zero row gives a
// zero column instead of a division by zero.
void JXWJMatrix::Invert(const JXWJMatrix &m) {
  JXWJMatrix r;
  for (int i = 0; i < 4; i++) {
    float d = m.Row(i) * m.Row(i);
    float ri = d != 0.0f ? 1.0f / d : 0.0f;
    for (int j = 0; j < 4; j++) r.Row(j)[i] = m.Row(i)[j] * ri;
  }
  JXWJVect nt;
  r.Trf4x4(m.t, nt);
  r.t = nt * -1.0f;
  *this = r;
}

// Vertices 0 to 7 form the cube at w = -1 and 8 to 15 the cube at w = 1, in the same order, so
// vertex i + 8 is the partner of vertex i along w.
const JXWJVect WJCube::m_vertex[16] = {
    {-1, -1, -1, -1}, {1, -1, -1, -1}, {1, -1, 1, -1}, {-1, -1, 1, -1},
    {-1, 1, -1, -1},  {1, 1, -1, -1},  {1, 1, 1, -1},  {-1, 1, 1, -1},
    {-1, -1, -1, 1},  {1, -1, -1, 1},  {1, -1, 1, 1},  {-1, -1, 1, 1},
    {-1, 1, -1, 1},   {1, 1, -1, 1},   {1, 1, 1, 1},   {-1, 1, 1, 1},
};

// Two triangles for each of the 24 square faces: the first 12 rows cover the cube at w = -1, the
// next 12 the cube at w = 1, and the last 24 join the edges of one to those of the other.
const int32_t WJCube::m_faces[48][3] = {
    {0, 1, 4},    {1, 5, 4},    {1, 2, 5},    {2, 6, 5},    {2, 3, 6},    {3, 7, 6},    {3, 0, 7},
    {0, 4, 7},    {0, 3, 1},    {3, 2, 1},    {4, 5, 6},    {6, 7, 4},    {8, 9, 12},   {9, 13, 12},
    {9, 10, 13},  {10, 14, 13}, {10, 11, 14}, {11, 15, 14}, {11, 8, 15},  {8, 12, 15},  {8, 11, 9},
    {11, 10, 9},  {12, 13, 14}, {14, 15, 12}, {0, 1, 8},    {1, 9, 8},    {1, 2, 9},    {2, 10, 9},
    {2, 3, 10},   {3, 11, 10},  {3, 0, 11},   {0, 8, 11},   {4, 12, 5},   {5, 12, 13},  {5, 13, 6},
    {6, 13, 14},  {6, 14, 7},   {7, 14, 15},  {7, 15, 4},   {4, 15, 12},  {0, 8, 4},    {8, 12, 4},
    {1, 9, 5},    {9, 13, 5},   {2, 10, 6},   {10, 14, 6},  {3, 11, 7},   {11, 15, 7},
};

WJCubeFactory WJCubeFactoryInstance("WJCube", &QVVirtualModelFactoryInstance);
VK_REGISTER_FIELDS(WJCube, QV_WJCUBE_FIELDS)

VKBrickFactory *WJCube::GetBrickFactory() { return &WJCubeFactoryInstance; }
VKBrickFactory *WJCube::Factory() { return &WJCubeFactoryInstance; }

WJCube::WJCube() {
  QV_WJCUBE_FIELDS(VK_FIELD_DEFAULT)
  m_RenderSetting = VKRS_GLOW;
  m_matrix.MakeIdentity();
}

WJCubeProps::WJCubeProps() {
  QV_WJCUBE_FIELDS(VK_FIELD_DEFAULT)
  m_RenderSetting = VKRS_GLOW;
}

WJCube::~WJCube() { delete[] m_buffer; }

void WJCube::Init(VKBrickProps *props) {
  if (props) VKBrick::Init(props);
  if (!m_buffer) m_buffer = new JXWJVect[16];
  m_matrix.MakeIdentity();
  // The shift along w keeps the divisor in UpdateVertices away from zero. The vertices are 2 units
  // from the centre, so under rotation w stays between about 8 and 12. Execute turns only the 4x4
  // part and leaves this shift in place.
  m_matrix.t = JXWJVect{0, 0, 0, 10};
  m_RenderType = 3;
  m_Transparency = 0.0f;
  m_NumTriSet = 1;
  m_NumMaterial = 1;
  m_NumTri = 48;
  m_NumVert = 16;
  m_Alloc = QVALLOC_TRI | QVALLOC_COLOR;
  QVVirtualModel::Init();
  VKMesh *mesh = GetMesh();
  if (VKMaterial *mat = mesh ? mesh->GetMaterial(0) : nullptr) mat->transparency = m_Transparency;
}

void WJCube::Execute() {
  JXWJMatrix R, T;
  R.MakeIdentity();
  // The entries must stay in the same order as the method table below. The order also matters for
  // the result, since turns in different planes do not commute. The speeds are radians per run.
  const float speeds[6] = {m_rotxw, m_rotyw, m_rotzw, m_rotxy, m_rotxz, m_rotyz};
  void (JXWJMatrix::*turns[6])(float) = {&JXWJMatrix::SetXWRot, &JXWJMatrix::SetYWRot, &JXWJMatrix::SetZWRot,
                                         &JXWJMatrix::SetXYRot, &JXWJMatrix::SetXZRot, &JXWJMatrix::SetYZRot};
  for (int i = 0; i < 6; i++) {
    if (speeds[i] == 0.0f) continue;
    (T.*turns[i])(speeds[i]);
    R.Multiply4x4(R, T);
  }
  // The turn of this run is added to the orientation so far, so the motion accumulates from run to
  // run.
  m_matrix.Multiply4x4(m_matrix, R);
  UpdatePoints();
}

void WJCube::UpdatePoints() {
  for (int i = 0; m_buffer && i < 16; i++) m_matrix.Trf(m_vertex[i], m_buffer[i]);
}

// Projects the turned points to three dimensions by dividing by w, so points with a larger w move
// towards the centre: x = 1 becomes 0.125 at w = 8 and 0.083 at w = 12.
void WJCube::UpdateVertices() {
  if (!m_buffer || !m_pVertPos || m_NumVert < 16) return;
  float wmin = 1000000.0f, wmax = 0.0f;
  for (int i = 0; i < 16; i++) {
    const JXWJVect &b = m_buffer[i];
    float iw = b.w != 0.0f ? b.w : 1.0f;
    m_pVertPos[i] = VKVect{b.x / iw, b.y / iw, b.z / iw, 0.0f};
    if (b.w < wmin) wmin = b.w;
    if (b.w > wmax) wmax = b.w;
  }
  for (int i = 0; m_pVertRGB && i < 16; i++) {
    float span = wmax - wmin;
    // Brightness grows with w, from 0 at the smallest to 0.9 * 0.2 = 0.18 at the largest, which
    // becomes byte 23. Equal w values would give a span of 0 and count as black.
    float g = span != 0.0f ? (m_buffer[i].w - wmin) * 0.9f / span * 0.2f : 0.0f;
    uint8_t c = VKTruncToByte(g * 128.0f);
    m_pVertRGB[i].r = m_pVertRGB[i].g = m_pVertRGB[i].b = c;
  }
}

void WJCube::BuildModell() {
  UpdatePoints();
  UpdateVertices();
  for (int32_t i = 0; m_pTri && i < 48 && i < m_NumTri; i++)
    m_pTri[i] = VKTriangle{m_faces[i][0], m_faces[i][1], m_faces[i][2]};
  // The colours' alpha bytes are never changed: full.
  for (int32_t i = 0; m_pVertRGB && i < m_NumVert; i++) m_pVertRGB[i].a = 128;
  if (m_pTriSet && m_NumTriSet > 0) m_pTriSet[0] = VKTriSet{0, 0, m_NumVert, 0, m_NumTri};
}

void WJCube::Render(VKMatrix &m) {
  if (CameraBrick()) UpdateVertices();
  QVVirtualModel::Render(m);
}

// --- lens reflection -----------------------------------------------------------------------------------

const QVLensReflection::Data QVLensReflection::m_data[] = {
    {5, 1.3f, 0, 0.18f, 0, 0.03125f, 0.0625f, 0, 0.03125f, 0.0625f},
    {32, 1.0f, 0.072f, 0.0774f, 0, 0, 0, 0.125f, 0.125f, 0.0625f},
    {32, 1.0f, 0.0774f, 0.0828f, 0.125f, 0.125f, 0.0625f, 0, 0, 0},
    {5, 0.55f, 0, 0.027f, 0, 0.0625f, 0.0625f, 0, 0.0625f, 0.125f},
    {5, 0.5f, 0, 0.09f, 0, 0.03125f, 0.0625f, 0, 0.03125f, 0.0625f},
    {5, 0.5f, 0.09f, 0.099f, 0, 0.03125f, 0.0625f, 0, 0, 0},
    {5, 0.45f, 0, 0.045f, 0, 0.0625f, 0.0625f, 0, 0.0625f, 0.0625f},
    {5, 0.2f, 0, 0.0288f, 0.1875f, 0.0625f, 0, 0.1875f, 0.0625f, 0},
    {5, 0.2f, 0.0288f, 0.036f, 0.1875f, 0.0625f, 0, 0, 0, 0},
    {5, 0.0f, 0, 0.0054f, 0.9375f, 0.9375f, 0.9375f, 0, 0, 0},
    {5, -0.3f, 0, 0.0072f, 0.5f, 0.5f, 0.5f, 0, 0, 0},
    {5, -0.3f, 0, 0.0144f, 0.5f, 0.5f, 0.5f, 0, 0, 0},
    {5, -0.6f, 0, 0.063f, 0.125f, 0.0625f, 0, 0.125f, 0.0625f, 0},
    {5, -0.65f, 0, 0.126f, 0, 0, 0, 0.1875f, 0.0625f, 0},
    {5, -0.65f, 0.126f, 0.1296f, 0.1875f, 0.0625f, 0.0625f, 0, 0, 0},
    {5, -0.7f, 0, 0.027f, 0.125f, 0.0625f, 0, 0.125f, 0.0625f, 0},
    {5, -0.9f, 0, 0.045f, 0, 0.0625f, 0, 0.0625f, 0.125f, 0},
    {5, -0.9f, 0.045f, 0.0504f, 0.0625f, 0.125f, 0, 0, 0, 0},
    {5, -0.95f, 0, 0.036f, 0.0625f, 0.0625f, 0.625f, 0, 0, 0},
    {5, -1.3f, 0, 0.18f, 0, 0, 0, 0, 0.0625f, 0},
    {5, -1.3f, 0.1692f, 0.18f, 0, 0, 0, 0.0625f, 0.09375f, 0},
    {5, -1.3f, 0.18f, 0.1908f, 0.0625f, 0.09375f, 0, 0, 0, 0},
    {64, -2.2f, 0.279f, 0.297f, 0, 0, 0, 0, 0.0625f, 0.125f},
    {64, -2.2f, 0.297f, 0.315f, 0.125f, 0.0625f, 0, 0, 0, 0},
    {-1, 0, 0, 0, 0, 0, 0, 0, 0, 0},
};

QVLensReflectionFactory QVLensReflectionFactoryInstance("QVLensReflection", &QVVirtualModelFactoryInstance);

VKBrickFactory *QVLensReflection::GetBrickFactory() { return &QVLensReflectionFactoryInstance; }
VKBrickFactory *QVLensReflection::Factory() { return &QVLensReflectionFactoryInstance; }

QVLensReflection::QVLensReflection() { m_RenderSetting = VKRS_GLOW | VKRS_FORCENOFOG; }
QVLensReflectionProps::QVLensReflectionProps() { m_RenderSetting = VKRS_GLOW | VKRS_FORCENOFOG; }

void QVLensReflection::Init(VKBrickProps *props) {
  if (props) VKBrick::Init(props);
  m_RenderType = 3;
  m_Transparency = 0.0f;
  int32_t verts = 0, tris = 0;
  // The table ends at the entry with polynum -1. An inner radius of 0 means a filled disc with a
  // centre vertex, otherwise a ring: a disc of 5 takes 6 vertices and 5 triangles, a ring of 32
  // takes 64 of each. UpdateVertices and BuildModell walk the table by the same rule, so all three
  // have to change together.
  for (const Data *e = m_data; e->polynum != -1; e++) {
    bool disc = e->innerrad == 0.0f;
    verts += disc ? e->polynum + 1 : 2 * e->polynum;
    tris += disc ? e->polynum : 2 * e->polynum;
  }
  m_NumVert = verts;
  m_NumTri = tris;
  m_NumTriSet = 1;
  m_NumMaterial = 1;
  m_Alloc = QVALLOC_TRI | QVALLOC_COLOR;
  QVVirtualModel::Init();
  m_BoundingRad = 1.0f;
}

void QVLensReflection::OnActivate() { InvalidatePos(0); }

// Places the elements for the camera matrix K, as offsets from the camera in world axes. Returns
// the cosine of the angle between the view direction and the light, or 0 when the light is too far
// off centre; Render takes 0 as nothing to draw.
float QVLensReflection::UpdateVertices(VKMatrix &K) {
  const VKVect L = GetAbsMatrix().t;
  const VKVect D = L - K.t;
  const VKVect &X = K.vx, &Y = K.vy, &Z = K.vz;
  const float depth = Z * D;
  VKVect dn;
  dn.Normalize(D);
  const float c = Z * dn;
  // The limit of 0.8 is an angle of about 37 degrees. It also means that depth is positive for the
  // division below.
  if (c < 0.8f) return 0.0f;
  const VKVect P = D - Z * depth;
  const VKVect S = P / depth;
  if (!m_pVertPos) return c;
  int32_t v = 0;
  for (const Data *e = m_data; e->polynum != -1; e++) {
    const int32_t n = e->polynum;
    // S is the light's sideways offset at depth 1, so the elements line up through the centre of
    // the view: dist 1 lies on the light, 0 in the centre and negative values on the far side.
    // With S at 0.2, a dist of -0.5 lands at -0.1.
    const VKVect E = Z + S * e->dist;
    const float step = VK_2PI_LOW / (float)n;
    const bool disc = e->innerrad == 0.0f;
    if (disc) m_pVertPos[v++] = VKVect{E.x, E.y, E.z, 0.0f};
    for (int32_t i = 0; i < n; i++) {
      float a = 0.15707962f + (float)i * step;
      VKVect R = X * VKCos(a) + Y * VKSin(a);
      if (!disc) m_pVertPos[v++] = E + R * e->innerrad;
      m_pVertPos[v++] = E + R * e->outerrad;
    }
  }
  for (int32_t i = 0; i < v; i++) m_pVertPos[i].w = 0.0f;
  return c;
}

void QVLensReflection::Render(VKMatrix &) {
  VKBrick *camera = CameraBrick();
  if (!camera) return;
  const VKVect Q = camera->GetAbsMatrix().t, L = GetAbsMatrix().t;
  // Nothing is drawn while the line from the camera to the light is blocked.
  if (LineBlocked(Q, L, 17)) return;
  VKMatrix K = camera->GetAbsMatrix();
  float c = UpdateVertices(K);
  if (c == 0.0f) return;
  // The alpha starts from 0 at the limit, so the reflection does not pop in: a cosine of 0.8 gives
  // f = 1 and alpha 0, 0.9 gives f = 0.5 and alpha 0.75, and 1 gives nearly full alpha.
  float f = 1.0f - (c - 0.8f) * 5.0000005f;
  m_ModelAlpha = 1.0f - f * f;
  // The vertices are already in world axes, so only the camera's position may still be applied.
  K.ClearRotation();
  QVVirtualModel::Render(K);
}

// Colours and triangles are fixed here, while the positions are only a starting state that Render
// computes again before drawing. The running base index b must follow the order in which
// UpdateVertices writes its vertices.
void QVLensReflection::BuildModell() {
  VKMatrix K = CameraMatrix();
  if (!CameraBrick()) K.MakeIdentity();
  UpdateVertices(K);
  int32_t b = 0, t = 0;
  for (const Data *e = m_data; e->polynum != -1; e++) {
    const int32_t n = e->polynum;
    const VKColorRGB in = Colour128(e->innerred, e->innergreen, e->innerblue);
    const VKColorRGB out = Colour128(e->outerred, e->outergreen, e->outerblue);
    if (e->innerrad == 0.0f) {
      if (m_pVertRGB) {
        m_pVertRGB[b] = in;
        for (int32_t i = 1; i <= n; i++) m_pVertRGB[b + i] = out;
      }
      for (int32_t i = 0; m_pTri && i < n; i++)
        m_pTri[t++] = i < n - 1 ? VKTriangle{b, b + i + 1, b + i + 2} : VKTriangle{b, b + n, b + 1};
      b += n + 1;
    } else {
      for (int32_t i = 0; i < n; i++) {
        // The last side wraps round to the first: with n = 5, side 4 joins point 4 to point 0.
        // Inner and outer vertices alternate, so point i has its inner one at b + 2 * i and its
        // outer one right after it.
        int32_t j = (i + 1) % n;
        int32_t pi = b + 2 * i, qi = pi + 1, pj = b + 2 * j, qj = pj + 1;
        if (m_pVertRGB) m_pVertRGB[pi] = in, m_pVertRGB[qi] = out;
        if (m_pTri) {
          m_pTri[t++] = VKTriangle{pi, qi, pj};
          m_pTri[t++] = VKTriangle{qi, qj, pj};
        }
      }
      b += 2 * n;
    }
  }
  if (m_pTriSet && m_NumTriSet > 0) m_pTriSet[0] = VKTriSet{0, 0, m_NumVert, 0, m_NumTri};
}
