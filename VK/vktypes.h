// Small value types shared by the engine's readers and drawing code.
#pragma once
#include <cstdint>

typedef float VKReal;
typedef float VKAngle;

// A colour of four bytes on which 128 is full intensity.
struct VKColorRGB {
  uint8_t r, g, b, a;
};

// A texture position.
struct VKTexPos {
  float u, v;
};
