// The motion kit: frame-range skeletal animation, the trailing bone chain
// and its act, reaching, the rigid-body integrator, the vector rotations
// and the small motion acts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <vector>

#include "GAME/effecttest.h"
#include "GAME/creatures/jxmotion.h"
#include "GAME/creatures/jxskel.h"
#include "GAME/creatures/jxsnake.h"
#include "VK/vkskel.h"
#include "platform/ee/trace.h"
#include "support/acts/motionkit.h"
#include "support/resourceload.h"
#include "tools/lib/animwriter.h"

namespace {
namespace motionkit_test {

namespace {

// A chain of `bones` bones one unit apart along -z (bone i at depth i), each
// carrying vertex i; key k turns every bone by k * 0.05 rad about z, and the
// root moves by (k, 0, 0) into key k. Each bone of `limbsAt` also carries a
// limb bone one unit along +x (a brother of the next spine bone, numbered
// right after it).
int32_t ChainSkeleton(int bones, int keys, const std::string &name, const std::vector<int> &limbsAt = {}) {
  SkeletonBody s;
  for (int k = 0; k < keys; k++) s.trans.push_back(Vec3{(float)k, 0, 0});
  std::vector<std::array<float, 4>> rots;
  for (int k = 0; k < keys; k++) {
    float a = 0.05f * (float)k;
    rots.push_back({0, 0, std::sin(a / 2), std::cos(a / 2)});
  }
  std::unique_ptr<BoneBody> *slot = &s.root;
  for (int i = 0; i < bones; i++) {
    if (!*slot) *slot = std::make_unique<BoneBody>();
    (*slot)->pos = Vec3{0, 0, i == 0 ? 0.0f : -1.0f};
    (*slot)->rots = rots;
    (*slot)->verts = {Vec3{0, 0, 0}};
    (*slot)->vids = {i};
    BoneBody *bone = slot->get();
    slot = &bone->child;
    if (std::find(limbsAt.begin(), limbsAt.end(), i) != limbsAt.end() && i + 1 < bones) {
      // The limb waits as the next spine bone's brother.
      bone->child = std::make_unique<BoneBody>();
      bone->child->brother = std::make_unique<BoneBody>();
      bone->child->brother->pos = Vec3{1, 0, 0};
      bone->child->brother->rots = rots;
    }
  }
  return testres::Load("SKEL", name, [&](ChunkWriter &w) { WriteSkeleton(w, s); });
}

float Angle(const VKVect &a, const VKVect &b) {
  float c = (a * b) / (a.GetLength() * b.GetLength());
  return std::acos(c > 1 ? 1 : c < -1 ? -1 : c);
}

}  // namespace

class MotionKit : public Effects {
 protected:
  void TearDown() override {
    m_Skels.clear();
    Effects::TearDown();
  }
  // A skinned model of a chain skeleton below parent.
  VKSkeletonModel *Chain(int bones, int keys, VKBrick *parent = nullptr, const std::vector<int> &limbsAt = {}) {
    auto id = std::make_unique<VKCacheID>();
    id->Change(ChainSkeleton(bones, keys, "chain" + std::to_string(m_Skels.size()), limbsAt));
    std::vector<VKVect> pos(bones, V(0, 0, 0));
    std::vector<VKTriangle> tri{VKTriangle{0, 1, bones - 1}};
    int32_t mesh = TriMesh(pos, tri);
    auto *m = Add(static_cast<VKSkeletonModel *>(VKSkeletonModelFactoryInstance.Create()), parent);
    m->m_idSkel.m_ID.Change(id->id);
    m->SetMesh(mesh);
    m->OnLoad();
    m_Skels.push_back(std::move(id));
    return m;
  }
  template <class P>
  P *TemplateFor(VKAct *a) {
    VKActFactory *f = a->GetActFactory();
    P *p = static_cast<P *>(f->CreateProps());
    p->m_nType = f->m_nType;
    a->SetProps(p);
    m_Templates.emplace_back(p);
    return p;
  }
  std::vector<std::unique_ptr<VKCacheID>> m_Skels;
  std::vector<std::unique_ptr<VKActProps>> m_Templates;
};

// --- frame-range skeletal animation ---------------------------------------------------

TEST_F(MotionKit, SkelAnimLoopsWrapsAndClamps) {
  VKSkeletonModel *m = Chain(1, 20, nullptr);
  JXSkelAnim anim;
  EXPECT_EQ(anim.Animate(), 0);  // no model
  anim.InitAnim(m, 10, 19, 1.0f, 0, 1.0f);
  EXPECT_EQ(anim.base, 10);
  for (int call = 1; call <= 10; call++) EXPECT_EQ(anim.Animate(), call == 10 ? 1 : 0) << call;
  EXPECT_FLOAT_EQ(anim.time, 10.0f);
  // Negative speeds wrap below the first key; ranges stay within the keys.
  anim.InitAnim(nullptr, 10, 19, -1.0f, 0, 1.0f);
  EXPECT_EQ(anim.Animate(), 1);
  EXPECT_FLOAT_EQ(anim.time, 19.0f);
  anim.InitAnim(nullptr, 15, 99, 50.0f, 0, 1.0f);
  EXPECT_EQ(anim.last, 19);
  EXPECT_EQ(anim.Animate(), 1);
  EXPECT_GE(anim.time, 15.0f);
  EXPECT_LT(anim.time, 20.0f);
  // The pose: the base key restored, then the range's pose at the time
  // (speed 0.5 blends keys 10 and 11 half way).
  anim.InitAnim(nullptr, 10, 19, 0.5f, 0, 1.0f);
  anim.Animate();
  anim.Animate();
  VKQuaternion want = VKQuaternion::Step(m->m_pBones[0].m_pData->Rot(10), m->m_pBones[0].m_pData->Rot(11),
                                         m->m_pBones[0].m_pData->Rot(10), 0.5f);
  VKQuaternion got = m->m_pBones[0].m_qLocal;
  EXPECT_NEAR(got.z, want.z, 1e-6f);
  EXPECT_NEAR(got.w, want.w, 1e-6f);
}

TEST_F(MotionKit, SkelAnimCrossFadeHandsOverOnTheLastCall) {
  VKSkeletonModel *m = Chain(1, 20, nullptr);
  JXSkelAnim anim;
  anim.InitAnim(m, 0, 9, 1.0f, 0, 1.0f);
  anim.Animate();
  anim.InitAnim(nullptr, 10, 13, 1.0f, 8, 1.0f);
  int wraps = 0;
  for (int call = 1; call <= 8; call++) {
    int r = anim.Animate();
    wraps += r;
    EXPECT_EQ(anim.chtime, call < 8 ? 8 : 0) << call;
  }
  // The new range wrapped at its fourth and eighth step while fading in;
  // the old range's wrap at 10 calls never came.
  EXPECT_EQ(wraps, 2);
  EXPECT_EQ(anim.first, 10);
  EXPECT_EQ(anim.last, 13);
  // The eighth call advanced the new range twice: 10 + 8 wrapped to 10,
  // then once more as the running range.
  EXPECT_FLOAT_EQ(anim.time, 11.0f);
}

TEST_F(MotionKit, SkelAnimRootMotion) {
  VKSkeletonModel *m = Chain(1, 20, nullptr);
  JXSkelAnim anim;
  anim.lasttime = 3.0f;  // stale bookkeeping outside the new range
  anim.InitAnim(m, 10, 19, 1.0f, 0, 1.0f);
  anim.Animate();
  anim.GetTrans();
  EXPECT_TRUE(Near3(anim.trans, V(0, 0, 0)));
  anim.Animate();
  anim.GetTrans();
  EXPECT_TRUE(Near3(anim.trans, V(12, 0, 0)));
  // Crossing from key 19 back to 10: the rest of 19's step, then 10's.
  for (int i = 0; i < 7; i++) anim.Animate();
  anim.GetTrans();  // time 19
  anim.Animate();   // wraps to 10
  anim.GetTrans();
  EXPECT_TRUE(Near3(anim.trans, V(10, 0, 0)));
}

// --- the trailing chain -------------------------------------------------------------------

TEST_F(MotionKit, SnakeBendFrontMovesAnElementAFrame) {
  VKBrick *owner = Add(new VKBrick);
  VKSkeletonModel *model = Chain(8, 2, owner);
  auto *act = AddAct(static_cast<JXSnakeAct *>(JXSnakeActFactoryInstance.Create()), owner);
  auto *t = TemplateFor<JXSnakeActProps>(act);
  t->gerinc.Reset(8);
  for (int i = 0; i < 8; i++) t->gerinc.m_pArray[i] = i;
  act->Activate(0);
  ASSERT_TRUE(act->m_Ready);
  const float maxangle = t->maxboneangle;
  JXSnakeMove &s = act->smove;
  EXPECT_EQ(s.bonecount, 8);
  EXPECT_FLOAT_EQ(s.bonelen[0], 1.0f);
  EXPECT_TRUE(Near3(s.bonematrices[7].t, V(0, 0, -7)));
  // Turning 0.3 rad a frame: the first joint bends by exactly the maximum
  // from the first frame on, no joint ever more, and the front of joints at
  // the maximum runs down the body from the head (the tail still straight
  // after the first frame, the whole body bent after a few).
  int front = 0;
  for (int frame = 1; frame <= 6; frame++) {
    owner->mtx.m_Value.YRotR(0.3f);
    owner->InvalidatePos(0);
    Frame();
    int atMax = 0;
    for (int j = 1; j < 8; j++) {
      float bend = Angle(s.bonematrices[j].vz, s.bonematrices[j - 1].vz);
      EXPECT_LT(bend, maxangle + 2e-3f) << "frame " << frame << " joint " << j;
      if (j == 1) {
        EXPECT_NEAR(bend, maxangle, 2e-3f) << "frame " << frame;
      }
      if (frame == 1 && j >= 4) {
        EXPECT_NEAR(bend, 0.0f, 1e-3f) << "joint " << j;
      }
      if (bend > maxangle - 2e-3f && atMax == j - 1) atMax = j;
    }
    EXPECT_GE(atMax, front) << frame;
    front = atMax;
  }
  EXPECT_EQ(front, 7);
  // The bones follow: the first joint of the skeleton bends by the same
  // angle, and the segments keep their length.
  const VKMatrix &b0 = model->m_pBones[0].m_mGlobal, &b1 = model->m_pBones[1].m_mGlobal;
  EXPECT_NEAR(Angle(b0.vz, b1.vz), maxangle, 2e-3f);
  EXPECT_NEAR((b1.t - b0.t).GetLength(), 1.0f, 1e-4f);
}

TEST_F(MotionKit, SnakeStaysStraightAndRefusesShortSpines) {
  // Straight ahead: the chain stays straight.
  VKBrick *owner = Add(new VKBrick);
  Chain(6, 2, owner);
  auto *act = AddAct(static_cast<JXSnakeAct *>(JXSnakeActFactoryInstance.Create()), owner);
  auto *t = TemplateFor<JXSnakeActProps>(act);
  t->gerinc.Reset(6);
  for (int i = 0; i < 6; i++) t->gerinc.m_pArray[i] = i;
  act->Activate(0);
  for (int frame = 0; frame < 4; frame++) {
    owner->mtx.m_Value.t.z += 0.5f;
    owner->InvalidatePos(0);
    Frame();
  }
  for (int j = 1; j < 6; j++) EXPECT_NEAR(Angle(act->smove.bonematrices[j].vz, V(0, 0, 1)), 0.0f, 1e-3f) << j;
  // A one-bone spine (and one naming a bone the model lacks) deactivates
  // with a line.
  for (int bad : {1, 2}) {
    VKBrick *o2 = Add(new VKBrick);
    Chain(3, 2, o2);
    auto *a2 = AddAct(static_cast<JXSnakeAct *>(JXSnakeActFactoryInstance.Create()), o2);
    auto *t2 = TemplateFor<JXSnakeActProps>(a2);
    t2->gerinc.Reset(bad);
    t2->gerinc.m_pArray[0] = 0;
    if (bad == 2) t2->gerinc.m_pArray[1] = 7;
    plat::trace_capture(true);
    a2->Activate(0);
    std::string lines = plat::trace_take();
    plat::trace_capture(false);
    EXPECT_NE(lines.find("game: JXSnakeAct " + std::to_string(a2->GetID()) + " no spine: deactivated"),
              std::string::npos)
        << lines;
    EXPECT_FALSE(a2->IsOnFlag(VKF_ACTIVE));
    Frame();
  }
}

TEST_F(MotionKit, SnakeBackwardStraighteningAndReaching) {
  VKBrick *owner = Add(new VKBrick);
  VKSkeletonModel *model = Chain(5, 2, owner);
  model->BeginSkel();
  model->SetMatrices();
  const int32_t spine[5] = {0, 1, 2, 3, 4};
  JXSnakeMove s;
  s.Init(model, spine, nullptr, 5, 0.3f, 99, 0);
  ASSERT_NE(s.angles, nullptr);
  // A target straight ahead changes nothing.
  VKMatrix out;
  VKVect ahead = V(0, 0, 10);
  s.IKMoveXY(ahead, 0.1f, 1.0f, out);
  for (int j = 0; j < 5; j++) EXPECT_TRUE(Near3(s.bonematrices[j].vz, V(0, 0, 1), 1e-4f)) << j;
  // A heading error of 0.05 turns the head by 0.05, one of 0.5 by the step
  // (two elements: one joint, one step).
  for (float err : {0.05f, 0.5f}) {
    JXSnakeMove r;
    r.Init(model, spine, nullptr, 2, 0.3f, 99, 0);
    VKVect target = V(-std::sin(err) * 10, 0, std::cos(err) * 10);  // heading err seen from the head
    r.IKMoveXY(target, 0.1f, 1.0f, out);
    float p, h;
    out.vz.GetAngle(p, h);
    EXPECT_NEAR(h, err < 0.1f ? err : 0.1f, 2e-3f) << err;
    EXPECT_TRUE(Near3(r.bonematrices[0].vz, V(0, 0, 1), 1e-5f));  // re-based on the head
  }
  // IKMove with a zero gain does nothing.
  VKMatrix before = s.bonematrices[3];
  s.IKMove(ahead, 0.1f, 0.0f, 0.5f, 0, out);
  EXPECT_TRUE(Near3(s.bonematrices[3].t, before.t));
  // Backward: the tail lands exactly on the given frame, element 0 becomes
  // the identity.
  VKMatrix tail;
  tail.MakeIdentity();
  tail.t = V(0.5f, 0, -4.2f);
  s.MakeaStepBackward(tail, tail, out, -1);
  EXPECT_TRUE(Near3(s.bonematrices[0].vz, V(0, 0, 1), 1e-5f));
  EXPECT_TRUE(Near3(s.bonematrices[0].t, V(0, 0, 0), 1e-5f));
  // Straightening by 1 gives every element the head's orientation.
  s.Egyenesit(1.0f);
  for (int j = 0; j < 5; j++) EXPECT_TRUE(Near3(s.bonematrices[j].vz, V(0, 0, 1), 1e-5f)) << j;
}

// The creatures pass the elbow list ended by -1: when the body bends, the
// limbs hung at the elbow bones 2 and 12 turn and move with them; with the
// empty list {-1} they keep their animated pose.
TEST_F(MotionKit, SnakeElbowListEndedByMinusOne) {
  const int32_t elbows[3] = {2, 12, -1}, none[1] = {-1};
  for (const int32_t *list : {elbows, none}) {
    const bool follow = list == elbows;
    VKBrick *owner = Add(new VKBrick);
    // Limbs at the third and twelfth spine bones, numbered 2 and 12.
    VKSkeletonModel *model = Chain(15, 2, owner, {2, 11});
    model->BeginSkel();
    model->SetMatrices();
    VKBone *bones = model->m_pBones;
    // The spine runs down the first children; a limb is any other child.
    int32_t spine[15];
    VKBone *limb[2] = {};
    VKBone *b = &bones[0];
    for (int i = 0; i < 15; i++, b = b->m_pChild) {
      ASSERT_NE(b, nullptr);
      spine[i] = (int32_t)(b - bones);
      if (b->m_pChild && b->m_pChild->m_pBro) limb[spine[i] == 2 ? 0 : 1] = b->m_pChild->m_pBro;
    }
    ASSERT_TRUE(limb[0] && limb[1]);
    ASSERT_EQ(limb[1]->m_pParent, &bones[12]);
    JXSnakeMove s;
    s.Init(model, spine, list, 15, 0.2f, 99, 0);
    EXPECT_EQ(s.elbcount, follow ? 2 : 0);
    for (int frame = 0; frame < 16; frame++) {
      VKMatrix before = owner->mtx.m_Value;
      owner->mtx.m_Value.YRotR(0.3f);
      owner->InvalidatePos(0);
      model->SetMatrices();
      s.MakeaStep(owner->mtx.m_Value, before, -1, 1);
      s.Move3();
    }
    for (int k = 0; k < 2; k++) {
      const VKMatrix &elbow = bones[k ? 12 : 2].m_mGlobal;
      EXPECT_GT(Angle(elbow.vz, V(0, 0, 1)), 0.3f) << k;  // the body is bent there
      // The limb one unit along the elbow's x axis, turned with it.
      VKMatrix inv;
      inv.Invert(elbow);
      VKVect rel;
      inv.Trf(limb[k]->m_mGlobal.t, rel);
      if (follow) {
        EXPECT_TRUE(Near3(rel, V(1, 0, 0), 1e-3f)) << k;
        EXPECT_NEAR(Angle(limb[k]->m_mGlobal.vz, elbow.vz), 0.0f, 1e-3f) << k;
      } else {
        EXPECT_GT((rel - V(1, 0, 0)).GetLength(), 0.1f) << k;
      }
    }
  }
}

// --- rigid bodies ---------------------------------------------------------------------------

namespace {
void NoForce(JXMove &) {}
int g_forceCalls = 0;
void Counted(JXMove &m) {
  g_forceCalls++;
  VKVect target = V(0, 0, 100);
  m.MoveToPos(target, 0, 1000, 0, 0, 0, 0, 1.0f);
}
}  // namespace

TEST_F(MotionKit, RigidBodyStepsAndForceLaws) {
  JXMove m;
  m.orientation.MakeIdentity();
  m.velocity = V(1, 2, 3);
  m.UpdateObject(0.5f, NoForce, 0);
  EXPECT_TRUE(Near3(m.orientation.t, V(0.5f, 1, 1.5f)));
  EXPECT_TRUE(Near3(m.velocity, V(1, 2, 3)));
  // Spin about z turns X about z and keeps Z.
  m.rotvelocity = V(0, 0, 0.1f);
  m.UpdateObject(1.0f, NoForce, 1);
  EXPECT_TRUE(Near3(m.orientation.vz, V(0, 0, 1)));
  EXPECT_NEAR(std::atan2(m.orientation.vx.y, m.orientation.vx.x), 0.1f, 2e-3f);
  // Mode 2, a zero or negative mass or inertia: nothing changes and no
  // force is asked (a negative mass would turn every pull and every damping
  // around, and the body would run away without end).
  VKMatrix before = m.orientation;
  const VKVect speed = m.velocity, spin = m.rotvelocity;
  g_forceCalls = 0;
  m.UpdateObject(1.0f, Counted, 2);
  for (float bad : {0.0f, -1.0f}) {
    m.mass = bad;
    m.UpdateObject(1.0f, Counted, 0);
    m.mass = 1;
    m.inertia = bad;
    m.UpdateObject(1.0f, Counted, 0);
    m.inertia = 1;
  }
  EXPECT_EQ(g_forceCalls, 0);
  EXPECT_TRUE(Near3(m.orientation.t, before.t));
  EXPECT_TRUE(Near3(m.orientation.vx, before.vx));
  EXPECT_TRUE(Near3(m.velocity, speed));
  EXPECT_TRUE(Near3(m.rotvelocity, spin));
  // The acceleration limit of MoveToPos.
  JXMove a;
  a.orientation.MakeIdentity();
  VKVect target = V(0, 0, 100);
  a.MoveToPos(target, 0, 5, 0, 0, 0, 0, 1.0f);
  EXPECT_NEAR(a.acceleration.GetLength(), 1.0f, 1e-5f);
  EXPECT_TRUE(Near3(a.acceleration, V(0, 0, 1)));
  // A point exactly beside: no pull.
  JXMove b;
  b.orientation.MakeIdentity();
  VKVect beside = V(5, 0, 0);
  b.ForcePos2(beside, 3);
  EXPECT_TRUE(Near3(b.acceleration, V(0, 0, 0)));
  // Heading 170 degrees to one side seen from -170: the 20-degree gap.
  JXMove c;
  c.orientation.MakeIdentity();
  c.orientation.vz.SetAngle(0, -170 * 3.14159265f / 180);
  c.orientation.vx = V(std::cos(-170 * 3.14159265f / 180), 0, std::sin(-170 * 3.14159265f / 180));
  VKVect dir;
  dir.SetAngle(0, 170 * 3.14159265f / 180);
  c.ForceDirXY(dir, 1.0f);
  EXPECT_NEAR(std::fabs(c.rotacceleration.y), std::sin(10 * 3.14159265f / 180), 2e-3f);
}

// One midpoint step a frame through the frame loop (the fixture act
// JXTestRigid copies the record into its owner): a spring toward a point
// pulls with the position of the step's middle (mass 2, steps of 0.5); a
// spinning body steers toward a point with the axes of the step's middle
// (the torque not divided by the inertia of 3); a body rolled by 0.6 rad
// about its forward axis spins back up toward upright.
TEST_F(MotionKit, RigidBodyMidpointStepsThroughTheFrameLoop) {
  struct Case {
    const char *name;
    int force;
    float gain, dt, mass, inertia;
    VKVect x, y, z, at, target, speed, spin;
    int frames;
    VKVect pos, fwd, up, speed2, spin2;
  } cases[] = {
      {"spring", 1, 0.3f, 0.5f, 2.0f, 1.0f, V(0.8f, 0, -0.6f), V(0.36f, 0.8f, 0.48f), V(0.48f, -0.6f, 0.64f),
       V(1, 2, 3), V(4, -2, 6), V(0.5f, -0.25f, 0.2f), V(0, 0, 0), 4, V(2.758273f, 0.405495f, 4.218374f),
       V(0.48f, -0.6f, 0.64f), V(0.36f, 0.8f, 0.48f), V(1.174438f, -1.268479f, 0.960282f), V(0, 0, 0)},
      {"steer", 3, 0.4f, 0.5f, 1.0f, 3.0f, V(0.8f, 0, -0.6f), V(0.36f, 0.8f, 0.48f), V(0.48f, -0.6f, 0.64f),
       V(0, 0, 0), V(10, 0, 0), V(0, 0, 0), V(0.1f, -0.2f, 0.3f), 4, V(0, 0, 0),
       V(0.791229f, -0.224571f, 0.568792f), V(-0.313691f, 0.649377f, 0.692753f), V(0, 0, 0),
       V(0.1f, 0.082961f, 0.505066f)},
      {"spin up", 2, 0.5f, 1.0f, 1.0f, 1.0f, V(0.64f, 0.6f, -0.48f), V(-0.48f, 0.8f, 0.36f), V(0.6f, 0, 0.8f),
       V(0, 0, 0), V(0, 0, 0), V(0, 0, 0), V(0, 0, 0), 3, V(0, 0, 0), V(0.6f, 0, 0.8f),
       V(-0.040686f, 0.998706f, 0.030514f), V(0, 0, 0), V(-0.200479f, 0, -0.267306f)},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    VKBrick *body = Add(new VKBrick, nullptr, c.at.x, c.at.y, c.at.z);
    body->mtx.m_Value.vx = c.x;
    body->mtx.m_Value.vy = c.y;
    body->mtx.m_Value.vz = c.z;
    body->InvalidatePos(0);
    auto *act = AddAct(static_cast<JXTestRigid *>(JXTestRigidFactoryInstance.Create()), body);
    JXTestRigidProps *p = TemplateFor<JXTestRigidProps>(act);
    p->m_Force = c.force;
    p->m_Gain = c.gain;
    p->m_Dt = c.dt;
    p->m_Mass = c.mass;
    p->m_Inertia = c.inertia;
    p->m_Target = c.target;
    p->m_Speed = c.speed;
    p->m_Spin = c.spin;
    act->Activate(0);
    Frames(c.frames);
    EXPECT_EQ(act->m_Forces, c.frames);  // one force evaluation a step
    const VKMatrix &m = body->mtx.m_Value;
    EXPECT_TRUE(Near3(m.t, c.pos, 1e-4f)) << m.t.x << " " << m.t.y << " " << m.t.z;
    EXPECT_TRUE(Near3(m.vz, c.fwd, 1e-4f)) << m.vz.x << " " << m.vz.y << " " << m.vz.z;
    EXPECT_TRUE(Near3(m.vy, c.up, 1e-4f)) << m.vy.x << " " << m.vy.y << " " << m.vy.z;
    EXPECT_TRUE(Near3(act->m_Move.velocity, c.speed2, 1e-4f));
    EXPECT_TRUE(Near3(act->m_Move.rotvelocity, c.spin2, 1e-4f))
        << act->m_Move.rotvelocity.x << " " << act->m_Move.rotvelocity.y << " " << act->m_Move.rotvelocity.z;
    act->Deactivate(0);
  }
}

// Each force law on a turned body of mass 2 and inertia 4 that has already
// gathered some acceleration: the laws add to it (ForceDirXY replaces the
// turn), linear ones divided by the mass, the damping and speed turns by
// the inertia, the steering turns not at all; MoveToPos limits only the
// linear part.
TEST_F(MotionKit, RigidBodyForceLaws) {
  struct Case {
    const char *name;
    std::function<void(JXMove &)> law;
    VKVect acc, rot;
  } cases[] = {
      {"ForceSpeed", [](JXMove &m) { VKVect t = V(1, 0, -1); m.ForceSpeed(t, 0.5f); },
       V(0.135f, 0.0825f, -0.27f), V(-0.01f, 0, 0.02f)},
      {"ForcePos", [](JXMove &m) { VKVect t = V(4, -2, 6); m.ForcePos(t, 0.3f); }, V(0.46f, -0.58f, 0.48f),
       V(-0.01f, 0, 0.02f)},
      {"ForcePos2 ahead", [](JXMove &m) { VKVect t = V(4, -2, 6); m.ForcePos2(t, 0.3f); },
       V(0.42472f, -0.4984f, 0.58296f), V(-0.01f, 0, 0.02f)},
      {"ForcePos2 half a unit ahead", [](JXMove &m) { VKVect t = V(2.84f, 1.7f, 2.12f); m.ForcePos2(t, 0.3f); },
       V(0.046f, -0.025f, 0.078f), V(-0.01f, 0, 0.02f)},
      {"ForcePos2 behind", [](JXMove &m) { VKVect t = V(-2, 5, 0); m.ForcePos2(t, 0.3f); },
       V(0.01f, 0.02f, 0.03f), V(-0.01f, 0, 0.02f)},
      {"ForceSpeedDamp", [](JXMove &m) { m.ForceSpeedDamp(0.4f); }, V(-0.09f, 0.07f, -0.01f), V(-0.01f, 0, 0.02f)},
      {"ForceSpeedDampZO", [](JXMove &m) { m.ForceSpeedDampZO(0.6f, 0.2f); }, V(-0.089728f, 0.10716f, -0.056304f),
       V(-0.01f, 0, 0.02f)},
      {"ForceRollDamp", [](JXMove &m) { m.ForceRollDamp(0.5f); }, V(0.01f, 0.02f, 0.03f),
       V(-0.0225f, 0.025f, -0.0175f)},
      {"ForceRollSpeed", [](JXMove &m) { VKVect t = V(0.3f, 0, -0.1f); m.ForceRollSpeed(t, 0.5f); },
       V(0.01f, 0.02f, 0.03f), V(0.015f, 0.025f, -0.03f)},
      {"ForceDir", [](JXMove &m) { VKVect d = V(-0.6f, 0.48f, 0.64f); m.ForceDir(d, 0.4f); },
       V(0.01f, 0.02f, 0.03f), V(-0.224059f, -0.214059f, -0.020136f)},
      {"ForceDirXY", [](JXMove &m) { VKVect d = V(-0.6f, 0.48f, 0.64f); m.ForceDirXY(d, 0.4f); },
       V(0.01f, 0.02f, 0.03f), V(-0.173164f, -0.257063f, 0.129873f)},
      {"SpinUp", [](JXMove &m) { m.SpinUp(0.5f); }, V(0.01f, 0.02f, 0.03f), V(-0.002454f, -0.009432f, 0.030061f)},
      {"MoveToPos",
       [](JXMove &m) {
         VKVect t = V(4, -2, 6);
         m.MoveToPos(t, 7.0f, 0.3f, 0.6f, 0.2f, 0.4f, 0.5f, 100.0f);
       },
       V(0.324992f, -0.41124f, 0.496656f), V(0.004596f, 0.042113f, -0.021778f)},
      {"MoveToPos limited",
       [](JXMove &m) {
         VKVect t = V(4, -2, 6);
         m.MoveToPos(t, 7.0f, 0.3f, 0.6f, 0.2f, 0.4f, 0.5f, 0.05f);
       },
       V(0.022504f, -0.028476f, 0.03439f), V(0.004596f, 0.042113f, -0.021778f)},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    JXMove m;
    m.orientation.MakeIdentity();
    m.orientation.vx = V(0.8f, 0, -0.6f);
    m.orientation.vy = V(0.36f, 0.8f, 0.48f);
    m.orientation.vz = V(0.48f, -0.6f, 0.64f);
    m.orientation.t = V(1, 2, 3);
    m.velocity = V(0.5f, -0.25f, 0.2f);
    m.rotvelocity = V(0.1f, -0.2f, 0.3f);
    m.mass = 2.0f;
    m.inertia = 4.0f;
    m.acceleration = V(0.01f, 0.02f, 0.03f);
    m.rotacceleration = V(-0.01f, 0, 0.02f);
    c.law(m);
    EXPECT_TRUE(Near3(m.acceleration, c.acc, 2e-6f))
        << m.acceleration.x << " " << m.acceleration.y << " " << m.acceleration.z;
    EXPECT_TRUE(Near3(m.rotacceleration, c.rot, 2e-6f))
        << m.rotacceleration.x << " " << m.rotacceleration.y << " " << m.rotacceleration.z;
  }
}

// --- rotations and small acts -------------------------------------------------------------

TEST_F(MotionKit, RotationsAndSmoothing) {
  VKVect axis = V(0, 1, 0), v = V(1, 2, 0), out;
  RotateVector(axis, v, out, 1.0f);
  EXPECT_TRUE(Near3(out, v));
  RotateVector(axis, v, out, -1.0f);
  EXPECT_TRUE(Near3(out, V(-1, 2, 0)));
  VKVect along = V(0, 3, 0);
  RotateVector(axis, along, out, 0.5f);  // along the axis: no division by zero
  EXPECT_TRUE(Near3(out, along));
  RotateVector(axis, v, out, 7.0f);  // a cosine beyond 1 counts as 1
  EXPECT_TRUE(Near3(out, v));
  Forgat(axis, v, out, 3.14159265f / 2);
  EXPECT_TRUE(Near3(out, V(0, 2, -1), 1e-3f));
  VKMatrix a, b, o;
  a.MakeIdentity();
  b.MakeIdentity();
  b.YRotR(0.5f);
  o.MakeIdentity();
  o.t = V(7, 8, 9);
  VKMatrix o2 = o;
  JXSmoothMatrix(a, a, o2, 0.5f);  // same orientation: untouched
  EXPECT_TRUE(Near3(o2.vx, V(1, 0, 0)));
  JXSmoothMatrix(a, b, o, 0.0f);
  EXPECT_TRUE(Near3(o.vx, a.vx, 1e-4f));
  EXPECT_TRUE(Near3(o.vz, a.vz, 1e-4f));
  JXSmoothMatrix(a, b, o, 1.0f);
  EXPECT_TRUE(Near3(o.vz, b.vz, 2e-3f));
  EXPECT_TRUE(Near3(o.t, V(7, 8, 9)));
  EXPECT_NEAR(WrapAngle(3.14159265f), -3.1415925f, 1e-5f);
  EXPECT_NEAR(WrapAngle(-7.0f), -7.0f + 6.283185f, 1e-5f);
}

TEST_F(MotionKit, StepTurnAndPushActs) {
  VKBrick *mover = Add(new VKBrick);
  mover->mtx.m_Value.YRotR(3.14159265f / 2);
  mover->mtx.m_Value.t = V(1, 0, 0);
  auto *szro = AddAct(static_cast<JXSzro *>(JXSzroFactoryInstance.Create()), mover);
  TemplateFor<JXSzroProps>(szro)->m_speedz = 2.0f;
  szro->Activate(0);
  Frames(3);
  VKVect z = mover->mtx.m_Value.vz;
  EXPECT_TRUE(Near3(mover->mtx.m_Value.t, V(1, 0, 0) + z * 6.0f, 1e-4f));
  EXPECT_NEAR(std::fabs(z.x), 1.0f, 1e-3f);  // along the parent's x axis
  szro->Deactivate(0);
  // Turning toward a target: rate 1 faces it at once.
  VKBrick *turner = Add(new VKBrick);
  VKBrick *target = Add(new VKBrick, nullptr, 10, 0, 0);
  auto *turn = AddAct(static_cast<JXTurnToTarget *>(JXTurnToTargetFactoryInstance.Create()), turner);
  TemplateFor<JXTurnToTargetProps>(turn)->target = target->GetID();
  turn->Activate(0);
  Frame();
  EXPECT_TRUE(Near3(turner->GetAbsMatrix().vz, V(1, 0, 0), 1e-4f));
  EXPECT_EQ(JXColli::BgrExclude(turner, 0.5f, 0), 0);
}

}  // namespace motionkit_test
}  // namespace
