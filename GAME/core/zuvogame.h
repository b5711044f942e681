// The game object: the engine's game object with what the game adds — the
// settings, the game state (progress through the level list, level access,
// last entries and the numbered switches), the load-wrapper hand-over of
// level changes, the continue screen's suspension of the level, the
// bookkeeping of continued and demo games, the help-text queue, the code
// entry, the loading-screen chunk of level files, the movie-skip and abort
// buttons, and the game's flag word.
//
// The families live in their own files: the switches and switch acts in
// GAME/switches, the levels, progress, help texts and codes in
// GAME/progress, the settings and game-state records in GAME/gamerecords,
// the memory-card save files in GAME/vkmcard.
//
// The one instance, vkGame, is what vkpGame points to.
#pragma once
#include <cstdint>

#include "VK/diag.h"
#include "VK/vkbrick.h"
#include "VK/vkgame.h"

// The game's delayed actions beside the engine's 1 to 16.
enum : int32_t {
  ZUVO_DELAY_CONTINUEON = 0x10000,
  ZUVO_DELAY_CONTINUEOFF = 0x20000,
};

// Bits of the game's flag word ZuvoGame::m_XC.
enum : int32_t {
  XC_EASYACCESS = 0x1,
  XC_HIDDENLEVELS = 0x2,
  XC_ONEXITSAVECALLED = 0x100,
  XC_DEBUGDISABLED = 0x200,
  XC_DEMOGAME = 0x400,
  XC_DIALOGON = 0x800,
  XC_CONTINUEGAME = 0x10000,
  XC_DIRECTLOAD = 0x20000,
  XC_AUTOSAVE = 0x40000,
};

// Game-function bits the game object itself reads on the first input.
constexpr uint32_t ZUVO_BUTTON_SELECT = 0x80;
constexpr uint32_t ZUVO_BUTTON_START = 0x400000;

// Level flags of the level list as the game reads them.
enum : int32_t {
  ZUVO_LEVEL_ALWAYS = 0x1,   // always accessible
  ZUVO_LEVEL_LAST = 0x2,     // the last level of the game
  ZUVO_LEVEL_HIDDEN = 0x4,   // listed and accessible only with the hidden levels
  ZUVO_LEVEL_NEWGAME = 0x8,  // open from a new game on
};

// Bits of ZuvoGame::m_GameStateFlags.
enum : int32_t {
  ZUVO_STATE_FINISHED = 0x1,  // the last level was reached
  ZUVO_STATE_OPENED = 0x400,  // levels were opened by a code or chosen from the level list
};

// One flag of m_XC with its test, set and clear accessors (IsDemoGame,
// SetDemoGame, ClrDemoGame ...).
#define ZUVO_XC_ACCESSORS(Name, bit)                  \
  static int Is##Name() { return (m_XC & (bit)) != 0; } \
  static void Set##Name() { m_XC |= (bit); }            \
  static void Clr##Name() { m_XC &= ~(bit); }

class ZuvoGame : public VKGame {
 public:
  static constexpr int kSwitches = 384;
  static constexpr int kLastEntries = 48;
  static constexpr int kAccessBits = 64;
  static constexpr int kNameMax = 80;  // level names while loading, terminator included
  static constexpr int kRecordSize = 384;  // settings and game-state records
  static constexpr int kHelpSlots = 3;
  static constexpr int kEnteredMax = 32;  // the code entry with its terminator
  static constexpr int kCodes = 6;
  // The switch groups: backup (saved), static (kept across levels),
  // temporary (cleared at every level start), boot (cleared only at start-up).
  static constexpr int kBackupSwitches = 128, kStaticSwitches = 64, kTempSwitches = 64, kBootSwitches = 128;
  static constexpr int kStaticFirst = 128, kTempFirst = 192, kBootFirst = 256;

  int32_t m_ContinueBrickID = 0;
  int32_t m_ScreenFade = 0;
  int32_t m_SysSoundMode = 0;
  int32_t m_SysLanguage = 0;
  int32_t m_SettingsFlags = 0;  // bit 0: the player chose a language
  int32_t m_ZuvoControl = 0;
  int32_t m_AudioVolume = 0;   // the menus' music step: 0 none, 1 low, 2 normal
  int32_t m_RumblePack = 1;
  int32_t m_BGMVolume = 7;
  int32_t m_SEVolume = 10;
  int32_t m_ScreenSize = 0;
  int32_t m_ScreenOffsetX = 0, m_ScreenOffsetY = 0;
  int32_t m_GameStateFlags = 0;
  int32_t m_CurrentGame = 0;   // level hash of the level the game is in
  int32_t m_GameProgress = 0;  // level hash of the furthest level reached; 0: a new game
  uint32_t m_AccessMap[kAccessBits / 32] = {};  // bit i: level-list index i may be chosen
  uint32_t m_GameSwitches[kSwitches / 32] = {};
  int8_t m_LastEntry[kLastEntries];  // per level-list index, -1 for none
  int32_t m_SavedGameState = 0;      // 1 while a pushed game-state record is held
  uint8_t *m_pSavedGameState;        // the pushed record (a static buffer)
  int32_t m_LoadWrapperID = 0;
  char m_WrapperName[kNameMax] = {};
  char m_EnteredStuff[kEnteredMax];  // the code entry: the typed text, its terminator, filler
  int32_t m_HelpID[kHelpSlots];      // -1: empty slot
  char *m_HelpText[kHelpSlots] = {};  // owned copies, slot 0 newest
  VKBrick m_BrickSave;  // holds the world root's acts and children while the continue screen runs

  static int32_t m_XC;
  // Names of the switches by group (the empty string for unnamed ones).
  static const char *BackupSwitchNames[kBackupSwitches];
  static const char *StaticSwitchNames[kStaticSwitches];
  static const char *TempSwitchNames[kTempSwitches];
  static const char *BootSwitchNames[kBootSwitches];
  // Checksums of the codes the code entry accepts, by effect.
  static const uint32_t EnteredStuffs[kCodes];

  ZuvoGame();
  ~ZuvoGame() override;

  int Init() override;
  void Exit() override;
  // The loading-screen chunk "LDSC"; 0 for any other chunk.
  int LoadChunk(VKFile &file, int32_t id) override;
  int Start() override;
  void Stop() override;
  int Execute() override;
  // 1 once per press of START on the first input.
  int CheckSkipMovie() override;
  int CheckSingleStep() override { return 0; }
  int LoadGame(const char *name) override;
  void Restore(const char *name) override;
  void SetDelayedAction(int32_t bits, const char *name) override;

  // The continue screen: only the continue brick's subtree stays in the
  // world tree while the level is suspended.
  void ContinueOn();
  void ContinueOff();

  // --- switches (GAME/core/switches.cpp)
  // Switches 0..383; others are ignored (tested as 0).
  void SetSwitch(int number, int value);
  int TestSwitch(int number) const;
  void ClearSwitches(int first, int last);
  void ClearTempSwitches();
  // The switch's name (the empty string when it has none); null outside 0..383.
  static const char *GetSwitchName(int number);
  // Writes "B#5", "S#2", "T#8" or "R#7" (group letter, number in the group),
  // "<none>" outside 0..383; the buffer holds at least 8 characters.
  static void PrintStandardSwitchName(char *buffer, int number);

  // --- levels, access, progress, help texts and codes (GAME/core/progress.cpp)
  int GetNumLevels() const;
  const char *GetLevelName(int i) const;
  const char *GetLevelFileName(int i) const;
  int IsLevelAccessible(int i) const;
  int GetCurrentLevelIndex() const;
  int IsNewGame() const { return m_GameProgress == 0; }
  // Loads level i as chosen from the level list.
  void DirectLoad(int i);
  // The progress bookkeeping of a level exit, for the level in m_WrapperName.
  void OnExitSaveGameState();
  // A new game: the storage emptied, the game state cleared.
  void InitGameState();
  // Keeps the game state as a record while a demo level runs, and gives it back.
  void PushGameState();
  void PopGameState();
  void SetPlayer(const char *name);
  const char *GetPlayer() const;
  int LoadGameSettings();
  int SaveGameSettings();
  int LoadGameState();
  int SaveGameState();
  int DeleteGameState(const char *name);
  // Keeps the game-state and reserve files on the card at six.
  int UpdateGameStateFiles();
  int IsInitialsUsed(const char *initials);
  // 1 when the card's game-state file of the player is the one last loaded or saved.
  int IsOriginalCard();
  void ClearHelp();
  // Queues a copy of the text as the newest help; id 18, an id already
  // queued and a null text are ignored.
  void AddHelpText(int id, const char *text);
  const char *GetHelpText(int slot) const;
  // The code entry: 0 clears, 1 confirms (1 when a code matched), any other
  // character is typed.
  int EnterChar(int c);

  // The settings' volumes: a level 0..10 is the sound system's volume
  // level × 100 (a level outside is taken as the nearest); the menus show
  // the music's level as a step, 0 none, 1 low (1 to 5) and 2 normal (6 to
  // 10).
  static int32_t VolumeOfLevel(int32_t level);
  static int32_t AudioStepOfLevel(int32_t level);
  // Plays music and effects at the settings' volumes, and sets the menus'
  // step to the music's (at start-up and when settings are loaded: the
  // settings record keeps the levels, not the step).
  void ApplyVolumes();

  // --- the settings and game-state records (GAME/core/gamerecords.cpp)
  // A new record of kRecordSize bytes (delete[] by the caller); its size in *size.
  uint8_t *CreateGameSettingsData(int *size);
  // Applies a record; 0, changing nothing, for another size or version.
  int ProcessGameSettingsData(const uint8_t *data, int size);
  uint8_t *CreateGameStateData(int *size);
  int ProcessGameStateData(const uint8_t *data, int size);

  int IsScreenFade() const { return m_ScreenFade != 0; }
  int32_t GetLoadWrapper() const { return m_LoadWrapperID; }
  void SetLoadWrapper(int32_t id) { m_LoadWrapperID = id; }
  const char *GetWrapperName() const { return m_WrapperName; }
  void SetWrapperName(const char *name);

  // The display's 60 Hz mode: the PAL display may run at 60 Hz; the change
  // takes effect at the next mode switch.
  int IsPAL60HzModeSupported() const { return 1; }
  int IsInPAL60HzMode() const;
  void ChangePAL60HzMode();

  ZUVO_XC_ACCESSORS(EasyAccess, XC_EASYACCESS)
  ZUVO_XC_ACCESSORS(HiddenLevelsEnabled, XC_HIDDENLEVELS)
  ZUVO_XC_ACCESSORS(OnExitSaveCalled, XC_ONEXITSAVECALLED)
  ZUVO_XC_ACCESSORS(DebugDisabled, XC_DEBUGDISABLED)
  ZUVO_XC_ACCESSORS(DemoGame, XC_DEMOGAME)
  ZUVO_XC_ACCESSORS(DialogOn, XC_DIALOGON)
  ZUVO_XC_ACCESSORS(ContinueGame, XC_CONTINUEGAME)
  ZUVO_XC_ACCESSORS(DirectLoad, XC_DIRECTLOAD)
  ZUVO_XC_ACCESSORS(AutoSave, XC_AUTOSAVE)
  static void SetXC(int32_t bits) { m_XC |= bits; }
  static void ClrXC(int32_t bits) { m_XC &= ~bits; }
  static int IsXC(int32_t bits) { return (m_XC & bits) != 0; }

  // File-name helpers: the name without the part from the last '.' after
  // the last '\'; the name with the extension ".VKE" (a '.' part replaced
  // unless it already reads ".VKE" in any case). Both bounded by the
  // kNameMax buffer. strUpper turns a-z into A-Z in place.
  static void RemoveExtension(char *name);
  static void AddStandardExtension(char *name);
  static void strUpper(char *s);

 private:
  void ClearWrapper();
  // The continue bookkeeping of a level change: one chosen from the level
  // list (DirectLoad) clears DirectLoad and ContinueGame, so that it records
  // no progress; any other sets ContinueGame.
  static void TakeDirectLoad();
  // The level's summary on the device trace ("game" lines): name, frames
  // executed, counts of templates, bricks and acts and the game state, then
  // the cached resources and the storage.
  void TraceLevel(const char *what) const;
  // The first input's button word on the device trace when it changed
  // ("game" line with the frame whose input update read it).
  void TraceButtons(uint32_t button);
  uint32_t m_TracedButtons = 0;
};

#undef ZUVO_XC_ACCESSORS

// Bit arrays of 32-bit words: bit i is bit i % 32 of word i / 32. Indices
// outside 0..length-1 are ignored (set, clear) or read as 0 (test).
void SetBit(uint32_t *bits, int length, int i);
void ClrBit(uint32_t *bits, int length, int i);
int TestBit(const uint32_t *bits, int length, int i);
// The number of set bits among the first length bits (0 for a length below 1).
int CountBits(const uint32_t *bits, int length);
// The index of the set bit of that rank (0: the first); -1 when there are
// fewer set bits or the length is below 1.
int FindBit(const uint32_t *bits, int length, int rank);

extern ZuvoGame vkGame;

// Game-wide values that a room above the game object keeps for one level
// (the crystal stage's collision limits, the transformation's effect) and
// that every level start puts back: a static ZuvoLevelReset names the
// function, and Start calls each before it makes the level's bricks.
class ZuvoLevelReset {
 public:
  explicit ZuvoLevelReset(void (*reset)());
  static void RunAll();

 private:
  void (*m_Reset)();
  ZuvoLevelReset *m_pNext;
};

// The gallery's pending load: 1 armed, 2 every load goes to "000_Gallery".
extern int galeryLoad;
