// The sharks: the foe's cruise around home (turns, radius, height band,
// the rest beyond the sight distance and its act switched off), the attack
// on a player in the cone, the bite, the forwarded charge contact, charges
// and their energy in the template, the roll, removal and rebirth, the
// song's freeze, the pain flash; the ambient shark; what both refuse.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "GAME/core/gamemsg.h"
#include "GAME/core/trutil.h"
#include "GAME/creatures/shark.h"
#include "GAME/gametest.h"
#include "GAME/player/ctrl.h"
#include "GAME/player/player.h"
#include "GAME/tracelines.h"
#include "VK/vkcamera.h"
#include "VK/vkgame.h"
#include "VK/vkprim.h"
#include "VK/vkskel.h"
#include "support/testutil.h"

namespace {
namespace shark_test {

namespace {

std::string N(float v) { return std::to_string(v); }
std::string I(int v) { return std::to_string(v); }

struct Sea {
  const char *cls = "Shark_1";
  float sx = 0, sy = -20, sz = 0;   // the shark 20 (act 21, body 22)
  float px = 0, py = -20, pz = 200; // the stand-in player 10/11
  std::string sharkProps;
  std::string playerProps;
  int bones = 0, keys = 0;          // skeleton limits (0: the whole dolphin skeleton)
  std::string rest;                 // more bricks of the world
  bool touching = false;            // the player takes part in automatic collision
  bool noAct = false;               // the player brick without a control act (named by the world act)
};

std::string Prop(const std::string &name, const std::string &value) {
  return "      prop Shark_1." + name + " " + value + "\n";
}

std::string SeaLevel(const Sea &c) {
  std::string skel = "skeleton shark dolphin";
  if (c.bones) skel += " bones " + I(c.bones);
  if (c.keys) skel += " keys " + I(c.keys);
  return "texture skin dolphin size 16 8\nmaterial dolphin texture skin\nmesh shark dolphin material dolphin\n" + skel +
         "\nworld VKWorld 1\n  flags 0x12\n" +
         (c.noAct ? "  act TRWorld 2\n    flags 0x2\n    prop TRWorld.m_ZuvoId id 10\n  end\n" : "") +
         "  child TRActor 10\n    flags " + (c.touching ? "0x812" : "0x12") + "\n    prop VKBrick.mtx at " + N(c.px) +
         " " + N(c.py) + " " + N(c.pz) + "\n" +
         (c.touching ? "    prim VKPrimSphere\n      prop VKPrim.m_AttackGroup int 0x10\n"
                       "      prop VKPrim.m_SensorGroup int 0\n      prop VKPrim.m_Handler id 11\n"
                       "      prop VKPrimSphere.r real 1\n    end\n"
                     : "") +
         (c.noAct ? std::string()
                  : "    act VKTestStandIn 11\n      flags 0x2\n      prop VKTestPlayer.m_ArgWords int 1\n" +
                        c.playerProps + "    end\n") +
         "  end\n"
         "  child TRActor 20\n    flags 0x12\n    prop VKBrick.mtx at " + N(c.sx) + " " + N(c.sy) + " " + N(c.sz) +
         "\n    act " + c.cls + " 21\n      flags 0x2\n" + c.sharkProps + "    end\n"
         "    child VKSkeletonModel 22\n      flags " + (c.touching ? "0x812" : "0x12") + "\n"
         "      prop VKModel.m_3dModelID resource GMDL \"shark\" \"\"\n"
         "      prop VKSkeletonModel.m_idSkel resource SKEL \"shark\" \"\"\n"
         "      prim VKPrimSphere\n        prop VKPrim.m_AttackGroup int 0\n"
         "        prop VKPrim.m_SensorGroup int 0x80210\n        prop VKPrim.m_Handler id 21\n"
         "        prop VKPrimSphere.r real 0.5\n      end\n"
         "      prim VKPrimBox\n        prop VKPrim.m_AttackGroup int 0\n"
         "        prop VKPrim.m_SensorGroup int 0x80200\n      end\n"
         "    end\n  end\n" + c.rest + "end\n";
}

class Shark : public TraceLinesGame {
 protected:
  Shark_1 *shark = nullptr;
  VKBrick *owner = nullptr;
  bool started = false;
  // Starts the level (the running one stopped first) and runs its first frame.
  void Load(const Sea &c) {
    if (started)
      PlayNext(SeaLevel(c));
    else
      Play(SeaLevel(c));
    started = true;
  }
  void Start(const Sea &c) {
    Load(c);
    Frame();
    shark = Obj<Shark_1>(21);
    owner = Obj<VKBrick>(20);
    ASSERT_NE(shark, nullptr);
    trace = Take();
  }
  Shark_1Props &T() { return *shark->GP; }
  // A contact of the player's primitive with the shark's primitive i
  // (0 the mouth sphere, 1 the body box) in the groups given.
  void Touch(int i, int32_t group) {
    VKColiInfo info;
    info.common_group = group;
    info.attack.handler = trZuvoAct;
    info.attack.brick = trZuvo;
    VKPrim *q = Obj<VKBrick>(22)->GetFirstPrim();
    for (int k = 0; k < i && q; k++) q = q->GetNext();
    info.sensor.prim = q;
    info.sensor.brick = Obj<VKBrick>(22);
    info.sensor.cnorm = VKVect{1, 0, 0, 0};
    shark->OnAutoCollision(&info, 1);
  }
  bool Light() { return ((int32_t)Obj<VKModel>(22)->m_DynamicLights & 0x8000) != 0; }
};

}  // namespace

TEST(SharkFoeProps, DefaultsOfTheTemplate) {
  Shark_1Props t;
  EXPECT_FLOAT_EQ(t.sharkrad, 20.0f);
  EXPECT_FLOAT_EQ(t.restriction, 0.003f);
  EXPECT_FLOAT_EQ(t.velomin, 0.1f);
  EXPECT_FLOAT_EQ(t.velomax, 0.3f);
  EXPECT_FLOAT_EQ(t.diveclimb, 5.0f);
  EXPECT_FLOAT_EQ(t.AttackEnergy, 30.0f);
  EXPECT_FLOAT_EQ(t.SharkEnergy, 100.0f);
  EXPECT_FLOAT_EQ(t.SharkEnergyBck, 100.0f);
  EXPECT_EQ((int32_t)t.FreezeTime, 90);
  EXPECT_EQ((int32_t)t.m_VibrationPeriod, 10);
  EXPECT_EQ((int32_t)t.m_VibrationTime, 60);
  EXPECT_EQ((int32_t)t.m_ChargeIgnore, 60);
  EXPECT_FLOAT_EQ(t.m_UnderWaterLimit, 1.0f);
}

// 900 frames of cruising: random turns and turns home, never far from the
// home point nor its height; two runs are the same.
TEST_F(Shark, CruisesAroundHomeAndRepeats) {
  std::vector<float> runs[2];
  for (int r = 0; r < 2; r++) {
    Start(Sea{});
    float far2 = 0, high = 0;
    for (int i = 0; i < 900; i++) {
      Frame();
      const VKVect a = shark->abs;
      far2 = std::max(far2, a.x * a.x + a.z * a.z);
      high = std::max(high, std::fabs(a.y));
      runs[r].push_back(shark->trans.x);
      runs[r].push_back(shark->trans.y);
      runs[r].push_back(shark->trans.z);
    }
    const std::string l = Lines();
    EXPECT_GT(testutil::count_of(l, "Shark_1 21 state 1 -> 2"), 3) << r;
    EXPECT_GT(testutil::count_of(l, "Shark_1 21 state 2 -> 1"), 3) << r;
    // Turns home start beyond 20 and last at most 40 frames at 0.3.
    EXPECT_LT(std::sqrt(far2), 20.0f + 40 * 0.31f) << r;
    EXPECT_LT(high, 5.0f + 3.0f) << r;
    trace.clear();
  }
  EXPECT_EQ(runs[0], runs[1]);
}

// Beyond the camera's far plane a cruising shark rests and its act goes off;
// within it the act comes back on and the shark swims.
TEST_F(Shark, RestsBeyondTheSightDistance) {
  Sea c;
  c.sx = 5;
  c.sz = -3;
  c.sharkProps = Prop("m_ToDeactivate", "id 31");
  c.rest = "  child VKCamera 2\n    flags 0x32\n    prop VKBrick.mtx at 0 -20 -50\n"
           "    prop VKCamera.m_FarPlane real 10\n  end\n"
           "  child VKBrick 30\n    flags 0x12\n    act VKTestWatch 31\n      flags 0x2\n    end\n  end\n";
  Start(c);
  ASSERT_EQ(shark->state, Shark_1::CRUISE);
  const VKVect at = shark->trans;
  Run(20);
  EXPECT_EQ(shark->trans.x, at.x);
  EXPECT_EQ(shark->trans.z, at.z);
  EXPECT_FALSE(Obj<VKAct>(31)->m_nFlags & VKF_ACTIVE);
  Obj<VKCamera>(2)->m_FarPlane = 1000.0f;
  Run(2);
  EXPECT_TRUE(Obj<VKAct>(31)->m_nFlags & VKF_ACTIVE);
  EXPECT_NE(shark->trans.x, at.x);
}

// A player ahead within the sensing distance starts an attack; a mouth
// contact bites once ('DAMG' 0.85 x 30), then the shark stands, backs off
// and cruises.
TEST_F(Shark, AttacksInTheConeAndBitesOnce) {
  Sea c;
  c.px = 10;
  c.pz = 0;
  Start(c);
  EXPECT_EQ(shark->state, Shark_1::ATTACK);
  Touch(1, 0x10);  // the body box does not bite
  EXPECT_EQ(shark->c4, 0);
  Touch(0, 0x10);
  Touch(0, 0x10);
  EXPECT_EQ(Count("player message 'DAMG' args 25.5 ("), 1);
  EXPECT_EQ(shark->m_Attacked_n_frames_ago, 30);
  Run(3);
  EXPECT_EQ(shark->state, Shark_1::CRUISE);
  EXPECT_FLOAT_EQ(shark->velo, -0.3f);
  EXPECT_EQ(shark->catt, 1);
  // Out of the cone (behind it) nothing starts.
  Sea b;
  b.px = -10;
  b.pz = 0;
  Start(b);
  EXPECT_EQ(shark->state, Shark_1::CRUISE);
}

// A player brick without a control act (a level whose world names a
// creature brick with none) has no control: in the cone and in reach the
// shark starts no attack and cruises on; a plain ping provokes nothing, and
// a charge without the player's act takes no energy (answered 35).
TEST_F(Shark, PlayerBrickWithoutControlActIsNoTarget) {
  Sea c;
  c.px = 10;
  c.pz = 0;
  c.noAct = true;
  Start(c);
  ASSERT_EQ(trZuvo, Obj<VKBrick>(10));
  ASSERT_EQ(trZuvoAct, nullptr);
  for (int i = 0; i < 60; i++) {
    Frame();
    ASSERT_NE(shark->state, Shark_1::ATTACK) << i;
  }
  VKMatrix m;
  m.MakeIdentity();
  TRSendSonar(owner, 1.0f, 0, trZuvo, Obj<VKBrick>(22), m);
  EXPECT_NE(shark->state, Shark_1::ATTACK);
  EXPECT_EQ(TRSend(owner, TRMSG_CHRG), 35);
  EXPECT_FLOAT_EQ(T().SharkEnergyBck, 100.0f);
  EXPECT_FALSE(Has("'DAMG'"));
}

// The same bite through the game's automatic collision: the player's
// sphere meets the shark's mouth sphere as the shark closes in.
TEST_F(Shark, BitesThroughTheCollisionPass) {
  Sea c;
  c.px = 6;
  c.pz = 0;
  c.touching = true;
  c.sharkProps = Prop("velomin", "real 0.3");
  Start(c);
  EXPECT_EQ(shark->state, Shark_1::ATTACK);
  Run(40);
  EXPECT_EQ(Count("player message 'DAMG' args 25.5 ("), 1);
}

// A contact in the charge's group goes to the shark's own brick as 'CHRG'
// without payload, and the handler answers it.
TEST_F(Shark, ChargeContactGoesToItsOwnBrick) {
  Start(Sea{});
  trZuvoAct->m_v = VKVect{1, 0, 0, 0};
  Touch(1, 0x80000);
  EXPECT_TRUE(Has("'CHRG' to 20 by 20 -> 35"));
  EXPECT_FLOAT_EQ(T().SharkEnergyBck, 65.0f);
  EXPECT_EQ(shark->state, Shark_1::KNOCKBACK);
  // Other codes are not the shark's.
  EXPECT_EQ(TRSend(owner, TRMSG_DAMG), -1);
}

// Charges 60 frames apart take 35 each (ignored in between); the third
// empties the energy: roll, fade and removal; with "m_Reborn" the shark
// comes back at the rebirth point with full energy.
TEST_F(Shark, ChargesKillAndRebirth) {
  for (int reborn = 0; reborn < 2; reborn++) {
    Sea c;
    if (reborn)
      c.sharkProps = Prop("m_Reborn", "int 1") + Prop("m_RebornTime", "int 10") + Prop("m_RebornX", "real 40") +
                     Prop("m_RebornY", "real -20");
    Start(c);
    trZuvoAct->m_v = VKVect{1, 0, 0, 0};
    const float expect[3] = {65.0f, 30.0f, -5.0f};
    for (int i = 0; i < 3; i++) {
      EXPECT_EQ(TRSend(owner, TRMSG_CHRG), 35);
      EXPECT_FLOAT_EQ(T().SharkEnergyBck, expect[i]);
      Run(30);
      EXPECT_EQ(TRSend(owner, TRMSG_CHRG), 35);  // within the immunity
      EXPECT_FLOAT_EQ(T().SharkEnergyBck, expect[i]);
      Run(30);
    }
    EXPECT_TRUE(Has("Shark_1 21 menekul 1 -> 2"));
    Run(60);
    if (!reborn) {
      EXPECT_TRUE(Has("Shark_1 21 removed"));
      EXPECT_EQ(Obj<VKBrick>(20), nullptr);
      // A checkpoint restore refills the energy and brings the brick's
      // template back, resident and active.
      auto *t = static_cast<Shark_1Props *>(vkGame.GetMapObj(21));
      VKBaseProps *bt = vkGame.GetMapObj(20);
      ASSERT_NE(t, nullptr);
      EXPECT_FALSE(bt->IsOnFlag(VKF_ACTIVE));
      t->SharkEnergyBck = -5;
      t->OnRestore(0);
      EXPECT_FLOAT_EQ(t->SharkEnergyBck, 100.0f);
      EXPECT_EQ(bt->IsOnFlag(VKF_ACTIVE | VKF_RESIDENT | VKF_AUTOMATIC), VKF_ACTIVE | VKF_RESIDENT);
    } else {
      Run(15);
      EXPECT_TRUE(Has("Shark_1 21 reborn at 40 -20 0"));
      EXPECT_EQ(shark->menekul, Shark_1::ALIVE);
      EXPECT_FLOAT_EQ(T().SharkEnergyBck, 100.0f);
      EXPECT_NEAR(shark->trans.x, 40.0f, 5.0f);  // reborn there, then a few frames of swimming
    }
    trace.clear();
  }
}

// A plain ping provokes within the sensing distance (not at it), with no
// cone test; the attack then ends in its first step when the aim's pitch
// is beyond 30 degrees either way (cruise, no attack before a turn, 100
// frames to the next turn).
TEST_F(Shark, ProvokeDistanceAndPitchLimit) {
  struct Row {
    float dist, deg;  // the player behind the shark: distance, elevation
    int32_t provoked, after;
  } rows[] = {
      {19.9f, 0, Shark_1::ATTACK, Shark_1::ATTACK}, {20.0f, 0, Shark_1::CRUISE, Shark_1::CRUISE},
      {15, 29, Shark_1::ATTACK, Shark_1::ATTACK},    {15, 31, Shark_1::ATTACK, Shark_1::CRUISE},
      {15, -29, Shark_1::ATTACK, Shark_1::ATTACK},   {15, -31, Shark_1::ATTACK, Shark_1::CRUISE},
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(std::to_string(r.dist) + " at " + std::to_string(r.deg));
    const float a = r.deg * 0.01745329f;
    Sea c;
    c.px = -r.dist * std::cos(a);
    c.py = -20 + r.dist * std::sin(a);
    c.pz = 0;
    Start(c);
    ASSERT_EQ(shark->state, Shark_1::CRUISE);
    // Measured from where the shark is now.
    trZuvo->mtx.m_Value.t = owner->mtx.m_Value.t + VKVect{c.px, c.py + 20, 0, 0};
    trZuvo->InvalidatePos(0);
    VKMatrix m;
    m.MakeIdentity();
    TRSendSonar(owner, 1.0f, 0, trZuvo, Obj<VKBrick>(22), m);
    EXPECT_EQ(shark->state, r.provoked);
    Frame();
    EXPECT_EQ(shark->state, r.after);
    if (r.provoked == Shark_1::ATTACK && r.after == Shark_1::CRUISE) {
      EXPECT_EQ(shark->catt, 1);
      EXPECT_EQ(shark->linec, 100);
      EXPECT_EQ(shark->c0, 0);
    }
  }
}

// An attack without a bite ends in its 120th step: the aim closes in over
// the first 10.
TEST_F(Shark, AttackEndsAfter120Steps) {
  Sea c;
  c.px = 15;
  c.pz = 0;
  Start(c);
  ASSERT_EQ(shark->state, Shark_1::ATTACK);
  for (int f = 1; f < 120; f++) {
    trZuvo->mtx.m_Value.t = shark->trans + VKVect{15, 0, 0, 0};  // keep it ahead, out of reach
    trZuvo->InvalidatePos(0);
    Frame();
    ASSERT_EQ(shark->state, Shark_1::ATTACK) << f;
    ASSERT_EQ(shark->c0, f);
  }
  Frame();
  EXPECT_EQ(shark->state, Shark_1::CRUISE);
  EXPECT_EQ(shark->catt, 1);
  EXPECT_EQ(shark->linec, 100);
}

// The knock-back of a charge is the player's speed x "m_Inertia_n" x 0.5;
// a charge whose speed differs from the shark's by 0.05 squared or less
// takes nothing.
TEST_F(Shark, ChargeKnockBack) {
  struct Row {
    float n, vx;
    bool taken;
  } rows[] = {{1.0f, 1.0f, true}, {2.0f, 1.0f, true}, {1.0f, -0.6f, true}};
  for (const Row &r : rows) {
    SCOPED_TRACE(std::to_string(r.n) + " " + std::to_string(r.vx));
    Sea c;
    c.sharkProps = Prop("m_Inertia_n", "real " + N(r.n));
    Start(c);
    trZuvoAct->m_v = VKVect{r.vx, 0, 0, 0};
    const int32_t before = shark->state;
    EXPECT_EQ(TRSend(owner, TRMSG_CHRG), 35);
    EXPECT_EQ(shark->state, Shark_1::KNOCKBACK);
    EXPECT_EQ(shark->stateOLD, before);
    EXPECT_FLOAT_EQ(shark->Vi.x, r.vx * r.n * 0.5f);
    EXPECT_FLOAT_EQ(shark->Vi.y, 0.0f);
    EXPECT_EQ(shark->m_ChargeFrames, 60);
    EXPECT_EQ(shark->m_PainFramesLeft, 60);
  }
  // The same speed as the shark's: ignored.
  Sea c;
  Start(c);
  trZuvoAct->m_v = shark->v + VKVect{0.2f, 0, 0, 0};  // 0.04 squared
  EXPECT_EQ(TRSend(owner, TRMSG_CHRG), 35);
  EXPECT_NE(shark->state, Shark_1::KNOCKBACK);
  EXPECT_FLOAT_EQ(T().SharkEnergyBck, 100.0f);
}

// Under water the knock-back loses "m_Inertia_Resistance" of itself a
// frame and stops once every component is within "m_Inertia_Eps"; each
// frame it moves the shark. Then the shark turns toward the player over 15
// frames.
TEST_F(Shark, KnockBackDecaysThenTurnsToThePlayer) {
  for (float vy : {0.5f, -0.5f}) {
    SCOPED_TRACE(vy);
    Sea c;
    Start(c);
    trZuvoAct->m_v = VKVect{0, vy, 0, 0};
    ASSERT_EQ(TRSend(owner, TRMSG_CHRG), 35);
    VKVect vi = shark->Vi;
    ASSERT_FLOAT_EQ(vi.y, vy * 0.5f);
    int frames = 0;
    while (shark->state == Shark_1::KNOCKBACK && frames < 400) {
      const VKVect abs0 = shark->abs;
      const bool stopping = !(vi.y == 0);
      Frame();
      frames++;
      if (!stopping) break;
      vi = vi - vi * 0.01f;
      vi.w = 0;
      if (vi.y > -0.1f && vi.y < 0.1f) vi = VKVect{};
      ASSERT_FLOAT_EQ(shark->Vi.y, vi.y) << frames;
      ASSERT_EQ(shark->state, Shark_1::KNOCKBACK) << frames;
      EXPECT_NEAR(shark->abs.y - abs0.y, vi.y + shark->v.y, 1e-4f) << frames;
    }
    // 0.25 x 0.99^n falls below 0.1 at n = 92; the frame after, the turn.
    EXPECT_EQ(frames, 93);
    EXPECT_EQ(shark->state, Shark_1::TURN);
    EXPECT_EQ(shark->c0, 15);
  }
}

// The attack's aim closes in over its first 10 steps: each step turns by
// the rest of the way divided by the steps left; from the 10th on the aim
// is the target's. Within 80 (squared) of the player the jaw opens one
// step a frame up to 5; out of the attack it closes one a frame.
TEST_F(Shark, AttackAimAndJaw) {
  Sea c;
  c.px = 8;
  c.pz = 4;
  Start(c);
  ASSERT_EQ(shark->state, Shark_1::ATTACK);
  for (int f = 1; f <= 12; f++) {
    trZuvo->mtx.m_Value.t = shark->trans + VKVect{8, 0, 4, 0};  // 80 squared: the jaw stays shut
    trZuvo->InvalidatePos(0);
    const ANGLE ay0 = shark->ay;
    Frame();
    ASSERT_EQ(shark->c0, f);
    if (f < 10) {
      EXPECT_EQ(shark->day, (ANGLE)((int32_t)(shark->tay - ay0) / (10 - f))) << f;
      EXPECT_EQ(shark->ay, (ANGLE)(ay0 + shark->day)) << f;
    } else {
      EXPECT_EQ(shark->ay, shark->tay) << f;
    }
    EXPECT_EQ(shark->c4nyit, 0);
  }
  for (int f = 1; f <= 7; f++) {
    trZuvo->mtx.m_Value.t = shark->trans + VKVect{8, 0, 3.9f, 0};
    trZuvo->InvalidatePos(0);
    Frame();
    EXPECT_EQ(shark->c4nyit, std::min(f, 5)) << f;
  }
  trZuvoAct->m_flags &= ~1ull;  // no control: the attack ends
  Frame();
  ASSERT_EQ(shark->state, Shark_1::CRUISE);
  for (int f = 1; f <= 6; f++) {
    Frame();
    EXPECT_EQ(shark->c4nyit, std::max(0, 5 - f)) << f;
  }
}

// A player who knows the shark song freezes the shark with a plain ping:
// 90 frames without acceleration at 30 % of its speed.
TEST_F(Shark, SongPingFreezes) {
  Sea c;
  c.playerProps = "      prop VKTestStandIn.m_SongsFriends int 4\n";
  Start(c);
  const float v0 = shark->velo;
  VKMatrix m;
  m.MakeIdentity();
  EXPECT_EQ(TRSendSonar(owner, 1.0f, 0, trZuvo, Obj<VKBrick>(22), m), 0);
  EXPECT_EQ(shark->freeze, 90);
  EXPECT_FLOAT_EQ(shark->velo, v0 * 0.3f);
  Run(89);
  EXPECT_EQ(shark->freeze, 1);
  EXPECT_FLOAT_EQ(shark->velo, v0 * 0.3f);
  Run(2);
  EXPECT_EQ(shark->freeze, 0);
}

// Without the song a plain ping within the sensing distance provokes it,
// with no cone test.
TEST_F(Shark, PlainPingProvokes) {
  Sea c;
  c.px = -10;
  c.pz = 0;
  Start(c);
  EXPECT_EQ(shark->state, Shark_1::CRUISE);
  VKMatrix m;
  m.MakeIdentity();
  TRSendSonar(owner, 1.0f, 0, trZuvo, Obj<VKBrick>(22), m);
  EXPECT_EQ(shark->state, Shark_1::ATTACK);
}

// The pain flash with the defaults: on 5 frames, off 5, six times.
TEST_F(Shark, PainFlash) {
  Start(Sea{});
  trZuvoAct->m_v = VKVect{1, 0, 0, 0};
  TRSend(owner, TRMSG_CHRG);
  std::string seen;
  for (int i = 0; i < 62; i++) {
    Frame();
    seen += Light() ? '1' : '0';
  }
  std::string want;
  for (int k = 0; k < 6; k++) want += "1111100000";
  EXPECT_EQ(seen, want + "00");
}

// A period below 2 is taken as 2; short skeletons are refused.
TEST_F(Shark, BadDataClampedOrRefused) {
  Sea c;
  c.sharkProps = Prop("m_VibrationPeriod", "int 0");
  Start(c);
  EXPECT_TRUE(Has("Shark_1 21: m_VibrationPeriod 0 taken as 2"));
  EXPECT_EQ((int32_t)T().m_VibrationPeriod, 2);
  trZuvoAct->m_v = VKVect{1, 0, 0, 0};
  TRSend(owner, TRMSG_CHRG);
  Run(70);
  EXPECT_FALSE(Light());

  struct Case {
    int bones, keys;
    const char *why;
  } cases[] = {{8, 0, "fewer than 9 bones"}, {0, 21, "fewer than 22 keys"}};
  for (const Case &k : cases) {
    Sea s;
    s.bones = k.bones;
    s.keys = k.keys;
    Load(s);
    Frame();
    EXPECT_TRUE(Has(std::string("Shark_1 21: skeleton with ") + k.why + ": deactivated")) << k.why;
  }
}

// The ambient shark cruises with the defaults and takes one hit only.
TEST_F(Shark, AmbientSharkCruisesAndTakesOneHit) {
  Sea c;
  c.cls = "Shark_2";
  Start(c);
  ASSERT_NE(SharkOf(shark), nullptr);
  Run(300);
  EXPECT_TRUE(Has("Shark_2 21 state 1 -> 2"));
  trZuvoAct->m_v = VKVect{1, 0, 0, 0};
  EXPECT_EQ(TRSend(owner, TRMSG_CHRG), 35);
  EXPECT_FLOAT_EQ(T().SharkEnergyBck, 65.0f);
  Run(100);
  EXPECT_EQ(TRSend(owner, TRMSG_CHRG), 35);
  EXPECT_FLOAT_EQ(T().SharkEnergyBck, 65.0f);
}

}  // namespace shark_test
}  // namespace
