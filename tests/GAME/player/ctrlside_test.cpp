// The side view's steering of the dolphin: the stick's octant, the twelve
// step turn in the plane z = 0, the free-octant probe and the nudge when
// every way ahead is blocked.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "GAME/player/ctrl.h"
#include "GAME/playerworld.h"
#include "GAME/core/trutil.h"
#include "VK/vkgame.h"

namespace {
namespace ctrlside_test {

namespace {

constexpr uint32_t kPadUp = 0x2000, kPadRight = 0x10000;

const char kSideConfig[] = "  child DolphConfig 70\n    flags 0x12\n    prop DolphConfig.m_bSS int 1\n  end\n";

// A sensor sphere of group 1 at (x, y, 0).
std::string Wall(int id, float x, float y, float r) {
  return "  child VKBrick " + std::to_string(id) + "\n    flags 0x812\n    prop VKBrick.mtx at " + std::to_string(x) +
         " " + std::to_string(y) + " 0\n    prim VKPrimSphere\n      prop VKPrim.m_SensorGroup int 1\n"
         "      prop VKPrimSphere.r real " + std::to_string(r) + "\n    end\n  end\n";
}

class SideView : public PlayerAct {
 protected:
  HeldButton *pad = nullptr;
  TRActor *actor = nullptr;
  void StartSide(const std::string &more = "") {
    pad = new HeldButton;
    vkGame.GetInputSystem()->AddDevice(pad);
    Start(PlayerWorld("      prop DolphCtrl.m_idCfg id 70\n", "", std::string(kSideConfig) + more));
    vkGame.SetFlag(VKGAME_FIXEDSTEP);
    actor = Obj<TRActor>(50);
    ASSERT_TRUE(act->prop->m_bSS);
  }
  // The dolphin at the origin heading along octant o, no turn running.
  void Heading(int o) {
    act->m_LastOct = act->m_SideOct = o;
    act->m_SideTurn = 0;
    actor->m_SideOctX = actor->m_SideOctX0 = actor->m_dirx = DolphCtrl::SideDirX[o];
    actor->m_SideOctY = actor->m_SideOctY0 = DolphCtrl::SideDirY[o];
    actor->m_diry = DolphCtrl::SideDirY[o] + actor->m_SideDirY;
    VKMatrix &m = actor->mtx.m_Value;
    m.SetRotation(-actor->m_dirx, -actor->m_diry, 0);
    m.t = VKVect{0, 0, 0, 1};
    actor->InvalidatePos(0);
  }
};

}  // namespace

// Heading +x (octant 6), the pad up and right asks for octant 5: the turn
// runs twelve steps, the heading moving a twelfth of the way per step
// (the eleventh step 11/12, the twelfth on the octant), and the dolphin
// stays in the plane z = 0.
TEST_F(SideView, StickTurnsToTheNextOctantInTwelveSteps) {
  StartSide();
  Heading(6);
  In()->AssignDD(pad, 0, kPadUp | kPadRight);
  pad->held = 1;
  const float x0 = DolphCtrl::SideDirX[6], x1 = DolphCtrl::SideDirX[5];
  const float y0 = DolphCtrl::SideDirY[6], y1 = DolphCtrl::SideDirY[5];
  for (int step = 1; step <= 12; step++) {
    Frame();
    EXPECT_EQ(act->m_LastOct, 5) << step;
    const float t = step < 12 ? (float)step / 12 : 1.0f;
    EXPECT_NEAR(actor->m_dirx, x0 + (x1 - x0) * t, 1e-5f) << step;
    EXPECT_NEAR(actor->m_diry - actor->m_SideDirY, y0 + (y1 - y0) * t, 1e-5f) << step;
    EXPECT_EQ(act->m_SideTurn, step < 11 ? step + 1 : 0) << step;
    EXPECT_EQ(actor->GetAbsMatrix().t.z, 0.0f) << step;
  }
  EXPECT_EQ(act->m_SideOct, 5);
}

// From straight down (octant 0) to straight up (4) the turn pitches first
// with the heading held, then turns the heading.
TEST_F(SideView, VerticalReversalTurnsInTwoHalves) {
  StartSide();
  Heading(0);
  In()->AssignDD(pad, 0, kPadUp);
  pad->held = 1;
  Frame();
  ASSERT_EQ(act->m_LastOct, 4);
  const float y0 = DolphCtrl::SideDirY[0];
  for (int step = 2; step <= 6; step++) {
    EXPECT_NEAR(actor->m_diry - actor->m_SideDirY, y0, 1e-5f) << step;
    Frame();
  }
  // Past half-way the pitch is at the end and the heading moves.
  Frame();
  EXPECT_NEAR(actor->m_dirx, DolphCtrl::SideDirX[4], 1e-5f);
  EXPECT_NE(actor->m_diry - actor->m_SideDirY, y0);
}

// Octant probes: free with nothing within 6 units ahead; blocked ahead and
// behind close by; free when the two hits are far enough apart. Blocked
// in its heading and both neighbours, a moving dolphin is pushed across
// its heading by 0.1 x speed along octant o - 1 (0.0707 x speed).
TEST_F(SideView, BlockedOctantsAndTheNudge) {
  StartSide(Wall(80, 3, 0, 2.5f) + Wall(81, -3, 0, 2.5f));
  Heading(6);
  VKBrick *owner = Obj<VKBrick>(50);
  EXPECT_EQ(act->SSOctOK(owner, 6), 0);
  EXPECT_EQ(act->SSOctOK(owner, 5), 0);
  EXPECT_EQ(act->SSOctOK(owner, 7), 0);
  EXPECT_EQ(act->SSOctOK(owner, 4), 1);
  EXPECT_EQ(act->SSOctOK(owner, 0), 1);
  act->bUD = act->bLR = 0;
  act->m_v = VKVect{0.5f, 0, 0, 0};
  act->SideSteer(actor, 0.5f);
  EXPECT_EQ(act->m_LastOct, 6);
  EXPECT_NEAR(act->m_v.x, 0.5f, 1e-6f);
  EXPECT_NEAR(act->m_v.y, 0.0707107f * 0.5f, 1e-6f);

  // The contact of a line with a sphere around it is where the line passes
  // the centre: ahead 3 away (q1 = 9); a back wall centred b behind gives
  // q2 = b * b, and the octant is free only when q1 + q2 > 36, or when
  // nothing is hit behind.
  struct Case {
    float back;
    int free;
  } cases[] = {{5.0f, 0}, {5.5f, 1}, {50, 1}};
  for (const Case &c : cases) {
    Obj<VKBrick>(81)->mtx.m_Value.t.x = -c.back;
    Obj<VKBrick>(81)->InvalidatePos(0);
    Frame();  // the scene's collision bounds follow the moved wall
    Heading(6);
    EXPECT_EQ(act->SSOctOK(owner, 6), c.free) << c.back;
  }
}

}  // namespace ctrlside_test
}  // namespace
