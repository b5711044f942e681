// The pause-time and world-control acts.
#include "GAME/jqpause.h"

#include "GAME/levelflow.h"
#include "GAME/radarmap.h"
#include "GAME/trutil.h"
#include "GAME/zuvogame.h"
#include "VK/vkgame.h"
#include "VK/vkinput.h"

// --- registration ------------------------------------------------------------------------

JQCheckButtonFactory JQCheckButtonFactoryInstance("JQCheckButton", VKBrick::Factory);

TR_PROP_TEMPLATE(JQCheckButton, VKPropIntList, m_Button)
TR_PROP_TEMPLATE(JQCheckButton, VKPropID, m_OnPressed)
TR_PROP_TEMPLATE(JQCheckButton, VKPropInt, presstime)

VKActFactory *JQCheckButton::GetActFactory() { return &JQCheckButtonFactoryInstance; }

// --- the check button ---------------------------------------------------------------------

uint32_t JQButtonBit(int32_t button) {
  // Indexed by the JQ_BUTTON numbers 0 to 5, so the order must follow that enum. The result 0 for
  // other numbers matches no input, and such a button never fires.
  static const uint32_t bits[] = {0x2000000, 0x4000000, 0x400000, 0x40000000, 0x4, 0x80};
  return button >= 0 && button < (int32_t)(sizeof bits / sizeof bits[0]) ? bits[button] : 0;
}

void JQCheckButton::OnActivate() {
  state = 0;
  JQCheckButtonProps *t = TROwnProps<JQCheckButtonProps>(this, JQCheckButtonFactoryInstance);
  if (!t) return;
  // A hold of the sonar button is the player's radar-map request.
  if (t->presstime >= 2 && t->m_Button == JQ_BUTTON_SONAR) t->m_Button = JQ_BUTTON_RADARMAP;
  // Drops a request left from before the activation, which would otherwise fire in the first
  // frame.
  if (t->m_Button == JQ_BUTTON_RADARMAP) radarmapison = 0;
}

void JQCheckButton::Execute() {
  JQCheckButtonProps *t = TROwnProps<JQCheckButtonProps>(this, JQCheckButtonFactoryInstance);
  if (!t) return;
  if ((vkGame.GetFlags() & VKGAME_MOVIE) && !ZuvoGame::IsDemoGame()) return;
  int fired = 0;
  if (t->m_Button == JQ_BUTTON_RADARMAP) {
    fired = radarmapison;
    // Reading the request uses it up, so one request fires once.
    radarmapison = 0;
  } else {
    VKInput *in = vkGame.GetInput(0);
    uint32_t bit = JQButtonBit(t->m_Button);
    // The first held frame only loads the counter: with presstime 3 the button fires on the fourth
    // held frame. Letting go earlier starts the wait over.
    if (t->presstime >= 2) {
      bool held = in && (in->button & bit);
      if (state == 0) {
        if (held) {
          count = t->presstime;
          state = 1;
        }
      } else if (state == 1) {
        if (!held) {
          state = 0;
        } else if (--count == 0) {
          fired = 1;
          // Waits for the release, so a continued hold does not fire again if the act stays
          // active.
          state = 2;
        }
      } else if (!held) {
        state = 0;
      }
    } else {
      // A new press is down in this frame and was up in the previous word.
      fired = in && (in->button & bit) && !(in->buttonold & bit);
    }
  }
  if (!fired) return;
  VKBase *target = VKBase::GetObj(t->m_OnPressed);
  // Without a target the act does not end and goes on watching the button.
  if (!target) return;
  GameTrace("check button %d fired %d in frame %d", (int)GetID(), (int)t->m_OnPressed, TRExecFrame());
  // The target is activated as what it is: a brick or an act.
  if (target->GetMainType() == VK_MAINTYPE_BRICK)
    static_cast<VKBrick *>(target)->Activate();
  else if (target->GetMainType() == VK_MAINTYPE_ACT)
    static_cast<VKAct *>(target)->Activate(0);
  Deactivate(0);
}
