// The main menu's memory-card pages: the slot page, the game-file list
// filled from the card, the name entry with its letter grid and code
// entry, the delete confirmation and the two notices, run frame by frame
// on a small menu level over the test's card folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "GAME/gametest.h"
#include "GAME/frontend/pmenu.h"
#include "GAME/dialog/textmodel.h"
#include "GAME/core/vkmcard.h"
#include "PS2/ps2mc.h"
#include "VK/vkinput.h"
#include "VK/vksprite.h"
#include "support/menucardlevel.h"
#include "support/testutil.h"

namespace {
namespace pmenucard_test {

namespace fs = std::filesystem;

namespace {

using namespace menucard;

constexpr uint32_t kSquare = 0x8000000, kTriangle = 0x10000000;

class CardMenu : public Game {
 protected:
  PNewMenu *menu = nullptr;

  // The menu level started and the menu activated; the card polled until
  // the driver knows whether it is inserted.
  void Open() {
    vkGame.Stop();
    Play(CardMenuLevel());
    for (int i = 0; i < 8; i++) PS2C_Poll();
    menu = Obj<PNewMenu>(kMenu);
    menu->Activate(0);
    Run(2);  // -1 sees the card page on; 23 enters it
    ASSERT_EQ(menu->menustatus, 24);
  }
  void Hold(uint32_t bits) {
    In()->buttonold = In()->button;
    In()->button = bits;
    In()->axis[PM_AXIS_H] = In()->axis[PM_AXIS_V] = 0;
  }
  void Run(int frames) {
    for (int i = 0; i < frames; i++) {
      Hold(0);
      menu->Execute();
    }
  }
  // A press in one frame, released in the next.
  void Press(uint32_t bits) {
    Hold(bits);
    menu->Execute();
    Run(1);
  }
  // Runs the frames of a page switch's wait and the next page's entry.
  void Switch() { Run(31); }
  bool On(int id) {
    VKBase *o = VKBase::GetObj(id);
    return o && o->IsOnFlag(VKF_ACTIVE);
  }
  JQTextModel *BoardOf(int id) { return Obj<JQTextModel>(id); }
  std::string TextOf(int id) {
    return static_cast<JQTextModelProps *>(BoardOf(id)->GetProps())->text.GetText();
  }
  // From the card page to the game-file list.
  void ToList() {
    Press(PM_CROSS);
    ASSERT_EQ(menu->nextmenu, 27);
    Switch();
    ASSERT_EQ(menu->menustatus, 27);
  }
  // From the list's new-player entry to the name entry, past its deaf frames.
  void ToNameEntry() {
    Press(PM_START);
    ASSERT_EQ(menu->nextmenu, 30);
    Switch();
    ASSERT_EQ(menu->menustatus, 30);
    Run(30);
  }
  // Types the letters on the grid by placing the cursor and pressing the cross.
  void Type(const char *letters) {
    for (const char *c = letters; *c; c++) {
      menu->cx = (*c - 'A') % 7;
      menu->cy = (*c - 'A') / 7;
      Press(PM_CROSS);
    }
  }
  void SavePlayer(const char *name) {
    vkGame.SetPlayer(name);
    ASSERT_EQ(vkGame.SaveGameState(), 1);
  }
  std::map<std::string, std::vector<unsigned char>> Files() {
    std::map<std::string, std::vector<unsigned char>> out;
    for (const auto &e : fs::directory_iterator(card + "/ZAVURE-27381"))
      out[e.path().filename()] = testutil::read_file(e.path().string());
    return out;
  }
};

}  // namespace

// The cross on slot 0 opens the game files while a card is inserted and
// the main page without one; cancel, entered from outside the main page,
// leaves for the title and ends the menu act.
TEST_F(CardMenu, TheSlotPageLeadsToTheGameFilesOnlyWithACard) {
  Open();
  EXPECT_TRUE(On(101));
  Run(1);
  EXPECT_TRUE(On(131));  // slot 0 highlighted
  Hold(PM_DOWN);
  menu->Execute();
  EXPECT_EQ(menu->qs_selected, 0);  // no other slot is present
  ToList();
  EXPECT_TRUE(On(kQSOff + 1) && Obj<VKBrick>(kListOn)->IsOnFlag(VKF_ACTIVE) && On(kListOn + 1));

  Card("removed");
  for (int i = 0; i < 8; i++) PS2C_Poll();
  Open();
  Press(PM_START);
  EXPECT_EQ(menu->nextmenu, 1);
  Switch();
  EXPECT_EQ(menu->menustatus, 1);  // the main page's run

  Open();
  Run(15);
  Press(PM_CANCEL);
  EXPECT_EQ(menu->nextmenu, 252);
  Switch();
  EXPECT_TRUE(Obj<VKBrick>(kTitle)->IsOnFlag(VKF_ACTIVE) && On(kTitle + 1));
  EXPECT_FALSE(On(kMenu));
}

// The list holds the card's players on the entry boards and hides the
// boards of unused entries; with six players the new-player entry cannot
// be chosen.
TEST_F(CardMenu, TheGameFileListShowsThePlayersOfTheCard) {
  SavePlayer("ABC");
  SavePlayer("XYZ");
  Open();
  ToList();
  EXPECT_EQ(menu->maxgames, 2);
  EXPECT_EQ(TextOf(kEntry1 + 1), "ABC");
  EXPECT_EQ(TextOf(kEntry1 + 2), "XYZ");
  EXPECT_EQ(TextOf(kEntry1), "NEW PLAYER");
  for (int i = 0; i < 7; i++) EXPECT_EQ(BoardOf(kEntry1 + i)->norender, i > 2 ? 1 : 0) << i;
  EXPECT_TRUE(On(150) && !On(151));
  for (int i = 0; i < 5; i++) Press(PM_DOWN);
  EXPECT_EQ(menu->newgame_selected, 2);
  EXPECT_TRUE(!On(150) && On(152));
  // Cancel goes back to the slot page.
  Press(PM_CANCEL);
  EXPECT_EQ(menu->nextmenu, 24);
  Switch();
  EXPECT_EQ(menu->menustatus, 24);

  for (const char *p : {"P3", "P4", "P5", "P6"}) SavePlayer(p);
  Open();
  ToList();
  EXPECT_EQ(menu->maxgames, 6);
  EXPECT_EQ(menu->newgame_selected, 1);
  Press(PM_UP);
  EXPECT_EQ(menu->newgame_selected, 1);
  for (int i = 0; i < 8; i++) Press(PM_DOWN);
  EXPECT_EQ(menu->newgame_selected, 6);
}

// Five letters A to E leave C, D, E as the initials and hand 'A' and 'B' to
// the code entry; the end field then makes the player's game and the
// settings on the card and opens the main page.
TEST_F(CardMenu, TypingPastThreeLettersFeedsTheCodeEntryAndEndMakesThePlayer) {
  Open();
  ToList();
  Press(PM_CROSS);
  Switch();
  ASSERT_EQ(menu->menustatus, 30);
  // Thirty frames without input.
  for (int i = 0; i < 15; i++) Press(PM_RIGHT);
  EXPECT_EQ(menu->cx, 0);
  Press(PM_RIGHT);
  EXPECT_EQ(menu->cx, 1);
  auto *cursor = Obj<VKSprite>(kCursor);
  Run(1);
  EXPECT_EQ(cursor->m_PosX, 210 - 8);
  EXPECT_EQ(cursor->m_PosY, 173);
  EXPECT_FALSE(cursor->IsOnFlag(VKF_HIDDEN));
  // The end field does nothing before three letters.
  menu->cx = 6;
  menu->cy = 3;
  Press(PM_CROSS);
  EXPECT_EQ(menu->menustatus, 30);
  Type("AB");
  EXPECT_EQ(menu->letter_counter, 2);
  Type("C");
  EXPECT_EQ(menu->cx * 10 + menu->cy, 63);  // on the end field
  Type("DE");
  EXPECT_STREQ(menu->templetters, "CDE");
  EXPECT_EQ(menu->letter_counter, 3);
  EXPECT_STREQ(vkGame.m_EnteredStuff, "AB");
  // The delete field takes the last letter back; it is typed again.
  menu->cx = 5;
  menu->cy = 3;
  Press(PM_CROSS);
  EXPECT_EQ(menu->letter_counter, 2);
  Type("E");
  EXPECT_STREQ(vkGame.m_EnteredStuff, "AB");
  EXPECT_EQ(menu->cx * 10 + menu->cy, 63);
  Press(PM_CROSS);
  EXPECT_EQ(menu->menustatus, 31);
  EXPECT_EQ(menu->nextmenu, 1);
  EXPECT_TRUE(cursor->IsOnFlag(VKF_HIDDEN));
  EXPECT_STREQ(vkGame.GetPlayer(), "CDE");
  auto files = Files();
  EXPECT_EQ(files.count("ZUVO_CDE"), 1u);
  EXPECT_EQ(files.count("ZAVURE-27381"), 1u);
  Switch();
  EXPECT_EQ(menu->menustatus, 1);
}

// "SYS" is refused; triangle clears the code entry; a code the game object
// accepts on square leaves the page as cancel does.
TEST_F(CardMenu, RefusedInitialsAndTheCodeEntry) {
  Open();
  ToList();
  ToNameEntry();
  Type("SYS");
  Press(PM_CROSS);  // on the end field
  EXPECT_EQ(menu->menustatus, 30);
  EXPECT_EQ(Files().count("ZUVO_SYS"), 0u);
  for (char c : std::string("HIDDEN DEPTHS")) vkGame.EnterChar(c);
  Press(kTriangle);
  EXPECT_STREQ(vkGame.m_EnteredStuff, "");
  Press(kSquare);
  EXPECT_EQ(menu->menustatus, 30);
  for (char c : std::string("HIDDEN DEPTHS")) vkGame.EnterChar(c);
  Press(kSquare);
  EXPECT_TRUE(ZuvoGame::IsHiddenLevelsEnabled());
  ZuvoGame::ClrHiddenLevelsEnabled();
  EXPECT_EQ(menu->menustatus, 31);
  EXPECT_EQ(menu->nextmenu, 27);
  Switch();
  EXPECT_EQ(menu->menustatus, 27);
}

// A player whose file is damaged gets the load-error notice, nothing is
// written, and the notice leads back to the list; an intact one is loaded
// and the main page opens.
TEST_F(CardMenu, LoadingAPlayerOrItsLoadError) {
  SavePlayer("ABC");
  ASSERT_EQ(vkGame.SaveGameSettings(), 1);
  std::vector<unsigned char> bytes = testutil::read_file(SaveFile("ZUVO_ABC"));
  bytes[100] ^= 1;
  testutil::write_file(SaveFile("ZUVO_ABC"), bytes);
  auto before = Files();
  Open();
  ToList();
  Press(PM_DOWN);
  Press(PM_CROSS);
  EXPECT_EQ(menu->nextmenu, 39);
  Switch();
  EXPECT_EQ(menu->menustatus, 39);
  EXPECT_TRUE(On(kLoadErrOn + 1));
  EXPECT_STREQ(vkGame.GetPlayer(), "ABC");
  EXPECT_EQ(Files(), before);
  Press(PM_START);
  EXPECT_EQ(menu->menustatus, 40);
  Switch();
  EXPECT_EQ(menu->menustatus, 27);

  bytes[100] ^= 1;
  testutil::write_file(SaveFile("ZUVO_ABC"), bytes);
  Press(PM_DOWN);
  Press(PM_CROSS);
  EXPECT_EQ(menu->nextmenu, 1);
  EXPECT_EQ(vkMemoryCard.GetLastUser(), std::string("ABC"));
}

// A new player whose save fails gets the card-space notice and no file;
// the notice's cross leads to the main page, cancel to the list.
TEST_F(CardMenu, AFailedSaveOfANewPlayerShowsTheCardSpaceNotice) {
  for (int cancel = 0; cancel < 2; cancel++) {
    Card("", 1);
    Open();
    ToList();
    ToNameEntry();
    Type("NEW");
    Press(PM_CROSS);
    EXPECT_EQ(menu->nextmenu, 42);
    Switch();
    EXPECT_EQ(menu->menustatus, 42);
    EXPECT_TRUE(On(kSpaceOn + 1));
    EXPECT_TRUE(Files().empty());
    Run(15);
    Press(cancel ? PM_CANCEL : PM_CROSS);
    EXPECT_EQ(menu->nextmenu, cancel ? 27 : 1);
    Switch();
    EXPECT_EQ(menu->menustatus, cancel ? 27 : 1);
  }
}

// Square on a player names it on the delete board and asks; square again
// confirms and goes on to the main page, START goes back to the list. The
// menu itself deletes no file: the level's game-file act does when the main
// page comes up, for the name a confirmed delete left on the board. Square
// on the new-player entry does nothing.
TEST_F(CardMenu, DeletingAPlayer) {
  SavePlayer("ABC");
  SavePlayer("XYZ");
  Open();
  ToList();
  EXPECT_EQ(TextOf(kDeleteName), "-");
  Press(kSquare);
  EXPECT_EQ(menu->menustatus, 27);
  Press(PM_DOWN);
  Press(PM_DOWN);
  Press(kSquare);
  EXPECT_EQ(menu->nextmenu, 33);
  EXPECT_EQ(TextOf(kDeleteName), "XYZ");
  Switch();
  EXPECT_EQ(menu->menustatus, 33);
  Press(PM_START);
  EXPECT_EQ(menu->nextmenu, 27);
  Switch();
  EXPECT_EQ(Files().count("ZUVO_XYZ"), 1u);
  Press(PM_DOWN);
  Press(PM_DOWN);
  Press(kSquare);
  Switch();
  Press(kSquare);
  EXPECT_EQ(menu->nextmenu, 1);
  EXPECT_EQ(Files().count("ZUVO_XYZ"), 1u);  // not by the menu
  Switch();
  EXPECT_EQ(menu->menustatus, 1);
  EXPECT_EQ(Files().count("ZUVO_XYZ"), 0u);
  EXPECT_EQ(Files().count("ZUVO_ABC"), 1u);
}

}  // namespace pmenucard_test
}  // namespace
