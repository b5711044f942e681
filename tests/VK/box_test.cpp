#include <gtest/gtest.h>

#include <cmath>

#include "VK/vkbox.h"

namespace {
namespace box_test {

namespace {

VKVect V(float x, float y, float z) { return VKVect{x, y, z, 0}; }

void ExpectBox(const VKBox &b, float x0, float y0, float z0, float x1, float y1, float z1) {
  EXPECT_FLOAT_EQ(b.minx, x0);
  EXPECT_FLOAT_EQ(b.miny, y0);
  EXPECT_FLOAT_EQ(b.minz, z0);
  EXPECT_FLOAT_EQ(b.maxx, x1);
  EXPECT_FLOAT_EQ(b.maxy, y1);
  EXPECT_FLOAT_EQ(b.maxz, z1);
}

const VKBox kUnit{0, 0, 0, 1, 1, 1};

}  // namespace

TEST(Box, CenterAndSizes) {
  VKBox b{-2, 0, 4, 2, 6, 10};
  VKVect c{0, 0, 0, 7};
  b.CenterPoint(c);
  EXPECT_FLOAT_EQ(c.x, 0);
  EXPECT_FLOAT_EQ(c.y, 3);
  EXPECT_FLOAT_EQ(c.z, 7);
  EXPECT_FLOAT_EQ(c.w, 7);
  EXPECT_FLOAT_EQ(b.Width(), 4);
  EXPECT_FLOAT_EQ(b.Height(), 6);
  EXPECT_FLOAT_EQ(b.Length(), 6);
  EXPECT_FLOAT_EQ(b.Diameter(), std::sqrt(16.0f + 36 + 36));
  b.Shift(V(1, -1, 2));
  ExpectBox(b, -1, -1, 6, 3, 5, 12);
  b.Clear();
  ExpectBox(b, 0, 0, 0, 0, 0, 0);
  b.Construct(V(3, -1, 2), V(1, 4, 0));
  ExpectBox(b, 1, -1, 0, 3, 4, 2);
}

TEST(Box, InsideIsStrict) {
  struct Case {
    VKVect p;
    int inside;
  } cases[] = {
      {V(0.5f, 0.5f, 0.5f), 1},
      {V(0, 0, 0), 0},        // corner
      {V(1, 0.5f, 0.5f), 0},  // face
      {V(0.5f, 0.5f, 1), 0},  // face
      {V(0.5f, 2, 0.5f), 0},
  };
  for (const Case &c : cases) EXPECT_EQ(kUnit.Inside(c.p), c.inside) << c.p.x << " " << c.p.y << " " << c.p.z;
}

TEST(Box, NormalizeStretchAndUnion) {
  VKBox b{3, 0, 5, 1, 2, 4};
  b.Normalize();
  ExpectBox(b, 1, 0, 4, 3, 2, 5);

  // A point box stretched by a point below on x and above on y grows both sides.
  VKBox p;
  p.Construct(V(1, 1, 1));
  p.Stretch(V(0, 2, 1));
  ExpectBox(p, 0, 1, 1, 1, 2, 1);
  // Inside the box on every axis: no change.
  p.Stretch(V(0.5f, 1.5f, 1));
  ExpectBox(p, 0, 1, 1, 1, 2, 1);

  VKBox u = kUnit;
  u.Union(VKBox{-1, 0.5f, 0.2f, 0.5f, 3, 0.8f});
  ExpectBox(u, -1, 0, 0, 1, 3, 1);
  VKBox w;
  w.Union(kUnit, VKBox{2, 2, 2, 3, 3, 3});
  ExpectBox(w, 0, 0, 0, 3, 3, 3);

  VKBox t;
  t.TriangleBound(V(1, 5, -2), V(-3, 0, 4), V(2, 1, 0));
  ExpectBox(t, -3, 0, -2, 2, 5, 4);
}

TEST(Box, IntersectCountsTouchingFaces) {
  struct Case {
    VKBox b;
    int hit;
  } cases[] = {
      {VKBox{1, 0, 0, 2, 1, 1}, 1},            // shares the face x = 1
      {VKBox{0.5f, 0.5f, 0.5f, 2, 2, 2}, 1},   // overlaps
      {VKBox{1.01f, 0, 0, 2, 1, 1}, 0},        // apart on x
      {VKBox{0, -2, 0, 1, -0.5f, 1}, 0},       // apart on y
      {VKBox{0, 0, 1.5f, 1, 1, 2}, 0},         // apart on z
      {VKBox{0.2f, 0.2f, 0.2f, 0.3f, 0.3f, 0.3f}, 1},  // inside
  };
  VKBox receiver{9, 9, 9, 9, 9, 9};
  for (const Case &c : cases) {
    EXPECT_EQ(receiver.Intersect(kUnit, c.b), c.hit);
    EXPECT_EQ(receiver.Intersect(c.b, kUnit), c.hit);
  }
  ExpectBox(receiver, 9, 9, 9, 9, 9, 9);
}

TEST(Box, CheckExclusionIsAConservativeFilter) {
  struct Case {
    const char *what;
    VKVect a, b;
    int excluded;
  } cases[] = {
      {"through the middle", V(-1, 0.5f, 0.5f), V(2, 0.5f, 0.5f), 0},
      {"entirely left", V(-3, 0.5f, 0.5f), V(-1, 0.5f, 0.5f), 1},
      {"entirely right, reversed ends", V(3, 0.5f, 0.5f), V(2, 0.5f, 0.5f), 1},
      {"above in the clipped XY projection", V(-1, 3, 0.5f), V(2, 1.5f, 0.5f), 1},
      {"beside in the clipped XZ projection", V(-1, 0.5f, -1), V(2, 0.5f, -0.1f), 1},
      // The whole segment is above, but the clipped part dips into the range.
      {"diagonal crossing y range inside x range", V(-1, 3, 0.5f), V(2, -2, 0.5f), 0},
      // a.x == b.x: no division, the y and z intervals are tested directly.
      {"perpendicular to x, hitting", V(0.5f, -1, 0.5f), V(0.5f, 2, 0.5f), 0},
      {"perpendicular to x, beside on z", V(0.5f, -1, 2), V(0.5f, 2, 3), 1},
      // Misses the box only in its YZ projection: not excluded.
      {"beside a corner in YZ only", V(0.5f, -0.5f, 0.9f), V(0.6f, 0.9f, 2.5f), 0},
  };
  for (const Case &c : cases) EXPECT_EQ(kUnit.CheckExclusion(c.a, c.b), c.excluded) << c.what;
}

}  // namespace box_test
}  // namespace
