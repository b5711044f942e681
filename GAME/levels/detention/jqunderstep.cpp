// The guard crew act's frame step: dormancy, countdowns, obstacle
// avoidance, the kinds' pre-steps, the state step, roll, animation, bending,
// root motion, the owner's move and the moving part; the moves every state
// is built from; and the states every kind shares (pain, death, freeze and
// the speech).
#include <cmath>

#include "GAME/core/creaturekit.h"
#include "GAME/core/dmisc.h"
#include "GAME/core/gamemsg.h"
#include "GAME/core/gamestate.h"
#include "GAME/core/statetrace.h"
#include "GAME/core/tropical.h"
#include "GAME/core/trutil.h"
#include "GAME/fx/qvlocalsfx.h"
#include "GAME/fx/qvservice.h"
#include "GAME/fx/qvtrace.h"
#include "GAME/levels/detention/jqunder.h"
#include "GAME/levels/detention/jqunderlinks.h"
#include "GAME/player/player.h"
#include "VK/vkbricks.h"
#include "VK/vkgame.h"
#include "VK/vkpath.h"
#include "VK/vkprim.h"

namespace {

// Runs one guard for one frame and holds the moves and states that the kinds share. Execute
// gathers the player, switch and leader into a Frame, runs StateStep, then animates and moves the
// owner with whatever speeds the state left behind. StateStep offers the state to CommonStates
// first and to the two kind tables after that. The states share m_count as their frame counter, so
// a state that uses it relies on finding it at zero. Pain, freeze and speech each return to a
// state saved beforehand.
int32_t WorldStage() {
  VKBrick *r = vkpGame ? vkpGame->m_pRoot : nullptr;
  return r && r->IsDerivedFrom(VKWorld::Factory()->m_nType) ? (int32_t) static_cast<VKWorld *>(r)->m_stage : 0;
}

// Whether the kind avoids obstacles in this state, and its probe lengths.
bool Avoids(int32_t kind, int32_t state, int32_t flags, float &ahead, float &side) {
  // These lengths hold for the kinds that don't set their own, and they are written even when the
  // answer is false.
  ahead = 1.0f, side = 0.5f;
  switch (kind) {
    case 0: return state != 0;
    case 3: return state == 51 || state == 53;
    case 4:
      ahead = 2.0f, side = 1.0f;
      // World stage 12 makes this kind avoid obstacles in every state, while elsewhere states 56
      // and 62 alone do so.
      return state == 56 || state == 62 || WorldStage() == 12;
    case 5: return state == 16 || state == 22;
    case 6: case 7: case 8: case 10:
      ahead = 2.0f, side = 1.0f;
      // A guard that follows its own route is not pushed aside by avoidance. State 88 relies on
      // this when it sets the flag for a speech.
      return !(flags & JQU_OWNROUTE);
    case 9: case 14:
      ahead = 2.0f, side = 1.0f;
      return true;
    case 12: return !(flags & JQU_OWNROUTE);
    case 13: return state == 103;
    case 17: return state == 122 || state == 123 || state == 88;
    case 18: return state == 88;
    default: return false;
  }
}

// The name a state shows on the debug sprite; null for none.
const char *StateName(int32_t s) {
  // Several states share a name, for example 45 and 60, so the text on screen does not identify
  // the state number.
  switch (s) {
    case 0: return "GUARDIDLE"; case 3: return "GUARDATTACK"; case 4: return "GUARDATTACK2";
    case 5: return "GUARDATTACK3"; case 6: return "PAIN"; case 7: return "DIED"; case 8: return "DOORCLOSE";
    case 9: return "DOORCLOSE2"; case 10: return "DOORCLOSE3"; case 18: return "GENGOASK";
    case 19: return "GENGOASK2"; case 20: return "GENWAITASK"; case 21: return "GENGOSWITCH";
    case 22: return "GENATTACK"; case 25: return "FREEZE"; case 27: return "GOOUT"; case 29: return "GOBACK";
    case 30: return "RWAIT"; case 33: return "RESISTATTACK"; case 34: return "Attackresist2";
    case 35: return "Attackresist3"; case 37: return "ROOMIDLE"; case 38: return "ROOMGOOUT";
    case 39: return "ROOMGOIN"; case 40: return "ROOMATTACK"; case 41: return "ROOMATTACK2";
    case 45: return "PATROL"; case 47: return "PATROLBACK"; case 48: return "IATTACK"; case 49: return "IATTACK2";
    case 50: return "IATTACK3"; case 51: return "IATTACK4"; case 53: return "BACKTOPATROL";
    case 56: return "FOLLOW"; case 60: return "PATROL"; case 62: return "ELBUJ"; case 63: return "OKERES";
    case 64: return "RIDLE"; case 68: return "DOBOLO"; case 71: return "GOTORESIST";
    case 73: return "GOTORESISTBACK"; case 75: return "MHQPATROL"; case 76: return "MHQGOBACK";
    case 80: return "SIDEATTACK"; case 81: return "SIDEATTACK2"; case 82: return "SIDEATTACK3";
    case 86: return "GOOUT"; case 88: return "WILLSPEAK"; case 89: return "WILLSPEAK2"; case 90: return "SPEAK";
    case 93: return "GOTOGEN"; case 94: return "WAITZUVO"; case 98: return "SATTACK"; case 103: return "LOKDOS";
    case 104: return "LOKDOS2"; case 105: return "GUARDATTACK2"; case 106: return "LOKDOS4";
    case 108: return "SONAR2"; case 109: return "LOKDOS"; case 110: return "LOKDOS2"; case 111: return "LOKDOS3";
    case 120: return "BYE"; case 122: return "GENATTACK"; case 126: return "GOOUT"; case 129: return "GOTOGEN";
    default: return nullptr;
  }
}

void ShowStateName(int32_t s, int32_t id) {
  if (!debugptr) return;
  const char *name = StateName(s);
  // State 0 is shown for the guard with id 0 alone, so other idle guards don't write over the same
  // spot.
  if (!name || (s == 0 && id != 0)) return;
  static const int32_t high[] = {6, 7, 25, 27, 29, 45, 47, 53, 56, 60, 62, 63, 71, 73,
                                 75, 76, 86, 88, 89, 90, 93, 120, 126, 129};
  int x = 30, y = 60;
  for (int32_t h : high)
    if (h == s) x = 20, y = 40;
  if (s == 68) x = 200, y = 200;
  debugptr->ShowAsc(x, y, name);
}

}  // namespace

// --- moves ----------------------------------------------------------------------------------

int JQUnderAct::GoTo(const VKVect &p, float arrive, int flags) {
  return m_move.Gotopos(p.x, p.y, p.z, (unsigned short)flags, arrive, m_maxford, m_maxford, 0.01f, 0.01f);
}

// Reports arrival on reaching the point or on giving up. Each failed call adds one to m_count, so
// from zero the 200th failed call returns 1. The counter is not reset here; the caller has to do
// that before its next timed step.
int JQUnderAct::GoTo200(const VKVect &p, float arrive, int flags) {
  const int r = GoTo(p, arrive, flags);
  if (r) return 1;
  return ++m_count >= 200;
}

int JQUnderAct::TurnTo(const VKVect &p) {
  float d = 0;
  return m_move.Turntopos(p.x, p.y, p.z, d, 0, 1.5f, m_maxford, m_maxford);
}

void JQUnderAct::Wander(float w, bool limit) {
  // The target is the base point plus the current random offsets. It stays fixed until arrival,
  // when new offsets are drawn for the next leg.
  const VKVect p = m_move.m_base + VKVect{m_rndx, m_rndy, m_rndz, 0};
  int arrived = GoTo(p, 1.5f);
  if (!arrived && limit && ++m_count >= 200) {
    arrived = 1;
    m_count = 0;
  }
  if (arrived) DrawOffsets(w);
}

int JQUnderAct::PathCount(bool second) const {
  auto *p = TRBrickAs<VKPath>(second ? (int32_t)m_path2 : (int32_t)m_path, VKPathFactoryInstance.m_nType);
  return p ? p->m_Points.m_nCount : 0;
}

// A missing or empty path gives index 0 and distance 0, the same answer as standing exactly on the
// first point. Use PathCount where the difference matters.
int JQUnderAct::NearestPoint(const VKVect &at, float *dist2, bool second) const {
  auto *p = TRBrickAs<VKPath>(second ? (int32_t)m_path2 : (int32_t)m_path, VKPathFactoryInstance.m_nType);
  int32_t index = 0;
  float d = 0;
  if (p && p->m_Points.m_nCount > 0) p->GetClosest(at, &d, &index);
  if (dist2) *dist2 = d;
  return index;
}

int JQUnderAct::NextPoint(bool second) {
  return TRPathPoint(TRBrickAs<VKPath>(second ? (int32_t)m_path2 : (int32_t)m_path, VKPathFactoryInstance.m_nType),
                     m_point, m_pathvec);
}

void JQUnderAct::SetAttackGroups(int32_t groups) {
  TRActor *o = Owner();
  // The owner's clone primitive is preferred; the one in its props is changed when there is no
  // clone.
  VKPrim *p = o->GetFirstClonePrim() ? o->GetFirstClonePrim() : (o->GetProps() ? o->GetProps()->GetFirstPrim() : nullptr);
  if (!p) return;
  p->m_AttackGroup = groups;
  // The actor's groups are worked out from its primitives, so they are recalculated after the
  // write.
  o->CalcPrimGroups();
  o->InvalidatePos(0);
}

void JQUnderAct::SwingStart() {
  TRActor *o = Owner();
  o->m_rotx = 0;
  o->m_roty = 0;
  ChangeAnim(this, 2);
  // Each swing starts with no hit recorded, at a quarter of full speed. Swing raises that to three
  // quarters from key 52, except in state 9.
  m_undflags &= ~JQU_HIT;
  o->m_Speed = m_maxspeed / 4;
}

int JQUnderAct::Swing() {
  TRActor *o = Owner();
  if (m_state != 9 && m_rTime >= 52.0f) o->m_Speed = 0.75f * m_maxspeed;
  // The groups change once, in the frame whose key time first reaches 40
  // (and 66): a hit that took a group away stays taken for the swing.
  auto reaches = [&](float key) { return m_rTime >= key && m_rTime - (float)m_rSpeed < key; };
  // With m_rSpeed at 1, key time 66.5 passes because 65.5 is below 66, and 67.5 fails on the next
  // frame. Key 66 is tested before 40, so a step that crosses both leaves the attack groups
  // cleared.
  if (reaches(66.0f)) {
    SetAttackGroups(0);
  } else if (reaches(40.0f)) {
    SetAttackGroups(m_state == 105 ? 0x80010 : 0x30);
  }
  // The end is caught one step early, before Execute wraps the key time back to the start. With
  // m_nLast at 80 and speed 1, key time 80 already ends the swing.
  if (m_rTime + (float)m_rSpeed >= (float)((int32_t)m_nLast + 1)) {
    ChangeAnim(this, 0);
    m_count = 0;
    return 1;
  }
  return 0;
}

void JQUnderAct::Alarm() {
  // The value is overwritten rather than added to, so calling this every frame during pain or
  // freeze holds it at 600.
  if (gamestatep) gamestatep->m_alert = 600;
}

VKVect JQUnderAct::PlayerAim() const {
  VKVect p = trZuvo ? TRWorldPos(trZuvo) : VKVect{};
  // An invisible player is aimed at with the same random offsets that Wander uses, so the aim
  // misses the true position.
  if (TRPlayerInvisible()) p += VKVect{m_rndx, m_rndy, m_rndz, 0};
  return p;
}

// --- common states --------------------------------------------------------------------------

void JQUnderAct::Die() {
  TRActor *o = Owner();
  // This kind's death also activates the first act of its door brick and starts a dialog and a
  // task. A missing door skips just the activation.
  if ((int32_t)m_subtype == 12) {
    VKBrick *d = TRBrickOf(T().m_door);
    if (VKAct *a = d ? d->GetFirstAct() : nullptr) a->Activate(1);
    Dialog(15);
    Task(9);
  }
  // Prepares the effect that state 7 steps each frame until it reports its end.
  m_pusztul.InitPusztul(Model(), 0.1f);
  SetState(7);
  QVLocalSfx *s = QVLocalSfx::QVSfx;
  if (s && s->m_sfx.m_nCount > 2) s->Sfx(s->m_sfx.m_pArray[2], 0, o, 200.0f, 1.0f, 0, 0);
}

// Decides what follows pain: a saved state, a fixed state or death. The saved state is set first
// and the later tests may replace it, so their order matters. Death returns early and skips them.
void JQUnderAct::Recover() {
  TRActor *o = Owner();
  const int32_t kind = m_subtype;
  if (kind == 6 && WorldStage() == 12) {
    SetState(72);
  } else if (kind == 4 || kind == 13 || kind == 17 || kind == 18 || !o->m_OnDie) {
    // Kinds 4, 13, 17 and 18 resume whatever m_OnDie says; the remaining kinds reach this line
    // when it is zero.
    SetState(m_statebefpain);
  } else {
    Die();
    return;
  }
  // Pain has replaced the animation these two states were in, so the guard resumes one state
  // further on. A kind 1 guard hit in state 9 comes back in state 10.
  if (m_state == 4) SetState(5);
  if (m_state == 9) SetState(10);
  // These kinds ignore the restored state and go straight to a fixed one.
  if (kind == 0 || kind == 8) {
    SetState(3);
    o->m_SpeedMax = m_maxspeed;
    m_undflags &= ~JQU_OWNROUTE;
  } else if (kind == 5) {
    SetState(22);
  } else if (kind == 3) {
    SetState(48);
  }
  ChangeAnim(this, 0);
}

void JQUnderAct::EndSpeech() {
  // State 88 saved the own-route flag before forcing it on, so it is cleared here just when the
  // guard did not have it before the speech.
  if (m_saveflag == 0) m_undflags &= ~JQU_OWNROUTE;
  if (gamestatep) gamestatep->m_flags &= ~0x400000;
  PlayerRelease();
  SpeechCamOff();
  SideCamOff();
  // The state saved for after the speech. Each kind below may swap certain values for a follow-up
  // state; other values are resumed as they are.
  const int32_t saved = m_sonaroldstate;
  switch ((int32_t)m_subtype) {
    case 4:
      if (saved == 58) {
        SetState(57);
        StopSpeeds();
      } else if (saved == 143) {
        JQStageDetentAct *st = JQUStageDetent();
        if (VKAct *k = st ? TRActOf(st->m_kiusz) : nullptr) k->Activate(1);
        if (VKSkeletonModel *m = Model()) m->SetFlag(VKF_HIDDEN);
        StopSpeeds();
        Dialog(3);
        SetState(143);
      } else {
        SetState(saved);
      }
      break;
    case 11:
      if (saved == 83 && gamestatep && (int32_t)gamestatep->m_bossdefeated) {
        Task(1);
        SetState(85);
      } else {
        SetState(saved);
      }
      break;
    case 15:
      if (gamestatep) gamestatep->m_flags |= 4;
      SetState(saved);
      break;
    case 18:
      if (saved == 124) {
        SetState(125);
        m_point = 0;
      } else {
        SetState(saved);
      }
      break;
    case 19:
      if (saved == 113) {
        Owner()->m_SpeedMax = m_maxspeed;
        SetState(128);
      } else if (saved == 129 && m_point < 26) {
        // Below point 26 the guard continues in state 130 at half speed and steps back one path
        // point: 7 becomes 6, and 0 stays 0. From point 26 on, state 129 resumes unchanged.
        SetState(130);
        Owner()->m_SpeedMax = m_maxspeed / 2;
        if (m_point > 0) m_point--;
      } else {
        SetState(saved);
      }
      break;
    default: SetState(saved); break;
  }
}

// Sets done when the state was handled here, so the kind tables are skipped. A return of 1 means
// the owner has been marked for deletion and Execute must stop.
int JQUnderAct::CommonStates(Frame &f, bool &done) {
  TRActor *o = Owner();
  done = true;
  switch (m_state) {
    case 144:
      // State 144 is the entry to pain: it does its one-time work and falls through, so the first
      // pain frame runs at once.
      SetState(6);
      // A swing cut short never reaches key 66, where Swing would clear the attack groups. This
      // has to come before ChangeAnim replaces the animation number.
      if (m_anim == 2) SetAttackGroups(0);
      ChangeAnim(this, 3);
      [[fallthrough]];
    case 6:
      Alarm();
      m_move.ForceHandle();
      o->m_Speed = 0;
      o->m_rotx = 0;
      o->m_roty = 2.5f * m_maxford;
      // Execute counts m_Paining down before this test. From 60, the twelfth countdown gives 48
      // and ends the spin.
      if (o->m_Paining < 49) {
        o->m_roty = 0;
        Recover();
      }
      return 0;
    case 7:
      if (m_pusztul.Pusztul()) {
        if (VKBrickProps *t = o->GetProps()) {
          t->m_nFlags = (int32_t)t->m_nFlags & ~(0x10 | 0x40);
          // The type test guards the cast, as m_SonarMap belongs to the actor props.
          if (t->IsDerivedFrom(TRActorFactoryInstance.m_nType)) static_cast<TRActorProps *>(t)->m_SonarMap = 0;
        }
        o->SetFlag(VKF_DELETE);
        return 1;
      }
      return 0;
    case 25:
      Alarm();
      if (++m_count >= T().m_freeze) {
        m_count = 0;
        SetState(m_statebeffreeze);
        m_rSpeed = 1.0f;
      }
      return 0;
    case 88: {
      VKVect talk;
      // The meeting spot lies 2.5 units along the player's own negative z axis. Its height is then
      // set to the player's, so a tilted player doesn't lift or sink it.
      f.playerMtx.Trf(VKVect{0, 0, -2.5f, 0}, talk);
      talk.y = f.player.y;
      talk.w = 0;
      const int hit =
          vkpGame ? vkpGame->CheckLineAttacking(f.player, talk, 1, nullptr, VKCOLI_SEARCH, 14) : 0;
      // Sent every frame of the approach: a steering vector while something blocks the line from
      // player to spot, a zero vector once it is clear.
      TRSendVector(trZuvo, TRMSG_STEER, hit ? VKVect{0, -1, 0, 0} : VKVect{});
      const int arrived = GoTo(talk, (int32_t)m_subtype == 17 ? 4.0f : 0.5f, 0);
      VKVect here = o->m_Pos;
      SideCamOn(here);
      // The approach gives up when m_count reaches 200, so a guard that cannot get there still
      // starts the speech.
      if (arrived || m_count > 199) {
        o->m_Speed = 0;
        m_count = 0;
        // Must be read before the next line sets the flag, because EndSpeech uses the saved value
        // to undo it.
        m_saveflag = m_undflags & JQU_OWNROUTE;
        m_undflags |= JQU_OWNROUTE;
        SetState(89);
      } else {
        m_count++;
      }
      return 0;
    }
    case 89:
      if (TurnTo(f.player) || m_count > 99) {
        o->m_rotx = 0;
        o->m_roty = 0;
        DialogAct(true);
        m_count = 0;
        SetState(90);
      } else {
        m_count++;
      }
      return 0;
    case 90:
      if (!DialogRuns(m_dialact)) EndSpeech();
      return 0;
    default:
      done = false;
      return 0;
  }
}

// The first table that sets done ends the search, and its result goes back to Execute.
int JQUnderAct::StateStep(Frame &f) {
  ShowStateName(m_state, T().m_id);
  bool done = false;
  int r = CommonStates(f, done);
  if (done) return r;
  r = Kinds0to9(f, done);
  if (done) return r;
  return Kinds10to20(f, done);
}

// --- the frame ------------------------------------------------------------------------------

void JQUnderAct::Execute() {
  TRActor *o = Owner();
  VKSkeletonModel *m = Model();
  if (!o || !m || !GetProps()) return;
  Frame f;
  f.gs = gamestatep;
  if (trZuvo) {
    f.playerMtx = trZuvo->GetAbsMatrix();
    f.player = f.playerMtx.t;
    f.player.w = 0;
    f.hasPlayer = true;
  }
  // Without a player the distance is huge, so a dormant guard stays dormant.
  const float pd2 = f.hasPlayer ? TRDist2(f.player, o->m_Pos) : 1e30f;

  // 1. dormancy
  if (m_undflags & JQU_DORMANT) {
    // The distance is squared, so this means 100 units. Returning here also stops the countdowns
    // below while the guard is dormant.
    if (pd2 >= 10000.0f) return;
    m_undflags &= ~JQU_DORMANT;
    // Collision is restored on both the owner and the model, matching the pair that kind 14 clears
    // when it goes dormant.
    o->SetFlag(VKF_AUTOCOLLI);
    m->SetFlag(VKF_AUTOCOLLI);
  }
  f.sw = TRActOf(T().m_kapcs) ? JQUAct<JQSwitchKAct>(TRActOf(T().m_kapcs), "JQSwitchKAct") : nullptr;
  f.swBrick = f.sw ? f.sw->GetOwner() : nullptr;

  // 2. countdowns
  if (o->m_Paining > 0) o->m_Paining--;
  if (m_nofreezetime > 0) m_nofreezetime--;
  if (m_move.m_kerulcou > 0) m_move.m_kerulcou--;

  const int32_t kind0 = m_subtype;
  // 3. obstacle avoidance
  float ahead, side;
  // Pain is left out so that avoidance doesn't disturb its spin. The probe lengths are filled in
  // by Avoids, so they must not be read before it has run.
  if (m_state != 6 && m_state != 144 && Avoids(kind0, m_state, m_undflags, ahead, side)) {
    const int r = o->CheckBackground(1, ahead, side);
    if (r) {
      m_move.m_kerulcou = (int16_t)(int32_t)T().m_kerultime;
      const float mf = m_maxford;
      // When both bits of a pair are set, bit 2 wins over 1 and bit 8 over 4, so the guard turns
      // one way instead of cancelling out.
      if (r & 2)
        Fordul2(-mf, o->m_roty, mf / 4, mf, 4);
      else if (r & 1)
        Fordul2(mf, o->m_roty, mf / 4, mf, 4);
      if (r & 8)
        Fordul2(-mf, o->m_rotx, mf / 4, mf, 4);
      else if (r & 4)
        Fordul2(mf, o->m_rotx, mf / 4, mf, 4);
    }
  }

  // 4. the kinds' pre-steps, then the leader
  switch (kind0) {
    case 0:
      // The first guard of kind 0 in a suitable state clears the signal, so just one guard takes
      // the post. It becomes kind 1, with the door position as its new base.
      if (f.gs && f.gs->m_doorgkilled == 1 && (m_state == 0 || m_state == 3 || m_state == 5)) {
        f.gs->m_doorgkilled = 0;
        m_subtype = 1;
        SetState(2);
        m_move.SetBase(m_doorpos);
      }
      break;
    case 1:
      if (m_waitopen > 0) m_waitopen--;
      if (m_timetoopen > 0) m_timetoopen--;
      break;
    case 4:
      if (m_panic > 0) m_panic--;
      if (WorldStage() == 10) {
        VKVect p = o->m_Pos;
        m_myarea = GetArea(p, m_myarea);
        if (f.gs && m_myarea == 0) f.gs->m_flags |= 0x400;
      }
      break;
    case 7:
    case 10:
      // The countdown is tested as it drops from 1 to 0, so Trail(false) is called once per run.
      if (m_tracecou > 0 && --m_tracecou == 0) Trail(false);
      break;
    case 14:
      if (m_state >= 107 && m_state <= 112 && pd2 > 10000.0f) {
        // The rest of this frame still runs; the early return takes effect from the next one.
        m_undflags |= JQU_DORMANT;
        o->ClrFlag(VKF_AUTOCOLLI);
        m->ClrFlag(VKF_AUTOCOLLI);
      }
      break;
    case 17:
      if (m_spcou > 0) m_spcou--;
      break;
    default: break;
  }
  // Read again because the pre-step can turn kind 0 into kind 1.
  const int32_t kind = m_subtype;
  if (kind == 0 || kind == 1 || kind == 5 || kind == 6 || kind == 8 || kind == 9 || kind == 13 || kind == 14) {
    f.leaderBrick = TRBrickOf(T().m_rleader);
    if (f.leaderBrick) {
      f.leaderMtx = f.leaderBrick->GetAbsMatrix();
      f.leader = f.leaderMtx.t;
      f.leader.w = 0;
    }
  }
  if (kind == 13) {
    if (!m_focact) {
      // The stage act is kept once found, so its state is first looked at on the following frame.
      m_focact = JQUStageFoci();
    } else {
      const int32_t fs = m_focact->m_state;
      // Excluding states 101 and 102 keeps the change below from being applied again on each frame
      // the stage stays in that state.
      if ((fs == 1 || fs == 2 || fs == 7) && m_state != 101 && m_state != 102) {
        SetState(101);
        m_count = 0;
        // Each such round below score 11 makes the guard harder: it moves faster, turns half a
        // degree more, and over five rounds m_freeze drops by 15 and m_nofreeze grows by 100.
        if (fs == 1 && m_focact->m_zuvoscore < 11) {
          m_maxspeed = m_maxspeed + 0.05f;
          m_maxford = m_maxford + 0.00872665f;
          TW().m_freeze -= 3;
          TW().m_nofreeze += 20;
        }
      }
    }
  }

  // 5. the state step
  if (StateStep(f)) return;

  // 6. roll
  m_move.ZRot(0, m_maxford);
  // The last argument is 5 degrees in radians, except in state 41, which passes half a turn.
  Fordul(m_needbias, o->m_DirZBias, m_state == 41 ? VK_PI : 0.0872665f);

  // 7. animation speed
  if (!(kind == 4 && !(f.gs && ((int32_t)f.gs->m_flags & 0x80)))) {
    if (m_state == 25) m_rSpeed = 0.0f;
    // Animation 0 follows the movement speed so the steps match the ground covered: speed 0.2
    // gives one key per frame. Standing still plays it slowly at 0.2.
    if (m_anim == 0) m_rSpeed = o->m_Speed != 0 ? o->m_Speed * 5 : 0.2f;
  }

  // 8. key time, wrapping at both ends of the range
  const float first = (float)(int32_t)m_nFirst, last = (float)(int32_t)m_nLast;
  // The last key lasts a full unit, hence the extra 1. For keys 0 to 79 the span is 80, so 80.3
  // wraps to 0.3 and -0.5 to 79.5. One correction is enough while a step is shorter than the span.
  const float span = last - first + 1;
  m_rTime += m_rSpeed;
  if (m_rTime >= last + 1)
    m_rTime -= span;
  else if (m_rTime < first)
    m_rTime += span;
  m->InterpolateTime(m_nFirst, m_nLast, m_rTime);

  // 9. bending
  const float mf = m_maxford;
  // Turn rates become fractions of the maximum to drive the bend poses. Kinds with a doubled
  // divisor bend half as far for the same rate, and a zero divisor skips the pose.
  const float d = (kind == 4 || kind == 5) ? 2 * mf : mf;
  const float d2 = kind == 5 ? 2 * mf : mf;
  if (d != 0) m->InterpolateTo((int32_t)T().m_sideturn, o->m_roty / d);
  if (d2 != 0) {
    if (o->m_rotx > 0)
      m->InterpolateTo((int32_t)T().m_upturn, o->m_rotx / d2);
    else if (o->m_rotx < 0)
      m->InterpolateTo((int32_t)T().m_downturn, -o->m_rotx / d2);
  }

  // 10. bones, vertices, normals
  m->SetMatrices();
  m->SetVertices();
  m->SetNormals();
  m->InvalidatePos(0);

  // 11. root motion
  if (kind == 4 || (int32_t)m_rTime != 65) {
    f.rootTrans = m->m_vTrans;
    o->mtx.m_Value.Trans(m->m_vTrans);
    o->InvalidatePos(0);
    // The matrix was moved directly, so the stored position is read back before Move uses it.
    o->m_Pos = TRLocalPos(o);
  }

  // 12. the move and the height limit
  if (m_state != 15) {
    o->Move();
    BgrExclude(o, 1);
    o->m_Pos = TRLocalPos(o);
    float cut = o->m_Pos.y;
    if (m_undflags & JQU_CEILING) {
      // Either limit can lower the guard but not raise it. With the ceiling at 3, a guard at 5
      // drops to 3 and one at 2 stays.
      if (cut > m_airy) cut = m_airy;
    } else {
      VKVect p = o->m_Pos;
      const float w = QVWaterLevel(p);
      // The value 1000000 is treated as no water here, leaving the height alone.
      if (w != 1000000.0f && w < cut) cut = w;
    }
    if (cut != o->m_Pos.y) {
      // Position and matrix are both written so they agree, and the cached placement is then
      // invalidated.
      o->m_Pos.y = cut;
      o->mtx.m_Value.t.y = cut;
      o->InvalidatePos(0);
    }
  }

  // 13. the moving part
  TRMovingPartFollows(m, o, f.rootTrans);
}
