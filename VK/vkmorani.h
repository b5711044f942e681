// Morph animation: vertex animation by stored frames ("phases"). The morph
// animation resource ("GMOA") keeps whole phases at full precision and is
// played by pointing the mesh's arrays at a stored phase; the compressed
// morph ("CMOA") keeps each vertex of a phase in four bytes (three
// quantised coordinates and an index into the shared table of 256 unit
// normals) and is decoded into two work arrays. The acts VKMorphAnim and
// VKCompMorph play a sequence of such a resource on their owner model.
//
// Key k of sequence s shows phase m_KeyList[m_SeqList[s] + k]; entry i of
// phase p of a phase array is at p x (count per phase) + i.
#pragma once
#include <cstdint>

#include "VK/actlib.h"
#include "VK/vkanim.h"
#include "VK/vkmesh.h"

class VKModel;

constexpr int32_t VKCLASS_GMOA = VKChunkTag("GMOA");
constexpr int32_t VKCLASS_CMOA = VKChunkTag("CMOA");
constexpr int32_t VKMORPHANIM_VERSION = 19980902;
constexpr int32_t VKCOMPMORPH_VERSION = 19990701;

// The phase index table shared by the morph resources: sequences' first
// keys, the keys' phases and the number of phases.
struct VKPhaseIndex {
  int32_t *m_SeqList = nullptr;
  int32_t *m_KeyList = nullptr;
  int32_t m_nSeqNum = 0, m_nKeyNum = 0, m_nPhaseNum = 0;

  ~VKPhaseIndex() { Free(); }
  void Free();
  // Reads the two lists (S and K ints; the counts, and the phase count P,
  // were read by the caller).
  void Load(VKFile &file, int32_t S, int32_t K, int32_t P);
  // The phase of key k of sequence s; -1 when the lists do not hold it.
  int32_t Phase(int32_t s, int32_t k) const;
};

class VKMorphAnimRes : public VKAnimRes {
 public:
  int32_t m_nVertNum = 0;
  int32_t m_nFaceNum = 0;
  VKPhaseIndex m_Index;
  VKVect *m_pVertPos = nullptr;
  VKVect *m_pVertNorm = nullptr;
  VKTexPos *m_pVertUV = nullptr;
  VKColorRGB *m_pVertColor = nullptr;
  VKTriangle *m_pTri = nullptr;
  VKVect *m_pTriNorm = nullptr;

  VKMorphAnimRes() = default;
  ~VKMorphAnimRes() override;
  int Load(VKFile &file) override;
  int32_t GetClassId() override { return VKCLASS_GMOA; }

  // Points the mesh's arrays at the phase of key k of sequence s (those the
  // resource has). Nothing for a key the lists do not hold or a mesh with
  // more vertices (triangles) than a phase has.
  void Morph(VKMesh *mesh, int32_t s, int32_t k);
  // Writes into the mesh's current position (and normal) arrays the blend
  // of two keys' phases by t.
  void Morph2(VKMesh *mesh, int32_t s1, int32_t k1, int32_t s2, int32_t k2, float t);
  // The start of the key's phase in each array; null when there is none.
  VKVect *GetVertPos(int32_t s, int32_t k) const { return At(m_pVertPos, m_nVertNum, s, k); }
  VKVect *GetVertNorm(int32_t s, int32_t k) const { return At(m_pVertNorm, m_nVertNum, s, k); }
  VKTexPos *GetVertUV(int32_t s, int32_t k) const { return At(m_pVertUV, m_nVertNum, s, k); }
  VKColorRGB *GetVertColor(int32_t s, int32_t k) const { return At(m_pVertColor, m_nVertNum, s, k); }
  VKTriangle *GetTri(int32_t s, int32_t k) const { return At(m_pTri, m_nFaceNum, s, k); }
  VKVect *GetTriNorm(int32_t s, int32_t k) const { return At(m_pTriNorm, m_nFaceNum, s, k); }

 private:
  void Free();
  template <class T>
  T *At(T *a, int32_t per, int32_t s, int32_t k) const {
    int32_t p = m_Index.Phase(s, k);
    return a && p >= 0 ? a + (int64_t)p * per : nullptr;
  }
};

// The shared table of unit normals that byte-sized normal indices address.
class VKNormalQuantizer {
 public:
  static constexpr int32_t kMax = 256;
  int32_t size = 0;
  VKVect table[kMax];

  // Builds the table from n latitude rings (7 gives exactly 256 entries).
  void Create(int32_t n);
  const VKVect &operator[](uint8_t i) const { return table[i]; }
};
extern VKNormalQuantizer vkNormalQuantizer;

// A packed vertex: x, y, z bytes and a normal index.
typedef uint32_t VKCompVert;

// The work record of a playing compressed or difference morph: the mesh's
// saved arrays, the model and the work arrays (owned while the morph runs).
struct VKMorphAnimInfo : VKMorphInfo {
  VKModel *m_pModel = nullptr;
  VKVect *m_TmpVert = nullptr;
  VKVect *m_TmpNorm = nullptr;
  int32_t m_nTmpNum = 0;  // vectors in each work array
  bool m_bSaved = false;  // the mesh's arrays were saved

  VKMorphAnimInfo() : VKMorphInfo{} {}
  ~VKMorphAnimInfo() { FreeWork(); }
  VKMorphAnimInfo(const VKMorphAnimInfo &) = delete;
  VKMorphAnimInfo &operator=(const VKMorphAnimInfo &) = delete;

  // Work arrays of n vectors (the old ones freed), the model's mesh made its
  // own morph clone and its arrays saved.
  void Begin(VKModel *model, int32_t n);
  // The saved arrays back, the work arrays freed.
  void End();
  void FreeWork();
  // The model's mesh when it can show the work arrays (no more vertices
  // than they hold), else null.
  VKMesh *WorkMesh() const;
  // Points the mesh's positions and normals at the work arrays.
  void Show(VKMesh *mesh) const;
};

class VKCompMorphAnim : public VKAnimRes {
 public:
  VKVect m_Trans, m_Scale;
  VKPhaseIndex m_Index;
  VKCompVert *m_VertexList = nullptr;
  int32_t m_nVertexNum = 0;

  VKCompMorphAnim() = default;
  ~VKCompMorphAnim() override;
  int Load(VKFile &file) override;
  int32_t GetClassId() override { return VKCLASS_CMOA; }

  void BeginMorph(VKModel *model, VKMorphAnimInfo *info);
  void EndMorph(VKMorphAnimInfo *info);
  void Morph(VKMorphAnimInfo *info, int32_t s, int32_t k);
  // Decodes key k of sequence s into pos and norm (m_nVertexNum each);
  // nothing for a key the lists do not hold.
  void Morph(int32_t s, int32_t k, VKVect *pos, VKVect *norm);
  int32_t GetVertexNum() const { return m_nVertexNum; }
};

#define VK_MORPHANIM_FIELDS(X)     \
  X(VKPropResource, m_MorphAnimID) \
  X(VKPropIntList, m_Sequence)     \
  X(VKPropReal, m_Speed)           \
  X(VKPropInt, m_LoopCount)        \
  X(VKPropID, m_OnFinish)          \
  X(VKPropInt, m_Nextseq)          \
  X(VKPropInt, m_FAEWH)

class VKMorphAnim : public VKAnim {
 public:
  VK_MORPHANIM_FIELDS(VK_FIELD_DECLARE)
  float m_Time = 0;
  int32_t m_LoopsToGo = 0;
  VKMorphInfo m_MorphInfo = {};
  bool m_bSaved = false;

  VKMorphAnim();
  ~VKMorphAnim() override;
  VKActFactory *GetActFactory() override;
  void OnLoad() override {}
  void Execute() override;
  void OnActivate() override;
  void OnDeactivate() override;
  // The same on another model than the owner.
  void OnActivate2(VKModel *model);
  void OnDeactivate2(VKModel *model);
  void Execute2(VKModel *model);
  VKMorphAnimRes *GetRes() const;
};
class VKMorphAnimProps : public VKActProps {
 public:
  VK_MORPHANIM_FIELDS(VK_FIELD_DECLARE)
  VKMorphAnimProps();
};

#define VK_COMPMORPH_FIELDS(X) \
  X(VKPropIntList, m_Sequence)  \
  X(VKPropReal, m_Speed)        \
  X(VKPropInt, m_LoopCount)     \
  X(VKPropInt, m_Nextseq)       \
  X(VKPropIntList, m_Freeze)

class VKCompMorph : public VKAnim {
 public:
  VK_COMPMORPH_FIELDS(VK_FIELD_DECLARE)
  float m_Time = 0;
  int32_t m_LoopsToGo = 0;
  VKMorphAnimInfo m_MorphInfo;

  VKCompMorph();
  ~VKCompMorph() override;
  VKActFactory *GetActFactory() override;
  void OnLoad() override {}
  void Execute() override;
  void OnActivate() override;
  void OnDeactivate() override;
  void OnActivate2(VKModel *model);
  // The template's resource, or null.
  VKCompMorphAnim *GetRes() const;
};
class VKCompMorphProps : public VKActProps {
 public:
  VKPropResource m_Morph;  // template only
  VK_COMPMORPH_FIELDS(VK_FIELD_DECLARE)
  VKCompMorphProps();
};

class VKMorphAnimResFactory : public VKResourceFactory {
 public:
  const char *GetClassName() override { return "VKMorphAnimRes"; }
  int32_t GetClassId() override { return VKCLASS_GMOA; }
  VKResource *Create() override { return new VKMorphAnimRes; }
};
class VKCompMorphAnimFactory : public VKResourceFactory {
 public:
  const char *GetClassName() override { return "VKCompMorphAnim"; }
  int32_t GetClassId() override { return VKCLASS_CMOA; }
  VKResource *Create() override { return new VKCompMorphAnim; }
};
using VKMorphAnimFactory = VKActFactoryOf<VKMorphAnim, VKMorphAnimProps>;
using VKCompMorphFactory = VKActFactoryOf<VKCompMorph, VKCompMorphProps>;

extern VKMorphAnimResFactory VKMorphAnimResFactoryInstance;
extern VKMorphAnimFactory VKMorphAnimFactoryInstance;
extern VKCompMorphAnimFactory VKCompMorphAnimFactoryInstance;
extern VKCompMorphFactory VKCompMorphFactoryInstance;

// The owner of an act as a model, or null.
VKModel *VKAnimOwnerModel(VKAct *act);
// The length of sequence s of a resource's table; false without a table
// or without that sequence.
bool VKAnimSeqLength(const VKAnimRes *res, int32_t s, int32_t &L);
// Decodes the normal byte of a packed vertex.
inline const VKVect &VKCompNormal(VKCompVert v) { return vkNormalQuantizer[(uint8_t)(v >> 24)]; }
// Gives a morph clone its own vertex-position array of its vertex count,
// not filled (a clone that already owns one keeps it); the array, or null
// when the mesh has no vertices.
VKVect *VKAnimOwnVertPos(VKMesh *mesh);
