// Meshes: the triangle-mesh resource ("GMDL"; the world-block mesh "GWBL"
// is the same resource). Vertex positions, normals, texture coordinates,
// colours and alpha, triangles and triangle normals, triangle strips with a
// per-triangle strip reference, triangle sets that bind ranges of the mesh
// to materials, and the bounding sphere and box. The render system reads the
// arrays directly; collision reads the triangles; morph animation swaps or
// rewrites the arrays.
//
// A mesh can be a morph child of another mesh: it then shares every array
// of its parent that it does not carry itself. A mesh owns exactly the
// arrays it allocated or adopted (the owned-array table below); shared and
// morphed-in arrays are never released by it.
//
// The array memory of the nine channels is DMA-visible (plat::dma_alloc),
// since the render system references vertex data by DMA tags without
// copying it: arrays handed over for adoption (the Set operations with copy
// flag 0) must come from VKMesh::AllocArray.
#pragma once
#include <cstdint>

#include "VK/vkbox.h"
#include "VK/vkmath.h"
#include "VK/vkres.h"
#include "VK/vktypes.h"

class VKMaterial;

constexpr int32_t VKCLASS_GMDL = VKChunkTag("GMDL");
constexpr int32_t VKCLASS_GWBL = VKChunkTag("GWBL");

// Body versions a mesh accepts; the channel mask of "MPAR" exists from the
// last one on.
constexpr int32_t VKMESH_VERSION_1 = 19980409;
constexpr int32_t VKMESH_VERSION_2 = 19980428;
constexpr int32_t VKMESH_VERSION_3 = 19991110;

// Channel bits (GetChannels, GetEmptyChannels, the "MPAR" mask).
enum : int32_t {
  VKMESH_POS = 0x1,
  VKMESH_NORM = 0x2,
  VKMESH_UV = 0x4,
  VKMESH_COLOR = 0x8,
  VKMESH_TRI = 0x10,
  VKMESH_TRINORM = 0x20,
  VKMESH_STRIP = 0x200,
  VKMESH_TRIIX = 0x400,
  VKMESH_ALPHA = 0x800,
  VKMESH_ALLCHANNELS = 0xE3F,
};

// Mesh type word ("MTYP") bits.
enum : int32_t {
  VKMTYP_1 = 0x1,           // with 0x40: the model template marks the mesh with 0x8000000
  VKMTYP_NORMALS = 0x8,     // vertex normals are loaded
  VKMTYP_ALPHA = 0x10,      // vertex alpha is loaded
  VKMTYP_WORLDBLOCK = 0x40, // strip runs, strip-start marks, per-run colours
  VKMTYP_RUNCOLORS = 0x8000000,
};

// The fourth position word of a strip-start vertex of a world-block mesh.
constexpr uint32_t VKMESH_STRIPSTART = 0x00808000u;

struct VKTriangle {
  int32_t v1, v2, v3;
  // 1 when each index occurs among the three 16-bit values (order free).
  int TriEq(const short *s) const;
};

// A strip record of a triangle set: two corners of the strip's bounding box
// and the strip's number of strip entries.
struct VKStripBox {
  float x1, y1, z1;
  float x2, y2, z2;
  int32_t num;
};

// A range of the mesh bound to a material slot. Sets read from "TSET" have
// no strips: m_nFirstStrip, m_nNumStrip and snum 0, sbox null. m_nMaterial
// is not checked against the slots: read materials through
// VKMesh::GetTriSetMaterial.
struct VKTriSet {
  int32_t m_nMaterial = 0;
  int32_t m_nFirstVert = 0, m_nNumVert = 0;
  int32_t m_nFirstTri = 0, m_nNumTri = 0;
  int32_t m_nFirstStrip = 0, m_nNumStrip = 0;
  int32_t snum = 0;
  VKStripBox *sbox = nullptr;  // snum records, owned by the set array's owner
};

// The nine array pointers of a mesh.
struct VKMorphInfo {
  VKVect *pVertPos;
  VKVect *pVertNorm;
  VKTexPos *pVertUV;
  VKColorRGB *pVertColor;
  float *pVertAlpha;
  VKTriangle *pTri;
  VKVect *pTriNorm;
  int16_t *pStrip;
  uint16_t *pTriIx;
};

class VKMesh : public VKResource {
 public:
  VKCacheID m_idMorphParent;
  int32_t m_nNumVert = 0;
  int32_t m_nNumTri = 0;
  int32_t m_nNumStrip = 0;
  VKVect *m_pVertPos = nullptr;      // fourth word 0, or 0x00808000 on a strip start of a world block
  VKVect *m_pVertNorm = nullptr;
  VKTexPos *m_pVertUV = nullptr;
  VKColorRGB *m_pVertColor = nullptr;
  float *m_pVertAlpha = nullptr;
  VKTriangle *m_pTri = nullptr;
  VKVect *m_pTriNorm = nullptr;
  int16_t *m_pStrip = nullptr;       // bits 0-14 a vertex index, bit 15 a flag
  uint16_t *m_pTriIx = nullptr;      // strip position in bits 1-15, winding parity in bit 0
  int32_t m_nNumTriSet = 0;
  VKTriSet *m_pTriSet = nullptr;
  int32_t m_nNumMaterial = 0;
  VKCacheID *m_idMats = nullptr;     // material slots
  VKSphere m_Sphere;
  VKBox m_Extent;
  int32_t m_pHwAddr = 0;             // the mesh type word
  uint8_t *m_pVisMap = nullptr;      // owned

  VKMesh();
  ~VKMesh() override;
  int Load(VKFile &file) override;
  int32_t GetClassId() override { return VKCLASS_GMDL; }

  // --- counts and elements (null for an element outside its array)
  int32_t GetNumVert() const { return m_nNumVert; }
  int32_t GetNumTri() const { return m_nNumTri; }
  int32_t GetNumStrip() const { return m_nNumStrip; }
  int32_t GetNumTriSet() const { return m_nNumTriSet; }
  int32_t GetMaterialNum() const { return m_nNumMaterial; }
  VKVect *GetVertPos(int32_t i) const { return Elem(m_pVertPos, i, m_nNumVert); }
  VKVect *GetVertNorm(int32_t i) const { return Elem(m_pVertNorm, i, m_nNumVert); }
  VKTexPos *GetVertUV(int32_t i) const { return Elem(m_pVertUV, i, m_nNumVert); }
  VKColorRGB *GetVertColor(int32_t i) const { return Elem(m_pVertColor, i, m_nNumVert); }
  float *GetVertAlpha(int32_t i) const { return Elem(m_pVertAlpha, i, m_nNumVert); }
  VKTriangle *GetTri(int32_t i) const { return Elem(m_pTri, i, m_nNumTri); }
  VKVect *GetTriNorm(int32_t i) const { return Elem(m_pTriNorm, i, m_nNumTri); }
  int16_t *GetStrip(int32_t i) const { return Elem(m_pStrip, i, m_nNumStrip); }
  uint16_t *GetTriIx(int32_t i) const { return Elem(m_pTriIx, i, m_nNumTri); }
  VKTriSet *GetTriSet(int32_t i) const { return Elem(m_pTriSet, i, m_nNumTriSet); }
  VKCacheID *GetMaterials() const { return m_idMats; }
  int32_t GetMaterialID(int32_t i) const;
  // Slot i's material, null for an empty slot, a slot outside the array or
  // a resource that is no material.
  VKMaterial *GetMaterial(int32_t i) const;
  const VKSphere &GetBoundingSphere() const { return m_Sphere; }
  const VKBox &GetBoundingBox() const { return m_Extent; }
  int32_t GetMorphParentID() const { return m_idMorphParent.GetID(); }
  VKMesh *GetMorphParent() const;

  // The vertex indices of triangle i from the strip; all -1 when the
  // triangle or its strip entries lie outside the arrays.
  void GetTriVertices(int32_t i, int &a, int &b, int &c) const;
  VKMaterial *GetTriSetMaterial(int32_t i) const;
  // The material of the first set whose triangle range holds t; null when
  // none does.
  VKMaterial *GetTriangleMaterial(int32_t t) const;

  // OR of the channel bits of the arrays present / absent.
  int32_t GetChannels() const;
  int32_t GetEmptyChannels() const;

  // Set an array: refused (0) when the mesh owns an array of that kind and
  // data is another one; otherwise the count is stored and data adopted
  // (copy 0; from AllocArray) or copied into a new array (copy 1; zeros for
  // null data). 1 when done.
  int SetVertPos(VKVect *data, int32_t n, int copy);
  int SetVertNorm(VKVect *data, int32_t n, int copy);
  int SetVertUV(VKTexPos *data, int32_t n, int copy);
  int SetVertColor(VKColorRGB *data, int32_t n, int copy);
  int SetVertAlpha(float *data, int32_t n, int copy);
  int SetTri(VKTriangle *data, int32_t n, int copy);
  int SetTriNorm(VKVect *data, int32_t n, int copy);
  int SetStrip(int16_t *data, int32_t n, int copy);
  // Refused (0) whenever the mesh has a set (slot) array that is not its
  // parent's. Copying a set array copies its strip records too; copying
  // slots takes new references on the same materials.
  int SetTriSet(VKTriSet *data, int32_t n, int copy);
  int SetMats(VKCacheID *data, int32_t n, int copy);

  void SetNumVert(int32_t n) { m_nNumVert = n; }
  void SetNumTri(int32_t n) { m_nNumTri = n; }
  void SetNumTriSet(int32_t n) { m_nNumTriSet = n; }
  void SetNumMat(int32_t n) { m_nNumMaterial = n; }
  void SetNumStrip(int32_t n) { m_nNumStrip = n; }

  // Replace one pointer without any ownership change.
  void MorphVertPos(VKVect *p) { m_pVertPos = p; }
  void MorphVertNorm(VKVect *p) { m_pVertNorm = p; }
  void MorphVertUV(VKTexPos *p) { m_pVertUV = p; }
  void MorphVertColor(VKColorRGB *p) { m_pVertColor = p; }
  void MorphVertAlpha(float *p) { m_pVertAlpha = p; }
  void MorphTri(VKTriangle *p) { m_pTri = p; }
  void MorphTriNorm(VKVect *p) { m_pTriNorm = p; }
  void MorphStrip(int16_t *p) { m_pStrip = p; }
  void MorphTriIx(uint16_t *p) { m_pTriIx = p; }
  void MorphTriSet(VKTriSet *p) { m_pTriSet = p; }
  void MorphIdMats(VKCacheID *p) { m_idMats = p; }
  void BeginMorph(VKMorphInfo *info) const;
  void EndMorph(const VKMorphInfo *info);
  // n entries of the mesh's own positions (normals): a for t == 0, b for
  // t == 1, else a + (b - a) x t on x, y, z. Nothing when the mesh has no
  // such array.
  void MorphVertPos2(const VKVect *a, const VKVect *b, int32_t n, float t);
  void MorphVertNorm2(const VKVect *a, const VKVect *b, int32_t n, float t);

  // A cached morph child sharing every array, with copies of the counts,
  // the set and slot arrays, sphere and box; its id (0 when the cache is
  // full).
  int32_t CreateClone(int = 0);
  // Replaces material slot `slot` by a clone of its material (the slot
  // array made the mesh's own first); the clone's id, 0 for a slot outside
  // the array.
  int32_t CloneMaterial(int32_t slot, int = 0);

  void CalcBoundingBox();
  void CalcBoundingSphere();
  // Recomputes the triangle normals when the mesh has a triangle-normal array.
  void CalcTriNormal();
  void CalcTriNormal(VKVect *out) const;
  void NormVertNormals();

  void VisMapClear();
  // Adopts a visibility map allocated with new[].
  void SetVisMap(unsigned char *map);
  unsigned char *GetVisMap() const { return m_pVisMap; }
  void SetHwAddr(int32_t word) { m_pHwAddr = word; }
  int32_t GetHwAddr() const { return m_pHwAddr; }

  // DMA-visible zeroed memory for channel arrays; null for 0 bytes.
  static void *AllocArray(size_t bytes);
  static void FreeArray(void *p);

  // Whether the mesh owns the array of a channel (or the set/slot arrays).
  bool OwnsChannel(int32_t channel) const;
  bool OwnsTriSets() const { return m_pOwnTriSet != nullptr; }
  bool OwnsMats() const { return m_pOwnMats != nullptr; }

 protected:
  template <class T>
  static T *Elem(T *a, int32_t i, int32_t n) {
    return a && i >= 0 && i < n ? a + i : nullptr;
  }

 private:
  enum { kChannels = 9 };
  // Per channel (in VKMorphInfo order): the owned allocation and the number
  // of elements the current pointer is known to hold.
  void *m_pOwn[kChannels] = {};
  int32_t m_nCap[kChannels] = {};
  VKTriSet *m_pOwnTriSet = nullptr;
  int32_t m_nOwnTriSetNum = 0;
  VKCacheID *m_pOwnMats = nullptr;

  void **Pointer(int k);
  static int ChannelIndex(int32_t channel);
  static size_t ElemSize(int k);
  int SetChannel(int k, void *data, int32_t n, int copy);
  // Frees the owned array of a channel (the pointer is left to the caller).
  void FreeOwn(int k);
  void *NewOwn(int k, int32_t n);
  void FreeTriSets();
  void FreeMats();
  void ReadChunks(VKFile &file, int32_t version);
  void ShareFromParent(VKMesh *parent, int32_t mask);
  void CheckConsistency() const;
  void MarkStripStarts();
};

// The world-block mesh: a mesh under the class id "GWBL".
class VKWorldBlockMesh : public VKMesh {
 public:
  int32_t GetClassId() override { return VKCLASS_GWBL; }
};

class VKMeshFactory : public VKResourceFactory {
 public:
  const char *GetClassName() override { return "VKMesh"; }
  int32_t GetClassId() override { return VKCLASS_GMDL; }
  VKResource *Create() override { return new VKMesh; }
  int Regeneratable() override { return 0; }
};

class VKWorldBlockMeshFactory : public VKResourceFactory {
 public:
  const char *GetClassName() override { return "VKWorldBlockMesh"; }
  int32_t GetClassId() override { return VKCLASS_GWBL; }
  VKResource *Create() override { return new VKWorldBlockMesh; }
  int Regeneratable() override { return 1; }
};

extern VKMeshFactory VKMeshFactoryInstance;
extern VKWorldBlockMeshFactory VKWorldBlockMeshFactoryInstance;

// The mesh of a resource ("GMDL" or "GWBL"), or null.
VKMesh *VKMeshOf(VKResource *res);

// n = (P1 - P3) x (P3 - P2), normalised unless its length is 0.
void CalcTriNormal(float &nx, float &ny, float &nz, float x1, float y1, float z1, float x2, float y2, float z2,
                   float x3, float y3, float z3);
