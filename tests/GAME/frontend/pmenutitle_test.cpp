// The title and attract loop: the loop act that opens the menu from the
// title, and the idle act that starts and reverses the attract acts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "GAME/gametest.h"
#include "GAME/frontend/pmenu.h"
#include "VK/vkinput.h"
#include "VK/vksound.h"

namespace {
namespace pmenutitle_test {

namespace {

// The music calls the title makes, in order.
class MusicLog final : public VKSoundSystem {
 public:
  std::vector<std::string> log;
  int Init() override { return 1; }
  void Exit() override {}
  int SetMasterVolume(int v) override { return Note("master " + std::to_string(v)); }
  int SetMusicVolume(int v) override { return Note("music " + std::to_string(v)); }
  int PlayMusicTrack(int t) override { return Note("track " + std::to_string(t)); }
  int FadeOutMusic(int l) override { return Note("fade out " + std::to_string(l)); }

 private:
  int Note(const std::string &s) {
    log.push_back(s);
    return 1;
  }
};

class Title : public Game {
 protected:
  VKSoundSystem *saved = nullptr;
  MusicLog *music = nullptr;
  void SetUp() override {
    Game::SetUp();
    saved = vkSoundSystem;
    music = new MusicLog;
  }
  void TearDown() override {
    delete music;
    vkSoundSystem = saved;
    Game::TearDown();
  }
  void Hold(uint32_t bits) {
    In()->buttonold = In()->button;
    In()->button = bits;
  }
  bool On(int id) {
    VKBase *o = VKBase::GetObj(id);
    return o && o->IsOnFlag(VKF_ACTIVE);
  }
};

// Logos 10 and 11, the title 12 (inactive bricks), the menu brick 13 with
// its first act 14, the loop act 20 (its deactivation target 21).
std::string LoopLevel(const std::string &menu = "13") {
  return "world VKWorld 1\n  flags 0x12\n"
         "  child VKBrick 10\n    flags 0x10\n  end\n  child VKBrick 11\n    flags 0x10\n  end\n"
         "  child VKBrick 12\n    flags 0x10\n  end\n"
         "  child VKBrick 13\n    flags 0x10\n    act VKAct 14\n    end\n    act VKAct 15\n    end\n  end\n"
         "  act PMenuLoop 20\n    prop PMenuLoop.m_Torv id 10\n    prop PMenuLoop.m_Kel id 11\n"
         "    prop PMenuLoop.m_Title id 12\n    prop PMenuLoop.m_Menu id " +
         menu + "\n    prop VKAct.m_OnDeactivate id 21\n  end\n  act VKAct 21\n  end\nend\n";
}

}  // namespace

// START with a logo up does nothing; with the title up it fades the music,
// opens the menu brick and its first act only, and ends the loop, which
// fires its target. The title wins over a logo that is still up, and a
// brick that goes down does not clear what was seen.
TEST_F(Title, StartOpensTheMenuOnlyFromTheTitle) {
  Play(LoopLevel());
  auto *loop = Obj<PMenuLoop>(20);
  vkGame.m_BGMVolume = 5;
  loop->Activate(0);
  EXPECT_EQ(music->log, (std::vector<std::string>{"master 1000", "music 500", "track 21"}));
  music->log.clear();
  Hold(0);
  loop->Execute();
  Obj<VKBrick>(10)->SetFlag(VKF_ACTIVE);
  Hold(PM_START);
  loop->Execute();  // the first logo
  Obj<VKBrick>(11)->SetFlag(VKF_ACTIVE);
  Hold(0);
  loop->Execute();
  Obj<VKBrick>(10)->ClrFlag(VKF_ACTIVE);
  Obj<VKBrick>(11)->ClrFlag(VKF_ACTIVE);
  Hold(PM_START);
  loop->Execute();  // the second logo, still the last seen
  EXPECT_TRUE(music->log.empty());
  EXPECT_TRUE(On(20));
  EXPECT_FALSE(On(13));
  // The title comes up on the frame START is pressed, beside the first logo.
  Obj<VKBrick>(10)->SetFlag(VKF_ACTIVE);
  Obj<VKBrick>(12)->SetFlag(VKF_ACTIVE);
  Hold(0);
  Hold(PM_START);
  loop->Execute();
  EXPECT_EQ(music->log, (std::vector<std::string>{"fade out 0"}));
  EXPECT_TRUE(On(13) && On(14));
  EXPECT_FALSE(On(15));
  EXPECT_FALSE(On(20));
  EXPECT_TRUE(On(21));
}

// Without a menu brick START at the title fades the music and the loop
// goes on; the music plays at the settings' music level (level × 100, 7 on
// a new card; a level outside 0..10 as the nearest), whatever the menus'
// volume step says (none, low, normal or another value).
TEST_F(Title, WithoutAMenuTheLoopGoesOn) {
  Play(LoopLevel("99"));
  auto *loop = Obj<PMenuLoop>(20);
  const int32_t step = vkGame.m_AudioVolume;
  struct Case {
    int level, step;
    std::vector<std::string> calls;
  } cases[] = {{0, 2, {"master 1000", "music 0", "track 21"}},
               {7, 0, {"master 1000", "music 700", "track 21"}},
               {10, 1, {"master 1000", "music 1000", "track 21"}},
               {12, 5, {"master 1000", "music 1000", "track 21"}}};
  for (const Case &c : cases) {
    music->log.clear();
    vkGame.m_BGMVolume = c.level;
    vkGame.m_AudioVolume = c.step;
    loop->Deactivate(0);
    loop->Activate(0);
    EXPECT_EQ(music->log, c.calls) << c.level;
  }
  vkGame.m_AudioVolume = step;
  Obj<VKAct>(21)->Deactivate(0);  // fired by the deactivations above
  vkGame.m_BGMVolume = 7;
  music->log.clear();
  Obj<VKBrick>(12)->SetFlag(VKF_ACTIVE);
  Hold(0);
  Hold(PM_START);
  loop->Execute();
  EXPECT_EQ(music->log, (std::vector<std::string>{"fade out 0"}));
  EXPECT_TRUE(On(20));
  EXPECT_FALSE(On(21));
}

namespace {
// The idle act 20 with its fade-in act 30 and fade-out act 31 (both start
// off), m_Secs given.
std::string IdleLevel(int secs) {
  return "world VKWorld 1\n  flags 0x12\n  act PMenuIdle 20\n    prop PMenuIdle.m_Secs int " + std::to_string(secs) +
         "\n    prop PMenuIdle.m_FadeIn id 30\n    prop PMenuIdle.m_FadeOut id 31\n  end\n"
         "  act VKAct 30\n  end\n  act VKAct 31\n  end\nend\n";
}
}  // namespace

// m_Secs 2: the fade-in act starts in the 60th quiet drawn frame after
// activation; the next frame with input reverses the two acts, once. Input
// on the very frame the count would reach the limit starts it again (the
// frame of an input counts as the first of the next quiet period).
TEST_F(Title, IdleTimeStartsAndInputReversesTheAttract) {
  Play(IdleLevel(2));
  auto *idle = Obj<PMenuIdle>(20);
  idle->Activate(0);
  Obj<VKAct>(31)->Activate(0);
  auto run = [&](int frames, uint32_t bits) {
    int fired = 0;
    for (int f = 1; f <= frames; f++) {
      bool before = On(30);
      Hold(bits);
      idle->OnRender();
      if (!fired && !before && On(30)) fired = f;
    }
    return fired;
  };
  EXPECT_EQ(run(60, 0), 60);
  EXPECT_FALSE(On(31));
  EXPECT_EQ(run(20, 0), 0);  // nothing more while quiet
  EXPECT_TRUE(On(30));
  run(1, PM_UP);
  EXPECT_FALSE(On(30));
  EXPECT_TRUE(On(31));
  Obj<VKAct>(31)->Deactivate(0);
  EXPECT_EQ(run(58, 0), 0);
  run(1, PM_CROSS);  // the 60th frame since the input before: no second reversal
  EXPECT_FALSE(On(30) || On(31));
  EXPECT_EQ(run(60, 0), 59);
}

// m_Secs 0: the fade-in never starts, and every frame with input reverses
// the acts.
TEST_F(Title, IdleTimeZeroNeverStarts) {
  Play(IdleLevel(0));
  auto *idle = Obj<PMenuIdle>(20);
  idle->Activate(0);
  for (int f = 0; f < 100; f++) {
    Hold(0);
    idle->OnRender();
  }
  EXPECT_FALSE(On(30) || On(31));
  Obj<VKAct>(30)->Activate(0);
  Hold(PM_DOWN);
  idle->OnRender();
  EXPECT_FALSE(On(30));
  EXPECT_TRUE(On(31));
  Obj<VKAct>(31)->Deactivate(0);
  idle->OnRender();
  EXPECT_TRUE(On(31));
}

// The sticks count as input too, a quarter of the way out (4096 of 16384)
// on any of the axes 0 to 6, either way; a stick nearer the middle (a worn
// stick's drift) does not. With m_Secs 0 each counted frame reverses the
// acts at once.
TEST_F(Title, ASticksQuarterWayOutIsInput) {
  Play(IdleLevel(0));
  auto *idle = Obj<PMenuIdle>(20);
  idle->Activate(0);
  Hold(0);
  idle->OnRender();
  ASSERT_GT(In()->GetNumAxes(), 6);
  struct Case {
    int axis, value;
    bool input;
  };
  const Case cases[] = {{0, 4096, true},   {0, 4095, false}, {1, -4096, true}, {1, -4095, false},
                        {3, 16384, true},  {4, -9000, true},  {6, 4096, true}, {2, 0, false}};
  for (const Case &c : cases) {
    SCOPED_TRACE(std::to_string(c.axis) + " " + std::to_string(c.value));
    Obj<VKAct>(31)->Deactivate(0);
    for (int i = 0; i < In()->GetNumAxes(); i++) In()->axis[i] = 0;
    In()->axis[c.axis] = c.value;
    Hold(0);
    idle->OnRender();
    EXPECT_EQ(On(31), c.input);
  }
  for (int i = 0; i < In()->GetNumAxes(); i++) In()->axis[i] = 0;
}

// The default idle time is 300 seconds; the warning slot only binds its
// template.
TEST_F(Title, DefaultsAndTheWarningSlot) {
  Play("world VKWorld 1\n  flags 0x12\n  act PMenuIdle 20\n  end\n  act PMenuController 21\n"
       "    prop PMenuController.m_ControllerWarning1 id 1\n    prop VKAct.m_OnActivate id 22\n  end\n"
       "  act VKAct 22\n  end\n  child VKBrick 30\n    flags 0x12\n    child VKBrick 31\n      flags 0x110\n"
       "    end\n  end\nend\n");
  EXPECT_EQ((int)VKTemplateOf<PMenuIdleProps>(Obj<PMenuIdle>(20), PMenuIdleFactoryInstance).m_Secs, 300);
  Obj<VKAct>(21)->Activate(0);
  EXPECT_TRUE(On(21) && On(22));
  PMenuController::ShowText(Obj<VKBrick>(30));
  EXPECT_TRUE(On(31));
  EXPECT_FALSE(Obj<VKBrick>(31)->IsOnFlag(VKF_HIDDEN));
  PMenuController::HideText(Obj<VKBrick>(30));
  EXPECT_FALSE(On(31));
  EXPECT_TRUE(Obj<VKBrick>(31)->IsOnFlag(VKF_HIDDEN));
}

}  // namespace pmenutitle_test
}  // namespace
