// Crystal Bay's whale quest.
#include "GAME/levels/crystalbay/whales.h"

#include "GAME/core/creaturekit.h"
#include "GAME/core/gamemsg.h"
#include "GAME/core/statetrace.h"
#include "GAME/creatures/vollctrl.h"
#include "GAME/levels/crystalbay/cbaction.h"
#include "GAME/levels/crystalbay/kjgame.h"
#include "GAME/player/camera.h"
#include "GAME/player/ctrl.h"
#include "GAME/player/player.h"
#include "VK/vkcoli.h"
#include "VK/vkgame.h"

// Drives the whale quest through two talking whales, a timed scene and a rock. A sonar hit on a
// whale picks a line from the chapter and the dialog keys and may move those keys on, so one
// whale's answer can depend on what the other has said. The freeing scene takes control from the
// player and steers the player and the fisher dolphins through numbered states, writing directly
// to KJGameFisher and DelfinAnim fields. The rock gives way only when the player hits it while the
// first listed dolphin is imitating.
#define CB_WHALE_DEFINE(Cls, FIELDS)                                                                      \
  VKActFactoryOf<Cls, Cls##Props> Cls##FactoryInstance(#Cls, VKBrick::Factory);                         \
  VK_REGISTER_TEMPLATE_FIELDS(Cls, FIELDS)                                                              \
  Cls##Props::Cls##Props() { FIELDS(VK_FIELD_DEFAULT) }                                                 \
  VKActFactory *Cls::GetActFactory() { return &Cls##FactoryInstance; }                                  \
  VKActFactory *Cls::Factory() { return &Cls##FactoryInstance; }
// The macro builds its names from the class name: the template class must be called the same plus
// Props, and the factory becomes the name plus FactoryInstance, as used below.
CB_WHALE_DEFINE(MotherWhaleDialog, CB_MOTHER_FIELDS)
CB_WHALE_DEFINE(BabyWhaleDialog, CB_BABY_FIELDS)
CB_WHALE_DEFINE(SmallWhaleFree, CB_SWFREE_FIELDS)
CB_WHALE_DEFINE(SmallWhaleRock, CB_SWROCK_FIELDS)
#undef CB_WHALE_DEFINE

namespace {
constexpr int32_t kMotherSound = 37, kBabySound = 36;

DelfinAnim *DolphinAct(int32_t id) { return TRActAs<DelfinAnim>(id, DelfinAnimFactoryInstance.m_nType); }

void SetDrawing(int32_t id, int32_t on) {
  if (auto *cp = TRBrickAs<TRCamDrawPoint>(id, TRCamDrawPoint::Factory()->m_nType)) cp->m_Drawing = on;
}
}  // namespace

// --- the whales' talks ----------------------------------------------------------------------

void MotherWhaleDialog::OnActivate() {
  if (GetOwner()) GetOwner()->SetMessageHandler(MotherWhaleDialogHnd);
  status = 0;
}

void BabyWhaleDialog::OnActivate() {
  if (GetOwner()) GetOwner()->SetMessageHandler(BabyWhaleDialogHnd);
}

int32_t MotherWhaleDialogHnd(VKBrick *brick, int32_t code, float *) {
  if (code != TRMSG_SONR) return -1;
  // OnActivate set only the brick's message handler and linked no main act, so the act is looked
  // up on the brick for each sonar hit.
  if (auto *w = TRFindActAs<MotherWhaleDialog>(brick, MotherWhaleDialogFactoryInstance.m_nType)) w->GetSonar();
  return 0;
}

int32_t BabyWhaleDialogHnd(VKBrick *brick, int32_t code, float *) {
  if (code != TRMSG_SONR) return -1;
  if (auto *w = TRFindActAs<BabyWhaleDialog>(brick, BabyWhaleDialogFactoryInstance.m_nType)) w->GetSonar();
  return 0;
}

int MotherWhaleDialog::GetSonar() {
  const auto &t = VKTemplateOf<MotherWhaleDialogProps>(this, MotherWhaleDialogFactoryInstance);
  // The keys are read once, so the line depends on their values before this talk. In chapter 0 the
  // mother says 0 first, and 1 if asked again before the baby was met. Once the baby's talk sets
  // CB_BW_DIAL_NOW she says 3, which clears that key, and then 4 until the baby talks again.
  const char mw = CBKey(CB_MW_DIAL), bw = CBKey(CB_BW_DIAL), now = CBKey(CB_BW_DIAL_NOW);
  int32_t k;
  switch (CBChapter(t.cbAction)) {
    case 0:
      if (mw == '0')
        k = bw == '0' ? 0 : 2;
      else
        k = now == '1' ? 3 : (bw == '0' ? 1 : 4);
      if (mw == '0') {
        CBTaskDone(0);
        CBSetKey(CB_MW_DIAL, '1');
      }
      if (now == '1') CBSetKey(CB_BW_DIAL_NOW, '0');
      CBTalk(t.actor, t.dialog + k, true, nullptr, kMotherSound);
      CBHoldOff(t.cbAction);
      return k;
    case 1:
      k = bw == '0' ? 5 : (mw == '0' ? 6 : 7);
      if (mw == '0') CBSetKey(CB_MW_DIAL, '1');
      break;
    case 2:
      if (mw == '0') {
        k = 8;
        CBSetKey(CB_MW_DIAL, '1');
        // Status 1 makes Execute watch this talk and switch on toexitAction when it is over.
        TRSetState(this, status, 1, "status");
        if (VKBrick *o = GetOwner(); o && o->GetParent()) TRResidentOwner(o->GetParent(), true);
      } else {
        k = 9;
      }
      break;
    default:
      return -1;
  }
  CBTalk(t.actor, t.dialog + k, true, nullptr, kMotherSound);
  return k;
}

void MotherWhaleDialog::Execute() {
  if (status != 1) return;
  const auto &t = VKTemplateOf<MotherWhaleDialogProps>(this, MotherWhaleDialogFactoryInstance);
  if (dlgactptr && dlgactptr->GetDlgState(t.actor) != 0) {
    CBTaskDone(5);
    return;
  }
  TRSetState(this, status, 0, "status");
  if (VKAct *a = TRActOf(t.toexitAction)) a->SetFlag(VKF_ACTIVE);
  // The flag goes to the template as well as to the live act, so it is recorded even when no live
  // act is found.
  if (VKBaseProps *at = t.toexitAction && vkpGame ? vkpGame->GetMapObj(t.toexitAction) : nullptr)
    at->SetFlag(VKF_ACTIVE);
  CBTaskDone(5);
}

int BabyWhaleDialog::GetSonar() {
  const auto &t = VKTemplateOf<BabyWhaleDialogProps>(this, BabyWhaleDialogFactoryInstance);
  const char bw = CBKey(CB_BW_DIAL);
  int32_t k;
  switch (CBChapter(t.cbAction)) {
    case 0:
      k = bw == '0' ? 0 : bw == '1' ? 1 : 2 + VKNextRandom() % 5;
      // Both tests use the value read at the top, so '0' becomes '1' and does not run on to '2' in
      // the same talk.
      if (bw == '0') CBSetKey(CB_BW_DIAL, '1');
      if (bw == '1') CBSetKey(CB_BW_DIAL, '2');
      CBSetKey(CB_BW_DIAL_NOW, '1');
      break;
    case 1: {
      DelfinAnim *d = DolphinAct(t.delfinAct);
      if (d && d->status == DelfinAnim::IMITATE) {
        k = 10;
      } else {
        k = bw == '0' ? 7 : bw == '1' ? 8 : 9;
        CBSetKey(CB_BW_DIAL, bw == '0' || bw == '2' ? '1' : '2');
      }
      CBTalk(t.actor, t.dialog + k, true, nullptr, kBabySound);
      talkZuvo = 1;
      CBTaskDone(2);
      return k;
    }
    case 2: {
      VKAct *path = TRActOf(t.pathAct);
      k = path && path->IsOnFlag(VKF_ACTIVE) ? 11 : CBKey(CB_MW_DIAL) == '0' ? 12 : 13;
      break;
    }
    default:
      return -1;
  }
  CBTalk(t.actor, t.dialog + k, true, nullptr, kBabySound);
  return k;
}

// --- the freeing scene ----------------------------------------------------------------------

void SmallWhaleFree::OnActivate() {
  // The scene runs through the states -1, 10, 0, 11, 12, 1, 3 and 4 in that order, so the numbers
  // do not show the sequence.
  TRSetState(this, status, -1, "status");
  duration = 0;
}

// The player and the camera point are released here and not in the last state, so a scene that is
// stopped early gives them back too.
void SmallWhaleFree::OnDeactivate() {
  const auto &t = VKTemplateOf<SmallWhaleFreeProps>(this, SmallWhaleFreeFactoryInstance);
  if (trZuvo && trZuvoAct) {
    TRSendPlayer(TRMSG_CTL1);
    trZuvoAct->AutoMoveOff();
    TRSendPlayer(TRMSG_STOP);
  }
  SetDrawing(t.cameraPoint, 0);
}

void SmallWhaleFree::Execute() {
  const auto &t = VKTemplateOf<SmallWhaleFreeProps>(this, SmallWhaleFreeFactoryInstance);
  auto eachFisher = [&](auto fn) {
    for (int32_t i = 0; i < t.fishers.m_nCount; i++) {
      auto *f = TRActAs<KJGameFisher>(CBListId(t.fishers, i), KJGameFisherFactoryInstance.m_nType);
      if (!f) continue;
      DelfinAnim *d = f->Dolphin();
      // Entry 0 of swimOutTarget is the player's spot, so fisher 0 takes entry 1, and two fishers
      // need three entries.
      fn(f, d, CBListId(t.swimOutTarget, i + 1));
    }
  };
  auto setTarget = [](DelfinAnim *d, int32_t status, int32_t target) {
    if (!d) return;
    TRSetState(d, d->status, status, "status");
    if (d->props) d->props->target = target;
  };
  VKBrick *spot = TRBrickOf(CBListId(t.swimOutTarget, 0));
  const bool waits = status == 10 || status == 0 || status == 11 || status == 1 || status == 3;
  // duration counts Execute calls: a value of 60 skips 60 calls, and the state runs on the 61st.
  // It must not be negative, because only exactly 0 ends the wait.
  if (waits && duration != 0) {
    duration--;
    return;
  }
  switch (status) {
    case -1:
      TRSendPlayer(TRMSG_CTL0);
      TRSendPlayer(TRMSG_STOP);
      SetDrawing(t.cameraPoint, 1);
      // Without this a bump would end the following and send the player TRMSG_CTL1 in the middle
      // of the scene.
      eachFisher([](KJGameFisher *f, DelfinAnim *, int32_t) { f->utkozes = 0; });
      duration = t.cameraDuration;
      TRSetState(this, status, 10, "status");
      return;
    case 10:
      if (trZuvoAct) trZuvoAct->AutoMoveB(spot, 3, 0, 0, 1);
      eachFisher([&](KJGameFisher *f, DelfinAnim *d, int32_t target) {
        setTarget(d, DelfinAnim::TOTARGET, target);
        // Twice the current speed for the way out; state 0 puts back the maxspeed of the template.
        if (d) d->SetMaxSpeed(2.0f * d->maxspeed);
        // The status is written directly, since StopFollowZuvo would replace the target just set
        // with the earlier one. setPrim then has the fisher restore its sensor bit once it is away
        // from the player.
        TRSetState(f, f->status, 0, "status");
        f->setPrim = 1;
      });
      duration = t.swimOutDuration;
      TRSetState(this, status, 0, "status");
      return;
    case 0:
      // The Deactivate in state 3 is the counterpart of this call.
      if (spot && spot->GetParent()) spot->GetParent()->Activate();
      if (trZuvoAct) trZuvoAct->AutoMoveB(spot, 1, 0, 0, 1);
      eachFisher([&](KJGameFisher *, DelfinAnim *d, int32_t target) {
        setTarget(d, DelfinAnim::RIDE, target);
        if (d && d->props) d->SetMaxSpeed(d->props->maxspeed);
      });
      duration = t.swimInDuration;
      TRSetState(this, status, 11, "status");
      return;
    case 11:
      eachFisher([&](KJGameFisher *, DelfinAnim *d, int32_t) {
        setTarget(d, DelfinAnim::IDLE, trZuvo ? trZuvo->GetID() : 0);
        if (d) d->kerulFlag = 1;
      });
      TRSetState(this, status, 12, "status");
      return;
    case 12: {
      // This state has no timer of its own: it polls until the gospline act is active and then
      // sets the delay for state 1.
      VKAct *go = TRActOf(t.gospline);
      if (!go || !go->IsOnFlag(VKF_ACTIVE)) return;
      duration = t.splineDuration;
      TRSetState(this, status, 1, "status");
      return;
    }
    case 1:
      if (trZuvoAct) trZuvoAct->AutoMoveOff();
      TRSendPlayer(TRMSG_CTL0);
      TRSetState(this, status, 3, "status");
      return;
    case 3:
      if (spot && spot->GetParent()) spot->GetParent()->Deactivate();
      TRSendPlayer(TRMSG_STOP);
      duration = t.cameraDuration;
      TRSetState(this, status, 4, "status");
      return;
    case 4:
      CBTaskDone(4);
      Deactivate(1);
      return;
    default:
      return;
  }
}

// --- the rock -------------------------------------------------------------------------------

void SmallWhaleRock::OnActivate() {
  status = -1;
  duration = -1;
}

void SmallWhaleRock::OnAutoCollision(VKColiInfo *info, int) {
  // Only a hit whose attacking root is a direct child of the player's brick counts.
  if (!info || !trZuvo || !info->attack.root || info->attack.root->GetParent() != trZuvo) return;
  const auto &t = VKTemplateOf<SmallWhaleRockProps>(this, SmallWhaleRockFactoryInstance);
  // The emitter is started before the dolphin is checked, so it also answers hits that the rock
  // withstands.
  if (VKAct *e = TRActOf(t.emitterAct)) e->Activate(1);
  DelfinAnim *d = DolphinAct(CBListId(t.fishers, 0));
  if (!d || d->status != DelfinAnim::IMITATE) return;
  if (VKAct *m = TRActOf(t.moveAct)) m->Activate(1);
  TRTrace("small whale rock %d gives way", (int)GetID());
  // Ends this act after the rock has given way, so that later hits do not start moveAct again.
  Deactivate(1);
}
