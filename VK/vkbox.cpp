// Box math.
#include "VK/vkbox.h"

#include <algorithm>
#include <utility>

void VKBox::Normalize() {
  if (maxx < minx) std::swap(minx, maxx);
  if (maxy < miny) std::swap(miny, maxy);
  if (maxz < minz) std::swap(minz, maxz);
}

void VKBox::Union(const VKBox &b) {
  minx = std::min(minx, b.minx);
  miny = std::min(miny, b.miny);
  minz = std::min(minz, b.minz);
  maxx = std::max(maxx, b.maxx);
  maxy = std::max(maxy, b.maxy);
  maxz = std::max(maxz, b.maxz);
}

int VKBox::Intersect(const VKBox &a, const VKBox &b) const {
  if (b.maxx < a.minx || a.maxx < b.minx) return 0;
  if (b.maxy < a.miny || a.maxy < b.miny) return 0;
  if (b.maxz < a.minz || a.maxz < b.minz) return 0;
  return 1;
}

namespace {

// The projection of the segment lo..hi (lo.x <= hi.x) on one other axis,
// clipped to the x range [minx, maxx], tested against [mn, mx]. The
// interpolation only runs where an end lies outside the x range, so then
// hi.x > lo.x and the quotient is defined.
bool ProjectionMisses(float lox, float lov, float hix, float hiv, float minx, float maxx, float mn, float mx) {
  float v0 = lov, v1 = hiv;
  if (lox < minx) v0 = lov + (minx - lox) * (hiv - lov) / (hix - lox);
  if (maxx < hix) v1 = lov + (maxx - lox) * (hiv - lov) / (hix - lox);
  float low = v0 < v1 ? v0 : v1;
  float high = v0 < v1 ? v1 : v0;
  return mx < low || high < mn;
}

}  // namespace

int VKBox::CheckExclusion(const VKVect &a, const VKVect &b) const {
  const VKVect &lo = a.x < b.x ? a : b;
  const VKVect &hi = a.x < b.x ? b : a;
  if (hi.x < minx || maxx < lo.x) return 1;
  if (ProjectionMisses(lo.x, lo.y, hi.x, hi.y, minx, maxx, miny, maxy)) return 1;
  if (ProjectionMisses(lo.x, lo.z, hi.x, hi.z, minx, maxx, minz, maxz)) return 1;
  return 0;
}

void VKBox::TriangleBound(const VKVect &p1, const VKVect &p2, const VKVect &p3) {
  minx = std::min({p1.x, p2.x, p3.x});
  miny = std::min({p1.y, p2.y, p3.y});
  minz = std::min({p1.z, p2.z, p3.z});
  maxx = std::max({p1.x, p2.x, p3.x});
  maxy = std::max({p1.y, p2.y, p3.y});
  maxz = std::max({p1.z, p2.z, p3.z});
}
