// The stalactite (loosened only by a power sonar, no ground test in its
// first 30 falling frames, the landing burst, the slide, not made again),
// the tractor-sonar target and the seal block (a charged seal explodes,
// starts the dialogue of the first dialogue actor + 5 and sets game-state
// bit 0x100000; nothing before its activation; a block without a model
// refuses).
#include <gtest/gtest.h>

#include <string>

#include "GAME/core/gamemsg.h"
#include "GAME/core/gamestate.h"
#include "GAME/creatures/jqbhalcseppko.h"
#include "GAME/gametest.h"
#include "GAME/tracelines.h"
#include "VK/vkgame.h"
#include "VK/vkprim.h"
#include "support/acts/seakit.h"
#include "support/testutil.h"

namespace {
namespace cseppko_test {

namespace {

std::string N(float v) { return std::to_string(v); }


const char kPlayer[] =
    "  child TRActor 10\n    flags 0x12\n    prop VKBrick.mtx at 0 0 0\n"
    "    act VKTestStandIn 11\n      flags 0x2\n    end\n  end\n";

// The stalactite 20 at height y (its first primitive tests the ground, its
// second is the deadly one), a floor of sensor group 1 at height 0 (a box
// 30) and the burst template 40 (a plain brick with a watch).
std::string Cave(float y, const std::string &more) {
  return "world VKWorld 1\n  flags 0x12\n" + std::string(kPlayer) +
         "  child VKBrick 20\n    flags 0x12\n    prop VKBrick.mtx at 0 " + N(y) + " 0\n"
         "    prim VKPrimSphere\n      prop VKPrim.m_AttackGroup int 1\n      prop VKPrim.m_SensorGroup int 0\n"
         "      prop VKPrimSphere.r real 0.5\n    end\n"
         "    prim VKPrimSphere\n      prop VKPrim.m_AttackGroup int 0\n      prop VKPrim.m_SensorGroup int 0\n"
         "      prop VKPrimSphere.r real 1\n    end\n"
         "    act JQCseppko 21\n      flags 0x2\n      prop JQCseppko.particle id 40\n    end\n  end\n"
         "  child VKBrick 30\n    flags 0x12\n    prim VKPrimBox\n      prop VKPrim.m_SensorGroup int 1\n"
         "      prop VKPrimBox.bound box -20 -5 -20 20 0 20\n    end\n  end\n"
         "  child VKBrick 40\n    flags 0x10\n  end\n" + more + "end\n";
}

class Cseppko : public TraceLinesGame {
 protected:
};

}  // namespace

// An ordinary sonar leaves it hanging; a power sonar at frame 5 loosens it
// (attack group 0x400 on its second primitive). It falls with acceleration
// 0.03 and slowdown 0.9 a frame; the ground is tested from its 31st falling
// frame on, so a floor it meets before that does not stop it. Landed, the
// burst is cloned at the contact and the stalactite slides with 0.7 a
// frame; deactivated, its template is neither resident nor automatic.
TEST_F(Cseppko, PowerSonarFallGroundTestAndLanding) {
  Play(Cave(2, TRTestSeaSenderText(50, 0, 20, 3, 0) + TRTestSeaSenderText(52, 0, 20, 5, 1)));
  auto *a = Obj<JQCseppko>(21);
  VKBrick *b = Obj<VKBrick>(20);
  ASSERT_NE(a, nullptr);
  Run(4);
  EXPECT_EQ(a->state, JQCseppko::HANGING);
  EXPECT_EQ((int32_t)b->GetFirstPrim()->GetNext()->m_AttackGroup, 0);
  Run(1);
  ASSERT_EQ(a->state, JQCseppko::FALLING);
  EXPECT_EQ((int32_t)b->GetFirstPrim()->GetNext()->m_AttackGroup, 0x400);
  EXPECT_TRUE(b->GetAttackGroup() & 0x400);
  // The velocity law, frame by frame, and the 30 frames without a test.
  float v = 0, y = 2;
  for (int f = 1; f <= 30; f++) {
    Frame();
    y += v;
    v = (v - 0.03f) * 0.9f;
    ASSERT_EQ(a->state, JQCseppko::FALLING) << f;
    ASSERT_FLOAT_EQ(a->velocity.y, v) << f;
    ASSERT_NEAR(b->GetAbsMatrix().t.y, y, 1e-4f) << f;
  }
  EXPECT_LT(b->GetAbsMatrix().t.y, 0.5f);  // already into the floor
  Frame();  // the 31st falling frame tests the ground
  EXPECT_EQ(a->state, JQCseppko::LANDED);
  EXPECT_NE(Lines().find("JQCseppko 21 state 1 -> 2"), std::string::npos);
  // The burst: a copy of brick 40's template under the world, active.
  int copies = 0;
  for (VKBrick *c = vkGame.GetRoot()->GetFirstChild(); c; c = c->GetNext())
    if (c->GetID() >= 10240 && c->IsOnFlag(VKF_ACTIVE)) copies++;
  EXPECT_EQ(copies, 1);
  const float slide = a->velocity.y;
  Frame();
  EXPECT_FLOAT_EQ(a->velocity.y, slide * 0.7f);
  ASSERT_TRUE(b->GetProps()->m_nFlags & VKF_RESIDENT);
  a->Deactivate(0);
  EXPECT_FALSE(b->GetProps()->m_nFlags & (VKF_RESIDENT | VKF_AUTOMATIC));
}

// What does not loosen or forget it: a power-sonar payload under another
// code; a deactivation while it still hangs (only a landed stalactite's
// template is made neither resident nor automatic). Far above the floor the
// ground test finds nothing after its 30 frames, so it keeps falling.
TEST_F(Cseppko, OtherCodesHangingDeactivationAndAFreeFall) {
  Play(Cave(100, ""));
  auto *a = Obj<JQCseppko>(21);
  VKBrick *b = Obj<VKBrick>(20);
  ASSERT_NE(a, nullptr);
  Frame();
  float w[TRSONR_WORDS] = {};
  w[TRSONR_POWER] = 1;
  VKArgSetInt(w[TRSONR_TYPE], 1);
  EXPECT_EQ(b->Message(TRMSG_CHRG, w), 0);
  EXPECT_EQ(b->Message(TRMSG_HOLD, w), 0);
  Frame();
  EXPECT_EQ(a->state, JQCseppko::HANGING);
  EXPECT_EQ((int32_t)b->GetFirstPrim()->GetNext()->m_AttackGroup, 0);
  a->Deactivate(0);
  EXPECT_TRUE(b->GetProps()->m_nFlags & VKF_RESIDENT);
  a->Activate(1);
  Frame();
  VKMatrix m;
  m.MakeIdentity();
  EXPECT_EQ(TRSendSonar(b, 1, 1, Obj<VKBrick>(10), b, m), 0);
  ASSERT_EQ(a->state, JQCseppko::FALLING);
  for (int f = 1; f <= 60; f++) {
    Frame();
    ASSERT_EQ(a->state, JQCseppko::FALLING) << f;
  }
  EXPECT_GT(b->GetAbsMatrix().t.y, 50.0f);
}

// The tractor target: the held sonar's forward axis (words 8..10) pulls it
// to 10 in front of the player at 0.3 of the way; its velocity decays by
// 0.95 a frame; other codes do nothing (0).
TEST_F(Cseppko, TractorTargetPulledAndDrifting) {
  Play("world VKWorld 1\n  flags 0x12\n" + std::string(kPlayer) +
       "  child VKBrick 20\n    flags 0x12\n    prop VKBrick.mtx at 0 0 20\n"
       "    act JQTractorSonarAct 21\n      flags 0x2\n    end\n  end\nend\n");
  Frame();
  VKBrick *b = Obj<VKBrick>(20);
  auto *a = Obj<JQTractorSonarAct>(21);
  VKMatrix cone;
  cone.MakeIdentity();
  EXPECT_EQ(TRSendHold(b, cone), 0);
  EXPECT_FLOAT_EQ(a->force.z, (10.0f - 20.0f) * 0.3f);
  EXPECT_EQ(TRSend(b, TRMSG_CHRG), 0);
  float w[TRSONR_WORDS] = {};
  w[TRMATRIX_Z] = 1;  // a hold's payload under another code pulls nothing
  EXPECT_EQ(b->Message(TRMSG_CHRG, w), 0);
  EXPECT_FLOAT_EQ(a->force.x, 0.0f);
  Frame();
  EXPECT_FLOAT_EQ(b->GetAbsMatrix().t.z, 17.0f);
  EXPECT_FLOAT_EQ(a->force.z, -3.0f * 0.95f);
  Frame();
  EXPECT_FLOAT_EQ(b->GetAbsMatrix().t.z, 17.0f - 3.0f * 0.95f);
}

// The seal: a charge before its activation goes nowhere (no handler); once
// active a charge (0) breaks its model in the next frame, starts dialogue
// actor 2 + 5, sets bit 0x100000 and deactivates it; other codes -1.
TEST_F(Cseppko, ChargedSealExplodesTalksAndSetsTheBit) {
  Play("world VKWorld 1\n  flags 0x12\n" + std::string(kPlayer) +
       "  child JQGameState 5\n    flags 0x12\n    prop JQGameState.m_firstdialact int 2\n"
       "    prop JQGameState.m_flags int 0x3\n  end\n"
       "  child VKBrick 6\n    flags 0x12\n    act TRTestDialog 7\n      flags 0x2\n    end\n  end\n"
       "  child VKBrick 20\n    flags 0x12\n    prop VKBrick.mtx at 0 0 5\n"
       "    act JQPecsBlokkSzetAct 21\n      flags 0x0\n    end\n"
       "    child VKModel 22\n      flags 0x12\n      child VKModel 23\n        flags 0x12\n      end\n    end\n"
       "  end\nend\n");
  Frame();
  VKBrick *b = Obj<VKBrick>(20);
  auto *a = Obj<JQPecsBlokkSzetAct>(21);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(gamestatep, nullptr);
  EXPECT_EQ(TRSend(b, TRMSG_CHRG), -1);  // no handler yet
  a->Activate(1);
  Frame();
  EXPECT_EQ(a->flags, 0);
  EXPECT_EQ(TRSend(b, TRMSG_SONR), -1);
  EXPECT_EQ(TRSendCharge(b, VKVect{0, 0, 1, 0}, Obj<VKBrick>(10), b), 0);
  EXPECT_EQ(a->flags, 1);
  EXPECT_EQ((int32_t)gamestatep->m_flags, 3);
  Frame();
  EXPECT_EQ((int32_t)gamestatep->m_flags, 0x100003);
  EXPECT_FALSE(a->IsOnFlag(VKF_ACTIVE));
  const std::string lines = Lines();
  EXPECT_NE(lines.find("dialog: start actor 7: 0 in frame 3"), std::string::npos) << lines;
  // Both models of the block are thrown (a throw act on each).
  EXPECT_NE(Obj<VKBrick>(22)->GetLastAct(), nullptr);
  EXPECT_NE(Obj<VKBrick>(23)->GetLastAct(), nullptr);
  for (int i = 0; i < 400; i++) Frame();  // the parts fly off and go
}

// A seal block without a model as its first child refuses.
TEST_F(Cseppko, SealWithoutModelRefuses) {
  Play("world VKWorld 1\n  flags 0x12\n  child VKBrick 20\n    flags 0x12\n"
       "    act JQPecsBlokkSzetAct 21\n      flags 0x2\n    end\n  end\nend\n");
  Frame();
  EXPECT_NE(Lines().find("game: JQPecsBlokkSzetAct 21: no model as the first child: deactivated"), std::string::npos);
  EXPECT_EQ(TRSend(Obj<VKBrick>(20), TRMSG_CHRG), -1);
}

}  // namespace cseppko_test
}  // namespace
