/*
 * Steers an act's owner by changing its speed, turn rates or position, one step per call.
 * Turntopos and Goaway work out a world direction and hand it to TurnRates, which turns it into
 * pitch and heading in the actor's own frame; Gotopos adds speed control on top of Turntopos.
 * ForceHandle and Vizszint write the position directly, so they also copy it into the local matrix
 * and call InvalidatePos. The act's owner must be a VKActor, since it is cast without a check.
 */
#include "GAME/core/jqmoving.h"

#include <cmath>

#include "GAME/core/creaturekit.h"
#include "GAME/core/ctrlmisc.h"
#include "GAME/core/gamestate.h"
#include "GAME/fx/qvservice.h"
#include "GAME/core/tropical.h"

namespace {

// The water level answers this when no volume holds the point.
constexpr float kNoWater = 1000000.0f;

VKVect Sub(const VKVect &a, const VKVect &b) { return VKVect{a.x - b.x, a.y - b.y, a.z - b.z, 0}; }

// The actor's local translation set to its position.
void SetTranslation(VKActor *a) {
  VKVect &t = a->mtx.m_Value.t;
  t.x = a->m_Pos.x;
  t.y = a->m_Pos.y;
  t.z = a->m_Pos.z;
}

}  // namespace

float JQMoving::GetDist(VKVect p) { return Sub(p, Owner()->m_Pos).GetLength(); }

// Each axis passes an eighth of its step along with the full step, for example 0.01 and 0.08. The
// two results are joined with &, so one axis still turning keeps the answer at 0.
int JQMoving::TurnRates(const VKVect &dir, float pitchStep, float yawStep) {
  VKActor *a = Owner();
  VKVect local;
  a->GetAbsMatrix().TransposedTrf(dir, local);
  float pitch, heading;
  local.GetAngle(pitch, heading);
  int rx = Fordul2(pitch, a->m_rotx, pitchStep * 0.125f, pitchStep, m_fordoszto);
  int ry = Fordul2(heading, a->m_roty, yawStep * 0.125f, yawStep, m_fordoszto);
  return rx & ry;
}

int JQMoving::Turntopos(float x, float y, float z, float &dist, unsigned short flags, float arrive,
                        float pitchStep, float yawStep) {
  VKActor *a = Owner();
  const VKMatrix &m = a->GetAbsMatrix();
  VKVect d = Sub(VKVect{x, y, z, 0}, a->m_Pos);
  dist = d.GetLength();
  // Level mode starts at arrive but ends only at twice that: with arrive 10 it begins at 10 and
  // holds while dist is below 20. The gap keeps the actor from flipping between modes at the edge.
  bool level = (flags & 1) && (dist <= arrive || (dist < 2 * arrive && (m_myflags & 1)));
  VKVect dir = d;
  if (level) {
    dir = m.vz;
    dir.y = 0;
    m_myflags |= 1;
  } else {
    m_myflags &= (uint16_t)~1u;
  }
  return TurnRates(dir, pitchStep, yawStep);
}

int JQMoving::Gotopos(float x, float y, float z, unsigned short flags, float arrive, float pitchStep,
                      float yawStep, float accel, float brake) {
  if (m_kerulcou) return 0;
  float dist;
  Turntopos(x, y, z, dist, flags, arrive, pitchStep, yawStep);
  VKActor *a = Owner();
  if (flags & 2) {
    a->m_Speed += accel;
  } else {
    float s = a->m_Speed;
    // s * s / (2 * brake) is the stopping distance: speed 4 with brake 0.5 needs 16, so braking
    // starts at arrive + 16. Outside that distance but nearer than 2 * arrive the speed is held.
    if (dist <= arrive + s * s / (2 * brake)) {
      a->m_Speed = s - brake < 0 ? 0 : s - brake;
    } else if (dist >= 2 * arrive) {
      a->m_Speed += accel;
    }
  }
  return dist <= 2 * arrive ? 1 : 0;
}

int JQMoving::Goaway(float x, float y, float z, unsigned short, float dist, float pitchStep, float yawStep,
                     float accel, float) {
  if (m_kerulcou) return 0;
  VKActor *a = Owner();
  a->m_Speed += accel;
  VKVect d = Sub(a->m_Pos, VKVect{x, y, z, 0});
  TurnRates(d, pitchStep, yawStep);
  return d.GetLength() >= dist ? 1 : 0;
}

// m_SpeedMin is lowered to make room for a negative speed, and it stays lowered after the call.
void JQMoving::Goback(float, float, float amount) {
  VKActor *a = Owner();
  a->m_SpeedMin = -a->m_SpeedMax;
  a->m_rotx = a->m_roty = 0;
  a->m_Speed -= amount;
}

void JQMoving::ZRot(float target, float maxStep) {
  VKActor *a = Owner();
  // An error within maxStep becomes the rate itself, so the roll lands on the target instead of
  // passing it.
  float e = AngleDist(a->m_dirz, target);
  if (std::fabs(e) <= maxStep)
    a->m_rotz = e;
  else
    a->m_rotz = e < 0 ? -maxStep : maxStep;
}

int JQMoving::SmoothRotZero(float pitchStep, float yawStep) {
  VKActor *a = Owner();
  int rx = Fordul2(0, a->m_rotx, pitchStep * 0.125f, pitchStep, m_fordoszto);
  int ry = Fordul2(0, a->m_roty, yawStep * 0.125f, yawStep, m_fordoszto);
  return rx & ry;
}

// The push acts in full before it is damped: 10 with damping 0.99 moves the actor 10, then 9.9,
// then 9.801.
void JQMoving::ForceHandle() {
  VKActor *a = Owner();
  a->m_Pos.x += m_force.x;
  a->m_Pos.y += m_force.y;
  a->m_Pos.z += m_force.z;
  SetTranslation(a);
  a->InvalidatePos(0);
  m_force.x *= m_forcelass;
  m_force.y *= m_forcelass;
  m_force.z *= m_forcelass;
}

int JQMoving::Vizszint() {
  VKActor *a = Owner();
  float surface;
  if (gamestatep && gamestatep->m_air.GetCount() > 0) {
    VKBrick *b = TRBrickOf(gamestatep->m_air[0]);
    // A listed brick that does not exist means no clamp at all; the water level is not asked
    // instead.
    if (!b) return 0;
    surface = b->GetAbsMatrix().t.y;
  } else {
    surface = QVWaterLevel(a->m_Pos);
    if (surface == kNoWater) return 0;
  }
  if (surface >= a->m_Pos.y) return 0;
  a->m_Pos.y = surface;
  SetTranslation(a);
  a->InvalidatePos(0);
  return 1;
}
