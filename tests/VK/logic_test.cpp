// A fixture "logic" level run headless in virtual time against a golden
// trace: the delayed switch, the control timeline, the counter step, the
// child cycler, the path follower, the spline mover's time trigger and the
// actor's direct-angle wrap.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <set>

#include "VK/logictest.h"

namespace {
namespace logic_test {

namespace {

// The fixture world (tests/support/logicworld.h) with logging acts: [103]
// logs, the fired events pulse; the cycler's children are logging bricks;
// and a VKActor [160] as the root's last child.
std::vector<uint8_t> LogicLevel() {
  LevelWriter l;
  LogicWorldActs acts;
  acts.event = [](TemplateWriter &t, int32_t id, int32_t flags) {
    LogActRecord(t, id, flags, id == 103 ? LM_LOG : LM_PULSE);
  };
  acts.cycled = "LogBrick";
  acts.pathFinished = [](TemplateWriter &t) { LogActRecord(t, 143, 0, LM_PULSE); };
  acts.more = [](TemplateWriter &t) { PlacedBrick(t, "CHBR", "VKActor", 160, 0x32).body().end(); };
  WriteLogicWorld(l.t, acts);
  return l.bytes();
}

std::string Vec(const VKVect &v) {
  char s[96];
  snprintf(s, sizeof s, "(%.4f, %.4f, %.4f)", v.x, v.y, v.z);
  return s;
}

// The trace without the renderer's lines.
std::string LogicTrace() {
  std::string out;
  for (const std::string &l : g_trace)
    if (l.rfind("render ", 0) != 0) out += l + "\n";
  g_trace.clear();
  return out;
}

// The golden trace. The switch of [101] comes in frame 3 (timer 2); the
// plan hides [112] alone in executed frame 2 (game frame 3) and [114] with
// its subtree in executed frame 5; the counter reaches its terminal 3 in
// frame 3 (bounds included, so 3 -> 4 fires m_OnOver too); the cycler runs
// two passes over three children and ends with the last one active; the
// path follower moves along x, then z, 10 units per 5 frames, and finishes
// in frame 10 without being placed at 1.0; the trigger at 0.5 fires in the
// fifth frame of each 10-frame lap.
const char *const kGolden = R"(load logic
start
sound start
f1 act 103 on
f1 pulse 123
f1 brick 132 on
control plan 2 5
f1 path owner (5.0000, 5.0000, 5.0000)
f2 pulse 123
f2 brick 132 off
f2 brick 133 on
f2 path owner (7.0000, 5.0000, 5.0000)
f3 act 103 off
f3 pulse 102
f3 pulse 122
f3 brick 133 off
f3 brick 134 on
f3 hidden 112
f3 path owner (9.0000, 5.0000, 5.0000)
f4 pulse 122
f4 brick 132 on
f4 brick 134 off
f4 path owner (11.0000, 5.0000, 5.0000)
f5 pulse 123
f5 brick 132 off
f5 brick 133 on
f5 pulse 153
f5 path owner (13.0000, 5.0000, 5.0000)
f6 pulse 123
f6 brick 133 off
f6 brick 134 on
f6 pulse 135
f6 hidden 112 114 115
f6 path owner (15.0000, 5.0000, 5.0000)
f7 pulse 123
f7 path owner (15.0000, 5.0000, 7.0000)
f8 pulse 123
f8 path owner (15.0000, 5.0000, 9.0000)
f9 pulse 123
f9 path owner (15.0000, 5.0000, 11.0000)
f10 pulse 123
f10 pulse 143
f10 path owner (15.0000, 5.0000, 13.0000)
f11 pulse 123
f12 pulse 123
f13 pulse 123
f14 pulse 123
f15 pulse 123
f15 pulse 153
f16 pulse 123
move2 3.0999999 + 0.1 -> -3.0831852
move2 -3.0999999 + -0.1411 -> 3.0420852
move2 3.1415925 + 0 -> 3.1415925
move2 3.1415927 + 0 -> -3.1415923
move2 -3.1415925 + 0 -> 3.1415925
move2 1 + 0.5 -> 1.5
)";

}  // namespace

TEST_F(Logic, GoldenTraceOfTheLogicLevel) {
  Run(LogicLevel());

  VKPath *path = VKGetPath(140);
  ASSERT_NE(path, nullptr);
  VKVect start, dir, pos;
  path->GetPosition(0, start, dir);
  auto *mover = Obj<VKBrick>(141);
  float t = 0;
  bool finished = false;
  std::string hidden;
  for (int f = 1; f <= 16; f++) {
    ASSERT_EQ(Frame(), 1);
    if (f == 1) {
      // The plan follows from the generator word 1: no other act of the
      // level draws a number before the timeline is activated.
      Lcg rnd;
      int32_t first = 1 + rnd.next() % 4, second = 2 + rnd.next() % 4;
      auto *control = Obj<VKControl>(111);
      EXPECT_EQ(control->m_Timer1, first);
      EXPECT_EQ(control->m_Timer2, second);
      Trace("control plan " + std::to_string(control->m_Timer1) + " " + std::to_string(control->m_Timer2));
    }
    // Hidden flags, when they change.
    std::string now;
    for (int32_t id : {112, 113, 114, 115})
      if (Obj<VKBrick>(id)->IsOnFlag(VKF_HIDDEN)) now += " " + std::to_string(id);
    if (now != hidden) Trace(FramePrefix() + "hidden" + now);
    hidden = now;
    // The path follower is placed at the parameter of the frame's start:
    // the single-precision sum of the steps so far.
    if (!finished) {
      path->GetPosition(t, pos, dir);
      const VKVect &at = mover->GetAbsMatrix().t;
      EXPECT_FLOAT_EQ(at.x, 5 + (pos.x - start.x)) << "frame " << f;
      EXPECT_FLOAT_EQ(at.y, 5 + (pos.y - start.y)) << "frame " << f;
      EXPECT_FLOAT_EQ(at.z, 5 + (pos.z - start.z)) << "frame " << f;
      Trace(FramePrefix() + "path owner " + Vec(at));
      t += 0.1f;
      finished = t > 1.0f;
    }
  }
  EXPECT_FALSE(Obj<VKGoPath>(142)->IsOnFlag(VKF_ACTIVE));
  EXPECT_TRUE(Obj<VKGoSplinePlus>(152)->IsOnFlag(VKF_ACTIVE));

  // The direct-angle step keeps each angle in (-pi, pi].
  auto *actor = Obj<VKActor>(160);
  ASSERT_NE(actor, nullptr);
  const float wrap[][2] = {{3.1f, 0.1f}, {-3.1f, -0.1411f}, {3.1415925f, 0}, {3.1415927f, 0}, {-3.1415925f, 0},
                           {1.0f, 0.5f}};
  for (const auto &w : wrap) {
    actor->m_diry = w[0];
    actor->m_roty = w[1];
    actor->Move2();
    char line[96];
    snprintf(line, sizeof line, "move2 %.8g + %.8g -> %.8g", w[0], w[1], actor->m_diry);
    Trace(line);
  }
  EXPECT_EQ(LogicTrace(), kGolden);
}

}  // namespace logic_test
}  // namespace
