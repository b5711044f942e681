// The flying carrier, the stage-bound squid and the generator's switches
// through the program: a sonar from 31 units left unanswered and one from
// 20 starting the ride (control taken, the swoop with 'STOP' every frame,
// the carry along three points, control given back, the creature gone); a
// squid of stage value 0 falling 60 frames and going; the energy and fan
// switches thrown by sonar, with their objects and without them. Every run
// ends with status 0.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e/zuvorun.h"

namespace {
namespace carrier_test {

using namespace e2e;

namespace {

std::string I(int v) { return std::to_string(v); }

const char kAssets[] =
    "texture grey solid size 8 8 color 0.5 0.5 0.5\nmaterial grey texture grey\n"
    "mesh body chain bones 30 length 0.5 material grey\nskeleton body chain bones 30 length 0.5 keys 1230\n"
    "soundbank gen\n  sound hum synth ping seconds 0.05\nend\nsfx hum gen hum\n";

std::string Body(int id) {
  return "    child VKSkeletonModel " + I(id) + "\n      flags 0x12\n"
         "      prop VKModel.m_3dModelID resource GMDL \"body\" \"\"\n"
         "      prop VKSkeletonModel.m_idSkel resource SKEL \"body\" \"\"\n    end\n";
}

// A sender of 'SONR' without payload to `target` in frame `frame`.
std::string Sonar(int id, int target, int frame) {
  return "  child VKBrick " + I(id) + "\n    flags 0x12\n    act TRTestSend " + I(id + 1) +
         "\n      flags 0x2\n      prop TRTestSend.m_nFrame int " + I(frame) +
         "\n      prop TRTestSend.m_Code text \"SONR\"\n      prop TRTestSend.m_Target id " + I(target) +
         "\n    end\n  end\n";
}

std::string Store(int state0, int state1) {
  return "  child VKBrick 75\n    flags 0x12\n    act QVStageProcess 76\n      flags 0x2\n"
         "      prop QVStageProcess.m_state0 int " + I(state0) + "\n      prop QVStageProcess.m_state1 int " +
         I(state1) + "\n    end\n  end\n";
}

ZuvoRun RunLevel(const std::string &name, const std::string &world, int frames) {
  const std::string level = "level stage\ngeneral\n" + std::string(kAssets) + "world VKWorld 1\n  flags 0x12\n" +
                            "  child VKCamera 2\n    flags 0x32\n    prop VKBrick.mtx look 0 200 -100 0 0 60\n  end\n" +
                            world + "end\n";
  ZuvoRun run = RunZuvo(MakeDisc(name, "#start\nstage\n#levels\nStage:stage\n", level), {}, frames);
  EXPECT_EQ(run.result.status, 0) << run.result.out << run.result.err;
  return run;
}

int CountOf(const std::vector<std::string> &lines, const std::string &prefix) {
  int n = 0;
  for (const std::string &l : lines) n += l.rfind(prefix, 0) == 0;
  return n;
}

// The frame of the first state line "state frame F NAME" that ends with
// `change` ("m_state 0 -> 1"); -1 when none.
int StateFrame(const ZuvoRun &run, const std::string &name, const std::string &change) {
  for (const std::string &l : run.states) {
    if (l.find(" " + name + " ") == std::string::npos || l.size() < change.size() ||
        l.compare(l.size() - change.size(), change.size(), change) != 0)
      continue;
    return std::stoi(l.substr(std::string("state frame ").size()));
  }
  return -1;
}

}  // namespace

// The player stands 31 units from the carrier, then swims to 20 units, then
// on along the path 5 to (0, -30, 125), where it looks along -x: its x axis
// +z puts the approach point on the perched carrier. A sonar in frame 2
// goes unanswered, one in frame 12 starts the ride.
TEST(CarrierDisc, SonarWakesTheCarrierThatCarriesThePlayerAndGoes) {
  const std::string world =
      Store(1, 1) +
      "  child VKPath 5\n    flags 0x12\n    prop VKPath.m_Points vects 0 0 31 0 0 20 0 0 20 5 -30 125 0 -30 125\n"
      "  end\n"
      "  child TRActor 10\n    flags 0x12\n    prop VKBrick.mtx at 0 0 31\n"
      "    act VKTestStandIn 11\n      flags 0x2\n      prop VKTestPlayer.m_ArgWords int 1\n"
      "      prop VKTestStandIn.m_idPath id 5\n      prop VKTestStandIn.m_nStep int 240\n    end\n  end\n"
      "  child VKBrick 50\n    flags 0x12\n    act JXGriff 51\n      flags 0x2\n"
      "      prop JXGriff.felvevoid id 60\n      prop JXGriff.lerakopath id 61\n      prop JXGriff.rephelyid id 62\n"
      "      prop JXGriff.footvect vect 0 2 0\n      prop JXGriff.rotaccel real 0.01\n    end\n" +
      Body(52) +
      "  end\n"
      "  child VKBrick 60\n    flags 0x10\n    prop VKBrick.mtx at 0 -33 0\n  end\n"
      "  child VKPath 61\n    flags 0x10\n    prop VKBrick.mtx at 0 -30 130\n"
      "    prop VKPath.m_Points vects 0 0 0 0 0 10 0 0 20\n  end\n"
      "  child VKBrick 62\n    flags 0x10\n    prop VKBrick.mtx at 0 -30 200\n  end\n" +
      Sonar(80, 50, 2) + Sonar(82, 50, 12);
  ZuvoRun run = RunLevel("griffride", world, 900);
  const int far = Find(run.msgs, "msg frame 2 'SONR' to 50 by 50");
  const int near = Find(run.msgs, "msg frame 12 'SONR' to 50 by 50");
  ASSERT_GE(far, 0) << Lines(run.msgs);
  ASSERT_GE(near, 0) << Lines(run.msgs);
  EXPECT_NE(run.msgs[(size_t)far].find("-> -1"), std::string::npos) << run.msgs[(size_t)far];
  EXPECT_NE(run.msgs[(size_t)near].find("-> 0"), std::string::npos) << run.msgs[(size_t)near];
  const int ctl0 = Find(run.game, "player message 'CTL0'");
  const int pick = Find(run.game, "JXGriff 51 picks up the player");
  const int let = Find(run.game, "JXGriff 51 lets the player go");
  const int ctl1 = Find(run.game, "player message 'CTL1'");
  const int gone = Find(run.game, "JXGriff 51 leaves");
  ASSERT_GE(ctl0, 0) << Lines(run.game);
  EXPECT_GE(Find(run.game, "player message 'AIN0'"), 0);
  ASSERT_GT(pick, ctl0) << Lines(run.states);
  ASSERT_GT(let, pick);
  EXPECT_GT(ctl1, pick);
  EXPECT_GE(Find(run.game, "player message 'AIN1'"), 0);
  EXPECT_GT(gone, let);
  // The swoop and the carry stop the player every frame.
  const int swoop = StateFrame(run, "JXGriff 51", "state 4 -> 5");
  const int away = StateFrame(run, "JXGriff 51", "state 6 -> 3");
  ASSERT_GT(swoop, 0);
  ASSERT_GT(away, swoop);
  EXPECT_EQ(CountOf(run.game, "player message 'STOP'"), away - swoop) << Lines(run.states);
  EXPECT_EQ(CountOf(run.game, "player message 'CTL1'"), 1);
}

// A squid of stage value 0 falls at activation and is gone after 60 frames;
// one without a body refuses; the run ends well.
TEST(CarrierDisc, StageZeroSquidFallsSixtyFramesAndGoes) {
  const std::string world =
      Store(0, 0) + "  child TRActor 10\n    flags 0x12\n    prop VKBrick.mtx at 0 0 40\n"
                    "    act VKTestStandIn 11\n      flags 0x2\n    end\n  end\n"
                    "  child VKBrick 50\n    flags 0x12\n    act JXKalmar 51\n      flags 0x2\n    end\n" +
      Body(52) + "  end\n  child VKBrick 53\n    flags 0x12\n    act JXKalmar 54\n      flags 0x2\n    end\n  end\n";
  ZuvoRun run = RunLevel("kalmarfall", world, 70);
  EXPECT_EQ(StateFrame(run, "JXKalmar 51", "state 0 -> 2"), 1) << Lines(run.states);
  EXPECT_GE(Find(run.game, "JXKalmar 51 sank away in frame 60"), 0) << Lines(run.game);
  EXPECT_GE(Find(run.game, "JXKalmar 54: no skeleton model as the first child: deactivated"), 0);
}

// The energy switch 21 and the fan switch 31 thrown on by sonar in frame 3
// and off in frame 40; a second pair 41, 51 has no energy brick and no
// current brick; a device 61 has no switch act behind it.
TEST(CarrierDisc, GeneratorSwitchesFollowTheirSwitches) {
  auto switchBrick = [](int id, const std::string &device) {
    return "  child TRActor " + I(id - 1) + "\n    flags 0x12\n" + device + "    act JQSwitcherAct " + I(id + 1) +
           "\n      flags 0x2\n      prop JQSwitcherAct.m_mode int 2\n    end\n  end\n";
  };
  auto energy = [](int id, int e) {
    return "    act JQHWGkapcsAct " + I(id) + "\n      flags 0x2\n      prop JQHWGkapcsAct.m_energ id " + I(e) +
           "\n      prop JQHWGkapcsAct.m_zumm id 90\n    end\n";
  };
  auto fan = [](int id, int a) {
    return "    act JQHWGventkapcsAct " + I(id) + "\n      flags 0x2\n      prop JQHWGventkapcsAct.m_aram id " + I(a) +
           "\n      prop JQHWGventkapcsAct.m_venti id 90\n    end\n";
  };
  const std::string world =
      switchBrick(21, energy(21, 100)) + switchBrick(31, fan(31, 110)) + switchBrick(41, energy(41, 999)) +
      switchBrick(51, fan(51, 998)) + "  child TRActor 60\n    flags 0x12\n" + energy(61, 100) + "  end\n" +
      "  child VKBrick 100\n    flags 0x12\n    child VKBrick 101\n      flags 0x12\n      child VKBrick 102\n"
      "        flags 0x12\n      end\n    end\n    child VKBrick 103\n      flags 0x10\n    end\n"
      "    child VKBrick 104\n      flags 0x12\n      act JQFixLight 105\n        prop JQFixLight.colr real 100\n"
      "      end\n      act JQFixLight 106\n        prop JQFixLight.colg real 100\n      end\n    end\n  end\n"
      "  child VKBrick 110\n    flags 0x12\n    child VKBrick 111\n      flags 0x12\n"
      "      act VKDiffMorph 112\n        prop VKDiffMorph.m_Freeze int 1\n        prop VKDiffMorph.m_Speed real 0\n"
      "      end\n      prim VKPrimSphere\n        prop VKPrimSphere.r real 1\n      end\n    end\n"
      "    child QVWhirl2000 113\n      flags 0x10\n      prop VKPath.m_Points vects 0 0 0 10 0 0\n    end\n"
      "    child VKBrick 114\n      flags 0x10\n    end\n  end\n"
      "  child VKSound 90\n    flags 0x12\n    prop VKSound.m_SfxID resource GSFX \"hum\" \"\"\n  end\n" +
      Sonar(200, 20, 3) + Sonar(202, 30, 3) + Sonar(204, 40, 3) + Sonar(206, 50, 3) + Sonar(210, 20, 40) +
      Sonar(212, 30, 40) + Sonar(214, 40, 40) + Sonar(216, 50, 40);
  ZuvoRun run = RunLevel("hwgswitches", world, 120);
  for (int id : {21, 41}) {
    SCOPED_TRACE(id);
    const std::string name = "JQHWGkapcsAct " + I(id);
    const int on = StateFrame(run, name, "m_state 0 -> 1");
    ASSERT_GT(on, 0) << Lines(run.states);
    // The beam's ten steps to its first value above 1 and the ten frames of
    // the lights: on 11 frames after the start.
    EXPECT_EQ(StateFrame(run, name, "m_state 1 -> 2"), on + 11) << Lines(run.states);
    const int off = StateFrame(run, name, "m_state 2 -> 3");
    ASSERT_GT(off, on);
    EXPECT_EQ(StateFrame(run, name, "m_state 3 -> 0"), off + 6);
  }
  const int fanOn = StateFrame(run, "JQHWGventkapcsAct 31", "m_state 0 -> 3");
  ASSERT_GT(fanOn, 0);
  EXPECT_EQ(StateFrame(run, "JQHWGventkapcsAct 31", "m_state 3 -> 2"), fanOn + 20);
  EXPECT_GT(StateFrame(run, "JQHWGventkapcsAct 31", "m_state 2 -> 1"), fanOn + 20);
  EXPECT_GT(StateFrame(run, "JQHWGventkapcsAct 51", "m_state 2 -> 1"), 0);
  EXPECT_GT(StateFrame(run, "JQHWGventkapcsAct 51", "m_state 1 -> 0"), 0);
  EXPECT_GE(Find(run.game, "JQHWGkapcsAct 61: no switch act after it: deactivated"), 0) << Lines(run.game);
}

}  // namespace carrier_test
}  // namespace
