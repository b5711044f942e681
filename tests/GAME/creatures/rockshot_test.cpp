// The drifting rock cluster (waits for the player within m_Dist, drifts,
// shatters on a power sonar or a charge: moving-model children become
// pieces under the world root flying at direction x m_ExpSpdMuler plus the
// cluster's speed, without attack bit 0x200 for m_ExpFrame frames; a piece
// hit again goes) and the homing shot (aims where the moving player will
// be, turns at most its rate a frame, explodes near its target, on a power
// sonar, at the end of its life).
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "GAME/core/gamemsg.h"
#include "GAME/creatures/object.h"
#include "GAME/gametest.h"
#include "GAME/tracelines.h"
#include "VK/vkgame.h"
#include "VK/vkmoving.h"
#include "VK/vkprim.h"
#include "support/acts/seakit.h"

namespace {
namespace rockshot_test {

std::string N(float v) { return std::to_string(v); }

std::string Player(float x, float y, float z, const std::string &standin = "") {
  return "  child TRActor 10\n    flags 0x12\n    prop VKBrick.mtx at " + N(x) + " " + N(y) + " " + N(z) +
         "\n    act VKTestStandIn 11\n      flags 0x2\n" + standin + "    end\n  end\n";
}

// A moving model `id` at the local position with a sphere of attack groups
// 0x201, its TRAsteriod id + 1 (active or not) and a TRInertia id + 2
// without drag, starting at rest or at `speed`.
std::string Rock(int id, const std::string &at, bool active, const std::string &asteriod,
                 const std::string &speed, const std::string &children = "") {
  auto n = [](int v) { return std::to_string(v); };
  return "  child VKMovingModel " + n(id) + "\n    flags 0x12\n    prop VKBrick.mtx at " + at +
         "\n    prim VKPrimSphere\n      prop VKPrim.m_AttackGroup int 0x201\n"
         "      prop VKPrimSphere.r real 0.3\n    end\n"
         "    act TRAsteriod " + n(id + 1) + "\n      flags " + (active ? "0x2" : "0") + "\n" + asteriod +
         "    end\n    act TRInertia " + n(id + 2) + "\n      flags 0\n      prop TRInertia.m_Drag real 0\n"
         "      prop TRInertia.m_InertiaFlags int 0\n      prop TRInertia.m_InitSpeed vect " + speed +
         "\n    end\n" + children + "  end\n";
}

class RockShot : public TraceLinesGame {
 protected:
};

// The cluster drifts once the player is within 10 (frame 1: absolute, its
// TRInertia started); a power sonar in frame 3 shatters it in frame 4: the
// two moving-model children fly from under the world root at
// direction x 2 + (0, 0, 3), attack group 0x1, state 2; the cluster brick
// and its plain child go in the next walk. Three frames on the pieces have
// 0x201 again; an ordinary sonar leaves piece 30, a charge removes 40.
TEST_F(RockShot, ClusterDriftsShattersAndPiecesGo) {
  const std::string pieceProps = "      prop TRAsteriod.m_ExpFrame int 3\n";
  Play("world VKWorld 1\n  flags 0x12\n" + Player(0, 0, 0) +
       Rock(20, "0 0 5", true,
            "      prop TRAsteriod.m_Dist real 10\n      prop TRAsteriod.m_ExpSpdMuler real 2\n"
            "      prop TRAsteriod.m_ExpFrame int 3\n",
            "0 0 3",
            Rock(30, "1 0 0", false, pieceProps, "0 0 0") + Rock(40, "0 1 0", false, pieceProps, "0 0 0") +
                "  child VKBrick 50\n    flags 0x12\n  end\n") +
       TRTestSeaSenderText(60, 0, 20, 3, 1) + TRTestSeaSenderText(62, 0, 30, 6, 0) +
       TRTestSeaSenderText(64, 3, 40, 6, 0) + "end\n");
  auto *cluster = Obj<TRAsteriod>(21);
  ASSERT_NE(cluster, nullptr);
  Run(1);
  EXPECT_EQ(cluster->m_State, TRAsteriod::DRIFTING);
  EXPECT_TRUE(Obj<VKBrick>(20)->IsOnFlag(VKF_ABSOLUTE));
  EXPECT_TRUE(Obj<VKAct>(22)->IsOnFlag(VKF_ACTIVE));
  Run(3);  // shattered in frame 4, the cluster brick marked
  ASSERT_TRUE(Obj<VKBrick>(20)->IsOnFlag(VKF_DELETE));
  Run(1);  // and gone in the next walk, with its plain child
  ASSERT_EQ(Obj<VKBrick>(20), nullptr);
  EXPECT_EQ(Obj<VKBrick>(50), nullptr);
  VKBrick *world = vkGame.GetRoot();
  const struct {
    int id;
    VKVect speed;
  } pieces[] = {{30, {2, 0, 3, 0}}, {40, {0, 2, 3, 0}}};
  for (const auto &p : pieces) {
    auto *b = Obj<VKMovingModel>(p.id);
    ASSERT_NE(b, nullptr) << p.id;
    EXPECT_EQ(b->GetParent(), world) << p.id;
    EXPECT_TRUE(b->IsOnFlag(VKF_AUTOCOLLI)) << p.id;
    EXPECT_EQ((int32_t)b->GetFirstPrim()->m_AttackGroup, 0x1) << p.id;
    EXPECT_EQ(Obj<TRAsteriod>(p.id + 1)->m_State, TRAsteriod::PIECE) << p.id;
    const VKVect v = b->GetMovingPart()->GetModelSpeed();
    EXPECT_NEAR(v.x, p.speed.x, 1e-5f) << p.id;
    EXPECT_NEAR(v.y, p.speed.y, 1e-5f) << p.id;
    EXPECT_NEAR(v.z, p.speed.z, 1e-5f) << p.id;
  }
  Run(3);  // frame 6: the sonar and the charge reach the pieces
  ASSERT_NE(Obj<VKBrick>(30), nullptr);
  EXPECT_EQ((int32_t)Obj<VKBrick>(30)->GetFirstPrim()->m_AttackGroup, 0x201);
  EXPECT_EQ(Obj<VKBrick>(40), nullptr);
}

// With the default distance 0 the cluster never drifts, and a charge on a
// waiting cluster is forgotten at the end of its frame; the handler answers
// 0 to everything, a payload-less 'SONR' too.
TEST_F(RockShot, WaitingClusterForgetsHits) {
  Play("world VKWorld 1\n  flags 0x12\n" + Player(0, 0, 0) + Rock(20, "0 0 1", true, "", "0 0 0") +
       TRTestSeaSenderText(60, 3, 20, 2) + TRTestSeaSenderText(62, 1, 20, 3) + "end\n");
  Run(5);
  auto *cluster = Obj<TRAsteriod>(21);
  ASSERT_NE(cluster, nullptr);
  EXPECT_EQ(cluster->m_State, TRAsteriod::WAITING);
  EXPECT_EQ(cluster->m_Sonared, 0);
  const std::string l = Lines();
  EXPECT_NE(l.find("seasend 61 'CHRG' to 20 kind 3 -> 0"), std::string::npos) << l;
  EXPECT_NE(l.find("seasend 63 'SONR' to 20 kind 1 -> 0"), std::string::npos) << l;
}

// The shot `id` at the origin facing +z: a moving model with its act.
std::string Shot(const std::string &props, const std::string &flags = "0x2") {
  return "  child VKMovingModel 20\n    flags 0x12\n    prop VKBrick.mtx at 0 0 0\n"
         "    act TRTracerBullet 21\n      flags " + flags + "\n      prop TRInertia.m_Drag real 0\n"
         "      prop TRInertia.m_InertiaFlags int 0\n      prop TRTracerBullet.m_Explos id 90\n" + props +
         "    end\n  end\n  child VKBrick 90\n    flags 0x10\n  end\n";
}

int Copies() {
  int n = 0;
  for (VKBrick *c = vkGame.GetRoot()->GetFirstChild(); c; c = c->GetNext())
    if (c->GetID() >= 10240) n++;
  return n;
}

// Launched at a player who swims across its way, the shot meets him where
// he will be (it does not home): it passes within 0.64 of him, where a
// homing shot would explode.
TEST_F(RockShot, ShotLeadsAMovingPlayer) {
  Play("world VKWorld 1\n  flags 0x12\n"
       "  child VKPath 70\n    flags 0x12\n    prop VKPath.m_Points vects -10 0 15 10 0 15\n  end\n" +
       Player(-10, 0, 15, "      prop VKTestStandIn.m_idPath id 70\n      prop VKTestStandIn.m_nStep int 200\n") +
       Shot("      prop TRTracerBullet.m_Speed real 6\n", "0") + "end\n");
  Run(5);
  auto *shot = Obj<TRTracerBullet>(21);
  ASSERT_NE(shot, nullptr);
  ASSERT_GT(Obj<TRActor>(10)->GetAbsMatrix().t.x, -10.0f);
  shot->Activate(1);
  float nearest = 1e9f;
  // As fast as the player, the shot meets him after 1 / k = 162.5 frames.
  for (int f = 0; f < 190 && Obj<VKBrick>(20); f++) {
    Frame();
    if (!Obj<VKBrick>(20)) break;
    nearest = std::fmin(nearest, (Obj<VKBrick>(20)->GetAbsMatrix().t - Obj<VKBrick>(10)->GetAbsMatrix().t).GetLength());
  }
  EXPECT_LT(nearest, 0.64f);
}

// A shot with a target: its first frame without motion, then it turns by
// the table angle of rate x frame time (90 degrees a second) a frame
// toward the target, and explodes within 0.64 of it: a copy of the
// explosion template where it was, the shot gone. A power sonar ends
// another shot in its next frame; an ordinary one does not.
TEST_F(RockShot, ShotHomesByItsRateAndExplodes) {
  Play("world VKWorld 1\n  flags 0x12\n" + Player(0, 0, -30) +
       "  child VKBrick 50\n    flags 0x12\n    prop VKBrick.mtx at 20 0 10\n  end\n" +
       Shot("      prop TRTracerBullet.m_Target id 50\n      prop TRTracerBullet.m_HomingRate real 90\n"
            "      prop TRInertia.m_InitSpeed vect 0 0 6\n",
            "0") +
       "end\n");
  auto *shot = Obj<TRTracerBullet>(21);
  ASSERT_NE(shot, nullptr);
  Frame();
  shot->Activate(1);
  const int index = (int)(90.0f * 0.0174533f * vkActFrameTime * 2607.5945f);
  ASSERT_GT(index, 0);
  Frame();
  EXPECT_FLOAT_EQ(Obj<VKBrick>(20)->GetAbsMatrix().t.z, 0.0f);
  const float step = 2.0f * 3.14159265f * (float)index / 16384.0f;
  Frame();
  VKVect v = Obj<VKMovingModel>(20)->GetMovingPart()->GetModelSpeed();
  EXPECT_NEAR(atan2f(v.x, v.z), step, 2e-5f);
  EXPECT_NEAR(v.GetLength(), 6.0f, 1e-4f);
  Frame();
  v = Obj<VKMovingModel>(20)->GetMovingPart()->GetModelSpeed();
  EXPECT_NEAR(atan2f(v.x, v.z), 2 * step, 4e-5f);
  for (int f = 0; f < 400 && Obj<VKBrick>(20); f++) Frame();
  EXPECT_EQ(Obj<VKBrick>(20), nullptr);
  EXPECT_EQ(Copies(), 1);
  EXPECT_NE(Lines().find("TRTracerBullet 21 explodes"), std::string::npos);
}

// The cluster's distance is strict: with the player exactly at m_Dist it
// waits, a little nearer it drifts. A homing shot (standing, so only the
// distance counts) explodes nearer than 0.64 and not at 0.64.
TEST_F(RockShot, StartAndProximityEdges) {
  const struct {
    float z;
    bool drifts;
  } clusters[] = {{10.0f, false}, {9.99f, true}};
  bool first = true;
  for (const auto &r : clusters) {
    SCOPED_TRACE(r.z);
    const std::string level = "world VKWorld 1\n  flags 0x12\n" + Player(0, 0, 0) +
                              Rock(20, "0 0 " + N(r.z), true, "      prop TRAsteriod.m_Dist real 10\n", "0 0 0") +
                              "end\n";
    if (first)
      Play(level);
    else
      PlayNext(level);
    first = false;
    Run(2);
    EXPECT_EQ(Obj<TRAsteriod>(21)->m_State, r.drifts ? TRAsteriod::DRIFTING : TRAsteriod::WAITING);
  }
  const struct {
    float z;
    bool explodes;
  } shots[] = {{0.64f, false}, {0.63f, true}, {-0.63f, true}};
  for (const auto &r : shots) {
    SCOPED_TRACE(r.z);
    PlayNext("world VKWorld 1\n  flags 0x12\n" + Player(0, 0, r.z) +
             Shot("      prop TRTracerBullet.m_Speed real 0\n      prop TRTracerBullet.m_HomingRate real 90\n"
                  "      prop TRTracerBullet.m_LifeTime real 100\n") +
             "end\n");
    Take();
    Run(3);
    EXPECT_EQ(Obj<VKBrick>(20) == nullptr, r.explodes);
    EXPECT_EQ(Lines().find("TRTracerBullet 21 explodes") != std::string::npos, r.explodes) << Lines();
  }
}

TEST_F(RockShot, ShotEndsOnPowerSonarOnly) {
  for (int type : {0, 1}) {
    PlayNext("world VKWorld 1\n  flags 0x12\n" + Player(0, 0, 30) +
         Shot("      prop TRTracerBullet.m_Speed real 3\n") + TRTestSeaSenderText(60, 0, 20, 3, type) +
         TRTestSeaSenderText(62, 1, 20, 2) + "end\n");
    for (int f = 0; f < 5; f++) Frame();  // ended in frame 4, gone in the walk of 5
    EXPECT_EQ(Obj<VKBrick>(20) == nullptr, type == 1) << type;
  }
}

}  // namespace rockshot_test
}  // namespace
