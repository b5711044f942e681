// The touch-and-sonar switch and the switch queries.
#include "GAME/core/switcher.h"

#include "GAME/core/creaturekit.h"
#include "GAME/core/gamemsg.h"
#include "GAME/core/statetrace.h"
#include "GAME/core/tropical.h"
#include "GAME/core/trutil.h"
#include "VK/diag.h"
#include "VK/vkgame.h"
#include "VK/vkmodel.h"
#include "VK/vksfx.h"

// Turns touches and sonar hits into an on/off state kept in the act's template, and folds the
// states of groups of switches into bit masks. The collision callback and the message handler do
// no more than raise m_flash; Execute finds the new flash, runs the countdown and writes the
// state. A change of state, or a call of Switch, raises m_refresh, which makes Execute update
// look, sound and target once. OnActivate has to come first, because it links the handler and
// resolves the bricks that Execute works on.
JQSwitcherActFactory JQSwitcherActFactoryInstance("JQSwitcherAct", TRActor::Factory);

// Descriptor order; "m_mask" also lives in the instance, "m_initstate"
// carries the descriptor flags 12.
VK_PROP(JQSwitcherAct, VKPropInt, m_mask)
VK_REGISTER_TEMPLATE_FIELDS(JQSwitcherAct, JQ_SWITCHER_FIELDS)
VK_PROP_TEMPLATE_FLAGS(JQSwitcherAct, VKPropInt, m_initstate, 12)

VKActFactory *JQSwitcherAct::GetActFactory() { return &JQSwitcherActFactoryInstance; }
VKActFactory *JQSwitcherAct::Factory() { return &JQSwitcherActFactoryInstance; }

namespace {

constexpr int32_t kAllSwitches = 50000;  // what a count of 0 stands for

// The template of a switch act: its state, shared by every instance.
JQSwitcherActProps *TemplateOf(const VKAct *act) {
  VKActProps *t = act ? act->GetProps() : nullptr;
  // The type test guards the cast, so an act with no template or a foreign one gives null, which
  // callers must check.
  return t && t->IsDerivedFrom(JQSwitcherActFactoryInstance.m_nType) ? static_cast<JQSwitcherActProps *>(t)
                                                                        : nullptr;
}

JQSwitcherAct *SwitchOf(VKAct *act) {
  return act && act->IsDerivedFrom(JQSwitcherActFactoryInstance.m_nType) ? static_cast<JQSwitcherAct *>(act)
                                                                         : nullptr;
}

}  // namespace

int32_t JQMesSwitcher(VKBrick *brick, int32_t code, float *) {
  if (code != TRMSG_SONR) return -1;
  // The state is left to Execute, so a hit repeated within one frame counts once. The answer stays
  // 0 even if the owner has no switch as its main act.
  if (JQSwitcherAct *s = TRMainActAs<JQSwitcherAct>(brick, JQSwitcherActFactoryInstance.m_nType)) s->m_flash = 1;
  return 0;
}

int JQSwitcherAct::GetStatus() const {
  const JQSwitcherActProps *t = TemplateOf(this);
  return t ? (int)t->m_state : 0;
}

void JQSwitcherAct::Switch() {
  if (JQSwitcherActProps *t = TemplateOf(this)) TRSetState(this, t->m_state.m_Value, t->m_state ^ 1, "m_state");
  // A countdown left running would make Execute change the state again when it expires.
  m_reset = 0;
  m_refresh = 1;
}

void JQSwitcherAct::setbutton(int on) {
  VKBrick *up = on ? m_buttonp.Get() : m_buttoffp.Get();
  VKBrick *down = on ? m_buttoffp.Get() : m_buttonp.Get();
  if (up) up->Activate();
  if (down) down->Deactivate();
}

void JQSwitcherAct::OnActivate() {
  JQSwitcherActProps *t = TemplateOf(this);
  VKBrick *owner = GetOwner();
  // The casts and the link below need a TRActor, so any other owner ends the act here.
  if (!t || !owner || !owner->IsDerivedFrom(TRActorFactoryInstance.m_nType)) {
    GameTrace("JQSwitcherAct %d without %s: deactivated in frame %d", (int)m_nID,
              t ? "a creature brick" : "its template", (int)TRExecFrame());
    Deactivate(0);
    return;
  }
  auto *actor = static_cast<TRActor *>(owner);
  TRLinkMainAct(actor, this, JQMesSwitcher);
  actor->Init();
  // Shows the stored state without sound or target, since m_refresh is not raised here.
  if (t->m_mode == 0) {
    VKBrick *c = actor->GetFirstChild();
    if (c && c->IsDerivedFrom(VKModelFactoryInstance.m_nType)) {
      m_mymodel = static_cast<VKModel *>(c);
      setmaterial(m_mymodel->GetMesh(), t->m_matidx, t->m_state);
    }
  } else if (t->m_mode == 1) {
    m_buttonp = TRBrickOf(t->m_button);
    m_buttoffp = TRBrickOf(t->m_buttoff);
    setbutton(t->m_state);
  }
  // Written to the template, so later activations keep this value even if the state has changed by
  // then.
  if (t->m_initstate == JQSwitcherActProps::kInitFromState) t->m_initstate = (int32_t)t->m_state;
  m_sfxon = TRBrickAs<VKSound>(t->m_psfxon, VKSoundFactoryInstance.m_nType);
  m_sfxoff = TRBrickAs<VKSound>(t->m_psfxoff, VKSoundFactoryInstance.m_nType);
}

void JQSwitcherAct::OnAutoCollision(VKColiInfo *, int role) {
  if (role == 2) m_flash = 1;
}

void JQSwitcherAct::Execute() {
  JQSwitcherActProps *t = TemplateOf(this);
  if (!t) return;
  // Only the first frame of a held touch is an edge: flashes 0, 1, 1, 0, 1 give edges in the
  // second and fifth frames.
  int32_t edge = m_flash && !m_lastflash;
  m_lastflash = m_flash;
  int32_t state = t->m_state;
  if (t->m_type == 0) {
    // Expiry counts as an edge. With m_timeout 3, a flip in frame N is undone in frame N+3; a
    // touch in that same frame still gives a single flip.
    if (m_reset && --m_reset == 0) edge = 1;
    if (edge) state ^= 1;
  } else {
    if (!m_flash && m_reset && --m_reset == 0) edge = 1;
    // A new touch gives 1. Expiry needs m_flash to be 0, so the same line then switches off.
    if (edge) state = m_flash;
  }
  if (edge) {
    TRSetState(this, t->m_state.m_Value, state, "m_state");
    // Reaching the initial state stops the countdown, and a new touch on a push button that is
    // already on restarts it.
    m_reset = t->m_timeout && state != t->m_initstate ? (int32_t)t->m_timeout : 0;
    m_refresh = 1;
  }
  m_flash = 0;
  if (!m_refresh) return;
  m_refresh = 0;
  state = t->m_state;
  if (t->m_mode == 0)
    setmaterial(m_mymodel ? m_mymodel->GetMesh() : nullptr, t->m_matidx, state);
  else if (t->m_mode == 1)
    setbutton(state);
  VKSound *sound = state ? m_sfxon.Get() : m_sfxoff.Get();
  if (sound) sound->PlaySound(0);
  // Only objects that exist now are raised; the frame loop activates them.
  int32_t id = state ? t->m_onon : t->m_onoff;
  VKBase *target = id ? VKBase::GetObj(id) : nullptr;
  if (target) target->SetFlag(VKF_ACTIVE);
  GameTrace("JQSwitcherAct %d shows %d sound %d target %d in frame %d", (int)m_nID, (int)state,
            sound ? (int)sound->GetID() : 0, target ? (int)id : 0, (int)TRExecFrame());
}

// --- queries ----------------------------------------------------------------------------

uint32_t getswitchers(VKBrick *first, uint32_t mask, int count) {
  int32_t left = count ? count : kAllSwitches;
  uint32_t result = 0, seen = 0;
  for (VKBrick *b = first; b; b = b->GetNext()) {
    JQSwitcherAct *s = SwitchOf(b->GetFirstAct());
    // The instance mask selects the switch, but the template mask is what gets reported.
    if (!s || !((uint32_t)(int32_t)s->m_mask & mask)) continue;
    left--;
    if (const JQSwitcherActProps *t = TemplateOf(s)) {
      if (t->m_state) result |= (uint32_t)(int32_t)t->m_mask;
      seen |= (uint32_t)(int32_t)t->m_mask;
    }
    // Example: mask 3, a switch with mask 1 on, then one with mask 2 off: seen becomes 3, the walk
    // stops and the result is 1.
    if (seen == mask) left = 0;
    if (left == 0) break;
  }
  return result;
}

uint32_t getpropswitchers(const VKPropIDList &ids, uint32_t mask) {
  uint32_t result = 0;
  if (!vkpGame || !ids.m_pArray) return 0;
  for (int32_t i = 0; i < ids.m_nCount; i++) {
    // Looks at templates instead of acts, so a switch needs no active instance to be counted.
    VKBaseProps *p = vkpGame->GetMapObj(ids.m_pArray[i]);
    if (!p || !p->IsDerivedFrom(JQSwitcherActFactoryInstance.m_nType)) continue;
    const auto *t = static_cast<const JQSwitcherActProps *>(p);
    const uint32_t m = (uint32_t)(int32_t)t->m_mask;
    if ((m & mask) && t->m_state) result |= m;
  }
  return result;
}
