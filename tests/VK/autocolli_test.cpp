// The game object's automatic collision pass over fixture worlds run frame
// by frame, and its collision queries.
#include <gtest/gtest.h>

#include <algorithm>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "VK/objtest.h"
#include "VK/vectest.h"
#include "VK/vkact.h"
#include "VK/vkbrick.h"
#include "VK/vkcoli.h"
#include "VK/vkprim.h"
#include "VK/vkquat.h"
#include "tools/lib/levelsource.h"

namespace {
namespace autocolli_test {

namespace {

// What a handler act was told.
struct Report {
  int32_t act, side, my, other, attacker, sensor, count;
  float time;
  int32_t myRoot;
  float myMass, otherMass;
  VKVect myRori, mySpin;
};
std::vector<Report> reports;
// The bricks handlers placed with Link mode 2.
std::vector<VKBrick *> linked;

int32_t IdOf(VKBrick *b) { return b ? b->m_nID : 0; }

// A handler act: logs every report; on request marks its owner kept this
// frame, (as the attacker) moves its owner to a given place or places a new
// brick at the contact (Link mode 2), or deletes the brick m_Kill
// (DeleteTree, as a game handler does).
class HitAct : public VKAct {
 public:
  VKPropInt m_Keep;
  VKPropInt m_Jump;
  VKPropVect m_To;
  VKPropInt m_Kill;
  VKPropInt m_Link;
  VKActFactory *GetActFactory() override;
  void OnAutoCollision(VKColiInfo *ci, int side) override {
    reports.push_back(Report{m_nID, side, IdOf(ci->my->brick), IdOf(ci->other->brick), IdOf(ci->attack.brick),
                             IdOf(ci->sensor.brick), vkpGame->m_AutoColliCount, ci->time, IdOf(ci->my->root),
                             ci->my->mass, ci->other->mass, ci->my->rori, ci->my->spin});
    VKBrick *owner = GetOwner();
    if (m_Link && side == 1) {
      linked.push_back(new VKBrick);
      owner->Link(linked.back(), 2);
    }
    if (m_Keep) owner->SetFlag(VKF_KEPT);
    if (m_Jump && side == 1) {
      owner->mtx.m_Value.t = m_To.m_Value;
      owner->InvalidatePos(0);
    }
    if (VKBase *kill = m_Kill ? VKBase::GetObj(m_Kill) : nullptr) {
      if (kill->GetMainType() == VK_MAINTYPE_ACT)
        VKAct::DeleteAct(static_cast<VKAct *>(kill));
      else
        VKBrick::DeleteTree(static_cast<VKBrick *>(kill));
    }
  }
};
class HitActProps : public VKActProps {
 public:
  VKPropInt m_Keep;
  VKPropInt m_Jump;
  VKPropVect m_To;
  VKPropInt m_Kill;
  VKPropInt m_Link;
};

// Moves its owner by a step and turns it about its own y axis every frame.
class StepAct : public VKAct {
 public:
  VKPropVect m_Step;
  VKPropReal m_Turn;
  VKActFactory *GetActFactory() override;
  void Execute() override {
    VKBrick *owner = GetOwner();
    owner->mtx.m_Value.t += m_Step.m_Value;
    owner->mtx.m_Value.YRot(m_Turn);
    owner->InvalidatePos(0);
  }
};
class StepActProps : public VKActProps {
 public:
  VKPropVect m_Step;
  VKPropReal m_Turn;
};

template <class Act, class Props>
class ActFactory : public VKActFactory {
 public:
  explicit ActFactory(const char *name) : m_szName(name) {}
  const char *GetClassName() override { return m_szName; }
  VKAct *Create() override { return new Act; }
  VKActProps *CreateProps() override { return new Props; }
  VKActFactory *GetBase() override { return &VKActFactoryInstance; }

 private:
  const char *m_szName;
};

ActFactory<HitAct, HitActProps> HitActFactoryInstance("HitAct");
ActFactory<StepAct, StepActProps> StepActFactoryInstance("StepAct");
VKActFactory *HitAct::GetActFactory() { return &HitActFactoryInstance; }
VKActFactory *StepAct::GetActFactory() { return &StepActFactoryInstance; }

#define ACT_PROP(Cls, Kind, name)                                                                   \
  VKPropInfo Cls##_##name(0, #name, &Cls##FactoryInstance, &Kind##FactoryInstance, VKInstField<&Cls::name>, \
                          VKPropsField<&Cls##Props::name>);
ACT_PROP(HitAct, VKPropInt, m_Keep)
ACT_PROP(HitAct, VKPropInt, m_Jump)
ACT_PROP(HitAct, VKPropVect, m_To)
ACT_PROP(HitAct, VKPropInt, m_Kill)
ACT_PROP(HitAct, VKPropInt, m_Link)
ACT_PROP(StepAct, VKPropVect, m_Step)
ACT_PROP(StepAct, VKPropReal, m_Turn)

// Level text of a brick at (x, y, z) with a body of acts, primitives and
// children.
std::string Brick(int id, int flags, float x, float y, float z, const std::string &body = "",
                  const char *cls = "VKBrick", const char *axes = "1 0 0 0 1 0 0 0 1") {
  char head[256];
  snprintf(head, sizeof head, "child %s %d\n flags 0x%x\n prop VKBrick.mtx matrix %s %.9g %.9g %.9g\n", cls, id,
           flags, axes, x, y, z);
  return head + body + "end\n";
}

// An actor brick of the given mass.
std::string Actor(int id, int flags, float mass, float x, float y, float z, const std::string &body = "",
                  const char *axes = "1 0 0 0 1 0 0 0 1") {
  char m[64];
  snprintf(m, sizeof m, " prop VKActor.m_Mass real %g\n", mass);
  return Brick(id, flags, x, y, z, m + body, "VKActor", axes);
}

std::string Sphere(float r, int attack, int sensor, int handler = 0) {
  char s[256];
  snprintf(s, sizeof s,
           "prim VKPrimSphere\n prop VKPrim.m_AttackGroup int %d\n prop VKPrim.m_SensorGroup int %d\n"
           " prop VKPrim.m_Handler id %d\n prop VKPrimSphere.r real %g\nend\n",
           attack, sensor, handler, r);
  return s;
}

std::string Hit(int id, const std::string &props = "") {
  return "act HitAct " + std::to_string(id) + "\n flags 0x2\n" + props + "end\n";
}

std::string Step(int id, float dx, float dy = 0, float dz = 0, float turn = 0) {
  char s[200];
  snprintf(s, sizeof s,
           "act StepAct %d\n flags 0x2\n prop StepAct.m_Step vect %.9g %.9g %.9g\n prop StepAct.m_Turn real %.9g\n"
           "end\n",
           id, dx, dy, dz, turn);
  return s;
}

std::string Point(int attack, int handler) {
  char s[160];
  snprintf(s, sizeof s, "prim VKPrimPoint\n prop VKPrim.m_AttackGroup int %d\n prop VKPrim.m_Handler id %d\nend\n",
           attack, handler);
  return s;
}

// Attack and sensor groups in the automatic mask.
constexpr int kA = 0x2, kS = 0x2;

class AutoColli : public ObjModel {
 protected:
  void SetUp() override {
    ObjModel::SetUp();
    VKPrim::AddDefaultPrimChecks();
    reports.clear();
    linked.clear();
  }
  void Load(const std::string &children) {
    auto levels = compile_levels("level test\nworld VKBrick 1\n flags 0x12\n" + children + "end\n");
    ASSERT_EQ(LoadLevel(levels.at(0).bytes), 1);
    game->Start();
  }
  static VKBrick *B(int32_t id) {
    VKBase *o = VKBase::GetObj(id);
    return o && o->GetMainType() == VK_MAINTYPE_BRICK ? static_cast<VKBrick *>(o) : nullptr;
  }
  static std::vector<VKBrick *> Chain(VKBrick *c) {
    std::vector<VKBrick *> v;
    for (; c; c = c->m_pChain) v.push_back(c);
    return v;
  }
};

}  // namespace

TEST_F(AutoColli, TwoBricksCollideAndBothHandlersGetTheRecord) {
  // Brick 2 moves from -10 by 5 a frame towards brick 3 at 1.5; the spheres
  // touch when 2 is at -0.5, 90 % into the second frame.
  Load(Brick(2, 0x812, -10, 0, 0, Step(30, 5) + Hit(31) + Sphere(1, kA, 0, 31)) +
       Brick(3, 0x812, 1.5f, 0, 0, Hit(32) + Sphere(1, 0, kS, 32)));
  game->Execute();
  EXPECT_TRUE(reports.empty());
  EXPECT_EQ(game->m_AttackBrickNum, 1);
  EXPECT_EQ(game->m_SensorBrickNum, 1);
  game->Execute();
  ASSERT_EQ(reports.size(), 2u);
  const Report &a = reports[0], &s = reports[1];
  EXPECT_EQ(std::vector<int32_t>({a.act, a.side, a.my, a.other, a.attacker, a.sensor}),
            std::vector<int32_t>({31, 1, 2, 3, 2, 3}));
  EXPECT_EQ(std::vector<int32_t>({s.act, s.side, s.my, s.other, s.attacker, s.sensor}),
            std::vector<int32_t>({32, 2, 3, 2, 2, 3}));
  EXPECT_NEAR(a.time, 0.9f - 0.00001f, 1e-5f);
  EXPECT_EQ(game->m_AutoColliCount, 1);
  // The record asked for world contact points: the sensor's on its surface.
  const VKColiInfo *ci = game->GetLastColiInfo();
  EXPECT_NEAR(ci->sensor.cpos.x, 0.5f, 1e-3f);
  EXPECT_EQ(ci->flags & (VKCOLI_ALL | VKCOLI_WORLDPOS | VKCOLI_WORLDNORM), 14);
  // The level's end deletes the bricks the record points at: it is emptied.
  game->Stop();
  EXPECT_EQ(ci->attack.brick, nullptr);
  EXPECT_EQ(ci->attack.prim, nullptr);
  EXPECT_EQ(ci->sensor.brick, nullptr);
  EXPECT_EQ(ci->sensor.prim, nullptr);
  EXPECT_EQ(ci->my, nullptr);
}

TEST_F(AutoColli, WhoTakesPart) {
  // 2: no flag 0x800; 3: groups outside the automatic mask (bit 0); 4:
  // inactive; 5: left out of searches, with a child that would take part;
  // 6 takes part on both sides; 7 attacks; 8 under 7 collides as part of 7.
  Load(Brick(2, 0x12, 0, 0, 0, Sphere(1, kA, kS)) + Brick(3, 0x812, 0, 0, 0, Sphere(1, 1, 1)) +
       Brick(4, 0x810, 0, 0, 0, Sphere(1, kA, kS)) +
       Brick(5, 0x200812, 0, 0, 0, Sphere(1, kA, kS) + Brick(50, 0x812, 0, 0, 0, Sphere(1, kA, kS))) +
       Brick(6, 0x812, 100, 0, 0, Hit(60) + Sphere(1, kA, kS, 60)) +
       Brick(7, 0x812, 200, 0, 0, Hit(70) + Sphere(1, kA, 0, 70) + Brick(8, 0x4000812, 0, 0, 0, Sphere(1, 0, kS))));
  game->Execute();
  EXPECT_EQ(game->m_AttackBrickNum, 2);
  EXPECT_EQ(game->m_SensorBrickNum, 2);
  EXPECT_EQ(game->m_AttackBrickList[0].brick, B(6));
  EXPECT_EQ(game->m_AttackBrickList[0].twin, &game->m_SensorBrickList[0]);
  EXPECT_EQ(game->m_SensorBrickList[0].twin, &game->m_AttackBrickList[0]);
  EXPECT_EQ(game->m_AttackBrickList[1].twin, nullptr);
  // 8 collides for 7: same owner, so 7 and 8 never meet though they overlap.
  EXPECT_EQ(game->m_SensorBrickList[1].brick, B(8));
  EXPECT_EQ(game->m_SensorBrickList[1].owner, B(7));
  EXPECT_TRUE(reports.empty());
  // The root is taken whatever its flags; an owner walk that runs off the
  // root gives no owner.
  B(1)->m_nFlags = 0x4000810;
  auto *own = new VKPrimSphere;
  own->m_AttackGroup = kA;
  B(1)->AddClonePrim(own);
  game->CheckAutoCollision();
  EXPECT_EQ(game->m_AttackBrickList[0].brick, B(1));
  EXPECT_EQ(game->m_AttackBrickList[0].owner, nullptr);
}

TEST_F(AutoColli, CollidedBricksAreTestedAgainInLaterRounds) {
  // Round 0: 2 (both sides) hits 3; 4 hits 5 and its handler puts it on 2.
  // Round 1: 4 is tested again against 2's sensor side, which takes part
  // through its twin. Round 2 finds nothing new: the pairs already met.
  // Everything stands still; 4 (flag 8) is tested where it is, not swept
  // from where the frame began.
  Load(Brick(2, 0x812, 0, 0, 0, Hit(20) + Sphere(1, kA, kS, 20)) +
       Brick(3, 0x812, 1.5f, 0, 0, Hit(30) + Sphere(1, 0, kS, 30)) +
       Brick(4, 0x81A, 50, 0, 0, Hit(40, " prop HitAct.m_Jump int 1\n prop HitAct.m_To vect -1.5 0 0\n") +
                                     Sphere(1, kA, 0, 40)) +
       Brick(5, 0x812, 51.5f, 0, 0, Sphere(1, 0, kS)));
  game->Execute();
  std::vector<std::vector<int32_t>> got;
  for (const Report &r : reports) got.push_back({r.act, r.side, r.attacker, r.sensor, r.count});
  EXPECT_EQ(got, (std::vector<std::vector<int32_t>>{
                     {20, 1, 2, 3, 0}, {30, 2, 2, 3, 0},  // round 0
                     {40, 1, 4, 5, 1},                    // round 0
                     {40, 1, 4, 2, 2}, {20, 2, 4, 2, 2},  // round 1
                 }));
  EXPECT_EQ(game->m_AutoColliCount, 3);
  // 2's attack entry went on to round 2 through its twin.
  EXPECT_EQ(game->m_AttackBrickList[0].round, 2);
  EXPECT_EQ(game->m_AttackBrickList[1].round, 2);
  EXPECT_EQ(game->m_AttackBrickList[1].partner, B(2));
  // With one round only, round 1 never comes.
  reports.clear();
  game->SetAutoColliMaxRound(1);
  B(4)->mtx.m_Value.t = VKVect{50, 0, 0, 0};
  B(4)->InvalidatePos(0);
  game->Execute();
  EXPECT_EQ(reports.size(), 3u);
  game->SetAutoColliMaxRound(0);
  game->Execute();
  EXPECT_EQ(game->m_AutoColliCount, 0);
}

TEST_F(AutoColli, ABrickDeletedByAHandlerLeavesThePass) {
  // 2 hits 3 and its handler deletes 3: 3's handler is not told, and 4,
  // which also touched 3, finds only 5.
  Load(Brick(2, 0x812, 0, 0, 0, Hit(20, " prop HitAct.m_Kill int 3\n") + Sphere(1, kA, 0, 20)) +
       Brick(3, 0x812, 1.5f, 0, 0, Hit(30) + Sphere(1, 0, kS, 30)) +
       Brick(4, 0x812, 3, 0, 0, Hit(40) + Sphere(1, kA, 0, 40)) + Brick(5, 0x812, 4.5f, 0, 0, Sphere(1, 0, kS)));
  game->Execute();
  EXPECT_EQ(B(3), nullptr);
  std::vector<std::vector<int32_t>> got;
  for (const Report &r : reports) got.push_back({r.act, r.side, r.attacker, r.sensor});
  EXPECT_EQ(got, (std::vector<std::vector<int32_t>>{{20, 1, 2, 3}, {40, 1, 4, 5}}));
  EXPECT_EQ(game->m_AutoColliCount, 2);
}

TEST_F(AutoColli, AHandlerThatDeletesItsOwnBrickEndsItsPairs) {
  // 2 hits 3 and its handler deletes 2 itself: 3 is still told, and the
  // pair is not tested again in the later rounds; 2 is gone after the frame.
  Load(Brick(2, 0x812, 0, 0, 0, Hit(20, " prop HitAct.m_Kill int 2\n") + Sphere(1, kA, 0, 20)) +
       Brick(3, 0x812, 1.5f, 0, 0, Hit(30) + Sphere(1, 0, kS, 30)));
  game->Execute();
  std::vector<std::vector<int32_t>> got;
  for (const Report &r : reports) got.push_back({r.act, r.side, r.attacker, r.sensor});
  EXPECT_EQ(got, (std::vector<std::vector<int32_t>>{{20, 1, 2, 3}, {30, 2, 2, 3}}));
  EXPECT_EQ(game->m_AutoColliCount, 1);
  EXPECT_EQ(B(2), nullptr);
  EXPECT_EQ(game->GetRoot()->GetFirstChild(), B(3));
}

// The pass prunes a pair only when the primitive bounds are apart: on some
// axis one box's maximum lies below the other's minimum. Boxes that touch
// are not apart, and a point resting on a face of a sensing box collides
// with it, on each of the six faces; a point just off a face does not.
TEST_F(AutoColli, APointRestingOnABoxFaceCollides) {
  struct Case {
    float x, y, z;  // the point, relative to the box's centre
    bool hit;
  } cases[] = {{5, 0, 0, true},  {-5, 1, 2, true},  {2, 5, -1, true},  {0, -5, 3, true},
               {-4, 4, 5, true}, {1, -2, -5, true}, {5.5f, 0, 0, false}, {0, 0, -5.5f, false}};
  std::string world;
  std::vector<int32_t> expected;
  for (int i = 0; i < 8; i++) {
    const Case &c = cases[i];
    float at = 100.0f * (float)i;
    world += Brick(10 + i, 0x812, at, 0, 0,
                   "prim VKPrimBox\n prop VKPrim.m_SensorGroup int 2\n"
                   " prop VKPrimBox.bound box -5 -5 -5 5 5 5\nend\n");
    char point[160];
    snprintf(point, sizeof point,
             "prim VKPrimPoint\n prop VKPrim.m_AttackGroup int 2\n prop VKPrim.m_Handler id %d\nend\n", 30 + i);
    world += Brick(20 + i, 0x812, at + c.x, c.y, c.z, Hit(30 + i) + point);
    if (c.hit) expected.push_back(30 + i);
  }
  Load(world);
  game->Execute();
  std::vector<int32_t> got;
  for (const Report &r : reports) {
    got.push_back(r.act);
    EXPECT_EQ(r.sensor, r.act - 20);
    EXPECT_EQ(r.time, 0.0f);
  }
  EXPECT_EQ(got, expected);
}

// The record's sides take the mass of their root (the nearest brick that
// does not collide as part of its parent), and only a side with a handler
// has one; the root's origin at the moment of contact and the spin of a
// turning brick come with them. Contact points and normals come in world
// coordinates, here from a sensing sphere that is turned and moving. A
// handler placing a new brick at the contact (Link mode 2) gives it the
// rows (ny, -nx, nz), (nx, nz, -ny), (nx, ny, nz) of the sensor side's world
// normal n and the contact point as its translation.
TEST_F(AutoColli, TheRecordsSidesAndALinkAtTheContact) {
  // Along u = (0.36, 0.48, 0.8), around c: a still point at c + u; the
  // sphere of radius 2 moves from c - 3u to c, turned a quarter about y,
  // and meets the point 2/3 into the frame, its centre then at c - u.
  const float ux = 0.36f, uy = 0.48f, uz = 0.8f;
  const char *quarter = "0 0 -1 0 1 0 1 0 0";
  // Rows (1, -1, 0) / sqrt 2, (1, 1, 1) / sqrt 3, (-1, -1, 2) / sqrt 6.
  static const char *const kTilted =
      "0.707106781 -0.707106781 0 0.577350269 0.577350269 0.577350269 -0.408248290 -0.408248290 0.816496581";
  // Pair one: the point sits on actor 3 (mass 3), which collides as part of
  // actor 2 (mass 7), turning a quarter about y in the frame; the sphere is
  // actor 4 (mass 5) with a handler. Pair two, far off: the same, the
  // sphere without handler.
  std::string world;
  for (int k = 0; k < 2; k++) {
    const int base = 100 * k;
    const float cx = 10 + 1000.0f * (float)k, cy = 20, cz = 30;
    // Pair two starts tilted, so that its own y axis, about which it
    // turns, is no axis of the world: its spin has all three components.
    world += Actor(2 + base, 0x12, 7, cx + ux, cy + uy, cz + uz,
                   Step(50 + base, 0, 0, 0, 1.5707964f) +
                       Actor(3 + base, 0x4000812, 3, 0, 0, 0,
                             Hit(31 + base, k == 0 ? " prop HitAct.m_Link int 1\n" : "") + Point(kA, 31 + base)),
                   k == 0 ? "1 0 0 0 1 0 0 0 1" : kTilted);
    world += Actor(4 + base, 0x812, 5, cx - 3 * ux, cy - 3 * uy, cz - 3 * uz,
                   Step(60 + base, 3 * ux, 3 * uy, 3 * uz) + (k == 0 ? Hit(41) : std::string()) +
                       Sphere(2, 0, kS, k == 0 ? 41 : 0),
                   quarter);
  }
  Load(world);
  game->Execute();
  // The point's brick turned a quarter about y: its spin is twice the
  // vector part of the quaternion difference from the previous orientation
  // to the current one, of length 2 sin 45 about y; the moving, unturning
  // sphere has none.
  VKMatrix before, after;
  before.MakeIdentity();
  after.MakeIdentity();
  after.YRot(1.5707964f);
  VKQuaternion q0, q1, dq;
  q0.FromMatrix(before);
  q1.FromMatrix(after);
  dq.GetDiff(q0, q1);
  const float spin = 2 * dq.y;
  EXPECT_NEAR(std::fabs(spin), 1.4142135f, 1e-4f);
  // The tilted one.
  before.Create(0.707106781f, -0.707106781f, 0, 0.577350269f, 0.577350269f, 0.577350269f, -0.408248290f,
                -0.408248290f, 0.816496581f, 0, 0, 0);
  after = before;
  after.YRot(1.5707964f);
  q0.FromMatrix(before);
  q1.FromMatrix(after);
  dq.GetDiff(q0, q1);
  const VKVect tiltedSpin{2 * dq.x, 2 * dq.y, 2 * dq.z, 0};
  EXPECT_NEAR(tiltedSpin.GetLength(), 1.4142135f, 1e-3f);
  EXPECT_GT(std::fabs(tiltedSpin.x), 0.1f);
  EXPECT_GT(std::fabs(tiltedSpin.z), 0.1f);
  struct Want {
    int32_t act, side, my, other, myRoot;
    float myMass, otherMass;
    float rori[3], spin[3];  // relative to c
  } want[] = {{31, 1, 3, 4, 2, 7, 5, {ux, uy, uz}, {0, spin, 0}},
              {41, 2, 4, 3, 4, 5, 7, {-ux, -uy, -uz}, {0, 0, 0}},
              {131, 1, 103, 104, 102, 7, 0, {ux, uy, uz}, {tiltedSpin.x, tiltedSpin.y, tiltedSpin.z}}};
  ASSERT_EQ(reports.size(), 3u);
  for (size_t i = 0; i < 3; i++) {
    SCOPED_TRACE(i);
    const Report &r = reports[i];
    const Want &w = want[i];
    EXPECT_EQ(std::vector<int32_t>({r.act, r.side, r.my, r.other, r.myRoot}),
              std::vector<int32_t>({w.act, w.side, w.my, w.other, w.myRoot}));
    EXPECT_EQ(r.myMass, w.myMass);
    EXPECT_EQ(r.otherMass, w.otherMass);
    // (The tilted pair's rows are rounded: its moment lies a little off.)
    EXPECT_NEAR(r.time, 2.0f / 3.0f - 0.00001f, i == 2 ? 1e-4f : 1e-5f);
    const float cx = i == 2 ? 1010.0f : 10.0f;
    ExpectVec(r.myRori, cx + w.rori[0], 20 + w.rori[1], 30 + w.rori[2], 1e-3f);
    ExpectVec(r.mySpin, w.spin[0], w.spin[1], w.spin[2], 1e-4f);
  }
  ASSERT_EQ(linked.size(), 1u);
  VKBrick *b = linked[0];
  EXPECT_EQ(b->GetParent(), game->GetRoot());
  const VKMatrix &m = b->GetAbsMatrix();
  const float e = 1e-4f;
  ExpectVec(m.vx, uy, -ux, uz, e);
  ExpectVec(m.vy, ux, uz, -uy, e);
  ExpectVec(m.vz, ux, uy, uz, e);
  ExpectVec(m.t, 10 + ux, 20 + uy, 30 + uz, 1e-3f);
}

// An attacker that touches one sensor and then meets a second whose bound
// it overlaps without touching it: the record names the first, with its
// world contact point, whatever was tested after.
TEST_F(AutoColli, TheReportedSensorIsTheOneHitNotTheLastTested) {
  Load(Brick(2, 0x812, 0, 0, 0, Hit(20) + Sphere(1, kA, 0, 20)) + Brick(3, 0x812, 1.5f, 0, 0, Sphere(1, 0, kS)) +
       Brick(4, 0x812, -1.8f, 1.8f, 0, Sphere(1, 0, kS)));
  game->Execute();
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].sensor, 3);
  const VKColiInfo *ci = game->GetLastColiInfo();
  ExpectVec(ci->sensor.cpos, 0.5f, 0, 0, 1e-4f);
  ExpectVec(ci->sensor.cnorm, -1, 0, 0, 1e-4f);
}

// Later rounds test only entries that collided: a brick a handler moves
// onto bricks that took no part does not meet them again in this frame.
// A brick its own handler deleted leaves the pass with all its entries,
// the first of the list too; a handler that deletes the other side's
// handler act keeps it from being told.
TEST_F(AutoColli, WhoIsTestedAgainAndWhoLeavesThePass) {
  // 2 (both sides) hits 3 and jumps between 4 (attacks only, tested
  // before 2 moved) and 11 (senses only), which took no part: neither is
  // tested again this frame.
  Load(Brick(4, 0x812, 101.5f, 0, 0, Hit(40) + Sphere(1, kA, 0, 40)) +
       Brick(2, 0x812, 0, 0, 0,
             Hit(20, " prop HitAct.m_Jump int 1\n prop HitAct.m_To vect 100 0 0\n") + Sphere(1, kA, kS, 20)) +
       Brick(3, 0x812, 1.5f, 0, 0, Sphere(1, 0, kS)) + Brick(11, 0x812, 98.5f, 0, 0, Hit(110) + Sphere(1, 0, kS, 110)));
  game->Execute();
  std::vector<std::vector<int32_t>> got;
  for (const Report &r : reports) got.push_back({r.act, r.attacker, r.sensor});
  EXPECT_EQ(got, (std::vector<std::vector<int32_t>>{{20, 2, 3}}));

  // 5 (the first attacker) hits 6 and deletes itself; it touched 7 too,
  // which 8 hits: in round 1, 5 is not met again.
  TearDown();
  SetUp();
  Load(Brick(5, 0x812, 0, 0, 0, Hit(50, " prop HitAct.m_Kill int 5\n") + Sphere(1, kA, 0, 50)) +
       Brick(6, 0x812, 1.5f, 0, 0, Sphere(1, 0, kS)) + Brick(7, 0x812, -1.5f, 0, 0, Sphere(1, 0, kS)) +
       Brick(8, 0x812, -3, 0, 0, Hit(80) + Sphere(1, kA, 0, 80)));
  game->Execute();
  got.clear();
  for (const Report &r : reports) got.push_back({r.act, r.attacker, r.sensor});
  EXPECT_EQ(got, (std::vector<std::vector<int32_t>>{{50, 5, 6}, {80, 8, 7}}));
  EXPECT_EQ(B(5), nullptr);

  // 9's handler deletes 10's handler act 100: only 9's is told.
  TearDown();
  SetUp();
  Load(Brick(9, 0x812, 0, 0, 0, Hit(90, " prop HitAct.m_Kill int 100\n") + Sphere(1, kA, 0, 90)) +
       Brick(10, 0x812, 1.5f, 0, 0, Hit(100) + Sphere(1, 0, kS, 100)));
  game->Execute();
  got.clear();
  for (const Report &r : reports) got.push_back({r.act, r.attacker, r.sensor});
  EXPECT_EQ(got, (std::vector<std::vector<int32_t>>{{90, 9, 10}}));
  EXPECT_EQ(VKBase::GetObj(100), nullptr);
}

TEST_F(AutoColli, TheSeventeenthCollisionOfAFrameIsNotReported) {
  std::string world;
  for (int i = 0; i < 17; i++) {
    float x = (float)i * 100;
    world += Brick(100 + i, 0x812, x, 0, 0, Hit(300 + i) + Sphere(1, kA, 0, 300 + i));
    world += Brick(200 + i, 0x812, x + 1, 0, 0, Sphere(1, 0, kS));
  }
  Load(world);
  game->Execute();
  ASSERT_EQ(reports.size(), 16u);
  EXPECT_EQ(reports.back().act, 315);
  EXPECT_EQ(game->m_AutoColliCount, 16);
  reports.clear();
  game->SetAutoColliMaxColli(3);
  game->Execute();
  EXPECT_EQ(reports.size(), 3u);
}

TEST_F(AutoColli, ListsHold256EntriesASide) {
  // 300 bricks on both sides, then one that only senses: it finds the
  // sensor list full too.
  std::string world;
  for (int i = 0; i < 300; i++) world += Brick(100 + i, 0x812, (float)i * 10, 0, 0, Sphere(1, kA, kS));
  world += Brick(50, 0x812, -100, 0, 0, Sphere(1, 0, kS));
  Load(world);
  game->Execute();
  EXPECT_EQ(game->m_AttackBrickNum, 256);
  EXPECT_EQ(game->m_SensorBrickNum, 256);
  EXPECT_EQ(game->m_AttackBrickList[255].brick, B(355));
  EXPECT_EQ(game->m_SensorBrickList[255].twin, &game->m_AttackBrickList[255]);
}

TEST_F(AutoColli, AutomaticBricksLiveWhileSomethingKeepsThem) {
  // Template 3 is automatic; its brick, made by the game, stays as long as
  // its handler keeps it on collisions with 2.
  Load(Brick(2, 0x812, 0, 0, 0, Sphere(1, kA, 0)) +
       Brick(3, 0x842, 1, 0, 0, Hit(30, " prop HitAct.m_Keep int 1\n") + Sphere(1, 0, kS, 30) +
                                    Brick(4, 0x42, 0, 0, 0)));
  auto *t3 = static_cast<VKBrickProps *>(game->GetMapObj(3));
  auto *t4 = static_cast<VKBrickProps *>(game->GetMapObj(4));
  EXPECT_EQ(B(3), nullptr);
  ASSERT_NE(game->Create(t3), nullptr);
  game->Execute();
  ASSERT_NE(B(3), nullptr);
  EXPECT_EQ(reports.size(), 1u);
  game->Execute();
  EXPECT_NE(B(3), nullptr);
  // No collision, nothing keeps it: gone at the end of the frame.
  B(2)->mtx.m_Value.t = VKVect{100, 0, 0, 0};
  B(2)->InvalidatePos(0);
  game->Execute();
  EXPECT_EQ(B(3), nullptr);
  EXPECT_EQ(reports.size(), 2u);
  // A kept automatic child keeps its automatic parent, which was not marked.
  ASSERT_NE(game->Create(t4), nullptr);
  ASSERT_NE(B(3), nullptr);
  B(4)->SetFlag(VKF_KEPT);
  EXPECT_EQ(game->DestroyAutomatic(game->GetRoot()), 1);
  EXPECT_NE(B(3), nullptr);
  EXPECT_EQ(B(4)->m_nFlags & VKF_KEPT, 0);
  EXPECT_EQ(game->DestroyAutomatic(game->GetRoot()), 0);
  EXPECT_EQ(B(3), nullptr);
  EXPECT_EQ(B(4), nullptr);
}

// --- queries ------------------------------------------------------------------------

// A brick moved inside its parent is searched where it is as soon as its
// world matrix has been brought up to date: that marks the subtree bounds
// of its ancestors out of date.
TEST_F(AutoColli, AMovedChildIsSearchedWhereItIsNow) {
  Load(Brick(2, 0x12, 0, 0, 0, Brick(3, 0x12, 0, 0, 0, Sphere(1, 0, 2))) + Brick(4, 0x12, 10, 0, 0, Sphere(1, 2, 0)));
  game->GetRoot()->SetOldMatrixTree();
  EXPECT_EQ(game->CheckColliAttacking(B(4), -1, VKCOLI_SEARCH, 0), 0);
  B(3)->SetRelMatrix(Moved(9, 0, 0));
  B(3)->InvalidatePos();
  B(3)->GetAbsMatrix();
  EXPECT_EQ(game->CheckColliAttacking(B(4), -1, VKCOLI_SEARCH, 0), 1);
  EXPECT_EQ(game->GetLastColiInfo()->sensor.brick, B(3));
}


TEST_F(AutoColli, BrickQueriesSearchOrTestTheirCandidates) {
  // 2 attacks (its child 3 too); 4 and 5 sense at different distances.
  Load(Brick(2, 0x12, 0, 0, 0, Sphere(1, 2, 0) + Brick(3, 0x12, 0, 5, 0, Sphere(1, 2, 0))) +
       Brick(4, 0x12, 1.5f, 0, 0, Sphere(1, 0, 2)) + Brick(5, 0x12, 0, 6.5f, 0, Sphere(1, 0, 2)) +
       Brick(6, 0x12, 50, 0, 0, Sphere(1, 0, 2)));
  game->GetRoot()->SetOldMatrixTree();
  VKColiInfo *ci = game->GetLastColiInfo();
  ci->flags = VKCOLI_HIT;
  EXPECT_EQ(game->CheckColliAttacking(B(2), -1, nullptr, VKCOLI_HIT | VKCOLI_WORLDPOS), 0);
  EXPECT_EQ(ci->flags, VKCOLI_WORLDPOS);
  // Searching the world: 2 itself meets 4 and stops there.
  EXPECT_EQ(game->CheckColliAttacking(B(2), -1, VKCOLI_SEARCH, 0), 1);
  EXPECT_EQ(ci->attack.brick, B(2));
  EXPECT_EQ(ci->sensor.brick, B(4));
  EXPECT_EQ(ci->my, &ci->attack);
  // Every hit asked for: the child's hit on 5 is tested too.
  EXPECT_EQ(game->CheckColliAttacking(B(2), -1, VKCOLI_SEARCH, VKCOLI_ALL), 1);
  // A group the candidates do not sense.
  EXPECT_EQ(game->CheckColliAttacking(B(2), 4, VKCOLI_SEARCH, 0), 0);
  // Given candidates: only they are tested.
  B(6)->m_pChain = nullptr;
  EXPECT_EQ(game->CheckColliAttacking(B(2), -1, B(6), 0), 0);
  B(5)->m_pChain = nullptr;
  EXPECT_EQ(game->CheckColliAttacking(B(2), -1, B(5), 0), 1);
  EXPECT_EQ(ci->attack.brick, B(3));
  // The sensing side: 4 is hit by 2.
  EXPECT_EQ(game->CheckColliSensing(B(4), -1, VKCOLI_SEARCH, 0), 1);
  EXPECT_EQ(ci->attack.brick, B(2));
  EXPECT_EQ(ci->sensor.brick, B(4));
  EXPECT_EQ(ci->my, &ci->sensor);
  EXPECT_EQ(game->CheckColliSensing(B(6), -1, VKCOLI_SEARCH, 0), 0);
  // An inactive child does not end the walk over the children: 3 finds 5
  // behind an inactive first child.
  auto *off = new VKBrick;
  off->ClrFlag(VKF_ACTIVE);
  B(2)->AddChild(off);
  B(5)->m_pChain = nullptr;
  EXPECT_EQ(game->CheckColliAttacking(B(2), -1, B(5), 0), 1);
  EXPECT_EQ(ci->attack.brick, B(3));
  VKBrick::DeleteTree(off);
  // An inactive brick asks nothing.
  B(2)->ClrFlag(VKF_ACTIVE);
  EXPECT_EQ(game->CheckColliAttacking(B(2), -1, VKCOLI_SEARCH, 0), 0);
}

TEST_F(AutoColli, PrimitiveAndLineQueries) {
  Load(Brick(4, 0x12, 10, 0, 0, Sphere(1, 0, 2)) + Brick(5, 0x12, 20, 0, 0, Sphere(1, 2, 2)) +
       Brick(6, 0x12, 30, 0, 0, Sphere(1, 0, 2)));
  game->GetRoot()->SetOldMatrixTree();
  VKColiInfo *ci = game->GetLastColiInfo();
  // A free sphere swept from x = 0 to x = 40 meets 4 first.
  VKPrimSphere probe;
  probe.r = 0.5f;
  probe.m_AttackGroup = 2;
  probe.m_SensorGroup = 2;
  VKMatrix from, to;
  from.MakeIdentity();
  to.MakeIdentity();
  to.t = VKVect{40, 0, 0, 0};
  EXPECT_EQ(game->CheckColliAttacking(&probe, 1, &from, &to, -1, nullptr, VKCOLI_SEARCH, VKCOLI_ALL), 1);
  EXPECT_EQ(ci->sensor.brick, B(4));
  EXPECT_EQ(ci->attack.brick, nullptr);
  EXPECT_NEAR(ci->time, 8.5f / 40 - 0.00001f, 1e-5f);
  // Excluding 4, the earliest is 5.
  EXPECT_EQ(game->CheckColliAttacking(&probe, 1, &from, &to, -1, B(4), VKCOLI_SEARCH, VKCOLI_ALL), 1);
  EXPECT_EQ(ci->sensor.brick, B(5));
  // As a sensor, only 5 attacks it.
  EXPECT_EQ(game->CheckColliSensing(&probe, 1, &from, &to, -1, nullptr, VKCOLI_SEARCH, 0), 1);
  EXPECT_EQ(ci->attack.brick, B(5));
  EXPECT_EQ(ci->sensor.brick, nullptr);
  EXPECT_EQ(ci->my, &ci->sensor);
  // Given candidates that do not attack: nothing, though 5 would.
  B(4)->m_pChain = nullptr;
  EXPECT_EQ(game->CheckColliSensing(&probe, 1, &from, &to, -1, nullptr, B(4), 0), 0);
  // A line from 25 to 35 meets 6 only; a line above everything nothing.
  EXPECT_EQ(game->CheckLineAttacking(VKVect{25, 0, 0, 0}, VKVect{35, 0, 0, 0}, 2, nullptr, VKCOLI_SEARCH, 0), 1);
  EXPECT_EQ(ci->sensor.brick, B(6));
  EXPECT_EQ(game->CheckLineAttacking(VKVect{0, 9, 0, 0}, VKVect{40, 9, 0, 0}, 2, nullptr, VKCOLI_SEARCH, 0), 0);
  EXPECT_EQ(game->CheckLineAttacking(VKVect{25, 0, 0, 0}, VKVect{35, 0, 0, 0}, 2, nullptr, nullptr, 0), 0);
  // Given candidates: only they are tested, the nearer 4 not.
  B(6)->m_pChain = nullptr;
  EXPECT_EQ(game->CheckColliAttacking(&probe, 1, &from, &to, -1, nullptr, B(6), VKCOLI_ALL), 1);
  EXPECT_EQ(ci->sensor.brick, B(6));
  // A probe standing still at 40 with a second sphere chained at 30: the
  // search takes the chain's box unless the probe is single.
  VKPrimSphere second;
  second.r = 0.5f;
  second.c = VKVect{-10, 0, 0, 0};
  second.m_AttackGroup = 2;
  probe.SetNext(&second);
  EXPECT_EQ(game->CheckColliAttacking(&probe, 1, &to, &to, -1, nullptr, VKCOLI_SEARCH, VKCOLI_ALL), 0);
  EXPECT_EQ(game->CheckColliAttacking(&probe, 0, &to, &to, -1, nullptr, VKCOLI_SEARCH, VKCOLI_ALL), 1);
  EXPECT_EQ(ci->sensor.brick, B(6));
  EXPECT_EQ(ci->attack.prim, &second);
  probe.SetNext(nullptr);
}

// Live copies of one brick, placed on either side of a sensor in one
// frame. With primitives of their own each copy's primitive names the
// copy's act: the pass tells each copy's handler about its own contact.
// Sharing the template's primitives, both contacts go to the source's
// handler, as if the two copies were one brick.
TEST_F(AutoColli, CopiesWithOwnPrimitivesCollideAsTwoBricks) {
  for (int own : {1, 0}) {
    SCOPED_TRACE(own);
    reports.clear();
    Load(Brick(2, 0x812, -50, 0, 0, Hit(31) + Sphere(1, kA, 0, 31)) +
         Brick(3, 0x812, 0, 0, 0, Hit(32) + Sphere(1, 0, kS, 32)));
    game->Execute();
    EXPECT_TRUE(reports.empty());
    VKBrick *copies[2];
    const float at[2] = {-1.5f, 1.5f};
    for (int i = 0; i < 2; i++) {
      copies[i] = B(1)->Clone(B(2), 1, own ? VKCREATE_OWNPRIMS : 0);
      ASSERT_NE(copies[i], nullptr);
      copies[i]->mtx.m_Value.t = VKVect{at[i], 0, 0, 1};
      copies[i]->InvalidatePos(0);
    }
    game->Execute();
    EXPECT_EQ(game->m_AttackBrickNum, 3);
    std::vector<std::vector<int32_t>> got, want;
    for (const Report &r : reports) got.push_back({r.act, r.side, r.my, r.other});
    for (VKBrick *c : copies) {
      want.push_back({own ? c->GetFirstAct()->m_nID : 31, 1, c->m_nID, 3});
      want.push_back({32, 2, 3, c->m_nID});
    }
    // The pairs meet again in later rounds: each report counts once here.
    std::sort(got.begin(), got.end());
    got.erase(std::unique(got.begin(), got.end()), got.end());
    std::sort(want.begin(), want.end());
    EXPECT_EQ(got, want);
    game->Stop();
  }
}

}  // namespace autocolli_test
}  // namespace
