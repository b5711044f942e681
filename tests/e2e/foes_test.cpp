// The sunken-city foes through the program: the falling rock (falls 0.2 a
// frame once the player is within 7, strikes once within 5, pushes within
// 3, its pieces fly by the burst pattern, gone 20 frames after its floor),
// the worm (0 -> 1 -> 2 -> 3 -> 4 -> 5 on flat ground, firing its shot)
// and the chute's eggs (60 frames on each level, take-off in 23 frames,
// 0.2 a frame falling, egg 0's landing 17.9 over 107 frames).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "e2e/zuvorun.h"

namespace {
namespace foes_test {

using namespace e2e;

std::string N(float v) { return std::to_string(v); }
std::string I(int v) { return std::to_string(v); }

const char kPlayer[] =
    "  child TRActor 10\n    flags 0x12\n    prop VKBrick.mtx at 0 0 0\n"
    "    act VKTestStandIn 11\n      flags 0x2\n      prop VKTestPlayer.m_ArgWords int 4\n    end\n  end\n";

ZuvoRun RunStage(const std::string &name, const std::string &world, int frames) {
  const std::string level = "level stage\ngeneral\n" + world;
  return RunZuvo(MakeDisc(name, "#start\nstage\n#levels\nStage:stage\n", level), {}, frames);
}

// The rock 20 at 6.1 above the player, watched (30) with its model child
// 22 (watched by 31).
TEST(FoesE2E, RockFallsStrikesPushesBurstsAndGoes) {
  const ZuvoRun run = RunStage("rock",
                          "world VKWorld 1\n  flags 0x12\n" + std::string(kPlayer) +
                              "  child TRModel 20\n    flags 0x12\n    prop VKBrick.mtx at 0 6.1 0\n"
                              "    act TRFallBreak 21\n      flags 0x2\n    end\n"
                              "    act VKTestWatch 30\n      flags 0x2\n    end\n"
                              "    act VKTestWatch 31\n      flags 0x2\n      prop VKTestWatch.m_Child int 1\n"
                              "    end\n    child VKModel 22\n      flags 0x12\n    end\n  end\nend\n",
                          60);
  const auto states = StateChangesOf(run, "TRFallBreak 21 m_state");
  ASSERT_EQ(states.size(), 3u) << Lines(run.states);
  EXPECT_EQ(states[0].second, 1);
  EXPECT_EQ(states[1].second, 2);
  EXPECT_EQ(states[2].second, 3);
  EXPECT_EQ(states[2].first - states[1].first, 2);  // the burst 2 frames after the strike
  const auto rock = WatchPositions(run, 30);
  // Falls 0.2 a frame from the frame after it woke.
  for (int f = states[0].first + 1; f < states[0].first + 8; f++) {
    ASSERT_TRUE(rock.count(f) && rock.count(f - 1)) << f;
    EXPECT_NEAR(rock.at(f - 1)[1] - rock.at(f)[1], 0.2f, 1e-4f) << f;
  }
  // One strike: 'ROCK' 1 to the player, in the frame the distance fell below 5.
  int rocks = 0, pushes = 0;
  for (const std::string &m : run.msgs) {
    int f;
    if (m.find("'ROCK' to 10 by 10 words 1 ") != std::string::npos) {
      rocks++;
      ASSERT_EQ(sscanf(m.c_str(), "msg frame %d", &f), 1);
      EXPECT_LT(rock.at(f - 1)[1], 5.0f);
      EXPECT_GE(rock.at(f - 2)[1], 5.0f);
    }
    float x, y, z;
    const size_t p = m.find("'CURR' to 10 by 10 words ");
    if (p == std::string::npos) continue;
    ASSERT_EQ(sscanf(m.c_str(), "msg frame %d", &f), 1);
    // The trace shows the push vector's three words: straight down, s long.
    ASSERT_EQ(sscanf(m.c_str() + p + 25, "%f %f %f", &x, &y, &z), 3) << m;
    const float d = rock.at(f - 1)[1];  // the distance before the frame's step
    EXPECT_NEAR(-y, 3.0f * (1.0f - d / 3.0f), 1e-4f) << m;
    EXPECT_EQ(x, 0.0f);
    EXPECT_EQ(z, 0.0f);
    pushes++;
  }
  EXPECT_EQ(rocks, 1);
  EXPECT_GT(pushes, 5);
  // The model child's sideways drift: (0 - 5) x 0.13 a burst frame on x.
  const auto piece = WatchPositions(run, 31);
  const int b = states[2].first;
  EXPECT_NEAR(piece.at(b + 1)[0] - piece.at(b)[0], -0.65f, 1e-4f);
  // Gone at clock 21 once below its floor (2.1): the watch goes quiet.
  const int last = rock.rbegin()->first;
  EXPECT_EQ(last, b + 19);
  EXPECT_LT(rock.rbegin()->second[1], 2.1f);
}

// The worm on flat ground in front of the player: states 0 -> 1 -> 2 -> 3
// -> 4 -> 5 and a shot fired when it is up.
TEST(FoesE2E, WormRisesAimsAndFires) {
  const ZuvoRun run = RunStage(
      "worm",
      "material skin\nmesh worm chain bones 20 length 0.5 material skin\n"
      "skeleton worm chain bones 20 length 0.5 keys 196\n"
      "world VKWorld 1\n  flags 0x12\n"
      "  child TRActor 10\n    flags 0x12\n    prop VKBrick.mtx at 0 2 12\n"
      "    act VKTestStandIn 11\n      flags 0x2\n    end\n  end\n"
      "  child VKBrick 30\n    flags 0x12\n    prim VKPrimBox\n      prop VKPrim.m_SensorGroup int 1\n"
      "      prop VKPrimBox.bound box -60 -5 -60 60 0 60\n    end\n  end\n"
      "  child VKSkeletonModel 20\n    flags 0x12\n"
      "    prop VKModel.m_3dModelID resource GMDL \"worm\" \"\"\n"
      "    prop VKSkeletonModel.m_idSkel resource SKEL \"worm\" \"\"\n"
      "    act TRWormFoe 21\n      flags 0x2\n      prop TRWormFoe.m_SenseRad real 20\n"
      "      prop TRWormFoe.m_ShotDurTime int 1\n      prop TRWormFoe.m_ShotId id 90\n    end\n  end\n"
      "  child VKBrick 90\n    flags 0x10\n  end\nend\n",
      120);
  const auto states = StateChangesOf(run, "TRWormFoe 21 m_State");
  ASSERT_GE(states.size(), 5u) << Lines(run.states);
  for (int i = 0; i < 5; i++) EXPECT_EQ(states[i].second, i + 1) << i;
  const int fired = Find(run.game, "TRWormFoe 21 fires ");
  ASSERT_GE(fired, 0) << Lines(run.game);
  EXPECT_GE(FindInFrame(run.game, "TRWormFoe 21 fires ", states[4].first), 0) << Lines(run.game);
}

// Six eggs from 1.1 above the levels below their slots: egg 0 lands on
// level 0 and sinks 17.9 over 107 frames; egg 4 lands on level 4, waits 60
// frames and takes off in 23.
TEST(FoesE2E, ChuteEggsKeepTheirTimings) {
  const float levels[7] = {40, 30, 25, 20, 15, 10, 5};
  const char *names[7] = {"m_ContainerLevel", "m_BornLevel", "m_Level1Y", "m_Level2Y",
                          "m_Level3Y",        "m_Level4Y",   "m_EndLevel"};
  std::string w = "world VKWorld 1\n  flags 0x12\n" + std::string(kPlayer) +
                  "  child VKBrick 4\n    flags 0x12\n    act PChuteEgg 5\n      flags 0x2\n";
  for (int i = 0; i < 6; i++) w += "      prop PChuteEgg.m_idEggModel" + I(i + 1) + " id " + I(21 + i) + "\n";
  for (int k = 0; k < 7; k++) w += "      prop PChuteEgg." + std::string(names[k]) + " real " + N(levels[k]) + "\n";
  w += "    end\n  end\n";
  for (int i = 0; i < 6; i++)
    w += "  child VKBrick " + I(21 + i) + "\n    flags 0x12\n    prop VKBrick.mtx at 0 " + N(levels[i + 1] + 1.1f) +
         " 0\n    act VKTestWatch " + I(41 + i) + "\n      flags 0x2\n    end\n  end\n";
  const ZuvoRun run = RunStage("chute", w + "end\n", 260);
  const auto egg0 = StateChangesOf(run, "PChuteEgg 5 EggStates[0]");
  const auto egg4 = StateChangesOf(run, "PChuteEgg 5 EggStates[4]");
  ASSERT_GE(egg0.size(), 2u) << Lines(run.states);
  ASSERT_GE(egg4.size(), 4u) << Lines(run.states);
  EXPECT_EQ(egg0[0].second, 2);
  EXPECT_EQ(egg0[1].second, 3);
  EXPECT_EQ(egg0[1].first - egg0[0].first, 107);
  const auto w0 = WatchPositions(run, 41);
  EXPECT_NEAR(w0.at(egg0[0].first)[1] - w0.at(egg0[1].first)[1], 17.9f, 2e-3f);
  // Falling 0.2 a frame before the landing.
  EXPECT_NEAR(w0.at(2)[1] - w0.at(3)[1], 0.2f, 1e-4f);
  EXPECT_EQ(egg4[0].second, 2);
  EXPECT_EQ(egg4[1].second, 3);
  EXPECT_EQ(egg4[2].second, 4);
  EXPECT_EQ(egg4[3].second, 1);
  EXPECT_EQ(egg4[1].first - egg4[0].first, 41);
  EXPECT_EQ(egg4[2].first - egg4[1].first, 60);
  EXPECT_EQ(egg4[3].first - egg4[2].first, 23);
}

}  // namespace foes_test
}  // namespace
