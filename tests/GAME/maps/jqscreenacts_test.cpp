// The screen-anchored and camera acts: the compass needle's corners and
// world axes, the screen model that belongs to a camera, the camera switch
// and the brick turned to face away from the camera.
#include "GAME/maps/jqscreenacts.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "GAME/effecttest.h"
#include "GAME/flowlevel.h"
#include "VK/vkcamera.h"
#include "VK/vkrender.h"

namespace {
namespace jqscreenacts_test {

namespace {

using flow::Act;

class ScreenActs : public Flow {
 protected:
  PadWord *pad = nullptr;
  // Cameras 2 (the game's) and 3 in the world, and the further children.
  void Begin(const std::string &children, const std::string &underCamera = "") {
    PlayNext("world VKWorld 1\n  flags 0x12\n"
             "  child VKCamera 2\n    flags 0x12\n" + underCamera + "  end\n"
             "  child VKCamera 3\n    flags 0x12\n  end\n" + children + "end\n");
    vkGame.SetActiveCamera(2);
    if (!pad) {
      pad = new PadWord;
      vkGame.GetInputSystem()->AddDevice(pad);
    }
    pad->bits = 0;
    pad->Bind(In(), 0x80);
    Step();
  }
  VKBrick *B(int id) { return Obj<VKBrick>(id); }
};

}  // namespace

// The needle sits d in front of the camera (a tenth of the way from the
// near to the far plane) at its fraction of the half screen, with the
// world's axes; each new SELECT press mirrors it to the next corner, four
// bring it back.
TEST_F(ScreenActs, TheNeedleKeepsItsCornerAndTheWorldsAxes) {
  Begin("", "    child VKBrick 10\n      flags 0x12\n      prop VKBrick.mtx look 0 0 0 1 0 1\n" +
                Act("JQNorthTurn", 11, 2, "JQNorthTurn.posx real 0.5\nJQNorthTurn.posy real 0.25") + "    end\n");
  VKCamera *cam = Obj<VKCamera>(2);
  VKRenderSystem *render = vkGame.GetRenderSystem();
  const float ax = render ? render->GetAspectX() : 1.0f, ay = render ? render->GetAspectY() : 1.0f;
  const float d = cam->m_NearPlane + (cam->m_FarPlane - cam->m_NearPlane) / 10.0f;
  const float x = 0.5f / ax * d, y = 0.25f / ay * d;
  const float sx[4] = {1, -1, 1, -1}, sy[4] = {1, 1, -1, -1};
  for (int press = 0; press <= 4; press++) {
    SCOPED_TRACE(press);
    const VKMatrix &m = B(10)->GetAbsMatrix();
    EXPECT_TRUE(Near3(m.t, VKVect{sx[press % 4] * x, sy[press % 4] * y, d, 0}, 1e-2f));
    EXPECT_NEAR(m.vx.y, 0.0f, 1e-5f);
    EXPECT_NEAR(m.vx.z, 0.0f, 1e-5f);
    EXPECT_NEAR(m.vz.x, 0.0f, 1e-5f);
    pad->bits = 0x80;
    Step();
    pad->bits = 0;
    Step();
  }
}

// A screen model that belongs to camera 3 goes under it and shows only
// while camera 3 is the game's camera; one whose game camera is listed in
// dontuse stays where it is.
TEST_F(ScreenActs, TheScreenModelBelongsToItsCamera) {
  Begin("  child VKBrick 20\n    flags 0x12\n  end\n"
        "  child VKBrick 21\n    flags 0x12\n" +
        Act("JQPutToScreen", 22, 2, "JQPutToScreen.objectid id 20\nJQPutToScreen.cameraid id 3") + "  end\n");
  EXPECT_EQ(B(20)->GetParent(), B(3));
  EXPECT_TRUE(B(20)->IsOnFlag(VKF_HIDDEN));
  vkGame.SetActiveCamera(3);
  Step();
  EXPECT_FALSE(B(20)->IsOnFlag(VKF_HIDDEN));
  EXPECT_NEAR(B(20)->mtx.m_Value.t.z, 0.5f + 999.5f * 0.01f, 1e-3f);

  Begin("  child VKBrick 20\n    flags 0x12\n  end\n"
        "  child VKBrick 21\n    flags 0x12\n" +
        Act("JQPutToScreen", 22, 2, "JQPutToScreen.objectid id 20\nJQPutToScreen.dontuse ints 5 2") + "  end\n");
  EXPECT_EQ(B(20)->GetParent(), vkGame.GetRoot());
  vkGame.SetActiveCamera(3);
  Step();
  EXPECT_EQ(B(20)->GetParent(), B(3));
}

// The camera switch: to its camera while active and back after; without a
// camera id on a brick that is no camera nothing changes, also at the end.
TEST_F(ScreenActs, TheCameraSwitchGivesTheCameraBack) {
  Begin("  child VKBrick 30\n    flags 0x12\n" + Act("JQChangeCamera", 31, 0, "JQChangeCamera.camid id 3") +
        Act("JQChangeCamera", 32, 0) + "  end\n");
  Obj<VKAct>(31)->Activate(0);
  EXPECT_EQ(vkGame.GetActiveCamera(), Obj<VKCamera>(3));
  Obj<VKAct>(31)->Deactivate(0);
  EXPECT_EQ(vkGame.GetActiveCamera(), Obj<VKCamera>(2));
  Obj<VKAct>(32)->Activate(0);
  EXPECT_EQ(vkGame.GetActiveCamera(), Obj<VKCamera>(2));
  Obj<VKAct>(32)->Deactivate(0);
  EXPECT_EQ(vkGame.GetActiveCamera(), Obj<VKCamera>(2));
}

// The brick's z axis points away from the camera and its y axis follows
// the camera's up.
TEST_F(ScreenActs, TheBrickFacesAwayFromTheCamera) {
  Begin("  child VKBrick 40\n    flags 0x12\n    prop VKBrick.mtx at 10 0 10\n" + Act("JQTurnAsCamera", 41, 2) +
        "  end\n");
  const VKMatrix &m = B(40)->GetAbsMatrix();
  const float h = std::sqrt(0.5f);
  EXPECT_TRUE(Near3(m.vz, VKVect{h, 0, h, 0}, 1e-5f));
  EXPECT_TRUE(Near3(m.vy, VKVect{0, 1, 0, 0}, 1e-5f));
  EXPECT_TRUE(Near3(m.t, VKVect{10, 0, 10, 0}, 1e-5f));
}

}  // namespace jqscreenacts_test
}  // namespace
