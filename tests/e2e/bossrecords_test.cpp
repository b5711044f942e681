// The boss family's records and the movers through the program: an
// underling chasing the stand-in player in water, a box steered into a
// wall by the fixture steering act, a spline mover standing through its
// delay, and bad layouts (a globe without its flares, model and camera, an
// underling on a plain brick, a mover without path) that only refuse or
// wait. The run ends with status 0.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "e2e/zuvorun.h"

namespace {
namespace bossrecords_test {

using namespace e2e;

const char kLevel[] =
    "level arena\ngeneral\n"
    "texture skin dolphin size 16 8\nmaterial under texture skin\nmesh under dolphin material under\n"
    "skeleton under dolphin bones 4 keys 35\n"
    "world VKWorld 1\n  flags 0x12\n"
    "  child VKCamera 2\n    flags 0x32\n    prop VKBrick.mtx look 0 12 -30 0 0 0\n  end\n"
    // Water up to y = 100 around everything.
    "  child TREnvirDef 3\n    flags 0x12\n    prop VKBrick.mtx at 0 100 0\n"
    "    prop TREnvirDef.m_Range real 1000\n  end\n"
    "  child TRActor 10\n    flags 0x12\n    prop VKBrick.mtx at 0 0 60\n"
    "    act VKTestStandIn 11\n      flags 0x2\n    end\n  end\n"
    // The underling with a watch.
    "  child VKSkeletonModel 20\n    flags 0x12\n"
    "    prop VKModel.m_3dModelID resource GMDL \"under\" \"\"\n"
    "    prop VKSkeletonModel.m_idSkel resource SKEL \"under\" \"\"\n"
    "    act QVUnderlingAct 21\n      flags 0x2\n      prop QVUnderlingAct.m_targetid id 10\n    end\n"
    "    act VKTestWatch 22\n      flags 0x2\n    end\n  end\n"
    // A box driven along +z at 0.3 a frame into the wall at z = 20.
    "  child VKBrick 40\n    flags 0x12\n    prop VKBrick.mtx at 30 0 0\n"
    "    act QVTestSteer 41\n      flags 0x2\n      prop QVTestSteer.m_Speed real 0.3\n"
    "      prop QVTestSteer.m_Avoid int 1\n    end\n"
    "    prim VKPrimSphere\n      prop VKPrim.m_AttackGroup int 1\n      prop VKPrim.m_SensorGroup int 0\n"
    "      prop VKPrimSphere.r real 0.05\n    end\n  end\n"
    "  child VKBrick 42\n    flags 0x12\n    prim VKPrimBox\n      prop VKPrim.m_SensorGroup int 1\n"
    "      prop VKPrimBox.bound box 20 -10 20 40 10 22\n    end\n  end\n"
    // A spline mover on the path 50, braking first for 100 frames.
    "  child VKPath 50\n    flags 0x12\n    prop VKPath.m_Points vects -30 0 0 -30 0 10 -30 0 20\n  end\n"
    "  child VKBrick 51\n    flags 0x12\n    act QVSplineMoveAct 52\n      flags 0x2\n"
    "      prop QVSplineMoveAct.m_path id 50\n    end\n"
    "    act VKTestWatch 53\n      flags 0x2\n    end\n  end\n"
    // Bad layouts.
    "  child VKModel 60\n    flags 0x12\n    prop VKBrick.mtx at 0 0 -20\n"
    "    act QVDoomsGlobeAct 61\n      flags 0x2\n    end\n  end\n"
    "  child VKBrick 62\n    flags 0x12\n    act QVUnderlingAct 63\n      flags 0x2\n    end\n  end\n"
    "  child VKBrick 64\n    flags 0x12\n    act QVSplineMoveAct 65\n      flags 0x2\n    end\n  end\n"
    "end\n";

// The position a watch or steering line gives.
bool Pos(const std::string &line, float &x, float &y, float &z) {
  size_t at = line.find("pos ");
  return at != std::string::npos && std::sscanf(line.c_str() + at, "pos %f %f %f", &x, &y, &z) == 3;
}

TEST(BossRecordsThroughTheProgram, ChaseWallMoverAndBadLayouts) {
  std::string disc = MakeDisc("bossrecords", "#start\narena\n#levels\nArena:arena\n", kLevel);
  ZuvoRun run = RunZuvo(disc, {}, 260);
  ASSERT_EQ(run.result.status, 0) << run.result.out << run.result.err;
  // Refusals, once each.
  for (const char *l : {"QVUnderlingAct 63: not on a skeleton model: deactivated",
                        "QVSplineMoveAct 65: no path with points: deactivated"})
    EXPECT_EQ(Select(run.game, l).size(), 1u) << l << "\n" << Lines(run.game);
  // The underling swims toward the player (along +z) and closes in.
  std::vector<std::string> under = Select(run.game, "watch 22 frame ");
  ASSERT_GE(under.size(), 200u);
  float x0, y0, z0, x1, y1, z1;
  ASSERT_TRUE(Pos(under[10], x0, y0, z0));
  ASSERT_TRUE(Pos(under[200], x1, y1, z1));
  EXPECT_GT(z1 - z0, 10.0f);
  EXPECT_NEAR(x1, 0.0f, 0.01f);
  // The box reaches the wall and stays in front of it.
  std::vector<std::string> pushes = Select(run.game, "qvsteer 41 push 1 ");
  ASSERT_FALSE(pushes.empty()) << Lines(run.game);
  for (const std::string &l : pushes) {
    ASSERT_TRUE(Pos(l, x0, y0, z0)) << l;
    EXPECT_LE(z0, 19.95f + 1e-3f) << l;
  }
  // The mover stands on its first point through its braking phase, then
  // moves.
  std::vector<std::string> mover = Select(run.game, "watch 53 frame ");
  ASSERT_GE(mover.size(), 200u);
  ASSERT_TRUE(Pos(mover[100], x0, y0, z0));
  EXPECT_FLOAT_EQ(z0, 0.0f);
  ASSERT_TRUE(Pos(mover[199], x1, y1, z1));
  EXPECT_GT(z1, 0.1f);
  // The globe without its layout never starts a flight.
  EXPECT_TRUE(Select(run.game, "QVDoomsGlobeAct").empty()) << Lines(run.game);
}

}  // namespace bossrecords_test
}  // namespace
