// The pause-time and world-control acts: the check button's press, hold
// and radar-map request; the subtree kept running in a pause; rings and
// glows sized and coloured; the world moved aside and back; the music
// fade that triggers an object.
#include "GAME/maps/jqpause.h"

#include <gtest/gtest.h>

#include <string>

#include "GAME/flowlevel.h"
#include "GAME/gametest.h"
#include "GAME/fx/qvglow.h"
#include "GAME/fx/qvring.h"
#include "GAME/maps/radarmap.h"
#include "VK/vkgame.h"
#include "VK/vksound.h"

namespace {
namespace jqpause_test {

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

namespace {

using flow::Act;

// The levels of the other acts, the trace captured.
class PauseActs : public Flow {
 protected:
  int WatchLines(int id) {
    int n = 0;
    const std::string key = "watch " + std::to_string(id) + " frame ";
    for (size_t at = 0; (at = trace.find(key, at)) != std::string::npos; at++) n++;
    return n;
  }
  std::string RootChildren() {
    std::string s;
    for (VKBrick *b = vkGame.GetRoot()->GetFirstChild(); b; b = b->GetNext()) s += std::to_string(b->GetID()) + " ";
    return s;
  }
};

// A sound system whose music fade lasts a set number of updates.
class FadeSound : public VKSoundSystem {
 public:
  std::string log;
  int fading = 0;
  int Init() override { return 1; }
  void Exit() override {}
  int FadeOutMusic(int level) override {
    log += "out " + std::to_string(level) + ";";
    fading = 3;
    return 1;
  }
  int FadeInMusic() override {
    log += "in;";
    return 1;
  }
  int IsMusicFading() override { return fading > 0 ? fading-- > 0 : 0; }
};

}  // namespace

// While the game runs, the pause acts leave everything to the frame loop;
// paused, the subtree of the executing act keeps running once per drawn
// frame (its active bricks and acts, an inactive child passed over with its
// subtree), and nothing else does.
TEST_F(PauseActs, TheSubtreeRunsWhileThePauseLasts) {
  PlayNext("world VKWorld 1\n  flags 0x12\n"
           "  child VKBrick 10\n    flags 0x12\n" +
           Act("JQCallExecInPause", 11, 2) + Act("VKTestWatch", 12, 2) +
           "    child VKBrick 13\n      flags 0x12\n" + Act("VKTestWatch", 14, 2) +
           "    end\n    child VKBrick 15\n      flags 0x10\n" + Act("VKTestWatch", 16, 2) +
           "    end\n  end\n"
           "  child VKBrick 20\n    flags 0x12\n" + Act("VKTestWatch", 21, 2) + "  end\nend\n");
  Step();
  Step();
  EXPECT_EQ(WatchLines(12), 2);
  EXPECT_EQ(WatchLines(14), 2);
  EXPECT_EQ(WatchLines(21), 2);
  trace.clear();
  vkGame.Pause();
  Step();
  Step();
  Step();
  vkGame.Resume();
  EXPECT_EQ(WatchLines(12), 3);
  EXPECT_EQ(WatchLines(14), 3);
  EXPECT_EQ(WatchLines(16), 0);
  EXPECT_EQ(WatchLines(21), 0);
}

// Activated, the act gives the rings under its brick the outer radius
// `size`, keeping their proportions, and the glows 1.2 times it; those
// whose render setting has 0x8000 take the colour. A ring without outer
// radius is left alone. A marker's copy takes the colour it was given.
TEST_F(PauseActs, RingsAndGlowsAreSizedAndColoured) {
  auto ring = [](int id, const char *outer, int rs) {
    return Act("QVRingAct", id, 0,
               std::string("QVRingAct.m_innerrad real 1\nQVRingAct.m_middlerad real 2\nQVRingAct.m_outerrad real ") +
                   outer + "\nQVRingAct.m_RenderSetting int " + std::to_string(rs));
  };
  const std::string level =
      "world VKWorld 1\n  flags 0x12\n"
      "  child VKBrick 10\n    flags 0x12\n" +
      Act("JQSetRingAndGlow", 11, 2, "JQSetRingAndGlow.size real 8\nJQSetRingAndGlow.color vect 0.5 0.25 0.125") +
      ring(12, "4", 0x8000) + "    child VKBrick 13\n      flags 0x12\n" + ring(14, "4", 0) + ring(15, "0", 0x8000) +
      Act("QVGlowAct", 16, 0, "QVGlowAct.m_RenderSetting int 32768") + "    end\n  end\nend\n";
  PlayNext(level);
  Step();
  struct Case {
    int id;
    float inner, middle, outer, midR;
  } cases[] = {
      {12, 2, 4, 8, 0.5f},  // coloured
      {14, 2, 4, 8, 1.0f},  // not coloured
      {15, 1, 2, 0, 1.0f},  // no outer radius: untouched
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.id);
    QVRingAct *r = Obj<QVRingAct>(c.id);
    ASSERT_NE(r, nullptr);
    EXPECT_FLOAT_EQ(r->m_innerrad, c.inner);
    EXPECT_FLOAT_EQ(r->m_middlerad, c.middle);
    EXPECT_FLOAT_EQ(r->m_outerrad, c.outer);
    EXPECT_FLOAT_EQ(r->m_midR, c.midR);
  }
  QVGlowAct *g = Obj<QVGlowAct>(16);
  EXPECT_FLOAT_EQ(g->m_outerrad, 9.6f);
  EXPECT_FLOAT_EQ(g->m_middlerad, 9.6f);
  EXPECT_FLOAT_EQ(g->m_innerG, 0.25f);

  // A marker: its colour and size given before the activation.
  JQSetRingAndGlow *a = Obj<JQSetRingAndGlow>(11);
  a->Deactivate(0);
  ASSERT_TRUE(JQMarkerGlow(Obj<VKBrick>(10), 2.0f, 0.0f, 1.0f, 0.0f));
  EXPECT_FALSE(JQMarkerGlow(Obj<VKBrick>(13), 2.0f, 0.0f, 1.0f, 0.0f));
  a->Activate(0);
  EXPECT_FLOAT_EQ(Obj<QVRingAct>(12)->m_outerrad, 2.0f);
  EXPECT_FLOAT_EQ(Obj<QVRingAct>(12)->m_midG, 1.0f);
  EXPECT_FLOAT_EQ(Obj<QVRingAct>(12)->m_midR, 0.0f);
}

// The world aside: every other child of the world root leaves while the
// act is active and comes back in its old order after the owner; deleting
// the owner while they are aside gives them back too.
TEST_F(PauseActs, TheWorldGoesAsideAndComesBack) {
  PlayNext("world VKWorld 1\n  flags 0x12\n"
           "  child VKBrick 60\n    flags 0x12\n  end\n"
           "  child VKBrick 61\n    flags 0x12\n" + Act("JQChainOFF", 70, 0) + "  end\n"
           "  child VKBrick 62\n    flags 0x12\n  end\n"
           "  child VKBrick 63\n    flags 0x12\n  end\nend\n");
  Step();
  EXPECT_EQ(RootChildren(), "60 61 62 63 ");
  Obj<VKAct>(70)->Activate(0);
  EXPECT_EQ(RootChildren(), "61 ");
  Step();
  Obj<VKAct>(70)->Deactivate(0);
  EXPECT_EQ(RootChildren(), "61 60 62 63 ");
  Obj<VKAct>(70)->Activate(0);
  VKBrick::DeleteTree(Obj<VKBrick>(61));
  EXPECT_EQ(RootChildren(), "60 62 63 ");
}

// The music fades to the level in percent (on the scale of 1000); the
// object is activated in the first frame the music no longer fades, once;
// the end fades the music back in.
TEST_F(PauseActs, TheMusicFadeTriggersOnce) {
  FadeSound sound;
  VKSoundSystem *saved = vkSoundSystem;
  vkSoundSystem = &sound;
  PlayNext("world VKWorld 1\n  flags 0x12\n" +
           Act("JQFadeOutMusic", 30, 2, "JQFadeOutMusic.volume real 50\nJQFadeOutMusic.onfade id 31") +
           Act("VKAct", 31, 0) + "end\n");
  std::vector<int> fired;
  for (int f = 1; f <= 8; f++) {
    Step();
    VKAct *t = Obj<VKAct>(31);
    if (t->IsOnFlag(VKF_ACTIVE)) {
      fired.push_back(f);
      t->Deactivate(0);
    }
  }
  EXPECT_EQ(fired, std::vector<int>{4});
  Obj<VKAct>(30)->Deactivate(0);
  EXPECT_EQ(sound.log, "out 500;in;");
  vkGame.Stop();
  vkSoundSystem = saved;
}

}  // namespace jqpause_test
}  // namespace
