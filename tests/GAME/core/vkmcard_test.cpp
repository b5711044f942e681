// The memory-card save files in the program's own process: players' files
// with their reserve files, the player list, loading damaged files,
// deleting, failed and refused saves, and player names the card cannot
// take.
#include "GAME/core/vkmcard.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <initializer_list>
#include <set>
#include <string>
#include <vector>

#include "GAME/gametest.h"
#include "VK/vksstor.h"
#include "support/testutil.h"

namespace {
namespace vkmcard_test {

namespace fs = std::filesystem;

namespace {

// The names in the card's save directory.
std::set<std::string> Names(const std::string &card) {
  std::set<std::string> out;
  for (const auto &e : fs::directory_iterator(card + "/ZAVURE-27381")) out.insert(e.path().filename());
  return out;
}

std::set<std::string> With(std::set<std::string> names, std::initializer_list<const char *> more) {
  for (const char *m : more) names.insert(m);
  return names;
}

std::set<std::string> Reserves(int from, int to) {
  std::set<std::string> out;
  for (int i = from; i <= to; i++) out.insert("TEMP_" + std::to_string(i));
  return out;
}

int Save(const char *player) {
  vkGame.SetPlayer(player);
  return vkGame.SaveGameState();
}

}  // namespace

// Game-state and reserve files number six: a player's first save makes
// reserves 0-4; with two players and no reserves the update makes 0-3; a
// third player's save removes reserve 0.
TEST_F(Game, PlayersFilesAndTheReserveFiles) {
  vkMemoryCard.Init();
  EXPECT_EQ(Save("A1"), 1);
  EXPECT_EQ(Names(card), With(Reserves(0, 4), {"ZUVO_A1"}));
  EXPECT_EQ(Save("A2"), 1);
  for (int i = 0; i < 6; i++) fs::remove(SaveFile("TEMP_" + std::to_string(i)));
  EXPECT_EQ(vkGame.UpdateGameStateFiles(), 0);
  EXPECT_EQ(Names(card), With(Reserves(0, 3), {"ZUVO_A1", "ZUVO_A2"}));
  EXPECT_EQ(vkGame.UpdateGameStateFiles(), 1);
  EXPECT_EQ(Save("A3"), 1);
  EXPECT_EQ(Names(card), With(Reserves(1, 3), {"ZUVO_A1", "ZUVO_A2", "ZUVO_A3"}));
  for (const std::string &n : Names(card)) EXPECT_EQ(fs::file_size(SaveFile(n)), 384u) << n;
  EXPECT_EQ(vkGame.IsInitialsUsed("A2"), 1);
  EXPECT_EQ(vkGame.IsInitialsUsed("A4"), 0);
  // Without the save directory (no save set-up yet) nothing is saved.
  fs::remove_all(card + "/ZAVURE-27381");
  EXPECT_EQ(Save("A1"), 0);
  EXPECT_EQ(vkGame.UpdateGameStateFiles(), 0);
  EXPECT_FALSE(fs::exists(card + "/ZAVURE-27381"));
}

// Seven players list as six, each by the last three letters of its name.
TEST_F(Game, ThePlayerList) {
  for (const char *p : {"ABCD", "Q", "XY", "P04", "P05", "P06", "P07"}) ASSERT_EQ(Save(p), 1) << p;
  char list[8][4];
  std::memset(list, 'x', sizeof list);
  EXPECT_EQ(vkMemoryCard.GetPlayerList(list, 6), 6);
  std::vector<std::string> names(list, list + 6);
  EXPECT_EQ(names, (std::vector<std::string>{"BCD", "P04", "P05", "P06", "P07", "Q"}));  // in listing order
  EXPECT_EQ(list[6][0], 'x');
  EXPECT_EQ(vkMemoryCard.GetPlayerList(list, 0), 0);
  EXPECT_EQ(vkMemoryCard.GetPlayerList(list, -1), 0);
  EXPECT_EQ(vkMemoryCard.GetPlayerList(list, 8), 7);
}

// A saved game comes back; a damaged one is refused and leaves the game as
// it is; the checksum of the file on the card tells whether it is the one
// loaded or saved last.
TEST_F(Game, LoadingChecksTheFileAndTheCard) {
  vkGame.InitGameState();
  vkGame.SetSwitch(5, 1);
  vkGame.m_GameProgress = 1234;
  ASSERT_EQ(Save("ABC"), 1);
  EXPECT_STREQ(vkMemoryCard.GetLastUser(), "ABC");
  EXPECT_EQ(vkGame.IsOriginalCard(), 1);
  auto saved = testutil::read_file(SaveFile("ZUVO_ABC"));
  uint32_t cks = (uint32_t)saved[380] | (uint32_t)saved[381] << 8 | (uint32_t)saved[382] << 16 |
                 (uint32_t)saved[383] << 24;
  EXPECT_EQ(vkMemoryCard.GetLastStateCKS(), cks);
  vkGame.InitGameState();
  vkMemoryCard.ClearLastUsage();
  EXPECT_EQ(vkGame.LoadGameState(), 1);
  EXPECT_EQ(vkGame.TestSwitch(5), 1);
  EXPECT_EQ(vkGame.m_GameProgress, 1234);
  EXPECT_STREQ(vkMemoryCard.GetLastUser(), "ABC");
  // Another player's file in its place: not the original card any more.
  ASSERT_EQ(Save("ABD"), 1);
  vkGame.m_GameProgress = 99;
  ASSERT_EQ(Save("ABC"), 1);
  fs::copy_file(SaveFile("ZUVO_ABD"), SaveFile("ZUVO_ABC"), fs::copy_options::overwrite_existing);
  EXPECT_EQ(vkGame.IsOriginalCard(), 0);
  auto bad = saved;
  bad[17] ^= 0x80;
  testutil::write_file(SaveFile("ZUVO_ABC"), bad);
  EXPECT_EQ(vkGame.IsOriginalCard(), 0);
  uint32_t last = vkMemoryCard.GetLastStateCKS();
  EXPECT_EQ(vkGame.LoadGameState(), 0);
  EXPECT_EQ(vkGame.m_GameProgress, 99);
  EXPECT_EQ(vkMemoryCard.GetLastStateCKS(), last);
  // Missing, empty and oversized files load as absent.
  int size = -1;
  EXPECT_EQ(vkMemoryCard.LoadFile(0, "ZUVO_NONE", &size), nullptr);
  EXPECT_EQ(size, 0);
  testutil::write_file(SaveFile("EMPTY"), {});
  EXPECT_EQ(vkMemoryCard.LoadFile(0, "EMPTY", &size), nullptr);
  testutil::write_file(SaveFile("BIG"), std::vector<unsigned char>(VKMemoryCard::kMaxFileSize + 1, 1));
  EXPECT_EQ(vkMemoryCard.LoadFile(0, "BIG", &size), nullptr);
  EXPECT_EQ(vkMemoryCard.LoadFile(0, "../ZUVO_ABC", &size), nullptr);
  EXPECT_EQ(vkMemoryCard.UnpackGameState(nullptr, 384, nullptr, 1), 0);
  EXPECT_EQ(vkMemoryCard.UnpackGameState(new uint8_t[3](), 3, nullptr, 1), 0);
}

// Deleting the current player's file starts a new game without a player;
// another player's file leaves the game alone; a delete that fails leaves
// both the player and the game.
TEST_F(Game, DeletingPlayersFiles) {
  vkGame.InitGameState();
  ASSERT_EQ(Save("OLD"), 1);
  ASSERT_EQ(Save("CUR"), 1);
  vkGame.SetSwitch(5, 1);
  EXPECT_EQ(vkGame.DeleteGameState("OLD"), 1);
  EXPECT_EQ(vkGame.TestSwitch(5), 1);
  EXPECT_STREQ(vkGame.GetPlayer(), "CUR");
  EXPECT_EQ(Names(card), With(Reserves(0, 4), {"ZUVO_CUR"}));
  Card("removed");
  EXPECT_EQ(vkGame.DeleteGameState("CUR"), 0);
  EXPECT_EQ(vkGame.TestSwitch(5), 1);
  EXPECT_STREQ(vkGame.GetPlayer(), "CUR");
  Card("");
  int32_t gifts = 3;
  vkStorage.Backup("Gifts", 2, 4, &gifts);
  EXPECT_EQ(vkGame.DeleteGameState("CUR"), 1);
  EXPECT_EQ(vkGame.TestSwitch(5), 0);
  EXPECT_STREQ(vkGame.GetPlayer(), "");
  EXPECT_EQ(vkStorage.HasKey("Gifts"), 0);
  EXPECT_EQ(Names(card), Reserves(0, 5));
  EXPECT_EQ(vkGame.DeleteGameState("CUR"), 0);
}

// A write that fails keeps an existing file and the record of the last
// save; the file a failed save's open created goes again. A full card
// takes no new player.
TEST_F(Game, FailedSavesLeaveTheCardAsItWas) {
  ASSERT_EQ(Save("ABC"), 1);
  auto before = testutil::read_file(SaveFile("ZUVO_ABC"));
  auto names = Names(card);
  uint32_t cks = vkMemoryCard.GetLastStateCKS();
  vkGame.m_GameProgress = 5;
  Card("", 1);
  EXPECT_EQ(Save("ABC"), 0);
  EXPECT_EQ(testutil::read_file(SaveFile("ZUVO_ABC")), before);
  EXPECT_EQ(vkMemoryCard.GetLastStateCKS(), cks);
  EXPECT_EQ(vkGame.IsOriginalCard(), 1);
  Card("", 1);
  EXPECT_EQ(Save("NEW"), 0);
  EXPECT_STREQ(vkMemoryCard.GetLastUser(), "ABC");
  EXPECT_EQ(Names(card), names);
  Card("full");
  EXPECT_EQ(Save("NEW"), 0);
  EXPECT_EQ(vkGame.SaveGameSettings(), 0);  // a new file too
  EXPECT_EQ(Names(card), names);
}

// Names of 1 to 15 characters without separators, wildcards or control
// characters; longer names are cut to 15 when set.
TEST_F(Game, PlayerNamesTheCardCannotTake) {
  for (const char *name : {"", "A/B", "A\\B", "A*", "A?", "A\x01" "B", "A\x7F"}) {
    SCOPED_TRACE(name);
    vkGame.SetPlayer(name);
    EXPECT_EQ(vkGame.SaveGameState(), 0);
    EXPECT_EQ(vkGame.LoadGameState(), 0);
    EXPECT_EQ(vkGame.IsInitialsUsed(name), 0);
    EXPECT_EQ(vkGame.DeleteGameState(name), 0);
    uint32_t cks = 0;
    EXPECT_EQ(vkMemoryCard.GetGameStateCKS(&cks), 0);
  }
  EXPECT_TRUE(Names(card).empty());
  EXPECT_EQ(vkGame.IsInitialsUsed("ABCDEFGHIJKLMNOP"), 0);
  vkGame.SetPlayer("ABCDEFGHIJKLMNOPQRST");
  EXPECT_STREQ(vkGame.GetPlayer(), "ABCDEFGHIJKLMNO");
  EXPECT_STREQ(vkMemoryCard.GetStateFileName(), "ZUVO_ABCDEFGHIJKLMNO");
  EXPECT_EQ(vkGame.SaveGameState(), 1);
  EXPECT_EQ(Names(card).count("ZUVO_ABCDEFGHIJKLMNO"), 1u);
  vkGame.SetPlayer(nullptr);
  EXPECT_STREQ(vkGame.GetPlayer(), "");
}

// The settings file: saved, loaded back, and a file of the game-state
// record's version refused without a change.
TEST_F(Game, TheSettingsFile) {
  vkGame.m_BGMVolume = 2;
  ASSERT_EQ(vkGame.SaveGameSettings(), 1);
  EXPECT_EQ(fs::file_size(SaveFile("ZAVURE-27381")), 384u);
  uint32_t cks = vkMemoryCard.m_SettingsCKS;
  EXPECT_NE(cks, 0u);
  vkGame.m_BGMVolume = 9;
  EXPECT_EQ(vkGame.LoadGameSettings(), 1);
  EXPECT_EQ(vkGame.m_BGMVolume, 2);
  ASSERT_EQ(Save("ABC"), 1);
  fs::copy_file(SaveFile("ZUVO_ABC"), SaveFile("ZAVURE-27381"), fs::copy_options::overwrite_existing);
  vkGame.m_BGMVolume = 9;
  EXPECT_EQ(vkGame.LoadGameSettings(), 0);
  EXPECT_EQ(vkGame.m_BGMVolume, 9);
  EXPECT_EQ(vkMemoryCard.m_SettingsCKS, cks);
  fs::remove(SaveFile("ZAVURE-27381"));
  EXPECT_EQ(vkGame.LoadGameSettings(), 0);
}

// A card write never shortens a file: a player's or the settings file
// longer than its record (one byte more up to a megabyte) is replaced by a
// file of exactly the record, which loads. When that file cannot be
// written the save says it failed and the longer file is gone (it never
// loaded); a save folder entry that is no file fails as well.
TEST_F(Game, SavesOverLongerFilesLeaveFilesThatLoad) {
  struct Case {
    const char *file;
    size_t bytes;
  } cases[] = {{"ZUVO_ABC", 385}, {"ZUVO_ABC", 388},     {"ZUVO_ABC", 768},      {"ZUVO_ABC", 4096},
               {"ZUVO_ABC", 1 << 20}, {"ZAVURE-27381", 385}, {"ZAVURE-27381", 4096}, {"ZAVURE-27381", 1 << 20}};
  for (const Case &c : cases) {
    const bool isSettings = std::string(c.file) == "ZAVURE-27381";
    SCOPED_TRACE(std::string(c.file) + " of " + std::to_string(c.bytes) + " bytes");
    vkGame.SetPlayer("ABC");
    vkGame.m_GameProgress = 77;
    vkGame.m_BGMVolume = 3;
    testutil::write_file(SaveFile(c.file), std::vector<unsigned char>(c.bytes, 0x5A));
    EXPECT_EQ(isSettings ? vkGame.SaveGameSettings() : vkGame.SaveGameState(), 1);
    EXPECT_EQ(fs::file_size(SaveFile(c.file)), 384u);
    vkGame.m_GameProgress = 0;
    vkGame.m_BGMVolume = 9;
    EXPECT_EQ(isSettings ? vkGame.LoadGameSettings() : vkGame.LoadGameState(), 1);
    EXPECT_EQ(isSettings ? vkGame.m_BGMVolume : vkGame.m_GameProgress, isSettings ? 3 : 77);
  }
  // The write after the longer file went fails: the save says so and no
  // file is left that could pass for a save.
  testutil::write_file(SaveFile("ZUVO_ABC"), std::vector<unsigned char>(388, 0x5A));
  Card("", 1);
  EXPECT_EQ(Save("ABC"), 0);
  EXPECT_FALSE(fs::exists(SaveFile("ZUVO_ABC")));
  EXPECT_EQ(vkGame.LoadGameState(), 0);
  // A folder in the file's place is no file to save into.
  fs::create_directory(SaveFile("ZUVO_DIR"));
  EXPECT_EQ(Save("DIR"), 0);
  EXPECT_TRUE(fs::is_directory(SaveFile("ZUVO_DIR")));
}

}  // namespace vkmcard_test
}  // namespace
