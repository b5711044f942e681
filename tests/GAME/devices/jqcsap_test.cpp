// The valve wheel (emission period and clouds, the wheel's speed under the
// player's touch, the turn that closes it and what closing does, its
// handler) and the gas clouds (drift, fade, life, damage on the game-wide
// frames).
#include "GAME/devices/jqcsap.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "GAME/core/creaturekit.h"
#include "GAME/core/gamemsg.h"
#include "GAME/core/gamestate.h"
#include "GAME/core/trutil.h"
#include "GAME/core/xqtask.h"
#include "GAME/gametest.h"
#include "GAME/tracelines.h"
#include "VK/vkgame.h"
#include "support/testutil.h"

namespace {
namespace jqcsap_test {

namespace {

std::string N(float v) { return std::to_string(v); }

const char kResources[] =
    "texture grey solid size 8 8 color 0.5 0.5 0.5\nmaterial gas texture grey\n";

// The game state 5 (first dialogue 2) with the task manager 3 and the
// dialogue stand-in 7; the player 10 at x y z.
std::string Stage(float px, float py, float pz) {
  return "  child JQGameState 5\n    flags 0x12\n    prop JQGameState.m_firstdialact int 2\n"
         "    act XQTaskMan 3\n      flags 0x2\n      prop XQTaskMan.m_posbrick ints 6 6 6\n    end\n  end\n"
         "  child VKBrick 6\n    flags 0x12\n    act TRTestDialog 7\n      flags 0x2\n    end\n  end\n"
         "  child TRActor 10\n    flags 0x12\n    prop VKBrick.mtx at " + N(px) + " " + N(py) + " " + N(pz) +
         "\n    act VKTestStandIn 11\n      flags 0x2\n      prop VKTestPlayer.m_ArgWords int 1\n    end\n  end\n";
}

// The gas sprite 30 (its cloud act 31, `gas`), the wheel 32, the grates 33
// (at 10 0 0) and 34 (at -10 0 0) and the valve 20 (act 21, `valve`).
std::string Valve(const std::string &valve, const std::string &gas = "") {
  return "  child JQ3dSprite 30\n    flags 0x10\n    prop VK3dSprite.m_MaterialID resource GMAT \"gas\" \"\"\n"
         "    act JQGazAct 31\n      flags 0x2\n" + gas + "    end\n  end\n"
         "  child VKBrick 32\n    flags 0x12\n  end\n"
         "  child VKBrick 33\n    flags 0x12\n    prop VKBrick.mtx at 10 0 0\n  end\n"
         "  child VKBrick 34\n    flags 0x12\n    prop VKBrick.mtx at -10 0 0\n  end\n"
         "  child TRActor 20\n    flags 0x12\n    act JQCsapAct 21\n      flags 0x2\n"
         "      prop JQCsapAct.m_idGaz id 30\n      prop JQCsapAct.m_idNyit id 32\n"
         "      prop JQCsapAct.m_idRacs1 id 33\n      prop JQCsapAct.m_idRacs2 id 34\n" + valve + "    end\n  end\n";
}

std::string World(const std::string &children) {
  return std::string(kResources) + "world VKWorld 1\n  flags 0x12\n" + children + "end\n";
}

class ValveWheel : public TraceLinesGame {
 protected:
  JQCsapAct *V() { return Obj<JQCsapAct>(21); }
  JQCsapActProps *VT() { return static_cast<JQCsapActProps *>(V()->GetProps()); }
  void Touch() { EXPECT_EQ(TRSend(Obj<VKBrick>(20), TRMSG_TOUCH), 0); }
  // The live clouds: the sprites made at run time with their cloud act.
  std::vector<JQGazAct *> Clouds() {
    std::vector<JQGazAct *> out;
    for (VKBrick *b = vkGame.GetRoot()->GetFirstChild(); b; b = b->GetNext())
      if (b->GetID() >= 10240 && !b->IsOnFlag(VKF_DELETE))
        if (auto *g = TRFirstActAs<JQGazAct>(b, JQGazActFactoryInstance.m_nType)) out.push_back(g);
    return out;
  }
};

}  // namespace

TEST_F(Game, ValveAndGasRegisterTheirPropertiesInOrder) {
  struct Want {
    VKActFactory *f;
    std::vector<std::string> names, kinds;
    size_t copied;  // the first ones are kept in the instance too
  } wants[] = {
      {&JQCsapActFactoryInstance,
       {"m_idGaz", "m_idNyit", "m_idNyom", "m_idZuvo", "m_idRacs1", "m_idRacs2", "m_nbuggyfreq", "m_rAngAccel",
        "m_rMaxAngSp", "m_state", "m_rAngleSum", "m_nyikk", "m_katt", "m_buggy"},
       {"VKPropID", "VKPropID", "VKPropID", "VKPropID", "VKPropID", "VKPropID", "VKPropReal", "VKPropAngle",
        "VKPropAngle", "VKPropInt", "VKPropAngle", "VKPropID", "VKPropID", "VKPropID"},
       9},
      {&JQGazActFactoryInstance,
       {"m_nLifeTime", "m_rSpeed", "m_idZuvo", "m_rDamage", "m_damagefreq"},
       {"VKPropInt", "VKPropReal", "VKPropID", "VKPropReal", "VKPropInt"},
       4},
  };
  for (const Want &w : wants) {
    std::vector<VKPropInfo *> order = PropsOf(w.f);
    ASSERT_EQ(order.size(), w.names.size()) << w.f->GetClassName();
    for (size_t i = 0; i < order.size(); i++) {
      EXPECT_EQ(order[i]->m_szName, w.names[i]);
      EXPECT_EQ(order[i]->m_pPropClass->GetClassName(), w.kinds[i]) << w.names[i];
      EXPECT_EQ(order[i]->m_Inst != nullptr, i < w.copied) << w.names[i];
    }
  }
  // Values a level may leave out: 5 frames, half a degree, -2 degrees.
  JQCsapActProps v;
  EXPECT_FLOAT_EQ(v.m_nbuggyfreq, 5.0f);
  EXPECT_FLOAT_EQ(v.m_rAngAccel, 0.008727f);
  EXPECT_FLOAT_EQ(v.m_rMaxAngSp, -0.0349066f);
  JQGazActProps g;
  EXPECT_EQ((int)g.m_nLifeTime, 120);
  EXPECT_FLOAT_EQ(g.m_rSpeed, 0.03f);
  EXPECT_FLOAT_EQ(g.m_rDamage, 0.1f);
  EXPECT_EQ((int)g.m_damagefreq, 30);
  EXPECT_EQ(JQ3dSpriteFactoryInstance.GetBase(), &VK3dSpriteFactoryInstance);
  EXPECT_EQ(JQGazActFactoryInstance.GetOwner(), JQ3dSprite::Factory());
  EXPECT_EQ(JQCsapActFactoryInstance.GetOwner(), TRActor::Factory());
}

// Emission: with a period of 5 the first six clouds come on the fifth
// execution (the activation frame counted), three at each grate, each with
// a material of its own (clear at first); clouds of grate 2 drift mirrored.
// A cloud fades linearly: transparency 0.5 after 60 frames, deleted on its
// 120th execution.
TEST_F(ValveWheel, EmitsSixCloudsThatDriftFadeAndGo) {
  Play(World(Stage(0, 50, 0) + Valve("      prop JQCsapAct.m_nbuggyfreq real 5.9\n")));
  Run(4);
  EXPECT_TRUE(Clouds().empty());
  Frame();
  EXPECT_EQ(Count("JQCsapAct 21: 6 clouds in frame 5"), 1) << Lines();
  std::vector<JQGazAct *> c = Clouds();
  ASSERT_EQ(c.size(), 6u);
  const int32_t shared = static_cast<JQ3dSprite *>(Obj<VKBrick>(30))->m_MaterialID.GetID();
  int at1 = 0, at2 = 0;
  Frame();  // the clouds' acts start
  for (JQGazAct *g : c) {
    auto *s = static_cast<JQ3dSprite *>(g->GetOwner());
    const float x = s->mtx.m_Value.t.x;
    EXPECT_EQ(g->valami, x < 0 ? 1 : 0);
    (x < 0 ? at2 : at1)++;
    EXPECT_NE(s->m_MaterialID.GetID(), shared);
    EXPECT_GE((float)s->m_Scale, 3.0f);
    EXPECT_LT((float)s->m_Scale, 5.0f);
  }
  EXPECT_EQ(at1, 3);
  EXPECT_EQ(at2, 3);
  JQGazAct *first = c[0];
  auto *sprite = static_cast<JQ3dSprite *>(first->GetOwner());
  const int born = TRExecFrame() - 1;  // the frame that made them
  while (TRExecFrame() < born + 60) Frame();
  EXPECT_FLOAT_EQ(sprite->m_rTransparency, 0.5f);
  EXPECT_GE(sprite->mtx.m_Value.t.y, 0.0f);
  while (TRExecFrame() < born + 119) Frame();
  EXPECT_FALSE(sprite->IsOnFlag(VKF_DELETE));
  Frame();
  EXPECT_EQ(Count("JQGazAct " + std::to_string(first->GetID()) + " gone in frame " + std::to_string(born + 120)), 1);
}

// The wheel: every frame of touch changes the speed by -"m_rAngAccel"
// down to "m_rMaxAngSp", a frame without touch brings it back by the same
// step to 0; the wheel turns about its own Z and the template adds it up.
// Every message to the valve answers 0.
TEST_F(ValveWheel, TouchSpeedsTheWheelAndEveryMessageIsHandled) {
  Play(World(Stage(0, 50, 0) + Valve("      prop JQCsapAct.m_nbuggyfreq real 1000\n"
                                     "      prop JQCsapAct.m_rAngAccel real 0.01\n"
                                     "      prop JQCsapAct.m_rMaxAngSp real -0.025\n")));
  Frame();
  for (int32_t code : {(int32_t)TRMSG_OFFS, (int32_t)TRMSG_DAMG, 77}) EXPECT_EQ(TRSend(Obj<VKBrick>(20), code), 0);
  Frame();
  EXPECT_EQ(V()->m_rAngSp, 0.0f);
  const float speeds[] = {-0.01f, -0.02f, -0.025f, -0.025f};
  float sum = 0;
  VKMatrix wheel = Obj<VKBrick>(32)->mtx.m_Value;
  for (float want : speeds) {
    Touch();
    Frame();
    sum += want;
    wheel.ZRot(want);
    EXPECT_FLOAT_EQ(V()->m_rAngSp, want);
  }
  EXPECT_NEAR(VT()->m_rAngleSum, sum, 1e-6f);
  for (float want : {-0.015f, -0.005f, 0.0f, 0.0f}) {
    Frame();
    EXPECT_NEAR(V()->m_rAngSp, want, 1e-7f);
    if (want != 0.0f) wheel.ZRot(V()->m_rAngSp);
  }
  EXPECT_FLOAT_EQ(Obj<VKBrick>(32)->mtx.m_Value.vx.y, wheel.vx.y);
  EXPECT_FLOAT_EQ(Obj<VKBrick>(32)->mtx.m_Value.vx.x, wheel.vx.x);
}

// Closing: a sum of exactly 2 pi stays open; beyond it the valve closes:
// tasks 1 and 0 done, the level's dialogue 10 (first 2 + 10 = actor 12),
// the game state's m_csapzarva, the template's state 1; a re-created valve
// act stays inert. The emission period grows by 0.03 in every frame the
// sum spends in a whole-degree band divisible by 5.
TEST_F(ValveWheel, OneFullTurnClosesTheValveForGood) {
  Play(World(Stage(0, 50, 0) + Valve("      prop JQCsapAct.m_nbuggyfreq real 1000\n"
                                     "      prop JQCsapAct.m_rAngAccel real 0.5\n"
                                     "      prop JQCsapAct.m_rMaxAngSp real 0.5\n"
                                     "      prop JQCsapAct.m_rAngleSum real 5.7831855\n")));
  Frame();
  Touch();
  Frame();
  EXPECT_EQ(VT()->m_rAngleSum, 6.2831855f);
  EXPECT_EQ((int)VT()->m_state, 0);
  EXPECT_FLOAT_EQ(V()->m_nbuggyfreq, 1000.03f);  // 360 degrees: a band of 5
  Frame();
  EXPECT_EQ(V()->m_rAngSp, 0.0f);
  Touch();
  Frame();
  EXPECT_EQ((int)VT()->m_state, 1);
  EXPECT_EQ(Count("JQCsapAct 21 closes at 6.78319 in frame 4"), 1) << Lines();
  EXPECT_TRUE(taskmanp->TaskGetDone(1));
  EXPECT_TRUE(taskmanp->TaskGetDone(0));
  EXPECT_EQ((int)gamestatep->m_csapzarva, 1);
  EXPECT_EQ(Count("dialog: start actor 12"), 1) << Lines();
  V()->Deactivate(0);
  V()->Activate(0);
  V()->m_nbuggyfreq = 1;  // a live valve would emit every frame
  Touch();
  Run(20);
  EXPECT_EQ(Count("clouds"), 0);
  EXPECT_FLOAT_EQ(VT()->m_rAngleSum, 6.7831855f);
}

// Cloud damage: on game-wide frames divisible by "m_damagefreq", a player
// closer than the cloud's size gets one 'DAMG' of "m_rDamage"; a player
// outside none.
TEST_F(ValveWheel, CloudsHurtOnTheSharedFrames) {
  for (float py : {0.0f, 40.0f}) {
    trace.clear();
    PlayNext(World(Stage(10, py, 0) + Valve("      prop JQCsapAct.m_nbuggyfreq real 1000\n",
                                             "      prop JQGazAct.m_rDamage real 0.25\n"
                                             "      prop JQGazAct.m_rSpeed real 0\n"
                                             "      prop JQGazAct.m_damagefreq int 7\n")));
    Frame();
    auto *a = V();
    a->m_ncount = 999;  // the next frame emits
    Run(30);
    const int hits = Count("player message 'DAMG' args 0.25 ");
    if (py == 0.0f) {
      EXPECT_EQ(hits, 12) << Lines();  // frames 7, 14, 21, 28, from each of the three clouds there
    } else {
      EXPECT_EQ(hits, 0);
    }
  }
}

}  // namespace jqcsap_test
}  // namespace
