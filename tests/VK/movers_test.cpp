// The actor brick, the path brick with its follower and the spline brick
// with its movers.
#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <cstring>
#include <functional>

#include "VK/logictest.h"
#include "VK/vectest.h"
#include "VK/emptymap.h"

namespace {
namespace movers_test {

namespace {

void ExpectRow(const VKVect &r, const VKVect &e, float tol = 2e-3f) { ExpectVec(r, e.x, e.y, e.z, tol); }

}  // namespace

using Movers = Logic;

TEST_F(Movers, ActorClassAndDefaults) {
  VKActor a;
  EXPECT_FLOAT_EQ(a.GetMass(), 1.0f);
  EXPECT_EQ(a.m_Speed, 0);
  EXPECT_EQ(a.GetBrickFactory(), VKActor::Factory());
  EXPECT_STREQ(VKActorFactoryInstance.GetClassName(), "VKActor");
  VKBrickProps *t = VKActorFactoryInstance.CreateProps();
  EXPECT_FLOAT_EQ(static_cast<VKActorProps *>(t)->m_Mass, 1.0f);
  delete t;
  // The property is registered for instance and template.
  VKPropInfo *d = vkObjWizard.FindPropInfo("VKActor", "m_Mass", 0);
  ASSERT_NE(d, nullptr);
  EXPECT_NE(d->m_Inst, nullptr);
  EXPECT_NE(d->m_Props, nullptr);
}

TEST_F(Movers, ActorMoveSpeedLimits) {
  struct Case {
    const char *what;
    float accel, min, max, speed;
  } cases[] = {
      {"fresh: both limits 0 hold it still", 5, 0, 0, 0},
      {"upper limit tested first: min 2 over max 1", 1.5f, 2, 1, 1},
      {"below both with min over max: the lower one", 0, 2, 1, 2},
      {"accelerating within the limits", 0.5f, 0, 3, 0.5f},
      {"lower limit", -4, -1, 3, -1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    VKActor a;
    a.Init();
    a.m_Accel = c.accel;
    a.m_SpeedMin = c.min;
    a.m_SpeedMax = c.max;
    a.Move();
    EXPECT_FLOAT_EQ(a.m_Speed, c.speed);
    ExpectVec(a.m_Pos, 0, 0, c.speed);
    ExpectVec(a.mtx.m_Value.t, 0, 0, c.speed);
  }
}

TEST_F(Movers, ActorInitAndMoveTurnAfterTheStep) {
  VKActor a;
  VKMatrix m = Moved(1, 2, 3);
  m.YRot(0.5f);
  a.SetRelMatrix(m);
  a.Init();
  EXPECT_NEAR(a.m_diry, 0.5f, 1e-3f);
  EXPECT_NEAR(a.m_dirx, 0, 1e-3f);
  ExpectVec(a.m_Pos, 1, 2, 3);
  ExpectVec(a.m_PosOld, 1, 2, 3);

  VKActor b;  // heading 0, pitch 0
  b.Init();
  b.m_SpeedMax = 2;
  b.m_Accel = 2;
  b.m_roty = 0.5f;
  b.ClrFlag(VKF_MTXDIRTY);
  b.Move();
  // Along +Z (the previous orientation); the turn shows in the matrix.
  ExpectVec(b.m_Pos, 0, 0, 2);
  EXPECT_NEAR(b.m_diry, 0.5f, 1e-3f);
  EXPECT_NE(b.IsOnFlag(VKF_MTXDIRTY), 0);
  VKMatrix turned = Identity();
  turned.YRot(0.5f);
  ExpectRow(b.mtx.m_Value.vz, turned.vz);
  b.m_roty = 0;
  b.Move();
  ExpectVec(b.m_Pos, 2 * turned.vz.x, 0, 2 + 2 * turned.vz.z, 5e-3f);
  ExpectVec(b.m_PosOld, 0, 0, 2);

  // Bias angles turn the matrix only, not the direction or the path.
  VKActor c;
  c.Init();
  c.m_DirYBias = 1.0f;
  c.Move();
  EXPECT_EQ(c.m_diry, 0);
  VKMatrix biased = Identity();
  biased.YRot(1.0f);
  ExpectRow(c.mtx.m_Value.vz, biased.vz);
}

TEST_F(Movers, ActorMovedirAndMove2) {
  VKActor a;
  a.Init();
  a.m_SpeedMax = 1;
  a.m_Accel = 1;
  a.Movedir(0, 0.7f);
  VKVect f{0, 0, 1, 0};
  f.RotY(0.7f);
  ExpectVec(a.m_Pos, f.x, f.y, f.z, 1e-3f);

  // Move2 moves along the new orientation in the same call, without speed
  // changes, and keeps the position in the matrix.
  VKActor b;
  b.Init();
  b.m_Speed = 3;
  b.m_Accel = 100;
  b.m_roty = 0.5f;
  b.Move2();
  VKMatrix turned = Identity();
  turned.YRot(0.5f);
  ExpectVec(b.m_Pos, 3 * turned.vz.x, 3 * turned.vz.y, 3 * turned.vz.z, 1e-3f);
  ExpectVec(b.mtx.m_Value.t, b.m_Pos.x, b.m_Pos.y, b.m_Pos.z);
  EXPECT_FLOAT_EQ(b.m_Speed, 3);
  EXPECT_FLOAT_EQ(b.m_DirYOld, 0);
}

TEST_F(Movers, ActorLimitPosition) {
  VKActor a;
  a.SetRelMatrix(Moved(50, -50, 5));
  a.ClrFlag(VKF_MTXDIRTY);
  game->m_pMap = nullptr;
  a.LimitPosition();  // no map: nothing
  ExpectVec(a.mtx.m_Value.t, 50, -50, 5);
  EmptyMap map;
  map.m_Extent = VKBox{-10, -10, -10, 10, 10, 10};
  game->m_pMap = &map;
  a.LimitPosition();
  ExpectVec(a.mtx.m_Value.t, 10, -10, 5);
  EXPECT_NE(a.IsOnFlag(VKF_MTXDIRTY), 0);
  a.ClrFlag(VKF_MTXDIRTY);
  a.LimitPosition();  // inside: not invalidated
  EXPECT_EQ(a.IsOnFlag(VKF_MTXDIRTY), 0);
  EXPECT_EQ(a.m_Pos.x, 0);  // the position field is not touched
  game->m_pMap = nullptr;
}

TEST_F(Movers, FactoriesInRegistrationOrder) {
  // The library's act classes in their factory order; the list holds them
  // newest first.
  const char *order[] = {"VKCount",  "VKAlarm",  "VKFromNow", "VKGameTime", "VKClone",   "VKCreate",
                         "VKActivate", "VKCalculate", "VKLink", "VKDestroy", "VKSetCamera", "VKNextChild",
                         "VKRandom", "VKLoad",   "VKRestore", "VKWait",     "VKControl", "VKSlowDown"};
  std::vector<std::string> listed;
  for (VKActFactory *f = vkActFactoryList; f; f = f->next)
    for (const char *n : order)
      if (!strcmp(f->GetClassName(), n)) listed.insert(listed.begin(), n);
  EXPECT_EQ(listed, std::vector<std::string>(std::begin(order), std::end(order)));
  EXPECT_NE(vkObjWizard.FindPropFactory("VKPropControl"), nullptr);
  EXPECT_NE(vkObjWizard.FindPropFactory("VKPropSpline"), nullptr);
  for (const char *n : {"VKPath", "VKSpline", "VKActor"}) EXPECT_NE(vkObjWizard.FindBrickFactory(n), nullptr) << n;
  for (const char *n : {"VKGoPath", "VKGoSpline", "VKGoSplinePlus"}) EXPECT_NE(vkObjWizard.FindActFactory(n), nullptr) << n;
  EXPECT_EQ(VKGoSplinePlusFactoryInstance.GetBase(), &VKGoSplineFactoryInstance);
}

TEST_F(Movers, PathBrickBakesAbsolutePointsOnce) {
  Run(Level([](TemplateWriter &t) {
    PlacedBrick(t, "CHBR", "VKPath", 2, 0x32, 100, 0, 0);
    t.prop("VKPath", "m_Points").vects({{0, 0, 0}, {10, 0, 0}}).prop("VKPath", "m_bAbsolute").i32(1).body().end();
    PlacedBrick(t, "CHBR", "VKPath", 3, 0x32, 0, 5, 0).body().end();  // default points
  }));
  Frame();
  VKPath *p = VKGetPath(2);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ((int32_t)p->m_bAbsolute, 0);
  ExpectVec(p->m_Points[1], 110, 0, 0);
  ExpectVec(p->mtx.m_Value.t, 0, 0, 0);
  ExpectVec(p->GetAbsMatrix().t, 0, 0, 0);
  VKVect pos, dir;
  p->GetPosition(0.5f, pos, dir);
  ExpectVec(pos, 105, 0, 0);
  // A second activation changes nothing.
  p->Deactivate();
  p->Activate();
  ExpectVec(p->m_Points[1], 110, 0, 0);

  VKPath *d = VKGetPath(3);
  ASSERT_EQ(d->m_Points.m_nCount, 2);
  d->GetPosition(0.5f, pos, dir);
  ExpectVec(pos, 0, 5, 5);
  ExpectVec(dir, 0, 0, 10);
  VKBox box;
  d->GetBoundingBox(box);
  EXPECT_FLOAT_EQ(box.miny, 5);
  EXPECT_FLOAT_EQ(box.maxz, 10);
  float d2;
  int32_t index;
  VKVect q = d->GetClosest(V(0, 5, 9), &d2, &index);
  EXPECT_EQ(index, 1);
  ExpectVec(q, 0, 5, 10);
}

TEST_F(Movers, PathDivideReplacesTheTemplatePoints) {
  Run(Level([](TemplateWriter &t) {
    PlacedBrick(t, "CHBR", "VKPath", 2, 0x32);
    t.prop("VKPath", "m_Points").vects({{0, 0, 0}, {10, 0, 0}, {20, 0, 0}}).body().end();
  }));
  VKPath *p = VKGetPath(2);
  ASSERT_NE(p, nullptr);
  p->Divide(0.01f, 3.0f);
  auto *t = static_cast<VKPathProps *>(p->GetProps());
  // Length 20, spacing 3: 6 whole spacings, 7 points after the first.
  ASSERT_EQ(t->m_Points.m_nCount, 8);
  EXPECT_NEAR(t->m_Points[7].x, 20, 0.1f);
  EXPECT_EQ(p->m_Points.m_nCount, 3);  // the instance keeps its points
}

TEST_F(Movers, GoPathStartsWhereTheOwnerStands) {
  Run(Level([](TemplateWriter &t) {
    PlacedBrick(t, "CHBR", "VKPath", 2, 0x32);
    t.prop("VKPath", "m_Points").vects({{0, 0, 0}, {10, 0, 0}, {10, 0, 10}}).body().end();
    PlacedBrick(t, "CHBR", "VKBrick", 3, 0x32, 0, 0, 50).body();
    t.act("VKGoPath", 4).prop("VKGoPath", "m_idPath").i32(2).prop("VKGoPath", "m_InitPos").i32(75).end();
    t.act("VKGoPath", 5).prop("VKGoPath", "m_idPath").i32(2).prop("VKGoPath", "m_nStep").i32(0).end();
    t.end();
  }));
  auto *owner = Obj<VKBrick>(3);
  auto *a = Obj<VKGoPath>(4);
  a->Activate(0);
  // 75 of 100 steps: half way along the second segment, turned from the
  // start direction (+x, heading -pi/2) to +z (heading 0).
  ExpectVec(owner->GetAbsMatrix().t, 10, 0, 55, 1e-4f);
  VKMatrix turned = Identity();
  turned.YRot(1.5707964f);
  ExpectRow(owner->GetAbsMatrix().vz, turned.vz);
  a->Deactivate(0);
  // m_nStep 0: never advances, never finishes.
  owner->SetRelMatrix(Moved(0, 0, 50));
  owner->InvalidatePos();
  auto *still = Obj<VKGoPath>(5);
  still->SetFlag(VKF_ACTIVE);
  for (int f = 0; f < 5; f++) Frame();
  EXPECT_TRUE(still->IsOnFlag(VKF_ACTIVE));
  EXPECT_EQ(still->m_Time, 0);
  ExpectVec(owner->GetAbsMatrix().t, 0, 0, 50);
}

// The path follower moves its owner's local translation by the path's
// world offset from its start (in the parent's frame, not along the owner's
// own axes), here for an owner turned under a turned parent. It finishes in
// the frame at whose end the summed parameter step passes 1: 1/3 sums to
// exactly 1 after 3 frames and finishes in the 4th, having stood at the
// end; 1/10 passes 1 after 10 frames, the last step taken at 0.9; 1/12
// stays below 1 after 12 and finishes in the 13th; a path of one step
// finishes in the 2nd. It fires once and stops.
TEST_F(Movers, GoPathFinishesWhenItsParameterPassesOne) {
  struct Case {
    int32_t steps, finish;
    float x, z;  // the owner's world position at the end
  } cases[] = {{1, 2, 13, 39}, {3, 4, 13, 39}, {10, 10, 11, 39}, {12, 13, 13, 39}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.steps);
    TearDown();
    SetUp();
    Run(Level([&c](TemplateWriter &t) {
      PlacedBrick(t, "CHBR", "VKPath", 2, 0x32, 100, 0, 0);
      t.prop("VKPath", "m_Points").vects({{0, 0, 0}, {10, 0, 0}, {10, 0, 10}}).body().end();
      // The parent a quarter turn about y (x to -z), at (0, 0, 50); the owner
      // a quarter turn about x (y to z) at (1, 2, 3) in it.
      t.brick("CHBR", "VKBrick", 6).prop("VKBrick", "m_nFlags").i32(0x32);
      t.prop("VKBrick", "mtx").matrix({0, 0, -1, 0, 1, 0, 1, 0, 0, 0, 0, 50}).body();
      t.brick("CHBR", "VKBrick", 3).prop("VKBrick", "m_nFlags").i32(0x32);
      t.prop("VKBrick", "mtx").matrix({1, 0, 0, 0, 0, 1, 0, -1, 0, 1, 2, 3}).body();
      t.act("VKGoPath", 4).prop("VKAct", "m_nFlags").i32(2).prop("VKGoPath", "m_nStep").i32(c.steps);
      t.prop("VKGoPath", "m_bRotate").i32(0).prop("VKGoPath", "m_idPath").i32(2);
      t.prop("VKGoPath", "m_OnFinish").i32(5).end();
      LogActRecord(t, 5, 0, LM_PULSE);
      t.end();
      t.end();
    }));
    for (int f = 1; f <= c.finish + 2; f++) Frame();
    EXPECT_EQ(Events(), "f" + std::to_string(c.finish) + " pulse 5\n");
    EXPECT_FALSE(Obj<VKAct>(4)->IsOnFlag(VKF_ACTIVE));
    EXPECT_EQ(Obj<VKGoPath>(4)->m_Time, 1.0f);
    const VKMatrix &w = Obj<VKBrick>(3)->GetAbsMatrix();
    ExpectVec(w.t, c.x, 2, c.z, 1e-4f);
    // Without m_bRotate the owner's own turn is kept.
    ExpectRow(w.vx, VKVect{0, 0, -1, 0});
    ExpectRow(w.vy, VKVect{1, 0, 0, 0});
    ExpectRow(w.vz, VKVect{0, -1, 0, 0});
  }
  // Turning with the path (m_bRotate): a quarter turn of the heading about
  // the owner's own y axis, its x axis taking its z axis's place.
  TearDown();
  SetUp();
  Run(Level([](TemplateWriter &t) {
    PlacedBrick(t, "CHBR", "VKPath", 2, 0x32);
    t.prop("VKPath", "m_Points").vects({{0, 0, 0}, {10, 0, 0}, {10, 0, 10}}).body().end();
    t.brick("CHBR", "VKBrick", 3).prop("VKBrick", "m_nFlags").i32(0x32);
    t.prop("VKBrick", "mtx").matrix({1, 0, 0, 0, 0, 1, 0, -1, 0, 1, 2, 3}).body();
    t.act("VKGoPath", 4).prop("VKAct", "m_nFlags").i32(2).prop("VKGoPath", "m_nStep").i32(4);
    t.prop("VKGoPath", "m_idPath").i32(2).end();
    t.end();
  }));
  for (int f = 1; f <= 4; f++) Frame();  // the fourth step at 0.75
  const VKMatrix &local = Obj<VKBrick>(3)->mtx.m_Value;
  ExpectRow(local.vx, VKVect{0, -1, 0, 0});
  ExpectRow(local.vy, VKVect{0, 0, 1, 0});
  ExpectRow(local.vz, VKVect{-1, 0, 0, 0});
  ExpectVec(local.t, 11, 2, 8, 1e-4f);
  // The start direction is the world difference of the first two points:
  // along a straight path off the origin and off the axes nothing turns;
  // climbing ever steeper (45 degrees, then 63) the owner pitches about
  // its own x by the difference from the start: half way along the first
  // segment the direction blends both segments (56 degrees); a path without
  // points of its own takes the two default points along z.
  struct Climb {
    std::vector<TemplateWriter::Vec3> points;  // none: the default path
    VKVect vz[2], t[2];                        // after frames 2 and 4
  } climbs[] = {{{{5, 0, 0}, {15, 0, 10}},
                 {VKVect{0, 0, 1, 0}, VKVect{0, 0, 1, 0}},
                 {VKVect{2.5f, 0, 2.5f, 0}, VKVect{7.5f, 0, 7.5f, 0}}},
                {{{0, 0, 0}, {0, 10, 10}, {0, 30, 20}},
                 {VKVect{0, 0.19611613f, 0.98058068f, 0}, VKVect{0, 0.31622777f, 0.94868330f, 0}},
                 {VKVect{0, 5, 5, 0}, VKVect{0, 20, 15, 0}}},
                {{},
                 {VKVect{0, 0, 1, 0}, VKVect{0, 0, 1, 0}},
                 {VKVect{0, 0, 2.5f, 0}, VKVect{0, 0, 7.5f, 0}}}};
  for (const Climb &c : climbs) {
    SCOPED_TRACE(c.points.size());
    TearDown();
    SetUp();
    Run(Level([&c](TemplateWriter &t) {
      PlacedBrick(t, "CHBR", "VKPath", 2, 0x32);
      if (!c.points.empty()) t.prop("VKPath", "m_Points").vects(c.points);
      t.body().end();
      PlacedBrick(t, "CHBR", "VKBrick", 3, 0x32).body();
      t.act("VKGoPath", 4).prop("VKAct", "m_nFlags").i32(2).prop("VKGoPath", "m_nStep").i32(4);
      t.prop("VKGoPath", "m_idPath").i32(2).end();
      t.end();
    }));
    for (int k = 0; k < 2; k++) {
      SCOPED_TRACE(k);
      Frame();
      Frame();
      const VKMatrix &m = Obj<VKBrick>(3)->mtx.m_Value;
      ExpectRow(m.vz, c.vz[k]);
      ExpectRow(m.vx, VKVect{1, 0, 0, 0});
      ExpectVec(m.t, c.t[k].x, c.t[k].y, c.t[k].z, 1e-4f);
    }
  }
}

TEST_F(Movers, GoPathLoopsWithoutFinishing) {
  Run(Level([](TemplateWriter &t) {
    PlacedBrick(t, "CHBR", "VKPath", 2, 0x32);
    t.prop("VKPath", "m_Points").vects({{0, 0, 0}, {10, 0, 0}}).body().end();
    PlacedBrick(t, "CHBR", "VKBrick", 3, 0x32).body();
    t.act("VKGoPath", 4).prop("VKAct", "m_nFlags").i32(2).prop("VKGoPath", "m_idPath").i32(2);
    t.prop("VKGoPath", "m_nStep").i32(4).prop("VKGoPath", "m_bLoop").i32(1).prop("VKGoPath", "m_OnFinish").i32(5).end();
    LogActRecord(t, 5, 0, LM_PULSE);
    t.end();
  }));
  for (int f = 0; f < 6; f++) Frame();
  // Parameter 1.25 in the sixth frame: the segment wraps to its start.
  ExpectVec(Obj<VKBrick>(3)->GetAbsMatrix().t, 2.5f, 0, 0, 1e-3f);
  EXPECT_TRUE(Obj<VKAct>(4)->IsOnFlag(VKF_ACTIVE));
  EXPECT_EQ(g_trace.end(), std::find_if(g_trace.begin(), g_trace.end(),
                                        [](const std::string &l) { return l.find("pulse") != std::string::npos; }));
}

namespace {

// A spline brick [2] with keys at the given times along x (10 per key),
// open or closed, and a brick [3] holding the mover [4] written by `mover`.
std::vector<uint8_t> SplineLevel(bool closed, const std::vector<float> &times,
                                 const std::function<void(TemplateWriter &)> &mover, float ox = 0) {
  return Level([&](TemplateWriter &t) {
    PlacedBrick(t, "CHBR", "VKSpline", 2, 0x32);
    std::vector<TemplateWriter::SplineKey> keys(times.size());
    for (size_t k = 0; k < times.size(); k++) {
      keys[k].pos = {10.0f * (float)k, 0, k == 2 ? 5.0f : 0.0f};
      keys[k].time = times[k];
    }
    t.prop("VKSpline", "m_Points").spline(closed ? 1 : 0, keys).body().end();
    PlacedBrick(t, "CHBR", "VKBrick", 3, 0x32, ox, 0, 0).body();
    mover(t);
    LogActRecord(t, 9, 0, LM_PULSE);
    t.end();
  });
}

int PulseFrame() {
  for (const std::string &l : g_trace)
    if (l.find("pulse") != std::string::npos) return std::stoi(l.substr(1));
  return 0;
}

}  // namespace

TEST_F(Movers, GoSplineFinishesAfterTheLastKeyTime) {
  for (int32_t steps : {3, 5, 7, 10}) {
    SCOPED_TRACE(steps);
    TearDown();
    SetUp();
    Run(SplineLevel(false, {0, 0.4f, 0.8f}, [steps](TemplateWriter &t) {
      t.act("VKGoSpline", 4).prop("VKAct", "m_nFlags").i32(2).prop("VKGoSpline", "m_nStep").i32(steps);
      t.prop("VKGoSpline", "m_idSpline").i32(2).prop("VKGoSpline", "m_OnFinish").i32(9).end();
    }));
    // The frame in which the single-precision sum first exceeds 0.8.
    float delta = 0.8f / (float)steps, sum = 0;
    int expected = 0;
    while (sum <= 0.8f) {
      sum += delta;
      expected++;
    }
    EXPECT_TRUE(expected == steps || expected == steps + 1);
    VKSpline *s = static_cast<VKSpline *>(VKBase::GetObj(2));
    float t = 0;
    for (int f = 1; f <= steps + 3; f++) {
      Frame();
      if (f <= expected) {
        VKMatrix at;
        at.MakeIdentity();
        s->GetPosition(t, at);
        ExpectVec(Obj<VKBrick>(3)->GetAbsMatrix().t, at.t.x, at.t.y, at.t.z, 1e-4f);
        t += delta;
      }
    }
    EXPECT_EQ(PulseFrame(), expected);
    EXPECT_FALSE(Obj<VKAct>(4)->IsOnFlag(VKF_ACTIVE));
  }
}

TEST_F(Movers, GoSplineBackwardsAndRelative) {
  Run(SplineLevel(
      false, {0, 0.4f, 0.8f},
      [](TemplateWriter &t) {
        t.act("VKGoSpline", 4).prop("VKAct", "m_nFlags").i32(2).prop("VKGoSpline", "m_nStep").i32(-4);
        t.prop("VKGoSpline", "m_idSpline").i32(2).prop("VKGoSpline", "m_OnFinish").i32(9);
        t.prop("VKGoSpline", "m_StartPos").real(0.8f).prop("VKGoSpline", "m_bRelative").i32(1).end();
      },
      50));
  auto *g = Obj<VKGoSpline>(4);
  Frame();
  // Backwards on an open spline: finish at the first key's time, step
  // (1 - 0) / -4; relative: the owner starts where it stood, x = 50 + the
  // spline's x at 0.8 minus its x at 0.
  EXPECT_FLOAT_EQ(g->m_FinishTime, 0);
  EXPECT_FLOAT_EQ(g->m_TimeDelta, -0.25f);
  VKMatrix s0, s8;
  s0.MakeIdentity();
  s8.MakeIdentity();
  auto *s = static_cast<VKSpline *>(VKBase::GetObj(2));
  s->GetPosition(0, s0);
  s->GetPosition(0.8f, s8);
  ExpectVec(Obj<VKBrick>(3)->GetAbsMatrix().t, 50 + s8.t.x - s0.t.x, 0, s8.t.z - s0.t.z, 1e-4f);
  for (int f = 0; f < 4; f++) Frame();
  // 0.8, 0.55, 0.3, 0.05, then below 0 in the fourth frame.
  EXPECT_EQ(PulseFrame(), 4);
  EXPECT_FLOAT_EQ(g->m_Time, 1.0f);
}

TEST_F(Movers, GoSplineOrientations) {
  Run(SplineLevel(true, {0, 0.25f, 0.5f, 0.75f}, [](TemplateWriter &t) {
    t.act("VKGoSpline", 4).prop("VKGoSpline", "m_nStep").i32(10).prop("VKGoSpline", "m_idSpline").i32(2);
    t.prop("VKGoSpline", "m_bRotate").i32(2).end();
    t.act("VKGoSpline", 5).prop("VKGoSpline", "m_nStep").i32(10).prop("VKGoSpline", "m_idSpline").i32(2);
    t.prop("VKGoSpline", "m_bRotate").i32(0).end();
    t.act("VKGoSpline", 6).prop("VKGoSpline", "m_nStep").i32(0).prop("VKGoSpline", "m_idSpline").i32(2);
    t.prop("VKGoSpline", "m_bRotate").i32(2).end();
  }));
  auto *owner = Obj<VKBrick>(3);
  auto *s = static_cast<VKSpline *>(VKBase::GetObj(2));
  auto at = [s](float t) {
    VKMatrix m;
    m.MakeIdentity();
    s->GetPosition(t, m);
    return m.t;
  };
  // Facing the travel: ahead half a step before 0.5, behind from 0.5 on.
  auto *g = Obj<VKGoSpline>(4);
  g->Activate(0);
  for (float t : {0.2f, 0.6f}) {
    g->m_Time = t;
    g->Execute();
    VKVect d = t < 0.5f ? at(t + 0.05f) - at(t) : at(t) - at(t - 0.05f);
    VKMatrix look = Identity();
    look.LookAt(d);
    ExpectRow(owner->GetAbsMatrix().vz, look.vz);
  }
  g->Deactivate(0);
  // Keeping its own orientation.
  VKMatrix own = Moved(0, 0, 0);
  own.XRot(0.3f);
  owner->SetRelMatrix(own);
  owner->InvalidatePos();
  auto *keep = Obj<VKGoSpline>(5);
  keep->Activate(0);
  keep->Execute();
  ExpectRow(owner->GetAbsMatrix().vy, own.vy);
  keep->Deactivate(0);
  // No step: no look-ahead, the orientation stays.
  auto *still = Obj<VKGoSpline>(6);
  still->Activate(0);
  still->Execute();
  ExpectRow(owner->GetAbsMatrix().vy, own.vy);
  EXPECT_EQ(still->m_Time, 0);
}

TEST_F(Movers, GoSplineOnTooFewKeysLeavesItsOwner) {
  Run(SplineLevel(false, {0, 1}, [](TemplateWriter &t) {
    t.act("VKGoSpline", 4).prop("VKAct", "m_nFlags").i32(2).prop("VKGoSpline", "m_nStep").i32(2);
    t.prop("VKGoSpline", "m_idSpline").i32(2).prop("VKGoSpline", "m_OnFinish").i32(9).end();
  }, 7));
  for (int f = 0; f < 4; f++) Frame();
  ExpectVec(Obj<VKBrick>(3)->GetAbsMatrix().t, 7, 0, 0);
  EXPECT_EQ(PulseFrame(), 3);
  VKBox box;
  static_cast<VKSpline *>(VKBase::GetObj(2))->GetBoundingBox(box);
  EXPECT_FLOAT_EQ(box.maxx, 10);
}

TEST_F(Movers, GoSplinePlusTriggerAtTheStartFiresFirst) {
  Run(SplineLevel(true, {0, 0.25f, 0.5f, 0.75f}, [](TemplateWriter &t) {
    t.act("VKGoSplinePlus", 4).prop("VKAct", "m_nFlags").i32(2).prop("VKGoSpline", "m_nStep").i32(4);
    t.prop("VKGoSpline", "m_idSpline").i32(2).prop("VKGoSpline", "m_bLoop").i32(1);
    t.prop("VKGoSplinePlus", "m_Activate2").i32(9).end();  // m_Time2 0
  }));
  for (int f = 0; f < 11; f++) Frame();
  // Laps of 5 frames (0.25 .. 1.0, then past 1.0 back to 0): fired in the
  // first frame, then in each frame that wraps.
  std::string fired;
  for (const std::string &l : g_trace)
    if (l.find("pulse") != std::string::npos) fired += l + ";";
  EXPECT_EQ(fired, "f1 pulse 9;f5 pulse 9;f10 pulse 9;");
}

}  // namespace movers_test
}  // namespace
