// The main menu's memory-card pages through the program: a new player's
// initials typed on the letter grid with a pad script, a damaged game file,
// a card that refuses the first write, and deleting a player. Read back from
// the menu's "game:" lines and the card folder.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "e2e/cardfolder.h"
#include "e2e/presses.h"
#include "e2e/zuvorun.h"
#include "platform/pad/pad.h"
#include "support/menucardlevel.h"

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

// Runs the menu level with the presses on the card.
ZuvoRun RunMenu(const std::string &name, const Presses &p, const std::string &card,
                std::vector<std::string> extra = {}) {
  std::string disc = MakeDisc(name, "#start\nmenu\n", "level menu\n" + menucard::CardMenuLevel(true));
  extra.insert(extra.end(), {"--input", p.Save(disc), "--card", card});
  return RunZuvo(disc, extra, (int)p.Frame() + 50);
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

}  // namespace menucard_test
}  // namespace
