// The machine-country stage through the program: the stage script on stage
// 11 replays the story of the progress word its level carries (no stored
// word): after the alarm its dialogues +8 and +9 and tasks 0 to 9; with
// the alarm due and no alarm shark it ends the alarm in its first frame.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e/effectdisc.h"

namespace {
namespace mcountry_test {

using namespace e2e;

// The stage 11 with the task manager 4 (tasks 0 to 9 on brick 3), the
// dialogue stand-in 7 and the game state 5 (first dialogue 10, progress
// `word`) with the stage script 6.
std::string Stage(int word) {
  return "general\nworld VKWorld 1\n  flags 0x12\n  prop VKWorld.m_stage int 11\n"
         "  child VKCamera 2\n    flags 0x32\n  end\n"
         "  child VKBrick 3\n    flags 0x12\n" +
         fx::Act("XQTaskMan", 4, "      prop XQTaskMan.m_posbrick ints 3 3 3 3 3 3 3 3 3 3\n") + "  end\n" +
         "  child VKBrick 8\n    flags 0x12\n" + fx::Act("TRTestDialog", 7, "      prop TRTestDialog.m_Actors int 40\n") +
         "  end\n  child JQGameState 5\n    flags 0x12\n    prop JQGameState.m_firstdialact int 10\n"
         "    prop JQGameState.m_flags int " + std::to_string(word) + "\n" +
         fx::Act("JQStageMcountryAct", 6) + "  end\nend\n";
}

// The alarm over: dialogues +8 and +9 asked for in the first frame (the
// second refused while the first runs), tasks 0 to 9 done, no alarm.
TEST(McountryRun, AlarmOverReplaysItsStory) {
  fx::Records r;
  ZuvoRun run;
  fx::Shots(fx::Disc("mcountryover", fx::Level(Stage(0x201), r)), {2}, 5, &run);
  EXPECT_EQ(run.result.status, 0);
  EXPECT_EQ(FramesOf(run, "dialogue 18 (level 8)"), (std::vector<int>{1})) << Lines(run.game);
  EXPECT_EQ(FramesOf(run, "dialogue 19 (level 9)"), (std::vector<int>{1}));
  EXPECT_EQ(Select(run.game, "task 9 done").size(), 1u) << Lines(run.game);
  EXPECT_TRUE(FramesOf(run, "JQStageMcountryAct 6: alarm").empty());
}

// The alarm due without sharks: over at once, in the first frame.
TEST(McountryRun, AlarmWithoutSharksEndsAtOnce) {
  fx::Records r;
  ZuvoRun run;
  fx::Shots(fx::Disc("mcountryalarm", fx::Level(Stage(0x200), r)), {2}, 5, &run);
  EXPECT_EQ(run.result.status, 0);
  EXPECT_EQ(FramesOf(run, "JQStageMcountryAct 6: alarm with 0 sharks"), (std::vector<int>{1})) << Lines(run.game);
  EXPECT_EQ(FramesOf(run, "JQStageMcountryAct 6: alarm over"), (std::vector<int>{1}));
  EXPECT_EQ(FramesOf(run, "dialogue 19 (level 9)"), (std::vector<int>{1}));
}

}  // namespace mcountry_test
}  // namespace
