// The shark trap set piece: the player's way through the passage boxes,
// the song's ping that starts the chase (and the handler's class check),
// the chase led through the passage into the trap and out of the far end,
// the swallow and its messages, charges that hurt only with extra strength
// down to the death and the reward, the collected reward that removes the
// set piece, and what it refuses.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "GAME/core/fxzq.h"
#include "GAME/core/gamemsg.h"
#include "GAME/core/trutil.h"
#include "GAME/core/xqtask.h"
#include "GAME/creatures/jqenemy.h"
#include "GAME/creatures/shark.h"
#include "GAME/creatures/sharktrp.h"
#include "GAME/fx/qvbubble.h"
#include "GAME/gametest.h"
#include "GAME/player/camera.h"
#include "GAME/player/ctrl.h"
#include "GAME/player/player.h"
#include "GAME/tracelines.h"
#include "VK/vkgame.h"
#include "VK/vkprim.h"
#include "VK/vkskel.h"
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
  float sy = -10;                   // the shark's height
  std::string playerPrim;           // a primitive of the player brick (then in automatic collision)
  std::string bodyFlags = "0x12";   // the body's flags (0x812: in automatic collision)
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
         "  child TRActor 10\n    flags " + std::string(c.playerPrim.empty() ? "0x12" : "0x812") +
         "\n    prop VKBrick.mtx at " + N(c.px) + " " + N(c.py) + " " + N(c.pz) + "\n" + c.playerPrim +
         "    act VKTestStandIn 11\n      flags 0x2\n      prop VKTestPlayer.m_ArgWords int 1\n" + c.playerProps +
         "    end\n  end\n"
         "  child TRActor 20\n    flags 0x12\n    prop VKBrick.mtx at " + N(c.sx) + " " + N(c.sy) + " " + N(c.sz) +
         "\n    act SharkTrap 21\n      flags 0x2\n" + props + c.trapProps + "    end\n"
         "    child VKSkeletonModel 22\n      flags " + c.bodyFlags + "\n      prop VKBrick.mtx at " + c.bodyAt + "\n"
         "      prop VKModel.m_3dModelID resource GMDL \"shark\" \"\"\n"
         "      prop VKSkeletonModel.m_idSkel resource SKEL \"shark\" \"\"\n"
         "      prim VKPrimSphere\n        prop VKPrim.m_AttackGroup int 0\n"
         "        prop VKPrim.m_SensorGroup int 0\n        prop VKPrim.m_Handler id 21\n"
         "        prop VKPrimSphere.r real 0.5\n      end\n"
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
  // The song's ping, the chase, the player led into the middle box from
  // the north and then out of the way: the shark swims into the passage.
  void Lead() {
    Ping(Obj<VKBrick>(22));
    Frame();
    ASSERT_EQ(trap->state, SharkTrap::CHASE);
    PlayerAt(0, -10, 0);
    ASSERT_TRUE(RunTo(SharkTrap::ENTER_N, 5));
    PlayerAt(0, -10, 60);
  }
  // The mouth point: 0.4 of bones 9 and 11 summed, through the body's and
  // the shark brick's local matrices.
  VKVect Mouth() {
    VKSkeletonModel *body = Obj<VKSkeletonModel>(22);
    VKVect m = (body->GetBone(9)->m_mGlobal.t + body->GetBone(11)->m_mGlobal.t) * 0.4f, a, w;
    m.w = 1;
    body->mtx.m_Value.Trf(m, a);
    a.w = 1;
    owner->mtx.m_Value.Trf(a, w);
    w.w = 0;
    return w;
  }
  VKVect At() {
    VKVect p = TRWorldPos(owner);
    p.w = 0;
    return p;
  }
  // Outside 1 of `goal`, the frame that started at `at` set the velocity
  // to `speed` straight toward it.
  void ExpectSwimsToward(const VKVect &at, const VKVect &goal, float speed, int f) {
    const VKVect to = goal - at;
    if (to.GetLength2() <= 1.0f) return;
    VKVect dir = to;
    dir.Normalize();
    EXPECT_LT((trap->v - dir * speed).GetLength(), 1e-5f) << f;
  }

};

// An angle word moved toward a target by at most a step (wrapping).
ANGLE Toward(ANGLE a, ANGLE target, ANGLE step) {
  const int32_t d = (int32_t)(target - a);
  if (d > (int32_t)step) return a + step;
  if (d < -(int32_t)step) return a - step;
  return target;
}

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
    const ANGLE tay = trap->tay;
    Frame();
    EXPECT_EQ(trap->alter, on);
    // The turn away: 5 degrees of heading to one side.
    const int32_t turn = (int32_t)(trap->tay - tay);
    EXPECT_EQ(std::abs(turn), on ? 59652324 : 0);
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

// Swallowed, the player is drawn to the mouth point by min(count, 10)
// tenths of the way a frame, and turned toward a quarter turn about the
// vertical.
TEST_F(Trap, SwallowedPlayerDrawnIntoTheJaws) {
  Bay c;
  c.playerProps = kSong;
  c.px = -7;
  c.pz = 0;
  Start(c);
  Ping(Obj<VKBrick>(22));
  Frame();
  Touch(0x10);
  VKBrick *player = Obj<VKBrick>(10);
  for (int f = 0; f < 40; f++) {
    const VKVect q = TRLocalPos(player);
    Frame();
    ASSERT_EQ(trap->bekapta, 1);
    const float k = (float)std::min(trap->c4, 10) * 0.1f;
    const VKVect want = q + (Mouth() - q) * k;
    ASSERT_LT((TRLocalPos(player) - want).GetLength(), 1e-4f) << f << " c4 " << trap->c4;
  }
  VKMatrix F;
  F.MakeIdentity();
  F.YRot(1.570796f);
  EXPECT_LT((player->mtx.m_Value.vz - F.vz).GetLength(), 1e-2f);
  EXPECT_LT((player->mtx.m_Value.vy - F.vy).GetLength(), 1e-2f);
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

// The crystal: inactive while the shark guards and chases; caught, it
// comes on once the trap count is past a tenth of "TrapTime" and rides in
// the jaws (at the mouth point) every frame until the shark leaves.
TEST_F(Trap, CrystalRidesInTheJawsOnlyWhenCaught) {
  Bay c;
  c.playerProps = kSong;
  c.extra = "  child VKBrick 45\n    flags 0x12\n    prop VKBrick.mtx at 5 -10 5\n  end\n";
  c.trapProps = Prop("CristalID", "id 45");
  Start(c);
  VKBrick *crystal = Obj<VKBrick>(45);
  EXPECT_EQ(crystal->IsOnFlag(VKF_ACTIVE), 0);
  EXPECT_FLOAT_EQ(trap->cristinipos.x, 5.0f);
  EXPECT_FLOAT_EQ(trap->cristinipos.z, 5.0f);
  Lead();
  int on = 0;
  for (int f = 0; f < 400 && trap->state != SharkTrap::GUARD; f++) {
    const int32_t s0 = trap->state, c0 = trap->c0;
    Frame();
    const bool want = s0 == SharkTrap::CAUGHT && c0 > 20 / 10;
    ASSERT_EQ(crystal->IsOnFlag(VKF_ACTIVE) != 0, want) << f << " state " << s0 << " c0 " << c0;
    if (want) {
      on++;
      EXPECT_LT((TRLocalPos(crystal) - Mouth()).GetLength(), 1e-4f) << f;
    }
  }
  EXPECT_EQ(on, 20 - 20 / 10);
  Frame();
  EXPECT_EQ(crystal->IsOnFlag(VKF_ACTIVE), 0);
}

// Nothing lifts the shark above height 0, and no frame moves it up or down
// by more than 0.1: a chase after a player high above climbs 0.1 a frame
// and ends at height 0 with its pitch held at 45 degrees; one after a
// player deep below sinks 0.1 a frame.
TEST_F(Trap, NeverAboveHeightZero) {
  for (float py : {80.0f, -200.0f}) {
    SCOPED_TRACE(py);
    Bay c;
    c.playerProps = kSong;
    c.sy = -5;
    c.px = -10;
    c.py = py;
    c.pz = 1;
    c.trapProps = Prop("MinSpeed", "real 0.4");
    if (py > 0)
      Start(c);
    else {
      PlayNext(BayLevel(c));
      Frame();
      trap = Obj<SharkTrap>(21);
      owner = Obj<VKBrick>(20);
    }
    Ping(Obj<VKBrick>(22));
    float top = -100, most = 0;
    int32_t pitch = 0;
    for (int f = 0; f < 80; f++) {
      const float y0 = At().y;
      Frame();
      ASSERT_EQ(trap->state, SharkTrap::CHASE) << f;
      const float y = At().y;
      ASSERT_LE(y, 1e-5f) << f;
      ASSERT_LE(std::fabs(y - y0), 0.1f + 1e-5f) << f;
      top = std::max(top, y);
      most = std::max(most, std::fabs(y - y0));
      pitch = std::max(pitch, std::abs((int32_t)trap->ax));
    }
    EXPECT_NEAR(most, 0.1f, 1e-4f);
    EXPECT_EQ(pitch, 1 << 29);
    if (py > 0) {
      EXPECT_GT(top, -1e-4f);
    }
  }
}

// The chase lasts "FollowTime" follow steps: then the shark guards again
// with an attack pause of 150. A swallow in that very step sends 100000 at
// once and ends the chase for that frame; the next frame is the swallow's
// again. A swallow before it stops the count (and puts the draw point 15
// behind the shark on).
TEST_F(Trap, ChaseTimeOutAndTheLateSwallow) {
  struct Row {
    const char *name;
    int touchAt;  // the follow step before which the jaws touch (0: never)
  } rows[] = {{"no swallow", 0}, {"swallow in the last step", 31}, {"swallow before", 10}};
  for (const Row &r : rows) {
    SCOPED_TRACE(r.name);
    Bay c;
    c.playerProps = kSong;
    c.px = -14;
    c.pz = 60;
    c.trapProps = Prop("FollowTime", "real 30") + Prop("m_Campos", "id 46");
    c.extra = "  child TRCamDrawPoint 46\n    flags 0x12\n    prop TRCamDrawPoint.m_Drawing int 0\n  end\n";
    if (r.touchAt == 0)
      Start(c);
    else {
      PlayNext(BayLevel(c));
      Frame();
      trap = Obj<SharkTrap>(21);
      owner = Obj<VKBrick>(20);
      Lines();
    }
    auto *cam = Obj<TRCamDrawPoint>(46);
    Ping(Obj<VKBrick>(22));
    Frame();
    ASSERT_EQ(trap->state, SharkTrap::CHASE);
    VKMatrix at;
    for (int step = 1; step <= 31; step++) {
      if (step == r.touchAt) {
        // The jaws on the player, who is beside the shark now.
        const VKVect p = At();
        PlayerAt(p.x + 2, p.y, p.z);
        Touch(0x10);
        at = owner->GetAbsMatrix();
      }
      const int big = Count("player message 'DAMG' args 100000 (");
      Frame();
      if (step < 31 && step < r.touchAt + (r.touchAt ? 0 : 100)) {
        ASSERT_EQ(trap->state, SharkTrap::CHASE) << step;
        ASSERT_EQ(trap->c0, step) << step;
      }
      if (step == 31) {
        EXPECT_EQ(Count("player message 'DAMG' args 100000 (") - big, r.touchAt == 31 ? 1 : 0);
      }
    }
    if (r.touchAt == 10) {
      EXPECT_EQ(trap->state, SharkTrap::CHASE);
      EXPECT_EQ(trap->bekapta, 1);
      EXPECT_EQ((int32_t)cam->m_Drawing, 1);
      EXPECT_FLOAT_EQ(cam->mtx.m_Value.t.z, at.t.z - 15.0f);
      EXPECT_FLOAT_EQ(cam->mtx.m_Value.t.x, at.t.x);
      continue;
    }
    EXPECT_EQ(trap->state, SharkTrap::GUARD);
    EXPECT_EQ(trap->catt, 150);
    EXPECT_EQ((int32_t)cam->m_Drawing, 0);
    EXPECT_EQ(trap->bekapta, r.touchAt ? 1 : 0);
    Frame();
    if (r.touchAt) {
      EXPECT_EQ(trap->state, SharkTrap::CHASE);
      EXPECT_EQ(trap->c4, 2);
    } else {
      EXPECT_EQ(trap->state, SharkTrap::GUARD);
      EXPECT_EQ(trap->catt, 149);
    }
  }
}

// The player in the middle box while the chasing shark is nearer than
// "m_NearPos" to it: the shark gives up, yet runs one follow step in that
// frame (its count 1, its acceleration the follow's), in which it can
// still swallow the player; then the swallow carries on.
TEST_F(Trap, GivingUpAtTheMiddleStillFollowsOnce) {
  for (bool jaws : {false, true}) {
    SCOPED_TRACE(jaws);
    Bay c;
    c.playerProps = kSong;
    c.sx = -3;
    if (!jaws)
      Start(c);
    else {
      PlayNext(BayLevel(c));
      Frame();
      trap = Obj<SharkTrap>(21);
      owner = Obj<VKBrick>(20);
      Lines();
    }
    ASSERT_EQ(trap->m_ZuvoMove, 1);
    Ping(Obj<VKBrick>(22));
    Frame();
    ASSERT_EQ(trap->state, SharkTrap::CHASE);
    TRSetLocalPos(owner, VKVect{-3, -10, 0, 0});
    owner->InvalidatePos(0);
    PlayerAt(0, -10, 0);
    if (jaws) Touch(0x10);
    Frame();
    EXPECT_EQ(trap->m_ZuvoMove, 2);
    EXPECT_EQ(trap->state, SharkTrap::GUARD);
    EXPECT_EQ(trap->catt, 150);
    EXPECT_EQ(trap->c0, 1);
    EXPECT_EQ(trap->bekapta, jaws ? 1 : 0);
    EXPECT_EQ(Count("SharkTrap 21 swallows the player"), jaws ? 1 : 0);
    if (!jaws) {
      EXPECT_FLOAT_EQ(trap->acc, 0.5f * 0.1f * 0.1f);
    }
    Frame();
    EXPECT_EQ(trap->state, jaws ? SharkTrap::CHASE : SharkTrap::GUARD);
  }
}

// Task 7 is reported once, in the first frame the player holds gift 4,
// whatever the shark does.
TEST_F(Trap, TaskSevenOnceWithGiftFour) {
  Bay c;
  c.extra = "  child JQGameState 5\n    flags 0x12\n    act XQTaskMan 6\n      flags 0x2\n"
            "      prop XQTaskMan.m_posbrick ints 5 5 5 5 5 5 5 5 5 5\n    end\n  end\n";
  Start(c);
  ASSERT_NE(taskmanp, nullptr);
  Run(3);
  EXPECT_FALSE(taskmanp->TaskGetDone(7));
  trZuvoAct->m_Gifts |= 1 << 3;
  Frame();
  EXPECT_FALSE(taskmanp->TaskGetDone(7));
  trZuvoAct->m_Gifts |= 1 << 4;
  Frame();
  EXPECT_TRUE(taskmanp->TaskGetDone(7));
  taskmanp->TaskUndo(7);
  Run(3);
  EXPECT_FALSE(taskmanp->TaskGetDone(7));
  EXPECT_EQ(Count("task 7 done"), 1);
}

// Guarding, the speed grows by the acceleration every frame; above
// "MaxSpeed" the acceleration becomes -0.003, below "MinSpeed" 0.02 plus
// a draw's 0..31 thousandths.
TEST_F(Trap, GuardPatrolSpeed) {
  Bay c;
  c.trapProps = Prop("MaxSpeed", "real 0.3") + Prop("MinSpeed", "real 0.2");
  Start(c);
  int down = 0, up = 0;
  for (int f = 0; f < 300; f++) {
    const float velo = trap->velo, acc = trap->acc;
    const uint32_t x = __vkrnd;
    Frame();
    ASSERT_EQ(trap->state, SharkTrap::GUARD);
    ASSERT_FLOAT_EQ(trap->velo, velo + acc) << f;
    if (trap->velo > 0.3f) {
      ASSERT_FLOAT_EQ(trap->acc, -0.003f) << f;
      down++;
    } else if (trap->velo < 0.2f) {
      const uint32_t nx = x * 214013u + 2531011u;
      ASSERT_FLOAT_EQ(trap->acc, 0.02f + (float)(((nx >> 16) & 0x7FFF) % 32) * 0.001f) << f;
      ASSERT_EQ(__vkrnd, nx) << f;
      up++;
    } else {
      ASSERT_FLOAT_EQ(trap->acc, acc) << f;
      ASSERT_EQ(__vkrnd, x) << f;
    }
  }
  EXPECT_GT(down, 0);
  EXPECT_GT(up, 0);
}

// Caught: drawn toward the trap brick by a tenth of the way a frame, the
// jaw opening to 5, and the thrashing pace by (count / 16) & 7: +0.006 for
// 0 and 1, +0.003 for 2 and 4, +0.009 for 6, 0.002 for 3, 5 and 7, then
// times 0.3.
TEST_F(Trap, CaughtPullAndThrashing) {
  Bay c;
  c.playerProps = kSong;
  c.trapProps = Prop("TrapTime", "int 140");
  Start(c);
  Lead();
  ASSERT_TRUE(RunTo(SharkTrap::CAUGHT, 400));
  TRSetLocalPos(owner, VKVect{1.5f, -10.2f, -2, 0});
  owner->InvalidatePos(0);
  const float inc[8] = {0.006f, 0.006f, 0.003f, -1, 0.003f, -1, 0.009f, -1};
  int kinds[8] = {};
  for (int f = 0; f < 140; f++) {
    const VKVect at = At(), e = VKVect{0, -10, 0, 0} - at;
    const float acc = trap->acc;
    const int32_t tat = trap->tat;
    Frame();
    ASSERT_EQ(trap->state, SharkTrap::CAUGHT) << f;
    const int k = (trap->c0 / 16) & 7;
    kinds[k]++;
    ASSERT_FLOAT_EQ(trap->acc, (inc[k] < 0 ? 0.002f : acc + inc[k]) * 0.3f) << f;
    EXPECT_EQ(trap->tat, std::min(tat + 1, 5));
    const VKVect want = e.GetLength2() > 0.1f ? e * 0.1f : VKVect{};
    EXPECT_LT((trap->v - want).GetLength(), 1e-5f) << f;
  }
  EXPECT_LE((At() - VKVect{0, -10, 0, 0}).GetLength2(), 0.1f + 1e-4f);
  for (int k = 0; k < 8; k++) EXPECT_GT(kinds[k], 0) << k;
}

// Entering from the north the heading turns toward -90 degrees by
// 32768000 a frame (then exactly), the turn rates fall to 0 by 6553600, the
// pitch by 32768000; the shark swims at "MaxSpeed" toward the north area.
// Leaving, it turns the other way round (-90 again for a northern entry),
// swims at 3 x "MaxSpeed" toward the south area, and guards again.
TEST_F(Trap, EnterAndLeaveTurnsAndSpeeds) {
  Bay c;
  c.playerProps = kSong;
  Start(c);
  Lead();
  int entering = 0, leaving = 0;
  for (int f = 0; f < 600 && trap->state != SharkTrap::GUARD; f++) {
    const int32_t s0 = trap->state;
    const ANGLE ay = trap->ay, ax = trap->ax, day = trap->day, dax = trap->dax;
    const VKVect at = At();
    Frame();
    if (s0 != SharkTrap::ENTER_N && s0 != SharkTrap::LEAVE) continue;
    ASSERT_EQ(trap->ay, Toward(ay, 0u - (1u << 30), 32768000u)) << f;
    ASSERT_EQ(trap->ax, Toward(ax, 0, 32768000u)) << f;
    ASSERT_EQ(trap->day, Toward(day, 0, 6553600u)) << f;
    ASSERT_EQ(trap->dax, Toward(dax, 0, 6553600u)) << f;
    ASSERT_FLOAT_EQ(trap->velo, 0.5f);
    const VKVect goal = s0 == SharkTrap::ENTER_N ? VKVect{0, -10, 25, 0} : VKVect{0, -10, -25, 0};
    const float speed = s0 == SharkTrap::ENTER_N ? 0.5f : 1.5f;
    ExpectSwimsToward(at, goal, speed, f);
    (s0 == SharkTrap::ENTER_N ? entering : leaving)++;
  }
  EXPECT_EQ(trap->state, SharkTrap::GUARD);
  EXPECT_GT(entering, 5);
  EXPECT_GT(leaving, 5);
}

// At no health left: the roll grows by 0.2 a frame and turns the brick by
// 0.02 of it about its x axis; the body fades (1 - 0.05 x roll) from the
// 26th frame, and in the 100th the shark is gone.
TEST_F(Trap, DyingRollAndFade) {
  Start(Bay{});
  VKSkeletonModel *body = Obj<VKSkeletonModel>(22);
  trap->Health = 0;
  float roll = 0;
  int f = 1;
  for (; f <= 120 && !Has("SharkTrap 21 dies"); f++) {
    const VKMatrix before = owner->mtx.m_Value;
    Frame();
    if (Has("SharkTrap 21 dies")) break;
    roll += 0.2f;
    ASSERT_FLOAT_EQ(trap->anglez, roll) << f;
    VKMatrix want = before;
    want.XRot(0.02f * roll);
    ASSERT_LT((owner->mtx.m_Value.vy - want.vy).GetLength(), 1e-5f) << f;
    if (f < 26) {
      ASSERT_EQ(body->m_ModelAlpha, 1.0f) << f;
    } else {
      ASSERT_FLOAT_EQ(body->m_ModelAlpha, 1.0f - 0.05f * roll) << f;
    }
  }
  EXPECT_EQ(f, 100);
}

// The jaws and the charge through the collision pass: the chasing shark
// catches a player whose sensor (group 0x10) its first primitive touches;
// a charge (group 0x80000) of a strong player on the body takes a hit
// point, one per "m_ChargeIgnore" frames of contact.
TEST_F(Trap, JawsAndChargeThroughTheCollisionPass) {
  for (bool jaws : {true, false}) {
    SCOPED_TRACE(jaws);
    Bay c;
    c.playerProps = kSong;
    c.bodyFlags = "0x812";
    c.px = -7;
    c.pz = 0;
    c.trapProps = Prop("m_ChargeIgnore", "int 30");
    c.playerPrim = std::string("    prim VKPrimSphere\n      prop VKPrim.m_") + (jaws ? "SensorGroup int 0x10" : "AttackGroup int 0x80000") +
                   "\n      prop VKPrimSphere.r real 1\n    end\n";
    if (jaws)
      Start(c);
    else {
      PlayNext(BayLevel(c));
      Frame();
      trap = Obj<SharkTrap>(21);
      owner = Obj<VKBrick>(20);
      Lines();
    }
    trZuvoAct->m_ExtraStrength = 1;
    Ping(Obj<VKBrick>(22));
    int f = 0;
    while (f < 120 && (jaws ? !trap->bekapta : (int32_t)trap->Health == 30)) {
      Frame();
      f++;
    }
    EXPECT_LT(f, 120);
    if (jaws) {
      EXPECT_EQ(Count("SharkTrap 21 swallows the player"), 1);
      EXPECT_EQ((int32_t)trap->Health, 30);
      continue;
    }
    // The charge's contacts go on; within the immunity they take no more.
    EXPECT_EQ((int32_t)trap->Health, 29);
    const int contacts = Count("brick 10 attacks brick 22");
    Run(29);
    EXPECT_GT(Count("brick 10 attacks brick 22"), contacts);
    EXPECT_EQ((int32_t)trap->Health, 29);
    EXPECT_EQ(trap->bekapta, 0);
  }
}

// The steering of heading and pitch: with err = target - (angle + 4 x
// rate), the rate changes by "AaccH" beyond "AslimH", by "AaccL" beyond
// "AslimL" (either side, strictly), not at all within; it is held within
// "AslimX" and added to the angle. The guarding shark inside its radius
// and level with the crystal keeps its targets, so one frame shows it.
TEST_F(Trap, SteeringOfHeadingAndPitch) {
  Bay c;
  c.extra = "  child VKBrick 45\n    flags 0x12\n    prop VKBrick.mtx at 0 -10 0\n  end\n";
  c.trapProps = Prop("CristalID", "id 45");
  Start(c);
  const ANGLE H = trap->AslimHA, L = trap->AslimLA, X = trap->AslimXA, aH = trap->AaccHA, aL = trap->AaccLA;
  struct Row {
    const char *name;
    ANGLE err, rate, change;
  } rows[] = {
      {"beyond H", H + 1, 0, aH},          {"at H", H, 0, aL},
      {"at L", L, 0, 0},                   {"within", 0, 0, 0},
      {"beyond -L", 0u - L - 1, 0, 0u - aL}, {"at -H", 0u - H, 0, 0u - aL},
      {"beyond -H", 0u - H - 1, 0, 0u - aH}, {"held at X", H + 1, X, aH},
      {"held at -X", 0u - H - 1, 0u - X, 0u - aH},
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(r.name);
    const ANGLE a = 100000000u, x = 1000000u;
    trap->ay = a;
    trap->day = r.rate;
    trap->tay = a + 4u * r.rate + r.err;
    trap->ax = x;
    trap->dax = r.rate;
    trap->tax = x + 4u * r.rate + r.err;
    trap->alter = 5;  // no probe
    Frame();
    ASSERT_EQ(trap->state, SharkTrap::GUARD);
    ANGLE rate = r.rate + r.change;
    if ((int32_t)rate > (int32_t)X) rate = X;
    if ((int32_t)rate < -(int32_t)X) rate = 0u - X;
    EXPECT_EQ(trap->dday, r.change);
    EXPECT_EQ(trap->day, rate);
    EXPECT_EQ(trap->ay, a + rate);
    EXPECT_EQ(trap->ddax, r.change);
    EXPECT_EQ(trap->dax, rate);
    EXPECT_EQ(trap->ax, x + rate);
  }
}

// The free swim's motion and the swim cycle: each frame the step is the
// speed along (cos pitch cos heading, sin pitch, cos pitch sin heading) of
// the table's sines, and the key time grows by 30 x acc + speed + 0.3,
// dropping by 19 from 20.
TEST_F(Trap, FreeSwimStepAndSwimCycle) {
  Start(Bay{});
  int wrapped = 0;
  for (int f = 0; f < 120; f++) {
    const float key = trap->frame;
    Frame();
    ASSERT_EQ(trap->state, SharkTrap::GUARD);
    const float cx = TRAngleCos(trap->ax);
    VKVect want = VKVect{cx * TRAngleCos(trap->ay), TRAngleSin(trap->ax), cx * TRAngleSin(trap->ay), 0} * trap->velo;
    want.y = std::max(-0.1f, std::min(0.1f, want.y));
    ASSERT_LT((trap->v - want).GetLength(), 1e-6f) << f;
    float k = key + (30.0f * trap->acc + trap->velo + 0.3f);
    if (k >= 20.0f) {
      k -= 19.0f;
      wrapped++;
    }
    ASSERT_FLOAT_EQ(trap->frame, k) << f;
  }
  EXPECT_GT(wrapped, 1);
}

// The chase's follow step: the acceleration "MaxSpeed" x "Accelerate" x
// 0.1 added to the speed, which is raised to "MinSpeed" and held within
// "MaxSpeed"; the jaw opens a step a frame up to 5 while the player is
// nearer than "GapeDist" (squared) and closes a step a frame beyond.
TEST_F(Trap, FollowStepSpeedAndJaw) {
  Bay c;
  c.playerProps = kSong;
  c.px = -16;
  c.pz = 0;
  Start(c);
  Ping(Obj<VKBrick>(22));
  Frame();
  ASSERT_EQ(trap->state, SharkTrap::CHASE);
  trap->velo = 0;
  bool raised = false, capped = false, opened = false, closed = false;
  for (int f = 0; f < 60; f++) {
    if (f == 20) trap->velo = 0.498f;
    if (f == 40) PlayerAt(-60, -10, 0);  // away: the jaw closes
    const float velo = trap->velo;
    const int32_t tat = trap->tat;
    const VKVect d = TRWorldPos(trZuvo) - At();
    Frame();
    ASSERT_EQ(trap->state, SharkTrap::CHASE) << f;
    EXPECT_FLOAT_EQ(trap->acc, 0.5f * 0.1f * 0.1f);
    const float want = std::min(0.5f, std::max(0.1f, velo + 0.005f));
    ASSERT_FLOAT_EQ(trap->velo, want) << f;
    raised |= velo + 0.005f < 0.1f;
    capped |= velo + 0.005f > 0.5f;
    const bool near = d.x * d.x + d.y * d.y + d.z * d.z < 50.0f;
    ASSERT_EQ(trap->tat, near ? std::min(tat + 1, 5) : std::max(tat - 1, 0)) << f;
    opened |= near && tat == 5;
    closed |= !near && tat > 0;
  }
  EXPECT_TRUE(raised && capped && opened && closed);
}

// The body's collision bits: the jaws (attack 0x10) on the first two
// primitives and the charge and player groups (sensor 0x80000, 0x200) on
// them at activation; drawn into the trap the player's bits go (attack 1,
// the first two's sensor 0x200), and come back once the released shark's
// attack pause is down to 100; a swallow takes the jaws and the sensor
// bits.
TEST_F(Trap, BodyCollisionBits) {
  Bay c;
  c.playerProps = kSong;
  Start(c);
  VKPrim *q = Obj<VKBrick>(22)->GetFirstPrim();
  ASSERT_NE(q, nullptr);
  EXPECT_EQ((int32_t)q->m_AttackGroup, 0x10);
  EXPECT_EQ((int32_t)q->m_SensorGroup, 0x80200);
  Lead();
  EXPECT_EQ(trap->primdel, 1);
  EXPECT_EQ((int32_t)q->m_AttackGroup, 0x10);
  EXPECT_EQ((int32_t)q->m_SensorGroup, 0x80000);
  ASSERT_TRUE(RunTo(SharkTrap::GUARD, 600));
  EXPECT_EQ(trap->catt, 150);
  int f = 0;
  while (trap->primdel && f < 100) {
    Frame();
    f++;
  }
  EXPECT_EQ(f, 51);  // the pause at 100 as the step begins, then counted down
  EXPECT_EQ(trap->catt, 99);
  EXPECT_EQ((int32_t)q->m_AttackGroup, 0x11);
  EXPECT_EQ((int32_t)q->m_SensorGroup, 0x80200);
  // The swallow.
  PlayerAt(trap->trans.x + 2, trap->trans.y, trap->trans.z);
  Ping(Obj<VKBrick>(22));
  Frame();
  ASSERT_EQ(trap->state, SharkTrap::CHASE);
  const float velo = trap->velo;
  Touch(0x10);
  Frame();
  ASSERT_EQ(trap->bekapta, 1);
  EXPECT_EQ((int32_t)q->m_AttackGroup, 0x1);
  EXPECT_EQ((int32_t)q->m_SensorGroup, 0);
  EXPECT_FLOAT_EQ(trap->acc, 0.0f);
  EXPECT_FLOAT_EQ(trap->velo, std::min(0.5f, std::max(0.1f, velo + 0.005f)) * 0.7f);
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

// Swimming to the crystal: the speed, 0 so far, becomes "MaxSpeed" once
// the player is nearer than sqrt(1900) to the shark or to the crystal's
// start; the targets are the pitch and heading toward the crystal (kept
// while the obstacle hold runs); within sqrt(5) of it the shark guards,
// pitch target 0; the crystal turns 0.1 radian a frame about the vertical.
TEST_F(Trap, ToTheCrystal) {
  struct Row {
    const char *name;
    VKVect player;
    float velo;  // the speed before the frame
    int alter;
    float want;  // the speed after the state step
  } rows[] = {
      {"near the shark", {-10, -10, 43.5f, 0}, 0, 0, 0.5f},  // 1892.25
      {"out of reach", {-10, -10, 43.6f, 0}, 0, 0, 0},      // 1900.96
      {"near the crystal", {30, -14, 43.5f, 0}, 0, 0, 0.5f},
      {"out of the crystal's reach", {30, -14, 43.6f, 0}, 0, 0, 0},
      {"already swimming", {-10, -10, 0, 0}, 0.2f, 0, 0.2f},
      {"holding off", {-10, -10, 200, 0}, 0, 3, 0},
  };
  Bay c;
  c.extra = "  child VKBrick 45\n    flags 0x12\n    prop VKBrick.mtx at 30 -14 0\n  end\n";
  c.trapProps = Prop("CristalID", "id 45");
  Start(c);
  VKBrick *crystal = Obj<VKBrick>(45);
  for (const Row &r : rows) {
    SCOPED_TRACE(r.name);
    TRSetLocalPos(owner, VKVect{-10, -10, 0, 0});
    owner->InvalidatePos(0);
    PlayerAt(r.player.x, r.player.y, r.player.z);
    trap->state = SharkTrap::TO_CRYSTAL;
    trap->velo = r.velo;
    trap->alter = r.alter;
    trap->tax = trap->tay = 12345;
    const VKVect vz = crystal->mtx.m_Value.vz;
    Frame();
    ASSERT_EQ(trap->state, SharkTrap::TO_CRYSTAL);
    EXPECT_FLOAT_EQ(trap->velo, r.want);
    if (r.alter) {
      EXPECT_EQ(trap->tay, 12345u);
      EXPECT_EQ(trap->tax, 12345u);
    } else {
      // Toward (40, -4, 0): heading 0, pitch atan2(-4, 40).
      EXPECT_NEAR((double)(int32_t)trap->tay, 0.0, 2.0);
      EXPECT_NEAR((double)(int32_t)trap->tax, std::atan2(-4.0, 40.0) * 4294967296.0 / (2 * M_PI), 300.0);
    }
    // The crystal's turn about the vertical.
    const float a = std::atan2(vz.x, vz.z);
    EXPECT_NEAR(std::fabs(std::atan2(crystal->mtx.m_Value.vz.x, crystal->mtx.m_Value.vz.z) - a), 0.1f, 1e-3f);
  }
  // Arrived: within sqrt(5) of the crystal's start (4.8 in the last step)
  // it guards with the pitch target 0.
  for (float dz : {2.2f, 2.3f}) {
    SCOPED_TRACE(dz);
    TRSetLocalPos(owner, VKVect{30, -14, dz, 0});
    owner->InvalidatePos(0);
    trap->state = SharkTrap::TO_CRYSTAL;
    trap->velo = 0;
    trap->alter = 0;
    Frame();
    EXPECT_EQ(trap->state, dz < 2.236f ? SharkTrap::GUARD : SharkTrap::TO_CRYSTAL);
    if (dz < 2.236f) {
      EXPECT_EQ(trap->tax, 0u);
    }
  }
}

// The models blown apart as the shark passes a centre: within sqrt(10)
// (squared 9 here) the model gets its throw with the "Exp_*" settings,
// once; just beyond (squared 10.05) nothing; a model whose centre names
// no brick is never blown apart (not even at the origin).
TEST_F(Trap, ExplodesModelsItPassesOnce) {
  Bay c;
  c.sx = 0;
  c.sy = 0;
  c.sz = 0;
  c.px = 0;
  c.pz = 200;
  auto brick = [](int id, const std::string &at) {
    return "  child VKBrick " + I(id) + "\n    flags 0x12\n    prop VKBrick.mtx at " + at + "\n  end\n";
  };
  auto model = [](int id) {
    return "  child VKModel " + I(id) + "\n    flags 0x12\n    prop VKBrick.mtx at 50 -10 50\n"
           "    prop VKModel.m_3dModelID resource GMDL \"shark\" \"\"\n  end\n";
  };
  c.extra = brick(61, "3 0 0") + brick(62, "0 0 3.1702") + model(64) + model(65) + model(66);
  c.trapProps = Prop("Explode_0", "id 64") + Prop("Explcenter_0", "id 61") + Prop("Explode_1", "id 65") +
                Prop("Explcenter_1", "id 62") + Prop("Explode_2", "id 66") + Prop("Explcenter_2", "id 99") +
                Prop("Exp_grav", "real 0.07") + Prop("Exp_life", "int 1234");
  Start(c);
  auto throws = [&](int id) {
    int n = 0;
    for (VKAct *a = Obj<VKBrick>(id)->GetFirstAct(); a; a = a->GetNext())
      if (a->GetActFactory() == &JQThrowFactoryInstance) n++;
    return n;
  };
  Run(5);
  EXPECT_EQ(throws(64), 1);
  EXPECT_EQ(throws(65), 0);
  EXPECT_EQ(throws(66), 0);
  EXPECT_EQ(trap->shutter0, 0);
  EXPECT_EQ(trap->shutter1, 1);
  EXPECT_EQ(trap->shutter2, 0);
  auto *t = static_cast<JQThrow *>(Obj<VKBrick>(64)->GetLastAct());
  EXPECT_FLOAT_EQ(t->m_grav, 0.07f);
  EXPECT_EQ((int32_t)t->m_timeout, 1234);
}

// Guarding, the height is held near the crystal's: more than 5 above it
// the pitch falls by 65536000 a frame while above -327680000, more than 5
// below it rises while below 327680000; the pitch is then held within
// +-2^29. (The steering adds nothing: target and pitch agree.)
TEST_F(Trap, GuardHoldsTheCrystalsHeight) {
  struct Row {
    float crystalY;  // the shark is at -10
    int32_t ax, want;
  } rows[] = {
      {-20, 0, -65536000},
      {-20, -327679999, -393215999},
      {-20, -327680000, -327680000},
      {0, 0, 65536000},
      {0, 327679999, 393215999},
      {0, 327680000, 327680000},
      {-15, 1000, 1000},
      {-5, -1000, -1000},
      {-10, (1 << 29) + 1000, 1 << 29},
      {-10, -(1 << 29) - 1000, -(1 << 29)},
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(std::to_string(r.crystalY) + " pitch " + std::to_string(r.ax));
    Bay c;
    c.extra = "  child VKBrick 45\n    flags 0x12\n    prop VKBrick.mtx at -10 " + N(r.crystalY) + " 0\n  end\n";
    c.trapProps = Prop("CristalID", "id 45");
    PlayNext(BayLevel(c));
    Frame();
    trap = Obj<SharkTrap>(21);
    owner = Obj<VKBrick>(20);
    TRSetLocalPos(owner, VKVect{-10, -10, 0, 0});
    owner->InvalidatePos(0);
    ASSERT_EQ(trap->state, SharkTrap::GUARD);
    trap->ax = trap->tax = (ANGLE)r.ax;
    trap->dax = 0;
    Frame();
    EXPECT_EQ((int32_t)trap->ax, r.want);
  }
}

// Which way the probe turns: a rock on the -x probe turns the heading
// target by +5 degrees, on the +x probe by -5; below (the -y probe) the
// pitch target by +0.05 degree, above by -0.05. A chasing shark that
// meets a rock gives up with an attack pause of 10, unless it is in the
// trap's passage (primdel) or has swallowed the player.
TEST_F(Trap, ObstacleTurnsAndEndsTheChase) {
  struct Row {
    const char *name;
    float x, y;  // the rock on the body's probes (forward 2, spread 1)
    int32_t state, primdel;
    int32_t heading, pitch;
    int32_t after;
  } rows[] = {
      {"-x", -1, 0, SharkTrap::GUARD, 0, 59652324, 0, SharkTrap::GUARD},
      {"+x", 1, 0, SharkTrap::GUARD, 0, -59652324, 0, SharkTrap::GUARD},
      {"-y", 0, -1, SharkTrap::GUARD, 0, 0, 596523, SharkTrap::GUARD},
      {"+y", 0, 1, SharkTrap::GUARD, 0, 0, -596523, SharkTrap::GUARD},
      {"chase", -1, 0, SharkTrap::CHASE, 0, 59652324, 0, SharkTrap::GUARD},
      {"chase in the passage", -1, 0, SharkTrap::CHASE, 1, 59652324, 0, SharkTrap::CHASE},
  };
  Bay c;
  c.playerProps = kSong;
  c.pz = 200;
  c.extra = "  child VKBrick 50\n    flags 0x12\n    prop VKBrick.mtx at 0 -500 0\n"
            "    prim VKPrimSphere\n      prop VKPrim.m_SensorGroup int 1\n      prop VKPrimSphere.r real 0.4\n"
            "    end\n  end\n";
  Start(c);
  VKBrick *rock = Obj<VKBrick>(50);
  for (const Row &r : rows) {
    SCOPED_TRACE(r.name);
    trap->state = r.state;
    trap->primdel = r.primdel;
    trap->catt = 0;
    trap->c0 = 5;
    trap->alter = 0;
    const VKMatrix &m = Obj<VKBrick>(22)->GetAbsMatrix();
    VKVect at;
    m.Trf(VKVect{r.x, r.y, 2, 1}, at);
    at.w = 0;
    TRSetLocalPos(rock, at);
    rock->InvalidatePos(0);
    // The targets a chase sets in its follow step, before the probe.
    const VKVect d = TRWorldPos(trZuvo) - At();
    const ANGLE tay = r.state == SharkTrap::CHASE ? SharkHeading(d) : trap->tay;
    const ANGLE tax = r.state == SharkTrap::CHASE ? SharkPitch(d) : trap->tax;
    Frame();
    EXPECT_EQ(trap->alter, 1);
    EXPECT_EQ((int32_t)(trap->tay - tay), r.heading);
    EXPECT_EQ((int32_t)(trap->tax - tax), r.pitch);
    EXPECT_EQ(trap->state, r.after);
    if (r.state == SharkTrap::CHASE) {
      EXPECT_EQ(trap->catt, r.after == SharkTrap::GUARD ? 10 : 0);
      EXPECT_EQ(trap->c0, r.after == SharkTrap::GUARD ? 0 : 6);
    }
    TRSetLocalPos(rock, VKVect{0, -500, 0, 0});
    rock->InvalidatePos(0);
    trap->alter = 0;
    Frame();
  }
}

// Led in from the south (the player's way south box -> middle): the shark
// needs its axis along -z (cosine above "m_DirRange") to enter; it turns
// to +90 degrees and swims to the south area (state 5), and leaves by the
// north area, again at +90 degrees, three times as fast. Facing the other
// way it gives up there (attack pause 150) after its follow step.
TEST_F(Trap, LedInFromTheSouth) {
  for (bool aligned : {true, false}) {
    SCOPED_TRACE(aligned);
    Bay c;
    c.playerProps = kSong;
    c.pz = -25;
    if (aligned)
      Start(c);
    else {
      PlayNext(BayLevel(c));
      Frame();
      trap = Obj<SharkTrap>(21);
      owner = Obj<VKBrick>(20);
    }
    ASSERT_EQ(trap->m_ZuvoMove, 1);
    ASSERT_EQ(trap->m_ZuvoDir, 1);
    Ping(Obj<VKBrick>(22));
    Frame();
    ASSERT_EQ(trap->state, SharkTrap::CHASE);
    ROT_YZ(&owner->mtx.m_Value, aligned ? 1u << 31 : 0u, 0);
    TRSetLocalPos(owner, VKVect{-10, -10, 0, 0});
    owner->InvalidatePos(0);
    trap->ay = aligned ? 1u << 31 : 0u;
    trap->day = trap->dax = 0;
    PlayerAt(0, -10, 0);
    Frame();
    EXPECT_EQ(trap->m_ZuvoMove, 2);
    if (!aligned) {
      EXPECT_EQ(trap->state, SharkTrap::GUARD);
      EXPECT_EQ(trap->catt, 150);
      EXPECT_EQ(trap->c0, 1);
      continue;
    }
    ASSERT_EQ(trap->state, SharkTrap::ENTER_S);
    EXPECT_EQ(trap->tun_target, 1);
    EXPECT_EQ(trap->primdel, 1);
    PlayerAt(0, -10, 60);
    int entering = 0, leaving = 0;
    for (int f = 0; f < 600 && trap->state != SharkTrap::GUARD; f++) {
      const int32_t s0 = trap->state;
      const ANGLE ay = trap->ay;
      const VKVect at = At();
      Frame();
      if (s0 != SharkTrap::ENTER_S && s0 != SharkTrap::LEAVE) continue;
      ASSERT_EQ(trap->ay, Toward(ay, 1u << 30, 32768000u)) << f;
      const VKVect goal = s0 == SharkTrap::ENTER_S ? VKVect{0, -10, -25, 0} : VKVect{0, -10, 25, 0};
      const float speed = s0 == SharkTrap::ENTER_S ? 0.5f : 1.5f;
      ExpectSwimsToward(at, goal, speed, f);
      (s0 == SharkTrap::ENTER_S ? entering : leaving)++;
    }
    EXPECT_EQ(trap->state, SharkTrap::GUARD);
    EXPECT_GT(entering, 5);
    EXPECT_GT(leaving, 5);
    EXPECT_TRUE(Has("SharkTrap 21 state 5 -> 6"));
  }
}

// The body's pose each frame: the swim cycle's keys 1..20 at the key time,
// the turn bend (key 21) by the heading rate x 20 and the pitch bend (key
// 23) by the pitch rate x 40 (rates in radians), and the jaw bone 8 opened
// by -0.08 x the opening about its x axis.
TEST_F(Trap, BodyPoseOfSwimTurnAndJaw) {
  Bay c;
  c.extra = "  child VKSkeletonModel 70\n    flags 0x10\n"
            "    prop VKModel.m_3dModelID resource GMDL \"shark\" \"\"\n"
            "    prop VKSkeletonModel.m_idSkel resource SKEL \"shark\" \"\"\n  end\n";
  Start(c);
  VKSkeletonModel *body = Obj<VKSkeletonModel>(22), *ref = Obj<VKSkeletonModel>(70);
  ASSERT_NE(ref, nullptr);
  ref->BeginSkel();
  for (int32_t tat : {0, 3}) {
    SCOPED_TRACE(tat);
    trap->tat = tat + 1;  // the guard closes it a step first
    trap->tay = trap->ay + 200000000u;
    trap->tax = trap->ax - 100000000u;
    trap->alter = 5;
    Frame();
    ASSERT_EQ(trap->tat, tat);
    ASSERT_NE(trap->day, 0u);
    ASSERT_NE(trap->dax, 0u);
    const float k = 6.2831853f / 4294967296.0f;
    ref->InterpolateTime(1, 20, trap->frame);
    JQLayerPose(ref, 21, (float)(int32_t)trap->day * k * 20.0f);
    JQLayerPose(ref, 23, (float)(int32_t)trap->dax * k * 40.0f);
    if (tat) ref->GetBone(8)->m_qLocal = VKQuaternion(VKVect{-0.08f * tat, 0, 0, 0}) * ref->GetBone(8)->m_qLocal;
    for (int b = 0; b < body->m_nBoneNum; b++) {
      const VKQuaternion &q = body->GetBone(b)->m_qLocal, &w = ref->GetBone(b)->m_qLocal;
      EXPECT_NEAR(q.x, w.x, 1e-5f) << b;
      EXPECT_NEAR(q.y, w.y, 1e-5f) << b;
      EXPECT_NEAR(q.z, w.z, 1e-5f) << b;
      EXPECT_NEAR(q.w, w.w, 1e-5f) << b;
    }
  }
}

// Swallowed, the shark slows by 0.9 a frame while its count is below 10
// and its jaw closes a step a frame; the jaws' touch counts only within
// 10 of the player (squared 100, strictly).
TEST_F(Trap, SwallowSlowsAndTheJawsReach) {
  struct Row {
    float dx;
    bool swallows;
  } rows[] = {{9.99f, true}, {10.0f, false}};
  for (const Row &r : rows) {
    SCOPED_TRACE(r.dx);
    Bay c;
    c.playerProps = kSong;
    c.pz = 200;
    PlayNext(BayLevel(c));
    Frame();
    trap = Obj<SharkTrap>(21);
    owner = Obj<VKBrick>(20);
    Ping(Obj<VKBrick>(22));
    Frame();
    ASSERT_EQ(trap->state, SharkTrap::CHASE);
    PlayerAt(At().x + r.dx, At().y, At().z);
    Touch(0x10);
    trap->alter = 5;
    Frame();
    EXPECT_EQ(trap->bekapta, r.swallows ? 1 : 0);
    if (!r.swallows) continue;
    trap->tat = 4;
    for (int f = 0; f < 14; f++) {
      const float velo = trap->velo;
      const int32_t tat = trap->tat;
      Frame();
      ASSERT_EQ(trap->c4, f + 2);
      ASSERT_FLOAT_EQ(trap->velo, trap->c4 < 10 ? velo * 0.9f : velo) << f;
      ASSERT_EQ(trap->tat, std::max(tat - 1, 0)) << f;
    }
  }
}

// The chase at the middle box (the player just in it from the north): the
// shark enters the passage when it is "m_NearPos".."m_FarPos" (5..15,
// inclusive) from the box and faces along it, braking by -speed x
// "Accelerate"; nearer, or facing away, it gives up after its follow step;
// farther it follows on. A player without control is given up at once.
TEST_F(Trap, ChaseAtTheMiddleBox) {
  struct Row {
    const char *name;
    float x;  // the shark's place along x (the box at 0)
    bool aligned, control;
    int32_t state, catt, c0;
    float acc;
  } rows[] = {
      {"at the near limit", -5.0f, true, true, SharkTrap::ENTER_N, 0, 0, -0.04f},
      {"too near", -4.99f, true, true, SharkTrap::GUARD, 150, 1, 0.005f},
      {"at the far limit", -15.0f, true, true, SharkTrap::ENTER_N, 0, 0, -0.04f},
      {"beyond", -15.01f, true, true, SharkTrap::CHASE, 0, 4, 0.005f},
      {"facing away", -10.0f, false, true, SharkTrap::GUARD, 150, 1, 0.005f},
      {"no control", -10.0f, true, false, SharkTrap::GUARD, 150, 0, 0.123f},
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(r.name);
    Bay c;
    c.playerProps = kSong;
    PlayNext(BayLevel(c));
    Frame();
    trap = Obj<SharkTrap>(21);
    owner = Obj<VKBrick>(20);
    ASSERT_EQ(trap->m_ZuvoMove, 1);
    Ping(Obj<VKBrick>(22));
    Frame();
    ASSERT_EQ(trap->state, SharkTrap::CHASE);
    ROT_YZ(&owner->mtx.m_Value, r.aligned ? 0u : 1u << 31, 0);
    TRSetLocalPos(owner, VKVect{r.x, -10, 0, 0});
    owner->InvalidatePos(0);
    PlayerAt(0, -10, 0);
    trap->velo = 0.4f;
    trap->acc = 0.123f;
    trap->c0 = 3;
    trap->catt = 0;
    if (!r.control) trZuvoAct->m_flags &= ~(uint64_t)DF_CONTROLLABLE;
    Frame();
    EXPECT_EQ(trap->m_ZuvoMove, 2);
    EXPECT_EQ(trap->state, r.state);
    EXPECT_EQ(trap->catt, r.catt);
    EXPECT_EQ(trap->c0, r.c0);
    EXPECT_FLOAT_EQ(trap->acc, r.acc);
    EXPECT_EQ(trap->primdel, r.state == SharkTrap::ENTER_N ? 1 : 0);
  }
}

// The guard's step: the jaw and the attack pause count down; outside
// "Radius" of the crystal's start the targets turn toward it; an attack
// starts the chase with the acceleration 0.01 and the counts cleared.
TEST_F(Trap, GuardStepTargetsAndAttack) {
  Bay c;
  c.playerProps = kSong;
  c.pz = 200;
  c.extra = "  child VKBrick 45\n    flags 0x12\n    prop VKBrick.mtx at 20 -14 0\n  end\n";
  c.trapProps = Prop("CristalID", "id 45");
  Start(c);
  struct Row {
    float x;  // the shark's place (the crystal at 20, radius 25)
    bool turns;
  } rows[] = {{-5.5f, true}, {-4.5f, false}};
  for (const Row &r : rows) {
    SCOPED_TRACE(r.x);
    TRSetLocalPos(owner, VKVect{r.x, -10, 0, 0});
    owner->InvalidatePos(0);
    trap->tay = trap->tax = 777u;
    trap->tat = 2;
    trap->catt = 5;
    trap->alter = 5;
    Frame();
    ASSERT_EQ(trap->state, SharkTrap::GUARD);
    EXPECT_EQ(trap->tat, 1);
    EXPECT_EQ(trap->catt, 4);
    EXPECT_EQ(trap->kanyar, r.turns ? 1 : 0);
    if (r.turns) {
      EXPECT_NEAR((double)(int32_t)trap->tay, 0.0, 2.0);
      const double dx = 20.0 - r.x;
      EXPECT_NEAR((double)(int32_t)trap->tax, std::atan2(-4.0, dx) * 4294967296.0 / (2 * M_PI), 300.0);
    } else {
      EXPECT_EQ(trap->tay, 777u);
      EXPECT_EQ(trap->tax, 777u);
    }
  }
  trap->c0 = trap->c4 = 7;
  trap->kanyar = 1;
  Ping(Obj<VKBrick>(22));
  Frame();
  ASSERT_EQ(trap->state, SharkTrap::CHASE);
  EXPECT_EQ(trap->kanyar, 0);
  EXPECT_EQ(trap->c4, 0);
  EXPECT_EQ(trap->c0, 0);
  EXPECT_FLOAT_EQ(trap->acc, 0.01f);
}

// Into the trap (state 6) the shark heads for the middle box at
// "MaxSpeed"; its swim cycle's key time moves by 30 x acc + speed + 0.3 and
// wraps either way: from 20 down by 19, below 1 up by 19.
TEST_F(Trap, IntoTheTrapAndTheSwimCycleWraps) {
  struct Row {
    float frame, acc, want;
  } rows[] = {{1.5f, -0.05f, 19.8f}, {1.7f, -0.03f, 1.6f}, {19.5f, 0, 1.3f}, {19.1f, 0, 19.9f}};
  Start(Bay{});
  for (const Row &r : rows) {
    SCOPED_TRACE(r.frame);
    TRSetLocalPos(owner, VKVect{-10, -10, 0, 0});
    owner->InvalidatePos(0);
    trap->state = SharkTrap::INTO_TRAP;
    trap->frame = r.frame;
    trap->acc = r.acc;
    trap->velo = 0.5f;
    Frame();
    ASSERT_EQ(trap->state, SharkTrap::INTO_TRAP);
    EXPECT_NEAR(trap->frame, r.want, 1e-5f);
    EXPECT_LT((trap->v - VKVect{0.5f, 0, 0, 0}).GetLength(), 1e-5f);
  }
}

// Caught, the jaw opens a step a frame up to 5; a shark that has met a
// player with extra strength first closes it a step, so it stays.
TEST_F(Trap, CaughtJawWithExtraStrength) {
  struct Row {
    int strength;
    int32_t tat, want;
  } rows[] = {{0, 3, 4}, {0, 5, 5}, {1, 3, 3}, {1, 5, 5}, {1, 0, 1}};
  Start(Bay{});
  for (const Row &r : rows) {
    SCOPED_TRACE(std::to_string(r.strength) + " " + std::to_string(r.tat));
    trZuvoAct->m_ExtraStrength = r.strength;
    trap->powerup = r.strength;
    trap->state = SharkTrap::CAUGHT;
    trap->c0 = 0;
    trap->tat = r.tat;
    Frame();
    EXPECT_EQ(trap->tat, r.want);
  }
}

// Gift 4 held at activation counts as a ping: the guard attacks a player
// within reach without one. An active crystal is switched off in every
// state but the caught one.
TEST_F(Trap, GiftFourAndTheCrystalOff) {
  Bay c;
  c.px = -14;
  c.pz = 0;
  c.extra = "  child VKBrick 45\n    flags 0x12\n    prop VKBrick.mtx at -10 -10 0\n  end\n";
  c.trapProps = Prop("CristalID", "id 45");
  Start(c);
  Frame();
  EXPECT_EQ(trap->m_Sonared, 0);
  EXPECT_EQ(trap->state, SharkTrap::GUARD);
  trZuvoAct->m_Gifts |= 1 << 4;
  trap->Deactivate(0);
  trap->Activate(0);
  EXPECT_EQ(trap->m_Sonared, 1);
  Frame();
  EXPECT_EQ(trap->state, SharkTrap::CHASE);
  VKBrick *crystal = Obj<VKBrick>(45);
  for (int32_t s : {SharkTrap::CHASE, SharkTrap::GUARD, SharkTrap::INTO_TRAP}) {
    SCOPED_TRACE(s);
    trap->state = s;
    crystal->SetFlag(VKF_ACTIVE);
    Frame();
    EXPECT_FALSE(crystal->IsOnFlag(VKF_ACTIVE));
  }
}

// Entering and leaving from any heading: each frame the heading moves
// 32768000 toward -90 degrees (north entry, and leaving after it) or +90
// (south entry, and leaving after it), the rates 6553600 and the pitch
// 32768000 toward 0; the step is toward the area at "MaxSpeed" (leaving
// three times that), and leaving switches an active crystal off.
TEST_F(Trap, PassageTurnsFromAnyHeading) {
  struct Row {
    int32_t state, tun;
    int32_t heading;
    float goalZ, speed;
  } rows[] = {
      {SharkTrap::ENTER_N, 0, -32768000, 25, 0.5f},
      {SharkTrap::ENTER_S, 1, 32768000, -25, 0.5f},
      {SharkTrap::LEAVE, 0, -32768000, -25, 1.5f},
      {SharkTrap::LEAVE, 1, 32768000, 25, 1.5f},
  };
  Bay c;
  c.extra = "  child VKBrick 45\n    flags 0x12\n    prop VKBrick.mtx at 30 -10 30\n  end\n";
  c.trapProps = Prop("CristalID", "id 45");
  Start(c);
  for (const Row &r : rows) {
    SCOPED_TRACE(std::to_string(r.state) + " " + std::to_string(r.tun));
    TRSetLocalPos(owner, VKVect{-10, -10, 0, 0});
    owner->InvalidatePos(0);
    trap->state = r.state;
    trap->tun_target = r.tun;
    trap->ay = 0;
    trap->day = 10000000u;
    trap->dax = 0u - 10000000u;
    trap->ax = 50000000u;
    Obj<VKBrick>(45)->SetFlag(VKF_ACTIVE);
    Frame();
    EXPECT_EQ((int32_t)trap->ay, r.heading);
    EXPECT_EQ((int32_t)trap->day, 3446400);
    EXPECT_EQ((int32_t)trap->dax, -3446400);
    EXPECT_EQ((int32_t)trap->ax, 17232000);
    VKVect dir = VKVect{10, 0, r.goalZ, 0};
    dir.Normalize();
    EXPECT_LT((trap->v - dir * r.speed).GetLength(), 1e-5f);
    EXPECT_FLOAT_EQ(trap->velo, 0.5f);
    EXPECT_FALSE(Obj<VKBrick>(45)->IsOnFlag(VKF_ACTIVE));
  }
}

namespace {

// Four sound bricks, each of its own effect: 81 "dead" (a fatal hit and
// the caught shark's loop), 82 "chase", 83 "bite", 84 "pain".
std::string Voiced(Bay c) {
  c.trapProps += Prop("sharkdsnd", "id 81") + Prop("chasingsnd", "id 82") + Prop("attacksnd", "id 83") +
                 Prop("m_PainSndID", "id 84");
  const char *names[] = {"dead", "chase", "bite", "pain"};
  for (int i = 0; i < 4; i++)
    c.extra += "  child VKSound " + I(81 + i) + "\n    flags 0x12\n    prop VKSound.m_SfxID resource GSFX \"" +
               names[i] + "\" \"\"\n    prop VKSound.m_Range real 100000\n  end\n";
  return "soundbank trap\n  sound c synth ping seconds 0.05\nend\n"
         "sfx dead trap c\nsfx chase trap c\nsfx bite trap c\nsfx pain trap c\n" +
         BayLevel(c);
}

std::string Joined(const std::vector<std::string> &l) {
  std::string s;
  for (const std::string &x : l) s += (s.empty() ? "" : ", ") + x;
  return s;
}

}  // namespace

// The sounds, frame by frame: "chasingsnd" once as the pinged guard starts
// the chase; "sharkdsnd" looping (1) as the shark is drawn into the trap,
// stopped in every frame of its leaving (its voice first, then no voice);
// "attacksnd" once at the swallow and nothing after.
TEST_F(Trap, SoundsOfTheChaseTheTrapAndTheSwallow) {
  VoiceNameLog voices;
  Bay c;
  c.playerProps = kSong;
  PlayNext(Voiced(c));
  Frame();
  trap = Obj<SharkTrap>(21);
  owner = Obj<VKBrick>(20);
  ASSERT_NE(trap, nullptr);
  EXPECT_EQ(Joined(voices.Take()), "");
  Ping(Obj<VKBrick>(22));
  Frame();
  ASSERT_EQ(trap->state, SharkTrap::CHASE);
  EXPECT_EQ(Joined(voices.Take()), "play chase loop 0");
  PlayerAt(0, -10, 0);
  ASSERT_TRUE(RunTo(SharkTrap::ENTER_N, 5));
  PlayerAt(0, -10, 60);
  ASSERT_TRUE(RunTo(SharkTrap::INTO_TRAP, 200));
  EXPECT_EQ(Joined(voices.Take()), "");
  int f = 0;
  while (f < 200 && trap->state == SharkTrap::INTO_TRAP) {
    Frame();
    f++;
    if (trap->state == SharkTrap::INTO_TRAP) {
      ASSERT_EQ(Joined(voices.Take()), "") << f;
    }
  }
  ASSERT_EQ(trap->state, SharkTrap::CAUGHT);
  EXPECT_EQ(Joined(voices.Take()), "play dead loop 1");
  ASSERT_TRUE(RunTo(SharkTrap::LEAVE, 40));
  EXPECT_EQ(Joined(voices.Take()), "");
  Frame();
  EXPECT_EQ(Joined(voices.Take()), "stop 101");  // the chase took 100
  Frame();
  EXPECT_EQ(Joined(voices.Take()), "stop 0");
  ASSERT_TRUE(RunTo(SharkTrap::GUARD, 200));
  for (const std::string &l : voices.Take()) EXPECT_EQ(l, "stop 0");

  c.px = -7;
  c.pz = 0;
  PlayNext(Voiced(c));
  Frame();
  trap = Obj<SharkTrap>(21);
  owner = Obj<VKBrick>(20);
  Ping(Obj<VKBrick>(22));
  Frame();
  voices.Take();
  Touch(0x10);
  Frame();
  ASSERT_EQ(trap->bekapta, 1);
  EXPECT_EQ(Joined(voices.Take()), "play bite loop 0");
  Run(60);
  EXPECT_EQ(Joined(voices.Take()), "");
}

// A charge of a strong player through the collision pass: "m_PainSndID"
// for a hit that leaves health, "sharkdsnd" for the fatal one (both not
// looping), none without extra strength; each accepted hit lights the
// body's pain light (0x8000 of its dynamic lights) for "m_VibrationTime"
// frames: on at its start and at each whole period after it, off at each
// half period, off at the end.
TEST_F(Trap, ChargeSoundsAndThePainFlash) {
  VoiceNameLog voices;
  struct Row {
    int32_t health;  // before the charge
    int strong;
    int32_t time, period;
    const char *sound;
    const char *lights;  // the light after each frame from the hit's (the pass
                         // runs after the act: the flash starts a frame on)
  } rows[] = {
      {30, 1, 12, 4, "play pain loop 0", "011001100110000"},
      {30, 1, 6, 6, "play pain loop 0", "011100000"},
      {30, 0, 6, 6, "", "000000000"},
      {1, 1, 6, 6, "play dead loop 0", "011100000"},
      {2, 1, 6, 6, "play pain loop 0", "011100000"},
      {30, 1, 6, 1, "play pain loop 0", "010101000"},  // a period below 2 taken as 2
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(r.lights);
    Bay c;
    c.playerProps = kSong;
    c.bodyFlags = "0x812";
    c.px = -7;
    c.pz = 0;
    c.trapProps = Prop("m_ChargeIgnore", "int 100") + Prop("m_VibrationTime", "int " + I(r.time)) +
                  Prop("m_VibrationPeriod", "int " + I(r.period));
    c.playerPrim = "    prim VKPrimSphere\n      prop VKPrim.m_AttackGroup int 0x80000\n"
                   "      prop VKPrimSphere.r real 1\n    end\n";
    PlayNext(Voiced(c));
    Frame();
    trap = Obj<SharkTrap>(21);
    owner = Obj<VKBrick>(20);
    ASSERT_NE(trap, nullptr);
    VKSkeletonModel *body = Obj<VKSkeletonModel>(22);
    trap->Health = r.health;
    trZuvoAct->m_ExtraStrength = r.strong;
    Ping(Obj<VKBrick>(22));
    voices.Take();
    int f = 0;
    while (f < 120 && (r.strong ? (int32_t)trap->Health == r.health : f < 40)) {
      Frame();
      f++;
    }
    ASSERT_LT(f, 120);
    std::vector<std::string> heard;
    for (const std::string &l : voices.Take())
      if (l != "play chase loop 0") heard.push_back(l);
    EXPECT_EQ(Joined(heard), r.sound);
    std::string lights;
    for (size_t i = 0; i < std::string(r.lights).size(); i++) {
      if (i) Frame();
      if (!Obj<VKSkeletonModel>(22)) break;
      lights += ((int32_t)body->m_DynamicLights & 0x8000) ? '1' : '0';
    }
    EXPECT_EQ(lights, r.lights);
  }
}

// What activation refuses: the act is deactivated before it takes the
// brick (no main act, no message handler, the crystal left active);
// "m_ChargeIgnore" below 1 becomes 5, 1 stays.
TEST_F(Trap, ActivationRefusalsLeaveTheBrickAlone) {
  struct Case {
    std::string from, to;  // a change of the bay's level text
    std::string props;
    const char *line;  // the trace line ("" when it activates)
    int32_t chargeIgnore;
  } cases[] = {
      {"TrapID id 31", "TrapID id 99", "", "SharkTrap 21: \"TrapID\" names no brick: deactivated", 0},
      {"Area_North id 32", "Area_North id 31", "",
       "SharkTrap 21: an area (\"Area_North\", \"Area_South\") names no sector: deactivated", 0},
      {"Area_South id 34", "Area_South id 31", "",
       "SharkTrap 21: an area (\"Area_North\", \"Area_South\") names no sector: deactivated", 0},
      {"SW_South id 34", "SW_South id 99", "",
       "SharkTrap 21: a trigger box (\"SW_North\", \"SW_Midle\", \"SW_South\") names no brick: deactivated", 0},
      {"skeleton shark dolphin", "skeleton shark dolphin bones 11", "",
       "SharkTrap 21: skeleton with fewer than 12 bones: deactivated", 0},
      {"skeleton shark dolphin", "skeleton shark dolphin bones 12 keys 24", "", "", 60},
      {"child TRActor 20", "child VKBrick 20", "", "SharkTrap 21: not on a creature brick: deactivated", 0},
      {"child VKSkeletonModel 22", "child VKModel 22", "",
       "SharkTrap 21: no skeleton model as the first child: deactivated", 0},
      {"", "", Prop("m_ChargeIgnore", "int 0"), "", 5},
      {"", "", Prop("m_ChargeIgnore", "int -3"), "", 5},
      {"", "", Prop("m_ChargeIgnore", "int 1"), "", 1},
      {"", "", Prop("m_VibrationPeriod", "int 2"), "", 60},  // kept without a word
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.to + k.props);
    Bay c;
    c.playerProps = kSong;
    c.extra = "  child VKBrick 45\n    flags 0x12\n    prop VKBrick.mtx at 0 -10 0\n  end\n";
    c.trapProps = Prop("CristalID", "id 45") + k.props;
    std::string level = BayLevel(c);
    if (!k.from.empty()) {
      const size_t at = level.find(k.from);
      ASSERT_NE(at, std::string::npos);
      level.replace(at, k.from.size(), k.to);
      const std::string skel = "      prop VKSkeletonModel.m_idSkel resource SKEL \"shark\" \"\"\n";
      if (k.to == "child VKModel 22") level.erase(level.find(skel), skel.size());
    }
    PlayNext(level);
    Frame();
    trap = Obj<SharkTrap>(21);
    auto *shark = Obj<VKBrick>(20);
    ASSERT_NE(trap, nullptr);
    ASSERT_NE(shark, nullptr);
    auto *actor = shark->IsDerivedFrom(TRActorFactoryInstance.m_nType) ? static_cast<TRActor *>(shark) : nullptr;
    const bool refused = *k.line != 0;
    if (refused) {
      EXPECT_TRUE(Has(k.line)) << Lines();
    }
    EXPECT_EQ(trap->IsOnFlag(VKF_ACTIVE) != 0, !refused);
    EXPECT_EQ(actor && actor->m_pMainAct.Get() == trap, !refused);
    EXPECT_EQ(shark->GetMessageHandler() == TRBigSharkSonared, !refused);
    EXPECT_EQ(Obj<VKBrick>(45)->IsOnFlag(VKF_ACTIVE) != 0, refused);
    EXPECT_EQ(Lines().find("m_VibrationPeriod"), std::string::npos);
    if (!refused) {
      EXPECT_EQ((int32_t)static_cast<SharkTrapProps *>(trap->GetProps())->m_ChargeIgnore, k.chargeIgnore);
    }
  }
}


// Only the jaw bit (0x10) catches and only the charge bit (0x80000) hurts:
// a contact of any other group does neither.
TEST_F(Trap, ContactsOfOtherGroupsNeitherCatchNorHurt) {
  Bay c;
  c.playerProps = kSong;
  Start(c);
  Ping(Obj<VKBrick>(22));
  Frame();
  ASSERT_EQ(trap->state, SharkTrap::CHASE);
  trZuvoAct->m_ExtraStrength = 1;
  Touch(1);
  EXPECT_EQ(trap->bekap, 0);
  EXPECT_EQ((int32_t)trap->Health, 30);
  EXPECT_EQ(trap->m_PainFramesLeft, 0);
  Touch(0x10 | 0x80000);
  EXPECT_EQ(trap->bekap, 1);
  EXPECT_EQ((int32_t)trap->Health, 29);
}

}  // namespace sharktrap_test
}  // namespace
