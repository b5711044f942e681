// The frame loop as a whole: a fixture level run for a few frames against a
// golden event trace, the frame-time table, pausing and the delayed actions.
#include <gtest/gtest.h>

#include <cstdio>

#include "VK/simulate.h"
#include "VK/traceclasses.h"
#include "VK/vkcamera.h"
#include "VK/vkcrand.h"
#include "VK/vkhandle.h"
#include "VK/vkinput.h"

namespace {
namespace frameloop_test {

namespace {

// The world tree of the golden run (ids in brackets):
//   root TraceBrick [1] with acts
//     [2] plain, active            - activated and executed in frame 1
//     [3] clears its own active bit, deactivation target [4]
//     [4] plain, inactive          - activated by [3]'s deactivation
//     [5] requests act [21], whose owner brick [20] does not exist yet
//     [6] clones template [50] in frame 3
//     [7] asks for a delayed exit and a delayed load in frame 4
//   children
//     VKCamera [60]
//     TraceBrick [10], hidden, with TraceBrick [11]
//     VKCounter [12] 0 -> terminal 1, m_OnOver [14]; acts [13] counting, [14] plain inactive
//     VKBrick [15] with language selector [16] over [31] [32] [33] [34] (four entries);
//       children TraceBrick [31], [32], [33] (controlled), [34] (kept)
//     TraceBrick [17], act [70] installs a message handler; child VKBrick [18]
//       with child TraceBrick [19], act [71] sends 'PING' to [19]
//     TraceBrick [20] (controlled) with acts [21] inactive, [22] active
//     TraceBrick [40] automatic, act [41] keeps it in frame 1 only
//     TraceBrick [50] (controlled, the clone source) with acts [51] naming [50]
//       and [52] naming the root [1]
std::vector<uint8_t> GoldenLevel() {
  LevelWriter l;
  TemplateWriter &t = l.t;
  BrickRecord(t, "BRTR", "TraceBrick", 1, 0x32);
  TraceActRecord(t, 2, 2, TM_PLAIN);
  TraceActRecord(t, 3, 2, TM_STOPSELF, 0, 0, 0, 4);
  TraceActRecord(t, 4, 0, TM_PLAIN);
  TraceActRecord(t, 5, 2, TM_REQUEST, 21);
  TraceActRecord(t, 6, 2, TM_CLONE, 50, 3);
  TraceActRecord(t, 7, 2, TM_EXITLOAD, 0, 4);
  BrickRecord(t, "CHBR", "VKCamera", 60, 0x32).end();
  BrickRecord(t, "CHBR", "TraceBrick", 10, 0x132);
  BrickRecord(t, "CHBR", "TraceBrick", 11, 0x32).end();
  t.end();
  t.brick("CHBR", "VKCounter", 12).prop("VKBrick", "m_nFlags").i32(0x32);
  t.prop("VKCounter", "m_nValue").real(0).prop("VKCounter", "m_nTerminal").real(1);
  t.prop("VKCounter", "m_OnOver").i32(14).body();
  TraceActRecord(t, 13, 2, TM_COUNT);
  TraceActRecord(t, 14, 0, TM_PLAIN);
  t.end();
  BrickRecord(t, "CHBR", "VKBrick", 15, 0x32);
  t.act("VKLanguageSelector", 16).prop("VKAct", "m_nFlags").i32(2);
  t.prop("VKLanguageSelector", "m_Group").ints({31, 32, 33, 34}).end();
  BrickRecord(t, "CHBR", "TraceBrick", 31, 0x32).end();
  BrickRecord(t, "CHBR", "TraceBrick", 32, 0x32).end();
  BrickRecord(t, "CHBR", "TraceBrick", 33, 0x22).end();
  BrickRecord(t, "CHBR", "TraceBrick", 34, 0xB2).end();
  t.end();
  BrickRecord(t, "CHBR", "TraceBrick", 17, 0x32);
  TraceActRecord(t, 70, 2, TM_HANDLER);
  BrickRecord(t, "CHBR", "VKBrick", 18, 0x32);
  BrickRecord(t, "CHBR", "TraceBrick", 19, 0x32);
  TraceActRecord(t, 71, 2, TM_MESSAGE);
  t.end().end().end();
  BrickRecord(t, "CHBR", "TraceBrick", 20, 0x22);
  TraceActRecord(t, 21, 0, TM_PLAIN);
  TraceActRecord(t, 22, 2, TM_PLAIN);
  t.end();
  BrickRecord(t, "CHBR", "TraceBrick", 40, 0x72);
  TraceActRecord(t, 41, 2, TM_KEEPOWNER, 0, 1);
  t.end();
  BrickRecord(t, "CHBR", "TraceBrick", 50, 0x22);
  TraceActRecord(t, 51, 2, TM_PLAIN, 50);
  TraceActRecord(t, 52, 2, TM_PLAIN, 1);
  t.end();
  t.end();
  return l.bytes();
}

std::string TimeLine() {
  char s[160];
  snprintf(s, sizeof s, "time %d: frame time %.6f rate %.3f ratios %.4f %.4f", (int)vkpGame->GetTime(),
           vkActFrameTime, vkActFrameRate, vkActDRateDiff, vkActDTimeDiff);
  return s;
}

// The golden trace; see GoldenLevel for the ids.
const char *const kGolden = R"(load first
start
sound start
== frame 1
render camera 60
act 2 activate
act 2 execute
act 3 activate
act 3 execute
act 5 activate
act 5 execute
request 21
act 21 activate
act 6 activate
act 6 execute
act 7 activate
act 7 execute
brick 1 execute
brick 10 activate
brick 10 execute
brick 11 activate
brick 11 execute
act 13 activate
act 13 execute
act 14 activate
count 0->1 fired
act 14 execute
brick 33 activate
brick 33 execute
brick 17 activate
act 70 activate
act 70 execute
brick 17 execute
brick 19 activate
act 71 activate
act 71 execute
handler at 17 code PING from 19
message from 19 answered 7
brick 19 execute
brick 40 activate
act 41 activate
act 41 execute
brick 40 execute
brick 20 activate
act 21 execute
act 22 activate
act 22 execute
brick 20 execute
brick 31 destroyed
brick 32 destroyed
render camera 60
time 5: frame time 0.016667 rate 60.000 ratios 2.0000 0.5000
render begin
act 2 render
act 5 render
act 6 render
act 7 render
brick 1 draw
brick 11 draw
act 13 render
act 14 render
brick 33 draw
act 70 render
brick 17 draw
act 71 render
brick 19 draw
act 41 render
brick 40 draw
act 21 render
act 22 render
brick 20 draw
render end
executed 1 drawn 1
== frame 2
render camera 60
act 2 execute
act 3 deactivate
act 4 activate
act 4 execute
act 5 execute
act 6 execute
act 7 execute
brick 1 execute
brick 10 execute
brick 11 execute
act 13 execute
count 1->2 fired
act 14 execute
brick 33 execute
act 70 execute
brick 17 execute
act 71 execute
handler at 17 code PING from 19
message from 19 answered 7
brick 19 execute
act 41 execute
brick 40 execute
act 21 execute
act 22 execute
brick 20 execute
brick 40 deactivate
act 41 deactivate
act 41 destroyed
brick 40 destroyed
render camera 60
time 205: frame time 0.066667 rate 15.000 ratios 0.5000 2.0000
render begin
act 2 render
act 4 render
act 5 render
act 6 render
act 7 render
brick 1 draw
brick 11 draw
act 13 render
act 14 render
brick 33 draw
act 70 render
brick 17 draw
act 71 render
brick 19 draw
act 21 render
act 22 render
brick 20 draw
render end
executed 2 drawn 2
== frame 3
render camera 60
act 2 execute
act 4 execute
act 5 execute
act 6 execute
clone 50 -> 10240 act 10241 target 10240 act 10242 target 1
act 7 execute
brick 1 execute
brick 10 execute
brick 11 execute
act 13 execute
count 2->3 not fired
act 14 execute
brick 33 execute
act 70 execute
brick 17 execute
act 71 execute
handler at 17 code PING from 19
message from 19 answered 7
brick 19 execute
act 21 execute
act 22 execute
brick 20 execute
brick 10240 activate
act 10241 activate
act 10241 execute
act 10242 activate
act 10242 execute
brick 10240 execute
render camera 60
time 238: frame time 0.033000 rate 30.303 ratios 1.0101 0.9900
render begin
act 2 render
act 4 render
act 5 render
act 6 render
act 7 render
brick 1 draw
brick 11 draw
act 13 render
act 14 render
brick 33 draw
act 70 render
brick 17 draw
act 71 render
brick 19 draw
act 21 render
act 22 render
brick 20 draw
act 10241 render
act 10242 render
brick 10240 draw
render end
executed 3 drawn 3
== frame 4
render camera 60
act 2 execute
act 4 execute
act 5 execute
act 6 execute
act 7 execute
delayed exit and load
brick 1 execute
brick 10 execute
brick 11 execute
act 13 execute
count 3->4 not fired
act 14 execute
brick 33 execute
act 70 execute
brick 17 execute
act 71 execute
handler at 17 code PING from 19
message from 19 answered 7
brick 19 execute
act 21 execute
act 22 execute
brick 20 execute
act 10241 execute
act 10242 execute
brick 10240 execute
render camera 60
stop
act 2 deactivate
act 2 destroyed
act 3 destroyed
act 4 deactivate
act 4 destroyed
act 5 deactivate
act 5 destroyed
act 6 deactivate
act 6 destroyed
act 7 deactivate
act 7 destroyed
brick 10 deactivate
brick 11 deactivate
brick 11 destroyed
brick 10 destroyed
act 13 deactivate
act 13 destroyed
act 14 deactivate
act 14 destroyed
brick 34 destroyed
brick 33 deactivate
brick 33 destroyed
brick 17 deactivate
act 70 deactivate
act 70 destroyed
brick 19 deactivate
act 71 deactivate
act 71 destroyed
brick 19 destroyed
brick 17 destroyed
brick 20 deactivate
act 21 deactivate
act 21 destroyed
act 22 deactivate
act 22 destroyed
brick 20 destroyed
brick 10240 deactivate
act 10241 deactivate
act 10241 destroyed
act 10242 deactivate
act 10242 destroyed
brick 10240 destroyed
brick 1 destroyed
sound stop all
time 271: frame time 0.033333 rate 30.000 ratios 1.0000 1.0000
executed 4 drawn 3
== frame 5
time 304: frame time 0.033333 rate 30.000 ratios 1.0000 1.0000
render begin
render end
executed 5 drawn 4
)";

}  // namespace

TEST_F(FrameLoop, GoldenTraceOfAFixtureLevel) {
  game->m_Language = 2;
  game->levels["first"] = GoldenLevel();
  game->LoadGame("first");
  game->Start();
  const int64_t times[] = {5, 205, 238, 271, 304};
  for (int f = 1; f <= 5; f++) {
    AdvanceTo(times[f - 1]);
    if (f == 4) game->SetFlag(VKGAME_FIXEDSTEP);
    Trace("== frame " + std::to_string(f));
    int drawn = game->Execute();
    Trace(TimeLine());
    if (drawn) game->Draw();
    Trace("executed " + std::to_string(game->GetExecFrames()) + " drawn " + std::to_string(game->GetTick()));
  }
  EXPECT_EQ(TakeTrace(), kGolden);
}

namespace {

// Root TraceBrick [1] with an active plain act [2] and a TraceBrick child [3].
std::vector<uint8_t> SmallLevel() {
  LevelWriter l;
  BrickRecord(l.t, "BRTR", "TraceBrick", 1, 0x32);
  TraceActRecord(l.t, 2, 2, TM_PLAIN);
  BrickRecord(l.t, "CHBR", "TraceBrick", 3, 0x32).end();
  l.t.end();
  return l.bytes();
}

}  // namespace

TEST_F(FrameLoop, DelayedActionsRunByPriority) {
  struct Case {
    int32_t bits;
    int result;
    std::vector<std::string> present, absent;
    int32_t left;  // delayed bits still pending afterwards
  };
  const Case cases[] = {
      {VKDELAY_EXIT | VKDELAY_LOAD, 0, {"stop"}, {"load small"}, 0},
      {VKDELAY_LOAD | VKDELAY_BACKUP | VKDELAY_RESTORE, 0, {"stop", "load small", "start"}, {"act 2 backup"}, 0},
      {VKDELAY_BACKUP, 1, {"act 2 backup"}, {"stop"}, 0},
      {VKDELAY_BACKUP | VKDELAY_RESTORE, 0, {"act 2 backup", "sound stop all", "act 2 destroyed"}, {"stop"}, 0},
      {VKDELAY_RESTORE | VKDELAY_ONRESTORE, 0, {"sound stop all"}, {"act 2 restore 0"}, VKDELAY_ONRESTORE},
      {VKDELAY_ONRESTORE, 0, {"act 2 restore 0"}, {"act 2 destroyed"}, 0},
  };
  game->levels["small"] = SmallLevel();
  for (const Case &c : cases) {
    SCOPED_TRACE(c.bits);
    if (!game->IsRunning()) {
      game->LoadGame("small");
      game->Start();
    }
    game->Execute();  // the act is active from here on
    TakeTrace();
    game->SetDelayedAction(c.bits, "small");
    EXPECT_EQ(game->Execute(), c.result);
    std::string trace = TakeTrace();
    // The present lines come in the order listed (a backup before the
    // restore of the same frame, the stop before the load).
    size_t at = 0;
    for (auto &l : c.present) {
      EXPECT_TRUE(Has(trace, l)) << l << "\n" << trace;
      size_t found = trace.find(l + "\n", at);
      EXPECT_NE(found, std::string::npos) << l << " out of order\n" << trace;
      if (found != std::string::npos) at = found;
    }
    for (auto &l : c.absent) EXPECT_FALSE(Has(trace, l)) << l << "\n" << trace;
    EXPECT_EQ(game->m_DelayedFlags, c.left);
    game->m_DelayedFlags = 0;
  }
}

TEST_F(FrameLoop, DelayedNamesAccumulateAndAreCut) {
  game->SetDelayedAction(VKDELAY_BACKUP, nullptr);
  game->DelayedRestore("one");
  game->DelayedLoad("two");
  EXPECT_EQ(game->m_DelayedFlags, VKDELAY_BACKUP | VKDELAY_RESTORE | VKDELAY_LOAD);
  EXPECT_STREQ(game->m_szDelayedName, "two");
  std::string longName(300, 'x');
  game->DelayedLoad(longName.c_str());
  EXPECT_EQ(strlen(game->m_szDelayedName), 255u);
  // A request without a name keeps the last one.
  game->DelayedRestore("three");
  game->DelayedBackup();
  EXPECT_STREQ(game->m_szDelayedName, "three");
  // The level's own name likewise: set, cut, emptied by null.
  game->SetName(longName.c_str());
  EXPECT_EQ(strlen(game->GetName()), 255u);
  game->SetName("sea");
  EXPECT_STREQ(game->GetName(), "sea");
  game->SetName(nullptr);
  EXPECT_STREQ(game->GetName(), "");
}

TEST_F(FrameLoop, AFailedDelayedLoadLeavesTheGameStopped) {
  game->levels["small"] = SmallLevel();
  game->LoadGame("small");
  game->Start();
  game->DelayedLoad("missing");
  EXPECT_EQ(game->Execute(), 0);
  EXPECT_FALSE(game->IsRunning());
  EXPECT_EQ(game->GetRoot(), nullptr);
  EXPECT_EQ(game->GetMapRoot(), nullptr);
  EXPECT_EQ(game->GetMapObj(1), nullptr);
  EXPECT_EQ(game->Execute(), 1);  // no trees: nothing runs, the frame may be drawn
}

TEST_F(FrameLoop, PausedFramesUpdateInputSoundAndTimeOnly) {
  game->CreateInputSystem(2, 8);
  game->levels["small"] = SmallLevel();
  game->LoadGame("small");
  game->Start();
  game->Pause();
  TakeTrace();
  AdvanceTo(100);
  int updates = sound.updates;
  VKInput *input = game->GetInput(0);
  ASSERT_NE(input, nullptr);
  input->SetButton(0x5);
  input->SetButtonOld(0);
  EXPECT_EQ(game->Execute(), 1);
  EXPECT_EQ(input->ButtonOldOn(0xFF), 0x5u);  // the input was updated too
  EXPECT_EQ(sound.updates, updates + 1);
  EXPECT_EQ(game->GetTime(), 100);
  EXPECT_EQ(game->GetExecFrames(), 0);
  EXPECT_EQ(TakeTrace(), "");  // the trees did not run
  game->Draw();
  EXPECT_TRUE(Has(TakeTrace(), "brick 1 draw"));
  game->DelayedExit();
  EXPECT_EQ(game->Execute(), 0);
  EXPECT_FALSE(game->IsRunning());
  EXPECT_EQ(game->GetExecFrames(), 0);
}

// The draw walk takes an act or a child brick only when it is active in both
// flag words. A control late in the walk switches on (flag only) a brick and
// an act that the walk has passed: their activation waits for the next
// frame's walk, and so does their drawing; nothing of them shows in between.
TEST_F(FrameLoop, ActivationPendingAtTheDrawIsDrawnTheFrameAfter) {
  LevelWriter l;
  TemplateWriter &t = l.t;
  BrickRecord(t, "BRTR", "TraceBrick", 1, 0x32);
  BrickRecord(t, "CHBR", "TraceBrick", 10, 0x30);  // made inactive
  TraceActRecord(t, 11, 2, TM_PLAIN);
  BrickRecord(t, "CHBR", "TraceBrick", 12, 0x32).end();  // its active child
  t.end();
  BrickRecord(t, "CHBR", "TraceBrick", 20, 0x32);
  TraceActRecord(t, 21, 0, TM_PLAIN);  // inactive
  TraceActRecord(t, 22, 2, TM_PLAIN);
  t.end();
  BrickRecord(t, "CHBR", "VKBrick", 30, 0x32);
  t.act("VKControl", 31).prop("VKAct", "m_nFlags").i32(2);
  t.prop("VKControl", "m_Ctrl1").control(VKCTRL_ACTIVATE | VKCTRL_ACT_OBJECT, 0, 0);
  t.prop("VKControl", "m_List1").ints({10, 21}).end();
  t.end();
  t.end();
  game->levels["pending"] = l.bytes();
  game->LoadGame("pending");
  game->Start();
  auto draws = []() {
    std::string out;
    for (const std::string &line : g_trace)
      if (line.find(" draw") != std::string::npos || line.find(" render") != std::string::npos) out += line + "\n";
    g_trace.clear();
    return out;
  };
  game->Execute();
  ASSERT_TRUE(Brick(10)->IsOnFlag(VKF_ACTIVE));
  ASSERT_FALSE(Brick(10)->IsOnOldFlag(VKF_ACTIVE));
  ASSERT_TRUE(VKBase::GetObj(21)->IsOnFlag(VKF_ACTIVE));
  TakeTrace();
  game->Draw();
  EXPECT_EQ(draws(), "brick 1 draw\nact 22 render\nbrick 20 draw\n");
  game->Execute();
  const std::string f2 = TakeTrace();
  EXPECT_TRUE(Has(f2, "brick 10 activate")) << f2;
  EXPECT_TRUE(Has(f2, "act 21 activate")) << f2;
  game->Draw();
  EXPECT_EQ(draws(),
            "brick 1 draw\n"
            "act 11 render\n"
            "brick 10 draw\n"
            "brick 12 draw\n"
            "act 21 render\n"
            "act 22 render\n"
            "brick 20 draw\n");
}

// The screen tree runs after the world tree in every frame (and is never
// drawn by the frame's walk); each frame updates the input and the sound.
// The level's start, stop and restore walk both template trees, acts and
// children included; backup and on-restore reach the active acts and the
// active children, the screen tree's too; stop and restore take the screen
// tree down with the world tree.
TEST_F(FrameLoop, TheScreenTreeAndTheTemplateWalks) {
  LevelWriter l;
  TemplateWriter &t = l.t;
  BrickRecord(t, "BRTR", "TraceBrick", 1, 0x32);
  TraceActRecord(t, 2, 2, TM_PLAIN);
  TraceActRecord(t, 4, 0, TM_TEMPLATE);  // inactive
  BrickRecord(t, "CHBR", "TemplateBrick", 5, 0x32);
  TraceActRecord(t, 6, 2, TM_TEMPLATE);
  t.end();
  BrickRecord(t, "CHBR", "TraceBrick", 7, 0x30);  // inactive
  TraceActRecord(t, 8, 0, TM_PLAIN);
  t.end();
  t.end();
  BrickRecord(t, "SCRT", "TraceBrick", 90, 0x32);
  TraceActRecord(t, 91, 2, TM_TEMPLATE);
  t.end();
  game->levels["screen"] = l.bytes();
  game->CreateInputSystem(2, 8);
  game->LoadGame("screen");
  game->Start();
  auto lines = [](const std::string &prefix) {
    std::string out;
    for (const std::string &line : g_trace)
      if (line.rfind(prefix, 0) == 0) out += line + "\n";
    g_trace.clear();
    return out;
  };
  EXPECT_EQ(lines("template"), "template 4 start\ntemplate 5 start\ntemplate 6 start\ntemplate 91 start\n");
  VKInput *input = game->GetInput(0);
  ASSERT_NE(input, nullptr);
  input->SetButton(0x5);
  input->SetButtonOld(0);
  const int updates = sound.updates;
  game->Execute();
  EXPECT_EQ(input->ButtonOldOn(0xFF), 0x5u);
  EXPECT_EQ(sound.updates, updates + 1);
  const std::string f1 = TakeTrace();
  EXPECT_LT(f1.find("brick 5 execute"), f1.find("act 91 execute")) << f1;
  EXPECT_LT(f1.find("act 91 execute"), f1.find("brick 90 execute")) << f1;
  game->Draw();
  const std::string drawn = TakeTrace();
  EXPECT_TRUE(Has(drawn, "brick 5 draw")) << drawn;
  EXPECT_FALSE(Has(drawn, "brick 90 draw")) << drawn;

  // The trace's lines holding `part`; the trace is emptied.
  auto holding = [](const std::string &part) {
    std::string out;
    for (const std::string &line : g_trace)
      if (line.find(part) != std::string::npos) out += line + "\n";
    g_trace.clear();
    return out;
  };
  game->DelayedBackup();
  game->Execute();
  EXPECT_EQ(holding(" backup"), "act 2 backup\nact 6 backup\n");
  game->DelayedOnRestore();
  game->Execute();
  EXPECT_EQ(holding(" restore "),
            "brick 1 restore 0\nact 2 restore 0\nbrick 5 restore 0\nact 6 restore 0\n"
            "brick 90 restore 0\nact 91 restore 0\n");

  game->DelayedRestore("none");
  game->Execute();
  const std::string back = TakeTrace();
  EXPECT_TRUE(Has(back, "brick 90 destroyed")) << back;
  auto templateLines = [](const std::string &trace) {
    std::string out;
    for (size_t at = trace.find("template "); at != std::string::npos; at = trace.find("template ", at + 1))
      out += trace.substr(at, trace.find('\n', at) - at + 1);
    return out;
  };
  EXPECT_EQ(templateLines(back), "template 4 restore 1\ntemplate 5 restore 1\ntemplate 6 restore 1\n"
                                 "template 91 restore 1\n");
  ASSERT_NE(Brick(90), nullptr);
  EXPECT_EQ(game->GetScreen(), Brick(90));
  game->Stop();
  const std::string stopped = TakeTrace();
  EXPECT_TRUE(Has(stopped, "brick 90 destroyed")) << stopped;
  EXPECT_EQ(templateLines(stopped), "template 4 stop\ntemplate 5 stop\ntemplate 6 stop\ntemplate 91 stop\n");
  EXPECT_EQ(game->GetScreen(), nullptr);
}

// The active camera's world matrix, taken again after the walk moved it,
// is the frame's camera matrix; its inverse is the view given to the
// renderer. Without a camera the camera matrix is the identity.
TEST_F(FrameLoop, TheViewIsTheInverseOfTheCameraAfterTheWalk) {
  LevelWriter l;
  TemplateWriter &t = l.t;
  BrickRecord(t, "BRTR", "TraceBrick", 1, 0x32);
  TraceActRecord(t, 2, 2, TM_DELETE, 60, 2);  // the camera goes in frame 2
  t.brick("CHBR", "VKCamera", 60).prop("VKBrick", "m_nFlags").i32(0x32);
  t.prop("VKBrick", "mtx").matrix({0, 0, -1, 0, 1, 0, 1, 0, 0, 3, 4, 5}).body();
  // Moves the camera 10 along x in the walk of frame 1 (the sine at a
  // quarter turn), back in frame 3.
  t.act("VKHarmonic", 61).prop("VKAct", "m_nFlags").i32(2).prop("VKHarmonic", "m_AngleX").real(1.5707964f);
  t.prop("VKHarmonic", "m_StepX").real(1.5707964f).prop("VKHarmonic", "m_ScaleX").real(10).end();
  t.end();
  t.end();
  game->levels["view"] = l.bytes();
  game->LoadGame("view");
  game->Start();
  game->Execute();
  ASSERT_EQ(game->GetActiveCamera(), Brick(60));
  const VKMatrix &cam = Brick(60)->GetAbsMatrix();
  EXPECT_NEAR(cam.t.x, 13, 1e-3f);
  for (const VKMatrix *m : {&game->mtxCamera}) {
    EXPECT_NEAR(m->t.x, 13, 1e-3f);
    EXPECT_NEAR(m->vx.z, -1, 1e-6f);
  }
  // The view carries the camera's own place to the origin and its axes to
  // the unit axes.
  for (const VKMatrix *v : {&game->mtxView, &render.GetMatrix()}) {
    VKVect o, x;
    v->Trf(cam.t, o);
    v->Trf3x3(cam.vx, x);
    EXPECT_NEAR(o.x, 0, 1e-3f);
    EXPECT_NEAR(o.y, 0, 1e-3f);
    EXPECT_NEAR(o.z, 0, 1e-3f);
    EXPECT_NEAR(x.x, 1, 1e-5f);
    EXPECT_NEAR(x.z, 0, 1e-5f);
  }
  game->Execute();  // frame 2 deletes the camera
  EXPECT_EQ(game->GetActiveCamera(), nullptr);
  game->Execute();
  VKMatrix identity;
  identity.MakeIdentity();
  for (int i = 0; i < 16; i++) EXPECT_EQ((&game->mtxCamera.vx.x)[i], (&identity.vx.x)[i]) << i;
}

// The level clock starts at the level's start, and each frame's time is the
// clock's step, held between 1/60 and 1/15 of a second.
TEST_F(FrameLoop, FrameTimesCountFromTheStartAndAreHeldInTheirRange) {
  game->levels["small"] = SmallLevel();
  AdvanceTo(1000);
  game->LoadGame("small");
  game->Start();
  struct Case {
    int64_t at;      // the clock, milliseconds after the timer started
    float time;      // the frame time
    float rate;      // frames per second, three decimals
  } cases[] = {{1016, 1.0f / 60.0f, 60.0f},      {1033, 17 * 0.001f, 58.824f}, {1095, 62 * 0.001f, 16.129f},
               {1161, 66 * 0.001f, 15.152f}, {1231, 1.0f / 15.0f, 15.0f}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.at);
    AdvanceTo(c.at);
    game->Execute();
    EXPECT_EQ(game->GetTime(), (int32_t)(c.at - 1000));
    EXPECT_FLOAT_EQ(vkActFrameTime, c.time);
    EXPECT_NEAR(vkActFrameRate, c.rate, 1e-4f);
    EXPECT_FLOAT_EQ(vkActDTimeDiff, c.time * 30.0f);
  }
}

// The walk over a brick's acts and children: an act with a delete request is
// deleted before it runs; a child whose active bit fell since the last walk
// is deactivated, its subtree skipped; a brick that moves itself behind its
// siblings on every run runs at most twice a frame. The draw takes each
// brick's world matrix brought up to date, and marks hidden bricks not
// drawn.
TEST_F(FrameLoop, TheWalkDeletesDeactivatesAndEndsAndTheDrawTakesFreshMatrices) {
  LevelWriter l;
  TemplateWriter &t = l.t;
  BrickRecord(t, "BRTR", "TraceBrick", 1, 0x32);
  TraceActRecord(t, 2, 3, TM_PLAIN);  // active, with a delete request
  TraceActRecord(t, 3, 2, TM_STOPSELF);
  BrickRecord(t, "CHBR", "TraceBrick", 5, 0x32);
  BrickRecord(t, "CHBR", "TraceBrick", 6, 0x32).end();
  t.end();
  BrickRecord(t, "CHBR", "TraceBrick", 7, 0x32);
  TraceActRecord(t, 8, 2, TM_MOVEAHEAD);
  t.end();
  BrickRecord(t, "CHBR", "TraceBrick", 9, 0x132).end();  // hidden
  BrickRecord(t, "CHBR", "TraceBrick", 10, 0x32);
  TraceActRecord(t, 11, 2, TM_MOVEAHEAD);
  t.end();
  t.end();
  game->levels["walk2"] = l.bytes();
  game->LoadGame("walk2");
  game->Start();
  TakeTrace();
  auto count = [](const std::string &trace, const std::string &line) {
    int n = 0;
    for (size_t at = trace.find(line + "\n"); at != std::string::npos; at = trace.find(line + "\n", at + 1)) n++;
    return n;
  };
  for (int f = 1; f <= 3; f++) {
    SCOPED_TRACE(f);
    game->Execute();
    const std::string trace = TakeTrace();
    EXPECT_EQ(count(trace, "act 2 execute"), 0) << trace;
    // 7 and 10 keep overtaking each other: each is met twice, no more.
    EXPECT_EQ(count(trace, "act 8 execute"), 2) << trace;
    EXPECT_EQ(count(trace, "act 11 execute"), 2) << trace;
    if (f == 1) {
      EXPECT_TRUE(Has(trace, "act 2 destroyed")) << trace;
      EXPECT_FALSE(Has(trace, "act 2 activate")) << trace;
    }
    if (f == 2) {
      EXPECT_TRUE(Has(trace, "brick 5 deactivate")) << trace;
      EXPECT_FALSE(Has(trace, "brick 5 execute")) << trace;
      EXPECT_FALSE(Has(trace, "brick 6 execute")) << trace;
    }
    if (f == 1) Brick(5)->ClrFlag(VKF_ACTIVE);  // falls before frame 2
  }
  EXPECT_EQ(VKBase::GetObj(2), nullptr);
  // The walk deactivated act 3 (it cleared its own bit) for this run only:
  // its template stays active.
  EXPECT_FALSE(VKBase::GetObj(3)->IsOnOldFlag(VKF_ACTIVE));
  EXPECT_TRUE(game->GetMapObj(3)->IsOnFlag(VKF_ACTIVE));
  // Moved after the frame: the draw brings the world matrix up to date.
  Brick(7)->SetRelMatrix(Translation(4, 5, 6));
  Brick(7)->InvalidatePos();
  game->Draw();
  const VKMatrix &drawn = static_cast<TraceBrick *>(Brick(7))->m_Drawn;
  EXPECT_EQ(drawn.t.x, 4.0f);
  EXPECT_EQ(drawn.t.z, 6.0f);
  EXPECT_TRUE(Brick(9)->IsOnFlag(VKF_NOTDRAWN));
  EXPECT_FALSE(Brick(7)->IsOnFlag(VKF_NOTDRAWN));
  // Shown again: drawn, and the mark goes.
  Brick(9)->ClrFlag(VKF_HIDDEN);
  game->Draw();
  EXPECT_FALSE(Brick(9)->IsOnFlag(VKF_NOTDRAWN));
  EXPECT_TRUE(Has(TakeTrace(), "brick 9 draw"));
}

TEST_F(FrameLoop, TheClockBreaksDownIntoHoursMinutesSeconds) {
  // A level starts both random sequences from their seeds too.
  __vkrnd = 7;
  vkCRandNext = 9;
  game->Start();
  EXPECT_EQ(__vkrnd, 1u);
  EXPECT_EQ(vkCRandNext, 1u);
  AdvanceTo(3661 * 1000 + 999);
  game->UpdateTime();
  EXPECT_EQ(game->GetTime(), 3661999);
  EXPECT_EQ(game->m_Hour, 1);
  EXPECT_EQ(game->m_Min, 1);
  EXPECT_EQ(game->m_Sec, 1);
  EXPECT_EQ(game->m_Day, 0);
  // After a long pause the next frame is clamped to 1/15 s.
  EXPECT_FLOAT_EQ(vkActFrameTime, 1.0f / 15.0f);
  // The hour wraps at 24 into the day.
  AdvanceTo((23 * 3600 + 59 * 60 + 59) * 1000LL);
  game->UpdateTime();
  EXPECT_EQ(game->m_Day, 0);
  EXPECT_EQ(game->m_Hour, 23);
  AdvanceTo(86400 * 1000LL);  // the first millisecond of day 1
  game->UpdateTime();
  EXPECT_EQ(game->m_Day, 1);
  EXPECT_EQ(game->m_Hour, 0);
  AdvanceTo((86400 + 3600) * 1000LL);
  game->UpdateTime();
  EXPECT_EQ(game->m_Day, 1);
  EXPECT_EQ(game->m_Hour, 1);
  EXPECT_EQ(game->m_Min, 0);
  EXPECT_EQ(game->m_Sec, 0);
}

// Deleting from inside the walk: the object is gone when the call returns
// (deactivated then, its id free, never run or drawn again), and the walk
// goes on with the next object that is still there. Only its memory waits
// for the end of the walk.
TEST_F(FrameLoop, DeletionsDuringTheWalkHappenAtOnce) {
  LevelWriter l;
  BrickRecord(l.t, "BRTR", "TraceBrick", 1, 0x32);
  TraceActRecord(l.t, 2, 2, TM_DELETEACT, 3, 2);  // deletes the next act in frame 2
  TraceActRecord(l.t, 3, 2, TM_PLAIN);
  TraceActRecord(l.t, 4, 2, TM_DELETE, 11, 2);  // deletes the next sibling of brick 10 in frame 2
  TraceActRecord(l.t, 6, 2, TM_PLAIN);
  BrickRecord(l.t, "CHBR", "TraceBrick", 10, 0x32);
  TraceActRecord(l.t, 12, 2, TM_DELETE, 10, 3);  // deletes its own owner in frame 3
  TraceActRecord(l.t, 13, 2, TM_PLAIN);
  l.t.end();
  BrickRecord(l.t, "CHBR", "TraceBrick", 11, 0xB2).end();  // kept: deleted all the same
  BrickRecord(l.t, "CHBR", "TraceBrick", 14, 0x32).end();
  l.t.end();
  game->levels["walk"] = l.bytes();
  game->LoadGame("walk");
  game->Start();
  game->Execute();
  game->Draw();
  TakeTrace();
  game->Execute();
  EXPECT_EQ(TakeTrace(),
            "act 2 execute\n"
            "act 3 deactivate\n"  // at once, inside act 2's run
            "act 4 execute\n"
            "brick 11 deactivate\n"
            "act 6 execute\n"  // the walk goes on past the deleted act 3 ... and brick 11
            "brick 1 execute\n"
            "act 12 execute\n"
            "act 13 execute\n"
            "brick 10 execute\n"
            "brick 14 execute\n"
            "act 3 destroyed\n"  // memory freed at the end of the walk
            "brick 11 destroyed\n");
  EXPECT_EQ(VKBase::GetObj(3), nullptr);
  EXPECT_EQ(VKBase::GetObj(11), nullptr);
  game->Execute();
  EXPECT_EQ(TakeTrace(),
            "act 2 execute\n"
            "act 4 execute\n"
            "act 6 execute\n"
            "brick 1 execute\n"
            "act 12 execute\n"
            "brick 10 deactivate\n"  // its own act deletes brick 10: all of it goes at once
            "act 12 deactivate\n"
            "act 13 deactivate\n"
            "brick 14 execute\n"
            "act 12 destroyed\n"
            "act 13 destroyed\n"
            "brick 10 destroyed\n");
  EXPECT_EQ(VKBase::GetObj(10), nullptr);
  EXPECT_EQ(VKBase::GetObj(12), nullptr);
  // The frame's draw no longer finds it.
  game->Draw();
  const std::string drawn = TakeTrace();
  EXPECT_FALSE(Has(drawn, "brick 10 draw")) << drawn;
  EXPECT_TRUE(Has(drawn, "brick 14 draw")) << drawn;
  // Outside a walk deletion is immediate.
  auto *b = new TraceBrick;
  game->GetRoot()->AddChildLast(b);
  VKBrick::DeleteTree(b);
  EXPECT_EQ(game->GetRoot()->GetLastChild()->m_nID, 14);
  EXPECT_TRUE(Has(TakeTrace(), "brick 0 destroyed"));
  // The world root deleted outside a walk: the game no longer names it.
  VKBrick::DeleteTree(game->GetRoot());
  EXPECT_EQ(game->GetRoot(), nullptr);
}

// A template's brick deleted during the walk is made anew by a request in
// the same frame: a fresh brick with a fresh act, active and run when the
// walk reaches it, and the old one's handles stay dead.
TEST_F(FrameLoop, ABrickDeletedAndRequestedInOneFrameComesBackFresh) {
  LevelWriter l;
  BrickRecord(l.t, "BRTR", "TraceBrick", 1, 0x32);
  TraceActRecord(l.t, 2, 2, TM_DELETE, 10, 2);
  TraceActRecord(l.t, 3, 0, TM_REQUEST, 11);
  BrickRecord(l.t, "CHBR", "TraceBrick", 10, 0x32);
  TraceActRecord(l.t, 11, 2, TM_PLAIN);
  l.t.end();
  l.t.end();
  game->levels["again"] = l.bytes();
  game->LoadGame("again");
  game->Start();
  game->Execute();
  game->Draw();
  VKBrick *old = Brick(10);
  ASSERT_NE(old, nullptr);
  const VKHandle handle = VKHandleOf(old);
  ASSERT_NE(handle, 0u);
  TakeTrace();
  // Frame 2: act 2 deletes brick 10; act 3, fired by hand in the same
  // frame, asks for act 11 again.
  Brick(1)->GetFirstAct()->GetNext()->SetFlag(VKF_ACTIVE);
  game->Execute();
  const std::string f2 = TakeTrace();
  VKBrick *fresh = Brick(10);
  ASSERT_NE(fresh, nullptr) << f2;
  EXPECT_EQ(VKHandleGet(handle), nullptr);
  EXPECT_EQ(fresh->GetProps(), game->GetMapObj(10));
  EXPECT_EQ(static_cast<VKBrickProps *>(game->GetMapObj(10))->m_pCreated, fresh);
  ASSERT_NE(VKBase::GetObj(11), nullptr);
  EXPECT_EQ(static_cast<VKAct *>(VKBase::GetObj(11))->GetOwner(), fresh);
  // The new brick comes after the old one's end, under the root: the walk
  // reaches it in this frame.
  EXPECT_LT(f2.find("brick 10 deactivate"), f2.find("request 11")) << f2;
  EXPECT_TRUE(Has(f2, "brick 10 activate")) << f2;
  EXPECT_TRUE(Has(f2, "act 11 execute")) << f2;
  EXPECT_TRUE(Has(f2, "brick 10 destroyed")) << f2;
  game->Draw();
  EXPECT_TRUE(Has(TakeTrace(), "brick 10 draw"));
  game->Execute();
  EXPECT_TRUE(Has(TakeTrace(), "brick 10 execute"));
}

// What code that still holds a brick sees once it deleted it during the
// walk, and what the rest of the frame meets: the brick reads inactive in
// both flag words and marked deleted, its id and its handle no longer find
// it, nor does the game (active camera, world and screen roots, the frame's
// light and fog tables); the walk goes on with the sibling after one deleted
// just ahead of it; a brick whose render deletes it is not drawn, nor its
// children. The memory of what a walk deleted goes at the walk's end, the
// acts first, then the bricks in the order they were deleted. The world
// root, marked automatic here, is never taken by the automatic pass.
TEST_F(FrameLoop, WhatADeletedBrickLeavesBehindDuringTheWalk) {
  LevelWriter l;
  TemplateWriter &t = l.t;
  BrickRecord(t, "BRTR", "TraceBrick", 1, 0x72);
  TraceActRecord(t, 2, 2, TM_DELETEHELD, 10, 2);
  TraceActRecord(t, 3, 2, TM_DELETEHELD, 11, 2);
  TraceActRecord(t, 4, 2, TM_DELETEHELD, 60, 2);
  TraceActRecord(t, 5, 2, TM_DELETEHELD, 1, 3);
  BrickRecord(t, "CHBR", "VKCamera", 60, 0x32).end();
  BrickRecord(t, "CHBR", "TraceBrick", 10, 0x30).end();  // made inactive
  BrickRecord(t, "CHBR", "TraceBrick", 11, 0x32).end();
  BrickRecord(t, "CHBR", "VKLight", 20, 0x32).end();
  BrickRecord(t, "CHBR", "VKFog", 21, 0x32).end();
  BrickRecord(t, "CHBR", "TraceBrick", 30, 0x32);
  TraceActRecord(t, 34, 2, TM_DELETEHELD, 20, 2);  // the light, in the table since it ran
  TraceActRecord(t, 35, 2, TM_DELETEHELD, 21, 2);  // the fog
  TraceActRecord(t, 36, 2, TM_DELETE, 31, 2);      // the sibling the walk takes next
  TraceActRecord(t, 37, 2, TM_DELETEACT, 38, 2);   // an act, after five bricks
  TraceActRecord(t, 38, 2, TM_PLAIN);
  t.end();
  BrickRecord(t, "CHBR", "TraceBrick", 31, 0x32).end();
  BrickRecord(t, "CHBR", "TraceBrick", 32, 0x32).end();
  BrickRecord(t, "CHBR", "TraceBrick", 40, 0x32);
  TraceActRecord(t, 41, 2, TM_DELETEONRENDER, 0, 2);
  BrickRecord(t, "CHBR", "TraceBrick", 42, 0x32).end();
  t.end();
  BrickRecord(t, "CHBR", "TraceBrick", 43, 0x32).end();
  t.end();
  BrickRecord(t, "SCRT", "TraceBrick", 90, 0x32);
  TraceActRecord(t, 91, 2, TM_DELETEHELD, 90, 3);
  t.end();
  Run(l.bytes());
  auto lines = [](const std::string &trace, const std::vector<std::string> &prefixes) {
    std::string out;
    size_t at = 0;
    while (at < trace.size()) {
      const size_t end = trace.find('\n', at);
      const std::string line = trace.substr(at, end - at);
      for (const std::string &p : prefixes)
        if (line.rfind(p, 0) == 0) {
          out += line + "\n";
          break;
        }
      at = end + 1;
    }
    return out;
  };
  game->Execute();
  game->Draw();
  ASSERT_EQ(game->GetRoot(), Brick(1));
  ASSERT_EQ(game->GetActiveCamera(), VKBase::GetObj(60));
  TakeTrace();
  Brick(10)->SetFlag(VKF_ACTIVE);  // its activation is pending
  Brick(11)->ClrFlag(VKF_ACTIVE);  // its deactivation is pending
  game->Execute();
  const std::string f2 = TakeTrace();
  EXPECT_EQ(lines(f2, {"held"}),
            "held 10: active 00 delete 1 id 0 handle 0 camera 0 root 0 screen 0 lights 0 fogs 0\n"
            "held 11: active 00 delete 1 id 0 handle 0 camera 0 root 0 screen 0 lights 0 fogs 0\n"
            "held 60: active 00 delete 1 id 0 handle 0 camera 0 root 0 screen 0 lights 0 fogs 0\n"
            "held 20: active 00 delete 1 id 0 handle 0 camera 0 root 0 screen 0 lights 0 fogs 1\n"
            "held 21: active 00 delete 1 id 0 handle 0 camera 0 root 0 screen 0 lights 0 fogs 0\n")
      << f2;
  EXPECT_EQ(lines(f2, {"brick 3", "brick 4", "act 38", "brick 10 ", "brick 11 "}),
            "brick 31 deactivate\n"  // at once, inside act 36's run
            "act 38 deactivate\n"
            "brick 30 execute\n"
            "brick 32 execute\n"  // past brick 31, deleted while the walk held it next
            "brick 40 execute\n"
            "brick 42 execute\n"
            "brick 43 execute\n"
            "act 38 destroyed\n"  // the walk's end: the acts first
            "brick 10 destroyed\n"
            "brick 11 destroyed\n"
            "brick 31 destroyed\n")
      << f2;
  EXPECT_EQ(game->GetActiveCamera(), nullptr);
  EXPECT_EQ(game->GetLightNum(), 0);
  EXPECT_EQ(game->GetFogNum(), 0);
  game->Draw();
  EXPECT_EQ(lines(TakeTrace(), {"brick 4", "act 41"}),
            "act 41 render\n"
            "brick 40 deactivate\n"
            "act 41 deactivate\n"
            "brick 42 deactivate\n"
            "brick 43 draw\n"
            "act 41 destroyed\n"
            "brick 42 destroyed\n"
            "brick 40 destroyed\n");
  game->Execute();
  EXPECT_EQ(lines(TakeTrace(), {"held"}),
            "held 1: active 00 delete 1 id 0 handle 0 camera 0 root 0 screen 0 lights 0 fogs 0\n"
            "held 90: active 00 delete 1 id 0 handle 0 camera 0 root 0 screen 0 lights 0 fogs 0\n");
  EXPECT_EQ(game->GetRoot(), nullptr);
  EXPECT_EQ(game->GetScreen(), nullptr);
}

// A brick deleted during the walk is never linked again, under its old
// parent or anywhere, nor its act, nor is anything put under it: it would
// run and be drawn again while its memory is about to go. A copy to be
// attached under it is not made (it would stand in no tree, holding its
// ids).
TEST_F(FrameLoop, ADeletedBrickIsNeverLinkedAgain) {
  LevelWriter l;
  BrickRecord(l.t, "BRTR", "TraceBrick", 1, 0x32);
  TraceActRecord(l.t, 2, 2, TM_RELINK, 10, 2);
  BrickRecord(l.t, "CHBR", "TraceBrick", 10, 0x32);
  TraceActRecord(l.t, 11, 2, TM_PLAIN);
  l.t.end();
  BrickRecord(l.t, "CHBR", "TraceBrick", 12, 0x32).end();
  l.t.end();
  Run(l.bytes());
  game->Execute();
  TakeTrace();
  game->Execute();
  const std::string f2 = TakeTrace();
  EXPECT_TRUE(Has(f2, "relinked 10: under its parent 1, under it 0 children 0 acts, acts here 1")) << f2;
  EXPECT_TRUE(Has(f2, "copies attached nowhere: none none none none")) << f2;
  EXPECT_FALSE(Has(f2, "brick 10 execute")) << f2;
  EXPECT_FALSE(Has(f2, "act 11 execute")) << f2;
  EXPECT_TRUE(Has(f2, "brick 10 destroyed")) << f2;
  ASSERT_EQ(game->GetRoot()->GetNumChildren(), 1);
  EXPECT_EQ(game->GetRoot()->GetFirstChild(), Brick(12));
  EXPECT_EQ(game->GetRoot()->GetNumActs(), 1);
  game->Draw();
  EXPECT_FALSE(Has(TakeTrace(), "brick 10 draw"));
}

// A template whose brick was left inactive has a newer brick; the old one,
// deleted by the automatic pass at the end of the walk, leaves the template
// naming the newer one and its shared primitive belonging to it: a request
// finds the live brick and makes no third, and the collision pass still
// sees the primitive's brick.
TEST_F(FrameLoop, AnOldBrickDeletedLeavesTheTemplatesNewerBrickAlone) {
  LevelWriter l;
  BrickRecord(l.t, "BRTR", "TraceBrick", 1, 0x32);
  BrickRecord(l.t, "CHBR", "TraceBrick", 4, 0x72);  // automatic
  TraceActRecord(l.t, 5, 2, TM_KEEPOWNER, 0, 99);
  l.t.prim("VKPrimSphere").end();
  l.t.end();
  l.t.end();
  Run(l.bytes());
  game->Execute();
  VKBrickProps *t4 = VKGetBrickProps(4);
  ASSERT_NE(t4, nullptr);
  ASSERT_NE(t4->m_PrimList, nullptr);
  VKBrick *old = Brick(4);
  ASSERT_NE(old, nullptr);
  old->ClrFlag(VKF_ACTIVE);
  VKBrick *fresh = game->Create(t4);
  ASSERT_NE(fresh, old);
  ASSERT_EQ(t4->m_PrimList->m_pParent, fresh);
  TakeTrace();
  game->Execute();  // the old brick is deactivated, not kept, and deleted
  const std::string f2 = TakeTrace();
  EXPECT_TRUE(Has(f2, "brick 4 deactivate")) << f2;
  EXPECT_TRUE(Has(f2, "brick 4 destroyed")) << f2;
  EXPECT_EQ(Brick(4), fresh);
  EXPECT_EQ(t4->m_pCreated, fresh);
  EXPECT_EQ(t4->m_PrimList->m_pParent, fresh);
  EXPECT_EQ(game->Create(t4), fresh);
  EXPECT_EQ(game->GetRoot()->GetNumChildren(), 1);
}

}  // namespace frameloop_test
}  // namespace
