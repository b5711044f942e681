// The drift and spin acts of background animals: the drifting whale's
// first step and its bound per frame, the small whale's facing relative to
// its placement, and the spin read from the template every frame.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "GAME/effecttest.h"
#include "GAME/creatures/jwbalna.h"

namespace {
namespace jwbalna_test {

namespace {

class WhaleDrift : public Effects {};

}  // namespace

TEST_F(WhaleDrift, DriftStartsAlongZAndNeverStepsMoreThanASixteenth) {
  VKBrick *whale = Add(new VKBrick, nullptr, 5, 6, 7);
  auto *act = AddAct(static_cast<JWBalna *>(JWBalnaFactoryInstance.Create()), whale);
  act->Activate(0);
  EXPECT_TRUE(Near3(act->m_orig, V(5, 6, 7)));
  VKVect before = whale->mtx.m_Value.t;
  act->Execute();
  EXPECT_TRUE(Near3(whale->mtx.m_Value.t - before, V(0, 0, 1.0f / 16.0f)));
  for (int i = 0; i < 400; i++) {
    before = whale->mtx.m_Value.t;
    act->Execute();
    VKVect d = whale->mtx.m_Value.t - before;
    ASSERT_LE(std::fabs(d.x), 1.0f / 16.0f + 1e-6f) << i;
    ASSERT_LE(std::fabs(d.y), 1.0f / 16.0f + 1e-6f) << i;
    ASSERT_LE(std::fabs(d.z), 1.0f / 16.0f + 1e-6f) << i;
  }
  // The orientation is never touched; a new activation restarts the path.
  EXPECT_TRUE(Near3(whale->mtx.m_Value.vx, V(1, 0, 0)));
  act->Deactivate(0);
  act->Activate(0);
  EXPECT_FLOAT_EQ(act->m_phase, 0.0f);
}

TEST_F(WhaleDrift, SmallWhaleFacesItsStepFromItsPlacement) {
  VKBrick *whale = Add(new VKBrick, nullptr, 1, 2, 3);
  whale->mtx.m_Value.YRot(0.5f);
  const VKMatrix placed = whale->mtx.m_Value;
  auto *act = AddAct(static_cast<JWKisBalna *>(JWKisBalnaFactoryInstance.Create()), whale);
  EXPECT_FLOAT_EQ((float)act->m_rSpeed, 0.1f);
  // Speed 0: the step is zero and the owner stays at its placement.
  act->m_rSpeed = 0.0f;
  act->Activate(0);
  for (int i = 0; i < 30; i++) act->Execute();
  EXPECT_TRUE(Near3(whale->mtx.m_Value.t, placed.t));
  EXPECT_TRUE(Near3(whale->mtx.m_Value.vz, placed.vz));
  act->Deactivate(0);
  // Speed 0.1: the first step is (0, 0, 0.1), heading and pitch 0, so the
  // owner moves 0.1 along +z keeping its turn; later frames face the step
  // from the placement, never accumulating the turn.
  act->m_rSpeed = 0.1f;
  act->Activate(0);
  act->Execute();
  EXPECT_TRUE(Near3(whale->mtx.m_Value.t, V(1, 2, 3.1f)));
  EXPECT_TRUE(Near3(whale->mtx.m_Value.vz, placed.vz));
  for (int i = 0; i < 50; i++) act->Execute();
  float p = act->m_phase - 0.01f;
  VKVect v{(VKSinTable[VKAngleIndex(p)] + VKSinTable[VKAngleIndex(0.75f * p)]) * 0.1f,
           VKSinTable[VKAngleIndex(1.5f * p)] * 0.1f, VKCosTable[VKAngleIndex(p / 3.14f)] * 0.1f};
  VKMatrix expect = act->mato;
  expect.LookAt(v);
  EXPECT_TRUE(Near3(whale->mtx.m_Value.vz, expect.vz));
  EXPECT_TRUE(Near3(whale->mtx.m_Value.vx, expect.vx));
}

TEST_F(WhaleDrift, SpinReadsTheTemplateEveryFrame) {
  VKBrick *prop = Add(new VKBrick);
  auto *act = AddAct(static_cast<JWRot *>(JWRotFactoryInstance.Create()), prop);
  auto t = std::make_unique<JWRotProps>();
  t->m_nType = JWRotFactoryInstance.m_nType;
  act->SetProps(t.get());
  act->Activate(0);
  act->Execute();
  EXPECT_EQ(act->GP, t.get());
  EXPECT_TRUE(Near3(prop->mtx.m_Value.vx, V(1, 0, 0)));
  EXPECT_TRUE(Near3(prop->mtx.m_Value.vz, V(0, 0, 1)));
  // A change of the template shows in the next frame: X, then Y, then Z.
  t->AngleX = 0.1f;
  t->AngleY = 0.2f;
  t->AngleZ = 0.3f;
  VKMatrix expect = prop->mtx.m_Value;
  for (int i = 0; i < 3; i++) {
    act->Execute();
    expect.XRot(0.1f);
    expect.YRot(0.2f);
    expect.ZRot(0.3f);
  }
  EXPECT_TRUE(Near3(prop->mtx.m_Value.vx, expect.vx));
  EXPECT_TRUE(Near3(prop->mtx.m_Value.vy, expect.vy));
  EXPECT_TRUE(Near3(prop->mtx.m_Value.vz, expect.vz));
  // Without a template of its class the act does not turn the owner.
  act->SetProps(nullptr);
  VKMatrix still = prop->mtx.m_Value;
  act->Execute();
  EXPECT_EQ(act->GP, nullptr);
  EXPECT_TRUE(Near3(prop->mtx.m_Value.vz, still.vz));
  act->Deactivate(0);
}

}  // namespace jwbalna_test
}  // namespace
