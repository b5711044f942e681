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
  EXPECT_EQ(Count("player message 'DAMG' args 3 ("), 1);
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

// The distances are strict: a target exactly at "m_PrepDist" leaves the
// lobster waiting, one exactly at "m_JumpDist" leaves it ready, and with
// "m_JumpSpeed" 0 (a leap that does not move) a target exactly 0.8 away is
// not grabbed yet.
TEST_F(Lobster, StrictPrepJumpAndGrabDistances) {
  struct Row {
    float pz, prep, jump;
    int32_t after3;  // the state after three frames
  } rows[] = {
      {10, 10, 5, TRLobsterAct::WAIT},   {9.99f, 10, 5, TRLobsterAct::READY}, {10, 20, 10, TRLobsterAct::READY},
      {9.99f, 20, 10, TRLobsterAct::LEAP}, {0.8f, 20, 15, TRLobsterAct::LEAP}, {0.79f, 20, 15, TRLobsterAct::CLING},
  };
  bool first = true;
  for (const Row &r : rows) {
    SCOPED_TRACE(N(r.pz) + " " + N(r.prep) + " " + N(r.jump));
    const std::string level = Rocks(r.pz, P("m_PrepDist", "real " + N(r.prep)) + P("m_JumpDist", "real " + N(r.jump)) +
                                              P("m_JumpSpeed", "real 0") + P("m_StayOnTime", "int 100"));
    if (first)
      Play(level);
    else
      PlayNext(level);
    first = false;
    for (int i = 0; i < 3; i++) Frame();
    EXPECT_EQ(Obj<TRLobsterAct>(21)->m_state, r.after3);
  }
}

// The leap aims 0.4 above the target: each step is the unit vector toward
// that point times min(dist, "m_JumpSpeed"), and the lobster faces along it.
TEST_F(Lobster, LeapAimsAboveTheTarget) {
  Play(Rocks(10, P("m_PrepDist", "real 20") + P("m_JumpDist", "real 15") + P("m_JumpSpeed", "real 1")));
  auto *a = Obj<TRLobsterAct>(21);
  auto *actor = Obj<TRActor>(20);
  Frame();
  Frame();
  ASSERT_EQ(a->m_state, TRLobsterAct::LEAP);
  const VKVect before = actor->m_Pos;
  const VKVect o = TRWorldPos(actor);
  Frame();
  VKVect u{0 - o.x, 0.4f - o.y, 10 - o.z, 0};
  u.Normalize();
  u.w = 0;
  float pitch = 0, heading = 0;
  u.GetAngle(pitch, heading);
  EXPECT_FLOAT_EQ(actor->m_Pos.x - before.x, u.x);
  EXPECT_FLOAT_EQ(actor->m_Pos.y - before.y, u.y);
  EXPECT_FLOAT_EQ(actor->m_Pos.z - before.z, u.z);
  EXPECT_GT(u.y, 0.039f);
  EXPECT_NEAR((float)actor->m_dirx, pitch, 2e-4f);  // angles are kept to 2 pi / 65536
  EXPECT_NEAR((float)actor->m_diry, heading, 2e-4f);
}

// Clinging: level (pitch 0); a target up to 1.0 away is left alone, one
// farther away is followed by half the distance toward 0.4 above it.
TEST_F(Lobster, ClingingFollowsBeyondOne) {
  Play(Rocks(0.5f, P("m_PrepDist", "real 20") + P("m_JumpDist", "real 15") + P("m_JumpSpeed", "real 0") +
                       P("m_StayOnTime", "int 100")));
  auto *a = Obj<TRLobsterAct>(21);
  auto *actor = Obj<TRActor>(20);
  VKBrick *pl = Obj<VKBrick>(10);
  for (int i = 0; i < 3; i++) Frame();
  ASSERT_EQ(a->m_state, TRLobsterAct::CLING);
  struct Row {
    float pz;
    bool follows;
  } rows[] = {{1.0f, false}, {0.9f, false}, {3.0f, true}};
  for (const Row &r : rows) {
    SCOPED_TRACE(N(r.pz));
    const VKVect o = TRWorldPos(actor);
    TRSetLocalPos(pl, VKVect{o.x, o.y, o.z + r.pz, 0});
    pl->InvalidatePos(0);
    const VKVect before = actor->m_Pos;
    Frame();
    EXPECT_EQ((float)actor->m_dirx, 0.0f);
    if (!r.follows) {
      EXPECT_EQ(actor->m_Pos.z, before.z);
      EXPECT_EQ(actor->m_Pos.y, before.y);
      continue;
    }
    VKVect u{0, 0.4f, r.pz, 0};
    u.Normalize();
    EXPECT_NEAR(actor->m_Pos.y - before.y, u.y * r.pz * 0.5f, 1e-5f);
    EXPECT_NEAR(actor->m_Pos.z - before.z, u.z * r.pz * 0.5f, 1e-5f);
  }
}

// The fall: while the tick is below 20 the kick f = (20 - tick) x 0.05
// lifts by 2 f "m_FallSpeed" and pushes x and z by 0.04 f; every frame it
// sinks by "m_FallSpeed".
TEST_F(Lobster, ReleaseKickTable) {
  Play(Rocks(0.5f, P("m_PrepDist", "real 20") + P("m_JumpDist", "real 15") + P("m_JumpSpeed", "real 0") +
                       P("m_StayOnTime", "int 0") + P("m_FallSpeed", "real 0.1") + P("m_FallDepth", "real 100")));
  auto *a = Obj<TRLobsterAct>(21);
  auto *actor = Obj<TRActor>(20);
  for (int i = 0; i < 10 && a->m_state != TRLobsterAct::FALL; i++) Frame();
  ASSERT_EQ(a->m_state, TRLobsterAct::FALL);
  for (int tick = 1; tick <= 22; tick++) {
    SCOPED_TRACE(tick);
    const VKVect before = actor->m_Pos;
    Frame();
    ASSERT_EQ(a->m_tick, tick);
    const float f = tick < 20 ? (float)(20 - tick) * 0.05f : 0.0f;
    EXPECT_NEAR(actor->m_Pos.y - before.y, 2 * f * 0.1f - 0.1f, 1e-5f);
    EXPECT_NEAR(actor->m_Pos.x - before.x, f * 0.04f, 1e-6f);
    EXPECT_NEAR(actor->m_Pos.z - before.z, f * 0.04f, 1e-6f);
  }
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
