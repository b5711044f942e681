// The generic chasing enemy and its skeleton animation.
#include "GAME/creatures/jqenemy.h"

#include <algorithm>

#include "GAME/core/creaturekit.h"
#include "GAME/core/gamemsg.h"
#include "GAME/core/statetrace.h"
#include "GAME/core/tropical.h"
#include "GAME/core/trutil.h"
#include "GAME/creatures/movclass.h"
#include "GAME/player/ctrlmisc.h"
#include "GAME/player/player.h"
#include "PS2/ps2vu0.h"
#include "VK/diag.h"
#include "VK/vkgame.h"
#include "VK/vkskel.h"

JQEnemyActFactory JQEnemyActFactoryInstance("JQEnemyAct", TRActor::Factory);
JQEnemyAnimFactory JQEnemyAnimFactoryInstance("JQEnemyAnim", VKBrick::Factory);
VK_REGISTER_FIELDS(JQEnemyAct, JQ_ENEMY_FIELDS)
VK_REGISTER_FIELDS(JQEnemyAnim, JQ_ENEMY_ANIM_FIELDS)

JQEnemyAct::JQEnemyAct() {
  JQ_ENEMY_FIELDS(VK_FIELD_DEFAULT)
  m_Accel = 0.05f;
}
JQEnemyActProps::JQEnemyActProps() { JQ_ENEMY_FIELDS(VK_FIELD_DEFAULT) }
JQEnemyAnim::JQEnemyAnim() { JQ_ENEMY_ANIM_FIELDS(VK_FIELD_DEFAULT) }
JQEnemyAnimProps::JQEnemyAnimProps() { JQ_ENEMY_ANIM_FIELDS(VK_FIELD_DEFAULT) }

VKActFactory *JQEnemyAct::GetActFactory() { return &JQEnemyActFactoryInstance; }
VKActFactory *JQEnemyAct::Factory() { return &JQEnemyActFactoryInstance; }
VKActFactory *JQEnemyAnim::GetActFactory() { return &JQEnemyAnimFactoryInstance; }
VKActFactory *JQEnemyAnim::Factory() { return &JQEnemyAnimFactoryInstance; }

namespace {

constexpr float kHalfPi = 1.570796f;
constexpr float kDegree = 0.01745329f;
// The chase's speed bands of the nose distance.
constexpr float kFar = 20.0f, kNear = 6.0f;
// Nose distance of a bite; distance from home that ends the way home.
constexpr float kBite = 1.0f, kAtHome = 1.0f;

TRActor *ActorOf(VKAct *act) {
  VKBrick *o = act->GetOwner();
  return o && o->IsDerivedFrom(TRActorFactoryInstance.m_nType) ? static_cast<TRActor *>(o) : nullptr;
}

const JQEnemyActProps &Tpl(const JQEnemyAct *act) {
  return VKTemplateOf<JQEnemyActProps>(act, JQEnemyActFactoryInstance);
}

VKVect Position(const VKMatrix &m) { return VKVect{m.t.x, m.t.y, m.t.z, 0}; }

// The target rate of a steering axis: gain times the angle difference,
// scaled by step / limit and clamped to +-limit; 0 for a limit of 0 or
// less (no turning about that axis).
float SteerRate(float gain, float diff, float step, float limit) {
  if (!(limit > 0.0f)) return 0.0f;
  return std::clamp(gain * diff * step / limit, -limit, limit);
}

// A rate raised by the step up to the limit for a positive difference, else
// lowered by it down to -limit.
void Nudge(float &rate, float diff, float step, float limit) {
  rate = diff > 0.0f ? std::min(rate + step, limit) : std::max(rate - step, -limit);
}

}  // namespace

// --- the enemy ---------------------------------------------------------------------------

int32_t JQEnemyHnd(VKBrick *brick, int32_t code, float *) {
  JQEnemyAct *a = TRMainActAs<JQEnemyAct>(brick, JQEnemyActFactoryInstance.m_nType);
  if (!a || (code != TRMSG_CHRG && code != TRMSG_SONR)) return -1;
  if (code == TRMSG_CHRG) {
    if (a->m_state != JQEnemyAct::KNOCKED && a->m_state != JQEnemyAct::REMOVE)
      TRSetState(a, a->m_state, JQEnemyAct::KNOCKED, "m_state");
  } else if (a->m_state == JQEnemyAct::REMOVE) {
    TRSetState(a, a->m_state, JQEnemyAct::CHASE, "m_state");
  } else if (a->m_state != JQEnemyAct::KNOCKED) {
    TRSetState(a, a->m_state, JQEnemyAct::KNOCKED, "m_state");
  }
  return 0;
}

void JQEnemyAct::OnActivate() {
  TRActor *self = ActorOf(this);
  if (!self) {
    TRRefuse(this, "not on a creature brick");
    return;
  }
  TRLinkMainAct(self, this, JQEnemyHnd);
  self->Init();
  self->m_Speed = 0.0f;
  self->m_SpeedMax = 100.0f;
  self->m_SpeedMin = -100.0f;
  self->m_Accel = 0.0f;
  self->m_rotx = self->m_roty = self->m_rotz = 0.0f;
  TRSetState(this, m_state, IDLE, "m_state");
  m_home = Position(self->GetAbsMatrix());
  vvv = 1.5f;
}

int JQProbeWalls(TRActor *actor, const VKVect &pos, float length, int32_t mask, VKVect &push, VKVect &normal,
                 int32_t &flags) {
  const VKMatrix &w = actor->GetAbsMatrix();
  const VKVect ends[5] = {pos + w.vz * length, pos + w.vy * length, pos - w.vy * length, pos - w.vx * length,
                          pos + w.vx * length};
  push = VKVect{};
  if (!vkpGame) return 0;
  int forward = 0;
  for (int i = 0; i < 5; i++) {
    if (!vkpGame->CheckLineAttacking(pos, ends[i], mask, nullptr, VKCOLI_SEARCH, 0xE)) continue;
    const VKColiInfo *ci = vkpGame->GetLastColiInfo();
    const float t = ci->time;
    if (t < 0.5f) push -= (ends[i] - pos) * (0.5f - t);
    if (i != 0) continue;
    forward = 1;
    normal = ci->sensor.cnorm;
    float pitch = 0, heading = 0;
    normal.GetAngle(pitch, heading);
    flags |= AngleDist(actor->m_dirx, pitch) > 0.0f ? JQEnemyAct::TURN_Y : JQEnemyAct::TURN_MINUS_Y;
    flags |= AngleDist(actor->m_diry, heading) > 0.0f ? JQEnemyAct::TURN_MINUS_X : JQEnemyAct::TURN_X;
  }
  push.w = 0.0f;
  return forward;
}

void JQNudgeToward(TRActor *actor, VKVect dir, float step, float pitchLimit, float headingLimit) {
  float pitch = 0, heading = 0;
  dir.GetAngle(pitch, heading);
  Nudge(actor->m_rotx, AngleDist(actor->m_dirx, pitch), step, pitchLimit);
  Nudge(actor->m_roty, AngleDist(actor->m_diry, heading), step, headingLimit);
}

void JQEnemyAct::TurnTo(TRActor *actor, VKVect dir) {
  const JQEnemyActProps &p = Tpl(this);
  JQNudgeToward(actor, dir, p.m_angaccel, p.m_fordxang, p.m_fordyang);
}

int JQEnemyAct::JQEnemyExclude(TRActor *actor) {
  return JQProbeWalls(actor, venemy, Tpl(this).m_rLength, 1, m_pForcVect, glob_norm, m_flags);
}

void JQEnemyAct::Execute() {
  if (!trZuvo) return;
  TRActor *self = ActorOf(this);
  if (!self) return;
  const JQEnemyActProps &p = Tpl(this);
  const VKMatrix w = self->GetAbsMatrix();
  const VKVect e = Position(w);
  venemy = e;
  const VKVect x = w.vx, y = w.vy, z = w.vz;
  const VKVect pl = Position(trZuvo->GetAbsMatrix());
  m_flags = 0;

  VKVect d = pl - (e + z * (float)p.m_rNoseDist);
  d.w = 0.0f;
  const float dn = d.GetLength();
  const float dh = (m_home - pl).GetLength();
  VKVect aim = m_state == CHASE ? d : m_state == BACKOFF ? m_pRandVect : m_home - e;
  aim.w = 0.0f;
  float pitch = 0, heading = 0;
  aim.GetAngle(pitch, heading);

  float &speed = self->m_Speed;
  switch (m_state) {
    case IDLE:
      if (dh < p.m_rRange) {
        TRSetState(this, m_state, CHASE, "m_state");
        speed = 0.0f;
      }
      break;
    case CHASE:
      if (dn > kFar) {
        if (speed < p.m_rMaxSpeed)
          speed += m_Accel;
        else
          speed = p.m_rMaxSpeed;
      } else if (dn < kNear) {
        if (speed > p.m_rMinSpeed)
          speed -= m_Accel;
        else
          speed = p.m_rMinSpeed;
      } else {
        Kozelit(p.m_rMinSpeed + (p.m_rMaxSpeed - p.m_rMinSpeed) * (dn - kNear) / (kFar - kNear), speed, m_Accel);
      }
      if (dh > p.m_rRange) {
        TRSetState(this, m_state, HOME, "m_state");
      } else if (dn < kBite) {
        TRSendDamage(trZuvo, p.m_rDamage);
        TRSetState(this, m_state, BACKOFF, "m_state");
        // Backward: 91 to 179 degrees or -180 to -90 degrees off +z.
        float a = (float)(VKNextRandom() % 180) * kDegree - kHalfPi;
        a += a > 0.0f ? kHalfPi : -kHalfPi;
        VKVect v{0.0f, 0.0f, 1.0f, 0.0f};
        v.RotY(a);
        m_pRandVect = v;
        GameTrace("JQEnemyAct %d backs off toward %g %g %g in frame %d", (int)GetID(), (double)v.x, (double)v.y,
                  (double)v.z, (int)TRExecFrame());
      }
      break;
    case BACKOFF:
      if (dn > kNear) TRSetState(this, m_state, CHASE, "m_state");
      break;
    case KNOCKED:
      speed = 0.0f;
      self->m_rotx = self->m_roty = self->m_rotz = 0.0f;
      Fordul(VK_PI, self->m_dirz, p.m_fordyang);
      Fordul(0.0f, self->m_dirx, p.m_fordxang);
      TRSetState(this, m_state, REMOVE, "m_state");
      break;
    case REMOVE:
      self->SetFlag(VKF_DELETE);
      break;
    case HOME:
      if (dh < p.m_rRange) {
        TRSetState(this, m_state, CHASE, "m_state");
      } else if ((e - m_home).GetLength() < kAtHome) {
        TRSetState(this, m_state, IDLE, "m_state");
        speed = 0.0f;
      }
      break;
    default:
      break;
  }

  if (m_state != KNOCKED && m_state != REMOVE) {
    if (!JQEnemyExclude(self)) {
      Fordul(SteerRate(vvv, AngleDist(self->m_diry, heading), p.m_angaccel, p.m_fordyang), self->m_roty,
             p.m_angaccel);
      Fordul(SteerRate(vvv, AngleDist(self->m_dirx, pitch), p.m_angaccel, p.m_fordxang), self->m_rotx,
             p.m_angaccel);
    } else {
      Kozelit(0.5f * p.m_rMinSpeed, speed, m_Accel);
      if (m_state == BACKOFF) {
        VKVect slid = z - glob_norm * (z * glob_norm);
        slid.w = 0.0f;
        m_pRandVect = slid;
        TurnTo(self, slid);
      } else {
        if (m_flags & TURN_MINUS_Y)
          TurnTo(self, -y);
        else if (m_flags & TURN_Y)
          TurnTo(self, y);
        if (m_flags & TURN_X)
          TurnTo(self, x);
        else if (m_flags & TURN_MINUS_X)
          TurnTo(self, -x);
      }
    }
    self->m_Pos += m_pForcVect;
    self->m_Pos.w = 0.0f;
  }
  self->Move2();
}

// --- the animation -----------------------------------------------------------------------

void JQLayerPose(VKSkeletonModel *model, int32_t key, float weight) {
  for (int32_t i = 0; i < model->m_nBoneNum; i++) {
    VKBone &b = model->m_pBones[i];
    if (b.m_pData) b.m_qLocal = vu0_quat_interpolate(b.m_pData->Rot(0), b.m_pData->Rot(key), b.m_qLocal, weight);
  }
}

VKSkeletonModel *JQEnemyAnim::Model() const {
  VKSkeletonModel *m = VKSkeletonModelOf(GetOwner());
  return m && m->m_pBones && m->m_nBoneNum > 0 ? m : nullptr;
}

void JQEnemyAnim::OnActivate() {
  VKSkeletonModel *m = VKSkeletonModelOf(GetOwner());
  if (!m) {
    TRRefuse(this, "not on a skeleton model");
    return;
  }
  if (!Model()) {
    TRRefuse(this, "skeleton model without bones");
    return;
  }
  m->BeginSkel();
  m_rTime = (float)m_nFirst;
  m->ResetPose();
  m->SetVertices();
}

void JQEnemyAnim::OnDeactivate() {
  // (a refused act began nothing)
  if (VKSkeletonModel *m = Model()) m->EndSkel();
}

void JQEnemyAnim::Execute() {
  if (m_nLoop != 0) {
    m_rTime += m_rSpeed;
    if (m_rTime >= (float)(m_nLast + 1)) {
      m_rTime -= (float)(m_nLast - m_nFirst + 1);
      if (m_nLoop > 0) m_nLoop -= 1;
    }
  }
  VKSkeletonModel *m = Model();
  if (!m) return;
  m->InterpolateTime(m_nFirst, m_nLast, m_rTime);
  if (m_nSide != -1) JQLayerPose(m, m_nSide, m_rSideTime);
  if (m_nUp != -1) JQLayerPose(m, m_nUp, m_rUpTime);
  m->SetMatrices();
  if (!m->IsOnFlag(VKF_NOTDRAWN)) m->SetVertices();
  m->InvalidatePos();
}
