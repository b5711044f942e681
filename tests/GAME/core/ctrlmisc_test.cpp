// The easing helpers and the splash spawner.
#include "GAME/core/ctrlmisc.h"

#include <gtest/gtest.h>

#include "GAME/gametest.h"
#include "GAME/core/trutil.h"
#include "VK/vkgame.h"

namespace {
namespace ctrlmisc_test {

namespace {

// Restores the frame-time factor a test changes.
struct DtScope {
  float saved = vkActDTimeDiff;
  explicit DtScope(float dt) { vkActDTimeDiff = dt; }
  ~DtScope() { vkActDTimeDiff = saved; }
};

}  // namespace

TEST(Easing, PullAndSetValueEdges) {
  struct Case {
    float v, target, rate, min, max;
    int scaled;
    float after;
    int snapped;
  } cases[] = {
      {0, 10, 0.5f, 1, 3, 0, 3, 0},            // held at the maximum
      {9.5f, 10, 0.5f, 1, 3, 0, 10, 1},        // |d| 0.5 <= min: snapped
      {9, 10, 0.5f, 1, 3, 0, 10, 1},           // |d| exactly min: snapped
      {0, -10, 0.05f, 1, 3, 0, -1, 0},         // the minimum step, negative side
      {0, 10, 0.05f, 1, 3, 0, 1, 0},           // the minimum step, positive side
      {0, 10, 0.2f, 1, 3, 0, 2, 0},            // within the band
      {0, 10, 0.5f, 4, 3, 0, 3, 0},            // a crossed band: the upper bound wins when positive
      {0, -10, 0.5f, 4, 3, 0, -3, 0},          // and on the negative side
      {0, 10, 0.5f, 1, 3, 1, 6, 0},            // dt 2: rate 0.75, max 6
  };
  DtScope dt(2.0f);
  for (const Case &c : cases) {
    float v = c.v;
    EXPECT_EQ(PullValue(v, c.target, c.rate, c.min, c.max, c.scaled), c.snapped) << c.v << " " << c.target;
    EXPECT_FLOAT_EQ(v, c.after) << c.v << " " << c.target << " " << c.rate;
  }
  struct Step {
    float v, target, step;
    int scaled;
    float after;
    int snapped;
  } steps[] = {{0, 1, 1, 0, 1, 0}, {0, 0.5f, 1, 0, 0.5f, 1}, {5, 0, 1, 0, 4, 0}, {0, 1.5f, 1, 1, 1.5f, 1}};
  for (const Step &s : steps) {
    float v = s.v;
    EXPECT_EQ(SetValue(v, s.target, s.step, s.scaled), s.snapped) << s.v << " " << s.target;
    EXPECT_FLOAT_EQ(v, s.after) << s.v << " " << s.target;
  }
}

TEST(Easing, VectorsAnglesAndDistances) {
  VKVect v{0, 0, 0, 0}, target{3, 4, 0, 0};
  EXPECT_EQ(SetVect(v, target, 5, 0), 0);  // exactly one step: moved, not snapped
  EXPECT_FLOAT_EQ(v.x, 3);
  EXPECT_FLOAT_EQ(v.y, 4);
  v = VKVect{};
  EXPECT_EQ(SetVect(v, target, 5.5f, 0), 1);
  v = VKVect{};
  EXPECT_EQ(PullVect(v, target, 0.1f, 5, 10, 0), 1);  // length exactly the minimum: snapped
  v = VKVect{};
  EXPECT_EQ(PullVect(v, target, 0.5f, 1, 2, 0), 0);
  EXPECT_FLOAT_EQ(v.x, 1.2f);
  EXPECT_FLOAT_EQ(v.y, 1.6f);
  v = target;
  EXPECT_EQ(SetVect(v, target, 0, 0), 0);  // no step at the target: stays
  EXPECT_FLOAT_EQ(v.x, 3);
  EXPECT_NEAR(AngleDist(3.0f, -3.0f), 0.2831853f, 1e-5f);
  EXPECT_NEAR(AngleDist(-3.0f, 3.0f), -0.2831853f, 1e-5f);
  EXPECT_NEAR(AngleDist(1.0f, 2.0f), 1.0f, 1e-6f);
  float a = 3.0f;
  EXPECT_EQ(PullAngle(a, -3.0f, 1.0f, 0.01f, 1.0f, 0), 0);  // toward -3 + 2 pi, wrapped back
  EXPECT_NEAR(a, -3.0f, 1e-5f);
  a = 3.1f;
  PullAngle(a, -3.0f, 0.5f, 0.01f, 1.0f, 0);
  EXPECT_LT(a, -3.0f);
  EXPECT_GE(a, -TR_PI);
}

// The splash copy is placed and switched on; its first act is touched only
// when it is a splash act (none is part of the program yet).
TEST_F(Game, SplashesCopyThePrototype) {
  Play("world VKWorld 1\n  flags 0x12\n  child VKContainer 2\n    flags 0x10\n"
       "    act VKWait 3\n    end\n    child VKBrick 4\n      flags 0x10\n    end\n  end\nend\n");
  int before = 0;
  for (VKBrick *c = vkGame.GetRoot()->GetFirstChild(); c; c = c->GetNext()) before++;
  GlobalMakeSplash(Obj<VKBrick>(2), VKVect{1, 2, 3, 0}, {}, {}, {}, 1, {}, 2);
  GlobalMakeSplash(nullptr, VKVect{}, {}, {}, {}, 1, {}, 2);
  VKBrick *copy = vkGame.GetRoot()->GetLastChild();
  int after = 0;
  for (VKBrick *c = vkGame.GetRoot()->GetFirstChild(); c; c = c->GetNext()) after++;
  EXPECT_EQ(after, before + 1);
  ASSERT_NE(copy, Obj<VKBrick>(2));
  EXPECT_GE(copy->m_nID, 10240);
  EXPECT_EQ(copy->mtx.m_Value.t.z, 3.0f);
  EXPECT_TRUE(copy->IsOnFlag(VKF_ACTIVE));
  EXPECT_FALSE(copy->IsOnFlag(VKF_RESIDENT | VKF_AUTOMATIC));
  ASSERT_NE(copy->GetFirstAct(), nullptr);
  EXPECT_FALSE(copy->GetFirstAct()->IsOnFlag(VKF_ACTIVE));
  EXPECT_NE(copy->GetFirstChild(), nullptr);
}

}  // namespace ctrlmisc_test
}  // namespace
