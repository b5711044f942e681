// The roaming fish and its capture: roaming inside its box, the flat
// swimmer, a point given by 'TARG', the messages it takes, and a charge
// that has the player hold the fish 20 frames, hide it and bring it back
// once the player is farther than its rebirth distance.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "GAME/core/gamemsg.h"
#include "GAME/core/creaturekit.h"
#include "GAME/creatures/vollctrl.h"
#include "GAME/core/gamemsg.h"
#include "GAME/gametest.h"
#include "GAME/creatures/trfishact.h"
#include "GAME/core/trutil.h"
#include "platform/ee/trace.h"
#include "support/acts/seakit.h"
#include "support/acts/standinplayer.h"

namespace {
namespace roamfish_test {

namespace {

// The stand-in player 10/11 at (0, 0, pz); the fish 60 at the origin with
// its fish act 61 (`fish` props), the eaten act 62 (catcher `killer`) and
// its model 63; the death target 70; `more` follows in the world.
std::string FishWorld(float pz, const std::string &fish, int killer, const std::string &more = "") {
  return "mesh fishbox box size 0.5 0.5 1\n"
         "world VKWorld 1\n  flags 0x12\n"
         "  child TRActor 10\n    flags 0x12\n    prop VKBrick.mtx at 0 0 " +
         std::to_string(pz) +
         "\n    act VKTestStandIn 11\n      flags 0x2\n      prop VKTestPlayer.m_ArgWords int 4\n    end\n  end\n"
         "  child TRActor 60\n    flags 0x12\n    prop TRActor.m_RebornDist real 20\n"
         "    act TRFishAct 61\n      flags 0x2\n      prop TRFishAct.m_OnDie id 70\n" +
         fish +
         "    end\n    act TRActEaten 62\n      flags 0x2\n      prop TRActEaten.m_Killer id " + std::to_string(killer) +
         "\n    end\n"
         "    child VKModel 63\n      flags 0x12\n      prop VKModel.m_3dModelID resource GMDL \"fishbox\" \"\"\n"
         "    end\n  end\n" +
         more + MarkAct(70, "FishEaten") + "end\n";
}

// A 'CHRG' sender act at frame n aimed at the fish.
std::string Charge(int n) {
  return "  child VKBrick 80\n    flags 0x12\n    act TRTestSeaSender 81\n      flags 0x2\n"
         "      prop TRTestSeaSender.m_Kind int 3\n      prop TRTestSeaSender.m_idTarget id 60\n"
         "      prop TRTestSeaSender.m_nFrame int " +
         std::to_string(n) + "\n      prop TRTestSeaSender.m_Dir vect 0 0 1\n    end\n  end\n";
}

class RoamingFish : public Game {
 protected:
  TRActor *fish = nullptr;
  TRFishAct *act = nullptr;
  int levels = 0;
  // Plays the world (a later call stops the level before and starts it).
  void Start(const std::string &world) {
    if (levels++ == 0) {
      Play(world);
    } else {
      std::string name = "play" + std::to_string(levels);
      Level(name, world);
      StartLevel(name);
    }
    Frame();
    fish = Obj<TRActor>(60);
    act = Obj<TRFishAct>(61);
    ASSERT_NE(fish, nullptr);
    ASSERT_NE(act, nullptr);
  }
};

}  // namespace

TEST_F(RoamingFish, RoamsLevelAroundItsBoxAndTurnsAtRandom) {
  Start(FishWorld(-40, "", 10));
  EXPECT_TRUE(Near(act->m_beg, VKVect{-2.7f, -2.7f, -2.7f}, 1e-5f));
  EXPECT_TRUE(Near(act->m_end, VKVect{2.7f, 2.7f, 2.7f}, 1e-5f));
  EXPECT_EQ(act->m_D2, 0);
  EXPECT_EQ(fish->m_pMainAct, act);
  bool states[3] = {};
  float far = 0;
  for (int i = 0; i < 600; i++) {
    Frame();
    ASSERT_FLOAT_EQ(fish->m_Pos.y, 0.0f) << i;  // always level
    far = std::max(far, std::max(std::fabs(fish->m_Pos.x), std::fabs(fish->m_Pos.z)));
    if (act->m_state >= 0 && act->m_state <= 2) states[act->m_state] = true;
  }
  // It leaves the box only by the width of a turn and goes through every
  // state of its roaming.
  EXPECT_GT(far, 1.0f);
  EXPECT_LT(far, 2.7f + 4.0f);
  EXPECT_TRUE(states[0] && states[1] && states[2]);
}

TEST_F(RoamingFish, FlatSwimmerAndPointTargets) {
  struct Case {
    float rangeZ;
    int flat;
  };
  for (Case c : {Case{1.0f, 1}, Case{1.01f, 0}}) {
    Start(FishWorld(-40, "      prop TRFishAct.m_RangeZ real " + std::to_string(c.rangeZ) + "\n", 10));
    EXPECT_EQ(act->m_D2, c.flat) << c.rangeZ;
    for (int i = 0; i < 100; i++) Frame();
    // A flat swimmer starts every step from z = 0: it is never farther off
    // than one step.
    if (c.flat) {
      EXPECT_LE(std::fabs(fish->m_Pos.z), 0.3f + 1e-5f);
    }
  }
  // 'TARG' sends it to a point, its height held at -0.5 below a point
  // above that; the other messages it knows change nothing.
  float words[4] = {4.0f, 2.0f, 3.0f, 0.0f};
  EXPECT_EQ(fish->Message(TRFishAct::TARG, words), 0);
  EXPECT_EQ(act->m_state, TRFishAct::TARG);
  for (int i = 0; i < 120; i++) Frame();
  // Its speed is a tenth of the distance in space, so with its height held
  // it keeps circling the point at a quarter unit a frame.
  EXPECT_NEAR(fish->m_Pos.x, 4.0f, 0.6f);
  EXPECT_NEAR(fish->m_Pos.z, 3.0f, 0.6f);
  EXPECT_FLOAT_EQ(fish->m_Pos.y, -0.5f);
  float offs[4] = {1.0f, 0.0f, 0.0f, 0.0f};
  VKVect before = fish->m_Pos;
  EXPECT_EQ(fish->Message(TRMSG_OFFS, offs), 0);
  EXPECT_FLOAT_EQ(fish->m_Pos.x, before.x + 1.0f);
  EXPECT_EQ(fish->Message(TRMSG_DAMG, offs), 0);
  EXPECT_EQ(fish->Message(TRMSG_SONR, nullptr), 0);
  EXPECT_EQ(fish->Message(TRMSG_HEAL, offs), -1);
  EXPECT_EQ(fish->m_OnDie, 0);
}

TEST_F(RoamingFish, CaughtFishIsHeldTwentyFramesHiddenAndReborn) {
  Start(FishWorld(-5, "      prop TRFishAct.m_speed real 0.01\n", 10, Charge(3)));
  VKBrick *player = Obj<VKBrick>(10);
  int held = 0;
  // The sender runs after the fish: the flag rises in one frame, the catch
  // comes in the next.
  for (int i = 0; i < 25 && fish->m_OnDie != 2; i++) {
    Frame();
    if (fish->GetParent() == player) {
      held++;
      EXPECT_TRUE(Near(fish->mtx.m_Value.t, VKVect{0.0f, -0.25f, 1.2f}, 1e-5f));
      EXPECT_TRUE(Near(fish->mtx.m_Value.vz, VKVect{1.0f, 0.0f, 0.0f}, 1e-5f));  // across the mouth
    }
  }
  EXPECT_EQ(held, 20);
  EXPECT_EQ(fish->m_OnDie, 2);
  EXPECT_EQ(fish->GetParent(), vkGame.GetRoot());
  Frame();
  // Eaten: hidden far below, its death target fired once; the player 5
  // away is too near for the rebirth.
  EXPECT_EQ(act->m_state, TRFishAct::EATEN);
  EXPECT_LT(fish->m_Pos.y, -9000.0f);
  EXPECT_TRUE(Marked("FishEaten"));
  for (int i = 0; i < 5; i++) Frame();
  EXPECT_FALSE(Marked("FishEaten"));
  EXPECT_EQ(act->m_state, TRFishAct::EATEN);
  // The player goes 30 away: the fish comes back, whole and catchable.
  player->mtx.m_Value.t.z = -30.0f;
  player->InvalidatePos(0);
  fish->m_health = 3;
  Frame();
  EXPECT_EQ(act->m_state, TRFishAct::ROAM);
  EXPECT_EQ(fish->m_OnDie, 0);
  EXPECT_EQ((int)fish->m_health, 100);
  EXPECT_GT(fish->m_Pos.y, -1.0f);
}

TEST_F(RoamingFish, CatchWithoutACatcherAndImmediateRelease) {
  // A catcher that does not exist switches the eaten act off: a charge
  // freezes the fish for good.
  Start(FishWorld(-5, "", 99, Charge(2)));
  EXPECT_FALSE(Obj<TRActEaten>(62)->IsOnFlag(VKF_ACTIVE));
  for (int i = 0; i < 4; i++) Frame();
  VKVect frozen = fish->m_Pos;
  for (int i = 0; i < 10; i++) Frame();
  EXPECT_EQ(fish->m_OnDie, 1);
  EXPECT_TRUE(Near(fish->m_Pos, frozen, 1e-6f));
  // "m_Frame" 0: caught and released in the same frame.
  Start(FishWorld(-5, "", 10, Charge(2)));
  Obj<TRActEaten>(62)->m_Frame = 0;
  Obj<TRActEaten>(62)->m_actframe = 1;
  Frame();
  Frame();  // the charge
  Frame();
  EXPECT_EQ(fish->m_OnDie, 2);
  EXPECT_EQ(fish->GetParent(), vkGame.GetRoot());
}

TEST_F(RoamingFish, CatcherGoneBeforeTheCatchLetsTheFishGoAtOnce) {
  // The catcher is a plain brick that is deleted after the eaten act has
  // taken its handle: the charge releases the fish as eaten in the same
  // frame, and without a player brick it stays hidden.
  Start(FishWorld(-5, "", 90, "  child VKBrick 90\n    flags 0x12\n  end\n"));
  ASSERT_TRUE(Obj<TRActEaten>(62)->IsOnFlag(VKF_ACTIVE));
  VKBrick::DeleteTree(Obj<VKBrick>(90));
  VKBrick::DeleteTree(Obj<VKBrick>(10));
  Frame();
  EXPECT_EQ(fish->Message(TRMSG_CHRG, nullptr), 0);
  Frame();
  EXPECT_EQ(fish->m_OnDie, 2);
  EXPECT_EQ(fish->GetParent(), vkGame.GetRoot());
  for (int i = 0; i < 5; i++) Frame();
  EXPECT_EQ(act->m_state, TRFishAct::EATEN);
  EXPECT_LT(fish->m_Pos.y, -9000.0f);
}

// The creature's link to its act and the act's handler: both stay when the
// act is switched off (a 'TARG' meanwhile is kept for when it runs again);
// once the act is deleted the link reads empty and the handler, still on
// the brick, finds no act. A second act activated on the brick takes the
// link, and the dolphin act takes it only while it is empty.
TEST_F(RoamingFish, LinkStaysOnDeactivationAndReadsEmptyOnceTheActIsDeleted) {
  Start(FishWorld(-40, "", 10));
  float to[4] = {1, 2, 3, 0};
  act->Deactivate(0);
  EXPECT_EQ(fish->m_pMainAct, act);
  EXPECT_EQ(fish->GetMessageHandler(), TRFishHnd);
  EXPECT_EQ(fish->Message(TRFishAct::TARG, to), 0);
  EXPECT_EQ(act->m_state, TRFishAct::TARG);
  EXPECT_FLOAT_EQ(act->m_vTarget.y, 2.0f);

  act->SetFlag(VKF_DELETE);
  Frame();
  EXPECT_EQ(Obj<TRFishAct>(61), nullptr);
  EXPECT_EQ(fish->m_pMainAct.Get(), nullptr);
  EXPECT_EQ(TRMainActOf(fish, TRFishActFactoryInstance.m_nType), nullptr);
  EXPECT_EQ(fish->GetMessageHandler(), TRFishHnd);
  EXPECT_EQ(fish->Message(TRFishAct::TARG, to), 0);  // no act to take it

  // Empty again: an act linking only while empty takes link and handler,
  // a second such act leaves them, an ordinary one overwrites them.
  auto dolphin = std::make_unique<DelfinAnim>();
  auto other = std::make_unique<VKAct>();
  EXPECT_EQ(TRLinkMainAct(fish, dolphin.get(), DelfinAnimHnd, true), 1);
  EXPECT_EQ(fish->m_pMainAct, dolphin.get());
  EXPECT_EQ(fish->GetMessageHandler(), DelfinAnimHnd);
  EXPECT_EQ(TRLinkMainAct(fish, other.get(), TRFishHnd, true), 0);
  EXPECT_EQ(fish->m_pMainAct, dolphin.get());
  EXPECT_EQ(fish->GetMessageHandler(), DelfinAnimHnd);
  EXPECT_EQ(TRLinkMainAct(fish, other.get(), TRFishHnd), 1);
  EXPECT_EQ(fish->m_pMainAct, other.get());
  EXPECT_EQ(fish->GetMessageHandler(), TRFishHnd);
  other.reset();
  EXPECT_EQ(fish->m_pMainAct.Get(), nullptr);
}

}  // namespace roamfish_test
}  // namespace
