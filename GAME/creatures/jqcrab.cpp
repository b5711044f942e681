// The clinging crab.
#include "GAME/creatures/jqcrab.h"

#include <algorithm>
#include <cmath>

#include "GAME/core/creaturekit.h"
#include "GAME/core/gamemsg.h"
#include "GAME/core/statetrace.h"
#include "GAME/core/tropical.h"
#include "GAME/core/trutil.h"
#include "GAME/dialog/dialog.h"
#include "GAME/player/ctrl.h"
#include "GAME/player/player.h"
#include "VK/vkgame.h"
#include "VK/vkmtxani.h"
#include "VK/vksfx.h"

// Runs the crab as a state machine: Execute measures the player's distance and direction once,
// then lets the current state move the owner's matrix and choose the next state. Messages and
// contacts arrive between frames and just leave a velocity, a push or the killed state for Execute
// to act on. The mover steers walking and swimming, while jumps and falls use irany directly, so
// the mover's angles must be reset from the matrix when swimming resumes. The global kapasz ties
// all crabs together: each Cling must be matched by one LetGo, or no crab can leap or cling again.
JQCrabActFactory JQCrabActFactoryInstance("JQCrabAct", TRActor::Factory);
VK_REGISTER_TEMPLATE_FIELDS(JQCrabAct, JQ_CRAB_FIELDS)

int32_t kapasz = 0;

JQCrabActProps::JQCrabActProps() { JQ_CRAB_FIELDS(VK_FIELD_DEFAULT) }
void JQCrabActProps::OnStart() { kapasz = 0; }

JQCrabAct::JQCrabAct() {
  irany = VKVect{0, 1, 0, 0};
  mtxsave.MakeIdentity();
}
JQCrabAct::~JQCrabAct() = default;
VKActFactory *JQCrabAct::GetActFactory() { return &JQCrabActFactoryInstance; }
VKActFactory *JQCrabAct::Factory() { return &JQCrabActFactoryInstance; }

namespace {

// The player within 50 degrees of the crab's up axis: cos 50.
constexpr float kCos50 = 0.642951f;
// Both are distances: the reach of a leap at the player, and the height above the water from which
// a crab falls instead of jumping.
constexpr float kLeapDist = 7.0f, kHigh = 15.0f;
// Radians per frame, 10 and 6 degrees; a tumbling crab turns over fully in 60 frames.
constexpr float kJumpTurn = 0.1745329f, kTumble = 0.1047198f;

const JQCrabActProps &Tpl(const JQCrabAct *a) {
  return VKTemplateOf<JQCrabActProps>(a, JQCrabActFactoryInstance);
}

bool DialogueRuns() { return dlgactptr && dlgactptr->GetDlgState(talkeractor) != 0; }

// The water surface: the surface brick's local height, 0 without one.
float Surface() {
  VKBrick *b = TRSurfaceBrick();
  return b ? b->mtx.m_Value.t.y : 0.0f;
}

}  // namespace

VKMtxAnim *JQCrabAct::Anim() const {
  return static_cast<VKMtxAnim *>(TRActOf(Tpl(this).animid, VKMtxAnimFactoryInstance.m_nType));
}

void JQCrabAct::Pose(int32_t seq) {
  VKMtxAnim *a = Anim();
  // States call this every frame, so time is rewound only when the sequence changes; otherwise the
  // animation would stay stuck at its start.
  if (!a || (int32_t)a->m_Sequence == seq) return;
  a->m_Sequence = seq;
  a->m_Time = 0;
}

// SWIM rebuilds the rotation from the mover's angles. Without this reset the crab would snap back
// to the heading it had before the jump, fall or cling.
void JQCrabAct::ResetMov() {
  mov.Init();
  mov.CalcAngles(GetOwner()->mtx.m_Value);
}

// --- messages ----------------------------------------------------------------------------

int32_t JQCHnd(VKBrick *brick, int32_t code, float *args) {
  JQCrabAct *a = TRFirstActAs<JQCrabAct>(brick, JQCrabActFactoryInstance.m_nType);
  if (!a) return -1;
  const bool held = a->state == JQCrabAct::CLING || a->state == JQCrabAct::KILLED;
  if (code == TRMSG_CHRG) {
    // A clinging or killed crab ignores messages; a clinging one is released by Execute, which
    // watches for the player's charge itself.
    if (held) return -1;
    if ((args = TRPayload(a, code, args, TRCHRG_VECTOR + 3))) a->irany = VKVect{args[0], args[1], args[2], 0} * 2.0f;
    TRSetState(a, a->state, JQCrabAct::KILLED, "state");
    return 1;
  }
  if (code == TRMSG_SONR) {
    if (held) return -1;
    args = TRPayload(a, code, args, TRSONR_TYPE + 1);
    // A missing payload counts as type 0, the plain push.
    const int32_t type = args ? VKArgGetInt(args[TRSONR_TYPE]) : 0;
    if (type == 0 && trZuvo) {
      VKVect away = a->GetOwner()->mtx.m_Value.t - trZuvo->mtx.m_Value.t;
      away.w = 0;
      away.Normalize();
      // The push replaces the old one and is applied in SWIM, which keeps 0.95 of it per frame:
      // 0.3 carries the crab about 0.3 / 0.05 = 6 units in all.
      a->force = TRPoint(away) * 0.3f;
    } else if (type == 1) {
      a->irany = a->force * 2.0f;
      TRSetState(a, a->state, JQCrabAct::KILLED, "state");
    }
    return 0;
  }
  if (code == TRMSG_HOLD) {
    if (held) return -1;
    if ((args = TRPayload(a, code, args, TRMATRIX_Z + 3)) && trZuvo) {
      const VKVect fwd{args[TRMATRIX_Z], args[TRMATRIX_Z + 1], args[TRMATRIX_Z + 2], 0};
      // Aims at a point 7 units ahead of the player along the sent direction. The pull is 0.3 of
      // the remaining offset, so it weakens as the crab gets near.
      a->force = TRPoint(trZuvo->mtx.m_Value.t + fwd * 7.0f - a->GetOwner()->mtx.m_Value.t) * 0.3f;
    }
    return 0;
  }
  return -1;
}

// --- activation --------------------------------------------------------------------------

void JQCrabAct::OnActivate() {
  VKBrick *o = GetOwner();
  if (!o->IsDerivedFrom(TRActorFactoryInstance.m_nType)) {
    TRRefuse(this, "not on a creature brick");
    return;
  }
  if (!Anim()) {
    TRRefuse(this, "\"animid\" names no matrix animation");
    return;
  }
  const JQCrabActProps &p = Tpl(this);
  force = VKVect{};
  fvolt = 1;
  o->GetAbsMatrix();
  o->SetMessageHandler(JQCHnd);
  harapsound = static_cast<VKSound *>(TRBrickOf(p.harapsoundid, VKSoundFactoryInstance.m_nType));
  TRSetState(this, state, WALL, "state");
  irany = VKVect{0, 1, 0, 0};
  ncount = 0;
  mov.Init();
  mov.CalcAngles(o);
  mov.maxspeed = p.maszspeed;
  mov.maxrotspeed = p.rotang;
  mov.accel = p.accel;
  mov.rotaccel = p.rotaccel;
  maszcount = 0;
}

// Call this once per cling, while the state is still CLING or just before leaving it; a second
// call would drive kapasz below 0, and the kapasz == 0 tests would fail.
void JQCrabAct::LetGo() {
  kapasz -= 1;
  if (VKSound *s = harapsound.Get()) s->StopSound();
}

void JQCrabAct::OnDeactivate() {
  if (state == CLING) LetGo();
}

// --- the frame ---------------------------------------------------------------------------

void JQCrabAct::TurnToY(VKVect &dir, float step, float) {
  VKMatrix &m = GetOwner()->mtx.m_Value;
  const VKVect down = -TRPoint(m.vy);
  // The clamp keeps acosf within its domain, and the negated comparison below also returns on a
  // NaN angle.
  const float cosa = std::clamp(0.99f * (dir * down), -1.0f, 1.0f);
  const float a = acosf(cosa);
  if (!(a > 0.008726646f)) return;
  VKVect axis;
  axis.CrossProduct(down, dir);
  axis.w = 0;
  // Parallel or opposite directions have no cross product and thus no turning axis, so the crab
  // keeps its attitude.
  if (axis.Normalize() == 0.0f) return;
  const VKMatrix r = MovClass::SetAxisRot(axis, std::min(a, step));
  m.Multiply3x3(m, r);
}

void JQCrabAct::Cling(const VKVect &K, const VKVect &P) {
  const VKMatrix &me = GetOwner()->mtx.m_Value, &pl = trZuvo->mtx.m_Value;
  // Stores the crab's pose relative to the player, using the transpose as the inverse rotation. A
  // crab 2 units along the player's vx gets t = (2, 0, 0), and the product in CLING puts it back
  // there however the player has turned.
  mtxsave.TransposedTrf(me, pl);
  const VKVect rel = K - P;
  mtxsave.t = VKVect{rel * pl.vx, rel * pl.vy, rel * pl.vz, 1};
  TRSetState(this, state, CLING, "state");
  kapasz += 1;
  // JUMP leaves a frame count here; in CLING a nonzero value means release, so it must start at 0.
  ncount = 0;
  if (VKSound *s = harapsound.Get()) s->PlaySound(1);
}

int JQCrabAct::ClingTest(VKVect &K, const VKVect &P) {
  VKBrick *o = GetOwner();
  if (!vkpGame || !vkpGame->CheckColliAttacking(o, 16, VKCOLI_SEARCH, 0xE)) return 0;
  // After a cling fvolt is 0, so a swimming crab must reach a wall before it can cling again.
  const bool can = kapasz == 0 && !TRPlayerCharging() && !DialogueRuns() && (state != SWIM || fvolt == 1);
  // A swimming crab is pushed out of the contact even when it may not cling; a jumping one only
  // when it will. K is refreshed so that Cling saves the corrected place.
  if (state == SWIM || can) {
    VKVect sep{};
    if (SphereExclude(&sep)) {
      o->mtx.m_Value.t += TRPoint(sep);
      o->InvalidatePos(0);
      K = TRPoint(o->mtx.m_Value.t);
    }
  }
  if (!can) return 0;
  Cling(K, P);
  return 1;
}

void JQCrabAct::Execute() {
  VKBrick *o = GetOwner();
  if (!trZuvo) return;
  const JQCrabActProps &p = Tpl(this);
  VKMatrix &M = o->mtx.m_Value;
  VKVect K = TRPoint(M.t);
  const VKVect Y = TRPoint(M.vy);
  const VKVect P = TRPoint(trZuvo->mtx.m_Value.t);
  VKVect D = P - K;
  const float d = D.GetLength();
  D.Normalize();
  D.w = 0;
  const float W = Surface();
  VKMtxAnim *anim = Anim();

  switch (state) {
    case WALL: {
      fvolt = 1;
      Pose(0);
      if (mov.WalkOnTheWall(o))
        maszcount = 0;
      else
        maszcount++;
      K = TRPoint(M.t);
      // Only 30 failed wall steps in a row detach the crab, so short gaps in the wall do not.
      if (maszcount >= 30) {
        if (K.y < W) {
          TRSetState(this, state, SWIM, "state");
        } else {
          TRSetState(this, state, FALL, "state");
          irany = TRPoint(M.vy) * 0.4f;
        }
        break;
      }
      const bool atPlayer = !TRPlayerInvisible() && kapasz == 0 && d < kLeapDist && Y * D > kCos50 && vkpGame &&
                            !vkpGame->CheckLineAttacking(K, P, 1, nullptr, VKCOLI_SEARCH, 0xE);
      // The random draw comes after the height test, so low crabs use up no random numbers. The
      // chance is 1 in 128 per frame.
      const bool drop = !atPlayer && K.y > W + kHigh && (VKNextRandom() & 0x7F) == 0 && !DialogueRuns();
      if (atPlayer || drop) {
        speed = 0.5f;
        TRSetState(this, state, JUMP, "state");
        // At 15 or more above the water JUMP is replaced by FALL at once, which covers all random
        // drops.
        if (K.y < W + kHigh) {
          irany = D * 0.3f;
        } else {
          TRSetState(this, state, FALL, "state");
          irany = TRPoint(M.vy) * 0.4f;
        }
      }
      break;
    }
    case JUMP:
      Pose(2);
      M.t += irany;
      TurnToY(D, kJumpTurn, 0.1047198f);
      if (ncount % 31 == 0) M.Normalize2();
      ncount++;
      // From 0.5 the speed lasts about 166 frames; another crab clinging ends the jump early.
      if (speed > 0.003f && kapasz == 0) {
        speed -= 0.003f;
      } else {
        ResetMov();
        TRSetState(this, state, SWIM, "state");
      }
      irany = D * speed;
      K = TRPoint(M.t);
      if (K.y > W) TRSetState(this, state, FALL, "state");
      o->InvalidatePos(0);
      ClingTest(K, P);
      break;
    case CLING:
      fvolt = 0;
      Pose(3);
      M = mtxsave * trZuvo->mtx.m_Value;
      TRSendDamage(trZuvo, p.dam);
      // Release takes two frames: this one notes the request, the next lets go. Damage is sent in
      // both.
      if (ncount == 0) {
        if (TRPlayerCharging() || DialogueRuns()) ncount = 1;
      } else {
        LetGo();
        if (K.y < W) {
          TRSetState(this, state, SWIM, "state");
          ResetMov();
        } else {
          TRSetState(this, state, FALL, "state");
          irany = VKVect{};
        }
      }
      break;
    case SWIM: {
      M.t += force;
      force *= 0.95f;
      Pose(1);
      VKVect Z = TRPoint(M.vz);
      if (d <= p.tamrange && fvolt == 1 && !TRPlayerInvisible()) {
        VKVect target = P;
        mov.GoToPosDir(K, Z, target, mov.maxspeed);
      } else {
        // With no one to chase, the target lies ahead at the crab's own height, which levels out
        // its course.
        VKVect target = K + VKVect{Z.x, 0, Z.z, 0};
        mov.GoToPosDir(K, Z, target, mov.maxspeed);
      }
      M.SetRotation(mov.xang, mov.yang, mov.zang);
      M.t += TRPoint(M.vz) * mov.speed;
      mov.zang *= 0.9f;
      if (M.t.y > W) M.t.y = W;
      o->InvalidatePos(0);
      K = TRPoint(M.t);
      if (vkpGame && vkpGame->CheckColliAttacking(o, 1, VKCOLI_SEARCH, 0xE)) {
        MovClass::BgrExclude(o, 0);
        TRSetState(this, state, WALL, "state");
        maszcount = 0;
        force = VKVect{};
      } else if (ClingTest(K, P)) {
        force = VKVect{};
      }
      break;
    }
    case FALL:
      if (anim) anim->m_Time = 0;
      if (K.y > W) {
        irany.y -= 0.03f;
      } else {
        irany *= 0.9f;
        // Under water a launch speed of 0.4 falls below 0.05 after 20 frames of drag, and swimming
        // resumes.
        if (irany.GetLength() < 0.05f) {
          TRSetState(this, state, SWIM, "state");
          ResetMov();
        }
      }
      M.XRot(kTumble);
      M.t += irany;
      o->InvalidatePos(0);
      if (vkpGame && vkpGame->CheckColliAttacking(o, 1, VKCOLI_SEARCH, 0xE)) {
        const VKColiInfo &ci = *vkpGame->GetLastColiInfo();
        // Takes back the rest of the move plus 2 percent: at time 0.5 the crab returns by 0.52 of
        // it, clear of the surface. The velocity is then mirrored, so (0, -0.3, 0) on a floor
        // becomes (0, 0.3, 0).
        M.t += TRPoint(ci.attack.move) * (ci.time - 1.02f);
        const VKVect n = TRPoint(ci.sensor.cnorm);
        irany = irany - n * (2.0f * (irany * n));
        irany.w = 0;
      }
      break;
    case KILLED:
      if (anim) anim->ClrFlag(VKF_ACTIVE);
      // The act switched on here is the second one on the body's first child; if any link is
      // absent, the crab is deleted without it.
      if (VKBrick *body = o->GetFirstChild())
        if (VKBrick *inner = body->GetFirstChild())
          if (VKAct *first = inner->GetFirstAct())
            if (VKAct *death = first->GetNext()) death->SetFlag(VKF_ACTIVE);
      if (o->GetProps()) o->GetProps()->SetResident();
      o->SetFlag(VKF_DELETE);
      break;
    default:
      break;
  }
  M.t.w = 1;
  o->InvalidatePos(0);
}

void JQCrabAct::OnAutoCollision(VKColiInfo *ci, int) {
  if (!ci || state == KILLED || !(ci->common_group & 0x400)) return;
  // Must come before the change to KILLED, since neither that state nor OnDeactivate would then
  // give the count back.
  if (state == CLING) LetGo();
  if (ci->my && ci->other && ci->my->brick && ci->other->brick) {
    VKVect v = TRPoint(ci->my->brick->GetAbsMatrix().t - ci->other->brick->GetAbsMatrix().t);
    v.Normalize();
    irany = TRPoint(v);
  }
  TRSetState(this, state, KILLED, "state");
}
