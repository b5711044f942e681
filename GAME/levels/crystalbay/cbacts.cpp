// Crystal Bay's teacher and the small acts of its level script.
#include "GAME/levels/crystalbay/cbacts.h"

#include <cmath>

#include "GAME/core/creaturekit.h"
#include "GAME/core/gamemsg.h"
#include "GAME/core/statetrace.h"
#include "GAME/core/trutil.h"
#include "GAME/creatures/vollctrl.h"
#include "GAME/dialog/dlgacts.h"
#include "GAME/levels/crystalbay/cbaction.h"
#include "GAME/player/ctrl.h"
#include "GAME/player/player.h"
#include "VK/vkgame.h"
#include "VK/vkinput.h"
#include "VK/vksound.h"

// Holds a teacher that gives lessons through a dolphin, and six single-purpose acts for level
// scripts. The teacher's progress lives in its template: Execute watches the player and only marks
// a lesson as done, while a sonar hit, passed on by TeacherActionHnd, moves the lessons along in
// GetSonar. Of the small acts, three do their work on activation and deactivate at once, the fade
// and the distance check run over frames until finished, and the button check stays active.
VKActFactoryOf<TeacherAction, TeacherActionProps> TeacherActionFactoryInstance("TeacherAction", VKBrick::Factory);
VK_REGISTER_TEMPLATE_FIELDS(TeacherAction, CB_TEACHER_FIELDS)
TeacherActionProps::TeacherActionProps() { CB_TEACHER_FIELDS(VK_FIELD_DEFAULT) }
VKActFactory *TeacherAction::GetActFactory() { return &TeacherActionFactoryInstance; }
VKActFactory *TeacherAction::Factory() { return &TeacherActionFactoryInstance; }

// Must get the same field list that CB_SMALL_ACT was given for the class. The factory's name comes
// from #Cls, so renaming a class renames its factory entry too.
#define CB_SMALL_DEFINE(Cls, FIELDS)                                              \
  VKActFactoryOf<Cls, Cls##Props> Cls##FactoryInstance(#Cls, VKBrick::Factory); \
  VK_REGISTER_TEMPLATE_FIELDS(Cls, FIELDS)                                      \
  Cls##Props::Cls##Props() { FIELDS(VK_FIELD_DEFAULT) }                         \
  VKActFactory *Cls::GetActFactory() { return &Cls##FactoryInstance; }
CB_SMALL_DEFINE(MapIconChange, CB_ICONCHANGE_FIELDS)
CB_SMALL_DEFINE(VolumeFadeDown, CB_VOLUMEFADE_FIELDS)
CB_SMALL_DEFINE(TRClearOnactivate, CB_CLEARONACT_FIELDS)
CB_SMALL_DEFINE(TRGroupCheckDist, CB_GROUPDIST_FIELDS)
CB_SMALL_DEFINE(TRDialogChangeActor, CB_DLGCHANGE_FIELDS)
CB_SMALL_DEFINE(VKCheckXButton, CB_XBUTTON_FIELDS)
#undef CB_SMALL_DEFINE

namespace {
VKInput *FirstInput() { return vkpGame ? vkpGame->GetInput(0) : nullptr; }
}  // namespace

// --- the teacher ----------------------------------------------------------------------------

DelfinAnim *TeacherAction::Dolphin() const {
  // Resolved from the handle with a type check at each use, so callers must accept null.
  return VKHandleGetAs<DelfinAnim>(m_Delfin, DelfinAnimFactoryInstance.m_nType);
}

void TeacherAction::OnActivate() {
  auto *t = CBTemplate<TeacherActionProps>(this, TeacherActionFactoryInstance);
  if (!t) {
    TRRefuse(this, "without its template");
    return;
  }
  TRLinkMainAct(GetOwner(), this, TeacherActionHnd);
  VKAct *d = TRActOf(t->delfinanim, DelfinAnimFactoryInstance.m_nType);
  m_Delfin = d ? VKHandleOf(d) : 0;
  status = 0;
}

void TeacherAction::OnDeactivate() {
  if (DelfinAnim *d = Dolphin()) TRLinkMainAct(GetOwner(), d, DelfinAnimHnd);
}

// Answers -1 to codes it does not take and 0 to a sonar hit, whatever GetSonar returned.
int32_t TeacherActionHnd(VKBrick *brick, int32_t code, float *) {
  if (code != TRMSG_SONR) return -1;
  if (auto *a = TRMainActAs<TeacherAction>(brick, TeacherActionFactoryInstance.m_nType)) a->GetSonar();
  return 0;
}

void TeacherAction::Execute() {
  auto *t = CBTemplate<TeacherActionProps>(this, TeacherActionFactoryInstance);
  // Once flag is 1 this stops looking until GetSonar clears it, so a lesson is marked done once.
  // The range also shuts out 100 (greeted) and -1 (all given).
  if (!t || t->status < 1 || t->status > 6 || t->flag != 0 || !trZuvoAct) return;
  bool done = false;
  switch ((int32_t)t->status) {
    case 1: {
      VKInput *in = FirstInput();
      // A held button counts here, not just a new press: a player already holding it when lesson 1
      // starts completes it on the next call.
      done = in && (in->GetButton() & 0x1);
      break;
    }
    case 2: done = TRPlayerState() == 2; break;
    case 3: done = TRPlayerState() == 5; break;
    case 4: done = trZuvoAct->m_BrakeBtnDir == 1; break;
    case 5: done = TRPlayerState() == 6; break;
    case 6: done = TRPlayerState() == 4; break;
    default: break;
  }
  if (!done) return;
  t->flag = 1;
  TRTrace("teacher %d lesson %d done", (int)GetID(), (int)t->status);
}

int TeacherAction::GetSonar() {
  auto *t = CBTemplate<TeacherActionProps>(this, TeacherActionFactoryInstance);
  DelfinAnim *d = Dolphin();
  if (!t) return -1;
  auto talk = [&](int32_t k) { CBTalk(CBActorOf(d), t->dialog + k, false, d); };
  switch ((int32_t)t->status) {
    case 0:
      t->status = 100;
      talk(0);
      break;
    case 100:
      t->status = 1;
      t->flag = 0;
      talk(1);
      break;
    case -1:
      if (d) d->GetSonar();
      break;
    default:
      if (t->flag == 1) {
        t->flag = 0;
        // The talk comes before the close because it needs the new number. With maxteach 3,
        // finishing lesson 3 gives status 4, talks D + 4, then sets -1. With maxteach 4, finishing
        // lesson 4 gives 5, then 6, talks D + 6 and closes. After that a hit only reaches the
        // dolphin's own GetSonar.
        t->status += 1;
        if (t->status == 5) t->status = 6;
        talk(t->status);
        if (t->status > t->maxteach) t->status = -1;
      } else {
        talk(t->status);
      }
      break;
  }
  TRTrace("teacher %d lesson %d", (int)GetID(), (int)t->status);
  return 0;
}

// --- small acts -----------------------------------------------------------------------------

void MapIconChange::OnActivate() {
  const auto &t = VKTemplateOf<MapIconChangeProps>(this, MapIconChangeFactoryInstance);
  auto *a = static_cast<TRActorProps *>(TRBrickTemplateOf(t.actor1, TRActorFactoryInstance.m_nType));
  auto *b = static_cast<TRActorProps *>(TRBrickTemplateOf(t.actor2, TRActorFactoryInstance.m_nType));
  // Both templates must resolve or neither changes; activating the act again swaps the icons back.
  if (a && b) {
    const int32_t ia = a->m_SonarMap, ib = b->m_SonarMap;
    a->m_SonarMap = ib;
    b->m_SonarMap = ia;
  }
  Deactivate(1);
}

void VolumeFadeDown::OnActivate() {
  const auto &t = VKTemplateOf<VolumeFadeDownProps>(this, VolumeFadeDownFactoryInstance);
  // Keeps the division below from dividing by zero. OnDeactivate makes the same test, so a fade
  // that did not begin stops no sounds and restores no volume.
  if (t.duration < 1) {
    Deactivate(1);
    return;
  }
  oldVolume = vkSoundSystem ? vkSoundSystem->GetMasterVolume() : 0;
  // The added 1 makes up for integer division, so silence is reached in time: from 100 over 30
  // frames the step is 3 + 1 = 4, giving 0 after 25 frames, where the clamp holds it.
  delta = oldVolume / t.duration + 1;
  duration = t.duration;
}

void VolumeFadeDown::Execute() {
  if (duration == 0) {
    Deactivate(1);
    return;
  }
  if (vkSoundSystem) {
    int32_t v = vkSoundSystem->GetMasterVolume() - delta;
    if (v < 0) v = 0;
    vkSoundSystem->SetMasterVolume(v);
    TRTrace("volume fade %d volume %d", (int)GetID(), (int)v);
  }
  duration--;
}

void VolumeFadeDown::OnDeactivate() {
  const auto &t = VKTemplateOf<VolumeFadeDownProps>(this, VolumeFadeDownFactoryInstance);
  if (t.duration < 1 || !vkSoundSystem) return;
  // Sounds stop before the volume returns; the other way round, those still playing would be heard
  // at the old volume again.
  vkSoundSystem->StopAll();
  vkSoundSystem->SetMasterVolume(oldVolume);
  TRTrace("volume fade %d volume %d", (int)GetID(), (int)oldVolume);
}

void TRClearOnactivate::OnActivate() {
  const auto &t = VKTemplateOf<TRClearOnactivateProps>(this, TRClearOnactivateFactoryInstance);
  for (int32_t i = 0; i < t.actions.m_nCount; i++) {
    const int32_t id = CBListId(t.actions, i);
    if (VKAct *a = TRActOf(id)) {
      a->m_OnActivate = 0;
      if (t.propflag != 0 && a->GetProps()) a->GetProps()->m_OnActivate = 0;
    } else if (t.propflag != 0 && vkpGame) {
      // An act not made yet keeps no link in its template either.
      VKBaseProps *at = vkpGame->GetMapObj(id);
      // The main type is checked first because the id may name a map object that is not an act.
      if (at && at->GetMainType() == VK_MAINTYPE_ACT) static_cast<VKActProps *>(at)->m_OnActivate = 0;
    }
  }
  if (GetProps()) GetProps()->ClrFlag(VKF_ACTIVE);
  Deactivate(1);
}

void TRGroupCheckDist::Execute() {
  const auto &t = VKTemplateOf<TRGroupCheckDistProps>(this, TRGroupCheckDistFactoryInstance);
  VKBrick *owner = GetOwner();
  if (!owner) return;
  const VKVect o = TRWorldPos(owner);
  for (int32_t i = 0; i < t.bricks.m_nCount; i++) {
    VKBrick *b = TRBrickOf(CBListId(t.bricks, i));
    // One brick too far ends this frame's check. Exactly dist still counts as near, and missing
    // bricks are skipped, so an empty list passes on the first call.
    if (b && (TRWorldPos(b) - o).GetLength() > (float)t.dist) return;
  }
  if (VKAct *a = TRActOf(t.activate)) a->SetFlag(VKF_ACTIVE);
  // The template is flagged as well, which also covers an act that is not running, where TRActOf
  // gives null.
  if (VKBaseProps *at = t.activate && vkpGame ? vkpGame->GetMapObj(t.activate) : nullptr) at->SetFlag(VKF_ACTIVE);
  Deactivate(1);
}

void TRDialogChangeActor::OnActivate() {
  const auto &t = VKTemplateOf<TRDialogChangeActorProps>(this, TRDialogChangeActorFactoryInstance);
  const int32_t actor = t.actor;
  auto change = [&](VKBaseProps *p, DelfinAnim *running) {
    if (!p) return;
    if (p->IsDerivedFrom(TRDialogListFactoryInstance.m_nType)) {
      static_cast<TRDialogListProps *>(p)->m_DialogActor = actor;
    } else if (p->IsDerivedFrom(TRDialogChangeActorFactoryInstance.m_nType)) {
      static_cast<TRDialogChangeActorProps *>(p)->actor = actor;
    } else if (p->IsDerivedFrom(DelfinAnimFactoryInstance.m_nType)) {
      static_cast<DelfinAnimProps *>(p)->dialogact = actor;
      if (!running) return;
      // A dolphin already talking is left alone; otherwise oldstatus would become TALK and the
      // state before the talk would be lost.
      if (t.m_Speak != 0 && running->status != DelfinAnim::TALK) {
        running->oldstatus = running->status;
        TRSetState(running, running->status, DelfinAnim::TALK, "status");
        running->status2 = 0;
        TRSendPlayer(TRMSG_STOP);
        TRSendPlayer(TRMSG_CTL0);
        TRSendPlayer(TRMSG_LEVEL);
      }
      // Only sets the actor's next dialogue, since direct is false and no dolphin is passed; it
      // does not depend on m_Speak.
      if (t.m_Dialog != 0 && dlgactptr) CBTalk(actor, t.m_Dialog, false, nullptr);
    }
  };
  for (int32_t i = 0; i < t.dialog.m_nCount; i++) {
    const int32_t id = CBListId(t.dialog, i);
    if (VKAct *a = TRActOf(id)) {
      DelfinAnim *d = a->IsDerivedFrom(DelfinAnimFactoryInstance.m_nType) ? static_cast<DelfinAnim *>(a) : nullptr;
      change(a->GetProps(), d);
    }
    // Passing null limits this second call to the template, so a running dolphin is not made to
    // speak twice.
    change(id && vkpGame ? vkpGame->GetMapObj(id) : nullptr, nullptr);
  }
  Deactivate(1);
}

void VKCheckXButton::Execute() {
  VKInput *in = FirstInput();
  // The act does not deactivate itself, so each new press while it is active sends another
  // request.
  if (!in || !in->ButtonPressed(0x1)) return;
  const auto &t = VKTemplateOf<VKCheckXButtonProps>(this, VKCheckXButtonFactoryInstance);
  Request(t.m_OnSkip, 1, 1, 1, 1);
}
