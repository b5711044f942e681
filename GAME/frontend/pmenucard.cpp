// The main menu's memory-card pages: the page of card slots, the list of
// game files (players) with its new-player entry, the entry of a new
// player's initials on a letter grid (which also feeds the code entry of the
// game object), the delete confirmation, and the load-error and card-space
// notices. Players are loaded, created and deleted through the game object,
// which works on the card at once and answers 1 or 0.
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string>

#include "GAME/core/creaturekit.h"
#include "GAME/frontend/pmenu.h"
#include "GAME/dialog/textmodel.h"
#include "GAME/core/vkmcard.h"
#include "GAME/core/zuvogame.h"
#include "PS2/ps2mc.h"
#include "VK/vkgame.h"
#include "VK/vkinput.h"
#include "VK/vkmodel.h"
#include "VK/vksound.h"
#include "VK/vksprite.h"

namespace {

// Buttons only these pages read.
constexpr uint32_t kSquare = 0x8000000;
constexpr uint32_t kTriangle = 0x10000000;

const VKColorRGB kEntrySelected = {100, 100, 0, 0};
const VKColorRGB kEntryNormal = {127, 127, 127, 0};

constexpr int kSlots = 8;
constexpr int kEntries = 7;  // the new-player entry and six players
constexpr int kPlayers = 6;

// The letter grid: 7 columns by 4 rows; fields 0 to 25 are 'A' to 'Z', 26
// takes the last letter back, 27 ends the entry.
constexpr int kColumns = 7;
constexpr int kRows = 4;
constexpr int kDeleteField = 26;
constexpr int kEndField = 27;
const int kColumnX[kColumns] = {166, 210, 255, 299, 344, 389, 433};

// Directions of these pages: up and down reverse a running repeat, left and
// right do not; the stick lets go below 4096.
const PMenuDirection kVertical = {PM_AXIS_V, PM_UP, PM_DOWN, 1, 1, 4096};
const PMenuDirection kHorizontal = {PM_AXIS_H, PM_LEFT, PM_RIGHT, 0, 0, 4096};

void SetNoRender(int32_t id, int value) {
  if (JQTextModel *b = PMenuBoard(id)) b->norender = value;
}

void SetModelAlpha(int32_t id, float alpha) {
  VKBrick *b = TRBrickOf(id);
  if (b && b->IsDerivedFrom(VKModel::Factory()->m_nType)) static_cast<VKModel *>(b)->m_ModelAlpha = alpha;
}

VKSprite *Sprite(int32_t id) {
  VKBrick *b = TRBrickOf(id);
  return b && b->IsDerivedFrom(VKSprite::Factory()->m_nType) ? static_cast<VKSprite *>(b) : nullptr;
}

// Writes the name over the first three characters of the board's texts of
// the first four languages (a shorter text is padded with blanks) and lays
// the board out again.
void PutName(JQTextModel *board, const char *name) {
  auto *t = board ? static_cast<JQTextModelProps *>(board->GetProps()) : nullptr;
  if (!t) return;
  for (VKPropText *text : {&t->text, &t->text1, &t->text2, &t->text3}) {
    const char *old = text->GetText();
    char buffer[1024];
    std::snprintf(buffer, sizeof buffer, "%-3.3s%s", name, std::strlen(old) > 3 ? old + 3 : "");
    text->Set(buffer);
  }
  char empty[1] = {0};
  board->Reset(empty);
}

bool CardInserted() {
  int inserted = 0;
  PS2C_GetState(&inserted, nullptr, nullptr, nullptr, nullptr);
  return inserted != 0;
}

bool MusicFading() { return vkSoundSystem && vkSoundSystem->IsMusicFading(); }

// A new press of the cross or of START, read past the lock.
bool CrossOrStart(const VKInput *in) { return (PMenuPressed(in) & (PM_CROSS | PM_START)) != 0; }

// The slot reached from slot s in a direction (0 up, 1 down, 2 left, 3
// right) over the present slots; s itself when there is none. Slots 0 to 3
// are the upper row, 4 to 7 the lower one.
int NextSlot(const bool *present, int s, int dir) {
  int row = s / 4, col = s % 4;
  if (dir < 2) {
    int other = dir == 0 ? 0 : 1;
    if (row == other) return s;
    if (present[other * 4 + col]) return other * 4 + col;
    for (int c = 3; c >= 0; c--)
      if (present[other * 4 + c]) return other * 4 + c;
    return s;
  }
  int step = dir == 2 ? -1 : 1;
  for (int c = col + step; c >= 0 && c < 4; c += step)
    if (present[row * 4 + c]) return row * 4 + c;
  return s;
}

}  // namespace

const char *PNewMenu::ListedPlayer(int entry) const {
  return entry >= 1 && entry <= maxgames && entry <= kPlayers ? cardplayers[entry - 1] : "";
}

// --- the memory-card page ----------------------------------------------------------------

void PNewMenu::CardPageEntry() {
  const PNewMenuProps &t = T();
  SetNoRender(t.m_SelectText, 1);
  SetNoRender(t.m_Ok, 0);
  ActivateSpriteActions(TRBrickOf(t.m_QSMenuOn));
  menustatus = 24;
}

// Slot 0 counts as present while a card is inserted; the others are never
// present. The cross or START on the present slot 0 opens the game files,
// anywhere else the main page.
void PNewMenu::CardPageRun() {
  const PNewMenuProps &t = T();
  bool fading = MusicFading();
  if (!fading && vkSoundSystem) vkSoundSystem->StopMusic();
  bool present[kSlots] = {};
  present[0] = CardInserted();
  if (set == 1) {
    for (int i = 0; i < kSlots; i++) {
      if (i == qs_selected)
        ActivateSpriteActions(TRBrickOf(t.At(PNewMenuProps::kSlotRun, i)));
      else
        DeactivateSpriteActions(TRBrickOf(t.At(PNewMenuProps::kSlotRun, i)));
    }
    set = 0;
  }
  VKInput *in = PMenuInput();
  uint32_t fresh = PMenuPressed(in);
  const uint32_t dirs[4] = {PM_UP, PM_DOWN, PM_LEFT, PM_RIGHT};
  for (int d = 0; d < 4; d++)
    if (fresh & dirs[d]) {
      int to = NextSlot(present, qs_selected, d);
      if (to != qs_selected && present[to]) {
        qs_selected = to;
        PlaySoundEffect(t.m_MoveSound);
        set = 1;
      }
      break;
    }
  if (CrossOrStart(in)) {
    int next = present[0] && qs_selected == 0 ? 27 : 1;
    GameTrace("menu card slot %d: card %s", (int)qs_selected, present[0] ? "in" : "out");
    SwitchPage(t.m_QSMenuOff, 25, next, t.m_OkSound);
    return;
  }
  if (m_cancelButtonPressed && !fading)
    SwitchPage(t.m_QSMenuOff, 25, camefrommenu == 1 ? 1 : 252, t.m_CancelSound);
}

void PNewMenu::CardPageWait() {
  if (!WaitOver()) return;
  const PNewMenuProps &t = T();
  SetNoRender(t.m_SelectText, 0);
  SetNoRender(t.m_Ok, 1);
  if (nextmenu == 252) {
    VKBrick *title = TRBrickOf(t.m_QSChangeToTitleScreen);
    if (title) title->Activate();
    ActivateSpriteActions(title);
    Deactivate(1);
    return;
  }
  FollowNext({{1, t.m_MainMenuOn, 0}, {27, t.m_NewGameOn, 26}});
}

// --- the game files --------------------------------------------------------------------

// The list is filled from the card: entry 0 starts a new player, entries 1
// to 6 are the players found, and the boards of unused entries are hidden.
// With six players the new-player entry cannot be chosen, so the selection
// starts on the first player.
void PNewMenu::GameListEntry() {
  const PNewMenuProps &t = T();
  menustatus = 27;
  std::memset(cardplayers, 0, sizeof cardplayers);
  maxgames = vkMemoryCard.GetPlayerList(cardplayers, kPlayers);
  newgame_selected = maxgames >= kPlayers ? 1 : 0;
  set = 1;
  std::string names;
  for (int i = 1; i < kEntries; i++) {
    JQTextModel *board = PMenuBoard(loadgames[i]);
    if (i <= maxgames) PutName(board, cardplayers[i - 1]);
    if (board) board->norender = i <= maxgames ? 0 : 1;
    if (i <= maxgames) names += std::string(" ") + cardplayers[i - 1];
  }
  GameTrace("menu players %d%s", (int)maxgames, names.c_str());
  ActivateSpriteActions(TRBrickOf(t.m_NewGameOn));
}

void PNewMenu::GameListRun() {
  const PNewMenuProps &t = T();
  if (set == 1) {
    for (int i = 0; i < kEntries; i++) {
      VKBrick *b = TRBrickOf(loadgames[i]);
      if (i == newgame_selected)
        ActivateSpriteActions(b);
      else
        DeactivateSpriteActions(b);
      Colorize(b, i == newgame_selected ? &kEntrySelected : &kEntryNormal);
    }
    set = 0;
  }
  VKInput *in = PMenuInput();
  int lowest = maxgames >= kPlayers ? 1 : 0;
  int ticked = 0;
  if (PMenuRepeat(in, kVertical, Mover, MoverCounter, newgame_selected, lowest, maxgames, &ticked))
    PlaySoundEffect(t.m_MoveSound);
  if (ticked) set = 1;
  uint32_t fresh = PMenuPressed(in);
  if ((fresh & kSquare) && newgame_selected >= 1) {
    std::snprintf(deletename, sizeof deletename, "%s", ListedPlayer(newgame_selected));
    PutName(PMenuBoard(t.m_DeleteFileName), deletename);
    SwitchPage(t.m_NewGameOff, 28, 33, t.m_OkSound);
    return;
  }
  if (newgame_selected == 0 && CrossOrStart(in)) {
    SwitchPage(t.m_NewGameOff, 28, 30, t.m_OkSound);
    return;
  }
  if (newgame_selected >= 1 && CrossOrStart(in)) {
    PMenuResetOrphanTexts();
    const char *name = ListedPlayer(newgame_selected);
    vkGame.SetPlayer(name);
    int loaded = vkGame.LoadGameState();
    int settings = -1, saved = -1;
    if (loaded) {
      settings = vkGame.LoadGameSettings();
      if (!settings) saved = vkGame.SaveGameSettings();
    }
    GameTrace("menu player %s: load %d, settings %d, settings saved %d", name, loaded, settings, saved);
    SwitchPage(t.m_NewGameOff, 28, loaded ? 1 : 39, t.m_OkSound);
    return;
  }
  if (m_cancelButtonPressed) SwitchPage(t.m_NewGameOff, 28, 24, t.m_CancelSound);
}

void PNewMenu::GameListWait() {
  if (!WaitOver()) return;
  const PNewMenuProps &t = T();
  PMenuResetOrphanTexts();
  FollowNext({{42, t.m_BlockErrorOn, 41},
                     {39, t.m_LoadErrorOn, 38},
                     {33, t.m_DeleteOn, 32},
                     {1, t.m_MainMenuOn, 0},
                     {30, t.m_PlayerOn, 29},
                     {24, t.m_QSMenuOn, 23}});
}

// --- the name entry ----------------------------------------------------------------------

void PNewMenu::NameEntryStart() {
  const PNewMenuProps &t = T();
  ActivateSpriteActions(TRBrickOf(t.m_PlayerOn));
  menustatus = 30;
  SetNoRender(t.m_InitialsWarning, 1);
  cx = cy = letter_counter = 0;
  std::memset(templetters, 0, sizeof templetters);
  vkGame.EnterChar(0);
  set = 1;
  initialswarningcounter = 0;
  KXFadeCounter = 30;
}

void PNewMenu::NameEntryRun() {
  if (KXFadeCounter >= 1) {
    KXFadeCounter--;
    return;
  }
  const PNewMenuProps &t = T();
  if (initialswarningcounter < 1)
    SetNoRender(t.m_InitialsWarning, 1);
  else
    initialswarningcounter--;
  VKSprite *cursor = Sprite(t.m_Cursor);
  if (set == 1 && cursor) {
    cursor->SetPosX(kColumnX[cx] - 8);
    cursor->SetPosY(173 + 29 * cy);
    cursor->ClrFlag(VKF_HIDDEN);
    set = 0;
  }
  VKInput *in = PMenuInput();
  int ticked = 0;
  if (PMenuRepeat(in, kVertical, Mover, MoverCounter, cy, 0, kRows - 1, &ticked)) PlaySoundEffect(t.m_MoveSound);
  if (ticked) set = 1;
  if (PMenuRepeat(in, kHorizontal, Mover2, MoverCounter2, cx, 0, kColumns - 1, &ticked))
    PlaySoundEffect(t.m_MoveSound);
  if (ticked) set = 1;
  uint32_t fresh = PMenuPressed(in);
  JQTextModel *initials = PMenuBoard(t.m_Initials);
  int p = cy * kColumns + cx;
  if (fresh & kTriangle) {
    vkGame.EnterChar(0);
    GameTrace("menu code cleared");
  } else if (fresh & kSquare) {
    int accepted = vkGame.EnterChar(1);
    GameTrace("menu code check -> %d", accepted);
    if (accepted && t.m_OkSound) {
      PlaySoundEffect(t.m_OkSound);
      m_cancelButtonPressed = 1;
    }
  } else if (CrossOrStart(in)) {
    if (p < kDeleteField) {
      if (initials) {
        char letter = (char)('A' + p);
        if (letter_counter < 3) {
          templetters[letter_counter] = letter;
        } else {
          // The oldest letter goes to the code entry; the last three stay.
          vkGame.EnterChar((unsigned char)templetters[0]);
          GameTrace("menu code char %c", templetters[0]);
          templetters[0] = templetters[1];
          templetters[1] = templetters[2];
          letter_counter = 2;
          templetters[2] = letter;
        }
        letter_counter++;
        for (int i = 0; i < letter_counter; i++) initials->SetBox(i, (unsigned char)templetters[i]);
        GameTrace("menu initials %.*s", (int)letter_counter, templetters);
        if (letter_counter == 3) {
          cx = kColumns - 1;
          cy = kRows - 1;
          set = 1;
        }
      }
      PlaySoundEffect(t.m_OkSound);
    } else if (p == kDeleteField && letter_counter >= 1) {
      if (initials) {
        letter_counter--;
        initials->SetBox(letter_counter, '.');
        GameTrace("menu initials %.*s", (int)letter_counter, templetters);
      }
      PlaySoundEffect(t.m_OkSound);
    } else if (p == kEndField && letter_counter == 3) {
      NameEntryEnd();
      return;
    }
  }
  if (m_cancelButtonPressed) {
    SwitchPage(t.m_PlayerOff, 31, 27, t.m_CancelSound);
    if (cursor) cursor->SetFlag(VKF_HIDDEN);
  }
}

// A new player: a game state that cannot be loaded is created and saved at
// once; when that save fails the card-space notice follows, and the
// settings are not written to a card that just refused a file.
void PNewMenu::NameEntryEnd() {
  const PNewMenuProps &t = T();
  templetters[3] = 0;
  if (std::strcmp(templetters, "SYS") == 0) return;
  int next = 1;
  if (PMenuBoard(t.m_Initials)) {
    vkGame.SetPlayer(templetters);
    int loaded = vkGame.LoadGameState(), saved = -1;
    if (!loaded) {
      vkGame.InitGameState();
      saved = vkGame.SaveGameState();
    }
    int settings = vkGame.LoadGameSettings(), settingsSaved = -1;
    if (!settings && saved != 0) settingsSaved = vkGame.SaveGameSettings();
    if (saved == 0) next = 42;
    GameTrace("menu new player %s: load %d, save %d, settings %d, settings saved %d", templetters, loaded, saved,
              settings, settingsSaved);
  }
  SwitchPage(t.m_PlayerOff, 31, next, t.m_OkSound);
  if (VKSprite *cursor = Sprite(t.m_Cursor)) cursor->SetFlag(VKF_HIDDEN);
}

void PNewMenu::NameEntryWait() {
  if (!WaitOver()) return;
  const PNewMenuProps &t = T();
  PMenuResetOrphanTexts();
  FollowNext(
             {{24, t.m_QSMenuOn, 23}, {1, t.m_MainMenuOn, 0}, {27, t.m_NewGameOn, 26}, {42, t.m_BlockErrorOn, 41}});
}

// --- the delete confirmation ---------------------------------------------------------------

void PNewMenu::DeleteEntry() {
  const PNewMenuProps &t = T();
  ActivateSpriteActions(TRBrickOf(t.m_DeleteOn));
  SetModelAlpha(t.m_SelectText, 0.0f);
  SetModelAlpha(t.m_SelectButton, 0.0f);
  menustatus = 33;
  KXFadeCounter = 30;
}

// The square confirms and goes on to the main page; the menu itself deletes
// no file (the level's game-file act does, PDeleteGame).
void PNewMenu::DeleteRun() {
  const PNewMenuProps &t = T();
  uint32_t fresh = PMenuPressed(PMenuInput());
  if (fresh & kSquare) {
    GameTrace("menu delete %s confirmed", deletename);
    SwitchPage(t.m_DeleteOff, 34, 1, t.m_OkSound);
    return;
  }
  if (m_cancelButtonPressed || (fresh & PM_START)) SwitchPage(t.m_DeleteOff, 34, 27, t.m_CancelSound);
}

void PNewMenu::DeleteWait() {
  if (!WaitOver()) return;
  const PNewMenuProps &t = T();
  SetModelAlpha(t.m_SelectText, 1.0f);
  SetModelAlpha(t.m_SelectButton, 1.0f);
  FollowNext({{24, t.m_QSMenuOn, 23}, {27, t.m_NewGameOn, 26}, {1, t.m_MainMenuOn, 0}});
}

// --- the notices ---------------------------------------------------------------------------

void PNewMenu::LoadErrorEntry() {
  ActivateSpriteActions(TRBrickOf(T().m_LoadErrorOn));
  menustatus = 39;
  KXFadeCounter = 30;
}

void PNewMenu::LoadErrorRun() {
  const PNewMenuProps &t = T();
  if (m_doitButtonPressed || m_cancelButtonPressed || (PMenuPressed(PMenuInput()) & PM_START))
    SwitchPage(t.m_LoadErrorOff, 40, 27, t.m_OkSound);
}

void PNewMenu::LoadErrorWait() {
  if (!WaitOver()) return;
  FollowNext({{27, T().m_NewGameOn, 26}});
}

void PNewMenu::CardSpaceEntry() {
  ActivateSpriteActions(TRBrickOf(T().m_BlockErrorOn));
  menustatus = 42;
}

void PNewMenu::CardSpaceRun() {
  const PNewMenuProps &t = T();
  if (CrossOrStart(PMenuInput())) {
    SwitchPage(t.m_BlockErrorOff, 43, 1, t.m_OkSound);
    return;
  }
  if (m_cancelButtonPressed) SwitchPage(t.m_BlockErrorOff, 43, 27, t.m_OkSound);
}

void PNewMenu::CardSpaceWait() {
  if (!WaitOver()) return;
  const PNewMenuProps &t = T();
  FollowNext({{1, t.m_MainMenuOn, 0}, {27, t.m_NewGameOn, 26}});
}
