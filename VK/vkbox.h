// Axis-aligned box: bounds of primitives, bricks, meshes and regions, with
// the conservative rejection tests the collision walks use.
//
// A box is "normal" when each minimum is not above its maximum; apart from
// Normalize, the operations do not check this.
#pragma once
#include "VK/vkmath.h"

struct VKBox {
  float minx = 0, miny = 0, minz = 0, maxx = 0, maxy = 0, maxz = 0;

  // The point box at p.
  void Construct(const VKVect &p) {
    minx = maxx = p.x;
    miny = maxy = p.y;
    minz = maxz = p.z;
  }
  // The box spanned by two corners given in any order.
  void Construct(const VKVect &a, const VKVect &b) {
    Construct(a);
    Stretch(b);
  }
  // All six values 0.
  void Clear() { *this = VKBox{}; }
  // Moves the box by v.
  void Shift(const VKVect &v) {
    minx += v.x;
    maxx += v.x;
    miny += v.y;
    maxy += v.y;
    minz += v.z;
    maxz += v.z;
  }
  float Width() const { return maxx - minx; }   // extent on x
  float Height() const { return maxy - miny; }  // extent on y
  float Length() const { return maxz - minz; }  // extent on z
  // The length of the diagonal.
  float Diameter() const {
    float w = Width(), h = Height(), l = Length();
    return sqrtf(w * w + h * h + l * l);
  }

  // c := (min + max) * 0.5 on each axis; c.w unchanged.
  void CenterPoint(VKVect &c) const {
    c.x = (minx + maxx) * 0.5f;
    c.y = (miny + maxy) * 0.5f;
    c.z = (minz + maxz) * 0.5f;
  }
  // 1 when min < p < max on all three axes (a point on a face is outside).
  int Inside(const VKVect &p) const {
    return minx < p.x && p.x < maxx && miny < p.y && p.y < maxy && minz < p.z && p.z < maxz;
  }
  // Exchanges min and max on each axis where max < min.
  void Normalize();
  // Grows the box to hold p: on each axis, when p < min then min = p,
  // otherwise when p > max then max = p.
  void Stretch(const VKVect &p) {
    if (p.x < minx) minx = p.x; else if (p.x > maxx) maxx = p.x;
    if (p.y < miny) miny = p.y; else if (p.y > maxy) maxy = p.y;
    if (p.z < minz) minz = p.z; else if (p.z > maxz) maxz = p.z;
  }
  // Grows the box to contain b.
  void Union(const VKBox &b);
  // This box := the smallest box containing a and b.
  void Union(const VKBox &a, const VKBox &b) {
    *this = a;
    Union(b);
  }
  // 0 when a and b are apart on some axis, 1 when they overlap; touching
  // faces overlap. The receiver is not changed.
  int Intersect(const VKBox &a, const VKBox &b) const;
  // 1 when the segment a..b certainly misses the box, 0 when it may hit it:
  // its XY and XZ projections, clipped to the box's x range, are tested
  // against the y and z ranges. A segment that misses only in its YZ
  // projection is not excluded.
  int CheckExclusion(const VKVect &a, const VKVect &b) const;
  // This box := the component-wise minimum and maximum of three points.
  void TriangleBound(const VKVect &p1, const VKVect &p2, const VKVect &p3);
};

static_assert(sizeof(VKBox) == 24);

// A sphere: centre and radius.
struct VKSphere {
  VKVect c;
  float r = 0;
};
