// Keyed splines.
#include "VK/vkspline.h"

#include <cmath>
#include <new>

#include "VK/diag.h"
#include "VK/vkfile.h"

// --- the property kind ------------------------------------------------------

const char *VKPropSplineFactory::GetClassName() { return "VKPropSpline"; }
VKProperty *VKPropSplineFactory::Create() { return new VKPropSpline; }
VKPropFactory *VKPropSpline::GetFactory() { return &VKPropSplineFactoryInstance; }
VKPropSplineFactory VKPropSplineFactoryInstance;

namespace {

constexpr int32_t kKeyBytes = 48;

// The outgoing (D0) or incoming (S1) tangent at P of a key with tension t,
// continuity c and bias b, from its neighbours Pp and Pn:
// 0.5 * (wa * (P - Pp) + wb * (Pn - P)).
VKVect Tangent(const VKSplineControl &k, const VKVect &Pp, const VKVect &P, const VKVect &Pn, bool outgoing) {
  float t = 1.0f - k.tension, c = k.continuity, b = k.bias;
  float wa, wb;
  if (outgoing) {
    wa = t * (1.0f - c) * (1.0f + b);
    wb = t * (1.0f + c) * (1.0f - b);
  } else {
    wa = t * (1.0f + c) * (1.0f + b);
    wb = t * (1.0f - c) * (1.0f - b);
  }
  VKVect out;
  out.x = 0.5f * (wa * (P.x - Pp.x) + wb * (Pn.x - P.x));
  out.y = 0.5f * (wa * (P.y - Pp.y) + wb * (Pn.y - P.y));
  out.z = 0.5f * (wa * (P.z - Pp.z) + wb * (Pn.z - P.z));
  return out;
}

}  // namespace

VKPropSpline::~VKPropSpline() { Free(); }

void VKPropSpline::Free() {
  delete[] p;
  p = nullptr;
}

int VKPropSpline::Load(VKFile &file) {
  Free();
  file.ReadInt(closed);
  file.ReadInt(num);
  if (num < 1) return 1;
  // A count the chunk cannot hold is corrupt; never allocate for it.
  if ((int64_t)num * kKeyBytes > VKChunkBytesLeft(file)) VKDiag__errorS("Load error: %s\n", "Bad spline.");
  p = new VKSplineControl[num];
  for (int32_t i = 0; i < num; i++) {
    VKSplineControl &k = p[i];
    float v[12];
    file.ReadRealVect(v, 12);
    k.rot = VKQuaternion(v[0], v[1], v[2], v[3]);
    k.pos.x = v[4];
    k.pos.y = v[5];
    k.pos.z = v[6];
    k.tension = v[7];
    k.continuity = v[8];
    k.bias = v[9];
    k.time = v[10];
    k.keyframe = v[11];
  }
  return 1;
}

int VKPropSpline::Copy(VKProperty *src) {
  const VKPropSpline *s = static_cast<VKPropSpline *>(src);
  if (s == this) return 1;
  Free();
  closed = s->closed;
  num = s->num;
  if (num >= 1 && s->p) {
    p = new VKSplineControl[num];
    for (int32_t i = 0; i < num; i++) p[i] = s->p[i];
  }
  return 1;
}

void VKPropSpline::TimeToIndex(float t, int &index, float &frac) const {
  float u = (!closed && t == 1.0f) ? 1.0f : t - truncf(t);
  index = 0;
  frac = 0.0f;
  if (num < 1 || !p) return;
  while (index + 1 <= num - 1 && p[index + 1].time < u) index++;
  float t1 = index + 1 < num ? p[index + 1].time : 1.0f;
  float t0 = p[index].time;
  if (t1 - t0 > 0.0f) frac = (u - t0) / (t1 - t0);
}

void VKPropSpline::GetPosition(float t, const VKMatrix &base, VKMatrix &out) const {
  if (num < 3 || !p) return;
  int i;
  float s;
  TimeToIndex(t, i, s);
  int prev = i == 0 ? num - 1 : i - 1;
  int next = i == num - 1 ? 0 : i + 1;
  int next2 = next == num - 1 ? 0 : next + 1;
  VKVect Pp, P0, P1, P2;
  base.Trf(p[prev].pos, Pp);
  base.Trf(p[i].pos, P0);
  base.Trf(p[next].pos, P1);
  base.Trf(p[next2].pos, P2);
  VKVect D0, S1;
  if (closed || i != 0) D0 = Tangent(p[i], Pp, P0, P1, true);
  if (closed || next != num - 1) S1 = Tangent(p[next], P0, P1, P2, false);
  float s2 = s * s, s3 = s2 * s;
  float h01 = 3.0f * s2 - 2.0f * s3;
  float h00 = 1.0f - h01;
  float h10 = s3 - 2.0f * s2 + s;
  float h11 = s3 - s2;
  VKVect pos;
  pos.x = h00 * P0.x + h01 * P1.x + h10 * D0.x + h11 * S1.x;
  pos.y = h00 * P0.y + h01 * P1.y + h10 * D0.y + h11 * S1.y;
  pos.z = h00 * P0.z + h01 * P1.z + h10 * D0.z + h11 * S1.z;
  VKQuaternion q = VKQuaternion::Step(p[i].rot, p[next].rot, p[i].rot, s);
  q.ToMatrix(out, pos);
}

void VKPropSpline::GetControlPoint(int i, VKVect &a, VKVect &b) const {
  if (i < 0 || i >= num || !p) return;
  const VKVect &P = p[i].pos;
  const VKVect &Pp = p[i == 0 ? num - 1 : i - 1].pos;
  const VKVect &Pn = p[i == num - 1 ? 0 : i + 1].pos;
  a = P + Tangent(p[i], Pp, P, Pn, true);
  b = P - Tangent(p[i], Pp, P, Pn, false);
}

int VKPropSpline::AddPoint(const VKVect &pos, int index) {
  int n = num > 0 && p ? num : 0;
  if (index < 0 || index > n) index = n;
  VKSplineControl *a = new (std::nothrow) VKSplineControl[n + 1];
  if (!a) return -1;
  for (int k = 0; k < n; k++) a[k < index ? k : k + 1] = p[k];
  VKSplineControl &key = a[index];
  key = VKSplineControl{};
  key.pos = pos;
  if (index > 0) key.rot = a[index - 1].rot;
  Free();
  p = a;
  num = n + 1;
  return index;
}

void VKPropSpline::DeletePoint(int index) {
  if (num < 4 || index < 0 || index >= num) return;
  for (int k = index; k + 1 < num; k++) p[k] = p[k + 1];
  num--;
}
