// The front end's start-up acts and the shared menu mechanics.
#include "GAME/frontend/pmenu.h"

#include <cstdlib>

#include "GAME/core/creaturekit.h"
#include "GAME/frontend/pmenuacts.h"
#include "GAME/dialog/textmodel.h"
#include "GAME/core/trutil.h"
#include "GAME/core/zuvogame.h"
#include "VK/vkgame.h"
#include "VK/vkinput.h"
#include "VK/vksfx.h"
#include "VK/vksound.h"

// These globals are the identity of each type: GetActFactory returns their address, and template
// lookups such as VKTemplateOf take them as an argument.
Is60HzSupportedFactory Is60HzSupportedFactoryInstance("Is60HzSupported", VKBrick::Factory);
ChangeFreqFactory ChangeFreqFactoryInstance("ChangeFreq", VKBrick::Factory);
PFreqMenuFactory PFreqMenuFactoryInstance("PFreqMenu", VKBrick::Factory);
PTestCounterFactory PTestCounterFactoryInstance("PTestCounter", VKBrick::Factory);
PCTRLFirstCheckFactory PCTRLFirstCheckFactoryInstance("PCTRLFirstCheck", VKBrick::Factory);
PJapanQSTestFactory PJapanQSTestFactoryInstance("PJapanQSTest", VKBrick::Factory);

VK_REGISTER_FIELDS(Is60HzSupported, IS60HZSUPPORTED_FIELDS)
VK_PROP(ChangeFreq, VKPropIntList, m_Freq)
VK_REGISTER_TEMPLATE_FIELDS(PFreqMenu, P_FREQMENU_FIELDS)
VK_PROP_TEMPLATE(PTestCounter, VKPropID, m_TextModel)
VK_PROP_TEMPLATE(PTestCounter, VKPropID, m_Delay)
VK_PROP_TEMPLATE(PCTRLFirstCheck, VKPropID, m_Container)
VK_PROP_TEMPLATE(PJapanQSTest, VKPropID, m_QSRootSprite)

VKActFactory *Is60HzSupported::GetActFactory() { return &Is60HzSupportedFactoryInstance; }
VKActFactory *ChangeFreq::GetActFactory() { return &ChangeFreqFactoryInstance; }
VKActFactory *PFreqMenu::GetActFactory() { return &PFreqMenuFactoryInstance; }
VKActFactory *PTestCounter::GetActFactory() { return &PTestCounterFactoryInstance; }
VKActFactory *PCTRLFirstCheck::GetActFactory() { return &PCTRLFirstCheckFactoryInstance; }
VKActFactory *PJapanQSTest::GetActFactory() { return &PJapanQSTestFactoryInstance; }

// --- menu input ----------------------------------------------------------------------------

VKInput *PMenuInput() { return vkpGame ? vkpGame->GetInput(0) : nullptr; }

// A mask of all buttons that went down since buttonold was taken, so several can be tested from
// one call. Without an input device it is 0.
uint32_t PMenuPressed(const VKInput *in) { return in ? in->button & ~in->buttonold : 0; }

// Only missing pointers are caught; axis must be an index the device really has.
int PMenuAxis(const VKInput *in, int axis) { return in && in->axis ? in->axis[axis] : 0; }

// Moves s by one between lo and hi and returns the step made. The caller owns mover, counter and s
// and must keep them between passes. When held, a direction steps on passes 1, 12, 17 and so on,
// because counter runs down from 10 once and from 4 afterwards.
int PMenuRepeat(const VKInput *in, const PMenuDirection &d, int32_t &mover, int32_t &counter, int32_t &s, int lo,
                int hi, int *ticked) {
  if (ticked) *ticked = 0;
  if (!in) return 0;
  int v = PMenuAxis(in, d.axis);
  uint32_t fresh = PMenuPressed(in);
  bool negHeld = in->button & d.negBit, posHeld = in->button & d.posBit;
  // The stick starts a move beyond 8192, but a running move ends only below d.release with both
  // buttons up. Buttons must be newly pressed to start, so one already held when the page opens
  // does nothing.
  bool posStart = v > 8192 || (fresh & d.posBit), negStart = v < -8192 || (fresh & d.negBit);
  if (mover == 0) {
    int dir = 0;
    // Decides which side wins when both are pushed in the same pass.
    if (d.posFirst)
      dir = posStart ? 1 : negStart ? -1 : 0;
    else
      dir = negStart ? -1 : posStart ? 1 : 0;
    if (dir) {
      mover = dir;
      counter = 10;
    }
  } else if (std::abs(v) < d.release && !negHeld && !posHeld) {
    mover = 0;
  }
  // With reverse set, pushing the other way turns a running move round without a release. The
  // counter is kept, so the turned move goes on in the same delay or repeat phase.
  if (d.reverse && ((mover < 0 && (v > 8192 || posHeld)) || (mover > 0 && (v < -8192 || negHeld)))) mover = -mover;
  if (mover == 0) return 0;
  int dir = mover > 0 ? 1 : -1;
  // At a limit the call ends before counting, so counter stands still and ticked stays 0.
  if (dir > 0 ? s >= hi : s <= lo) return 0;
  int step = 0;
  int m = mover * dir;
  // Steps fall on the first count of a phase: 10 in the delay, 4 in the repeat. The other counts
  // only wait.
  if ((m == 1 && counter == 10) || (m == 2 && counter == 4)) {
    s += dir;
    step = dir;
  }
  if (counter == 0) {
    counter = 4;
    mover = 2 * dir;
  } else {
    counter--;
  }
  // Set on every pass that counts, whether or not s moved; the menus use it to ask for a redraw.
  if (ticked) *ticked = 1;
  return step;
}

void ActivateSpriteActions(VKBrick *b) {
  if (VKAct *a = b ? b->GetFirstAct() : nullptr) a->Activate(1);
}

// Relies on the order of the brick's acts: the first, which ActivateSpriteActions starts, and the
// second are stopped, and the third is started for the unselected look. A shorter list simply ends
// the work early.
void DeactivateSpriteActions(VKBrick *b) {
  VKAct *a = b ? b->GetFirstAct() : nullptr;
  if (!a) return;
  a->Deactivate(1);
  if (!(a = a->GetNext())) return;
  a->Deactivate(1);
  if (!(a = a->GetNext())) return;
  a->Activate(1);
}

JQTextModel *PMenuBoard(int32_t id) {
  VKBrick *b = TRBrickOf(id);
  // A type number of 0 is treated as "no such type", so the derivation test is not made with it.
  // Callers get null for a missing brick as well as for one of another kind.
  return b && JQTextModelFactoryInstance.m_nType && b->IsDerivedFrom(JQTextModelFactoryInstance.m_nType)
             ? static_cast<JQTextModel *>(b)
             : nullptr;
}

// --- 50/60 Hz -------------------------------------------------------------------------------

// The 60 Hz branch is never taken: the not-supported branch always runs.
void Is60HzSupported::OnActivate() {
  VKRequest(m_NotSupported, 1, 1);
  Deactivate(1);
}

void ChangeFreq::OnActivate() { Deactivate(1); }

void PFreqMenu::OnActivate() {
  // The choice starts on the mode the display runs in: 50 Hz on a PAL
  // display, 60 Hz on an NTSC one (there the 50 Hz entry, chosen by
  // default, would take the display out of its own mode).
  selected = vkGame.IsInPAL60HzMode() ? 1 : 0;
  GameTrace("freq menu starts on %d", (int)selected);
  // Makes the first Execute pass apply the selection, even before any input.
  set = 1;
  Mover = MoverCounter = Mover2 = MoverCounter2 = 0;
}

// Each pass first applies a pending selection, then reads input, so a move made now shows on the
// next pass.
void PFreqMenu::Execute() {
  const PFreqMenuProps &t = VKTemplateOf<PFreqMenuProps>(this, PFreqMenuFactoryInstance);
  const int32_t entries[3] = {t.m_50Hz, t.m_60Hz, t.m_Test};
  const int32_t texts[3] = {t.m_50HzText, t.m_60HzText, t.m_TestText};
  const int32_t acts[3] = {t.m_50HzAct, t.m_60HzAct, t.m_TestAct};
  if (set == 1) {
    for (int i = 0; i < 3; i++) {
      VKBrick *e = TRBrickOf(entries[i]);
      JQTextModel *board = PMenuBoard(texts[i]);
      if (i == selected)
        ActivateSpriteActions(e);
      else
        DeactivateSpriteActions(e);
      // Only the chosen entry's text is drawn; norender is 1 for the other two.
      if (board) board->norender = i == selected ? 0 : 1;
    }
    set = 0;
  }
  VKInput *in = PMenuInput();
  // Right wins over left when both are pushed, a move can turn round without a release, and the
  // stick counts as let go below 4096.
  static const PMenuDirection kRow = {PM_AXIS_H, PM_LEFT, PM_RIGHT, 1, 1, 4096};
  int ticked = 0;
  if (PMenuRepeat(in, kRow, Mover, MoverCounter, selected, 0, 2, &ticked)) GameTrace("freq menu %d", (int)selected);
  if (ticked) set = 1;
  if (PMenuPressed(in) & PM_CONFIRM) {
    // Guards the index into acts, which has three entries.
    if (selected >= 0 && selected <= 2) {
      GameTrace("freq menu confirms %d", (int)selected);
      Request(acts[selected], 1, 0, 1, 1);
    }
  }
}

// --- start-up checks and the count-down -----------------------------------------------------

namespace {
// c is a character code such as '5', not the number 5.
void ShowDigit(const PTestCounterProps &t, int c) {
  if (JQTextModel *board = PMenuBoard(t.m_TextModel)) board->SetBox(0, (unsigned char)c);
  GameTrace("count-down %c", (char)c);
}
}  // namespace

void PTestCounter::OnActivate() {
  const PTestCounterProps &t = VKTemplateOf<PTestCounterProps>(this, PTestCounterFactoryInstance);
  // The delay is counted in Execute passes. '5' is shown at once, so the next character due is
  // '4'.
  counter = t.m_Delay;
  continuecounter = '4';
  ShowDigit(t, '5');
}

// Each digit stays for m_Delay + 1 passes: m_Delay passes count down to 0 and the following one
// shows the next digit. With a delay of 59, that is a change every 60 passes.
void PTestCounter::Execute() {
  if (counter > 0) {
    counter--;
    return;
  }
  const PTestCounterProps &t = VKTemplateOf<PTestCounterProps>(this, PTestCounterFactoryInstance);
  ShowDigit(t, continuecounter < '0' ? '0' : continuecounter);
  // The act ends in the same pass that puts up '1', so the sequence is 5, 4, 3, 2, 1 and '0' is
  // not reached.
  if (continuecounter == '1') {
    Deactivate(1);
    return;
  }
  continuecounter--;
  counter = t.m_Delay;
}

// Touches direct children only and writes their flags itself, without calling Activate on them.
// HideText undoes both flags.
void PJapanQSTest::ShowText(VKBrick *b) {
  for (VKBrick *c = b ? b->GetFirstChild() : nullptr; c; c = c->GetNext()) {
    c->ClrFlag(VKF_HIDDEN);
    c->SetFlag(VKF_ACTIVE);
  }
}

void PJapanQSTest::HideText(VKBrick *b) {
  for (VKBrick *c = b ? b->GetFirstChild() : nullptr; c; c = c->GetNext()) {
    c->ClrFlag(VKF_ACTIVE);
    c->SetFlag(VKF_HIDDEN);
  }
}

// --- the main menu ----------------------------------------------------------------------------

PNewMenuFactory PNewMenuFactoryInstance("PNewMenu", VKBrick::Factory);

// PNEWMENU_IDS is expanded with two macros: names handed to the first become registered
// properties, those handed to the second produce nothing here.
#define PNEWMENU_REGISTER(name) VK_PROP_TEMPLATE(PNewMenu, VKPropID, name)
#define PNEWMENU_SKIP(name)
PNEWMENU_IDS(PNEWMENU_REGISTER, PNEWMENU_SKIP)
#undef PNEWMENU_REGISTER
#undef PNEWMENU_SKIP
#define PNEWMENU_MEMBER(name) &PNewMenuProps::name,
const PNewMenuProps::Run PNewMenuProps::kSoundRun[20] = {PNEWMENU_SOUNDS(PNEWMENU_MEMBER)};
const PNewMenuProps::Run PNewMenuProps::kSlotRun[8] = {PNEWMENU_SLOTS(PNEWMENU_MEMBER)};
// An array of member pointers lets a loop reach named fields by number, through At. The position
// in PNEWMENU_PICTURES is the index, and the 38 must agree with the loop in OnActivate that fills
// prepics.
const PNewMenuProps::Run PNewMenuProps::kPictureRun[38] = {PNEWMENU_PICTURES(PNEWMENU_MEMBER)};
const PNewMenuProps::Run PNewMenuProps::kGameRun[7] = {PNEWMENU_GAMES(PNEWMENU_MEMBER)};
#undef PNEWMENU_MEMBER

VKActFactory *PNewMenu::GetActFactory() { return &PNewMenuFactoryInstance; }

namespace {
// Normal colours for the entries of the main page, followed by a dimmer pair for an entry that
// cannot be chosen. Colorize reads only the first three numbers.
const VKColorRGB kSelected = {100, 100, 0, 0};
const VKColorRGB kNormal = {127, 127, 127, 0};
const VKColorRGB kDimSelected = {64, 64, 64, 0};
const VKColorRGB kDimmed = {32, 32, 32, 0};

void ActivateFirstAct(VKBrick *b) {
  if (VKAct *a = b ? b->GetFirstAct() : nullptr) a->Activate(1);
}

void ActivateBrick(VKBrick *b) {
  if (b) b->Activate();
}
}  // namespace

// Works on code values, not on the locale: 'a' (97) becomes 65. The unsigned comparison brings
// codes above 127 in as well, 0xE9 becoming 0xC9, so run it only once on a text.
void strtoupper(char *s) {
  for (; s && *s; s++)
    if ((unsigned char)*s >= 96) *s = (char)(*s - 32);
}

// Covers the whole tree; with no game the start is null and the result 0.
int PMenuResetOrphanTexts() { return PMenuResetOrphanTexts(vkpGame ? vkpGame->m_pRoot : nullptr); }

int PMenuResetOrphanTexts(VKBrick *from) {
  VKBrick *root = vkpGame ? vkpGame->m_pRoot : nullptr;
  int reset = 0;
  // The walk is bounded by the root, not by the starting brick, so it is not limited to the bricks
  // below from.
  for (VKBrick *b = from; b; b = b->GetNextPO(root)) {
    JQTextModel *board = PMenuBoard(b->m_nID);
    VKBrick *parent = b->GetParent();
    // The board is looked up by id, so a brick whose id leads to a different object is passed
    // over, as is one without a parent.
    if (!board || board != b || !parent) continue;
    bool activeAct = false;
    for (VKAct *a = parent->GetFirstAct(); a; a = a->GetNext())
      if (a->IsOnFlag(VKF_ACTIVE)) activeAct = true;
    // A text counts as orphaned when none of its parent's acts is active; one active act is enough
    // to keep it.
    if (!activeAct) {
      char empty[1] = {0};
      board->Reset(empty);
      reset++;
    }
  }
  return reset;
}

const PNewMenuProps &PNewMenu::T() const { return VKTemplateOf<PNewMenuProps>(this, PNewMenuFactoryInstance); }

void PNewMenu::PlaySoundEffect(const VKPropID &id) {
  if (PMenuPlaySound(id)) GameTrace("menu sound %d", (int)id);
}

// The colour goes into the template of the board, not into the board itself. Anything that is not
// a text model, or a null colour, is left alone.
void PNewMenu::Colorize(VKBrick *b, const VKColorRGB *c) {
  JQTextModel *board = b ? PMenuBoard(b->m_nID) : nullptr;
  auto *t = board ? static_cast<JQTextModelProps *>(board->GetProps()) : nullptr;
  if (!t || !c || !t->IsDerivedFrom(JQTextModelFactoryInstance.m_nType)) return;
  t->colr = (float)c->r;
  t->colg = (float)c->g;
  t->colb = (float)c->b;
}

// Sets the hidden flag on the direct children; DeactivateAll is the one that clears it. Neither
// changes the active flag.
void PNewMenu::ActivateAll(VKBrick *b) {
  for (VKBrick *c = b ? b->GetFirstChild() : nullptr; c; c = c->GetNext()) c->SetFlag(VKF_HIDDEN);
}

void PNewMenu::DeactivateAll(VKBrick *b) {
  for (VKBrick *c = b ? b->GetFirstChild() : nullptr; c; c = c->GetNext()) c->ClrFlag(VKF_HIDDEN);
}

void PNewMenu::OnActivate() {
  const PNewMenuProps &t = T();
  // Confirm and cancel are ignored for the first 15 Execute passes, one being counted off in each.
  m_ButtonsDisabled = 15;
  m_doitButtonPressed = m_cancelButtonPressed = main_selected = options_selected = 0;
  audio_selected = 4;
  audio_soundsystem = vkSoundSystem ? vkSoundSystem->GetStereo() : 0;
  audio_sample = 1;
  audio_cd = 1;
  framecounter = qs_selected = Mover = MoverCounter = Mover2 = MoverCounter2 = activate = 0;
  set = 1;
  camefrommenu = 0;
  // -1 makes Execute wait until the main page or the card page is active before it enters a state.
  menustatus = -1;
  for (int i = 0; i < 38; i++) prepics[i] = t.At(PNewMenuProps::kPictureRun, i);
  for (int i = 0; i < 7; i++) loadgames[i] = t.At(PNewMenuProps::kGameRun, i);
}

// Starts leaving a page: buttons are off for 15 passes, and the wait state holds for 30 before it
// looks at nextmenu. For example, (off, 2, 4, sound) from the main page runs MainPageWait, which
// then goes on to state 3.
void PNewMenu::SwitchPage(const VKPropID &off, int waitState, int next, const VKPropID &sound) {
  m_ButtonsDisabled = 15;
  KXFadeCounter = 30;
  menustatus = waitState;
  nextmenu = next;
  VKBrick *b = TRBrickOf(off);
  ActivateBrick(b);
  ActivateFirstAct(b);
  PlaySoundEffect(sound);
  set = 1;
}

// Each call counts down by one, so only one call per pass may be made. From 30 the 30th call
// returns true, and at 0 it is true at once.
bool PNewMenu::WaitOver() {
  if (KXFadeCounter < 1) return true;
  return --KXFadeCounter < 1;
}

void PNewMenu::Rings(const int32_t *rings, int n, int chosen, const VKPropID &act) {
  // The active flag is left on the chosen ring alone before the act is started.
  for (int i = 0; i < n; i++)
    if (VKBrick *r = TRBrickOf(rings[i])) {
      if (i == chosen)
        r->SetFlag(VKF_ACTIVE);
      else
        r->ClrFlag(VKF_ACTIVE);
    }
  VKBase *a = VKBase::GetObj(act);
  // An id can lead to an object of another kind, so the main type is checked before the cast.
  if (a && a->GetMainType() == VK_MAINTYPE_ACT) static_cast<VKAct *>(a)->Activate(1);
}

void PNewMenu::MainPageEntry() {
  const PNewMenuProps &t = T();
  VKBrick *name = TRBrickOf(t.m_PlayerName);
  VKBrick *parent = name ? name->GetParent() : nullptr;
  if (parent && parent->GetFirstAct()) {
    for (VKAct *a = parent->GetFirstAct(); a; a = a->GetNext())
      if (a->IsOnFlag(VKF_ACTIVE)) a->Deactivate(1);
    // The parent's running acts are all stopped first, so that its second act is the one left
    // running.
    if (VKAct *second = parent->GetFirstAct()->GetNext()) second->Activate(1);
  }
  ActivateFirstAct(TRBrickOf(t.m_MainMenuOn));
  int fresh = vkGame.IsNewGame();
  // The first entry has two boards, and exactly one is drawn: m_MainSprite1 for a new game,
  // m_MainSprite5 otherwise.
  if (JQTextModel *b = PMenuBoard(t.m_MainSprite1)) b->norender = fresh ? 0 : 1;
  if (JQTextModel *b = PMenuBoard(t.m_MainSprite5)) b->norender = fresh ? 1 : 0;
  qsattached = 0;
  // -1 differs from the 0 that MainPageRun compares with, which forces a redraw on the page's
  // first pass.
  qsattachedpre = -1;
  menustatus = 1;
}

void PNewMenu::MainPageRun() {
  const PNewMenuProps &t = T();
  bool fading = vkSoundSystem && vkSoundSystem->IsMusicFading();
  if (!fading && vkSoundSystem) vkSoundSystem->StopMusic();
  qsattached = 0;
  if (qsattachedpre != 0) {
    qsattachedpre = 0;
    set = 1;
  }
  if (set == 1) {
    const int32_t entries[4] = {t.m_MainSprite1, t.m_MainSprite2, t.m_MainSprite3, t.m_MainSprite4};
    for (int i = 0; i < 4; i++) {
      bool sel = i == main_selected;
      // The fourth entry is drawn dim while qsattached is 0, but the highlight can still rest on
      // it.
      bool dim = i == 3 && !qsattached;
      const VKColorRGB *c = dim ? (sel ? &kDimSelected : &kDimmed) : (sel ? &kSelected : &kNormal);
      // Both boards of the first entry are styled, so the one drawn is right whichever it is. An
      // id of 0 means there is no second board.
      for (int32_t id : {entries[i], i == 0 ? (int32_t)t.m_MainSprite5 : 0}) {
        if (!id) continue;
        VKBrick *b = TRBrickOf(id);
        if (sel)
          ActivateSpriteActions(b);
        else
          DeactivateSpriteActions(b);
        Colorize(b, c);
      }
    }
    set = 0;
  }
  VKInput *in = PMenuInput();
  static const PMenuDirection kMain = {PM_AXIS_V, PM_UP, PM_DOWN, 1, 1, 8192};
  int ticked = 0;
  if (PMenuRepeat(in, kMain, Mover, MoverCounter, main_selected, 0, 3, &ticked)) PlaySoundEffect(t.m_MoveSound);
  if (ticked) set = 1;
  uint32_t fresh = PMenuPressed(in);
  bool start = fresh & PM_START, cross = fresh & PM_CROSS;
  const int32_t rings[4] = {t.m_MainRing1, t.m_MainRing2, t.m_MainRing3, t.m_MainRing4};
  // m_doitButtonPressed stays 0 while buttons are disabled, whereas start and cross come straight
  // from the input. Each accepted choice returns, so one pass starts only one action.
  if (main_selected == 0 && (m_doitButtonPressed || start)) {
    ActivateBrick(TRBrickOf(t.m_ChangeToStart));
    PlaySoundEffect(t.m_OkSound);
    Rings(rings, 4, 0, t.m_MainRingAct);
    // Goes to StartGame, which waits 32 passes before it queues the level.
    menustatus = 253;
    KXFadeCounter = 32;
    return;
  }
  if (main_selected == 1 && (m_doitButtonPressed || start)) {
    SwitchPage(t.m_MainMenuOff, 2, 4, t.m_OkSound);
    Rings(rings, 4, 1, t.m_MainRingAct);
    return;
  }
  if (main_selected == 2 && (cross || start)) {
    options_selected = 0;
    SwitchPage(t.m_MainMenuOff, 2, 7, t.m_OkSound);
    Rings(rings, 4, 2, t.m_MainRingAct);
    return;
  }
  if (main_selected == 3 && qsattached && (cross || start)) {
    options_selected = 0;
    SwitchPage(t.m_MainMenuOff, 2, 24, t.m_OkSound);
    Rings(rings, 4, 3, t.m_MainRingAct);
    return;
  }
  // Cancel is not taken while the music is still fading.
  if (!fading && m_cancelButtonPressed) {
    VKBrick *title = TRBrickOf(t.m_ChangeToTitleScreen);
    ActivateBrick(title);
    ActivateFirstAct(title);
    PlaySoundEffect(t.m_CancelSound);
    Deactivate(1);
  }
}

// The first matching code wins. With no match menustatus is unchanged, so the wait state is run
// again on the next pass.
void PNewMenu::FollowNext(std::initializer_list<PageCode> pages) {
  for (const PageCode &p : pages)
    if (p.code == nextmenu) {
      ActivateBrick(TRBrickOf(p.on));
      menustatus = p.state;
      return;
    }
}

void PNewMenu::MainPageWait() {
  if (!WaitOver()) return;
  const PNewMenuProps &t = T();
  VKBrick *on = nullptr;
  // nextmenu holds a page code and menustatus the page's entry state, one lower: 7 leads to 6, 4
  // to 3 and 24 to 23.
  switch (nextmenu) {
    case 7:
      on = TRBrickOf(t.m_OptionsOn);
      menustatus = 6;
      break;
    case 4:
      on = TRBrickOf(t.m_LoadOn);
      menustatus = 3;
      KXFadeCounter = 30;
      LevelSelectComesUp();
      break;
    case 24:
      on = TRBrickOf(t.m_QSMenuOn);
      menustatus = 23;
      // Marks that the card page was reached from here; OnActivate clears it, and the direct way
      // in from state -1 leaves it at 0.
      camefrommenu = 1;
      break;
    default:
      return;
  }
  ActivateBrick(on);
}

void PNewMenu::StartGame() {
  if (!WaitOver()) return;
  VKBrick *root = vkpGame ? vkpGame->m_pRoot : nullptr;
  // All text models are switched off before the level load is queued.
  for (VKBrick *b = root; b; b = b->GetNextPO(root))
    if (JQTextModelFactoryInstance.m_nType && b->IsDerivedFrom(JQTextModelFactoryInstance.m_nType)) b->Deactivate();
  const char *file = vkGame.GetLevelFileName(vkGame.GetCurrentLevelIndex());
  // 255 has no case in Execute, so nothing more is started while the load is pending.
  menustatus = 255;
  GameTrace("menu starts %s", file ? file : "(none)");
  vkpGame->SetDelayedAction(1, file);
}

// The entry chosen on the page the state belongs to (the main page's for
// the states of pages without a list).
int32_t PNewMenu::PageSelection() const {
  // A page owns three states in a row, for entry, run and wait, and each range covers one such
  // group. Execute writes the result to its trace.
  if (menustatus >= 3 && menustatus <= 5) return LoadSelected;
  if (menustatus >= 6 && menustatus <= 8) return options_selected;
  if (menustatus >= 9 && menustatus <= 11) return controller_selected;
  if (menustatus >= 12 && menustatus <= 14) return audio_selected;
  if (menustatus >= 15 && menustatus <= 17) return language_selected;
  if (menustatus >= 23 && menustatus <= 25) return qs_selected;
  if (menustatus >= 26 && menustatus <= 28) return newgame_selected;
  return main_selected;
}

void PNewMenu::Execute() {
  // The two flags are worked out afresh here, so a press lasts for one pass.
  m_doitButtonPressed = m_cancelButtonPressed = 0;
  VKInput *in = PMenuInput();
  if (m_ButtonsDisabled < 1) {
    uint32_t fresh = PMenuPressed(in);
    m_doitButtonPressed = (fresh & PM_CONFIRM) ? 1 : 0;
    // Confirm wins when both are pressed in the same pass.
    if (!m_doitButtonPressed) m_cancelButtonPressed = (fresh & PM_CANCEL) ? 1 : 0;
  } else {
    m_ButtonsDisabled--;
  }
  const PNewMenuProps &t = T();
  // One handler runs per pass. A handler that changes menustatus hands over on the next pass, not
  // in this one.
  switch (menustatus) {
    case -1: {
      VKBrick *main = TRBrickOf(t.m_MainMenuOn);
      if (main && main->IsOnFlag(VKF_ACTIVE)) menustatus = 0;
      VKBrick *qs = TRBrickOf(t.m_QSMenuOn);
      // Tested second, so the card page wins if both bricks are active.
      if (qs && qs->IsOnFlag(VKF_ACTIVE)) menustatus = 23;
      break;
    }
    case 0:
      MainPageEntry();
      break;
    case 1:
      MainPageRun();
      break;
    case 2:
      MainPageWait();
      break;
    case 23: CardPageEntry(); break;
    case 24: CardPageRun(); break;
    case 25: CardPageWait(); break;
    case 26: GameListEntry(); break;
    case 27: GameListRun(); break;
    case 28: GameListWait(); break;
    case 29: NameEntryStart(); break;
    case 30: NameEntryRun(); break;
    case 31: NameEntryWait(); break;
    case 32: DeleteEntry(); break;
    case 33: DeleteRun(); break;
    case 34: DeleteWait(); break;
    case 38: LoadErrorEntry(); break;
    case 39: LoadErrorRun(); break;
    case 40: LoadErrorWait(); break;
    case 41: CardSpaceEntry(); break;
    case 42: CardSpaceRun(); break;
    case 43: CardSpaceWait(); break;
    case 3:
      LevelSelectEntry();
      break;
    case 5:
      LevelSelectBack();
      break;
    case 6:
      OptionsEntry();
      break;
    case 7:
      OptionsRun();
      break;
    case 8:
      OptionsWait();
      break;
    case 9:
      ControlsEntry();
      break;
    case 10:
      ControlsRun();
      break;
    case 11:
      ControlsWait();
      break;
    case 12:
      AudioEntry();
      break;
    case 13:
      AudioRun();
      break;
    case 14:
      AudioWait();
      break;
    case 15:
      LanguageEntry();
      break;
    case 16:
      LanguageRun();
      break;
    case 17:
      LanguageWait();
      break;
    case 253:
      StartGame();
      break;
    case 254:
      LoadChosenLevel();
      break;
    // State 4 comes here as well: the level selection does nothing in Execute then and is handled
    // from OnRender.
    default:
      break;
  }
  framecounter++;
  GameTrace("menu %d %d", (int)menustatus, (int)PageSelection());
}

void PNewMenu::OnRender() {
  // SwitchPage disables the buttons during Execute, so the press that caused the switch is dropped
  // here and cannot act again in the render code of a page.
  if (m_ButtonsDisabled != 0) m_doitButtonPressed = m_cancelButtonPressed = 0;
  switch (menustatus) {
    case 3:
    case 4:
      LevelSelectRender();
      break;
    case 7:
      OptionsRender();
      break;
    default:
      break;
  }
}
