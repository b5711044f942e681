// The breakable object (its answers to charges and sonars by type, the
// debris, the level memory, the blast), the pump propeller (its harm, its
// braking, the end of its harm), hiding a subtree, the swaying, facing and
// exploding acts.
#include "GAME/devices/jqpumpbreak.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "GAME/core/creaturekit.h"
#include "GAME/core/gamemsg.h"
#include "GAME/core/trutil.h"
#include "GAME/gametest.h"
#include "GAME/player/ctrl.h"
#include "GAME/player/player.h"
#include "GAME/tracelines.h"
#include "VK/vkgame.h"
#include "VK/vkprim.h"
#include "support/testutil.h"

namespace {
namespace jqpumpbreak_test {

namespace {

std::string I(int v) { return std::to_string(v); }

const char kPlayer[] =
    "  child TRActor 10\n    flags 0x12\n    prop VKBrick.mtx at 0 0 -20\n"
    "    act VKTestStandIn 11\n      flags 0x2\n      prop VKTestPlayer.m_ArgWords int 1\n    end\n  end\n";

// The breakable 20 (act 21, "tajp" t) sensed in group 0x400, its debris
// child 22 whose first act is a mark.
std::string Breakable(int t) {
  return "  child TRActor 20\n    flags 0x12\n    prim VKPrimSphere\n      prop VKPrim.m_SensorGroup int 0x400\n"
         "      prop VKPrimSphere.r real 1\n    end\n    act JQTorCsigAct 21\n      flags 0x2\n"
         "      prop JQTorCsigAct.tajp int " + I(t) + "\n    end\n"
         "    child VKBrick 22\n      flags 0x12\n      act TRTestMark 23\n      end\n    end\n  end\n";
}

std::string World(const std::string &children) { return "world VKWorld 1\n  flags 0x12\n" + children + "end\n"; }

class PumpBreakable : public TraceLinesGame {
 protected:
  int32_t Send(int32_t code, int type) {
    VKBrick *b = Obj<VKBrick>(20);
    VKMatrix m;
    m.MakeIdentity();
    if (code == TRMSG_SONR) return TRSendSonar(b, 1.0f, type, trZuvo, b, m);
    if (code == TRMSG_CHRG) return TRSendCharge(b, VKVect{0, 0, 2, 0}, trZuvo, b);
    return TRSend(b, code);
  }
};

}  // namespace

TEST_F(Game, BreakablesAndMoversRegisterTheirPropertiesInOrder) {
  struct Want {
    VKActFactory *f;
    std::vector<std::string> names, kinds;
  } wants[] = {
      {&JQTorCsigActFactoryInstance, {"tajp", "soundid"}, {"VKPropInt", "VKPropID"}},
      {&JQPumpPropActFactoryInstance, {"rotspeed"}, {"VKPropAngle"}},
      {&JXLissaActFactoryInstance,
       {"speedx", "speedy", "speedz", "maxx", "maxy", "maxz"},
       {"VKPropReal", "VKPropReal", "VKPropReal", "VKPropReal", "VKPropReal", "VKPropReal"}},
      {&TurnToCamActFactoryInstance, {}, {}},
      {&JXExplodeKillActFactoryInstance, {}, {}},
  };
  for (const Want &w : wants) {
    std::vector<VKPropInfo *> order = PropsOf(w.f);
    ASSERT_EQ(order.size(), w.names.size()) << w.f->GetClassName();
    for (size_t i = 0; i < order.size(); i++) {
      EXPECT_EQ(order[i]->m_szName, w.names[i]);
      EXPECT_EQ(order[i]->m_pPropClass->GetClassName(), w.kinds[i]) << w.names[i];
      EXPECT_EQ(order[i]->m_Inst, nullptr) << w.names[i];
    }
  }
  EXPECT_EQ(JQTorCsigActFactoryInstance.GetOwner(), TRActor::Factory());
  JQPumpPropActProps p;
  EXPECT_FLOAT_EQ(p.rotspeed, 0.0261799f);
  EXPECT_FLOAT_EQ(p.damage, 1.0f);
  JXLissaActProps l;
  EXPECT_FLOAT_EQ(l.speedy, 0.1047198f);
  EXPECT_FLOAT_EQ(l.maxz, 0.3f);
}

// Answers by type and message: a charge breaks "tajp" 0 (26, the player
// bounced back at half speed) and is refused by any other type (-1); the
// power sonar breaks both (0); another sonar and other codes answer -1.
// Broken: the debris act starts, the template is neither resident nor
// automatic, the brick goes, and until it is gone every message answers 0.
TEST_F(PumpBreakable, AnswersByTypeAndBreaking) {
  struct Case {
    int tajp;
    int32_t code;
    int type;
    int32_t answer;
    bool breaks;
  } cases[] = {
      {0, TRMSG_CHRG, 0, 26, true},  {1, TRMSG_CHRG, 0, -1, false}, {1, TRMSG_SONR, 1, 0, true},
      {0, TRMSG_SONR, 0, -1, false}, {0, TRMSG_SONR, 2, -1, false}, {0, TRMSG_DAMG, 0, -1, false},
  };
  for (const Case &c : cases) {
    trace.clear();
    PlayNext(World(kPlayer + Breakable(c.tajp)));
    Run(2);
    trZuvoAct->m_v = VKVect{0, 0, 2, 0};
    Obj<VKBrick>(20)->GetProps()->SetFlag(VKF_AUTOMATIC);
    EXPECT_EQ(Send(c.code, c.type), c.answer) << c.tajp << " " << TRMsgName(c.code) << " " << c.type;
    EXPECT_FLOAT_EQ(trZuvoAct->m_v.z, c.code == TRMSG_CHRG && c.breaks ? -1.0f : 2.0f);
    VKBrickProps *t = Obj<VKBrick>(20)->GetProps();
    EXPECT_EQ(t->IsOnFlag(VKF_RESIDENT | VKF_AUTOMATIC) == 0, c.breaks);
    EXPECT_EQ(Count("mark 23"), c.breaks ? 1 : 0) << Lines();
    if (c.breaks) {
      EXPECT_EQ(Send(TRMSG_DAMG, 0), 0);
      EXPECT_EQ(Send(TRMSG_SONR, 1), 0);
      Frame();
      EXPECT_EQ(Obj<VKBrick>(20), nullptr);
      EXPECT_EQ(Count("JQTorCsigAct 21 breaks by"), 1);
    } else {
      Frame();
      EXPECT_NE(Obj<VKBrick>(20), nullptr);
    }
  }
}

// A blast (an attacker of group 0x400, as an exploded bomb carries) breaks
// it silently in its own frame; a creature-less owner refuses.
TEST_F(PumpBreakable, BlastBreaksAndWrongOwnerRefuses) {
  Play(World(Breakable(1) +
             "  child VKBrick 30\n    flags 0x12\n    prop VKBrick.mtx at 50 0 0\n    prim VKPrimSphere\n      prop VKPrim.m_AttackGroup int 0x400\n"
             "      prop VKPrim.m_SensorGroup int 0\n      prop VKPrimSphere.r real 1\n    end\n  end\n"
             "  child VKBrick 40\n    flags 0x12\n    act JQTorCsigAct 41\n      flags 0x2\n    end\n  end\n"));
  Run(3);
  EXPECT_NE(Obj<VKBrick>(20), nullptr);
  Obj<VKBrick>(30)->mtx.m_Value.t.x = 0.5f;
  Obj<VKBrick>(30)->InvalidatePos(0);
  Frame();
  EXPECT_EQ(Count("JQTorCsigAct 21 breaks by blast in frame 4"), 1) << Lines();
  EXPECT_EQ(Count("game: JQTorCsigAct 41: not on a creature brick: deactivated"), 1);
}

// The propeller turns by its speed each frame and hurts the player every
// time its attack primitive touches something (kind 1); the first strike
// of another kind brakes it by 5% a frame, a second one no faster; from the
// default speed its first primitive loses its attack groups 67 frames
// later, for good.
TEST_F(PumpBreakable, PropellerHurtsBrakesAndTurnsHarmless) {
  Play(World(std::string(kPlayer) +
             "  child VKBrick 50\n    flags 0x12\n    prim VKPrimSphere\n      prop VKPrim.m_AttackGroup int 0x10\n"
             "      prop VKPrimSphere.r real 1\n    end\n    act JQPumpPropAct 51\n      flags 0x2\n    end\n  end\n"));
  Frame();
  auto *p = Obj<JQPumpPropAct>(51);
  VKBrick *b = Obj<VKBrick>(50);
  EXPECT_FLOAT_EQ(p->rotspeed, 0.0261799f);
  VKMatrix want = b->mtx.m_Value;
  Frame();
  want.YRot(0.0261799f);
  EXPECT_NEAR(b->mtx.m_Value.vx.z, want.vx.z, 1e-6f);
  for (int i = 0; i < 3; i++) p->OnAutoCollision(nullptr, 1);
  EXPECT_EQ(Count("player message 'DAMG' args 1 "), 3) << Lines();
  EXPECT_FLOAT_EQ(p->szam, 1.0f);
  p->OnAutoCollision(nullptr, 2);
  p->OnAutoCollision(nullptr, 2);
  EXPECT_FLOAT_EQ(p->szam, 0.95f);
  const int struck = TRExecFrame();
  int harmless = 0;
  for (int i = 0; i < 80 && !harmless; i++) {
    Frame();
    if ((int32_t)b->GetFirstPrim()->m_AttackGroup == 0) harmless = TRExecFrame() - struck;
  }
  EXPECT_EQ(harmless, 67);
  EXPECT_EQ(Count("JQPumpPropAct 51 harmless"), 1);
  b->GetFirstPrim()->m_AttackGroup = 0x10;
  Frame();
  EXPECT_EQ((int32_t)b->GetFirstPrim()->m_AttackGroup, 0);
}

// NemRender hides a whole subtree (and a childless brick alone); the
// hidden bricks keep executing.
TEST_F(PumpBreakable, HidingATree) {
  Play(World("  child VKBrick 60\n    flags 0x12\n    child VKBrick 61\n      flags 0x12\n"
             "      child VKBrick 62\n        flags 0x12\n      end\n    end\n"
             "    child VKBrick 63\n      flags 0x12\n      act JXLissaAct 64\n        flags 0x2\n      end\n    end\n"
             "  end\n  child VKBrick 65\n    flags 0x12\n  end\n"));
  Frame();
  NemRender(nullptr);
  NemRender(Obj<VKBrick>(62));
  EXPECT_TRUE(Obj<VKBrick>(62)->IsOnFlag(VKF_HIDDEN));
  EXPECT_FALSE(Obj<VKBrick>(61)->IsOnFlag(VKF_HIDDEN));
  NemRender(Obj<VKBrick>(60));
  for (int id : {60, 61, 62, 63}) EXPECT_TRUE(Obj<VKBrick>(id)->IsOnFlag(VKF_HIDDEN)) << id;
  EXPECT_FALSE(Obj<VKBrick>(65)->IsOnFlag(VKF_HIDDEN));
  const float x = Obj<VKBrick>(63)->mtx.m_Value.t.x;
  Run(2);
  EXPECT_NE(Obj<VKBrick>(63)->mtx.m_Value.t.x, x);
}

// The sway: each frame the table sines of the phases times "max", the
// phases then advanced by "speed"; at the defaults one period is 60 frames
// and the farthest point 0.3 x cot(0.1047198 / 4) / 2 = 5.72 away.
TEST_F(PumpBreakable, LissajousSway) {
  Play(World("  child VKBrick 60\n    flags 0x12\n    prop VKBrick.mtx at 1 2 3\n    act JXLissaAct 61\n"
             "      flags 0x2\n      prop JXLissaAct.speedz real 0.2\n      prop JXLissaAct.maxy real 0.5\n"
             "    end\n  end\n"));
  VKVect want{1, 2, 3, 0};
  float ph = 0, phz = 0, far = 0;
  for (int f = 1; f <= 60; f++) {
    Frame();
    want += VKVect{VKSin(ph) * 0.3f, VKSin(ph) * 0.5f, VKSin(phz) * 0.3f, 0};
    ph += 0.1047198f;
    phz += 0.2f;
    const VKVect &t = Obj<VKBrick>(60)->mtx.m_Value.t;
    ASSERT_FLOAT_EQ(t.x, want.x) << f;
    ASSERT_FLOAT_EQ(t.y, want.y) << f;
    ASSERT_FLOAT_EQ(t.z, want.z) << f;
    if (t.x - 1.0f > far) far = t.x - 1.0f;
  }
  EXPECT_NEAR(far, 0.3f / std::tan(0.1047198f / 4.0f) / 2.0f, 0.05f);
  EXPECT_NEAR(Obj<VKBrick>(60)->mtx.m_Value.t.x, 1.0f, 1e-3f);
}

// Facing the camera: Z the camera's Z row, X from the old Y row, unit rows
// (a scaled owner loses its scale), the place kept.
TEST_F(PumpBreakable, TurnsToTheCamera) {
  Play(World("  child VKBrick 60\n    flags 0x12\n    prop VKBrick.mtx at 4 5 6\n    act TurnToCamAct 61\n"
             "      flags 0x0\n    end\n  end\n"));
  Frame();
  VKBrick *b = Obj<VKBrick>(60);
  b->mtx.m_Value.Scale(3.0f);
  vkGame.mtxCamera.MakeIdentity();
  vkGame.mtxCamera.YRot(0.5f);
  vkGame.mtxCamera.vz *= 2.0f;
  Obj<TurnToCamAct>(61)->Execute();
  const VKMatrix &m = b->mtx.m_Value;
  VKVect z = vkGame.mtxCamera.vz;
  z.Normalize();
  EXPECT_NEAR(m.vz.x, z.x, 1e-6f);
  EXPECT_NEAR(m.vz.z, z.z, 1e-6f);
  for (const VKVect *r : {&m.vx, &m.vy, &m.vz}) EXPECT_NEAR(r->GetLength(), 1.0f, 1e-5f);
  EXPECT_NEAR(m.vx * m.vz, 0.0f, 1e-6f);
  EXPECT_FLOAT_EQ(m.t.x, 4.0f);
}

// The exploding act: any automatic collision sets off presets 0..15 twice
// each, throws only the children whose class is exactly the plain model,
// and deletes the owner; an owner without models makes the 32 effects too.
TEST_F(PumpBreakable, ExplodeKillBurstsAndThrowsPlainModels) {
  for (bool models : {true, false}) {
    trace.clear();
    PlayNext(World("  child VKBrick 60\n    flags 0x12\n    act JXExplodeKillAct 61\n      flags 0x2\n    end\n" +
                   std::string(models ? "    child VKModel 62\n      flags 0x12\n    end\n"
                                        "    child VKMovingModel 63\n      flags 0x12\n    end\n"
                                      : "") +
                   "  end\n"));
    Frame();
    Obj<JXExplodeKillAct>(61)->OnAutoCollision(nullptr, 2);
    // The thrown model adds its own burst (preset 0) after the 32.
    EXPECT_EQ(Count("QVExplosion preset "), models ? 33 : 32) << Lines();
    for (int n = 1; n < 16; n++) EXPECT_EQ(Count("QVExplosion preset " + I(n) + " "), 2) << n;
    if (models) {
      EXPECT_NE(Obj<VKBrick>(62)->GetLastAct(), nullptr);
      EXPECT_EQ(Obj<VKBrick>(63)->GetLastAct(), nullptr);
    }
    EXPECT_TRUE(Obj<VKBrick>(60)->IsOnFlag(VKF_DELETE));
    Frame();
    EXPECT_EQ(Obj<VKBrick>(60), nullptr);
  }
}

}  // namespace jqpumpbreak_test
}  // namespace
