/*
 * Loads skeletons as bone trees with one rotation per key, poses a model's own copy of such a tree
 * and writes the result into the model's mesh. A pose goes through stages that must run in order:
 * local rotations are set, SetMatrices turns them into model-space matrices, then SetVertices and
 * SetNormals apply those to the bone-frame data. The animation act runs these stages from Execute
 * and also moves the model by the root motion. Fixed bricks read the parent model's bone matrices
 * or mesh vertices.
 */
#include "VK/vkskel.h"

#include <algorithm>
#include <cmath>

#include "VK/vkgame.h"
#include "VK/vkmorani.h"
#include "VK/vkrender.h"

namespace {
constexpr int32_t kBONE = VKChunkTag("BONE");
constexpr int32_t kTRAN = VKChunkTag("TRAN");
constexpr int32_t kROTS = VKChunkTag("ROTS");
constexpr int32_t kVERT = VKChunkTag("VERT");
constexpr int32_t kNORM = VKChunkTag("NORM");
constexpr int32_t kCHLD = VKChunkTag("CHLD");
constexpr int32_t kBROT = VKChunkTag("BROT");

const VKQuaternion kIdentity;
VKBrickFactory *SkeletonModelFactory() { return VKSkeletonModel::Factory(); }
using Step = VKQuaternion;
}  // namespace

// --- registration ---------------------------------------------------------------

VKSkeletonModelFactory VKSkeletonModelFactoryInstance;
VK_PROP(VKSkeletonModel, VKPropResource, m_idSkel)
VK_PROP(VKSkeletonModel, VKPropAngle, m_nOtherFOV)

VKSkeletonAnimFactory VKSkeletonAnimFactoryInstance("VKSkeletonAnim", SkeletonModelFactory);
VK_REGISTER_FIELDS(VKSkeletonAnim, VK_SKELANIM_FIELDS)
VK_PROP_TEMPLATE(VKSkeletonAnim, VKPropIntList, m_Freeze)

VKSkeletonFactory VKSkeletonFactoryInstance;

VKFixedBrickFactory VKFixedBrickFactoryInstance;
VK_PROP_TEMPLATE(VKFixedBrick, VKPropIntList, m_AutoFixing)
VK_PROP_TEMPLATE(VKFixedBrick, VKPropIntList, m_FixedTo)
VK_PROP_TEMPLATE(VKFixedBrick, VKPropInt, m_FixedNum)
VK_PROP_TEMPLATE(VKFixedBrick, VKPropIntList, m_Rotation)

VKSkeletonModel *VKSkeletonModelOf(VKBase *obj) {
  return VKAnimObjAs<VKSkeletonModel>(obj, &VKSkeletonModelFactoryInstance);
}

// --- resource -----------------------------------------------------------------------

VKBoneData::~VKBoneData() {
  delete m_pBro;
  delete m_pChild;
  delete[] m_pRot;
  delete[] m_pVert;
  delete[] m_pNorm;
  delete[] m_pVid;
}

const VKQuaternion &VKBoneData::Rot(int32_t k) const {
  return m_pRot && k >= 0 && k < m_pSkel->m_nNumKey ? m_pRot[k] : kIdentity;
}

VKSkeleton::~VKSkeleton() {
  delete m_pRoot;
  delete[] m_pTrans;
  delete[] m_pBones;
  delete[] m_pHierC;
  delete[] m_pHierB;
  delete[] m_pHierP;
}

VKVect VKSkeleton::Trans(int32_t k) const { return m_pTrans && k >= 0 && k < m_nNumKey ? m_pTrans[k] : VKVect{}; }

int VKSkeleton::Load(VKFile &file) {
  int32_t version = 0;
  file.ReadInt(version);
  if (version != VKSKELETON_VERSION_1 && version != VKSKELETON_VERSION_2) VKAnimLoadError("Invalid skeleton version.");
  if (version == VKSKELETON_VERSION_2) {
    int32_t reserved;
    file.ReadInt(reserved);
  }
  int32_t keys = 0;
  file.ReadInt(keys);
  // The key count has to be known before a bone is loaded, because a ROTS chunk carries no count
  // of its own. A negative count is taken as 0.
  m_nNumKey = std::max(keys, 0);
  m_pTrans = VKAnimReadVectors(file, m_nNumKey);
  int32_t id = 0;
  if (file.ReadChunkID(id)) {
    if (id != kBONE) VKAnimLoadError("Invalid bones in skeleton.");
    m_pRoot = LoadBone(file, nullptr);  // reads the bone's chunk to its end
    while (file.ReadChunkID(id)) file.SkipChunk();
  }
  CollectBones();
  return 1;
}

VKBoneData *VKSkeleton::LoadBone(VKFile &file, VKBoneData *parent) {
  VKBoneData *b = new VKBoneData(this);
  b->m_pParent = parent;
  int32_t id = 0;
  while (file.ReadChunkID(id)) {
    if (id == kTRAN) {
      file.ReadVector(b->m_vPos.x, b->m_vPos.y, b->m_vPos.z);
    } else if (id == kROTS) {
      VKAnimCheckFits(file, m_nNumKey, 16, "Bad real vector.");
      delete[] b->m_pRot;
      b->m_pRot = m_nNumKey ? new VKQuaternion[(size_t)m_nNumKey] : nullptr;
      for (int32_t k = 0; k < m_nNumKey; k++) {
        float q[4];
        file.ReadRealVect(q, 4);
        b->m_pRot[k] = VKQuaternion(q[0], q[1], q[2], q[3]);
      }
    } else if (id == kVERT) {
      int32_t n = 0;
      file.ReadInt(n);
      n = std::max(n, 0);
      VKAnimCheckFits(file, n, 16, "Bad vertex position.");
      delete[] b->m_pVert;
      delete[] b->m_pVid;
      // The old normals were sized for the old vertex count, and SetNormals reads one per vertex,
      // so they go together with the vertices.
      delete[] b->m_pNorm;
      b->m_pNorm = nullptr;
      b->m_pVert = VKAnimReadVectors(file, n);
      b->m_pVid = VKAnimReadInts(file, n);
      b->m_nNumVert = n;
    } else if (id == kNORM) {
      delete[] b->m_pNorm;
      // This chunk has no count of its own and uses the one that a VERT chunk before it has set.
      b->m_pNorm = VKAnimReadVectors(file, b->m_nNumVert);
    } else if (id == kCHLD) {
      delete b->m_pChild;
      b->m_pChild = LoadBone(file, b);
      continue;  // a nested bone is read to the end of its chunk
    } else if (id == kBROT) {
      delete b->m_pBro;
      // A brother gets this bone's parent, not this bone, because SetMatrix multiplies by the
      // parent's matrix and brothers hang from the same one.
      b->m_pBro = LoadBone(file, parent);
      continue;
    }
    file.SkipChunk();
  }
  return b;
}

// Numbers the bones, or only counts them when store is false. With a root whose children are A and
// its brother B, and C below A, the numbers are root 0, A 1, B 2, C 3.
void VKSkeleton::Collect(VKBoneData *b, int32_t &n, bool store) {
  if (store) {
    b->m_nIndex = n;
    m_pBones[n] = b;
  }
  n++;
  if (b->m_pBro) Collect(b->m_pBro, n, store);
  if (b->m_pChild) Collect(b->m_pChild, n, store);
}

// Walks the tree twice, first to size the array and then to fill it, so both passes must visit the
// same bones. The link arrays hold bone numbers, -1 for no link, from which AssignBones rebuilds
// the tree.
void VKSkeleton::CollectBones() {
  int32_t n = 0;
  if (m_pRoot) Collect(m_pRoot, n, false);
  m_nBoneNum = n;
  if (!n) return;
  m_pBones = new VKBoneData *[(size_t)n];
  n = 0;
  Collect(m_pRoot, n, true);
  m_pHierC = new int32_t[(size_t)n];
  m_pHierB = new int32_t[(size_t)n];
  m_pHierP = new int32_t[(size_t)n];
  auto index = [](VKBoneData *b) { return b ? b->m_nIndex : -1; };
  for (int32_t i = 0; i < n; i++) {
    m_pHierC[i] = index(m_pBones[i]->m_pChild);
    m_pHierB[i] = index(m_pBones[i]->m_pBro);
    m_pHierP[i] = index(m_pBones[i]->m_pParent);
  }
}

// --- bones --------------------------------------------------------------------------

void VKBone::SetMatrix() {
  m_qLocal.ToMatrix(m_mGlobal, m_pData->m_vPos);
  // The parent's matrix must already be final here. It is, because a bone finishes its own matrix
  // before going on to its child, and brothers share the same parent.
  if (m_pParent) m_mGlobal.Multiply(m_mGlobal, m_pParent->m_mGlobal);
  if (m_pBro) m_pBro->SetMatrix();
  if (m_pChild) m_pChild->SetMatrix();
}

void VKBone::SetVertices(VKVect *out, int32_t n) {
  if (!out) return;
  const VKBoneData *d = m_pData;
  m_mGlobal.SetCurrent();
  for (int32_t i = 0; i < d->m_nNumVert; i++) {
    int32_t v = d->m_pVid[i];
    if (v >= 0 && v < n) VKMatrix::CurrentTrfVertPos(d->m_pVert[i], out[v]);
  }
}

void VKBone::SetNormals(VKVect *out, int32_t n) {
  const VKBoneData *d = m_pData;
  if (!d->m_pNorm || !out) return;
  m_mGlobal.SetCurrent3x3();
  for (int32_t i = 0; i < d->m_nNumVert; i++) {
    int32_t v = d->m_pVid[i];
    if (v >= 0 && v < n) VKMatrix::CurrentTrfNormVect2(d->m_pNorm[i], out[v]);
  }
}

void VKBone::Rot(float x, float y, float z) {
  VKQuaternion q;
  q.FromRot(x, y, z);
  m_qLocal = q * m_qLocal;
}

namespace {
// The largest value of f over a bone's children (its first child and that
// child's brother chain).
template <class F>
float MaxOverChildren(VKBone *b, F f) {
  float m = 0;
  for (VKBone *c = b->m_pChild; c; c = c->m_pBro) m = std::max(m, f(c));
  return m;
}
}  // namespace

// Adds squared distances down the tree and returns the largest path, not the sum over the whole
// tree. If this bone has 0.1 and its two children return 0.2 and 0.5, the result is 0.6.
float VKBone::GetDist2(int32_t k1, int32_t k2) {
  float own = m_pData->Rot(k1).GetDist2(m_pData->Rot(k2));
  return own + MaxOverChildren(this, [&](VKBone *c) { return c->GetDist2(k1, k2); });
}

float VKBone::GetDist2SS(int32_t k) {
  float own = m_qSnapShot.GetDist2(m_pData->Rot(k));
  return own + MaxOverChildren(this, [&](VKBone *c) { return c->GetDist2SS(k); });
}

// --- skinned model --------------------------------------------------------------------

VKBrickFactory *VKSkeletonModel::GetBrickFactory() { return &VKSkeletonModelFactoryInstance; }
VKBrickFactory *VKSkeletonModel::Factory() { return &VKSkeletonModelFactoryInstance; }

VKSkeletonModel::~VKSkeletonModel() { delete[] m_pBones; }

void VKSkeletonModel::Init(VKBrickProps *props) {
  VKMovingModel::Init(props);
  AssignBones();
}

void VKSkeletonModel::OnLoad() { AssignBones(); }

void VKSkeletonModel::OnCopy(VKBrick *src) {
  VKMovingModel::OnCopy(src);
  AssignBones();
}

VKSkeleton *VKSkeletonModel::GetSkeleton() const { return dynamic_cast<VKSkeleton *>(m_idSkel.m_ID.GetRes()); }

// Copies the skeleton's tree into an array of posed bones owned by this model, so models with the
// same skeleton can hold different poses. Init, OnLoad and OnCopy call it, and an existing array
// makes a repeat call do nothing. The bones borrow m_pData from the skeleton.
void VKSkeletonModel::AssignBones() {
  if (m_pBones) return;
  VKSkeleton *skel = GetSkeleton();
  if (!skel || skel->m_nBoneNum < 1) return;
  m_BonesSkel.Change(m_idSkel.GetID());
  m_nBoneNum = skel->m_nBoneNum;
  m_pBones = new VKBone[(size_t)m_nBoneNum];
  auto link = [this](int32_t i) { return i >= 0 && i < m_nBoneNum ? &m_pBones[i] : nullptr; };
  for (int32_t i = 0; i < m_nBoneNum; i++) {
    VKBone &b = m_pBones[i];
    b.m_pData = skel->m_pBones[i];
    b.m_pChild = link(skel->m_pHierC[i]);
    b.m_pBro = link(skel->m_pHierB[i]);
    b.m_pParent = link(skel->m_pHierP[i]);
  }
  m_pRoot = &m_pBones[skel->m_pRoot->m_nIndex];
  ResetPose();
}

void VKSkeletonModel::ResetPose() {
  m_vTrans = VKVect{};
  m_rpFract = 0;
  m_npKey2 = 0;
  for (int32_t i = 0; i < m_nBoneNum; i++) m_pBones[i].m_qLocal = m_pBones[i].m_pData->Rot(0);
  SetMatrices();
}

void VKSkeletonModel::BeginSkel() {
  BeginMorph(0);
  VKMesh *mesh = GetMesh();
  if (mesh) {
    // The mesh has to own its positions before SetVertices runs below, because OwnArray gives null
    // for a channel it doesn't own and the bones would write nothing.
    VKAnimOwnVertPos(mesh);
    if (mesh->m_pVertNorm) mesh->SetVertNorm(mesh->m_pVertNorm, mesh->m_nNumVert, 1);
  }
  m_Animating = 1;
  ResetPose();
  SetVertices();
}

void VKSkeletonModel::EndSkel() {
  EndMorph();
  m_Animating = 0;
}

void VKSkeletonModel::SetMatrices() {
  if (m_pRoot) m_pRoot->SetMatrix();
}

// Bones write only into arrays the model's mesh owns (its private copy),
// never into a mesh other models share.
namespace {
VKVect *OwnArray(VKMesh *mesh, int32_t channel) {
  if (!mesh || !mesh->OwnsChannel(channel)) return nullptr;
  return channel == VKMESH_POS ? mesh->m_pVertPos : mesh->m_pVertNorm;
}
}  // namespace

void VKSkeletonModel::SetVertices() {
  VKMesh *mesh = GetMesh();
  VKVect *out = OwnArray(mesh, VKMESH_POS);
  for (int32_t i = 0; out && i < m_nBoneNum; i++) m_pBones[i].SetVertices(out, mesh->m_nNumVert);
}

void VKSkeletonModel::SetNormals() {
  VKMesh *mesh = GetMesh();
  VKVect *out = OwnArray(mesh, VKMESH_NORM);
  for (int32_t i = 0; out && i < m_nBoneNum; i++) m_pBones[i].SetNormals(out, mesh->m_nNumVert);
}

void VKSkeletonModel::WriteBone(VKBone *b) {
  VKMesh *mesh = GetMesh();
  if (!b || !mesh) return;
  b->SetVertices(OwnArray(mesh, VKMESH_POS), mesh->m_nNumVert);
  b->SetNormals(OwnArray(mesh, VKMESH_NORM), mesh->m_nNumVert);
}

// Unlike ResetPose this computes no matrices, so SetMatrices and SetVertices must follow before
// the mesh shows the key. The next InterpolateTime counts root motion on from key k.
void VKSkeletonModel::SetKey(int32_t k) {
  m_vTrans = VKVect{};
  m_rpFract = 0;
  m_npKey2 = k;
  for (int32_t i = 0; i < m_nBoneNum; i++) m_pBones[i].m_qLocal = m_pBones[i].m_pData->Rot(k);
}

void VKSkeletonModel::SnapShot() {
  for (int32_t i = 0; i < m_nBoneNum; i++) m_pBones[i].m_qSnapShot = m_pBones[i].m_qLocal;
}

void VKSkeletonModel::Interpolate(int32_t k1, int32_t k2, float t) {
  for (int32_t i = 0; i < m_nBoneNum; i++) {
    const VKBoneData *d = m_pBones[i].m_pData;
    m_pBones[i].m_qLocal = Step::Step(d->Rot(k1), d->Rot(k2), d->Rot(k1), t);
  }
}

// Poses the bones at a time in a looping key range and sets m_vTrans to the root movement since
// the previous call. m_npKey2 and m_rpFract remember the key last approached and the fraction
// reached. With keys 0 to 9, going from 2.75 to 4.5 starts with p 3 and pf 0.75 and gives Trans(3)
// * 0.25 + Trans(4) + Trans(5) * 0.5. Times run up to, but not including, last + 1, since key 9
// still blends into key 0.
void VKSkeletonModel::InterpolateTime(int32_t first, int32_t last, float time) {
  // A time outside the keys, or no number at all (a NaN fails every
  // comparison), starts again at the first key; an empty key range shows
  // the first key.
  if (last < first) last = first;
  if (!(time >= (float)first && time < (float)last + 1)) time = (float)first;
  m_phase = time;
  int32_t k = VKTruncToInt(time);
  float f = time - (float)k;
  int32_t next = k + 1 > last ? first : k + 1;
  VKSkeleton *skel = GetSkeleton();
  int32_t p = m_npKey2;
  float pf = m_rpFract;
  // The remembered key lies outside this range, so there is no motion to carry on: p and pf take
  // the new position and the difference below is 0.
  if (p < first || p > last) {
    p = next;
    pf = f;
  }
  auto trans = [skel](int32_t j) { return skel ? skel->Trans(j) : VKVect{}; };
  if (p == next) {
    m_vTrans = trans(next) * (f - pf);
  } else {
    m_vTrans = trans(p) * (1 - pf);
    // The keys between, at most once round the range.
    int32_t j = p + 1 > last ? first : p + 1;
    for (int64_t n = (int64_t)last - first + 1; j != next && n > 0; n--) {
      m_vTrans += trans(j);
      j = j + 1 > last ? first : j + 1;
    }
    m_vTrans += trans(next) * f;
  }
  Interpolate(k, next, f);
  m_npKey2 = next;
  m_rpFract = f;
}

// Finds the rotation p between the two keys around time, then steps the current rotation towards
// it with weight w. Unlike InterpolateTime it takes time as given and leaves the root motion and
// the remembered key alone.
void VKSkeletonModel::InterpolateTo(float time, int32_t first, int32_t last, float w) {
  int32_t k = VKTruncToInt(time);
  float f = time - (float)k;
  int32_t next = k + 1 > last ? first : k + 1;
  for (int32_t i = 0; i < m_nBoneNum; i++) {
    VKBone &b = m_pBones[i];
    VKQuaternion p = Step::Step(b.m_pData->Rot(k), b.m_pData->Rot(next), b.m_pData->Rot(k), f);
    b.m_qLocal = Step::Step(b.m_qLocal, p, b.m_qLocal, w);
  }
}

void VKSkeletonModel::InterpolateTo(int32_t k, float t) {
  for (int32_t i = 0; i < m_nBoneNum; i++) {
    VKBone &b = m_pBones[i];
    b.m_qLocal = Step::Step(b.m_pData->Rot(0), b.m_pData->Rot(k), b.m_qLocal, t);
  }
}

// Works from the snapshot and not from the current pose, so calls with a rising t don't build on
// each other. SnapShot has to be called beforehand.
void VKSkeletonModel::InterpolateSS(int32_t k, float t) {
  for (int32_t i = 0; i < m_nBoneNum; i++) {
    VKBone &b = m_pBones[i];
    b.m_qLocal = Step::Step(b.m_qSnapShot, b.m_pData->Rot(k), b.m_qSnapShot, t);
  }
}

void VKSkeletonModel::InterpolateSS(float t) {
  for (int32_t i = 0; i < m_nBoneNum; i++) {
    VKBone &b = m_pBones[i];
    b.m_qLocal = Step::Step(b.m_qLocal, b.m_qSnapShot, b.m_qLocal, t);
  }
}

void VKSkeletonModel::InterpolateToSS(float t) {
  for (int32_t i = 0; i < m_nBoneNum; i++) {
    VKBone &b = m_pBones[i];
    b.m_qLocal = Step::Step(b.m_pData->Rot(0), b.m_qLocal, b.m_qSnapShot, t);
  }
}

void VKSkeletonModel::Ease(float t) {
  for (int32_t i = 0; i < m_nBoneNum; i++) {
    VKBone &b = m_pBones[i];
    b.m_qLocal = Step::Step(b.m_pData->Rot(0), b.m_qLocal, b.m_pData->Rot(0), t);
  }
  m_vTrans *= t;
}

float VKSkeletonModel::GetDist(int32_t k1, int32_t k2) {
  float m = 0;
  // Takes the worst single bone, where VKBone::GetDist2 adds up a path. The square root can wait
  // until the end because squares keep the same order.
  for (int32_t i = 0; i < m_nBoneNum; i++) m = std::max(m, m_pBones[i].m_pData->Rot(k1).GetDist2(m_pBones[i].m_pData->Rot(k2)));
  return sqrtf(m);
}

float VKSkeletonModel::GetDistSS(int32_t k) {
  float m = 0;
  for (int32_t i = 0; i < m_nBoneNum; i++) m = std::max(m, m_pBones[i].m_qSnapShot.GetDist2(m_pBones[i].m_pData->Rot(k)));
  return sqrtf(m);
}

void VKSkeletonModel::Render(VKMatrix &m) {
  if (!GetMesh()) return;
  if ((m_RenderSetting & VKRS_WAVESHADOW) && !GetHarm()) WSInit();
  VKRenderSystem *r = vkpGame ? vkpGame->GetRenderSystem() : nullptr;
  if (!r) return;
  float fov = m_nOtherFOV;
  if (fov == 0) {
    r->RenderModel(this, m);
    return;
  }
  m_oriFOV = r->ChangeFOV(fov);
  VKMatrix copy = m;
  VKVect P = copy.t, C, A;
  r->GetCameraPos(C);
  r->GetCameraAxis(A);
  float aa = A * A;
  // X is the point on the camera axis nearest the model, so P - X is the model's sideways offset.
  // Dividing by aa allows an axis of any length.
  VKVect X = C + A * (aa != 0 ? ((P - C) * A) / aa : 0.0f);
  float to = std::tan(m_oriFOV / 2);
  // A narrower view magnifies, so the model's size and sideways offset are scaled by the ratio of
  // the half-angle tangents, while its distance along the axis stays. With tangents 0.5 and 1 the
  // ratio is 0.5: a model 4 units off the axis is drawn 2 units off at half size, and its origin
  // stays at the same screen position.
  float ratio = to != 0 ? std::tan(fov / 2) / to : 1.0f;
  copy.vx *= ratio;
  copy.vy *= ratio;
  copy.vz *= ratio;
  copy.t += (P - X) * (ratio - 1);
  r->RenderModel(this, copy);
  if (m_oriFOV != 0) r->ChangeFOV(m_oriFOV);
}

// --- act ---------------------------------------------------------------------------------

namespace {
// The act and its props each declare these fields, so one template sets both. A loop count of -1
// repeats without end, because Execute counts down only from values above 0.
template <class T>
void SkeletonAnimDefaults(T &o) {
  o.m_rSpeed = 1.0f;
  o.m_nLoop = -1;
}
}  // namespace

VKSkeletonAnim::VKSkeletonAnim() { SkeletonAnimDefaults(*this); }
VKSkeletonAnim::~VKSkeletonAnim() = default;
VKSkeletonAnimProps::VKSkeletonAnimProps() {
  SkeletonAnimDefaults(*this);
  m_Freeze = 1;
}
VKActFactory *VKSkeletonAnim::GetActFactory() { return &VKSkeletonAnimFactoryInstance; }

void VKSkeletonAnim::OnActivate() {
  VKSkeletonModel *owner = VKSkeletonModelOf(GetOwner());
  m_rTime = (float)(m_nFirst + m_nOffset);
  m_nLoopsToGo = m_nLoop;
  if (!owner) return;
  owner->BeginSkel();
  if (VKMesh *mesh = owner->GetMesh()) mesh->m_pHwAddr |= VKMTYP_SKINNED;
  // Has to follow BeginSkel, whose ResetPose sets both values to 0; otherwise root motion would be
  // counted from key 0 instead of the starting key.
  owner->m_npKey2 = m_nFirst + m_nOffset;
  owner->m_rpFract = 0;
}

void VKSkeletonAnim::OnDeactivate() {
  if (VKSkeletonModel *owner = VKSkeletonModelOf(GetOwner())) owner->EndSkel();
}

void VKSkeletonAnim::Execute() {
  // Reached on the call after the last loop ended, or at once if the loop count was 0. With
  // m_Freeze set the act stays active and holds its pose.
  if (m_nLoopsToGo == 0) {
    if (!VKTemplateOf<VKSkeletonAnimProps>(this, VKSkeletonAnimFactoryInstance).m_Freeze) Deactivate(1);
    return;
  }
  if (m_nLast < m_nFirst) std::swap(m_nLast.m_Value, m_nFirst.m_Value);
  int32_t first = m_nFirst, last = m_nLast;
  float span = (float)(last - first + 1);
  m_rTime += m_rSpeed;
  // With keys 0 to 9 and speed 1, time 9.5 becomes 10.5 and wraps to 0.5. If that was the last
  // loop, time stops at 9 and this call still shows that key.
  if (m_rTime >= (float)last + 1) {
    if (m_nLoopsToGo > 0) m_nLoopsToGo--;
    m_rTime = m_nLoopsToGo ? m_rTime - span : (float)last;
  }
  if (m_rTime < (float)first) {
    if (m_nLoopsToGo > 0) m_nLoopsToGo--;
    m_rTime = m_nLoopsToGo ? m_rTime + span : (float)first;
  }
  VKSkeletonModel *owner = VKSkeletonModelOf(GetOwner());
  if (!owner) return;
  owner->InterpolateTime(first, last, m_rTime);
  owner->SetMatrices();
  owner->SetVertices();
  if (owner->m_DynamicLights != 0) owner->SetNormals();
  // m_vTrans is the movement since the previous call, not a position, so it must be applied just
  // once for each InterpolateTime.
  if (m_bTrans) owner->mtx.m_Value.Trans(owner->m_vTrans);
  owner->InvalidatePos(0);
}

// --- fixed brick ----------------------------------------------------------------------------

VKBrickFactory *VKFixedBrick::GetBrickFactory() { return &VKFixedBrickFactoryInstance; }
VKBrickFactory *VKFixedBrick::Factory() { return &VKFixedBrickFactoryInstance; }

namespace {
const VKFixedBrickProps &FixedTemplate(const VKFixedBrick *b) {
  static const VKFixedBrickProps defaults;
  VKBrickProps *t = b->GetProps();
  int32_t type = VKFixedBrickFactoryInstance.m_nType;
  if (t && type && t->IsDerivedFrom(type)) return *static_cast<const VKFixedBrickProps *>(t);
  return defaults;
}
}  // namespace

void VKFixedBrick::Execute() {
  if (FixedTemplate(this).m_AutoFixing) FixingTo(0);
}

// Places the brick from a bone or a mesh vertex of its parent. The matrix becomes the identity
// first, and stays so when the bone or vertex isn't found or the kind is neither of the two.
void VKFixedBrick::FixingTo(int reset) {
  const VKFixedBrickProps &t = FixedTemplate(this);
  VKMatrix &m = mtx.m_Value;
  m.MakeIdentity();
  int32_t num = t.m_FixedNum;
  if (t.m_FixedTo == VKFIX_BONE) {
    VKSkeletonModel *model = VKSkeletonModelOf(GetParent());
    if (model && model->GetBone(num)) {
      if (reset) model->ResetPose();
      // Read only after the reset above, which puts the parent model itself back to key 0 and
      // recomputes its matrices.
      const VKMatrix &g = model->GetBone(num)->m_mGlobal;
      if (t.m_Rotation)
        m = g;
      else
        m.SetTrans(g.t);
    }
  } else if (t.m_FixedTo == VKFIX_VERTEX) {
    VKModel *model = VKAnimObjAs<VKModel>(GetParent(), VKModel::Factory());
    VKMesh *mesh = model ? model->GetMesh() : nullptr;
    if (VKVect *v = mesh ? mesh->GetVertPos(num) : nullptr) m.SetTrans(*v);
  }
  InvalidatePos(0);
}
