// The menu mechanics shared by the front end, the 50/60 Hz choice, the
// count-down and the start-up check slots.
#include "GAME/frontend/pmenu.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "GAME/gametest.h"
#include "GAME/padframes.h"
#include "GAME/dialog/textmodel.h"
#include "VK/vksound.h"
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

namespace {

// The main page run through the frame loop. Its ids: the On brick 60 (act
// 70, on from the start); the entry boards 61..64 (m_MainSprite1..4) and
// 65 (m_MainSprite5, the other form of entry 0), each with its highlight
// act 71..75; the Off brick 66 (act 76); the start brick 67 (act 77); the
// level select's On brick 68 (acts 78, 79); the options' On brick 69; the
// title brick 80 (acts 81, 82); the rings 83..86 and their act 87; the
// sounds 88 (ok), 89 (cancel), 90 (move); the player's name board 95 under
// the brick 91 (acts 92 and 94 on, 93 off); a text board 97 elsewhere; an
// act 98 to stand for a load wrapper; the menu act 50, running from the
// start, its deactivation target 96.
enum : int {
  kMainOn = 60, kSprite1 = 61, kSprite5 = 65, kMainOff = 66, kToStart = 67, kLoadOn = 68, kOptionsOn = 69,
  kToTitle = 80, kRing1 = 83, kRingAct = 87, kOk = 88, kCancel = 89, kMove = 90, kNameParent = 91, kName = 95,
  kMenuOff = 96, kOtherBoard = 97,
};

std::string MainBoard(int id, int act) {
  return "  child JQTextModel " + std::to_string(id) + "\n    flags 0x12\n    prop JQTextModel.text text \"ENTRY\"\n"
         "    prop JQTextModel.dispw int 5\n    prop JQTextModel.disph int 1\n"
         "    prop JQTextModel.charw int 16\n    prop JQTextModel.charh int 16\n" +
         (act ? "    act VKAct " + std::to_string(act) + "\n    end\n" : std::string()) + "  end\n";
}

std::string Bricks(int id, int flags, std::vector<int> acts, std::vector<int> actFlags = {}) {
  std::string s = "  child VKBrick " + std::to_string(id) + "\n    flags " + std::to_string(flags) + "\n";
  for (size_t i = 0; i < acts.size(); i++)
    s += "    act VKAct " + std::to_string(acts[i]) + "\n" +
         (i < actFlags.size() && actFlags[i] ? "      flags " + std::to_string(actFlags[i]) + "\n" : "") + "    end\n";
  return s + "  end\n";
}

std::string MainPageLevel() {
  std::string s = "world VKWorld 1\n  flags 0x12\n" + Bricks(kMainOn, 0x12, {70});
  for (int i = 0; i < 5; i++) s += MainBoard(61 + i, 71 + i);
  s += Bricks(kMainOff, 0x10, {76}) + Bricks(kToStart, 0x10, {77}) + Bricks(kLoadOn, 0x10, {78, 79}) +
       Bricks(kOptionsOn, 0x10, {}) + Bricks(kToTitle, 0x10, {81, 82});
  for (int i = 0; i < 4; i++) s += Bricks(kRing1 + i, i == 2 ? 0x12 : 0x10, {});
  for (int id : {kOk, kCancel, kMove}) s += "  child VKSound " + std::to_string(id) + "\n    flags 0x10\n  end\n";
  s += "  child VKBrick 91\n    flags 0x12\n    act VKAct 92\n      flags 2\n    end\n    act VKAct 93\n    end\n"
       "    act VKAct 94\n      flags 2\n    end\n" +
       MainBoard(kName, 0) + "  end\n" + MainBoard(kOtherBoard, 0);
  s += "  act VKAct 87\n  end\n  act VKAct 96\n  end\n  act VKAct 98\n  end\n"
       "  act PNewMenu 50\n    flags 0x2\n    prop VKAct.m_OnDeactivate id 96\n";
  const std::pair<const char *, int> props[] = {
      {"m_MainMenuOn", kMainOn},   {"m_MainSprite1", 61},       {"m_MainSprite2", 62},
      {"m_MainSprite3", 63},       {"m_MainSprite4", 64},       {"m_MainSprite5", kSprite5},
      {"m_MainMenuOff", kMainOff}, {"m_ChangeToStart", kToStart}, {"m_LoadOn", kLoadOn},
      {"m_OptionsOn", kOptionsOn}, {"m_ChangeToTitleScreen", kToTitle}, {"m_MainRing1", 83},
      {"m_MainRing2", 84},         {"m_MainRing3", 85},         {"m_MainRing4", 86},
      {"m_MainRingAct", kRingAct}, {"m_OkSound", kOk},          {"m_CancelSound", kCancel},
      {"m_MoveSound", kMove},      {"m_PlayerName", kName}};
  for (const auto &p : props) s += "    prop PNewMenu." + std::string(p.first) + " id " + std::to_string(p.second) + "\n";
  return s + "  end\nend\n";
}

// The music as the main page sees it: fading while `fading` is set, each
// stop counted.
class FadingMusic : public VKSoundSystem {
 public:
  bool fading = false;
  int stops = 0;
  int Init() override { return 1; }
  void Exit() override {}
  int IsMusicFading() override { return fading ? 1 : 0; }
  int StopMusic() override {
    stops++;
    return 1;
  }
};

class MainPage : public PadFrames {
 protected:
  FadingMusic music;
  void SetUp() override {
    PadFrames::SetUp();
    vkSoundSystem = &music;
  }
  void TearDown() override {
    vkGame.m_GameProgress = 0;
    LoadSelected = LoadTop = 0;
    PadFrames::TearDown();
  }
  PNewMenu *Menu() { return Obj<PNewMenu>(50); }
  int NoRender(int id) { return Obj<JQTextModel>(id)->norender; }
  // A board's colour as "r g b".
  std::string Colour(int id) {
    auto *t = static_cast<JQTextModelProps *>(Obj<JQTextModel>(id)->GetProps());
    return std::to_string((int)t->colr) + " " + std::to_string((int)t->colg) + " " + std::to_string((int)t->colb);
  }
  std::string Colours() {
    std::string s;
    for (int id : {61, 65, 62, 63, 64}) s += Colour(id) + (id == 64 ? "" : "|");
    return s;
  }
};

}  // namespace

// Entry 0 shows as "new game" (m_MainSprite1 drawn, m_MainSprite5 not)
// while no progress is recorded, as "continue" (the other way round) once
// there is some; both forms take the entry's highlight and colour. The
// page's entry also sets the player name's parent to its second act alone.
TEST_F(MainPage, TheFirstEntryShowsTheFormOfTheGame) {
  struct Case {
    int32_t progress;
    int sprite1, sprite5;  // norender
  } cases[] = {{0, 0, 1}, {1, 1, 0}, {0x7000, 1, 0}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.progress);
    vkGame.m_GameProgress = c.progress;
    Start(MainPageLevel());
    Obj<JQTextModel>(kSprite1)->norender = 7;  // neither form decided before the page's entry
    Obj<JQTextModel>(kSprite5)->norender = 7;
    EXPECT_EQ(RunFrames(2, {}, {kMainOn + 10, 92, 93, 94}), "2+70 2-92 2+93 2-94 ");
    EXPECT_EQ(Menu()->menustatus, 1);
    EXPECT_EQ(NoRender(kSprite1), c.sprite1);
    EXPECT_EQ(NoRender(kSprite5), c.sprite5);
    EXPECT_EQ(RunFrames(1, {}, {71, 75, 72}), "1+71 1+75 ");
    // Selected yellow-ish, normal grey, entry 3 dimmed.
    EXPECT_EQ(Colours(), "100 100 0|100 100 0|127 127 127|127 127 127|32 32 32");
    EXPECT_EQ(NoRender(kSprite1), c.sprite1);  // the run leaves the forms alone
    EXPECT_EQ(NoRender(kSprite5), c.sprite5);
    vkGame.Stop();
  }
  // A name whose parent has a single act: it goes off, and nothing else.
  std::string level = MainPageLevel();
  const std::string acts = "    act VKAct 93\n    end\n    act VKAct 94\n      flags 2\n    end\n";
  level.erase(level.find(acts), acts.size());
  Start(level);
  EXPECT_EQ(RunFrames(3, {}, {92, 93, 94}), "2-92 ");
  EXPECT_EQ(Menu()->menustatus, 1);
}

// Held down, the choice moves with the move sound at once, 11 and 16
// frames later and stops on entry 3; the highlight follows in the next
// frame (the page refreshes it before it reads the pad), entry 3 dimmed (64
// selected, 32 not). A stick let go to 8192 still holds the repeat, below
// it lets go.
TEST_F(MainPage, TheHighlightAndItsColours) {
  Start(MainPageLevel());
  RunFrames(3, {}, {});
  std::vector<std::pair<int, uint32_t>> down;
  for (int f = 1; f <= 25; f++) down.push_back({f, PM_DOWN});
  EXPECT_EQ(RunFrames(25, down, {71, 75, 72, 73, 74}), "2-71 2-75 2+72 13-72 13+73 18-73 18+74 ");
  EXPECT_EQ(FramesOf("menu sound 90"), "1 12 17 ");
  RunFrames(1, {}, {});
  EXPECT_EQ(Colours(), "127 127 127|127 127 127|127 127 127|127 127 127|64 64 64");
  // The highlight is set when the choice moves, not every frame: an entry's
  // act that ends by itself stays ended.
  Obj<VKAct>(74)->Deactivate(0);
  EXPECT_EQ(RunFrames(20, {}, {71, 72, 73, 74}), "");
  // Held up, back to entry 0 at the same pace.
  std::vector<std::pair<int, uint32_t>> up;
  for (int f = 1; f <= 25; f++) up.push_back({f, PM_UP});
  EXPECT_EQ(RunFrames(25, up, {71, 75, 72, 73}), "2+73 13+72 13-73 18+71 18+75 18-72 ");
  EXPECT_EQ(Menu()->main_selected, 0);
  RunFrames(3, {{2, PM_DOWN}}, {});
  // The stick: down past 8192 starts; held at 8192 the repeat runs on (a
  // step after 11 frames), at 8191 it stops.
  for (int hold : {8192, 8191}) {
    SCOPED_TRACE(hold);
    for (int i = 0; i < 3 && Menu()->main_selected > 1; i++) RunFrames(2, {{1, PM_UP}}, {});
    ASSERT_EQ(Menu()->main_selected, 1);
    RunFrames(2, {}, {});
    int moved = 0;
    for (int f = 1; f <= 12; f++) {
      pad->axes[PM_AXIS_V] = f == 1 ? 9000 : hold;
      RunFrames(1, {}, {});
      if (Menu()->main_selected == 3) moved = f;
    }
    EXPECT_EQ(moved, hold == 8192 ? 12 : 0);
    pad->axes[PM_AXIS_V] = 0;
    RunFrames(3, {}, {});
    EXPECT_EQ(Menu()->main_selected, hold == 8192 ? 3 : 2);
  }
  pad->axes[PM_AXIS_V] = 0;
}

// Cancel leaves for the title (its brick and first act, the cancel sound,
// the menu act ended through its target) only while the music is not
// fading, and only after the 15 frames of the lock; while it fades the page
// does not stop the music either, once it has faded it stops it every frame.
TEST_F(MainPage, CancelIsIgnoredWhileTheMusicFades) {
  struct Case {
    int fadingUntil;  // the last frame the music fades (0: never)
    int press;        // the frame cancel is pressed in
    int leaves;       // the frame the page leaves in (0: not within 40)
  } cases[] = {{29, 20, 0}, {29, 29, 0}, {29, 30, 30}, {29, 38, 38}, {0, 15, 0}, {0, 16, 16}};
  for (const Case &c : cases) {
    SCOPED_TRACE(std::to_string(c.fadingUntil) + " " + std::to_string(c.press));
    music.fading = c.fadingUntil > 0;
    music.stops = 0;
    Start(MainPageLevel());
    std::string stops;
    int counted = 0;
    const std::string changes =
        RunFrames(40, {{c.press, PM_CANCEL}}, {kToTitle, 81, 82, 50, kMenuOff}, [&](int f) {
          if (f == c.fadingUntil) music.fading = false;
          if (music.stops != counted) stops += std::to_string(f) + " ";
          counted = music.stops;
        });
    if (c.leaves) {
      const std::string f = std::to_string(c.leaves);
      EXPECT_EQ(changes, f + "+80 " + f + "+81 " + f + "-50 " + f + "+96 ");
      EXPECT_EQ(FramesOf("menu sound 89"), f + " ");
    } else {
      EXPECT_EQ(changes, "");
      EXPECT_EQ(FramesOf("menu sound 89"), "");
    }
    // Stopped in each frame of the page's run (from frame 3) once not fading.
    std::string want;
    const int last = c.leaves ? c.leaves : 40;
    for (int f = c.fadingUntil ? c.fadingUntil + 1 : 3; f <= last; f++) want += std::to_string(f) + " ";
    EXPECT_EQ(stops, want);
    vkGame.Stop();
  }
}

// START (or the confirm button after the lock) on entry 0: the start
// brick alone (not its act), the ok sound, ring 1 on and the others off,
// the ring act; 32 frames later every text board goes off and the game's
// level is asked for (here of a load wrapper). Entry 1 opens the level select: the Off brick and
// its first act, the ok sound, ring 2; the page's On brick 30 frames later
// with its first act, its choice moved off a level that is not open, and
// the list 30 frames after that.
TEST_F(MainPage, StartAndLevelSelectFromTheMainPage) {
  Level("sea", kWorld);
  Level("menu", MainPageLevel());
  Config("#start\nmenu\n#levels\nSea:sea\n");
  StartLevel("menu");
  BindPad();
  vkGame.m_LoadWrapperID = 98;
  const std::vector<int> watch = {kToStart, 77, 83, 84, 85, 86, kRingAct, kSprite1, kName, kOtherBoard, 98};
  EXPECT_EQ(RunFrames(4, {{4, PM_START}}, watch), "4+67 4+83 4-85 4+87 ");
  EXPECT_EQ(FramesOf("menu sound 88"), "4 ");
  EXPECT_EQ(Menu()->menustatus, 253);
  EXPECT_EQ(RunFrames(31, {{10, PM_START}}, watch), "");
  EXPECT_STREQ(vkGame.m_WrapperName, "");
  EXPECT_EQ(RunFrames(1, {}, watch), "1-61 1-95 1-97 1+98 ");  // the load wrapper takes the request
  EXPECT_EQ(Menu()->menustatus, 255);
  EXPECT_STREQ(vkGame.m_WrapperName, "sea");
  vkGame.m_LoadWrapperID = 0;
  vkGame.SetWrapperName("");
  vkGame.Stop();

  Start(MainPageLevel());
  Config("#start\nplay\n#levels\n!Menu:play\n!One:one\nTwo:two\nThree:three\n");
  ZuvoGame::ClrEasyAccess();
  LoadSelected = 3;  // left on a level that is not open
  const std::vector<int> pages = {kMainOff, 76, 83, 84, 85, 86, kRingAct, kLoadOn, 78, 79};
  EXPECT_EQ(RunFrames(5, {{3, PM_DOWN}, {5, PM_START}}, pages), "5+66 5+76 5+84 5-85 5+87 ");
  EXPECT_EQ(FramesOf("menu sound 88"), "5 ");
  EXPECT_EQ(Menu()->menustatus, 2);
  EXPECT_EQ(Menu()->nextmenu, 4);
  EXPECT_EQ(RunFrames(31, {}, pages), "30+68 31+78 ");
  EXPECT_EQ(Menu()->menustatus, 3);
  EXPECT_EQ(LoadSelected, 1);  // the nearest open level above
  std::string states;
  RunFrames(30, {}, {}, [&](int f) {
    if (Menu()->menustatus == 4 && states.empty()) states = std::to_string(f);
  });
  EXPECT_EQ(states, "29");
  vkGame.Stop();
}

// Entry 2 opens the options with their first entry chosen: the Off brick
// and its first act, the ok sound and ring 3; the options' On brick 30
// frames later.
TEST_F(MainPage, TheOptionsFromTheMainPage) {
  Start(MainPageLevel());
  RunFrames(3, {}, {});
  Menu()->options_selected = 2;
  Obj<VKBrick>(85)->ClrFlag(VKF_ACTIVE);
  Obj<VKBrick>(86)->SetFlag(VKF_ACTIVE);
  const std::vector<int> pages = {kMainOff, 76, 83, 84, 85, 86, kRingAct, kOptionsOn};
  EXPECT_EQ(RunFrames(5, {{1, PM_DOWN}, {3, PM_DOWN}, {5, PM_CROSS}}, pages), "5+66 5+76 5+85 5-86 5+87 ");
  EXPECT_EQ(FramesOf("menu sound 88"), "5 ");
  EXPECT_EQ(Menu()->options_selected, 0);
  EXPECT_EQ(Menu()->nextmenu, 7);
  EXPECT_EQ(RunFrames(30, {}, pages), "30+69 ");
  EXPECT_EQ(Menu()->menustatus, 6);
}

// The level select comes up on the level chosen last time, held to the
// list and moved up to the nearest open level (the first one at worst).
TEST_F(MainPage, TheLevelSelectStartsOnAnOpenLevel) {
  struct Case {
    const char *levels;
    int32_t before, after;
  } cases[] = {
      {"!Menu:play\n!One:one\nTwo:two\nThree:three\n", 3, 1},
      {"!Menu:play\n!One:one\nTwo:two\nThree:three\n", 9, 1},
      {"!Menu:play\nOne:one\nTwo:two\n", 2, 0},
      {"!Menu:play\nOne:one\nTwo:two\n", -2, 0},
      {"!Menu:play\n!One:one\n!Two:two\n", 2, 2},
      {"!Menu:play\n!One:one\n!Two:two\n", 5, 2},
  };
  ZuvoGame::ClrEasyAccess();
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.levels) + std::to_string(c.before));
    Start(MainPageLevel());
    Config(std::string("#start\nplay\n#levels\n") + c.levels);
    LoadSelected = c.before;
    RunFrames(35, {{3, PM_DOWN}, {5, PM_START}}, {});
    ASSERT_EQ(Menu()->menustatus, 3);
    EXPECT_EQ(LoadSelected, c.after);
    vkGame.Stop();
  }
}

// The menu waits in state -1 until its main page or its card page is on;
// with both on, the card page wins.
TEST_F(MainPage, TheMenuWaitsForItsPage) {
  struct Case {
    bool main, card;
    int state;
  } cases[] = {{false, false, -1}, {true, false, 0}, {false, true, 23}, {true, true, 23}};
  for (const Case &c : cases) {
    SCOPED_TRACE(std::to_string(c.main) + " " + std::to_string(c.card));
    std::string level = MainPageLevel();
    auto swap = [&](const std::string &from, const std::string &to) { level.replace(level.find(from), from.size(), to); };
    swap("child VKBrick 60\n    flags 18", std::string("child VKBrick 60\n    flags ") + (c.main ? "18" : "16"));
    swap("child VKBrick 69\n    flags 16", std::string("child VKBrick 69\n    flags ") + (c.card ? "18" : "16"));
    swap("prop PNewMenu.m_OptionsOn id 69", "prop PNewMenu.m_QSMenuOn id 69");
    Start(level);
    RunFrames(1, {}, {});
    EXPECT_EQ(Menu()->menustatus, c.state);
    vkGame.Stop();
  }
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
