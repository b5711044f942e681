// The hermit: its properties, the start of each subtype, the talk (24 then
// 25), a sonar hit during a talk, the top speed by the player's distance,
// the idle point mirrored below the surface, the escort's offset draws,
// the path hermit's arrival and power-on, the cart ride, the back-off when
// stuck in area 8, and missing paths, targets and containers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "GAME/core/gamestate.h"
#include "GAME/levels/meeting/hermit.h"
#include "VK/vkgame.h"
#include "VK/vkobjwiz.h"
#include "VK/vkpath.h"
#include "hermitlevel.h"

namespace {
namespace hermit_test {

using namespace hermitlevel;

class Hermit : public HermitGame {};

// The engine generator's next fraction from a seed, as the game draws it.
float NextFrac(uint32_t &seed) {
  seed = seed * 214013u + 2531011u;
  return (float)(int32_t)((seed >> 16) & 0x7FFF) / 32768.0f;
}

// Descriptors in order, their kinds, which are copied, and the defaults.
TEST_F(Hermit, RegistersItsPropertiesInOrder) {
  struct Want {
    const char *name, *kind;
    bool copied;
  } wants[] = {
      {"m_subtype", "VKPropIntList", true},  {"m_speaktype", "VKPropIntList", true},
      {"m_maxspeed", "VKPropReal", true},    {"m_maxford", "VKPropAngle", true},
      {"m_target", "VKPropID", true},        {"m_contpos", "VKPropID", true},
      {"m_actlist", "VKPropIDList", false},  {"m_pathid", "VKPropID", false},
      {"m_pathid2", "VKPropID", false},      {"m_airplace", "VKPropID", false},
      {"m_airplace2", "VKPropID", false},    {"m_downturn", "VKPropInt", false},
      {"m_upturn", "VKPropInt", false},      {"m_sideturn", "VKPropInt", false},
      {"m_dialact", "VKPropDialogActorList", true}, {"m_idler", "VKPropVect", false},
      {"m_arealist", "VKPropIDList", false},
  };
  std::vector<VKPropInfo *> order;
  for (int32_t i = 0; i < vkObjWizard.m_nPropInfoNum; i++) {
    VKPropInfo *p = vkObjWizard.m_pPropInfoList[i];
    if (p && p->m_pOwner == &JQHermitActFactoryInstance) order.push_back(p);
  }
  ASSERT_EQ(order.size(), std::size(wants));
  for (size_t i = 0; i < order.size(); i++) {
    EXPECT_EQ(order[i]->m_szName, std::string(wants[i].name));
    EXPECT_EQ(order[i]->m_pPropClass->GetClassName(), std::string(wants[i].kind)) << wants[i].name;
    EXPECT_EQ(order[i]->m_Inst != nullptr, wants[i].copied) << wants[i].name;
  }
  EXPECT_STREQ(JQHermitActFactoryInstance.GetBase()->GetClassName(), "VKSkeletonAnim");
  EXPECT_STREQ(JQHermitActFactoryInstance.GetOwner()->GetClassName(), "TRActor");
  JQHermitActProps t;
  EXPECT_FLOAT_EQ(t.m_maxspeed, 0.2f);
  EXPECT_FLOAT_EQ(t.m_maxford, 0.034906585f);
  EXPECT_EQ((int)t.m_downturn, 33);
  EXPECT_EQ((int)t.m_upturn, 34);
  EXPECT_EQ((int)t.m_sideturn, 35);
  EXPECT_FLOAT_EQ(t.m_idler.m_Value.x, 16.0f);
  EXPECT_FLOAT_EQ(t.m_idler.m_Value.y, 16.0f);
  EXPECT_FLOAT_EQ(t.m_idler.m_Value.z, 16.0f);
  EXPECT_EQ(t.m_arealist.m_nCount, 0);
}

// Each subtype's first state and idle-point state, the limits, the first
// idle point in the box around home, the cart area from the tenth entry.
TEST_F(Hermit, EachSubtypeStartsInItsState) {
  struct Case {
    int kind, state, laststate;
  } cases[] = {{0, 7, 0}, {1, 1, 1}, {2, 9, 0}, {3, 9, 0}, {4, 7, 7}};
  for (const Case &c : cases) {
    SCOPED_TRACE("subtype " + I(c.kind));
    // The act starts off and is switched on between two frames, so that
    // no frame step has run yet.
    std::string h = HermitChar(c.kind, 5, -10, 7);
    const std::string on = "act JQHermitAct 21\n      flags 0x2";
    h.replace(h.find(on), on.size(), "act JQHermitAct 21\n      flags 0x0");
    Play(World(Tasks() + Dialog() + Areas() + Gs() + Player(0, 0, 300) + h));
    Frame();
    ASSERT_NE(H(), nullptr);
    H()->Activate(1);
    EXPECT_EQ(H()->m_state, c.state);
    EXPECT_EQ(H()->m_laststate, c.laststate);
    EXPECT_EQ(H()->m_oldstate, c.state);
    EXPECT_EQ(H()->m_flags, 0);
    EXPECT_FLOAT_EQ(H()->m_onair, JQH_NOAIR);
    EXPECT_FLOAT_EQ(B()->m_SpeedMax, 0.2f);
    EXPECT_FLOAT_EQ(B()->m_SpeedMin, -0.2f);
    EXPECT_FLOAT_EQ(H()->m_idlelen, 1152.0f);
    EXPECT_NEAR(H()->m_rndx, 5.0f, 8.0f);
    EXPECT_NEAR(H()->m_rndy, -10.0f, 8.0f);
    EXPECT_NEAR(H()->m_rndz, 7.0f, 8.0f);
    EXPECT_EQ(static_cast<JQArea *>(H()->m_cartarea), Obj<JQArea>(60));
    EXPECT_EQ(B()->m_pMainAct.Get(), static_cast<VKAct *>(H()));
    vkGame.Stop();
  }
  // Nine entries: no cart area.
  Play(World(Areas() + Gs() + Player(0, 0, 300) +
             Character("JQHermitAct", 20, 0, 0, 0,
                       "      prop JQHermitAct.m_arealist ints 51 52 53 54 55 56 57 58 59\n")));
  Frame();
  EXPECT_EQ(static_cast<JQArea *>(H()->m_cartarea), nullptr);
}

// A sonar hit on the subtype-0 hermit before the path hermit's arrival:
// speech 24 the first time and 25 every later time, spoken by its actor.
// Speaking type 0 swims in front of the player with the side camera and
// levels the player out (message 17); type 1 talks where it is. Either
// way the player is stopped and given back, and the hermit returns to
// its idling.
TEST_F(Hermit, SubtypeZeroSpeaksTwentyFourThenTwentyFive) {
  for (int speaktype : {0, 1}) {
    SCOPED_TRACE("speaktype " + I(speaktype));
    Forget();
    Start(Gs() + Player(0, 0, 0) +
          HermitChar(0, 0, 0, 6, "      prop JQHermitAct.m_speaktype int " + I(speaktype) + "\n"));
    for (int talk = 0; talk < 2; talk++) {
      const int speech = talk ? 25 : 24;
      EXPECT_EQ(Sonar(), 0);
      EXPECT_EQ(H()->m_state, speaktype ? 4 : 3);
      EXPECT_EQ(H()->m_oldstate, 7);
      EXPECT_TRUE(Has("JQHermitAct 21 speech " + I(speech) + " (dialogue " + I(speech) + ")"));
      EXPECT_LT(RunTo(7, 400), 400);
      EXPECT_TRUE(Has("JQHermitAct 21 talks as actor 3 -> " + I(speech)));
      EXPECT_TRUE(Has("talk actor 3 dialogue " + I(speech)));
    }
    EXPECT_EQ(Count("'STOP' to 10"), 2);
    EXPECT_EQ(Count("'CTL0' to 10"), 2);
    EXPECT_EQ(Count("'CTL1' to 10"), 2);
    EXPECT_EQ(Count(" 17 to 10 by"), speaktype ? 0 : 2);
    EXPECT_EQ(Has(" 18 to 10 by"), speaktype == 0);
    EXPECT_EQ(H()->m_flags & JQH_SIDECAM, speaktype ? 0 : JQH_SIDECAM);
    vkGame.Stop();
  }
}

// A second sonar hit while the hermit talks starts the talk again but
// keeps the state it is to return to, so the hermit goes back to its
// escort instead of talking for ever.
TEST_F(Hermit, SonarDuringATalkKeepsWhereToReturn) {
  Start(Gs() + Player(0, 0, 0) + HermitChar(3, 0, 0, 6, "      prop JQHermitAct.m_speaktype int 1\n"), 20);
  ASSERT_EQ(H()->m_state, 9);
  // Area 0: the hermit takes over actor F + 4, which holds dialogue 5.
  dlgactptr->m_actndlg[14] = 5;
  EXPECT_EQ(Sonar(), 0);
  ASSERT_EQ(H()->m_state, 4);
  EXPECT_LT(RunTo(5, 200), 200);
  Frames(3);
  ASSERT_EQ(H()->m_state, 5);
  EXPECT_EQ(Sonar(), 0);
  EXPECT_EQ(H()->m_state, 4);
  EXPECT_EQ(H()->m_oldstate, 9);
  EXPECT_LT(RunTo(9, 600), 600);
}

// A deactivated hermit does not answer a sonar hit (its handler stays on
// the brick): the player is not stopped.
TEST_F(Hermit, DeactivatedHermitIgnoresSonar) {
  Start(Gs() + Player(0, 0, 0) + HermitChar(3, 0, 0, 6));
  H()->Deactivate(1);
  EXPECT_EQ(Sonar(), -1);
  EXPECT_FALSE(Has("'STOP' to 10"));
  EXPECT_EQ(H()->m_state, 9);
}

// The top speed follows the player's distance: the base below 40, one
// and a half times the base beyond 50, unchanged in between and at the
// bounds.
TEST_F(Hermit, TopSpeedByThePlayersDistance) {
  Start(Gs() + Player(0, 0, 300) + HermitChar(3, 0, 0, 0));
  struct Case {
    float dist, speed;
  } cases[] = {{30, 0.2f}, {39.9f, 0.2f}, {40, 0.123f}, {45, 0.123f}, {50, 0.123f}, {50.1f, 0.3f}, {80, 0.3f}};
  for (const Case &c : cases) {
    HermitAt(VKVect{});
    PlayerAt(VKVect{0, 0, c.dist, 0});
    H()->m_maxspeed = 0.123f;
    Frame();
    EXPECT_FLOAT_EQ(H()->m_maxspeed, c.speed) << c.dist;
  }
}

// Touching the surface (the first "m_air" brick) draws a new idle point
// every frame; a point at or above the surface is mirrored below it while
// the remembered point keeps its height.
TEST_F(Hermit, IdlePointMirroredBelowTheSurface) {
  Start(Gs(0, "    prop JQGameState.m_air ints 33\n") + Player(0, 0, 300) + HermitChar(4, 0, 1, 0) +
        "  child VKBrick 33\n    flags 0x12\n  end\n");
  ASSERT_FLOAT_EQ(H()->m_onair, 0.0f);
  ASSERT_FLOAT_EQ(B()->m_Pos.y, 0.0f);
  // Seeds whose idle point lies above and below the surface.
  std::vector<uint32_t> above, below;
  for (uint32_t s = 1; above.empty() || below.empty(); s++) {
    uint32_t r = s;
    NextFrac(r);
    const float y = 1.0f + (NextFrac(r) * 16.0f - 16.0f / 2);
    (y >= 0 ? above : below).push_back(s);
  }
  for (uint32_t seed : {above[0], below[0]}) {
    H()->m_onair = 0;
    uint32_t r = seed;
    NextFrac(r);
    const float y = 1.0f + (NextFrac(r) * 16.0f - 16.0f / 2);
    __vkrnd = seed;
    H()->Execute();
    EXPECT_FLOAT_EQ(H()->m_pathvec.y, y);
    EXPECT_FLOAT_EQ(H()->m_rndy, y >= 0 ? -y : y);
  }
  // Below the surface nothing is touched: the point stays.
  HermitAt(VKVect{0, -5, 0, 0});
  H()->m_onair = JQH_NOAIR;
  H()->m_laststate = 7;
  const float x = H()->m_rndx;
  H()->Execute();
  EXPECT_FLOAT_EQ(H()->m_rndx, x);
  EXPECT_FLOAT_EQ(H()->m_onair, JQH_NOAIR);
}

// The escort's offset: up to eleven tries of three draws; a try is
// rejected when |x + z| < 2.5 or when the line from the offset point back
// to the hermit is blocked; the eleventh stands whatever it gives.
TEST_F(Hermit, EscortOffsetTakesUpToElevenTries) {
  // The tries a seed needs with nothing in the way (11 when all fail).
  auto tries = [](uint32_t s) {
    for (int i = 0; i < 11; i++) {
      const float x = 6 * NextFrac(s) - 3;
      NextFrac(s);
      const float z = 6 * NextFrac(s) - 3;
      if (std::fabs(x + z) >= 2.5f) return i + 1;
    }
    return 11;
  };
  uint32_t first = 0, fourth = 0, last = 0;
  for (uint32_t s = 1; !first || !fourth || !last; s++) {
    const int n = tries(s);
    if (n == 1 && !first) first = s;
    if (n == 4 && !fourth) fourth = s;
    if (n == 11 && !last) last = s;
  }
  const std::string wall =
      "  child VKBrick 45\n    flags 0x12\n    prop VKBrick.mtx at 0 0 0\n    prim VKPrimSphere\n"
      "      prop VKPrim.m_SensorGroup int 1\n      prop VKPrimSphere.r real 1\n    end\n  end\n";
  struct Case {
    uint32_t seed;
    bool walled;
    int tries;
  } cases[] = {{first, false, 1}, {fourth, false, 4}, {last, false, 11}, {first, true, 11}};
  for (const Case &c : cases) {
    SCOPED_TRACE("seed " + std::to_string(c.seed) + (c.walled ? " walled" : ""));
    Start(Gs() + Player(0, 0, 300) + HermitChar(3, 0, 0, 0) + (c.walled ? wall : ""));
    HermitAt(VKVect{});
    H()->SetState(9);
    H()->m_flags = 0;
    __vkrnd = c.seed;
    H()->Execute();
    uint32_t r = c.seed;
    float o[3] = {};
    for (int i = 0; i < c.tries; i++)
      for (float &v : o) v = 6 * NextFrac(r) - 3;
    EXPECT_EQ(__vkrnd, r);
    EXPECT_FLOAT_EQ(H()->m_rndx, o[0]);
    EXPECT_FLOAT_EQ(H()->m_rndy, o[1]);
    EXPECT_FLOAT_EQ(H()->m_rndz, o[2]);
    EXPECT_EQ(H()->m_flags & (JQH_AVOID | JQH_GOAL), JQH_AVOID | JQH_GOAL);
    vkGame.Stop();
  }
}

// The floor: subtypes 0 and 2 above a cargo container (within 35 of it,
// less than 8.5 above it) stand 5.5 above the first such container in
// slot order; an escort offset that would take them below 3 above the
// floor is lifted onto it. Subtype 3 has no floor.
TEST_F(Hermit, FloorOnTheFirstContainerBelow) {
  const VKVect far{0, -10000, 0, 0};
  struct Case {
    int kind;
    VKVect slots[3];
    float rndy;  // NAN: no floor
  } cases[] = {
      {2, {{0, 0, 0, 0}, far, far}, 5.5f},
      {0, {far, {0, -1, 0, 0}, {0, -2, 0, 0}}, 4.5f},
      {2, {{40, 0, 0, 0}, far, far}, NAN},   // 40 away
      {2, {{0, -6, 0, 0}, far, far}, NAN},   // 9 above it
      {3, {{0, 0, 0, 0}, far, far}, NAN},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE("subtype " + I(c.kind) + " slot 0 at " + N(c.slots[0].x) + " " + N(c.slots[0].y));
    Start(Gs() + Player(0, 0, 20) + HermitChar(c.kind, 0, 3, 0));
    for (int i = 0; i < 3; i++) crcontpos[i] = c.slots[i];
    HermitAt(VKVect{0, 3, 0, 0});
    H()->SetState(9);
    H()->m_flags = 0;
    H()->Execute();
    if (std::isnan(c.rndy)) {
      EXPECT_LE(std::fabs(H()->m_rndy), 3.0f);
    } else {
      EXPECT_FLOAT_EQ(H()->m_rndy, c.rndy);
      EXPECT_FLOAT_EQ(H()->m_maxspeed, 0.8f * 0.2f);
    }
    vkGame.Stop();
  }
}

// The path hermit on an open path: at its end it stops (state 0), sets
// progress bits 0x1 and 0x4, switches the objects of "m_actlist" on
// without activating them, activates the template's target (cleared),
// takes the second path, pauses and escorts. A restored arrival powers on
// at once and starts the second path at its point nearest to the hermit.
// A closed path loops without any of that.
TEST_F(Hermit, PathHermitArrivesAndPowersOn) {
  const std::string props = "      prop JQHermitAct.m_pathid id 36\n      prop JQHermitAct.m_pathid2 id 37\n"
                            "      prop JQHermitAct.m_maxspeed real 0.08\n"
                            "      prop JQHermitAct.m_actlist ints 80 38 98\n"
                            "      prop JQHermitAct.m_target id 85\n      prop JQHermitAct.m_contpos id 72\n";
  auto level = [&](int flags, int closed) {
    // The marked act's brick comes before the hermit: the frame walk has
    // passed it when the hermit powers on.
    return Gs(flags) + Player(0, 0, 300) +
           "  child VKBrick 83\n    flags 0x12\n    act TRTestMark 38\n      flags 0x0\n    end\n  end\n" +
           HermitChar(1, 0, 0, 0, props) +
           "  child VKPath 36\n    flags 0x12\n    prop VKPath.m_Points vects 0 0 1 0 0 2 0 0 1.5\n"
           "    prop VKPath.m_bClosed int " + I(closed) + "\n  end\n"
           "  child VKPath 37\n    flags 0x12\n    prop VKPath.m_Points vects 50 0 0 10 0 10 50 0 50\n  end\n"
           "  child VKBrick 80\n    flags 0x10\n  end\n"
           "  child VKBrick 85\n    flags 0x10\n  end\n"
           "  child VKBrick 72\n    flags 0x12\n    prop VKBrick.mtx at 0 0 -50\n  end\n";
  };
  Start(level(0, 0));
  ASSERT_LT(RunTo(0, 400), 400);
  EXPECT_EQ(Flags(), JQH_ARRIVED | JQH_POWERED);
  EXPECT_EQ(Count("JQHermitAct 21 power on"), 1);
  EXPECT_TRUE(Obj<VKBrick>(80)->IsOnFlag(VKF_ACTIVE));
  EXPECT_TRUE(vkpGame->GetMapObj(80)->IsOnFlag(VKF_ACTIVE));
  // Switched on, not activated: the next frame walk activates it.
  EXPECT_TRUE(Obj<VKAct>(38)->IsOnFlag(VKF_ACTIVE));
  EXPECT_TRUE(vkpGame->GetMapObj(38)->IsOnFlag(VKF_ACTIVE));
  EXPECT_FALSE(Has("mark 38"));
  EXPECT_TRUE(Obj<VKBrick>(85)->IsOnFlag(VKF_ACTIVE));
  EXPECT_EQ((int)H()->T().m_target, 0);
  EXPECT_EQ(static_cast<VKPath *>(H()->m_path), Obj<VKPath>(37));
  EXPECT_EQ(H()->m_point, 0);
  EXPECT_EQ(H()->m_flags & (JQH_AVOID | JQH_GOAL), JQH_AVOID);
  EXPECT_FLOAT_EQ(B()->m_Speed, 0.0f);
  EXPECT_FLOAT_EQ(H()->m_move.m_base.z, B()->m_Pos.z);
  H()->m_count = 398;
  Frame();
  EXPECT_EQ(Count("mark 38"), 1);
  EXPECT_EQ(H()->m_state, 0);
  Frame();
  EXPECT_EQ(H()->m_state, 9);
  vkGame.Stop();

  // Restored: powered on in the first frame, on the second path from its
  // nearest point.
  Forget();
  Play(World(Tasks() + Dialog() + Areas() + level(JQH_ARRIVED, 0)));
  Frame();
  EXPECT_EQ(Flags(), JQH_ARRIVED | JQH_POWERED);
  EXPECT_EQ(static_cast<VKPath *>(H()->m_path), Obj<VKPath>(37));
  EXPECT_EQ(H()->m_point, 1);
  vkGame.Stop();

  Forget();
  Start(level(0, 1));
  int wraps = 0, last = 0;
  for (int i = 0; i < 12 && wraps < 2; i++) {
    Frame();
    if (H()->m_point < last) wraps++;
    last = H()->m_point;
  }
  EXPECT_EQ(wraps, 2);
  EXPECT_EQ(Flags(), 0);
  EXPECT_FALSE(Has("power on"));
}

// The path hermit's talk before its arrival sends it to its target
// ("m_target") and from there along its second path; the speech is 32.
TEST_F(Hermit, FirstTalkSendsThePathHermitToItsTarget) {
  Start(Gs() + Player(0, 0, 0) +
        HermitChar(1, 0, 0, 6,
                   "      prop JQHermitAct.m_speaktype int 1\n      prop JQHermitAct.m_target id 40\n"
                   "      prop JQHermitAct.m_pathid2 id 37\n") +
        "  child VKBrick 40\n    flags 0x12\n    prop VKBrick.mtx at 0 0 8\n  end\n"
        "  child VKPath 37\n    flags 0x12\n    prop VKPath.m_Points vects 0 0 30 0 0 40\n  end\n");
  EXPECT_EQ(Sonar(), 0);
  EXPECT_TRUE(Has("JQHermitAct 21 speech 32 (dialogue 32)"));
  EXPECT_EQ(H()->m_oldstate, 8);
  EXPECT_LT(RunTo(8, 300), 300);
  EXPECT_LT(RunTo(1, 100), 100);
  EXPECT_EQ(static_cast<VKPath *>(H()->m_path), Obj<VKPath>(37));
  EXPECT_EQ(H()->m_flags & JQH_AVOID, 0);
  Frame();
  EXPECT_EQ(H()->m_state, 2);
  EXPECT_FLOAT_EQ(H()->m_pathvec.z, 30.0f);
}

// The cart: the subtype-2 hermit goes to the low-x end of the cart model,
// the others to the high-x end; arriving there raises the cart bit (0x8
// for subtype 2, 0x10 for the others). A player outside the cart area
// sends it back to escorting at once; the end of the ride (no cart id)
// clears the bit.
TEST_F(Hermit, CartRideEnds) {
  const std::string cart =
      "  child VKBrick 70\n    flags 0x12\n    prop VKBrick.mtx at 0 0 -100\n"
      "    child VKModel 71\n      flags 0x12\n      prop VKModel.m_3dModelID resource GMDL \"cart\" \"\"\n    end\n"
      "  end\n";
  const std::string res = "mesh cart box size 10 2 4 material dolphin\n";
  struct Case {
    int kind;
    float x;
    int32_t bits;
  } cases[] = {{2, -3, JQH_CART2}, {2, 3, 0}, {0, 3, JQH_CART}, {0, -3, 0}};
  for (const Case &c : cases) {
    SCOPED_TRACE("subtype " + I(c.kind) + " at x " + N(c.x));
    Play(std::string(kResources) + res +
         World(Tasks() + Dialog() + Areas() + Gs(JQH_ARRIVED, "    prop JQGameState.m_beuszik id 70\n") +
                   Player(0, 0, -100) + HermitChar(c.kind, c.x, 2, -100) + cart)
             .substr(std::string(kResources).size()));
    Frame();
    VKBox box;
    Obj<VKModel>(71)->GetBoundingBox(box);
    ASSERT_FLOAT_EQ(box.minx, -5.0f);
    ASSERT_FLOAT_EQ(box.maxx, 5.0f);
    H()->SetState(12);
    HermitAt(VKVect{c.x, 2, -100, 0});
    Frame();
    EXPECT_EQ(H()->m_state, 12);
    EXPECT_EQ(Flags() & (JQH_CART | JQH_CART2), c.bits);
    if (c.bits) {
      gamestatep->m_beuszik = 0;
      Frame();
      EXPECT_EQ(H()->m_state, 9);
      EXPECT_EQ(Flags() & (JQH_CART | JQH_CART2), 0);
    } else {
      PlayerAt(InArea(7));
      Frame();
      EXPECT_EQ(H()->m_state, 9);
      EXPECT_EQ(H()->m_oldstate, 9);
    }
    vkGame.Stop();
  }
}

// From the escort into the cart: with a cart id, the path hermit's arrival
// and the player in the cart area, the hermit swims to its container
// (state 11) and on into the cart (state 12).
TEST_F(Hermit, EscortToContainerAndCart) {
  Start(Gs(JQH_ARRIVED, "    prop JQGameState.m_beuszik id 70\n") + Player(0, 0, -100) +
        HermitChar(2, 0, 0, -90, "      prop JQHermitAct.m_contpos id 72\n") +
        "  child VKBrick 70\n    flags 0x12\n    prop VKBrick.mtx at 0 0 -100\n  end\n"
        "  child VKBrick 72\n    flags 0x12\n    prop VKBrick.mtx at 0 0 -95\n  end\n");
  EXPECT_EQ(H()->m_state, 11);
  EXPECT_EQ(H()->m_oldstate, 9);
  EXPECT_LT(RunTo(12, 300), 300);
  EXPECT_EQ(H()->m_oldstate, 9);
  EXPECT_EQ(H()->m_flags & JQH_AVOID, 0);
}

// Stuck within 2 of where the avoidance began while going to its target:
// in area 8 the hermit backs off on the 20th stuck frame (state 13 for 15
// frames, speed falling) and returns; elsewhere it keeps trying, and after
// 120 stuck frames the obstacle handling and the background push are off
// for a while.
TEST_F(Hermit, StuckInAreaEightBacksOff) {
  const std::string wall =
      "  child VKBrick 45\n    flags 0x12\n    prop VKBrick.mtx at 0 0 0\n    prim VKPrimSphere\n"
      "      prop VKPrim.m_SensorGroup int 1\n      prop VKPrimSphere.r real 4\n    end\n  end\n"
      "  child VKBrick 40\n    flags 0x12\n    prop VKBrick.mtx at 0 0 50\n  end\n";
  for (int area : {8, 7}) {
    SCOPED_TRACE("area " + I(area));
    Start(Gs() + Player(InArea(area).x, 0, 0) + HermitChar(1, 0, 0, 0, "      prop JQHermitAct.m_target id 40\n") + wall);
    ASSERT_EQ(H()->getareaidx(trZuvo), area);
    H()->SetState(8);
    H()->m_oldstate = 7;
    H()->m_flags = JQH_AVOID;
    H()->m_count = 0;
    B()->m_Speed = 0;
    std::vector<int32_t> states;
    int offAt = 0, offFrames = 0;
    for (int i = 1; i <= (area == 8 ? 40 : 190); i++) {
      Frame();
      states.push_back(H()->m_state);
      if (H()->m_nobackchk) {
        if (!offAt) offAt = i;
        offFrames++;
      }
    }
    if (area == 8) {
      EXPECT_EQ(std::count(states.begin(), states.begin() + 19, 8), 19);
      EXPECT_EQ(std::count(states.begin(), states.end(), 13), 15);
      EXPECT_EQ(states[19], 13);
      EXPECT_EQ(states[34], 7);
      EXPECT_TRUE(Has("m_state 8 -> 13"));
      EXPECT_TRUE(Has("m_state 13 -> 7"));
      EXPECT_EQ(offAt, 0);
    } else {
      EXPECT_EQ(std::count(states.begin(), states.end(), 13), 0);
      EXPECT_EQ(offAt, 121);
      EXPECT_EQ(offFrames, 60);
    }
    vkGame.Stop();
  }
}

// The subtype-2 hermit leaving its escort for areas up to 6: home at the
// template's target, one call; the subtype-0 hermit after the arrival
// escorts in area 7 and above (progress bit 0x40 while it does) and
// moves its home once to the template's target.
TEST_F(Hermit, EscortsAndHomes) {
  const std::string home = "  child VKBrick 40\n    flags 0x12\n    prop VKBrick.mtx at 30 0 0\n  end\n";
  Start(Gs() + Player(InArea(3).x, 0, 0) + HermitChar(2, 0, 0, 0, "      prop JQHermitAct.m_target id 40\n") + home);
  EXPECT_EQ(H()->m_state, 7);
  EXPECT_FLOAT_EQ(H()->m_move.m_base.x, 30.0f);
  EXPECT_EQ(H()->m_dflags & JQH_CALLED, JQH_CALLED);
  H()->m_move.m_base = VKVect{};
  H()->SetState(9);
  Frame();
  EXPECT_EQ(H()->m_state, 7);
  EXPECT_FLOAT_EQ(H()->m_move.m_base.x, 30.0f);
  vkGame.Stop();

  Start(Gs(JQH_ARRIVED) + Player(InArea(7).x, 0, 0) + HermitChar(0, 0, 0, 0, "      prop JQHermitAct.m_target id 40\n") +
        home);
  EXPECT_EQ(H()->m_state, 9);
  EXPECT_FLOAT_EQ(H()->m_move.m_base.x, 30.0f);
  EXPECT_EQ((int)H()->T().m_target, 0);
  Frame();
  EXPECT_EQ(Flags() & JQH_ESCORTING, JQH_ESCORTING);
  PlayerAt(InArea(2));
  Frame();
  EXPECT_EQ(H()->m_state, 7);
  Frame();
  EXPECT_EQ(Flags() & JQH_ESCORTING, 0);
}

// What the level may leave out: each missing path, target or container is
// traced once and the hermit goes back or home; a cart id of no brick
// keeps the hermit where it is; power-on ids of no object are passed
// over; an owner that is no creature brick or has no skinned model
// refuses the act. Nothing crashes.
TEST_F(Hermit, MissingObjectsAreTraced) {
  // No path.
  Start(Gs() + Player(0, 0, 300) + HermitChar(1, 0, 0, 0));
  Frames(3);
  EXPECT_EQ(Count("JQHermitAct 21: no path: state 7"), 1);
  EXPECT_EQ(H()->m_state, 7);
  vkGame.Stop();

  // The first talk of the path hermit sends it to a missing target: home.
  Forget();
  Start(Gs() + Player(0, 0, 0) + HermitChar(1, 0, 0, 6, "      prop JQHermitAct.m_speaktype int 1\n"));
  EXPECT_EQ(Sonar(), 0);
  EXPECT_EQ(H()->m_oldstate, 8);
  EXPECT_LT(RunTo(8, 300), 300);
  Frame();
  EXPECT_TRUE(Has("JQHermitAct 21: no target: state 7"));
  EXPECT_EQ(H()->m_state, 7);
  vkGame.Stop();

  // Escort and container approach without a container.
  struct Case {
    int kind, state, old, back;
  } cases[] = {{1, 9, 9, 7}, {0, 11, 9, 9}, {0, 11, 11, 7}};
  for (const Case &c : cases) {
    Forget();
    Start(Gs() + Player(0, 0, -100) + HermitChar(c.kind, 0, 0, -90));
    H()->SetState(c.state);
    H()->m_oldstate = c.old;
    H()->m_flags = 0;
    Frame();
    EXPECT_TRUE(Has("JQHermitAct 21: no container: state " + I(c.back))) << c.kind << " " << c.state;
    EXPECT_EQ(H()->m_state, c.back);
    vkGame.Stop();
  }

  // A cart id of no brick: the goal is where the hermit is.
  Start(Gs(JQH_ARRIVED, "    prop JQGameState.m_beuszik id 99\n") + Player(0, 0, -100) + HermitChar(0, 0, 0, -90));
  H()->SetState(12);
  Frames(3);
  EXPECT_EQ(H()->m_state, 12);
  vkGame.Stop();

  // Power-on with ids of nothing and without a second path.
  Forget();
  Start(Gs(JQH_ARRIVED) + Player(0, 0, 300) +
        HermitChar(1, 0, 0, 0, "      prop JQHermitAct.m_actlist ints 97 98\n      prop JQHermitAct.m_target id 96\n"));
  EXPECT_EQ(Flags(), JQH_ARRIVED | JQH_POWERED);
  EXPECT_EQ((int)H()->T().m_target, 96);
  EXPECT_EQ(static_cast<VKPath *>(H()->m_path), nullptr);
  EXPECT_TRUE(Has("JQHermitAct 21: no path"));
  vkGame.Stop();

  // Refusals.
  Forget();
  Play(World(Gs() + Player(0, 0, 300) +
             "  child VKBrick 20\n    flags 0x12\n    act JQHermitAct 21\n      flags 0x2\n    end\n  end\n"
             "  child TRActor 30\n    flags 0x12\n    act JQHermitAct 31\n      flags 0x2\n    end\n"
             "    child VKBrick 32\n      flags 0x12\n    end\n  end\n"));
  Frames(2);
  EXPECT_TRUE(Has("JQHermitAct 21: owner is no creature brick: deactivated"));
  EXPECT_TRUE(Has("JQHermitAct 31: no skinned model: deactivated"));
  EXPECT_EQ(SonarTo(Obj<VKBrick>(30), 2, trZuvo), -1);
}

// The skinned model is the first one among the owner's first child and
// its following siblings.
TEST_F(Hermit, ModelFoundAmongTheChildren) {
  Play(World(Gs() + Player(0, 0, 300) +
             "  child TRActor 20\n    flags 0x12\n    act JQHermitAct 21\n      flags 0x2\n    end\n"
             "    child VKBrick 23\n      flags 0x12\n    end\n"
             "    child VKSkeletonModel 22\n      flags 0x12\n"
             "      prop VKModel.m_3dModelID resource GMDL \"body\" \"\"\n"
             "      prop VKSkeletonModel.m_idSkel resource SKEL \"body\" \"\"\n    end\n  end\n"));
  Frames(2);
  ASSERT_NE(H(), nullptr);
  EXPECT_EQ(static_cast<VKSkeletonModel *>(H()->m_model), Obj<VKSkeletonModel>(22));
  EXPECT_TRUE(H()->IsOnFlag(VKF_ACTIVE));
}

// Fields a level may set to nothing: a turn limit of 0 gives the turning
// poses no weight and the hermit no turn, a top speed of 0 keeps it in
// place, an idle box of 0 draws every idle point at home. Every subtype
// runs on with finite numbers.
TEST_F(Hermit, ZeroFieldsKeepNumbersFinite) {
  for (int kind = 0; kind <= 4; kind++) {
    SCOPED_TRACE("subtype " + I(kind));
    Start(Gs() + Player(InArea(7).x, 0, 0) +
          HermitChar(kind, 3, 4, 5,
                     "      prop JQHermitAct.m_maxford real 0\n      prop JQHermitAct.m_maxspeed real 0\n"
                     "      prop JQHermitAct.m_idler vect 0 0 0\n"));
    Frames(20);
    EXPECT_FLOAT_EQ(H()->m_idlelen, 0.0f);
    for (float v : {B()->m_Pos.x, B()->m_Pos.y, B()->m_Pos.z, (float)B()->m_roty, (float)B()->m_rotx, H()->m_rTime})
      EXPECT_TRUE(std::isfinite(v));
    EXPECT_NEAR(B()->m_Pos.x, 3.0f, 1e-3f);
    EXPECT_NEAR(B()->m_Pos.z, 5.0f, 1e-3f);
    vkGame.Stop();
  }
}

}  // namespace hermit_test
}  // namespace
