// Vectors and row-vector matrices.
#pragma once
#include "VK/vktypes.h"

struct alignas(16) VKVect {
  VKReal x, y, z, w;
};

struct alignas(16) VKMatrix3 {
  VKVect vx, vy, vz;
};

struct alignas(16) VKMatrix : VKMatrix3 {
  VKVect t;
};
