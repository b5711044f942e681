// The frame loop as a whole: a fixture level run for a few frames against a
// golden event trace, the frame-time table, pausing and the delayed actions.
#include <gtest/gtest.h>

#include <cstdio>

#include "VK/simulate.h"
#include "VK/traceclasses.h"
#include "VK/vkcamera.h"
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

TEST_F(FrameLoop, TheClockBreaksDownIntoHoursMinutesSeconds) {
  game->Start();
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

}  // namespace frameloop_test
}  // namespace
