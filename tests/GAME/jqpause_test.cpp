// The pause-time and world-control acts: the check button's press, hold
// and radar-map request.
#include "GAME/jqpause.h"

#include <gtest/gtest.h>

#include <string>

#include "GAME/gametest.h"
#include "GAME/radarmap.h"
#include "VK/vkgame.h"

namespace {

constexpr uint32_t kAllButtons = 0x46400084;

class CheckButton : public Game {
 protected:
  PadWord *pad = nullptr;
  // A world with the check button 10 (active), its target act 20 and a
  // target brick 30.
  void Begin(int button, int presstime, int target = 20) {
    PlayNext("world VKWorld 1\n  flags 0x12\n"
         "  act JQCheckButton 10\n    flags 2\n"
         "    prop JQCheckButton.m_Button int " + std::to_string(button) + "\n"
         "    prop JQCheckButton.m_OnPressed id " + std::to_string(target) + "\n"
         "    prop JQCheckButton.presstime int " + std::to_string(presstime) + "\n  end\n"
         "  act VKAct 20\n  end\n"
         "  child VKBrick 30\n    flags 0x10\n  end\nend\n");
    if (!pad) {
      pad = new PadWord;
      vkGame.GetInputSystem()->AddDevice(pad);
    }
    pad->Bind(In(), kAllButtons);  // a level start assigns the controls again
    pad->bits = 0;
    Frame();  // the act's activation
    ASSERT_NE(Check(), nullptr);
  }
  JQCheckButton *Check() { return Obj<JQCheckButton>(10); }
  JQCheckButtonProps *Template() { return static_cast<JQCheckButtonProps *>(Check()->GetProps()); }
  bool Active(int id) { return VKBase::GetObj(id)->IsOnFlag(VKF_ACTIVE); }
  // Frames with the pad's buttons as the pattern gives them ('1' held,
  // '0' released); the 1-based frame in which the target went active, 0
  // when it did not.
  int Run(const std::string &pattern, uint32_t bit, int target = 20) {
    for (size_t i = 0; i < pattern.size(); i++) {
      pad->bits = pattern[i] == '1' ? bit : 0;
      Frame();
      if (Active(target)) return (int)i + 1;
    }
    return 0;
  }
};

}  // namespace

// Each button fires on its new press; with a hold time of n it fires on
// the (n + 1)-th frame held, a shorter hold starts the count again. Once
// fired, the act has ended itself.
TEST_F(CheckButton, PressAndHoldFireOnTheRightFrame) {
  struct Case {
    int button, presstime;
    uint32_t bit;
    const char *pattern;
    int fired;
  } cases[] = {
      {2, 0, 0x400000, "0001", 4},      // START: the new press
      {2, 1, 0x400000, "1", 1},         // presstime 1 is still a press
      {0, 0, 0x2000000, "1", 1},        // menu confirm
      {1, 0, 0x4000000, "01", 2},       // menu cancel
      {3, 0, 0x40000000, "1", 1},       // right roll
      {5, 0, 0x80, "01", 2},            // SELECT
      {2, 0, 0x80, "1111", 0},          // another button does nothing
      {2, 2, 0x400000, "111", 3},       // held: fires on the third frame
      {2, 2, 0x400000, "110110", 0},    // two-frame presses never fire
      {2, 2, 0x400000, "1101110", 6},   // released, then three frames
      {0, 5, 0x2000000, "111111", 6},   // presstime 5: the sixth frame
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.pattern);
    Begin(c.button, c.presstime);
    EXPECT_EQ(Run(c.pattern, c.bit), c.fired);
    // Fired: the act ended itself; else it still waits.
    EXPECT_EQ(Active(10), c.fired == 0);
  }
}

// The target is activated as what it is: a brick target becomes active.
TEST_F(CheckButton, ActivatesABrickTarget) {
  Begin(2, 0, 30);
  EXPECT_EQ(Run("01", 0x400000, 30), 2);
  EXPECT_FALSE(Active(10));
}

// A hold of the sonar turns the template's button into the radar-map
// request and clears a request left over; the request then fires in the
// next executed frame and is taken away. No button fires it.
TEST_F(CheckButton, SonarHoldWaitsForTheRadarMapRequest) {
  radarmapison = 1;
  Begin(JQ_BUTTON_SONAR, 2);
  EXPECT_EQ((int)Template()->m_Button, JQ_BUTTON_RADARMAP);
  EXPECT_EQ(radarmapison, 0);
  EXPECT_EQ(Run("1111", 0x4), 0);
  RadarMapHnd();
  EXPECT_EQ(Run("0", 0), 1);
  EXPECT_EQ(radarmapison, 0);
  // A sonar press without a hold time stays a button.
  Begin(JQ_BUTTON_SONAR, 0);
  EXPECT_EQ((int)Template()->m_Button, JQ_BUTTON_SONAR);
  EXPECT_EQ(Run("01", 0x4), 2);
}

// During a cinema sequence nothing fires, except in a demo game.
TEST_F(CheckButton, WaitsDuringACinemaUnlessInADemoGame) {
  Begin(2, 0);
  vkGame.SetFlag(VKGAME_MOVIE);
  EXPECT_EQ(Run("01", 0x400000), 0);
  ZuvoGame::SetDemoGame();
  EXPECT_EQ(Run("01", 0x400000), 2);
  ZuvoGame::ClrDemoGame();
  vkGame.ClrFlag(VKGAME_MOVIE);
}
