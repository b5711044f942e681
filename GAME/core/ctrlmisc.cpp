// Easing helpers and the splash spawner.
#include "GAME/core/ctrlmisc.h"

#include <cmath>

#include "GAME/fx/trsplash.h"
#include "GAME/core/trutil.h"
#include "VK/vkgame.h"
#include "VK/vkobjwiz.h"

namespace {

// The frame-time correction of a rate and a step band.
void Scale(float &rate, float &minStep, float &maxStep) {
  float dt = vkActDTimeDiff;
  // A rate is the share of the remaining distance covered per unit of dt, so it compounds: 0.5 at
  // dt 2 gives 1 - 0.5 x 0.5 = 0.75, while the step bounds simply double.
  rate = 1.0f - powf(1.0f - rate, dt);
  minStep *= dt;
  maxStep *= dt;
}

// Copies x, y and z only; v keeps its own w on a snap.
void Assign(VKVect &v, const VKVect &to) {
  v.x = to.x;
  v.y = to.y;
  v.z = to.z;
}

}  // namespace

int SetVect(VKVect &v, const VKVect &target, float step, int scaled) {
  if (scaled) step *= vkActDTimeDiff;
  VKVect d = target - v;
  float len = sqrtf(d.x * d.x + d.y * d.y + d.z * d.z);
  // At a distance of exactly one step the move below lands on the target but returns 0; the next
  // call finds length 0 and returns 1.
  if (len < step) {
    Assign(v, target);
    return 1;
  }
  if (len == 0.0f) return 0;  // a step of 0 at the target: nowhere to go
  v += d * (step / len);
  return 0;
}

int PullVect(VKVect &v, const VKVect &target, float rate, float minStep, float maxStep, int scaled) {
  if (scaled) Scale(rate, minStep, maxStep);
  VKVect d = target - v;
  float len = sqrtf(d.x * d.x + d.y * d.y + d.z * d.z);
  if (len <= minStep) {
    Assign(v, target);
    return 1;
  }
  // With 10 to go, rate 0.25 and a band of 1 to 2, the step 2.5 is cut to 2. Raising it to minStep
  // cannot overshoot, since len is above minStep here.
  float s = len * rate;
  if (s < minStep)
    s = minStep;
  else if (s > maxStep)
    s = maxStep;
  if (len == 0.0f) return 0;  // only with a negative minimum step
  VKVect unit{d.x / len, d.y / len, d.z / len, 0};
  v += unit * s;
  return 0;
}

int PullValue(float &v, float target, float rate, float minStep, float maxStep, int scaled) {
  if (scaled) Scale(rate, minStep, maxStep);
  float d = target - v;
  if (fabsf(d) <= minStep) {
    v = target;
    return 1;
  }
  float s = d * rate;
  if (s > 0) {
    if (s > maxStep)
      s = maxStep;
    else if (s < minStep)
      s = minStep;
  } else {
    // The band is mirrored for a downward pull: -2.5 in a band of 1 to 2 becomes -2.
    if (s < -maxStep)
      s = -maxStep;
    else if (s > -minStep)
      s = -minStep;
  }
  v += s;
  return 0;
}

int SetValue(float &v, float target, float step, int scaled) {
  if (scaled) step *= vkActDTimeDiff;
  if (fabsf(target - v) < step) {
    v = target;
    return 1;
  }
  if (v < target)
    v += step;
  else
    v -= step;
  return 0;
}

int PullAngle(float &a, float target, float rate, float minStep, float maxStep, int scaled) {
  if (a < target && target - a > TR_PI) target -= TR_2PI;
  // From 3 to -3 the gap is 6, so the target becomes about 3.28 and the pull goes up by 0.28 at
  // most.
  if (a >= target && a - target > TR_PI) target += TR_2PI;
  int result = PullValue(a, target, rate, minStep, maxStep, scaled);
  // The shifted target can carry a past the half turn; 3.28 comes back as -3 here. One turn is
  // taken off or added, no more.
  if (a >= TR_PI)
    a -= TR_2PI;
  else if (a < -TR_PI)
    a += TR_2PI;
  return result;
}

float AngleDist(float from, float to) {
  if (from < to) {
    // Corrects by a single turn, so both angles should lie within one turn of each other.
    if (to - from > TR_PI) to -= TR_2PI;
  } else if (from - to > TR_PI) {
    to += TR_2PI;
  }
  return to - from;
}

void GlobalMakeSplash(VKBrick *proto, VKVect pos, VKVect speed, VKVect normal, VKVect circle1, float r1,
                      VKVect circle2, float r2) {
  if (!proto) return;
  VKBrick *copy = proto->Clone(proto, 0, 0);
  if (!copy) return;
  Assign(copy->mtx.m_Value.t, pos);
  copy->InvalidatePos(0);
  copy->Activate();
  copy->ClrFlag(VKF_RESIDENT | VKF_AUTOMATIC);
  // The splash act is found through the class registry: without it in the
  // program the first act is no splash act and is left as it is.
  VKAct *act = copy->GetFirstAct();
  VKActFactory *splash = vkObjWizard.FindActFactory("TRSplash");
  // The cast below relies on this check; on a return here the copy stays active at pos.
  if (!act || !splash || !splash->m_nType || !act->IsDerivedFrom(splash->m_nType)) return;
  auto *s = static_cast<TRSplash *>(act);
  s->m_speed = speed;
  s->m_normal = normal;
  s->m_circle1 = circle1;
  s->m_r1 = r1;
  s->m_circle2 = circle2;
  s->m_r2 = r2;
  // Comes last so that the activation finds the impact values already set.
  s->Activate(0);
}
