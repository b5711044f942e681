// The plankton field: particles scattered around the camera, kept in the
// sphere as the camera moves, pulsing in size, hidden above the water level
// near a centre brick, and gone again after deactivation.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "GAME/effecttest.h"
#include "GAME/creatures/trplancton.h"

namespace {
namespace trplancton_test {

class Plankton : public Effects {
 protected:
  // A particle model at the origin carrying the field (inactive), with its
  // own template (defaults unless changed before activation).
  TRPlancton *Field() {
    game->m_idActualCamera = camera->GetID();
    owner = Model(GridMesh(1), 0, 0, 0);
    auto *act = AddAct(static_cast<TRPlancton *>(TRPlanctonFactoryInstance.Create()), owner);
    props = std::make_unique<TRPlanctonProps>();
    props->m_nType = TRPlanctonFactoryInstance.m_nType;
    act->SetProps(props.get());
    return act;
  }
  int Children() {
    int n = 0;
    for (VKBrick *b = owner->GetFirstChild(); b; b = b->GetNext()) n++;
    return n;
  }
  VKModel *owner = nullptr;
  std::unique_ptr<TRPlanctonProps> props;
};

float Len(const VKVect &v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }

TEST_F(Plankton, DefaultsFillTheSphereAndPulseOverOneHundredFiftyFrames) {
  TRPlancton *act = Field();
  act->Activate(0);
  ASSERT_EQ(act->m_Plancton.size(), 150u);
  EXPECT_EQ(Children(), 150);
  EXPECT_TRUE(owner->IsOnFlag(VKF_HIDDEN));
  for (plancton &p : act->m_Plancton) {
    EXPECT_LE(Len(p.pos), 4.0f);
    EXPECT_LE(Len(p.ptrTmpModel->mtx.m_Value.t), 4.0f);
    EXPECT_TRUE(p.ptrTmpModel->IsOnFlag(VKF_RESIDENT));
    EXPECT_FALSE(p.ptrTmpModel->IsOnFlag(VKF_HIDDEN));  // no centre brick: nothing hidden
    EXPECT_NEAR(p.ptrTmpModel->mtx.m_Value.vx.GetLength(), 1.0f, 1e-5f);
    EXPECT_GE(p.phase, 0);
    EXPECT_LT(p.phase, 150);
  }
  // Follow one particle through a whole period: its size is 1 + k * phase
  // rising to 1.1 at phase 75 and back to 1 at 150.
  plancton &p = act->m_Plancton[0];
  int32_t start = p.phase;
  float lo = 2, hi = 0;
  for (int i = 0; i < 150; i++) {
    act->Execute();
    float size = p.ptrTmpModel->mtx.m_Value.vx.GetLength();
    EXPECT_NEAR(size, p.scale, 1e-4f);
    lo = std::fmin(lo, size), hi = std::fmax(hi, size);
  }
  EXPECT_EQ(p.phase, start);
  EXPECT_NEAR(lo, 1.0f, 2e-3f);
  EXPECT_NEAR(hi, 1.1f, 2e-3f);
  // The current carries every particle down by 0.001 a frame.
  EXPECT_NEAR(p.pos.y - (p.ptrTmpModel->mtx.m_Value.t.y), 0.0f, 1e-3f);
}

TEST_F(Plankton, ParticlesLeftBehindWrapAheadOfTheMovingCamera) {
  TRPlancton *act = Field();
  props->m_SpeedY = 0.0f;
  props->m_Period = 0.0f;  // no pulse: every phase stays 0
  act->Activate(0);
  ASSERT_EQ(act->m_Plancton.size(), 150u);
  int wrapped = 0;
  for (int f = 1; f <= 40; f++) {
    VKMatrix m;
    m.MakeIdentity();
    m.t = V(0, 0, 0.25f * (float)f);
    PlaceCamera(m);
    VKVect before = act->m_Plancton[0].pos;
    act->Execute();
    for (plancton &p : act->m_Plancton) {
      EXPECT_LE(Len(p.pos), 4.0f + 1e-4f);
      EXPECT_EQ(p.phase, 0);
      VKVect at = p.ptrTmpModel->mtx.m_Value.t;
      EXPECT_TRUE(Near3(at, V(p.pos.x, p.pos.y, p.pos.z + m.t.z), 1e-4f));
    }
    if (act->m_Plancton[0].pos.z > before.z) wrapped++;
  }
  EXPECT_GT(wrapped, 0);  // behind the camera, it came back in front
}

TEST_F(Plankton, CentreBrickHidesParticlesAboveTheLevel) {
  TRPlancton *act = Field();
  VKBrick *centre = Add(new VKBrick, nullptr, 0, 0, 0);
  props->m_idCenter = centre->GetID();
  props->m_Range = 3.0f;
  act->Activate(0);
  int hidden = 0;
  for (plancton &p : act->m_Plancton) {
    const VKVect &t = p.ptrTmpModel->mtx.m_Value.t;
    bool out = t.y > 0.0f || Len(t) > 3.0f;
    EXPECT_EQ(p.ptrTmpModel->IsOnFlag(VKF_HIDDEN) != 0, out);
    hidden += out;
  }
  EXPECT_GT(hidden, 0);
  EXPECT_LT(hidden, 150);
}

TEST_F(Plankton, CopiesCarryTheOwnersFirstActButNeverAField) {
  TRPlancton *act = Field();
  props->m_Density = 5;
  act->Activate(0);
  ASSERT_EQ(act->m_Plancton.size(), 5u);
  for (plancton &p : act->m_Plancton) EXPECT_EQ(p.ptrTmpModel->GetFirstAct(), nullptr);
  act->Deactivate(0);
  EXPECT_TRUE(act->m_Plancton.empty());
  for (VKBrick *b = owner->GetFirstChild(); b; b = b->GetNext()) EXPECT_TRUE(b->IsOnFlag(VKF_DELETE));
}

TEST_F(Plankton, CopiesCarryAnActiveCopyOfAnotherFirstActUntilDeactivation) {
  game->m_idActualCamera = camera->GetID();
  owner = Model(GridMesh(1), 0, 0, 0);
  VKAct *first = AddAct(new VKAct, owner);
  auto *act = AddAct(static_cast<TRPlancton *>(TRPlanctonFactoryInstance.Create()), owner);
  props = std::make_unique<TRPlanctonProps>();
  props->m_nType = TRPlanctonFactoryInstance.m_nType;
  props->m_Density = 3;
  act->SetProps(props.get());
  act->Activate(0);
  ASSERT_EQ(act->m_Plancton.size(), 3u);
  std::vector<VKAct *> copies;
  for (plancton &p : act->m_Plancton) {
    VKAct *a = p.ptrTmpModel->GetFirstAct();
    ASSERT_NE(a, nullptr);
    EXPECT_NE(a, first);
    EXPECT_TRUE(a->IsOnFlag(VKF_ACTIVE));
    copies.push_back(a);
  }
  act->Deactivate(0);
  for (VKAct *a : copies) EXPECT_FALSE(a->IsOnFlag(VKF_ACTIVE));
}

TEST_F(Plankton, WithoutACameraTheFieldSwitchesItselfOff) {
  TRPlancton *act = Field();
  game->m_idActualCamera = 0;  // and no camera in the tree to fall back on
  game->m_pRoot = nullptr;
  act->Activate(0);
  game->m_pRoot = root;
  EXPECT_TRUE(act->m_Plancton.empty());
  EXPECT_FALSE(act->IsOnFlag(VKF_ACTIVE));
  EXPECT_EQ(Children(), 0);
  act->Execute();  // harmless
}

// The camera is kept by handle: a camera deleted while the field runs reads
// as none and the field stops stepping.
TEST_F(Plankton, AFieldWhoseCameraIsDeletedStopsStepping) {
  auto *other = Add(new VKCamera);
  game->SetActiveCamera(other->GetID());
  TRPlancton *act = Field();
  game->SetActiveCamera(other->GetID());
  act->Activate(0);
  ASSERT_EQ(act->m_camera, other);
  act->Execute();
  const VKVect before = act->m_Plancton[0].pos;
  game->SetActiveCamera(camera->GetID());
  VKBrick::DeleteTree(other);
  EXPECT_EQ(act->m_camera.Get(), nullptr);
  camera->mtx.m_Value.t.x = 3;
  camera->InvalidatePos(0);
  act->Execute();
  EXPECT_TRUE(Near3(act->m_Plancton[0].pos, before, 0.0f));
}

}  // namespace trplancton_test
}  // namespace
