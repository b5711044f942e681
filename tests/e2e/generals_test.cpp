// The Generals through the program: the Generalissimo split into three
// figures on the screen (its decoys drawn as the same posed mesh with
// their own materials), and layouts the family's acts cannot use, which
// end the run normally with their refusals on the trace.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "e2e/effectdisc.h"

namespace {
namespace generals_test {

using namespace e2e;
using fx::Act;
using fx::Rgb;

namespace {

std::string I(int v) { return std::to_string(v); }

bool Red(const Rgb &c) { return c.r > 120 && c.g < 60 && c.b < 60; }

// A skinned quad facing the camera (1.6 a side, drawn at twice that), one
// bone at rest over the 94 keys the Generalissimo plays.
void Records(fx::Records &r) {
  SkeletonBody s;
  s.trans = std::vector<Vec3>(94, Vec3{0, 0, 0});
  s.root = std::make_unique<BoneBody>();
  BoneBody &b = *s.root;
  b.pos = Vec3{0, 0, 0};
  b.rots = std::vector<std::array<float, 4>>(94, std::array<float, 4>{0, 0, 0, 1});
  b.verts = {Vec3{-0.8f, -0.8f, 0}, Vec3{0.8f, -0.8f, 0}, Vec3{-0.8f, 0.8f, 0}, Vec3{0.8f, 0.8f, 0}};
  b.vids = {0, 1, 2, 3};
  MeshBody mesh;
  std::vector<std::array<float, 3>> pos;
  for (const Vec3 &p : b.verts) pos.push_back({p[0], p[1], p[2]});
  for (auto uv : {std::array<float, 2>{0, 0}, {1, 0}, {0, 1}, {1, 1}}) mesh.uv.push_back(uv);
  mesh.vertices(pos);
  mesh.triangles({{0, 1, 2}, {1, 3, 2}});
  mesh.writeUV = true;
  MeshSet set;
  set.numVert = 4;
  set.numTri = 2;
  mesh.tset = std::vector<MeshSet>{set};
  mesh.mats = std::vector<GfxRef>{{"GMAT", "red", ""}};
  r.Texture("red", 8, 8, [](int, int) { return Rgb{220, 0, 0}; })
      .Material("red", "red")
      .Mesh("boss", mesh)
      .Skeleton("boss", s);
}

std::string Skin(int id, const std::string &inside, float z = 60) {
  return "  child QVGeneralissimo " + I(id) +
         "\n    flags 0x12\n    prop VKBrick.mtx matrix 1 0 0 0 1 0 0 0 1 0 0 " +
         std::to_string(z) +
         "\n    prop VKModel.m_3dModelID resource GMDL \"boss\" \"\"\n"
         "    prop VKModel.m_RenderSetting int 0x80062\n"
         "    prop VKSkeletonModel.m_idSkel resource SKEL \"boss\" \"\"\n" +
         inside + "  end\n";
}

// The Generalissimo 20 at z 60 facing away, the player stand-in just
// behind it, the weapon slot far above the view, the stage store with
// m_state4 set from the start.
std::string SplitWorld() {
  return fx::World(
      "  child TRActor 10\n    flags 0x12\n    prop VKBrick.mtx matrix 1 0 0 0 1 0 0 0 1 0 0 62\n" +
      Act("VKTestStandIn", 11) + "  end\n" +
      fx::Brick(60, 0, 0, 0, Act("QVStageProcess", 61, "      prop QVStageProcess.m_state4 int 1\n"), 0x12) +
      Skin(20, Act("QVGeneralissimoAct", 21,
                   "      prop QVGeneralissimoAct.m_targetid id 10\n      prop QVGeneralissimoAct.m_weaponid id 30\n")) +
      fx::Brick(30, 0, 300, 60, Act("QVGeneralissimosBlastAct", 31, "", 0), 0x110));
}

// The red figures of a picture: its 4-connected areas of red pixels of at
// least 20 pixels.
int Figures(const Png &p) {
  std::vector<int> seen((size_t)(p.width * p.height), 0);
  int figures = 0;
  for (int y0 = 0; y0 < p.height; y0++)
    for (int x0 = 0; x0 < p.width; x0++) {
      if (seen[(size_t)(y0 * p.width + x0)] || !Red(fx::At(p, x0, y0))) continue;
      int n = 0;
      std::vector<std::array<int, 2>> stack{{x0, y0}};
      seen[(size_t)(y0 * p.width + x0)] = 1;
      while (!stack.empty()) {
        auto [x, y] = stack.back();
        stack.pop_back();
        n++;
        const int next[4][2] = {{x + 1, y}, {x - 1, y}, {x, y + 1}, {x, y - 1}};
        for (const auto &q : next) {
          if (q[0] < 0 || q[1] < 0 || q[0] >= p.width || q[1] >= p.height) continue;
          int &s = seen[(size_t)(q[1] * p.width + q[0])];
          if (s || !Red(fx::At(p, q[0], q[1]))) continue;
          s = 1;
          stack.push_back({q[0], q[1]});
        }
      }
      if (n >= 20) figures++;
    }
  return figures;
}

// The lines that hold a text.
int Having(const std::vector<std::string> &lines, const std::string &text) {
  return (int)std::count_if(lines.begin(), lines.end(),
                            [&](const std::string &l) { return l.find(text) != std::string::npos; });
}

}  // namespace

// Before the first shot one figure; the shot with the stage's m_state4 set
// splits it, and once the images have faded in three figures stand on the
// screen. Two runs agree.
TEST(Generals, TheGeneralissimoSplitsIntoThreeFigures) {
  fx::Records r;
  Records(r);
  std::vector<uint8_t> level = fx::Level(SplitWorld(), r);
  ZuvoRun run;
  auto shots = fx::Shots(fx::Disc("generalissimo", level), {40, 200}, 205, &run);
  auto again = fx::Shots(fx::Disc("generalissimo2", level), {200}, 205);
  EXPECT_EQ(run.result.status, 0);
  EXPECT_EQ(Having(run.states, "QVGeneralissimoAct 21 m_state 1 -> 2"), 1) << Lines(run.states);
  EXPECT_EQ(Having(run.states, "QVGeneralissimoAct 21 m_state 3 -> 4"), 1);
  EXPECT_EQ(Figures(shots[40]), 1);
  EXPECT_EQ(Figures(shots[200]), 3);
  EXPECT_EQ(shots[200].rgba, again[200].rgba);
}

// Layouts the family's acts cannot use: controllers on plain bricks, a
// General and a mid-general without any of their objects, a generator
// without its children, a container without a generator (rammed), a bomb
// without a mid-general (rammed), a missile and a blast without firer or
// target, a pain controller with a negative fade. The run ends normally.
TEST(Generals, BadLayoutsEndNormally) {
  fx::Records r;
  Records(r);
  auto send = [](int id, int frame, const std::string &code, int target) {
    return Act("TRTestSend", id,
               "      prop TRTestSend.m_nFrame int " + I(frame) + "\n      prop TRTestSend.m_Code text \"" + code +
                   "\"\n      prop TRTestSend.m_Target id " + I(target) + "\n");
  };
  std::string world =
      fx::Brick(40, 0, 0, 50,
                Act("QVGeneralissimoAct", 41) + Act("QVGeneralAct", 42) + Act("QVMidGeneralAct", 43) +
                    Act("KWGeneralissimoAct", 44),
                0x12) +
      Skin(20, Act("QVGeneralAct", 21)) + Skin(22, Act("QVMidGeneralAct", 23), 80) +
      Skin(24, Act("KWGeneralissimoAct", 25, "      prop KWGeneralissimoAct.m_painfadeduration int -5\n"), 90) +
      Skin(26, Act("QVGeneralissimoAct", 27), 100) +
      fx::Brick(50, 0, 0, 50, Act("QVMidGeneralBombContainerGeneratorAct", 51), 0x12) +
      fx::Brick(52, 0, 0, 50, Act("QVMidGeneralBombContainerAct", 53), 0x12) +
      fx::Brick(54, 0, 0, 50, Act("QVGeneralsBombAct", 55), 0x12) +
      fx::Brick(56, 0, 0, 50, Act("QVGeneralsMissileAct", 57), 0x12) +
      fx::Brick(58, 0, 0, 50, Act("QVGeneralissimosBlastAct", 59) + Act("QVGeneralisIcicleAct", 60), 0x12) +
      fx::Brick(900, 0, 0, 0,
                send(901, 5, "CHRG", 52) + send(902, 20, "CHRG", 54) + send(903, 7, "CHRG", 20) +
                    send(904, 8, "CHRG", 22) + send(905, 9, "SONR", 26),
                0x12);
  ZuvoRun run;
  fx::Shots(fx::Disc("badgenerals", fx::Level(fx::World(world), r)), {100}, 150, &run);
  EXPECT_EQ(run.result.status, 0);
  for (const char *line : {"QVGeneralissimoAct 41: not on a skeleton model: deactivated",
                           "QVGeneralAct 42: not on a skeleton model: deactivated",
                           "QVMidGeneralAct 43: not on a skeleton model: deactivated",
                           "KWGeneralissimoAct 44: not on a skeleton model: deactivated"})
    EXPECT_EQ(Select(run.game, line).size(), 1u) << line << "\n" << Lines(run.game);
  // The bomb rammed without a mid-general is knocked unaimed and primed;
  // it explodes 88 frames later without hurting or setting off anything.
  EXPECT_EQ(Select(run.game, "QVGeneralsBombAct 55 explodes").size(), 1u) << Lines(run.game);
  EXPECT_EQ(Select(run.msgs, "msg frame 5 'CHRG' to 52 by 52").size(), 1u) << Lines(run.msgs);
  EXPECT_EQ(Select(run.msgs, "msg frame 9 'SONR' to 26 by 26").size(), 1u);
}

}  // namespace generals_test
}  // namespace
