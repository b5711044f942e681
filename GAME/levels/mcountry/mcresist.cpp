// The resistance characters of the machine-country stage.
#include "GAME/levels/mcountry/mcresist.h"

#include "GAME/core/creaturekit.h"
#include "GAME/core/gamemsg.h"
#include "GAME/core/gamestate.h"
#include "GAME/core/statetrace.h"
#include "GAME/core/trmicro.h"
#include "GAME/core/tropical.h"
#include "GAME/core/trutil.h"
#include "GAME/dialog/dialog.h"
#include "GAME/levels/detention/detentstage.h"
#include "GAME/levels/mcountry/mcshark.h"
#include "GAME/levels/mcountry/mcstage.h"
#include "GAME/levels/mcountry/mcstep.h"
#include "GAME/player/ctrl.h"
#include "GAME/player/player.h"
#include "GAME/player/sonar.h"
#include "VK/vkcamera.h"
#include "VK/vkgame.h"
#include "VK/vkhandle.h"
#include "VK/vkmoving.h"
#include "VK/vkpath.h"
#include "VK/vkprim.h"
#include "VK/vkrender.h"

// Drives the resistance characters with one state machine, whose starting state OnActivate picks
// from m_subtype. Each frame Execute handles sleep, countdowns and avoidance, lets StateStep
// choose the movement, and hands the result to the shared creature tail. Messages arrive in
// JQResistHnd and contacts in OnAutoCollision, and both steer the character by switching the state
// that StateStep reads. A talk runs through StartSpeak, BeginTalk and EndTalk, with
// m_sonaroldstate deciding where the character goes on afterwards. Progress bits in the global
// game state gate what happens next, and JQMC_SPEAKING keeps a second talk from starting.
JQResistActFactory JQResistActFactoryInstance("JQResistAct", TRActor::Factory, &VKSkeletonAnimFactoryInstance);

#define JQR_REG_C(Kind, name, ...) VK_PROP(JQResistAct, Kind, name)
#define JQR_REG_T(Kind, name, ...) VK_PROP_TEMPLATE(JQResistAct, Kind, name)
namespace jqresist_props {
JQ_RESIST_FIELDS(JQR_REG_C, JQR_REG_T)
}  // namespace jqresist_props

namespace {

constexpr float kSpinRate = 0.349066f;  // 20 degrees per frame
constexpr int32_t kMouthBit = 0x80000;

JQGameState *GS() { return gamestatep; }
// Without a game state the bits read as 0 and writes are dropped, so callers need no null test of
// their own.
int32_t Progress() { return gamestatep ? (int32_t)gamestatep->m_flags : 0; }
void SetProgress(int32_t bits) {
  if (gamestatep) gamestatep->m_flags = (int32_t)gamestatep->m_flags | bits;
}
void ClearProgress(int32_t bits) {
  if (gamestatep) gamestatep->m_flags = (int32_t)gamestatep->m_flags & ~bits;
}
int32_t Alert() { return gamestatep ? (int32_t)gamestatep->m_alert : 0; }

VKCamera *Camera(int32_t id) { return TRBrickAs<VKCamera>(id, VKCamera::Factory()->m_nType); }

// Must be paired with PlayerRelease: ReleaseTalk does it after a talk and state 25 after a raid. A
// new way out of either has to do the same, or the player stays held.
void PlayerStop() {
  TRSendPlayer(TRMSG_STOP);
  TRSendPlayer(TRMSG_CTL0);
  TRSendPlayer(TRMSG_AIN0);
  TRSendPlayer(TRMSG_LEVEL);
}

void PlayerRelease() {
  TRSendPlayer(TRMSG_CTL1);
  TRSendPlayer(TRMSG_AIN1);
}

// The first act of a brick switched on or off.
void FirstActOf(int32_t id, bool on) {
  VKBrick *b = TRBrickOf(id);
  VKAct *a = b ? b->GetFirstAct() : nullptr;
  if (!a) return;
  if (on)
    a->Activate(1);
  else
    a->Deactivate(1);
}

// Automatic collision on or off for the owner and its first child.
void AutoCollision(VKBrick *o, bool on) {
  // The owner must not be null, since its child is asked for before the loop tests anything; a
  // missing child is skipped.
  for (VKBrick *b : {o, o->GetFirstChild()}) {
    if (!b) continue;
    if (on)
      b->SetFlag(0x800);
    else
      b->ClrFlag(0x800);
  }
}

void SetAttack(VKBrick *o, int n, int32_t group) {
  VKPrim *p = JQNthPrim(o, n);
  if (!p) return;
  // Replaces the whole mask, where Mouth changes a single bit. The brick's groups are then worked
  // out again from the changed primitive.
  p->m_AttackGroup = group;
  o->CalcPrimGroups();
  o->InvalidatePos(0);
}

}  // namespace

JQResistActProps::JQResistActProps() { JQ_RESIST_FIELDS(VK_FIELD_DEFAULT, VK_FIELD_DEFAULT) }

JQResistAct::JQResistAct() {
  // The act takes defaults only for the first kind of field; the second kind is skipped here and
  // read from the properties through T().
  JQ_RESIST_FIELDS(VK_FIELD_DEFAULT, JQ_RESIST_SKIP)
  m_move.m_fordoszto = 4;
  m_move.m_forcelass = 0.99f;
}

VKActFactory *JQResistAct::GetActFactory() { return &JQResistActFactoryInstance; }
VKActFactory *JQResistAct::Factory() { return &JQResistActFactoryInstance; }

TRActor *JQResistAct::Owner() const { return JQMcActor(GetOwner()); }
VKSkeletonModel *JQResistAct::Model() const { return JQMcModel(GetOwner()); }
const JQResistActProps &JQResistAct::T() const { return *static_cast<const JQResistActProps *>(GetProps()); }
// Write access to the properties, used by EndTalk to keep JQR_RAIDED where OnActivate will find
// it.
JQResistActProps &JQResistAct::TW() const { return *static_cast<JQResistActProps *>(GetProps()); }
void JQResistAct::SetState(int32_t s) { TRSetState(this, m_state, s, "m_state"); }

// --- activation ---------------------------------------------------------------------------

void JQResistAct::OnActivate() {
  if (!JQMcStart(this, JQResistHnd, m_maxspeed)) return;
  TRActor *o = Owner();
  VKSkeletonModel *m = Model();
  const JQResistActProps &t = T();
  // Characters start at half speed; talks, the escort and the raid raise the limit to m_maxspeed
  // later.
  o->m_SpeedMax = 0.5f * (float)m_maxspeed;

  m_count = 0;
  m_resflags = 0;
  m_saveflag = 0;
  switch ((int32_t)m_subtype) {
    case 0:
      SetState(9);
      m_resflags = JQR_NOAVOID;
      break;
    case 1:
      SetState(14);
      m_move.m_forcelass = 0.95f;
      break;
    case 2:
      SetState(16);
      m_resflags = JQR_NOAVOID;
      break;
    case 3:
      SetState(19);
      // OnActivate clears m_resflags but not the properties, so a raid already made is remembered
      // there and the character stays silent.
      if (t.m_prpflags & JQR_RAIDED) m_resflags = JQR_NOTALK;
      break;
    case 4: SetState(9); break;
    case 5:
      SetState(26);
      m_resflags = JQR_NOAVOID;
      break;
    default: break;
  }
  // An impossible number, so that ChangeAnim(0) does not take the animation for the current one
  // and return early.
  m_anim = -1;
  ChangeAnim(0);

  NewOffset(10.0f);

  m_dialact = (int32_t)t.m_dialact;
  m_point = 0;
  // Squared once, so state 16 can compare it with a squared distance: a range of 12 is kept as
  // 144.
  m_range2 = (float)t.m_range * (float)t.m_range;
  m_move.SetBase(TRLocalPos(o));
  // The door's place is read once; a door that moves later is not followed.
  if (VKBrick *d = TRBrickOf(t.m_door)) m_doorpos = TRWorldPos(d);

  JQMcMovingInit(o, m);
}

void JQResistAct::OnDeactivate() {
  if (VKSkeletonModel *m = Model()) m->EndSkel();
}

void JQResistAct::ChangeAnim(int a) {
  if (a == m_anim) return;
  m_anim = a;
  if (a == 0) {
    m_nFirst = 1;
    m_nLast = 32;
    m_rTime = 1.0f;
  } else if (a == 1) {
    m_nFirst = 68;
    m_nLast = 100;
    m_rTime = 68.0f;
    m_rSpeed = 1.0f;
    // Rearms the single bite that state 23 allows in each lunge.
    m_bitearmed = 0;
  }
}

void JQResistAct::NewOffset(float w) {
  // Centred on zero: with w 10 a random fraction of 0.25 gives 2.5 - 5 = -2.5.
  m_rndx = TRRandFrac() * w - w / 2;
  m_rndy = TRRandFrac() * w - w / 2;
  m_rndz = TRRandFrac() * w - w / 2;
}

// --- talks --------------------------------------------------------------------------------

void JQResistAct::BeginTalk() {
  TRActor *o = Owner();
  SetState(8);
  // With no dialog act state 8 is entered all the same, and its next step ends the talk at once,
  // so the player is still released.
  if (dlgactptr) {
    dlgactptr->showtime = 0;
    dlgactptr->goodbye = 1;
    const int r = dlgactptr->StartDlg(m_dialact);
    TRTrace("JQResistAct %d talks as actor %d -> %d", (int)GetID(), (int)m_dialact, r);
  }
  o->m_Speed = 0;
  o->m_rotx = 0;
  o->m_roty = 0;
  m_count = 0;
  // Avoidance is off while talking; the old bit is kept so that EndTalk switches it on again only
  // if it was on before.
  m_saveflag = m_resflags & JQR_NOAVOID;
  m_resflags |= JQR_NOAVOID;
}

void JQResistAct::StartSpeak() {
  SetProgress(JQMC_SPEAKING);
  // Must be saved before the state changes to 6 or 8, because EndTalk chooses the next step from
  // it.
  m_sonaroldstate = m_state;
  JQMcChirp(31);
  TRActor *o = Owner();
  const float d2 = (JQMcPlayerPos() - TRWorldPos(o)).GetLength2();
  // 1600 is 40 squared. Beyond 40 units the talk begins on the spot through m_cam2; nearer, state
  // 6 first swims up to the player.
  if (d2 > 1600.0f) {
    if (VKCamera *c = Camera(T().m_cam2)) {
      // The camera's placement is authored relative to the character.
      c->m_nRatio = 1;
      if (JQGameState *gs = GS()) {
        gs->m_camold = c->mtx.m_Value;
        c->mtx.m_Value = gs->m_camold * o->mtx.m_Value;
      }
      c->InvalidatePos(0);
    }
    BeginTalk();
  } else {
    SetState(6);
  }
  PlayerStop();
  m_count = 0;
}

void JQResistAct::ReleaseTalk() {
  ClearProgress(JQMC_SPEAKING);
  PlayerRelease();
  VKCamera *c = Camera(T().m_cam2);
  // A ratio other than 0 marks the camera as taken over by a distant talk; only then is the saved
  // matrix put back.
  if (c && (int32_t)c->m_nRatio) {
    c->m_nRatio = 0;
    if (JQGameState *gs = GS()) c->mtx.m_Value = gs->m_camold;
    c->InvalidatePos(0);
  }
}

void JQResistAct::EndTalk() {
  if (!m_saveflag) m_resflags &= ~JQR_NOAVOID;
  ReleaseTalk();
  VKRenderConsole__PutText("SIDECAMOFF\n");
  SideCamOff();
  TRActor *o = Owner();
  const int32_t kind = m_subtype;
  if (kind == 0) {
    JQMcTask(0);
    // The state before the talk tells which lesson is due: 11 teaches the sonar, 9 may open the
    // second path, 12 and 13 repeat the first path.
    switch (m_sonaroldstate) {
      case 11: {
        JQMcTask(5);
        auto *p = TRBrickAs<VKPath>(m_path, VKPathFactoryInstance.m_nType);
        // Starts at the last point, since states 5 and 3 walk the path backwards.
        m_point = p ? p->m_Points.m_nCount - 1 : 0;
        SetState(5);
        m_resflags |= JQR_NOTALK;
        if (trZuvoAct) {
          trZuvoAct->m_SongsFriends |= JQMC_FRIEND_SONAR5;
          trZuvoAct->m_SonarType = 5;
        }
        SetProgress(JQMC_SONAR5);
        o->m_SpeedMax = m_maxspeed;
        TRTrace("JQResistAct %d: sonar 5 taught", (int)GetID());
        break;
      }
      case 9:
        // The second path opens only between the good fish and the sonar; otherwise the character
        // goes back to wandering.
        if ((Progress() & JQMC_GOODFISH) && !(Progress() & JQMC_SONAR5)) {
          SetState(0);
          JQMcDialog(JQMC_DLG_SECONDPATH);
          o->m_SpeedMax = m_maxspeed;
        } else {
          SetState(9);
        }
        break;
      case 12:
      case 13:
        SetState(4);
        // A fixed slow limit for the demonstration swim, on which state 2 sends a pulse at the
        // points.
        o->m_SpeedMax = 0.15f;
        m_resflags |= JQR_NOTALK;
        m_resflags &= ~JQR_NOAVOID;
        break;
      default: SetState(m_sonaroldstate); break;
    }
  } else if (kind == 3) {
    JQResistActProps &t = TW();
    if ((Progress() & JQMC_ALARM) && !(t.m_prpflags & JQR_RAIDED)) {
      JQMcTask(10);
      t.m_prpflags |= JQR_RAIDED;
      m_resflags |= JQR_NOTALK;
      o->m_SpeedMax = m_maxspeed;
      // ReleaseTalk above has just given control back, so the raid takes it again and holds it
      // until state 25.
      PlayerStop();
      if (VKCamera *c = Camera(t.m_moviecam)) c->m_nRatio = 1;
      SetState(20);
    } else {
      SetState(24);
    }
  } else {
    SetState(m_sonaroldstate);
  }
}

void JQResistAct::Mouth(bool on) {
  VKBrick *o = GetOwner();
  VKPrim *p = JQNthPrim(o, 1);
  if (!p) return;
  // Only the one bit is changed, so the other attack groups of primitive 1 survive.
  p->m_AttackGroup = on ? ((int32_t)p->m_AttackGroup | kMouthBit) : ((int32_t)p->m_AttackGroup & ~kMouthBit);
  o->CalcPrimGroups();
  o->InvalidatePos(0);
}

void JQResistAct::FishInMouth() {
  if (Talking() || (Progress() & JQMC_SPEAKING)) {
    JQMcChirp(33);
    return;
  }
  StartSpeak();
  // Overwrites the state StartSpeak saved, which could be 27, so that after the talk the character
  // waits for fish again.
  m_sonaroldstate = 26;
  m_resflags |= JQR_NOAVOID;
}

// --- the frame ----------------------------------------------------------------------------

int JQResistAct::GoTo(const VKVect &p, float arrive, int flags) {
  return m_move.Gotopos(p.x, p.y, p.z, (unsigned short)flags, arrive, m_maxford, m_maxford, 0.01f, 0.01f);
}

void JQResistAct::Wander() {
  m_count++;
  int arrived = 0;
  if (m_count < 100) arrived = GoTo(m_move.m_base + VKVect{m_rndx, m_rndy, m_rndz, 0}, 1.5f);
  // A spot not reached in 100 frames is given up. Offsets are always added to m_base and not to
  // the present position, so the wandering does not drift away.
  if (arrived || m_count >= 100) {
    m_count = 0;
    NewOffset(8.0f);
  }
}

int32_t JQResistAct::PathPoint(int32_t id) {
  // Loads m_pathvec with the point at m_point; callers take 0 as no path and otherwise use the
  // answer as the number of points.
  return TRPathPoint(TRBrickAs<VKPath>(id, VKPathFactoryInstance.m_nType), m_point, m_pathvec);
}

void JQResistAct::NoPath(const char *what) {
  TRTrace("JQResistAct %d: no %s: home", (int)GetID(), what);
  m_count = 0;
  m_point = 0;
  // A raid that loses its target must still go through 24 and 25, since state 25 releases the
  // player and the camera. The attack group is cleared too, so no bite stays armed.
  if (m_state >= 20 && m_state <= 23) {
    ChangeAnim(0);
    SetAttack(GetOwner(), 0, 0);
    SetState(24);
  } else {
    SetState(13);
  }
}

void JQResistAct::Execute() {
  TRActor *o = Owner();
  VKSkeletonModel *m = Model();
  if (!o || !m || !GetProps()) return;
  const JQResistActProps &t = T();
  const int32_t kind = m_subtype;
  const VKVect P = JQMcPlayerPos();

  // Asleep: nothing until the player comes within 100.
  if (m_resflags & JQR_ASLEEP) {
    if ((P - o->m_Pos).GetLength2() >= 10000.0f) return;
    m_resflags &= ~JQR_ASLEEP;
    AutoCollision(o, true);
  }
  // Both countdowns stand still while the character sleeps, because the return above comes first.
  if (m_move.m_kerulcou > 0) m_move.m_kerulcou--;
  if (o->m_Paining != 0) o->m_Paining--;

  // Obstacle avoidance.
  bool check = false;
  // Subtypes 0, 2 and 5 follow the flag and 3 follows its state; 1 and 4 do not avoid here.
  if (kind == 0 || kind == 2 || kind == 5)
    check = !(m_resflags & JQR_NOAVOID);
  else if (kind == 3)
    check = m_state == 20 || m_state == 21 || m_state == 24;
  if (check) JQMcAvoid(o, m_move, t.m_kerultime, m_maxford, 2.0f, 1.0f);

  if (kind == 1 && (P - o->m_Pos).GetLength2() > 10000.0f) {
    // The rest of this frame still runs; sleep takes hold at the next call. At exactly 100 units a
    // sleeper stays asleep and a waking one stays awake.
    m_resflags |= JQR_ASLEEP;
    AutoCollision(o, false);
  }
  VKVect tpos{};
  bool hasT = false;
  if (kind == 3)
    if (VKBrick *tb = TRBrickOf(t.m_target)) {
      tpos = TRWorldPos(tb);
      // Kept apart from the position, so that a missing target is not mistaken for one at the
      // origin.
      hasT = true;
    }

  StateStep(P, tpos, hasT);

  // The tail.
  m_move.ZRot(0, m_maxford);
  // Swimming speed sets the animation speed: 0.15 gives 1.5, and 0.01 gives 0.1, which is raised
  // to 0.2. The bite keeps the 1.0 from ChangeAnim.
  if (m_anim == 0) m_rSpeed = 10 * o->m_Speed;
  if (m_rSpeed < 0.2f) m_rSpeed = 0.2f;
  JQMcTail how;
  how.maxford = m_maxford;
  how.side = t.m_sideturn;
  how.up = t.m_upturn;
  how.down = t.m_downturn;
  how.root = JQMC_ROOT_OWNER;
  how.airStage = 11;
  how.airWorld = false;
  how.exclude = m_state != 2 && m_state != 3;
  JQMcCreatureTail(this, o, m, how);
}

void JQResistAct::StateStep(const VKVect &P, const VKVect &tpos, bool hasT) {
  TRActor *o = Owner();
  const JQResistActProps &t = T();
  const float ms = m_maxspeed;
  switch (m_state) {
    case 0:
      // States 0, 4 and 5 only load the next point and fall through to the state that swims there,
      // so no frame is lost between points.
      if (!PathPoint(t.m_path2)) {
        NoPath("path");
        return;
      }
      SetState(1);
      [[fallthrough]];
    case 1: {
      if (!GoTo(m_pathvec, 1.5f)) return;
      const int32_t n = PathPoint(t.m_path2);
      m_point++;
      if (m_point < n) {
        SetState(0);
      } else {
        m_point = 0;
        SetState(13);
        m_move.SetBase(o->m_Pos);
        JQMcDialog(JQMC_DLG_PATHEND);
        o->m_SpeedMax = 0.5f * ms;
      }
      return;
    }
    case 4:
      if (!PathPoint(m_path)) {
        NoPath("path");
        return;
      }
      SetState(2);
      [[fallthrough]];
    case 2: {
      if (!GoTo(m_pathvec, 1.5f)) return;
      const int32_t n = PathPoint(m_path);
      // With three points the character pulses on reaching points 0 and 1, then stops at point 2
      // for the lesson. m_point is raised first, so the trace names the next point.
      if (m_point < n - 1) {
        m_point++;
        m_resflags |= JQR_NOAVOID;
        SetState(4);
        o->m_Speed = 0;
        if (auto *c = TRActAs<QVSonarConeAct>(t.m_sonaract, QVSonarConeAct::Factory()->m_nType))
          c->Shot(Model(), 9, 5, 2.0f);
        TRTrace("JQResistAct %d pulse at point %d", (int)GetID(), (int)m_point);
      } else {
        m_resflags &= ~JQR_NOTALK;
        SetState(11);
        m_move.SetBase(o->m_Pos);
        JQMcDialog(JQMC_DLG_LESSON);
        o->m_SpeedMax = 0.5f * ms;
      }
      return;
    }
    case 5:
      if (!PathPoint(m_path)) {
        NoPath("path");
        return;
      }
      SetState(3);
      [[fallthrough]];
    case 3:
      if (!GoTo(m_pathvec, 1.5f)) return;
      // Counts down to -1: from point 2 it visits 2, 1 and 0, then wanders in state 12.
      m_point--;
      if (m_point >= 0) {
        SetState(5);
      } else {
        SetState(12);
        m_move.SetBase(o->m_Pos);
        m_point = 0;
        m_resflags &= ~JQR_NOTALK;
        JQMcDialog(JQMC_DLG_PATHEND);
        o->m_SpeedMax = 0.5f * ms;
      }
      return;
    case 6: {
      VKVect A{};
      VKVect s{};
      if (trZuvo) {
        trZuvo->GetAbsMatrix().Trf(VKVect{0, 0, -2.5f, 1}, A);
        A.y = P.y;
        A.w = 0;
        // The spot beside the player is kept at the player's height; if the line to it is blocked,
        // the player is sent a steer with y -1 to move on.
        if (vkpGame && vkpGame->CheckLineAttacking(P, A, 1, nullptr, nullptr, 14)) s.y = -1;
      }
      TRSendVector(trZuvo, TRMSG_STEER, s);
      const int arrived = GoTo(A, 0.5f, 0);
      VKVect here = o->m_Pos;
      SideCamOn(here);
      m_count++;
      // The approach is given up after 200 frames, so an unreachable spot cannot hold the player
      // for good.
      if (arrived || m_count >= 200) {
        o->m_Speed = 0;
        m_count = 0;
        SetState(7);
      }
      return;
    }
    case 7: {
      float dist = 0;
      const int facing = m_move.Turntopos(P.x, P.y, P.z, dist, 0, 1.5f, m_maxford, m_maxford);
      m_count++;
      if (facing || m_count >= 100) BeginTalk();
      return;
    }
    case 8:
      // Waits for as long as the dialog act reports a state other than 0 for this speaker.
      if (dlgactptr && dlgactptr->GetDlgState(m_dialact)) return;
      EndTalk();
      return;
    case 9:
    case 13: Wander(); return;
    case 10:
      m_move.ForceHandle();
      o->m_Speed = 0;
      o->m_rotx = 0;
      o->m_roty = kSpinRate;
      // Execute counts m_Paining down before this step; at 0 the spin stops and the state saved by
      // the handler returns.
      if (o->m_Paining == 0) {
        o->m_roty = 0;
        SetState(m_statebefpain);
      }
      return;
    case 11:
      // Set by OnRestore and used up here: the character swims the path back as if the lesson had
      // been given.
      if (m_resflags & JQR_BACKWARD) {
        m_resflags &= ~JQR_BACKWARD;
        auto *p = TRBrickAs<VKPath>(m_path, VKPathFactoryInstance.m_nType);
        m_point = p ? p->m_Points.m_nCount - 1 : 0;
        m_resflags |= JQR_NOTALK;
        o->m_SpeedMax = ms;
        SetState(5);
      }
      Wander();
      return;
    case 12:
      if (trZuvoAct && trZuvoAct->m_SonarType == 5) m_resflags |= JQR_NOTALK;
      Wander();
      return;
    case 14:
      // An alert lifts the limit to full speed, and nothing in this state lowers it again.
      if (Alert()) o->m_SpeedMax = ms;
      if (GoTo(m_move.m_base + VKVect{m_rndx, m_rndy, m_rndz, 0}, 1.5f)) NewOffset(30.0f);
      return;
    case 15:
      m_move.ForceHandle();
      o->m_Speed = 0;
      o->m_rotx = 0;
      o->m_roty = kSpinRate;
      return;
    case 16:
      if (GoTo(m_move.m_base + VKVect{m_rndx, m_rndy, m_rndz, 0}, 1.5f)) {
        m_resflags |= JQR_NOAVOID;
        NewOffset(10.0f);
      }
      // During an alert the character refuses to talk until it has been escorted.
      if (Alert() && !(m_resflags & JQR_ESCORTED)) m_resflags |= JQR_NOTALK;
      if ((P - o->m_Pos).GetLength2() <= m_range2) {
        o->m_SpeedMax = ms;
        m_resflags &= ~JQR_NOAVOID;
        SetState(17);
      }
      return;
    case 17: {
      VKVect behind{};
      if (trZuvo) trZuvo->GetAbsMatrix().Trf(VKVect{0, 0, -15, 1}, behind);
      behind.w = 0;
      GoTo(behind, 6.0f);
      VKBrick *tb = TRBrickOf(t.m_target);
      // The target being gone ends the escort: back to half speed, and talking is allowed again.
      if (!tb) {
        SetState(16);
        o->m_SpeedMax = 0.5f * ms;
        m_resflags |= JQR_ESCORTED;
        m_resflags &= ~JQR_NOTALK;
      } else if (auto *sh = TRMainActAs<JQSharkAct>(tb, JQSharkAct::Factory()->m_nType); sh && sh->m_state == 9) {
        o->m_SpeedMax = 1.5f * ms;
        m_count = 0;
        SetState(18);
      }
      return;
    }
    case 18: {
      VKBrick *tb = TRBrickOf(t.m_target);
      if (!tb) {
        SetState(16);
        o->m_SpeedMax = 0.5f * ms;
        m_resflags |= JQR_ESCORTED;
        return;
      }
      const VKVect q = TRWorldPos(tb);
      // Once Goaway reports it is done, the character follows the player again at full speed.
      if (m_move.Goaway(q.x, q.y, q.z, 0, 30.0f, 0.139626f, 0.139626f, 0.01f, 0.01f)) {
        SetState(17);
        o->m_SpeedMax = ms;
      }
      return;
    }
    case 19:
    case 26: return;
    case 20:
      m_count++;
      // m_count is not cleared on the way to 21, so both legs share one budget of 200 frames.
      if (m_count >= 200 || GoTo(m_doorpos, 2.0f)) SetState(21);
      return;
    case 21:
      if (!hasT) {
        NoPath("target");
        return;
      }
      m_count++;
      if (m_count >= 200 || GoTo(tpos + (VKVect)t.m_attpos.m_Value, 2.0f)) {
        m_count = 0;
        SetState(22);
      }
      return;
    case 22:
      if (!hasT) {
        NoPath("target");
        return;
      }
      m_count++;
      if (m_count >= 200 || GoTo(tpos, t.m_range)) {
        m_count = 0;
        o->m_rotx = 0;
        o->m_roty = 0;
        ChangeAnim(1);
        o->m_Speed = 0.25f * ms;
        SetState(23);
      }
      return;
    case 23: {
      if (m_rTime >= 85.0f) o->m_Speed = 0.75f * ms;
      // With a step of 1 and m_nLast 100 this holds at 100, since 100 + 1 >= 101. At 99 it does
      // not, which leaves that frame for the disarming below; a larger step could jump over it.
      if (m_rTime + m_rSpeed >= (float)(int32_t)m_nLast + 1) {
        ChangeAnim(0);
        m_count = 0;
        o->m_SpeedMax = ms;
        SetState(24);
        return;
      }
      VKPrim *p = JQNthPrim(o, 0);
      if (!p) return;
      if (m_rTime >= 99.0f) {
        if ((int32_t)p->m_AttackGroup != 0) SetAttack(o, 0, 0);
      } else if (m_rTime >= 92.0f && !m_bitearmed) {
        // Armed once a lunge: the bite that clears 0x10 leaves 0x800 on for
        // the rest of the window, and the target's act starts only here.
        m_bitearmed = 1;
        SetAttack(o, 0, 0x810);
        FirstActOf(t.m_target, true);
      }
      return;
    }
    case 24:
      m_count++;
      if (m_count >= 200 || GoTo(m_doorpos, 1.0f)) SetState(25);
      return;
    case 25:
      m_count++;
      // Back at the starting place or out of time, everything the raid took is undone here:
      // player, film camera and the target's act.
      if (m_count >= 200 || GoTo(m_move.m_base, 1.0f, 0)) {
        m_count = 0;
        SetState(19);
        o->m_rotx = 0;
        o->m_roty = 0;
        o->m_Speed = 0;
        PlayerRelease();
        if (VKCamera *c = Camera(t.m_moviecam)) c->m_nRatio = 0;
        FirstActOf(t.m_target, false);
      }
      return;
    case 27:
      m_count++;
      // For 89 calls the character swims to where the fish was, and on the 90th it tries to talk.
      // If the talk is refused the state stays 27 and, with the count at 0, the next try comes 90
      // calls later.
      if (m_count < 90) {
        GoTo(m_targetvec, 2.0f);
        return;
      }
      m_count = 0;
      Mouth(false);
      FishInMouth();
      return;
    default: return;
  }
}

// --- collisions and restore ---------------------------------------------------------------

void JQResistAct::OnAutoCollision(VKColiInfo *info, int side) {
  if (!info || !info->attack.prim || !info->sensor.prim || !GetProps()) return;
  TRActor *o = Owner();
  if (!o) return;
  VKPrim *ap = info->attack.prim, *sp = info->sensor.prim;
  // The contact counts only for groups that the attacking primitive carries and the sensing one
  // listens to.
  const int32_t common = (int32_t)ap->m_AttackGroup & (int32_t)sp->m_SensorGroup;
  if (side == 1) {
    if (common & 0x10) {
      if (TRActor *hit = info->sensor.brick ? FindActor(info->sensor.brick) : nullptr) JQMcBite(o, ap, hit);
    }
    if (common & 0x2) {
      VKVect v;
      // The push out is applied to m_Pos and to the brick together, and the background test runs
      // last, on the position that results.
      if (SphereExclude(&v)) {
        o->m_Pos += v;
        TRSetLocalPos(o, o->m_Pos);
        o->InvalidatePos(0);
        BgrExclude(o, 1);
      }
    }
    return;
  }
  // From here the owner is the one touched, and only a character waiting in state 26 takes fish.
  if (side != 2 || m_state != 26) return;
  VKBrick *fish = info->attack.brick;
  // Clears one bit of a primitive and then refreshes its brick, so the same contact does not count
  // again.
  auto drop = [](VKPrim *p, bool attack, VKBrick *b, int32_t bit) {
    if (attack)
      p->m_AttackGroup = (int32_t)p->m_AttackGroup & ~bit;
    else
      p->m_SensorGroup = (int32_t)p->m_SensorGroup & ~bit;
    if (b) {
      b->CalcPrimGroups();
      b->InvalidatePos(0);
    }
  };
  if (common & 0x2000) {
    JQMcTask(4);
    JQMcDialog(JQMC_DLG_GOODFISH);
    SetProgress(JQMC_GOODFISH);
    drop(ap, true, fish, 0x2000);
    // The good fish also clears the character's own sensor bit, so this primitive takes no second
    // one; the wrong fish loses only its own bit.
    drop(sp, false, o, 0x2000);
  } else if (common & 0x1000) {
    if (!(Progress() & JQMC_SONAR5)) JQMcDialog(JQMC_DLG_WRONGFISH);
    drop(ap, true, fish, 0x1000);
  } else {
    return;
  }
  SetState(27);
  Mouth(true);
  // The place is copied once, so state 27 swims there even if the fish is gone by then.
  m_targetvec = fish ? TRWorldPos(fish) : o->m_Pos;
  m_resflags &= ~JQR_NOAVOID;
  m_count = 0;
}

void JQResistAct::OnRestore(int arg) {
  if (arg != 0 || (int32_t)m_subtype != 0) return;
  // Restored in the lesson without sonar 5, the character is marked to swim back; state 11 reads
  // the mark, so a restore in state 2 waits until the path is finished.
  if ((m_state == 2 || m_state == 11) && !(trZuvoAct && trZuvoAct->m_SonarType == 5)) m_resflags |= JQR_BACKWARD;
}

// --- the handler --------------------------------------------------------------------------

int JQResistHnd(VKBrick *owner, int code, float *args) {
  auto *a = TRMainActAs<JQResistAct>(owner, JQResistAct::Factory()->m_nType);
  TRActor *o = a ? a->Owner() : nullptr;
  if (!a || !o || !a->GetProps()) return -1;
  if (code == TRMSG_MOUTH) return 0;
  // Ends the fish scene early, with the same steps state 27 takes when its time is up.
  if (code == TRMSG_CARRY) {
    a->Mouth(false);
    a->m_count = 0;
    a->FishInMouth();
    return 0;
  }
  if (code == TRMSG_CHRG) {
    const int32_t kind = a->m_subtype;
    if (kind == 3 || kind == 5) return 0;
    // A talking character takes no damage, as the spin of state 10 would break off the dialog.
    if (a->Talking()) return 1;
    if (!o->Damage(40)) return 1;
    if (TRBlockWords(code, args) >= 3) {
      // The payload is the sender's: the push is worked out in a copy.
      float w[4] = {args[0], args[1], args[2], 2.0f};
      // The direction is doubled: a payload of 1, 0, 0 gives a force of 2, 0, 0.
      a->m_move.m_force = VKVect{w[0] * w[3], w[1] * w[3], w[2] * w[3], 0};
    }
    // Saved before SetState, because state 10 returns to it when the pain is over.
    a->m_statebefpain = a->m_state;
    a->SetState(10);
    a->m_count = 0;
    return 1;
  }
  if (code == TRMSG_SONR) {
    const bool payload = TRBlockWords(code, args) >= TRSONR_TARGET;
    const int32_t type = payload ? VKArgGetInt(args[TRSONR_TYPE]) : 0;
    VKBase *shooter = payload ? VKArgGetObj(args[TRSONR_SHOOTER]) : nullptr;
    // A type 1 sonar from anyone but the player's own brick stuns: a running talk is cut off, and
    // StateStep has no way out of state 15.
    if (payload && type == 1 && shooter != trZuvo) {
      if (a->Talking()) {
        // In states 6 and 7 the dialog has not been started yet, so only state 8 has one to stop.
        if (a->m_state == 8 && dlgactptr) {
          dlgactptr->stopdialog = 1;
          dlgactptr->showtime = 0;
        }
        a->ReleaseTalk();
        SideCamOff();
      }
      a->SetState(15);
      a->m_resflags |= JQR_NOTALK;
      VKBrick *sb = shooter && shooter->IsDerivedFrom(VKBrick::Factory()->m_nType) ? static_cast<VKBrick *>(shooter)
                                                                                    : nullptr;
      TRSend(sb, TRMSG_ANSWER);
      return 0;
    }
    if ((int32_t)a->m_subtype == 3) {
      const int32_t f = Progress();
      // Subtype 3 talks only with no alert on and once one of the two progress bits is set;
      // otherwise it just chirps.
      if (Alert() || !(f & (JQMC_CHANGER | JQMC_ALARMOVER))) {
        JQMcChirp(33);
        return 0;
      }
    }
    if ((a->m_resflags & JQR_NOTALK) || a->Talking() || (Progress() & JQMC_SPEAKING))
      JQMcChirp(33);
    else
      a->StartSpeak();
    return 0;
  }
  return -1;
}
