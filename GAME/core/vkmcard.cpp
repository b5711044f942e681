// The memory-card save files.
#include "GAME/core/vkmcard.h"

#include <cstdio>
#include <cstring>

#include "GAME/core/gamerecords.h"
#include "GAME/core/zuvogame.h"
#include "PS2/ps2mc.h"
#include "VK/diag.h"

VKMemoryCard vkMemoryCard;

namespace {

const char kDirectory[] = "/ZAVURE-27381";
const char kSettingsFile[] = "ZAVURE-27381";
const char kPlayerPrefix[] = "ZUVO_";
constexpr int kPlayerPrefixLength = sizeof kPlayerPrefix - 1;
constexpr int kMaxUser = VKMemoryCard::kUserChars - 1;
constexpr int kMaxFileName = 31;  // the card's longest name
constexpr int kPathMax = 64;

// The scrambler's tables: for bytes 0-255 and for bytes from 256 on, a
// permutation and its inverse. Each is shuffled from the identity by a
// fixed linear congruential sequence; saved cards depend on them.
struct ScrambleTables {
  uint8_t fwd[2][256], inv[2][256];
  ScrambleTables() {
    const uint32_t seeds[2] = {0x6C0FFEE5u, 0x2B1D5A37u};
    for (int t = 0; t < 2; t++) {
      uint32_t x = seeds[t];
      for (int i = 0; i < 256; i++) fwd[t][i] = (uint8_t)i;
      for (int i = 255; i > 0; i--) {
        x = x * 1664525u + 1013904223u;
        int j = (int)((x >> 16) % (uint32_t)(i + 1));
        uint8_t s = fwd[t][i];
        fwd[t][i] = fwd[t][j];
        fwd[t][j] = s;
      }
      for (int i = 0; i < 256; i++) inv[t][fwd[t][i]] = (uint8_t)i;
    }
  }
};

const ScrambleTables &Tables() {
  static const ScrambleTables tables;
  return tables;
}

// A name the card may hold inside the save directory: no separators,
// wildcards or control characters.
bool ValidFileName(const char *name, int maxLength) {
  if (!name || !*name) return false;
  int n = 0;
  for (const char *p = name; *p; p++, n++) {
    unsigned char c = (unsigned char)*p;
    if (n >= maxLength || c < 32 || c == 127 || c == '/' || c == '\\' || c == '*' || c == '?') return false;
  }
  return true;
}

// The card path of a file of the save directory; false when the name is
// not one the directory may hold.
bool PathOf(const char *name, char (&path)[kPathMax]) {
  if (!ValidFileName(name, kMaxFileName)) return false;
  std::snprintf(path, sizeof path, "%s/%s", kDirectory, name);
  return true;
}

bool PlayerPath(const char *user, char (&path)[kPathMax]) {
  if (!VKMemoryCard::ValidUser(user)) return false;
  std::snprintf(path, sizeof path, "%s/%s%s", kDirectory, kPlayerPrefix, user);
  return true;
}

void ReserveName(int n, char (&name)[16]) { std::snprintf(name, sizeof name, "TEMP_%d", n); }

// Number of card entries matching the pattern; -1 when the listing fails.
int Count(const char *pattern) {
  char path[kPathMax];
  std::snprintf(path, sizeof path, "%s/%s", kDirectory, pattern);
  int n = PS2C_GetCatalog(path);
  return n < 0 ? -1 : n;
}

}  // namespace

bool VKMemoryCard::ValidUser(const char *name) { return ValidFileName(name, kMaxUser); }

int VKMemoryCard::Init() {
  if (m_bInitialized) return 1;
  m_bInitialized = 1;
  m_SelectedDrive = m_LastUsedDrive = -1;
  m_SettingsCKS = m_GameStateCKS = 0;
  return 1;
}

// --- names ------------------------------------------------------------------------

const char *VKMemoryCard::GetSettingsFileName() const { return kSettingsFile; }

const char *VKMemoryCard::GetUserFileName() const {
  static char name[kPlayerPrefixLength + kUserChars];
  std::snprintf(name, sizeof name, "%s%s", kPlayerPrefix, m_User);
  return name;
}

const char *VKMemoryCard::GetStateFileName() {
  std::snprintf(m_GameStateFileName, sizeof m_GameStateFileName, "%s", GetUserFileName());
  return m_GameStateFileName;
}

void VKMemoryCard::SetUser(const char *name) {
  std::snprintf(m_User, sizeof m_User, "%.*s", kMaxUser, name ? name : "");
}

void VKMemoryCard::ClearLastUsage() {
  m_LastUser[0] = 0;
  m_LastUsedDrive = -1;
}

int VKMemoryCard::GetPlayerList(char (*list)[4], int max) {
  if (!list || max <= 0) return 0;
  char pattern[16];
  std::snprintf(pattern, sizeof pattern, "%s*", kPlayerPrefix);
  int listed = Count(pattern);
  int n = 0;
  for (int i = 0; i < listed && n < max; i++) {
    int dir = 0;
    const char *entry = GetCatalogEntry(i, &dir);
    if (!entry) break;
    if (dir || std::strncmp(entry, kPlayerPrefix, kPlayerPrefixLength) != 0) continue;
    const char *player = entry + kPlayerPrefixLength;
    size_t length = std::strlen(player);
    std::snprintf(list[n++], 4, "%s", player + (length > 3 ? length - 3 : 0));
  }
  return n;
}

// --- files ------------------------------------------------------------------------

uint8_t *VKMemoryCard::LoadFile(int, const char *name, int *size) {
  if (size) *size = 0;
  char path[kPathMax];
  if (!PathOf(name, path)) return nullptr;
  int bytes = PS2C_GetSize(path);
  if (bytes <= 0 || bytes > kMaxFileSize) return nullptr;
  uint8_t *data = new uint8_t[bytes];
  PS2C_ReadFileIMM(path, data, bytes);
  if (ps2phase != PS2C_READ) {
    delete[] data;
    return nullptr;
  }
  if (size) *size = bytes;
  return data;
}

int VKMemoryCard::SaveFile(int, const char *name, const uint8_t *data, int size) {
  char path[kPathMax];
  if (!PathOf(name, path) || !data || size < 0) return 0;
  int existed = PS2C_IsFile(path);
  // A card write overwrites bytes and never shortens a file: a longer file
  // (never a save of ours: a record is checked over the file's whole
  // length) goes first, so that the file saved holds the record and nothing
  // after it. When it cannot go, nothing loadable could be saved.
  if (existed && PS2C_GetSize(path) > size) {
    if (!PS2C_DeleteFile(path)) return 0;
    existed = 0;
  }
  PS2C_WriteFileIMM(path, const_cast<uint8_t *>(data), size);
  if (ps2phase == PS2C_WRITTEN) return 1;
  if (!existed && PS2C_IsFile(path)) PS2C_DeleteFile(path);
  return 0;
}

// --- packing ------------------------------------------------------------------------

void VKMemoryCard::Scramble(uint8_t *data, int size) {
  const ScrambleTables &t = Tables();
  for (int i = 0; i < size; i++) data[i] = t.fwd[i < 256 ? 0 : 1][(uint8_t)(data[i] + i)];
}

void VKMemoryCard::Unscramble(uint8_t *data, int size) {
  const ScrambleTables &t = Tables();
  for (int i = 0; i < size; i++) data[i] = (uint8_t)(t.inv[i < 256 ? 0 : 1][data[i]] - i);
}

uint32_t VKMemoryCard::Pack(uint8_t *record, int size) {
  Scramble(record, size - 4);
  uint32_t cks = CKS(record, size - 4);
  zuvorecord::Put32(record, size - 4, cks);
  return cks;
}

int VKMemoryCard::CheckFile(uint8_t *data, int size, uint32_t *cks) {
  if (!data || size < 4) return 0;
  uint32_t stored = zuvorecord::Get32(data, size - 4);
  if (CKS(data, size - 4) != stored) return 0;
  Unscramble(data, size - 4);
  if (cks) *cks = stored;
  return 1;
}

namespace {

// Packs a record the game object just built and hands it on.
uint8_t *Packed(uint8_t *record, int n, int *size, uint32_t *cks) {
  uint32_t c = VKMemoryCard::Pack(record, n);
  if (size) *size = n;
  if (cks) *cks = c;
  return record;
}

}  // namespace

uint8_t *VKMemoryCard::PackGameSettings(int *size, uint32_t *cks) {
  int n = 0;
  uint8_t *record = vkGame.CreateGameSettingsData(&n);
  return Packed(record, n, size, cks);
}

uint8_t *VKMemoryCard::PackGameState(int *size, uint32_t *cks) {
  int n = 0;
  uint8_t *record = vkGame.CreateGameStateData(&n);
  return Packed(record, n, size, cks);
}

// --- settings -----------------------------------------------------------------------

// The checksum is taken only from a file that was applied.
int VKMemoryCard::LoadGameSettings() {
  int size = 0;
  uint8_t *data = LoadFile(0, GetSettingsFileName(), &size);
  if (!data) return 0;
  uint32_t cks = 0;
  int result = 0;
  if (CheckFile(data, size, &cks)) {
    result = vkGame.ProcessGameSettingsData(data, size);
    if (result) m_SettingsCKS = cks;
  }
  delete[] data;
  return result;
}

int VKMemoryCard::SaveGameSettings(const uint8_t *packed, int size) {
  if (!packed || size < 4) return 0;
  int result = SaveFile(0, GetSettingsFileName(), packed, size);
  if (result) m_SettingsCKS = zuvorecord::Get32(packed, size - 4);
  return result;
}

int VKMemoryCard::SaveGameSettings() {
  int size = 0;
  uint8_t *packed = PackGameSettings(&size, nullptr);
  int result = SaveGameSettings(packed, size);
  delete[] packed;
  return result;
}

// --- game states ----------------------------------------------------------------------

int VKMemoryCard::UnpackGameState(uint8_t *data, int size, uint32_t *cks, int apply) {
  if (!data) return 0;
  uint32_t stored = 0;
  int result = 0;
  if (CheckFile(data, size, &stored)) {
    if (cks) *cks = stored;
    result = apply ? vkGame.ProcessGameStateData(data, size) : 1;
  }
  delete[] data;
  return result;
}

int VKMemoryCard::LoadGameState() {
  if (!ValidUser(m_User)) return 0;
  int size = 0;
  uint8_t *data = LoadFile(0, GetStateFileName(), &size);
  uint32_t cks = 0;
  if (!UnpackGameState(data, size, &cks, 1)) return 0;
  m_GameStateCKS = cks;
  std::memcpy(m_LastUser, m_User, sizeof m_LastUser);
  return 1;
}

int VKMemoryCard::GetGameStateCKS(uint32_t *cks) {
  if (!ValidUser(m_User)) return 0;
  int size = 0;
  uint8_t *data = LoadFile(0, GetStateFileName(), &size);
  return UnpackGameState(data, size, cks, 0);
}

int VKMemoryCard::SaveGameState() {
  if (!ValidUser(m_User)) return 0;
  int size = 0;
  uint32_t cks = 0;
  uint8_t *packed = PackGameState(&size, &cks);
  int result = SaveFile(0, GetStateFileName(), packed, size);
  if (result) {
    m_GameStateCKS = cks;
    std::memcpy(m_LastUser, m_User, sizeof m_LastUser);
    UpdateDummy();
  }
  delete[] packed;
  return result;
}

// The game of the current player is reset only once the file is gone: a
// failed delete leaves the player and the game as they were.
int VKMemoryCard::DeleteGameStateFile(const char *name) {
  char path[kPathMax];
  if (!PlayerPath(name, path)) return 0;
  int deleted = PS2C_DeleteFile(path);
  if (deleted && std::strcmp(name, m_User) == 0) {
    SetUser("");
    vkGame.InitGameState();
  }
  UpdateDummy();
  return deleted;
}

int VKMemoryCard::IsGameStateFile(const char *name) {
  char path[kPathMax];
  return PlayerPath(name, path) && PS2C_IsFile(path);
}

// --- reserve files ----------------------------------------------------------------------

// A failed listing (no card, no save directory) changes nothing.
int VKMemoryCard::UpdateDummy() {
  char pattern[16];
  std::snprintf(pattern, sizeof pattern, "%s*", kPlayerPrefix);
  int players = Count(pattern);
  int reserves = Count("TEMP_*");
  if (players < 0 || reserves < 0) return 0;
  int total = players + reserves;
  if (total == kFilesKept) return 1;
  if (total > kFilesKept)
    RemoveDummy(total - kFilesKept);
  else
    CreateDummy(kFilesKept - total);
  return 0;
}

void VKMemoryCard::RemoveDummy(int n) {
  char name[16], path[kPathMax];
  for (int k = 0; k < n; k++)
    for (int i = 0; i < kReserveFiles; i++) {
      ReserveName(i, name);
      if (PathOf(name, path) && PS2C_IsFile(path)) {
        PS2C_DeleteFile(path);
        break;
      }
    }
}

void VKMemoryCard::CreateDummy(int n) {
  uint8_t filler[zuvorecord::kSize];
  std::memset(filler, 0xFF, sizeof filler);
  char name[16], path[kPathMax];
  for (int k = 0; k < n; k++)
    for (int i = 0; i < kReserveFiles; i++) {
      ReserveName(i, name);
      if (PathOf(name, path) && !PS2C_IsFile(path)) {
        SaveFile(0, name, filler, (int)sizeof filler);
        break;
      }
    }
}
