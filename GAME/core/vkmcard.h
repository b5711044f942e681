// The memory-card save files: the settings record and one game-state record
// per player, stored in the save directory of the card in the first slot,
// with reserve files that keep the number of game-state and reserve files
// at six. Every operation waits for the card driver; the game object still
// steps the driver's own polling once per frame.
//
// A stored record is packed: its first 380 bytes go through the save
// scrambler (a byte substitution by position: one 256-entry permutation
// serves bytes 0-255, another the bytes from 256 on) and its last word is
// CKS of those scrambled bytes. The scrambler's tables are generated once
// by a fixed procedure; saved cards depend on them, so they never change.
//
// Player names are 1 to 15 characters without '/', '\', '*', '?' or
// control characters; with any other name the operations that use it
// answer 0 and touch nothing.
#pragma once
#include <cstdint>

class VKMemoryCard {
 public:
  static constexpr int kUserChars = 16;  // player names with their terminator
  static constexpr int kReserveFiles = 6;
  static constexpr int kFilesKept = 6;         // game-state plus reserve files
  static constexpr int kMaxFileSize = 4096;    // larger files are no save files of ours

  int32_t m_bInitialized = 0;
  int32_t m_SelectedDrive = -1, m_LastUsedDrive = -1;  // kept, not used for decisions
  uint32_t m_SettingsCKS = 0;   // of the settings file last loaded or saved
  uint32_t m_GameStateCKS = 0;  // of the game-state file last loaded or saved
  char m_User[kUserChars] = {};
  char m_LastUser[kUserChars] = {};  // player whose game state was last loaded or saved
  char m_GameStateFileName[32] = {};

  // The first call sets the drives to -1 and the checksums to 0; returns 1.
  int Init();

  // "ZAVURE-27381"; "ZUVO_" + the player (one buffer shared by all calls);
  // the same copied into m_GameStateFileName.
  const char *GetSettingsFileName() const;
  const char *GetUserFileName() const;
  const char *GetStateFileName();
  const char *GetUser() const { return m_User; }
  // Copies at most 15 characters (null: the empty name).
  void SetUser(const char *name);
  const char *GetLastUser() const { return m_LastUser; }
  void ClearLastUsage();
  uint32_t GetLastStateCKS() const { return m_GameStateCKS; }

  // The players with a game-state file on the card, in listing order: the
  // last three characters of each name (fewer for shorter names) and a
  // terminating zero, at most max entries. Returns the number written.
  int GetPlayerList(char (*list)[4], int max);

  // The whole file of the save directory (delete[] by the caller) and its
  // size; null and size 0 for a missing, empty, unreadable or oversized
  // file. The drive is not used.
  uint8_t *LoadFile(int drive, const char *name, int *size);
  // Creates or overwrites the file of the save directory, which then holds
  // exactly `size` bytes; 1 when it was opened, written and closed without
  // error. A failed save leaves an existing file of at most `size` bytes as
  // it was and removes a file its open created; a longer file is deleted
  // before the write (it never loads: a record is checked over the whole
  // file), and a save that cannot delete it fails.
  int SaveFile(int drive, const char *name, const uint8_t *data, int size);

  int LoadGameSettings();
  // Packs and saves the settings; the second form saves a packed record the
  // caller prepared (and keeps).
  int SaveGameSettings();
  int SaveGameSettings(const uint8_t *packed, int size);
  // A packed record (delete[] by the caller), its size and checksum.
  uint8_t *PackGameSettings(int *size, uint32_t *cks);
  uint8_t *PackGameState(int *size, uint32_t *cks);
  // Tests a loaded game-state file and, with apply, applies it; frees data
  // in every case. 1 for an intact file (applied when asked).
  int UnpackGameState(uint8_t *data, int size, uint32_t *cks, int apply);
  int LoadGameState();
  int SaveGameState();
  // The checksum of the player's file on the card without applying it;
  // 1 when the file is there and intact.
  int GetGameStateCKS(uint32_t *cks);
  // Deletes the player's file (the current player's also starts a new game).
  int DeleteGameStateFile(const char *name);
  // 1 when the player has a game-state file on the card.
  int IsGameStateFile(const char *name);
  // Keeps game-state plus reserve files at six: 1 when they were six,
  // else reserve files are removed or written and the answer is 0.
  int UpdateDummy();
  void RemoveDummy(int n);
  void CreateDummy(int n);

  // The save scrambler over the first size bytes, and its inverse.
  static void Scramble(uint8_t *data, int size);
  static void Unscramble(uint8_t *data, int size);
  // Packs a record in place: scrambles all but its last word and writes the
  // checksum there; returns the checksum.
  static uint32_t Pack(uint8_t *record, int size);
  // Tests a loaded file: CKS of all but its last word against that word.
  // On a match unscrambles those bytes, gives the checksum and returns 1;
  // otherwise (also below 4 bytes) returns 0 and leaves the bytes.
  static int CheckFile(uint8_t *data, int size, uint32_t *cks);
  // Whether a player name may be used on the card.
  static bool ValidUser(const char *name);
};

extern VKMemoryCard vkMemoryCard;
