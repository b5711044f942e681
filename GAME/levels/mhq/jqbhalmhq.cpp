// The machine stage's puzzle devices.
#include "GAME/levels/mhq/jqbhalmhq.h"

#include "GAME/core/creaturekit.h"
#include "GAME/core/gamemsg.h"
#include "GAME/core/gamestate.h"
#include "GAME/core/statetrace.h"
#include "GAME/core/switcher.h"
#include "GAME/dialog/dialog.h"
#include "GAME/player/ctrl.h"
#include "GAME/player/player.h"
#include "VK/vkgame.h"
#include "VK/vkhandle.h"
#include "VK/vkmodel.h"

// Drives a sonar-operated switch, a vine that changes what the switch controls, and a watcher that
// comments on switcher states. The sonar handlers only check the hit and move the state (the
// switch's also swaps the glows); the following Execute does the real work. The vine and the
// switch meet in the switch's template list, which the vine rewrites while the switch is off.
// JQMhqMainAct hands the stamp mode to the player act, and the watcher reads it there to choose
// its dialogue.
JXMhqGepSwitchFactory JXMhqGepSwitchFactoryInstance("JXMhqGepSwitch", VKBrick::Factory);
JXMhqLianFactory JXMhqLianFactoryInstance("JXMhqLian", VKBrick::Factory);
JQMhqMainActFactory JQMhqMainActFactoryInstance("JQMhqMainAct", VKBrick::Factory);
JQMhqSwitcherWatchFactory JQMhqSwitcherWatchFactoryInstance("JQMhqSwitcherWatch", &VKStdBrickFactoryInstance);

VK_REGISTER_TEMPLATE_FIELDS(JXMhqGepSwitch, JX_MHQGEPSWITCH_FIELDS)
VK_REGISTER_TEMPLATE_FIELDS(JXMhqLian, JX_MHQLIAN_FIELDS)
VK_REGISTER_TEMPLATE_FIELDS(JQMhqMainAct, JQ_MHQMAIN_FIELDS)
VK_PROP_TEMPLATE(JQMhqSwitcherWatch, VKPropIDList, switcher)

JXMhqGepSwitchProps::JXMhqGepSwitchProps() { JX_MHQGEPSWITCH_FIELDS(VK_FIELD_DEFAULT) }
JXMhqLianProps::JXMhqLianProps() { JX_MHQLIAN_FIELDS(VK_FIELD_DEFAULT) }
JQMhqMainActProps::JQMhqMainActProps() { JQ_MHQMAIN_FIELDS(VK_FIELD_DEFAULT) }

VKActFactory *JXMhqGepSwitch::GetActFactory() { return &JXMhqGepSwitchFactoryInstance; }
VKActFactory *JXMhqLian::GetActFactory() { return &JXMhqLianFactoryInstance; }
VKActFactory *JQMhqMainAct::GetActFactory() { return &JQMhqMainActFactoryInstance; }
VKBrickFactory *JQMhqSwitcherWatch::GetBrickFactory() { return &JQMhqSwitcherWatchFactoryInstance; }
VKBrickFactory *JQMhqSwitcherWatch::Factory() { return &JQMhqSwitcherWatchFactoryInstance; }

namespace {

// An id that resolves to no act is passed over, so lists may hold such entries.
void SetActive(int32_t id, bool on) {
  if (VKAct *a = TRActOf(id)) {
    if (on)
      a->Activate(1);
    else
      a->Deactivate(1);
  }
}

// Starts dialogue `n` through the dialogue act; false without one.
bool Say(int32_t n) {
  if (!dlgactptr) return false;
  dlgactptr->showtime = 0;
  dlgactptr->StartDlg(n);
  return true;
}

// Dialogue numbers in this file are offsets from this base, which is 0 without a game state.
int32_t FirstDialogue() { return gamestatep ? (int32_t)gamestatep->m_firstdialact : 0; }

}  // namespace

// --- the machine switch -----------------------------------------------------------------

int32_t JXMhqGepSwitchHnd(VKBrick *brick, int32_t code, float *) {
  if (code != TRMSG_SONR) return -1;
  auto *s = TRFirstActAs<JXMhqGepSwitch>(brick, JXMhqGepSwitchFactoryInstance.m_nType);
  if (!s) return 0;
  const JXMhqGepSwitchProps &t = VKTemplateOf<JXMhqGepSwitchProps>(s, JXMhqGepSwitchFactoryInstance);
  // A hit counts only in a settled state with the lockout run down. During a transition neither
  // branch matches, so a second hit before the next Execute is dropped; the handler still returns
  // 0 for it.
  if (s->state == JXMhqGepSwitch::ON && s->count == 0) {
    TRSetState(s, s->state, JXMhqGepSwitch::TURNING_OFF, "state");
    SetActive(t.glowred, true);
    SetActive(t.glowgreen, false);
  } else if (s->state == JXMhqGepSwitch::OFF && s->count == 0) {
    TRSetState(s, s->state, JXMhqGepSwitch::TURNING_ON, "state");
    SetActive(t.glowred, false);
    SetActive(t.glowgreen, true);
  }
  return 0;
}

void JXMhqGepSwitch::OnActivate() {
  if (VKBrick *owner = GetOwner()) owner->SetMessageHandler(JXMhqGepSwitchHnd);
  // Only the state is set here; the listed acts and the glows are left as they are, and the first
  // accepted hit turns the switch off.
  TRSetState(this, state, ON, "state");
  count = 0;
}

void JXMhqGepSwitch::Execute() {
  const JXMhqGepSwitchProps &t = VKTemplateOf<JXMhqGepSwitchProps>(this, JXMhqGepSwitchFactoryInstance);
  if (state == TURNING_OFF || state == TURNING_ON) {
    const bool on = state == TURNING_ON;
    // The list is read afresh at each change, so entries replaced by the vine take effect the next
    // time the switch turns.
    for (int32_t i = 0; i < t.lista.m_nCount; i++) SetActive(t.lista.m_pArray[i], on);
    TRSetState(this, state, on ? ON : OFF, "state");
    // The lockout starts after the change and loses one per Execute; hits are refused until it
    // reaches 0.
    count = kLockout;
  } else if (count > 0) {
    count--;
  }
}

// --- the vine ---------------------------------------------------------------------------

int32_t JXMhqLianHnd(VKBrick *brick, int32_t code, float *args) {
  if (code != TRMSG_SONR) return -1;
  auto *v = TRFirstActAs<JXMhqLian>(brick, JXMhqLianFactoryInstance.m_nType);
  // A hit that is not taken returns -1, as for a foreign code; only a waiting vine struck by a
  // power sonar returns 1.
  if (!v || !TRPowerSonar(v, code, args) || v->state != JXMhqLian::WAITING) return -1;
  TRSetState(v, v->state, JXMhqLian::HIT, "state");
  return 1;
}

void JXMhqLian::OnActivate() {
  if (VKBrick *owner = GetOwner()) owner->SetMessageHandler(JXMhqLianHnd);
  TRSetState(this, state, WAITING, "state");
  count = 0;
  alpha = 1.0f;
}

void JXMhqLian::Execute() {
  VKBrick *owner = GetOwner();
  if (!owner) return;
  const JXMhqLianProps &t = VKTemplateOf<JXMhqLianProps>(this, JXMhqLianFactoryInstance);
  VKModel *model = owner->IsDerivedFrom(VKModelFactoryInstance.m_nType) ? static_cast<VKModel *>(owner) : nullptr;
  if (state == HIT) {
    auto *sw = TRActAs<JXMhqGepSwitch>(t.switchid, JXMhqGepSwitchFactoryInstance.m_nType);
    VKActProps *sp = sw ? sw->GetProps() : nullptr;
    // The switch must be fully OFF, not merely turning off, and its template type is checked
    // before the cast below. Otherwise the vine goes back to waiting and can be hit again.
    if (!sw || sw->state != JXMhqGepSwitch::OFF || !sp || !sp->IsDerivedFrom(JXMhqGepSwitchFactoryInstance.m_nType)) {
      TRSetState(this, state, WAITING, "state");
      return;
    }
    // This is a reference into the switch's template, so the edits outlast this call. A list of
    // lrangid, rangid, rang2id becomes 0, rotid, rot2id; since the switch is off, the old acts
    // have already had their deactivation and the next turn-on starts the replacements. An entry
    // with no existing object keeps its id.
    VKPropIDList &list = static_cast<JXMhqGepSwitchProps *>(sp)->lista;
    for (int32_t i = 0; i < list.m_nCount; i++) {
      const int32_t id = list.m_pArray[i];
      if (!id || !VKBase::GetObj(id)) continue;
      if (id == (int32_t)t.lrangid)
        list.m_pArray[i] = 0;
      else if (id == (int32_t)t.rangid)
        list.m_pArray[i] = t.rotid;
      else if (id == (int32_t)t.rang2id)
        list.m_pArray[i] = t.rot2id;
    }
    TRSetState(this, state, FADING, "state");
    count = kFadeFrames;
    if (model) model->m_RenderSetting.m_Value |= 0x8000;
    if (gamestatep) {
      Say(FirstDialogue() + 5);
      // The progress flag is set even when no dialogue act was there to talk.
      gamestatep->m_flags = (int32_t)gamestatep->m_flags | kDoneFlag;
    }
  } else if (state == FADING) {
    if (count > 0) {
      // Dividing by the frames left makes the fade linear: from 1.0 with count 4, alpha goes 0.75,
      // 0.5, 0.25, 0.
      alpha -= alpha / (float)count;
      if (model) model->m_ModelAlpha = alpha;
      count--;
    } else {
      // The bits are cleared in the template, not just on this brick, before the brick is marked
      // for deletion. Should Execute run again before the deletion, repeating both steps changes
      // nothing.
      if (VKBrickProps *bt = owner->GetProps()) bt->ClrFlag(VKF_RESIDENT | VKF_AUTOMATIC);
      owner->SetFlag(VKF_DELETE);
    }
  }
}

// --- the stamp mode and the switch watcher ----------------------------------------------

void JQMhqMainAct::OnActivate() {
  const JQMhqMainActProps &t = VKTemplateOf<JQMhqMainActProps>(this, JQMhqMainActFactoryInstance);
  // The mode is written once, at activation, so the player act has to exist by then.
  if (trZuvoAct) trZuvoAct->m_stampflags = t.m_stampflags;
}

// -1 matches neither on nor off, so the first Execute in mode 1 or 2 announces the current status.
void JQMhqSwitcherWatch::OnActivate() { state = -1; }

void JQMhqSwitcherWatch::Execute() {
  const int32_t mode = trZuvoAct ? trZuvoAct->m_stampflags : 0;
  // Other modes leave state untouched, so a status change made meanwhile is announced once mode 1
  // or 2 returns.
  if (mode != 1 && mode != 2) return;
  VKBrickProps *p = GetProps();
  bool on = false;
  if (p && p->IsDerivedFrom(JQMhqSwitcherWatchFactoryInstance.m_nType)) {
    const VKPropIDList &list = static_cast<JQMhqSwitcherWatchProps *>(p)->switcher;
    // One switcher that is on is enough and ends the search; an empty list counts as off.
    for (int32_t i = 0; i < list.m_nCount && !on; i++)
      if (auto *s = TRActAs<JQSwitcherAct>(list.m_pArray[i], JQSwitcherActFactoryInstance.m_nType))
        on = s->GetStatus() != 0;
  }
  const int32_t base = FirstDialogue();
  // Speaks only on a change of status: with base 100, mode 1 gives 106 for on and 108 for off,
  // mode 2 gives 107 and 109. A change of mode alone says nothing.
  if (on && state != 1) {
    Say(base + (mode == 1 ? 6 : 7));
    state = 1;
  } else if (!on && state != 0) {
    Say(base + (mode == 1 ? 8 : 9));
    state = 0;
  }
}
