// The shark trap set piece: the player's way through the passage boxes,
// the song's ping that starts the chase (and the handler's class check),
// the chase led through the passage into the trap and out of the far end,
// the swallow and its messages, charges that hurt only with extra strength
// down to the death and the reward, the collected reward that removes the
// set piece, and what it refuses.
#include <gtest/gtest.h>

#include <string>

#include "GAME/core/gamemsg.h"
#include "GAME/core/trutil.h"
#include "GAME/creatures/sharktrp.h"
#include "GAME/gametest.h"
#include "GAME/player/ctrl.h"
#include "GAME/player/player.h"
#include "GAME/tracelines.h"
#include "VK/vkgame.h"
#include "VK/vkprim.h"
#include "VK/vksstor.h"
#include "support/testutil.h"

namespace {
namespace sharktrap_test {

namespace {

std::string N(float v) { return std::to_string(v); }
std::string I(int v) { return std::to_string(v); }

struct Bay {
  float sx = -10, sz = 0;           // the big shark 20 (act 21, body 22) at height -10
  float px = 0, py = -10, pz = 25;  // the stand-in player 10/11 (in the north box)
  std::string trapProps;            // more properties of the trap act
  std::string playerProps;
  int keys = 0;                     // skeleton keys (0: the whole dolphin skeleton)
  bool boxes = true;                // the trigger boxes named
  std::string bodyAt = "0 0 0";     // the body's place on the shark brick
  std::string extra;                // more bricks of the world
};

std::string Prop(const std::string &name, const std::string &value) {
  return "      prop SharkTrap." + name + " " + value + "\n";
}

// The trap brick 31 and the middle box 33 at (0, -10, 0), the north box and
// area 32 at z 25, the south box and area 34 at z -25 (sectors of +-10);
// the reward template 40.
std::string BayLevel(const Bay &c) {
  std::string skel = "skeleton shark dolphin";
  if (c.keys) skel += " keys " + I(c.keys);
  std::string props = Prop("TrapID", "id 31") + Prop("Area_North", "id 32") + Prop("Area_South", "id 34") +
                      Prop("MaxSpeed", "real 0.5") + Prop("MinSpeed", "real 0.1") + Prop("Accelerate", "real 0.1") +
                      Prop("TrapTime", "int 20") + Prop("CBForw", "real 2") + Prop("CBSize", "real 1") +
                      Prop("m_Reward", "id 40");
  if (c.boxes) props += Prop("SW_North", "id 32") + Prop("SW_Midle", "id 33") + Prop("SW_South", "id 34");
  auto sector = [](int id, float z) {
    return "  child VKSector " + I(id) + "\n    flags 0x12\n    prop VKBrick.mtx at 0 -10 " + N(z) + "\n  end\n";
  };
  return "texture skin dolphin size 16 8\nmaterial dolphin texture skin\nmesh shark dolphin material dolphin\n" + skel +
         "\nworld VKWorld 1\n  flags 0x12\n"
         "  child TRActor 10\n    flags 0x12\n    prop VKBrick.mtx at " + N(c.px) + " " + N(c.py) + " " + N(c.pz) +
         "\n    act VKTestStandIn 11\n      flags 0x2\n      prop VKTestPlayer.m_ArgWords int 1\n" + c.playerProps +
         "    end\n  end\n"
         "  child TRActor 20\n    flags 0x12\n    prop VKBrick.mtx at " + N(c.sx) + " -10 " + N(c.sz) +
         "\n    act SharkTrap 21\n      flags 0x2\n" + props + c.trapProps + "    end\n"
         "    child VKSkeletonModel 22\n      flags 0x12\n      prop VKBrick.mtx at " + c.bodyAt + "\n"
         "      prop VKModel.m_3dModelID resource GMDL \"shark\" \"\"\n"
         "      prop VKSkeletonModel.m_idSkel resource SKEL \"shark\" \"\"\n"
         "      prim VKPrimSphere\n        prop VKPrim.m_AttackGroup int 0\n"
         "        prop VKPrim.m_SensorGroup int 0\n        prop VKPrimSphere.r real 0.5\n      end\n"
         "    end\n  end\n"
         "  child VKBrick 31\n    flags 0x12\n    prop VKBrick.mtx at 0 -10 0\n  end\n" +
         sector(32, 25) + sector(33, 0) + sector(34, -25) +
         "  child VKBrick 40\n    flags 0x10\n  end\n" + c.extra +
         "end\n";
}

class Trap : public TraceLinesGame {
 protected:
  SharkTrap *trap = nullptr;
  VKBrick *owner = nullptr;
  void Start(const Bay &c) {
    Play(BayLevel(c));
    Frame();
    trap = Obj<SharkTrap>(21);
    owner = Obj<VKBrick>(20);
    ASSERT_NE(trap, nullptr);
    trace = Take();
  }
  void PlayerAt(float x, float y, float z) {
    TRSetLocalPos(trZuvo, VKVect{x, y, z, 0});
    trZuvo->InvalidatePos(0);
  }
  // A sonar pulse of the player striking the brick.
  int32_t Ping(VKBrick *struck) {
    VKMatrix m;
    m.MakeIdentity();
    return TRSendSonar(owner, 1.0f, 0, trZuvo, struck, m);
  }
  void Touch(int32_t group) {
    VKColiInfo info;
    info.common_group = group;
    info.attack.handler = trZuvoAct;
    info.sensor.brick = Obj<VKBrick>(22);
    trap->OnAutoCollision(&info, 1);
  }
  // Runs until the state is s (at most n frames); whether it got there.
  bool RunTo(int32_t s, int n) {
    for (int i = 0; i < n && trap->state != s; i++) Frame();
    return trap->state == s;
  }
};

const char kSong[] = "      prop VKTestStandIn.m_SongsFriends int 4\n";

}  // namespace

// North box, middle, south box: 1, 2, 3; back into the middle 2; leaving a
// box sideways resets the way.
TEST_F(Trap, PassageTracking) {
  Start(Bay{});
  EXPECT_EQ(trap->m_ZuvoMove, 1);
  EXPECT_EQ(trap->m_ZuvoDir, 0);
  struct Step {
    float z;
    int move;
  } steps[] = {{0, 2}, {-25, 3}, {0, 2}, {25, 1}, {60, 0}, {-25, 1}};
  for (const Step &s : steps) {
    PlayerAt(0, -10, s.z);
    Frame();
    EXPECT_EQ(trap->m_ZuvoMove, s.move) << s.z;
  }
  EXPECT_EQ(trap->m_ZuvoDir, 1);  // entered from the south
}

// The obstacle probe runs from the body: with the body 5 ahead on the
// shark's brick, a wall 2 ahead of the body (7 ahead of the brick, out of
// the brick's reach of 2) makes the guarding shark turn away.
TEST_F(Trap, ObstacleProbeRunsFromTheBody) {
  Bay c;
  c.bodyAt = "0 0 5";
  c.extra = "  child VKBrick 50\n    flags 0x12\n    prop VKBrick.mtx at 0 -500 0\n"
            "    prim VKPrimSphere\n      prop VKPrim.m_SensorGroup int 1\n      prop VKPrimSphere.r real 1.5\n"
            "    end\n  end\n";
  Start(c);
  ASSERT_EQ(trap->state, SharkTrap::GUARD);
  VKBrick *wall = Obj<VKBrick>(50);
  for (int on : {0, 1}) {
    SCOPED_TRACE(on);
    const VKMatrix &m = Obj<VKBrick>(22)->GetAbsMatrix();
    const VKVect at = on ? VKVect{m.t.x + 2 * m.vz.x, m.t.y + 2 * m.vz.y, m.t.z + 2 * m.vz.z, 0}
                         : VKVect{0, -500, 0, 0};
    TRSetLocalPos(wall, at);
    wall->InvalidatePos(0);
    trap->alter = 0;
    Frame();
    EXPECT_EQ(trap->alter, on);
  }
}

// Without the song a ping does nothing; with it the guarding shark chases
// in its next step. A struck brick whose parent carries no trap is ignored.
TEST_F(Trap, SongPingStartsTheChase) {
  Start(Bay{});
  EXPECT_EQ(Ping(Obj<VKBrick>(22)), 0);
  Frame();
  EXPECT_EQ(trap->state, SharkTrap::GUARD);
  trZuvoAct->m_SongsFriends = 4;
  EXPECT_EQ(Ping(Obj<VKBrick>(10)), 0);  // the player's own brick: no trap above it
  EXPECT_EQ(trap->sonatt, 0);
  EXPECT_EQ(TRSend(owner, TRMSG_DAMG), -1);
  EXPECT_EQ(Ping(Obj<VKBrick>(22)), 0);
  EXPECT_EQ(trap->sonatt, 1);
  Frame();
  EXPECT_EQ(trap->state, SharkTrap::CHASE);
  EXPECT_EQ(trap->sonatt, 0);
}

// A guard once pinged (m_Sonared) attacks when the squared distance is
// below SenseDistance (strict), doubled with extra strength, only with
// its attack pause (catt, counted down first) run out and the player in
// control.
TEST_F(Trap, GuardAttacksWithinTheSenseDistance) {
  struct Row {
    float dx;  // the player's offset from the shark along x
    int strength, catt;
    bool control, attacks;
  } rows[] = {
      {10.0f, 0, 0, true, false}, {9.9f, 0, 0, true, true},  {14.1f, 0, 0, true, false}, {14.1f, 1, 0, true, true},
      {14.2f, 1, 0, true, false}, {5.0f, 0, 2, true, false}, {5.0f, 0, 1, true, true},
      {5.0f, 0, 0, false, false},
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(std::to_string(r.dx) + " strength " + std::to_string(r.strength) + " catt " + std::to_string(r.catt));
    Bay c;
    c.trapProps = Prop("SenseDistance", "real 100");
    if (&r == rows) {
      Start(c);
    } else {
      PlayNext(BayLevel(c));
      Frame();
      trap = Obj<SharkTrap>(21);
      owner = Obj<VKBrick>(20);
    }
    trap->state = SharkTrap::GUARD;
    trap->m_Sonared = 1;
    trap->catt = r.catt;
    trZuvoAct->m_ExtraStrength = r.strength;
    if (!r.control) trZuvoAct->m_flags &= ~(uint64_t)DF_CONTROLLABLE;
    PlayerAt(trap->trans.x + r.dx, trap->trans.y, trap->trans.z);
    Frame();
    EXPECT_EQ(trap->state, r.attacks ? SharkTrap::CHASE : SharkTrap::GUARD);
  }
}

// Led north -> middle: the chasing shark enters the passage (4), swims into
// the trap (6), is caught (3), leaves by the far end (7) and guards again.
TEST_F(Trap, LedThroughThePassage) {
  Bay c;
  c.playerProps = kSong;
  Start(c);
  Ping(Obj<VKBrick>(22));
  Frame();
  ASSERT_EQ(trap->state, SharkTrap::CHASE);
  PlayerAt(0, -10, 0);
  ASSERT_TRUE(RunTo(SharkTrap::ENTER_N, 5));
  EXPECT_EQ(trap->primdel, 1);
  PlayerAt(0, -10, 60);  // out of the way
  ASSERT_TRUE(RunTo(SharkTrap::INTO_TRAP, 200));
  ASSERT_TRUE(RunTo(SharkTrap::CAUGHT, 200));
  ASSERT_TRUE(RunTo(SharkTrap::LEAVE, 40));
  ASSERT_TRUE(RunTo(SharkTrap::GUARD, 200));
  for (const char *s : {"state 1 -> 2", "state 2 -> 4", "state 4 -> 6", "state 6 -> 3", "state 3 -> 7",
                        "state 7 -> 8", "state 8 -> 1"})
    EXPECT_TRUE(Has(std::string("SharkTrap 21 ") + s)) << s;
}

// A swallow: 'STOP', 'CTL0', 17; then 'CTL1' and 'DAMG' 2 a frame while the
// count runs 10 to 50, and 100000 after.
TEST_F(Trap, SwallowsThePlayer) {
  Bay c;
  c.playerProps = kSong;
  c.px = -7;
  c.pz = 0;
  Start(c);
  Ping(Obj<VKBrick>(22));
  Frame();
  ASSERT_EQ(trap->state, SharkTrap::CHASE);
  Touch(0x10);
  EXPECT_EQ(trap->bekap, 1);
  Frame();
  EXPECT_EQ(trap->bekapta, 1);
  const std::string l = Lines();
  const size_t stop = l.find("player message 'STOP'"), ctl0 = l.find("player message 'CTL0'"),
               lvl = l.find("player message 17");
  ASSERT_NE(stop, std::string::npos);
  EXPECT_LT(stop, ctl0);
  EXPECT_LT(ctl0, lvl);
  EXPECT_TRUE(Has("SharkTrap 21 swallows the player"));
  Run(60);
  EXPECT_EQ(Count("player message 'DAMG' args 2 ("), 41);
  EXPECT_EQ(Count("player message 'DAMG' args 100000 ("), 60 - 49);
  EXPECT_EQ(Count("player message 'CTL1'"), 60 - 8);
  EXPECT_EQ(trap->state, SharkTrap::CHASE);
}

// Charges hurt only with extra strength; 30 of them kill the shark: the
// songs word gains 0x4000000, the reward goes on, the brick goes.
TEST_F(Trap, ExtraStrengthChargesKill) {
  Bay c;
  c.trapProps = Prop("m_ChargeIgnore", "int 2");
  Start(c);
  Touch(0x80000);
  EXPECT_EQ((int32_t)trap->Health, 30);
  trZuvoAct->m_ExtraStrength = 1;
  for (int i = 0; i < 30; i++) {
    Touch(0x80000);
    Touch(0x80000);  // within the immunity
    Run(3);
  }
  EXPECT_EQ((int32_t)trap->Health, 0);
  Run(120);
  EXPECT_TRUE(Has("SharkTrap 21 dies"));
  EXPECT_TRUE(trZuvoAct->m_SongsFriends & 0x4000000);
  EXPECT_TRUE(vkGame.GetMapObj(40)->IsOnFlag(VKF_ACTIVE));
  Frame();
  EXPECT_EQ(Obj<VKBrick>(20), nullptr);
}

// A reward collected before removes the set piece at once.
TEST_F(Trap, CollectedRewardRemovesIt) {
  uint8_t bits[32] = {};
  bits[1] = 2;
  vkStorage.Backup("GeneralReward", 2, 32, bits);
  Play(BayLevel(Bay{}));
  Frame();
  Frame();
  EXPECT_TRUE(Has("SharkTrap 21: reward collected, removed"));
  EXPECT_EQ(Obj<VKBrick>(20), nullptr);
  vkStorage.Delete("GeneralReward");
}

// No trigger boxes, a short skeleton, a period below 2.
TEST_F(Trap, BadDataRefusedOrClamped) {
  struct Case {
    bool boxes;
    int keys;
    std::string props, line;
  } cases[] = {
      {false, 0, "", "SharkTrap 21: a trigger box (\"SW_North\", \"SW_Midle\", \"SW_South\") names no brick: deactivated"},
      {true, 23, "", "SharkTrap 21: skeleton with fewer than 24 keys: deactivated"},
      {true, 0, Prop("m_VibrationPeriod", "int 1"), "SharkTrap 21: m_VibrationPeriod 1 taken as 2"},
  };
  int run = 0;
  for (const Case &k : cases) {
    Bay c;
    c.boxes = k.boxes;
    c.keys = k.keys;
    c.trapProps = k.props;
    if (run++ == 0)
      Play(BayLevel(c));
    else
      PlayNext(BayLevel(c));
    Frame();
    EXPECT_TRUE(Has(k.line)) << k.line;
  }
}

}  // namespace sharktrap_test
}  // namespace
