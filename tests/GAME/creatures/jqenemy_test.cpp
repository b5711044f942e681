// The generic chasing enemy and its skeleton animation: the chase, the bite
// on the first frame the nose is nearer than 1, the back-off direction, the
// way home; sonar and charge; the wall probes; the animation's loop and its
// pose layers; what the two acts refuse.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "GAME/core/gamemsg.h"
#include "GAME/core/trutil.h"
#include "GAME/creatures/jqenemy.h"
#include "GAME/gametest.h"
#include "GAME/player/player.h"
#include "VK/vkgame.h"
#include "VK/vkmesh.h"
#include "VK/vkskel.h"
#include "platform/ee/trace.h"
#include "support/acts/sonaracts.h"
#include "support/testutil.h"

namespace {
namespace jqenemy_test {

namespace {

std::string N(float v) { return std::to_string(v); }

// The stand-in player 10/11 at (0, 0, pz); under the brick 30 (a sonar
// target, whose handler counts what reaches it) the enemy 40 at the origin
// facing +z with its act 41: range 20, speeds 0.1 / 0.4, damage 2, and
// `more` (properties, then more children of the world).
std::string EnemyWorld(float pz, const std::string &props = "", const std::string &more = "") {
  return "world VKWorld 1\n  flags 0x12\n"
         "  child TRActor 10\n    flags 0x12\n    prop VKBrick.mtx at 0 0 " + N(pz) +
         "\n    act VKTestStandIn 11\n      flags 0x2\n      prop VKTestPlayer.m_ArgWords int 1\n    end\n  end\n"
         "  child VKBrick 30\n    flags 0x12\n    act TRTestSonarTarget 31\n      flags 0x2\n    end\n"
         "    child TRActor 40\n      flags 0x12\n"
         "      act JQEnemyAct 41\n        flags 0x2\n        prop JQEnemyAct.m_rMinSpeed real 0.1\n"
         "        prop JQEnemyAct.m_rMaxSpeed real 0.4\n        prop JQEnemyAct.m_rDamage real 2\n" +
         props + "      end\n    end\n  end\n" + more + "end\n";
}

// A wall of sensor group 1: a large triangle in the plane z = c (facing
// -z) or x = c (facing -x).
std::string Wall(int id, char axis, float c) {
  auto v = [&](float a, float b, float d) {
    return axis == 'z' ? N(a) + " " + N(b) + " " + N(d) : N(d) + " " + N(b) + " " + N(a);
  };
  const std::string p1 = axis == 'z' ? v(-20, -20, c) : v(20, -20, c), p2 = axis == 'z' ? v(20, -20, c) : v(-20, -20, c);
  return "  child VKBrick " + std::to_string(id) + "\n    flags 0x12\n    prim VKPrimTriangle\n"
         "      prop VKPrim.m_SensorGroup int 1\n      prop VKPrimTriangle.p1 vect " + p1 +
         "\n      prop VKPrimTriangle.p2 vect " + p2 + "\n      prop VKPrimTriangle.p3 vect " + v(0, 30, c) +
         "\n    end\n  end\n";
}

VKVect WorldPos(VKBrick *b) {
  const VKVect &t = b->GetAbsMatrix().t;
  return VKVect{t.x, t.y, t.z, 0};
}

class Enemy : public TracedGame {
 protected:
  JQEnemyAct *act = nullptr;
  TRActor *fish = nullptr;
  VKBrick *player = nullptr;
  std::string trace;
  void Start(const std::string &world) {
    PlayNext(world);
    act = Obj<JQEnemyAct>(41);
    fish = Obj<TRActor>(40);
    player = Obj<VKBrick>(10);
  }
  // The nose distance as the enemy measures it at the start of its frame.
  float NoseDist() {
    const VKMatrix &w = fish->GetAbsMatrix();
    VKVect nose = WorldPos(fish) + w.vz * 1.0f;
    VKVect d = WorldPos(player) - nose;
    d.w = 0;
    return d.GetLength();
  }
  void MovePlayer(float x, float y, float z) {
    player->mtx.m_Value.t = VKVect{x, y, z, 1};
    player->InvalidatePos(0);
  }
  int Count(const std::string &s) {
    trace += plat::trace_take();
    return testutil::count_of(trace, s);
  }
};

}  // namespace

// Defaults of the template and of a new act; the act's speed step is no
// property; the animation's defaults.
TEST(EnemyProps, DefaultsOfTemplatesAndActs) {
  JQEnemyActProps t;
  JQEnemyAct a;
  for (const JQEnemyActProps *p : {&t}) {
    EXPECT_EQ((int32_t)p->m_idTarget, 0);
    EXPECT_FLOAT_EQ(p->m_angaccel, 0.005235988f);
    EXPECT_FLOAT_EQ(p->m_fordyang, 0.05235988f);
    EXPECT_FLOAT_EQ(p->m_fordxang, 0.05235988f);
    EXPECT_EQ((float)p->m_rMinSpeed + p->m_rMaxSpeed + p->m_rDamage, 0.0f);
    EXPECT_FLOAT_EQ(p->m_rRange, 20.0f);
    EXPECT_FLOAT_EQ(p->m_rNoseDist, 1.0f);
    EXPECT_FLOAT_EQ(p->m_rLength, 1.5f);
  }
  EXPECT_FLOAT_EQ(a.m_Accel, 0.05f);
  EXPECT_FLOAT_EQ(a.vvv, 1.5f);
  EXPECT_EQ(a.m_state, 0);
  EXPECT_EQ(a.m_pAnimAct.Get(), nullptr);
  EXPECT_FLOAT_EQ(a.m_rRange, 20.0f);
  JQEnemyAnim anim;
  EXPECT_EQ((int32_t)anim.m_nSide, -1);
  EXPECT_EQ((int32_t)anim.m_nUp, -1);
  EXPECT_EQ(anim.m_nLoop, -1);
  EXPECT_FLOAT_EQ(anim.m_rSpeed, 1.0f);
  EXPECT_EQ((int32_t)anim.uszfirst + anim.uszlast + anim.harapfirst + anim.haraplast + anim.m_nFirst + anim.m_nLast, 0);
}

// Start at 10: the chase from the first frame (home 10 from the player),
// the bite in the first frame the nose is nearer than 1, the back-off
// direction from the generator's next value, the chase again once the nose
// is farther than 6; the player out of range: home, idle within 1 of it.
TEST_F(Enemy, ChasesBitesBacksOffAndGoesHome) {
  Start(EnemyWorld(10));
  ASSERT_NE(act, nullptr);
  Frame();
  EXPECT_EQ(fish->m_pMainAct, act);
  EXPECT_EQ(act->m_state, JQEnemyAct::CHASE);
  EXPECT_TRUE(Near(act->m_home, VKVect{0, 0, 0, 0}, 1e-6f));
  int bites = 0, chases = 0;
  for (int f = 0; f < 600 && bites < 2; f++) {
    const int32_t before = act->m_state;
    const float dn = NoseDist();
    const uint32_t rnd = __vkrnd;
    const float speed = fish->m_Speed;
    Frame();
    if (before == JQEnemyAct::CHASE) {
      if (dn < 1.0f) {
        ASSERT_EQ(act->m_state, JQEnemyAct::BACKOFF) << f << " " << dn;
        bites++;
        // The draw of the bite: a = (r mod 180) degrees - 90, then 90 more
        // away from 0.
        const uint32_t next = rnd * 214013u + 2531011u;
        float a = (float)(((next >> 16) & 0x7FFF) % 180) * 0.01745329f - 1.570796f;
        a += a > 0 ? 1.570796f : -1.570796f;
        EXPECT_NEAR(act->m_pRandVect.x, std::sin(a), 1e-3f);
        EXPECT_EQ(act->m_pRandVect.y, 0.0f);
        EXPECT_NEAR(act->m_pRandVect.z, std::cos(a), 1e-3f);
        EXPECT_LE(act->m_pRandVect.z, 0.0f);
        EXPECT_EQ(Count("player message 'DAMG' args 2 "), bites);
        EXPECT_EQ(Count("game: JQEnemyAct 41 backs off toward "), bites);
      } else {
        ASSERT_EQ(act->m_state, JQEnemyAct::CHASE) << f << " " << dn;
        // Near the player the speed falls toward the minimum.
        if (dn < 6.0f) {
          EXPECT_FLOAT_EQ(fish->m_Speed, speed > 0.1f ? speed - 0.05f : 0.1f);
        }
      }
    } else if (before == JQEnemyAct::BACKOFF) {
      ASSERT_EQ(act->m_state, dn > 6.0f ? JQEnemyAct::CHASE : JQEnemyAct::BACKOFF) << f << " " << dn;
      if (dn > 6.0f) chases++;
    }
  }
  EXPECT_EQ(bites, 2);
  EXPECT_EQ(chases, 1);
  // The player leaves: the way home, then idle near home.
  // (a back-off ends first: the nose is far from the player now)
  MovePlayer(0, 0, 60);
  Frame();
  Frame();
  EXPECT_EQ(act->m_state, JQEnemyAct::HOME);
  int f = 0;
  while (act->m_state != JQEnemyAct::IDLE && f < 2000) {
    Frame();
    f++;
  }
  ASSERT_EQ(act->m_state, JQEnemyAct::IDLE) << (WorldPos(fish) - act->m_home).GetLength();
  EXPECT_LT((WorldPos(fish) - act->m_home).GetLength(), 1.0f);
  EXPECT_EQ(fish->m_Speed, 0.0f);
}

// The range is strict: a player exactly 20 from home starts no chase, one
// just inside does; a chase ends only beyond the range.
TEST_F(Enemy, RangeIsStrict) {
  struct Case {
    float pz;
    int32_t state;
  } cases[] = {{20.0f, JQEnemyAct::IDLE}, {19.99f, JQEnemyAct::CHASE}, {-20.0f, JQEnemyAct::IDLE}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.pz);
    Start(EnemyWorld(c.pz));
    Frame();
    Frame();
    EXPECT_EQ(act->m_state, c.state);
  }
  // A chase with the player exactly at the range goes on.
  Start(EnemyWorld(10));
  Frame();
  MovePlayer(0, 20, 0);
  Frame();
  EXPECT_EQ(act->m_state, JQEnemyAct::CHASE);
  MovePlayer(0, 20.01f, 0);
  Frame();
  EXPECT_EQ(act->m_state, JQEnemyAct::HOME);
}

// The speed bands of the chase: beyond 20 it grows by 0.05 (no clamp after
// the add), below 6 it falls, between them it eases toward the line from
// the minimum at 6 to the maximum at 20 (both ends on the line).
TEST_F(Enemy, ChaseSpeedBands) {
  struct Case {
    float pz;     // the player (nose distance pz - 1), range 40
    float speed;  // before the frame
    float after;
  } cases[] = {
      {30, 0.38f, 0.43f}, {30, 0.45f, 0.4f}, {21, 0.2f, 0.25f}, {21, 0.39f, 0.4f},
      {7, 0.2f, 0.15f},   {7, 0.12f, 0.1f},  {3, 0.05f, 0.1f},  {14, 0.0f, 0.05f},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::to_string(c.pz) + " " + std::to_string(c.speed));
    Start(EnemyWorld(c.pz, "        prop JQEnemyAct.m_rRange real 40\n"));
    Frame();
    ASSERT_EQ(act->m_state, JQEnemyAct::CHASE);
    fish->m_Speed = c.speed;
    // Keep the nose where it is: the actor stays at home facing +z.
    Frame();
    EXPECT_NEAR(fish->m_Speed, c.after, 1e-5f);
  }
}

// 'SONR' knocks it out (4), the next frame rolls it over (5), the one after
// asks for its brick's removal; a 'SONR' in 5 revives it into the chase, in
// 4 it changes nothing; 'CHRG' answers 0 and never revives; any other code
// answers -1 and never reaches the parent's handler.
TEST_F(Enemy, SonarAndChargeKnockOut) {
  struct Step {
    int32_t code;  // 0: a frame
    int32_t answer, state;
  };
  struct Case {
    const char *name;
    std::vector<Step> steps;
    bool removed;
  } cases[] = {
      {"sonar", {{TRMSG_SONR, 0, 4}, {TRMSG_SONR, 0, 4}, {0, 0, 5}, {0, 0, 5}}, true},
      {"revive", {{TRMSG_SONR, 0, 4}, {0, 0, 5}, {TRMSG_SONR, 0, 1}, {0, 0, 1}, {0, 0, 1}}, false},
      {"charge", {{TRMSG_CHRG, 0, 4}, {TRMSG_CHRG, 0, 4}, {0, 0, 5}, {TRMSG_CHRG, 0, 5}, {0, 0, 5}}, true},
      {"other", {{TRMSG_DAMG, -1, 1}, {TRMSG_HOLD, -1, 1}, {TRMSG_STOP, -1, 1}, {0, 0, 1}}, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Start(EnemyWorld(10));
    Frame();
    for (const Step &s : c.steps) {
      if (s.code) {
        float w[TRSONR_WORDS] = {};
        EXPECT_EQ(fish->Message(s.code, w), s.answer);
      } else {
        Frame();
      }
      ASSERT_EQ(act->m_state, s.state);
    }
    EXPECT_EQ(Obj<TRTestSonarTarget>(31)->m_nSonar + Obj<TRTestSonarTarget>(31)->m_nMsg25, 0);
    if (c.removed) {
      // The delete request of state 5 empties the id at the frame's walk.
      EXPECT_TRUE(fish->IsOnFlag(VKF_DELETE));
      Frame();
      EXPECT_EQ(VKBase::GetObj(40), nullptr);
      EXPECT_EQ(VKBase::GetObj(41), nullptr);
    } else {
      EXPECT_FALSE(fish->IsOnFlag(VKF_DELETE));
    }
  }
}

// A knock-out rolls the enemy toward upside down and levels its pitch,
// each by at most one turn-rate limit; it stops at once.
TEST_F(Enemy, KnockOutRollsOver) {
  Start(EnemyWorld(10));
  Frame();
  Frame();
  EXPECT_EQ(fish->Message(TRMSG_SONR, nullptr), 0);
  fish->m_dirx = 0.02f;
  Frame();
  EXPECT_EQ(act->m_state, JQEnemyAct::REMOVE);
  EXPECT_FLOAT_EQ(std::fabs(fish->m_dirz), 0.05235988f);  // half a turn either way
  EXPECT_FLOAT_EQ(fish->m_dirx, 0.0f);
  EXPECT_EQ(fish->m_Speed + fish->m_rotx + fish->m_roty + fish->m_rotz, 0.0f);
}

// The handler and the main-act link stay when the act is deactivated; the
// handler answers for the enemy still. A handler called on a brick whose
// main act is another class answers -1.
TEST_F(Enemy, HandlerStaysAfterDeactivationAndChecksTheClass) {
  Start(EnemyWorld(10));
  Frame();
  act->Deactivate(1);
  Frame();
  EXPECT_EQ(fish->m_pMainAct, act);
  EXPECT_EQ(fish->Message(TRMSG_SONR, nullptr), 0);
  EXPECT_EQ(act->m_state, JQEnemyAct::KNOCKED);
  EXPECT_EQ(JQEnemyHnd(player, TRMSG_SONR, nullptr), -1);
  EXPECT_EQ(JQEnemyHnd(Obj<VKBrick>(30), TRMSG_CHRG, nullptr), -1);
  // Reactivated: from idle again, at a new home.
  fish->mtx.m_Value.t = VKVect{0, 1, 0, 1};
  fish->InvalidatePos(0);
  act->Activate(1);
  Frame();
  EXPECT_TRUE(Near(act->m_home, VKVect{0, 1, 0, 0}, 1e-6f));
  EXPECT_EQ(act->m_state, JQEnemyAct::CHASE);
}

// Without a player brick nothing moves at all.
TEST_F(Enemy, WithoutPlayerNothingHappens) {
  std::string world = EnemyWorld(10);
  world.replace(world.find("VKTestStandIn"), 13, "VKAct");
  const std::string words = "      prop VKTestPlayer.m_ArgWords int 1\n";  // not a plain act's
  world.erase(world.find(words), words.size());
  Start(world);
  Frame();
  ASSERT_EQ(trZuvo, nullptr);
  const VKMatrix before = fish->mtx.m_Value;
  for (int i = 0; i < 5; i++) Frame();
  EXPECT_EQ(act->m_state, JQEnemyAct::IDLE);
  EXPECT_TRUE(Near(fish->mtx.m_Value.t, before.t, 1e-6f));
}

// The probes against walls of sensor group 1, with the player out of range
// (idle, speed 0, steering toward pitch 0 and heading 0): a forward hit
// sets the result, the normal and the flags, slows toward half the minimum
// speed and turns; only a hit before the middle of a probe pushes, by the
// probe times (0.5 - t).
TEST_F(Enemy, WallProbesPushSlowAndTurn) {
  struct Case {
    const char *name;
    std::string wall;
    int32_t flags;
    VKVect push;
    float speed;  // after the frame
  } cases[] = {
      // Forward probe 0..1.5 along z; the wall's face at z = 1.2 (t 0.8).
      {"far ahead", Wall(50, 'z', 1.2f), 0x60, VKVect{}, 0.05f},
      // At z = 0.3 (t 0.2): pushed back by 1.5 * 0.3.
      {"near ahead", Wall(50, 'z', 0.3f), 0x60, VKVect{0, 0, -0.45f, 0}, 0.05f},
      // At x = 0.75 (t 0.5 of the +x probe): no push, no flags.
      {"side at half", Wall(50, 'x', 0.75f), 0, VKVect{}, 0},
      // At x = -0.3 (t 0.2 of the -x probe): pushed toward +x.
      {"side near", Wall(50, 'x', -0.3f), 0, VKVect{0.45f, 0, 0, 0}, 0},
      {"none", "", 0, VKVect{}, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Start(EnemyWorld(40, "", c.wall));
    Frame();
    ASSERT_EQ(act->m_state, JQEnemyAct::IDLE);
    VKVect before = fish->m_Pos;
    EXPECT_EQ(act->m_flags, c.flags);
    EXPECT_TRUE(Near(act->m_pForcVect, c.push, 1e-4f))
        << act->m_pForcVect.x << " " << act->m_pForcVect.y << " " << act->m_pForcVect.z;
    EXPECT_NEAR(fish->m_Speed, c.speed, 1e-6f);
    if (c.flags) {
      EXPECT_TRUE(Near(act->glob_norm, VKVect{0, 0, -1, 0}, 1e-4f));
      // Turned toward -y, then toward -x: each turn nudges both rates by one
      // step, the pitch rate down twice (-y below, -x level), the heading
      // rate down (-y straight ahead) and up again (-x to the left).
      EXPECT_FLOAT_EQ(fish->m_rotx, -2 * 0.005235988f);
      EXPECT_FLOAT_EQ(fish->m_roty, 0.0f);
      EXPECT_FLOAT_EQ(fish->m_dirx, -2 * 0.005235988f);
    } else {
      EXPECT_EQ(fish->m_rotx + fish->m_roty, 0.0f);
    }
    (void)before;
  }
}

// Backing off into a wall slides the back-off direction along it: the
// forward axis without its part along the wall's normal.
TEST_F(Enemy, BackOffSlidesAlongAWall) {
  Start(EnemyWorld(4, "", Wall(50, 'z', 1.2f)));
  Frame();
  act->m_state = JQEnemyAct::BACKOFF;
  fish->m_diry = 0.5f;
  fish->Move2();
  const VKVect z = fish->GetAbsMatrix().vz;
  Frame();
  EXPECT_EQ(act->m_state, JQEnemyAct::BACKOFF);
  EXPECT_TRUE(Near(act->m_pRandVect, VKVect{z.x, z.y, 0, 0}, 1e-5f));
  EXPECT_GT(std::fabs(z.x), 0.4f);
}

// --- the animation ---------------------------------------------------------------------

namespace {

const char kSkin[] =
    "texture skin dolphin size 16 8\nmaterial dolphin texture skin\nmesh dolphin dolphin material dolphin\n"
    "skeleton dolphin dolphin bones 4 keys 4\n";

// The skeleton model 42 (4 bones, keys 0..3) with the animation 43 and
// `props`; a plain model 44 and a skeleton model 45 without skeleton, each
// with an animation (46, 47).
std::string AnimWorld(const std::string &props) {
  auto anim = [](int id, const std::string &p) {
    return "    act JQEnemyAnim " + std::to_string(id) + "\n      flags 0x2\n" + p + "    end\n";
  };
  return std::string(kSkin) + "world VKWorld 1\n  flags 0x12\n"
         "  child VKSkeletonModel 42\n    flags 0x12\n"
         "    prop VKModel.m_3dModelID resource GMDL \"dolphin\" \"\"\n"
         "    prop VKSkeletonModel.m_idSkel resource SKEL \"dolphin\" \"\"\n" + anim(43, props) + "  end\n"
         "  child VKModel 44\n    flags 0x12\n    prop VKModel.m_3dModelID resource GMDL \"dolphin\" \"\"\n" +
         anim(46, "") + "  end\n"
         "  child VKSkeletonModel 45\n    flags 0x12\n" + anim(47, "") + "  end\nend\n";
}

std::vector<VKVect> Positions(VKSkeletonModel *m) {
  VKMesh *mesh = m->GetMesh();
  return std::vector<VKVect>(mesh->m_pVertPos, mesh->m_pVertPos + mesh->m_nNumVert);
}

}  // namespace

// The loop: the time advances by the speed from the first key (also in the
// frame of activation) and drops by the range length at last + 1; a
// counted loop counts down there and stops at 0.
TEST_F(Game, EnemyAnimLoopsTheRange) {
  Play(AnimWorld("      prop JQEnemyAnim.m_nFirst int 1\n      prop JQEnemyAnim.m_nLast int 3\n"
                 "      prop JQEnemyAnim.m_rSpeed real 1.25\n"));
  auto *a = Obj<JQEnemyAnim>(43);
  ASSERT_TRUE(a->IsOnFlag(VKF_ACTIVE));
  const float times[] = {2.25f, 3.5f, 1.75f, 3.0f};
  Frame();
  for (float t : times) {
    EXPECT_FLOAT_EQ(a->m_rTime, t);
    Frame();
  }
  a->m_nLoop = 1;
  while (a->m_nLoop != 0) Frame();
  const float stopped = a->m_rTime;
  Frame();
  EXPECT_FLOAT_EQ(a->m_rTime, stopped);
  EXPECT_LT(stopped, 4.0f);
}

// Side weight 1 (key 1) on the pose of key 2: every bone's rotation is its
// key-0-to-key-1 rotation composed on its key-2 rotation, and the mesh holds
// the vertices of that pose; an up pose of weight 0 changes nothing.
TEST_F(Game, EnemyAnimLaysThePoseOnTheCurrentRotation) {
  Play(AnimWorld("      prop JQEnemyAnim.m_nFirst int 2\n      prop JQEnemyAnim.m_nLast int 2\n"
                 "      prop JQEnemyAnim.m_nSide int 1\n      prop JQEnemyAnim.m_rSideTime real 1\n"
                 "      prop JQEnemyAnim.m_nUp int 3\n      prop JQEnemyAnim.m_rUpTime real 0\n"));
  Frame();
  auto *m = Obj<VKSkeletonModel>(42);
  ASSERT_EQ(m->m_nBoneNum, 4);
  const std::vector<VKVect> got = Positions(m);
  int differ = 0;
  for (int32_t i = 0; i < m->m_nBoneNum; i++) {
    VKBone &b = m->m_pBones[i];
    const VKBoneData *d = b.m_pData;
    VKQuaternion inv0(-d->Rot(0).x, -d->Rot(0).y, -d->Rot(0).z, d->Rot(0).w);
    VKQuaternion want = d->Rot(1) * inv0 * d->Rot(2);
    if (want.w < 0) want = VKQuaternion(-want.x, -want.y, -want.z, -want.w);
    EXPECT_NEAR(b.m_qLocal.x, want.x, 1e-5f) << i;
    EXPECT_NEAR(b.m_qLocal.y, want.y, 1e-5f) << i;
    EXPECT_NEAR(b.m_qLocal.z, want.z, 1e-5f) << i;
    EXPECT_NEAR(b.m_qLocal.w, want.w, 1e-5f) << i;
    if (std::fabs(want.x - d->Rot(2).x) + std::fabs(want.y - d->Rot(2).y) + std::fabs(want.z - d->Rot(2).z) > 1e-3f)
      differ++;
    b.m_qLocal = want;
  }
  EXPECT_GT(differ, 0);  // the side pose does bend some bone
  // The mesh: the same vertices as the pose set by hand.
  m->SetMatrices();
  m->SetVertices();
  const std::vector<VKVect> want = Positions(m);
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < got.size(); i++) ASSERT_TRUE(Near(got[i], want[i], 1e-5f)) << i;
}

// Refusals: on a plain model and on a skeleton model without a skeleton,
// one line each and the act off; the good one runs.
TEST_F(Game, EnemyAnimRefusesWithoutASkeleton) {
  plat::trace_capture(true);
  Play(AnimWorld(""));
  Frame();
  const std::string lines = plat::trace_take();
  plat::trace_capture(false);
  EXPECT_NE(lines.find("game: JQEnemyAnim 46: not on a skeleton model: deactivated\n"), std::string::npos) << lines;
  EXPECT_NE(lines.find("game: JQEnemyAnim 47: skeleton model without bones: deactivated\n"), std::string::npos);
  EXPECT_FALSE(Obj<VKAct>(46)->IsOnFlag(VKF_ACTIVE));
  EXPECT_FALSE(Obj<VKAct>(47)->IsOnFlag(VKF_ACTIVE));
  EXPECT_TRUE(Obj<VKAct>(43)->IsOnFlag(VKF_ACTIVE));
}

// The enemy on a brick that is no creature refuses.
TEST_F(Game, EnemyRefusesWithoutACreatureBrick) {
  plat::trace_capture(true);
  Play("world VKWorld 1\n  flags 0x12\n  child VKBrick 40\n    flags 0x12\n    act JQEnemyAct 41\n"
       "      flags 0x2\n    end\n  end\nend\n");
  Frame();
  const std::string lines = plat::trace_take();
  plat::trace_capture(false);
  VKAct *a = Obj<VKAct>(41);
  ASSERT_NE(a, nullptr);
  EXPECT_NE(lines.find("game: JQEnemyAct 41: not on a creature brick: deactivated\n"), std::string::npos) << lines;
  EXPECT_FALSE(a->IsOnFlag(VKF_ACTIVE));
}

}  // namespace jqenemy_test
}  // namespace
