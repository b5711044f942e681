// The jxenemy base act and the moray in a hole: the base act alone does
// nothing; the moray's deadlines are executed-frame numbers with one draw
// of the generator each, also for no random extra; it stays hidden with
// the player out of range and comes out when touched once its hiding time
// is over, or when the player or a listed brick comes within range (out
// sound); one bite per sortie ('DAMG', hit sound), then the retreat that
// lasts at least 10 frames; a dead player keeps it in; the sortie's time
// limit; the body extends out of the wall; the refusals.
#include "GAME/creatures/jxenemymurena.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "GAME/core/creaturekit.h"
#include "GAME/gametest.h"
#include "GAME/player/ctrl.h"
#include "GAME/player/player.h"
#include "VK/vkgame.h"
#include "VK/vkskel.h"
#include "support/testutil.h"

namespace {
namespace jxmurena_test {

namespace {

std::string I(int v) { return std::to_string(v); }
std::string N(float v) { return std::to_string(v); }

std::string P(const std::string &name, const std::string &value) {
  return "      prop JXMurena." + name + " " + value + "\n";
}

struct Wall {
  int bones = 11;
  VKVect player{0, 0, 20, 0};
  std::string props;    // more moray properties
  std::string standin;  // more stand-in properties
  std::string more;     // more bricks
  std::string hole;     // the hole's matrix line
};

// The stand-in player 10/11, the moray's hole 20 at the origin (wall
// normal +Z) with the act 21 and its body 22 (a chain of bones one unit
// apart), the sounds 80 (out) and 81 (bite).
std::string WallLevel(const Wall &w) {
  return "texture skin solid size 8 8 color 0.8 0.25 0.25\nmaterial eel texture skin\n"
         "mesh eel chain bones " + I(w.bones) + " length 1 material eel\n"
         "skeleton eel chain bones " + I(w.bones) + " length 1 keys 66\n"
         "world VKWorld 1\n  flags 0x12\n"
         "  child TRActor 10\n    flags 0x12\n    prop VKBrick.mtx at " + N(w.player.x) + " " + N(w.player.y) + " " +
         N(w.player.z) + "\n    act VKTestStandIn 11\n      flags 0x2\n      prop VKTestPlayer.m_ArgWords int 1\n" +
         w.standin + "    end\n  end\n"
         "  child VKBrick 20\n    flags 0x12\n" + w.hole +
         "    act JXMurena 21\n      flags 0x2\n" + P("m_idsoundout", "id 80") + P("m_idsoundhit", "id 81") +
         P("m_nTimeIn", "int 5") + "      prop JXEnemy.m_rDamage real 2\n" + w.props + "    end\n"
         "    child VKSkeletonModel 22\n      flags 0x12\n"
         "      prop VKModel.m_3dModelID resource GMDL \"eel\" \"\"\n"
         "      prop VKSkeletonModel.m_idSkel resource SKEL \"eel\" \"\"\n    end\n  end\n"
         "  child VKSound 80\n    flags 0x12\n    prop VKSound.m_Range real 100000\n  end\n"
         "  child VKSound 81\n    flags 0x12\n    prop VKSound.m_Range real 100000\n  end\n" + w.more + "end\n";
}

// The frames of the moray's state changes "from -> to" in the trace.
struct Change {
  int frame, from, to;
};
std::vector<Change> Changes(const std::string &trace) {
  std::vector<Change> out;
  size_t p = 0;
  while ((p = trace.find("state frame ", p)) != std::string::npos) {
    Change c{};
    int id = 0;
    if (std::sscanf(trace.c_str() + p, "state frame %d JXMurena %d m_nState %d -> %d", &c.frame, &id, &c.from,
                    &c.to) == 4 &&
        id == 21)
      out.push_back(c);
    p++;
  }
  return out;
}

class JXMoray : public SoundTracedGame {
 protected:
  JXMurena *act = nullptr;
  std::string trace;
  void Start(const Wall &w) {
    PlayNext(WallLevel(w));
    act = Obj<JXMurena>(21);
    trace.clear();
  }
  void Run(int frames) {
    for (int f = 0; f < frames; f++) Frame();
    trace += Take();
  }
  // A contact of the common group.
  void Touch(int32_t group) {
    VKColiInfo ci;
    ci.common_group = group;
    act->OnAutoCollision(&ci, 1);
  }
  int Sounds() { return (int)std::count(sounds.log.begin(), sounds.log.end(), "play placed loop 0"); }
};

}  // namespace

// The base act alone moves nothing and its ChangeState does nothing.
TEST_F(JXMoray, BaseActAloneDoesNothing) {
  PlayNext("world VKWorld 1\n  flags 0x12\n  child VKBrick 20\n    flags 0x12\n    prop VKBrick.mtx at 1 2 3\n"
           "    act JXEnemy 21\n      flags 0x2\n    end\n  end\nend\n");
  auto *base = Obj<JXEnemy>(21);
  ASSERT_TRUE(base->IsOnFlag(VKF_ACTIVE));
  for (int f = 0; f < 5; f++) Frame();
  base->ChangeState(3);
  EXPECT_EQ(base->m_nState, 0);
  EXPECT_EQ(Obj<VKBrick>(20)->mtx.m_Value.t.z, 3.0f);
  std::vector<std::string> names;
  for (VKPropInfo *p : PropsOf(&JXEnemyFactoryInstance)) names.push_back(p->m_szName);
  EXPECT_EQ(names, (std::vector<std::string>{"m_rBaseRotAccel", "m_rBaseAccel", "m_rDrag", "m_rRotDrag", "m_rDamage",
                                             "m_nHitPoint"}));
  names.clear();
  for (VKPropInfo *p : PropsOf(&JXMurenaFactoryInstance)) names.push_back(p->m_szName);
  const std::vector<std::string> own = {"m_rSpeed",    "m_rSpeedBack",    "m_nTimeOut",      "m_nTimeIn",
                                        "m_rWaveFreq", "m_rMaxWaveAmp",   "m_aMaxBoneAngle", "m_rRange",
                                        "m_pOthers",   "m_idsoundout",    "m_idsoundhit"};
  ASSERT_GE(names.size(), own.size());
  EXPECT_EQ(std::vector<std::string>(names.end() - (long)own.size(), names.end()), own);
  EXPECT_TRUE(JXMurenaFactoryInstance.GetBase() == &JXEnemyFactoryInstance);
}

// The sortie's easing, frame by frame: out, the speed eases toward
// "m_rSpeed" by 0.3 (0 once fully out), the acceleration toward
// "m_rBaseAccel" by 0.5 and the wave toward "m_rMaxWaveAmp" by 0.1; back,
// the speed toward -"m_rSpeedBack" by 0.3, the wave toward 0 by 0.03 and
// the acceleration at "m_rBaseAccel".
TEST_F(JXMoray, SortieAndRetreatEasing) {
  Wall w;
  w.player = VKVect{0, 0, 6, 0};
  w.props = P("m_nTimeOut", "int 12") + P("m_rSpeed", "real 0.4") + P("m_rSpeedBack", "real 0.2") +
            P("m_rMaxWaveAmp", "real 0.5") + "      prop JXEnemy.m_rBaseAccel real 0.08\n";
  Start(w);
  int outFrames = 0, backFrames = 0;
  for (int f = 1; f <= 60; f++) {
    const int32_t s0 = act->m_nState;
    const float v = act->m_rSpeed, a = act->m_rAccel, amp = act->m_rWaveAmp;
    Frame();
    if (act->m_nState != s0) continue;
    if (s0 == JXMurena::OUT) {
      outFrames++;
      const float want = (act->m_nFlags & JXMurena::FULLYOUT) ? 0.0f : v + (0.4f - v) * 0.3f;
      ASSERT_FLOAT_EQ(act->m_rSpeed, want) << f;
      ASSERT_FLOAT_EQ(act->m_rAccel, a + (0.08f - a) * 0.5f) << f;
      ASSERT_FLOAT_EQ(act->m_rWaveAmp, amp + (0.5f - amp) * 0.1f) << f;
    } else if (s0 == JXMurena::RETREAT) {
      backFrames++;
      ASSERT_FLOAT_EQ(act->m_rSpeed, v + (-0.2f - v) * 0.3f) << f;
      ASSERT_FLOAT_EQ(act->m_rWaveAmp, amp + (0.0f - amp) * 0.03f) << f;
      ASSERT_FLOAT_EQ(act->m_rAccel, 0.08f) << f;
    }
  }
  EXPECT_GE(outFrames, 5);
  EXPECT_GE(backFrames, 5);
}

// Each state's deadline is the executed-frame counter plus its wait, with
// one draw of the generator modulo (extra + 1) even for no extra; state 2
// waits 10 frames.
TEST_F(JXMoray, DeadlinesAreExecutedFrames) {
  Wall w;
  w.props = P("m_nTimeOut", "int 40");
  Start(w);
  Frame();
  Frame();
  const int32_t now = TRExecFrame();
  for (int s : {1, 0}) {
    const uint32_t before = __vkrnd;
    act->ChangeState(s);
    EXPECT_EQ(__vkrnd, before * 214013u + 2531011u) << s;
    EXPECT_EQ(act->m_nTimeCounter, now + (s == 1 ? 40 : 5)) << s;
  }
  const uint32_t before = __vkrnd;
  act->ChangeState(2);
  EXPECT_EQ(__vkrnd, before);
  EXPECT_EQ(act->m_nTimeCounter, now + 10);
  act->ChangeState(7);
  EXPECT_EQ(act->m_nState, 7);
}

// The player just outside "m_rRange": hidden for good; a touch of group
// 0x20 while hidden brings it out at the end of its hiding time, with the
// out sound.
TEST_F(JXMoray, TouchBringsItOutWhenItsTimeIsOver) {
  Wall w;
  w.player = VKVect{0, 0, 8.5f, 0};
  Start(w);
  Run(40);
  EXPECT_TRUE(Changes(trace).empty()) << trace;
  EXPECT_EQ(act->m_nState, 0);
  sounds.log.clear();
  Touch(0x20);
  EXPECT_EQ(act->m_nFlags & JXMurena::TOUCHED, JXMurena::TOUCHED);
  Run(1);
  const auto c = Changes(trace);
  ASSERT_EQ(c.size(), 1u) << trace;
  EXPECT_EQ(c[0].to, 1);
  EXPECT_EQ(Sounds(), 1);
  // A touch during the hiding time waits for its end.
  Start(w);
  Frame();
  const int32_t deadline = act->m_nTimeCounter;
  Touch(0x20);
  Run(12);
  const auto d = Changes(trace);
  ASSERT_EQ(d.size(), 1u) << trace;
  EXPECT_EQ(d[0].frame, deadline + 1);
}

// The player within range: out after the hiding time; a contact of group
// 0x2 bites once ('DAMG' "m_rDamage", the hit sound); the next frame starts
// the retreat, which lasts at least 10 frames; a later contact sends no
// second 'DAMG'.
TEST_F(JXMoray, OneBitePerSortieThenTheRetreat) {
  Wall w;
  w.player = VKVect{0, 1, 6, 0};
  Start(w);
  Run(10);
  auto c = Changes(trace);
  ASSERT_EQ(c.size(), 1u) << trace;
  EXPECT_EQ(c[0].to, 1);
  Run(3);
  sounds.log.clear();
  Touch(0x2);
  EXPECT_EQ(Sounds(), 1);
  Run(1);
  Touch(0x2);
  Run(30);
  EXPECT_EQ(testutil::count_of(trace, "player message 'DAMG' args 2 "), 1) << trace;
  c = Changes(trace);
  ASSERT_GE(c.size(), 2u) << trace;
  EXPECT_EQ(c[1].from, 1);
  EXPECT_EQ(c[1].to, 2);
  ASSERT_GE(c.size(), 3u) << trace;
  EXPECT_EQ(c[2].to, 0);
  EXPECT_GE(c[2].frame - c[1].frame, 11);
}

// Every change from 1 to 2 waits more than 10 frames before hiding, even
// with no bone out of the wall; the sortie ends at its time limit.
TEST_F(JXMoray, SortieTimeLimitAndRetreatWait) {
  Wall w;
  w.player = VKVect{0, 1, 6, 0};
  w.props = P("m_nTimeOut", "int 20") + P("m_rSpeed", "real 0");
  Start(w);
  for (int f = 0; f < 120; f++) {
    Frame();
    // The owner stays in front of its hole.
    const VKVect &t = Obj<VKBrick>(20)->mtx.m_Value.t;
    ASSERT_TRUE(std::isfinite(t.x) && std::isfinite(t.y) && std::isfinite(t.z)) << f;
    ASSERT_LT((VKVect{t.x, t.y, t.z, 0}).GetLength(), 20.0f) << f;
  }
  trace += Take();
  const auto c = Changes(trace);
  ASSERT_GE(c.size(), 3u) << trace;
  for (size_t i = 0; i + 1 < c.size(); i++) {
    if (c[i].to == 1) {
      EXPECT_EQ(c[i + 1].to, 2);
      EXPECT_EQ(c[i + 1].frame - c[i].frame, 21) << i;
    }
    if (c[i].to == 2) {
      EXPECT_EQ(c[i + 1].to, 0);
      EXPECT_GE(c[i + 1].frame - c[i].frame, 11) << i;
    }
  }
}

// A dead player keeps the moray in, and an ongoing sortie ends.
TEST_F(JXMoray, DeadPlayer) {
  Wall w;
  w.player = VKVect{0, 1, 6, 0};
  w.standin = "      prop VKTestStandIn.m_Dead int 1\n";
  Start(w);
  Touch(0x20);
  Run(40);
  EXPECT_TRUE(Changes(trace).empty()) << trace;
  Wall live;
  live.player = w.player;
  Start(live);
  Run(10);
  ASSERT_EQ(act->m_nState, 1);
  trZuvoAct->m_Dead = 1;
  Run(1);
  EXPECT_EQ(act->m_nState, 2);
}

// A listed brick within range is the target when the player is out of it;
// the target gone sends the moray back.
TEST_F(JXMoray, OtherBricksTrigger) {
  Wall w;
  w.player = VKVect{0, 0, 50, 0};
  w.props = P("m_pOthers", "ints 30 31");
  w.more = "  child VKBrick 30\n    flags 0x12\n    prop VKBrick.mtx at 0 0 40\n  end\n"
           "  child VKBrick 31\n    flags 0x12\n    prop VKBrick.mtx at 1 0 5\n  end\n";
  Start(w);
  Run(10);
  ASSERT_EQ(act->m_nState, 1) << trace;
  EXPECT_EQ(act->m_idTarget, 31);
  EXPECT_EQ(act->m_pTarget.Get(), Obj<VKBrick>(31));
  VKBrick::DeleteTree(Obj<VKBrick>(31));
  Run(1);
  EXPECT_EQ(act->m_nState, 2);
}

// Out of the hole the body extends along the wall normal; once eight chain
// bones are out it stops extending (flag 2) and keeps turning.
TEST_F(JXMoray, BodyComesOutOfTheWall) {
  Wall w;
  w.player = VKVect{0, 0, 20, 0};
  w.props = P("m_rSpeed", "real 0.5") + P("m_nTimeOut", "int 400") + P("m_rRange", "real 30");
  Start(w);
  Run(7);
  ASSERT_EQ(act->m_nState, 1) << trace;
  float depth = 0;
  const int before = act->BoneInHole(depth);
  int most = before, f = 0;
  for (; f < 100 && !(act->m_nFlags & JXMurena::FULLYOUT); f++) {
    Frame();
    most = std::max(most, act->BoneInHole(depth));
  }
  ASSERT_NE(act->m_nFlags & JXMurena::FULLYOUT, 0) << most;
  EXPECT_GE(most, 8);
  EXPECT_GT(most, before);
  EXPECT_GT(Obj<VKBrick>(20)->mtx.m_Value.t.z, 0.5f);
  Frame();
  EXPECT_EQ(act->m_rSpeed, 0.0f);
  EXPECT_NE(act->m_nFlags & JXMurena::TRACKING, 0);
  // The player moves aside: the moray still turns toward it.
  const float heading = act->m_pMove.yang;
  VKBrick *player = Obj<VKBrick>(10);
  player->mtx.m_Value.t.x = 15.0f;
  player->InvalidatePos(0);
  for (int k = 0; k < 10; k++) Frame();
  EXPECT_GT(std::fabs(act->m_pMove.yang - heading), 0.01f);
  EXPECT_EQ(act->m_nState, 1);
}

// Hidden and retreating, the moray is pulled toward its rest point 8 out
// of the hole along the wall normal: the direction from its position at
// the frame's start, added to the drift times the acceleration (0 while
// hidden, "m_rBaseAccel" while retreating), the drift then damped by
// "m_rDrag".
TEST_F(JXMoray, PulledTowardTheRestPoint) {
  struct Case {
    const char *name;
    std::string hole;
    VKVect rest;
  } cases[] = {{"facing +z", "", {0, 0, 8, 0}},
               {"facing +x", "    prop VKBrick.mtx look 3 1 0 10 1 0\n", {11, 1, 0, 0}}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Wall w;
    w.player = VKVect{0, 1, 6, 0};
    w.hole = c.hole;
    w.props = P("m_nTimeOut", "int 8") + "      prop JXEnemy.m_rBaseAccel real 0.08\n"
              "      prop JXEnemy.m_rDrag real 0.9\n";
    Start(w);
    VKBrick *owner = Obj<VKBrick>(20);
    int hidden = 0, back = 0;
    for (int f = 1; f <= 60; f++) {
      const int32_t s0 = act->m_nState;
      const VKVect at = TRPoint(owner->mtx.m_Value.t);
      const VKVect v0 = act->m_vSpeed;
      Frame();
      if (act->m_nState != s0 || s0 == JXMurena::OUT) continue;
      const VKVect dir = TRUnitWLength(c.rest - at);
      ASSERT_LT((act->m_vDirection - dir).GetLength(), 1e-5f) << f;
      const float accel = s0 == JXMurena::RETREAT ? 0.08f : 0.0f;
      const VKVect want = (v0 + dir * accel) * 0.9f;
      ASSERT_LT((act->m_vSpeed - want).GetLength(), 1e-6f) << f;
      (s0 == JXMurena::RETREAT ? back : hidden)++;
    }
    EXPECT_GE(hidden, 3);
    EXPECT_GE(back, 5);
  }
}

// Refusals: a body of fewer than 11 bones, no skeleton model.
TEST_F(JXMoray, Refusals) {
  Wall w;
  w.bones = 10;
  Start(w);
  Frame();
  std::string lines = Take();
  EXPECT_NE(lines.find("game: JXMurena 21: no skeleton model of 11 bones as the first child: deactivated"),
            std::string::npos)
      << lines;
  EXPECT_FALSE(act->IsOnFlag(VKF_ACTIVE));
  PlayNext("world VKWorld 1\n  flags 0x12\n  child VKBrick 20\n    flags 0x12\n"
           "    act JXMurena 21\n      flags 0x2\n    end\n  end\nend\n");
  Frame();
  EXPECT_NE(Take().find("game: JXMurena 21: no skeleton model"), std::string::npos);
}

// The chain and the animation of each state: the spine 10 .. 0 head first
// with no elbows, 10 bones, the bend "m_aMaxBoneAngle", reversed from
// element 99 (never), no root flag; hidden and retreating the keys 0 .. 50
// at rate 1, out 51 .. 65 at rate 2, all at speed 1 without a cross-fade.
// A change of state stops the moray along the wall normal for that frame;
// the wave's phase runs on by "m_rWaveFreq" a frame, from 0 again when the
// moray hides or comes out.
// Extending stops in the first frame that starts with 8 bones out.
TEST_F(JXMoray, StatesSetTheirAnimationChainAndWave) {
  Wall w;
  w.player = VKVect{0, 0, 20, 0};
  w.props = P("m_rSpeed", "real 0.5") + P("m_nTimeOut", "int 60") + P("m_rRange", "real 30") +
            P("m_rWaveFreq", "real 0.25") + P("m_rMaxWaveAmp", "real 0.2") + P("m_aMaxBoneAngle", "real 0.6");
  Start(w);
  Frame();
  const JXSnakeMove &c = act->m_pSmove;
  ASSERT_EQ(c.bonecount, 10);
  for (int i = 0; i <= 10; i++) EXPECT_EQ(c.bonenums[i], 10 - i) << i;
  EXPECT_EQ(c.elbbonenums[0], -1);
  EXPECT_EQ(c.elbcount, 0);
  EXPECT_EQ(c.direction, 99);
  EXPECT_EQ(c.root, 0);
  EXPECT_FLOAT_EQ(c.maxangle, 0.6f);
  auto expectAnim = [&](int32_t state) {
    const JXSkelAnim &a = act->m_pAnim;
    EXPECT_EQ(a.first, state == JXMurena::OUT ? 51 : 0) << state;
    EXPECT_EQ(a.last, state == JXMurena::OUT ? 65 : 50) << state;
    EXPECT_FLOAT_EQ(a.maxrate, state == JXMurena::OUT ? 2.0f : 1.0f) << state;
    EXPECT_FLOAT_EQ(a.speed, 1.0f) << state;
    EXPECT_EQ(a.chtime, 0) << state;
    EXPECT_EQ(a.model, Obj<VKSkeletonModel>(22)) << state;
  };
  expectAnim(JXMurena::HIDDEN);
  std::vector<int32_t> seen;
  bool fullyOut = false;
  for (int f = 0; f < 200 && seen.size() < 3; f++) {
    const int32_t s0 = act->m_nState;
    const float wave = act->m_rWave;
    float depth = 0;
    const int out = act->BoneInHole(depth);
    const bool flagged = act->m_nFlags & JXMurena::FULLYOUT;
    Frame();
    if (act->m_nState != s0) {
      seen.push_back(act->m_nState);
      expectAnim(act->m_nState);
      EXPECT_EQ(act->m_rSpeed, 0.0f) << f;
      EXPECT_FLOAT_EQ(act->m_rWave, (act->m_nState == JXMurena::RETREAT ? wave : 0.0f) + 0.25f) << f;
      continue;
    }
    EXPECT_FLOAT_EQ(act->m_rWave, wave + 0.25f) << f;
    if (s0 == JXMurena::OUT && !flagged) {
      EXPECT_EQ((act->m_nFlags & JXMurena::FULLYOUT) != 0, out >= 8) << f << " " << out;
      fullyOut = fullyOut || out >= 8;
    }
  }
  EXPECT_EQ(seen, (std::vector<int32_t>{JXMurena::OUT, JXMurena::RETREAT, JXMurena::HIDDEN}));
  EXPECT_TRUE(fullyOut);
}

// Whom the moray goes for: the player when within "m_rRange" of the hole
// (wherever the hole is), else the first listed brick in range in list
// order (ids that name nothing skipped); the player in range wins over a
// listed brick.
TEST_F(JXMoray, TargetChoice) {
  const std::string bricks = "  child VKBrick 31\n    flags 0x12\n    prop VKBrick.mtx at 1 0 5\n  end\n"
                             "  child VKBrick 32\n    flags 0x12\n    prop VKBrick.mtx at 0 2 6\n  end\n";
  struct Case {
    const char *name;
    VKVect player;
    std::string hole, others;
    int target;
  } cases[] = {
      {"a hole at x 10, the player 7.5 out of it", {10, 0, 7.5f, 0}, "    prop VKBrick.mtx at 10 0 0\n", "", 10},
      {"the player in range before a listed brick", {0, 1, 6, 0}, "", "ints 31", 10},
      {"the first listed brick in range", {0, 0, 50, 0}, "", "ints 99 32 31", 32},
      {"the other order", {0, 0, 50, 0}, "", "ints 31 32", 31},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Wall w;
    w.player = c.player;
    w.hole = c.hole;
    w.more = bricks;
    if (!c.others.empty()) w.props = P("m_pOthers", c.others);
    Start(w);
    Run(8);
    ASSERT_EQ(act->m_nState, JXMurena::OUT) << trace;
    EXPECT_EQ(act->m_idTarget, c.target);
  }
}

// The sideways wave while out: each frame the moray is carried along its
// own x axis by sin(phase) x amplitude (the phase from the engine's sine
// table), so its sideways steps follow the sine's sign.
TEST_F(JXMoray, SidewaysWaveFollowsTheSine) {
  Wall w;
  w.player = VKVect{0, 0, 20, 0};
  w.props = P("m_rSpeed", "real 0.1") + P("m_nTimeOut", "int 200") + P("m_rRange", "real 30") +
            P("m_rWaveFreq", "real 0.3") + P("m_rMaxWaveAmp", "real 0.4");
  Start(w);
  Run(7);
  ASSERT_EQ(act->m_nState, JXMurena::OUT) << trace;
  VKBrick *owner = Obj<VKBrick>(20);
  float agree = 0, total = 0;
  for (int f = 0; f < 60; f++) {
    const float x0 = owner->mtx.m_Value.t.x;
    const float push = VKSin(act->m_rWave) * act->m_rWaveAmp;
    Frame();
    ASSERT_EQ(act->m_nState, JXMurena::OUT);
    const float dx = owner->mtx.m_Value.t.x - x0;
    agree += dx * push;
    total += std::fabs(dx * push);
  }
  ASSERT_GT(total, 0.0f);
  EXPECT_GT(agree / total, 0.5f);
}

// Out, the body bends after a head turned toward a player off to the side
// (its elements turn off the head's axis); back in it straightens again.
TEST_F(JXMoray, BodyBendsOutAndStraightensBack) {
  Wall w;
  w.player = VKVect{8, 0, 8, 0};
  w.props = P("m_rSpeed", "real 0.4") + P("m_nTimeOut", "int 40") + P("m_rRange", "real 30");
  Start(w);
  auto bend = [&] {
    const JXSnakeMove &c = act->m_pSmove;
    float most = 0;
    for (int i = 0; i < c.bonecount; i++) {
      VKVect a = c.bonematrices[i].vz;
      a.w = 0;
      most = std::max(most, std::acos(std::clamp(a.z / a.GetLength(), -1.0f, 1.0f)));
    }
    return most;
  };
  float out = 0;
  std::vector<float> back;
  for (int f = 0; f < 200; f++) {
    Frame();
    if (act->m_nState == JXMurena::OUT) {
      if (!back.empty()) break;  // out again
      out = std::max(out, bend());
    } else if (out > 0) {
      back.push_back(bend());
    }
  }
  EXPECT_GT(out, 0.5f);
  ASSERT_GE(back.size(), 20u);
  EXPECT_GT(back.front(), 0.5f);
  EXPECT_LT(back.back(), 0.1f);
}

}  // namespace jxmurena_test
}  // namespace
