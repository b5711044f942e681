// The worm foe (out of its hole, crawling, aiming, rearing and firing a
// copy of its shot from bone 19; a frontal power sonar sends it to sleep
// for the template's sleep time, doubled at each such retreat; a skeleton
// without bone 19 is refused) and the path-swimming foe (patrols its path
// points in order, charges a player within range for 14 s, loses a health
// point to a frontal power sonar and half its health to a charge from
// below, requesting its pain or death object).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "GAME/core/creaturekit.h"
#include "GAME/core/gamemsg.h"
#include "GAME/core/trutil.h"
#include "GAME/creatures/objswim.h"
#include "GAME/creatures/objworm.h"
#include "GAME/gametest.h"
#include "GAME/tracelines.h"
#include "VK/vkgame.h"
#include "VK/vkpath.h"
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


// --- the swimmer's moves, frame by frame ---------------------------------------------------

// The swimmer's template values (Swimmer's unless changed).
struct Tuning {
  float halfLife = 1, maxLim = 8, veloMax = 3, veloMin = 1, accel = 20, angVeloMax = 120, range = 8, dist = 2, side = 1;
  std::string Lines() const {
    auto real = [](const char *name, float v) {
      return std::string("      prop TRSwimerFoe2000.") + name + " real " + N(v) + "\n";
    };
    return real("m_VeloHalfLife", halfLife) + real("m_VeloMaxLim", maxLim) + real("m_VeloMax", veloMax) +
           real("m_VeloMin", veloMin) + real("m_AccelAng", accel) + real("m_AngVeloMax", angVeloMax) +
           real("m_Range", range) + real("m_Dist", dist) + real("m_Side", side);
  }
};

// The swimmer 20 (act 21, fish 22) placed by `at` ("X Y Z RX RY RZ", the
// turn in degrees), with `path` the points of the path 40 (no path when
// empty), `brick` further lines of its brick (primitives); the player 10 at
// (px, py, pz) with `player` further lines of its brick; `more` further
// bricks, `act` further lines of its act. The hit sound 60 (s) plays where
// the fish is; the sound 61 (a) is there for the attack.
std::string Fish(const std::string &at, const Tuning &t, const std::string &path = "", float px = 200, float py = 0,
                 float pz = 0, const std::string &brick = "", const std::string &player = "",
                 const std::string &more = "", const std::string &act = "") {
  return std::string("material skin\nmesh fishd dolphin material skin\nskeleton fishd dolphin keys 143\n") +
         "soundbank fishbank\n  sound s synth ping seconds 0.05\nend\nsfx s fishbank s\nsfx a fishbank s\n"
         "world VKWorld 1\n  flags 0x12\n"
         "  child TRActor 10\n    flags 0x812\n    prop VKBrick.mtx at " + N(px) + " " + N(py) + " " + N(pz) +
         "\n    act VKTestStandIn 11\n      flags 0x2\n      prop VKTestPlayer.m_ArgWords int 3\n    end\n" + player +
         "  end\n" +
         (path.empty() ? "" : "  child VKPath 40\n    flags 0x12\n    prop VKPath.m_Points vects " + path + "\n  end\n") +
         "  child VKSound 60\n    flags 0x12\n    prop VKSound.m_SfxID resource GSFX \"s\" \"\"\n  end\n"
         "  child VKSound 61\n    flags 0x12\n    prop VKSound.m_SfxID resource GSFX \"a\" \"\"\n  end\n"
         "  child VKMovingModel 20\n    flags 0x812\n    prop VKBrick.mtx at " + at + "\n" + brick +
         "    act TRSwimerFoe2000 21\n      flags 0x2\n" + (path.empty() ? "" : "      prop TRSwimerFoe2000.m_Path id 40\n") +
         "      prop TRSwimerFoe2000.m_HitSnd id 60\n      prop TRSwimerFoe2000.m_Health int 4\n" + t.Lines() + act +
         "    end\n    child VKSkeletonModel 22\n      flags 0x12\n"
         "      prop VKModel.m_3dModelID resource GMDL \"fishd\" \"\"\n"
         "      prop VKSkeletonModel.m_idSkel resource SKEL \"fishd\" \"\"\n    end\n  end\n" + more + "end\n";
}

// A wall brick `id` placed by `at` holding the triangle a b c (in its own
// axes) of sensor group 1: what the swimmer's probes (group 0x401) meet.
std::string Wall(int id, const std::string &at, const VKVect &a, const VKVect &b, const VKVect &c) {
  auto v = [](const VKVect &p) { return N(p.x) + " " + N(p.y) + " " + N(p.z); };
  return "  child VKBrick " + std::to_string(id) + "\n    flags 0x12\n    prop VKBrick.mtx at " + at +
         "\n    prim VKPrimTriangle\n      prop VKPrim.m_SensorGroup int 1\n      prop VKPrimTriangle.p1 vect " + v(a) +
         "\n      prop VKPrimTriangle.p2 vect " + v(b) + "\n      prop VKPrimTriangle.p3 vect " + v(c) + "\n    end\n  end\n";
}

// The stroke and the glide in open water, on a course held (no path, the
// player out of range, or charged straight ahead from 100 away): the speed
// decays by 0.5 ^ (1 / (half life x 30)) a frame and grows by (1 - that) x
// the limit in the frames that begin past key 117; the phase steps by k (2
// in a charge) and wraps from past 139 back by 39, where the fish glides
// (the phase held) when faster than k x m_VeloMax, until it is slower than
// k x m_VeloMin. The fish, turned, swims along its own forward axis. The
// frames count from the activation frame (0).
TEST_F(WormSwim, SwimmerStrokesThrustsAndGlides) {
  struct Milestone {
    int frame;
    float phase, speed;
    int hold;
  };
  struct Row {
    const char *name;
    Tuning t;
    float pz;  // the player along the fish's forward axis
    std::vector<Milestone> want;
  };
  auto tune = [](float halfLife, float maxLim, float veloMax, float veloMin, float range) {
    Tuning t;
    t.halfLife = halfLife, t.maxLim = maxLim, t.veloMax = veloMax, t.veloMin = veloMin, t.range = range;
    return t;
  };
  const Row rows[] = {
      {"patrol", tune(1, 8, 3, 1, 8), 0,
       {{17, 118, 0, 0}, {18, 119, 0.182720184f, 0}, {38, 139, 3.07542133f, 0}, {39, 101, 3.18789887f, 1},
        {89, 101, 1.00412595f, 1}, {90, 101, 0.981191695f, 0}, {91, 102, 0.958781242f, 0}}},
      {"patrol, too slow to glide at the first wrap", tune(1, 8, 3.3f, 1, 8), 0,
       {{39, 101, 3.18789887f, 0}, {40, 102, 3.11508727f, 0}, {78, 101, 4.48258924f, 1}, {79, 101, 4.38020658f, 1}}},
      {"patrol, a half life of 0: each thrust frame gives the limit, the next none", tune(0, 5, 3, 1, 8), 0,
       {{17, 118, 0, 0}, {18, 119, 5, 0}, {38, 139, 5, 0}, {39, 101, 5, 1}, {40, 101, 0, 0}, {41, 102, 0, 0}}},
      {"patrol, a shorter half life", tune(0.5f, 12, 5, 2, 8), 0,
       {{18, 119, 0.541900635f, 0}, {39, 101, 7.6581912f, 1}, {68, 101, 2.00509572f, 1}, {69, 101, 1.91454887f, 0}}},
      {"charge (the first frame still patrols)", tune(1, 30, 3, 1, 200), 100,
       {{0, 101, 0, 0}, {9, 119, 0, 0}, {10, 121, 0.685200691f, 0}, {19, 139, 6.18898153f, 0},
        {20, 102, 6.73282576f, 1}, {72, 102, 2.02494001f, 1}, {73, 102, 1.97869039f, 0}}},
  };
  const std::string at = "1 2 3 -15 35 0";
  for (const Row &r : rows) {
    SCOPED_TRACE(r.name);
    // The fish's forward axis as placed (tools' rotation: y about x by -15
    // degrees, then about y by 35).
    const float p = -15 * 0.0174533f, h = 35 * 0.0174533f;
    const VKVect fwd{-std::cos(p) * std::sin(h), std::sin(p), std::cos(p) * std::cos(h), 0};
    const VKVect player = VKVect{1, 2, 3, 0} + fwd * (r.pz ? r.pz : 200);
    Play(Fish(at, r.t, "", r.pz ? player.x : 200, r.pz ? player.y : 0, r.pz ? player.z : 0));
    auto *s = Obj<TRSwimerFoe2000>(21);
    ASSERT_NE(s, nullptr);
    VKBrick *b = Obj<VKBrick>(20);
    size_t next = 0;
    VKVect before;
    float was = 0;
    for (int f = 0; next < r.want.size(); f++) {
      before = b->GetAbsMatrix().t;
      was = s->m_Speed;
      Frame();
      const Milestone &m = r.want[next];
      if (f != m.frame) continue;
      EXPECT_FLOAT_EQ(s->m_Phase, m.phase) << "frame " << f;
      EXPECT_NEAR(s->m_Speed, m.speed, 1e-5f * (1 + m.speed)) << "frame " << f;
      EXPECT_EQ(s->m_Hold, m.hold) << "frame " << f;
      next++;
    }
    EXPECT_EQ(s->m_State, r.pz ? TRSwimerFoe2000::CHARGE : TRSwimerFoe2000::PATROL);
    // The last frame's step: along the fish's own (turned) forward axis, by
    // the mean of the speeds before and after over the frame.
    const VKMatrix &m = b->GetAbsMatrix();
    const VKVect step = m.t - before;
    const VKVect want = m.vz * ((was + s->m_Speed) * 0.5f * vkActFrameTime);
    EXPECT_NEAR(step.x, want.x, 5e-5f);
    EXPECT_NEAR(step.y, want.y, 5e-5f);
    EXPECT_NEAR(step.z, want.z, 5e-5f);
    EXPECT_NEAR(m.vz.x, fwd.x, 0.03f);  // still about the course it was put on
    EXPECT_NEAR(m.vz.y, fwd.y, 0.03f);
    EXPECT_NEAR(m.vz.z, fwd.z, 0.03f);
    vkGame.Stop();
  }
}


// One frame of a charge from the thrust part of the stroke (key 120, speed
// 2), the player 10 away in the fish's own axes: with c = F . D (F the
// fish's forward axis, D the unit vector to the player) the speed becomes
// max(0, 2 x decay + c x thrust) and the phase steps by |c| x 2; the turn
// rates head for the player, doubled (k = 2) and changed by at most k x
// m_AccelAng x frame time (0.6 of that a frame). An invisible player ends
// the charge at once. On patrol the thrust is whole (c = 1) whatever the
// direction of the path point.
TEST_F(WormSwim, SwimmerChargeThrustFollowsTheCosineTowardThePlayer) {
  struct Row {
    const char *name;
    VKVect local;  // the player's direction in the fish's axes (the path point's on patrol)
    float speed;   // before the frame
    int invisible;
    float yawSign, pitchSign;  // a full turn rate after the frame, by its sign (0: as the angles give it)
    bool charge = true;
  };
  const Row rows[] = {
      {"ahead", VKVect{0, 0, 1, 0}, 2, 0, 0, 0},
      {"60 degrees to its +x side", VKVect{0.8660254f, 0, 0.5f, 0}, 2, 0, -1, 0},
      {"120 degrees to its -x side", VKVect{-0.8660254f, 0, -0.5f, 0}, 2, 0, 1, 0},
      {"behind, slow: no speed left", VKVect{0.1736482f, 0, -0.9848078f, 0}, 0.1f, 0, -1, 0},
      {"45 degrees above", VKVect{0, 0.7071068f, 0.7071068f, 0}, 2, 0, 0, 1},
      {"30 degrees below", VKVect{0, -0.5f, 0.8660254f, 0}, 2, 0, 0, -1},
      {"ahead, invisible", VKVect{0, 0, 1, 0}, 2, 1, 0, 0},
      {"on patrol, the path point 60 degrees to its +x side: full thrust", VKVect{0.8660254f, 0, 0.5f, 0}, 2, 0, -1, 0,
       false},
  };
  Tuning t;
  t.range = 0;  // no charge of its own
  const float alfa = std::pow(0.5f, 1.0f / 30.0f), beta = (1 - alfa) * t.maxLim;
  for (const Row &r : rows) {
    SCOPED_TRACE(r.name);
    // On patrol the path 40 holds one point, placed below.
    Play(Fish("1 2 3 -15 35 0", t, r.charge ? "" : "0 0 0"));
    auto *s = Obj<TRSwimerFoe2000>(21);
    ASSERT_NE(s, nullptr);
    Frame();
    VKBrick *b = Obj<VKBrick>(20), *player = Obj<VKBrick>(10);
    const VKMatrix m = b->GetAbsMatrix();
    VKVect d;
    m.Trf3x3(r.local, d);
    if (r.charge) {
      player->mtx.m_Value.t = m.t + d * 10;
      player->InvalidatePos();
    } else {
      VKPropVectList &pts = Obj<VKPath>(40)->m_Points;
      pts.m_pArray[0] = m.t + d * 10;
    }
    Obj<TRActor>(10)->m_Invisible = r.invisible;
    s->m_State = r.charge ? TRSwimerFoe2000::CHARGE : TRSwimerFoe2000::PATROL;
    s->m_StTime = 14;
    s->m_Phase = 120;
    s->m_Speed = r.speed;
    s->m_AngVeloY = s->m_AngVeloX = 0;
    const float angY = s->m_AngY, angX = s->m_AngX;
    Frame();
    if (r.invisible) {
      EXPECT_EQ(s->m_State, TRSwimerFoe2000::BACK);
      vkGame.Stop();
      continue;
    }
    EXPECT_EQ(s->m_State, r.charge ? TRSwimerFoe2000::CHARGE : TRSwimerFoe2000::PATROL);
    const float c = r.charge ? m.vz * d : 1.0f, k = r.charge ? 2.0f : 1.0f;
    EXPECT_NEAR(s->m_Speed, std::max(0.0f, r.speed * alfa + c * beta), 1e-5f);
    EXPECT_NEAR(s->m_Phase, 120 + std::fabs(c) * k, 1e-4f);
    // The targets: the heading and pitch differences toward the player
    // (world angles), each within k x m_AngVeloMax x frame time.
    const float a = k * t.accel * 0.0174533f * vkActFrameTime, w = k * t.angVeloMax * 0.0174533f * vkActFrameTime;
    const VKVect u = d * (1 / d.GetLength());
    const float heading = std::atan2(-u.x, u.z), pitch = std::atan2(u.y, std::sqrt(u.x * u.x + u.z * u.z));
    auto rate = [&](float diff) { return 0.6f * std::clamp(std::clamp(diff, -w, w), -a, a); };
    EXPECT_NEAR(s->m_AngVeloY, rate(heading - angY), 5e-4f);
    EXPECT_NEAR(s->m_AngVeloX, rate(pitch - angX), 5e-4f);
    if (r.yawSign != 0) {
      EXPECT_FLOAT_EQ(s->m_AngVeloY, r.yawSign * 0.6f * a);
    }
    if (r.pitchSign != 0) {
      EXPECT_FLOAT_EQ(s->m_AngVeloX, r.pitchSign * 0.6f * a);
    }
    EXPECT_NEAR(s->m_AngY, angY + s->m_AngVeloY, 1e-6f);
    EXPECT_NEAR(s->m_AngX, angX + s->m_AngVeloX, 1e-6f);
    vkGame.Stop();
  }
}


// A triangle of half-size 0.3 around c, across the fish's forward axis
// (in the fish's axes, the wall brick placed as the fish is).
std::string Block(int id, const std::string &at, const VKVect &c) {
  return Wall(id, at, c + VKVect{-0.3f, -0.3f, 0, 0}, c + VKVect{0.3f, -0.3f, 0, 0}, c + VKVect{0, 0.4f, 0, 0});
}

// The obstacle rays (m_Dist 2 ahead, m_Side 1 to a side, in the fish's
// axes) turn the fish away: an obstacle on its -x side gives the heading
// rate target -w, else one on its +x side +w; one above the pitch target
// -w, else one below +w; both sides blocked, the nearer counts. The rates
// change by 0.6 x clamp(target, k x m_AccelAng x frame time) with k back
// at 1 (also in a charge), the obstacle time is 2 s, and the bend moves a
// tenth of the way to rate / w (w the frame's turn limit, doubled in a
// charge); without a turn limit (w = 0) the bend stays as it was.
TEST_F(WormSwim, SwimmerTurnsAwayFromObstacles) {
  const std::string at = "1 2 3 -15 35 0";
  struct Row {
    const char *name;
    std::string walls;
    bool charge;
    float yaw, pitch;  // the rate targets' signs
    float angVeloMax = 120;
  };
  const Row rows[] = {
      {"-x side", Block(30, at, VKVect{-0.8f, 0, 1.6f, 0}), false, -1, 0},
      {"+x side", Block(30, at, VKVect{0.8f, 0, 1.6f, 0}), false, 1, 0},
      {"below", Block(30, at, VKVect{0, -0.8f, 1.6f, 0}), false, 0, 1},
      {"above", Block(30, at, VKVect{0, 0.8f, 1.6f, 0}), false, 0, -1},
      {"both sides, -x nearer", Block(30, at, VKVect{-0.5f, 0, 1.0f, 0}) + Block(31, at, VKVect{0.8f, 0, 1.6f, 0}), false,
       -1, 0},
      {"both sides, +x nearer", Block(30, at, VKVect{-0.8f, 0, 1.6f, 0}) + Block(31, at, VKVect{0.5f, 0, 1.0f, 0}), false,
       1, 0},
      {"above and below, below nearer", Block(30, at, VKVect{0, -0.5f, 1.0f, 0}) + Block(31, at, VKVect{0, 0.8f, 1.6f, 0}),
       false, 0, 1},
      {"-x side and above", Block(30, at, VKVect{-0.8f, 0, 1.6f, 0}) + Block(31, at, VKVect{0, 0.8f, 1.6f, 0}), false, -1,
       -1},
      {"+x side in a charge", Block(30, at, VKVect{0.8f, 0, 1.6f, 0}), true, 1, 0},
      {"-x side, no turn rate (the bend stays)", Block(30, at, VKVect{-0.8f, 0, 1.6f, 0}), false, 0, 0, 0},
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(r.name);
    Tuning t;
    t.range = 0;
    t.angVeloMax = r.angVeloMax;
    Play(Fish(at, t, "", 200, 0, 0, "", "", r.walls));
    auto *s = Obj<TRSwimerFoe2000>(21);
    ASSERT_NE(s, nullptr);
    if (r.charge) {
      Frame();
      Obj<VKBrick>(10)->mtx.m_Value.t = Obj<VKBrick>(20)->GetAbsMatrix().t + Obj<VKBrick>(20)->GetAbsMatrix().vz * 100;
      Obj<VKBrick>(10)->InvalidatePos();
      s->m_State = TRSwimerFoe2000::CHARGE;
      s->m_StTime = 14;
      s->m_AngVeloY = s->m_AngVeloX = 0;
      s->m_Yavs = 0.5f;
      s->m_Xavs = -0.5f;
    }
    const float angY = s->m_AngY, angX = s->m_AngX, yavs = s->m_Yavs, xavs = s->m_Xavs;
    Frame();
    const float a = t.accel * 0.0174533f * vkActFrameTime;
    const float w = (r.charge ? 2 : 1) * r.angVeloMax * 0.0174533f * vkActFrameTime;
    EXPECT_FLOAT_EQ(s->m_AngVeloY, r.yaw * 0.6f * a);
    EXPECT_FLOAT_EQ(s->m_AngVeloX, r.pitch * 0.6f * a);
    if (r.charge) {  // the angles before the frame are the activation's only without a charge
      EXPECT_NEAR(s->m_AngY, angY + s->m_AngVeloY, 1e-6f);
    } else {
      EXPECT_NEAR(s->m_AngY, 35 * 0.0174533f + s->m_AngVeloY, 1e-6f);
      EXPECT_NEAR(s->m_AngX, -15 * 0.0174533f + s->m_AngVeloX, 1e-6f);
    }
    (void)angX;
    EXPECT_FLOAT_EQ(s->m_ColTime, 2.0f);
    if (w == 0) {
      EXPECT_EQ(s->m_Yavs, yavs);
      EXPECT_EQ(s->m_Xavs, xavs);
    } else {
      EXPECT_FLOAT_EQ(s->m_Yavs, yavs + (s->m_AngVeloY / w - yavs) * 0.1f);
      EXPECT_FLOAT_EQ(s->m_Xavs, xavs + (s->m_AngVeloX / w - xavs) * 0.1f);
    }
    vkGame.Stop();
  }
}


// After an obstacle the fish holds its course for 2 s: the rate targets
// stay 0 (the rates ease back to 0) while the obstacle time, counted down
// by the frame time (1/60 s here) at the start of each frame, is above 0;
// 120 frames leave a little over 0 (the sum is not exact), so the fish
// steers toward its path point (far off its +x side) again in the 121st
// frame after the obstacle. The wall has moved away after the first frame.
TEST_F(WormSwim, SwimmerHoldsItsCourseTwoSecondsAfterAWall) {
  const std::string at = "1 2 3 0 35 0";
  Tuning t;
  t.range = 0;
  t.maxLim = 0;  // no thrust: the fish stays where it is
  // The path point 100 off the fish's +x side, level with it.
  const float h = 35 * 0.0174533f;
  const VKVect side{std::cos(h), 0, std::sin(h), 0};
  const VKVect goal = VKVect{1, 2, 3, 0} + side * 100;
  Play(Fish(at, t, N(goal.x) + " " + N(goal.y) + " " + N(goal.z), 200, 0, 0, "", "",
            Block(30, at, VKVect{-0.8f, 0, 1.6f, 0})));
  auto *s = Obj<TRSwimerFoe2000>(21);
  ASSERT_NE(s, nullptr);
  Frame();
  const float a = t.accel * 0.0174533f * vkActFrameTime;
  ASSERT_FLOAT_EQ(s->m_AngVeloY, -0.6f * a);  // away from the wall on its -x side
  Obj<VKBrick>(30)->mtx.m_Value.t.y += 1000;
  Obj<VKBrick>(30)->InvalidatePos();
  float rate = s->m_AngVeloY;
  int steered = 0;
  for (int f = 1; f <= 125 && !steered; f++) {
    Frame();
    if (s->m_AngVeloY < rate - 1e-7f) {
      steered = f;
      EXPECT_FLOAT_EQ(s->m_AngVeloY, rate - 0.6f * a);
    } else {
      // Easing back: 0.6 of the way to 0 a frame, by at most a.
      EXPECT_FLOAT_EQ(s->m_AngVeloY, rate + 0.6f * std::min(-rate, a)) << f;
      EXPECT_GT(s->m_ColTime, -vkActFrameTime) << f;
    }
    rate = s->m_AngVeloY;
  }
  EXPECT_EQ(steered, 121);
}

// The forward probe (length sqrt(m_Side^2 + m_Dist^2), here sqrt 5) meets a
// wall that the side rays miss: the probe is pushed out of the wall along
// its normal by the depth past the contact and slides along it; the fish
// turns toward the slid direction by at most 1.5 degrees a frame, moves a
// tenth of the way to the pushed-out position and then on along the
// turned course (at 3 units a second, decayed), counts the obstacle (2 s)
// and sets no turn rate. The wall comes in after the activation frame.
TEST_F(WormSwim, SwimmerSlidesAlongAWall) {
  const float r = std::sqrt(5.0f), deg = 0.0174533f;
  const VKVect P{1, 2, 3, 0};
  struct Row {
    const char *name;
    float yaw, pitch;              // as placed, degrees
    VKVect hit;                    // where the probe meets the wall, from the fish
    VKVect normal;                 // the wall's side facing the fish
    VKVect across1, across2;       // directions in the wall
    float half1, lo2, hi2;         // the triangle's reach along them
    float dyaw, dpitch;            // the turn in the frame, degrees
  };
  const float h = 30 * deg;
  const VKVect x{1, 0, 0, 0}, y{0, 1, 0, 0}, z{0, 0, 1, 0};
  const VKVect n60{0.8660254f, 0, -0.5f, 0};  // facing a fish on a heading of 60 degrees
  const VKVect n108{0.9510565f, 0, 0.3090170f, 0}, along108{0.3090170f, 0, -0.9510565f, 0};
  const VKVect n105{0.9659258f, 0, 0.2588190f, 0};
  const Row rows[] = {
      {"heading 30, a wall across z", 30, 0, VKVect{-1.5f * std::tan(h), 0, 1.5f, 0}, z * -1, x, y, 0.4f, -0.3f, 0.4f,
       1.5f, 0},
      {"heading -30, a wall across z", -30, 0, VKVect{1.5f * std::tan(h), 0, 1.5f, 0}, z * -1, x, y, 0.4f, -0.3f, 0.4f,
       -1.5f, 0},
      {"pitch -30, a floor", 0, -30, VKVect{0, -1, 1 / std::tan(h), 0}, y, x, z, 0.4f, -0.3f, 0.4f, 0, 1.5f},
      // The slid course heads to -14.94 degrees, across the fish's own.
      {"heading 30, a wall turned 60 degrees", 30, 0, VKVect{-0.3354405f, 0, 0.581f, 0}, n60,
       VKVect{0.5f, 0, 0.8660254f, 0}, y, 0.25f, -0.2f, 0.25f, -1.5f, 0},
      // A wall 2 degrees off the course, 0.05 away: the slid course heads
      // to 19.2813 degrees, within a frame's turn.
      {"heading 20, grazing a wall", 20, 0, VKVect{-0.4900073f, 0, 1.3462839f, 0}, n108, along108 * -1, y, 0.4f, -0.2f,
       0.25f, -0.7187206f, 0},
      // 5 degrees off, 0.15 away: to 18.8464 degrees.
      {"heading 20, a wall 5 degrees off", 20, 0, VKVect{-0.5886362f, 0, 1.6172646f, 0}, n105,
       VKVect{-0.2588190f, 0, 0.9659258f, 0}, y, 0.4f, -0.2f, 0.25f, -1.1535938f, 0},
  };
  Tuning t;
  t.range = 0;
  t.maxLim = 0;
  const float alfa = std::pow(0.5f, 1.0f / 30.0f);
  for (const Row &w : rows) {
    SCOPED_TRACE(w.name);
    // A small triangle around the probe's contact, in world axes.
    const VKVect c = P + w.hit;
    const VKVect a = c + w.across1 * -w.half1 + w.across2 * w.lo2, b = c + w.across1 * w.half1 + w.across2 * w.lo2,
                 top = c + w.across2 * w.hi2;
    const std::string at = "1 2 3 " + N(w.pitch) + " " + N(w.yaw) + " 0";
    Play(Fish(at, t, "", 200, 0, 0, "", "", Wall(30, "0 1000 0", a, b, top)));
    auto *s = Obj<TRSwimerFoe2000>(21);
    ASSERT_NE(s, nullptr);
    Frame();
    Obj<VKBrick>(30)->mtx.m_Value.t.y = 0;
    Obj<VKBrick>(30)->InvalidatePos();
    s->m_Speed = 3;
    const float angY = s->m_AngY, angX = s->m_AngX;
    Frame();
    // The probe F r meets the wall at the time |hit| / r; d = F r . n.
    const VKVect F{-std::cos(w.pitch * deg) * std::sin(w.yaw * deg), std::sin(w.pitch * deg),
                   std::cos(w.pitch * deg) * std::cos(w.yaw * deg), 0};
    const float d = (F * r) * w.normal;
    const float time = w.hit.GetLength() / r;
    const VKVect pushed = w.normal * (-d * (1 - time));
    // The turn: 1.5 degrees at most; the turn rates add nothing but what is
    // left of the last frame's (a few ten thousandths).
    const float ny = w.dyaw == 1.5f || w.dyaw == -1.5f ? angY + w.dyaw * deg : (w.yaw + w.dyaw) * deg;
    const float nx = angX + w.dpitch * deg;
    EXPECT_NEAR(s->m_AngY, ny + s->m_AngVeloY, 2e-5f);
    EXPECT_NEAR(s->m_AngX, nx + s->m_AngVeloX, 2e-5f);
    EXPECT_LT(std::fabs(s->m_AngVeloY), 2e-4f);
    EXPECT_LT(std::fabs(s->m_AngVeloX), 2e-4f);
    EXPECT_FLOAT_EQ(s->m_ColTime, 2.0f);
    // A tenth of the way out, then half the frame's step at the new speed
    // along the turned course (the speed before was 0).
    const VKVect course{-std::cos(nx) * std::sin(ny), std::sin(nx), std::cos(nx) * std::cos(ny), 0};
    const VKVect want = P + pushed * 0.1f + course * (3 * alfa * 0.5f * vkActFrameTime);
    const VKVect pos = Obj<VKBrick>(20)->GetAbsMatrix().t;
    EXPECT_NEAR(pos.x, want.x, 2e-4f);
    EXPECT_NEAR(pos.y, want.y, 2e-4f);
    EXPECT_NEAR(pos.z, want.z, 2e-4f);
    vkGame.Stop();
  }
}

// A sphere primitive of radius 0.5 with the groups given (and the handler
// act given, 0 none).
std::string Sphere(int attack, int sensor, int handler = 0) {
  return "    prim VKPrimSphere\n      prop VKPrim.m_AttackGroup int " + std::to_string(attack) +
         "\n      prop VKPrim.m_SensorGroup int " + std::to_string(sensor) + "\n" +
         (handler ? "      prop VKPrim.m_Handler id " + std::to_string(handler) + "\n" : "") +
         "      prop VKPrimSphere.r real 0.5\n    end\n";
}

// The nose bump through the collision pass, the player kept touching the
// fish's nose: a contact in group 0x200 with a brick whose parent is the
// player brick raises the nose by 2 and then 3 a frame; at 11 or more it
// stands at 10, comes down by 1 a frame, and the player receives message 12
// once, the fish's forward axis x max(15, its speed) x frame time. A new
// bump starts only when the nose is back at 0. Contacts with the player's
// own primitive, another brick's child or of the sonar group 0x20 raise
// nothing. The nose bone (1) is turned about its x axis by the unit
// quaternion of vector part (0.02 x the nose's height before the frame, 0,
// 0) on top of its pose, which is a fish's without a bump.
TEST_F(WormSwim, SwimmerNosePushesThePlayerOnce) {
  struct Row {
    const char *name;
    std::string fish, player, more;  // primitives and bricks
    float speed;                     // set before the push's frame (0: none)
    bool bumps;
    int toucher;                     // the brick kept on the fish's nose
    bool once = false;               // taken away after the first frame
    bool pose = true;                // the nose's pose compared (not where the probes see the player)
  };
  const std::string child12 = "    child VKBrick 12\n      flags 0x812\n";
  const std::string other = "  child TRActor 13\n    flags 0x812\n    child VKBrick 14\n      flags 0x812\n" +
                            Sphere(0, 0x200) + "    end\n  end\n";
  const Row rows[] = {
      {"no contact", "", "", "", 0, false, 10},
      {"the player's child touched", Sphere(0x200, 0, 21), child12 + Sphere(0, 0x200) + "    end\n", "", 0, true, 10},
      {"the player's child touched, the fish at 30", Sphere(0x200, 0, 21), child12 + Sphere(0, 0x200) + "    end\n", "",
       30, true, 10},
      {"the player's child touching", Sphere(0, 0x200, 21), child12 + Sphere(0x200, 0) + "    end\n", "", 0, true, 10},
      {"the player's own primitive", Sphere(0x200, 0, 21), Sphere(0, 0x200), "", 0, false, 10},
      {"another creature's child", Sphere(0x200, 0, 21), "", other, 0, false, 13},
      {"a sonar contact", Sphere(0x220, 0, 21), child12 + Sphere(0, 0x220) + "    end\n", "", 0, false, 10},
      // A sensor in group 1 is an obstacle to the probes too.
      {"the nose group with group 1", Sphere(0, 0x201, 21), child12 + Sphere(0x201, 0) + "    end\n", "", 0, true, 10,
       false, false},
      {"group 1 alone", Sphere(0x1, 0, 21), child12 + Sphere(0, 0x1) + "    end\n", "", 0, false, 10, false, false},
      {"one touch only", Sphere(0x200, 0, 21), child12 + Sphere(0, 0x200) + "    end\n", "", 0, true, 10, true},
  };
  std::vector<VKQuaternion> plain;  // the nose bone's pose without a bump, frame by frame
  const std::vector<int> nose = {2, 5, 8, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 2, 5, 8, 10, 9};
  Tuning t;
  t.range = 0;
  t.maxLim = 0;
  for (const Row &r : rows) {
    SCOPED_TRACE(r.name);
    Play(Fish("1 2 3 -15 35 0", t, "", 1, 2, 3.5f, r.fish, r.player, r.more));
    auto *s = Obj<TRSwimerFoe2000>(21);
    ASSERT_NE(s, nullptr);
    std::vector<int> ups;
    std::vector<int> pushes;
    Take();
    for (int f = 0; f < (int)nose.size(); f++) {
      // The player on the fish's nose, a little nearer every other frame.
      VKBrick *fish = Obj<VKBrick>(20), *player = Obj<VKBrick>(r.toucher);
      const VKMatrix fm = fish->GetAbsMatrix();
      player->mtx.m_Value.t = fm.t + fm.vz * (r.once && f > 0 ? 50.0f : f % 2 ? 0.6f : 0.5f);
      player->InvalidatePos();
      if (r.speed != 0 && f == 3) s->m_Speed = r.speed;
      const int up = s->m_NoseUp;
      Frame();
      ups.push_back(s->m_NoseUp);
      VKBone *bone = Obj<VKSkeletonModel>(22)->GetBone(1);
      ASSERT_NE(bone, nullptr);
      if (plain.size() < nose.size()) {
        plain.push_back(bone->m_qLocal);
      } else if (r.pose) {
        const VKQuaternion want = VKQuaternion(VKVect{0.02f * (float)up, 0, 0, 0}) * plain[(size_t)f];
        EXPECT_NEAR(bone->m_qLocal.x, want.x, 1e-6f) << f;
        EXPECT_NEAR(bone->m_qLocal.y, want.y, 1e-6f) << f;
        EXPECT_NEAR(bone->m_qLocal.z, want.z, 1e-6f) << f;
        EXPECT_NEAR(bone->m_qLocal.w, want.w, 1e-6f) << f;
      }
      const std::string lines = Take();
      const size_t at = lines.find(" 12 to 10 by 10 words ");
      if (at == std::string::npos) continue;
      pushes.push_back(f);
      float x = 0, y = 0, z = 0;
      ASSERT_EQ(std::sscanf(lines.c_str() + at, " 12 to 10 by 10 words %f %f %f", &x, &y, &z), 3);
      const VKVect want = fish->mtx.m_Value.vz * (std::max(15.0f, s->m_Speed) * vkActFrameTime);
      EXPECT_NEAR(x, want.x, 2e-6f * std::max(1.0f, r.speed)) << f;
      EXPECT_NEAR(y, want.y, 2e-6f * std::max(1.0f, r.speed)) << f;
      EXPECT_NEAR(z, want.z, 2e-6f * std::max(1.0f, r.speed)) << f;
      if (r.speed != 0 && f == 3) {
        EXPECT_GT(s->m_Speed, 15.0f);
      }
    }
    if (r.once) {
      // Down to 0, where the nose stays.
      std::vector<int> want(nose.begin(), nose.begin() + 12);
      want.resize(nose.size(), 0);
      want[12] = 1;
      EXPECT_EQ(ups, want);
      EXPECT_EQ(pushes, (std::vector<int>{3}));
    } else if (r.bumps) {
      EXPECT_EQ(ups, nose);
      EXPECT_EQ(pushes, (std::vector<int>{3, 16}));
    } else {
      EXPECT_EQ(ups, std::vector<int>(nose.size(), 0));
      EXPECT_TRUE(pushes.empty());
    }
    vkGame.Stop();
  }
}


// A path point is reached when it is nearer than 1.0: the index moves on
// (wrapping after the last point), and on the way back the fish patrols
// again. The fish stays where it is (no thrust).
TEST_F(WormSwim, SwimmerReachesAPathPointNearerThanOne) {
  struct Row {
    const char *name;
    float dz;  // the first point ahead of the fish
    int32_t state, ix;  // before the frame
    int32_t wantState, wantIx;
    bool path = true;
  };
  const Row rows[] = {
      {"patrol, 1.0 away", 1.0f, TRSwimerFoe2000::PATROL, 0, TRSwimerFoe2000::PATROL, 0},
      {"patrol, 0.999 away", 0.999f, TRSwimerFoe2000::PATROL, 0, TRSwimerFoe2000::PATROL, 1},
      {"patrol, 1.05 away", 1.05f, TRSwimerFoe2000::PATROL, 0, TRSwimerFoe2000::PATROL, 0},
      {"patrol, the last point reached: back to the first", 0.5f, TRSwimerFoe2000::PATROL, 2, TRSwimerFoe2000::PATROL, 0},
      {"on the way back, 1.0 away", 1.0f, TRSwimerFoe2000::BACK, 0, TRSwimerFoe2000::BACK, 0},
      {"on the way back, 0.999 away", 0.999f, TRSwimerFoe2000::BACK, 0, TRSwimerFoe2000::PATROL, 1},
      {"no path, on the way back: no point to reach", 0, TRSwimerFoe2000::BACK, 0, TRSwimerFoe2000::BACK, 0, false},
  };
  Tuning t;
  t.range = 0;
  t.maxLim = 0;
  for (const Row &r : rows) {
    SCOPED_TRACE(r.name);
    // Points: ahead of the fish by dz (index 0, or 2 for the wrap), and 50 off.
    const std::string ahead = "1 2 " + N(3 + r.dz), off = "50 2 3";
    Play(Fish("1 2 3", t, !r.path ? "" : r.ix == 2 ? off + " " + off + " " + ahead : ahead + " " + off + " " + off));
    auto *s = Obj<TRSwimerFoe2000>(21);
    ASSERT_NE(s, nullptr);
    Frame();
    // Back at the start, the state and the index set.
    VKBrick *b = Obj<VKBrick>(20);
    b->mtx.m_Value.t = VKVect{1, 2, 3, b->mtx.m_Value.t.w};
    b->InvalidatePos();
    s->m_State = r.state;
    s->m_StTime = r.path ? 1 : 0;  // no new choice on the way back (without a path: a choice of none)
    s->m_CurIx = r.ix;
    Frame();
    EXPECT_EQ(s->m_State, r.wantState);
    EXPECT_EQ(s->m_CurIx, r.wantIx);
    vkGame.Stop();
  }
}

// On the way back the fish picks, when its state timer runs out and then
// every 3 s, the path point with the smallest angle between the way to it
// and the path's next leg, among the points whose line from the fish no
// background of group 1 blocks; none free: the index stays. Here from
// (10, 0, -10) to the points (0, 0, 20), (20, 0, 20), (20, 0, 0), (0, 0, 0)
// the angles are 108, 162, 135 and 45 degrees.
TEST_F(WormSwim, SwimmerGoesBackToTheBestReachablePoint) {
  const VKVect from{10, 0, -10, 0};
  const VKVect pts[4] = {{0, 0, 20, 0}, {20, 0, 20, 0}, {20, 0, 0, 0}, {0, 0, 0, 0}};
  // A wall across the line to point i, halfway.
  auto block = [&](int i) {
    const VKVect m = (from + pts[i]) * 0.5f;
    VKVect along = pts[i] - from;
    along.Normalize();
    const VKVect side{along.z, 0, -along.x, 0}, up{0, 1, 0, 0};
    return Wall(30 + i, "0 0 0", m + side * -1 + up * -1, m + side + up * -1, m + up);
  };
  struct Row {
    const char *name;
    std::vector<int> blocked;
    int want;
    VKVect at = VKVect{10, 0, -10, 0};
  };
  // From (8, 0, -4) the angles are 108, 153, 162 and 63 degrees: the last
  // point's leg (back to the first) decides.
  const Row rows[] = {
      {"all free", {}, 3}, {"3 blocked", {3}, 0}, {"3 and 0 blocked", {3, 0}, 2},
      {"1 left", {3, 0, 2}, 1}, {"none left: the index stays", {0, 1, 2, 3}, 2},
      {"all free, from (8, 0, -4)", {}, 3, VKVect{8, 0, -4, 0}},
  };
  Tuning t;
  t.range = 0;
  t.maxLim = 0;
  std::string path;
  for (const VKVect &p : pts) path += N(p.x) + " " + N(p.y) + " " + N(p.z) + " ";
  path.pop_back();
  for (const Row &r : rows) {
    SCOPED_TRACE(r.name);
    std::string walls;
    for (int i : r.blocked) walls += block(i);
    Play(Fish(N(r.at.x) + " " + N(r.at.y) + " " + N(r.at.z), t, path, 200, 0, 0, "", "", walls));
    auto *s = Obj<TRSwimerFoe2000>(21);
    ASSERT_NE(s, nullptr);
    Frame();
    EXPECT_EQ(s->m_CurIx, 0);  // from the activation on
    s->m_State = TRSwimerFoe2000::BACK;
    s->m_StTime = 0;
    s->m_CurIx = 2;
    Frame();
    EXPECT_EQ(s->m_CurIx, r.want);
    EXPECT_EQ(s->m_State, TRSwimerFoe2000::BACK);
    EXPECT_NEAR(s->m_StTime, 3.0f, 1e-6f);
    vkGame.Stop();
  }
  // Point 3 blocked, then freed: the fish keeps point 0 until 3 s have
  // passed (181 frames of 1/60 s, the sum not exact), then takes 3.
  Play(Fish("10 0 -10", t, path, 200, 0, 0, "", "", block(3)));
  auto *s = Obj<TRSwimerFoe2000>(21);
  ASSERT_NE(s, nullptr);
  Frame();
  s->m_State = TRSwimerFoe2000::BACK;
  s->m_StTime = 0;
  Frame();
  ASSERT_EQ(s->m_CurIx, 0);
  Obj<VKBrick>(33)->mtx.m_Value.t.y = 1000;
  Obj<VKBrick>(33)->InvalidatePos();
  int frames = 0;
  while (s->m_CurIx == 0 && frames < 300) {
    Frame();
    frames++;
  }
  EXPECT_EQ(frames, 181);
  EXPECT_EQ(s->m_CurIx, 3);
}


// Hits on a turned fish, by the angle in its own axes: a power sonar counts
// when its pulse travels at 135 degrees or more from the fish's forward
// axis (1 point), a charge when it pushes within 50 degrees of the fish's
// up axis (half the health, rounded down). Each counted hit draws two
// numbers of the engine generator for the body's jerk, (value & 7 - 3.5) x
// 0.2857143 sideways then up and down, and requests the pain object, or
// the death object at no health left, again at every further hit.
TEST_F(WormSwim, SwimmerHitsByAngleInItsOwnAxes) {
  Tuning t;
  t.range = 0;
  Play(Fish("1 2 3 -15 35 0", t, "", 200, 0, 0, "", "",
            "  child VKBrick 49\n    flags 0x12\n" + MarkAct(50, "pain") + MarkAct(51, "die") + "  end\n",
            "      prop TRSwimerFoe2000.m_OnPain id 50\n      prop TRSwimerFoe2000.m_OnDie id 51\n"));
  auto *s = Obj<TRSwimerFoe2000>(21);
  ASSERT_NE(s, nullptr);
  VKBrick *b = Obj<VKBrick>(20);
  Frame();
  const float deg = 0.0174533f;
  struct Hit {
    const char *name;
    bool charge;
    float angle;  // degrees: from the forward axis (sonar), from the up axis (charge)
    int health;
    const char *mark;
  } hits[] = {
      {"sonar at 140 degrees", false, 140, 3, "pain"}, {"sonar at 130 degrees", false, 130, 3, nullptr},
      {"charge at 45 degrees", true, 45, 1, "pain"},   {"charge at 53 degrees", true, 53, 1, nullptr},
      {"sonar head on", false, 180, 0, "die"},          {"sonar again", false, 170, -1, "die"},
  };
  uint32_t seed = 12345;
  for (const Hit &h : hits) {
    SCOPED_TRACE(h.name);
    const VKMatrix m = b->GetAbsMatrix();
    const float a = h.angle * deg;
    VKVect dir;
    // In the fish's axes: about its y axis from the forward one (sonar),
    // about its x axis from the up one (charge).
    m.Trf3x3(h.charge ? VKVect{0, std::cos(a), std::sin(a), 0} : VKVect{std::sin(a), 0, std::cos(a), 0}, dir);
    s->m_Yavs = s->m_Xavs = 0.25f;
    __vkrnd = seed;
    if (h.charge)
      EXPECT_EQ(TRSendCharge(b, dir, Obj<VKBrick>(10), b), 1);
    else
      Sonar(b, dir, 1);
    EXPECT_EQ(s->m_Health, h.health);
    if (h.mark) {
      const uint32_t x1 = seed * 214013u + 2531011u, x2 = x1 * 214013u + 2531011u;
      EXPECT_EQ(__vkrnd, x2);
      EXPECT_FLOAT_EQ(s->m_Yavs, ((float)((x1 >> 16) & 7) - 3.5f) * 0.2857143f);
      EXPECT_FLOAT_EQ(s->m_Xavs, ((float)((x2 >> 16) & 7) - 3.5f) * 0.2857143f);
    } else {
      EXPECT_EQ(__vkrnd, seed);
      EXPECT_EQ(s->m_Yavs, 0.25f);
    }
    Frame();
    EXPECT_EQ(Marked("pain"), h.mark && std::string(h.mark) == "pain");
    EXPECT_EQ(Marked("die"), h.mark && std::string(h.mark) == "die");
    seed = seed * 7 + 1;
  }
}

// The attack sound loops from the start of a charge and stops at its end;
// the hit sound plays once as the nose rises.
TEST_F(WormSwim, SwimmerAttackAndHitSounds) {
  VoiceNameLog voices;
  VKSoundSystem *saved = vkSoundSystem;
  vkSoundSystem = &voices;
  Tuning t;  // range 8: the player 5 ahead is charged at once
  Play(Fish("1 2 3 0 20 0", t, "", 1, 2, 8, Sphere(0x200, 0, 21), "    child VKBrick 12\n      flags 0x812\n" +
                                                                      Sphere(0, 0x200) + "    end\n",
            "", "      prop TRSwimerFoe2000.m_AttackSnd id 61\n"));
  auto *s = Obj<TRSwimerFoe2000>(21);
  ASSERT_NE(s, nullptr);
  Frame();
  EXPECT_EQ(s->m_State, TRSwimerFoe2000::CHARGE);
  EXPECT_EQ(voices.Take(), (std::vector<std::string>{"play a loop 1"}));
  // The player touches the nose.
  VKBrick *player = Obj<VKBrick>(10);
  const VKMatrix fm = Obj<VKBrick>(20)->GetAbsMatrix();
  player->mtx.m_Value.t = fm.t + fm.vz * 0.6f;
  player->InvalidatePos();
  Frame();
  ASSERT_EQ(s->m_NoseUp, 2);
  EXPECT_EQ(voices.Take(), (std::vector<std::string>{"play s loop 0"}));
  // Out of sight: the charge ends.
  Obj<TRActor>(10)->m_Invisible = 1;
  Frame();
  EXPECT_EQ(s->m_State, TRSwimerFoe2000::BACK);
  EXPECT_EQ(voices.Take(), (std::vector<std::string>{"stop 100"}));
  vkGame.Stop();
  vkSoundSystem = saved;
}


// Contacts other than the sonar's go to the fish's moving part, which keeps
// its sphere out of a wall that the probes do not see (group 0x800 only):
// driven at the wall, the fish stops at it.
TEST_F(WormSwim, SwimmerStopsAtAWallItTouches) {
  Tuning t;
  t.range = 0;
  t.maxLim = 20;
  t.veloMax = 100;  // no glide
  // The wall across the course, 4 ahead of the fish (heading 25 degrees).
  const float h = 25 * 0.0174533f;
  const VKVect fwd{-std::sin(h), 0, std::cos(h), 0}, side{std::cos(h), 0, std::sin(h), 0}, up{0, 1, 0, 0};
  const VKVect c = VKVect{1, 2, 3, 0} + fwd * 4;
  auto v = [](const VKVect &p) { return N(p.x) + " " + N(p.y) + " " + N(p.z); };
  const std::string wall = "  child VKBrick 30\n    flags 0x812\n    prim VKPrimTriangle\n"
                           "      prop VKPrim.m_SensorGroup int 0x800\n      prop VKPrimTriangle.p1 vect " +
                           v(c + side * -10 + up * -10) + "\n      prop VKPrimTriangle.p2 vect " + v(c + side * 10 + up * -10) +
                           "\n      prop VKPrimTriangle.p3 vect " + v(c + up * 10) + "\n    end\n  end\n";
  Play(Fish("1 2 3 0 25 0", t, "", 200, 0, 0, Sphere(0x800, 0, 21), "", wall));
  auto *s = Obj<TRSwimerFoe2000>(21);
  ASSERT_NE(s, nullptr);
  Frame();
  float nearest = 10;
  for (int f = 0; f < 90; f++) {
    s->m_Speed = std::max(s->m_Speed, 6.0f);
    Frame();
    const float gap = (c - Obj<VKBrick>(20)->GetAbsMatrix().t) * fwd;  // centre to wall
    nearest = std::min(nearest, gap);
  }
  EXPECT_GT(nearest, 0.45f);
  EXPECT_LT(nearest, 0.6f);
}


// The fish's pose in a frame: the stroke at the phase it had (keys 100 to
// 139), bent toward key 140 by the sideways bend and toward key 141 (bend
// up, above 0) or 142 (otherwise) by the size of the up-down bend, both as
// the frame leaves them; its mesh follows the bones, frame by frame.
TEST_F(WormSwim, SwimmerBendsTowardItsTurnKeys) {
  struct Row {
    const char *name;
    float yavs, xavs, veloY, veloX;  // before the frame
  };
  const Row rows[] = {
      {"turning to -x, nose up", 0.3f, 0.4f, -0.01f, 0.008f},
      {"turning to +x, nose down", -0.5f, -0.3f, 0.012f, -0.006f},
  };
  Tuning t;
  t.range = 0;
  for (const Row &r : rows) {
    SCOPED_TRACE(r.name);
    Play(Fish("1 2 3 -15 35 0", t));
    auto *s = Obj<TRSwimerFoe2000>(21);
    auto *fish = Obj<VKSkeletonModel>(22);
    ASSERT_NE(s, nullptr);
    Frame();
    ASSERT_NE(fish->GetMesh(), nullptr);
    const VKVect *verts = fish->GetMesh()->m_pVertPos;
    const int32_t n = fish->GetMesh()->m_nNumVert;
    ASSERT_GT(n, 0);
    Frame();
    const std::vector<VKVect> before(verts, verts + n);
    s->m_Yavs = r.yavs;
    s->m_Xavs = r.xavs;
    s->m_AngVeloY = r.veloY;
    s->m_AngVeloX = r.veloX;
    const float phase = s->m_Phase;
    Frame();
    // The mesh moved with the stroke.
    float moved = 0;
    for (int32_t i = 0; i < n; i++) moved = std::max(moved, (verts[i] - before[(size_t)i]).GetLength());
    EXPECT_GT(moved, 1e-4f);
    EXPECT_EQ(s->m_Xavs > 0, r.xavs > 0);
    std::vector<VKQuaternion> got;
    std::vector<VKVect> global;  // the bones' model-space y axes, as the frame left them
    for (int32_t i = 0; i < fish->m_nBoneNum; i++) {
      got.push_back(fish->GetBone(i)->m_qLocal);
      global.push_back(fish->GetBone(i)->m_mGlobal.vy);
    }
    fish->InterpolateTime(100, 139, phase);
    fish->InterpolateTo(140.0f, 140, 140, s->m_Yavs);
    const int32_t key = r.xavs > 0 ? 141 : 142;
    fish->InterpolateTo((float)key, key, key, std::fabs(s->m_Xavs));
    fish->SetMatrices();
    for (int32_t i = 0; i < fish->m_nBoneNum; i++) {
      const VKVect &g = fish->GetBone(i)->m_mGlobal.vy;
      EXPECT_NEAR(global[(size_t)i].x, g.x, 1e-5f) << "bone " << i;
      EXPECT_NEAR(global[(size_t)i].y, g.y, 1e-5f) << "bone " << i;
      EXPECT_NEAR(global[(size_t)i].z, g.z, 1e-5f) << "bone " << i;
      const VKQuaternion &q = fish->GetBone(i)->m_qLocal;
      EXPECT_NEAR(got[(size_t)i].x, q.x, 1e-6f) << "bone " << i;
      EXPECT_NEAR(got[(size_t)i].y, q.y, 1e-6f) << "bone " << i;
      EXPECT_NEAR(got[(size_t)i].z, q.z, 1e-6f) << "bone " << i;
      EXPECT_NEAR(got[(size_t)i].w, q.w, 1e-6f) << "bone " << i;
    }
    vkGame.Stop();
  }
}



}  // namespace wormswim_test
}  // namespace
