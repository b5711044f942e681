// Levels, access, progress and help texts: the level list as the menus see
// it, the bookkeeping of level exits, new games and the game state kept
// around demo levels, the help queue and the code entry.
#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <string>

#include "GAME/gametest.h"
#include "GAME/core/zuvogame.h"
#include "PS2/ps2ren.h"
#include "VK/vkexec.h"
#include "VK/vkfog.h"
#include "VK/vksstor.h"

namespace {
namespace progress_test {

namespace {

// Levels 0 to 69 ("lN"): 0 always accessible, 7 and 66 open from a new
// game on, 40 the last level.
std::string LongList() {
  std::string s = "#levels\n";
  for (int i = 0; i < 70; i++) {
    const char *flag = i == 0 ? "!" : (i == 7 || i == 66) ? "%" : i == 40 ? "$" : "";
    s += std::string(flag) + "L" + std::to_string(i) + ":l" + std::to_string(i) + "\n";
  }
  return s;
}

int32_t HashOf(int i) { return (int32_t)vkExecScript.GetHash(i); }

// The progress as a list index, -1 for a new game.
int Progress() { return vkGame.m_GameProgress ? vkExecScript.FindLevelFileNameIndex(vkGame.m_GameProgress) : -1; }

// A level exit to level i through the level-exit handler.
void ExitTo(int i) {
  vkGame.SetWrapperName((vkExecScript.GetLevelFileName(i) + std::string(".vke")).c_str());
  vkGame.OnExitSaveGameState();
}

void Type(const char *text) {
  vkGame.EnterChar(0);
  for (const char *p = text; *p; p++) vkGame.EnterChar((unsigned char)*p);
}

}  // namespace

TEST_F(Game, TheLevelListAndWhatIsAccessible) {
  Config("#levels\n!Title:title\nA:a\n?Mid:mid\nB:b\n%C:c\n?Secret:s\n?Secret2:s2\n");
  vkGame.InitGameState();
  EXPECT_EQ(vkGame.GetNumLevels(), 5);  // without the trailing hidden levels
  EXPECT_STREQ(vkGame.GetLevelName(3), "B");
  EXPECT_STREQ(vkGame.GetLevelFileName(4), "c");
  EXPECT_EQ(vkGame.GetLevelFileName(7), nullptr);
  auto accessible = [] {
    std::string s;
    for (int i = -1; i <= 7; i++) s += vkGame.IsLevelAccessible(i) ? '1' : '0';
    return s;
  };
  EXPECT_EQ(accessible(), "010001000");  // -1 .. 7: the title and the new game's level
  SetBit(vkGame.m_AccessMap, 64, 3);
  SetBit(vkGame.m_AccessMap, 64, 7);  // beyond the list
  EXPECT_EQ(accessible(), "010011000");
  vkGame.SetHiddenLevelsEnabled();
  EXPECT_EQ(vkGame.GetNumLevels(), 7);
  EXPECT_EQ(accessible(), "010111110");
  vkGame.ClrHiddenLevelsEnabled();
  vkGame.SetEasyAccess();
  EXPECT_EQ(vkGame.GetNumLevels(), 7);
  EXPECT_EQ(accessible(), "011111110");
  vkGame.ClrEasyAccess();
  // The current level as an index, 0 when unknown.
  EXPECT_EQ(vkGame.GetCurrentLevelIndex(), 0);
  vkGame.m_CurrentGame = HashOf(4);
  EXPECT_EQ(vkGame.GetCurrentLevelIndex(), 4);
  EXPECT_EQ(vkGame.IsNewGame(), 1);
}

// Progress moves to the level exited to unless it lies before the progress
// level; the levels of a stage group count as one stage. The entry stored
// for the exit becomes the level's last entry where progress moves.
TEST_F(Game, ExitsMoveTheProgressByStages) {
  Config(LongList());
  struct Case {
    int progress, to;
    int entry;  // stored "Entry", -1 none
    int expected, lastEntry;
  } cases[] = {
      {3, 2, 4, 2, 4},    {3, 1, 4, 3, -1},    {3, 6, 4, 6, 4},     {6, 5, 9, 5, 9},  {5, 8, 1, 8, 1},
      {5, 4, 1, 5, -1},   {20, 19, 1, 20, -1}, {21, 20, 1, 20, 1},  {25, 24, 1, 25, -1},
      {27, 25, 2, 25, 2}, {10, 9, 1, 10, -1},  {10, 10, 1, 10, 1},  {-1, 1, 3, 1, 3},
      {3, 2, 0x105, 2, 5},  // the entry's low byte
      {3, 2, -1, 2, -1},    // no entry stored
      {3, 50, 2, 50, -1},   // no last entry from 48 on
      {3, 65, 2, 65, -1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::to_string(c.progress) + " -> " + std::to_string(c.to));
    vkGame.InitGameState();
    if (c.progress >= 0) vkGame.m_GameProgress = HashOf(c.progress);
    if (c.entry != -1) vkStorage.Backup("Entry", 1, 4, &c.entry);
    ExitTo(c.to);
    EXPECT_EQ(Progress(), c.expected);
    EXPECT_EQ(vkGame.m_CurrentGame, HashOf(c.to));
    EXPECT_EQ(c.to < 48 ? vkGame.m_LastEntry[c.to] : -1, c.lastEntry);
    // The new game's levels 0 and 7 and the one exited to, below 64.
    uint64_t access = 0x81 | (c.to < 64 ? 1ull << c.to : 0);
    EXPECT_EQ(vkGame.m_AccessMap[0], (uint32_t)access);
    EXPECT_EQ(vkGame.m_AccessMap[1], (uint32_t)(access >> 32));
    for (int i = 0; i < 48; i++) {
      if (i != c.to) {
        EXPECT_EQ(vkGame.m_LastEntry[i], -1) << i;
      }
    }
    EXPECT_TRUE(ZuvoGame::IsContinueGame());
    EXPECT_TRUE(ZuvoGame::IsOnExitSaveCalled());
    ZuvoGame::ClrOnExitSaveCalled();
  }
}

// The last level finishes the game; an always-accessible or unknown level,
// a demo level and the exit after a direct load record nothing of the
// progress.
TEST_F(Game, ExitsThatRecordNoProgress) {
  Config(LongList());
  vkGame.InitGameState();
  vkGame.m_GameProgress = HashOf(30);
  ExitTo(40);
  EXPECT_EQ(vkGame.m_GameProgress, 0);
  EXPECT_EQ(vkGame.m_GameStateFlags, ZUVO_STATE_FINISHED);
  EXPECT_EQ(vkGame.m_CurrentGame, HashOf(40));
  EXPECT_EQ(TestBit(vkGame.m_AccessMap, 64, 40), 1);

  vkGame.InitGameState();
  vkGame.m_GameProgress = HashOf(3);
  int32_t entry = 2;
  vkStorage.Backup("Entry", 1, 4, &entry);
  ExitTo(0);  // always accessible
  vkGame.SetWrapperName("nowhere");
  vkGame.OnExitSaveGameState();
  EXPECT_EQ(vkGame.m_CurrentGame, 0);
  EXPECT_EQ(vkGame.m_AccessMap[0], 0x81u);
  ZuvoGame::SetDemoGame();
  ExitTo(5);
  ZuvoGame::ClrDemoGame();
  EXPECT_EQ(vkGame.m_CurrentGame, 0);
  // After a direct load the continue flag goes: the level becomes current
  // and accessible, but neither progress nor entry is recorded.
  ZuvoGame::SetDirectLoad();
  ExitTo(5);
  EXPECT_FALSE(ZuvoGame::IsContinueGame());
  EXPECT_FALSE(ZuvoGame::IsDirectLoad());
  EXPECT_EQ(Progress(), 3);
  EXPECT_EQ(vkGame.m_CurrentGame, HashOf(5));
  EXPECT_EQ(vkGame.m_LastEntry[5], -1);
  EXPECT_EQ(TestBit(vkGame.m_AccessMap, 64, 5), 1);
  ExitTo(5);  // the next exit continues again
  EXPECT_EQ(Progress(), 5);
}

// A direct load stores the level's configured entry and asks for the
// level; the load itself then runs without the continue bookkeeping.
TEST_F(Game, ADirectLoadStoresTheEntryAndLoadsWithoutContinuing) {
  Level("b", kWorld);
  Config("#start\nb\n#levels\nA:a\nB:b:6\n");
  vkGame.InitGameState();
  vkGame.DirectLoad(1);
  EXPECT_TRUE(ZuvoGame::IsDirectLoad());
  EXPECT_EQ(vkGame.m_DelayedFlags, VKDELAY_LOAD);
  EXPECT_STREQ(vkGame.m_szDelayedName, "b");
  int32_t entry = 0;
  EXPECT_EQ(vkStorage.Restore("Entry", 1, &entry), 1);
  EXPECT_EQ(entry, 6);
  vkGame.LoadGame("b");
  EXPECT_EQ(VKFog::m_LowerFogEnd, 100.0f);
  EXPECT_EQ(VKFog::m_UpperFogEnd, 40.0f);
  EXPECT_FALSE(ZuvoGame::IsDirectLoad());
  EXPECT_FALSE(ZuvoGame::IsContinueGame());
  EXPECT_EQ(vkGame.m_CurrentGame, 0);
  vkGame.m_DelayedFlags = 0;
  vkGame.DirectLoad(2);  // outside the list: nothing
  vkGame.DirectLoad(-1);
  EXPECT_EQ(vkGame.m_DelayedFlags, 0);
}

// A new game: the storage holds only the rewards, the state is cleared and
// levels 0 and those open from a new game on (below 64) are accessible.
TEST_F(Game, ANewGame) {
  Config(LongList());
  int32_t v = 5;
  vkStorage.Backup("Gifts", 2, 4, &v);
  vkStorage.Backup("Scoped", 4, 4, &v);
  vkGame.m_GameStateFlags = 1;
  vkGame.m_CurrentGame = vkGame.m_GameProgress = HashOf(3);
  vkGame.m_LastEntry[3] = 1;
  vkGame.InitGameState();
  VKStorageItem item;
  ASSERT_TRUE(vkStorage.GetNextItem(item));
  EXPECT_STREQ(item.key, "GeneralReward");
  EXPECT_EQ(item.flags, 2);
  ASSERT_EQ(item.size, 32);
  for (int i = 0; i < 32; i++) EXPECT_EQ(item.buf[i], 0) << i;
  EXPECT_FALSE(vkStorage.GetNextItem(item));
  EXPECT_EQ(vkGame.m_GameStateFlags, 0);
  EXPECT_EQ(vkGame.m_CurrentGame, 0);
  EXPECT_EQ(vkGame.IsNewGame(), 1);
  EXPECT_EQ(vkGame.m_LastEntry[3], -1);
  EXPECT_EQ(vkGame.m_AccessMap[0], 0x81u);
  EXPECT_EQ(vkGame.m_AccessMap[1], 0u);
}

// A demo level plays on a new game; its stop gives the game back, with the
// storage items the record carries. Its load leaves the current level.
TEST_F(Game, ADemoLevelPushesAndPopsTheGame) {
  Level("xdemo", kWorld);
  Level("plain", kWorld);
  Config("#start\nplain\n#levels\nPlain:plain\nDemo:xdemo:3\n");
  vkGame.InitGameState();
  vkGame.LoadGame("plain");
  vkGame.Start();
  vkGame.SetSwitch(5, 1);
  vkGame.SetSwitch(150, 1);
  vkGame.m_GameProgress = HashOf(0);
  vkGame.m_LastEntry[0] = 2;
  int32_t gifts = 9;
  vkStorage.Backup("Gifts", 2, 4, &gifts);
  vkGame.Stop();
  vkGame.LoadGame("xdemo");
  EXPECT_TRUE(ZuvoGame::IsDemoGame());
  EXPECT_EQ(vkGame.m_CurrentGame, HashOf(0));
  vkGame.Start();
  EXPECT_EQ(vkGame.m_SavedGameState, 1);
  EXPECT_EQ(vkGame.TestSwitch(5), 0);
  EXPECT_EQ(vkGame.m_GameProgress, 0);
  EXPECT_EQ(vkStorage.HasKey("Gifts"), 0);
  int32_t enter = 0;
  EXPECT_EQ(vkStorage.Restore("Enter", 4, &enter), 1);
  EXPECT_EQ(enter, 3);
  vkGame.SetSwitch(6, 1);
  gifts = 1;
  vkStorage.Backup("Gifts", 2, 4, &gifts);
  vkGame.Stop();
  EXPECT_EQ(vkGame.m_SavedGameState, 0);
  EXPECT_EQ(vkGame.TestSwitch(5), 1);
  EXPECT_EQ(vkGame.TestSwitch(6), 0);
  EXPECT_EQ(vkGame.TestSwitch(150), 0);  // the static switches are not in the record
  EXPECT_EQ(vkGame.m_GameProgress, HashOf(0));
  EXPECT_EQ(vkGame.m_CurrentGame, HashOf(0));
  EXPECT_EQ(vkGame.m_LastEntry[0], 2);
  EXPECT_EQ(vkStorage.Restore("Gifts", 2, &gifts), 1);
  EXPECT_EQ(gifts, 9);
  vkGame.PopGameState();  // nothing held: nothing happens
  EXPECT_EQ(vkGame.TestSwitch(5), 1);
}

// Newest first, three at most; id 18, a repeated id and a null text are
// not queued. Level start and stop empty the queue.
TEST_F(Game, TheHelpQueue) {
  Level("plain", kWorld);
  Config("#start\nplain\n");
  vkGame.AddHelpText(1, "one");
  vkGame.AddHelpText(18, "never");
  vkGame.AddHelpText(2, "two");
  vkGame.AddHelpText(1, "one again");
  vkGame.AddHelpText(5, nullptr);
  char text[] = "three";
  vkGame.AddHelpText(3, text);
  text[0] = 'X';  // the queue holds its own copy
  auto queue = [] {
    std::string s;
    for (int i = -1; i <= 3; i++) s += std::string(vkGame.GetHelpText(i) ? vkGame.GetHelpText(i) : "-") + ",";
    return s;
  };
  EXPECT_EQ(queue(), "-,three,two,one,-,");
  vkGame.AddHelpText(4, "four");
  EXPECT_EQ(queue(), "-,four,three,two,-,");
  vkGame.AddHelpText(1, "one");  // dropped from the queue: welcome again
  EXPECT_EQ(queue(), "-,one,four,three,-,");
  vkGame.LoadGame("plain");
  vkGame.Start();
  EXPECT_EQ(queue(), "-,-,-,-,-,");
  vkGame.AddHelpText(4, "four");
  vkGame.Stop();
  EXPECT_EQ(queue(), "-,-,-,-,-,");
  EXPECT_EQ(vkGame.m_HelpID[0], -1);
}

// The six codes by their effects, letter case, the length limit, the
// characters allowed and only the low 8 bits counting.
TEST_F(Game, TheCodeEntry) {
  const char *codes[] = {"OPEN ALL WATERS", "HIDDEN DEPTHS", "ENDLESS BREATH", "ECHOLOCATION", "PODMATES",
                         "SALT AND SUN"};
  for (const char *code : codes) {
    Type(code);
    EXPECT_EQ(vkGame.EnterChar(1), 1) << code;
  }
  EXPECT_TRUE(ZuvoGame::IsEasyAccess());
  EXPECT_TRUE(ZuvoGame::IsHiddenLevelsEnabled());
  EXPECT_NE(vkGame.IsImmortality(), 0);
  EXPECT_EQ(vkGame.m_GameStateFlags, ZUVO_STATE_OPENED);
  Type("hidden depths");
  EXPECT_EQ(vkGame.EnterChar(1), 1);
  Type("HIDDEN DEPTH");
  EXPECT_EQ(vkGame.EnterChar(1), 0);
  // Characters below 32 and above 'Z' are left out; 0x148 counts as 'H'.
  vkGame.EnterChar(0);
  for (int c : std::initializer_list<int>{0x148, '[', 'I', '~', '\t', 'D', 'D', 'E', 'N', ' ', 'D', 'E', 'P', 'T', 'H', 'S'}) vkGame.EnterChar(c);
  EXPECT_STREQ(vkGame.m_EnteredStuff, "HIDDEN DEPTHS");
  EXPECT_EQ(vkGame.EnterChar(1), 1);
  // The entry is a function of the typed text alone.
  Type("AB");
  char first[ZuvoGame::kEnteredMax];
  std::memcpy(first, vkGame.m_EnteredStuff, sizeof first);
  Type("XYZW");
  Type("AB");
  EXPECT_EQ(std::memcmp(first, vkGame.m_EnteredStuff, sizeof first), 0);
  std::string longText(40, 'Q');
  Type(longText.c_str());
  EXPECT_EQ(std::string(vkGame.m_EnteredStuff), std::string(31, 'Q'));
}

TEST_F(Game, TheSixtyHertzModeAndUpperCase) {
  const auto pal = PAL, next = NEXT_MODE;  // the video mode given back at the end
  EXPECT_EQ(vkGame.IsPAL60HzModeSupported(), 1);
  PAL = 1;
  EXPECT_EQ(vkGame.IsInPAL60HzMode(), 0);
  PAL = 0;
  EXPECT_EQ(vkGame.IsInPAL60HzMode(), 1);
  NEXT_MODE = 1;
  vkGame.ChangePAL60HzMode();
  EXPECT_EQ(NEXT_MODE, 0);
  vkGame.ChangePAL60HzMode();
  EXPECT_EQ(NEXT_MODE, 1);
  char s[] = "zuvo_Abc-9z{";
  ZuvoGame::strUpper(s);
  EXPECT_STREQ(s, "ZUVO_ABC-9Z{");
  PAL = pal;
  NEXT_MODE = next;
}

}  // namespace progress_test
}  // namespace
