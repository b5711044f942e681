// Small vector and matrix helpers shared by the geometry tests.
#pragma once
#include <gtest/gtest.h>

#include "VK/vkmath.h"

inline VKVect V(float x, float y, float z) { return VKVect{x, y, z, 0}; }

inline void ExpectVec(const VKVect &v, float x, float y, float z, float tol = 1e-4f) {
  EXPECT_NEAR(v.x, x, tol);
  EXPECT_NEAR(v.y, y, tol);
  EXPECT_NEAR(v.z, z, tol);
}

inline VKMatrix Identity() {
  VKMatrix m;
  m.MakeIdentity();
  return m;
}

// The identity moved in the parent frame.
inline VKMatrix Moved(float x, float y, float z) {
  VKMatrix m = Identity();
  m.TransR(V(x, y, z));
  return m;
}
