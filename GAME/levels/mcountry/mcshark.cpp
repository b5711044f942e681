// The sharks of the machine-country stage.
#include "GAME/levels/mcountry/mcshark.h"

#include <cmath>

#include "GAME/core/creaturekit.h"
#include "GAME/core/gamemsg.h"
#include "GAME/core/gamestate.h"
#include "GAME/core/statetrace.h"
#include "GAME/core/trmicro.h"
#include "GAME/core/tropical.h"
#include "GAME/core/trutil.h"
#include "GAME/core/xqtask.h"
#include "GAME/creatures/jxcolorize.h"
#include "GAME/fx/qvlocalsfx.h"
#include "GAME/levels/detention/detentstage.h"
#include "GAME/levels/mcountry/mcstage.h"
#include "GAME/levels/mcountry/mcstep.h"
#include "GAME/player/ctrl.h"
#include "GAME/player/player.h"
#include "VK/vkgame.h"
#include "VK/vkhandle.h"
#include "VK/vkmoving.h"
#include "VK/vkprim.h"
#include "VK/vksfx.h"

// Drives a shark as a state machine that runs once per frame. Execute counts the timers down,
// steers round obstacles, lets StateStep choose the goal and speed from the player's position,
// then turns the body and hands over to the shared frame tail. Most states share m_count as their
// frame count, so a swim to a goal that is never reached still ends by timeout, and a state change
// has to restart it. JQSharkHnd breaks in from outside with a stun or a knock, and a death found
// when either ends leads through the fade to Died.
JQSharkActFactory JQSharkActFactoryInstance("JQSharkAct", TRActor::Factory, &VKSkeletonAnimFactoryInstance);

#define JQS_REG_C(Kind, name, ...) VK_PROP(JQSharkAct, Kind, name)
#define JQS_REG_T(Kind, name, ...) VK_PROP_TEMPLATE(JQSharkAct, Kind, name)
namespace jqshark_props {
JQ_SHARK_FIELDS(JQS_REG_C, JQS_REG_T)
}  // namespace jqshark_props

namespace {

constexpr float kLean = 0.698132f;        // 40 degrees
constexpr float kViewHalf = 1.134464f;    // 65 degrees
constexpr float kBehindHalf = 0.575959f;  // 33 degrees
constexpr float kDegree = 0.017453292f;
constexpr int32_t kBiteGroup = 0x40000;


}  // namespace

JQSharkActProps::JQSharkActProps() { JQ_SHARK_FIELDS(VK_FIELD_DEFAULT, VK_FIELD_DEFAULT) }

JQSharkAct::JQSharkAct() {
  JQ_SHARK_FIELDS(VK_FIELD_DEFAULT, JQ_SHARK_SKIP)
  m_move.m_fordoszto = 4;
  m_move.m_forcelass = 0.99f;
}

VKActFactory *JQSharkAct::GetActFactory() { return &JQSharkActFactoryInstance; }
VKActFactory *JQSharkAct::Factory() { return &JQSharkActFactoryInstance; }
TRActor *JQSharkAct::Owner() const { return JQMcActor(GetOwner()); }
VKSkeletonModel *JQSharkAct::Model() const { return JQMcModel(GetOwner()); }
const JQSharkActProps &JQSharkAct::T() const { return *static_cast<const JQSharkActProps *>(GetProps()); }
void JQSharkAct::SetState(int32_t s) { TRSetState(this, m_state, s, "m_state"); }

void JQSharkAct::OnActivate() {
  if (!JQMcStart(this, JQSharkHnd, m_maxspeed)) return;
  TRActor *o = Owner();
  SetState(0);
  m_count = 0;
  m_anim = -1;
  ChangeAnim(0);
  // A wander offset that nothing reads: the three draws still happen.
  for (int i = 0; i < 3; i++) (void)TRRandFrac();
  // Patrol runs at a quarter of full speed, 0.1 with the default 0.4; the change to state 2
  // restores the full value.
  o->m_SpeedMax = 0.25f * (float)m_maxspeed;
  // Home is the place of activation. Both the patrol goals and the m_backrange test are measured
  // from it.
  m_move.SetBase(TRLocalPos(o));
  m_bTrans = 1;
  m_needbias = 0;
  m_shaflags = JQS_NOAVOID;
  // Offset of the patrol goal from home. The first goal is home + (8, 0, 2); each arrival flips x
  // and z, so the next is home + (-8, 0, -2).
  m_need = VKVect{8, 0, 2, 0};
  m_nofreezetime = 0;
  JQMcMovingInit(o, Model());
}

void JQSharkAct::OnDeactivate() {
  if (VKSkeletonModel *m = Model()) m->EndSkel();
}

void JQSharkAct::ChangeAnim(int16_t a) {
  // Asking for the running clip again must not rewind it. OnActivate sets m_anim to -1 so that its
  // first request gets past this test.
  if (a == m_anim) return;
  m_anim = a;
  // Clip 2 is the bite, keys 24 to 44. Any other number plays the swim, keys 1 to 20, and drops
  // the lean that the bite had set.
  if (a == 2) {
    m_nFirst = 24;
    m_nLast = 44;
    m_rTime = 24.0f;
    if (VKSkeletonModel *m = Model()) {
      TRSetLocalPos(m, VKVect{});
      m->InvalidatePos(0);
    }
  } else {
    m_nFirst = 1;
    m_nLast = 20;
    m_rTime = 1.0f;
    m_needbias = 0;
  }
}

// Nonzero when the resistance character is within m_attrange and the last round did not already go
// for it. JQS_FORTARGET, kept by state 4, thus prevents two trips in a row.
int JQSharkAct::AttackResist(TRActor *actor) {
  VKBrick *t = TRBrickOf(T().m_target);
  if (!t || (m_shaflags & JQS_FORTARGET)) return 0;
  return (TRWorldPos(t) - actor->m_Pos).GetLength() <= (float)T().m_attrange;
}

int JQSharkAct::AttackZuvo(VKVect P, TRActor *shark, float range, int32_t sound) {
  if (!trZuvo) return 0;
  VKVect rel = P - shark->m_Pos;
  rel.w = 0;
  // Within m_invattrange the player is noticed from any side, even when invisible. Farther off it
  // must be visible and inside the view cone of 65 degrees to either side.
  int seen = rel.GetLength() <= (float)T().m_invattrange;
  if (!seen && !TRPlayerInvisible()) {
    VKMatrix mine = shark->GetAbsMatrix();
    seen = DetectSomething(mine, rel, range, kViewHalf, 1, shark);
  }
  if (seen) TRPlaySoundOf(sound);
  return seen;
}

void JQSharkAct::Sensor(int32_t group) {
  VKBrick *o = GetOwner();
  VKPrim *p = JQNthPrim(o, 0);
  // An unchanged group returns here, so BiteWindow can call this every frame without recomputing
  // the brick's groups.
  if (!p || (int32_t)p->m_SensorGroup == group) return;
  p->m_SensorGroup = group;
  o->CalcPrimGroups();
  o->InvalidatePos(0);
}

int JQSharkAct::GoTo(const VKVect &p, float arrive, float limit) {
  return m_move.Gotopos(p.x, p.y, p.z, 2, arrive, limit, limit, 0.05f, 0.05f);
}

int JQSharkAct::BiteWindow() {
  if (m_anim != 2) return 0;
  // Looks one step ahead to leave the clip before it runs past its last key. At a speed of 0.44
  // the step is 0.88, so key 44.2 gives 45.08 and ends the bite.
  if (m_rTime + m_rSpeed >= (float)(int32_t)m_nLast + 1) {
    ChangeAnim(3);
    Owner()->m_SpeedMax = m_maxspeed;
    if (m_state == 3) {
      SetState(4);
      m_count = 0;
    }
    return 1;
  }
  // The disarming needs a frame at key 41 or later before the clip ends, which holds while
  // m_rSpeed is at most 4 keys.
  if (m_rTime >= 41.0f)
    Sensor(0);
  else if (m_rTime >= 36.0f)
    Sensor(kBiteGroup);
  return 0;
}

// The lean of a bite: q in the shark's own axes; leaning away from its side.
void JQSharkAct::Lean(const VKVect &q) {
  TRActor *o = Owner();
  const VKMatrix &w = o->GetAbsMatrix();
  // The dot product with the owner's x axis tells the side. A q lying 3 units along that axis
  // gives x = 3 and a lean of -40 degrees; zero counts as the same side.
  const float x = q.x * w.vx.x + q.y * w.vx.y + q.z * w.vx.z;
  m_needbias = x >= 0 ? -kLean : kLean;
}

void JQSharkAct::NewFlank() {
  // Starts from the template's vector each time, so the doubling below does not pile up. With (6,
  // 0, 2) the flank is (6, 0), (-6, 0), (0, 6) or (0, -6) at height 2, or half of the time twice
  // as far out at height -2.
  VKVect v = T().m_posvec.m_Value;
  switch (VKNextRandom() % 4) {
    case 1: v.x = -v.x; break;
    case 2:
      v.y = v.x;
      v.x = 0;
      break;
    case 3:
      v.y = -v.x;
      v.x = 0;
      break;
    default: break;
  }
  if (TRRandFrac() >= 0.5f) {
    v.z = -v.z;
    v.x *= 2;
    v.y *= 2;
  }
  m_posvec.m_Value = v;
}

int JQSharkAct::DieOrGoOn() {
  TRActor *o = Owner();
  // m_OnDie is looked at only when a stun or a knock runs out, so a dying shark finishes that
  // first. On 1 the caller must return at once, or it would overwrite state 8.
  if (!o->m_OnDie) return 0;
  m_pusztul.InitPusztul(Model(), 0.1f);
  SetState(8);
  return 1;
}

void JQSharkAct::Died() {
  TRActor *o = Owner();
  TRTrace("JQSharkAct %d died", (int)GetID());
  if (taskmanp) taskmanp->TaskDone(o);
  if (VKBrickProps *t = o->GetProps()) {
    t->ClrFlag(0x10 | 0x40);
    // Only templates derived from TRActor's have m_SonarMap, hence the type test before the cast.
    if (t->IsDerivedFrom(TRActor::Factory()->m_nType)) static_cast<TRActorProps *>(t)->m_SonarMap = 0;
  }
  o->SetFlag(VKF_DELETE);
  // The stage script ends the alarm when this count reaches 0, so a death must lower it exactly
  // once.
  if (JQMcStage() == 11 && gamestatep)
    if (auto *s = TRFirstActAs<JQStageMcountryAct>(gamestatep, JQStageMcountryAct::Factory()->m_nType))
      s->m_sharknum--;
}

void JQSharkAct::Execute() {
  TRActor *o = Owner();
  VKSkeletonModel *m = Model();
  if (!o || !m || !GetProps()) return;
  const JQSharkActProps &t = T();
  if (o->m_Paining) o->m_Paining--;
  // Runs during the stun as well. With the defaults of 20 and 120 frames, 100 frames of immunity
  // are left when the stun ends.
  if (m_nofreezetime) m_nofreezetime--;
  if (m_move.m_kerulcou > 0) m_move.m_kerulcou--;

  if (!(m_shaflags & JQS_NOAVOID)) JQMcAvoid(o, m_move, t.m_kerultime, m_maxford, 3.0f, 1.5f);

  if (m_state == 8) {
    if (m_pusztul.Pusztul()) {
      Died();
      // The brick is marked for deletion by now, so the turning and the frame tail are skipped.
      return;
    }
  } else {
    StateStep(JQMcPlayerPos());
  }

  m_move.ZRot(0, m_maxford);
  Fordul(m_needbias, o->m_DirZBias, m_maxford);
  // The clip keeps pace with the swimming, 0.8 keys per frame at speed 0.4 and never under 0.2. A
  // stunned shark holds its pose.
  m_rSpeed = m_state == 7 ? 0.0f : 2 * o->m_Speed;
  if (m_state != 7 && m_rSpeed < 0.2f) m_rSpeed = 0.2f;
  JQMcTail how;
  how.maxford = m_maxford;
  how.side = t.m_sideturn;
  how.up = t.m_upturn;
  how.down = t.m_downturn;
  how.root = m_bTrans ? JQMC_ROOT_MODEL : JQMC_ROOT_NONE;
  how.airStage = 0;
  how.airWorld = true;
  how.exclude = true;
  JQMcCreatureTail(this, o, m, how);
}

void JQSharkAct::StateStep(const VKVect &P) {
  TRActor *o = Owner();
  const JQSharkActProps &t = T();
  const float mf = m_maxford, ms = m_maxspeed;
  const VKVect here = o->m_Pos;
  switch (m_state) {
    case 0:
    case 6: {
      if (m_state == 0) {
        m_count++;
        const int arrived = m_count < 200 && GoTo(m_move.m_base + m_need, 1.5f, 0.5f * mf);
        if (arrived || m_count >= 200) {
          SetState(6);
          m_need.x = -m_need.x;
          m_need.z = -m_need.z;
          m_count = 0;
        }
      } else {
        Fordul(0.5f * mf, o->m_roty, mf / 36);
        // One full turn at the limit: the default 0.139626 (8 degrees) gives 45 frames.
        m_count++;
        // Without a turn limit the turn ends at once.
        if (mf == 0 || (float)m_count >= VK_2PI / mf) {
          m_count = 0;
          SetState(0);
        }
      }
      const float br = t.m_backrange;
      // m_backrange is compared with a squared length, so a radius of 50 is written as 2500.
      // AttackZuvo stays last because it plays the sound on success.
      if (TRPlayerControlled() && (br == 0 || (P - m_move.m_base).GetLength2() < br) &&
          AttackZuvo(P, o, t.m_attrange, t.m_soundfound)) {
        SetState(2);
        m_count = 0;
        m_shaflags &= ~(JQS_FLANKED | JQS_NOAVOID);
        o->m_SpeedMax = ms;
        ChangeAnim(3);
      }
      return;
    }
    case 2: {
      const float sa = t.m_sideatt;
      VKVect rel = P - here;
      rel.w = 0;
      const float d = rel.GetLength();
      // One flank at most per chase, and only from half of m_sideatt up to all of it, 10 to 20 for
      // a value of 20. The vector runs from shark to player, so it falls in the player's forward
      // cone when the shark is behind.
      if (!(m_shaflags & JQS_FLANKED) && sa != 0 && d >= 0.5f * sa && d <= sa && trZuvo) {
        VKMatrix pm = trZuvo->GetAbsMatrix();
        if (DetectSomething(pm, rel, 0, kBehindHalf, 0, nullptr)) {
          m_shaflags |= JQS_FLANKED;
          m_count = 0;
          SetState(5);
          NewFlank();
          return;
        }
      }
      m_count++;
      const int arrived = m_count < 200 && GoTo(P, 4.0f, mf);
      if (arrived || m_count >= 200) {
        ChangeAnim(2);
        TRPlaySoundOf(t.m_attsound);
        Lean(P - here);
        o->m_SpeedMax = 1.1f * ms;
        m_count = 0;
        SetState(3);
      }
      return;
    }
    case 5: {
      m_count++;
      VKVect f{};
      // Taken as a point in the player's axes on every frame, so the goal moves and turns with the
      // player.
      if (trZuvo) trZuvo->GetAbsMatrix().Trf(VKVect{m_posvec.m_Value.x, m_posvec.m_Value.y, m_posvec.m_Value.z, 1}, f);
      f.w = 0;
      const int arrived = m_count < 100 && GoTo(f, 1.5f, mf);
      if (arrived || m_count >= 100) {
        m_count = 0;
        SetState(2);
      }
      return;
    }
    case 3: {
      // BiteWindow itself moves on to state 4 when the clip ends; the second test then skips the
      // rest of the lunge.
      if (BiteWindow() && m_state != 3) return;
      m_count++;
      const int arrived = m_count < 200 && GoTo(P, 1.0f, mf);
      if (arrived || m_count >= 200) {
        m_count = 0;
        SetState(4);
      }
      return;
    }
    case 4: {
      // State 3 or 10 may end by arrival with the bite clip still running. This call lets it arm,
      // disarm and finish.
      BiteWindow();
      m_move.SmoothRotZero(mf, mf);
      m_count++;
      if (m_count < 30) return;
      m_count = 0;
      m_shaflags &= ~JQS_FLANKED;
      if (AttackResist(o)) {
        SetState(9);
        m_shaflags |= JQS_FORTARGET;
      } else {
        SetState(2);
        m_shaflags &= ~JQS_FORTARGET;
      }
      const float br = t.m_backrange;
      // Overrides the choice just made: without a controllable player inside the hunting area the
      // shark goes back to patrol.
      if (!TRPlayerControlled() || (br != 0 && (P - m_move.m_base).GetLength2() >= br)) {
        SetState(0);
        o->m_SpeedMax = 0.25f * ms;
      }
      return;
    }
    case 9:
    case 10: {
      VKBrick *tb = TRBrickOf(t.m_target);
      if (!tb) {
        TRTrace("JQSharkAct %d: target gone: patrol", (int)GetID());
        // State 10 can lose its target while the bite is armed, so the sensor is cleared here.
        Sensor(0);
        m_needbias = 0;
        m_count = 0;
        o->m_SpeedMax = 0.25f * ms;
        SetState(0);
        return;
      }
      const VKVect tp = TRWorldPos(tb);
      if (m_state == 9) {
        m_count++;
        const int arrived = m_count < 60 && GoTo(tp, 4.0f, mf);
        if (arrived || m_count >= 60) {
          ChangeAnim(2);
          Lean(here - tp);
          o->m_SpeedMax = 1.1f * ms;
          m_count = 0;
          SetState(10);
        }
      } else {
        // The result is ignored: after the clip ends the shark swims on until it arrives or 200
        // frames are over.
        BiteWindow();
        m_count++;
        const int arrived = m_count < 200 && GoTo(tp, 1.0f, mf);
        if (arrived || m_count >= 200) {
          m_count = 0;
          SetState(4);
        }
      }
      return;
    }
    case 7:
      m_count++;
      if (m_count >= (int32_t)t.m_freeze) {
        if (DieOrGoOn()) return;
        // The interrupted state resumes with a fresh frame count, so its timeout starts over.
        m_count = 0;
        SetState(m_statebeffreeze);
        m_rSpeed = 1.0f;
      }
      return;
    case 1:
      m_move.ForceHandle();
      o->m_Speed = 0;
      o->m_rotx = 0;
      // The tilt follows the pain count: 12 frames left give 20 degrees, one degree less each
      // frame, then 0 at the end.
      o->m_roty = (float)(o->m_Paining + 8) * kDegree;
      if (o->m_Paining == 0) {
        if (DieOrGoOn()) return;
        m_count = 0;
        o->m_roty = 0;
        SetState(2);
        o->m_SpeedMax = ms;
        m_shaflags &= ~(JQS_FLANKED | JQS_NOAVOID);
      }
      return;
    default: return;
  }
}

void JQSharkAct::OnAutoCollision(VKColiInfo *info, int side) {
  if (side != 1 || !info || !info->attack.prim || !info->sensor.prim) return;
  TRActor *o = Owner();
  if (!o) return;
  const int32_t common = (int32_t)info->attack.prim->m_AttackGroup & (int32_t)info->sensor.prim->m_SensorGroup;
  if (!(common & 0x2)) return;
  VKVect v;
  if (!SphereExclude(&v)) return;
  o->m_Pos += v;
  TRSetLocalPos(o, o->m_Pos);
  o->InvalidatePos(0);
  BgrExclude(o, 1);
}

int JQSharkHnd(VKBrick *owner, int code, float *args) {
  auto *a = TRMainActAs<JQSharkAct>(owner, JQSharkAct::Factory()->m_nType);
  TRActor *o = a ? a->Owner() : nullptr;
  if (!a || !o || !a->GetProps()) return -1;
  if (code == TRMSG_SONR) {
    // Still answers 0, as the message counts as handled. Refusing it in state 1 keeps a stun from
    // cutting a knock short.
    if (a->m_nofreezetime != 0 || a->m_state == 1) return 0;
    a->m_statebeffreeze = a->m_state;
    a->SetState(7);
    a->m_count = 0;
    a->m_nofreezetime = a->T().m_nofreeze;
    o->m_Speed = 0;
    o->m_rotx = 0;
    o->m_roty = 0;
    // The length is checked before the type word is read, as a sender may leave it out. Only type
    // 1 costs health.
    const bool payload = TRBlockWords(code, args) > TRSONR_TYPE;
    if (payload && VKArgGetInt(args[TRSONR_TYPE]) == 1 && o->Damage(15)) JXPainFlash(a->Model(), a->T().m_freeze);
    return 0;
  }
  if (code == TRMSG_CHRG) {
    if (!o->Damage(40)) return 1;
    a->ChangeAnim(1);
    if (TRBlockWords(code, args) >= 3) {
      // The payload is the sender's: the push is worked out in a copy.
      VKVect v{args[0], args[1], args[2], 0};
      // A zero vector is left as it is. Otherwise only the direction counts: (3, 0, 4) becomes
      // (0.6, 0, 0.8) and a push of (1.2, 0, 1.6).
      if (v.GetLength() != 0) v.Normalize();
      a->m_move.m_force = v * 2.0f;
    }
    a->m_statebefpain = a->m_state;
    a->SetState(1);
    a->m_count = 0;
    // A charge can land in the middle of a bite, and state 1 does not run BiteWindow, so the
    // sensor is disarmed here.
    a->Sensor(0);
    QVLocalSfx *s = QVLocalSfx::QVSfx;
    if (s && s->m_sfx.m_nCount >= 2) {
      VKVect p = o->m_Pos;
      s->Sfx(s->m_sfx.m_pArray[1], 0, p, 200.0f, 1.0f, 0, 0);
    }
    JXPainFlash(a->Model(), o->m_Paining);
    return 1;
  }
  return -1;
}
