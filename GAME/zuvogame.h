// The game object: the engine's game object with what the game adds — the
// settings, the numbered switches, the load-wrapper hand-over of level
// changes, the continue screen's suspension of the level, the bookkeeping of
// continued and demo games, the loading-screen chunk of level files, the
// movie-skip and abort buttons, and the game's flag word.
//
// The one instance, vkGame, is what vkpGame points to.
#pragma once
#include <cstdint>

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

class ZuvoGame : public VKGame {
 public:
  static constexpr int kSwitches = 384;
  static constexpr int kLastEntries = 48;
  static constexpr int kNameMax = 80;  // level names while loading, terminator included

  int32_t m_ContinueBrickID = 0;
  int32_t m_ScreenFade = 0;
  int32_t m_SysSoundMode = 0;
  int32_t m_SysLanguage = 0;
  int32_t m_SettingsFlags = 0;
  int32_t m_ZuvoControl = 0;
  int32_t m_AudioVolume = 0;
  int32_t m_RumblePack = 1;
  int32_t m_BGMVolume = 7;
  int32_t m_SEVolume = 10;
  int32_t m_ScreenSize = 0;
  int32_t m_ScreenOffsetX = 0, m_ScreenOffsetY = 0;
  int32_t m_CurrentGame = 0;  // level hash of the level the game is in
  uint32_t m_GameSwitches[kSwitches / 32] = {};
  int8_t m_LastEntry[kLastEntries];  // per level-list index, -1 for none
  int32_t m_LoadWrapperID = 0;
  char m_WrapperName[kNameMax] = {};
  VKBrick m_BrickSave;  // holds the world root's acts and children while the continue screen runs

  static int32_t m_XC;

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

  // Switches 0..383; others are ignored (tested as 0).
  void SetSwitch(int number, int value);
  int TestSwitch(int number) const;
  void ClearSwitches(int first, int last);

  int IsScreenFade() const { return m_ScreenFade != 0; }
  int32_t GetLoadWrapper() const { return m_LoadWrapperID; }
  void SetLoadWrapper(int32_t id) { m_LoadWrapperID = id; }
  const char *GetWrapperName() const { return m_WrapperName; }
  void SetWrapperName(const char *name);

  static int IsDemoGame() { return (m_XC & XC_DEMOGAME) != 0; }
  static void SetXC(int32_t bits) { m_XC |= bits; }
  static void ClrXC(int32_t bits) { m_XC &= ~bits; }
  static int IsXC(int32_t bits) { return (m_XC & bits) != 0; }

  // File-name helpers: the name without the part from the last '.' after
  // the last '\'; the name with the extension ".VKE" (a '.' part replaced
  // unless it already reads ".VKE" in any case). Both bounded by the
  // kNameMax buffer.
  static void RemoveExtension(char *name);
  static void AddStandardExtension(char *name);

 private:
  void ClearWrapper();
  // The level's summary on the device trace ("game" lines): name, frames
  // executed, counts of templates, bricks and acts, the cached resources and
  // the storage.
  void TraceLevel(const char *what) const;
  // The first input's button word on the device trace when it changed
  // ("game" line with the frame whose input update read it).
  void TraceButtons(uint32_t button);
  uint32_t m_TracedButtons = 0;
};

extern ZuvoGame vkGame;

// The gallery's pending load: 1 armed, 2 every load goes to "000_Gallery".
extern int galeryLoad;
