// The settings and game-state records: their bytes field by field over the
// 0xFF fill, reading them back, what a record of another size or version
// changes (nothing), and the packing of the card's files.
#include "GAME/core/gamerecords.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "GAME/core/ctrlconfig.h"
#include "GAME/gametest.h"
#include "GAME/core/vkmcard.h"
#include "VK/diag.h"
#include "VK/vksound.h"
#include "VK/vksstor.h"

namespace {
namespace records_test {

using zuvorecord::Get32;

namespace {

using Record = std::unique_ptr<uint8_t[]>;

// The settings fields of the game object, for comparing.
std::vector<int32_t> Settings() {
  std::vector<int32_t> v = {vkGame.m_SettingsFlags, vkGame.m_Language,  vkGame.m_ZuvoControl,   vkGame.m_AudioVolume,
                            vkGame.m_RumblePack,    vkGame.m_BGMVolume, vkGame.m_SEVolume,      vkGame.m_ScreenSize,
                            vkGame.m_ScreenOffsetX, vkGame.m_ScreenOffsetY};
  v.insert(v.end(), pControllerConfig->m_Table, pControllerConfig->m_Table + ControllerConfig::kFunctions);
  return v;
}

// The game-state fields, all 384 switches included.
std::vector<int32_t> State() {
  std::vector<int32_t> v = {vkGame.m_GameStateFlags, vkGame.m_CurrentGame, vkGame.m_GameProgress,
                            (int32_t)vkGame.m_AccessMap[0], (int32_t)vkGame.m_AccessMap[1]};
  for (uint32_t w : vkGame.m_GameSwitches) v.push_back((int32_t)w);
  for (int8_t e : vkGame.m_LastEntry) v.push_back(e);
  return v;
}

bool FillFrom(const uint8_t *r, int from, int to) {
  for (int i = from; i < to; i++)
    if (r[i] != 0xFF) return false;
  return true;
}

// The refusals both readers share: sizes other than 384 and other versions.
template <class Process>
void ExpectRefused(const uint8_t *good, Process process) {
  std::vector<uint8_t> bytes(good, good + 384);
  bytes.push_back(0);
  EXPECT_EQ(process(nullptr, 384), 0);
  EXPECT_EQ(process(bytes.data(), 383), 0);
  EXPECT_EQ(process(bytes.data(), 385), 0);
  bytes[0] ^= 1;
  EXPECT_EQ(process(bytes.data(), 384), 0);
}

}  // namespace

TEST_F(Game, TheSettingsRecord) {
  vkGame.m_SettingsFlags = 1;
  vkGame.m_Language = 2;
  vkGame.m_ZuvoControl = 2;
  vkGame.m_AudioVolume = 1;  // the step of music level 3
  vkGame.m_RumblePack = 0;
  vkGame.m_BGMVolume = 3;
  vkGame.m_SEVolume = 4;
  vkGame.m_ScreenSize = 1;
  vkGame.m_ScreenOffsetX = -3;
  vkGame.m_ScreenOffsetY = 5;
  for (int f = 0; f < ControllerConfig::kFunctions; f++) pControllerConfig->m_Table[f] = 100 + f;
  int size = 0;
  Record r(vkGame.CreateGameSettingsData(&size));
  ASSERT_EQ(size, 384);
  struct Field {
    int at;
    uint32_t value;
  } fields[] = {{0, 0x20000418}, {4, 0}, {8, 1}, {12, 2}, {16, 2}, {24, 0}, {28, 3}, {32, 4}, {40, 1},
                {44, 0xFFFFFFFD}, {48, 5}, {52, 100}, {104, 113}};
  for (const Field &f : fields) EXPECT_EQ(Get32(r.get(), f.at), f.value) << f.at;
  uint32_t stereo = vkGame.GetSoundSystem() ? (uint32_t)vkGame.GetSoundSystem()->GetStereo() : 1;
  EXPECT_EQ(Get32(r.get(), 36), stereo);
  EXPECT_TRUE(FillFrom(r.get(), 20, 24));  // the audio volume is not kept
  EXPECT_TRUE(FillFrom(r.get(), 108, 384));
  std::vector<int32_t> saved = Settings();

  // Read back into changed fields; the menus' music step, not kept, follows
  // the music level read.
  vkGame.m_Language = 0;
  vkGame.m_ZuvoControl = vkGame.m_BGMVolume = vkGame.m_ScreenOffsetY = vkGame.m_AudioVolume = 0;
  pControllerConfig->m_Table[13] = 0;
  EXPECT_EQ(vkGame.ProcessGameSettingsData(r.get(), size), 1);
  EXPECT_EQ(Settings(), saved);
  ExpectRefused(r.get(), [](const uint8_t *d, int n) { return vkGame.ProcessGameSettingsData(d, n); });
  EXPECT_EQ(Settings(), saved);

  // Without a chosen language the record has none, and the launcher's
  // language (or 0 without one) is taken.
  vkGame.m_SettingsFlags = 0;
  r.reset(vkGame.CreateGameSettingsData(&size));
  EXPECT_TRUE(FillFrom(r.get(), 12, 16));
  vkGame.m_SysLanguage = 3;
  EXPECT_EQ(vkGame.ProcessGameSettingsData(r.get(), size), 1);
  EXPECT_EQ(vkGame.m_Language, 3);
  vkGame.m_SysLanguage = -1;
  EXPECT_EQ(vkGame.ProcessGameSettingsData(r.get(), size), 1);
  EXPECT_EQ(vkGame.m_Language, 0);
}

// The game state carries switches 0-127 and the items that exist, each
// with its presence bit; reading leaves the other switches and the items
// that were absent alone.
TEST_F(Game, TheGameStateRecord) {
  vkGame.InitGameState();
  vkGame.m_GameStateFlags = 0x401;
  vkGame.m_CurrentGame = 0x12345678;
  vkGame.m_GameProgress = -2;
  vkGame.m_AccessMap[0] = 0x80000009;
  vkGame.m_AccessMap[1] = 0x40000000;
  for (int n : {5, 127, 128, 300}) vkGame.SetSwitch(n, 1);
  vkGame.m_LastEntry[0] = 3;
  vkGame.m_LastEntry[47] = -7;
  int32_t songs = 0x11, gifts = 0x22;
  uint8_t rewards[32];
  for (int i = 0; i < 32; i++) rewards[i] = (uint8_t)(i * 7);
  vkStorage.Backup("Songs", 2, 4, &songs);
  vkStorage.Backup("Gifts", 2, 4, &gifts);
  vkStorage.Backup("GeneralReward", 2, 32, rewards);
  int size = 0;
  Record r(vkGame.CreateGameStateData(&size));
  ASSERT_EQ(size, 384);
  struct Field {
    int at;
    uint32_t value;
  } fields[] = {{0, 0x20000512}, {4, 7},  {8, 0x401},       {12, 0x12345678}, {16, 0xFFFFFFFE},
                {20, 0x80000009}, {24, 0x40000000}, {28, 0x20}, {32, 0}, {36, 0}, {40, 0x80000000},
                {92, 0x11},       {96, 0x22}};
  for (const Field &f : fields) EXPECT_EQ(Get32(r.get(), f.at), f.value) << f.at;
  EXPECT_EQ(r[44], 3);
  EXPECT_EQ(r[45], 0xFF);
  EXPECT_EQ(r[91], (uint8_t)-7);
  EXPECT_EQ(std::memcmp(r.get() + 100, rewards, 32), 0);
  EXPECT_TRUE(FillFrom(r.get(), 132, 384));  // no "GameState" item: its place keeps the fill
  std::vector<int32_t> saved = State();

  // Read into a new game with other boot and static switches and a
  // "GameState" item: those stay, the rest comes back.
  vkGame.InitGameState();
  vkGame.SetSwitch(300, 0);
  vkGame.SetSwitch(301, 1);
  vkGame.SetSwitch(129, 1);
  int32_t level = 77;
  vkStorage.Backup("GameState", 2, 4, &level);
  EXPECT_EQ(vkGame.ProcessGameStateData(r.get(), size), 1);
  EXPECT_EQ(vkGame.m_GameSwitches[4], 0x2u);
  EXPECT_EQ(vkGame.m_GameSwitches[9], 0x2000u);
  vkGame.m_GameSwitches[4] = 0x1;
  vkGame.SetSwitch(300, 1);
  vkGame.SetSwitch(301, 0);
  EXPECT_EQ(State(), saved);
  int32_t value = 0;
  EXPECT_EQ(vkStorage.Restore("GameState", 2, &value), 1);
  EXPECT_EQ(value, 77);
  EXPECT_EQ(vkStorage.Restore("Songs", 2, &value), 1);
  EXPECT_EQ(value, 0x11);
  uint8_t back[32] = {};
  EXPECT_EQ(vkStorage.Restore("GeneralReward", 2, back), 1);
  EXPECT_EQ(std::memcmp(back, rewards, 32), 0);

  // With the item, its bit is set; refused records change nothing.
  r.reset(vkGame.CreateGameStateData(&size));
  EXPECT_EQ(Get32(r.get(), 4), 15u);
  EXPECT_EQ(Get32(r.get(), 132), 77u);
  saved = State();
  ExpectRefused(r.get(), [](const uint8_t *d, int n) { return vkGame.ProcessGameStateData(d, n); });
  EXPECT_EQ(State(), saved);
}

// The scrambler is a substitution by position, undone by its inverse; the
// packed record ends with CKS of the scrambled bytes. The pinned checksum
// keeps the tables as saved cards need them.
TEST(CardPacking, ScramblingAndTheChecksum) {
  std::vector<uint8_t> all(512);
  for (int pos = 0; pos < 512; pos += 37) {
    std::vector<bool> seen(256, false);
    for (int b = 0; b < 256; b++) {
      std::vector<uint8_t> one(pos + 1, (uint8_t)b);
      VKMemoryCard::Scramble(one.data(), pos + 1);
      EXPECT_FALSE(seen[one[pos]]) << pos << " " << b;
      seen[one[pos]] = true;
      VKMemoryCard::Unscramble(one.data(), pos + 1);
      EXPECT_EQ(one[pos], b);
    }
  }
  std::vector<uint8_t> record(384, 0xFF);
  for (int i = 0; i < 4; i++) record[i] = (uint8_t)(0x20000512u >> (8 * i));
  std::vector<uint8_t> packed = record;
  uint32_t cks = VKMemoryCard::Pack(packed.data(), 384);
  EXPECT_EQ(Get32(packed.data(), 380), cks);
  EXPECT_EQ(cks, CKS(packed.data(), 380));
  // Each table in full: a byte at position i is looked up at (byte + i) mod 256.
  std::vector<uint8_t> zeros(512, 0);
  VKMemoryCard::Scramble(zeros.data(), 512);
  EXPECT_EQ(CKS(zeros.data(), 512), 0x4ACAF2BCu);  // pinned: saved cards depend on the tables
  EXPECT_FALSE(std::equal(zeros.begin(), zeros.begin() + 256, zeros.begin() + 256));
  uint32_t got = 0;
  std::vector<uint8_t> damaged = packed;
  damaged[200] ^= 0x40;
  EXPECT_EQ(VKMemoryCard::CheckFile(damaged.data(), 384, &got), 0);
  EXPECT_EQ(got, 0u);
  EXPECT_EQ(damaged[0], packed[0]);  // left scrambled
  EXPECT_EQ(VKMemoryCard::CheckFile(packed.data(), 3, &got), 0);
  EXPECT_EQ(VKMemoryCard::CheckFile(packed.data(), 384, &got), 1);
  EXPECT_EQ(got, cks);
  EXPECT_TRUE(std::equal(record.begin(), record.begin() + 380, packed.begin()));
}

}  // namespace records_test
}  // namespace
