// Meshes.
#include "VK/vkmesh.h"

#include <cmath>
#include <cstring>

#include "VK/diag.h"
#include "VK/vkfile.h"
#include "VK/vkmat.h"
#include "platform/ee/bus.h"

// Keeps a mesh's vertex, triangle and strip data as nine channels, plus triangle sets and material
// slots, and loads them from a chunked file. For each of these the mesh holds a current pointer,
// which readers use, and an own pointer, which decides what it frees. A clone or morph child can
// therefore read its parent's arrays until it gets its own. Load reads the chunks, checks counts
// and indices against each other, marks strip starts for world blocks and last computes the
// bounds. Code that swaps an array must keep pointer, ownership, count and capacity in step.
VKMeshFactory VKMeshFactoryInstance;

namespace {

constexpr int32_t kMPAR = VKChunkTag("MPAR");
constexpr int32_t kVERT = VKChunkTag("VERT");
constexpr int32_t kPOSI = VKChunkTag("POSI");
constexpr int32_t kNORM = VKChunkTag("NORM");
constexpr int32_t kUVUV = VKChunkTag("UVUV");
constexpr int32_t kVCOL = VKChunkTag("VCOL");
constexpr int32_t kVALP = VKChunkTag("VALP");
constexpr int32_t kTANG = VKChunkTag("TANG");
constexpr int32_t kVIND = VKChunkTag("VIND");
constexpr int32_t kTNOR = VKChunkTag("TNOR");
constexpr int32_t kSTRP = VKChunkTag("STRP");
constexpr int32_t kSTTA = VKChunkTag("STTA");
constexpr int32_t kMTYP = VKChunkTag("MTYP");
constexpr int32_t kTSET = VKChunkTag("TSET");
constexpr int32_t kSSET = VKChunkTag("SSET");
constexpr int32_t kMATS = VKChunkTag("MATS");

// Shared text for counts or indices that contradict each other; arrays too long for their chunk
// get the channel's own text.
const char *const kInvalid = "Invalid 3D-model data.";

// Channels in VKMorphInfo order: bit, element size in memory and in files,
// the count that sizes it (0 vertices, 1 triangles, 2 strip entries), and
// the reader's text for a short array.
enum { P_POS, P_NORM, P_UV, P_COLOR, P_ALPHA, P_TRI, P_TRINORM, P_STRIP, P_TRIIX };
struct ChannelInfo {
  int32_t bit;
  size_t size;
  int32_t fileSize;
  int count;
  const char *text;
};
// Indexed by the P_ values, as are Pointer, m_pOwn and m_nCap, so the rows must stay in enum
// order. Memory and file sizes differ for vectors: 100 positions take 1200 bytes in the file but
// 1600 in memory, because each VKVect has a fourth float.
constexpr ChannelInfo kChannel[9] = {
    {VKMESH_POS, sizeof(VKVect), 12, 0, "Bad vertex position."},
    {VKMESH_NORM, sizeof(VKVect), 12, 0, "Bad normal vector."},
    {VKMESH_UV, sizeof(VKTexPos), 8, 0, "Bad UV."},
    {VKMESH_COLOR, sizeof(VKColorRGB), 12, 0, "Bad color value."},
    {VKMESH_ALPHA, sizeof(float), 4, 0, "Bad real vector."},
    {VKMESH_TRI, sizeof(VKTriangle), 12, 1, "Bad integer vector."},
    {VKMESH_TRINORM, sizeof(VKVect), 12, 1, "Bad normal vector."},
    {VKMESH_STRIP, sizeof(int16_t), 2, 2, "Bad short integer vector."},
    {VKMESH_TRIIX, sizeof(uint16_t), 2, 1, "Bad short integer vector."},
};

// Never returns, so the checks that call it need no error path and the code after them may rely on
// the tested condition.
[[noreturn]] void LoadError(const char *text) { VKDiag__errorS("Load error: %s\n", text); }

// A stored count: never negative, and its entries must fit in what is left
// of the chunk.
int32_t ReadCount(VKFile &file, int32_t minEntryBytes, const char *text) {
  int32_t n = 0;
  file.ReadInt(n);
  if (n < 0) LoadError(kInvalid);
  // The product is taken in 64 bits because a large count would overflow 32: 0x10000000 entries of
  // 28 bytes would wrap and seem to fit. Testing before the caller allocates also keeps a bad
  // count from requesting a huge array.
  if ((int64_t)n * minEntryBytes > VKChunkBytesLeft(file)) LoadError(text);
  return n;
}

// Tests that first .. first + num - 1 lies within total entries. The sum is 64-bit so that two
// large values cannot wrap to a small one. An empty range may start at total itself: first 10, num
// 0, total 10 passes.
bool InRange(int32_t first, int32_t num, int32_t total) {
  return first >= 0 && num >= 0 && (int64_t)first + num <= total;
}

}  // namespace

// The cast gives null both for a null resource and for one that is not a mesh, so callers need
// only one test.
VKMesh *VKMeshOf(VKResource *res) { return dynamic_cast<VKMesh *>(res); }

VKMesh::VKMesh() = default;

// Frees only what the mesh owns; arrays borrowed from a morph parent stay. FreeTriSets looks up
// the parent, which still works here because m_idMorphParent is destroyed only after this body has
// run.
VKMesh::~VKMesh() {
  for (int k = 0; k < kChannels; k++) FreeOwn(k);
  FreeTriSets();
  FreeMats();
  VisMapClear();
}

// Zero bytes give null, so an empty channel is a null pointer. Channel arrays pass through this
// pair, and an array handed to a mesh without copying must come from plat::dma_alloc too, since
// FreeArray will release it.
void *VKMesh::AllocArray(size_t bytes) { return bytes ? plat::dma_alloc(bytes) : nullptr; }

void VKMesh::FreeArray(void *p) {
  if (p) plat::dma_free(p);
}

// --- channels ---------------------------------------------------------------------

void **VKMesh::Pointer(int k) {
  switch (k) {
    case P_POS: return reinterpret_cast<void **>(&m_pVertPos);
    case P_NORM: return reinterpret_cast<void **>(&m_pVertNorm);
    case P_UV: return reinterpret_cast<void **>(&m_pVertUV);
    case P_COLOR: return reinterpret_cast<void **>(&m_pVertColor);
    case P_ALPHA: return reinterpret_cast<void **>(&m_pVertAlpha);
    case P_TRI: return reinterpret_cast<void **>(&m_pTri);
    case P_TRINORM: return reinterpret_cast<void **>(&m_pTriNorm);
    case P_STRIP: return reinterpret_cast<void **>(&m_pStrip);
    default: return reinterpret_cast<void **>(&m_pTriIx);
  }
}

// Compares the whole value, so the argument must be one channel's bit; a mask of several bits
// gives -1.
int VKMesh::ChannelIndex(int32_t channel) {
  for (int k = 0; k < kChannels; k++)
    if (kChannel[k].bit == channel) return k;
  return -1;
}

size_t VKMesh::ElemSize(int k) { return kChannel[k].size; }

bool VKMesh::OwnsChannel(int32_t channel) const {
  int k = ChannelIndex(channel);
  return k >= 0 && m_pOwn[k] != nullptr;
}

// Leaves the current pointer and the capacity alone; callers set both straight afterwards, or the
// channel would still point at the freed array.
void VKMesh::FreeOwn(int k) {
  FreeArray(m_pOwn[k]);
  m_pOwn[k] = nullptr;
}

// A new owned array of n elements for channel k, made current (the old owned
// one freed).
void *VKMesh::NewOwn(int k, int32_t n) {
  // The old contents are not carried over. With n below 1 the channel ends up null with capacity
  // 0, which is how ReadChunks drops a channel.
  void *a = n >= 1 ? AllocArray((size_t)n * ElemSize(k)) : nullptr;
  FreeOwn(k);
  m_pOwn[k] = a;
  *Pointer(k) = a;
  m_nCap[k] = a ? n : 0;
  return a;
}

int32_t VKMesh::GetChannels() const {
  int32_t bits = 0;
  // A channel counts as present when its current pointer is set, whether the array is owned or
  // shared. The const_cast is there because Pointer is not const; nothing is written.
  for (int k = 0; k < kChannels; k++)
    if (*const_cast<VKMesh *>(this)->Pointer(k)) bits |= kChannel[k].bit;
  return bits;
}

int32_t VKMesh::GetEmptyChannels() const { return VKMESH_ALLCHANNELS & ~GetChannels(); }

int VKMesh::SetChannel(int k, void *data, int32_t n, int copy) {
  // An owned array is not replaced by a different one: the call returns 0 and changes nothing.
  // Passing the owned array itself is allowed, for instance to set a new count.
  if (m_pOwn[k] && data != m_pOwn[k]) return 0;
  // The count is shared by all channels of the same kind, so setting 200 normals also makes 200
  // the number of positions, UVs, colours and alphas that loops will read.
  switch (kChannel[k].count) {
    case 0: m_nNumVert = n; break;
    case 1: m_nNumTri = n; break;
    default: m_nNumStrip = n; break;
  }
  if (copy) {
    void *a = n >= 1 ? AllocArray((size_t)n * ElemSize(k)) : nullptr;
    // Copying comes before FreeOwn because data may be the owned array itself. With null data the
    // new array is allocated but nothing is copied into it.
    if (a && data) std::memcpy(a, data, (size_t)n * ElemSize(k));
    FreeOwn(k);
    m_pOwn[k] = a;
    *Pointer(k) = a;
    m_nCap[k] = a ? n : 0;
    return 1;
  }
  // An array of the morph parent stays the parent's.
  VKMesh *parent = GetMorphParent();
  bool parents = parent && data && *parent->Pointer(k) == data;
  // Without copying, the mesh takes ownership and will free data later. An array recognised as the
  // parent's is only pointed at, which also leaves the channel open to a later replacement.
  if (!parents) m_pOwn[k] = data;
  *Pointer(k) = data;
  m_nCap[k] = n;
  return 1;
}

int VKMesh::SetVertPos(VKVect *d, int32_t n, int copy) { return SetChannel(P_POS, d, n, copy); }
int VKMesh::SetVertNorm(VKVect *d, int32_t n, int copy) { return SetChannel(P_NORM, d, n, copy); }
int VKMesh::SetVertUV(VKTexPos *d, int32_t n, int copy) { return SetChannel(P_UV, d, n, copy); }
int VKMesh::SetVertColor(VKColorRGB *d, int32_t n, int copy) { return SetChannel(P_COLOR, d, n, copy); }
int VKMesh::SetVertAlpha(float *d, int32_t n, int copy) { return SetChannel(P_ALPHA, d, n, copy); }
int VKMesh::SetTri(VKTriangle *d, int32_t n, int copy) { return SetChannel(P_TRI, d, n, copy); }
int VKMesh::SetTriNorm(VKVect *d, int32_t n, int copy) { return SetChannel(P_TRINORM, d, n, copy); }
int VKMesh::SetStrip(int16_t *d, int32_t n, int copy) { return SetChannel(P_STRIP, d, n, copy); }

// --- sets and slots -----------------------------------------------------------------

// Strip records that the morph parent's set at the same index uses too (a
// set array adopted with the parent's records) stay the parent's.
void VKMesh::FreeTriSets() {
  // m_pTriSet is not cleared here, so callers that go on using the mesh must assign it next, as
  // ShareFromParent and ReadChunks do.
  if (!m_pOwnTriSet) return;
  VKMesh *parent = GetMorphParent();
  bool sameSets = parent && parent->m_pTriSet && parent->m_nNumTriSet == m_nOwnTriSetNum;
  for (int32_t i = 0; i < m_nOwnTriSetNum; i++)
    if (!(sameSets && parent->m_pTriSet[i].sbox == m_pOwnTriSet[i].sbox)) delete[] m_pOwnTriSet[i].sbox;
  delete[] m_pOwnTriSet;
  m_pOwnTriSet = nullptr;
  m_nOwnTriSetNum = 0;
}

void VKMesh::FreeMats() {
  // As with the sets, m_idMats keeps its old value and has to be assigned by the caller.
  delete[] m_pOwnMats;
  m_pOwnMats = nullptr;
}

int VKMesh::SetTriSet(VKTriSet *data, int32_t n, int copy) {
  // Owned sets are never replaced through this call; it returns 0 and leaves the count as it was.
  if (m_pOwnTriSet) return 0;
  m_nNumTriSet = n;
  if (copy) {
    VKTriSet *a = n >= 1 ? new VKTriSet[(size_t)n] : nullptr;
    for (int32_t i = 0; a && data && i < n; i++) {
      a[i] = data[i];
      // The assignment above also copied the box pointer. It is cleared and then given its own
      // array, otherwise two sets would delete the same boxes.
      a[i].sbox = nullptr;
      if (data[i].snum > 0 && data[i].sbox) {
        a[i].sbox = new VKStripBox[(size_t)data[i].snum];
        std::memcpy(a[i].sbox, data[i].sbox, sizeof(VKStripBox) * (size_t)data[i].snum);
      }
    }
    m_pOwnTriSet = a;
    m_nOwnTriSetNum = a ? n : 0;
    m_pTriSet = a;
    return 1;
  }
  VKMesh *parent = GetMorphParent();
  // Sets taken over without copying are later released with delete[], both the array and each
  // set's boxes, so they must come from new[]. The parent's array is only referenced.
  if (!(parent && data && parent->m_pTriSet == data)) {
    m_pOwnTriSet = data;
    m_nOwnTriSetNum = data ? n : 0;
  }
  m_pTriSet = data;
  return 1;
}

int VKMesh::SetMats(VKCacheID *data, int32_t n, int copy) {
  if (m_pOwnMats) return 0;
  m_nNumMaterial = n;
  if (copy) {
    VKCacheID *a = n >= 1 ? new VKCacheID[(size_t)n] : nullptr;
    // Slots are VKCacheID objects, so each takes its ID through Change instead of a raw byte copy.
    for (int32_t i = 0; a && data && i < n; i++) a[i].Change(data[i].GetID());
    m_pOwnMats = a;
    m_idMats = a;
    return 1;
  }
  VKMesh *parent = GetMorphParent();
  if (!(parent && data && parent->m_idMats == data)) m_pOwnMats = data;
  m_idMats = data;
  return 1;
}

int32_t VKMesh::GetMaterialID(int32_t i) const {
  // 0 stands for no material: no slot array, an index out of range, or an empty slot. GetMaterial
  // turns it into null.
  return m_idMats && i >= 0 && i < m_nNumMaterial ? m_idMats[i].GetID() : 0;
}

VKMaterial *VKMesh::GetMaterial(int32_t i) const {
  int32_t id = GetMaterialID(i);
  return id && vkCache ? VKMaterialOf(vkCache->GetRes(id)) : nullptr;
}

// Looked up by ID on each call, not kept as a pointer. Null when there is no parent or when the
// resource is not a mesh.
VKMesh *VKMesh::GetMorphParent() const { return VKMeshOf(m_idMorphParent.GetRes()); }

VKMaterial *VKMesh::GetTriSetMaterial(int32_t i) const {
  const VKTriSet *s = GetTriSet(i);
  return s ? GetMaterial(s->m_nMaterial) : nullptr;
}

VKMaterial *VKMesh::GetTriangleMaterial(int32_t t) const {
  // Linear search in which the first set containing t wins. A set with first triangle 10 and 5
  // triangles covers 10 to 14. The end is computed in 64 bits so that it cannot overflow.
  for (int32_t i = 0; m_pTriSet && i < m_nNumTriSet; i++) {
    const VKTriSet &s = m_pTriSet[i];
    if (s.m_nFirstTri <= t && (int64_t)t < (int64_t)s.m_nFirstTri + s.m_nNumTri) return GetMaterial(s.m_nMaterial);
  }
  return nullptr;
}

// --- triangles -----------------------------------------------------------------------

int VKTriangle::TriEq(const short *s) const {
  // Order and winding do not matter: for distinct corners, 3, 1, 2 matches 1, 2, 3.
  auto has = [s](int32_t v) { return v == s[0] || v == s[1] || v == s[2]; };
  return has(v1) && has(v2) && has(v3);
}

void VKMesh::GetTriVertices(int32_t i, int &a, int &b, int &c) const {
  // All three stay -1 when the triangle has no entry or its strip position runs past the end;
  // otherwise all three are set, so testing one is enough.
  a = b = c = -1;
  const uint16_t *e = GetTriIx(i);
  if (!e || !m_pStrip) return;
  // The upper 15 bits give the position of the first of three consecutive strip entries and bit 0
  // the winding. Entry 9 is position 4 with the bit set: corners from strip entries 4, 6, 5. Entry
  // 8 gives 4, 5, 6. The mask 0x7FFF removes the strip-start bit from each vertex index.
  int32_t p = *e >> 1;
  if (p + 2 >= m_nNumStrip) return;
  a = m_pStrip[p] & 0x7FFF;
  if (*e & 1) {
    b = m_pStrip[p + 2] & 0x7FFF;
    c = m_pStrip[p + 1] & 0x7FFF;
  } else {
    b = m_pStrip[p + 1] & 0x7FFF;
    c = m_pStrip[p + 2] & 0x7FFF;
  }
}

void VKMesh::CalcTriNormal(VKVect *out) const {
  if (!out) return;
  // Corners come from the strip through GetTriVertices, not from m_pTri. out needs room for
  // m_nNumTri vectors; triangles without usable corners leave their element untouched.
  for (int32_t i = 0; i < m_nNumTri; i++) {
    int a, b, c;
    GetTriVertices(i, a, b, c);
    const VKVect *pa = GetVertPos(a), *pb = GetVertPos(b), *pc = GetVertPos(c);
    if (a < 0 || !pa || !pb || !pc) continue;
    // The order (c - a) x (b - a) fixes the side the normal points to: a = (0,0,0), b = (1,0,0), c
    // = (0,1,0) gives (0,0,-1). Normalize then leaves the former length, twice the triangle's
    // area, in w.
    out[i].CrossProduct(*pc - *pa, *pb - *pa);
    out[i].Normalize();
  }
}

void VKMesh::CalcTriNormal() {
  if (m_pTriNorm) CalcTriNormal(m_pTriNorm);
}

void CalcTriNormal(float &nx, float &ny, float &nz, float x1, float y1, float z1, float x2, float y2, float z2,
                   float x3, float y3, float z3) {
  // Faces the same way as the member version: the corners (0,0,0), (1,0,0), (0,1,0) again give
  // (0,0,-1). A triangle with no area returns a zero normal, because the division is skipped.
  VKVect a{x1 - x3, y1 - y3, z1 - z3, 0}, b{x3 - x2, y3 - y2, z3 - z2, 0}, n;
  n.CrossProduct(a, b);
  float len = n.GetLength();
  if (len != 0.0f) n = n / len;
  nx = n.x, ny = n.y, nz = n.z;
}

void VKMesh::NormVertNormals() {
  // Works in place on the current array, so normals shared with a parent change for both meshes.
  for (int32_t i = 0; m_pVertNorm && i < m_nNumVert; i++) m_pVertNorm[i].Normalize();
}

// --- bounds -----------------------------------------------------------------------------

void VKMesh::CalcBoundingBox() {
  m_Extent.Clear();
  // Without vertices the box stays cleared. Otherwise it starts from the first vertex, so the
  // origin is not drawn in unless the mesh reaches it.
  if (!m_pVertPos || m_nNumVert < 1) return;
  m_Extent.Construct(m_pVertPos[0]);
  for (int32_t i = 1; i < m_nNumVert; i++) m_Extent.Stretch(m_pVertPos[i]);
}

void VKMesh::CalcBoundingSphere() {
  float r2 = 0;
  // The sphere is centred on the mesh's origin, not on the middle of its vertices, and reaches the
  // farthest one. Comparing squared lengths needs a single root: (3,4,0) and (1,0,0) give 25, so
  // radius 5. No vertices give radius 0.
  for (int32_t i = 0; m_pVertPos && i < m_nNumVert; i++) {
    float l = m_pVertPos[i].GetLength2();
    if (l > r2) r2 = l;
  }
  m_Sphere.c = VKVect{0, 0, 0, 0};
  m_Sphere.r = sqrtf(r2);
}

// --- morphing -------------------------------------------------------------------------

void VKMesh::BeginMorph(VKMorphInfo *info) const {
  *info = VKMorphInfo{m_pVertPos, m_pVertNorm, m_pVertUV, m_pVertColor, m_pVertAlpha,
                      m_pTri,     m_pTriNorm,  m_pStrip,  m_pTriIx};
}

// Only the current pointers are set. Counts, capacities and ownership stay, so the arrays in info
// must hold the mesh's present counts, and putting them here does not make the mesh free them.
void VKMesh::EndMorph(const VKMorphInfo *info) {
  m_pVertPos = info->pVertPos;
  m_pVertNorm = info->pVertNorm;
  m_pVertUV = info->pVertUV;
  m_pVertColor = info->pVertColor;
  m_pVertAlpha = info->pVertAlpha;
  m_pTri = info->pTri;
  m_pTriNorm = info->pTriNorm;
  m_pStrip = info->pStrip;
  m_pTriIx = info->pTriIx;
}

static void Blend(VKVect *dst, const VKVect *a, const VKVect *b, int32_t n, float t) {
  if (!dst || !a || !b) return;
  // The two end cases copy whole vectors, w included, and give a or b exactly. In between only x,
  // y, z are blended and w keeps its value: 2 and 6 at t = 0.25 give 3. t is not limited, so
  // values outside 0 to 1 extrapolate.
  if (t == 0.0f) {
    std::memcpy(dst, a, sizeof(VKVect) * (size_t)n);
  } else if (t == 1.0f) {
    std::memcpy(dst, b, sizeof(VKVect) * (size_t)n);
  } else {
    for (int32_t i = 0; i < n; i++) {
      dst[i].x = a[i].x + (b[i].x - a[i].x) * t;
      dst[i].y = a[i].y + (b[i].y - a[i].y) * t;
      dst[i].z = a[i].z + (b[i].z - a[i].z) * t;
    }
  }
}

// At most the vertex count is written.
void VKMesh::MorphVertPos2(const VKVect *a, const VKVect *b, int32_t n, float t) {
  // Writes into the current array: a clone still sharing its positions would move the parent's
  // vertices too, unless it is given its own channel first.
  Blend(m_pVertPos, a, b, n < m_nNumVert ? n : m_nNumVert, t);
}

void VKMesh::MorphVertNorm2(const VKVect *a, const VKVect *b, int32_t n, float t) {
  // Blended normals are not unit length: (1,0,0) and (0,1,0) at 0.5 give length 0.707.
  // NormVertNormals restores it.
  Blend(m_pVertNorm, a, b, n < m_nNumVert ? n : m_nNumVert, t);
}

// --- clones ------------------------------------------------------------------------------

// The type word goes with the clone too: it decides how the render system
// reads the shared arrays.
int32_t VKMesh::CreateClone(int) {
  if (!vkCache) return 0;
  // The clone keeps the class of its source, so a world block is cloned as a world block.
  VKMesh *m = dynamic_cast<VKWorldBlockMesh *>(this) ? new VKWorldBlockMesh : new VKMesh;
  int32_t id = vkCache->AddEntry(m);
  if (!id) {
    // The mesh is deleted here only because the cache did not take it.
    delete m;
    return 0;
  }
  // Recording the source as morph parent is what lets the ownership tests recognise the shared
  // arrays. Only current pointers, counts and capacities are copied below, never ownership, so the
  // clone does not free them.
  m->m_idMorphParent.Change(cacheID);
  m->m_nNumVert = m_nNumVert;
  m->m_nNumTri = m_nNumTri;
  m->m_nNumStrip = m_nNumStrip;
  for (int k = 0; k < kChannels; k++) {
    *m->Pointer(k) = *Pointer(k);
    m->m_nCap[k] = m_nCap[k];
  }
  m->m_nNumTriSet = m_nNumTriSet;
  m->m_pTriSet = m_pTriSet;
  m->m_nNumMaterial = m_nNumMaterial;
  m->m_idMats = m_idMats;
  m->m_Sphere = m_Sphere;
  m->m_Extent = m_Extent;
  m->m_pHwAddr = m_pHwAddr;
  return id;
}

int32_t VKMesh::CloneMaterial(int32_t slot, int) {
  if (slot < 0 || slot >= m_nNumMaterial || !m_idMats) return 0;
  // The slot array may be the parent's, and changing a slot there would change the parent's
  // material. The mesh therefore gets its own copy before the slot is touched. If the slot is
  // empty or cloning fails, 0 is returned and the slot keeps its ID.
  if (!m_pOwnMats) SetMats(m_idMats, m_nNumMaterial, 1);
  VKMaterial *mat = GetMaterial(slot);
  int32_t id = mat ? mat->CreateClone() : 0;
  if (id) m_idMats[slot].Change(id);
  return id;
}

// --- visibility map ---------------------------------------------------------------------------

void VKMesh::VisMapClear() {
  delete[] m_pVisMap;
  m_pVisMap = nullptr;
}

void VKMesh::SetVisMap(unsigned char *map) {
  // The mesh takes the map over and later frees it with delete[], so it must come from new[].
  // Setting the same map again must not free it.
  if (map != m_pVisMap) VisMapClear();
  m_pVisMap = map;
}

// --- loading --------------------------------------------------------------------------------

int VKMesh::Load(VKFile &file) {
  int32_t version = 0;
  file.ReadInt(version);
  if (version != VKMESH_VERSION_1 && version != VKMESH_VERSION_2 && version != VKMESH_VERSION_3)
    LoadError("Invalid 3D-model version.");
  ReadChunks(file, version);
  // Must follow the reading of all chunks, since they can come in different orders and change each
  // other's counts, and precede the steps below, which loop over the arrays by those counts.
  CheckConsistency();
  if (m_pHwAddr & VKMTYP_WORLDBLOCK) MarkStripStarts();
  CalcBoundingBox();
  CalcBoundingSphere();
  return 1;
}

void VKMesh::ShareFromParent(VKMesh *parent, int32_t mask) {
  m_nNumVert = parent->m_nNumVert;
  m_nNumTri = parent->m_nNumTri;
  m_nNumStrip = parent->m_nNumStrip;
  FreeTriSets();
  m_nNumTriSet = parent->m_nNumTriSet;
  m_pTriSet = parent->m_pTriSet;
  FreeMats();
  m_nNumMaterial = parent->m_nNumMaterial;
  m_idMats = parent->m_idMats;
  for (int k = 0; k < kChannels; k++) {
    // A set bit means the file brings its own data for that channel, so it is left alone; with
    // mask 0 all nine become the parent's.
    if (mask & kChannel[k].bit) continue;
    FreeOwn(k);
    *Pointer(k) = *parent->Pointer(k);
    m_nCap[k] = parent->m_nCap[k];
  }
}

void VKMesh::ReadChunks(VKFile &file, int32_t version) {
  // Reads an array of channel k with n elements into a new owned array.
  auto readArray = [this, &file](int k, int32_t n) -> void * {
    // Checked against the file size of an element before memory is reserved. For n = 0 the result
    // is null, and callers then skip the read.
    if ((int64_t)n * kChannel[k].fileSize > VKChunkBytesLeft(file)) LoadError(kChannel[k].text);
    return NewOwn(k, n);
  };
  int32_t id = 0;
  while (file.ReadChunkID(id)) {
    if (id == kMPAR) {
      m_idMorphParent.Load(file);
      // Only another mesh can be a morph parent.
      if (!GetMorphParent() || GetMorphParent() == this) VKLetGo(m_idMorphParent);
      // Files before version 3 store no mask, so they share every channel and later chunks replace
      // those they contain.
      int32_t mask = 0;
      if (version >= VKMESH_VERSION_3) file.ReadInt(mask);
      if (VKMesh *parent = GetMorphParent()) ShareFromParent(parent, mask);
    } else if (id == kVERT) {
      int32_t n = 0;
      file.ReadInt(n);
      VKMesh *parent = GetMorphParent();
      // The parent's triangles and strips index its vertices, so data with another count is
      // skipped and the shared arrays stay; world blocks are exempt. This test and the normal and
      // alpha tests below use the type word, so MTYP has to come before VERT to affect them.
      if (parent && parent->m_nNumVert != n && !(m_pHwAddr & VKMTYP_WORLDBLOCK)) {
        file.SkipChunk();
        continue;
      }
      if (n < 0) LoadError(kInvalid);
      m_nNumVert = n;
      int32_t sub = 0;
      while (file.ReadChunkID(sub)) {
        if (sub == kPOSI) {
          if (auto *p = static_cast<VKVect *>(readArray(P_POS, n))) file.ReadVertPos(p, n);
        } else if (sub == kNORM && (m_pHwAddr & VKMTYP_NORMALS)) {
          if (auto *p = static_cast<VKVect *>(readArray(P_NORM, n))) file.ReadNormVect(p, n);
        } else if (sub == kUVUV) {
          if (auto *p = static_cast<VKTexPos *>(readArray(P_UV, n))) file.ReadTexPos(p, n);
        } else if (sub == kVCOL) {
          if (auto *p = static_cast<VKColorRGB *>(readArray(P_COLOR, n))) file.ReadColor(p, n, 0);
          bool allOne = true;
          for (int32_t i = 0; m_pVertColor && i < n && allOne; i++)
            allOne = m_pVertColor[i].r == 1 && m_pVertColor[i].g == 1 && m_pVertColor[i].b == 1;
          // Colours that are all exactly 1 are dropped, so GetChannels reports no colour channel.
          if (allOne) NewOwn(P_COLOR, 0);
        } else if (sub == kVALP && (m_pHwAddr & VKMTYP_ALPHA)) {
          if (auto *p = static_cast<float *>(readArray(P_ALPHA, n))) file.ReadRealVect(p, n);
        }
        file.SkipChunk();
      }
      // The sub-chunk loop has run to its end, so the SkipChunk at the bottom of the outer loop is
      // bypassed.
      continue;
    } else if (id == kTANG) {
      int32_t n = 0;
      file.ReadInt(n);
      VKMesh *parent = GetMorphParent();
      if (parent && parent->m_nNumTri != n) {
        file.SkipChunk();
        continue;
      }
      if (n < 0) LoadError(kInvalid);
      m_nNumTri = n;
      int32_t sub = 0;
      while (file.ReadChunkID(sub)) {
        if (sub == kVIND) {
          // Triangles are read as one flat run of integers, which relies on v1, v2, v3 lying next
          // to each other with no padding.
          if (auto *p = static_cast<VKTriangle *>(readArray(P_TRI, n))) file.ReadIntVect(&p->v1, n * 3);
        } else if (sub == kTNOR) {
          if (auto *p = static_cast<VKVect *>(readArray(P_TRINORM, n))) file.ReadNormVect(p, n);
        }
        file.SkipChunk();
      }
      continue;
    } else if (id == kSTRP) {
      int32_t n = ReadCount(file, 2, kChannel[P_STRIP].text);
      m_nNumStrip = n;
      if (auto *p = static_cast<int16_t *>(readArray(P_STRIP, n))) file.ReadShortVect(p, n);
    } else if (id == kSTTA) {
      int32_t n = ReadCount(file, 2, kChannel[P_TRIIX].text);
      // TANG and STTA both set the triangle count and the later one holds. If 100 triangles are
      // followed by 120 entries here, CheckConsistency stops the load because the first array has
      // only 100.
      m_nNumTri = n;
      if (auto *p = static_cast<uint16_t *>(readArray(P_TRIIX, n))) file.ReadShortVect((short *)p, n);
    } else if (id == kMTYP) {
      file.ReadInt(m_pHwAddr);
    } else if (id == kTSET || id == kSSET) {
      bool strips = id == kSSET;
      // Smallest size of one record: five integers for a plain set, eight for a strip set whose
      // box list is empty. Each box adds 28 bytes, one integer and six reals.
      int32_t n = ReadCount(file, strips ? 32 : 20, "Bad integer vector.");
      FreeTriSets();
      VKTriSet *sets = n >= 1 ? new VKTriSet[(size_t)n] : nullptr;
      m_pOwnTriSet = m_pTriSet = sets;
      m_nOwnTriSetNum = m_nNumTriSet = n;
      for (int32_t i = 0; i < n; i++) {
        VKTriSet &s = sets[i];
        file.ReadInt(s.m_nMaterial);
        file.ReadInt(s.m_nFirstVert);
        file.ReadInt(s.m_nNumVert);
        file.ReadInt(s.m_nFirstTri);
        file.ReadInt(s.m_nNumTri);
        if (!strips) continue;
        file.ReadInt(s.m_nFirstStrip);
        file.ReadInt(s.m_nNumStrip);
        s.snum = ReadCount(file, 28, "Bad real vector.");
        s.sbox = s.snum >= 1 ? new VKStripBox[(size_t)s.snum] : nullptr;
        for (int32_t j = 0; j < s.snum; j++) {
          VKStripBox &b = s.sbox[j];
          file.ReadInt(b.num);
          file.ReadVector(b.x1, b.y1, b.z1);
          file.ReadVector(b.x2, b.y2, b.z2);
        }
      }
    } else if (id == kMATS) {
      int32_t n = ReadCount(file, 12, "Bad resource reference.");
      FreeMats();
      VKCacheID *mats = n >= 1 ? new VKCacheID[(size_t)n] : nullptr;
      m_pOwnMats = m_idMats = mats;
      m_nNumMaterial = n;
      for (int32_t i = 0; i < n; i++) {
        mats[i].Load(file);
        if (!VKMaterialOf(mats[i].GetRes())) VKLetGo(mats[i]);  // a slot holds only a material
      }
    }
    // Skips whatever is left of the chunk, including the whole body of an unknown one.
    file.SkipChunk();
  }
}

// Arrays must hold their counts and every index must stay inside what it
// indexes, so nothing that reads the mesh can leave an array.
void VKMesh::CheckConsistency() const {
  const int32_t counts[3] = {m_nNumVert, m_nNumTri, m_nNumStrip};
  for (int k = 0; k < kChannels; k++) {
    const void *p = *const_cast<VKMesh *>(this)->Pointer(k);
    if (p && m_nCap[k] < counts[kChannel[k].count]) LoadError(kInvalid);
  }
  if (m_nNumStrip == 0 && m_pStrip) LoadError(kInvalid);
  for (int32_t i = 0; m_pStrip && i < m_nNumStrip; i++) {
    uint16_t e = (uint16_t)m_pStrip[i];
    // 0xFFFF is a separator, not an index. Otherwise the low 15 bits are the vertex: 0x8005 means
    // vertex 5 and needs at least 6 vertices.
    if (e != 0xFFFF && (e & 0x7FFF) >= m_nNumVert) LoadError(kInvalid);
  }
  // A triangle uses its position and the two after it, so with 10 strip entries the last valid
  // position is 7.
  for (int32_t i = 0; m_pTriIx && i < m_nNumTri; i++)
    if ((m_pTriIx[i] >> 1) + 2 >= m_nNumStrip) LoadError(kInvalid);
  for (int32_t i = 0; m_pTri && i < m_nNumTri; i++)
    for (int32_t v : {m_pTri[i].v1, m_pTri[i].v2, m_pTri[i].v3})
      if (v < 0 || v >= m_nNumVert) LoadError(kInvalid);
  for (int32_t i = 0; m_pTriSet && i < m_nNumTriSet; i++) {
    const VKTriSet &s = m_pTriSet[i];
    if (!InRange(s.m_nFirstVert, s.m_nNumVert, m_nNumVert) || !InRange(s.m_nFirstTri, s.m_nNumTri, m_nNumTri) ||
        !InRange(s.m_nFirstStrip, s.m_nNumStrip, m_nNumStrip) || s.snum < 0)
      LoadError(kInvalid);
  }
}

// Strip entries e from 0x7FFF to 0xFFFE mark their vertex e & 0x7FFF as a
// strip start; 0xFFFF separates runs.
void VKMesh::MarkStripStarts() {
  for (int32_t i = 0; m_pStrip && m_pVertPos && i < m_nNumStrip; i++) {
    uint16_t e = (uint16_t)m_pStrip[i];
    // Adding 1 makes bit 15 select exactly that range: 0x7FFF becomes 0x8000 and passes, 0x7FFE
    // becomes 0x7FFF and does not.
    if (e == 0xFFFF || !(((uint32_t)e + 1) & 0x8000)) continue;
    int32_t v = e & 0x7FFF;
    if (v >= m_nNumVert) continue;
    uint32_t mark = VKMESH_STRIPSTART;
    // The mark is stored as raw bits, without conversion to float, in the fourth component, which
    // has no meaning for a position. It belongs to the vertex, so every strip using that vertex
    // sees it.
    std::memcpy(&m_pVertPos[v].w, &mark, sizeof mark);
  }
}
