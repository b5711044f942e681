// The on/off switch that the player flips by touch or sonar, JQSwitcherAct
// on a creature brick (TRActor), and the queries that doors and machines
// ask about groups of switches.
//
// A switch's state lives in its template ("m_state"), so it lasts while the
// level is loaded, survives deactivation and is shared by every instance of
// the template; a level reload starts from the level file's value. The
// switch shows the state on its owner's model (mode 0: the texture phase of
// one material of the owner's first child, a model) or by making one of
// two button bricks active (mode 1), plays an on or off sound and raises
// the active flag of an on or off target when the state changes.
//
// A touch (the owner's sensor primitive met by any attacking primitive in
// the automatic-collision pass) and a sonar hit ('SONR' on the owner) both
// only set the act's flash flag; the act's next Execute turns a new flash
// into a state change:
//  - toggle (m_type 0): every new touch flips the state;
//  - push button (any other type): a new touch turns it on;
// and with "m_timeout" above 0 a state other than the initial one falls
// back after that many executed frames (a push button counts only the
// frames without a touch). "m_initstate" -9999 is replaced by the state at
// the first activation.
//
// Every switch carries a bit mask; the queries fold the masks of the
// switched-on switches of a group into one word.
//
// The act reports on the trace (as "game:" lines):
//   state frame F JQSwitcherAct ID m_state A -> B      (the kit's state line)
//   JQSwitcherAct ID shows S sound SND target T in frame F
// the second each time the look is brought up to date in Execute (SND the
// sound brick played, T the object whose active flag was raised, 0 for
// none), and
//   JQSwitcherAct ID without a creature brick: deactivated in frame F
// when its owner is no TRActor ("without its template" for an act made
// without one).
#pragma once
#include <cstdint>

#include "VK/actlib.h"
#include "VK/vkhandle.h"

class VKModel;
class VKPropIDList;
class VKSound;

class JQSwitcherAct : public VKAct {
 public:
  int32_t m_lastflash = 0;  // the flash of the previous Execute
  int32_t m_flash = 0;      // 1 after a touch or sonar hit; cleared by every Execute
  VKPropInt m_mask;         // copy of the template's mask, tested by getswitchers
  int32_t m_reset = 0;      // executed frames left until the automatic return; 0 none
  int32_t m_refresh = 0;    // 1: look, sound and target follow in the next Execute
  VKHandleRef<VKSound> m_sfxon, m_sfxoff;
  VKHandleRef<VKModel> m_mymodel;  // the owner's first child when a model (mode 0)
  VKHandleRef<VKBrick> m_buttonp, m_buttoffp;

  VKActFactory *GetActFactory() override;
  static VKActFactory *Factory();
  void Execute() override;
  void OnActivate() override;
  void OnAutoCollision(VKColiInfo *ci, int role) override;

  // The state (0 off, 1 on) held in the template; 0 without a template.
  int GetStatus() const;
  // Flips the state at once and cancels a pending return; the look, sound
  // and target follow in the next Execute.
  void Switch();
  // Makes the on button active and the off button inactive (on), or the
  // other way round; a missing brick is skipped.
  void setbutton(int on);
};

// The template's properties in descriptor order; all but "m_mask" are
// template-only.
#define JQ_SWITCHER_FIELDS(X)                                                               \
  X(VKPropIntList, m_state)  /* 0 off, 1 on: the live state */                              \
  X(VKPropIntList, m_mode)   /* 0 material phase, 1 button bricks, other: nothing shown */  \
  X(VKPropIntList, m_type)   /* 0 toggle, other: push button */                             \
  X(VKPropInt, m_matidx)     /* the material slot of the model's mesh (mode 0) */           \
  X(VKPropID, m_buttoff)     /* active while off (mode 1) */                                \
  X(VKPropID, m_button)      /* active while on (mode 1) */                                 \
  X(VKPropInt, m_timeout)    /* executed frames until the return to m_initstate; 0 never */ \
  X(VKPropID, m_psfxon)      /* VKSound bricks played on turning on / off */                \
  X(VKPropID, m_psfxoff)                                                                    \
  X(VKPropID, m_onon)        /* objects whose active flag is raised on turning on / off */  \
  X(VKPropID, m_onoff)

class JQSwitcherActProps : public VKActProps {
 public:
  VKPropInt m_mask;  // also in the instance
  JQ_SWITCHER_FIELDS(VK_FIELD_DECLARE)
  VKPropInt m_initstate;  // -9999: the state at the first activation
  JQSwitcherActProps() { m_initstate = kInitFromState; }

  static constexpr int32_t kInitFromState = -9999;
};

// The message handler installed on the switch's owner: 'SONR' flashes the
// owner's switch act and answers 0; other codes answer -1.
int32_t JQMesSwitcher(VKBrick *brick, int32_t code, float *args);

// The OR of the template masks of the switched-on switches in the row of
// bricks first, first->m_pNext, ... Only each brick's first act is looked
// at; a switch whose instance mask shares a bit with `mask` counts: its
// template mask joins the bits seen, and the result when it is on. The walk
// ends after the row or after a counted switch once `count` switches
// (0: 50,000) have counted or the bits seen equal `mask`. 0 for a null
// first brick.
uint32_t getswitchers(VKBrick *first, uint32_t mask, int count);
// The OR of the whole template masks of the switch templates named in
// `ids` that are on and share a bit with `mask`; ids that name no switch
// template are skipped.
uint32_t getpropswitchers(const VKPropIDList &ids, uint32_t mask);

using JQSwitcherActFactory = VKActFactoryOf<JQSwitcherAct, JQSwitcherActProps>;
extern JQSwitcherActFactory JQSwitcherActFactoryInstance;
