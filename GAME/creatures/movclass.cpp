// The steering record and its push-out, wall-walking and curve operations.
#include "GAME/creatures/movclass.h"

#include <cmath>

#include "GAME/core/ctrlmisc.h"
#include "GAME/fx/qvglow.h"
#include "VK/vkbrick.h"
#include "VK/vkcoli.h"
#include "VK/vkgame.h"

namespace {
// Units of the angle word in a radian, and radians in a unit.
constexpr float kAngleUnits = 683565275.6f;
// A full turn is 2^32 units, so this is 2*pi / 2^32 and angle words wrap around by plain integer
// overflow.
constexpr float kAngleRadians = 1.4629181e-9f;

// The test of the push-outs: the brick's attack primitives against every
// brick of the world tree, world contact positions and normals, every hit
// searched for the earliest.
int Test(VKBrick *brick, int groups) {
  // Last() reads vkpGame unchecked, so it may only follow a Test that returned 1.
  if (!vkpGame || !brick) return 0;
  return vkpGame->CheckColliAttacking(brick, groups, VKCOLI_SEARCH, 14) ? 1 : 0;
}

// A reference to one shared record: after a second Test the same reference shows the second hit.
VKColiInfo &Last() { return vkpGame->m_cinfo; }

// Adds to the translation of the brick's local matrix and marks its
// position out of date.
void Translate(VKBrick *brick, const VKVect &d) {
  brick->mtx.m_Value.TransR(d);
  brick->InvalidatePos(0);
}

// One arrow of the debug drawers.
void Arrow(VKVect &from, VKVect &to) { QVShowVectInit(nullptr, from, to, 0, 0, 0xFF, 0xFFFFFF); }
}  // namespace

// Going through a 64-bit integer keeps the low 32 bits, which drops whole turns: 3*pi/2 gives
// 0xC0000000. The range test comes first because converting a float outside the int64 range is
// undefined.
ANGLE RadToANGLE(float radians) {
  const float f = radians * kAngleUnits;
  if (std::isnan(f)) return 0;
  if (f > -9.2233720e18f && f < 9.2233720e18f) return (ANGLE)(uint64_t)(int64_t)f;
  // Floats this large (and the infinities) are whole multiples of 2^32.
  return 0;
}

// Reading the angle word as signed brings the result into -pi..pi: 4.712 (3*pi/2) comes back as
// about -1.571.
float WrapAngle(float radians) { return (float)(int32_t)RadToANGLE(radians) * kAngleRadians; }

// Moves value towards target by at most step and returns 1 on arrival. With target 1 and step 0.5,
// 0 becomes 0.5 (returns 0), then 1 (returns 1). The step must be positive, or the value moves
// away or stands still; hence the callers' checks.
int Kozelit(float target, float &value, float step) {
  if (std::fabs(target - value) <= step) {
    value = target;
    return 1;
  }
  if (target > value)
    value += step;
  else
    value -= step;
  return 0;
}

// --- the record ----------------------------------------------------------------------------------

void MovClass::Init() {
  // The limits (accel, rotaccel, maxspeed, maxrotspeed) are left as they are; the steering methods
  // need them set.
  speed = 0;
  rotxspeed = rotyspeed = rotzspeed = 0;
  xang = yang = 0;
  flags = 0;
  // TurnToDir multiplies both rotation speeds by this on each call, as damping.
  rotmul = 0.97f;
}

void MovClass::CalcAngles(VKBrick *brick) { CalcAngles(brick->GetAbsMatrix()); }

void MovClass::CalcAngles(VKMatrix &m) { m.GetRotation(xang, yang, zang); }

void MovClass::CalcOptRotSpeed(float angle, float &out) {
  // A rotation step that is not positive turns nothing.
  if (!(rotaccel > 0)) {
    out = 0;
    return;
  }
  // The speed from which braking by rotaccel per step just uses up the angle. For angle 1 and
  // rotaccel 0.1: sqrt(81) = 9, (9 - 1) * 0.5 * 0.1 = 0.4, and 0.4 + 0.3 + 0.2 + 0.1 = 1.
  float s = (sqrtf(8.0f * std::fabs(angle) / rotaccel + 1.0f) - 1.0f) * 0.5f * rotaccel;
  out = angle < 0 ? -s : s;
}

// Here rotaccel acts as a fraction, not a step: 0.9 asks for a tenth of the angle, so a larger
// value turns more slowly.
void MovClass::CalcOptRotSpeed2(float angle, float &out) { out = angle * (1.0f - rotaccel); }

void MovClass::CalcOptSpeed(float distance, float endspeed, float &out) {
  // A speed step that is not positive: as at distance 0.
  if (accel > 0)
    out = endspeed + (sqrtf(8.0f * distance / accel + 1.0f) - 1.0f) * 0.5f * accel;
  else
    out = endspeed;
  // The cap holds for both branches, so an endspeed above maxspeed is cut as well.
  if (maxspeed < out) out = maxspeed;
}

void MovClass::TurnToDir2(VKVect &dir) {
  float a, b;
  dir.GetAngle(a, b);
  xangdist = AngleDist(xang, a);
  yangdist = AngleDist(yang, b);
  // References, so that one loop body updates the members of both axes.
  struct Axis {
    VKAngle &ang, &speed, &dist;
    float target;
  } axes[2] = {{xang, rotxspeed, xangdist, a}, {yang, rotyspeed, yangdist, b}};
  for (Axis &x : axes) {
    // Within two rotation steps the axis snaps to its target and stops, which keeps it from
    // swinging around it. Farther out the speed eases towards the braking speed of
    // CalcOptRotSpeed.
    if (std::fabs(x.dist) < 2.0f * rotaccel) {
      x.ang = x.target;
      x.speed = 0;
    } else {
      float opt;
      CalcOptRotSpeed(x.dist, opt);
      if (rotaccel > 0) Kozelit(opt, x.speed, rotaccel);
      x.ang += x.speed;
    }
  }
  // Bit 1 of flags says that neither axis is turning after this call.
  if (rotxspeed == 0 && rotyspeed == 0)
    flags |= 1;
  else
    flags &= ~1;
}

void MovClass::TurnToDir3(VKVect &dir) {
  float a, b;
  dir.GetAngle(a, b);
  // Wrapping picks the short way round: from -3 to 3 the difference is 6, which becomes about
  // -0.283.
  xangdist = WrapAngle(a - xang);
  yangdist = WrapAngle(b - yang);
  float opt;
  CalcOptRotSpeed2(xangdist, opt);
  // The speed closes a tenth of its gap to the wanted speed per call. There is no snap to the
  // target as in TurnToDir2, so bit 1 is set only when both speeds are exactly 0.
  rotxspeed += (opt - rotxspeed) * 0.1f;
  xang += rotxspeed;
  CalcOptRotSpeed2(yangdist, opt);
  rotyspeed += (opt - rotyspeed) * 0.1f;
  yang += rotyspeed;
  if (rotxspeed == 0 && rotyspeed == 0)
    flags |= 1;
  else
    flags &= ~1;
}

void MovClass::TurnToDir(VKVect &current, VKVect &target) {
  float cx, cy, tx, ty;
  current.GetAngle(cx, cy);
  target.GetAngle(tx, ty);
  // The distances are measured between the two vectors, not from xang and yang, yet the speeds are
  // added to those angles; they should therefore describe the current direction.
  xangdist = WrapAngle(tx - cx);
  yangdist = WrapAngle(ty - cy);
  if (rotaccel > 0) {
    // Both axes decide on the speeds as they were on entry.
    const float entry[2] = {rotxspeed, rotyspeed};
    const float dist[2] = {xangdist, yangdist};
    VKAngle *speeds[2] = {&rotxspeed, &rotyspeed};
    for (int i = 0; i < 2; i++) {
      const float s = entry[i], d = dist[i];
      // Angle covered while braking to 0, s * s / (2 * rotaccel): speed 0.4 with rotaccel 0.1
      // needs 0.8.
      const float braking = std::fabs(s) / rotaccel * std::fabs(s) * 0.5f;
      // Speeds up while the braking angle still fits into the rest, or when the axis turns the
      // wrong way; otherwise brakes. With 1.0 left and 0.8 needed it still speeds up.
      if (braking < std::fabs(d) || d * s < 0)
        Kozelit(d < 0 ? -maxrotspeed : maxrotspeed, *speeds[i], rotaccel);
      else
        Kozelit(0, *speeds[i], rotaccel);
    }
  }
  rotxspeed *= rotmul;
  rotyspeed *= rotmul;
  // If this step would reach or pass the target in the right direction, the angle lands on it
  // exactly instead of overshooting.
  if (xangdist * rotxspeed >= 0 && std::fabs(xangdist) <= std::fabs(rotxspeed)) {
    xang = tx;
    rotxspeed = 0;
  } else {
    xang += rotxspeed;
  }
  if (yangdist * rotyspeed >= 0 && std::fabs(yangdist) <= std::fabs(rotyspeed)) {
    yang = ty;
    rotyspeed = 0;
  } else {
    yang += rotyspeed;
  }
}

void MovClass::CalcRotSpeedR(VKVect &dir) {
  // The direction is taken as relative to the present heading: its own angles are the distances
  // left to turn.
  dir.GetAngle(xangdist, yangdist);
  float opt;
  if (std::fabs(xangdist) < 2.0f * rotaccel) {
    // Within two steps the speed becomes the whole remaining angle, so a single step at that speed
    // covers it.
    rotxspeed = xangdist;
  } else {
    CalcOptRotSpeed(xangdist, opt);
    if (rotaccel > 0) Kozelit(opt, rotxspeed, rotaccel);
    xang += rotxspeed;
  }
  if (std::fabs(yangdist) < 2.0f * rotaccel) {
    rotyspeed = yangdist;
  } else {
    CalcOptRotSpeed(yangdist, opt);
    if (rotaccel > 0) Kozelit(opt, rotyspeed, rotaccel);
  }
}

void MovClass::GoToPos(VKVect &pos, VKVect &target, float endspeed) {
  VKVect d = target - pos;
  TurnToDir2(d);
  // Sets speed directly, without easing by accel, and does not move pos; moving is left to the
  // caller.
  CalcOptSpeed(d.GetLength(), endspeed, speed);
}

int MovClass::GoToPosDir(VKVect &pos, VKVect &dir, VKVect &target, float endspeed) {
  const float distance = (pos - target).GetLength();
  VKVect to = target - pos;
  // Must come before the speed choice below, which reads the yangdist it sets.
  TurnToDir(dir, to);
  // A speed step that is not positive changes no speed.
  if (accel > 0) {
    // Number of steps needed to reach endspeed; times the mean speed it gives the distance used.
    // From 2 to 0 with accel 0.5: 4 steps, distance 4. Farther away than that the speed may still
    // rise.
    const float n = std::fabs(speed - endspeed) / accel;
    // With the target more than a quarter turn off to the side, it brakes to a stop while turning.
    if (std::fabs(yangdist) > VK_HALF_PI)
      Kozelit(0, speed, accel);
    else if ((endspeed + speed) * n * 0.5f < distance)
      Kozelit(2.0f * accel < distance ? maxspeed : endspeed, speed, accel);
    else
      Kozelit(endspeed, speed, accel);
  }
  return distance <= 2.0f * accel ? 1 : 0;
}

void MovClass::GoToPosDir2(VKVect &pos, VKVect &dir0, VKVect &target, VKVect &dir1, float endspeed, float len0,
                           float len1, float t) {
  VKVect m0 = dir0 * len0;
  // For unit directions the end tangent shrinks with their agreement: factor 0 when parallel, 0.5
  // at right angles, 1 when opposite.
  VKVect m1 = dir1 * (len1 * (1.0f - dir0 * dir1) / 2.0f);
  VKVect p = pos;
  GetHermiteSplinePosition(pos, m0, target, m1, t, p);
  Arrow(pos, p);
  SHOHERMITESPLINE(pos, m0, target, m1, 15);
  // Steers for the curve point at t, so the speed follows from the distance to that point, not to
  // the target.
  GoToPos(pos, p, endspeed);
}

// --- wall walking --------------------------------------------------------------------------------

int MovClass::WalkOnTheWall(VKBrick *brick) {
  VKMatrix &m = brick->mtx.m_Value;
  // Steps forward and slightly up first, so that a wall ahead is met before the ground is sought.
  // A hit ahead turns the brick and returns 0; only ground found by the second probe returns 1.
  Translate(brick, m.vz * maxspeed + m.vy * 0.06f);
  VKVect n;
  if (Kizar(brick, n, 1)) {
    Tart(brick, n);
    return 0;
  }
  // Kizar measures the step from the old matrix; without this the downward probe would include the
  // forward move.
  brick->SetOldMatrix(&brick->mtx.m_Value);
  Translate(brick, m.vy * -0.12f);
  if (Kizar(brick, n, 2)) {
    Tart(brick, n);
    return 1;
  }
  return 0;
}

int MovClass::Kizar(VKBrick *brick, VKVect &normal, int mode) {
  if (!Test(brick, 1)) return 0;
  // The attack side's step over the frame.
  auto step = [](VKBrick *a, VKVect &pos) {
    pos = a->GetAbsMatrix().t;
    return pos - a->GetOldMatrix().t;
  };
  VKColiInfo &ci = Last();
  VKBrick *a = ci.attack.brick ? ci.attack.brick : brick;
  VKVect pA;
  VKVect d = step(a, pA);
  if (mode == 1) {
    // Takes back only the part of the step along the normal, to just before contact, so the
    // sliding part remains. With -0.2 along the normal and time 0.5: -0.2 * -0.52 = 0.104
    // outwards.
    VKVect t = pA + ci.sensor.cnorm * ((d * (ci.time - 1.02f)) * ci.sensor.cnorm) + (ci.sensor.cpos - ci.attack.cpos);
    brick->mtx.m_Value.t.x = t.x;
    brick->mtx.m_Value.t.y = t.y;
    brick->mtx.m_Value.t.z = t.z;
    brick->InvalidatePos(0);
    normal = ci.sensor.cnorm;
    // The slide may run into another surface; then the entire step is pulled back and that
    // surface's normal is reported.
    if (Test(brick, 1)) {
      VKBrick *a2 = ci.attack.brick ? ci.attack.brick : brick;
      d = step(a2, pA);
      Translate(brick, d * (ci.time - 1.02f));
      normal = ci.sensor.cnorm;
    }
    return 1;
  }
  Translate(brick, d * (ci.time - 1.02f));
  normal = ci.sensor.cnorm;
  return 1;
}

void MovClass::Tart(VKBrick *brick, VKVect &normal) {
  VKMatrix &m = brick->mtx.m_Value;
  const VKVect u = m.vy;
  // Rounding can take the dot product of two unit vectors past 1.
  float dot = normal * u;
  // Without the clamp acosf could return NaN, which passes both angle tests below and would spoil
  // the matrix.
  if (dot > 1.0f) dot = 1.0f;
  if (dot < -1.0f) dot = -1.0f;
  float angle = acosf(dot);
  // Tilts under half a degree are ignored and a call turns at most 3 degrees, so a right-angled
  // wall takes about 30 calls.
  if (angle <= 0.0087266f) return;
  if (angle > 0.0523599f) angle = 0.0523599f;
  VKVect axis;
  axis.CrossProduct(u, normal);
  // Opposite directions give no axis to turn about.
  if (axis.Normalize() == 0) return;
  VKVect local;
  // The turn is multiplied in on the brick's own side, so the world axis must first be expressed
  // in its frame.
  m.TransposedTrf(axis, local);
  VKMatrix r = SetAxisRot(local, angle);
  m.Multiply(r, m);
  m.Normalize2();
  brick->InvalidatePos(0);
}

// --- static operations ---------------------------------------------------------------------------

VKMatrix MovClass::SetAxisRot(VKVect &axis, float angle) {
  float s, c;
  VKSinCos(angle, s, c);
  const float x = axis.x, y = axis.y, z = axis.z, k = 1.0f - c;
  VKMatrix m;
  m.MakeIdentity();
  // The axis must have unit length. The rows are the turned axes: a quarter turn about z makes the
  // first row (0, 1, 0).
  m.Create(c + x * x * k, x * y * k + z * s, x * z * k - y * s, x * y * k - z * s, c + y * y * k, y * z * k + x * s,
           x * z * k + y * s, y * z * k - x * s, c + z * z * k, 0, 0, 0);
  return m;
}

void MovClass::Exclude(VKBrick *brick, int side, float bounce) {
  VKColiInfo &ci = Last();
  // The part of the step left after contact: 0.25 at time 0.75. The brick first goes back by it,
  // then travels it again along the slide.
  const float r = 1.0f - ci.time;
  const VKColiSide &a = ci.attack, &s = ci.sensor;
  VKVect sep;
  if (side == 1) {
    sep = s.cpos - a.cpos;
    Translate(brick, sep - a.move * r);
  } else {
    sep = a.cpos - s.cpos;
    Translate(brick, sep - s.move * r);
  }
  brick->SetOldMatrix(nullptr);
  // For side 1, bounce 0 slides and 1 reflects: move (1, -1, 0) on normal (0, 1, 0) gives (1, 0,
  // 0), or (1, 0.5, 0) with bounce 0.5. The other side ignores bounce.
  VKVect slide;
  if (side == 1)
    slide = a.move - s.cnorm * ((a.move * s.cnorm) * (1.0f + bounce));
  else
    slide = a.move - a.cnorm * (a.move * a.cnorm);
  Translate(brick, slide * r + sep);
}

void MovClass::SimpleExclude(VKBrick *brick, int side) {
  VKColiInfo &ci = Last();
  // The extra 0.01 leaves the brick a hundredth of the step short of contact; nothing slides here.
  const float r = 1.01f - ci.time;
  const VKColiSide &a = ci.attack, &s = ci.sensor;
  if (side == 1)
    Translate(brick, s.cpos - a.cpos - a.move * r);
  else
    Translate(brick, a.cpos - s.cpos - s.move * r);
}

int MovClass::BgrExclude(VKBrick *brick, float bounce) {
  int hit = 0;
  // Sliding off one surface can lead into the next, as in a corner; the limit of four passes ends
  // the loop when surfaces keep pushing back.
  for (int pass = 0; pass < 4; pass++) {
    if (!Test(brick, 1)) break;
    Exclude(brick, 1, bounce);
    hit = 1;
  }
  return hit;
}

int GenExclude(VKBrick *brick, int groups) {
  if (!Test(brick, groups)) return 0;
  VKColiInfo &ci = Last();
  // Goes back a tenth of the step beyond contact. The first push uses only its part along the
  // normal; if a hit remains, the second takes back the whole step.
  const VKVect m = ci.attack.move * (ci.time - 1.1f);
  Translate(brick, ci.sensor.cnorm * (m * ci.sensor.cnorm) + (ci.sensor.cpos - ci.attack.cpos) * 1.2f);
  brick->SetOldMatrix(nullptr);
  if (Test(brick, groups))
    Translate(brick, ci.attack.move * (ci.time - 1.1f) + (ci.sensor.cpos - ci.attack.cpos) * 1.2f);
  return 1;
}

// --- curves --------------------------------------------------------------------------------------

namespace {
void Blend(float a, const VKVect &p0, float b, const VKVect &p1, float c, const VKVect &p2, float d,
           const VKVect &p3, float scale, VKVect &out) {
  // All three sums are finished before out is written, so out may be one of the input points.
  const float x = (a * p0.x + b * p1.x + c * p2.x + d * p3.x) * scale;
  const float y = (a * p0.y + b * p1.y + c * p2.y + d * p3.y) * scale;
  const float z = (a * p0.z + b * p1.z + c * p2.z + d * p3.z) * scale;
  out.x = x;
  out.y = y;
  out.z = z;
}
}  // namespace

void MovClass::GetSplinePosition(VKVect &p0, VKVect &p1, VKVect &p2, VKVect &p3, float t, VKVect &out) {
  // The curve runs from p1 (t = 0) to p2 (t = 1); p0 and p3 only shape it. At t = 0.5 the weights
  // are -1/16, 9/16, 9/16, -1/16.
  const float t2 = t * t, t3 = t2 * t;
  Blend(-t3 + 2 * t2 - t, p0, 3 * t3 - 5 * t2 + 2, p1, -3 * t3 + 4 * t2 + t, p2, t3 - t2, p3, 0.5f, out);
}

void MovClass::GetSplineSpeed(VKVect &p0, VKVect &p1, VKVect &p2, VKVect &p3, float t, VKVect &out) {
  // Derivative by t: (p2 - p0) / 2 at the start and (p3 - p1) / 2 at the end, so consecutive
  // segments join without a jump in speed.
  const float t2 = t * t;
  Blend(-3 * t2 + 4 * t - 1, p0, 9 * t2 - 10 * t, p1, -9 * t2 + 8 * t + 1, p2, 3 * t2 - 2 * t, p3, 0.5f, out);
}

void MovClass::GetHermiteSplinePosition(VKVect &p0, VKVect &m0, VKVect &p1, VKVect &m1, float t, VKVect &out) {
  // Starts at p0 with tangent m0 and ends at p1 with tangent m1; at t = 0.5 the weights are 0.5,
  // 0.125, 0.5, -0.125.
  const float t2 = t * t, t3 = t2 * t;
  Blend(2 * t3 - 3 * t2 + 1, p0, t3 - 2 * t2 + t, m0, -2 * t3 + 3 * t2, p1, t3 - t2, m1, 1.0f, out);
}

void MovClass::GetHermiteSplineSpeed(VKVect &p0, VKVect &m0, VKVect &p1, VKVect &m1, float t, VKVect &out) {
  const float t2 = t * t;
  Blend(6 * t2 - 6 * t, p0, 3 * t2 - 4 * t + 1, m0, -6 * t2 + 6 * t, p1, 3 * t2 - 2 * t, m1, 1.0f, out);
}

void MovClass::GetHermiteSplineAccel(VKVect &p0, VKVect &m0, VKVect &p1, VKVect &m1, float t, VKVect &out) {
  // Second derivative, linear in t: with zero tangents it goes from 6 * (p1 - p0) through 0 at the
  // middle to the opposite value.
  Blend(12 * t - 6, p0, 6 * t - 4, m0, -12 * t + 6, p1, 6 * t - 2, m1, 1.0f, out);
}

// Fewer than one arrow draws nothing (a negative count would never reach
// the end of the curve).
void SHOSPLINE(VKVect &p0, VKVect &p1, VKVect &p2, VKVect &p3, int n) {
  if (n < 1) return;
  const float step = 1.0f / (float)n;
  // Starts at p1, where this curve begins, not at p0.
  VKVect prev = p1, q = p1;
  for (float t = step; t <= 1.0f; t += step) {
    MovClass::GetSplinePosition(p0, p1, p2, p3, t, q);
    Arrow(prev, q);
    prev = q;
  }
}

void SHOHERMITESPLINE(VKVect &p0, VKVect &m0, VKVect &p1, VKVect &m1, int n) {
  if (n < 1) return;
  const float step = 1.0f / (float)n;
  VKVect prev = p0, q = p0;
  for (float t = step; t <= 1.0f; t += step) {
    MovClass::GetHermiteSplinePosition(p0, m0, p1, m1, t, q);
    Arrow(prev, q);
    prev = q;
  }
}
