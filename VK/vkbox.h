// Axis-aligned box.
#pragma once
#include "VK/vkmath.h"

struct VKBox {
  float minx = 0, miny = 0, minz = 0, maxx = 0, maxy = 0, maxz = 0;

  // Grows the box to hold p: on each axis, when p < min then min = p,
  // otherwise when p > max then max = p.
  void Stretch(const VKVect &p) {
    if (p.x < minx) minx = p.x; else if (p.x > maxx) maxx = p.x;
    if (p.y < miny) miny = p.y; else if (p.y > maxy) maxy = p.y;
    if (p.z < minz) minz = p.z; else if (p.z > maxz) maxz = p.z;
  }
};

static_assert(sizeof(VKBox) == 24);

// A sphere: centre and radius.
struct VKSphere {
  VKVect c;
  float r = 0;
};
