// Bubbles: the integer-angle helpers, the composite morph records and the
// pooled bubble system.
#include "GAME/fx/qvbubble.h"

#include <cmath>

#include "GAME/core/creaturekit.h"
#include "GAME/core/qvwhirl.h"
#include "GAME/core/zuvogame.h"
#include "VK/vkanim.h"
#include "VK/vkcamera.h"
#include "VK/vkgame.h"
#include "VK/vkmat.h"
#include "VK/vkmesh.h"
#include "VK/vkmodel.h"
#include "VK/vkmorani.h"
#include "VK/vkrender.h"
#include "VK/vkres.h"

// --- integer angles ------------------------------------------------------------------

ANGLE angletoy(VKVect &a, VKVect &b) {
  float f = atan2f(b.z - a.z, b.x - a.x) * 683565248.0f;  // 2^31 / pi in single precision
  // Half a turn either way is the angle 2^31.
  if (f >= 2147483648.0f) return 0x80000000u;
  // A negative result wraps into the unsigned word: a quarter turn toward -z gives about -2^30,
  // which is stored as 3 x 2^30.
  return (ANGLE)VKTruncToInt(f);
}

// The first factor turns the angle word into radians (pi / 2^31), the second turns radians into
// table steps (16384 / 2 pi). A quarter turn, 2^30, lands near entry 4096; -2^30 lands near -4096,
// which the mask folds to 12288.
int ROT_Index(int a) { return VKTruncToInt((float)a * 1.4629181e-9f * 2607.5945f) & 0x3FFF; }

namespace {

// Reading the word as signed makes angles from half a turn up negative; the mask in ROT_Index
// brings them back into the table. Cosine and sine use the same index, so both move in steps of
// 1/16384 turn.
void Angle(ANGLE a, float &c, float &s) {
  int i = ROT_Index((int32_t)a);
  c = VKCosTable[i];
  s = VKSinTable[i];
}

void Rows(VKMatrix *m, float xx, float xy, float xz, float yx, float yy, float yz, float zx, float zy, float zz) {
  m->vx.x = xx, m->vx.y = xy, m->vx.z = xz;
  m->vy.x = yx, m->vy.y = yy, m->vy.z = yz;
  m->vz.x = zx, m->vz.y = zy, m->vz.z = zz;
}

}  // namespace

void ROT_X(VKMatrix *m, ANGLE a) {
  float c, s;
  Angle(a, c, s);
  Rows(m, 1, 0, 0, 0, c, s, 0, -s, c);
}

// The x row becomes (cos a, 0, sin a), so an angle from angletoy points that row along the
// measured direction: a quarter turn, 2^30, gives (0, 0, 1), which is +z.
void ROT_Y(VKMatrix *m, ANGLE a) {
  float c, s;
  Angle(a, c, s);
  Rows(m, c, 0, s, 0, 1, 0, -s, 0, c);
}

void ROT_Z(VKMatrix *m, ANGLE a) {
  float c, s;
  Angle(a, c, s);
  Rows(m, c, s, 0, -s, c, 0, 0, 0, 1);
}

// The rows are the ROT_Z matrix of a2 times the ROT_Y matrix of a1, multiplied out: the x row is
// c2 * (c1, 0, s1) + s2 * (0, 1, 0). The other two-angle functions follow the same pattern, the
// second letter's matrix times the first letter's.
void ROT_YZ(VKMatrix *m, ANGLE a1, ANGLE a2) {
  float c1, s1, c2, s2;
  Angle(a1, c1, s1);
  Angle(a2, c2, s2);
  Rows(m, c1 * c2, s2, s1 * c2, -c1 * s2, c2, -s1 * s2, -s1, 0, c1);
}

void ROT_YX(VKMatrix *m, ANGLE a1, ANGLE a2) {
  float c1, s1, c2, s2;
  Angle(a1, c1, s1);
  Angle(a2, c2, s2);
  Rows(m, c1, 0, s1, -s2 * s1, c2, s2 * c1, -c2 * s1, -s2, c2 * c1);
}

// With a2 = 0 the rows reduce to ROT_X of a1, with a1 = 0 to ROT_Y of a2; a change of sign here
// must keep both true.
void ROT_XY(VKMatrix *m, ANGLE a1, ANGLE a2) {
  float c1, s1, c2, s2;
  Angle(a1, c1, s1);
  Angle(a2, c2, s2);
  Rows(m, c2, -s1 * s2, c1 * s2, 0, c1, s1, -s2, -s1 * c2, c1 * c2);
}

void ROT_ZX(VKMatrix *m, ANGLE a1, ANGLE a2) {
  float c1, s1, c2, s2;
  Angle(a1, c1, s1);
  Angle(a2, c2, s2);
  Rows(m, c1, s1, 0, -c2 * s1, c2 * c1, s2, s2 * s1, -s2 * c1, c2);
}

// --- composite morph records ------------------------------------------------------------

COMPMORPH::~COMPMORPH() {
  if (VKMesh *mesh = VKMeshOf(m_MeshRef.GetRes())) {
    VKMesh *parent = mesh->GetMorphParent();
    // Redirects the mesh only while it still reads this record's array; if something else has been
    // put there since, it stays. Without a parent the pointer becomes null rather than pointing at
    // freed memory.
    if (mesh->m_pVertPos == m_TmpVert) mesh->MorphVertPos(parent ? parent->m_pVertPos : nullptr);
    if (mesh->m_pVertNorm == m_TmpNorm) mesh->MorphVertNorm(parent ? parent->m_pVertNorm : nullptr);
  }
  VKMesh::FreeArray(m_TmpVert);
  VKMesh::FreeArray(m_TmpNorm);
}

// Works in stages: clone the mesh, find the template, check its animation, allocate the arrays,
// show key 0. A return of 0 from a later stage still leaves the model with its cloned mesh.
int COMPMORPH_INIT(COMPMORPH *cm, VKModel *model, int id) {
  VKMesh *mesh = model ? model->GetMesh() : nullptr;
  if (!cm || !mesh) return 0;
  int32_t clone = mesh->CreateClone();
  // A clone id of 0 leaves the model on its current mesh, and the record then works with that one.
  if (clone) model->SetMesh(clone);
  cm->_Mesh = model->GetMesh();
  cm->m_MeshRef.Change(model->GetMeshID());
  VKBaseProps *t = vkpGame ? vkpGame->GetMapObj(id) : nullptr;
  int32_t type = VKCompMorphFactoryInstance.m_nType;
  // The type test has to come before the static_cast, because the id may name a map object of
  // another kind. It fails too while the factory has no type number.
  cm->compmorp = t && type && t->IsDerivedFrom(type) ? static_cast<VKCompMorphProps *>(t) : nullptr;
  cm->_Res = cm->compmorp ? dynamic_cast<VKCompMorphAnim *>(cm->compmorp->m_Morph.m_ID.GetRes()) : nullptr;
  if (!cm->_Res) return 0;
  // The mesh reads the decoded arrays up to its own vertex count.
  int32_t n = cm->_Res->m_nVertexNum;
  if (n < 1 || !cm->_Mesh || n != cm->_Mesh->m_nNumVert) return 0;
  VKAnimSeq *seq = cm->_Res->GetSeq();
  cm->SeqLength = seq ? seq->GetSeqLength(0) : 0;
  VKMesh::FreeArray(cm->m_TmpVert);
  VKMesh::FreeArray(cm->m_TmpNorm);
  cm->m_TmpVert = static_cast<VKVect *>(VKMesh::AllocArray(sizeof(VKVect) * (size_t)n));
  cm->m_TmpNorm = static_cast<VKVect *>(VKMesh::AllocArray(sizeof(VKVect) * (size_t)n));
  // Also points the mesh at the new arrays, so they are filled before anything can read them
  // through it.
  COMPMORPH_SETPHASE(cm, 0);
  return cm->SeqLength;
}

// Decodes one key into the record's arrays and points the mesh at them. With 10 keys, phase 12
// shows key 9 and phase -3 shows key 0. A return of 0 can mean either key 0 or nothing shown.
int COMPMORPH_SETPHASE(COMPMORPH *cm, int phase) {
  if (!cm) return 0;
  if (phase < 0) phase = 0;
  if (phase > cm->SeqLength - 1) phase = cm->SeqLength - 1;
  VKMesh *mesh = VKMeshOf(cm->m_MeshRef.GetRes());
  // With no keys the clamp above has made phase -1, so this test must stand before the decoding.
  // It also catches arrays that were not allocated.
  if (cm->SeqLength <= 0 || !cm->_Res || !cm->m_TmpVert || !cm->m_TmpNorm || !mesh) return 0;
  cm->_Res->Morph(0, phase, cm->m_TmpVert, cm->m_TmpNorm);
  mesh->MorphVertPos(cm->m_TmpVert);
  mesh->MorphVertNorm(cm->m_TmpNorm);
  return phase;
}

// --- the pooled bubble system ----------------------------------------------------------------

QVBubble2000Factory QVBubble2000FactoryInstance("QVBubble2000", &QVVirtualModelFactoryInstance);
VK_REGISTER_FIELDS(QVBubble2000, QV_BUBBLE2000_FIELDS)

QVBubble2000::QVBubble2000() {
// The property list that declares and registers the members also supplies their defaults, so a
// property added to the list needs no further line here.
#define QV_BUBBLE2000_DEFAULT(Kind, name, value) QVInstanceDefault(name, value);
  QV_BUBBLE2000_FIELDS(QV_BUBBLE2000_DEFAULT)
#undef QV_BUBBLE2000_DEFAULT
}

QVBubble2000Props::QVBubble2000Props() {
#define QV_BUBBLE2000_DEFAULT(Kind, name, value) QVTemplateDefault(name, value);
  QV_BUBBLE2000_FIELDS(QV_BUBBLE2000_DEFAULT)
#undef QV_BUBBLE2000_DEFAULT
}

// Both lists run through records inside m_pBuffer, so their heads are cleared along with it.
QVBubble2000::~QVBubble2000() {
  delete[] m_pBuffer;
  m_pBuffer = nullptr;
  m_chain = m_free = nullptr;
}

VKBrickFactory *QVBubble2000::GetBrickFactory() { return &QVBubble2000FactoryInstance; }
VKBrickFactory *QVBubble2000::Factory() { return &QVBubble2000FactoryInstance; }

uint32_t QVBubble2000::Now() const { return (uint32_t)TRExecFrame(); }

VKVect QVBubble2000::EmitterPos() { return GetAbsMatrix().t; }

QVBubbleStruct *QVBubble2000::GetFree() { return QVPoolTake(m_free, m_chain); }

void QVBubble2000::ClearChain() { QVPoolReset(m_pBuffer, m_maxbubbles > 0 ? (int32_t)m_maxbubbles : 0, m_free, m_chain); }

// Restores the rate that Execute has been decaying and drops the fraction of a bubble carried over
// from earlier frames.
void QVBubble2000::Start() {
  m_durationad = Now() + (uint32_t)(int32_t)m_duration + (uint32_t)QVBelow(m_durationrnd);
  m_actrate = m_rate;
  m_ratefrac = 0.0f;
  m_substate = 0;
}

// Builds the pool, the mesh and the starting state from the properties, so these must hold their
// final values before the call. A second call frees the old pool and starts over with no live
// bubbles.
void QVBubble2000::Init() {
  // An empty pool (a size below 1) makes no bubbles and no mesh.
  m_maxbubbles = TRBoundPool(this, "m_maxbubbles", m_maxbubbles, kTRCountMax * 16);
  const int32_t n = m_maxbubbles;
  delete[] m_pBuffer;
  m_pBuffer = n ? new QVBubbleStruct[n] : nullptr;
  // The list heads must be reset right after the new allocation; until then they may still point
  // into the deleted buffer.
  ClearChain();
  // Each bubble is a quad of two triangles and four vertices: 100 bubbles take 200 triangles and
  // 400 vertices. These sizes must be set before CreateModell.
  m_NumTri = 2 * n;
  m_NumVert = 4 * n;
  m_NumTriSet = 2;
  m_NumMaterial = 2;
  m_Alloc = QVALLOC_UV | QVALLOC_COLOR | QVALLOC_TRI;
  CreateModell();
  if (OwnMesh()) BuildModell();
  m_oldpos = mtx.m_Value.t;
  m_durationad = Now() + (uint32_t)(int32_t)m_duration + (uint32_t)QVBelow(m_durationrnd);
  m_actrate = m_rate;
  m_ratefrac = 0.0f;
  if (m_raternd > 1.0f) m_raternd = 1.0f;
  // Shifts the property onto the substate numbering: the default 1 starts emitting (0), while 0
  // starts stopped (-1).
  m_substate = (int32_t)m_bubblestate - 1;
  m_whirlwait = m_bubbletype == 1 ? 1 : 0;
  AdaptToWhirl();
}

void QVBubble2000::AdaptToWhirl() {
  // Whirl bubbles take their flow from the field marker they sit under. A
  // system made from level data is linked below its parent only after its
  // Init: the adaptation then waits for the first activation.
  VKBrick *parent = GetParent();
  if (!m_whirlwait || !parent) return;
  // Cleared before the lookup, so the adaptation is tried once, even if the parent yields no flow.
  m_whirlwait = 0;
  QVWhirlFlow flow;
  if (QVWhirlFlowOf(parent, QVWhirlBrick::Factory(), flow)) QVWhirlAdapt(this, *this, flow);
}

void QVBubble2000::OnActivate() { AdaptToWhirl(); }

// The materials are assigned last because the mesh slots exist only after Init() has built the
// model. With null props the fields set by the caller are used as they are, which is how
// QVMakeBubbleSplash configures its system.
void QVBubble2000::Init(VKBrickProps *props) {
  if (props) VKBrick::Init(props);
  Init();
  VKMesh *mesh = OwnMesh() ? GetMesh() : nullptr;
  if (!mesh || !mesh->m_idMats || mesh->m_nNumMaterial < 2) return;
  // An empty material property keeps the plain material of its slot.
  if (m_materialid.GetID()) mesh->m_idMats[0].Change(m_materialid.GetID());
  if (const int32_t wave = m_materialidwave.GetID()) {
    mesh->m_idMats[1].Change(wave);
    // Rings lie flat in the x-z plane, so they need both faces to be seen from above and from
    // below.
    if (VKMaterial *mat = VKMaterialOf(vkCache->GetRes(wave))) mat->SetTwosided(1);
  }
}

// Writes the parts of the mesh that stay fixed: triangle indices, texture corners and the material
// of each set. Positions, colours and the triangle ranges are filled in by Render each time.
void QVBubble2000::BuildModell() {
  m_pMesh = OwnMesh() ? GetMesh() : nullptr;
  if (!m_pMesh) return;
  // Has to run before the member pointers are tested and used below.
  UpdateMembers();
  if (!m_pTriSet || !m_pTri || !m_pVertUV || m_NumTriSet < 2) return;
  m_pTriSet1 = m_pTriSet + 1;
  for (int k = 0; k < 2; k++) {
    m_pTriSet[k] = VKTriSet{};
    m_pTriSet[k].m_nMaterial = k;
    m_pTriSet[k].m_nNumVert = m_NumVert;
  }
  const int32_t n = m_NumVert / 4;
  for (int32_t i = 0; i < n; i++) {
    const int32_t k = 4 * i;
    // Bubble 1 owns vertices 4 to 7 and the triangles (4, 5, 6) and (5, 7, 6). The corner order,
    // low x first and then low y, must match v[0] to v[3] in Render, or the texture is twisted.
    m_pTri[2 * i] = VKTriangle{k, k + 1, k + 2};
    m_pTri[2 * i + 1] = VKTriangle{k + 1, k + 3, k + 2};
    m_pVertUV[k] = VKTexPos{0, 0};
    m_pVertUV[k + 1] = VKTexPos{1, 0};
    m_pVertUV[k + 2] = VKTexPos{0, 1};
    m_pVertUV[k + 3] = VKTexPos{1, 1};
  }
  m_RenderSetting = (int32_t)m_renderflags;
  m_BoundingRad = m_boundingrad;
}

// Picks a spawn offset, rejects it at the surface, then takes a record and sets its fields. The
// offset ends in world axes: shapes 1, 4, 5 and 6 are drawn in the emitter's axes and turned by
// its rotation, shapes 0, 2 and 3 ignore that rotation.
void QVBubble2000::Generate() {
  const VKVect P = EmitterPos();
  VKVect o;
  const VKMatrix &R = GetAbsMatrix();
  switch ((int32_t)m_gentype) {
    case 0: {
      o.x = QVCentred(m_pxrnd);
      o.y = QVCentred(m_pyrnd);
      o.z = QVCentred(m_pzrnd);
      break;
    }
    case 1: {
      VKVect l;
      l.x = QVCentred(m_pxrnd);
      l.y = QVCentred(m_pyrnd);
      l.z = QVCentred(m_pzrnd);
      R.Trf3x3(l, o);
      break;
    }
    // The two radii are random, so points fall inside the ellipsoid; shape 3 uses fixed radii and
    // stays on its surface.
    case 2: {
      const float a = QVCentred(m_pxrnd);
      const float b = QVCentred(m_pyrnd);
      const float th = QVOneSided(VK_2PI);
      const float ph = QVOneSided(VK_2PI);
      o = VKVect{QVCos(th) * QVCos(ph) * a, QVSin(ph) * b, QVSin(th) * QVCos(ph) * a, 0.0f};
      break;
    }
    case 3: {
      const float th = QVOneSided(VK_2PI) - VK_PI;
      const float ph = QVOneSided(VK_2PI) - VK_PI;
      o = VKVect{QVCos(th) * QVCos(ph) * m_pxrnd, QVSin(ph) * m_pyrnd, QVSin(th) * QVCos(ph) * m_pxrnd, 0.0f};
      break;
    }
    // An ellipse in the emitter's x-z plane, filled because its radii are random; shape 5 keeps to
    // the rim.
    case 4: {
      const float a = QVCentred(m_pxrnd);
      const float b = QVCentred(m_pyrnd);
      const float th = QVOneSided(VK_2PI) - VK_PI;
      const VKVect l{QVCos(th) * a, 0.0f, QVSin(th) * b, 0.0f};
      R.Trf3x3(l, o);
      break;
    }
    case 5: {
      const float th = QVOneSided(VK_2PI) - VK_PI;
      const VKVect l{QVCos(th) * m_pxrnd, 0.0f, QVSin(th) * m_pyrnd, 0.0f};
      R.Trf3x3(l, o);
      break;
    }
    // A disc across the emitter's z axis, spread along that axis by m_pyrnd and shifted by
    // m_pzrnd. The splash act steers this shape.
    case 6: {
      const float a = QVCentred(m_pxrnd);
      const float b = QVCentred(m_pyrnd);
      const float th = QVOneSided(VK_2PI) - VK_PI;
      const VKVect l{QVCos(th) * a, QVSin(th) * a, b + m_pzrnd, 0.0f};
      R.Trf3x3(l, o);
      break;
    }
    default:
      break;  // unknown shapes: no offset
  }
  // With the surface at 10 and the emitter at 8, an offset of 2 or more upward is refused. Testing
  // before GetFree means no record is taken for a refused bubble.
  if (m_waterlevel - P.y <= o.y) return;
  QVBubbleStruct *b = GetFree();
  if (!b) return;
  b->m_vp = o;
  b->m_state = 0;
  b->m_ad = Now() + (uint32_t)(int32_t)m_lifespan + (uint32_t)QVBelow(m_lifespanrnd);
  float size;
  // A power above 1 favours small bubbles: with power 2, a random fraction of 0.5 adds only a
  // quarter of m_sizernd.
  if (m_sizepower != 0.0f)
    size = m_size + m_sizernd * powf(TRRandFrac(), m_sizepower);
  else
    size = m_size + QVOneSided(m_sizernd);
  b->m_size = size;
  b->m_scalex = b->m_scaley = size * 0.5f;
  const float fm = m_followmul, cf = m_centerforce;
  const float vx = m_vx + QVCentred(m_vxrnd);
  const float vy = m_vy + QVCentred(m_vyrnd);
  const float vz = m_vz + QVCentred(m_vzrnd);
  // m_oldpos still holds the previous frame's position here, so the difference is the emitter's
  // last movement, of which m_followmul passes on a share. A positive m_centerforce pushes bubbles
  // outward, in proportion to their offset.
  b->m_vs.x = (P.x - m_oldpos.x) * fm + vx + o.x * cf;
  b->m_vs.y = (P.y - m_oldpos.y) * fm + vy + o.y * cf;
  b->m_vs.z = (P.z - m_oldpos.z) * fm + vz + o.z * cf;
  b->m_va = VKVect{};
  b->m_ry = QVOneSided(VK_2PI);
  b->m_rz = QVOneSided(VK_2PI);
  b->m_ryadd = QVWrap2Pi(m_turbulencerot + QVOneSided(m_turbulencerotrnd));
  b->m_rzadd = QVWrap2Pi(m_turbulencerot + QVOneSided(m_turbulencerotrnd));
  b->m_turbulence = m_turbulence + QVOneSided(m_turbulencernd);
  b->m_waterlevel = m_waterlevel;
  // Growth goes with the square of the size: size 0.05 at speed 2 gives 0.005 per frame.
  b->m_wavespeed = size * size * m_wavespeed;
  b->m_transparency = 0.0f;
  b->m_triset = 0;
}

// Runs one frame: advance the emission period, create the due bubbles, then move, age and count
// every live record. The two counts left behind fix the buffer layout that Render uses.
void QVBubble2000::Execute() {
  m_triset0num = m_triset1num = 0;
  const uint32_t now = Now();
  bool emit = false;
  switch (m_substate) {
    case 0:
      if (now < m_durationad) {
        // m_die is looked at only when an emitting period ends; a pausing or stopped system does
        // not react to it at once.
        emit = true;
      } else if (m_die != 0) {
        m_substate = 2;
      } else {
        m_durationad = now + (uint32_t)(int32_t)m_delay + (uint32_t)QVBelow(m_delayrnd);
        m_substate = 1;
      }
      break;
    case 1:
      if (now >= m_durationad) {
        m_durationad = now + (uint32_t)(int32_t)m_duration + (uint32_t)QVBelow(m_durationrnd);
        m_actrate = m_rate;
        m_substate = 0;
      }
      break;
    case 2:
      // Deletion waits until the last live bubble has gone, so none vanishes abruptly.
      if (!m_chain) SetFlag(VKF_DELETE);
      break;
    default:
      break;
  }
  VKVect P = EmitterPos();
  if (emit) {
    // Called on each emitting frame, even when the camera is too far away for bubbles to be made,
    // so rate and remainder keep advancing. With the defaults the rate falls 4, 3.6, 3.24 and so
    // on.
    const int32_t k = QVDueCount(m_actrate, m_raternd, m_ratefrac);
    m_waterlevel = m_checkwater != 0 ? QVWaterLevel(P) : 1000000.0f;
    if (QVCameraWithin(P, m_workingdist))
      for (int32_t i = 0; i < k; i++) Generate();
    m_actrate *= m_ratemul;
  }
  // Offsets are relative to the emitter, so its movement is subtracted to leave bubbles in place
  // in the world. Bubbles born this frame are shifted as well and so start from the emitter's
  // previous position.
  const VKVect D{P.x - m_oldpos.x, P.y - m_oldpos.y, P.z - m_oldpos.z, 0.0f};
  // Points at the pointer leading to the current record, so a record can be unlinked without
  // keeping its predecessor.
  QVBubbleStruct **link = &m_chain;
  while (QVBubbleStruct *b = *link) {
    QVBubbleStruct *next = b->m_next;
    float t = b->m_transparency;
    bool dies = false;
    if (b->m_state == 0) {
      if (now >= b->m_ad) {
        if (m_faderate == 0.0f) {
          dies = true;
        } else {
          t = 0.0f;
          b->m_state = 1;
        }
      }
    } else if (b->m_state == 1) {
      // Covers a fixed share of the remaining distance to 1 each frame. At 0.125 it goes 0.125,
      // 0.234 and so on, passing 0.98 after 30 frames. The negated test also ends a bubble whose
      // value is not a number.
      t = (1.0f - t) * m_faderate + t;
      dies = !(t < 0.98f);
    } else if (b->m_state == 2) {
      b->m_scalex += b->m_wavespeed;
      b->m_scaley = b->m_scalex;
      t = (1.0f - t) * m_wavefade + t;
      dies = !(t < 0.98f);
    }
    // A bubble whose life or fade ends here goes at once, wherever it is.
    if (dies) {
      *link = next;
      // The link stays where it is, since it already leads to the next record; the freed one
      // becomes the first to be reused.
      b->m_next = m_free;
      m_free = b;
      continue;
    }
    // Closes 1/64 of the gap to a target rising speed each frame. With the default gravity and
    // force, size 0.05 aims at 0.1 + 0.05 * 8 = 0.5; the later slowdown keeps the real speed below
    // that.
    b->m_vs.y += (m_gravity + b->m_size * m_sizeforcemul - b->m_vs.y) / 64.0f;
    b->m_ry = QVWrap2Pi(b->m_ry + b->m_ryadd);
    b->m_rz = QVWrap2Pi(b->m_rz + b->m_rzadd);
    const float T = b->m_turbulence;
    b->m_vs.x += QVCos(b->m_ry) * T;
    b->m_vs.y += QVSin(b->m_rz) * T;
    b->m_vs.z += QVSin(b->m_ry) * T;
    b->m_vs.x += b->m_va.x;
    b->m_vs.y += b->m_va.y;
    b->m_vs.z += b->m_va.z;
    const float sd = m_slowdown;
    b->m_vs.x *= sd;
    b->m_vs.y *= sd;
    b->m_vs.z *= sd;
    b->m_va.x *= sd;
    b->m_va.y *= sd;
    b->m_va.z *= sd;
    b->m_vp.x -= D.x;
    b->m_vp.y -= D.y;
    b->m_vp.z -= D.z;
    // Rings no longer move by their velocity; they only keep their world position through the
    // shift above.
    if (b->m_triset == 0) {
      b->m_vp.x += b->m_vs.x;
      b->m_vp.y += b->m_vs.y;
      b->m_vp.z += b->m_vs.z;
      // Compares world heights, hence the added P.y. A bubble already fading is caught too and
      // starts afresh as a ring with its own fade.
      if (b->m_waterlevel <= b->m_vp.y + P.y) {
        if (m_wavefade == 0.0f) {
          dies = true;
        } else {
          t = 0.0f;
          b->m_scalex = b->m_scaley = b->m_size * m_wavesizemul;
          b->m_triset = 1;
          b->m_state = 2;
        }
      }
    }
    b->m_transparency = t;
    // A second removal is needed because reaching the surface is known only after the move.
    // Counting below it keeps dead records out of Render's ranges.
    if (dies) {
      *link = next;
      b->m_next = m_free;
      m_free = b;
      continue;
    }
    if (b->m_triset == 0)
      m_triset0num++;
    else
      m_triset1num++;
    link = &b->m_next;
  }
  // Updated last, because both Generate and the shift above need the previous position.
  m_oldpos = P;
  // One line per frame with something alive or emitting, for replays.
  if (m_chain || emit)
    TRTrace("bubbles %d live %d rings %d", (int)GetID(), (int)m_triset0num, (int)m_triset1num);
}

void QVBubble2000::Render(VKMatrix &m) {
  VKMesh *mesh = GetMesh();
  if (!mesh || !m_pTriSet1 || !m_pVertPos || !m_pVertRGB) return;
  const float r = m_BoundingRad;
  mesh->m_Extent = VKBox{-r, -r, -r, r, r, r};
  const int32_t live = m_triset0num + m_triset1num;
  // Rising bubbles come first, rings after them. With 3 rising and 2 rings, the first set has
  // triangles 0 to 5, the second 6 to 9, and ring vertices start at 12.
  m_pTriSet[0].m_nFirstTri = 0;
  m_pTriSet[0].m_nNumTri = 2 * m_triset0num;
  m_pTriSet1->m_nFirstTri = 2 * m_triset0num;
  m_pTriSet1->m_nNumTri = 2 * m_triset1num;
  m_pTriSet[0].m_nNumVert = m_pTriSet1->m_nNumVert = 4 * live;
  VKMatrix C;
  C.MakeIdentity();
  if (vkpGame && vkpGame->m_pCamera)
    C = vkpGame->m_pCamera->GetAbsMatrix();
  else if (vkpGame)
    C = vkpGame->mtxCamera;
  // Rising bubbles are spanned by the camera's x and y axes and so face the viewer; rings use the
  // world x and z axes and lie level.
  const VKVect axes[2][2] = {{C.vx, C.vy}, {VKVect{1, 0, 0, 0}, VKVect{0, 0, 1, 0}}};
  int32_t next[2] = {0, 4 * m_triset0num};
  // The counts are the last Execute's; a record beyond them is not drawn.
  const int32_t limit[2] = {4 * m_triset0num, 4 * live};
  for (QVBubbleStruct *b = m_chain; b; b = b->m_next) {
    const int s = b->m_triset ? 1 : 0;
    if (next[s] + 4 > limit[s]) continue;
    const VKVect X = axes[s][0], Y = axes[s][1];
    const VKVect &p = b->m_vp;
    const float sx = b->m_scalex, sy = b->m_scaley;
    VKVect *v = m_pVertPos + next[s];
    v[0] = VKVect{p.x - X.x * sx - Y.x * sy, p.y - X.y * sx - Y.y * sy, p.z - X.z * sx - Y.z * sy, 0.0f};
    v[1] = VKVect{p.x + X.x * sx - Y.x * sy, p.y + X.y * sx - Y.y * sy, p.z + X.z * sx - Y.z * sy, 0.0f};
    v[2] = VKVect{p.x - X.x * sx + Y.x * sy, p.y - X.y * sx + Y.y * sy, p.z - X.z * sx + Y.z * sy, 0.0f};
    v[3] = VKVect{p.x + X.x * sx + Y.x * sy, p.y + X.y * sx + Y.y * sy, p.z + X.z * sx + Y.z * sy, 0.0f};
    // Fading darkens the colour while the fourth byte stays fixed: transparency 0 gives 128, 0.5
    // gives 64.
    const uint8_t g = (uint8_t)VKTruncToInt((1.0f - b->m_transparency) * 128.0f);
    for (int k = 0; k < 4; k++) m_pVertRGB[next[s] + k] = VKColorRGB{g, g, g, 0x80};
    next[s] += 4;
  }
  VKMatrix L = m;
  // The offsets are already in world axes, so turning them by the emitter's rotation would
  // misplace them.
  L.ClearRotation();
  if (live > 0)
    if (VKRenderSystem *rs = VKGetRenderSystem()) rs->RenderModel(this, L);
}
