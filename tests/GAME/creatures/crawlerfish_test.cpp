// The smoke-emitting crawler and the fire fish: the crawler's place on its
// ring, the space under it, its rests, crawls and half turns, the smoke
// with the air it takes only from a player under it and only while it
// lasts, its tail spheres made once per brick, what it refuses; the fire
// fish's headings, its way home and its frozen steering.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "GAME/core/trutil.h"
#include "GAME/creatures/jxenemycrawler.h"
#include "GAME/creatures/jxenemyfirefish.h"
#include "GAME/creatures/jxparticle.h"
#include "GAME/gametest.h"
#include "GAME/player/ctrl.h"
#include "GAME/tracelines.h"
#include "VK/vkgame.h"
#include "VK/vkprim.h"
#include "VK/vkprop.h"
#include "VK/vkskel.h"
#include "support/cradleworld.h"
#include "support/testutil.h"

namespace {
namespace crawlerfish_test {

namespace {

using cradw::I;
using cradw::kSkin;
using cradw::N;

// The skinned body, or a plain brick in its place.
std::string Body(int id, bool skin = true) {
  return skin ? cradw::Body(id) : "    child VKBrick " + I(id) + "\n      flags 0x12\n    end\n";
}

struct Pipe {
  float px = 0, py = 2, pz = 0;  // the stand-in player 10/11
  std::string crawler;           // more properties of the crawler act 21
  std::string tail = "1 2 3";
  int brick = 30;
  bool skin = true;
};

// The pipe 30 at the origin (its Z axis the ring's axis), the crawler 20
// (act 21, body 22) around it, the smoke 40 (not active).
std::string PipeLevel(const Pipe &c) {
  return std::string(kSkin) + "world VKWorld 1\n  flags 0x12\n"
         "  child TRActor 10\n    flags 0x12\n    prop VKBrick.mtx at " + N(c.px) + " " + N(c.py) + " " + N(c.pz) +
         "\n    act VKTestStandIn 11\n      flags 0x2\n    end\n  end\n"
         "  child VKBrick 30\n    flags 0x12\n  end\n"
         "  child JXParticle 40\n    flags 0x10\n    prop VK3dSprite.m_MaterialID resource GMAT \"spark\" \"\"\n  end\n"
         "  child VKBrick 20\n    flags 0x12\n"
         "    act JXMcsiga 21\n      flags 0x2\n      prop JXMcsiga.brickid id " + I(c.brick) +
         "\n      prop JXMcsiga.fustid id 40\n" +
         (c.tail.empty() ? std::string() : "      prop JXMcsiga.farokcsont ints " + c.tail + "\n") + c.crawler +
         "    end\n" + Body(22, c.skin) + "  end\nend\n";
}

class Crawler : public TraceLinesGame {
 protected:
  JXMcsiga *act = nullptr;
  VKBrick *owner = nullptr;
  VKBrick *player = nullptr;
  DolphCtrl *pl = nullptr;
  void Start(const Pipe &c) {
    PlayNext(PipeLevel(c));
    Frame();
    act = Obj<JXMcsiga>(21);
    owner = Obj<VKBrick>(20);
    player = Obj<VKBrick>(10);
    pl = Obj<DolphCtrl>(11);
    trace = Take();
  }
  // Puts the player at a point of the crawler's own frame.
  void PlayerAt(float x, float y, float z) {
    const VKMatrix &m = owner->mtx.m_Value;
    VKMatrix p;
    p.MakeIdentity();
    p.t = m.t + m.vx * x + m.vy * y + m.vz * z;
    p.t.w = 1;
    player->SetRelMatrix(p);
    player->InvalidatePos(0);
  }
  int Spheres() {
    int n = 0;
    for (VKPrim *p = Obj<VKBrick>(22)->GetFirstPrim(); p; p = p->GetNext()) n++;
    return n;
  }
};

}  // namespace

TEST_F(Crawler, PropsDefaultsAndOrder) {
  JXMcsigaProps t;
  EXPECT_FLOAT_EQ(t.zspeed, 0.7f);
  EXPECT_FLOAT_EQ(t.xspeed, 0.4f);
  EXPECT_FLOAT_EQ(t.radius, 5.0f);
  EXPECT_FLOAT_EQ(t.range2, 400.0f);
  EXPECT_FLOAT_EQ(t.fustdamage, 1.0f);
  EXPECT_EQ(t.farokcsont.m_nCount, 0);
  EXPECT_EQ((int32_t)t.brickid + (int32_t)t.fustid, 0);
  JXTuzHalProps f;
  EXPECT_FLOAT_EQ(f.maxspeed, 0.3f);
  EXPECT_FLOAT_EQ(f.rotaccel, 0.008726646f);
  EXPECT_FLOAT_EQ(f.range2, 100.0f);
  std::vector<std::string> got;
  for (VKPropInfo *p : PropsOf(&JXMcsigaFactoryInstance)) got.push_back(p->m_szName);
  EXPECT_EQ(got, (std::vector<std::string>{"zspeed", "xspeed", "brickid", "radius", "range2", "fustdamage",
                                           "farokcsont", "fustid"}));
  got.clear();
  for (VKPropInfo *p : PropsOf(&JXTuzHalFactoryInstance)) got.push_back(p->m_szName);
  EXPECT_EQ(got, (std::vector<std::string>{"maxspeed", "rotaccel", "range2"}));
}

// Placed on the ring above the pipe (its Y axis the pipe's), resting 100
// frames; three tail spheres sensed in 0x40002, sized by the distances of
// their bones (the last one repeats the one before), on their bones.
TEST_F(Crawler, SitsOnItsRingWithATailOfSpheres) {
  Pipe c;
  c.py = 50;
  Start(c);
  const VKVect p = TRLocalPos(owner);
  EXPECT_NEAR(p.x, 0.0f, 1e-5f);
  EXPECT_NEAR(p.y, 5.0f, 1e-5f);
  EXPECT_NEAR(p.z, 0.0f, 1e-5f);
  EXPECT_NEAR(owner->mtx.m_Value.vy.y, 1.0f, 1e-5f);
  EXPECT_EQ(act->state, JXMcsiga::REST);
  EXPECT_EQ(act->count, 99);
  EXPECT_EQ(act->elore, 1);
  ASSERT_EQ(Spheres(), 3);
  auto *body = Obj<VKSkeletonModel>(22);
  int i = 1;
  for (VKPrim *q = act->firstsphere; q; q = q->GetNext(), i++) {
    auto *s = static_cast<VKPrimSphere *>(q);
    EXPECT_EQ((int32_t)s->m_SensorGroup, 0x40002);
    EXPECT_FLOAT_EQ(s->damage, 1.0f);
    EXPECT_NEAR(s->r, 1.0f, 1e-4f);
    const VKVect b = body->GetBone(i)->m_mGlobal.t;
    EXPECT_NEAR((VKVect(s->c) - b).GetLength(), 0.0f, 1e-4f);
  }
  EXPECT_EQ(Count("grows 3 tail spheres"), 1);
  // Once per brick: another activation takes the same spheres up.
  act->Deactivate(0);
  Frame();
  act->Activate(1);
  Frame();
  EXPECT_EQ(Spheres(), 3);
  EXPECT_EQ(Count("grows 3 tail spheres"), 1);
}

// The space under the crawler, in its own frame: |x| < 5, -10 < y < 0,
// -15 < z < 7.
TEST_F(Crawler, UnderIsABoxBelowIt) {
  Pipe c;
  c.py = 50;
  Start(c);
  struct Case {
    float x, y, z;
    bool under;
  } cases[] = {
      {0, -3, 0, true},    {4.9f, -3, 0, true},  {5.1f, -3, 0, false}, {0, -0.1f, 0, true},
      {0, 0.1f, 0, false}, {0, -9.9f, 0, true},  {0, -10.1f, 0, false}, {0, -3, 6.9f, true},
      {0, -3, 7.1f, false}, {0, -3, -14.9f, true}, {0, -3, -15.1f, false}, {-4.9f, -5, -5, true},
  };
  for (const Case &k : cases) {
    PlayerAt(k.x, k.y, k.z);
    EXPECT_EQ(act->Alatta(), k.under) << k.x << " " << k.y << " " << k.z;
  }
}

// A player under it: it rears up (frames 1..34), smokes 70 frames (the
// smoke brick active, spawning stopped for the last 30), and the player
// loses "fustdamage" air in each smoking frame but the last; staying under,
// it rears up again. Away from it no air is lost.
TEST_F(Crawler, SmokeTakesAirOnlyUnderItWhileItLasts) {
  Pipe c;
  c.py = 50;
  c.crawler = "      prop JXMcsiga.fustdamage real 0.5\n";
  Start(c);
  pl->m_Air = 100;
  PlayerAt(0, -3, 0);
  Frame();
  EXPECT_EQ(act->state, JXMcsiga::REAR);
  int rear = 0;
  while (act->state == JXMcsiga::REAR && rear < 200) {
    EXPECT_FLOAT_EQ(pl->m_Air, 100.0f);
    Frame();
    rear++;
  }
  ASSERT_EQ(act->state, JXMcsiga::SMOKE);
  EXPECT_EQ(Count("JXMcsiga 21 smokes in frame"), 1);
  auto *smoke = Obj<JXParticle>(40);
  EXPECT_TRUE(smoke->IsOnFlag(VKF_ACTIVE));
  EXPECT_EQ(act->count, 70);
  int frames = 0;
  while (act->state == JXMcsiga::SMOKE && frames < 100) {
    const float before = pl->m_Air;
    Frame();
    frames++;
    if (act->state == JXMcsiga::SMOKE) {
      EXPECT_FLOAT_EQ(before - pl->m_Air, 0.5f) << frames;
      if (act->count < 30) {
        EXPECT_EQ(smoke->m_time, 0);
      }
    }
  }
  EXPECT_EQ(frames, 70);
  EXPECT_FLOAT_EQ(pl->m_Air, 100.0f - 69 * 0.5f);
  EXPECT_EQ(act->state, JXMcsiga::REAR);  // still under it: again

  // The player swims off during the next smoke: no more air is lost.
  while (act->state == JXMcsiga::REAR) Frame();
  ASSERT_EQ(act->state, JXMcsiga::SMOKE);
  PlayerAt(0, 5, 0);
  const float air = pl->m_Air;
  while (act->state == JXMcsiga::SMOKE) Frame();
  EXPECT_FLOAT_EQ(pl->m_Air, air);
  EXPECT_EQ(act->state, JXMcsiga::REST);
  EXPECT_GE(act->count, 29);
  EXPECT_LT(act->count, 60);
}

// Near the pipe it rests and crawls on its ring (its distance from the
// pipe's axis stays "radius", its Y axis points away from the axis); far
// from the pipe ("range2" never met) it only rests and turns half about,
// crawling only after each turn.
TEST_F(Crawler, RestsCrawlsAndTurnsAbout) {
  Pipe c;
  c.py = 50;
  Start(c);
  std::vector<int> seen;
  for (int i = 0; i < 600; i++) {
    Frame();
    if (seen.empty() || seen.back() != act->state) seen.push_back(act->state);
    const VKVect p = TRLocalPos(owner);
    ASSERT_NEAR(std::sqrt(p.x * p.x + p.y * p.y), 5.0f, 1e-3f) << i;
    ASSERT_NEAR(p.z, 0.0f, 1e-3f);
    VKVect n = p;
    n.Normalize();
    ASSERT_NEAR(owner->mtx.m_Value.vy * n, 1.0f, 1e-3f);
  }
  ASSERT_GE(seen.size(), 3u);
  EXPECT_EQ(seen[0], JXMcsiga::REST);
  EXPECT_EQ(seen[1], JXMcsiga::CRAWL);
  EXPECT_EQ(seen[2], JXMcsiga::REST);
  for (int s : seen) EXPECT_NE(s, JXMcsiga::TURN);

  // A range it is never within: rest, half turn (60 frames of 3 degrees),
  // crawl, and the same again.
  Pipe far;
  far.py = 50;
  far.crawler = "      prop JXMcsiga.range2 real 1\n";
  Start(far);
  seen.clear();
  VKVect z0;
  for (int i = 0; i < 800; i++) {
    const int32_t was = act->state;
    Frame();
    if (was != JXMcsiga::TURN && act->state == JXMcsiga::TURN) z0 = owner->mtx.m_Value.vz;
    if (was == JXMcsiga::TURN && act->state == JXMcsiga::CRAWL) {
      EXPECT_NEAR(owner->mtx.m_Value.vz * z0, -1.0f, 1e-3f);
    }
    if (seen.empty() || seen.back() != act->state) seen.push_back(act->state);
  }
  ASSERT_GE(seen.size(), 5u);
  const std::vector<int> cycle = {JXMcsiga::REST, JXMcsiga::TURN, JXMcsiga::CRAWL};
  for (size_t i = 0; i < seen.size(); i++) EXPECT_EQ(seen[i], cycle[i % 3]) << i;
}

// A player who comes under a crawling crawler makes it rear up in the
// same frame, as it does from resting.
TEST_F(Crawler, RearsUpFromCrawlingToo) {
  Pipe c;
  c.py = 50;
  Start(c);
  for (int i = 0; i < 600 && act->state != JXMcsiga::CRAWL; i++) Frame();
  ASSERT_EQ(act->state, JXMcsiga::CRAWL);
  Frame();
  ASSERT_EQ(act->state, JXMcsiga::CRAWL);
  PlayerAt(0, -3, 0);
  Frame();
  EXPECT_EQ(act->state, JXMcsiga::REAR);
}

TEST_F(Crawler, RefusesWithoutBrickSkeletonOrTwoTailBones) {
  struct Case {
    const char *why;
    Pipe pipe;
  } cases[5];
  cases[0].why = "\"brickid\" names no brick";
  cases[0].pipe.brick = 999;
  cases[1].why = "no skeleton model as the first child";
  cases[1].pipe.skin = false;
  cases[2].why = "fewer than 2 \"farokcsont\" bones";
  cases[2].pipe.tail = "2";
  cases[3].why = "fewer than 2 \"farokcsont\" bones";
  cases[3].pipe.tail = "";
  cases[4].why = "a \"farokcsont\" bone the skeleton lacks";
  cases[4].pipe.tail = "3 9";
  for (const Case &k : cases) {
    Start(k.pipe);
    EXPECT_NE(Lines().find(std::string("game: JXMcsiga 21: ") + k.why + ": deactivated"), std::string::npos)
        << Lines();
    EXPECT_EQ(act->firstsphere, nullptr);
  }
}

// --- the fire fish -----------------------------------------------------------------------

namespace {

std::string Pool(const std::string &props = "", bool skin = true) {
  return std::string(kSkin) + "world VKWorld 1\n  flags 0x12\n"
         "  child VKBrick 20\n    flags 0x12\n    prop VKBrick.mtx at 3 0 4\n"
         "    act JXTuzHal 21\n      flags 0x2\n" + props + "    end\n" + Body(22, skin) + "  end\nend\n";
}

class FireFish : public TracedGame {
 protected:
  JXTuzHal *fish = nullptr;
  VKBrick *owner = nullptr;
  void Start(const std::string &level) {
    PlayNext(level);
    Frame();
    fish = Obj<JXTuzHal>(21);
    owner = Obj<VKBrick>(20);
  }
};

}  // namespace

// Home at its start; headings with x and z in [0, 20); the speed eases
// toward "maxspeed"; a new heading every 50 to 99 frames, home-bound
// outside the home radius; it never strays far.
TEST_F(FireFish, WandersAboutHome) {
  Start(Pool());
  EXPECT_FLOAT_EQ(fish->home.x, 3.0f);
  EXPECT_FLOAT_EQ(fish->home.z, 4.0f);
  EXPECT_EQ(fish->count, 99);
  EXPECT_GE(fish->irany.x, 0.0f);
  EXPECT_LT(fish->irany.x, 20.0f);
  EXPECT_GE(fish->irany.z, 0.0f);
  EXPECT_LT(fish->irany.z, 20.0f);
  EXPECT_FLOAT_EQ(fish->irany.y, 0.0f);
  EXPECT_NEAR(fish->mov.speed, 0.3f * 0.05f, 1e-6f);
  int choices = 0, homeward = 0;
  float far = 0;
  for (int i = 0; i < 3000; i++) {
    const int32_t c = fish->count;
    Frame();
    const VKVect p = TRLocalPos(owner);
    far = std::max(far, (p - fish->home).GetLength());
    if (fish->count <= c) continue;
    choices++;
    EXPECT_GE(fish->count, 50);
    EXPECT_LT(fish->count, 100);
    const VKVect d = fish->home - p;
    if (d.GetLength2() > 100.0f) {
      homeward++;
      EXPECT_NEAR((fish->irany - d).GetLength(), 0.0f, 0.5f);  // home minus its position then
    } else {
      EXPECT_GE(fish->irany.x, 0.0f);
      EXPECT_GE(fish->irany.z, 0.0f);
    }
  }
  EXPECT_GT(choices, 30);
  EXPECT_GT(homeward, 0);
  EXPECT_LT(far, 10.0f + 100 * 0.3f + 5.0f);  // 99 frames at most beyond the radius
  EXPECT_NEAR(fish->mov.speed, 0.3f, 1e-3f);
}

// Any other state freezes the steering: heading and speed stay, the fish
// swims straight on and its animation runs.
TEST_F(FireFish, OtherStatesFreezeTheSteering) {
  Start(Pool("      prop JXTuzHal.maxspeed real 0.5\n"));
  for (int i = 0; i < 20; i++) Frame();
  fish->state = 1;
  const float speed = fish->mov.speed, yang = fish->mov.yang;
  const int32_t count = fish->count;
  const VKVect p0 = TRLocalPos(owner);
  const VKVect z = owner->mtx.m_Value.vz;
  const float t0 = fish->anim.time;
  for (int i = 0; i < 200; i++) Frame();
  EXPECT_FLOAT_EQ(fish->mov.speed, speed);
  EXPECT_FLOAT_EQ(fish->mov.yang, yang);
  EXPECT_EQ(fish->count, count);
  EXPECT_NEAR((TRLocalPos(owner) - (p0 + z * (speed * 200))).GetLength(), 0.0f, 1e-2f);
  EXPECT_NE(fish->anim.time, t0);
}

TEST_F(FireFish, RefusesWithoutSkeleton) {
  Start(Pool("", false));
  const std::string lines = Take();
  EXPECT_NE(lines.find("game: JXTuzHal 21: no skeleton model as the first child: deactivated"), std::string::npos)
      << lines;
  const VKVect p = TRLocalPos(owner);
  for (int i = 0; i < 10; i++) Frame();
  EXPECT_FLOAT_EQ(TRLocalPos(owner).z, p.z);
}

}  // namespace crawlerfish_test
}  // namespace
