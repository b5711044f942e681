// The worm foe (out of its hole, crawling, aiming, rearing and firing a
// copy of its shot from bone 19; a frontal power sonar sends it to sleep
// for the template's sleep time, doubled at each such retreat; a skeleton
// without bone 19 is refused) and the path-swimming foe (patrols its path
// points in order, charges a player within range for 14 s, loses a health
// point to a frontal power sonar and half its health to a charge from
// below, requesting its pain or death object).
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>

#include "GAME/core/creaturekit.h"
#include "GAME/core/gamemsg.h"
#include "GAME/creatures/objswim.h"
#include "GAME/creatures/objworm.h"
#include "GAME/gametest.h"
#include "GAME/tracelines.h"
#include "VK/vkgame.h"
#include "VK/vkskel.h"

namespace {
namespace wormswim_test {

std::string N(float v) { return std::to_string(v); }

std::string Player(float x, float y, float z) {
  return "  child TRActor 10\n    flags 0x12\n    prop VKBrick.mtx at " + N(x) + " " + N(y) + " " + N(z) +
         "\n    act VKTestStandIn 11\n      flags 0x2\n    end\n  end\n";
}

// Ground of group 1 that the worm's probe lines meet (triangles: the
// engine tests lines against triangles, not boxes): under the head (z from
// -5 on) at height 0, under the tail (z below -5) at height `tail`.
std::string Ground(float tail = 0, float roll = 0) {
  // A triangle at height y along x = 0, tilted sideways by `tilt`
  // radians (its height falls by tan(tilt) per unit of x).
  auto tri = [](float y, float far, float tilt) {
    const float dy = 60 * std::tan(tilt);
    return "    prim VKPrimTriangle\n      prop VKPrim.m_SensorGroup int 1\n      prop VKPrimTriangle.p1 vect -60 " +
           N(y + dy) + " -5\n      prop VKPrimTriangle.p2 vect 60 " + N(y - dy) + " -5\n      prop VKPrimTriangle.p3 vect 0 " +
           N(y) + " " + N(far) + "\n    end\n";
  };
  return "  child VKBrick 30\n    flags 0x12\n" + tri(0, 120, 0) + tri(tail, -120, roll) + "  end\n";
}

std::string Skinned(const char *name, int bones, int keys) {
  return "material skin\nmesh " + std::string(name) + " chain bones " + std::to_string(bones) +
         " length 0.5 material skin\nskeleton " + name + " chain bones " + std::to_string(bones) +
         " length 0.5 keys " + std::to_string(keys) + "\n";
}

// The worm 20 (act 21) at (0, y, 0) facing +z, its shot template 90.
std::string Worm(int bones, const std::string &props, const std::string &ground = Ground(), float y = 0) {
  // Resources of one name are shared while loaded: each length its own.
  const std::string name = "worm" + std::to_string(bones);
  return Skinned(name.c_str(), bones, 196) + "world VKWorld 1\n  flags 0x12\n" + Player(0, 2, 12) + ground +
         "  child VKSkeletonModel 20\n    flags 0x12\n    prop VKBrick.mtx at 0 " + N(y) + " 0\n"
         "    prop VKModel.m_3dModelID resource GMDL \"" + name + "\" \"\"\n"
         "    prop VKSkeletonModel.m_idSkel resource SKEL \"" + name + "\" \"\"\n"
         "    act TRWormFoe 21\n      flags 0x2\n      prop TRWormFoe.m_SenseRad real 20\n"
         "      prop TRWormFoe.m_ShotDurTime int 1\n      prop TRWormFoe.m_ShotId id 90\n" + props +
         "    end\n  end\n  child VKBrick 90\n    flags 0x10\n  end\n"
         "  child VKBrick 91\n    flags 0x10\n    child VKBrick 92\n      flags 0x10\n    end\n  end\nend\n";
}

class WormSwim : public TraceLinesGame {
 protected:
  // A power sonar at the brick whose pulse travels along dir.
  static int32_t Sonar(VKBrick *b, const VKVect &dir, int32_t type = 1) {
    VKMatrix m;
    m.MakeIdentity();
    m.vz = dir;
    m.t = b->GetAbsMatrix().t;
    return TRSendSonar(b, 1.0f, type, nullptr, b, m);
  }
};

// States 0 -> 1 -> 2 -> 3 -> 4 -> 5 -> 2 in the frames the pose steps
// give (rising 34 frames, 1 s of crawling, rearing 21 frames; the fixture's
// frames last 1/60 s), the shot's
// copy where bone 19 is.
TEST_F(WormSwim, WormRisesCrawlsAimsAndFiresFromBone19) {
  Play(Worm(20, ""));
  auto *w = Obj<TRWormFoe>(21);
  ASSERT_NE(w, nullptr);
  ASSERT_TRUE(w->IsOnFlag(VKF_ACTIVE));
  std::vector<int> order{w->m_State};
  std::vector<int> at{0};
  VKVect bone19;
  for (int f = 1; f <= 150; f++) {
    Frame();
    if (w->m_State != order.back()) {
      order.push_back(w->m_State);
      at.push_back(f);
      if (w->m_State == TRWormFoe::LOWERING) {
        auto *m = Obj<VKSkeletonModel>(20);
        m->GetAbsMatrix().Trf(m->GetBone(19)->m_mGlobal.t, bone19);
      }
    }
  }
  ASSERT_GE(order.size(), 7u);
  EXPECT_EQ(std::vector<int>(order.begin(), order.begin() + 7), (std::vector<int>{0, 1, 2, 3, 4, 5, 2}));
  EXPECT_EQ(at[1], 1);
  EXPECT_EQ(at[2] - at[1], 34);
  EXPECT_NEAR(at[3] - at[2], 1.0f / vkActFrameTime, 2);  // 1 s of crawling (a sum of frame times)
  EXPECT_EQ(at[4] - at[3], 1);   // already facing the player
  EXPECT_EQ(at[5] - at[4], 21);  // 90 to past 100 by 0.5
  const std::string l = Lines();
  const size_t p = l.find("TRWormFoe 21 fires ");
  ASSERT_NE(p, std::string::npos) << l;
  const int copy = atoi(l.c_str() + p + 19);
  auto *shot = Obj<VKBrick>(copy);
  ASSERT_NE(shot, nullptr);
  EXPECT_EQ(shot->GetParent(), vkGame.GetRoot());
  EXPECT_NEAR(shot->mtx.m_Value.t.x, bone19.x, 1e-4f);
  EXPECT_NEAR(shot->mtx.m_Value.t.y, bone19.y, 1e-4f);
  EXPECT_NEAR(shot->mtx.m_Value.t.z, bone19.z, 1e-4f);
}

// A power sonar from behind and an ordinary one change nothing; a frontal
// power sonar while crawling: hit (7), retreat (6), asleep with 5 s; it
// rises again after them, and the next frontal retreat sleeps 10 s (the
// template now holds 20).
TEST_F(WormSwim, FrontalPowerSonarSleepsFiveThenTen) {
  Play(Worm(20, "      prop TRWormFoe.m_ShotDurTime int 30\n"));
  auto *w = Obj<TRWormFoe>(21);
  ASSERT_NE(w, nullptr);
  VKBrick *b = Obj<VKBrick>(20);
  for (float sleep : {5.0f, 10.0f}) {
    while (w->m_State != TRWormFoe::CRAWLING) Frame();
    Sonar(b, VKVect{0, 0, 1, 0});       // from behind
    Sonar(b, VKVect{0, 0, -1, 0}, 0);   // an ordinary sonar
    Frame();
    EXPECT_EQ(w->m_State, TRWormFoe::CRAWLING);
    EXPECT_EQ(Sonar(b, VKVect{0, 0, -1, 0}), 0);
    Frame();
    EXPECT_EQ(w->m_State, TRWormFoe::HIT);
    Frame();
    EXPECT_EQ(w->m_State, TRWormFoe::RETREAT_HIT);
    while (w->m_State != TRWormFoe::ASLEEP) Frame();
    EXPECT_FLOAT_EQ(w->m_StateTime, sleep);
    int frames = 0;
    while (w->m_State == TRWormFoe::ASLEEP && frames < 1000) {
      Frame();
      frames++;
    }
    EXPECT_NEAR(frames, sleep / vkActFrameTime, 1);
  }
  EXPECT_EQ((int32_t)static_cast<TRWormFoeProps *>(w->GetProps())->m_SleepTime, 20);
}

// Message 34 swaps to the alternate shot: the worm stays reared (4 and 5
// in turn, never crawling again) and fires the alternate template each
// time; a 'SONR' without words changes nothing (0).
TEST_F(WormSwim, WormAlternateShotKeepsFiring) {
  Play(Worm(20, "      prop TRWormFoe.m_ShotId2 id 91\n"));
  auto *w = Obj<TRWormFoe>(21);
  ASSERT_NE(w, nullptr);
  VKBrick *b = Obj<VKBrick>(20);
  Frame();
  EXPECT_EQ(TRSend(b, TRMSG_SHOTSWAP), 0);
  EXPECT_EQ(TRSend(b, TRMSG_SONR), 0);
  EXPECT_EQ(w->m_State2, 1);
  std::vector<int> order{w->m_State};
  for (int f = 0; f < 600; f++) {
    Frame();
    if (w->m_State != order.back()) order.push_back(w->m_State);
  }
  const std::vector<int> start{1, 2, 3, 4, 5, 4, 5, 4, 5};
  ASSERT_GE(order.size(), start.size());
  EXPECT_EQ(std::vector<int>(order.begin(), order.begin() + (long)start.size()), start);
  int fired = 0;
  const std::string l = Lines();
  for (size_t p = l.find("TRWormFoe 21 fires "); p != std::string::npos; p = l.find("TRWormFoe 21 fires ", p + 1))
    fired++;
  EXPECT_GE(fired, 3);
  // Each copy is of the alternate template (it has a child, the normal one none).
  const size_t p = l.find("TRWormFoe 21 fires ");
  ASSERT_NE(p, std::string::npos);
  VKBrick *copy = Obj<VKBrick>(atoi(l.c_str() + p + 19));
  ASSERT_NE(copy, nullptr);
  EXPECT_NE(copy->GetFirstChild(), nullptr);
}

// With the alternate shot the worm lowers from each shot to key 90 (0.5 a
// frame: 20 frames above it) and then waits there "m_ShotDurTime" seconds
// of frame time, one frame time a frame, before it rears again: 1 s and
// 2 s of waiting between the second and the third shot.
TEST_F(WormSwim, WormAlternateShotWaitsItsShotTimeAtKey90) {
  for (int dur : {1, 2}) {
    SCOPED_TRACE(dur);
    PlayNext(Worm(20, "      prop TRWormFoe.m_ShotId2 id 91\n      prop TRWormFoe.m_ShotDurTime int " +
                          std::to_string(dur) + "\n"));
    auto *w = Obj<TRWormFoe>(21);
    ASSERT_NE(w, nullptr);
    Frame();
    EXPECT_EQ(TRSend(Obj<VKBrick>(20), TRMSG_SHOTSWAP), 0);
    int entries = 0, last = w->m_State, lowering = 0;
    for (int f = 0; f < 2000 && entries < 3; f++) {
      Frame();
      if (w->m_State == 5 && last != 5) entries++;
      if (entries == 2 && w->m_State == 5) lowering++;
      last = w->m_State;
    }
    ASSERT_EQ(entries, 3);
    int waits = 0;
    for (float t = (float)dur; t > 0.0f; t -= vkActFrameTime) waits++;
    EXPECT_EQ(lowering, 20 + waits) << vkActFrameTime;
  }
}

// A crawling worm that loses the player: of type 0 it goes back into its
// hole at once (state 8, the pose 4 keys a frame up to key 55, then 0.49)
// and sleeps no time at all: the template's sleep time stays, and the
// player back in range raises it in the next frame. Of another type it
// crawls on.
TEST_F(WormSwim, WormOutOfRangeRetreatsWithoutSleep) {
  for (int type : {0, 1}) {
    SCOPED_TRACE(type);
    PlayNext(Worm(20, "      prop TRWormFoe.m_ShotDurTime int 30\n      prop TRWormFoe.m_Type int " +
                          std::to_string(type) + "\n"));
    auto *w = Obj<TRWormFoe>(21);
    ASSERT_NE(w, nullptr);
    for (int f = 0; f < 200 && w->m_State != TRWormFoe::CRAWLING; f++) Frame();
    ASSERT_EQ(w->m_State, TRWormFoe::CRAWLING);
    Run(30);
    VKBrick *player = Obj<VKBrick>(10);
    player->mtx.m_Value.t.z = 40;  // 20 is the sensing radius
    player->InvalidatePos();
    w->m_spd = 43;  // the pose of the retreat starts at key 43: 47, 51, 55, then 59
    Frame();
    if (type != 0) {
      for (int f = 0; f < 100; f++) {
        Frame();
        ASSERT_EQ(w->m_State, TRWormFoe::CRAWLING) << f;
      }
      continue;
    }
    ASSERT_EQ(w->m_State, TRWormFoe::RETREAT);
    int frames = 0;
    while (w->m_State == TRWormFoe::RETREAT && frames < 200) {
      const float before = w->m_Frame;
      Frame();
      frames++;
      if (w->m_State == TRWormFoe::RETREAT) {
        EXPECT_EQ(w->m_Frame, before + (before <= 55.0f ? 4.0f : 0.49f)) << before;
      }
    }
    EXPECT_EQ(w->m_State, TRWormFoe::ASLEEP);
    EXPECT_EQ(w->m_Frame, 70.0f);
    EXPECT_EQ(w->m_StateTime, 0.0f);
    EXPECT_EQ((int32_t)static_cast<TRWormFoeProps *>(w->GetProps())->m_SleepTime, 5);
    EXPECT_EQ(frames, 4 + 23);  // four steps of 4 (key 55 itself is still below), 23 of 0.49 to past 70
    Run(5);
    EXPECT_EQ(w->m_State, TRWormFoe::ASLEEP);  // no player: asleep
    player->mtx.m_Value.t.z = 12;
    player->InvalidatePos();
    Frame();
    EXPECT_EQ(w->m_State, TRWormFoe::RISING);
  }
}

// The forward steps of the crawl cycle's frames 20 to 55.
const float kCrawlSteps[36] = {0.0071f, 0.0210f, 0.0341f, 0.0465f, 0.0582f, 0.0690f, 0.0789f, 0.0880f, 0.0962f,
                               0.1035f, 0.1099f, 0.1154f, 0.1200f, 0.1237f, 0.1265f, 0.1285f, 0.1296f, 0.1300f,
                               0.1296f, 0.1285f, 0.1267f, 0.1243f, 0.1213f, 0.1178f, 0.1138f, 0.1094f, 0.1047f,
                               0.0997f, 0.0944f, 0.0889f, 0.0834f, 0.0777f, 0.0721f, 0.0664f, 0.0609f, 0.2259f};

// The crawl step on flat ground: no advance in the first 20 frames of the
// cycle, then the cycle's step along the forward axis (frame 21 and on:
// the table's entries 20 ..), no sideways move; the body settles toward
// the ground by 0.82 of its height a frame.
TEST_F(WormSwim, WormCrawlStepOnFlatGround) {
  Play(Worm(20, "      prop TRWormFoe.m_ShotDurTime int 30\n", Ground(), 0.5f));
  auto *w = Obj<TRWormFoe>(21);
  ASSERT_NE(w, nullptr);
  VKBrick *b = Obj<VKBrick>(20);
  for (int f = 0; f < 200 && w->m_State != TRWormFoe::CRAWLING; f++) Frame();
  ASSERT_EQ(w->m_State, TRWormFoe::CRAWLING);
  EXPECT_EQ(b->mtx.m_Value.t.y, 0.5f);  // rising does not move it
  int advanced = 0;
  for (int f = 0; f < 60; f++) {
    const VKVect before = b->mtx.m_Value.t;
    Frame();
    ASSERT_EQ(w->m_State, TRWormFoe::CRAWLING);
    const VKVect after = b->mtx.m_Value.t;
    const int32_t spd = w->m_spd;  // the cycle's frame the step used
    SCOPED_TRACE(spd);
    const float step = spd >= 20 ? kCrawlSteps[spd - 20] : 0.0f;
    EXPECT_NEAR(after.z - before.z, step, 1e-5f);
    EXPECT_NEAR(after.x, 0.0f, 1e-5f);
    EXPECT_NEAR(after.y, before.y * 0.82f, 1e-6f);
    advanced += step > 0;
  }
  EXPECT_EQ(advanced, 36);  // frames 20 to 55 of the cycle
}

// The first crawl step over uneven ground (head over the top at 0, tail
// over `tail`): the ground point is 0.777567 of the head's contact and
// 0.222433 of the tail's, the pitch turns by the angle of the probes'
// contact times over the body length, and the body settles toward the
// ground point by 0.98 when the pitch change is negative (the tail's ground
// higher), else 0.82.
TEST_F(WormSwim, WormSettlesByThePitchOfItsGround) {
  struct Row {
    float tail, y;  // the tail's ground, the worm's height
    float q;        // the pitch change
    float settled;  // the height after the step
  } rows[] = {
      {0, 0.5f, 0.0f, 0.5f * 0.82f},
      {1, 0, std::atan2(0.375f - 0.5f, 18.67364f), 0.222433f + (0 - 0.222433f) * 0.98f},
      {-1, 0, std::atan2(0.625f - 0.5f, 18.67364f), -0.222433f + (0 + 0.222433f) * 0.82f},
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(r.tail);
    PlayNext(Worm(20, "      prop TRWormFoe.m_ShotDurTime int 30\n", Ground(r.tail), r.y));
    auto *w = Obj<TRWormFoe>(21);
    ASSERT_NE(w, nullptr);
    for (int f = 0; f < 200 && w->m_State != TRWormFoe::CRAWLING; f++) Frame();
    ASSERT_EQ(w->m_State, TRWormFoe::CRAWLING);
    const float xang = w->m_Xang;
    Frame();  // the first step: the cycle's frame 1 does not advance
    const VKVect at = Obj<VKBrick>(20)->mtx.m_Value.t;
    EXPECT_NEAR(at.y, r.settled, 1e-5f);
    EXPECT_NEAR(at.z, 0.0f, 1e-5f);
    EXPECT_NEAR(w->m_Xang - xang, r.q, 1e-5f);
  }
}

// The roll follows the tail's ground across: the body's roll rate eases by
// 0.18 toward the angle of the ground across the worm, at most 0.0490874
// a frame, the other way for the other tilt.
TEST_F(WormSwim, WormRollsWithTheGroundAcross) {
  struct Row {
    float tilt, rate;  // the tail ground's tilt, |m_ZDifang| after the first step
  } rows[] = {{0.03f, 0.18f * 0.03f}, {-0.03f, 0.18f * 0.03f}, {0.1f, 0.18f * 0.0490874f}, {0, 0}};
  float first = 0;
  for (const Row &r : rows) {
    SCOPED_TRACE(r.tilt);
    PlayNext(Worm(20, "      prop TRWormFoe.m_ShotDurTime int 30\n", Ground(0, r.tilt)));
    auto *w = Obj<TRWormFoe>(21);
    ASSERT_NE(w, nullptr);
    for (int f = 0; f < 200 && w->m_State != TRWormFoe::CRAWLING; f++) Frame();
    const float zang = w->m_Zang;
    Frame();
    EXPECT_NEAR(std::fabs(w->m_ZDifang), r.rate, 2e-6f);
    if (r.tilt != 0) {
      // This ground's tail triangle falls toward +x with its contact normal
      // turned against the worm's right axis: the roll goes the other way.
      EXPECT_EQ(w->m_ZDifang < 0, r.tilt > 0);
    }
    EXPECT_EQ(w->m_Zang - zang, w->m_ZDifang);
    if (r.tilt == 0.03f) first = w->m_ZDifang;
    if (r.tilt == -0.03f) {
      EXPECT_NEAR(w->m_ZDifang, -first, 1e-6f);
    }
  }
}

// Away from home: beyond m_Rad (10) the worm turns back by its full
// 2.2 degrees a frame, from the start of the cycle; between the inner
// radius (5) and m_Rad by r * m_a + m_b (with T = 2.2 degrees, m_a =
// T / 5, m_b = -T: 0.4 T at 7), only from the cycle's frame 20 on; always
// toward home.
TEST_F(WormSwim, WormTurnsBackTowardItsHome) {
  const float T = 2.2f * 0.0174533f;
  struct Spot {
    float x, z;  // where the worm is put, on either side of home
  } spots[] = {{2, 12}, {2, 7}, {-2, 12}, {-2, 7}};
  for (const Spot &sp : spots) {
    const float x = sp.x, z = sp.z;
    SCOPED_TRACE(std::to_string(x) + " " + std::to_string(z));
    PlayNext(Worm(20, "      prop TRWormFoe.m_ShotDurTime int 30\n"));
    auto *w = Obj<TRWormFoe>(21);
    ASSERT_NE(w, nullptr);
    for (int f = 0; f < 200 && w->m_State != TRWormFoe::CRAWLING; f++) Frame();
    VKBrick *b = Obj<VKBrick>(20);
    b->mtx.m_Value.t = VKVect{x, 0, z, 1};
    b->InvalidatePos();
    bool sawEarly = false, sawLate = false;
    for (int f = 0; f < 30; f++) {
      const float before = w->m_Yang;
      const float a = w->GetTargetAngle(b->GetAbsMatrix(), w->m_vOrig);
      const VKVect at = b->GetAbsMatrix().t;
      const float dist = (VKVect{at.x, at.y, at.z, 0} - w->m_vOrig).GetLength();
      Frame();
      ASSERT_EQ(w->m_State, TRWormFoe::CRAWLING);
      const int32_t spd = w->m_spd;
      const float turn = w->m_Yang - before;
      SCOPED_TRACE(spd);
      if (dist >= 10.0f) {
        EXPECT_NEAR(std::fabs(turn), T, 1e-5f);
        sawEarly |= spd < 20;
        sawLate |= spd >= 20;
      } else if (dist >= 5.0f && std::fabs(a) >= 0.10472f) {
        EXPECT_NEAR(std::fabs(turn), spd >= 20 ? dist * T / 5.0f - T : 0.0f, 1e-5f);
        sawEarly |= spd < 20;
        sawLate |= spd >= 20;
      }
      if (turn != 0.0f) {
        EXPECT_EQ(turn > 0, a > 0);
      }
    }
    EXPECT_TRUE(sawEarly);
    EXPECT_TRUE(sawLate);
  }
}

// The body bend follows the turn: m_Tang (the weight of the bent pose)
// eases by a tenth toward the frame's turn, of the sign of the turn, from
// either side of home.
TEST_F(WormSwim, WormBendEasesTowardItsTurn) {
  for (float x : {2.0f, -2.0f}) {
    SCOPED_TRACE(x);
    PlayNext(Worm(20, "      prop TRWormFoe.m_ShotDurTime int 30\n"));
    auto *w = Obj<TRWormFoe>(21);
    ASSERT_NE(w, nullptr);
    for (int f = 0; f < 200 && w->m_State != TRWormFoe::CRAWLING; f++) Frame();
    auto *m = Obj<VKSkeletonModel>(20);
    m->mtx.m_Value.t = VKVect{x, 0, 12, 1};  // beyond m_Rad: the full turn toward home
    m->InvalidatePos();
    float tang = w->m_Tang;
    for (int f = 0; f < 3; f++) {
      const float yang = w->m_Yang;
      Frame();
      const float turn = w->m_Yang - yang;
      EXPECT_NEAR(std::fabs(turn), 2.2f * 0.0174533f, 1e-6f);
      EXPECT_EQ(turn > 0, x > 0);  // toward home, the other way round from the other side
      tang += (turn - tang) * 0.1f;
      EXPECT_NEAR(w->m_Tang, tang, 1e-7f) << f;
    }
    // The body's matrix is rebuilt from its angles: turned by m_Yang (the
    // engine's own rotation), level on this flat ground.
    VKMatrix e;
    e.MakeIdentity();
    e.YRot(w->m_Yang);
    const VKMatrix &now = m->mtx.m_Value;
    EXPECT_NEAR(now.vz.x, e.vz.x, 1e-5f);
    EXPECT_NEAR(now.vz.z, e.vz.z, 1e-5f);
    EXPECT_NEAR(now.vx.z, e.vx.z, 1e-5f);
    EXPECT_NE(now.vz.x, 0.0f);
  }
}

// Aiming, frame by frame: the turn toward the player is the angle clamped
// to 3.2 degrees either way, and the worm rears once the angle is within
// 0.10472 (the frame's turn still taken); a frontal power sonar while
// aiming is a hit (7). A sonar while rearing cancels that shot only: the
// worm lowers in 21 frames without firing and crawls on from the cycle's
// start (the pose at key 55).
TEST_F(WormSwim, WormAimsRearsAndLowers) {
  struct Row {
    float px;  // the player at (px, 2, 12)
    bool rears;
  } rows[] = {{6, false}, {-6, false}, {1.33f, false}, {-1.33f, false}, {1.2f, true}, {-1.2f, true}};
  const float full = 3.2f * 0.0174533f;
  for (const Row &r : rows) {
    SCOPED_TRACE(r.px);
    PlayNext(Worm(20, "      prop TRWormFoe.m_ShotDurTime int 30\n"));
    auto *w = Obj<TRWormFoe>(21);
    ASSERT_NE(w, nullptr);
    for (int f = 0; f < 200 && w->m_State != TRWormFoe::CRAWLING; f++) Frame();
    VKBrick *player = Obj<VKBrick>(10);
    player->mtx.m_Value.t = VKVect{r.px, 2, 12, 1};
    player->InvalidatePos();
    w->m_State = TRWormFoe::AIMING;
    auto *m = Obj<VKBrick>(20);
    const float a = w->GetTargetAngle(m->GetAbsMatrix(), TRWorldPos(player));
    const float yang = w->m_Yang;
    Frame();
    EXPECT_NEAR(w->m_Yang - yang, std::fmax(-full, std::fmin(full, a)), 1e-6f);
    EXPECT_EQ(w->m_State, r.rears ? TRWormFoe::REARING : TRWormFoe::AIMING);
    EXPECT_EQ(std::fabs(a) <= 0.10472f, r.rears);
  }
  // A hit while aiming.
  PlayNext(Worm(20, "      prop TRWormFoe.m_ShotDurTime int 30\n"));
  auto *w = Obj<TRWormFoe>(21);
  ASSERT_NE(w, nullptr);
  for (int f = 0; f < 200 && w->m_State != TRWormFoe::CRAWLING; f++) Frame();
  VKBrick *b = Obj<VKBrick>(20);
  Obj<VKBrick>(10)->mtx.m_Value.t = VKVect{6, 2, 12, 1};
  Obj<VKBrick>(10)->InvalidatePos();
  w->m_State = TRWormFoe::AIMING;
  Frame();
  ASSERT_EQ(w->m_State, TRWormFoe::AIMING);
  Sonar(b, VKVect{0, 0, -1, 0});
  Frame();
  EXPECT_EQ(w->m_State, TRWormFoe::HIT);
  // A hit while rearing (after a second of crawling near the player).
  PlayNext(Worm(20, ""));
  Frame();
  w = Obj<TRWormFoe>(21);
  b = Obj<VKBrick>(20);
  for (int f = 0; f < 300 && w->m_State != TRWormFoe::REARING; f++) Frame();
  ASSERT_EQ(w->m_State, TRWormFoe::REARING);
  Lines();
  Sonar(b, VKVect{0, 0, -1, 0});
  int rearing = 0;
  while (w->m_State == TRWormFoe::REARING && rearing < 100) {
    Frame();
    rearing++;
  }
  EXPECT_EQ(w->m_State, TRWormFoe::LOWERING);
  EXPECT_EQ(Lines().find("fires"), std::string::npos);
  int lowering = 0;
  while (w->m_State == TRWormFoe::LOWERING && lowering < 100) {
    Frame();
    lowering++;
  }
  EXPECT_EQ(lowering, 21);  // 100 to below 90 by 0.5
  EXPECT_EQ(w->m_State, TRWormFoe::CRAWLING);
  EXPECT_EQ(w->m_Frame, 55.0f);
  EXPECT_EQ(w->m_spd, 0);
}

// The worm's sounds: the start-move sound at each restart of the crawl
// cycle (every 56 frames), the sonared sound once at a frontal hit.
TEST_F(WormSwim, WormSoundsAtCycleAndHit) {
  PlacedSoundLog sounds;
  struct Installed {
    VKSoundSystem *saved = vkSoundSystem;
    ~Installed() { vkSoundSystem = saved; }
  } installed;
  vkSoundSystem = &sounds;
  for (bool startMove : {true, false}) {
    SCOPED_TRACE(startMove);
    std::string w = Worm(20, std::string("      prop TRWormFoe.m_ShotDurTime int 30\n      prop TRWormFoe.") +
                                 (startMove ? "m_StartMoveSound" : "m_SonaredSound") + " id 95\n");
    w.insert(w.rfind("end\n"), "  child VKSound 95\n    flags 0x12\n    prop VKSound.m_Range real 100000\n  end\n");
    PlayNext(w);
    Frame();
    auto *worm = Obj<TRWormFoe>(21);
    ASSERT_NE(worm, nullptr);
    for (int f = 0; f < 200 && worm->m_State != TRWormFoe::CRAWLING; f++) Frame();
    sounds.log.clear();
    for (int f = 0; f < 112; f++) Frame();  // two crawl cycles
    EXPECT_EQ(sounds.log.size(), startMove ? 2u : 0u);
    sounds.log.clear();
    Sonar(Obj<VKBrick>(20), VKVect{0, 0, -1, 0});
    Frame();
    Frame();
    EXPECT_EQ(worm->m_State, TRWormFoe::RETREAT_HIT);
    EXPECT_EQ(sounds.log.size(), startMove ? 0u : 1u);
  }
}

TEST_F(WormSwim, WormWithoutBone19IsRefused) {
  Play(Worm(12, ""));
  Frame();
  EXPECT_NE(Lines().find("TRWormFoe 21: no bone 19 in its skeleton: deactivated"), std::string::npos);
  EXPECT_FALSE(Obj<VKAct>(21)->IsOnFlag(VKF_ACTIVE));
}

// The swimmer 20 (act 21) with its fish 22 and the path 40 of four points.
std::string Swimmer(float px, const std::string &more = "") {
  return Skinned("fish", 3, 143) + "world VKWorld 1\n  flags 0x12\n" + Player(px, 0, 0) +
         "  child VKPath 40\n    flags 0x12\n    prop VKPath.m_Points vects 0 0 12 12 0 12 12 0 0 0 0 0\n  end\n"
         "  child VKMovingModel 20\n    flags 0x12\n    prop VKBrick.mtx at 0 0 0\n"
         "    act TRSwimerFoe2000 21\n      flags 0x2\n      prop TRSwimerFoe2000.m_Path id 40\n"
         "      prop TRSwimerFoe2000.m_OnPain id 50\n      prop TRSwimerFoe2000.m_OnDie id 51\n"
         "      prop TRSwimerFoe2000.m_Health int 4\n      prop TRSwimerFoe2000.m_VeloHalfLife real 1\n"
         "      prop TRSwimerFoe2000.m_VeloMaxLim real 8\n      prop TRSwimerFoe2000.m_VeloMax real 3\n"
         "      prop TRSwimerFoe2000.m_VeloMin real 1\n      prop TRSwimerFoe2000.m_AccelAng real 20\n"
         "      prop TRSwimerFoe2000.m_AngVeloMax real 120\n      prop TRSwimerFoe2000.m_Range real 8\n"
         "      prop TRSwimerFoe2000.m_Dist real 2\n      prop TRSwimerFoe2000.m_Side real 1\n    end\n"
         "    child VKSkeletonModel 22\n      flags 0x12\n"
         "      prop VKModel.m_3dModelID resource GMDL \"fish\" \"\"\n"
         "      prop VKSkeletonModel.m_idSkel resource SKEL \"fish\" \"\"\n    end\n  end\n"
         "  child VKBrick 49\n    flags 0x12\n" + MarkAct(50, "pain") + MarkAct(51, "die") + "  end\n" + more +
         "end\n";
}

// With the player far away it patrols the four points in order, round
// and round.
TEST_F(WormSwim, SwimmerPatrolsItsFourPoints) {
  Play(Swimmer(200));
  auto *s = Obj<TRSwimerFoe2000>(21);
  ASSERT_NE(s, nullptr);
  std::vector<int> seen{s->m_CurIx};
  for (int f = 0; f < 3000 && seen.size() < 6; f++) {
    Frame();
    if (s->m_CurIx != seen.back()) seen.push_back(s->m_CurIx);
  }
  EXPECT_EQ(seen, (std::vector<int>{0, 1, 2, 3, 0, 1}));
  EXPECT_EQ(s->m_State, TRSwimerFoe2000::PATROL);
}

// A player within range starts a charge of 14 s; the fish
// then swims back to its path.
TEST_F(WormSwim, SwimmerChargesFourteenSeconds) {
  Play(Swimmer(5));
  auto *s = Obj<TRSwimerFoe2000>(21);
  ASSERT_NE(s, nullptr);
  Frame();
  ASSERT_EQ(s->m_State, TRSwimerFoe2000::CHARGE);
  Obj<VKBrick>(10)->mtx.m_Value.t.x = 300;
  Obj<VKBrick>(10)->InvalidatePos();
  int frames = 1;
  while (s->m_State == TRSwimerFoe2000::CHARGE && frames < 1000) {
    Frame();
    frames++;
  }
  EXPECT_NEAR(frames, 14.0f / vkActFrameTime + 1, 2);
  EXPECT_EQ(s->m_State, TRSwimerFoe2000::BACK);
}

// Hits: a power sonar from in front costs 1 (pain requested), from the side
// nothing, an ordinary one nothing; a charge from below halves the health
// (answer 1), from above nothing; at 0 the death object is requested.
TEST_F(WormSwim, SwimmerHitsFrontalSonarAndChargeFromBelow) {
  Play(Swimmer(200));
  auto *s = Obj<TRSwimerFoe2000>(21);
  ASSERT_NE(s, nullptr);
  VKBrick *b = Obj<VKBrick>(20);
  Frame();
  const VKMatrix m = b->mtx.m_Value;
  const struct {
    int kind;  // 0 sonar, 1 ordinary sonar, 2 charge
    VKVect dir;
    int health;
    const char *mark;
  } hits[] = {
      {0, m.vx, 4, nullptr},           {1, -m.vz, 4, nullptr}, {0, -m.vz, 3, "pain"},
      {2, -m.vy, 3, nullptr},          {2, m.vy, 1, "pain"},   {2, m.vy, 0, "die"},
  };
  for (const auto &h : hits) {
    int32_t answer;
    if (h.kind == 2) {
      answer = TRSendCharge(b, h.dir, Obj<VKBrick>(10), b);
      EXPECT_EQ(answer, 1);
    } else {
      Sonar(b, h.dir, h.kind == 0 ? 1 : 0);
    }
    EXPECT_EQ(s->m_Health, h.health) << h.health;
    Frame();
    EXPECT_EQ(Marked("pain"), h.mark && std::string(h.mark) == "pain") << h.health;
    EXPECT_EQ(Marked("die"), h.mark && std::string(h.mark) == "die") << h.health;
  }
  // A payload-less 'SONR' and 'CHRG' change nothing.
  EXPECT_EQ(TRSend(b, TRMSG_SONR), 0);
  EXPECT_EQ(TRSend(b, TRMSG_CHRG), 1);
  EXPECT_EQ(s->m_Health, 0);
}

}  // namespace wormswim_test
}  // namespace
