// The camera-following swarm: where the copies start, the fade with
// distance, the placement again at the view's edge, the frozen swarm with
// the camera outside the sector, bites of both types and refused data.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "GAME/core/gamemsg.h"
#include "GAME/ambienttest.h"
#include "GAME/creatures/trfademodel.h"
#include "VK/vkhandle.h"
#include "VK/vkmoving.h"
#include "VK/vkprim.h"
#include "VK/vkrender.h"
#include "VK/vksector.h"

namespace {
namespace trfademodel_test {

namespace {

// The biter's answers: whether its mouth is busy, and what it was sent.
int32_t mouthBusy = 0;
std::vector<std::vector<float>> bites;
int32_t Biter(VKBrick *, int32_t code, float *args) {
  if (code == 27) return mouthBusy;
  bites.push_back({(float)code, args ? args[0] : 0.0f, args && code == 23 ? args[1] : 0.0f});
  return 0;
}

}  // namespace

class Swarm : public Ambient {
 protected:
  // The swarm on a sector (box -10..10) around the camera, copying a
  // moving model (inactive act; defaults but for the count and type).
  TRFadeModel *Make(int32_t n, int32_t type) {
    camera->InitValues();
    owner = Add(static_cast<VKSector *>(VKSector::Factory()->Create()));
    proto = Add(static_cast<VKMovingModel *>(VKMovingModel::Factory()->Create()), nullptr, 0, -50, 0);
    proto->SetMesh(mesh);
    act = AddAct(static_cast<TRFadeModel *>(TRFadeModelFactoryInstance.Create()), owner);
    kept.push_back(std::make_unique<TRFadeModelProps>());  // the earlier acts keep theirs
    props = kept.back().get();
    props->m_nType = TRFadeModelFactoryInstance.m_nType;
    props->m_Number = n;
    props->m_Type = type;
    props->m_Model = proto->GetID();
    act->SetProps(props);
    mouthBusy = 0;
    bites.clear();
    return act;
  }
  VKMovingModel *Put(size_t i, float x, float y, float z) {
    VKMovingModel *m = act->m_Models[i];
    m->mtx.m_Value.t = V(x, y, z);
    m->InvalidatePos(0);
    return m;
  }
  VKSector *owner = nullptr;
  VKMovingModel *proto = nullptr;
  TRFadeModel *act = nullptr;
  TRFadeModelProps *props = nullptr;
  std::vector<std::unique_ptr<TRFadeModelProps>> kept;
  std::unique_ptr<VKBrickProps> dieProps;
};

TEST_F(Swarm, DefaultsStartFiftyNineCopiesInTheViewAndTheRestOnTheRadiusSphere) {
  Make(100, 0)->Activate(1);
  ASSERT_EQ(act->m_Models.size(), 100u);
  EXPECT_EQ(act->m_In, 59);
  const float h = 0.6981317f / 2.0f;
  for (size_t i = 0; i < 100; i++) {
    VKMovingModel *m = act->m_Models[i];
    const VKVect p = m->mtx.m_Value.t;
    const float d = p.GetLength();
    if (i < 59) {
      EXPECT_GE(d, 2.0f - 1e-4f);
      EXPECT_LE(d, 10.0f + 1e-4f);
      EXPECT_LE(std::acos(p.z / d), h + 1e-3f);  // within half the field of view of the axis
    } else {
      EXPECT_NEAR(d, 10.0f, 1e-4f);
    }
    EXPECT_EQ(m->m_ModelAlpha, 0.0f);
    EXPECT_TRUE(m->IsOnFlag(VKF_ACTIVE));
    EXPECT_EQ(m->GetParent(), nullptr);
    EXPECT_TRUE(m->m_MovingPart.IsOnMMFlag(VKMM_NOROT));
    EXPECT_GT(act->m_Steps[i], 0);
  }
  act->Deactivate(1);
  EXPECT_TRUE(act->m_Models.empty());
}

TEST_F(Swarm, CopiesFadeFromTheNearDistanceToTheRadius) {
  Make(3, 2)->Activate(1);  // type 2: no motion
  Put(0, 0, 0, 6);
  Put(1, 0, 0, 8);
  Put(2, 0, 0, 9.99f);
  act->Execute();
  for (size_t i = 0; i < 3; i++) EXPECT_EQ(act->m_Models[i]->GetParent(), root);
  EXPECT_EQ(act->m_Models[0]->m_ModelAlpha, 1.0f);
  EXPECT_NEAR(act->m_Models[1]->m_ModelAlpha, 0.5f, 1e-6f);
  EXPECT_NEAR(act->m_Models[2]->m_ModelAlpha, 0.0025f, 1e-4f);
  EXPECT_TRUE(Near3(act->m_Models[1]->mtx.m_Value.t, V(0, 0, 8), 0));
}

TEST_F(Swarm, CopiesLeavingTheViewArePlacedAgainAtItsEdge) {
  Make(2, 2)->Activate(1);
  Put(0, 0, 0, -3);  // behind the camera: on the radius sphere in front
  Put(1, 4, 0, 5);   // sideways, 5 ahead: on the cone at 0.7 of the field of view
  act->Execute();
  VKVect a = act->m_Models[0]->mtx.m_Value.t, b = act->m_Models[1]->mtx.m_Value.t;
  EXPECT_NEAR(a.GetLength(), 10.0f, 1e-4f);
  EXPECT_GT(a.z, 0.0f);
  EXPECT_EQ(act->m_Models[0]->m_ModelAlpha, 0.0f);
  EXPECT_GE(b.GetLength(), 2.0f - 1e-4f);
  EXPECT_LE(b.GetLength(), 10.0f + 1e-4f);
  EXPECT_NEAR(std::acos(b.z / b.GetLength()), 0.7f * 0.6981317f, 2e-3f);
}

TEST_F(Swarm, WithTheCameraOutsideTheGrownBoxTheSwarmFreezes) {
  Make(5, 0)->Activate(1);
  VKMatrix m;
  m.MakeIdentity();
  m.t = V(0, 0, 25);  // the box ends at 10 + 10
  PlaceCamera(m);
  std::vector<VKVect> at;
  for (auto *c : act->m_Models) at.push_back(c->mtx.m_Value.t);
  for (int f = 0; f < 3; f++) act->Execute();
  for (size_t i = 0; i < at.size(); i++) {
    EXPECT_TRUE(Near3(act->m_Models[i]->mtx.m_Value.t, at[i], 0));
    EXPECT_EQ(act->m_Models[i]->GetParent(), nullptr);
  }
}

TEST_F(Swarm, BitesKillTypeZeroAndFeedTypeOne) {
  // Type 0: a bite with a die effect kills the copy; a body touch hurts.
  Make(2, 0)->Activate(1);
  VKBrick *die = Add(new VKBrick, nullptr, 0, 0, 0);
  dieProps = std::make_unique<VKBrickProps>();  // kept until the world goes
  dieProps->m_nType = VKBrickFactoryInstance.m_nType;
  die->SetProps(dieProps.get());
  props->m_DieID = die->GetID();
  VKColiInfo bite = Touch(act->m_Models[0], 0x80000);
  int before = player->GetNumChildren();
  act->OnAutoCollision(&bite, 0);
  EXPECT_FALSE(act->m_Models[0]->IsOnFlag(VKF_ACTIVE));
  EXPECT_EQ(player->GetNumChildren(), before + 1);
  EXPECT_TRUE(player->GetLastChild()->IsOnFlag(VKF_ACTIVE));
  VKColiInfo body = Touch(act->m_Models[1], 0x10);
  act->OnAutoCollision(&body, 0);
  ASSERT_EQ(PlayerMessages().size(), 1u);
  EXPECT_EQ(PlayerMessages()[0].second, 1.0f);
  act->Deactivate(1);
  VKBrick::DeleteTree(player->GetLastChild());

  // Type 1: a free mouth takes the copy for 60 frames and a new copy takes its slot.
  Make(2, 1)->Activate(1);
  VKBrick *biter = Add(new VKBrick);
  biter->SetMessageHandler(Biter);
  VKMovingModel *eaten = act->m_Models[1];
  VKColiInfo ci = Touch(eaten, 0x80000);
  ci.attack.brick = biter;
  act->OnAutoCollision(&ci, 0);
  ASSERT_EQ(bites.size(), 2u);
  EXPECT_EQ(bites[0][0], 23.0f);
  EXPECT_EQ(VKArgGetObj(bites[0][1]), eaten);
  float frames = bites[0][2];
  EXPECT_EQ(VKArgGetInt(frames), 60);
  EXPECT_EQ(bites[1][0], (float)TRMSG_DAMG);
  EXPECT_NE(act->m_Models[1], eaten);
  {
    // Carried across the mouth: rows (s, 0, 0), (0, 0, s), (0, s, 0), no translation.
    const VKMatrix &em = eaten->mtx.m_Value;
    const float sc = em.vx.GetLength();
    EXPECT_TRUE(Near3(em.vx, V(sc, 0, 0), 1e-5f));
    EXPECT_TRUE(Near3(em.vy, V(0, 0, sc), 1e-5f));
    EXPECT_TRUE(Near3(em.vz, V(0, sc, 0), 1e-5f));
    EXPECT_TRUE(Near3(em.t, V(0, 0, 0), 0));
    EXPECT_FALSE(eaten->IsOnFlag(0x20000000));
  }
  EXPECT_TRUE(Near3(act->m_Models[1]->mtx.m_Value.t, V(0, 0, 100000), 0));
  for (VKPrim *p = eaten->GetFirstPrim(); p; p = p->GetNext()) EXPECT_EQ((int32_t)p->m_SensorGroup, 0);
  // A busy mouth: nothing is eaten.
  mouthBusy = 1;
  bites.clear();
  VKColiInfo busy = Touch(act->m_Models[0], 0x80000);
  busy.attack.brick = biter;
  VKMovingModel *kept = act->m_Models[0];
  act->OnAutoCollision(&busy, 0);
  EXPECT_TRUE(bites.empty());
  EXPECT_EQ(act->m_Models[0], kept);
  act->Deactivate(1);
  VKBrick::DeleteTree(eaten);
}

// The view test of a point in view space: behind -0.5 on the view axis
// it is 2; otherwise the view z is widened to 1.2 x z (written back) and
// a point outside the view slopes is 2 nearer than 4, else 1; inside, 0.
TEST_F(Swarm, ClipTable) {
  Make(1, 2)->Activate(1);
  const float rx = camera->m_RatioX, ry = camera->m_RatioY;
  ASSERT_GT(rx, 0.0f);
  ASSERT_GT(ry, 0.0f);
  struct Case {
    float x, y, z;
    int code;
  };
  const Case cases[] = {
      {0, 0, -0.51f, 2},
      {0, 0, 3.99f, 0},
      {rx * 1.2f * 5 * 0.999f, 0, 5, 0},       // just inside the side slope
      {rx * 1.2f * 5 * 1.001f, 0, 5, 1},       // past it at 4 or more: 1
      {-rx * 1.2f * 5 * 1.001f, 0, 5, 1},
      {rx * 5 * 1.1f, 0, 5, 0},                // inside only with the widening
      {0, ry * 1.2f * 5 * 1.001f, 5, 1},
      {0, -ry * 1.2f * 5 * 1.001f, 5, 1},
      {0, -ry * 1.2f * 5 * 0.999f, 5, 0},
      {rx * 1.2f * 3.99f * 1.001f, 0, 3.99f, 2},  // nearer than 4: 2
      {rx * 1.2f * 4 * 1.001f, 0, 4, 1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(::testing::Message() << c.x << " " << c.y << " " << c.z);
    VKVect q = V(c.x, c.y, c.z);
    EXPECT_EQ(act->Clip(camera, q), c.code);
    if (c.z >= -0.5f) {
      EXPECT_FLOAT_EQ(q.z, 1.2f * c.z);
    }
  }
}

// Motion legs with no size spread (a leg is trunc(60) + 1 = 61 frames).
// Type 0: up at m_Speed for 61 frames, then down at 0.2 x m_Speed for
// 5 x 61; type 1: a turn rate within +-pi / 100 at first, within +-pi / 10
// from its second leg, the speed 30 x |rate| along the copy's x axis.
// A copy beyond 1.1 x R squared is placed again.
TEST_F(Swarm, MotionLegsAndTheReplacementDistance) {
  Make(4, 0)->Activate(1);
  props->m_Speed = 2.0f;
  for (size_t i = 0; i < 4; i++) {
    EXPECT_TRUE(act->m_Steps[i] == 61 || act->m_Steps[i] == 305) << i;
    EXPECT_EQ(act->m_Steps[i] == 305, act->m_Aux[i] == 1.0f) << i;
    Put(i, 0, 0, 5);
  }
  act->Execute();  // into the tree: they move from the next frame
  act->m_Aux[0] = 0.0f;
  act->m_Steps[0] = 2;
  VKMovingModel *m = Put(0, 0, 0, 5);
  act->Execute();
  EXPECT_FLOAT_EQ(m->m_MovingPart.m_ModelSpeed.y, 2.0f);
  EXPECT_EQ(act->m_Steps[0], 1);
  Put(0, 0, 0, 5);
  act->Execute();
  EXPECT_FLOAT_EQ(m->m_MovingPart.m_ModelSpeed.y, 2.0f);  // the leg's last frame still rises
  EXPECT_EQ(act->m_Steps[0], 305);
  EXPECT_EQ(act->m_Aux[0], 1.0f);
  Put(0, 0, 0, 5);
  act->Execute();
  EXPECT_FLOAT_EQ(m->m_MovingPart.m_ModelSpeed.y, -0.4f);
  EXPECT_EQ(act->m_Steps[0], 304);
  act->m_Steps[0] = 1;
  Put(0, 0, 0, 5);
  act->Execute();
  EXPECT_EQ(act->m_Steps[0], 61);
  EXPECT_EQ(act->m_Aux[0], 0.0f);
  // The replacement distance: 10.48 stays (squared 109.8), 10.49 goes.
  Put(1, 0, 0, 10.48f);
  Put(2, 0, 0, 10.49f);
  act->m_Steps[1] = act->m_Steps[2] = 100;
  act->Execute();
  EXPECT_NEAR(act->m_Models[1]->mtx.m_Value.t.z, 10.48f, 0.01f);
  EXPECT_EQ(act->m_Steps[1], 99);
  EXPECT_EQ(act->m_Models[1]->m_ModelAlpha, 0.0f);
  EXPECT_NE(act->m_Steps[2], 99);  // placed again with a new leg
  EXPECT_LE(act->m_Models[2]->mtx.m_Value.t.GetLength(), 10.0f + 1e-4f);
  act->Deactivate(1);

  Make(6, 1)->Activate(1);
  for (size_t i = 0; i < 6; i++) {
    EXPECT_EQ(act->m_Steps[i], 61);
    EXPECT_GE(act->m_Aux[i], -0.0314159f);
    EXPECT_LT(act->m_Aux[i], 0.0314159f);
    Put(i, 0, 0, 5);
  }
  act->Execute();
  for (size_t i = 0; i < 6; i++) {
    act->m_Steps[i] = 1;
    Put(i, 0, 0, 5);
  }
  act->Execute();
  bool wide = false;
  for (size_t i = 0; i < 6; i++) {
    SCOPED_TRACE(i);
    EXPECT_EQ(act->m_Steps[i], 61);
    EXPECT_GE(act->m_Aux[i], -0.314159f);
    EXPECT_LT(act->m_Aux[i], 0.314159f);
    wide = wide || std::fabs(act->m_Aux[i]) > 0.0314159f;
    const VKVect sp = act->m_Models[i]->m_MovingPart.m_ModelSpeed;
    EXPECT_NEAR(sp.GetLength(), 30.0f * std::fabs(act->m_Aux[i]), 1e-4f);
    const VKVect &ax = act->m_Models[i]->mtx.m_Value.vx;
    EXPECT_NEAR(sp.x * ax.z - sp.z * ax.x, 0.0f, 1e-4f);  // along the copy's x axis
  }
  EXPECT_TRUE(wide);
  act->Deactivate(1);
}

TEST_F(Swarm, RefusedDataEndsTheActAtActivation) {
  struct Case {
    const char *what;
    int32_t n;
    bool plainModel;
  } cases[] = {{"no copies", 0, false}, {"not a moving model", 3, true}, {"model missing", 3, false}};
  for (const Case &k : cases) {
    SCOPED_TRACE(k.what);
    Make(k.n, 0);
    if (k.plainModel) props->m_Model = Add(new VKModel)->GetID();
    if (std::string(k.what) == "model missing") props->m_Model = 9999;
    act->Activate(1);
    EXPECT_FALSE(act->IsOnFlag(VKF_ACTIVE));
    EXPECT_TRUE(act->m_Models.empty());
    act->Execute();
  }
}

}  // namespace trfademodel_test
}  // namespace
