// The pump stage through the program: a hall whose panel a brick keeps
// touching (the flips 61 frames apart, the red door opening and closing on
// the player, the water rising to the high level), a material animation
// drawn back and forth, and the stage's acts without their controller.
#include <gtest/gtest.h>

#include <string>

#include "e2e/effectdisc.h"

namespace {
namespace pump_test {

using namespace e2e;
using fx::Act;
using fx::Rgb;

namespace {

std::string I(int v) { return std::to_string(v); }

void Records(fx::Records &r) {
  const Rgb colours[4] = {{220, 0, 0}, {0, 220, 0}, {0, 0, 220}, {220, 220, 220}};
  for (int i = 0; i < 4; i++) {
    const Rgb c = colours[i];
    r.Texture("c" + I(i), 8, 8, [c](int, int) { return c; }).Material("c" + I(i), "c" + I(i));
  }
  MeshBody frames = fx::Quad(-2, -2, 2, 2, 0, "c0");
  frames.mats = {{"GMAT", "c0", ""}, {"GMAT", "c1", ""}, {"GMAT", "c2", ""}, {"GMAT", "c3", ""}};
  r.Mesh("frames", frames).Mesh("quad", fx::Quad(-2, -2, 2, 2, 0, "c0")).Mesh("leaf", fx::Box(1, "c0"));
}

// A sphere primitive of radius r.
std::string Sphere(float r, int attack, int sensor, int handler = 0) {
  return "    prim VKPrimSphere\n      prop VKPrim.m_AttackGroup int " + I(attack) +
         "\n      prop VKPrim.m_SensorGroup int " + I(sensor) + "\n" +
         (handler ? "      prop VKPrim.m_Handler id " + I(handler) + "\n" : std::string()) +
         "      prop VKPrimSphere.r real " + std::to_string(r) + "\n    end\n";
}

// The panel 20/21 (red indicator 23 and water gauge 30, levels 1 and 3)
// touched by the brick 25 standing in its sensor; the red door 40/41 with a leaf 42 about the
// stand-in player 10/11.
std::string Hall() {
  return fx::Brick(20, 0, 0, 60,
                   Sphere(1, 0, 0x4000, 21) +
                       Act("JXCpanel", 21,
                           "      prop JXCpanel.midred id 23\n      prop JXCpanel.midwater id 30\n"
                           "      prop JXCpanel.minviz int 1\n      prop JXCpanel.maxviz int 3\n"),
                   0x812) +
         fx::Brick(25, 0, 0, 60, Sphere(1, 0x4000, 0), 0x812) + fx::ModelBrick(23, "quad", 0, 0, -50) +
         fx::ModelBrick(30, "quad", 0, 0, -50) +
         "  child VKModel 40\n    flags 0x12\n    prop VKBrick.mtx at 30 0 60\n"
         "    prop VKModel.m_3dModelID resource GMDL \"leaf\" \"\"\n" +
         Act("JQIriszAct", 41) +
         "  child VKModel 42\n    flags 0x12\n    prop VKBrick.mtx at 0 0 0\n"
         "    prop VKModel.m_3dModelID resource GMDL \"leaf\" \"\"\n" +
         Sphere(2, 0x10, 0) + "  end\n  end\n" +
         "  child TRActor 10\n    flags 0x12\n    prop VKBrick.mtx matrix 1 0 0 0 1 0 0 0 1 31 0 60\n" +
         Sphere(1, 0, 0x10) + Act("VKTestStandIn", 11, "      prop VKTestPlayer.m_ArgWords int 1\n") + "  end\n";
}

std::string Stage(bool controller) {
  return "  child JQGameState 5\n    flags 0x12\n    prop JQGameState.m_air ints 6\n" +
         (controller ? Act("StgPump1MainAct", 7) : std::string()) + "  end\n" + fx::Brick(6, 0, 35, 0, "", 0x12);
}

// The animated quad 50 (frames from model 51, off screen) back and forth
// over `fszam` frames.
std::string Animation(int fszam) {
  return fx::ModelBrick(50, "quad", 0, 0, 20, "VKModel", 0x80062,
                        Act("JQTextAnim", 52,
                            "      prop JQTextAnim.m_idmodel id 51\n      prop JQTextAnim.fszam int " + I(fszam) +
                                "\n")) +
         fx::ModelBrick(51, "frames", 0, 0, -50);
}

}  // namespace

TEST(PumpStageRun, HallPanelDoorAndWater) {
  fx::Records r;
  Records(r);
  ZuvoRun run;
  fx::Shots(fx::Disc("pumphall", fx::Level(fx::World(Stage(true) + Hall()), r)), {2}, 70, &run);
  EXPECT_EQ(run.result.status, 0);
  EXPECT_EQ(FramesOf(run, "JXCpanel 21 touched"), (std::vector<int>{1, 62})) << Lines(run.game);
  EXPECT_EQ(FramesOf(run, "JXCpanel 21 state 1"), (std::vector<int>{2}));
  EXPECT_EQ(FramesOf(run, "JQIriszAct 41 opens"), (std::vector<int>{2}));
  EXPECT_EQ(FramesOf(run, "StgPump1MainAct 7: water at 3"), (std::vector<int>{63}));
  EXPECT_EQ(FramesOf(run, "JXCpanel 21 state 0"), (std::vector<int>{63}));
  EXPECT_EQ(FramesOf(run, "JQIriszAct 41 closes"), (std::vector<int>{63}));
  const std::vector<std::string> damage = Select(run.msgs, "msg frame 63 'DAMG' to 10 ");
  ASSERT_EQ(damage.size(), 1u) << Lines(run.msgs);
  EXPECT_NE(damage[0].find("words 100 -> 0"), std::string::npos) << damage[0];
  int damages = 0;
  for (const std::string &m : run.msgs) damages += m.find("'DAMG'") != std::string::npos;
  EXPECT_EQ(damages, 1);
}

// Back and forth over four materials: shown 0 1 2 3 3 2 1 0 0 1 in frames
// 1 to 10, and drawn so (the pictures 5, 7 and 8 show what frames 4, 6 and
// 7 set: the last material, the third, the second).
TEST(PumpStageRun, MaterialAnimationDrawsItsFramesBackAndForth) {
  fx::Records r;
  Records(r);
  ZuvoRun run;
  auto shots = fx::Shots(fx::Disc("textanim", fx::Level(fx::World(Animation(4)), r)), {5, 7, 8}, 10, &run);
  std::string shown;
  for (const std::string &l : Select(run.game, "JQTextAnim 52 frame ")) shown += l.substr(0, 1);
  EXPECT_EQ(shown, "0123321001");
  const auto c = fx::ScreenOf(0, 0, 20);
  EXPECT_TRUE(fx::Near(shots[5], c[0], c[1], Rgb{220, 220, 220}, 3));
  EXPECT_TRUE(fx::Near(shots[7], c[0], c[1], Rgb{0, 0, 220}, 3));
  EXPECT_TRUE(fx::Near(shots[8], c[0], c[1], Rgb{0, 220, 0}, 3));
}

// No controller on the game state, nine frames over four materials: the
// acts say so once each and skip, and the run ends normally.
TEST(PumpStageRun, StageWithoutControllerEndsNormally) {
  fx::Records r;
  Records(r);
  ZuvoRun run;
  fx::Shots(fx::Disc("nopump", fx::Level(fx::World(Stage(false) + Hall() + Animation(9) +
                                                    fx::Brick(60, 0, 0, 0, Act("JXPumpWater", 61), 0x12)),
                                         r)),
            {2}, 12, &run);
  EXPECT_EQ(run.result.status, 0);
  for (const char *who : {"JXCpanel 21", "JQIriszAct 41", "JXPumpWater 61"})
    EXPECT_EQ(Select(run.game, std::string(who) + ": no pump stage controller: step skipped").size(), 1u)
        << who << Lines(run.game);
  EXPECT_EQ(Select(run.game, "JQTextAnim 52: 9 frames over 4 materials: 4 used").size(), 1u);
  std::string shown;
  for (const std::string &l : Select(run.game, "JQTextAnim 52 frame ")) shown += l.substr(0, 1);
  EXPECT_EQ(shown, "012332100123");
  EXPECT_EQ(Select(run.game, "JXCpanel 21 state").size(), 0u);
}

}  // namespace pump_test
}  // namespace
