// The boss family's steering record and key-range player: set-up in and
// out of water, the motion step and the axes it writes, the distance tests,
// braking control, the water switch, turn measures, avoidance, and the
// collision probe driving a box into a wall; the animation player's three
// types and the turning-pose weights.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "GAME/creatures/qvmove.h"
#include "GAME/effecttest.h"
#include "GAME/gametest.h"
#include "VK/vkgame.h"
#include "VK/vkskel.h"
#include "platform/ee/trace.h"
#include "support/acts/motionkit.h"

namespace {
namespace qvmove_test {

std::string World(const std::string &children) { return "world VKWorld 1\n  flags 0x12\n" + children + "end\n"; }

// A plain brick of the id at the position.
std::string Brick(int id, float x, float y, float z) {
  char b[160];
  snprintf(b, sizeof b, "  child VKBrick %d\n    flags 0x12\n    prop VKBrick.mtx at %g %g %g\n  end\n", id, x, y, z);
  return b;
}

VKVect V(float x, float y, float z) { return VKVect{x, y, z, 0}; }

// The generator's word after `draws` steps from x.
uint32_t RandomAfterDraws(uint32_t x, int draws) {
  for (int i = 0; i < draws; i++) x = x * 214013u + 2531011u;
  return x;
}

// Init out of and in water; Accel with gravity and drag; a plain record
// keeps its motion.
TEST_F(Game, SteeringInitAndAccel) {
  Play(World(Brick(2, 1, 2, 3) + Brick(3, 0, 0, 10)));
  VKBrick *self = Obj<VKBrick>(2), *target = Obj<VKBrick>(3);
  struct Case {
    const char *name;
    int flags;
    float vy;      // speed along y after one Accel from rest facing +z
    float vz;      // speed along z
  } cases[] = {
      // Out of water: gravity -0.03 added, no drag; thrust 0.01 along z.
      {"air", 0, -0.03f, 0.01f},
      // In water: no gravity, the thrust along the facing kept by 0.9.
      {"water", 1, 0.0f, 0.009f},
  };
  for (const Case &c : cases) {
    QVMove m = {};
    m.Init(self, target, c.flags, 1, 0.01f, 0.02f, 0.9f, 0.5f, 0.25f, -0.03f, 0);
    EXPECT_TRUE(Near3(m.P0, V(1, 2, 3))) << c.name;
    EXPECT_TRUE(Near3(m.PTarget, V(0, 0, 10))) << c.name;
    EXPECT_TRUE(Near3(m.VZ, V(0, 0, 1)) && Near3(m.VN, V(0, 0, 1)) && Near3(m.VY, V(0, 1, 0))) << c.name;
    EXPECT_EQ(m.Avoid, 1.0f);
    EXPECT_TRUE(Near3(m.AvoidNorm, V(1, 0, 0)));
    EXPECT_EQ(m.Scale, 0.0f);  // not touched by Init
    m.Accel();
    VKVect v = m.VN * m.Velocity;
    EXPECT_TRUE(Near3(v, V(0, c.vy, c.vz))) << c.name;
  }
  // Thrust 0, no gravity, factors 1: Velocity and VN stay as they are.
  QVMove m = {};
  m.Init(self, nullptr, 0, 1, 0, 0, 1, 1, 0.25f, 0, 0.5f);
  m.VN = V(0.6f, 0, 0.8f);
  m.Accel();
  EXPECT_FLOAT_EQ(m.Velocity, 0.5f);
  EXPECT_TRUE(Near3(m.VN, V(0.6f, 0, 0.8f)));
  // Push adds to the motion.
  VKVect push = V(0, 0.5f, 0);
  m.Push(push);
  EXPECT_TRUE(Near3(m.VN * m.Velocity, V(0.3f, 0.5f, 0.4f)));
}

// Go writes the axis rows (VX from VY x VZ, VY made square to both) into
// the local matrix and moves it by the step; GoScale scales the rows.
TEST_F(Game, SteeringGoWritesTheLocalFrame) {
  Play(World(Brick(2, 1, 0, 0)));
  VKBrick *b = Obj<VKBrick>(2);
  QVMove m = {};
  m.Init(b, nullptr, 1, 1, 0, 0, 1, 1, 1, 0, 0.5f);
  m.VZ = V(1, 0, 0);
  m.VY = V(0.5f, 1, 0);  // leaning toward the facing: squared up by Go
  m.VN = V(0, 0, 1);
  m.Go(b);
  const VKMatrix &w = b->GetAbsMatrix();
  EXPECT_TRUE(Near3(w.vx, V(0, 0, -1)));
  EXPECT_TRUE(Near3(w.vy, V(0, 1, 0)));
  EXPECT_TRUE(Near3(w.vz, V(1, 0, 0)));
  EXPECT_TRUE(Near3(w.t, V(1, 0, 0.5f)));
  m.Scale = 2;
  m.GoScale(b);
  EXPECT_TRUE(Near3(b->GetAbsMatrix().vz, V(2, 0, 0)));
  EXPECT_TRUE(Near3(b->GetAbsMatrix().t, V(1, 0, 1)));
}

// The distance tests read the last UpdateTargetDir; the three-argument
// direction test takes (max, min, cos).
TEST_F(Game, SteeringTargetTests) {
  Play(World(""));
  QVMove m = {};
  m.Init(nullptr, nullptr, 1, 1, 0, 0, 1, 1, 1, 0, 0);
  m.VZ = m.VN = V(0, 0, 1);
  m.UpdatePosition(V(0, 0, 0));
  m.UpdateTarget(V(0, 0, 5));
  m.UpdateTargetDir();
  EXPECT_FLOAT_EQ(m.TargetDist, 5);
  EXPECT_TRUE(Near3(m.VTargetDir, V(0, 0, 1)));
  EXPECT_FLOAT_EQ(m.TargetDirVZCos, 1);
  EXPECT_FLOAT_EQ(m.TargetDirTargetZCos, 1);
  struct Case {
    int got, want;
  } cases[] = {
      {m.CheckTargetDist(5.0f), 1},           {m.CheckTargetDist(4.9f), 0},
      {m.CheckTargetDist(5.0f, 6.0f), 0},     {m.CheckTargetDist(4.0f, 5.0f), 1},
      {m.CheckTargetDirDist(5.0f, 1.0f), 1},  {m.CheckTargetDirDist(6.0f, 1.01f), 0},
      {m.CheckTargetDirDist(6.0f, 4.0f, 0.5f), 1}, {m.CheckTargetDirDist(6.0f, 5.0f, 0.5f), 0},
      {m.CheckTargetDirDist(4.0f, 1.0f, 0.5f), 0},
  };
  for (size_t i = 0; i < sizeof cases / sizeof cases[0]; i++) EXPECT_EQ(cases[i].got, cases[i].want) << i;
  // A target at the brick's own position: zero direction, facing kept.
  m.UpdateTarget(V(0, 0, 0));
  m.UpdateTargetDir();
  EXPECT_EQ(m.TargetDist, 0);
  m.TurnRate = 0.5f;
  m.TurnToTarget();
  EXPECT_TRUE(Near3(m.VZ, V(0, 0, 1)));
  // UpdateTarget by a point resets the target's axes: SpinToTarget rolls
  // upright.
  m.VY = V(1, 0, 0);
  m.SpinToTarget();
  EXPECT_TRUE(Near3(m.VY, V(std::sqrt(0.5f), std::sqrt(0.5f), 0)));
}

// Braking control: accelerate while the braking distance is short of the
// target (and below the top speed), brake otherwise. A negative braking
// step goes through the same formula; a zero one takes the braking branch
// (-0: no thrust).
TEST_F(Game, SteeringMaintainAcceleration) {
  Play(World(""));
  struct Case {
    float velocity, maxv, brake, dist, want;
  } cases[] = {
      {0.5f, 1.0f, 0.1f, 10.0f, 0.05f},   // n 5, D 5 * (0.5 + 0.3) = 4 < 10
      {0.5f, 1.0f, 0.1f, 3.0f, -0.1f},    // D 4 beyond the target: brake
      {1.0f, 1.0f, 0.1f, 100.0f, 0.0f},   // at the top speed
      {0.5f, 1.0f, 0.0f, 0.5f, 0.0f},     // no braking step: no thrust
      {0.5f, 1.0f, -1.0f, 0.0f, 0.05f},   // n -0.5, D -0.5 * (0.5 - 0.25) < 0
      {0.5f, 1.0f, -2.0f, 0.05f, 2.0f},   // n -0.25, D 0.0625 beyond: -Brake
  };
  for (const Case &c : cases) {
    QVMove m = {};
    m.Init(nullptr, nullptr, 1, c.maxv, 0.05f, c.brake, 1, 1, 1, 0, c.velocity);
    m.TargetDist = c.dist;
    m.MaintainAcceleration(0.0f);
    EXPECT_FLOAT_EQ(m.ActualAcceleration, c.want) << c.velocity << " " << c.dist << " " << c.brake;
  }
}

// The water switch: leaving above the level, entering at or below it; a
// point exactly at the level counts as water both ways.
TEST_F(Game, SteeringCheckWater) {
  Play(World("  child TREnvirDef 40\n    flags 0x12\n    prop VKBrick.mtx at 0 10 0\n"
             "    prop TREnvirDef.m_Range real 200\n  end\n"));
  QVMove m = {};
  m.Init(nullptr, nullptr, 1, 1, 0, 0, 0.9f, 0.5f, 1, -0.03f, 0);
  struct Step {
    float y;
    int inwater;
  } steps[] = {{10.0f, 1}, {10.5f, 0}, {10.25f, 0}, {10.0f, 1}, {9.0f, 1}};
  for (const Step &s : steps) {
    m.UpdatePosition(V(0, s.y, 0));
    m.CheckWater();
    EXPECT_EQ(m.Flags & 1, s.inwater) << s.y;
    EXPECT_FLOAT_EQ(m.ActualGravity.y, s.inwater ? 0.0f : -0.03f) << s.y;
    EXPECT_FLOAT_EQ(m.ActualSlowDownZ, s.inwater ? 0.9f : 1.0f) << s.y;
    EXPECT_FLOAT_EQ(m.ActualSlowDownXY, s.inwater ? 0.5f : 1.0f) << s.y;
  }
}

// Turn measures: turning toward +VX makes the heading measure positive,
// toward +VY the pitch measure.
TEST_F(Game, SteeringTurnMeasures) {
  Play(World(""));
  QVMove m = {};
  m.Init(nullptr, nullptr, 1, 1, 0, 0, 1, 1, 0.5f, 0, 0);
  m.PrevVZ = V(0, 0, 1);
  // Turned toward +x and +y: the old facing lies behind the new side and
  // up axes.
  m.VX = V(0.8f, 0, -0.6f);
  m.VY = V(0, 0.8f, -0.6f);
  m.VZ = V(0.6f, 0.6f, 0.5f);
  m.CalculateTurnCos();
  EXPECT_FLOAT_EQ(m.HeadingCos, 0.3f);
  EXPECT_FLOAT_EQ(m.PitchCos, 0.3f);
  EXPECT_TRUE(Near3(m.PrevVZ, m.VZ));
}

// Avoidance: the state relaxes toward 1 and the thrust is g x Acceleration
// x Avoid; at Avoid 0 AvoidTurnToTarget steers along AvoidNorm, at 1 to
// the target.
TEST_F(Game, SteeringAvoidance) {
  Play(World(""));
  QVMove m = {};
  m.Init(nullptr, nullptr, 1, 1, 0.1f, 0, 1, 1, 1, 0, 0);
  m.UpdatePosition(V(0, 0, 0));
  m.UpdateTarget(V(0, 0, 10));
  m.VZ = V(0, 0, 1);
  m.AvoidNorm = V(1, 0, 0);
  m.Avoid = -1;
  m.AvoidTurnToTarget(0.5f, 3.0f);
  // Avoid -1 -> 0; h 0.5; g 1 + 2 x 0.5 = 2; thrust 2 x 0.1 x 0 = 0.
  EXPECT_FLOAT_EQ(m.Avoid, 0.0f);
  EXPECT_FLOAT_EQ(m.ActualAcceleration, 0.0f);
  EXPECT_TRUE(Near3(m.VZ, V(1, 0, 0)));
  m.Avoid = -1;
  m.AvoidTarget(0.0f, 3.0f);
  EXPECT_FLOAT_EQ(m.ActualAcceleration, -0.3f);  // backing off at g 3
  m.Avoid = 1;
  m.VZ = V(1, 0, 0);
  m.AvoidTurnToTarget(0.5f, 3.0f);
  EXPECT_FLOAT_EQ(m.ActualAcceleration, 0.1f);
  EXPECT_TRUE(Near3(m.VZ, V(0, 0, 1)));
  // Lining up with a target that faces away from the approach: the curve
  // is the straight line.
  m.VZ = V(1, 0, 0);
  m.VN = V(1, 0, 0);
  m.VTargetZ = V(0, 0, -1);
  m.UpdateTargetDir();
  EXPECT_FLOAT_EQ(m.TargetDirTargetZCos, -1.0f);
  m.LineUpToTarget(0.5f, 1, 1);
  EXPECT_TRUE(Near3(m.VZ, V(0, 0, 1)));
}

// A box driven into a wall at an angle, avoidance asked: it never passes
// the wall, its motion's normal part is doubled (not removed) at the first
// hit, Avoid drops to -1 and the generator moves three draws, once; later
// hits (Avoid -1) draw nothing.
TEST_F(TracedGame, SteeringProbePushesOutOfAWall) {
  const float c = 0.6f, s = 0.8f;  // facing (0.6, 0, 0.8)
  char box[512];
  snprintf(box, sizeof box,
           "  child VKBrick 2\n    flags 0x12\n    prop VKBrick.mtx matrix %g 0 %g 0 1 0 %g 0 %g 0 0 0\n"
           "    act QVTestSteer 3\n      flags 0x2\n      prop QVTestSteer.m_Speed real 0.3\n"
           "      prop QVTestSteer.m_Avoid int 1\n    end\n"
           "    prim VKPrimSphere\n      prop VKPrim.m_AttackGroup int 1\n      prop VKPrim.m_SensorGroup int 0\n"
           "      prop VKPrimSphere.r real 0.05\n    end\n  end\n",
           s, -c, c, s);
  Play(World(std::string(box) +
             "  child VKBrick 10\n    flags 0x12\n    prim VKPrimBox\n      prop VKPrim.m_SensorGroup int 1\n"
             "      prop VKPrimBox.bound box -50 -50 4 50 50 6\n    end\n  end\n"));
  auto *b = Obj<VKBrick>(2);
  auto *act = Obj<QVTestSteer>(3);
  ASSERT_TRUE(act->IsOnFlag(VKF_ACTIVE));
  Take();
  int firstHit = -1;
  float xAtHit = 0;
  for (int f = 0; f < 40; f++) {
    uint32_t before = __vkrnd;
    Frame();
    EXPECT_LE(b->mtx.m_Value.t.z, 3.95f + 1e-3f) << f;
    if (firstHit < 0 && act->m_move.Avoid == -1.0f) {
      firstHit = f;
      xAtHit = b->mtx.m_Value.t.x;
      EXPECT_EQ(__vkrnd, RandomAfterDraws(before, 3)) << f;
      // Normal part doubled: along the wall 0.6, into it 0.8 + 0.8.
      const VKVect &vn = act->m_move.VN;
      EXPECT_NEAR(vn.z / vn.x, 1.6f / 0.6f, 1e-3f);
      EXPECT_NEAR(act->m_move.AvoidNorm.GetLength(), 1.0f, 1e-5f);
    } else if (firstHit >= 0) {
      EXPECT_EQ(__vkrnd, before) << f;  // Avoid stays -1: no new draws
    }
  }
  ASSERT_GE(firstHit, 0);
  EXPECT_GT(b->mtx.m_Value.t.x, xAtHit + 0.05f);  // slid along the wall
  const std::string lines = Take();
  EXPECT_NE(lines.find("game: qvsteer 3 push 1 pos"), std::string::npos) << lines;
  EXPECT_NE(lines.find("game: qvsteer 3 push 0 pos"), std::string::npos) << lines;
}

// No avoidance asked, or Avoid at 0.9: pushed out, nothing drawn, Avoid
// kept; nothing in reach: 0 and nothing changed.
TEST_F(Game, SteeringProbeWithoutAvoidance) {
  Play(World("  child VKBrick 2\n    flags 0x12\n"
             "    prim VKPrimSphere\n      prop VKPrim.m_AttackGroup int 1\n      prop VKPrim.m_SensorGroup int 0\n"
             "      prop VKPrimSphere.r real 0.5\n    end\n  end\n"
             "  child VKBrick 10\n    flags 0x12\n    prop VKBrick.mtx at 0 0 0.4\n    prim VKPrimSphere\n"
             "      prop VKPrim.m_SensorGroup int 1\n      prop VKPrimSphere.r real 0.5\n    end\n  end\n"));
  VKBrick *b = Obj<VKBrick>(2);
  struct Case {
    int avoid;
    float state;
  } cases[] = {{0, 1.0f}, {1, 0.9f}};
  for (const Case &c : cases) {
    b->mtx.m_Value.t = V(0, 0, 0);
    b->InvalidatePos(0);
    b->SetOldMatrix(nullptr);
    QVMove m = {};
    m.Init(b, nullptr, 1, 1, 0, 0, 1, 1, 1, 0, 0);
    m.Avoid = c.state;
    uint32_t before = __vkrnd;
    VKColiSide side;
    EXPECT_EQ(m.CheckBackground(b, 1, &side, c.avoid), 1);
    EXPECT_EQ(__vkrnd, before);
    EXPECT_EQ(m.Avoid, c.state);
    EXPECT_EQ(side.brick, Obj<VKBrick>(10));
    EXPECT_LT(b->mtx.m_Value.t.z, -0.5f);  // backed out of the sphere
  }
  // Out of reach.
  b->mtx.m_Value.t = V(0, 0, -5);
  b->InvalidatePos(0);
  b->SetOldMatrix(nullptr);
  QVMove m = {};
  m.Init(b, nullptr, 1, 1, 0, 0, 1, 1, 1, 0, 0);
  EXPECT_EQ(m.CheckBackground(b, 1, nullptr, 1), 0);
  EXPECT_TRUE(Near3(b->mtx.m_Value.t, V(0, 0, -5)));
  EXPECT_EQ(m.Avoid, 1.0f);
}

// --- the key-range player --------------------------------------------------------------

TEST(QVAnimStep, TypesFoldTheFrame) {
  struct Case {
    const char *name;
    int type;
    float frame, speed;
    float wantFrame, wantSpeed;
    int result;
  } cases[] = {
      {"loop wraps", 0, 30.5f, 1.0f, 1.5f, 1.0f, 1},
      {"loop inside", 0, 10.0f, 1.0f, 11.0f, 1.0f, 0},
      {"loop backward", 0, 1.5f, -1.0f, 30.5f, -1.0f, 1},
      {"once clamps", 1, 29.5f, 1.0f, 30.0f, 1.0f, 1},
      {"once backward", 1, 1.5f, -1.0f, 1.0f, -1.0f, 1},
      {"ping-pong turns", 2, 29.5f, 1.0f, 29.5f, -1.0f, 1},
      {"ping-pong low", 2, 1.5f, -1.0f, 1.5f, 1.0f, 1},
      {"frozen", 3, 10.0f, 1.0f, 10.0f, 1.0f, 0},
  };
  for (const Case &c : cases) {
    QVAnim a = {1.0f, 31.0f, c.frame, c.speed, 2.0f, c.type};
    EXPECT_EQ(a.Step(), c.result) << c.name;
    EXPECT_FLOAT_EQ(a.Frame, c.wantFrame) << c.name;
    EXPECT_FLOAT_EQ(a.Speed, c.wantSpeed) << c.name;
  }
  // After the ping-pong turn the steps run backward.
  QVAnim a = {1.0f, 31.0f, 29.5f, 1.0f, 2.0f, 2};
  a.Step();
  a.Step();
  EXPECT_FLOAT_EQ(a.Frame, 28.5f);
}

TEST(QVAnimStep, TurningPoseWeights) {
  QVMove m = {};
  struct Case {
    float heading, pitch, wantHeading, wantPitch;
  } cases[] = {
      {0.1f, 0.0f, -1.0f, 0.0f}, {0.0f, 0.025f, 0.0f, 0.5f}, {-0.01f, -0.1f, 0.2f, -1.0f}, {-1.0f, 0.2f, 1.0f, 1.0f},
  };
  for (const Case &c : cases) {
    m.HeadingCos = c.heading;
    m.PitchCos = c.pitch;
    EXPECT_FLOAT_EQ(QVHeadingWeight(m), c.wantHeading) << c.heading;
    EXPECT_FLOAT_EQ(QVPitchWeight(m), c.wantPitch) << c.pitch;
  }
}

}  // namespace qvmove_test
}  // namespace
