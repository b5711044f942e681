// The crystal-core stage through the program: two shells about a core,
// each struck on its panel 0 in frame 5; once both panels are open the
// core's rays shine through the common hole, drawn at its two angles on
// the side of the hole; before that no ray is drawn. Two runs agree.
#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>

#include "e2e/effectdisc.h"

namespace {
namespace crystalcore_test {

using namespace e2e;
using fx::Act;
using fx::Rgb;

namespace {

std::string I(int v) { return std::to_string(v); }

bool Red(const Rgb &c) { return c.r > 120 && c.g < 60 && c.b < 60; }

void Records(fx::Records &r) {
  r.Texture("red", 8, 8, [](int, int) { return Rgb{220, 0, 0}; })
      .Material("red", "red")
      .Texture("grey", 8, 8, [](int, int) { return Rgb{90, 90, 90}; })
      .Material("grey", "grey")
      // A ray: a bar along its own x axis from the core outward.
      .Mesh("ray", fx::Quad(0, -0.4f, 24, 0.4f, 0, "red"))
      .Mesh("panel", fx::Quad(-0.8f, -0.8f, 0.8f, 0.8f, 0, "grey"));
}

std::string Model(int id, const std::string &mesh, float x, float z, const std::string &more = "", int flags = 0x12) {
  char head[256];
  std::snprintf(head, sizeof head,
                "  child VKModel %d\n    flags 0x%x\n    prop VKBrick.mtx matrix 1 0 0 0 1 0 0 0 1 %g 0 %g\n"
                "    prop VKModel.m_3dModelID resource GMDL \"%s\" \"\"\n    prop VKModel.m_RenderSetting int %d\n",
                id, flags, x, z, mesh.c_str(), 0x80062);
  return head + more + "  end\n";
}

// A shell brick with its act, twelve small panels on a ring of radius r
// (sensed by crystals) and its burst brick.
std::string Shell(int id, float r, int actFlags = 0) {
  std::string s = "  child TRActor " + I(id) + "\n    flags 0x12\n" +
                  Act("QVDoomsDayAct", id + 1,
                      "      prop QVDoomsDayAct.m_scalex real 1\n      prop QVDoomsDayAct.m_scaley real 1\n"
                      "      prop QVDoomsDayAct.m_scalez real 1\n",
                      actFlags);
  for (int i = 0; i < 12; i++) {
    const float a = (float)i * 3.14159265f / 6.0f;
    s += Model(id + 10 + i, "panel", r * std::cos(a), r * std::sin(a),
               "    prim VKPrimSphere\n      prop VKPrim.m_SensorGroup int 0x8000\n"
               "      prop VKPrimSphere.r real 1\n    end\n");
  }
  return s + "  child VKBrick " + I(id + 22) + "\n    flags 0x110\n  end\n  end\n";
}

std::string CoreWorld() {
  std::string core = "  child VKBrick 100\n    flags 0x12\n    prop VKBrick.mtx matrix 1 0 0 0 1 0 0 0 1 0 0 60\n" +
                     Act("QVOrigoAct", 101);
  core += "  child VKFog 110\n    flags 0x12\n    prop VKFog.m_FogStart real 500\n    prop VKFog.m_FogEnd real 1000\n"
          "  end\n  child VKFog 111\n    flags 0x12\n  end\n";
  core += "  child VKBrick 120\n    flags 0x12\n";
  for (int i = 0; i < 12; i++) core += Model(121 + i, "ray", 0, 0, "", 0x112);
  core += "  end\n" + Shell(200, 12) + Shell(300, 18) + Shell(400, 24);
  core += "  child VKBrick 500\n    flags 0x12\n  end\n  child VKBrick 600\n    flags 0x12\n  end\n"
          "  child VKBrick 700\n    flags 0x110\n  end\n  child VKBrick 800\n    flags 0x12\n  end\n  end\n";
  const std::string rock = "      prop TRTestSend.m_nFrame int 5\n      prop TRTestSend.m_Code text \"ROCK\"\n";
  core += fx::Brick(900, 0, 0, 0,
                    Act("TRTestSend", 901, rock + "      prop TRTestSend.m_Target id 200\n"
                                                  "      prop TRTestSend.m_Object id 210\n") +
                        Act("TRTestSend", 902, rock + "      prop TRTestSend.m_Target id 300\n"
                                                      "      prop TRTestSend.m_Object id 310\n"));
  return fx::World(core);
}

// The red pixels, and how many of them lie right of the column cx.
int RedPixels(const Png &p, int cx, int &right) {
  int n = 0;
  right = 0;
  for (int y = 0; y < p.height; y++)
    for (int x = 0; x < p.width; x++)
      if (Red(fx::At(p, x, y))) {
        n++;
        if (x > cx) right++;
      }
  return n;
}

}  // namespace

TEST(CrystalCore, RaysShineThroughTheAlignedHole) {
  fx::Records r;
  Records(r);
  std::vector<uint8_t> level = fx::Level(CoreWorld(), r);
  ZuvoRun run;
  auto shots = fx::Shots(fx::Disc("crystalcore", level), {3, 12}, 14, &run);
  auto again = fx::Shots(fx::Disc("crystalcore2", level), {3, 12}, 14);
  EXPECT_EQ(Select(run.game, "send ROCK to 200 in frame 5").size(), 1u) << Lines(run.game);
  EXPECT_EQ(Select(run.game, "QVDoomsDayAct 301 panel 0 opens in frame 5").size(), 1u);
  const int cx = fx::ScreenOf(0, 0, 60)[0];
  int right = 0;
  EXPECT_EQ(RedPixels(shots[3], cx, right), 0);
  // The common hole of panel 0 lies about the core's +x axis: both rays
  // stretch to the right of the core.
  const int n = RedPixels(shots[12], cx, right);
  EXPECT_GT(n, 200);
  EXPECT_GT(right, n * 9 / 10) << n << " " << right;
  EXPECT_EQ(shots[12].rgba, again[12].rgba);
}

// Layouts the stage's acts cannot use: a controller short of children, a
// tentacle on a plain brick, a crystal without its centre, a generator
// without path or link and a 'ROCK' naming no panel. The run ends normally
// with the refusals on the trace.
TEST(CrystalCore, BadLayoutsEndNormally) {
  fx::Records r;
  Records(r);
  std::string world =
      "  child VKBrick 100\n    flags 0x12\n" + Act("QVOrigoAct", 101) + "  child VKFog 110\n    flags 0x12\n  end\n  end\n" +
      fx::Brick(30, 0, 0, 50, Act("QVTentacleAct", 31, "      prop QVTentacleAct.m_crystallink id 45\n"), 0x12) +
      fx::Brick(50, 0, 0, 50, Act("QVDoomsCrystalAct", 51, "      prop QVDoomsCrystalAct.m_center id 999\n"), 0x12) +
      fx::Brick(40, 0, 0, 50,
                Act("QVDoomsCrystalGenAct", 41,
                    "      prop QVDoomsCrystalGenAct.m_crystal id 50\n      prop QVDoomsCrystalGenAct.m_delay int 1\n"),
                0x12) +
      Shell(200, 12, 2) +
      fx::Brick(900, 0, 0, 0,
                Act("TRTestSend", 901,
                    "      prop TRTestSend.m_nFrame int 3\n      prop TRTestSend.m_Code text \"ROCK\"\n"
                    "      prop TRTestSend.m_Target id 200\n      prop TRTestSend.m_Object id 900\n"));
  ZuvoRun run;
  fx::Shots(fx::Disc("badcore", fx::Level(fx::World(world), r)), {5}, 10, &run);
  EXPECT_EQ(run.result.status, 0);
  EXPECT_EQ(Select(run.game, "QVOrigoAct 101: set-up ends before the bright fog").size(), 1u) << Lines(run.game);
  EXPECT_EQ(Select(run.game, "QVTentacleAct 31: not on a skeleton model: deactivated").size(), 1u);
  EXPECT_EQ(Select(run.game, "QVDoomsCrystalAct 51: no centre: deactivated").size(), 1u);
  EXPECT_EQ(Select(run.game, "QVDoomsCrystalGenAct 41 spawns").size(), 0u);
  EXPECT_EQ(Select(run.game, "send ROCK to 200 in frame 3").size(), 1u);
  EXPECT_EQ(Select(run.game, "QVDoomsDayAct").size(), 0u);
  // A brick that is none of the panels: answered 0.
  const std::vector<std::string> rock = Select(run.msgs, "msg frame 3 'ROCK' to 200 by 200 words ");
  ASSERT_EQ(rock.size(), 1u) << Lines(run.msgs);
  EXPECT_EQ(rock[0].substr(rock[0].size() - 5), " -> 0");
}

namespace {

constexpr int kChain = 25;

// A root bone and a chain of 25 below it, 4 apart along z, each carrying
// a red quad in its own y-z plane.
void TentacleRecords(fx::Records &r) {
  SkeletonBody s;
  s.trans = {Vec3{0, 0, 0}, Vec3{0, 0, 0}};
  s.root = std::make_unique<BoneBody>();
  s.root->pos = Vec3{0, 0, 0};
  s.root->rots = {{0, 0, 0, 1}, {0, 0, 0, 1}};
  const MeshBody mesh = fx::QuadChain(&s.root->child, kChain, 4.0f, 1.2f, 0.0f, 4.0f, "red");
  r.Texture("red", 8, 8, [](int, int) { return Rgb{220, 0, 0}; })
      .Material("red", "red")
      .Mesh("tentacle", mesh)
      .Skeleton("tentacle", s);
}

// The tentacle's base at (-50, -20, 130) turned so that the chain reaches
// along +x, the tentacle on it, and three 'DAMG' at frames 10, 270, 530.
std::string TentacleWorld() {
  std::string sends;
  int id = 901;
  for (int f : {10, 270, 530})
    sends += Act("TRTestSend", id++,
                 "      prop TRTestSend.m_nFrame int " + I(f) +
                     "\n      prop TRTestSend.m_Code text \"DAMG\"\n      prop TRTestSend.m_Target id 30\n");
  const std::string model =
      "  child VKSkeletonModel 30\n    flags 0x12\n    prop VKModel.m_3dModelID resource GMDL \"tentacle\" \"\"\n"
      "    prop VKModel.m_RenderSetting int 0x80062\n"
      "    prop VKSkeletonModel.m_idSkel resource SKEL \"tentacle\" \"\"\n" +
      Act("QVTentacleAct", 31, "      prop QVTentacleAct.m_bendlenadd real 0.02\n") + "  end\n";
  return fx::World("  child VKBrick 20\n    flags 0x12\n    prop VKBrick.mtx matrix 0 0 -1 0 1 0 1 0 0 -50 -20 130\n" +
                   model + "  end\n" + fx::Brick(900, 0, 0, 0, sends, 0x12));
}

int RedCount(const Png &p, int &top, int &bottom) {
  int n = 0;
  top = p.height;
  bottom = -1;
  for (int y = 0; y < p.height; y++)
    for (int x = 0; x < p.width; x++)
      if (Red(fx::At(p, x, y))) {
        n++;
        top = std::min(top, y);
        bottom = std::max(bottom, y);
      }
  return n;
}

}  // namespace

// The tentacle sways idle as a curled chain, is hurt three times outside
// its pain window and fades away: gone 360 frames after the third hurt.
TEST(CrystalCore, TentacleSwaysDiesAndFades) {
  fx::Records r;
  TentacleRecords(r);
  std::vector<uint8_t> level = fx::Level(TentacleWorld(), r);
  ZuvoRun run;
  auto shots = fx::Shots(fx::Disc("tentacle", level), {200, 600, 895}, 900, &run);
  EXPECT_EQ(Select(run.game, "send DAMG to 30 in frame 530").size(), 1u) << Lines(run.game);
  int top = 0, bottom = 0;
  const int alive = RedCount(shots[200], top, bottom);
  EXPECT_GT(alive, 500);
  // The idle chain curls: it does not lie on one straight row of pixels.
  EXPECT_GT(bottom - top, 20) << top << " " << bottom;
  // Dying, it fades (its red darkens below the threshold at the end) and
  // its brick is gone 360 frames after the third hurt.
  int t2 = 0, b2 = 0;
  EXPECT_GT(RedCount(shots[600], t2, b2), 0);
  EXPECT_EQ(RedCount(shots[895], t2, b2), 0);
  std::vector<std::string> states = Select(run.states, "state frame 531 QVTentacleAct 31 m_substate 4 -> 5");
  EXPECT_EQ(states.size(), 1u) << Lines(run.states);
}

}  // namespace crystalcore_test
}  // namespace
