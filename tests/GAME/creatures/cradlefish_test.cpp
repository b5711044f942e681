// The cradle fish and its company: the brood released and taken back, the
// swallow of an invisible player in front of the open mouth (and no other),
// the ride along the path with the gate held until the guard lifts it, the
// spit at the end, the ride carried from stage 11 into stage 10, what the
// fish refuses; the brood member without its mother or with a mother that
// roams again; the guard without its fish; the ride camera; FindAction.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "GAME/core/gamestate.h"
#include "GAME/core/statetrace.h"
#include "GAME/core/trutil.h"
#include "GAME/creatures/jqbhalbrood.h"
#include "GAME/creatures/jxenemycradle.h"
#include "GAME/gametest.h"
#include "GAME/tracelines.h"
#include "VK/vkgame.h"
#include "VK/vkprim.h"
#include "VK/vkprop.h"
#include "VK/vkskel.h"
#include "support/cradleworld.h"
#include "support/testutil.h"

namespace {
namespace cradlefish_test {

namespace {

using cradw::Body;
using cradw::I;
using cradw::N;
using cradw::Sphere;

struct Pond {
  float pz = 2;               // the stand-in player 10/11 at (0, 0, pz), facing +z
  std::string fish;           // more properties of the fish act 21
  int fnum = 0;
  int stage = 0;              // the world's stage number (0: none)
  int rideFlag = -1;          // the game state's flags (-1: no game state)
  std::string path = "0 0 8 0 0 14";  // the ride's points (path 30)
  bool proto = true;          // the brood prototype 40
  bool skin = true;           // the fish's body 22 is a skeleton model
  std::string rest;           // more bricks
};

// The fish 20 at the origin facing +z, its act 21 and body 22 (a sphere of
// radius 1.5 attacking 0x800, sensed in group 2, reporting to 21); the path
// 30; the brood prototype 40 (act 41, body 42; a template only).
std::string PondLevel(const Pond &c) {
  std::string w = std::string(cradw::kSkin) + "world VKWorld 1\n  flags 0x12\n";
  if (c.stage) w += "  prop VKWorld.m_stage int " + I(c.stage) + "\n";
  if (c.rideFlag >= 0)
    w += "  child JQGameState 5\n    flags 0x12\n    prop JQGameState.m_flags int " + I(c.rideFlag) + "\n  end\n";
  w += "  child TRActor 10\n    flags 0x812\n    prop VKBrick.mtx at 0 0 " + N(c.pz) + "\n" + Sphere(2, 0, 1.0f) +
       "    act VKTestStandIn 11\n      flags 0x2\n      prop VKTestPlayer.m_ArgWords int 3\n    end\n  end\n";
  w += "  child VKBrick 20\n    flags 0x12\n    prop VKBrick.mtx at 0 0 0\n"
       "    act JXCraddleFish 21\n      flags 0x2\n      prop JXCraddleFish.pathid id 30\n"
       "      prop JXCraddleFish.fproto id " + std::string(c.proto ? "40" : "0") +
       "\n      prop JXCraddleFish.fnum int " + I(c.fnum) + "\n" + c.fish + "    end\n";
  if (c.skin)
    w += Body(22, Sphere(0x800, 2, 1.5f, 21));
  else
    w += "    child VKBrick 22\n      flags 0x12\n    end\n";
  w += "  end\n";
  w += "  child VKPath 30\n    flags 0x12\n" +
       (c.path.empty() ? std::string() : "    prop VKPath.m_Points vects " + c.path + "\n") + "  end\n";
  if (c.proto) w += cradw::BroodProto();
  return w + c.rest + "end\n";
}

// The gate 50 at (0, 0, z), sensed in group 0x800, and the guard 60 at
// (10, 0, 0) watching the fish's act 21 (act 61, body 62).
std::string GateAndGuard(float z, int watched = 21) {
  return "  child VKBrick 50\n    flags 0x812\n    prop VKBrick.mtx at 0 0 " + N(z) + "\n" + Sphere(0, 0x800, 1.0f) +
         "  end\n" + cradw::Guard(watched);
}

class Cradle : public TraceLinesGame {
 protected:
  JXCraddleFish *fish = nullptr;
  VKBrick *player = nullptr;
  void Start(const Pond &c) {
    PlayNext(PondLevel(c));
    Frame();
    fish = Obj<JXCraddleFish>(21);
    player = Obj<VKBrick>(10);
    trace = Take();
  }
  // Frames until the fish's state is s (at most n); -1 when it never is.
  int RunTo(int32_t s, int n) {
    for (int i = 0; i < n; i++) {
      if (fish->state == s) return i;
      Frame();
    }
    return fish->state == s ? n : -1;
  }
  void Invisible(int v) { static_cast<TRActor *>(player)->m_Invisible = v; }
  // The live brood members in the world tree.
  int Brood() {
    int n = 0;
    for (VKBrick *b = vkGame.GetRoot(); b; b = b->GetNextPO(nullptr))
      for (VKAct *a = b->GetFirstAct(); a; a = a->GetNext())
        if (a->GetActFactory() == &JQKisBhalActFactoryInstance && !b->IsOnFlag(VKF_DELETE)) n++;
    return n;
  }
};

}  // namespace

TEST_F(Cradle, PropsDefaultsAndOrder) {
  JXCraddleFishProps t;
  EXPECT_FLOAT_EQ(t.speed, 0.2f);
  EXPECT_FLOAT_EQ(t.viszspeed, 0.4f);
  EXPECT_FLOAT_EQ(t.rotaccel, 0.005235988f);
  EXPECT_FLOAT_EQ(t.range2, 225.0f);
  EXPECT_EQ((int32_t)t.fnum, 20);
  EXPECT_EQ((int32_t)t.pathid + (int32_t)t.fproto, 0);
  EXPECT_FLOAT_EQ(t.camrotspeed, 0.1396263f);
  EXPECT_FLOAT_EQ(t.szajbaszog1, 0.6108652f);
  EXPECT_FLOAT_EQ(t.szajbaszog2, 1.047198f);
  JQHalorActProps g;
  EXPECT_FLOAT_EQ(g.maxspeed, 0.4f);
  EXPECT_FLOAT_EQ(g.accel, 0.05f);
  EXPECT_FLOAT_EQ(g.rotaccel, 0.006981317f);
  EXPECT_FLOAT_EQ(g.range, 20.0f);
  EXPECT_EQ((int32_t)g.bhalact + (int32_t)g.racs + (int32_t)g.uszfirst + (int32_t)g.uszlast + (int32_t)g.ford, 0);
  struct Want {
    const VKBaseFactory *f;
    std::vector<std::string> names;
  } wants[] = {
      {&JXCraddleFishFactoryInstance,
       {"speed", "viszspeed", "rotaccel", "range2", "fnum", "pathid", "camrotspeed", "fproto", "szajbaszog1",
        "szajbaszog2"}},
      {&JQKisBhalActFactoryInstance,
       {"maxspeed", "accel", "maxrotspeed", "rotaccel", "uszfirst", "uszlast", "ford", "range"}},
      {&JQHalorActFactoryInstance,
       {"bhalact", "racs", "uszfirst", "uszlast", "ford", "maxspeed", "accel", "rotaccel", "range"}},
      {&JQBhalCamActFactoryInstance, {}},
  };
  for (const Want &w : wants) {
    const std::vector<VKPropInfo *> order = PropsOf(w.f);
    ASSERT_EQ(order.size(), w.names.size()) << w.names.size();
    for (size_t i = 0; i < order.size(); i++) {
      EXPECT_EQ(order[i]->m_szName, w.names[i]);
      EXPECT_EQ(order[i]->m_Inst, nullptr) << w.names[i];  // template-only
    }
  }
}

// The brood: 20 clones under the world root in front of the mouth, each
// knowing its mother; the fish waits 150 frames with its mouth open, then
// for the brood; every member comes back into the mouth and goes, and the
// fish roams again once none is out.
TEST_F(Cradle, BroodOfTwentyReturnsIntoTheMouth) {
  Pond c;
  c.pz = 200;
  c.fnum = 20;
  Start(c);
  EXPECT_EQ(fish->state, JXCraddleFish::ROAM);
  EXPECT_GE(fish->count, 49);
  EXPECT_LT(fish->count, 150);
  // Roaming: the speed eases toward its top by 0.05 a frame, the mouth
  // closes by 0.1 of what is left open.
  fish->tattime = 0.5f;
  for (int f = 0; f < 3; f++) {
    const float v = fish->mov.speed, open = fish->tattime;
    Frame();
    ASSERT_EQ(fish->state, JXCraddleFish::ROAM);
    EXPECT_FLOAT_EQ(fish->mov.speed, v + (fish->mov.maxspeed - v) * 0.05f) << f;
    EXPECT_FLOAT_EQ(fish->tattime, open + (0.0f - open) * 0.1f) << f;
  }
  fish->count = 1;
  Frame();
  EXPECT_TRUE(Has("game: JXCraddleFish 21 releases 20 brood in frame"));
  EXPECT_EQ(fish->state, JXCraddleFish::BROOD_OUT);
  EXPECT_EQ(fish->fkint, 20);
  ASSERT_EQ(Brood(), 20);
  for (VKBrick *b = vkGame.GetRoot(); b; b = b->GetNextPO(nullptr)) {
    auto *k = TRFirstActAs<JQKisBhalAct>(b, JQKisBhalActFactoryInstance.m_nType);
    if (!k) continue;
    EXPECT_EQ(k->anyu, 20);
    EXPECT_EQ(b->m_pParent, vkGame.GetRoot());
  }
  // Each member darts ahead for 30 frames (the first in the release
  // frame), then roams with 60 frames to its first new heading.
  JQKisBhalAct *kid = nullptr;
  for (VKBrick *b = vkGame.GetRoot(); b && !kid; b = b->GetNextPO(nullptr))
    kid = TRFirstActAs<JQKisBhalAct>(b, JQKisBhalActFactoryInstance.m_nType);
  ASSERT_NE(kid, nullptr);
  EXPECT_EQ(kid->state, JQKisBhalAct::DART);
  EXPECT_EQ(kid->count, 29);
  int dart = 0;
  while (kid->state == JQKisBhalAct::DART && dart < 100) {
    Frame();
    dart++;
  }
  EXPECT_EQ(dart, 29);
  EXPECT_EQ(kid->state, JQKisBhalAct::ROAM);
  EXPECT_EQ(kid->count, 60);
  EXPECT_EQ(RunTo(JXCraddleFish::WAIT_BROOD, 200), 150 - 29);
  EXPECT_GT(fish->tattime, 0.99f);  // the mouth is open
  const int back = RunTo(JXCraddleFish::ROAM, 300);
  ASSERT_GE(back, 0);
  EXPECT_LT(back, 250);  // every member was back before the wait ran out
  EXPECT_EQ(fish->fkint, 0);
  EXPECT_EQ(Count("leaves: home in the mother"), 20) << Lines();
  Frame();
  EXPECT_EQ(Brood(), 0);
}

// A brood member whose mother brick is gone deletes itself in the next
// frame; one that is returning when the mother roams again deletes itself
// at once and lowers her count.
TEST_F(Cradle, BroodWithoutMotherOrWithARoamingMotherGoes) {
  Pond c;
  c.pz = 200;
  c.fnum = 3;
  Start(c);
  fish->count = 1;
  Frame();
  ASSERT_EQ(Brood(), 3);
  RunTo(JXCraddleFish::WAIT_BROOD, 200);
  Frame();
  int returning = 0;
  for (VKBrick *b = vkGame.GetRoot(); b; b = b->GetNextPO(nullptr))
    if (auto *k = TRFirstActAs<JQKisBhalAct>(b, JQKisBhalActFactoryInstance.m_nType))
      returning += k->state == JQKisBhalAct::RETURN;
  ASSERT_EQ(returning, 3);
  TRSetState(fish, fish->state, JXCraddleFish::ROAM, "state");
  const int out = fish->fkint;
  Frame();
  EXPECT_EQ(Count("leaves: the mother roams again"), out);
  EXPECT_EQ(fish->fkint, 0);
  EXPECT_EQ(Brood(), 0);

  // A new brood, then the mother is deleted.
  fish->count = 1;
  Frame();
  Frame();
  ASSERT_EQ(Brood(), 3);
  VKBrick::DeleteTree(Obj<VKBrick>(20));
  Frame();
  Frame();
  EXPECT_EQ(Count("leaves: no mother"), 3);
  EXPECT_EQ(Brood(), 0);
}

// Only an invisible player, in front of the open mouth and heading with
// the fish, is swallowed: 'CTL0', 'AIN0', the mouth's sensor group 0, the
// fish's orbiting camera; then the ride to the last path point, where the
// player gets 'AIN1' and the push of the fish's Z axis times 2, the mouth
// senses again and the fish roams.
TEST_F(Cradle, OnlyAnInvisiblePlayerInFrontIsSwallowedAndRidden) {
  struct Case {
    const char *what;
    int invisible;
    float turn;  // the player's heading, degrees about y
    float pz;
    bool swallowed;
  } cases[] = {
      {"visible in front", 0, 0, 2, false},
      {"invisible in front", 1, 0, 2, true},
      {"invisible, turned 70 degrees", 1, -70, 2, false},
      {"invisible, turned 50 degrees", 1, 50, 2, true},
      {"invisible behind", 1, 0, -2, false},
      {"invisible, 45 degrees off the mouth's axis", 1, 0, 2, false},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.what);
    Pond c;
    c.pz = k.pz;
    Start(c);
    VKMatrix m;
    m.MakeIdentity();
    m.YRot(k.turn * 0.017453292f);
    m.t = VKVect{0, 0, k.pz, 1};
    if (std::string(k.what).find("off the mouth") != std::string::npos) m.t = VKVect{1.4142f, 0, 1.4142f, 1};
    player->SetRelMatrix(m);
    player->InvalidatePos(0);
    Invisible(k.invisible);
    fish->count = 1;
    Frame();
    ASSERT_EQ(fish->state, JXCraddleFish::BROOD_OUT);
    for (int i = 0; i < 20 && !(fish->flags & JXCraddleFish::IN_MOUTH); i++) Frame();
    EXPECT_EQ((fish->flags & JXCraddleFish::IN_MOUTH) != 0, k.swallowed);
    EXPECT_EQ(Has("player message 'CTL0'"), k.swallowed);
    EXPECT_EQ(Has("player message 'AIN0'"), k.swallowed);
    if (!k.swallowed) continue;
    VKPrim *mouth = Obj<VKBrick>(22)->GetFirstPrim();
    EXPECT_EQ((int32_t)mouth->m_SensorGroup, 0);
    EXPECT_EQ(fish->cam.state, 2);
    EXPECT_FLOAT_EQ(fish->cam.dist, 15.0f);
    EXPECT_FLOAT_EQ(fish->cam.rotspeed, 0.1396263f);
    // The next frames: waiting (no brood out), then carrying.
    EXPECT_GE(RunTo(JXCraddleFish::CARRY, 3), 1);
    EXPECT_EQ(fish->count, 100);
    const float z0 = TRLocalPos(player).z;
    ASSERT_GE(RunTo(JXCraddleFish::ROAM, 300), 0);
    EXPECT_GT(TRLocalPos(player).z, z0 + 5.0f);  // carried along
    EXPECT_EQ(fish->count, 100);                  // not reset by the end of the ride
    EXPECT_EQ(fish->cam.state, 0);
    EXPECT_EQ(fish->flags & JXCraddleFish::IN_MOUTH, 0);
    EXPECT_EQ((int32_t)mouth->m_SensorGroup, 2);
    EXPECT_TRUE(Has("player message 'AIN1'"));
    const size_t p = Lines().find("player message 12 args ");
    ASSERT_NE(p, std::string::npos);
    float x = 9, y = 9, z = 9;
    ASSERT_EQ(sscanf(Lines().c_str() + p + 23, "%f %f %f", &x, &y, &z), 3);
    EXPECT_NEAR(z, 2.0f, 0.05f);
    EXPECT_NEAR(std::sqrt(x * x + y * y + z * z), 2.0f, 1e-4f);
  }
}

// A gate (sensed in 0x800) met while carrying stops the fish where it is
// until the guard has lifted the gate 18 units in 60 frames; the fish then
// swims on and reaches the end of its path.
TEST_F(Cradle, GateHoldsTheRideUntilTheGuardLiftsIt) {
  Pond c;
  c.pz = 2;
  c.path = "0 0 8 0 0 30";
  // A second gate further on: one gate per activation holds the fish.
  c.rest = GateAndGuard(12) + "  child VKBrick 55\n    flags 0x812\n    prop VKBrick.mtx at 0 0 20\n" +
           Sphere(0, 0x800, 1.0f) + "  end\n";
  Start(c);
  auto *guard = Obj<JQHalorAct>(61);
  ASSERT_NE(guard, nullptr);
  Invisible(1);
  fish->count = 1;
  ASSERT_GE(RunTo(JXCraddleFish::CARRY, 40), 0);
  int waited = -1;
  for (int i = 0; i < 200 && waited < 0; i++) {
    Frame();
    if (fish->nyisdki == 1) waited = i;
  }
  ASSERT_GE(waited, 0) << Lines();
  EXPECT_TRUE(Has("game: JXCraddleFish 21 waits at a gate in frame"));
  VKBrick *gate = Obj<VKBrick>(50);
  const float gy = TRLocalPos(gate).y;
  const float fz = TRLocalPos(Obj<VKBrick>(20)).z;
  Frame();
  EXPECT_EQ(guard->state, JQHalorAct::OPEN_GATE);
  EXPECT_EQ(guard->count, 60);
  int frames = 0;
  while (fish->nyisdki == 1 && frames < 100) {
    Frame();
    frames++;
    if (fish->nyisdki == 1) {
      EXPECT_FLOAT_EQ(TRLocalPos(Obj<VKBrick>(20)).z, fz);  // held in place
    }
  }
  EXPECT_EQ(fish->nyisdki, 2);
  EXPECT_EQ(frames, 61);  // 60 lifting frames, then the word to the fish
  EXPECT_NEAR(TRLocalPos(gate).y - gy, 18.0f, 1e-3f);
  EXPECT_EQ(guard->state, JQHalorAct::PATROL);
  EXPECT_TRUE(Has("game: JQHalorAct 61 has opened the gate in frame"));
  Frame();
  EXPECT_GT(TRLocalPos(Obj<VKBrick>(20)).z, fz);
  ASSERT_GE(RunTo(JXCraddleFish::ROAM, 300), 0);
  EXPECT_TRUE(Has("player message 'AIN1'"));
  EXPECT_GT(TRLocalPos(Obj<VKBrick>(20)).z, 20.0f);  // past the second gate
  EXPECT_EQ(Count("waits at a gate"), 1);
}

// The guard does nothing at all, not even animate, while the fish it
// watches does not exist.
TEST_F(Cradle, GuardWithoutItsFishStandsStill) {
  Pond c;
  c.pz = 200;
  c.rest = GateAndGuard(12, 999);
  Start(c);
  auto *guard = Obj<JQHalorAct>(61);
  ASSERT_NE(guard, nullptr);
  const VKVect p = TRLocalPos(Obj<VKBrick>(60));
  const float t = guard->anim.time;
  const int32_t n = guard->count;
  for (int i = 0; i < 30; i++) Frame();
  EXPECT_FLOAT_EQ(TRLocalPos(Obj<VKBrick>(60)).x, p.x);
  EXPECT_FLOAT_EQ(TRLocalPos(Obj<VKBrick>(60)).z, p.z);
  EXPECT_FLOAT_EQ(guard->anim.time, t);
  EXPECT_EQ(guard->count, n);
}

// A guard with its fish patrols: it leaves its home but turns back to it
// beyond its range.
TEST_F(Cradle, GuardPatrolsNearHome) {
  Pond c;
  c.pz = 200;
  c.rest = GateAndGuard(12);
  Start(c);
  float far = 0;
  for (int i = 0; i < 600; i++) {
    Frame();
    const VKVect p = TRLocalPos(Obj<VKBrick>(60));
    far = std::max(far, std::sqrt((p.x - 10) * (p.x - 10) + p.y * p.y + p.z * p.z));
  }
  EXPECT_GT(far, 1.0f);
  EXPECT_LT(far, 30.0f);
}

// Game-state bit 0x40000 in stage 10: the fish starts carrying, the player
// in its mouth and the camera inside; the bit is cleared. In stage 11 the
// ride sets the bit, and 100 frames after the ride began the camera goes
// inside; the count left at 0 lets no brood out after the ride.
TEST_F(Cradle, RideCrossesFromStageElevenIntoStageTen) {
  {
    Pond c;
    c.stage = 10;
    c.rideFlag = 0x40000 | 0x4;
    Start(c);
    EXPECT_EQ(fish->state, JXCraddleFish::CARRY);
    EXPECT_EQ(fish->flags, JXCraddleFish::IN_MOUTH);
    EXPECT_EQ(fish->cam.state, 3);
    EXPECT_EQ(fish->count, 0);
    EXPECT_EQ((int32_t)gamestatep->m_flags, 0x4);
    EXPECT_EQ((int32_t)Obj<VKBrick>(22)->GetFirstPrim()->m_SensorGroup, 0);
    EXPECT_TRUE(Has("player message 'CTL0'"));
    EXPECT_TRUE(Has("player message 'AIN0'"));
    EXPECT_TRUE(Has("game: JXCraddleFish 21 carries the player on in frame"));
    Frame();
    // The camera inside: the player is in the mouth at once (rate 1).
    VKMatrix B = fish->MouthMatrix();
    B.Trans(VKVect{-1, 0, 0, 0});
    EXPECT_NEAR(TRLocalPos(player).z, B.t.z, 0.05f);
  }
  {
    Pond c;
    c.stage = 11;
    c.rideFlag = 0;
    c.pz = 2;
    c.path = "0 0 8 0 0 80";
    Start(c);
    EXPECT_EQ(fish->state, JXCraddleFish::ROAM);
    Invisible(1);
    fish->count = 1;
    ASSERT_GE(RunTo(JXCraddleFish::CARRY, 40), 0);
    EXPECT_EQ((int32_t)gamestatep->m_flags, 0);
    Frame();
    EXPECT_EQ((int32_t)gamestatep->m_flags, 0x40000);
    int inside = 1;
    while (fish->cam.state != 3 && inside < 200 && fish->state == JXCraddleFish::CARRY) {
      Frame();
      inside++;
    }
    EXPECT_EQ(inside, 100);
    ASSERT_GE(RunTo(JXCraddleFish::ROAM, 300), 0);
    EXPECT_EQ(fish->count, 0);
    const int releases = Count("releases");
    for (int i = 0; i < 300; i++) Frame();
    EXPECT_EQ(Count("releases"), releases);
    EXPECT_LT(fish->count, 0);
  }
  {
    // The bit in another stage: the fish keeps what it was made with.
    Pond c;
    c.stage = 3;
    c.rideFlag = 0x40000;
    Start(c);
    EXPECT_EQ(fish->state, 0);
    EXPECT_EQ(fish->flags, 0);
    EXPECT_EQ((int32_t)gamestatep->m_flags, 0x40000);
    EXPECT_FALSE(Has("player message 'CTL0'"));
  }
}

TEST_F(Cradle, RefusesWithoutPathPrototypeOrSkeleton) {
  struct Case {
    const char *why;
    Pond pond;
  } cases[4];
  cases[0].why = "\"pathid\" names no path with points";
  cases[0].pond.fish = "      prop JXCraddleFish.pathid id 999\n";
  cases[1].why = "\"pathid\" names no path with points";
  cases[1].pond.fish = "      prop JXCraddleFish.pathid id 10\n";  // the player: no path
  cases[2].why = "\"fproto\" names no brick";
  cases[2].pond.proto = false;
  cases[3].why = "no skeleton model of four bones as the first child";
  cases[3].pond.skin = false;
  for (const Case &k : cases) {
    SCOPED_TRACE(&k - cases);
    Start(k.pond);
    EXPECT_NE(Lines().find(std::string("game: JXCraddleFish 21: ") + k.why + ": deactivated"), std::string::npos)
        << Lines();
    const VKVect p = TRLocalPos(Obj<VKBrick>(20));
    for (int i = 0; i < 5; i++) Frame();
    EXPECT_FLOAT_EQ(TRLocalPos(Obj<VKBrick>(20)).z, p.z);
  }
}

// The ride camera sits at bone 3 of the first cradle fish of the tree,
// 2 units down its own y axis, and holds the player 2 units behind the
// fish.
TEST_F(Cradle, RideCameraSitsAtTheMouthAndHoldsThePlayerBehind) {
  Pond c;
  c.pz = 200;
  c.rest = "  child VKCamera 70\n    flags 0x12\n    act JQBhalCamAct 71\n      flags 0x2\n    end\n  end\n";
  Start(c);
  auto *cam = Obj<JQBhalCamAct>(71);
  ASSERT_NE(cam, nullptr);
  Frame();
  EXPECT_EQ(cam->target.Get(), Obj<VKBrick>(20));
  auto *body = Obj<VKSkeletonModel>(22);
  VKMatrix want = body->GetBone(3)->m_mGlobal * Obj<VKBrick>(20)->GetAbsMatrix();
  want.t -= want.vy * 2.0f;
  const VKVect got = Obj<VKBrick>(70)->mtx.m_Value.t;
  // The fish moves after the camera in the frame: compare with its matrix
  // of the camera's turn, one step back.
  EXPECT_NEAR(got.x, want.t.x, 0.5f);
  EXPECT_NEAR(got.y, want.t.y, 0.5f);
  EXPECT_NEAR(got.z, want.t.z, 0.5f);
  const VKMatrix &F = Obj<VKBrick>(20)->GetAbsMatrix();
  const VKVect pl = TRLocalPos(player);
  EXPECT_NEAR((pl - (F.t - F.vz * 2.0f)).GetLength(), 0.0f, 0.5f);
}

TEST_F(Cradle, FindActionWalksTheTreeForAnExactClass) {
  Pond c;
  c.pz = 200;
  Start(c);
  EXPECT_EQ(FindAction(nullptr, JXCraddleFishFactoryInstance.m_nType), nullptr);
  EXPECT_EQ(FindAction(vkGame.GetRoot(), JXCraddleFishFactoryInstance.m_nType), fish);
  EXPECT_EQ(FindAction(Obj<VKBrick>(22), JXCraddleFishFactoryInstance.m_nType), nullptr);  // after it in the tree
  EXPECT_EQ(FindAction(vkGame.GetRoot(), JQBhalCamActFactoryInstance.m_nType), nullptr);
}

}  // namespace cradlefish_test
}  // namespace
