// Crystal Bay's fish-fetching game: the coach and the fisher dolphins.
#include "GAME/levels/crystalbay/kjgame.h"

#include <cmath>

#include "GAME/core/creaturekit.h"
#include "GAME/core/dclasses.h"
#include "GAME/core/gamemsg.h"
#include "GAME/core/statetrace.h"
#include "GAME/core/trmicro.h"
#include "GAME/core/trutil.h"
#include "GAME/creatures/trschool.h"
#include "GAME/creatures/vollctrl.h"
#include "GAME/levels/crystalbay/cbaction.h"
#include "GAME/player/ctrl.h"
#include "GAME/player/player.h"
#include "VK/diag.h"
#include "VK/vkgame.h"
#include "VK/vkmodel.h"
#include "VK/vkprim.h"
#include "VK/vkskel.h"

// Runs the fish-fetching game as cooperating state machines, one act on the coach dolphin and one
// on each fisher dolphin. A sonar hit on the coach picks a school and announces it; when the coach
// stops talking, the fishers are sent out, and the coach then tests in its Execute whether the
// player or a fisher is near with a matching fish. Fishers find, catch and carry a fish alone, but
// the hand-over is decided by the coach. Progress between talks lives in the CB_ keys, above all
// CB_KJ_STATUS, while the chosen kind lives in the coach's template as fishcolor.
VKActFactoryOf<KJGameCoach, KJGameCoachProps> KJGameCoachFactoryInstance("KJGameCoach", VKBrick::Factory);
VKActFactoryOf<KJGameFisher, KJGameFisherProps> KJGameFisherFactoryInstance("KJGameFisher", VKBrick::Factory);
// One field list serves the declaration in the header, this registration and the defaults in the
// constructors below, so a new field is added to the list alone.
VK_REGISTER_TEMPLATE_FIELDS(KJGameCoach, KJ_COACH_FIELDS)
VK_REGISTER_TEMPLATE_FIELDS(KJGameFisher, KJ_FISHER_FIELDS)
KJGameCoachProps::KJGameCoachProps() { KJ_COACH_FIELDS(VK_FIELD_DEFAULT) }
KJGameFisherProps::KJGameFisherProps() { KJ_FISHER_FIELDS(VK_FIELD_DEFAULT) }
VKActFactory *KJGameCoach::GetActFactory() { return &KJGameCoachFactoryInstance; }
VKActFactory *KJGameCoach::Factory() { return &KJGameCoachFactoryInstance; }
VKActFactory *KJGameFisher::GetActFactory() { return &KJGameFisherFactoryInstance; }
VKActFactory *KJGameFisher::Factory() { return &KJGameFisherFactoryInstance; }

namespace {
DelfinAnim *DolphinOf(VKHandle h) { return VKHandleGetAs<DelfinAnim>(h, DelfinAnimFactoryInstance.m_nType); }
VKHandle DolphinHandle(int32_t id) {
  VKAct *a = TRActOf(id, DelfinAnimFactoryInstance.m_nType);
  return a ? VKHandleOf(a) : 0;
}
// Stays squared: callers either take the root or compare with a squared limit, as the catch test
// does.
float Dist2(VKBrick *a, VKBrick *b) {
  const VKVect d = TRWorldPos(a) - TRWorldPos(b);
  return d.GetLength2();
}
void SetDolphinStatus(DelfinAnim *d, int32_t s) {
  if (d) TRSetState(d, d->status, s, "status");
}
// The target is stored in the dolphin's template, not in the act, so a dolphin without props is
// left alone.
void SetTarget(DelfinAnim *d, int32_t id) {
  if (d && d->props) d->props->target = id;
}
KJGameFisher *FisherOf(int32_t id) {
  return TRActAs<KJGameFisher>(id, KJGameFisherFactoryInstance.m_nType);
}
// The held object's sonar group against a 32-bit pattern: -3 equal.
int32_t CompareHeld(VKModel *m, float *args) {
  // An empty mouth, a missing payload and a model that is no TRModel all count as no match.
  if (!m || !args || !m->IsDerivedFrom(TRModelFactoryInstance.m_nType)) return 0;
  return static_cast<TRModel *>(m)->m_SonarGroup.m_Value == VKArgGetInt(args[0]) ? -3 : 0;
}
}  // namespace

// --- the coach ------------------------------------------------------------------------------

KJGameCoachProps *KJGameCoach::Props() const { return CBTemplate<KJGameCoachProps>(this, KJGameCoachFactoryInstance); }
DelfinAnim *KJGameCoach::Dolphin() const { return DolphinOf(m_Delfin); }

void KJGameCoach::OnActivate() {
  KJGameCoachProps *t = Props();
  if (!t) {
    TRRefuse(this, "without its template");
    return;
  }
  TRLinkMainAct(GetOwner(), this, KJGameCoachHnd);
  m_Delfin = DolphinHandle(t->delfinanim);
  fish = 0;
  TRSetState(this, status, 0, "status");
  waitTailwalk = 0;
  twCounter = 0;
}

// The main act goes back whatever the status. The rest undoes a running game: the player is sent
// an empty carry, the school's death count returns and the fishers go idle.
void KJGameCoach::OnDeactivate() {
  if (DelfinAnim *d = Dolphin()) TRLinkMainAct(GetOwner(), d, DelfinAnimHnd);
  if (status != 1) return;
  TRSendCarry(trZuvo, nullptr, 1);
  RestoreDieCount();
  EndFishers();
}

int32_t KJGameCoachHnd(VKBrick *brick, int32_t code, float *) {
  if (code != TRMSG_SONR) return -1;
  auto *c = TRMainActAs<KJGameCoach>(brick, KJGameCoachFactoryInstance.m_nType);
  if (c && TRPlayerControlled()) c->GetSonar();
  return 0;
}

// Follows fish to its reference brick, from there through m_Ref to the school's brick template,
// and takes that brick's first act, so the controller must stand first among the acts. The result
// is the template itself, so a write to m_DieCnt through it lasts until something writes it back.
TRFishCtrlProps *KJGameCoach::SchoolTemplate() const {
  VKBaseProps *ref = fish && vkpGame ? vkpGame->GetMapObj(fish) : nullptr;
  if (!ref || !ref->IsDerivedFrom(VKReferenceFactoryInstance.m_nType)) return nullptr;
  VKBaseProps *target = vkpGame->GetMapObj(static_cast<VKReferenceProps *>(ref)->m_Ref);
  if (!target || target->GetMainType() != VK_MAINTYPE_BRICK) return nullptr;
  VKActProps *ctrl = static_cast<VKBrickProps *>(target)->GetFirstAct();
  return ctrl && ctrl->IsDerivedFrom(TRFishCtrl::Factory()->m_nType) ? static_cast<TRFishCtrlProps *>(ctrl) : nullptr;
}

// Looks the template up again through fish, which must still name the school whose count is in
// diecnt; fishcolor may already be reset by then.
void KJGameCoach::RestoreDieCount() {
  if (TRFishCtrlProps *ct = SchoolTemplate()) ct->m_DieCnt = diecnt;
}

void KJGameCoach::EndFishers() {
  KJGameCoachProps *t = Props();
  if (!t) return;
  for (int32_t i = 0; i < t->fishers.m_nCount; i++)
    if (KJGameFisher *f = FisherOf(CBListId(t->fishers, i))) f->EndFishing();
}

int KJGameCoach::StartFishing() {
  KJGameCoachProps *t = Props();
  fish = 0;
  if (!t) return 0;
  const int32_t n = t->fishes.m_nCount;
  // A kind of -1 asks for a random one. The draw is written to the template, so the coach's line
  // and the fishers' points use the same number until the hand-over sets -1 again. With five
  // schools the last valid kind is 4.
  if (n > 0 && t->fishcolor == -1) t->fishcolor = VKNextRandom() % n;
  if (n <= 0 || t->fishcolor < 0 || t->fishcolor >= n) {
    TRTrace("kj coach %d: no school for kind %d", (int)GetID(), (int)t->fishcolor);
    return 0;
  }
  fish = CBListId(t->fishes, t->fishcolor);
  // The chain down to the model template is checked before the death count is touched. On failure
  // fish returns to 0, so SchoolTemplate finds nothing to restore.
  TRFishCtrlProps *ct = SchoolTemplate();
  VKBaseProps *mt = ct && vkpGame ? vkpGame->GetMapObj(ct->m_ModelID) : nullptr;
  if (!mt || !mt->IsDerivedFrom(TRModelFactoryInstance.m_nType)) {
    TRTrace("kj coach %d: no school for kind %d", (int)GetID(), (int)t->fishcolor);
    fish = 0;
    return 0;
  }
  oldDiecount = (uint32_t)static_cast<TRModelProps *>(mt)->m_SonarGroup.m_Value;
  // The count must be read before -1 overwrites it, or RestoreDieCount would have nothing to put
  // back.
  diecnt = ct->m_DieCnt;
  ct->m_DieCnt = -1;
  TRTrace("kj coach %d kind %d sonar group %d", (int)GetID(), (int)t->fishcolor, (int)oldDiecount);
  // Status 11 makes Execute wait for the talk that GetSonar starts after this returns.
  TRSetState(this, status, 11, "status");
  for (int32_t i = 0; i < t->fishers.m_nCount; i++)
    if (KJGameFisher *f = FisherOf(CBListId(t->fishers, i))) f->StartFishingChat();
  return 1;
}

// Chooses an offset k from the chapter and the CB_ keys, then has the coach say line dialognum +
// k. In chapters 0 and 2 the choice can also start a game; if StartFishing fails, k stays -1 and
// nothing is said.
int KJGameCoach::GetSonar() {
  KJGameCoachProps *t = Props();
  if (!t) return -1;
  const int32_t chapter = CBChapter(t->cbAction);
  int32_t k = -1;
  if (chapter == 1) {
    KJGameFisher *first = FisherOf(CBListId(t->fishers, 0));
    DelfinAnim *fd = first ? first->Dolphin() : nullptr;
    // The first fisher stands for the group: if its dolphin already imitates the player, nobody is
    // told to follow again.
    if (fd && fd->status == DelfinAnim::IMITATE) {
      k = 20;
    } else if (CBKey(CB_BW_DIAL) == '0') {
      k = CBKey(CB_MW_DIAL) == '1' ? 18 : 17;
    } else {
      for (int32_t i = 0; i < t->fishers.m_nCount; i++)
        if (KJGameFisher *f = FisherOf(CBListId(t->fishers, i)); f && f->status != 3) f->StartFollowZuvo();
      k = 19;
    }
  } else if (chapter == 0 || chapter == 2) {
    switch (CBKey(CB_KJ_STATUS)) {
      case '1':
        k = 5;
        break;
      case '0':
        if (StartFishing()) k = chapter == 0 ? (int32_t)t->fishcolor : t->fishcolor + 21;
        break;
      case '2':
        if (StartFishing()) k = t->fishcolor + 12;
        break;
      case '3':
        if (StartFishing()) k = t->fishcolor + 6;
        break;
      default:
        break;
    }
  }
  if (k < 0) return -1;
  DelfinAnim *d = Dolphin();
  CBTalk(CBActorOf(d), t->dialognum + k, false, d);
  return k;
}

// Tests one carrier and closes the game if it qualifies; 0 means nothing was changed. With the
// default dist of 5 a fisher must come nearer than 2.5.
int KJGameCoach::IsBringFishBack(TRActor *actor) {
  KJGameCoachProps *t = Props();
  if (!actor || !t || !GetOwner()) return 0;
  const bool player = actor == trZuvo;
  const float reach = player ? (float)t->dist : t->dist * 0.5f;
  if (!(std::sqrt(Dist2(actor, GetOwner())) < reach)) return 0;
  if (!player) {
    // A fisher whose dolphin is still talking is passed over and tested again in a later Execute.
    auto *fd = TRFindActAs<DelfinAnim>(actor, DelfinAnimFactoryInstance.m_nType);
    if (fd && fd->status == DelfinAnim::TALK) return 0;
  }
  // The carrier's own handler compares the fish in its mouth. For a fisher this ends in
  // CompareHeld, whose -3 means the sonar groups are equal.
  if (TRSendInt(actor, TRMSG_CARRIED, (int32_t)oldDiecount) != -3) return 0;
  t->fishcolor = -1;
  TRSendCarry(actor, nullptr, 1);
  char key;
  // A player's win gets its line at once and opens the tail-walk offer. After a fisher's win the
  // player is sent an empty carry too, and the coach speaks only at the next sonar hit, guided by
  // key '3'.
  if (player) {
    DelfinAnim *d = Dolphin();
    CBTalk(CBActorOf(d), t->dialognum + 11, false, d);
    key = '2';
    twCounter = 0;
    waitTailwalk = 1;
  } else {
    TRSendCarry(trZuvo, nullptr, 1);
    key = '3';
  }
  TRTrace("kj coach %d hand-over by %d key '%c'", (int)GetID(), (int)actor->GetID(), key);
  CBSetKey(CB_KJ_STATUS, key);
  RestoreDieCount();
  EndFishers();
  CBHoldOff(t->cbAction);
  TRSetState(this, status, 0, "status");
  return 1;
}

void KJGameCoach::Execute() {
  KJGameCoachProps *t = Props();
  if (!t) return;
  if (status == 11) {
    // The fishers set out only after the announcement. A coach whose dolphin is gone does not
    // wait.
    if (DelfinAnim *d = Dolphin(); d && d->status == DelfinAnim::TALK) return;
    TRSetState(this, status, 1, "status");
    for (int32_t i = 0; i < t->fishers.m_nCount; i++)
      if (KJGameFisher *f = FisherOf(CBListId(t->fishers, i))) f->StartFishing();
    CBSetKey(CB_KJ_STATUS, '1');
    return;
  }
  if (status == 1) {
    if (trZuvoAct) trZuvoAct->m_EscapeOnSonar = 0;
    TRActor *pl = TRPlayerActor();
    // The player is tested before the fishers and so wins if both arrive in the same frame.
    // Returning after a hand-over keeps a second carrier from closing the game twice.
    if (IsBringFishBack(pl)) return;
    for (int32_t i = 0; i < t->fishers.m_nCount; i++) {
      KJGameFisher *f = FisherOf(CBListId(t->fishers, i));
      VKBrick *o = f ? f->GetOwner() : nullptr;
      if (o && o->IsDerivedFrom(TRActorFactoryInstance.m_nType) && IsBringFishBack(static_cast<TRActor *>(o))) return;
    }
    return;
  }
  if ((status != 0 && status != 2 && status != 3) || waitTailwalk != 1) return;
  DelfinAnim *d = Dolphin();
  if (!d || !d->parent || !trZuvo || !trZuvoAct) return;
  const VKVect a = d->parent->mtx.m_Value.t, b = trZuvo->mtx.m_Value.t;
  const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
  // Going farther away than distReward ends the offer; only another win by the player sets
  // waitTailwalk again.
  if (std::sqrt(dx * dx + dy * dy + dz * dz) > (float)t->distReward) {
    waitTailwalk = 0;
    twCounter = 0;
    return;
  }
  // One frame in another player state starts the count over. With the default twTime of 300 the
  // reward comes on the 301st frame in a row.
  twCounter = TRPlayerState() == 4 ? twCounter + 1 : 0;
  if (twCounter <= t->twTime) return;
  VKBaseProps *rt = t->reward && vkpGame ? vkpGame->GetMapObj(t->reward) : nullptr;
  // The template is activated and moved to the player's x and z at height distRewardY. A live
  // object, if there is one, only gets the active flag.
  if (rt) {
    rt->SetFlag(VKF_ACTIVE);
    if (rt->GetMainType() == VK_MAINTYPE_BRICK) {
      VKVect &tr = static_cast<VKBrickProps *>(rt)->mtx.m_Value.t;
      tr.x = b.x;
      tr.y = t->distRewardY;
      tr.z = b.z;
    }
  }
  if (VKBase *r = t->reward ? VKBase::GetObj(t->reward) : nullptr) r->SetFlag(VKF_ACTIVE);
  TRTrace("kj coach %d reward %d at %g %g %g", (int)GetID(), (int)t->reward, (double)b.x, (double)t->distRewardY,
          (double)b.z);
}

// --- the fishers ----------------------------------------------------------------------------

KJGameFisherProps *KJGameFisher::Props() const {
  return CBTemplate<KJGameFisherProps>(this, KJGameFisherFactoryInstance);
}
DelfinAnim *KJGameFisher::Dolphin() const { return DolphinOf(m_Delfin); }
KJGameFisher *KJGameFisher::Other() const {
  KJGameFisherProps *t = Props();
  return t ? FisherOf(t->otherFisher) : nullptr;
}
KJGameCoach *KJGameFisher::Coach() const {
  KJGameFisherProps *t = Props();
  return t ? TRActAs<KJGameCoach>(t->coachaction, KJGameCoachFactoryInstance.m_nType) : nullptr;
}

void KJGameFisher::OnActivate() {
  KJGameFisherProps *t = Props();
  if (!t) {
    TRRefuse(this, "without its template");
    return;
  }
  TRLinkMainAct(GetOwner(), this, KJGameFisherHnd);
  TRSetState(this, status, 0, "status");
  utkozes = 0;
  setPrim = 0;
  talkZuvo = 0;
  m_Delfin = DolphinHandle(t->idle);
}

void KJGameFisher::OnDeactivate() {
  if (DelfinAnim *d = Dolphin()) TRLinkMainAct(GetOwner(), d, DelfinAnimHnd);
  if (status == 3)
    StopFollowZuvo();
  else if (status != 0)
    EndFishing();
}

int32_t KJGameFisherHnd(VKBrick *brick, int32_t code, float *args) {
  auto *f = TRMainActAs<KJGameFisher>(brick, KJGameFisherFactoryInstance.m_nType);
  if (!f) return -1;
  DelfinAnim *d = f->Dolphin();
  switch (code) {
    case TRMSG_CARRY:
      // args becomes whatever TRPayload returns; if that is null, the carry is ignored but still
      // answered with 0.
      args = TRPayload(f, code, args, TRCARRY_WORDS);
      if (d && args)
        d->SetInMouth(static_cast<VKModel *>(VKArgGetObj(args[0], VKModel::Factory()->m_nType)), VKArgGetInt(args[1]));
      return 0;
    case TRMSG_CARRIED:
      return CompareHeld(d ? d->GetInMouth() : nullptr, TRPayload(f, code, args, TRINT_WORDS));
    case TRMSG_MOUTH:
      return d && d->GetInMouth() ? 1 : 0;
    case TRMSG_SONR:
      f->GetSonar();
      return 0;
    default:
      return -1;
  }
}

void KJGameFisher::StartFishingChat() {
  TRSetState(this, status, 2, "status");
  DelfinAnim *d = Dolphin();
  if (!d || !d->props) return;
  // Saved for EndFishing, so it must be read before the 6 is written; StartFishing later
  // overwrites the value with 0.
  oldtr = d->props->targetr;
  d->props->targetr = 6.0f;
  SetDolphinStatus(d, DelfinAnim::TOTARGET);
  SetTarget(d, 0);
}

void KJGameFisher::StartFishing() {
  TRSetState(this, status, 1, "status");
  DelfinAnim *d = Dolphin();
  KJGameFisherProps *t = Props();
  if (!d || !d->props || !t) return;
  d->props->targetr = 0.0f;
  SetDolphinStatus(d, DelfinAnim::TOTARGET);
  KJGameCoach *c = Coach();
  const auto *ct = c ? CBTemplate<KJGameCoachProps>(c, KJGameCoachFactoryInstance) : nullptr;
  // fishcolor is still set here, because the coach resets it only at the hand-over. It picks the
  // point where this fisher looks for the school.
  SetTarget(d, ct ? CBListId(t->points, ct->fishcolor) : 0);
}

void KJGameFisher::EndFishing() {
  TRSetState(this, status, 0, "status");
  DelfinAnim *d = Dolphin();
  if (!d) return;
  SetTarget(d, 0);
  if (d->props) d->props->targetr = oldtr;
  // A talking dolphin keeps its TALK status and gets IDLE in oldstatus instead, so the end of the
  // game does not cut off its talk.
  if (d->status != DelfinAnim::TALK)
    SetDolphinStatus(d, DelfinAnim::IDLE);
  else
    d->oldstatus = DelfinAnim::IDLE;
  d->SetInMouthCounter(1);
  d->SetGoal();
}

void KJGameFisher::SensorBit(bool set) {
  DelfinAnim *d = Dolphin();
  VKBrick *m = d ? static_cast<VKBrick *>(d->model.Get()) : nullptr;
  if (!m) return;
  for (VKPrim *p = m->GetFirstPrim(); p; p = p->GetNext()) {
    if (!set)
      p->m_SensorGroup.m_Value &= ~0x200;
    else if (!(p->m_AttackGroup.m_Value & 0x80000))
      p->m_SensorGroup.m_Value |= 0x200;
  }
  m->CalcPrimGroups();
}

// Must not run on a fisher that already follows: oldPath would be overwritten with the player's ID
// and the earlier target lost. Callers therefore rule out status 3 first.
void KJGameFisher::StartFollowZuvo() {
  TRSetState(this, status, 3, "status");
  utkozes = 1;
  DelfinAnim *d = Dolphin();
  if (!d) return;
  SetDolphinStatus(d, DelfinAnim::IMITATE);
  // Teleport2Zuvo does nothing from status2 3 upwards, so this reset has to come before that call.
  d->status2 = 0;
  oldPath = d->props ? (int32_t)d->props->target : 0;
  SetTarget(d, trZuvo ? trZuvo->GetID() : 0);
  SensorBit(false);
  Teleport2Zuvo();
}

void KJGameFisher::StopFollowZuvo() {
  TRSetState(this, status, 0, "status");
  utkozes = 0;
  DelfinAnim *d = Dolphin();
  if (d) {
    SetDolphinStatus(d, DelfinAnim::IDLE);
    d->kerulFlag = 1;
    SetTarget(d, oldPath);
    d->SetGoal();
  }
  // The sensor bit stays off for now; Execute sets it again once the dolphin is more than 5 units
  // from the player.
  setPrim = 1;
}

void KJGameFisher::Teleport2Zuvo() {
  DelfinAnim *d = Dolphin();
  VKModel *m = d ? static_cast<VKModel *>(d->model.Get()) : nullptr;
  if (!d || !d->parent || !trZuvo || d->status2 >= 3) return;
  // A dolphin in view is not moved, so the player does not see it jump.
  if (m && vkpGame && vkpGame->IsVisible(m->GetModelExtent(), m->GetAbsMatrix())) return;
  const VKMatrix w = trZuvo->GetAbsMatrix();
  const VKVect tv = d->props ? d->props->targetVect.m_Value : VKVect{};
  VKVect off;
  // The offset is given in the player's own axes and turned into world axes. With targetVect (2,
  // 1) and an unturned, unscaled player at (10, 0, 30), the dolphin lands at (12, 1, 35).
  w.Trf3x3(VKVect{tv.x, tv.y, 5.0f, 0}, off);
  const VKVect p{w.t.x + off.x, w.t.y + off.y, w.t.z + off.z, w.t.w};
  d->parent->mtx.m_Value = w;
  d->parent->mtx.m_Value.t = p;
  d->parent->m_Pos = VKVect{p.x, p.y, p.z, 0};
  d->parent->InvalidatePos(0);
  TRTrace("kj fisher %d teleports to %g %g %g", (int)GetID(), (double)p.x, (double)p.y, (double)p.z);
}

void KJGameFisher::Talk(int32_t k, bool direct) {
  KJGameFisherProps *t = Props();
  DelfinAnim *d = Dolphin();
  if (t) CBTalk(CBActorOf(d), t->dialog + k, direct, d);
}

void KJGameFisher::OtherFollows() {
  KJGameFisher *o = Other();
  if (o && o->status != 3) o->StartFollowZuvo();
}

void KJGameFisher::Execute() {
  KJGameFisherProps *t = Props();
  DelfinAnim *d = Dolphin();
  if (!t || !d || !d->parent) return;
  VKBrick *me = d->parent;
  switch (status) {
    case 0:
      if (setPrim == 1 && trZuvo && std::sqrt(Dist2(me, trZuvo)) > 5.0f) {
        SensorBit(true);
        setPrim = 0;
      }
      // The request waits until the player is under control, has an air flag of 0 and is within 20
      // units; clearing talkZuvo makes it count once.
      if (talkZuvo == 1 && TRPlayerControlled() && TRPlayerAirFlag() == 0 && trZuvo &&
          std::sqrt(Dist2(me, trZuvo)) < 20.0f) {
        TRSetState(this, status, 31, "status");
        Talk(9, false);
        OtherFollows();
        talkZuvo = 0;
        CBTaskDone(3);
      }
      return;
    case 1: {
      if (d->status != DelfinAnim::TOTARGET || !vkpGame || !GetOwner()) return;
      KJGameCoach *c = Coach();
      if (!c) return;
      VKSphere s;
      s.c = TRWorldPos(GetOwner());
      s.r = t->dist;
      for (VKBrick *b = vkpGame->GetRoot()->Within(s, nullptr); b; b = b->GetChain()) {
        if (!b->IsDerivedFrom(TRFishReference::Factory()->m_nType)) continue;
        auto *ctrl = TRFirstActAs<TRFishCtrl>(b, TRFishCtrl::Factory()->m_nType);
        if (!ctrl || !ctrl->m_Clones) continue;
        int32_t slot = -1;
        // Only the first slot with a model is looked at. If its sonar group differs, the search
        // moves on to the next brick, and with no match at all it is repeated in a later Execute.
        for (int32_t i = 0; i < ctrl->m_Number && slot < 0; i++)
          if (ctrl->m_Clones[i].modelp) slot = i;
        if (slot < 0) continue;
        VKModel *m = ctrl->m_Clones[slot].modelp;
        if (!m->IsDerivedFrom(TRModelFactoryInstance.m_nType) ||
            (uint32_t)static_cast<TRModel *>(m)->m_SonarGroup.m_Value != c->oldDiecount)
          continue;
        SetDolphinStatus(d, DelfinAnim::TOTARGET);
        SetTarget(d, m->GetID());
        // Slot and controller are kept because the catch must later take the fish out of the
        // school's list.
        fishModelNum = slot;
        fishCtrlAct = VKHandleOf(ctrl);
        TRSetState(this, status, 11, "status");
        return;
      }
      return;
    }
    case 11: {
      VKBrick *fishb = d->props ? TRBrickOf(d->props->target, VKModel::Factory()->m_nType) : nullptr;
      // The limit is squared, so it means about 0.71 units: a distance of 0.7 (0.49) is a catch,
      // 0.75 (0.5625) is not.
      if (!fishb || Dist2(fishb, me) >= 0.5f) return;
      auto *fm = static_cast<VKModel *>(fishb);
      fm->SetFlag(VKF_RESIDENT);
      fm->ClrFlag(VKF_AUTOMATIC);
      float sx, sy, sz;
      // The scale is read before the matrix is reset and then put back; otherwise a scaled fish
      // would change size in the mouth.
      fm->mtx.m_Value.GetScale(sx, sy, sz);
      fm->mtx.m_Value.MakeIdentity();
      fm->mtx.m_Value.Scale(sx, sy, sz);
      fm->InvalidatePos(0);
      // With both groups at 0 the carried fish takes no part in attack or sensor tests. Its sonar
      // group is left alone, since the hand-over compares it.
      for (VKPrim *p = fm->GetFirstPrim(); p; p = p->GetNext()) {
        p->m_AttackGroup.m_Value = 0;
        p->m_SensorGroup.m_Value = 0;
      }
      fm->CalcPrimGroups();
      d->SetInMouth(fm, -1);
      auto *ctrl = VKHandleGetAs<TRFishCtrl>(fishCtrlAct, TRFishCtrl::Factory()->m_nType);
      // The school gives the fish up, so a later search cannot find it in this slot. Handle and
      // range are checked because the controller may have gone since the chase began.
      if (ctrl && ctrl->m_Clones && fishModelNum >= 0 && fishModelNum < ctrl->m_Number)
        ctrl->m_Clones[fishModelNum].modelp = nullptr;
      if (ctrl && ctrl->Props()) TRPlaySound(ctrl->Props()->m_DieSndID, 0);
      TRTrace("kj fisher %d catches %d", (int)GetID(), (int)fm->GetID());
      SetDolphinStatus(d, DelfinAnim::TOTARGET);
      SetTarget(d, t->coach);
      // Execute does nothing in status 2; the coach's IsBringFishBack ends the trip.
      TRSetState(this, status, 2, "status");
      return;
    }
    case 3: {
      // SmallWhaleFree sets utkozes to 0 to switch this bump test off during its scene.
      if (utkozes != 1 || !vkpGame) return;
      VKBrick *m = d->model.Get();
      if (!m || !vkpGame->CheckColliAttacking(m, 1, VKCOLI_SEARCH, 14)) return;
      KJGameFisher *o = Other();
      DelfinAnim *od = o ? o->Dolphin() : nullptr;
      // A bump while either dolphin is in the air is ignored, and both go on following.
      if (!o || d->airstatus != 0 || (od && od->airstatus != 0)) return;
      if (dlgactptr) {
        dlgactptr->stopdialog = 1;
        dlgactptr->showtime = 0;
      }
      TRSendPlayer(TRMSG_CTL1);
      TRTrace("kj fisher %d bumps: following ends", (int)GetID());
      StopFollowZuvo();
      if (o->status == 3 || o->status == 31) o->StopFollowZuvo();
      return;
    }
    case 31:
      // Status 31 holds this fisher until its own talk is over; the partner started by
      // OtherFollows does not wait.
      if (d->status == DelfinAnim::TALK) return;
      StartFollowZuvo();
      return;
    default:
      return;
  }
}

int KJGameFisher::GetSonar() {
  KJGameFisherProps *t = Props();
  if (!t) return -1;
  // A sonar hit on a follower releases both fishers without a line, whatever the chapter.
  if (status == 3) {
    StopFollowZuvo();
    if (KJGameFisher *o = Other()) o->StopFollowZuvo();
    return 0;
  }
  const int32_t chapter = CBChapter(t->cbAction);
  const char kj = CBKey(CB_KJ_STATUS);
  if (chapter == 1) {
    if (CBKey(CB_BW_DIAL) != '0') {
      Talk(9, false);
      TRSetState(this, status, 31, "status");
      OtherFollows();
    } else if (CBKey(CB_MW_DIAL) == '1') {
      Talk(8, false);
    } else {
      Talk(t->fisherNum == 1 ? 6 : 7, false);
    }
    return 0;
  }
  if ((chapter == 0 || chapter == 2) && kj == '1') {
    KJGameCoach *c = Coach();
    // An answer of -3 means the player already holds a fish of the wanted kind, which changes the
    // line from 2 to 3.
    const int32_t holds = TRSendInt(trZuvo, TRMSG_CARRIED, c ? (int32_t)c->oldDiecount : 0);
    if (holds == -3)
      Talk(3, false);
    else
      Talk(2, true);
    return 0;
  }
  if (chapter == 0) {
    if (kj == '0') {
      Talk(0, false);
    } else if (kj == '2' && CBKey(CB_KJ_WON) == '0') {
      Talk(4, false);
      CBSetKey(CB_KJ_WON, '1');
    } else if (kj == '2') {
      Talk(5, true);
      StartFollowZuvo();
      OtherFollows();
    } else if (kj == '3') {
      Talk(1, false);
    }
    return 0;
  }
  if (chapter == 2) {
    switch (CBKey(CB_WINGMEN_STATUS)) {
      case '0':
        Talk(10, false);
        CBSetKey(CB_WINGMEN_STATUS, '1');
        break;
      case '1':
        Talk(11, false);
        CBSetKey(CB_WINGMEN_STATUS, '2');
        TRSetState(this, status, 31, "status");
        OtherFollows();
        break;
      case '2':
        TRSetState(this, status, 31, "status");
        OtherFollows();
        break;
      default:
        break;
    }
  }
  return 0;
}
