// The sea-life fixture: the stand-in player's control fields from its
// properties, the sender of 'SONR', 'CHRG', 'DAMG' and the collision record
// in each of their forms, and the "game: msg" line of every message.
#include "support/acts/seakit.h"

#include <gtest/gtest.h>

#include <string>

#include "GAME/core/gamemsg.h"
#include "GAME/gametest.h"
#include "GAME/core/trutil.h"
#include "VK/vkhandle.h"
#include "platform/ee/trace.h"
#include "support/acts/sonaracts.h"
#include "support/acts/standinplayer.h"

namespace {
namespace seakit_test {

namespace {

// The stand-in player 10/11 at (0, 0, 5) and the sonar target 30/31 at
// (2, 0, 0); `more` follows in the world.
std::string SeaWorld(const std::string &more) {
  return "world VKWorld 1\n  flags 0x12\n"
         "  child TRActor 10\n    flags 0x12\n    prop VKBrick.mtx at 0 0 5\n"
         "    act VKTestStandIn 11\n      flags 0x2\n      prop VKTestPlayer.m_ArgWords int 8\n"
         "      prop VKTestStandIn.m_SongsFriends int 0x12\n      prop VKTestStandIn.m_PowerSonar int 1\n"
         "      prop VKTestStandIn.m_Poison real 2.5\n      prop VKTestStandIn.m_nChargeCnt int 6\n"
         "    end\n  end\n"
         "  child VKBrick 30\n    flags 0x12\n    prop VKBrick.mtx at 2 0 0\n"
         "    act TRTestSonarTarget 31\n      flags 0x2\n    end\n  end\n" +
         more + "end\n";
}

// A sender act `id` on a plain brick: kind, target, first frame.
std::string Sender(int id, int kind, int target, int frame) {
  return "  child VKBrick " + std::to_string(id) + "\n    flags 0x12\n    act TRTestSeaSender " +
         std::to_string(id + 1) + "\n      flags 0x2\n      prop TRTestSeaSender.m_Kind int " + std::to_string(kind) +
         "\n      prop TRTestSeaSender.m_idTarget id " + std::to_string(target) +
         "\n      prop TRTestSeaSender.m_nFrame int " + std::to_string(frame) +
         "\n      prop TRTestSeaSender.m_Type int 1\n      prop TRTestSeaSender.m_Power real 3"
         "\n      prop TRTestSeaSender.m_Dir vect 1 0 0\n    end\n  end\n";
}

class SeaKit : public Game {
 protected:
  std::string trace;
  void SetUp() override {
    Game::SetUp();
    plat::trace_capture(true);
  }
  void TearDown() override {
    plat::trace_capture(false);
    Game::TearDown();
  }
  void Run(int frames) {
    for (int i = 0; i < frames; i++) Frame();
    trace += plat::trace_take();
  }
  bool Traced(const std::string &s) const { return trace.find(s) != std::string::npos; }
};

}  // namespace

// The stand-in is the player brick's main act and control act, with the
// fields that creatures read taken from its properties; once deactivated
// it is neither. Its velocity is 0 while it stands and its last step
// along its path while it follows one.
TEST_F(SeaKit, StandInCarriesTheControlFieldsOfItsProperties) {
  Play(SeaWorld(""));
  Run(2);
  EXPECT_FLOAT_EQ(Obj<VKTestStandIn>(11)->m_v.GetLength2(), 0);
  auto *actor = Obj<TRActor>(10);
  auto *in = Obj<VKTestStandIn>(11);
  ASSERT_NE(in, nullptr);
  EXPECT_EQ(actor->m_pMainAct, in);
  EXPECT_EQ(trZuvoAct, in);
  EXPECT_EQ(in->m_SongsFriends, 0x12);
  EXPECT_EQ(in->m_PowerSonar, 1);
  EXPECT_FLOAT_EQ(in->m_Poison, 2.5f);
  EXPECT_EQ(in->m_nChargeCnt, 6);
  EXPECT_EQ(in->m_Dead, 0);
  in->Deactivate(0);
  EXPECT_EQ(actor->m_pMainAct, nullptr);
  EXPECT_EQ(trZuvoAct, nullptr);
}

TEST_F(SeaKit, StandInVelocityIsItsStepAlongThePath) {
  Play("world VKWorld 1\n  flags 0x12\n"
       "  child VKPath 20\n    flags 0x12\n    prop VKPath.m_Points vects 0 0 -1 0 0 1\n  end\n"
       "  child TRActor 10\n    flags 0x12\n    act VKTestStandIn 11\n      flags 0x2\n"
       "      prop VKTestStandIn.m_idPath id 20\n      prop VKTestStandIn.m_nStep int 20\n    end\n  end\nend\n");
  Run(3);
  auto *in = Obj<VKTestStandIn>(11);
  EXPECT_NEAR(in->m_v.z, 0.1f, 1e-4);
  EXPECT_NEAR(in->m_v.x, 0, 1e-6);
}

// Every form of the sender in one level: the full 'SONR' reaches the
// target with the shooter and target handles, the type as an integer and
// the pulse's matrix; without arguments the handler gets null; dead handles
// resolve to nothing; 'CHRG' reaches the stand-in with its record.
TEST_F(SeaKit, SenderSendsSonarAndChargeInEachForm) {
  const std::string second = "  child VKBrick 32\n    flags 0x12\n    act TRTestSonarTarget 33\n      flags 0x2\n    end\n  end\n";
  Play(SeaWorld(second + Sender(40, 0, 30, 2) + Sender(42, 1, 30, 3) + Sender(44, 2, 32, 4) + Sender(46, 3, 10, 5) +
                Sender(48, 0, 99, 5)));
  Run(6);
  EXPECT_TRUE(Traced("seasend 41 'SONR' to 30 kind 0 -> 0 in frame 2\n")) << trace;
  EXPECT_TRUE(Traced("seasend 43 'SONR' to 30 kind 1 -> 0 in frame 3\n"));
  EXPECT_TRUE(Traced("seasend 45 'SONR' to 32 kind 2 -> 0 in frame 4\n"));
  EXPECT_TRUE(Traced("seasend 47 'CHRG' to 10 kind 3 -> 0 in frame 5\n"));
  EXPECT_TRUE(Traced("player message 'CHRG' args 1 0 0 0")) << trace;
  EXPECT_TRUE(Traced("seasend 49: no target in frame 5\n"));
  // Sent once each: the null block is answered but carries nothing to count.
  auto *target = Obj<TRTestSonarTarget>(31);
  ASSERT_EQ(target->m_nSonar, 1);
  EXPECT_FLOAT_EQ(target->m_Last[TRSONR_POWER], 3);
  EXPECT_EQ(VKArgGetInt(target->m_Last[TRSONR_TYPE]), 1);
  EXPECT_EQ(VKArgGetObj(target->m_Last[TRSONR_SHOOTER]), Obj<VKBase>(10));
  EXPECT_EQ(VKArgGetObj(target->m_Last[TRSONR_TARGET]), Obj<VKBase>(30));
  EXPECT_NEAR(target->m_Last[12], 1, 1e-5);  // the pulse runs along +x
  EXPECT_NEAR(target->m_Last[14], 0, 1e-5);
  EXPECT_FLOAT_EQ(target->m_Last[16], 2);  // at the target
  auto *dead = Obj<TRTestSonarTarget>(33);
  ASSERT_EQ(dead->m_nSonar, 1);
  EXPECT_NE(VKArgGetInt(dead->m_Last[TRSONR_SHOOTER]), 0);
  EXPECT_EQ(VKArgGetObj(dead->m_Last[TRSONR_SHOOTER]), nullptr);
  EXPECT_EQ(VKArgGetObj(dead->m_Last[TRSONR_TARGET]), nullptr);
}

// Both sonar powers, a bite and a touch, each sent with the kit's helper:
// every message writes its "game: msg" line with the frame, the code, the
// target, the brick whose handler answered (a brick without a handler
// passes the message to its parent), the payload as the receiver reads it
// (integers as integers, objects as #id) and the answer.
TEST_F(SeaKit, SendersWriteOneMessageLineEach) {
  std::string normal = Sender(50, 0, 34, 2);
  normal.replace(normal.find("m_Type int 1"), 12, "m_Type int 0");
  const std::string target = "  child VKBrick 30\n    flags 0x12\n    prop VKBrick.mtx at 2 0 0\n";
  std::string world = SeaWorld(normal + Sender(52, 0, 30, 3) + Sender(54, 5, 10, 4) + Sender(56, 6, 30, 5));
  world.replace(world.find(target), target.size(), target + "    child VKBrick 34\n      flags 0x12\n    end\n");
  Play(world);
  Run(6);
  for (const char *line : {
           "game: msg frame 2 'SONR' to 34 by 30 words 3 0 #10 #34 ",
           "game: msg frame 3 'SONR' to 30 by 30 words 3 1 #10 #30 ",
           "game: msg frame 4 'DAMG' to 10 by 10 words 3 -> 0\n",
           "game: msg frame 5 3 to 30 by 30 words 1 1 0 0 0 0 1 0 #10 #10 #0 #0 0 0 0 0 ",
           "seasend 51 'SONR' to 34 kind 0 -> 0 in frame 2\n",
           "seasend 55 'DAMG' to 10 kind 5 -> 0 in frame 4\n",
           "seasend 57 3 to 30 kind 6 -> 0 in frame 5\n",
       })
    EXPECT_TRUE(Traced(line)) << line << "\n" << trace;
  // The touch's sensor side is the target, its contact point at the target.
  const size_t at = trace.find("game: msg frame 5 3 to 30");
  ASSERT_NE(at, std::string::npos);
  const std::string touch = trace.substr(at, trace.find('\n', at) - at);
  EXPECT_NE(touch.find(" #30 #30 #0 #0 "), std::string::npos) << touch;
  EXPECT_NE(touch.find(" 2 0 0 1 "), std::string::npos) << touch;
  EXPECT_EQ(Obj<TRTestSonarTarget>(31)->m_nSonar, 2);
}

}  // namespace seakit_test
}  // namespace
