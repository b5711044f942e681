// Saves on the memory card through the program: a game saved by the level
// exit and loaded into a second run, the reserve files beside the players'
// files, a card that is missing, full or fails a write, and damaged files.
// The card folders start with the save directory only (the front end's
// save set-up makes it); every file on them is written by the program.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "e2e/cardfolder.h"
#include "e2e/zuvorun.h"

namespace {
namespace cardsave_test {

using namespace e2e;
namespace fs = std::filesystem;

namespace {

// Level 3 is where the saved game is; the loaders are not in the list.
const char kLevels[] =
    "#levels\n"
    "!Title:title\n"
    "One:one\n"
    "Two:two\n"
    "Three:three\n";

// One card operation of the fixture act at a frame.
struct Op {
  int frame;
  std::string operation, player;
};

std::string CardActs(const std::vector<Op> &ops, int firstId) {
  std::string s;
  for (const Op &op : ops) {
    s += "  act TRTestCard " + std::to_string(firstId++) + "\n    flags 0x2\n";
    s += "    prop TRTestCard.m_nFrame int " + std::to_string(op.frame) + "\n";
    s += "    prop TRTestCard.m_Operation text \"" + op.operation + "\"\n";
    if (!op.player.empty()) s += "    prop TRTestCard.m_Player text \"" + op.player + "\"\n";
    s += "  end\n";
  }
  return s;
}

// A disc whose loader runs the card operations (and the extra acts).
std::string OpsDisc(const std::string &name, const std::vector<Op> &ops, const std::string &acts = "") {
  return MakeDisc(name, "#start\ntitle\n#loader\nops\n" + std::string(kLevels),
                  "level ops\nworld VKWorld 1\n  flags 0x12\n" + CardActs(ops, 10) + acts +
                      "end\n"
                      "level title\nworld VKWorld 1\n  flags 0x12\nend\n"
                      "level three\nworld VKWorld 1\n  flags 0x12\nend\n");
}

// The game of run 1: the loader sets switches 5 and 100 and stores the
// entry, songs, gifts and level flags; ABC saves at once (a new player's
// first save), then the level exits to level 3, whose exit handler saves
// the game and the settings.
std::string SaveDisc() {
  std::string acts;
  auto store = [&](int id, const char *key, int type, int value) {
    acts += "  act VKSetStorage " + std::to_string(id) + "\n    flags 0x2\n    prop VKSetStorage.m_Key text \"" +
            key + "\"\n    prop VKSetStorage.m_Type int " + std::to_string(type) +
            "\n    prop VKSetStorage.m_Value int " + std::to_string(value) + "\n  end\n";
  };
  auto set = [&](int id, int n) {
    acts += "  act TRFlag " + std::to_string(id) + "\n    flags 0x2\n    prop TRFlag.m_Key int " +
            std::to_string(n + 1) + "\n    prop TRFlag.m_Type int 1\n  end\n";
  };
  set(20, 5);
  set(21, 100);
  store(22, "Entry", 1, 2);
  store(23, "Songs", 2, 3);
  store(24, "Gifts", 2, 12);
  store(25, "GameState", 2, 0x41);
  acts +=
      "  act TRTestExit 26\n    flags 0x2\n  end\n"
      "  act VKWait 27\n    flags 0x2\n    prop VKWait.m_FlyBack int 2\n    prop VKWait.m_OnEnd id 28\n  end\n"
      "  act VKLoad 28\n    prop VKLoad.m_FileName text \"three\"\n  end\n";
  return OpsDisc("save", {{2, "save", "ABC"}}, acts);
}

// The files of the save directory with their sizes.
std::map<std::string, uintmax_t> Files(const std::string &card) {
  std::map<std::string, uintmax_t> out;
  for (const auto &e : fs::directory_iterator(fs::path(card) / kCardSaveDir))
    out[e.path().filename()] = e.file_size();
  return out;
}

// The storage lines after a summary line, sorted.
std::vector<std::string> StorageAfter(const std::vector<std::string> &g, int line) {
  std::vector<std::string> out;
  for (int i = line + 1; line >= 0 && i < (int)g.size() && g[i].rfind("storage ", 0) == 0; i++) out.push_back(g[i]);
  std::sort(out.begin(), out.end());
  return out;
}

const char kNewGame[] = "current -1, progress -1, access 0x0000000000000001, flags 0x0, entries none, switches none";

// Runs of the save and load road, shared by the tests: run 1 on a new card,
// run 2 on a copy of its result.
struct Road {
  std::string card1, card2;
  ZuvoRun run1, run2;
};

const Road &TheRoad() {
  static Road road = [] {
    Road r;
    r.card1 = NewCard("run1");
    r.run1 = RunZuvo(SaveDisc(), {"--card", r.card1, "--aspect", "16:9"}, 8);
    r.card2 = CopyCard(r.card1, "run2");
    r.run2 = RunZuvo(OpsDisc("load", {{1, "load", "ABC"},
                                      {2, "loadsettings", ""},
                                      {3, "save", "ABD"},
                                      {4, "savesettings", ""},
                                      {5, "players", ""}}),
                     {"--card", r.card2, "--aspect", "4:3"}, 8);
    return r;
  }();
  return road;
}

}  // namespace

TEST(CardSave, AGameSavedByTheLevelExitLoadsIntoTheNextRunAndSavesUnderAnotherName) {
  const Road &road = TheRoad();
  const ZuvoRun &r1 = road.run1;
  ASSERT_EQ(r1.result.status, 0) << r1.result.out << r1.result.err;
  EXPECT_NE(Find(r1.game, "card save ABC -> 1"), -1) << Lines(r1.game);
  EXPECT_NE(Find(r1.game, "exit to three: saved ABC -> 1"), -1) << Lines(r1.game);
  // The settings, the player's game and reserve files 0 to 4: six game
  // and reserve files.
  std::map<std::string, uintmax_t> expected = {{"ZAVURE-27381", 384}, {"ZUVO_ABC", 384}, {"TEMP_0", 384},
                                               {"TEMP_1", 384},       {"TEMP_2", 384},   {"TEMP_3", 384},
                                               {"TEMP_4", 384}};
  EXPECT_EQ(Files(road.card1), expected);
  int saved = Find(r1.game, "stop three.VKE");
  ASSERT_GE(saved, 0) << Lines(r1.game);
  EXPECT_EQ(GameState(r1.game[saved]),
            "current 3, progress 3, access 0x0000000000000009, flags 0x0, entries 3:2, switches 0:0x20 3:0x10");

  const ZuvoRun &r2 = road.run2;
  ASSERT_EQ(r2.result.status, 0) << r2.result.out << r2.result.err;
  for (const char *line : {"card load ABC -> 1", "card loadsettings -> 1", "card save ABD -> 1",
                           "card savesettings -> 1", "card players -> 2 ABC ABD"})
    EXPECT_NE(Find(r2.game, line), -1) << line << "\n" << Lines(r2.game);
  EXPECT_EQ(testutil::read_file(SavePath(road.card2, "ZUVO_ABD")), testutil::read_file(SavePath(road.card1, "ZUVO_ABC")));
  // Run 2 started in 4:3; the loaded settings made it 16:9, as saved.
  EXPECT_EQ(testutil::read_file(SavePath(road.card2, "ZAVURE-27381")),
            testutil::read_file(SavePath(road.card1, "ZAVURE-27381")));
  int loaded = Find(r2.game, "stop ops.VKE");
  ASSERT_GE(loaded, 0) << Lines(r2.game);
  EXPECT_EQ(GameState(r2.game[loaded]), GameState(r1.game[saved]));
  EXPECT_EQ(StorageAfter(r2.game, loaded), StorageAfter(r1.game, saved));
  // Seven game and reserve files: the lowest reserve file went.
  EXPECT_EQ(Files(road.card2).count("TEMP_0"), 0u);
  EXPECT_EQ(Files(road.card2).size(), 7u);
}

TEST(CardSave, AMissingCardAnswersEveryOperationWithZeroAndAFullOneTakesNoNewPlayer) {
  const Road &road = TheRoad();
  std::string card = CopyCard(road.card1, "removed");
  auto before = Contents(card);
  std::vector<Op> ops = {{1, "load", "ABC"},  {2, "loadsettings", ""}, {3, "save", "ABC"}, {4, "savesettings", ""},
                         {5, "players", ""},   {6, "used", "ABC"},      {7, "original", ""}, {8, "update", ""},
                         {9, "delete", "ABC"}};
  ZuvoRun r = RunZuvo(OpsDisc("removed", ops), {"--card", card, "--card-state", "removed"}, 12);
  ASSERT_EQ(r.result.status, 0) << r.result.out << r.result.err;
  std::vector<std::string> answers = Select(r.game, "card ");
  ASSERT_EQ(answers.size(), ops.size()) << Lines(r.game);
  for (const std::string &a : answers) EXPECT_EQ(a.substr(a.size() - 5), " -> 0") << a;
  EXPECT_EQ(GameStateOf(r.game, "stop ops.VKE"), kNewGame);
  EXPECT_EQ(Contents(card), before);

  card = CopyCard(road.card1, "full");
  before = Contents(card);
  r = RunZuvo(OpsDisc("full", {{1, "save", "NEW"}}), {"--card", card, "--card-state", "full"}, 4);
  ASSERT_EQ(r.result.status, 0) << r.result.out << r.result.err;
  EXPECT_NE(Find(r.game, "card save NEW -> 0"), -1) << Lines(r.game);
  EXPECT_EQ(Contents(card), before);
}

// The write fails after the open: the old file stays as it was, and so does
// the record of what was loaded, so the card still counts as the original.
TEST(CardSave, AFailedWriteKeepsTheSavedGameAndTheCardStaysTheOriginal) {
  const Road &road = TheRoad();
  std::string card = CopyCard(road.card1, "failwrite");
  auto before = Contents(card);
  ZuvoRun r = RunZuvo(OpsDisc("failwrite", {{1, "load", "ABC"}, {2, "save", ""}, {3, "original", ""}}),
                      {"--card", card, "--card-fail-write", "1"}, 5);
  ASSERT_EQ(r.result.status, 0) << r.result.out << r.result.err;
  for (const char *line : {"card load ABC -> 1", "card save -> 0", "card original -> 1"})
    EXPECT_NE(Find(r.game, line), -1) << line << "\n" << Lines(r.game);
  EXPECT_EQ(Contents(card), before);
}

// A file size limit below the game file's size (ulimit -f) makes the write
// fail as a full disk does (the signal of the limit used to end the program
// at the write, leaving the card's temporary file behind): the save answers
// 0, the old file and the record of what was loaded stay, no temporary file
// is left, and the run goes on to its end. The trace goes through a pipe,
// which the limit does not reach.
TEST(CardSave, AWriteBeyondTheFileSizeLimitFailsAsAFailedWrite) {
  const Road &road = TheRoad();
  std::string card = CopyCard(road.card1, "sizelimit");
  auto before = Contents(card);
  ASSERT_GT(testutil::read_file(SavePath(card, "ZUVO_ABC")).size(), 100u);
  testutil::RunControl limit;
  limit.file_size_limit = 100;
  ZuvoRun r = RunZuvoKeeping(OpsDisc("sizelimit", {{1, "load", "ABC"}, {2, "save", ""}, {3, "original", ""}}),
                             {"game: card "}, {"--card", card}, 5, testutil::fixture_bin(), 120, limit);
  ASSERT_EQ(r.result.status, 0) << r.result.out << r.result.err;
  EXPECT_EQ(r.game, (std::vector<std::string>{"card load ABC -> 1", "card save -> 0", "card original -> 1"}));
  EXPECT_EQ(Contents(card), before);
}

// Damaged files load as 0 and change nothing: the game stays a new game.
TEST(CardSave, DamagedOrForeignFilesLoadAsZeroAndChangeNothing) {
  const Road &road = TheRoad();
  std::vector<unsigned char> game = testutil::read_file(SavePath(road.card1, "ZUVO_ABC"));
  ASSERT_EQ(game.size(), 384u);
  struct Case {
    const char *name;
    std::string file;
    std::vector<unsigned char> bytes;
  } cases[] = {
      {"flipped", "ZUVO_ABC", game},
      {"cut", "ZUVO_ABC", std::vector<unsigned char>(game.begin(), game.end() - 1)},
      {"grown", "ZUVO_ABC", game},
      // A packed game-state record in place of the settings: intact, but of
      // another version.
      {"foreign", "ZAVURE-27381", game},
  };
  cases[0].bytes[100] ^= 0x01;
  cases[2].bytes.push_back(0);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    std::string card = CopyCard(road.card1, c.name);
    testutil::write_file(SavePath(card, c.file), c.bytes);
    ZuvoRun r = RunZuvo(OpsDisc(std::string("damaged_") + c.name, {{1, "load", "ABC"}, {2, "loadsettings", ""}}),
                        {"--card", card}, 4);
    ASSERT_EQ(r.result.status, 0) << r.result.out << r.result.err;
    bool settings = c.file == "ZAVURE-27381";
    EXPECT_NE(Find(r.game, settings ? "card load ABC -> 1" : "card load ABC -> 0"), -1) << Lines(r.game);
    EXPECT_NE(Find(r.game, settings ? "card loadsettings -> 0" : "card loadsettings -> 1"), -1) << Lines(r.game);
    if (!settings) {
      EXPECT_EQ(GameStateOf(r.game, "stop ops.VKE"), kNewGame);
      EXPECT_EQ(StorageAfter(r.game, Find(r.game, "stop ops.VKE")),
                std::vector<std::string>{"storage \"GeneralReward\" flags 2 value 0"});
    }
  }
}

}  // namespace cardsave_test
}  // namespace
