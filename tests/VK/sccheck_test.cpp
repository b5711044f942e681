// The static overlap table (yes-or-no tests of two primitives at one moment)
// and the cone primitive.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "VK/colitest.h"

namespace {
namespace sccheck_test {

namespace {

std::shared_ptr<VKPrimCone> Cone(VKVect apex, VKVect axis, float r, float limit) {
  auto c = std::make_shared<VKPrimCone>();
  c->origo = apex;
  c->irany = axis;
  c->r = r;
  c->limit = limit;
  return c;
}

// 2 sin(angle / 2): the opening of a cone of that half-angle.
float Opening(float degrees) { return 2.0f * std::sin(degrees * 3.14159265f / 360.0f); }

}  // namespace

TEST_F(Coli, TheStaticTableHoldsFourClassesAndSevenTests) {
  SCCheck.AddDefaultPrimChecks();
  ASSERT_EQ(SCCheck.m_TypeNum, 4);
  const int32_t point = VKPrimPointFactoryInstance.m_nType, sphere = VKPrimSphereFactoryInstance.m_nType,
                box = VKPrimBoxFactoryInstance.m_nType, cone = VKPrimConeFactoryInstance.m_nType;
  EXPECT_EQ(SCCheck.m_Types[0], point);
  EXPECT_EQ(SCCheck.m_Types[1], sphere);
  EXPECT_EQ(SCCheck.m_Types[2], box);
  EXPECT_EQ(SCCheck.m_Types[3], cone);
  VKSCCheckFunc *want[4][4] = {{SCPointPoint, nullptr, nullptr, nullptr},
                               {SCSpherePoint, SCSphereSphere, nullptr, nullptr},
                               {SCBoxPoint, SCBoxSphere, SCBoxBox, nullptr},
                               {SCConePoint, nullptr, nullptr, nullptr}};
  for (int i = 0; i < 4; i++)
    for (int j = 0; j < 4; j++) EXPECT_EQ(SCCheck.m_Funcs[i][j], want[i][j]) << i << "," << j;
}

TEST(SCCheckTable, RegistrationFindsKnownTypesAndStopsAtSixteen) {
  VKSCCheck table;
  EXPECT_EQ(table.m_TypeNum, 0);
  EXPECT_EQ(table.RegisterNewType(0x20000007), 0);
  EXPECT_EQ(table.RegisterNewType(0x20000009), 1);
  EXPECT_EQ(table.RegisterNewType(0x20000007), 0);
  for (int i = 2; i < VKPRIM_TYPES; i++) EXPECT_EQ(table.RegisterNewType(0x20000100 + i), i);
  EXPECT_EQ(table.RegisterNewType(0x20000200), -1);
  EXPECT_EQ(table.GetTypeIndex(0x20000200), -1);
  // An entry whose class cannot be registered is not stored.
  table.AddCheckFunc(0x20000007, 0x20000300, SCPointPoint);
  EXPECT_EQ(table.m_Funcs[0][0], nullptr);
  table.AddCheckFunc(0x20000009, 0x20000007, SCPointPoint);
  EXPECT_EQ(table.m_Funcs[1][0], SCPointPoint);
}

// Every pair of the static table, and pairs answered by the swept table.
// Each case is also asked with its primitives the other way round: the
// higher priority goes first either way.
TEST_F(Coli, StaticOverlapOfEveryPair) {
  const float cone30 = Opening(30);
  struct Case {
    const char *what;
    std::shared_ptr<VKPrim> a, b;
    int want;
  } cases[] = {
      {"equal points", Pt(1, 2, 3), Pt(1, 2, 3), 1},
      {"different points", Pt(1, 2, 3), Pt(1, 2, 3.0001f), 0},
      {"point on the sphere's surface", Sph(0, 0, 0, 2), Pt(0, 2, 0), 1},
      {"point just outside the sphere", Sph(0, 0, 0, 2), Pt(0, 2.001f, 0), 0},
      {"touching spheres", Sph(0, 0, 0, 1), Sph(3, 0, 0, 2), 1},
      {"apart spheres", Sph(0, 0, 0, 1), Sph(3.01f, 0, 0, 2), 0},
      {"point on a box face", Bx(-1, -1, -1, 1, 1, 1), Pt(1, 0, 0.5f), 1},
      {"point outside a box", Bx(-1, -1, -1, 1, 1, 1), Pt(1.001f, 0, 0), 0},
      {"boxes touching faces", Bx(-1, -1, -1, 1, 1, 1), Bx(1, -3, -3, 2, 3, 3), 1},
      {"boxes apart", Bx(-1, -1, -1, 1, 1, 1), Bx(1.01f, 0, 0, 2, 1, 1), 0},
      // Box -1..1 has half a diagonal of 1.732: a sphere of radius 2 meets
      // the sphere around the box, though it misses the box itself.
      {"large sphere against the box's sphere", Bx(-1, -1, -1, 1, 1, 1), Sph(3.6f, 0, 0, 2), 1},
      {"large sphere beyond the box's sphere", Bx(-1, -1, -1, 1, 1, 1), Sph(3.8f, 0, 0, 2), 0},
      // A small sphere off a corner: its cube reaches the box, the sphere not.
      {"small sphere near a corner as its cube", Bx(-1, -1, -1, 1, 1, 1), Sph(1.4f, 1.4f, 1.4f, 0.5f), 1},
      {"small sphere away from the box", Bx(-1, -1, -1, 1, 1, 1), Sph(1.6f, 0, 0, 0.5f), 0},
      {"point inside the cone", Cone(V(0, 0, 0), V(0, 0, 1), cone30, 10), Pt(1, 0, 5), 1},
      {"point outside the cone's angle", Cone(V(0, 0, 0), V(0, 0, 1), cone30, 10), Pt(5, 0, 5), 0},
      {"point at the cone's length", Cone(V(0, 0, 0), V(0, 0, 1), cone30, 10), Pt(0, 0, 10), 0},
      {"point just short of the length", Cone(V(0, 0, 0), V(0, 0, 1), cone30, 10), Pt(0, 0, 9.99f), 1},
      {"point behind the apex", Cone(V(0, 0, 2), V(0, 0, 1), cone30, 10), Pt(0, 0, 1), 0},
      {"point at the apex, narrow cone", Cone(V(0, 0, 2), V(0, 0, 1), 0.5f, 10), Pt(0, 0, 2), 0},
      {"point at the apex, wide cone", Cone(V(0, 0, 2), V(0, 0, 1), 1.5f, 10), Pt(0, 0, 2), 1},
      {"cone against a box: no test anywhere", Cone(V(0, 0, 0), V(0, 0, 1), 2, 10), Bx(-1, -1, -1, 1, 1, 1), 0},
      {"cone against a sphere: no test anywhere", Cone(V(0, 0, 0), V(0, 0, 1), 2, 10), Sph(0, 0, 1, 1), 0},
      // Pairs without a static entry go to the swept table, standing still.
      {"sphere resting on a triangle", FlatTri(), Sph(0, 0.5f, 0, 1), 1},
      {"sphere above a triangle", FlatTri(), Sph(0, 2, 0, 1), 0},
      {"section through a sphere", Sec(V(-2, 0, 0), V(2, 0, 0)), Sph(0, 0.5f, 0, 1), 1},
      {"section beside a sphere", Sec(V(-2, 0, 0), V(2, 0, 0)), Sph(0, 1.5f, 0, 1), 0},
      {"section against a section", Sec(V(-2, 0, 0), V(2, 0, 0)), Sec(V(0, -2, 0), V(0, 2, 0)), 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(SCCheck.CheckIntersection(c.a.get(), c.b.get()), c.want);
    EXPECT_EQ(SCCheck.CheckIntersection(c.b.get(), c.a.get()), c.want);
  }
}

TEST_F(Coli, TheStaticTableNeedsBothPrimitives) {
  auto p = Pt(0, 0, 0);
  EXPECT_EQ(SCCheck.CheckIntersection(p.get(), nullptr), 0);
  EXPECT_EQ(SCCheck.CheckIntersection(nullptr, p.get()), 0);
}

// The table's functions look at the kinds they are given: a pair of other
// kinds is no overlap, never a misread.
TEST_F(Coli, StaticTestsGivenOtherKindsAnswerNoOverlap) {
  auto point = Pt(0, 0, 0), sphere = Sph(0, 0, 0, 1), box = Bx(-1, -1, -1, 1, 1, 1);
  auto cone = Cone(V(0, 0, -1), V(0, 0, 1), 2, 10);
  EXPECT_EQ(SCPointPoint(point.get(), sphere.get()), 0);
  EXPECT_EQ(SCSpherePoint(box.get(), point.get()), 0);
  EXPECT_EQ(SCSphereSphere(sphere.get(), point.get()), 0);
  EXPECT_EQ(SCBoxPoint(sphere.get(), point.get()), 0);
  EXPECT_EQ(SCBoxSphere(box.get(), box.get()), 0);
  EXPECT_EQ(SCBoxBox(box.get(), sphere.get()), 0);
  EXPECT_EQ(SCConePoint(point.get(), point.get()), 0);
  EXPECT_EQ(SCConePoint(cone.get(), point.get()), 1);
}

TEST_F(Coli, TheConeIsAPrimitiveWithoutPropertiesOrCopies) {
  std::unique_ptr<VKPrim> made(vkObjWizard.CreatePrim(VKPrimConeFactoryInstance.m_nType));
  ASSERT_NE(made, nullptr);
  auto *cone = dynamic_cast<VKPrimCone *>(made.get());
  ASSERT_NE(cone, nullptr);
  EXPECT_STREQ(VKPrimConeFactoryInstance.GetClassName(), "VKPrimCone");
  EXPECT_EQ(VKPrimConeFactoryInstance.GetBase(), &VKPrimFactoryInstance);
  // Only the properties every primitive has.
  std::vector<std::string> names;
  for (VKPropInfo *d = VKPrimConeFactoryInstance.m_pPropList; d; d = d->m_pNext) names.push_back(d->m_szName);
  EXPECT_EQ(names, (std::vector<std::string>{"m_nFlags", "m_AttackGroup", "m_SensorGroup", "m_Handler"}));
  EXPECT_EQ(cone->GetPrimPriority(), 550);
  EXPECT_EQ(cone->m_AttackGroup, 0);
  EXPECT_EQ(cone->m_SensorGroup, 1);

  // The bound is left as the caller had it; the centre is the origin; no
  // transformed copy, so the cone never takes part in a swept test.
  VKBox b{1, 2, 3, 4, 5, 6};
  cone->GetBoundingBox(b);
  EXPECT_EQ(b.minx, 1);
  EXPECT_EQ(b.maxz, 6);
  VKVect c = V(9, 9, 9);
  cone->GetCenter(c);
  ExpectVec(c, 0, 0, 0);
  VKMatrix m = Identity();
  EXPECT_EQ(cone->GetTransformedPrimitive(&m, 0), nullptr);
}

}  // namespace sccheck_test
}  // namespace
