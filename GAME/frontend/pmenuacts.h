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

#define P_CUSTOMIZECONTROL_FIELDS(X)                 \
  X(VKPropIntList, m_Type)    /* stored, not read */ \
  X(VKPropID, m_Action_Up)                           \
  X(VKPropID, m_Action_Down)                         \
  X(VKPropID, m_Sound_Up)                            \
  X(VKPropID, m_Sound_Down)

class PCustomizeControlProps : public VKActProps {
 public:
  P_CUSTOMIZECONTROL_FIELDS(VK_FIELD_DECLARE)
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

#define P_TESTSOUNDMODE_FIELDS(X) \
  X(VKPropID, m_Mono)             \
  X(VKPropID, m_Stereo)

class PTestSoundModeProps : public VKActProps {
 public:
  P_TESTSOUNDMODE_FIELDS(VK_FIELD_DECLARE)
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

#define P_TESTCONTROLTYPE_FIELDS(X) \
  X(VKPropID, m_TypeA)              \
  X(VKPropID, m_TypeB)              \
  X(VKPropID, m_TypeCustom)

class PTestControlTypeProps : public VKActProps {
 public:
  P_TESTCONTROLTYPE_FIELDS(VK_FIELD_DECLARE)
};
class PSetControlTypeProps : public VKActProps {
 public:
  VKPropIntList m_Type;
};

#define P_TESTVIBRATIONMODE_FIELDS(X) \
  X(VKPropID, m_Enabled)              \
  X(VKPropID, m_Disabled)

class PTestVibrationModeProps : public VKActProps {
 public:
  P_TESTVIBRATIONMODE_FIELDS(VK_FIELD_DECLARE)
};
class PSetVibrationModeProps : public VKActProps {
 public:
  VKPropIntList m_Mode;
};
class PSetVideoModeProps : public VKActProps {
 public:
  VKPropIntList m_Mode;
};

#define P_TESTSCREENSIZE_FIELDS(X) \
  X(VKPropID, m_4x3)               \
  X(VKPropID, m_16x9)

class PTestScreenSizeProps : public VKActProps {
 public:
  P_TESTSCREENSIZE_FIELDS(VK_FIELD_DECLARE)
};
class PSetScreenSizeProps : public VKActProps {
 public:
  VKPropIntList m_Size;
};

#define P_SETSCREENOFFSET_FIELDS(X) \
  X(VKPropIntList, m_Type)          \
  X(VKPropInt, m_Value)

class PSetScreenOffsetProps : public VKActProps {
 public:
  P_SETSCREENOFFSET_FIELDS(VK_FIELD_DECLARE)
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

#define P_TITLEINITIALS_FIELDS(X) \
  X(VKPropIntList, m_Mode)        \
  X(VKPropID, m_JQTextModel)      \
  X(VKPropID, m_Up)               \
  X(VKPropID, m_Down)             \
  X(VKPropID, m_Left)             \
  X(VKPropID, m_Right)            \
  X(VKPropID, m_Click)            \
  X(VKPropID, m_Brick)            \
  X(VKPropID, m_Sector)           \
  X(VKPropReal, m_MinX)           \
  X(VKPropReal, m_MaxX)           \
  X(VKPropReal, m_MinY)           \
  X(VKPropReal, m_MaxY)

#define P_TITLEINITIALS_FIELDS2(X) \
  X(VKPropID, m_End)               \
  X(VKPropID, m_UsedInitials)

class PTitleInitialsProps : public VKActProps {
 public:
  P_TITLEINITIALS_FIELDS(VK_FIELD_DECLARE)
  VKPropID m_JumpToEnd;  // registered with the real kind; its 32 bits are the id
  P_TITLEINITIALS_FIELDS2(VK_FIELD_DECLARE)
};

#define P_CREATEPLAYER_FIELDS(X)       \
  X(VKPropID, m_PlayerNameJQTextModel) \
  X(VKPropID, m_Ok)                    \
  X(VKPropID, m_Error)                 \
  X(VKPropIntList, m_Type)

class PCreatePlayerProps : public VKActProps {
 public:
  P_CREATEPLAYER_FIELDS(VK_FIELD_DECLARE)
};

#define P_MANUALSAVE_FIELDS(X) \
  X(VKPropID, m_Ok)            \
  X(VKPropID, m_Error)

class PManualSaveProps : public VKActProps {
 public:
  P_MANUALSAVE_FIELDS(VK_FIELD_DECLARE)
};
#define P_PLAYERINFO_FIELDS(X)        \
  X(VKPropID, m_NoPlayerSelected)     \
  X(VKPropID, m_PlayerSelected)       \
  X(VKPropID, m_PlayerJQTextModel)    \
  X(VKPropID, m_SaveSlotAvailable)    \
  X(VKPropID, m_SaveSlotNotAvailable) \
  X(VKPropID, m_Start)                \
  X(VKPropID, m_Continue)             \
  X(VKPropID, m_Slot1Ok)              \
  X(VKPropID, m_Slot1Empty)           \
  X(VKPropID, m_Slot2Ok)              \
  X(VKPropID, m_Slot2Empty)           \
  X(VKPropID, m_Slot3Ok)              \
  X(VKPropID, m_Slot3Empty)           \
  X(VKPropID, m_Slot4Ok)              \
  X(VKPropID, m_Slot4Empty)           \
  X(VKPropID, m_Slot5Ok)              \
  X(VKPropID, m_Slot5Empty)           \
  X(VKPropID, m_Slot6Ok)              \
  X(VKPropID, m_Slot6Empty)           \
  X(VKPropID, m_NoPlayer_And_NoSlot)  \
  X(VKPropID, m_NoPlayer_And_SlotOk)  \
  X(VKPropID, m_PlayerOk_And_NoSlot)  \
  X(VKPropID, m_PlayerOk_And_SlotOk)
class PPlayerInfoProps : public VKActProps {
 public:
  P_PLAYERINFO_FIELDS(VK_FIELD_DECLARE)
};

#define P_STARTGAME_FIELDS(X) \
  X(VKPropIntList, m_Type)    \
  X(VKPropInt, m_LevelNumber)

class PStartGameProps : public VKActProps {
 public:
  P_STARTGAME_FIELDS(VK_FIELD_DECLARE)
};

#define P_LOADGAME_FIELDS(X) \
  X(VKPropID, m_EmptyAction) \
  X(VKPropID, m_LoadAction)  \
  X(VKPropInt, m_SlotNumber) \
  X(VKPropID, m_LoadError)

class PLoadGameProps : public VKActProps {
 public:
  P_LOADGAME_FIELDS(VK_FIELD_DECLARE)
};

#define P_SETPLAYERNAME_FIELDS(X) \
  X(VKPropInt, m_SlotNumber)      \
  X(VKPropID, m_EmptyAction)

class PSetPlayerNameProps : public VKActProps {
 public:
  P_SETPLAYERNAME_FIELDS(VK_FIELD_DECLARE)
};

#define P_DELETEGAME_FIELDS(X) \
  X(VKPropID, m_NameText)      \
  X(VKPropID, m_Ok)            \
  X(VKPropID, m_Error)

class PDeleteGameProps : public VKActProps {
 public:
  P_DELETEGAME_FIELDS(VK_FIELD_DECLARE)
};

#define P_CHECKDELETE_FIELDS(X) \
  X(VKPropInt, m_SlotNumber)    \
  X(VKPropID, m_EmptyAction)    \
  X(VKPropID, m_DeleteAction)   \
  X(VKPropID, m_JQTextXXX)

class PCheckDeleteProps : public VKActProps {
 public:
  P_CHECKDELETE_FIELDS(VK_FIELD_DECLARE)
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

#define P_MEMORYCARD_FIELDS(X)    \
  X(VKPropIntList, m_Type)        \
  X(VKPropID, m_OnFormatFinished) \
  X(VKPropID, m_OnFormatError)

class PMemoryCardProps : public VKActProps {
 public:
  P_MEMORYCARD_FIELDS(VK_FIELD_DECLARE)
};

#define P_CHECKMEMORYCARD_FIELDS(X) \
  X(VKPropID, m_Removed)            \
  X(VKPropID, m_UnFormatted)        \
  X(VKPropID, m_UnInitialized)      \
  X(VKPropID, m_NoFreeSpace)

class PCheckMemoryCardProps : public VKActProps {
 public:
  VKPropID m_Inserted;  // registered with the integer kind
  P_CHECKMEMORYCARD_FIELDS(VK_FIELD_DECLARE)
};

#define P_COLORIZEJQTEXTSPEC_FIELDS(X) \
  X(VKPropIntList, m_Status)           \
  X(VKPropIntList, m_Type)             \
  X(VKPropReal, m_Red_On_0)            \
  X(VKPropReal, m_Green_On_0)          \
  X(VKPropReal, m_Blue_On_0)           \
  X(VKPropReal, m_Red_On_1)            \
  X(VKPropReal, m_Green_On_1)          \
  X(VKPropReal, m_Blue_On_1)           \
  X(VKPropReal, m_Red_Off_0)           \
  X(VKPropReal, m_Green_Off_0)         \
  X(VKPropReal, m_Blue_Off_0)          \
  X(VKPropReal, m_Red_Off_1)           \
  X(VKPropReal, m_Green_Off_1)         \
  X(VKPropReal, m_Blue_Off_1)

class PColorizeJQTextSpecProps : public VKActProps {
 public:
  P_COLORIZEJQTEXTSPEC_FIELDS(VK_FIELD_DECLARE)
};

#define P_CHECKSTATUS_FIELDS(X) \
  X(VKPropIntList, m_Type)      \
  X(VKPropID, m_True)           \
  X(VKPropID, m_False)          \
  X(VKPropID, m_StartNoSave)

class PCheckStatusProps : public VKActProps {
 public:
  P_CHECKSTATUS_FIELDS(VK_FIELD_DECLARE)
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
