// The proximity and collision test acts, the motion and following acts and
// the camera tie, each run over a few frames of a small fixture level in
// virtual time.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "PS2/ps2vu0.h"
#include "VK/logictest.h"
#include "VK/vectest.h"
#include "VK/vkcamera.h"
#include "VK/vkcounter.h"
#include "VK/vkmodel.h"
#include "VK/vkprim.h"
#include "VK/vksfx.h"
#include "VK/vksound.h"

namespace {
namespace simacts_test {

namespace {

using Mat = std::array<float, 12>;

// A brick record with a full local matrix (properties open).
TemplateWriter &MatBrick(TemplateWriter &t, const char *cls, int32_t id, int32_t flags, const Mat &m) {
  return t.brick("CHBR", cls, id).prop("VKBrick", "m_nFlags").i32(flags).prop("VKBrick", "mtx").matrix(m);
}

// An active act record (properties open).
TemplateWriter &Act(TemplateWriter &t, const char *cls, int32_t id) {
  return t.act(cls, id).prop("VKAct", "m_nFlags").i32(2);
}

// Pulsing logging acts under the root.
void Pulses(TemplateWriter &t, std::initializer_list<int32_t> ids) {
  for (int32_t id : ids) LogActRecord(t, id, 0, LM_PULSE);
}

// A sphere primitive of radius r at the brick's origin.
void Sphere(TemplateWriter &t, float r, int32_t attack, int32_t sensor) {
  t.prim("VKPrimSphere").prop("VKPrim", "m_AttackGroup").i32(attack).prop("VKPrim", "m_SensorGroup").i32(sensor);
  t.prop("VKPrimSphere", "r").real(r).end();
}

// A sensing triangle primitive (of the sensor groups given).
void Triangle(TemplateWriter &t, const VKVect &a, const VKVect &b, const VKVect &c, int32_t groups = 1) {
  t.prim("VKPrimTriangle").prop("VKPrim", "m_SensorGroup").i32(groups).prop("VKPrimTriangle", "p1").vect(a.x, a.y, a.z);
  t.prop("VKPrimTriangle", "p2").vect(b.x, b.y, b.z).prop("VKPrimTriangle", "p3").vect(c.x, c.y, c.z).end();
}

// The 90-degree turn about Y: x to -z, z to x.
constexpr Mat kTurnY = {0, 0, -1, 0, 1, 0, 1, 0, 0, 0, 0, 0};

void ExpectAt(const VKVect &v, float x, float y, float z, const char *what = "", float eps = 1e-4f) {
  EXPECT_NEAR(v.x, x, eps) << what;
  EXPECT_NEAR(v.y, y, eps) << what;
  EXPECT_NEAR(v.z, z, eps) << what;
}

// The tie's step of view angle while it looks for a clear view: pi/32.
constexpr float kTieStep = 0.09817477f;

// The view of a tie's camera: turned by its heading, then its pitch.
VKMatrix TieView(VKAngle heading, VKAngle pitch) {
  VKMatrix m;
  m.MakeIdentity();
  m.YRot(heading);
  m.XRot(pitch);
  return m;
}

// The camera's place from its actor: `local` (behind it at the tie's
// distance) turned by the view.
VKVect TieOffset(VKAngle heading, VKAngle pitch, const VKVect &local = VKVect{0, 0, -8, 0}) {
  VKVect c;
  TieView(heading, pitch).Trf3x3(local, c);
  return c;
}

class SimActs : public Logic {
 protected:
  void SetUp() override {
    Logic::SetUp();
    VKPrim::AddDefaultPrimChecks();
  }
  VKVect At(int32_t id) { return Obj<VKBrick>(id)->GetAbsMatrix().t; }
};

}  // namespace

TEST_F(SimActs, FactoriesOfAllClassesInOrder) {
  // The library's act classes in their factory order; the list holds them
  // newest first.
  const char *order[] = {"VKCount",     "VKAlarm",     "VKFromNow",  "VKGameTime", "VKThrow",    "VKClone",
                         "VKCheckRunTo", "VKCheckHitMe", "VKCreate",  "VKActivate", "VKCalculate", "VKLink",
                         "VKDestroy",   "VKSetCamera", "VKNextChild", "VKLookAt",  "VKFollow",   "VKFollowXYZ",
                         "VKCheckDist", "VKCheckGround", "VKHarmonic", "VKTie",    "VKRandom",   "VKLoad",
                         "VKRestore",   "VKWait",      "VKControl",  "VKSlowDown", "VKFollowBox"};
  std::vector<std::string> listed;
  for (VKActFactory *f = vkActFactoryList; f; f = f->next)
    for (const char *n : order)
      if (!strcmp(f->GetClassName(), n)) listed.insert(listed.begin(), n);
  EXPECT_EQ(listed, std::vector<std::string>(std::begin(order), std::end(order)));
  EXPECT_EQ(VKCheckRunToFactoryInstance.GetOwner(), VKModel::Factory());
  EXPECT_EQ(VKCheckHitMeFactoryInstance.GetOwner(), VKModel::Factory());
  EXPECT_EQ(VKCheckDistFactoryInstance.GetOwner(), &VKBrickFactoryInstance);
  // Properties in registration order, and the template-only ones.
  std::vector<std::string> props;
  // (own descriptors first, then the base class's)
  for (VKPropInfo *d = VKThrowFactoryInstance.m_pPropList; d && props.size() < 17; d = d->m_pNext)
    props.push_back(d->m_szName);
  EXPECT_EQ(props, (std::vector<std::string>{"m_vx", "m_vy", "m_vz", "m_rotx", "m_grav", "m_turn", "m_timeout",
                                             "m_timeoutframe", "m_destroy", "m_randx", "m_randy", "m_randz",
                                             "m_idSound", "m_OnColli1", "m_OnColli2", "m_OnColli3", "m_OnFinish"}));
}

TEST_F(SimActs, CheckDistEntersAndLeavesOncePerCrossing) {
  Run(Level([](TemplateWriter &t) {
    PlacedBrick(t, "CHBR", "VKBrick", 2, 0x32).body();
    Act(t, "VKCheckDist", 3).prop("VKCheckDist", "m_idTarget").i32(4).prop("VKCheckDist", "m_OnEnter").i32(10);
    t.prop("VKCheckDist", "m_OnLeave").i32(11).prop("VKCheckDist", "m_OnClose").i32(12);
    t.prop("VKCheckDist", "m_OnFar").i32(13).end();
    t.end();
    PlacedBrick(t, "CHBR", "VKBrick", 4, 0x32, 25, 0, 0).body().end();
    // Activated with its target already inside: close, never enter.
    PlacedBrick(t, "CHBR", "VKBrick", 5, 0x32, 10, 0, 0).body();
    Act(t, "VKCheckDist", 6).prop("VKCheckDist", "m_idTarget").i32(2).prop("VKCheckDist", "m_OnEnter").i32(14);
    t.prop("VKCheckDist", "m_OnClose").i32(15).end();
    t.end();
    // Exactly at the limit: neither close nor far.
    PlacedBrick(t, "CHBR", "VKBrick", 7, 0x32, 0, 20, 0).body();
    Act(t, "VKCheckDist", 8).prop("VKCheckDist", "m_idTarget").i32(2).prop("VKCheckDist", "m_OnClose").i32(16);
    t.prop("VKCheckDist", "m_OnFar").i32(16).end();
    t.end();
    Pulses(t, {10, 11, 12, 13, 14, 15, 16});
  }));
  auto place = [this](float x) {
    Obj<VKBrick>(4)->mtx.m_Value.t.x = x;
    Obj<VKBrick>(4)->InvalidatePos();
  };
  Frame();
  EXPECT_EQ(Events(), "f1 pulse 13\nf1 pulse 15\n");
  place(15);
  Frame();
  EXPECT_EQ(Events(), "f2 pulse 12\nf2 pulse 10\nf2 pulse 15\n");
  Frame();
  EXPECT_EQ(Events(), "f3 pulse 12\nf3 pulse 15\n");
  place(30);
  Frame();
  EXPECT_EQ(Events(), "f4 pulse 13\nf4 pulse 11\nf4 pulse 15\n");
  // Without a target nothing happens.
  VKBrick::DeleteTree(Obj<VKBrick>(4));
  Frame();
  EXPECT_EQ(Events(), "f5 pulse 15\n");
}

TEST_F(SimActs, CheckGroundPlacesTheGroundAgainstTheOwner) {
  // Ground: a triangle at y 0 facing up. Owners at heights 0 (crossing),
  // 10 (ground below), -10 (ground above) and 200 (out of range 100).
  Run(Level([](TemplateWriter &t) {
    PlacedBrick(t, "CHBR", "VKBrick", 2, 0x32).body();
    Triangle(t, VKVect{0, 0, 100, 0}, VKVect{-100, 0, -100, 0}, VKVect{100, 0, -100, 0});
    t.end();
    const float heights[] = {0, 10, -10, 200};
    for (int k = 0; k < 4; k++) {
      PlacedBrick(t, "CHBR", "VKBrick", 3 + k, 0x32, 1, heights[k], 2).body();
      Act(t, "VKCheckGround", 13 + k).prop("VKCheckGround", "m_idGround").i32(2);
      t.prop("VKCheckGround", "m_Range").real(100).prop("VKCheckGround", "m_OnAbove").i32(20 + 3 * k);
      t.prop("VKCheckGround", "m_OnCross").i32(21 + 3 * k).prop("VKCheckGround", "m_OnBelow").i32(22 + 3 * k).end();
      t.end();
    }
    for (int32_t id = 20; id < 32; id++) LogActRecord(t, id, 0, LM_PULSE);
  }));
  Frame();
  // Crossing, below, above; nothing for the owner out of range.
  EXPECT_EQ(Events(), "f1 pulse 21\nf1 pulse 25\nf1 pulse 26\n");
  // The game's record was used, with world contact data asked for.
  EXPECT_EQ(game->GetLastColiInfo()->flags & 14, 14);
}

TEST_F(SimActs, RunToAndHitMeTestModelPrimitives) {
  // Model 2 attacks, model 3 senses and overlaps it; model 4 senses far
  // away; brick 5 is no model. Counter 6 switches HitMe on 3 on and off.
  Run(Level([](TemplateWriter &t) {
    PlacedBrick(t, "CHBR", "VKModel", 2, 0x132).body();
    Sphere(t, 1, 1, 0);
    Act(t, "VKCheckRunTo", 20).prop("VKCheckRunTo", "m_idTarget").i32(3);
    for (int k = 1; k <= 4; k++) t.prop("VKCheckRunTo", "m_OnColli" + std::to_string(k)).i32(40 + k);
    t.prop("VKCheckRunTo", "m_OnElse").i32(45).end();
    Act(t, "VKCheckRunTo", 21).prop("VKCheckRunTo", "m_idTarget").i32(4).prop("VKCheckRunTo", "m_OnElse").i32(46);
    t.end();
    Act(t, "VKCheckRunTo", 22).prop("VKCheckRunTo", "m_idTarget").i32(5).prop("VKCheckRunTo", "m_OnElse").i32(47);
    t.end();
    t.end();
    PlacedBrick(t, "CHBR", "VKModel", 3, 0x132, 1.5f, 0, 0).body();
    Sphere(t, 1, 0, 1);
    Act(t, "VKCheckHitMe", 23).prop("VKCheckHitMe", "m_idObject").i32(2).prop("VKCheckHitMe", "m_idDepend").i32(6);
    t.prop("VKCheckHitMe", "m_OnColli1").i32(48).prop("VKCheckHitMe", "m_OnElse").i32(49).end();
    t.end();
    PlacedBrick(t, "CHBR", "VKModel", 4, 0x132, 100, 0, 0).body();
    Sphere(t, 1, 0, 1);
    t.end();
    PlacedBrick(t, "CHBR", "VKBrick", 5, 0x32, 0.5f, 0, 0).body();
    Sphere(t, 1, 1, 1);
    // A non-model owner fires nothing, not even its else target.
    Act(t, "VKCheckRunTo", 24).prop("VKCheckRunTo", "m_idTarget").i32(3).prop("VKCheckRunTo", "m_OnElse").i32(50);
    t.end();
    t.end();
    PlacedBrick(t, "CHBR", "VKCounter", 6, 0x32).prop("VKCounter", "m_nValue").real(0).body().end();
    Pulses(t, {41, 42, 43, 44, 45, 46, 47, 48, 49, 50});
  }));
  Frame();
  // 20 hits; 21 misses; 22's target is no model; 23 is switched off.
  EXPECT_EQ(Events(), "f1 pulse 41\nf1 pulse 42\nf1 pulse 43\nf1 pulse 44\nf1 pulse 46\n");
  Obj<VKCounter>(6)->m_nValue = -2;
  Frame();
  EXPECT_EQ(Events(), "f2 pulse 41\nf2 pulse 42\nf2 pulse 43\nf2 pulse 44\nf2 pulse 46\nf2 pulse 48\n");
  // Apart: HitMe fires its else target.
  Obj<VKBrick>(3)->mtx.m_Value.t.x = 50;
  Obj<VKBrick>(3)->InvalidatePos();
  Obj<VKBrick>(3)->SetOldMatrix(nullptr);
  Frame();
  Frame();
  EXPECT_NE(Events().find("f4 pulse 49\n"), std::string::npos);
}

// Thrown bricks are re-linked as the root's last child when thrown; the
// fixtures keep them last (or under a parent that keeps its children) so
// that the frame's walk reaches each of them once.

TEST_F(SimActs, ThrowFliesUnderGravityAndFinishes) {
  Run(Level([](TemplateWriter &t) {
    // An actor owner: its position field grows, without gravity.
    PlacedBrick(t, "CHBR", "VKBrick", 6, 0x2000032).body();
    PlacedBrick(t, "CHBR", "VKActor", 4, 0x32).body();
    Act(t, "VKThrow", 5).prop("VKThrow", "m_vy").real(2).prop("VKThrow", "m_grav").real(0.5f);
    t.prop("VKThrow", "m_timeoutframe").i32(3).prop("VKThrow", "m_OnFinish").i32(11).end();
    t.end();
    t.end();
    PlacedBrick(t, "CHBR", "VKBrick", 2, 0x32).body();
    Act(t, "VKThrow", 3).prop("VKThrow", "m_vy").real(2).prop("VKThrow", "m_grav").real(0.5f);
    t.prop("VKThrow", "m_timeoutframe").i32(7).prop("VKThrow", "m_OnFinish").i32(10).prop("VKThrow", "m_destroy").i32(1);
    t.end();
    t.end();
    Pulses(t, {10, 11});
  }));
  const float heights[] = {2, 3.5f, 4.5f, 5, 5, 4.5f, 3.5f};
  for (int f = 0; f < 7; f++) {
    Frame();
    if (f < 6) ExpectAt(At(2), 0, heights[f], 0, "plain brick");
  }
  EXPECT_FLOAT_EQ(Obj<VKActor>(4)->m_Pos.y, 6);
  EXPECT_EQ(Events(), "f3 pulse 11\nf7 pulse 10\n");
  EXPECT_FALSE(Obj<VKAct>(5)->IsOnFlag(VKF_ACTIVE));
  // m_destroy: the owner was marked; the next frame's walk deletes it.
  EXPECT_TRUE(Obj<VKBrick>(2)->IsOnFlag(VKF_DELETE));
  Frame();
  EXPECT_EQ(VKBase::GetObj(2), nullptr);
}

// The spread draws one number for each component whose spread is set, in
// the order x, y, z; the owner turns with its velocity (YRot of the turn
// per frame); an actor owner moves its position field in all three
// components; the millisecond time-out ends the flight only when more time
// than it has passed; the collision test takes every group.
TEST_F(SimActs, ThrowSpreadTurnActorTimeoutAndGroups) {
  Run(Level([](TemplateWriter &t) {
    PlacedBrick(t, "CHBR", "VKBrick", 2, 0x32).body();
    Act(t, "VKThrow", 3).prop("VKThrow", "m_vy").real(1).prop("VKThrow", "m_randy").real(0.3f);
    t.prop("VKThrow", "m_randz").real(0.2f).end();
    t.end();
  }));
  Frame();
  Lcg rnd;
  const float spreadY = 1 + (float)(rnd.next() % 30 - 15) / 100.0f;
  const float spreadZ = (float)(rnd.next() % 20 - 10) / 100.0f;
  ExpectAt(At(2), 0, spreadY, spreadZ);
  EXPECT_EQ(VKNextRandom(), rnd.next());

  TearDown();
  SetUp();
  Run(Level([](TemplateWriter &t) {
    PlacedBrick(t, "CHBR", "VKBrick", 6, 0x2000032).body();
    PlacedBrick(t, "CHBR", "VKActor", 4, 0x32).body();
    Act(t, "VKThrow", 5).prop("VKThrow", "m_vx").real(1).prop("VKThrow", "m_vy").real(2);
    t.prop("VKThrow", "m_vz").real(3).end();
    t.end();
    t.end();
    // 66 ms: the flight ends in the frame after the one at 66 ms.
    PlacedBrick(t, "CHBR", "VKBrick", 7, 0x2000032).body();
    PlacedBrick(t, "CHBR", "VKBrick", 8, 0x32, 0, 100, 0).body();
    Act(t, "VKThrow", 9).prop("VKThrow", "m_timeout").i32(66).prop("VKThrow", "m_OnFinish").i32(10).end();
    t.end();
    t.end();
    Pulses(t, {10});
    // Last, as it is put last under the root when thrown.
    PlacedBrick(t, "CHBR", "VKBrick", 2, 0x32).body();
    Act(t, "VKThrow", 3).prop("VKThrow", "m_vz").real(1).prop("VKThrow", "m_turn").real(0.3f).end();
    t.end();
  }));
  float s, c;
  VKSinCos(0.3f, s, c);
  VKVect vx{1, 0, 0, 0}, vz{0, 0, 1, 0};
  for (int f = 1; f <= 4; f++) {
    SCOPED_TRACE(f);
    Frame();
    // YRot: the rows become Ry's rows (c, 0, s), (0, 1, 0), (-s, 0, c)
    // times the rows.
    VKVect nx = vx * c, nz = vz * c;
    nx += vz * s;
    nz -= vx * s;
    vx = nx;
    vz = nz;
    const VKMatrix &w = Obj<VKBrick>(2)->GetAbsMatrix();
    ExpectAt(w.vx, vx.x, vx.y, vx.z, "turned with the flight");
    ExpectAt(w.vz, vz.x, vz.y, vz.z, "turned with the flight");
  }
  ExpectAt(Obj<VKActor>(4)->m_Pos, 4, 8, 12);
  EXPECT_EQ(Events(), "f4 pulse 10\n");

  // A sensor of group 2 only stops a flight.
  TearDown();
  SetUp();
  Run(Level([](TemplateWriter &t) {
    PlacedBrick(t, "CHBR", "VKBrick", 4, 0x32, 3, 0, 0).body();
    Sphere(t, 1, 0, 2);
    t.end();
    PlacedBrick(t, "CHBR", "VKBrick", 2, 0x32).body();
    Sphere(t, 1, 2, 0);
    Act(t, "VKThrow", 3).prop("VKThrow", "m_vx").real(2).prop("VKThrow", "m_OnColli1").i32(10).end();
    t.end();
    Pulses(t, {10});
  }));
  Frame();
  EXPECT_EQ(Events(), "f1 pulse 10\n");
}

TEST_F(SimActs, ThrowTurnsItsVelocityIntoTheWorld) {
  // 3 under a parent turned 90 degrees about Y at (10, 0, 0): its local
  // velocity (1, 0, 0) is (0, 0, -1) in the world, with a spread in x; 5
  // under a parent that keeps its children local flies unchanged and stays.
  Run(Level([](TemplateWriter &t) {
    Mat m = kTurnY;
    m[9] = 10;
    MatBrick(t, "VKBrick", 4, 0x2000032, m).body();
    PlacedBrick(t, "CHBR", "VKBrick", 5, 0x32).body();
    Act(t, "VKThrow", 31).prop("VKThrow", "m_vx").real(1).prop("VKThrow", "m_randx").real(0.5f).end();
    t.end();
    t.end();
    MatBrick(t, "VKBrick", 2, 0x32, m).body();
    PlacedBrick(t, "CHBR", "VKBrick", 3, 0x32).body();
    Act(t, "VKThrow", 30).prop("VKThrow", "m_vx").real(1).prop("VKThrow", "m_randx").real(0.5f);
    t.prop("VKThrow", "m_randy").real(0.005f).end();  // below 0.01: no spread, no number drawn
    t.end();
    t.end();
  }));
  Frame();
  Lcg rnd;
  float vx = 1 + (float)(rnd.next() % 50 - 25) / 100.0f;
  EXPECT_EQ(Obj<VKBrick>(3)->GetParent(), game->GetRoot());
  ExpectAt(At(3), 10, 0, -vx);
  EXPECT_EQ(VKNextRandom(), rnd.next());
  Frame();
  ExpectAt(At(3), 10, 0, -2 * vx);
  EXPECT_EQ(Obj<VKBrick>(5)->GetParent(), Obj<VKBrick>(4));
  ExpectAt(Obj<VKBrick>(5)->mtx.m_Value.t, 2, 0, 0);
}

TEST_F(SimActs, ThrowTurnKeepsTheHorizontalSpeed) {
  Run(Level([](TemplateWriter &t) {
    PlacedBrick(t, "CHBR", "VKBrick", 2, 0x32).body();
    Act(t, "VKThrow", 3).prop("VKThrow", "m_vx").real(3).prop("VKThrow", "m_turn").real(0.3f).end();
    t.end();
  }));
  VKVect last{};
  float s, c;
  VKSinCos(0.3f, s, c);
  float x = 3, z = 0;
  for (int f = 0; f < 5; f++) {
    Frame();
    VKVect now = At(2);
    float nx = c * x + s * z, nz = c * z - s * x;
    x = nx;
    z = nz;
    EXPECT_NEAR(now.x - last.x, x, 1e-4f);
    EXPECT_NEAR(now.z - last.z, z, 1e-4f);
    EXPECT_NEAR(std::hypot(now.x - last.x, now.z - last.z), 3, 1e-3f);
    last = now;
  }
}

TEST_F(SimActs, ThrowEndsOnCollisionAndOnItsClock) {
  Run(Level([](TemplateWriter &t) {
    PlacedBrick(t, "CHBR", "VKBrick", 4, 0x32, 7, 0, 0).body();
    Sphere(t, 1, 0, 1);
    t.end();
    PlacedBrick(t, "CHBR", "VKBrick", 7, 0x2000032).body();
    PlacedBrick(t, "CHBR", "VKBrick", 5, 0x32, 0, 100, 0).body();
    Act(t, "VKThrow", 6).prop("VKThrow", "m_timeout").i32(100).prop("VKThrow", "m_OnFinish").i32(14).end();
    t.end();
    t.end();
    PlacedBrick(t, "CHBR", "VKBrick", 2, 0x32).body();
    Sphere(t, 1, 1, 0);
    Act(t, "VKThrow", 3).prop("VKThrow", "m_vx").real(2).prop("VKThrow", "m_OnColli1").i32(10);
    t.prop("VKThrow", "m_OnColli2").i32(11).prop("VKThrow", "m_OnColli3").i32(12).prop("VKThrow", "m_OnFinish").i32(13);
    t.end();
    t.end();
    Pulses(t, {10, 11, 12, 13, 14});
  }));
  std::string expected;
  int32_t start = -1;
  for (int f = 1; f <= 6; f++) {
    Frame();
    if (start < 0) start = Obj<VKThrow>(6)->m_startclk;
    std::string p = "f" + std::to_string(f) + " pulse ";
    // The spheres meet when 2 reaches x 5 (third frame).
    if (f == 3) expected += p + "10\n" + p + "11\n" + p + "12\n" + p + "13\n";
    if (game->m_Time - start > 100 && expected.find("14") == std::string::npos) expected += p + "14\n";
  }
  EXPECT_EQ(Events(), expected);
  EXPECT_NE(expected.find("14"), std::string::npos);
  ExpectAt(At(2), 6, 0, 0);
}

TEST_F(SimActs, FollowApproachesAndStopsNear) {
  Run(Level([](TemplateWriter &t) {
    PlacedBrick(t, "CHBR", "VKBrick", 2, 0x32).body();
    Act(t, "VKFollow", 3).prop("VKFollow", "m_idTarget").i32(4).prop("VKFollow", "m_OnNear").i32(10);
    t.prop("VKFollow", "m_OnFar").i32(11).end();
    t.end();
    PlacedBrick(t, "CHBR", "VKBrick", 4, 0x32, 100, 0, 0).body().end();
    // Beyond the range: far every frame, no move.
    PlacedBrick(t, "CHBR", "VKBrick", 5, 0x32, -2000, 0, 0).body();
    Act(t, "VKFollow", 6).prop("VKFollow", "m_idTarget").i32(4).prop("VKFollow", "m_OnFar").i32(12).end();
    t.end();
    // An actor owner moves its position field.
    PlacedBrick(t, "CHBR", "VKActor", 7, 0x32, 130, 50, 40).body();
    Act(t, "VKFollow", 8).prop("VKFollow", "m_idTarget").i32(4).end();
    t.end();
    // The defaults (near 20, range 1000, speed 20): 21 away it steps 20;
    // exactly 1000 away is far.
    PlacedBrick(t, "CHBR", "VKBrick", 13, 0x32, 100, 0, 21).body();
    Act(t, "VKFollow", 14).prop("VKFollow", "m_idTarget").i32(4).prop("VKFollow", "m_OnNear").i32(16).end();
    t.end();
    PlacedBrick(t, "CHBR", "VKBrick", 15, 0x32, 100, 0, -1000).body();
    Act(t, "VKFollow", 17).prop("VKFollow", "m_idTarget").i32(4).prop("VKFollow", "m_OnFar").i32(18).end();
    t.end();
    // Near 5, 12 away: a step shorter than the speed is taken whole, so
    // the owner lands on the target.
    PlacedBrick(t, "CHBR", "VKBrick", 19, 0x32, 100, 12, 0).body();
    Act(t, "VKFollow", 20).prop("VKFollow", "m_idTarget").i32(4).prop("VKFollow", "m_Near").real(5).end();
    t.end();
    Pulses(t, {10, 11, 12, 16, 18});
  }));
  std::string expected;
  const VKVect actorStart = Obj<VKActor>(7)->m_Pos;
  for (int f = 1; f <= 6; f++) {
    Frame();
    ExpectAt(At(2), f <= 4 ? 20.0f * f : 80, 0, 0);
    ExpectAt(At(13), 100, 0, 1);
    ExpectAt(At(15), 100, 0, -1000);
    ExpectAt(At(19), 100, 0, 0);
    std::string p = "f" + std::to_string(f) + " pulse ";
    expected += f >= 5 ? p + "10\n" + p + "12\n" : p + "12\n";
    if (f >= 2) expected += p + "16\n";
    expected += p + "18\n";
  }
  EXPECT_EQ(Events(), expected);
  ExpectAt(At(5), -2000, 0, 0);
  // The actor's matrix stays (nothing moves the actor here), so its field
  // steps 20 toward the target in every frame, along (-30, -50, -40).
  const float k = 120 / std::sqrt(5000.0f);
  ExpectAt(Obj<VKActor>(7)->m_Pos, actorStart.x - 30 * k, actorStart.y - 50 * k, actorStart.z - 40 * k, "actor",
           1e-3f);
  ExpectAt(At(7), 130, 50, 40);
}

TEST_F(SimActs, FollowTurnsToTheTargetOrientation) {
  Run(Level([](TemplateWriter &t) {
    MatBrick(t, "VKBrick", 2, 0x32, {2, 0, 0, 0, 2, 0, 0, 0, 2, 0, 0, 0}).body();
    t.act("VKFollow", 3).prop("VKAct", "m_nFlags").i32(2).prop("VKFollow", "m_idTarget").i32(4);
    t.prop("VKFollow", "m_Speed").real(1).prop("VKFollow", "m_RotSpeed").real(0.5f).end();
    t.end();
    Mat m = kTurnY;
    m[9] = 100;
    MatBrick(t, "VKBrick", 4, 0x32, m).body().end();
  }));
  Frame();
  VKQuaternion q0, q1;
  q1.FromMatrix(Obj<VKBrick>(4)->GetAbsMatrix());
  VKQuaternion half = vu0_quat_interpolate(q0, q1, q0, 0.5f);
  VKMatrix r;
  half.ToMatrix(r, VKVect{});
  const VKMatrix &w = Obj<VKBrick>(2)->GetAbsMatrix();
  ExpectAt(w.vz, 2 * r.vz.x, 2 * r.vz.y, 2 * r.vz.z, "halfway, scale kept");
  ExpectAt(w.t, 1, 0, 0);
  Frame();
  ExpectAt(Obj<VKBrick>(2)->GetAbsMatrix().vx, 0, 0, -2, "at the target's orientation");
  ExpectAt(Obj<VKBrick>(2)->GetAbsMatrix().vz, 2, 0, 0);
  EXPECT_FLOAT_EQ(Obj<VKFollow>(3)->m_Time, 1.0f);
}

// A turning follower whose target does not exist when it activates has
// taken no turn: once the target is made it approaches without turning and
// its axes keep their length. An activation that finds the target takes the
// turn, which then runs over 1 / m_RotSpeed frames as usual.
TEST_F(SimActs, FollowTurnsOnlyFromAnActivationThatFoundItsTarget) {
  Run(Level([](TemplateWriter &t) {
    MatBrick(t, "VKBrick", 2, 0x32, {2, 0, 0, 0, 2, 0, 0, 0, 2, 0, 0, 0}).body();
    t.act("VKFollow", 3).prop("VKAct", "m_nFlags").i32(2).prop("VKFollow", "m_idTarget").i32(4);
    t.prop("VKFollow", "m_Speed").real(1).prop("VKFollow", "m_RotSpeed").real(0.5f).end();
    t.end();
    Mat m = kTurnY;
    m[9] = 100;
    MatBrick(t, "VKBrick", 4, 0x22, m).body().end();  // made on request only
  }));
  auto expectAxes = [this](const VKVect &x, const VKVect &y, const VKVect &z, const std::string &what) {
    const VKMatrix &w = Obj<VKBrick>(2)->GetAbsMatrix();
    ExpectAt(w.vx, x.x, x.y, x.z, (what + ": x axis").c_str());
    ExpectAt(w.vy, y.x, y.y, y.z, (what + ": y axis").c_str());
    ExpectAt(w.vz, z.x, z.y, z.z, (what + ": z axis").c_str());
  };
  const VKVect x2{2, 0, 0, 0}, y2{0, 2, 0, 0}, z2{0, 0, 2, 0};
  for (int f = 1; f <= 3; f++) Frame();
  ASSERT_EQ(VKBase::GetObj(4), nullptr);
  ExpectAt(At(2), 0, 0, 0);
  expectAxes(x2, y2, z2, "no target");
  game->Create(4);
  ASSERT_NE(VKBase::GetObj(4), nullptr);
  for (int f = 1; f <= 3; f++) {
    Frame();
    ExpectAt(At(2), (float)f, 0, 0, "approaching");
    expectAxes(x2, y2, z2, "target made after the activation, frame " + std::to_string(f));
  }
  EXPECT_FLOAT_EQ(Obj<VKFollow>(3)->m_Time, 0.0f);

  // Activated again with the target there: halfway, then at its orientation.
  Obj<VKAct>(3)->Deactivate(0);
  Obj<VKAct>(3)->Activate(0);
  Frame();
  VKQuaternion q0, q1;
  q0.FromRot(0, 0, 0);
  q1.FromMatrix(Obj<VKBrick>(4)->GetAbsMatrix());
  VKMatrix r;
  vu0_quat_interpolate(q0, q1, q0, 0.5f).ToMatrix(r, VKVect{});
  expectAxes(r.vx * 2.0f, r.vy * 2.0f, r.vz * 2.0f, "halfway");
  EXPECT_FLOAT_EQ(Obj<VKFollow>(3)->m_Time, 0.5f);
  ExpectAt(At(2), 4, 0, 0);
  Frame();
  expectAxes(VKVect{0, 0, -2, 0}, y2, VKVect{2, 0, 0, 0}, "turned");
  EXPECT_FLOAT_EQ(Obj<VKFollow>(3)->m_Time, 1.0f);
  ExpectAt(At(2), 5, 0, 0);
}

// Under a turned parent the follower steps straight at the target in the
// world, and its turn ends at the target's world orientation with its own
// axis lengths: the rotation is put into the parent's frame (R followed by
// the parent's inverse), then scaled. At m_RotSpeed 0.35 the turn takes
// three frames (0.35, 0.7, then the target, as 1.05 reaches 1); once it has
// ended, a turn of the parent carries the owner along.
TEST_F(SimActs, FollowUnderATurnedParentTurnsInTheWorld) {
  for (float rot : {1.0f, 0.35f}) {
    SCOPED_TRACE(rot);
    TearDown();
    SetUp();
    Run(Level([rot](TemplateWriter &t) {
      // A quarter turn about x, at (0, 10, 0).
      MatBrick(t, "VKBrick", 2, 0x32, {1, 0, 0, 0, 0, 1, 0, -1, 0, 0, 10, 0}).body();
      MatBrick(t, "VKBrick", 3, 0x32, {2, 0, 0, 0, 2, 0, 0, 0, 2, 0, 0, 0}).body();
      t.act("VKFollow", 4).prop("VKAct", "m_nFlags").i32(2).prop("VKFollow", "m_idTarget").i32(5);
      t.prop("VKFollow", "m_Speed").real(5).prop("VKFollow", "m_Near").real(1);
      t.prop("VKFollow", "m_RotSpeed").real(rot).end();
      t.end();
      t.end();
      Mat m = kTurnY;
      m[9] = 30;
      m[10] = 10;
      m[11] = 40;
      MatBrick(t, "VKBrick", 5, 0x32, m).body().end();
    }));
    const int frames = rot == 1.0f ? 1 : 3;
    VKQuaternion source, target;
    source.FromMatrix(Obj<VKBrick>(2)->GetAbsMatrix());
    target.FromMatrix(Obj<VKBrick>(5)->GetAbsMatrix());
    const float partway[] = {0.35f, 0.7f};
    for (int f = 1; f <= frames; f++) {
      SCOPED_TRACE(f);
      Frame();
      // 5 a frame along (0.6, 0, 0.8).
      ExpectAt(At(3), 3.0f * (float)f, 10, 4.0f * (float)f);
      const VKMatrix &w = Obj<VKBrick>(3)->GetAbsMatrix();
      if (f < frames) {
        VKMatrix r;
        vu0_quat_interpolate(source, target, source, partway[f - 1]).ToMatrix(r, VKVect{});
        ExpectAt(w.vx, 2 * r.vx.x, 2 * r.vx.y, 2 * r.vx.z, "x axis on the way");
        ExpectAt(w.vz, 2 * r.vz.x, 2 * r.vz.y, 2 * r.vz.z, "z axis on the way");
      } else {
        ExpectAt(w.vx, 0, 0, -2, "x axis turned");
        ExpectAt(w.vy, 0, 2, 0, "y axis turned");
        ExpectAt(w.vz, 2, 0, 0, "z axis turned");
      }
    }
    EXPECT_FLOAT_EQ(Obj<VKFollow>(4)->m_Time, 1.0f);
    // The parent turns back (identity rotation): the owner keeps its local
    // rotation, so its world axes turn with the parent.
    VKMatrix before;
    Obj<VKBrick>(3)->GetRelMatrix(before);
    auto *parent = Obj<VKBrick>(2);
    parent->mtx.m_Value.ClearRotation();
    parent->InvalidatePos();
    Frame();
    const VKMatrix &local = Obj<VKBrick>(3)->mtx.m_Value;
    ExpectAt(local.vx, before.vx.x, before.vx.y, before.vx.z, "kept after the turn");
    ExpectAt(local.vz, before.vz.x, before.vz.y, before.vz.z, "kept after the turn");
  }
}

TEST_F(SimActs, FollowXYZRestrictsTheDifference) {
  struct Case {
    int32_t type;
    float x, y, z;  // the first step
  } cases[] = {{0, 10, 0, 10}, {1, 10, 10, 0}, {2, 0, 10, 10}, {3, 14.142136f, 0, 0},
               {4, 0, 14.142136f, 0}, {5, 0, 0, 14.142136f}, {-1, 10, 0, 10}, {9, 10, 0, 10}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.type);
    TearDown();
    SetUp();
    Run(Level([&c](TemplateWriter &t) {
      PlacedBrick(t, "CHBR", "VKBrick", 2, 0x32).body();
      Act(t, "VKFollowXYZ", 3).prop("VKFollowXYZ", "m_Type").i32(c.type).prop("VKFollowXYZ", "m_idTarget").i32(4);
      t.prop("VKFollowXYZ", "m_Speed").real(14.142136f).prop("VKFollowXYZ", "m_Range").real(100).end();
      t.end();
      PlacedBrick(t, "CHBR", "VKBrick", 4, 0x32, 50, 50, 50).body().end();
    }));
    Frame();
    ExpectAt(At(2), c.x, c.y, c.z);
  }
  // Type 0 ignores the height for the near and far tests: 500 up, 30 away.
  TearDown();
  SetUp();
  Run(Level([](TemplateWriter &t) {
    PlacedBrick(t, "CHBR", "VKBrick", 2, 0x32).body();
    Act(t, "VKFollowXYZ", 3).prop("VKFollowXYZ", "m_idTarget").i32(4).prop("VKFollowXYZ", "m_OnNear").i32(10);
    t.prop("VKFollowXYZ", "m_Range").real(100).end();
    t.end();
    PlacedBrick(t, "CHBR", "VKBrick", 4, 0x32, 30, 500, 0).body().end();
    Pulses(t, {10});
  }));
  Frame();
  Frame();
  ExpectAt(At(2), 20, 0, 0);
  EXPECT_EQ(Events(), "f2 pulse 10\n");
}

TEST_F(SimActs, FollowBoxClampsTheTargetIntoItsBox) {
  Run(Level([](TemplateWriter &t) {
    PlacedBrick(t, "CHBR", "VKBrick", 2, 0x32, 100, 0, 0).body();
    t.act("VKFollowBox", 3).prop("VKAct", "m_nFlags").i32(2).prop("VKFollowBox", "m_Target").i32(4);
    t.prop("VKFollowBox", "m_Box").box(-5, -5, -5, 5, 5, 5).end();
    t.end();
    MatBrick(t, "VKBrick", 4, 0x32, kTurnY).body().end();
    PlacedBrick(t, "CHBR", "VKBrick", 5, 0x32, 100, 0, 0).body();
    t.act("VKFollowBox", 6).prop("VKAct", "m_nFlags").i32(2).prop("VKFollowBox", "m_Target").i32(4);
    t.prop("VKFollowBox", "m_Box").box(-5, -5, -5, 5, 5, 5).prop("VKFollowBox", "m_Rotate").i32(1).end();
    t.end();
    // No target and no camera: untouched.
    PlacedBrick(t, "CHBR", "VKBrick", 7, 0x32, 1, 2, 3).body();
    t.act("VKFollowBox", 8).prop("VKAct", "m_nFlags").i32(2).end();
    t.end();
  }));
  Frame();
  ExpectAt(At(2), 95, 0, 0);
  ExpectAt(Obj<VKBrick>(2)->GetAbsMatrix().vx, 1, 0, 0);
  ExpectAt(Obj<VKBrick>(5)->GetAbsMatrix().vx, 0, 0, -1);
  // The box stays where the owner was at activation.
  Obj<VKBrick>(4)->mtx.m_Value.t = VKVect{103, 2, 50, 0};
  Obj<VKBrick>(4)->InvalidatePos();
  Frame();
  ExpectAt(At(2), 103, 2, 5);
  ExpectAt(At(7), 1, 2, 3);
}

// Without a target (none named, or the named one missing) the box follows
// the game's active camera, clamped into the box fixed around where the
// owner stood; under a turned parent the world placement is the one asked
// for. With m_Rotate the owner takes the camera's orientation, without it
// keeps its own.
TEST_F(SimActs, FollowBoxFollowsTheCameraWithoutATarget) {
  Run(Level([](TemplateWriter &t) {
    Mat cam = kTurnY;
    cam[9] = 103;
    cam[10] = 7;
    cam[11] = 50;
    MatBrick(t, "VKCamera", 9, 0x32, cam).body().end();
    // A quarter turn about x: y to z, z to -y.
    MatBrick(t, "VKBrick", 4, 0x32, {1, 0, 0, 0, 0, 1, 0, -1, 0, 100, 0, 7}).body();
    PlacedBrick(t, "CHBR", "VKBrick", 5, 0x32, 0, 0, 3).body();
    t.act("VKFollowBox", 6).prop("VKAct", "m_nFlags").i32(2);
    t.prop("VKFollowBox", "m_Box").box(-5, -5, -5, 5, 5, 5).prop("VKFollowBox", "m_Rotate").i32(1).end();
    t.end();
    PlacedBrick(t, "CHBR", "VKBrick", 7, 0x32, 0, 0, 3).body();
    t.act("VKFollowBox", 8).prop("VKAct", "m_nFlags").i32(2).prop("VKFollowBox", "m_Target").i32(77);
    t.prop("VKFollowBox", "m_Box").box(-5, -5, -5, 5, 5, 5).end();
    t.end();
    t.end();
  }));
  ASSERT_EQ(game->GetActiveCamera(), Obj<VKBrick>(9));
  // Both stand at (100, -3, 7): the box is x 95..105, y -8..2, z 2..12.
  Frame();
  ExpectAt(At(5), 103, 2, 12);
  ExpectAt(At(7), 103, 2, 12);
  const VKMatrix &turned = Obj<VKBrick>(5)->GetAbsMatrix();
  ExpectAt(turned.vx, 0, 0, -1, "the camera's axes");
  ExpectAt(turned.vz, 1, 0, 0, "the camera's axes");
  const VKMatrix &kept = Obj<VKBrick>(7)->GetAbsMatrix();
  ExpectAt(kept.vy, 0, 0, 1, "its own axes");
  ExpectAt(kept.vz, 0, -1, 0, "its own axes");
  // The camera moves; the owners follow inside the box.
  auto *cam = Obj<VKBrick>(9);
  cam->mtx.m_Value.t = VKVect{90, -5, -1, 0};
  cam->InvalidatePos();
  Frame();
  ExpectAt(At(5), 95, -5, 2);
  ExpectAt(At(7), 95, -5, 2);
}

TEST_F(SimActs, LookAtFacesTheTarget) {
  Run(Level([](TemplateWriter &t) {
    PlacedBrick(t, "CHBR", "VKBrick", 2, 0x32, 5, 0, 0).body();
    Act(t, "VKLookAt", 3).prop("VKLookAt", "m_idTarget").i32(6).end();
    t.end();
    // Nested under a turned parent: the world orientation faces the target
    // all the same and the position stays.
    Mat m = kTurnY;
    m[10] = 3;
    MatBrick(t, "VKBrick", 4, 0x32, m).body();
    PlacedBrick(t, "CHBR", "VKBrick", 5, 0x32, 5, 0, 0).body();
    Act(t, "VKLookAt", 7).prop("VKLookAt", "m_idTarget").i32(6).end();
    t.end();
    // An absolute brick there takes the rotation as its own.
    PlacedBrick(t, "CHBR", "VKBrick", 8, 0x20000032, 5, 0, 0).body();
    Act(t, "VKLookAt", 9).prop("VKLookAt", "m_idTarget").i32(6).end();
    t.end();
    t.end();
    PlacedBrick(t, "CHBR", "VKBrick", 6, 0x32, 5, 10, 10).body().end();
  }));
  Frame();
  VKMatrix want;
  want.MakeIdentity();
  want.LookAt(VKVect{0, 10, 10, 0});
  const VKMatrix &a = Obj<VKBrick>(2)->GetAbsMatrix();
  ExpectAt(a.vz, want.vz.x, want.vz.y, want.vz.z, "root child");
  ExpectAt(a.vx, want.vx.x, want.vx.y, want.vx.z, "root child");
  ExpectAt(a.t, 5, 0, 0);
  VKMatrix want2;
  want2.MakeIdentity();
  VKVect from = At(5);
  ExpectAt(from, 0, 3, -5);
  want2.LookAt(VKVect{5, 7, 15, 0});
  const VKMatrix &b = Obj<VKBrick>(5)->GetAbsMatrix();
  ExpectAt(b.vz, want2.vz.x, want2.vz.y, want2.vz.z, "nested");
  ExpectAt(b.vx, want2.vx.x, want2.vx.y, want2.vx.z, "nested");
  const VKMatrix &c = Obj<VKBrick>(8)->GetAbsMatrix();
  ExpectAt(c.vz, want.vz.x, want.vz.y, want.vz.z, "absolute");
  ExpectAt(c.t, 5, 0, 0, "absolute");
}

TEST_F(SimActs, HarmonicSwingsAroundTheStart) {
  Run(Level([](TemplateWriter &t) {
    PlacedBrick(t, "CHBR", "VKBrick", 2, 0x32, 1, 2, 3).body();
    Act(t, "VKHarmonic", 3).prop("VKHarmonic", "m_StepY").real(1.5707964f).prop("VKHarmonic", "m_ScaleY").real(1);
    t.prop("VKHarmonic", "m_AngleX").real(1.5707964f).prop("VKHarmonic", "m_ScaleX").real(4).end();
    t.end();
    // Each axis its own phase, step and amplitude; the start is the centre.
    PlacedBrick(t, "CHBR", "VKBrick", 4, 0x32, 10, 20, 30).body();
    Act(t, "VKHarmonic", 5).prop("VKHarmonic", "m_AngleX").real(0).prop("VKHarmonic", "m_StepX").real(1.5707964f);
    t.prop("VKHarmonic", "m_ScaleX").real(2).prop("VKHarmonic", "m_AngleY").real(3.1415927f);
    t.prop("VKHarmonic", "m_StepY").real(-1.5707964f).prop("VKHarmonic", "m_ScaleY").real(3);
    t.prop("VKHarmonic", "m_AngleZ").real(0).prop("VKHarmonic", "m_StepZ").real(-1.5707964f);
    t.prop("VKHarmonic", "m_ScaleZ").real(5).end();
    t.end();
  }));
  const float y[] = {0, 1, 0, -1, 0};
  // Angles x 0, 90, 180, 270; y 180, 90, 0, -90; z 0, -90, -180, -270.
  const float at4[][3] = {{0, 0, 0}, {2, 3, -5}, {0, 0, 0}, {-2, -3, 5}};
  for (int f = 0; f < 5; f++) {
    Frame();
    ExpectAt(At(2), 5, 2 + y[f], 3, "table sine", 1e-3f);
    if (f < 4) ExpectAt(At(4), 10 + at4[f][0], 20 + at4[f][1], 30 + at4[f][2], "three axes", 1e-3f);
  }
}

TEST_F(SimActs, TiePlacesTheCameraBehindTheActor) {
  Run(Level([](TemplateWriter &t) {
    PlacedBrick(t, "CHBR", "VKActor", 2, 0x32).body().end();
    PlacedBrick(t, "CHBR", "VKBrick", 3, 0x32).body();
    Act(t, "VKTie", 4).prop("VKTie", "m_idTarget").i32(2).end();
    t.end();
    // A target that is no actor: nothing happens.
    PlacedBrick(t, "CHBR", "VKBrick", 5, 0x32, 7, 7, 7).body();
    Act(t, "VKTie", 6).prop("VKTie", "m_idTarget").i32(3).end();
    t.end();
  }));
  auto *actor = Obj<VKActor>(2);
  // Standing still: mid distance, straight behind.
  Frame();
  ExpectAt(At(3), 0, 0, -8);
  // Speed 0 to 5: the smoothed speed follows by 1 a frame.
  actor->m_Speed = 5;
  for (float d : {12.0f, 11.0f, 10.0f, 9.0f, 8.0f, 8.0f}) {
    Frame();
    ExpectAt(At(3), 0, 0, -d);
  }
  // A large jump: placed at most 14 away while the wanted distance is larger.
  actor->m_Speed = 30;
  Frame();
  EXPECT_FLOAT_EQ(Obj<VKTie>(4)->m_Dist, 8 + 30 - 5);
  ExpectAt(At(3), 0, 0, -14);
  ExpectAt(At(5), 7, 7, 7);
}

TEST_F(SimActs, TieLeadsFastTurnsAndFollowsTheHeading) {
  struct Case {
    float roty, diry, dirx;
    VKAngle heading, pitch;  // of the view
  } cases[] = {{0.2f, 0.5f, 0, 0.5f, 0}, {0.6f, 0.5f, 0, -0.5f, 0}, {-0.6f, 0, 0.3f, 1, 0.3f}, {2.0f, 0, 0, -1.5707964f, 0}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.roty);
    TearDown();
    SetUp();
    Run(Level([](TemplateWriter &t) {
      PlacedBrick(t, "CHBR", "VKActor", 2, 0x32, 1, 2, 3).body().end();
      PlacedBrick(t, "CHBR", "VKBrick", 3, 0x32).body();
      Act(t, "VKTie", 4).prop("VKTie", "m_idTarget").i32(2).prop("VKTie", "m_CamPosY").real(1).end();
      t.end();
    }));
    auto *actor = Obj<VKActor>(2);
    actor->m_roty = c.roty;
    actor->m_diry = c.diry;
    actor->m_dirx = c.dirx;
    Frame();
    const VKMatrix want = TieView(c.heading, c.pitch);
    const VKVect off = TieOffset(c.heading, c.pitch, VKVect{0, 1, -8, 0});
    ExpectAt(At(3), 1 + off.x, 2 + off.y, 3 + off.z);
    ExpectAt(Obj<VKBrick>(3)->GetAbsMatrix().vz, want.vz.x, want.vz.y, want.vz.z);
  }
}

TEST_F(SimActs, TieSwingsAroundAWallAndBack) {
  // A wall half way between the actor and the camera, thin enough that a
  // pitch of pi/32 clears the view.
  Run(Level([](TemplateWriter &t) {
    PlacedBrick(t, "CHBR", "VKActor", 2, 0x32).body().end();
    PlacedBrick(t, "CHBR", "VKBrick", 3, 0x32).body();
    Act(t, "VKTie", 4).prop("VKTie", "m_idTarget").i32(2).end();
    t.end();
    PlacedBrick(t, "CHBR", "VKBrick", 5, 0x32).body();
    Triangle(t, VKVect{0, -0.1f, -4, 0}, VKVect{-1, 0.1f, -4, 0}, VKVect{1, 0.1f, -4, 0});
    t.end();
  }));
  const float s0 = kTieStep;
  auto *tie = Obj<VKTie>(4);
  Frame();
  EXPECT_FLOAT_EQ(tie->m_ViewAngleX, 2 * s0);
  EXPECT_EQ(tie->m_ViewAngleY, 0);
  VKVect c = TieOffset(0, s0);
  ExpectAt(At(3), c.x, c.y, c.z);
  // Next frame: one step back, the view clear at pi/32.
  Frame();
  EXPECT_FLOAT_EQ(tie->m_ViewAngleX, s0);
  ExpectAt(At(3), c.x, c.y, c.z);
  // The wall gone: back behind the actor.
  Obj<VKBrick>(5)->mtx.m_Value.t.y = 100;
  Obj<VKBrick>(5)->InvalidatePos();
  Frame();
  EXPECT_EQ(tie->m_ViewAngleX, 0);
  ExpectAt(At(3), 0, 0, -8);
}

TEST_F(SimActs, TieDefaults) {
  VKTie tie;
  VKTieProps props;
  struct Case {
    const char *what;
    float tie, props, want;
  } cases[] = {
      {"m_StrX", tie.m_StrX, props.m_StrX, 0.5f},
      {"m_MaxX", tie.m_MaxX, props.m_MaxX, 1.5707964f},
      {"m_StrY", tie.m_StrY, props.m_StrY, 0.5f},
      {"m_MaxY", tie.m_MaxY, props.m_MaxY, 1.5707964f},
      {"m_StrZ", tie.m_StrZ, props.m_StrZ, 0.8f},
      {"m_MinDist", tie.m_MinDist, props.m_MinDist, 2.0f},
      {"m_MaxDist", tie.m_MaxDist, props.m_MaxDist, 14.0f},
      {"m_CamPosX", tie.m_CamPosX, props.m_CamPosX, 0.0f},
      {"m_CamPosY", tie.m_CamPosY, props.m_CamPosY, 0.0f},
      {"m_AccelMax", tie.m_AccelMax, props.m_AccelMax, 1.0f},
  };
  for (const Case &c : cases) {
    EXPECT_FLOAT_EQ(c.tie, c.want) << c.what;
    EXPECT_FLOAT_EQ(c.props, c.want) << c.what;
  }
  EXPECT_EQ((int32_t)tie.m_idTarget, 0);
  EXPECT_FLOAT_EQ(tie.m_Dist, 8.0f);
  EXPECT_EQ(tie.m_Speed, 0.0f);
  EXPECT_EQ(tie.m_AccelCount, 0);
}

// The smoothed speed over a run of the actor's speeds (default distances:
// mid 8): a speed-up seen while the count runs is never caught up, a
// smoothed speed that reaches the actor's exactly keeps accelerating, and
// slowing down draws the camera no nearer than mid distance.
TEST_F(SimActs, TieSmoothsTheSpeedFrameByFrame) {
  Run(Level([](TemplateWriter &t) {
    PlacedBrick(t, "CHBR", "VKActor", 2, 0x32).body().end();
    PlacedBrick(t, "CHBR", "VKBrick", 3, 0x32).body();
    Act(t, "VKTie", 4).prop("VKTie", "m_idTarget").i32(2).end();
    t.end();
  }));
  struct Row {
    float actor;
    int frames;  // executed frames with these values after each
    float speed, accel, dist, camera;
  } rows[] = {
      {0.5f, 1, 0.5f, 0, 8, 8},      // up by 0.5: accelerates and overshoots at once
      {5, 1, 0.5f, 0, 12.5f, 12.5f},  // the count still runs: no acceleration
      {5, 9, 0.5f, 0, 12.5f, 12.5f},  // and none later, the speed being steady
      {5.5f, 1, 1.5f, 1, 12, 12},     // the count is out: up by 1 a frame
      {5.5f, 1, 2.5f, 1, 11, 11},
      {5.5f, 1, 3.5f, 1, 10, 10},
      {5.5f, 1, 4.5f, 1, 9, 9},
      {5.5f, 1, 5.5f, 1, 8, 8},       // equal: not beyond, still accelerating
      {7, 1, 6.5f, 1, 8.5f, 8.5f},    // so it follows a speed-up in the count
      {7, 1, 7, 0, 8, 8},             // beyond: caught
      {6, 4, 7, 0, 8, 8},             // slower while the count runs: stays above
      {3, 1, 6, -1, 8, 8},            // slowing down: never nearer than mid
      {3, 1, 5, -1, 8, 8},
      {3, 1, 4, -1, 8, 8},
      {3, 1, 3, -1, 8, 8},            // equal: still slowing
      {1, 1, 2, -1, 8, 8},
      {1, 1, 1, -1, 8, 8},
      {1, 1, 1, 0, 8, 8},             // below: caught
      {1, 4, 1, 0, 8, 8},             // the count of the slow-down runs out
      {2, 1, 2, 1, 8, 8},             // and a speed-up is followed at once
      {2, 1, 2, 0, 8, 8},
  };
  auto *actor = Obj<VKActor>(2);
  auto *tie = Obj<VKTie>(4);
  int frame = 0;
  for (const Row &r : rows) {
    actor->m_Speed = r.actor;
    for (int i = 0; i < r.frames; i++) {
      Frame();
      frame++;
      SCOPED_TRACE(testing::Message() << "frame " << frame);
      EXPECT_FLOAT_EQ(tie->m_Speed, r.speed);
      EXPECT_FLOAT_EQ(tie->m_Accel, r.accel);
      EXPECT_FLOAT_EQ(tie->m_Dist, r.dist);
      ExpectAt(At(3), 0, 0, -r.camera);
    }
  }
}

// Leads of each axis from its own stiffness, clamped by its own limit
// (upper bound first), and the distance clamped lower bound first.
TEST_F(SimActs, TieLeadsAndClampsEachAxis) {
  struct Case {
    const char *what;
    float strX, strY, maxX, maxY, minDist, maxDist;
    float rotx, roty;
    float pitch, heading, dist;
  } cases[] = {
      {"0.9 truncates to 0", 0.5f, 0.5f, 1.5707964f, 1.5707964f, 2, 14, 0.45f, 0.45f, 0, 0, 8},
      {"1.9 truncates to 1", 0.5f, 0.5f, 1.5707964f, 1.5707964f, 2, 14, 0.95f, 0.95f, -1, -1, 8},
      {"each axis its stiffness", 0.75f, 0.25f, 3, 3, 2, 14, 0.95f, 0.95f, 0, -2, 8},
      {"turning the other way: upper limits", 0.5f, 0.5f, 1.5707964f, 1.5707964f, 2, 14, -2, -2, 1.5707964f,
       1.5707964f, 8},
      {"lower limits", 0.5f, 0.5f, 1.5707964f, 1.5707964f, 2, 14, 2, 2, -1.5707964f, -1.5707964f, 8},
      {"each axis its limit", 0.5f, 0.5f, 0.5f, 0.25f, 2, 14, 0.95f, -0.95f, -0.5f, 0.25f, 8},
      {"least distance beyond the farthest", 0.5f, 0.5f, 1.5707964f, 1.5707964f, 10, 4, 0, 0, 0, 0, 10},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    Run(Level([&](TemplateWriter &t) {
      PlacedBrick(t, "CHBR", "VKActor", 2, 0x32, 1, 2, 3).body().end();
      PlacedBrick(t, "CHBR", "VKBrick", 3, 0x32).body();
      Act(t, "VKTie", 4).prop("VKTie", "m_idTarget").i32(2).prop("VKTie", "m_StrX").real(c.strX);
      t.prop("VKTie", "m_MaxX").real(c.maxX).prop("VKTie", "m_StrY").real(c.strY).prop("VKTie", "m_MaxY").real(c.maxY);
      t.prop("VKTie", "m_MinDist").real(c.minDist).prop("VKTie", "m_MaxDist").real(c.maxDist).end();
      t.end();
    }));
    auto *actor = Obj<VKActor>(2);
    actor->m_rotx = c.rotx;
    actor->m_roty = c.roty;
    Frame();
    const VKMatrix want = TieView(c.heading, c.pitch);
    const VKVect off = TieOffset(c.heading, c.pitch, VKVect{0, 0, -c.dist, 0});
    ExpectAt(At(3), 1 + off.x, 2 + off.y, 3 + off.z);
    const VKMatrix &m = Obj<VKBrick>(3)->GetAbsMatrix();
    ExpectAt(m.vx, want.vx.x, want.vx.y, want.vx.z, "x axis");
    ExpectAt(m.vz, want.vz.x, want.vz.y, want.vz.z, "z axis");
  }
}

// Walls that each probe in turn clears first, in front of actors turned
// about the axis of the probe's swing (the wall turned with them), sensing
// in groups other than the first: the swing stored one step beyond the
// clear probe, on its own angle only, then a step back, then none once the
// wall is gone.
TEST_F(SimActs, TieSwingsEachWayAroundAWall) {
  const float s0 = kTieStep;
  // The sides the positive probes swing the camera to.
  const float up = TieOffset(0, s0).y > 0 ? 1.0f : -1.0f, side = TieOffset(s0, 0).x > 0 ? 1.0f : -1.0f;
  struct Case {
    const char *what;
    VKAngle diry, dirx;
    VKVect a, b, c;  // the wall, before the actor's turn
    int32_t groups;
    float swingX, swingY;  // in steps
  } cases[] = {
      {"pitch up clears", 0, 0.4f, V(0, -0.1f, -4), V(-1, 0.1f, -4), V(1, 0.1f, -4), 1, 2, 0},
      {"pitch down clears", 0, -0.3f, V(-6, -0.2f * up, -4), V(6, -0.2f * up, -4), V(0, 6 * up, -4), 2, -2, 0},
      {"heading up clears", 0.7f, 0, V(-0.1f, -6, -4), V(0.1f, -6, -4), V(0, 6, -4), 4, 0, 2},
      {"heading down clears", -1.2f, 0, V(-0.2f * side, -6, -4), V(-0.2f * side, 6, -4), V(12 * side, 0, -4), 0x100,
       0, -2},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    VKMatrix turn;
    turn.MakeIdentity();
    turn.YRot(c.diry);
    turn.XRot(c.dirx);
    VKVect wall[3];
    turn.Trf3x3(c.a, wall[0]);
    turn.Trf3x3(c.b, wall[1]);
    turn.Trf3x3(c.c, wall[2]);
    Run(Level([&](TemplateWriter &t) {
      PlacedBrick(t, "CHBR", "VKActor", 2, 0x32).body().end();
      PlacedBrick(t, "CHBR", "VKBrick", 3, 0x32).body();
      Act(t, "VKTie", 4).prop("VKTie", "m_idTarget").i32(2).end();
      t.end();
      PlacedBrick(t, "CHBR", "VKBrick", 5, 0x32).body();
      Triangle(t, wall[0], wall[1], wall[2], c.groups);
      t.end();
    }));
    auto *actor = Obj<VKActor>(2);
    actor->m_diry = c.diry;
    actor->m_dirx = c.dirx;
    auto *tie = Obj<VKTie>(4);
    Frame();
    EXPECT_FLOAT_EQ(tie->m_ViewAngleX, c.swingX * s0);
    EXPECT_FLOAT_EQ(tie->m_ViewAngleY, c.swingY * s0);
    const float stepX = c.swingX / 2, stepY = c.swingY / 2;
    VKVect at = TieOffset(c.diry + stepY * s0, c.dirx + stepX * s0);
    ExpectAt(At(3), at.x, at.y, at.z, "the clear probe");
    Frame();
    EXPECT_FLOAT_EQ(tie->m_ViewAngleX, stepX * s0);
    EXPECT_FLOAT_EQ(tie->m_ViewAngleY, stepY * s0);
    ExpectAt(At(3), at.x, at.y, at.z, "a step back: still clear");
    Obj<VKBrick>(5)->mtx.m_Value.t.y = 100;
    Obj<VKBrick>(5)->InvalidatePos();
    Frame();
    EXPECT_EQ(tie->m_ViewAngleX, 0);
    EXPECT_EQ(tie->m_ViewAngleY, 0);
    at = TieOffset(c.diry, c.dirx);
    ExpectAt(At(3), at.x, at.y, at.z, "behind the actor");
  }
}

namespace {

// A sound system that logs the plays and stops of the sound bricks; each
// play gets the next handle (from 7), and an effect plays until it is
// stopped.
class LogSound : public VKSoundSystem {
 public:
  int Init() override { return 1; }
  void Exit() override {}
  int Play(VKSfx *, const VKVect &, float, int loop, float) override {
    Trace(FramePrefix() + "play loop " + std::to_string(loop) + " as " + std::to_string(m_next));
    m_playing.push_back(m_next);
    return m_next++;
  }
  int Stop(int h) override {
    Trace(FramePrefix() + "stop " + std::to_string(h));
    m_playing.erase(std::remove(m_playing.begin(), m_playing.end(), h), m_playing.end());
    return 1;
  }
  int IsPlaying(int h) override { return std::find(m_playing.begin(), m_playing.end(), h) != m_playing.end(); }
  std::vector<int> m_playing;
  int m_next = 7;
};

}  // namespace

TEST_F(SimActs, ThrowLoopsItsSoundDuringTheFlight) {
  VKSoundSystem *saved = vkSoundSystem;
  LogSound log;  // in use from here
  // Two throws of two frames; the sound of the second is deleted during
  // the flight, so there is nothing left to stop. A third flight ends in
  // its first frame.
  Run(Level([](TemplateWriter &t) {
    PlacedBrick(t, "CHBR", "VKSound", 8, 0x32).body().end();
    PlacedBrick(t, "CHBR", "VKSound", 9, 0x32).body().end();
    PlacedBrick(t, "CHBR", "VKSound", 10, 0x32).body().end();
    PlacedBrick(t, "CHBR", "VKBrick", 2, 0x2000032).body();
    PlacedBrick(t, "CHBR", "VKBrick", 3, 0x32).body();
    Act(t, "VKThrow", 4).prop("VKThrow", "m_idSound").i32(8).prop("VKThrow", "m_timeoutframe").i32(2).end();
    t.end();
    PlacedBrick(t, "CHBR", "VKBrick", 5, 0x32).body();
    Act(t, "VKThrow", 6).prop("VKThrow", "m_idSound").i32(9).prop("VKThrow", "m_timeoutframe").i32(2).end();
    t.end();
    PlacedBrick(t, "CHBR", "VKBrick", 11, 0x32).body();
    Act(t, "VKThrow", 12).prop("VKThrow", "m_idSound").i32(10).prop("VKThrow", "m_timeoutframe").i32(1).end();
    t.end();
    t.end();
  }));
  Frame();
  EXPECT_EQ(Obj<VKSound>(8)->m_bLoop, 1);
  EXPECT_EQ(Obj<VKSound>(10)->m_bLoop, 0);
  VKBrick::DeleteTree(Obj<VKBrick>(9));
  Frame();
  Frame();
  // Each flight stops its own sound; the deleted brick stops its own
  // effect, and the second throw then finds no sound to stop.
  EXPECT_EQ(Events(),
            "f1 play loop 1 as 7\nf1 play loop 1 as 8\nf1 play loop 1 as 9\nf1 stop 9\nf1 stop 8\nf2 stop 7\n");
  EXPECT_EQ(Obj<VKSound>(8)->m_bLoop, 0);
  vkSoundSystem = saved;
}

TEST_F(SimActs, TieBlockedEverywhereTakesTheLastProbe) {
  // A sensing sphere around the actor blocks every probe.
  Run(Level([](TemplateWriter &t) {
    PlacedBrick(t, "CHBR", "VKActor", 2, 0x32).body().end();
    PlacedBrick(t, "CHBR", "VKBrick", 3, 0x32).body();
    Act(t, "VKTie", 4).prop("VKTie", "m_idTarget").i32(2).end();
    t.end();
    PlacedBrick(t, "CHBR", "VKBrick", 5, 0x32).body();
    Sphere(t, 3, 0, 1);
    t.end();
  }));
  Frame();
  // The offsets grow by pi/32 in single precision while below pi/2: 15
  // rounds of four probes.
  const float s0 = kTieStep;
  float s = s0, last = s0;
  int rounds = 0;
  for (; s < 1.5707963f; s += s0, rounds++) last = s;
  EXPECT_EQ(rounds, 15);
  auto *tie = Obj<VKTie>(4);
  EXPECT_EQ(tie->m_ViewAngleX, 0);
  EXPECT_EQ(tie->m_ViewAngleY, -last);
  const VKVect c = TieOffset(-last, 0);
  ExpectAt(At(3), c.x, c.y, c.z);
}

}  // namespace simacts_test
}  // namespace
