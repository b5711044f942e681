// The two-wing gate: still while "m_tempdoor" is 0 or without a game state,
// the spiral's turn and the wings' slide with their frame counts, the
// counters of other properties, and its progress re-applied after a
// checkpoint restore (open, or restarted in the sinking state).
#include "GAME/devices/jqtdoor.h"

#include <gtest/gtest.h>

#include <string>

#include "GAME/core/gamestate.h"
#include "GAME/gametest.h"
#include "GAME/tracelines.h"
#include "VK/vkgame.h"
#include "support/testutil.h"

namespace {
namespace jqtdoor_test {

namespace {

// The gate 60 (act 61, `props`) with the spiral 62 at y 10, the left wing
// 63 at x -1 and the right wing 64 at x 1; the game state 5 when `state`.
std::string Gate(const std::string &props, bool state = true) {
  return std::string("world VKWorld 1\n  flags 0x12\n") + (state ? "  child JQGameState 5\n    flags 0x12\n  end\n" : "") +
         "  child VKBrick 60\n    flags 0x12\n    act JQTDoorAct 61\n      flags 0x2\n"
         "      prop JQTDoorAct.m_idCsiga id 62\n      prop JQTDoorAct.m_idBal id 63\n"
         "      prop JQTDoorAct.m_idJobb id 64\n" +
         props + "    end\n  end\n  child VKBrick 62\n    flags 0x12\n    prop VKBrick.mtx at 0 10 0\n  end\n"
                 "  child VKBrick 63\n    flags 0x12\n    prop VKBrick.mtx at -1 0 0\n  end\n"
                 "  child VKBrick 64\n    flags 0x12\n    prop VKBrick.mtx at 1 0 0\n  end\nend\n";
}

class TwoWingGates : public TraceLinesGame {
 protected:
  JQTDoorActProps *T() { return static_cast<JQTDoorActProps *>(vkGame.GetMapObj(61)); }
  VKVect At(int id) { return Obj<VKBrick>(id)->mtx.m_Value.t; }
  // The frame of the state change to `to`; -1 when none.
  int FrameOf(int to) {
    const std::string key = "JQTDoorAct 61 m_state ";
    const std::string l = Lines();
    for (size_t at = l.find(key); at != std::string::npos; at = l.find(key, at + 1)) {
      const size_t arrow = l.find("-> ", at);
      if (std::stoi(l.substr(arrow + 3)) != to) continue;
      const size_t f = l.rfind("state frame ", at);
      return std::stoi(l.substr(f + 12));
    }
    return -1;
  }
};

}  // namespace

TEST_F(TwoWingGates, OpensOnceTheGameStateSaysSo) {
  Play(Gate(""));
  for (int i = 0; i < 20; i++) Frame();
  EXPECT_EQ(T()->m_state, 0);
  EXPECT_EQ(At(63).x, -1.0f);
  gamestatep->m_tempdoor = 1;
  for (int i = 0; i < 140; i++) Frame();
  EXPECT_EQ(T()->m_state, 4);
  const int start = FrameOf(1);
  EXPECT_EQ(FrameOf(2), start + 1);
  EXPECT_EQ(FrameOf(3), start + 69);
  EXPECT_EQ(FrameOf(4), start + 130);
  EXPECT_NEAR(At(63).x, -4.0f, 1e-4f);
  EXPECT_NEAR(At(64).x, 4.0f, 1e-4f);
  EXPECT_NEAR(T()->m_ajtov.x, 3.0f, 1e-4f);
  EXPECT_EQ(At(62).y, 10.0f);  // it did not sink
  // 128 turns of one degree (68 in state 2, 60 in state 3), each a step of
  // the sine table (45 of 16384 to a turn).
  float ax, ay, az;
  Obj<VKBrick>(62)->mtx.m_Value.GetRotation(ax, ay, az);
  EXPECT_NEAR(ay, 128 * 45 * 6.2831853f / 16384, 1e-3f);
  // A restore rebuilds the bricks at their level places; the gate puts its
  // progress back at once and stays open.
  vkGame.SetDelayedAction(VKDELAY_RESTORE, nullptr);
  Frame();
  Frame();
  EXPECT_NEAR(At(63).x, -4.0f, 1e-4f);
  EXPECT_NEAR(At(64).x, 4.0f, 1e-4f);
  for (int i = 0; i < 5; i++) Frame();
  EXPECT_NEAR(At(64).x, 4.0f, 1e-4f);
  EXPECT_EQ(T()->m_state, 4);
}

// Counters of other settings: 3 x 91 / 4 = 68 turning frames plus one;
// 0.1 a frame opens in 30 frames. A template left in state 1 sinks the
// spiral 150 frames after its activation.
TEST_F(TwoWingGates, CountersAndTheSinkingState) {
  Play(Gate("      prop JQTDoorAct.m_ncsigaforog int 91\n      prop JQTDoorAct.m_rnyilas real 0.1\n"));
  Frame();
  gamestatep->m_tempdoor = 1;
  for (int i = 0; i < 110; i++) Frame();
  const int start = FrameOf(1);
  EXPECT_EQ(FrameOf(3), start + 70);
  EXPECT_EQ(FrameOf(4), start + 101);
  EXPECT_NEAR(At(64).x, 4.0f, 1e-4f);
  // Left in state 1, the live act sinks the spiral once in the restore
  // frame (recorded in the template); the rebuilt one sinks it 150 times.
  T()->m_state = 1;
  T()->m_ajtov = VKVect{0, 0, 0, 0};
  vkGame.SetDelayedAction(VKDELAY_RESTORE, nullptr);
  Frame();
  for (int i = 0; i < 151; i++) Frame();
  EXPECT_NEAR(At(62).y, 10.0f - 151 * 0.05f, 1e-3f);
  EXPECT_NEAR(T()->m_csigav.y, -151 * 0.05f, 1e-3f);
  EXPECT_EQ(T()->m_state, 2);
}

TEST_F(TwoWingGates, NoGameStateKeepsItClosed) {
  Play(Gate("", false));
  for (int i = 0; i < 10; i++) Frame();
  EXPECT_EQ(T()->m_state, 0);
  EXPECT_EQ(At(64).x, 1.0f);
}

}  // namespace jqtdoor_test
}  // namespace
