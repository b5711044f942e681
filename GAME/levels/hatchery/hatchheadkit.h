// The machine head's own helpers, shared by its two source files (the
// arm and pool, the state machine): angle constants and conversions, the
// clamped steps, hiding and collision flags of its models.
#pragma once
#include <cmath>
#include <cstdint>

#include "GAME/core/creaturekit.h"
#include "VK/vkbrick.h"
#include "VK/vksfx.h"

namespace hatchkit {

constexpr float kDegRad = VK_PI / 180.0f;
// Radians to angle units and back.
constexpr float kRadUnits = 683565275.57643f;  // 2^32 / 2 pi
constexpr float kUnitsRad = 1.0f / 683565275.57643f;

constexpr ANGLE Deg(double d) { return (ANGLE)(int64_t)(d * 4294967296.0 / 360.0); }
constexpr int32_t kFolded = (int32_t)Deg(85.0);

inline int32_t S(ANGLE a) { return (int32_t)a; }

// The yaw of a point as an angle word, through 64-bit integers.
inline ANGLE Yaw(float z, float x) { return (ANGLE)(uint64_t)(int64_t)(atan2f(z, x) * kRadUnits); }

// A float step clamped to +-lim before its conversion.
inline int32_t Step(float v, int32_t lim) {
  const float l = (float)lim;
  if (v > l) v = l;
  if (v < -l) v = -l;
  return (int32_t)v;
}

inline int32_t Clamp(int64_t v, int64_t lim) { return (int32_t)(v > lim ? lim : v < -lim ? -lim : v); }

// Flags 0x100 (hidden) and 0x200000 (no collision).
inline void Hide(VKBrick *b, bool hidden, bool solid) {
  if (!b) return;
  if (hidden)
    b->SetFlag(VKF_HIDDEN);
  else
    b->ClrFlag(VKF_HIDDEN);
  if (solid)
    b->ClrFlag(VKF_NOSEARCH);
  else
    b->SetFlag(VKF_NOSEARCH);
}
inline void Solid(VKBrick *b, bool solid) {
  if (!b) return;
  if (solid)
    b->ClrFlag(VKF_NOSEARCH);
  else
    b->SetFlag(VKF_NOSEARCH);
}

inline void StopSound(int32_t id) {
  if (VKSound *s = TRBrickAs<VKSound>(id, VKSoundFactoryInstance.m_nType)) s->StopSound();
}

// An explosion time as a count of frames: 1 for a length of 0 or less.
inline float Frames(float t) { return t <= 0.0f ? 1.0f : t; }

}  // namespace hatchkit
