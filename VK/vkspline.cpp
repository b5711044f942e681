// Keyed splines.
#include "VK/vkspline.h"

#include <cmath>
#include <new>
#include <utility>

#include "VK/diag.h"
#include "VK/vkfile.h"
#include "VK/vkgame.h"

// --- the property kind ------------------------------------------------------

const char *VKPropSplineFactory::GetClassName() { return "VKPropSpline"; }
VKProperty *VKPropSplineFactory::Create() { return new VKPropSpline; }
VKPropFactory *VKPropSpline::GetFactory() { return &VKPropSplineFactoryInstance; }
VKPropSplineFactory VKPropSplineFactoryInstance;

VKSplineFactory VKSplineFactoryInstance;
VK_PROP_TEMPLATE(VKSpline, VKPropSpline, m_Points)

VKGoSplineFactory VKGoSplineFactoryInstance("VKGoSpline");
VK_PROP(VKGoSpline, VKPropInt, m_nStep)
VK_PROP(VKGoSpline, VKPropIntList, m_bLoop)
VK_PROP(VKGoSpline, VKPropIntList, m_bRelative)
VK_PROP(VKGoSpline, VKPropIntList, m_bRotate)
VK_PROP(VKGoSpline, VKPropID, m_idSpline)
VK_PROP(VKGoSpline, VKPropReal, m_StartPos)
VK_PROP(VKGoSpline, VKPropID, m_OnFinish)

VKGoSplinePlusFactory VKGoSplinePlusFactoryInstance("VKGoSplinePlus", nullptr, &VKGoSplineFactoryInstance);
// The trigger times and ids are fields of VKGoSplinePlusProps alone. The act has no copy of them,
// so its Execute reads them through the template.
VK_PROP_TEMPLATE(VKGoSplinePlus, VKPropReal, m_Time1)
VK_PROP_TEMPLATE(VKGoSplinePlus, VKPropID, m_Activate1)
VK_PROP_TEMPLATE(VKGoSplinePlus, VKPropReal, m_Time2)
VK_PROP_TEMPLATE(VKGoSplinePlus, VKPropID, m_Activate2)
VK_PROP_TEMPLATE(VKGoSplinePlus, VKPropReal, m_Time3)
VK_PROP_TEMPLATE(VKGoSplinePlus, VKPropID, m_Activate3)
VK_PROP_TEMPLATE(VKGoSplinePlus, VKPropReal, m_Time4)
VK_PROP_TEMPLATE(VKGoSplinePlus, VKPropID, m_Activate4)

namespace {

// The size of one stored key, the twelve floats that Load reads at a time. It must change together
// with that record, because Load uses it to test the count against the chunk.
constexpr int32_t kKeyBytes = 48;

// The outgoing (D0) or incoming (S1) tangent at P of a key with tension t,
// continuity c and bias b, from its neighbours Pp and Pn:
// 0.5 * (wa * (P - Pp) + wb * (Pn - P)).
VKVect Tangent(const VKSplineControl &k, const VKVect &Pp, const VKVect &P, const VKVect &Pn, bool outgoing) {
  // With tension, continuity and bias all 0 both weights are 1 and the tangent is half of Pn - Pp.
  // Tension 1 makes t zero and with it the tangent.
  float t = 1.0f - k.tension, c = k.continuity, b = k.bias;
  float wa, wb;
  if (outgoing) {
    // The two cases differ only in the sign of c, so with continuity 0 the curve leaves a key with
    // the tangent it arrived with. Any other continuity can put a corner there.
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
  // The old keys go first, so a load that returns early for a count below 1 leaves p null.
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
  // Without this test a self-copy would free the very keys it is about to read.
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
  // Whole turns are dropped, so 2.25 becomes 0.25. On a closed spline 1.0 becomes 0 and lands on
  // the first key again; on an open one it is kept, so that the end can be reached.
  float u = (!closed && t == 1.0f) ? 1.0f : t - truncf(t);
  index = 0;
  frac = 0.0f;
  if (num < 1 || !p) return;
  while (index + 1 <= num - 1 && p[index + 1].time < u) index++;
  // The last key has no successor, so its segment runs up to 1.0. With that key at 0.75, u = 0.9
  // gives (0.9 - 0.75) / 0.25 = 0.6.
  float t1 = index + 1 < num ? p[index + 1].time : 1.0f;
  float t0 = p[index].time;
  // Two keys with the same time leave frac at 0 instead of dividing by zero.
  if (t1 - t0 > 0.0f) frac = (u - t0) / (t1 - t0);
}

void VKPropSpline::GetPosition(float t, const VKMatrix &base, VKMatrix &out) const {
  if (num < 3 || !p) return;
  int i;
  float s;
  TimeToIndex(t, i, s);
  // Neighbours wrap round at both ends, for open splines too; the tangent tests below decide
  // whether a wrapped one may shape the curve.
  int prev = i == 0 ? num - 1 : i - 1;
  int next = i == num - 1 ? 0 : i + 1;
  int next2 = next == num - 1 ? 0 : next + 1;
  VKVect Pp, P0, P1, P2;
  base.Trf(p[prev].pos, Pp);
  base.Trf(p[i].pos, P0);
  base.Trf(p[next].pos, P1);
  base.Trf(p[next2].pos, P2);
  VKVect D0, S1;
  // On an open spline the key before the first and the one after the last are not real neighbours,
  // so D0 or S1 is not computed there.
  if (closed || i != 0) D0 = Tangent(p[i], Pp, P0, P1, true);
  if (closed || next != num - 1) S1 = Tangent(p[next], P0, P1, P2, false);
  float s2 = s * s, s3 = s2 * s;
  // Cubic Hermite weights. At s = 0 only h00 is 1 and the result is P0, at s = 1 only h01 is 1 and
  // it is P1. At s = 0.5 they are h00 = h01 = 0.5, h10 = 0.125 and h11 = -0.125.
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
  // A bad index leaves a and b as the caller set them.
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
  // The new array is complete before the old one is freed, so a failed allocation returns -1 with
  // the keys unchanged.
  VKSplineControl *a = new (std::nothrow) VKSplineControl[n + 1];
  if (!a) return -1;
  // Keys from index on move up by one. With three keys and index 1 the old 0, 1, 2 go to 0, 2, 3
  // and slot 1 is left for the new key.
  for (int k = 0; k < n; k++) a[k < index ? k : k + 1] = p[k];
  VKSplineControl &key = a[index];
  key = VKSplineControl{};
  key.pos = pos;
  if (index > 0) key.rot = a[index - 1].rot;
  // Freed only now, since pos may refer to a key in the old array.
  Free();
  p = a;
  num = n + 1;
  return index;
}

void VKPropSpline::DeletePoint(int index) {
  // At least three keys must remain, the fewest for which GetPosition gives a frame.
  if (num < 4 || index < 0 || index >= num) return;
  for (int k = index; k + 1 < num; k++) p[k] = p[k + 1];
  // The array is not reallocated; the slot past the end is left over until Free.
  num--;
}

// --- the spline brick and the spline movers ---------------------------------------

VKSpline::~VKSpline() = default;
VKBrickFactory *VKSpline::GetBrickFactory() { return &VKSplineFactoryInstance; }
VKBrickFactory *VKSpline::Factory() { return &VKSplineFactoryInstance; }

namespace {

// Null unless t is a template of the spline class or one derived from it; the type tests must come
// before the cast.
VKSplineProps *SplineTemplate(VKBaseProps *t) {
  return t && t->GetMainType() == VK_MAINTYPE_BRICK && t->IsDerivedFrom(VKSplineFactoryInstance.m_nType)
             ? static_cast<VKSplineProps *>(t)
             : nullptr;
}

}  // namespace

// The result points into the template, so the caller must neither free it nor keep it beyond the
// template's life.
const VKPropSpline *VKSpline::Keys() const {
  VKSplineProps *t = SplineTemplate(GetProps());
  return t ? &t->m_Points : nullptr;
}

void VKSpline::GetBoundingBox(VKBox &b) {
  const VKPropSpline *k = Keys();
  if (!k || k->num < 1 || !k->p) {
    VKBrick::GetBoundingBox(b);
    return;
  }
  const VKMatrix &w = GetAbsMatrix();
  VKVect q;
  w.Trf(k->p[0].pos, q);
  // The box starts as the first key's point, so the loop begins at 1. Only keys are stretched
  // over, not the curve between them.
  b.Construct(q);
  for (int32_t i = 1; i < k->num; i++) {
    w.Trf(k->p[i].pos, q);
    b.Stretch(q);
  }
}

void VKSpline::GetPosition(float t, VKMatrix &out) {
  const VKMatrix &w = GetAbsMatrix();
  if (const VKPropSpline *k = Keys()) k->GetPosition(t, w, out);
}

VKGoSpline::VKGoSpline() {
  // VKGoSplineProps sets the same defaults; change both together, or act and template start out
  // different.
  m_nStep = 100;
  m_bRotate = 1;
  m_mtxOffset.MakeIdentity();
}
VKGoSplineProps::VKGoSplineProps() {
  m_nStep = 100;
  m_bRotate = 1;
}
VKActFactory *VKGoSpline::GetActFactory() { return &VKGoSplineFactoryInstance; }
VKActFactory *VKGoSplinePlus::GetActFactory() { return &VKGoSplinePlusFactoryInstance; }

VKSpline *VKGoSpline::Spline() const {
  // Looked up by id at each call, so no pointer to the brick is held from frame to frame.
  VKBase *o = VKBase::GetObj(m_idSpline);
  return o && o->GetMainType() == VK_MAINTYPE_BRICK && o->IsDerivedFrom(VKSplineFactoryInstance.m_nType)
             ? static_cast<VKSpline *>(o)
             : nullptr;
}

// Works out the end parameter and the step, then the offset that Execute adds in each frame. An
// open spline ends at its last key's time, or at its first key's when run backwards; otherwise the
// end is 1 or 0.
void VKGoSpline::OnActivate() {
  bool backwards = m_nStep < 0;
  VKSplineProps *t = SplineTemplate(vkpGame ? vkpGame->GetMapObj(m_idSpline) : nullptr);
  if (t && !t->m_Points.closed && t->m_Points.num >= 1 && t->m_Points.p)
    m_FinishTime = t->m_Points.p[backwards ? 0 : t->m_Points.num - 1].time;
  else
    m_FinishTime = backwards ? 0.0f : 1.0f;
  // The step covers the run from 0, or from 1 backwards, whatever m_StartPos is. An end of 0.8 in
  // 100 steps gives 0.008; backwards an end of 0.2 in -50 steps gives 0.8 / -50 = -0.016.
  if (m_nStep > 0)
    m_TimeDelta = m_FinishTime / (float)m_nStep;
  else if (m_nStep == 0)
    m_TimeDelta = 0.0f;
  else
    m_TimeDelta = (1.0f - m_FinishTime) / (float)m_nStep;
  m_Time = m_StartPos;
  if (!backwards && m_Time > m_FinishTime) m_Time = m_FinishTime;
  if (backwards && m_Time < m_FinishTime) m_Time = m_FinishTime;

  // Reset on each activation, so that the early return below does not leave the offset of an
  // earlier run.
  m_mtxOffset.MakeIdentity();
  VKBrick *owner = GetOwner();
  VKSpline *spline = Spline();
  if (!owner || !spline || m_bRelative == 0) return;
  VKMatrix w;
  owner->CopyAbsMatrix(w);
  VKMatrix s0, inv;
  // GetPosition leaves its output alone when there are fewer than 3 keys, so the frame needs a
  // defined value first.
  s0.MakeIdentity();
  spline->GetPosition(0.0f, s0);
  inv.Invert(s0);
  // Undoes the spline's rotation at parameter 0, so that Execute gives the owner its own
  // orientation back there. The position is a plain difference: an owner at x 12 with the spline
  // starting at x 10 stays 2 ahead all along.
  m_mtxOffset.Multiply3x3(inv, w);
  m_mtxOffset.t.x = w.t.x - s0.t.x;
  m_mtxOffset.t.y = w.t.y - s0.t.y;
  m_mtxOffset.t.z = w.t.z - s0.t.z;
}

void VKGoSpline::Execute() {
  VKSpline *spline = Spline();
  // Without a spline the time stands still too, so the run does not finish.
  if (!spline) return;
  VKBrick *owner = GetOwner();
  const VKPropSpline *keys = spline->Keys();
  // A spline of fewer than 3 keys gives no frame: the owner stays where it
  // is while the run goes on.
  if (owner && keys && keys->num >= 3) {
    VKMatrix s;
    s.MakeIdentity();
    spline->GetPosition(m_Time, s);
    VKMatrix m;
    if (m_bRotate == 0) {
      owner->CopyAbsMatrix(m);
    } else if (m_bRotate == 2) {
      // Without a step there is no look-ahead: the orientation stays.
      owner->CopyAbsMatrix(m);
      if (m_nStep != 0) {
        // Half a step, negative for a backwards run, which turns the direction round with the
        // travel.
        float h = 0.5f / (float)m_nStep;
        VKMatrix q;
        q.MakeIdentity();
        VKVect d;
        // Looking ahead in the first half and back in the second keeps a forward run's second
        // sample within 0..1. With 100 steps, time 1 is compared with 0.995 and not with a point
        // past the end.
        if (m_Time < 0.5f) {
          spline->GetPosition(m_Time + h, q);
          d = q.t - s.t;
        } else {
          spline->GetPosition(m_Time - h, q);
          d = s.t - q.t;
        }
        m.MakeIdentity();
        m.LookAt(d);
      }
    } else {
      m = s;
      m.Multiply3x3(s, m_mtxOffset);
    }
    m.t.x = s.t.x + m_mtxOffset.t.x;
    m.t.y = s.t.y + m_mtxOffset.t.y;
    m.t.z = s.t.z + m_mtxOffset.t.z;
    owner->SetRelMatrix(m);
    owner->InvalidatePos();
  }
  m_Time += m_TimeDelta;
  bool forwards = m_TimeDelta >= 0.0f;
  // The comparison is strict, so the end itself is still shown. With 4 steps to 1.0 the owner is
  // placed at 0, 0.25, 0.5, 0.75 and 1, and the run finishes after that fifth frame. A zero step
  // never gets past the end.
  bool finished = forwards ? m_Time > m_FinishTime : m_Time < m_FinishTime;
  if (!finished) return;
  if (m_bLoop == 0) Request(m_OnFinish, 1, 0, 1, 1);
  // A new round starts from the end of the range, not from m_StartPos.
  m_Time = forwards ? 0.0f : 1.0f;
}

void VKGoSplinePlus::OnActivate() {
  VKGoSpline::OnActivate();
  // The base call must come first, as it sets m_TimeDelta. Starting one step before 0 lets a
  // trigger at time 0 fire in the first frame of a forward run.
  m_LastTime = -m_TimeDelta;
}

bool VKGoSplinePlus::Crossed(float x) const {
  float t = m_Time, l = m_LastTime;
  // The step covers l exclusive to t inclusive, so a trigger fires once: going 0.25 to 0.5 fires x
  // = 0.5, and the next step does not. After a wrap t is below l and x <= t is enough, so going
  // from 1 to 0 fires x = 0.
  if (m_TimeDelta > 0.0f) return x <= t && (l < x || t < l);
  return t <= x && (x < l || l < t);
}

void VKGoSplinePlus::Execute() {
  // Moves m_Time on first; the triggers are then tested against the step just made.
  VKGoSpline::Execute();
  const VKGoSplinePlusProps *t = &VKTemplateOf<VKGoSplinePlusProps>(this, VKGoSplinePlusFactoryInstance);
  const std::pair<float, int32_t> triggers[4] = {
      {t->m_Time1, t->m_Activate1}, {t->m_Time2, t->m_Activate2}, {t->m_Time3, t->m_Activate3}, {t->m_Time4, t->m_Activate4}};
  for (const auto &[time, id] : triggers)
    if (Crossed(time)) Request(id, 1, 0, 0, 1);
  // Updated only after all four tests, which need the previous value.
  m_LastTime = m_Time;
}
