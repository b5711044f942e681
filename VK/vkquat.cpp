// Rotation quaternions.
#include "VK/vkquat.h"

namespace {

// Shortens (x, y, z) to unit length with w = 0 when k = |v|^2 is above 1,
// else completes w = sqrt(1 - k). Shared by CalcW and the interpolation step.
void CompleteW(VKQuaternion &q, float k) {
  float u = 1.0f - k;
  // k is above 1 on this branch, so len cannot be zero. For example, a vector part of (0, 0, 2)
  // gives k = 4, u = -3 and the half turn (0, 0, 1, 0).
  if (u < 0.0f) {
    float len = sqrtf(k);
    q.x = q.x / len;
    q.y = q.y / len;
    q.z = q.z / len;
    q.w = 0.0f;
  } else {
    q.w = sqrtf(u);
  }
}

void Negate(VKQuaternion &q) {
  q.x = -q.x;
  q.y = -q.y;
  q.z = -q.z;
  q.w = -q.w;
}

// (x, y, z, -w): the conjugate negated, the same rotation.
VKQuaternion Flip(const VKQuaternion &q) { return VKQuaternion(q.x, q.y, q.z, -q.w); }

}  // namespace

VKQuaternion operator*(const VKQuaternion &a, const VKQuaternion &b) {
  VKVect av{a.x, a.y, a.z, 0}, bv{b.x, b.y, b.z, 0}, c;
  c.CrossProduct(av, bv);
  return VKQuaternion(a.w * b.x + b.w * a.x + c.x, a.w * b.y + b.w * a.y + c.y, a.w * b.z + b.w * a.z + c.z,
                      a.w * b.w - av * bv);
}

VKQuaternion &VKQuaternion::operator*=(const VKQuaternion &b) {
  *this = b * *this;
  return *this;
}

void VKQuaternion::FromVect(const VKVect &v) {
  x = v.x;
  y = v.y;
  z = v.z;
  CalcW();
}

void VKQuaternion::CalcW() {
  float s = x * x + y * y + z * z;
  // The test compares after float rounding, so it also catches a vector part too short to change
  // 1.0f, not just an exact zero; such a tiny rotation snaps to the identity.
  if (1.0f - s == 1.0f) {
    x = y = z = 0.0f;
    w = 1.0f;
    return;
  }
  CompleteW(*this, s);
}

// The sign of w is kept, and an all-zero quaternion stays as it is instead of being divided by
// zero.
void VKQuaternion::Normalize() {
  float len = sqrtf(x * x + y * y + z * z + w * w);
  if (len > 0.0f) {
    x = x / len;
    y = y / len;
    z = z / len;
    w = w / len;
  }
}

void VKQuaternion::FromRot(VKAngle ax, VKAngle ay, VKAngle az) {
  float s1, c1, s2, c2, s3, c3;
  VKSinCos(ax * 0.5f, s1, c1);
  VKSinCos(ay * 0.5f, s2, c2);
  VKSinCos(az * 0.5f, s3, c3);
  w = c3 * c1 * c2 - s3 * s1 * s2;
  x = c3 * s1 * c2 - s3 * c1 * s2;
  y = c3 * c1 * s2 + s3 * s1 * c2;
  z = c3 * s1 * s2 + s3 * c1 * c2;
  // Half angles past a quarter turn can make w negative: 300 degrees about x alone gives x = 0.5,
  // w = -0.866, stored as x = -0.5, w = 0.866.
  if (w < 0.0f) Negate(*this);
}

void VKQuaternion::FromDir(const VKVect &dir, VKAngle roll) {
  float p, h;
  dir.GetAngle(p, h);
  FromRot(p, h, roll);
}

void VKQuaternion::FromMatrix(const VKMatrix &m) {
  const float m00 = m.vx.x, m01 = m.vx.y, m02 = m.vx.z;
  const float m10 = m.vy.x, m11 = m.vy.y, m12 = m.vy.z;
  const float m20 = m.vz.x, m21 = m.vz.y, m22 = m.vz.z;
  // For a rotation matrix this sum is 4w², so the branch is taken when w is at least 0.5 and the
  // division by s is well conditioned. The identity gives 4, s = 2 and w = 1.
  float trace1 = m00 + m11 + m22 + 1.0f;
  if (trace1 >= 1.0f) {
    float s = sqrtf(trace1);
    w = s / 2.0f;
    float k = 0.5f / s;
    x = (m21 - m12) * k;
    y = (m02 - m20) * k;
    z = (m10 - m01) * k;
    return;
  }
  // The largest diagonal entry i, ties keeping the earlier axis, with j and k
  // the next axes in turn. Its square root takes the sign that makes w
  // non-negative; for a finite matrix the root's argument is at least 1 here.
  const float e[3][3] = {{m00, m01, m02}, {m10, m11, m12}, {m20, m21, m22}};
  int i = 0;
  if (m00 < m11) i = 1;
  if (e[i][i] < m22) i = 2;
  int j = (i + 1) % 3, k = (i + 2) % 3;
  // For a rotation matrix s is twice the size of component i. A half turn about x has the diagonal
  // 1, -1, -1, so i = 0, s = 2, x = 1 and w = 0.
  float s = sqrtf(e[i][i] - (e[j][j] + e[k][k]) + 1.0f);
  if (e[k][j] < e[j][k]) s = -s;
  float f = 0.5f / s;
  float v[3];
  v[i] = s / 2.0f;
  v[j] = (e[i][j] + e[j][i]) * f;
  v[k] = (e[k][i] + e[i][k]) * f;
  x = v[0];
  y = v[1];
  z = v[2];
  w = (e[k][j] - e[j][k]) * f;
}

void VKQuaternion::ToMatrix(VKMatrix &m, const VKVect &tr) const {
  m.VKMatrix3::Create(1.0f - 2.0f * (y * y + z * z), 2.0f * (x * y - z * w), 2.0f * (x * z + y * w),
                      2.0f * (x * y + z * w), 1.0f - 2.0f * (x * x + z * z), 2.0f * (y * z - x * w),
                      2.0f * (x * z - y * w), 2.0f * (y * z + x * w), 1.0f - 2.0f * (x * x + y * y));
  m.t.x = tr.x;
  m.t.y = tr.y;
  m.t.z = tr.z;
}

void VKQuaternion::GetDiff(const VKQuaternion &q1, const VKQuaternion &q2) {
  // Flip gives the negated inverse, so equal inputs produce (0, 0, 0, -1), which the sign change
  // below turns into the identity. The local d lets this object be q1 or q2 itself.
  VKQuaternion d = Flip(q1) * q2;
  if (d.w < 0.0f) Negate(d);
  d.CalcW();
  *this = d;
}

float VKQuaternion::GetDiffLen(const VKQuaternion &q) const {
  VKQuaternion r = Flip(*this) * q;
  return sqrtf(r.x * r.x + r.y * r.y + r.z * r.z);
}

float VKQuaternion::GetDist2(const VKQuaternion &q) const {
  float d = x * q.x + y * q.y + z * q.z + w * q.w;
  // q and -q are one rotation, so the sign brings q to the same side first; comparing a quaternion
  // with its own negative yields 0.
  float sign = d >= 0.0f ? -1.0f : 1.0f;
  float dx = x + sign * q.x, dy = y + sign * q.y, dz = z + sign * q.z;
  return dx * dx + dy * dy + dz * dz;
}

VKQuaternion VKQuaternion::Step(const VKQuaternion &a, const VKQuaternion &b, const VKQuaternion &c, float t) {
  VKQuaternion e = b * Flip(a);
  VKQuaternion s(e.x, e.y, e.z, 0.0f);
  // Only the vector part needs negating, because CompleteW supplies a non-negative w; this picks
  // the shorter way round.
  if (e.w < 0.0f) {
    s.x = -s.x;
    s.y = -s.y;
    s.z = -s.z;
  }
  // Scaling the sine of the half angle is not uniform in angle: for a quarter turn and t = 0.5,
  // 0.7071 becomes 0.3536, about 41.4 degrees instead of 45.
  s.x = s.x * t;
  s.y = s.y * t;
  s.z = s.z * t;
  // A t above 1 can push the vector part past unit length, and CompleteW then limits the step to a
  // half turn.
  CompleteW(s, s.x * s.x + s.y * s.y + s.z * s.z);
  VKQuaternion r = s * c;
  if (r.w < 0.0f) Negate(r);
  return r;
}
