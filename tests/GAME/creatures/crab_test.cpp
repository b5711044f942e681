// The clinging crab: the leap at a player close above its belly, the cling
// with a bite every frame and one crab at a time (kapasz), the charge that
// frees the player one frame later, the answers to charge and sonar, the
// kill by a power sonar and by a group-0x400 contact (which also lowers
// kapasz), the drop high above the water, kapasz at level start, and the
// refusal without its animation.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "GAME/core/gamemsg.h"
#include "GAME/creatures/jqcrab.h"
#include "GAME/gametest.h"
#include "GAME/player/ctrl.h"
#include "GAME/player/player.h"
#include "GAME/tracelines.h"
#include "VK/vkgame.h"
#include "VK/vkmtxani.h"
#include "support/testutil.h"

namespace {
namespace crab_test {

namespace {

std::string N(float v) { return std::to_string(v); }
std::string I(int v) { return std::to_string(v); }

// A crab `id` at (x, y, z), its act id + 1 (damage 2) and its animation
// id + 2; a sphere attacking the ground and the player's body (0x11),
// sensed in group 0x400 and reported to the act.
std::string Crab(int id, float x, float y, float z) {
  return "  child TRActor " + I(id) + "\n    flags 0x812\n    prop VKBrick.mtx at " + N(x) + " " + N(y) + " " +
         N(z) +
         "\n    prim VKPrimSphere\n      prop VKPrim.m_AttackGroup int 0x11\n"
         "      prop VKPrim.m_SensorGroup int 0x400\n      prop VKPrim.m_Handler id " + I(id + 1) +
         "\n      prop VKPrimSphere.r real 0.5\n    end\n"
         "    act JQCrabAct " + I(id + 1) + "\n      flags 0x2\n      prop JQCrabAct.dam real 2\n"
         "      prop JQCrabAct.animid id " + I(id + 2) + "\n    end\n"
         "    act VKMtxAnim " + I(id + 2) + "\n      flags 0x2\n    end\n  end\n";
}

// The water surface brick 6 at height `surface` (named by the game state
// 5), the player 10/11 at (0, py, 0) with a body sphere sensed in group
// 16, a floor 30 of sensor group 1 below height -1, and `more`.
std::string Reef(float py, float surface, const std::string &more) {
  return "world VKWorld 1\n  flags 0x12\n"
         "  child JQGameState 5\n    flags 0x12\n    prop JQGameState.m_air ints 6\n  end\n"
         "  child VKBrick 6\n    flags 0x12\n    prop VKBrick.mtx at 0 " + N(surface) + " 0\n  end\n"
         "  child TRActor 10\n    flags 0x812\n    prop VKBrick.mtx at 0 " + N(py) + " 0\n"
         "    prim VKPrimSphere\n      prop VKPrim.m_AttackGroup int 0\n      prop VKPrim.m_SensorGroup int 16\n"
         "      prop VKPrimSphere.r real 1\n    end\n"
         "    act VKTestStandIn 11\n      flags 0x2\n      prop VKTestPlayer.m_ArgWords int 1\n    end\n  end\n"
         "  child VKBrick 30\n    flags 0x12\n    prim VKPrimBox\n      prop VKPrim.m_SensorGroup int 1\n"
         "      prop VKPrimBox.bound box -40 -6 -40 40 -1 40\n    end\n  end\n" + more + "end\n";
}

class Crabs : public TraceLinesGame {
 protected:
  JQCrabAct *A(int id) { return Obj<JQCrabAct>(id); }
  // Frames until the crab's state is s (at most n); -1 if never.
  int RunTo(JQCrabAct *a, int32_t s, int n) {
    for (int i = 0; i < n; i++) {
      Frame();
      if (a->state == s) return (int)vkGame.GetExecFrames();
    }
    return -1;
  }
  void Place(int id, float x, float y, float z) {
    VKBrick *b = Obj<VKBrick>(id);
    b->mtx.m_Value.t = VKVect{x, y, z, 1};
    b->InvalidatePos(0);
  }
};

}  // namespace

TEST(CrabProps, Defaults) {
  JQCrabActProps t;
  EXPECT_FLOAT_EQ(t.maszspeed, 0.2f);
  EXPECT_FLOAT_EQ(t.uszspeed, 0.1f);
  EXPECT_FLOAT_EQ(t.accel, 0.01f);
  EXPECT_FLOAT_EQ(t.rotang, 0.08726646f);
  EXPECT_FLOAT_EQ(t.rotaccel, 0.01745329f);
  EXPECT_FLOAT_EQ(t.tamrange, 30.0f);
  EXPECT_EQ((int32_t)t.animid + t.bubid + t.harapsoundid, 0);
}

// The player 5 above the crab's belly (within 50 degrees of its up axis):
// the leap in frame 1, the cling on touching the body, kapasz 1, 'DAMG' 2
// every clinging frame; a second crab brought close stays on its floor; the
// clinging crab answers charge and sonar with -1; the player's charge frees
// it one frame later (with one more bite); then a power sonar kills it.
TEST_F(Crabs, LeapClingBiteChargeFreesSonarKills) {
  kapasz = 7;
  Play(Reef(5, 100, Crab(20, 0, 0, 0) + Crab(40, 0, 0, 30)));
  EXPECT_EQ(kapasz, 0);  // a level with crabs starts with none clinging
  JQCrabAct *a = A(21), *b = A(41);
  ASSERT_NE(a, nullptr);
  Frame();
  EXPECT_EQ(a->state, JQCrabAct::JUMP);
  EXPECT_NE(Lines().find("JQCrabAct 21 state 3 -> 8"), std::string::npos);
  EXPECT_EQ((int32_t)Obj<VKMtxAnim>(22)->m_Sequence, 0);
  const int cling = RunTo(a, JQCrabAct::CLING, 40);
  ASSERT_GT(cling, 1) << Lines();
  EXPECT_EQ(kapasz, 1);
  EXPECT_EQ(a->fvolt, 1);
  EXPECT_EQ(Count("player message 'DAMG'"), 0);
  Place(40, 1, 0, 0);  // the second crab now 5.1 away, 11 degrees off its up axis
  for (int i = 1; i <= 10; i++) {
    Frame();
    ASSERT_EQ(a->state, JQCrabAct::CLING);
    ASSERT_EQ(Count("player message 'DAMG' args 2 ("), i);
    ASSERT_EQ(b->state, JQCrabAct::WALL) << i;
  }
  EXPECT_EQ(a->fvolt, 0);
  EXPECT_EQ((int32_t)Obj<VKMtxAnim>(22)->m_Sequence, 3);
  // Clinging: charge and sonar are refused.
  VKBrick *crab = Obj<VKBrick>(20);
  EXPECT_EQ(TRSendCharge(crab, VKVect{0, 0, 1, 0}, Obj<VKBrick>(10), crab), -1);
  VKMatrix m;
  m.MakeIdentity();
  EXPECT_EQ(TRSendSonar(crab, 1, 1, Obj<VKBrick>(10), crab, m), -1);
  EXPECT_EQ(TRSendHold(crab, m), -1);
  // The charge: the request this frame, the release the next.
  trZuvoAct->m_nState = DS_CHARGE;
  Frame();
  EXPECT_EQ(a->state, JQCrabAct::CLING);
  EXPECT_EQ(a->ncount, 1);
  Frame();
  EXPECT_EQ(a->state, JQCrabAct::SWIM);
  EXPECT_EQ(kapasz, 0);
  EXPECT_EQ(Count("player message 'DAMG' args 2 ("), 12);
  trZuvoAct->m_nState = DS_SWIM;
  // Free: a power sonar kills it (0), the brick goes the frame after.
  EXPECT_EQ(TRSendSonar(crab, 1, 1, Obj<VKBrick>(10), crab, m), 0);
  EXPECT_EQ(a->state, JQCrabAct::KILLED);
  Frame();
  EXPECT_TRUE(Obj<VKBrick>(20) == nullptr || Obj<VKBrick>(20)->IsOnFlag(VKF_DELETE));
}

// The answers of a free crab: charge 1 (killed), plain sonar 0 with a push
// of 0.3 away from the player, the held sonar 0 with a pull toward 7 in
// front of the cone, another code -1.
TEST_F(Crabs, AnswersOfAFreeCrab) {
  Play(Reef(30, 100, Crab(20, 0, 0, 0) + Crab(40, 10, 0, 0)));
  Frame();
  VKBrick *c1 = Obj<VKBrick>(20), *c2 = Obj<VKBrick>(40);
  VKMatrix m;
  m.MakeIdentity();
  EXPECT_EQ(TRSendSonar(c1, 1, 0, Obj<VKBrick>(10), c1, m), 0);
  EXPECT_NEAR(A(21)->force.y, -0.3f, 1e-5f);
  EXPECT_EQ(A(21)->state, JQCrabAct::WALL);
  EXPECT_EQ(TRSendHold(c1, m), 0);  // cone axis z: 7 ahead of the player
  const VKVect k = c1->mtx.m_Value.t;
  EXPECT_NEAR(A(21)->force.z, 0.3f * (7.0f - k.z), 1e-4f);
  EXPECT_NEAR(A(21)->force.y, 0.3f * (30.0f - k.y), 1e-4f);
  EXPECT_EQ(TRSend(c1, TRMSG_DAMG), -1);
  EXPECT_EQ(TRSendCharge(c2, VKVect{1, 0, 0, 0}, Obj<VKBrick>(10), c2), 1);
  EXPECT_EQ(A(41)->state, JQCrabAct::KILLED);
  EXPECT_FLOAT_EQ(A(41)->irany.x, 2.0f);
}

// The first frame on the wall, by where the player is (the crab at the
// origin, its up axis +y): a leap only when the player is nearer than 7 and
// within 50 degrees of the up axis; below surface + 15 the leap goes at the
// player with 0.3 x the unit direction, from surface + 15 up the crab drops
// off along its up axis at 0.4. The jump speed starts at 0.5 and loses 0.003
// a frame.
TEST_F(Crabs, LeapTable) {
  struct Row {
    float px, py, surface;
    int32_t state;
    VKVect irany;
  } rows[] = {
      {0, 6.99f, 100, JQCrabAct::JUMP, {0, 0.3f, 0, 0}},
      {0, 7, 100, JQCrabAct::WALL, {0, 1, 0, 0}},
      {3, 4, 100, JQCrabAct::JUMP, {0.18f, 0.24f, 0, 0}},
      // 49 degrees off the up axis leaps, 51 degrees does not.
      {5 * std::sin(0.8552113f), 5 * std::cos(0.8552113f), 100, JQCrabAct::JUMP,
       {0.3f * std::sin(0.8552113f), 0.3f * std::cos(0.8552113f), 0, 0}},
      {5 * std::sin(0.8901179f), 5 * std::cos(0.8901179f), 100, JQCrabAct::WALL, {0, 1, 0, 0}},
      {0, 5, -14.5f, JQCrabAct::JUMP, {0, 0.3f, 0, 0}},
      {0, 5, -15.5f, JQCrabAct::FALL, {0, 0.4f, 0, 0}},
  };
  bool first = true;
  for (const Row &r : rows) {
    SCOPED_TRACE(N(r.px) + " " + N(r.py) + " surface " + N(r.surface));
    kapasz = 0;
    if (first)
      Play(Reef(0, r.surface, Crab(20, 0, 0, 0)));
    else
      PlayNext(Reef(0, r.surface, Crab(20, 0, 0, 0)));
    first = false;
    Place(10, r.px, r.py, 0);
    JQCrabAct *a = A(21);
    Frame();
    EXPECT_EQ(a->state, r.state);
    EXPECT_NEAR(a->irany.x, r.irany.x, 1e-5f);
    EXPECT_NEAR(a->irany.y, r.irany.y, 1e-5f);
    EXPECT_NEAR(a->irany.z, r.irany.z, 1e-5f);
    if (r.state == JQCrabAct::JUMP && r.surface < 0) {
      Frame();  // out of the water: it falls
      EXPECT_EQ(a->state, JQCrabAct::FALL);
    } else if (r.state == JQCrabAct::JUMP) {
      EXPECT_FLOAT_EQ(a->speed, 0.5f);
      Frame();
      EXPECT_EQ(a->state, JQCrabAct::JUMP);
      EXPECT_FLOAT_EQ(a->speed, 0.5f - 0.003f);
      // Another crab clinging meanwhile: the jump turns to swimming at once.
      kapasz = 1;
      Frame();
      EXPECT_EQ(a->state, JQCrabAct::SWIM);
      kapasz = 0;
    }
  }
}

// A crab that finds no wall to walk on: the 30th failed frame in a row
// lets it swim (below the surface); a plain sonar's push then moves it and
// decays by 0.95 a frame.
TEST_F(Crabs, NoWallForThirtyFramesThenTheSwimAndThePush) {
  Play(Reef(90, 100, Crab(20, 0, 20, 0)));
  JQCrabAct *a = A(21);
  for (int f = 1; f <= 29; f++) {
    Frame();
    ASSERT_EQ(a->state, JQCrabAct::WALL) << f;
  }
  EXPECT_EQ(a->maszcount, 29);
  Frame();
  EXPECT_EQ(a->state, JQCrabAct::SWIM);
  VKBrick *c = Obj<VKBrick>(20);
  VKMatrix m;
  m.MakeIdentity();
  EXPECT_EQ(TRSendSonar(c, 1, 0, Obj<VKBrick>(10), c, m), 0);
  const VKVect push = a->force;
  EXPECT_NEAR(push.GetLength(), 0.3f, 1e-5f);
  Frame();
  EXPECT_EQ(a->state, JQCrabAct::SWIM);
  EXPECT_FLOAT_EQ(a->force.x, push.x * 0.95f);
  EXPECT_FLOAT_EQ(a->force.y, push.y * 0.95f);
  EXPECT_FLOAT_EQ(a->force.z, push.z * 0.95f);
}

// A group-0x400 contact kills even a clinging crab, and the count of
// clinging crabs goes down with it.
TEST_F(Crabs, DeadlyContactKillsTheClingingCrab) {
  Play(Reef(5, 100, Crab(20, 0, 0, 0)));
  ASSERT_GT(RunTo(A(21), JQCrabAct::CLING, 40), 0);
  EXPECT_EQ(kapasz, 1);
  // A deadly sphere (attack 0x400) appears around the crab.
  PlayNext(Reef(5, 100,
                Crab(20, 0, 0, 0) + "  child VKBrick 60\n    flags 0x812\n    prop VKBrick.mtx at 0 40 0\n"
                                    "    prim VKPrimSphere\n      prop VKPrim.m_AttackGroup int 0x400\n"
                                    "      prop VKPrim.m_SensorGroup int 0\n      prop VKPrimSphere.r real 2\n"
                                    "    end\n  end\n"));
  EXPECT_EQ(kapasz, 0);
  ASSERT_GT(RunTo(A(21), JQCrabAct::CLING, 40), 0);
  EXPECT_EQ(kapasz, 1);
  VKBrick *rock = Obj<VKBrick>(60);
  rock->mtx.m_Value.t = Obj<VKBrick>(20)->GetAbsMatrix().t;
  rock->mtx.m_Value.t.w = 1;
  rock->InvalidatePos(0);
  Frame();
  EXPECT_EQ(A(21)->state, JQCrabAct::KILLED);
  EXPECT_EQ(kapasz, 0);
}

// High above the water (more than 15) a crab on its wall drops off when a
// draw of the generator has its low seven bits 0; it then falls (gravity
// 0.03 a frame).
TEST_F(Crabs, DropsOffHighAboveTheWater) {
  Play(Reef(200, -30, Crab(20, 0, 0, 0)));
  JQCrabAct *a = A(21);
  int drop = -1;
  for (int i = 0; i < 2000 && drop < 0; i++) {
    const uint32_t next = __vkrnd * 214013u + 2531011u;
    Frame();
    if (a->state != JQCrabAct::WALL) {
      drop = i;
      EXPECT_EQ((next >> 16) & 0x7F, 0u);
    }
  }
  ASSERT_GE(drop, 0);
  EXPECT_EQ(a->state, JQCrabAct::FALL);
  const float vy = a->irany.y;
  Frame();
  EXPECT_FLOAT_EQ(a->irany.y, vy - 0.03f);
}

// TurnToY turns the underside toward a direction by at most the step, about
// the axis across both; short of about 8 degrees it keeps rocking; a
// direction straight above the back (no axis across) turns nothing.
TEST_F(Crabs, TurnToYTurnsTheUnderside) {
  Play(Reef(300, 100, Crab(20, 0, 0, 0)));
  JQCrabAct *a = A(21);
  VKMatrix &m = Obj<VKBrick>(20)->mtx.m_Value;
  m.MakeIdentity();
  VKVect side{1, 0, 0, 0};
  a->TurnToY(side, 0.1745329f, 0);
  // -Y turned 10 degrees from straight down toward +x.
  EXPECT_NEAR(-m.vy.x, std::sin(0.1745329f), 1e-3f);
  EXPECT_NEAR(-m.vy.y, -std::cos(0.1745329f), 1e-3f);
  for (int i = 0; i < 20; i++) a->TurnToY(side, 0.1745329f, 0);
  EXPECT_GT(-m.vy.x, 0.98f);
  m.MakeIdentity();
  VKVect up{0, 1, 0, 0};
  a->TurnToY(up, 0.1745329f, 0);
  EXPECT_FLOAT_EQ(m.vy.y, 1.0f);
  EXPECT_FLOAT_EQ(m.vx.x, 1.0f);
}

// A crab without its matrix animation refuses.
TEST_F(Crabs, RefusesWithoutAnimation) {
  Play("world VKWorld 1\n  flags 0x12\n  child TRActor 20\n    flags 0x12\n"
       "    act JQCrabAct 21\n      flags 0x2\n    end\n  end\nend\n");
  Frame();
  EXPECT_NE(Lines().find("game: JQCrabAct 21: \"animid\" names no matrix animation: deactivated"), std::string::npos)
      << Lines();
}

}  // namespace crab_test
}  // namespace
