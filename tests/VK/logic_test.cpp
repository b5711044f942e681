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

// The world tree (ids in brackets):
//   VKBrick [1]
//     VKBrick [100]: VKActivate [101] timer 2, action [102] (pulse), deactivation [103] (logging, active)
//     VKBrick [110]: VKControl [111]: control 1 hides brick [112] alone in a random frame 1..4,
//       control 2 hides brick [114] with its subtree in a random frame 2..5;
//       children VKBrick [112] > [113], VKBrick [114] > [115]
//     VKCounter [120] 0 -> terminal 3, over [122], else [123]: VKCount [121] step 1, not once
//     VKBrick [130]: VKNextChild [131] two passes, finish [135]; children LogBrick [132] [133] [134]
//     VKPath [140] at (100, 0, 0): (0, 0, 0) (10, 0, 0) (10, 0, 10), open
//     VKBrick [141] at (5, 5, 5): VKGoPath [142] 10 steps over [140], finish [143]
//     VKSpline [150]: closed square of side 10, key times 0, 0.25, 0.5, 0.75
//     VKBrick [151]: VKGoSplinePlus [152] 10 steps, looping, trigger at 0.5 fires [153]
//     VKActor [160]
std::vector<uint8_t> LogicLevel() {
  LevelWriter l;
  TemplateWriter &t = l.t;
  PlacedBrick(t, "BRTR", "VKBrick", 1, 0x32).body();

  PlacedBrick(t, "CHBR", "VKBrick", 100, 0x32).body();
  t.act("VKActivate", 101).prop("VKAct", "m_nFlags").i32(2).prop("VKActivate", "m_Timer").i32(2);
  t.prop("VKActivate", "m_Action1").i32(102).prop("VKActivate", "m_Deact1").i32(103).end();
  LogActRecord(t, 102, 0, LM_PULSE);
  LogActRecord(t, 103, 2, LM_LOG);
  t.end();

  PlacedBrick(t, "CHBR", "VKBrick", 110, 0x32).body();
  t.act("VKControl", 111).prop("VKAct", "m_nFlags").i32(2);
  t.prop("VKControl", "m_Ctrl1").control(VKCTRL_RENDER_OBJECT | VKCTRL_HIDE, 1, 4);
  t.prop("VKControl", "m_List1").ints({112});
  t.prop("VKControl", "m_Ctrl2").control(VKCTRL_RENDER_OBJECT | VKCTRL_RENDERTREE | VKCTRL_HIDE, 2, 5);
  t.prop("VKControl", "m_List2").ints({114}).end();
  PlacedBrick(t, "CHBR", "VKBrick", 112, 0x32).body();
  PlacedBrick(t, "CHBR", "VKBrick", 113, 0x32).body().end().end();
  PlacedBrick(t, "CHBR", "VKBrick", 114, 0x32).body();
  PlacedBrick(t, "CHBR", "VKBrick", 115, 0x32).body().end().end();
  t.end();

  PlacedBrick(t, "CHBR", "VKCounter", 120, 0x32).prop("VKCounter", "m_nTerminal").real(3);
  t.prop("VKCounter", "m_OnOver").i32(122).prop("VKCounter", "m_OnElse").i32(123).body();
  t.act("VKCount", 121).prop("VKAct", "m_nFlags").i32(2).prop("VKCount", "m_nStep").real(1);
  t.prop("VKCount", "m_bOnce").i32(0).end();
  LogActRecord(t, 122, 0, LM_PULSE);
  LogActRecord(t, 123, 0, LM_PULSE);
  t.end();

  PlacedBrick(t, "CHBR", "VKBrick", 130, 0x32).body();
  t.act("VKNextChild", 131).prop("VKAct", "m_nFlags").i32(2).prop("VKNextChild", "m_count").i32(2);
  t.prop("VKNextChild", "m_OnFinish").i32(135).end();
  LogActRecord(t, 135, 0, LM_PULSE);
  for (int32_t id : {132, 133, 134}) PlacedBrick(t, "CHBR", "LogBrick", id, 0x32).body().end();
  t.end();

  PlacedBrick(t, "CHBR", "VKPath", 140, 0x32, 100, 0, 0);
  t.prop("VKPath", "m_Points").vects({{0, 0, 0}, {10, 0, 0}, {10, 0, 10}}).body().end();
  PlacedBrick(t, "CHBR", "VKBrick", 141, 0x32, 5, 5, 5).body();
  t.act("VKGoPath", 142).prop("VKAct", "m_nFlags").i32(2).prop("VKGoPath", "m_nStep").i32(10);
  t.prop("VKGoPath", "m_idPath").i32(140).prop("VKGoPath", "m_OnFinish").i32(143).end();
  LogActRecord(t, 143, 0, LM_PULSE);
  t.end();

  PlacedBrick(t, "CHBR", "VKSpline", 150, 0x32);
  std::vector<TemplateWriter::SplineKey> keys(4);
  const TemplateWriter::Vec3 square[4] = {{0, 0, 0}, {10, 0, 0}, {10, 0, 10}, {0, 0, 10}};
  for (int k = 0; k < 4; k++) {
    keys[k].pos = square[k];
    keys[k].time = 0.25f * (float)k;
  }
  t.prop("VKSpline", "m_Points").spline(1, keys).body().end();
  PlacedBrick(t, "CHBR", "VKBrick", 151, 0x32).body();
  t.act("VKGoSplinePlus", 152).prop("VKAct", "m_nFlags").i32(2).prop("VKGoSpline", "m_nStep").i32(10);
  t.prop("VKGoSpline", "m_bLoop").i32(1).prop("VKGoSpline", "m_idSpline").i32(150);
  t.prop("VKGoSplinePlus", "m_Time1").real(0.5f).prop("VKGoSplinePlus", "m_Activate1").i32(153).end();
  LogActRecord(t, 153, 0, LM_PULSE);
  t.end();

  PlacedBrick(t, "CHBR", "VKActor", 160, 0x32).body().end();
  t.end();
  return l.bytes();
}

// The engine generator from the word 1, as Start leaves it.
struct Lcg {
  uint32_t x = 1;
  int32_t next() {
    x = x * 214013u + 2531011u;
    return (int32_t)((x >> 16) & 0x7FFF);
  }
};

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
