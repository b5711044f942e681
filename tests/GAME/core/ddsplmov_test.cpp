// The spline mover act: constant speed along the measured path, the end and
// wrap notice to a creature, the alternating phases, facing a target.
#include "GAME/core/ddsplmov.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "GAME/gametest.h"
#include "GAME/core/trutil.h"
#include "VK/vkgame.h"

namespace {
namespace ddsplmov_test {

namespace {

std::string World(const std::string &children) {
  return "worlddim -100 -100 -100 50 50 50 4 4 4\nworld VKWorld 1\n  flags 0x12\n" + children + "end\n";
}

std::string Path(int id, const char *points, int closed) {
  return "  child VKPath " + std::to_string(id) + "\n    flags 0x12\n    prop VKPath.m_Points vects " + points +
         "\n    prop VKPath.m_bClosed int " + std::to_string(closed) + "\n  end\n";
}

// The frames (executed-frame counter) in which the creature got message 11.
std::vector<int> notices;
int32_t Notice(VKBrick *, int32_t code, float *) {
  if (code == 11) notices.push_back(vkpGame->GetExecFrames());
  return 0;
}

std::string Mover(const std::string &props) {
  return "  child VKBrick 3\n    flags 0x12\n    act JQSplineMoveAct 4\n      flags 0x2\n"
         "      prop JQSplineMoveAct.m_path id 2\n      prop JQSplineMoveAct.m_onendid id 5\n" +
         props + "    end\n  end\n  child TRActor 5\n    flags 0x12\n  end\n";
}

}  // namespace

// Two points 10 apart at speed 1: the owner is at the end in the tenth
// frame of motion and stays there; from then on the creature hears 11
// every frame.
TEST_F(Game, SplineMoverReachesTheEndOfAnOpenPathAndKeepsNotifying) {
  notices.clear();
  Play(World(Path(2, "0 0 0 10 0 0", 0) + Mover("      prop JQSplineMoveAct.m_startspeed real 1\n")));
  Obj<VKBrick>(5)->SetMessageHandler(Notice);
  auto *act = Obj<JQSplineMoveAct>(4);
  ASSERT_EQ(act->m_speedconv.size(), 1u);
  EXPECT_NEAR(act->m_speedconv[0], 10.0f, 1e-4f);
  std::vector<float> xs;
  int first = -1;
  for (int i = 0; i < 14; i++) {
    Frame();
    xs.push_back(Obj<VKBrick>(3)->mtx.m_Value.t.x);
    if (first < 0 && !notices.empty()) first = i;
  }
  for (size_t i = 1; i < xs.size(); i++) EXPECT_GE(xs[i], xs[i - 1]);
  EXPECT_LT(xs[8], 10.0f);
  EXPECT_FLOAT_EQ(xs[9], 10.0f);
  EXPECT_FLOAT_EQ(xs[13], 10.0f);
  EXPECT_EQ(first, 9);
  ASSERT_EQ(notices.size(), 5u);
  for (size_t i = 1; i < notices.size(); i++) EXPECT_EQ(notices[i], notices[i - 1] + 1);
  // Halfway along the straight path after five frames: the speed is even.
  EXPECT_NEAR(xs[4], 5.0f, 0.2f);
}

// A closed triangle is driven through its three segments, the closing one
// included at the same speed, and wraps to the start once a lap.
TEST_F(Game, SplineMoverCirclesAClosedPath) {
  notices.clear();
  Play(World(Path(2, "0 0 0 6 0 0 0 0 6", 1) + Mover("      prop JQSplineMoveAct.m_startspeed real 0.5\n")));
  Obj<VKBrick>(5)->SetMessageHandler(Notice);
  auto *act = Obj<JQSplineMoveAct>(4);
  ASSERT_EQ(act->m_speedconv.size(), 3u);
  float lap = act->m_speedconv[0] + act->m_speedconv[1] + act->m_speedconv[2];
  float lastPos = 0;
  int segmentsSeen = 0, last = -1;
  int frames = (int)std::ceil(lap / 0.5f) + 2;
  for (int i = 0; i < frames; i++) {
    Frame();
    if ((int)act->m_position != last) {
      last = (int)act->m_position;
      segmentsSeen++;
    }
    lastPos = act->m_position;
  }
  EXPECT_EQ(notices.size(), 1u);
  EXPECT_GE(segmentsSeen, 4);  // 0, 1, 2 and 0 again
  EXPECT_LT(lastPos, 1.0f);
}

// Delay first, then the duration, alternating every 100 frames; the
// random parts draw nothing when 0. A path of one point, or none, leaves the
// owner alone.
TEST_F(Game, SplineMoverPhasesAlternate) {
  Play(World(Path(2, "0 0 0 100 0 0", 0) + Mover("      prop JQSplineMoveAct.m_startspeed real 0.01\n")));
  auto *act = Obj<JQSplineMoveAct>(4);
  Frame();  // activation
  EXPECT_EQ(act->m_substate, 1);
  int start = vkpGame->GetExecFrames();
  uint32_t seed = __vkrnd;
  std::vector<int> changes;
  int state = act->m_substate;
  for (int i = 0; i < 320; i++) {
    Frame();
    if (act->m_substate != state) {
      state = act->m_substate;
      changes.push_back(vkpGame->GetExecFrames() - start);
    }
  }
  EXPECT_EQ(changes, (std::vector<int>{100, 200, 300}));
  EXPECT_EQ(__vkrnd, seed);
}

// A path placed after the mover in the level is measured at activation.
TEST_F(Game, SplineMoverFindsAPathMadeAfterIt) {
  Play(World(Mover("      prop JQSplineMoveAct.m_startspeed real 1\n") + Path(2, "0 0 0 10 0 0", 0)));
  Frame();
  EXPECT_EQ(Obj<JQSplineMoveAct>(4)->m_speedconv.size(), 1u);
  EXPECT_GT(Obj<VKBrick>(3)->mtx.m_Value.t.x, 0.0f);
}

TEST_F(Game, SplineMoverWithoutAUsablePathDoesNothing) {
  for (const char *points : {"", "4 0 0"}) {
    vkGame.Stop();
    std::string path = *points ? Path(2, points, 0) : "";
    Play(World(path + Mover("      prop JQSplineMoveAct.m_startspeed real 1\n")));
    for (int i = 0; i < 3; i++) Frame();
    EXPECT_EQ(Obj<VKBrick>(3)->mtx.m_Value.t.x, 0.0f) << points;
    EXPECT_TRUE(Obj<JQSplineMoveAct>(4)->m_speedconv.empty());
  }
}

// A segment of length 0 (two equal points) is passed at once, not divided
// by: the open path is at its end in the first frame.
TEST_F(Game, SplineMoverPassesAZeroLengthSegment) {
  notices.clear();
  Play(World(Path(2, "3 0 0 3 0 0", 0) + Mover("      prop JQSplineMoveAct.m_startspeed real 1\n")));
  Obj<VKBrick>(5)->SetMessageHandler(Notice);
  auto *act = Obj<JQSplineMoveAct>(4);
  EXPECT_LT(act->m_speedconv[0], 1e-4f);
  Frame();
  EXPECT_EQ(act->m_position, 1.0f);
  EXPECT_EQ(notices.size(), 1u);
  EXPECT_EQ(Obj<VKBrick>(3)->mtx.m_Value.t.x, 3.0f);
}

// Facing: the owner's Z axis points at the target, its translation stays on
// the path.
TEST_F(Game, SplineMoverFacesItsTarget) {
  Play(World(Path(2, "0 0 0 10 0 0", 0) +
             "  child VKBrick 6\n    flags 0x12\n    prop VKBrick.mtx matrix 1 0 0 0 1 0 0 0 1 0 0 20\n  end\n" +
             Mover("      prop JQSplineMoveAct.m_startspeed real 0\n      prop JQSplineMoveAct.m_target id 6\n")));
  Frame();
  const VKMatrix &m = Obj<VKBrick>(3)->mtx.m_Value;
  EXPECT_NEAR(m.vz.x, 0.0f, 1e-6f);
  EXPECT_NEAR(m.vz.z, 1.0f, 1e-6f);
  EXPECT_NEAR(m.vx.x, 1.0f, 1e-6f);
  EXPECT_NEAR(m.vy.y, 1.0f, 1e-6f);
  EXPECT_FLOAT_EQ(m.t.z, 0.0f);
}

}  // namespace ddsplmov_test
}  // namespace
