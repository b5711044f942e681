// Skeletons ("SKEL"), the skinned model's poses against hand-computed
// matrices, the key-range act, drawing with another field of view and the
// brick fixed to a bone or a vertex.
#include <gtest/gtest.h>

#include <cmath>

#include "VK/animtest.h"
#include "VK/vkskel.h"

namespace {
namespace skel_test {

namespace {

const float kS = 0.70710678f;
using Quat = std::array<float, 4>;
const Quat kId{0, 0, 0, 1}, kZ90{0, 0, kS, kS}, kZ180{0, 0, 1, 0};

std::unique_ptr<BoneBody> Bone(Vec3 pos, std::vector<Quat> rots) {
  auto b = std::make_unique<BoneBody>();
  b->pos = pos;
  b->rots = std::move(rots);
  return b;
}

// Four keys. The root R (at (0, 0, 5)) turns about z: key 0 identity, key 1
// by 90 degrees, key 2 identity, key 3 by 180 degrees. Its child A (at
// (2, 0, 0)) carries vertex 0 at (1, 0, 0) with normal (1, 0, 0); A's
// brother B (at (0, 3, 0)) carries vertex 1 at its origin; A's child C (at
// (1, 0, 0)) carries vertex 2 at (0, 0, 1). Bone order: R, A, B, C.
SkeletonBody FourKeys(int32_t version = VKSKELETON_VERSION_1) {
  SkeletonBody s;
  s.version = version;
  s.reserved = 77;
  s.trans = {{1000, 0, 0}, {1, 0, 0}, {0, 10, 0}, {0, 0, 100}};
  std::vector<Quat> still(4, kId);
  s.root = Bone({0, 0, 5}, {kId, kZ90, kId, kZ180});
  s.root->child = Bone({2, 0, 0}, still);
  BoneBody &a = *s.root->child;
  a.verts = {{1, 0, 0}};
  a.vids = {0};
  a.norms = {{1, 0, 0}};
  a.brother = Bone({0, 3, 0}, still);
  a.brother->verts = {{0, 0, 0}};
  a.brother->vids = {1};
  a.child = Bone({1, 0, 0}, still);
  a.child->verts = {{0, 0, 1}};
  a.child->vids = {2};
  return s;
}

int32_t LoadSkeleton(const SkeletonBody &s, const std::string &name = "skel") {
  return LoadResource("SKEL", name, [&](ChunkWriter &w) { WriteSkeleton(w, s); });
}

int32_t LoadThreeVertexMesh() {
  MeshBody m;
  m.vertices({{9, 9, 9}, {9, 9, 9}, {9, 9, 9}});
  m.norm = {{0, 1, 0}, {0, 1, 0}, {0, 1, 0}};
  m.writeNorm = true;
  m.type = VKMTYP_NORMALS;
  return LoadMesh("body", m);
}

void ExpectQuat(const VKQuaternion &q, float x, float y, float z, float w) {
  EXPECT_NEAR(q.x, x, 1e-5f);
  EXPECT_NEAR(q.y, y, 1e-5f);
  EXPECT_NEAR(q.z, z, 1e-5f);
  EXPECT_NEAR(q.w, w, 1e-5f);
}

}  // namespace

class Skeletons : public Anim {
 protected:
  // A skinned model of the four-key skeleton on the three-vertex mesh.
  VKSkeletonModel *Skinned(int32_t id = 0) {
    if (!m_Skel) m_Skel = LoadSkeleton(FourKeys());
    if (!m_Mesh) m_Mesh = LoadThreeVertexMesh();
    auto *m = MakeBrick<VKSkeletonModel>(VKSkeletonModelFactoryInstance, id);
    m->m_idSkel.m_ID.Change(m_Skel);
    m->SetMesh(m_Mesh);
    m->OnLoad();
    return m;
  }
  int32_t m_Skel = 0, m_Mesh = 0;
};

TEST_F(Skeletons, BothVersionsLoadTheSameBones) {
  for (int32_t version : {VKSKELETON_VERSION_1, VKSKELETON_VERSION_2}) {
    SCOPED_TRACE(version);
    VKSkeleton *s = Res<VKSkeleton>(LoadSkeleton(FourKeys(version), "v" + std::to_string(version)));
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->GetClassId(), VKCLASS_SKEL);
    EXPECT_EQ(s->m_nNumKey, 4);
    ExpectVec(s->m_pTrans[2], 0, 10, 0);
    ASSERT_EQ(s->m_nBoneNum, 4);
    // Bone-list order: the root, A, A's brother B, then A's child C.
    EXPECT_EQ(s->m_pBones[0], s->m_pRoot);
    EXPECT_EQ(s->m_pBones[1], s->m_pRoot->m_pChild);
    EXPECT_EQ(s->m_pBones[2], s->m_pRoot->m_pChild->m_pBro);
    EXPECT_EQ(s->m_pBones[3], s->m_pRoot->m_pChild->m_pChild);
    const int32_t child[] = {1, 3, -1, -1}, bro[] = {-1, 2, -1, -1}, parent[] = {-1, 0, 0, 1};
    for (int i = 0; i < 4; i++) {
      EXPECT_EQ(s->m_pHierC[i], child[i]) << i;
      EXPECT_EQ(s->m_pHierB[i], bro[i]) << i;
      EXPECT_EQ(s->m_pHierP[i], parent[i]) << i;
    }
    const VKBoneData *a = s->m_pBones[1];
    ExpectVec(a->m_vPos, 2, 0, 0);
    EXPECT_EQ(a->m_nNumVert, 1);
    EXPECT_EQ(a->m_pVid[0], 0);
    ASSERT_NE(a->m_pNorm, nullptr);
    EXPECT_EQ(s->m_pBones[2]->m_pNorm, nullptr);
    ExpectQuat(s->m_pRoot->Rot(3), 0, 0, 1, 0);
    ExpectQuat(s->m_pRoot->Rot(4), 0, 0, 0, 1);  // a key the skeleton lacks
  }
}

TEST_F(Skeletons, FatalAndEmptySkeletons) {
  SkeletonBody v = FourKeys();
  v.version = 20000216;
  EXPECT_DEBUG_EXIT(LoadSkeleton(v), 1, "Load error: Invalid skeleton version.\n");
  SkeletonBody notBone = FourKeys();
  notBone.rootId = "BONZ";
  EXPECT_DEBUG_EXIT(LoadSkeleton(notBone), 1, "Load error: Invalid bones in skeleton.\n");
  SkeletonBody keys = FourKeys();
  keys.keyCount = 1 << 28;
  EXPECT_DEBUG_EXIT(LoadSkeleton(keys), 1, "Load error: ");
  // Without a "BONE" chunk: no bones, and the model's pose operations do
  // nothing.
  SkeletonBody none;
  none.trans = {{1, 2, 3}};
  m_Skel = LoadSkeleton(none, "none");
  VKSkeletonModel *m = Skinned();
  EXPECT_EQ(Res<VKSkeleton>(m_Skel)->m_nBoneNum, 0);
  EXPECT_EQ(m->m_nBoneNum, 0);
  EXPECT_EQ(m->m_pBones, nullptr);
  m->BeginSkel();
  m->InterpolateTime(0, 0, 0.5f);
  m->SetMatrices();
  m->SetVertices();
  m->Ease(0.5f);
  EXPECT_FLOAT_EQ(m->GetDist(0, 0), 0);
  m->EndSkel();
}

TEST_F(Skeletons, PoseMatricesAndVertices) {
  VKSkeletonModel *m = Skinned();
  ASSERT_EQ(m->m_nBoneNum, 4);
  EXPECT_EQ(m->m_pRoot, &m->m_pBones[0]);
  m->BeginSkel();
  EXPECT_EQ(m->IsAnimating(), 1);
  VKMesh *mesh = m->GetMesh();
  VKMesh *parent = mesh->GetMorphParent();
  ASSERT_NE(parent, nullptr);
  EXPECT_NE(mesh->m_pVertPos, parent->m_pVertPos);
  EXPECT_NE(mesh->m_pVertNorm, parent->m_pVertNorm);
  // Key 0: everything unturned.
  ExpectVec(mesh->m_pVertPos[0], 3, 0, 5);
  ExpectVec(mesh->m_pVertPos[1], 0, 3, 5);
  ExpectVec(mesh->m_pVertPos[2], 3, 0, 6);
  // Key 1: the root turned by 90 degrees about z (x maps to -y, y to x).
  m->SetKey(1);
  m->SetMatrices();
  m->SetVertices();
  m->SetNormals();
  const VKMatrix &a = m->m_pBones[1].m_mGlobal;
  ExpectVec(a.vx, 0, -1, 0);
  ExpectVec(a.vy, 1, 0, 0);
  ExpectVec(a.t, 0, -2, 5);
  ExpectVec(m->m_pBones[3].m_mGlobal.t, 0, -3, 5);
  ExpectVec(mesh->m_pVertPos[0], 0, -3, 5);
  ExpectVec(mesh->m_pVertPos[1], 3, 0, 5);
  ExpectVec(mesh->m_pVertPos[2], 0, -3, 6);
  ExpectVec(mesh->m_pVertNorm[0], 0, -1, 0);
  ExpectVec(mesh->m_pVertNorm[1], 0, 1, 0);  // B has no normals: the copy keeps its own
  ExpectVec(parent->m_pVertPos[0], 9, 9, 9);  // the shared mesh is untouched
  m->EndSkel();
  EXPECT_EQ(m->IsAnimating(), 0);
  EXPECT_EQ(m->GetMesh(), mesh);  // the clone stays the model's mesh
}

TEST_F(Skeletons, InterpolationStepsAndSnapshots) {
  VKSkeletonModel *m = Skinned();
  VKBone &r = m->m_pBones[0];
  // The vector part scales linearly (not a spherical interpolation): half
  // way to 90 degrees.
  m->Interpolate(0, 1, 0.5f);
  ExpectQuat(r.m_qLocal, 0, 0, 0.35355339f, 0.93541435f);
  // From 180 degrees back toward the identity by half: 120 degrees.
  m->Interpolate(3, 0, 0.5f);
  ExpectQuat(r.m_qLocal, 0, 0, -0.8660254f, 0.5f);
  m->SetKey(1);
  m->SnapShot();
  m->SetKey(0);
  m->InterpolateSS(0.5f);  // from the current pose toward the snapshot
  ExpectQuat(r.m_qLocal, 0, 0, 0.35355339f, 0.93541435f);
  m->InterpolateSS(2, 1.0f);  // from the snapshot to key 2
  ExpectQuat(r.m_qLocal, 0, 0, 0, 1);
  m->SetKey(1);
  m->Ease(0);
  ExpectQuat(r.m_qLocal, 0, 0, 0, 1);
  m->SetKey(1);
  m->Ease(1);
  ExpectQuat(r.m_qLocal, 0, 0, kS, kS);
  // The snapshot turned by the current pose's deviation from key 0.
  m->SetKey(1);
  m->InterpolateToSS(1.0f);
  ExpectQuat(r.m_qLocal, 0, 0, 1, 0);
  // The current pose turned by the fraction of key 0 -> key 1.
  m->SetKey(0);
  m->InterpolateTo(1, 1.0f);
  ExpectQuat(r.m_qLocal, 0, 0, kS, kS);
  // Moving by weight 1 to the pose at time 0.5 (no translation).
  m->SetKey(3);
  m->m_vTrans = V(1, 1, 1);
  m->InterpolateTo(0.5f, 0, 3, 1.0f);
  ExpectQuat(r.m_qLocal, 0, 0, 0.35355339f, 0.93541435f);
  ExpectVec(m->m_vTrans, 1, 1, 1);
  // The time's whole part picks the key, its fraction the step: 2.5 lies
  // half way from key 2 (identity) to key 3 (180 degrees), 60 degrees by
  // the linear step (the step measures from the conjugate taken with its
  // scalar negated: the vector part comes out negative); 3.5 blends from
  // the last key back to the first.
  m->SetKey(0);
  m->InterpolateTo(2.5f, 0, 3, 1.0f);
  ExpectQuat(r.m_qLocal, 0, 0, -0.5f, 0.8660254f);
  m->SetKey(0);
  m->InterpolateTo(3.5f, 0, 3, 1.0f);
  ExpectQuat(r.m_qLocal, 0, 0, -0.8660254f, 0.5f);
  // Half the weight: half way from the current pose (key 0) to it.
  m->SetKey(0);
  m->InterpolateTo(2.5f, 0, 3, 0.5f);
  ExpectQuat(r.m_qLocal, 0, 0, -0.25f, 0.96824584f);
  // Distances: the largest over the bones.
  EXPECT_NEAR(m->GetDist(0, 3), std::sqrt(1.0f), 1e-5f);
  m->SetKey(0);
  m->SnapShot();
  EXPECT_NEAR(m->GetDistSS(1), kS, 1e-5f);
  // Bone distance adds the largest of its children's (all zero here).
  EXPECT_NEAR(r.GetDist2(0, 3), 1, 1e-5f);
  EXPECT_NEAR(m->m_pBones[1].GetDist2(0, 3), 0, 1e-6f);
  // Euler turn of the pose.
  m->SetKey(0);
  r.Rot(0, 0, 3.1415926f);
  EXPECT_NEAR(std::fabs(r.m_qLocal.z), 1, 1e-3f);
}

TEST_F(Skeletons, InterpolateTimeRootMotion) {
  VKSkeletonModel *m = Skinned();
  struct Case {
    const char *what;
    int32_t key2;
    float fract, time;
    VKVect trans;
    int32_t next;
    float phase;
    int32_t last = 3;
  } cases[] = {
      {"within one key", 1, 0.25f, 1.75f, V(0.75f, 7.5f, 0), 2, 1.75f},
      {"same next key: only the difference", 2, 0.25f, 1.5f, V(0, 2.5f, 0), 2, 1.5f},
      {"two boundaries: the key in between whole", 1, 0.5f, 3.25f, V(250.5f, 10, 100), 0, 3.25f},
      // A range shorter than the keys wraps at its own last key: key 3
      // never counts.
      {"from the range's last key round to its first", 2, 0.5f, 0.5f, V(1000.5f, 5, 0), 1, 0.5f, 2},
      {"keys in between wrap at the range's last key", 1, 0.5f, 2.5f, V(500.5f, 10, 0), 0, 2.5f, 2},
      {"a new range starts without a jump", 7, 0.5f, 1.5f, V(0, 0, 0), 2, 1.5f},
      {"out-of-range time falls back to the first key", 1, 0, 4.0f, V(0, 0, 0), 1, 0},
      // No number at all passes no range test: the first key, as for a
      // time outside (it ended in an endless walk over the keys).
      {"a NaN time falls back to the first key", 1, 0, NAN, V(0, 0, 0), 1, 0},
      {"an infinite time falls back to the first key", 1, 0, INFINITY, V(0, 0, 0), 1, 0},
      {"a time of minus infinity falls back to the first key", 1, 0, -INFINITY, V(0, 0, 0), 1, 0},
      {"a time beyond any int falls back to the first key", 1, 0, 3e9f, V(0, 0, 0), 1, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    m->m_npKey2 = c.key2;
    m->m_rpFract = c.fract;
    m->InterpolateTime(0, c.last, c.time);
    ExpectVec(m->m_vTrans, c.trans.x, c.trans.y, c.trans.z, 1e-3f);
    EXPECT_EQ(m->m_npKey2, c.next);
    EXPECT_FLOAT_EQ(m->m_phase, c.phase);
  }
  // A range that ends before it starts shows its first key and walks no
  // key.
  m->m_npKey2 = 1;
  m->m_rpFract = 0.5f;
  m->InterpolateTime(2, -5, NAN);
  EXPECT_EQ(m->m_npKey2, 2);
  EXPECT_FLOAT_EQ(m->m_phase, 2);
  // Times in [last, last + 1) blend from the last key back to the first.
  m->InterpolateTime(0, 3, 3.5f);
  ExpectQuat(m->m_pBones[0].m_qLocal, 0, 0, -0.8660254f, 0.5f);
}

TEST_F(Skeletons, ActPlaysRangeWithLoopsAndHold) {
  for (int32_t freeze : {0, 1}) {
    SCOPED_TRACE(freeze);
    VKSkeletonModel *m = Skinned();
    auto *a = MakeAct<VKSkeletonAnim>(VKSkeletonAnimFactoryInstance, m);
    Template<VKSkeletonAnimProps>(a)->m_Freeze = freeze;
    a->m_nFirst = 2;
    a->m_nLast = 5;
    a->m_nLoop = 2;
    a->m_bTrans = 0;
    a->Activate(0);
    EXPECT_FLOAT_EQ(a->m_rTime, 2);
    EXPECT_EQ(m->IsAnimating(), 1);
    EXPECT_TRUE(m->GetMesh()->m_pHwAddr & VKMTYP_SKINNED);
    EXPECT_FALSE(Res<VKMesh>(m_Mesh)->m_pHwAddr & VKMTYP_SKINNED);
    for (float t : {3.0f, 4.0f, 5.0f, 2.0f, 3.0f, 4.0f, 5.0f, 5.0f}) {
      a->Execute();
      EXPECT_EQ(a->m_nFirst, 2);
      EXPECT_FLOAT_EQ(a->m_rTime, t);
    }
    EXPECT_EQ(a->m_nLoopsToGo, 0);
    a->Execute();
    EXPECT_EQ(a->IsOnFlag(VKF_ACTIVE) != 0, freeze != 0);
    EXPECT_EQ(m->IsAnimating(), freeze);
  }
  // A last key below the first: the two are exchanged on the first frame
  // (the time started at the first key as given).
  VKSkeletonModel *m = Skinned();
  auto *a = MakeAct<VKSkeletonAnim>(VKSkeletonAnimFactoryInstance, m);
  a->m_nFirst = 3;
  a->m_nLast = 1;
  a->m_bTrans = 0;
  a->Activate(0);
  EXPECT_FLOAT_EQ(a->m_rTime, 3);
  a->Execute();
  EXPECT_EQ(a->m_nFirst, 1);
  EXPECT_EQ(a->m_nLast, 3);
  EXPECT_FLOAT_EQ(a->m_rTime, 1);  // 4 is past the range: a new pass
}

TEST_F(Skeletons, ActMovesOwnerAndWritesVertices) {
  VKSkeletonModel *m = Skinned();
  auto *a = MakeAct<VKSkeletonAnim>(VKSkeletonAnimFactoryInstance, m);
  a->m_nLast = 3;
  a->m_nOffset = 0;
  m->m_DynamicLights = 1;
  a->Activate(0);
  EXPECT_EQ(m->m_npKey2, 0);
  a->Execute();  // time 1: the root motion of keys 0 and 1 (from the activation key)
  ExpectVec(m->mtx.m_Value.t, 1001, 0, 0);
  ExpectVec(m->GetMesh()->m_pVertPos[0], 0, -3, 5);
  ExpectVec(m->GetMesh()->m_pVertNorm[0], 0, -1, 0);
  EXPECT_TRUE(m->IsOnFlag(VKF_MTXDIRTY));
  a->Execute();  // time 2
  ExpectVec(m->mtx.m_Value.t, 1001, 10, 0);
  ExpectVec(m->GetMesh()->m_pVertPos[0], 3, 0, 5);
  // The root motion goes along the owner's own axes.
  m->mtx.m_Value.ZRot(3.1415926f);
  a->Execute();  // time 3: key 3's motion (0, 0, 100) along z
  ExpectVec(m->mtx.m_Value.t, 1001, 10, 100, 1e-2f);
  a->Deactivate(0);
  EXPECT_EQ(m->IsAnimating(), 0);
}

// Run by the frame loop, the key-range act moves its owner by the root
// motion along the owner's own axes (turned and scaled), under a turned
// parent: with the four-key skeleton at speed 1 the steps are 1001 along
// the owner's x (keys 0 and 1 from the activation key), 10 along its y, 100
// along its z, then, wrapping to key 0, 1000 along its x again.
TEST_F(Skeletons, RootMotionRunsAlongTheTurnedOwnersAxes) {
  VKBrick *root = MakeBrick(VKBrickFactoryInstance);
  VKBrick *parent = MakeBrick(VKBrickFactoryInstance);
  Adopted(parent);
  root->AddChildLast(parent);
  parent->mtx.m_Value.Create(0, 0, -1, 0, 1, 0, 1, 0, 0, 5, 0, 0);  // a quarter turn about y, moved
  VKSkeletonModel *m = Skinned();
  Adopted(m);
  parent->AddChildLast(m);
  m->mtx.m_Value.Create(0, 0, -2, -2, 0, 0, 0, 2, 0, 1, 2, 3);  // x to -z, y to -x, z to y, twice as long
  auto *a = MakeAct<VKSkeletonAnim>(VKSkeletonAnimFactoryInstance, m);
  a->m_nLast = 3;
  a->SetFlag(VKF_ACTIVE);  // the frame loop activates it
  game->m_pRoot = root;
  // The owner's local translation and its world position after each frame.
  const VKVect local[] = {V(1, 2, -1999), V(-19, 2, -1999), V(-19, 202, -1999), V(-19, 202, -3999)};
  const VKVect world[] = {V(-1994, 2, -1), V(-1994, 2, 19), V(-1994, 202, 19), V(-3994, 202, 19)};
  for (int f = 0; f < 4; f++) {
    SCOPED_TRACE(f);
    game->Execute();
    ExpectVec(m->mtx.m_Value.t, local[f].x, local[f].y, local[f].z, 1e-2f);
    ExpectVec(m->GetAbsMatrix().t, world[f].x, world[f].y, world[f].z, 1e-2f);
  }
  EXPECT_FLOAT_EQ(a->m_rTime, 0);
  game->m_pRoot = nullptr;
}

// Played backwards the range wraps from below its first key to its end and
// counts the passes there; the play starts m_nOffset keys into the range,
// and the root motion follows from there. With m_bTrans clear the owner
// stays where it is.
TEST_F(Skeletons, ActPlaysBackwardsAndFromAnOffset) {
  VKSkeletonModel *m = Skinned();
  auto *a = MakeAct<VKSkeletonAnim>(VKSkeletonAnimFactoryInstance, m);
  Template<VKSkeletonAnimProps>(a)->m_Freeze = 1;
  a->m_nFirst = 2;
  a->m_nLast = 5;
  a->m_rSpeed = -1;
  a->m_nLoop = 2;
  a->m_bTrans = 0;
  a->Activate(0);
  for (float t : {5.0f, 4.0f, 3.0f, 2.0f, 2.0f}) {
    a->Execute();
    EXPECT_FLOAT_EQ(a->m_rTime, t);
  }
  EXPECT_EQ(a->m_nLoopsToGo, 0);
  ExpectVec(m->mtx.m_Value.t, 0, 0, 0);
  // From key 2 of 0..3: the root motion of key 3 first (the whole step
  // from key 2 to key 3), and then of key 0.
  VKSkeletonModel *n = Skinned();
  auto *b = MakeAct<VKSkeletonAnim>(VKSkeletonAnimFactoryInstance, n);
  b->m_nLast = 3;
  b->m_nOffset = 2;
  b->Activate(0);
  EXPECT_FLOAT_EQ(b->m_rTime, 2);
  EXPECT_EQ(n->m_npKey2, 2);
  b->Execute();  // time 3
  ExpectVec(n->mtx.m_Value.t, 0, 10, 100);
  b->Execute();  // time 0, the wrap
  ExpectVec(n->mtx.m_Value.t, 1000, 10, 100);
}

// Normals are turned by each bone's own matrix: a root and a child turned
// a quarter about z, both carrying the normal (1, 0, 0).
TEST_F(Skeletons, EachBoneTurnsItsOwnNormals) {
  SkeletonBody s;
  s.trans = {{0, 0, 0}, {0, 0, 0}};
  s.root = Bone({0, 0, 0}, {kId, kId});
  s.root->verts = {{1, 0, 0}};
  s.root->vids = {0};
  s.root->norms = {{1, 0, 0}};
  s.root->child = Bone({0, 0, 0}, {kZ90, kZ90});
  s.root->child->verts = {{1, 0, 0}};
  s.root->child->vids = {1};
  s.root->child->norms = {{1, 0, 0}};
  m_Skel = LoadSkeleton(s, "turned");
  MeshBody mesh;
  mesh.vertices({{9, 9, 9}, {9, 9, 9}});
  mesh.norm = {{0, 1, 0}, {0, 1, 0}};
  mesh.writeNorm = true;
  mesh.type = VKMTYP_NORMALS;
  m_Mesh = LoadMesh("pair", mesh);
  VKSkeletonModel *m = Skinned();
  m->m_DynamicLights = 1;
  auto *a = MakeAct<VKSkeletonAnim>(VKSkeletonAnimFactoryInstance, m);
  a->m_nLast = 1;
  a->Activate(0);
  a->Execute();
  ExpectVec(m->GetMesh()->m_pVertNorm[0], 1, 0, 0);
  ExpectVec(m->GetMesh()->m_pVertNorm[1], 0, -1, 0);
  ExpectVec(m->GetMesh()->m_pVertPos[1], 0, -1, 0);
}

TEST_F(Skeletons, RenderWithAnotherFieldOfView) {
  class FovRender : public RecordingRender {
   public:
    float fov = 1.0f;
    std::vector<float> changes;
    float ChangeFOV(float f) override {
      changes.push_back(f);
      float old = fov;
      fov = f;
      return old;
    }
    VKVect camera = V(0, 0, 0), axis = V(0, 0, 1);
    void GetCameraPos(VKVect &p) override { p = camera; }
    void GetCameraAxis(VKVect &a) override { a = axis; }
  } fr;
  game->m_pRender = &fr;
  VKSkeletonModel *m = Skinned();
  VKMatrix at = Moved(2, 0, 10);
  m->Render(at);
  ASSERT_EQ(fr.models.size(), 1u);
  EXPECT_TRUE(fr.changes.empty());
  ExpectVec(fr.models[0].m.t, 2, 0, 10);
  m->m_nOtherFOV = 0.5f;
  m->Render(at);
  ASSERT_EQ(fr.models.size(), 2u);
  ASSERT_EQ(fr.changes.size(), 2u);
  EXPECT_FLOAT_EQ(fr.changes[0], 0.5f);
  EXPECT_FLOAT_EQ(fr.changes[1], 1.0f);
  float r = std::tan(0.25f) / std::tan(0.5f);
  const VKMatrix &d = fr.models[1].m;
  ExpectVec(d.vx, r, 0, 0);
  ExpectVec(d.vz, 0, 0, r);
  ExpectVec(d.t, 2 + 2 * (r - 1), 0, 10);
  // The camera elsewhere, its axis not of unit length: the model keeps its
  // place relative to the point X = C + A ((P - C).A / A.A) on the axis.
  fr.camera = V(1, 3, -5);
  fr.axis = V(0, 0, 2);
  m->Render(at);
  ASSERT_EQ(fr.models.size(), 3u);
  ExpectVec(fr.models[2].m.t, 2 + 1 * (r - 1), 0 - 3 * (r - 1), 10);
  // A renderer whose field of view was 0 is not set back to it.
  fr.fov = 0;
  fr.changes.clear();
  m->Render(at);
  EXPECT_EQ(fr.changes, std::vector<float>{0.5f});
  // With the wave-shadow setting the shadow's coordinates are made first.
  m->m_nOtherFOV = 0;
  m->m_RenderSetting = VKRS_WAVESHADOW | VKRS_WSMODELSPACE;
  ASSERT_EQ(m->GetHarm(), nullptr);
  m->Render(at);
  EXPECT_NE(m->GetHarm(), nullptr);
  // Without a mesh nothing is drawn.
  VKSkeletonModel *bare = MakeBrick<VKSkeletonModel>(VKSkeletonModelFactoryInstance);
  bare->Render(at);
  EXPECT_EQ(fr.models.size(), 5u);
  game->m_pRender = &render;
}

TEST_F(Skeletons, FixedBrickOnBoneOrVertex) {
  VKSkeletonModel *m = Skinned();
  m->SetKey(1);
  m->SetMatrices();
  m->BeginSkel();  // back to key 0, vertices written
  m->SetKey(1);
  m->SetMatrices();
  m->SetVertices();
  struct Case {
    const char *what;
    int32_t to, num, rotation, reset;
    VKVect t;
    float vxy;  // the y of the x axis row
  } cases[] = {
      {"bone position only", 1, 1, 0, 0, V(0, -2, 5), 0},
      {"whole bone matrix", 1, 1, 1, 0, V(0, -2, 5), -1},
      {"reset to key 0 first", 1, 3, 0, 1, V(3, 0, 5), 0},
      {"bone number beyond the bones", 1, 4, 1, 0, V(0, 0, 0), 0},
      {"vertex of the mesh", 2, 2, 0, 0, V(0, -3, 6), 0},
      {"vertex beyond the mesh", 2, 3, 0, 0, V(0, 0, 0), 0},
      {"nothing", 0, 1, 1, 0, V(0, 0, 0), 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    auto *f = MakeBrick<VKFixedBrick>(VKFixedBrickFactoryInstance);
    m->AddChild(f);
    Adopted(f);
    auto *t = static_cast<VKFixedBrickProps *>(VKFixedBrickFactoryInstance.CreateProps());
    t->m_nType = VKFixedBrickFactoryInstance.m_nType;
    t->m_FixedTo = c.to;
    t->m_FixedNum = c.num;
    t->m_Rotation = c.rotation;
    f->SetProps(t);
    f->mtx.m_Value.TransR(V(7, 7, 7));
    f->GetAbsMatrix();  // up to date before
    f->FixingTo(c.reset);
    ExpectVec(f->mtx.m_Value.t, c.t.x, c.t.y, c.t.z);
    EXPECT_NEAR(f->mtx.m_Value.vx.y, c.vxy, 1e-5f);
    EXPECT_TRUE(f->IsOnFlag(VKF_MTXDIRTY));
    // Re-attached every frame only with m_AutoFixing.
    f->mtx.m_Value.TransR(V(1, 0, 0));
    f->Execute();
    EXPECT_NE(f->mtx.m_Value.t.x, c.t.x);
    t->m_AutoFixing = 1;
    f->Execute();
    EXPECT_NEAR(f->mtx.m_Value.t.x, c.t.x, 1e-5f);
    f->SetProps(nullptr);
    delete t;
    if (c.reset) {
      m->SetKey(1);
      m->SetMatrices();
    }
  }
  // A parent that is not a skinned model.
  VKBrick *plain = MakeBrick(VKBrickFactoryInstance);
  auto *f = MakeBrick<VKFixedBrick>(VKFixedBrickFactoryInstance);
  plain->AddChild(f);
  Adopted(f);
  f->mtx.m_Value.TransR(V(7, 7, 7));
  f->FixingTo(0);
  ExpectVec(f->mtx.m_Value.t, 0, 0, 0);
}

TEST_F(Skeletons, CopiesBuildTheirOwnBones) {
  VKSkeletonModel *m = Skinned();
  auto *copy = MakeBrick<VKSkeletonModel>(VKSkeletonModelFactoryInstance);
  copy->m_idSkel.m_ID.Change(m_Skel);
  copy->OnCopy(m);
  ASSERT_EQ(copy->m_nBoneNum, 4);
  EXPECT_NE(copy->m_pBones, m->m_pBones);
  EXPECT_EQ(copy->m_pBones[2].m_pData, m->m_pBones[2].m_pData);
  // A bone array once built is kept.
  VKBone *bones = copy->m_pBones;
  copy->OnLoad();
  EXPECT_EQ(copy->m_pBones, bones);
}

TEST_F(Skeletons, Registration) {
  EXPECT_EQ(vkObjWizard.FindBrickFactory("VKSkeletonModel"), &VKSkeletonModelFactoryInstance);
  EXPECT_EQ(VKSkeletonModelFactoryInstance.GetBase(), VKMovingModel::Factory());
  EXPECT_EQ(vkObjWizard.FindBrickFactory("VKFixedBrick"), &VKFixedBrickFactoryInstance);
  VKActFactory *f = vkObjWizard.FindActFactory("VKSkeletonAnim");
  ASSERT_EQ(f, &VKSkeletonAnimFactoryInstance);
  EXPECT_EQ(f->GetOwner(), VKSkeletonModel::Factory());
  for (const char *n : {"m_nFirst", "m_nLast", "m_rSpeed", "m_nLoop", "m_nOffset"})
    EXPECT_NE(vkObjWizard.FindPropInfo("VKSkeletonAnim", n, 0)->m_Inst, nullptr) << n;
  EXPECT_EQ(vkObjWizard.FindPropInfo("VKSkeletonAnim", "m_Freeze", 0)->m_Inst, nullptr);
  for (const char *n : {"m_AutoFixing", "m_FixedTo", "m_FixedNum", "m_Rotation"})
    EXPECT_EQ(vkObjWizard.FindPropInfo("VKFixedBrick", n, 0)->m_Inst, nullptr) << n;
  EXPECT_NE(vkObjWizard.FindPropInfo("VKSkeletonModel", "m_idSkel", 0), nullptr);
  EXPECT_NE(vkObjWizard.FindPropInfo("VKSkeletonModel", "m_nOtherFOV", 0), nullptr);
  VKSkeletonAnimProps p;
  EXPECT_EQ(p.m_Freeze, 1);
  EXPECT_EQ(p.m_nLoop, -1);
  VKSkeletonAnim a;
  EXPECT_EQ(a.m_bTrans, 1);
}

}  // namespace skel_test
}  // namespace
