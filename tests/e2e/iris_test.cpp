// The six-wing iris through the program: two irises before a red wall,
// their wings blue quads side by side; the left one is opened by a sonar
// hit and closes again after its time, the right one is held open by a
// touch in every frame. Pictures: both closed, both open, the left closed
// again while the right stays open.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "e2e/effectdisc.h"

namespace {
namespace iris_test {

using namespace e2e;
using fx::Act;
using fx::Brick;

namespace {

std::string I(int v) { return std::to_string(v); }
std::string N(float v) { return std::to_string(v); }

std::string P(const std::string &cls, const std::string &name, const std::string &kind, const std::string &value) {
  return "      prop " + cls + "." + name + " " + kind + " " + value + "\n";
}

constexpr float kZ = 14.0f;      // the irises' distance
constexpr float kWing = 0.5f;    // a wing's width

// An iris: creature brick `id` at x (act id + 1, open for `opentime` ms,
// a touch sensor handled by the act), its frame id + 2 and six wings
// id + 10 .. id + 15, each a quad kWing wide, side by side.
std::string Iris(int id, float x, int opentime) {
  std::string s = "  child TRActor " + I(id) + "\n    flags 0x812\n    prop VKBrick.mtx at " + N(x) + " 0 " + N(kZ) +
                  "\n" + Act("JQPupillaAct", id + 1, P("JQPupillaAct", "m_opentime", "int", I(opentime))) +
                  "    prim VKPrimSphere\n      prop VKPrim.m_SensorGroup int 2\n"
                  "      prop VKPrim.m_Handler id " + I(id + 1) + "\n      prop VKPrimSphere.r real 1\n    end\n"
                  "    child VKBrick " + I(id + 2) + "\n      flags 0x12\n";
  for (int i = 0; i < 6; i++)
    s += "      child VKModel " + I(id + 10 + i) + "\n        flags 0x12\n        prop VKBrick.mtx at " +
         N(-2.5f * kWing + (float)i * kWing) + " 0 0\n        prop VKModel.m_3dModelID resource GMDL \"wing\" \"\"\n"
         "        prop VKModel.m_RenderSetting int 0x80062\n      end\n";
  return s + "    end\n  end\n";
}

// A toucher: brick `id` at (x, 0, kZ) with an attacking sphere that takes
// part in the collision pass in the frames of `spans`.
std::string Toucher(int id, float x, const std::string &spans) {
  return Brick(id, x, 0, kZ,
               Act("TRTestTouch", id + 1, P("TRTestTouch", "m_Spans", "ints", spans)) +
                   "    prim VKPrimSphere\n      prop VKPrim.m_AttackGroup int 2\n"
                   "      prop VKPrimSphere.r real 1\n    end\n",
               0x12);
}

std::string Sonar(int id, int target, int frame) {
  return Act("TRTestSeaSender", id,
             P("TRTestSeaSender", "m_idTarget", "id", I(target)) + P("TRTestSeaSender", "m_Kind", "int", "1") +
                 P("TRTestSeaSender", "m_nFrame", "int", I(frame)));
}

}  // namespace

TEST(IrisThroughTheProgram, SonarOpensForItsTimeATouchHoldsItOpen) {
  fx::Records r;
  r.Texture("red", 8, 8, [](int, int) { return fx::Rgb{255, 0, 0}; });
  r.Texture("blue", 8, 8, [](int, int) { return fx::Rgb{0, 0, 255}; });
  r.Material("wall", "red").Material("wing", "blue");
  r.Mesh("wall", fx::Quad(-20, -20, 20, 20, 0, "wall"));
  r.Mesh("wing", fx::Quad(-kWing / 2, -1.5f, kWing / 2, 1.5f, 0, "wing"));
  const float left = -2.0f, right = 2.0f;
  std::string world = fx::ModelBrick(5, "wall", 0, 0, 30) + Iris(100, left, 300) + Iris(200, right, 300) +
                      Toucher(300, right, "5 400") + Brick(8, 0, 0, 0, Sonar(9, 100, 5), 0x12);
  ZuvoRun run;
  auto shots = fx::Shots(fx::Disc("irisshots", fx::Level(fx::World(world), r)), {4, 40, 140}, 141, &run);
  ASSERT_EQ(shots.size(), 3u);
  // A point a little right of the middle of an iris: on a wing while it is
  // closed, between two wings turned edge-on while it is open.
  const fx::Rgb red{255, 0, 0}, blue{0, 0, 255};
  const auto l = fx::ScreenOf(left + 0.1f, 0.5f, kZ), rr = fx::ScreenOf(right + 0.1f, 0.5f, kZ);
  EXPECT_TRUE(fx::Near(shots[4], l[0], l[1], blue, 2));
  EXPECT_TRUE(fx::Near(shots[4], rr[0], rr[1], blue, 2));
  EXPECT_TRUE(fx::Near(shots[40], l[0], l[1], red, 2));
  EXPECT_TRUE(fx::Near(shots[40], rr[0], rr[1], red, 2));
  EXPECT_TRUE(fx::Near(shots[140], l[0], l[1], blue, 2));
  EXPECT_TRUE(fx::Near(shots[140], rr[0], rr[1], red, 2));
  // The left iris: opening, open, closing, closed; the right stays open.
  std::string left_states, right_states;
  for (const std::string &s : run.states) {
    int frame = 0, id = 0, from = 0, to = 0;
    if (std::sscanf(s.c_str(), "state frame %d JQPupillaAct %d m_state %d -> %d", &frame, &id, &from, &to) != 4)
      continue;
    (id == 101 ? left_states : right_states) += " " + I(to);
  }
  EXPECT_EQ(left_states, " 1 2 3 0");
  EXPECT_EQ(right_states, " 1 2");
}

}  // namespace iris_test
}  // namespace
