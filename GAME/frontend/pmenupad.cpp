// The menu pad readers and the helpers every menu act shares.
#include <climits>
#include <cstring>

#include "GAME/core/creaturekit.h"
#include "GAME/frontend/pmenu.h"
#include "GAME/frontend/pmenuacts.h"
#include "GAME/dialog/textacts.h"
#include "GAME/dialog/textmodel.h"
#include "GAME/core/trutil.h"
#include "GAME/core/zuvogame.h"
#include "VK/vkgame.h"
#include "VK/vkinput.h"
#include "VK/vksfx.h"
#include "VK/vksound.h"

// Turns pad input into act activations, and gives the menu acts lookups by object id that accept
// an id of 0 or of the wrong kind. Both readers end the same way: the first input whose action id
// resolves to an act plays its sound, activates that act and deactivates the reader, so one pass
// fires at most one action. PCheckJoy notes in OnActivate a direction that is already held, and
// Execute counts how long it stays held before letting it fire. PCustomizeControl instead blocks
// itself with its release flag until the directions are let go.
PCheckJoyFactory PCheckJoyFactoryInstance("PCheckJoy", VKBrick::Factory);
PCustomizeControlFactory PCustomizeControlFactoryInstance("PCustomizeControl", VKBrick::Factory);

#define PCHECKJOY_ACTION_PROP(n) VK_PROP_TEMPLATE(PCheckJoy, VKPropID, m_Action_##n)
#define PCHECKJOY_SOUND_PROP(n) VK_PROP_TEMPLATE(PCheckJoy, VKPropID, m_Sound_##n)
PCHECKJOY_ACTIONS(PCHECKJOY_ACTION_PROP)
PCHECKJOY_ACTIONS(PCHECKJOY_SOUND_PROP)
VK_PROP_TEMPLATE(PCheckJoy, VKPropInt, m_Repeat_Delay)
VK_REGISTER_TEMPLATE_FIELDS(PCustomizeControl, P_CUSTOMIZECONTROL_FIELDS)

VKActFactory *PCheckJoy::GetActFactory() { return &PCheckJoyFactoryInstance; }
VKActFactory *PCustomizeControl::GetActFactory() { return &PCustomizeControlFactoryInstance; }

// --- shared helpers --------------------------------------------------------------------------

VKAct *PMenuAct(int32_t id) {
  // Id 0 is turned away before the lookup and the main type is tested before the downcast, so
  // callers get either an act or null.
  VKBase *o = id ? VKBase::GetObj(id) : nullptr;
  return o && o->GetMainType() == VK_MAINTYPE_ACT ? static_cast<VKAct *>(o) : nullptr;
}

// The result tells whether the id named an act, not what the act did once activated.
bool PMenuActivate(int32_t id) {
  VKAct *a = PMenuAct(id);
  if (a) a->Activate(1);
  return a != nullptr;
}

bool PMenuPlaySound(int32_t id) {
  VKBase *o = id ? VKBase::GetObj(id) : nullptr;
  // The factory's type number has to be nonzero before it can serve in the derivation test, and
  // that test is what permits the cast to VKSound below.
  if (!o || !VKSoundFactoryInstance.m_nType || !o->IsDerivedFrom(VKSoundFactoryInstance.m_nType)) return false;
  VKSfx *sfx = static_cast<VKSound *>(o)->GetSfx();
  if (sfx && vkSoundSystem) vkSoundSystem->Play(sfx, VKVect{0, 0, 0, 0}, 10.0f, 0, 1.0f);
  // True means that the id names a sound object; it is returned as well when there is no effect or
  // no sound system and nothing was played.
  return true;
}

const char *PMenuBoardText(JQTextModel *board) {
  // Until IsDerivedFrom has passed, t is used for that test alone. A missing board or props of
  // another type give an empty string, not null.
  auto *t = board ? static_cast<JQTextModelProps *>(board->GetProps()) : nullptr;
  if (!t || !t->IsDerivedFrom(JQTextModelFactoryInstance.m_nType)) return "";
  return t->TextOf(vkpGame ? vkpGame->m_Language : 0).GetText();
}

// On failure *n is left untouched, so a value the caller put there beforehand survives.
bool PMenuTextNumber(const char *text, int32_t *n) {
  int lead;
  int64_t v;
  const char *rest;
  if (!JQSplitNumber(text, lead, v, &rest)) return false;
  *n = (int32_t)v;
  return true;
}

JQTextModel *PMenuOwnerBoard(const VKAct *act) {
  VKBrick *o = act ? act->GetOwner() : nullptr;
  return o ? PMenuBoard(o->m_nID) : nullptr;
}

// --- pad readers ----------------------------------------------------------------------------

namespace {

// The index order up, down, left, right is shared with StickPushed, kDirNames, the tables in
// PCheckJoy::Execute and the offsets added to PCJ_UP_BUTTON and PCJ_STICK_UP. All of them have to
// change together.
constexpr uint32_t kDirBits[4] = {PM_UP, PM_DOWN, PM_LEFT, PM_RIGHT};
constexpr uint32_t kCross = CC_MENU_CROSS3, kCircle = CC_MENU_CIRCLE, kSquare = CC_MENU_SQUARE2,
                   kTriangle = CC_MENU_TRIANGLE3;
// The Select action is read from kSelectCross; kSelect serves only the pair with START in
// PCheckJoy::Execute.
constexpr uint32_t kStart = CC_START, kSelect = CC_SELECT, kSelectCross = CC_MENU_CROSS,
                   kBackTriangle = CC_MENU_TRIANGLE;

// Whether the stick is pushed in direction d (0 up, 1 down, 2 left, 3 right),
// strictly beyond 8192.
bool StickPushed(const VKInput *in, int d) {
  // The value of d picks the axis and its lowest bit the sign: d = 2 (left) reads the horizontal
  // axis and needs less than -8192, d = 1 (down) reads the vertical axis and needs more than 8192.
  int v = PMenuAxis(in, d < 2 ? PM_AXIS_V : PM_AXIS_H);
  return (d & 1) ? v > 8192 : v < -8192;
}

const char *const kDirNames[4] = {"Up", "Down", "Left", "Right"};

}  // namespace

void PCheckJoy::PlaySoundEffect(const VKPropID &sound) { PMenuPlaySound(sound); }

// False means that the action names no act: nothing was played or deactivated, and the caller goes
// on to its next input. After true the reader is deactivated, so Execute has to return at once.
bool PCheckJoy::Fire(const char *name, const VKPropID &action, const VKPropID &sound) {
  VKAct *target = PMenuAct(action);
  if (!target) return false;
  TRTrace("pad %d fires %s -> %d", (int)m_nID, name, (int)action);
  if (sound != 0) PlaySoundEffect(sound);
  target->Activate(1);
  Deactivate(1);
  return true;
}

void PCheckJoy::OnActivate() {
  // Cleared before the pad is looked up, so counts from an earlier activation do not survive when
  // there is no pad. A repeat counter of 0 means that no held direction is being followed.
  m_MainCounter = m_nRepeatCounter = 0;
  const VKInput *in = PMenuInput();
  if (!in) return;
  for (int d = 0; d < 4; d++)
    if (in->button & kDirBits[d]) {
      m_nRepeatCounter = 1;
      m_nRepeatType = PCJ_UP_BUTTON + d;
    }
  // There is one slot for the held direction and the last match wins: with up and right both held,
  // right is kept, and a pushed stick replaces any button found above.
  for (int d = 0; d < 4; d++)
    if (StickPushed(in, d)) {
      m_nRepeatCounter = 1;
      m_nRepeatType = PCJ_STICK_UP + d;
    }
}

void PCheckJoy::Execute() {
  const PCheckJoyProps &t = VKTemplateOf<PCheckJoyProps>(this, PCheckJoyFactoryInstance);
  const VKInput *in = PMenuInput();
  if (!in) return;
  // 1. The direction held at activation.
  if (m_nRepeatCounter != 0) {
    // Only the recorded source keeps the count alive: a direction recorded from a button is not
    // sustained by pushing the stick the same way.
    bool held = false;
    if (m_nRepeatType >= PCJ_UP_BUTTON && m_nRepeatType <= PCJ_RIGHT_BUTTON)
      held = in->button & kDirBits[m_nRepeatType - PCJ_UP_BUTTON];
    else if (m_nRepeatType >= PCJ_STICK_UP && m_nRepeatType <= PCJ_STICK_RIGHT)
      held = StickPushed(in, m_nRepeatType - PCJ_STICK_UP);
    // Once the direction is let go the count drops to 0, and this block is then skipped until the
    // next activation.
    m_nRepeatCounter = held ? m_nRepeatCounter + 1 : 0;
  }
  // 2. Frames since activation.
  if (m_MainCounter < 1000) m_MainCounter++;
  // 3. START and SELECT held together.
  if ((in->button & kStart) && (in->button & kSelect) && Fire("Cheat", t.m_Action_Cheat, t.m_Sound_Cheat)) return;
  // 4. Directions.
  const uint32_t fresh = PMenuPressed(in);
  // The two counts differ by one. With a delay of 10, a direction held since activation has a
  // repeat count of 11 on the tenth pass, as it starts at 1, while m_MainCounter reaches 11 on the
  // eleventh.
  const int32_t delay = t.m_Repeat_Delay;
  const VKPropID *actions[4] = {&t.m_Action_Up, &t.m_Action_Down, &t.m_Action_Left, &t.m_Action_Right};
  const VKPropID *sounds[4] = {&t.m_Sound_Up, &t.m_Sound_Down, &t.m_Sound_Left, &t.m_Sound_Right};
  for (int d = 0; d < 4; d++) {
    // A newly pressed button goes at once, a pushed stick only when the reader has run longer than
    // the delay, and the direction held since activation when its own count has passed it.
    bool go = (StickPushed(in, d) && m_MainCounter > delay) || (fresh & kDirBits[d]) ||
              (m_nRepeatCounter > delay && (m_nRepeatType == PCJ_UP_BUTTON + d || m_nRepeatType == PCJ_STICK_UP + d));
    // A direction without an act does not end the pass; the remaining directions and the buttons
    // still get their turn.
    if (go && Fire(kDirNames[d], *actions[d], *sounds[d])) return;
  }
  // 5. Buttons, newly pressed.
  struct Button {
    uint32_t bit;
    const char *name;
    const VKPropID &action, &sound;
  } const buttons[7] = {
      {kCross, "A", t.m_Action_A, t.m_Sound_A},
      {kCircle, "B", t.m_Action_B, t.m_Sound_B},
      {kSquare, "X", t.m_Action_X, t.m_Sound_X},
      {kTriangle, "Y", t.m_Action_Y, t.m_Sound_Y},
      {kStart, "Start", t.m_Action_Start, t.m_Sound_Start},
      {kSelectCross, "Select", t.m_Action_Select, t.m_Sound_Select},
      {kBackTriangle, "Back", t.m_Action_Back, t.m_Sound_Back},
  };
  // The table order is the priority when several buttons are pressed in the same pass, and an
  // entry whose action names no act is passed over.
  for (const Button &b : buttons)
    if ((fresh & b.bit) && Fire(b.name, b.action, b.sound)) return;
}

namespace {

// Any direction button, or a stick beyond +-8192 (exactly 8192 counts as
// neither pushed nor released).
bool AnyDirectionPushed(const VKInput *in) {
  if (in->button & (PM_UP | PM_DOWN | PM_LEFT | PM_RIGHT)) return true;
  for (int axis : {PM_AXIS_V, PM_AXIS_H}) {
    int v = PMenuAxis(in, axis);
    if (v < -8192 || v > 8192) return true;
  }
  return false;
}

// Differs from AnyDirectionPushed only at exactly 8192 and -8192: such a stick does not set
// release, but it keeps a release that is already set from clearing.
bool AnyDirectionNotReleased(const VKInput *in) {
  if (in->button & (PM_UP | PM_DOWN | PM_LEFT | PM_RIGHT)) return true;
  for (int axis : {PM_AXIS_V, PM_AXIS_H}) {
    int v = PMenuAxis(in, axis);
    if (v <= -8192 || v >= 8192) return true;
  }
  return false;
}

}  // namespace

void PCustomizeControl::PlaySoundEffect(const VKPropID &sound) { PMenuPlaySound(sound); }

void PCustomizeControl::OnActivate() {
  const VKInput *in = PMenuInput();
  // Keeps a direction that is still held when the act starts from firing at once.
  if (in && AnyDirectionPushed(in)) release = 1;
}

void PCustomizeControl::Execute() {
  const PCustomizeControlProps &t = VKTemplateOf<PCustomizeControlProps>(this, PCustomizeControlFactoryInstance);
  const VKInput *in = PMenuInput();
  if (!in) return;
  if (release) {
    if (!AnyDirectionNotReleased(in)) release = 0;
    // The pass that clears release returns too, so directions are first read on the next Execute.
    return;
  }
  struct Dir {
    int stick;
    uint32_t bit;
    const char *name;
    const VKPropID &action, &sound;
  } const dirs[2] = {{0, PM_UP, "Up", t.m_Action_Up, t.m_Sound_Up}, {1, PM_DOWN, "Down", t.m_Action_Down, t.m_Sound_Down}};
  for (const Dir &d : dirs) {
    // The held state is enough here, with no test for a new press and no delay, because release
    // has already asked for the directions to be let go. Up is tried before down.
    if (!StickPushed(in, d.stick) && !(in->button & d.bit)) continue;
    VKAct *target = PMenuAct(d.action);
    if (!target) continue;
    TRTrace("pad %d fires %s -> %d", (int)m_nID, d.name, (int)d.action);
    if (d.sound != 0) PlaySoundEffect(d.sound);
    target->Activate(1);
    Deactivate(1);
    return;
  }
}
