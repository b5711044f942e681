#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "VK/vkmath.h"
#include "VK/vkfile.h"
#include "VK/vkquat.h"
#include "tools/lib/chunkwriter.h"

namespace {
namespace quat_test {

namespace {

void ExpectQuat(const VKQuaternion &q, float x, float y, float z, float w, float tol = 1e-5f) {
  EXPECT_NEAR(q.x, x, tol);
  EXPECT_NEAR(q.y, y, tol);
  EXPECT_NEAR(q.z, z, tol);
  EXPECT_NEAR(q.w, w, tol);
}

void ExpectQuat(const VKQuaternion &q, const VKQuaternion &e, float tol = 1e-5f) { ExpectQuat(q, e.x, e.y, e.z, e.w, tol); }

VKQuaternion Neg(const VKQuaternion &q) { return VKQuaternion(-q.x, -q.y, -q.z, -q.w); }

void ExpectRows(const VKMatrix &m, const VKMatrix &e, float tol) {
  for (auto row : {&VKMatrix::vx, &VKMatrix::vy, &VKMatrix::vz}) {
    EXPECT_NEAR((m.*row).x, (e.*row).x, tol);
    EXPECT_NEAR((m.*row).y, (e.*row).y, tol);
    EXPECT_NEAR((m.*row).z, (e.*row).z, tol);
  }
}

const float kHalf = 0.70710677f;  // sin and cos of a quarter turn's half angle
const VKQuaternion kQuarterX(kHalf, 0, 0, kHalf);
const VKQuaternion kQuarterY(0, kHalf, 0, kHalf);

const float kAngles[][3] = {{0.3f, -1.1f, 2.0f}, {-1.2f, 3.0f, -0.4f}, {1.5f, 0.1f, -3.0f},
                            {-0.05f, -2.9f, 1.0f}, {2.5f, 2.5f, 2.5f}, {-3.1f, 0.7f, 0.0f}};

TEST(MathQuat, DefaultIsIdentityAndAccessors) {
  VKQuaternion q;
  ExpectQuat(q, 0, 0, 0, 1, 0);
  VKQuaternion p(1, 2, 3, 4);
  VKVect v = p.GetV();
  EXPECT_EQ(v.x + v.y * 10 + v.z * 100, 321.0f);
  EXPECT_EQ(p.GetW(), 4);
}

TEST(MathQuat, CalcWCompletesTheScalarPart) {
  struct Case {
    VKVect v;
    VKQuaternion out;
  } cases[] = {
      {{0, 0, 0, 0}, {0, 0, 0, 1}},
      {{0.6f, 0, 0, 0}, {0.6f, 0, 0, 0.8f}},
      {{0, 0.6f, 0.8f, 0}, {0, 0.6f, 0.8f, 0}},
      {{2, 0, 0, 0}, {1, 0, 0, 0}},  // longer than 1: shortened, w = 0
      {{0, -3, 4, 0}, {0, -0.6f, 0.8f, 0}},
      {{1e-5f, 0, 0, 0}, {0, 0, 0, 1}},  // 1 - s rounds to 1: the vector part is dropped
  };
  for (const auto &c : cases) {
    VKQuaternion q(c.v);
    ExpectQuat(q, c.out, 1e-6f);
    EXPECT_GE(q.w, 0.0f);
    VKQuaternion f(9, 9, 9, 9);
    f.FromVect(c.v);
    ExpectQuat(f, q, 0);
  }
}

TEST(MathQuat, NormalizeDividesByTheLength) {
  VKQuaternion q(0, 3, 0, 4);
  q.Normalize();
  ExpectQuat(q, 0, 0.6f, 0, 0.8f, 1e-6f);
  VKQuaternion z(0, 0, 0, 0);
  z.Normalize();
  ExpectQuat(z, 0, 0, 0, 0, 0);
}

TEST(MathQuat, FromRotMatchesSetRotation) {
  VKQuaternion q(5, 5, 5, 5);
  q.FromRot(0, 0, 0);
  ExpectQuat(q, 0, 0, 0, 1, 0);
  for (const auto &a : kAngles) {
    q.FromRot(a[0], a[1], a[2]);
    EXPECT_GE(q.w, 0.0f);
    VKMatrix m, e;
    m.MakeIdentity();
    e.MakeIdentity();
    q.ToMatrix(m, VKVect{1, 2, 3, 0});
    e.SetRotation(a[0], a[1], a[2]);
    // The half angles fall on other table entries than the whole ones.
    ExpectRows(m, e, 0.002f);
    EXPECT_EQ(m.t.x + m.t.y * 10 + m.t.z * 100, 321.0f);
  }
  // Half angles go through the table rule.
  q.FromRot(0, 0, 1.0f);
  int i = VKAngleIndex(0.5f);
  ExpectQuat(q, 0, 0, VKSinTable[i], VKCosTable[i], 0);
}

TEST(MathQuat, FromDirPointsZAlongTheDirection) {
  for (VKVect d : {VKVect{0, 0, 1, 0}, VKVect{1, 2, -3, 0}, VKVect{-0.2f, -0.5f, 0.1f, 0}}) {
    VKQuaternion q;
    q.FromDir(d, 0);
    VKMatrix m;
    q.ToMatrix(m, VKVect{});
    d.Normalize();
    EXPECT_NEAR(m.vz.x, d.x, 0.002f);
    EXPECT_NEAR(m.vz.y, d.y, 0.002f);
    EXPECT_NEAR(m.vz.z, d.z, 0.002f);
    float p, h;
    d.GetAngle(p, h);
    VKQuaternion r;
    r.FromRot(p, h, 0.4f);
    q.FromDir(d, 0.4f);
    ExpectQuat(q, r, 0);
  }
}

TEST(MathQuat, FromMatrixTakesEachBranch) {
  struct Case {
    float rows[9];
    VKQuaternion q;
  } cases[] = {
      {{1, 0, 0, 0, 1, 0, 0, 0, 1}, {0, 0, 0, 1}},
      {{1, 0, 0, 0, -1, 0, 0, 0, -1}, {1, 0, 0, 0}},  // half turn about X
      {{-1, 0, 0, 0, 1, 0, 0, 0, -1}, {0, 1, 0, 0}},  // about Y
      {{-1, 0, 0, 0, -1, 0, 0, 0, 1}, {0, 0, 1, 0}},  // about Z
      // About (1, 1, 0): the X and Y diagonal entries tie and X is taken.
      {{0, 1, 0, 1, 0, 0, 0, 0, -1}, {kHalf, kHalf, 0, 0}},
  };
  for (const auto &c : cases) {
    VKMatrix m;
    m.MakeIdentity();
    m.VKMatrix3::Create(c.rows[0], c.rows[1], c.rows[2], c.rows[3], c.rows[4], c.rows[5], c.rows[6], c.rows[7],
                        c.rows[8]);
    VKQuaternion q;
    q.FromMatrix(m);
    ExpectQuat(q, c.q, 1e-7f);
  }
  // Round trips through ToMatrix, with w >= 0, for rotations near and far
  // from the identity (both the trace and the diagonal branches).
  for (const auto &a : kAngles) {
    VKQuaternion q;
    q.FromRot(a[0], a[1], a[2]);
    VKMatrix m;
    q.ToMatrix(m, VKVect{});
    VKQuaternion back;
    back.FromMatrix(m);
    EXPECT_GE(back.w, 0.0f);
    ExpectQuat(back, q, 2e-6f);
  }
  // A turn about the negative X axis still comes out with w >= 0.
  VKMatrix m;
  m.MakeIdentity();
  m.XRot(-3.0f);
  VKQuaternion q;
  q.FromMatrix(m);
  EXPECT_GE(q.w, 0.0f);
  VKMatrix back;
  q.ToMatrix(back, VKVect{});
  ExpectRows(back, m, 1e-5f);
}

TEST(MathQuat, ProductOrderMatchesTheMatrixOrder) {
  VKQuaternion ab = kQuarterX * kQuarterY, ba = kQuarterY * kQuarterX;
  VKQuaternion a = kQuarterX;
  a *= kQuarterY;
  ExpectQuat(a, ba, 0);
  EXPECT_GT(std::fabs(ab.x - ba.x) + std::fabs(ab.y - ba.y) + std::fabs(ab.z - ba.z), 0.5f);

  for (const auto &x : kAngles) {
    VKQuaternion p, q;
    p.FromRot(x[0], x[1], x[2]);
    q.FromRot(x[2], x[0], x[1]);
    VKMatrix mp, mq, mpq, prod;
    p.ToMatrix(mp, VKVect{});
    q.ToMatrix(mq, VKVect{});
    (p * q).ToMatrix(mpq, VKVect{});
    prod.Multiply(mp, mq);
    ExpectRows(mpq, prod, 2e-5f);  // table sines make the inputs unit only to about 1e-6
  }
}

TEST(MathQuat, DifferencesAndDistances) {
  VKQuaternion q, r;
  q.FromRot(0.4f, -0.9f, 1.7f);
  r.FromRot(-1.0f, 0.3f, 0.2f);
  EXPECT_EQ(q.GetDist2(Neg(q)), 0.0f);
  EXPECT_EQ(q.GetDist2(q), 0.0f);
  float d = q.x * r.x + q.y * r.y + q.z * r.z + q.w * r.w;
  float sx = d >= 0 ? q.x - r.x : q.x + r.x, sy = d >= 0 ? q.y - r.y : q.y + r.y, sz = d >= 0 ? q.z - r.z : q.z + r.z;
  EXPECT_FLOAT_EQ(q.GetDist2(r), sx * sx + sy * sy + sz * sz);
  EXPECT_FLOAT_EQ(q.GetDist2(Neg(r)), q.GetDist2(r));

  VKQuaternion diff;
  diff.GetDiff(q, q);
  ExpectQuat(diff, 0, 0, 0, 1, 0);
  diff.GetDiff(q, r);
  EXPECT_GE(diff.w, 0.0f);
  VKQuaternion back = q * diff;
  if (back.w * r.w < 0) back = Neg(back);
  ExpectQuat(back, r, 2e-6f);
  VKQuaternion alias = q;
  alias.GetDiff(alias, r);
  ExpectQuat(alias, diff, 0);

  // The sine of half the angle between the rotations.
  EXPECT_NEAR(kQuarterX.GetDiffLen(kQuarterX), 0.0f, 1e-6f);
  EXPECT_NEAR(VKQuaternion().GetDiffLen(kQuarterX), kHalf, 1e-6f);
  EXPECT_NEAR(kQuarterX.GetDiffLen(Neg(kQuarterY)), std::sqrt(0.75f), 1e-6f);
}

TEST(MathQuat, InterpolationEndsAndClamp) {
  VKQuaternion a, b;
  a.FromRot(0.2f, 0.5f, -0.3f);
  b.FromRot(1.0f, -0.4f, 0.8f);
  VKQuaternion r;
  r.Interpolate(a, b, 0.0f);
  ExpectQuat(r, a, 1e-6f);
  r.Interpolate(a, b, 1.0f);
  ExpectQuat(r, b, 2e-6f);
  // The end given as -b, or a start given as -a, gives the same result.
  VKQuaternion mid, other;
  mid.Interpolate(a, b, 0.4f);
  other.Interpolate(a, Neg(b), 0.4f);
  ExpectQuat(other, mid, 0);
  other.Interpolate(Neg(a), b, 0.0f);
  ExpectQuat(other, a, 1e-6f);
  EXPECT_GE(mid.w, 0.0f);
  EXPECT_NEAR(mid.x * mid.x + mid.y * mid.y + mid.z * mid.z + mid.w * mid.w, 1.0f, 1e-5f);

  // All forms run the same computation.
  VKQuaternion from = a;
  from.Interpolate(b, 0.4f);
  ExpectQuat(from, mid, 0);
  other.InterpolateTo(a, b, 0.4f);
  ExpectQuat(other, mid, 0);

  // From the identity toward a quarter turn about X, doubled: the vector
  // part grows past 1 and is renormalised with w clamped to 0, a half turn.
  r.Interpolate(VKQuaternion(), kQuarterX, 2.0f);
  ExpectQuat(r, 1, 0, 0, 0, 1e-6f);
  r.Interpolate(VKQuaternion(), kQuarterX, 0.5f);
  ExpectQuat(r, kHalf * 0.5f, 0, 0, std::sqrt(1.0f - 0.125f), 1e-6f);
}

TEST(MathQuat, StepAppliesTheRelativeTurnToItsBase) {
  VKQuaternion a, b, c;
  a.FromRot(0.1f, 0.2f, 0.3f);
  b.FromRot(0.6f, -0.2f, 0.1f);
  c.FromRot(-1.0f, 1.0f, 0.5f);
  ExpectQuat(VKQuaternion::Step(a, b, c, 0.0f), c, 1e-6f);
  // A whole step applies b * conj(a) on the left of c.
  VKQuaternion conj_a(-a.x, -a.y, -a.z, a.w);
  VKQuaternion e = b * conj_a * c;
  if (e.w < 0) e = Neg(e);
  ExpectQuat(VKQuaternion::Step(a, b, c, 1.0f), e, 2e-6f);
}

}  // namespace

TEST(MathLoad, MatrixAndQuaternionReadTheirRealsInFileOrder) {
  ChunkWriter w;
  for (int i = 1; i <= 12; i++) w.real((float)i);
  w.real(0.5f).real(0.25f).real(0.125f).real(0.75f);
  std::vector<uint8_t> bytes = w.bytes();
  VKMemFile f;
  char *buf = new char[bytes.size()];
  std::memcpy(buf, bytes.data(), bytes.size());
  ASSERT_TRUE(f.SetBuffer(buf, (int)bytes.size()));
  VKMatrix m;
  m.Load(f);
  EXPECT_EQ(m.vx.x, 1.0f);
  EXPECT_EQ(m.vy.y, 5.0f);
  EXPECT_EQ(m.vz.z, 9.0f);
  EXPECT_EQ(m.t.x, 10.0f);
  EXPECT_EQ(m.t.z, 12.0f);
  VKQuaternion q;
  q.Load(f);
  EXPECT_EQ(q.x, 0.5f);
  EXPECT_EQ(q.z, 0.125f);
  EXPECT_EQ(q.w, 0.75f);
}

}  // namespace quat_test
}  // namespace
