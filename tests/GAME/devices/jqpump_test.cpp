// The pump stage: the controller's water and its memory at checkpoints, a
// pump hall of a colour-iris panel and a red iris door (touch, flip, water
// rise, delay, backup and restore, a door closing on the player), and the
// grate knocked loose by the power sonar.
#include "GAME/devices/jqpump.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "GAME/core/creaturekit.h"
#include "GAME/core/gamemsg.h"
#include "GAME/devices/jqcpanel.h"
#include "GAME/devices/jqirisz.h"
#include "GAME/creatures/jqcrab.h"
#include "GAME/gametest.h"
#include "GAME/player/ctrl.h"
#include "GAME/player/player.h"
#include "GAME/tracelines.h"
#include "VK/vkgame.h"
#include "VK/vkmat.h"
#include "VK/vkmesh.h"
#include "VK/vkmodel.h"
#include "support/testutil.h"

namespace {
namespace jqpump_test {

namespace {

std::string I(int v) { return std::to_string(v); }
std::string N(float v) { return std::to_string(v); }

const char kResources[] =
    "texture grey solid size 8 8 color 0.5 0.5 0.5\n"
    "texture red solid size 8 8 color 1 0 0\ntexture green solid size 8 8 color 0 1 0\n"
    "material plain texture grey\nmaterial shut texture red\nmaterial open texture green\n"
    "mesh lamp box size 1 1 1 material plain\nmesh leaf box size 2 4 0.2 material plain\n";

// A model `id` of mesh `mesh` at x y z with the text `inside`.
std::string Model(int id, const std::string &mesh, float x, float y, float z, const std::string &inside = "",
                  const std::string &indent = "  ") {
  return indent + "child VKModel " + I(id) + "\n" + indent + "  flags 0x12\n" + indent + "  prop VKBrick.mtx at " +
         N(x) + " " + N(y) + " " + N(z) + "\n" + indent + "  prop VKModel.m_3dModelID resource GMDL \"" + mesh +
         "\" \"\"\n" + inside + indent + "end\n";
}

// The game state 5 (air brick 6 at height `airy`) with the controller 7
// (`props`), or without "m_air" when `air` is false.
std::string Stage(const std::string &props, float airy = 35.0f, bool air = true) {
  return std::string("  child JQGameState 5\n    flags 0x12\n") +
         (air ? "    prop JQGameState.m_air ints 6\n" : "") + "    act StgPump1MainAct 7\n      flags 0x2\n" + props +
         "    end\n  end\n  child VKBrick 6\n    flags 0x12\n    prop VKBrick.mtx at 0 " + N(airy) + " 0\n  end\n";
}

// The stand-in player 10/11 at x y z with a body sphere sensed in group 0x10.
std::string Player(float x, float y, float z) {
  return "  child TRActor 10\n    flags 0x12\n    prop VKBrick.mtx at " + N(x) + " " + N(y) + " " + N(z) +
         "\n    prim VKPrimSphere\n      prop VKPrim.m_SensorGroup int 0x10\n      prop VKPrimSphere.r real 1\n"
         "    end\n    act VKTestStandIn 11\n      flags 0x2\n      prop VKTestPlayer.m_ArgWords int 1\n    end\n"
         "  end\n";
}

std::string World(const std::string &children) {
  return std::string(kResources) + "world VKWorld 1\n  flags 0x12\n" + children + "end\n";
}

// The panel 20 (act 21) wired to red and the water gauge 30, low level 1
// and high level 3, its lamp 22, and the red indicator 23; the red iris
// door 40 (act 41) with leaves 42 and 43, each with an attack sphere of
// group 0x10.
std::string Hall() {
  const std::string leafPrim =
      "    prim VKPrimSphere\n      prop VKPrim.m_AttackGroup int 0x10\n      prop VKPrimSphere.r real 2\n    end\n";
  return "  child VKBrick 20\n    flags 0x12\n    act JXCpanel 21\n      flags 0x2\n"
         "      prop JXCpanel.midred id 23\n      prop JXCpanel.midwater id 30\n      prop JXCpanel.switchon id 22\n"
         "      prop JXCpanel.minviz int 1\n      prop JXCpanel.maxviz int 3\n"
         "      prop JXCpanel.idtextredclosed resource GMAT \"shut\" \"\"\n"
         "      prop JXCpanel.idtextredopen resource GMAT \"open\" \"\"\n    end\n  end\n" +
         Model(22, "lamp", 0, 0, 0) + Model(23, "lamp", 2, 0, 0) + Model(30, "lamp", 4, 0, 0) +
         Model(40, "leaf", 50, 0, 0,
               "    act JQIriszAct 41\n      flags 0x2\n    end\n" + Model(42, "leaf", -1, 0, 0, leafPrim, "    ") +
                   Model(43, "leaf", 1, 0, 0, leafPrim, "    "));
}

class PumpStage : public TraceLinesGame {
 protected:
  StgPump1MainAct *C() { return Obj<StgPump1MainAct>(7); }
  StgPump1MainActProps *CT() { return static_cast<StgPump1MainActProps *>(vkGame.GetMapObj(7)); }
  VKColorRGB Colour(int model) { return Obj<VKModel>(model)->GetMesh()->m_pVertColor[0]; }
  float AirY() { return Obj<VKBrick>(6)->mtx.m_Value.t.y; }
};

}  // namespace

// Descriptors in their order, template-only, with their kinds and defaults.
TEST_F(Game, PumpActsRegisterTheirPropertiesInOrder) {
  struct Want {
    VKActFactory *f;
    std::vector<std::string> names, kinds;
  } wants[] = {
      {&StgPump1MainActFactoryInstance,
       {"waterlevel", "iriszstate", "waterspeed", "wcorrection"},
       {"VKPropInt", "VKPropInt", "VKPropReal", "VKPropReal"}},
      {&JXPump3RacsFactoryInstance,
       {"szog", "smooth", "db", "xamp", "yamp", "zamp", "xfreq", "yfreq", "zfreq"},
       {"VKPropAngle", "VKPropReal", "VKPropInt", "VKPropAngle", "VKPropAngle", "VKPropAngle", "VKPropReal",
        "VKPropReal", "VKPropReal"}},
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
  StgPump1MainActProps s;
  EXPECT_EQ((int)s.waterlevel, 1);
  EXPECT_FLOAT_EQ(s.waterspeed, 0.0333333f);
  EXPECT_FLOAT_EQ(s.wcorrection, 15.0f);
  JXPump3RacsProps g;
  EXPECT_EQ((int)g.db, 4);
  EXPECT_FLOAT_EQ(g.szog, 0.0872665f);
  EXPECT_FLOAT_EQ(g.smooth, 0.95f);
}

// Activation: level and target from the template, the iris bits, the crab
// counter cleared, sonar type 2; the air brick follows the level; a backup
// keeps the target truncated; "waterspeed" 0 never moves the level.
TEST_F(PumpStage, ControllerMovesTheAirBrickAndKeepsTheTargetAtBackup) {
  kapasz = 3;
  Play(World(Stage("      prop StgPump1MainAct.waterlevel int 2\n      prop StgPump1MainAct.iriszstate int 5\n") +
             Player(0, 0, 0)));
  Frame();
  StgPump1MainAct *c = C();
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(kapasz, 0);
  EXPECT_EQ(c->iriszstate, 5);
  EXPECT_EQ(c->waterlevel, 2.0f);
  EXPECT_EQ(c->waterlevelcopy, 2.0f);
  EXPECT_EQ(trZuvoAct->m_SonarType, 2);
  EXPECT_FLOAT_EQ(AirY(), 55.0f);
  c->waterlevelcopy = 2.7f;
  c->iriszstate = 9;
  vkGame.SetDelayedAction(VKDELAY_BACKUP, nullptr);
  Frame();
  EXPECT_EQ((int)CT()->waterlevel, 2);
  EXPECT_EQ((int)CT()->iriszstate, 9);
  for (int i = 0; i < 30; i++) Frame();
  EXPECT_FLOAT_EQ(c->waterlevel, 2.7f);
  EXPECT_NE(Lines().find("StgPump1MainAct 7: water at 2.7 in frame"), std::string::npos) << Lines();
  // The level steps exactly "waterspeed" per frame until the last step.
  CT()->waterspeed = 0.0f;
  c->waterlevelcopy = 0.0f;
  for (int i = 0; i < 5; i++) Frame();
  EXPECT_FLOAT_EQ(c->waterlevel, 2.7f);
  kapasz = 2;
  c->Deactivate(0);
  EXPECT_EQ(kapasz, 0);
}

// Without "m_air" the controller reports it once and still keeps the
// shared record; without the controller the stage's acts report once
// each and skip their steps.
TEST_F(PumpStage, MissingAirBrickOrControllerIsReportedOnce) {
  Play(World(Stage("", 35.0f, false) + Hall()));
  for (int i = 0; i < 3; i++) Frame();
  EXPECT_EQ(Count("StgPump1MainAct 7: no air brick: the surface stays in frame 1"), 1);
  C()->waterlevelcopy = 2.0f;
  for (int i = 0; i < 40; i++) Frame();
  EXPECT_FLOAT_EQ(C()->waterlevel, 2.0f);
  EXPECT_FLOAT_EQ(AirY(), 35.0f);
  PlayNext(World(Hall()));
  for (int i = 0; i < 3; i++) Frame();
  EXPECT_EQ(Count("JXCpanel 21: no pump stage controller: step skipped"), 1);
  EXPECT_EQ(Count("JQIriszAct 41: no pump stage controller: step skipped"), 1);
  Obj<JXCpanel>(21)->OnAutoCollision(nullptr, 2);
  Frame();
  EXPECT_EQ(Obj<JXCpanel>(21)->state, 0);
}

// The pump hall: a touch flips the panel in the next frame (lamp green,
// red bit, target 3) and the door opens in the same frame; the water
// reaches 3 after 60 frames with the air brick at 75; touches within the
// delay are ignored; a backup writes 3, 1 and the panel's state 1; a
// restore starts with the water still; flipping back with the player in
// the door costs him one 'DAMG' of 100.
TEST_F(PumpStage, PumpHallPanelDrivesWaterAndDoor) {
  Play(World(Stage("") + Hall() + Player(0, -50, 0)));
  Frame();
  auto *panel = Obj<JXCpanel>(21);
  auto *door = Obj<JQIriszAct>(41);
  ASSERT_NE(panel, nullptr);
  ASSERT_NE(door, nullptr);
  EXPECT_EQ(door->m_state, 1);
  const VKMatrix leaf0 = Obj<VKBrick>(42)->mtx.m_Value;
  // Lamp red: (1, 0.2, 0.2) as vertex bytes.
  EXPECT_EQ(Colour(22).r, 128);
  EXPECT_EQ(Colour(22).g, 25);
  EXPECT_EQ(VKMaterialOf(Obj<VKModel>(23)->GetMesh()->m_idMats[0].GetRes())->GetName(),
            std::string("shut"));
  panel->OnAutoCollision(nullptr, 2);
  EXPECT_EQ(panel->state, 0);
  Frame();
  EXPECT_EQ(panel->state, 1);
  EXPECT_EQ(Colour(22).r, 25);
  EXPECT_EQ(Colour(22).g, 128);
  EXPECT_EQ(C()->iriszstate, 1);
  EXPECT_EQ(C()->waterlevelcopy, 3.0f);
  EXPECT_EQ(door->m_state, 0);
  VKMatrix open = leaf0;
  open.YRot(0.6981317f);
  EXPECT_NEAR(Obj<VKBrick>(42)->mtx.m_Value.vx.x, open.vx.x, 1e-6f);
  EXPECT_NEAR(Obj<VKBrick>(42)->mtx.m_Value.vx.z, open.vx.z, 1e-6f);
  EXPECT_EQ(VKMaterialOf(Obj<VKModel>(23)->GetMesh()->m_idMats[0].GetRes())->GetName(), std::string("open"));
  EXPECT_NE(Lines().find("JQIriszAct 41 opens in frame 2"), std::string::npos) << Lines();
  // Touches in the delay do nothing.
  for (int i = 0; i < 60; i++) {
    panel->OnAutoCollision(nullptr, 2);
    Frame();
    ASSERT_EQ(panel->state, 1) << i;
  }
  // Sixty steps of 1/30 in single precision fall 2e-6 short of the target;
  // the next frame lands on it.
  EXPECT_NEAR(C()->waterlevel, 3.0f, 1e-5f);
  Frame();
  EXPECT_EQ(C()->waterlevel, 3.0f);
  EXPECT_EQ(AirY(), 75.0f);
  EXPECT_EQ(Count("StgPump1MainAct 7: water at 3 in frame 63"), 1);
  EXPECT_EQ(Count("JXCpanel 21 touched"), 1);
  vkGame.SetDelayedAction(VKDELAY_BACKUP, nullptr);
  Frame();
  EXPECT_EQ((int)CT()->waterlevel, 3);
  EXPECT_EQ((int)CT()->iriszstate, 1);
  EXPECT_EQ((int)static_cast<JXCpanelProps *>(vkGame.GetMapObj(21))->state, 1);
  // A restore rebuilds the stage where the backup left it, still.
  C()->waterlevelcopy = 1.0f;
  vkGame.SetDelayedAction(VKDELAY_RESTORE, nullptr);
  Frame();
  Frame();
  EXPECT_EQ(C()->waterlevel, 3.0f);
  EXPECT_EQ(C()->waterlevelcopy, 3.0f);
  EXPECT_EQ(Obj<JXCpanel>(21)->state, 1);
  EXPECT_EQ(Obj<JQIriszAct>(41)->m_state, 0);
  // The player swims into the door; a flip back closes it on him.
  Obj<VKBrick>(10)->mtx.m_Value.t = VKVect{50, 0, 0, 1};
  Obj<VKBrick>(10)->InvalidatePos(0);
  Frame();
  Take();
  trace.clear();
  Obj<JXCpanel>(21)->OnAutoCollision(nullptr, 2);
  Frame();
  EXPECT_EQ(C()->iriszstate, 0);
  EXPECT_EQ(C()->waterlevelcopy, 1.0f);
  EXPECT_EQ(Obj<JQIriszAct>(41)->m_state, 1);
  EXPECT_EQ(Count("player message 'DAMG' args 100 "), 1) << Lines();
  for (int i = 0; i < 5; i++) Frame();
  EXPECT_EQ(Count("player message 'DAMG'"), 1);
}

// Two panels on one colour cancel; a door follows bit m_nnum modulo 32; a
// door activated with its bit set opens at once, again on a later
// activation.
TEST_F(PumpStage, PanelsShareTheIrisBits) {
  std::string second =
      "  child VKBrick 24\n    flags 0x12\n    act JXCpanel 25\n      flags 0x2\n"
      "      prop JXCpanel.midred id 23\n    end\n  end\n";
  Play(World(Stage("      prop StgPump1MainAct.iriszstate int 2\n") + Hall() + second +
             Model(50, "leaf", 0, 0, 20,
                   "    act JQIriszAct 51\n      flags 0x2\n      prop JQIriszAct.m_nnum int 33\n    end\n" +
                       Model(52, "leaf", 0, 0, 0, "", "    "))));
  Frame();
  EXPECT_EQ(Obj<JQIriszAct>(51)->m_state, 0);
  const VKMatrix once = Obj<VKBrick>(52)->mtx.m_Value;
  Obj<JXCpanel>(21)->OnAutoCollision(nullptr, 2);
  Obj<JXCpanel>(25)->OnAutoCollision(nullptr, 2);
  Frame();
  EXPECT_EQ(C()->iriszstate, 2);
  // The red door, between the two panels in the tree, saw the bit for a
  // frame.
  EXPECT_EQ(Obj<JQIriszAct>(41)->m_state, 0);
  Frame();
  EXPECT_EQ(Obj<JQIriszAct>(41)->m_state, 1);
  Obj<JQIriszAct>(51)->Deactivate(0);
  Obj<JQIriszAct>(51)->Activate(0);
  VKMatrix twice = once;
  twice.YRot(0.6981317f);
  EXPECT_NEAR(Obj<VKBrick>(52)->mtx.m_Value.vx.z, twice.vx.z, 1e-6f);
}

// The grate: of five power sonars four answer 0 and kick it, the fifth -1;
// other sonars and messages -1. A kick replaces the speed; the grate
// wobbles about X and Z only; its pose goes into the template when it
// stops.
TEST_F(PumpStage, GrateTakesFourPowerSonarHits) {
  Play(World(Stage("") + "  child VKBrick 60\n    flags 0x12\n    prop VKBrick.mtx at 0 5 0\n"
                         "    act JXPump3Racs 61\n      flags 0x2\n      prop JXPump3Racs.xamp real 0\n"
                         "      prop JXPump3Racs.zamp real 0\n    end\n  end\n"));
  Frame();
  auto *g = Obj<JXPump3Racs>(61);
  auto *brick = Obj<VKBrick>(60);
  auto *t = static_cast<JXPump3RacsProps *>(vkGame.GetMapObj(61));
  VKMatrix pulse;
  pulse.MakeIdentity();
  EXPECT_EQ(TRSendSonar(brick, 1.0f, 0, nullptr, brick, pulse), -1);
  EXPECT_EQ(TRSendCharge(brick, VKVect{0, 0, 1, 0}, brick, brick), -1);
  EXPECT_EQ(brick->Message(TRMSG_SONR, nullptr), -1);
  EXPECT_EQ(g->rx, 0.0f);
  int answers[5];
  for (int i = 0; i < 5; i++) {
    answers[i] = TRSendSonar(brick, 1.0f, 1, nullptr, brick, pulse);
    EXPECT_FLOAT_EQ(g->rx, i < 4 ? t->szog : g->rx);
    Frame();
  }
  EXPECT_EQ(answers[0], 0);
  EXPECT_EQ(answers[3], 0);
  EXPECT_EQ(answers[4], -1);
  EXPECT_EQ((int)t->db, 0);
  EXPECT_EQ(Count("JXPump3Racs 61: hit, 0 left"), 1);
  // Each kick replaced the last after one frame (szog x smooth each); the
  // last dies away: szog x smooth / (1 - smooth) more, on all three angles.
  for (int i = 0; i < 600; i++) Frame();
  EXPECT_NEAR(g->dirx, 0.0872665f * 0.95f * 23.0f, 2e-3f);
  EXPECT_FLOAT_EQ(g->diry, g->dirx);
  EXPECT_FLOAT_EQ(g->dirz, g->dirx);
  g->Deactivate(0);
  const VKMatrix &kept = static_cast<VKBrickProps *>(vkGame.GetMapObj(60))->mtx.m_Value;
  EXPECT_FLOAT_EQ(kept.vx.x, brick->mtx.m_Value.vx.x);
  EXPECT_FLOAT_EQ(kept.t.y, 5.0f);
}

}  // namespace jqpump_test
}  // namespace
