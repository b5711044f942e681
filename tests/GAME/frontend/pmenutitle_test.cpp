// The title and attract loop: the loop act that opens the menu from the
// title, and the idle act that starts and reverses the attract acts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "GAME/gametest.h"
#include "GAME/padframes.h"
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

namespace {

using TitleFrames = PadFrames;

// The idle act 20 running from the level's start (its fade-in act 30 off,
// its fade-out act 31 on, as while the title shows); either act left out
// when its id is 0.
std::string IdleFrames(int secs, int fadeIn = 30, int fadeOut = 31) {
  std::string s = "world VKWorld 1\n  flags 0x12\n  act PMenuIdle 20\n    flags 0x2\n    prop PMenuIdle.m_Secs int " +
                  std::to_string(secs) + "\n";
  if (fadeIn) s += "    prop PMenuIdle.m_FadeIn id " + std::to_string(fadeIn) + "\n";
  if (fadeOut) s += "    prop PMenuIdle.m_FadeOut id " + std::to_string(fadeOut) + "\n";
  return s + "  end\n  act VKAct 30\n  end\n  act VKAct 31\n    flags 0x2\n  end\nend\n";
}

}  // namespace

// The idle limit is m_Secs x 30 drawn frames after the last input: the
// fade-in act starts in exactly that frame (and the fade-out act stops),
// never a frame early or late, and once in a quiet period. Input in the
// frame the count would reach the limit starts the count again (that frame
// counts as the first of the next quiet period); input one frame after the
// limit finds the count at the limit, not above it, so it only starts the
// count again and the attract goes on; from two frames after the limit
// input reverses the acts.
TEST_F(TitleFrames, TheIdleLimitAtItsEdge) {
  struct Case {
    int secs;
    std::vector<std::pair<int, uint32_t>> presses;
    const char *changes;
    const char *fadeIns;  // the frames of the "fade in" trace lines
  } cases[] = {
      {2, {}, "60+30 60-31 ", "60 "},
      {1, {}, "30+30 30-31 ", "30 "},
      {2, {{1, PM_CROSS}}, "60+30 60-31 ", "60 "},  // the first frame's input: the count starts at 1
      {2, {{59, PM_CROSS}}, "118+30 118-31 ", "118 "},  // a frame before the limit
      {2, {{60, PM_CROSS}}, "119+30 119-31 ", "119 "},  // in the limit's frame
      {2, {{61, PM_START}}, "60+30 60-31 ", "60 120 "},  // a frame after it: the attract goes on
      {2, {{62, PM_DOWN}}, "60+30 60-31 62-30 62+31 121+30 121-31 ", "60 121 "},  // two after: reversed
      {2, {{62, PM_DOWN}, {63, PM_CROSS}}, "60+30 60-31 62-30 62+31 122+30 122-31 ", "60 122 "},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::to_string(c.secs) + " " + c.changes);
    trace.clear();
    Start(IdleFrames(c.secs));
    EXPECT_EQ(RunFrames(125, c.presses, {30, 31}), c.changes);
    EXPECT_EQ(FramesOf("title idle, fade in 30"), c.fadeIns);
    vkGame.Stop();
  }
}

// The attract's fade act may end by itself: the quiet frames after the
// limit do not start it again (the count passes the limit once). Either
// act may be left out, as the dashboard's idle act names only its fade-out
// act: input then only starts that one.
TEST_F(TitleFrames, AfterTheLimitTheActsAreLeftAloneAndEitherMayBeMissing) {
  Start(IdleFrames(1));
  EXPECT_EQ(RunFrames(100, {}, {30, 31},
                      [&](int f) {
                        if (f == 35) Obj<VKAct>(30)->Deactivate(0);
                        if (f == 40) Obj<VKAct>(31)->Activate(0);
                      }),
            "30+30 30-31 35-30 40+31 ");
  vkGame.Stop();

  // The dashboard's: no idle time, a fade-out act only.
  Start(IdleFrames(0, 0, 31));
  EXPECT_EQ(RunFrames(6, {{3, PM_CROSS}, {5, PM_SQUARE}}, {30, 31},
                      [&](int f) {
                        if (f == 2 || f == 4) Obj<VKAct>(31)->Deactivate(0);
                      }),
            "2-31 3+31 4-31 5+31 ");
  vkGame.Stop();

  // A fade-out act only: stopped at the limit, started by input after it.
  Start(IdleFrames(1, 0, 31));
  EXPECT_EQ(RunFrames(40, {{33, PM_CROSS}}, {30, 31}), "30-31 33+31 ");
  vkGame.Stop();

  // A fade-in act only: started at the limit, stopped by input after it.
  Start(IdleFrames(1, 30, 0));
  EXPECT_EQ(RunFrames(40, {{33, PM_CROSS}}, {30, 31}), "30+30 33-30 ");
  vkGame.Stop();
}

// Through the frame loop: the title up for frames without START opens
// nothing; START opens the menu brick in its frame, whether or not the
// brick has acts, and ends the loop.
TEST_F(TitleFrames, OnlyStartAtTheTitleOpensTheMenu) {
  for (bool acts : {true, false}) {
    SCOPED_TRACE(acts);
    trace.clear();
    std::string level = LoopLevel(acts ? "13" : "16");
    level.insert(level.rfind("end\n"), "  child VKBrick 16\n    flags 0x10\n  end\n");
    auto swap = [&](const std::string &from, const std::string &to) {
      level.replace(level.find(from), from.size(), to);
    };
    swap("VKBrick 12\n    flags 0x10", "VKBrick 12\n    flags 0x12");  // the title up from the start
    swap("act PMenuLoop 20\n", "act PMenuLoop 20\n    flags 0x2\n");
    Start(level);
    const int menu = acts ? 13 : 16;
    EXPECT_EQ(RunFrames(8, {{6, PM_START}}, {20, menu, 14, 15}),
              acts ? "6-20 6+13 6+14 " : "6-20 6+16 ");
    EXPECT_EQ(FramesOf("title loop fades the music, opens menu " + std::to_string(menu)), "6 ") << Lines();
    EXPECT_EQ(Count("title loop fades the music"), 1) << Lines();
    vkGame.Stop();
  }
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
