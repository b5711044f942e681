// The container stage: the dozer's grid and headings, its sonar steering
// (refusal while dormant, the cool-down, a stop on a cell centre, a turn),
// a push of a container to the goal (coupling, the loading-bay door, the
// release and retirement), a checkpoint in the middle of a push, the crane's
// whole run (the current at its arrival, a refused wake asked again), the
// container's answers and the whirl pusher; the saved
// records byte by byte, the sound slots, the turn's tracks and lights, the
// blade and way tests' reach, the coupled dozer's decision, the door's reach
// and opening, and the crane's steps.
#include "GAME/levels/containers/dozer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "GAME/core/creaturekit.h"
#include "GAME/core/gamemsg.h"
#include "GAME/core/gamestate.h"
#include "GAME/core/qvwhirl.h"
#include "GAME/core/switcher.h"
#include "GAME/core/tropical.h"
#include "GAME/core/trutil.h"
#include "GAME/core/xqtask.h"
#include "GAME/fx/jqfixlight.h"
#include "GAME/gametest.h"
#include "GAME/core/ctrlmisc.h"
#include "GAME/player/player.h"
#include "GAME/tracelines.h"
#include "VK/vkgame.h"
#include "VK/vkprim.h"
#include "VK/vksstor.h"
#include "support/testutil.h"

namespace {
namespace dozer_test {

namespace {

std::string I(int v) { return std::to_string(v); }
std::string N(float v) { return std::to_string(v); }

const char kResources[] =
    "texture grey solid size 8 8 color 0.5 0.5 0.5\nmaterial plain texture grey\n"
    "mesh crate box size 4 4 4 material plain\nmesh long box size 8 4 4 material plain\n"
    "soundbank crane\n  sound s synth ping seconds 0.05\nend\n"
    "sfx travel crane s\nsfx hook crane s\nsfx hookstop crane s\nsfx setdown crane s\n";

// The game state 5 with the task manager 6 (three tasks).
const char kStage[] =
    "  child JQGameState 5\n    flags 0x12\n    act XQTaskMan 6\n      flags 0x2\n"
    "      prop XQTaskMan.m_posbrick ints 5 5 5\n    end\n  end\n";

// The stand-in player 10/11 far away.
const char kPlayer[] =
    "  child TRActor 10\n    flags 0x12\n    prop VKBrick.mtx at 0 500 0\n"
    "    act VKTestStandIn 11\n      flags 0x2\n    end\n  end\n";

// The dozer 100 (act 101, body 102) at x y z, its act active when `active`.
std::string Dozer(float x, float y, float z, const std::string &props = "", bool active = true) {
  return "  child TRActor 100\n    flags 0x12\n    prop VKBrick.mtx at " + N(x) + " " + N(y) + " " + N(z) +
         "\n    act JQDozerAct 101\n      flags " + (active ? "0x2" : "0x0") + "\n" + props +
         "      prop JQDozerAct.m_dozerid id 102\n    end\n    child VKBrick 102\n      flags 0x12\n    end\n"
         "  end\n";
}

// A container `id` (act id + 1, colour `colour`) at x y z with its model
// id + 2 (mesh `mesh`) sensed in group 1 by a sphere of radius 2.
std::string Container(int id, int colour, float x, float y, float z, const std::string &mesh = "crate") {
  return "  child TRActor " + I(id) + "\n    flags 0x12\n    prop VKBrick.mtx at " + N(x) + " " + N(y) + " " +
         N(z) + "\n    act JQContainerAct " + I(id + 1) + "\n      flags 0x2\n      prop JQContainerAct.m_color int " +
         I(colour) + "\n    end\n    child VKModel " + I(id + 2) +
         "\n      flags 0x12\n      prop VKModel.m_3dModelID resource GMDL \"" + mesh +
         "\" \"\"\n      prim VKPrimSphere\n        prop VKPrim.m_SensorGroup int 1\n"
         "        prop VKPrimSphere.r real 2\n      end\n    end\n  end\n";
}

// A wall 90 at x y z sensed in group 1 (radius 1).
std::string Wall(float x, float y, float z) {
  return "  child VKBrick 90\n    flags 0x12\n    prop VKBrick.mtx at " + N(x) + " " + N(y) + " " + N(z) +
         "\n    prim VKPrimSphere\n      prop VKPrim.m_SensorGroup int 1\n      prop VKPrimSphere.r real 1\n"
         "    end\n  end\n";
}

// The loading-bay door 400 (act 401) at x y z with leaves 402 and 403.
std::string Door(float x, float y, float z) {
  return "  child TRActor 400\n    flags 0x12\n    prop VKBrick.mtx at " + N(x) + " " + N(y) + " " + N(z) +
         "\n    act JQLYDoorAct 401\n      flags 0x2\n      prop JQLYDoorAct.m_doorlid id 402\n"
         "      prop JQLYDoorAct.m_doorrid id 403\n      prop JQLYDoorAct.m_moverid id 100\n    end\n"
         "    child VKBrick 402\n      flags 0x12\n      prop VKBrick.mtx at -3 0 0\n    end\n"
         "    child VKBrick 403\n      flags 0x12\n      prop VKBrick.mtx at 3 0 0\n    end\n  end\n";
}

std::string World(const std::string &children) {
  return std::string(kResources) + "world VKWorld 1\n  flags 0x12\n" + kStage + kPlayer + children + "end\n";
}

class ContainerStage : public TraceLinesGame {
 protected:
  void SetUp() override {
    TracedGame::SetUp();
    for (const char *k : {"LYDOZER", "LYCRANE", "LYCNT3", "LYCNT4"}) vkStorage.Delete(k);
  }
  void TearDown() override {
    for (const char *k : {"LYDOZER", "LYCRANE", "LYCNT3", "LYCNT4"}) vkStorage.Delete(k);
    TracedGame::TearDown();
  }
  TRActor *D() { return Obj<TRActor>(100); }
  JQDozerAct *A() { return Obj<JQDozerAct>(101); }
  JQDozerActProps *T() { return static_cast<JQDozerActProps *>(vkGame.GetMapObj(101)); }
  int32_t Flags() { return gamestatep ? (int32_t)gamestatep->m_flags : -1; }
  // The player turned to `deg` degrees of heading.
  void Heading(float deg) {
    VKMatrix &m = trZuvo->mtx.m_Value;
    const VKVect t = m.t;
    m.MakeIdentity();
    m.YRot(deg * 0.0174533f);
    m.t = t;
    trZuvo->InvalidatePos(0);
  }
  int32_t Sonar() { return TRSend(D(), TRMSG_SONR); }
  // The push scene played, the dozer woken and sent ahead (player heading
  // 180, target 0).
  void StartPushScene();
  // Frames until the dozer's state is `s` (at most `limit`); the count.
  int Until(int s, int limit = 400) {
    for (int i = 1; i <= limit; i++) {
      Frame();
      if (T()->m_state == s) return i;
    }
    return -1;
  }
};

}  // namespace

// The grid's centres and the quarter-turn targets of player headings.
TEST(DozerGridAndHeadings, CentresAndTargets) {
  const struct {
    float c, centre;
  } centres[] = {{0, 7.5f}, {14.9f, 7.5f}, {15, 22.5f}, {-0.1f, -7.5f}, {-15, -22.5f}, {-29.9f, -22.5f}};
  for (const auto &c : centres) EXPECT_EQ(JQDozerCentre(c.c), c.centre) << c.c;
  const int headings[][2] = {{0, 180}, {44, 180}, {45, 270}, {-45, 180}, {-46, 90}, {180, 0}, {-180, 0}, {90, 270}};
  for (const auto &h : headings) EXPECT_EQ(JQDozerTargetDegrees(h[0]), h[1]) << h[0];
}

// Descriptors in their order, template-only, with their kinds; defaults.
TEST_F(Game, ContainerStageActsRegisterTheirProperties) {
  struct Want {
    VKActFactory *f;
    std::vector<std::string> names;
  } wants[] = {
      {&JQDozerActFactoryInstance,
       {"m_maxspeed", "m_dozerid", "m_shieldid", "m_turb1", "m_turb2", "m_bubid1", "m_bubid2", "m_arm", "m_szirena",
        "m_szlight", "m_pore1", "m_pore2", "m_pors", "m_blanc", "m_jlanc", "m_brklight", "m_maparea"}},
      {&JQContainerActFactoryInstance, {"m_color"}},
      {&JQLYDoorActFactoryInstance, {"m_doorlid", "m_doorrid", "m_moverid"}},
      {&JQQVWhirl2000ToszogatoActFactoryInstance, {"m_whirllist"}},
      {&JQCraneActFactoryInstance,
       {"m_dozerid", "m_craneid", "m_smallid", "m_bigid", "m_leftid", "m_rightid", "m_wireid", "m_handleid",
        "m_mypropid", "m_wheels", "m_switchmask", "m_whirlid"}},
  };
  for (const Want &w : wants) {
    std::vector<std::string> got;
    for (VKPropInfo *p : PropsOf(w.f)) {
      got.push_back(p->m_szName);
      EXPECT_EQ(p->m_Inst, nullptr) << p->m_szName;
    }
    EXPECT_EQ(got, w.names) << w.f->GetClassName();
  }
  JQDozerActProps d;
  EXPECT_FLOAT_EQ(d.m_maxspeed, 0.5f);
  EXPECT_EQ(d.m_state, 0);
  JQLYDoorActProps door;
  EXPECT_EQ(door.m_state, 3);
}

// The dozer reads the player's heading from his world matrix, in degrees
// truncated toward zero: headings of 0, 44.5, 45.5, -45.5 and -46.5
// degrees (whole degrees 0, 44, 45, -45, -46) give 180, 180, 270, 180, 90.
TEST_F(ContainerStage, PlayerHeadingsGiveQuarterTurnTargets) {
  Play(World(Dozer(7.5f, 0, 7.5f)));
  Frame();
  const struct {
    float deg;
    int target;
  } cases[] = {{0, 180}, {44.5f, 180}, {45.5f, 270}, {-45.5f, 180}, {-46.5f, 90}};
  for (const auto &c : cases) {
    VKMatrix &m = trZuvo->mtx.m_Value;
    const float r = c.deg * 0.017453292f;
    m.MakeIdentity();
    m.vx = VKVect{std::cos(r), 0, std::sin(r), 0};
    m.vz = VKVect{-std::sin(r), 0, std::cos(r), 0};
    trZuvo->InvalidatePos(0);
    EXPECT_FLOAT_EQ(A()->TargetHeading(), (float)c.target * 0.0174533f) << c.deg;
  }
}

// Dormant: sonar refused. Message 10 wakes it (state 1, then 2). A sonar
// with the player at heading 180 (target 0, the dozer's own heading) drives
// it at once; hits in the next 10 frames are dropped, the 11th counts and
// the dozer stops exactly on the next cell centre; game-state flag 0x10.
TEST_F(ContainerStage, SonarDrivesAndStopsOnACellCentre) {
  Play(World(Dozer(3, 0, 3)));
  Frame();
  EXPECT_EQ(D()->m_Pos.x, 7.5f);
  EXPECT_EQ(D()->m_Pos.z, 7.5f);
  EXPECT_EQ(Sonar(), -1);
  Frame();
  EXPECT_EQ(T()->m_state, 0);
  EXPECT_EQ(TRSend(D(), TRMSG_WAKE), 0);
  EXPECT_EQ(TRSend(D(), TRMSG_CHRG), -1);
  Frame();
  EXPECT_EQ(T()->m_state, 2);
  Heading(180);
  EXPECT_EQ(Sonar(), 0);
  Frame();
  EXPECT_EQ(T()->m_state, 3);
  EXPECT_EQ(Flags() & 0x10, 0x10);
  for (int i = 0; i < 10; i++) {
    Sonar();
    Frame();
    EXPECT_EQ(A()->m_needstop, 0) << i;
  }
  Sonar();
  Frame();
  EXPECT_EQ(A()->m_needstop, 1);
  const float z0 = D()->m_Pos.z;
  ASSERT_GT(Until(2), 0);
  EXPECT_EQ(D()->m_Pos.x, 7.5f);
  EXPECT_EQ(std::fmod(D()->m_Pos.z - 7.5f, 15.0f), 0.0f);
  EXPECT_GT(D()->m_Pos.z, z0);
  EXPECT_EQ(D()->m_Speed, 0.0f);
}

// A sonar with the player at heading 90 (target 270) turns the dozer 2
// degrees a frame (state 4) and then drives it along +x; the blade meeting
// a wall sends it back to its cell centre (state 9, then 2).
TEST_F(ContainerStage, TurnThenWallSendsItBack) {
  Play(World(Dozer(7.5f, 0, 7.5f) + Wall(44, 0.4f, 7.5f)));
  Frame();
  TRSend(D(), TRMSG_WAKE);
  Frame();
  Heading(90);
  Sonar();
  Frame();
  EXPECT_EQ(T()->m_state, 4);
  EXPECT_FLOAT_EQ(A()->m_desty, 270 * 0.0174533f);
  const int turn = Until(3);
  EXPECT_GT(turn, 40);
  EXPECT_NEAR(AngleDist(D()->m_diry, A()->m_desty), 0.0f, 1e-5f);
  EXPECT_EQ(A()->m_vd.x, 1.0f);
  ASSERT_GT(Until(9), 0);
  ASSERT_GT(Until(2), 0);
  EXPECT_EQ(D()->m_Pos.z, 7.5f);
  EXPECT_EQ(std::fmod(D()->m_Pos.x + 7.5f, 15.0f), 0.0f) << D()->m_Pos.x;
}

// Activation stops the dozer with the sound slots of its last activation
// before it collects them again: a dozer switched on again while it
// drives ends its two engine loops and plays the engine stop (slot 2).
TEST_F(ContainerStage, ActivationStopsTheEngineBeforeCollectingItsSounds) {
  VoiceNameLog voices;
  VKSoundSystem *saved = vkSoundSystem;
  vkSoundSystem = &voices;
  std::string slots;
  for (int id = 103; id <= 105; id++)
    slots += "    child VKSound " + I(id) + "\n      flags 0x12\n      prop VKSound.m_Range real 10000\n    end\n";
  std::string dozer = Dozer(7.5f, 0, 7.5f);
  dozer.insert(dozer.rfind("  end\n"), slots);
  Play(World(dozer));
  Frame();
  TRSend(D(), TRMSG_WAKE);
  Frame();
  Heading(180);
  Sonar();
  Frame();
  ASSERT_EQ(T()->m_state, 3);
  EXPECT_EQ(voices.Take(), (std::vector<std::string>{"play ? loop 1", "play ? loop 1"}));
  A()->Deactivate(0);
  EXPECT_TRUE(voices.Take().empty());
  A()->Activate(0);
  EXPECT_EQ(voices.Take(), (std::vector<std::string>{"stop 100", "play ? loop 0", "stop 101"}));
  EXPECT_EQ(A()->m_sfxstate[0], 0);
  EXPECT_EQ(A()->m_sfxstate[1], 0);
  vkSoundSystem = saved;
}

namespace {
// The push scene: the dozer at (-7.5, -200, 142.5) heading +z, the
// container 200 (colour 3) at z 163, within reach of the blade (6.4 ahead)
// from the next cell centre 157.5, the door 400 beyond the goal. A blade
// line meets a sphere once it passes the sphere's centre. The container
// comes first in the tree: after a restore it takes its saved pose before
// the dozer's first step moves it on.
std::string PushScene() {
  return World(Container(200, 3, -7.5f, -200, 163) + Dozer(-7.5f, -200, 142.5f) + Door(-7.5f, -200, 200));
}
void ContainerStage::StartPushScene() {
  Play(PushScene());
  Frame();
  TRSend(D(), TRMSG_WAKE);
  Frame();
  Heading(180);
  Sonar();
}

}  // namespace

// Wake, drive into the container (coupling: arms down, state 5, the door
// opens 46 frames after it starts, task 1), push it (state 6, the container follows)
// until it is within reach of the goal (-7.5, -200, 180): the dozer gives
// up sonar, stops on a centre, releases (state 9), backs to its centre and
// retires with flag 0x20.
TEST_F(ContainerStage, PushToTheGoalOpensTheDoorAndRetires) {
  StartPushScene();
  ASSERT_GT(Until(8), 0);
  EXPECT_EQ(A()->m_connected, 1);
  EXPECT_EQ(A()->m_lastcont.Get(), Obj<TRActor>(200));
  // The blade holds it with its tip on the container's centre.
  EXPECT_NEAR(D()->m_Pos.z + 6.4f, 163.0f, 0.05f);
  auto *door = static_cast<JQLYDoorActProps *>(vkGame.GetMapObj(401));
  // The door opens while the dozer is coupled: from its first frame in
  // state 5 it turns 2 degrees a frame and is open 46 frames later (45
  // steps fall 3e-6 short of 90 degrees).
  ASSERT_GT(Until(5), 0);
  EXPECT_FLOAT_EQ(A()->m_kar, -1.5707963f);
  EXPECT_EQ(door->m_state, 3);
  Frame();
  EXPECT_EQ(door->m_state, 0);
  EXPECT_EQ(Count("JQLYDoorAct 401: opens"), 1);
  int open = 0;
  while (door->m_state == 0 && open < 100) {
    Frame();
    open++;
  }
  EXPECT_EQ(open, 46);
  EXPECT_FLOAT_EQ(door->m_ang, 1.5708f);
  EXPECT_NE(Lines().find("task 1 done"), std::string::npos) << Lines();
  const float c0 = Obj<TRActor>(200)->m_Pos.z, d0 = D()->m_Pos.z;
  Sonar();
  Frame();
  EXPECT_EQ(T()->m_state, 6);
  for (int i = 0; i < 20; i++) Frame();
  EXPECT_GT(Obj<TRActor>(200)->m_Pos.z, c0);
  EXPECT_NEAR(Obj<TRActor>(200)->m_Pos.z - D()->m_Pos.z, c0 - d0, 1e-3f);
  ASSERT_GT(Until(9), 0);
  EXPECT_EQ(Count("JQDozerAct 101: goal"), 1);
  EXPECT_EQ(D()->GetMessageHandler(), nullptr);
  EXPECT_EQ(A()->m_connected, 0);
  ASSERT_GT(Until(2), 0);
  Frame();
  EXPECT_FALSE(A()->IsOnFlag(VKF_ACTIVE));
  EXPECT_EQ(Flags() & 0x30, 0x30);
  EXPECT_EQ(Count("JQDozerAct 101: retired"), 1);
  EXPECT_EQ(std::fmod(D()->m_Pos.z - 7.5f, 15.0f), 0.0f);
  EXPECT_EQ(Obj<VKBrick>(102)->mtx.m_Value.t.z, 0.0f);
}

// Pulling (state 7) until the rear meets a wall: the dozer drives forward
// from rest (it backs no further into the wall) to the next cell centre,
// stops there and couples again (8, then 5): the blade test holds the
// container at its tip.
TEST_F(ContainerStage, RearContactWhilePullingCouplesAgain) {
  Play(World(Container(200, 3, -7.5f, -200, 163) + Dozer(-7.5f, -200, 142.5f) + Wall(-7.3f, -199.8f, 137.3f)));
  Frame();
  TRSend(D(), TRMSG_WAKE);
  Frame();
  Heading(180);
  Sonar();
  ASSERT_GT(Until(5), 0);
  for (int i = 0; i < 12; i++) Frame();
  Heading(0);
  Sonar();
  Frame();
  ASSERT_EQ(T()->m_state, 7);
  ASSERT_GT(Until(6), 0);
  const float contact = D()->m_Pos.z, gap = Obj<TRActor>(200)->m_Pos.z - D()->m_Pos.z;
  EXPECT_EQ(A()->m_needstop, 2);
  EXPECT_EQ(T()->m_reqstate, 8);
  float prev = contact;
  for (int frames = 1; frames <= 200; frames++) {
    Frame();
    if (T()->m_state != 6) break;
    EXPECT_GE(D()->m_Pos.z, prev) << frames;
    EXPECT_GE(D()->m_Speed, 0.0f) << frames;
    prev = D()->m_Pos.z;
  }
  ASSERT_EQ(T()->m_state, 8);
  // Where it stopped (the container followed it up to the stop): ahead
  // of the contact, within a frame's top speed of a cell centre.
  const float stop = Obj<TRActor>(200)->m_Pos.z - gap;
  EXPECT_LE(std::fabs(stop - JQDozerCentre(stop)), 0.5f) << stop;
  EXPECT_GE(stop, contact);
  EXPECT_EQ(A()->m_connected, 1);
  EXPECT_NEAR(D()->m_Pos.z + 6.4f, Obj<TRActor>(200)->m_Pos.z, 0.05f);
  ASSERT_GT(Until(5, 40), 0);
  for (int i = 0; i < 30; i++) Frame();
  EXPECT_EQ(T()->m_state, 5);
  EXPECT_EQ(A()->m_connected, 1);
}

// A checkpoint in the middle of a push writes the three records at their
// sizes, the container as its id and no pointer; the restore rebuilds the
// dozer and the container where they were and the push goes on to the goal.
TEST_F(ContainerStage, CheckpointMidPushResumes) {
  StartPushScene();
  ASSERT_GT(Until(5), 0);
  for (int i = 0; i < 12; i++) Frame();
  Sonar();
  for (int i = 0; i < 8; i++) Frame();
  ASSERT_EQ(T()->m_state, 6);
  vkGame.SetDelayedAction(VKDELAY_BACKUP, nullptr);
  Frame();
  const VKMatrix pose = D()->mtx.m_Value, cpose = Obj<VKBrick>(200)->mtx.m_Value;
  VKStorageItem item;
  ASSERT_TRUE(vkStorage.Find("LYDOZER", item));
  EXPECT_EQ(item.size, 448);
  ASSERT_TRUE(vkStorage.Find("LYCNT3", item));
  EXPECT_EQ(item.size, 128);
  uint8_t rec[448];
  ASSERT_TRUE(vkStorage.Restore("LYDOZER", 2, rec, 448));
  int32_t w[2];
  std::memcpy(w, rec + 64, 4);
  std::memcpy(w + 1, rec + 132, 4);
  EXPECT_EQ(w[0], 200);
  EXPECT_EQ(w[1], 0);
  std::memcpy(w, rec + 208, 4);
  EXPECT_EQ(w[0], 6);
  std::memcpy(w, rec + 128, 4);
  EXPECT_EQ(w[0], 1);
  vkGame.SetDelayedAction(VKDELAY_RESTORE, nullptr);
  Frame();
  Frame();
  ASSERT_NE(A(), nullptr);
  EXPECT_EQ(T()->m_state, 6);
  EXPECT_EQ(A()->m_lastcont.Get(), Obj<TRActor>(200));
  EXPECT_EQ(D()->m_PosOld.z, pose.t.z);
  EXPECT_NEAR(Obj<TRActor>(200)->m_Pos.z - D()->m_Pos.z, cpose.t.z - pose.t.z, 1e-3f);
  // The door, opening meanwhile, shows its leaves at the template's angle
  // after the restore.
  const float ang = static_cast<JQLYDoorActProps *>(vkGame.GetMapObj(401))->m_ang;
  EXPECT_GT(ang, 0.3f);
  EXPECT_NEAR(Obj<VKBrick>(402)->mtx.m_Value.vx.x, std::cos(ang), 0.01f);
  EXPECT_NEAR(Obj<VKBrick>(403)->mtx.m_Value.vx.x, std::cos(ang), 0.01f);
  ASSERT_GT(Until(2), 0);
  Frame();
  EXPECT_EQ(Flags() & 0x20, 0x20);
}

// Message 4: a model wider in x slides along x, an equal one along z; a
// free way answers 0, a wall answers 2; a missing block, one of 3 words or
// another code answers -1.
TEST_F(ContainerStage, ContainerAnswers) {
  Play(World(Container(200, 3, 0, 0, 0, "long") + Container(210, 4, 30, 0, 0) + Wall(33, 0.4f, 0)));
  Frame();
  struct Case {
    int id;
    float vdx, vdz;
    int xmov, zmov, answer;
  } cases[] = {{200, 1, 0, 1, 0, 0}, {200, 0, 1, 1, 0, 0}, {210, 0, 1, 0, 1, 0}, {210, 1, 0, 0, 1, 2},
               {210, -1, 0, 0, 1, 0}};
  for (const Case &c : cases) {
    float b[TRDOZER_WORDS] = {};
    b[TRDOZER_VD] = c.vdx;
    b[TRDOZER_VD + 2] = c.vdz;
    EXPECT_EQ(TRSendBlock(Obj<VKBrick>(c.id), TRMSG_DOZER, b, TRDOZER_WORDS), c.answer) << c.id << " " << c.vdx;
    EXPECT_EQ(VKArgGetObj(b[TRDOZER_CONT]), Obj<VKBase>(c.id));
    EXPECT_EQ(VKArgGetInt(b[TRDOZER_XMOV]), c.xmov);
    EXPECT_EQ(VKArgGetInt(b[TRDOZER_ZMOV]), c.zmov);
  }
  float b[TRDOZER_WORDS] = {};
  EXPECT_EQ(TRSend(Obj<VKBrick>(200), TRMSG_DOZER), -1);
  EXPECT_EQ(TRSendBlock(Obj<VKBrick>(200), TRMSG_DOZER, b, 3), -1);
  EXPECT_EQ(TRSendBlock(Obj<VKBrick>(200), TRMSG_HOLD, b, 3), -1);
  EXPECT_EQ(Count("JQContainerAct 201: message 4 without a block: -1"), 1);
  EXPECT_EQ(Count("JQContainerAct 201: message 4 with 3 words: -1"), 1);
}

namespace {
// The crane 300 (act 303) with its switch 301/302 (mask 1), body 310, big
// drum 311, hook 312 (50 below the drum), wire 313, claws 314/315, small
// drum 316, the current 320; the dozer 100 at x 22.5, y -80.
std::string Crane(bool wire = true) {
  auto brick = [](int id, float x, float y, float z) {
    return "  child VKBrick " + I(id) + "\n    flags 0x12\n    prop VKBrick.mtx at " + N(x) + " " + N(y) + " " +
           N(z) + "\n  end\n";
  };
  return "  child VKActor 300\n    flags 0x12\n    act JQCraneAct 303\n      flags 0x2\n"
         "      prop JQCraneAct.m_dozerid id 100\n      prop JQCraneAct.m_craneid id 310\n"
         "      prop JQCraneAct.m_bigid id 311\n      prop JQCraneAct.m_handleid id 312\n" +
         std::string(wire ? "      prop JQCraneAct.m_wireid id 313\n" : "") +
         "      prop JQCraneAct.m_leftid id 314\n      prop JQCraneAct.m_rightid id 315\n"
         "      prop JQCraneAct.m_smallid id 316\n      prop JQCraneAct.m_whirlid id 320\n"
         "      prop JQCraneAct.m_switchmask int 1\n    end\n"
         "    child TRActor 301\n      flags 0x12\n      act JQSwitcherAct 302\n        flags 0x2\n"
         "        prop JQSwitcherAct.m_mask int 1\n      end\n    end\n  end\n" +
         brick(310, 0, 0, 0) + brick(311, 0, 0, 0) + brick(312, 0, -50, 0) + brick(313, 0, 0, 0) +
         brick(314, 0, -50, 0) + brick(315, 0, -50, 0) + brick(316, 0, 0, 0) +
         "  child VKBrick 320\n    flags 0x10\n  end\n";
}
}  // namespace

// The switch starts the crane: to the dozer's x + 7.5, hook down to -73,
// grip, up to -60 carrying, to x 60, down to -173.5 with the current on,
// release, message 10 answered 0 (the dozer wakes), empty hook up, done.
// Flags 1|2, then 4, then 8 (4 cleared), then 2 cleared; task 0.
TEST_F(ContainerStage, CraneDeliversTheDozer) {
  Play(World(Dozer(22.5f, -80, 157.5f) + Crane()));
  for (int i = 0; i < 3; i++) Frame();
  auto *t = static_cast<JQCraneActProps *>(vkGame.GetMapObj(303));
  auto *c = Obj<JQCraneAct>(303);
  EXPECT_EQ(t->m_state, 0);
  EXPECT_FLOAT_EQ(c->m_handley, -60.0f);
  EXPECT_FLOAT_EQ(Obj<VKBrick>(312)->GetAbsMatrix().t.y, -60.0f);
  EXPECT_FLOAT_EQ(Obj<VKBrick>(313)->mtx.m_Value.vz.GetLength(), 60.0f / 50.0f);
  TRSend(Obj<VKBrick>(301), TRMSG_SONR);
  Frame();
  Frame();
  EXPECT_EQ(t->m_state, 1);
  EXPECT_EQ(Flags() & 0xF, 3);
  EXPECT_FLOAT_EQ(c->m_targetx, 30.0f);
  std::vector<int32_t> flags{Flags() & 0xF};
  // The states with the current (320) on or off: on in the very frame the
  // loaded crane arrives over the working place, off in the frame the hook
  // has set the dozer down.
  auto current = [this, t] { return (int32_t)t->m_state * 10 + (Obj<VKBrick>(320)->IsOnFlag(VKF_ACTIVE) ? 1 : 0); };
  std::vector<int32_t> states{current()};
  for (int i = 0; i < 3000 && t->m_state != 6; i++) {
    Frame();
    if ((Flags() & 0xF) != flags.back()) flags.push_back(Flags() & 0xF);
    if (current() != states.back()) states.push_back(current());
  }
  EXPECT_EQ(t->m_state, 6);
  EXPECT_EQ(flags, (std::vector<int32_t>{3, 7, 11, 9}));
  EXPECT_EQ(states, (std::vector<int32_t>{10, 30, 40, 20, 10, 31, 50, 20, 60}));
  EXPECT_FALSE(c->IsOnFlag(VKF_ACTIVE));
  const std::string l = Lines();
  std::vector<std::string> steps;
  for (size_t at = l.find("JQCraneAct 303: "); at != std::string::npos; at = l.find("JQCraneAct 303: ", at + 1)) {
    const size_t from = at + 16;
    steps.push_back(l.substr(from, l.find(" in frame", from) - from));
  }
  EXPECT_EQ(steps, (std::vector<std::string>{"flags 0x3", "at x 30", "hook at -73", "flags 0x7", "hook at -60",
                                             "at x 60", "hook at -173.5", "dozer woken: 0", "flags 0xb",
                                             "hook at -60", "flags 0x9"}));
  EXPECT_NE(l.find("task 0 done"), std::string::npos);
  EXPECT_EQ(T()->m_state, 2);
  EXPECT_EQ(D()->m_Pos.x, 52.5f);
  EXPECT_FLOAT_EQ(D()->m_Pos.y, -180.5f);
  EXPECT_FALSE(Obj<VKBrick>(320)->IsOnFlag(VKF_ACTIVE));
}

// A checkpoint while the crane carries the dozer keeps 704 bytes; the
// restore puts the crane's parts and the carried dozer back and the run
// goes on to the delivery.
TEST_F(ContainerStage, CraneCheckpointResumes) {
  Play(World(Dozer(22.5f, -80, 157.5f) + Crane()));
  Frame();
  TRSend(Obj<VKBrick>(301), TRMSG_SONR);
  auto *t = static_cast<JQCraneActProps *>(vkGame.GetMapObj(303));
  for (int i = 0; i < 3000 && !(t->m_state == 1 && Obj<JQCraneAct>(303)->m_withdozer == 1); i++) Frame();
  for (int i = 0; i < 20; i++) Frame();
  ASSERT_EQ(t->m_state, 1);
  vkGame.SetDelayedAction(VKDELAY_BACKUP, nullptr);
  Frame();
  VKStorageItem item;
  ASSERT_TRUE(vkStorage.Find("LYCRANE", item));
  EXPECT_EQ(item.size, 704);
  const VKMatrix body = Obj<VKBrick>(310)->mtx.m_Value, hook = Obj<VKBrick>(312)->mtx.m_Value;
  const float handley = Obj<JQCraneAct>(303)->m_handley;
  vkGame.SetDelayedAction(VKDELAY_RESTORE, nullptr);
  Frame();
  Frame();
  auto *c = Obj<JQCraneAct>(303);
  EXPECT_EQ(c->m_withdozer, 1);
  EXPECT_EQ(c->m_handley, handley);
  EXPECT_EQ(Obj<VKBrick>(312)->mtx.m_Value.t.y, hook.t.y);
  EXPECT_GE(Obj<VKBrick>(310)->mtx.m_Value.t.x, body.t.x);
  EXPECT_NEAR(Obj<VKBrick>(310)->mtx.m_Value.t.x, body.t.x, 0.5f);
  for (int i = 0; i < 3000 && t->m_state != 6; i++) Frame();
  EXPECT_EQ(t->m_state, 6);
  EXPECT_EQ(T()->m_state, 2);
  EXPECT_EQ(D()->m_Pos.x, 52.5f);
}

// A dozer whose act is not active answers the wake with -1: the crane,
// claws open over the working place, stays in state 5 and asks again every
// frame, carrying on with the dozer in its claws; the first accepted wake
// (the act switched on) lets it go and lifts the empty hook.
TEST_F(ContainerStage, CraneAsksAgainUntilTheDozerWakes) {
  Play(World(Dozer(22.5f, -80, 157.5f, "", false) + Crane()));
  Frame();
  TRSend(Obj<VKBrick>(301), TRMSG_SONR);
  auto *t = static_cast<JQCraneActProps *>(vkGame.GetMapObj(303));
  auto *c = Obj<JQCraneAct>(303);
  for (int i = 0; i < 3000 && Count("dozer woken") == 0; i++) Frame();
  ASSERT_EQ(t->m_state, 5);
  EXPECT_EQ(Count("JQCraneAct 303: dozer woken: -1"), 1);
  for (int i = 0; i < 5; i++) Frame();
  EXPECT_EQ(t->m_state, 5);
  EXPECT_EQ(Count("JQCraneAct 303: dozer woken: -1"), 6);
  EXPECT_EQ(c->m_withdozer, 1);
  EXPECT_EQ(Flags() & 0xF, 7);
  EXPECT_NEAR(c->m_armrot, 0.261799f, 1e-6f);
  const float hook = c->m_handley;
  EXPECT_FLOAT_EQ(D()->GetAbsMatrix().t.y, hook - c->m_reldozer.y) << "still on the hook";
  A()->Activate(1);
  Frame();
  EXPECT_EQ(Count("JQCraneAct 303: dozer woken: 0"), 1);
  EXPECT_EQ(Count("JQCraneAct 303: dozer woken: -1"), 6);
  EXPECT_EQ(t->m_state, 2);
  EXPECT_EQ(c->m_withdozer, 2);
  EXPECT_EQ(Flags() & 0xF, 11);
  EXPECT_EQ(T()->m_state, 1);
  for (int i = 0; i < 3000 && t->m_state != 6; i++) Frame();
  EXPECT_EQ(t->m_state, 6);
}

// The crane's sounds through its run, slot by slot among its children: the
// travel loop while it travels, the hook loop while the hook moves, the
// hook's stop at each arrival of the hook, the set-down when the dozer
// reaches the floor.
TEST_F(ContainerStage, CraneSoundsFollowItsMoves) {
  VoiceNameLog voices;
  VKSoundSystem *saved = vkSoundSystem;
  vkSoundSystem = &voices;
  std::string crane = Crane();
  std::string slots;
  int id = 330;
  for (const char *name : {"travel", "hook", "hookstop", "setdown"})
    slots += "    child VKSound " + I(id++) + "\n      flags 0x12\n      prop VKSound.m_SfxID resource GSFX \"" + name +
             "\" \"\"\n      prop VKSound.m_Range real 10000\n    end\n";
  const std::string sw = "        prop JQSwitcherAct.m_mask int 1\n      end\n    end\n";
  crane.insert(crane.find(sw) + sw.size(), slots);
  Play(World(Dozer(22.5f, -80, 157.5f) + crane));
  Frame();
  TRSend(Obj<VKBrick>(301), TRMSG_SONR);
  auto *t = static_cast<JQCraneActProps *>(vkGame.GetMapObj(303));
  for (int i = 0; i < 3000 && t->m_state != 6; i++) Frame();
  vkSoundSystem = saved;
  ASSERT_EQ(t->m_state, 6);
  std::map<int, std::string> handles;
  std::string got;
  int next = 100;
  for (const std::string &l : voices.log) {
    if (l.rfind("play ", 0) == 0) {
      const std::string name = l.substr(5, l.find(' ', 5) - 5);
      handles[next++] = name;
      got += (l.back() == '1' ? "+" : "") + name + " ";
    } else if (l.rfind("stop ", 0) == 0) {
      got += "-" + handles[std::stoi(l.substr(5))] + " ";
    }
  }
  EXPECT_EQ(got,
            "+travel -travel +hook -hook hookstop +hook -hook hookstop +travel -travel +hook setdown -hook hookstop "
            "+hook -hook hookstop ");
}

// Without a wire the crane refuses; a sonar on it changes nothing.
TEST_F(ContainerStage, CraneWithoutWireRefuses) {
  Play(World(Dozer(22.5f, -80, 157.5f) + Crane(false)));
  Frame();
  EXPECT_EQ(Count("JQCraneAct 303: no wire, hook or big drum: deactivated"), 1);
  TRSend(Obj<VKBrick>(301), TRMSG_SONR);
  for (int i = 0; i < 5; i++) Frame();
  EXPECT_EQ(Flags() & 0xF, 0);
}

// The whirl pusher rewrites the control points from the path's world
// matrix: a closed path wraps its ends, an open one extends them.
TEST_F(ContainerStage, WhirlPusherFollowsTheMatrix) {
  Play(World("  child QVWhirl2000 20\n    flags 0x12\n    prop VKBrick.mtx at 5 0 0\n"
             "    prop VKPath.m_Points vects 0 0 0 0 0 10 0 0 20\n    prop VKPath.m_bAbsolute int 0\n"
             "    act JQQVWhirl2000ToszogatoAct 21\n      flags 0x2\n    end\n  end\n"));
  Frame();
  auto *w = Obj<QVWhirl2000>(20);
  ASSERT_GE(w->m_points.size(), 5u);
  w->mtx.m_Value.t.y = 3;
  w->InvalidatePos(0);
  Frame();
  const float want[5][3] = {{5, 3, -10}, {5, 3, 0}, {5, 3, 10}, {5, 3, 20}, {5, 3, 30}};
  for (int i = 0; i < 5; i++) {
    EXPECT_FLOAT_EQ(w->m_points[(size_t)i].x, want[i][0]) << i;
    EXPECT_FLOAT_EQ(w->m_points[(size_t)i].y, want[i][1]) << i;
    EXPECT_FLOAT_EQ(w->m_points[(size_t)i].z, want[i][2]) << i;
  }
  static_cast<VKPathProps *>(w->GetProps())->m_bClosed = 1;
  JQWhirlUpdatePos(w);
  EXPECT_FLOAT_EQ(w->m_points[0].z, 20.0f);
  EXPECT_FLOAT_EQ(w->m_points[4].z, 0.0f);
}


// The "LYDOZER" record field by field: every field of the act, the
// template's state, request and heading, the owner's matrices and motion
// at their byte offsets; and back into a dozer whose fields were cleared.
TEST_F(ContainerStage, DozerRecordLayout) {
  Play(World(Dozer(7.5f, 0, 7.5f)));
  Frame();
  JQDozerAct *a = A();
  TRActor *o = D();
  ASSERT_NE(a, nullptr);
  // Distinct values everywhere.
  a->m_time = 11, a->m_flash = 12, a->m_ftrig = 13, a->m_restrict = 14;
  a->m_desty = 1.5f;
  a->m_vd = VKVect{1, 2, 3, 4};
  a->m_lastmsg = 2;
  for (int k = 1; k < 16; k++) a->m_bmsg.w[k] = k + 0.5f;
  a->m_bmsg.w[0] = 0;
  a->m_connected = 0;
  a->m_connectstate = 16, a->m_sonarcnt = 17, a->m_lastflash = 18;
  a->m_simi = 0.25f;
  a->m_vbub = VKVect{5, 6, 7, 8};
  a->m_kar = -0.5f;
  a->m_needstop = 3;
  a->m_br = 21, a->m_bg = 22, a->m_bb = 23;
  a->m_rotdir = 0.75f;
  a->m_gombflash = 1;
  a->m_lastdiry = 0.125f;
  T()->m_state = 5;
  T()->m_reqstate = 8;
  T()->m_desty = 2.5f;
  o->mtx.m_Value.t = VKVect{9, 10, 11, 1};
  VKMatrix old;
  old.MakeIdentity();
  old.t = VKVect{31, 32, 33, 1};
  o->SetOldMatrix(&old);
  const float motion[] = {0.3f, 0.02f, 0.01f, 0.02f, 0.03f, 0.04f, 0.05f, 0.06f};  // 352..380
  o->m_Speed = motion[0], o->m_Accel = motion[1], o->m_rotx = motion[2], o->m_roty = motion[3];
  o->m_rotz = motion[4], o->m_dirx = motion[5], o->m_diry = motion[6], o->m_dirz = motion[7];
  o->m_Pos = VKVect{41, 42, 43, 0};
  o->m_PosOld = VKVect{44, 45, 46, 0};
  const float olds[] = {0.07f, 0.08f, 0.09f, 0.10f, 0.11f, 0.12f};  // 416..436
  o->m_DirXOld = olds[0], o->m_DirYOld = olds[1], o->m_DirZOld = olds[2];
  o->m_DirXBias = olds[3], o->m_DirYBias = olds[4], o->m_DirZBias = olds[5];

  uint8_t rec[448];
  std::memset(rec, 0xee, sizeof rec);
  a->Save(rec);
  auto i32 = [&](int off) {
    int32_t v;
    std::memcpy(&v, rec + off, 4);
    return v;
  };
  auto f32 = [&](int off) {
    float v;
    std::memcpy(&v, rec + off, 4);
    return v;
  };
  const struct {
    int off, value;
  } ints[] = {{0, 11},   {4, 12},   {8, 13},   {12, 14},  {48, 2},  {128, 0}, {132, 0}, {136, 16},
              {140, 17}, {144, 18}, {180, 3},  {200, 1},  {208, 5}, {212, 8}, {64, 0}};
  for (const auto &c : ints) EXPECT_EQ(i32(c.off), c.value) << c.off;
  const struct {
    int off;
    float value;
  } floats[] = {{16, 1.5f},  {32, 1},     {36, 2},     {40, 3},     {44, 4},    {148, 0.25f}, {160, 5},
                {164, 6},    {168, 7},    {172, 8},    {176, -0.5f}, {184, 21}, {188, 22},    {192, 23},
                {196, 0.75f}, {204, 0.125f}, {216, 2.5f}, {272, 9},  {276, 10}, {280, 11},    {336, 31},
                {340, 32},   {344, 33},   {384, 41},   {388, 42},   {392, 43},  {400, 44},    {404, 45},
                {408, 46}};
  for (const auto &c : floats) EXPECT_FLOAT_EQ(f32(c.off), c.value) << c.off;
  for (int k = 0; k < 8; k++) EXPECT_FLOAT_EQ(f32(352 + 4 * k), motion[k]) << 352 + 4 * k;
  for (int k = 0; k < 6; k++) EXPECT_FLOAT_EQ(f32(416 + 4 * k), olds[k]) << 416 + 4 * k;
  for (int k = 1; k < 16; k++) EXPECT_FLOAT_EQ(f32(64 + 4 * k), k + 0.5f) << k;
  for (int off : {20, 24, 28, 52, 56, 60, 152, 156, 220, 440, 444}) EXPECT_EQ(i32(off), 0) << off;

  // Back: every field from its offset.
  a->m_time = a->m_flash = a->m_ftrig = a->m_restrict = 0;
  a->m_desty = 0, a->m_vd = VKVect{}, a->m_lastmsg = 0;
  a->m_bmsg = JQDozerBlock{};
  a->m_connectstate = a->m_sonarcnt = a->m_lastflash = 0;
  a->m_simi = 0, a->m_vbub = VKVect{}, a->m_kar = 0, a->m_needstop = 0;
  a->m_br = a->m_bg = a->m_bb = 0, a->m_rotdir = 0, a->m_gombflash = 0, a->m_lastdiry = 0;
  T()->m_state = 0, T()->m_reqstate = 0, T()->m_desty = 0;
  o->mtx.m_Value.MakeIdentity();
  o->m_Speed = o->m_Accel = o->m_rotx = o->m_roty = o->m_rotz = o->m_dirx = o->m_diry = o->m_dirz = 0;
  o->m_Pos = o->m_PosOld = VKVect{};
  o->m_DirXOld = o->m_DirYOld = o->m_DirZOld = o->m_DirXBias = o->m_DirYBias = o->m_DirZBias = 0;
  a->Load(rec);
  EXPECT_EQ(a->m_time, 11);
  EXPECT_EQ(a->m_flash, 12);
  EXPECT_EQ(a->m_ftrig, 13);
  EXPECT_EQ(a->m_restrict, 14);
  EXPECT_FLOAT_EQ(a->m_desty, 1.5f);
  EXPECT_FLOAT_EQ(a->m_vd.x, 1);
  EXPECT_FLOAT_EQ(a->m_vd.z, 3);
  EXPECT_EQ(a->m_lastmsg, 2);
  for (int k = 1; k < 16; k++) EXPECT_FLOAT_EQ(a->m_bmsg.w[k], k + 0.5f) << k;
  EXPECT_EQ(a->m_connected, 0);
  EXPECT_EQ(a->m_connectstate, 16);
  EXPECT_EQ(a->m_sonarcnt, 17);
  EXPECT_EQ(a->m_lastflash, 18);
  EXPECT_FLOAT_EQ(a->m_simi, 0.25f);
  EXPECT_FLOAT_EQ(a->m_vbub.y, 6);
  EXPECT_FLOAT_EQ(a->m_kar, -0.5f);
  EXPECT_EQ(a->m_needstop, 3);
  EXPECT_FLOAT_EQ(a->m_br, 21);
  EXPECT_FLOAT_EQ(a->m_bg, 22);
  EXPECT_FLOAT_EQ(a->m_bb, 23);
  EXPECT_FLOAT_EQ(a->m_rotdir, 0.75f);
  EXPECT_EQ(a->m_gombflash, 1);
  EXPECT_FLOAT_EQ(a->m_lastdiry, 0.125f);
  EXPECT_EQ(T()->m_state, 5);
  EXPECT_EQ(T()->m_reqstate, 8);
  EXPECT_FLOAT_EQ(T()->m_desty, 2.5f);
  EXPECT_FLOAT_EQ(o->mtx.m_Value.t.x, 9);
  EXPECT_FLOAT_EQ(o->mtx.m_Value.t.z, 11);
  ASSERT_NE(o->m_pOldMtx, nullptr);
  EXPECT_FLOAT_EQ(o->m_pOldMtx->t.y, 32);
  const float got[] = {o->m_Speed, o->m_Accel, o->m_rotx, o->m_roty, o->m_rotz, o->m_dirx, o->m_diry, o->m_dirz};
  for (int k = 0; k < 8; k++) EXPECT_FLOAT_EQ(got[k], motion[k]) << k;
  const float gold[] = {o->m_DirXOld, o->m_DirYOld, o->m_DirZOld, o->m_DirXBias, o->m_DirYBias, o->m_DirZBias};
  for (int k = 0; k < 6; k++) EXPECT_FLOAT_EQ(gold[k], olds[k]) << k;
  EXPECT_FLOAT_EQ(o->m_Pos.x, 41);
  EXPECT_FLOAT_EQ(o->m_Pos.z, 43);
  EXPECT_FLOAT_EQ(o->m_PosOld.y, 45);
}

// The sound slots through a whole push: the sonar acknowledgement (slot
// 7) with the two engine loops (0, 1) when the drive starts; the engine
// stop (2) when the blade couples; arms start (4) and arms moving (5) on
// the first frame of lowering and arms down (5) 39 frames later, the arm
// easing by an eighth a frame and snapping within half a degree; slot 7
// again for the push and at the goal, where the dozer also stops on the
// centre it has reached (engine stop). Slots 3, 6 and 8 never play.
TEST_F(ContainerStage, DozerSoundSlotsThroughAPush) {
  VoiceNameLog voices;
  VKSoundSystem *saved = vkSoundSystem;
  vkSoundSystem = &voices;
  std::string slots;
  for (int id = 103; id <= 111; id++)
    slots += "    child VKSound " + I(id) + "\n      flags 0x12\n      prop VKSound.m_Range real 10000\n    end\n";
  std::string scene = PushScene();
  const size_t body = scene.find("    child VKBrick 102\n      flags 0x12\n    end\n");
  ASSERT_NE(body, std::string::npos);
  scene.insert(body + std::string("    child VKBrick 102\n      flags 0x12\n    end\n").size(), slots);
  Play(scene);
  std::vector<int> last(9, 0);
  std::vector<std::string> events;
  int frame = 0;
  auto step = [&] {
    Frame();
    frame++;
    std::string e;
    for (int k = 0; k < 9; k++) {
      VKSound *snd = Obj<VKSound>(103 + k);
      if (snd && snd->m_hSfx && snd->m_hSfx != last[k]) e += (e.empty() ? "" : " ") + I(k);
      last[k] = snd ? snd->m_hSfx : 0;
    }
    if (!e.empty()) events.push_back(e + " s" + I(T()->m_state));
  };
  step();
  TRSend(D(), TRMSG_WAKE);
  step();
  Heading(180);
  Sonar();
  int lowered = -1;
  for (int i = 0; i < 300 && T()->m_state != 5; i++) {
    step();
    if (T()->m_state == 8 && lowered < 0) lowered = frame;
  }
  ASSERT_EQ(T()->m_state, 5);
  const int down = frame;
  for (int i = 0; i < 12; i++) step();
  Sonar();
  for (int i = 0; i < 600 && T()->m_state != 2; i++) step();
  ASSERT_EQ(T()->m_state, 2);
  EXPECT_EQ(events, (std::vector<std::string>{"0 1 7 s3", "2 s8", "4 5 s8", "5 s5", "0 1 7 s6", "2 7 s9"}));
  EXPECT_EQ(down - lowered, 40);  // the coupling frame, then 39 frames of lowering
  vkSoundSystem = saved;
}

// The turn frame by frame: 2 degrees a frame toward the target, the
// tracks at twice the top speed in opposite directions by the turn's sign,
// the turbines kicked to 80 degrees a frame and eased by an eighth, the
// brake light in the driving colour while turning and driving and back to
// grey at the stop; the sensor group 3 of the first primitive while
// turning; then both tracks forward, and the heading held within 2
// degrees a frame.
TEST_F(ContainerStage, DozerTurnTracksTurbinesAndLight) {
  const std::string parts =
      "      prop JQDozerAct.m_brklight id 121\n      prop JQDozerAct.m_turb1 id 122\n";
  const std::string bricks =
      "  child VKBrick 120\n    flags 0x12\n    act JQFixLight 121\n      flags 0x2\n    end\n  end\n"
      "  child VKBrick 122\n    flags 0x12\n  end\n";
  struct Case {
    float player;   // the player's heading, degrees
    float target;   // the dozer's target heading, degrees
    float left;     // the left track in units of the top speed
  } cases[] = {{90, 270, 2}, {-90, 90, -2}};  // the turn from the target to the heading: +90, -90
  for (const Case &c : cases) {
    std::string dozer = Dozer(7.5f, 0, 7.5f, parts);
    dozer.insert(dozer.find("    act JQDozerAct"),
                 "    prim VKPrimSphere\n      prop VKPrim.m_SensorGroup int 0\n      prop VKPrimSphere.r real 1\n    end\n");
    Play(World(dozer + bricks));
    Frame();
    TRSend(D(), TRMSG_WAKE);
    Frame();
    auto *light = Obj<JQFixLight>(121);
    ASSERT_NE(light, nullptr);
    light->colr = 7.0f;
    light->colg = 7.0f;
    light->colb = 7.0f;
    Heading(c.player);
    Sonar();
    Frame();
    ASSERT_EQ(T()->m_state, 4);
    EXPECT_FLOAT_EQ(light->colr, 255.0f);
    EXPECT_FLOAT_EQ(light->colg, 0.0f);
    EXPECT_FLOAT_EQ(light->colb, 0.0f);
    VKPrim *prim = D()->GetFirstClonePrim() ? D()->GetFirstClonePrim() : D()->GetProps()->GetFirstPrim();
    ASSERT_NE(prim, nullptr);
    EXPECT_EQ((int32_t)prim->m_SensorGroup, 3);
    float heading = D()->m_diry;
    Frame();  // the first frame of the turn
    const float top = D()->m_SpeedMax;
    EXPECT_FLOAT_EQ(top, 0.5f);
    EXPECT_FLOAT_EQ(A()->m_trackl, c.left * top) << c.player;
    EXPECT_FLOAT_EQ(A()->m_trackr, -c.left * top) << c.player;
    EXPECT_NEAR(A()->m_simi, 1.39626f * 7 / 8, 1e-4f);
    EXPECT_NEAR(std::fabs(AngleDist(D()->m_diry, heading)), 0.0349066f, 1e-5f);
    heading = D()->m_diry;
    int frames = 1;
    while (T()->m_state == 4 && frames < 100) {
      Frame();
      frames++;
      if (T()->m_state == 4) {
        EXPECT_NEAR(std::fabs(AngleDist(D()->m_diry, heading)), 0.0349066f, 1e-3f) << frames;
        EXPECT_FLOAT_EQ(A()->m_trackl, c.left * top);
      }
      heading = D()->m_diry;
    }
    EXPECT_GE(frames, 45);  // 90 degrees at 2 a frame, and a last step for
    EXPECT_LE(frames, 46);  // what the float steps leave
    EXPECT_EQ(T()->m_state, 3);
    EXPECT_EQ((int32_t)prim->m_SensorGroup, 0);
    EXPECT_NEAR(AngleDist(D()->m_diry, c.target * 0.0174533f), 0.0f, 1e-5f);
    Frame();
    EXPECT_FLOAT_EQ(A()->m_trackl, 2 * top);
    EXPECT_FLOAT_EQ(A()->m_trackr, 2 * top);
    EXPECT_FLOAT_EQ(light->colr, 255.0f);
    // The heading held: 5 degrees off, back by 2 a frame.
    const float hold = A()->m_lastdiry;
    D()->m_diry = hold + 5 * 0.0174533f;
    Frame();
    EXPECT_NEAR(std::fabs(AngleDist(D()->m_diry, hold)), 3 * 0.0174533f, 1e-3f);
    // The stop at the next centre: grey.
    for (int i = 0; i < 11; i++) Frame();
    Sonar();
    ASSERT_GT(Until(2, 100), 0);
    EXPECT_FLOAT_EQ(light->colr, 128.0f);
    EXPECT_FLOAT_EQ(light->colg, 128.0f);
    EXPECT_FLOAT_EQ(light->colb, 128.0f);
    vkGame.Stop();
  }
}

// The "LYCRANE" record field by field: the act's values, the template's
// state and the seven parts' local matrices at their byte offsets; and back.
TEST_F(ContainerStage, CraneRecordLayout) {
  Play(World(Dozer(22.5f, -80, 157.5f) + Crane()));
  Frame();
  auto *c = Obj<JQCraneAct>(303);
  auto *t = static_cast<JQCraneActProps *>(vkGame.GetMapObj(303));
  ASSERT_NE(c, nullptr);
  auto mat = [](float k) {
    VKMatrix m;
    m.MakeIdentity();
    m.t = VKVect{k, k + 1, k + 2, 1};
    return m;
  };
  c->m_timer = 7;
  c->m_wireh0 = 1.5f, c->m_handley = 2.5f, c->m_targety = 3.5f, c->m_targetx = 4.5f;
  c->m_wiremtx0 = mat(10);
  c->m_reldozer = VKVect{20, 21, 22, 23};
  c->m_leftmtx = mat(30);
  c->m_rightmtx = mat(40);
  c->m_withdozer = 2;
  c->m_armrot = 0.25f;
  t->m_state = 5;
  const int parts[7] = {310, 316, 311, 314, 315, 313, 312};  // body, small, big, left, right, wire, hook
  for (int i = 0; i < 7; i++) Obj<VKBrick>(parts[i])->mtx.m_Value = mat(100 + 10 * i);
  uint8_t rec[704];
  std::memset(rec, 0xee, sizeof rec);
  c->Save(rec);
  auto i32 = [&](int off) {
    int32_t v;
    std::memcpy(&v, rec + off, 4);
    return v;
  };
  auto f32 = [&](int off) {
    float v;
    std::memcpy(&v, rec + off, 4);
    return v;
  };
  EXPECT_EQ(i32(0), 7);
  EXPECT_FLOAT_EQ(f32(4), 1.5f);
  EXPECT_FLOAT_EQ(f32(8), 2.5f);
  EXPECT_FLOAT_EQ(f32(12), 3.5f);
  EXPECT_FLOAT_EQ(f32(16), 4.5f);
  EXPECT_EQ(i32(20), 0);
  EXPECT_FLOAT_EQ(f32(32 + 48), 10);  // a matrix's translation is its last row
  EXPECT_FLOAT_EQ(f32(32 + 56), 12);
  EXPECT_FLOAT_EQ(f32(32), 1);
  EXPECT_FLOAT_EQ(f32(96), 20);
  EXPECT_FLOAT_EQ(f32(108), 23);
  EXPECT_FLOAT_EQ(f32(112 + 48), 30);
  EXPECT_FLOAT_EQ(f32(176 + 52), 41);
  EXPECT_EQ(i32(240), 2);
  EXPECT_FLOAT_EQ(f32(244), 0.25f);
  EXPECT_EQ(i32(248), 5);
  EXPECT_EQ(i32(252), 0);
  for (int i = 0; i < 7; i++) {
    EXPECT_FLOAT_EQ(f32(256 + 64 * i + 48), 100 + 10 * i) << i;
    EXPECT_FLOAT_EQ(f32(256 + 64 * i + 56), 102 + 10 * i) << i;
  }
  // Back.
  c->m_timer = 0;
  c->m_wireh0 = c->m_handley = c->m_targety = c->m_targetx = 0;
  c->m_wiremtx0 = c->m_leftmtx = c->m_rightmtx = mat(0);
  c->m_reldozer = VKVect{};
  c->m_withdozer = 0;
  c->m_armrot = 0;
  t->m_state = 0;
  for (int i = 0; i < 7; i++) Obj<VKBrick>(parts[i])->mtx.m_Value = mat(0);
  c->Load(rec);
  EXPECT_EQ(c->m_timer, 7);
  EXPECT_FLOAT_EQ(c->m_wireh0, 1.5f);
  EXPECT_FLOAT_EQ(c->m_handley, 2.5f);
  EXPECT_FLOAT_EQ(c->m_targety, 3.5f);
  EXPECT_FLOAT_EQ(c->m_targetx, 4.5f);
  EXPECT_FLOAT_EQ(c->m_wiremtx0.t.x, 10);
  EXPECT_FLOAT_EQ(c->m_reldozer.z, 22);
  EXPECT_FLOAT_EQ(c->m_leftmtx.t.y, 31);
  EXPECT_FLOAT_EQ(c->m_rightmtx.t.z, 42);
  EXPECT_EQ(c->m_withdozer, 2);
  EXPECT_FLOAT_EQ(c->m_armrot, 0.25f);
  EXPECT_EQ(t->m_state, 5);
  for (int i = 0; i < 7; i++) EXPECT_FLOAT_EQ(Obj<VKBrick>(parts[i])->mtx.m_Value.t.x, 100 + 10 * i) << i;
}

// The crane's steps one frame each: the travel speed easing toward 0.4 (a
// 32nd, snap 0.02, at most 0.5 a frame) and the body toward its target (a
// 16th, snap 0.05, at most the speed), the wheels turned by the distance
// over 6.28319; the hook lowered and raised (a 16th, snap 0.25, at most
// 0.2) with the big drum turning 6 degrees per unit about Y and the small
// one 8 times that about Z, the other way round when lowering; the claws
// opening only within 8 of the target with an empty hook; the propeller
// 25 degrees a frame.
TEST_F(ContainerStage, CraneStepTable) {
  std::string crane = Crane();
  crane.insert(crane.find("      prop JQCraneAct.m_switchmask"),
               "      prop JQCraneAct.m_wheels ints 317\n      prop JQCraneAct.m_mypropid id 318\n");
  crane += "  child VKBrick 317\n    flags 0x12\n  end\n  child VKBrick 318\n    flags 0x12\n  end\n";
  auto near = [](const VKMatrix &a, const VKMatrix &b) {
    const float *x = &a.vx.x, *y = &b.vx.x;
    for (int k = 0; k < 12; k++)
      if (std::fabs(x[k] - y[k]) > 1e-5f) return false;
    return true;
  };
  auto rot = [](float y, float z) {
    VKMatrix m;
    m.MakeIdentity();
    if (y != 0) m.YRot(y);
    if (z != 0) m.ZRot(z);
    return m;
  };
  const float deg = 0.0174533f;
  // Travel.
  Play(World(Dozer(22.5f, -80, 157.5f) + crane));
  Frame();
  auto *c = Obj<JQCraneAct>(303);
  auto *t = static_cast<JQCraneActProps *>(vkGame.GetMapObj(303));
  for (int id : {317, 318}) Obj<VKBrick>(id)->mtx.m_Value.MakeIdentity();
  t->m_state = 1;
  c->m_speed = 0.1f;
  c->m_targetx = 30;
  float speed = 0.1f, x = 0;
  AIMER(0.4f, speed, 32, 0.02f, 0.5f);
  AIMER(30.0f, x, 16, 0.05f, speed);
  Frame();
  EXPECT_FLOAT_EQ(c->m_speed, speed);
  EXPECT_FLOAT_EQ(Obj<VKBrick>(310)->mtx.m_Value.t.x, x);
  EXPECT_FLOAT_EQ(Obj<VKActor>(300)->m_Pos.x, x);
  EXPECT_TRUE(near(Obj<VKBrick>(317)->mtx.m_Value, rot(-x / 6.28319f, 0)));
  EXPECT_TRUE(near(Obj<VKBrick>(318)->mtx.m_Value, rot(0.436332f, 0)));
  EXPECT_EQ(t->m_state, 1);
  // Lowering and raising, the drums from rest.
  struct Case {
    int state;
    float from, target;
    int sign;  // of the big drum's turn
  } cases[] = {{3, -60, -73, 1}, {2, -73, -60, -1}};
  for (const Case &k : cases) {
    t->m_state = k.state;
    c->m_withdozer = 1;  // no claws
    c->m_handley = k.from;
    c->m_targety = k.target;
    c->setwire(k.from);
    for (int id : {311, 316}) Obj<VKBrick>(id)->mtx.m_Value.MakeIdentity();
    float y = k.from;
    AIMER(k.target, y, 16, 0.25f, 0.2f);
    const float d = 6 * std::fabs(y - k.from);
    Frame();
    EXPECT_FLOAT_EQ(c->m_handley, y) << k.state;
    EXPECT_NEAR(Obj<VKBrick>(312)->GetAbsMatrix().t.y, y, 1e-4f) << k.state;
    EXPECT_TRUE(near(Obj<VKBrick>(311)->mtx.m_Value, rot(k.sign * d * deg, 0))) << k.state;
    EXPECT_TRUE(near(Obj<VKBrick>(316)->mtx.m_Value, rot(0, -k.sign * 8 * d * deg))) << k.state;
    EXPECT_NEAR(Obj<VKBrick>(313)->mtx.m_Value.vz.GetLength(), (0 - y) / 50.0f, 1e-5f) << k.state;
    EXPECT_EQ(t->m_state, k.state);
  }
  // The claws: not at 13 from the target, open a 16th at 7 with an empty hook.
  struct Claw {
    float from;
    int withdozer;
    bool opens;
  } claws[] = {{-60, 0, false}, {-66, 0, true}, {-66, 1, false}};
  for (const Claw &k : claws) {
    t->m_state = 3;
    c->m_withdozer = k.withdozer;
    c->m_handley = k.from;
    c->m_targety = -73;
    c->m_armrot = 0;
    c->setwire(k.from);
    Frame();
    float open = 0;
    AIMER(0.261799f, open, 16, 0.00349066f);
    EXPECT_FLOAT_EQ(c->m_armrot, k.opens ? open : 0.0f) << k.from << " " << k.withdozer;
  }
}

// Activation and the claws, frame by frame: the owner's speed limits
// 0.02 and 0, the wire stretched along +z by
// (drum - hook) / (drum - hook at activation), unscaled across, the hook
// moved only in height; the claws keep their closed matrices and are
// turned about z by minus the opening: closing a 16th toward 0 in the
// gripping state (the state ends once they no longer move), opening a
// 16th toward 15 degrees over the empty hook within 8 of the target, each
// snapping within 0.2 degree.
TEST_F(ContainerStage, CraneClawsAndWireByTheFrame) {
  Play(World(Dozer(22.5f, -80, 157.5f) + Crane()));
  Frame();
  auto *c = Obj<JQCraneAct>(303);
  auto *t = static_cast<JQCraneActProps *>(vkGame.GetMapObj(303));
  auto *o = Obj<VKActor>(300);
  EXPECT_FLOAT_EQ(o->m_SpeedMax, 0.02f);
  EXPECT_EQ(o->m_SpeedMin, 0.0f);
  const VKMatrix &wire = Obj<VKBrick>(313)->GetAbsMatrix();
  EXPECT_FLOAT_EQ(wire.vz.z, 60.0f / 50.0f);
  EXPECT_FLOAT_EQ(wire.vx.GetLength(), 1.0f);
  EXPECT_FLOAT_EQ(wire.vy.GetLength(), 1.0f);
  const VKVect hook = Obj<VKBrick>(312)->GetAbsMatrix().t;
  EXPECT_EQ(hook.x, 0.0f);
  EXPECT_EQ(hook.z, 0.0f);
  EXPECT_FLOAT_EQ(c->m_leftmtx.t.y, -50.0f);
  EXPECT_FLOAT_EQ(c->m_rightmtx.t.y, -50.0f);
  const float open = 0.261799f, snap = 0.00349066f;
  struct Row {
    const char *what;
    int state;
    float from;  // the opening before the frame
    int after;   // the state after it
  } rows[] = {
      {"closing", 4, open, 4},
      {"closing, not yet within the snap", 4, 0.0036f, 4},
      {"closing, within the snap", 4, 0.003f, 4},
      {"closed", 4, 0.0f, 2},
      {"opening", 3, 0.1f, 3},
      {"opening, not yet within the snap", 3, open - 0.0036f, 3},
      {"opening, within the snap", 3, open - 0.0002f, 3},
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(r.what);
    t->m_state = r.state;
    c->m_withdozer = 0;
    c->m_handley = -72;
    c->m_targety = -73;
    c->m_armrot = r.from;
    float want = r.from;
    if (r.state == 4)
      AIMER(0, want, 16, snap);
    else
      AIMER(open, want, 16, snap);
    Frame();
    EXPECT_EQ(t->m_state, r.after);
    EXPECT_EQ(c->m_armrot, want);
    if (std::string(r.what).find("within the snap") != std::string::npos &&
        std::string(r.what).find("not yet") == std::string::npos) {
      EXPECT_EQ(want, r.state == 4 ? 0.0f : open);
    }
    if (want == r.from) continue;
    for (int id : {314, 315}) {
      VKMatrix e = id == 314 ? c->m_leftmtx : c->m_rightmtx;
      e.ZRot(-want);
      const VKMatrix &m = Obj<VKBrick>(id)->GetAbsMatrix();
      EXPECT_NEAR(m.vx.y, e.vx.y, 1e-6f) << id;
      EXPECT_NEAR(m.vy.x, e.vy.x, 1e-6f) << id;
      EXPECT_FLOAT_EQ(m.t.y, -50.0f) << id;
    }
  }
}

// The eased steps near their ends: the travel speed snaps onto 0.4 within
// 0.02, the crane onto its target within 0.05 and otherwise moves a 16th
// of the rest, the hook snaps within 0.25 and otherwise moves a 16th; the
// claws stay shut 8.4 from the target. Each departure starts at speed 0.
TEST_F(ContainerStage, CraneStepsNearTheirEnds) {
  Play(World(Dozer(22.5f, -80, 157.5f) + Crane()));
  Frame();
  auto *c = Obj<JQCraneAct>(303);
  auto *t = static_cast<JQCraneActProps *>(vkGame.GetMapObj(303));
  VKBrick *body = Obj<VKBrick>(310);
  c->m_speed = 0.3f;
  TRSend(Obj<VKBrick>(301), TRMSG_SONR);
  for (int i = 0; i < 5 && t->m_state == 0; i++) Frame();
  ASSERT_EQ(t->m_state, 1);
  EXPECT_EQ(c->m_speed, 0.0f);  // the start frame set it; travelling begins next frame
  struct Travel {
    float speed, x, target;
  } travels[] = {{0.39f, 0, 30}, {0.379f, 0, 30}, {0.4f, 29, 30}, {0.4f, 29.96f, 30}, {0.4f, 29.947f, 30}};
  for (const Travel &k : travels) {
    SCOPED_TRACE(std::to_string(k.speed) + " " + std::to_string(k.x));
    t->m_state = 1;
    c->m_speed = k.speed;
    c->m_targetx = k.target;
    body->mtx.m_Value.t.x = k.x;
    body->InvalidatePos(0);
    Obj<VKActor>(300)->m_Pos.x = k.x;
    float speed = k.speed, x = k.x;
    AIMER(0.4f, speed, 32, 0.02f, 0.5f);
    AIMER(k.target, x, 16, 0.05f, speed);
    Frame();
    EXPECT_EQ(c->m_speed, speed);
    EXPECT_EQ(body->mtx.m_Value.t.x, x);
    EXPECT_EQ(t->m_state, x == k.target ? 3 : 1);
  }
  EXPECT_FLOAT_EQ(c->m_speed, 0.4f);
  struct Hook {
    float from, target;
    int withdozer;
  } hooks[] = {{-72.7f, -73, 1}, {-72.74f, -73, 1}, {-72.76f, -73, 1}};
  for (const Hook &k : hooks) {
    SCOPED_TRACE(k.from);
    t->m_state = 3;
    c->m_withdozer = k.withdozer;
    c->m_handley = k.from;
    c->m_targety = k.target;
    float y = k.from;
    AIMER(k.target, y, 16, 0.25f, 0.2f);
    Frame();
    EXPECT_EQ(c->m_handley, y);
    EXPECT_EQ(t->m_state, y == k.target ? 5 : 3);
  }
  // Shut 8.4 from the target (after the frame's step of 0.2).
  t->m_state = 3;
  c->m_withdozer = 0;
  c->m_armrot = 0;
  c->m_handley = -64.4f;
  c->m_targety = -73;
  Frame();
  EXPECT_EQ(c->m_armrot, 0.0f);
  // The loaded hook at the top: the second departure, toward x 60, at speed 0.
  t->m_state = 2;
  c->m_withdozer = 1;
  c->m_speed = 0.3f;
  c->m_handley = -60.1f;
  c->m_targety = -60;
  Frame();
  EXPECT_EQ(t->m_state, 1);
  EXPECT_EQ(c->m_speed, 0.0f);
  EXPECT_EQ(c->m_targetx, 60.0f);
  EXPECT_EQ(c->m_targety, -173.5f);
}

// A crane of wire, hook and big drum only (no claws, small drum, current,
// nor a wheel that resolves) delivers the dozer too and keeps a checkpoint
// (record flags 2). When the dozer wakes the crane lets it stand where it
// is (its movement position and old position its world position, the
// dozer's local place kept), the owner sinks to y -200 in its own axes.
TEST_F(ContainerStage, BareCraneDeliversAndLetsGo) {
  auto brick = [](int id, float y) {
    return "  child VKBrick " + I(id) + "\n    flags 0x12\n    prop VKBrick.mtx at 0 " + N(y) + " 0\n  end\n";
  };
  const std::string crane =
      "  child VKActor 300\n    flags 0x12\n    act JQCraneAct 303\n      flags 0x2\n"
      "      prop JQCraneAct.m_dozerid id 100\n      prop JQCraneAct.m_craneid id 310\n"
      "      prop JQCraneAct.m_bigid id 311\n      prop JQCraneAct.m_handleid id 312\n"
      "      prop JQCraneAct.m_wireid id 313\n      prop JQCraneAct.m_wheels ints 399\n"
      "      prop JQCraneAct.m_switchmask int 1\n    end\n"
      "    child TRActor 301\n      flags 0x12\n      act JQSwitcherAct 302\n        flags 0x2\n"
      "        prop JQSwitcherAct.m_mask int 1\n      end\n    end\n  end\n" +
      brick(310, 0) + brick(311, 0) + brick(312, -50) + brick(313, 0);
  Play(World(Dozer(22.5f, -80, 157.5f) + crane));
  Frame();
  TRSend(Obj<VKBrick>(301), TRMSG_SONR);
  auto *t = static_cast<JQCraneActProps *>(vkGame.GetMapObj(303));
  auto *c = Obj<JQCraneAct>(303);
  for (int i = 0; i < 3000 && !(t->m_state == 1 && c->m_withdozer == 1); i++) Frame();
  ASSERT_EQ(t->m_state, 1);
  vkGame.SetDelayedAction(VKDELAY_BACKUP, nullptr);
  Frame();
  VKStorageItem item;
  ASSERT_TRUE(vkStorage.Find("LYCRANE", item));
  EXPECT_EQ(item.flags, 2);
  vkGame.SetDelayedAction(VKDELAY_RESTORE, nullptr);
  Frame();
  Frame();
  c = Obj<JQCraneAct>(303);
  t = static_cast<JQCraneActProps *>(vkGame.GetMapObj(303));
  EXPECT_EQ(t->m_state, 1);
  EXPECT_EQ(c->m_withdozer, 1);
  for (int i = 0; i < 3000 && t->m_state != 5; i++) Frame();
  for (int i = 0; i < 300 && t->m_state == 5; i++) Frame();  // the claws' opening, then the wake
  ASSERT_EQ(t->m_state, 2);
  EXPECT_EQ(c->m_withdozer, 2);
  auto *o = Obj<VKActor>(300);
  EXPECT_EQ(o->m_Pos.y, -200.0f);
  EXPECT_FLOAT_EQ(o->mtx.m_Value.t.x, 60.0f);
  EXPECT_FLOAT_EQ(o->mtx.m_Value.t.y, -200.0f);
  EXPECT_FLOAT_EQ(o->GetAbsMatrix().t.y, -200.0f);
  EXPECT_EQ(c->m_reldozer.x, D()->mtx.m_Value.t.x);
  EXPECT_EQ(c->m_reldozer.y, D()->mtx.m_Value.t.y);
  EXPECT_FLOAT_EQ(c->m_reldozer.x, 52.5f);
  EXPECT_FLOAT_EQ(c->m_reldozer.y, -180.5f);
  EXPECT_FLOAT_EQ(D()->m_PosOld.y, -180.5f);
  for (int i = 0; i < 3000 && t->m_state != 6; i++) Frame();
  EXPECT_EQ(t->m_state, 6);
}

// The container's way test for a 4-unit crate at x 30 (a wall sphere of
// radius 1 counts once the line passes its centre, within its radius):
// from 0.4 above the container to half its size + 1.4 along the axis, the
// end moved 0.2 toward -z (an x axis) or -x (a z axis); and the block's
// box words, the model's box in the world.
TEST_F(ContainerStage, ContainerWayTestReach) {
  struct Case {
    float vdx, vdz;
    float wx, wy, wz;  // the wall, from the container
    int answer;
  } cases[] = {
      {1, 0, 3.4f, 0.4f, 0, 2},    {1, 0, 3.5f, 0.4f, 0, 0},     // reach 2 + 1.4
      {1, 0, 3.3f, 1.38f, 0, 2},   {1, 0, 3.3f, 1.42f, 0, 0},    // 0.4 up
      {1, 0, 3.3f, 0.4f, -1.15f, 2}, {1, 0, 3.3f, 0.4f, 1.15f, 0},  // end 0.2 toward -z
      {-1, 0, -3.3f, 0.4f, -1.15f, 2}, {-1, 0, -3.3f, 0.4f, 1.15f, 0},
      {0, 1, -1.15f, 0.4f, 3.3f, 2}, {0, 1, 1.15f, 0.4f, 3.3f, 0},  // end 0.2 toward -x
      {0, 1, 0, 0.4f, 3.5f, 0},    {0, -1, 0, 0.4f, -3.4f, 2},
  };
  for (const Case &c : cases) {
    Play(World(Container(210, 4, 30, 0, 0) + Wall(30 + c.wx, c.wy, c.wz)));
    Frame();
    float b[TRDOZER_WORDS] = {};
    b[TRDOZER_VD] = c.vdx;
    b[TRDOZER_VD + 2] = c.vdz;
    EXPECT_EQ(TRSendBlock(Obj<VKBrick>(210), TRMSG_DOZER, b, TRDOZER_WORDS), c.answer)
        << c.vdx << " " << c.vdz << " wall " << c.wx << " " << c.wy << " " << c.wz;
    const float box[6] = {28, -2, -2, 32, 2, 2};
    for (int k = 0; k < 6; k++) EXPECT_FLOAT_EQ(b[TRDOZER_BOX + k], box[k]) << k;
    vkGame.Stop();
  }
}

// The loading-bay door opens for a coupled dozer (state 5) strictly within
// 50 in z and 20 in x, not for an uncoupled one; it opens 2 degrees a
// frame, the left leaf turned by the angle about Y and the right by minus
// it, until 90 degrees (state 1); task 1.
TEST_F(ContainerStage, DoorReachAndOpening) {
  struct Case {
    float dx, dz;  // the door from the dozer at (7.5, 0, 7.5)
    int dozerState;
    bool opens;
  } cases[] = {{0, 49.9f, 5, true}, {0, 50, 5, false}, {19.9f, 10, 5, true}, {20, 10, 5, false},
               {-19.9f, -49.9f, 5, true}, {0, 10, 2, false}};
  for (const Case &c : cases) {
    Play(World(Dozer(7.5f, 0, 7.5f) + Door(7.5f + c.dx, 0, 7.5f + c.dz)));
    Frame();
    T()->m_state = c.dozerState;
    Frame();
    Frame();
    auto *dt = static_cast<JQLYDoorActProps *>(vkGame.GetMapObj(401));
    EXPECT_EQ(dt->m_state, c.opens ? 0 : 3) << c.dx << " " << c.dz;
    vkGame.Stop();
  }
  Play(World(Dozer(7.5f, 0, 7.5f) + Door(7.5f, 0, 30)));
  Frame();
  T()->m_state = 5;
  auto *dt = static_cast<JQLYDoorActProps *>(vkGame.GetMapObj(401));
  int frames = 0;
  for (; frames < 100 && dt->m_state != 0; frames++) Frame();
  ASSERT_EQ(dt->m_state, 0);
  float want = 0;
  int steps = 0;
  while (dt->m_state == 0 && steps < 100) {
    Frame();
    steps++;
    want += 0.0349066f;
    if (dt->m_state == 0) {
      EXPECT_FLOAT_EQ(dt->m_ang, want);
      VKMatrix l, r;
      l.MakeIdentity();
      l.YRot(dt->m_ang);
      r.MakeIdentity();
      r.YRot(-dt->m_ang);
      EXPECT_NEAR(Obj<VKBrick>(402)->mtx.m_Value.vx.z, l.vx.z, 1e-5f);
      EXPECT_NEAR(Obj<VKBrick>(403)->mtx.m_Value.vx.z, r.vx.z, 1e-5f);
      EXPECT_FLOAT_EQ(Obj<VKBrick>(402)->mtx.m_Value.t.x, -3.0f);
    }
  }
  int n = 0;
  for (float a = 0; a < 1.5708f; a += 0.0349066f) n++;
  EXPECT_EQ(steps, n);
  EXPECT_EQ(dt->m_state, 1);
  EXPECT_FLOAT_EQ(dt->m_ang, 1.5708f);
  ASSERT_NE(taskmanp, nullptr);
  EXPECT_NE(taskmanp->TaskGetDone(1), 0);
}

// The axis from the heading: below 10 degrees +z, within 10 degrees of a
// half turn -z, within 10 degrees of three quarters +x, anything else -x
// (a negative heading taken a whole turn on); y kept.
TEST_F(ContainerStage, DozerAxisFromHeading) {
  Play(World(Dozer(7.5f, 0, 7.5f)));
  Frame();
  const float pi = 3.14159265f;
  struct Case {
    float heading, x, z;
  } cases[] = {{0, 0, 1},          {0.1745f, 0, 1},        {0.174533f, -1, 0},     {-0.1f, -1, 0},
               {pi + 0.1745f, 0, -1}, {pi - 0.1745f, 0, -1}, {pi - 0.1746f, -1, 0}, {pi + 0.1746f, -1, 0},
               {1.5f * pi + 0.1745f, 1, 0}, {1.5f * pi - 0.1745f, 1, 0}, {1.5f * pi - 0.1746f, -1, 0},
               {-0.5f * pi, 1, 0}, {-pi, 0, -1},       {0.5f * pi, -1, 0}};
  for (const Case &c : cases) {
    D()->m_diry = c.heading;
    A()->m_vd = VKVect{7, 5, 7, 0};
    A()->getdir(D());
    EXPECT_EQ(A()->m_vd.x, c.x) << c.heading;
    EXPECT_EQ(A()->m_vd.z, c.z) << c.heading;
    EXPECT_EQ(A()->m_vd.y, 5.0f) << c.heading;
  }
}

// The blade line from 0.4 above the dozer to (0.2, 0.4, 6.4) ahead, turned
// with the heading: a wall sphere (radius 1) that it reaches answers 0x40
// and sends the dozer back (state 9, not a container); one it misses
// answers 0.
TEST_F(ContainerStage, BladeLineReach) {
  const float pi = 3.14159265f;
  struct Case {
    float heading;
    float wx, wy, wz;  // the wall, from the dozer
    int hit;
  } cases[] = {
      {0, 0.2f, 0.4f, 6.4f, 0x40},  {0, 0.2f, 0.4f, 6.5f, 0},     // the reach 6.4
      {0, 0.2f, 1.38f, 6.3f, 0x40}, {0, 0.2f, 1.42f, 6.3f, 0},    // 0.4 up
      {0, 1.17f, 0.4f, 6.3f, 0x40}, {0, -1.17f, 0.4f, 6.3f, 0},   // 0.2 to the side
      {0.5f * pi, -6.3f, 0.4f, 0, 0x40}, {0.5f * pi, 6.3f, 0.4f, 0, 0},  // heading a quarter: along -x
      {1.5f * pi, 6.3f, 0.4f, 0, 0x40}, {1.5f * pi, -6.3f, 0.4f, 0, 0},
  };
  for (const Case &c : cases) {
    Play(World(Dozer(7.5f, 0, 7.5f) + Wall(7.5f + c.wx, c.wy, 7.5f + c.wz)));
    Frame();
    T()->m_state = 2;
    D()->m_diry = c.heading;
    D()->m_Pos = VKVect{7.5f, 0, 7.5f, 0};
    EXPECT_EQ(A()->CheckShield(D(), T(), 1), c.hit) << c.heading << " wall " << c.wx << " " << c.wy << " " << c.wz;
    EXPECT_EQ(T()->m_state, c.hit ? 9 : 2);
    EXPECT_EQ(A()->m_connected, 0);
    vkGame.Stop();
  }
}

// Coupled (state 5), a sonar hit decides by the target heading: within 10
// degrees of the dozer's heading a push (6) unless the container answered
// blocked (2: it stays), within 10 degrees of the opposite a pull (7),
// else a release (9). A push or pull clears the request (-1) and starts
// forward or backward.
TEST_F(ContainerStage, CoupledSonarDecisionTable) {
  const float deg = 0.0174533f;
  struct Case {
    float player;  // the player's heading: the target is 0 for 180, 180 for 0
    float offset;  // the dozer's heading off 0, degrees
    int lastmsg;   // forced blocked answer
    int want;
  } cases[] = {{180, 9.9f, 0, 6},  {180, -9.9f, 0, 6}, {180, 10.1f, 0, 9}, {180, -10.1f, 0, 9},
               {0, 9.9f, 0, 7},    {0, -9.9f, 0, 7},   {0, 10.1f, 0, 9},   {90, 0, 0, 9},
               {180, 0, 2, 5}};
  for (const Case &c : cases) {
    StartPushScene();
    ASSERT_GT(Until(5), 0);
    for (int i = 0; i < 12; i++) Frame();
    D()->m_diry = c.offset * deg;
    A()->m_lastdiry = D()->m_diry;
    Heading(c.player);
    T()->m_reqstate = 4;
    if (c.lastmsg == 2) {
      A()->m_lastcont = nullptr;  // no message 4 this time: the blocked answer stays
      A()->m_lastmsg = 2;
    }
    Sonar();
    Frame();
    EXPECT_EQ(T()->m_state, c.want) << c.player << " " << c.offset;
    if (c.want == 6 || c.want == 7) {
      EXPECT_EQ(T()->m_reqstate, -1);
      EXPECT_FLOAT_EQ(D()->m_Accel, c.want == 6 ? 0.02f : -0.02f);
    }
    if (c.want == 5) {
      EXPECT_EQ(T()->m_reqstate, 4);
    }
    vkGame.Stop();
  }
}
}  // namespace dozer_test
}  // namespace
