/*
 * Plays vertex animation on a model's mesh from two kinds of resource. One stores full arrays for
 * each phase and points the mesh straight into them; the other stores packed vertices, which are
 * decoded into work arrays that the mesh is then pointed at. Activating an act gives the model a
 * morph clone of its mesh and opens a morph on it, each execution shows the key for the current
 * time before advancing it, and deactivating ends the morph. Sequence and key become a phase
 * number through a shared index that answers -1 for what it can't resolve. Since meshes refer to
 * the arrays in place, a morph has to end before its arrays are freed.
 */
#include "VK/vkmorani.h"

#include <algorithm>

#include "VK/vkmodel.h"

namespace {
constexpr int32_t kSQDR = VKChunkTag("SQDR");
constexpr int32_t kMOIL = VKChunkTag("MOIL");
constexpr int32_t kCMIL = VKChunkTag("CMIL");

VKBrickFactory *ModelFactory() { return VKModel::Factory(); }

// The product of two counts read from a file, 0 when either is below 1.
int64_t Items(int32_t a, int32_t b) { return a > 0 && b > 0 ? (int64_t)a * b : 0; }

// The bytes argument is the size of one item in the file, which can differ from its size in
// memory: a vector is 12 bytes in the file, though VKVect has a fourth component. The check comes
// before the allocation because n is built from counts in the file.
template <class T>
T *NewArray(VKFile &file, int64_t n, int64_t bytes, const char *text) {
  if (n < 1) return nullptr;
  VKAnimCheckFits(file, n, bytes, text);
  return new T[(size_t)n];
}

// Arrays a mesh may point at are DMA-visible, since the render system
// references vertex data in place.
template <class T>
T *NewMeshArray(VKFile &file, int64_t n, int64_t bytes, const char *text) {
  if (n < 1) return nullptr;
  VKAnimCheckFits(file, n, bytes, text);
  return static_cast<T *>(VKMesh::AllocArray(sizeof(T) * (size_t)n));
}

int32_t Trunc(float t) { return VKTruncToInt(t); }
}  // namespace

// --- registration ---------------------------------------------------------------

VKMorphAnimResFactory VKMorphAnimResFactoryInstance;
VKMorphAnimFactory VKMorphAnimFactoryInstance("VKMorphAnim", ModelFactory);
VK_REGISTER_FIELDS(VKMorphAnim, VK_MORPHANIM_FIELDS)

VKNormalQuantizer vkNormalQuantizer;
namespace {
struct QuantizerInit {
  // The quantizer is defined above this object in the same source file, so it is constructed
  // before Create runs. The table is thus filled during static initialization.
  QuantizerInit() { vkNormalQuantizer.Create(7); }
} quantizerInit;
}  // namespace

VKCompMorphAnimFactory VKCompMorphAnimFactoryInstance;
VKCompMorphFactory VKCompMorphFactoryInstance("VKCompMorph", ModelFactory);
VK_PROP_TEMPLATE(VKCompMorph, VKPropResource, m_Morph)
VK_REGISTER_FIELDS(VKCompMorph, VK_COMPMORPH_FIELDS)

// --- shared helpers -----------------------------------------------------------------

VKModel *VKAnimOwnerModel(VKAct *act) {
  return act ? VKAnimObjAs<VKModel>(act->GetOwner(), VKModel::Factory()) : nullptr;
}

// On false L is left untouched, so callers set it beforehand and use it only after a true result.
bool VKAnimSeqLength(const VKAnimRes *res, int32_t s, int32_t &L) {
  VKAnimSeq *seq = res ? res->GetSeq() : nullptr;
  if (!seq || !seq->HasSeq(s)) return false;
  L = seq->GetSeqLength(s);
  return true;
}

// Zero counts make Phase answer -1 for each request, so an emptied index can still be queried.
void VKPhaseIndex::Free() {
  delete[] m_SeqList;
  delete[] m_KeyList;
  m_SeqList = m_KeyList = nullptr;
  m_nSeqNum = m_nKeyNum = m_nPhaseNum = 0;
}

void VKPhaseIndex::Load(VKFile &file, int32_t S, int32_t K, int32_t P) {
  Free();
  m_SeqList = VKAnimReadInts(file, S);
  m_KeyList = VKAnimReadInts(file, K);
  // Negative counts from the file are stored as 0, which makes the range tests in Phase reject
  // everything.
  m_nSeqNum = std::max(S, 0);
  m_nKeyNum = std::max(K, 0);
  m_nPhaseNum = std::max(P, 0);
}

// A sequence number selects a start in the key list, and the key is added to it. With starts {0,
// 4}, sequence 1 and key 2 read entry 6, whose value is the phase. Only the ends of the whole key
// list are tested, so keeping k inside its sequence is up to the caller.
int32_t VKPhaseIndex::Phase(int32_t s, int32_t k) const {
  if (s < 0 || s >= m_nSeqNum || k < 0) return -1;
  // The start comes from the file, so the sum is made in 64 bits, where it can't overflow.
  int64_t i = (int64_t)m_SeqList[s] + k;
  if (i < 0 || i >= m_nKeyNum) return -1;
  int32_t p = m_KeyList[i];
  return p >= 0 && p < m_nPhaseNum ? p : -1;
}

// --- morph animation resource ----------------------------------------------------------

VKMorphAnimRes::~VKMorphAnimRes() { Free(); }

// Morph leaves meshes pointing into these arrays, so their morphs must have ended before this
// runs.
void VKMorphAnimRes::Free() {
  VKMesh::FreeArray(m_pVertPos);
  VKMesh::FreeArray(m_pVertNorm);
  VKMesh::FreeArray(m_pVertUV);
  VKMesh::FreeArray(m_pVertColor);
  VKMesh::FreeArray(m_pTri);
  VKMesh::FreeArray(m_pTriNorm);
  m_pVertPos = m_pVertNorm = m_pTriNorm = nullptr;
  m_pVertUV = nullptr;
  m_pVertColor = nullptr;
  m_pTri = nullptr;
  m_Index.Free();
  m_nVertNum = m_nFaceNum = 0;
}

int VKMorphAnimRes::Load(VKFile &file) {
  int32_t version = 0;
  file.ReadInt(version);
  if (version != VKMORPHANIM_VERSION) VKAnimLoadError("Invalid morph animation version.");
  int32_t id = 0;
  while (file.ReadChunkID(id)) {
    if (id == kSQDR) {
      m_SeqID.Load(file);
    } else if (id == kMOIL) {
      // A second chunk of this kind replaces the first, so the earlier arrays are released before
      // the new counts are read.
      Free();
      int32_t S = 0, K = 0, P = 0, V = 0, F = 0, flags = 0;
      file.ReadInt(S);
      file.ReadInt(K);
      file.ReadInt(P);
      file.ReadInt(V);
      file.ReadInt(F);
      file.ReadInt(flags);
      m_Index.Load(file, S, K, P);
      // The flags are the mesh's channel bits of the stored arrays.
      int64_t nv = Items(P, V), nf = Items(P, F);
      // The arrays follow one another in the file without tags of their own, so these reads must
      // keep this order. Each holds all phases back to back: 10 phases of 200 vertices make 2000
      // entries.
      if (nv > 0) {
        if (flags & VKMESH_POS) {
          m_pVertPos = NewMeshArray<VKVect>(file, nv, 12, "Bad vertex position.");
          file.ReadVertPos(m_pVertPos, (int)nv);
        }
        if (flags & VKMESH_NORM) {
          m_pVertNorm = NewMeshArray<VKVect>(file, nv, 12, "Bad normal vector.");
          file.ReadNormVect(m_pVertNorm, (int)nv);
        }
        if (flags & VKMESH_UV) {
          m_pVertUV = NewMeshArray<VKTexPos>(file, nv, 8, "Bad UV.");
          file.ReadTexPos(m_pVertUV, (int)nv);
        }
        if (flags & VKMESH_COLOR) {
          m_pVertColor = NewMeshArray<VKColorRGB>(file, nv, 12, "Bad color value.");
          file.ReadColor(m_pVertColor, (int)nv, 0);
        }
      }
      if (nf > 0) {
        if (flags & VKMESH_TRI) {
          m_pTri = NewMeshArray<VKTriangle>(file, nf, 12, "Bad integer vector.");
          // A triangle is read as three consecutive integers starting at v1, hence three times the
          // count.
          file.ReadIntVect(&m_pTri[0].v1, (int)(nf * 3));
        }
        if (flags & VKMESH_TRINORM) {
          m_pTriNorm = NewMeshArray<VKVect>(file, nf, 12, "Bad normal vector.");
          file.ReadNormVect(m_pTriNorm, (int)nf);
        }
      }
      // Counts are kept only as far as the phases were stored.
      m_nVertNum = nv > 0 ? V : 0;
      m_nFaceNum = nf > 0 ? F : 0;
    }
    // Skipping also passes over chunks with an unknown id, so they do not stop the load.
    file.SkipChunk();
  }
  return 1;
}

void VKMorphAnimRes::Morph(VKMesh *mesh, int32_t s, int32_t k) {
  if (!mesh || m_Index.Phase(s, k) < 0) return;
  // The mesh will read as many entries as it has vertices, so the resource must hold at least that
  // many per phase: a mesh of 100 is left alone by a resource of 80. Triangles are tested
  // separately, and may change when the vertices do not.
  if (mesh->m_nNumVert <= m_nVertNum) {
    if (m_pVertPos) mesh->MorphVertPos(GetVertPos(s, k));
    if (m_pVertNorm) mesh->MorphVertNorm(GetVertNorm(s, k));
    if (m_pVertUV) mesh->MorphVertUV(GetVertUV(s, k));
    if (m_pVertColor) mesh->MorphVertColor(GetVertColor(s, k));
  }
  if (mesh->m_nNumTri <= m_nFaceNum) {
    if (m_pTri) mesh->MorphTri(GetTri(s, k));
    if (m_pTriNorm) mesh->MorphTriNorm(GetTriNorm(s, k));
  }
}

// Blends two phases with weight t, unlike Morph, which switches to one. The smaller vertex count
// limits the work, so a mismatch shortens the blend instead of cancelling it. Only positions and
// normals take part; texture coordinates, colours and triangles stay as they are.
void VKMorphAnimRes::Morph2(VKMesh *mesh, int32_t s1, int32_t k1, int32_t s2, int32_t k2, float t) {
  if (!mesh || m_Index.Phase(s1, k1) < 0 || m_Index.Phase(s2, k2) < 0) return;
  int32_t n = std::min(mesh->m_nNumVert, m_nVertNum);
  if (n < 1) return;
  mesh->MorphVertPos2(GetVertPos(s1, k1), GetVertPos(s2, k2), n, t);
  if (m_pVertNorm) mesh->MorphVertNorm2(GetVertNorm(s1, k1), GetVertNorm(s2, k2), n, t);
}

// --- normal table -----------------------------------------------------------------------

void VKNormalQuantizer::Create(int32_t n) {
  size = 0;
  auto add = [this](float x, float y, float z) {
    if (size < kMax) table[size++] = VKVect{x, y, z, 0};
  };
  float d = VK_PI_LOW / (float)(2 * n);
  float a = 0;
  for (int32_t i = 0; i < n; i++, a += d) {
    float s, c;
    VKSinCos(a, s, c);
    // Rings shrink with the cosine of their height, so the angular step grows by the same factor
    // and neighbours stay about equally far apart.
    float step = d / c;
    // Ending a fifth of a step early avoids a last point that would almost coincide with the
    // first.
    float limit = VK_2PI_LOW - 0.2f * step;
    for (float b = 0; b < limit; b += step) {
      float sb, cb;
      VKSinCos(b, sb, cb);
      add(c * cb, s, c * sb);
      // The equator has no mirrored ring, since its entries would be duplicates.
      if (i > 0) add(c * cb, -s, c * sb);
    }
  }
  add(0, 1, 0);
  add(0, -1, 0);
}

// --- work record ----------------------------------------------------------------------------

void VKMorphAnimInfo::FreeWork() {
  VKMesh::FreeArray(m_TmpVert);
  VKMesh::FreeArray(m_TmpNorm);
  m_TmpVert = m_TmpNorm = nullptr;
  m_nTmpNum = 0;
}

// Any earlier work arrays are released first, so a record can be begun again. With n below 1 it
// gets no arrays, and WorkMesh then answers null.
void VKMorphAnimInfo::Begin(VKModel *model, int32_t n) {
  FreeWork();
  m_pModel = model;
  m_bSaved = false;
  if (n > 0) {
    m_TmpVert = static_cast<VKVect *>(VKMesh::AllocArray(sizeof(VKVect) * (size_t)n));
    m_TmpNorm = static_cast<VKVect *>(VKMesh::AllocArray(sizeof(VKVect) * (size_t)n));
    m_nTmpNum = n;
  }
  if (!model) return;
  // This may replace the model's mesh with a clone, so the mesh is fetched only afterwards.
  // Morphing then leaves the original mesh, which other models may use, untouched.
  model->BeginMorph(0);
  if (VKMesh *mesh = model->GetMesh()) {
    mesh->BeginMorph(this);
    m_bSaved = true;
  }
}

// The mesh may still point at the work arrays after Show, so its morph is ended before they are
// freed. m_bSaved keeps EndMorph from running on a mesh whose morph was not begun here.
void VKMorphAnimInfo::End() {
  if (m_pModel) {
    VKMesh *mesh = m_pModel->GetMesh();
    if (mesh && m_bSaved) mesh->EndMorph(this);
    m_pModel->EndMorph();
  }
  m_pModel = nullptr;
  m_bSaved = false;
  FreeWork();
}

// A mesh is returned only if the work arrays cover all its vertices. Show relies on this and does
// no checking itself.
VKMesh *VKMorphAnimInfo::WorkMesh() const {
  VKMesh *mesh = m_pModel ? m_pModel->GetMesh() : nullptr;
  return mesh && m_TmpVert && mesh->m_nNumVert <= m_nTmpNum ? mesh : nullptr;
}

void VKMorphAnimInfo::Show(VKMesh *mesh) const {
  mesh->MorphVertPos(m_TmpVert);
  mesh->MorphVertNorm(m_TmpNorm);
}

// --- compressed morph resource ----------------------------------------------------------------

VKCompMorphAnim::~VKCompMorphAnim() { delete[] m_VertexList; }

int VKCompMorphAnim::Load(VKFile &file) {
  int32_t version = 0;
  file.ReadInt(version);
  if (version != VKCOMPMORPH_VERSION) VKAnimLoadError("Invalid compressed morph animation version.");
  int32_t id = 0;
  while (file.ReadChunkID(id)) {
    if (id == kSQDR) {
      m_SeqID.Load(file);
    } else if (id == kCMIL) {
      int32_t S = 0, K = 0, P = 0, V = 0;
      file.ReadInt(S);
      file.ReadInt(K);
      file.ReadInt(P);
      file.ReadInt(V);
      file.ReadVector(m_Trans.x, m_Trans.y, m_Trans.z);
      file.ReadVector(m_Scale.x, m_Scale.y, m_Scale.z);
      m_Index.Load(file, S, K, P);
      delete[] m_VertexList;
      int64_t n = Items(P, V);
      // A packed vertex is one 4-byte integer, so the list is read as plain integers.
      m_VertexList = NewArray<VKCompVert>(file, n, 4, "Bad integer vector.");
      if (m_VertexList) file.ReadIntVect(reinterpret_cast<int *>(m_VertexList), (int)n);
      m_nVertexNum = n > 0 ? V : 0;
    }
    file.SkipChunk();
  }
  return 1;
}

// The work arrays are sized by the resource and not by the mesh, because decoding writes the
// resource's full vertex count.
void VKCompMorphAnim::BeginMorph(VKModel *model, VKMorphAnimInfo *info) { info->Begin(model, m_nVertexNum); }

void VKCompMorphAnim::EndMorph(VKMorphAnimInfo *info) { info->End(); }

// Both outputs need room for m_nVertexNum entries. An unknown phase leaves them unchanged.
void VKCompMorphAnim::Morph(int32_t s, int32_t k, VKVect *pos, VKVect *norm) {
  int32_t p = m_Index.Phase(s, k);
  if (p < 0 || !m_VertexList) return;
  const VKCompVert *v = m_VertexList + (int64_t)p * m_nVertexNum;
  for (int32_t i = 0; i < m_nVertexNum; i++) {
    VKCompVert w = v[i];
    // The low three bytes are x, y and z as steps of the scale from an origin. A byte of 128 with
    // scale 0.5 and translation -10 gives 54. The top byte takes no part in the position; the
    // whole word goes to VKCompNormal.
    pos[i].x = (float)(w & 0xFF) * m_Scale.x + m_Trans.x;
    pos[i].y = (float)(w >> 8 & 0xFF) * m_Scale.y + m_Trans.y;
    pos[i].z = (float)(w >> 16 & 0xFF) * m_Scale.z + m_Trans.z;
    norm[i] = VKCompNormal(w);
  }
}

void VKCompMorphAnim::Morph(VKMorphAnimInfo *info, int32_t s, int32_t k) {
  VKMesh *mesh = info->WorkMesh();
  // The second test covers a record begun with a smaller count than this resource decodes, where
  // writing would run past the arrays.
  if (!mesh || info->m_nTmpNum < m_nVertexNum) return;
  Morph(s, k, info->m_TmpVert, info->m_TmpNorm);
  info->Show(mesh);
}

// --- VKMorphAnim --------------------------------------------------------------------------------

namespace {
// The defaults the morph acts and their templates share.
template <class T>
void MorphDefaults(T &o) {
  o.m_Speed = 1.0f;
  // A loop count of -1 is not counted down, since only positive counts are, so it repeats without
  // end. A next sequence of -1 stays in the same sequence.
  o.m_LoopCount = -1;
  o.m_Nextseq = -1;
}
}  // namespace

VKMorphAnim::VKMorphAnim() { MorphDefaults(*this); }
VKMorphAnim::~VKMorphAnim() = default;
VKMorphAnimProps::VKMorphAnimProps() { MorphDefaults(*this); }
VKActFactory *VKMorphAnim::GetActFactory() { return &VKMorphAnimFactoryInstance; }
// The cast gives null for a resource of another class as well as for a missing one.
VKMorphAnimRes *VKMorphAnim::GetRes() const { return dynamic_cast<VKMorphAnimRes *>(m_MorphAnimID.m_ID.GetRes()); }

void VKMorphAnim::OnActivate() { OnActivate2(VKAnimOwnerModel(this)); }
void VKMorphAnim::OnDeactivate() { OnDeactivate2(VKAnimOwnerModel(this)); }
void VKMorphAnim::Execute() { Execute2(VKAnimOwnerModel(this)); }

void VKMorphAnim::OnActivate2(VKModel *model) {
  m_Time = 0;
  m_LoopsToGo = m_LoopCount;
  m_bSaved = false;
  if (model) {
    model->BeginMorph(0);
    if (VKMesh *mesh = model->GetMesh()) {
      mesh->BeginMorph(&m_MorphInfo);
      m_bSaved = true;
    }
  }
  int32_t L = 0;
  // Backward play starts just below the end: with 10 keys the time is 9.99, which truncates to the
  // last key, 9. Starting at 10 would ask for a key past the sequence.
  if (m_Speed < 0 && VKAnimSeqLength(GetRes(), m_Sequence, L)) m_Time = (float)L - 0.01f;
}

void VKMorphAnim::OnDeactivate2(VKModel *model) {
  if (!model) return;
  VKMesh *mesh = model->GetMesh();
  if (mesh && m_bSaved) mesh->EndMorph(&m_MorphInfo);
  m_bSaved = false;
  model->EndMorph();
}

void VKMorphAnim::Execute2(VKModel *model) {
  // A finished act no longer changes the mesh. With m_FAEWH set it stays quiet and the last shown
  // key remains; otherwise it sends its finish request.
  if (m_LoopsToGo == 0) {
    if (m_FAEWH == 0) Request(m_OnFinish, 1, 0, 1, 1);
    return;
  }
  VKMorphAnimRes *res = GetRes();
  int32_t L = 0;
  if (!VKAnimSeqLength(res, m_Sequence, L)) return;
  VKMesh *mesh = model ? model->GetMesh() : nullptr;
  // The key is shown before the time moves, so the first execution displays the starting key. The
  // time runs on even when there is no mesh.
  if (mesh) res->Morph(mesh, m_Sequence, Trunc(m_Time));
  m_Time += m_Speed;
  bool ended = false;
  // With 10 keys and speed 1, a time of 9.5 becomes 10.5 and wraps to 0.5, keeping the fraction.
  // If the last loop has just ended and m_FAEWH is set, it is pinned to 9 instead. Only one length
  // is taken off per execution.
  if (Trunc(m_Time) >= L) {
    if (m_LoopsToGo > 0) m_LoopsToGo--;
    if (m_LoopsToGo == 0 && m_FAEWH)
      m_Time = (float)(L - 1);
    else
      m_Time -= (float)L;
    ended = true;
  } else if (m_Time < 0) {
    if (m_LoopsToGo > 0) m_LoopsToGo--;
    if (m_LoopsToGo == 0 && m_FAEWH)
      m_Time = 0;
    else
      m_Time += (float)L;
    ended = true;
  }
  if (!ended) return;
  // A follow-up sequence takes the place of the finish request. The wrapped time carries over into
  // it.
  if (m_Nextseq >= 0)
    m_Sequence = (int32_t)m_Nextseq;
  else
    Request(m_OnFinish, 1, 0, 0, 1);
}

// --- VKCompMorph ----------------------------------------------------------------------------------

VKCompMorph::VKCompMorph() { MorphDefaults(*this); }
VKCompMorph::~VKCompMorph() = default;
VKCompMorphProps::VKCompMorphProps() { MorphDefaults(*this); }
VKActFactory *VKCompMorph::GetActFactory() { return &VKCompMorphFactoryInstance; }

// The resource is named by the template and not by the act, so acts built on one template share
// its data and differ only in their time and work record.
VKCompMorphAnim *VKCompMorph::GetRes() const {
  const VKCompMorphProps &t = VKTemplateOf<VKCompMorphProps>(this, VKCompMorphFactoryInstance);
  return dynamic_cast<VKCompMorphAnim *>(t.m_Morph.m_ID.GetRes());
}

void VKCompMorph::OnActivate() { OnActivate2(VKAnimOwnerModel(this)); }

void VKCompMorph::OnActivate2(VKModel *model) {
  m_Time = 0;
  m_LoopsToGo = m_LoopCount;
  VKCompMorphAnim *res = GetRes();
  // Without a resource there is no vertex count to size the work arrays, so the morph is not
  // begun.
  if (!res) return;
  res->BeginMorph(model, &m_MorphInfo);
  int32_t L = 0;
  // Backward play starts exactly on the last key here, 9.0 for a sequence of 10.
  if (m_Speed < 0 && VKAnimSeqLength(res, m_Sequence, L)) m_Time = (float)(L - 1);
}

void VKCompMorph::OnDeactivate() {
  if (VKCompMorphAnim *res = GetRes()) res->EndMorph(&m_MorphInfo);
}

void VKCompMorph::Execute() {
  if (m_LoopsToGo == 0) {
    // Unless it is to freeze on its last key, a finished act deactivates itself, which ends the
    // morph through OnDeactivate.
    if (m_Freeze == 0) Deactivate(1);
    return;
  }
  VKCompMorphAnim *res = GetRes();
  int32_t L = 0;
  if (!VKAnimSeqLength(res, m_Sequence, L)) return;
  res->Morph(&m_MorphInfo, m_Sequence, Trunc(m_Time));
  m_Time += m_Speed;
  // The time to stay at if the act freezes: the last key when running forward, 0 when running
  // backward. It is chosen here but applied last, as the loop count that decides on freezing is
  // only lowered below.
  float hold;
  if (Trunc(m_Time) >= L) {
    m_Time -= (float)L;
    hold = (float)(L - 1);
  } else if (m_Time < 0) {
    m_Time += (float)L;
    hold = 0;
  } else {
    // Inside the sequence nothing has ended, so the loop count and the sequence are left alone.
    return;
  }
  if (m_LoopsToGo > 0) m_LoopsToGo--;
  if (m_Nextseq >= 0) m_Sequence = (int32_t)m_Nextseq;
  if (m_LoopsToGo == 0 && m_Freeze) m_Time = hold;
}

// Gives a position array that belongs to the mesh and can be written without touching data shared
// with a resource or another mesh. An array the mesh already owns is returned as it is. A new one
// is not filled here, so the caller must write all its vertices.
VKVect *VKAnimOwnVertPos(VKMesh *mesh) {
  int32_t n = mesh->m_nNumVert;
  if (n < 1) return nullptr;
  if (mesh->OwnsChannel(VKMESH_POS)) return mesh->m_pVertPos;
  auto *a = static_cast<VKVect *>(VKMesh::AllocArray(sizeof(VKVect) * (size_t)n));
  // If the mesh refuses the array, it is still ours to free. After success it must not be freed by
  // the caller.
  if (!mesh->SetVertPos(a, n, 0)) {
    VKMesh::FreeArray(a);
    return nullptr;
  }
  return a;
}
