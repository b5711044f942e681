// The follow cameras: the easing of JXCamera, orbiting, turning only,
// holding and doing nothing without a target or camera; JXCameraAct's
// ramp, the sonar button freezing and releasing it, and world up.
#include "GAME/creatures/jxcamera.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "GAME/player/ctrl.h"
#include "GAME/gametest.h"
#include "VK/vkcamera.h"
#include "VK/vkgame.h"

namespace {
namespace jxcamera_test {

namespace {

// A camera (2, the active one) at the origin, a target (3) at (0, 0, 10),
// and what more is given.
std::string World(const std::string &more = "") {
  return "world VKWorld 1\n  flags 0x12\n  child VKCamera 2\n    flags 0x32\n  end\n"
         "  child VKBrick 3\n    flags 0x12\n    prop VKBrick.mtx at 0 0 10\n  end\n" +
         more + "end\n";
}

}  // namespace

TEST_F(Game, FollowCameraEasesOrbitsAndTurns) {
  Play(World());
  Frame();
  VKBrick *cam = vkGame.GetActiveCamera();
  ASSERT_NE(cam, nullptr);
  VKBrick *target = Obj<VKBrick>(3);
  JXCamera c;
  c.Init();
  c.target = target;
  c.state = 1;
  c.dist = 5;
  c.y = 2;
  c.posrate = 1;
  c.rotrate = 1;
  // The easing grows by 5 % of the difference a frame.
  c.Move();
  EXPECT_FLOAT_EQ(c.pr, 0.05f);
  c.Move();
  EXPECT_FLOAT_EQ(c.pr, 0.0975f);
  EXPECT_EQ(cam->mtx.m_Value.t.z, c.cmtx.t.z);
  for (int i = 0; i < 300; i++) c.Move();
  // Behind the target at the distance, above it by y, looking at it.
  EXPECT_NEAR(c.cmtx.t.z, 5.0f, 1e-3f);
  EXPECT_NEAR(c.cmtx.t.y, 2.0f, 1e-3f);
  VKVect look = target->GetAbsMatrix().t - c.cmtx.t;
  look.Normalize();
  EXPECT_NEAR(c.cmtx.vz * look, 1.0f, 1e-4f);

  // Orbit: 0.1 a frame around the target at the distance.
  c.state = 2;
  c.rotspeed = 0.1f;
  c.pr = 1;
  c.posrate = 1;
  VKVect before = c.cmtx.t - target->GetAbsMatrix().t;
  c.Move();
  VKVect after = c.cmtx.t - target->GetAbsMatrix().t;
  EXPECT_NEAR(std::sqrt(after.x * after.x + after.z * after.z), 5.0f, 1e-3f);
  EXPECT_NEAR(std::acos((before.x * after.x + before.z * after.z) / 25.0f), 0.1f, 2e-3f);

  // Turn only: the place stays, the view turns toward a moved target.
  c.state = 4;
  target->mtx.m_Value.t.x = 5;
  target->InvalidatePos(0);
  const VKVect place = c.cmtx.t;
  for (int i = 0; i < 200; i++) c.Move();
  EXPECT_EQ(c.cmtx.t.x, place.x);
  EXPECT_EQ(c.cmtx.t.z, place.z);
  look = target->GetAbsMatrix().t - c.cmtx.t;
  look.Normalize();
  EXPECT_NEAR(c.cmtx.vz * look, 1.0f, 1e-4f);

  // Hold: the camera brick gets the record's matrix, nothing else changes.
  c.state = 3;
  cam->mtx.m_Value.t.x = 99;
  const float pr = c.pr;
  c.Move();
  EXPECT_EQ(cam->mtx.m_Value.t.x, c.cmtx.t.x);
  EXPECT_EQ(c.pr, pr);

  // Nothing without a target, in other states, or without a camera.
  cam->mtx.m_Value.t.x = 99;
  c.target = nullptr;
  c.Move();
  c.target = target;
  c.state = 7;
  c.Move();
  EXPECT_EQ(cam->mtx.m_Value.t.x, 99);
  c.state = 1;
  VKCamera *active = vkGame.GetActiveCamera();
  vkGame.m_pCamera = nullptr;
  c.Move();
  vkGame.m_pCamera = active;
  EXPECT_EQ(cam->mtx.m_Value.t.x, 99);
}

// The act brick ramps its easing by 0.01 a frame from activation; a press
// of the sonar button freezes it in place (still turning to the target),
// holding it does not toggle again, a second press releases it; it banks
// with a rolled target, or with "followy" 0 keeps world up.
TEST_F(Game, CameraActRampsAndFreezes) {
  HeldButton *sonar = new HeldButton;
  vkGame.GetInputSystem()->AddDevice(sonar);
  Play(World(
      "  child VKBrick 4\n    flags 0x12\n"
      "    act JXCameraAct 5\n      flags 0x2\n      prop JXCameraAct.target id 3\n"
      "      prop JXCameraAct.rate real 0.5\n    end\n  end\n"));
  In()->AssignDD(sonar, 0, DC_SONAR);
  auto *act = Obj<JXCameraAct>(5);
  VKBrick *b = Obj<VKBrick>(4);
  ASSERT_NE(act, nullptr);
  // The point 5 behind and 1 above the target: (0, 1, 5).
  Frame();
  EXPECT_FLOAT_EQ(act->rrate, 0.01f);
  EXPECT_NEAR(b->mtx.m_Value.t.y, 0.01f, 1e-6f);
  Frame();
  EXPECT_FLOAT_EQ(act->rrate, 0.02f);
  EXPECT_NEAR(b->mtx.m_Value.t.y, 0.01f + 0.99f * 0.02f, 1e-5f);
  for (int i = 0; i < 300; i++) Frame();
  EXPECT_NEAR(b->mtx.m_Value.t.z, 5.0f, 1e-3f);
  EXPECT_NEAR(b->mtx.m_Value.vz.z, 5.0f / std::sqrt(26.0f), 1e-4f);  // looking down at the target
  // Frozen: the target moves, the brick stays and turns.
  sonar->held = 1;
  Frame();
  EXPECT_EQ(act->state, 1);
  VKBrick *t = Obj<VKBrick>(3);
  t->mtx.m_Value.t.x = 4;
  t->InvalidatePos(0);
  const VKVect at = b->mtx.m_Value.t;
  for (int i = 0; i < 5; i++) Frame();
  EXPECT_EQ(act->state, 1);
  EXPECT_NEAR(b->mtx.m_Value.t.x, at.x, 1e-5f);
  EXPECT_GT(b->mtx.m_Value.vz.x, 0.5f);
  sonar->held = 0;
  Frame();
  sonar->held = 1;
  Frame();
  EXPECT_EQ(act->state, 0);
  for (int i = 0; i < 20; i++) Frame();
  EXPECT_GT(b->mtx.m_Value.t.x, at.x + 1.0f);

  // Up follows a rolled target, or with "followy" 0 stays the world's.
  for (int followy : {1, 0}) {
    vkGame.Stop();
    Play(World(
        "  child VKBrick 4\n    flags 0x12\n"
        "    act JXCameraAct 5\n      flags 0x2\n      prop JXCameraAct.target id 3\n"
        "      prop JXCameraAct.rate real 0.5\n      prop JXCameraAct.followy int " +
        std::to_string(followy) + "\n    end\n  end\n"));
    VKBrick *target = Obj<VKBrick>(3);
    target->mtx.m_Value.ZRot(0.5f);
    target->InvalidatePos(0);
    for (int i = 0; i < 300; i++) Frame();
    // The brick's X axis banks with the target, or stays level.
    const VKVect &right = Obj<VKBrick>(4)->mtx.m_Value.vx;
    if (followy)
      EXPECT_GT(std::fabs(right.y), 0.3f);
    else
      EXPECT_NEAR(right.y, 0.0f, 1e-3f);
  }
}

// The target is kept by handle: deleted mid-run it reads as none and the
// camera stays where it is.
TEST_F(Game, FollowCameraForgetsADeletedTarget) {
  Play(World());
  Frame();
  VKBrick *cam = vkGame.GetActiveCamera();
  ASSERT_NE(cam, nullptr);
  JXCamera c;
  c.Init();
  c.target = Obj<VKBrick>(3);
  c.state = 1;
  c.dist = 5;
  c.posrate = 1;
  c.Move();
  Obj<VKBrick>(3)->SetFlag(VKF_DELETE);
  Frame();
  ASSERT_EQ(Obj<VKBrick>(3), nullptr);
  EXPECT_EQ(c.target.Get(), nullptr);
  cam->mtx.m_Value.t.x = 99;
  c.Move();
  EXPECT_EQ(cam->mtx.m_Value.t.x, 99);
}

}  // namespace jxcamera_test
}  // namespace
