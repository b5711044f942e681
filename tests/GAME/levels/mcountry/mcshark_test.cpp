// The machine-country shark: the property table, the activation's three
// unused draws, the patrol and its turn (also without a turn limit), the
// sight of the player and the hunting area, the chase and the bite window,
// the sonar stun with its immunity, the power sonar's cost, and the charge.
#include "GAME/levels/mcountry/mcshark.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "GAME/core/gamemsg.h"
#include "GAME/core/gamestate.h"
#include "GAME/core/trutil.h"
#include "GAME/gametest.h"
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

}  // namespace mcshark_test
}  // namespace
