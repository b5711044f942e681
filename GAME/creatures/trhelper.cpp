// The helper dolphin's story act.
#include "GAME/creatures/trhelper.h"

#include "GAME/core/creaturekit.h"
#include "GAME/core/gamemsg.h"
#include "GAME/core/statetrace.h"
#include "GAME/core/trutil.h"
#include "GAME/core/xqtask.h"
#include "GAME/creatures/octopus.h"
#include "GAME/creatures/trcompanion.h"
#include "GAME/creatures/vollctrl.h"
#include "GAME/player/ctrl.h"
#include "GAME/player/player.h"
#include "VK/simulate.h"
#include "VK/vkrender.h"

// Runs a story as a state machine, one step per frame, and acts on the dolphin only through its
// behaviour act: status, goal, movement base and next dialogue. Activation finds that act, saves
// its dialogue actor and picks the starting state from the player's songs bits. Execute then links
// itself to the octopus act, runs Step and records whether the dolphin is talking, which a later
// Step reads. Some states are entered only by a write to m_Status from outside Step. Deactivation
// puts the saved dialogue actor back.
TRHelperDaroderFactory TRHelperDaroderFactoryInstance("TRHelperDaroder", TRActor::Factory);
VK_REGISTER_TEMPLATE_FIELDS(TRHelperDaroder, TR_HELPERDARODER_FIELDS)
TRHelperDaroderProps::TRHelperDaroderProps() { TR_HELPERDARODER_FIELDS(VK_FIELD_DEFAULT) }

VKActFactory *TRHelperDaroder::GetActFactory() { return &TRHelperDaroderFactoryInstance; }
VKActFactory *TRHelperDaroder::Factory() { return &TRHelperDaroderFactoryInstance; }

namespace {

// Where the player is talked to: near the catch point, not far above it,
// turned away from the stone by more than 150 degrees.
constexpr float kCatchRange2 = 400.0f, kCatchHeight = 10.0f, kTurnedAway = 2.6179938f;
// The ranges are squared distances: 100 means 10 units, 2500 means 50 and 10000 means 100.
constexpr float kEntryDrop = 25.0f, kFollowRange2 = 100.0f, kCaveRange2 = 2500.0f, kLeaveRange2 = 10000.0f;
constexpr int32_t kPowerSonarStar = 0x100;

// World position with w cleared. A null brick gives the zero vector, so a distance to it is
// measured from the world origin.
VKVect Pos(VKBrick *b) {
  if (!b) return VKVect{};
  const VKVect &t = b->GetAbsMatrix().t;
  return VKVect{t.x, t.y, t.z, 0};
}
VKVect PosOf(int32_t id) { return Pos(TRBrickOf(id)); }

// The dolphin act's template, where its dialogue actor lives.
DelfinAnimProps *TemplateOf(DelfinAnim *d) {
  // The type test must come before the static_cast; a null act or a template of another type gives
  // null, which callers have to check.
  VKActProps *t = d ? d->GetProps() : nullptr;
  return t && t->IsDerivedFrom(DelfinAnimFactoryInstance.m_nType) ? static_cast<DelfinAnimProps *>(t) : nullptr;
}

void SetBase(DelfinAnim *d, const VKVect &p) {
  if (d) d->move.SetBase(p);
}
void SetStatusGoal(DelfinAnim *d, int32_t status) {
  if (!d) return;
  // Status is written first, so SetGoal runs with the new status already in place.
  d->status = status;
  d->SetGoal();
}
void Goal(DelfinAnim *d) {
  if (d) d->SetGoal();
}

// The dolphin (and the act's owner) placed at p, its home there.
void Place(VKBrick *owner, DelfinAnim *d, const VKVect &p) {
  if (owner) {
    TRSetLocalPos(owner, p);
    owner->InvalidatePos(0);
  }
  if (!d) return;
  if (VKActor *a = d->parent) {
    a->m_Pos = VKVect{p.x, p.y, p.z, a->m_Pos.w};
    a->InvalidatePos(0);
    a->SetOldMatrix(nullptr);
  }
  SetBase(d, p);
}

void TaskUndo(int n) {
  if (taskmanp) taskmanp->TaskUndo(n);
}
void TaskDone(int n) {
  if (taskmanp) taskmanp->TaskDone(n, -1);
}

}  // namespace

// An unchanged state returns early, so neither trace line is repeated.
void TRHelperDaroder::SetStatus(int32_t s) {
  if (s == m_Status) return;
  TRSetState(this, m_Status, s, "m_Status");
  VKRenderConsole__PutText("Satus Changed to:%d\n", (int)s);
}

void TRHelperDaroder::OnActivate() {
  const TRHelperDaroderProps &t = VKTemplateOf<TRHelperDaroderProps>(this, TRHelperDaroderFactoryInstance);
  DelfinAnim *d = TRActAs<DelfinAnim>(t.m_DaroderAct, DelfinAnimFactoryInstance.m_nType);
  m_DaroderAct = d;
  DelfinAnimProps *dt = TemplateOf(d);
  // Saved because TALKING zeroes this field in the dolphin's template; RELEASED and OnDeactivate
  // write it back.
  m_DialogActor = dt ? (int32_t)dt->dialogact : 0;
  TRSetState(this, m_Status, WAITING, "m_Status");
  m_Speak = m_SpeakPrev = 0;
  const int32_t songs = TRPlayerSongs();
  const int32_t dialog1 = t.m_Dialog1;
  // The cave bit counts only together with the shown bit: 0x200000 alone resumes FOLLOWING at the
  // entry, 0x10200000 resumes AT_CAVE, and neither bit leaves WAITING.
  if (songs & TRSTORY_HELPER_SHOWN) {
    if (songs & TRSTORY_HELPER_CAVE) {
      Place(GetOwner(), d, PosOf(t.m_Cave));
      TRSetDolphinDialog(d, dialog1 + 6);
      TRSetState(this, m_Status, AT_CAVE, "m_Status");
      if (!(TRPlayerGifts() & kPowerSonarStar)) TaskUndo(2);
    } else {
      Place(GetOwner(), d, PosOf(t.m_Entry));
      TRSetDolphinDialog(d, dialog1 + 5);
      TRSetState(this, m_Status, FOLLOWING, "m_Status");
      // Without gift bit 0x100 the tasks that are still ahead are reopened: 1 (reaching the cave)
      // and 2 (the catch) here, only 2 when resuming at the cave.
      if (!(TRPlayerGifts() & kPowerSonarStar)) {
        TaskUndo(1);
        TaskUndo(2);
      }
    }
  }
  SetStatusGoal(d, DelfinAnim::IDLE);
  if (songs & TRSTORY_OCTOPUS)
    if (VKBase *stone = t.m_Stone ? VKBase::GetObj(t.m_Stone) : nullptr) {
      stone->SetFlag(VKF_DELETE);
      if (VKAct *a = TRActOf(t.m_StoneAct)) a->Activate(0);
    }
}

void TRHelperDaroder::OnDeactivate() {
  // Without this the zero written by TALKING would stay in the template, and the next activation
  // would save 0 as the dialogue actor.
  if (DelfinAnimProps *dt = TemplateOf(m_DaroderAct)) dt->dialogact = (int32_t)m_DialogActor;
}

void TRHelperDaroder::Execute() {
  const TRHelperDaroderProps &t = VKTemplateOf<TRHelperDaroderProps>(this, TRHelperDaroderFactoryInstance);
  DelfinAnim *d = m_DaroderAct;
  Octopus *o = TRActAs<Octopus>(t.m_OctoAct, OctopusFactoryInstance.m_nType);
  if (o) {
    o->octHelper = this;
    o->trHelper = GetOwner();
  }
  Step(t, d, o);
  // Detects the end of a talk. The first frame without TALK moves the 1 from m_Speak to
  // m_SpeakPrev, so the next frame's Step sees it; a further frame without TALK clears it again.
  if (d && d->status == DelfinAnim::TALK) {
    m_Speak = 1;
  } else {
    m_SpeakPrev = m_Speak;
    m_Speak = 0;
  }
}

void TRHelperDaroder::Step(const TRHelperDaroderProps &t, DelfinAnim *d, Octopus *o) {
  const int32_t dialog1 = t.m_Dialog1;
  // Read once before the switch, so status changes made inside a case don't affect it; without a
  // dolphin it is 0.
  const int32_t dstatus = d ? d->status : 0;
  switch (m_Status) {
    case WAITING:
      if (!(TRPlayerSongs() & TRSTORY_SHARKTANK)) break;
      TRSetDolphinDialog(d, dialog1 + 3);
      // True only after a talk has ended, so the dolphin doesn't leave along its path in
      // mid-sentence.
      if (m_SpeakPrev == 1) {
        if (d) {
          d->status = DelfinAnim::PATH;
          d->pathPoint = -1;
          d->SetGoal();
        }
        SetStatus(GUIDING);
      }
      break;
    case GUIDING: {
      if (dstatus == DelfinAnim::PATH || dstatus == DelfinAnim::TALK) break;
      TRSetPlayerSongs(TRPlayerSongs() | TRSTORY_HELPER_SHOWN);
      VKVect E = PosOf(t.m_Entry);
      E.y -= kEntryDrop;
      bool follow = false;
      // Two ways to start following: dialogue 6 is already selected, or the octopus bit is set and
      // the player is within 10 units of the point 25 below the entry.
      if (TRDolphinDialog(d) == dialog1 + 6) {
        follow = true;
      } else if (TRPlayerSongs() & TRSTORY_OCTOPUS) {
        if (trZuvo && TRDist2(Pos(trZuvo), E) < kFollowRange2)
          follow = true;
        else
          TRSetDolphinDialog(d, dialog1 + 5);
      } else {
        TRSetDolphinDialog(d, dialog1 + 4);
      }
      if (follow) {
        TRSetDolphinDialog(d, dialog1 + 5);
        SetStatusGoal(d, DelfinAnim::TOTARGET);
        SetStatus(FOLLOWING);
      }
      break;
    }
    case FOLLOWING: {
      const VKVect H = Pos(GetOwner()), V = PosOf(t.m_Cave);
      // Tested before the player's distance, so a helper within 50 units of the cave arrives even
      // if the player is over 100 units from the entry.
      if (TRDist2(H, V) < kCaveRange2) {
        TRSetPlayerSongs(TRPlayerSongs() | TRSTORY_HELPER_CAVE);
        TRStoreSongs(trZuvoAct);
        TRSetDolphinDialog(d, dialog1 + 6);
        SetBase(d, V);
        SetStatusGoal(d, DelfinAnim::IDLE);
        SetStatus(AT_CAVE);
        TaskDone(1);
      } else if (trZuvo && TRDist2(Pos(trZuvo), PosOf(t.m_Entry)) > kLeaveRange2) {
        TRSetDolphinDialog(d, dialog1 + 5);
        if (d) d->status = DelfinAnim::IDLE;
        SetBase(d, PosOf(t.m_Entry));
        Goal(d);
        SetStatus(GUIDING);
      }
      break;
    }
    case AT_CAVE: {
      if (dstatus == DelfinAnim::TALK) {
        // Set directly rather than through SetStatus, which would print its own console line
        // besides the one with the dialogue number. There is no break, so the rest of the case
        // still runs this frame.
        TRSetState(this, m_Status, TALKING, "m_Status");
        VKRenderConsole__PutText("Satus Changed to:%d Dialog:%d\n", (int)TALKING,
                                 (int)(TRDolphinDialog(d) - dialog1));
      }
      if (TRDolphinDialog(d) == dialog1 + 6 && trZuvo) {
        const VKVect K = PosOf(t.m_Catch), S = PosOf(t.m_Stone), P = Pos(trZuvo);
        const VKVect &F = trZuvo->GetAbsMatrix().vz;
        // Nothing latches this: the message goes out again each frame while the conditions hold.
        if (TRDist2(P, K) < kCatchRange2 && P.y < K.y + kCatchHeight &&
            VKClosedAngle(S - P, VKVect{F.x, F.y, F.z, 0}) > kTurnedAway)
          TRSend(GetOwner(), TRMSG_SONR);
      }
      if (o) {
        o->helper = 1;
        o->helper_pos = Pos(GetOwner());
      }
      break;
    }
    case CAUGHT:
      if (d) d->Deactivate(0);
      SetStatus(HELD);
      TaskDone(2);
      break;
    case RELEASED:
      if (o) o->helper = 0;
      if (d) d->Activate(0);
      SetBase(d, PosOf(t.m_Cave));
      Goal(d);
      // Undoes the zero from TALKING, so the freed dolphin has its dialogue actor again.
      if (DelfinAnimProps *dt = TemplateOf(d)) dt->dialogact = (int32_t)m_DialogActor;
      SetStatus(AT_CAVE);
      break;
    case TALKING:
      // Stays here until the talk is over; only then does the base move to the stone and the
      // dialogue actor get cleared.
      if (dstatus == DelfinAnim::TALK) break;
      if (o) {
        o->octHelper = this;
        o->trHelper = GetOwner();
      }
      SetBase(d, PosOf(t.m_Stone));
      Goal(d);
      if (DelfinAnimProps *dt = TemplateOf(d)) dt->dialogact = 0;
      SetStatus(AT_CAVE);
      break;
    default:  // HELD and any other value: nothing
      break;
  }
}
