// The dolphin made in code: its bones where the player's code looks for
// them, posed by the engine as the generator built them, its body on its
// bones, and movement loops that repeat without a jump.
#include "tools/lib/dolphin.h"

#include <gtest/gtest.h>

#include <cmath>

#include "VK/vkskel.h"
#include "tools/enginelevel.h"

namespace {
namespace dolphin_test {

using namespace tools;

namespace {

const char kDolphinLevel[] =
    "level fish\n"
    "texture skin dolphin size 64 32\n"
    "material skin texture skin\n"
    "mesh dolphin dolphin material skin\n"
    "skeleton dolphin dolphin\n"
    "sequence loops dolphin\n"
    "world VKWorld 1\n"
    "  child VKSkeletonModel 2\n"
    "    prop VKModel.m_3dModelID resource GMDL \"dolphin\" \"\"\n"
    "    prop VKSkeletonModel.m_idSkel resource SKEL \"dolphin\" \"\"\n"
    "  end\n"
    "end\n";

// Model-space bone matrices of a key, computed here from the generator's
// rotations and rest offsets.
std::vector<Mat34> Globals(int key) {
  std::vector<Quat> q = DolphinPose(key);
  std::vector<Mat34> g(kDolphinBones);
  for (int b = 0; b < kDolphinBones; b++) {
    Mat34 local = QuatMatrix(q[(size_t)b], kDolphinSkeleton[b].offset);
    int p = kDolphinSkeleton[b].parent;
    g[(size_t)b] = p < 0 ? local : local * g[(size_t)p];
  }
  return g;
}

// The largest angle (radians) by which a bone's rotation differs between two keys.
float Distance(int a, int b) {
  std::vector<Quat> qa = DolphinPose(a), qb = DolphinPose(b);
  float d = 0;
  for (size_t i = 0; i < qa.size(); i++) {
    float dot = qa[i].x * qb[i].x + qa[i].y * qb[i].y + qa[i].z * qb[i].z + qa[i].w * qb[i].w;
    d = std::max(d, 2.0f * std::acos(std::min(1.0f, std::fabs(dot))));
  }
  return d;
}

class Dolphin : public EngineLevel {};

}  // namespace

TEST_F(Dolphin, TheEnginePosesTheSkeletonAsItWasBuilt) {
  ASSERT_EQ(Load(kDolphinLevel), 1);
  VKSkeleton *skel = Res<VKSkeleton>("SKEL", "dolphin");
  VKMesh *mesh = Res<VKMesh>("GMDL", "dolphin");
  ASSERT_TRUE(skel && mesh);
  // The tree numbers the bones as the generator does.
  for (int b = 0; b < kDolphinBones; b++) EXPECT_EQ(skel->m_pHierP[b], kDolphinSkeleton[b].parent) << b;
  VKSkeletonModel model;
  model.m_idSkel.m_ID.Change(vkCache->FindEntry(VKCLASS_SKEL, "dolphin", nullptr));
  model.AssignBones();
  ASSERT_EQ(model.m_nBoneNum, kDolphinBones);
  // The rest pose puts every vertex of every bone where the mesh has it.
  int checked = 0;
  for (int b = 0; b < kDolphinBones; b++) {
    const VKBone *bone = model.GetBone(b);
    for (int32_t i = 0; i < bone->m_pData->m_nNumVert; i++) {
      VKVect p;
      bone->m_mGlobal.Trf(bone->m_pData->m_pVert[i], p);
      const VKVect &m = mesh->m_pVertPos[bone->m_pData->m_pVid[i]];
      EXPECT_NEAR(p.x, m.x, 1e-5f);
      EXPECT_NEAR(p.y, m.y, 1e-5f);
      EXPECT_NEAR(p.z, m.z, 1e-5f);
      checked++;
    }
  }
  EXPECT_EQ(checked, mesh->GetNumVert());
  // The front chain's Z axes point to the nose (-Z), the rear chain's to
  // the tail: the sonar leaves along the front body's Z axis.
  for (int b : {2, 9, 10, 14}) EXPECT_LT(model.GetBone(b)->m_mGlobal.vz.z, -0.99f) << b;
  for (int b : {1, 17, 22}) EXPECT_GT(model.GetBone(b)->m_mGlobal.vz.z, 0.99f) << b;
  // Posed at keys of several loops, the bones stand where the generator's
  // own matrices put them.
  for (int key : {3, 20, 50, 90, 120, 180, 230, 300}) {
    model.InterpolateTime(key, key, (float)key);
    model.SetMatrices();
    std::vector<Mat34> want = Globals(key);
    for (int b = 0; b < kDolphinBones; b++) {
      const VKVect &t = model.GetBone(b)->m_mGlobal.t;
      EXPECT_NEAR(t.x, want[(size_t)b].t[0], 1e-4f) << "key " << key << " bone " << b;
      EXPECT_NEAR(t.y, want[(size_t)b].t[1], 1e-4f) << "key " << key << " bone " << b;
      EXPECT_NEAR(t.z, want[(size_t)b].t[2], 1e-4f) << "key " << key << " bone " << b;
    }
  }
}

// The places the player's code reads: the nose (14) in front, the jaw
// points (11, 13) behind it, the blowhole (10) on the head, the tail bones
// (17 to 21) one behind the other to the tail stock (22), the pectoral
// flippers left (5, 6) and right (7, 8), the dorsal fin's tip (27) the
// highest point, and the body's collision bones (10, 1, 17, 19, 22) from
// head to tail.
TEST_F(Dolphin, BonesSitWhereThePlayerCodeLooksForThem) {
  auto z = [](int b) { return DolphinBoneRest(b)[2]; };
  auto x = [](int b) { return DolphinBoneRest(b)[0]; };
  auto y = [](int b) { return DolphinBoneRest(b)[1]; };
  for (int b = 0; b < kDolphinBones; b++) {
    if (b != 14) {
      EXPECT_LT(z(14), z(b)) << b;
    }
  }
  EXPECT_LT(z(13), z(11));
  EXPECT_LT(z(14), z(10));
  EXPECT_LT(z(10), z(9));
  for (int b = 17; b <= 22; b++) EXPECT_LT(z(b - 1 == 16 ? 1 : b - 1), z(b)) << b;
  EXPECT_LT(x(6), x(5));
  EXPECT_LT(x(5), 0);
  EXPECT_GT(x(8), x(7));
  EXPECT_GT(x(7), 0);
  for (int b = 0; b < kDolphinBones; b++) {
    if (b != 27) {
      EXPECT_LT(y(b), y(27)) << b;
    }
  }
  const int collision[] = {10, 1, 17, 19, 22};
  for (size_t i = 1; i < std::size(collision); i++) EXPECT_LT(z(collision[i - 1]), z(collision[i]));
  // The engine's bone order is the generator's numbering.
  std::vector<int> order = DolphinBoneOrder();
  for (int b = 0; b < kDolphinBones; b++) EXPECT_EQ(order[(size_t)b], b);
}

TEST_F(Dolphin, TheKeysHoldTheStillPoseTheBendsAndLoopsThatRepeat) {
  int total = 0;
  for (const auto &l : DolphinLoops()) total += l.second;
  EXPECT_EQ(total, kDolphinKeys);
  // Key 0 is the rest pose; 1 to 5 bend away from it.
  EXPECT_EQ(Distance(0, 0), 0.0f);
  for (const Quat &q : DolphinPose(0)) EXPECT_EQ(q.w, 1.0f);
  for (int k = 1; k <= 5; k++) EXPECT_GT(Distance(0, k), 0.05f) << k;
  // Bending down and up are opposite: the tail goes the other way.
  EXPECT_LT(Globals(2)[22].t[1] * Globals(3)[22].t[1], 0.0f);
  // The loops played round: from the last key back to the first is a step
  // like the others.
  struct Loop {
    int first, last;
  } loops[] = {{6, 37}, {38, 69}, {70, 101}, {102, 133}, {134, 165}};
  for (const Loop &l : loops) {
    float largest = 0;
    for (int k = l.first; k < l.last; k++) largest = std::max(largest, Distance(k, k + 1));
    EXPECT_GT(largest, 0.005f) << l.first;
    EXPECT_LE(Distance(l.last, l.first), largest * 1.5f) << l.first;
  }
  // The three strokes beat in phase, the stronger ones wider: the tail
  // stock is highest at the same key of each.
  auto peak = [](int first) {
    int best = first;
    for (int k = first; k < first + 32; k++)
      if (Globals(k)[22].t[1] > Globals(best)[22].t[1]) best = k;
    return best - first;
  };
  EXPECT_EQ(peak(6), peak(38));
  EXPECT_EQ(peak(38), peak(70));
  EXPECT_LT(Globals(6 + peak(6))[22].t[1], Globals(70 + peak(70))[22].t[1]);
}

}  // namespace dolphin_test
}  // namespace
