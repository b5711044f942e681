// The hanging-water stage's acts through the program on layouts they
// cannot use: the player's water act without its water definition or the
// player's control act, a carrier generator without a path, a jumping
// bubble on a plain brick, switches and tubes naming nothing and without a
// stage store, a state check of a value outside the store, an abyss wall
// without its wave, eggs without their pieces rammed, a dizzy act naming
// nothing. The run ends normally with the refusals on the trace.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "GAME/levels/hangingwater/waterbody.h"
#include "e2e/effectdisc.h"

namespace {
namespace hanwat_test {

using namespace e2e;
using fx::Act;

std::string I(int v) { return std::to_string(v); }

std::string Send(int id, int frame, const std::string &code, int target) {
  return Act("TRTestSend", id,
             "      prop TRTestSend.m_nFrame int " + I(frame) + "\n      prop TRTestSend.m_Code text \"" + code +
                 "\"\n      prop TRTestSend.m_Target id " + I(target) + "\n");
}

TEST(HangingWaterRun, BadLayoutsEndNormally) {
  fx::Records r;
  r.Texture("grey", 8, 8, [](int, int) { return fx::Rgb{90, 90, 90}; }).Material("grey", "grey");
  const std::string world =
      fx::Brick(10, 0, 0, 20, Act("QVHangingZuvoAct", 11, "      prop QVHangingZuvoAct.m_WaterLevelID id 999\n"), 0x12) +
      fx::Brick(12, 0, 0, 20, Act("QVHangingZuvoAct", 13, "      prop QVHangingZuvoAct.m_WaterLevelID id 14\n"), 0x12) +
      "  child TREnvirDef 14\n    flags 0x12\n  end\n" +
      fx::Brick(20, 0, 0, 20, Act("QVBubbleCarrierGenAct", 21, "      prop QVBubbleCarrierGenAct.m_delay int 1\n"), 0x12) +
      fx::Brick(22, 0, 0, 20, Act("QVJumpingBubbleAct", 23), 0x12) +
      fx::Brick(30, 0, 0, 20,
                Act("QVHangingWaterSwitch", 31,
                    "      prop QVHangingWaterSwitch.m_switchid id 998\n"
                    "      prop QVHangingWaterSwitch.m_watertubefallacts ints 997 41\n") +
                    Act("QVHangingWaterSwitch", 32, "      prop QVHangingWaterSwitch.m_type int 1\n"),
                0x12) +
      fx::Brick(33, 0, 0, 20, Act("QVHangingWaterSwitch", 34, "      prop QVHangingWaterSwitch.m_type int 2\n"), 0x12) +
      fx::Brick(40, 0, 0, 20,
                Act("QVWaterTubeFall", 41, "      prop QVWaterTubeFall.m_type int 1\n") +
                    Act("QVWaterTubeFall", 42, "      prop QVWaterTubeFall.m_type int 7\n"),
                0x12) +
      fx::Brick(50, 0, 0, 20,
                Act("QVStateCheck", 51,
                    "      prop QVStateCheck.m_statenum int 12\n      prop QVStateCheck.m_mask int -1\n"
                    "      prop QVStateCheck.m_activatefalse ints 996 0\n      prop QVStateCheck.m_killfalse ints 995\n"),
                0x12) +
      fx::Brick(60, 0, 0, 20, Act("QVAbyss", 61) + Act("QVZuvoChirp", 62), 0x12) +
      fx::Brick(70, 0, 0, 20, Act("QVMutaEgg", 71), 0x12) +
      fx::Brick(72, 0, 0, 20,
                Act("QVMutaDizzy", 73, "      prop QVMutaDizzy.m_dizzyid id 994\n      prop QVMutaDizzy.m_shieldid id 993\n"),
                0x12) +
      fx::Brick(900, 0, 0, 0,
                Send(901, 3, "SONR", 30) + Send(902, 4, "SONR", 33) + Send(903, 5, "CHRG", 70) +
                    Send(904, 40, "CHRG", 70),
                0x12);
  ZuvoRun run;
  fx::Shots(fx::Disc("badhanwat", fx::Level(fx::World(world), r)), {5}, 60, &run);
  EXPECT_EQ(run.result.status, 0);
  EXPECT_EQ(Select(run.game, "QVHangingZuvoAct 11: no water definition: deactivated").size(), 1u) << Lines(run.game);
  EXPECT_EQ(Select(run.game, "QVHangingZuvoAct 13: not on the player brick: deactivated").size(), 1u);
  EXPECT_EQ(Select(run.game, "QVBubbleCarrierGenAct 21: no path with points: deactivated").size(), 1u);
  EXPECT_EQ(Select(run.game, "QVJumpingBubbleAct 23: not on a model with a mesh: deactivated").size(), 1u);
  // The toggle works without its object and tubes; without a store the
  // pending count reads 0, so the master may be operated.
  EXPECT_EQ(Select(run.game, "QVHangingWaterSwitch 31 operated in frame 4").size(), 1u);
  EXPECT_EQ(Select(run.game, "QVHangingWaterSwitch 34 operated in frame 5").size(), 1u);
  EXPECT_EQ(Select(run.game, "QVStateCheck 51 0 false").size(), 1u);
  // The rammed egg without its pieces is answered as any egg.
  const std::vector<std::string> rams = Select(run.msgs, "msg frame 5 'CHRG' to 70 by 70");
  ASSERT_EQ(rams.size(), 1u) << Lines(run.msgs);
  EXPECT_EQ(rams[0].substr(rams[0].size() - 6), " -> 26");
  EXPECT_EQ(Select(run.states, "state frame 6 QVMutaEgg 71 m_state 0 -> 1").size(), 1u) << Lines(run.states);
  EXPECT_EQ(Select(run.states, "state frame 41 QVMutaEgg 71 m_state 1 -> 2").size(), 1u) << Lines(run.states);
}


namespace {

// The player's dolphin (control act first, the water act last) inside a
// floating body of half size 20 about the origin, facing -z.
std::string BodyLevel() {
  return "level first\ngeneral\nworlddim -200 -200 -200 100 100 100 4 4 4\n"
         "texture skin dolphin size 64 32\nmaterial dolphin texture skin\nmesh dolphin dolphin material dolphin\n"
         "skeleton dolphin dolphin\nworld VKWorld 1\n  flags 0x12\n"
         "  child VKCamera 2\n    flags 0x32\n    prop VKBrick.mtx at 40 0 -30 0 -90 0\n  end\n"
         "  child VKBrick 30\n    flags 0x12\n" +
         WaterCubePrims(20) +
         "  end\n  child TREnvirDef 60\n    flags 0x12\n    prop TREnvirDef.m_Range real 0\n  end\n"
         "  child TRPlayer 50\n    flags 0x12\n    prop VKBrick.mtx at 3 1 0\n"
         "    act DolphCtrl 51\n      flags 0x2\n    end\n    act TREnvirFX 53\n      flags 0x2\n    end\n"
         "    act QVHangingZuvoAct 54\n      flags 0x2\n      prop QVHangingZuvoAct.m_WaterLevelID id 60\n    end\n"
         "    child VKSkeletonModel 52\n      flags 0x12\n"
         "      prop VKModel.m_3dModelID resource GMDL \"dolphin\" \"\"\n"
         "      prop VKSkeletonModel.m_idSkel resource SKEL \"dolphin\" \"\"\n    end\n  end\nend\n";
}

ZuvoRun SwimIn(const std::string &name, const std::string &pad) {
  const std::string disc = MakeDisc(name, "#start\nfirst\n#levels\nFirst:first\n", BodyLevel());
  const std::string path = disc + "/pad.txt";
  std::ofstream(path) << "0 connect analog\n" << pad;
  return RunZuvo(disc, {"--input", path}, 600);
}

// The player's position along z in its step lines.
std::vector<float> Zs(const ZuvoRun &r) {
  std::vector<float> z;
  for (const std::string &l : Select(r.game, "player dt ")) {
    float dt, x, y, pz;
    int st, sub;
    if (std::sscanf(l.c_str(), "%f state %d/%d pos %f %f %f", &dt, &st, &sub, &x, &y, &pz) == 6) z.push_back(pz);
  }
  return z;
}

}  // namespace

// The real dolphin in a floating body: swimming the slow stroke toward the
// body's front face, the surface probes' current holds it inside; fast
// strokes (Cross tapped) carry it through the face, and the water act puts
// it outside.
TEST(HangingWaterRun, SlowStrokesStayInsideFastOnesLeave) {
  ZuvoRun slow = SwimIn("hanwat_slow", "30 buttons CROSS\n");
  ASSERT_EQ(slow.result.status, 0) << slow.result.out << slow.result.err;
  const std::vector<float> z = Zs(slow);
  ASSERT_GT(z.size(), 500u);
  EXPECT_LT(z.back(), -18.0f);  // it came up to the face...
  for (float p : z) EXPECT_GT(p, -20.0f);  // ...and never through it
  EXPECT_TRUE(Select(slow.game, "QVHangingZuvoAct 54 crosses").empty()) << Lines(slow.game);
  // The current the probes send points back into the body (+z).
  bool back = false;
  for (const std::string &l : Select(slow.msgs, "msg frame "))
    if (l.find("'CURR' to 50 by 50 words") != std::string::npos) {
      float x, y, w;
      const size_t at = l.find("words ") + 6;
      if (std::sscanf(l.c_str() + at, "%f %f %f", &x, &y, &w) == 3 && w > 0.01f) back = true;
    }
  EXPECT_TRUE(back);

  std::string taps;
  for (int f = 30; f <= 300; f += 10) taps += std::to_string(f) + " buttons CROSS\n" + std::to_string(f + 5) + " buttons none\n";
  ZuvoRun fast = SwimIn("hanwat_fast", taps);
  ASSERT_EQ(fast.result.status, 0) << fast.result.out << fast.result.err;
  const std::vector<std::string> out = Select(fast.game, "QVHangingZuvoAct 54 crosses 30 out in frame ");
  ASSERT_EQ(out.size(), 1u) << Lines(fast.game);
  const int frame = std::atoi(out[0].c_str());
  EXPECT_EQ(Select(fast.states, "state frame " + std::to_string(frame) + " QVHangingZuvoAct 54 m_inside 1 -> 0").size(), 1u)
      << Lines(fast.states);
  EXPECT_LT(Zs(fast).back(), -20.0f);
}

}  // namespace hanwat_test
}  // namespace
