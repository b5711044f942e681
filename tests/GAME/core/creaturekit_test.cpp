// The creature kit: lookup by id with a class check, the acts of a brick's
// list, the refusal line, the random fraction's single draw, and the two
// frame counters.
#include "GAME/core/creaturekit.h"

#include <gtest/gtest.h>

#include "GAME/core/trutil.h"
#include "GAME/gametest.h"
#include "VK/vkcamera.h"
#include "VK/vkgame.h"
#include "VK/simulate.h"
#include "platform/ee/trace.h"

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

// The head of the act list or the first act of a class: the creature 3
// carries a plain act 4, then a counter 5; the creature 6 has no act.
TEST_F(Game, ActListLookupsCheckTheClass) {
  Play("world VKWorld 1\n  flags 0x12\n  child TRActor 3\n    flags 0x12\n    act VKAct 4\n      flags 0x2\n"
       "    end\n    act VKCount 5\n    end\n  end\n  child TRActor 6\n    flags 0x12\n  end\nend\n");
  Frame();
  const int32_t any = VKAct::Factory()->m_nType, count = VKCountFactoryInstance.m_nType;
  VKBrick *b = Obj<VKBrick>(3), *empty = Obj<VKBrick>(6);
  struct Case {
    VKBrick *brick;
    int32_t type;
    int first, find;  // ids, 0 for none
  } cases[] = {
      {b, any, 4, 4}, {b, count, 0, 5}, {empty, any, 0, 0}, {nullptr, any, 0, 0},
  };
  for (const Case &c : cases) {
    VKAct *first = TRFirstActOf(c.brick, c.type), *found = TRFindActOf(c.brick, c.type);
    EXPECT_EQ(first ? (int)first->GetID() : 0, c.first) << c.type;
    EXPECT_EQ(found ? (int)found->GetID() : 0, c.find) << c.type;
  }
  EXPECT_EQ(TRFindActAs<VKCount>(b, count), Obj<VKCount>(5));
}

// A refusing act writes its one line and is off, its template as well.
TEST_F(Game, RefusalWritesOneLineAndDeactivates) {
  Play("world VKWorld 1\n  flags 0x12\n  child TRActor 3\n    flags 0x12\n    act VKAct 4\n      flags 0x2\n"
       "    end\n  end\nend\n");
  Frame();
  VKAct *a = Obj<VKAct>(4);
  ASSERT_TRUE(a->IsOnFlag(VKF_ACTIVE));
  plat::trace_capture(true);
  TRRefuse(a, "without its part");
  const std::string lines = plat::trace_take();
  plat::trace_capture(false);
  EXPECT_NE(lines.find("game: VKAct 4: without its part: deactivated\n"), std::string::npos) << lines;
  EXPECT_FALSE(a->IsOnFlag(VKF_ACTIVE));
  EXPECT_FALSE(a->GetProps()->IsOnFlag(VKF_ACTIVE));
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

// Angle words read as signed words: a half turn each way, wrapping.
TEST(CreatureKit, AngleWordsInRadians) {
  const struct {
    ANGLE a;
    float rad;
  } cases[] = {{0u, 0.0f},
               {0x40000000u, VK_PI / 2.0f},
               {0x80000000u, -VK_PI},
               {0xC0000000u, -VK_PI / 2.0f},
               {TRTruncAngle(90.0f * (4294967296.0f / 360.0f)), VK_PI / 2.0f},
               {TRTruncAngle(270.0f * (4294967296.0f / 360.0f)), -VK_PI / 2.0f}};
  for (const auto &c : cases) {
    EXPECT_FLOAT_EQ(TRAngleRad(c.a), c.rad) << c.a;
    EXPECT_EQ(TRAngleSin(c.a), VKSin(c.rad)) << c.a;
  }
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
