// Small geometry for the data generators, in the engine's conventions:
// vectors are rows, a matrix is three axis rows and a translation row
// (a point p becomes p.x X + p.y Y + p.z Z + T), and a product A x B applies
// A first. Quaternions are (x, y, z, w) with the engine's Hamilton product
// and its rotation matrix, so what is built here poses the same in the
// program.
#pragma once
#include <array>
#include <cmath>

namespace tools {

using V3 = std::array<float, 3>;

inline V3 operator+(const V3 &a, const V3 &b) { return {a[0] + b[0], a[1] + b[1], a[2] + b[2]}; }
inline V3 operator-(const V3 &a, const V3 &b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
inline V3 operator*(const V3 &a, float s) { return {a[0] * s, a[1] * s, a[2] * s}; }
inline float Dot(const V3 &a, const V3 &b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
inline V3 Cross(const V3 &a, const V3 &b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
inline float Length(const V3 &a) { return std::sqrt(Dot(a, a)); }
// The unit vector along a; a itself when its length is 0.
inline V3 Normalize(const V3 &a) {
  float l = Length(a);
  return l > 0 ? a * (1.0f / l) : a;
}

struct Mat34 {
  V3 x{1, 0, 0}, y{0, 1, 0}, z{0, 0, 1}, t{0, 0, 0};

  // The 12 numbers as level files store a matrix: x, y, z rows, then t.
  std::array<float, 12> Rows() const {
    return {x[0], x[1], x[2], y[0], y[1], y[2], z[0], z[1], z[2], t[0], t[1], t[2]};
  }
};

inline V3 ApplyDir(const Mat34 &m, const V3 &v) { return m.x * v[0] + m.y * v[1] + m.z * v[2]; }
inline V3 Apply(const Mat34 &m, const V3 &p) { return ApplyDir(m, p) + m.t; }
// a first, then b.
inline Mat34 operator*(const Mat34 &a, const Mat34 &b) {
  return {ApplyDir(b, a.x), ApplyDir(b, a.y), ApplyDir(b, a.z), Apply(b, a.t)};
}
// The inverse of a rotation with translation (orthonormal axes).
inline Mat34 RigidInverse(const Mat34 &m) {
  Mat34 r;
  r.x = {m.x[0], m.y[0], m.z[0]};
  r.y = {m.x[1], m.y[1], m.z[1]};
  r.z = {m.x[2], m.y[2], m.z[2]};
  r.t = ApplyDir(r, m.t) * -1.0f;
  return r;
}

// The engine's rotation from three angles in radians (its SetRotation).
inline Mat34 Rotation(float ax, float ay, float az) {
  float s1 = std::sin(ax), c1 = std::cos(ax), s2 = std::sin(ay), c2 = std::cos(ay), s3 = std::sin(az),
        c3 = std::cos(az);
  Mat34 m;
  m.x = {c3 * c2 - s3 * s1 * s2, -s3 * c1, c3 * s2 + s3 * s1 * c2};
  m.y = {s3 * c2 + c3 * s1 * s2, c3 * c1, s3 * s2 - c3 * s1 * c2};
  m.z = {-c1 * s2, s1, c1 * c2};
  return m;
}

// A frame at `eye` whose Z axis points at `target` and whose X axis is
// level (Y up as far as the view allows): the engine's cameras look along
// their Z axis with X to the right of the picture.
inline Mat34 LookAt(const V3 &eye, const V3 &target) {
  Mat34 m;
  m.z = Normalize(target - eye);
  V3 side = Cross(V3{0, 1, 0}, m.z);
  if (Length(side) < 1e-6f) side = {1, 0, 0};
  m.x = Normalize(side);
  m.y = Cross(m.z, m.x);
  m.t = eye;
  return m;
}

struct Quat {
  float x = 0, y = 0, z = 0, w = 1;
};

// The Hamilton product; the matrix of a x b is the matrix of a times that of b.
inline Quat operator*(const Quat &a, const Quat &b) {
  V3 av{a.x, a.y, a.z}, bv{b.x, b.y, b.z};
  V3 c = Cross(av, bv);
  return {a.w * b.x + b.w * a.x + c[0], a.w * b.y + b.w * a.y + c[1], a.w * b.z + b.w * a.z + c[2],
          a.w * b.w - Dot(av, bv)};
}

// The rotation matrix the engine builds from a quaternion, at translation t.
inline Mat34 QuatMatrix(const Quat &q, const V3 &t = {0, 0, 0}) {
  Mat34 m;
  m.x = {1 - 2 * (q.y * q.y + q.z * q.z), 2 * (q.x * q.y - q.z * q.w), 2 * (q.x * q.z + q.y * q.w)};
  m.y = {2 * (q.x * q.y + q.z * q.w), 1 - 2 * (q.x * q.x + q.z * q.z), 2 * (q.y * q.z - q.x * q.w)};
  m.z = {2 * (q.x * q.z - q.y * q.w), 2 * (q.y * q.z + q.x * q.w), 1 - 2 * (q.x * q.x + q.y * q.y)};
  m.t = t;
  return m;
}

// The quaternion whose matrix turns vectors by `angle` radians about the
// unit `axis` (counter-clockwise looking down the axis), w kept >= 0.
inline Quat AxisAngle(const V3 &axis, float angle) {
  float s = std::sin(angle * 0.5f), c = std::cos(angle * 0.5f);
  Quat q{-axis[0] * s, -axis[1] * s, -axis[2] * s, c};
  if (q.w < 0) q = {-q.x, -q.y, -q.z, -q.w};
  return q;
}

}  // namespace tools
