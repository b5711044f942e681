// The front end's start-up acts and the menu mechanics they share:
//  - the menu input helpers: newly pressed bits, the auto-repeat of a held
//    direction, and the entry highlight through an entry brick's acts;
//  - Is60HzSupported, PFreqMenu and ChangeFreq: the 50/60 Hz choice;
//  - PTestCounter: a count-down from 5 on a text board before an automatic
//    continuation; PCTRLFirstCheck and PJapanQSTest: start-up check slots
//    that only bind their template;
//  - PMenuLoop, PMenuIdle and PMenuController: the title and attract loop.
#pragma once
#include <cstdint>
#include <initializer_list>

#include "GAME/core/ctrlconfig.h"
#include "VK/actlib.h"
#include "VK/vkbrick.h"
#include "VK/vkhandle.h"
#include "VK/vktypes.h"

class VKInput;
class JQTextModel;
class VKFontProps;

// Menu bits of the first input (the mapping's CC_ bits).
enum : uint32_t {
  PM_UP = CC_MENU_UP,
  PM_DOWN = CC_MENU_DOWN,
  PM_LEFT = CC_MENU_LEFT,
  PM_RIGHT = CC_MENU_RIGHT,
  PM_CROSS = CC_MENU_CROSS,
  PM_START = CC_START,
  PM_CONFIRM = CC_MENU_CROSS3,
  PM_CANCEL = CC_MENU_CIRCLE,
};
// Stick axes of the first input: vertical (positive down), horizontal
// (positive right).
constexpr int PM_AXIS_V = 5;
constexpr int PM_AXIS_H = 6;

// The first input (null without one).
VKInput *PMenuInput();
// Bits newly pressed this frame on the input.
uint32_t PMenuPressed(const VKInput *in);
int PMenuAxis(const VKInput *in, int axis);

// One direction of the auto-repeat: its stick axis and the two buttons.
struct PMenuDirection {
  int axis;
  uint32_t negBit, posBit;
  int posFirst;   // a start in both directions at once goes positive
  int reverse;    // holding the other way reverses a running repeat
  int release;    // the stick is released below this
};

// The auto-repeat of a held direction over a selection s in [lo, hi]: a
// move at once, again 11 frames later and then every 5 frames. Returns the
// step taken (-1, +1, or 0); *ticked tells whether the repeat ran this
// frame inside the bounds (at a bound nothing happens, the counter included).
int PMenuRepeat(const VKInput *in, const PMenuDirection &d, int32_t &mover, int32_t &counter, int32_t &s, int lo,
                int hi, int *ticked);

// The highlight of an entry brick: its first act on; or its first and
// second act off (persistence 1) and its third on, stopping at a missing one.
void ActivateSpriteActions(VKBrick *b);
void DeactivateSpriteActions(VKBrick *b);

// The object of an id as a text board (null otherwise).
JQTextModel *PMenuBoard(int32_t id);

// --- 50/60 Hz -------------------------------------------------------------------------------

#define IS60HZSUPPORTED_FIELDS(X) \
  X(VKPropID, m_Supported)        \
  X(VKPropID, m_NotSupported)

class Is60HzSupported : public VKAct {
 public:
  IS60HZSUPPORTED_FIELDS(VK_FIELD_DECLARE)
  VKActFactory *GetActFactory() override;
  void OnActivate() override;
};

class Is60HzSupportedProps : public VKActProps {
 public:
  IS60HZSUPPORTED_FIELDS(VK_FIELD_DECLARE)
};

class ChangeFreq : public VKAct {
 public:
  VKPropIntList m_Freq;
  VKActFactory *GetActFactory() override;
  void OnActivate() override;
};

class ChangeFreqProps : public VKActProps {
 public:
  VKPropIntList m_Freq;
};

class PFreqMenu : public VKAct {
 public:
  int32_t selected = 0, set = 0;
  int32_t Mover = 0, MoverCounter = 0, Mover2 = 0, MoverCounter2 = 0;
  VKActFactory *GetActFactory() override;
  void OnActivate() override;
  void Execute() override;
};

#define P_FREQMENU_FIELDS(X) \
  X(VKPropID, m_50Hz)        \
  X(VKPropID, m_60Hz)        \
  X(VKPropID, m_Test)        \
  X(VKPropID, m_50HzText)    \
  X(VKPropID, m_60HzText)    \
  X(VKPropID, m_TestText)    \
  X(VKPropID, m_50HzAct)     \
  X(VKPropID, m_60HzAct)     \
  X(VKPropID, m_TestAct)

class PFreqMenuProps : public VKActProps {
 public:
  P_FREQMENU_FIELDS(VK_FIELD_DECLARE)
};

// --- start-up checks and the count-down -----------------------------------------------------

class PTestCounter : public VKAct {
 public:
  int32_t counter = 0, continuecounter = 0;
  VKActFactory *GetActFactory() override;
  void OnActivate() override;
  void Execute() override;
};

class PTestCounterProps : public VKActProps {
 public:
  VKPropID m_TextModel;
  VKPropInt m_Delay;  // registered with the id kind, loaded as an integer
};

class PCTRLFirstCheck : public VKAct {
 public:
  VKActFactory *GetActFactory() override;
  void OnActivate() override {}
  void Execute() override {}
};

class PCTRLFirstCheckProps : public VKActProps {
 public:
  VKPropID m_Container;
};

class PJapanQSTest : public VKAct {
 public:
  int32_t qsstatus = 0;
  VKActFactory *GetActFactory() override;
  void OnActivate() override { qsstatus = 0; }
  void OnRender() override {}
  // Shows or hides every child of the brick.
  static void ShowText(VKBrick *b);
  static void HideText(VKBrick *b);
};

class PJapanQSTestProps : public VKActProps {
 public:
  VKPropID m_QSRootSprite;
};

using Is60HzSupportedFactory = VKActFactoryOf<Is60HzSupported, Is60HzSupportedProps>;
using ChangeFreqFactory = VKActFactoryOf<ChangeFreq, ChangeFreqProps>;
using PFreqMenuFactory = VKActFactoryOf<PFreqMenu, PFreqMenuProps>;
using PTestCounterFactory = VKActFactoryOf<PTestCounter, PTestCounterProps>;
using PCTRLFirstCheckFactory = VKActFactoryOf<PCTRLFirstCheck, PCTRLFirstCheckProps>;
using PJapanQSTestFactory = VKActFactoryOf<PJapanQSTest, PJapanQSTestProps>;
extern Is60HzSupportedFactory Is60HzSupportedFactoryInstance;
extern ChangeFreqFactory ChangeFreqFactoryInstance;
extern PFreqMenuFactory PFreqMenuFactoryInstance;
extern PTestCounterFactory PTestCounterFactoryInstance;
extern PCTRLFirstCheckFactory PCTRLFirstCheckFactoryInstance;
extern PJapanQSTestFactory PJapanQSTestFactoryInstance;

// --- the title and attract loop (title duty) ------------------------------------------------

// Watches which logo or title brick is up, starts the title music and opens
// the menu when START is pressed while the title is up.
class PMenuLoop : public VKAct {
 public:
  int32_t status = 0;
  VKHandle start_container = 0, current_container = 0;
  VKActFactory *GetActFactory() override;
  void OnActivate() override;
  void OnDeactivate() override {}
  void Execute() override;
};

#define P_MENULOOP_FIELDS(X)         \
  X(VKPropID, m_Controller)          \
  X(VKPropID, m_ControllerBlackBack) \
  X(VKPropID, m_Torv)                \
  X(VKPropID, m_Kel)                 \
  X(VKPropID, m_ZuvoDemo)            \
  X(VKPropID, m_Title)               \
  X(VKPropID, m_Menu)                \
  X(VKPropID, m_FadeIn)              \
  X(VKPropID, m_FadeOut)

class PMenuLoopProps : public VKActProps {
 public:
  P_MENULOOP_FIELDS(VK_FIELD_DECLARE)
};

// Counts drawn frames without input; after m_Secs seconds it starts the
// attract acts, and the first input after that reverses them.
class PMenuIdle : public VKAct {
 public:
  int32_t counter = 0;
  VKActFactory *GetActFactory() override;
  void OnActivate() override;
  void OnRender() override;
};

#define P_MENUIDLE_FIELDS(X) \
  X(VKPropID, m_Black)       \
  X(VKPropID, m_FadeIn)      \
  X(VKPropID, m_FadeOut)

class PMenuIdleProps : public VKActProps {
 public:
  VKPropInt m_Secs;  // registered with the id kind, loaded as an integer
  P_MENUIDLE_FIELDS(VK_FIELD_DECLARE)
  PMenuIdleProps() { m_Secs = 300; }
};

// A slot that only carries the ids of four controller warnings.
class PMenuController : public VKAct {
 public:
  VKActFactory *GetActFactory() override;
  void OnActivate() override {}
  void OnDeactivate() override {}
  void OnRender() override {}
  // Shows or hides every child of the brick.
  static void ShowText(VKBrick *b) { PJapanQSTest::ShowText(b); }
  static void HideText(VKBrick *b) { PJapanQSTest::HideText(b); }
};

#define P_MENUCONTROLLER_FIELDS(X)  \
  X(VKPropID, m_ControllerWarning1) \
  X(VKPropID, m_ControllerWarning2) \
  X(VKPropID, m_ControllerWarning3) \
  X(VKPropID, m_ControllerWarning4)

class PMenuControllerProps : public VKActProps {
 public:
  P_MENUCONTROLLER_FIELDS(VK_FIELD_DECLARE)
};

using PMenuLoopFactory = VKActFactoryOf<PMenuLoop, PMenuLoopProps>;
using PMenuIdleFactory = VKActFactoryOf<PMenuIdle, PMenuIdleProps>;
using PMenuControllerFactory = VKActFactoryOf<PMenuController, PMenuControllerProps>;
extern PMenuLoopFactory PMenuLoopFactoryInstance;
extern PMenuIdleFactory PMenuIdleFactoryInstance;
extern PMenuControllerFactory PMenuControllerFactoryInstance;

// --- the main menu ----------------------------------------------------------------------------

// Runs of id fields the main menu reads by position, each in declaration
// order: the volume page's sample sounds, the card page's slots, the level
// pictures and the load-game entries.
#define PNEWMENU_SOUNDS(X) \
  X(m_Snd1) \
  X(m_Snd2) \
  X(m_Snd3) \
  X(m_Snd4) \
  X(m_Snd5) \
  X(m_Snd6) \
  X(m_Snd7) \
  X(m_Snd8) \
  X(m_Snd9) \
  X(m_Snd10) \
  X(m_Snd11) \
  X(m_Snd12) \
  X(m_Snd13) \
  X(m_Snd14) \
  X(m_Snd15) \
  X(m_Snd16) \
  X(m_Snd17) \
  X(m_Snd18) \
  X(m_Snd19) \
  X(m_Snd20)
#define PNEWMENU_SLOTS(X) \
  X(m_QS1) \
  X(m_QS2) \
  X(m_QS3) \
  X(m_QS4) \
  X(m_QS5) \
  X(m_QS6) \
  X(m_QS7) \
  X(m_QS8)
#define PNEWMENU_PICTURES(X) \
  X(m_Pre1) \
  X(m_Pre2) \
  X(m_Pre3) \
  X(m_Pre4) \
  X(m_Pre5) \
  X(m_Pre6) \
  X(m_Pre7) \
  X(m_Pre8) \
  X(m_Pre9) \
  X(m_Pre10) \
  X(m_Pre11) \
  X(m_Pre12) \
  X(m_Pre13) \
  X(m_Pre14) \
  X(m_Pre15) \
  X(m_Pre16) \
  X(m_Pre17) \
  X(m_Pre18) \
  X(m_Pre19) \
  X(m_Pre20) \
  X(m_Pre21) \
  X(m_Pre22) \
  X(m_Pre23) \
  X(m_Pre24) \
  X(m_Pre25) \
  X(m_Pre26) \
  X(m_Pre27) \
  X(m_Pre28) \
  X(m_Pre29) \
  X(m_Pre30) \
  X(m_Pre31) \
  X(m_Pre32) \
  X(m_Pre33) \
  X(m_Pre34) \
  X(m_Pre35) \
  X(m_Pre36) \
  X(m_Pre37) \
  X(m_Pre38)
#define PNEWMENU_GAMES(X) \
  X(m_NewGame1) \
  X(m_NewGame2) \
  X(m_NewGame3) \
  X(m_NewGame4) \
  X(m_NewGame5) \
  X(m_NewGame6) \
  X(m_NewGame7)

// Every id field of the main menu template in declaration order: X for a
// field level data can set, U for one it cannot.
#define PNEWMENU_IDS(X, U) \
  X(m_idFont) \
  U(m_OptionsText1) \
  U(m_OptionsText2) \
  U(m_OptionsText3) \
  X(m_Controler1) \
  X(m_Controler2) \
  X(m_ControlerDesc1) \
  X(m_ControlerDesc2) \
  PNEWMENU_SOUNDS(X) \
  X(m_MoveSound) \
  X(m_CancelSound) \
  X(m_OkSound) \
  X(m_AudioText1) \
  X(m_AudioText2) \
  U(m_AudioText3) \
  U(m_AudioText4) \
  U(m_AudioText5) \
  X(m_AudioMono) \
  X(m_AudioStereo) \
  X(m_AudioNone) \
  X(m_AudioLow) \
  X(m_AudioNormal) \
  X(m_MainSprite1) \
  X(m_MainSprite2) \
  X(m_MainSprite3) \
  X(m_MainSprite4) \
  X(m_MainSprite5) \
  X(m_OptionsLight1) \
  X(m_OptionsLight2) \
  X(m_OptionsLight3) \
  X(m_OptionsLight4) \
  U(m_OptionsLight5) \
  U(m_ControlerLight1) \
  U(m_ControlerLight2) \
  X(m_RumbleDisabled) \
  X(m_RumbleEnabled) \
  X(m_ChangeToStart) \
  X(m_ChangeToTitleScreen) \
  X(m_QSChangeToTitleScreen) \
  X(m_MainMenuOn) \
  X(m_MainMenuOff) \
  X(m_LoadOn) \
  X(m_LoadOff) \
  X(m_LoadStart) \
  X(m_OptionsOn) \
  X(m_OptionsOff) \
  X(m_ControlsOn) \
  X(m_ControlsOff) \
  X(m_AudioOn) \
  X(m_AudioOff) \
  X(m_LanguageOn) \
  X(m_LanguageOff) \
  X(m_QSMenuOn) \
  X(m_QSMenuOff) \
  X(m_NewGameOn) \
  X(m_NewGameOff) \
  X(m_PlayerOn) \
  X(m_PlayerOff) \
  X(m_DeleteOn) \
  X(m_DeleteOff) \
  X(m_SaveMsgOn) \
  X(m_SaveMsgOff) \
  X(m_LoadErrorOn) \
  X(m_LoadErrorOff) \
  X(m_BlockErrorOn) \
  X(m_BlockErrorOff) \
  X(m_MainRing1) \
  X(m_MainRing2) \
  X(m_MainRing3) \
  X(m_MainRing4) \
  X(m_MainRingAct) \
  X(m_OptionsRing1) \
  X(m_OptionsRing2) \
  X(m_OptionsRing3) \
  X(m_OptionsRing4) \
  X(m_OptionsRing5) \
  X(m_OptionsRing6) \
  X(m_OptionsRingAct) \
  X(m_LangText1) \
  X(m_LangText2) \
  X(m_LangText3) \
  X(m_LangText4) \
  X(m_LangRing1) \
  X(m_LangRing2) \
  X(m_LangRing3) \
  X(m_LangRing4) \
  X(m_LangRingAct) \
  X(m_ContRing1) \
  X(m_ContRing2) \
  X(m_ContRingAct) \
  PNEWMENU_SLOTS(X) \
  X(m_PortA) \
  X(m_PortB) \
  X(m_PortC) \
  X(m_PortD) \
  X(m_InsertQS) \
  X(m_Ok) \
  PNEWMENU_PICTURES(X) \
  U(m_Pre39) \
  X(m_LevelNotEnabled) \
  X(m_MovieNotEnabled) \
  PNEWMENU_GAMES(X) \
  X(m_Cursor) \
  X(m_Initials) \
  X(m_InitialsWarning) \
  X(m_SelectText) \
  X(m_SelectButton) \
  X(m_DeleteFileName) \
  X(m_PlayerName)

class PNewMenuProps : public VKActProps {
 public:
#define PNEWMENU_FIELD(name) VKPropID name;
  PNEWMENU_IDS(PNEWMENU_FIELD, PNEWMENU_FIELD)
#undef PNEWMENU_FIELD
  // The runs as tables of the fields themselves: the i-th entry of a run
  // is a named field, never an offset from the first.
  using Run = VKPropID PNewMenuProps::*;
  static const Run kSoundRun[20], kSlotRun[8], kPictureRun[38], kGameRun[7];
  const VKPropID &At(const Run *run, int i) const { return this->*run[i]; }
};

// The main menu: one act running a state machine over the menu level's
// page bricks (states grouped by page; -1 waits for a page to be switched
// on, 253 starts the game, 255 is done).
class PNewMenu : public VKAct {
 public:
  int32_t menustatus = -1, nextmenu = 0;
  int32_t m_ButtonsDisabled = 0, m_doitButtonPressed = 0, m_cancelButtonPressed = 0;
  int32_t main_selected = 0, options_selected = 0, options_rumble = 0, controller_selected = 0;
  int32_t audio_selected = 0, audio_sample = 0, audio_cd = 0, audio_soundsystem = 0, audio_volume = 0;
  int32_t oldcontrol = 0, language_selected = 0, qs_selected = 0, newgame_selected = 0;
  int32_t framecounter = 0, KXFadeCounter = 0;
  int32_t Mover = 0, MoverCounter = 0, Mover2 = 0, MoverCounter2 = 0;
  int32_t activate = 0, set = 0;
  char loadbuffer[80] = {};
  int32_t prepics[38] = {};
  int32_t loadgames[7] = {};
  int32_t maxgames = 0, cx = 0, cy = 0, letter_counter = 0;
  char templetters[4] = {};
  int32_t currentcdtrack = -1, initialswarningcounter = 0;
  int32_t attached = 0, attachedpre = 0, qsattached = 0, qsattachedpre = 0, camefrommenu = 0;

  VKActFactory *GetActFactory() override;
  void OnActivate() override;
  void OnDeactivate() override {}
  int32_t PageSelection() const;
  void Execute() override;
  void OnRender() override;

  void PlaySoundEffect(const VKPropID &id);
  // Writes the colour bytes as floats into the text board's template colour.
  static void Colorize(VKBrick *b, const VKColorRGB *c);
  static void ActivateAll(VKBrick *b);
  static void DeactivateAll(VKBrick *b);

 private:
  const PNewMenuProps &T() const;
  // Leaves the page: lock, wait state, next page, Off brick and its first act.
  void SwitchPage(const VKPropID &off, int waitState, int next, const VKPropID &sound);
  // One frame of a wait state; true when it has ended.
  bool WaitOver();
  // The chosen ring on, the others off (flags written directly), then the ring act.
  void Rings(const int32_t *rings, int n, int chosen, const VKPropID &act);
  void MainPageEntry();
  void MainPageRun();
  // A page a wait state can go on to: the code in nextmenu, the page's On
  // brick and its entry state.
  struct PageCode {
    int code;
    int32_t on;
    int state;
  };
  // Switches on the page of nextmenu's code and enters its state; a code not
  // listed changes nothing.
  void FollowNext(std::initializer_list<PageCode> pages);
  void MainPageWait();
  void StartGame();

  // --- memory-card page, game files, name entry and their notices (GAME/frontend/pmenucard.cpp)
 public:
  char cardplayers[6][4] = {};  // the players listed on the game-file page
  char deletename[4] = {};      // the player the delete confirmation names

 private:
  // The player of a game-file entry (1 to maxgames); "" for any other.
  const char *ListedPlayer(int entry) const;
  void CardPageEntry();   // 23
  void CardPageRun();     // 24
  void CardPageWait();    // 25
  void GameListEntry();   // 26
  void GameListRun();     // 27
  void GameListWait();    // 28
  void NameEntryStart();  // 29
  void NameEntryRun();    // 30
  void NameEntryWait();   // 31
  void NameEntryEnd();    // the end field with three letters
  void DeleteEntry();     // 32
  void DeleteRun();       // 33
  void DeleteWait();      // 34
  void LoadErrorEntry();  // 38
  void LoadErrorRun();    // 39
  void LoadErrorWait();   // 40
  void CardSpaceEntry();  // 41
  void CardSpaceRun();    // 42
  void CardSpaceWait();   // 43
  // --- level select, option pages (options, controls, audio test,
  // language) and the audio test's numbers (GAME/frontend/pmenuopts.cpp)
 public:
  // An entry's highlight: its acts and its colour (dimmed forms for an
  // entry its page switches off).
  void Highlight(int32_t id, bool selected, bool dimmed);
  void LevelSelectComesUp(); // the choice as the level select comes up
  void LevelSelectEntry();   // state 3
  void LevelSelectRender();  // states 3 and 4, drawn frames
  void LevelListWindow();    // the list's window follows the choice
  void DrawLevelList(VKFontProps *font, int n);  // the list's rows and note
  void LevelSelectBack();    // state 5
  void LoadChosenLevel();    // state 254
  void OptionsEntry();       // state 6
  void OptionsRun();         // state 7
  void OptionsRender();      // state 7, drawn frames
  void OptionsWait();        // state 8
  void ControlsDescriptions();
  void ControlsEntry();  // state 9
  void ControlsRun();    // state 10
  void ControlsWait();   // state 11
  void AudioEntry();     // state 12
  void AudioRun();       // state 13
  void AudioWait();      // state 14
  // Writes the number's two digits into the board's last two boxes.
  static void ShowNumber(int32_t board, int value);
  void LanguageEntry();  // state 15
  void LanguageRun();    // state 16
  void LanguageWait();   // state 17
};

// The level select's square and triangle bits of the first input.
constexpr uint32_t PM_SQUARE = 0x8000000;
constexpr uint32_t PM_TRIANGLE = 0x10000000;
// The level-select page's chosen level and the first level of its 5-row window.
extern int32_t LoadSelected, LoadTop;
// Music tracks of the audio test by number 1..23.
extern const int32_t PMenuTestTracks[23];

// Resets every text board whose parent has no active act, in pre-order
// from the world root, so that it is laid out again; the number of boards.
int PMenuResetOrphanTexts();
// The same from the brick on, in pre-order through the rest of the world tree.
int PMenuResetOrphanTexts(VKBrick *from);
// Upper-cases the text in place: every byte of 96 or above loses 32.
void strtoupper(char *s);

using PNewMenuFactory = VKActFactoryOf<PNewMenu, PNewMenuProps>;
extern PNewMenuFactory PNewMenuFactoryInstance;

// --- menu text and language acts (GAME/frontend/pmenutext.cpp) -----------------------------------------
// One-shot acts: each does its work when activated and deactivates itself
// (its m_OnDeactivate target fires). Their properties live in the template.

// Sets the colour of the text board it sits on (its template's colr,
// colg, colb); nothing on another brick.
class PColorizeJQText : public VKAct {
 public:
  VKActFactory *GetActFactory() override;
  void OnActivate() override;
};

#define P_COLORIZEJQTEXT_FIELDS(X) \
  X(VKPropReal, m_Red)             \
  X(VKPropReal, m_Green)           \
  X(VKPropReal, m_Blue)

class PColorizeJQTextProps : public VKActProps {
 public:
  P_COLORIZEJQTEXT_FIELDS(VK_FIELD_DECLARE)
};

// Chooses the language (0..4; other values are ignored) and marks it as
// chosen for the settings record. Boards already shown keep their text.
class VKSetLanguage : public VKAct {
 public:
  VKActFactory *GetActFactory() override;
  void OnActivate() override;
};

class VKSetLanguageProps : public VKActProps {
 public:
  VKPropIntList m_Language;
};

// Shows every idle text board's own text again, in the current language.
class PActualizeJQText : public VKAct {
 public:
  VKActFactory *GetActFactory() override;
  void OnActivate() override;
};

class PActualizeJQTextProps : public VKActProps {};

// Hides (m_JQMode not 0) or shows (0) the text board it sits on.
class PSetJQTextModel : public VKAct {
 public:
  VKActFactory *GetActFactory() override;
  void OnActivate() override;
};

class PSetJQTextModelProps : public VKActProps {
 public:
  VKPropIntList m_JQMode;
};

// Writes a value into the first number of its board's text: m_Value (mode
// 0), the music volume (1), the effects volume (2); other modes keep the
// number. The text built is cut at 255 characters.
class PSetJQTextModelValue : public VKAct {
 public:
  VKActFactory *GetActFactory() override;
  void OnActivate() override;
};

#define P_SETJQTEXTMODELVALUE_FIELDS(X) \
  X(VKPropIntList, m_JQValueMode)       \
  X(VKPropInt, m_Value)

class PSetJQTextModelValueProps : public VKActProps {
 public:
  P_SETJQTEXTMODELVALUE_FIELDS(VK_FIELD_DECLARE)
};

// Activates the act of the current language (m_English for 0 and for any
// value outside 1..4).
class PLanguageActivator : public VKAct {
 public:
  VKActFactory *GetActFactory() override;
  void OnActivate() override;
};

#define P_LANGUAGEACTIVATOR_FIELDS(X) \
  X(VKPropID, m_English)              \
  X(VKPropID, m_Deutsch)              \
  X(VKPropID, m_Francais)             \
  X(VKPropID, m_Espanol)              \
  X(VKPropID, m_Italiano)

class PLanguageActivatorProps : public VKActProps {
 public:
  P_LANGUAGEACTIVATOR_FIELDS(VK_FIELD_DECLARE)
};

using PColorizeJQTextFactory = VKActFactoryOf<PColorizeJQText, PColorizeJQTextProps>;
using VKSetLanguageFactory = VKActFactoryOf<VKSetLanguage, VKSetLanguageProps>;
using PActualizeJQTextFactory = VKActFactoryOf<PActualizeJQText, PActualizeJQTextProps>;
using PSetJQTextModelFactory = VKActFactoryOf<PSetJQTextModel, PSetJQTextModelProps>;
using PSetJQTextModelValueFactory = VKActFactoryOf<PSetJQTextModelValue, PSetJQTextModelValueProps>;
using PLanguageActivatorFactory = VKActFactoryOf<PLanguageActivator, PLanguageActivatorProps>;
extern PColorizeJQTextFactory PColorizeJQTextFactoryInstance;
extern VKSetLanguageFactory VKSetLanguageFactoryInstance;
extern PActualizeJQTextFactory PActualizeJQTextFactoryInstance;
extern PSetJQTextModelFactory PSetJQTextModelFactoryInstance;
extern PSetJQTextModelValueFactory PSetJQTextModelValueFactoryInstance;
extern PLanguageActivatorFactory PLanguageActivatorFactoryInstance;
