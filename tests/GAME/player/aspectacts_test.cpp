// The screen-aspect switch, the tuning switch and the child-sound act.
#include "GAME/player/aspectacts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "GAME/player/ctrl.h"
#include "GAME/core/gamemsg.h"
#include "GAME/gametest.h"
#include "PS2/ps2ren.h"

namespace {
namespace aspectacts_test {

namespace {

std::vector<std::pair<int32_t, VKBase *>> messages;

int32_t LogMessage(VKBrick *, int32_t code, float *args) {
  messages.emplace_back(code, args ? VKArgGetObj(args[0]) : nullptr);
  return 0;
}

}  // namespace

// The format when the act starts picks the target; the act is over in the
// frame it starts and looks again at its next start.
TEST_F(Game, ScreenAspectPicksTheTargetOfTheFormat) {
  Play("world VKWorld 1\n  flags 0x12\n"
       "  act CheckScreenAspect 2\n    prop CheckScreenAspect.m_On16x9 id 3\n"
       "    prop CheckScreenAspect.m_On4x3 id 4\n  end\n" +
       MarkAct(3, "Wide") + MarkAct(4, "Narrow") + "end\n");
  auto *act = Obj<VKAct>(2);
  ASSERT_NE(act, nullptr);
  // The act reads the format of the console renderer that the game draws
  // through.
  const int saved = vkPS2ComRenderSystem.Get16X9();
  VKRenderSystem *render = vkGame.m_pRender;
  vkGame.m_pRender = &vkPS2ComRenderSystem;
  for (int wide : {1, 0}) {
    SCOPED_TRACE(wide);
    vkPS2ComRenderSystem.Set16X9(wide);
    act->Activate(1);
    EXPECT_FALSE(act->IsOnFlag(VKF_ACTIVE));
    EXPECT_EQ(Marked("Wide"), wide == 1);
    EXPECT_EQ(Marked("Narrow"), wide == 0);
  }
  vkGame.m_pRender = render;
  vkPS2ComRenderSystem.Set16X9(saved);
}

// Each activation sends the player message 13 with the tuning brick once;
// without a player the act only ends.
TEST_F(Game, TuningSwitchSendsTheBrickToThePlayer) {
  Play("world VKWorld 1\n  flags 0x12\n"
       "  child VKBrick 50\n    flags 0x12\n  end\n"
       "  child DolphConfig 70\n    flags 0x12\n    act SetDolphConfig 71\n    end\n  end\nend\n");
  auto *act = Obj<VKAct>(71);
  ASSERT_NE(act, nullptr);
  VKBrick *saved = trZuvo;
  trZuvo = Obj<VKBrick>(50);
  trZuvo->SetMessageHandler(LogMessage);
  messages.clear();
  for (int i = 0; i < 2; i++) {
    act->Activate(1);
    vkGame.Execute();
    EXPECT_FALSE(act->IsOnFlag(VKF_ACTIVE));
  }
  ASSERT_EQ(messages.size(), 2u);
  for (auto &m : messages) {
    EXPECT_EQ(m.first, TRMSG_CONFIG);
    EXPECT_EQ(m.second, Obj<VKBase>(70));
  }
  trZuvo = nullptr;
  act->Activate(1);
  vkGame.Execute();
  EXPECT_FALSE(act->IsOnFlag(VKF_ACTIVE));
  EXPECT_EQ(messages.size(), 2u);
  trZuvo = saved;
}

// The child-sound act keeps its owner's first child, and ends at once on
// a brick without children.
TEST_F(Game, ChildSoundKeepsTheFirstChild) {
  Play("world VKWorld 1\n  flags 0x12\n"
       "  child VKBrick 10\n    flags 0x12\n    act JWSound 11\n      flags 0x2\n    end\n"
       "    child VKBrick 12\n      flags 0x12\n    end\n  end\n"
       "  child VKBrick 20\n    flags 0x12\n    act JWSound 21\n      flags 0x2\n    end\n  end\nend\n");
  vkGame.Execute();
  auto *with = Obj<JWSound>(11), *without = Obj<JWSound>(21);
  ASSERT_NE(with, nullptr);
  ASSERT_NE(without, nullptr);
  EXPECT_TRUE(with->IsOnFlag(VKF_ACTIVE));
  EXPECT_EQ(VKHandleGet(with->m_ps), Obj<VKBase>(12));
  EXPECT_FALSE(without->IsOnFlag(VKF_ACTIVE));
}

}  // namespace aspectacts_test
}  // namespace
