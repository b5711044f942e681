// The main menu's memory-card pages through the program: a new player's
// initials typed on the letter grid with a pad script, a damaged game file,
// a card that refuses the first write, and deleting a player. Read back from
// the menu's "game:" lines and the card folder.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "e2e/cardfolder.h"
#include "e2e/presses.h"
#include "e2e/zuvorun.h"
#include "GAME/core/gamerecords.h"
#include "GAME/core/vkmcard.h"
#include "VK/vkexec.h"
#include "platform/pad/pad.h"
#include "support/menucardlevel.h"
#include "support/testutil.h"

namespace {
namespace menucard_test {

using namespace e2e;
namespace fs = std::filesystem;

namespace {

// From the card page to the list (cross on slot 0) and on to the name
// entry (cross on the new-player entry), past its 30 frames without input.
Presses ToNameEntry() {
  Presses p(20);
  p.Tap(plat::PAD_CROSS).Switch().Tap(plat::PAD_CROSS).Switch(75);
  return p;
}

// Runs the menu level with the presses on the card (and the level list
// `levels` with the level sources `more`).
ZuvoRun RunMenu(const std::string &name, const Presses &p, const std::string &card,
                std::vector<std::string> extra = {}, const std::string &levels = "", const std::string &more = "") {
  std::string disc = MakeDisc(name, "#start\nmenu\n" + levels, "level menu\n" + menucard::CardMenuLevel(true) + more);
  extra.insert(extra.end(), {"--input", p.Save(disc), "--card", card});
  return RunZuvo(disc, extra, (int)p.Frame() + 50);
}

// The words of a game-state record: the version, the stored items' bits,
// the state flags, the current level's and the progress level's hashes, the
// access map (2 words) and switches 0-127 (4 words); from byte 44 the
// levels' last entries.
constexpr int kVersion = 0, kItems = 4, kFlags = 8, kCurrent = 12, kProgress = 16, kAccess = 20, kSwitches = 28,
              kEntries = 44;

// A player's game file on the card: a game at the list's level `level`,
// with state flags, opened levels, one level entry (0xFF: none) and one
// switch, and no storage items.
void WritePlayer(const std::string &card, const std::string &player, const char *level, uint32_t flags,
                 uint32_t access, int entryOf1, int sw) {
  std::vector<unsigned char> r(384, 0xFF);
  uint32_t hash = VKExecScript::MakeHash(level);
  for (auto [at, v] : {std::pair<int, uint32_t>{kVersion, zuvorecord::kGameStateVersion}, {kItems, 0}, {kFlags, flags},
                       {kCurrent, hash}, {kProgress, hash}, {kAccess, access}, {kAccess + 4, 0}})
    zuvorecord::Put32(r.data(), at, v);
  for (int w = 0; w < 4; w++) zuvorecord::Put32(r.data(), kSwitches + 4 * w, w == sw / 32 ? 1u << (sw % 32) : 0);
  r[kEntries + 1] = (unsigned char)entryOf1;
  VKMemoryCard::Pack(r.data(), 384);
  testutil::write_file(SavePath(card, "ZUVO_" + player), r);
}

// Whether a "game: menu S ..." line shows the menu in state S.
bool Reached(const ZuvoRun &r, int state) { return Find(r.game, "menu " + std::to_string(state) + " ") >= 0; }

// The new player CDE of the first run, typed as A, B, C, then D and E: the
// cursor sits on the end field after each letter from the third on.
struct NewPlayer {
  std::string card;
  ZuvoRun run;
};

const NewPlayer &TheNewPlayer() {
  static NewPlayer np = [] {
    NewPlayer n;
    n.card = NewCard("menu_new");
    Presses p = ToNameEntry();
    p.Tap(plat::PAD_CROSS).Tap(plat::PAD_RIGHT).Tap(plat::PAD_CROSS).Tap(plat::PAD_RIGHT).Tap(plat::PAD_CROSS);
    p.Tap(plat::PAD_UP, 3).Tap(plat::PAD_LEFT, 3).Tap(plat::PAD_CROSS);
    p.Tap(plat::PAD_UP, 3).Tap(plat::PAD_LEFT, 2).Tap(plat::PAD_CROSS);
    p.Tap(plat::PAD_CROSS).Switch();
    n.run = RunMenu("menu_new", p, n.card);
    return n;
  }();
  return np;
}

}  // namespace

TEST(MenuCard, FiveLettersLeaveTheLastThreeAsInitialsAndFeedTheFirstTwoToTheCodeEntry) {
  const NewPlayer &np = TheNewPlayer();
  const ZuvoRun &r = np.run;
  ASSERT_EQ(r.result.status, 0) << r.result.out << r.result.err;
  std::vector<std::string> events;
  for (const std::string &l : r.game)
    if (l.rfind("menu ", 0) == 0 && !std::isdigit((unsigned char)l[5]) && l[5] != '-') events.push_back(l);
  EXPECT_EQ(events, (std::vector<std::string>{
                        "menu card slot 0: card in",
                        "menu players 0",
                        "menu initials A",
                        "menu initials AB",
                        "menu initials ABC",
                        "menu code char A",
                        "menu initials BCD",
                        "menu code char B",
                        "menu initials CDE",
                        "menu new player CDE: load 0, save 1, settings 0, settings saved 1",
                    }))
      << Lines(r.game);
  EXPECT_TRUE(Reached(r, 1)) << "the main page follows";
  std::map<std::string, std::vector<unsigned char>> files = Contents(np.card);
  for (const char *f : {"ZUVO_CDE", "ZAVURE-27381", "TEMP_0", "TEMP_4"})
    EXPECT_EQ(files.count(std::string(kCardSaveDir) + "/" + f), 1u) << f;
}

// The new player's file holds a fresh game: no state flag, level, progress,
// switch or level entry, only the first level open, and of the storage
// items only the reward record, all zero.
TEST(MenuCard, TheNewPlayersFileHoldsAFreshGame) {
  const NewPlayer &np = TheNewPlayer();
  ASSERT_EQ(np.run.result.status, 0) << np.run.result.out << np.run.result.err;
  std::vector<unsigned char> r = testutil::read_file(SavePath(np.card, "ZUVO_CDE"));
  ASSERT_EQ(r.size(), 384u);
  ASSERT_EQ(VKMemoryCard::CheckFile(r.data(), 384, nullptr), 1);
  using zuvorecord::Get32;
  EXPECT_EQ(Get32(r.data(), kVersion), zuvorecord::kGameStateVersion);
  EXPECT_EQ(Get32(r.data(), kItems), 4u) << "the reward record alone";
  for (int at : {kFlags, kCurrent, kProgress, kAccess + 4, kSwitches, kSwitches + 4, kSwitches + 8, kSwitches + 12})
    EXPECT_EQ(Get32(r.data(), at), 0u) << "word at " << at;
  EXPECT_EQ(Get32(r.data(), kAccess), 1u);
  for (int i = 0; i < 48; i++) EXPECT_EQ(r[kEntries + i], 0xFF) << "entry " << i;
  for (int i = 0; i < 32; i++) EXPECT_EQ(r[100 + i], 0) << "reward byte " << i;
}

// A flipped byte in the player's file: the list shows the player, choosing
// it opens the load-error notice, and nothing is written.
TEST(MenuCard, ADamagedGameFileGivesTheLoadErrorPageAndWritesNothing) {
  const NewPlayer &np = TheNewPlayer();
  std::string card = CopyCard(np.card, "menu_damaged");
  std::vector<unsigned char> bytes = testutil::read_file(SavePath(card, "ZUVO_CDE"));
  ASSERT_EQ(bytes.size(), 384u);
  bytes[100] ^= 0x01;
  testutil::write_file(SavePath(card, "ZUVO_CDE"), bytes);
  auto before = Contents(card);
  Presses p(20);
  p.Tap(plat::PAD_CROSS).Switch().Tap(plat::PAD_DOWN).Tap(plat::PAD_CROSS).Switch();
  ZuvoRun r = RunMenu("menu_damaged", p, card);
  ASSERT_EQ(r.result.status, 0) << r.result.out << r.result.err;
  EXPECT_GE(Find(r.game, "menu players 1 CDE"), 0) << Lines(r.game);
  EXPECT_GE(Find(r.game, "menu player CDE: load 0, settings -1, settings saved -1"), 0) << Lines(r.game);
  EXPECT_TRUE(Reached(r, 39)) << Lines(r.game);
  EXPECT_EQ(Contents(card), before);
}

// The card refuses the first write: a new player gets the card-space notice
// and no file is left.
TEST(MenuCard, AFailedSaveOfANewPlayerGivesTheCardSpaceNoticeAndNoFile) {
  std::string card = NewCard("menu_full");
  Presses p = ToNameEntry();
  p.Tap(plat::PAD_CROSS).Tap(plat::PAD_RIGHT).Tap(plat::PAD_CROSS).Tap(plat::PAD_RIGHT).Tap(plat::PAD_CROSS);
  p.Tap(plat::PAD_CROSS).Switch();
  ZuvoRun r = RunMenu("menu_full", p, card, {"--card-fail-write", "1"});
  ASSERT_EQ(r.result.status, 0) << r.result.out << r.result.err;
  EXPECT_GE(Find(r.game, "menu new player ABC: load 0, save 0, settings 0, settings saved -1"), 0) << Lines(r.game);
  EXPECT_TRUE(Reached(r, 42)) << Lines(r.game);
  EXPECT_TRUE(Contents(card).empty());
}

// Square on the player and square again on the confirmation delete its file.
TEST(MenuCard, ConfirmingTheDeleteRemovesThePlayersFile) {
  const NewPlayer &np = TheNewPlayer();
  std::string card = CopyCard(np.card, "menu_delete");
  Presses p(20);
  p.Tap(plat::PAD_CROSS).Switch().Tap(plat::PAD_DOWN).Tap(plat::PAD_SQUARE).Switch().Tap(plat::PAD_SQUARE).Switch();
  ZuvoRun r = RunMenu("menu_delete", p, card);
  ASSERT_EQ(r.result.status, 0) << r.result.out << r.result.err;
  // The menu confirms; the main page's game-file act deletes.
  int confirmed = Find(r.game, "menu delete CDE confirmed"), deleted = Find(r.game, "PDeleteGame 180 player CDE deleted 1");
  EXPECT_GE(confirmed, 0) << Lines(r.game);
  EXPECT_GT(deleted, confirmed) << Lines(r.game);
  EXPECT_FALSE(fs::exists(SavePath(card, "ZUVO_CDE")));
  EXPECT_TRUE(Reached(r, 1)) << Lines(r.game);
}

// Two players on the card, each at a game of its own: choosing the second
// brings back its game, not the first's, and START on the main page starts
// its level with its state.
TEST(MenuCard, TheSecondOfTwoPlayersLoadsItsOwnGame) {
  std::string card = NewCard("menu_second");
  WritePlayer(card, "ABC", "one", 0x11, 0x1, 0xFF, 4);
  WritePlayer(card, "XYZ", "two", 0x22, 0x3, 2, 127);
  Presses p(20);
  p.Tap(plat::PAD_CROSS).Switch().Tap(plat::PAD_DOWN).Tap(plat::PAD_DOWN).Tap(plat::PAD_CROSS).Switch();
  p.Tap(plat::PAD_START).Switch(60);
  const std::string world = "world VKWorld 1\n  flags 0x12\nend\n";
  ZuvoRun r = RunMenu("menu_second", p, card, {}, "#levels\nOne:one\nTwo:two\n",
                      "level one\n" + world + "level two\n" + world);
  ASSERT_EQ(r.result.status, 0) << r.result.out << r.result.err;
  EXPECT_GE(Find(r.game, "menu players 2 ABC XYZ"), 0) << Lines(r.game);
  EXPECT_GE(Find(r.game, "menu player XYZ: load 1, settings 0, settings saved 1"), 0) << Lines(r.game);
  EXPECT_GE(Find(r.game, "menu starts two"), 0) << Lines(r.game);
  int start = Find(r.game, "start two.VKE ");
  ASSERT_GE(start, 0) << Lines(r.game);
  EXPECT_NE(r.game[start].find("; current 1, progress 1, access 0x0000000000000003, flags 0x22, entries 1:2, "
                               "switches 3:0x80000000"),
            std::string::npos)
      << r.game[start];
}

}  // namespace menucard_test
}  // namespace
