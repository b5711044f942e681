// The parameter-speed spline mover: standing through a braking phase and
// then driving, the two speed laws and the phase order, smoothing toward
// the spline, facing a target or a point ahead (world up or own up, after
// the designed orientation), wrapping on a closed path, and the refusal
// without a path.
#include "GAME/core/qvsplmov.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "GAME/effecttest.h"
#include "GAME/gametest.h"
#include "VK/vkgame.h"

namespace {
namespace qvsplmov_test {

std::string World(const std::string &children) { return "world VKWorld 1\n  flags 0x12\n" + children + "end\n"; }

std::string Path(int id, const char *points, int closed) {
  return "  child VKPath " + std::to_string(id) + "\n    flags 0x12\n    prop VKPath.m_Points vects " + points +
         "\n    prop VKPath.m_bClosed int " + std::to_string(closed) + "\n  end\n";
}

// The mover 3 (act 4) on the path 2, with `brick` properties of the owner
// and `props` of the act.
std::string Mover(const std::string &props, const std::string &brick = "") {
  return "  child VKBrick 3\n    flags 0x12\n" + brick + "    act QVSplineMoveAct 4\n      flags 0x2\n"
         "      prop QVSplineMoveAct.m_path id 2\n" + props + "    end\n  end\n";
}

std::string Prop(const char *name, const char *kind, const std::string &value) {
  return std::string("      prop QVSplineMoveAct.") + name + " " + kind + " " + value + "\n";
}

// Positions along a path, within 1e-4 on each axis.
::testing::AssertionResult NearPath(const VKVect &a, const VKVect &b) { return Near3(a, b, 1e-4f); }

VKVect V(float x, float y, float z) { return VKVect{x, y, z, 0}; }

// Start position 0, speed 0, braking for 100 frames: the owner stands on
// the first point through the braking phase; in the frame its deadline
// comes the braking step still runs (speed 0) and the driving phase is
// scheduled; the next frame's driving step moves by the speed 0 and gains
// the first speed, and the owner leaves the point a frame later.
TEST_F(Game, QVSplineMoverStandsThroughItsDelayThenDrives) {
  Play(World(Path(2, "0 0 0 10 0 0 20 0 0", 0) + Mover("")));
  auto *act = Obj<QVSplineMoveAct>(4);
  Frame();  // activation
  ASSERT_TRUE(act->IsOnFlag(VKF_ACTIVE));
  EXPECT_EQ(act->m_substate, 1);
  const uint32_t start = act->m_durationad - 100u;
  EXPECT_EQ(start, (uint32_t)vkpGame->GetExecFrames());
  VKBrick *owner = Obj<VKBrick>(3);
  int moved = -1;
  for (int f = 0; f < 110 && moved < 0; f++) {
    Frame();
    if (owner->mtx.m_Value.t.x != 0.0f) moved = (int)((uint32_t)vkpGame->GetExecFrames() - start);
  }
  EXPECT_EQ(moved, 102);
  EXPECT_EQ(act->m_substate, 0);
  EXPECT_FLOAT_EQ(act->m_position, 0.1f * 0.0625f);
}

// The phase order and the two laws: driving from speed 0.1 (the top speed
// kept) until the deadline 3 frames after activation, that frame still by
// the driving law; braking (a quarter of the speed lost per frame) for 2
// frames with the switch after the move; driving again.
TEST_F(Game, QVSplineMoverPhasesAndLaws) {
  Play(World(Path(2, "0 0 0 100 0 0", 0) +
             Mover(Prop("m_startstate", "int", "1") + Prop("m_startspeed", "real", "0.1") +
                   Prop("m_duration", "int", "3") + Prop("m_delay", "int", "2"))));
  auto *act = Obj<QVSplineMoveAct>(4);
  std::vector<float> speeds;
  std::vector<int> phases;
  for (int f = 0; f < 9; f++) {
    Frame();
    speeds.push_back(act->m_speed);
    phases.push_back(act->m_substate);
  }
  const std::vector<int> wantPhases{0, 0, 0, 1, 1, 0, 0, 0, 1};
  EXPECT_EQ(phases, wantPhases);
  EXPECT_FLOAT_EQ(speeds[3], 0.1f);  // the scheduling frame still drives
  EXPECT_FLOAT_EQ(speeds[4], 0.075f);
  EXPECT_FLOAT_EQ(speeds[5], 0.05625f);
  EXPECT_FLOAT_EQ(speeds[6], 0.05625f + (0.1f - 0.05625f) * 0.0625f);
  // The position moves by the speed before each update; activation steps
  // twice (once by itself, once as a newly active act).
  EXPECT_NEAR(act->m_position, 0.1f * 6 + 0.075f + 0.05625f + speeds[6] + speeds[7], 1e-5f);
}

// Facing: along the spline (look-ahead) with the world up; a target; the
// designed orientation applied first; smoothing of the position.
TEST_F(Game, QVSplineMoverFacesAheadOrATarget) {
  struct Case {
    const char *name;
    std::string props, brick;
    VKVect wantZ, wantY;
  } cases[] = {
      {"ahead, world up",
       Prop("m_lookahead", "real", "0.5") + Prop("m_headup", "int", "1") + Prop("m_selfmatrix", "int", "0"), "",
       V(1, 0, 0), V(0, 1, 0)},
      {"target", Prop("m_target", "id", "9") + Prop("m_headup", "int", "1") + Prop("m_selfmatrix", "int", "0"), "",
       V(0, 0, 1), V(0, 1, 0)},
      // The designed orientation turns a quarter about y before the facing
      // frame (its z row becomes -x of the frame).
      {"designed", Prop("m_target", "id", "9") + Prop("m_headup", "int", "1"),
       "    prop VKBrick.mtx matrix 0 0 -1 0 1 0 1 0 0 0 0 0\n", V(1, 0, 0), V(0, 1, 0)},
  };
  for (const Case &c : cases) {
    PlayNext(World(Path(2, "0 0 0 10 0 0 20 0 0", 0) + Mover(c.props, c.brick) +
                   "  child VKBrick 9\n    flags 0x12\n    prop VKBrick.mtx at 0 0 50\n  end\n"));
    Frame();
    const VKMatrix &m = Obj<VKBrick>(3)->GetAbsMatrix();
    EXPECT_TRUE(NearPath(m.vz, c.wantZ)) << c.name;
    EXPECT_TRUE(NearPath(m.vy, c.wantY)) << c.name;
  }
  // Nothing to face: the orientation is untouched; smoothing closes half
  // the gap to the spline point each frame.
  PlayNext(World(Path(2, "4 0 0 10 0 0", 0) +
                 Mover(Prop("m_smoothrate", "real", "0.5"), "    prop VKBrick.mtx matrix 0 1 0 -1 0 0 0 0 1 0 0 0\n")));
  VKBrick *owner = Obj<VKBrick>(3);
  Frame();  // activation: two steps
  EXPECT_FLOAT_EQ(owner->mtx.m_Value.t.x, 3.0f);
  Frame();
  EXPECT_FLOAT_EQ(owner->mtx.m_Value.t.x, 3.5f);
  EXPECT_TRUE(NearPath(owner->mtx.m_Value.vx, V(0, 1, 0)));
  // A target at the owner's own position keeps the orientation too.
  PlayNext(World(Path(2, "0 0 0 10 0 0", 0) + Mover(Prop("m_target", "id", "9")) +
                 "  child VKBrick 9\n    flags 0x12\n  end\n"));
  Frame();
  EXPECT_TRUE(NearPath(Obj<VKBrick>(3)->mtx.m_Value.vz, V(0, 0, 1)));
}

// A closed path wraps the parameter (written back); an open one clamps at
// its last point. Phases without random parts draw no number.
TEST_F(Game, QVSplineMoverWrapsAndClamps) {
  Play(World(Path(2, "0 0 0 6 0 0 0 0 6", 1) +
             Mover(Prop("m_startstate", "int", "1") + Prop("m_startspeed", "real", "0.5") +
                   Prop("m_maxspeed", "real", "0.5") + Prop("m_duration", "int", "1000"))));
  auto *act = Obj<QVSplineMoveAct>(4);
  uint32_t rnd = __vkrnd;
  for (int f = 0; f < 7; f++) Frame();
  EXPECT_EQ(__vkrnd, rnd);
  EXPECT_FLOAT_EQ(act->m_position, 1.0f);  // 8 steps of 0.5 = 4, wrapped to 1
  EXPECT_TRUE(NearPath(Obj<VKBrick>(3)->mtx.m_Value.t, V(6, 0, 0)));
  PlayNext(World(Path(2, "0 0 0 6 0 0", 0) +
                 Mover(Prop("m_startstate", "int", "1") + Prop("m_startspeed", "real", "0.5") +
                       Prop("m_maxspeed", "real", "0.5") + Prop("m_duration", "int", "1000"))));
  for (int f = 0; f < 7; f++) Frame();
  EXPECT_TRUE(NearPath(Obj<VKBrick>(3)->mtx.m_Value.t, V(6, 0, 0)));
}

// Without a path: one line and the act off.
TEST_F(TracedGame, QVSplineMoverRefusesWithoutAPath) {
  Play(World("  child VKBrick 3\n    flags 0x12\n    act QVSplineMoveAct 4\n      flags 0x2\n    end\n  end\n"));
  Frame();
  const std::string lines = Take();
  EXPECT_NE(lines.find("game: QVSplineMoveAct 4: no path with points: deactivated"), std::string::npos) << lines;
  EXPECT_FALSE(Obj<VKAct>(4)->IsOnFlag(VKF_ACTIVE));
}

}  // namespace qvsplmov_test
}  // namespace
