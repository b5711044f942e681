// The trailing chain (links behind the owner, the target at the end, up
// axes easing toward the owner's), bones turned by driving bricks, the
// bobbing owner and the one-shot touch trigger whose state lives in its
// template; bad data that refuses or skips.
#include "GAME/creatures/jxenemy.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "GAME/core/creaturekit.h"
#include "GAME/gametest.h"
#include "VK/vkmesh.h"
#include "VK/vkskel.h"

namespace {
namespace jxenemy_test {

namespace {

std::string I(int v) { return std::to_string(v); }
std::string N(float v) { return std::to_string(v); }

std::string P(const std::string &cls, const std::string &name, const std::string &value) {
  return "      prop " + cls + "." + name + " " + value + "\n";
}

struct Chain {
  int count = 3;
  float first = 2.0f, length = 1.5f, smooth = 0.1f, height = 0.5f;
  int target = 7;
};

// The owner 5 at the origin with the chain act 6, the target 7 beside it.
std::string ChainWorld(const Chain &c) {
  const std::string cls = "JXVirtualChain";
  return "world VKWorld 1\n  flags 0x12\n  child VKBrick 5\n    flags 0x12\n"
         "    act JXVirtualChain 6\n      flags 0x2\n" +
         P(cls, "m_targetid", "id " + I(c.target)) + P(cls, "m_chaincount", "int " + I(c.count)) +
         P(cls, "m_chainlength", "real " + N(c.length)) + P(cls, "m_yaxissmooth", "real " + N(c.smooth)) +
         P(cls, "m_firstzdist", "real " + N(c.first)) + P(cls, "m_height", "real " + N(c.height)) +
         "    end\n  end\n  child VKBrick 7\n    flags 0x12\n  end\nend\n";
}

float Dist(const VKVect &a, const VKVect &b) { return (a - b).GetLength(); }
float Angle(const VKVect &a, const VKVect &b) { return VKClosedAngle(a, b); }

class JXSmallActs : public TracedGame {
 protected:
  void Move(VKBrick *b, float x, float y, float z) {
    b->mtx.m_Value.t = VKVect{x, y, z, 1};
    b->InvalidatePos(0);
  }
};

}  // namespace

// Links start straight behind the owner (the first at "m_firstzdist", the
// others "m_chainlength" apart) and then trail it at those distances; the
// target sits on the last link, raised along its up axis.
TEST_F(JXSmallActs, ChainTrailsTheOwnerAndCarriesTheTarget) {
  Chain c;
  Play(ChainWorld(c));
  Frame();
  auto *chain = Obj<JXVirtualChain>(6);
  auto *owner = Obj<VKBrick>(5), *target = Obj<VKBrick>(7);
  ASSERT_EQ(chain->m_mtxarray.size(), 3u);
  for (int i = 0; i < 3; i++) {
    const VKVect &t = chain->m_mtxarray[(size_t)i].t;
    EXPECT_EQ(t.x, 0.0f);
    EXPECT_EQ(t.z, -(2.0f + 1.5f * (float)i)) << i;
  }
  const VKMatrix &tm = target->mtx.m_Value;
  EXPECT_EQ(tm.t.y, 0.5f);
  EXPECT_EQ(tm.t.z, -5.0f);
  EXPECT_EQ(tm.vy.y, 1.0f);
  // The owner swims off sideways: the links follow at their distances,
  // each pointing at its leader.
  for (int f = 0; f < 12; f++) {
    Move(owner, 0.7f * (float)(f + 1), 0.0f, 0.3f * (float)(f + 1));
    Frame();
    const VKVect *leader = &owner->mtx.m_Value.t;
    for (size_t i = 0; i < 3; i++) {
      const VKMatrix &m = chain->m_mtxarray[i];
      EXPECT_NEAR(Dist(m.t, *leader), i == 0 ? 2.0f : 1.5f, 1e-4f) << f << " " << i;
      VKVect z = *leader - m.t;
      z.Normalize();
      EXPECT_NEAR(m.vz * z, 1.0f, 1e-5f);
      EXPECT_NEAR(m.vx * m.vz, 0.0f, 1e-5f);
      leader = &m.t;
    }
    VKVect top = chain->m_mtxarray[2].t + chain->m_mtxarray[2].vy * 0.5f;
    EXPECT_NEAR(Dist(target->mtx.m_Value.t, top), 0.0f, 1e-5f);
  }
}

// A chain of one link follows at "m_firstzdist"; its "m_chainlength" does
// not matter.
TEST_F(JXSmallActs, OneLinkIgnoresTheChainLength) {
  std::vector<VKVect> ends[2];
  for (int k = 0; k < 2; k++) {
    Chain c;
    c.count = 1;
    c.length = k ? 7.0f : 0.25f;
    PlayNext(ChainWorld(c));
    for (int f = 0; f < 6; f++) {
      Move(Obj<VKBrick>(5), (float)f, 0.5f * (float)f, 0.0f);
      Frame();
      ends[k].push_back(Obj<VKBrick>(7)->mtx.m_Value.t);
      EXPECT_NEAR(Dist(Obj<JXVirtualChain>(6)->m_mtxarray[0].t, Obj<VKBrick>(5)->mtx.m_Value.t), 2.0f, 1e-4f);
    }
  }
  for (size_t f = 0; f < ends[0].size(); f++) {
    EXPECT_EQ(ends[0][f].x, ends[1][f].x);
    EXPECT_EQ(ends[0][f].y, ends[1][f].y);
    EXPECT_EQ(ends[0][f].z, ends[1][f].z);
  }
}

// A rolled owner: each link's up axis eases toward its leader's, so the
// front link turns first and the last one lags behind.
TEST_F(JXSmallActs, RollingOwnerTwistsTheChainFromFrontToBack) {
  Play(ChainWorld(Chain()));
  Frame();
  auto *owner = Obj<VKBrick>(5);
  auto *chain = Obj<JXVirtualChain>(6);
  owner->mtx.m_Value.ZRot(1.5707964f);
  owner->InvalidatePos(0);
  float before[3] = {1.5707964f, 1.5707964f, 1.5707964f};
  for (int f = 0; f < 90; f++) {
    Frame();
    const VKVect up = owner->mtx.m_Value.vy;
    float a[3];
    for (int i = 0; i < 3; i++) {
      a[i] = Angle(chain->m_mtxarray[(size_t)i].vy, up);
      EXPECT_LE(a[i], before[i] + 1e-5f) << f << " " << i;
      before[i] = a[i];
    }
    if (f < 30) {
      EXPECT_LT(a[0], a[1]) << f;
      EXPECT_LT(a[1], a[2]) << f;
    }
  }
  EXPECT_LT(before[0], 0.01f);
}

// No links (or too many) refuse with one line; a target that goes away is
// let go; a target id that names nothing is no target.
TEST_F(JXSmallActs, ChainBadData) {
  for (int n : {0, -3, JXVirtualChain::kMaxLinks + 1}) {
    Chain c;
    c.count = n;
    PlayNext(ChainWorld(c));
    Frame();
    Frame();
    EXPECT_FALSE(Obj<JXVirtualChain>(6)->IsOnFlag(VKF_ACTIVE));
    const std::string lines = Take();
    EXPECT_NE(lines.find("game: JXVirtualChain 6: " + std::string(n > 0 ? "too many links" : "no links") +
                         ": deactivated"),
              std::string::npos)
        << lines;
  }
  PlayNext(ChainWorld(Chain()));
  Frame();
  VKBrick::DeleteTree(Obj<VKBrick>(7));
  for (int f = 0; f < 3; f++) Frame();
  EXPECT_EQ(Obj<JXVirtualChain>(6)->m_target.Get(), nullptr);
  Chain none;
  none.target = 99;
  PlayNext(ChainWorld(none));
  Frame();
  EXPECT_TRUE(Obj<JXVirtualChain>(6)->IsOnFlag(VKF_ACTIVE));
  EXPECT_EQ(Obj<JXVirtualChain>(6)->m_target.Get(), nullptr);
  // Deactivated, the links are given up; activated again, they start over
  // behind the owner.
  Frame();
  Obj<JXVirtualChain>(6)->Deactivate(1);
  EXPECT_TRUE(Obj<JXVirtualChain>(6)->m_mtxarray.empty());
}

namespace {

// A skinned model 5 (its skeleton with 6 bones) whose acts are given, and
// the driving brick 8 turned about y by 90 degrees.
std::string SkinWorld(const std::string &acts, const std::string &cls = "VKSkeletonModel") {
  // (A plain model has no skeleton to name.)
  const std::string skel =
      cls == "VKModel" ? "" : "    prop VKSkeletonModel.m_idSkel resource SKEL \"dolphin\" \"\"\n";
  return "texture skin dolphin size 16 8\nmaterial dolphin texture skin\nmesh dolphin dolphin material dolphin\n"
         "skeleton dolphin dolphin bones 6 keys 2\n"
         "world VKWorld 1\n  flags 0x12\n  child " + cls + " 5\n    flags 0x12\n"
         "    prop VKModel.m_3dModelID resource GMDL \"dolphin\" \"\"\n" + skel +
         acts + "  end\n  child VKBrick 8\n    flags 0x12\n    prop VKBrick.mtx at 4 5 6 0 90 0\n  end\nend\n";
}

std::string Bones(const std::string &bricks, const std::string &nums) {
  return "    act JXQuorinnakKellMasraNemJo 6\n      flags 0x2\n" +
         P("JXQuorinnakKellMasraNemJo", "bricklist", "ints " + bricks) +
         P("JXQuorinnakKellMasraNemJo", "numlist", "ints " + nums) + "    end\n";
}

bool SameMatrix(const VKMatrix &a, const VKMatrix &b) {
  const VKVect *ra[4] = {&a.vx, &a.vy, &a.vz, &a.t}, *rb[4] = {&b.vx, &b.vy, &b.vz, &b.t};
  for (int i = 0; i < 4; i++)
    if (ra[i]->x != rb[i]->x || ra[i]->y != rb[i]->y || ra[i]->z != rb[i]->z) return false;
  return true;
}

}  // namespace

// Bone 2 turns by the driver's rotation in place, once per frame; entries
// without a brick, without a bone number or with a bone beyond the model's
// are skipped; the skinned vertices follow the bones.
TEST_F(JXSmallActs, DrivingBricksTurnTheirBones) {
  Play(SkinWorld(Bones("8 99 8 8", "2 3 999")));
  auto *model = Obj<VKSkeletonModel>(5);
  ASSERT_NE(model, nullptr);
  ASSERT_EQ(model->m_nBoneNum, 6);
  model->BeginSkel();
  std::vector<VKMatrix> before;
  for (int i = 0; i < 6; i++) before.push_back(model->m_pBones[i].m_mGlobal);
  VKMesh *mesh = model->GetMesh();
  std::vector<VKVect> verts(mesh->m_pVertPos, mesh->m_pVertPos + mesh->m_nNumVert);
  Frame();
  VKMatrix r = Obj<VKBrick>(8)->mtx.m_Value;
  r.t = VKVect{0, 0, 0, r.t.w};
  for (int f = 0; f < 2; f++) {
    VKMatrix want;
    want.Multiply(r, before[2]);
    EXPECT_TRUE(SameMatrix(model->m_pBones[2].m_mGlobal, want)) << f;
    EXPECT_EQ(model->m_pBones[2].m_mGlobal.t.x, before[2].t.x);
    before[2] = want;
    for (int i : {0, 1, 3, 4, 5}) EXPECT_TRUE(SameMatrix(model->m_pBones[i].m_mGlobal, before[(size_t)i])) << i;
    if (f == 0) Frame();
  }
  // The mesh holds what the bones make of the vertices, changed by bone 2.
  std::vector<VKVect> now(mesh->m_pVertPos, mesh->m_pVertPos + mesh->m_nNumVert);
  model->SetVertices();
  int moved = 0;
  for (size_t i = 0; i < now.size(); i++) {
    EXPECT_EQ(now[i].x, mesh->m_pVertPos[i].x) << i;
    moved += now[i].x != verts[i].x || now[i].z != verts[i].z;
  }
  EXPECT_GT(moved, 0);
}

// On a model without a skeleton the act refuses.
TEST_F(JXSmallActs, BonesOnAPlainModelRefuse) {
  Play(SkinWorld(Bones("8", "2"), "VKModel"));
  Frame();
  Frame();
  EXPECT_FALSE(Obj<JXQuorinnakKellMasraNemJo>(6)->IsOnFlag(VKF_ACTIVE));
  const std::string lines = Take();
  EXPECT_NE(lines.find("game: JXQuorinnakKellMasraNemJo 6: owner is no skeleton model: deactivated"),
            std::string::npos)
      << lines;
}

// The owner turns on three sines of the executed-frame counter around its
// starting angles; with no speed it holds them.
TEST_F(JXSmallActs, BobbingAroundTheStartingAngles) {
  struct Case {
    float speed[3], max[3];
  } cases[] = {{{0, 0, 0}, {0.5f, 0.5f, 0.5f}}, {{0.1f, 0.05f, 0.2f}, {0.3f, 0.2f, 0.1f}}};
  for (const Case &c : cases) {
    const std::string cls = "JXLibegAct";
    PlayNext("world VKWorld 1\n  flags 0x12\n  child VKBrick 5\n    flags 0x12\n"
             "    prop VKBrick.mtx at 1 2 3 10 20 30\n    act JXLibegAct 6\n      flags 0x2\n" +
             P(cls, "m_speedx", "real " + N(c.speed[0])) + P(cls, "m_speedy", "real " + N(c.speed[1])) +
             P(cls, "m_speedz", "real " + N(c.speed[2])) + P(cls, "m_maxx", "real " + N(c.max[0])) +
             P(cls, "m_maxy", "real " + N(c.max[1])) + P(cls, "m_maxz", "real " + N(c.max[2])) +
             "    end\n  end\nend\n");
    auto *b = Obj<VKBrick>(5);
    float x0, y0, z0;
    b->mtx.m_Value.GetRotation(x0, y0, z0);
    for (int f = 0; f < 6; f++) {
      Frame();
      auto *a = Obj<JXLibegAct>(6);
      EXPECT_EQ(a->m_x, x0);
      const float t = (float)TRExecFrame();
      VKMatrix want = b->mtx.m_Value;
      want.SetRotation(x0 + VKSin(t * c.speed[0]) * c.max[0], y0 + VKSin(t * c.speed[1]) * c.max[1],
                       z0 + VKSin(t * c.speed[2]) * c.max[2]);
      EXPECT_TRUE(SameMatrix(b->mtx.m_Value, want)) << f;
      EXPECT_EQ(b->mtx.m_Value.t.y, 2.0f);
      if (c.speed[0] == 0) {
        float x, y, z;
        b->mtx.m_Value.GetRotation(x, y, z);
        EXPECT_NEAR(x, x0, 1e-4f);
        EXPECT_NEAR(y, y0, 1e-4f);
        EXPECT_NEAR(z, z0, 1e-4f);
      }
    }
  }
}

// The first contact sets the active flag of the listed objects and marks
// the template; later contacts, also after the act was switched off and on
// again or through a second act of the same template, do nothing; ids
// that name nothing are skipped.
TEST_F(JXSmallActs, TouchTriggerFiresOncePerTemplate) {
  Play("world VKWorld 1\n  flags 0x12\n  child VKBrick 5\n    flags 0x12\n"
       "    act JXActivate 6\n      flags 0x2\n" +
       P("JXActivate", "m_actlist", "ints 7 99 0 8") +
       "    end\n    act TRTestMark 7\n      flags 0x0\n    end\n  end\n"
       "  child VKBrick 8\n    flags 0x10\n  end\nend\n");
  Frame();
  auto *a = Obj<JXActivate>(6);
  auto *t = static_cast<JXActivateProps *>(a->GetProps());
  EXPECT_EQ(t->m_state, 0);
  a->OnAutoCollision(nullptr, 2);
  EXPECT_EQ(t->m_state, 1);
  EXPECT_TRUE(Obj<VKBrick>(8)->IsOnFlag(VKF_ACTIVE));
  Frame();
  std::string lines = Take();
  EXPECT_NE(lines.find("game: state frame 1 JXActivate 6 m_state 0 -> 1"), std::string::npos) << lines;
  EXPECT_NE(lines.find("game: mark 7 in frame 2"), std::string::npos) << lines;
  Obj<VKBrick>(8)->ClrFlag(VKF_ACTIVE);
  a->Deactivate(1);
  Frame();
  a->Activate(1);
  a->OnAutoCollision(nullptr, 2);
  // A second act made from the same template.
  VKAct *twin = t->Create();
  ASSERT_NE(twin, nullptr);
  twin->OnAutoCollision(nullptr, 1);
  delete twin;
  Frame();
  Frame();
  lines = Take();
  EXPECT_EQ(lines.find("game: mark 7"), std::string::npos) << lines;
  EXPECT_FALSE(Obj<VKBrick>(8)->IsOnFlag(VKF_ACTIVE));
  EXPECT_EQ(t->m_state, 1);
}

}  // namespace jxenemy_test
}  // namespace
