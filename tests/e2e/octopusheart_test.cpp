// The chute's spitter and its amoeba, and the giant octopus's catch and
// whip, through the program: the launch, push and burst frames and their
// repetition run to run, and the whip's steps with the player's messages.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "e2e/zuvorun.h"
#include "support/companionworld.h"

namespace {
namespace octopusheart_test {

using namespace e2e;
using cw::I;
using cw::N;

namespace {

ZuvoRun RunLevel(const std::string &name, const std::string &world, int frames) {
  std::string disc = MakeDisc(name, "#start\none\n#levels\nOne:one\n", "level one\n" + world);
  return RunZuvo(disc, {}, frames);
}

std::string Brick(int id, float x, float y, float z, const std::string &inside = "") {
  return "  child VKBrick " + I(id) + "\n    flags 0x12\n    prop VKBrick.mtx at " + N(x) + " " + N(y) + " " + N(z) +
         "\n" + inside + "  end\n";
}

// The player 10/11 at (0, 0, 8); the spitter 51 on 50, active from the
// start, with its mouth 20 and bubble brick 22 at the origin and the
// destination 21 at (0, 0, 10); the pool 30 with the amoeba 31 (its brick
// 32, bubble 33).
std::string Chute() {
  return "world VKWorld 1\n  flags 0x12\n  child VKCamera 2\n    flags 0x32\n    prop VKBrick.mtx at 0 5 -30\n  end\n" +
         cw::Player(0, 0, 8, 0) + Brick(20, 0, 0, 0) + Brick(21, 0, 0, 10) + Brick(22, 0, 0, 0) +
         "  child VKBrick 30\n    flags 0x12\n    act PChuteAmoeba 31\n" + cw::Prop("PChuteAmoeba", "m_AmoebaID id 32") +
         cw::Prop("PChuteAmoeba", "m_OxigenID id 33") + "    end\n  end\n" + Brick(32, 0, 0, 0) + Brick(33, 0, 0, 0) +
         "  child VKBrick 50\n    flags 0x12\n    act PChutePoe 51\n      flags 0x2\n" +
         cw::Prop("PChutePoe", "m_PosID id 20") + cw::Prop("PChutePoe", "m_DestID id 21") +
         cw::Prop("PChutePoe", "m_BubbleID id 22") + cw::Prop("PChutePoe", "m_ContainerID id 30") +
         "    end\n  end\nend\n";
}

// The octopus 20 (act 21, skinned model 22 of the 133-bone skeleton) with
// frozen arms, and the player 1.0 above the tip of arm 1.
std::string Octopus() {
  const float bx = -1.14f, bz = 2.76f, len = std::sqrt(bx * bx + bz * bz);
  float tx = bx, tz = bz;
  for (int i = 0; i < 23; i++) tx += bx / len, tz += bz / len;
  return "texture skin dolphin size 16 8\nmaterial dolphin texture skin\nmesh dolphin dolphin material dolphin\n"
         "skeleton octo octopus\n"
         "world VKWorld 1\n  flags 0x12\n  child VKCamera 2\n    flags 0x32\n    prop VKBrick.mtx at 0 5 -60\n  end\n" +
         cw::Player(tx, 1.0f, tz, 0) +
         "  child TRActor 20\n    flags 0x12\n    act Octopus 21\n      flags 0x2\n" +
         cw::Prop("Octopus", "maxax int 0") + cw::Prop("Octopus", "maxay int 0") +
         cw::Prop("Octopus", "skubi1 real 0.5") + cw::Prop("Octopus", "skubi2 real 0.05") +
         "    end\n    child VKSkeletonModel 22\n      flags 0x12\n"
         "      prop VKModel.m_3dModelID resource GMDL \"dolphin\" \"\"\n"
         "      prop VKSkeletonModel.m_idSkel resource SKEL \"octo\" \"\"\n    end\n  end\nend\n";
}

}  // namespace

// The spit: the amoeba leaves in frame 35, the push reaches the player from
// frame 40; the amoeba is carried, drifts and bursts; two runs agree line
// for line on the amoeba's launch, states and burst.
TEST(OctopusHeartThroughTheProgram, ChuteSpitAndBurstRepeat) {
  std::vector<std::string> runs[2];
  for (int n = 0; n < 2; n++) {
    ZuvoRun run = RunLevel(n ? "chute_b" : "chute_a", Chute(), 500);
    ASSERT_EQ(run.result.status, 0) << run.result.out << run.result.err;
    // The spitter runs from the level's first frame: its 35th.
    const int launch = FrameOf(run.game, "amoeba 31 launched by 51");
    EXPECT_EQ(launch, 35) << Lines(run.game);
    EXPECT_GE(Find(run.msgs, "msg frame " + I(launch + 5) + " 'CURR' to 10 "), 0) << Lines(run.msgs);
    EXPECT_LT(Find(run.msgs, "msg frame " + I(launch + 4) + " 'CURR'"), 0);
    ASSERT_GE(Find(run.game, "amoeba 31 bursts at"), 0) << Lines(run.game);
    for (const std::string &l : Select(run.game, "amoeba 31 ")) runs[n].push_back(l);
    for (const std::string &l : Select(run.states, "state frame ")) runs[n].push_back(l);
  }
  EXPECT_EQ(runs[0], runs[1]);
}

// The catch in the first frame ('DAMG' 3, 'CTL0', 'STOP' to the player),
// the whip's steps in order, and 'CTL1' in the frame the throw reaches
// 110.
TEST(OctopusHeartThroughTheProgram, OctopusCatchAndWhip) {
  ZuvoRun run = RunLevel("octopus", Octopus(), 220);
  ASSERT_EQ(run.result.status, 0) << run.result.out << run.result.err;
  // The catch in the octopus's first frame.
  const int first = Find(run.msgs, "msg frame ");
  ASSERT_GE(first, 0);
  const std::string frame = run.msgs[(size_t)first].substr(0, run.msgs[(size_t)first].find(" '"));
  EXPECT_GE(Find(run.msgs, frame + " 'DAMG' to 10 by 10 words 3 "), 0) << Lines(run.msgs);
  EXPECT_GE(Find(run.msgs, frame + " 'CTL0' to 10 "), 0);
  EXPECT_GE(Find(run.msgs, frame + " 'STOP' to 10 "), 0);
  std::vector<int> named;
  int end = -1;
  for (const std::string &l : Select(run.states, "state frame ")) {
    if (l.find("Octopus 21 rantstate ") == std::string::npos) continue;
    const int v = std::atoi(l.c_str() + l.find("-> ") + 3);
    if (v == 110) end = std::atoi(l.c_str());
    if (!(v > 40 && v < 50) && !(v > 100 && v < 110)) named.push_back(v);
    if (v == 0) break;
  }
  EXPECT_EQ(named, (std::vector<int>{1, 3, 10, 11, 12, 13, 40, 50, 5, 100, 110, 0}));
  ASSERT_GT(end, 0);
  EXPECT_GE(Find(run.msgs, "msg frame " + I(end) + " 'CTL1' to 10 "), 0) << end << Lines(run.msgs);
}

}  // namespace octopusheart_test
}  // namespace
