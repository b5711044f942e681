// Frame-range skeletal animation of skeleton models.
#include "GAME/creatures/jxskel.h"

#include <cmath>
#include <utility>

#include "VK/vkmesh.h"
#include "VK/vkquat.h"
#include "VK/vkskel.h"

// With a cross-fade length the running range and its position stay untouched and only the new...
// fields are filled, so the old motion keeps playing while Animate fades it out. base is then
// still the running range's first key.
void JXSkelAnim::InitAnim(VKSkeletonModel *m, int32_t f, int32_t l, float sp, int32_t ch, float rate) {
  if (m) {
    model = m;
    model->BeginSkel();
  }
  // The range stays within the skeleton's keys and runs forward.
  VKSkeleton *skel = model ? model->GetSkeleton() : nullptr;
  if (skel && skel->m_nNumKey > 0) {
    int32_t top = skel->m_nNumKey - 1;
    f = f < 0 ? 0 : f > top ? top : f;
    l = l < 0 ? 0 : l > top ? top : l;
  }
  // Reversed bounds are swapped, so 12 to 4 plays as 4 to 12; backward play needs a negative
  // speed.
  if (f > l) std::swap(f, l);
  if (ch < 0) ch = 0;
  if (ch != 0) {
    newfirst = f;
    newlast = l;
    newtime = (float)f;
    newspeed = sp;
    maxnewrate = rate;
  } else {
    first = f;
    last = l;
    time = (float)f;
    newfirst = newlast = 0;
    newtime = 0;
    newspeed = 0;
    speed = sp;
    maxrate = rate;
  }
  chtime = timeleft = ch;
  base = first;
  if (model) {
    model->m_npKey2 = base;
    model->m_rpFract = 0;
  }
}

int JXSkelAnim::Wrap(float &t, int32_t lo, int32_t hi) {
  // The last key also fills a whole unit, in which the pose leads back to lo, so range 4..7 is 4
  // long.
  float len = (float)(hi - lo + 1);
  // A NaN or infinite position restarts at lo and is not reported as a wrap.
  if (!std::isfinite(t)) {
    t = (float)lo;
    return 0;
  }
  if (t >= (float)hi + 1.0f) {
    t -= len;
    if (t >= (float)hi + 1.0f) t = (float)lo + std::fmod(t - (float)lo, len);
    if (t >= (float)hi + 1.0f || t < (float)lo) t = (float)lo;
    return 1;
  }
  if (t < (float)lo) {
    t += len;
    if (t < (float)lo) {
      // fmod keeps the sign of a negative distance, hence the extra len: in range 4..7, -3 becomes
      // 1, stays 1 after fmod and ends at 5.
      t = (float)lo + std::fmod(t - (float)lo, len);
      if (t < (float)lo) t += len;
    }
    if (t >= (float)hi + 1.0f || t < (float)lo) t = (float)lo;
    return 1;
  }
  return 0;
}

int JXSkelAnim::Animate() {
  if (!model) return 0;
  model->m_vTrans = VKVect{};
  model->m_rpFract = 0;
  model->m_npKey2 = base;
  for (int32_t i = 0; i < model->m_nBoneNum; i++) model->m_pBones[i].m_qLocal = model->m_pBones[i].m_pData->Rot(base);
  int result = 0;
  if (chtime != 0) {
    // With chtime 4 the old range weighs 1, 0.75, 0.5, 0.25 on successive calls and the new one
    // the remainder, each scaled by its own rate.
    float w = (float)timeleft / (float)chtime;
    model->InterpolateTo(time, first, last, maxrate * w);
    model->InterpolateTo(newtime, newfirst, newlast, maxnewrate * (1.0f - w));
    newtime += newspeed;
    if (Wrap(newtime, newfirst, newlast)) result = 1;
    if (--timeleft <= 0) {
      chtime = 0;
      timeleft = 0;
      first = newfirst;
      last = newlast;
      time = newtime;
      speed = newspeed;
      maxrate = maxnewrate;
    }
  } else {
    model->InterpolateTo(time, first, last, maxrate);
  }
  time += speed;
  if (Wrap(time, first, last) && chtime == 0) result = 1;
  return result;
}

// L is stored as the key being approached plus the fraction, one key ahead of t. In range 0..3,
// moving from 0.5 to 1.25 reads L as 1.5, sums half of T(1) and a quarter of T(2), and leaves L at
// 2.25.
VKVect JXSkelAnim::Segment(float t, float &L, int32_t lo, int32_t hi) const {
  VKSkeleton *skel = model->GetSkeleton();
  auto T = [&](int32_t k) { return skel ? skel->Trans(k) : VKVect{}; };
  if (!(t >= (float)lo && t < (float)hi + 1.0f)) t = (float)lo;
  int32_t k = (int32_t)t;
  float f = t - (float)k;
  int32_t n = k + 1 > hi ? lo : k + 1;
  // Bookkeeping outside the range (the first call after a range change)
  // starts from the position itself.
  bool inside = L >= (float)lo && L < (float)hi + 1.0f;
  // An L outside the range takes the current position, which yields zero motion for this call.
  int32_t p = inside ? (int32_t)L : n;
  float pf = inside ? L - (float)p : f;
  if (p < lo || p > hi) {
    p = n;
    pf = f;
  }
  VKVect seg;
  if (p == n) {
    seg = T(n) * (f - pf);
  } else {
    seg = T(p) * (1.0f - pf);
    int32_t j = p + 1 > hi ? lo : p + 1;
    // The guard ends the walk after at most one range length.
    for (int32_t guard = hi - lo + 1; j != n && guard > 0; guard--) {
      seg += T(j);
      j = j + 1 > hi ? lo : j + 1;
    }
    seg += T(n) * f;
  }
  L = (float)n + f;
  return seg;
}

void JXSkelAnim::GetTrans() {
  trans = VKVect{};
  if (!model) return;
  float wold = maxrate, wnew = maxnewrate;
  if (chtime != 0) {
    float f = (float)timeleft / (float)chtime;
    wold = maxrate * f;
    wnew = maxnewrate * (1.0f - f);
    trans += Segment(newtime, lastnewtime, newfirst, newlast) * wnew;
  }
  trans += Segment(time, lasttime, first, last) * wold;
}

void JXSkelAnim::Interpolate(int32_t frame, float weight) {
  if (!model) return;
  for (int32_t i = 0; i < model->m_nBoneNum; i++) {
    VKBone &b = model->m_pBones[i];
    b.m_qLocal = VKQuaternion::Step(b.m_qLocal, b.m_pData->Rot(frame), b.m_qLocal, weight);
  }
}

void JXSkelAnim::SetMatricesVerticesNormals() {
  if (!model) return;
  // Run this after Animate and any Interpolate, which change the bones' local rotations; the
  // matrices must precede the skinning that uses them.
  model->SetMatrices();
  model->SetVertices();
  model->InvalidatePos(0);
}
