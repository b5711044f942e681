// The brick's side of collision: primitive lists, group masks, the boxes of
// a brick and of its subtree going out of date and being recomputed, the
// searches, and the brick-level tests with and without sweep.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "VK/objtest.h"
#include "VK/vkbrick.h"
#include "VK/vkcoli.h"
#include "VK/vkprim.h"

namespace {
namespace brickcoli_test {

namespace {

class BrickColi : public ObjModel {
 protected:
  void SetUp() override {
    ObjModel::SetUp();
    VKPrim::AddDefaultPrimChecks();
  }
  void TearDown() override {
    for (auto it = bricks.rbegin(); it != bricks.rend(); ++it) {
      if ((*it)->m_pParent) (*it)->Remove();
    }
    bricks.clear();
    ObjModel::TearDown();
  }

  // A brick at p (owned by the test), under parent when given.
  VKBrick *Brick(VKVect p, VKBrick *parent = nullptr, int32_t flags = 0x12) {
    bricks.push_back(std::make_unique<VKBrick>());
    VKBrick *b = bricks.back().get();
    b->m_nFlags = flags | VKF_MTXDIRTY;
    b->mtx.m_Value.t = p;
    if (parent) parent->AddChildLast(b);
    return b;
  }
  static VKPrimSphere *Sphere(VKVect c, float r, int32_t attack, int32_t sensor) {
    auto *s = new VKPrimSphere;
    s->c.m_Value = c;
    s->r = r;
    s->m_AttackGroup = attack;
    s->m_SensorGroup = sensor;
    return s;
  }
  static void Move(VKBrick *b, VKVect p) {
    b->mtx.m_Value.t = p;
    b->InvalidatePos(0);
  }
  static std::vector<VKBrick *> Chain(VKBrick *c) {
    std::vector<VKBrick *> v;
    for (; c; c = c->m_pChain) v.push_back(c);
    return v;
  }
  static std::vector<float> Values(const VKBox *b) {
    if (!b) return {};
    return {b->minx, b->miny, b->minz, b->maxx, b->maxy, b->maxz};
  }

  std::vector<std::unique_ptr<VKBrick>> bricks;
};

}  // namespace

TEST_F(BrickColi, ListsOwnCopiesAndTheTemplatesList) {
  VKBrickProps t;
  VKPrimSphere *a = Sphere({0, 0, 0, 0}, 1, 2, 0), *b = Sphere({0, 0, 0, 0}, 1, 0, 4);
  t.AddPrim(nullptr, a);
  t.AddPrim(nullptr, b);
  // Two bricks made without copies share the template's list; the one made
  // last is the primitives' parent.
  std::unique_ptr<VKBrick> one(t.Create(0)), two(t.Create(0));
  EXPECT_EQ(one->GetFirstPrim(), a);
  EXPECT_EQ(two->GetLastPrim(), b);
  EXPECT_EQ(a->m_pParent, two.get());
  EXPECT_EQ(one->GetAttackGroup(), 2);
  EXPECT_EQ(one->GetSensorGroup(), 4);
  EXPECT_EQ(one->GetFirstClonePrim(), nullptr);
  // Own copies take over; removing the last one gives the template's back.
  VKPrimSphere *own = Sphere({0, 0, 0, 0}, 1, 8, 16);
  one->AddClonePrim(own);
  EXPECT_EQ(one->GetFirstPrim(), own);
  EXPECT_EQ(one->GetAttackGroup(), 8);
  one->RemoveClonePrim(own);
  EXPECT_EQ(own->m_pParent, nullptr);
  EXPECT_EQ(own->m_pNext, nullptr);
  EXPECT_EQ(one->GetFirstPrim(), a);
  EXPECT_EQ(one->GetAttackGroup(), 2);
  // Copies of the template's primitives.
  one->ClonePrimitives(&t);
  ASSERT_NE(one->GetFirstClonePrim(), nullptr);
  EXPECT_NE(one->GetFirstClonePrim(), a);
  EXPECT_EQ(one->GetFirstClonePrim()->m_pParent, one.get());
  EXPECT_EQ(static_cast<VKPrimSphere *>(one->GetLastPrim())->m_SensorGroup, 4);
  // Template operations through a brick: insert after a primitive of the
  // brick, or at the front when `after` is not one.
  VKPrimSphere *c = Sphere({0, 0, 0, 0}, 1, 32, 0), *d = Sphere({0, 0, 0, 0}, 1, 64, 0);
  two->InsertPrim(c, a);
  EXPECT_EQ(a->GetNext(), c);
  EXPECT_EQ(c->GetNext(), b);
  two->InsertPrim(d, own);
  EXPECT_EQ(t.GetFirstPrim(), d);
  EXPECT_EQ(two->GetAttackGroup(), 2 | 32 | 64);
  two->RemovePrim(c);
  EXPECT_EQ(a->GetNext(), b);
  EXPECT_EQ(c->m_pParent, nullptr);
  EXPECT_EQ(two->GetAttackGroup(), 2 | 64);
  delete c;
  delete own;
  // A brick without a template has nothing to add to.
  VKBrick lone;
  lone.AddPrim(c = Sphere({0, 0, 0, 0}, 1, 2, 0));
  EXPECT_EQ(lone.GetFirstPrim(), nullptr);
  delete c;
  one->m_pProps = two->m_pProps = nullptr;
}

TEST_F(BrickColi, BoundsGoOutOfDateAndAreRecomputed) {
  VKBrick *root = Brick({0, 0, 0, 0});
  VKBrick *a = Brick({10, 0, 0, 0}, root);
  VKBrick *b = Brick({-10, 0, 0, 0}, root, 0x10);  // inactive: still in the subtree's box
  VKBrick *c = Brick({0, 20, 0, 0}, b);
  a->AddClonePrim(Sphere({0, 0, 0, 0}, 1, 2, 0));
  c->AddClonePrim(Sphere({0, 0, 0, 0}, 2, 0, 4));
  // Nothing computed yet: the getters bring everything up to date.
  EXPECT_EQ(Values(a->GetPrimBound()), (std::vector<float>{9, -1, -1, 11, 1, 1}));
  EXPECT_EQ(root->GetPrimBound(), nullptr);  // no primitives, no box
  EXPECT_EQ(Values(root->GetPrimTreeBound()), (std::vector<float>{-12, -1, -2, 11, 22, 2}));
  EXPECT_EQ(root->GetAttackTreeGroup(), 2);
  EXPECT_EQ(root->GetSensorTreeGroup(), 4);
  EXPECT_EQ(root->m_nFlags & (VKF_PRIMBOUNDDIRTY | VKF_TREEBOUNDDIRTY), 0);
  // A move marks the brick's own box and its ancestors' subtree boxes.
  a->SetOldMatrix(nullptr);
  Move(a, {15, 0, 0, 0});
  a->GetAbsMatrix();
  EXPECT_NE(a->m_nFlags & VKF_PRIMBOUNDDIRTY, 0);
  EXPECT_NE(root->m_nFlags & VKF_TREEBOUNDDIRTY, 0);
  EXPECT_EQ(b->m_nFlags & VKF_TREEBOUNDDIRTY, 0);
  // The own box covers the sweep from the previous frame's place.
  EXPECT_EQ(Values(a->GetPrimBound()), (std::vector<float>{9, -1, -1, 16, 1, 1}));
  EXPECT_EQ(Values(root->GetPrimTreeBound()), (std::vector<float>{-12, -1, -2, 16, 22, 2}));
  // Keeping the new place as the previous frame's marks again.
  a->SetOldMatrix(nullptr);
  EXPECT_NE(root->m_nFlags & VKF_TREEBOUNDDIRTY, 0);
  EXPECT_EQ(Values(a->GetPrimBound()), (std::vector<float>{14, -1, -1, 16, 1, 1}));
  // A change of the list changes the groups up the tree; without
  // primitives left the subtree has no box.
  // A removed primitive is the caller's again.
  for (VKBrick *x : {a, c}) {
    VKPrim *p = x->GetFirstPrim();
    x->RemoveClonePrim(p);
    delete p;
  }
  EXPECT_EQ(root->GetPrimTreeBound(), nullptr);
  EXPECT_EQ(root->GetAttackTreeGroup(), 0);
  EXPECT_EQ(root->GetSensorTreeGroup(), 0);
  EXPECT_EQ(a->GetPrimBound(), nullptr);
}

TEST_F(BrickColi, SearchesPruneByGroupsFlagsAndBoxes) {
  VKBrick *root = Brick({0, 0, 0, 0}, nullptr, 0x10);  // the start is tested even when inactive
  root->AddClonePrim(Sphere({0, 0, 0, 0}, 1, 0, 2));
  VKBrick *plain = Brick({0, 0, 0, 0}, root);          // no primitives: never collected ...
  VKBrick *under = Brick({3, 0, 0, 0}, plain);         // ... but its child is
  VKBrick *other = Brick({0, 0, 0, 0}, root);          // another group
  VKBrick *off = Brick({0, 0, 0, 0}, root, 0x10);      // inactive: skipped with its subtree
  VKBrick *offChild = Brick({0, 0, 0, 0}, off);
  VKBrick *hidden = Brick({0, 0, 0, 0}, root, 0x200012);  // left out of searches
  VKBrick *excluded = Brick({0, 0, 0, 0}, root);
  VKBrick *touching = Brick({6, 0, 0, 0}, root);       // its box only touches the query box
  VKBrick *far = Brick({50, 0, 0, 0}, root);
  under->AddClonePrim(Sphere({0, 0, 0, 0}, 1, 0, 2));
  other->AddClonePrim(Sphere({0, 0, 0, 0}, 1, 0, 4));
  for (VKBrick *b : {offChild, hidden, excluded, touching, far}) b->AddClonePrim(Sphere({0, 0, 0, 0}, 1, 0, 2));
  VKBox box{-4, -4, -4, 5, 4, 4};
  VKBrick *chain = root->SensorPrimsWithin(box, 2, excluded, nullptr);
  // Each find goes in front of the chain: the last found comes first.
  EXPECT_EQ(Chain(chain), (std::vector<VKBrick *>{touching, under, root}));
  EXPECT_EQ(Chain(root->SensorPrimsWithin(box, 4, nullptr, nullptr)), std::vector<VKBrick *>{other});
  EXPECT_EQ(Chain(root->SensorPrimsWithin(box, 8, nullptr, nullptr)), std::vector<VKBrick *>{});
  EXPECT_EQ(Chain(root->AttackPrimsWithin(box, -1, nullptr, nullptr)), std::vector<VKBrick *>{});
  // An existing chain is continued.
  EXPECT_EQ(Chain(root->SensorPrimsWithin(box, 4, nullptr, far)), (std::vector<VKBrick *>{other, far}));
  // Attack groups are searched the same way.
  far->AddClonePrim(Sphere({0, 0, 0, 0}, 1, 2, 0));
  VKBox farBox{49, 0, 0, 49, 0, 0};
  EXPECT_EQ(Chain(root->AttackPrimsWithin(farBox, 2, nullptr, nullptr)), std::vector<VKBrick *>{far});
  // Along a segment.
  EXPECT_EQ(Chain(root->SensorPrimsWithin(VKVect{40, 0.5f, 0, 0}, VKVect{60, 0.5f, 0, 0}, 2, nullptr, nullptr)),
            std::vector<VKBrick *>{far});
  EXPECT_EQ(Chain(root->SensorPrimsWithin(VKVect{40, 5, 0, 0}, VKVect{60, 5, 0, 0}, 2, nullptr, nullptr)),
            std::vector<VKBrick *>{});
  (void)offChild;
}

TEST_F(BrickColi, BrickTestsSweepUnlessStillOrFlagged) {
  VKBrick *root = Brick({0, 0, 0, 0});
  VKBrick *attacker = Brick({-5, 0, 0, 0}, root);
  VKBrick *sensor = Brick({1.5f, 0, 0, 0}, root);
  attacker->AddClonePrim(Sphere({0, 0, 0, 0}, 1, 2, 0));
  sensor->AddClonePrim(Sphere({0, 0, 0, 0}, 1, 0, 2));
  attacker->SetOldMatrix(nullptr);
  sensor->SetOldMatrix(nullptr);
  EXPECT_EQ(sensor->GetSweepMatrix(), nullptr);  // not moved since
  Move(attacker, {0, 0, 0, 0});
  EXPECT_NE(attacker->GetSweepMatrix(), nullptr);
  VKColiInfo ci;
  ci.flags = VKCOLI_ALL;
  VKBrick::CheckCollision(attacker, sensor, &ci, 4);  // no common group: nothing tested
  EXPECT_EQ(ci.flags & VKCOLI_HIT, 0);
  VKBrick::CheckCollision(attacker, sensor, &ci, -1);
  ASSERT_NE(ci.flags & VKCOLI_HIT, 0);
  EXPECT_NEAR(ci.time, 0.9f - 0.00001f, 1e-6f);
  // With flag 8 the attacker stands where it is now: the spheres overlap.
  attacker->SetFlag(VKF_NOSWEEP);
  EXPECT_EQ(attacker->GetSweepMatrix(), nullptr);
  ci.flags = VKCOLI_ALL;
  VKBrick::CheckCollision(attacker, sensor, &ci, -1);
  ASSERT_NE(ci.flags & VKCOLI_HIT, 0);
  EXPECT_EQ(ci.time, 0.0f);
}

TEST_F(BrickColi, FreePrimitivesAndSegmentsAgainstABrick) {
  VKBrick *root = Brick({0, 0, 0, 0});
  VKBrick *target = Brick({10, 0, 0, 0}, root);
  target->AddClonePrim(Sphere({0, 0, 0, 0}, 1, 4, 2));
  // A free point chain: the first point misses, the second hits; with single
  // set only the first is tested and the chain is left as it was.
  std::unique_ptr<VKPrimSphere> miss(Sphere({0, 50, 0, 0}, 0.5f, 2, 0));
  std::unique_ptr<VKPrimSphere> hit(Sphere({10, 0, 0, 0}, 0.5f, 2, 0));
  miss->m_pNext = hit.get();
  VKColiInfo ci;
  target->CheckPrimAttacking(miss.get(), 1, nullptr, nullptr, &ci, -1);
  EXPECT_EQ(ci.flags & VKCOLI_HIT, 0);
  EXPECT_EQ(miss->m_pNext, hit.get());
  target->CheckPrimAttacking(miss.get(), 0, nullptr, nullptr, &ci, -1);
  EXPECT_NE(ci.flags & VKCOLI_HIT, 0);
  EXPECT_EQ(ci.attack.prim, hit.get());
  // Groups the brick does not sense are not tested.
  ci.flags = 0;
  target->CheckPrimAttacking(hit.get(), 1, nullptr, nullptr, &ci, 4);
  EXPECT_EQ(ci.flags & VKCOLI_HIT, 0);
  // The brick attacking a free sensor.
  hit->m_SensorGroup = 4;
  target->CheckPrimSensing(hit.get(), 1, nullptr, nullptr, &ci, 4);
  EXPECT_NE(ci.flags & VKCOLI_HIT, 0);
  EXPECT_EQ(ci.sensor.prim, hit.get());
  miss->m_pNext = nullptr;
  // A segment through the sphere from x = 0 to x = 20 meets it at x = 9.
  ci.flags = 0;
  target->CheckLineAttacking(VKVect{0, 0, 0, 0}, VKVect{20, 0, 0, 0}, &ci, 2);
  ASSERT_NE(ci.flags & VKCOLI_HIT, 0);
  ci.flags = 0;
  target->CheckLineAttacking(VKVect{0, 5, 0, 0}, VKVect{20, 5, 0, 0}, &ci, 2);
  EXPECT_EQ(ci.flags & VKCOLI_HIT, 0);
  // The segment primitive is one object kept for every line test.
  VKPrim *s1 = VKBrick::LineSegment(VKVect{0, 0, 0, 0}, VKVect{1, 0, 0, 0}, 2);
  VKPrim *s2 = VKBrick::LineSegment(VKVect{0, 0, 0, 0}, VKVect{2, 0, 0, 0}, 8);
  EXPECT_EQ(s1, s2);
  EXPECT_EQ(s2->m_AttackGroup, 8);
}

}  // namespace brickcoli_test
}  // namespace
