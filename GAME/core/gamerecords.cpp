// The game object's settings and game-state records: writer and reader of
// each, field by field.
#include "GAME/core/gamerecords.h"

#include <cstring>

#include "GAME/core/ctrlconfig.h"
#include "GAME/core/zuvogame.h"
#include "PS2/ps2ren.h"
#include "VK/vksound.h"
#include "VK/vksstor.h"

using namespace zuvorecord;

namespace {

// Settings record.
enum : int {
  kSetVersion = 0,
  kSetFlags = 4,
  kSetSettingsFlags = 8,
  kSetLanguage = 12,
  kSetZuvoControl = 16,
  kSetRumblePack = 24,  // 20: the audio volume, not kept
  kSetBGMVolume = 28,
  kSetSEVolume = 32,
  kSetSoundSystem = 36,
  kSetScreenSize = 40,
  kSetScreenOffsetX = 44,
  kSetScreenOffsetY = 48,
  kSetCustomControl = 52,  // 14 words
};

// Game-state record.
enum : int {
  kStateVersion = 0,
  kStateFlags = 4,
  kStateGameStateFlags = 8,
  kStateCurrentGame = 12,
  kStateGameProgress = 16,
  kStateAccessMap = 20,     // 2 words
  kStateGameSwitches = 28,  // 4 words: switches 0-127
  kStateLastEntry = 44,     // 48 bytes
};

// The switches fill bytes 28..43 (four words of 32 switches), right up to the last entries at 44,
// so a larger kBackupSwitches needs the later offsets moved.
constexpr int kSavedSwitchWords = ZuvoGame::kBackupSwitches / 32;

// The static-storage items the game-state record carries, each with its
// presence bit.
struct RecordItem {
  const char *key;
  int at, size;
  uint32_t bit;
};
// The items lie back to back from byte 92, where the 48 last-entry bytes end: 92+4 = 96, 96+4 =
// 100, 100+32 = 132, up to 136. Writer and reader both walk this table, so each item is read back
// with the size it was written with.
constexpr RecordItem kItems[] = {
    {"Songs", 92, 4, 1},
    {"Gifts", 96, 4, 2},
    {"GeneralReward", 100, 32, 4},
    {"GameState", 132, 4, 8},
};
// Items come back kept across level changes.
constexpr int32_t kGameScope = 2;

// Returns an array from new[] that the caller owns; `size` may be null.
uint8_t *NewRecord(int *size, uint32_t version) {
  uint8_t *r = new uint8_t[kSize];
  std::memset(r, 0xFF, kSize);
  Put32(r, 0, version);
  if (size) *size = kSize;
  return r;
}

// Both readers call this before they change a member, so a null block, another length or another
// version leaves the game object as it was.
bool Accepts(const uint8_t *data, int size, uint32_t version) {
  return data && size == kSize && Get32(data, 0) == version;
}

}  // namespace

uint8_t *ZuvoGame::CreateGameSettingsData(int *size) {
  uint8_t *r = NewRecord(size, kSettingsVersion);
  Put32(r, kSetFlags, 0);
  Put32(r, kSetSettingsFlags, (uint32_t)m_SettingsFlags);
  // Without bit 0 the word stays 0xFFFFFFFF; the reader tests the same bit and then leaves the
  // word alone.
  if (m_SettingsFlags & 1) Put32(r, kSetLanguage, (uint32_t)m_Language);
  Put32(r, kSetZuvoControl, (uint32_t)m_ZuvoControl);
  Put32(r, kSetRumblePack, (uint32_t)m_RumblePack);
  Put32(r, kSetBGMVolume, (uint32_t)m_BGMVolume);
  Put32(r, kSetSEVolume, (uint32_t)m_SEVolume);
  // With no sound object the record says 1, which the reader takes as stereo.
  Put32(r, kSetSoundSystem, (uint32_t)(m_pSound ? m_pSound->GetStereo() : 1));
  Put32(r, kSetScreenSize, (uint32_t)m_ScreenSize);
  Put32(r, kSetScreenOffsetX, (uint32_t)m_ScreenOffsetX);
  Put32(r, kSetScreenOffsetY, (uint32_t)m_ScreenOffsetY);
  for (int f = 0; f < ControllerConfig::kFunctions; f++)
    Put32(r, kSetCustomControl + 4 * f, (uint32_t)pControllerConfig->m_Table[f]);
  return r;
}

int ZuvoGame::ProcessGameSettingsData(const uint8_t *data, int size) {
  if (!Accepts(data, size, kSettingsVersion)) return 0;
  m_SettingsFlags = (int32_t)Get32(data, kSetSettingsFlags);
  // With bit 0 clear the language follows the system's: m_SysLanguage 3 gives 3, a negative one
  // gives 0.
  if (m_SettingsFlags & 1)
    m_Language = (int32_t)Get32(data, kSetLanguage);
  else
    m_Language = m_SysLanguage >= 0 ? m_SysLanguage : 0;
  m_ZuvoControl = (int32_t)Get32(data, kSetZuvoControl);
  m_RumblePack = (int32_t)Get32(data, kSetRumblePack);
  m_BGMVolume = (int32_t)Get32(data, kSetBGMVolume);
  m_SEVolume = (int32_t)Get32(data, kSetSEVolume);
  // Any nonzero word counts as 1. The value has no member here: it goes straight to the sound
  // object below and is dropped when there is none.
  int stereo = Get32(data, kSetSoundSystem) != 0;
  m_ScreenSize = (int32_t)Get32(data, kSetScreenSize);
  m_ScreenOffsetX = (int32_t)Get32(data, kSetScreenOffsetX);
  m_ScreenOffsetY = (int32_t)Get32(data, kSetScreenOffsetY);
  for (int f = 0; f < ControllerConfig::kFunctions; f++)
    pControllerConfig->m_Table[f] = (int32_t)Get32(data, kSetCustomControl + 4 * f);
  if (m_pSound) m_pSound->SetStereo(stereo);
  // The player's volumes are heard at once, not only the next time a page
  // or the title applies them.
  ApplyVolumes();
  // Without a renderer the screen members are still set, but nothing is applied here.
  if (PS2RenderSystem *r = PS2GameRender()) {
    r->Set16X9(m_ScreenSize != 0);
    r->SetDisplayOffset(m_ScreenOffsetX, m_ScreenOffsetY);
  }
  return 1;
}

uint8_t *ZuvoGame::CreateGameStateData(int *size) {
  uint8_t *r = NewRecord(size, kGameStateVersion);
  uint32_t present = 0;
  Put32(r, kStateGameStateFlags, (uint32_t)m_GameStateFlags);
  Put32(r, kStateCurrentGame, (uint32_t)m_CurrentGame);
  Put32(r, kStateGameProgress, (uint32_t)m_GameProgress);
  for (int w = 0; w < kAccessBits / 32; w++) Put32(r, kStateAccessMap + 4 * w, m_AccessMap[w]);
  for (int w = 0; w < kSavedSwitchWords; w++) Put32(r, kStateGameSwitches + 4 * w, m_GameSwitches[w]);
  // The casts keep the bit pattern: an entry of -1 is stored as 0xFF and read back as -1.
  for (int i = 0; i < kLastEntries; i++) r[kStateLastEntry + i] = (uint8_t)m_LastEntry[i];
  // Restore fills the item's place in the record directly, and the bit is set only when it reports
  // success. With just Songs and GameState found, the mask becomes 1 | 8 = 9.
  for (const RecordItem &item : kItems)
    if (vkStorage.Restore(item.key, 0, r + item.at, item.size)) present |= item.bit;
  // Written after the loop because the mask is not complete before.
  Put32(r, kStateFlags, present);
  return r;
}

int ZuvoGame::ProcessGameStateData(const uint8_t *data, int size) {
  if (!Accepts(data, size, kGameStateVersion)) return 0;
  uint32_t present = Get32(data, kStateFlags);
  m_GameStateFlags = (int32_t)Get32(data, kStateGameStateFlags);
  m_CurrentGame = (int32_t)Get32(data, kStateCurrentGame);
  m_GameProgress = (int32_t)Get32(data, kStateGameProgress);
  for (int w = 0; w < kAccessBits / 32; w++) m_AccessMap[w] = Get32(data, kStateAccessMap + 4 * w);
  for (int w = 0; w < kSavedSwitchWords; w++) m_GameSwitches[w] = Get32(data, kStateGameSwitches + 4 * w);
  for (int i = 0; i < kLastEntries; i++) m_LastEntry[i] = (int8_t)data[kStateLastEntry + i];
  // An item with a clear bit is skipped, since its bytes may be mere 0xFF fill. With mask 9, Gifts
  // and GeneralReward keep whatever the storage holds.
  for (const RecordItem &item : kItems)
    if (present & item.bit) vkStorage.Backup(item.key, kGameScope, item.size, data + item.at);
  return 1;
}
