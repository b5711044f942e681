// The machine-country shark: the property table, the activation's three
// unused draws, the patrol and its turn (also without a turn limit), the
// sight of the player and the hunting area, the chase and the bite window,
// the sonar stun with its immunity, the power sonar's cost, and the charge.
#include "GAME/levels/mcountry/mcshark.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "GAME/core/creaturekit.h"
#include "GAME/core/gamemsg.h"
#include "GAME/core/gamestate.h"
#include "GAME/core/trutil.h"
#include "GAME/creatures/jxcolorize.h"
#include "GAME/gametest.h"
#include "GAME/levels/mcountry/mcstage.h"
#include "GAME/player/player.h"
#include "VK/vkgame.h"
#include "VK/vkobjwiz.h"
#include "VK/vkprim.h"
#include "mclevel.h"
#include "support/testutil.h"

namespace {
namespace mcshark_test {

using namespace mclevel;

// The shark's bite sphere: attacks nothing, sensed in no group until a bite.
const char kBite[] =
    "    prim VKPrimSphere\n      prop VKPrim.m_AttackGroup int 0\n      prop VKPrim.m_SensorGroup int 0\n"
    "      prop VKPrimSphere.r real 1\n    end\n";

std::string Shark(float x, float y, float z, const std::string &props = "", const std::string &flags = "0x12") {
  return Character("JQSharkAct", 40, x, y, z, props, kBite, flags);
}

class McSharks : public McTraced {
 protected:
  JQSharkAct *S() { return Obj<JQSharkAct>(41); }
  TRActor *B() { return Obj<TRActor>(40); }
  int Sonar(int type) { return SonarTo(B(), type, trZuvo); }
  int32_t Sensor() { return (int32_t)B()->GetFirstPrim()->m_SensorGroup; }
  // The stand-in player's sphere out of the sight line's group (bit 0), so
  // that the line to its centre is not stopped by the player itself.
  void SeenBySight() {
    VKBrick *p = Obj<VKBrick>(10);
    p->GetFirstPrim()->m_SensorGroup = 0x40000;
    p->CalcPrimGroups();
  }
};

TEST_F(Game, McountrySharkRegistersItsPropertiesInOrder) {
  struct Want {
    const char *name, *kind;
    bool copied;
  } wants[] = {
      {"m_subtype", "VKPropIntList", true}, {"m_maxspeed", "VKPropReal", true},   {"m_maxford", "VKPropAngle", true},
      {"m_attrange", "VKPropReal", false},  {"m_invattrange", "VKPropReal", false}, {"m_path", "VKPropID", true},
      {"m_sonaract", "VKPropID", false},    {"m_kerultime", "VKPropInt", false},  {"m_cam", "VKPropID", false},
      {"m_downturn", "VKPropInt", false},   {"m_upturn", "VKPropInt", false},     {"m_sideturn", "VKPropInt", false},
      {"m_soundfound", "VKPropID", false},  {"m_sideatt", "VKPropReal", false},   {"m_posvec", "VKPropVect", true},
      {"m_freeze", "VKPropInt", false},     {"m_nofreeze", "VKPropInt", false},   {"m_target", "VKPropID", false},
      {"m_backrange", "VKPropReal", false}, {"m_attsound", "VKPropID", false},
  };
  std::vector<VKPropInfo *> order = PropsOf(&JQSharkActFactoryInstance);
  ASSERT_EQ(order.size(), std::size(wants));
  for (size_t i = 0; i < order.size(); i++) {
    EXPECT_EQ(order[i]->m_szName, std::string(wants[i].name));
    EXPECT_EQ(order[i]->m_pPropClass->GetClassName(), std::string(wants[i].kind)) << wants[i].name;
    EXPECT_EQ(order[i]->m_Inst != nullptr, wants[i].copied) << wants[i].name;
  }
  JQSharkActProps t;
  EXPECT_FLOAT_EQ(t.m_maxspeed, 0.4f);
  EXPECT_FLOAT_EQ(t.m_maxford, 0.139626f);
  EXPECT_FLOAT_EQ(t.m_invattrange, 8.0f);
  EXPECT_EQ((int)t.m_kerultime, 4);
  EXPECT_EQ((int)t.m_downturn, 22);
  EXPECT_EQ((int)t.m_upturn, 21);
  EXPECT_EQ((int)t.m_sideturn, 23);
  EXPECT_EQ((int)t.m_freeze, 20);
  EXPECT_EQ((int)t.m_nofreeze, 120);
  EXPECT_FLOAT_EQ(t.m_attrange, 0.0f);
  EXPECT_FLOAT_EQ(t.m_sideatt, 0.0f);
  EXPECT_FLOAT_EQ(t.m_backrange, 0.0f);
}

// Activation draws the generator three times and nothing reads the draws;
// the shark starts patrolling slowly with obstacle avoidance off.
TEST_F(McSharks, ActivationDrawsThree) {
  Play(World(State() + Player(0, 0, 300, "      prop VKTestPlayer.m_Flags int 0\n") + Shark(0, -10, 0, "", "0x10")));
  Frames(2);
  uint32_t want = 777;
  for (int i = 0; i < 3; i++) want = want * 214013u + 2531011u;
  __vkrnd = 777;
  Obj<VKBrick>(40)->Activate();
  Frame();
  ASSERT_NE(S(), nullptr);
  EXPECT_EQ(__vkrnd, want);
  EXPECT_EQ(S()->m_state, 0);
  EXPECT_EQ(S()->m_shaflags, JQS_NOAVOID);
  EXPECT_FLOAT_EQ(B()->m_SpeedMax, 0.1f);
  EXPECT_FLOAT_EQ(S()->m_need.x, 8.0f);
  EXPECT_FLOAT_EQ(S()->m_need.z, 2.0f);
}

// The patrol turns at its point and comes back; without a turn limit the
// turn ends at once; the player out of control is never noticed.
TEST_F(McSharks, PatrolAndTurn) {
  for (float mf : {0.139626f, 0.0f}) {
    trace.clear();
    Play(World(State() + Player(0, 0, 300, "      prop VKTestPlayer.m_Flags int 0\n") +
               Shark(0, -10, 0, "      prop JQSharkAct.m_maxford real " + N(mf) + "\n")));
    int frames = 0;
    while (S()->m_state != 6 && frames < 400) {
      Frame();
      frames++;
    }
    ASSERT_EQ(S()->m_state, 6) << mf;
    EXPECT_FLOAT_EQ(S()->m_need.x, -8.0f);
    Frame();
    if (mf == 0) {
      EXPECT_EQ(S()->m_state, 0);
    } else {
      Frames(40);
      EXPECT_EQ(S()->m_state, 6);
      Frames(20);
      EXPECT_EQ(S()->m_state, 0);  // 2 pi / 8 degrees = 45 frames
    }
    vkGame.Stop();
  }
}

// The player close by (within m_invattrange) is noticed; outside the
// hunting area (a squared distance) it is not.
TEST_F(McSharks, NoticesThePlayerWithinItsArea) {
  struct Case {
    float backrange;
    bool noticed;
  } cases[] = {{0, true}, {400, true}, {16, false}};
  for (const Case &c : cases) {
    Play(World(State() + Player(0, -10, 5) +
               Shark(0, -10, 0, "      prop JQSharkAct.m_backrange real " + N(c.backrange) + "\n")));
    Frames(3);
    EXPECT_EQ(Has("JQSharkAct 41 m_state 0 -> 2"), c.noticed) << c.backrange;
    if (c.noticed) {
      EXPECT_EQ(S()->m_shaflags & (JQS_FLANKED | JQS_NOAVOID), 0);
    }
    trace.clear();
    vkGame.Stop();
  }
}

// The chase reaches the player and bites: the bite clip, the lean, the
// sensor group 0x40000 from key 36 and none from key 41, then the back-off.
TEST_F(McSharks, BiteArmsTheSensorWindow) {
  Play(World(State() + Player(0, -10, 3) + Shark(0, -10, 0)));
  int frames = 0;
  while (S()->m_state != 3 && frames < 300) {
    Frame();
    frames++;
  }
  ASSERT_EQ(S()->m_state, 3);
  EXPECT_EQ(S()->m_anim, 2);
  EXPECT_EQ((int32_t)S()->m_nFirst, 24);
  EXPECT_FLOAT_EQ(std::fabs(S()->m_needbias), 0.698132f);
  std::vector<std::pair<float, int32_t>> seen;
  for (int i = 0; i < 200 && S()->m_anim == 2; i++) {
    Frame();
    seen.push_back({S()->m_rTime, Sensor()});
  }
  bool armed = false;
  for (auto &[t, g] : seen) {
    if (g == 0x40000) {
      armed = true;
      EXPECT_GE(t, 36.0f);
      EXPECT_LT(t, 42.0f + 2);
    }
  }
  EXPECT_TRUE(armed);
  EXPECT_EQ(Sensor(), 0);
  EXPECT_EQ(S()->m_state, 4);
}

// A sonar stuns for m_freeze frames, then m_nofreeze frames of immunity;
// the power sonar also costs 15.
TEST_F(McSharks, SonarStunsThenLeavesItImmune) {
  Play(World(State() + Player(0, 0, 300, "      prop VKTestPlayer.m_Flags int 0\n") + Shark(0, -10, 0)));
  Frames(2);
  EXPECT_EQ(Sonar(2), 0);
  EXPECT_EQ(S()->m_state, 7);
  EXPECT_EQ(S()->m_statebeffreeze, 0);
  EXPECT_EQ((int32_t)B()->m_health, 100);
  Frames(19);
  EXPECT_EQ(S()->m_state, 7);
  Frame();
  EXPECT_EQ(S()->m_state, 0);
  EXPECT_EQ(Sonar(1), 0);
  EXPECT_EQ(S()->m_state, 0);
  EXPECT_EQ((int32_t)B()->m_health, 100);
  Frames(100);
  EXPECT_EQ(Sonar(1), 0);
  EXPECT_EQ(S()->m_state, 7);
  EXPECT_EQ((int32_t)B()->m_health, 85);
}

// A charge costs 40 and is answered 1, also in pain (where it costs
// nothing); the shark is knocked away with twice the unit charge, spins and
// chases afterwards; the bite sensor is cleared; a sonar in pain is
// ignored.
TEST_F(McSharks, ChargeKnocksItAway) {
  Play(World(State() + Player(0, 0, 300, "      prop VKTestPlayer.m_Flags int 0\n") + Shark(0, -10, 0)));
  Frames(2);
  B()->GetFirstPrim()->m_SensorGroup = 0x40000;
  EXPECT_EQ(TRSendCharge(B(), VKVect{0, 0, 3, 0}, trZuvo, B()), 1);
  EXPECT_EQ((int32_t)B()->m_health, 60);
  EXPECT_EQ(S()->m_state, 1);
  EXPECT_EQ(Sensor(), 0);
  EXPECT_FLOAT_EQ(S()->m_move.m_force.z, 2.0f);
  EXPECT_EQ(S()->m_anim, 1);
  EXPECT_EQ(TRSendCharge(B(), VKVect{0, 0, 3, 0}, trZuvo, B()), 1);
  EXPECT_EQ((int32_t)B()->m_health, 60);
  EXPECT_EQ(Sonar(2), 0);
  EXPECT_EQ(S()->m_state, 1);
  Frame();
  EXPECT_NEAR(B()->m_roty, 19 * 0.017453292f, 1e-5f);
  Frames(12);
  EXPECT_EQ(S()->m_state, 2);
  EXPECT_TRUE(Has("JQSharkAct 41 m_state 1 -> 2"));
}

// The third charge kills: after the knock-back the shark fades out
// (state 8), then completes the task aimed at it, loses its template's
// resident and automatic bits and its sonar map, is deleted, and in stage
// 11 counts itself off the stage script's sharks.
TEST_F(McSharks, DeathCompletesItsTask) {
  Play(World(Tasks("40") + State() + Player(0, 0, 300, "      prop VKTestPlayer.m_Flags int 0\n") +
             Shark(0, -10, 0)));
  Frames(2);
  auto *script = Obj<JQStageMcountryAct>(6);
  ASSERT_NE(script, nullptr);
  script->m_sharknum = 3;
  B()->GetProps()->m_nFlags = B()->GetProps()->m_nFlags | 0x50;
  for (int k = 0; k < 3; k++) {
    EXPECT_EQ(TRSendCharge(B(), VKVect{0, 0, 1, 0}, trZuvo, B()), 1);
    int n = 0;
    while (S()->m_state == 1 && n < 100) Frame(), n++;
  }
  ASSERT_EQ(S()->m_state, 8);
  EXPECT_FALSE(TaskDone(12));
  int n = 0;
  while (Obj<VKBrick>(40) && !Obj<VKBrick>(40)->IsOnFlag(VKF_DELETE) && n < 100) Frame(), n++;
  EXPECT_EQ(n, 10);
  EXPECT_TRUE(Has("JQSharkAct 41 died"));
  EXPECT_TRUE(TaskDone(12));
  EXPECT_EQ(vkGame.GetMapObj(40)->m_nFlags & 0x50, 0);
  EXPECT_EQ(script->m_sharknum, 2);
}

// Behind the player within the flank band the chase first swims to a flank
// offset (state 5); with "m_sideatt" 0 it never does.
TEST_F(McSharks, FlankOnlyWithABand) {
  for (float band : {10.0f, 0.0f}) {
    trace.clear();
    Play(World(State() + Player(0, -10, 8) +
               Shark(0, -10, 0, "      prop JQSharkAct.m_sideatt real " + N(band) +
                                    "\n      prop JQSharkAct.m_posvec vect 4 0 -6\n")));
    Frames(40);
    EXPECT_EQ(Has("JQSharkAct 41 m_state 2 -> 5"), band != 0) << band;
    EXPECT_TRUE(Has("JQSharkAct 41 m_state 0 -> 2")) << band;
    if (band != 0) {
      EXPECT_TRUE(S()->m_shaflags & JQS_FLANKED);
    }
    vkGame.Stop();
  }
}

// The flank band, with "m_sideatt" 10: the chase flanks from half the band
// (5) to the band (10), both included, and only from behind the player
// (within 33 degrees of the player's back); a player turned to face the
// shark is chased straight (within 8 of him: the bite, state 3).
TEST_F(McSharks, FlankBandTable) {
  struct Case {
    float pz;
    bool facing;
    int after, count;
  } cases[] = {{8, false, 5, 0},  {5, false, 5, 0},    {4.9f, false, 3, 0},
               {10, false, 5, 0}, {10.1f, false, 2, 8}, {8, true, 3, 0}};
  for (const Case &c : cases) {
    SCOPED_TRACE(std::to_string(c.pz) + " " + std::to_string(c.facing));
    Play(World(State() + Player(0, -10, c.pz) +
               Shark(0, -10, 0, "      prop JQSharkAct.m_sideatt real 10\n      prop JQSharkAct.m_posvec vect 4 1 -6\n")));
    Frame();
    VKBrick *p = Obj<VKBrick>(10);
    if (c.facing) {
      VKMatrix &m = p->mtx.m_Value;
      const VKVect at = m.t;
      m.MakeIdentity();
      m.YRot(3.1415927f);
      m.t = at;
      p->InvalidatePos(0);
    }
    TRActor *o = B();
    o->m_Pos = VKVect{0, -10, 0, 0};
    TRSetLocalPos(o, o->m_Pos);
    o->InvalidatePos(0);
    S()->m_state = 2;
    S()->m_count = 7;
    S()->m_shaflags = 0;
    Frame();
    EXPECT_EQ(S()->m_state, c.after);
    EXPECT_EQ(S()->m_count, c.count);
    EXPECT_EQ((S()->m_shaflags & JQS_FLANKED) != 0, c.after == 5);
    vkGame.Stop();
  }
}

// The bite window read from the clip time at the start of the frame: the
// contact group is set to exactly 0x40000 from 36 and cleared from 41; the
// clip ends when time plus clip speed reaches 45 (last key 44 + 1), which
// brings back the swim clip, the top speed and a level roll, and leaves the
// group as it was. Entering the bite the top speed is 1.1 x m_maxspeed.
TEST_F(McSharks, BiteWindowTable) {
  Play(World(State() + Player(0, -10, 3) + Shark(0, -10, 0)));
  int frames = 0;
  while (S()->m_state != 3 && frames < 300) {
    Frame();
    frames++;
  }
  ASSERT_EQ(S()->m_state, 3);
  EXPECT_FLOAT_EQ(B()->m_SpeedMax, 1.1f * 0.4f);
  struct Row {
    float time, speed;
    int32_t before, after;
    int anim;
  } rows[] = {
      {35.9f, 0.2f, 0, 0, 2},       {36.0f, 0.2f, 0, 0x40000, 2},  {40.9f, 0.2f, 0, 0x40000, 2},
      {41.0f, 0.2f, 0x40000, 0, 2}, {44.5f, 0.25f, 0x40000, 0, 2}, {44.75f, 0.25f, 0x40000, 0x40000, 3},
  };
  for (const Row &r : rows) {
    ASSERT_EQ(S()->m_anim, 2) << r.time;
    B()->GetFirstPrim()->m_SensorGroup = r.before;
    S()->m_rTime = r.time;
    S()->m_rSpeed = r.speed;
    Frame();
    EXPECT_EQ(Sensor(), r.after) << r.time;
    EXPECT_EQ(S()->m_anim, r.anim) << r.time;
  }
  EXPECT_EQ(S()->m_state, 4);
  EXPECT_FLOAT_EQ(B()->m_SpeedMax, 0.4f);
  EXPECT_FLOAT_EQ(S()->m_needbias, 0.0f);
}

// The lean of a bite toward the side of the player in the shark's own axes:
// -40 degrees with the player on its right (x 0 counts as right), +40 on
// its left. A shark that cannot turn (m_maxford 0) keeps its axes.
TEST_F(McSharks, BiteLeansAwayFromThePlayersSide) {
  struct Case {
    float x, lean;
  } cases[] = {{3, -0.698132f}, {0, -0.698132f}, {-3, 0.698132f}};
  for (const Case &c : cases) {
    Play(World(State() + Player(c.x, -10, 3) + Shark(0, -10, 0, "      prop JQSharkAct.m_maxford real 0\n")));
    int frames = 0;
    while (S()->m_state != 3 && frames < 50) {
      Frame();
      frames++;
    }
    ASSERT_EQ(S()->m_state, 3) << c.x;
    EXPECT_FLOAT_EQ(S()->m_needbias, c.lean) << c.x;
    vkGame.Stop();
  }
}

// The frame limits of the steps, counted from the frame that enters each
// state: a patrol leg gives up after 200 frames, a turn of 8 degrees a
// frame lasts 2 pi / 8 degrees (46 frames), a chase that never arrives
// bites after 200 frames, the back-off lasts 30 frames and then chases
// again. The shark is slow (m_maxspeed 0.01) so that it never arrives.
TEST_F(McSharks, StepFrameLimits) {
  auto framesIn = [&](int state) {
    int n = 0;
    while (S()->m_state == state && n < 1000) {
      Frame();
      n++;
    }
    return n;
  };
  Play(World(State() + Player(0, 0, 300, "      prop VKTestPlayer.m_Flags int 0\n") +
             Shark(0, -10, 0, "      prop JQSharkAct.m_maxspeed real 0.01\n")));
  Frame();
  ASSERT_EQ(S()->m_state, 0);
  EXPECT_EQ(framesIn(0), 200 - 1);
  EXPECT_EQ(S()->m_state, 6);
  EXPECT_FLOAT_EQ(S()->m_need.x, -8.0f);
  EXPECT_FLOAT_EQ(S()->m_need.z, -2.0f);
  EXPECT_EQ(framesIn(6), 46);
  EXPECT_EQ(S()->m_state, 0);
  vkGame.Stop();

  Play(World(State() + Player(0, -10, 15) +
             Shark(0, -10, 0, "      prop JQSharkAct.m_maxspeed real 0.01\n      prop JQSharkAct.m_attrange real 20\n")));
  SeenBySight();
  Frame();
  ASSERT_EQ(S()->m_state, 2);
  EXPECT_EQ(framesIn(2), 200);
  ASSERT_EQ(S()->m_state, 3);
  EXPECT_FLOAT_EQ(B()->m_SpeedMax, 1.1f * 0.01f);
  framesIn(3);
  ASSERT_EQ(S()->m_state, 4);
  EXPECT_EQ(framesIn(4), 30);
  EXPECT_EQ(S()->m_state, 2);
  EXPECT_FLOAT_EQ(B()->m_SpeedMax, 0.01f);
}

// Noticing: within m_invattrange (8, inclusive) always, also behind and
// while invisible; beyond it only by sight: inside the 65-degree half-cone
// within m_attrange and not invisible. The hunting area is a squared
// distance compared strictly (a player at squared distance 25 needs more).
TEST_F(McSharks, NoticeTable) {
  struct Case {
    float x, z, backrange;
    bool invisible, noticed;
  } cases[] = {
      {0, -8.0f, 0, true, true},       {0, -8.05f, 0, false, false},
      {-17.7f, 8.44f, 0, false, true}, {-18.1f, 6.59f, 0, false, false},  // 64.5 and 70 degrees
      {17.7f, 8.44f, 0, false, true},  {0, 19.0f, 0, true, false},
      {0, 19.9f, 0, false, true},      {0, 20.1f, 0, false, false},
      {0, 5.0f, 25.0f, false, false},  {0, 5.0f, 25.5f, false, true},
  };
  for (const Case &c : cases) {
    trace.clear();
    Play(World(State() + Player(c.x, -10, c.z) +
               Shark(0, -10, 0,
                     "      prop JQSharkAct.m_attrange real 20\n      prop JQSharkAct.m_backrange real " +
                         N(c.backrange) + "\n")));
    SeenBySight();
    Obj<TRActor>(10)->m_Invisible = c.invisible;
    Frame();
    EXPECT_EQ(Has("JQSharkAct 41 m_state 0 -> 2"), c.noticed) << c.x << " " << c.z << " " << c.backrange;
    vkGame.Stop();
  }
}

// The back-off's end (30 frames in state 4): the shark goes for its
// target (state 9, bit 0x4 set) when the target is within m_attrange (20)
// and the last choice was not the target; else it chases the player again
// (state 2, bit 0x4 cleared). Then it gives up the hunt (state 0 at a
// quarter of its top speed, the choice's bit kept) when the player is out
// of control or its squared distance from home is m_backrange or more.
TEST_F(McSharks, BackOffEndsWithTargetPlayerOrHome) {
  struct Case {
    float tx;  // the target's x (0: no target)
    int flags;
    float pz, backrange;
    bool controlled;
    int state, flagsAfter;
    float speedMax;
  } cases[] = {
      {15, 0, 10, 0, true, 9, JQS_FORTARGET, 0.4f},
      {20, 0, 10, 0, true, 9, JQS_FORTARGET, 0.4f},
      {25, 0, 10, 0, true, 2, 0, 0.4f},
      {15, JQS_FORTARGET, 10, 0, true, 2, 0, 0.4f},
      {0, 0, 10, 0, true, 2, 0, 0.4f},
      {15, JQS_FLANKED, 10, 0, true, 9, JQS_FORTARGET, 0.4f},
      {15, 0, 10, 0, false, 0, JQS_FORTARGET, 0.1f},
      {25, 0, 20, 400, true, 0, 0, 0.1f},
      {25, 0, 19.9f, 400, true, 2, 0, 0.4f},
      {15, 0, 20, 400, true, 0, JQS_FORTARGET, 0.1f},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::to_string(c.tx) + " " + std::to_string(c.flags) + " " + std::to_string(c.pz) + " " +
                 std::to_string(c.controlled));
    trace.clear();
    const std::string target =
        c.tx != 0 ? "  child VKBrick 50\n    flags 0x12\n    prop VKBrick.mtx at " + N(c.tx) + " -10 0\n  end\n" : "";
    Play(World(State() + Player(0, -10, c.pz, c.controlled ? "" : "      prop VKTestPlayer.m_Flags int 0\n") +
               Shark(0, -10, 0,
                     "      prop JQSharkAct.m_attrange real 20\n      prop JQSharkAct.m_target id 50\n"
                     "      prop JQSharkAct.m_maxspeed real 0.4\n      prop JQSharkAct.m_backrange real " +
                         N(c.backrange) + "\n") +
               target));
    Frame();
    TRActor *o = B();
    o->m_Pos = VKVect{0, -10, 0, 0};
    TRSetLocalPos(o, o->m_Pos);
    o->InvalidatePos(0);
    S()->m_state = 4;
    S()->m_count = 28;
    S()->m_shaflags = c.flags;
    o->m_SpeedMax = 0.4f;
    // Backing off it straightens its turn: each rate an eighth of the
    // turn limit toward a quarter of the way back to 0.
    o->m_roty = 0.1f;
    o->m_rotx = -0.1f;
    Frame();
    EXPECT_EQ(S()->m_state, 4);
    EXPECT_NEAR(o->m_roty, 0.1f - 0.139626f / 8, 1e-5f);
    EXPECT_NEAR(o->m_rotx, -0.1f + 0.139626f / 8, 1e-5f);
    Frame();
    EXPECT_EQ(S()->m_state, c.state);
    EXPECT_EQ(S()->m_shaflags & (JQS_FORTARGET | JQS_FLANKED), c.flagsAfter);
    EXPECT_FLOAT_EQ(o->m_SpeedMax, c.speedMax);
    EXPECT_EQ(S()->m_count, 0);
    vkGame.Stop();
  }
}

// Going for the target: state 9 swims for it until it arrives (near 4;
// or 60 frames), then bites: the bite clip, a lean away from the target's
// side in the shark's own axes (the target on its +x side: +40 degrees),
// 1.1 x the top speed, state 10; state 10 swims at it until it arrives
// (near 1; or 200 frames) with the bite window open from key 36 to 41,
// then backs off (state 4).
TEST_F(McSharks, GoesForItsTargetAndBitesIt) {
  struct Lean {
    float tx, lean;
  } leans[] = {{3, 0.698132f}, {-3, -0.698132f}};
  for (const Lean &l : leans) {
    SCOPED_TRACE(l.tx);
    Play(World(State() + Player(0, -10, 200) +
               Shark(0, -10, 0, "      prop JQSharkAct.m_maxford real 0\n      prop JQSharkAct.m_target id 50\n") +
               "  child VKBrick 50\n    flags 0x12\n    prop VKBrick.mtx at " + N(l.tx) + " -10 1\n  end\n"));
    Frame();
    S()->m_state = 9;
    S()->m_count = 0;
    Frame();
    EXPECT_EQ(S()->m_state, 10);
    EXPECT_EQ(S()->m_anim, 2);
    EXPECT_FLOAT_EQ(S()->m_needbias, l.lean);
    EXPECT_FLOAT_EQ(B()->m_SpeedMax, 1.1f * 0.4f);
    EXPECT_EQ(S()->m_count, 0);
    vkGame.Stop();
  }
  // Arriving: for the target near 4 (within 8) in state 9, near 1 (within
  // 2) in state 10, where it then backs off (state 4, count 0).
  struct Near {
    int state;
    float tz;
    int after, count;
  } nears[] = {{9, 7.9f, 10, 0}, {9, 8.1f, 9, 4}, {10, 1.9f, 4, 0}, {10, 2.1f, 10, 4}};
  for (const Near &c : nears) {
    SCOPED_TRACE(std::to_string(c.state) + " " + std::to_string(c.tz));
    Play(World(State() + Player(0, -10, 200) +
               Shark(0, -10, 0, "      prop JQSharkAct.m_maxspeed real 0\n      prop JQSharkAct.m_target id 50\n") +
               "  child VKBrick 50\n    flags 0x12\n    prop VKBrick.mtx at 0 -10 " + N(c.tz) + "\n  end\n"));
    Frame();
    TRActor *o = B();
    o->m_Pos = VKVect{0, -10, 0, 0};
    TRSetLocalPos(o, o->m_Pos);
    o->InvalidatePos(0);
    S()->m_state = c.state;
    S()->m_count = 3;
    if (c.state == 10) S()->ChangeAnim(2);
    Frame();
    EXPECT_EQ(S()->m_state, c.after);
    EXPECT_EQ(S()->m_count, c.count);
    vkGame.Stop();
  }
  // A slow shark never arrives: 60 frames in state 9, 200 in state 10.
  Play(World(State() + Player(0, -10, 200) +
             Shark(0, -10, 0, "      prop JQSharkAct.m_maxspeed real 0.01\n      prop JQSharkAct.m_target id 50\n") +
             "  child VKBrick 50\n    flags 0x12\n    prop VKBrick.mtx at 0 -10 60\n  end\n"));
  Frame();
  S()->m_state = 9;
  S()->m_count = 0;
  int n = 0;
  while (S()->m_state == 9 && n < 500) Frame(), n++;
  EXPECT_EQ(n, 60);
  ASSERT_EQ(S()->m_state, 10);
  std::vector<std::pair<float, int32_t>> window;
  n = 0;
  while (S()->m_state == 10 && n < 500) {
    const float t = S()->m_rTime;
    const bool biting = S()->m_anim == 2;
    Frame();
    n++;
    if (biting) window.push_back({t, Sensor()});
  }
  EXPECT_EQ(n, 200);
  EXPECT_EQ(S()->m_state, 4);
  ASSERT_FALSE(window.empty());
  for (auto &[t, g] : window) EXPECT_EQ(g, t >= 36.0f && t < 41.0f ? 0x40000 : 0) << t;
  vkGame.Stop();
  // The target gone: back to patrolling.
  Play(World(State() + Player(0, -10, 200) + Shark(0, -10, 0, "      prop JQSharkAct.m_target id 50\n")));
  Frame();
  S()->m_state = 10;
  S()->m_count = 7;
  S()->m_needbias = 0.698132f;
  B()->GetFirstPrim()->m_SensorGroup = 0x40000;
  Frame();
  EXPECT_TRUE(Has("JQSharkAct 41: target gone: patrol"));
  EXPECT_EQ(S()->m_state, 0);
  EXPECT_EQ(S()->m_count, 0);
  EXPECT_EQ(Sensor(), 0);
  EXPECT_EQ(S()->m_needbias, 0.0f);
  EXPECT_FLOAT_EQ(B()->m_SpeedMax, 0.1f);
}

// The flank offset drawn on entering state 5 from the template's m_posvec
// (4, 1, -6): the first draw mod 4 keeps it (0), negates x (1), moves x
// into y (2) or -x into y (3); a second draw of at least one half
// negates z and doubles x and y. The shark then swims for the point that
// offset makes in the player's frame, and chases again (state 2) once it
// arrives there.
TEST_F(McSharks, FlankOffsets) {
  auto seed = [](int r, bool flip) {
    for (uint32_t s = 1;; s++) {
      const uint32_t x1 = s * 214013u + 2531011u, x2 = x1 * 214013u + 2531011u;
      if ((int)((x1 >> 16) & 0x7FFF) % 4 == r && ((float)((x2 >> 16) & 0x7FFF) / 32768.0f >= 0.5f) == flip) return s;
    }
  };
  struct Case {
    int r;
    bool flip;
    float x, y, z;
  } cases[] = {{0, false, 4, 1, -6}, {1, false, -4, 1, -6}, {2, false, 0, 4, -6}, {3, false, 0, -4, -6},
               {0, true, 8, 2, 6},   {1, true, -8, 2, 6},   {2, true, 0, 8, 6},   {3, true, 0, -8, 6}};
  for (const Case &c : cases) {
    SCOPED_TRACE(std::to_string(c.r) + " " + std::to_string(c.flip));
    Play(World(State() + Player(0, -10, 8) +
               Shark(0, -10, 0, "      prop JQSharkAct.m_sideatt real 10\n      prop JQSharkAct.m_posvec vect 4 1 -6\n")));
    Frame();
    TRActor *o = B();
    o->m_Pos = VKVect{0, -10, 0, 0};
    TRSetLocalPos(o, o->m_Pos);
    o->InvalidatePos(0);
    S()->m_state = 2;
    S()->m_count = 0;
    S()->m_shaflags = 0;
    __vkrnd = seed(c.r, c.flip);
    Frame();
    ASSERT_EQ(S()->m_state, 5);
    EXPECT_EQ(S()->m_posvec.m_Value.x, c.x);
    EXPECT_EQ(S()->m_posvec.m_Value.y, c.y);
    EXPECT_EQ(S()->m_posvec.m_Value.z, c.z);
    // The flank point in the player's frame (here the player's position
    // plus the offset): with the shark put there it has arrived.
    VKBrick *p = Obj<VKBrick>(10);
    const VKVect at = TRWorldPos(o) - VKVect{c.x, c.y, c.z, 0};
    TRSetLocalPos(p, at);
    p->InvalidatePos(0);
    Frame();
    EXPECT_EQ(S()->m_state, 2);
    EXPECT_EQ(S()->m_count, 0);
    vkGame.Stop();
  }
  // Far from the flank point it keeps swimming for it for 100 frames.
  Play(World(State() + Player(0, -10, 8) +
             Shark(0, -10, 0, "      prop JQSharkAct.m_sideatt real 10\n      prop JQSharkAct.m_posvec vect 4 1 -6\n"
                              "      prop JQSharkAct.m_maxspeed real 0.001\n")));
  Frame();
  S()->m_state = 5;
  S()->m_count = 0;
  S()->m_posvec.m_Value = VKVect{0, 0, 80, 0};
  int n = 0;
  while (S()->m_state == 5 && n < 300) Frame(), n++;
  EXPECT_EQ(n, 100);
}

// The collision pass: as the attacker, touching a sphere that senses a
// group of its own attack group with bit 2, the shark is pushed out of it
// (the spheres just touch); without bit 2 in common, or as the sensed
// side, it is not.
TEST_F(McSharks, AutoCollisionPushesOutOnBitTwo) {
  struct Case {
    int attack, sensor;  // the shark's body sphere
    int otherAttack, otherSensor;
    bool pushed;
  } cases[] = {{2, 0, 0, 2, true}, {0x12, 0, 0, 0x12, true}, {0x10, 0, 0, 0x10, false}, {0, 2, 2, 0, false}};
  for (const Case &c : cases) {
    SCOPED_TRACE(std::to_string(c.attack) + " " + std::to_string(c.otherSensor));
    const std::string body = std::string(kBite) + "    prim VKPrimSphere\n      prop VKPrim.m_AttackGroup int " +
                             I(c.attack) + "\n      prop VKPrim.m_SensorGroup int " + I(c.sensor) +
                             "\n      prop VKPrimSphere.r real 1\n      prop VKPrim.m_Handler id 41\n    end\n";
    const std::string other = "  child VKBrick 60\n    flags 0x812\n    prop VKBrick.mtx at 1 -10 0\n"
                              "    prim VKPrimSphere\n      prop VKPrim.m_AttackGroup int " + I(c.otherAttack) +
                              "\n      prop VKPrim.m_SensorGroup int " + I(c.otherSensor) +
                              "\n      prop VKPrimSphere.r real 1\n    end\n  end\n";
    Play(World(State() + Player(0, 0, 300, "      prop VKTestPlayer.m_Flags int 0\n") +
               Character("JQSharkAct", 40, 0, -10, 0, "      prop JQSharkAct.m_maxspeed real 0.001\n", body, "0x812") +
               other));
    Frame();
    Frame();
    const float d = (TRWorldPos(B()) - TRWorldPos(Obj<VKBrick>(60))).GetLength();
    if (c.pushed) {
      EXPECT_NEAR(d, 2.0f, 1e-3f);
      EXPECT_NEAR(TRWorldPos(B()).x, -1.0f, 1e-3f);  // away from the other sphere
    } else {
      EXPECT_LT(d, 1.5f);
    }
    vkGame.Stop();
  }
}

// The tail's clip speed: twice the owner's speed with a floor of 0.2, and 0
// while stunned (state 7), where the clip time stands still whatever the
// speed. Set in the back-off (state 4), which leaves the speed alone.
TEST_F(McSharks, TailClipSpeedTable) {
  struct Case {
    int state;
    float speed, clip;
  } cases[] = {{4, 0.3f, 0.6f}, {4, 0.105f, 0.21f}, {4, 0.0f, 0.2f}, {4, 0.05f, 0.2f}, {7, 0.3f, 0.0f}};
  for (const Case &c : cases) {
    SCOPED_TRACE(std::to_string(c.state) + " " + std::to_string(c.speed));
    Play(World(State() + Player(0, 0, 300, "      prop VKTestPlayer.m_Flags int 0\n") + Shark(0, -10, 0)));
    Frame();
    S()->m_state = c.state;
    S()->m_count = 0;
    B()->m_SpeedMax = 1.0f;
    B()->m_Speed = c.speed;
    const float time = S()->m_rTime;
    Frame();
    EXPECT_FLOAT_EQ(S()->m_rSpeed, c.clip);
    if (c.state == 7) {
      EXPECT_EQ(S()->m_rTime, time);
    }
    vkGame.Stop();
  }
}

// The flash of a hit: the colour act on the skinned model, living for the
// given frames.
int FlashFrames(VKModel *m) {
  for (VKAct *a = m ? m->GetFirstAct() : nullptr; a; a = a->GetNext())
    if (a->GetActFactory() == &JXColorizeFactoryInstance) return (int)static_cast<JXColorize *>(a)->lifespan;
  return -1;
}

// A sonar stops the shark dead (speed, pitch and yaw rates 0); only the
// power sonar, which hurts, makes it flash, for m_freeze frames.
TEST_F(McSharks, SonarStopsItAndThePowerSonarFlashes) {
  for (int type : {2, 1}) {
    SCOPED_TRACE(type);
    Play(World(State() + Player(0, 0, 300, "      prop VKTestPlayer.m_Flags int 0\n") +
               Shark(0, -10, 0, "      prop JQSharkAct.m_freeze int 13\n")));
    Frames(2);
    B()->m_Speed = 0.3f;
    B()->m_rotx = 0.05f;
    B()->m_roty = -0.05f;
    EXPECT_EQ(Sonar(type), 0);
    EXPECT_EQ(B()->m_Speed, 0.0f);
    EXPECT_EQ(B()->m_rotx, 0.0f);
    EXPECT_EQ(B()->m_roty, 0.0f);
    EXPECT_EQ(FlashFrames(S()->Model()), type == 1 ? 13 : -1);
    vkGame.Stop();
  }
}

// The knock-back frame by frame: the charge's push of 2 moves the shark
// and decays by 0.99 a frame; the speed and the pitch rate are held at 0;
// the model flashes for the pain time; the frame the pain ends sets the
// count and the yaw rate to 0.
TEST_F(McSharks, KnockBackPushesAndHoldsItStill) {
  Play(World(State() + Player(0, 0, 300, "      prop VKTestPlayer.m_Flags int 0\n") + Shark(0, -10, 0)));
  Frames(2);
  EXPECT_EQ(TRSendCharge(B(), VKVect{0, 0, -5, 0}, trZuvo, B()), 1);
  EXPECT_EQ(FlashFrames(S()->Model()), (int)B()->m_Paining);
  float z = B()->m_Pos.z, push = 2.0f;
  for (int i = 0; i < 3; i++) {
    B()->m_Speed = 0.3f;
    B()->m_rotx = 0.05f;
    Frame();
    ASSERT_EQ(S()->m_state, 1);
    EXPECT_NEAR(B()->m_Pos.z, z - push, 1e-4f) << i;
    z = B()->m_Pos.z;
    push *= 0.99f;
    EXPECT_NEAR(S()->m_move.m_force.z, -push, 1e-5f) << i;
    EXPECT_EQ(B()->m_Speed, 0.0f);
    EXPECT_EQ(B()->m_rotx, 0.0f);
  }
  // A message of another code is not the shark's.
  float none[3] = {0, 0, 1};
  EXPECT_EQ(JQSharkHnd(B(), 0x12345678, none), -1);
  EXPECT_EQ(S()->m_state, 1);
  B()->m_Paining = 1;
  S()->m_count = 5;
  Frame();
  EXPECT_EQ(S()->m_state, 2);
  EXPECT_EQ(S()->m_count, 0);
  EXPECT_EQ(B()->m_roty, 0.0f);
  // A charge without direction hurts and knocks nowhere; it restarts the
  // count.
  S()->m_count = 7;
  S()->m_move.m_force = VKVect{1, 1, 1, 0};
  EXPECT_EQ(TRSendCharge(B(), VKVect{0, 0, 0, 0}, trZuvo, B()), 1);
  EXPECT_EQ(S()->m_state, 1);
  EXPECT_EQ(S()->m_count, 0);
  EXPECT_EQ(S()->m_move.m_force.x, 0.0f);
  EXPECT_EQ(S()->m_move.m_force.y, 0.0f);
  EXPECT_EQ(S()->m_move.m_force.z, 0.0f);
}

// The patrol: the leg ends within 3 of its point (near 1.5), then the turn
// gains m_maxford / 36 of yaw rate a frame up to half m_maxford.
TEST_F(McSharks, PatrolArrivalAndTurnRate) {
  for (float off : {2.9f, 3.1f}) {
    SCOPED_TRACE(off);
    Play(World(State() + Player(0, 0, 300, "      prop VKTestPlayer.m_Flags int 0\n") +
               Shark(0, -10, 0, "      prop JQSharkAct.m_maxspeed real 0\n")));
    Frame();
    TRActor *o = B();
    o->m_Pos = S()->m_move.m_base + S()->m_need + VKVect{0, 0, off, 0};
    o->m_Pos.w = 0;
    TRSetLocalPos(o, o->m_Pos);
    o->InvalidatePos(0);
    S()->m_state = 0;
    S()->m_count = 5;
    Frame();
    EXPECT_EQ(S()->m_state, off < 3 ? 6 : 0);
    vkGame.Stop();
  }
  const float mf = 0.139626f;
  Play(World(State() + Player(0, 0, 300, "      prop VKTestPlayer.m_Flags int 0\n") + Shark(0, -10, 0)));
  Frame();
  // Swimming a leg it turns at no more than half m_maxford a frame.
  float most = 0;
  for (int i = 0; i < 40 && S()->m_state == 0; i++) {
    Frame();
    most = std::max(most, std::fabs(B()->m_roty));
  }
  EXPECT_NEAR(most, 0.5f * mf, 1e-6f);
  S()->m_state = 6;
  S()->m_count = 0;
  B()->m_roty = 0;
  Frame();
  EXPECT_NEAR(B()->m_roty, mf / 36, 1e-6f);
  B()->m_roty = 0.5f * mf - 0.001f;
  Frame();
  EXPECT_NEAR(B()->m_roty, 0.5f * mf, 1e-6f);
  Frame();
  EXPECT_NEAR(B()->m_roty, 0.5f * mf, 1e-6f);
  // The frame that ends the turn starts the next leg's count at 0.
  S()->m_count = 50;
  Frame();
  EXPECT_EQ(S()->m_state, 0);
  EXPECT_EQ(S()->m_count, 0);
}

// The sounds: m_soundfound when the player is noticed, m_attsound when a
// bite starts, the level's second positional sound on a charge.
TEST_F(McSharks, NoticedAndBiteSounds) {
  VoiceNameLog voices;
  VKSoundSystem *saved = vkSoundSystem;
  vkSoundSystem = &voices;
  const std::string sounds =
      "  child VKSound 76\n    flags 0x12\n    prop VKSound.m_SfxID resource GSFX \"found\" \"\"\n"
      "    prop VKSound.m_Range real 1000\n  end\n"
      "  child VKSound 77\n    flags 0x12\n    prop VKSound.m_SfxID resource GSFX \"bite\" \"\"\n"
      "    prop VKSound.m_Range real 1000\n  end\n";
  const std::string bank = "soundbank sh\n  sound s synth ping seconds 0.05\nend\n"
                           "sfx found sh s\nsfx bite sh s\nsfx hit0 sh s\nsfx hit1 sh s\n";
  const std::string local = "  child VKBrick 97\n    flags 0x12\n    act QVLocalSfx 98\n      flags 0x2\n"
                            "      prop QVLocalSfx.m_sfx resources GSFX \"hit0\" \"\" GSFX \"hit1\" \"\"\n    end\n  end\n";
  Play(bank + World(State() + Player(0, -10, 3) +
                    Shark(0, -10, 0, "      prop JQSharkAct.m_soundfound id 76\n      prop JQSharkAct.m_attsound id 77\n") +
                    sounds + local));
  // Not yet noticed (the player made too far for a moment): no sound.
  VKBrick *p = Obj<VKBrick>(10);
  const VKVect at = TRWorldPos(p);
  TRSetLocalPos(p, VKVect{0, -10, 300, 0});
  p->InvalidatePos(0);
  Frame();
  EXPECT_EQ(S()->m_state, 0);
  EXPECT_TRUE(voices.Take().empty());
  TRSetLocalPos(p, at);
  p->InvalidatePos(0);
  int frames = 0;
  while (S()->m_state != 2 && frames < 10) Frame(), frames++;
  ASSERT_EQ(S()->m_state, 2);
  EXPECT_EQ(voices.Take(), std::vector<std::string>{"play found loop 0"});
  while (S()->m_state != 3 && frames < 300) Frame(), frames++;
  ASSERT_EQ(S()->m_state, 3);
  EXPECT_EQ(voices.Take(), std::vector<std::string>{"play bite loop 0"});
  // A charge plays the second sound of the level's positional list.
  EXPECT_EQ(TRSendCharge(B(), VKVect{0, 0, 1, 0}, trZuvo, B()), 1);
  EXPECT_EQ(voices.Take(), std::vector<std::string>{"play hit1 loop 0"});
  vkGame.Stop();
  vkSoundSystem = saved;
}

}  // namespace mcshark_test
}  // namespace
