// The biting fish beside its worm: waiting while the worm's counter is low,
// chasing from 101, the bite (once, or a grip until the charge button is
// held), fleeing from sonar, the charge push, the way home, its skeleton
// animation act, and a missing or wrong worm.
#include <gtest/gtest.h>

#include <string>

#include "GAME/core/creaturekit.h"
#include "GAME/core/gamemsg.h"
#include "GAME/gametest.h"
#include "GAME/creatures/jqferegact.h"
#include "GAME/creatures/qjfish.h"
#include "GAME/core/trutil.h"
#include "VK/vkinput.h"
#include "VK/vkskel.h"
#include "platform/ee/trace.h"
#include "support/acts/standinplayer.h"
#include "support/testutil.h"

namespace {
namespace qjfish_test {

namespace {

const char kSkin[] =
    "texture skin dolphin size 16 8\nmaterial dolphin texture skin\nmesh dolphin dolphin material dolphin\n"
    "skeleton dolphin dolphin\n";

// The worm brick 30 at (0, 0, -3) with its act 31 (counter); the stand-in
// player 10/11 at (0, 0, pz); the fish 40 at the origin facing +z with its
// act 41 (`props`, worm `worm`) and its skeleton model 42 carrying the
// animation act 43 (swim 0..10, bite 20..30).
std::string FishWorld(float pz, const std::string &props, int worm = 31, int counter = 0) {
  return std::string(kSkin) +
         "world VKWorld 1\n  flags 0x12\n"
         "  child VKBrick 30\n    flags 0x12\n    prop VKBrick.mtx at 0 0 -3\n"
         "    act JQFeregAct 31\n      flags 0x2\n      prop JQFeregAct.counter int " +
         std::to_string(counter) +
         "\n    end\n  end\n"
         "  child TRActor 10\n    flags 0x12\n    prop VKBrick.mtx at 0 0 " +
         std::to_string(pz) +
         "\n    act VKTestStandIn 11\n      flags 0x2\n      prop VKTestPlayer.m_ArgWords int 1\n    end\n  end\n"
         "  child TRActor 40\n    flags 0x12\n"
         "    act QJFishAct 41\n      flags 0x2\n      prop QJFishAct.feregid id " +
         std::to_string(worm) +
         "\n      prop QJFishAct.m_animid id 43\n      prop QJFishAct.m_rMinSpeed real 0.1\n"
         "      prop QJFishAct.m_rMaxSpeed real 0.2\n      prop QJFishAct.m_rDamage real 7\n" +
         props +
         "    end\n"
         "    child VKSkeletonModel 42\n      flags 0x12\n"
         "      prop VKModel.m_3dModelID resource GMDL \"dolphin\" \"\"\n"
         "      prop VKSkeletonModel.m_idSkel resource SKEL \"dolphin\" \"\"\n"
         "      act QJFishAnim 43\n        flags 0x2\n        prop QJFishAnim.uszlast int 10\n"
         "        prop QJFishAnim.harapfirst int 20\n        prop QJFishAnim.haraplast int 30\n"
         "        prop QJFishAnim.m_nSide int 40\n      end\n    end\n  end\nend\n";
}

class BitingFish : public Game {
 protected:
  QJFishAct *act = nullptr;
  TRActor *fish = nullptr;
  JQFeregAct *worm = nullptr;
  HeldButton *button = nullptr;
  std::string trace;
  void SetUp() override {
    Game::SetUp();
    plat::trace_capture(true);
  }
  void TearDown() override {
    plat::trace_capture(false);
    Game::TearDown();
  }
  void Start(const std::string &world) {
    button = new HeldButton;
    vkGame.GetInputSystem()->AddDevice(button);
    Play(world);
    In()->AssignDD(button, 0, 0x2);
    Frame();
    act = Obj<QJFishAct>(41);
    fish = Obj<TRActor>(40);
    worm = Obj<JQFeregAct>(31);
  }
  // Frames until the state is s (at most n); the frames run.
  int Until(int32_t s, int n) {
    int i = 0;
    while (act->m_state != s && i < n) {
      Frame();
      i++;
    }
    trace += plat::trace_take();
    return i;
  }
  int Count(const std::string &s) {
    trace += plat::trace_take();
    return testutil::count_of(trace, s);
  }
};

}  // namespace

// The templates' defaults, which a level that leaves a property out gets:
// turn step 0.3 degrees, rate limits 3 degrees, fast-chase range 20, nose
// 1.0, probe 1.5; the animation's side and up keys -1, speed 1.
TEST(BitingFishDefaults, TemplateDefaults) {
  const QJFishActProps p;
  EXPECT_EQ((int32_t)p.m_idTarget, 0);
  EXPECT_EQ((int32_t)p.m_animid, 0);
  EXPECT_EQ((int32_t)p.liteid, 0);
  EXPECT_EQ((int32_t)p.feregid, 0);
  EXPECT_EQ((float)p.m_angaccel, 0.0052360f);
  EXPECT_EQ((float)p.m_fordyang, 0.052360f);
  EXPECT_EQ((float)p.m_fordxang, 0.052360f);
  EXPECT_EQ((float)p.m_rDamage, 0.0f);
  EXPECT_EQ((float)p.m_rRange, 20.0f);
  EXPECT_EQ((float)p.m_rNoseDist, 1.0f);
  EXPECT_EQ((float)p.m_rLength, 1.5f);
  EXPECT_EQ((float)p.m_rharaptav, 0.4f);
  EXPECT_EQ((int32_t)p.kapaszk, 0);
  const QJFishAnimProps a;
  EXPECT_EQ((int32_t)a.m_nSide, -1);
  EXPECT_EQ((int32_t)a.m_nUp, -1);
  EXPECT_EQ((float)a.m_rSideTime, 0.0f);
  EXPECT_EQ((float)a.m_rUpTime, 0.0f);
  EXPECT_EQ((int32_t)a.uszfirst, 0);
  EXPECT_EQ((int32_t)a.uszlast, 0);
  EXPECT_EQ((int32_t)a.harapfirst, 0);
  EXPECT_EQ((int32_t)a.haraplast, 0);
  EXPECT_EQ((float)a.m_rSpeed, 1.0f);
}

TEST_F(BitingFish, WaitsChasesAtOneHundredAndOneBitesOnceAndFlees) {
  Start(FishWorld(6, "", 31, 100));
  ASSERT_NE(act, nullptr);
  EXPECT_EQ(fish->m_pMainAct, act);
  EXPECT_TRUE(Near(act->m_home, VKVect{0, 0, 3}, 1e-5f));
  auto *anim = Obj<QJFishAnim>(43);
  EXPECT_EQ(anim->m_nLast, 10);
  // Counter exactly 100: not sent home, but no chase either.
  Until(QJFishAct::CHASE, 20);
  EXPECT_EQ(act->m_state, QJFishAct::WAIT);
  EXPECT_FLOAT_EQ(fish->m_Speed, 0.0f);
  worm->counter = 101;
  Frame();
  EXPECT_EQ(act->m_state, QJFishAct::CHASE);
  // The chase closes in; within 1.2 of the nose the bite range starts and
  // plays once.
  EXPECT_LT(Until(QJFishAct::BITE, 200), 200);
  EXPECT_EQ(anim->m_nFirst, 20);
  EXPECT_EQ(anim->m_nLoop, 1);
  // Turning lays the side pose over the swim with a weight in -1..1.
  EXPECT_LE(std::abs(anim->m_rSideTime), 1.0f);
  EXPECT_LT(Until(QJFishAct::FLEE, 40), 40);
  EXPECT_EQ(anim->m_nLoop, -1);
  EXPECT_EQ(anim->m_nFirst, 0);
  EXPECT_LE(Count("player message 'DAMG' args 7 ("), 1);  // once at most
  // Farther than 6 from the player it comes back.
  EXPECT_LT(Until(QJFishAct::CHASE, 400), 400);
  // The counter below 100 sends it home, where it waits.
  worm->counter = 99;
  Frame();
  EXPECT_EQ(act->m_state, QJFishAct::HOME);
  worm->counter = 100;
  EXPECT_LT(Until(QJFishAct::WAIT, 600), 600);
}

// The distances from the fish's nose (1 ahead of it): a chase turns into
// a bite nearer than 1.2, with the chase speed the maximum up to 20 away
// and the minimum beyond; without an animation the bite is decided at
// once: the damage nearer than 0.4 (or the grip with "kapaszk"), then the
// flight; a flight turns back into a chase farther than 6 (all strict).
TEST_F(BitingFish, NoseDistanceTable) {
  struct Row {
    int32_t state;
    float d;  // the player's distance ahead of the nose
    int grip;
    int32_t after;
    int damage;
    float speed;  // after the frame, from 0.15 (-1: not checked)
  } rows[] = {
      {QJFishAct::CHASE, 1.2f, 0, QJFishAct::CHASE, 0, 0.2f},   {QJFishAct::CHASE, 1.19f, 0, QJFishAct::BITE, 0, 0.2f},
      {QJFishAct::CHASE, 20.0f, 0, QJFishAct::CHASE, 0, 0.2f},  {QJFishAct::CHASE, 20.5f, 0, QJFishAct::CHASE, 0, 0.1f},
      {QJFishAct::BITE, 0.39f, 0, QJFishAct::FLEE, 1, 0.1f},    {QJFishAct::BITE, 0.41f, 0, QJFishAct::FLEE, 0, 0.1f},
      {QJFishAct::BITE, 0.39f, 1, QJFishAct::GRIP, 0, -1},      {QJFishAct::BITE, 0.41f, 1, QJFishAct::FLEE, 0, 0.1f},
      {QJFishAct::FLEE, 6.0f, 0, QJFishAct::FLEE, 0, -1},       {QJFishAct::FLEE, 6.01f, 0, QJFishAct::CHASE, 0, -1},
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(std::to_string(r.state) + " " + std::to_string(r.d) + " grip " + std::to_string(r.grip));
    std::string world = FishWorld(30, r.grip ? "      prop QJFishAct.kapaszk int 1\n" : "", 31, 100);
    const std::string anim = "\n      prop QJFishAct.m_animid id 43";
    world.erase(world.find(anim), anim.size());
    if (&r == rows) {
      Start(world);
    } else {
      PlayNext(world);
      Frame();
      act = Obj<QJFishAct>(41);
      fish = Obj<TRActor>(40);
    }
    ASSERT_EQ(act->m_state, QJFishAct::WAIT);
    VKBrick *pl = Obj<VKBrick>(10);
    TRSetLocalPos(pl, VKVect{0, 0, 1 + r.d, 0});
    pl->InvalidatePos(0);
    act->m_state = r.state;
    fish->m_Speed = 0.15f;
    trace += plat::trace_take();
    trace.clear();
    Frame();
    EXPECT_EQ(act->m_state, r.after);
    EXPECT_EQ(Count("player message 'DAMG' args 7 ("), r.damage);
    if (r.speed >= 0) {
      EXPECT_FLOAT_EQ(fish->m_Speed, r.speed);
    }
  }
}

TEST_F(BitingFish, GripHoldsAndDamagesUntilTheChargeButton) {
  Start(FishWorld(6, "      prop QJFishAct.kapaszk int 1\n", 31, 101));
  ASSERT_NE(act, nullptr);
  ASSERT_LT(Until(QJFishAct::GRIP, 300), 300);
  Count("");
  trace.clear();
  VKBrick *player = Obj<VKBrick>(10);
  for (int i = 0; i < 10; i++) Frame();
  EXPECT_EQ(act->m_state, QJFishAct::GRIP);
  EXPECT_EQ(Count("player message 'DAMG' args 7 ("), 10);  // every frame of the grip
  // The fish hangs on where it gripped, relative to the player.
  VKMatrix rel;
  rel.Multiply(act->mtxsave, player->mtx.m_Value);
  EXPECT_TRUE(Near(fish->mtx.m_Value.t, rel.t, 1e-4f));
  button->held = 1;
  Frame();
  button->held = 0;
  EXPECT_EQ(act->m_state, QJFishAct::FLEE);
  EXPECT_FLOAT_EQ(fish->m_Speed, 0.1f);
}

TEST_F(BitingFish, SonarScaresAndAChargePushesTenFrames) {
  Start(FishWorld(6, "", 31, 101));
  Frame();
  float w[TRSONR_WORDS] = {};
  EXPECT_EQ(fish->Message(TRMSG_SONR, w), 0);
  EXPECT_EQ(act->m_state, QJFishAct::FLEE);
  // The flee direction lies behind the fish, within 45 degrees.
  EXPECT_LT(act->m_pRandVect.z, -0.7f);
  float c[TRCHRG_WORDS] = {0.5f, 0, 0, 0};
  EXPECT_EQ(fish->Message(TRMSG_CHRG, c), 0);
  EXPECT_EQ(act->m_state, QJFishAct::KNOCKED);
  EXPECT_FLOAT_EQ(act->datar, 10.0f);
  // Sonar while knocked is ignored.
  EXPECT_EQ(fish->Message(TRMSG_SONR, nullptr), 0);
  EXPECT_EQ(act->m_state, QJFishAct::KNOCKED);
  float x0 = fish->m_Pos.x;
  for (int i = 0; i < 12; i++) Frame();
  EXPECT_FLOAT_EQ(act->datar, 0.0f);
  EXPECT_GE(fish->m_Pos.x - x0, 5.0f - 1e-3f);
  EXPECT_EQ(act->m_state, QJFishAct::KNOCKED);  // only the way home ends it
  EXPECT_EQ(fish->Message(TRMSG_DAMG, c), -1);
}

TEST_F(BitingFish, MissingOrWrongWormDeactivates) {
  for (int wormId : {0, 99, 43}) {
    SCOPED_TRACE(wormId);
    std::string name = "w" + std::to_string(wormId);
    Level(name, FishWorld(6, "", wormId));
    if (wormId == 0)
      Play(FishWorld(6, "", wormId));
    else
      StartLevel(name);
    Frame();
    Frame();
    trace += plat::trace_take();
    auto *a = Obj<QJFishAct>(41);
    ASSERT_NE(a, nullptr);
    EXPECT_FALSE(a->IsOnFlag(VKF_ACTIVE));
    EXPECT_NE(trace.find("game: QJFishAct 41 without its worm: deactivated"), std::string::npos);
    trace.clear();
  }
}

}  // namespace qjfish_test
}  // namespace
