// Vector and matrix operations and the sine table.
#include "VK/vkmath.h"

#include <utility>

#include "VK/vkbox.h"

// ---------------------------------------------------------------------------
// The sine table, built at compile time. The first quadrant is computed in
// double precision and rounded to millionths (no entry lies within 6e-4 of a
// millionth's rounding boundary, far beyond the error of the series), the
// other quadrants follow by symmetry, and every millionth is turned into its
// nearest float with integer arithmetic. The table is therefore the same on
// every compiler and machine.

namespace {

constexpr int kQuarter = 4096;
constexpr int kTurn = 16384;

// sin(x) and cos(x) for |x| <= pi/4 by their Taylor series.
constexpr double SinSeries(double x) {
  double x2 = x * x, term = x, sum = x;
  for (int n = 1; n < 14; ++n) {
    term *= -x2 / ((2.0 * n) * (2.0 * n + 1.0));
    sum += term;
  }
  return sum;
}

constexpr double CosSeries(double x) {
  double x2 = x * x, term = 1.0, sum = 1.0;
  for (int n = 1; n < 14; ++n) {
    term *= -x2 / ((2.0 * n - 1.0) * (2.0 * n));
    sum += term;
  }
  return sum;
}

// sin(2*pi*i/16384) in millionths, rounded, for i in 0..4096.
constexpr int32_t MicroSin(int i) {
  double s = i <= kQuarter / 2 ? SinSeries(VK_PI_D * i / 8192.0) : CosSeries(VK_PI_D * (kQuarter - i) / 8192.0);
  return (int32_t)(s * 1e6 + 0.5);
}

// The float nearest to k/1,000,000 (ties to even), for 0 <= k <= 1,000,000.
constexpr float MicroToFloat(int32_t k) {
  if (k == 0) return 0.0f;
  constexpr uint64_t kMillion = 1000000;
  uint64_t a = (uint64_t)k;
  // Scale by 2^s so that the quotient has 24 significant bits.
  int s = 0;
  while ((a << s) < (uint64_t(1) << 23) * kMillion) ++s;
  uint64_t num = a << s;
  uint64_t q = num / kMillion, r = num % kMillion;
  if (2 * r > kMillion || (2 * r == kMillion && (q & 1))) ++q;
  double v = (double)q;  // q <= 2^24: exact, and so is each halving
  for (int j = 0; j < s; ++j) v *= 0.5;
  return (float)v;
}

constexpr VKSineTableData MakeSineTable() {
  float quadrant[kQuarter + 1] = {};
  for (int i = 0; i <= kQuarter; ++i) quadrant[i] = MicroToFloat(MicroSin(i));
  VKSineTableData t{};
  for (int i = 0; i < kTurn + kQuarter; ++i) {
    int j = i % kTurn, r = j % kQuarter;
    switch (j / kQuarter) {
      case 0: t.v[i] = quadrant[r]; break;
      case 1: t.v[i] = quadrant[kQuarter - r]; break;
      case 2: t.v[i] = r ? -quadrant[r] : 0.0f; break;
      default: t.v[i] = -quadrant[kQuarter - r]; break;
    }
  }
  // The entries next to the zeros of the sine hold zero.
  for (int i : {1, 8191, 8193, 16383, 16385}) t.v[i] = 0.0f;
  return t;
}

}  // namespace

constinit const VKSineTableData vkSineTableData = MakeSineTable();

// ---------------------------------------------------------------------------
// Turns the pair (u, v) by the sine s and cosine c: (u*c + v*s, v*c - u*s).
// Every elementary rotation is this step on two coordinates of a vector, or on
// two rows of a matrix, with s or -s.

namespace {

inline void Turn(float &u, float &v, float s, float c) {
  float nu = u * c + v * s;
  float nv = v * c - u * s;
  u = nu;
  v = nv;
}

// Rows u and v := (u*c + v*s, v*c - u*s) on x, y, z.
inline void TurnRows(VKVect &u, VKVect &v, float s, float c) {
  Turn(u.x, v.x, s, c);
  Turn(u.y, v.y, s, c);
  Turn(u.z, v.z, s, c);
}

// The vector unit's arithmetic saturates at the largest float instead of
// overflowing to infinity.
inline float Saturate(float f) {
  if (f > FLT_MAX) return FLT_MAX;
  if (f < -FLT_MAX) return -FLT_MAX;
  return f;
}

inline void Saturate(VKVect &v) {
  v.x = Saturate(v.x);
  v.y = Saturate(v.y);
  v.z = Saturate(v.z);
}

// a*b over x, y, z with every step saturated.
inline float SaturatedDot(const VKVect &a, const VKVect &b) {
  float s = Saturate(a.x * b.x);
  s = Saturate(s + Saturate(a.y * b.y));
  return Saturate(s + Saturate(a.z * b.z));
}

// The cofactor rows of Invert and InvTranspose: n = vy x vz, q = 1/det,
// c0 = n*q, c1 = (vz x vx)*q, c2 = (vx x vy)*q.
void InverseRows(const VKMatrix &A, VKVect &c0, VKVect &c1, VKVect &c2) {
  VKVect n;
  n.CrossProduct(A.vy, A.vz);
  float q = VKRecip(A.vx * n);
  c1.CrossProduct(A.vz, A.vx);
  c2.CrossProduct(A.vx, A.vy);
  c0 = n * q;
  c1 *= q;
  c2 *= q;
  Saturate(c0);
  Saturate(c1);
  Saturate(c2);
}

}  // namespace

// ---------------------------------------------------------------------------
// VKVect

float VKVect::Normalize() {
  float len = sqrtf(x * x + y * y + z * z);
  w = len;
  if (len == 0.0f) return 0.0f;
  float q = VKRecip(len);
  x *= q;
  y *= q;
  z *= q;
  return len;
}

float VKVect::Normalize(const VKVect &src) {
  *this = src;
  return Normalize();
}

void VKVect::GetAngle(float &pitch, float &heading) const {
  pitch = atan2f(y, sqrtf(x * x + z * z));
  heading = atan2f(-x, z);
}

void VKVect::SetAngle(float pitch, float heading) {
  float sp, cp, sh, ch;
  VKSinCos(pitch, sp, cp);
  VKSinCos(heading, sh, ch);
  x = -sh * cp;
  y = sp;
  z = ch * cp;
}

void VKVect::RotX(VKAngle a) {
  float s, c;
  VKSinCos(a, s, c);
  Turn(y, z, s, c);
}

void VKVect::RotY(VKAngle a) {
  float s, c;
  VKSinCos(a, s, c);
  Turn(x, z, s, c);
}

void VKVect::RotZ(VKAngle a) {
  float s, c;
  VKSinCos(a, s, c);
  Turn(x, y, s, c);
}

float VKClosedAngle(const VKVect &a, const VKVect &b) {
  VKVect na, nb;
  na.Normalize(a);
  nb.Normalize(b);
  // Rounding can take the product of two unit vectors just past +-1, where
  // acosf has no value.
  float d = na * nb;
  if (d > 1.0f) d = 1.0f;
  if (d < -1.0f) d = -1.0f;
  return acosf(d);
}

int Near(const VKVect &a, const VKVect &b, float eps) { return (b - a).GetLength() < fabsf(eps) ? 1 : 0; }

// ---------------------------------------------------------------------------
// VKMatrix3

void VKMatrix3::Create(float xx, float xy, float xz, float yx, float yy, float yz, float zx, float zy, float zz) {
  vx.x = xx, vx.y = xy, vx.z = xz;
  vy.x = yx, vy.y = yy, vy.z = yz;
  vz.x = zx, vz.y = zy, vz.z = zz;
}

void VKMatrix3::MakeIdentity() {
  vx = VKVect{1, 0, 0, 0};
  vy = VKVect{0, 1, 0, 0};
  vz = VKVect{0, 0, 1, 0};
}

void VKMatrix3::GetScale(float &sx, float &sy, float &sz) const {
  sx = vx.GetLength();
  sy = vy.GetLength();
  sz = vz.GetLength();
}

void VKMatrix3::GetScale2(float &sx, float &sy, float &sz) const {
  sx = vx.GetLength2();
  sy = vy.GetLength2();
  sz = vz.GetLength2();
}

float VKMatrix3::Determinant() const {
  return vx.x * (vy.y * vz.z - vy.z * vz.y) - vx.y * (vy.x * vz.z - vy.z * vz.x) +
         vx.z * (vy.x * vz.y - vy.y * vz.x);
}

float VKMatrix3::GetScale() const { return powf(fabsf(Determinant()), 0.33333334f); }

// ---------------------------------------------------------------------------
// VKMatrix: building and copying

void VKMatrix::Create(float xx, float xy, float xz, float yx, float yy, float yz, float zx, float zy, float zz,
                      float tx, float ty, float tz) {
  VKMatrix3::Create(xx, xy, xz, yx, yy, yz, zx, zy, zz);
  t.x = tx, t.y = ty, t.z = tz;
}

void VKMatrix::Create(const VKVect &x, const VKVect &y, const VKVect &z, const VKVect &tr) {
  Create(x, y, z);
  t = tr;
}

void VKMatrix::Create(const VKVect &x, const VKVect &y, const VKVect &z) {
  vx = x;
  vy = y;
  vz = z;
}

void VKMatrix::Create(const VKMatrix3 &m, const VKVect &tr) {
  VKMatrix3::Load(m);
  t = tr;
}

void VKMatrix::CreateClearTrans(const VKVect &x, const VKVect &y, const VKVect &z) {
  Create(x, y, z);
  t.x = t.y = t.z = 0.0f;
}

void VKMatrix::Get(float &xx, float &xy, float &xz, float &yx, float &yy, float &yz, float &zx, float &zy,
                   float &zz, float &tx, float &ty, float &tz) const {
  xx = vx.x, xy = vx.y, xz = vx.z;
  yx = vy.x, yy = vy.y, yz = vy.z;
  zx = vz.x, zy = vz.y, zz = vz.z;
  tx = t.x, ty = t.y, tz = t.z;
}

void VKMatrix::Get(VKVect &x, VKVect &y, VKVect &z, VKVect &tr) const {
  x = vx;
  y = vy;
  z = vz;
  tr = t;
}

void VKMatrix::MakeIdentity() {
  VKMatrix3::MakeIdentity();
  t = VKVect{0, 0, 0, 0};
}

void VKMatrix::ClearRotation() {
  VKMatrix3::Create(1, 0, 0, 0, 1, 0, 0, 0, 1);
}

void VKMatrix::CopyRotation(const VKMatrix &m) { VKMatrix3::Load(m); }

// ---------------------------------------------------------------------------
// VKMatrix: moving, scaling, turning

void VKMatrix::Trans(const VKVect &v) { Trf(v, t); }

void VKMatrix::TransR(const VKVect &v) { t += v; }

void VKMatrix::Scale(float sx, float sy, float sz) {
  vx *= sx;
  vy *= sy;
  vz *= sz;
  vx.w = sx;
  vy.w = sy;
  vz.w = sz;
}

void VKMatrix::ScaleR(float sx, float sy, float sz) {
  for (VKVect *r : {&vx, &vy, &vz, &t}) {
    r->x *= sx;
    r->y *= sy;
    r->z *= sz;
  }
}

// Own-frame turns pre-multiply by the elementary rotation:
// Rx(a)*M: vy' = c*vy - s*vz, vz' = s*vy + c*vz;
// Ry(a)*M: vx' = c*vx + s*vz, vz' = c*vz - s*vx;
// Rz(a)*M: vx' = c*vx - s*vy, vy' = s*vx + c*vy.
// Parent-frame turns post-multiply every row including t:
// row*Rx(a) = (x, y*c + z*s, z*c - y*s);
// row*Ry(a) = (x*c - z*s, y, z*c + x*s);
// row*Rz(a) = (x*c + y*s, y*c - x*s, z).
// sense is 1 or -1 and flips the sine exactly.

namespace {

void TurnOwn(VKVect &u, VKVect &v, VKAngle a, float sense) {
  if (a == 0.0f) return;
  float s, c;
  VKSinCos(a, s, c);
  TurnRows(u, v, sense * s, c);
}

void TurnParent(VKMatrix &m, float VKVect::*u, float VKVect::*v, VKAngle a, float sense) {
  if (a == 0.0f) return;
  float s, c;
  VKSinCos(a, s, c);
  for (VKVect *r : {&m.vx, &m.vy, &m.vz, &m.t}) Turn(r->*u, r->*v, sense * s, c);
}

}  // namespace

void VKMatrix::XRot(VKAngle a) { TurnOwn(vy, vz, a, -1.0f); }
void VKMatrix::YRot(VKAngle a) { TurnOwn(vx, vz, a, 1.0f); }
void VKMatrix::ZRot(VKAngle a) { TurnOwn(vx, vy, a, -1.0f); }
void VKMatrix::XRotR(VKAngle a) { TurnParent(*this, &VKVect::y, &VKVect::z, a, 1.0f); }
void VKMatrix::YRotR(VKAngle a) { TurnParent(*this, &VKVect::x, &VKVect::z, a, -1.0f); }
void VKMatrix::ZRotR(VKAngle a) { TurnParent(*this, &VKVect::x, &VKVect::y, a, 1.0f); }

void VKMatrix::Rot(const VKVect &axis, VKAngle a) {
  if (a == 0.0f) return;
  float p, h;
  axis.GetAngle(p, h);
  YRot(h);
  XRot(p);
  ZRot(a);
  XRot(-p);
  YRot(-h);
}

void VKMatrix::RotR(const VKVect &axis, VKAngle a) {
  if (a == 0.0f) return;
  float p, h;
  axis.GetAngle(p, h);
  VKVect saved = t;
  YRotR(-h);
  XRotR(-p);
  ZRotR(a);
  XRotR(p);
  YRotR(h);
  t = saved;
}

void VKMatrix::LookAt(const VKVect &dir) {
  float p, h;
  dir.GetAngle(p, h);
  YRot(h);
  XRot(p);
}

void VKMatrix::SetRotation(VKAngle ax, VKAngle ay, VKAngle az) {
  float s1, c1, s2, c2, s3, c3;
  VKSinCos(ax, s1, c1);
  VKSinCos(ay, s2, c2);
  VKSinCos(az, s3, c3);
  vx.x = c3 * c2 - s3 * s1 * s2;
  vx.y = -s3 * c1;
  vx.z = c3 * s2 + s3 * s1 * c2;
  vy.x = s3 * c2 + c3 * s1 * s2;
  vy.y = c3 * c1;
  vy.z = s3 * s2 - c3 * s1 * c2;
  vz.x = -c1 * s2;
  vz.y = s1;
  vz.z = c1 * c2;
}

void VKMatrix::GetRotation(float &ax, float &ay, float &az) const {
  float rx = atan2f(vz.y, sqrtf(vz.x * vz.x + vz.z * vz.z));
  float ry = atan2f(-vz.x, vz.z);
  VKMatrix undo;
  undo.MakeIdentity();
  undo.XRot(-rx);
  undo.YRot(-ry);
  VKVect p;
  undo.Trf3x3(vx, p);
  ax = rx;
  ay = ry;
  az = atan2f(-p.y, p.x);
}

// ---------------------------------------------------------------------------
// VKMatrix: transforms and products

void VKMatrix::TransposedTrf(const VKMatrix &A, const VKMatrix &B) {
  float e[3][3];
  const VKVect *ar[3] = {&A.vx, &A.vy, &A.vz};
  const VKVect *br[3] = {&B.vx, &B.vy, &B.vz};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) e[i][j] = *ar[i] * *br[j];
  VKMatrix3::Create(e[0][0], e[0][1], e[0][2], e[1][0], e[1][1], e[1][2], e[2][0], e[2][1], e[2][2]);
}

void VKMatrix::Trf(const VKBox &b, VKVect *corners) const {
  for (int i = 0; i < 8; ++i) {
    VKVect p{(i & 1) ? b.maxx : b.minx, (i & 2) ? b.maxy : b.miny, (i & 4) ? b.maxz : b.minz, 0};
    Trf(p, corners[i]);
  }
}

void VKMatrix::Trf(const VKBox &b, VKBox &out) const {
  VKVect c[8];
  Trf(b, c);
  out = VKBox{c[0].x, c[0].y, c[0].z, c[0].x, c[0].y, c[0].z};
  for (int i = 1; i < 8; ++i) out.Stretch(c[i]);
}

void VKMatrix::Multiply(const VKMatrix &A, const VKMatrix &B) {
  VKMatrix b = B;  // B may be this matrix
  VKVect r[4] = {A.vx, A.vy, A.vz, A.t};
  for (VKVect &row : r) b.Trf3x3(row, row);
  r[3] += b.t;
  for (int i = 0; i < 3; ++i) {
    VKVect *dst = i == 0 ? &vx : i == 1 ? &vy : &vz;
    dst->x = r[i].x, dst->y = r[i].y, dst->z = r[i].z;
  }
  t.x = r[3].x, t.y = r[3].y, t.z = r[3].z;
}

void VKMatrix::Multiply3x3(const VKMatrix &A, const VKMatrix &B) {
  VKVect tr = t;
  Multiply(A, B);
  t = tr;
}

VKMatrix VKMatrix::operator*(const VKMatrix &B) const {
  VKMatrix r;
  r.Multiply(*this, B);
  return r;
}

VKMatrix &VKMatrix::operator+=(const VKMatrix &B) {
  vx += B.vx;
  vy += B.vy;
  vz += B.vz;
  return *this;
}

void VKMatrix::Transpose(const VKMatrix &A) {
  *this = A;
  std::swap(vx.y, vy.x);
  std::swap(vx.z, vz.x);
  std::swap(vy.z, vz.y);
}

void VKMatrix::Transpose2(const VKMatrix &A) {
  VKMatrix a = A;
  VKMatrix3::Create(a.vx.x, a.vy.x, a.vz.x, a.vx.y, a.vy.y, a.vz.y, a.vx.z, a.vy.z, a.vz.z);
  t.x = -(a.t * a.vx);
  t.y = -(a.t * a.vy);
  t.z = -(a.t * a.vz);
}

void VKMatrix::Invert(const VKMatrix &A) {
  VKVect c0, c1, c2, at = A.t;
  InverseRows(A, c0, c1, c2);
  VKMatrix3::Create(c0.x, c1.x, c2.x, c0.y, c1.y, c2.y, c0.z, c1.z, c2.z);
  // t := -(A.t.x*row0 + A.t.y*row1 + A.t.z*row2); row j holds component j of
  // c0, c1 and c2, so component i of the sum is A.t*ci.
  t.x = -SaturatedDot(at, c0);
  t.y = -SaturatedDot(at, c1);
  t.z = -SaturatedDot(at, c2);
}

void VKMatrix::InvTranspose(const VKMatrix &A) {
  VKVect c0, c1, c2;
  InverseRows(A, c0, c1, c2);
  VKMatrix3::Create(c0.x, c0.y, c0.z, c1.x, c1.y, c1.z, c2.x, c2.y, c2.z);
  t = VKVect{0, 0, 0, 1};
}

// ---------------------------------------------------------------------------
// VKMatrix: orthonormalising

void VKMatrix::Normalize() {
  float f[3];
  GetScale(f[0], f[1], f[2]);
  for (float &k : f) k = k == 0.0f ? 1.0f : VKRecip(k);
  Scale(f[0], f[1], f[2]);
}

void VKMatrix::Normalize2() {
  vz.Normalize();
  vx -= vz * (vx * vz);
  vx.Normalize();
  vy.CrossProduct(vz, vx);
}

void VKMatrix::ReOrthogonalize() {
  vx.Normalize();
  float xx = vx * vx;
  // The vector unit's division: by zero it gives the largest float, which
  // then multiplies a zero row.
  float k = xx == 0.0f ? 0.0f : (vy * vx) / xx;
  vy -= vx * k;
  vy.Normalize();
  vz.CrossProduct(vx, vy);
}

void VKMatrix::BuildFromZY() {
  vx.CrossProduct(vy, vz);
  vx.Normalize();
  vy.CrossProduct(vz, vx);
}

void VKMatrix::BuildFromYZ() {
  vx.CrossProduct(vy, vz);
  vx.Normalize();
  vz.CrossProduct(vx, vy);
}

void VKMatrix::CreateCP(const VKVect &v) {
  VKVect c = v;
  VKMatrix3::Create(0, -c.z, c.y, c.z, 0, -c.x, -c.y, c.x, 0);
  t = VKVect{0, 0, 0, 0};
}

// ---------------------------------------------------------------------------
// Batch transforms: the current transform is a static copy.

namespace {
VKMatrix g_current;
}

void VKMatrix::SetCurrent() const { g_current = *this; }

void VKMatrix::SetCurrent3x3() const { g_current.VKMatrix3::Load(*this); }

void VKMatrix::CurrentTrf(const VKVect &p, VKVect &out) { g_current.Trf(p, out); }

void VKMatrix::CurrentTrfVertPos(const VKVect &p, VKVect &out) { g_current.Trf(p, out); }

void VKMatrix::CurrentTrfVertPos2(const VKVect &p, VKVect &out) { g_current.Trf(p, out); }

void VKMatrix::CurrentTrfNormVect2(const VKVect &v, VKVect &out) { g_current.Trf3x3(v, out); }
