// The control timeline act: its frame plan and the effects of the control
// words on objects and templates.
#include <gtest/gtest.h>

#include <functional>

#include "VK/logictest.h"

namespace {
namespace control_test {

namespace {

struct Ctrl {
  int32_t word, timer, timer2;
  std::vector<int32_t> ids;
};

// A level with the timeline [3] (active) on brick [2] under the root [1];
// `more` writes further records under [2] (after the act) and `outside`
// further children of the root.
std::vector<uint8_t> ControlLevel(const std::vector<Ctrl> &controls,
                                  const std::function<void(TemplateWriter &)> &more = nullptr,
                                  const std::function<void(TemplateWriter &)> &outside = nullptr,
                                  int32_t deactProps = 1) {
  LevelWriter l;
  TemplateWriter &t = l.t;
  PlacedBrick(t, "BRTR", "VKBrick", 1, 0x32).body();
  PlacedBrick(t, "CHBR", "VKBrick", 2, 0x32).body();
  t.act("VKControl", 3).prop("VKAct", "m_nFlags").i32(2).prop("VKControl", "m_DeactProps").i32(deactProps);
  for (size_t k = 0; k < controls.size(); k++) {
    std::string n = std::to_string(k + 1);
    t.prop("VKControl", "m_Ctrl" + n).control(controls[k].word, controls[k].timer, controls[k].timer2);
    t.prop("VKControl", "m_List" + n).ints(controls[k].ids);
  }
  t.end();
  if (more) more(t);
  t.end();
  if (outside) outside(t);
  t.end();
  return l.bytes();
}

// The frame-stamped trace lines; the trace is emptied.
std::string FrameLines() {
  std::string out;
  for (const std::string &l : g_trace)
    if (l.rfind("f", 0) == 0) out += l + "\n";
  g_trace.clear();
  return out;
}

}  // namespace

using Control = Logic;

TEST_F(Control, PlanAndSelfDeactivation) {
  // Eight controls at frame 0: all run in the first executed frame and the
  // act ends in it.
  std::vector<Ctrl> zero(8, Ctrl{VKCTRL_ACTIVATE | VKCTRL_CALLACTIVATE | VKCTRL_ACT_OBJECT, 0, 0, {10}});
  Run(ControlLevel(zero, [](TemplateWriter &t) { LogActRecord(t, 10, 0, LM_PULSE); }));
  Frame();
  EXPECT_EQ(FrameLines(), "f1 pulse 10\nf1 pulse 10\nf1 pulse 10\nf1 pulse 10\nf1 pulse 10\nf1 pulse 10\nf1 pulse 10\n"
                      "f1 pulse 10\n");
  EXPECT_FALSE(Obj<VKAct>(3)->IsOnFlag(VKF_ACTIVE));
  // Persistently: the template is off too.
  EXPECT_FALSE(game->GetMapObj(3)->IsOnFlag(VKF_ACTIVE));
}

TEST_F(Control, RandomFramesAndNegativeFrames) {
  const int32_t pulse = VKCTRL_ACTIVATE | VKCTRL_CALLACTIVATE | VKCTRL_ACT_OBJECT;
  Run(ControlLevel({{pulse, 5, 9, {10}}, {pulse, -1, -5, {11}}, {pulse, 3, 3, {12}}, {pulse, 2, 4, {13}}},
                   [](TemplateWriter &t) {
                     for (int32_t k : {10, 11, 12, 13}) LogActRecord(t, k, 0, LM_PULSE);
                   },
                   nullptr, 0));
  // Ranges draw in control order, only for the controls that have one.
  Lcg rnd;
  int32_t first = 5 + rnd.next() % 5, fourth = 2 + rnd.next() % 3;
  auto *act = Obj<VKControl>(3);
  for (int f = 1; f <= 12; f++) Frame();
  EXPECT_EQ(act->m_Timer1, first);
  EXPECT_EQ(act->m_Timer2, -1);
  EXPECT_EQ(act->m_Timer3, 3);
  EXPECT_EQ(act->m_Timer4, fourth);
  EXPECT_EQ(act->m_TimerMax, first);
  // Within a frame the controls run in their own order; a negative frame
  // never runs.
  std::string expected;
  for (int32_t frame = 0; frame <= first; frame++) {
    std::string f = "f" + std::to_string(frame + 1);
    if (frame == first) expected += f + " pulse 10\n";
    if (frame == 3) expected += f + " pulse 12\n";
    if (frame == fourth) expected += f + " pulse 13\n";
  }
  EXPECT_EQ(FrameLines(), expected);
  EXPECT_FALSE(act->IsOnFlag(VKF_ACTIVE));
  // Not persistent (m_DeactProps 0): the template stays active.
  EXPECT_TRUE(game->GetMapObj(3)->IsOnFlag(VKF_ACTIVE));
}

TEST_F(Control, ActivationOfObjectsAndTemplates) {
  struct Case {
    const char *what;
    int32_t word;
    const char *events;
    bool objectActive, templateActive;
  } cases[] = {
      // The flag alone: the frame loop activates the act at its next pass.
      {"flag", VKCTRL_ACTIVATE | VKCTRL_ACT_OBJECT, "f2 act 10 on\n", true, false},
      {"Activate(1) at once", VKCTRL_ACTIVATE | VKCTRL_CALLACTIVATE | VKCTRL_ACT_OBJECT, "f1 act 10 on\n", true, true},
      {"template only", VKCTRL_ACTIVATE | VKCTRL_ACT_TEMPLATE, "", false, true},
      {"activate wins over deactivate", VKCTRL_ACTIVATE | VKCTRL_DEACTIVATE | VKCTRL_ACT_OBJECT, "f2 act 10 on\n", true,
       false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    // The target act comes before the timeline in the list, so a flag set
    // by the timeline is seen at the next pass.
    LevelWriter l;
    TemplateWriter &t = l.t;
    PlacedBrick(t, "BRTR", "VKBrick", 1, 0x32).body();
    PlacedBrick(t, "CHBR", "VKBrick", 2, 0x32).body();
    LogActRecord(t, 10, 0, LM_LOG);
    t.act("VKControl", 3).prop("VKAct", "m_nFlags").i32(2);
    t.prop("VKControl", "m_Ctrl1").control(c.word, 0, 0).prop("VKControl", "m_List1").ints({10}).end();
    t.end().end();
    Run(l.bytes());
    Frame();
    Frame();
    EXPECT_EQ(FrameLines(), c.events);
    EXPECT_EQ(Obj<VKAct>(10)->IsOnFlag(VKF_ACTIVE) != 0, c.objectActive);
    EXPECT_EQ(game->GetMapObj(10)->IsOnFlag(VKF_ACTIVE) != 0, c.templateActive);
  }
}

TEST_F(Control, DeactivationOfABrick) {
  const int32_t off = VKCTRL_DEACTIVATE | VKCTRL_CALLACTIVATE | VKCTRL_ACT_OBJECT;
  const int32_t on = VKCTRL_ACTIVATE | VKCTRL_CALLACTIVATE | VKCTRL_ACT_OBJECT;
  // Switched on again while active (frame 2): nothing; then off.
  Run(ControlLevel({{on, 1, 0, {20}}, {off, 2, 0, {20}}}, nullptr,
                   [](TemplateWriter &t) { PlacedBrick(t, "CHBR", "LogBrick", 20, 0x32).body().end(); }));
  Frame();
  Frame();
  Frame();
  EXPECT_EQ(FrameLines(), "f1 brick 20 on\nf3 brick 20 off\n");
  EXPECT_FALSE(Obj<VKBrick>(20)->IsOnFlag(VKF_ACTIVE));
}

TEST_F(Control, CreateDeleteAndClone) {
  Run(ControlLevel(
      {{VKCTRL_DELETE, 0, 0, {10, 20}},                        // act at once, brick marked
       {VKCTRL_CREATE, 1, 0, {30, 21}},                        // controlled brick; existing brick left to the game
       {VKCTRL_CREATE | VKCTRL_RECURSIVE, 1, 0, {40}},         // with its child templates
       {VKCTRL_CLONE, 2, 0, {50}},                             // under the world root
       {VKCTRL_CLONE | VKCTRL_RECURSIVE, 2, 0, {50}},          // as the owner's last child
       {VKCTRL_DELETE | VKCTRL_DELETENOW, 3, 0, {21}}},        // a brick with its tree
      [](TemplateWriter &t) { LogActRecord(t, 10, 2, LM_LOG); },
      [](TemplateWriter &t) {
        PlacedBrick(t, "CHBR", "LogBrick", 20, 0x32).body().end();
        PlacedBrick(t, "CHBR", "VKBrick", 21, 0x32).body();
        PlacedBrick(t, "CHBR", "VKBrick", 22, 0x32).body().end();
        t.end();
        PlacedBrick(t, "CHBR", "VKBrick", 30, 0x22).body().end();
        PlacedBrick(t, "CHBR", "VKBrick", 40, 0x22).body();
        PlacedBrick(t, "CHBR", "VKBrick", 41, 0x22).body().end();
        t.end();
        PlacedBrick(t, "CHBR", "VKBrick", 50, 0x22, 7, 0, 0).body();
        PlacedBrick(t, "CHBR", "VKBrick", 51, 0x22).body().end();
        t.end();
      }));
  Frame();
  EXPECT_EQ(VKBase::GetObj(10), nullptr);
  EXPECT_EQ(VKBase::GetObj(20), nullptr);  // the frame loop deleted the marked brick
  // Deleted before the frame loop reached it: never activated, nothing fires.
  EXPECT_EQ(FrameLines(), "");
  Frame();
  ASSERT_NE(VKBase::GetObj(30), nullptr);
  EXPECT_NE(VKBase::GetObj(40), nullptr);
  EXPECT_NE(VKBase::GetObj(41), nullptr);
  EXPECT_NE(VKBase::GetObj(21), nullptr);
  Frame();
  // One copy under the root keeping the template's matrix, one (with its
  // child) as the owner's last child.
  int underRoot = 0;
  for (VKBrick *c = game->GetRoot()->GetFirstChild(); c; c = c->GetNext())
    if (c->m_nID >= 10240) {
      underRoot++;
      EXPECT_FLOAT_EQ(c->GetAbsMatrix().t.x, 7);
    }
  EXPECT_EQ(underRoot, 1);
  VKBrick *last = Obj<VKBrick>(2)->GetLastChild();
  ASSERT_NE(last, nullptr);
  EXPECT_GE(last->m_nID, 10240);
  EXPECT_NE(last->GetFirstChild(), nullptr);
  Frame();
  EXPECT_EQ(VKBase::GetObj(21), nullptr);
  EXPECT_EQ(VKBase::GetObj(22), nullptr);
}

// A template outside the tree: brick 5 with trace act 6.
void BrickFiveWithAct(TemplateWriter &t) {
  BrickRecord(t, "CHBR", "TraceBrick", 5, 0x32);
  TraceActRecord(t, 6, 2, TM_PLAIN);
  t.end();
}

// Deleting a brick at once and asking for it again in one frame: the old
// brick is gone when the delete returns (its act deactivated then, never
// drawn again), and the request makes a fresh one from the template, which
// the loop activates, runs and draws from then on.
TEST_F(Control, ABrickDeletedAtOnceAndCreatedAgainIsFresh) {
  Run(ControlLevel({{VKCTRL_DELETE | VKCTRL_DELETENOW, 1, 0, {5}}, {VKCTRL_CREATE, 1, 0, {5}}}, nullptr,
                   BrickFiveWithAct));
  Frame();
  const std::string f1 = TakeTrace();
  EXPECT_TRUE(Has(f1, "brick 5 draw")) << f1;
  Frame();
  const std::string f2 = TakeTrace();
  const size_t draw = f2.find("render begin");
  ASSERT_NE(draw, std::string::npos) << f2;
  const std::string run = f2.substr(0, draw), drawn = f2.substr(draw);
  // The old brick: deactivated with its act inside the control's run, and
  // freed at the end of the walk; the new one is not active yet.
  EXPECT_LT(run.find("brick 5 deactivate"), run.find("act 6 deactivate")) << run;
  EXPECT_TRUE(Has(run, "act 6 destroyed")) << run;
  EXPECT_TRUE(Has(run, "brick 5 destroyed")) << run;
  EXPECT_FALSE(Has(drawn, "brick 5 draw")) << drawn;
  VKBrick *fresh = Obj<VKBrick>(5);
  ASSERT_NE(fresh, nullptr);
  EXPECT_EQ(static_cast<VKBrickProps *>(game->GetMapObj(5))->m_pCreated, fresh);
  ASSERT_NE(Obj<VKAct>(6), nullptr);
  EXPECT_EQ(Obj<VKAct>(6)->GetOwner(), fresh);
  for (int f = 3; f <= 5; f++) {
    Frame();
    const std::string t = TakeTrace();
    EXPECT_TRUE(Has(t, "brick 5 draw")) << "frame " << f << "\n" << t;
    EXPECT_TRUE(Has(t, "act 6 execute")) << "frame " << f << "\n" << t;
    EXPECT_EQ(Obj<VKBrick>(5), fresh);
  }
}

// An act deleted and its brick made again with its child templates in one
// frame: the delete takes the act at once, and the brick gets a fresh act
// from the template, which the walk then activates and runs.
TEST_F(Control, AnActDeletedAndMadeAgainInOneFrameIsFresh) {
  Run(ControlLevel({{VKCTRL_DELETE, 1, 0, {6}}, {VKCTRL_CREATE | VKCTRL_RECURSIVE, 1, 0, {5}}}, nullptr,
                   BrickFiveWithAct));
  Frame();
  VKAct *old = Obj<VKAct>(6);
  ASSERT_NE(old, nullptr);
  TakeTrace();
  Frame();
  std::string f2 = TakeTrace();
  f2 = f2.substr(0, f2.find("render begin"));
  EXPECT_EQ(f2.substr(f2.find("act 6")),
            "act 6 deactivate\n"  // the old act, at the delete
            "act 6 activate\n"    // the fresh one, when the walk reaches brick 5
            "act 6 execute\n"
            "brick 5 execute\n"
            "act 6 destroyed\n");  // the old one's memory, at the walk's end
  VKAct *fresh = Obj<VKAct>(6);
  ASSERT_NE(fresh, nullptr);
  EXPECT_EQ(fresh->GetOwner(), Obj<VKBrick>(5));
  EXPECT_EQ(static_cast<VKActProps *>(game->GetMapObj(6))->m_pCreated, fresh);
  EXPECT_EQ(Obj<VKBrick>(5)->GetNumActs(), 1);
}

// The same with the brick made again with its child templates: a fresh
// brick with a fresh act, not the deleted one.
TEST_F(Control, ABrickDeletedAtOnceAndMadeAgainRecursivelyIsFresh) {
  Run(ControlLevel({{VKCTRL_DELETE | VKCTRL_DELETENOW, 1, 0, {5}}, {VKCTRL_CREATE | VKCTRL_RECURSIVE, 1, 0, {5}}},
                   nullptr, BrickFiveWithAct));
  Frame();
  VKBrick *old = Obj<VKBrick>(5);
  ASSERT_NE(old, nullptr);
  Frame();
  const std::string f2 = TakeTrace();
  EXPECT_TRUE(Has(f2, "brick 5 destroyed")) << f2;
  VKBrick *fresh = Obj<VKBrick>(5);
  ASSERT_NE(fresh, nullptr) << f2;
  EXPECT_EQ(static_cast<VKBrickProps *>(game->GetMapObj(5))->m_pCreated, fresh);
  EXPECT_EQ(fresh->GetParent(), game->GetRoot());
  ASSERT_NE(Obj<VKAct>(6), nullptr);
  EXPECT_EQ(Obj<VKAct>(6)->GetOwner(), fresh);
  Frame();
  const std::string f3 = TakeTrace();
  EXPECT_TRUE(Has(f3, "act 6 execute")) << f3;
  EXPECT_TRUE(Has(f3, "brick 5 draw")) << f3;
}

TEST_F(Control, ResidencyAndRenderControls) {
  // (A live brick made automatic would be removed by the frame's automatic
  // pass, so the automatic case goes to a template.)
  Run(ControlLevel(
      {{VKCTRL_CONTROLLED | VKCTRL_CTRL_OBJECT, 0, 0, {20}},
       {VKCTRL_RESIDENT | VKCTRL_CTRLTREE | VKCTRL_CTRL_TEMPLATE, 0, 0, {30}},
       {VKCTRL_AUTOMATIC | VKCTRL_RESIDENT | VKCTRL_CTRL_TEMPLATE, 0, 0, {40}},
       {VKCTRL_HIDE | VKCTRL_RENDER_OBJECT, 0, 0, {20}},
       {VKCTRL_HIDE | VKCTRL_RENDERTREE | VKCTRL_RENDER_TEMPLATE, 0, 0, {30}},
       {VKCTRL_SHOW | VKCTRL_HIDE | VKCTRL_RENDER_OBJECT | VKCTRL_RENDERTREE, 1, 0, {50}}},
      nullptr,
      [](TemplateWriter &t) {
        PlacedBrick(t, "CHBR", "VKBrick", 20, 0x32).body();
        PlacedBrick(t, "CHBR", "VKBrick", 21, 0x32).body().end();
        t.end();
        PlacedBrick(t, "CHBR", "VKBrick", 30, 0x22).body();
        PlacedBrick(t, "CHBR", "VKBrick", 31, 0x62).body().end();
        t.end();
        PlacedBrick(t, "CHBR", "VKBrick", 40, 0x32).body().end();
        PlacedBrick(t, "CHBR", "VKBrick", 50, 0x132).body();
        PlacedBrick(t, "CHBR", "VKBrick", 51, 0x132).body().end();
        t.end();
      }));
  Frame();
  auto flags = [](int32_t id) {
    VKBase *o = VKBase::GetObj(id);
    EXPECT_NE(o, nullptr) << id;
    return o ? (int32_t)o->m_nFlags : 0;
  };
  EXPECT_EQ(flags(20) & 0x50, 0);  // controlled, the object alone
  EXPECT_EQ(flags(21) & 0x50, 0x10);
  EXPECT_EQ(game->GetMapObj(20)->IsOnFlag(0x50), 0x10);
  EXPECT_EQ(game->GetMapObj(30)->IsOnFlag(0x50), 0x10);  // resident, template tree
  EXPECT_EQ(game->GetMapObj(31)->IsOnFlag(0x50), 0x10);
  EXPECT_EQ(game->GetMapObj(40)->IsOnFlag(0x50), 0x40);  // automatic wins, template only
  EXPECT_EQ(flags(40) & 0x50, 0x10);
  EXPECT_NE(flags(20) & VKF_HIDDEN, 0);  // hidden alone
  EXPECT_EQ(flags(21) & VKF_HIDDEN, 0);
  EXPECT_NE(game->GetMapObj(30)->IsOnFlag(VKF_HIDDEN), 0);
  EXPECT_NE(game->GetMapObj(31)->IsOnFlag(VKF_HIDDEN), 0);
  Frame();
  EXPECT_EQ(flags(50) & VKF_HIDDEN, 0);  // show wins over hide, whole tree
  EXPECT_EQ(flags(51) & VKF_HIDDEN, 0);
}

TEST_F(Control, ControlWordLoadsAndCopies) {
  VKPropControl a, b;
  a.i = 0x1234;
  a.timer = 5;
  a.timer2 = -9;
  EXPECT_EQ(b.Copy(&a), 1);
  EXPECT_EQ(b.i, 0x1234);
  EXPECT_EQ(b.timer, 5);
  EXPECT_EQ(b.timer2, -9);
  EXPECT_STREQ(b.GetFactory()->GetClassName(), "VKPropControl");
}

}  // namespace control_test
}  // namespace
