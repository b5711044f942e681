// Bubbles: the integer-angle helpers and the composite morph records.
#include "GAME/qvbubble.h"

#include <cmath>

#include "VK/vkanim.h"
#include "VK/vkgame.h"
#include "VK/vkmodel.h"
#include "VK/vkmorani.h"

// --- integer angles ------------------------------------------------------------------

int angletoy(VKVect &a, VKVect &b) {
  float f = atan2f(b.z - a.z, b.x - a.x) * 683565248.0f;  // 2^31 / pi in single precision
  // Half a turn either way is the angle -2^31.
  if (f >= 2147483648.0f) return INT32_MIN;
  // The upper limit was taken out above, so the value fits an int. The check is needed because pi
  // times the factor rounds to exactly 2^31 in single precision.
  return VKTruncToInt(f);
}

// The first factor gives radians, the second table steps, 16384 to a turn. A quarter turn, 2^30,
// gives 4096; -2^30 gives -4096, which the mask wraps to 12288.
int ROT_Index(int a) { return VKTruncToInt((float)a * 1.4629181e-9f * 2607.5945f) & 0x3FFF; }

namespace {

// Sine and cosine come from the same entry. One table step is 2^18 angle units, so smaller changes
// may leave a matrix as it was.
void Angle(int a, float &c, float &s) {
  int i = ROT_Index(a);
  c = VKCosTable[i];
  s = VKSinTable[i];
}

void Rows(VKMatrix *m, float xx, float xy, float xz, float yx, float yy, float yz, float zx, float zy, float zz) {
  m->vx.x = xx, m->vx.y = xy, m->vx.z = xz;
  m->vy.x = yx, m->vy.y = yy, m->vy.z = yz;
  m->vz.x = zx, m->vz.y = zy, m->vz.z = zz;
}

}  // namespace

void ROT_X(VKMatrix *m, int a) {
  float c, s;
  Angle(a, c, s);
  Rows(m, 1, 0, 0, 0, c, s, 0, -s, c);
}

// The vx row becomes (cos a, 0, sin a), the direction whose angletoy yaw is a, so a yaw from there
// can be passed straight in.
void ROT_Y(VKMatrix *m, int a) {
  float c, s;
  Angle(a, c, s);
  Rows(m, c, 0, s, 0, 1, 0, -s, 0, c);
}

void ROT_Z(VKMatrix *m, int a) {
  float c, s;
  Angle(a, c, s);
  Rows(m, c, s, 0, -s, c, 0, 0, 0, 1);
}

// In all four two-angle forms the rows are the second letter's matrix times the first letter's,
// here Z(a2) times Y(a1). The order matters: ROT_YX and ROT_XY differ even with matching angles.
void ROT_YZ(VKMatrix *m, int a1, int a2) {
  float c1, s1, c2, s2;
  Angle(a1, c1, s1);
  Angle(a2, c2, s2);
  Rows(m, c1 * c2, s2, s1 * c2, -c1 * s2, c2, -s1 * s2, -s1, 0, c1);
}

void ROT_YX(VKMatrix *m, int a1, int a2) {
  float c1, s1, c2, s2;
  Angle(a1, c1, s1);
  Angle(a2, c2, s2);
  Rows(m, c1, 0, s1, -s2 * s1, c2, s2 * c1, -c2 * s1, -s2, c2 * c1);
}

void ROT_XY(VKMatrix *m, int a1, int a2) {
  float c1, s1, c2, s2;
  Angle(a1, c1, s1);
  Angle(a2, c2, s2);
  Rows(m, c2, -s1 * s2, c1 * s2, 0, c1, s1, -s2, -s1 * c2, c1 * c2);
}

void ROT_ZX(VKMatrix *m, int a1, int a2) {
  float c1, s1, c2, s2;
  Angle(a1, c1, s1);
  Angle(a2, c2, s2);
  Rows(m, c1, s1, 0, -c2 * s1, c2 * c1, s2, s2 * s1, -s2 * c1, c2);
}

// --- composite morph records ------------------------------------------------------------

COMPMORPH::~COMPMORPH() {
  if (VKMesh *mesh = VKMeshOf(m_MeshRef.GetRes())) {
    VKMesh *parent = mesh->GetMorphParent();
    // Restored only while the mesh still shows this record's array. Positions set by someone else
    // since then are left in place.
    if (mesh->m_pVertPos == m_TmpVert) mesh->MorphVertPos(parent ? parent->m_pVertPos : nullptr);
    if (mesh->m_pVertNorm == m_TmpNorm) mesh->MorphVertNorm(parent ? parent->m_pVertNorm : nullptr);
  }
  VKMesh::FreeArray(m_TmpVert);
  VKMesh::FreeArray(m_TmpNorm);
}

int COMPMORPH_INIT(COMPMORPH *cm, VKModel *model, int id) {
  VKMesh *mesh = model ? model->GetMesh() : nullptr;
  if (!cm || !mesh) return 0;
  int32_t clone = mesh->CreateClone();
  // With no clone made, the model keeps its current mesh and the record works on that one. The
  // mesh is read back from the model below to cover both cases.
  if (clone) model->SetMesh(clone);
  cm->_Mesh = model->GetMesh();
  // Taken before the checks that can fail, so after a return of 0 the model still has its new mesh
  // and the record still refers to it.
  cm->m_MeshRef.Change(model->GetMeshID());
  VKBaseProps *t = vkpGame ? vkpGame->GetMapObj(id) : nullptr;
  int32_t type = VKCompMorphFactoryInstance.m_nType;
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
  // Must come last: it needs the length, the animation, both arrays and the mesh reference. With
  // no keys it shows nothing and 0 is returned.
  COMPMORPH_SETPHASE(cm, 0);
  return cm->SeqLength;
}

int COMPMORPH_SETPHASE(COMPMORPH *cm, int phase) {
  if (!cm) return 0;
  if (phase < 0) phase = 0;
  // With 10 keys, phase 12 becomes 9. With none it becomes -1, which the SeqLength test below
  // rejects before Morph is reached. A result of 0 can thus mean key 0 or nothing shown.
  if (phase > cm->SeqLength - 1) phase = cm->SeqLength - 1;
  VKMesh *mesh = VKMeshOf(cm->m_MeshRef.GetRes());
  if (cm->SeqLength <= 0 || !cm->_Res || !cm->m_TmpVert || !cm->m_TmpNorm || !mesh) return 0;
  cm->_Res->Morph(0, phase, cm->m_TmpVert, cm->m_TmpNorm);
  mesh->MorphVertPos(cm->m_TmpVert);
  mesh->MorphVertNorm(cm->m_TmpNorm);
  return phase;
}
