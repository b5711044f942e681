// The lake boss's own helpers, shared by its source files: angle
// constants, sounds and requests by id, world positions of bones, the
// ground probe and the lake controller's data.
#pragma once
#include <cstdint>

#include "GAME/core/creaturekit.h"
#include "GAME/core/trmicro.h"
#include "VK/vkact.h"
#include "VK/vkmath.h"

class VKPropIDList;
class VKSkeletonModel;

namespace foeheadkit {

// Degrees as radians (rounded once to float).
constexpr float Deg(double d) { return (float)(d * VK_PI_D / 180.0); }
constexpr float kHalfPi = Deg(90.0), kDeg80 = Deg(80.0), kDeg45 = 0.785398f;

// A sound played and an act requested only for an id that is set.
inline void PlayIf(int32_t id) {
  if (id) TRPlaySound(id, 0);
}
inline void RequestIf(int32_t id) {
  if (id) VKRequest(id, 1, 1);
}

// The pitch and heading of a vector (VKVect::GetAngle).
inline float Heading(const VKVect &v) {
  float p, h;
  v.GetAngle(p, h);
  return h;
}
inline float Pitch(const VKVect &v) {
  float p, h;
  v.GetAngle(p, h);
  return p;
}

// A point transformed by a matrix (w 0).
inline VKVect Apply(const VKMatrix &m, const VKVect &p) {
  VKVect out;
  m.Trf(p, out);
  out.w = 0;
  return out;
}

// The world position of a bone of a skinned model: its global matrix's
// translation through the model's world matrix.
VKVect BoneWorld(VKSkeletonModel *m, int32_t bone);
// A bone's rotation turned by the unit quaternion with the vector part
// (a, b, c).
void TurnBone(VKSkeletonModel *m, int32_t bone, float a, float b, float c);
// The local Euler angles of a brick's local matrix.
void LocalAngles(VKBrick *b, float &x, float &y, float &z);

// A vertical probe from `from` down to `to` against the world's ground;
// on a hit the contact's height, position and normal (sensor side).
bool Probe(const VKVect &from, const VKVect &to, float &gy, VKVect *pos = nullptr, VKVect *normal = nullptr);

}  // namespace foeheadkit

// The lake controller's plugged-hole count (0 without a controller) and
// its rock list (null without one), read from its template.
int32_t LakeCount(int32_t lakeId);
const VKPropIDList *LakeRocks(int32_t lakeId);
