// The hanging-water stage's acts through the program on layouts they
// cannot use: the player's water act without its water definition or the
// player's control act, a carrier generator without a path, a jumping
// bubble on a plain brick, switches and tubes naming nothing and without a
// stage store, a state check of a value outside the store, an abyss wall
// without its wave, eggs without their pieces rammed, a dizzy act naming
// nothing. The run ends normally with the refusals on the trace.
#include <gtest/gtest.h>

#include <string>
#include <vector>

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

}  // namespace hanwat_test
}  // namespace
