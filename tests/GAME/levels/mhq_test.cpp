// The headquarters stage script: the alarm countdown and its debug number.
#include "GAME/levels/mhq/mhq.h"

#include <gtest/gtest.h>

#include <cstring>

#include "GAME/core/dmisc.h"
#include "GAME/core/gamestate.h"
#include "GAME/gametest.h"

namespace {
namespace mhq_test {

const char kStage[] =
    "world VKWorld 1\n  flags 0x12\n  child JQGameState 60\n    flags 0x12\n"
    "    prop JQGameState.m_alert int 2\n  end\n  child VKBrick 2\n    flags 0x12\n"
    "    act JQStageMHQAct 3\n      flags 0x2\n    end\n  end\nend\n";

// The counter falls by one a frame while positive and stays at 0 or
// below; each frame queues its value at (300, 200) when the debug sprite
// exists; without a game-state record nothing happens.
TEST_F(Game, AlarmCountsDownAndShowsItsValue) {
  Play(kStage);
  ASSERT_NE(gamestatep, nullptr);
  auto *act = Obj<JQStageMHQAct>(3);
  ASSERT_NE(act, nullptr);
  VKShowSprite *saved = debugptr;
  debugptr = nullptr;
  Frame();
  EXPECT_EQ((int)gamestatep->m_alert, 1);
  VKShowSprite sprite;  // the debug sprite from now on
  ASSERT_EQ(debugptr, &sprite);
  linenum = 0;
  act->Execute();
  EXPECT_EQ((int)gamestatep->m_alert, 0);
  ASSERT_EQ(linenum, 1);
  EXPECT_EQ(str[0].x, 300);
  EXPECT_EQ(str[0].y, 200);
  EXPECT_STREQ(str[0].szoveg, "0");
  act->Execute();  // 0 stays 0
  EXPECT_EQ((int)gamestatep->m_alert, 0);
  EXPECT_STREQ(str[1].szoveg, "0");
  gamestatep->m_alert = -5;
  act->Execute();
  EXPECT_EQ((int)gamestatep->m_alert, -5);
  EXPECT_STREQ(str[2].szoveg, "-5");
  JQGameState *gs = gamestatep;
  gamestatep = nullptr;
  act->Execute();
  EXPECT_EQ(linenum, 3);
  gamestatep = gs;
  debugptr = saved;
}

}  // namespace mhq_test
}  // namespace
