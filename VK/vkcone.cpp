// The static overlap table and the cone primitive.
#include "VK/vkcone.h"

#include <cmath>

#include "VK/vkcoli.h"

VKPrimKindFactory<VKPrimCone> VKPrimConeFactoryInstance("VKPrimCone");
VKSCCheck SCCheck;

VKPrimFactory *VKPrimCone::GetPrimFactory() { return &VKPrimConeFactoryInstance; }

// --- the table -------------------------------------------------------------------

VKSCCheck::VKSCCheck() : m_TypeNum(0), m_Types{}, m_Funcs{} {}

// Types are only appended, so an index found here stays good as a row or column of m_Funcs.
int VKSCCheck::GetTypeIndex(int32_t type) const {
  for (int i = 0; i < m_TypeNum; i++)
    if (m_Types[i] == type) return i;
  return -1;
}

int VKSCCheck::RegisterNewType(int32_t type) {
  int i = GetTypeIndex(type);
  if (i >= 0) return i;
  // A full table refuses the type, and AddCheckFunc then drops the pair without a word to its
  // caller.
  if (m_TypeNum >= VKPRIM_TYPES) return -1;
  m_Types[m_TypeNum] = type;
  return m_TypeNum++;
}

// Only the entry [first][second] is set, not its mirror. The pair must therefore be given in the
// order CheckIntersection looks it up, with the higher-priority kind first.
void VKSCCheck::AddCheckFunc(int32_t first, int32_t second, VKSCCheckFunc *func) {
  int i = RegisterNewType(first);
  int j = RegisterNewType(second);
  if (i >= 0 && j >= 0) m_Funcs[i][j] = func;
}

void VKSCCheck::AddDefaultPrimChecks() {
  // Set here rather than in CheckIntersection, so that a direct call also keeps the defaults from
  // being registered a second time.
  m_bDefaults = true;
  const int32_t point = VKPrimPointFactoryInstance.m_nType, sphere = VKPrimSphereFactoryInstance.m_nType,
                box = VKPrimBoxFactoryInstance.m_nType, cone = VKPrimConeFactoryInstance.m_nType;
  // The type words are copied into the table by value, so each factory's m_nType must have its
  // final value before this runs.
  RegisterNewType(point);
  RegisterNewType(sphere);
  RegisterNewType(box);
  RegisterNewType(cone);
  AddCheckFunc(point, point, SCPointPoint);
  AddCheckFunc(sphere, point, SCSpherePoint);
  AddCheckFunc(sphere, sphere, SCSphereSphere);
  AddCheckFunc(box, point, SCBoxPoint);
  AddCheckFunc(box, sphere, SCBoxSphere);
  AddCheckFunc(box, box, SCBoxBox);
  // The cone has a test against points only; a cone with another kind has no default entry and
  // goes on to the swept test.
  AddCheckFunc(cone, point, SCConePoint);
}

int VKSCCheck::CheckIntersection(VKPrim *a, VKPrim *b) {
  if (!a || !b) return 0;
  if (!m_bDefaults && vkObjWizard.IsLoaded()) AddDefaultPrimChecks();
  VKPrim *first = a, *second = b;
  // Brings the pair into the order its table entry was stored in. Only a strictly lower priority
  // swaps, so two different kinds of equal priority would need an entry for each order.
  if (a->GetPrimPriority() < b->GetPrimPriority()) first = b, second = a;
  int i = GetTypeIndex(first->GetPrimFactory()->m_nType);
  int j = GetTypeIndex(second->GetPrimFactory()->m_nType);
  if (i >= 0 && j >= 0 && m_Funcs[i][j]) return m_Funcs[i][j](first, second);
  // No entry: the swept test with the second primitive standing still.
  VKColiInfo record;
  VKPrim::CheckIntersection(first, second, second, &record);
  // VKCOLI_HIT is 0x01, so this gives 1 or 0 just as the table's functions do.
  return record.flags & VKCOLI_HIT;
}

// --- the tests -----------------------------------------------------------------------

namespace {

struct Ball {
  VKVect c;
  float r;
};

// The geometry of a kind's primitive (the table only hands over its kinds).
const VKVect &PointOf(VKPrim *p) { return static_cast<VKPrimPoint *>(p)->p1.m_Value; }
Ball BallOf(VKPrim *p) {
  auto *s = static_cast<VKPrimSphere *>(p);
  return Ball{s->c.m_Value, s->r};
}
// A reference into the primitive, valid only while that lives. The cast checks nothing, so callers
// must have tested the kind with Is first.
const VKBox &BoxOf(VKPrim *p) { return static_cast<VKPrimBox *>(p)->bound.m_Value; }

// The faces belong to the box. A box whose minimum exceeds its maximum on some axis contains
// nothing.
bool Inside(const VKBox &b, const VKVect &p) {
  return b.minx <= p.x && p.x <= b.maxx && b.miny <= p.y && p.y <= b.maxy && b.minz <= p.z && p.z <= b.maxz;
}

// Touching counts as meeting: radii 2 and 3 with centres 5 apart give 1.
int BallsMeet(const Ball &s, const Ball &t) { return (s.c - t.c).GetLength() <= s.r + t.r; }

int BoxesMeet(const VKBox &a, const VKBox &b) { return a.Intersect(a, b); }

// The table's functions take primitives of their kinds; anything else is no
// overlap rather than a misread.
template <class P>
bool Is(VKPrim *p, VKPrimKindFactory<P> &f) {
  return VKPrimAs(p, f) != nullptr;
}

}  // namespace

// The coordinates must be exactly equal; there is no tolerance.
int SCPointPoint(VKPrim *p, VKPrim *q) {
  if (!Is(p, VKPrimPointFactoryInstance) || !Is(q, VKPrimPointFactoryInstance)) return 0;
  const VKVect &a = PointOf(p), &b = PointOf(q);
  return a.x == b.x && a.y == b.y && a.z == b.z;
}

int SCSpherePoint(VKPrim *s, VKPrim *p) {
  if (!Is(s, VKPrimSphereFactoryInstance) || !Is(p, VKPrimPointFactoryInstance)) return 0;
  Ball b = BallOf(s);
  return (PointOf(p) - b.c).GetLength() <= b.r;
}

int SCSphereSphere(VKPrim *s, VKPrim *t) {
  if (!Is(s, VKPrimSphereFactoryInstance) || !Is(t, VKPrimSphereFactoryInstance)) return 0;
  return BallsMeet(BallOf(s), BallOf(t));
}

int SCBoxPoint(VKPrim *box, VKPrim *p) {
  if (!Is(box, VKPrimBoxFactoryInstance) || !Is(p, VKPrimPointFactoryInstance)) return 0;
  return Inside(BoxOf(box), PointOf(p));
}

int SCBoxBox(VKPrim *a, VKPrim *b) {
  if (!Is(a, VKPrimBoxFactoryInstance) || !Is(b, VKPrimBoxFactoryInstance)) return 0;
  return BoxesMeet(BoxOf(a), BoxOf(b));
}

// Replaces one of the two shapes by a simpler one around it, which keeps the test cheap. Near the
// corners it can therefore answer yes although the exact shapes are still apart.
int SCBoxSphere(VKPrim *box, VKPrim *s) {
  if (!Is(box, VKPrimBoxFactoryInstance) || !Is(s, VKPrimSphereFactoryInstance)) return 0;
  const VKBox &b = BoxOf(box);
  Ball ball = BallOf(s);
  VKVect diag{b.maxx - b.minx, b.maxy - b.miny, b.maxz - b.minz, 0.0f};
  // Half the diagonal is the radius of the smallest sphere around the box. A 2 x 2 x 2 box gives
  // about 1.73, so a ball of radius 2 takes the sphere branch and meets it up to a centre distance
  // of about 3.73, while a ball of radius 1 is tested as a 2 x 2 x 2 box of its own.
  float h = diag.GetLength() * 0.5f;
  if (h < ball.r) {
    // A sphere larger than the box: the box as the sphere around it.
    Ball around{{}, h};
    b.CenterPoint(around.c);
    return BallsMeet(around, ball);
  }
  const VKVect &c = ball.c;
  float r = ball.r;
  return BoxesMeet(b, VKBox{c.x - r, c.y - r, c.z - r, c.x + r, c.y + r, c.z + r});
}

int SCConePoint(VKPrim *cone, VKPrim *p) {
  VKPrimCone *k = VKPrimAs(cone, VKPrimConeFactoryInstance);
  if (!k || !Is(p, VKPrimPointFactoryInstance)) return 0;
  VKVect u = PointOf(p) - k->origo;
  // Normalize leaves the unit direction in u and returns the former length, so one call serves
  // both the opening and the length test.
  float dist = u.Normalize();
  // Compares a chord of the unit sphere instead of an angle, which needs irany to be of unit
  // length. An angle t off the axis has the chord 2 sin(t/2), so a cone reaching 30 degrees to
  // each side has r of about 0.518. Both limits are exclusive.
  return (k->irany - u).GetLength() < k->r && dist < k->limit;
}
