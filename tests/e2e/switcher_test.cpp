// Switches through the program: a table of touch and sonar timelines
// (toggle and push button, time-outs, held touches, a touch and a sonar
// hit in one frame, a sonar hit while the act is inactive) read from the
// state lines; pictures of both material phases and both button bricks;
// the two queries over the rows of switches and a list of templates.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "e2e/effectdisc.h"

namespace {
namespace switcher_test {

using namespace e2e;
using fx::Act;
using fx::Brick;

namespace {

std::string I(int v) { return std::to_string(v); }

std::string P(const std::string &cls, const std::string &name, const std::string &kind, const std::string &value) {
  return "      prop " + cls + "." + name + " " + kind + " " + value + "\n";
}
std::string SP(const std::string &name, int value, const std::string &kind = "int") {
  return P("JQSwitcherAct", name, kind, I(value));
}

// A switch: creature brick `id` at (x, y, z) with a sensor sphere of
// radius 1 handled by its act id + 1 (`props`), then `inside`.
std::string Switch(int id, float x, float y, float z, const std::string &props, const std::string &inside = "") {
  return Brick(id, x, y, z,
               Act("JQSwitcherAct", id + 1, props) +
                   "    prim VKPrimSphere\n      prop VKPrim.m_SensorGroup int 2\n"
                   "      prop VKPrim.m_Handler id " + I(id + 1) + "\n      prop VKPrimSphere.r real 1\n    end\n" +
                   inside,
               0x812, "TRActor");
}

// A toucher: brick `id` at (x, y, z) with an attacking sphere that takes
// part in the collision pass only in the frames of `spans` (first, count
// pairs).
std::string Toucher(int id, float x, float y, float z, const std::string &spans) {
  return Brick(id, x, y, z,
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

std::string Cue(int id, int target, int kind, int frame) {
  return Act("QVTestCue", id,
             P("QVTestCue", "m_idTarget", "id", I(target)) + P("QVTestCue", "m_Kind", "int", I(kind)) +
                 P("QVTestCue", "m_nFrame", "int", I(frame)));
}

// The state changes of the switch act `act` as "FRAME:STATE ..." from the
// kit's state lines.
std::string Timeline(const ZuvoRun &run, int act) {
  std::string out;
  for (const std::string &l : run.states) {
    int frame = 0, id = 0, from = 0, to = 0;
    if (std::sscanf(l.c_str(), "state frame %d JQSwitcherAct %d m_state %d -> %d", &frame, &id, &from, &to) == 4 &&
        id == act)
      out += (out.empty() ? "" : " ") + I(frame) + ":" + I(to);
  }
  return out;
}

}  // namespace

// Each row is a switch 30 units from the next with its own touchers and
// sonar; a touch in frame F (the collision pass after the world tree) and
// a sonar hit sent after the switch's turn both change the state in frame
// F + 1.
TEST(SwitchesThroughTheProgram, TouchAndSonarTimelines) {
  struct Row {
    const char *what;
    int type, timeout, initstate;
    std::vector<std::string> spans;  // one toucher each
    int sonar;                       // frame of a 'SONR', 0 none
    bool pause;                      // deactivated in frame 10, activated again in frame 20
    const char *timeline;
  } rows[] = {
      {"toggle, time-out 50, returns by itself", 0, 50, 0, {"5 1"}, 0, false, "6:1 56:0"},
      {"toggle, a second touch cancels the return", 0, 50, 0, {"5 1", "20 1"}, 0, false, "6:1 21:0"},
      {"toggle, time-out 50, initial state on", 0, 50, 1, {"5 1"}, 0, false, "6:1"},
      {"push button, no time-out: on for good", 1, 0, -9999, {"5 1", "30 1"}, 0, false, "6:1"},
      {"push button, time-out 30, held 100 frames", 1, 30, 0, {"5 100"}, 0, false, "6:1 135:0"},
      {"push button, a touch restarts the count-down", 1, 30, 0, {"5 10", "30 1"}, 0, false, "6:1 61:0"},
      {"touch and sonar in one frame count once", 0, 0, 0, {"5 1"}, 5, false, "6:1"},
      {"a held touch counts once", 0, 0, 0, {"5 40"}, 0, false, "6:1"},
      {"sonar alone", 0, 0, 0, {}, 12, false, "13:1"},
      {"sonar while inactive acts on reactivation", 0, 0, 0, {}, 15, true, "21:1"},
  };
  std::string world, late;
  for (size_t i = 0; i < std::size(rows); i++) {
    const Row &r = rows[i];
    const int id = 100 + 20 * (int)i;
    const float x = 30.0f * (float)i, z = 200.0f;
    std::string props = SP("m_type", r.type) + SP("m_timeout", r.timeout) + SP("m_mask", 1) +
                        SP("m_psfxon", 90, "id") + SP("m_psfxoff", 91, "id") + SP("m_onon", 95, "id") +
                        SP("m_onoff", 96, "id");
    if (r.initstate != -9999) props += SP("m_initstate", r.initstate);
    world += Switch(id, x, 0, z, props);
    for (size_t k = 0; k < r.spans.size(); k++) world += Toucher(id + 2 + 2 * (int)k, x, 0, z, r.spans[k]);
    if (r.sonar) late += Sonar(id + 10, id, r.sonar);
    if (r.pause) late += Cue(id + 11, id + 1, 2, 10) + Cue(id + 12, id + 1, 0, 20);
  }
  // The sounds, the marks on the on and off targets, and the senders after
  // every switch.
  world += "  child VKSound 90\n    flags 0x12\n  end\n  child VKSound 91\n    flags 0x12\n  end\n" +
           Brick(94, 0, 0, 0, Act("TRTestMark", 95, "", 0) + Act("TRTestMark", 96, "", 0), 0x12) +
           Brick(99, 0, 0, 0, late, 0x12);
  fx::Records rec;
  ZuvoRun run = RunZuvo(fx::Disc("switchrows", fx::Level(fx::World(world), rec)), {}, 170);
  ASSERT_EQ(run.result.status, 0) << run.result.err;
  for (size_t i = 0; i < std::size(rows); i++) {
    SCOPED_TRACE(rows[i].what);
    EXPECT_EQ(Timeline(run, 101 + 20 * (int)i), rows[i].timeline) << Lines(run.game);
  }
  // Row 0: on with the on sound and target, off 50 frames later with the
  // off sound and target; the marks come in the same frames.
  EXPECT_GE(Find(run.game, "JQSwitcherAct 101 shows 1 sound 90 target 95 in frame 6"), 0) << Lines(run.game);
  EXPECT_GE(Find(run.game, "JQSwitcherAct 101 shows 0 sound 91 target 96 in frame 56"), 0) << Lines(run.game);
  EXPECT_GE(Find(run.game, "mark 96 in frame 56"), 0);
  // Row 5: the restart is a change without a new value: look, sound and
  // target are brought up to date again.
  EXPECT_GE(Find(run.game, "JQSwitcherAct 201 shows 1 sound 90 target 95 in frame 31"), 0) << Lines(run.game);
  // The sonar of the last row reached the handler left on the inactive act.
  EXPECT_GE(Find(run.game, "seasend 290 'SONR' to 280 kind 1 -> 0 in frame 15"), 0) << Lines(run.game);
}

// Mode 0 shows the state as the phase of the model's material (red off,
// green on), mode 1 by which of two button bricks is active (a red box
// while off, a green box while on); both switches are touched in frame 5.
TEST(SwitchesThroughTheProgram, PicturesOfBothPhasesAndBothButtons) {
  fx::Records r;
  r.Texture("red", 8, 8, [](int, int) { return fx::Rgb{255, 0, 0}; });
  r.Texture("green", 8, 8, [](int, int) { return fx::Rgb{0, 255, 0}; });
  r.PhasedMaterial("lamp", {"red", "green"});
  r.Material("redbox", "red").Material("greenbox", "green");
  for (const char *name : {"lamp", "redbox", "greenbox"}) r.Mesh(name, fx::Quad(-1, -1, 1, 1, 0, name));
  const std::string lamp = fx::ModelBrick(12, "lamp");
  std::string world =
      Switch(10, -2, 0, 12, SP("m_mask", 1), lamp) + Toucher(14, -2, 0, 12, "5 1") +
      fx::ModelBrick(30, "greenbox", 2, 1.5f, 12) + fx::ModelBrick(31, "redbox", 2, -1.5f, 12) +
      Switch(20, 2, 0, 20, SP("m_mode", 1) + SP("m_button", 30, "id") + SP("m_buttoff", 31, "id")) +
      Toucher(24, 2, 0, 20, "5 1");
  ZuvoRun run;
  auto shots = fx::Shots(fx::Disc("switchshots", fx::Level(fx::World(world), r)), {4, 8}, 9, &run);
  ASSERT_EQ(shots.size(), 2u);
  EXPECT_EQ(Timeline(run, 11), "6:1");
  EXPECT_EQ(Timeline(run, 21), "6:1");
  const auto model = fx::ScreenOf(-2, 0, 12), on = fx::ScreenOf(2, 1.5f, 12), off = fx::ScreenOf(2, -1.5f, 12);
  const fx::Rgb red{255, 0, 0}, green{0, 255, 0};
  const Png &before = shots[4], &after = shots[8];
  EXPECT_TRUE(fx::Near(before, model[0], model[1], red, 2));
  EXPECT_TRUE(fx::Near(after, model[0], model[1], green, 2));
  EXPECT_TRUE(fx::Near(before, off[0], off[1], red, 2));
  EXPECT_FALSE(fx::Near(before, on[0], on[1], green, 2));
  EXPECT_TRUE(fx::Near(after, on[0], on[1], green, 2));
  EXPECT_FALSE(fx::Near(after, off[0], off[1], red, 2));
}

// The queries through a fixture act: a row of switches with masks 1 (on),
// 2 (off), 1 (on) asked with mask 3 gives 1, and 3 once the second is
// touched on; a row 3 (on), 5 (off) asked with mask 1 and count 2 gives
// 3. The list holds a switch template, a brick's template, a mark's and
// an id that names nothing: only the switch counts.
TEST(SwitchesThroughTheProgram, QueriesOverRowsAndLists) {
  auto row = [](int id, const std::vector<std::pair<int, int>> &masks) {
    std::string inside;
    for (size_t k = 0; k < masks.size(); k++)
      inside += "  " + Switch(id + 2 + 4 * (int)k, 3.0f * (float)k, 0, 0,
                              SP("m_mask", masks[k].first) + SP("m_state", masks[k].second));
    return Brick(id, 0, 0, 100 + (float)id, inside, 0x12);
  };
  std::string world = row(100, {{1, 1}, {2, 0}, {1, 1}}) + row(200, {{3, 1}, {5, 0}}) +
                      Toucher(150, 3, 0, 200, "10 1") +
                      Brick(300, 0, 0, 0,
                            Act("TRTestSwitchQuery", 301,
                                P("TRTestSwitchQuery", "m_idRow", "id", "100") +
                                    P("TRTestSwitchQuery", "m_Mask", "int", "3") +
                                    P("TRTestSwitchQuery", "m_Ids", "ints", "107 100 301 9999")) +
                                Act("TRTestSwitchQuery", 302,
                                    P("TRTestSwitchQuery", "m_idRow", "id", "200") +
                                        P("TRTestSwitchQuery", "m_Mask", "int", "1") +
                                        P("TRTestSwitchQuery", "m_Count", "int", "2")),
                            0x12);
  fx::Records rec;
  ZuvoRun run = RunZuvo(fx::Disc("switchquery", fx::Level(fx::World(world), rec)), {}, 20);
  ASSERT_EQ(run.result.status, 0) << run.result.err;
  EXPECT_EQ(Select(run.game, "switchquery 301 frame "),
            (std::vector<std::string>{"1 row 1 props 0", "11 row 3 props 2"}))
      << Lines(run.game);
  EXPECT_EQ(Select(run.game, "switchquery 302 frame "), (std::vector<std::string>{"1 row 3 props 0"}))
      << Lines(run.game);
}

}  // namespace switcher_test
}  // namespace
