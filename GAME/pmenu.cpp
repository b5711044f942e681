// The front end's start-up acts and the shared menu mechanics.
#include "GAME/pmenu.h"

#include <cstdlib>

#include "GAME/textmodel.h"
#include "GAME/trutil.h"
#include "GAME/zuvogame.h"
#include "VK/vkgame.h"
#include "VK/vkinput.h"

namespace {
VKBrickFactory *AnyBrick() { return &VKBrickFactoryInstance; }
}  // namespace

// Globals in one file are constructed from top to bottom, so the factories come before the
// property lines that follow them. Keep that order when adding an act.
Is60HzSupportedFactory Is60HzSupportedFactoryInstance("Is60HzSupported", AnyBrick);
ChangeFreqFactory ChangeFreqFactoryInstance("ChangeFreq", AnyBrick);
PFreqMenuFactory PFreqMenuFactoryInstance("PFreqMenu", AnyBrick);
PTestCounterFactory PTestCounterFactoryInstance("PTestCounter", AnyBrick);
PCTRLFirstCheckFactory PCTRLFirstCheckFactoryInstance("PCTRLFirstCheck", AnyBrick);
PJapanQSTestFactory PJapanQSTestFactoryInstance("PJapanQSTest", AnyBrick);

TR_PROP(Is60HzSupported, VKPropID, m_Supported)
TR_PROP(Is60HzSupported, VKPropID, m_NotSupported)
TR_PROP(ChangeFreq, VKPropIntList, m_Freq)
TR_PROP_TEMPLATE(PFreqMenu, VKPropID, m_50Hz)
TR_PROP_TEMPLATE(PFreqMenu, VKPropID, m_60Hz)
TR_PROP_TEMPLATE(PFreqMenu, VKPropID, m_Test)
TR_PROP_TEMPLATE(PFreqMenu, VKPropID, m_50HzText)
TR_PROP_TEMPLATE(PFreqMenu, VKPropID, m_60HzText)
TR_PROP_TEMPLATE(PFreqMenu, VKPropID, m_TestText)
TR_PROP_TEMPLATE(PFreqMenu, VKPropID, m_50HzAct)
TR_PROP_TEMPLATE(PFreqMenu, VKPropID, m_60HzAct)
TR_PROP_TEMPLATE(PFreqMenu, VKPropID, m_TestAct)
TR_PROP_TEMPLATE(PTestCounter, VKPropID, m_TextModel)
TR_PROP_TEMPLATE(PTestCounter, VKPropID, m_Delay)
TR_PROP_TEMPLATE(PCTRLFirstCheck, VKPropID, m_Container)
TR_PROP_TEMPLATE(PJapanQSTest, VKPropID, m_QSRootSprite)

VKActFactory *Is60HzSupported::GetActFactory() { return &Is60HzSupportedFactoryInstance; }
VKActFactory *ChangeFreq::GetActFactory() { return &ChangeFreqFactoryInstance; }
VKActFactory *PFreqMenu::GetActFactory() { return &PFreqMenuFactoryInstance; }
VKActFactory *PTestCounter::GetActFactory() { return &PTestCounterFactoryInstance; }
VKActFactory *PCTRLFirstCheck::GetActFactory() { return &PCTRLFirstCheckFactoryInstance; }
VKActFactory *PJapanQSTest::GetActFactory() { return &PJapanQSTestFactoryInstance; }

// --- menu input ----------------------------------------------------------------------------

VKInput *PMenuInput() { return vkpGame ? vkpGame->GetInput(0) : nullptr; }

// A bit counts only when it is set now and was clear in buttonold: button 0x6000 after 0x2000
// gives 0x4000. A held button therefore reports once.
uint32_t PMenuPressed(const VKInput *in) { return in ? in->button & ~in->buttonold : 0; }

int PMenuAxis(const VKInput *in, int axis) { return in && in->axis ? in->axis[axis] : 0; }

int PMenuRepeat(const VKInput *in, const PMenuDirection &d, int32_t &mover, int32_t &counter, int32_t &s, int lo,
                int hi, int *ticked) {
  // Cleared before the early returns, so a caller never reads a stale tick.
  if (ticked) *ticked = 0;
  if (!in) return 0;
  int v = PMenuAxis(in, d.axis);
  uint32_t fresh = PMenuPressed(in);
  bool negHeld = in->button & d.negBit, posHeld = in->button & d.posBit;
  // A start needs the stick beyond 8192 or a fresh press. A button already held when the menu
  // opens starts nothing.
  bool posStart = v > 8192 || (fresh & d.posBit), negStart = v < -8192 || (fresh & d.negBit);
  // The sign of mover is the direction and its size the phase: 0 idle, 1 the long first wait, 2
  // the short repeat. The caller keeps mover and counter between frames.
  if (mover == 0) {
    int dir = 0;
    if (d.posFirst)
      dir = posStart ? 1 : negStart ? -1 : 0;
    else
      dir = negStart ? -1 : posStart ? 1 : 0;
    if (dir) {
      mover = dir;
      counter = 10;
    }
  } else if (std::abs(v) < d.release && !negHeld && !posHeld) {
    // The release limit may lie below the start limit. With 4096, a stick at 5000 keeps a repeat
    // going but could not have started one.
    mover = 0;
  }
  // Only the sign flips. Phase and counter carry on, so the first step the other way waits for the
  // counter to come round.
  if (d.reverse && ((mover < 0 && (v > 8192 || posHeld)) || (mover > 0 && (v < -8192 || negHeld)))) mover = -mover;
  if (mover == 0) return 0;
  int dir = mover > 0 ? 1 : -1;
  if (dir > 0 ? s >= hi : s <= lo) return 0;
  int step = 0;
  int m = mover * dir;
  // Each phase steps only at its starting count. Counter 10 steps in frame 0 and reaches 0 for
  // frame 10, which reloads 4 and enters phase 2; steps then fall in frames 11, 16, 21 and so on.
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
  if (ticked) *ticked = 1;
  return step;
}

void ActivateSpriteActions(VKBrick *b) {
  if (VKAct *a = b ? b->GetFirstAct() : nullptr) a->Activate(1);
}

void DeactivateSpriteActions(VKBrick *b) {
  VKAct *a = b ? b->GetFirstAct() : nullptr;
  if (!a) return;
  a->Deactivate(1);
  if (!(a = a->GetNext())) return;
  a->Deactivate(1);
  if (!(a = a->GetNext())) return;
  a->Activate(1);
}

// The main type is checked before the cast, because an id can name an object that is no brick.
VKBrick *PMenuBrick(int32_t id) {
  VKBase *o = VKBase::GetObj(id);
  return o && o->GetMainType() == VK_MAINTYPE_BRICK ? static_cast<VKBrick *>(o) : nullptr;
}

JQTextModel *PMenuBoard(int32_t id) {
  VKBrick *b = PMenuBrick(id);
  // A type number of 0 is rejected before IsDerivedFrom is asked, so the result is then null.
  return b && JQTextModelFactoryInstance.m_nType && b->IsDerivedFrom(JQTextModelFactoryInstance.m_nType)
             ? static_cast<JQTextModel *>(b)
             : nullptr;
}

// --- 50/60 Hz -------------------------------------------------------------------------------

// The 60 Hz branch is never taken: the not-supported branch always runs.
void Is60HzSupported::OnActivate() {
  // The id comes from the act's own field, while PFreqMenu and PTestCounter read theirs from the
  // template.
  VKRequest(m_NotSupported, 1, 1);
  Deactivate(1);
}

void ChangeFreq::OnActivate() { Deactivate(1); }

void PFreqMenu::OnActivate() {
  selected = 0;
  // Makes the first Execute draw the highlight before any input has arrived.
  set = 1;
  Mover = MoverCounter = Mover2 = MoverCounter2 = 0;
}

void PFreqMenu::Execute() {
  const PFreqMenuProps &t = VKTemplateOf<PFreqMenuProps>(this, PFreqMenuFactoryInstance);
  // The three arrays run in parallel: index 0 is 50 Hz, 1 is 60 Hz and 2 is the test, the same
  // numbering as selected.
  const int32_t entries[3] = {t.m_50Hz, t.m_60Hz, t.m_Test};
  const int32_t texts[3] = {t.m_50HzText, t.m_60HzText, t.m_TestText};
  const int32_t acts[3] = {t.m_50HzAct, t.m_60HzAct, t.m_TestAct};
  // The redraw comes before the input is read, so a move made in this call becomes visible in the
  // next Execute.
  if (set == 1) {
    for (int i = 0; i < 3; i++) {
      VKBrick *e = PMenuBrick(entries[i]);
      JQTextModel *board = PMenuBoard(texts[i]);
      if (i == selected)
        ActivateSpriteActions(e);
      else
        DeactivateSpriteActions(e);
      // Only the selected entry's text is rendered; the other two boards are switched off.
      if (board) board->norender = i == selected ? 0 : 1;
    }
    set = 0;
  }
  VKInput *in = PMenuInput();
  // Left lowers the selection and right raises it. Right wins when both start together, and
  // holding the opposite way turns a running repeat round.
  static const PMenuDirection kRow = {PM_AXIS_H, PM_LEFT, PM_RIGHT, 1, 1, 4096};
  int ticked = 0;
  if (PMenuRepeat(in, kRow, Mover, MoverCounter, selected, 0, 2, &ticked)) GameTrace("freq menu %d", (int)selected);
  // Set in each frame the repeat runs, not just on a step, so the highlight is applied again while
  // it is counting.
  if (ticked) set = 1;
  // Confirm acts on the selection as moved just above, so a step and a confirm in one frame
  // request the new entry. The range check guards the index into acts.
  if (PMenuPressed(in) & PM_CONFIRM) {
    if (selected >= 0 && selected <= 2) {
      GameTrace("freq menu confirms %d", (int)selected);
      Request(acts[selected], 1, 0, 1, 1);
    }
  }
}

// --- start-up checks and the count-down -----------------------------------------------------

namespace {
void ShowDigit(const PTestCounterProps &t, int c) {
  if (JQTextModel *board = PMenuBoard(t.m_TextModel)) board->SetBox(0, (unsigned char)c);
  GameTrace("count-down %c", (char)c);
}
}  // namespace

void PTestCounter::OnActivate() {
  const PTestCounterProps &t = VKTemplateOf<PTestCounterProps>(this, PTestCounterFactoryInstance);
  counter = t.m_Delay;
  // Holds the next digit as a character, since the 5 is shown right away by the call below.
  continuecounter = '4';
  ShowDigit(t, '5');
}

void PTestCounter::Execute() {
  // The wait runs down to 0 and the digit changes one call later. A delay of 60 keeps a digit up
  // for 61 calls; a delay of 0 or less changes it in each call.
  if (counter > 0) {
    counter--;
    return;
  }
  const PTestCounterProps &t = VKTemplateOf<PTestCounterProps>(this, PTestCounterFactoryInstance);
  ShowDigit(t, continuecounter < '0' ? '0' : continuecounter);
  // The 1 is shown and the act ends in the same call, with no further wait. Anything that should
  // follow the last digit's delay has to time it itself.
  if (continuecounter == '1') {
    Deactivate(1);
    return;
  }
  continuecounter--;
  counter = t.m_Delay;
}

// Walks the direct children only; the brick's own flags and deeper levels are not touched. A null
// brick does nothing.
void PJapanQSTest::ShowText(VKBrick *b) {
  for (VKBrick *c = b ? b->GetFirstChild() : nullptr; c; c = c->GetNext()) {
    c->ClrFlag(VKF_HIDDEN);
    c->SetFlag(VKF_ACTIVE);
  }
}

// The reverse of ShowText on the same children: both flags change together, so a hidden child is
// also inactive.
void PJapanQSTest::HideText(VKBrick *b) {
  for (VKBrick *c = b ? b->GetFirstChild() : nullptr; c; c = c->GetNext()) {
    c->ClrFlag(VKF_ACTIVE);
    c->SetFlag(VKF_HIDDEN);
  }
}
