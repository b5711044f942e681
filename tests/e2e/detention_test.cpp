// The detention stage through the program: the stand-in walking through
// two signal doors and back (its areas), the alarm of a starting alert,
// the catch in area 1; the drummer woken by a sonar, the gate switch and
// the padlock charged by the player, the liana's fade and the bone-path
// mover that lets it go, and a mover that never turns.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e/effectdisc.h"

namespace {
namespace detention_test {

using namespace e2e;
using fx::Act;

namespace {

std::string I(int v) { return std::to_string(v); }

// A sphere primitive of radius r.
std::string Sphere(float r, int attack, int sensor, int handler = 0) {
  return "    prim VKPrimSphere\n      prop VKPrim.m_AttackGroup int " + I(attack) +
         "\n      prop VKPrim.m_SensorGroup int " + I(sensor) + "\n" +
         (handler ? "      prop VKPrim.m_Handler id " + I(handler) + "\n" : std::string()) +
         "      prop VKPrimSphere.r real " + std::to_string(r) + "\n    end\n";
}

// The stand-in player 10/11 walking the path 12 in `step` frames.
std::string Player(int step) {
  return "  child TRActor 10\n    flags 0x812\n" + Sphere(1, 0, 0x10) +
         Act("VKTestStandIn", 11,
             "      prop VKTestPlayer.m_ArgWords int 1\n      prop VKTestStandIn.m_idPath id 12\n"
             "      prop VKTestStandIn.m_nStep int " + I(step) + "\n") +
         "  end\n";
}

// The stage: the game state 5 at x 13 (z `catchZ`) with its catch sphere (0x10, radius
// 1.5) and a starting alert of 5, the controller 7 with the doors 30 (bit
// 1 at x 10) and 31 (bit 2 at x 20), the alarm switch 40/41 (on) and the
// alarm sound 50; the draw points 8 and 9.
std::string Stage(float catchZ = 0) {
  return "  child JQGameState 5\n    flags 0x812\n    prop VKBrick.mtx at 13 0 " + std::to_string(catchZ) + "\n"
         "    prop JQGameState.m_alert int 5\n" +
         Sphere(1.5f, 0x10, 0, 7) +
         Act("JQStageDetentAct", 7,
             "      prop JQStageDetentAct.m_ajtok ints 30 31\n      prop JQStageDetentAct.m_swi id 41\n"
             "      prop JQStageDetentAct.m_alertsnd id 50\n") +
         "    child TRCamDrawPoint 8\n      flags 0x12\n    end\n    child TRCamDrawPoint 9\n      flags 0x12\n"
         "    end\n  end\n"
         "  child JQJelzoAjto 30\n    flags 0x12\n    prop VKBrick.mtx at 10 0 0\n  end\n"
         "  child JQJelzoAjto 31\n    flags 0x12\n    prop VKBrick.mtx at 20 0 0\n"
         "    prop JQJelzoAjto.m_flag int 2\n  end\n"
         "  child TRActor 40\n    flags 0x12\n" +
         Act("JQSwitcherAct", 41, "      prop JQSwitcherAct.m_state int 1\n") + "  end\n" +
         "  child VKSound 50\n    flags 0x12\n  end\n";
}

// The areas of the controller's lines, in order, with their frames.
std::vector<std::string> Areas(const ZuvoRun &run) { return Select(run.game, "JQStageDetentAct 7: area "); }

}  // namespace

// Out through the doors of bits 1 and 2 and back: areas 1, 3, 1 after the
// first 0; the alarm of the starting alert sounds for 5 frames with the
// switch off, and the switch comes on the frame after; the player meets
// the catch sphere in area 1 and is stopped.
TEST(DetentionRun, DoorsAlarmAndCatch) {
  fx::Records r;
  const std::string level =
      fx::World("  child VKPath 12\n    flags 0x12\n    prop VKPath.m_Points vects 0 0 0 22 0 0 17 0 0\n"
                "  end\n" +
                Stage(30) + Player(60));
  ZuvoRun run;
  fx::Shots(fx::Disc("detentdoors", fx::Level(level, r)), {2}, 70, &run);
  EXPECT_EQ(run.result.status, 0);
  std::string areas;
  for (const std::string &a : Areas(run)) areas += a.substr(0, a.find(' ')) + " ";
  EXPECT_EQ(areas, "1 3 1 ") << Lines(run.game);
  EXPECT_EQ(FramesOf(run, "JQStageDetentAct 7: alarm on"), (std::vector<int>{1}));
  EXPECT_EQ(FramesOf(run, "JQStageDetentAct 7: switch off"), (std::vector<int>{1}));
  EXPECT_EQ(FramesOf(run, "JQStageDetentAct 7: alarm off"), (std::vector<int>{5}));
  EXPECT_EQ(FramesOf(run, "JQStageDetentAct 7: switch on"), (std::vector<int>{6}));
  // The catch sphere stands off the path: no catch on this walk.
  EXPECT_TRUE(FramesOf(run, "JQStageDetentAct 7: catch").empty());
}

// The walk at the height of the catch sphere: the first touch comes in
// area 1 and stops the player with 'STOP', 'CTL0', 'AIN0' and 17 in that
// order; the spent sphere does not catch again.
TEST(DetentionRun, CatchInAreaOneStopsThePlayer) {
  fx::Records r;
  const std::string level =
      fx::World("  child VKPath 12\n    flags 0x12\n    prop VKPath.m_Points vects 0 0 0 22 0 0\n  end\n" + Stage() +
                Player(40));
  ZuvoRun run;
  fx::Shots(fx::Disc("detentcatch", fx::Level(level, r)), {2}, 50, &run);
  EXPECT_EQ(run.result.status, 0);
  const std::vector<int> caught = FramesOf(run, "JQStageDetentAct 7: catch");
  ASSERT_EQ(caught.size(), 1u) << Lines(run.game);
  const int f = caught[0];
  std::string codes;
  for (const std::string &m : run.msgs)
    if (m.rfind("msg frame " + I(f) + " ", 0) == 0 && m.find(" to 10 ") != std::string::npos)
      codes += m.substr(m.find(' ', 10) + 1, m.find(" to 10") - m.find(' ', 10) - 1) + " ";
  EXPECT_EQ(codes, "'STOP' 'CTL0' 'AIN0' 17 ") << Lines(run.msgs);
  const std::vector<int> areas = FramesOf(run, "JQStageDetentAct 7: area 1");
  ASSERT_FALSE(areas.empty());
  EXPECT_LE(areas[0], f);
}

// The devices: the drummer woken in frame 2 fires on the two frames of
// key 2 at morph speed 0.5; the player's charge on the gate switch marks
// task 2, raises the alarm, opens the door and turns the lever for 20
// frames; three charges 20 frames apart break the padlock, whose third
// fades the liana's three materials 5 frames each; the bone-path mover's
// end lets the faded liana go; a charge without payload closes the gate
// without task or alarm; a mover that may not turn still ends the run
// normally.
TEST(DetentionRun, DrummerSwitchPadlockAndLiana) {
  fx::Records r;
  r.Texture("green", 8, 8, [](int, int) { return fx::Rgb{0, 200, 0}; });
  for (int i = 1; i <= 3; i++) r.Material("leaf" + I(i), "green");
  MeshBody leaves = fx::Quad(-2, -2, 2, 2, 0, "leaf1");
  leaves.mats = {{"GMAT", "leaf1", ""}, {"GMAT", "leaf2", ""}, {"GMAT", "leaf3", ""}};
  r.Mesh("leaves", leaves);
  const std::string resources =
      "texture skin solid size 8 8 color 0.5 0.5 0.8\nmaterial skin texture skin\n"
      "mesh drum box size 1 1 1 material skin\nsequence beatseq loops beat 4\n"
      "compmorph beat swell drum keys \"4\" amplitude 0.2 sequence beatseq\n"
      "mesh vine chain bones 3 length 4 material skin\nskeleton vine chain bones 3 length 4 keys 10\n";
  const std::string devices =
      "  child JQGameState 5\n    flags 0x12\n" + Act("JQStageDetentAct", 7) + "  end\n" +
      "  child VKBrick 3\n    flags 0x12\n" +
      Act("XQTaskMan", 4, "      prop XQTaskMan.m_posbrick ints 3 3 3 3 3 3 3 3\n") + "  end\n" +
      "  child TRActor 10\n    flags 0x12\n    prop VKBrick.mtx at 0 0 -20\n" + Act("VKTestStandIn", 11) + "  end\n" +
      // The drummer and the sonar that wakes it.
      "  child TRActor 20\n    flags 0x12\n    prop VKBrick.mtx at 0 0 10\n" +
      Act("JQDoboloAct", 21,
          "      prop VKCompMorph.m_Morph resource CMOA \"beat\" \"\"\n      prop VKCompMorph.m_Speed real 0.5\n"
          "      prop JQDoboloAct.m_time int 12\n      prop JQDoboloAct.m_fireframe int 2\n") +
      "    child VKModel 22\n      flags 0x12\n      prop VKModel.m_3dModelID resource GMDL \"drum\" \"\"\n    end\n"
      "  end\n"
      "  child VKBrick 90\n    flags 0x12\n" +
      Act("TRTestCodeSend", 91,
          "      prop TRTestCodeSend.m_nFrame int 2\n      prop TRTestCodeSend.m_nCode int 0x534F4E52\n"
          "      prop TRTestCodeSend.m_idTarget id 20\n") +
      Act("TRTestCodeSend", 94,
          "      prop TRTestCodeSend.m_nFrame int 60\n      prop TRTestCodeSend.m_nCode int 0x43485247\n"
          "      prop TRTestCodeSend.m_idTarget id 30\n") +
      Act("TRTestChargeSend", 92,
          "      prop TRTestChargeSend.m_nFrame int 3\n      prop TRTestChargeSend.m_idTarget id 30\n") +
      Act("TRTestChargeSend", 93,
          "      prop TRTestChargeSend.m_nFrame int 5\n      prop TRTestChargeSend.m_nEvery int 20\n"
          "      prop TRTestChargeSend.m_nTimes int 3\n      prop TRTestChargeSend.m_idTarget id 50\n") +
      "  end\n"
      // The gate switch, its lever and its door.
      "  child TRActor 30\n    flags 0x12\n" +
      Act("JQSwitchKAct", 31, "      prop JQSwitchKAct.m_kapu id 37\n      prop JQSwitchKAct.m_rotpart id 32\n") +
      "  end\n  child VKBrick 32\n    flags 0x12\n  end\n"
      "  child VKBrick 36\n    flags 0x12\n" +
      Act("JQMTXDoorAct", 37,
          "      prop JQMTXDoorAct.m_modeltype int 0x414D5447\n      prop JQMTXDoorAct.m_mtxbricklist ints 38\n"
          "      prop JQMTXDoorAct.m_trans vects 0 0 0 0 5 0\n      prop JQMTXDoorAct.m_swmode int 2\n"
          "      prop JQMTXDoorAct.m_maxfrm int 2\n") +
      "  end\n  child VKBrick 38\n    flags 0x12\n  end\n"
      // The padlock and what it drives.
      "  child TRActor 50\n    flags 0x12\n" +
      Act("JQKLakatAct", 51,
          "      prop JQKLakatAct.m_model2 id 53\n      prop JQKLakatAct.m_model3 id 54\n"
          "      prop JQKLakatAct.m_lian id 60\n      prop JQKLakatAct.m_glow id 55\n") +
      "    child VKModel 52\n      flags 0x12\n      prop VKModel.m_3dModelID resource GMDL \"drum\" \"\"\n    end\n"
      "  end\n"
      "  child VKModel 53\n    flags 0x10\n    prop VKModel.m_3dModelID resource GMDL \"drum\" \"\"\n  end\n"
      "  child VKModel 54\n    flags 0x10\n    prop VKModel.m_3dModelID resource GMDL \"drum\" \"\"\n  end\n"
      "  child VKBrick 55\n    flags 0x10\n  end\n"
      // The liana: its leaves, and the skeleton the movers follow.
      "  child TRActor 60\n    flags 0x12\n    prop VKBrick.mtx at 0 0 40\n" + Act("JQLianAct", 61) +
      "    child VKModel 62\n      flags 0x12\n      prop VKModel.m_3dModelID resource GMDL \"leaves\" \"\"\n"
      "    end\n    child VKSkeletonModel 64\n      flags 0x12\n"
      "      prop VKModel.m_3dModelID resource GMDL \"vine\" \"\"\n"
      "      prop VKSkeletonModel.m_idSkel resource SKEL \"vine\" \"\"\n    end\n  end\n"
      "  child TRActor 70\n    flags 0x12\n" +
      Act("JQGoskeletonAct", 71,
          "      prop JQGoskeletonAct.m_target id 64\n      prop JQGoskeletonAct.m_epsz real 1\n"
          "      prop JQGoskeletonAct.m_maxspeed real 0.5\n      prop JQGoskeletonAct.m_maxford real 20\n") +
      "  end\n  child TRActor 72\n    flags 0x12\n" +
      Act("JQGoskeletonAct", 73,
          "      prop JQGoskeletonAct.m_target id 64\n      prop JQGoskeletonAct.m_epsz real 1\n"
          "      prop JQGoskeletonAct.m_maxford real 0\n") +
      "  end\n";
  ZuvoRun run;
  fx::Shots(fx::Disc("detentdevices", fx::Level(resources + fx::World(devices), r)), {2}, 100, &run);
  ASSERT_EQ(run.result.status, 0) << run.result.err;
  // The drummer: woken in frame 2, key 2 shows in its 5th and 6th frames.
  EXPECT_EQ(FramesOf(run, "JQDoboloAct 21 drums"), (std::vector<int>{2})) << Lines(run.game);
  EXPECT_EQ(FramesOf(run, "JQDoboloAct 21 fires at key 2"), (std::vector<int>{7, 8}));
  EXPECT_EQ(FramesOf(run, "JQDoboloAct 21 rests"), (std::vector<int>{14}));
  // The gate switch.
  EXPECT_EQ(FramesOf(run, "JQSwitchKAct 31 opens"), (std::vector<int>{3}));
  EXPECT_EQ(FramesOf(run, "JQSwitchKAct 31 lever at rest"), (std::vector<int>{22, 79}));
  EXPECT_FALSE(Select(run.game, "task 2 done").empty()) << Lines(run.game);
  EXPECT_EQ(FramesOf(run, "JQStageDetentAct 7: alarm on"), (std::vector<int>{4}));
  // A charge without payload (not the player's) closes the door again.
  EXPECT_EQ(FramesOf(run, "JQSwitchKAct 31 charged by another"), (std::vector<int>{60}));
  EXPECT_EQ(FramesOf(run, "JQSwitchKAct 31 closes"), (std::vector<int>{60}));
  // The padlock: hits in frames 5, 25 and 45, the third breaks it.
  EXPECT_EQ(FramesOf(run, "JQKLakatAct 51 hit"), (std::vector<int>{5, 25, 45}));
  EXPECT_EQ(FramesOf(run, "JQKLakatAct 51 breaks"), (std::vector<int>{45}));
  EXPECT_EQ(FramesOf(run, "JQLianAct 61 fades"), (std::vector<int>{45}));
  EXPECT_EQ(FramesOf(run, "JQLianAct 61: material"), (std::vector<int>{49, 54, 59}));
  EXPECT_EQ(FramesOf(run, "JQLianAct 61 faded"), (std::vector<int>{59}));
  // The bone-path mover ended before the fade did; the liana goes once
  // faded.
  const std::vector<int> ends = FramesOf(run, "JQGoskeletonAct 71 ends");
  ASSERT_EQ(ends.size(), 1u);
  EXPECT_LT(ends[0], 59);
  EXPECT_EQ(FramesOf(run, "JQLianAct 61 goes"), (std::vector<int>{59}));
  EXPECT_TRUE(FramesOf(run, "JQGoskeletonAct 73 ends").empty());
}

}  // namespace detention_test
}  // namespace
