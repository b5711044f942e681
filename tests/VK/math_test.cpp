/*
 * Checks the vector, matrix, box and sine-table code against values worked out by hand or by a
 * second route through the same library. Angles are turned into an index into a 16384-step table,
 * so expected rotations are either built from that table or given a tolerance wider than one step.
 * Small helpers build a matrix with distinctive fourth components and compare results bit by bit,
 * within a tolerance, or for finiteness. Vectors are rows: a point is multiplied from the left,
 * and in a product the left matrix acts first. The tests are independent, except that the current
 * transform is shared state that has to be set before the batch calls use it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "VK/vkbox.h"
#include "VK/vkmath.h"

namespace {
namespace math_test {

namespace {

// Default absolute tolerance of the helpers below. Passing 0 instead asks for equal values, which
// the aliasing tests do because both routes should run the same arithmetic.
constexpr float kTol = 1e-5f;

// The byte comparison covers the w components too and tells 0.0 from -0.0, so it is stricter than
// comparing with a tolerance of 0.
bool SameBits(const VKMatrix &a, const VKMatrix &b) { return std::memcmp(&a, &b, sizeof(VKMatrix)) == 0; }

// Leaves w out on purpose, since the operations differ in what they do to it. Tests that care
// about w check it separately.
void ExpectVecNear(const VKVect &v, float x, float y, float z, float tol = kTol) {
  EXPECT_NEAR(v.x, x, tol);
  EXPECT_NEAR(v.y, y, tol);
  EXPECT_NEAR(v.z, z, tol);
}

void ExpectVecNear(const VKVect &v, const VKVect &e, float tol = kTol) { ExpectVecNear(v, e.x, e.y, e.z, tol); }

void ExpectMatrix(const VKMatrix &m, const VKMatrix &e, float tol = kTol) {
  ExpectVecNear(m.vx, e.vx, tol);
  ExpectVecNear(m.vy, e.vy, tol);
  ExpectVecNear(m.vz, e.vz, tol);
  ExpectVecNear(m.t, e.t, tol);
}

// Unlike the comparison helpers this one looks at w as well, so a stray infinity or not-a-number
// in a fourth component also fails.
bool AllFinite(const VKMatrix &m) {
  for (const VKVect *r : {&m.vx, &m.vy, &m.vz, &m.t})
    for (float f : {r->x, r->y, r->z, r->w})
      if (!std::isfinite(f)) return false;
  return true;
}

// A general affine matrix with every entry distinct.
VKMatrix Sample() {
  VKMatrix m;
  m.Create(0.8f, 0.3f, -0.2f, -0.1f, 1.2f, 0.4f, 0.25f, -0.35f, 0.9f, 5.0f, -2.0f, 3.5f);
  // Create with twelve floats leaves the w components alone, so they are set here. Being non-zero,
  // they reveal whether a later operation keeps, clears or overwrites them.
  m.vx.w = 0.5f, m.vy.w = 1.5f, m.vz.w = 2.5f, m.t.w = 3.5f;
  return m;
}

VKMatrix Identity() {
  VKMatrix m;
  m.MakeIdentity();
  return m;
}

// ---------------------------------------------------------------------------
// Angle index and sine table

TEST(MathAngle, IndexRuleTruncatesAndWraps) {
  // The product with 2607.5945f rounds to exactly 16384.0f, one past the last index, so a full
  // turn wraps to 0. The last line of the test pins that rounding.
  const float kNearestTwoPi = 6.28318548f;
  struct Case {
    float angle;
    int index;
  } cases[] = {
      {0.0f, 0},
      {-1.0f, 13777},
      {1.0f, 2607},
      {kNearestTwoPi, 0},
      {1.57079637f, 4096},
      {0.0003f, 0},   // below one table step
      {-0.0003f, 0},  // truncation toward zero
      {-0.0004f, 16383},
      {std::numeric_limits<float>::quiet_NaN(), 0},
      {std::numeric_limits<float>::infinity(), 0},
      {-std::numeric_limits<float>::infinity(), 0},
  };
  // For -1.0 the product is about -2607.59, truncated to -2607, and wrapping adds 16384 to give
  // 13777. For -0.0004 it is about -1.04, so the index is 16384 - 1 = 16383.
  for (const Case &c : cases) EXPECT_EQ(VKAngleIndex(c.angle), c.index) << c.angle;
  EXPECT_EQ(kNearestTwoPi * 2607.5945f, 16384.0f);
}

TEST(MathAngle, IndexOfHugeAnglesKeepsWrapping) {
  // Beyond the 32-bit range the index is still the integer part modulo 16384,
  // as the two's-complement mask gives for every value in range.
  for (float a : {823550.0f, 823551.0f, -823551.0f, 1e7f, -1e7f, 3.3e9f, -3.3e9f, 1e30f, -1e30f}) {
    // The product is formed in float, because its rounding at this size decides the index. 823550
    // gives about 2147484450, just above 2^31 = 2147483648, where a plain conversion to a 32-bit
    // integer no longer works.
    float f = a * 2607.5945f;
    double whole = std::trunc((double)f);
    // floor, not truncation, makes the remainder non-negative: -2607 has quotient floor -1 and
    // becomes 13777. Dividing by a power of two is exact in double, so even the huge values lose
    // nothing here.
    int expect = (int)(whole - 16384.0 * std::floor(whole / 16384.0));
    EXPECT_EQ(VKAngleIndex(a), expect) << a;
  }
}

TEST(MathSineTable, EntriesAreSixDecimalSinesWithTheFiveZeros) {
  // The cosine table is the sine table entered a quarter turn (4096 steps) later. A full turn of
  // cosines therefore needs 16384 + 4096 = 20480 entries, the bound of the loop below.
  EXPECT_EQ(VKCosTable - VKSinTable, 4096);
  EXPECT_EQ(VKCosTable[0], 1.0f);
  EXPECT_EQ(VKSinTable[0], 0.0f);
  EXPECT_EQ(VKSinTable[1], 0.0f);
  EXPECT_EQ(VKSinTable[2], 0.000767f);
  EXPECT_EQ(VKSinTable[4096], 1.0f);
  EXPECT_EQ(VKSinTable[12288], -1.0f);
  for (int i = 0; i < 20480; ++i) {
    float expect;
    // These entries sit one step from a zero crossing. Their sine is about 0.000383 in size, which
    // six decimals would keep, yet the table holds 0, so the rounding rule below cannot be used
    // for them.
    if (i == 1 || i == 8191 || i == 8193 || i == 16383 || i == 16385) {
      expect = 0.0f;
    } else {
      // Worked in long double so that the rounding to millionths is not upset by float error.
      // Entry 2 is about 0.00076699, which becomes 767 millionths, or 0.000767.
      long double s = sinl(2.0L * 3.14159265358979323846264338327950288L * i / 16384.0L);
      long double micro = roundl(s * 1000000.0L);
      expect = (float)(micro / 1000000.0L);
      // Rounding a tiny negative sine gives -0.0, which compares equal to 0 but has other bits.
      // The comparison below is on bits, so the zero is made positive first.
      if (micro == 0) expect = 0.0f;
    }
    uint32_t got, want;
    std::memcpy(&got, &VKSinTable[i], 4);
    std::memcpy(&want, &expect, 4);
    // ASSERT stops at the first wrong entry, so a shifted table does not print thousands of
    // failures.
    ASSERT_EQ(got, want) << "entry " << i;
  }
}

TEST(MathSineTable, SinCosLooksUpBothTablesAtOneIndex) {
  float s, c;
  VKSinCos(-1.0f, s, c);
  EXPECT_EQ(s, VKSinTable[13777]);
  EXPECT_EQ(c, VKCosTable[13777]);
  // Truncating to a table step of 2*pi/16384, about 0.00038, bounds the error, so 0.001 leaves
  // room for the six-decimal entries as well.
  EXPECT_NEAR(s, sinf(-1.0f), 0.001f);
  EXPECT_NEAR(c, cosf(-1.0f), 0.001f);
}

// ---------------------------------------------------------------------------
// Vectors

TEST(MathVect, NormalizeStoresTheLengthInW) {
  // in.w is ignored as input and replaced by the length: (3, 0, 4) with w 7 has length 5 and ends
  // with w 5. In the last case the squares are about 1e-46, below the smallest float, so the
  // length is 0.
  struct Case {
    VKVect in, out;
    float ret;
  } cases[] = {
      {{3, 0, 4, 7}, {0.6f, 0, 0.8f, 5}, 5},
      {{0, 0, 0, 9}, {0, 0, 0, 0}, 0},
      // A length that underflows to 0 leaves the tiny components as they are
      // instead of blowing them up.
      {{1e-23f, 0, -1e-23f, 2}, {1e-23f, 0, -1e-23f, 0}, 0},
  };
  for (const Case &c : cases) {
    VKVect v = c.in;
    EXPECT_EQ(v.Normalize(), c.ret);
    EXPECT_FLOAT_EQ(v.x, c.out.x);
    EXPECT_FLOAT_EQ(v.y, c.out.y);
    EXPECT_FLOAT_EQ(v.z, c.out.z);
    EXPECT_FLOAT_EQ(v.w, c.out.w);
    // The copying form and Normalize2 have to match the in-place form in all four components,
    // hence the byte comparison.
    VKVect n;
    EXPECT_EQ(n.Normalize(c.in), c.ret);
    EXPECT_EQ(std::memcmp(&n, &v, sizeof v), 0);
    VKVect m = c.in;
    EXPECT_EQ(m.Normalize2(), c.ret);
    EXPECT_EQ(std::memcmp(&m, &v, sizeof v), 0);
  }
}

TEST(MathVect, ArithmeticWorksOnXYZAndKeepsW) {
  VKVect a{1, 2, 3, 9}, b{4, -5, 6, 8};
  // The product of two vectors is the dot product of x, y and z. Small whole numbers keep it
  // exact, and the w values 9 and 8 would show up if they were included.
  EXPECT_EQ(a * b, 4.0f - 10.0f + 18.0f);
  VKVect r = a + b;
  ExpectVecNear(r, 5, -3, 9);
  // The sum takes its w from the left operand.
  EXPECT_EQ(r.w, 9);
  ExpectVecNear(a - b, -3, 7, -3);
  ExpectVecNear(a * 2.0f, 2, 4, 6);
  ExpectVecNear(b / 2.0f, 2, -2.5f, 3);
  r = -a;
  ExpectVecNear(r, -1, -2, -3);
  EXPECT_EQ(r.w, 9);
  r = a;
  r += b;
  r -= a;
  r *= 3.0f;
  // Adding b and then taking a away leaves b, so the result is b times 3, while w is still the 9
  // that came from a.
  ExpectVecNear(r, 12, -15, 18);
  EXPECT_EQ(r.w, 9);
  EXPECT_EQ(b.GetLength2(), 77.0f);
  // The extra parentheses stop the macro from treating the commas inside the braces as argument
  // separators.
  EXPECT_FLOAT_EQ((VKVect{3, 4, 12, 1}.GetLength()), 13.0f);
}

TEST(MathVect, CrossProductAllowsAliasingAndKeepsW) {
  VKVect x{1, 0, 0, 5}, y{0, 1, 0, 6};
  VKVect c{0, 0, 0, 7};
  c.CrossProduct(x, y);
  ExpectVecNear(c, 0, 0, 1);
  EXPECT_EQ(c.w, 7);
  VKVect a{1, 2, 3, 0}, b{-2, 0.5f, 4, 0};
  VKVect sep;
  sep.CrossProduct(a, b);
  // The target is also the first operand. Writing x before y and z are computed would spoil them,
  // so the result has to equal the one made in a separate vector.
  a.CrossProduct(a, b);
  ExpectVecNear(a, sep, 0);
  ExpectVecNear(sep, 2 * 4 - 3 * 0.5f, 3 * -2 - 1 * 4, 1 * 0.5f - 2 * -2);
}

TEST(MathVect, AnglesOfADirectionRoundTrip) {
  VKVect d{-1, 1, 1, 0};
  float p, h;
  d.GetAngle(p, h);
  EXPECT_FLOAT_EQ(p, atan2f(1, sqrtf(2)));
  // The heading is atan2(-x, z): with x = -1 and z = 1 it is +pi/4, so a positive heading leans
  // towards negative x. SetAngle uses the same sign below.
  EXPECT_FLOAT_EQ(h, atan2f(1, 1));
  VKVect u{0, 0, 0, 4};
  u.SetAngle(p, h);
  EXPECT_EQ(u.w, 4);
  d.Normalize();
  // SetAngle yields a unit vector, so the original length is lost and d has to be normalised
  // before comparing.
  ExpectVecNear(u, d, 0.001f);
  // The table lookups, exactly.
  int ip = VKAngleIndex(p), ih = VKAngleIndex(h);
  EXPECT_EQ(u.x, -VKSinTable[ih] * VKCosTable[ip]);
  EXPECT_EQ(u.y, VKSinTable[ip]);
  EXPECT_EQ(u.z, VKCosTable[ih] * VKCosTable[ip]);
}

// RotY turns the other way from YRotR; RotX/XRotR and RotZ/ZRotR agree.
TEST(MathVect, RotationSensesAgainstTheParentFrameMatrixTurns) {
  const float a = 0.5f;
  // Pairs each vector turn with the matrix turn that should match it. sense is the sign the matrix
  // angle needs, -1 for the Y pair.
  struct Case {
    void (VKVect::*vec)(VKAngle);
    void (VKMatrix::*mat)(VKAngle);
    float sense;
  } cases[] = {
      {&VKVect::RotX, &VKMatrix::XRotR, 1},
      {&VKVect::RotY, &VKMatrix::YRotR, -1},
      {&VKVect::RotZ, &VKMatrix::ZRotR, 1},
  };
  for (const Case &c : cases) {
    VKVect v{0.3f, -0.7f, 1.1f, 2};
    (v.*c.vec)(a);
    EXPECT_EQ(v.w, 2);
    VKMatrix m = Identity();
    (m.*c.mat)(c.sense * a);
    VKVect e;
    m.Trf(VKVect{0.3f, -0.7f, 1.1f, 0}, e);
    ExpectVecNear(v, e);
  }
  // The Y axis under RotX(a) goes to (0, cos a, -sin a), as under Rx(a).
  VKVect y{0, 1, 0, 0};
  y.RotX(a);
  int i = VKAngleIndex(a);
  ExpectVecNear(y, 0, VKCosTable[i], -VKSinTable[i], 0);
}

TEST(MathVect, ClosedAngleAndNear) {
  VKVect x{2, 0, 0, 0}, y{0, 3, 0, 0}, d{0.3f, 0.4f, 0.5f, 0};
  // The inputs have lengths 2 and 3, so the function must normalise for itself. The checks after
  // the loop show that it does so without changing its arguments.
  EXPECT_FLOAT_EQ(VKClosedAngle(x, y), 1.5707964f);
  EXPECT_FLOAT_EQ(VKClosedAngle(x, -x), 3.1415927f);
  // Rounding can make the product of the unit vectors exceed 1; the angle
  // of a vector with itself is still 0, never not-a-number.
  for (VKVect v : {d, VKVect{0.1f, 0.7f, 0.3f, 0}, VKVect{1e3f, -2e-3f, 7, 0}}) {
    float ang = VKClosedAngle(v, v);
    EXPECT_TRUE(std::isfinite(ang));
    // The arc cosine is steep near 1: a product short by 6e-8 already gives an angle of about
    // 0.00035, so a tolerance like kTol would be too tight.
    EXPECT_NEAR(ang, 0.0f, 0.001f);
  }
  EXPECT_EQ(x.w, 0);  // arguments unchanged
  EXPECT_EQ(x.x, 2);
  // The first three cases use a 3-4-5 triangle, so the distance is exactly 5 and the limit itself
  // can be tested.
  struct Case {
    VKVect a, b;
    float eps;
    int near;
  } cases[] = {
      {{0, 0, 0, 0}, {3, 4, 0, 0}, 5.0f, 0},  // strictly below
      {{0, 0, 0, 0}, {3, 4, 0, 0}, 5.01f, 1},
      {{0, 0, 0, 0}, {3, 4, 0, 0}, -5.01f, 1},  // |eps|
      {{1, 1, 1, 9}, {1, 1, 1, -9}, 0.001f, 1},  // w ignored
  };
  for (const Case &c : cases) EXPECT_EQ(Near(c.a, c.b, c.eps), c.near);
}

// ---------------------------------------------------------------------------
// Matrices: building

TEST(MathMatrix, IdentityAndCreation) {
  VKMatrix m = Sample();
  m.MakeIdentity();
  // The rows lie in memory as vx, vy, vz, t with x, y, z, w in each. The w of t is 0 here, not the
  // 1 of a usual homogeneous identity. The matrix starts from Sample so that leftover values would
  // be seen.
  const float id[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0};
  EXPECT_EQ(std::memcmp(&m, id, sizeof id), 0);

  VKMatrix3 m3;
  m3.vx.w = 5;
  m3.MakeIdentity();
  EXPECT_EQ(std::memcmp(&m3, id, sizeof m3), 0);

  m = Sample();
  m.Create(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12);
  float g[12];
  m.Get(g[0], g[1], g[2], g[3], g[4], g[5], g[6], g[7], g[8], g[9], g[10], g[11]);
  // Create and Get use the same order, row by row, so argument i comes back as i + 1.
  for (int i = 0; i < 12; ++i) EXPECT_EQ(g[i], i + 1);
  EXPECT_EQ(m.vx.w, 0.5f);  // fourth components unchanged
  EXPECT_EQ(m.t.w, 3.5f);

  VKVect x{1, 0, 0, 11}, y{0, 2, 0, 12}, z{0, 0, 3, 13}, t{4, 5, 6, 14};
  // The form taking vectors copies whole rows, w included, whereas the twelve-float form above
  // keeps the old w components.
  m.Create(x, y, z, t);
  VKVect gx, gy, gz, gt;
  m.Get(gx, gy, gz, gt);
  EXPECT_EQ(gx.w, 11);
  EXPECT_EQ(gt.w, 14);
  ExpectVecNear(gt, 4, 5, 6, 0);
  m.CreateClearTrans(z, x, y);
  // The rows were passed as z, x, y, so vx now holds z and its w of 13. The translation is cleared
  // in x, y and z but keeps its w of 14.
  EXPECT_EQ(m.vx.w, 13);
  ExpectVecNear(m.t, 0, 0, 0, 0);
  EXPECT_EQ(m.t.w, 14);
  m.Create(x, y, z);
  ExpectVecNear(m.t, 0, 0, 0, 0);

  VKMatrix s = Sample();
  // The cast selects the overload that takes the 3x3 part from one argument and the translation
  // from the other.
  m.Create(static_cast<const VKMatrix3 &>(s), t);
  EXPECT_EQ(std::memcmp(&m, &s, sizeof(VKMatrix3)), 0);
  EXPECT_EQ(m.t.w, 14);

  m = Sample();
  // Resets the three axis rows and keeps the position. CopyRotation then brings the rows back with
  // their w components, as the byte comparison requires.
  m.ClearRotation();
  ExpectVecNear(m.vx, 1, 0, 0, 0);
  ExpectVecNear(m.vy, 0, 1, 0, 0);
  ExpectVecNear(m.vz, 0, 0, 1, 0);
  ExpectVecNear(m.t, 5, -2, 3.5f, 0);
  m.CopyRotation(s);
  EXPECT_EQ(std::memcmp(&m, &s, sizeof(VKMatrix3)), 0);

  VKMatrix l;
  l.Load(s);
  EXPECT_TRUE(SameBits(l, s));
}

TEST(MathMatrix, AccessorsReadAndWriteOneRow) {
  VKMatrix m = Sample();
  // The accessor returns a reference to the row itself, not a copy.
  EXPECT_EQ(&m.GetAxisY(), &m.vy);
  VKVect v{7, 8, 9, 10};
  m.SetAxisX(v);
  m.SetAxisY(v);
  m.SetAxisZ(v);
  m.SetTrans(v);
  for (const VKVect *r : {&m.GetAxisX(), &m.GetAxisY(), &m.GetAxisZ(), &m.GetTrans()})
    EXPECT_EQ(std::memcmp(r, &v, sizeof v), 0);
  m.SetTransX(1);
  m.SetTransY(2);
  m.SetTransZ(3);
  // Weights of 1, 10 and 100 give each axis its own digit, so swapped components could not add up
  // to 321.
  EXPECT_EQ(m.GetTransX() + m.GetTransY() * 10 + m.GetTransZ() * 100, 321.0f);
}

TEST(MathMatrix, ScalesAndDeterminant) {
  VKMatrix m = Identity();
  m.Scale(2, 3, 4);
  ExpectVecNear(m.vx, 2, 0, 0, 0);
  ExpectVecNear(m.vz, 0, 0, 4, 0);
  EXPECT_EQ(m.vx.w, 2);  // each row's w takes its factor
  EXPECT_EQ(m.vy.w, 3);
  EXPECT_EQ(m.vz.w, 4);
  float a, b, c;
  m.GetScale(a, b, c);
  EXPECT_EQ(a + b * 10 + c * 100, 432.0f);
  m.GetScale2(a, b, c);
  // GetScale2 gives squared factors 4, 9 and 16, so the sum is 4 + 900 + 160000 = 160904.
  EXPECT_EQ(a + b * 100 + c * 10000, 160904.0f);
  EXPECT_EQ(m.GetScaleX(), 2);
  EXPECT_EQ(m.GetScaleY(), 3);
  EXPECT_EQ(m.GetScaleZ(), 4);
  EXPECT_EQ(m.Determinant(), 24);
  EXPECT_EQ(m.GetScale(), powf(24.0f, 0.33333334f));
  m.Scale(-1);  // the uniform scale takes the absolute determinant
  EXPECT_EQ(m.Determinant(), -24);
  EXPECT_EQ(m.GetScale(), powf(24.0f, 0.33333334f));
  // The w is replaced by the latest factor, not multiplied: vy.w was 3 and becomes -1, not -3.
  EXPECT_EQ(m.vy.w, -1);

  VKMatrix s = Sample();
  // Expansion along the first row. The comparison is exact, so regrouping these terms can change
  // the last bit and break the test.
  float det = 0.8f * (1.2f * 0.9f - 0.4f * -0.35f) - 0.3f * (-0.1f * 0.9f - 0.4f * 0.25f) +
              -0.2f * (-0.1f * -0.35f - 1.2f * 0.25f);
  EXPECT_EQ(s.Determinant(), det);

  s.ScaleR(2, 3, 4);
  // ScaleR scales in the parent frame: the x of each row is multiplied by 2, y by 3 and z by 4.
  // The position moves too, from (5, -2, 3.5) to (10, -6, 14).
  ExpectVecNear(s.vx, 1.6f, 0.9f, -0.8f);
  ExpectVecNear(s.t, 10, -6, 14);
  EXPECT_EQ(s.t.w, 3.5f);
}

TEST(MathMatrix, TransMovesInTheOwnOrTheParentFrame) {
  VKMatrix m = Sample();
  VKVect v{1, 2, 3, 0};
  VKVect e;
  // Trans takes v in the object's own frame, so the new position is v carried through the whole
  // matrix. TransR below simply adds v to t: 5 + 1, -2 + 2, 3.5 + 3.
  m.Trf(v, e);
  m.Trans(v);
  ExpectVecNear(m.t, e, 0);
  m = Sample();
  m.TransR(v);
  ExpectVecNear(m.t, 6, 0, 6.5f, 0);
  EXPECT_EQ(m.t.w, 3.5f);
}

// ---------------------------------------------------------------------------
// Matrices: turning

using RotFn = void (VKMatrix::*)(VKAngle);
const RotFn kRotations[] = {&VKMatrix::XRot, &VKMatrix::YRot, &VKMatrix::ZRot,
                            &VKMatrix::XRotR, &VKMatrix::YRotR, &VKMatrix::ZRotR};

TEST(MathMatrix, ZeroAndTinyAnglesLeaveTheMatrixUnchanged) {
  const VKMatrix s = Sample();
  for (RotFn f : kRotations)
    for (float a : {0.0f, -0.0f, 0.0003f, -0.0003f}) {
      // 0.0003 is below one table step and maps to index 0. The matrix must then keep its exact
      // bits, w included, so repeated tiny turns do not wear it down.
      VKMatrix m = s;
      (m.*f)(a);
      EXPECT_TRUE(SameBits(m, s)) << a;
    }
  VKVect axis{0.3f, 0.5f, -0.8f, 0};
  VKMatrix m = s;
  m.Rot(axis, 0.0f);
  EXPECT_TRUE(SameBits(m, s));
  m.RotR(axis, 0.0f);
  EXPECT_TRUE(SameBits(m, s));
}

// Own-frame turns pre-multiply by the elementary rotation, parent-frame turns
// post-multiply it (and so move t as well).
TEST(MathMatrix, ElementaryRotationsOnBothSides) {
  const float a = 0.7f;
  int i = VKAngleIndex(a);
  // Taken from the table and not from sinf, so that the expected matrices carry the same quantised
  // angle as the turns under test.
  float s = VKSinTable[i], c = VKCosTable[i];
  VKMatrix rx, ry, rz;
  rx.Create(1, 0, 0, 0, c, -s, 0, s, c, 0, 0, 0);
  ry.Create(c, 0, s, 0, 1, 0, -s, 0, c, 0, 0, 0);
  rz.Create(c, -s, 0, s, c, 0, 0, 0, 1, 0, 0, 0);
  struct Case {
    RotFn own, parent;
    const VKMatrix *r;
  } cases[] = {{&VKMatrix::XRot, &VKMatrix::XRotR, &rx},
               {&VKMatrix::YRot, &VKMatrix::YRotR, &ry},
               {&VKMatrix::ZRot, &VKMatrix::ZRotR, &rz}};
  for (const Case &k : cases) {
    VKMatrix m = Sample(), e;
    (m.*k.own)(a);
    e.Multiply3x3(*k.r, Sample());
    // Multiply3x3 does not write t, so the position of the sample is copied in by hand. An
    // own-frame turn has to leave it there.
    e.t = Sample().t;
    ExpectMatrix(m, e);
    m = Sample();
    (m.*k.parent)(a);
    e.Multiply(Sample(), *k.r);
    ExpectMatrix(m, e);
    // Identity turned in its own frame gives the elementary rotation itself.
    m = Identity();
    (m.*k.own)(a);
    ExpectMatrix(m, *k.r, 0);
  }
}

TEST(MathMatrix, RotTurnsAboutAnAxis) {
  VKVect axis{1, 2, -2, 0};
  VKVect unit = axis;
  unit.Normalize();
  VKMatrix m = Identity();
  // The axis has length 3 and is passed as it is, so Rot must normalise it. The determinant check
  // below would show a scale that crept in.
  m.Rot(axis, 1.2f);
  // The axis is fixed; a perpendicular vector turns by about the angle.
  VKVect out;
  m.Trf3x3(unit, out);
  ExpectVecNear(out, unit, 0.002f);
  // Perpendicular to the axis: 2*1 + 1*2 - 2*2 = 0. Only such a vector turns by the full angle.
  VKVect perp{2, 1, 2, 0};
  perp.Normalize();
  m.Trf3x3(perp, out);
  EXPECT_NEAR(VKClosedAngle(perp, out), 1.2f, 0.003f);
  EXPECT_NEAR(m.Determinant(), 1.0f, 0.001f);

  // The parent-frame form turns the axis rows the same way about the
  // object's own position, which stays where it was.
  VKMatrix p = Identity();
  p.t = VKVect{4, 5, 6, 1};
  p.RotR(axis, 1.2f);
  // RotR differs here from XRotR, YRotR and ZRotR, which swing the position around the parent's
  // origin.
  ExpectVecNear(p.t, 4, 5, 6, 0);
  EXPECT_EQ(p.t.w, 1);
  // Starting from identity, own and parent axes coincide, so both forms should give nearly the
  // same rows.
  ExpectVecNear(p.vx, m.vx, 0.003f);
  ExpectVecNear(p.vz, m.vz, 0.003f);
}

TEST(MathMatrix, LookAtPointsZAlongTheDirection) {
  // None of these directions is vertical. With x and z both 0 the expected X axis below would have
  // no length.
  for (VKVect d : {VKVect{0, 0, 1, 0}, VKVect{1, 0, 0, 0}, VKVect{0.3f, -0.6f, 0.2f, 0}, VKVect{-2, 1, -3, 0}}) {
    VKMatrix m = Identity();
    m.LookAt(d);
    // The X axis stays level (no roll), square to the direction: the
    // direction's horizontal part turned a quarter; Y completes the frame
    // upwards.
    VKVect x{d.z, 0, -d.x, 0};
    x.Normalize();
    d.Normalize();
    ExpectVecNear(m.vz, d, 0.002f);
    ExpectVecNear(m.vx, x, 0.002f);
    // This is d cross x. For d = (1, 0, 0), x is (0, 0, -1) and the result is (0, 1, 0), pointing
    // up.
    ExpectVecNear(m.vy, VKVect{d.y * x.z - d.z * x.y, d.z * x.x - d.x * x.z, d.x * x.y - d.y * x.x, 0}, 0.002f);
    EXPECT_GT(m.vy.y, 0.0f);
  }
}

TEST(MathMatrix, SetRotationUsesTheTableAndGetRotationInvertsIt) {
  VKMatrix m = Sample();
  m.SetRotation(0.3f, -1.1f, 2.0f);
  int i1 = VKAngleIndex(0.3f), i2 = VKAngleIndex(-1.1f), i3 = VKAngleIndex(2.0f);
  float s1 = VKSinTable[i1], c1 = VKCosTable[i1], s2 = VKSinTable[i2], c2 = VKCosTable[i2];
  float s3 = VKSinTable[i3], c3 = VKCosTable[i3];
  EXPECT_EQ(m.vx.x, c3 * c2 - s3 * s1 * s2);
  EXPECT_EQ(m.vy.z, s3 * s2 - c3 * s1 * c2);
  EXPECT_EQ(m.vz.x, -c1 * s2);
  ExpectVecNear(m.t, 5, -2, 3.5f, 0);
  EXPECT_EQ(m.vx.w, 0.5f);
  // It is Rz(az)*Rx(ax)*Ry(ay): the three own-frame turns in reverse order.
  VKMatrix e = Identity();
  // Each own-frame turn multiplies from the left, so calling Y, then X, then Z builds Rz*(Rx*Ry).
  e.YRot(-1.1f);
  e.XRot(0.3f);
  e.ZRot(2.0f);
  ExpectMatrix(m, VKMatrix{{e.vx, e.vy, e.vz}, m.t});

  // The first angle stays within a quarter turn either way and the others within a half turn.
  // Outside that, another triple describes the same matrix and GetRotation could not be expected
  // to return the input.
  const float angles[][3] = {{0, 0, 0}, {0.3f, -1.1f, 2.0f}, {-1.2f, 3.0f, -0.4f}, {1.5f, 0.1f, -3.0f},
                             {-0.05f, -2.9f, 1.0f}};
  for (const auto &a : angles) {
    VKMatrix r = Identity();
    r.SetRotation(a[0], a[1], a[2]);
    float ax, ay, az;
    r.GetRotation(ax, ay, az);
    // The table quantises the angles to steps of 2*pi/16384.
    EXPECT_NEAR(ax, a[0], 0.001f);
    EXPECT_NEAR(ay, a[1], 0.001f);
    EXPECT_NEAR(az, a[2], 0.001f);
  }
}

// ---------------------------------------------------------------------------
// Matrices: transforms and products

TEST(MathMatrix, PointAndDirectionTransforms) {
  VKMatrix m = Sample();
  VKVect p{1, -2, 3, 77};
  VKVect out{0, 0, 0, 9};
  m.Trf(p, out);
  // For x: 1*0.8 + (-2)*(-0.1) + 3*0.25 + 5 = 6.75, the point against the x column plus the
  // translation. The 77 in p.w plays no part.
  ExpectVecNear(out, 0.8f + 0.2f + 0.75f + 5, 0.3f - 2.4f - 1.05f - 2, -0.2f - 0.8f + 2.7f + 3.5f);
  EXPECT_EQ(out.w, 9);
  VKVect same = p;
  m.TrfVertPos(same, same);  // in place
  ExpectVecNear(same, out, 0);
  m.Trf3x3(p, out);
  ExpectVecNear(out, 0.8f + 0.2f + 0.75f, 0.3f - 2.4f - 1.05f, -0.2f - 0.8f + 2.7f);
  same = p;
  m.TrfNormVect(same, same);
  ExpectVecNear(same, out, 0);

  // The transposed transform undoes a rotation.
  VKMatrix r = Identity();
  r.SetRotation(0.4f, 1.0f, -0.6f);
  VKVect turned, back{0, 0, 0, 6};
  r.Trf3x3(p, turned);
  // Multiplying by the transpose undoes Trf3x3 only because r is a pure rotation. With scale in
  // it, the transpose would not be the inverse.
  r.TransposedTrf(turned, back);
  ExpectVecNear(back, p);
  EXPECT_EQ(back.w, 6);
  r.TransposedTrf(turned, turned);
  ExpectVecNear(turned, back, 0);
}

TEST(MathMatrix, BatchTransformUsesTheCurrentMatrix) {
  VKMatrix m = Sample();
  m.SetCurrent();
  m.MakeIdentity();  // the current transform is a copy
  VKMatrix s = Sample();
  VKVect p{1, 2, 3, 0}, e, o;
  s.Trf(p, e);
  for (auto f : {&VKMatrix::CurrentTrf, &VKMatrix::CurrentTrfVertPos, &VKMatrix::CurrentTrfVertPos2}) {
    f(p, o);
    ExpectVecNear(o, e, 0);
  }
  VKMatrix r = Identity();
  r.SetRotation(0.1f, 0.2f, 0.3f);
  r.t = VKVect{100, 100, 100, 0};
  // Replaces only the 3x3 part of the shared current transform. The large translation in r would
  // be obvious if it were taken over.
  r.SetCurrent3x3();
  r.Trf3x3(p, e);
  VKMatrix::CurrentTrfNormVect2(p, o);
  ExpectVecNear(o, e, 0);
  // Only the three rows were replaced: points still take the earlier t.
  VKMatrix::CurrentTrf(p, o);
  // A small tolerance is allowed because adding s.t afterwards may round differently from one
  // combined sum.
  ExpectVecNear(o, e + s.t, 1e-5f);
}

TEST(MathMatrix, BoxCornersAndBound) {
  VKBox b{-1, -2, -3, 4, 5, 6};
  VKMatrix id = Identity();
  VKVect c[8];
  id.Trf(b, c);
  // The corner number is a bit mask: bit 0 picks the largest x, bit 1 the largest y, bit 2 the
  // largest z. Corner 5 is 101 in binary, so x and z are at their maximum and y at its minimum.
  ExpectVecNear(c[0], -1, -2, -3, 0);
  ExpectVecNear(c[5], 4, -2, 6, 0);
  ExpectVecNear(c[6], -1, 5, 6, 0);
  ExpectVecNear(c[7], 4, 5, 6, 0);

  VKMatrix m = Identity();
  m.ZRot(1.5707964f);  // a quarter turn: x -> -y, y -> x (table values)
  m.t = VKVect{10, 0, 0, 0};
  VKBox out;
  m.Trf(b, out);
  // The new x is the old y plus 10, so the range -2..5 becomes 8..15. The new y is minus the old
  // x, so -1..4 becomes -4..1.
  EXPECT_NEAR(out.minx, 10 - 2, kTol);
  EXPECT_NEAR(out.maxx, 10 + 5, kTol);
  EXPECT_NEAR(out.miny, -4, kTol);
  EXPECT_NEAR(out.maxy, 1, kTol);
  EXPECT_NEAR(out.minz, -3, kTol);
  EXPECT_NEAR(out.maxz, 6, kTol);
  m.Trf(b, b);  // in place
  EXPECT_EQ(std::memcmp(&b, &out, sizeof b), 0);

  VKBox p{1, 1, 1, 1, 1, 1};
  // Stretch grows the box just enough to hold the point: x reaches down to 0, y up to 2, and the z
  // of 1 is already inside.
  p.Stretch(VKVect{0, 2, 1, 0});
  EXPECT_EQ(p.minx, 0);
  EXPECT_EQ(p.maxy, 2);
  EXPECT_EQ(p.maxx, 1);
}

TEST(MathMatrix, MultiplyAllowsAliasing) {
  VKMatrix a = Sample(), b = Identity();
  b.SetRotation(0.5f, -0.2f, 1.3f);
  b.Scale(1.5f, 0.5f, 2.0f);
  b.t = VKVect{-1, 4, 2, 0};
  VKMatrix sep;
  sep.Multiply(a, b);
  VKMatrix m = a;
  // The target is in turn the left operand, the right one and both. Each must equal the product
  // made in a separate matrix.
  m.Multiply(m, b);
  ExpectMatrix(m, sep, 0);
  m = b;
  m.Multiply(a, m);
  ExpectMatrix(m, sep, 0);
  m = a;
  m.Multiply(m, m);
  sep.Multiply(a, a);
  ExpectMatrix(m, sep, 0);

  VKMatrix s3 = Sample();
  s3.t = VKVect{9, 9, 9, 9};
  VKMatrix a3 = s3;
  // Multiply3x3 ignores and keeps the translation, so the nines must survive while the rows match
  // the full product.
  a3.Multiply3x3(a3, b);
  sep.Multiply(a, b);
  ExpectVecNear(a3.vx, sep.vx, 0);
  ExpectVecNear(a3.vz, sep.vz, 0);
  ExpectVecNear(a3.t, 9, 9, 9, 0);
  a3 = b;
  a3.t = s3.t;
  a3.Multiply3x3(a, a3);
  ExpectVecNear(a3.vy, sep.vy, 0);
  ExpectVecNear(a3.t, 9, 9, 9, 0);
}

TEST(MathMatrix, ProductTransformsByTheFirstThenTheSecond) {
  VKMatrix a = Sample(), b = Identity();
  b.SetRotation(1.0f, 0.5f, -0.5f);
  b.t = VKVect{3, 2, 1, 0};
  VKVect p{0.5f, -1.5f, 2.0f, 0}, q, e;
  a.Trf(p, q);
  b.Trf(q, e);
  VKMatrix ab = a * b;
  VKVect o;
  ab.Trf(p, o);
  ExpectVecNear(o, e);
  // Adds the axis rows only. The translation of the product stays as it was.
  ab += b;
  ExpectVecNear(ab.vx, (a * b).vx + b.vx, 0);
  ExpectVecNear(ab.t, (a * b).t, 0);
}

TEST(MathMatrix, TransposesAndInverses) {
  VKMatrix a = Sample();
  VKMatrix t;
  t.Transpose(a);
  ExpectVecNear(t.vx, 0.8f, -0.1f, 0.25f, 0);
  ExpectVecNear(t.vy, 0.3f, 1.2f, -0.35f, 0);
  ExpectVecNear(t.t, a.t, 0);
  // The w components are copied row by row and take no part in the transposition.
  EXPECT_EQ(t.vx.w, a.vx.w);

  // A general affine inverse.
  VKMatrix inv, prod;
  inv.Invert(a);
  prod.Multiply(a, inv);
  ExpectMatrix(prod, Identity(), 2e-5f);
  prod.Multiply(inv, a);
  ExpectMatrix(prod, Identity(), 2e-5f);
  VKMatrix self = a;
  self.Invert(self);
  ExpectMatrix(self, inv, 0);

  // Rigid inverse; it agrees with the general one on a rigid transform.
  VKMatrix r = Identity();
  r.SetRotation(0.3f, 0.7f, -1.9f);
  r.t = VKVect{1, -2, 5, 0};
  VKMatrix r2, ri;
  // Transpose2 also turns the translation back, which makes it a full inverse for a rotation plus
  // a move. It does not hold for scaled matrices such as Sample.
  r2.Transpose2(r);
  ri.Invert(r);
  ExpectMatrix(r2, ri, 1e-5f);
  self = r;
  self.Transpose2(self);
  ExpectMatrix(self, r2, 0);

  // The normal matrix is the transpose of the inverse's 3x3.
  VKMatrix n;
  // Starts with fives to show that InvTranspose writes t itself, ending with 0, 0, 0 and w 1.
  n.t = VKVect{5, 5, 5, 5};
  n.InvTranspose(a);
  VKMatrix it;
  it.Transpose(inv);
  ExpectVecNear(n.vx, it.vx, 0);
  ExpectVecNear(n.vy, it.vy, 0);
  ExpectVecNear(n.vz, it.vz, 0);
  EXPECT_EQ(n.t.x, 0);
  EXPECT_EQ(n.t.y, 0);
  EXPECT_EQ(n.t.z, 0);
  EXPECT_EQ(n.t.w, 1);
}

TEST(MathMatrix, SingularInverseStaysFinite) {
  VKMatrix zero;
  // Only t is set, so the test relies on a default-constructed matrix having zero rows.
  zero.t = VKVect{3, 4, 5, 0};
  VKMatrix inv;
  inv.Invert(zero);
  EXPECT_TRUE(AllFinite(inv));
  ExpectVecNear(inv.vx, 0, 0, 0, 0);
  ExpectVecNear(inv.t, 0, 0, 0, 0);

  VKMatrix flat = Identity();  // the Z row lost: rank 2
  flat.vz = VKVect{0, 0, 0, 0};
  flat.t = VKVect{1e30f, -1e30f, 2, 0};
  inv.Invert(flat);
  // The inverse has an entry as large as FLT_MAX, and t.z = 2 times that overflows to infinity.
  // The translation of the result has to be kept finite all the same.
  EXPECT_TRUE(AllFinite(inv));
  EXPECT_EQ(inv.vz.z, FLT_MAX);  // the largest float as 1/det
  inv.InvTranspose(flat);
  EXPECT_TRUE(AllFinite(inv));

  VKMatrix dup = Sample();  // two equal rows
  // With general entries the determinant may round to a tiny value instead of exactly 0, a
  // different route from the flat matrix above.
  dup.vy = dup.vx;
  inv.Invert(dup);
  EXPECT_TRUE(AllFinite(inv));
}

TEST(MathMatrix, TransposedProductAndCrossProductMatrix) {
  VKMatrix a = Sample(), b = Identity();
  b.SetRotation(0.2f, 0.4f, 0.6f);
  VKMatrix m;
  m.t = VKVect{1, 2, 3, 4};
  m.TransposedTrf(a, b);
  // Each entry is the dot product of a row of a with a row of b, that is, a times the transpose of
  // b. The target's translation is left alone.
  EXPECT_EQ(m.vx.y, a.vx * b.vy);
  EXPECT_EQ(m.vz.x, a.vz * b.vx);
  EXPECT_EQ(m.vy.y, a.vy * b.vy);
  ExpectVecNear(m.t, 1, 2, 3, 0);
  VKMatrix al = a;
  al.TransposedTrf(al, b);
  ExpectMatrix(al, VKMatrix{{m.vx, m.vy, m.vz}, a.t}, 0);

  VKVect v{0.5f, -2, 3, 0}, p{1, 4, -1, 0}, e, o;
  VKMatrix cp = Sample();
  cp.CreateCP(v);
  EXPECT_EQ(cp.t.w, 0);
  // CreateCP builds a matrix whose transform is the cross product p x v, in that order. The
  // translation of Sample has to be cleared for this to match.
  cp.Trf(p, o);
  e.CrossProduct(p, v);
  ExpectVecNear(o, e, 0);
}

TEST(MathMatrix, NormalizeScalesRowsAndKeepsAZeroRow) {
  VKMatrix m = Identity();
  m.vx = VKVect{3, 0, 4, 0};
  m.vy = VKVect{0, 0, 0, 0};
  m.vz = VKVect{0, -2, 0, 0};
  m.t = VKVect{7, 8, 9, 1};
  m.Normalize();
  ExpectVecNear(m.vx, 0.6f, 0, 0.8f);
  ExpectVecNear(m.vy, 0, 0, 0, 0);
  ExpectVecNear(m.vz, 0, -1, 0, 0);
  ExpectVecNear(m.t, 7, 8, 9, 0);
  // vx has length 5, so its factor is 1/5 = 0.2. The zero row gets factor 1, which avoids dividing
  // by 0.
  EXPECT_FLOAT_EQ(m.vx.w, 0.2f);  // the factors, through Scale
  EXPECT_EQ(m.vy.w, 1.0f);
  EXPECT_TRUE(AllFinite(m));
}

void ExpectOrthonormal(const VKMatrix &m) {
  for (const VKVect *r : {&m.vx, &m.vy, &m.vz}) EXPECT_NEAR(r->GetLength(), 1.0f, 1e-5f);
  EXPECT_NEAR(m.vx * m.vy, 0.0f, 1e-5f);
  EXPECT_NEAR(m.vx * m.vz, 0.0f, 1e-5f);
  EXPECT_NEAR(m.vy * m.vz, 0.0f, 1e-5f);
  // A determinant of +1, not -1, also rules out a mirrored frame, which the length and dot-product
  // checks would accept.
  EXPECT_NEAR(m.Determinant(), 1.0f, 1e-5f);
}

TEST(MathMatrix, OrthonormalisingKeepsTheNamedAxis) {
  const VKMatrix s = Sample();
  struct Case {
    void (VKMatrix::*fn)();
    // Pointer to the row that the function must leave pointing the same way. kept_normalised tells
    // whether its length may change.
    VKVect VKMatrix::*kept;
    bool kept_normalised;
  } cases[] = {
      {&VKMatrix::Normalize2, &VKMatrix::vz, true},
      {&VKMatrix::ReOrthogonalize, &VKMatrix::vx, true},
      {&VKMatrix::BuildFromZY, &VKMatrix::vz, false},
      {&VKMatrix::BuildFromYZ, &VKMatrix::vy, false},
  };
  for (const Case &c : cases) {
    VKMatrix m = s;
    if (!c.kept_normalised) {  // the Build forms expect unit, perpendicular inputs
      m = Identity();
      m.SetRotation(0.3f, 0.2f, 0.1f);
      // Both Build forms work from vy and vz, so a useless vx shows that it is rebuilt and not
      // read.
      m.vx = VKVect{5, 5, 5, 0};
    }
    VKMatrix before = m;
    (m.*c.fn)();
    ExpectOrthonormal(m);
    VKVect kept = before.*c.kept;
    if (c.kept_normalised) kept.Normalize();
    ExpectVecNear(m.*c.kept, kept);
    ExpectVecNear(m.t, before.t, 0);
  }
  // Degenerate input gives no not-a-number values.
  for (const Case &c : cases) {
    VKMatrix z;
    (z.*c.fn)();
    EXPECT_TRUE(AllFinite(z));
  }
}

}  // namespace

}  // namespace math_test
}  // namespace
