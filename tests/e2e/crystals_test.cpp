// The crystal stage's devices through the program: the beam's chain from a
// source crystal over two crystals to its end crystal, drawn as red
// ribbons (in the picture, and absent without the beam), the air hammer it
// enables emptying 100 frames later, the chain after a crystal is removed;
// four 14s from a sender in one frame heat a crystal to 3, 6, 9, 10; the
// batch cloner's frames. Every run ends with status 0.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e/effectdisc.h"
#include "e2e/zuvorun.h"

namespace {
namespace crystals_test {

using namespace e2e;

namespace {

std::string I(int v) { return std::to_string(v); }

std::string Sphere(int attack) {
  return "    prim VKPrimSphere\n      prop VKPrim.m_AttackGroup int " + I(attack) +
         "\n      prop VKPrim.m_SensorGroup int 0\n      prop VKPrimSphere.r real 0.5\n    end\n";
}

std::string Crystal(int id, int x, const std::string &inside = "") {
  return "  child JQCrystalModel " + I(id) + "\n    flags 0x12\n    prop VKBrick.mtx at " + I(x) + " 0 0\n" +
         Sphere(0x100) + inside + "  end\n";
}

std::string Sender(int id, int frame, int code, int target, int times) {
  return "  child VKBrick " + I(id) + "\n    flags 0x12\n    act TRTestCodeSend " + I(id + 1) +
         "\n      flags 0x2\n      prop TRTestCodeSend.m_nFrame int " + I(frame) +
         "\n      prop TRTestCodeSend.m_nCode int " + I(code) + "\n      prop TRTestCodeSend.m_nTimes int " +
         I(times) + "\n      prop TRTestCodeSend.m_idTarget id " + I(target) + "\n    end\n  end\n";
}

// The stage seen from the front: camera at (6, 0, -20) looking at
// (6, 0, 0); the air hammer 51; the source crystal 10 at x 0 with its beam
// act 11 (active when `beam`), crystals 20 (x 5) and 30 (x 9) as cloned
// crystals (they read the record of 15), the end crystal 40 at x 12.
std::string Stage(bool beam, const std::string &more = "") {
  return "level stage\ngeneral\nworld VKWorld 1\n  flags 0x12\n"
         "  child VKCamera 2\n    flags 0x32\n    prop VKBrick.mtx look 6 0 -20 6 0 0\n  end\n"
         "  child VKBrick 50\n    flags 0x12\n    act JQLegKalapacsAct 51\n      flags 0x2\n    end\n  end\n" +
         Crystal(10, 0,
                 "    act JQCrystalBeamAct 11\n      flags " + std::string(beam ? "0x2" : "0x0") +
                     "\n      prop JQCrystalBeamAct.m_targetgroup int 256\n"
                     "      prop JQCrystalBeamAct.m_otherid id 40\n      prop JQCrystalBeamAct.m_legkalid id 51\n"
                     "    end\n") +
         Crystal(20, 5, "    act JQCrystal2Act 21\n      flags 0x2\n    end\n") +
         Crystal(30, 9, "    act JQCrystal2Act 31\n      flags 0x2\n    end\n") + Crystal(40, 12) + more + "end\n";
}

std::string Disc(const std::string &name, const std::string &level) {
  return MakeDisc(name, "#start\nstage\n#levels\nStage:stage\n", level);
}

// Red ribbon pixels: red well above green and blue, in the band of rows
// around the screen's middle.
int RedPixels(const Png &p, int &left, int &right) {
  int n = 0;
  left = p.width, right = -1;
  for (int y = p.height / 2 - 24; y < p.height / 2 + 24; y++)
    for (int x = 0; x < p.width; x++) {
      const uint32_t c = p.at(x, y);
      const int r = (int)(c & 0xFF), g = (int)(c >> 8 & 0xFF), b = (int)(c >> 16 & 0xFF);
      if (r >= 32 && r > 2 * g + 8 && r > 2 * b + 8) {
        n++;
        left = std::min(left, x);
        right = std::max(right, x);
      }
    }
  return n;
}

}  // namespace

// Marks 1, 2, -2 show as the chain 20 30 40 in frame 1; the ribbons are red
// in the picture, spanning the crystals from x 0 to 12 (and nothing is red
// without the beam); the air hammer, enabled, starts emptying about 100
// frames later; 15 to the crystal at 5 in frame 10 leaves the chain 30 40 once
// that crystal is gone.
TEST(CrystalsThroughTheProgram, TheBeamChainItsRibbonsAndTheAirHammer) {
  ZuvoRun run;
  std::map<int, Png> shots = fx::Shots(Disc("crystalbeam", Stage(true, Sender(80, 10, 15, 20, 1))), {6}, 110, &run);
  EXPECT_GE(FindInFrame(run.game, "JQCrystalBeamAct 11 links 20 30 40", 1), 0) << Lines(run.game);
  EXPECT_GE(FindInFrame(run.game, "JQCrystalBeamAct 11 links 30 40", 13), 0) << Lines(run.game);
  // The hammer (brick 50) runs before the beam: enabled from frame 2 on, its
  // counter passes 1600 in frame 103.
  EXPECT_GE(Find(run.states, "state frame 103 JQLegKalapacsAct 51 kiuritstate 0 -> 1"), 0) << Lines(run.states);
  int left = 0, right = 0;
  const int red = RedPixels(shots[6], left, right);
  EXPECT_GT(red, 200);
  // The crystals at x 0 and 12 lie symmetric about the screen's middle.
  EXPECT_LT(left, shots[6].width / 2 - 100);
  EXPECT_GT(right, shots[6].width / 2 + 100);
  EXPECT_NEAR((left + right) / 2, shots[6].width / 2, 8);
  std::map<int, Png> dark = fx::Shots(Disc("crystaldark", Stage(false)), {6}, 8);
  EXPECT_EQ(RedPixels(dark[6], left, right), 0);
}

// Four 14s in one frame on a crystal that has just come out of the beam
// (one 14 in frame 2: 2, then 1, 0): 3, 6, 9, 10 in frame 4; it cools
// down in frame 14. The sender comes before the crystal in the tree.
TEST(CrystalsThroughTheProgram, FourHeatMessagesInOneFrame) {
  const std::string level = "level stage\ngeneral\nworld VKWorld 1\n  flags 0x12\n" + Sender(80, 2, 14, 10, 1) +
                            Sender(82, 4, 14, 10, 4) +
                            Crystal(10, 0, "    act JQCrystalAct 11\n      flags 0x2\n    end\n") + "end\n";
  ZuvoRun run = RunZuvo(Disc("crystalheat", level), {}, 20);
  EXPECT_EQ(run.result.status, 0) << run.result.err;
  std::vector<std::string> heat;
  for (const std::string &l : run.states)
    if (l.find("JQCrystalAct 11 m_inlaser") != std::string::npos) heat.push_back(l);
  const std::string want[] = {"state frame 2 JQCrystalAct 11 m_inlaser -1 -> 2",
                              "state frame 4 JQCrystalAct 11 m_inlaser 0 -> 3",
                              "state frame 4 JQCrystalAct 11 m_inlaser 3 -> 6",
                              "state frame 4 JQCrystalAct 11 m_inlaser 6 -> 9",
                              "state frame 4 JQCrystalAct 11 m_inlaser 9 -> 10",
                              "state frame 14 JQCrystalAct 11 m_inlaser 0 -> -1"};
  for (const std::string &w : want) EXPECT_GE(Find(heat, w), 0) << w << "\n" << Lines(heat);
}

// The batch cloner (3 a batch, 2 frames apart, 10 between batches) clones
// in frames 3, 6, 9, 21, 24, 27.
TEST(CrystalsThroughTheProgram, TheClonerFrames) {
  const std::string level =
      "level stage\ngeneral\nworld VKWorld 1\n  flags 0x12\n"
      "  child JQCrystalModel 60\n    flags 0x2\n    act JQCrystal2Act 61\n      flags 0x2\n    end\n  end\n"
      "  child VKBrick 10\n    flags 0x12\n    act JQClone 11\n      flags 0x2\n"
      "      prop JQClone.m_idBrick id 60\n      prop JQClone.m_pcnt int 3\n      prop JQClone.m_pperiod int 2\n"
      "      prop JQClone.m_ptimer int 10\n    end\n  end\nend\n";
  ZuvoRun run = RunZuvo(Disc("crystalclone", level), {}, 30);
  EXPECT_EQ(run.result.status, 0) << run.result.err;
  std::string frames;
  for (int f : FramesOf(run, "JQClone 11 clones")) frames += I(f) + " ";
  EXPECT_EQ(frames, "3 6 9 21 24 27 ");
}

}  // namespace crystals_test
}  // namespace
