// Swept pair tests of the simple primitive kinds and the root finders.
#include "VK/vkpairs.h"

#include <cmath>

#include "VK/vkbox.h"
#include "VK/vkprim.h"

namespace {

// Finds the first moment of a step, from 0 at the old place to 1 at the current one, at which a
// moving primitive touches a frame primitive that stands still, and writes the contact to the
// VKColiInfo. The tests for points and spheres reduce the mover to a start, a motion and a radius
// that changes evenly, and several hand these to the HF solvers. Shared through info is the best
// result so far: when VKCOLI_HIT is set, a test writes only if its own time is earlier. A pair of
// the wrong kinds leaves info as it was.
const VKVect kXAxis{1.0f, 0.0f, 0.0f, 0.0f};

// Starts recording a hit at t: false when the record already holds one at
// that moment or earlier. The contact points and normals are the caller's.
bool Record(VKColiInfo *info, float t) {
  // The held time counts only while VKCOLI_HIT is set. Call this after all geometric refusals,
  // because a true result has already overwritten the time.
  if ((info->flags & VKCOLI_HIT) && info->time <= t) return false;
  info->flags |= VKCOLI_RECORDED;
  info->time = t;
  info->material_type = 0;
  info->triangle_num = 0;
  return true;
}

void SetContact(VKColiInfo *info, const VKVect &pos, const VKVect &norm) {
  info->attack.cpos = info->sensor.cpos = pos;
  info->attack.cnorm = info->sensor.cnorm = norm;
}

// The moving primitive as a centre and radius at the start and the end of
// the step: a point has radius 0; false for any other kind.
struct Mover {
  VKVect p0, p1;
  float r0 = 0, r1 = 0;
};

bool AsPoint(VKPrim *old, VKPrim *cur, Mover &m) {
  VKPrimPoint *c = VKPrimAs(cur, VKPrimPointFactoryInstance);
  if (!c) return false;
  VKPrimPoint *o = VKPrimAs(old, VKPrimPointFactoryInstance);
  m.p1 = c->p1.m_Value;
  m.p0 = o ? o->p1.m_Value : m.p1;
  m.r0 = m.r1 = 0.0f;
  return true;
}

bool AsSphere(VKPrim *old, VKPrim *cur, Mover &m) {
  VKPrimSphere *c = VKPrimAs(cur, VKPrimSphereFactoryInstance);
  if (!c) return false;
  VKPrimSphere *o = VKPrimAs(old, VKPrimSphereFactoryInstance);
  m.p1 = c->c.m_Value;
  m.r1 = c->r;
  m.p0 = o ? o->c.m_Value : m.p1;
  m.r0 = o ? (float)o->r : m.r1;
  return true;
}

bool AsPointOrSphere(VKPrim *old, VKPrim *cur, Mover &m) { return AsPoint(old, cur, m) || AsSphere(old, cur, m); }

// The three coordinates of a vector by axis number.
float Axis(const VKVect &v, int i) { return i == 0 ? v.x : i == 1 ? v.y : v.z; }
float Min(const VKBox &b, int i) { return i == 0 ? b.minx : i == 1 ? b.miny : b.minz; }
float Max(const VKBox &b, int i) { return i == 0 ? b.maxx : i == 1 ? b.maxy : b.maxz; }

// The triangle helpers' inside test: the coordinate in which the normal is
// largest is dropped and the point is compared with the three edges in the
// other two. A point exactly on an edge line counts on the non-negative
// side with `strict` (k < 0 sets the flag), on the negative side without.
bool InsideTriangle(const VKVect &p1, const VKVect &p2, const VKVect &p3, const VKVect &n, const VKVect &X,
                    bool strict) {
  float ax = std::fabs(n.x), ay = std::fabs(n.y), az = std::fabs(n.z);
  int u, v;
  if (ax <= az && ay <= az) {
    u = 0, v = 1;
  } else if (ax <= ay) {
    u = 0, v = 2;
  } else {
    u = 1, v = 2;
  }
  const VKVect *corner[4] = {&p1, &p2, &p3, &p1};
  bool flags[3];
  for (int e = 0; e < 3; e++) {
    const VKVect &Pi = *corner[e], &Pj = *corner[e + 1];
    // k tells on which side of the edge X lies. For corners (0,0), (1,0), (0,1) the point
    // (0.25,0.25) gives 0.25, 0.5, 0.25, all one side, so it is inside; (1,1) gives -1 for the
    // second edge and falls out. Only equality of the flags counts, so the corners may run either
    // way round.
    float k = (Axis(Pj, u) - Axis(Pi, u)) * (Axis(X, v) - Axis(Pi, v)) -
              (Axis(Pj, v) - Axis(Pi, v)) * (Axis(X, u) - Axis(Pi, u));
    flags[e] = strict ? k < 0.0f : k <= 0.0f;
  }
  return flags[0] == flags[1] && flags[1] == flags[2];
}

// Narrows [t0, t1] to where k*t + m <= 0; false when nothing is left.
bool Narrow(float k, float m, float &t0, float &t1) {
  if (k == 0.0f) return !(m > 0.0f);
  float root = -m / k;
  if (k < 0.0f) {
    if (t1 < root) return false;
    if (t0 < root) t0 = root;
  } else {
    if (root < t0) return false;
    if (root < t1) t1 = root;
  }
  return true;
}

// The face test of HF_TriangleSpheres at one moment.
bool FaceAt(const VKVect &p1, const VKVect &p2, const VKVect &p3, const VKVect &n, const VKVect &c0,
            const VKVect &d, float t, VKVect &Q, VKVect &N) {
  VKVect M = c0 + d * t;
  float sd = n * M - n * p1;
  Q = M - n * sd;
  N = sd >= 0.0f ? n : -n;
  return InsideTriangle(p1, p2, p3, n, Q, false);
}

}  // namespace

// --- root finders ----------------------------------------------------------------

int HF_FindRoots(const VKVect &a, const VKVect &b, float ra, float rb, float &tmin, float &tmax) {
  // Solves |a*t + b| <= ra*t + rb on [0, 1], squared into qa*t*t + qb*t + qc <= 0. With a =
  // (10,0,0), b = (-5,0,0), ra = 0, rb = 1 the terms are 100, -100 and 24, the roots 0.4 and 0.6,
  // and these become tmin and tmax.
  float qa = a * a - ra * ra;
  float qb = 2.0f * (a * b - ra * rb);
  float qc = b * b - rb * rb;
  tmin = 0.0f;
  tmax = 1.0f;
  if (qa == 0.0f) {
    if (qb == 0.0f) return qc <= 0.0f;
    float t = -qc / qb;
    if (qb > 0.0f) {
      if (t < tmax) tmax = t;
      return tmin <= t;
    }
    if (tmin < t) tmin = t;
    return t <= tmax;
  }
  float disc = qb * qb - 4.0f * qa * qc;
  if (disc < 0.0f) return qa <= 0.0f;
  float s = sqrtf(disc);
  float t1 = (-qb - s) / (2.0f * qa);
  float t2 = (-qb + s) / (2.0f * qa);
  if (qa > 0.0f) {
    if (tmin < t1) tmin = t1;
    if (t2 < tmax) tmax = t2;
    return t1 <= 1.0f && 0.0f <= t2;
  }
  // Inside outside the roots; here t2 <= t1.
  if (tmin <= t2) {
    // Overlap at the start ends at t2 only if the second stretch, from t1, begins after the step;
    // otherwise tmax stays 1 and the gap between is passed over.
    if (tmax < t1 && t2 <= tmax) tmax = t2;
    return 1;
  }
  if (tmin <= t1) tmin = t1;
  return t1 <= tmax;
}

int HF_PointSpheres(const VKVect &c, const VKVect &p, const VKVect &d, float r, float dr, float &tmin, float &tmax,
                    VKVect &outCentre, VKVect &outOffset) {
  // Turns the moving centre p into a path relative to the fixed point c. outOffset leads from c to
  // that centre at tmin and is not normalized; both outputs stay untouched without a hit.
  VKVect rel = p - c;
  int found = HF_FindRoots(d, rel, dr, r, tmin, tmax);
  if (found) {
    outCentre = c;
    outOffset = rel + d * tmin;
  }
  return found;
}

int HF_SectionSpheres(const VKVect &p1, const VKVect &p2, const VKVect &c, const VKVect &d, float r, float dr,
                      float &tmin, float &tmax, VKVect &outPos, VKVect &outNorm, float &u) {
  VKVect s = p2 - p1, w = c - p1;
  float L = s * s;
  if (!(L > 0.0f)) {
    u = 0.0f;
    return HF_PointSpheres(p1, c, d, r, dr, tmin, tmax, outPos, outNorm);
  }
  float ud = (s * d) / L, u0 = (s * w) / L;
  // With the parts along the section taken out, the distance to its endless line remains, and
  // HF_FindRoots gives the time spent within the radius. The position along the section is u0 +
  // ud*t.
  VKVect dperp = d - s * ud, wperp = w - s * u0;
  if (!HF_FindRoots(dperp, wperp, dr, r, tmin, tmax)) return 0;
  float u1 = u0 + ud * tmin, u2 = u0 + ud * tmax;
  // u moves evenly, so both values beyond one end mean no contact. This also rules out a zero
  // divisor below: a u that stands still outside [0, 1] has u1 == u2 and is refused here.
  if ((u1 < 0.0f && u2 < 0.0f) || (u1 > 1.0f && u2 > 1.0f)) return 0;
  // Outside [0, 1] along the segment: the moment the centre crosses the end plane.
  if (u1 < 0.0f || u1 > 1.0f) tmin = (((u1 < 0.0f ? p1 : p2) - c) * s) / (d * s);
  if (u2 < 0.0f || u2 > 1.0f) tmax = (((u2 < 0.0f ? p1 : p2) - c) * s) / (d * s);
  u = u0 + ud * tmin;
  outPos = p1 + s * u;
  outNorm = (c + d * tmin) - outPos;
  return 1;
}

void HF_CalcTriNormal(VKVect &n, const VKVect &p1, const VKVect &p2, const VKVect &p3) {
  n.CrossProduct(p1 - p3, p3 - p2);
  n.Normalize();
}

int HF_TriangleSection(const VKVect &p1, const VKVect &p2, const VKVect &p3, const VKVect &n, const VKVect &A,
                       const VKVect &B, VKColiInfo *info) {
  float e = n * (A - B);
  if (e == 0.0f) return 0;
  float f = n * (A - p1);
  // The range check on f before the division ensures 0 <= t <= 1 whichever side A is on. With A 3
  // above the plane and B 1 below, e = 4, f = 3 and t = 0.75.
  if (e > 0.0f) {
    if (f < 0.0f || f > e) return 0;
  } else {
    if (f > 0.0f || f < e) return 0;
  }
  float t = f / e;
  if ((info->flags & VKCOLI_HIT) && info->time <= t) return 0;
  VKVect X = A + (B - A) * t;
  if (!InsideTriangle(p1, p2, p3, n, X, true)) return 0;
  info->flags |= VKCOLI_RECORDED;
  info->time = t;
  info->section_rate = t;
  SetContact(info, X, n);
  return 1;
}

int HF_TriangleSpheres(const VKVect &p1, const VKVect &p2, const VKVect &p3, const VKVect &n, const VKVect &c0,
                       const VKVect &d, float r, float dr, VKColiInfo *info) {
  // The slab of the plane thickened by the radius.
  float s0 = n * c0 - n * p1, nd = n * d;
  float t0 = 0.0f, t1 = 1.0f;
  // The centre's height s0 + nd*t must stay within r + dr*t on the normal's side, and the next
  // line asks the same for the other side. s0 = 3, nd = -4, r = 1, dr = 0 gives t0 = 0.5, and the
  // second call leaves t1 at 1.
  if (!Narrow(nd - dr, s0 - r, t0, t1)) return 0;
  if (!Narrow(-nd - dr, -s0 - r, t0, t1)) return 0;

  // The face at the two ends of the slab interval.
  VKVect Q, N, Q1, N1;
  bool inside0 = FaceAt(p1, p2, p3, n, c0, d, t0, Q, N);
  // t1 matters only for a touch that begins at 0, so after a face touch at a later t0 the second
  // test is left out and inside1 is just set.
  bool inside1 = inside0 && t0 != 0.0f ? true : FaceAt(p1, p2, p3, n, c0, d, t1, Q1, N1);
  bool found = inside0 || inside1;
  VKVect contact = Q, normal = N;
  if (inside1 && !inside0) {
    t0 = t1;
    contact = Q1;
    normal = N1;
  } else if (inside0 && !inside1) {
    // Reached only with t0 == 0: the centre starts over the face and is off it at t1. The interval
    // shrinks to 0 and the separation rule below refuses it.
    t1 = t0;
  }

  // The vertices and edges, when the face was not touched at first.
  if (!inside0) {
    auto take = [&](float ta, float tb, const VKVect &pos, const VKVect &norm) {
      if (!found || ta < t0) {
        t0 = ta;
        contact = pos;
        normal = norm;
      }
      if (!found || tb > t1) t1 = tb;
      found = true;
    };
    float ta, tb, u;
    VKVect pos, norm;
    for (const VKVect *v : {&p1, &p2, &p3})
      if (HF_PointSpheres(*v, c0, d, r, dr, ta, tb, pos, norm)) take(ta, tb, pos, norm);
    const VKVect *edges[3][2] = {{&p1, &p2}, {&p2, &p3}, {&p3, &p1}};
    for (auto &e : edges)
      if (HF_SectionSpheres(*e[0], *e[1], c0, d, r, dr, ta, tb, pos, norm, u)) take(ta, tb, pos, norm);
  }

  if (!found) return 0;
  if (t0 == 0.0f && t1 < 1.0f) return 0;  // touching at the start and separating
  if ((info->flags & VKCOLI_HIT) && info->time <= t0) return 0;
  if (normal * normal != 1.0f) normal.Normalize();
  info->flags |= VKCOLI_RECORDED;
  info->time = t0;
  info->attack.cpos = info->sensor.cpos = contact;
  info->sensor.cnorm = normal;
  info->attack.cnorm = -normal;
  // The sphere already touches and may reach through the plane, so its own contact is put on its
  // surface, r from the start centre towards the contact.
  if (t0 == 0.0f) {
    VKVect toward = contact - c0;
    toward.Normalize();
    info->attack.cpos = c0 + toward * r;
  }
  return 1;
}

// --- tests -------------------------------------------------------------------------

void VKCP_PointXPoint(VKPrim *frame, VKPrim *old, VKPrim *cur, VKColiInfo *info) {
  VKPrimPoint *q = VKPrimAs(frame, VKPrimPointFactoryInstance);
  Mover m;
  if (!q || !AsPoint(old, cur, m)) return;
  const VKVect &Q = q->p1.m_Value;
  float t = 0.0f;
  VKVect X = m.p1;
  if (old) {
    VKVect D = m.p1 - m.p0;
    if (D.x != 0.0f || D.y != 0.0f || D.z != 0.0f) {
      float ax = std::fabs(D.x), ay = std::fabs(D.y), az = std::fabs(D.z);
      int i = ay < ax && az < ax ? 0 : az < ay && ax <= ay ? 1 : 2;
      t = (Axis(Q, i) - Axis(m.p0, i)) / Axis(D, i);
      if (t < 0.0f || t > 1.0f) return;
    }
    X = m.p0 + D * t;
  }
  if (X.x != Q.x || X.y != Q.y || X.z != Q.z) return;
  if (!Record(info, t)) return;
  // Two coinciding points give no direction, so a fixed axis stands in as the normal.
  SetContact(info, Q, kXAxis);
}

void VKCP_SphereXPointSphere(VKPrim *frame, VKPrim *old, VKPrim *cur, VKColiInfo *info) {
  VKPrimSphere *sphere = VKPrimAs(frame, VKPrimSphereFactoryInstance);
  Mover m;
  if (!sphere || !AsPointOrSphere(old, cur, m)) return;
  const VKVect &M = sphere->c.m_Value;
  float R = sphere->r;
  VKVect d = m.p1 - m.p0;
  float dr = m.r1 - m.r0, tmin, tmax;
  if (!HF_FindRoots(d, m.p0 - M, dr, m.r0 + R, tmin, tmax)) return;
  // Contact at the start that ends within the step is a separation and is not reported; contact
  // that lasts the whole step is reported at 0.
  if (tmin == 0.0f && tmax < 1.0f) return;
  float t = tmin;
  if (!Record(info, t)) return;
  VKVect Pc = m.p0 + d * t;
  float rc = m.r0 + dr * t;
  VKVect n = Pc - M;
  n.Normalize();
  info->sensor.cnorm = n;
  // Each side gets the point on its own surface. A sphere of radius 1 going from x = 10 to 0 meets
  // one of radius 2 at the origin at t = 0.7: its centre is at 3 and both points are at x = 2.
  info->sensor.cpos = M + n * R;
  info->attack.cnorm = -n;
  info->attack.cpos = Pc - n * rc;
}

void VKCP_SectionXPoint(VKPrim *frame, VKPrim *old, VKPrim *cur, VKColiInfo *info) {
  VKPrimSection *sect = VKPrimAs(frame, VKPrimSectionFactoryInstance);
  Mover m;
  if (!sect || !AsPoint(old, cur, m)) return;
  const VKVect &S1 = sect->p1.m_Value;
  VKVect s = sect->p2.m_Value - S1, d = m.p1 - m.p0;
  const VKVect &P0 = m.p0;

  // The moment the point crosses the section's line.
  float cz = d.x * s.y - s.x * d.y, cy = d.x * s.z - s.x * d.z, cx = d.y * s.z - s.y * d.z;
  float t;
  // The crossing is solved in the coordinate plane with the largest divisor. With all three at 0
  // the point stands still, moves parallel to the section, or the section has no length, and the
  // point's start is tested.
  if (std::fabs(cy) < std::fabs(cz) && std::fabs(cx) < std::fabs(cz))
    t = ((S1.x - P0.x) * s.y + (P0.y - S1.y) * s.x) / cz;
  else if (std::fabs(cx) < std::fabs(cy))
    t = ((S1.x - P0.x) * s.z + (P0.z - S1.z) * s.x) / cy;
  else if (std::fabs(cx) > 0.0f)
    t = ((S1.y - P0.y) * s.z + (P0.z - S1.z) * s.y) / cx;
  else
    t = 0.0f;
  if (t < 0.0f || t > 1.0f) return;

  // Its position along the section, on the section's largest axis.
  VKVect X = P0 + d * t;
  float sx = std::fabs(s.x), sy = std::fabs(s.y), sz = std::fabs(s.z), u;
  if (sy < sx && sz < sx)
    u = (X.x - S1.x) / s.x;
  else if (sz < sy)
    u = (X.y - S1.y) / s.y;
  else if (sz > 0.0f)
    u = (X.z - S1.z) / s.z;
  else
    u = 0.0f;
  if (u < 0.0f || u > 1.0f) return;
  VKVect Y = S1 + s * u;
  if (Y.x != X.x || Y.y != X.y || Y.z != X.z) return;
  if (!Record(info, t)) return;
  SetContact(info, Y, kXAxis);
  info->section_rate = u;
}

void VKCP_SectionXSphere(VKPrim *frame, VKPrim *old, VKPrim *cur, VKColiInfo *info) {
  VKPrimSection *sect = VKPrimAs(frame, VKPrimSectionFactoryInstance);
  Mover m;
  if (!sect || !AsSphere(old, cur, m)) return;
  float tmin, tmax, u;
  VKVect pos, norm;
  if (!HF_SectionSpheres(sect->p1.m_Value, sect->p2.m_Value, m.p0, m.p1 - m.p0, m.r0, m.r1 - m.r0, tmin, tmax, pos,
                         norm, u))
    return;
  if (tmin == 0.0f && tmax < 1.0f) return;
  if (norm * norm != 1.0f) norm.Normalize();
  if (!Record(info, tmin)) return;
  SetContact(info, pos, norm);
  info->section_rate = u;
}

void VKCP_TriangleXPointSection(VKPrim *frame, VKPrim *old, VKPrim *cur, VKColiInfo *info) {
  VKPrimTriangle *tri = VKPrimAs(frame, VKPrimTriangleFactoryInstance);
  if (!tri) return;
  VKVect start, end;
  // For a section, info->time becomes the fraction of the way from p1 to p2 and not a moment of
  // the step; a point's path is handled as such a section.
  if (VKPrimSection *sect = VKPrimAs(cur, VKPrimSectionFactoryInstance)) {
    // A section is tested where it is now; its motion is not used.
    start = sect->p1.m_Value;
    end = sect->p2.m_Value;
  } else {
    Mover m;
    if (!old || !AsPoint(old, cur, m)) return;
    start = m.p0;
    end = m.p1;
  }
  const VKVect &p1 = tri->p1.m_Value, &p2 = tri->p2.m_Value, &p3 = tri->p3.m_Value;
  VKVect n;
  HF_CalcTriNormal(n, p1, p2, p3);
  if (HF_TriangleSection(p1, p2, p3, n, start, end, info)) info->material_type = info->triangle_num = 0;
}

void VKCP_TriangleXSphere(VKPrim *frame, VKPrim *old, VKPrim *cur, VKColiInfo *info) {
  VKPrimTriangle *tri = VKPrimAs(frame, VKPrimTriangleFactoryInstance);
  Mover m;
  if (!tri || !AsSphere(old, cur, m)) return;
  const VKVect &p1 = tri->p1.m_Value, &p2 = tri->p2.m_Value, &p3 = tri->p3.m_Value;
  VKVect n;
  HF_CalcTriNormal(n, p1, p2, p3);
  if (HF_TriangleSpheres(p1, p2, p3, n, m.p0, m.p1 - m.p0, m.r0, m.r1 - m.r0, info))
    info->material_type = info->triangle_num = 0;
}

void VKCP_BoxXBox(VKPrim *frame, VKPrim *old, VKPrim *cur, VKColiInfo *info) {
  VKPrimBox *fb = VKPrimAs(frame, VKPrimBoxFactoryInstance);
  VKPrimBox *cb = VKPrimAs(cur, VKPrimBoxFactoryInstance);
  if (!fb || !cb) return;
  VKPrimBox *ob = VKPrimAs(old, VKPrimBoxFactoryInstance);
  const VKBox &A = fb->bound.m_Value, &B1 = cb->bound.m_Value, &B0 = ob ? ob->bound.m_Value : B1;

  for (int i = 0; i < 3; i++) {
    if (Max(B0, i) < Min(A, i) && Max(B1, i) < Min(A, i)) return;
    if (Min(B0, i) > Max(A, i) && Min(B1, i) > Max(A, i)) return;
  }
  auto overlaps = [&A](const VKBox &b) {
    for (int i = 0; i < 3; i++)
      if (Max(b, i) < Min(A, i) || Min(b, i) > Max(A, i)) return false;
    return true;
  };
  float tbest = 2.0f;
  int face = 0;
  if (overlaps(B0)) {
    if (!overlaps(B1)) return;  // leaving
    // face stays 0 here, so a lasting overlap is reported on the minimum x face.
    tbest = 0.0f;
  } else {
    for (int i = 0; i < 3; i++) {
      float t = -1.0f;
      int f = 0;
      // Starting apart and ending at or past the face makes the divisor positive. With A's minimum
      // at 10 and the mover's maximum going from 6 to 14, t = 4 / 8 = 0.5.
      if (Max(B0, i) < Min(A, i) && Min(A, i) <= Max(B1, i)) {
        t = (Min(A, i) - Max(B0, i)) / (Max(B1, i) - Max(B0, i));
        f = 2 * i;
      }
      if (Max(A, i) < Min(B0, i) && Min(B1, i) <= Max(A, i)) {
        t = (Max(A, i) - Min(B0, i)) / (Min(B1, i) - Min(B0, i));
        f = 2 * i + 1;
      }
      if (!(0.0f <= t && t <= 1.0f && t < tbest)) continue;
      bool strict = true;
      for (int j = 0; j < 3 && strict; j++) {
        if (j == i) continue;
        // At t the moved box must overlap A on the other two axes; here mere touching does not
        // count, unlike in overlaps.
        float lo = Min(B0, j) + (Min(B1, j) - Min(B0, j)) * t;
        float hi = Max(B0, j) + (Max(B1, j) - Max(B0, j)) * t;
        strict = lo < Max(A, j) && hi > Min(A, j);
      }
      if (strict) {
        tbest = t;
        face = f;
      }
    }
  }
  if (tbest > 1.0f) return;
  if (!Record(info, tbest)) return;
  VKVect c{}, n{};
  A.CenterPoint(c);
  c.w = 0.0f;
  // Undoes the coding 2 * axis + top: face 3 is the maximum y face. The contact reported is the
  // centre of that face, not the actual place of the touch.
  const int axis = face / 2;
  const bool top = face & 1;
  float onFace = top ? Max(A, axis) : Min(A, axis);
  float sign = top ? 1.0f : -1.0f;
  (axis == 0 ? c.x : axis == 1 ? c.y : c.z) = onFace;
  (axis == 0 ? n.x : axis == 1 ? n.y : n.z) = sign;
  SetContact(info, c, n);
}

void VKCP_BoxXPointSphere(VKPrim *frame, VKPrim *old, VKPrim *cur, VKColiInfo *info) {
  Mover m;
  if (!AsPointOrSphere(old, cur, m)) return;
  // The moving primitive as axis-aligned cubes of half-size its radius.
  static VKPrimBox cubes[2];
  auto cube = [](const VKVect &p, float r) { return VKBox{p.x - r, p.y - r, p.z - r, p.x + r, p.y + r, p.z + r}; };
  cubes[0].bound = cube(m.p0, m.r0);
  cubes[1].bound = cube(m.p1, m.r1);
  VKCP_BoxXBox(frame, old ? &cubes[0] : nullptr, &cubes[1], info);
}
