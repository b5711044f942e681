// The pause-time and world-control acts.
#include "GAME/maps/jqpause.h"

#include "GAME/core/creaturekit.h"
#include "GAME/core/levelflow.h"
#include "GAME/fx/qvglow.h"
#include "GAME/fx/qvring.h"
#include "GAME/maps/radarmap.h"
#include "GAME/core/trutil.h"
#include "GAME/core/zuvogame.h"
#include "GAME/core/ctrlconfig.h"
#include "VK/vkgame.h"
#include "VK/vkinput.h"
#include "VK/vkrender.h"
#include "VK/vksound.h"

// --- registration ------------------------------------------------------------------------

JQCheckButtonFactory JQCheckButtonFactoryInstance("JQCheckButton", VKBrick::Factory);

VK_REGISTER_TEMPLATE_FIELDS(JQCheckButton, JQ_CHECKBUTTON_FIELDS)

JQCallExecInPauseFactory JQCallExecInPauseFactoryInstance("JQCallExecInPause", VKBrick::Factory);
JQSetRingAndGlowFactory JQSetRingAndGlowFactoryInstance("JQSetRingAndGlow", VKBrick::Factory);
JQChainOFFFactory JQChainOFFFactoryInstance("JQChainOFF", VKBrick::Factory);
JQWorldOffFactory JQWorldOffFactoryInstance("JQWorldOff", VKBrick::Factory);
JQFadeOutMusicFactory JQFadeOutMusicFactoryInstance("JQFadeOutMusic", VKBrick::Factory);

VK_REGISTER_TEMPLATE_FIELDS(JQSetRingAndGlow, JQ_SETRINGANDGLOW_FIELDS)
VK_PROP_TEMPLATE(JQWorldOff, VKPropID, safeparent)
VK_REGISTER_TEMPLATE_FIELDS(JQFadeOutMusic, JQ_FADEOUTMUSIC_FIELDS)

VKActFactory *JQCheckButton::GetActFactory() { return &JQCheckButtonFactoryInstance; }
VKActFactory *JQCallExecInPause::GetActFactory() { return &JQCallExecInPauseFactoryInstance; }
VKActFactory *JQSetRingAndGlow::GetActFactory() { return &JQSetRingAndGlowFactoryInstance; }
VKActFactory *JQChainOFF::GetActFactory() { return &JQChainOFFFactoryInstance; }
VKActFactory *JQWorldOff::GetActFactory() { return &JQWorldOffFactoryInstance; }
VKActFactory *JQFadeOutMusic::GetActFactory() { return &JQFadeOutMusicFactoryInstance; }

namespace {

bool Paused() { return vkpGame && (vkpGame->GetFlags() & VKGAME_PAUSED); }

bool Active(const VKBase *o) { return (o->m_nFlags & VKF_ACTIVE) != 0; }

// Calls f on the brick and every descendant, in pre-order.
template <class F>
void EachBrick(VKBrick *b, F &&f) {
  // Inactive bricks are visited as well. The next sibling is read only after f has run on the
  // whole subtree, so f must not unlink the bricks it is given.
  if (!b) return;
  f(b);
  for (VKBrick *c = b->GetFirstChild(); c; c = c->GetNext()) EachBrick(c, f);
}

// Runs an active brick's active acts and then the brick, then its active
// children the same way; nothing is activated or deactivated.
void ExecuteTree(VKBrick *b) {
  // An inactive brick stops the walk for its whole subtree, even if some of its children are
  // active.
  if (!Active(b)) return;
  for (VKAct *a = b->GetFirstAct(); a;) {
    // The successor is read first because an act may take itself off the list while it executes;
    // the child loop below does the same.
    VKAct *next = a->GetNext();
    if (Active(a)) a->Execute();
    a = next;
  }
  b->Execute();
  for (VKBrick *c = b->GetFirstChild(); c;) {
    VKBrick *next = c->GetNext();
    ExecuteTree(c);
    c = next;
  }
}

template <class T>
T *ActAs(VKAct *a, VKActFactory *f) {
  // A factory whose type number is still 0 matches nothing, so the cast happens only after a real
  // type check.
  return a && f && f->m_nType && a->IsDerivedFrom(f->m_nType) ? static_cast<T *>(a) : nullptr;
}

}  // namespace

// --- executing in pause -----------------------------------------------------------------

void JQCallExecInPause::OnRender() {
  if (!Paused()) return;
  VKBrick *owner = GetOwner();
  if (!owner) {
    VKRenderConsole__PutText("JQCallExecInPause: no owner\n");
    return;
  }
  // The walk starts at the owner, so the owner must be active itself for anything below it to run.
  // It calls Execute and not OnRender, and happens once per render call while the game is paused.
  ExecuteTree(owner);
}

// --- rings and glows ----------------------------------------------------------------------

JQSetRingAndGlowProps::JQSetRingAndGlowProps() {
  JQ_SETRINGANDGLOW_FIELDS(VK_FIELD_DEFAULT)
}

void JQSetRingAndGlow::OnActivate() {
  myprops = TROwnProps<JQSetRingAndGlowProps>(this, JQSetRingAndGlowFactoryInstance);
  if (!myprops) return;
  // A colour left by JQMarkerGlow replaces the one in the properties on each activation.
  if (clonedcolor) myprops->color = VKVect{cr, cg, cb, 0.0f};
  const float size = myprops->size;
  const VKVect c = myprops->color;
  TRTrace("ring and glow %d size %.3f colour %.3f %.3f %.3f", (int)GetID(), size, c.x, c.y, c.z);
  EachBrick(GetOwner(), [&](VKBrick *b) {
    for (VKAct *a = b->GetFirstAct(); a; a = a->GetNext()) {
      if (QVRingAct *r = ActAs<QVRingAct>(a, QVRingAct::Factory())) {
        // A ring without an outer radius has no proportions to keep.
        const float old = r->m_outerrad;
        if (old == 0.0f) continue;
        r->m_outerrad = size;
        // All three radii keep their proportions, which is why the old outer radius was saved
        // before being overwritten. With size 2, radii of 4, 3 and 1 become 2, 1.5 and 0.5.
        r->m_middlerad = size * r->m_middlerad / old;
        r->m_innerrad = size * r->m_innerrad / old;
        if (r->m_RenderSetting & VKRS_ADDITIVE) {
          r->m_midR = c.x;
          r->m_midG = c.y;
          r->m_midB = c.z;
        }
      } else if (QVGlowAct *g = ActAs<QVGlowAct>(a, QVGlowAct::Factory())) {
        // Both radii get the same value, so a size of 10 gives 12 for each, whatever they were
        // before.
        g->m_middlerad = size * 1.2f;
        g->m_outerrad = size * 1.2f;
        if (g->m_RenderSetting & VKRS_ADDITIVE) {
          g->m_innerR = c.x;
          g->m_innerG = c.y;
          g->m_innerB = c.z;
        }
      }
    }
  });
}

void JQSetRingAndGlow::OnRender() {
  if (!Paused()) return;
  EachBrick(GetOwner(), [](VKBrick *b) {
    for (VKAct *a = b->GetFirstAct(); a; a = a->GetNext()) {
      QVRingAct *r = ActAs<QVRingAct>(a, QVRingAct::Factory());
      // Only the act's own flag is tested, so an active ring on an inactive brick is executed too.
      if (!r || !Active(r)) continue;
      r->Execute();
      if (QVRing *ring = r->Child()) ring->Execute();
    }
  });
}

// Looks only at the holder's first act and returns false if that is of another type. The values
// are just stored here; rings and glows change when the act is next activated, so this has to be
// called before that.
bool JQMarkerGlow(VKBrick *holder, float size, float cr, float cg, float cb) {
  JQSetRingAndGlow *a = holder ? ActAs<JQSetRingAndGlow>(holder->GetFirstAct(), &JQSetRingAndGlowFactoryInstance)
                               : nullptr;
  if (!a) return false;
  a->clonedcolor = 1;
  if (JQSetRingAndGlowProps *t = TROwnProps<JQSetRingAndGlowProps>(a, JQSetRingAndGlowFactoryInstance)) t->size = size;
  a->cr = cr;
  a->cg = cg;
  a->cb = cb;
  return true;
}

// --- moving the world aside ---------------------------------------------------------------

// Bricks still held go back to the world before the holder goes (an act
// deleted with its owner is not deactivated first); without a world they
// go with the holder.
JQChainOFF::~JQChainOFF() { OnDeactivate(); }

void JQChainOFF::OnActivate() {
  myprops = GetProps();
  VKBrick *root = vkpGame ? vkpGame->GetRoot() : nullptr;
  if (!root) return;
  VKBrick *owner = GetOwner();
  for (VKBrick *b = root->GetFirstChild(); b;) {
    // Remove takes the brick out of the sibling list, so its successor must be read beforehand.
    VKBrick *next = b->GetNext();
    // Only the owner itself is spared. If it is not a direct child of the root, the branch that
    // contains it is moved aside as well.
    if (b != owner) {
      b->Remove();
      saveroot.AddChildLast(b);
    }
    b = next;
  }
}

// Bricks return in their own order but behind whatever stayed, so a root of A, owner, B ends up as
// owner, A, B. A second call finds saveroot empty and does nothing, which lets the destructor call
// this after a normal deactivation.
void JQChainOFF::OnDeactivate() {
  VKBrick *root = vkpGame ? vkpGame->GetRoot() : nullptr;
  if (!root) return;
  while (VKBrick *b = saveroot.GetFirstChild()) {
    b->Remove();
    root->AddChildLast(b);
    // The brick has changed parents, so positions worked out under the old one must not be kept.
    b->InvalidatePos(0);
  }
}

// --- music --------------------------------------------------------------------------------

void JQFadeOutMusic::OnActivate() {
  myprops = TROwnProps<JQFadeOutMusicProps>(this, JQFadeOutMusicFactoryInstance);
  faded = 0;
  const float volume = myprops ? (float)myprops->volume : 0.0f;
  // The volume is passed on times ten, so 50 becomes 500; without properties it is 0.
  if (vkSoundSystem) vkSoundSystem->FadeOutMusic((int)(volume * 1000.0f / 100.0f));
}

void JQFadeOutMusic::Execute() {
  // Without a sound system there is nothing to wait for, and the request goes out on the first
  // call. The faded flag limits it to one request per activation.
  if (faded || (vkSoundSystem && vkSoundSystem->IsMusicFading())) return;
  faded = 1;
  TRTrace("music faded %d", (int)GetID());
  Request(myprops ? (int32_t)myprops->onfade : 0, 1, 0, 0, 0);
}

void JQFadeOutMusic::OnDeactivate() {
  if (vkSoundSystem) vkSoundSystem->FadeInMusic();
}

// --- the check button ---------------------------------------------------------------------

uint32_t JQButtonBit(int32_t button) {
  // The position in the table is the button number, so the order must match the button property's
  // values. A number outside the table gives 0, a mask that no pad state matches.
  static const uint32_t bits[] = {CC_MENU_CROSS3, CC_MENU_CIRCLE, CC_START, CC_RROLL, CC_SONAR, CC_SELECT};
  return button >= 0 && button < (int32_t)(sizeof bits / sizeof bits[0]) ? bits[button] : 0;
}

void JQCheckButton::OnActivate() {
  state = 0;
  JQCheckButtonProps *t = TROwnProps<JQCheckButtonProps>(this, JQCheckButtonFactoryInstance);
  if (!t) return;
  // A hold of the sonar button is the player's radar-map request.
  if (t->presstime >= 2 && t->m_Button == JQ_BUTTON_SONAR) t->m_Button = JQ_BUTTON_RADARMAP;
  // Drops a request made before this activation, which would otherwise fire the button at once.
  if (t->m_Button == JQ_BUTTON_RADARMAP) radarmapison = 0;
}

void JQCheckButton::Execute() {
  JQCheckButtonProps *t = TROwnProps<JQCheckButtonProps>(this, JQCheckButtonFactoryInstance);
  if (!t) return;
  // During a movie the pad is not looked at and a running hold count stands still, except in a
  // demo game.
  if ((vkGame.GetFlags() & VKGAME_MOVIE) && !ZuvoGame::IsDemoGame()) return;
  int fired = 0;
  if (t->m_Button == JQ_BUTTON_RADARMAP) {
    fired = radarmapison;
    // Taking the request clears it, so one request fires the button once.
    radarmapison = 0;
  } else {
    VKInput *in = vkGame.GetInput(0);
    uint32_t bit = JQButtonBit(t->m_Button);
    // State 0 waits for the press, 1 counts down and 2 waits for the release after firing. With
    // presstime 3 the first held call loads the count and the next three bring it to 0, so the
    // button fires on the fourth. Letting go early returns to state 0 and the count starts over.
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
          state = 2;
        }
      } else if (!held) {
        state = 0;
      }
    } else {
      // A short press counts only on the call where the bit is newly set, so a button already down
      // does not fire repeatedly.
      fired = in && (in->button & bit) && !(in->buttonold & bit);
    }
  }
  if (!fired) return;
  VKBase *target = VKBase::GetObj(t->m_OnPressed);
  if (!target) return;
  TRTrace("check button %d fired %d", (int)GetID(), (int)t->m_OnPressed);
  // The target is activated as what it is: a brick or an act.
  if (target->GetMainType() == VK_MAINTYPE_BRICK)
    static_cast<VKBrick *>(target)->Activate();
  else if (target->GetMainType() == VK_MAINTYPE_ACT)
    static_cast<VKAct *>(target)->Activate(0);
  // The act switches itself off after firing and has to be activated again for another press. If
  // no target was found above, it stays active and keeps checking.
  Deactivate(0);
}
