// PGameOver: the pause screen and the game-over screen of a playable level.
// The act sits on a brick whose child templates are the pause screen
// (texts, sprites, backgrounds); those children exist only while the screen
// is open. START opens the pause screen, which pauses the game; while
// paused only drawing runs, so the menu and its pages (inventory, hints,
// statistics, quit) run in OnRender. When the player dies the act fades a
// tiled background in, shows a continue scene through its own camera with
// a countdown, and then either restarts from the last checkpoint or jumps
// to the end level "000_End".
#pragma once
#include <cstdint>

#include "GAME/core/ctrlconfig.h"
#include "VK/actlib.h"
#include "VK/vkbrick.h"
#include "VK/vkhandle.h"

class VKMaterial;
class VKTextSprite;

// The last seven, from m_Sprite1 on, are loaded with the level, not read.
#define P_GAMEOVER_FIELDS(X)       \
  X(VKPropID, m_Text5)             \
  X(VKPropID, m_Text6)             \
  X(VKPropID, m_Text7)             \
  X(VKPropID, m_Text8)             \
  X(VKPropID, m_Text9)             \
  X(VKPropID, m_Text10)            \
  X(VKPropID, m_Back)              \
  X(VKPropID, m_TiledBack)         \
  X(VKPropID, m_InventoryBack)     \
  X(VKPropID, m_InvSong1)          \
  X(VKPropID, m_InvSong2)          \
  X(VKPropID, m_InvSong3)          \
  X(VKPropID, m_InvSong4)          \
  X(VKPropID, m_InvSong5)          \
  X(VKPropID, m_InvGift1)          \
  X(VKPropID, m_InvGift2)          \
  X(VKPropID, m_InvGift3)          \
  X(VKPropID, m_InvGift4)          \
  X(VKPropID, m_InvGift5)          \
  X(VKPropID, m_InvEmpty)          \
  X(VKPropID, m_AreYouSure)        \
  X(VKPropID, m_StatScreen)        \
  X(VKPropID, m_Score1)            \
  X(VKPropID, m_Score2)            \
  X(VKPropID, m_Score3)            \
  X(VKPropID, m_Score4)            \
  X(VKPropID, m_ContinueCamera)    \
  X(VKPropID, m_LeftArrow)         \
  X(VKPropID, m_RightArrow)        \
  X(VKPropID, m_TextCollector)     \
  X(VKPropID, m_HintBack)          \
  X(VKPropID, m_Sprite1)           \
  X(VKPropID, m_Text1)             \
  X(VKPropID, m_Text2)             \
  X(VKPropID, m_Text3)             \
  X(VKPropID, m_Font)              \
  X(VKPropID, m_LightCircle)       \
  X(VKPropID, m_ControllerWarning)

class PGameOverProps : public VKActProps {
 public:
  P_GAMEOVER_FIELDS(VK_FIELD_DECLARE)
};

class PGameOver : public VKAct {
 public:
  // pausestate
  enum Pause : int32_t {
    kClosed = 100,
    kOpen = 101,
    kOpening = 102,
    kMenu = 103,
    kClosing = 104,
    kInventory = 105,
    kQuitAsked = 106,
    kStatistics = 107,
    kHints = 108,
  };
  // status: 0 play, 6 inert, the rest the game-over and continue sequence.
  enum Status : int32_t {
    kPlay = 0,
    kDeath = 1,
    kInert = 6,
    kFadeIn = 7,
    kToContinue = 8,
    kFadeOut = 9,
    kCue = 10,
    kWait = 11,
    kTick = 12,
    kCountedOut = 13,
    kEndLevel = 15,
    kAccepted = 16,
    kRestoreFade = 17,
    kRestart = 18,
    kRestarted = 19,
    kRestoreOff = 20,
    kContinueOff = 21,
  };
  // Game bits of the first input.
  static constexpr uint32_t kStart = CC_START, kConfirm = CC_MENU_CROSS, kBackButton = CC_MENU_TRIANGLE,
                            kQuitYes = CC_MENU_CROSS2, kQuitNo = CC_MENU_TRIANGLE2, kUp = CC_MENU_UP,
                            kDown = CC_MENU_DOWN, kLeft = CC_MENU_LEFT, kRight = CC_MENU_RIGHT;
  static constexpr float kFadeStep = 0.02f;
  // The rewards of each stage and the last stage of each world.
  static const int32_t rewards[31];
  static const int32_t worlds[4];

  int32_t status = 0;
  int32_t pausestate = kClosed;
  int32_t pauseselected = 0;
  int32_t pausecounter = 0;
  int32_t helpnum = 0, pagenum = 0;
  int32_t Mover = 0, MoverCounter = 0;
  float backtransp = 0;
  int32_t color = 255, colordir = -32;
  int32_t IsEmpty = 0, select = 0;
  VKHandleRef<VKBrick> inv[10];
  int32_t InvSelected = 0, InvLastSelected = -1;
  VKHandle oldcamera = 0;  // the camera before the continue scene, by handle
  int32_t waitcounter = 0;
  char continuecounter = '8';
  float m_PosInflex = 0, m_AngInflex = 0;
  float oldtransp = 0;

  ~PGameOver() override;
  VKActFactory *GetActFactory() override;
  void Execute() override;
  void OnRender() override;
  void OnActivate() override;
  void OnDeactivate() override {}

  // Activates the brick and clears its hidden flag, or clears its active
  // flag and sets its hidden flag; nothing for a null brick.
  static void Show(VKBrick *b);
  static void Hide(VKBrick *b);
  // Activates every child of the brick and clears its hidden flag, or
  // clears the active flag of every child and sets its hidden flag.
  static void ShowText(VKBrick *b);
  static void HideText(VKBrick *b);
  // Centres a text of 13-pixel characters on the 640-pixel screen.
  static void Center(VKTextSprite *s);
  // Lays hint n out over the line sprites (page 0 or 1).
  void GenerateHelp(int n, int page);
  // Accented Latin-1 letters to the pause font's glyph codes, in place.
  static void Translate(char *text);

 private:
  const PGameOverProps &T() const;
  VKMaterial *TiledMaterial() const;
  void SetStatus(int32_t s);
  void SetPause(int32_t s);
  void CreateChildren();
  void DeleteChildren();
  // The per-world reward counts and the level's count in the statistics entry.
  void FillStatistics();
  void StopDialogue();
  // A frame of the countdown's wait, with START accepting the continue.
  void CountDown();
  void Restart();
  // The pages.
  void ShowMenu(bool visible);
  void ReturnToMenu();
  void MenuPage();
  void HintsPage();
  void InventoryPage();
  void BuildInventory();
  // Auto-repeat of a held direction: +1 a forward step, -1 a backward one,
  // 0 none; a refused direction skips its counting.
  int Repeat(bool fwd, bool bwd, uint32_t fwdBit, uint32_t bwdBit, int axis, bool fwdAllowed, bool bwdAllowed);
};

using PGameOverFactory = VKActFactoryOf<PGameOver, PGameOverProps>;
extern PGameOverFactory PGameOverFactoryInstance;
