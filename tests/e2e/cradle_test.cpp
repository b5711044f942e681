// The cradle fish and the crawler through the program: the brood of 20
// released and back in the mouth; the invisible player in front swallowed,
// ridden to a gate held shut until the guard lifts it 18 units in 60
// frames, then to the end of the path ('AIN1' and the push of the fish's
// Z axis times 2); the ride taken up in stage 10; the refusals of a fish
// without path or prototype (one "game:" line, a clean exit); the crawler
// that takes air from a player under it only while it smokes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "e2e/zuvorun.h"
#include "support/cradleworld.h"

namespace {
namespace cradle_test {

using namespace e2e;

using cradw::Body;
using cradw::I;
using cradw::kSkin;
using cradw::N;
using cradw::Sphere;

// The stand-in player 10/11 at (0, 0, z).
std::string Player(float z, int invisible, float air = 0) {
  return "  child TRActor 10\n    flags 0x812\n    prop VKBrick.mtx at 0 0 " + N(z) + "\n" + Sphere(2, 0, 1.0f) +
         "    act VKTestStandIn 11\n      flags 0x2\n      prop VKTestPlayer.m_ArgWords int 3\n"
         "      prop VKTestStandIn.m_Invisible int " + I(invisible) + "\n      prop VKTestStandIn.m_Air real " +
         N(air) + "\n    end\n  end\n";
}

// The fish 20 (act 21, body 22: a sphere attacking 0x800, sensed in 2),
// the path 30 and the brood prototype 40.
std::string Fish(const std::string &props, int pathid = 30, int proto = 40) {
  return "  child VKBrick 20\n    flags 0x12\n    prop VKBrick.mtx at 0 0 0\n"
         "    act JXCraddleFish 21\n      flags 0x2\n      prop JXCraddleFish.pathid id " + I(pathid) +
         "\n      prop JXCraddleFish.fproto id " + I(proto) + "\n" + props + "    end\n" +
         Body(22, Sphere(0x800, 2, 1.5f, 21)) + "  end\n"
         "  child VKPath 30\n    flags 0x12\n    prop VKPath.m_Points vects 0 0 8 0 0 30\n  end\n" +
         cradw::BroodProto();
}

ZuvoRun RunStage(const std::string &name, const std::string &world, int frames) {
  const std::string level = "level stage\ngeneral\n" + std::string(kSkin) + world;
  return RunZuvo(MakeDisc(name, "#start\nstage\n#levels\nStage:stage\n", level), {}, frames);
}

int CountOf(const std::vector<std::string> &lines, const std::string &part) {
  int n = 0;
  for (const std::string &l : lines) n += l.find(part) != std::string::npos;
  return n;
}

// The brood: 20 clones out when the rest ends, all back in the mouth while
// the fish waits, and the fish roams again before its wait runs out.
TEST(CradleE2E, BroodOfTwentyReturns) {
  const ZuvoRun run = RunStage("brood",
                               "world VKWorld 1\n  flags 0x12\n" + Player(200, 0) +
                                   Fish("      prop JXCraddleFish.fnum int 20\n") + "end\n",
                               600);
  ASSERT_EQ(run.result.status, 0) << run.result.err;
  const auto states = StateChangesOf(run, "JXCraddleFish 21 state");
  ASSERT_GE(states.size(), 3u) << Lines(run.states);
  EXPECT_EQ(states[0].second, 1);
  EXPECT_EQ(states[1].second, 2);
  EXPECT_EQ(states[2].second, 0);
  EXPECT_EQ(states[1].first - states[0].first, 150);
  EXPECT_LT(states[2].first - states[1].first, 250);
  const int out = FindInFrame(run.game, "JXCraddleFish 21 releases 20 brood", states[0].first);
  EXPECT_GE(out, 0) << Lines(run.game);
  EXPECT_EQ(CountOf(run.game, "leaves: home in the mother"), 20);
  EXPECT_EQ(CountOf(run.game, "leaves:"), 20);
}

// The swallow, the gate and the ride's end. The fish stands still facing
// the player ("speed" and "rotaccel" 0) until it carries.
TEST(CradleE2E, InvisiblePlayerIsSwallowedHeldAtTheGateAndSpatOut) {
  const std::string gate = "  child VKBrick 50\n    flags 0x812\n    prop VKBrick.mtx at 0 0 12\n" +
                           Sphere(0, 0x800, 1.0f) + "    act VKTestWatch 51\n      flags 0x2\n    end\n  end\n" +
                           cradw::Guard(21);
  const ZuvoRun run = RunStage("ride",
                               "world VKWorld 1\n  flags 0x12\n" + Player(2, 1) +
                                   Fish("      prop JXCraddleFish.fnum int 0\n      prop JXCraddleFish.speed real 0\n"
                                        "      prop JXCraddleFish.rotaccel real 0\n") +
                                   gate + "end\n",
                               500);
  ASSERT_EQ(run.result.status, 0) << run.result.err;
  const int swallow = FrameOf(run.game, "JXCraddleFish 21 swallows the player");
  ASSERT_GT(swallow, 0) << Lines(run.game);
  EXPECT_EQ(CountOf(run.msgs, "'CTL0' to 10"), 1);
  EXPECT_EQ(CountOf(run.msgs, "'AIN0' to 10"), 1);
  const int held = FrameOf(run.game, "JXCraddleFish 21 waits at a gate");
  const int open = FrameOf(run.game, "JQHalorAct 61 has opened the gate");
  ASSERT_GT(held, swallow);
  ASSERT_GT(open, held);
  EXPECT_EQ(open - held, 62);  // the guard sees it next frame, lifts 60 frames, then tells
  const auto g = WatchPositions(run, 51);
  ASSERT_TRUE(g.count(held) && g.count(open));
  EXPECT_NEAR(g.at(open)[1] - g.at(held)[1], 18.0f, 1e-3f);
  // The player rides along: its positions follow the fish forward.
  float zHeld = 0, zEnd = 0;
  for (const std::string &l : Select(run.game, "standin 11 frame ")) {
    int f;
    float x, y, z;
    if (sscanf(l.c_str(), "%d pos %f %f %f", &f, &x, &y, &z) != 4) continue;
    if (f == held + 30) zHeld = z;
    zEnd = z;
  }
  EXPECT_GT(zEnd, zHeld + 5.0f);
  const int end = FrameOf(run.game, "JXCraddleFish 21 spits the player out");
  ASSERT_GT(end, open);
  EXPECT_EQ(CountOf(run.msgs, "'AIN1' to 10"), 1);
  const int push = Find(run.msgs, "msg frame " + I(end) + " 12 to 10");
  ASSERT_GE(push, 0) << Lines(run.msgs);
  float x = 9, y = 9, z = 9;
  const size_t w = run.msgs[push].find("words ");
  ASSERT_EQ(sscanf(run.msgs[push].c_str() + w + 6, "%f %f %f", &x, &y, &z), 3) << run.msgs[push];
  EXPECT_NEAR(x, 0.0f, 1e-3f);
  EXPECT_NEAR(y, 0.0f, 1e-3f);
  EXPECT_NEAR(z, 2.0f, 1e-3f);
}

// Game-state bit 0x40000 in stage 10: the fish starts in state 3 with the
// player in its mouth ('CTL0', 'AIN0') and ends the ride as usual.
TEST(CradleE2E, RideFlagInStageTenStartsCarrying) {
  const ZuvoRun run = RunStage("stage10",
                               "world VKWorld 1\n  flags 0x12\n  prop VKWorld.m_stage int 10\n"
                               "  child JQGameState 5\n    flags 0x12\n    prop JQGameState.m_flags int 0x40000\n"
                               "  end\n" + Player(3, 0) +
                                   Fish("      prop JXCraddleFish.rotaccel real 0\n") + "end\n",
                               200);
  ASSERT_EQ(run.result.status, 0) << run.result.err;
  EXPECT_GE(Find(run.game, "JXCraddleFish 21 carries the player on"), 0) << Lines(run.game);
  const auto states = StateChangesOf(run, "JXCraddleFish 21 state");
  ASSERT_GE(states.size(), 2u) << Lines(run.states);
  EXPECT_EQ(states[0].second, 3);
  EXPECT_EQ(states[1].second, 0);
  EXPECT_EQ(CountOf(run.msgs, "'CTL0' to 10"), 1);
  EXPECT_EQ(CountOf(run.msgs, "'AIN1' to 10"), 1);
}

// A fish without its path or its prototype: one "game:" line each, the
// program runs on and ends cleanly.
TEST(CradleE2E, MissingPathOrPrototypeRefuses) {
  const ZuvoRun run = RunStage("refuse",
                               "world VKWorld 1\n  flags 0x12\n" + Player(50, 0) + Fish("", 999) +
                                   "  child VKBrick 70\n    flags 0x12\n"
                                   "    act JXCraddleFish 71\n      flags 0x2\n      prop JXCraddleFish.pathid id 30\n"
                                   "      prop JXCraddleFish.fproto id 998\n    end\n" + Body(72) + "  end\nend\n",
                               30);
  EXPECT_EQ(run.result.status, 0) << run.result.err;
  EXPECT_EQ(CountOf(run.game, "JXCraddleFish 21: \"pathid\" names no path with points: deactivated"), 1)
      << Lines(run.game);
  EXPECT_EQ(CountOf(run.game, "JXCraddleFish 71: \"fproto\" names no brick: deactivated"), 1);
  EXPECT_TRUE(StateChangesOf(run, "JXCraddleFish 21 state").empty());
}

// The crawler above the pipe 30 and a player under it: it rears up and
// smokes 70 frames, taking air in each but the last; a player elsewhere
// loses none.
TEST(CradleE2E, CrawlerTakesAirOnlyUnderItWhileSmoking) {
  auto level = [](float py) {
    return "world VKWorld 1\n  flags 0x12\n"
           "  child TRActor 10\n    flags 0x12\n    prop VKBrick.mtx at 0 " + N(py) + " 0\n"
           "    act VKTestStandIn 11\n      flags 0x2\n      prop VKTestStandIn.m_Air real 100\n    end\n  end\n"
           "  child VKBrick 30\n    flags 0x12\n  end\n"
           "  child JXParticle 40\n    flags 0x10\n    prop VK3dSprite.m_MaterialID resource GMAT \"spark\" \"\"\n"
           "  end\n"
           "  child VKBrick 20\n    flags 0x12\n"
           "    act JXMcsiga 21\n      flags 0x2\n      prop JXMcsiga.brickid id 30\n"
           "      prop JXMcsiga.fustid id 40\n      prop JXMcsiga.farokcsont ints 1 2 3\n    end\n" +
           Body(22) + "  end\nend\n";
  };
  const ZuvoRun under = RunStage("crawlunder", level(2), 150);
  ASSERT_EQ(under.result.status, 0) << under.result.err;
  const auto states = StateChangesOf(under, "JXMcsiga 21 state");
  ASSERT_GE(states.size(), 3u) << Lines(under.states);
  EXPECT_EQ(states[0].second, 3);
  EXPECT_EQ(states[1].second, 4);
  EXPECT_EQ(states[2].second, 3);  // still under it when the smoke ends
  EXPECT_EQ(states[2].first - states[1].first, 70);
  std::vector<int> drains;  // those of the first smoke
  for (int f : FramesOf(under, "JXMcsiga 21 smokes the player"))
    if (f <= states[2].first) drains.push_back(f);
  ASSERT_EQ(drains.size(), 69u);
  EXPECT_EQ(drains.front(), states[1].first + 1);
  EXPECT_EQ(drains.back(), states[2].first - 1);
  EXPECT_GE(Find(under.game, "JXMcsiga 21 smokes the player: air 31 "), 0);
  const ZuvoRun away = RunStage("crawlaway", level(40), 150);
  ASSERT_EQ(away.result.status, 0) << away.result.err;
  EXPECT_TRUE(FramesOf(away, "JXMcsiga 21 smokes the player").empty());
  for (const auto &s : StateChangesOf(away, "JXMcsiga 21 state")) EXPECT_NE(s.second, 3);
}

}  // namespace cradle_test
}  // namespace
