// The pushable floating object: gliding to rest, sinking, a head-on bounce
// off a wall (no spin), a touch that spins it, and the matrix smoothing.
#include "GAME/devices/jqtolhato.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "GAME/gametest.h"
#include "VK/vkcoli.h"
#include "VK/vkgame.h"

namespace {
namespace jqtolhato_test {

namespace {

// The object 40 (act 41, `props`) at x 0 with an attack sphere of group 1;
// the wall 50 at x `wall` sensed in group 1 (radius 1).
std::string Scene(const std::string &props, float wall = 100) {
  return "world VKWorld 1\n  flags 0x12\n  child VKBrick 40\n    flags 0x12\n"
         "    prim VKPrimSphere\n      prop VKPrim.m_AttackGroup int 1\n      prop VKPrimSphere.r real 1\n    end\n"
         "    act JQTolhatoValami 41\n      flags 0x2\n" +
         props + "    end\n  end\n  child VKBrick 50\n    flags 0x12\n    prop VKBrick.mtx at " +
         std::to_string(wall) +
         " 0 0\n    prim VKPrimSphere\n      prop VKPrim.m_SensorGroup int 1\n      prop VKPrimSphere.r real 1\n"
         "    end\n  end\nend\n";
}

class FloatingPushables : public TracedGame {
 protected:
  JQTolhatoValami *P() { return Obj<JQTolhatoValami>(41); }
  VKVect At() { return Obj<VKBrick>(40)->mtx.m_Value.t; }
};

}  // namespace

// Without gravity the object glides to rest by the factor 0.99 a frame;
// "gravity" pulls the velocity down before the damping.
TEST_F(FloatingPushables, GlidesAndSinks) {
  Play(Scene("      prop JQTolhatoValami.gravity real 0.1\n"));
  Frame();
  P()->v = VKVect{1, 0, 0, 0};
  const float y0 = At().y;
  Frame();
  EXPECT_FLOAT_EQ(P()->v.x, 0.99f);
  EXPECT_FLOAT_EQ(P()->v.y, -0.099f);
  EXPECT_FLOAT_EQ(At().x, 0.99f);
  EXPECT_FLOAT_EQ(At().y, y0 - 0.099f);
  Frame();
  EXPECT_FLOAT_EQ(P()->v.x, 0.99f * 0.99f);
  // Activation resets the motion.
  P()->Deactivate(0);
  P()->Activate(0);
  EXPECT_EQ(P()->v.x, 0.0f);
}

// Moving straight into a wall the object bounces back along the normal with
// no spin (the bounce passes through its centre).
TEST_F(FloatingPushables, BouncesOffAWallWithoutSpin) {
  Play(Scene("", 3.5f));
  Frame();
  P()->v = VKVect{0.4f, 0, 0, 0};
  bool bounced = false;
  for (int i = 0; i < 10 && !bounced; i++) {
    Frame();
    bounced = P()->v.x < 0;
  }
  EXPECT_TRUE(bounced);
  float ax, ay, az;
  P()->mat.GetRotation(ax, ay, az);
  EXPECT_EQ(ax, 0.0f);
  EXPECT_EQ(ay, 0.0f);
  EXPECT_EQ(az, 0.0f);
}

// A touch by the collision pass pushes by half the separation and spins it
// by its sideways movement; a touch on its sensor side does nothing.
TEST_F(FloatingPushables, TouchSpins) {
  Play(Scene(""));
  Frame();
  VKColiInfo ci;
  ci.sensor.cpos = VKVect{1, 0, 0, 0};
  ci.sensor.move = VKVect{0, 1, 0, 0};
  P()->OnAutoCollision(&ci, 2);
  float ax, ay, az;
  P()->mat.GetRotation(ax, ay, az);
  EXPECT_EQ(az, 0.0f);
  P()->OnAutoCollision(&ci, 1);
  P()->mat.GetRotation(ax, ay, az);
  EXPECT_NEAR(std::fabs(az), 10.0f * 0.0174533f, 1e-3f);
  // Movement along the lever gives no axis: no further spin.
  ci.sensor.move = VKVect{-1, 0, 0, 0};
  const VKMatrix before = P()->mat;
  P()->OnAutoCollision(&ci, 1);
  EXPECT_EQ(P()->mat.vx.y, before.vx.y);
}

TEST(FloatingPushableSmoothing, EndsOfTheFraction) {
  VKMatrix a, b, out;
  a.MakeIdentity();
  a.YRot(0.3f);
  a.t = VKVect{1, 2, 3, 1};
  b.MakeIdentity();
  b.XRot(0.2f);
  b.t = VKVect{5, 6, 7, 1};
  JQSmoothMatrix(a, b, 0, out);
  for (int i = 0; i < 3; i++) {
    EXPECT_NEAR((&out.vx.x)[i], (&a.vx.x)[i], 1e-5f);
    EXPECT_NEAR((&out.vz.x)[i], (&a.vz.x)[i], 1e-5f);
  }
  EXPECT_EQ(out.t.x, 1.0f);
  JQSmoothMatrix(a, b, 1, out);
  for (int i = 0; i < 3; i++) {
    EXPECT_NEAR((&out.vx.x)[i], (&b.vx.x)[i], 2e-3f);
    EXPECT_NEAR((&out.vz.x)[i], (&b.vz.x)[i], 2e-3f);
  }
  EXPECT_EQ(out.t.z, 7.0f);
}

}  // namespace jqtolhato_test
}  // namespace
