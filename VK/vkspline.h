// Keyed splines: the property kind that holds the keys (position,
// orientation, tension, continuity, bias and a time along 0..1) and the
// Kochanek-Bartels curve through them.
#pragma once
#include <cstdint>

#include "VK/vkprop.h"
#include "VK/vkquat.h"

// One key.
struct VKSplineControl {
  VKQuaternion rot;  // orientation at the key
  VKVect pos;        // position in the spline brick's frame; w not used
  float tension = 0, continuity = 0, bias = 0;
  float time = 0;      // parameter of the key, increasing from key to key
  float keyframe = 0;  // carried and copied, not used by the curve
};

class VKPropSpline : public VKPropButton {
  VK_PROPKIND_BODY(VKPropSpline)
  int32_t closed = 1;
  int32_t num = 0;               // number of keys
  VKSplineControl *p = nullptr;  // owned; null while num < 1

  VKPropSpline() = default;
  ~VKPropSpline() override;

  // closed, num, then num records of twelve floats: quaternion x, y, z, w;
  // position x, y, z; tension; continuity; bias; time; keyframe.
  int Load(VKFile &file) override;
  int Copy(VKProperty *src) override;

  // The key segment and the fraction along it for a parameter: the fraction
  // part of t (t itself for exactly 1.0 on an open spline) is placed between
  // the key times.
  void TimeToIndex(float t, int &index, float &frac) const;
  // The spline frame at t: the key positions are placed by base, the
  // orientation interpolates the keys' rotations (base's rotation is not
  // applied to it). With fewer than 3 keys out is left unchanged.
  void GetPosition(float t, const VKMatrix &base, VKMatrix &out) const;

  // Editing helpers. a := pos + outgoing tangent of key i, b := pos -
  // incoming tangent, neighbours taken cyclically, in the keys' own frame.
  void GetControlPoint(int i, VKVect &a, VKVect &b) const;
  // Inserts a key with position pos before index (appends for a negative or
  // too large index); it takes the rotation of the key before it (the
  // identity at index 0), zero tension, continuity, bias, time and keyframe.
  // Returns the index, -1 when no memory is left.
  int AddPoint(const VKVect &pos, int index);
  // Removes key index when at least 4 keys exist.
  void DeletePoint(int index);

 private:
  void Free();
};

VK_PROPKIND_FACTORY(VKPropSpline)
