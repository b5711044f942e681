// Small value types shared by the engine's readers and drawing code.
#pragma once
#include <cmath>
#include <cstdint>

typedef float VKReal;
typedef float VKAngle;

// A colour of four bytes on which 128 is full intensity.
struct VKColorRGB {
  uint8_t r, g, b, a;
};

// A colour of three floats on which 1.0 is full intensity.
struct VKColorRGBfl {
  float r, g, b;
};

// A texture position.
struct VKTexPos {
  float u, v;
};

// The integer part of v as a 32-bit int: truncation toward zero, NaN gives
// 0, values beyond the range saturate.
inline int32_t VKTruncToInt(float v) {
  if (std::isnan(v)) return 0;
  if (v >= 2147483648.0f) return INT32_MAX;
  if (v <= -2147483648.0f) return INT32_MIN;
  return (int32_t)v;
}

// The integer part of v stored in a byte (its low 8 bits).
inline uint8_t VKTruncToByte(float v) { return (uint8_t)(uint32_t)VKTruncToInt(v); }

// A colour byte from a setter's float: the integer part of c x 128 for
// c <= 1.0, else of c x 0.502 (a component on the 0 .. 255 scale).
inline uint8_t VKColorByte(float c) { return VKTruncToByte(c <= 1.0f ? c * 128.0f : c * 0.502f); }
