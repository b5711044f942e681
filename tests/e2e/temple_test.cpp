// The temple level's creatures and devices through the program: a sonar
// from 41 away starts a prisoner's talk at once with the talk camera and
// the player stopped, and the end of the 60-frame talk gives the control
// back and reports the task; the harnessed player's sonar brings the lift
// out and a second one opens it; the temple scene waits while the
// prisoners are not at the temple. Every run ends with status 0.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e/zuvorun.h"
#include "support/acts/seakit.h"

namespace {
namespace temple_test {

using namespace e2e;

namespace {

std::string Disc(const std::string &name, const std::string &level) {
  return MakeDisc(name, "#start\nstage\n#levels\nStage:stage\n", level);
}

int Count(const std::vector<std::string> &lines, const std::string &part) {
  int n = 0;
  for (const std::string &l : lines)
    if (l.find(part) != std::string::npos) n++;
  return n;
}

}  // namespace

// The prisoner 20 hears the sonar of frame 3 from 41 away: in that frame it
// talks (19) with the player stopped ('STOP', 'CTL0', 'AIN0', 17 in that
// order); the 60-frame talk ends and gives the control back ('CTL1',
// 'AIN1') with task 0 done. The lift 61 is called out by the sonar of frame
// 5 (the harness is on), is out 100 frames later and opens on the sonar of
// frame 110. The temple scene 41 waits: no prisoner is at the temple.
TEST(TempleThroughTheProgram, TalkLiftAndTempleScene) {
  const std::string level =
      "level stage\ngeneral\n"
      "texture skin dolphin size 16 8\nmaterial dolphin texture skin\nmesh victim dolphin material dolphin\n"
      "skeleton victim dolphin keys 36\n"
      "world VKWorld 1\n  flags 0x12\n"
      "  child VKCamera 2\n    flags 0x32\n    prop VKBrick.mtx at 0 0 -30\n  end\n"
      "  child VKCamera 30\n    flags 0x12\n    prop VKBrick.mtx at 0 5 -10\n    prop VKCamera.m_nRatio int 0\n"
      "  end\n"
      "  child TRActor 10\n    flags 0x12\n    act VKTestStandIn 11\n      flags 0x2\n"
      "      prop VKTestPlayer.m_ArgWords int 4\n    end\n  end\n"
      "  child JQGameState 5\n    flags 0x12\n    prop JQGameState.m_firstdialact int 2\n"
      "    prop JQGameState.m_hamon int 1\n"
      "    act XQTaskMan 6\n      flags 0x2\n      prop XQTaskMan.m_posbrick ints 5 5 5 5 5 5 5 5 5 5 5 5 5 5\n"
      "    end\n  end\n"
      "  child VKBrick 7\n    flags 0x12\n    act TRTestDialog 8\n      flags 0x2\n"
      "      prop TRTestDialog.m_Actors int 24\n      prop TRTestDialog.m_Frames int 60\n    end\n  end\n"
      "  child TRActor 20\n    flags 0x12\n    prop VKBrick.mtx at 0 0 41\n"
      "    act JQVictimAct 21\n      flags 0x2\n      prop JQVictimAct.m_dialact int 3\n"
      "      prop JQVictimAct.m_cam2 id 30\n    end\n"
      "    child VKSkeletonModel 22\n      flags 0x12\n      prop VKModel.m_3dModelID resource GMDL \"victim\" \"\"\n"
      "      prop VKSkeletonModel.m_idSkel resource SKEL \"victim\" \"\"\n    end\n  end\n"
      "  child VKBrick 60\n    flags 0x12\n    prop VKBrick.mtx at 0 0 200\n"
      "    child TRActor 61\n      flags 0x12\n      act JQLiftAct 62\n        flags 0x2\n      end\n    end\n"
      "  end\n"
      "  child VKBrick 40\n    flags 0x12\n    act JQStageTempleAct 41\n      flags 0x2\n"
      "      prop JQStageTempleAct.m_cam id 30\n    end\n  end\n" +
      TRTestSeaSenderText(50, 0, 20, 3) + TRTestSeaSenderText(52, 0, 61, 5) + TRTestSeaSenderText(54, 0, 61, 110) +
      "end\n";
  ZuvoRun run = RunZuvo(Disc("temple", level), {}, 130);
  EXPECT_EQ(run.result.status, 0) << run.result.err;
  EXPECT_EQ(Count(run.states, "state frame 3 JQVictimAct 21 m_state 8 -> 19"), 1) << Lines(run.states);
  const int stop = FindInFrame(run.game, "player message 'STOP'", 3);
  ASSERT_GE(stop, 0) << Lines(run.game);
  const int ctl0 = FindInFrame(run.game, "player message 'CTL0'", 3, stop);
  const int ain0 = FindInFrame(run.game, "player message 'AIN0'", 3, ctl0);
  const int level17 = FindInFrame(run.game, "player message 17 ", 3, ain0);
  EXPECT_GE(ctl0, 0);
  EXPECT_GE(ain0, 0);
  EXPECT_GE(level17, 0);
  const int ended = Find(run.game, "talk actor 3 ends");
  ASSERT_GE(ended, 0) << Lines(run.game);
  EXPECT_GE(Find(run.game, "player message 'CTL1'", ended), 0);
  EXPECT_GE(Find(run.game, "player message 'AIN1'", ended), 0);
  EXPECT_GE(Find(run.game, "task 0 done"), 0);
  EXPECT_EQ(Count(run.states, "state frame 5 JQLiftAct 62 m_state 5 -> 6"), 1) << Lines(run.states);
  EXPECT_EQ(Count(run.states, "state frame 105 JQLiftAct 62 m_state 6 -> 0"), 1) << Lines(run.states);
  EXPECT_EQ(Count(run.states, "state frame 110 JQLiftAct 62 m_state 0 -> 1"), 1) << Lines(run.states);
  EXPECT_EQ(Count(run.states, "JQStageTempleAct 41 m_state 0 -> 1"), 0);
}

}  // namespace temple_test
}  // namespace
