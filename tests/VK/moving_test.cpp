// Moving models and moving parts: stepping, settling and the contact
// response from the collision record.
#include <gtest/gtest.h>

#include "VK/animtest.h"
#include "VK/vkgame.h"
#include "VK/vkmoving.h"

namespace {
namespace moving_test {

namespace {

// A contact of "my" body (attack side) with the other (sensor side) at the
// given time, both contact points at (1, 0, 0), the other's normal n.
void Contact(VKColiInfo &ci, float time, VKVect n, float myMass, float otherMass, VKBrick *other) {
  ci = VKColiInfo{};
  ci.flags = VKCOLI_HIT;
  ci.time = time;
  ci.my = &ci.attack;
  ci.other = &ci.sensor;
  ci.attack.mass = myMass;
  ci.sensor.mass = otherMass;
  ci.attack.cpos = ci.sensor.cpos = V(1, 0, 0);
  ci.sensor.cnorm = n;
  ci.sensor.root = ci.sensor.brick = other;
  ci.attack.state = 1;
}

// The game's attack test for the tests: reports the prepared contact the
// given number of times.
int g_hits = 0, g_calls = 0;
VKColiInfo g_contact;
int FakeAttack(VKBrick *) {
  g_calls++;
  if (g_hits <= 0) return 0;
  g_hits--;
  *vkpGame->GetLastColiInfo() = g_contact;
  vkpGame->GetLastColiInfo()->my = &vkpGame->GetLastColiInfo()->attack;
  vkpGame->GetLastColiInfo()->other = &vkpGame->GetLastColiInfo()->sensor;
  return 1;
}

}  // namespace

class Moving : public Anim {
 protected:
  void SetUp() override {
    Anim::SetUp();
    m_FrameTime = vkActFrameTime;
    vkActFrameTime = 1.0f;  // h = 0.5: a step moves by the mean velocity
    g_hits = g_calls = 0;
    vkMovingAttackTest = nullptr;  // the parts move in no world unless a test says so
  }
  void TearDown() override {
    vkActFrameTime = m_FrameTime;
    vkMovingAttackTest = VKMovingAttackQuery;
    Anim::TearDown();
  }
  // A moving model at the origin whose part moves itself at speed v.
  VKMovingModel *Body(VKVect v) {
    auto *b = MakeBrick<VKMovingModel>(VKMovingModelFactoryInstance);
    b->m_MovingPart.MovingInit(b, b, v, VKVect{}, VKMM_MOVING);
    return b;
  }
  float m_FrameTime = 0;
};

TEST_F(Moving, ModelAndPartDefaults) {
  VKMovingModel m;
  EXPECT_FLOAT_EQ(m.GetMass(), 1);
  EXPECT_EQ(m.GetMovingPart(), &m.m_MovingPart);
  const VKMovingPart &p = m.m_MovingPart;
  EXPECT_EQ(p.GetState(), VKMM_REST);
  EXPECT_EQ(p.m_MaxColChk, 6);
  EXPECT_EQ(p.m_pOwner, nullptr);
  EXPECT_EQ(vkObjWizard.FindBrickFactory("VKMovingModel"), &VKMovingModelFactoryInstance);
  EXPECT_EQ(VKMovingModelFactoryInstance.GetBase(), VKModel::Factory());
  EXPECT_NE(vkObjWizard.FindPropInfo("VKMovingModel", "m_Mass", 0), nullptr);
  VKMovingModelProps t;
  EXPECT_FLOAT_EQ(t.m_Mass, 1);
}

TEST_F(Moving, MassRateAndSpeedRate) {
  struct Case {
    float m, o, rate;
  } cases[] = {{2, 2, 0.5f}, {1, 0, 1}, {0, 1, 0}, {1, 3, 0.75f}, {0, 0, 0.5f}};
  for (const Case &c : cases) {
    VKColiInfo ci;
    Contact(ci, 0, V(-1, 0, 0), c.m, c.o, nullptr);
    EXPECT_FLOAT_EQ(VKCalcMassRate(&ci), c.rate) << c.m << " " << c.o;
  }
  EXPECT_FLOAT_EQ(SpeedRate(1, 2, 0), 0);
  EXPECT_FLOAT_EQ(SpeedRate(1, 5, 2), 0.5f);
  EXPECT_FLOAT_EQ(SpeedRate(1, 2, 3), 1);
  EXPECT_FLOAT_EQ(SpeedRate(2, 2, 3), 1);
}

TEST_F(Moving, StepIntegratesMeanVelocityAndSpin) {
  VKMovingModel *b = Body(V(2, 0, 0));
  VKMovingPart &p = b->m_MovingPart;
  p.StepInit();
  p.SetSpeed(V(4, 0, 0));
  p.Step();
  ExpectVec(b->mtx.m_Value.t, 3, 0, 0);  // (2 + 4) x 0.5
  EXPECT_TRUE(b->IsOnFlag(VKF_MTXDIRTY));
  p.StepInit();
  p.SetSpeed(V(0, 0, 0));
  p.SetSpin(V(0, 3.1415926f, 0));
  p.m_OldModelSpin = V(0, 3.1415926f, 0);
  p.Step();  // half a turn about y, about its own position
  ExpectVec(b->mtx.m_Value.t, 5, 0, 0);
  ExpectVec(b->mtx.m_Value.vx, -1, 0, 0, 2e-3f);
  // The flags that stop translation and rotation.
  p.SetMMFlag(VKMM_NOTRANS | VKMM_NOROT);
  p.StepInit();
  p.SetSpeed(V(9, 9, 9));
  p.Step();
  ExpectVec(b->mtx.m_Value.t, 5, 0, 0);
  ExpectVec(b->mtx.m_Value.vx, -1, 0, 0, 2e-3f);
}

TEST_F(Moving, SettlingStates) {
  VKMovingModel *b = Body(V(0.0316227766f, 0, 0));  // |v|^2 = 0.001
  VKMovingPart &p = b->m_MovingPart;
  p.Step();
  EXPECT_EQ(p.GetState(), VKMM_SLOWING);
  for (int i = 1; i <= 7; i++) {
    p.Step();
    EXPECT_EQ(p.GetState(), i < 7 ? VKMM_SLOWING : VKMM_REST) << i;
  }
  p.Step();
  EXPECT_EQ(p.IsRestState(), 1);
  // Faster again: moving; never settling with flag bit 3.
  p.SetSpeed(V(1, 0, 0));
  p.Step();
  EXPECT_EQ(p.GetState(), VKMM_MOVING);
  p.SetMMFlag(VKMM_NOSETTLE);
  p.SetSpeed(V(0, 0, 0));
  p.Step();
  EXPECT_EQ(p.GetState(), VKMM_MOVING);
}

TEST_F(Moving, ContactResponseByFlexibilityAndMass) {
  struct Case {
    const char *what;
    float flex, otherMass, otherSpeed;
    float speed;  // my speed along x afterwards
    float x;      // my position afterwards
  } cases[] = {
      {"elastic, equal masses, other at rest: all speed handed over", 1, 1, 0, 0, 1 - 0.0005f},
      {"inelastic, equal masses: both at half speed", 0, 1, 0, 1, 1 + 1 * 0.5f * 0.5f * 2 - 0.0005f},
      {"elastic against an immovable body: full bounce", 1, 0, 0, -2, 1 - 2 * 0.5f * 0.5f * 2 - 0.001f},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    VKPhysicDefProps def;
    def.m_Flexibility = c.flex;
    def.m_nType = VKPhysicDefFactoryInstance.m_nType;
    game->MapList[900] = &def;
    VKMovingModel *me = Body(V(2, 0, 0));
    VKMovingModel *other = Body(V(0, 0, 0));
    me->m_PhysicDef = 900;
    other->m_PhysicDef = 900;
    VKMovingPart &p = me->m_MovingPart;
    p.StepInit();
    p.Step();  // to x = 2
    ExpectVec(me->mtx.m_Value.t, 2, 0, 0);
    VKColiInfo ci;
    Contact(ci, 0.5f, V(-1, 0, 0), 1, c.otherMass, other);
    ci.sensor.speed = V(c.otherSpeed, 0, 0);
    p.SolveCollision(&ci, 1, 1);
    EXPECT_NEAR(p.GetModelSpeed().x, c.speed, 1e-5f);
    EXPECT_NEAR(p.m_OldModelSpeed.x, c.speed, 1e-5f);
    EXPECT_NEAR(me->mtx.m_Value.t.x, c.x, 1e-5f);
    EXPECT_EQ(p.GetState(), VKMM_MOVING);
    // The contact moment is the previous-frame matrix now.
    EXPECT_NEAR(me->GetOldMatrix().t.x, 1, 1e-5f);
    game->MapList[900] = nullptr;
  }
}

TEST_F(Moving, NoBounceFrictionAndRolling) {
  // Both definitions with the no-bounce flag: no reflection, and the normal
  // follows the other body when it moves into the contact.
  VKPhysicDefProps def;
  def.m_PhysicFlags = VKPHYS_NOBOUNCE;
  def.m_nType = VKPhysicDefFactoryInstance.m_nType;
  game->MapList[900] = &def;
  VKMovingModel *me = Body(V(0, 0, 0));
  VKMovingModel *other = Body(V(0, 0, 0));
  me->m_PhysicDef = other->m_PhysicDef = 900;
  VKColiInfo ci;
  Contact(ci, 1, V(-1, 0, 0), 1, 0, other);
  ci.sensor.speed = V(0, 3, 0);  // n . Vo = 0: the normal stays
  me->m_MovingPart.SolveCollision(&ci, 1, 0);
  // Immovable other moving sideways at 3; friction 1 takes the whole
  // tangential difference, rolling 0.9 of it into spin.
  ExpectVec(me->m_MovingPart.GetModelSpeed(), 0, 0.3f, 0, 1e-5f);
  EXPECT_EQ(me->m_MovingPart.GetState(), VKMM_MOVING);  // mode 0 leaves the state
  ExpectVec(me->m_MovingPart.GetModelSpin(), 0, 0, -2.7f, 1e-5f);
  // Moving into the contact: the normal becomes the other's direction.
  VKMovingModel *me2 = Body(V(0, 0, 0));
  me2->m_PhysicDef = 900;
  Contact(ci, 1, V(-1, 0, 0), 1, 0, other);
  ci.sensor.speed = V(-2, 0, 0);
  ci.attack.rori = V(1, 0, 0);  // contact at the rotation origin: no spin
  me2->m_MovingPart.SolveCollision(&ci, 1, 1);
  ExpectVec(me2->m_MovingPart.GetModelSpeed(), -2, 0, 0, 1e-5f);
  ExpectVec(me2->m_MovingPart.GetModelSpin(), 0, 0, 0);
  game->MapList[900] = nullptr;
}

TEST_F(Moving, NoTranslationStillChangesVelocity) {
  VKMovingModel *me = Body(V(2, 0, 0));
  VKMovingModel *other = Body(V(0, 0, 0));
  VKMovingPart &p = me->m_MovingPart;
  p.SetMMFlag(VKMM_NOTRANS | VKMM_NOROT);
  VKColiInfo ci;
  Contact(ci, 0.5f, V(-1, 0, 0), 1, 0, other);
  ci.attack.spin = V(0, 1, 0);
  p.SolveCollision(&ci, 1, 1);
  ExpectVec(me->mtx.m_Value.t, 0, 0, 0);
  EXPECT_NEAR(p.GetModelSpeed().x, -2, 1e-5f);  // default physics: elastic
  ExpectVec(p.GetModelSpin(), 0, 0, 0);
}

TEST_F(Moving, IgnoredContacts) {
  VKMovingModel *me = Body(V(2, 0, 0));
  VKMovingPart &p = me->m_MovingPart;
  VKColiInfo ci;
  Contact(ci, 0.5f, V(-1, 0, 0), 1, 1, nullptr);  // no root brick on the other side
  p.SolveCollision(&ci, 1, 1);
  EXPECT_FLOAT_EQ(p.GetModelSpeed().x, 2);
  // OnCollision only for a record with a side in motion.
  VKMovingModel *other = Body(V(0, 0, 0));
  Contact(ci, 0.5f, V(-1, 0, 0), 1, 1, other);
  ci.attack.state = ci.sensor.state = 0;
  p.OnCollision(&ci, 1);
  EXPECT_FLOAT_EQ(p.GetModelSpeed().x, 2);
  EXPECT_FALSE(p.IsOnMMFlag(VKMM_SOLVED));
  ci.sensor.state = 2;
  p.OnCollision(&ci, 1);
  EXPECT_TRUE(p.IsOnMMFlag(VKMM_SOLVED));
  EXPECT_NEAR(p.GetModelSpeed().x, 0, 1e-5f);
  // A part without owner or mover does nothing.
  VKMovingPart loose;
  loose.SetSpeed(V(1, 0, 0));
  loose.SolveCollision(&ci, 1, 1);
  loose.Step();
  EXPECT_FLOAT_EQ(loose.GetModelSpeed().x, 1);
}

TEST_F(Moving, StepResolvesReportedContactsUpToTheLimit) {
  vkMovingAttackTest = FakeAttack;
  VKMovingModel *me = Body(V(2, 0, 0));
  VKMovingModel *other = Body(V(0, 0, 0));
  Contact(g_contact, 0.5f, V(-1, 0, 0), 1, 1, other);
  g_hits = 1;
  VKMovingPart &p = me->m_MovingPart;
  p.Step();
  EXPECT_TRUE(p.IsOnMMFlag(VKMM_SOLVED));
  EXPECT_EQ(g_calls, 2);  // the contact, then a pass without one
  EXPECT_NEAR(p.GetModelSpeed().x, 0, 1e-5f);
  // The next step starts without the flag; contacts every pass stop at
  // m_MaxColChk.
  g_hits = 100;
  g_calls = 0;
  p.SetMaxColCheck(3);
  p.Step();
  EXPECT_EQ(g_calls, 3);
  p.ClrMMFlag(VKMM_SOLVED);
  g_hits = 0;
  g_calls = 0;
  p.Step();
  EXPECT_FALSE(p.IsOnMMFlag(VKMM_SOLVED));
  EXPECT_EQ(g_calls, 1);
}

}  // namespace moving_test
}  // namespace
