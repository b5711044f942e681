// The lobster ambusher: waiting, getting ready, the leap, the grab with one
// 'DAMG', clinging "m_StayOnTime" + 1 frames, the kick and the fall, the
// finish request; never leaving state 100 with zero distances; the charge's
// damage (the length of the charge, at least 1) after its pain pause is
// cleared; the answers; the refusal without a target.
#include <gtest/gtest.h>

#include <string>

#include "GAME/core/creaturekit.h"
#include "GAME/core/gamemsg.h"
#include "GAME/core/trutil.h"
#include "GAME/creatures/lobster.h"
#include "GAME/gametest.h"
#include "GAME/tracelines.h"
#include "VK/vkgame.h"
#include "support/testutil.h"

namespace {
namespace lobster_test {

namespace {

std::string N(float v) { return std::to_string(v); }

// The player 10/11 at (0, 0, pz); the lobster 20 at the origin with a child
// brick and its act 21, finishing with the marker act 30.
std::string Rocks(float pz, const std::string &props) {
  return "world VKWorld 1\n  flags 0x12\n"
         "  child TRActor 10\n    flags 0x12\n    prop VKBrick.mtx at 0 0 " + N(pz) +
         "\n    act VKTestStandIn 11\n      flags 0x2\n      prop VKTestPlayer.m_ArgWords int 1\n    end\n  end\n"
         "  child TRActor 20\n    flags 0x12\n"
         "    act TRLobsterAct 21\n      flags 0x2\n      prop TRLobsterAct.m_idTarget id 10\n" + props +
         "    end\n    child VKBrick 22\n      flags 0x12\n    end\n  end\n"
         "  child VKBrick 29\n    flags 0x12\n" + MarkAct(30, "lobster done") + "  end\nend\n";
}

std::string P(const std::string &name, const std::string &value) {
  return "      prop TRLobsterAct." + name + " " + value + "\n";
}

class Lobster : public TraceLinesGame {
 protected:
};

}  // namespace

// With every distance 0 the lobster waits for ever.
TEST_F(Lobster, ZeroDistancesNeverLeaveWaiting) {
  Play(Rocks(0.5f, ""));
  for (int i = 0; i < 50; i++) Frame();
  EXPECT_EQ(Obj<TRLobsterAct>(21)->m_state, TRLobsterAct::WAIT);
  EXPECT_EQ(Obj<TRLobsterAct>(21)->m_tick, 50);
}

// Ready under 20, leaping under 15 at up to 1 a frame, the grab within 0.8
// with one 'DAMG' 3, clinging 31 frames, the kick and the fall by 0.1 a
// frame until 2 below the start, then the finish target.
TEST_F(Lobster, LeapGrabClingFallFinish) {
  Play(Rocks(10, P("m_PrepDist", "real 20") + P("m_JumpDist", "real 15") + P("m_JumpSpeed", "real 1") +
                     P("m_StayOnTime", "int 30") + P("m_FallSpeed", "real 0.1") + P("m_FallDepth", "real 2") +
                     P("m_OnFinish", "id 30") + P("m_Damage", "real 3")));
  auto *a = Obj<TRLobsterAct>(21);
  auto *actor = Obj<TRActor>(20);
  Frame();
  EXPECT_EQ(a->m_state, TRLobsterAct::READY);
  Frame();
  EXPECT_EQ(a->m_state, TRLobsterAct::LEAP);
  int grab = -1;
  for (int i = 0; i < 30 && grab < 0; i++) {
    const float z = actor->m_Pos.z;
    Frame();
    if (a->m_state == TRLobsterAct::LEAP) {
      ASSERT_NEAR(actor->m_Pos.z - z, 1.0f, 0.01f);
    }
    if (a->m_state == TRLobsterAct::CLING) grab = (int)vkGame.GetExecFrames();
  }
  ASSERT_GT(grab, 0);
  EXPECT_EQ(Count("player message 'DAMG' args 3"), 1);
  int fall = -1;
  for (int i = 0; i < 40 && fall < 0; i++) {
    Frame();
    if (a->m_state == TRLobsterAct::FALL) fall = (int)vkGame.GetExecFrames();
  }
  EXPECT_EQ(fall - grab, 31);
  EXPECT_EQ(Count("player message 'DAMG'"), 1);  // once per leap
  // The first falling frame: tick 1, kick f = 0.95: up 0.19 - 0.1, aside 0.038.
  const VKVect before = actor->m_Pos;
  Frame();
  EXPECT_EQ(a->m_tick, 1);
  EXPECT_NEAR(actor->m_Pos.y - before.y, 2 * 0.95f * 0.1f - 0.1f, 1e-5f);
  EXPECT_NEAR(actor->m_Pos.x - before.x, 0.95f * 0.04f, 1e-5f);
  for (int i = 0; i < 200 && a->m_state == TRLobsterAct::FALL; i++) Frame();
  EXPECT_EQ(a->m_state, TRLobsterAct::DONE);
  EXPECT_GT(-TRWorldPos(actor).y, 2.0f);
  Frame();
  EXPECT_TRUE(Marked("lobster done"));
}

// A charge deals the length of the charge vector (at least 1) even during
// the pain pause; 'DAMG' is taken (0); other codes -1.
TEST_F(Lobster, ChargeDamageAndAnswers) {
  Play(Rocks(50, ""));
  Frame();
  auto *actor = Obj<TRActor>(20);
  VKBrick *pl = Obj<VKBrick>(10);
  const int h = actor->m_health;
  struct Case {
    VKVect v;
    int damage;
  } cases[] = {{{0, 0, 3.7f, 0}, 3}, {{-2.5f, 0, 0, 0}, 2}, {{0, 0.2f, 0, 0}, 1}, {{3, 4, 0, 0}, 5}};
  int total = 0;
  for (const Case &c : cases) {
    EXPECT_EQ(TRSendCharge(actor, c.v, pl, actor), 0);
    total += c.damage;
    EXPECT_EQ((int)actor->m_health, h - total);
    EXPECT_EQ(actor->m_Paining, 12);
  }
  EXPECT_EQ(TRSendDamage(actor, 5), 0);
  EXPECT_EQ((int)actor->m_health, h - total);
  EXPECT_EQ(TRSend(actor, TRMSG_SONR), -1);
}

TEST_F(Lobster, RefusesWithoutTarget) {
  Play(Rocks(5, "").replace(Rocks(5, "").find("id 10"), 5, "id 99"));
  Frame();
  EXPECT_NE(Lines().find("game: TRLobsterAct 21: \"m_idTarget\" names no brick: deactivated"), std::string::npos)
      << Lines();
}

}  // namespace lobster_test
}  // namespace
