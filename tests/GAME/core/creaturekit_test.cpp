// The creature kit: lookup by id with a class check, the random fraction's
// single draw, and the two frame counters.
#include "GAME/core/creaturekit.h"

#include <gtest/gtest.h>

#include "GAME/core/trutil.h"
#include "GAME/gametest.h"
#include "VK/vkcamera.h"
#include "VK/vkgame.h"

namespace {
namespace creaturekit_test {

// The world 1 with a camera 2, a creature brick 3 and its act 4 (a camera
// brick is no creature; an act is no brick).
TEST_F(Game, LookupByIdChecksKindAndClass) {
  Play("world VKWorld 1\n  flags 0x12\n  child VKCamera 2\n    flags 0x32\n  end\n"
       "  child TRActor 3\n    flags 0x12\n    act VKAct 4\n      flags 0x2\n    end\n  end\nend\n");
  Frame();
  const int32_t actor = TRActorFactoryInstance.m_nType, camera = VKCameraFactoryInstance.m_nType;
  struct Case {
    int32_t id, type;
    bool brick, act;
  } cases[] = {
      {0, 0, false, false},      {9999, 0, false, false}, {-1, 0, false, false},
      {3, 0, true, false},       {3, actor, true, false}, {2, actor, false, false},
      {2, camera, true, false},  {4, 0, false, true},     {4, actor, false, false},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(TRBrickOf(c.id, c.type) != nullptr, c.brick) << c.id << " " << c.type;
    EXPECT_EQ(TRActOf(c.id, c.type) != nullptr, c.act) << c.id << " " << c.type;
  }
  EXPECT_EQ(TRBrickAs<TRActor>(3, actor), Obj<TRActor>(3));
}

// One generator step per call, its 15-bit value over 32768.
TEST(CreatureKit, RandomFractionDrawsOnce) {
  const uint32_t saved = __vkrnd;
  for (uint32_t seed : {0u, 1u, 12345u, 0xFFFFFFFFu}) {
    __vkrnd = seed;
    const float u = TRRandFrac();
    const uint32_t next = seed * 214013u + 2531011u;
    EXPECT_EQ(__vkrnd, next);
    EXPECT_EQ(u, (float)((next >> 16) & 0x7FFF) / 32768.0f);
    EXPECT_GE(u, 0.0f);
    EXPECT_LT(u, 1.0f);
  }
  __vkrnd = saved;
}

// The executed and the drawn frames are the game's two counters; without
// a game both read 0.
TEST_F(Game, FrameCountersReadTheGame) {
  Play("world VKWorld 1\n  flags 0x12\nend\n");
  for (int i = 0; i < 3; i++) Frame();
  EXPECT_EQ(TRExecFrame(), vkGame.GetExecFrames());
  EXPECT_EQ(TRDrawnFrame(), vkGame.GetTick());
  EXPECT_GT(TRExecFrame(), 0);
  VKGame *game = vkpGame;
  vkpGame = nullptr;
  EXPECT_EQ(TRExecFrame(), 0);
  EXPECT_EQ(TRDrawnFrame(), 0);
  vkpGame = game;
}

}  // namespace creaturekit_test
}  // namespace
