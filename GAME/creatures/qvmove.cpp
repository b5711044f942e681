// The steering record and the key-range animation player.
#include "GAME/creatures/qvmove.h"

#include <algorithm>
#include <cmath>

#include "GAME/core/creaturekit.h"
#include "GAME/creatures/jqenemy.h"
#include "GAME/fx/qvservice.h"
#include "VK/vkbox.h"
#include "VK/vkcoli.h"
#include "VK/vkgame.h"
#include "VK/vkskel.h"

// --- set-up and reading the world ------------------------------------------------------

void QVMove::Init(VKBrick *self, VKBrick *target, int flags, float maxvelocity, float acceleration, float brake,
                  float slowdownz, float slowdownxy, float turnrate, float gravity, float velocity) {
  // Init sets no VX; WriteAxes derives it from VY and VZ at the first Go.
  Velocity = velocity;
  MaxVelocity = maxvelocity;
  Acceleration = ActualAcceleration = acceleration;
  Brake = brake;
  SlowDownZ = slowdownz;
  SlowDownXY = slowdownxy;
  Gravity = VKVect{0.0f, gravity, 0.0f, 0.0f};
  Flags = flags;
  // The slow-down factors multiply speed, so 1.0 means no drag. In water drag applies and gravity
  // is off; out of water it is the reverse. CheckWater swaps these same three values at a
  // crossing, so a change here belongs there too.
  if (Flags & INWATER) {
    ActualSlowDownZ = SlowDownZ;
    ActualSlowDownXY = SlowDownXY;
    ActualGravity = VKVect{};
  } else {
    ActualSlowDownZ = ActualSlowDownXY = 1.0f;
    ActualGravity = Gravity;
  }
  TurnRate = turnrate;
  HeadingCos = PitchCos = 0.0f;
  // At Avoid 1 the blend weight 1 - Avoid * Avoid is 0, so AvoidNorm has no pull on
  // AvoidTurnToTarget until a hit sets it.
  Avoid = 1.0f;
  AvoidNorm = VKVect{1.0f, 0.0f, 0.0f, 0.0f};
  // VN starts along the facing, so the starting velocity carries the brick forward. Without self,
  // the position and axes stay as the owner left them.
  if (self) {
    UpdatePosition(self);
    const VKMatrix &m = self->GetAbsMatrix();
    VN = VZ = PrevVZ = m.vz;
    VY = m.vy;
  }
  if (target) UpdateTarget(target);
}

void QVMove::UpdatePosition(VKBrick *brick) {
  PrevP0 = P0;
  P0 = brick->GetAbsMatrix().t;
}

void QVMove::UpdatePosition(VKVect vPosition) {
  PrevP0 = P0;
  P0 = vPosition;
}

void QVMove::UpdateTarget(VKBrick *pTarget) {
  const VKMatrix &m = pTarget->GetAbsMatrix();
  PTarget = m.t;
  VTargetY = m.vy;
  VTargetZ = m.vz;
}

// A bare point has no facing, so the world axes stand in: SpinToTarget then turns VY to world up
// and LineUpToTarget arrives along +Z.
void QVMove::UpdateTarget(VKVect vTarget) {
  PTarget = vTarget;
  VTargetY = VKVect{0.0f, 1.0f, 0.0f, 0.0f};
  VTargetZ = VKVect{0.0f, 0.0f, 1.0f, 0.0f};
}

// Takes the length before normalising, since TargetDist needs the full gap. LineUpToTarget,
// MaintainAcceleration and the Check tests read these stored values, so they lag until this runs
// again after P0, PTarget, VN or VZ change.
void QVMove::UpdateTargetDir() {
  VTargetDir = PTarget - P0;
  TargetDist = VTargetDir.GetLength();
  VTargetDir.Normalize();
  TargetDirTargetZCos = VTargetDir * VTargetZ;
  TargetDirVNCos = VTargetDir * VN;
  TargetDirVZCos = VTargetDir * VZ;
}

// --- steering -------------------------------------------------------------------------

void QVMove::TurnTo(const VKVect &dir) { VZ = TRUnitWLength(VZ + (dir - VZ) * TurnRate); }

// Works from P0 and PTarget directly and needs no UpdateTargetDir. With TurnRate 0.1 and a target
// at right angles, VZ becomes (0.9, 0.1) before normalising, a turn of about 6.3 degrees.
void QVMove::TurnToTarget() { TurnTo(TRUnitWLength(PTarget - P0)); }

void QVMove::TurnAhead() { TurnTo(VN); }

// VY may end up not square to VZ here; WriteAxes squares it again.
void QVMove::SpinUp() { VY = TRUnitWLength(VY + (VKVect{0.0f, 1.0f, 0.0f, 0.0f} - VY) * TurnRate); }

void QVMove::SpinToTarget() { VY = TRUnitWLength(VY + (VTargetY - VY) * TurnRate); }

// The thrust works out as g * Acceleration * Avoid: backward while Avoid is negative, none at 0,
// plain Acceleration at 1. From Avoid -1 with avoidrate 0.1 and avoidmul 3, Avoid becomes -0.8, h
// 0.1, g 2.8 and the thrust -2.24 times Acceleration.
void QVMove::RelaxAvoid(float avoidrate, float avoidmul) {
  Avoid += (1.0f - Avoid) * avoidrate;
  float h = (Avoid + 1.0f) / 2.0f;
  float g = 1.0f + (avoidmul - 1.0f) * (1.0f - h);
  ActualAcceleration = -g * Acceleration + (2.0f * g * Acceleration) * h;
}

void QVMove::AvoidTurnToTarget(float avoidrate, float avoidmul) {
  RelaxAvoid(avoidrate, avoidmul);
  VKVect d = TRUnitWLength(PTarget - P0);
  // The pull of AvoidNorm is 0 at Avoid -1 and 1 and full at 0. Just after a hit the brick backs
  // off still facing the target, then swings to the normal, then returns to the target.
  TurnTo(TRUnitWLength(d + (AvoidNorm - d) * (1.0f - Avoid * Avoid)));
}

// Turns fully toward AvoidNorm whatever Avoid is, so even with no avoidance running it steers to
// the last stored normal.
void QVMove::AvoidTarget(float avoidrate, float avoidmul) {
  RelaxAvoid(avoidrate, avoidmul);
  TurnTo(AvoidNorm);
}

void QVMove::LineUpToTarget(float timefactor, float startfactor, float endfactor) {
  float c = TargetDirTargetZCos;
  // L sets the length of the tangents. With the target straight ahead along its own facing h is 1
  // and L is 0, which leaves a straight line; at c = 0, L is 0.375 of TargetDist and the path
  // bends.
  float h = (c + 1.0f) / 2.0f;
  float L = (1.0f - h * h) * h * TargetDist;
  // The 0.05 keeps t above 0 at c = -1, where the aim point would otherwise fall on P0 and give no
  // direction. With timefactor 0.1 and c = 0, s is 0.15 and t 0.0225.
  float s = timefactor * (c + 1.0f) + 0.05f;
  float t = s * s;
  VKVect T0 = VN * L * startfactor;
  VKVect T1 = VTargetZ * L * endfactor;
  VKVect p;
  QVCalculateHermiteSpline(p, P0, PTarget, T0, T1, t);
  TurnTo(TRUnitWLength(p - P0));
}

// --- thrust and motion ----------------------------------------------------------------

void QVMove::MaintainAcceleration(float v_end) {
  // A zero Brake has no braking distance (the division would give none
  // either): the record takes the braking branch, -Brake, that is no
  // thrust. Any other Brake, a negative one too, goes through the formula.
  if (Brake == 0.0f) {
    ActualAcceleration = -Brake;
    return;
  }
  // TargetDist, compared below, must come from an UpdateTargetDir of this frame.
  const float n = std::fabs(Velocity - v_end) / Brake;
  const float D = n * (Velocity + Brake * (n + 1.0f) / 2.0f);
  if (D < TargetDist)
    ActualAcceleration = Velocity < MaxVelocity ? Acceleration : 0.0f;
  else
    ActualAcceleration = -Brake;
}

// The push merges into the motion, so later Accel calls damp it like the brick's own speed. The
// facing stays as it was.
void QVMove::Push(VKVect &vPush) {
  VKVect v = VN * Velocity + vPush;
  Velocity = v.GetLength();
  VN = TRUnitWLength(v);
}

void QVMove::Accel() {
  // Velocity is a length and so not negative: backing up shows as VN pointing against VZ.
  // MaxVelocity is not applied here, so under plain Thrust drag sets the top speed: thrust 0.1
  // with a factor of 0.9 along VZ settles at 0.9.
  VKVect v = VN * Velocity + VZ * ActualAcceleration + ActualGravity;
  VKVect a = VZ * (v * VZ);
  VKVect l = v - a;
  VKVect w = l * ActualSlowDownXY + a * ActualSlowDownZ;
  Velocity = w.GetLength();
  VN = TRUnitWLength(w);
}

void QVMove::WriteAxes(VKBrick *brick, float scale) {
  VX.CrossProduct(VY, VZ);
  VX.Normalize();
  // VY is rebuilt from VZ and VX, so the steered VZ stays exact and VY gives way. P0 is not moved
  // along with the brick; it holds the old place until the next UpdatePosition.
  VY.CrossProduct(VZ, VX);
  VKMatrix &m = brick->mtx.m_Value;
  m.Create(VX * scale, VY * scale, VZ * scale);
  m.t += VN * Velocity;
  brick->InvalidatePos(0);
}

void QVMove::Go(VKBrick *brick) { WriteAxes(brick, 1.0f); }

void QVMove::GoScale(VKBrick *brick) { WriteAxes(brick, Scale); }

// Measures the previous facing against the current side and up axes, so it belongs after Go, which
// refreshes them. After a turn toward +VX the old facing leans to -VX, and the minus sign makes
// the result positive.
void QVMove::CalculateTurnCos() {
  HeadingCos += (-(VX * PrevVZ) - HeadingCos) * TurnRate;
  PitchCos += (-(VY * PrevVZ) - PitchCos) * TurnRate;
  PrevVZ = VZ;
}

void QVMove::CheckWater() {
  float h = QVWaterLevel(P0);
  // Testing the flag as well makes each swap happen once per crossing. A position exactly at the
  // level counts as in water.
  if ((Flags & INWATER) && P0.y > h) {
    ActualGravity = Gravity;
    ActualSlowDownZ = ActualSlowDownXY = 1.0f;
    Flags &= ~INWATER;
  } else if (!(Flags & INWATER) && P0.y <= h) {
    ActualGravity = VKVect{};
    ActualSlowDownZ = SlowDownZ;
    ActualSlowDownXY = SlowDownXY;
    Flags |= INWATER;
  }
}

// --- the collision probe --------------------------------------------------------------

namespace {

// What the push-outs read of a hit: attack displacement scaled to just past
// the contact, plus the gap between the two contact points.
VKVect BackOut(const VKColiInfo &ci) {
  return ci.attack.move * (1.05f - ci.time) + (ci.attack.cpos - ci.sensor.cpos);
}

void ShiftLocal(VKBrick *brick, const VKVect &d) {
  brick->mtx.m_Value.t += d;
  brick->InvalidatePos(0);
}

}  // namespace

int QVMove::CheckBackground(VKBrick *brick, int colligroup, VKColiSide *coliside, int avoid) {
  VKGame *game = vkpGame;
  if (!brick || !game || !game->GetRoot()) return 0;
  VKBox box;
  brick->GetBoundingBox(box);
  // Growing every side by Velocity covers a step in any direction, so one gathered list serves all
  // three tests.
  box.minx -= Velocity;
  box.miny -= Velocity;
  box.minz -= Velocity;
  box.maxx += Velocity;
  box.maxy += Velocity;
  box.maxz += Velocity;
  VKBrick *candidates = game->GetRoot()->SensorPrimsWithin(box, colligroup, brick, nullptr);
  if (!candidates) return 0;
  VKColiInfo &ci = *game->GetLastColiInfo();
  if (!game->CheckColliAttacking(brick, colligroup, candidates, 14)) return 0;
  // Copied now because ci refers to the game's shared hit record, which the later tests fill
  // again.
  if (coliside) *coliside = ci.sensor;
  // The first and second push-outs back out and slide along the surface;
  // the third only backs out. `normal` is the last hit's.
  VKVect normal;
  auto slide = [&] {
    normal = ci.sensor.cnorm;
    VKVect back = BackOut(ci);
    ShiftLocal(brick, -back);
    brick->SetOldMatrix(nullptr);
    const VKVect n = normal;
    // Gives back the part of the move that runs along the surface. With back (0.3, -0.4, 0) and
    // normal (0, 1, 0) the two shifts add up to (0, 0.4, 0).
    ShiftLocal(brick, back - n * (n * back));
    VN = TRUnitWLength(VN + n * (n * VN));
  };
  slide();
  if (game->CheckColliAttacking(brick, colligroup, candidates, 14)) {
    slide();
    if (game->CheckColliAttacking(brick, colligroup, candidates, 14)) {
      normal = ci.sensor.cnorm;
      ShiftLocal(brick, -BackOut(ci));
    }
  }
  if (!avoid) return 1;
  // Keeps a running manoeuvre from restarting at each touch. From -1 with avoidrate 0.1, Avoid
  // needs 29 relaxing calls to pass 0.9, and it rises only through the owner's avoiding calls.
  if (Avoid > 0.9f) {
    AvoidNorm = normal;
    AvoidNorm.x += TRRandFrac() - 0.5f;
    AvoidNorm.y += TRRandFrac() - 0.5f;
    AvoidNorm.z += TRRandFrac() - 0.5f;
    AvoidNorm.Normalize();
    Avoid = -1.0f;
  }
  return 1;
}

// --- the key-range player -------------------------------------------------------------

int QVAnim::Step() {
  switch (Type) {
    case LOOP:
      Frame += Speed;
      if (Speed >= 0.0f) {
        if (Frame >= Max) {
          // Keeps the overshoot: in the range 10 to 20, 18 plus 3 gives 21 and wraps to 11. Only
          // one fold is made, so Speed must stay shorter than the range.
          Frame = Frame - Max + Min;
          return 1;
        }
      } else if (Frame < Min) {
        Frame = Max - (Min - Frame);
        return 1;
      }
      return 0;
    case ONCE:
      Frame += Speed;
      if (Speed >= 0.0f) {
        if (Frame > Max - 1.0f) {
          // Holds the last key. Landing exactly on it returns 0; with a positive Speed each later
          // call returns 1.
          Frame = Max - 1.0f;
          return 1;
        }
      } else if (Frame < Min) {
        Frame = Min;
        return 1;
      }
      return 0;
    case PINGPONG:
      Frame += Speed;
      if (Speed >= 0.0f) {
        if (Frame >= Max - 1.0f) {
          // Mirrors about the last key: with Max 20, 19.5 becomes 18.5. The direction lives in the
          // sign of Speed, so an owner that rewrites Speed must keep that sign.
          Frame = 2.0f * Max - Frame - 2.0f;
          Speed = -Speed;
          return 1;
        }
      } else if (Frame < Min) {
        Frame = 2.0f * Min - Frame;
        Speed = -Speed;
        return 1;
      }
      return 0;
    default:
      return 0;
  }
}

void QVAnim::Interpolate(VKSkeletonModel *model) const {
  model->InterpolateTime(VKTruncToInt(Min), VKTruncToInt(Max) - 1, Frame);
}

// --- turning poses --------------------------------------------------------------------

float QVHeadingWeight(const QVMove &move) { return std::clamp(-20.0f * move.HeadingCos, -1.0f, 1.0f); }

float QVPitchWeight(const QVMove &move) {
  if (move.PitchCos >= 0.0f) return std::min(20.0f * move.PitchCos, 1.0f);
  return -std::min(-20.0f * move.PitchCos, 1.0f);
}

void QVTurnPoses(VKSkeletonModel *model, const QVMove &move, int32_t headKey, int32_t upKey, int32_t downKey) {
  float heading = QVHeadingWeight(move);
  // Heading uses one key both ways, through a signed weight; pitch has a key for each direction,
  // so its weight is passed on as positive.
  if (heading != 0.0f) JQLayerPose(model, headKey, heading);
  float pitch = QVPitchWeight(move);
  if (pitch > 0.0f)
    JQLayerPose(model, upKey, pitch);
  else if (pitch < 0.0f)
    JQLayerPose(model, downKey, -pitch);
}
