// The volleyball coconut: flights between the halves of the court, the
// score, the history of returns and the goal.
#include "GAME/player/coconut.h"

#include <gtest/gtest.h>

#include <string>

#include "GAME/gametest.h"
#include "VK/vkcounter.h"
#include "VK/vksstor.h"

namespace {
namespace coconut_test {

namespace {

// A court whose net runs along x at z = 0, each half 5 deep: half 0 on
// +z, half 1 on -z. The marker starts at the centre of half 0.
class Coconut : public Game {
 protected:
  TRCoconut *ball = nullptr;
  void SetUp() override {
    Game::SetUp();
    Play("world VKWorld 1\n  flags 0x12\n"
         "  child TRActor 10\n    flags 0x12\n    prop VKBrick.mtx matrix 1 0 0 0 1 0 0 0 1 0 0 5\n"
         "    act TRCoconut 11\n      flags 0x2\n"
         "      prop TRCoconut.m_rP1x real 10\n      prop TRCoconut.m_rP2x real -10\n"
         "      prop TRCoconut.m_rPW real 5\n      prop TRCoconut.m_idCounter id 20\n"
         "      prop TRCoconut.m_iGoal int 2\n      prop TRCoconut.m_idGoalAct id 30\n"
         "      prop TRCoconut.m_SaveString text \"VolleyWon\"\n    end\n"
         "    child VKBrick 12\n      flags 0x12\n    end\n  end\n"
         "  child VKCounter 20\n    flags 0x12\n  end\n" +
         MarkAct(30, "GoalReached") + "end\n");
    vkGame.Execute();  // the act starts in the first frame
    ball = Obj<TRCoconut>(11);
    ASSERT_NE(ball, nullptr);
    ASSERT_TRUE(ball->IsOnFlag(VKF_ACTIVE));
  }
  // Frames until the ball is down (at most `limit`); the frames flown.
  int Fly(int limit = 1000) {
    int n = 0;
    while (ball->m_bIM && n < limit) {
      vkGame.Execute();
      n++;
    }
    return n;
  }
  float Counter() { return Obj<VKCounter>(20)->m_nValue; }
};

}  // namespace

TEST_F(Coconut, CourtPoints) {
  VKVect p;
  ball->HitP(p, 1, -1, 0);  // half 0 at the net, the P1 end
  EXPECT_FLOAT_EQ(p.x, 10);
  EXPECT_FLOAT_EQ(p.z, 0);
  ball->HitP(p, -1, 1, 0);  // half 0, far edge, the P2 end
  EXPECT_FLOAT_EQ(p.x, -10);
  EXPECT_FLOAT_EQ(p.z, 10);
  ball->HitP(p, 0, -1, 1);  // half 1 runs the other way: -1 is its far edge
  EXPECT_FLOAT_EQ(p.z, -10);
  EXPECT_FLOAT_EQ(ball->HitLH(), 0.5f);  // five returns in ten to start with
}

// A serve from rest starts with vertical speed 10 and lands after 201
// frames at the point it was sent to; a ball down in half 1 with a score
// of 0 keeps the score and goes into the history as a miss.
TEST_F(Coconut, ServeFlightAndMiss) {
  ball->m_iGST = 1;
  ball->Hit(0, 0);
  EXPECT_FLOAT_EQ(ball->m_v.y, 10.0f);
  EXPECT_EQ(ball->m_nSteps, 201);
  EXPECT_EQ(Fly(), 201);
  VKVect at = Obj<VKBrick>(10)->mtx.m_Value.t;
  EXPECT_NEAR(at.x, 0, 1e-3);
  EXPECT_NEAR(at.z, -5, 1e-3);
  EXPECT_EQ(ball->m_iResult, 0);
  EXPECT_EQ(ball->m_iPH[0], 0);
  EXPECT_EQ(ball->m_iPHP, 1);
  EXPECT_EQ(Counter(), 0.0f);
  // The marker stays put while the ball rests.
  vkGame.Execute();
  EXPECT_EQ(Obj<VKBrick>(10)->mtx.m_Value.t.z, at.z);
}

// Returned balls count as returns; landings in half 0 score; reaching the
// goal stores "1" under the key, resets the score, ends the rally and
// fires the goal object once.
TEST_F(Coconut, ReturnsScoreAndGoal) {
  ball->m_iGST = 1;
  for (int point = 1; point <= 2; point++) {
    SCOPED_TRACE(point);
    ball->Hit(0, 0);  // toward half 1
    for (int i = 0; i < 50; i++) vkGame.Execute();
    ball->Hit(0.5f, 0.5f);  // returned toward half 0
    EXPECT_EQ(ball->m_nSteps, 50);
    int frames = Fly();
    EXPECT_GE(frames, 50);
    EXPECT_LE(frames, 51);
    EXPECT_EQ(ball->m_iPH[point - 1], 1);
    if (point == 1) {
      EXPECT_EQ(ball->m_iResult, 1);
      EXPECT_EQ(Counter(), 1.0f);
      EXPECT_FALSE(Marked("GoalReached"));
    }
  }
  EXPECT_EQ(ball->m_iResult, 0);
  EXPECT_EQ(ball->m_iGST, 0);
  EXPECT_EQ(Counter(), 0.0f);
  EXPECT_TRUE(Marked("GoalReached"));
  char stored = 0;
  EXPECT_TRUE(vkStorage.Restore("VolleyWon", 2, &stored));
  EXPECT_EQ(stored, '1');
  // Out of the rally nothing scores any more.
  ball->Hit(0, 0);
  ball->Hit(0, 0);
  Fly();
  EXPECT_EQ(ball->m_iResult, 0);
  EXPECT_FALSE(Marked("GoalReached"));
}

TEST_F(Coconut, ReturnShareStaysWithinBounds) {
  for (int &h : ball->m_iPH) h = 1;
  EXPECT_FLOAT_EQ(ball->HitLH(), 0.9f);
  for (int &h : ball->m_iPH) h = 0;
  EXPECT_FLOAT_EQ(ball->HitLH(), 0.5f);
}

}  // namespace coconut_test
}  // namespace
