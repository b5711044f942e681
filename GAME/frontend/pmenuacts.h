// The small acts a menu level is chained from:
//  - the pad readers PCheckJoy and PCustomizeControl (GAME/frontend/pmenupad.cpp),
//    which wait for a button, play its sound, activate the act wired to it
//    and deactivate themselves;
//  - the option acts (GAME/frontend/pmenuoptacts.cpp): test acts that activate the
//    id matching a setting, set acts that write and apply it, the volume
//    and test sound taken from the number on their text board, and the
//    settings record's load and save;
//  - the player and game-file acts and the memory-card acts
//    (GAME/frontend/pmenufiles.cpp): initials entry, player creation, list slots,
//    load, save, delete, game start, card watching and the enabled or
//    dimmed state of menu entries.
//
// Every act resolves the ids it activates with VKBase::GetObj: an id that
// names no act (nothing, a brick, or an object not made yet) is skipped,
// never created.
#pragma once
#include <cstdint>

#include "VK/actlib.h"
#include "VK/vkbrick.h"

class JQTextModel;

// --- shared helpers --------------------------------------------------------------------------

// The act an id names; null for an id naming nothing or no act.
VKAct *PMenuAct(int32_t id);
// Activates the act of the id (Activate(1)); false when it names none.
bool PMenuActivate(int32_t id);
// Plays the effect of the sound brick the id names once, at the origin
// (range 10, no loop, full volume); false when the id names no sound brick.
bool PMenuPlaySound(int32_t id);
// The text of the current language of a board's template ("" without one).
const char *PMenuBoardText(JQTextModel *board);
// The first run of decimal digits in the text as a number, saturating at
// INT32_MAX; false when the text has no digit.
bool PMenuTextNumber(const char *text, int32_t *n);
// The owner of the act as a text board (null otherwise).
JQTextModel *PMenuOwnerBoard(const VKAct *act);

// --- pad readers ----------------------------------------------------------------------------

#define PCHECKJOY_ACTIONS(F) F(Up) F(Down) F(Left) F(Right) F(A) F(B) F(X) F(Y) F(Start) F(Back) F(Select) F(Cheat)

class PCheckJoyProps : public VKActProps {
 public:
#define PCHECKJOY_ACTION_FIELD(n) VKPropID m_Action_##n;
#define PCHECKJOY_SOUND_FIELD(n) VKPropID m_Sound_##n;
  PCHECKJOY_ACTIONS(PCHECKJOY_ACTION_FIELD)
  PCHECKJOY_ACTIONS(PCHECKJOY_SOUND_FIELD)
#undef PCHECKJOY_ACTION_FIELD
#undef PCHECKJOY_SOUND_FIELD
  VKPropInt m_Repeat_Delay;
  PCheckJoyProps() { m_Repeat_Delay = 10; }
};

// Repeat types: the direction held at activation.
enum : int32_t {
  PCJ_UP_BUTTON = 1, PCJ_DOWN_BUTTON, PCJ_LEFT_BUTTON, PCJ_RIGHT_BUTTON,
  PCJ_STICK_UP, PCJ_STICK_DOWN, PCJ_STICK_LEFT, PCJ_STICK_RIGHT,
};

class PCheckJoy : public VKAct {
 public:
  int32_t m_nRepeatCounter = 0, m_nRepeatType = 0, m_MainCounter = 0;

  VKActFactory *GetActFactory() override;
  void Execute() override;
  void OnActivate() override;
  void PlaySoundEffect(const VKPropID &sound);

 private:
  // Fires the action when its id names an act: sound, target, then off.
  bool Fire(const char *name, const VKPropID &action, const VKPropID &sound);
};

class PCustomizeControlProps : public VKActProps {
 public:
  VKPropIntList m_Type;  // stored, not read
  VKPropID m_Action_Up, m_Action_Down, m_Sound_Up, m_Sound_Down;
};

class PCustomizeControl : public VKAct {
 public:
  int32_t release = 0;  // waiting for every direction to be let go

  VKActFactory *GetActFactory() override;
  void Execute() override;
  void OnActivate() override;
  void PlaySoundEffect(const VKPropID &sound);
};

using PCheckJoyFactory = VKActFactoryOf<PCheckJoy, PCheckJoyProps>;
using PCustomizeControlFactory = VKActFactoryOf<PCustomizeControl, PCustomizeControlProps>;
extern PCheckJoyFactory PCheckJoyFactoryInstance;
extern PCustomizeControlFactory PCustomizeControlFactoryInstance;

// --- one-shot acts ----------------------------------------------------------------------------

// An act that does its work in OnActivate, with its template class.
#define PMENU_ONESHOT(Name)                      \
  class Name : public VKAct {                    \
   public:                                       \
    VKActFactory *GetActFactory() override;      \
    void OnActivate() override;                  \
  };                                             \
  using Name##Factory = VKActFactoryOf<Name, Name##Props>; \
  extern Name##Factory Name##FactoryInstance;

// --- option acts

class PTestSoundModeProps : public VKActProps {
 public:
  VKPropID m_Mono, m_Stereo;
};
class PSetSoundModeProps : public VKActProps {
 public:
  VKPropIntList m_Mode;
};
class PPlayTestSoundProps : public VKActProps {
 public:
  VKPropIDList m_Sounds;
};
class PSetBGMVolumeProps : public VKActProps {};
class PSetSFXVolumeProps : public VKActProps {};
class PTestControlTypeProps : public VKActProps {
 public:
  VKPropID m_TypeA, m_TypeB, m_TypeCustom;
};
class PSetControlTypeProps : public VKActProps {
 public:
  VKPropIntList m_Type;
};
class PTestVibrationModeProps : public VKActProps {
 public:
  VKPropID m_Enabled, m_Disabled;
};
class PSetVibrationModeProps : public VKActProps {
 public:
  VKPropIntList m_Mode;
};
class PSetVideoModeProps : public VKActProps {
 public:
  VKPropIntList m_Mode;
};
class PTestScreenSizeProps : public VKActProps {
 public:
  VKPropID m_4x3, m_16x9;
};
class PSetScreenSizeProps : public VKActProps {
 public:
  VKPropIntList m_Size;
};
class PSetScreenOffsetProps : public VKActProps {
 public:
  VKPropIntList m_Type;
  VKPropInt m_Value;
};
class PSetAutoSaveProps : public VKActProps {
 public:
  VKPropIntList m_Type;
};
class PFadeOutMusicProps : public VKActProps {
 public:
  VKPropInt m_Track;  // registered with the id kind; not read
};
class PLoadSettingsProps : public VKActProps {};
class PSaveSettingsProps : public VKActProps {};

PMENU_ONESHOT(PTestSoundMode)
PMENU_ONESHOT(PSetSoundMode)
PMENU_ONESHOT(PPlayTestSound)
PMENU_ONESHOT(PSetBGMVolume)
PMENU_ONESHOT(PSetSFXVolume)
PMENU_ONESHOT(PTestControlType)
PMENU_ONESHOT(PSetControlType)
PMENU_ONESHOT(PTestVibrationMode)
PMENU_ONESHOT(PSetVibrationMode)
PMENU_ONESHOT(PSetVideoMode)
PMENU_ONESHOT(PTestScreenSize)
PMENU_ONESHOT(PSetScreenSize)
PMENU_ONESHOT(PSetScreenOffset)
PMENU_ONESHOT(PSetAutoSave)
PMENU_ONESHOT(PFadeOutMusic)
PMENU_ONESHOT(PLoadSettings)
PMENU_ONESHOT(PSaveSettings)

// The screen offsets' limits.
constexpr int32_t PM_OFFSET_X_MAX = 160, PM_OFFSET_Y_MAX = 40;

// --- player and game-file acts

class PTitleInitialsProps : public VKActProps {
 public:
  VKPropIntList m_Mode;
  VKPropID m_JQTextModel, m_Up, m_Down, m_Left, m_Right, m_Click, m_Brick, m_Sector;
  VKPropReal m_MinX, m_MaxX, m_MinY, m_MaxY;
  VKPropID m_JumpToEnd;  // registered with the real kind; its 32 bits are the id
  VKPropID m_End, m_UsedInitials;
};
class PCreatePlayerProps : public VKActProps {
 public:
  VKPropID m_PlayerNameJQTextModel, m_Ok, m_Error;
  VKPropIntList m_Type;
};
class PManualSaveProps : public VKActProps {
 public:
  VKPropID m_Ok, m_Error;
};
#define PPLAYERINFO_IDS(X)                                                                                         \
  X(m_NoPlayerSelected) X(m_PlayerSelected) X(m_PlayerJQTextModel) X(m_SaveSlotAvailable) X(m_SaveSlotNotAvailable) \
  X(m_Start) X(m_Continue) X(m_Slot1Ok) X(m_Slot1Empty) X(m_Slot2Ok) X(m_Slot2Empty) X(m_Slot3Ok) X(m_Slot3Empty)   \
  X(m_Slot4Ok) X(m_Slot4Empty) X(m_Slot5Ok) X(m_Slot5Empty) X(m_Slot6Ok) X(m_Slot6Empty) X(m_NoPlayer_And_NoSlot)  \
  X(m_NoPlayer_And_SlotOk) X(m_PlayerOk_And_NoSlot) X(m_PlayerOk_And_SlotOk)
class PPlayerInfoProps : public VKActProps {
 public:
#define PPLAYERINFO_FIELD(n) VKPropID n;
  PPLAYERINFO_IDS(PPLAYERINFO_FIELD)
#undef PPLAYERINFO_FIELD
};
class PStartGameProps : public VKActProps {
 public:
  VKPropIntList m_Type;
  VKPropInt m_LevelNumber;
};
class PLoadGameProps : public VKActProps {
 public:
  VKPropID m_EmptyAction, m_LoadAction;
  VKPropInt m_SlotNumber;
  VKPropID m_LoadError;
};
class PSetPlayerNameProps : public VKActProps {
 public:
  VKPropInt m_SlotNumber;
  VKPropID m_EmptyAction;
};
class PDeleteGameProps : public VKActProps {
 public:
  VKPropID m_NameText, m_Ok, m_Error;
};
class PCheckDeleteProps : public VKActProps {
 public:
  VKPropInt m_SlotNumber;
  VKPropID m_EmptyAction, m_DeleteAction, m_JQTextXXX;
};

PMENU_ONESHOT(PTitleInitials)
PMENU_ONESHOT(PCreatePlayer)
PMENU_ONESHOT(PManualSave)
PMENU_ONESHOT(PPlayerInfo)
PMENU_ONESHOT(PStartGame)
PMENU_ONESHOT(PLoadGame)
PMENU_ONESHOT(PSetPlayerName)
PMENU_ONESHOT(PDeleteGame)
PMENU_ONESHOT(PCheckDelete)

// Player slots of the menu, and the list's entries (three initials and a zero).
constexpr int PM_PLAYER_SLOTS = 6;
constexpr int PM_PLAYER_LIST = 8;
// Fills the zeroed list of eight entries from the card; the number of players.
int PMenuPlayerList(char (&list)[PM_PLAYER_LIST][4]);
// The typed character of a click on the letters around the sector (the
// first letter board of the chain VKBrick::Within gives): a letter's text9
// character, '!' for "DEL", '#' for "END", '.' when there is none.
char PMenuClickedLetter(VKBrick *sector);
// One key on three initials ('.' for an empty position): '#' asks for the
// end (returns 2 with three filled), '!' deletes, any other character is
// typed; returns 1 when the character went into the third, empty position.
int PMenuTypeInitial(char initials[3], char c);

// --- memory-card acts

// The card as the driver reports it, in the driver's order.
struct PMenuCardState {
  int32_t m_nInserted = 0, m_nFormatted = 0, m_nSpace = 0, m_nLastError = 0, m_LastPhase = 0;
  void Clear() { *this = PMenuCardState(); }
  void Read();
};

// The free space (in the driver's units) a new save directory needs.
constexpr int32_t PM_DIR_SPACE = 89;

// The menu entries whose state the card and the player decide.
enum : int32_t { Type_StartGame = 0, Type_LevelSelect = 1, Type_PlayerMenu = 2 };
// Whether the entry is dimmed: types 0 and 1 with a card and no player,
// type 2 with neither; false for other types.
bool PMenuEntryDimmed(int32_t type, bool card, bool player);

class PMemoryCardProps : public VKActProps {
 public:
  VKPropIntList m_Type;
  VKPropID m_OnFormatFinished, m_OnFormatError;
};
class PCheckMemoryCardProps : public VKActProps {
 public:
  VKPropID m_Inserted;  // registered with the integer kind
  VKPropID m_Removed, m_UnFormatted, m_UnInitialized, m_NoFreeSpace;
};
class PColorizeJQTextSpecProps : public VKActProps {
 public:
  VKPropIntList m_Status, m_Type;
  VKPropReal m_Red_On_0, m_Green_On_0, m_Blue_On_0, m_Red_On_1, m_Green_On_1, m_Blue_On_1;
  VKPropReal m_Red_Off_0, m_Green_Off_0, m_Blue_Off_0, m_Red_Off_1, m_Green_Off_1, m_Blue_Off_1;
};
class PCheckStatusProps : public VKActProps {
 public:
  VKPropIntList m_Type;
  VKPropID m_True, m_False, m_StartNoSave;
};

class PMemoryCard : public VKAct, public PMenuCardState {
 public:
  VKActFactory *GetActFactory() override;
  void Execute() override;
  void OnActivate() override;
};

class PCheckMemoryCard : public VKAct, public PMenuCardState {
 public:
  int32_t m_Last = -1;
  VKActFactory *GetActFactory() override;
  void Execute() override;
  void OnActivate() override;
};

class PColorizeJQTextSpec : public VKAct, public PMenuCardState {
 public:
  int32_t m_Last = -1;
  uint32_t m_PlayerLast = 255;
  int32_t m_MemCardChanged = 0, m_PlayerChanged = 0;
  char m_PlayerName[16] = {};  // the current player name
  VKActFactory *GetActFactory() override;
  void Execute() override;
  void OnActivate() override;
};

class PCheckStatus : public VKAct, public PMenuCardState {
 public:
  VKActFactory *GetActFactory() override;
  void OnActivate() override;
};

using PMemoryCardFactory = VKActFactoryOf<PMemoryCard, PMemoryCardProps>;
using PCheckMemoryCardFactory = VKActFactoryOf<PCheckMemoryCard, PCheckMemoryCardProps>;
using PColorizeJQTextSpecFactory = VKActFactoryOf<PColorizeJQTextSpec, PColorizeJQTextSpecProps>;
using PCheckStatusFactory = VKActFactoryOf<PCheckStatus, PCheckStatusProps>;
extern PMemoryCardFactory PMemoryCardFactoryInstance;
extern PCheckMemoryCardFactory PCheckMemoryCardFactoryInstance;
extern PColorizeJQTextSpecFactory PColorizeJQTextSpecFactoryInstance;
extern PCheckStatusFactory PCheckStatusFactoryInstance;

// The GetActFactory body of a menu act class whose factory instance is
// Name##FactoryInstance.
#define PMENU_FACTORY_OF(Name) \
  VKActFactory *Name::GetActFactory() { return &Name##FactoryInstance; }
