// The menu mechanics shared by the front end, the 50/60 Hz choice, the
// count-down and the start-up check slots.
#include "GAME/frontend/pmenu.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "GAME/gametest.h"
#include "VK/vkinput.h"
#include "VK/vkobjwiz.h"
#include "platform/ee/trace.h"

namespace {
namespace pmenu_test {

namespace {

class Menu : public Game {
 protected:
  void Hold(uint32_t bits, int h = 0, int v = 0) {
    In()->buttonold = In()->button;
    In()->button = bits;
    In()->axis[PM_AXIS_H] = h;
    In()->axis[PM_AXIS_V] = v;
  }
  bool On(int id) {
    VKBase *o = VKBase::GetObj(id);
    return o && o->IsOnFlag(VKF_ACTIVE);
  }
};

const PMenuDirection kList = {PM_AXIS_V, PM_UP, PM_DOWN, 1, 1, 8192};

}  // namespace

// Held down: moves at frames 0, 11, 16 and 21 and none at the bound (the
// counter standing still there); reversing keeps the counter, so a repeat at
// the fast rate goes on at once the other way; letting go stops it.
TEST_F(Menu, TheRepeatMovesAtZeroElevenSixteen) {
  Play(kWorld);
  int32_t mover = 0, counter = 0, s = 0;
  std::vector<int> moves;
  for (int frame = 0; frame < 30; frame++) {
    Hold(PM_DOWN);
    int ticked = 0;
    if (PMenuRepeat(In(), kList, mover, counter, s, 0, 3, &ticked)) moves.push_back(frame);
    if (frame >= 22) {
      EXPECT_EQ(ticked, 0) << frame;  // at the bound: nothing, the counter included
    }
  }
  EXPECT_EQ(moves, (std::vector<int>{0, 11, 16}));
  EXPECT_EQ(s, 3);
  // Down then up at the fast rate: the counter carries over.
  mover = 0;
  s = 5;
  moves.clear();
  Hold(0);
  for (int frame = 0; frame < 25; frame++) {
    Hold(frame < 17 ? PM_DOWN : PM_UP);
    int step = PMenuRepeat(In(), kList, mover, counter, s, 0, 10, nullptr);
    if (step) moves.push_back(step * frame);
  }
  EXPECT_EQ(moves, (std::vector<int>{0, 11, 16, -21}));
  // The stick: pushed past 8192 starts, below the release limit stops.
  mover = 0;
  s = 0;
  Hold(0, 0, 9000);
  EXPECT_EQ(PMenuRepeat(In(), kList, mover, counter, s, 0, 3, nullptr), 1);
  Hold(0, 0, 8000);
  PMenuRepeat(In(), kList, mover, counter, s, 0, 3, nullptr);
  EXPECT_EQ(mover, 0);
}

// Highlight on: the first act; off: first and second off, third on,
// stopping at the first missing act.
TEST_F(Menu, SpriteActionsOnAnEntry) {
  Play("world VKWorld 1\n  flags 0x12\n  child VKBrick 2\n    flags 0x12\n"
       "    act VKAct 3\n    end\n    act VKAct 4\n      flags 0x2\n    end\n    act VKAct 5\n    end\n  end\n"
       "  child VKBrick 6\n    flags 0x12\n    act VKAct 7\n      flags 0x2\n    end\n  end\nend\n");
  Frame();
  ActivateSpriteActions(Obj<VKBrick>(2));
  EXPECT_TRUE(On(3) && On(4) && !On(5));
  DeactivateSpriteActions(Obj<VKBrick>(2));
  EXPECT_TRUE(!On(3) && !On(4) && On(5));
  DeactivateSpriteActions(Obj<VKBrick>(6));
  EXPECT_FALSE(On(7));
  ActivateSpriteActions(nullptr);
  DeactivateSpriteActions(nullptr);
}

namespace {
// Three entries (bricks 10, 11, 12, each with a highlight act 20, 21, 22),
// the choice act 30 and the three confirm targets 40, 41, 42.
std::string FreqLevel() {
  std::string s = "world VKWorld 1\n  flags 0x12\n";
  for (int i = 0; i < 3; i++)
    s += "  child VKBrick " + std::to_string(10 + i) + "\n    flags 0x12\n    act VKAct " + std::to_string(20 + i) +
         "\n    end\n  end\n";
  s += "  act PFreqMenu 30\n    prop PFreqMenu.m_50Hz id 10\n    prop PFreqMenu.m_60Hz id 11\n"
       "    prop PFreqMenu.m_Test id 12\n    prop PFreqMenu.m_50HzAct id 40\n"
       "    prop PFreqMenu.m_60HzAct id 41\n    prop PFreqMenu.m_TestAct id 42\n  end\n";
  for (int id = 40; id <= 42; id++) s += "  act VKAct " + std::to_string(id) + "\n  end\n";
  return s + "end\n";
}
}  // namespace

// The page starts on the first entry; held right reaches the test entry in
// its 12th frame and stays; START does not confirm, the cross does, even in
// the first frame.
TEST_F(Menu, TheFrequencyChoice) {
  Play(FreqLevel());
  auto *menu = Obj<PFreqMenu>(30);
  menu->Activate(0);
  Hold(0);
  menu->Execute();
  EXPECT_TRUE(On(20) && !On(21) && !On(22));
  int reached = 0;
  for (int frame = 1; frame <= 20; frame++) {
    Hold(PM_RIGHT);
    menu->Execute();
    if (menu->selected == 2 && !reached) reached = frame;
  }
  EXPECT_EQ(reached, 12);
  EXPECT_EQ(menu->selected, 2);
  Hold(0);
  menu->Execute();
  EXPECT_TRUE(!On(20) && !On(21) && On(22));
  Hold(PM_START);
  menu->Execute();
  EXPECT_TRUE(On(30));
  EXPECT_FALSE(On(42));
  // A fresh page confirmed at once with the cross.
  menu->Deactivate(0);
  menu->Activate(0);
  Hold(PM_CONFIRM);
  menu->Execute();
  EXPECT_FALSE(On(30));
  EXPECT_TRUE(On(40));
  EXPECT_FALSE(On(41) || On(42));
}

// The 60 Hz test always takes the not-supported branch; the frequency slot
// only fires its deactivation target.
TEST_F(Menu, SixtyHertzBranchAndFrequencySlot) {
  Play("world VKWorld 1\n  flags 0x12\n"
       "  act Is60HzSupported 10\n    prop Is60HzSupported.m_Supported id 11\n"
       "    prop Is60HzSupported.m_NotSupported id 12\n  end\n  act VKAct 11\n  end\n  act VKAct 12\n  end\n"
       "  act ChangeFreq 13\n    prop VKAct.m_OnDeactivate id 14\n  end\n  act VKAct 14\n  end\n"
       "  act PCTRLFirstCheck 15\n    prop VKAct.m_OnActivate id 16\n  end\n  act VKAct 16\n  end\n"
       "  act PJapanQSTest 17\n  end\nend\n");
  Obj<VKAct>(10)->Activate(0);
  EXPECT_TRUE(On(12));
  EXPECT_FALSE(On(11) || On(10));
  Obj<VKAct>(13)->Activate(0);
  EXPECT_TRUE(On(14));
  EXPECT_FALSE(On(13));
  Obj<VKAct>(15)->Activate(0);
  EXPECT_TRUE(On(15) && On(16));
  Obj<VKAct>(17)->Activate(0);
  EXPECT_TRUE(On(17));
}

// The count-down: 5 for m_Delay frames, then 4, 3 and 2 for m_Delay + 1
// frames each, firing with the 1; with m_Delay 0 the 5 is overwritten in the
// activation frame. The same without a board.
TEST_F(Menu, TheCountDown) {
  struct Case {
    int delay;
    const char *shown;
    int fires;
  } cases[] = {{2, "5 . 4 . . 3 . . 2 . . 1 ", 12}, {0, "4 3 2 1 ", 4}};
  for (const Case &c : cases) {
    Play("world VKWorld 1\n  flags 0x12\n  child VKBrick 2\n    flags 0x12\n"
         "    act PTestCounter 10\n      prop PTestCounter.m_Delay int " + std::to_string(c.delay) +
         "\n      prop VKAct.m_OnDeactivate id 11\n    end\n    act VKAct 11\n    end\n  end\nend\n");
    Frame();
    plat::trace_capture(true);
    Obj<VKAct>(10)->SetFlag(VKF_ACTIVE);
    std::string shown;
    int fired = 0;
    for (int frame = 1; frame <= 20 && !fired; frame++) {
      Frame();
      std::string t = plat::trace_take();
      size_t at = t.rfind("game: count-down ");
      shown += at == std::string::npos ? ". " : t.substr(at + 17, 1) + " ";
      if (On(11)) fired = frame;
    }
    plat::trace_capture(false);
    EXPECT_EQ(fired, c.fires);
    EXPECT_EQ(shown, c.shown);  // the last digit written in each frame
    EXPECT_FALSE(On(10));
    vkGame.Stop();
  }
}

namespace {
// The main page: On 60 (active), Off 65, options On 66, start brick 67;
// entries 61..64, each with a highlight act 71..74; the menu act 50; a
// second level "sea" as the game's first level.
std::string MainMenuLevel() {
  std::string s = "world VKWorld 1\n  flags 0x12\n  child VKBrick 60\n    flags 0x12\n"
                  "    act VKAct 70\n    end\n  end\n";
  for (int i = 0; i < 4; i++)
    s += "  child VKBrick " + std::to_string(61 + i) + "\n    flags 0x12\n    act VKAct " + std::to_string(71 + i) +
         "\n    end\n  end\n";
  s += "  child VKBrick 65\n    flags 0x10\n    act VKAct 75\n    end\n  end\n"
       "  child VKBrick 66\n    flags 0x10\n  end\n  child VKBrick 67\n    flags 0x10\n  end\n"
       "  act PNewMenu 50\n    prop PNewMenu.m_MainMenuOn id 60\n    prop PNewMenu.m_MainMenuOff id 65\n"
       "    prop PNewMenu.m_OptionsOn id 66\n    prop PNewMenu.m_ChangeToStart id 67\n";
  for (int i = 0; i < 4; i++)
    s += "    prop PNewMenu.m_MainSprite" + std::to_string(i + 1) + " id " + std::to_string(61 + i) + "\n";
  return s + "  end\nend\n";
}
}  // namespace

// Held down on the main page: entries 1, 2 and 3 at +0, +11 and +16, then
// nothing; the confirm flag is held back for 15 frames after activation.
TEST_F(Menu, TheMainPageMovesAndLocks) {
  Play(MainMenuLevel());
  auto *menu = Obj<PNewMenu>(50);
  menu->Activate(0);
  Hold(0);
  menu->Execute();  // -1: the main page is on
  EXPECT_EQ(menu->menustatus, 0);
  menu->Execute();  // entry
  EXPECT_EQ(menu->menustatus, 1);
  EXPECT_TRUE(On(70));
  menu->Execute();  // first highlight
  EXPECT_TRUE(On(71) && !On(72));
  Hold(PM_CONFIRM);
  menu->Execute();  // inside the lock: ignored
  EXPECT_EQ(menu->menustatus, 1);
  std::vector<int> moved;
  Hold(0);
  menu->Execute();
  for (int frame = 0; frame < 25; frame++) {
    int before = menu->main_selected;
    Hold(PM_DOWN);
    menu->Execute();
    if (menu->main_selected != before) moved.push_back(frame);
  }
  EXPECT_EQ(moved, (std::vector<int>{0, 11, 16}));
  EXPECT_EQ(menu->main_selected, 3);
  Hold(0);
  menu->Execute();
  EXPECT_TRUE(On(74) || !On(71));
  // Entry 3 cannot be chosen; back up to entry 2, where START opens the options.
  Hold(PM_START);
  menu->Execute();
  EXPECT_EQ(menu->menustatus, 1);
  Hold(PM_UP);
  menu->Execute();
  EXPECT_EQ(menu->main_selected, 2);
  Hold(PM_START);
  menu->Execute();
  EXPECT_EQ(menu->menustatus, 2);
  EXPECT_EQ(menu->nextmenu, 7);
  EXPECT_TRUE(Obj<VKBrick>(65)->IsOnFlag(VKF_ACTIVE) && On(75));
  Hold(0);
  for (int frame = 1; frame < 30; frame++) menu->Execute();
  EXPECT_EQ(menu->menustatus, 2);
  menu->Execute();  // the wait's 30th frame
  EXPECT_EQ(menu->menustatus, 6);
  EXPECT_TRUE(Obj<VKBrick>(66)->IsOnFlag(VKF_ACTIVE));
}

// START on entry 0 works inside the lock and loads the game's current level
// 32 frames later; a second press meanwhile changes nothing.
TEST_F(Menu, StartLoadsTheCurrentLevelAfter32Frames) {
  Level("sea", kWorld);
  Level("menu", MainMenuLevel());
  Config("#start\nmenu\n#levels\nSea:sea\n");
  StartLevel("menu");
  auto *menu = Obj<PNewMenu>(50);
  menu->Activate(0);
  Hold(0);
  menu->Execute();
  menu->Execute();
  Hold(PM_START);
  menu->Execute();
  EXPECT_EQ(menu->menustatus, 253);
  EXPECT_TRUE(Obj<VKBrick>(67)->IsOnFlag(VKF_ACTIVE));
  for (int frame = 1; frame < 32; frame++) {
    Hold(frame == 5 ? (uint32_t)PM_START : 0u);
    menu->Execute();
    EXPECT_EQ(vkGame.m_DelayedFlags & 1, 0) << frame;
  }
  menu->Execute();
  EXPECT_EQ(menu->menustatus, 255);
  EXPECT_EQ(vkGame.m_DelayedFlags & 1, 1);
  EXPECT_STREQ(vkGame.m_szDelayedName, "sea");
  vkGame.m_DelayedFlags = 0;
}

// The runs of ids the main menu reads by position: entry i of each run is
// the field registered under the run's name with i + 1.
TEST_F(Game, MainMenuIdRunsAreTheirNamedFields) {
  PNewMenuProps t;
  struct Run {
    const char *prefix;
    const PNewMenuProps::Run *run;
    int n;
  };
  for (Run r : {Run{"m_Snd", PNewMenuProps::kSoundRun, 20}, Run{"m_QS", PNewMenuProps::kSlotRun, 8},
                Run{"m_Pre", PNewMenuProps::kPictureRun, 38}, Run{"m_NewGame", PNewMenuProps::kGameRun, 7}})
    for (int i = 0; i < r.n; i++) {
      const std::string name = r.prefix + std::to_string(i + 1);
      VKPropInfo *p = vkObjWizard.FindPropInfo("PNewMenu", name.c_str(), 0);
      ASSERT_NE(p, nullptr) << name;
      const VKProperty *field = &t.At(r.run, i);
      EXPECT_EQ(p->m_Props(&t), field) << name;
    }
}

}  // namespace pmenu_test
}  // namespace
