// The flying-fish school on a path: the path read at level start into the
// owner's frame from the plain-integer "pathid"; activation (the flying
// shape given up, the fish made with their offsets and own meshes); the
// loop along the path; the leaps between jump-point pairs with the shape
// swaps and the splash; no leap for a list that starts with -1; the
// refusals, a second start among them.
#include "GAME/creatures/jxenemyrephal2.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "GAME/core/creaturekit.h"
#include "GAME/fx/qvbubble.h"
#include "GAME/gametest.h"
#include "VK/vkmodel.h"
#include "VK/vkobjwiz.h"
#include "support/testutil.h"

namespace {
namespace jxrephal2_test {

namespace {

std::string I(int v) { return std::to_string(v); }

std::string P(const std::string &name, const std::string &value) {
  return "      prop JXRepHal2." + name + " " + value + "\n";
}

struct School {
  int fishnum = 1;
  int pathid = 40;
  int fp = 0;
  std::string points = "0 0 0 0 0 20 20 0 20 20 0 0";  // a square, corners 0 .. 3
  std::string jumps = "1 3 -1";
  std::string owner = "at 0 0 0";
  std::string props;
  bool shapes = true;
};

// The path 40, the owner 20 with the act 21, the flying shape 22 (a long
// box) and the swimming shape 23 (a wide box).
std::string FishLevel(const School &s) {
  std::string l = "texture grey solid size 8 8 color 0.5 0.5 0.5\nmaterial grey texture grey\n"
                  "mesh fly box size 1 1 3 material grey\nmesh swim box size 3 1 1 material grey\n"
                  "world VKWorld 1\n  flags 0x12\n"
                  "  child VKPath 40\n    flags 0x10\n    prop VKBrick.mtx at 0 2 0\n"
                  "    prop VKPath.m_Points vects " + s.points + "\n  end\n"
                  "  child VKBrick 20\n    flags 0x12\n    prop VKBrick.mtx " + s.owner + "\n"
                  "    act JXRepHal2 21\n      flags 0x2\n" + P("fishnum", "int " + I(s.fishnum)) +
                  P("pathid", "int " + I(s.pathid)) + P("fp", "int " + I(s.fp)) +
                  (s.jumps.empty() ? "" : P("jumppoints", "ints " + s.jumps)) + s.props + "    end\n";
  if (s.shapes)
    l += "    child VKModel 22\n      flags 0x12\n      prop VKModel.m_3dModelID resource GMDL \"fly\" \"\"\n    end\n"
         "    child VKModel 23\n      flags 0x12\n      prop VKModel.m_3dModelID resource GMDL \"swim\" \"\"\n    end\n";
  return l + "  end\nend\n";
}

VKVect Pt(const VKVect &v) { return VKVect{v.x, v.y, v.z, 0}; }

class JXFlyingFish : public TracedGame {
 protected:
  JXRepHal2 *act = nullptr;
  VKBrick *owner = nullptr;
  const JXRepHal2Props *tpl = nullptr;
  void Start(const School &s) {
    PlayNext(FishLevel(s));
    act = Obj<JXRepHal2>(21);
    owner = Obj<VKBrick>(20);
    tpl = static_cast<const JXRepHal2Props *>(act->GetProps());
    Frame();  // activation and the first step
  }
  VKBrick *FishBrick(int i) { return act->rs[(size_t)i].brick; }
  // The x extent of a fish's own mesh: 3 swimming, 1 flying.
  float Width(int i) {
    VKMesh *m = static_cast<VKModel *>(FishBrick(i))->GetMesh();
    float lo = 1e9f, hi = -1e9f;
    for (int32_t k = 0; k < m->GetNumVert(); k++) {
      lo = std::min(lo, m->m_pVertPos[k].x);
      hi = std::max(hi, m->m_pVertPos[k].x);
    }
    return hi - lo;
  }
};

}  // namespace

// The path points at level start: the path template's points carried to
// the world by its matrix, then into the owner template's frame.
TEST_F(JXFlyingFish, PathIsReadIntoTheOwnersFrame) {
  School s;
  s.owner = "at 5 0 0 0 90 0";
  Start(s);
  ASSERT_EQ(tpl->pathpnum, 4);
  const VKMatrix &ow = owner->GetAbsMatrix();
  const float world[4][3] = {{0, 2, 0}, {0, 2, 20}, {20, 2, 20}, {20, 2, 0}};
  for (int k = 0; k < 4; k++) {
    VKVect w;
    ow.Trf(tpl->pathp[(size_t)k], w);
    EXPECT_NEAR(w.x, world[k][0], 1e-4f) << k;
    EXPECT_NEAR(w.y, world[k][1], 1e-4f) << k;
    EXPECT_NEAR(w.z, world[k][2], 1e-4f) << k;
  }
  // "pathid" is a plain integer property.
  for (VKPropInfo *p : PropsOf(&JXRepHal2FactoryInstance))
    if (std::string(p->m_szName) == "pathid") {
      EXPECT_EQ(p->m_pPropClass, &VKPropIntFactoryInstance);
    }
}

// Activation: the flying-shape brick marked for deletion, the swimming
// shape the first fish at point "fp" facing the next point, the others
// made after it at offsets inside the box (in the first fish's axes), each
// with a mesh of its own showing the swimming shape.
TEST_F(JXFlyingFish, ActivationMakesTheFish) {
  School s;
  s.fishnum = 4;
  s.fp = 1;
  s.props = P("boxx", "real 1") + P("boxy", "real 0.5") + P("boxz", "real 2");
  Start(s);
  ASSERT_EQ(act->rs.size(), 4u);
  EXPECT_EQ(act->m_uszmodel.Get(), Obj<VKBrick>(23));
  EXPECT_EQ(act->m_vertpossize, 16 * (int32_t)act->m_uszvertex.size());
  Frame();
  EXPECT_EQ(VKBase::GetObj(22), nullptr);  // deleted by the walk
  EXPECT_EQ(owner->GetNumChildren(), 4);
  std::vector<const VKMesh *> meshes;
  for (int i = 0; i < 4; i++) {
    const JXRepHal2::Fish &f = act->rs[(size_t)i];
    EXPECT_EQ(f.lastpoint, 1);
    EXPECT_EQ(f.nextjp, 1);  // the first entry above 1 is 3
    EXPECT_EQ(f.state, 0);
    EXPECT_GE(f.wavefreq, 0.05f);
    EXPECT_LT(f.wavefreq, 0.15f);
    EXPECT_NEAR(f.irany.x, 20.0f, 1e-4f);
    EXPECT_NEAR(Width(i), 3.0f, 1e-4f);
    meshes.push_back(static_cast<VKModel *>(FishBrick(i))->GetMesh());
    // The offset, in the first fish's axes (z along the path: +x here).
    if (i == 0) {
      EXPECT_EQ(f.r.GetLength2(), 0.0f);
    } else {
      EXPECT_LE(f.r.x, 0.0f);
      EXPECT_GT(f.r.x, -4.0f - 1e-4f);
      EXPECT_GE(f.r.y, -0.5f - 1e-4f);
      EXPECT_LT(f.r.y, 0.5f + 1e-4f);
    }
  }
  // Each fish has a mesh of its own.
  for (size_t a = 0; a < meshes.size(); a++)
    for (size_t b = a + 1; b < meshes.size(); b++) EXPECT_NE(meshes[a], meshes[b]);
}

// One fish follows the path itself in a loop: after the last point the
// next one is point 0; it stays near the square.
TEST_F(JXFlyingFish, OneFishLoopsOnThePath) {
  School s;
  s.jumps = "-1";
  Start(s);
  std::vector<int> visited;
  for (int k = 0; k < 500; k++) {
    Frame();
    const JXRepHal2::Fish &f = act->rs[0];
    if (visited.empty() || visited.back() != f.lastpoint) visited.push_back(f.lastpoint);
    EXPECT_EQ(f.state, 0);
    const VKVect p = Pt(FishBrick(0)->mtx.m_Value.t);
    const float off = std::min(std::min(std::fabs(p.x), std::fabs(p.x - 20.0f)),
                               std::min(std::fabs(p.z), std::fabs(p.z - 20.0f)));
    EXPECT_LT(off, 4.0f) << k;
  }
  ASSERT_GE(visited.size(), 6u);
  for (size_t i = 0; i < 6; i++) EXPECT_EQ(visited[i], (int)(i % 4)) << i;
}

// Jump points 1, 3 with the fish starting at point 2: the first entry
// looked for is 3, so the leap begins on reaching point 2 again (the next
// point is 3), the flying shape is shown from point 3 on, the leap ends on
// reaching point 0 (the next point is 1, the entry after the wrap) and the
// swimming shape is back in the next frame; no splash without "matid".
TEST_F(JXFlyingFish, LeapsBetweenJumpPoints) {
  School s;
  s.fp = 2;
  Start(s);
  std::string lines;
  int begun = -1, flies = -1, ended = -1, swims = -1;
  int prevstate = 0;
  for (int k = 0; k < 400 && swims < 0; k++) {
    Frame();
    const std::string t = Take();
    lines += t;
    const JXRepHal2::Fish &f = act->rs[0];
    if (prevstate == 0 && f.state == 1) {
      begun = k;
      EXPECT_EQ(f.lastpoint, 2);
      EXPECT_EQ(f.mov.maxspeed, 0.7f);
      EXPECT_NEAR(Width(0), 3.0f, 1e-4f);
    }
    if (t.find("fish 0 flies") != std::string::npos) {
      flies = k;
      EXPECT_EQ(f.lastpoint, 3);
      EXPECT_NEAR(Width(0), 1.0f, 1e-4f);
    }
    if (prevstate == 1 && f.state == 0) {
      ended = k;
      EXPECT_EQ(f.lastpoint, 0);
      EXPECT_EQ(f.animstate, JXRepHal2::LEAPENDED);
      EXPECT_NEAR(Width(0), 1.0f, 1e-4f);
    }
    if (t.find("fish 0 swims") != std::string::npos) {
      swims = k;
      EXPECT_NEAR(Width(0), 3.0f, 1e-4f);
    }
    prevstate = f.state;
  }
  ASSERT_GT(begun, 0) << lines;
  EXPECT_GT(flies, begun);
  EXPECT_GT(ended, flies);
  EXPECT_EQ(swims, ended + 1);
  EXPECT_EQ(FishBrick(0)->GetNumChildren(), 0);
  EXPECT_EQ(act->rs[0].nextjp, 1);  // 3 next, the list having wrapped to 1 at the leap's start
}

// With "matid" the end of a leap starts a splash on the fish that does not
// test for water.
TEST_F(JXFlyingFish, LeapEndSplashes) {
  School s;
  s.fp = 2;
  s.props = P("matid", "resource GMAT \"grey\" \"\"");
  Start(s);
  int k = 0;
  for (; k < 400 && FishBrick(0)->GetNumChildren() == 0; k++) Frame();
  ASSERT_LT(k, 400);
  VKBrick *splash = FishBrick(0)->GetFirstChild();
  ASSERT_TRUE(splash->IsDerivedFrom(QVBubble2000::Factory()->m_nType));
  EXPECT_EQ(static_cast<QVBubble2000 *>(splash)->m_checkwater, 0);
  EXPECT_EQ(act->rs[0].animstate, JXRepHal2::LEAPENDED);
}

// A list that starts with -1: the fish never leap.
TEST_F(JXFlyingFish, NoJumpPointsNoLeaps) {
  School s;
  s.jumps = "-1 1 3 -1";
  s.fishnum = 3;
  Start(s);
  for (int k = 0; k < 400; k++) {
    Frame();
    for (const JXRepHal2::Fish &f : act->rs) ASSERT_EQ(f.state, 0);
  }
  EXPECT_EQ(testutil::count_of(Take(), "flies"), 0);
}

// Refusals: a path that is missing or has fewer than two points, "fp" or
// the point after it outside the path, "fishnum" below 1, missing shapes;
// a second start after the first one.
TEST_F(JXFlyingFish, Refusals) {
  struct Case {
    School s;
    const char *why;
  };
  std::vector<Case> cases(7);
  cases[0].s.pathid = 0, cases[0].why = "no path";
  cases[1].s.pathid = 77, cases[1].why = "no path";
  cases[2].s.points = "0 0 0", cases[2].why = "path of fewer than 2 points";
  cases[3].s.fp = 3, cases[3].why = "fp outside the path";
  cases[4].s.fp = -1, cases[4].why = "fp outside the path";
  cases[5].s.fishnum = 0, cases[5].why = "fishnum below 1";
  cases[6].s.shapes = false, cases[6].why = "no flying and swimming shape models";
  for (const Case &c : cases) {
    Start(c.s);
    Frame();
    const std::string lines = Take();
    EXPECT_NE(lines.find(std::string("game: JXRepHal2 21: ") + c.why + ": deactivated"), std::string::npos)
        << lines;
    EXPECT_FALSE(act->IsOnFlag(VKF_ACTIVE));
    EXPECT_TRUE(act->rs.empty());
  }
  School ok;
  ok.fishnum = 3;
  Start(ok);
  Frame();
  act->Deactivate(1);
  EXPECT_EQ(owner->GetNumChildren(), 3);
  act->Activate(1);
  Frame();
  EXPECT_NE(Take().find("game: JXRepHal2 21: started before: deactivated"), std::string::npos);
  EXPECT_EQ(owner->GetNumChildren(), 3);
}

TEST_F(JXFlyingFish, PropertyOrder) {
  std::vector<std::string> names;
  for (VKPropInfo *p : PropsOf(&JXRepHal2FactoryInstance)) names.push_back(p->m_szName);
  EXPECT_EQ(names, (std::vector<std::string>{"fishnum", "swimspeed", "flyspeed", "rotaccel", "boxx", "boxy", "boxz",
                                             "pathid", "wavefreq", "maxbias", "jumppoints", "matid", "fp"}));
}

}  // namespace jxrephal2_test
}  // namespace
