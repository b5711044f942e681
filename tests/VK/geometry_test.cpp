/*
 * Checks the combining and differencing of Euler rotations against matrices built one axis at a
 * time. Results are mostly compared as matrices, because different angle triples can describe the
 * same rotation; angles are compared directly only where the answer is plain.
 */
#include <gtest/gtest.h>

#include "VK/geometry.h"

namespace {
namespace geometry_test {

namespace {

VKMatrix Euler(float x, float y, float z) {
  VKMatrix m;
  m.MakeIdentity();
  // The y, x, z order is the convention the combined angles are checked against; another order
  // gives a different matrix once two angles are nonzero.
  m.YRot(y);
  m.XRot(x);
  m.ZRot(z);
  return m;
}

void ExpectSameRotation(const VKMatrix &a, const VKMatrix &b) {
  for (int r = 0; r < 3; r++) {
    const VKVect &u = r == 0 ? a.vx : r == 1 ? a.vy : a.vz;
    const VKVect &v = r == 0 ? b.vx : r == 1 ? b.vy : b.vz;
    EXPECT_NEAR(u.x, v.x, 2e-3f);
    EXPECT_NEAR(u.y, v.y, 2e-3f);
    EXPECT_NEAR(u.z, v.z, 2e-3f);
  }
}

}  // namespace

TEST(Geometry, CombineRotAppliesTheSecondInTheFrameOfTheFirst) {
  // Headings simply add.
  float x, y, z;
  VKCombineRot(0, 0.5f, 0, 0, 0.25f, 0, x, y, z);
  EXPECT_NEAR(x, 0, 1e-3f);
  EXPECT_NEAR(y, 0.75f, 1e-3f);
  EXPECT_NEAR(z, 0, 1e-3f);

  const float cases[][6] = {
      {0.3f, 0.5f, 0.1f, 0.2f, -0.4f, 0.05f},
      {-0.7f, 2.5f, -0.3f, 0.1f, 0.1f, 0.1f},
      {0.0f, -1.0f, 0.0f, 0.6f, 0.0f, -0.2f},
  };
  for (const auto &c : cases) {
    VKCombineRot(c[0], c[1], c[2], c[3], c[4], c[5], x, y, z);
    VKMatrix expected = Euler(c[0], c[1], c[2]);
    // The second rotation goes on in the same y, x, z order, hence indices 4, 3, 5.
    expected.YRot(c[4]);
    expected.XRot(c[3]);
    expected.ZRot(c[5]);
    ExpectSameRotation(Euler(x, y, z), expected);
  }
}

TEST(Geometry, RotDiffUndoesCombineRot) {
  const float cases[][6] = {
      {0.3f, 0.5f, 0.1f, 0.2f, -0.4f, 0.05f},
      {-0.2f, -2.0f, 0.4f, 0.3f, 0.7f, -0.1f},
  };
  for (const auto &c : cases) {
    // The combination B is E2 (in the local frame) followed by E1, so the
    // rotation that follows E2 to give B is E1.
    float bx, by, bz, dx, dy, dz;
    VKCombineRot(c[0], c[1], c[2], c[3], c[4], c[5], bx, by, bz);
    VKRotDiff(bx, by, bz, c[3], c[4], c[5], dx, dy, dz);
    ExpectSameRotation(Euler(dx, dy, dz), Euler(c[0], c[1], c[2]));
  }
  float x, y, z;
  // Equal orientations must differ by no rotation, so all three angles come out near zero.
  VKRotDiff(0.2f, 0.4f, 0.1f, 0.2f, 0.4f, 0.1f, x, y, z);
  EXPECT_NEAR(x, 0, 2e-3f);
  EXPECT_NEAR(y, 0, 2e-3f);
  EXPECT_NEAR(z, 0, 2e-3f);
}

}  // namespace geometry_test
}  // namespace
