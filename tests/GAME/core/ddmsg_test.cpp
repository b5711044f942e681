// The message trigger act.
#include "GAME/core/ddmsg.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "GAME/gametest.h"
#include "GAME/core/trutil.h"
#include "VK/vkcoli.h"

namespace {
namespace ddmsg_test {

namespace {

struct Received {
  VKBrick *brick;
  int32_t code;
  std::vector<float> args;
};
std::vector<Received> received;

int32_t Record(VKBrick *brick, int32_t code, float *args) {
  received.push_back({brick, code, std::vector<float>(args, args + JQMsgAct::kArgWords)});
  return 0;
}

// An actor at the origin with the trigger brick 3 (an attack sphere) under
// it, a plain brick 4 with another trigger, and a sensor sphere 5 touching
// both.
std::string MsgLevel(int type) {
  std::string act = "      act JQMsgAct 10\n        flags 0x2\n        prop JQMsgAct.m_type int " +
                    std::to_string(type) +
                    "\n        prop JQMsgAct.m_msg int 0x44414d47\n        prop JQMsgAct.m_data real 2.5\n"
                    "        prop JQMsgAct.m_execgroup int 1\n      end\n";
  return "world VKWorld 1\n  flags 0x12\n"
         "  child TRActor 2\n    flags 0x12\n    child VKBrick 3\n      flags 0x12\n"
         "      prim VKPrimSphere\n        prop VKPrim.m_AttackGroup int 1\n        prop VKPrimSphere.r real 1\n"
         "      end\n" +
         act +
         "    end\n  end\n"
         "  child VKBrick 4\n    flags 0x12\n"
         "    prim VKPrimSphere\n      prop VKPrim.m_AttackGroup int 1\n      prop VKPrimSphere.r real 1\n    end\n"
         "    act JQMsgAct 11\n      flags 0x2\n      prop JQMsgAct.m_execgroup int 1\n    end\n  end\n"
         "  child VKBrick 5\n    flags 0x12\n"
         "    prim VKPrimSphere\n      prop VKPrim.m_SensorGroup int 1\n      prop VKPrimSphere.r real 1\n    end\n"
         "  end\nend\n";
}

}  // namespace

// Polling: the creature the owner belongs to receives the code with m_data
// in a block of 20 words, then 10 frames pass before the next message. A
// trigger that belongs to no creature sends nothing and never waits.
TEST_F(Game, PollingTriggersMessageTheirCreature) {
  Play(MsgLevel(0));
  received.clear();
  Obj<VKBrick>(2)->SetMessageHandler(Record);
  Obj<VKBrick>(4)->SetMessageHandler(Record);
  std::string frames;
  for (int i = 0; i < 23; i++) {
    size_t before = received.size();
    Frame();
    frames += received.size() > before ? 'M' : '.';
  }
  EXPECT_EQ(frames, "M..........M..........M");
  ASSERT_FALSE(received.empty());
  EXPECT_EQ(received[0].brick, Obj<VKBrick>(2));
  EXPECT_EQ(received[0].code, 0x44414d47);
  std::vector<float> args(JQMsgAct::kArgWords, 0.0f);
  args[0] = 2.5f;
  EXPECT_EQ(received[0].args, args);
  EXPECT_EQ(Obj<JQMsgAct>(11)->m_colltimer, 0);
}

// Automatic mode: the owner takes part in automatic collision; the
// touching creature, or else the touching brick itself, receives the code
// when the owner is the sensor side and the act is not waiting.
TEST_F(Game, AutomaticTriggersMessageWhatTouchesThem) {
  Play(MsgLevel(1));
  received.clear();
  Obj<VKBrick>(2)->SetMessageHandler(Record);
  Obj<VKBrick>(4)->SetMessageHandler(Record);
  auto *act = Obj<JQMsgAct>(10);
  act->Activate(0);
  EXPECT_TRUE(Obj<VKBrick>(3)->IsOnFlag(VKF_AUTOCOLLI));
  VKColiInfo info;
  info.attack.brick = Obj<VKBrick>(4);
  act->OnAutoCollision(&info, 1);  // attacker side: nothing
  EXPECT_TRUE(received.empty());
  act->OnAutoCollision(&info, 2);
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received[0].brick, Obj<VKBrick>(4));
  EXPECT_EQ(act->m_colltimer, 10);
  info.attack.brick = Obj<VKBrick>(3);
  act->OnAutoCollision(&info, 2);  // waiting
  EXPECT_EQ(received.size(), 1u);
  act->m_colltimer = 0;
  act->OnAutoCollision(&info, 2);
  ASSERT_EQ(received.size(), 2u);
  EXPECT_EQ(received[1].brick, Obj<VKBrick>(2));
}

}  // namespace ddmsg_test
}  // namespace
