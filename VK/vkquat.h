// Rotation quaternions: (x, y, z) the vector part, w the scalar part.
//
// The product a*b is the Hamilton product; it rotates by a, then by b, the
// same order as matrix products, so for unit quaternions ToMatrix(p*q) equals
// the product of ToMatrix(p) and ToMatrix(q). Producers keep w non-negative so
// that q and -q do not both occur for one rotation.
#pragma once
#include "VK/vkmath.h"

class VKFile;

struct alignas(16) VKQuaternion {
  VKReal x = 0, y = 0, z = 0, w = 1;

  VKQuaternion() = default;  // the identity
  VKQuaternion(float qx, float qy, float qz, float qw) : x(qx), y(qy), z(qz), w(qw) {}
  explicit VKQuaternion(const VKVect &v) { FromVect(v); }

  // x, y, z := v.x, v.y, v.z, then CalcW().
  void FromVect(const VKVect &v);
  // w from x, y, z for a unit quaternion: a zero vector part gives
  // (0, 0, 0, 1); a vector part longer than 1 is shortened to unit length
  // with w = 0; otherwise w = sqrt(1 - |v|^2).
  void CalcW();
  // All four divided by the length when it is above 0.
  void Normalize();
  // The rotation VKMatrix::SetRotation builds from the same angles, with the
  // half angles taken through the sine table; w >= 0.
  void FromRot(VKAngle ax, VKAngle ay, VKAngle az);
  // FromRot(pitch of dir, heading of dir, roll).
  void FromDir(const VKVect &dir, VKAngle roll);
  // The rotation of m's 3x3 part; w >= 0.
  void FromMatrix(const VKMatrix &m);
  // m's x, y, z rows := the rotation matrix (taken as unit), m.t := tr on
  // x, y, z.
  void ToMatrix(VKMatrix &m, const VKVect &tr) const;

  // this := the rotation d with q1*d = q2, w >= 0.
  void GetDiff(const VKQuaternion &q1, const VKQuaternion &q2);
  // The length of the vector part of (x, y, z, -w)*q: the sine of half the
  // angle between the two rotations.
  float GetDiffLen(const VKQuaternion &q) const;
  // |this.xyz - q.xyz|^2 when this*q (four components) >= 0, else
  // |this.xyz + q.xyz|^2.
  float GetDist2(const VKQuaternion &q) const;

  // this := b*this: rotate by b, then by the old value.
  VKQuaternion &operator*=(const VKQuaternion &b);

  // The engine's rotation interpolation from a toward b by the factor t: the
  // vector part of the relative rotation is scaled linearly by t. All forms
  // run Step(a, b, a, t).
  void Interpolate(const VKQuaternion &a, const VKQuaternion &b, float t) { *this = Step(a, b, a, t); }
  void Interpolate(const VKQuaternion &b, float t) { *this = Step(*this, b, *this, t); }
  void InterpolateTo(const VKQuaternion &a, const VKQuaternion &b, float t) { *this = Step(a, b, a, t); }
  // The interpolation step with its own base: the rotation from a to b, scaled
  // by t, applied to c (s*c); the result has w >= 0.
  static VKQuaternion Step(const VKQuaternion &a, const VKQuaternion &b, const VKQuaternion &c, float t);

  // x, y, z as one vector of three reals, then w as a real.
  void Load(VKFile &f);

  VKVect GetV() const { return VKVect{x, y, z, 0}; }
  float GetW() const { return w; }
};

// The Hamilton product a*b.
VKQuaternion operator*(const VKQuaternion &a, const VKQuaternion &b);

static_assert(sizeof(VKQuaternion) == 16 && alignof(VKQuaternion) == 16);
