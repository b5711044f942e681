// The non-player dolphin's behaviour act.
#include "GAME/creatures/vollctrl.h"

#include "GAME/core/creaturekit.h"
#include "GAME/player/ctrl.h"
#include "GAME/core/gamemsg.h"
#include "GAME/core/statetrace.h"
#include "GAME/core/trutil.h"
#include "GAME/core/zuvogame.h"
#include "VK/vkgame.h"

namespace {
VKBrickFactory *ActorOwner() { return &TRActorFactoryInstance; }

}  // namespace

DelfinAnimFactory DelfinAnimFactoryInstance("DelfinAnim", ActorOwner, &VKSkeletonAnimFactoryInstance);
VK_PROP_TEMPLATE(DelfinAnim, VKPropIntList, status)
VK_PROP_TEMPLATE(DelfinAnim, VKPropReal, maxspeed)
VK_PROP_TEMPLATE(DelfinAnim, VKPropDialogActorList, dialogact)
VK_PROP_TEMPLATE(DelfinAnim, VKPropReal, speakrange)

DelfinAnimProps::DelfinAnimProps() {
  maxspeed = 0.2f;
  speakrange = -1.0f;
}

VKActFactory *DelfinAnim::GetActFactory() { return &DelfinAnimFactoryInstance; }
VKActFactory *DelfinAnim::Factory() { return &DelfinAnimFactoryInstance; }

int32_t DelfinAnim::DialogActor() const { return props ? (int32_t)props->dialogact : 0; }

void DelfinAnim::OnActivate() {
  VKBrick *owner = GetOwner();
  parent = owner && owner->IsDerivedFrom(TRActorFactoryInstance.m_nType) ? static_cast<TRActor *>(owner) : nullptr;
  VKActProps *t = GetProps();
  props = t && t->IsDerivedFrom(DelfinAnimFactoryInstance.m_nType) ? static_cast<DelfinAnimProps *>(t) : nullptr;
  if (!parent) {
    GameTrace("DelfinAnim %d without its creature brick: deactivated", (int)GetID());
    Deactivate(1);
    return;
  }
  TRSetState(this, status, props ? (int32_t)props->status : 0, "status");
  status2 = 0;
  maxspeed = props ? (float)props->maxspeed : 0.2f;
  parent->m_SpeedMax = maxspeed;
  // The link and handler are taken only while the creature has no main
  // act; they stay when the act is deactivated.
  TRLinkMainAct(parent, this, DelfinAnimHnd, true);
  const VKVect &p = parent->GetAbsMatrix().t;
  move.SetBase(VKVect{p.x, p.y, p.z, 0});
}

void DelfinAnim::OnDeactivate() {
  if (!parent) return;
}

int DelfinAnim::GetSonar() {
  if (status == TALK || DialogActor() <= 0 || !trZuvoAct || !(trZuvoAct->m_flags & 1)) return -1;
  if (trZuvo && trZuvo->IsDerivedFrom(TRActorFactoryInstance.m_nType) && static_cast<TRActor *>(trZuvo)->m_Invisible)
    return -1;
  if (trZuvo && parent && props && props->speakrange > 0) {
    VKVect d = parent->GetAbsMatrix().t - trZuvo->GetAbsMatrix().t;
    const float r = props->speakrange;
    if (d.x * d.x + d.y * d.y + d.z * d.z > r * r) return -1;
  }
  oldstatus = status;
  TRSetState(this, status, TALK, "status");
  status2 = 0;
  TRSendPlayer(TRMSG_STOP);
  TRSendPlayer(TRMSG_CTL0);
  TRSendPlayer(TRMSG_LEVEL);
  return -1;
}

void DelfinAnim::SetGoal() {}

float DelfinAnim::SetMaxSpeed(float speed) {
  float old = maxspeed;
  maxspeed = speed;
  if (parent) parent->m_SpeedMax = speed;
  return old;
}

// The talk: the approach and the turn toward the player are taken as done
// at once; the dialogue starts and the dolphin waits for its end.
void DelfinAnim::Execute() {
  if (status != TALK) return;
  const int32_t actor = DialogActor();
  if (status2 < 2) {
    TRSendPlayer(TRMSG_CTL0);
    if (dlgactptr) {
      dlgactptr->showtime = 0;
      dlgactptr->goodbye = 1;
      dlgactptr->StartDlg(actor);
    }
    status2 = 2;
    return;
  }
  if (dlgactptr && dlgactptr->GetDlgState(actor)) return;
  TRSendPlayer(TRMSG_CTL1);
  TRSetState(this, status, oldstatus, "status");
}

int32_t DelfinAnimHnd(VKBrick *brick, int32_t code, float *) {
  if (code != TRMSG_SONR || !brick) return -1;
  DelfinAnim *d = TRMainActAs<DelfinAnim>(brick, DelfinAnimFactoryInstance.m_nType);
  return d ? d->GetSonar() : -1;
}
