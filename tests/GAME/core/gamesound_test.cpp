// What the game object tells the console sound system: whether a demo level
// runs (effect variants then follow the handle counter).
#include <gtest/gtest.h>

#include "GAME/core/zuvogame.h"
#include "PS2/ps2audio.h"

namespace {
namespace gamesound_test {

namespace {

TEST(GameSound, TheDemoFlagReachesTheSoundSystem) {
  ASSERT_NE(PS2A_IsDemoGame, nullptr);
  ZuvoGame::ClrXC(XC_DEMOGAME);
  EXPECT_EQ(PS2A_IsDemoGame(), 0);
  ZuvoGame::SetXC(XC_DEMOGAME);
  EXPECT_EQ(PS2A_IsDemoGame(), 1);
  ZuvoGame::ClrXC(XC_DEMOGAME);
}

}  // namespace

}  // namespace gamesound_test
}  // namespace
