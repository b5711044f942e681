// The main menu's memory-card pages: the slot page, the game-file list
// filled from the card, the name entry with its letter grid and code
// entry, the delete confirmation and the two notices, run frame by frame
// on a small menu level over the test's card folder.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "GAME/gametest.h"
#include "GAME/core/gamerecords.h"
#include "GAME/frontend/pmenu.h"
#include "GAME/dialog/textmodel.h"
#include "GAME/core/vkmcard.h"
#include "PS2/ps2mc.h"
#include "VK/vkinput.h"
#include "VK/vksprite.h"
#include "VK/vksstor.h"
#include "support/menucardlevel.h"
#include "support/testutil.h"

namespace {
namespace pmenucard_test {

namespace fs = std::filesystem;

namespace {

using namespace menucard;

constexpr uint32_t kSquare = 0x8000000, kTriangle = 0x10000000;

// The game-state fields of the game object a game file keeps (the
// switches 0 to 127 of them).
std::vector<int64_t> State() {
  std::vector<int64_t> v = {vkGame.m_GameStateFlags, vkGame.m_CurrentGame, vkGame.m_GameProgress,
                            vkGame.m_AccessMap[0], vkGame.m_AccessMap[1]};
  for (int w = 0; w < ZuvoGame::kBackupSwitches / 32; w++) v.push_back(vkGame.m_GameSwitches[w]);
  for (int8_t e : vkGame.m_LastEntry) v.push_back(e);
  return v;
}

// The items of the static storage a game-state record carries, as
// "key=bytes" ("key=-" when absent).
std::string Items() {
  std::string out;
  for (auto [key, size] : {std::pair<const char *, int>{"Songs", 4}, {"Gifts", 4}, {"GeneralReward", 32},
                           {"GameState", 4}}) {
    uint8_t b[32];
    out += std::string(key) + "=";
    if (!vkStorage.Restore(key, 0, b, size)) {
      out += "- ";
      continue;
    }
    for (int i = 0; i < size; i++) out += std::to_string(b[i]) + (i + 1 < size ? "," : " ");
  }
  return out;
}

// A game under way, told apart by `n`: state flags, level, progress,
// opened levels, switches, level entries and every storage item the record
// carries.
void Played(int n) {
  vkGame.m_GameStateFlags = 0x10 + n;
  vkGame.m_CurrentGame = 0x1000 + n;
  vkGame.m_GameProgress = 0x2000 + n;
  vkGame.m_AccessMap[0] = 0xF0F0u + (uint32_t)n;
  vkGame.m_AccessMap[1] = 0x300u + (uint32_t)n;
  vkGame.ClearSwitches(0, ZuvoGame::kBackupSwitches - 1);
  for (int sw : {n, 64 + n, 127 - n}) vkGame.SetSwitch(sw, 1);
  for (int i = 0; i < ZuvoGame::kLastEntries; i++) vkGame.m_LastEntry[i] = (int8_t)((i + n) % 5);
  uint8_t reward[32];
  for (int i = 0; i < 32; i++) reward[i] = (uint8_t)(n * 16 + i);
  int32_t songs = 0x11 * n, gifts = 0x101 * n, stage = 0x40 + n;
  vkStorage.Backup("Songs", 2, 4, &songs);
  vkStorage.Backup("Gifts", 2, 4, &gifts);
  vkStorage.Backup("GeneralReward", 2, 32, reward);
  vkStorage.Backup("GameState", 2, 4, &stage);
}

class CardMenu : public Game {
 protected:
  PNewMenu *menu = nullptr;
  PadWord *pad = nullptr;  // the input system's from the first Open on

  // The menu level started (with the level list `levels`), the test's pad
  // bound to the first input and the menu activated; the card polled until
  // the driver knows whether it is inserted. The frames run through the
  // engine's loop.
  void Open(const std::string &levels = "") {
    vkGame.Stop();
    Level("play", CardMenuLevel());
    Config("#start\nplay\n" + levels);
    ASSERT_EQ(vkGame.LoadGame("play"), 1);
    vkGame.Start();
    for (int i = 0; i < 8; i++) PS2C_Poll();
    if (!pad) {
      pad = new PadWord;
      vkGame.GetInputSystem()->AddDevice(pad);
    }
    pad->Bind(In(), 0x7FFFE000);  // every menu button
    menu = Obj<PNewMenu>(kMenu);
    menu->Activate(0);
    Run(2);  // -1 sees the card page on; 23 enters it
    ASSERT_EQ(menu->menustatus, 24);
  }
  // A frame with the buttons held (newly pressed when they were not held
  // in the frame before).
  void Hold(uint32_t bits) {
    pad->bits = bits;
    Frame();
  }
  void Run(int frames) {
    for (int i = 0; i < frames; i++) Hold(0);
  }
  // A press in one frame, released in the next.
  void Press(uint32_t bits) {
    Hold(bits);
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
  // The card with its save directory only.
  void EmptyCard() {
    fs::remove_all(card + "/ZAVURE-27381");
    fs::create_directories(card + "/ZAVURE-27381");
    Card("");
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
  for (int i = 0; i < 5; i++) Press(PM_UP);
  EXPECT_EQ(menu->newgame_selected, 0);  // back on the new-player entry
  Press(PM_DOWN);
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
  for (int i = 0; i < 8; i++) Press(PM_UP);
  EXPECT_EQ(menu->newgame_selected, 1);  // the first player, never the new-player entry
  // Square on the first and on the sixth player asks to delete that one.
  for (int entry : {1, 6}) {
    while (menu->newgame_selected < entry) Press(PM_DOWN);
    const std::string name = TextOf(kEntry1 + entry).substr(0, 3);
    Press(kSquare);
    EXPECT_EQ(menu->nextmenu, 33);
    EXPECT_EQ(TextOf(kDeleteName), name) << entry;
    Switch();
    Press(PM_START);  // back to the list
    Switch();
    ASSERT_EQ(menu->menustatus, 27);
  }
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
// written (not even the settings the card lacks), and the notice leads back
// to the list; an intact one is loaded and the main page opens.
TEST_F(CardMenu, LoadingAPlayerOrItsLoadError) {
  SavePlayer("ABC");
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

// A new player's file holds a fresh game whatever game ran before: the
// record of the card file has no state flag, level, progress, switch or
// level entry, the first level and the levels the list opens for a new game
// ('%': list entries 2 and 4) open, and of the storage items only the reward
// record, all zero; the game now running is that fresh one. Initials whose
// game the card already holds load it and write no game file.
TEST_F(CardMenu, ANewPlayerStartsAFreshGameOnTheCard) {
  const std::string levels = "#levels\nOne:one\nTwo:two\n%Three:three\nFour:four\n%Five:five\n";
  for (bool onCard : {false, true}) {
    SCOPED_TRACE(onCard ? "initials with a game on the card" : "new initials");
    EmptyCard();
    std::vector<int64_t> saved;
    std::string savedItems;
    if (onCard) {
      Played(3);
      SavePlayer("CDE");
      saved = State();
      savedItems = Items();
    }
    Open(levels);
    Played(1);
    auto before = Files();
    ToList();
    ToNameEntry();
    Type("CDE");
    Press(PM_CROSS);  // on the end field
    ASSERT_EQ(menu->nextmenu, 1);
    EXPECT_STREQ(vkGame.GetPlayer(), "CDE");
    std::vector<unsigned char> file = testutil::read_file(SaveFile("ZUVO_CDE"));
    if (onCard) {
      EXPECT_EQ(file, before.at("ZUVO_CDE")) << "no game file written";
      EXPECT_EQ(State(), saved);
      EXPECT_EQ(Items(), savedItems);
      continue;
    }
    ASSERT_EQ(file.size(), 384u);
    uint32_t cks = 0;
    ASSERT_EQ(VKMemoryCard::CheckFile(file.data(), 384, &cks), 1);
    using zuvorecord::Get32;
    EXPECT_EQ(Get32(file.data(), 0), zuvorecord::kGameStateVersion);
    EXPECT_EQ(Get32(file.data(), 4), 4u) << "only the reward record stored";
    const struct {
      int at;
      uint32_t value;
    } words[] = {{8, 0}, {12, 0}, {16, 0}, {20, 0x15}, {24, 0}, {28, 0}, {32, 0}, {36, 0}, {40, 0}};
    for (const auto &w : words) EXPECT_EQ(Get32(file.data(), w.at), w.value) << "word at " << w.at;
    for (int i = 0; i < ZuvoGame::kLastEntries; i++) EXPECT_EQ(file[44 + i], 0xFF) << "entry " << i;
    for (int i = 0; i < 32; i++) EXPECT_EQ(file[100 + i], 0) << "reward byte " << i;
    std::vector<int64_t> fresh = {0, 0, 0, 0x15, 0};
    for (int w = 0; w < ZuvoGame::kBackupSwitches / 32; w++) fresh.push_back(0);
    for (int i = 0; i < ZuvoGame::kLastEntries; i++) fresh.push_back(-1);
    EXPECT_EQ(State(), fresh);
    EXPECT_EQ(Items(), "Songs=- Gifts=- GeneralReward=0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0 "
                       "GameState=- ");
  }
}

// Each listed player loads its own game: with ABC and XYZ on the card,
// choosing either brings back that player's game and storage items, not
// the other's nor the one that ran before. Settings found on the card are
// taken and left as they are; missing ones are written from the current
// settings.
TEST_F(CardMenu, EachListedPlayerLoadsItsOwnGame) {
  struct Case {
    const char *player;
    bool settingsOnCard;
  } cases[] = {{"XYZ", true}, {"ABC", false}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.player);
    EmptyCard();
    std::map<std::string, std::vector<int64_t>> states;
    std::map<std::string, std::string> items;
    int n = 4;
    for (const char *p : {"ABC", "XYZ"}) {
      Played(n++);
      SavePlayer(p);
      states[p] = State();
      items[p] = Items();
    }
    vkGame.m_BGMVolume = 3;
    if (c.settingsOnCard) {
      ASSERT_EQ(vkGame.SaveGameSettings(), 1);
    }
    Open();
    Played(9);
    vkGame.m_BGMVolume = 7;
    auto before = Files();
    ToList();
    ASSERT_EQ(menu->maxgames, 2);
    int entry = 1;
    while (entry <= 2 && TextOf(kEntry1 + entry) != c.player) entry++;  // the entry showing the name
    ASSERT_LE(entry, 2);
    for (int i = 0; i < entry; i++) Press(PM_DOWN);
    Press(PM_CROSS);
    ASSERT_EQ(menu->nextmenu, 1);
    EXPECT_STREQ(vkGame.GetPlayer(), c.player);
    EXPECT_STREQ(vkMemoryCard.GetLastUser(), c.player);
    EXPECT_EQ(State(), states[c.player]);
    EXPECT_EQ(Items(), items[c.player]);
    auto after = Files();
    EXPECT_EQ(after.at(std::string("ZUVO_") + c.player), before.at(std::string("ZUVO_") + c.player));
    EXPECT_EQ(vkGame.m_BGMVolume, c.settingsOnCard ? 3 : 7);
    if (c.settingsOnCard) {
      EXPECT_EQ(after.at("ZAVURE-27381"), before.at("ZAVURE-27381"));
    } else {
      ASSERT_EQ(after.count("ZAVURE-27381"), 1u);
      vkGame.m_BGMVolume = 0;
      ASSERT_EQ(vkGame.LoadGameSettings(), 1);
      EXPECT_EQ(vkGame.m_BGMVolume, 7) << "the settings of the moment written";
    }
  }
}

// The highlight of the game-file list: the selected entry's board is
// coloured 100 100 0, the others 127 127 127, following the selection.
TEST_F(CardMenu, TheSelectedGameFileIsColoured) {
  SavePlayer("ABC");
  SavePlayer("XYZ");
  Open();
  ToList();
  Run(1);
  for (int selected : {0, 1, 2, 1}) {
    for (int k = 0; k < 4 && menu->newgame_selected < selected; k++) Press(PM_DOWN);
    for (int k = 0; k < 4 && menu->newgame_selected > selected; k++) Press(PM_UP);
    ASSERT_EQ(menu->newgame_selected, selected);
    Run(1);
    for (int i = 0; i < 3; i++) {
      auto *t = static_cast<JQTextModelProps *>(BoardOf(kEntry1 + i)->GetProps());
      float want = i == selected ? 100.0f : 127.0f;
      EXPECT_EQ(t->colr, want) << "selected " << selected << ", entry " << i;
      EXPECT_EQ(t->colg, want) << "selected " << selected << ", entry " << i;
      EXPECT_EQ(t->colb, i == selected ? 0.0f : 127.0f) << "selected " << selected << ", entry " << i;
    }
  }
}

// The cursor of the letter grid sits 8 pixels left of its column and 29
// pixels lower a row, from 173; cancel hides it.
TEST_F(CardMenu, TheCursorFollowsTheGridAndCancelHidesIt) {
  Open();
  ToList();
  ToNameEntry();
  auto *cursor = Obj<VKSprite>(kCursor);
  const struct {
    int cx, cy;
    float x, y;
  } steps[] = {{0, 1, 158, 202}, {0, 3, 158, 260}, {2, 3, 247, 260}, {6, 3, 425, 260}, {6, 2, 425, 231}};
  for (const auto &s : steps) {
    for (int k = 0; k < 8 && menu->cy < s.cy; k++) Press(PM_DOWN);
    for (int k = 0; k < 8 && menu->cy > s.cy; k++) Press(PM_UP);
    for (int k = 0; k < 8 && menu->cx < s.cx; k++) Press(PM_RIGHT);
    for (int k = 0; k < 8 && menu->cx > s.cx; k++) Press(PM_LEFT);
    ASSERT_EQ(menu->cx * 10 + menu->cy, s.cx * 10 + s.cy);
    Run(1);
    EXPECT_EQ(cursor->m_PosX, s.x) << s.cx << "," << s.cy;
    EXPECT_EQ(cursor->m_PosY, s.y) << s.cx << "," << s.cy;
  }
  EXPECT_FALSE(cursor->IsOnFlag(VKF_HIDDEN));
  Press(PM_CANCEL);
  EXPECT_EQ(menu->nextmenu, 27);
  EXPECT_TRUE(cursor->IsOnFlag(VKF_HIDDEN));
}

}  // namespace pmenucard_test
}  // namespace
