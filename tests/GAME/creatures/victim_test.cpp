// The rescued creature: its properties, the far and near talk, the grumble,
// the end of a talk by subtype, the breath, the leader's first meeting,
// hunt and defeat, the second path, the
// temple song of three singers, the creature beyond the camera's far plane
// and the hand-back of a talk cut short; the skeletal follower swimming and
// riding.
//
// The sea cucumber: its spit on the masked frame count, the emitter and the
// sound at morph key 18, the sphere thrown for 29 frames and put back in
// the 30th, the return to waiting with sequence 0; a model without a sphere
// spits without throwing.
#include "GAME/creatures/victim.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "GAME/core/creaturekit.h"
#include "GAME/core/gamemsg.h"
#include "GAME/core/gamestate.h"
#include "GAME/core/statetrace.h"
#include "GAME/core/trutil.h"
#include "GAME/gametest.h"
#include "GAME/player/sonar.h"
#include "GAME/tracelines.h"
#include "GAME/voicegame.h"
#include "VK/vkcamera.h"
#include "VK/vkfields.h"
#include "support/acts/dialogstandin.h"
#include "support/acts/standinplayer.h"
#include "support/testutil.h"
#include "VK/vkgame.h"
#include "VK/vkmodel.h"
#include "VK/vkprim.h"

namespace {
namespace victim_test {

namespace {

std::string I(int v) { return std::to_string(v); }

// The cucumber 10 (act 11, spitting when the frame count & 63 is `mytam`)
// with its model 12 (a sphere primitive at height 1 when `sphere`), the
// emitter act 21 (off) and the sound 30.
std::string CucumberLevel(int mytam, bool sphere) {
  return "soundbank sc\n  sound pop synth ping seconds 0.05\nend\nsfx pop sc pop\n"
         "texture green solid size 8 8 color 0.2 0.6 0.2\nmaterial green texture green\n"
         "mesh cuke fish length 2 material green\nsequence cukeseq loops rest 4 spit 24\n"
         "morph cukemorph swim cuke phases 28 amplitude 0.1 sequence cukeseq\n"
         "world VKWorld 1\n  flags 0x12\n"
         "  child TRActor 10\n    flags 0x12\n    act JQUborkaAct 11\n      flags 0x2\n"
         "      prop VKMorphAnim.m_MorphAnimID resource GMOA \"cukemorph\" \"\"\n"
         "      prop VKMorphAnim.m_Speed real 1\n      prop VKMorphAnim.m_LoopCount int -1\n"
         "      prop VKMorphAnim.m_Nextseq int 0\n"
         "      prop JQUborkaAct.m_tamad int 63\n      prop JQUborkaAct.m_mytam int " + I(mytam) + "\n"
         "      prop JQUborkaAct.m_emitter id 21\n      prop JQUborkaAct.m_sound id 30\n"
         "      prop JQUborkaAct.m_dx real 0.1\n      prop JQUborkaAct.m_dy real 0.2\n"
         "      prop JQUborkaAct.m_dr real 0.05\n      prop JQUborkaAct.m_gy real 0.01\n    end\n"
         "    child VKModel 12\n      flags 0x12\n      prop VKModel.m_3dModelID resource GMDL \"cuke\" \"\"\n" +
         (sphere ? "      prim VKPrimSphere\n        prop VKPrimSphere.c vect 0 1 0\n      end\n" : "") +
         "    end\n  end\n"
         "  child VKBrick 20\n    flags 0x12\n    act VKTestWatch 21\n    end\n  end\n"
         "  child VKSound 30\n    flags 0x12\n    prop VKSound.m_SfxID resource GSFX \"pop\" \"\"\n  end\nend\n";
}

class Cucumber : public VoiceTracedGame {
 protected:
  JQUborkaAct *A() { return Obj<JQUborkaAct>(11); }
  VKPrimSphere *Sphere() { return static_cast<VKPrimSphere *>(Obj<VKModel>(12)->GetFirstPrim()); }
};

}  // namespace

// The spit starts in the frame whose count & 63 is 5; at morph key 18
// the emitter is on, the sound plays once and the sphere flies: 29 frames
// of steps from that frame on (radius, x, an upward step falling by
// m_gy), then back at rest in the 30th. Sequence 1 over, the cucumber waits for the next turn, 64
// frames after the first.
TEST_F(Cucumber, SpitsOnItsRhythmAndThrowsTheSphere) {
  Play(CucumberLevel(5, true));
  Frame();
  EXPECT_EQ(Obj<TRActor>(10)->m_pMainAct.Get(), A());
  std::vector<int> starts;
  int spitFrame = -1;
  for (int f = 0; f < 120; f++) {
    Frame();
    const int now = vkGame.GetExecFrames();
    if (A()->m_state == 1 && A()->m_Time == 1.0f) starts.push_back(now);
    if (spitFrame < 0 && A()->m_sptime == JQUborkaAct::kFlight - 1) spitFrame = now;
    if (spitFrame > 0 && now == spitFrame) {
      EXPECT_FLOAT_EQ(Sphere()->r, 0.05f);
      EXPECT_FLOAT_EQ(Sphere()->c.m_Value.x, 0.1f);
      EXPECT_FLOAT_EQ(Sphere()->c.m_Value.y, 1.2f);
    }
    if (spitFrame > 0 && now == spitFrame + 28) {
      EXPECT_NEAR(Sphere()->r, 29 * 0.05f, 1e-4f);
      EXPECT_NEAR(Sphere()->c.m_Value.x, 29 * 0.1f, 1e-4f);
      EXPECT_GT(Sphere()->c.m_Value.y, 1.0f);
    }
    if (spitFrame > 0 && now == spitFrame + 29) {
      EXPECT_EQ(Sphere()->r, 0.0f);
      EXPECT_EQ(Sphere()->c.m_Value.x, 0.0f);
      EXPECT_EQ(Sphere()->c.m_Value.y, 1.0f);
    }
  }
  ASSERT_EQ(starts.size(), 2u);
  EXPECT_EQ(starts[0] & 63, 5);
  EXPECT_EQ(starts[1], starts[0] + 64);
  EXPECT_EQ(spitFrame, starts[0] + 18);
  EXPECT_TRUE(Obj<VKAct>(21)->IsOnFlag(VKF_ACTIVE));
  EXPECT_EQ(voices.log.size(), 2u);
  const std::string t = Take();
  EXPECT_NE(t.find("JQUborkaAct 11 m_state 1 -> 0"), std::string::npos);
}

// Without a sphere the spit still starts the emitter and the sound.
TEST_F(Cucumber, WithoutASphereItStillSpits) {
  Play(CucumberLevel(3, false));
  for (int f = 0; f < 30; f++) Frame();
  EXPECT_TRUE(Obj<VKAct>(21)->IsOnFlag(VKF_ACTIVE));
  EXPECT_EQ(voices.log.size(), 1u);
}


// --- the rescued creature -----------------------------------------------------------------

namespace {

std::string F(float v) { return std::to_string(v); }

const char kCreatureRes[] =
    "texture skin dolphin size 16 8\nmaterial dolphin texture skin\nmesh victim dolphin material dolphin\n"
    "skeleton victim dolphin keys 36\n";

// The creature: brick `id`, act id + 1, model id + 2, at x y z with its
// act's lines (dialogue actor 3, talk camera 30); more acts after it in
// `after`.
std::string Creature(int id, int kind, float x, float y, float z, const std::string &props = "",
                     const std::string &after = "") {
  return "  child TRActor " + I(id) + "\n    flags 0x12\n    prop VKBrick.mtx at " + F(x) + " " + F(y) + " " +
         F(z) + "\n    act JQVictimAct " + I(id + 1) + "\n      flags 0x2\n      prop JQVictimAct.m_subtype int " +
         I(kind) + "\n      prop JQVictimAct.m_dialact int 3\n      prop JQVictimAct.m_cam2 id 30\n" + props + "    end\n" + after +
         "    child VKSkeletonModel " + I(id + 2) +
         "\n      flags 0x12\n      prop VKModel.m_3dModelID resource GMDL \"victim\" \"\"\n"
         "      prop VKSkeletonModel.m_idSkel resource SKEL \"victim\" \"\"\n    end\n  end\n";
}

// The stand-in player 10/11 at x y z (messages traced with 4 words).
std::string Player(float x, float y, float z) {
  return "  child TRActor 10\n    flags 0x12\n    prop VKBrick.mtx at " + F(x) + " " + F(y) + " " + F(z) +
         "\n    act VKTestStandIn 11\n      flags 0x2\n      prop VKTestPlayer.m_ArgWords int 4\n    end\n  end\n";
}

// The camera 2 (far plane `far`), the game state 5 with its lines and its
// task manager 6 (14 tasks), the 60-frame stand-in dialogue 8 on brick 7
// (first dialogue actor 2), the talk camera 30 (off: its mark, the ratio
// word, 0; after the camera 2, so that 2 is the one the game shows).
std::string Stage(const std::string &state = "", float far = 1000.0f) {
  return "  child VKCamera 2\n    flags 0x32\n    prop VKBrick.mtx at 0 0 -300\n    prop VKCamera.m_FarPlane real " +
         F(far) + "\n  end\n"
         "  child VKCamera 30\n    flags 0x12\n    prop VKBrick.mtx at 0 5 -10\n    prop VKCamera.m_nRatio int 0\n"
         "  end\n"
         "  child JQGameState 5\n    flags 0x12\n    prop JQGameState.m_firstdialact int 2\n" + state +
         "    act XQTaskMan 6\n      flags 0x2\n      prop XQTaskMan.m_posbrick ints 5 5 5 5 5 5 5 5 5 5 5 5 5 5\n"
         "    end\n  end\n"
         "  child VKBrick 7\n    flags 0x12\n    act TRTestDialog 8\n      flags 0x2\n"
         "      prop TRTestDialog.m_Actors int 24\n      prop TRTestDialog.m_Frames int 60\n    end\n  end\n";
}

std::string World(const std::string &children) {
  return std::string(kCreatureRes) + "world VKWorld 1\n  flags 0x12\n" + children + "end\n";
}

class VictimCreature : public TraceLinesGame {
 protected:
  JQVictimAct *A(int id = 20) { return Obj<JQVictimAct>(id + 1); }
  TRActor *B(int id = 20) { return Obj<TRActor>(id); }
  void Frames(int n) {
    for (int i = 0; i < n; i++) Frame();
  }
  int Sonar(int id = 20) { return TRSend(B(id), TRMSG_SONR); }
  // The creature at p facing +z, still: no speed, no turn rates.
  void Put(const VKVect &p, int id = 20) {
    TRActor *o = B(id);
    o->m_dirx = o->m_diry = o->m_dirz = 0;
    o->m_rotx = o->m_roty = o->m_rotz = 0;
    o->m_Speed = 0;
    o->mtx.m_Value.MakeIdentity();
    o->m_Pos = p;
    TRSetLocalPos(o, p);
    o->InvalidatePos(0);
  }
};

}  // namespace

// Descriptors in their order, with their kinds, which of them the act
// copies, and the defaults of both acts.
TEST_F(Game, VictimActsRegisterTheirProperties) {
  struct Want {
    const char *name, *kind;
    bool copied;
  };
  auto check = [](const VKActFactory *f, const std::vector<Want> &wants) {
    std::vector<VKPropInfo *> order = PropsOf(f);
    ASSERT_EQ(order.size(), wants.size());
    for (size_t i = 0; i < order.size(); i++) {
      EXPECT_EQ(order[i]->m_szName, std::string(wants[i].name));
      EXPECT_EQ(order[i]->m_pPropClass->GetClassName(), std::string(wants[i].kind)) << wants[i].name;
      EXPECT_EQ(order[i]->m_Inst != nullptr, wants[i].copied) << wants[i].name;
    }
    EXPECT_STREQ(const_cast<VKActFactory *>(f)->GetBase()->GetClassName(), "VKSkeletonAnim");
    EXPECT_STREQ(const_cast<VKActFactory *>(f)->GetOwner()->GetClassName(), "TRActor");
  };
  check(&JQVictimActFactoryInstance,
        {{"m_subtype", "VKPropIntList", true},     {"m_maxspeed", "VKPropReal", true},
         {"m_maxford", "VKPropAngle", true},       {"m_target", "VKPropID", true},
         {"m_path", "VKPropID", true},             {"m_sonaract", "VKPropID", false},
         {"m_templepoi", "VKPropID", true},        {"m_airplace", "VKPropID", false},
         {"m_airplacetem", "VKPropID", false},     {"m_airplace2", "VKPropID", false},
         {"m_kerultime", "VKPropInt", false},      {"m_cam", "VKPropID", false},
         {"m_afterspeak", "VKPropID", true},       {"m_downturn", "VKPropInt", false},
         {"m_upturn", "VKPropInt", false},         {"m_sideturn", "VKPropInt", false},
         {"m_cam2", "VKPropID", false},            {"m_dialact", "VKPropDialogActorList", true},
         {"m_idler", "VKPropReal", false},         {"m_path2", "VKPropID", false}});
  check(&JQVictimAutomoveActFactoryInstance,
        {{"m_type", "VKPropIntList", false},  {"m_maxspeed", "VKPropReal", true},
         {"m_maxford", "VKPropAngle", true},  {"m_target", "VKPropID", true},
         {"m_downturn", "VKPropInt", false},  {"m_upturn", "VKPropInt", false},
         {"m_sideturn", "VKPropInt", false},  {"m_epsz", "VKPropReal", false}});
  JQVictimActProps v;
  EXPECT_FLOAT_EQ(v.m_maxspeed, 0.2f);
  EXPECT_FLOAT_EQ(v.m_maxford, 0.03490658f);
  EXPECT_EQ((int)v.m_kerultime, 4);
  EXPECT_EQ((int)v.m_downturn, 33);
  EXPECT_EQ((int)v.m_upturn, 34);
  EXPECT_EQ((int)v.m_sideturn, 35);
  EXPECT_FLOAT_EQ(v.m_idler, 16.0f);
  JQVictimAutomoveActProps a;
  EXPECT_EQ((int)a.m_nFirst, 0);
  EXPECT_EQ((int)a.m_nLast, 32);
  EXPECT_FLOAT_EQ(a.m_maxspeed, 0.4f);
  EXPECT_FLOAT_EQ(a.m_maxford, 0.1396263f);
  EXPECT_FLOAT_EQ(a.m_epsz, 3.0f);
}

// A sonar from 41 away starts the talk at once: the talk camera placed at
// the creature (its old matrix kept in the game state), the dialogue, the
// player stopped; after the 60-frame talk the player gets its control back
// and the prisoner's task 0 is done. From 39 away the creature first comes
// to the player (state 6, message 18 with a clear line in every frame),
// turns to it (7) and then talks (19).
TEST_F(VictimCreature, FarAndNearTalk) {
  Play(World(Player(0, 0, 0) + Stage() + Creature(20, 0, 0, 0, 41)));
  Frames(2);
  ASSERT_EQ(A()->m_state, 8);
  B()->m_Pos = VKVect{0, 0, 41, 0};
  EXPECT_EQ(Sonar(), 0);
  EXPECT_EQ(A()->m_state, 19);
  EXPECT_EQ(A()->m_sonaroldstate, 8);
  auto *cam = Obj<VKCamera>(30);
  EXPECT_EQ(cam->m_nRatio, 1);
  EXPECT_FLOAT_EQ(gamestatep->m_camold.t.z, -10.0f);
  const VKMatrix placed = gamestatep->m_camold * B()->mtx.m_Value;
  EXPECT_FLOAT_EQ(cam->mtx.m_Value.t.z, placed.t.z);
  EXPECT_FLOAT_EQ(cam->mtx.m_Value.t.y, placed.t.y);
  const std::string stop = Lines();
  const size_t at = stop.find("player message 'STOP'");
  ASSERT_NE(at, std::string::npos);
  const size_t c0 = stop.find("player message 'CTL0'", at), a0 = stop.find("player message 'AIN0'", c0),
               l = stop.find("player message 17", a0);
  EXPECT_TRUE(c0 != std::string::npos && a0 != std::string::npos && l != std::string::npos);
  Frames(70);
  EXPECT_TRUE(Has("talk actor 3 dialogue"));
  EXPECT_EQ(A()->m_state, 8);
  EXPECT_EQ(cam->m_nRatio, 0);
  EXPECT_FLOAT_EQ(cam->mtx.m_Value.t.z, -10.0f);
  EXPECT_TRUE(Has("player message 'CTL1'"));
  EXPECT_TRUE(Has("player message 'AIN1'"));
  EXPECT_TRUE(Has("task 0 done"));
  vkGame.Stop();

  trace.clear();
  Play(World(Player(0, 0, 0) + Stage() + Creature(20, 0, 0, 0, 39)));
  Frames(2);
  B()->m_Pos = VKVect{0, 0, 39, 0};
  EXPECT_EQ(Sonar(), 0);
  EXPECT_EQ(A()->m_state, 6);
  Lines();
  trace.clear();
  Frame();
  EXPECT_EQ(Count("player message 18 args (dialog"), 1);
  int seen = 0;
  for (int i = 0; i < 600 && A()->m_state != 19; i++) {
    if (A()->m_state == 7) seen |= 1;
    Frame();
  }
  EXPECT_EQ(seen, 1);
  EXPECT_EQ(A()->m_state, 19);
  EXPECT_TRUE(Has("JQVictimAct 21 m_state 6 -> 7"));
  EXPECT_TRUE(Has("JQVictimAct 21 m_state 7 -> 19"));
  EXPECT_EQ(Count("player message 18 args -1"), 0);
}

// Behind a wall the come-to-talk step tells the player to steer down.
TEST_F(VictimCreature, ComingToTalkBehindAWall) {
  const std::string wall =
      "  child VKBrick 40\n    flags 0x12\n    prop VKBrick.mtx at 0 0 -2\n"
      "    prim VKPrimSphere\n      prop VKPrim.m_SensorGroup int 1\n"
      "      prop VKPrimSphere.r real 1\n    end\n  end\n";
  Play(World(Player(0, 0, 0) + Stage() + wall + Creature(20, 0, 0, 0, 20)));
  Frames(2);
  EXPECT_EQ(Sonar(), 0);
  ASSERT_EQ(A()->m_state, 6);
  Lines();
  trace.clear();
  Frame();
  EXPECT_EQ(Count("player message 18 args 0 -1 (dialog"), 1) << Lines();
}

// An obstacle sensed ahead turns away from it: on the left (-x) the yaw
// rate goes a quarter step toward -2 degrees, on the right toward +2,
// below the pitch rate toward +2, above toward -2; steering is suspended
// for "m_kerultime" (4) frames. A rate far the other way steps back a
// quarter and is held at "m_maxford".
TEST_F(VictimCreature, ObstacleTurnsAway) {
  struct Row {
    float x, y;
    float roty, rotx;  // in quarter steps of m_maxford
    float fromy = 0, fromx = 0;  // the rates before, in quarter steps
  } rows[] = {{-2, 0, -1, 0}, {2, 0, 1, 0}, {0, -2, 0, 1}, {0, 2, 0, -1},
              // turning the other way: a quarter step back
              {-2, 0, 1, 0, 2, 0}, {2, 0, -1, 0, -2, 0}, {0, -2, 0, -1, 0, -2}, {0, 2, 0, 1, 0, 2},
              // far the other way: a step back, then held at "m_maxford"
              {-2, 0, 4, 0, 12, 0}, {0, -2, 0, -4, 0, -12}};
  for (const Row &r : rows) {
    SCOPED_TRACE(std::to_string(r.x) + " " + std::to_string(r.y));
    const std::string rock = "  child VKBrick 40\n    flags 0x12\n    prop VKBrick.mtx at " + std::to_string(r.x) + " " +
                             std::to_string(r.y) + " 4\n    prim VKPrimSphere\n      prop VKPrim.m_SensorGroup int 1\n"
                             "      prop VKPrimSphere.r real 1\n    end\n  end\n";
    PlayNext(World(Player(0, 0, -100) + Stage() + rock + Creature(20, 0, 0, 0, 0)));
    Frame();  // activated: the rates start from 0
    const float q = 0.25f * 0.03490658f;
    B()->m_roty = r.fromy * q;
    B()->m_rotx = r.fromx * q;
    Frame();
    EXPECT_FLOAT_EQ(B()->m_roty, r.roty * q);
    EXPECT_FLOAT_EQ(B()->m_rotx, r.rotx * q);
    EXPECT_EQ(A()->m_move.m_kerulcou, 4);
    // The rock gone, the suspension runs out in 4 frames.
    Obj<VKBrick>(40)->Deactivate();
    Frames(3);
    EXPECT_EQ(A()->m_move.m_kerulcou, 1);
    Frame();
    EXPECT_EQ(A()->m_move.m_kerulcou, 0);
  }
  // With sensing off (as on a path) the rock is ignored and a suspension
  // is cleared.
  PlayNext(World(Player(0, 0, -100) + Stage() +
                 "  child VKBrick 40\n    flags 0x12\n    prop VKBrick.mtx at -2 0 4\n    prim VKPrimSphere\n"
                 "      prop VKPrim.m_SensorGroup int 1\n      prop VKPrimSphere.r real 1\n    end\n  end\n" +
                 Creature(20, 0, 0, 0, 0)));
  Frame();
  A()->m_vicflags |= JQV_NOSENSE;
  A()->m_move.m_kerulcou = 3;
  B()->m_roty = 0;
  Frame();
  EXPECT_EQ(A()->m_move.m_kerulcou, 0);
  // Only the idle steering's eighth step, not the quarter step away.
  EXPECT_LE(std::fabs(B()->m_roty), 0.03490658f / 8 + 1e-6f);
}

// While deaf, coming to talk or talking, a sonar only makes the creature
// grumble.
TEST_F(VictimCreature, GrumblesWhenBusyOrHostile) {
  Play(World(Player(0, 0, 0) + Stage() + Creature(20, 0, 0, 0, 60) + Creature(50, 4, 30, 0, 60)));
  Frames(2);
  EXPECT_TRUE(A(50)->m_vicflags & JQV_DEAF);
  EXPECT_EQ(Sonar(50), 0);
  EXPECT_EQ(A(50)->m_state, 8);
  EXPECT_EQ(Sonar(), 0);
  ASSERT_EQ(A()->m_state, 19);
  Lines();
  trace.clear();
  EXPECT_EQ(Sonar(), 0);
  EXPECT_EQ(A()->m_state, 19);
  EXPECT_EQ(Count("player message 'STOP'"), 0);
  EXPECT_EQ(A()->m_sonaroldstate, 8);
}

// The end of a talk by subtype: the tasks, joining when the level's
// condition holds (follower on, top speed 0.6), the guide's path walk that
// ends idle without a path, and the object asked for after every talk.
TEST_F(VictimCreature, TheEndOfATalkBySubtype) {
  struct Case {
    int kind;
    std::string state, tasks;
    int after;
    bool joins;
  } cases[] = {
      {0, "", "task 0 done", 8, false},
      {0, "    prop JQGameState.m_csapzarva int 1\n", "task 8 done", 5, true},
      {1, "", "task 5 done", 8, false},
      {2, "    prop JQGameState.m_finred int 1\n", "task 9 done", 5, true},
      {3, "", "task 6 done", 8, false},
      {5, "", "", 8, false},
  };
  const std::string follower =
      "    act VKTestWatch 25\n      flags 0\n    end\n";
  for (const Case &c : cases) {
    trace.clear();
    Play(World(Player(0, 0, 0) + Stage(c.state) +
               Creature(20, c.kind, 0, 0, 60, "      prop JQVictimAct.m_afterspeak id 26\n", follower) +
               "  child VKBrick 27\n    flags 0x12\n    act VKTestWatch 26\n      flags 0\n    end\n  end\n"));
    Frames(2);
    EXPECT_EQ(Sonar(), 0);
    Frames(70);
    EXPECT_EQ(A()->m_state, c.after) << c.kind << c.state;
    if (!c.tasks.empty()) {
      EXPECT_TRUE(Has(c.tasks)) << c.kind;
    }
    EXPECT_EQ(Obj<VKAct>(25)->IsOnFlag(VKF_ACTIVE) != 0, c.joins) << c.kind;
    EXPECT_EQ(A()->m_vicflags & JQV_JOINED, c.joins ? 1u : 0u) << c.kind;
    if (c.joins) {
      EXPECT_FLOAT_EQ(B()->m_SpeedMax, 0.6f);
    }
    EXPECT_TRUE(Obj<VKAct>(26)->IsOnFlag(VKF_ACTIVE)) << c.kind;
    if (c.kind == 3) {
      EXPECT_TRUE(Has("JQVictimAct 21 m_state 3 -> 8")) << "the guide without a path idles";
    }
    vkGame.Stop();
  }
}

// The leader rammed three times: each charge takes 40 and spins it 12
// frames; the third makes it dying, and it is defeated: the player stopped,
// "m_bossdefeated", task 7, dialogue first + 11, the template's "m_idler"
// written, the come-to-talk state with the pain state to return to.
TEST_F(VictimCreature, TheLeaderRammedDownIsDefeated) {
  Play(World(Player(0, 0, -400) + Stage() + Creature(50, 4, 0, 0, -350, "      prop JQVictimAct.m_idler real 5\n")));
  Frames(2);
  ASSERT_TRUE(A(50)->Hostile());
  for (int hit = 0; hit < 3; hit++) {
    float words[TRCHRG_WORDS] = {0, 0, 1, 0};
    EXPECT_EQ(B(50)->Message(TRMSG_CHRG, words), 1);
    EXPECT_FLOAT_EQ(words[3], 2.0f);
    EXPECT_FLOAT_EQ(A(50)->m_move.m_force.z, 2.0f);
    EXPECT_EQ(A(50)->m_state, 17);
    EXPECT_EQ(B(50)->m_Paining, 60);
    Frames(11);
    EXPECT_EQ(A(50)->m_state, 17) << hit;
    Frame();
    if (hit < 2) {
      EXPECT_EQ(A(50)->m_state, 8) << hit;
    }
    B(50)->m_Paining = 0;
  }
  EXPECT_EQ(A(50)->m_state, 6);
  EXPECT_EQ(A(50)->m_sonaroldstate, 17);
  Frame();
  EXPECT_EQ(B(50)->m_health, -20);
  EXPECT_EQ(gamestatep->m_bossdefeated, 1);
  EXPECT_FLOAT_EQ(static_cast<JQVictimActProps *>(A(50)->GetProps())->m_idler, 16.0f);
  EXPECT_TRUE(Has("task 7 done"));
  EXPECT_TRUE(Has("talk actor 13 dialogue"));
  EXPECT_TRUE(Has("player message 'STOP'"));
}

// Message 20 puts the creature at the start of its second path and sends
// it along; at the last point it stops for good (24). A second path of one
// point ignores the message with one line.
TEST_F(VictimCreature, TheSecondPath) {
  const std::string path =
      "  child VKPath 40\n    flags 0x12\n    prop VKPath.m_Points vects 0 0 100 0 0 104 0 0 108\n  end\n";
  Play(World(Player(0, 0, 0) + Stage() + path + Creature(20, 0, 0, 0, 60, "      prop JQVictimAct.m_path2 id 40\n")));
  Frames(2);
  EXPECT_EQ(TRSend(B(), TRMSG_TAKE), 0);
  EXPECT_EQ(A()->m_state, 23);
  EXPECT_FLOAT_EQ(B()->m_Pos.z, 100.0f);
  EXPECT_FLOAT_EQ(B()->m_PosOld.z, 100.0f);
  EXPECT_FLOAT_EQ(B()->m_Speed, 0.15f);
  EXPECT_EQ(A()->m_point, 1);
  EXPECT_FLOAT_EQ(A()->m_pathvec.z, 104.0f);
  EXPECT_EQ(A()->m_vicflags & (JQV_DEAF | JQV_NOSENSE), JQV_DEAF | JQV_NOSENSE);
  for (int i = 0; i < 600 && A()->m_state != 24; i++) Frame();
  EXPECT_EQ(A()->m_state, 24);
  EXPECT_EQ(B()->m_Speed, 0.0f);
  EXPECT_NEAR(B()->m_Pos.z, 108.0f, 3.0f);
  vkGame.Stop();

  trace.clear();
  const std::string one = "  child VKPath 40\n    flags 0x12\n    prop VKPath.m_Points vects 0 0 100\n  end\n";
  Play(World(Player(0, 0, 0) + Stage() + one + Creature(20, 0, 0, 0, 60, "      prop JQVictimAct.m_path2 id 40\n")));
  Frames(2);
  EXPECT_EQ(TRSend(B(), TRMSG_TAKE), 0);
  EXPECT_EQ(A()->m_state, 8);
  EXPECT_TRUE(Has("JQVictimAct 21: second path 40 has fewer than 2 points, message 20 ignored in frame"));
}

// The main path, forward (states 3 and 0) and backward (4 and 2): the goal
// is the current point in the path's world frame, the next point on
// arrival; past the end the creature idles at home (8) with its path flags
// cleared and the point 0, the guide at half its top speed, the others at
// theirs.
TEST_F(VictimCreature, WalksItsPathBothWays) {
  const std::string path = "  child VKPath 40\n    flags 0x12\n    prop VKBrick.mtx at 0 0 10\n"
                           "    prop VKPath.m_Points vects 0 0 5 0 0 12 3 0 20\n  end\n";
  struct Case {
    int kind;
    int state, point;
    std::vector<int> points;  // the points steered to, in turn
    float top;
  } cases[] = {{3, 3, 0, {0, 1, 2}, 0.1f}, {5, 3, 0, {0, 1, 2}, 0.2f}, {5, 4, 2, {2, 1, 0}, 0.2f}};
  for (const Case &c : cases) {
    SCOPED_TRACE(std::to_string(c.kind) + " from state " + std::to_string(c.state));
    PlayNext(World(Player(0, 0, -200) + Stage() + path +
                   Creature(20, c.kind, 0, 0, 0, "      prop JQVictimAct.m_path id 40\n")));
    Frames(2);
    A()->m_state = c.state;
    A()->m_point = c.point;
    A()->m_vicflags |= JQV_DEAF | JQV_NOSENSE;
    const float top = B()->m_SpeedMax;
    std::vector<int> seen;
    for (int f = 0; f < 1500 && A()->m_state != 8; f++) {
      Frame();
      if (A()->m_state != 0 && A()->m_state != 2) continue;
      ASSERT_EQ(A()->m_vicflags & JQV_NOSENSE, (uint32_t)JQV_NOSENSE) << f;
      const int k = A()->m_point;
      const VKVect want = k == 0 ? VKVect{0, 0, 15, 0} : k == 1 ? VKVect{0, 0, 22, 0} : VKVect{3, 0, 30, 0};
      ASSERT_LT((A()->m_pathvec - want).GetLength(), 1e-4f) << f;
      if (seen.empty() || seen.back() != k) seen.push_back(k);
    }
    EXPECT_EQ(seen, c.points);
    EXPECT_EQ(A()->m_state, 8);
    EXPECT_EQ(A()->m_point, 0);
    EXPECT_EQ(A()->m_vicflags & (JQV_DEAF | JQV_NOSENSE), 0u);
    EXPECT_FLOAT_EQ(B()->m_SpeedMax, c.kind == 3 ? 0.1f : top);
    EXPECT_LT((B()->m_Pos - VKVect{0, 0, c.point ? 15.0f : 30.0f, 0}).GetLength(), 4.0f);
  }
}

// Following the player, a prisoner arrives at the temple front when it is
// within 30 of it on every axis: its temple dialogue (first + 15, 13, 14 by
// subtype), its game-state mark, the temple front as home, half its top
// speed, offsets of the temple box, the follower act off, state 9.
TEST_F(VictimCreature, ArrivesAtTheTempleFront) {
  struct Case {
    int kind;
    float x;
    bool arrives;
    int actor;
  } cases[] = {{0, 29.9f, true, 17}, {2, -29.9f, true, 15}, {4, 29.9f, true, 16}, {0, 30.1f, false, 0}};
  for (const Case &c : cases) {
    SCOPED_TRACE(std::to_string(c.kind) + " at " + std::to_string(c.x));
    PlayNext(World(Player(c.x, 30, 200) + Stage() +
                   Creature(20, c.kind, c.x, 30, -55, "", "    act VKAct 24\n      flags 0x2\n    end\n")));
    Frames(2);
    A()->m_state = 5;
    A()->m_vicflags |= JQV_JOINED;
    trace.clear();
    Take();
    Frame();
    if (!c.arrives) {
      EXPECT_EQ(A()->m_state, 5);
      continue;
    }
    EXPECT_EQ(A()->m_state, 9);
    Frame();  // the dialogue starts
    EXPECT_TRUE(Has("talk actor " + I(c.actor) + " dialogue")) << Lines();
    EXPECT_EQ((int32_t)gamestatep->m_tempresig, c.kind == 0 ? 1 : 0);
    EXPECT_EQ((int32_t)gamestatep->m_tempfanatic, c.kind == 2 ? 1 : 0);
    EXPECT_EQ((int32_t)gamestatep->m_tempboss, c.kind == 4 ? 1 : 0);
    EXPECT_LT((A()->m_move.m_base - VKVect{0, 30, -55, 0}).GetLength(), 1e-5f);
    EXPECT_FLOAT_EQ(B()->m_SpeedMax, 0.2f * 0.5f);
    EXPECT_LE(std::fabs(A()->m_rndx), 10.0f);
    EXPECT_LE(std::fabs(A()->m_rndy), 5.0f);
    EXPECT_LE(std::fabs(A()->m_rndz), 10.0f);
    EXPECT_GT(std::fabs(A()->m_rndx) + std::fabs(A()->m_rndz), 0.0f);
    EXPECT_FALSE(Obj<VKAct>(24)->IsOnFlag(VKF_ACTIVE));
  }
}

// The hostile leader's hunt, deep down (below -285): getting behind the
// player gives up after 60 frames (16); within reach of the player it fires
// its sonar once (1) and rushes (18), which gives up after 30 frames (20);
// the side run gives up after 30 (15). Rising to -285 ends the hunt (8).
TEST_F(VictimCreature, TheLeadersHuntByItsFrameLimits) {
  Play(World(Player(300, 0, -350) + Stage() + Creature(50, 4, 0, 0, -350)));
  Frames(2);
  ASSERT_TRUE(A(50)->Hostile());
  auto until = [&](int s) {
    int f = 0;
    while (A(50)->m_state != s && f < 400) {
      Frame();
      f++;
    }
    return f;
  };
  A(50)->m_state = 15;
  A(50)->m_count = 0;
  EXPECT_EQ(until(16), 60);
  VKBrick *player = Obj<VKBrick>(10);
  player->mtx.m_Value.t = VKVect{B(50)->m_Pos.x + 3, B(50)->m_Pos.y, B(50)->m_Pos.z, 1};
  player->InvalidatePos(0);
  EXPECT_EQ(until(1), 1);
  EXPECT_EQ(until(18), 1);
  EXPECT_EQ(A(50)->m_sonnum, 1);
  player->mtx.m_Value.t = VKVect{300, 0, -350, 1};
  player->InvalidatePos(0);
  EXPECT_EQ(until(20), 30);
  EXPECT_EQ(until(15), 30);
  B(50)->m_Pos.z = -285.0f;
  TRSetLocalPos(B(50), B(50)->m_Pos);
  B(50)->InvalidatePos(0);
  Frame();
  EXPECT_EQ(A(50)->m_state, 8);
}

// A charge on a prisoner: 40 damage, pain (17) for its frame, air off for
// the player, the creature's own complaint (dialogue actor + 5); then back
// to what it did, its turning stopped. The leader spins at 2.5 x
// "m_maxford" through its pain.
TEST_F(VictimCreature, ChargesOnAPrisonerAndTheLeader) {
  Play(World(Player(0, 0, -200) + Stage() + Creature(20, 0, 0, 0, 0) + Creature(50, 4, 0, 0, -350)));
  Frames(2);
  trace.clear();
  Take();
  float words[TRCHRG_WORDS] = {1, 0, 0, 0};
  EXPECT_EQ(B()->Message(TRMSG_CHRG, words), 1);
  EXPECT_EQ(A()->m_state, 17);
  EXPECT_EQ(A()->m_statebefpain, 8);
  EXPECT_EQ(B()->m_health, 60);
  EXPECT_TRUE(Has("player message 'AIN0'"));
  Frame();
  EXPECT_TRUE(Has("talk actor 8 dialogue"));
  EXPECT_EQ(A()->m_state, 8);
  EXPECT_EQ(B()->m_roty, 0.0f);
  float lw[TRCHRG_WORDS] = {1, 0, 0, 0};
  EXPECT_EQ(B(50)->Message(TRMSG_CHRG, lw), 1);
  for (int f = 0; f < 11; f++) {
    Frame();
    ASSERT_EQ(A(50)->m_state, 17) << f;
    EXPECT_FLOAT_EQ(B(50)->m_roty, 2.5f * 0.03490658f) << f;
  }
  Frame();
  EXPECT_NE(A(50)->m_state, 17);
  EXPECT_EQ(B(50)->m_roty, 0.0f);
}

// All three prisoners at the temple: task 11, each goes to its place (one
// without a place turns where it is), turns to the temple and counts
// itself a singer; the third sets "m_tempdoor" in that frame, and each
// sings 15 pulses 11 frames apart, then idles at its home after the song.
TEST_F(VictimCreature, ThreeSingersAtTheTemple) {
  const std::string state =
      "    prop JQGameState.m_tempresig int 1\n    prop JQGameState.m_tempfanatic int 1\n"
      "    prop JQGameState.m_tempboss int 1\n";
  const std::string poi = "  child VKBrick 45\n    flags 0x12\n    prop VKBrick.mtx at -5 25 -45\n  end\n";
  Play(World(Player(0, 30, -40) + Stage(state) + poi +
             Creature(20, 0, 0, 0, 0, "      prop JQVictimAct.m_templepoi id 45\n") + Creature(50, 2, 0, 0, 0) +
             Creature(60, 4, 0, 0, 0)));
  Frame();
  EXPECT_TRUE(Has("JQVictimAct 21 m_state 8 -> 9"));
  EXPECT_NEAR(B(20)->m_Pos.x, -5.0f, 0.05f);
  EXPECT_NEAR(B(50)->m_Pos.x, 5.0f, 0.05f);
  EXPECT_NEAR(B(60)->m_Pos.z, -55.0f, 0.05f);
  EXPECT_EQ(gamestatep->m_resigmegy, 1);
  EXPECT_EQ(gamestatep->m_fanaticmegy, 1);
  EXPECT_EQ(gamestatep->m_rebelmegy, 1);
  int doorFrame = -1, lastSinger = -1;
  std::vector<int> pulses;
  int prev = 0;
  for (int i = 0; i < 1500 && (A(20)->m_state != 8 || A(50)->m_state != 8 || A(60)->m_state != 8); i++) {
    const int before = gamestatep->m_singdolph;
    Frame();
    if (before < 3 && gamestatep->m_singdolph == 3) lastSinger = vkGame.GetExecFrames();
    if (doorFrame < 0 && gamestatep->m_tempdoor == 1) doorFrame = vkGame.GetExecFrames();
    if (A(20)->m_sonnum > prev) pulses.push_back(vkGame.GetExecFrames());
    prev = A(20)->m_sonnum;
  }
  EXPECT_TRUE(Has("task 11 done"));
  EXPECT_TRUE(Has("JQVictimAct 51 m_state 10 -> 11"));
  EXPECT_EQ(gamestatep->m_singdolph, 3);
  ASSERT_GT(lastSinger, 0);
  // The door opens in the frame a waiting singer sees the third one: the
  // same frame or, when the third comes later in the tree, the next.
  EXPECT_GE(doorFrame - lastSinger, 0);
  EXPECT_LE(doorFrame - lastSinger, 1);
  ASSERT_EQ(pulses.size(), 15u);
  for (size_t i = 1; i < pulses.size(); i++) EXPECT_EQ(pulses[i] - pulses[i - 1], 11);
  EXPECT_FLOAT_EQ(A(20)->m_move.m_base.x, -20.0f);
  EXPECT_FLOAT_EQ(A(50)->m_move.m_base.x, 20.0f);
  EXPECT_FLOAT_EQ(A(60)->m_move.m_base.x, 0.0f);
  EXPECT_EQ(A(20)->m_vicflags & JQV_DEAF, 0u);
}

// A singer waiting for the others sets "m_tempdoor" in the frame it sees
// the third singer, and its first pulse follows in the next frame.
TEST_F(VictimCreature, TheDoorOpensInTheFrameOfTheThirdSinger) {
  Play(World(Player(0, 30, -40) + Stage() + Creature(20, 0, 0, 30, -50)));
  Frames(2);
  A()->SetState(12);
  A()->m_count = 0;
  gamestatep->m_singdolph = 2;
  Frame();
  EXPECT_EQ(gamestatep->m_tempdoor, 0);
  gamestatep->m_singdolph = 3;
  Frame();
  EXPECT_EQ(gamestatep->m_tempdoor, 1);
  EXPECT_EQ(A()->m_state, 13);
  EXPECT_EQ(A()->m_sonnum, 0);
  Frame();
  EXPECT_EQ(A()->m_sonnum, 1);
}

// Beyond the camera's far plane the creature still runs its states and
// moves, but its animation time stands.
TEST_F(VictimCreature, BeyondTheFarPlaneItIsNotAnimated) {
  Play(World(Player(0, 0, 0) + Stage("", 100.0f) + Creature(20, 5, 0, 0, -250) + Creature(50, 5, 0, 0, 60)));
  Frames(2);
  A(50)->m_rTime = 5.5f;  // mid-cycle: an animated creature would move on
  const float near0 = A(20)->m_rTime, far0 = A(50)->m_rTime;
  const VKVect p0 = B(50)->m_Pos;
  Frames(30);
  EXPECT_NE(A(20)->m_rTime, near0);
  EXPECT_EQ(A(50)->m_rTime, far0);
  EXPECT_GT((B(50)->m_Pos - p0).GetLength(), 0.0f);
}

// Deactivated while talking, the creature gives the player its control
// back and puts the camera back.
TEST_F(VictimCreature, ATalkCutShortHandsTheControlBack) {
  Play(World(Player(0, 0, 0) + Stage() + Creature(20, 0, 0, 0, 60)));
  Frames(2);
  EXPECT_EQ(Sonar(), 0);
  ASSERT_EQ(A()->m_state, 19);
  Lines();
  trace.clear();
  A()->Deactivate(1);
  EXPECT_TRUE(Has("player message 'CTL1'"));
  EXPECT_TRUE(Has("player message 'AIN1'"));
  EXPECT_EQ(Obj<VKCamera>(30)->m_nRatio, 0);
}

// Every 2,700 frames near its home the creature swims to its air place
// (state 14) and comes back to what it did; without the air place it
// breathes nowhere.
TEST_F(VictimCreature, BreathingEvery2700Frames) {
  const std::string air = "  child VKBrick 45\n    flags 0x12\n    prop VKBrick.mtx at 0 5 60\n  end\n";
  Play(World(Player(0, 0, 0) + Stage() + air + Creature(20, 1, 0, 0, 60, "      prop JQVictimAct.m_airplace id 45\n") +
             Creature(50, 1, 20, 0, 60)));
  Frames(2);
  const int start = A()->m_lastair;
  while (vkGame.GetExecFrames() < start + 2699) Frame();
  EXPECT_EQ(A()->m_state, 8);
  Frame();
  EXPECT_EQ(A()->m_state, 14);
  EXPECT_EQ(A()->m_oldstate, 8);
  EXPECT_EQ(A()->m_actairplace, 45);
  for (int i = 0; i < 400 && A()->m_state == 14; i++) Frame();
  EXPECT_EQ(A()->m_state, 8);
  EXPECT_GE(A()->m_lastair, start + 2700);
  EXPECT_EQ(Count("JQVictimAct 51 m_state 8 -> 14"), 0);
}

// The hostile leader meets the player deep down (z below -290) within 40:
// the first time it talks (21) with the player stopped and the camera
// placed; after the talk it hunts (15) and, risen to z -285, it gives up
// (8).
TEST_F(VictimCreature, TheLeadersFirstMeetingAndHunt) {
  Play(World(Player(0, 0, -320) + Stage() + Creature(50, 4, 0, 0, -300)));
  Frames(2);
  EXPECT_EQ(A(50)->m_state, 21);
  EXPECT_TRUE(A(50)->m_vicflags & JQV_MET);
  EXPECT_EQ(Obj<VKCamera>(30)->m_nRatio, 1);
  EXPECT_EQ(Count("player message 'STOP'"), 1);
  Frames(65);
  EXPECT_TRUE(Has("JQVictimAct 51 m_state 21 -> 15"));
  EXPECT_EQ(Obj<VKCamera>(30)->m_nRatio, 0);
  EXPECT_TRUE(Has("player message 'CTL1'"));
  TRSetLocalPos(B(50), VKVect{0, 0, -280, 0});
  B(50)->m_Pos = VKVect{0, 0, -280, 0};
  Frames(2);
  EXPECT_EQ(A(50)->m_state, 8);
}

// The hunt's edge for each of its states: risen to z -285 the leader gives
// up (8) in that frame; at -285.5 it hunts on. The meeting needs z below
// -290 and the player within 40.
TEST_F(VictimCreature, HuntAndMeetingLimits) {
  struct Row {
    int32_t state;
    float z;
    int32_t after;
  } rows[] = {
      {15, -285.0f, 8}, {15, -285.5f, 15}, {16, -285.0f, 8}, {16, -285.5f, 16}, {1, -285.0f, 8},
      {1, -285.5f, 18}, {18, -285.0f, 8},  {18, -285.5f, 18}, {20, -285.0f, 8}, {20, -285.5f, 20},
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(std::to_string(r.state) + " at " + std::to_string(r.z));
    PlayNext(World(Player(0, 0, -320) + Stage() + Creature(50, 4, 0, 0, -300)));
    Frames(2);
    ASSERT_EQ(A(50)->m_state, 21);
    TRSetState(A(50), A(50)->m_state, r.state, "m_state");
    A(50)->m_count = 0;
    TRSetLocalPos(B(50), VKVect{0, 0, r.z, 0});
    B(50)->m_Pos = VKVect{0, 0, r.z, 0};
    B(50)->m_Speed = 0;
    Frame();
    EXPECT_EQ(A(50)->m_state, r.after);
  }
  struct Meet {
    float z, pz;  // the leader's and the player's depth
    int32_t after;
  } meets[] = {{-290.5f, -320.0f, 21}, {-290.0f, -320.0f, 8}, {-300.0f, -340.0f, 21}, {-300.0f, -340.5f, 8}};
  for (const Meet &m : meets) {
    SCOPED_TRACE(std::to_string(m.z) + " player " + std::to_string(m.pz));
    PlayNext(World(Player(0, 0, m.pz) + Stage() + Creature(50, 4, 0, 0, m.z)));
    Frames(2);
    EXPECT_EQ(A(50)->m_state, m.after);
  }
}

// A later meeting goes straight to the hunt: the idle count of state 8
// carries over into state 15, which counts on from it.
TEST_F(VictimCreature, ALaterMeetingKeepsTheIdleCount) {
  Play(World(Player(0, 0, -320) + Stage() + Creature(50, 4, 0, 0, -300)));
  Frames(2);
  ASSERT_EQ(A(50)->m_state, 21);
  TRSetState(A(50), A(50)->m_state, 8, "m_state");
  A(50)->m_rndx = A(50)->m_rndy = A(50)->m_rndz = 8.0f;
  A(50)->m_count = 37;
  Frame();
  EXPECT_EQ(A(50)->m_state, 15);
  EXPECT_EQ(A(50)->m_count, 38);
  Frame();
  EXPECT_EQ(A(50)->m_state, 15);
  EXPECT_EQ(A(50)->m_count, 39);
}

// Without a skinned model both acts refuse with one line.
TEST_F(VictimCreature, WithoutASkinnedModelBothRefuse) {
  Play(std::string(kCreatureRes) +
       "world VKWorld 1\n  flags 0x12\n"
       "  child TRActor 20\n    flags 0x12\n    act JQVictimAct 21\n      flags 0x2\n    end\n  end\n"
       "  child TRActor 30\n    flags 0x12\n    act JQVictimAutomoveAct 31\n      flags 0x2\n    end\n  end\nend\n");
  Frames(2);
  EXPECT_EQ(Count("JQVictimAct 21: no skinned model: deactivated"), 1);
  EXPECT_EQ(Count("JQVictimAutomoveAct 31: no skinned model: deactivated"), 1);
  EXPECT_FALSE(A()->IsOnFlag(VKF_ACTIVE));
  EXPECT_EQ(TRSend(B(), TRMSG_SONR), -1);
}

// Activation by subtype and game state: the top speed by subtype (half,
// three quarters or all of "m_maxspeed"); a prisoner the game state has
// following (its "megy" 1) follows again (state 5, top speed 0.6, joined,
// the next act on); the defeated leader lives at its new home and follows
// only with "m_rebelmegy"; an undefeated leader, and any leader without a
// game state, is deaf. No game state: only the top speed.
TEST_F(VictimCreature, ActivationBySubtypeAndGameState) {
  struct Row {
    int kind;
    std::string state;  // game-state lines ("none": no game state)
    int32_t resig, fanatic, rebel;  // the run-time marks of the game state
    int32_t after;
    float top;
    uint32_t flags;
    bool follower;
    VKVect at;
  } rows[] = {
      {0, "", 0, 0, 0, 8, 0.1f, 0, false, {0, 0, 200, 0}},
      {1, "", 0, 0, 0, 8, 0.1f, 0, false, {0, 0, 200, 0}},
      {3, "", 0, 0, 0, 8, 0.15f, 0, false, {0, 0, 200, 0}},
      {5, "", 0, 0, 0, 8, 0.2f, 0, false, {0, 0, 200, 0}},
      {4, "", 0, 0, 0, 8, 0.2f, JQV_DEAF, false, {0, 0, 200, 0}},
      {4, "none", 0, 0, 0, 8, 0.2f, JQV_DEAF, false, {0, 0, 200, 0}},
      {0, "none", 0, 0, 0, 8, 0.1f, 0, false, {0, 0, 200, 0}},
      {0, "", 1, 0, 0, 5, 0.6f, JQV_JOINED, true, {0, 0, 200, 0}},
      {2, "", 0, 1, 0, 5, 0.6f, JQV_JOINED, true, {0, 0, 200, 0}},
      {0, "", 0, 1, 0, 8, 0.1f, 0, false, {0, 0, 200, 0}},
      {4, "    prop JQGameState.m_bossdefeated int 1\n", 0, 0, 0, 8, 0.2f, JQV_JOINED, false, {0, -95, -93, 0}},
      {4, "    prop JQGameState.m_bossdefeated int 1\n", 0, 0, 1, 5, 0.6f, JQV_JOINED, true, {0, -95, -93, 0}},
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(std::to_string(r.kind) + " " + r.state + " " + std::to_string(r.resig) + std::to_string(r.fanatic) +
                 std::to_string(r.rebel));
    const std::string stage = r.state == "none" ? std::string() : Stage(r.state);
    PlayNext(World(Player(0, 0, 600) + stage +
                   Creature(20, r.kind, 0, 0, 200, "", "    act VKAct 24\n      flags 0\n    end\n")));
    Frame();
    if (gamestatep) {
      // The marks a level sets while it runs: the act activated again.
      gamestatep->m_resigmegy = r.resig;
      gamestatep->m_fanaticmegy = r.fanatic;
      gamestatep->m_rebelmegy = r.rebel;
      A()->Deactivate(0);
      Obj<VKAct>(24)->Deactivate(0);
      TRSetLocalPos(B(), VKVect{0, 0, 200, 0});
      B()->InvalidatePos(0);
      A()->Activate(0);
    }
    EXPECT_EQ(A()->m_state, r.after);
    EXPECT_FLOAT_EQ(B()->m_SpeedMax, r.top);
    EXPECT_EQ(A()->m_vicflags, r.flags);
    EXPECT_EQ(Obj<VKAct>(24)->IsOnFlag(VKF_ACTIVE) != 0, r.follower);
    EXPECT_LT((A()->m_move.m_base - r.at).GetLength(), 1e-4f);
    EXPECT_EQ(A()->m_oldstate, r.after);
    EXPECT_EQ(A()->m_sonaroldstate, r.after);
  }
}

// Near the camera the swim cycle runs at the owner's speed x 10 (the
// leader's x 5), at least 0.2 keys a frame, wrapping from "m_nLast" + 1
// back by the cycle's length; the creature is held under the surface (the
// height of the first "m_air" object), but not beyond the far plane, and
// not without a surface.
TEST_F(VictimCreature, SwimCycleAndSurface) {
  const std::string anim =
      "      prop VKSkeletonAnim.m_nFirst int 2\n      prop VKSkeletonAnim.m_nLast int 20\n";
  struct Row {
    int kind;
    float speed, time;
    float rate, after;
  } rows[] = {
      {5, 0.05f, 10.0f, 0.5f, 10.5f}, {4, 0.05f, 10.0f, 0.25f, 10.25f}, {5, 0.01f, 10.0f, 0.2f, 10.2f},
      {4, 0.03f, 10.0f, 0.2f, 10.2f}, {5, 0.05f, 20.6f, 0.5f, 2.1f},    {5, 0.05f, 20.4f, 0.5f, 20.9f},
  };
  PlayNext(World(Player(0, 0, 600) + Stage() + Creature(20, 5, 0, 0, 0, anim) + Creature(50, 4, 0, 0, 20, anim)));
  Frame();
  for (const Row &r : rows) {
    SCOPED_TRACE(std::to_string(r.kind) + " speed " + std::to_string(r.speed) + " time " + std::to_string(r.time));
    const int id = r.kind == 4 ? 50 : 20;
    A(id)->SetState(24);
    B(id)->m_Speed = r.speed;
    A(id)->m_rTime = r.time;
    Frame();
    EXPECT_FLOAT_EQ(A(id)->m_rSpeed, r.rate);
    EXPECT_NEAR(A(id)->m_rTime, r.after, 1e-5f);
  }
  struct Surface {
    const char *name;
    bool air;
    float z, y, want;
  } surfaces[] = {
      {"above", true, 0, 10, 5}, {"below", true, 0, 3, 3}, {"far", true, 150, 10, 10}, {"no surface", false, 0, 10, 10},
  };
  for (const Surface &s : surfaces) {
    SCOPED_TRACE(s.name);
    const std::string air = "  child VKBrick 46\n    flags 0x12\n    prop VKBrick.mtx at 0 5 0\n  end\n";
    PlayNext(World(Player(0, 0, 600) + Stage(s.air ? "    prop JQGameState.m_air ints 46\n" : "", 400.0f) + air +
                   Creature(20, 5, 0, 0, s.z)));
    Frame();
    A()->SetState(24);
    B()->m_Speed = 0;
    TRSetLocalPos(B(), VKVect{0, s.y, s.z, 0});
    B()->m_Pos = VKVect{0, s.y, s.z, 0};
    B()->InvalidatePos(0);
    Frame();
    EXPECT_FLOAT_EQ(B()->m_Pos.y, s.want);
    EXPECT_FLOAT_EQ(TRLocalPos(B()).y, s.want);
  }
}

// The leader's talks: just defeated (not yet joined) it joins, swims its
// path from point 12 at three quarters of its top speed and takes its new
// home; the next talk makes it follow (task 10, "m_rebelmegy"), once.
TEST_F(VictimCreature, TheLeadersTalksAfterItsDefeat) {
  struct Row {
    uint32_t flags;
    std::string state;
    int32_t after, point;
    float top;
    VKVect home;
    bool task;
    int32_t rebel;
  } rows[] = {
      {0, "", 3, 12, 0.15f, {0, -95, -93, 0}, false, 0},
      {JQV_JOINED, "", 5, 0, 0.6f, {0, 0, -100, 0}, true, 1},
      {JQV_JOINED, "rebel", 8, 0, 0.2f, {0, 0, -100, 0}, false, 1},
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(r.flags);
    trace.clear();
    PlayNext(World(Player(0, 0, 200) + Stage() + Creature(50, 4, 0, 0, -100)));
    Frame();
    gamestatep->m_rebelmegy = r.state.empty() ? 0 : 1;
    A(50)->m_vicflags = r.flags;
    A(50)->SetState(19);
    A(50)->m_sonaroldstate = 8;
    Frame();
    EXPECT_EQ(A(50)->m_state, r.after);
    EXPECT_EQ(A(50)->m_point, r.point);
    EXPECT_FLOAT_EQ(B(50)->m_SpeedMax, r.top);
    EXPECT_EQ(A(50)->m_vicflags & JQV_JOINED, (uint32_t)JQV_JOINED);
    EXPECT_LT((A(50)->m_move.m_base - r.home).GetLength(), 1e-4f);
    EXPECT_EQ(Has("task 10 done"), r.task);
    EXPECT_EQ((int32_t)gamestatep->m_rebelmegy, r.rebel);
  }
}

// A restored checkpoint heals the leader to its full health; the others
// keep theirs. The guide writes its distance to the player into the game
// state every frame.
TEST_F(VictimCreature, RestoreHealsTheLeaderAndTheGuidesDistance) {
  PlayNext(World(Player(0, 0, 200) + Stage() + Creature(20, 3, 0, 0, 0) + Creature(50, 4, 0, 0, -100)));
  Frame();
  B(20)->m_health = 30;
  B(50)->m_health = 30;
  vkGame.DelayedOnRestore();
  Frame();
  EXPECT_EQ((int32_t)B(50)->m_health, (int32_t)B(50)->m_healthmax);
  EXPECT_EQ((int32_t)B(20)->m_health, 30);
  for (int f = 0; f < 3; f++) {
    const VKVect at = B(20)->m_Pos;  // before the frame's move
    Frame();
    EXPECT_NEAR(gamestatep->m_kalauztav, (VKVect{0, 0, 200, 0} - at).GetLength(), 1e-3f);
  }
}

// Waiting at the temple with all three there: the creature goes to its
// place once it is within 30 of its home (squared 900); otherwise, every
// 2,700 frames within 15 of home, it breathes at "m_airplacetem".
TEST_F(VictimCreature, WaitingAtTheTemple) {
  const std::string all =
      "    prop JQGameState.m_tempresig int 1\n    prop JQGameState.m_tempfanatic int 1\n"
      "    prop JQGameState.m_tempboss int 1\n";
  struct Row {
    std::string state;
    float dz;  // the creature's distance from its home
    bool breathDue;
    int32_t after;
  } rows[] = {
      {all, 29.9f, false, 10}, {all, 30.1f, false, 9}, {"", 14.9f, true, 14}, {"", 15.1f, true, 9}, {"", 5, false, 9},
  };
  const std::string air = "  child VKBrick 45\n    flags 0x12\n    prop VKBrick.mtx at 0 5 60\n  end\n";
  for (const Row &r : rows) {
    SCOPED_TRACE(std::to_string(r.dz) + " " + r.state);
    PlayNext(World(Player(0, 0, 500) + Stage(r.state) + air +
                   Creature(20, 1, 0, 0, 0, "      prop JQVictimAct.m_airplacetem id 45\n")));
    Frame();
    A()->SetState(9);
    A()->m_move.SetBase(VKVect{0, 0, 0, 0});
    A()->m_rndx = A()->m_rndy = 0;
    A()->m_rndz = 100;  // far: no arrival
    TRSetLocalPos(B(), VKVect{0, 0, r.dz, 0});
    B()->m_Pos = VKVect{0, 0, r.dz, 0};
    B()->m_Speed = 0;
    B()->InvalidatePos(0);
    if (r.breathDue) A()->m_lastair = vkGame.GetExecFrames() - 2700;
    Frame();
    EXPECT_EQ(A()->m_state, r.after);
    if (r.after == 10) {
      EXPECT_TRUE(A()->m_vicflags & JQV_DEAF);
    }
    if (r.after == 14) {
      EXPECT_EQ(A()->m_oldstate, 9);
      EXPECT_EQ(A()->m_actairplace, 45);
    }
  }
}

// The leader's side run (20) steers to the nearer of the points 8 to the
// player's left and right, and is there within 8 (twice its arrival 4);
// its breath (14) turns into the hunt (15) when it meets the player deep
// down (within 40, below -290).
TEST_F(VictimCreature, TheLeadersSideRunAndBreathMeeting) {
  struct Row {
    int32_t state;
    VKVect at;
    float pz;  // the player's depth
    int32_t after;
  } rows[] = {
      {20, {9, 0, -350, 0}, -350, 15},  {20, {-9, 0, -350, 0}, -350, 15},    {20, {20, 0, -350, 0}, -350, 20},
      {14, {0, 0, -330, 0}, -320, 15},  {14, {0, 0, -360.5f, 0}, -320, 14}, {14, {0, 0, -289.5f, 0}, -320, 14},
  };
  const std::string air = "  child VKBrick 45\n    flags 0x12\n    prop VKBrick.mtx at 0 0 -100\n  end\n";
  for (const Row &r : rows) {
    SCOPED_TRACE(std::to_string(r.state) + " at " + std::to_string(r.at.x) + " " + std::to_string(r.at.z));
    PlayNext(World(Player(0, 0, r.pz) + Stage() + air + Creature(50, 4, 0, 0, 0)));
    Frame();
    TRSetState(A(50), A(50)->m_state, r.state, "m_state");
    A(50)->m_count = 0;
    A(50)->m_actairplace = 45;
    A(50)->m_oldstate = 8;
    TRSetLocalPos(B(50), r.at);
    B(50)->m_Pos = r.at;
    B(50)->m_Speed = 0;
    B(50)->InvalidatePos(0);
    Frame();
    EXPECT_EQ(A(50)->m_state, r.after);
  }
}

// Coming to talk gives up after 300 frames (then turns to the player).
TEST_F(VictimCreature, ComingToTalkGivesUpAfter300Frames) {
  PlayNext(World(Player(0, 0, 0) + Stage() + Creature(20, 0, 0, 0, 39)));
  Frames(2);
  B()->m_Pos = VKVect{0, 0, 39, 0};
  EXPECT_EQ(Sonar(), 0);
  ASSERT_EQ(A()->m_state, 6);
  B()->m_SpeedMax = 0.01f;
  int f = 0;
  while (A()->m_state == 6 && f < 400) {
    Frame();
    f++;
  }
  EXPECT_EQ(f, 300);
  EXPECT_EQ(A()->m_state, 7);
  EXPECT_EQ(B()->m_Speed, 0.0f);
  EXPECT_TRUE(A()->m_vicflags & JQV_NOSENSE);
}

// Near the camera the pose blends the turn keys into the swim cycle: the
// side key ("m_sideturn") by the yaw rate over "m_maxford", then the
// climbing key ("m_upturn") by a positive pitch rate or the diving key
// ("m_downturn") by a negative one, over "m_maxford".
TEST_F(VictimCreature, TurnPosesBlendIntoTheSwim) {
  const std::string anim = "      prop VKSkeletonAnim.m_nFirst int 2\n      prop VKSkeletonAnim.m_nLast int 20\n";
  const std::string ref = "  child VKSkeletonModel 70\n    flags 0x10\n"
                          "    prop VKModel.m_3dModelID resource GMDL \"victim\" \"\"\n"
                          "    prop VKSkeletonModel.m_idSkel resource SKEL \"victim\" \"\"\n  end\n";
  PlayNext(World(Player(0, 0, 600) + Stage() + ref + Creature(20, 5, 0, 0, 0, anim)));
  Frame();
  auto *w = Obj<VKSkeletonModel>(70), *m = Obj<VKSkeletonModel>(22);
  w->BeginSkel();
  const float mf = 0.03490658f;
  struct Row {
    float yaw, pitch;  // in "m_maxford"s
  } rows[] = {{0.5f, 0.3f}, {-0.25f, -0.6f}, {0.4f, 0}};
  for (const Row &r : rows) {
    SCOPED_TRACE(std::to_string(r.yaw) + " " + std::to_string(r.pitch));
    A()->SetState(24);
    B()->m_Speed = 0;
    B()->m_roty = r.yaw * mf;
    B()->m_rotx = r.pitch * mf;
    Frame();
    w->InterpolateTime(2, 20, A()->m_rTime);
    w->InterpolateTo(35, r.yaw);
    if (r.pitch > 0) w->InterpolateTo(34, r.pitch);
    if (r.pitch < 0) w->InterpolateTo(33, -r.pitch);
    for (int b = 0; b < m->m_nBoneNum; b++) {
      const VKQuaternion &q = m->GetBone(b)->m_qLocal, &e = w->GetBone(b)->m_qLocal;
      EXPECT_NEAR(q.x, e.x, 1e-4f) << b;
      EXPECT_NEAR(q.y, e.y, 1e-4f) << b;
      EXPECT_NEAR(q.z, e.z, 1e-4f) << b;
      EXPECT_NEAR(q.w, e.w, 1e-4f) << b;
    }
  }
}

// Through the collision pass: the creature's sphere attacking a sphere
// that feels group 2 is pushed out of it along the line of the centres;
// a contact of other groups moves nothing.
TEST_F(VictimCreature, PushedOutOfASphereOfGroupTwo) {
  for (int group : {2, 4}) {
    SCOPED_TRACE(group);
    const std::string prim = "    prim VKPrimSphere\n      prop VKPrim.m_AttackGroup int " + I(group) +
                             "\n      prop VKPrim.m_SensorGroup int 0\n      prop VKPrim.m_Handler id 21\n"
                             "      prop VKPrimSphere.r real 1\n    end\n";
    std::string me = Creature(20, 5, 0, 0, 0, "", prim);
    me.replace(me.find("flags 0x12"), 10, "flags 0x812");
    const std::string rock = "  child VKBrick 40\n    flags 0x812\n    prop VKBrick.mtx at 0 0 1.5\n"
                             "    prim VKPrimSphere\n      prop VKPrim.m_SensorGroup int " + I(group) +
                             "\n      prop VKPrimSphere.r real 1\n    end\n  end\n";
    PlayNext(World(Player(0, 0, 600) + Stage() + rock + me));
    Frame();
    A()->SetState(24);
    A()->m_vicflags |= JQV_NOSENSE;
    B()->m_Speed = 0;
    B()->m_roty = B()->m_rotx = 0;
    TRSetLocalPos(B(), VKVect{0, 0, 0, 0});
    B()->m_Pos = VKVect{0, 0, 0, 0};
    B()->InvalidatePos(0);
    Frame();
    EXPECT_NEAR(B()->m_Pos.z, group == 2 ? -0.5f : 0.0f, 1e-3f);
    EXPECT_FLOAT_EQ(TRLocalPos(B()).z, B()->m_Pos.z);
  }
}

// Each steering state aims at its own point (the player's offset, the
// player, the temple place, home and offsets) with its own arrival
// distance: ahead (a hundredth to the right) at twice the arrival plus
// 0.05 the creature speeds up by 0.01, turns a quarter of the heading
// and stays; at twice the arrival minus 0.05 it goes on to its next state. The player stands at (0, 0, -350)
// facing +z, deep enough for the leader's hunt.
TEST_F(VictimCreature, SteersToEachTargetWithItsArrival) {
  const VKVect P{0, 0, -350, 0};
  struct Row {
    int kind, state;
    VKVect target;
    float arrive2;  // 0: no arrival in this state
    int next;
  } rows[] = {
      {0, 5, P + VKVect{3, 0, -2, 0}, 0, 5},       {1, 5, P + VKVect{3, 0, -2, 0}, 0, 5},
      {2, 5, P + VKVect{-5, 0, -5, 0}, 0, 5},      {4, 5, P + VKVect{-3, 0, -2, 0}, 0, 5},
      {0, 6, P + VKVect{0, 0, -2.5f, 0}, 1.0f, 7}, {4, 6, P + VKVect{0, 0, -5, 0}, 1.0f, 7},
      {4, 15, P + VKVect{0, 3, -30, 0}, 12.0f, 16}, {4, 16, P, 16.0f, 1},
      {4, 18, P, 10.0f, 20},                        {4, 20, P + VKVect{8, 0, 0, 0}, 8.0f, 15},
      {0, 10, VKVect{-5, 25, -45, 0}, 3.0f, 11},    {0, 14, VKVect{-5, 29, -45, 0}, 9.0f, 9},
      {0, 8, VKVect{4, -3, 6, 0}, 3.0f, 8},         {0, 9, VKVect{4, -3, 6, 0}, 3.0f, 9},
      {0, 0, VKVect{7, 2, 9, 0}, 3.0f, 8},          {0, 23, VKVect{7, 2, 9, 0}, 3.0f, 24},
  };
  const std::string poi = "  child VKBrick 45\n    flags 0x12\n    prop VKBrick.mtx at -5 25 -45\n  end\n";
  for (const Row &r : rows) {
    for (const bool there : {false, true}) {
      const float d = r.arrive2 ? (there ? r.arrive2 - 0.05f : r.arrive2 + 0.05f) : 10.0f;
      if (there && !r.arrive2) continue;
      SCOPED_TRACE("kind " + I(r.kind) + " state " + I(r.state) + (there ? " there" : " short"));
      PlayNext(World(Player(P.x, P.y, P.z) + Stage() + poi +
                     Creature(20, r.kind, 0, 0, 0, "      prop JQVictimAct.m_templepoi id 45\n")));
      Frames(2);
      A()->SetState(r.state);
      A()->m_count = 0;
      A()->m_move.SetBase(VKVect{0, 0, 0, 0});
      A()->m_rndx = 4;
      A()->m_rndy = -3;
      A()->m_rndz = 6;
      A()->m_pathvec = r.target;  // the path point, of no path: the last
      A()->m_actairplace = 45;    // breathing above the brick 45
      A()->m_oldstate = 9;
      Put(r.target - VKVect{0.01f * d, 0, d, 0});
      Frame();
      // Arrived, the closing-in and the second path stop turning.
      const bool stops = there && (r.state == 16 || r.state == 23);
      EXPECT_NEAR(B()->m_roty, stops ? 0.0f : std::atan2(-0.01f, 1.0f) / 4, 2e-6f);
      EXPECT_NEAR(B()->m_rotx, 0.0f, 1e-6f);
      if (r.state == 8 || r.state == 9) {
        // Arrived at home, it draws new offsets (idling: counts afresh).
        EXPECT_EQ(A()->m_rndx != 4.0f, there);
        if (r.state == 8) {
          EXPECT_EQ(A()->m_count, there ? 0 : 1);
        }
        continue;
      }
      EXPECT_EQ(A()->m_state, there ? r.next : r.state);
      if (!there) {
        EXPECT_FLOAT_EQ(B()->m_Speed, 0.01f);
      }
    }
  }
}

// The turn step: a point far to the left and above turns both rates by an
// eighth of the state's step in one frame - "m_maxford" following the
// player or facing the temple, 4 degrees turning to the player to talk.
TEST_F(VictimCreature, TurnsByItsStateStep) {
  const VKVect P{0, 0, -350, 0};
  const float mf = 0.03490658f;
  struct Row {
    int state;
    VKVect target;
    float step;
  } rows[] = {{5, P + VKVect{3, 0, -2, 0}, mf}, {7, P, 0.06981317f}, {11, VKVect{0, 17, -36, 0}, mf}};
  for (const Row &r : rows) {
    SCOPED_TRACE("state " + I(r.state));
    PlayNext(World(Player(P.x, P.y, P.z) + Stage() + Creature(20, 0, 0, 0, 0)));
    Frames(2);
    A()->SetState(r.state);
    A()->m_count = 0;
    Put(r.target + VKVect{-20, -20, 0, 0});
    Frame();
    EXPECT_FLOAT_EQ(B()->m_roty, -r.step / 8);
    EXPECT_FLOAT_EQ(B()->m_rotx, r.step / 8);
    EXPECT_EQ(A()->m_state, r.state);
  }
}

// Held where it cannot arrive or finish turning (put back each frame with
// the target far to its side), a state gives up after its frame limit:
// turning to talk after 100, idling after 200 (new offsets, counting
// afresh), going to the temple place and facing the temple after 180.
TEST_F(VictimCreature, GivesUpByItsFrameLimits) {
  const VKVect P{0, 0, -350, 0};
  struct Row {
    int state;
    VKVect held;
    int limit, next;
  } rows[] = {{7, P + VKVect{-30, 0, 0, 0}, 100, 19},
              {8, VKVect{-60, 0, 0, 0}, 200, 8},
              {10, VKVect{-60, 25, -45, 0}, 180, 11},
              {11, VKVect{-30, 17, -36, 0}, 180, 12}};
  const std::string poi = "  child VKBrick 45\n    flags 0x12\n    prop VKBrick.mtx at -5 25 -45\n  end\n";
  for (const Row &r : rows) {
    SCOPED_TRACE("state " + I(r.state));
    PlayNext(World(Player(P.x, P.y, P.z) + Stage() + poi +
                   Creature(20, 0, 0, 0, 0, "      prop JQVictimAct.m_templepoi id 45\n")));
    Frames(2);
    A()->SetState(r.state);
    A()->m_count = 0;
    A()->m_move.SetBase(VKVect{0, 0, 0, 0});
    A()->m_rndx = A()->m_rndy = A()->m_rndz = 0;
    for (int f = 1; f < r.limit; f++) {
      Put(r.held);
      Frame();
      ASSERT_EQ(A()->m_state, r.state) << f;
      ASSERT_EQ(A()->m_count, f);
    }
    Put(r.held);
    Frame();
    EXPECT_EQ(A()->m_state, r.next);
    EXPECT_EQ(A()->m_count, 0);
    if (r.state == 8) {
      EXPECT_NE(A()->m_rndx, 0.0f);
    }
  }
}

// Closing in at 0.1 a frame within the braking distance (the arrival plus
// speed squared over twice 0.01), the creature brakes by 0.01; just
// outside it and inside twice the arrival it keeps its speed. The rushing
// leader arrives at 5, the follower at 1.5 behind and beside the player.
TEST_F(VictimCreature, BrakesBy001NearItsTarget) {
  struct Row {
    int kind, state;
    float d, speed;
  } rows[] = {{4, 18, 5.4f, 0.09f}, {0, 5, 1.95f, 0.09f}, {0, 5, 2.05f, 0.1f}};
  for (const Row &r : rows) {
    SCOPED_TRACE("state " + I(r.state) + " at " + F(r.d));
    PlayNext(World(Player(0, 0, -350) + Stage() + Creature(20, r.kind, 0, 0, 0)));
    Frames(2);
    A()->SetState(r.state);
    A()->m_count = 0;
    const VKVect target = r.kind == 4 ? VKVect{0, 0, -350, 0} : VKVect{3, 0, -352, 0};
    Put(target - VKVect{0, 0, r.d, 0});
    B()->m_Speed = 0.1f;
    Frame();
    EXPECT_FLOAT_EQ(B()->m_Speed, r.speed);
  }
}

// The sonar pulses come from the cone "m_sonaract" on the creature's own
// skeleton: the leader's hunt fires type 1 from bone 4; the song fires type
// 0 from bone 15 (subtype 2), 4 (the leader) or 7 (the others).
TEST_F(VictimCreature, SonarPulsesByBone) {
  struct Row {
    int kind, state, bone, type;
  } rows[] = {{4, 1, 4, 1}, {0, 13, 7, 0}, {1, 13, 7, 0}, {2, 13, 15, 0}, {4, 13, 4, 0}};
  const std::string cone = "  child VKBrick 95\n    flags 0x12\n    act QVSonarConeAct 96\n      flags 0x0\n    end\n  end\n";
  for (const Row &r : rows) {
    SCOPED_TRACE("kind " + I(r.kind) + " state " + I(r.state));
    PlayNext(World(Player(300, 0, -350) + Stage() + cone +
                   Creature(20, r.kind, 0, 0, -350, "      prop JQVictimAct.m_sonaract id 96\n")));
    Frames(2);
    A()->SetState(r.state);
    A()->m_count = 0;
    A()->m_sonnum = 0;
    Frame();
    auto *c = Obj<QVSonarConeAct>(96);
    EXPECT_EQ(c->m_bone, r.bone);
    EXPECT_EQ(c->m_type, r.type);
    EXPECT_EQ(c->m_pSkel, VKHandleOf(Obj<VKSkeletonModel>(22)));
  }
}

// --- the skeletal follower ----------------------------------------------------------------

namespace {

std::string Follower(int type, float tx, float ty, float tz) {
  return std::string(kCreatureRes) +
         "world VKWorld 1\n  flags 0x12\n"
         "  child VKBrick 40\n    flags 0x12\n    prop VKBrick.mtx at " + F(tx) + " " + F(ty) + " " + F(tz) +
         "\n  end\n"
         "  child TRActor 20\n    flags 0x12\n    act JQVictimAutomoveAct 21\n      flags 0x2\n"
         "      prop JQVictimAutomoveAct.m_type int " + I(type) + "\n      prop JQVictimAutomoveAct.m_target id 40\n"
         "    end\n    child VKSkeletonModel 22\n      flags 0x12\n"
         "      prop VKModel.m_3dModelID resource GMDL \"victim\" \"\"\n"
         "      prop VKSkeletonModel.m_idSkel resource SKEL \"victim\" \"\"\n    end\n  end\nend\n";
}

}  // namespace

// A rider on a still target sits on it with speed 0, no turn rates and the
// slowest swim cycle (0.2 keys a frame); a swimmer closes in on its target.
TEST_F(Game, VictimFollowerRidesAndSwims) {
  Play(Follower(1, 3, 4, 5));
  Frame();
  auto *a = Obj<JQVictimAutomoveAct>(21);
  auto *o = Obj<TRActor>(20);
  Frame();
  const float t0 = a->m_rTime;
  Frame();
  EXPECT_FLOAT_EQ(o->m_Pos.x, 3.0f);
  EXPECT_FLOAT_EQ(o->m_Pos.z, 5.0f);
  EXPECT_EQ(o->m_Speed, 0.0f);
  EXPECT_EQ(o->m_roty, 0.0f);
  EXPECT_EQ(o->m_rotx, 0.0f);
  EXPECT_NEAR(a->m_rTime - t0, 0.2f, 1e-5f);
  vkGame.Stop();

  Play(Follower(0, 0, 0, 30));
  Frame();
  o = Obj<TRActor>(20);
  for (int i = 0; i < 400; i++) Frame();
  EXPECT_LT((o->m_Pos - VKVect{0, 0, 30, 0}).GetLength(), 6.0f);
  EXPECT_LE(o->m_Speed, 0.4f + 1e-5f);
}

}  // namespace victim_test
}  // namespace
