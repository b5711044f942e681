// The main menu's level select and its option pages: options, controls,
// audio test and language. Every page is shown through its On brick, left
// through its Off brick, and changes settings only through the game object.
#include <cstdio>
#include <cstring>

#include "GAME/core/creaturekit.h"
#include "GAME/frontend/pmenu.h"
#include "GAME/dialog/textmodel.h"
#include "GAME/core/zuvogame.h"
#include "VK/vkfont.h"
#include "VK/vkgame.h"
#include "VK/vkinput.h"
#include "VK/vkmodel.h"
#include "VK/vkrender.h"
#include "VK/vksound.h"

int32_t LoadSelected = 0, LoadTop = 0;

const int32_t PMenuTestTracks[23] = {21, 8, 4, 17, 1, 40, 10, 19, 76, 5, 39, 2, 20, 24, 27, 22, 26, 37, 9, 32, 6, 33, 31};

namespace {
const VKColorRGB kSelected = {100, 100, 0, 0};
const VKColorRGB kNormal = {127, 127, 127, 0};
const VKColorRGB kDimSelected = {64, 64, 64, 0};
const VKColorRGB kDimmed = {32, 32, 32, 0};

// Lists other than the main page let go of the stick below 4096.
const PMenuDirection kVertical = {PM_AXIS_V, PM_UP, PM_DOWN, 1, 1, 4096};
const PMenuDirection kHorizontal = {PM_AXIS_H, PM_LEFT, PM_RIGHT, 0, 0, 4096};

// The level list: five rows from height y, each centred across the
// screen's width, a row every tile height plus a gap; under it, for a while
// after cross on a level that is not open, the word why nothing happens.
constexpr int kLevelRows = 5;
constexpr int kLevelListY = 140, kLevelRowGap = 10, kScreenWidth = 640;
constexpr int kLockedNoteFrames = 50;
constexpr const char *kLockedSuffix = " - LOCKED";
constexpr const char *kLockedNote = "NOT OPEN YET: PLAY ON TO REACH IT";
// Frames the note stays (counted down each drawn frame of the list).
int lockedNote = 0;
// Whether the list has been drawn since the page came up (its first
// drawing goes to the trace).
bool listShown = false;

int CentredX(const char *text, const VKFontProps *font) {
  int w = (int)std::strlen(text) * font->m_nTileWidth;
  return w < kScreenWidth ? (kScreenWidth - w) / 2 : 0;
}

void ActivateBrick(VKBrick *b) {
  if (b) b->Activate();
}


bool FreshDirect(const VKInput *in) { return PMenuPressed(in) & (PM_CROSS | PM_START); }

// The template of the font id, or null when it names no font.
VKFontProps *MenuFont(int32_t id) {
  VKBaseProps *t = vkpGame && id ? vkpGame->GetMapObj(id) : nullptr;
  return t && t->IsDerivedFrom(VKFont::Factory()->m_nType) ? static_cast<VKFontProps *>(t) : nullptr;
}

void SetFontColour(VKFontProps *f, int r, int g, int b) {
  f->m_ColR = r;
  f->m_ColG = g;
  f->m_ColB = b;
}

void SetNoRender(int32_t id, int value) {
  if (JQTextModel *b = PMenuBoard(id)) b->norender = value;
}

// Every text board below the brick drawn or not.
void SetChildrenNoRender(int32_t id, int value) {
  VKBrick *b = TRBrickOf(id);
  for (VKBrick *c = b ? b->GetFirstChild() : nullptr; c; c = c->GetNext()) SetNoRender(c->m_nID, value);
}

void DeactivateTextBoards() {
  VKBrick *root = vkpGame ? vkpGame->m_pRoot : nullptr;
  for (VKBrick *b = root; b; b = b->GetNextPO(root))
    if (JQTextModelFactoryInstance.m_nType && b->IsDerivedFrom(JQTextModelFactoryInstance.m_nType)) b->Deactivate();
}

void SetModelAlpha(int32_t id, float alpha) {
  VKBrick *b = TRBrickOf(id);
  if (b && b->IsDerivedFrom(VKModel::Factory()->m_nType)) static_cast<VKModel *>(b)->m_ModelAlpha = alpha;
}

int MusicVolumeOf(int step) { return step == 1 ? 500 : step == 2 ? 1000 : 0; }
}  // namespace

void PNewMenu::Highlight(int32_t id, bool selected, bool dimmed) {
  if (!id) return;
  VKBrick *b = TRBrickOf(id);
  if (selected)
    ActivateSpriteActions(b);
  else
    DeactivateSpriteActions(b);
  Colorize(b, dimmed ? (selected ? &kDimSelected : &kDimmed) : (selected ? &kSelected : &kNormal));
}

// --- level select -----------------------------------------------------------------------------

void PNewMenu::LevelSelectComesUp() {
  // The choice is kept from the last visit, but never on a level that is
  // not open (it may have been chosen to read its name, or in another game
  // file): it moves up to the nearest open level, the first one at worst.
  int n = vkGame.GetNumLevels();
  if (LoadSelected > n - 1) LoadSelected = n - 1;
  if (LoadSelected < 0) LoadSelected = 0;
  while (LoadSelected > 0 && !vkGame.IsLevelAccessible(LoadSelected)) LoadSelected--;
  listShown = false;
}

void PNewMenu::LevelSelectEntry() {
  if (KXFadeCounter == 30) ActivateSpriteActions(TRBrickOf(T().m_LoadOn));
  if (WaitOver()) menustatus = 4;
}

// The window follows the choice: five rows with the choice among them.
void PNewMenu::LevelListWindow() {
  if (LoadTop > LoadSelected) LoadTop = LoadSelected;
  if (LoadTop < LoadSelected - (kLevelRows - 1)) LoadTop = LoadSelected - (kLevelRows - 1);
  if (LoadTop < 0) LoadTop = 0;
}

// The window's names in capitals, centred under the page's title on its
// dark band: the choice in yellow, open levels pale blue, levels not open
// grey and marked as such; under them, for a while, the note on a level
// not open, in a light red.
void PNewMenu::DrawLevelList(VKFontProps *font, int n) {
  VKRenderSystem *r = vkpGame->GetRenderSystem();
  if (!r) return;
  if (!listShown) GameTrace("menu list shows %d of %d", (int)LoadSelected, n);
  listShown = true;
  int y = kLevelListY;
  for (int i = LoadTop; i < n && i < LoadTop + kLevelRows; i++, y += font->m_nTileHeight + kLevelRowGap) {
    const char *name = vkGame.GetLevelName(i);
    if (!name) continue;
    const bool open = vkGame.IsLevelAccessible(i);
    // Menu fonts hold capitals only.
    std::snprintf(loadbuffer, sizeof loadbuffer, "%s%s", name, open ? "" : kLockedSuffix);
    strtoupper(loadbuffer);
    if (i == LoadSelected)
      SetFontColour(font, 255, 255, 0);
    else if (!open)
      SetFontColour(font, 190, 190, 190);
    else
      SetFontColour(font, 170, 215, 255);
    r->RenderText(CentredX(loadbuffer, font), y, loadbuffer, font);
  }
  if (lockedNote > 0) {
    lockedNote--;
    SetFontColour(font, 255, 120, 100);
    r->RenderText(CentredX(kLockedNote, font), y + kLevelRowGap, kLockedNote, font);
  }
  SetFontColour(font, 255, 255, 255);
}

void PNewMenu::LevelSelectRender() {
  const PNewMenuProps &t = T();
  // While the page's entry wait runs the list is not drawn: it comes up
  // when it answers the pad.
  if (menustatus == 3) {
    lockedNote = 0;
    if (VKFontProps *f = MenuFont(t.m_idFont)) SetFontColour(f, 255, 255, 255);
    return;
  }
  if (KXFadeCounter >= 1) {
    KXFadeCounter--;
    return;
  }
  VKInput *in = PMenuInput();
  uint32_t fresh = PMenuPressed(in);
  if (!ZuvoGame::IsDebugDisabled() && (fresh & PM_SQUARE)) {
    if (!ZuvoGame::IsEasyAccess()) {
      ZuvoGame::SetEasyAccess();
      vkGame.m_GameStateFlags |= ZUVO_STATE_OPENED;
    } else {
      ZuvoGame::ClrEasyAccess();
    }
    LoadSelected = LoadTop = 0;
    GameTrace("menu easy access %d", ZuvoGame::IsEasyAccess());
  }
  int n = vkGame.GetNumLevels();
  // Triangle jumps to the end of the list and back to its top (with five
  // levels or fewer the window stays at the top: the jump shows as the
  // choice standing on the last level).
  if (fresh & PM_TRIANGLE) {
    if (LoadTop == 0 && !(n <= kLevelRows && LoadSelected == n - 1 && n > 0)) {
      int k = n < kLevelRows ? n : kLevelRows;
      LoadTop = n - k;
      LoadSelected = n - 1 < 0 ? 0 : n - 1;
    } else {
      LoadTop = LoadSelected = 0;
    }
  }
  VKFontProps *font = MenuFont(t.m_idFont);
  if (!font) return;
  SetFontColour(font, 255, 255, 255);

  // Up and down move through the list; the window follows the choice.
  if (LoadSelected > n - 1) LoadSelected = n - 1 < 0 ? 0 : n - 1;
  if (n > 0) {
    int ticked = 0;
    if (PMenuRepeat(in, kVertical, Mover, MoverCounter, LoadSelected, 0, n - 1, &ticked)) {
      PlaySoundEffect(t.m_MoveSound);
      GameTrace("menu level %d", (int)LoadSelected);
    }
  }
  LevelListWindow();
  DrawLevelList(font, n);

  // Cross or START on an open level loads it after the page's wait; on a
  // level not open it says so (and sounds the page's back sound).
  if (n > 0 && FreshDirect(in)) {
    if (vkGame.IsLevelAccessible(LoadSelected)) {
      lockedNote = 0;
      GameTrace("menu chooses level %d", (int)LoadSelected);
      SwitchPage(t.m_LoadOff, 254, 0, t.m_OkSound);
      return;
    }
    lockedNote = kLockedNoteFrames;
    PlaySoundEffect(t.m_CancelSound);
    GameTrace("menu level %d not open", (int)LoadSelected);
  }
  if (m_cancelButtonPressed) {
    SwitchPage(t.m_LoadOff, 5, 1, t.m_CancelSound);
  }
}

void PNewMenu::LevelSelectBack() {
  if (!WaitOver()) return;
  const PNewMenuProps &t = T();
  SetModelAlpha(t.m_SelectText, 1.0f);
  SetModelAlpha(t.m_SelectButton, 1.0f);
  menustatus = 0;
  ActivateBrick(TRBrickOf(t.m_MainMenuOn));
}

void PNewMenu::LoadChosenLevel() {
  if (!WaitOver()) return;
  DeactivateTextBoards();
  menustatus = 255;
  GameTrace("menu loads level %d", (int)LoadSelected);
  vkGame.DirectLoad(LoadSelected);
}

// --- options ----------------------------------------------------------------------------------

void PNewMenu::OptionsEntry() {
  ActivateSpriteActions(TRBrickOf(T().m_OptionsOn));
  options_rumble = vkGame.m_RumblePack;
  attached = 0;
  attachedpre = -1;
  menustatus = 7;
}

void PNewMenu::OptionsRun() {
  const PNewMenuProps &t = T();
  if (attachedpre != attached) {
    attachedpre = attached;
    set = 1;
  }
  if (set == 1) {
    const int32_t entries[3] = {t.m_OptionsLight1, t.m_OptionsLight2, t.m_OptionsLight3};
    for (int i = 0; i < 3; i++) Highlight(entries[i], i == options_selected, false);
    Highlight(t.m_RumbleDisabled, options_selected == 3, !attached);
    Highlight(t.m_RumbleEnabled, options_selected == 3, !attached);
    set = 0;
  }
  if (PMenuBoard(t.m_RumbleDisabled) && PMenuBoard(t.m_RumbleEnabled) && (options_rumble == 0 || options_rumble == 1)) {
    SetNoRender(t.m_RumbleDisabled, options_rumble);
    SetNoRender(t.m_RumbleEnabled, 1 - options_rumble);
  }
  VKInput *in = PMenuInput();
  int ticked = 0;
  if (PMenuRepeat(in, kVertical, Mover, MoverCounter, options_selected, 0, 3, &ticked)) PlaySoundEffect(t.m_MoveSound);
  if (ticked) set = 1;
  bool direct = FreshDirect(in);
  const int32_t rings[6] = {t.m_OptionsRing1, t.m_OptionsRing2, t.m_OptionsRing3,
                            t.m_OptionsRing4, t.m_OptionsRing5, t.m_OptionsRing6};
  if (direct && options_selected == 0) {
    language_selected = 0;
    SwitchPage(t.m_OptionsOff, 8, 16, t.m_OkSound);
    Rings(rings, 6, 0, t.m_OptionsRingAct);
    return;
  }
  if (direct && options_selected == 1) {
    oldcontrol = controller_selected;
    SwitchPage(t.m_OptionsOff, 8, 10, t.m_OkSound);
    Rings(rings, 6, 1, t.m_OptionsRingAct);
    return;
  }
  if (direct && options_selected == 2) {
    audio_sample = audio_cd = 1;
    audio_selected = 0;
    SwitchPage(t.m_OptionsOff, 8, 13, t.m_OkSound);
    Rings(rings, 6, 2, t.m_OptionsRingAct);
    return;
  }
  if (direct && options_selected == 3 && attached) {
    m_ButtonsDisabled = 15;
    options_rumble = 1 - options_rumble;
    vkGame.m_RumblePack = options_rumble;
    PlaySoundEffect(t.m_OkSound);
    Rings(rings, 6, 5, t.m_OptionsRingAct);
    set = 1;
    GameTrace("menu vibration %d", (int)options_rumble);
    return;
  }
  if (m_cancelButtonPressed) {
    int saved = vkGame.SaveGameSettings();
    GameTrace("menu saves settings %d", saved);
    SwitchPage(t.m_OptionsOff, 8, 1, t.m_CancelSound);
  }
}

void PNewMenu::OptionsRender() {
  if (KXFadeCounter >= 1) {
    KXFadeCounter--;
    return;
  }
  VKFontProps *font = MenuFont(T().m_idFont);
  if (!font) return;
  SetFontColour(font, 128, 128, 128);
  VKRenderSystem *r = vkpGame->GetRenderSystem();
  if (r && vkpGame->IsImmortality()) r->RenderText(20, 16, "IMMORTALITY ENABLED", font);
}

void PNewMenu::OptionsWait() {
  if (!WaitOver()) return;
  const PNewMenuProps &t = T();
  FollowNext({{16, t.m_LanguageOn, 15}, {1, t.m_MainMenuOn, 0}, {10, t.m_ControlsOn, 9}, {13, t.m_AudioOn, 12}});
}

// --- controls ---------------------------------------------------------------------------------

// Scheme 1's descriptions show unless scheme 0 is chosen, scheme 0's unless
// scheme 1 is (the custom scheme 2 shows both).
void PNewMenu::ControlsDescriptions() {
  const PNewMenuProps &t = T();
  SetChildrenNoRender(t.m_ControlerDesc1, controller_selected == 0);
  SetChildrenNoRender(t.m_ControlerDesc2, controller_selected == 1);
}

void PNewMenu::ControlsEntry() {
  controller_selected = vkGame.m_ZuvoControl;
  ActivateSpriteActions(TRBrickOf(T().m_ControlsOn));
  ControlsDescriptions();
  menustatus = 10;
}

void PNewMenu::ControlsRun() {
  const PNewMenuProps &t = T();
  if (set == 1) {
    Highlight(t.m_Controler1, controller_selected == 1, false);
    Highlight(t.m_Controler2, controller_selected == 0, false);
    ControlsDescriptions();
    set = 0;
  }
  VKInput *in = PMenuInput();
  uint32_t fresh = PMenuPressed(in);
  int h = PMenuAxis(in, PM_AXIS_H);
  if (controller_selected == 0 && (h < -8192 || (fresh & PM_LEFT))) {
    controller_selected = 1;
    set = 1;
    PlaySoundEffect(t.m_MoveSound);
  }
  if (controller_selected == 1 && (h > 8192 || (fresh & PM_RIGHT))) {
    controller_selected = 0;
    set = 1;
    PlaySoundEffect(t.m_MoveSound);
  }
  if (FreshDirect(in)) {
    vkGame.m_ZuvoControl = controller_selected;
    GameTrace("menu control scheme %d", (int)controller_selected);
    SwitchPage(t.m_ControlsOff, 11, 7, t.m_OkSound);
    const int32_t rings[2] = {t.m_ContRing1, t.m_ContRing2};
    Rings(rings, 2, controller_selected == 1 ? 0 : controller_selected == 0 ? 1 : -1, t.m_ContRingAct);
    return;
  }
  if (fresh & PM_CANCEL) {
    controller_selected = oldcontrol;
    SwitchPage(t.m_ControlsOff, 11, 7, t.m_CancelSound);
  }
}

void PNewMenu::ControlsWait() {
  if (!WaitOver()) return;
  ActivateBrick(TRBrickOf(T().m_OptionsOn));
  menustatus = 6;
}

// --- audio test -------------------------------------------------------------------------------

void PNewMenu::ShowNumber(int32_t id, int value) {
  JQTextModel *board = PMenuBoard(id);
  if (!board) return;
  char digits[16];
  std::snprintf(digits, sizeof digits, "%02d", value);
  // SetBox leaves boxes outside the board alone (a board of fewer than two).
  board->SetBox(board->dispcharnum - 2, (unsigned char)digits[0]);
  board->SetBox(board->dispcharnum - 1, (unsigned char)digits[1]);
}

void PNewMenu::AudioEntry() {
  audio_volume = vkGame.m_AudioVolume;
  ActivateSpriteActions(TRBrickOf(T().m_AudioOn));
  currentcdtrack = -1;
  menustatus = 13;
}

void PNewMenu::AudioRun() {
  const PNewMenuProps &t = T();
  if (set == 2) {
    if (audio_selected == 0) ShowNumber(t.m_AudioText1, audio_sample);
    if (audio_selected == 1) ShowNumber(t.m_AudioText2, audio_cd);
    set = 1;
  }
  if (set == 1) {
    Highlight(t.m_AudioText1, audio_selected == 0, false);
    Highlight(t.m_AudioText2, audio_selected == 1, false);
    Highlight(t.m_AudioMono, audio_selected == 2, false);
    Highlight(t.m_AudioStereo, audio_selected == 2, false);
    SetNoRender(t.m_AudioMono, audio_soundsystem != 0);
    SetNoRender(t.m_AudioStereo, audio_soundsystem != 1);
    const int32_t volumes[3] = {t.m_AudioNone, t.m_AudioLow, t.m_AudioNormal};
    for (int i = 0; i < 3; i++) {
      Highlight(volumes[i], audio_selected == 3, false);
      SetNoRender(volumes[i], audio_volume != i);
    }
    set = 0;
  }
  VKInput *in = PMenuInput();
  int ticked = 0;
  if (PMenuRepeat(in, kVertical, Mover, MoverCounter, audio_selected, 0, 3, &ticked)) PlaySoundEffect(t.m_MoveSound);
  if (ticked) set = 1;
  // Left and right step the number of the chosen line; the other lines
  // have no number, so the repeat stands still on them.
  int32_t none = 0;
  int32_t &number = audio_selected == 0 ? audio_sample : audio_selected == 1 ? audio_cd : none;
  int hi = audio_selected == 0 ? 20 : audio_selected == 1 ? 23 : 0;
  if (PMenuRepeat(in, kHorizontal, Mover2, MoverCounter2, number, audio_selected <= 1 ? 1 : 0, hi, &ticked))
    set = 2;
  else if (ticked && set != 2)
    set = 1;

  uint32_t fresh = PMenuPressed(in);
  bool confirm = m_doitButtonPressed || (fresh & PM_START);
  if (audio_selected == 0 && confirm && audio_sample >= 1 && audio_sample <= 20) {
    PlaySoundEffect(t.At(PNewMenuProps::kSoundRun, audio_sample - 1));
  }
  if (audio_selected == 1 && confirm && audio_cd >= 1 && audio_cd <= 23) {
    if (currentcdtrack != -1 && vkSoundSystem) vkSoundSystem->StopMusicTrack(currentcdtrack);
    currentcdtrack = PMenuTestTracks[audio_cd - 1];
    if (vkSoundSystem) vkSoundSystem->PlayMusicTrack(currentcdtrack);
    GameTrace("menu plays track %d", (int)currentcdtrack);
  }
  bool direct = FreshDirect(in);
  if (audio_selected == 2 && direct) {
    audio_soundsystem = audio_soundsystem == 0 ? 1 : 0;
    PlaySoundEffect(t.m_OkSound);
    set = 1;
  }
  if (audio_selected == 3 && direct) {
    audio_volume = audio_volume == 0 ? 1 : audio_volume == 1 ? 2 : 0;
    if (vkSoundSystem) vkSoundSystem->SetMusicVolume(MusicVolumeOf(audio_volume));
    vkGame.m_AudioVolume = audio_volume;
    // The step's level goes into the settings, so that it is saved and the
    // title plays the music at it again.
    vkGame.m_BGMVolume = MusicVolumeOf(audio_volume) / 100;
    GameTrace("menu music volume %d", MusicVolumeOf(audio_volume));
    set = 1;
    PlaySoundEffect(t.m_OkSound);
  }
  if (fresh & PM_CANCEL) {
    if (currentcdtrack != -1 && vkSoundSystem) vkSoundSystem->StopMusicTrack(currentcdtrack);
    SwitchPage(t.m_AudioOff, 14, 7, t.m_CancelSound);
  }
}

void PNewMenu::AudioWait() {
  if (!WaitOver()) return;
  ActivateBrick(TRBrickOf(T().m_OptionsOn));
  menustatus = 6;
  if (vkSoundSystem) vkSoundSystem->SetStereo(audio_soundsystem);
  GameTrace("menu stereo %d", (int)audio_soundsystem);
}

// --- language ---------------------------------------------------------------------------------

void PNewMenu::LanguageEntry() {
  if (VKBrick *on = TRBrickOf(T().m_LanguageOn)) {
    PMenuResetOrphanTexts(on->GetFirstChild());
    ActivateSpriteActions(on);
  }
  language_selected = vkGame.m_Language;
  menustatus = 16;
}

void PNewMenu::LanguageRun() {
  const PNewMenuProps &t = T();
  const int32_t entries[4] = {t.m_LangText1, t.m_LangText2, t.m_LangText3, t.m_LangText4};
  if (set == 1) {
    for (int i = 0; i < 4; i++) Highlight(entries[i], i == language_selected, false);
    set = 0;
  }
  // Only the languages whose boards the level has are offered: a disc that
  // holds no texts of a language leaves its entry out, and the highlight
  // steps over it and cross cannot choose it. With all four boards this is
  // the plain walk over entries 0 to 3.
  auto offered = [&entries](int32_t i) { return i >= 0 && i <= 3 && TRBrickOf(entries[i]) != nullptr; };
  int32_t lo = 0, hi = 3;
  while (lo <= 3 && !offered(lo)) lo++;
  while (hi >= 0 && !offered(hi)) hi--;
  VKInput *in = PMenuInput();
  int ticked = 0;
  if (int step = PMenuRepeat(in, kVertical, Mover, MoverCounter, language_selected, lo, hi, &ticked)) {
    while (language_selected > lo && language_selected < hi && !offered(language_selected)) language_selected += step;
    if (language_selected > hi) language_selected = hi;
    if (language_selected < lo) language_selected = lo;
    PlaySoundEffect(t.m_MoveSound);
  }
  if (ticked) set = 1;
  if (FreshDirect(in) && offered(language_selected)) {
    vkGame.m_SettingsFlags |= 1;
    vkGame.m_Language = language_selected;
    GameTrace("menu language %d", (int)language_selected);
    const int32_t rings[4] = {t.m_LangRing1, t.m_LangRing2, t.m_LangRing3, t.m_LangRing4};
    Rings(rings, 4, language_selected, t.m_LangRingAct);
    PlaySoundEffect(t.m_OkSound);
    set = 2;
  }
  if (set == 2) {
    const VKPropID silent;
    SwitchPage(t.m_LanguageOff, 17, 7, silent);
    return;
  }
  if (m_cancelButtonPressed) SwitchPage(t.m_LanguageOff, 17, 7, t.m_CancelSound);
}

void PNewMenu::LanguageWait() {
  if (!WaitOver()) return;
  ActivateBrick(TRBrickOf(T().m_OptionsOn));
  menustatus = 6;
  PMenuResetOrphanTexts();
}
