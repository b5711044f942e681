// The pillar race.
#include "GAME/creatures/trspinner.h"

#include "GAME/core/creaturekit.h"
#include "GAME/core/gamemsg.h"
#include "GAME/core/statetrace.h"
#include "GAME/core/trmicro.h"
#include "GAME/core/trutil.h"
#include "GAME/creatures/trcompanion.h"
#include "GAME/creatures/trlod.h"
#include "GAME/creatures/vollctrl.h"
#include "GAME/player/camera.h"
#include "GAME/player/ctrl.h"
#include "GAME/player/player.h"
#include "VK/vkgame.h"
#include "VK/vkinput.h"
#include "VK/vksector.h"
#include "VK/vksfx.h"

namespace {
// Runs the race as a state machine in which Execute branches on m_Status: 0 idle, 1 end of talk, 2
// and 3 fetching fish, 4 and 41 start line and countdown, 5 race, then back to 0, by way of 6 and
// 7 when the player has won or been put out. SelectAFish and GetAFish share m_FishIx, where -1
// means that no fish is chosen. SetAuto, StartRace and ControlRace keep the player's part in
// m_ZuvoToo, m_Auto and m_Pillar. OnActivate has to fill the handles, boxes and inverse matrices
// before any of this can work.
VKBrickFactory *ActorOwner() { return &TRActorFactoryInstance; }
constexpr int32_t kIdleFrames = 900;

DelfinAnim *DolphinOf(VKHandle h) { return VKHandleGetAs<DelfinAnim>(h, DelfinAnimFactoryInstance.m_nType); }
int32_t Fps() { return (int32_t)vkActFrameRate; }
// StartRace sends the matching TRMSG_CTL1 once the auto-move has arrived.
void StopPlayer() {
  TRSendPlayer(TRMSG_STOP);
  TRSendPlayer(TRMSG_CTL0);
  TRSendPlayer(TRMSG_LEVEL);
}
// Squared distance, so the limits it is compared with are squares too: 0.25 means half a unit.
float Dist2(VKBrick *a, VKBrick *b) { return (TRWorldPos(a) - TRWorldPos(b)).GetLength2(); }
void SetStatus(DelfinAnim *d, int32_t s) {
  if (d) TRSetState(d, d->status, s, "status");
}
// Without props the speed falls back to 0.2, which StartRace turns into 1.0 with its factor of 5.
float PropMaxSpeed(const DelfinAnim *d) { return d && d->props ? (float)d->props->maxspeed : 0.2f; }
}  // namespace

VKActFactoryOf<TRSpinnerDaroder, TRSpinnerDaroderProps> TRSpinnerDaroderFactoryInstance("TRSpinnerDaroder",
                                                                                      ActorOwner);
VK_REGISTER_TEMPLATE_FIELDS(TRSpinnerDaroder, TR_SPINNER_FIELDS)
TRSpinnerDaroderProps::TRSpinnerDaroderProps() { TR_SPINNER_FIELDS(VK_FIELD_DEFAULT) }
TRSpinnerDaroder::TRSpinnerDaroder() {
  mxs.MakeIdentity();
  mx1 = mx2 = mx3 = mx4 = mxs;
}
VKActFactory *TRSpinnerDaroder::GetActFactory() { return &TRSpinnerDaroderFactoryInstance; }
VKActFactory *TRSpinnerDaroder::Factory() { return &TRSpinnerDaroderFactoryInstance; }

// Looked up from the handle at each call, so the result can become null during a race; Execute
// tests both dolphins before it runs a state.
DelfinAnim *TRSpinnerDaroder::A() const { return DolphinOf(m_DaroderAct); }
DelfinAnim *TRSpinnerDaroder::B() const { return DolphinOf(m_DaroderActB); }

// Moves the world point into the sector's own frame, so a turned sector still gets an exact test
// against an axis-aligned box.
int TRSpinnerDaroder::InBox(const VKVect &p, const VKMatrix &inv, const VKBox &box) {
  VKVect q;
  inv.Trf(p, q);
  return box.Inside(q);
}

void TRSpinnerDaroder::OnActivate() {
  const auto &t = VKTemplateOf<TRSpinnerDaroderProps>(this, TRSpinnerDaroderFactoryInstance);
  VKAct *a = TRActOf(t.m_DaroderAct, DelfinAnimFactoryInstance.m_nType);
  VKAct *b = TRActOf(t.m_DaroderActB, DelfinAnimFactoryInstance.m_nType);
  if (!a || !b) {
    TRRefuse(this, "a racing dolphin is no DelfinAnim");
    return;
  }
  m_DaroderAct = VKHandleOf(a);
  m_DaroderActB = VKHandleOf(b);
  m_Count = kIdleFrames;
  m_Status = m_Pillar = m_Pillars = m_ZuvoToo = m_Auto = 0;
  m_Winner = -1;
  m_FishIx = -1;
  // Read before Execute can write 0 into the dolphins' dialogact; SetActors later puts this value
  // back into both of them.
  m_DialogActor = A()->DialogActor();
  // The box and matrix are reset first, so a failed lookup leaves the empty box and not the one of
  // an earlier activation.
  auto sector = [&](int32_t id, VKBox &box, VKMatrix &inv, bool optional) {
    box = VKBox{};
    inv.MakeIdentity();
    auto *s = TRBrickAs<VKSector>(id, VKSectorFactoryInstance.m_nType);
    if (!s) {
      // A required sector is reported whenever it is missing. The optional one is reported just
      // when its id names an existing object of another type; id 0 stays silent.
      if (!optional || (id && VKBase::GetObj(id))) TRTrace("spinner %d: no sector %d", (int)GetID(), (int)id);
      return;
    }
    box.minx = s->minx;
    box.miny = s->miny;
    box.minz = s->minz;
    box.maxx = s->maxx;
    box.maxy = s->maxy;
    box.maxz = s->maxz;
    // The inverse is taken once here, so a sector that moves later is still tested at its old
    // place.
    inv.Invert(s->GetAbsMatrix());
  };
  sector(t.m_StartPillar, m_StartBox, mxs, false);
  sector(t.m_Pillar1, m_Box1, mx1, false);
  sector(t.m_Pillar2, m_Box2, mx2, false);
  sector(t.m_Pillar3, m_Box3, mx3, false);
  sector(t.m_Pillar4, m_Box4, mx4, true);
  SetNext(t.m_Dialog1);
}

// Execute may have left 0 in the dolphins' props, which outlasts this act unless it is undone
// here.
void TRSpinnerDaroder::OnDeactivate() { SetActors(m_DialogActor); }

void TRSpinnerDaroder::SetActors(int32_t actor) {
  for (DelfinAnim *d : {A(), B()})
    if (d && d->props) d->props->dialogact = actor;
}

void TRSpinnerDaroder::SetNext(int32_t dialog) {
  for (DelfinAnim *d : {A(), B()}) TRSetDolphinDialog(d, dialog);
}

void TRSpinnerDaroder::Drawing(const TRSpinnerDaroderProps &t, int32_t on) {
  if (auto *cp = TRBrickAs<TRCamDrawPoint>(t.m_Campos, TRCamDrawPoint::Factory()->m_nType)) cp->m_Drawing = on;
}

TRMultiReference *TRSpinnerDaroder::Group(const TRSpinnerDaroderProps &t) const {
  return TRBrickAs<TRMultiReference>(t.m_FishRef, TRMultiReference::Factory()->m_nType);
}

// A nonzero "which" means dolphin A, 0 means B. Target and status are written first so that both
// are in place when SetGoal runs.
void TRSpinnerDaroder::ChangeToTarget(int32_t id, int which) {
  DelfinAnim *d = which ? A() : B();
  if (!d) return;
  if (d->props) d->props->target = id;
  SetStatus(d, DelfinAnim::TOTARGET);
  d->SetGoal();
}

// Keeps the chosen fish while its model exists, otherwise takes the lowest clone index that still
// has one and sends the dolphin there. Returns 0 with m_FishIx at -1 when there is none. Keeping a
// fish does not set the target again.
int TRSpinnerDaroder::SelectAFish(const TRSpinnerDaroderProps &t, VKBrick *, int which) {
  TRMultiReference *g = Group(t);
  TRMultiLODAct *ctrl = g ? g->m_Act : nullptr;
  if (!ctrl || !ctrl->m_Clones) {
    m_FishIx = -1;
    return 0;
  }
  if (m_FishIx != -1 && m_FishIx < ctrl->m_Number && ctrl->m_Clones[m_FishIx].modelp) return 1;
  auto *gt = static_cast<TRMultiReferenceProps *>(g->GetProps());
  // The scan is cut to the shorter of the two counts: m_Number 8 with a table of 5 looks at clones
  // 0 to 4. Props of another type give 0, so nothing is scanned.
  int32_t n = gt && gt->IsDerivedFrom(TRMultiReference::Factory()->m_nType) ? (int32_t)gt->m_Number : 0;
  if (n > ctrl->m_Number) n = ctrl->m_Number;
  for (int32_t i = 0; i < n; i++) {
    if (!ctrl->m_Clones[i].modelp) continue;
    m_FishIx = i;
    ChangeToTarget(ctrl->m_Clones[i].modelp->GetID(), which);
    return 1;
  }
  m_FishIx = -1;
  return 0;
}

// Returns 1 when the dolphin is done, either because it took the fish or because no fish is left
// to take, and 0 while it still has to swim. The limit of 0.5 is squared, about 0.71 units.
int TRSpinnerDaroder::GetAFish(const TRSpinnerDaroderProps &t, VKBrick *brick, int which) {
  if (m_FishIx == -1) return 1;
  TRMultiReference *g = Group(t);
  TRMultiLODAct *ctrl = g ? g->m_Act : nullptr;
  DelfinAnim *d = which ? A() : B();
  if (!ctrl || !ctrl->m_Clones || m_FishIx >= ctrl->m_Number || !d || !d->parent) return 0;
  VKModel *fish = ctrl->m_Clones[m_FishIx].modelp;
  if (!fish || Dist2(fish, d->parent) >= 0.5f) return 0;
  TRSendCarry(brick, fish, 60);
  // SelectAFish passes over clones without a model, so the emptied entry keeps the other dolphin
  // from going for the same fish.
  ctrl->m_Clones[m_FishIx].modelp = nullptr;
  TRTrace("spinner %d: dolphin %d takes fish %d", (int)GetID(), (int)d->GetID(), (int)fish->GetID());
  return 1;
}

// Tried in states 1 to 4 but not in the countdown. A player who has not set off by then leaves
// m_Auto at 0, and StartRace runs the race without the player. Setting m_Auto to 1 makes this
// happen once per race.
void TRSpinnerDaroder::SetAuto(const TRSpinnerDaroderProps &t) {
  if (m_Auto != 0 || m_ZuvoToo != 1 || !trZuvo || !trZuvoAct) return;
  TRMultiReference *g = Group(t);
  // The limit of 100 is squared, so the player must be within 10 units of the fish group.
  if (!g || Dist2(g, trZuvo) >= 100.0f || !trZuvoAct->GetInMouth()) return;
  Drawing(t, 1);
  StopPlayer();
  trZuvoAct->AutoMoveB(TRBrickOf(t.m_StartPos), 3, 0, 0, 1);
  TRSetState(this, m_Auto, 1, "m_Auto");
}

void TRSpinnerDaroder::StartRace(const TRSpinnerDaroderProps &t) {
  bool start = false;
  if (m_Auto != 0 && trZuvoAct && (trZuvoAct->GetAutoMoveEffect() & 1)) {
    Drawing(t, 0);
    trZuvoAct->AutoMoveOff();
    TRSendPlayer(TRMSG_CTL1);
    TRSetState(this, m_Auto, -1, "m_Auto");
    if (t.m_VGlifOff != 0) VKRequest(t.m_VGlifOff, 1, 1);
    start = true;
  }
  if (m_Auto == -1) {
    VKInput *in = vkpGame ? vkpGame->GetInput(0) : nullptr;
    // The 6 is carried into the race, where ControlRace goes straight to its case for a player who
    // is out.
    if (in && (in->GetButton() & 0x3)) TRSetState(this, m_Pillar, 6, "m_Pillar");
  }
  // m_Count runs down one second at a time. m_Count2 starts at 3, so the seconds give 2 (first
  // sound), 1 (second sound) and 0 (start). With a player still on the way it goes on below 0.
  if (--m_Count != 0) return;
  m_Count = Fps();
  m_Count2--;
  TRTrace("spinner %d countdown %d", (int)GetID(), (int)m_Count2);
  if (m_Count2 == 2) {
    TRPlaySound(t.m_RadioSnd1, 0);
    return;
  }
  if (m_Count2 == 1) {
    TRPlaySound(t.m_RadioSnd2, 0);
    return;
  }
  if (m_Auto == 0) {
    m_ZuvoToo = 0;
    start = true;
  }
  if (!start) return;
  // EndCycle does not touch m_Auto, so it is cleared here; otherwise SetAuto would refuse the
  // player in the next race.
  m_Auto = 0;
  TRPlaySound(t.m_StartSnd, 0);
  auto *music = TRBrickAs<VKSound>(t.m_RaceMusic, VKSound::Factory()->m_nType);
  m_Sound = music ? VKHandleOf(music) : 0;
  if (music && m_ZuvoToo == 1) music->PlaySound(1);
  for (DelfinAnim *d : {A(), B()}) {
    if (!d) continue;
    SetStatus(d, DelfinAnim::PATH);
    d->pathPoint = 0;
    d->SetMaxSpeed(5.0f * PropMaxSpeed(d));
    d->SetGoal();
  }
  TRTrace("spinner %d start (player %d)", (int)GetID(), (int)m_ZuvoToo);
  TRSetState(this, m_Status, 5, "m_Status");
}

// Leaves m_Winner alone: ControlRace gets here with it still at -1, and state 7 resets it before
// the call.
void TRSpinnerDaroder::EndCycle(const TRSpinnerDaroderProps &t) {
  m_Count = kIdleFrames;
  TRSetState(this, m_Status, 0, "m_Status");
  TRSetState(this, m_Pillar, 0, "m_Pillar");
  m_Pillars = 0;
  m_ZuvoToo = 0;
  if (t.m_VGlifOn != 0) VKRequest(t.m_VGlifOn, 1, 1);
}

// Handles the player's progress first, then dolphin A's finish. B is not tested; A alone decides
// when the dolphins are home.
void TRSpinnerDaroder::ControlRace(const TRSpinnerDaroderProps &t) {
  auto *music = VKHandleGetAs<VKSound>(m_Sound, VKSound::Factory()->m_nType);
  auto stopMusic = [&] {
    if (music) music->StopSound();
  };
  if (m_ZuvoToo == 1 && trZuvo) {
    const VKVect p = TRWorldPos(trZuvo);
    auto pillar = [&](int32_t v) { TRSetState(this, m_Pillar, v, "m_Pillar"); };
    // Progress runs 0, 1, 2, 4 for a win; 7 is the detour through the optional fourth pillar, 6 is
    // out and 5 is out with the owner back at the start. Where two boxes overlap the later test
    // wins: in case 2, start box and pillar 3 together give 6.
    switch (m_Pillar) {
      case 0:
        if (t.m_Pillar4 != 0 && InBox(p, mx4, m_Box4)) pillar(7);
        if (InBox(p, mx1, m_Box1)) pillar(1);
        break;
      case 1:
        if (InBox(p, mxs, m_StartBox)) pillar(6);
        if (InBox(p, mx2, m_Box2)) pillar(2);
        break;
      case 2:
        if (InBox(p, mxs, m_StartBox)) pillar(4);
        if (InBox(p, mx3, m_Box3)) pillar(6);
        break;
      case 4:
      case 5: {
        const bool player = m_Pillar == 4;
        TRSetState(this, m_Winner, player ? 1 : 0, "m_Winner");
        if (player) StopPlayer();
        SetActors(m_DialogActor);
        SetNext(t.m_Dialog1 + (player ? 4 : 5));
        TRPlaySound(player ? t.m_WinnerSndE : t.m_WinnerSndS, 0);
        stopMusic();
        TRSetState(this, m_Status, 6, "m_Status");
        break;
      }
      case 6:
        StopPlayer();
        if (GetOwner() && InBox(TRWorldPos(GetOwner()), mxs, m_StartBox)) pillar(5);
        break;
      case 7:
        if (InBox(p, mxs, m_StartBox)) pillar(6);
        if (InBox(p, mx1, m_Box1)) pillar(1);
        break;
      default:
        break;
    }
  }
  // With a result set, A's finish must not call EndCycle, which would put m_Status back to 0 and
  // drop the closing talk.
  if (m_Winner != -1) return;
  DelfinAnim *a = A();
  if (!a || !a->parent) return;
  const VKVect q = TRWorldPos(a->parent);
  // Pillar 3 ends the race only after A has been seen in the start box; EndCycle clears this mark
  // for the next race.
  if (InBox(q, mxs, m_StartBox)) m_Pillars = 1;
  if (m_Pillars != 1 || !InBox(q, mx3, m_Box3)) return;
  for (DelfinAnim *d : {A(), B()})
    if (d) d->SetMaxSpeed(PropMaxSpeed(d));
  SetActors(m_DialogActor);
  if (m_ZuvoToo == 1) {
    const int32_t ra = VKNextRandom() % 2;
    TRSetDolphinDialog(A(), t.m_Dialog1 + 2 + ra);
    const int32_t rb = VKNextRandom() % 2;
    TRSetDolphinDialog(B(), t.m_Dialog1 + 2 + rb);
    TRPlaySound(t.m_WinnerSndS, 0);
    stopMusic();
  }
  TRTrace("spinner %d: dolphin A finishes", (int)GetID());
  EndCycle(t);
}

void TRSpinnerDaroder::Execute() {
  const auto &t = VKTemplateOf<TRSpinnerDaroderProps>(this, TRSpinnerDaroderFactoryInstance);
  DelfinAnim *a = A(), *b = B();
  TRMultiReference *g = Group(t);
  if (!g || !g->m_Act || !a || !b) {
    SetActors(0);
    return;
  }
  auto talking = [&] { return a->status == DelfinAnim::TALK || b->status == DelfinAnim::TALK; };
  switch (m_Status) {
    case 0: {
      auto *gt = static_cast<TRMultiReferenceProps *>(g->GetProps());
      if (!gt || !gt->IsDerivedFrom(TRMultiReference::Factory()->m_nType) || gt->m_Number == 0) {
        SetActors(0);
        return;
      }
      SetActors(m_DialogActor);
      const int32_t n = TRDolphinDialog(a);
      // Anything but the opening line on both dolphins or a winner line on A is replaced by the
      // next line after m_Dialog1.
      const bool keep = (n == t.m_Dialog1 && TRDolphinDialog(b) == n) || n == t.m_Dialog1 + 2 ||
                        n == t.m_Dialog1 + 3;
      if (!keep) SetNext(t.m_Dialog1 + 1);
      // Talking ends the idle wait at once and enters the player; otherwise the 900 frames run out
      // and the dolphins race alone.
      if (talking()) {
        m_Count = 0;
        m_ZuvoToo = 1;
      } else {
        m_Count--;
      }
      if (m_Count == 0) TRSetState(this, m_Status, 1, "m_Status");
      return;
    }
    case 1:
      if (talking()) {
        SetAuto(t);
        return;
      }
      SetActors(0);
      // A leftover index could make SelectAFish return 1 without sending A to the fish.
      m_FishIx = -1;
      if (SelectAFish(t, a->parent, 1)) {
        TRSetState(this, m_Status, 2, "m_Status");
        SetAuto(t);
      } else {
        m_FishIx = -1;
      }
      return;
    case 2:
      // Repeated each frame so that A turns to another fish if the chosen one disappears on the
      // way.
      SelectAFish(t, a->parent, 1);
      if (!GetAFish(t, a->parent, 1)) {
        SetAuto(t);
        return;
      }
      ChangeToTarget(t.m_StartSPos, 1);
      m_FishIx = -1;
      if (SelectAFish(t, b->parent, 0)) {
        TRSetState(this, m_Status, 3, "m_Status");
      } else {
        ChangeToTarget(t.m_StartBPos, 0);
        TRSetState(this, m_Status, 4, "m_Status");
      }
      SetAuto(t);
      return;
    case 3:
      SelectAFish(t, b->parent, 0);
      if (!GetAFish(t, b->parent, 0)) {
        SetAuto(t);
        return;
      }
      ChangeToTarget(t.m_StartBPos, 0);
      TRSetState(this, m_Status, 4, "m_Status");
      SetAuto(t);
      return;
    case 4: {
      VKBrick *bs = TRBrickOf(t.m_StartBPos);
      // B's arrival within half a unit starts the countdown; A's position is not looked at.
      if (bs && b->parent && Dist2(bs, b->parent) < 0.25f) {
        m_Count = Fps();
        m_Count2 = 3;
        TRSetState(this, m_Status, 41, "m_Status");
      }
      SetAuto(t);
      return;
    }
    case 41:
      StartRace(t);
      return;
    case 5:
      ControlRace(t);
      return;
    case 6:
      Drawing(t, 1);
      if (a->status != DelfinAnim::IDLE) return;
      SetStatus(a, DelfinAnim::TALK);
      a->status2 = 0;
      StopPlayer();
      if (GetOwner()) {
        const VKVect o = TRWorldPos(GetOwner());
        TRSendPoint(trZuvo, TRMSG_TURN, VKVect{o.x, o.y, o.z, 0});
      }
      a->SetGoal();
      // ControlRace returns before its own speed reset once there is a result, so the race speed
      // is taken back here.
      a->SetMaxSpeed(PropMaxSpeed(a));
      b->SetMaxSpeed(PropMaxSpeed(b));
      TRSetState(this, m_Status, 7, "m_Status");
      return;
    case 7: {
      if (a->status == DelfinAnim::TALK) return;
      Drawing(t, 0);
      SetStatus(a, DelfinAnim::IDLE);
      a->SetGoal();
      if (m_Winner == 1)
        if (VKBaseProps *rt = t.m_Reward && vkpGame ? vkpGame->GetMapObj(t.m_Reward) : nullptr) {
          rt->SetFlag(VKF_ACTIVE);
          TRTrace("spinner %d reward %d on", (int)GetID(), (int)t.m_Reward);
        }
      // Left set, it would make ControlRace return early in the next race and A's finish would not
      // end it.
      TRSetState(this, m_Winner, -1, "m_Winner");
      EndCycle(t);
      return;
    }
    default:
      return;
  }
}
