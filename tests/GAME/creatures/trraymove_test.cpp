// The ambient ray in a level with the player dolphin: integer headings,
// the chase speed, obstacle avoidance, the touch of the player's body,
// death and the activations it refuses.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "GAME/core/gamemsg.h"
#include "GAME/ambienttest.h"
#include "GAME/playerworld.h"
#include "GAME/creatures/trraymove.h"
#include "GAME/core/trutil.h"
#include "VK/vk3dsprite.h"
#include "VK/vkcoli.h"
#include "VK/vkmodel.h"
#include "VK/vkrender.h"

namespace {
namespace trraymove_test {

namespace {

// The camera (2) at the origin and the ray's home (container 60) at x with
// the ray act 64 (inactive), the model 61 (an attack sphere of group 1)
// with its animation act 62, the sprite 63, the die effect 65 and an
// obstacle 66 (a sensor sphere of group 1) far away.
std::string RayWorld(float x, const std::string &props = "") {
  return PlayerWorld("", "",
                     "  child VKCamera 2\n    flags 0x32\n    prop VKBrick.mtx at 0 0 0\n  end\n"
                     "  child VKBrick 66\n    flags 0x12\n    prop VKBrick.mtx at 0 500 0\n"
                     "    prim VKPrimSphere\n      prop VKPrim.m_SensorGroup int 1\n      prop VKPrimSphere.r real 1\n"
                     "    end\n  end\n"
                     "  child VKContainer 60\n    flags 0x12\n    prop VKBrick.mtx at " +
                         std::to_string(x) +
                         " 0 0\n"
                         "    act TRRayMove 64\n      flags 0x0\n"
                         "      prop TRRayMove.m_ModelID id 61\n      prop TRRayMove.m_SpriteID id 63\n"
                         "      prop TRRayMove.m_Die id 65\n" +
                         props +
                         "    end\n" +
                         SourceCreature("      prim VKPrimSphere\n        prop VKPrim.m_AttackGroup int 1\n"
                                        "        prop VKPrimSphere.r real 0.2\n      end\n") +
                         "    child VKBrick 65\n      flags 0x12\n    end\n"
                         "  end\n");
}

}  // namespace

class AmbientRay : public PlayerAct {
 protected:
  TRRayMove *Home(float x, const std::string &props = "") {
    Start(RayWorld(x, props));
    ray = Obj<TRRayMove>(64);
    PlayerMessages().clear();
    Obj<VKBrick>(50)->SetMessageHandler(RecordMessage);
    return ray;
  }
  VKVect At() const { return ray->m_Model->mtx.m_Value.t; }
  void Put(const VKVect &p) {
    ray->m_Model->mtx.m_Value.t = p;
    ray->m_Model->InvalidatePos(0);
  }
  TRRayMove *ray = nullptr;
};

TEST(RayHeading, WholeTurnIsTwoToTheThirtyTwo) {
  EXPECT_EQ(TRHeading(VKVect{1, 0, 0, 0}), 0);
  EXPECT_EQ(TRHeading(VKVect{0, 0, 1, 0}), 1073741824);
  EXPECT_EQ(TRHeading(VKVect{0, 0, -1, 0}), -1073741824);
  // Half a turn wraps to the most negative heading.
  EXPECT_EQ(TRHeading(VKVect{-1, 0, 0, 0}), INT32_MIN);
}

TEST_F(AmbientRay, AChaseSwimsFasterTheNearerThePlayer) {
  Home(5)->Activate(1);  // the camera 5 from home: within the near range
  ASSERT_TRUE(ray->IsOnFlag(VKF_ACTIVE));
  EXPECT_EQ(ray->m_Stat, 1);
  EXPECT_TRUE(ray->m_Model->IsOnFlag(VKF_ABSOLUTE));
  EXPECT_EQ(ray->m_RotSpeed, 6835652);
  ray->Execute();  // the rest counter runs out at once: the chase starts
  EXPECT_EQ(ray->m_phase, 1);
  struct Case {
    float distance, speed;
  } cases[] = {{10, 0.0495f}, {1, 0.4545f}};
  for (const Case &k : cases) {
    ray->m_CrtAng = 0;
    Put(VKVect{0, 0, 0, 0});
    VKVect dir{k.distance, 0, 0, 0};
    ray->GenStep(&dir, true);
    EXPECT_NEAR(At().x, k.speed, 1e-4f) << k.distance;
    EXPECT_NEAR(At().z, 0.0f, 1e-6f);
  }
  // Going home the speed is the plain one.
  Put(VKVect{0, 0, 0, 0});
  VKVect dir{10, 0, 0, 0};
  ray->GenStep(&dir, false);
  EXPECT_NEAR(At().x, 0.1f, 1e-6f);
}

TEST_F(AmbientRay, HalfATurnAwayTheHeadingLandsOnTheTargetInOneStep) {
  Home(30)->Activate(1);
  ray->m_CrtAng = 0;
  VKVect back{-3, 0, 0, 0};
  ray->GenStep(&back, false);
  EXPECT_EQ(ray->m_CrtAng, INT32_MIN);
  // A small difference turns by one step, accelerating while it keeps its
  // direction.
  ray->m_CrtAng = 0;
  ray->m_Steps = 1;
  ray->m_AngDir = 0;
  VKVect side{0, 0, 1, 0};
  ray->GenStep(&side, false);
  EXPECT_EQ(ray->m_CrtAng, 6835652);
  ray->GenStep(&side, false);
  EXPECT_EQ(ray->m_CrtAng, 6835652 * 3);
}

TEST_F(AmbientRay, AProbeHitReversesTheTurnAndSendsItHomeForSixtySteps) {
  Home(5)->Activate(1);
  ray->Execute();
  ASSERT_EQ(ray->m_phase, 1);
  // An obstacle right ahead of the ray.
  Put(VKVect{0, 0, 0, 0});
  ray->m_Model->SetOldMatrix(nullptr);
  VKBrick *rock = Obj<VKBrick>(66);
  rock->mtx.m_Value.t = VKVect{0.5f, 0, 0, 0};
  rock->InvalidatePos(0);
  ray->m_AngDir = 0;
  VKVect dir{0, 0, 10, 0};
  ray->GenStep(&dir, true);
  EXPECT_EQ(ray->m_iscolli, 60);
  EXPECT_EQ(ray->m_AngDir, 1);
  EXPECT_TRUE(Near(At(), VKVect{0, 0, 0, 0}, 1e-6f));  // the step was taken back
  rock->mtx.m_Value.t = VKVect{0, 500, 0, 0};
  rock->InvalidatePos(0);
  for (int i = 0; i < 60; i++) {
    ray->m_phase = 1;
    VKVect d{0, 0, -10, 0};  // a target on the other side: the turn still keeps its direction
    ray->GenStep(&d, true);
    EXPECT_EQ(ray->m_phase, 2) << i;
    EXPECT_EQ(ray->m_AngDir, 1) << i;
  }
  EXPECT_EQ(ray->m_iscolli, 0);
  ray->m_phase = 1;
  VKVect d{0, 0, -10, 0};
  ray->GenStep(&d, true);
  EXPECT_EQ(ray->m_phase, 1);
}

TEST_F(AmbientRay, TouchingTheBodyHurtsThePlayerAndPushesTheRayBack) {
  Home(5)->Activate(1);
  ray->Execute();
  Put(VKVect{2, 0, 0, 0});
  VKColiInfo ci;
  ci.common_group = 0x10;
  ci.attack.cnorm = VKVect{1, 0, 0, 0};
  ray->OnAutoCollision(&ci, 0);
  ASSERT_EQ(PlayerMessages().size(), 1u);
  EXPECT_EQ(PlayerMessages()[0].first, TRMSG_DAMG);
  EXPECT_EQ(PlayerMessages()[0].second, 30.0f);
  EXPECT_EQ(ray->m_phase, 2);
  EXPECT_TRUE(Near(At(), VKVect{1.9f, 0, 0, 0}, 1e-6f));
  EXPECT_TRUE(ray->IsOnFlag(VKF_ACTIVE));
  // Home again within half the speed (squared), it rests for m_Wait frames.
  Put(VKVect{5, 0, 0.2f, 0});
  ray->Execute();
  EXPECT_EQ(ray->m_phase, 0);
  EXPECT_EQ(ray->m_WaitCnt, 100);
}

TEST_F(AmbientRay, AnInvisiblePlayerSendsTheRayHome) {
  Home(5)->Activate(1);
  ray->Execute();
  ASSERT_EQ(ray->m_phase, 1);
  Put(VKVect{2, 0, 0, 0});  // away from home
  Obj<TRActor>(50)->m_Invisible = 1;
  ray->Execute();
  EXPECT_EQ(ray->m_phase, 2);
  EXPECT_NEAR(At().x, 2.1f, 1e-5f);  // one step home at the plain speed
  // At home it rests, and stays at rest while the player is unseen.
  Put(VKVect{5, 0, 0, 0});
  ray->Execute();
  EXPECT_EQ(ray->m_phase, 0);
  for (int i = 0; i < 150; i++) ray->Execute();
  EXPECT_NE(ray->m_phase, 1);
}

TEST_F(AmbientRay, AnyOtherTouchKillsItAndItCannotBeActivatedAgain) {
  Home(5)->Activate(1);
  VKBrick *die = Obj<VKBrick>(65), *owner = Obj<VKBrick>(60);
  VKColiInfo ci;
  ci.common_group = 0x1;
  ray->OnAutoCollision(&ci, 0);
  EXPECT_TRUE(PlayerMessages().empty());
  EXPECT_FALSE(ray->IsOnFlag(VKF_ACTIVE));
  EXPECT_EQ(die->GetParent(), Obj<VKBrick>(50));
  EXPECT_FALSE(die->IsOnFlag(VKF_HIDDEN));
  EXPECT_TRUE(Near(die->mtx.m_Value.t, VKVect{0, 0, -1.2f, 0}, 1e-6f));
  EXPECT_TRUE(Obj<VKBrick>(61)->IsOnFlag(VKF_DELETE));
  EXPECT_TRUE(Obj<VKBrick>(63)->IsOnFlag(VKF_DELETE));
  EXPECT_FALSE(owner->IsOnFlag(VKF_RESIDENT | VKF_AUTOMATIC));
  Frame();  // the frame loop deletes the ray's bricks
  ray->Activate(1);
  EXPECT_FALSE(ray->IsOnFlag(VKF_ACTIVE));
  Frame();
}

TEST_F(AmbientRay, RefusedActivationsEndNormally) {
  const char *cases[] = {"      prop TRRayMove.m_ModelID id 99\n", "      prop TRRayMove.m_SpriteID id 61\n",
                         "      prop TRRayMove.m_ModelID id 65\n"};
  for (const char *props : cases) {
    SCOPED_TRACE(props);
    if (ray) vkGame.Stop();
    Home(5, props)->Activate(1);
    EXPECT_FALSE(ray->IsOnFlag(VKF_ACTIVE));
    EXPECT_EQ(ray->m_Stat, -1);
    EXPECT_EQ(Obj<VKBrick>(63)->GetParent(), Obj<VKBrick>(60));
    ray->Execute();
    Frame();
  }
}

}  // namespace trraymove_test
}  // namespace
