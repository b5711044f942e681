// The dialogue acts with the dialogue driver of the fixture level
// (tools/lib/dialogfixture.h): the list act starts an actor's dialogue and
// ends with it, the test act fires when the actor's variable moves on, the
// dialogue act starts one and ends at once.
#include "GAME/dialog/dlgacts.h"

#include <gtest/gtest.h>

#include <string>

#include "GAME/dialog/dialog.h"
#include "GAME/gametest.h"
#include "VK/vkgame.h"
#include "platform/ee/trace.h"
#include "tools/lib/dialogfixture.h"

namespace {
namespace dlgacts_test {

namespace {

class DialogActs : public Game {
 protected:
  HeldButton *button = nullptr;
  std::string trace;
  void SetUp() override {
    Game::SetUp();
    button = new HeldButton;
    vkGame.GetInputSystem()->AddDevice(button);
  }
  void TearDown() override {
    plat::trace_capture(false);
    Game::TearDown();
  }
  void Start(tools::DialogLevel level) {
    plat::trace_capture(true);
    plat::trace_take();
    Level("dlgtest", tools::dialog_level(level));
    StartLevel("dlgtest");
    vkGame.GetInput(0)->AssignDD(button, 0, 1);
  }
  // One frame with swim held or not; the trace kept.
  void Step(bool press = false) {
    button->held = press ? 1 : 0;
    vkGame.Execute();
    trace += plat::trace_take();
  }
  bool Traced(const std::string &s) const { return trace.find(s) != std::string::npos; }
};

void Mark(TemplateWriter &t, int32_t brick, int32_t id) {
  t.brick("CHBR", "VKBrick", brick).prop("VKBrick", "m_nFlags").i32(0x12).body();
  t.act("TRTestMark", id).prop("VKAct", "m_nFlags").i32(0).end();
  t.end();
}

}  // namespace

// The list act (waiting) starts actor 0's dialogue; the dialogue moves the
// actor's variable from 0 to 1, which the test act sees at once; the list
// act ends in the frame the dialogue ends, firing its target. The dialogue
// act asks the driver while a dialogue runs and ends at once.
TEST_F(DialogActs, TheListActEndsWithTheDialogue) {
  tools::DialogLevel level;
  level.source =
      "actors a\ninit a 0\ndialog d\n  set a 1\n  line \"Long enough\"\n  line \"x\"\ndialog e\n  line \"Again\"\n";
  level.speakerFrames = {};
  level.more = [](TemplateWriter &t) {
    t.brick("CHBR", "TRModel", 80).prop("VKBrick", "m_nFlags").i32(0x12).body();
    t.act("TRDialogList", 81).prop("VKAct", "m_nFlags").i32(2).prop("VKAct", "m_OnDeactivate").i32(91);
    t.prop("TRDialogList", "m_DialogActor").i32(0).prop("TRDialogList", "m_waitflag").i32(1).end();
    t.act("TRDialogTest", 82).prop("VKAct", "m_nFlags").i32(2).prop("TRDialogTest", "m_Act").i32(93);
    t.prop("TRDialogTest", "m_Actor").i32(0).prop("TRDialogTest", "m_Dialog").i32(0).end();
    t.act("TRDialog", 83).prop("VKAct", "m_nFlags").i32(0).prop("TRDialog", "m_Code").i32(0).end();
    t.end();
    Mark(t, 90, 91);
    Mark(t, 92, 93);
  };
  Start(level);
  Step();
  ASSERT_NE(dlgactptr, nullptr);
  EXPECT_TRUE(Traced("dialog list 81 starts actor 0 -> 0 in frame 1")) << trace;
  EXPECT_NE(dlgactptr->GetDlgState(0), 0);
  EXPECT_TRUE(Traced("dialog test 82: actor 0 at 1 in frame 1")) << trace;
  EXPECT_TRUE(Traced("mark 93 in frame 1")) << trace;
  VKRequest(83, 1, 1);
  trace += plat::trace_take();
  EXPECT_TRUE(Traced("dialog act 83 starts 0 -> -1")) << trace;
  EXPECT_FALSE(vkGame.GetMapObj(83)->IsOnFlag(VKF_ACTIVE));
  int ended = -1;
  for (int f = 2; f <= 40 && ended < 0; f++) {
    Step(f % 4 == 0);  // swim tapped until the lines are done
    if (dlgactptr->GetDlgState(0) == 0) ended = f;
    if (ended < 0) {
      EXPECT_FALSE(Traced("mark 91")) << f << trace;
    }
  }
  ASSERT_GT(ended, 0) << trace;
  EXPECT_TRUE(Traced("dialog list 81 ends in frame " + std::to_string(ended))) << trace;
  EXPECT_TRUE(Traced("mark 91 in frame " + std::to_string(ended))) << trace;
}

}  // namespace dlgacts_test
}  // namespace
