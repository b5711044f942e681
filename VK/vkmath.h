// Vectors and row-vector matrices, the shared sine table and the rule that
// turns an angle into a table index.
//
// Conventions: a point p maps to p.x*vx + p.y*vy + p.z*vz + t; a product A*B
// transforms by A first, then by B. Operations without the suffix R act in the
// object's own frame, those with it in the parent frame.
//
// The fourth components of vectors and matrix rows carry no meaning. An
// operation writes them only where its comment says so; otherwise it leaves the
// fourth component of its destination as it was.
//
// Sums are evaluated in the order written in each comment (left to right);
// data and game code are tuned to the exact single-precision results.
#pragma once
#include <cfloat>
#include <cmath>
#include <cstdint>

#include "VK/vktypes.h"

class VKFile;
struct VKBox;

// ---------------------------------------------------------------------------
// pi. Code and data are tuned to the exact float each routine has always
// used, and these are different floats, so they stay apart:
//   VK_PI       pi rounded to single precision (3.14159274, 0x40490FDB);
//   VK_PI_LOW   the float one step below it (3.1415925, 0x40490FDA), the pi of
//               the engine's angle wrapping and of much of the game;
//   VK_PI_5     pi to five decimals (3.14159, 0x40490FD0), and VK_2PI_5
//               two pi to five decimals (6.28319, not twice VK_PI_5);
//   VK_PI_D     pi in double precision.
// The multiples are exact (a float times a power of two): VK_2PI is
// 6.2831855f, VK_2PI_LOW 6.283185f, VK_HALF_PI 1.5707964f, VK_HALF_PI_LOW
// 1.5707963f.
constexpr float VK_PI = 3.14159265f;
constexpr float VK_2PI = 2.0f * VK_PI;
constexpr float VK_HALF_PI = 0.5f * VK_PI;
constexpr float VK_PI_LOW = 3.1415925f;
constexpr float VK_2PI_LOW = 2.0f * VK_PI_LOW;
constexpr float VK_HALF_PI_LOW = 0.5f * VK_PI_LOW;
constexpr float VK_PI_5 = 3.14159f;
constexpr float VK_2PI_5 = 6.28319f;
constexpr double VK_PI_D = 3.14159265358979323846;
constexpr double VK_2PI_D = 2.0 * VK_PI_D;

// ---------------------------------------------------------------------------
// Sine table: 20,480 floats, a turn and a quarter. Entry i holds
// sin(2*pi*i/16384) rounded to six decimal places, except entries 1, 8191,
// 8193, 16383 and 16385, which hold zero. VKCosTable starts 4,096 entries
// later, so VKCosTable[i] is the cosine for i in 0..16383.

struct VKSineTableData {
  alignas(16) float v[20480];
};
extern const VKSineTableData vkSineTableData;

inline constexpr const float (&VKSinTable)[20480] = vkSineTableData.v;
inline constexpr const float *VKCosTable = vkSineTableData.v + 4096;

// The table index of an angle in radians: (int)(angle * 2607.5945f) & 0x3FFF,
// the conversion truncating toward zero, so negative angles wrap through the
// two's-complement mask (-1 rad gives 13777). Products beyond the 32-bit range
// keep wrapping the same way (their integer value modulo 16384); not-a-number
// and infinite angles give index 0.
inline int VKAngleIndex(VKAngle angle) {
  float f = angle * 2607.5945f;
  if (f > -2147483648.0f && f < 2147483648.0f) return (int)f & 0x3FFF;
  if (!std::isfinite(f)) return 0;
  // Floats this large are whole numbers; fmod is exact.
  return (int)std::fmod(f, 16384.0f) & 0x3FFF;
}

// Sine and cosine of an angle through the table.
inline void VKSinCos(VKAngle angle, float &s, float &c) {
  int i = VKAngleIndex(angle);
  s = VKSinTable[i];
  c = VKCosTable[i];
}
inline float VKSin(VKAngle angle) { return VKSinTable[VKAngleIndex(angle)]; }
inline float VKCos(VKAngle angle) { return VKCosTable[VKAngleIndex(angle)]; }

// v limited to [lo, hi] as std::clamp gives it (lo for v < lo, else hi for
// v > hi, else v; a NaN v comes back as it is), and also defined for bounds
// that cross (lo > hi: lo for v < lo, else hi), which bounds read from level
// data can do. Constant, ordered bounds use std::clamp.
constexpr float VKClamp(float v, float lo, float hi) { return v < lo ? lo : hi < v ? hi : v; }

// A position limited to the indices 0 .. n - 1 of n entries (n - 1 for
// n < 1: callers guarantee entries).
template <class T>
constexpr T VKClampIndex(T i, T n) {
  return i < 0 ? 0 : i > n - 1 ? n - 1 : i;
}

// The vector unit's reciprocal: a division by zero gives the largest float
// instead of infinity.
inline float VKRecip(float d) {
  if (d == 0.0f) return std::signbit(d) ? -FLT_MAX : FLT_MAX;
  float q = 1.0f / d;
  if (std::isinf(q)) return std::signbit(q) ? -FLT_MAX : FLT_MAX;
  return q;
}

// ---------------------------------------------------------------------------

struct alignas(16) VKVect {
  VKReal x = 0, y = 0, z = 0, w = 0;

  // x, y, z divided by the length L = sqrt(x*x + y*y + z*z); w := L; returns
  // L. A vector of length 0 keeps x, y, z, gets w = 0 and returns 0.
  float Normalize();
  float Normalize(const VKVect &src);  // this := src normalised as above
  float Normalize2() { return Normalize(); }

  // x, y, z := a x b; w unchanged. Either operand may be this vector.
  void CrossProduct(const VKVect &a, const VKVect &b) {
    float cx = a.y * b.z - a.z * b.y;
    float cy = a.z * b.x - a.x * b.z;
    float cz = a.x * b.y - a.y * b.x;
    x = cx;
    y = cy;
    z = cz;
  }

  // Dot product over x, y, z.
  float operator*(const VKVect &o) const { return x * o.x + y * o.y + z * o.z; }

  // Component-wise on x, y, z; w is kept (the left operand's for the binary
  // forms).
  VKVect &operator+=(const VKVect &o) {
    x += o.x;
    y += o.y;
    z += o.z;
    return *this;
  }
  VKVect &operator-=(const VKVect &o) {
    x -= o.x;
    y -= o.y;
    z -= o.z;
    return *this;
  }
  VKVect &operator*=(float f) {
    x *= f;
    y *= f;
    z *= f;
    return *this;
  }
  VKVect operator+(const VKVect &o) const { return VKVect(*this) += o; }
  VKVect operator-(const VKVect &o) const { return VKVect(*this) -= o; }
  VKVect operator*(float f) const { return VKVect(*this) *= f; }
  VKVect operator/(float f) const { return VKVect{x / f, y / f, z / f, w}; }
  VKVect operator-() const { return VKVect{-x, -y, -z, w}; }

  float GetLength2() const { return x * x + y * y + z * z; }
  float GetLength() const { return sqrtf(GetLength2()); }

  // pitch = atan2f(y, sqrtf(x*x + z*z)); heading = atan2f(-x, z).
  void GetAngle(float &pitch, float &heading) const;
  // x = -sin(heading)*cos(pitch), y = sin(pitch), z = cos(heading)*cos(pitch)
  // from the table; w unchanged.
  void SetAngle(float pitch, float heading);

  // v := v*Rx(a): (y, z) := (y*c + z*s, z*c - y*s).
  void RotX(VKAngle a);
  // v := v*Ry(-a): (x, z) := (x*c + z*s, z*c - x*s), the opposite sense from
  // VKMatrix::YRotR.
  void RotY(VKAngle a);
  // v := v*Rz(a): (x, y) := (x*c + y*s, y*c - x*s).
  void RotZ(VKAngle a);
};

// The angle in radians between a and b: acosf of the dot product of their
// normalised copies (the arguments are not changed).
float VKClosedAngle(const VKVect &a, const VKVect &b);

// 1 when the length of b - a is strictly below |eps|, else 0.
int Near(const VKVect &a, const VKVect &b, float eps);

// ---------------------------------------------------------------------------

struct alignas(16) VKMatrix3 {
  VKVect vx, vy, vz;

  // Rows from nine values in row order; fourth components unchanged.
  void Create(float xx, float xy, float xz, float yx, float yy, float yz, float zx, float zy, float zz);
  // All twelve floats zero, then the diagonal 1.
  void MakeIdentity();
  void Load(const VKMatrix3 &m) {
    vx = m.vx;
    vy = m.vy;
    vz = m.vz;
  }
  // vx, vy, vz as three vectors of three reals each.
  void Load(VKFile &f);

  float GetScaleX() const { return vx.GetLength(); }
  float GetScaleY() const { return vy.GetLength(); }
  float GetScaleZ() const { return vz.GetLength(); }
  void GetScale(float &sx, float &sy, float &sz) const;
  void GetScale2(float &sx, float &sy, float &sz) const;
  float Determinant() const;
  // The uniform scale: powf(|Determinant()|, 0.33333334f).
  float GetScale() const;
};

struct alignas(16) VKMatrix : VKMatrix3 {
  VKVect t;

  // The three rows and t in that order; fourth components unchanged.
  void Create(float xx, float xy, float xz, float yx, float yy, float yz, float zx, float zy, float zz, float tx,
              float ty, float tz);
  // Rows (and t) copied whole from the vectors.
  void Create(const VKVect &x, const VKVect &y, const VKVect &z, const VKVect &tr);
  void Create(const VKVect &x, const VKVect &y, const VKVect &z);
  void Create(const VKMatrix3 &m, const VKVect &tr);
  // Rows copied whole; t.x, t.y, t.z := 0.
  void CreateClearTrans(const VKVect &x, const VKVect &y, const VKVect &z);
  void Get(float &xx, float &xy, float &xz, float &yx, float &yy, float &yz, float &zx, float &zy, float &zz,
           float &tx, float &ty, float &tz) const;
  void Get(VKVect &x, VKVect &y, VKVect &z, VKVect &tr) const;

  // All sixteen floats zero, then the 3x3 diagonal 1.
  void MakeIdentity();
  // 3x3 := identity (x, y, z of the rows); t kept.
  void ClearRotation();
  // 3x3 := m's rows (fourth components included); t kept.
  void CopyRotation(const VKMatrix &m);
  void Load(const VKMatrix &m) { *this = m; }
  // The three rows and then t, each as three reals.
  void Load(VKFile &f);

  // t := v.x*vx + v.y*vy + v.z*vz + t (a move along the own axes).
  void Trans(const VKVect &v);
  // t := t + v (a move in the parent frame).
  void TransR(const VKVect &v);
  // vx *= sx, vy *= sy, vz *= sz on x, y, z; each row's w := its factor.
  void Scale(float sx, float sy, float sz);
  void Scale(float s) { Scale(s, s, s); }
  // Every row and t multiplied component-wise by (sx, sy, sz).
  void ScaleR(float sx, float sy, float sz);

  // 3x3 := Rx(a)*3x3 (Ry, Rz); t unchanged; nothing when a is exactly 0.
  void XRot(VKAngle a);
  void YRot(VKAngle a);
  void ZRot(VKAngle a);
  // Every row including t := row*Rx(a) (Ry, Rz); nothing when a is 0.
  void XRotR(VKAngle a);
  void YRotR(VKAngle a);
  void ZRotR(VKAngle a);
  // The rotation by a about axis in the own frame: with (p, h) the pitch and
  // heading of axis, YRot(h), XRot(p), ZRot(a), XRot(-p), YRot(-h).
  void Rot(const VKVect &axis, VKAngle a);
  // The same rotation in the parent frame about the object's own position.
  void RotR(const VKVect &axis, VKAngle a);
  // YRot(heading of dir), then XRot(pitch of dir).
  void LookAt(const VKVect &dir);
  // 3x3 := Rz(az)*Rx(ax)*Ry(ay) from table sines and cosines; t kept.
  void SetRotation(VKAngle ax, VKAngle ay, VKAngle az);
  // The angles SetRotation takes, for a pure rotation.
  void GetRotation(float &ax, float &ay, float &az) const;

  // out := p.x*vx + p.y*vy + p.z*vz + t; out.w unchanged. out may be p.
  void Trf(const VKVect &p, VKVect &out) const {
    float px = p.x, py = p.y, pz = p.z;
    out.x = px * vx.x + py * vy.x + pz * vz.x + t.x;
    out.y = px * vx.y + py * vy.y + pz * vz.y + t.y;
    out.z = px * vx.z + py * vy.z + pz * vz.z + t.z;
  }
  void TrfVertPos(const VKVect &p, VKVect &out) const { Trf(p, out); }
  // out := v.x*vx + v.y*vy + v.z*vz; out.w unchanged. out may be v.
  void Trf3x3(const VKVect &v, VKVect &out) const {
    float px = v.x, py = v.y, pz = v.z;
    out.x = px * vx.x + py * vy.x + pz * vz.x;
    out.y = px * vx.y + py * vy.y + pz * vz.y;
    out.z = px * vx.z + py * vy.z + pz * vz.z;
  }
  void TrfNormVect(const VKVect &v, VKVect &out) const { Trf3x3(v, out); }
  // out := (v*vx, v*vy, v*vz); out.w unchanged. out may be v.
  void TransposedTrf(const VKVect &v, VKVect &out) const {
    float ox = v * vx, oy = v * vy, oz = v * vz;
    out.x = ox;
    out.y = oy;
    out.z = oz;
  }
  // 3x3 entry (i, j) := A.row i * B.row j (A times the transpose of B); t
  // unchanged.
  void TransposedTrf(const VKMatrix &A, const VKMatrix &B);
  // The eight transformed corners; corner i takes maxx when bit 0 of i is set
  // (else minx), maxy for bit 1, maxz for bit 2.
  void Trf(const VKBox &b, VKVect *corners) const;
  // The axis-aligned bound of the eight transformed corners. out may be b.
  void Trf(const VKBox &b, VKBox &out) const;

  // this := A*B (rows and t). A or B may be this matrix.
  void Multiply(const VKMatrix &A, const VKMatrix &B);
  // 3x3 := A.3x3 * B.3x3; t unchanged. A or B may be this matrix.
  void Multiply3x3(const VKMatrix &A, const VKMatrix &B);
  // this*B: first this, then B.
  VKMatrix operator*(const VKMatrix &B) const;
  // Adds B's nine 3x3 entries; t unchanged.
  VKMatrix &operator+=(const VKMatrix &B);
  // A copied, then its 3x3 part transposed.
  void Transpose(const VKMatrix &A);
  // The inverse of a rigid transform: 3x3 := A's transpose;
  // t := -(A.t*A.vx, A.t*A.vy, A.t*A.vz).
  void Transpose2(const VKMatrix &A);
  // The general affine inverse. There is no zero-determinant test: a singular
  // 3x3 takes the largest float as the reciprocal of its determinant, and the
  // results saturate at +-FLT_MAX (the vector unit's arithmetic) instead of
  // overflowing to infinity.
  void Invert(const VKMatrix &A);
  // 3x3 := the transpose of the inverse of A's 3x3 (the normal matrix);
  // t := (0, 0, 0, 1).
  void InvTranspose(const VKMatrix &A);
  // Each row divided by its length (through Scale, so each row's w becomes
  // its factor); a row of length 0 stays unchanged (factor 1).
  void Normalize();
  // Orthonormal, keeping the Z direction: z := z/|z|; x := x - (x*z)z, then
  // normalised; y := z x x; t kept. The normalised rows' w are their former
  // lengths.
  void Normalize2();
  // Orthonormal, keeping the X direction: x := x/|x|;
  // y := (y - ((y*x)/(x*x))x), normalised; z := x x y; t kept.
  void ReOrthogonalize();
  // x := normalised (y x z); y := z x x; z unchanged.
  void BuildFromZY();
  // x := normalised (y x z); z := x x y; y unchanged.
  void BuildFromYZ();
  // Rows (0, -v.z, v.y), (v.z, 0, -v.x), (-v.y, v.x, 0), t := 0 (all four):
  // p transformed by it is p x v.
  void CreateCP(const VKVect &v);

  const VKVect &GetAxisX() const { return vx; }
  const VKVect &GetAxisY() const { return vy; }
  const VKVect &GetAxisZ() const { return vz; }
  const VKVect &GetTrans() const { return t; }
  void SetAxisX(const VKVect &v) { vx = v; }
  void SetAxisY(const VKVect &v) { vy = v; }
  void SetAxisZ(const VKVect &v) { vz = v; }
  void SetTrans(const VKVect &v) { t = v; }
  float GetTransX() const { return t.x; }
  float GetTransY() const { return t.y; }
  float GetTransZ() const { return t.z; }
  void SetTransX(float v) { t.x = v; }
  void SetTransY(float v) { t.y = v; }
  void SetTransZ(float v) { t.z = v; }

  // Batch transforms. SetCurrent makes this matrix (its four rows) the current
  // transform, SetCurrent3x3 only its three axis rows; the Current functions
  // then transform with it. Nothing else may change the current transform
  // until the last transform of the batch.
  void SetCurrent() const;
  void SetCurrent3x3() const;
  // Points: the current rows and translation (all three forms are the same).
  static void CurrentTrf(const VKVect &p, VKVect &out);
  static void CurrentTrfVertPos(const VKVect &p, VKVect &out);
  static void CurrentTrfVertPos2(const VKVect &p, VKVect &out);
  // Directions: the current three axis rows only.
  static void CurrentTrfNormVect2(const VKVect &v, VKVect &out);
};

static_assert(sizeof(VKVect) == 16 && alignof(VKVect) == 16);
static_assert(sizeof(VKMatrix3) == 48 && alignof(VKMatrix3) == 16);
static_assert(sizeof(VKMatrix) == 64 && alignof(VKMatrix) == 16);
