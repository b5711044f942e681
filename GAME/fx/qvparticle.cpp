// The pooled particle system.
#include "GAME/fx/qvparticle.h"

#include "GAME/core/creaturekit.h"
#include "GAME/core/zuvogame.h"
#include "VK/vkcamera.h"
#include "VK/vkgame.h"
#include "VK/vkmat.h"
#include "VK/vkmesh.h"
#include "VK/vkrender.h"
#include "VK/vkres.h"

namespace {

// A direction on the unit sphere from a random azimuth and an elevation
// that crowds towards the equator: (cos a cos e, sin e, sin a cos e).
VKVect SphereDirection() {
  // With s at 0.5 the elevation is a quarter of a right angle, 22.5 degrees instead of 45; the
  // sign is put back by hand because squaring loses it.
  const float a = TRRandFrac() * VK_2PI - VK_PI;
  const float s = 2.0f * TRRandFrac() - 1.0f;
  const float e = (s < 0.0f ? -s * s : s * s) * (VK_PI * 0.5f);
  return VKVect{QVCos(a) * QVCos(e), QVSin(e), QVSin(a) * QVCos(e), 0.0f};
}

// A radius factor that favours the rim: (1 - r^2) / 2.
float DiscRadius() {
  // The factor runs from 0.5 at r = 0 through 0.375 at r = 0.5 to 0 at r = 1. As it never passes
  // one half, the spawn sizes it multiplies in Generate are full widths, not radii.
  const float r = TRRandFrac();
  return (1.0f - r * r) * 0.5f;
}

}  // namespace

QVParticle2000Factory QVParticle2000FactoryInstance("QVParticle2000", &QVVirtualModelFactoryInstance);
VK_REGISTER_FIELDS(QVParticle2000, QV_PARTICLE2000_FIELDS)

QVParticle2000::QVParticle2000() {
// The emitter and its props class expand the same field list, so a default changed in the header
// reaches both.
#define QV_PARTICLE2000_DEFAULT(Kind, name, value) QVInstanceDefault(name, value);
  QV_PARTICLE2000_FIELDS(QV_PARTICLE2000_DEFAULT)
#undef QV_PARTICLE2000_DEFAULT
  m_RenderType = 3;
}

QVParticle2000Props::QVParticle2000Props() {
#define QV_PARTICLE2000_DEFAULT(Kind, name, value) QVTemplateDefault(name, value);
  QV_PARTICLE2000_FIELDS(QV_PARTICLE2000_DEFAULT)
#undef QV_PARTICLE2000_DEFAULT
}

QVParticle2000::~QVParticle2000() {
  // The live and free lists only link records inside m_pBuffer, so this one delete frees every
  // particle and no list needs walking.
  delete[] m_pBuffer;
  delete[] m_pTrisetBuffers;
  m_pBuffer = m_chain = m_free = nullptr;
  m_pTrisetBuffers = nullptr;
}

VKBrickFactory *QVParticle2000::GetBrickFactory() { return &QVParticle2000FactoryInstance; }
VKBrickFactory *QVParticle2000::Factory() { return &QVParticle2000FactoryInstance; }

QVParticleStruct *QVParticle2000::GetFree() { return QVPoolTake(m_free, m_chain); }

void QVParticle2000::ClearChain() { QVPoolReset(m_pBuffer, Pool(), m_free, m_chain); }

// The frame's index kept inside the frames, whatever the start frame or a
// looping step beyond the frame count made of it.
int32_t QVParticle2000::FrameIndex(float frame) const {
  // With 4 frames, 2.9 gives 2, 6.0 gives 3 and -1.0 gives 0, so the result can index the triangle
  // sets directly.
  int32_t i = VKTruncToInt(frame);
  if (i < 0) i = 0;
  if (i >= Frames()) i = Frames() - 1;
  return i;
}

void QVParticle2000::Init() {
  // Init may run again on a built emitter. From here until ClearChain both lists still point into
  // the freed buffer, so nothing in between may touch them.
  delete[] m_pBuffer;
  // An empty pool (a size below 1) makes no particles and no mesh.
  m_maxparticles = TRBoundPool(this, "m_maxparticles", m_maxparticles, kTRCountMax * 16);
  m_pBuffer = Pool() ? new QVParticleStruct[Pool()] : nullptr;
  // One frame per texture phase; at least one, also for a material without
  // phases.
  VKMaterial *mat = m_materialid.GetID() ? VKMaterialOf(vkCache->GetRes(m_materialid.GetID())) : nullptr;
  const int32_t frames = mat && mat->GetNumPhases() > 1 ? mat->GetNumPhases() : 1;
  // Frames() reads this count, so it has to be set before anything asks for a frame index.
  m_NumTriSet = frames;
  delete[] m_pTrisetBuffers;
  m_pTrisetBuffers = new QVParticleTrisetStruct[frames];
  ClearChain();
  // Each particle is a quad of its own with unshared corners: a pool of 100 takes 200 triangles
  // and 400 vertices. The counts must be set before CreateModell.
  m_NumTri = 2 * Pool();
  m_NumVert = 4 * Pool();
  m_NumMaterial = frames;
  m_Alloc = QVALLOC_UV | QVALLOC_COLOR | QVALLOC_TRI;
  CreateModell();
  // Without a mesh of its own the emitter keeps a null m_pMesh, and Render then returns before
  // drawing.
  m_pMesh = nullptr;
  if (OwnMesh()) BuildModell();
  m_BoundingRad = m_boundingrad;
  if (!m_pMesh) return;
  const float r = m_boundingrad;
  m_pMesh->m_Sphere.r = r;
  // The bounds come from the property alone, not from where particles really are, so m_boundingrad
  // must be large enough for the whole effect.
  m_pMesh->m_Extent = VKBox{-r, -r, -r, r, r, r};
  if (!mat || !m_pMesh->m_idMats) return;
  // The phase is set on the material, so frames drawn together each need their own clone. Clone i
  // shows phase i and belongs to triangle set i, as BuildModell ties them.
  for (int32_t i = 0; i < frames && i < m_pMesh->m_nNumMaterial; i++) {
    m_pMesh->m_idMats[i].Change(mat->CreateClone());
    if (VKMaterial *clone = VKMaterialOf(m_pMesh->m_idMats[i].GetRes())) {
      clone->SetActPhase(i);
      clone->SetTransparency(m_transparency);
    }
  }
}

void QVParticle2000::Init(VKBrickProps *props) {
  // The props go in before Init() because that sizes the pool and picks the material from the
  // fields. Null props build with whatever the fields already hold.
  if (props) VKBrick::Init(props);
  Init();
}

void QVParticle2000::BuildModell() {
  m_pMesh = OwnMesh() ? GetMesh() : nullptr;
  if (!m_pMesh) return;
  UpdateMembers();
  if (!m_pTriSet || !m_pTri || !m_pVertUV) return;
  for (int32_t i = 0; i < m_NumTriSet; i++) {
    m_pTriSet[i] = VKTriSet{};
    m_pTriSet[i].m_nMaterial = i;
  }
  for (int32_t i = 0; i < Pool(); i++) {
    const int32_t k = 4 * i;
    // Corners run upper left, upper right, lower left, lower right. Both triangles share the
    // diagonal from k + 1 to k + 2 and wind the same way. Indices and texture corners are written
    // only here; Render has to fill positions in this same corner order.
    m_pTri[2 * i] = VKTriangle{k, k + 2, k + 1};
    m_pTri[2 * i + 1] = VKTriangle{k + 1, k + 2, k + 3};
    m_pVertUV[k] = VKTexPos{0, 0};
    m_pVertUV[k + 1] = VKTexPos{1, 0};
    m_pVertUV[k + 2] = VKTexPos{0, 1};
    m_pVertUV[k + 3] = VKTexPos{1, 1};
  }
  // Fade types other than 0 put the fade into the vertex alpha in Render, so the mesh has to be
  // drawn with vertex alpha for them.
  m_RenderSetting = (int32_t)m_renderflags | (m_fadetype != 0 ? VKRS_VERTEXALPHA : 0);
  m_BoundingRad = m_boundingrad;
}

// The end of the next emission state: now + base + a random part, and the
// state taken.
void QVParticle2000::Schedule(int32_t base, int32_t rnd, int32_t state) {
  // At frame 1000, a base of 400 and a random part of 37 give 1437. The sum is unsigned, like the
  // frame count it is compared with in Execute.
  m_durationad = (uint32_t)TRExecFrame() + (uint32_t)base + (uint32_t)QVBelow(rnd);
  m_state = state;
}

void QVParticle2000::OnActivate() {
  // Starting from the present position keeps the first Execute from taking the way from an old
  // place as one frame's movement.
  m_oldpos = GetAbsMatrix().t;
  if (m_particlestate == 0)
    m_state = -1;
  else
    BeginSchedule();
  m_died = 0;
  m_actrate = m_rate;
  m_ratefrac = 0.0f;
  m_animmax = (float)Frames();
  m_prevvy = VKVect{0, 1, 0, 0};
}

void QVParticle2000::Start() {
  ClrFlag(VKF_HIDDEN);
  // An inactive brick runs OnActivate here first; its schedule is replaced.
  Activate();
  // Needed even right after Activate: with m_particlestate 0, OnActivate leaves the state at -1
  // and nothing would be emitted.
  BeginSchedule();
  m_actrate = m_rate;
  m_ratefrac = 0.0f;
}

// A burst from now on, or first the start delay (ending a frame early).
void QVParticle2000::BeginSchedule() {
  if (m_startdelay == 0 && m_startdelayrnd == 0) {
    Schedule(m_duration, m_durationrnd, 0);
  } else {
    Schedule(m_startdelay, m_startdelayrnd, 1);
    m_durationad -= 1;
  }
}

void QVParticle2000::Stop() {
  SetFlag(VKF_HIDDEN);
  Deactivate();
  m_state = -1;
}

void QVParticle2000::Generate(VKMatrix &m) {
  const float X = m_pxrnd, Y = m_pyrnd, Z = m_pzrnd;
  VKVect o;
  // Shapes 1 and 2 are a filled ball and its shell, 3 and 4 a disc and its rim in the xz plane, 5
  // and 6 a cylinder along z, with 6 moved by m_pzrnd. Balls use m_pxrnd for both x and z; a disc
  // takes its z width from m_pyrnd. A shell width of 5 puts particles 2.5 from the centre.
  switch ((int32_t)m_gentype) {
    case 0:
      o.x = QVCentred(X);
      o.y = QVCentred(Y);
      o.z = QVCentred(Z);
      break;
    case 1: {
      const VKVect d = SphereDirection();
      const float f = DiscRadius();
      o = VKVect{d.x * f * X, d.y * f * Y, d.z * f * X, 0.0f};
      break;
    }
    case 2: {
      const VKVect d = SphereDirection();
      o = VKVect{d.x * X * 0.5f, d.y * Y * 0.5f, d.z * X * 0.5f, 0.0f};
      break;
    }
    case 3: {
      const float a = TRRandFrac() * VK_2PI - VK_PI;
      const float f = DiscRadius();
      o = VKVect{QVCos(a) * f * X, 0.0f, QVSin(a) * f * Y, 0.0f};
      break;
    }
    case 4: {
      const float a = TRRandFrac() * VK_2PI - VK_PI;
      o = VKVect{QVCos(a) * X * 0.5f, 0.0f, QVSin(a) * Y * 0.5f, 0.0f};
      break;
    }
    case 5:
    case 6: {
      const float f = DiscRadius();
      const float z = QVCentred(Y);
      const float a = TRRandFrac() * VK_2PI - VK_PI;
      o = VKVect{QVCos(a) * f * X, QVSin(a) * f * X, m_gentype == 6 ? z + Z : z, 0.0f};
      break;
    }
    default:
      break;  // unknown shapes: no offset
  }
  VKVect v{m_vx + QVCentred(m_vxrnd), m_vy + QVCentred(m_vyrnd), m_vz + QVCentred(m_vzrnd), 0.0f};
  const VKVect &cf = m_centerforce, &cfr = m_centerforcernd;
  const float gx = cf.x + QVCentred(cfr.x);
  const float gy = cf.y + QVCentred(cfr.y);
  const float gz = cf.z + QVCentred(cfr.z);
  // The centre force acts once, at birth, as a speed proportional to the offset: an offset of 2
  // with a force of 0.05 adds 0.1 per frame outwards. A negative force pulls inwards.
  v.x += o.x * gx;
  v.y += o.y * gy;
  v.z += o.z * gz;
  // In this mode offset and velocity are kept along world axes, so both are turned by the
  // emitter's rotation. The particle also inherits the emitter's last movement times m_followmul;
  // m_oldpos still holds the previous frame's position because Execute updates it only after
  // emitting.
  if (m_relativeto == 0) {
    m.Trf3x3(o, o);
    m.Trf3x3(v, v);
    v += (m.t - m_oldpos) * (m_followmul + QVCentred(m_followmulrnd));
  }
  // m_waterlevel is measured from the emitter's height, like o.y. A positive m_checkwater keeps
  // only offsets below the surface, a negative one those at or above it. The test comes before
  // GetFree, since a record taken and then refused would stay in the live list unfilled.
  if (m_checkwater > 0 && m_waterlevel <= o.y) return;
  if (m_checkwater < 0 && o.y < m_waterlevel) return;
  QVParticleStruct *p = GetFree();
  if (!p) return;
  const float T = m_transparency;
  p->m_vp = o;
  p->m_va = v;
  p->m_ad = (uint32_t)TRExecFrame() + (uint32_t)(int32_t)m_lifespan + (uint32_t)QVBelow(m_lifespanrnd);
  p->m_state = 0;
  p->m_scalex = m_scalex + QVOneSided(m_scalexrnd);
  p->m_scaley = m_scaley + QVOneSided(m_scaleyrnd);
  p->m_scalemul = m_scalemul + QVCentred(m_scalemulrnd);
  p->m_angle = m_angle + QVCentred(m_anglernd);
  p->m_angleadd = m_angleadd + QVCentred(m_angleaddrnd);
  // This is the result of one fade-in step from full transparency: 0.9375 for a target of 0 and a
  // rate of 0.0625. A rate of 1 starts at the target itself.
  p->m_transparency = 1.0f - (1.0f - T) * m_fadeinrate;
  p->m_animframe = m_startframe + QVOneSided(m_startframernd);
  p->m_animadd = m_animadd + QVOneSided(m_animaddrnd);
  p->m_triset = FrameIndex(p->m_animframe);
  // Execute has already counted the survivors when it emits, so a newborn adds itself here to get
  // a quad in the next drawing.
  if (m_pTrisetBuffers) m_pTrisetBuffers[p->m_triset].num++;
}

void QVParticle2000::Execute() {
  const uint32_t now = (uint32_t)TRExecFrame();
  const int32_t frames = Frames();
  for (int32_t i = 0; m_pTrisetBuffers && i < frames; i++) m_pTrisetBuffers[i].num = 0;
  VKMatrix &W = GetAbsMatrix();
  const VKVect P = W.t;
  // Offsets are relative to the emitter, so its movement is taken off them to leave particles
  // where they are in the world. If it moves 3 along x, an offset of 5 becomes 2 before the
  // particle's own velocity. In the other mode d is zero and particles travel with the emitter.
  const VKVect d = m_relativeto == 0 ? P - m_oldpos : VKVect{};
  const float T = m_transparency;
  const float M = m_animmax;
  // link points at the pointer that leads to the current record, so the head and later records are
  // unlinked the same way.
  QVParticleStruct **link = &m_chain;
  while (QVParticleStruct *p = *link) {
    bool removed = false;
    int32_t st = p->m_state;
    if (st == 0) {
      // The step covers a fixed share of the remaining distance and would never quite arrive, so
      // m_faderound ends it. With the defaults this takes 60 frames after birth. The end of life
      // is tested only in state 1, so a particle still fading in outlives m_ad.
      p->m_transparency -= (p->m_transparency - T) * m_fadeinrate;
      if (p->m_transparency <= T + m_faderound) p->m_state = st = 1;
    }
    if (st == 1) {
      // The fading out begins in the next frame.
      if (now >= p->m_ad) {
        // A rate of exactly 1 removes the particle in this frame instead of spending one more in
        // state 2.
        if (m_fadeoutrate == 1.0f)
          removed = true;
        else
          p->m_state = 2;
      }
    } else if (st == 2) {
      p->m_transparency += (1.0f - p->m_transparency) * m_fadeoutrate;
      removed = p->m_transparency >= 1.0f - m_faderound;
    }
    p->m_va.x *= m_slowdown;
    p->m_va.y *= m_slowdown;
    p->m_va.z *= m_slowdown;
    // Drag comes before gravity, so falling settles at m_gravity / (1 - m_slowdown): 0.01 / 0.05 =
    // 0.2 per frame with the defaults.
    p->m_va.y += m_gravity;
    p->m_vp += p->m_va - d;
    p->m_angle += p->m_angleadd;
    p->m_angleadd *= m_angleslowdown;
    p->m_scalex *= p->m_scalemul;
    p->m_scaley *= p->m_scalemul;
    // The growth factor drifts back to 1, so growing or shrinking dies away: 1.1 at 0.02 becomes
    // 1.098.
    p->m_scalemul += (1.0f - p->m_scalemul) * m_scaleslowdown;
    if (frames >= 2) {
      float &f = p->m_animframe;
      // Types 0 and 1 run forwards, 2 and 3 backwards; the even ones hold the end frame and the
      // odd ones loop. With 4 frames, 3.5 plus 1 holds at 3 for type 0 and wraps to 0.5 for type
      // 1.
      switch ((int32_t)m_animtype) {
        case 0:
          f += p->m_animadd;
          if (f >= M) f = M - 1.0f;
          break;
        case 1:
          f += p->m_animadd;
          if (f >= M) f -= M;
          break;
        case 2:
          f -= p->m_animadd;
          if (f < 0.0f) f = 0.0f;
          break;
        case 3:
          f -= p->m_animadd;
          if (f < 0.0f) f += M;
          break;
        default:
          break;
      }
      p->m_triset = FrameIndex(f);
    }
    if (removed) {
      *link = p->m_next;
      // The old m_next has to be passed on to *link before it is overwritten here. link itself
      // stays put, as it already leads to the next record.
      p->m_next = m_free;
      m_free = p;
      continue;
    }
    if (m_pTrisetBuffers) m_pTrisetBuffers[p->m_triset].num++;
    link = &p->m_next;
  }

  bool emitted = false;
  switch (m_state) {
    case 0: {
      const float n = m_actrate + QVOneSided(m_raternd);
      int32_t k = VKTruncToInt(n);
      // The remainder is saved up: a steady rate of 0.5 makes one particle every second frame.
      m_ratefrac += n - (float)k;
      if (m_ratefrac >= 1.0f) {
        m_ratefrac -= 1.0f;
        k++;
      }
      if (m_checkwater != 0) {
        VKVect at = P;
        // Sampled once per frame before the births and stored relative to the emitter, the form
        // Generate compares with.
        m_waterlevel = QVWaterLevel(at) - P.y;
      }
      for (int32_t i = 0; i < k; i++) Generate(W);
      emitted = true;
      m_actrate *= m_ratemul;
      // With m_die set the emitter goes to state 2, which ignores the deadline and waits for the
      // live list to empty. Otherwise it pauses and starts a new burst at the full m_rate.
      if (now >= m_durationad) Schedule(m_delay, m_delayrnd, m_die != 0 ? 2 : 1);
      break;
    }
    case 1:
      if (now >= m_durationad) {
        Schedule(m_duration, m_durationrnd, 0);
        m_actrate = m_rate;
      }
      break;
    case 2:
      if (!m_chain) {
        if (m_die == 1) {
          m_died = 1;
          SetFlag(VKF_DELETE);
        } else if (m_die == 2) {
          Stop();
        }
      }
      break;
    default:
      break;
  }
  // Only now, as the particle pass and Generate both needed the previous position.
  m_oldpos = P;
  // One line per frame with something alive or emitting, for replays.
  if (m_chain || emitted) {
    int32_t live = 0;
    for (const QVParticleStruct *p = m_chain; p; p = p->m_next) live++;
    TRTrace("particles %d live %d", (int)GetID(), (int)live);
  }
}

void QVParticle2000::Render(VKMatrix &m) {
  if (!vkpGame || !vkpGame->m_pCamera) return;
  if (!m_pMesh || !m_pTriSet || !m_pTrisetBuffers || !m_pVertPos || !m_pVertRGB) return;
  // Every frame's quads one contiguous run of slots, frame 0 first.
  int32_t s = 0;
  for (int32_t i = 0; i < m_NumTriSet; i++) {
    QVParticleTrisetStruct &e = m_pTrisetBuffers[i];
    // The clamp keeps the runs together within the pool. Counts of 3 and 2 put the second frame at
    // slot 3, so at triangle 6 and vertex 12.
    const int32_t num = e.num < 0 ? 0 : (e.num > Pool() - s ? Pool() - s : e.num);
    m_pTriSet[i].m_nFirstTri = 2 * s;
    m_pTriSet[i].m_nNumTri = 2 * num;
    m_pTriSet[i].m_nFirstVert = 4 * s;
    m_pTriSet[i].m_nNumVert = 4 * num;
    e.pvertex = m_pVertPos + 4 * s;
    e.pcolor = m_pVertRGB + 4 * s;
    s += num;
  }
  VKVect R, U;
  if (m_parentmatrix != 0) {
    R = m.vx;
    U = m.vy;
  } else {
    const VKVect K = vkpGame->m_pCamera->GetAbsMatrix().vz;
    // The up axis last used is kept and eased an eighth of the way towards world up, then made
    // square to the view again, so the quads turn gradually as the camera moves.
    m_prevvy += (VKVect{0, 1, 0, 0} - m_prevvy) * 0.125f;
    R.CrossProduct(m_prevvy, K);
    R.Normalize();
    m_prevvy.CrossProduct(K, R);
    U = m_prevvy;
  }
  if (m_relativeto != 0) {
    // The model matrix will turn these vertices when drawn, so the axes are turned back first to
    // come out as intended.
    m.TransposedTrf(R, R);
    m.TransposedTrf(U, U);
  }
  for (QVParticleStruct *p = m_chain; p; p = p->m_next) {
    QVParticleTrisetStruct &e = m_pTrisetBuffers[p->m_triset];
    const VKTriSet &set = m_pTriSet[p->m_triset];
    // A particle made after the last count has no slot this frame.
    if (e.pvertex + 4 > m_pVertPos + set.m_nFirstVert + set.m_nNumVert) continue;
    const float a = p->m_angle, sx = p->m_scalex, sy = p->m_scaley;
    const VKVect &c = p->m_vp;
    VKVect *v = e.pvertex;
    switch ((int32_t)m_particletype) {
      case 1: {
        const VKVect H = (R * QVCos(a) + U * QVSin(a)) * sx;
        const VKVect V = (R * -QVSin(a) + U * QVCos(a)) * sy;
        v[0] = c - H + V;
        v[1] = c + H + V;
        v[2] = c - H - V;
        v[3] = c + H - V;
        break;
      }
      case 2: {
        const float b = a - VK_PI * 0.25f;
        // The corner is rotated first and then stretched along the fixed axes, so unequal scales
        // keep their directions while the quad spins. Shape 1 turns its stretched sides along
        // instead.
        const VKVect C1 = R * (sx * QVCos(b)) + U * (sy * QVSin(b));
        const VKVect C2 = R * (-sx * QVSin(b)) + U * (sy * QVCos(b));
        v[0] = c - C1;
        v[1] = c + C2;
        v[2] = c - C2;
        v[3] = c + C1;
        break;
      }
      default: {  // the square, also for unknown shapes
        const float b = a - VK_PI * 0.25f;
        // m_scalex is half the diagonal here, so a scale of 2 gives a half side of about 1.41;
        // m_scaley is unused.
        const VKVect C1 = (R * QVCos(b) + U * QVSin(b)) * sx;
        const VKVect C2 = (R * -QVSin(b) + U * QVCos(b)) * sx;
        v[0] = c - C1;
        v[1] = c + C2;
        v[2] = c - C2;
        v[3] = c + C1;
        break;
      }
    }
    // Full strength is 128: a transparency of 0.25 gives 96. The colour properties count only with
    // fade type 0.
    const float q = 1.0f - p->m_transparency;
    // Colour fade with fade type 0; every other type fades by alpha.
    const VKColorRGB col =
        m_fadetype == 0
            ? VKColorRGB{VKTruncToByte(q * m_red * 128.0f), VKTruncToByte(q * m_green * 128.0f),
                         VKTruncToByte(q * m_blue * 128.0f), 128}
            : VKColorRGB{128, 128, 128, VKTruncToByte(q * 128.0f)};
    for (int k = 0; k < 4; k++) e.pcolor[k] = col;
    e.pvertex += 4;
    e.pcolor += 4;
  }
  VKMatrix L = m;
  // These offsets already lie along world axes, so only the emitter's position may be applied. The
  // copy leaves the caller's matrix unchanged.
  if (m_relativeto == 0) L.ClearRotation();
  if (VKRenderSystem *rs = VKGetRenderSystem()) rs->RenderModel(this, L);
}
