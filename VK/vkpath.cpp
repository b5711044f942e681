// Paths and path following.
#include "VK/vkpath.h"

#include <cmath>

#include "VK/vkgame.h"

namespace {

// The integer part of a float toward zero as a 64-bit index, limited to a
// range no path reaches so that the conversion is always defined; 0 for
// not-a-number.
int64_t TruncIndex(float t) {
  if (std::isnan(t)) return 0;
  if (t > 1e15f) return (int64_t)1e15;
  if (t < -1e15f) return -(int64_t)1e15;
  return (int64_t)t;
}

// C++'s % takes the sign of the dividend, so negative remainders are shifted up: i = -1 with n = 4
// gives -1, then 3. n must not be 0.
int64_t Wrap(int64_t i, int64_t n) {
  int64_t r = i % n;
  return r < 0 ? r + n : r;
}

// The uniform Catmull-Rom combination of four points at fraction f.
void CatmullRom(const VKVect &p0, const VKVect &p1, const VKVect &p2, const VKVect &p3, float f, VKVect &out) {
  float f2 = f * f, f3 = f2 * f;
  // The four weights sum to 1. At f = 0 only w1 is non-zero and at f = 1 only w2, so the curve
  // passes through p1 and p2; p0 and p3 only shape the bend.
  float w0 = (-f3 + 2.0f * f2 - f) / 2.0f;
  float w1 = (3.0f * f3 - 5.0f * f2 + 2.0f) / 2.0f;
  float w2 = (-3.0f * f3 + 4.0f * f2 + f) / 2.0f;
  float w3 = (f3 - f2) / 2.0f;
  out.x = w0 * p0.x + w1 * p1.x + w2 * p2.x + w3 * p3.x;
  out.y = w0 * p0.y + w1 * p1.y + w2 * p2.y + w3 * p3.y;
  out.z = w0 * p0.z + w1 * p1.z + w2 * p2.z + w3 * p3.z;
}

float Dist(const VKVect &a, const VKVect &b) { return (a - b).GetLength(); }

}  // namespace

int VKPathShape::SplinePosition(float &t, VKVect &out) const {
  if (n < 1 || !pts) return 0;
  int64_t i = TruncIndex(t);
  // Truncation rounds toward zero, so a negative t needs one less to keep the fraction from going
  // negative: t = -0.25 gives i = -1 and f = 0.75.
  if (t < 0.0f) i -= 1;
  float f = t - (float)i;
  int64_t i0 = i - 1, i1 = i, i2 = i + 1, i3 = i + 2;
  int flag = 0;
  if (closed) {
    i0 = Wrap(i0, n);
    i2 = Wrap(i2, n);
    i3 = Wrap(i3, n);
    // Only a wrapped i1 rewrites t and sets the flag; wrapped neighbours are normal near the seam.
    // With n = 4, t = 4.25 becomes 0.25.
    if (i1 < 0 || i1 >= n) {
      i1 = Wrap(i1, n);
      t = (float)i1 + f;
      flag = 1;
    }
  } else {
    i0 = VKClampIndex<int64_t>(i0, n);
    i2 = VKClampIndex<int64_t>(i2, n);
    i3 = VKClampIndex<int64_t>(i3, n);
    // Between -1 and 0, t and f are kept and the clamped neighbours shape the result. Further out
    // f becomes 0, which yields the first point exactly; the branch for i >= n does the same with
    // the last point.
    if (i < 0) {
      i1 = 0;
      flag = 1;
      if (i < -1) {
        f = 0.0f;
        t = -1.0f;
      }
    } else if (i >= n) {
      t = (float)n;
      f = 0.0f;
      i1 = n - 1;
      flag = 1;
    }
  }
  CatmullRom(pts[i0], pts[i1], pts[i2], pts[i3], f, out);
  return flag;
}

int VKPathShape::SplineStep(float &t, float dist, VKVect &out, const VKMatrix &W) const {
  if (n < 1 || !pts) return 0;
  float step = 0.1f;
  float u = t + step;
  VKVect P;
  int64_t i1 = 0;
  float f = 0.0f;
  int flag = 0;
  // Each pass but the last rescales the step by wanted over measured distance. If 0.1 covers 0.5
  // and dist is 2, the next step is 0.4. The chord approximates the arc, hence the second
  // correction; out must keep the starting point until the loop is done.
  for (int pass = 0; pass < 3; pass++) {
    int64_t i = TruncIndex(u);
    f = u - (float)i;
    int64_t idx[4] = {i - 1, i, i + 1, i + 2};
    flag = 0;
    VKVect q[4];
    for (int k = 0; k < 4; k++) {
      int64_t j = closed ? Wrap(idx[k], n) : VKClampIndex<int64_t>(idx[k], n);
      // Any of the four indices counts here, unlike in SplinePosition, so an open path reports 1
      // even on its first segment, where i - 1 is clamped.
      if (j != idx[k]) flag = 1;
      idx[k] = j;
      // The points are placed before the chord is measured, so dist is in the units of W's space,
      // not the path's local ones.
      W.Trf(pts[j], q[k]);
    }
    i1 = idx[1];
    CatmullRom(q[0], q[1], q[2], q[3], f, P);
    if (pass < 2) {
      // A chord of length 0 gives no new scale; the step stays.
      float chord = Dist(P, out);
      if (chord > 0.0f) step = step * dist / chord;
      u = t + step;
    }
  }
  out.x = P.x;
  out.y = P.y;
  out.z = P.z;
  t = (float)i1 + f;
  return flag;
}

void VKPathShape::Position(float t, const VKMatrix &W, VKVect &pos, VKVect &dir) const {
  if (n < 2 || !pts) {
    // Without a segment: the one point (or the frame's origin), no direction.
    VKVect p = n == 1 && pts ? pts[0] : VKVect{};
    W.Trf(p, pos);
    dir.x = dir.y = dir.z = 0.0f;
    return;
  }
  int64_t s;
  float f;
  // Without this case the end of an open path would wrap to segment 0 and jump back to the start.
  if (!closed && t == 1.0f) {
    s = n - 1;
    f = 0.0f;
  } else {
    int64_t segs = closed ? n : n - 1;
    // Four open points make three segments, so t = 0.5 gives x = 1.5: halfway along segment 1.
    // Closed, there are four, the last joining point 3 to point 0.
    float x = t * (float)segs;
    s = TruncIndex(x);
    f = x - (float)s;
    s = Wrap(s, segs);
  }
  int64_t a = s + 1;
  if (a == n) a = 0;
  int64_t b = a + 1;
  if (b == n) b = 0;
  VKVect P0, P1, P2;
  W.Trf(pts[s], P0);
  W.Trf(pts[a], P1);
  W.Trf(pts[b], P2);
  VKVect d1 = P1 - P0, d2 = P2 - P1;
  // An open path has no closing segment. At the end point (a == 0) the direction comes from the
  // last segment; on the last segment (b == 0) it stays constant instead of turning toward the
  // first point.
  if (!closed) {
    if (a == 0) {
      VKVect Pb;
      W.Trf(pts[s - 1], Pb);
      d1 = P0 - Pb;
    } else if (b == 0) {
      d2 = d1;
    }
  }
  pos.x = P0.x + f * d1.x;
  pos.y = P0.y + f * d1.y;
  pos.z = P0.z + f * d1.z;
  // The blend reaches d2 at the end of the segment, which is the next segment's d1, so the
  // direction does not jump at a corner.
  float g = 1.0f - f;
  dir.x = g * d1.x + f * d2.x;
  dir.y = g * d1.y + f * d2.y;
  dir.z = g * d1.z + f * d2.z;
}

VKVect VKPathShape::Closest(const VKMatrix &W, const VKVect &p, float *dist2, int32_t *index) const {
  VKVect best = W.t;
  int32_t bestIndex = -1;
  float bestDist = 10000000.0f;
  if (n >= 1 && pts) {
    W.Trf(pts[0], best);
    bestIndex = 0;
    bool found = false;
    for (int32_t i = 0; i < n; i++) {
      VKVect q;
      W.Trf(pts[i], q);
      float d = (q - p).GetLength2();
      if (d < bestDist) {
        bestDist = d;
        best = q;
        bestIndex = i;
        found = true;
      }
    }
    // The first point was chosen by default, so its real distance replaces the search limit.
    if (!found) bestDist = (best - p).GetLength2();
  }
  if (dist2) *dist2 = bestDist;
  if (index) *index = bestIndex;
  return best;
}

bool VKPathShape::Bound(const VKMatrix &W, VKBox &box) const {
  if (n < 1 || !pts) return false;
  VKVect q;
  W.Trf(pts[0], q);
  box.Construct(q);
  for (int32_t i = 1; i < n; i++) {
    W.Trf(pts[i], q);
    box.Stretch(q);
  }
  return true;
}

float VKPathShape::SplineLength(float step) const {
  float end = (float)(closed ? n : n - 1);
  float u0 = 0.0f;
  VKVect prev, P;
  SplinePosition(u0, prev);
  float length = 0.0f;
  // A step too small to advance the parameter ends the walk.
  for (float u = step; u <= end && u + step != u; u += step) {
    // SplinePosition may rewrite its argument. On a closed path u = n would come back as 0 and the
    // walk would start over, so it gets a copy.
    float v = u;
    SplinePosition(v, P);
    length += Dist(P, prev);
    prev = P;
  }
  // Adds the remainder when the step does not divide the range: with end 2 and step 0.75 the
  // samples are 0, 0.75 and 1.5, then 2.
  float v = end;
  SplinePosition(v, P);
  return length + Dist(P, prev);
}

std::vector<VKVect> VKPathShape::Resample(float step, float spacing, bool closedCount) const {
  std::vector<VKVect> out;
  if (n < 2 || !pts || !(step > 0.0f) || !(spacing > 0.0f)) return out;
  float end = (float)(closed ? n : n - 1);
  float length = SplineLength(step);
  // A count beyond any editable path is cut (it could only come from a
  // spacing far below the sampling step).
  float count = std::floor(length / spacing);
  if (!(count < 65536.0f)) count = 65536.0f;
  int32_t k = (int32_t)count;
  // Length 10 and spacing 3 give k = 3 and gaps of 2.5. An open path gets 4 points after the
  // first, the last at its end; a closed one gets 3, the fourth gap leading back to the first
  // point.
  float seg = length / (float)(k + 1);
  int32_t more = closedCount ? k : k + 1;
  float u = 0.0f, v = 0.0f;
  VKVect prev, P;
  SplinePosition(v, prev);
  out.push_back(prev);
  for (int32_t j = 0; j < more; j++) {
    // Each point lands on the first sample at or past seg, and the excess is not carried over, so
    // spacing is only as fine as the sampling step.
    float acc = 0.0f;
    P = prev;
    // Ends at the path's end parameter, where further chords would be 0.
    while (acc < seg && u < end && u + step != u) {
      u += step;
      v = u;
      SplinePosition(v, P);
      acc += Dist(P, prev);
      prev = P;
    }
    out.push_back(P);
  }
  return out;
}

// --- the path brick and the path follower -------------------------------------

VKPathFactory VKPathFactoryInstance;
VK_PROP(VKPath, VKPropVectList, m_Points)
VK_PROP(VKPath, VKPropIntList, m_bClosed)
VK_PROP(VKPath, VKPropIntList, m_bAbsolute)

VKGoPathFactory VKGoPathFactoryInstance("VKGoPath");
VK_PROP(VKGoPath, VKPropInt, m_nStep)
VK_PROP(VKGoPath, VKPropIntList, m_bLoop)
VK_PROP(VKGoPath, VKPropIntList, m_bRotate)
VK_PROP(VKGoPath, VKPropID, m_idPath)
VK_PROP(VKGoPath, VKPropID, m_OnFinish)
VK_PROP(VKGoPath, VKPropInt, m_InitPos)

namespace {

// The two default points, (0, 0, 0) and (0, 0, 10).
void DefaultPoints(VKPropVectList &points) {
  points.Reset(2);
  points[1].z = 10.0f;
}

}  // namespace

// Both type checks must come before the static_cast, which verifies nothing itself.
VKPath *VKGetPath(int32_t id) {
  VKBase *o = VKBase::GetObj(id);
  if (!o || o->GetMainType() != VK_MAINTYPE_BRICK || !o->IsDerivedFrom(VKPathFactoryInstance.m_nType)) return nullptr;
  return static_cast<VKPath *>(o);
}

VKPath::VKPath() { DefaultPoints(m_Points); }
VKPath::~VKPath() = default;
VKPathProps::VKPathProps() { DefaultPoints(m_Points); }
VKBrickFactory *VKPath::GetBrickFactory() { return &VKPathFactoryInstance; }
VKBrickFactory *VKPath::Factory() { return &VKPathFactoryInstance; }

// The shape borrows the point array rather than copying it, so it must not be kept across a resize
// of m_Points.
VKPathShape VKPath::Shape() const { return VKPathShape{m_Points.m_pArray, m_Points.m_nCount, m_bClosed != 0}; }

namespace {

// The path template of a path brick (its own class), or null.
VKPathProps *PathTemplate(VKPath *p) {
  VKBrickProps *t = p->GetProps();
  return t && t->IsDerivedFrom(VKPathFactoryInstance.m_nType) ? static_cast<VKPathProps *>(t) : nullptr;
}

}  // namespace

void VKPath::OnActivate() {
  if (m_bAbsolute == 0) return;
  const VKMatrix &w = GetAbsMatrix();
  const VKPropVectList *src = &m_Points;
  if (VKPathProps *t = PathTemplate(this)) src = &t->m_Points;
  int32_t n = m_Points.m_nCount < src->m_nCount ? m_Points.m_nCount : src->m_nCount;
  for (int32_t i = 0; i < n && m_Points.m_pArray; i++) {
    VKVect p = (*src)[i];
    w.Trf(p, p);
    m_Points[i] = p;
  }
  // This has to follow the loop, which still needs the old placement. The points now contain it,
  // and keeping the matrix would apply it twice.
  mtx.m_Value.MakeIdentity();
  InvalidatePos();
  m_bAbsolute = 0;
}

void VKPath::GetBoundingBox(VKBox &b) {
  if (!Shape().Bound(GetAbsMatrix(), b)) VKBrick::GetBoundingBox(b);
}

VKVect VKPath::GetClosest(VKVect p, float *dist2, int32_t *index) {
  return Shape().Closest(GetAbsMatrix(), p, dist2, index);
}

int VKPath::GetSplinePosition(float &t, VKVect &out) { return Shape().SplinePosition(t, out); }

int VKPath::GetSplinePosition(float &t, float dist, VKVect &out) {
  return Shape().SplineStep(t, dist, out, GetAbsMatrix());
}

int VKPath::GetPosition(float t, VKVect &pos, VKVect &dir) {
  Shape().Position(t, GetAbsMatrix(), pos, dir);
  return 1;
}

// Samples the instance's points but writes to the template, leaving the instance's own list as it
// was. The template's closed flag decides the point count.
void VKPath::Divide(float step, float spacing) {
  VKPathProps *t = PathTemplate(this);
  if (!t || t->m_Points.m_nCount < 2) return;
  std::vector<VKVect> pts = Shape().Resample(step, spacing, t->m_bClosed != 0);
  if (pts.empty()) return;
  t->m_Points.Reset((int32_t)pts.size());
  for (size_t i = 0; i < pts.size(); i++) t->m_Points[(int32_t)i] = pts[i];
}

VKGoPath::VKGoPath() {
  m_nStep = 100;
  m_bRotate = 1;
  mtxOrig.MakeIdentity();
}
VKGoPathProps::VKGoPathProps() {
  m_nStep = 100;
  m_bRotate = 1;
}
VKActFactory *VKGoPath::GetActFactory() { return &VKGoPathFactoryInstance; }

VKPath *VKGoPath::Path() const { return VKGetPath(m_idPath); }

void VKGoPath::OnActivate() {
  // A step count of 100 advances the parameter by 0.01 per frame; zero or less gives 0, so the
  // owner does not progress.
  m_fTimeDelta = m_nStep > 0 ? 1.0f / (float)m_nStep : 0.0f;
  m_Time = 0.0f;
  // Must be read before Step, which overwrites the owner's matrix and builds each placement from
  // this one.
  if (GetOwner()) GetOwner()->GetRelMatrix(mtxOrig);
  VKPath *path = Path();
  if (!path) return;
  VKVect dir;
  path->GetPosition(0.0f, m_StartPos, dir);
  const VKMatrix &w = path->GetAbsMatrix();
  m_StartDir = VKVect{};
  if (path->m_Points.m_nCount >= 2 && path->m_Points.m_pArray) {
    VKVect p0, p1;
    w.Trf3x3(path->m_Points[0], p0);
    w.Trf3x3(path->m_Points[1], p1);
    m_StartDir = p1 - p0;
  }
  // Starting 25 steps into a path of 100 sets the parameter to 0.25 and places the owner at once.
  if (m_InitPos != 0) {
    m_Time = (float)m_InitPos * m_fTimeDelta;
    Step();
  }
}

void VKGoPath::Step() {
  VKPath *path = Path();
  VKBrick *owner = GetOwner();
  if (!path || !owner) return;
  VKVect pos, dir;
  path->GetPosition(m_Time, pos, dir);
  // Starting from the saved matrix each time keeps rounding errors from building up. Only the
  // displacement from the path's start is added, so the owner need not stand on the path.
  VKMatrix m = mtxOrig;
  m.TransR(pos - m_StartPos);
  if (m_bRotate != 0) {
    float pitch, heading, startPitch, startHeading;
    dir.GetAngle(pitch, heading);
    m_StartDir.GetAngle(startPitch, startHeading);
    // Only the change since the start is applied: a start heading of 0.5 and a current one of 0.75
    // turn the owner by 0.25, preserving its original orientation relative to the path.
    m.YRot(heading - startHeading);
    m.XRot(pitch - startPitch);
  }
  owner->SetRelMatrix(m);
  owner->InvalidatePos();
}

void VKGoPath::Execute() {
  if (!Path()) return;
  // The owner is placed before the parameter advances, so the first frame shows the starting
  // parameter.
  Step();
  m_Time += m_fTimeDelta;
  // When looping, the parameter keeps growing past 1 and Position wraps it. Otherwise it is held
  // at exactly 1, which Position maps to the last point of an open path.
  if (m_Time > 1.0f && m_bLoop == 0) {
    m_Time = 1.0f;
    Request(m_OnFinish, 1, 0, 1, 1);
  }
}
