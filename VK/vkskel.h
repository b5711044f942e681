// Skeletons and skinned models: the skeleton resource ("SKEL", a tree of
// bones with per-key rotations, per-key root translations and the mesh
// vertices each bone carries), the skinned model brick that poses its own
// copy of the bone tree and writes transformed vertices into a private copy
// of its mesh, the act that plays a key range of it, and the brick that
// sits on a bone or a vertex of its parent model. Every vertex belongs to
// exactly one bone.
//
// Bone-list order (bone numbers): a bone, then its brother chain (each
// brother with its own brothers and descendants), then its first child.
#pragma once
#include <cstdint>

#include "VK/actlib.h"
#include "VK/vkanim.h"
#include "VK/vkmoving.h"
#include "VK/vkquat.h"

constexpr int32_t VKCLASS_SKEL = VKChunkTag("SKEL");
constexpr int32_t VKSKELETON_VERSION_1 = 19980703;
constexpr int32_t VKSKELETON_VERSION_2 = 20000215;  // with one reserved word

// Mesh type-word bit with which the console renderer skips the per-strip
// box test (a skinned mesh's strip boxes no longer fit its vertices).
constexpr int32_t VKMTYP_SKINNED = 0x8000000;

class VKSkeleton;
typedef VKVect VKSkelNorm;

class VKBoneData {
 public:
  VKSkeleton *m_pSkel;
  VKBoneData *m_pChild = nullptr;
  VKBoneData *m_pBro = nullptr;
  VKBoneData *m_pParent = nullptr;
  VKQuaternion *m_pRot = nullptr;  // one per key
  VKVect m_vPos;                   // rest position in the parent's frame
  int32_t m_nNumVert = 0;
  VKVect *m_pVert = nullptr;       // vertices in the bone's frame
  VKSkelNorm *m_pNorm = nullptr;   // normals in the bone's frame, or null
  int32_t *m_pVid = nullptr;       // each vertex's index in the mesh
  int32_t m_nIndex = -1;           // position in the bone list

  explicit VKBoneData(VKSkeleton *skel) : m_pSkel(skel) {}
  // Deletes brother and child first.
  virtual ~VKBoneData();
  VKBoneData(const VKBoneData &) = delete;
  VKBoneData &operator=(const VKBoneData &) = delete;

  // The rotation at key k (the identity for a key the skeleton lacks).
  const VKQuaternion &Rot(int32_t k) const;
};

class VKSkeleton : public VKResource {
 public:
  VKBoneData *m_pRoot = nullptr;
  VKVect *m_pTrans = nullptr;      // root movement into each key
  int32_t m_nNumKey = 0;
  VKBoneData **m_pBones = nullptr; // bone-list order
  int32_t m_nBoneNum = 0;
  int32_t *m_pHierC = nullptr, *m_pHierB = nullptr, *m_pHierP = nullptr;

  VKSkeleton() = default;
  ~VKSkeleton() override;
  int Load(VKFile &file) override;
  int32_t GetClassId() override { return VKCLASS_SKEL; }

  // The root movement into key k (zero for a key the skeleton lacks).
  VKVect Trans(int32_t k) const;

 private:
  VKBoneData *LoadBone(VKFile &file, VKBoneData *parent);
  void CollectBones();
  void Collect(VKBoneData *b, int32_t &n, bool store);
};

// One posed bone of a skinned model.
struct VKBone {
  VKQuaternion m_qLocal;
  VKQuaternion m_qSnapShot;
  VKMatrix m_mGlobal;
  VKBoneData *m_pData = nullptr;
  VKBone *m_pChild = nullptr, *m_pBro = nullptr, *m_pParent = nullptr;

  // The model-space matrix of this bone, then its brothers' and its
  // child's (the whole tree when called on the root).
  void SetMatrix();
  // The bone's vertices (normals) transformed into out, an array of n
  // entries; vertex indices outside it are skipped.
  void SetVertices(VKVect *out, int32_t n);
  void SetNormals(VKVect *out, int32_t n);
  // Turns the pose by Euler angles.
  void Rot(float x, float y, float z);
  float GetDist2(int32_t k1, int32_t k2);
  float GetDist2SS(int32_t k);
};

class VKSkeletonModel : public VKMovingModel {
 public:
  VKPropResource m_idSkel;
  VKPropAngle m_nOtherFOV;
  int32_t m_nBoneNum = 0;
  VKBone *m_pBones = nullptr;
  VKBone *m_pRoot = nullptr;
  int32_t m_npKey2 = 0;
  float m_rpFract = 0;
  VKVect m_vTrans;
  float m_oriFOV = 0;
  float m_phase = 0;
  int32_t m_Animating = 0;
  VKCacheID m_BonesSkel;  // the skeleton the bone array was built from

  VKSkeletonModel() = default;
  ~VKSkeletonModel() override;
  void OnLoad() override;
  void Init(VKBrickProps *props) override;
  VKBrickFactory *GetBrickFactory() override;
  static VKBrickFactory *Factory();
  void OnCopy(VKBrick *src) override;
  void Render(VKMatrix &m) override;

  void AssignBones();
  VKSkeleton *GetSkeleton() const;
  void BeginSkel();
  void EndSkel();
  int32_t IsAnimating() const { return m_Animating; }
  void SetMatrices();
  void SetVertices();
  void SetNormals();
  // One bone writes its vertices and its normals into the mesh.
  void WriteBone(VKBone *b);
  // Back to key 0 without root motion (translation, fraction and key
  // cleared, every bone at key 0), matrices computed.
  void ResetPose();
  void SetKey(int32_t k);
  void SnapShot();
  void Interpolate(int32_t k1, int32_t k2, float t);
  void InterpolateTime(int32_t first, int32_t last, float time);
  void InterpolateTo(float time, int32_t first, int32_t last, float w);
  void InterpolateTo(int32_t k, float t);
  void InterpolateSS(int32_t k, float t);
  void InterpolateSS(float t);
  void InterpolateToSS(float t);
  void Ease(float t);
  float GetDist(int32_t k1, int32_t k2);
  float GetDistSS(int32_t k);

  VKBone *GetBone(int32_t i) const { return i >= 0 && i < m_nBoneNum ? &m_pBones[i] : nullptr; }
};

class VKSkeletonModelProps : public VKMovingModelProps {
 public:
  VKPropResource m_idSkel;
  VKPropAngle m_nOtherFOV;
};

#define VK_SKELANIM_FIELDS(X) \
  X(VKPropInt, m_nFirst)      \
  X(VKPropInt, m_nLast)       \
  X(VKPropReal, m_rSpeed)     \
  X(VKPropInt, m_nLoop)       \
  X(VKPropInt, m_nOffset)

class VKSkeletonAnim : public VKAct {
 public:
  VK_SKELANIM_FIELDS(VK_FIELD_DECLARE)
  float m_rTime = 0;
  int32_t m_bTrans = 1;
  int32_t m_nLoopsToGo = 0;

  VKSkeletonAnim();
  ~VKSkeletonAnim() override;
  VKActFactory *GetActFactory() override;
  void Execute() override;
  void OnActivate() override;
  void OnDeactivate() override;
};
class VKSkeletonAnimProps : public VKActProps {
 public:
  VK_SKELANIM_FIELDS(VK_FIELD_DECLARE)
  VKPropIntList m_Freeze;
  VKSkeletonAnimProps();
};

// Fixing kinds ("m_FixedTo").
enum : int32_t { VKFIX_BONE = 1, VKFIX_VERTEX = 2 };

class VKFixedBrick : public VKBrick {
 public:
  VKBrickFactory *GetBrickFactory() override;
  static VKBrickFactory *Factory();
  void Execute() override;
  void FixingTo(int reset);
};
class VKFixedBrickProps : public VKBrickProps {
 public:
  VKPropIntList m_AutoFixing;
  VKPropIntList m_FixedTo;
  VKPropInt m_FixedNum;
  VKPropIntList m_Rotation;
};

class VKSkeletonModelFactory : public VKBrickFactory {
 public:
  const char *GetClassName() override { return "VKSkeletonModel"; }
  VKBrick *Create() override { return new VKSkeletonModel; }
  VKBrickProps *CreateProps() override { return new VKSkeletonModelProps; }
  VKBrickFactory *GetBase() override { return VKMovingModel::Factory(); }
};
class VKFixedBrickFactory : public VKBrickFactory {
 public:
  const char *GetClassName() override { return "VKFixedBrick"; }
  VKBrick *Create() override { return new VKFixedBrick; }
  VKBrickProps *CreateProps() override { return new VKFixedBrickProps; }
  VKBrickFactory *GetBase() override { return &VKBrickFactoryInstance; }
};
class VKSkeletonFactory : public VKResourceFactory {
 public:
  const char *GetClassName() override { return "VKSkeleton"; }
  int32_t GetClassId() override { return VKCLASS_SKEL; }
  VKResource *Create() override { return new VKSkeleton; }
};
using VKSkeletonAnimFactory = VKActFactoryOf<VKSkeletonAnim, VKSkeletonAnimProps>;

extern VKSkeletonModelFactory VKSkeletonModelFactoryInstance;
extern VKSkeletonAnimFactory VKSkeletonAnimFactoryInstance;
extern VKSkeletonFactory VKSkeletonFactoryInstance;
extern VKFixedBrickFactory VKFixedBrickFactoryInstance;

// A brick as a skinned model, or null.
VKSkeletonModel *VKSkeletonModelOf(VKBase *obj);
