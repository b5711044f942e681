// The exec script: sections, level lines, flags, hashes and its heap.
#include "VK/vkexec.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "PS2/vkmem.h"
#include "VK/memfsys.h"
#include "VK/vkfsys.h"
#include "VK/vkgame.h"
#include "support/debug_exit.h"

namespace {
namespace vkexec_test {

namespace {

struct ExecScript : ::testing::Test {
  std::string text;
  std::unique_ptr<MemFileItem> item;
  void SetUp() override {
    vkGlobalHeap.Place(vkGlobalHeapMem, VK_GLOBAL_HEAP_SIZE);
    vkExecScript.Init();
    game.m_pFileSys = &memFileSys;
  }
  VKGame game;
  int Process(const std::string &config) {
    text = config;
    item = std::make_unique<MemFileItem>("config.txt", text.data(), (unsigned int)text.size());
    return vkExecScript.Process("config.txt");
  }
  static unsigned Used() { return (unsigned)(vkExecScript.m_ScriptHeap.p - vkExecScript.m_ScriptHeap.p0); }
};

unsigned Round4(size_t n) { return (unsigned)((n + 3) & ~(size_t)3); }

}  // namespace

TEST_F(ExecScript, InitTakesFourKilobytesFromTheGlobalHeap) {
  EXPECT_EQ(vkGlobalHeap.p - vkGlobalHeap.p0, 4096);
  EXPECT_EQ(vkExecScript.m_ScriptHeap.p0, vkGlobalHeapMem);
  EXPECT_EQ(vkExecScript.m_ScriptHeap.size0, 4096u);
  EXPECT_EQ(vkExecScript.m_ScriptHeap.flags, 0);
  EXPECT_EQ(vkExecScript.m_LevelList.heap, &vkExecScript.m_ScriptHeap);
  vkExecScript.Init();  // a second Init takes the next block
  EXPECT_EQ(vkExecScript.m_ScriptHeap.p0, vkGlobalHeapMem + 4096);
}

TEST_F(ExecScript, SectionsAndLevelLines) {
  ASSERT_EQ(Process("before any section\r\n"
                    "#start\r\n"
                    "title01 extra words\r\n"
                    "\ttitle02\r\n"
                    "\r\n"
                    "# GameOver\n"
                    "gameover01\n"
                    "#loader\t\n"
                    "loader01\tx\n"
                    "#LEVELS\n"
                    "!?Reef:reef01\n"
                    "Sea : sea02 : 3\n"
                    "$%Cave:cave03:-7\n"
                    ":noname\n"
                    "NoColon\n"
                    "Empty:\n"
                    "Blank:   :4\n"
                    "  Spaces\t:\t spaced \t :  12\n"
                    "Words:w07 extra :5\n"
                    "#other\n"
                    "Ignored:ignored01\n"
                    "#   levels   more\n"
                    "Late:late05:x\n"
                    "Huge:huge06:99999999999\n"),
            1);
  EXPECT_STREQ(vkExecScript.GetTitleFileName(), "title02");
  EXPECT_STREQ(vkExecScript.GetGameOverFileName(), "gameover01");
  EXPECT_STREQ(vkExecScript.GetLoaderFileName(), "loader01");
  struct Level {
    const char *name, *file;
    int32_t flags, entry;
  } levels[] = {
      {"Reef", "reef01", 5, INT_MIN}, {"Sea ", "sea02", 0, 3},      {"Cave", "cave03", 10, -7},
      {"Spaces\t", "spaced", 0, 12},  {"Words", "w07", 0, INT_MIN}, {"Late", "late05", 0, 0},
      {"Huge", "huge06", 0, INT_MAX},
  };
  ASSERT_EQ(vkExecScript.GetNumLevels(), 7);
  for (int i = 0; i < 7; i++) {
    EXPECT_STREQ(vkExecScript.GetLevelName(i), levels[i].name) << i;
    EXPECT_STREQ(vkExecScript.GetLevelFileName(i), levels[i].file) << i;
    EXPECT_EQ(vkExecScript.GetFlags(i), levels[i].flags) << i;
    EXPECT_EQ(vkExecScript.GetLevelEntry(i), levels[i].entry) << i;
    EXPECT_EQ(vkExecScript.GetHash(i), VKExecScript::MakeHash(levels[i].file)) << i;
  }
  for (int i : {-1, 7, 1000}) {
    EXPECT_EQ(vkExecScript.GetHash(i), 0u);
    EXPECT_EQ(vkExecScript.GetFlags(i), 0);
    EXPECT_EQ(vkExecScript.GetLevelName(i), nullptr);
    EXPECT_EQ(vkExecScript.GetLevelFileName(i), nullptr);
    EXPECT_EQ(vkExecScript.GetLevelEntry(i), INT_MIN);
  }
}

TEST_F(ExecScript, EveryFlagCharacterAnyOrderAndNumber) {
  struct Case {
    const char *line;
    int32_t flags;
    const char *name;
  } cases[] = {{"!A:a", 1, "A"}, {"$A:a", 2, "A"},       {"%A:a", 8, "A"},     {"?A:a", 5, "A"},
               {"!!$$A:a", 3, "A"}, {"%?$!A:a", 15, "A"}, {"A!:a", 0, "A!"},   {"!:a", 1, ""}};
  for (const Case &c : cases) {
    ASSERT_EQ(Process(std::string("#levels\n") + c.line + "\n"), 1) << c.line;
    EXPECT_EQ(vkExecScript.GetFlags(0), c.flags) << c.line;
    EXPECT_STREQ(vkExecScript.GetLevelName(0), c.name) << c.line;
  }
}

TEST_F(ExecScript, LinesAreCutAt127Characters) {
  std::string name(120, 'n');
  ASSERT_EQ(Process("#levels\n" + name + ":abcdefghij\nA:a1\n"), 1);
  // The cut falls inside the file name; the rest of the line ("ghij") is a
  // line of its own without a ':'.
  ASSERT_EQ(vkExecScript.GetNumLevels(), 2);
  EXPECT_EQ(vkExecScript.GetLevelName(0), name);
  EXPECT_STREQ(vkExecScript.GetLevelFileName(0), "abcdef");
  EXPECT_STREQ(vkExecScript.GetLevelName(1), "A");
}

TEST_F(ExecScript, HashesIgnoreLetterCase) {
  EXPECT_EQ(VKExecScript::MakeHash(""), 1u);
  EXPECT_EQ(VKExecScript::MakeHash("A"), 78190u);
  EXPECT_EQ(VKExecScript::MakeHash("REEF01"), 1538695800u);
  EXPECT_EQ(VKExecScript::MakeHash("abc"), VKExecScript::MakeHash("ABC"));
  EXPECT_NE(VKExecScript::MakeHash("abc"), VKExecScript::MakeHash("abd"));
  ASSERT_EQ(Process("#levels\nA:reef01\nB:Sea02\nC:REEF01\n"), 1);
  EXPECT_EQ(vkExecScript.FindLevelFileNameIndex(1538695800u), 0);  // the first of two
  EXPECT_EQ(vkExecScript.FindLevelFileNameIndex(VKExecScript::MakeHash("SEA02")), 1);
  EXPECT_STREQ(vkExecScript.FindLevelFileName(VKExecScript::MakeHash("sea02")), "Sea02");
  EXPECT_EQ(vkExecScript.FindLevelFileNameIndex(12345u), -1);
  EXPECT_EQ(vkExecScript.FindLevelFileName(12345u), nullptr);
}

TEST_F(ExecScript, StringsRecordsAndTheArrayCostTheirRoundedSizes) {
  ASSERT_EQ(Process("#start\nabc\n#levels\n!Reef:reef01\nSea2:s\n"), 1);
  unsigned expect = Round4(4)                         // "abc"
                    + Round4(5) + Round4(7) + 24      // "Reef", "reef01", record
                    + Round4(5) + Round4(2) + 24      // "Sea2", "s", record
                    + 2 * 4;                          // the level array
  EXPECT_EQ(Used(), expect);
  // Clear rewinds.
  vkExecScript.Clear();
  EXPECT_EQ(Used(), 0u);
  EXPECT_EQ(vkExecScript.GetNumLevels(), 0);
  EXPECT_EQ(vkExecScript.GetTitleFileName(), nullptr);
}

TEST_F(ExecScript, AScriptThatDoesNotFitTheHeapIsFatal) {
  std::string config = "#levels\n";
  for (int i = 0; i < 100; i++) config += "Level" + std::to_string(100 + i) + ":file" + std::to_string(100 + i) + "\n";
  // Each level costs 8 + 8 + 24 + 4 bytes: 93 fit into 4,096.
  EXPECT_DEBUG_EXIT(Process(config), 1,
                    "zuvo: config.txt does not fit the 4096 bytes kept for its level names and list (93 levels read "
                    "so far)\nHeap overflow: 9 bytes requested, 4 bytes free.\n");
}

TEST_F(ExecScript, AMissingFileOrNoLevelGivesZero) {
  EXPECT_EQ(vkExecScript.Process("config.txt"), 0);
  EXPECT_EQ(vkExecScript.GetNumLevels(), 0);
  EXPECT_EQ(vkExecScript.GetLoaderFileName(), nullptr);
  EXPECT_EQ(Process("#loader\nloader01\n#levels\n:x\n"), 0);
  EXPECT_EQ(vkExecScript.GetNumLevels(), 0);
  EXPECT_STREQ(vkExecScript.GetLoaderFileName(), "loader01");
  EXPECT_EQ(Process(""), 0);
  EXPECT_EQ(memFileSys.m_bOpened, 0);  // the file was closed
}

}  // namespace vkexec_test
}  // namespace
