// The turtle rescue, the fishing quest, the barracuda trigger and the lamp.
#include "GAME/creatures/trcompanion.h"

#include <cmath>
#include <memory>

#include "GAME/core/creaturekit.h"
#include "GAME/player/ctrl.h"
#include "GAME/player/player.h"
#include "GAME/core/gamemsg.h"
#include "GAME/core/statetrace.h"
#include "GAME/creatures/jqenemy.h"
#include "GAME/creatures/trfishmove.h"
#include "GAME/core/trmicro.h"
#include "GAME/creatures/trturtle.h"
#include "GAME/core/trutil.h"
#include "GAME/creatures/vollctrl.h"
#include "GAME/core/xqtask.h"
#include "GAME/core/zuvogame.h"
#include "VK/vkcoli.h"
#include "VK/vkgame.h"
#include "VK/vkmodel.h"
#include "VK/vkmoving.h"
#include "VK/vkprim.h"
#include "VK/vksstor.h"

namespace {
// Runs several small quests that communicate mainly through the player's song bits and the
// dolphins' dialogue numbers. TRBabyTurtle counts the guards still alive and passes the count to
// TRBabyDaroder; at none it sets TRSONG_GUARDS_GONE, which makes that dolphin teach the turtle
// song. The turtle song lets TRSharkDaroder arm its meeting at the jump spot, where the shark song
// is learned, and that in turn starts the turtle's tugging. TRFisherDaroder watches TRCrazyFish
// being caught and releases it through Escape. Other objects are mostly kept as handles and looked
// up again at each use, so one that has gone reads as null.
VKBrickFactory *ActorOwner() { return &TRActorFactoryInstance; }
VKBrickFactory *MovingModelOwner() { return VKMovingModel::Factory(); }
VKBrickFactory *ContainerOwner() { return &VKContainerFactoryInstance; }

// The handle of the object of an id when it is of the class, else 0.
VKHandle HandleOf(int32_t id, int32_t type) {
  // A type of 0 is refused as well, so a class whose factory has no type number yet never matches.
  VKBase *o = id ? VKBase::GetObj(id) : nullptr;
  return o && type && o->IsDerivedFrom(type) ? VKHandleOf(o) : 0;
}

// The turtle controller on the home brick of an id.
VKHandle TurtleOf(int32_t homeId) {
  // The id names the home brick, not the controller: the controller is reached through the home's
  // m_Act and is checked for its class before a handle is made.
  VKBrick *home = TRBrickOf(homeId);
  if (!home || !home->IsDerivedFrom(TRHomeReferenceFactoryInstance.m_nType)) return 0;
  VKAct *a = static_cast<TRHomeReference *>(home)->m_Act;
  return a && a->IsDerivedFrom(TRTurtleCtrlFactoryInstance.m_nType) ? VKHandleOf(a) : 0;
}

TRTurtleCtrl *Turtle(VKHandle h) {
  return VKHandleGetAs<TRTurtleCtrl>(h, TRTurtleCtrlFactoryInstance.m_nType);
}

DelfinAnim *Dolphin(VKHandle h) { return VKHandleGetAs<DelfinAnim>(h, DelfinAnimFactoryInstance.m_nType); }

// The dolphin's template maximum speed.
float TemplateMaxSpeed(const DelfinAnim *d) { return d->props ? (float)d->props->maxspeed : 0.2f; }

// A 'SONR' without arguments to the dolphin's actor: it starts a talk.
void MakeTalk(DelfinAnim *d) {
  if (d) TRSend(d->parent, TRMSG_SONR);
}

// Turns the player toward a brick's world position.
void TurnPlayer(VKBrick *toward) {
  if (!trZuvo || !toward) return;
  VKVect p = TRWorldPos(toward);
  TRSendPoint(trZuvo, TRMSG_TURN, VKVect{p.x, p.y, p.z, 0});
}

// Puts the dolphin (and the act's owner) at p with a jump and makes p its home.
void PlaceDolphin(VKBrick *owner, DelfinAnim *d, const VKVect &p, bool home) {
  // The owner and the dolphin are placed independently, so either may be missing. The w of each
  // matrix translation is kept, and m_Pos is written together with the dolphin's matrix so that
  // the two agree.
  if (owner) {
    owner->mtx.m_Value.t = VKVect{p.x, p.y, p.z, owner->mtx.m_Value.t.w};
    owner->InvalidatePos(0);
  }
  if (!d || !d->parent) return;
  d->parent->m_Pos = p;
  d->parent->mtx.m_Value.t = VKVect{p.x, p.y, p.z, d->parent->mtx.m_Value.t.w};
  d->parent->InvalidatePos(0);
  d->parent->SetOldMatrix(nullptr);
  if (home) d->move.SetBase(p);
}

void TaskDone(int n) {
  if (taskmanp) taskmanp->TaskDone(n, -1);
}

// A template of the act's class the act may change (its level's), or one of
// its own when it has none.
template <class Props>
Props &Writable(VKAct *act, const VKActFactory &f, std::unique_ptr<Props> &own) {
  // Writes to a level template are seen by every act that uses it. The fallback belongs to the
  // caller and is made once, so values written to it also last between calls.
  VKActProps *t = act->GetProps();
  if (t && f.m_nType && t->IsDerivedFrom(f.m_nType)) return *static_cast<Props *>(t);
  if (!own) own = std::make_unique<Props>();
  return *own;
}

}  // namespace

// The props class must be named after the act with Props added, and the act's name itself becomes
// the factory's name string.
#define TR_COMPANION_DEFINE(Cls, owner) \
  VKActFactoryOf<Cls, Cls##Props> Cls##FactoryInstance(#Cls, owner);
TR_COMPANION_DEFINE(TRBabyTurtle, VKBrick::Factory)
TR_COMPANION_DEFINE(TRBabyDaroder, VKBrick::Factory)
TR_COMPANION_DEFINE(TRSharkDaroder, ActorOwner)
TR_COMPANION_DEFINE(TurtleScare, VKBrick::Factory)
TR_COMPANION_DEFINE(TRCrazyFish, MovingModelOwner)
TR_COMPANION_DEFINE(TRFisherDaroder, ActorOwner)
TR_COMPANION_DEFINE(TRBarracuda, ContainerOwner)
TR_COMPANION_DEFINE(TRZLamp, VKBrick::Factory)
#undef TR_COMPANION_DEFINE

#define TR_COMPANION_FACTORY_FNS(Cls)                                      \
  VKActFactory *Cls::GetActFactory() { return &Cls##FactoryInstance; } \
  VKActFactory *Cls::Factory() { return &Cls##FactoryInstance; }
TR_COMPANION_FACTORIES(TR_COMPANION_FACTORY_FNS)
#undef TR_COMPANION_FACTORY_FNS

VK_REGISTER_TEMPLATE_FIELDS(TRBabyTurtle, TR_BABYTURTLE_FIELDS)
VK_REGISTER_TEMPLATE_FIELDS(TRBabyDaroder, TR_BABYDARODER_FIELDS)
VK_REGISTER_TEMPLATE_FIELDS(TRSharkDaroder, TR_SHARKDARODER_FIELDS)
VK_PROP_TEMPLATE(TurtleScare, VKPropID, m_Turtle)
VK_REGISTER_TEMPLATE_FIELDS(TRCrazyFish, TR_CRAZYFISH_FIELDS)
VK_REGISTER_TEMPLATE_FIELDS(TRFisherDaroder, TR_FISHERDARODER_FIELDS)
VK_REGISTER_TEMPLATE_FIELDS(TRBarracuda, TR_BARRACUDA_FIELDS)
VK_REGISTER_TEMPLATE_FIELDS(TRZLamp, TR_ZLAMP_FIELDS)
VK_PROP(TRZLamp, VKPropID, m_DynamicLamp)

// --- shared -------------------------------------------------------------------------------

void TRLearnSong(int32_t bits) {
  // Nothing is stored or traced unless a new bit is added, so callers may repeat the call freely:
  // with songs 0x3, learning 0x1 returns at once, while learning 0x4 stores 0x7.
  const int32_t songs = TRPlayerSongs() | bits;
  if (!trZuvoAct || songs == TRPlayerSongs()) return;
  TRSetPlayerSongs(songs);
  TRStoreSongs(trZuvoAct);
  TRTrace("songs 0x%x", (unsigned)songs);
}

int32_t TRDolphinDialog(const DelfinAnim *d) {
  // A missing dolphin or dialogue variable reads as 0, which a caller cannot tell from a stored 0.
  const int32_t *v = d ? JQActorDialogVar(d->DialogActor()) : nullptr;
  return v ? *v : 0;
}

void TRSetDolphinDialog(const DelfinAnim *d, int32_t dialog) {
  int32_t *v = d ? JQActorDialogVar(d->DialogActor()) : nullptr;
  if (!v) return;
  *v = dialog;
  TRTrace("dolphin %d next dialogue %d", (int)d->GetID(), (int)dialog);
}

// --- TRBabyTurtle ---------------------------------------------------------------------------

TRTurtleCtrl *TRBabyTurtle::Turtle() const { return ::Turtle(m_TurtCtrl); }

void TRBabyTurtle::OnActivate() {
  const TRBabyTurtleProps &t = VKTemplateOf<TRBabyTurtleProps>(this, TRBabyTurtleFactoryInstance);
  m_TurtCtrl = 0;
  // -1 means that no tug has been made yet; afterwards 1 stands for the last tug going to m_Baby
  // and 0 for m_Double.
  m_Tug = -1;
  m_YMod = 0;
  m_Started = 0;
  if (!(TRPlayerSongs() & TRSONG_TURTLE)) {
    TRSetState(this, m_Status, 0, "m_Status");
    return;
  }
  // The rescue is over: the guards' group goes for good. A shark placed
  // directly under the world root has no group to remove.
  VKBrick *shark = TRBrickOf(t.m_Shark1);
  VKBrick *group = shark ? shark->GetParent() : nullptr;
  if (group && group->GetParent() && (!vkpGame || group != vkpGame->GetRoot())) {
    if (VKBrickProps *gt = group->GetProps()) gt->ClrFlag(VKF_ACTIVE | VKF_RESIDENT | VKF_AUTOMATIC);
    group->SetFlag(VKF_DELETE);
  }
  const int32_t sharks[3] = {t.m_Shark1, t.m_Shark2, t.m_Shark3};
  // This runs even when no group was found above, so the sharks' own templates are switched off in
  // either case.
  for (int32_t id : sharks)
    if (VKBaseProps *st = id && vkpGame ? vkpGame->GetMapObj(id) : nullptr) st->ClrFlag(VKF_ACTIVE);
  TRSetState(this, m_Status, 1, "m_Status");
  GameTrace("baby turtle %d: turtle free, guards removed", (int)GetID());
}

void TRBabyTurtle::TugToward(int32_t id) {
  TRTurtleCtrl *c = Turtle();
  VKBase *o = id ? VKBase::GetObj(id) : nullptr;
  VKAct *a = o && o->GetMainType() == VK_MAINTYPE_ACT ? static_cast<VKAct *>(o) : nullptr;
  if (!c || !a || !a->GetOwner()) return;
  // m_Posf is an offset from the controller's m_Posw, not a world position: with m_Posw at x = 10
  // and the target at x = 25 it becomes 15.
  c->m_Posf = TRWorldPos(a->GetOwner()) - c->m_Posw;
  int32_t sound = 0;
  if (VKActProps *p = a->GetProps()) {
    // The sound belongs to the dolphin being tugged toward, so its template class decides which
    // m_TurtSong is read; an act of another class gives a silent tug.
    if (p->IsDerivedFrom(TRBabyDaroderFactoryInstance.m_nType))
      sound = static_cast<TRBabyDaroderProps *>(p)->m_TurtSong;
    else if (p->IsDerivedFrom(TRSharkDaroderFactoryInstance.m_nType))
      sound = static_cast<TRSharkDaroderProps *>(p)->m_TurtSong;
  }
  if (sound) TRPlaySound(sound, 0);
  TRTrace("baby turtle %d tugs toward %d", (int)GetID(), (int)id);
}

void TRBabyTurtle::Execute() {
  const TRBabyTurtleProps &t = VKTemplateOf<TRBabyTurtleProps>(this, TRBabyTurtleFactoryInstance);
  // The lookup is repeated each frame until the turtle turns up, and again if its handle goes
  // stale. m_Started only keeps the message to a single appearance.
  if (!Turtle()) {
    m_TurtCtrl = TurtleOf(t.m_TurtleRef);
    if (TRTurtleCtrl *c = Turtle()) {
      if (m_Status == 0) {
        c->m_Attacker = 0;
        c->Scared();
      } else if (c->m_Parent) {
        c->m_Parent->mtx.m_Value.t.y = -7.0f;
        c->m_Parent->InvalidatePos(0);
      }
    } else if (!m_Started) {
      GameTrace("TRBabyTurtle %d: no turtle on %d", (int)GetID(), (int)t.m_TurtleRef);
    }
    m_Started = 1;
  }
  TRTurtleCtrl *c = Turtle();

  if (m_Status == 0) {
    const int32_t sharks[3] = {t.m_Shark1, t.m_Shark2, t.m_Shark3};
    int n = 0;
    // A guard counts while its id still resolves to an object, so an id of 0 counts as gone. With
    // all three present neither branch below applies and the act just waits.
    for (int32_t id : sharks) n += id && VKBase::GetObj(id) ? 1 : 0;
    if (n == 1 || n == 2) {
      VKBase *b = t.m_Baby ? VKBase::GetObj(t.m_Baby) : nullptr;
      if (b && b->IsDerivedFrom(TRBabyDaroderFactoryInstance.m_nType)) {
        auto *baby = static_cast<TRBabyDaroder *>(b);
        if (baby->m_PosNum != n) TRTrace("baby turtle %d guards %d", (int)GetID(), n);
        baby->m_PosNum = n;
      }
    } else if (n == 0) {
      // The song bit is the signal TRBabyDaroder waits for. The change to status 1 takes effect on
      // the next frame, because this branch still returns.
      TRLearnSong(TRSONG_GUARDS_GONE);
      if (c) c->Restart();
      TRSetState(this, m_Status, 1, "m_Status");
      TRTrace("baby turtle %d guards gone, turtle state %d", (int)GetID(), c ? (int)c->m_Status : -1);
    }
    return;
  }

  if (!m_YMod && c) {
    // This changes the home's template, not the live brick, so the turtle does not move now. It
    // waits for a controller and is done once per activation.
    if (VKBrickProps *home = c->m_Parent ? c->m_Parent->GetProps() : nullptr) home->mtx.m_Value.t.y = -30.0f;
    m_YMod = 1;
  }
  // Tugging needs the shark song, both target acts and the turtle on every frame; while one is
  // missing the countdown stands still and resumes from where it was.
  if (!(TRPlayerSongs() & TRSONG_SHARK) || !t.m_Baby || !t.m_Double || !VKBase::GetObj(t.m_Baby) ||
      !VKBase::GetObj(t.m_Double) || !c)
    return;
  // Seconds become whole frames here: a m_TugTime of 2 at 60 frames a second gives 120.
  const int32_t period = (int32_t)(t.m_TugTime * vkActFrameRate);
  if (m_Tug == -1) {
    TugToward(t.m_Baby);
    m_Tug = 1;
    m_Count = period;
  }
  // The first tug falls through to this test in the same frame. With a period of 2, tugs come in
  // frames 1, 3 and 6: later ones are three frames apart, since the frame that reloads the count
  // does not also decrease it.
  if (m_Count-- > 0) return;
  if (m_Tug == 1) {
    TugToward(t.m_Double);
    m_Tug = 0;
  } else {
    TugToward(t.m_Baby);
    m_Tug = 1;
  }
  m_Count = period;
}

// --- TRBabyDaroder -------------------------------------------------------------------------

DelfinAnim *TRBabyDaroder::Dolphin() const { return ::Dolphin(m_DaroderAct); }

void TRBabyDaroder::OnActivate() {
  const TRBabyDaroderProps &t = VKTemplateOf<TRBabyDaroderProps>(this, TRBabyDaroderFactoryInstance);
  m_TurtCtrl = TurtleOf(t.m_TurtleRef);
  m_DaroderAct = HandleOf(t.m_DaroderAct, DelfinAnimFactoryInstance.m_nType);
  m_BabyTurt = nullptr;
  m_PosNum = 0;
  m_EndPos = 0;
  m_DialSet = 0;
  if (!m_DaroderAct) GameTrace("TRBabyDaroder %d: no dolphin %d", (int)GetID(), (int)t.m_DaroderAct);
  // Without the turtle song the dolphin stays where the level put it. With it the quest is over,
  // and the dolphin starts at the end marker with its home there.
  if (!(TRPlayerSongs() & TRSONG_TURTLE)) return;
  if (VKBrick *end = TRBrickOf(t.m_EndPos)) PlaceDolphin(GetOwner(), Dolphin(), TRWorldPos(end), true);
}

void TRBabyDaroder::Execute() {
  static std::unique_ptr<TRBabyDaroderProps> own;
  // The template is taken as writable because m_FirstZuvoNear must outlast this activation; the
  // static fallback is shared by all acts of this class that have no template.
  TRBabyDaroderProps &t = Writable(this, TRBabyDaroderFactoryInstance, own);
  DelfinAnim *d = Dolphin();
  VKBrick *owner = GetOwner();
  const int32_t dialog1 = t.m_Dialog1;

  // The limit is a squared distance, so the greeting comes within 30 units. It is sent once, and a
  // talk started in another way uses it up too.
  if (!t.m_FirstZuvoNear && trZuvo && owner && TRDist2(TRWorldPos(trZuvo), TRWorldPos(owner)) < 900.0f) {
    TRSend(owner, TRMSG_SONR);
    t.m_FirstZuvoNear = 1;
  }
  // m_DialSet turns the lasting TALK status into a single event at its start. The number chosen
  // here replaces the current one, with the most advanced song tested first: for a dialog1 of 20,
  // the shark song gives 25 and the turtle song 24.
  if (m_DialSet == 0 && d && d->status == DelfinAnim::TALK) {
    m_DialSet = 1;
    t.m_FirstZuvoNear = 1;
    TRLearnSong(TRSONG_BABY_MET);
    const int32_t songs = TRPlayerSongs();
    if (dialog1 != 0) {
      if (songs & TRSONG_SHARK)
        TRSetDolphinDialog(d, dialog1 + 5);
      else if (songs & TRSONG_TURTLE)
        TRSetDolphinDialog(d, dialog1 + 4);
      else if (TRDolphinDialog(d) != dialog1)
        TRSetDolphinDialog(d, dialog1 + VKNextRandom() % 2 + 1);
    }
    TRTrace("baby dolphin %d talks", (int)GetID());
    return;
  }
  if (m_DialSet == 1) {
    if (d && d->status == DelfinAnim::TALK) return;
    m_DialSet = 0;
  }
  const int32_t songs = TRPlayerSongs();
  if (songs & TRSONG_TURTLE) return;
  VKBrick *end = TRBrickOf(t.m_EndPos);
  if (songs & TRSONG_GUARDS_GONE) {
    // The number is set before the talk is requested so that the talk can use it. Setting
    // m_DialSet to 1 keeps a talk running by the next frame from being taken as a new one, which
    // would replace dialog1 + 3 with dialog1 + 4, as the turtle song is now known.
    TRSetDolphinDialog(d, dialog1 + 3);
    if (d && end) d->move.SetBase(TRWorldPos(end));
    TRLearnSong(TRSONG_TURTLE);
    MakeTalk(d);
    TurnPlayer(owner);
    m_DialSet = 1;
    TRTrace("baby dolphin %d teaches the turtle song", (int)GetID());
    return;
  }
  int32_t marker = m_EndPos;
  if (m_PosNum == 1 && m_EndPos == 0)
    marker = t.m_EndPos2;
  else if (m_PosNum == 2 && m_EndPos == (int32_t)t.m_EndPos2)
    marker = t.m_EndPos1;
  else
    return;
  m_EndPos = marker;
  if (d && end) d->move.SetBase(TRWorldPos(end));
  TRTrace("baby dolphin %d marker %d", (int)GetID(), (int)m_EndPos);
}

// --- TRSharkDaroder ----------------------------------------------------------------------

DelfinAnim *TRSharkDaroder::Dolphin() const { return ::Dolphin(m_DaroderAct); }

void TRSharkDaroder::OnActivate() {
  const TRSharkDaroderProps &t = VKTemplateOf<TRSharkDaroderProps>(this, TRSharkDaroderFactoryInstance);
  m_DaroderAct = HandleOf(t.m_DaroderAct, DelfinAnimFactoryInstance.m_nType);
  if (!m_DaroderAct) GameTrace("TRSharkDaroder %d: no dolphin %d", (int)GetID(), (int)t.m_DaroderAct);
  if (TRPlayerSongs() & TRSONG_SHARK)
    if (VKBrick *jump = TRBrickOf(t.m_Jump)) PlaceDolphin(GetOwner(), Dolphin(), TRWorldPos(jump), true);
  m_DialSet = 0;
  m_Target = 0;
}

void TRSharkDaroder::Execute() {
  const TRSharkDaroderProps &t = VKTemplateOf<TRSharkDaroderProps>(this, TRSharkDaroderFactoryInstance);
  DelfinAnim *d = Dolphin();
  const int32_t dialog1 = t.m_Dialog1;
  const int32_t songs = TRPlayerSongs();

  if (m_DialSet == 0 && d && d->status == DelfinAnim::TALK) {
    m_DialSet = 1;
    // The songs are tested from the latest quest stage back to the earliest. With dialog1 at 10, a
    // player with the turtle song gets 17 if TRSONG_SHARK_MET was set and 16 if not, and either
    // way the jump meeting is armed through m_Target. With none of these songs the number is left
    // alone.
    if (songs & TRSONG_SHARK) {
      TRSetDolphinDialog(d, dialog1 + 9);
    } else if (songs & TRSONG_TURTLE) {
      TRSetDolphinDialog(d, dialog1 + ((songs & TRSONG_SHARK_MET) ? 7 : 6));
      m_Target = 1;
    } else if (songs & TRSONG_SHARK_MET) {
      TRSetDolphinDialog(d, dialog1 + 5);
    } else if (songs & TRSONG_BABY_MET) {
      TRSetDolphinDialog(d, dialog1 + (TRDolphinDialog(d) == dialog1 ? 2 : 3));
      TRLearnSong(TRSONG_SHARK_MET);
    }
    TRTrace("shark dolphin %d talks", (int)GetID());
    return;
  }
  bool jumpTalkEnded = false;
  // m_DialSet is 0 with no talk, 1 during an ordinary talk and 2 during the one at the jump spot.
  // Only the last was forced from here, so only then must the dolphin be put back to IDLE and
  // given a goal.
  if (m_DialSet == 1 || m_DialSet == 2) {
    if (d && d->status == DelfinAnim::TALK) return;
    if (m_DialSet == 2) {
      m_DialSet = 0;
      if (d) {
        TRSetState(d, d->status, DelfinAnim::IDLE, "status");
        d->SetGoal();
      }
      jumpTalkEnded = true;
    }
  }
  if (!jumpTalkEnded) {
    VKBrick *jump = TRBrickOf(t.m_Jump);
    // The squared limit of 1000 is about 31.6 units. The player must also be below y = 0, and
    // m_Target is cleared at once so that the meeting happens only once for each arming.
    if (m_Target == 1 && d && jump && trZuvo && TRDist2(TRWorldPos(trZuvo), TRWorldPos(jump)) < 1000.0f &&
        TRWorldPos(trZuvo).y < 0) {
      m_Target = 0;
      const VKVect j = TRWorldPos(jump);
      // The dolphin appears 25 units to the side along x without taking that spot as home; its
      // home becomes the jump spot itself before SetGoal is called below.
      PlaceDolphin(GetOwner(), d, VKVect{j.x - 25.0f, j.y, j.z, 0}, false);
      // With 2 set before the status is forced to TALK, the branch for a new talk does not run
      // next frame and cannot overwrite dialog1 + 8.
      m_DialSet = 2;
      d->SetMaxSpeed(TemplateMaxSpeed(d));
      d->oldstatus = d->status;
      TRSetState(d, d->status, DelfinAnim::TALK, "status");
      d->status2 = 0;
      TRSendPlayer(TRMSG_CTL0);
      TRSendPlayer(TRMSG_LEVEL);
      TurnPlayer(GetOwner());
      d->move.SetBase(j);
      d->SetGoal();
      TRLearnSong(TRSONG_SHARK);
      TRSetDolphinDialog(d, dialog1 + 8);
      TaskDone(1);
      TRTrace("shark dolphin %d meets the player at the jump spot", (int)GetID());
    } else {
      m_DialSet = 0;
    }
  }
  // Once idle, the dolphin gets its template speed back, whatever changed it; comparing first
  // avoids a call every frame.
  if (d && d->status == DelfinAnim::IDLE && d->maxspeed != TemplateMaxSpeed(d)) d->SetMaxSpeed(TemplateMaxSpeed(d));
}

// --- TurtleScare -----------------------------------------------------------------------------

void TurtleScare::OnActivate() {
  // The turtle is looked up again at both ends, so the scare lasts as long as the act is active
  // and a missing turtle is simply skipped.
  if (TRTurtleCtrl *c = Turtle(TurtleOf(VKTemplateOf<TurtleScareProps>(this, TurtleScareFactoryInstance).m_Turtle)))
    c->Scared();
}

void TurtleScare::OnDeactivate() {
  if (TRTurtleCtrl *c = Turtle(TurtleOf(VKTemplateOf<TurtleScareProps>(this, TurtleScareFactoryInstance).m_Turtle)))
    c->Restart();
}

// --- TRCrazyFish -------------------------------------------------------------------------------

TRCrazyFishProps::TRCrazyFishProps() {
  TR_CRAZYFISH_FIELDS(VK_FIELD_DEFAULT)
}

namespace {
// Brings an angle once into -pi .. pi.
float Fold(float a) {
  // One turn is enough for the callers here, since the difference of two folded angles stays
  // within two pi. A target of 3.0 and a heading of -3.0 differ by 6.0, which folds to about
  // -0.283, the short way round.
  if (a < -TR_PI) return a + TR_2PI;
  if (a > TR_PI) return a - TR_2PI;
  return a;
}

VKPrim *FirstPrim(VKBrick *b) { return b->GetFirstClonePrim() ? b->GetFirstClonePrim() : b->GetFirstPrim(); }
}  // namespace

bool TRCrazyFish::InBox() const {
  if (!m_Parent) return false;
  const VKVect &p = m_Parent->GetAbsMatrix().t;
  return p.x > m_Box.minx && p.x < m_Box.maxx && p.y > m_Box.miny && p.y < m_Box.maxy && p.z > m_Box.minz &&
         p.z < m_Box.maxz;
}

void TRCrazyFish::OnActivate() {
  const TRCrazyFishProps &t = VKTemplateOf<TRCrazyFishProps>(this, TRCrazyFishFactoryInstance);
  m_Parent = GetOwner();
  VKMovingPart *part = m_Parent ? m_Parent->GetMovingPart() : nullptr;
  if (!part) {
    GameTrace("TRCrazyFish %d: owner has no moving part: deactivated", (int)GetID());
    m_Parent = nullptr;
    Deactivate(1);
    return;
  }
  m_Parent->InvalidatePos(0);
  m_Speedl = t.m_Speed;
  const VKVect w = TRWorldPos(m_Parent);
  // Equal positions make the first Execute see an arrival and pick waypoint 1. m_Posw keeps the
  // starting place, to which the template's waypoints are relative.
  m_Posw = m_Posi = m_Posf = w;
  m_CrtAng = m_CrtAngx = 0;
  // Degrees a second become radians a frame: 90 at 60 frames a second gives about 0.026.
  m_AngSpeed = (float)t.m_AngSpeed * vkActFrameTime * TR_PI / 180.0f;
  m_CtrPoint = 0;
  TRSetState(this, m_Status, 0, "m_Status");
  part->MovingInit(m_Parent, m_Parent, VKVect{}, VKVect{}, 3);
  part->SetMMFlag(4);
  const VKBox &b = t.m_Box;
  // The template box is relative to the starting place and is moved into world space once: a minx
  // of -5 with the fish at x = 100 becomes 95. InBox relies on this.
  m_Box.minx = b.minx + w.x, m_Box.miny = b.miny + w.y, m_Box.minz = b.minz + w.z;
  m_Box.maxx = b.maxx + w.x, m_Box.maxy = b.maxy + w.y, m_Box.maxz = b.maxz + w.z;
  if (t.m_Positions.m_nCount < 2)
    GameTrace("TRCrazyFish %d: %d waypoints: it does not swim", (int)GetID(), (int)t.m_Positions.m_nCount);
}

void TRCrazyFish::Execute() {
  const TRCrazyFishProps &t = VKTemplateOf<TRCrazyFishProps>(this, TRCrazyFishFactoryInstance);
  VKMovingPart *part = m_Parent ? m_Parent->GetMovingPart() : nullptr;
  if (!part) return;
  if (m_Status == 1 && InBox()) return;
  const int32_t n = t.m_Positions.m_nCount;
  if (n < 2) return;
  const VKVect dist = m_Posf - m_Posi;
  // m_Speedl is a speed per second used here as a distance, so a waypoint counts as reached when
  // it is about a second's swim away.
  if (dist.GetLength2() <= m_Speedl * m_Speedl) {
    // Waypoint 0 is never a target: with four entries the order is 1, 2, 3, 1. This is why fewer
    // than two entries stop the fish.
    if (++m_CtrPoint >= n) m_CtrPoint = 1;
    m_Posf = t.m_Positions.m_pArray[m_CtrPoint] + m_Posw;
    const float r = TRRandFrac();
    // The random factor lies around 1: a m_SpeedRange of 0.2 gives 0.8 to 1.2 times the template
    // speed, converted to units per frame.
    m_Speed = (1.0f + t.m_SpeedRange * (2.0f * r - 1.0f)) * m_Speedl * vkActFrameTime;
  }
  const VKVect d = m_Posf - m_Posi;
  const float h = std::atan2(d.z, d.x);
  const float p = std::atan2(d.y, std::sqrt(d.x * d.x + d.z * d.z));
  m_CrtAng = Fold(m_CrtAng + VKClamp(Fold(h - m_CrtAng), -m_AngSpeed, m_AngSpeed));
  m_CrtAngx = Fold(m_CrtAngx + VKClamp(Fold(p - m_CrtAngx), -m_AngSpeed, m_AngSpeed));

  part->StepInit();
  float sh, ch, sp, cp;
  VKSinCos(m_CrtAng, sh, ch);
  VKSinCos(m_CrtAngx, sp, cp);
  const VKVect step{ch * m_Speed, sp * m_Speed, sh * m_Speed, 0};
  m_Posi = m_Parent->mtx.m_Value.t + step;
  m_Posi.w = 0;
  part->m_ModelSpeed = VKVect{step.x * vkActFrameRate, step.y * vkActFrameRate, step.z * vkActFrameRate, 0};
  VKMatrix &m = m_Parent->mtx.m_Value;
  // The old rotation is cleared first because scale and turn are applied afresh each frame and
  // would otherwise build up.
  m.ClearRotation();
  m.Scale(t.m_Scale);
  m.YRot(m_CrtAng + TR_PI);
  part->Step();
}

void TRCrazyFish::OnAutoCollision(VKColiInfo *ci, int side) {
  if (!ci || !m_Parent) return;
  if (ci->common_group & 0x80000) {
    // Only the fish's own model (the owner, which the release puts back
    // into the water) is taken into the mouth.
    VKBrick *b = ci->sensor.brick;
    if (b != m_Parent || !b->IsDerivedFrom(VKModel::Factory()->m_nType) || !trZuvoAct || trZuvoAct->GetInMouth() ||
        trZuvoAct->m_Dead)
      return;
    auto *model = static_cast<VKModel *>(b);
    float sx, sy, sz;
    model->mtx.m_Value.GetScale(sx, sy, sz);
    VKMatrix m;
    // The scale is kept, but the rows for y and z are exchanged, which tips the fish over, and the
    // zero translation puts it at its new parent's origin.
    m.Create(sx, 0, 0, 0, 0, sz, 0, sy, 0, 0, 0, 0);
    model->mtx.Load(m);
    trZuvoAct->SetInMouth(model, -1);
    for (VKPrim *p = FirstPrim(model); p; p = p->GetNext()) {
      att_gr = p->m_AttackGroup;
      sens_gr = p->m_SensorGroup;
      // Cleared groups keep the carried fish out of collision tests; Escape writes the saved
      // values back.
      p->m_AttackGroup = 0;
      p->m_SensorGroup = 0;
    }
    model->CalcPrimGroups();
    model->InvalidatePos(0);
    // The fish drops its absolute flag while it is carried; Escape sets it again after moving the
    // fish back under the root.
    m_Parent->ClrFlag(VKF_ABSOLUTE);
    m_Parent->InvalidatePos(0);
    TRSetState(this, m_Status, 1, "m_Status");
    TRTrace("crazy fish %d caught", (int)GetID());
  } else if (ci->common_group & 0x200) {
    if (VKMovingPart *part = m_Parent->GetMovingPart()) part->OnCollision(ci, side);
  }
}

void TRCrazyFish::Escape(TRCrazyFishProps *t) {
  const int32_t n = t ? (int32_t)t->m_Positions.m_nCount : 0;
  if (!m_Parent || n < 2) return;
  const VKVect from = TRWorldPos(m_Parent);
  const int32_t start = m_CtrPoint >= 1 && m_CtrPoint < n ? m_CtrPoint : 1;
  int32_t c = start, chosen = start;
  // Each waypoint is tried once, starting from the current one, until the line to it is clear.
  // With n = 4 and a start at 3 the order is 3, 1, 2; if all are blocked the last one tried, 2, is
  // used.
  for (int32_t tries = 0; tries < n - 1; tries++) {
    chosen = c;
    const VKVect to = t->m_Positions.m_pArray[c] + m_Posw;
    if (!vkpGame || !vkpGame->CheckLineAttacking(from, to, -1, nullptr, VKCOLI_SEARCH, 14)) break;
    const int32_t next = c + 1 >= n ? 1 : c + 1;
    if (next == start) break;
    c = next;
  }
  // One less is stored because the equal positions below make the next Execute see an arrival and
  // step the index up to the chosen waypoint.
  m_CtrPoint = chosen - 1;
  m_Posi = m_Posf = from;
  // The world position was read before this, since detaching the fish changes what its matrix is
  // relative to. It is then written straight into the matrix under the root.
  m_Parent->Remove();
  if (vkpGame && vkpGame->GetRoot()) vkpGame->GetRoot()->AddChildLast(m_Parent);
  if (trZuvoAct) trZuvoAct->ForgetCarried();
  VKMatrix &m = m_Parent->mtx.m_Value;
  m.MakeIdentity();
  m.Scale(t->m_Scale);
  m.YRot(m_CrtAng + TR_PI);
  m.t = VKVect{from.x, from.y, from.z, m.t.w};
  TRSetState(this, m_Status, 0, "m_Status");
  m_Parent->SetFlag(VKF_ABSOLUTE);
  m_Parent->InvalidatePos(0);
  if (VKPrim *p = FirstPrim(m_Parent)) {
    p->m_AttackGroup = att_gr;
    p->m_SensorGroup = sens_gr;
    m_Parent->CalcPrimGroups();
    m_Parent->InvalidatePos(0);
  }
  TRTrace("crazy fish %d escapes toward waypoint %d", (int)GetID(), (int)chosen);
}

// --- TRFisherDaroder ---------------------------------------------------------------------------

void TRFisherDaroder::OnActivate() {
  const TRFisherDaroderProps &t = VKTemplateOf<TRFisherDaroderProps>(this, TRFisherDaroderFactoryInstance);
  m_CrazyAct = HandleOf(t.m_CrazyAct, TRCrazyFishFactoryInstance.m_nType);
  m_DaroderAct = HandleOf(t.m_DaroderAct, DelfinAnimFactoryInstance.m_nType);
  m_Range2 = t.m_Range * t.m_Range;
  m_Count = 0;
  TRSetState(this, m_Status, 0, "m_Status");
  DelfinAnim *d = Dolphin(m_DaroderAct);
  m_OldSpeed = d ? TemplateMaxSpeed(d) : 0.0f;
  if (!m_CrazyAct) GameTrace("TRFisherDaroder %d: no fish %d", (int)GetID(), (int)t.m_CrazyAct);
  if (!d) GameTrace("TRFisherDaroder %d: no dolphin %d", (int)GetID(), (int)t.m_DaroderAct);
}

void TRFisherDaroder::Execute() {
  const TRFisherDaroderProps &t = VKTemplateOf<TRFisherDaroderProps>(this, TRFisherDaroderFactoryInstance);
  auto *fish = VKHandleGetAs<TRCrazyFish>(m_CrazyAct, TRCrazyFishFactoryInstance.m_nType);
  DelfinAnim *d = Dolphin(m_DaroderAct);
  const int32_t dialog1 = t.m_Dialog1;
  if (m_Status != 1 && fish && fish->m_Status != 0) {
    // The number is remembered before it is replaced, so that a failed delivery can put it back.
    m_CrtDialog = TRDolphinDialog(d);
    TRSetDolphinDialog(d, dialog1 + ((TRPlayerSongs() & TRSONG_FISH) ? 3 : 2));
    MakeTalk(d);
    TurnPlayer(GetOwner());
    TRSetState(this, m_Status, 1, "m_Status");
    TRTrace("fisher dolphin %d: fish caught", (int)GetID());
    return;
  }
  if (m_Status == 1) {
    // The judgement waits for the talk the catch started, its approach
    // included.
    if (d && ((dlgactptr && dlgactptr->GetDlgState(d->DialogActor())) || d->status == DelfinAnim::TALK)) return;
    if (!fish) {
      TRSetState(this, m_Status, 2, "m_Status");
      return;
    }
    auto *ft = static_cast<TRCrazyFishProps *>(fish->GetProps());
    if (!ft || !ft->IsDerivedFrom(TRCrazyFishFactoryInstance.m_nType)) ft = nullptr;
    if (fish->InBox()) {
      // A fish in its box is accepted only when the dialogue number is at most dialog1 + 1. The
      // catch raised it to dialog1 + 2 or + 3, so the act stays in status 1 until the number has
      // come down. Without a variable, 0 is compared instead.
      const bool done = d && JQActorDialogVar(d->DialogActor()) ? TRDolphinDialog(d) <= dialog1 + 1 : dialog1 + 1 >= 0;
      if (!done) return;
      TRLearnSong(TRSONG_FISH);
      fish->Escape(ft);
      TRSetState(this, m_Status, 2, "m_Status");
      TaskDone(2);
      TRTrace("fisher dolphin %d: fish delivered", (int)GetID());
    } else {
      fish->Escape(ft);
      TRSetDolphinDialog(d, (TRPlayerSongs() & TRSONG_FISH) ? dialog1 + 1 : m_CrtDialog);
      TRSetState(this, m_Status, 2, "m_Status");
      TRTrace("fisher dolphin %d: fish not delivered", (int)GetID());
    }
    return;
  }
  if (m_Status == 2) {
    // This runs one frame after the judgement. Going back to status 0 arms the catch test again,
    // which relies on Escape having reset the fish's own status.
    if (d) TRSetState(d, d->status, DelfinAnim::TOTARGET, "status");
    TRSetState(this, m_Status, 0, "m_Status");
  }
}

// --- TRBarracuda -------------------------------------------------------------------------------

void TRBarracuda::OnActivate() {
  const TRBarracudaProps &t = VKTemplateOf<TRBarracudaProps>(this, TRBarracudaFactoryInstance);
  VKBase *path = t.m_Path ? VKBase::GetObj(t.m_Path) : nullptr;
  m_Path = path ? VKHandleOf(path) : 0;
  m_Parent = GetOwner();
  m_Range2 = t.m_Range * t.m_Range;
  if (m_Parent) m_Parent->m_nFlags = (m_Parent->m_nFlags | VKF_RESIDENT) & ~VKF_AUTOMATIC;
}

void TRBarracuda::Execute() {
  const TRBarracudaProps &t = VKTemplateOf<TRBarracudaProps>(this, TRBarracudaFactoryInstance);
  m_DDAct = TRBrickOf(t.m_DDAct);
  if (!m_DDAct || !m_Parent || !trZuvo) return;
  const VKVect p = TRWorldPos(trZuvo);
  // The range is compared squared. Once roused, the container is moved onto the player below, so
  // it stays in range as long as the player does not outrun m_Range2 within a frame.
  if (!(TRDist2(m_Parent->mtx.m_Value.t, p) < m_Range2)) return;
  const int32_t harmful = TRSONG_SCHOOL_FOLLOWS | TRSONG_SCHOOL_HARMFUL;
  // Both bits must be set; one alone still rouses the school.
  const bool calm = (TRPlayerSongs() & harmful) == harmful;
  int enemies = 0;
  for (VKBrick *c = m_DDAct->GetFirstChild(); c; c = c->GetNext()) {
    VKAct *a = c->GetFirstAct();
    // Only a child's first act is examined, so an enemy act placed behind another act is passed
    // over.
    VKActProps *at = a && a->IsDerivedFrom(JQEnemyActFactoryInstance.m_nType) ? a->GetProps() : nullptr;
    if (!at || !at->IsDerivedFrom(JQEnemyActFactoryInstance.m_nType)) continue;
    // The speeds are written to the enemy's template rather than to the act, so they reach each
    // enemy that uses that template.
    auto *e = static_cast<JQEnemyActProps *>(at);
    if (calm) {
      e->m_rMinSpeed = 0.0f;
      e->m_rMaxSpeed = 0.0f;
    } else {
      e->m_rMinSpeed = 6.0f;
    }
    enemies++;
  }
  const int32_t mode = calm ? 1 : 2;
  if (mode != m_Mode)
    TRTrace("barracuda %d %s %d enemies", (int)GetID(), calm ? "calms" : "rouses", enemies);
  m_Mode = mode;
  // A calmed school's container stays where it is; only a roused one is brought to the player.
  if (calm) return;
  m_Parent->mtx.m_Value.t = VKVect{p.x, p.y, p.z, m_Parent->mtx.m_Value.t.w};
  m_Parent->InvalidatePos(0);
}
