// Paths and path following.
#include "VK/vkpath.h"

#include <cmath>

namespace {

// The integer part of a float toward zero as a 64-bit index, limited to a
// range no path reaches so that the conversion is always defined; 0 for
// not-a-number.
int64_t TruncIndex(float t) {
  if (std::isnan(t)) return 0;
  if (t > 1e15f) return (int64_t)1e15;
  if (t < -1e15f) return -(int64_t)1e15;
  return (int64_t)t;
}

int64_t Wrap(int64_t i, int64_t n) {
  int64_t r = i % n;
  return r < 0 ? r + n : r;
}

int64_t Clamp(int64_t i, int64_t n) { return i < 0 ? 0 : i > n - 1 ? n - 1 : i; }

// The uniform Catmull-Rom combination of four points at fraction f.
void CatmullRom(const VKVect &p0, const VKVect &p1, const VKVect &p2, const VKVect &p3, float f, VKVect &out) {
  float f2 = f * f, f3 = f2 * f;
  float w0 = (-f3 + 2.0f * f2 - f) / 2.0f;
  float w1 = (3.0f * f3 - 5.0f * f2 + 2.0f) / 2.0f;
  float w2 = (-3.0f * f3 + 4.0f * f2 + f) / 2.0f;
  float w3 = (f3 - f2) / 2.0f;
  out.x = w0 * p0.x + w1 * p1.x + w2 * p2.x + w3 * p3.x;
  out.y = w0 * p0.y + w1 * p1.y + w2 * p2.y + w3 * p3.y;
  out.z = w0 * p0.z + w1 * p1.z + w2 * p2.z + w3 * p3.z;
}

float Dist(const VKVect &a, const VKVect &b) { return (a - b).GetLength(); }

}  // namespace

int VKPathShape::SplinePosition(float &t, VKVect &out) const {
  if (n < 1 || !pts) return 0;
  int64_t i = TruncIndex(t);
  if (t < 0.0f) i -= 1;
  float f = t - (float)i;
  int64_t i0 = i - 1, i1 = i, i2 = i + 1, i3 = i + 2;
  int flag = 0;
  if (closed) {
    i0 = Wrap(i0, n);
    i2 = Wrap(i2, n);
    i3 = Wrap(i3, n);
    if (i1 < 0 || i1 >= n) {
      i1 = Wrap(i1, n);
      t = (float)i1 + f;
      flag = 1;
    }
  } else {
    i0 = Clamp(i0, n);
    i2 = Clamp(i2, n);
    i3 = Clamp(i3, n);
    if (i < 0) {
      i1 = 0;
      flag = 1;
      if (i < -1) {
        f = 0.0f;
        t = -1.0f;
      }
    } else if (i >= n) {
      t = (float)n;
      f = 0.0f;
      i1 = n - 1;
      flag = 1;
    }
  }
  CatmullRom(pts[i0], pts[i1], pts[i2], pts[i3], f, out);
  return flag;
}

int VKPathShape::SplineStep(float &t, float dist, VKVect &out, const VKMatrix &W) const {
  if (n < 1 || !pts) return 0;
  float step = 0.1f;
  float u = t + step;
  VKVect P;
  int64_t i1 = 0;
  float f = 0.0f;
  int flag = 0;
  for (int pass = 0; pass < 3; pass++) {
    int64_t i = TruncIndex(u);
    f = u - (float)i;
    int64_t idx[4] = {i - 1, i, i + 1, i + 2};
    flag = 0;
    VKVect q[4];
    for (int k = 0; k < 4; k++) {
      int64_t j = closed ? Wrap(idx[k], n) : Clamp(idx[k], n);
      if (j != idx[k]) flag = 1;
      idx[k] = j;
      W.Trf(pts[j], q[k]);
    }
    i1 = idx[1];
    CatmullRom(q[0], q[1], q[2], q[3], f, P);
    if (pass < 2) {
      // A chord of length 0 gives no new scale; the step stays.
      float chord = Dist(P, out);
      if (chord > 0.0f) step = step * dist / chord;
      u = t + step;
    }
  }
  out.x = P.x;
  out.y = P.y;
  out.z = P.z;
  t = (float)i1 + f;
  return flag;
}

void VKPathShape::Position(float t, const VKMatrix &W, VKVect &pos, VKVect &dir) const {
  if (n < 2 || !pts) {
    // Without a segment: the one point (or the frame's origin), no direction.
    VKVect p = n == 1 && pts ? pts[0] : VKVect{};
    W.Trf(p, pos);
    dir.x = dir.y = dir.z = 0.0f;
    return;
  }
  int64_t s;
  float f;
  if (!closed && t == 1.0f) {
    s = n - 1;
    f = 0.0f;
  } else {
    int64_t segs = closed ? n : n - 1;
    float x = t * (float)segs;
    s = TruncIndex(x);
    f = x - (float)s;
    s = Wrap(s, segs);
  }
  int64_t a = s + 1;
  if (a == n) a = 0;
  int64_t b = a + 1;
  if (b == n) b = 0;
  VKVect P0, P1, P2;
  W.Trf(pts[s], P0);
  W.Trf(pts[a], P1);
  W.Trf(pts[b], P2);
  VKVect d1 = P1 - P0, d2 = P2 - P1;
  if (!closed) {
    if (a == 0) {
      VKVect Pb;
      W.Trf(pts[s - 1], Pb);
      d1 = P0 - Pb;
    } else if (b == 0) {
      d2 = d1;
    }
  }
  pos.x = P0.x + f * d1.x;
  pos.y = P0.y + f * d1.y;
  pos.z = P0.z + f * d1.z;
  float g = 1.0f - f;
  dir.x = g * d1.x + f * d2.x;
  dir.y = g * d1.y + f * d2.y;
  dir.z = g * d1.z + f * d2.z;
}

VKVect VKPathShape::Closest(const VKMatrix &W, const VKVect &p, float *dist2, int32_t *index) const {
  VKVect best = W.t;
  int32_t bestIndex = -1;
  float bestDist = 10000000.0f;
  if (n >= 1 && pts) {
    W.Trf(pts[0], best);
    bestIndex = 0;
    bool found = false;
    for (int32_t i = 0; i < n; i++) {
      VKVect q;
      W.Trf(pts[i], q);
      float d = (q - p).GetLength2();
      if (d < bestDist) {
        bestDist = d;
        best = q;
        bestIndex = i;
        found = true;
      }
    }
    if (!found) bestDist = (best - p).GetLength2();
  }
  if (dist2) *dist2 = bestDist;
  if (index) *index = bestIndex;
  return best;
}

bool VKPathShape::Bound(const VKMatrix &W, VKBox &box) const {
  if (n < 1 || !pts) return false;
  VKVect q;
  W.Trf(pts[0], q);
  box.Construct(q);
  for (int32_t i = 1; i < n; i++) {
    W.Trf(pts[i], q);
    box.Stretch(q);
  }
  return true;
}

float VKPathShape::SplineLength(float step) const {
  float end = (float)(closed ? n : n - 1);
  float u0 = 0.0f;
  VKVect prev, P;
  SplinePosition(u0, prev);
  float length = 0.0f;
  // A step too small to advance the parameter ends the walk.
  for (float u = step; u <= end && u + step != u; u += step) {
    float v = u;
    SplinePosition(v, P);
    length += Dist(P, prev);
    prev = P;
  }
  float v = end;
  SplinePosition(v, P);
  return length + Dist(P, prev);
}

std::vector<VKVect> VKPathShape::Resample(float step, float spacing, bool closedCount) const {
  std::vector<VKVect> out;
  if (n < 2 || !pts || !(step > 0.0f) || !(spacing > 0.0f)) return out;
  float end = (float)(closed ? n : n - 1);
  float length = SplineLength(step);
  // A count beyond any editable path is cut (it could only come from a
  // spacing far below the sampling step).
  float count = std::floor(length / spacing);
  if (!(count < 65536.0f)) count = 65536.0f;
  int32_t k = (int32_t)count;
  float seg = length / (float)(k + 1);
  int32_t more = closedCount ? k : k + 1;
  float u = 0.0f, v = 0.0f;
  VKVect prev, P;
  SplinePosition(v, prev);
  out.push_back(prev);
  for (int32_t j = 0; j < more; j++) {
    float acc = 0.0f;
    P = prev;
    // Ends at the path's end parameter, where further chords would be 0.
    while (acc < seg && u < end && u + step != u) {
      u += step;
      v = u;
      SplinePosition(v, P);
      acc += Dist(P, prev);
      prev = P;
    }
    out.push_back(P);
  }
  return out;
}
