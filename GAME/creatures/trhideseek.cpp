// The hide-and-seek side quest.
#include "GAME/creatures/trhideseek.h"

#include "GAME/core/creaturekit.h"
#include "GAME/core/gamemsg.h"
#include "GAME/core/statetrace.h"
#include "GAME/core/trutil.h"
#include "GAME/creatures/trcompanion.h"
#include "GAME/creatures/vollctrl.h"
#include "GAME/player/player.h"
#include "VK/vkcoli.h"
#include "VK/vkgame.h"
#include "VK/vksstor.h"

namespace {
// Each act here steers one dolphin and shares progress with the others through one stored byte.
// OnActivate turns the dolphin id into a handle; Execute then looks the dolphin up and reads the
// byte again on each call. In the hiders, a talk only picks the next dialogue and arms m_Go, and
// the movement starts in the first Execute after the talk has ended. A finished hider sets its bit
// with TRSetNagging, and TRNaggingDaroder chooses its lines from those bits. m_Go restarts at
// activation, so only the byte carries progress from one activation to the next.
VKBrickFactory *ActorOwner() { return &TRActorFactoryInstance; }
// The three found bits must stay adjacent and just above kHeard: TRNaggingDaroder::Execute shifts
// the byte right by one to read them as a number from 0 to 7.
constexpr uint8_t kHeard = 0x1, kFound1 = 0x2, kFound2 = 0x4, kFound3 = 0x8;

void StopPlayer() {
  TRSendPlayer(TRMSG_STOP);
  TRSendPlayer(TRMSG_CTL0);
  TRSendPlayer(TRMSG_LEVEL);
}
void SetStatus(DelfinAnim *d, int32_t s) {
  if (d) TRSetState(d, d->status, s, "status");
}
}  // namespace

// Each FIELDS list is expanded here for registration and for the defaults, and in the header for
// the declarations, so a new field belongs in the list alone.
#define TR_HIDESEEK_DEFINE(Cls, FIELDS)                                      \
  VKActFactoryOf<Cls, Cls##Props> Cls##FactoryInstance(#Cls, ActorOwner);  \
  VK_REGISTER_TEMPLATE_FIELDS(Cls, FIELDS)                                 \
  Cls##Props::Cls##Props() { FIELDS(VK_FIELD_DEFAULT) }                    \
  VKActFactory *Cls::GetActFactory() { return &Cls##FactoryInstance; }
TR_HIDESEEK_DEFINE(TRNaggingDaroder, TR_NAGGING_FIELDS)
TR_HIDESEEK_DEFINE(TRHide1Daroder, TR_HIDE1_FIELDS)
TR_HIDESEEK_DEFINE(TRHide2Daroder, TR_HIDE2_FIELDS)
TR_HIDESEEK_DEFINE(TRHide3Daroder, TR_HIDE3_FIELDS)
#undef TR_HIDESEEK_DEFINE

uint8_t TRNagging() {
  uint8_t b = 0;
  if (!vkStorage.Restore("Nagging", 1, &b, 1)) b = 0;
  return b;
}

// Bits are only added: 0x3 stored and 0x4 passed gives 0x7. A flag cannot be cleared through this
// function.
void TRSetNagging(uint8_t bits) {
  const uint8_t old = TRNagging();
  const uint8_t b = (uint8_t)(old | bits);
  vkStorage.Backup("Nagging", 1, 1, &b);
  if (b != old) TRTrace("nagging 0x%x", (unsigned)b);
}

// --- shared -----------------------------------------------------------------------------------

DelfinAnim *TRHideSeekAct::Dolphin() const {
  return VKHandleGetAs<DelfinAnim>(m_DaroderAct, DelfinAnimFactoryInstance.m_nType);
}

bool TRHideSeekAct::TakeDolphin(int32_t id) {
  VKAct *d = TRActOf(id, DelfinAnimFactoryInstance.m_nType);
  // The handle is overwritten even on failure, so a refused activation does not keep the dolphin
  // of an earlier one.
  m_DaroderAct = d ? VKHandleOf(d) : 0;
  if (!d) TRRefuse(this, "no DelfinAnim");
  return d != nullptr;
}

void TRHideSeekAct::StartPath(int32_t path) {
  DelfinAnim *d = Dolphin();
  if (!d) return;
  // The path is written into the dolphin's props and stays there, so a later StartPath(0) follows
  // the last path set.
  if (path && d->props) d->props->path = path;
  SetStatus(d, DelfinAnim::PATH);
  d->pathPoint = -1;
  d->SetGoal();
}

void TRHideSeekAct::MaxSpeed(float factor) {
  // The factor applies to the speed in the props, not to the current one, so calls do not add up
  // and MaxSpeed(1.0f) brings back the normal speed. Without props the base is 0.2, and a factor
  // of 3 gives 0.6.
  if (DelfinAnim *d = Dolphin()) d->SetMaxSpeed(factor * (d->props ? (float)d->props->maxspeed : 0.2f));
}

// Only template data is written: the translation of the parent's matrix, with its rotation kept,
// and the status. The live status is left to the caller.
void TRHideSeekAct::ParkAtMother(int32_t motherPos) {
  DelfinAnim *d = Dolphin();
  VKBrick *m = TRBrickOf(motherPos);
  if (!d) return;
  if (!m) {
    TRTrace("%s %d: no mother brick %d", GetActFactory()->GetClassName(), (int)GetID(), (int)motherPos);
    return;
  }
  const VKVect p = TRWorldPos(m);
  if (VKBrickProps *pt = d->parent ? d->parent->GetProps() : nullptr) {
    VKVect &t = pt->mtx.m_Value.t;
    t.x = p.x;
    t.y = p.y;
    t.z = p.z;
  }
  if (d->props) d->props->status = DelfinAnim::IDLE;
}

int32_t TRHideSeekAct::Next() const { return TRDolphinDialog(Dolphin()); }
void TRHideSeekAct::SetNext(int32_t dialog) { TRSetDolphinDialog(Dolphin(), dialog); }
bool TRHideSeekAct::Talking() const {
  DelfinAnim *d = Dolphin();
  return d && d->status == DelfinAnim::TALK;
}

// --- the nagging dolphin --------------------------------------------------------------------

void TRNaggingDaroder::OnActivate() {
  TakeDolphin(VKTemplateOf<TRNaggingDaroderProps>(this, TRNaggingDaroderFactoryInstance).m_DaroderAct);
}

void TRNaggingDaroder::Execute() {
  const auto &t = VKTemplateOf<TRNaggingDaroderProps>(this, TRNaggingDaroderFactoryInstance);
  if (!Dolphin()) return;
  // A byte of 0xB gives 5: the first and third hiders are found, so two bits are set and the next
  // line is m_Dialog1 + 3. With 0 the dialogue is left alone.
  const int c = (TRNagging() >> 1) & 7;
  if (Talking()) {
    if (c == 1 || c == 2 || c == 4) SetNext(t.m_Dialog1 + 2);
    if (c == 3 || c == 5 || c == 6) SetNext(t.m_Dialog1 + 3);
    if (c == 7) SetNext(t.m_Dialog1 + 4);
    // Once a hider is found, the lines above have already moved the dialogue on, so this matches
    // only while c is 0.
    if (Next() == t.m_Dialog1) TRSetNagging(kHeard);
    return;
  }
  // The closing line is chosen during a talk, so the reward waits until that talk is over.
  if (c != 7 || Next() != t.m_Dialog1 + 4) return;
  if (VKBaseProps *rt = t.m_Reward && vkpGame ? vkpGame->GetMapObj(t.m_Reward) : nullptr) {
    // This point is reached in every later frame too; testing the flag first limits the trace to
    // the change.
    if (!rt->IsOnFlag(VKF_ACTIVE)) TRTrace("nagging dolphin %d reward %d", (int)GetID(), (int)t.m_Reward);
    rt->SetFlag(VKF_ACTIVE);
  }
}

// --- the first hider ------------------------------------------------------------------------

void TRHide1Daroder::OnActivate() {
  const auto &t = VKTemplateOf<TRHide1DaroderProps>(this, TRHide1DaroderFactoryInstance);
  if (!TakeDolphin(t.m_DaroderAct)) return;
  if (TRNagging() & kFound1) SetNext(t.m_Dialog1 + 2);
  m_Go = 0;
}

void TRHide1Daroder::Execute() {
  const auto &t = VKTemplateOf<TRHide1DaroderProps>(this, TRHide1DaroderFactoryInstance);
  DelfinAnim *d = Dolphin();
  if (!d) return;
  const uint8_t b = TRNagging();
  if (Talking()) {
    // A talk held before the nagging dolphin was heard changes nothing. Moving the dialogue on
    // makes this test fail in the remaining frames of the same talk.
    if ((b & kHeard) && !(b & kFound1) && Next() == t.m_Dialog1) {
      SetNext(t.m_Dialog1 + 1);
      m_Go = 1;
    }
    return;
  }
  if (m_Go == 1) {
    StartPath(0);
    MaxSpeed(3.0f);
    m_Go = 2;
  } else if (m_Go == 2 && d->status != DelfinAnim::PATH && d->status != DelfinAnim::TALK) {
    // The bit is set only when the swim has ended, so an escape cut short by a new activation has
    // to be played again.
    TRSetNagging(kFound1);
    MaxSpeed(1.0f);
    ParkAtMother(t.m_MotherPos);
    m_Go = 0;
  }
}

// --- the second hider -----------------------------------------------------------------------

void TRHide2Daroder::OnActivate() {
  const auto &t = VKTemplateOf<TRHide2DaroderProps>(this, TRHide2DaroderFactoryInstance);
  if (!TakeDolphin(t.m_DaroderAct)) return;
  if (TRNagging() & kFound2) {
    SetNext(t.m_Dialog1 + 2);
  } else if (GetOwner()) {
    const VKVect o = TRWorldPos(GetOwner());
    // The box is moved to world coordinates once, at the owner's place at activation: -10 to 10
    // with the owner at 100 becomes 90 to 110. It must not follow the owner, or leaving it could
    // not be detected.
    m_Box = t.m_Box.m_Value;
    m_Box.minx += o.x;
    m_Box.miny += o.y;
    m_Box.minz += o.z;
    m_Box.maxx += o.x;
    m_Box.maxy += o.y;
    m_Box.maxz += o.z;
  }
  m_Go = 0;
}

void TRHide2Daroder::Execute() {
  const auto &t = VKTemplateOf<TRHide2DaroderProps>(this, TRHide2DaroderFactoryInstance);
  DelfinAnim *d = Dolphin();
  if (!d) return;
  const uint8_t b = TRNagging();
  if (Talking()) {
    if (!(b & kHeard)) return;
    if (b & kFound2) {
      SetNext(t.m_Dialog1 + 2);
    } else {
      // The current dialogue is not tested here, so any talk before the find arms the escort
      // again, even after the dolphin was lost.
      SetNext(t.m_Dialog1 + 1);
      m_Go = 1;
    }
    return;
  }
  if (m_Go == 1) {
    SetStatus(d, DelfinAnim::ESCORT);
    d->SetGoal();
    MaxSpeed(5.0f);
    m_Go = 2;
    return;
  }
  if (m_Go != 2 || d->status != DelfinAnim::ESCORT || !GetOwner()) return;
  const VKVect h = TRWorldPos(GetOwner());
  // Leaving the box ends the escort but keeps m_Go at 2. The status test above then blocks the
  // search for the mother until a new talk sets m_Go to 1.
  if (!m_Box.Inside(h)) {
    SetStatus(d, DelfinAnim::IDLE);
    d->SetGoal();
    MaxSpeed(1.0f);
    return;
  }
  VKBrick *mother = TRBrickOf(t.m_MotherPos);
  if (!mother) return;
  const VKVect m = TRWorldPos(mother);
  // The distance is squared, so the dolphin must come within about 75.5 units of the mother.
  if ((m - h).GetLength2() >= 5700.0f) return;
  TRSetNagging(kFound2);
  d->move.SetBase(m);
  SetStatus(d, DelfinAnim::IDLE);
  d->SetGoal();
  MaxSpeed(1.0f);
  ParkAtMother(t.m_MotherPos);
  m_Go = 0;
}

// --- the third hider ------------------------------------------------------------------------

void TRHide3Daroder::OnActivate() {
  const auto &t = VKTemplateOf<TRHide3DaroderProps>(this, TRHide3DaroderFactoryInstance);
  if (!TakeDolphin(t.m_DaroderAct)) return;
  if (TRNagging() & kFound3) {
    m_Go = 6;
    SetNext(t.m_Dialog1 + 6);
  } else {
    m_Go = 0;
  }
  m_Touched = m_IsStat = m_Cnt = 0;
  // TakeDolphin has just succeeded, so the pointer is not tested. The actor is saved because the
  // flights set dialogact to 0 and it must be put back afterwards.
  m_Dialogact = Dolphin()->DialogActor();
}

// m_Go runs through 0 waiting, 1 flight armed, 2 fleeing, 4 caught, 5 swimming to the mother and 6
// found. A talk in state 6 starts another chase: 7 armed, 8 fleeing, 9 caught, then 6 again.
// States 0 and 6 do nothing outside a talk.
void TRHide3Daroder::Execute() {
  const auto &t = VKTemplateOf<TRHide3DaroderProps>(this, TRHide3DaroderFactoryInstance);
  DelfinAnim *d = Dolphin();
  if (!d) return;
  const uint8_t b = TRNagging();
  if (m_Cnt != 0) m_Cnt--;
  auto setActor = [&](int32_t a) {
    if (d->props) d->props->dialogact = a;
  };
  // Turns a touch into a talk. The actor is put back before SetNext, which writes that actor's
  // dialogue, and the touch is used up at the end.
  auto catchTalk = [&](int32_t dialog) {
    SetStatus(d, DelfinAnim::TALK);
    d->status2 = 0;
    StopPlayer();
    if (GetOwner()) {
      const VKVect o = TRWorldPos(GetOwner());
      TRSendPoint(trZuvo, TRMSG_TURN, VKVect{o.x, o.y, o.z, 0});
    }
    d->SetGoal();
    setActor(m_Dialogact);
    SetNext(dialog);
    m_Touched = 0;
  };
  if (Talking()) {
    // m_IsStat limits this setup to once per talk; it is cleared below as soon as the dolphin no
    // longer talks.
    if (m_Go == 0 && m_IsStat == 0) {
      if (d->parent && d->parent->IsOnFlag(VKF_AUTOMATIC)) {
        d->residentflag = 1;
        TRResidentOwner(d->parent, true);
      }
      d->status2 = 1;
      d->kerulFlag = 0;
      if (d->parent) d->parent->m_Speed = 0;
      m_IsStat = 1;
    }
    if (!(b & kHeard)) return;
    if (b & kFound3) {
      // Only state 6 moves on, so the talk after a second catch leaves m_Go at 9.
      if (m_Go == 6) m_Go = 7;
      return;
    }
    if (Next() == t.m_Dialog1) SetNext(t.m_Dialog1 + 1);
    if (m_Go == 0) m_Go = 1;
    return;
  }
  m_IsStat = 0;
  switch (m_Go) {
    case 1:
      StartPath(t.m_RockPath);
      MaxSpeed(4.0f);
      setActor(0);
      m_Go = 2;
      return;
    case 2:
      // The path ended without a catch: back to state 0, where the next talk starts the chase
      // again.
      if (d->status != DelfinAnim::PATH) {
        d->SetNothing();
        d->SetMaxSpeed(0);
        setActor(m_Dialogact);
        m_Go = 0;
      } else if (m_Touched) {
        catchTalk(t.m_Dialog1 + 3);
        m_Go = 4;
      }
      return;
    case 4:
      StartPath(t.m_Path);
      MaxSpeed(3.0f);
      SetNext(t.m_Dialog1 + 4);
      m_Go = 5;
      return;
    case 5:
      if (d->status == DelfinAnim::PATH || d->status == DelfinAnim::TALK) return;
      TRSetNagging(kFound3);
      SetNext(t.m_Dialog1 + 5);
      MaxSpeed(1.0f);
      ParkAtMother(t.m_MotherPos);
      m_Go = 6;
      return;
    case 7:
      StartPath(t.m_MotherPath);
      // Touches are ignored until 60 further Execute calls have counted this down, which gives the
      // dolphin a head start.
      m_Cnt = 60;
      MaxSpeed(5.0f);
      setActor(0);
      m_Go = 8;
      return;
    case 8:
      // An escape leads to dialogue + 6; a catch plays + 7 and leaves + 5 for later. Both end in
      // state 6, so the chase can be repeated.
      if (d->status != DelfinAnim::PATH) {
        SetStatus(d, DelfinAnim::IDLE);
        d->SetGoal();
        MaxSpeed(1.0f);
        setActor(m_Dialogact);
        SetNext(t.m_Dialog1 + 6);
        m_Go = 6;
      } else if (m_Touched) {
        catchTalk(t.m_Dialog1 + 7);
        MaxSpeed(1.0f);
        m_Go = 9;
      }
      return;
    case 9:
      SetStatus(d, DelfinAnim::IDLE);
      d->SetGoal();
      SetNext(t.m_Dialog1 + 5);
      m_Go = 6;
      return;
    default:
      return;
  }
}

// Only records the touch; Execute acts on it in its next call outside a talk.
void TRHide3Daroder::OnAutoCollision(VKColiInfo *info, int) {
  if (!info || !(info->common_group & 0x80210) || !GetOwner()) return;
  bool counts = false;
  if (m_Go == 2) {
    VKBrickProps *ot = GetOwner()->GetProps();
    const VKVect home = ot ? ot->mtx.m_Value.t : TRWorldPos(GetOwner());
    const VKVect w = TRWorldPos(GetOwner());
    const float dx = w.x - home.x, dy = w.y - home.y, dz = w.z - home.z;
    // In the first chase the owner must be more than 10 units from its template position. Offsets
    // of 6 and 8 give exactly 100 and do not count yet. Without a template the distance is 0 and
    // no touch counts.
    counts = dx * dx + dy * dy + dz * dz > 100.0f;
  } else if (m_Go == 8) {
    counts = m_Cnt == 0;
  }
  if (counts) m_Touched = 1;
}
