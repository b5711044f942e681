// The machine stages' devices through the program: a bomb set off by a
// power sonar, its blast on the player, a breakable of type 1 refusing a
// charge, a struck propeller turning harmless, a water bomb's chain down to
// the ground and messages without or with too short a payload; the valve
// turned shut and its clouds fading; the energy beam on the farther
// crystal, burning what crosses it, in the picture. Every run ends with
// status 0.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "e2e/effectdisc.h"
#include "e2e/zuvorun.h"
#include "support/acts/seakit.h"

namespace {
namespace pumpdevices_test {

using namespace e2e;

namespace {

std::string I(int v) { return std::to_string(v); }

std::string Disc(const std::string &name, const std::string &level) {
  return MakeDisc(name, "#start\nstage\n#levels\nStage:stage\n", level);
}

std::string Sphere(int attack, int sensor, float r, int handler = 0) {
  return "    prim VKPrimSphere\n      prop VKPrim.m_AttackGroup int " + I(attack) +
         "\n      prop VKPrim.m_SensorGroup int " + I(sensor) + "\n      prop VKPrimSphere.r real " +
         std::to_string(r) + "\n" + (handler ? "      prop VKPrim.m_Handler id " + I(handler) + "\n" : "") +
         "    end\n";
}

// A sender of integer message `code` to `target` in frame `frame`, with a
// block of `words` words (0: none).
std::string CodeSend(int id, int frame, int code, int target, int words) {
  return "  child VKBrick " + I(id) + "\n    flags 0x12\n    act TRTestCodeSend " + I(id + 1) +
         "\n      flags 0x2\n      prop TRTestCodeSend.m_nFrame int " + I(frame) +
         "\n      prop TRTestCodeSend.m_nCode int " + I(code) + "\n      prop TRTestCodeSend.m_idTarget id " +
         I(target) + "\n      prop TRTestCodeSend.m_nWords int " + I(words) +
         "\n      prop TRTestCodeSend.m_Word real 1\n    end\n  end\n";
}

int Count(const std::vector<std::string> &lines, const std::string &part) {
  int n = 0;
  for (const std::string &l : lines)
    if (l.find(part) != std::string::npos) n++;
  return n;
}

}  // namespace

// The player 10 stands 5 from the bomb 20; the power sonar comes in frame
// 3 from a sender after the bomb in the tree, so the bomb explodes in frame
// 4: presets 3, 9, 14, one push 12 of 1.5 and one 'DAMG'. The breakable 30
// of type 1 answers a charge -1. The propeller 60, struck from frame 1 on,
// loses its harm 67 frames after its first strike. The water bomb's first
// link hangs 7.5 above the floor: 8 links. A 25 of 3 words and one without
// words to the bomb, a 'CHRG' without words to the breakable: handled.
TEST(PumpDevicesThroughTheProgram, BombBreakablePropellerChainAndShortMessages) {
  std::string lights;
  for (int i = 21; i <= 25; i++) lights += "    child VKBrick " + I(i) + "\n      flags 0x12\n    end\n";
  const std::string level =
      "level stage\ngeneral\nworld VKWorld 1\n  flags 0x12\n"
      "  child TRActor 10\n    flags 0x812\n    prop VKBrick.mtx at 5 0 0\n" + Sphere(0, 0x10, 1) +
      "    act VKTestStandIn 11\n      flags 0x2\n      prop VKTestPlayer.m_ArgWords int 3\n    end\n  end\n"
      "  child VKBrick 20\n    flags 0x812\n" + Sphere(1, 0, 0.5f) + Sphere(0, 0, 12, 29) +
      "    act JQBombAct 29\n      flags 0x2\n    end\n" + lights + "  end\n" +
      TRTestSeaSenderText(40, 0, 20, 3, 1) +
      "  child TRActor 30\n    flags 0x12\n    prop VKBrick.mtx at 0 0 100\n" + Sphere(0, 0x400, 1) +
      "    act JQTorCsigAct 31\n      flags 0x2\n      prop JQTorCsigAct.tajp int 1\n    end\n  end\n" +
      TRTestSeaSenderText(42, 3, 30, 2) +
      "  child VKBrick 60\n    flags 0x812\n    prop VKBrick.mtx at 100 0 0\n" + Sphere(0x10, 0x20, 1, 61) +
      "    act JQPumpPropAct 61\n      flags 0x2\n    end\n  end\n"
      "  child VKBrick 62\n    flags 0x812\n    prop VKBrick.mtx at 100 1 0\n" + Sphere(0x20, 0, 1) + "  end\n"
      "  child VKBrick 69\n    flags 0x12\n    prop VKBrick.mtx at -100 0 0\n"
      "    child VKBrick 70\n      flags 0x12\n      act JQVizibombAct 71\n        flags 0x2\n"
      "        prop JQVizibombAct.first id 72\n      end\n    end\n"
      "    child VKBrick 72\n      flags 0x12\n      prop VKBrick.mtx at 0 -1 0\n    end\n  end\n"
      "  child VKBrick 74\n    flags 0x12\n    prop VKBrick.mtx at -100 -8.5 0\n"
      "    prim VKPrimTriangle\n      prop VKPrim.m_SensorGroup int 1\n"
      "      prop VKPrimTriangle.p1 vect -50 0 -50\n      prop VKPrimTriangle.p2 vect 50 0 -50\n"
      "      prop VKPrimTriangle.p3 vect 0 0 80\n    end\n  end\n" +
      CodeSend(80, 2, 25, 20, 3) + CodeSend(82, 2, 25, 20, 0) + CodeSend(84, 2, 0x43485247, 30, 0) + "end\n";
  ZuvoRun run = RunZuvo(Disc("pumpbomb", level), {}, 90);
  EXPECT_EQ(run.result.status, 0) << run.result.err;
  EXPECT_GE(FindInFrame(run.game, "JQBombAct 29 armed by sonar", 3), 0) << Lines(run.game);
  EXPECT_GE(FindInFrame(run.game, "JQBombAct 29 explodes", 4), 0);
  const int p3 = FindInFrame(run.game, "QVExplosion preset 3 ", 4), p9 = FindInFrame(run.game, "QVExplosion preset 9 ", 4),
            p14 = FindInFrame(run.game, "QVExplosion preset 14 ", 4);
  EXPECT_GE(p3, 0);
  EXPECT_LT(p3, p9);
  EXPECT_LT(p9, p14);
  EXPECT_EQ(Count(run.msgs, " 12 to 10 by 10 words 1.5 0 0 "), 1) << Lines(run.msgs);
  EXPECT_EQ(Count(run.msgs, "'DAMG' to 10 by 10 words 1 "), 1);
  EXPECT_GE(Find(run.game, "seasend 43 'CHRG' to 30 kind 3 -> -1"), 0) << Lines(run.game);
  const std::vector<int> struck = FramesOf(run, "JQPumpPropAct 61 struck");
  const std::vector<int> harmless = FramesOf(run, "JQPumpPropAct 61 harmless");
  ASSERT_EQ(struck.size(), 1u) << Lines(run.game);
  ASSERT_EQ(harmless.size(), 1u);
  EXPECT_EQ(harmless[0] - struck[0], 67);
  EXPECT_GE(FindInFrame(run.game, "JQVizibombAct 71: 8 links", 1), 0);
  EXPECT_GE(Find(run.game, "codesend 81 25 to 20 -> 0"), 0);
  EXPECT_GE(Find(run.game, "codesend 83 25 to 20 -> 0"), 0);
  EXPECT_GE(Find(run.game, "codesend 85 1128813127 to 30 -> -1"), 0);
  EXPECT_EQ(Count(run.msgs, "25 to 20 by 20 short 3 -> 0"), 1) << Lines(run.msgs);
}

// The valve: one frame of touch (sent in frame 3 by a brick after it, so
// felt in frame 4) takes the sum to exactly 2 pi: open; the next (felt in
// frame 7) past it: shut (tasks 1 and 0, the level's dialogue 10). The
// clouds of frame 2, run first in that frame, are half clear after 60
// executions and gone on their 120th, in frame 121.
TEST(PumpDevicesThroughTheProgram, ValveShutsAndCloudsFade) {
  const std::string level =
      "level stage\ngeneral\ntexture grey solid size 8 8 color 0.5 0.5 0.5\nmaterial gas texture grey\n"
      "world VKWorld 1\n  flags 0x12\n"
      "  child VKCamera 2\n    flags 0x32\n    prop VKBrick.mtx look 0 0 -30 0 0 0\n  end\n"
      "  child JQGameState 5\n    flags 0x12\n    prop JQGameState.m_firstdialact int 2\n"
      "    act XQTaskMan 3\n      flags 0x2\n      prop XQTaskMan.m_posbrick ints 6 6 6\n    end\n  end\n"
      "  child VKBrick 6\n    flags 0x12\n    act TRTestDialog 7\n      flags 0x2\n    end\n  end\n"
      "  child JQ3dSprite 30\n    flags 0x10\n    prop VK3dSprite.m_MaterialID resource GMAT \"gas\" \"\"\n"
      "    act JQGazAct 31\n      flags 0x2\n    end\n    act VKTestWatch 39\n      flags 0x2\n    end\n  end\n"
      "  child VKBrick 32\n    flags 0x12\n  end\n"
      "  child VKBrick 33\n    flags 0x12\n    prop VKBrick.mtx at 3 0 0\n  end\n"
      "  child VKBrick 34\n    flags 0x12\n    prop VKBrick.mtx at -3 0 0\n  end\n"
      "  child TRActor 20\n    flags 0x12\n    act JQCsapAct 21\n      flags 0x2\n"
      "      prop JQCsapAct.m_idGaz id 30\n      prop JQCsapAct.m_idNyit id 32\n"
      "      prop JQCsapAct.m_idRacs1 id 33\n      prop JQCsapAct.m_idRacs2 id 34\n"
      "      prop JQCsapAct.m_nbuggyfreq real 2\n      prop JQCsapAct.m_rAngAccel real 0.5\n"
      "      prop JQCsapAct.m_rMaxAngSp real 0.5\n      prop JQCsapAct.m_rAngleSum real 5.7831855\n"
      "    end\n  end\n" +
      CodeSend(80, 3, 3, 20, 0) + CodeSend(82, 6, 3, 20, 0) + "end\n";
  ZuvoRun run = RunZuvo(Disc("pumpvalve", level), {}, 130);
  EXPECT_EQ(run.result.status, 0) << run.result.err;
  const std::vector<int> shut = FramesOf(run, "JQCsapAct 21 closes");
  ASSERT_EQ(shut.size(), 1u) << Lines(run.game);
  EXPECT_EQ(shut[0], 7);
  EXPECT_GE(FindInFrame(run.game, "JQCsapAct 21 closes at 6.78319", 7), 0);
  EXPECT_GE(Find(run.game, "task 1 done"), 0);
  EXPECT_GE(Find(run.game, "task 0 done"), 0);
  EXPECT_NE(run.trace.find("dialog: start actor 12"), std::string::npos);
  const std::vector<int> emitted = FramesOf(run, "JQCsapAct 21: 6 clouds");
  ASSERT_FALSE(emitted.empty());
  EXPECT_EQ(emitted[0], 2);
  int gone = 0, first = -1, half = -1;
  for (const std::string &l : run.game) {
    if (l.find("JQGazAct ") == 0 && l.find(" gone in frame ") != std::string::npos) {
      gone++;
      if (first < 0) first = std::stoi(l.substr(l.rfind(' ') + 1));
    }
    if (half < 0 && l.find("watch 10242 drawn ") == 0 && l.find(" transp 0.500 ") != std::string::npos)
      half = std::stoi(l.substr(18));
  }
  EXPECT_EQ(gone, 18) << Lines(run.game);  // the three emissions of frames 2, 4 and 6
  EXPECT_EQ(first, 121);
  // The watch reads the material before the sprite writes it in a draw:
  // the value of exec frame 61 shows in drawn frame 62.
  EXPECT_EQ(half, 62);
}

// The beam source 20 with two crystals ahead (z 5 and z 10) lights the
// farther one: 14 to it every frame, the player crossing at z 7 burnt once a
// frame, and a red strip in the picture from the source to the crystal.
TEST(PumpDevicesThroughTheProgram, BeamOnTheFartherCrystal) {
  auto crystal = [](int id, int z) {
    return "  child JQCrystalModel " + I(id) + "\n    flags 0x12\n    prop VKBrick.mtx at 0 0 " + I(z) + "\n" +
           Sphere(0x100, 0, 0.5f) + "  end\n";
  };
  const std::string level =
      "level stage\ngeneral\nworld VKWorld 1\n  flags 0x12\n"
      "  child VKCamera 2\n    flags 0x32\n    prop VKBrick.mtx look -20 0 5 0 0 5\n  end\n"
      "  child VKModel 20\n    flags 0x12\n    act JQEnergyBeamAct 21\n      flags 0x2\n"
      "      prop JQEnergyBeamAct.m_targetgroup int 0x100\n    end\n  end\n" +
      crystal(30, 5) + crystal(32, 10) +
      "  child TRActor 10\n    flags 0x12\n    prop VKBrick.mtx at 0 0 7\n" + Sphere(0, 0x10, 1) +
      "    act VKTestStandIn 11\n      flags 0x2\n      prop VKTestPlayer.m_ArgWords int 1\n    end\n  end\nend\n";
  ZuvoRun run;
  std::map<int, Png> shots = fx::Shots(Disc("pumpbeam", level), {6}, 10, &run);
  EXPECT_EQ(run.result.status, 0) << run.result.err;
  EXPECT_GE(FindInFrame(run.game, "JQEnergyBeamAct 21 beams at 32", 1), 0) << Lines(run.game);
  EXPECT_EQ(Count(run.msgs, " 14 to 32 "), 10) << Lines(run.msgs);
  EXPECT_EQ(Count(run.msgs, " 14 to 30 "), 0);
  EXPECT_GE(Count(run.msgs, "'DAMG' to 10 by 10 words 1 "), 9);
  // Red: the strip's coloured bands, between the source and the crystal.
  const Png &p = shots[6];
  ASSERT_GT(p.width, 0);
  int red = 0, left = p.width, right = -1;
  for (int y = p.height / 2 - 20; y < p.height / 2 + 20; y++)
    for (int x = 0; x < p.width; x++) {
      const uint32_t c = p.at(x, y);
      const int r = (int)(c & 0xFF), g = (int)(c >> 8 & 0xFF), b = (int)(c >> 16 & 0xFF);
      if (r >= 32 && r > 2 * g + 8 && r > 2 * b + 8) {
        red++;
        left = std::min(left, x);
        right = std::max(right, x);
      }
    }
  EXPECT_GT(red, 100);
  EXPECT_GT(right - left, 100);
}

}  // namespace pumpdevices_test
}  // namespace
