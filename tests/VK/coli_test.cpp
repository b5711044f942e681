// The pair-test table, the swept test of two primitive lists and the sides
// of the collision record.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "VK/colitest.h"
#include "VK/vkact.h"
#include "VK/vkbrick.h"
#include "VK/vkmoving.h"

namespace {
namespace coli_test {

namespace {

VKMatrix Scaled(float s) {
  VKMatrix m = Identity();
  m.Scale(s);
  return m;
}

// A point at its brick's origin moving along z from z0 to z1.
struct Mover {
  PrimPtr prim = Pt(0, 0, 0);
  VKMatrix old, cur;
  Mover(float x, float z0, float z1) : old(Moved(x, 0, z0)), cur(Moved(x, 0, z1)) {}
};

// A pair test that records the moment it is given, for the driver's own work.
float gFakeTime = 0;
void FakeTest(VKPrim *, VKPrim *, VKPrim *, VKColiInfo *info) {
  info->flags |= VKCOLI_RECORDED;
  info->time = gFakeTime;
}

// A sphere that counts how often it is transformed.
struct CountingSphere : VKPrimSphere {
  int calls = 0;
  VKPrim *GetTransformedPrimitive(VKMatrix *m, int index) override {
    calls++;
    return VKPrimSphere::GetTransformedPrimitive(m, index);
  }
};

// A brick with a mass and, optionally, a moving part.
struct Body : VKBrick {
  float mass = 0;
  VKMovingPart *part = nullptr;
  float GetMass() override { return mass; }
  VKMovingPart *GetMovingPart() override { return part; }
};

void Place(VKBrick &b, const VKMatrix &m) {
  b.SetRelMatrix(m);
  b.InvalidatePos();
  b.GetAbsMatrix();
}

}  // namespace

// --- the table ---------------------------------------------------------------------

TEST_F(Coli, TheDefaultTableHoldsSeventeenEntriesInRegistrationOrder) {
  const VKPrimFactory *order[] = {&VKPrimPointFactoryInstance,    &VKPrimSphereFactoryInstance,
                                  &VKPrimSectionFactoryInstance,  &VKPrimTriangleFactoryInstance,
                                  &VKPrimBoxFactoryInstance,      &VKPrimFacesFactoryInstance,
                                  &VKPrimRegionsFactoryInstance};
  ASSERT_EQ(VKPrim::m_PrimTypeNum, 7);
  for (int i = 0; i < 7; i++) EXPECT_EQ(VKPrim::GetTypeIndex(order[i]->m_nType), i);
  int entries = 0;
  for (int i = 0; i < VKPRIM_TYPES; i++)
    for (int j = 0; j < VKPRIM_TYPES; j++) {
      if (!VKPrim::m_PrimFuncs[i][j]) continue;
      entries++;
      EXPECT_GE(i, j) << "only the lower triangle is reached";
    }
  EXPECT_EQ(entries, 17);
  EXPECT_EQ(VKPrim::m_PrimFuncs[1][0], VKCP_SphereXPointSphere);
  EXPECT_EQ(VKPrim::m_PrimFuncs[3][2], VKCP_TriangleXPointSection);
  EXPECT_EQ(VKPrim::m_PrimFuncs[4][4], VKCP_BoxXBox);
  EXPECT_EQ(VKPrim::m_PrimFuncs[6][1], VKCP_ModelregsXSphere);
  EXPECT_EQ(VKPrim::m_PrimFuncs[2][2], nullptr);  // section against section
  EXPECT_EQ(VKPrim::m_PrimFuncs[4][2], nullptr);  // box against section
  EXPECT_EQ(VKPrim::m_PrimFuncs[5][5], nullptr);  // mesh against mesh
  // Registering the defaults again changes nothing.
  VKPrim::AddDefaultPrimChecks();
  EXPECT_EQ(VKPrim::m_PrimTypeNum, 7);
}

TEST_F(Coli, RegistrationAppendsUpToSixteenClassesAndReplacesEntries) {
  // The class table is the program's: given back as it was at the end.
  const int32_t typeNum = VKPrim::m_PrimTypeNum;
  int32_t types[VKPRIM_TYPES];
  VKPrimCheckFunc *funcs[VKPRIM_TYPES][VKPRIM_TYPES];
  std::memcpy(types, VKPrim::m_PrimTypes, sizeof types);
  std::memcpy(funcs, VKPrim::m_PrimFuncs, sizeof funcs);
  EXPECT_EQ(VKPrim::GetTypeIndex(0x20000FFF), -1);
  VKPrim::AddCheckFunc(0x20000100, VKPrimPointFactoryInstance.m_nType, FakeTest);
  int fresh = VKPrim::GetTypeIndex(0x20000100);
  EXPECT_EQ(fresh, 7);
  EXPECT_EQ(VKPrim::m_PrimFuncs[fresh][0], FakeTest);
  VKPrim::AddCheckFunc(0x20000100, VKPrimPointFactoryInstance.m_nType, VKCP_PointXPoint);
  EXPECT_EQ(VKPrim::m_PrimFuncs[fresh][0], VKCP_PointXPoint);
  for (int n = 8; n < VKPRIM_TYPES; n++) EXPECT_EQ(VKPrim::RegisterNewType(0x20000200 + n), n);
  EXPECT_EQ(VKPrim::RegisterNewType(0x20000300), -1);
  // A pair with a class the full table cannot take is not stored.
  VKPrim::AddCheckFunc(0x20000300, VKPrimPointFactoryInstance.m_nType, FakeTest);
  EXPECT_EQ(VKPrim::GetTypeIndex(0x20000300), -1);
  EXPECT_EQ(VKPrim::m_PrimTypeNum, VKPRIM_TYPES);
  VKPrim::m_PrimTypeNum = typeNum;
  std::memcpy(VKPrim::m_PrimTypes, types, sizeof types);
  std::memcpy(VKPrim::m_PrimFuncs, funcs, sizeof funcs);
}

TEST_F(Coli, CheckIntersectionCallsOnlyRegisteredPairs) {
  VKColiInfo info = Fresh();
  TestPrim unknown;
  PrimPtr sphere = Sph(0, 0, 0, 1);
  VKPrim::CheckIntersection(sphere.get(), nullptr, &unknown, &info);  // TestPrim is not in the table
  VKPrim::CheckIntersection(&unknown, nullptr, sphere.get(), &info);
  EXPECT_EQ(info.flags, 0);
  PrimPtr point = Pt(0, 0, 0);
  VKPrim::CheckIntersection(sphere.get(), nullptr, point.get(), &info);
  EXPECT_EQ(info.flags, VKCOLI_RECORDED);
}

// --- the swept test of two lists ---------------------------------------------------

TEST_F(Coli, TheFramePrimitiveIsTheOneWithTheHigherPrioritySensingOnATie) {
  struct Case {
    const char *name;
    bool attackerIsSphere;  // else the attacker is a point
    bool sensorIsSphere;
    bool swapped;
    VKVect attackNorm, sensorNorm;
  } cases[] = {
      // Equal priority: the sensing sphere is the frame.
      {"sphere attacks sphere", true, true, false, V(0, 0, -1), V(0, 0, 1)},
      {"point attacks sphere", false, true, false, V(0, 0, -1), V(0, 0, 1)},
      // The attacking sphere is the frame: the sides are exchanged, so the
      // attack side carries the sphere's normal.
      {"sphere attacks point", true, false, true, V(0, 0, -1), V(0, 0, 1)},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // The attacker moves from z = 5 to z = -5 onto the sensor at the origin.
    PrimPtr a = c.attackerIsSphere ? Sph(0, 0, 0, 1) : Pt(0, 0, 0);
    PrimPtr s = c.sensorIsSphere ? Sph(0, 0, 0, 1) : Pt(0, 0, 0);
    if (!c.sensorIsSphere) static_cast<VKPrimPoint *>(s.get())->p1 = V(0, 0, -1);
    a->m_AttackGroup = 0x3;
    s->m_SensorGroup = 0x6;
    VKMatrix aOld = Moved(0, 0, 5), aCur = Moved(0, 0, -5), sCur = Identity();
    VKColiInfo info = Fresh();
    VKPrim::CheckPrimCollision(a.get(), &aOld, &aCur, s.get(), nullptr, &sCur, &info, 0xFF);
    EXPECT_EQ(info.flags, VKCOLI_HIT | VKCOLI_LASTHIT | (c.swapped ? VKCOLI_SWAPPED : 0));
    float t = c.attackerIsSphere && c.sensorIsSphere ? 0.3f : c.attackerIsSphere ? 0.5f : 0.4f;
    EXPECT_NEAR(info.time, t - 0.00001f, 1e-6f);
    EXPECT_EQ(info.common_group, 0x2);
    EXPECT_EQ(info.attack.prim, a.get());
    EXPECT_EQ(info.sensor.prim, s.get());
    ExpectVec(info.attack.cnorm, c.attackNorm.x, c.attackNorm.y, c.attackNorm.z);
    ExpectVec(info.sensor.cnorm, c.sensorNorm.x, c.sensorNorm.y, c.sensorNorm.z);
    ExpectVec(info.attack.move, 0, 0, -10);
    // The origin at the contact itself, before the reported moment is moved back.
    ExpectVec(info.attack.cori, 0, 0, 5 - 10 * t);
    ExpectVec(info.sensor.move, 0, 0, 0);
    ExpectVec(info.sensor.cori, 0, 0, 0);
  }
}

TEST_F(Coli, APointAgainstASphereGivesThePointAndTheSurface) {
  PrimPtr point = Pt(0, 0, 0), sphere = Sph(0, 0, 0, 1);
  point->m_AttackGroup = 1;
  // The point, 0.5 off the axis, passes the sphere's surface at its contact.
  Mover m(0.5f, 5, -5);
  VKColiInfo info = Fresh();
  VKPrim::CheckPrimCollision(point.get(), &m.old, &m.cur, sphere.get(), nullptr, nullptr, &info, 1);
  ASSERT_TRUE(info.flags & VKCOLI_HIT);
  EXPECT_FALSE(info.flags & VKCOLI_SWAPPED);
  float z = std::sqrt(0.75f);
  ExpectVec(info.sensor.cpos, 0.5f, 0, z);  // on the sphere
  ExpectVec(info.attack.cpos, 0.5f, 0, z);  // where the point is
  ExpectVec(info.sensor.cnorm, 0.5f, 0, z);
}

TEST_F(Coli, GroupMasksAreTestedBeforeAnything) {
  struct Case {
    int32_t attack, sensor, mask, common;
  } cases[] = {
      {0x6, 0x3, -1, 0x2}, {0x4, 0x3, -1, 0}, {0x6, 0x3, 0x4, 0}, {0, 1, -1, 0}, {0x7, 0x5, 0x5, 0x5},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.attack);
    PrimPtr a = Sph(0, 0, 0, 1), s = Sph(0, 0, 0, 1);
    a->m_AttackGroup = c.attack;
    s->m_SensorGroup = c.sensor;
    VKColiInfo info = Fresh();
    VKPrim::CheckPrimCollision(a.get(), nullptr, nullptr, s.get(), nullptr, nullptr, &info, c.mask);
    EXPECT_EQ(info.flags != 0, c.common != 0);
    EXPECT_EQ(info.common_group, c.common);
  }
}

TEST_F(Coli, PairsWithoutATestNeverCollide) {
  VKPrimFaces fa, fs;
  fa.m_AttackGroup = 1;
  VKMatrix m = Moved(1, 0, 0);
  VKColiInfo info = Fresh();
  // A mesh kind cannot be moved into the other's frame, and there is no
  // mesh-against-mesh test either.
  VKPrim::CheckPrimCollision(&fa, nullptr, &m, &fs, nullptr, nullptr, &info, 1);
  VKPrim::CheckPrimCollision(&fa, nullptr, nullptr, &fs, nullptr, nullptr, &info, 1);
  PrimPtr s1 = Sec(V(-1, 0, 0), V(1, 0, 0)), s2 = Sec(V(0, -1, 0), V(0, 1, 0));
  s1->m_AttackGroup = 1;
  VKPrim::CheckPrimCollision(s1.get(), nullptr, nullptr, s2.get(), nullptr, nullptr, &info, 1);
  PrimPtr box = Bx(-1, -1, -1, 1, 1, 1);
  box->m_AttackGroup = 1;
  VKPrim::CheckPrimCollision(box.get(), nullptr, nullptr, s2.get(), nullptr, nullptr, &info, 1);
  EXPECT_EQ(info.flags, 0);
}

TEST_F(Coli, WithoutKeepSearchingTheFirstHitInListOrderWins) {
  // The point falls from z = 10 to -10; the first sensing sphere is met at
  // 0.65, the second (later in the list) at 0.25.
  for (bool all : {false, true}) {
    SCOPED_TRACE(all);
    PrimPtr point = Pt(0, 0, 0), late = Sph(0, 0, -4, 1), early = Sph(0, 0, 4, 1);
    point->m_AttackGroup = 1;
    late->SetNext(early.get());
    Mover m(0, 10, -10);
    VKColiInfo info = Fresh(all ? VKCOLI_ALL : 0);
    VKPrim::CheckPrimCollision(point.get(), &m.old, &m.cur, late.get(), nullptr, nullptr, &info, 1);
    EXPECT_NEAR(info.time, (all ? 0.25f : 0.65f) - 0.00001f, 1e-6f);
    EXPECT_EQ(info.sensor.prim, all ? early.get() : late.get());
    late->SetNext(nullptr);
  }
}

TEST_F(Coli, TheReportedMomentIsMovedBackJustBeforeTheContact) {
  VKPrim::AddCheckFunc(TestPrimFactoryInstance.m_nType, TestPrimFactoryInstance.m_nType, FakeTest);
  struct Case {
    float found, reported;
  } cases[] = {{0.5f, 0.49999f}, {1.0f, 1.0f}, {0.000005f, 0.0f}, {0.0f, 0.0f}, {0.00001f, 0.0f}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.found);
    TestPrim a, s;
    a.m_AttackGroup = 1;
    gFakeTime = c.found;
    VKColiInfo info = Fresh();
    VKPrim::CheckPrimCollision(&a, nullptr, nullptr, &s, nullptr, nullptr, &info, 1);
    EXPECT_FLOAT_EQ(info.time, c.reported);
    EXPECT_EQ(info.flags, VKCOLI_HIT | VKCOLI_LASTHIT);
    ExpectVec(info.attack.move, 0, 0, 0);
    ExpectVec(info.attack.cori, 0, 0, 0);
  }
}

TEST_F(Coli, NeitherSideMovingGivesNoMotionAndTheCurrentOrigins) {
  PrimPtr a = Sph(0, 0, 0, 1), s = Sph(0, 0, 0, 1);
  a->m_AttackGroup = 1;
  VKMatrix aCur = Moved(1, 0, 0), sCur = Moved(2, 0, 0);
  VKColiInfo info = Fresh();
  VKPrim::CheckPrimCollision(a.get(), nullptr, &aCur, s.get(), nullptr, &sCur, &info, 1);
  ASSERT_TRUE(info.flags & VKCOLI_HIT);
  EXPECT_EQ(info.time, 0.0f);
  ExpectVec(info.attack.move, 0, 0, 0);
  ExpectVec(info.sensor.move, 0, 0, 0);
  ExpectVec(info.attack.cori, 1, 0, 0);
  ExpectVec(info.sensor.cori, 2, 0, 0);
}

TEST_F(Coli, ContactsAreTurnedIntoWorldCoordinatesOnRequest) {
  // The sensing sphere of radius 1, scaled by 2 and turned, stands at
  // (10, 0, 0); the point falls onto it from z = 5.
  PrimPtr point = Pt(0, 0, 0), sphere = Sph(0, 0, 0, 1);
  point->m_AttackGroup = 1;
  VKMatrix sCur = Scaled(2);
  sCur.YRotR(1.5707964f);
  sCur.TransR(V(10, 0, 0));
  Mover m(10, 5, -5);
  for (int32_t flags : {0, VKCOLI_WORLDPOS | VKCOLI_WORLDNORM}) {
    SCOPED_TRACE(flags);
    VKColiInfo info = Fresh(flags);
    VKPrim::CheckPrimCollision(point.get(), &m.old, &m.cur, sphere.get(), nullptr, &sCur, &info, 1);
    ASSERT_TRUE(info.flags & VKCOLI_HIT);
    EXPECT_FALSE(info.flags & VKCOLI_NEWHIT);
    EXPECT_NEAR(info.time, 0.3f - 0.00001f, 1e-5f);
    if (!flags) continue;
    ExpectVec(info.sensor.cpos, 10, 0, 2, 1e-3f);
    ExpectVec(info.attack.cpos, 10, 0, 2, 1e-3f);
    ExpectVec(info.sensor.cnorm, 0, 0, 1);
    ExpectVec(info.attack.cnorm, 0, 0, -1);
    EXPECT_NEAR(info.sensor.cnorm.GetLength(), 1.0f, 1e-6f);
  }
}

// The sensing sphere at the origin turns in the frame: its local x axis
// points along world z before and along world x after. The point falls
// from z = 5 to the centre: in the sphere's frame it comes along local x
// from 5 to 0 and meets the surface at local (1, 0, 0) 0.8 into the frame.
// World contacts and normals are each blended between the two turns at that
// moment; without the request they stay in the sphere's frame.
TEST_F(Coli, ATurningFramePrimitiveBlendsItsContactBetweenItsTurns) {
  PrimPtr point = Pt(0, 0, 0), sphere = Sph(0, 0, 0, 1);
  point->m_AttackGroup = 1;
  VKMatrix sOld, sCur = Identity();
  sOld.Create(0, 0, 1, 0, 1, 0, -1, 0, 0, 0, 0, 0);
  Mover m(0, 5, 0);
  const float t = 0.8f - 0.00001f;
  const float len = std::sqrt(t * t + (1 - t) * (1 - t));
  for (int32_t flags : {0, VKCOLI_WORLDPOS | VKCOLI_WORLDNORM}) {
    SCOPED_TRACE(flags);
    VKColiInfo info = Fresh(flags);
    VKPrim::CheckPrimCollision(point.get(), &m.old, &m.cur, sphere.get(), &sOld, &sCur, &info, 1);
    ASSERT_TRUE(info.flags & VKCOLI_HIT);
    EXPECT_NEAR(info.time, t, 1e-5f);
    if (!flags) {
      ExpectVec(info.sensor.cpos, 1, 0, 0, 1e-4f);
      ExpectVec(info.sensor.cnorm, 1, 0, 0, 1e-4f);
      ExpectVec(info.attack.cnorm, -1, 0, 0, 1e-4f);
      continue;
    }
    ExpectVec(info.sensor.cpos, t, 0, 1 - t, 1e-4f);
    ExpectVec(info.sensor.cnorm, t / len, 0, (1 - t) / len, 1e-4f);
    ExpectVec(info.attack.cnorm, -t / len, 0, -(1 - t) / len, 1e-4f);
  }
}

TEST_F(Coli, AMovingFramePrimitiveGivesInterpolatedWorldContacts) {
  // The sensing sphere moves from the origin to z = 6 onto a point standing
  // at z = 5: in the sphere's frame the point comes from z = 5 to z = -1.
  PrimPtr point = Pt(0, 0, 0), sphere = Sph(0, 0, 0, 1);
  point->m_AttackGroup = 1;
  VKMatrix aCur = Moved(0, 0, 5), sOld = Identity(), sCur = Moved(0, 0, 6);
  VKColiInfo info = Fresh(VKCOLI_WORLDPOS | VKCOLI_WORLDNORM);
  VKPrim::CheckPrimCollision(point.get(), nullptr, &aCur, sphere.get(), &sOld, &sCur, &info, 1);
  ASSERT_TRUE(info.flags & VKCOLI_HIT);
  float t = 4.0f / 6.0f - 0.00001f;
  EXPECT_NEAR(info.time, t, 1e-5f);
  ExpectVec(info.sensor.cpos, 0, 0, 1 + 6 * t, 1e-4f);
  ExpectVec(info.sensor.cnorm, 0, 0, 1);
  ExpectVec(info.sensor.move, 0, 0, 6);
  ExpectVec(info.sensor.cori, 0, 0, 4);
  ExpectVec(info.attack.cori, 0, 0, 5);
}

TEST_F(Coli, APrimitiveNeededByConsecutivePairsIsTransformedOnce) {
  CountingSphere s;
  PrimPtr b1 = Bx(-1, -1, -1, 1, 1, 1), b2 = Bx(5, 5, 5, 6, 6, 6), b3 = Bx(-2, -2, -2, 2, 2, 2);
  for (PrimPtr b : {b1, b2, b3}) b->m_AttackGroup = 1;
  b1->SetNext(b2.get());
  b2->SetNext(b3.get());
  VKMatrix aOld = Moved(0, 1, 0), aCur = Identity(), sCur = Identity();
  VKColiInfo info = Fresh(VKCOLI_ALL);
  VKPrim::CheckPrimCollision(b1.get(), &aOld, &aCur, &s, nullptr, &sCur, &info, 1);
  EXPECT_EQ(s.calls, 2);  // one current and one previous copy for all three boxes
  EXPECT_TRUE(info.flags & VKCOLI_HIT);
  b1->SetNext(nullptr);
  b2->SetNext(nullptr);
}

TEST_F(Coli, NothingHappensWithoutListsRecordOrCurrentMatrix) {
  PrimPtr a = Sph(0, 0, 0, 1), s = Sph(0, 0, 0, 1);
  a->m_AttackGroup = 1;
  VKMatrix m = Identity();
  VKColiInfo info = Fresh();
  VKPrim::CheckPrimCollision(nullptr, nullptr, nullptr, s.get(), nullptr, nullptr, &info, 1);
  VKPrim::CheckPrimCollision(a.get(), nullptr, nullptr, nullptr, nullptr, nullptr, &info, 1);
  VKPrim::CheckPrimCollision(a.get(), &m, nullptr, s.get(), nullptr, nullptr, &info, 1);
  VKPrim::CheckPrimCollision(a.get(), nullptr, nullptr, s.get(), &m, nullptr, &info, 1);
  VKPrim::CheckPrimCollision(a.get(), nullptr, nullptr, s.get(), nullptr, nullptr, nullptr, 1);
  EXPECT_EQ(info.flags, 0);
}

// --- the record's sides ------------------------------------------------------------

TEST_F(Coli, ASideFindsItsRootHandlerMassAndOrigin) {
  VKBrick parent;
  Body child;
  parent.AddChild(&child);
  child.SetFlag(VKF_REPORTPARENT);
  Body lone;
  lone.mass = 3;
  Place(parent, Moved(10, 0, 0));
  VKMatrix before = Identity();
  parent.SetOldMatrix(&before);

  TestAct act;
  act.AddToList(1);
  act.SetFlag(VKF_ACTIVE);
  act.SetOldFlag(VKF_ACTIVE);
  TestAct fresh;  // activated this frame
  fresh.AddToList(1);
  fresh.SetFlag(VKF_ACTIVE);

  PrimPtr pa = Pt(0, 0, 0), ps = Pt(0, 0, 0);
  pa->m_Handler = act.GetID();
  ps->m_Handler = fresh.GetID();
  VKColiInfo info = Fresh();
  info.time = 0.25f;
  info.attack.prim = pa.get();
  info.sensor.prim = ps.get();
  EXPECT_EQ(info.SetBrickSides(&child, &lone, 1), &info.sensor);
  EXPECT_EQ(info.my, &info.attack);
  EXPECT_EQ(info.attack.brick, &child);
  EXPECT_EQ(info.attack.root, &parent);
  ExpectVec(info.attack.rori, 2.5f, 0, 0);
  EXPECT_EQ(info.attack.handler, &act);
  EXPECT_EQ(info.attack.mass, 0.0f);  // the root's mass, a plain brick's 0
  EXPECT_EQ(info.sensor.root, &lone);
  EXPECT_EQ(info.sensor.handler, nullptr);
  EXPECT_EQ(info.sensor.mass, 0.0f);  // no handler, no mass

  ps->m_Handler = act.GetID();
  EXPECT_EQ(info.SetBrickSides(&child, &lone, 2), &info.attack);
  EXPECT_EQ(info.my, &info.sensor);
  EXPECT_EQ(info.sensor.mass, 3.0f);

  // A handler id naming something that is not an act.
  ps->m_Handler = lone.AddToList(1);
  info.SetBrickSides(&child, &lone, 1);
  EXPECT_EQ(info.sensor.handler, nullptr);

  // Every brick up the chain reporting for its parent: no root.
  parent.SetFlag(VKF_REPORTPARENT);
  info.SetBrickSides(&child, &lone, 1);
  EXPECT_EQ(info.attack.root, nullptr);
  ExpectVec(info.attack.rori, 0, 0, 0);
  EXPECT_EQ(info.attack.mass, 0.0f);  // the brick's own mass: 0
}

TEST_F(Coli, ASideTakesItsMotionFromTheMovingPartOrFromTheStep) {
  vkActFrameTime = 0.5f;
  VKMovingPart part;
  part.m_ModelState = VKCOLI_STATE_SLOWING;
  part.m_ModelSpeed = V(1, 2, 3);
  part.m_ModelSpin = V(0, 0, 4);
  Body b;
  b.part = &part;
  Place(b, Identity());
  VKColiInfo info = Fresh();
  PrimPtr p = Pt(0, 0, 0);
  info.attack.prim = p.get();
  info.attack.move = V(1, 0, 0);
  info.attack.SetBrick(&b, &info);
  EXPECT_EQ(info.attack.state, VKCOLI_STATE_SLOWING);
  ExpectVec(info.attack.speed, 1, 2, 3);
  ExpectVec(info.attack.spin, 0, 0, 4);
  // A part at rest: the speed comes from the step.
  part.m_ModelSpeed = V(0, 0, 0);
  info.attack.SetBrick(&b, &info);
  ExpectVec(info.attack.speed, 2, 0, 0);

  // Without a moving part: moving, speed from the step, spin from the turn
  // since the previous frame.
  b.part = nullptr;
  VKMatrix turned = Identity();
  turned.YRot(0.2f);
  VKMatrix before = Identity();
  b.SetOldMatrix(&before);
  Place(b, turned);
  info.attack.SetBrick(&b, &info);
  EXPECT_EQ(info.attack.state, VKCOLI_STATE_MOVING);
  ExpectVec(info.attack.speed, 2, 0, 0);
  EXPECT_NEAR(std::fabs(info.attack.spin.y), 2 * std::sin(0.1f), 1e-3f);
  EXPECT_NEAR(info.attack.spin.x, 0, 1e-5f);
  EXPECT_NEAR(info.attack.spin.z, 0, 1e-5f);
  // A brick that keeps no previous-frame matrix does not spin.
  b.SetFlag(VKF_NOSWEEP);
  info.attack.SetBrick(&b, &info);
  ExpectVec(info.attack.spin, 0, 0, 0);
}

TEST_F(Coli, AFreePrimitiveHasASideWithoutBrick) {
  TestAct act;
  act.AddToList(1);
  act.SetFlag(VKF_ACTIVE);
  act.SetOldFlag(VKF_ACTIVE);
  PrimPtr p = Pt(0, 0, 0);
  p->m_Handler = act.GetID();
  VKColiInfo info = Fresh();
  info.attack.prim = p.get();
  info.attack.SetBrick(nullptr, &info);
  EXPECT_EQ(info.attack.brick, nullptr);
  EXPECT_EQ(info.attack.root, nullptr);
  EXPECT_EQ(info.attack.handler, &act);
  EXPECT_EQ(info.attack.mass, 0.0f);
  EXPECT_EQ(info.attack.state, VKCOLI_STATE_MOVING);
  ExpectVec(info.attack.rori, 0, 0, 0);
}

}  // namespace coli_test
}  // namespace
