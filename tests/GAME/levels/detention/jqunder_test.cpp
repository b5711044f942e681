// The guard crew act: its properties, the first state of every kind on the
// detention stage and on the route stage, the activation's draws and
// idle-point start, the charge (push, pain spin, death and fade), the sonar
// freeze, the swing's hit on the player, the drummer choice, the area test
// through signal doors, the leader waking after the fourth padlock and the
// escort's mark on the player; and (GuardStates) tables of one frame from a
// set state for every kind's states, with the distances, frame counts and
// speeds at their edges, the sight cones, the leader's charge and the sonar
// by kind; the chase's leave checks in the arrival frame, the kind-8
// drummer branch and the search sound.
//
// The stage's own acts (controller, signal doors, drummers, gate switch,
// ball game) are the stage's real classes.
#include "GAME/levels/detention/jqunder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "GAME/core/creaturekit.h"
#include "GAME/core/gamemsg.h"
#include "GAME/core/gamestate.h"
#include "GAME/core/trutil.h"
#include "GAME/core/xqtask.h"
#include "GAME/creatures/jxcolorize.h"
#include "GAME/fx/qvtrace.h"
#include "GAME/gametest.h"
#include "GAME/levels/detention/detentstage.h"
#include "GAME/levels/detention/detentswitch.h"
#include "GAME/levels/detention/jqunderlinks.h"
#include "GAME/player/ctrl.h"
#include "GAME/player/camera.h"
#include "GAME/player/player.h"
#include "GAME/player/sonar.h"
#include "GAME/tracelines.h"
#include "VK/vkfields.h"
#include "VK/vkgame.h"
#include "VK/vkprim.h"
#include "support/acts/standinplayer.h"
#include "support/testutil.h"

namespace {
namespace jqunder_test {

std::string I(int v) { return std::to_string(v); }
std::string N(float v) { return std::to_string(v); }

const char kResources[] =
    "texture skin dolphin size 16 8\nmaterial dolphin texture skin\nmesh guard dolphin material dolphin\n"
    "skeleton guard dolphin keys 129\nmesh drum box size 1 1 1 material dolphin\n"
    "soundbank guard\n  sound s synth ping seconds 0.05\nend\nsfx search guard s\n"
    "sfx s0 guard s\nsfx s1 guard s\nsfx s2 guard s\nsfx s3 guard s\nsfx s4 guard s\nsfx s5 guard s\nsfx s6 guard s\n"
    "sfx s7 guard s\nsfx s8 guard s\n";

// A guard: brick id, act id + 1, model id + 2, at x y z; `props` are lines
// of the act, `brick` lines of the brick.
// `after` are further acts of the brick.
std::string Guard(int id, int kind, float x, float y, float z, const std::string &props = "",
                  const std::string &brick = "", const std::string &after = "") {
  return "  child TRActor " + I(id) + "\n    flags 0x12\n    prop VKBrick.mtx at " + N(x) + " " + N(y) + " " + N(z) +
         "\n" + brick + "    act JQUnderAct " + I(id + 1) + "\n      flags 0x2\n      prop JQUnderAct.m_subtype int " +
         I(kind) + "\n" + props + "    end\n" + after + "    child VKSkeletonModel " + I(id + 2) +
         "\n      flags 0x12\n      prop VKModel.m_3dModelID resource GMDL \"guard\" \"\"\n"
         "      prop VKSkeletonModel.m_idSkel resource SKEL \"guard\" \"\"\n    end\n  end\n";
}

// The stand-in player 10/11 at x y z.
std::string Player(float x, float y, float z) {
  return "  child TRActor 10\n    flags 0x12\n    prop VKBrick.mtx at " + N(x) + " " + N(y) + " " + N(z) +
         "\n    act VKTestStandIn 11\n      flags 0x2\n      prop VKTestPlayer.m_ArgWords int 4\n    end\n  end\n";
}

// The game state 5 with its lines; `stage` the stage act 6's lines (none:
// no stage act).
std::string State(const std::string &lines, const std::string *stage = nullptr) {
  std::string s = "  child JQGameState 5\n    flags 0x12\n" + lines;
  if (stage) s += "    act JQStageDetentAct 6\n      flags 0x2\n" + *stage + "    end\n";
  return s + "  end\n";
}

// A signal door at x y z reaching sqrt(range), passing along +x, with area bits `flag`.
std::string Door(int id, float x, float y, float z, int flag, float range = 20.0f, const std::string &tasks = "") {
  return "  child JQJelzoAjto " + I(id) + "\n    flags 0x12\n    prop VKBrick.mtx at " + N(x) + " " + N(y) + " " +
         N(z) + "\n    prop JQJelzoAjto.m_range real " + N(range) + "\n    prop JQJelzoAjto.m_dir vect 1 0 0\n"
         "    prop JQJelzoAjto.m_flag int " + I(flag) + "\n" + tasks + "  end\n";
}

// A drummer brick `id` with its drum child id + 1 (drummer act id + 2) at x y z.
std::string Drummer(int id, float x, float y, float z) {
  return "  child VKBrick " + I(id) + "\n    flags 0x12\n    prop VKBrick.mtx at " + N(x) + " " + N(y) + " " + N(z) +
         "\n    child VKModel " + I(id + 1) + "\n      flags 0x12\n"
         "      prop VKModel.m_3dModelID resource GMDL \"drum\" \"\"\n      act JQDoboloAct " + I(id + 2) +
         "\n        flags 0x2\n        prop JQDoboloAct.m_time int 900\n      end\n    end\n  end\n";
}

std::string World(const std::string &children, int stage = 10) {
  return std::string(kResources) + "world VKWorld 1\n  flags 0x12\n  prop VKWorld.m_stage int " + I(stage) + "\n" +
         children + "end\n";
}

class Guards : public TraceLinesGame {
 protected:
  JQUnderAct *G(int id = 20) { return Obj<JQUnderAct>(id + 1); }
  TRActor *B(int id = 20) { return Obj<TRActor>(id); }
  void Frames(int n) {
    for (int i = 0; i < n; i++) Frame();
  }
};

// Descriptors in their order, with their kinds, which of them the act
// copies, and the template defaults.
TEST_F(Game, GuardActRegistersItsPropertiesInOrder) {
  struct Want {
    const char *name, *kind;
    bool copied;
  } wants[] = {
      {"m_subtype", "VKPropIntList", true},  {"m_maxspeed", "VKPropReal", true},
      {"m_maxford", "VKPropAngle", true},    {"m_id", "VKPropInt", false},
      {"m_attrange", "VKPropReal", false},   {"m_posvec", "VKPropVect", false},
      {"m_diedpos", "VKPropVect", false},    {"m_kapcs", "VKPropID", false},
      {"m_invmod", "VKPropReal", false},     {"m_optime", "VKPropInt", false},
      {"m_cltime", "VKPropInt", false},      {"m_rleader", "VKPropID", false},
      {"m_sonarfireact", "VKPropID", false}, {"m_box", "VKPropBox", true},
      {"m_freeze", "VKPropInt", false},      {"m_nofreeze", "VKPropInt", false},
      {"m_elbuj", "VKPropInt", false},       {"m_path", "VKPropID", true},
      {"m_door", "VKPropID", false},         {"m_downturn", "VKPropInt", false},
      {"m_upturn", "VKPropInt", false},      {"m_sideturn", "VKPropInt", false},
      {"m_kerultime", "VKPropInt", false},   {"m_window", "VKPropID", false},
      {"m_soundfound", "VKPropID", false},   {"m_soundsonar", "VKPropID", false},
      {"m_soundpain", "VKPropID", false},    {"m_cam", "VKPropID", false},
      {"m_dialact", "VKPropDialogActorList", true}, {"m_path2", "VKPropID", true},
      {"m_debug", "VKPropInt", false},       {"m_prpstate", "VKPropInt", false},
      {"m_cam2", "VKPropID", false},         {"m_cammasik", "VKPropID", false},
      {"m_switchers", "VKPropIDList", false},
  };
  std::vector<VKPropInfo *> order = PropsOf(&JQUnderActFactoryInstance);
  ASSERT_EQ(order.size(), std::size(wants));
  for (size_t i = 0; i < order.size(); i++) {
    EXPECT_EQ(order[i]->m_szName, std::string(wants[i].name));
    EXPECT_EQ(order[i]->m_pPropClass->GetClassName(), std::string(wants[i].kind)) << wants[i].name;
    EXPECT_EQ(order[i]->m_Inst != nullptr, wants[i].copied) << wants[i].name;
  }
  EXPECT_STREQ(JQUnderActFactoryInstance.GetBase()->GetClassName(), "VKSkeletonAnim");
  EXPECT_STREQ(JQUnderActFactoryInstance.GetOwner()->GetClassName(), "TRActor");
  JQUnderActProps t;
  EXPECT_EQ((int)t.m_nFirst, 1);
  EXPECT_EQ((int)t.m_nLast, 31);
  EXPECT_FLOAT_EQ(t.m_maxspeed, 0.2f);
  EXPECT_FLOAT_EQ(t.m_maxford, 0.0349066f);
  EXPECT_FLOAT_EQ(t.m_attrange, 20.0f);
  EXPECT_FLOAT_EQ(t.m_invmod, 4.0f);
  EXPECT_EQ((int)t.m_optime, 1800);
  EXPECT_EQ((int)t.m_cltime, 300);
  EXPECT_EQ((int)t.m_freeze, 20);
  EXPECT_EQ((int)t.m_nofreeze, 120);
  EXPECT_EQ((int)t.m_downturn, 33);
  EXPECT_EQ((int)t.m_upturn, 32);
  EXPECT_EQ((int)t.m_sideturn, 34);
  EXPECT_EQ((int)t.m_kerultime, 4);
}


// The first state each kind takes at activation, on the detention stage
// (10), on the route stage (12) and elsewhere: the first change of the
// state field from the constructor's 113 (no change for kinds that keep it).
TEST_F(Guards, EveryKindStartsInItsFirstState) {
  struct Case {
    int kind, stage;
    std::string props, state;
    int first;
  } cases[] = {
      {0, 10, "", "", 0},        {1, 10, "", "", 2},         {2, 10, "", "", 11},
      {3, 10, "", "", 44},       {4, 10, "", "", 15},        {4, 10, "", "    prop JQGameState.m_flags int 0x80\n", 62},
      {4, 12, "", "", 64},       {4, 12, "      prop JQUnderAct.m_debug int 1\n", "", 26},
      {4, 7, "", "", 113},       {5, 10, "", "", 17},        {6, 10, "", "", 69},
      {7, 10, "", "", 37},       {8, 10, "", "", 59},        {9, 10, "", "", 65},
      {10, 10, "", "", 74},      {11, 10, "", "", 83},       {11, 10, "", "    prop JQGameState.m_hamon int 1\n", 85},
      {12, 10, "", "", 95},      {13, 12, "", "", 101},      {14, 10, "", "", 65},
      {15, 10, "", "", 113},     {16, 12, "", "", 113},      {17, 10, "", "", 121},
      {18, 10, "", "", 124},     {18, 10, "      prop JQUnderAct.m_prpstate int 1\n", "", 127},
      {19, 10, "", "", 113},     {19, 10, "", "    prop JQGameState.m_hamon int 1\n", 137},
      {20, 12, "", "", 113},     {25, 10, "", "", 113},
  };
  for (const Case &c : cases) {
    // Only the leader's start depends on the stage.
    for (int stage : {c.stage, c.kind == 4 ? c.stage : 22 - c.stage}) {
      trace.clear();
      Play(World(Player(0, 0, 300) + State(c.state) + Guard(20, c.kind, 0, 0, 0, c.props), stage));
      Frame();
      const std::string lines = Lines();
      const std::string head = "JQUnderAct 21 m_state 113 -> ";
      const size_t at = lines.find(head);
      const int first = at == std::string::npos ? 113 : std::stoi(lines.substr(at + head.size()));
      EXPECT_EQ(first, c.first) << "kind " << c.kind << " stage " << stage << c.props << c.state;
      vkGame.Stop();
    }
  }
}

// The activation timer of the door guard (no draw for m_optime 0 or 1),
// and the idle guard that starts at its third's idle point.
TEST_F(Guards, ActivationTimerAndIdlePointStart) {
  struct Case {
    int optime, lo, hi;
  } cases[] = {{0, 0, 0}, {1, 0, 0}, {2, 1, 1}, {1800, 1349, 2248}};  // one frame counted down
  for (const Case &c : cases) {
    Play(World(Player(0, 0, 300) + Guard(20, 1, 0, 0, 0, "      prop JQUnderAct.m_optime int " + I(c.optime) + "\n")));
    Frame();
    ASSERT_NE(G(), nullptr);
    EXPECT_GE(G()->m_timetoopen, c.lo) << c.optime;
    EXPECT_LE(G()->m_timetoopen, c.hi) << c.optime;
    vkGame.Stop();
  }
  // m_id 2: idle point 8 (0, -8.66, -5) from home, heading for point 9;
  // m_id 3 wraps to point 0.
  Play(World(Player(0, 0, 300) + Guard(20, 0, 5, 0, 0, "      prop JQUnderAct.m_id int 2\n") +
             Guard(30, 0, 50, 0, 0, "      prop JQUnderAct.m_id int 3\n")));
  Frame();  // activation, then one step toward the next point
  EXPECT_NEAR(B()->m_Pos.x, 5.0f, 0.2f);
  EXPECT_NEAR(B()->m_Pos.y, -8.66f, 0.2f);
  EXPECT_NEAR(B()->m_Pos.z, -5.0f, 0.2f);
  EXPECT_EQ(G()->m_idlepos, 9);
  EXPECT_NEAR(B(30)->m_Pos.x, 50.0f, 0.2f);
  EXPECT_NEAR(B(30)->m_Pos.y, 0.0f, 0.2f);
  EXPECT_EQ(G(30)->m_idlepos, 1);
}

// A charge: the fourth word becomes the kind's factor and the push is the
// first three times it; the guard spins in pain until the pain counter
// drops below 49, then resumes; a charge without payload reads and writes
// nothing; a charge during pain only pushes.
TEST_F(Guards, ChargePushesAndSpinsTheGuardUntilThePainEnds) {
  struct Case {
    int kind;
    float factor;
    int after;  // the state after the pain
  } cases[] = {{3, 2.0f, 48}, {17, 1.3f, 121}, {13, 2.0f, 102}};
  for (const Case &c : cases) {
    Play(World(Player(0, 0, 300) + State("") + Guard(20, c.kind, 0, 0, 0), 12));
    Frame();
    float words[TRCHRG_WORDS] = {1.0f, 0.5f, -2.0f, 7.0f};
    EXPECT_EQ(B()->Message(TRMSG_CHRG, words), 1);
    EXPECT_FLOAT_EQ(words[3], c.factor) << c.kind;
    EXPECT_FLOAT_EQ(G()->m_move.m_force.z, -2.0f * c.factor) << c.kind;
    EXPECT_EQ(G()->m_state, 144);
    EXPECT_EQ(B()->m_Paining, 60);
    // Again during the pain: pushed, but no damage taken.
    const int32_t health = B()->m_health;
    float again[TRCHRG_WORDS] = {3.0f, 0, 0, 0};
    EXPECT_EQ(B()->Message(TRMSG_CHRG, again), 1);
    EXPECT_EQ(G()->m_state, 144);
    EXPECT_EQ((int32_t)B()->m_health, health);
    EXPECT_FLOAT_EQ(G()->m_move.m_force.x, 3.0f * c.factor) << c.kind;
    int spun = 0;
    while (G()->m_state == 6 || G()->m_state == 144) {
      Frame();
      if (G()->m_state == 6) {
        EXPECT_FLOAT_EQ(B()->m_roty, 2.5f * G()->m_maxford);
        spun++;
      }
      ASSERT_LT(spun, 40);
    }
    EXPECT_EQ(B()->m_Paining, 48);
    EXPECT_EQ(spun, 11);
    EXPECT_EQ(G()->m_state, c.after) << c.kind;
    Frames(48);  // the pain counter runs out
    ASSERT_EQ(B()->m_Paining, 0);
    const VKVect force = G()->m_move.m_force;
    EXPECT_EQ(B()->Message(TRMSG_CHRG, nullptr), 1);
    EXPECT_EQ((int32_t)B()->m_health, health - 40);
    EXPECT_FLOAT_EQ(G()->m_move.m_force.x, force.x);
    EXPECT_FLOAT_EQ(G()->m_move.m_force.z, force.z);
    EXPECT_EQ(G()->m_state, 144);
    EXPECT_EQ(B()->Message(TRMSG_DAMG, nullptr), -1);
    vkGame.Stop();
  }
}

// A charge that kills: after the pain the guard fades and goes, its
// template losing flags 0x10 and 0x40.
TEST_F(Guards, KilledGuardFadesAndGoes) {
  Play(World(Player(0, 0, 300) + State("") +
             Guard(20, 3, 0, 0, 0, "", "    prop TRActor.m_health int 30\n")));
  Frame();
  float words[TRCHRG_WORDS] = {1, 0, 0, 0};
  B()->Message(TRMSG_CHRG, words);
  int frames = 0;
  while (Obj<TRActor>(20) && frames < 200) {
    Frame();
    frames++;
  }
  EXPECT_EQ(Obj<TRActor>(20), nullptr);
  EXPECT_GT(frames, 12);
  EXPECT_NE(Count("JQUnderAct 21 m_state 6 -> 7"), 0);
  VKBrickProps *t = static_cast<VKBrickProps *>(vkGame.GetMapObj(20));
  ASSERT_NE(t, nullptr);
  EXPECT_EQ((int32_t)t->m_nFlags & 0x50, 0);
}

// The sonar freezes a guard for m_freeze frames (the idle guard saves
// state 5), and not again within m_nofreeze frames of the freeze.
TEST_F(Guards, SonarFreezesOnceWithinTheNoFreezeTime) {
  Play(World(Player(0, 0, 300) + State("") +
             Guard(20, 3, 0, 0, 0, "      prop JQUnderAct.m_freeze int 5\n      prop JQUnderAct.m_nofreeze int 30\n") +
             Guard(30, 0, 60, 0, 0)));
  gamestatep->m_doorgkilled = 0;  // the idle guard keeps to its loop
  Frame();
  const int before = G()->m_state;
  float words[TRSONR_WORDS] = {};
  EXPECT_EQ(B()->Message(TRMSG_SONR, words), 0);
  EXPECT_EQ(G()->m_state, 25);
  EXPECT_EQ(G()->m_statebeffreeze, before);
  EXPECT_EQ(G()->m_nofreezetime, 30);
  Frames(4);
  EXPECT_EQ(G()->m_state, 25);
  Frame();
  EXPECT_EQ(G()->m_state, before);
  B()->Message(TRMSG_SONR, words);
  EXPECT_EQ(G()->m_state, before);  // within the no-freeze time
  B(30)->Message(TRMSG_SONR, words);
  EXPECT_EQ(G(30)->m_state, 25);
  EXPECT_EQ(G(30)->m_statebeffreeze, 5);
}

// The swing's damage group touching the player: message 12 with the push,
// 'DAMG' with 2.0 for the default damage 1.0 (else the sphere's damage),
// bit 1 of m_undflags; kinds other than 5, 7 and 17 then drop group 0x10.
TEST_F(Guards, SwingHitPushesAndDamagesThePlayerOnce) {
  struct Case {
    int kind;
    float damage;
    const char *sent;
    bool drops;
  } cases[] = {{3, 1.0f, "2", true}, {5, 1.0f, "2", false}, {17, 3.0f, "3", false}, {0, 0.5f, "0.5", true}};
  for (const Case &c : cases) {
    trace.clear();
    Play(World(Player(0, 0, 300) + State("") + Guard(20, c.kind, 0, 0, 0)));
    Frame();
    B()->m_Speed = 0.4f;
    VKPrimSphere attack, sensor;
    attack.m_AttackGroup = 0x10;
    attack.damage = c.damage;
    sensor.m_SensorGroup = 0x10;
    VKColiInfo info;
    info.attack.prim = &attack;
    info.attack.brick = B();
    info.sensor.prim = &sensor;
    info.sensor.brick = Obj<VKBrick>(10);
    G()->OnAutoCollision(&info, 1);
    const std::string lines = Lines();
    EXPECT_NE(lines.find("'DAMG' to 10"), std::string::npos) << c.kind;
    EXPECT_NE(lines.find(std::string("words ") + c.sent), std::string::npos) << c.kind << lines;
    EXPECT_NE(lines.find("msg frame 1 12 to 10"), std::string::npos) << c.kind;
    EXPECT_EQ((int32_t)attack.m_AttackGroup, c.drops ? 0 : 0x10) << c.kind;
    EXPECT_EQ(G()->m_undflags & JQU_HIT, JQU_HIT);
    G()->OnAutoCollision(&info, 2);  // the sensing side does nothing
    vkGame.Stop();
  }
}

// Areas: doors of flag 1 and 2 passed and one passed back give 0, 1, 3, 1;
// a door answers at 4 units (16 <= 20) but not at 5; a position out of
// every door's reach keeps its mask; no stage act keeps any mask.
TEST_F(Guards, SignalDoorsBuildTheAreaMask) {
  const std::string stage = "      prop JQStageDetentAct.m_ajtok ints 30 31\n";
  const std::string tasks = "  child VKBrick 7\n    flags 0x12\n    act XQTaskMan 8\n      flags 0x2\n"
                            "      prop XQTaskMan.m_posbrick ints 30 30 30\n    end\n  end\n";
  Play(World(Player(0, 0, 300) + tasks + State("", &stage) +
             Door(30, 0, 0, 0, 1, 20.0f, "    prop JQJelzoAjto.m_tasknum ints 2\n") + Door(31, 40, 0, 0, 2)));
  Frame();
  ASSERT_NE(taskmanp, nullptr);
  struct Step {
    float x;
    int mask;
  } road[] = {{-3, 0}, {-100, 0}, {3, 1}, {20, 1}, {38, 1}, {43, 3}, {20, 3}, {37, 1}, {4, 1}};
  int mask = 0;
  for (const Step &s : road) {
    VKVect p{s.x, 0, 0, 0};
    mask = GetArea(p, mask);
    EXPECT_EQ(mask, s.mask) << s.x;
    if (s.x == -3) {
      EXPECT_EQ(taskmanp->TaskGetDone(2), 0);  // the negative side marks nothing
    }
  }
  EXPECT_NE(taskmanp->TaskGetDone(2), 0);  // the door's task, marked on its positive side
  VKVect at4{-4, 0, 0, 0}, at5{-5, 0, 0, 0};
  EXPECT_EQ(GetArea(at4, 1), 0);
  EXPECT_EQ(GetArea(at5, 1), 1);
  VKVect plane{0, 2, 0, 0};
  EXPECT_EQ(GetArea(plane, 0), 1);
  vkGame.Stop();
  Play(World(Player(0, 0, 300) + State("") + Door(30, 0, 0, 0, 1)));
  VKVect p{3, 0, 0, 0};
  EXPECT_EQ(GetArea(p, 6), 6);
}

// The drummer choice: only drumming drummers, the nearest within the
// range, the first in the list on a tie; none near the two given points.
TEST_F(Guards, NearestDrummingDrummerIsChosen) {
  const std::string stage = "      prop JQStageDetentAct.m_dobolok ints 40 50 60\n";
  Play(World(Player(0, 0, 300) + State("", &stage) + Guard(20, 3, 0, 0, 0) + Drummer(40, 10, 0, 0) +
             Drummer(50, -10, 0, 0) + Drummer(60, 5, 0, 0)));
  Frame();
  JQUnderAct *g = G();
  auto drum = [&](int id) { return Obj<JQDoboloAct>(id + 2); };
  ASSERT_NE(drum(40), nullptr);
  const VKVect far1{0, 0, 200, 0}, far2{0, 0, -200, 0};
  B()->m_Pos = VKVect{0, 0, 0, 0};
  EXPECT_EQ(g->AttackDobolo(far1, far2, B(), 60.0f), 0);  // nobody drums
  drum(40)->m_state = 1;
  drum(40)->m_count = 100;
  drum(50)->m_state = 1;
  drum(50)->m_count = 300;
  EXPECT_EQ(g->AttackDobolo(far1, far2, B(), 60.0f), 1);
  EXPECT_FLOAT_EQ(g->m_dobvec.x, 10.0f);
  EXPECT_FLOAT_EQ(g->m_dobvec.y, 10.0f);
  EXPECT_EQ(g->m_dobcou, 800);
  drum(60)->m_state = 1;
  EXPECT_EQ(g->AttackDobolo(far1, far2, B(), 60.0f), 1);
  EXPECT_FLOAT_EQ(g->m_dobvec.x, 5.0f);
  EXPECT_EQ(g->m_dobcou, 900);
  EXPECT_EQ(g->AttackDobolo(far1, far2, B(), 4.0f), 0);  // out of range
  const VKVect near{1, 0, 0, 0};
  EXPECT_EQ(g->AttackDobolo(near, far2, B(), 60.0f), 0);
}

// The leader sleeps until the fourth padlock breaks and wakes 90 frames
// later: the permanent alarm flag, its speech started from state 143.
TEST_F(Guards, LeaderWakesNinetyFramesAfterTheFourthPadlock) {
  Play(World(Player(0, 0, 300) + State("") + Guard(20, 4, 0, 0, 0)));
  Frame();
  ASSERT_EQ(G()->m_state, 15);
  Frames(10);
  EXPECT_EQ(G()->m_state, 15);
  gamestatep->m_resfreenum = 4;
  Frames(89);
  EXPECT_EQ(G()->m_state, 15);
  EXPECT_EQ((int32_t)gamestatep->m_flags & 0x80, 0);
  Frame();
  EXPECT_NE((int32_t)gamestatep->m_flags & 0x80, 0);
  EXPECT_EQ(G()->m_sonaroldstate, 143);
  EXPECT_EQ(G()->m_state, 90);  // the player is farther than 40: the speech starts at once
  EXPECT_NE((int32_t)gamestatep->m_flags & 0x400000, 0);
}

// The escort at the end of its route with the player in area 1 marks the
// boss beaten and gives the player's model one sphere, however often.
TEST_F(Guards, EscortMarksThePlayerModelOnce) {
  const std::string player =
      "  child TRActor 10\n    flags 0x12\n    prop VKBrick.mtx at 0 0 300\n"
      "    act VKTestStandIn 11\n      flags 0x2\n    end\n"
      "    child VKModel 12\n      flags 0x12\n      prop VKModel.m_3dModelID resource GMDL \"drum\" \"\"\n"
      "    end\n  end\n";
  const std::string tasks = "  child VKBrick 7\n    flags 0x12\n    act XQTaskMan 8\n      flags 0x2\n"
                            "      prop XQTaskMan.m_posbrick ints 20 20 20\n    end\n  end\n";
  Play(World(player + tasks + State("    prop JQGameState.m_zuvoarea int 1\n") + Guard(20, 19, 0, 0, 0)));
  Frame();
  ASSERT_NE(taskmanp, nullptr);
  EXPECT_EQ(taskmanp->TaskGetDone(0), 0);
  auto spheres = [&] {
    int n = 0;
    for (VKPrim *p = Obj<VKBrick>(12)->GetFirstClonePrim(); p; p = p->GetNext())
      if ((int32_t)p->m_AttackGroup == 0x800) n++;
    return n;
  };
  for (int run = 0; run < 2; run++) {
    G()->m_state = 142;
    G()->m_count = 0;
    Frames(44);
    EXPECT_EQ(G()->m_state, 142);
    Frame();
    EXPECT_EQ(G()->m_state, 133);
    EXPECT_EQ((int32_t)gamestatep->m_bossdefeated, 1);
    EXPECT_EQ(spheres(), 1) << run;
    EXPECT_NE(taskmanp->TaskGetDone(0), 0);
  }
  // Out of area 1 the escort waits and clears its no-sonar bit.
  gamestatep->m_zuvoarea = 0;
  G()->m_state = 142;
  G()->m_count = 0;
  G()->m_undflags |= JQU_NOSONAR;
  Frames(45);
  EXPECT_EQ(G()->m_state, 132);
  EXPECT_EQ(G()->m_undflags & JQU_NOSONAR, 0);
}

// A dormant guard does nothing while the player is 100 or more away; a
// nearer player wakes it into automatic collision.
TEST_F(Guards, DormantGuardWaitsForThePlayer) {
  Play(World(Player(0, 0, 150) + State("") + Guard(20, 3, 0, 0, 0)));
  Frame();
  G()->m_undflags |= JQU_DORMANT;
  const float time = G()->m_rTime;
  const VKVect pos = B()->m_Pos;
  Frames(10);
  EXPECT_FLOAT_EQ(G()->m_rTime, time);
  EXPECT_FLOAT_EQ(B()->m_Pos.z, pos.z);
  Obj<TRActor>(10)->mtx.m_Value.t.z = 50;
  Obj<TRActor>(10)->InvalidatePos(0);
  Frame();
  EXPECT_EQ(G()->m_undflags & JQU_DORMANT, 0);
  EXPECT_NE(B()->IsOnFlag(VKF_AUTOCOLLI), 0);
  EXPECT_NE(G()->m_rTime, time);
}

// Animation ranges: the same animation does not restart; the leader and
// kind 20 swim on keys 97..128; a shorter skeleton clamps the range.
TEST_F(Guards, AnimationRangesAndRestart) {
  Play(World(Player(0, 0, 300) + State("") + Guard(20, 20, 0, 0, 0) + Guard(30, 3, 20, 0, 0)));
  Frame();
  JQUnderAct *g = G(), *h = G(30);
  JQUnderAct::ChangeAnim(g, 3);
  EXPECT_EQ((int)g->m_nFirst, 97);
  EXPECT_EQ((int)g->m_nLast, 128);
  JQUnderAct::ChangeAnim(h, 2);
  EXPECT_EQ((int)h->m_nFirst, 35);
  EXPECT_EQ((int)h->m_nLast, 67);
  h->m_rTime = 50;
  JQUnderAct::ChangeAnim(h, 2);
  EXPECT_FLOAT_EQ(h->m_rTime, 50);
  // Backwards speed wraps at the range's start by the range's length
  // (33 keys), as a forward one does at its end: 35.2 - 0.5 + 33.
  h->m_rTime = 35.2f;
  h->m_rSpeed = -0.5f;
  Frame();
  EXPECT_NEAR(h->m_rTime, 67.7f, 1e-4f);
  h->m_rSpeed = 0.5f;
  Frame();
  EXPECT_NEAR(h->m_rTime, 35.2f, 1e-4f);
}

// A swing arms the first primitive's attack groups from key 40 (0x30, in
// state 105 0x80010) to key 66 and ends with the swimming animation; a hit
// that took group 0x10 away is not armed again within the swing.
TEST_F(Guards, SwingArmsTheAttackGroupsOnce) {
  const std::string prim =
      "    prim VKPrimSphere\n      prop VKPrim.m_AttackGroup int 0\n      prop VKPrim.m_SensorGroup int 0\n"
      "      prop VKPrimSphere.r real 1\n    end\n";
  Play(World(Player(0, 0, 300) + State("") + Guard(20, 3, 0, 0, 0, "", prim)));
  Frame();
  JQUnderAct *g = G();
  g->SwingStart();
  g->m_state = 49;
  EXPECT_EQ(g->m_anim, 2);
  EXPECT_FLOAT_EQ(g->m_rTime, 35.0f);
  VKPrim *p = B()->GetFirstPrim();
  ASSERT_NE(p, nullptr);
  std::vector<int> groups;
  int frames = 0;
  while (g->m_state == 49 && frames < 60) {
    if ((int)g->m_rTime == 45) {
      VKPrimSphere sensor;
      sensor.m_SensorGroup = 0x10;
      VKColiInfo info;
      info.attack.prim = p;
      info.attack.brick = B();
      info.sensor.prim = &sensor;
      info.sensor.brick = Obj<VKBrick>(10);
      g->OnAutoCollision(&info, 1);
    }
    Frame();
    groups.push_back((int32_t)p->m_AttackGroup);
    frames++;
  }
  ASSERT_EQ(frames, 33);  // keys 35 to 67
  EXPECT_EQ(groups[4], 0);      // key 39
  EXPECT_EQ(groups[5], 0x30);   // key 40
  EXPECT_EQ(groups[10], 0x20);  // after the hit
  EXPECT_EQ(groups[30], 0x20);  // key 65
  EXPECT_EQ(groups[31], 0);     // key 66
  EXPECT_EQ(g->m_anim, 0);
  EXPECT_EQ(g->m_state, 52);  // the player is out of reach: back to the route
  // The ball game's swing (state 105) arms 0x80010 at key 40: a push, no charge.
  for (int state : {105, 104, 49}) {
    SCOPED_TRACE(state);
    g->SwingStart();
    g->m_state = state;
    g->m_rTime = 40.0f;
    g->m_rSpeed = 1.0f;
    EXPECT_EQ(g->Swing(), 0);
    EXPECT_EQ((int32_t)p->m_AttackGroup, state == 105 ? 0x80010 : 0x30);
  }
}

// The gate switch 40 (act 41, operating point posx along x from it) at x.
std::string Switch(float x, float posx = 0) {
  return "  child TRActor 40\n    flags 0x12\n    prop VKBrick.mtx at " + N(x) +
         " 0 0\n    act JQSwitchKAct 41\n      flags 0x2\n      prop JQSwitchKAct.m_posvec vect " + N(posx) +
         " 0 0\n    end\n  end\n";
}

// The door guard finds the switch on, runs to its operating point, then to
// the switch, and charges it off in its swing (trying again until the
// switch is off): back to its post.
TEST_F(Guards, DoorGuardTurnsTheSwitchOff) {
  Play(World(Player(0, 0, 300) + State("") + Switch(8, -3) + Guard(20, 1, 0, 0, 0, "      prop JQUnderAct.m_kapcs id 41\n")));
  Frame();
  auto *sw = Obj<JQSwitchKAct>(41);
  ASSERT_NE(sw, nullptr);
  gamestatep->m_alert = 0;
  sw->m_state = 1;
  std::vector<int> seen;
  for (int i = 0; i < 600 && (seen.empty() || G()->m_state != 2); i++) {
    Frame();
    if (seen.empty() || seen.back() != G()->m_state) seen.push_back(G()->m_state);
  }
  // The first swing ends short of the switch (not within 2): a second run
  // from the operating point turns it off.
  EXPECT_EQ(seen, (std::vector<int>{10, 8, 9, 10, 8, 9, 2})) << Lines();
  EXPECT_EQ(sw->m_state, 0);
  EXPECT_FLOAT_EQ(B()->m_SpeedMax, 0.1f);  // no alarm: back at half speed
}

// The catch scene's guard: a catch (the stage act's m_movie) sends it to
// the switch, back to its post, turned to the leader for 300 frames; then
// it ends the scene and waits again.
TEST_F(Guards, SwitchRunnerEndsTheCatchScene) {
  const std::string stage = "";
  Play(World(Player(0, 0, 300) + State("", &stage) + Switch(8) +
             "  child VKBrick 50\n    flags 0x12\n    prop VKBrick.mtx at 0 0 10\n  end\n" +
             Guard(20, 5, 0, 0, 0,
                   "      prop JQUnderAct.m_kapcs id 41\n      prop JQUnderAct.m_rleader id 50\n"
                   "      prop JQUnderAct.m_posvec vect 0 0 -3\n      prop JQUnderAct.m_maxspeed real 1\n")));
  Frame();
  auto *st = Obj<JQStageDetentAct>(6);
  ASSERT_NE(st, nullptr);
  Frames(5);
  EXPECT_EQ(G()->m_state, 17);
  st->m_movie = 1;
  std::vector<int> seen;
  int frames = 0;
  for (; frames < 1000 && (seen.empty() || G()->m_state != 17); frames++) {
    Frame();
    if (seen.empty() || seen.back() != G()->m_state) seen.push_back(G()->m_state);
  }
  EXPECT_EQ(seen, (std::vector<int>{21, 18, 19, 20, 17}));
  EXPECT_EQ(st->m_movie, 0);
  EXPECT_EQ(Obj<JQSwitchKAct>(41)->m_state, 1);
  EXPECT_GT(frames, 300);
}

// The ball game's guard waits at home until the game plays; a player goal
// sends it home again, harder while the player has fewer than 11 goals.
TEST_F(Guards, BallGameGuardFollowsTheGameState) {
  Play(World(Player(0, 0, 300) +
             "  child JQGameState 5\n    flags 0x12\n    act JQStageFociAct 6\n      flags 0x2\n    end\n  end\n"
             "  child TRActor 50\n    flags 0x12\n    prop VKBrick.mtx at 0 0 20\n  end\n" +
             Guard(20, 13, 0, 0, 0, "      prop JQUnderAct.m_rleader id 50\n      prop JQUnderAct.m_door id 50\n"),
             12));
  auto *foci = Obj<JQStageFociAct>(6);
  ASSERT_NE(foci, nullptr);
  foci->m_state = 8;
  Frames(3);
  EXPECT_EQ(G()->m_state, 102);
  EXPECT_EQ(foci->m_wait, 1);
  foci->m_state = 0;
  Frame();
  EXPECT_EQ(G()->m_state, 103);
  const float speed = G()->m_maxspeed, ford = G()->m_maxford;
  const int freeze = G()->T().m_freeze, nofreeze = G()->T().m_nofreeze;
  foci->m_state = 1;
  foci->m_zuvoscore = 3;
  Frame();
  EXPECT_EQ(G()->m_state, 102);  // 101 for one frame, then waiting
  EXPECT_EQ(foci->m_wait, 2);
  EXPECT_FLOAT_EQ(G()->m_maxspeed, speed + 0.05f);
  EXPECT_FLOAT_EQ(G()->m_maxford, ford + 0.00872665f);
  EXPECT_EQ((int)G()->T().m_freeze, freeze - 3);
  EXPECT_EQ((int)G()->T().m_nofreeze, nofreeze + 20);
  Frames(5);  // the goal's state lasts: no second step
  EXPECT_FLOAT_EQ(G()->m_maxspeed, speed + 0.05f);
  foci->m_state = 0;
  Frame();
  foci->m_state = 2;  // a clan goal: home, no harder
  foci->m_zuvoscore = 3;
  Frame();
  EXPECT_FLOAT_EQ(G()->m_maxspeed, speed + 0.05f);
  EXPECT_EQ(foci->m_wait, 3);
}

// A talker's speech on a sonar hit: the player stopped, the approach to the
// talk point when the player is within 40 (else the speech at once), the
// turn and the speech, then the player released and the talker back in its
// state; kind 15 also sets game-state flag 4. A second hit while a speech
// runs only chatters.
TEST_F(Guards, SonarStartsATalkersSpeech) {
  struct Case {
    float z;
    std::vector<int> states;
  } cases[] = {{10, {88, 89, 90, 113}}, {60, {90, 113}}};
  for (const Case &c : cases) {
    trace.clear();
    Play(World(Player(0, 0, c.z) + State("") + Guard(20, 15, 0, 0, 0) + Guard(30, 16, 30, 0, 0)));
    Frame();
    Lines();
    trace.clear();
    float words[TRSONR_WORDS] = {};
    EXPECT_EQ(B()->Message(TRMSG_SONR, words), 0);
    EXPECT_NE((int32_t)gamestatep->m_flags & 0x400000, 0);
    const std::string stop = Lines();
    for (const char *m : {"'STOP' to 10", "'CTL0' to 10", "'AIN0' to 10", " 17 to 10"})
      EXPECT_NE(stop.find(m), std::string::npos) << m << stop;
    B(30)->Message(TRMSG_SONR, words);
    EXPECT_EQ(G(30)->m_state, 113);  // a speech runs
    std::vector<int> seen{G()->m_state};
    for (int i = 0; i < 400 && G()->m_state != 113; i++) {
      Frame();
      if (seen.back() != G()->m_state) seen.push_back(G()->m_state);
    }
    EXPECT_EQ(seen, c.states) << c.z;
    EXPECT_EQ((int32_t)gamestatep->m_flags & 0x400000, 0);
    EXPECT_NE((int32_t)gamestatep->m_flags & 4, 0);
    const std::string release = Lines();
    EXPECT_NE(release.find("'CTL1' to 10"), std::string::npos);
    EXPECT_NE(release.find("'AIN1' to 10"), std::string::npos);
    vkGame.Stop();
  }
}

// The stamp: a stamped player is let pass and the patrol's first and third
// primitives stop sensing for good; an unstamped one in sight is attacked.
TEST_F(Guards, StampedPlayerPassesThePatrol) {
  const std::string prims =
      "    prim VKPrimSphere\n      prop VKPrim.m_SensorGroup int 0x10\n      prop VKPrimSphere.r real 1\n    end\n"
      "    prim VKPrimSphere\n      prop VKPrim.m_SensorGroup int 0x10\n      prop VKPrimSphere.r real 1\n    end\n"
      "    prim VKPrimSphere\n      prop VKPrim.m_SensorGroup int 0x10\n      prop VKPrimSphere.r real 1\n    end\n";
  for (int stamp : {1, 0}) {
    Play(World(Player(0, 0, 5) + State("    prop JQGameState.m_alert int 0\n") + Guard(20, 10, 0, 0, 0, "", prims)));
    ASSERT_NE(trZuvoAct, nullptr);
    trZuvoAct->m_stampflags = stamp;
    Frames(3);
    std::vector<int> sensors;
    for (VKPrim *p = B()->GetFirstPrim(); p; p = p->GetNext()) sensors.push_back((int32_t)p->m_SensorGroup);
    if (stamp) {
      EXPECT_EQ(sensors, (std::vector<int>{0, 0x10, 0}));
      EXPECT_TRUE(G()->m_state == 74 || G()->m_state == 75) << G()->m_state;  // patrolling on
    } else {
      EXPECT_EQ(sensors, (std::vector<int>{0x10, 0x10, 0x10}));
      EXPECT_EQ(G()->m_state, 80);  // within 6: seen
    }
    vkGame.Stop();
  }
}

// --- the states of kinds 0 to 9, one frame each -------------------------------------------------

// A guard put into a state for one frame: home at the origin, facing +z,
// the player, the leader brick 50 (a creature without acts) and the gate
// switch 40/41 at (8, 0, 0) with its operating point 3 nearer the origin;
// route 60 (m_path and m_path2) has 20 points (0, 0, 10 k). The game state
// has the leader flag 0x80, area 1, no alarm. Around it: the dialogue
// stand-in 91, the task manager 93, the guard's next act 24 (off), its
// sonar cone 96, the positional sound manager 98 (sounds s0 to s8) and the
// camera draw point 99 (m_cammasik); the sounds played are logged.
struct StateRow {
  const char *what;
  int kind, state;
  VKVect at, player, leader;
  std::string props;  // act lines beyond the shared ones
  std::function<void(JQUnderAct &, TRActor &)> set;
  int want;  // the state after the frame; -1: the guard is gone
  std::function<void(JQUnderAct &, TRActor &)> check;
  int stage = 10;
  bool stageAct = false;  // with the detention controller (it keeps the player's area)
  std::string gs = "";    // lines of the game-state brick
  bool frame = true;      // false: the check right after the set-up (a message sent there)
  std::string more = "";  // further bricks of the world
  std::string stageLines = "";  // lines of the detention controller (with stageAct)
  bool ends = false;            // the state step ends the frame
  bool anyState = false;        // the state after the frame (and how it went) is not checked
};

class GuardStates : public Guards {
 protected:
  VoiceNameLog voices;
  VKSoundSystem *saved = nullptr;
  void SetUp() override {
    Guards::SetUp();
    saved = vkSoundSystem;
    vkSoundSystem = &voices;
  }
  void TearDown() override {
    vkSoundSystem = saved;
    Guards::TearDown();
  }
  // The alarm raised in the frame: the states of kinds 0 to 9 that raise
  // it, and the pain (144, 6) and the freeze (25) of every kind.
  static bool Alarms(int state) {
    for (int s : {3, 4, 5, 6, 22, 25, 27, 29, 38, 40, 41, 48, 49, 50, 144})
      if (s == state) return true;
    return false;
  }
  static void Put(TRActor *a, const VKVect &p) {
    a->mtx.m_Value.MakeIdentity();
    a->mtx.m_Value.t = VKVect{p.x, p.y, p.z, a->mtx.m_Value.t.w};
    a->InvalidatePos(0);
    a->m_Pos = p;
    a->m_PosOld = p;
    a->m_Speed = 0;
    a->m_rotx = a->m_roty = 0;
    a->m_dirx = a->m_diry = 0;
  }
  void Run(const std::vector<StateRow> &rows) {
    std::string route = "  child VKPath 60\n    flags 0x12\n    prop VKPath.m_Points vects";
    for (int k = 0; k < 20; k++) route += " 0 0 " + I(10 * k);
    route += "\n  end\n";
    const std::string shared =
        "      prop JQUnderAct.m_maxspeed real 0.4\n      prop JQUnderAct.m_rleader id 50\n"
        "      prop JQUnderAct.m_path id 60\n      prop JQUnderAct.m_path2 id 60\n      prop JQUnderAct.m_kapcs id 41\n"
        "      prop JQUnderAct.m_box box -10 -10 -10 10 10 10\n      prop JQUnderAct.m_optime int 50\n"
        "      prop JQUnderAct.m_sonarfireact id 96\n      prop JQUnderAct.m_cammasik id 99\n";
    std::string sounds = "  child VKBrick 97\n    flags 0x12\n    act QVLocalSfx 98\n      flags 0x2\n"
                         "      prop QVLocalSfx.m_sfx resources";
    for (int k = 0; k < 9; k++) sounds += " GSFX \"s" + I(k) + "\" \"\"";
    sounds += "\n    end\n  end\n";
    const std::string extras =
        "  child VKBrick 90\n    flags 0x12\n    act TRTestDialog 91\n      flags 0x2\n    end\n  end\n"
        "  child VKBrick 92\n    flags 0x12\n    act XQTaskMan 93\n      flags 0x2\n"
        "      prop XQTaskMan.m_posbrick ints 92 92 92 92 92 92 92 92 92 92\n    end\n  end\n"
        "  child VKBrick 95\n    flags 0x12\n    act QVSonarConeAct 96\n      flags 0x0\n    end\n  end\n" +
        sounds + "  child TRCamDrawPoint 99\n    flags 0x12\n    prop TRCamDrawPoint.m_Drawing int 0\n  end\n";
    const std::string next = "    act VKAct 24\n      flags 0x0\n    end\n";
    const std::string prims =
        "    prim VKPrimSphere\n      prop VKPrim.m_AttackGroup int 0\n      prop VKPrimSphere.r real 1\n    end\n"
        "    prim VKPrimSphere\n      prop VKPrim.m_AttackGroup int 0\n      prop VKPrimSphere.r real 1\n    end\n";
    for (const StateRow &r : rows) {
      SCOPED_TRACE(r.what);
      trace.clear();
      Play(World(Player(0, 300, 0) + State(r.gs, r.stageAct ? &r.stageLines : nullptr) + r.more +
                     "  child TRActor 50\n    flags 0x12\n    prop VKBrick.mtx at 300 0 0\n  end\n" + route + Switch(8, -3) +
                     extras + Guard(20, r.kind, 0, 0, 0, shared + r.props, prims, next),
                 r.stage));
      if (gamestatep) gamestatep->m_doorgkilled = 0;  // kind 0 stays an idle guard
      Frame();  // activation
      JQUnderAct *g = G();
      ASSERT_NE(g, nullptr) << r.what;
      ASSERT_NE(gamestatep, nullptr);
      gamestatep->m_doorgkilled = 0;
      gamestatep->m_alert = 0;
      gamestatep->m_zuvoarea = 1;
      gamestatep->m_flags = 0x80;
      Put(Obj<TRActor>(10), r.player);
      Put(Obj<TRActor>(50), r.leader);
      Put(B(), r.at);
      g->m_move.SetBase(VKVect{});
      g->m_oldbase = VKVect{};
      g->m_count = 0;
      g->m_point = 0;
      g->m_rndx = g->m_rndy = g->m_rndz = 0;
      g->m_state = r.state;
      voices.log.clear();
      voices.heard.clear();
      Lines();
      trace.clear();
      if (r.set) r.set(*g, *B());
      const float key = g->m_rTime;
      if (r.frame) Frame();
      if (r.want < 0 && !r.anyState) {
        EXPECT_TRUE(!G() || B()->IsOnFlag(VKF_DELETE)) << r.what;
      } else {
        ASSERT_NE(G(), nullptr) << r.what;
        if (!r.anyState) {
          EXPECT_EQ(G()->m_state, r.want) << r.what;
        }
        if (r.check) r.check(*G(), *B());
        // The frame goes on past the state step (the animation's key moves)
        // unless the step ends it.
        if (r.frame && !r.ends && !r.anyState) {
          EXPECT_NE(G()->m_rTime, key) << r.what << ": the frame was cut short";
        }
        if (r.frame && Alarms(r.state) && !r.anyState) {
          EXPECT_EQ((int)gamestatep->m_alert, 600) << r.what << ": the alarm";
        }
      }
      vkGame.Stop();
    }
  }
  // The sound `name` played once in the row, with this range and volume 1.
  void HeardOnce(const char *name, float range) {
    int n = 0;
    for (const VoiceNameLog::Heard &h : voices.heard)
      if (h.name == name) {
        n++;
        EXPECT_FLOAT_EQ(h.range, range) << name;
        EXPECT_FLOAT_EQ(h.volume, 1.0f) << name;
      }
    EXPECT_EQ(n, 1) << name;
  }
  // Run for rows whose state after the frame is not asserted (want -3).
  void RunAnyState(std::vector<StateRow> rows) {
    for (StateRow &r : rows)
      if (r.want == -3) r.anyState = true;
    Run(rows);
  }
  // The swing's last key reached in the coming frame (or not).
  static void SwingEnds(JQUnderAct &g, bool ends = true) {
    JQUnderAct::ChangeAnim(&g, 2);
    g.m_rTime = ends ? 67.0f : 66.5f;
    g.m_rSpeed = 1.0f;
  }
};

VKVect V(float x, float y, float z) { return VKVect{x, y, z, 0}; }
const VKVect kFar = V(0, 300, 0), kLeaderFar = V(300, 0, 0);

// Kind 0's return check (area 1 and less than 40 from home), the idle
// loop and its alarm, the swing's end and the drummer post's countdown.
TEST_F(GuardStates, IdleGuardTable) {
  auto area = [](int a) { return [a](JQUnderAct &, TRActor &) { gamestatep->m_zuvoarea = a; }; };
  // Fresh wander offsets: within `half` either way, not all 0, the count 0.
  auto wandered = [](float half) {
    return [half](JQUnderAct &g, TRActor &) {
      for (float r : {g.m_rndx, g.m_rndy, g.m_rndz}) {
        EXPECT_GE(r, -half);
        EXPECT_LE(r, half);
      }
      EXPECT_NE(std::fabs(g.m_rndx) + std::fabs(g.m_rndy) + std::fabs(g.m_rndz), 0.0f);
      EXPECT_EQ(g.m_count, 0);
    };
  };
  auto speedMax = [](float v) { return [v](JQUnderAct &, TRActor &o) { EXPECT_FLOAT_EQ(o.m_SpeedMax, v); }; };
  Run({
      {"5: 39.9 from home", 0, 5, V(39.9f, 0, 0), kFar, kLeaderFar, "", nullptr, 5, nullptr},
      {"5: 40 from home", 0, 5, V(40, 0, 0), kFar, kLeaderFar, "", nullptr, 1, nullptr},
      {"5: area 0", 0, 5, V(1, 0, 0), kFar, kLeaderFar, "", area(0), 1, nullptr},
      {"3: 40 from home", 0, 3, V(0, 0, 40), kFar, kLeaderFar, "", nullptr, 1, nullptr},
      {"3: kind 3 has no return check", 3, 3, V(0, 0, 40), kFar, kLeaderFar, "", nullptr, 3, nullptr},
      {"0: alarm in area 1", 0, 0, V(0, 0, 0), kFar, kLeaderFar, "",
       [](JQUnderAct &, TRActor &) { gamestatep->m_alert = 600; }, 5, speedMax(0.4f)},
      {"0: alarm out of area 1", 0, 0, V(0, 0, 0), kFar, kLeaderFar, "",
       [](JQUnderAct &, TRActor &) {
         gamestatep->m_alert = 600;
         gamestatep->m_zuvoarea = 0;
       },
       0, nullptr},
      {"0: the player at 20 raises the alarm", 0, 0, V(0, 0, 0), V(0, 20, 0), kLeaderFar, "", nullptr, 5,
       [](JQUnderAct &, TRActor &) { EXPECT_EQ((int)gamestatep->m_alert, 600); }},
      {"0: the player at 20.1", 0, 0, V(0, 0, 0), V(0, 20.1f, 0), kLeaderFar, "", nullptr, 0,
       [](JQUnderAct &, TRActor &) { EXPECT_EQ((int)gamestatep->m_alert, 0); }},
      {"0: the leader within 4 wins", 0, 0, V(1, 0, 0), kFar, V(1, 4, 0), "",
       [](JQUnderAct &, TRActor &) { gamestatep->m_alert = 600; }, 33,
       [](JQUnderAct &g, TRActor &o) {
         EXPECT_FLOAT_EQ(g.m_move.m_base.x, 1.0f);
         EXPECT_FLOAT_EQ(o.m_SpeedMax, 0.4f);
       }},
      {"0: the leader unseen without flag 0x80", 0, 0, V(1, 0, 0), kFar, V(1, 4, 0), "",
       [](JQUnderAct &, TRActor &) {
         gamestatep->m_alert = 600;
         gamestatep->m_flags = 0;
       },
       5, nullptr},
      {"0: the leader at 4.1", 0, 0, V(1, 0, 0), kFar, V(1, 4.1f, 0), "", nullptr, 0, nullptr},
      {"0: idle point 11 reached", 0, 0, V(0, -8.66f, -2), kFar, kLeaderFar, "",
       [](JQUnderAct &g, TRActor &) { g.m_idlepos = 11; }, 0,
       [](JQUnderAct &g, TRActor &) { EXPECT_EQ(g.m_idlepos, 0); }},
      {"0: idle point 11 not reached", 0, 0, V(0, -8.66f, -1.9f), kFar, kLeaderFar, "",
       [](JQUnderAct &g, TRActor &) { g.m_idlepos = 11; }, 0,
       [](JQUnderAct &g, TRActor &) { EXPECT_EQ(g.m_idlepos, 11); }},
      {"1: idle point 11 reached", 0, 1, V(0, -8.66f, -2), kFar, kLeaderFar, "",
       [](JQUnderAct &g, TRActor &) { g.m_idlepos = 11; }, 0,
       [](JQUnderAct &g, TRActor &) { EXPECT_EQ(g.m_idlepos, 0); }},
      {"1: idle point 11 not reached", 0, 1, V(0, -8.66f, -1.9f), kFar, kLeaderFar, "",
       [](JQUnderAct &g, TRActor &) { g.m_idlepos = 11; }, 1,
       [](JQUnderAct &g, TRActor &) { EXPECT_EQ(g.m_idlepos, 11); }},
      {"4: kind 0 after the swing", 0, 4, V(0, 0, 0), kFar, kLeaderFar, "",
       [](JQUnderAct &g, TRActor &) { SwingEnds(g); }, 5, speedMax(0.4f)},
      {"4: kind 0 swinging", 0, 4, V(0, 0, 0), kFar, kLeaderFar, "",
       [](JQUnderAct &g, TRActor &) { SwingEnds(g, false); }, 4, nullptr},
      {"4: kind 0, the leader near", 0, 4, V(0, 0, 0), kFar, V(0, 4, 0), "",
       [](JQUnderAct &g, TRActor &) { SwingEnds(g); }, 33, nullptr},
      {"4: kind 12", 12, 4, V(0, 0, 0), kFar, kLeaderFar, "", [](JQUnderAct &g, TRActor &) { SwingEnds(g); }, 97,
       nullptr},
      {"4: kind 3", 3, 4, V(0, 0, 0), kFar, kLeaderFar, "", [](JQUnderAct &g, TRActor &) { SwingEnds(g); }, 5,
       [](JQUnderAct &g, TRActor &o) {
         EXPECT_FLOAT_EQ(o.m_SpeedMax, 0.4f);
         // The frame goes on after the swing: the walk's keys advance
         // from their first.
         EXPECT_EQ(g.m_anim, 0);
         EXPECT_GT(g.m_rTime, 1.0f);
       }},
      {"4: kind 8, the leader near", 8, 4, V(0, 0, 0), kFar, V(0, 4, 0), "",
       [](JQUnderAct &g, TRActor &) { SwingEnds(g); }, 33, nullptr},
      {"4: kind 8, the player within 6", 8, 4, V(0, 0, 0), V(0, 6, 0), kLeaderFar, "",
       [](JQUnderAct &g, TRActor &) { SwingEnds(g); }, 5, nullptr},
      {"4: kind 8, nobody: search", 8, 4, V(0, 0, 5), kFar, kLeaderFar, "",
       [](JQUnderAct &g, TRActor &) {
         SwingEnds(g);
         g.m_kerescou = 7;
         g.m_rndx = g.m_rndy = g.m_rndz = 77;
       },
       63,
       [](JQUnderAct &g, TRActor &) {
         EXPECT_FLOAT_EQ(g.m_move.m_base.z, 5.0f);
         EXPECT_EQ(g.m_kerescou, 0);
         EXPECT_EQ(g.m_count, 0);
         for (float r : {g.m_rndx, g.m_rndy, g.m_rndz}) {
           EXPECT_GE(r, -50.0f);
           EXPECT_LE(r, 50.0f);
         }
       }},
      {"68: one frame of drumming left", 0, 68, V(0, 0, 5), kFar, kLeaderFar, "",
       [](JQUnderAct &g, TRActor &) { g.m_dobcou = 2; }, 68,
       [](JQUnderAct &g, TRActor &) { EXPECT_EQ(g.m_dobcou, 1); }},
      // the wander at the drum: new offsets of up to 8 each way on arrival,
      // or after 200 frames short of it
      {"68: at the post", 0, 68, V(0, 0, 0), kFar, kLeaderFar, "", [](JQUnderAct &g, TRActor &) { g.m_dobcou = 5; },
       68, wandered(8)},
      {"68: the 200th frame short of the post", 0, 68, V(0, 0, 5), kFar, kLeaderFar, "",
       [](JQUnderAct &g, TRActor &) {
         g.m_dobcou = 5;
         g.m_count = 199;
       },
       68, wandered(8)},
      {"68: the 199th", 0, 68, V(0, 0, 5), kFar, kLeaderFar, "",
       [](JQUnderAct &g, TRActor &) {
         g.m_dobcou = 5;
         g.m_count = 198;
       },
       68,
       [](JQUnderAct &g, TRActor &) {
         EXPECT_EQ(g.m_count, 199);
         EXPECT_EQ(g.m_rndx, 0.0f);
       }},
      {"68: kind 0 back to its loop", 0, 68, V(0, 0, 5), kFar, kLeaderFar, "",
       [](JQUnderAct &g, TRActor &) {
         g.m_dobcou = 1;
         g.m_move.SetBase(V(50, 0, 0));
         g.m_kerescou = 3;
         g.m_count = 7;
       },
       1,
       [](JQUnderAct &g, TRActor &) {
         EXPECT_FLOAT_EQ(g.m_move.m_base.x, 0.0f);
         EXPECT_EQ(g.m_kerescou, 0);
         EXPECT_EQ(g.m_dobcou, 0);
         EXPECT_EQ(g.m_count, 0);
       }},
      {"68: kind 1 back to its post", 1, 68, V(0, 0, 5), kFar, kLeaderFar, "",
       [](JQUnderAct &g, TRActor &) {
         g.m_dobcou = 1;
         g.m_move.SetBase(V(50, 0, 0));
       },
       2, [](JQUnderAct &g, TRActor &) { EXPECT_FLOAT_EQ(g.m_move.m_base.x, 0.0f); }},
      {"68: kind 8 searches", 8, 68, V(0, 0, 5), kFar, kLeaderFar, "",
       [](JQUnderAct &g, TRActor &) {
         g.m_dobcou = 1;
         g.m_move.SetBase(V(50, 0, 0));
         g.m_rndx = g.m_rndy = g.m_rndz = 77;
         g.m_count = 7;
       },
       63,
       [](JQUnderAct &g, TRActor &) {
         EXPECT_FLOAT_EQ(g.m_move.m_base.z, 5.0f);
         EXPECT_EQ(g.m_count, 0);
         for (float r : {g.m_rndx, g.m_rndy, g.m_rndz}) {
           EXPECT_GE(r, -50.0f);
           EXPECT_LE(r, 50.0f);
         }
       }},
  });
}

// The leader attack cluster (kinds 6, 8, 9): sight of the leader within
// m_attrange, the chase with 30 frames of lead and its arrival within 6,
// the give-up distances by kind, the swing's end, the point behind the
// leader and the way home.
TEST_F(GuardStates, LeaderClusterTable) {
  auto leaderWasAt = [this](float z) {
    return [this, z](JQUnderAct &, TRActor &) { Obj<TRActor>(50)->m_PosOld.z = z; };
  };
  // The drummer 70 (drum 71, act 72), drumming or not, `count` frames in.
  const std::string dobolok = "      prop JQStageDetentAct.m_dobolok ints 70\n";
  auto drums = [this](int state, int count) {
    return [this, state, count](JQUnderAct &g, TRActor &o) {
      Obj<JQDoboloAct>(72)->m_state = state;
      Obj<JQDoboloAct>(72)->m_count = count;
      g.m_undflags |= JQU_OWNROUTE;
      g.m_kerescou = 5;
      g.m_pathvec = V(0, 0, 150);
      o.m_SpeedMax = 0.1f;
    };
  };
  auto atDrum = [](float x, float z, int left) {
    return [x, z, left](JQUnderAct &g, TRActor &) {
      EXPECT_FLOAT_EQ(g.m_move.m_base.x, x);
      EXPECT_FLOAT_EQ(g.m_move.m_base.y, 10.0f);
      EXPECT_FLOAT_EQ(g.m_move.m_base.z, z);
      EXPECT_EQ(g.m_dobcou, left);
      EXPECT_EQ(g.m_rndx, 0.0f);
      EXPECT_EQ(g.m_rndz, 0.0f);
    };
  };
  auto toDrum = [atDrum](float x, float z, int left) {
    return [x, z, left, atDrum](JQUnderAct &g, TRActor &o) {
      atDrum(x, z, left)(g, o);
      EXPECT_EQ(g.m_undflags & JQU_OWNROUTE, 0);
      EXPECT_FLOAT_EQ(o.m_SpeedMax, 0.1f);
    };
  };
  // The swing ends in the coming frame, the drummer drumming 100 frames in.
  auto swingDrums = [this](JQUnderAct &g, TRActor &) {
    SwingEnds(g);
    Obj<JQDoboloAct>(72)->m_state = 1;
    Obj<JQDoboloAct>(72)->m_count = 100;
  };
  const std::string behind = "      prop JQUnderAct.m_posvec vect 0 0 -3\n";
  Run({
      {"32: the leader at 20", 6, 32, V(0, 0, 0), kFar, V(0, 0, 20), "", nullptr, 33, nullptr},
      {"32: the leader at 20.1", 6, 32, V(0, 0, 0), kFar, V(0, 0, 20.1f), "", nullptr, 32, nullptr},
      {"33: lead of 30 frames, arrival at 6", 9, 33, V(0, 0, -3.5f), kFar, V(0, 0, 10), "", leaderWasAt(10.25f), 34,
       [](JQUnderAct &g, TRActor &o) {
         EXPECT_EQ(g.m_anim, 2);
         EXPECT_EQ(g.m_count, 0);
         EXPECT_FLOAT_EQ(o.m_Speed, 0.1f);
       }},
      {"33: lead of 30 frames, 6.1 short", 9, 33, V(0, 0, -3.6f), kFar, V(0, 0, 10), "", leaderWasAt(10.25f), 33,
       nullptr},
      {"33: kind 9 gives up at 40 from home", 9, 33, V(0, 0, 0), kFar, V(0, 0, 40), "", nullptr, 36, nullptr},
      {"33: kind 9 at 39.9", 9, 33, V(0, 0, 0), kFar, V(0, 0, 39.9f), "", nullptr, 33, nullptr},
      {"33: kind 6 gives up at 20 from home", 6, 33, V(0, 0, 0), kFar, V(0, 0, 20), "", nullptr, 72, nullptr},
      {"33: kind 6 at 19.9", 6, 33, V(0, 0, 0), kFar, V(0, 0, 19.9f), "", nullptr, 33, nullptr},
      {"33: kind 0 out of area 1", 0, 33, V(0, 0, 0), kFar, V(0, 0, 19.9f), "",
       [](JQUnderAct &, TRActor &) { gamestatep->m_zuvoarea = 0; }, 1, nullptr},
      {"34: swing end", 9, 34, V(0, 0, 0), kFar, kLeaderFar, "",
       [](JQUnderAct &g, TRActor &o) {
         SwingEnds(g);
         o.m_SpeedMax = 0.1f;
       },
       35, [](JQUnderAct &, TRActor &o) { EXPECT_FLOAT_EQ(o.m_SpeedMax, 0.4f); }},
      {"34: swinging", 9, 34, V(0, 0, 0), kFar, kLeaderFar, "", [](JQUnderAct &g, TRActor &) { SwingEnds(g, false); },
       34, nullptr},
      {"35: behind the leader within 4", 9, 35, V(0, 0, 3), kFar, V(0, 0, 10), behind,
       [](JQUnderAct &g, TRActor &) { g.m_count = 50; }, 33, [](JQUnderAct &g, TRActor &) { EXPECT_EQ(g.m_count, 0); }},
      {"35: 4.1 short", 9, 35, V(0, 0, 2.9f), kFar, V(0, 0, 10), behind, nullptr, 35, nullptr},
      {"35: count 199 ends the approach", 9, 35, V(0, 0, -20), kFar, V(0, 0, 10), behind,
       [](JQUnderAct &g, TRActor &) { g.m_count = 199; }, 33, nullptr},
      {"35: count 198", 9, 35, V(0, 0, -20), kFar, V(0, 0, 10), behind,
       [](JQUnderAct &g, TRActor &) { g.m_count = 198; }, 35,
       [](JQUnderAct &g, TRActor &) { EXPECT_EQ(g.m_count, 199); }},
      {"35: kind 8 stays out of area 0 within 40", 8, 35, V(0, 0, 31), kFar, V(0, 0, 39.9f), behind,
       [](JQUnderAct &, TRActor &) { gamestatep->m_zuvoarea = 0; }, 35, nullptr},
      {"35: kind 8 at 40 back to its route", 8, 35, V(0, 0, 31), kFar, V(0, 0, 40), behind,
       [](JQUnderAct &, TRActor &) { gamestatep->m_zuvoarea = 0; }, 59,
       [](JQUnderAct &g, TRActor &) { EXPECT_EQ(g.m_point, 3); }},
      {"35: kind 8 in area 1", 8, 35, V(0, 0, 31), kFar, V(0, 0, 20), behind, nullptr, 59,
       [](JQUnderAct &g, TRActor &) { EXPECT_EQ(g.m_point, 3); }},
      {"36: home within 3", 9, 36, V(3, 0, 0), kFar, kLeaderFar, "",
       [](JQUnderAct &, TRActor &o) {
         o.m_Speed = 0.3f;
         o.m_roty = 0.01f;
       },
       32,
       [](JQUnderAct &, TRActor &o) {
         EXPECT_FLOAT_EQ(o.m_Speed, 0.0f);
         EXPECT_FLOAT_EQ(o.m_roty, 0.0f);
       }},
      {"36: 3.1 from home", 9, 36, V(3.1f, 0, 0), kFar, kLeaderFar, "", nullptr, 36, nullptr},
      // kinds 9 and 14: the opening wait
      {"65: at m_optime the second primitive attacks", 9, 65, V(0, -7, 0), kFar, kLeaderFar, "",
       [](JQUnderAct &g, TRActor &) { g.m_count = 49; }, 65,
       [](JQUnderAct &g, TRActor &o) {
         EXPECT_EQ(g.m_count, 50);
         EXPECT_EQ((int32_t)o.GetFirstPrim()->m_AttackGroup, 0);
         EXPECT_EQ((int32_t)o.GetFirstPrim()->GetNext()->m_AttackGroup, 1);
       }},
      {"65: after m_optime down 10 within 3", 9, 65, V(0, -7, 0), kFar, kLeaderFar, "",
       [](JQUnderAct &g, TRActor &) { g.m_count = 50; }, 66,
       [](JQUnderAct &g, TRActor &) {
         EXPECT_EQ(g.m_count, 0);
         EXPECT_FLOAT_EQ(g.m_move.m_base.y, -7.0f);
       }},
      {"65: 3.1 short", 9, 65, V(0, -6.9f, 0), kFar, kLeaderFar, "",
       [](JQUnderAct &g, TRActor &) { g.m_count = 50; }, 65, nullptr},
      {"65: m_optime + 200 ends the sinking", 9, 65, V(0, 0, 0), kFar, kLeaderFar, "",
       [](JQUnderAct &g, TRActor &) {
         g.m_count = 249;
         g.m_point = 5;
       },
       66, [](JQUnderAct &g, TRActor &) { EXPECT_EQ(g.m_point, 0); }},
      {"65: m_optime + 199", 9, 65, V(0, 0, 0), kFar, kLeaderFar, "", [](JQUnderAct &g, TRActor &) { g.m_count = 248; },
       65, nullptr},
      {"65: kind 14 to its hunt", 14, 65, V(0, -7, 0), kFar, kLeaderFar, "",
       [](JQUnderAct &g, TRActor &) { g.m_count = 50; }, 108, nullptr},
      {"66: the last point", 9, 66, V(0, 0, 187), kFar, kLeaderFar, "", [](JQUnderAct &g, TRActor &) { g.m_point = 19; },
       33, nullptr},
      {"66: the next point", 9, 66, V(0, 0, 47), kFar, kLeaderFar, "", [](JQUnderAct &g, TRActor &) { g.m_point = 5; },
       66, [](JQUnderAct &g, TRActor &) { EXPECT_EQ(g.m_point, 6); }},
      // kind 6
      {"69: the leader at 20", 6, 69, V(0, 0, 0), kFar, V(0, 0, 20), "", nullptr, 70, nullptr},
      {"69: the leader at 20.1", 6, 69, V(0, 0, 0), kFar, V(0, 0, 20.1f), "", nullptr, 69, nullptr},
      {"70: the route's end", 6, 70, V(0, 0, 187), kFar, kLeaderFar, "", [](JQUnderAct &g, TRActor &) { g.m_point = 19; },
       33, [](JQUnderAct &g, TRActor &) { EXPECT_EQ(g.m_undflags & JQU_OWNROUTE, 0); }},
      {"70: the next point", 6, 70, V(0, 0, 177), kFar, kLeaderFar, "", [](JQUnderAct &g, TRActor &) { g.m_point = 18; },
       70, [](JQUnderAct &g, TRActor &) { EXPECT_EQ(g.m_point, 19); }},
      {"72: back at the first point", 6, 72, V(0, 0, -3), kFar, kLeaderFar, "",
       [](JQUnderAct &g, TRActor &) { g.m_count = 9; }, 79,
       [](JQUnderAct &g, TRActor &) {
         EXPECT_EQ(g.m_point, 0);
         EXPECT_EQ(g.m_count, 0);
         EXPECT_FLOAT_EQ(g.m_move.m_base.z, -3.0f);
       }},
      {"72: a point back", 6, 72, V(0, 0, 17), kFar, kLeaderFar, "",
       [](JQUnderAct &g, TRActor &) {
         g.m_point = 2;
         g.m_undflags &= ~JQU_OWNROUTE;
       },
       72,
       [](JQUnderAct &g, TRActor &) {
         EXPECT_EQ(g.m_point, 1);
         EXPECT_NE(g.m_undflags & JQU_OWNROUTE, 0);
       }},
      {"79: 900 frames", 6, 79, V(0, 0, 0), kFar, kLeaderFar, "", [](JQUnderAct &g, TRActor &) { g.m_count = 899; }, 69,
       [](JQUnderAct &g, TRActor &) { EXPECT_EQ(g.m_count, 0); }},
      {"79: 899 frames", 6, 79, V(0, 0, 0), kFar, kLeaderFar, "", [](JQUnderAct &g, TRActor &) { g.m_count = 898; }, 79,
       [](JQUnderAct &g, TRActor &) { EXPECT_EQ(g.m_count, 899); }},
      // kind 8
      {"59: the route wraps", 8, 59, V(0, 0, 187), kFar, kLeaderFar, "",
       [](JQUnderAct &g, TRActor &) { g.m_point = 19; }, 59,
       [](JQUnderAct &g, TRActor &) {
         EXPECT_EQ(g.m_point, 0);
         EXPECT_NE(g.m_undflags & JQU_OWNROUTE, 0);
       }},
      {"59: 3.1 short", 8, 59, V(0, 0, 26.9f), kFar, kLeaderFar, "", [](JQUnderAct &g, TRActor &) { g.m_point = 3; }, 60,
       nullptr},
      {"59: a point reached", 8, 59, V(0, 0, 27.1f), kFar, kLeaderFar, "", [](JQUnderAct &g, TRActor &) { g.m_point = 3; },
       59, [](JQUnderAct &g, TRActor &) { EXPECT_EQ(g.m_point, 4); }},
      {"59: the player within 6 in area 0", 8, 59, V(0, 0, 50), V(0, 6, 50), kLeaderFar, "",
       [](JQUnderAct &, TRActor &) { gamestatep->m_zuvoarea = 0; }, 5,
       [](JQUnderAct &g, TRActor &o) {
         EXPECT_FLOAT_EQ(g.m_move.m_base.z, 50.0f);
         EXPECT_FLOAT_EQ(o.m_SpeedMax, 0.4f);
         EXPECT_EQ(g.m_undflags & JQU_OWNROUTE, 0);
       }},
      {"59: the player within 6 in area 1", 8, 59, V(0, 0, 50), V(0, 6, 50), kLeaderFar, "", nullptr, 60, nullptr},
      {"59: the leader within 4", 8, 59, V(0, 0, 50), kFar, V(0, 4, 50), "", nullptr, 33,
       [](JQUnderAct &g, TRActor &) { EXPECT_FLOAT_EQ(g.m_move.m_base.z, 50.0f); }},
      {"63: the 600th search frame", 8, 63, V(0, 0, 0), kFar, kLeaderFar, "",
       [](JQUnderAct &g, TRActor &) { g.m_kerescou = 599; }, 59,
       [](JQUnderAct &, TRActor &o) { EXPECT_FLOAT_EQ(o.m_SpeedMax, 0.3f); }},
      {"63: the 599th", 8, 63, V(0, 0, 0), kFar, kLeaderFar, "", [](JQUnderAct &g, TRActor &) { g.m_kerescou = 598; }, 63,
       [](JQUnderAct &g, TRActor &) { EXPECT_EQ(g.m_kerescou, 599); }},
      {"63: the player within 6", 8, 63, V(0, 0, 0), V(0, 6, 0), kLeaderFar, "", nullptr, 5, nullptr},
      // kind 8 and the drummers: one drumming within m_attrange draws the
      // guard to 10 above it for the frames the drum has left (the drum,
      // ahead of the guard in the world, has counted this frame already)
      {"60: a drummer drums 19.9 away", 8, 60, V(0, 0, 50), kFar, kLeaderFar, "", drums(1, 100), 68,
       toDrum(19.9f, 50, 799), 10, true, "", true, Drummer(70, 19.9f, 0, 50), dobolok},
      {"60: a drummer drums 20.1 away", 8, 60, V(0, 0, 50), kFar, kLeaderFar, "", drums(1, 100), 60, nullptr, 10, true,
       "", true, Drummer(70, 20.1f, 0, 50), dobolok},
      {"60: a drummer at rest 10 away", 8, 60, V(0, 0, 50), kFar, kLeaderFar, "", drums(0, 100), 60, nullptr, 10, true,
       "", true, Drummer(70, 10, 0, 50), dobolok},
      {"63: a drummer drums 10 away", 8, 63, V(0, 0, 0), kFar, kLeaderFar, "", drums(1, 600), 68,
       [](JQUnderAct &g, TRActor &o) {
         EXPECT_FLOAT_EQ(g.m_move.m_base.x, 10.0f);
         EXPECT_FLOAT_EQ(g.m_move.m_base.y, 10.0f);
         EXPECT_EQ(g.m_dobcou, 299);
         EXPECT_EQ(g.m_kerescou, 5);  // no search frame counted
         EXPECT_FLOAT_EQ(o.m_SpeedMax, 0.1f);
       },
       10, true, "", true, Drummer(70, 10, 0, 0), dobolok},
      // the drummer test of the idle guard's and the door guard's states:
      // within 60 (kind 8 within m_attrange); after the swing within
      // m_attrange
      {"3: kind 0, a drummer drums 59.9 away", 0, 3, V(0, 0, 0), kFar, kLeaderFar, "", drums(1, 100), 68,
       atDrum(59.9f, 0, 799), 10, true, "", true, Drummer(70, 59.9f, 0, 0), dobolok},
      {"3: kind 0, a drummer drums 60.1 away", 0, 3, V(0, 0, 0), kFar, kLeaderFar, "", drums(1, 100), 3, nullptr, 10,
       true, "", true, Drummer(70, 60.1f, 0, 0), dobolok},
      {"3: kind 8, a drummer drums 19.9 away", 8, 3, V(0, 0, 0), kFar, kLeaderFar, "", drums(1, 100), 68,
       atDrum(19.9f, 0, 799), 10, true, "", true, Drummer(70, 19.9f, 0, 0), dobolok},
      {"3: kind 8, a drummer drums 20.1 away", 8, 3, V(0, 0, 0), kFar, kLeaderFar, "", drums(1, 100), 3, nullptr, 10,
       true, "", true, Drummer(70, 20.1f, 0, 0), dobolok},
      {"4: kind 0 after the swing, a drummer 19.9 away", 0, 4, V(0, 0, 0), kFar, kLeaderFar, "", swingDrums, 68,
       atDrum(19.9f, 0, 799), 10, true, "", true, Drummer(70, 19.9f, 0, 0), dobolok},
      {"4: kind 0 after the swing, a drummer 20.1 away", 0, 4, V(0, 0, 0), kFar, kLeaderFar, "", swingDrums, 5,
       nullptr, 10, true, "", true, Drummer(70, 20.1f, 0, 0), dobolok},
      {"4: kind 8 after the swing, a drummer 19.9 away", 8, 4, V(0, 0, 0), kFar, kLeaderFar, "", swingDrums, 68,
       atDrum(19.9f, 0, 799), 10, true, "", true, Drummer(70, 19.9f, 0, 0), dobolok},
      {"2: kind 1, a drummer drums 59.9 away", 1, 2, V(0, 0, 0), kFar, kLeaderFar, "", drums(1, 100), 68,
       atDrum(59.9f, 0, 799), 10, true, "", true, Drummer(70, 59.9f, 0, 0), dobolok},
      {"2: kind 1, a drummer drums 60.1 away", 1, 2, V(0, 0, 0), kFar, kLeaderFar, "", drums(1, 100), 2, nullptr, 10,
       true, "", true, Drummer(70, 60.1f, 0, 0), dobolok},
      // the route steps short of their points
      {"66: 3.1 short", 9, 66, V(0, 0, 46.9f), kFar, kLeaderFar, "", [](JQUnderAct &g, TRActor &) { g.m_point = 5; },
       67, [](JQUnderAct &g, TRActor &) { EXPECT_EQ(g.m_point, 5); }},
      {"70: 3.1 short", 6, 70, V(0, 0, 176.9f), kFar, kLeaderFar, "",
       [](JQUnderAct &g, TRActor &) { g.m_point = 18; }, 71,
       [](JQUnderAct &g, TRActor &) { EXPECT_EQ(g.m_point, 18); }},
      {"72: 3.1 short", 6, 72, V(0, 0, 16.9f), kFar, kLeaderFar, "", [](JQUnderAct &g, TRActor &) { g.m_point = 2; },
       73, [](JQUnderAct &g, TRActor &) { EXPECT_EQ(g.m_point, 2); }},
  });
}

// The leave checks of the chase states run in every frame, the arrival's
// frame included, and win over the arrival: the chase of the leader (33)
// and the point behind it (35) give up by kind (kind 0 by its return check,
// kind 6 at m_attrange, kind 8 back to its route, others at twice
// m_attrange); the idle guard's approach (5) has its return check; the room
// guard (40) that arrives at the player decides by the box and the door.
TEST_F(GuardStates, LeaveChecksRunInTheArrivalFrame) {
  auto area0 = [](JQUnderAct &, TRActor &) { gamestatep->m_zuvoarea = 0; };
  auto door = [](JQUnderAct &g, TRActor &) { g.m_doorpos = V(30, 0, 0); };
  auto swung = [](JQUnderAct &g, TRActor &) { EXPECT_EQ(g.m_anim, 2); };
  auto point = [](int i) { return [i](JQUnderAct &g, TRActor &) { EXPECT_EQ(g.m_point, i); }; };
  auto lunged = [](JQUnderAct &g, TRActor &) { EXPECT_EQ(g.m_tracecou, 25); };
  const std::string behind = "      prop JQUnderAct.m_posvec vect 0 0 -3\n";
  Run({
      {"33: kind 9 arrives, the leader 40 from home", 9, 33, V(0, 0, 38), kFar, V(0, 0, 40), "", nullptr, 36, swung},
      {"33: kind 9 arrives, the leader 39.9 from home", 9, 33, V(0, 0, 37.9f), kFar, V(0, 0, 39.9f), "", nullptr, 34,
       swung},
      {"33: kind 6 arrives, the leader 20 from home", 6, 33, V(0, 0, 18), kFar, V(0, 0, 20), "", nullptr, 72, nullptr},
      {"33: kind 6 arrives, the leader 19.9 from home", 6, 33, V(0, 0, 17.9f), kFar, V(0, 0, 19.9f), "", nullptr, 34,
       nullptr},
      {"33: kind 0 arrives out of area 1", 0, 33, V(0, 0, 8), kFar, V(0, 0, 10), "", area0, 1, nullptr},
      {"33: kind 0 arrives 40 from home", 0, 33, V(0, 0, 40), kFar, V(0, 0, 42), "", nullptr, 1, nullptr},
      {"33: kind 0 arrives in area 1 near home", 0, 33, V(0, 0, 8), kFar, V(0, 0, 10), "", nullptr, 34, nullptr},
      {"35: kind 9 arrives, the leader 40 from home", 9, 35, V(0, 0, 36), kFar, V(0, 0, 40), behind, nullptr, 36,
       nullptr},
      {"35: kind 9 arrives, the leader 39.9 from home", 9, 35, V(0, 0, 35.9f), kFar, V(0, 0, 39.9f), behind, nullptr,
       33, nullptr},
      {"35: kind 0 arrives out of area 1", 0, 35, V(0, 0, 6), kFar, V(0, 0, 10), behind, area0, 1, nullptr},
      {"35: kind 8 arrives in area 1: its route", 8, 35, V(0, 0, 16), kFar, V(0, 0, 20), behind, nullptr, 59,
       point(2)},
      {"35: kind 8 arrives in area 0 within 40", 8, 35, V(0, 0, 16), kFar, V(0, 0, 20), behind, area0, 33, nullptr},
      {"5: kind 0 arrives out of area 1", 0, 5, V(0, 0, 4), V(0, 0, 5), kLeaderFar, "", area0, 1, nullptr},
      {"5: kind 0 arrives 40 from home", 0, 5, V(40, 0, 0), V(40, 0, 1), kLeaderFar, "", nullptr, 1, nullptr},
      {"5: kind 0 arrives near home in area 1", 0, 5, V(0, 0, 4), V(0, 0, 5), kLeaderFar, "", nullptr, 3, nullptr},
      {"5: kind 3 arrives 40 from home", 3, 5, V(40, 0, 0), V(40, 0, 1), kLeaderFar, "", nullptr, 3, nullptr},
      {"40: arrives outside its room, the player inside", 7, 40, V(0, 0, 12), V(0, 0, 9), kLeaderFar, "", door, 39,
       lunged},
      {"40: arrives outside, the player outside and far from the door", 7, 40, V(-15, 0, 0), V(-15, 0, 3),
       kLeaderFar, "", door, 39, nullptr},
      {"40: arrives inside, the player outside 18 from the door", 7, 40, V(8, 0, 0), V(12, 0, 0), kLeaderFar, "",
       door, 38, nullptr},
      {"40: arrives inside, the player outside 20.1 from the door", 7, 40, V(8, 0, 0), V(12, 0, 0), kLeaderFar, "",
       [](JQUnderAct &g, TRActor &) { g.m_doorpos = V(12, 0, -20.1f); }, 37,
       [](JQUnderAct &g, TRActor &) { EXPECT_NE(g.m_undflags & JQU_OWNROUTE, 0); }},
      {"40: arrives, both inside", 7, 40, V(0, 0, 5), V(0, 0, 8), kLeaderFar, "", door, 41, lunged},
  });
}

// The search (kind 8, state 63) plays its m_soundsonar brick in every frame
// whose count, after the frame's step, is 1 modulo 64: at counts 1, 65, 129
// and so on; a sighting leaves the count as it was (and plays at a count of 1).
TEST_F(GuardStates, SearchSoundEverySixtyFourFrames) {
  const std::string sound =
      "  child VKSound 76\n    flags 0x12\n    prop VKSound.m_SfxID resource GSFX \"search\" \"\"\n"
      "    prop VKSound.m_Range real 1000\n  end\n";
  const std::string props = "      prop JQUnderAct.m_soundsonar id 76\n";
  auto count = [this](int c) {
    return [this, c](JQUnderAct &g, TRActor &) {
      g.m_kerescou = c;
      voices.log.clear();
    };
  };
  auto plays = [this](int n, int after) {
    return [this, n, after](JQUnderAct &g, TRActor &) {
      EXPECT_EQ(g.m_kerescou, after);
      EXPECT_EQ(std::count(voices.log.begin(), voices.log.end(), "play search loop 0"), n) << "count " << after;
    };
  };
  std::vector<StateRow> rows;
  // The count before the frame and whether the sound plays.
  const int counts[][2] = {{0, 1},   {1, 0},   {63, 0},  {64, 1},  {65, 0},
                           {127, 0}, {128, 1}, {192, 1}, {575, 0}, {576, 1}};
  for (const auto &c : counts)
    rows.push_back({"63: the search count", 8, 63, V(0, 0, 0), kFar, kLeaderFar, props, count(c[0]), 63,
                    plays(c[1], c[0] + 1), 10, false, "", true, sound});
  rows.push_back({"63: the player sighted at count 1", 8, 63, V(0, 0, 0), V(0, 6, 0), kLeaderFar, props, count(1), 5,
                  plays(1, 1), 10, false, "", true, sound});
  rows.push_back({"63: the player sighted at count 2", 8, 63, V(0, 0, 0), V(0, 6, 0), kLeaderFar, props, count(2), 5,
                  plays(0, 2), 10, false, "", true, sound});
  Run(rows);
}

// The attack's arrivals and the search walk: the kind-0 guard reaches its
// aimed player (arrival 5: the move arrives within twice that; an
// invisible player is aimed at with the guard's offsets added) and starts
// its swing (4); the approach behind the
// player (5) that arrives at an invisible player draws fresh offsets within
// half of "m_invmod" either way, at a visible one keeps them at 0; the
// search (63) draws new offsets of up to 50 each way when it reaches home
// plus its offsets (arrival 1.5: within 3) and keeps them short of it; the
// leader seen there calls the guard to it (33).
TEST_F(GuardStates, AttackArrivalsAndTheSearchWalk) {
  auto swung = [](JQUnderAct &g, TRActor &) {
    EXPECT_EQ(g.m_anim, 2);
    EXPECT_EQ(g.m_count, 0);
  };
  auto invisible = [this](JQUnderAct &g, TRActor &) {
    Obj<TRActor>(10)->m_Invisible = 1;
    g.m_count = 7;
  };
  auto within = [](float half) {
    return [half](JQUnderAct &g, TRActor &) {
      for (float r : {g.m_rndx, g.m_rndy, g.m_rndz}) {
        EXPECT_GE(r, -half);
        EXPECT_LE(r, half);
      }
      EXPECT_NE(std::fabs(g.m_rndx) + std::fabs(g.m_rndy) + std::fabs(g.m_rndz), 0.0f);
      EXPECT_EQ(g.m_count, 0);
    };
  };
  auto zero = [](JQUnderAct &g, TRActor &) {
    EXPECT_EQ(g.m_rndx, 0.0f);
    EXPECT_EQ(g.m_rndy, 0.0f);
    EXPECT_EQ(g.m_rndz, 0.0f);
  };
  auto offset = [](JQUnderAct &g, TRActor &) { g.m_rndx = 30; };
  auto kept = [](JQUnderAct &g, TRActor &) {
    EXPECT_EQ(g.m_rndx, 30.0f);
    EXPECT_EQ(g.m_rndy, 0.0f);
  };
  const std::string invmod = "      prop JQUnderAct.m_invmod real 8\n";
  Run({
      {"3: the aimed player 9.9 away", 0, 3, V(0, 0, 0), V(0, 0, 9.9f), kLeaderFar, "", nullptr, 4, swung},
      {"3: the aimed player 10.1 away", 0, 3, V(0, 0, 0), V(0, 0, 10.1f), kLeaderFar, "", nullptr, 3, nullptr},
      {"3: an invisible player 20 away, aimed at its offset 10.5 short", 0, 3, V(0, 0, 0), V(0, 0, 20), kLeaderFar, "",
       [this](JQUnderAct &g, TRActor &) {
         Obj<TRActor>(10)->m_Invisible = 1;
         g.m_rndz = -10.5f;
       },
       4, swung},
      {"3: a visible player 9.9 away, the offset not taken", 0, 3, V(0, 0, 0), V(0, 0, 9.9f), kLeaderFar, "",
       [](JQUnderAct &g, TRActor &) { g.m_rndz = 10.5f; }, 4, swung},
      {"5: arrives at an invisible player", 0, 5, V(0, 0, 4), V(0, 0, 5), kLeaderFar, invmod, invisible, 3,
       within(4)},
      {"5: arrives at a visible player", 0, 5, V(0, 0, 4), V(0, 0, 5), kLeaderFar, invmod, nullptr, 3, zero},
      {"63: at home plus its offsets", 8, 63, V(0, 0, 0), kFar, kLeaderFar, "",
       [](JQUnderAct &g, TRActor &) { g.m_count = 7; }, 63, within(50)},
      {"63: 30 short of them", 8, 63, V(0, 0, 0), kFar, kLeaderFar, "", offset, 63, kept},
      {"63: at home plus an offset of 2", 8, 63, V(2, 0, 0), kFar, kLeaderFar, "",
       [](JQUnderAct &g, TRActor &) {
         g.m_rndx = 2;
         g.m_count = 7;
       },
       63, within(50)},
      {"63: 3.2 short of it", 8, 63, V(0, 0, 0), kFar, kLeaderFar, "",
       [](JQUnderAct &g, TRActor &) { g.m_rndx = 3.2f; }, 63,
       [](JQUnderAct &g, TRActor &) { EXPECT_EQ(g.m_rndx, 3.2f); }},
      {"63: the leader within 4", 8, 63, V(0, 0, 0), kFar, V(0, 3, 0), "", nullptr, 33, nullptr},
  });
}

// Kind 1, the door guard (its post, the runs to the switch and the swing
// that must change the switch; a timed run activates the brick the game
// state names by m_beuszik), and kind 2 (out to its point when the switch
// is on, then back home and deactivated).
TEST_F(GuardStates, DoorGuardTable) {
  // The brick 75 (kept off) that a timed run activates.
  const std::string beuszik = "    prop JQGameState.m_beuszik id 75\n";
  const std::string kBeuszik = "  child VKBrick 75\n    flags 0x10\n  end\n";
  auto beuszikOff = [this](JQUnderAct &, TRActor &) { EXPECT_FALSE(Obj<VKBrick>(75)->IsOnFlag(VKF_ACTIVE)); };
  auto sw = [this](int on) { return [this, on](JQUnderAct &, TRActor &) { Obj<JQSwitchKAct>(41)->m_state = on; }; };
  auto swIs = [this](int on) {
    return [this, on](JQUnderAct &, TRActor &) { EXPECT_EQ(Obj<JQSwitchKAct>(41)->m_state, on); };
  };
  Run({
      {"2: the switch found on", 1, 2, V(0, 0, -20), kFar, kLeaderFar, "",
       [this](JQUnderAct &g, TRActor &) {
         Obj<JQSwitchKAct>(41)->m_state = 1;
         g.m_undflags |= JQU_TIMEDRUN;
         g.m_waitopen = 0;
       },
       10,
       [this](JQUnderAct &g, TRActor &o) {
         EXPECT_EQ(g.m_undflags & JQU_TIMEDRUN, 0);
         EXPECT_FLOAT_EQ(o.m_SpeedMax, 0.4f);
         EXPECT_FALSE(Obj<VKBrick>(75)->IsOnFlag(VKF_ACTIVE));
       },
       10, false, beuszik, true, kBeuszik},
      {"2: the switch on, m_waitopen 1 counted down first", 1, 2, V(0, 0, -20), kFar, kLeaderFar, "",
       [this](JQUnderAct &g, TRActor &) {
         Obj<JQSwitchKAct>(41)->m_state = 1;
         g.m_waitopen = 1;
       },
       10, nullptr},
      {"2: the switch on, m_waitopen 2", 1, 2, V(0, 0, -20), kFar, kLeaderFar, "",
       [this](JQUnderAct &g, TRActor &) {
         Obj<JQSwitchKAct>(41)->m_state = 1;
         g.m_waitopen = 2;
         gamestatep->m_alert = 600;
       },
       2, [](JQUnderAct &g, TRActor &) { EXPECT_EQ(g.m_waitopen, 1); }},
      {"2: the timer runs out", 1, 2, V(0, 0, -20), kFar, kLeaderFar, "",
       [](JQUnderAct &g, TRActor &) {
         g.m_timetoopen = 1;
         g.m_count = 7;
       },
       10,
       [this](JQUnderAct &g, TRActor &) {
         EXPECT_NE(g.m_undflags & JQU_TIMEDRUN, 0);
         EXPECT_EQ(g.m_count, 0);
         EXPECT_EQ(g.m_waitopen, 300);
         EXPECT_GE(g.m_timetoopen, 38);  // 50 + r % 25 - 12
         EXPECT_LE(g.m_timetoopen, 62);
         EXPECT_TRUE(Obj<VKBrick>(75)->IsOnFlag(VKF_ACTIVE)) << "the brick named by m_beuszik";
       },
       10, false, beuszik, true, kBeuszik},
      {"2: the timer runs out, no brick named", 1, 2, V(0, 0, -20), kFar, kLeaderFar, "",
       [](JQUnderAct &g, TRActor &) { g.m_timetoopen = 1; }, 10,
       [](JQUnderAct &g, TRActor &) { EXPECT_NE(g.m_undflags & JQU_TIMEDRUN, 0); }},
      {"2: the player within 20 raises the alarm", 1, 2, V(0, 0, -20), V(0, 20, -20), kLeaderFar, "", nullptr, 2,
       [](JQUnderAct &, TRActor &) { EXPECT_EQ((int)gamestatep->m_alert, 600); }},
      {"2: the player at 20.1", 1, 2, V(0, 0, -20), V(0, 20.1f, -20), kLeaderFar, "", nullptr, 2,
       [](JQUnderAct &, TRActor &) { EXPECT_EQ((int)gamestatep->m_alert, 0); }},
      {"2: wanders about its post", 1, 2, V(0, 0, 0), kFar, kLeaderFar, "", nullptr, 2,
       [](JQUnderAct &g, TRActor &) {
         for (float r : {g.m_rndx, g.m_rndy, g.m_rndz}) {
           EXPECT_GE(r, -8.0f);
           EXPECT_LE(r, 8.0f);
         }
         EXPECT_NE(std::fabs(g.m_rndx) + std::fabs(g.m_rndy) + std::fabs(g.m_rndz), 0.0f);
       }},
      {"2: the timer at 2", 1, 2, V(0, 0, -20), kFar, kLeaderFar, "",
       [](JQUnderAct &g, TRActor &) { g.m_timetoopen = 2; }, 2,
       [](JQUnderAct &g, TRActor &) { EXPECT_EQ(g.m_timetoopen, 1); }},
      {"2: no timed run during an alarm", 1, 2, V(0, 0, -20), kFar, kLeaderFar, "",
       [](JQUnderAct &g, TRActor &) {
         g.m_timetoopen = 0;
         gamestatep->m_alert = 600;
       },
       2, beuszikOff, 10, false, beuszik, true, kBeuszik},
      {"10: the operating point within 4", 1, 10, V(1, 0, 0), kFar, kLeaderFar, "",
       [](JQUnderAct &g, TRActor &) { g.m_count = 5; }, 8, [](JQUnderAct &g, TRActor &) { EXPECT_EQ(g.m_count, 0); }},
      {"10: 4.1 short", 1, 10, V(0.9f, 0, 0), kFar, kLeaderFar, "", nullptr, 10, nullptr},
      {"8: the switch within 12", 1, 8, V(-4, 0, 0), kFar, kLeaderFar, "",
       [](JQUnderAct &g, TRActor &o) {
         g.m_undflags |= JQU_HIT;
         o.m_roty = 0.01f;
       },
       9,
       [](JQUnderAct &g, TRActor &o) {
         EXPECT_EQ(g.m_anim, 2);
         EXPECT_EQ(g.m_undflags & JQU_HIT, 0);
         EXPECT_FLOAT_EQ(o.m_roty, 0.0f);
       }},
      {"8: 12.1 short", 1, 8, V(-4.1f, 0, 0), kFar, kLeaderFar, "", nullptr, 8, nullptr},
      {"9: the switch within 2 is charged", 1, 9, V(6, 0, 0), kFar, kLeaderFar, "",
       [this](JQUnderAct &g, TRActor &) {
         Obj<JQSwitchKAct>(41)->m_state = 1;
         SwingEnds(g, false);
       },
       9, swIs(0)},
      {"9: the switch at 2.1", 1, 9, V(5.9f, 0, 0), kFar, kLeaderFar, "",
       [this](JQUnderAct &g, TRActor &) {
         Obj<JQSwitchKAct>(41)->m_state = 1;
         SwingEnds(g, false);
       },
       9, swIs(1)},
      {"9: switched off by a closing run", 1, 9, V(0, 0, -20), kFar, kLeaderFar, "",
       [](JQUnderAct &g, TRActor &) { SwingEnds(g); }, 2,
       [](JQUnderAct &, TRActor &o) { EXPECT_FLOAT_EQ(o.m_SpeedMax, 0.2f); }},
      {"9: still on after a closing run", 1, 9, V(0, 0, -20), kFar, kLeaderFar, "",
       [this](JQUnderAct &g, TRActor &) {
         SwingEnds(g);
         Obj<JQSwitchKAct>(41)->m_state = 1;
       },
       10, nullptr},
      {"9: on after a timed run, in an alarm", 1, 9, V(0, 0, -20), kFar, kLeaderFar, "",
       [this](JQUnderAct &g, TRActor &o) {
         SwingEnds(g);
         Obj<JQSwitchKAct>(41)->m_state = 1;
         g.m_undflags |= JQU_TIMEDRUN;
         gamestatep->m_alert = 600;
         o.m_SpeedMax = 0.33f;
       },
       2, [](JQUnderAct &, TRActor &o) { EXPECT_FLOAT_EQ(o.m_SpeedMax, 0.33f); }},
      {"9: off after a timed run", 1, 9, V(0, 0, -20), kFar, kLeaderFar, "",
       [](JQUnderAct &g, TRActor &) {
         SwingEnds(g);
         g.m_undflags |= JQU_TIMEDRUN;
       },
       10, nullptr},
      {"11: the switch on", 2, 11, V(0, 0, 0), kFar, kLeaderFar, "", sw(1), 12, nullptr},
      {"11: the switch off", 2, 11, V(0, 0, 0), kFar, kLeaderFar, "", sw(0), 11, nullptr},
      {"12: its point within 3", 2, 12, V(0, 0, 8), kFar, kLeaderFar, "      prop JQUnderAct.m_posvec vect 0 0 5\n",
       [](JQUnderAct &, TRActor &o) { o.m_Speed = 0.2f; }, 11,
       [](JQUnderAct &, TRActor &o) {
         EXPECT_FLOAT_EQ(o.m_Pos.z, 0.0f);
         EXPECT_FLOAT_EQ(o.m_Speed, 0.0f);
         EXPECT_FALSE(o.IsOnFlag(VKF_ACTIVE));
       },
       10, false, "", true, "", "", true},
      {"12: 3.1 short", 2, 12, V(0, 0, 8.1f), kFar, kLeaderFar, "      prop JQUnderAct.m_posvec vect 0 0 5\n", nullptr,
       12, nullptr},
  });
}

// Kind 3, the route patrol: the points walked on and back (arrival within
// 3), the sighting within 6, the attack's arrival within 8, the swing's
// end by the nearest point (squared m_attrange) and the player's distance,
// the cut six points along the route and the way back to it.
TEST_F(GuardStates, PatrolTable) {
  auto point = [](int p) { return [p](JQUnderAct &g, TRActor &) { g.m_point = p; }; };
  auto pointIs = [](int p) { return [p](JQUnderAct &g, TRActor &) { EXPECT_EQ(g.m_point, p); }; };
  auto swingEnds = [](JQUnderAct &g, TRActor &) { SwingEnds(g); };
  auto cut = [](float z) {
    return [z](JQUnderAct &g, TRActor &) {
      EXPECT_FLOAT_EQ(g.m_pathvec.z, z);
      EXPECT_EQ(g.m_point, 5);
    };
  };
  Run({
      {"44: a point reached", 3, 44, V(0, 0, 7), kFar, kLeaderFar, "", point(1), 44, pointIs(2)},
      {"44: 3.1 short", 3, 44, V(0, 0, 6.9f), kFar, kLeaderFar, "", point(1), 45, pointIs(1)},
      {"44: the last point", 3, 44, V(0, 0, 187), kFar, kLeaderFar, "", point(19), 46,
       [](JQUnderAct &g, TRActor &o) {
         EXPECT_EQ(g.m_point, 19);
         EXPECT_FLOAT_EQ(o.m_SpeedMax, 0.2f);
       }},
      {"44: the player within 6", 3, 44, V(0, 0, 50), V(0, 6, 50), kLeaderFar, "", point(1), 48,
       [](JQUnderAct &, TRActor &o) { EXPECT_FLOAT_EQ(o.m_SpeedMax, 0.4f); }},
      {"44: the player at 6.1 above", 3, 44, V(0, 0, 50), V(0, 6.1f, 50), kLeaderFar, "", point(1), 45, nullptr},
      {"46: back at the first point", 3, 46, V(0, 0, -3), kFar, kLeaderFar, "", point(0), 44,
       [](JQUnderAct &g, TRActor &o) {
         EXPECT_EQ(g.m_point, 0);
         EXPECT_FLOAT_EQ(o.m_SpeedMax, 0.2f);
       }},
      {"46: a point back", 3, 46, V(0, 0, 13), kFar, kLeaderFar, "", point(1), 46, pointIs(0)},
      {"46: 3.1 short", 3, 46, V(0, 0, 13.1f), kFar, kLeaderFar, "", point(1), 47, pointIs(1)},
      {"46: the player within 6", 3, 46, V(0, 0, 50), V(0, 6, 50), kLeaderFar, "", point(1), 48, nullptr},
      {"48: the player within 8", 3, 48, V(0, 0, 50), V(0, 8, 50), kLeaderFar, "",
       [](JQUnderAct &g, TRActor &) { g.m_count = 9; }, 49,
       [](JQUnderAct &g, TRActor &) {
         EXPECT_EQ(g.m_count, 0);
         EXPECT_EQ(g.m_anim, 2);
       }},
      {"48: at 8.1", 3, 48, V(0, 0, 50), V(0, 8.1f, 50), kLeaderFar, "", nullptr, 48, nullptr},
      {"48: the 200th frame", 3, 48, V(0, 0, 50), kFar, kLeaderFar, "", [](JQUnderAct &g, TRActor &) { g.m_count = 199; },
       49, nullptr},
      {"49: near the route and the player", 3, 49, V(20, 0, 40), V(20, 20, 40), kLeaderFar, "", swingEnds, 50,
       [](JQUnderAct &, TRActor &o) { EXPECT_FLOAT_EQ(o.m_SpeedMax, 0.4f); }},
      {"49: farther than m_attrange from the route", 3, 49, V(20.1f, 0, 40), V(20.1f, 20, 40), kLeaderFar, "",
       swingEnds, 52,
       [](JQUnderAct &g, TRActor &o) {
         EXPECT_EQ(g.m_point, 4);
         EXPECT_FLOAT_EQ(o.m_SpeedMax, 0.2f);
       }},
      {"49: the player farther than m_attrange", 3, 49, V(20, 0, 40), V(20, 20.1f, 40), kLeaderFar, "", swingEnds, 52,
       pointIs(4)},
      {"50: six points on", 3, 50, V(0, 0, 0), V(0, 3, 10), kLeaderFar, "", point(5), 51, cut(70)},
      {"50: the last point at most", 3, 50, V(0, 0, 0), V(0, 3, 180), kLeaderFar, "", point(5), 51, cut(190)},
      {"50: behind: six points back", 3, 50, V(0, 0, 145), V(0, 3, 80), kLeaderFar, "", point(5), 51, cut(20)},
      {"50: behind: the first point at least", 3, 50, V(0, 0, 80), V(0, 3, 10), kLeaderFar, "", point(5), 51, cut(0)},
      {"50: six on from point 12", 3, 50, V(0, 0, 0), V(0, 3, 120), kLeaderFar, "", point(5), 51, cut(180)},
      {"50: behind: six back from point 7", 3, 50, V(0, 0, 135), V(0, 3, 70), kLeaderFar, "", point(5), 51, cut(10)},
      {"51: arrived, the player near", 3, 51, V(0, 0, 27), V(0, 20, 27), kLeaderFar, "",
       [](JQUnderAct &g, TRActor &) { g.m_pathvec = V(0, 0, 30); }, 48, nullptr},
      {"51: arrived, the player gone", 3, 51, V(0, 0, 27), V(0, 20.1f, 27), kLeaderFar, "",
       [](JQUnderAct &g, TRActor &) { g.m_pathvec = V(0, 0, 30); }, 52,
       [](JQUnderAct &g, TRActor &o) {
         EXPECT_EQ(g.m_point, 3);
         EXPECT_FLOAT_EQ(o.m_SpeedMax, 0.2f);
       }},
      {"51: 3.1 short", 3, 51, V(0, 0, 26.9f), V(0, 20, 27), kLeaderFar, "",
       [](JQUnderAct &g, TRActor &) { g.m_pathvec = V(0, 0, 30); }, 51, nullptr},
      {"52: back on the route", 3, 52, V(0, 0, 27), kFar, kLeaderFar, "", point(3), 44, pointIs(4)},
      {"52: back at its end", 3, 52, V(0, 0, 187), kFar, kLeaderFar, "", point(19), 46, pointIs(19)},
      {"52: 3.1 short", 3, 52, V(0, 0, 26.9f), kFar, kLeaderFar, "", point(3), 53, pointIs(3)},
  });
}

// Kind 4, the leader: its way back on the detention stage (arrival within
// 6 or 1800 frames), its placing at the door, its leaving route; on the
// route stage its walk (braking, the stops at points 2 and past the end,
// the speeds by point), the way back to points 2, 11 and 19, the wait, the
// warning shots every 30 frames, five of them, and the speech 60 frames on.
TEST_F(GuardStates, LeaderTable) {
  // The game state's children 71 to 73, the third (the meeting point) at z.
  auto meeting = [](float z) {
    std::string c;
    for (int k = 0; k < 3; k++)
      c += "    child VKBrick " + I(71 + k) + "\n      flags 0x12\n      prop VKBrick.mtx at 0 0 " +
           N(k == 2 ? z : 0) + "\n    end\n";
    return c;
  };
  auto point = [](int p) { return [p](JQUnderAct &g, TRActor &) { g.m_point = p; }; };
  auto count = [](int c) { return [c](JQUnderAct &g, TRActor &) { g.m_count = c; }; };
  auto countIs = [](int c) { return [c](JQUnderAct &g, TRActor &) { EXPECT_EQ(g.m_count, c); }; };
  auto pointSpeed = [](int p, float v) {
    return [p, v](JQUnderAct &g, TRActor &o) {
      EXPECT_EQ(g.m_point, p);
      EXPECT_FLOAT_EQ(o.m_SpeedMax, v);
    };
  };
  std::vector<StateRow> rows = {
      {"56: the meeting point within 80, first time", 4, 56, V(0, 0, 0), kFar, kLeaderFar, "",
       [](JQUnderAct &g, TRActor &) {
         g.m_point = 5;
         trZuvoAct->m_SongsFriends = 0;
         trZuvoAct->m_SonarType = 0;
       },
       90,
       [](JQUnderAct &g, TRActor &o) {
         EXPECT_EQ(g.m_sonaroldstate, 119);
         EXPECT_EQ(g.m_point, 0);
         EXPECT_FLOAT_EQ(o.m_SpeedMax, 0.8f);
         EXPECT_EQ((int32_t)gamestatep->m_flags & 0x240, 0x240);
         EXPECT_EQ((int32_t)trZuvoAct->m_SongsFriends, 0x20000000);
         EXPECT_EQ((int32_t)trZuvoAct->m_SonarType, 5);
       },
       10, false, meeting(80)},
      {"56: later times", 4, 56, V(0, 0, 0), kFar, kLeaderFar, "",
       [](JQUnderAct &, TRActor &) {
         gamestatep->m_flags = 0x80 | 0x40;
         trZuvoAct->m_SongsFriends = 0;
       },
       90,
       [](JQUnderAct &g, TRActor &) {
         EXPECT_EQ(g.m_sonaroldstate, 119);
         EXPECT_EQ((int32_t)trZuvoAct->m_SongsFriends, 0);
       },
       10, false, meeting(80)},
      {"56: the meeting point at 80.1", 4, 56, V(0, 0, 0), kFar, kLeaderFar, "", nullptr, 56,
       [](JQUnderAct &, TRActor &) { EXPECT_EQ((int32_t)gamestatep->m_flags & 0x240, 0); }, 10, false, meeting(80.1f)},
      {"56: a speech running", 4, 56, V(0, 0, 0), kFar, kLeaderFar, "",
       [](JQUnderAct &, TRActor &) { gamestatep->m_flags = 0x80 | 0x400000; }, 56, nullptr, 10, false, meeting(80)},
      {"143: placed at the door", 4, 143, V(0, 0, 0), kFar, kLeaderFar, "",
       [](JQUnderAct &g, TRActor &) {
         g.m_doorpos = V(7, 0, 0);
         gamestatep->m_zuvoarea = 3;
         g.m_myarea = 2;
       },
       57,
       [](JQUnderAct &g, TRActor &o) {
         EXPECT_FLOAT_EQ(o.m_Pos.x, 7.0f);
         EXPECT_FLOAT_EQ(g.m_move.m_base.x, 7.0f);
         EXPECT_EQ((int)gamestatep->m_zuvoarea, 0);
       }},
      {"62: home within 6", 4, 62, V(6, 0, 0), kFar, kLeaderFar, "",
       [](JQUnderAct &g, TRActor &) { g.m_count = 9; }, 57,
       [](JQUnderAct &g, TRActor &o) {
         EXPECT_EQ(g.m_count, 0);
         EXPECT_FLOAT_EQ(o.m_SpeedMax, 0.2f);
         EXPECT_FLOAT_EQ(o.m_Speed, 0.0f);
       }},
      {"62: 6.1 from home", 4, 62, V(6.1f, 0, 0), kFar, kLeaderFar, "", nullptr, 62, countIs(1)},
      {"62: 1800 frames", 4, 62, V(0, 0, 50), kFar, kLeaderFar, "", count(1800), 57, nullptr},
      {"62: 1799 frames", 4, 62, V(0, 0, 50), kFar, kLeaderFar, "", count(1799), 62, countIs(1800)},
      {"119: past the last point of m_path2", 4, 119, V(0, 0, 187), kFar, kLeaderFar, "", point(19), -1, nullptr},
      {"119: the next point", 4, 119, V(0, 0, 177), kFar, kLeaderFar, "", point(18), 119,
       [](JQUnderAct &g, TRActor &) { EXPECT_EQ(g.m_point, 19); }},
      {"119: 3.1 short", 4, 119, V(0, 0, 176.9f), kFar, kLeaderFar, "", point(18), 120,
       [](JQUnderAct &g, TRActor &) { EXPECT_EQ(g.m_point, 18); }},
      // the route stage
      {"64: the player within 20 once flag 2 is set", 4, 64, V(0, 0, 0), V(0, 20, 0), kLeaderFar, "",
       [](JQUnderAct &, TRActor &) { gamestatep->m_flags = 2; }, 26,
       [](JQUnderAct &, TRActor &o) { EXPECT_FLOAT_EQ(o.m_SpeedMax, 0.8f); }, 12},
      {"64: at 20.1", 4, 64, V(0, 0, 0), V(0, 20.1f, 0), kLeaderFar, "",
       [](JQUnderAct &, TRActor &) { gamestatep->m_flags = 2; }, 64, nullptr, 12},
      {"64: without flag 2", 4, 64, V(0, 0, 0), V(0, 5, 0), kLeaderFar, "", nullptr, 64, nullptr, 12},
      {"26: point 7 on to 8", 4, 26, V(0, 0, 67), kFar, kLeaderFar, "", point(7), 26, pointSpeed(8, 0.4f), 12},
      {"26: point 9 on to 10 (fast)", 4, 26, V(0, 0, 87), kFar, kLeaderFar, "", point(9), 26, pointSpeed(10, 0.8f), 12},
      {"26: point 14 on to 15", 4, 26, V(0, 0, 137), kFar, kLeaderFar, "", point(14), 26, pointSpeed(15, 0.4f), 12},
      {"26: point 15 on to 16 (fast)", 4, 26, V(0, 0, 147), kFar, kLeaderFar, "", point(15), 26, pointSpeed(16, 0.8f),
       12},
      {"26: 3.1 short", 4, 26, V(0, 0, 86.9f), kFar, kLeaderFar, "", point(9), 27, nullptr, 12},
      {"26: the stop at point 2", 4, 26, V(0, 0, 17), kFar, kLeaderFar, "", point(2), 116,
       [](JQUnderAct &g, TRActor &o) {
         EXPECT_EQ(g.m_point, 3);
         EXPECT_FLOAT_EQ(o.m_Speed, 0.0f);
       },
       12},
      {"26: past point 2 once allowed", 4, 26, V(0, 0, 17), kFar, kLeaderFar, "",
       [](JQUnderAct &g, TRActor &) {
         g.m_point = 2;
         g.m_undflags |= JQU_PASS2;
       },
       26, pointSpeed(3, 0.8f), 12},
      {"26: past the end", 4, 26, V(0, 0, 187), kFar, kLeaderFar, "", point(19), 114,
       [](JQUnderAct &g, TRActor &) {
         EXPECT_EQ(g.m_point, 19);
         EXPECT_NE(g.m_undflags & JQU_NOSONAR, 0);
         EXPECT_FLOAT_EQ(g.m_move.m_base.z, 187.0f);
       },
       12},
      {"28: a point back", 4, 28, V(0, 0, 37), kFar, kLeaderFar, "", point(4), 28,
       [](JQUnderAct &g, TRActor &) { EXPECT_EQ(g.m_point, 3); }, 12},
      {"28: stop at point 2", 4, 28, V(0, 0, 27), kFar, kLeaderFar, "", point(3), 30, pointSpeed(3, 0.4f), 12},
      {"28: stop at point 11", 4, 28, V(0, 0, 117), kFar, kLeaderFar, "", point(12), 30,
       [](JQUnderAct &g, TRActor &) {
         EXPECT_EQ(g.m_point, 12);
         EXPECT_FLOAT_EQ(g.m_move.m_base.z, 117.0f);
       },
       12},
      {"28: on past point 10", 4, 28, V(0, 0, 107), kFar, kLeaderFar, "", point(11), 28, nullptr, 12},
      {"28: 3.1 short", 4, 28, V(0, 0, 36.9f), kFar, kLeaderFar, "", point(4), 29,
       [](JQUnderAct &g, TRActor &) { EXPECT_EQ(g.m_point, 4); }, 12},
      {"28: the first point", 4, 28, V(0, 0, -3), kFar, kLeaderFar, "", point(0), 30,
       [](JQUnderAct &g, TRActor &) { EXPECT_EQ(g.m_point, 0); }, 12},
      {"30: the player within 10", 4, 30, V(0, 0, 0), V(0, 10, 0), kLeaderFar, "",
       [](JQUnderAct &, TRActor &o) { o.m_Speed = 0.1f; }, 26,
       [](JQUnderAct &, TRActor &o) { EXPECT_FLOAT_EQ(o.m_SpeedMax, 0.8f); }, 12},
      {"30: at 10.1 slowing by 0.04", 4, 30, V(0, 0, 0), V(0, 10.1f, 0), kLeaderFar, "",
       [](JQUnderAct &, TRActor &o) { o.m_Speed = 0.1f; }, 30,
       [](JQUnderAct &, TRActor &o) { EXPECT_NEAR(o.m_Speed, 0.06f, 1e-6f); }, 12},
      {"30: not below 0", 4, 30, V(0, 0, 0), kFar, kLeaderFar, "", [](JQUnderAct &, TRActor &o) { o.m_Speed = 0.03f; },
       30, [](JQUnderAct &, TRActor &o) { EXPECT_FLOAT_EQ(o.m_Speed, 0.0f); }, 12},
      {"30: the route done", 4, 30, V(0, 0, 0), V(0, 5, 0), kLeaderFar, "",
       [](JQUnderAct &g, TRActor &) { g.m_undflags |= JQU_NOSONAR; }, 30, nullptr, 12},
      {"116: the player within 20", 4, 116, V(0, 0, 0), V(0, 20, 0), kLeaderFar, "", nullptr, 117, nullptr, 12},
      {"116: at 20.1", 4, 116, V(0, 0, 0), V(0, 20.1f, 0), kLeaderFar, "", nullptr, 116, nullptr, 12},
      {"117: the 30th frame with flag 0x200000", 4, 117, V(0, 0, 0), kFar, kLeaderFar, "",
       [](JQUnderAct &g, TRActor &) {
         g.m_count = 29;
         g.m_soncount = 3;
         gamestatep->m_flags = 0x200000;
       },
       26,
       [](JQUnderAct &g, TRActor &) {
         EXPECT_EQ(g.m_count, 0);
         EXPECT_EQ(g.m_soncount, 0);
         EXPECT_NE(g.m_undflags & JQU_PASS2, 0);
       },
       12},
      {"117: the 30th frame, a shot", 4, 117, V(0, 0, 0), kFar, kLeaderFar, "", count(29), 117, countIs(0), 12},
      {"117: the 29th frame", 4, 117, V(0, 0, 0), kFar, kLeaderFar, "",
       [](JQUnderAct &g, TRActor &) {
         g.m_count = 28;
         gamestatep->m_flags = 0x200000;
       },
       117, countIs(29), 12},
      {"114: the player within 20", 4, 114, V(0, 0, 0), V(0, 20, 0), kLeaderFar, "", nullptr, 115,
       [](JQUnderAct &, TRActor &) { EXPECT_NE((int32_t)gamestatep->m_flags & 0x800000, 0); }, 12},
      {"114: at 20.1", 4, 114, V(0, 0, 0), V(0, 20.1f, 0), kLeaderFar, "", nullptr, 114, nullptr, 12},
      {"115: the fifth shot", 4, 115, V(0, 0, 0), kFar, kLeaderFar, "",
       [](JQUnderAct &g, TRActor &) {
         g.m_count = 29;
         g.m_soncount = 4;
       },
       118,
       [](JQUnderAct &g, TRActor &) {
         EXPECT_EQ(g.m_soncount, 0);
         EXPECT_EQ(g.m_count, 0);
       },
       12},
      {"115: the fourth shot", 4, 115, V(0, 0, 0), kFar, kLeaderFar, "",
       [](JQUnderAct &g, TRActor &) {
         g.m_count = 29;
         g.m_soncount = 3;
       },
       115, [](JQUnderAct &g, TRActor &) { EXPECT_EQ(g.m_soncount, 4); }, 12},
      {"115: the 29th frame", 4, 115, V(0, 0, 0), kFar, kLeaderFar, "", count(28), 115, countIs(29), 12},
      {"118: 60 frames, the speech", 4, 118, V(0, 0, 0), kFar, kLeaderFar, "",
       [](JQUnderAct &g, TRActor &) {
         g.m_count = 59;
         gamestatep->m_flags = 0x800000;
       },
       90,
       [](JQUnderAct &g, TRActor &) {
         EXPECT_EQ(g.m_sonaroldstate, 28);
         EXPECT_EQ((int32_t)gamestatep->m_flags & 0x800000, 0);
       },
       12},
      {"118: 59 frames", 4, 118, V(0, 0, 0), kFar, kLeaderFar, "", count(58), 118, countIs(59), 12},
  };
  Run(rows);
}

// Kind 5 (the catch scene's switch runner and the box guard) and kind 7
// (the room guard: the box, its door and the side pass of state 41).
TEST_F(GuardStates, SwitchRunnerAndRoomGuardTable) {
  auto count = [](int c) { return [c](JQUnderAct &g, TRActor &) { g.m_count = c; }; };
  auto countIs = [](int c) { return [c](JQUnderAct &g, TRActor &) { EXPECT_EQ(g.m_count, c); }; };
  auto inBox = [](int c) {
    return [c](JQUnderAct &g, TRActor &) {
      g.m_count = c;
      gamestatep->m_zuvoarea = 3;
    };
  };
  auto door = [](JQUnderAct &g, TRActor &) { g.m_doorpos = V(30, 0, 0); };
  auto doorAlarm = [](JQUnderAct &g, TRActor &) {
    g.m_doorpos = V(30, 0, 0);
    gamestatep->m_alert = 600;
  };
  auto bias = [](float b) {
    return [b](JQUnderAct &g, TRActor &) {
      EXPECT_FLOAT_EQ(g.m_biasplus, b);
      EXPECT_EQ(g.m_tracecou, 25);
      EXPECT_EQ(g.m_count, 0);
    };
  };
  std::vector<StateRow> rows = {
      {"17: the player in the box in area 3", 5, 17, V(0, 0, 0), V(0, 0, 5), kLeaderFar, "", inBox(0), 22, nullptr},
      {"17: the player out of the box", 5, 17, V(0, 0, 0), V(0, 0, 10.1f), kLeaderFar, "", inBox(0), 17, nullptr},
      {"17: area 1", 5, 17, V(0, 0, 0), V(0, 0, 5), kLeaderFar, "", nullptr, 17, nullptr},
      {"21: the switch within 4", 5, 21, V(4, 0, 0), kFar, kLeaderFar, "", nullptr, 18,
       [this](JQUnderAct &, TRActor &) { EXPECT_EQ(Obj<JQSwitchKAct>(41)->m_state, 1); }},
      {"21: 4.1 short", 5, 21, V(3.9f, 0, 0), kFar, kLeaderFar, "", nullptr, 21, nullptr},
      {"18: its post within 3", 5, 18, V(0, 0, 8), kFar, kLeaderFar, "      prop JQUnderAct.m_posvec vect 0 0 5\n",
       [](JQUnderAct &, TRActor &o) { o.m_Speed = 0.2f; }, 19,
       [](JQUnderAct &, TRActor &o) { EXPECT_FLOAT_EQ(o.m_Speed, 0.0f); }},
      {"18: 3.1 short", 5, 18, V(0, 0, 8.1f), kFar, kLeaderFar, "      prop JQUnderAct.m_posvec vect 0 0 5\n", nullptr, 18,
       nullptr},
      {"19: 200 frames of turning", 5, 19, V(0, 0, 0), kFar, kLeaderFar, "", count(199), 20, countIs(0)},
      {"19: 199 frames", 5, 19, V(0, 0, 0), kFar, kLeaderFar, "", count(198), 19, countIs(199)},
      {"20: 300 frames end the scene", 5, 20, V(0, 0, 0), kFar, kLeaderFar, "",
       [this](JQUnderAct &g, TRActor &) {
         g.m_count = 299;
         Obj<JQStageDetentAct>(6)->m_movie = 1;
       },
       17, [this](JQUnderAct &, TRActor &) { EXPECT_EQ(Obj<JQStageDetentAct>(6)->m_movie, 0); }, 10, true},
      {"20: 299 frames", 5, 20, V(0, 0, 0), kFar, kLeaderFar, "", count(298), 20, countIs(299), 10, true},
      {"22: the player within 10", 5, 22, V(0, 0, 0), V(0, 0, 10), kLeaderFar, "", inBox(0), 23,
       [](JQUnderAct &, TRActor &o) { EXPECT_FLOAT_EQ(o.m_Speed, 0.0f); }},
      {"22: at 10.1", 5, 22, V(0, 0, -0.1f), V(0, 0, 10), kLeaderFar, "", inBox(0), 22, nullptr},
      {"22: the player leaves the box", 5, 22, V(0, 0, 0), V(0, 0, 10.1f), kLeaderFar, "", inBox(7), 16, countIs(0)},
      {"23: 25 frames of turning", 5, 23, V(0, 0, 0), V(5, 0, 0), kLeaderFar, "", inBox(24), 24, countIs(0)},
      {"23: 24 frames", 5, 23, V(0, 0, 0), V(5, 0, 0), kLeaderFar, "", inBox(23), 23, countIs(24)},
      {"24: 90 frames", 5, 24, V(0, 0, 0), V(5, 0, 0), kLeaderFar, "", inBox(89), 22, nullptr},
      {"24: 89 frames", 5, 24, V(0, 0, 0), V(5, 0, 0), kLeaderFar, "", inBox(88), 24, countIs(89)},
      {"16: home within 4", 5, 16, V(4, 0, 0), kFar, kLeaderFar, "", count(5), 17, countIs(0)},
      {"16: 4.1 short", 5, 16, V(4.1f, 0, 0), kFar, kLeaderFar, "", nullptr, 16, nullptr},
      // kind 7
      {"37: the player in the box in area 3", 7, 37, V(0, 0, 0), V(0, 0, 5), kLeaderFar, "", inBox(0), 40,
       [](JQUnderAct &g, TRActor &o) {
         EXPECT_EQ(g.m_undflags & JQU_OWNROUTE, 0);
         EXPECT_FLOAT_EQ(o.m_SpeedMax, 0.4f);
       }},
      {"37: an alarm, the player 20 from the door", 7, 37, V(0, 0, 0), V(30, 0, 20), kLeaderFar, "", doorAlarm, 38,
       [](JQUnderAct &g, TRActor &o) {
         EXPECT_EQ(g.m_undflags & JQU_OWNROUTE, 0);
         EXPECT_FLOAT_EQ(o.m_SpeedMax, 0.4f);
       }},
      {"37: an alarm, the player 20.1 from the door", 7, 37, V(0, 0, 0), V(30, 0, 20.1f), kLeaderFar, "", doorAlarm, 37,
       nullptr},
      {"37: no alarm", 7, 37, V(0, 0, 0), V(30, 0, 5), kLeaderFar, "", door, 37, nullptr},
      {"38: the door within 3", 7, 38, V(27, 0, 0), kFar, kLeaderFar, "", door, 40, nullptr},
      {"38: 3.1 short", 7, 38, V(26.9f, 0, 0), kFar, kLeaderFar, "", door, 38, nullptr},
      {"38: the player in the box", 7, 38, V(0, 0, 0), V(0, 0, 5), kLeaderFar, "", door, 40, nullptr},
      {"39: the door within 3", 7, 39, V(27, 0, 0), kFar, kLeaderFar, "", door, 37,
       [](JQUnderAct &g, TRActor &) { EXPECT_NE(g.m_undflags & JQU_OWNROUTE, 0); }},
      {"39: the player 20 from the door, outside", 7, 39, V(27, 0, 0), V(30, 0, 20), kLeaderFar, "", door, 40,
       [](JQUnderAct &g, TRActor &) { EXPECT_EQ(g.m_undflags & JQU_OWNROUTE, 0); }},
      {"39: at 20.1", 7, 39, V(0, 0, 0), V(30, 0, 20.1f), kLeaderFar, "", door, 39, nullptr},
      {"39: 3.1 short of the door", 7, 39, V(26.9f, 0, 0), kFar, kLeaderFar, "", door, 39, nullptr},
      {"40: the player within 4 at x 0", 7, 40, V(0, 0, 0), V(0, 0, 4), kLeaderFar, "", door, 41, bias(-0.3490658f)},
      {"40: the player within 4 on the left", 7, 40, V(0, 0, 0), V(-1, 0, 3.8f), kLeaderFar, "", door, 41,
       bias(0.3490658f)},
      {"40: outside, 20 from the door, guard inside", 7, 40, V(0, 0, 0), V(30, 0, 19), kLeaderFar, "", door, 38,
       countIs(0)},
      {"40: outside, 20.1 from the door, guard inside", 7, 40, V(0, 0, 0), V(30, 0, 20.1f), kLeaderFar, "", door, 37,
       [](JQUnderAct &g, TRActor &) { EXPECT_NE(g.m_undflags & JQU_OWNROUTE, 0); }},
      {"40: outside, far from the door, guard outside", 7, 40, V(15, 0, 0), V(30, 0, 20.1f), kLeaderFar, "", door, 39,
       nullptr},
      {"40: inside, guard outside", 7, 40, V(15, 0, 0), V(0, 0, 5), kLeaderFar, "", door, 39, nullptr},
      {"40: both inside", 7, 40, V(0, 0, 0), V(0, 0, 8), kLeaderFar, "", door, 40, nullptr},
      {"41: the 18th frame", 7, 41, V(0, 0, 0), kFar, kLeaderFar, "", count(17), 40, countIs(0)},
      {"41: the 17th frame", 7, 41, V(0, 0, 0), kFar, kLeaderFar, "",
       [](JQUnderAct &g, TRActor &o) {
         g.m_count = 16;
         o.m_Speed = 0.1f;
         g.m_needbias = 0.1f;
         g.m_biasplus = 0.05f;
       },
       41,
       [](JQUnderAct &g, TRActor &o) {
         EXPECT_EQ(g.m_count, 17);
         EXPECT_FLOAT_EQ(o.m_Speed, 0.125f);
         EXPECT_FLOAT_EQ(g.m_needbias, 0.15f);
       }},
  };
  Run(rows);
}

// What the states of kinds 4, 5, 6 and 7 do besides changing state: the
// leader's wake (the permanent alarm flag, dialogue first + 2, task 4, the
// next act on, the rest animation, its speech), its return to sight, its meeting
// speeches (first + 4, then + 5, flag 0x200), its stops on the route stage
// (the next act off), the warning shots (the sonar cone's bone 2, type 6,
// and sound 8), the speech stop (dialogue first + 6, the player stopped, the
// draw point on) and its end (the player released, the draw point off, task
// 7); the switch runner's sound 5 and its shot (bone 9, type 1) at a
// controlled player only; the room guard's sound 4 at the lunge and its
// next act on and off.
TEST_F(GuardStates, EffectsTable) {
  auto next = [this](bool on) {
    return [this, on](JQUnderAct &, TRActor &) { EXPECT_EQ(Obj<VKAct>(24)->IsOnFlag(VKF_ACTIVE) != 0, on); };
  };
  auto nextOn = [this](JQUnderAct &, TRActor &) { Obj<VKAct>(24)->Activate(0); };
  auto dialog = [this](int actor) {
    return [this, actor](JQUnderAct &, TRActor &) {
      EXPECT_EQ(Count("dialog: start actor " + I(actor) + ":"), 1) << Lines();
    };
  };
  auto played = [this](const std::string &name, int n) {
    EXPECT_EQ(std::count(voices.log.begin(), voices.log.end(), "play " + name + " loop 0"), n) << name;
  };
  auto shot = [this](int bone, int type) {
    auto *cone = Obj<QVSonarConeAct>(96);
    EXPECT_EQ(cone->m_bone, bone);
    EXPECT_EQ(cone->m_type, type);
  };
  auto all = [](std::vector<std::function<void(JQUnderAct &, TRActor &)>> fs) {
    return [fs](JQUnderAct &g, TRActor &o) {
      for (const auto &f : fs) f(g, o);
    };
  };
  auto meeting = [](float z) {
    std::string c;
    for (int k = 0; k < 3; k++)
      c += "    child VKBrick " + I(71 + k) + "\n      flags 0x12\n      prop VKBrick.mtx at 0 0 " +
           N(k == 2 ? z : 0) + "\n    end\n";
    return c;
  };
  auto door = [](JQUnderAct &g, TRActor &) { g.m_doorpos = V(30, 0, 0); };
  Run({
      {"15: the 90th frame after the fourth padlock", 4, 15, V(0, 0, 0), kFar, kLeaderFar, "",
       [](JQUnderAct &g, TRActor &) {
         gamestatep->m_resfreenum = 4;
         gamestatep->m_flags = 0;
         g.m_count = 89;
         JQUnderAct::ChangeAnim(&g, 4);
       },
       90,  // the speech started there
       all({dialog(2), next(true),
            [](JQUnderAct &g, TRActor &) {
              EXPECT_EQ(g.m_sonaroldstate, 143);
              EXPECT_NE((int32_t)gamestatep->m_flags & 0x80, 0);
              EXPECT_TRUE(taskmanp->TaskGetDone(4));
              EXPECT_EQ(g.m_anim, 0);
              EXPECT_EQ(g.m_count, 0);
            }})},
      {"15: the 89th frame", 4, 15, V(0, 0, 0), kFar, kLeaderFar, "",
       [](JQUnderAct &g, TRActor &) {
         gamestatep->m_resfreenum = 4;
         g.m_count = 88;
       },
       15,
       all({next(false), [](JQUnderAct &g, TRActor &) {
              EXPECT_EQ(g.m_count, 89);
              EXPECT_FALSE(taskmanp->TaskGetDone(4));
              EXPECT_EQ(g.m_anim, 4);
            }})},
      {"15: flag 0x2000 shows animation 5", 4, 15, V(0, 0, 0), kFar, kLeaderFar, "",
       [](JQUnderAct &, TRActor &) { gamestatep->m_flags = 0x80 | 0x2000; }, 15,
       [](JQUnderAct &g, TRActor &) { EXPECT_EQ(g.m_anim, 5); }},
      {"143: shown again", 4, 143, V(0, 0, 0), kFar, kLeaderFar, "",
       [this](JQUnderAct &g, TRActor &) {
         Obj<VKBrick>(22)->SetFlag(VKF_HIDDEN);
         g.m_myarea = 2;
       },
       57,
       [this](JQUnderAct &g, TRActor &) {
         EXPECT_FALSE(Obj<VKBrick>(22)->IsOnFlag(VKF_HIDDEN));
         EXPECT_EQ(g.m_myarea, 0);
       }},
      {"143: waits while a movie runs", 4, 143, V(0, 0, 0), kFar, kLeaderFar, "",
       [this](JQUnderAct &, TRActor &) {
         Obj<VKBrick>(22)->SetFlag(VKF_HIDDEN);
         vkGame.m_nFlags |= 8;
       },
       143,
       [this](JQUnderAct &, TRActor &) {
         vkGame.m_nFlags &= ~8;
         EXPECT_TRUE(Obj<VKBrick>(22)->IsOnFlag(VKF_HIDDEN));
       }},
      {"56: the first meeting", 4, 56, V(0, 0, 0), kFar, kLeaderFar, "", nullptr, 90,
       all({dialog(4), [](JQUnderAct &, TRActor &) {
              EXPECT_EQ((int32_t)gamestatep->m_flags & 0x240, 0x240);
            }}),
       10, false, meeting(80)},
      {"56: a later meeting", 4, 56, V(0, 0, 0), kFar, kLeaderFar, "",
       [](JQUnderAct &, TRActor &) { gamestatep->m_flags = 0x80 | 0x40; }, 90,
       all({dialog(5), [](JQUnderAct &, TRActor &) { EXPECT_NE((int32_t)gamestatep->m_flags & 0x200, 0); }}), 10,
       false, meeting(80)},
      {"62: home: the next act off", 4, 62, V(6, 0, 0), kFar, kLeaderFar, "", nextOn, 57, next(false)},
      {"64: met on the route stage: the next act on", 4, 64, V(0, 0, 0), V(0, 20, 0), kLeaderFar, "",
       [](JQUnderAct &, TRActor &) { gamestatep->m_flags = 2; }, 26,
       all({next(true), [this](JQUnderAct &, TRActor &) { EXPECT_EQ(Count("'AIN0' to 10"), 1); }}), 12},
      {"28: stop at point 2: the next act off", 4, 28, V(0, 0, 27), kFar, kLeaderFar, "",
       [&](JQUnderAct &g, TRActor &o) {
         g.m_point = 3;
         nextOn(g, o);
       },
       30, next(false), 12},
      {"30: the player near: the next act on", 4, 30, V(0, 0, 0), V(0, 10, 0), kLeaderFar, "", nullptr, 26, next(true),
       12},
      {"117: a warning shot and sound 8", 4, 117, V(0, 0, 0), kFar, kLeaderFar, "",
       [](JQUnderAct &g, TRActor &) { g.m_count = 29; }, 117,
       [&](JQUnderAct &, TRActor &) {
         shot(2, 6);
         played("s8", 1);
       },
       12},
      {"117: no shot in the 29th frame", 4, 117, V(0, 0, 0), kFar, kLeaderFar, "",
       [](JQUnderAct &g, TRActor &) { g.m_count = 28; }, 117,
       [&](JQUnderAct &, TRActor &) {
         shot(0, 0);
         played("s8", 0);
       },
       12},
      {"115: a warning shot and sound 8", 4, 115, V(0, 0, 0), kFar, kLeaderFar, "",
       [](JQUnderAct &g, TRActor &) { g.m_count = 29; }, 115,
       [&](JQUnderAct &, TRActor &) {
         shot(2, 6);
         played("s8", 1);
       },
       12},
      {"114: the speech stop", 4, 114, V(0, 0, 0), V(0, 20, 0), kLeaderFar, "", nullptr, 115,
       all({dialog(6),
            [this](JQUnderAct &, TRActor &) {
              for (const char *m : {"'STOP' to 10", "'CTL0' to 10", "'AIN0' to 10", " 17 to 10"})
                EXPECT_EQ(Count(m), 1) << m;
              EXPECT_EQ((int)Obj<TRCamDrawPoint>(99)->m_Drawing, 1);
            }}),
       12},
      {"118: the speech after 60 frames", 4, 118, V(0, 0, 0), kFar, kLeaderFar, "",
       [this](JQUnderAct &g, TRActor &) {
         g.m_count = 59;
         Obj<TRCamDrawPoint>(99)->m_Drawing = 1;
       },
       90,
       [this](JQUnderAct &g, TRActor &) {
         EXPECT_EQ(Count("'CTL1' to 10"), 1);
         EXPECT_EQ(Count("'AIN1' to 10"), 1);
         EXPECT_EQ((int)Obj<TRCamDrawPoint>(99)->m_Drawing, 0);
         EXPECT_TRUE(taskmanp->TaskGetDone(7));
         EXPECT_EQ(g.m_count, 0);
       },
       12},
      // kind 5
      {"21: the switch: sound 5", 5, 21, V(4, 0, 0), kFar, kLeaderFar, "", nullptr, 18,
       [&](JQUnderAct &g, TRActor &) {
         played("s5", 1);
         EXPECT_EQ(g.m_count, 0);
       }},
      {"23: turned: a shot at a controlled player", 5, 23, V(0, 0, 0), V(5, 0, 0), kLeaderFar, "",
       [](JQUnderAct &g, TRActor &o) {
         g.m_count = 24;
         gamestatep->m_zuvoarea = 3;
         trZuvoAct->m_flags |= 1;
         o.m_roty = 0.01f;
       },
       24,
       [&](JQUnderAct &, TRActor &o) {
         shot(9, 1);
         EXPECT_EQ(o.m_roty, 0.0f);
       }},
      {"23: turned: no shot at a player out of control", 5, 23, V(0, 0, 0), V(5, 0, 0), kLeaderFar, "",
       [](JQUnderAct &g, TRActor &) {
         g.m_count = 24;
         gamestatep->m_zuvoarea = 3;
         trZuvoAct->m_flags &= ~(uint64_t)1;
       },
       24, [&](JQUnderAct &, TRActor &) { shot(0, 0); }},
      // kind 7
      {"37: the player in the box: the next act on", 7, 37, V(0, 0, 0), V(0, 0, 5), kLeaderFar, "",
       [](JQUnderAct &, TRActor &) { gamestatep->m_zuvoarea = 3; }, 40, next(true)},
      {"37: an alarm near the door: the next act on", 7, 37, V(0, 0, 0), V(30, 0, 20), kLeaderFar, "",
       [](JQUnderAct &g, TRActor &) {
         g.m_doorpos = V(30, 0, 0);
         gamestatep->m_alert = 600;
       },
       38, next(true)},
      {"39: at the door: the next act off", 7, 39, V(27, 0, 0), kFar, kLeaderFar, "",
       [&](JQUnderAct &g, TRActor &o) {
         door(g, o);
         nextOn(g, o);
       },
       37, next(false)},
      {"40: the lunge: sound 4", 7, 40, V(0, 0, 0), V(0, 0, 4), kLeaderFar, "", door, 41,
       [&](JQUnderAct &g, TRActor &) {
         played("s4", 1);
         EXPECT_EQ(g.m_needbias, 0.0f);
       }},
      {"40: outside, far from the door, guard inside: the next act off", 7, 40, V(0, 0, 0), V(30, 0, 20.1f),
       kLeaderFar, "",
       [&](JQUnderAct &g, TRActor &o) {
         door(g, o);
         nextOn(g, o);
       },
       37, next(false)},
  });
}

// Kinds 10 to 19: the stamp patrol's side attack (4 degrees a frame of
// bias, the yaw clamp, m_id frames), the talkers' routes and meeting
// counter, the box guard's side choice and its side swap at frame 100,
// the ball game's drives (16 and 20 units behind the ball, 30 and 15 from
// the goal, the goal within 8), the sonar hunter's 50 frames, the chasing
// talker's 1800-frame speech gap and its 25-unit leash, and the escort.
TEST_F(GuardStates, LaterKindsTable) {
  auto point = [](int p) { return [p](JQUnderAct &g, TRActor &) { g.m_point = p; }; };
  auto pointIs = [](int p) { return [p](JQUnderAct &g, TRActor &) { EXPECT_EQ(g.m_point, p); }; };
  auto count = [](int c) { return [c](JQUnderAct &g, TRActor &) { g.m_count = c; }; };
  auto countIs = [](int c) { return [c](JQUnderAct &g, TRActor &) { EXPECT_EQ(g.m_count, c); }; };
  auto tempdoor = [](int n) { return [n](JQUnderAct &, TRActor &) { gamestatep->m_tempdoor = n; }; };
  auto door = [](float z) { return [z](JQUnderAct &g, TRActor &) { g.m_doorpos = V(0, 0, z); }; };
  auto spMax = [](float f) {
    return [f](JQUnderAct &g, TRActor &o) { EXPECT_FLOAT_EQ(o.m_SpeedMax, f * (float)g.m_maxspeed); };
  };
  const std::string side = "      prop JQUnderAct.m_posvec vect 3 0 -2\n";
  const std::string goals = "      prop JQUnderAct.m_door id 50\n      prop JQUnderAct.m_window id 50\n";
  // The ball (the leader brick) came from z `was`; the goal at z `goal`.
  auto ballWas = [this](float was, float goal) {
    return [this, was, goal](JQUnderAct &g, TRActor &) {
      Obj<TRActor>(50)->m_PosOld.z = was;
      g.m_doorpos = V(0, 0, goal);
    };
  };
  std::vector<StateRow> rows = {
      // kind 10
      {"74: the route wraps", 10, 74, V(0, 0, 187), kFar, kLeaderFar, "", point(19), 74, pointIs(0)},
      {"74: the next point", 10, 74, V(0, 0, 27), kFar, kLeaderFar, "", point(3), 74, pointIs(4)},
      {"74: 3.1 short", 10, 74, V(0, 0, 26.9f), kFar, kLeaderFar, "", point(3), 75, pointIs(3)},
      {"74: the player within 6", 10, 74, V(0, 0, 50), V(0, 6, 50), kLeaderFar, "", nullptr, 80,
       [](JQUnderAct &g, TRActor &o) {
         EXPECT_EQ(g.m_undflags & JQU_OWNROUTE, 0);
         EXPECT_FLOAT_EQ(o.m_SpeedMax, 0.4f);
       }},
      {"74: an alarm", 10, 74, V(0, 0, 50), kFar, kLeaderFar, "",
       [](JQUnderAct &, TRActor &) { gamestatep->m_alert = 600; }, 80, nullptr},
      {"80: beside the player within 4", 10, 80, V(0, 0, 43), V(0, 0, 50), kLeaderFar,
       "      prop JQUnderAct.m_posvec vect 0 0 -3\n", count(5), 81, countIs(0)},
      {"80: 4.1 short", 10, 80, V(0, 0, 42.9f), V(0, 0, 50), kLeaderFar, "      prop JQUnderAct.m_posvec vect 0 0 -3\n",
       nullptr, 80, nullptr},
      {"81: the player within 8", 10, 81, V(0, 0, 0), V(0, 8, 0), kLeaderFar, "", nullptr, 82,
       [](JQUnderAct &g, TRActor &o) {
         EXPECT_FLOAT_EQ(g.m_biasplus, -0.0698132f);
         EXPECT_FLOAT_EQ(o.m_roty, -12.0f);
         EXPECT_EQ(g.m_tracecou, 25);
         EXPECT_FLOAT_EQ(g.m_needbias, 0.0f);
       }},
      {"81: a negative m_invmod", 10, 81, V(0, 0, 0), V(0, 8, 0), kLeaderFar, "      prop JQUnderAct.m_invmod real -1\n",
       nullptr, 82,
       [](JQUnderAct &g, TRActor &o) {
         EXPECT_FLOAT_EQ(g.m_biasplus, 0.0698132f);
         EXPECT_FLOAT_EQ(o.m_roty, 3.0f);
       }},
      {"81: at 8.1", 10, 81, V(0, 0, 0), V(0, 8.1f, 0), kLeaderFar, "", nullptr, 81, nullptr},
      {"82: m_id frames, the player near home", 10, 82, V(0, 0, 0), V(0, 20, 0), kLeaderFar,
       "      prop JQUnderAct.m_id int 10\n", count(9), 80,
       [](JQUnderAct &g, TRActor &o) {
         EXPECT_EQ(g.m_count, 0);
         EXPECT_FLOAT_EQ(g.m_needbias, 0.0f);
         EXPECT_FLOAT_EQ(o.m_SpeedMax, 0.4f);
       }},
      {"82: m_id frames, the player gone", 10, 82, V(0, 0, 0), V(0, 20.1f, 0), kLeaderFar,
       "      prop JQUnderAct.m_id int 10\n", count(9), 76, nullptr},
      {"82: turning, clamped to m_maxford", 10, 82, V(0, 0, 0), V(0, 20, 0), kLeaderFar,
       "      prop JQUnderAct.m_id int 10\n",
       [](JQUnderAct &g, TRActor &o) {
         g.m_count = 8;
         o.m_roty = 0.03f;
         g.m_needbias = 0.1f;
         g.m_biasplus = 0.05f;
       },
       82,
       [](JQUnderAct &g, TRActor &o) {
         EXPECT_EQ(g.m_count, 9);
         EXPECT_FLOAT_EQ(o.m_roty, 0.0349066f);
         EXPECT_FLOAT_EQ(g.m_needbias, 0.15f);
       }},
      {"82: clamped the other way", 10, 82, V(0, 0, 0), V(0, 20, 0), kLeaderFar,
       "      prop JQUnderAct.m_id int 10\n      prop JQUnderAct.m_invmod real -0.02\n",
       [](JQUnderAct &g, TRActor &o) {
         g.m_count = 8;
         o.m_roty = -0.02f;
       },
       82, [](JQUnderAct &, TRActor &o) { EXPECT_FLOAT_EQ(o.m_roty, -0.0349066f); }},
      {"82: within the clamp", 10, 82, V(0, 0, 0), V(0, 20, 0), kLeaderFar,
       "      prop JQUnderAct.m_id int 10\n      prop JQUnderAct.m_invmod real -0.02\n",
       [](JQUnderAct &g, TRActor &o) {
         g.m_count = 8;
         o.m_roty = 0.03f;
       },
       82, [](JQUnderAct &, TRActor &o) { EXPECT_NEAR(o.m_roty, 0.01f, 1e-6f); }},
      {"76: the door within 3", 10, 76, V(27, 0, 0), kFar, kLeaderFar, "",
       [](JQUnderAct &g, TRActor &) {
         g.m_doorpos = V(30, 0, 0);
         g.m_point = 7;
         g.m_count = 3;
       },
       74,
       [](JQUnderAct &g, TRActor &o) {
         EXPECT_NE(g.m_undflags & JQU_OWNROUTE, 0);
         EXPECT_FLOAT_EQ(o.m_SpeedMax, 0.2f);
         EXPECT_EQ(g.m_point, 0);
       }},
      {"76: 3.1 short", 10, 76, V(26.9f, 0, 0), kFar, kLeaderFar, "",
       [](JQUnderAct &g, TRActor &) { g.m_doorpos = V(30, 0, 0); }, 76, nullptr},
      // kind 11
      {"85: the route's end", 11, 85, V(0, 0, 187), kFar, kLeaderFar, "", point(19), 87,
       [](JQUnderAct &g, TRActor &) {
         EXPECT_EQ(g.m_point, 0);
         EXPECT_FLOAT_EQ(g.m_move.m_base.z, 190.0f);
         EXPECT_LE(std::fabs(g.m_rndx), 4.0f);
       }},
      {"85: the next point", 11, 85, V(0, 0, 27), kFar, kLeaderFar, "", point(3), 85, pointIs(4)},
      {"87: the alarm bell of the switchers", 11, 87, V(0, 0, 0), kFar, kLeaderFar, "",
       [](JQUnderAct &, TRActor &) {
         gamestatep->m_hamon = 1;
         gamestatep->m_tempdoor = 0;
       },
       91, [](JQUnderAct &, TRActor &) { EXPECT_EQ((int)gamestatep->m_tempdoor, 1); }},
      {"87: waiting", 11, 87, V(0, 0, 0), kFar, kLeaderFar, "", nullptr, 87, nullptr},
      {"91: three at the meeting", 11, 91, V(0, 0, 0), kFar, kLeaderFar, "", tempdoor(3), 92, pointIs(0)},
      {"91: two", 11, 91, V(0, 0, 0), kFar, kLeaderFar, "", tempdoor(2), 91, nullptr},
      {"92: the next point", 11, 92, V(0, 0, 177), kFar, kLeaderFar, "", point(18), 92, pointIs(19)},
      {"92: the last point within 0.6", 11, 92, V(0, 0, 189.5f), kFar, kLeaderFar, "", point(19), 94,
       [](JQUnderAct &g, TRActor &) {
         EXPECT_EQ((int)gamestatep->m_tempresig, 1);
         EXPECT_EQ(g.m_point, 0);
         EXPECT_FLOAT_EQ(g.m_move.m_base.z, 189.5f);
       }},
      {"92: 0.65 short of the last point", 11, 92, V(0, 0, 189.35f), kFar, kLeaderFar, "", point(19), 93, nullptr},
      {"92: kind 19 at the last point", 19, 92, V(0, 0, 189.5f), kFar, kLeaderFar, "", point(19), 94,
       [](JQUnderAct &, TRActor &) {
         EXPECT_EQ((int)gamestatep->m_tempfanatic, 1);
         EXPECT_EQ((int)gamestatep->m_tempresig, 0);
       }},
      // kind 12
      {"95: the player in the box", 12, 95, V(0, 0, 0), V(0, 0, 5), kLeaderFar, "", nullptr, 96, nullptr},
      {"95: the player out of it", 12, 95, V(0, 0, 0), V(0, 0, 10.1f), kLeaderFar, "", nullptr, 95, nullptr},
      {"97: the far side from the guard on the right", 12, 97, V(5, 0, 40), V(0, 0, 50), kLeaderFar, side, nullptr, 98,
       [](JQUnderAct &g, TRActor &) { EXPECT_FLOAT_EQ(g.m_attpos.x, -3.0f); }},
      {"97: the guard on the left", 12, 97, V(-5, 0, 40), V(0, 0, 50), kLeaderFar, side, nullptr, 98,
       [](JQUnderAct &g, TRActor &) { EXPECT_FLOAT_EQ(g.m_attpos.x, 3.0f); }},
      {"98: the side changes at frame 100", 12, 98, V(0, 0, 0), V(0, 0, 50), kLeaderFar, side,
       [](JQUnderAct &g, TRActor &) {
         g.m_attpos = V(3, 0, -2);
         g.m_count = 100;
       },
       98,
       [](JQUnderAct &g, TRActor &) {
         EXPECT_FLOAT_EQ(g.m_attpos.x, -3.0f);
         EXPECT_EQ(g.m_count, 101);
       }},
      {"98: not at frame 99", 12, 98, V(0, 0, 0), V(0, 0, 50), kLeaderFar, side,
       [](JQUnderAct &g, TRActor &) {
         g.m_attpos = V(3, 0, -2);
         g.m_count = 99;
       },
       98, [](JQUnderAct &g, TRActor &) { EXPECT_FLOAT_EQ(g.m_attpos.x, 3.0f); }},
      {"98: beside the player within 6", 12, 98, V(3, 0, 42), V(0, 0, 50), kLeaderFar, side,
       [](JQUnderAct &g, TRActor &) { g.m_attpos = V(3, 0, -2); }, 3, countIs(0)},
      {"98: 6.1 short", 12, 98, V(3, 0, 41.9f), V(0, 0, 50), kLeaderFar, side,
       [](JQUnderAct &g, TRActor &) { g.m_attpos = V(3, 0, -2); }, 98, nullptr},
      // kind 13
      {"103: 16 behind the ball, 2 up, within 4", 13, 103, V(0, 2, 32), kFar, V(0, 0, 20), "", door(-30), 104, nullptr,
       12},
      {"103: 4.1 short", 13, 103, V(0, 2, 31.9f), kFar, V(0, 0, 20), "", door(-30), 103, nullptr, 12},
      {"104: at the ball, 33 from the goal: a swing", 13, 104, V(0, 0, 3), kFar, V(0, 0, 10), "", door(-30), 105,
       [](JQUnderAct &g, TRActor &) { EXPECT_EQ(g.m_anim, 2); }, 12},
      {"104: 30 from the goal", 13, 104, V(0, 0, 3), kFar, V(0, 0, 10), "", door(-27), 106, spMax(0.75f), 12},
      {"104: 15 from the goal", 13, 104, V(0, 0, 3), kFar, V(0, 0, 10), "", door(-12), 106, spMax(0.5f), 12},
      {"104: 7.1 short", 13, 104, V(0, 0, 2.9f), kFar, V(0, 0, 10), "", door(-30), 104, nullptr, 12},
      {"105: swing end", 13, 105, V(0, 0, 0), kFar, kLeaderFar, "", [](JQUnderAct &g, TRActor &) { SwingEnds(g); }, 103,
       spMax(1.0f), 12},
      {"111: swing end", 13, 111, V(0, 0, 0), kFar, kLeaderFar, "", [](JQUnderAct &g, TRActor &) { SwingEnds(g); }, 109,
       spMax(1.0f), 12},
      {"106: 30 frames", 13, 106, V(0, 0, 0), kFar, kLeaderFar, "", count(29), 103, spMax(1.0f), 12},
      {"106: 29 frames", 13, 106, V(0, 0, 0), kFar, kLeaderFar, "", count(28), 106, countIs(29), 12},
      {"109: the ball at the first goal", 13, 109, V(0, 0, 0), kFar, V(0, 0, 16), goals, door(8), 109,
       [](JQUnderAct &g, TRActor &) {
         EXPECT_NE(g.m_undflags & JQU_GOAL1, 0);
         EXPECT_FLOAT_EQ(g.m_doorpos.z, 16.0f);
       },
       12},
      {"109: the ball at the second goal", 13, 109, V(0, 0, 0), kFar, V(0, 0, 16), goals,
       [](JQUnderAct &g, TRActor &) {
         g.m_doorpos = V(0, 0, 8);
         g.m_undflags |= JQU_GOAL1;
       },
       112,
       [](JQUnderAct &g, TRActor &) {
         EXPECT_FLOAT_EQ(g.m_move.m_base.z, 16.0f);
         EXPECT_LE(std::fabs(g.m_rndx), 7.5f);
       },
       12},
      {"109: 20 behind the ball, within 4", 13, 109, V(0, 0, 32), kFar, V(0, 0, 16), goals, door(7.9f), 110, nullptr,
       12},
      {"109: 4.1 short", 13, 109, V(0, 0, 31.9f), kFar, V(0, 0, 16), goals, door(7.9f), 109, nullptr, 12},
      {"110: the ball within 8", 13, 110, V(0, 0, 12), kFar, V(0, 0, 20), "", nullptr, 111,
       [](JQUnderAct &g, TRActor &) { EXPECT_EQ(g.m_anim, 2); }, 12},
      {"110: 8.1 short", 13, 110, V(0, 0, 11.9f), kFar, V(0, 0, 20), "", nullptr, 110, nullptr, 12},
      {"109: 50 frames of the ball's step ahead", 13, 109, V(0, 0, 27.5f), kFar, V(0, 0, 16), goals, ballWas(16.25f, 7.9f),
       110, nullptr, 12},
      {"109: 4.1 short of it", 13, 109, V(0, 0, 27.6f), kFar, V(0, 0, 16), goals, ballWas(16.25f, 7.9f), 109, nullptr,
       12},
      {"110: 25 frames of the ball's step ahead", 13, 110, V(0, 0, 21.75f), kFar, V(0, 0, 20), "",
       ballWas(20.25f, -30), 111, nullptr, 12},
      {"110: 8.1 short of it", 13, 110, V(0, 0, 21.85f), kFar, V(0, 0, 20), "", ballWas(20.25f, -30), 110, nullptr, 12},
      {"108: 10 frames of lead", 14, 108, V(0, 0, 9.5f), kFar, V(0, 0, 6), "",
       [this](JQUnderAct &g, TRActor &) {
         g.m_count = 49;
         Obj<TRActor>(50)->m_PosOld.z = 6.25f;
       },
       108, countIs(0)},
      {"108: 6.1 from the lead point", 14, 108, V(0, 0, 9.6f), kFar, V(0, 0, 6), "",
       [this](JQUnderAct &g, TRActor &) {
         g.m_count = 49;
         Obj<TRActor>(50)->m_PosOld.z = 6.25f;
       },
       108, countIs(50)},
      // kind 14
      {"108: the 50th frame within 6", 14, 108, V(0, 0, 0), kFar, V(0, 0, 6), "", count(49), 108, countIs(0)},
      {"108: the 49th frame", 14, 108, V(0, 0, 0), kFar, V(0, 0, 6), "", count(48), 108, countIs(49)},
      {"108: 6.1 away", 14, 108, V(0, 0, 0), kFar, V(0, 0, 6.1f), "", count(49), 108, countIs(50)},
      // kind 17
      {"121: the player within 20: a speech", 17, 121, V(0, 0, 0), V(0, 20, 0), kLeaderFar, "",
       [](JQUnderAct &g, TRActor &) { g.m_spcou = 1; }, 88,
       [](JQUnderAct &g, TRActor &) {
         EXPECT_EQ(g.m_spcou, 1800);
         EXPECT_EQ(g.m_sonaroldstate, 122);
       }},
      {"121: a speech with the player at 40: the talk point first", 17, 121, V(0, 0, 0), V(0, 40, 0), kLeaderFar,
       "      prop JQUnderAct.m_attrange real 50\n", nullptr, 88, nullptr},
      {"121: at 40.1: the speech at once", 17, 121, V(0, 0, 0), V(0, 40.1f, 0), kLeaderFar,
       "      prop JQUnderAct.m_attrange real 50\n", nullptr, 90,
       [](JQUnderAct &g, TRActor &) { EXPECT_NE(g.m_undflags & JQU_OWNROUTE, 0); }},
      {"121: within 1800 frames of the last", 17, 121, V(0, 0, 0), V(0, 20, 0), kLeaderFar, "",
       [](JQUnderAct &g, TRActor &) { g.m_spcou = 2; }, 122, nullptr},
      {"121: the player at 20.1", 17, 121, V(0, 0, 0), V(0, 20.1f, 0), kLeaderFar, "", nullptr, 121, nullptr},
      {"122: the player 25 from home", 17, 122, V(0, 0, 0), V(0, 25, 0), kLeaderFar, "", nullptr, 122,
       [](JQUnderAct &, TRActor &) { EXPECT_EQ((int)gamestatep->m_alert, 600); }},
      {"122: 25.1 from home", 17, 122, V(0, 0, 0), V(0, 25.1f, 0), kLeaderFar, "", nullptr, 123, nullptr},
      {"123: home within 4", 17, 123, V(4, 0, 0), kFar, kLeaderFar, "", count(5), 121, countIs(0)},
      {"123: 4.1 short", 17, 123, V(4.1f, 0, 0), kFar, kLeaderFar, "", nullptr, 123, nullptr},
      // kind 18
      {"125: the route's end", 18, 125, V(0, 0, 187), kFar, kLeaderFar, "", point(19), 127, pointIs(0)},
      {"125: the next point", 18, 125, V(0, 0, 27), kFar, kLeaderFar, "", point(3), 125, pointIs(4)},
      // kind 19
      {"128: seen from point 2", 19, 128, V(0, 0, 50), V(0, 6, 50), kLeaderFar, "", point(2), 130,
       [](JQUnderAct &g, TRActor &o) {
         EXPECT_EQ(g.m_point, 1);
         EXPECT_FLOAT_EQ(o.m_SpeedMax, 0.2f);
       }},
      {"128: not before point 2", 19, 128, V(0, 0, 50), V(0, 6, 50), kLeaderFar, "", point(1), 129, pointIs(1)},
      {"128: the route's end", 19, 128, V(0, 0, 187), kFar, kLeaderFar, "", point(19), 142,
       [](JQUnderAct &g, TRActor &) {
         EXPECT_EQ(g.m_point, 19);
         EXPECT_EQ(g.m_count, 0);
       }},
      {"130: back at the first point", 19, 130, V(0, 0, -3), kFar, kLeaderFar, "", point(0), 113, pointIs(0)},
      {"130: a point back", 19, 130, V(0, 0, 17), kFar, kLeaderFar, "", point(2), 130, pointIs(1)},
      {"132: the player at 100", 19, 132, V(0, 0, 0), V(0, 100, 0), kLeaderFar, "", nullptr, 132, nullptr},
      {"132: at 100.1", 19, 132, V(0, 0, 0), V(0, 100.1f, 0), kLeaderFar, "", nullptr, 130, nullptr},
      {"137: below point 6", 19, 137, V(0, 0, 57), kFar, kLeaderFar, "", point(6), 139, pointIs(0)},
      {"137: a point back", 19, 137, V(0, 0, 67), kFar, kLeaderFar, "", point(7), 137, pointIs(6)},
      {"139: the third point of m_path2", 19, 139, V(0, 0, 17), kFar, kLeaderFar, "",
       [](JQUnderAct &g, TRActor &) {
         g.m_point = 2;
         gamestatep->m_tempdoor = 1;
       },
       141,
       [](JQUnderAct &g, TRActor &) {
         EXPECT_EQ((int)gamestatep->m_tempdoor, 2);
         EXPECT_FLOAT_EQ(g.m_move.m_base.z, 17.0f);
       }},
      {"139: the second", 19, 139, V(0, 0, 7), kFar, kLeaderFar, "", point(1), 139, pointIs(2)},
      {"133: the escort's talk goes on", 19, 133, V(0, 0, 0), kFar, kLeaderFar, "", nullptr, 134, nullptr},
      {"134", 19, 134, V(0, 0, 0), kFar, kLeaderFar, "", nullptr, 135, nullptr},
      {"135", 19, 135, V(0, 0, 0), kFar, kLeaderFar, "", nullptr, 136, nullptr},
      {"136: the talk over", 19, 136, V(0, 0, 0), kFar, kLeaderFar, "",
       [](JQUnderAct &g, TRActor &) { g.m_undflags |= JQU_NOSONAR; }, 137,
       [](JQUnderAct &g, TRActor &o) {
         EXPECT_FLOAT_EQ(o.m_SpeedMax, 0.2f);
         EXPECT_EQ(g.m_undflags & JQU_NOSONAR, 0);
       }},
      {"141: three at the meeting", 19, 141, V(0, 0, 0), kFar, kLeaderFar, "", tempdoor(3), 92, nullptr},
      {"141: two", 19, 141, V(0, 0, 0), kFar, kLeaderFar, "", tempdoor(2), 141, nullptr},
  };
  Run(rows);
}

// Sight of the player: within 6 in any direction; else within the range
// and the half-angle about the guard's forward axis (+z here), 45 degrees,
// 65 while the alarm runs. Sight of the leader: only once the leader is
// awake (flag 0x80), within 4, else within 33 degrees.
TEST_F(GuardStates, SightConesTable) {
  Play(World(Player(0, 300, 0) + State("") + Guard(20, 3, 0, 0, 0)));
  Frame();
  JQUnderAct *g = G();
  Put(B(), V(0, 0, 0));
  const float deg = 0.0174533f;
  auto at = [&](float angle, float d) { return V(d * std::sin(angle * deg), 0, d * std::cos(angle * deg)); };
  struct Case {
    float angle, dist;
    int alert, seen;
  } player[] = {{0, 6, 0, 1},    {180, 6, 0, 1},   {180, 6.1f, 0, 0}, {44, 10, 0, 1},   {-44, 10, 0, 1},
                {46, 10, 0, 0},  {-46, 10, 0, 0},  {64, 10, 600, 1},  {-64, 10, 600, 1}, {66, 10, 600, 0},
                {0, 19.9f, 0, 1}, {0, 20.5f, 0, 0}, {0, 15, 0, 1}};
  for (const Case &c : player) {
    gamestatep->m_alert = c.alert;
    EXPECT_EQ(g->AttackZuvo(at(c.angle, c.dist), B(), 20.0f, 0), c.seen)
        << c.angle << " degrees at " << c.dist << " alert " << c.alert;
  }
  struct Leader {
    float angle, dist;
    int flags, seen;
  } leader[] = {{180, 4, 0x80, 1}, {180, 4.1f, 0x80, 0}, {32, 10, 0x80, 1}, {-32, 10, 0x80, 1},
                {34, 10, 0x80, 0}, {0, 3, 0, 0},        {0, 19.9f, 0x80, 1}, {0, 20.5f, 0x80, 0}};
  for (const Leader &c : leader) {
    gamestatep->m_flags = c.flags;
    EXPECT_EQ(g->AttackRleader(at(c.angle, c.dist), B(), 20.0f), c.seen) << c.angle << " degrees at " << c.dist;
  }
}

// The leader's charge by state (the factor 1.5 and 40 health points; asleep
// in 15 nothing; still in pain the push only): on its route back to state
// 28 one point back, three times the top speed and 30 panic frames; by the
// door back to state 62 at its post (the window once flag 0x400 is set);
// elsewhere back to its state. The handler answers 1.
TEST_F(GuardStates, LeaderChargeTable) {
  auto charge = [](int point, int paining = 0) {
    return [point, paining](JQUnderAct &g, TRActor &o) {
      g.m_point = point;
      o.m_health = 100;
      o.m_Paining = paining;
      float words[TRCHRG_WORDS] = {0, 0, 2, 0};
      EXPECT_EQ(o.Message(TRMSG_CHRG, words), 1);
    };
  };
  auto after = [](int before, int point, float speedMax, float baseX, int panic) {
    return [=](JQUnderAct &g, TRActor &o) {
      EXPECT_EQ((int32_t)o.m_health, 60);
      EXPECT_EQ(g.m_statebefpain, before);
      EXPECT_EQ(g.m_point, point);
      if (speedMax > 0) {
        EXPECT_FLOAT_EQ(o.m_SpeedMax, speedMax);
      }
      EXPECT_FLOAT_EQ(g.m_move.m_base.x, baseX);
      EXPECT_EQ(g.m_panic, panic);
      EXPECT_FLOAT_EQ(g.m_move.m_force.z, 3.0f);
    };
  };
  const std::string window = "      prop JQUnderAct.m_window id 40\n";
  std::vector<StateRow> rows = {
      {"27", 4, 27, V(3, 0, 0), kFar, kLeaderFar, "", charge(5), 6, after(28, 4, 1.2f, 3, 30), 12},
      {"116", 4, 116, V(3, 0, 0), kFar, kLeaderFar, "", charge(0), 6, after(28, 0, 1.2f, 3, 30), 12},
      {"117", 4, 117, V(3, 0, 0), kFar, kLeaderFar, "", charge(2), 6, after(28, 1, 1.2f, 3, 30), 12},
      {"56: back to the leader post", 4, 56, V(3, 0, 0), kFar, V(5, 0, 0), window, charge(2), 6,
       after(62, 2, 0.4f, 5, 0)},
      {"62: the window post after the blast", 4, 62, V(3, 0, 0), kFar, V(5, 0, 0), window,
       [](JQUnderAct &g, TRActor &o) {
         gamestatep->m_flags = 0x80 | 0x400;
         float words[TRCHRG_WORDS] = {0, 0, 2, 0};
         o.Message(TRMSG_CHRG, words);
         (void)g;
       },
       6, after(62, 0, 0.4f, 8, 0)},
      {"30: back to its state", 4, 30, V(3, 0, 0), kFar, kLeaderFar, "", charge(2), 6, after(30, 2, 0.4f, 0, 0), 12},  // speed limit as it was
      {"15: asleep", 4, 15, V(3, 0, 0), kFar, kLeaderFar, "", charge(2), 15,
       [](JQUnderAct &g, TRActor &) { EXPECT_FLOAT_EQ(g.m_move.m_force.z, 0.0f); }},
      {"27 still in pain: pushed, no damage", 4, 27, V(3, 0, 0), kFar, kLeaderFar, "", charge(2, 5), 27,
       [](JQUnderAct &g, TRActor &o) {
         EXPECT_FLOAT_EQ(g.m_move.m_force.z, 3.0f);
         EXPECT_EQ((int32_t)o.m_health, 100);
         EXPECT_EQ(g.m_point, 2);
       }, 12},
  };
  for (StateRow &r : rows) r.frame = false;
  Run(rows);
}

// The sonar by kind and state: the leader's answers on both stages, the
// talkers' speeches (a player beyond 40 is talked to at once, state 90)
// and their refusals, the freeze of the other kinds.
TEST_F(GuardStates, SonarAnswersTable) {
  // The handler answers 0, -1 to the leader's own shots (type 6).
  auto sonar = [](int type) {
    return [type](JQUnderAct &, TRActor &o) {
      float words[TRSONR_WORDS] = {};
      VKArgSetInt(words[TRSONR_TYPE], type);
      EXPECT_EQ(o.Message(TRMSG_SONR, words), type == 6 ? -1 : 0);
    };
  };
  auto then = [](std::function<void(JQUnderAct &, TRActor &)> pre, int type) {
    return [pre, type](JQUnderAct &g, TRActor &o) {
      pre(g, o);
      float words[TRSONR_WORDS] = {};
      VKArgSetInt(words[TRSONR_TYPE], type);
      o.Message(TRMSG_SONR, words);
    };
  };
  auto pointIs = [](int p) { return [p](JQUnderAct &g, TRActor &) { EXPECT_EQ(g.m_point, p); }; };
  auto stamp = [](JQUnderAct &, TRActor &) { trZuvoAct->m_stampflags = 1; };
  auto freeze = [](int saved, float speedMax) {
    return [saved, speedMax](JQUnderAct &g, TRActor &o) {
      EXPECT_EQ(g.m_statebeffreeze, saved);
      EXPECT_FLOAT_EQ(o.m_SpeedMax, speedMax);
      EXPECT_EQ(g.m_nofreezetime, 120);
    };
  };
  std::vector<StateRow> rows = {
      {"4: 57 follows", 4, 57, V(0, 0, 0), kFar, kLeaderFar, "", sonar(0), 56, nullptr},
      {"4: 56 waits", 4, 56, V(0, 0, 0), kFar, kLeaderFar, "",
       then([](JQUnderAct &, TRActor &o) { o.m_Speed = 0.2f; }, 0), 57,
       [](JQUnderAct &, TRActor &o) { EXPECT_FLOAT_EQ(o.m_Speed, 0.0f); }},
      {"4: 29 turns back on", 4, 29, V(0, 0, 0), kFar, kLeaderFar, "",
       then([](JQUnderAct &g, TRActor &) { g.m_point = 5; }, 0), 26, [](JQUnderAct &g, TRActor &o) {
         EXPECT_EQ(g.m_point, 6);
         EXPECT_FLOAT_EQ(o.m_SpeedMax, 0.8f);
       }, 12},
      {"4: 29 in panic", 4, 29, V(0, 0, 0), kFar, kLeaderFar, "",
       then([](JQUnderAct &g, TRActor &) { g.m_panic = 5; }, 0), 29, nullptr, 12},
      {"4: 29 with the route done", 4, 29, V(0, 0, 0), kFar, kLeaderFar, "",
       then([](JQUnderAct &g, TRActor &) { g.m_undflags |= JQU_NOSONAR; }, 0), 29, nullptr, 12},
      {"4: 27 before point 4 speaks", 4, 27, V(0, 0, 0), kFar, kLeaderFar, "",
       then([](JQUnderAct &g, TRActor &) { g.m_point = 3; }, 0), 90, nullptr, 12},
      {"4: 27 from point 4 not", 4, 27, V(0, 0, 0), kFar, kLeaderFar, "",
       then([](JQUnderAct &g, TRActor &) { g.m_point = 4; }, 0), 27, pointIs(4), 12},
      {"4: 64 speaks", 4, 64, V(0, 0, 0), kFar, kLeaderFar, "", sonar(0), 90, nullptr, 12},
      {"4: 64, sonar type 6 refused", 4, 64, V(0, 0, 0), kFar, kLeaderFar, "", sonar(6), 64, nullptr, 12},
      {"4: 58 speaks, not during a speech", 4, 58, V(0, 0, 0), kFar, kLeaderFar, "",
       then([](JQUnderAct &, TRActor &) { gamestatep->m_flags = 0x80 | 0x400000; }, 0), 58, nullptr},
      {"10: a stamped player", 10, 75, V(0, 0, 0), kFar, kLeaderFar, "", then(stamp, 0), 90, nullptr},
      {"10: unstamped", 10, 75, V(0, 0, 0), kFar, kLeaderFar, "", sonar(0), 75, nullptr},
      {"11: 87 speaks", 11, 87, V(0, 0, 0), kFar, kLeaderFar, "", sonar(0), 90, nullptr},
      {"11: 94 its dialogue in place", 11, 94, V(0, 0, 0), kFar, kLeaderFar, "", sonar(0), 94,
       [](JQUnderAct &, TRActor &) { EXPECT_NE(dlgactptr->m_tstate, 0); }},
      {"19: no sonar speech", 19, 128, V(0, 0, 0), kFar, kLeaderFar, "",
       then([](JQUnderAct &g, TRActor &) { g.m_undflags |= JQU_NOSONAR; }, 0), 128, nullptr},
      {"16: the player near home: the talk point", 16, 113, V(0, 0, 0), V(0, 20, 0), kLeaderFar, "", sonar(0), 88,
       nullptr},
      {"16: the player beyond m_attrange: a dialogue in place", 16, 113, V(0, 0, 0), V(0, 20.5f, 0), kLeaderFar, "",
       sonar(0), 113, nullptr},
      {"18: a stamped player", 18, 124, V(0, 0, 0), kFar, kLeaderFar, "", then(stamp, 0), 90,
       [](JQUnderAct &g, TRActor &) { EXPECT_EQ((int)g.T().m_prpstate, 1); }},
      {"18: unstamped", 18, 124, V(0, 0, 0), kFar, kLeaderFar, "", sonar(0), 124,
       [](JQUnderAct &g, TRActor &) { EXPECT_EQ((int)g.T().m_prpstate, 0); }},
      {"18: debug", 18, 127, V(0, 0, 0), kFar, kLeaderFar, "      prop JQUnderAct.m_debug int 1\n", sonar(0), 90,
       nullptr},
      {"20: silent until allowed", 20, 113, V(0, 0, 0), kFar, kLeaderFar, "", sonar(0), 113, nullptr},
      {"20: allowed", 20, 113, V(0, 0, 0), kFar, kLeaderFar, "",
       then([](JQUnderAct &g, TRActor &) { g.m_undflags &= ~JQU_NOSONAR; }, 0), 90, nullptr},
      {"8: frozen on its route, back to 5", 8, 59, V(0, 0, 0), kFar, kLeaderFar, "",
       then([](JQUnderAct &, TRActor &o) { o.m_SpeedMax = 0.1f; }, 0), 25, freeze(5, 0.4f)},
      {"8: frozen in 4, back to 4", 8, 4, V(0, 0, 0), kFar, kLeaderFar, "",
       then([](JQUnderAct &, TRActor &o) { o.m_SpeedMax = 0.1f; }, 0), 25, freeze(4, 0.1f)},
      {"0: frozen in 3", 0, 3, V(0, 0, 0), kFar, kLeaderFar, "",
       then([](JQUnderAct &, TRActor &o) { o.m_SpeedMax = 0.1f; }, 0), 25, freeze(3, 0.1f)},
      {"0: frozen in 6: no", 0, 6, V(0, 0, 0), kFar, kLeaderFar, "", sonar(0), 6, nullptr},
      {"3: frozen in 45", 3, 45, V(0, 0, 0), kFar, kLeaderFar, "",
       then([](JQUnderAct &, TRActor &o) { o.m_SpeedMax = 0.1f; }, 0), 25, freeze(45, 0.1f)},
      {"3: within the no-freeze time", 3, 45, V(0, 0, 0), kFar, kLeaderFar, "",
       then([](JQUnderAct &g, TRActor &) { g.m_nofreezetime = 1; }, 0), 45, nullptr},
  };
  for (StateRow &r : rows) r.frame = false;
  Run(rows);
}

// --- the frame step's shared moves, held by their values ----------------------------------------

// Dormancy at its edge: with flag 0x20 a guard wakes only when the player is
// nearer than 100 (squared distance below 10000), and then owner and model
// take part in automatic collision; a kind-14 guard in states 107 to 112
// falls dormant when the player is farther than 100 (not at 100), owner and
// model leaving automatic collision. The guard stands at (3, 4, 5); the
// distances are exact.
TEST_F(Guards, DormancyAtAHundredUnits) {
  struct Row {
    const char *name;
    int kind, state;
    bool dormant;  // set before the frame
    float d;       // the player's distance along z
    bool after;    // dormant after the frame
  };
  const Row rows[] = {
      {"asleep, the player at 100: asleep", 3, 45, true, 100, true},
      {"asleep, the player at 99.99: awake", 3, 45, true, 99.99f, false},
      {"asleep, the player at 100.01: asleep", 3, 45, true, 100.01f, true},
      {"kind 14 in 107, the player at 100: awake", 14, 107, false, 100, false},
      {"kind 14 in 107, the player at 100.01: asleep", 14, 107, false, 100.01f, true},
      {"kind 14 in 112, the player at 150: asleep", 14, 112, false, 150, true},
      {"kind 14 in 106, the player at 150: awake", 14, 106, false, 150, false},
      {"kind 14 in 113, the player at 150: awake", 14, 113, false, 150, false},
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(r.name);
    Play(World(Player(0, 300, 0) + State("") + Guard(20, r.kind, 3, 4, 5)));
    Frame();
    JQUnderAct *g = G();
    ASSERT_NE(g, nullptr);
    TRActor *o = B();
    auto *m = Obj<VKSkeletonModel>(22);
    TRActor *p = Obj<TRActor>(10);
    p->mtx.m_Value.t = VKVect{3, 4, 5 + r.d, p->mtx.m_Value.t.w};
    p->InvalidatePos(0);
    o->mtx.m_Value.t = VKVect{3, 4, 5, o->mtx.m_Value.t.w};
    o->InvalidatePos(0);
    o->m_Pos = VKVect{3, 4, 5, 0};
    g->m_state = r.state;
    if (r.dormant) {
      g->m_undflags |= JQU_DORMANT;
      o->ClrFlag(VKF_AUTOCOLLI);
      m->ClrFlag(VKF_AUTOCOLLI);
    } else {
      o->SetFlag(VKF_AUTOCOLLI);
      m->SetFlag(VKF_AUTOCOLLI);
    }
    const float key = g->m_rTime;
    Frame();
    EXPECT_EQ((g->m_undflags & JQU_DORMANT) != 0, r.after);
    EXPECT_EQ(o->IsOnFlag(VKF_AUTOCOLLI) != 0, !r.after);
    EXPECT_EQ(m->IsOnFlag(VKF_AUTOCOLLI) != 0, !r.after);
    if (r.dormant) {  // asleep the frame ends at once
      EXPECT_EQ(g->m_rTime == key, r.after);
    }
    vkGame.Stop();
  }
}


// The animation speed after the state step: the swimming animation (0) at
// 5 x the owner's speed, or 0.2 when it stands; in a freeze any other
// animation holds still (0); other states leave another animation's speed;
// the leader (kind 4) keeps its speed while asleep (game-state flag 0x80
// clear). The key time moves on by it.
TEST_F(GuardStates, AnimationSpeedTable) {
  float key = 0;
  auto anim = [&key](int a, float speed, float rSpeed, int flags = 0x80) {
    return [&key, a, speed, rSpeed, flags](JQUnderAct &g, TRActor &o) {
      JQUnderAct::ChangeAnim(&g, a);
      o.m_Speed = speed;
      o.m_Paining = 60;
      g.m_rSpeed = rSpeed;
      g.m_rTime = (float)(int32_t)g.m_nFirst + 2;
      key = g.m_rTime;
      gamestatep->m_flags = flags;
    };
  };
  auto speedIs = [&key](float want) {
    return [&key, want](JQUnderAct &g, TRActor &) {
      EXPECT_FLOAT_EQ(g.m_rSpeed, want);
      EXPECT_FLOAT_EQ(g.m_rTime, key + want);
    };
  };
  std::vector<StateRow> rows = {
      {"freeze, swimming, standing", 3, 25, V(0, 0, 0), kFar, kLeaderFar, "", anim(0, 0, 0.7f), 25, speedIs(0.2f)},
      {"freeze, swimming at 0.03", 3, 25, V(0, 0, 0), kFar, kLeaderFar, "", anim(0, 0.03f, 0.7f), 25, speedIs(0.15f)},
      {"freeze, another animation", 3, 25, V(0, 0, 0), kFar, kLeaderFar, "", anim(3, 0, 0.7f), 25, speedIs(0)},
      {"pain, another animation", 3, 6, V(0, 0, 0), kFar, kLeaderFar, "", anim(3, 0, 0.7f), 6, speedIs(0.7f)},
      {"pain, swimming", 3, 6, V(0, 0, 0), kFar, kLeaderFar, "", anim(0, 0, 0.7f), 6, speedIs(0.2f)},
      {"the leader asleep, swimming", 4, 6, V(0, 0, 0), kFar, kLeaderFar, "", anim(0, 0, 0.7f, 0), 6, speedIs(0.7f), 12},
      {"the leader awake, swimming", 4, 6, V(0, 0, 0), kFar, kLeaderFar, "", anim(0, 0, 0.7f), 6, speedIs(0.2f), 12},
      {"the leader, flag 1 only: asleep", 4, 6, V(0, 0, 0), kFar, kLeaderFar, "", anim(0, 0, 0.7f, 1), 6, speedIs(0.7f),
       12},
  };
  rows[2].ends = true;  // the key stands still: nothing to tell a cut frame by
  Run(rows);
}

// The roll: the roll rate heads for level by at most m_maxford; the roll
// bias turns toward m_needbias by at most 5 degrees (0.0872665) a frame,
// by up to pi in state 41.
TEST_F(GuardStates, RollAndRollBiasTable) {
  auto bias = [](float need, float from, float dirz = 0) {
    return [need, from, dirz](JQUnderAct &g, TRActor &o) {
      g.m_needbias = need;
      o.m_DirZBias = from;
      o.m_dirz = dirz;
      o.m_Paining = 60;
    };
  };
  auto biasIs = [](float want, float rotz = 0) {
    return [want, rotz](JQUnderAct &, TRActor &o) {
      EXPECT_FLOAT_EQ(o.m_DirZBias, want);
      EXPECT_FLOAT_EQ(o.m_rotz, rotz);
    };
  };
  const float step = 0.0872665f, mf = 0.0349066f;
  std::vector<StateRow> rows = {
      {"toward 0.3 from 0", 3, 25, V(0, 0, 0), kFar, kLeaderFar, "", bias(0.3f, 0), 25, biasIs(step)},
      {"toward 0.3 from 0.25", 3, 25, V(0, 0, 0), kFar, kLeaderFar, "", bias(0.3f, 0.25f), 25, biasIs(0.3f)},
      {"toward -0.2 from 0.1", 3, 25, V(0, 0, 0), kFar, kLeaderFar, "", bias(-0.2f, 0.1f), 25, biasIs(0.1f - step)},
      {"rolled 0.5: the roll rate levels by m_maxford", 3, 25, V(0, 0, 0), kFar, kLeaderFar, "", bias(0, 0, 0.5f), 25,
       biasIs(0, -mf)},
      {"rolled -0.02: level in the frame", 3, 25, V(0, 0, 0), kFar, kLeaderFar, "", bias(0, 0, -0.02f), 25,
       biasIs(0, 0.02f)},
      {"state 41: at once", 7, 41, V(0, 0, 0), kFar, kLeaderFar, "", bias(1.2f, -0.4f), 41, biasIs(1.2f)},
  };
  Run(rows);
}

// The height after the move: with flag 8 above m_airy the guard is cut to
// it; without, to a water level (a water volume whose range holds it) below
// its height.
TEST_F(GuardStates, HeightCapTable) {
  auto ceiling = [](float airy) {
    return [airy](JQUnderAct &g, TRActor &o) {
      g.m_undflags |= JQU_CEILING;
      g.m_airy = airy;
      o.m_Paining = 60;
    };
  };
  auto open = [](JQUnderAct &g, TRActor &o) {
    g.m_undflags &= ~JQU_CEILING;
    o.m_Paining = 60;
  };
  auto heightIs = [](float y) {
    return [y](JQUnderAct &, TRActor &o) {
      EXPECT_FLOAT_EQ(o.m_Pos.y, y);
      EXPECT_FLOAT_EQ(o.mtx.m_Value.t.y, y);
      EXPECT_FLOAT_EQ(TRWorldPos(&o).y, y);
    };
  };
  auto water = [](float y) {
    return "  child TREnvirDef 70\n    flags 0x12\n    prop VKBrick.mtx at 0 " + N(y) +
           " 0\n    prop TREnvirDef.m_Range real 200\n  end\n";
  };
  std::vector<StateRow> rows = {
      {"the ceiling 2 below", 3, 25, V(0, 5, 0), kFar, kLeaderFar, "", ceiling(3), 25, heightIs(3)},
      {"the ceiling above", 3, 25, V(0, 5, 0), kFar, kLeaderFar, "", ceiling(5.5f), 25, heightIs(5)},
      {"the water 2 below", 3, 25, V(0, 5, 0), kFar, kLeaderFar, "", open, 25, heightIs(3)},
      {"the water above", 3, 25, V(0, 5, 0), kFar, kLeaderFar, "", open, 25, heightIs(5)},
      {"no water", 3, 25, V(0, 5, 0), kFar, kLeaderFar, "", open, 25, heightIs(5)},
      {"the ceiling counts, not the water", 3, 25, V(0, 5, 0), kFar, kLeaderFar, "", ceiling(6), 25, heightIs(5)},
  };
  rows[2].more = water(3);
  rows[3].more = water(8);
  rows[5].more = water(3);
  Run(rows);
}


// A wall brick `id` of group 1 holding a small triangle around the point c
// given in the axes of a guard at the origin turned by `yaw` about y.
std::string GuardWall(int id, float yaw, const VKVect &c) {
  const VKVect x{std::cos(yaw), 0, std::sin(yaw), 0}, y{0, 1, 0, 0}, z{-std::sin(yaw), 0, std::cos(yaw), 0};
  auto world = [&](float a, float b, float d) {
    const VKVect p = x * a + y * b + z * d;
    return N(p.x) + " " + N(p.y) + " " + N(p.z);
  };
  return "  child VKBrick " + I(id) + "\n    flags 0x12\n    prim VKPrimTriangle\n      prop VKPrim.m_SensorGroup int 1\n"
         "      prop VKPrimTriangle.p1 vect " + world(c.x - 0.3f, c.y - 0.3f, c.z) + "\n      prop VKPrimTriangle.p2 vect " +
         world(c.x + 0.3f, c.y - 0.3f, c.z) + "\n      prop VKPrimTriangle.p3 vect " + world(c.x, c.y + 0.4f, c.z) +
         "\n    end\n  end\n";
}

// Obstacle avoidance by kind and state: the background of group 1 ahead
// (rays to the sides and up and down, "ahead" and "side" long) turns the
// yaw rate by a quarter of m_maxford away from an obstacle on the -x side
// (toward -), else on the +x side (toward +), the pitch rate away from one
// above (-), else below (+), and sets the avoidance count to m_kerultime
// (4). The kinds avoid in their states only, with their reach (a wall
// just beyond it is not seen): 2.0 and 1.0 for kinds 4, 6 to 10 and 14,
// else 1.0 and 0.5; never in pain.
TEST_F(GuardStates, ObstacleAvoidanceTable) {
  const float q = 0.0349066f / 4, yaw = 40 * 0.0174533f;
  auto turned = [](float a, int undflags = 0) {
    return [a, undflags](JQUnderAct &g, TRActor &o) {
      VKMatrix &m = o.mtx.m_Value;
      m.vx = VKVect{std::cos(a), 0, std::sin(a), 0};
      m.vz = VKVect{-std::sin(a), 0, std::cos(a), 0};
      o.InvalidatePos(0);
      g.m_undflags = (g.m_undflags & ~JQU_OWNROUTE) | undflags;
      g.m_count = 0;
      g.m_move.m_kerulcou = 0;
      o.m_Paining = 0;
    };
  };
  // Without avoidance the state's own go-to may turn the guard: only the
  // count tells.
  auto turns = [](float roty, float rotx, int count) {
    return [roty, rotx, count](JQUnderAct &g, TRActor &o) {
      if (count) {
        EXPECT_FLOAT_EQ(o.m_roty, roty);
        EXPECT_FLOAT_EQ(o.m_rotx, rotx);
      }
      EXPECT_EQ(g.m_move.m_kerulcou, count);
    };
  };
  const VKVect left{-0.8f, 0, 1.6f, 0}, right{0.8f, 0, 1.6f, 0}, up{0, 0.8f, 1.6f, 0}, down{0, -0.8f, 1.6f, 0};
  const VKVect farLeft{-0.75f, 0, 1.5f, 0}, nearLeft{-0.4f, 0, 0.8f, 0};
  // The wall's edge at the ray's height lies 0.171 from its centre: a ray
  // 10 % longer or wider would meet these.
  const VKVect beyond1{-0.5f, 0, 1.05f, 0}, aside1{-0.6725f, 0, 0.95f, 0};
  const VKVect beyond2{-1.0f, 0, 2.1f, 0}, aside2{-1.195f, 0, 1.9f, 0};
  struct W {
    const char *what;
    int kind, state;
    float yaw;
    VKVect wall;
    int undflags;
    float roty, rotx;
    int count;
    int stage = 10;
  };
  const W walls[] = {
      {"9: -x side", 9, 25, 0, left, 0, -q, 0, 4},
      {"9: +x side", 9, 25, 0, right, 0, q, 0, 4},
      {"9: above", 9, 25, 0, up, 0, 0, -q, 4},
      {"9: below", 9, 25, 0, down, 0, 0, q, 4},
      {"9 turned 40 degrees: -x side", 9, 25, yaw, left, 0, -q, 0, 4},
      {"9 turned 40 degrees: below", 9, 25, yaw, down, 0, 0, q, 4},
      {"9: reaching 2.0", 9, 25, 0, farLeft, 0, -q, 0, 4},
      {"6: reaching 2.0, -x side", 6, 25, 0, farLeft, 0, -q, 0, 4},
      {"4 on stage 12: reaching 2.0, -x side", 4, 25, 0, farLeft, 0, -q, 0, 4, 12},
      {"17 in 25: never", 17, 25, 0, nearLeft, 0, 0, 0, 0},
      {"17 in 88: 1.0 does not reach 1.5", 17, 88, 0, farLeft, 0, 0, 0, 0},
      {"17 in 88: within 1.0", 17, 88, 0, nearLeft, 0, -q, 0, 4},
      {"17 in 88: within 1.0, +x side", 17, 88, 0, VKVect{0.4f, 0, 0.8f, 0}, 0, q, 0, 4},
      {"12 with its own route: never", 12, 25, 0, nearLeft, JQU_OWNROUTE, 0, 0, 0},
      {"12 without", 12, 25, 0, nearLeft, 0, -q, 0, 4},
      {"0 in 0: never", 0, 0, 0, nearLeft, 0, 0, 0, 0},
      {"0 in 25", 0, 25, 0, nearLeft, 0, -q, 0, 4},
      {"1: never", 1, 25, 0, nearLeft, 0, 0, 0, 0},
  };
  // The kinds' conditions and reach, by the count alone (their states may
  // turn them themselves): -1 for a turn not asserted.
  struct K {
    const char *what;
    int kind, state;
    VKVect wall;
    int undflags, count, stage;
  };
  const K kinds[] = {
      {"4 in 56: 2.0", 4, 56, farLeft, 0, 4, 10},       {"4 in 62: 2.0", 4, 62, farLeft, 0, 4, 10},
      {"4 in 64 on stage 12", 4, 64, farLeft, 0, 4, 12}, {"4 in 64 on stage 10", 4, 64, farLeft, 0, 0, 10},
      {"5 in 16", 5, 16, nearLeft, 0, 4, 10},           {"5 in 22", 5, 22, nearLeft, 0, 4, 10},
      {"5 in 22: 1.0", 5, 22, farLeft, 0, 0, 10},         {"5 in 17", 5, 17, nearLeft, 0, 0, 10},
      {"6: 2.0", 6, 25, farLeft, 0, 4, 10},             {"7: 2.0", 7, 25, farLeft, 0, 4, 10},
      {"7 on its route", 7, 25, farLeft, JQU_OWNROUTE, 0, 10}, {"8: 2.0", 8, 25, farLeft, 0, 4, 10},
      {"10: 2.0", 10, 25, farLeft, 0, 4, 10},           {"14: 2.0", 14, 25, farLeft, 0, 4, 10},
      {"13 in 103", 13, 103, nearLeft, 0, 4, 12},       {"13 in 25", 13, 25, nearLeft, 0, 0, 12},
      {"18 in 88", 18, 88, nearLeft, 0, 4, 10},         {"18 in 25", 18, 25, nearLeft, 0, 0, 10},
      {"17 in 122", 17, 122, nearLeft, 0, 4, 10},       {"17 in 123", 17, 123, nearLeft, 0, 4, 10},
      {"3 in 51", 3, 51, nearLeft, 0, 4, 10},           {"3 in 53", 3, 53, nearLeft, 0, 4, 10},
      {"3 in 52", 3, 52, nearLeft, 0, 0, 10},           {"0 in 3: 1.0", 0, 3, farLeft, 0, 0, 10},
      {"12: 1.0", 12, 25, farLeft, 0, 0, 10},           {"9 in 144: none", 9, 144, nearLeft, 0, 0, 10},
      // Just beyond the rays' ends: ahead (the -x ray ends short of the
      // wall's plane) and aside (the wall's edge just outside the ray).
      {"3 in 51: not beyond 1.0 ahead", 3, 51, beyond1, 0, 0, 10},
      {"3 in 51: not beyond 0.5 aside", 3, 51, aside1, 0, 0, 10},
      {"4 in 56: not beyond 2.0 ahead", 4, 56, beyond2, 0, 0, 10},
      {"4 in 56: not beyond 1.0 aside", 4, 56, aside2, 0, 0, 10},
      {"6: not beyond 2.0 ahead", 6, 25, beyond2, 0, 0, 10},
      {"6: not beyond 1.0 aside", 6, 25, aside2, 0, 0, 10},
      {"9: not beyond 2.0 ahead", 9, 25, beyond2, 0, 0, 10},
      {"9: not beyond 1.0 aside", 9, 25, aside2, 0, 0, 10},
  };
  std::vector<StateRow> rows;
  for (const W &w : walls) {
    StateRow r{w.what, w.kind, w.state, V(0, 0, 0), kFar, kLeaderFar, "", turned(w.yaw, w.undflags), -2,
               turns(w.roty, w.rotx, w.count)};
    r.more = GuardWall(71, w.yaw, w.wall);
    r.stage = w.stage;
    rows.push_back(r);
  }
  for (const K &k : kinds) {
    StateRow r{k.what, k.kind, k.state, V(0, 0, 0), kFar, kLeaderFar, "", turned(0, k.undflags), -3,
               [count = k.count](JQUnderAct &g, TRActor &) { EXPECT_EQ(g.m_move.m_kerulcou, count); }, k.stage};
    r.more = GuardWall(71, 0, k.wall);
    r.anyState = true;
    rows.push_back(r);
  }
  // Pain: no avoidance (the spin is the pain's).
  StateRow pain{"9 in pain: none", 9, 6, V(0, 0, 0), kFar, kLeaderFar, "",
                [](JQUnderAct &g, TRActor &o) {
                  o.m_Paining = 60;
                  g.m_move.m_kerulcou = 0;
                },
                6,
                [](JQUnderAct &g, TRActor &) { EXPECT_EQ(g.m_move.m_kerulcou, 0); }};
  pain.more = GuardWall(71, 0, left);
  rows.push_back(pain);
  for (StateRow &r : rows)
    if (r.want == -2) r.want = r.state;
  Run(rows);  // rows of any state (-3) are not checked for it
}


// The swing's contacts through the collision pass, the guard (frozen at
// speed 0.4, turned 30 degrees about y and 20 about x) keeping its sphere
// (radius 1, attack groups by the row, handled by its act) on the player's
// (sensor groups 0x33): group 0x10 pushes the player (message 12) by the
// guard's rotation applied to (0, 0, 2 x speed), or to (0, 0, speed / 2)
// for kinds 5, 7 and 17, then sends 'DAMG' (2.0 for the sphere's default
// damage 1.0, else the sphere's), and all but kinds 5, 7 and 17 drop the
// group after the first hit; group 0x20 sends 'CHRG' of eight words, the
// rotation applied to (0, 0, speed) and zeros, and drops the group; group
// 2 moves the guard out of the player's sphere (to 1.5 between centres);
// group 1 alone does nothing.
TEST_F(Guards, SwingContactsThroughTheCollisionPass) {
  struct Row {
    const char *name;
    int kind, groups;
    std::string damage;  // the sphere's, "" the default
    float factor;        // of the push, 0: none
    const char *damg;    // the damage sent, null: none
    bool drops;          // the group after the first hit
    bool charge;
    bool apart = false;  // group 2: moved out of the player's sphere
  };
  const Row rows[] = {
      {"group 2: out of the sphere", 3, 0x2, "", 0, nullptr, false, false, true},
      {"group 1: nothing", 3, 0x1, "", 0, nullptr, false, false},
      {"kind 3", 3, 0x10, "", 2, "2", true, false},
      {"kind 0, damage 0.5", 0, 0x10, "0.5", 2, "0.5", true, false},
      {"kind 5", 5, 0x10, "", 0.5f, "2", false, false},
      {"kind 7", 7, 0x10, "", 0.5f, "2", false, false},
      {"kind 17, damage 3", 17, 0x10, "3", 0.5f, "3", false, false},
      {"kind 3, the charge group", 3, 0x20, "", 0, nullptr, true, true},
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(r.name);
    const std::string prim = "    prim VKPrimSphere\n      prop VKPrim.m_AttackGroup int " + I(r.groups) +
                             "\n      prop VKPrim.m_Handler id 21\n      prop VKPrimSphere.r real 1\n" +
                             (r.damage.empty() ? "" : "      prop VKPrimSphere.damage real " + r.damage + "\n") +
                             "    end\n";
    const std::string player =
        "  child TRActor 10\n    flags 0x812\n    prop VKBrick.mtx at 0 0 50\n"
        "    prim VKPrimSphere\n      prop VKPrim.m_SensorGroup int 0x33\n      prop VKPrimSphere.r real 0.5\n    end\n"
        "    act VKTestStandIn 11\n      flags 0x2\n      prop VKTestPlayer.m_ArgWords int 8\n    end\n  end\n";
    Play(World(player + State("") + Guard(20, r.kind, 3, 4, 5, "      prop JQUnderAct.m_freeze int 1000\n", prim)));
    Frame();
    JQUnderAct *g = G();
    ASSERT_NE(g, nullptr);
    TRActor *o = B();
    o->SetFlag(VKF_AUTOCOLLI);
    o->m_dirx = 20 * 0.0174533f;  // the creature's move builds its rotation from these
    o->m_diry = 30 * 0.0174533f;
    o->m_rotx = o->m_roty = 0;
    g->m_state = 25;
    g->m_count = 0;
    g->m_undflags &= ~JQU_HIT;
    Lines();
    trace.clear();
    int hits = 0;
    for (int f = 0; f < 4; f++) {
      o->m_Speed = 0.4f;
      TRActor *p = Obj<TRActor>(10);
      const VKVect at = o->GetAbsMatrix().t;
      p->mtx.m_Value.t = at + VKVect{0.5f, 0.3f + 0.1f * (float)(f % 2), 0.4f, 0};
      p->InvalidatePos(0);
      Frame();
      const std::string lines = Take();
      const VKVect vz = o->mtx.m_Value.vz;
      const float speed = o->m_Speed;
      if (r.apart) {
        const VKVect gap = o->m_Pos - p->mtx.m_Value.t;
        EXPECT_NEAR(VKVect(gap.x, gap.y, gap.z).GetLength(), 1.5f, 1e-4f) << f;
        EXPECT_FLOAT_EQ(o->mtx.m_Value.t.x, o->m_Pos.x) << f;
        EXPECT_FLOAT_EQ(o->mtx.m_Value.t.z, o->m_Pos.z) << f;
      } else {
        // Only group 2 moves the guard out of the player's sphere.
        const VKVect gap = o->m_Pos - p->mtx.m_Value.t;
        EXPECT_GT(std::fabs(VKVect(gap.x, gap.y, gap.z).GetLength() - 1.5f), 1e-2f) << f;
      }
      const size_t push = lines.find(" 12 to 10 by 10 words "), damg = lines.find("'DAMG' to 10 by 10 words "),
                   chrg = lines.find("'CHRG' to 10 by 10 words ");
      if (push == std::string::npos && chrg == std::string::npos) continue;
      hits++;
      if (r.charge) {
        ASSERT_NE(chrg, std::string::npos) << lines;
        EXPECT_EQ(push, std::string::npos);
        float w[3];
        int used = 0;
        ASSERT_EQ(std::sscanf(lines.c_str() + chrg, "'CHRG' to 10 by 10 words %f %f %f%n", &w[0], &w[1], &w[2], &used),
                  3)
            << lines;
        EXPECT_NEAR(w[0], vz.x * speed, 2e-6f);
        EXPECT_NEAR(w[1], vz.y * speed, 2e-6f);
        EXPECT_NEAR(w[2], vz.z * speed, 2e-6f);
        // The other five words 0 (the trace shows the two object words as #0).
        EXPECT_EQ(lines.compare(chrg + (size_t)used, 15, " 0 0 #0 #0 0 ->"), 0) << lines.substr(chrg, 80);
        continue;
      }
      ASSERT_NE(push, std::string::npos) << lines;
      ASSERT_NE(damg, std::string::npos) << lines;
      EXPECT_LT(push, damg);
      float x = 0, y = 0, z = 0;
      ASSERT_EQ(std::sscanf(lines.c_str() + push, " 12 to 10 by 10 words %f %f %f", &x, &y, &z), 3);
      EXPECT_NEAR(x, vz.x * speed * r.factor, 2e-6f);
      EXPECT_NEAR(y, vz.y * speed * r.factor, 2e-6f);
      EXPECT_NEAR(z, vz.z * speed * r.factor, 2e-6f);
      const std::string sent = std::string("'DAMG' to 10 by 10 words ") + r.damg + " ->";
      EXPECT_EQ(lines.compare(damg, sent.size(), sent), 0) << lines.substr(damg, 40);
      EXPECT_EQ(g->m_undflags & JQU_HIT, JQU_HIT);
    }
    EXPECT_EQ(hits, r.drops ? 1 : r.factor == 0 && !r.charge ? 0 : 4);
    // Turned as set: the push follows the guard's own axes.
    EXPECT_GT(std::fabs(o->mtx.m_Value.vz.x), 0.3f);
    EXPECT_GT(std::fabs(o->mtx.m_Value.vz.y), 0.2f);
    vkGame.Stop();
  }
}


// The chatter: a sonar hit that no speech or dialogue answers (a freeze, a
// refusal, a guard that does nothing) plays the chatter line '@' + '!'
// (sample 33 here) once; an answered one does not: a speech begins with
// the line '@' + 31 (the speech start's own), a dialogue in place with
// none; the sleeping leader (kind 4 in 15) plays '@' + 31 and starts its
// dialogue; the leader's own shots (type 6) are refused untouched. A
// guard already in its dialogue (90) is busy: a near player (who would be
// approached, 88) hears the chatter.
TEST_F(GuardStates, SonarChatterTable) {
  auto sonar = [](int type, std::function<void(JQUnderAct &, TRActor &)> pre = nullptr) {
    return [type, pre](JQUnderAct &g, TRActor &o) {
      if (pre) pre(g, o);
      float words[TRSONR_WORDS] = {};
      VKArgSetInt(words[TRSONR_TYPE], type);
      o.Message(TRMSG_SONR, words);
    };
  };
  auto chatter = [this](int n33, int n31) {
    return [this, n33, n31](JQUnderAct &, TRActor &) {
      EXPECT_EQ(Count("talk sample 33"), n33);
      EXPECT_EQ(Count("talk sample 31"), n31);
      EXPECT_EQ(Count("talk sample"), n33 + n31);
    };
  };
  auto stamp = [](JQUnderAct &, TRActor &) { trZuvoAct->m_stampflags = 1; };
  auto noSonar = [](JQUnderAct &g, TRActor &) { g.m_undflags |= JQU_NOSONAR; };
  std::vector<StateRow> rows = {
      {"0 frozen", 0, 3, V(0, 0, 0), kFar, kLeaderFar, "", sonar(0), 25, chatter(1, 0)},
      {"3 within the no-freeze time", 3, 45, V(0, 0, 0), kFar, kLeaderFar, "",
       sonar(0, [](JQUnderAct &g, TRActor &) { g.m_nofreezetime = 1; }), 45, chatter(1, 0)},
      {"3 in pain", 3, 6, V(0, 0, 0), kFar, kLeaderFar, "", sonar(0), 6, chatter(1, 0)},
      {"11 speaks", 11, 87, V(0, 0, 0), kFar, kLeaderFar, "", sonar(0), 90, chatter(0, 1)},
      {"11 in 94: its dialogue in place", 11, 94, V(0, 0, 0), kFar, kLeaderFar, "", sonar(0), 94, chatter(0, 0)},
      {"11 unwilling", 11, 87, V(0, 0, 0), kFar, kLeaderFar, "", sonar(0, noSonar), 87, chatter(1, 0)},
      {"10 to a stamped player", 10, 75, V(0, 0, 0), kFar, kLeaderFar, "", sonar(0, stamp), 90, chatter(0, 1)},
      {"10 to an unstamped one", 10, 75, V(0, 0, 0), kFar, kLeaderFar, "", sonar(0), 75, chatter(1, 0)},
      {"16 beyond its range: a dialogue in place", 16, 113, V(0, 0, 0), V(0, 20.5f, 0), kLeaderFar, "", sonar(0), 113,
       chatter(0, 0)},
      {"20 not allowed", 20, 113, V(0, 0, 0), kFar, kLeaderFar, "", sonar(0), 113, chatter(1, 0)},
      {"4 asleep: its own line", 4, 15, V(0, 0, 0), kFar, kLeaderFar, "", sonar(0), 15, chatter(0, 1)},
      {"4 in 56: to 57, chatter", 4, 56, V(0, 0, 0), kFar, kLeaderFar, "", sonar(0), 57, chatter(1, 0)},
      {"4, its own shot", 4, 64, V(0, 0, 0), kFar, kLeaderFar, "", sonar(6), 64, chatter(0, 0), 12},
      {"4 in 64 speaks", 4, 64, V(0, 0, 0), kFar, kLeaderFar, "", sonar(0), 90, chatter(0, 1), 12},
      {"4 in 58 speaks", 4, 58, V(0, 0, 0), kFar, kLeaderFar, "", sonar(0), 90, chatter(0, 1)},
      {"20 in its dialogue (90): busy, chatter", 20, 90, V(0, 0, 0), V(0, 20, 0), kLeaderFar, "",
       sonar(0, [](JQUnderAct &g, TRActor &) { g.m_undflags &= ~JQU_NOSONAR; }), 90, chatter(1, 0)},
  };
  for (StateRow &r : rows) r.frame = false;
  Run(rows);
}


// The states every kind shares, a frame each. 144 stops a swing (its
// groups 0) and plays the pain animation, then goes on as 6: no speed, no
// pitch rate, the yaw spinning at 2.5 x m_maxford; below 49 pain frames it
// recovers: kind 6 on stage 12 to 72, a guard that has not died back to
// its state (4 becomes 5, 9 becomes 10; kinds 0 and 8 then 3 at full top
// speed off their own route, 5 to 22, 3 to 48), swimming again; one that
// died fades (state 7, the third positional sound, range 200, volume 1), a
// kind-12 guard opening its door first, with dialogue first + 15 and task
// 9. The freeze holds m_freeze frames and resumes at key speed 1.
TEST_F(GuardStates, PainFreezeAndDeathTable) {
  const float mf = 0.0349066f;
  auto pain = [](int paining, int before, int anim = 0, int onDie = 0) {
    return [=](JQUnderAct &g, TRActor &o) {
      o.m_Paining = paining;
      g.m_statebefpain = before;
      JQUnderAct::ChangeAnim(&g, anim);
      if (anim == 2) g.SetAttackGroups(0x30);
      o.m_OnDie = onDie;
      gamestatep->m_firstdialact = -10;
      o.m_Speed = 0.3f;
      o.m_rotx = 0.02f;
      o.m_SpeedMax = 0.1f;
      g.m_undflags |= JQU_OWNROUTE;
    };
  };
  auto recovered = [](float speedMax, bool route) {
    return [=](JQUnderAct &g, TRActor &o) {
      EXPECT_EQ(g.m_anim, 0);
      EXPECT_FLOAT_EQ(o.m_roty, 0.0f);
      EXPECT_FLOAT_EQ(o.m_SpeedMax, speedMax);
      EXPECT_EQ((g.m_undflags & JQU_OWNROUTE) != 0, route);
    };
  };
  auto spinning = [mf](JQUnderAct &g, TRActor &o) {
    EXPECT_EQ(g.m_anim, 3);
    EXPECT_FLOAT_EQ(o.m_Speed, 0.0f);
    EXPECT_FLOAT_EQ(o.m_rotx, 0.0f);
    EXPECT_FLOAT_EQ(o.m_roty, 2.5f * mf);
    VKPrim *p = o.GetFirstPrim();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ((int32_t)p->m_AttackGroup, 0);
  };
  auto dying = [this](bool door) {
    return [this, door](JQUnderAct &g, TRActor &) {
      HeardOnce("s2", 200);
      EXPECT_EQ(g.m_anim, 3);
      EXPECT_EQ(Obj<VKAct>(81)->IsOnFlag(VKF_ACTIVE) != 0, door);
      EXPECT_EQ(taskmanp->TaskGetDone(9) != 0, door);
      EXPECT_EQ(dlgactptr->m_tstate != 0, door);  // dialogue first + 15: 5 with the first at -10
      if (door) {
        EXPECT_EQ(dlgactptr->m_tact, 5);
      }
    };
  };
  auto freeze = [](int count) {
    return [count](JQUnderAct &g, TRActor &) {
      g.m_count = count;
      g.m_statebeffreeze = 45;
      JQUnderAct::ChangeAnim(&g, 3);  // not swimming: the key speed is the freeze's
      g.m_rSpeed = 0;
    };
  };
  auto thawed = [](JQUnderAct &g, TRActor &) {
    EXPECT_EQ(g.m_count, 0);
    EXPECT_FLOAT_EQ(g.m_rSpeed, 1.0f);
  };
  const std::string door = "      prop JQUnderAct.m_door id 80\n";
  std::vector<StateRow> rows = {
      {"144 in a swing", 3, 144, V(0, 0, 0), kFar, kLeaderFar, "", pain(60, 45, 2), 6, spinning},
      {"6 at 49 frames: still", 3, 6, V(0, 0, 0), kFar, kLeaderFar, "", pain(50, 45, 3), 6, nullptr},
      {"3 recovers to 48", 3, 6, V(0, 0, 0), kFar, kLeaderFar, "", pain(49, 45, 3), 48, recovered(0.1f, true)},
      {"0 recovers to 3 at full speed, off its route", 0, 6, V(0, 0, 0), kFar, kLeaderFar, "", pain(49, 0, 3), 3,
       recovered(0.4f, false)},
      {"8 likewise", 8, 6, V(0, 0, 0), kFar, kLeaderFar, "", pain(49, 59, 3), 3, recovered(0.4f, false)},
      {"5 to 22", 5, 6, V(0, 0, 0), kFar, kLeaderFar, "", pain(49, 16, 3), 22, recovered(0.1f, true)},
      {"12: 4 becomes 5", 12, 6, V(0, 0, 0), kFar, kLeaderFar, "", pain(49, 4, 3), 5, recovered(0.1f, true)},
      {"12: 9 becomes 10", 12, 6, V(0, 0, 0), kFar, kLeaderFar, "", pain(49, 9, 3), 10, recovered(0.1f, true)},
      {"6 on stage 12 to 72", 6, 6, V(0, 0, 0), kFar, kLeaderFar, "", pain(49, 69, 3), 72, nullptr, 12},
      {"6 on stage 10: back", 6, 6, V(0, 0, 0), kFar, kLeaderFar, "", pain(49, 69, 3), 69, recovered(0.1f, true)},
      {"13 that died: back all the same", 13, 6, V(0, 0, 0), kFar, kLeaderFar, "", pain(49, 103, 3, 1), 103,
       recovered(0.1f, true), 12},
      {"4 that died: back all the same", 4, 6, V(0, 0, 0), kFar, kLeaderFar, "", pain(49, 30, 3, 1), 30,
       recovered(0.1f, true)},
      {"17 that died: back all the same", 17, 6, V(0, 0, 0), kFar, kLeaderFar, "", pain(49, 121, 3, 1), 121,
       recovered(0.1f, true)},
      {"18 that died: back all the same", 18, 6, V(0, 0, 0), kFar, kLeaderFar, "", pain(49, 124, 3, 1), 124,
       recovered(0.1f, true)},
      {"3 that died: fades", 3, 6, V(0, 0, 0), kFar, kLeaderFar, door, pain(49, 45, 3, 1), 7, dying(false)},
      {"12 that died: its door, its line, its task", 12, 6, V(0, 0, 0), kFar, kLeaderFar, door, pain(49, 95, 3, 1), 7,
       dying(true)},
      {"freeze: a frame left", 3, 25, V(0, 0, 0), kFar, kLeaderFar, "", freeze(18), 25, nullptr},
      {"freeze: over", 3, 25, V(0, 0, 0), kFar, kLeaderFar, "", freeze(19), 45, thawed},
  };
  const std::string doorAct = "  child VKBrick 80\n    flags 0x12\n    act VKAct 81\n      flags 0x0\n    end\n  end\n";
  for (StateRow &r : rows) {
    r.more = doorAct;
    // The key stands still in a freeze: nothing to tell a cut frame by.
    if (std::string(r.what) == "freeze: a frame left") r.ends = true;
  }
  Run(rows);
}

// The speech: the approach (88) heads for the point 2.5 behind the player
// (its -z axis) at the player's height, telling the player by message 18
// whether background of group 1 lies between them ((0, -1, 0)) or not
// (0); arrived (within 2 x 0.5, 2 x 4.0 for kind 17) or past 199 frames it
// stops, keeps its own-route bit to restore and takes it, and turns (89);
// turned to the player or past 99 frames the rates stop and its dialogue
// starts (90); while it runs the guard waits; at its end the player is
// released (CTL1, AIN1), the speech flag cleared, the route bit restored,
// and the guard goes on by kind (back to the state it spoke from unless
// the kind's own case says otherwise; kind 15 sets game-state flag 4 only).
TEST_F(GuardStates, SpeechTable) {
  // The player 3 ahead, turned to face -x: the talk point is 2.5 along +x
  // from it.
  auto approach = [](int count, int undflags) {
    return [=](JQUnderAct &g, TRActor &) {
      TRActor *p = static_cast<TRActor *>(VKBase::GetObj(10));
      VKMatrix &m = p->mtx.m_Value;
      m.vx = VKVect{0, 0, -1, 0};
      m.vz = VKVect{-1, 0, 0, 0};
      p->InvalidatePos(0);
      g.m_count = count;
      g.m_undflags = (g.m_undflags & ~JQU_OWNROUTE) | undflags;
      TRActor &o = *g.Owner();
      o.m_Speed = 0.2f;
    };
  };
  auto steer = [this](const char *words, int saved) {
    return [this, words, saved](JQUnderAct &g, TRActor &o) {
      EXPECT_EQ(Count(std::string(" 18 to 10 by 10 words ") + words + " ->"), 1) << Lines();
      if (saved >= 0) {
        EXPECT_EQ(g.m_saveflag, saved);
        EXPECT_EQ(g.m_undflags & JQU_OWNROUTE, JQU_OWNROUTE);
        EXPECT_EQ(g.m_count, 0);
        EXPECT_FLOAT_EQ(o.m_Speed, 0.0f);
      }
    };
  };
  auto turn = [](int count, bool behind) {
    return [=](JQUnderAct &g, TRActor &) {
      g.m_count = count;
      if (behind) {
        TRActor *p = static_cast<TRActor *>(VKBase::GetObj(10));
        p->mtx.m_Value.t = VKVect{0, 0, -3, p->mtx.m_Value.t.w};
        p->InvalidatePos(0);
      }
    };
  };
  auto started = [](JQUnderAct &g, TRActor &o) {
    EXPECT_NE(dlgactptr->m_tstate, 0);
    EXPECT_FLOAT_EQ(o.m_rotx, 0.0f);
    EXPECT_FLOAT_EQ(o.m_roty, 0.0f);
    EXPECT_EQ(g.m_count, 0);
  };
  auto talking = [](JQUnderAct &g, TRActor &) { g.DialogAct(false); };
  // The end of speech from the state saved, with the route bit saved.
  auto ends = [](int saved, int saveflag, std::function<void(JQUnderAct &, TRActor &)> more = nullptr) {
    return [=](JQUnderAct &g, TRActor &o) {
      g.m_sonaroldstate = saved;
      g.m_saveflag = saveflag;
      g.m_undflags |= JQU_OWNROUTE;
      gamestatep->m_flags |= 0x400000;
      o.m_Speed = 0.2f;
      if (more) more(g, o);
    };
  };
  auto released = [this](bool route) {
    return [this, route](JQUnderAct &g, TRActor &) {
      EXPECT_EQ(Count("'CTL1' to 10"), 1);
      EXPECT_EQ(Count("'AIN1' to 10"), 1);
      EXPECT_EQ((int)gamestatep->m_flags & 0x400000, 0);
      EXPECT_EQ((g.m_undflags & JQU_OWNROUTE) != 0, route);
    };
  };
  auto point = [](int p) { return [p](JQUnderAct &g, TRActor &) { g.m_point = p; }; };
  auto after = [released](int point, float speedMax) {
    return [=](JQUnderAct &g, TRActor &o) {
      released(false)(g, o);
      EXPECT_EQ(g.m_point, point);
      if (speedMax > 0) {
        EXPECT_FLOAT_EQ(o.m_SpeedMax, speedMax);
      }
    };
  };
  const std::string wall = GuardWall(71, VK_PI / 2, VKVect{3, 0, -1.25f, 0});  // across x = 1.25
  std::vector<StateRow> rows = {
      {"88: on the way, the line free", 3, 88, V(0, 0, 0), V(0, 0, 3), kLeaderFar, "", approach(0, 0), 88,
       steer("0 0 0", -1)},
      {"88: kind 17 arrives 4 away", 17, 88, V(0, 0, 0), V(0, 0, 3), kLeaderFar, "", approach(0, JQU_OWNROUTE), 89,
       steer("0 0 0", JQU_OWNROUTE)},
      {"88: 200 frames", 3, 88, V(0, 0, 0), V(0, 0, 3), kLeaderFar, "", approach(200, 0), 89, steer("0 0 0", 0)},
      {"88: 199 frames", 3, 88, V(0, 0, 0), V(0, 0, 3), kLeaderFar, "", approach(199, 0), 88, steer("0 0 0", -1)},
      // Its own sphere (sensor group 1) stands on the line.
      {"88: arrived", 3, 88, V(1.6f, 0, 3), V(0, 0, 3), kLeaderFar, "", approach(0, 0), 89, steer("0 -1 0", 0)},
      {"88: background between", 3, 88, V(0, 0, 0), V(0, 0, 3), kLeaderFar, "", approach(0, 0), 88,
       steer("0 -1 0", -1)},
      {"89: facing the player", 3, 89, V(0, 0, 0), V(0, 0, 10), kLeaderFar, "", turn(0, false), 90, started},
      {"89: behind, 100 frames", 3, 89, V(0, 0, 0), V(0, 0, 10), kLeaderFar, "", turn(100, true), 90, started},
      {"89: behind, 99 frames", 3, 89, V(0, 0, 0), V(0, 0, 10), kLeaderFar, "", turn(99, true), 89, nullptr},
      {"90: talking", 3, 90, V(0, 0, 0), kFar, kLeaderFar, "", talking, 90, nullptr},
      {"90 over: back, off the route", 3, 90, V(0, 0, 0), kFar, kLeaderFar, "", ends(45, 0), 45, released(false)},
      {"90 over: back, the route kept", 3, 90, V(0, 0, 0), kFar, kLeaderFar, "", ends(45, JQU_OWNROUTE), 45,
       released(true)},
      {"4: 58 becomes 57, standing", 4, 90, V(0, 0, 0), kFar, kLeaderFar, "", ends(58, 0), 57,
       [released](JQUnderAct &g, TRActor &o) {
         released(false)(g, o);
         EXPECT_FLOAT_EQ(o.m_Speed, 0.0f);
       }},
      {"4: 143, the wake-up scene", 4, 90, V(0, 0, 0), kFar, kLeaderFar, "", ends(143, 0), 143,
       [](JQUnderAct &g, TRActor &o) {
         EXPECT_NE(VKBase::GetObj(81)->IsOnFlag(VKF_ACTIVE), 0);  // the stage's m_kiusz act
         EXPECT_NE(g.Model()->IsOnFlag(VKF_HIDDEN), 0);
         EXPECT_FLOAT_EQ(o.m_Speed, 0.0f);
         EXPECT_NE(dlgactptr->m_tstate, 0);
         EXPECT_EQ(dlgactptr->m_tact, 3);  // dialogue first + 3
       }},
      {"11: 83 with the boss beaten: 85, task 1", 11, 90, V(0, 0, 0), kFar, kLeaderFar, "",
       ends(83, 0, [](JQUnderAct &, TRActor &) { gamestatep->m_bossdefeated = 1; }), 85,
       [](JQUnderAct &, TRActor &) { EXPECT_NE(taskmanp->TaskGetDone(1), 0); }},
      {"11: 83", 11, 90, V(0, 0, 0), kFar, kLeaderFar, "", ends(83, 0), 83,
       [](JQUnderAct &, TRActor &) { EXPECT_EQ(taskmanp->TaskGetDone(1), 0); }},
      {"15: game-state flag 4", 15, 90, V(0, 0, 0), kFar, kLeaderFar, "", ends(113, 0), 113,
       [](JQUnderAct &, TRActor &) { EXPECT_EQ((int)gamestatep->m_flags, 0x80 | 4); }},
      {"18: 124 to 125 at point 0", 18, 90, V(0, 0, 0), kFar, kLeaderFar, "", ends(124, 0, point(5)), 125,
       after(0, 0)},
      {"19: 113 to 128 at full speed", 19, 90, V(0, 0, 0), kFar, kLeaderFar, "", ends(113, 0, point(5)), 128,
       after(5, 0.4f)},
      {"19: 129 before point 26: 130 at half speed, a point back", 19, 90, V(0, 0, 0), kFar, kLeaderFar, "",
       ends(129, 0, point(25)), 130, after(24, 0.2f)},
      {"19: 129 at point 26", 19, 90, V(0, 0, 0), kFar, kLeaderFar, "", ends(129, 0, point(26)), 129, nullptr},
      {"19: 129 at point 0: no point back", 19, 90, V(0, 0, 0), kFar, kLeaderFar, "", ends(129, 0, point(0)), 130,
       after(0, 0.2f)},
      {"4: 64 back to 64", 4, 90, V(0, 0, 0), kFar, kLeaderFar, "", ends(64, 0), 64, released(false), 12},
      {"18: 127 back to 127", 18, 90, V(0, 0, 0), kFar, kLeaderFar, "", ends(127, 0, point(5)), 127, after(5, 0)},
      // Just beyond the arrival: 1.05 from the talk point, 8.4 for kind 17.
      {"88: 1.05 away, not yet", 3, 88, V(1.45f, 0, 3), V(0, 0, 3), kLeaderFar, "", approach(0, 0), 88,
       steer("0 -1 0", -1)},
      {"88: kind 17 8.4 away, not yet", 17, 88, V(-5.9f, 0, 3), V(0, 0, 3), kLeaderFar, "", approach(0, JQU_OWNROUTE),
       88, steer("0 0 0", -1)},
  };
  rows[5].more = wall;
  for (StateRow &r : rows)
    if (r.want == 143) {
      r.stageAct = true;
      r.stageLines = "      prop JQStageDetentAct.m_kiusz id 81\n";
      r.more = "  child VKBrick 80\n    flags 0x12\n    act VKAct 81\n      flags 0x0\n    end\n  end\n";
    }
  Run(rows);
}


// The kinds' steps before the state step: an idle guard (kind 0) in
// state 0, 3 or 5 takes the door post when the game state says the door
// guard was killed (kind 1, state 2, home at its door post, the news
// taken); the leader counts its panic down and, on the detention stage,
// finds its area through the signal doors, an area of 0 setting game-state
// flag 0x400.
TEST_F(GuardStates, KindPreStepTable) {
  auto killed = [](JQUnderAct &g, TRActor &) {
    gamestatep->m_doorgkilled = 1;
    g.m_doorpos = V(7, 1, -4);
  };
  auto post = [this](bool taken, int kind = 0) {
    return [this, taken, kind](JQUnderAct &g, TRActor &) {
      EXPECT_EQ(Count(" -> 2\n"), taken ? 1 : 0) << Lines();  // the door guard's first state
      EXPECT_EQ((int32_t)g.m_subtype, taken ? 1 : kind);
      EXPECT_EQ((int)gamestatep->m_doorgkilled, taken ? 0 : 1);
      if (taken) {
        EXPECT_FLOAT_EQ(g.m_move.m_base.x, 7.0f);
        EXPECT_FLOAT_EQ(g.m_move.m_base.y, 1.0f);
        EXPECT_FLOAT_EQ(g.m_move.m_base.z, -4.0f);
      }
    };
  };
  auto leader = [](int panic, int area) {
    return [=](JQUnderAct &g, TRActor &) {
      g.m_panic = panic;
      g.m_myarea = area;
      gamestatep->m_flags = 0x80;
    };
  };
  auto panicked = [](int panic, bool flag) {
    return [=](JQUnderAct &g, TRActor &) {
      EXPECT_EQ(g.m_panic, panic);
      EXPECT_EQ((int)gamestatep->m_flags, flag ? 0x480 : 0x80);
    };
  };
  std::vector<StateRow> rows = {
      {"0 in 0 takes the post", 0, 0, V(0, 0, 0), kFar, kLeaderFar, "", killed, -3, post(true)},
      {"0 in 3 takes the post", 0, 3, V(0, 0, 0), kFar, kLeaderFar, "", killed, -3, post(true)},
      {"0 in 5 takes the post", 0, 5, V(0, 0, 0), kFar, kLeaderFar, "", killed, -3, post(true)},
      {"0 in 4 does not", 0, 4, V(0, 0, 0), kFar, kLeaderFar, "", killed, -3, post(false)},
      {"3 does not", 3, 45, V(0, 0, 0), kFar, kLeaderFar, "", killed, -3, post(false, 3)},
      {"4: panic 5, area 0 on stage 10", 4, 15, V(0, 0, 0), kFar, kLeaderFar, "", leader(5, 0), 15, panicked(4, true)},
      {"4: panic 0, area 2 on stage 10", 4, 15, V(0, 0, 0), kFar, kLeaderFar, "", leader(0, 2), 15, panicked(0, false)},
      {"4: area 0 on stage 12", 4, 64, V(0, 0, 0), kFar, kLeaderFar, "", leader(1, 0), -3, panicked(0, false), 12},
  };
  for (StateRow &r : rows) r.stageAct = r.stage == 10 && r.kind == 4;
  // The state the step leaves (-3) does not matter here.
  RunAnyState(rows);
}

// The trail of kinds 7 and 10 (the first act of the model's next sibling
// brick) stops when the trail count, counted down a frame, reaches 0;
// other kinds count nothing.
TEST_F(Guards, TrailStopsWhenItsCountRunsOut) {
  for (int kind : {7, 10, 3}) {
    SCOPED_TRACE(kind);
    std::string guard = Guard(20, kind, 0, 0, 0);
    guard.insert(guard.size() - 6, "    child VKBrick 23\n      flags 0x12\n      act QVTraceLineAct 25\n"
                                   "        flags 0x0\n      end\n    end\n");
    Play(World(Player(0, 300, 0) + State("") + guard));
    Frame();
    auto *trail = Obj<QVTraceLineAct>(25);
    ASSERT_NE(trail, nullptr);
    trail->Start();
    Frame();
    ASSERT_NE(trail->Child(), nullptr);
    G()->m_tracecou = 2;
    Frame();
    EXPECT_EQ(G()->m_tracecou, kind == 3 ? 2 : 1);
    EXPECT_NE(trail->Child(), nullptr);
    Frame();
    EXPECT_EQ(G()->m_tracecou, kind == 3 ? 2 : 0);
    EXPECT_EQ(trail->Child() == nullptr, kind != 3);
    Frame();  // at 0 the count stays
    EXPECT_EQ(G()->m_tracecou, kind == 3 ? 2 : 0);
    vkGame.Stop();
  }
}

// The ball-game guard (kind 13) restarts (101) when the game's state is 1,
// 2 or 7 and it is not already in 101 or 102; a goal (state 1) while the
// player has fewer than 11 makes it harder: top speed + 0.05, turn + 0.5
// degrees, the freeze 3 frames shorter, the no-freeze time 20 longer.
TEST_F(Guards, BallGameRestartTable) {
  struct Row {
    int game, guard, score;
    bool restarts, harder;
  };
  const Row rows[] = {{1, 103, 10, true, true},  {1, 103, 11, true, false}, {2, 103, 3, true, false},
                      {7, 103, 3, true, false},  {3, 103, 3, false, false}, {8, 103, 3, false, false},
                      {1, 101, 3, false, false}, {1, 102, 3, false, false}};
  for (const Row &r : rows) {
    SCOPED_TRACE(std::to_string(r.game) + " " + std::to_string(r.guard) + " " + std::to_string(r.score));
    Play(World(Player(0, 0, 300) +
                   "  child JQGameState 5\n    flags 0x12\n    act JQStageFociAct 6\n      flags 0x2\n    end\n  end\n"
                   "  child TRActor 50\n    flags 0x12\n    prop VKBrick.mtx at 0 0 20\n  end\n" +
                   Guard(20, 13, 0, 0, 0, "      prop JQUnderAct.m_rleader id 50\n      prop JQUnderAct.m_door id 50\n"),
               12));
    auto *foci = Obj<JQStageFociAct>(6);
    ASSERT_NE(foci, nullptr);
    foci->m_state = 0;
    Frames(2);
    JQUnderAct *g = G();
    g->m_state = r.guard;
    g->m_count = 9;
    const float speed = g->m_maxspeed, ford = g->m_maxford;
    const int freeze = g->T().m_freeze, nofreeze = g->T().m_nofreeze;
    foci->m_state = r.game;
    foci->m_zuvoscore = r.score;
    std::string lines = Lines();
    trace.clear();
    Frame();
    EXPECT_EQ(Count("m_state " + std::to_string(r.guard) + " -> 101"), r.restarts ? 1 : 0);
    if (r.restarts) {
      EXPECT_LE(g->m_count, 1);  // 0 from the restart (the state may count a frame)
    }
    EXPECT_FLOAT_EQ(g->m_maxspeed, speed + (r.harder ? 0.05f : 0));
    EXPECT_FLOAT_EQ(g->m_maxford, ford + (r.harder ? 0.00872665f : 0));
    EXPECT_EQ((int)g->T().m_freeze, freeze - (r.harder ? 3 : 0));
    EXPECT_EQ((int)g->T().m_nofreeze, nofreeze + (r.harder ? 20 : 0));
    vkGame.Stop();
  }
}


// The drummer choice gives up when the guard is within 4 (inclusive) of
// either of the two points it is given, measured from where it stands.
TEST_F(Guards, DrummerChoiceAwayFromTheTwoPoints) {
  const std::string stage = "      prop JQStageDetentAct.m_dobolok ints 40\n";
  Play(World(Player(0, 0, 300) + State("", &stage) + Guard(20, 3, 3, 0, 2) + Drummer(40, 13, 0, 2)));
  Frame();
  JQUnderAct *g = G();
  Obj<JQDoboloAct>(42)->m_state = 1;
  const VKVect at{3, 0, 2, 0}, far{0, 0, -200, 0};
  B()->m_Pos = at;
  struct Case {
    VKVect a, b;
    int chosen;
  } cases[] = {
      {at + VKVect{4, 0, 0, 0}, far, 0},    {at + VKVect{4.2f, 0, 0, 0}, far, 1}, {far, at + VKVect{0, 0, -4, 0}, 0},
      {far, at + VKVect{0, 0, -4.2f, 0}, 1}, {far, far, 1},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(g->AttackDobolo(c.a, c.b, B(), 60.0f), c.chosen) << c.a.x << " " << c.b.z;
  }
}

// Sight details: a seen player sets off the sighting sound (the brick
// given); an invisible one is seen within 6 only; the leader is not seen
// while the game state lacks flag 0x80 (another flag does not count).
TEST_F(GuardStates, SightSoundsAndFlags) {
  Play(World(Player(0, 300, 0) + State("") + Guard(20, 3, 0, 0, 0) +
             "  child VKSound 72\n    flags 0x12\n    prop VKSound.m_SfxID resource GSFX \"s4\" \"\"\n  end\n"));
  Frame();
  JQUnderAct *g = G();
  Put(B(), V(0, 0, 0));
  TRActor *p = Obj<TRActor>(10);
  struct Case {
    float z;
    int invisible, seen;
  } cases[] = {{10, 0, 1}, {10, 1, 0}, {5.9f, 1, 1}, {30, 0, 0}};
  for (const Case &c : cases) {
    voices.log.clear();
    p->m_Invisible = c.invisible;
    EXPECT_EQ(g->AttackZuvo(V(0, 0, c.z), B(), 20.0f, 72), c.seen) << c.z << " " << c.invisible;
    EXPECT_EQ(voices.log, c.seen ? std::vector<std::string>{"play s4 loop 0"} : std::vector<std::string>{}) << c.z;
  }
  p->m_Invisible = 0;
  gamestatep->m_flags = 0x1;
  EXPECT_EQ(g->AttackRleader(V(0, 0, 3), B(), 20.0f), 0);
  gamestatep->m_flags = 0x80;
  EXPECT_EQ(g->AttackRleader(V(0, 0, 3), B(), 20.0f), 1);
}

// The charge and the sonar, by state and kind, beyond the tables above:
// the push force is all three words times the factor; a swing charged in
// 105 is remembered as 103, a frozen guard as the state before its freeze;
// the roll bias and the count start again; the pain flash lasts 59
// frames; the pain sound is the m_soundpain brick, else the second
// positional sound (range 200, volume 1). The leader: a point back only
// from a point above 0, the next act on only when charged in 57, its post
// by game-state flag 0x400, its pain sound.
// The sonar: no speech while the guard approaches or speaks (88 to 90) or
// a speech runs; a freeze stops the guard; kind 4 asleep stops the player's
// input and starts its dialogue; 57 and 56 switch the next act; kinds 15
// and 16 answer in 113 only. Message 9 puts a guard in 109.
TEST_F(GuardStates, ChargeAndSonarDetailsTable) {
  auto charge = [](std::function<void(JQUnderAct &, TRActor &)> pre = nullptr) {
    return [pre](JQUnderAct &g, TRActor &o) {
      g.m_needbias = 0.5f;
      g.m_count = 9;
      if (pre) pre(g, o);
      float words[TRCHRG_WORDS] = {0.5f, -1.5f, 2, 0};
      o.Message(TRMSG_CHRG, words);
    };
  };
  auto sonar = [](std::function<void(JQUnderAct &, TRActor &)> pre = nullptr) {
    return [pre](JQUnderAct &g, TRActor &o) {
      if (pre) pre(g, o);
      float words[TRSONR_WORDS] = {};
      o.Message(TRMSG_SONR, words);
    };
  };
  auto hurt = [this](int before, float factor, const char *sound) {
    return [this, before, factor, sound](JQUnderAct &g, TRActor &o) {
      EXPECT_EQ(g.m_statebefpain, before);
      EXPECT_FLOAT_EQ(g.m_move.m_force.x, 0.5f * factor);
      EXPECT_FLOAT_EQ(g.m_move.m_force.y, -1.5f * factor);
      EXPECT_FLOAT_EQ(g.m_move.m_force.z, 2.0f * factor);
      EXPECT_FLOAT_EQ(g.m_needbias, factor == 1.5f ? 0.5f : 0.0f);
      EXPECT_EQ(g.m_count, 0);
      if (sound) {
        EXPECT_NE(std::find(voices.log.begin(), voices.log.end(), sound), voices.log.end());
      }
      if (factor == 2.0f) {
        const JXColorize *flash = nullptr;
        for (VKAct *a = g.Model()->GetFirstAct(); a; a = a->GetNext())
          if (a->GetActFactory() == &JXColorizeFactoryInstance) flash = static_cast<JXColorize *>(a);
        ASSERT_NE(flash, nullptr);
        EXPECT_EQ(flash->lifespan, 59);
        EXPECT_EQ(o.m_Paining, 60);
      }
    };
  };
  auto state = [](int s, int before = -1) {
    return [=](JQUnderAct &g, TRActor &) {
      g.m_state = s;
      if (before >= 0) g.m_statebeffreeze = before;
    };
  };
  auto point = [](int p) { return [p](JQUnderAct &g, TRActor &) { g.m_point = p; }; };
  auto pointIs = [](int p) { return [p](JQUnderAct &g, TRActor &) { EXPECT_EQ(g.m_point, p); }; };
  auto nextAct = [](bool on) {
    return [on](JQUnderAct &, TRActor &) { EXPECT_EQ(VKBase::GetObj(24)->IsOnFlag(VKF_ACTIVE) != 0, on); };
  };
  auto nextOn = [](JQUnderAct &, TRActor &) { static_cast<VKAct *>(VKBase::GetObj(24))->Activate(1); };
  auto home = [](float x) {
    return [x](JQUnderAct &g, TRActor &) {
      EXPECT_FLOAT_EQ(g.m_move.m_base.x, x);
      EXPECT_EQ(g.m_count, 0);
    };
  };
  auto flags = [](int f) {
    return [f](JQUnderAct &g, TRActor &) {
      gamestatep->m_flags = f;
      g.m_count = 9;
    };
  };
  auto stopped = [](int saved) {
    return [saved](JQUnderAct &g, TRActor &o) {
      EXPECT_EQ(g.m_statebeffreeze, saved);
      EXPECT_FLOAT_EQ(o.m_Speed, 0.0f);
      EXPECT_FLOAT_EQ(o.m_rotx, 0.0f);
      EXPECT_FLOAT_EQ(o.m_roty, 0.0f);
      EXPECT_FLOAT_EQ(o.m_SpeedMax, 0.1f);
    };
  };
  auto moving = [](JQUnderAct &g, TRActor &o) {
    o.m_Speed = 0.3f;
    o.m_roty = 0.01f;
    o.m_rotx = -0.01f;
    o.m_SpeedMax = 0.1f;
    (void)g;
  };
  auto asleep = [this](JQUnderAct &, TRActor &) {
    EXPECT_EQ(Count("'AIN0' to 10"), 1);
    EXPECT_NE(dlgactptr->m_tstate, 0);
  };
  auto talks = [](JQUnderAct &, TRActor &) { EXPECT_NE(dlgactptr->m_tstate, 0); };
  auto allowed = [](std::function<void(JQUnderAct &, TRActor &)> more = nullptr) {
    return [more](JQUnderAct &g, TRActor &o) {
      g.m_undflags &= ~JQU_NOSONAR;
      if (more) more(g, o);
    };
  };
  using Check = std::function<void(JQUnderAct &, TRActor &)>;
  auto both = [](Check a, Check b) {
    return [a, b](JQUnderAct &g, TRActor &o) {
      a(g, o);
      b(g, o);
    };
  };
  const std::string painSound = "      prop JQUnderAct.m_soundpain id 73\n";
  std::vector<StateRow> rows = {
      {"3 in 105", 3, 105, V(0, 0, 0), kFar, kLeaderFar, "", charge(), 144,
       both(hurt(103, 2, "play s1 loop 0"), [this](JQUnderAct &, TRActor &) { HeardOnce("s1", 200); })},
      {"3 frozen", 3, 25, V(0, 0, 0), kFar, kLeaderFar, "", charge(state(25, 45)), 144, hurt(45, 2, nullptr)},
      {"3 with its pain sound", 3, 45, V(0, 0, 0), kFar, kLeaderFar, painSound, charge(), 144,
       hurt(45, 2, "play s5 loop 0")},
      {"17", 17, 121, V(0, 0, 0), kFar, kLeaderFar, "", charge(), 144, hurt(121, 1.3f, nullptr)},
      {"4 at point 1", 4, 27, V(3, 0, 0), kFar, kLeaderFar, "", charge(point(1)), 6, pointIs(0), 12},
      {"4 in 57: the next act, its pain sound", 4, 57, V(3, 0, 0), kFar, V(5, 0, 0), painSound, charge(), 6,
       both(nextAct(true), hurt(62, 1.5f, "play s5 loop 0"))},
      {"4 in 56, flag 1: the leader's post", 4, 56, V(3, 0, 0), kFar, V(5, 0, 0), "      prop JQUnderAct.m_window id 74\n",
       charge(flags(0x81)), 6, both(home(5), nextAct(false))},
      {"20 approaching", 20, 88, V(0, 0, 0), kFar, kLeaderFar, "", sonar(allowed()), 88, nullptr},
      {"20 speaking", 20, 90, V(0, 0, 0), kFar, kLeaderFar, "", sonar(allowed()), 90, nullptr},
      {"20 during a speech", 20, 113, V(0, 0, 0), kFar, kLeaderFar, "",
       sonar(allowed([](JQUnderAct &, TRActor &) { gamestatep->m_flags = 0x80 | 0x400000; })), 113, nullptr},
      {"0 frozen in 5", 0, 5, V(0, 0, 0), kFar, kLeaderFar, "", sonar(moving), 25, stopped(5)},
      {"3 frozen while moving", 3, 45, V(0, 0, 0), kFar, kLeaderFar, "", sonar(moving), 25, stopped(45)},
      {"3 in 144: no freeze", 3, 144, V(0, 0, 0), kFar, kLeaderFar, "", sonar(), 144, nullptr},
      {"4 asleep", 4, 15, V(0, 0, 0), kFar, kLeaderFar, "", sonar(), 15, asleep},
      {"4 in 57: on to 56", 4, 57, V(0, 0, 0), kFar, kLeaderFar, "", sonar(), 56, nextAct(true)},
      {"4 in 56: back to 57", 4, 56, V(0, 0, 0), kFar, kLeaderFar, "", sonar(nextOn), 57, nextAct(false)},
      {"15 in 113", 15, 113, V(0, 0, 0), kFar, kLeaderFar, "", sonar(), 90, nullptr},
      {"15 in 112", 15, 112, V(0, 0, 0), kFar, kLeaderFar, "", sonar(), 112, nullptr},
      {"16 in 112", 16, 112, V(0, 0, 0), V(0, 20.5f, 0), kLeaderFar, "", sonar(), 112, nullptr},
      {"16 in 112, the player near", 16, 112, V(0, 0, 0), V(0, 5, 0), kLeaderFar, "", sonar(), 112, nullptr},
      {"16 in 113, the player 15 from its home (0, 10, 0): the talk point", 16, 113, V(0, 0, 0), V(0, 25, 0),
       kLeaderFar, "", sonar([](JQUnderAct &g, TRActor &) { g.m_move.SetBase(VKVect{0, 10, 0, 0}); }), 88, nullptr},
      {"16 in 113, beyond its range: its dialogue", 16, 113, V(0, 0, 0), V(0, 20.5f, 0), kLeaderFar, "", sonar(), 113,
       talks},
      {"message 9", 3, 45, V(0, 0, 0), kFar, kLeaderFar, "",
       [](JQUnderAct &, TRActor &o) { EXPECT_EQ(o.Message(TRMSG_ANSWER, nullptr), 0); }, 109, nullptr},
  };
  const std::string sound = "  child VKSound 73\n    flags 0x12\n    prop VKSound.m_SfxID resource GSFX \"s5\" \"\"\n  end\n"
                            "  child VKBrick 74\n    flags 0x12\n    prop VKBrick.mtx at 8 0 0\n  end\n";
  for (StateRow &r : rows) {
    r.frame = false;
    r.more = sound;
  }
  Run(rows);
}


// The bend after the key pose: toward key m_sideturn (34) by the yaw rate
// over D (2 x m_maxford for kinds 4 and 5, else m_maxford), the sign kept;
// toward m_upturn (32) by a positive pitch rate over D', toward m_downturn
// (33) by minus a negative one (D' = 2 x m_maxford for kind 5 only); then
// the bones' matrices follow. A frozen guard, its rates set before the frame.
TEST_F(Guards, BendTowardTheTurnKeys) {
  struct Row {
    const char *name;
    int kind;
    float roty, rotx;
  };
  const float mf = 0.0349066f;
  const Row rows[] = {
      {"3: right and up", 3, 0.6f * mf, 0.5f * mf},
      {"3: left and down", 3, -0.4f * mf, -0.7f * mf},
      {"3: level", 3, 0.3f * mf, 0},
      {"4: halved sideways", 4, 0.8f * mf, -0.6f * mf},
      {"5: halved both ways", 5, -0.8f * mf, 0.6f * mf},
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(r.name);
    Play(World(Player(0, 300, 0) + State("    prop JQGameState.m_flags int 0x80\n") +
               Guard(20, r.kind, 0, 0, 0, "      prop JQUnderAct.m_freeze int 1000\n")));
    Frame();
    JQUnderAct *g = G();
    TRActor *o = B();
    g->m_state = 25;
    g->m_count = 0;
    JQUnderAct::ChangeAnim(g, 0);
    o->m_roty = r.roty;
    o->m_rotx = r.rotx;
    auto *m = Obj<VKSkeletonModel>(22);
    VKMesh *mesh = m->GetMesh();
    ASSERT_NE(mesh, nullptr);
    const std::vector<VKVect> pos(mesh->m_pVertPos, mesh->m_pVertPos + mesh->m_nNumVert);
    const std::vector<VKVect> norm(mesh->m_pVertNorm, mesh->m_pVertNorm + mesh->m_nNumVert);
    Frame();
    // The mesh's vertices and normals follow the new pose.
    float moved = 0, turned = 0;
    for (int32_t v = 0; v < mesh->m_nNumVert; v++) {
      moved = std::max(moved, (mesh->m_pVertPos[v] - pos[(size_t)v]).GetLength());
      turned = std::max(turned, (mesh->m_pVertNorm[v] - norm[(size_t)v]).GetLength());
    }
    EXPECT_GT(moved, 1e-3f);
    EXPECT_GT(turned, 1e-3f);
    std::vector<VKQuaternion> got;
    std::vector<VKVect> global;
    for (int32_t b = 0; b < m->m_nBoneNum; b++) {
      got.push_back(m->GetBone(b)->m_qLocal);
      global.push_back(m->GetBone(b)->m_mGlobal.vy);
    }
    const float d = r.kind == 4 || r.kind == 5 ? 2 * mf : mf, d2 = r.kind == 5 ? 2 * mf : mf;
    m->InterpolateTime(g->m_nFirst, g->m_nLast, g->m_rTime);
    m->InterpolateTo(34, r.roty / d);
    if (r.rotx > 0) m->InterpolateTo(32, r.rotx / d2);
    if (r.rotx < 0) m->InterpolateTo(33, -r.rotx / d2);
    m->SetMatrices();
    float bent = 0;
    for (int32_t b = 0; b < m->m_nBoneNum; b++) {
      const VKQuaternion &q = m->GetBone(b)->m_qLocal;
      EXPECT_NEAR(got[(size_t)b].x, q.x, 1e-6f) << b;
      EXPECT_NEAR(got[(size_t)b].y, q.y, 1e-6f) << b;
      EXPECT_NEAR(got[(size_t)b].z, q.z, 1e-6f) << b;
      EXPECT_NEAR(got[(size_t)b].w, q.w, 1e-6f) << b;
      const VKVect &gy = m->GetBone(b)->m_mGlobal.vy;
      EXPECT_NEAR(global[(size_t)b].x, gy.x, 1e-5f) << b;
      EXPECT_NEAR(global[(size_t)b].y, gy.y, 1e-5f) << b;
      EXPECT_NEAR(global[(size_t)b].z, gy.z, 1e-5f) << b;
      bent = std::max(bent, std::fabs(q.x) + std::fabs(q.y) + std::fabs(q.z));
    }
    EXPECT_GT(bent, 0.01f);
    vkGame.Stop();
  }
}

// Root motion: the skeleton's root movement over the keys the frame passes
// moves the guard in its own axes (turned here a quarter turn about y),
// and the model's moving part takes it (as the model gives it) with the
// owner's step; in a frame whose key
// time's whole part is 65 neither, except for the leader (kind 4). A state
// no kind knows leaves the frame step alone: no speed, no turn, the swing's
// keys (35 to 67) at 0.4 a frame.
TEST_F(Guards, RootMotionSkipsKey65ButForTheLeader) {
  for (int kind : {3, 4}) {
    SCOPED_TRACE(kind);
    Play(World(Player(0, 300, 0) + State("    prop JQGameState.m_flags int 0x80\n") + Guard(20, kind, 0, 0, 0)));
    Frame();
    JQUnderAct *g = G();
    TRActor *o = B();
    auto *m = Obj<VKSkeletonModel>(22);
    VKSkeleton *s = m->GetSkeleton();
    ASSERT_TRUE(s && s->m_pTrans && s->m_nNumKey > 67);
    for (int k = 35; k <= 67; k++) s->m_pTrans[k] = VKVect{0.01f * (float)(k - 30), 0.02f, 0.05f, 0};
    VKMatrix &mtx = o->mtx.m_Value;
    mtx.ClearRotation();
    mtx.YRot(1.5707964f);
    o->InvalidatePos(0);
    g->m_state = 200;
    JQUnderAct::ChangeAnim(g, 2);
    g->m_rTime = 61.0f;
    g->m_rSpeed = 0.4f;
    o->m_Speed = o->m_SpeedMax = 0;
    o->m_rotx = o->m_roty = 0;
    int at65 = 0, moved = 0;
    for (int i = 0; i < 14; i++) {
      const VKMatrix before = mtx;
      Frame();
      SCOPED_TRACE(g->m_rTime);
      ASSERT_EQ(g->m_state, 200);
      const VKVect root = m->m_vTrans;
      const bool skipped = kind != 4 && (int32_t)g->m_rTime == 65;
      VKVect want = before.t;
      if (!skipped) before.Trf(root, want);
      if ((int32_t)g->m_rTime == 65 && root.GetLength() > 0.01f) at65++;
      if (!skipped && root.GetLength() > 0.01f) moved++;
      EXPECT_NEAR(mtx.t.x, want.x, 1e-5f);
      EXPECT_NEAR(mtx.t.y, want.y, 1e-5f);
      EXPECT_NEAR(mtx.t.z, want.z, 1e-5f);
      EXPECT_NEAR(o->m_Pos.x, want.x, 1e-5f);
      EXPECT_NEAR(o->m_Pos.z, want.z, 1e-5f);
      VKMovingPart *mp = m->GetMovingPart();
      ASSERT_NE(mp, nullptr);
      // The owner's own move (none here) and the root movement as the model gives it.
      const VKVect step = (o->m_Pos - o->m_PosOld) + (skipped ? VKVect{} : root);
      EXPECT_NEAR(mp->m_ModelSpeed.x, step.x / vkActFrameTime, 1e-3f);
      EXPECT_NEAR(mp->m_ModelSpeed.z, step.z / vkActFrameTime, 1e-3f);
    }
    EXPECT_GE(at65, 2);
    EXPECT_GE(moved, 8);
    vkGame.Stop();
  }
}

// After its move the guard is kept out of the background of group 1 (its
// primitives of attack group 1): its sphere (radius 1) half a unit into a
// wall, the frozen guard, still, is pushed back along the wall's normal by
// 1.2 times the depth.
TEST_F(Guards, MoveKeepsTheGuardOutOfTheWall) {
  const std::string sphere =
      "    prim VKPrimSphere\n      prop VKPrim.m_AttackGroup int 1\n      prop VKPrimSphere.r real 1\n    end\n";
  const std::string wall = "  child VKBrick 71\n    flags 0x12\n    prim VKPrimTriangle\n      prop VKPrim.m_SensorGroup int 1\n"
                           "      prop VKPrimTriangle.p1 vect -3 -3 0.5\n      prop VKPrimTriangle.p2 vect 3 -3 0.5\n"
                           "      prop VKPrimTriangle.p3 vect 0 4 0.5\n    end\n  end\n";
  Play(World(Player(0, 300, 0) + State("") +
             Guard(20, 3, 0, 0, 0, "      prop JQUnderAct.m_freeze int 1000\n", sphere) + wall));
  Frame();
  G()->m_state = 25;
  G()->m_count = 0;
  TRActor *o = B();
  o->m_Speed = 0;
  o->mtx.m_Value.t = VKVect{0, 0, 0, o->mtx.m_Value.t.w};
  o->m_Pos = o->m_PosOld = VKVect{};
  o->InvalidatePos(0);
  Frame();
  EXPECT_EQ(G()->m_state, 25);
  EXPECT_NEAR(o->m_Pos.z, -0.6f, 1e-5f);
  EXPECT_NEAR(o->m_Pos.x, 0.0f, 1e-5f);
  EXPECT_NEAR(o->m_Pos.y, 0.0f, 1e-5f);
  EXPECT_NEAR(o->mtx.m_Value.t.z, o->m_Pos.z, 1e-6f);
  vkGame.Stop();
}

// The go-to every state's swim is built from: 0.01 more speed a frame; with
// flags 0 (the speech approach) also the brake, 0.01 a frame (never below
// 0), once the point is within the arrival distance plus the braking
// distance speed^2 / 0.02, the speed held between that and twice the
// arrival distance; arrived within twice the arrival distance. While the
// avoidance count runs nothing changes.
TEST_F(Guards, GoToSpeedsUpAndBrakesByAHundredth) {
  struct Row {
    const char *name;
    int flags;
    float speed, dist;
    float want;
    int arrived;
    int avoiding = 0;
  };
  const Row rows[] = {
      {"flags 2, far", 2, 0.1f, 10, 0.11f, 0},
      {"flags 2, near", 2, 0.1f, 1.0f, 0.11f, 1},
      {"flags 0, far", 0, 0.1f, 10, 0.11f, 0},
      {"flags 0, from 3.0 (twice 1.5) on", 0, 0.1f, 3.01f, 0.11f, 0},
      {"flags 0, within twice 1.5", 0, 0.1f, 2.9f, 0.1f, 1},
      {"flags 0, within 1.5 + 0.1^2 / 0.02", 0, 0.1f, 1.99f, 0.09f, 1},
      {"flags 0, not below 0", 0, 0.005f, 1.0f, 0.0f, 1},
      {"avoiding", 2, 0.1f, 10, 0.1f, 0, 3},
  };
  Play(World(Player(0, 300, 0) + State("") + Guard(20, 3, 0, 0, 0)));
  Frame();
  JQUnderAct *g = G();
  TRActor *o = B();
  for (const Row &r : rows) {
    SCOPED_TRACE(r.name);
    o->m_Pos = VKVect{};
    o->m_Speed = r.speed;
    g->m_move.m_kerulcou = (int16_t)r.avoiding;
    EXPECT_EQ(g->GoTo(VKVect{0, 0, r.dist, 0}, 1.5f, r.flags), r.arrived);
    EXPECT_FLOAT_EQ(o->m_Speed, r.want);
  }
  vkGame.Stop();
}

// Counts and the move: the no-freeze time runs out a frame at a time (a
// second sonar freezes after m_nofreeze frames, not before); the avoidance
// count runs down by one a frame once the wall is gone; the sleeping
// leader (state 15) does not move while others do, and the model's moving
// part takes the owner's step over the frame time as its speed.
TEST_F(Guards, CountsAndTheMove) {
  Play(World(Player(0, 300, 0) + State("") +
             Guard(20, 3, 0, 0, 0, "      prop JQUnderAct.m_freeze int 3\n      prop JQUnderAct.m_nofreeze int 9\n")));
  Frame();
  JQUnderAct *g = G();
  float words[TRSONR_WORDS] = {};
  g->m_state = 45;
  B()->Message(TRMSG_SONR, words);
  ASSERT_EQ(g->m_state, 25);
  Frames(8);
  g->m_state = 45;
  B()->Message(TRMSG_SONR, words);
  EXPECT_EQ(g->m_state, 45);  // one frame left
  Frame();
  g->m_state = 45;
  B()->Message(TRMSG_SONR, words);
  EXPECT_EQ(g->m_state, 25);
  vkGame.Stop();

  Play(World(Player(0, 300, 0) + State("") + Guard(20, 9, 0, 0, 0, "      prop JQUnderAct.m_freeze int 1000\n") +
             GuardWall(71, 0, VKVect{-0.8f, 0, 1.6f, 0})));
  Frame();
  G()->m_state = 25;
  Frame();
  ASSERT_EQ(G()->m_move.m_kerulcou, 4);
  Obj<VKBrick>(71)->mtx.m_Value.t.y = 1000;
  Obj<VKBrick>(71)->InvalidatePos();
  for (int left : {3, 2, 1, 0, 0}) {
    Frame();
    EXPECT_EQ(G()->m_move.m_kerulcou, left);
  }
  vkGame.Stop();

  for (int state : {15, 25}) {
    SCOPED_TRACE(state);
    Play(World(Player(0, 300, 0) + State("") + Guard(20, 4, 0, 0, 0, "      prop JQUnderAct.m_freeze int 1000\n")));
    Frame();
    G()->m_state = state;
    G()->m_count = 0;
    TRActor *o = B();
    const VKVect before = o->m_Pos;
    o->m_Speed = 0.25f;
    Frame();
    const VKVect step = o->m_Pos - before;
    if (state == 15) {
      EXPECT_EQ(step.GetLength(), 0.0f);
    } else {
      EXPECT_GT(step.GetLength(), 0.05f);
    }
    VKMovingPart *mp = Obj<VKSkeletonModel>(22)->GetMovingPart();
    ASSERT_NE(mp, nullptr);
    EXPECT_NEAR(mp->m_ModelSpeed.x, (o->m_Pos.x - o->m_PosOld.x) / vkActFrameTime, 1e-4f);
    EXPECT_NEAR(mp->m_ModelSpeed.z, (o->m_Pos.z - o->m_PosOld.z) / vkActFrameTime, 1e-4f);
    EXPECT_NEAR(mp->m_ModelSpeed.z, step.z / vkActFrameTime, 1e-4f);
    vkGame.Stop();
  }
}


// The swing runs at a quarter of the top speed and, from key 52, at three
// quarters of it; the door guard's switch run (state 9) keeps the quarter.
TEST_F(Guards, SwingSpeedsUpFromKey52) {
  for (int state : {49, 9}) {
    SCOPED_TRACE(state);
    Play(World(Player(0, 300, 0) + State("") + Guard(20, state == 9 ? 1 : 3, 0, 0, 0)));
    Frame();
    JQUnderAct *g = G();
    g->SwingStart();
    g->m_state = state;
    B()->m_SpeedMax = 1;  // no limit below the swing's speeds
    const float top = g->m_maxspeed;
    int frames = 0;
    while (g->m_anim == 2 && frames < 40) {
      const float key = g->m_rTime;
      Frame();
      frames++;
      if (g->m_anim != 2) break;
      EXPECT_FLOAT_EQ(B()->m_Speed, state != 9 && key >= 52 ? 0.75f * top : 0.25f * top) << key;
    }
    EXPECT_GT(frames, 20);
    vkGame.Stop();
  }
}

}  // namespace jqunder_test
}  // namespace
