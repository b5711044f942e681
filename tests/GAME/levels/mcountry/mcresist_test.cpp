// The resistance characters: the property table, the first state of each
// behaviour, the fish receiver's right and wrong fish, the foreign power
// sonar, the charge, the talk from afar through the talk camera and from
// near by the approach, and the chirp while another character speaks.
#include "GAME/levels/mcountry/mcresist.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "GAME/core/gamemsg.h"
#include "GAME/core/gamestate.h"
#include "GAME/core/trutil.h"
#include "GAME/core/xqtask.h"
#include "GAME/gametest.h"
#include "GAME/player/ctrl.h"
#include "GAME/player/player.h"
#include "VK/vkcamera.h"
#include "VK/vkgame.h"
#include "VK/vkobjwiz.h"
#include "VK/vkprim.h"
#include "mclevel.h"
#include "support/testutil.h"

namespace {
namespace mcresist_test {

using namespace mclevel;

// The character's primitives: a body sphere (attack 0, sensed as 0x3000;
// its collisions reported to the act 21) and the mouth.
const char kPrims[] =
    "    prim VKPrimSphere\n      prop VKPrim.m_AttackGroup int 0\n      prop VKPrim.m_SensorGroup int 0x3000\n"
    "      prop VKPrim.m_Handler id 21\n      prop VKPrimSphere.r real 1\n    end\n"
    "    prim VKPrimSphere\n      prop VKPrim.m_AttackGroup int 0\n      prop VKPrim.m_SensorGroup int 0\n"
    "      prop VKPrimSphere.r real 0.5\n    end\n";

std::string Resist(int kind, float x, float y, float z, const std::string &props = "",
                   const std::string &flags = "0x12") {
  return Character("JQResistAct", 20, x, y, z, "      prop JQResistAct.m_subtype int " + I(kind) + "\n" + props,
                   kPrims, flags);
}

// A fish brick 60 whose sphere attacks in `group`.
std::string Fish(int group) {
  return "  child VKBrick 60\n    flags 0x12\n    prop VKBrick.mtx at 3 0 0\n    prim VKPrimSphere\n"
         "      prop VKPrim.m_AttackGroup int " + I(group) + "\n      prop VKPrimSphere.r real 1\n    end\n  end\n";
}

// The shooter brick 30 and the talk camera 31.
const char kExtras[] =
    "  child VKBrick 30\n    flags 0x12\n  end\n"
    "  child VKCamera 31\n    flags 0x12\n    prop VKBrick.mtx at 0 0 -5\n    prop VKCamera.m_nRatio int 0\n  end\n";

class McResists : public McTraced {
 protected:
  JQResistAct *R() { return Obj<JQResistAct>(21); }
  TRActor *B() { return Obj<TRActor>(20); }
  void Start(const std::string &children, int stage = 11) {
    Play(World(Tasks() + Dialog() + children, stage));
    Frames(2);
  }
  // A fish touching the character (the fish attacks, the character senses).
  void FishTouch() {
    VKColiInfo info;
    info.attack.brick = Obj<VKBrick>(60);
    info.attack.prim = Obj<VKBrick>(60)->GetFirstPrim();
    info.sensor.brick = B();
    info.sensor.prim = B()->GetFirstPrim();
    R()->OnAutoCollision(&info, 2);
  }
  int32_t Attack(VKBrick *b, int n) {
    VKPrim *p = b->GetFirstPrim();
    for (; p && n > 0; n--) p = p->GetNext();
    return p ? (int32_t)p->m_AttackGroup : -1;
  }
  int Sonar(int type, VKBrick *shooter) { return SonarTo(B(), type, shooter); }
};

// Descriptors in order, their kinds, which are copied, and the defaults.
TEST_F(Game, ResistanceRegistersItsPropertiesInOrder) {
  struct Want {
    const char *name, *kind;
    bool copied;
  } wants[] = {
      {"m_subtype", "VKPropIntList", true}, {"m_maxspeed", "VKPropReal", true},  {"m_maxford", "VKPropAngle", true},
      {"m_path", "VKPropID", true},         {"m_sonaract", "VKPropID", false},   {"m_kerultime", "VKPropInt", false},
      {"m_cam", "VKPropID", false},         {"m_downturn", "VKPropInt", false},  {"m_upturn", "VKPropInt", false},
      {"m_sideturn", "VKPropInt", false},   {"m_dialact", "VKPropInt", true},    {"m_target", "VKPropID", false},
      {"m_range", "VKPropReal", false},     {"m_attpos", "VKPropVect", false},   {"m_door", "VKPropID", false},
      {"m_path2", "VKPropID", false},       {"m_cam2", "VKPropID", false},       {"m_moviecam", "VKPropID", false},
  };
  std::vector<VKPropInfo *> order = PropsOf(&JQResistActFactoryInstance);
  ASSERT_EQ(order.size(), std::size(wants));
  for (size_t i = 0; i < order.size(); i++) {
    EXPECT_EQ(order[i]->m_szName, std::string(wants[i].name));
    EXPECT_EQ(order[i]->m_pPropClass->GetClassName(), std::string(wants[i].kind)) << wants[i].name;
    EXPECT_EQ(order[i]->m_Inst != nullptr, wants[i].copied) << wants[i].name;
  }
  EXPECT_STREQ(JQResistActFactoryInstance.GetBase()->GetClassName(), "VKSkeletonAnim");
  EXPECT_STREQ(JQResistActFactoryInstance.GetOwner()->GetClassName(), "TRActor");
  JQResistActProps t;
  EXPECT_FLOAT_EQ(t.m_maxspeed, 0.2f);
  EXPECT_FLOAT_EQ(t.m_maxford, 0.0349066f);
  EXPECT_EQ((int)t.m_downturn, 66);
  EXPECT_EQ((int)t.m_upturn, 65);
  EXPECT_EQ((int)t.m_sideturn, 67);
  EXPECT_EQ((int)t.m_kerultime, 0);
  EXPECT_FLOAT_EQ(t.m_range, 0.0f);
  EXPECT_EQ(t.m_prpflags, 0);
}

// Each behaviour's first state and flags, the swim clip and the owner's
// limits; a raider whose raid is marked in the template talks no more.
TEST_F(McResists, EachBehaviourStartsInItsState) {
  struct Case {
    int kind, state, flags;
    bool raided;
  } cases[] = {{0, 9, 0x2, false}, {1, 14, 0, false}, {2, 16, 0x2, false}, {3, 19, 0, false},
               {3, 19, 0x1, true}, {4, 9, 0, false},  {5, 26, 0x2, false}};
  for (const Case &c : cases) {
    Play(World(Tasks() + Dialog() + State() + Player(0, 0, 300) + Resist(c.kind, 0, -10, 0)));
    if (c.raided) {
      auto *t = static_cast<JQResistActProps *>(Obj<VKAct>(21)->GetProps());
      t->m_prpflags = JQR_RAIDED;
    }
    Frame();
    ASSERT_NE(R(), nullptr);
    EXPECT_EQ(R()->m_state, c.state) << c.kind;
    EXPECT_EQ(R()->m_resflags & ~JQR_ASLEEP, c.flags) << c.kind;
    EXPECT_EQ(R()->m_anim, 0);
    EXPECT_EQ((int32_t)R()->m_nFirst, 1);
    EXPECT_EQ((int32_t)R()->m_nLast, 32);
    EXPECT_FLOAT_EQ(B()->m_SpeedMin, -0.2f);
    EXPECT_FLOAT_EQ(R()->m_move.m_forcelass, c.kind == 1 ? 0.95f : 0.99f);
    vkGame.Stop();
  }
}

// The fish receiver: the right fish gives task 4, dialogue +6, bit 0x1000
// and state 27 with the mouth armed, and disarms both groups; then it swims
// to the fish for 90 frames and talks.
TEST_F(McResists, RightFishCompletesTheTask) {
  Start(State() + Player(0, 0, 300) + Resist(5, 0, -10, 0, "      prop JQResistAct.m_dialact int 3\n") + Fish(0x2004));
  ASSERT_EQ(R()->m_state, 26);
  FishTouch();
  EXPECT_TRUE(TaskDone(4));
  EXPECT_TRUE(Has("dialogue 16 (level 6) -> "));
  EXPECT_EQ((int32_t)gamestatep->m_flags, 0x1000);
  EXPECT_EQ(R()->m_state, 27);
  EXPECT_EQ(Attack(B(), 1), 0x80000);
  EXPECT_EQ(Attack(Obj<VKBrick>(60), 0), 0x4);
  EXPECT_EQ((int32_t)B()->GetFirstPrim()->m_SensorGroup, 0x1000);
  EXPECT_EQ(R()->m_resflags & JQR_NOAVOID, 0);
  EXPECT_FLOAT_EQ(R()->m_targetvec.x, 3.0f);
  // A second touch in state 27 does nothing.
  FishTouch();
  EXPECT_EQ(Count("(level 6)"), 1);
  Frames(90);
  EXPECT_EQ(Attack(B(), 1), 0);
  // The player is far away: the talk starts at once.
  EXPECT_EQ(R()->m_state, 8);
  EXPECT_EQ(R()->m_sonaroldstate, 26);
  EXPECT_TRUE(Has("JQResistAct 21 talks as actor 3 -> "));
  EXPECT_TRUE((int32_t)gamestatep->m_flags & 0x400000);
}

// A wrong fish: dialogue +7 before the sonar lesson only; only the fish's
// group is cleared.
TEST_F(McResists, WrongFishBeforeAndAfterTheLesson) {
  for (int32_t word : {0, 0x40}) {
    trace.clear();
    Start(State("    prop JQGameState.m_flags int " + I(word) + "\n") + Player(0, 0, 300) + Resist(5, 0, -10, 0) +
          Fish(0x1000));
    FishTouch();
    EXPECT_EQ(Has("(level 7)"), word == 0) << word;
    EXPECT_FALSE(TaskDone(4));
    EXPECT_EQ(R()->m_state, 27);
    EXPECT_EQ(Attack(Obj<VKBrick>(60), 0), 0);
    EXPECT_EQ((int32_t)B()->GetFirstPrim()->m_SensorGroup, 0x3000);
    vkGame.Stop();
  }
}

// A power sonar of another shooter ends everything: state 15 for good,
// message 9 to the shooter; the player's power sonar starts a talk
// instead.
TEST_F(McResists, ForeignPowerSonarMakesItGiveUp) {
  Start(State() + Player(0, 0, 300) + Resist(5, 0, -10, 0) + kExtras);
  EXPECT_EQ(Sonar(1, Obj<VKBrick>(30)), 0);
  EXPECT_EQ(R()->m_state, 15);
  EXPECT_TRUE(R()->m_resflags & JQR_NOTALK);
  EXPECT_TRUE(Has(" 9 to 30 by ")) << Lines();
  Frames(30);
  EXPECT_EQ(R()->m_state, 15);
  EXPECT_FLOAT_EQ(B()->m_roty, 0.349066f);

  vkGame.Stop();
  Start(State() + Player(0, 0, 300) + Resist(4, 0, -10, 0) + kExtras);
  EXPECT_EQ(Sonar(1, trZuvo), 0);
  EXPECT_EQ(R()->m_state, 8);
}

// A talk ended by a foreign power sonar: the driver is stopped, the player
// and the camera are given back and the speaking bit is cleared.
TEST_F(McResists, ForeignPowerSonarEndsATalk) {
  Start(State() + Player(0, 0, 300) +
        Resist(4, 0, -10, 0, "      prop JQResistAct.m_cam2 id 31\n      prop JQResistAct.m_dialact int 2\n") +
        kExtras);
  Sonar(2, trZuvo);
  ASSERT_EQ(R()->m_state, 8);
  EXPECT_EQ((int32_t)Obj<VKCamera>(31)->m_nRatio, 1);
  Sonar(1, Obj<VKBrick>(30));
  EXPECT_EQ(R()->m_state, 15);
  EXPECT_EQ(dlgactptr->stopdialog, 1);
  EXPECT_EQ((int32_t)Obj<VKCamera>(31)->m_nRatio, 0);
  EXPECT_EQ((int32_t)gamestatep->m_flags & 0x400000, 0);
  EXPECT_TRUE(Has("'CTL1' to 10"));
}

// A talk from afar: the talk camera placed relative to the character, the
// player stopped; at its end the player and camera are given back and a
// talker returns to its wander.
TEST_F(McResists, TalkFromAfarThroughTheCamera) {
  Start(State() + Player(0, 0, 300) +
        Resist(4, 0, -10, 0, "      prop JQResistAct.m_cam2 id 31\n      prop JQResistAct.m_dialact int 2\n") +
        kExtras);
  EXPECT_EQ(Sonar(2, trZuvo), 0);
  EXPECT_EQ(R()->m_state, 8);
  EXPECT_EQ(R()->m_sonaroldstate, 9);
  auto *cam = Obj<VKCamera>(31);
  EXPECT_EQ((int32_t)cam->m_nRatio, 1);
  EXPECT_FLOAT_EQ(gamestatep->m_camold.t.z, -5.0f);
  EXPECT_NEAR(cam->mtx.m_Value.t.y, B()->mtx.m_Value.t.y, 0.5f);
  for (const char *code : {"'STOP' to 10", "'CTL0' to 10", "'AIN0' to 10", " 17 to 10"})
    EXPECT_TRUE(Has(code)) << code;
  EXPECT_TRUE(R()->m_resflags & JQR_NOAVOID);
  // Another character's sonar hit while this one speaks only chirps.
  Sonar(2, trZuvo);
  EXPECT_EQ(R()->m_state, 8);
  Frames(10);
  EXPECT_EQ(R()->m_state, 9);
  EXPECT_EQ((int32_t)cam->m_nRatio, 0);
  EXPECT_FLOAT_EQ(cam->mtx.m_Value.t.z, -5.0f);
  EXPECT_EQ((int32_t)gamestatep->m_flags & 0x400000, 0);
  EXPECT_TRUE(Has("'CTL1' to 10"));
  EXPECT_TRUE(Has("'AIN1' to 10"));
  EXPECT_EQ(R()->m_resflags & JQR_NOAVOID, 0);
}

// From near by the character first swims to the player (state 6), then
// turns to it (7) and talks (8).
TEST_F(McResists, TalkFromNearApproachesFirst) {
  Start(State() + Player(0, 0, 10) + Resist(4, 0, 0, 0, "      prop JQResistAct.m_dialact int 2\n"));
  Sonar(2, trZuvo);
  EXPECT_EQ(R()->m_state, 6);
  EXPECT_TRUE((int32_t)gamestatep->m_flags & 0x400000);
  int frames = 0;
  while (R()->m_state != 8 && frames < 320) {
    Frame();
    frames++;
  }
  EXPECT_EQ(R()->m_state, 8);
  EXPECT_TRUE(Has(" 18 to 10 by "));
  EXPECT_TRUE(Has("JQResistAct 21 talks as actor 2 -> "));
  // Bit 0x400000 while another speaks: a second character's sonar only chirps.
}

// The talk's start by distance: a player farther than 40 (squared 1600)
// talks from afar at once (state 8), one at 40 or nearer is first
// approached (state 6).
TEST_F(McResists, TalkDistanceEdge) {
  struct Case {
    float d;
    int state;
  } cases[] = {{39.9f, 6}, {40.1f, 8}, {60.0f, 8}, {5.0f, 6}};
  for (const Case &c : cases) {
    Start(State() + Player(0, 0, 300) + Resist(4, 0, 0, 0, "      prop JQResistAct.m_dialact int 2\n"));
    const VKMatrix &w = B()->GetAbsMatrix();
    VKBrick *p = Obj<VKBrick>(10);
    p->mtx.m_Value.t = VKVect{w.t.x, w.t.y, w.t.z + c.d, 1};
    p->InvalidatePos(0);
    Sonar(2, trZuvo);
    EXPECT_EQ(R()->m_state, c.state) << c.d;
    vkGame.Stop();
  }
}

// While the speaking bit is set a sonar only chirps; a charge costs 40 and
// spins the character for its pain time, pushed by twice the charge; the
// fish receiver ignores charges; a talking one answers 1 and takes nothing.
TEST_F(McResists, ChargeAndBusySonar) {
  Start(State("    prop JQGameState.m_flags int 0x400000\n") + Player(0, 0, 300) + Resist(4, 0, -10, 0));
  Sonar(2, trZuvo);
  EXPECT_EQ(R()->m_state, 9);
  EXPECT_EQ(TRSendCharge(B(), VKVect{1, 0, 0, 0}, trZuvo, B()), 1);
  EXPECT_EQ((int32_t)B()->m_health, 60);
  EXPECT_EQ(R()->m_state, 10);
  EXPECT_EQ(R()->m_statebefpain, 9);
  EXPECT_FLOAT_EQ(R()->m_move.m_force.x, 2.0f);
  Frames(13);
  EXPECT_EQ(R()->m_state, 9);
  vkGame.Stop();

  Start(State() + Player(0, 0, 300) + Resist(5, 0, -10, 0));
  EXPECT_EQ(TRSendCharge(B(), VKVect{1, 0, 0, 0}, trZuvo, B()), 0);
  EXPECT_EQ((int32_t)B()->m_health, 100);
  vkGame.Stop();

  Start(State() + Player(0, 0, 300) + Resist(4, 0, -10, 0));
  Sonar(2, trZuvo);
  ASSERT_EQ(R()->m_state, 8);
  EXPECT_EQ(TRSendCharge(B(), VKVect{1, 0, 0, 0}, trZuvo, B()), 1);
  EXPECT_EQ((int32_t)B()->m_health, 100);
}

// A teacher whose second path is missing goes home to wander, traced.
TEST_F(McResists, MissingPathSendsItHome) {
  Start(State("    prop JQGameState.m_flags int 0x1000\n") + Player(0, 0, 300) + Resist(0, 0, -10, 0));
  Sonar(2, trZuvo);
  ASSERT_EQ(R()->m_state, 8);
  Frames(8);
  EXPECT_TRUE(Has("(level 10)"));
  EXPECT_TRUE(Has("JQResistAct 21: no path: home"));
  EXPECT_EQ(R()->m_state, 13);
}

// The lesson walk along "m_path": a demonstration pulse at each point but
// the last, then state 11 at home there with dialogue +12; a one-point
// path ends at its first arrival without a pulse. A restore while the
// player lacks the sonar sends the teacher back along the path, to state
// 12 with dialogue +11 at its start.
TEST_F(McResists, LessonWalkAndTheWayBack) {
  struct Case {
    std::string points;
    int pulses;
  } cases[] = {{"0 -10 3 0 -10 6 0 -10 9", 2}, {"0 -10 3", 0}};
  for (const Case &c : cases) {
    trace.clear();
    Start(State() + Player(0, 0, 300) + Resist(0, 0, -10, 0, "      prop JQResistAct.m_path id 35\n") +
          "  child VKPath 35\n    flags 0x12\n    prop VKPath.m_Points vects " + c.points + "\n  end\n");
    R()->SetState(4);
    R()->m_point = 0;
    B()->m_SpeedMax = 0.2f;
    int frames = 0;
    while (R()->m_state != 11 && frames < 600) {
      Frame();
      frames++;
    }
    ASSERT_EQ(R()->m_state, 11) << c.points;
    EXPECT_EQ(Count("JQResistAct 21 pulse at point"), c.pulses) << c.points;
    EXPECT_TRUE(Has("dialogue 22 (level 12) -> "));
    EXPECT_FLOAT_EQ(B()->m_SpeedMax, 0.1f);
    EXPECT_NEAR(R()->m_move.m_base.z, c.pulses == 2 ? 9.0f : 3.0f, 3.1f);

    R()->OnRestore(0);
    EXPECT_TRUE(R()->m_resflags & JQR_BACKWARD);
    Frame();
    EXPECT_EQ(R()->m_point, c.pulses);
    EXPECT_TRUE(R()->m_resflags & JQR_NOTALK);
    frames = 0;
    while (R()->m_state != 12 && frames < 600) {
      Frame();
      frames++;
    }
    EXPECT_EQ(R()->m_state, 12) << c.points;
    EXPECT_TRUE(Has("dialogue 21 (level 11) -> "));
    EXPECT_EQ(R()->m_resflags & JQR_NOTALK, 0);
    vkGame.Stop();
  }
}

// The raider: once the alarm has begun its talk leads the raid (task 10,
// the mark in the template, the player stopped, the movie camera on): to
// the door, to the approach point, to the target, the strike (the first
// act of the target switched on once, attack group 0x810; the one bite of
// the lunge, pushing and hurting the target once, clears 0x10 and the
// window stays at 0x800 until it closes), back
// through the door and home, the player and the camera given back. After
// that a sonar only chirps.
TEST_F(McResists, RaiderLeadsTheRaidOnce) {
  const std::string props = "      prop JQResistAct.m_target id 37\n      prop JQResistAct.m_door id 36\n"
                            "      prop JQResistAct.m_range real 2\n      prop JQResistAct.m_attpos vect 0 0 -3\n"
                            "      prop JQResistAct.m_moviecam id 31\n      prop JQResistAct.m_dialact int 2\n";
  Start(State("    prop JQGameState.m_flags int 0x201\n") + Player(0, 0, 300) + Resist(3, 0, -10, 0, props, "0x812") +
        kExtras + "  child VKBrick 36\n    flags 0x12\n    prop VKBrick.mtx at 0 -10 5\n  end\n"
        "  child TRActor 37\n    flags 0x812\n    prop VKBrick.mtx at 0 -10 10\n"
        "    prim VKPrimSphere\n      prop VKPrim.m_SensorGroup int 0x10\n      prop VKPrimSphere.r real 1.5\n"
        "    end\n    act TRTestMark 38\n      flags 0x0\n    end\n  end\n");
  Sonar(2, trZuvo);
  ASSERT_EQ(R()->m_state, 8);
  Frames(8);
  EXPECT_TRUE(TaskDone(10));
  EXPECT_EQ(R()->T().m_prpflags, JQR_RAIDED);
  EXPECT_TRUE(Has("JQResistAct 21 m_state 8 -> 20"));
  EXPECT_EQ((int32_t)Obj<VKCamera>(31)->m_nRatio, 1);
  std::vector<int32_t> groups;
  int frames = 0;
  while (R()->m_state != 19 && frames < 1500) {
    Frame();
    frames++;
    const int32_t g = Attack(B(), 0);
    if (groups.empty() || groups.back() != g) groups.push_back(g);
  }
  ASSERT_EQ(R()->m_state, 19);
  for (const char *step : {"m_state 20 -> 21", "m_state 21 -> 22", "m_state 22 -> 23", "m_state 23 -> 24",
                           "m_state 24 -> 25", "m_state 25 -> 19"})
    EXPECT_TRUE(Has(step)) << step;
  // Armed with 0x810 and bitten in the same frame: 0x800 is left open.
  EXPECT_EQ(groups, (std::vector<int32_t>{0, 0x800, 0}));
  EXPECT_EQ(Count("mark 38 in frame"), 1);
  EXPECT_EQ(Count("'DAMG' to 37"), 1);
  EXPECT_EQ((int32_t)Obj<VKCamera>(31)->m_nRatio, 0);
  EXPECT_GE(Count("'CTL1' to 10"), 2);
  EXPECT_EQ(R()->m_anim, 0);
  // The raid is done: a sonar only chirps.
  Sonar(2, trZuvo);
  EXPECT_EQ(R()->m_state, 19);
}

// A raider before the fish changer is reached (or while the alarm runs)
// only chirps.
TEST_F(McResists, RaiderChirpsBeforeItsTime) {
  for (const std::string &st : {std::string("    prop JQGameState.m_flags int 0\n"),
                                std::string("    prop JQGameState.m_flags int 0x800\n"
                                            "    prop JQGameState.m_alert int 1\n")}) {
    // No stage script: it would end an alarm without sharks at once.
    Start(State(st, "", false) + Player(0, 0, 300) + Resist(3, 0, -10, 0));
    Sonar(2, trZuvo);
    EXPECT_EQ(R()->m_state, 19) << st;
    EXPECT_EQ((int32_t)gamestatep->m_flags & 0x400000, 0);
    vkGame.Stop();
  }
}
// The surface of the shared tail: on stage 11 the height of the first
// "m_air" object keeps the character below it; on another stage the
// water level (none here) leaves it where it swims. A shark keeps below
// "m_air" on any stage.
TEST_F(McResists, SurfaceFromTheAirListOnStageEleven) {
  const std::string air = "  child VKBrick 33\n    flags 0x12\n    prop VKBrick.mtx at 0 -5 0\n  end\n";
  for (int stage : {11, 12}) {
    Start(State("    prop JQGameState.m_air ints 33\n") + Player(0, 0, 300) + Resist(4, 0, 0, 0) +
              Character("JQSharkAct", 40, 20, 0, 0) + air,
          stage);
    EXPECT_EQ(B()->m_Pos.y <= -5.0f + 1e-4f, stage == 11) << stage << " " << B()->m_Pos.y;
    EXPECT_LE(Obj<TRActor>(40)->m_Pos.y, -5.0f + 1e-4f) << stage;
    vkGame.Stop();
  }
}

}  // namespace mcresist_test
}  // namespace
