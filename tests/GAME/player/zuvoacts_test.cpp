// The player one-shot acts (auto-move, its effects and limit, control off
// and on, the speed ring, the scripted sonar, the gift taken by touch) and
// the feeding act with the real player's mouth.
#include "GAME/player/zuvoacts.h"

#include <gtest/gtest.h>

#include <string>

#include "GAME/core/gamemsg.h"
#include "GAME/gametest.h"
#include "GAME/player/ctrl.h"
#include "GAME/player/player.h"
#include "GAME/playerworld.h"
#include "VK/vkcoli.h"
#include "VK/vkgame.h"
#include "VK/vkprim.h"
#include "support/testutil.h"

namespace {
namespace zuvoacts_test {

namespace {

std::string Act(const std::string &cls, int id, const std::string &props, int flags = 0) {
  return "    act " + cls + " " + std::to_string(id) + "\n      flags " + std::to_string(flags) + "\n" + props +
         "    end\n";
}

// The stand-in player 10/11 (two traced words), a target brick 20, the
// sonar target 30/31 and the acts of `acts` (inactive) on brick 40.
std::string World(const std::string &acts) {
  return "world VKWorld 1\n  flags 0x12\n"
         "  child TRActor 10\n    flags 0x12\n    act VKTestPlayer 11\n      flags 0x2\n"
         "      prop VKTestPlayer.m_ArgWords int 2\n    end\n  end\n"
         "  child VKBrick 20\n    flags 0x12\n  end\n"
         "  child VKBrick 30\n    flags 0x12\n    act TRTestSonarTarget 31\n      flags 0x2\n    end\n  end\n"
         "  child VKModel 40\n    flags 0x12\n" +
         acts + "  end\nend\n";
}

class PlayerOneShots : public TracedGame {
 protected:
  void Start(const std::string &acts) {
    PlayNext(World(acts));
    Frame();
    Take();
  }
  // Activates the act of an id as a request would.
  void Fire(int id) { VKRequest(id, 1, 1); }
};

struct MoveCase {
  int action, target;
  int src, mode;  // the player's auto-move source (0: none started) and mode
};

}  // namespace

// Actions 0-3 start the mode itself, 5 starts mode 4, 4 stops; a missing
// target or another action starts nothing; the act always ends itself.
TEST_F(PlayerOneShots, AutoMoveActions) {
  const MoveCase cases[] = {{0, 20, 1, 0}, {3, 20, 1, 3}, {5, 20, 1, 4}, {2, 0, 0, 0}, {6, 20, 0, 0}, {4, 0, 0, 0}};
  for (const MoveCase &c : cases) {
    SCOPED_TRACE(c.action);
    Start(Act("ZuvoAutoMove", 41,
              "      prop ZuvoAutoMove.action int " + std::to_string(c.action) +
                  "\n      prop ZuvoAutoMove.target id " + std::to_string(c.target) +
                  "\n      prop ZuvoAutoMove.relmove int 1\n      prop ZuvoAutoMove.amcolli int 1\n"));
    trZuvoAct->m_am_src = 0;
    trZuvoAct->m_am_mode = -1;
    Fire(41);
    EXPECT_EQ(trZuvoAct->m_am_src, c.src);
    if (c.src) {
      EXPECT_EQ(trZuvoAct->m_am_mode, c.mode);
      EXPECT_EQ(trZuvoAct->m_am_brick, 20);
      EXPECT_EQ(trZuvoAct->m_am_local, 1);
      EXPECT_EQ(trZuvoAct->m_am_colli, 1);
      EXPECT_EQ(trZuvoAct->m_am_movie, 1);
    }
    EXPECT_FALSE(Obj<VKAct>(41)->IsOnFlag(VKF_ACTIVE));
    EXPECT_FALSE(vkpGame->GetMapObj(41)->m_nFlags & VKF_ACTIVE);
  }
}

// Effects OR their bits (0 -> 2, 1 -> 4) and never clear; 3 only ends the
// act. The speed limit changes only for a value above 0.
TEST_F(PlayerOneShots, AutoMoveEffectsAndLimit) {
  Start(Act("ZuvoAutoMoveEffect", 41, "      prop ZuvoAutoMoveEffect.effect id 0\n") +
        Act("ZuvoAutoMoveEffect", 42, "      prop ZuvoAutoMoveEffect.effect id 1\n") +
        Act("ZuvoAutoMoveEffect", 43, "      prop ZuvoAutoMoveEffect.effect id 3\n") +
        Act("WvAutoMoveMax", 44, "      prop WvAutoMoveMax.m_MaxSpeed real 0\n") +
        Act("WvAutoMoveMax", 45, "      prop WvAutoMoveMax.m_MaxSpeed real 2.5\n"));
  trZuvoAct->m_am_effect = 0;
  trZuvoAct->m_am_max_speed = 1.0f;
  Fire(41);
  Fire(42);
  Fire(43);
  EXPECT_EQ(trZuvoAct->m_am_effect, 6);
  Fire(44);
  EXPECT_FLOAT_EQ(trZuvoAct->m_am_max_speed, 1.0f);
  Fire(45);
  EXPECT_FLOAT_EQ(trZuvoAct->m_am_max_speed, 2.5f);
}

// Two activations: off ('CTL0', 'STOP', the letterbox flag with barflag),
// then on ('CTL1', the flag cleared); the direction lives in the template.
TEST_F(PlayerOneShots, ControlOffThenOn) {
  for (int bar : {1, 0}) {
    SCOPED_TRACE(bar);
    Start(Act("ZuvoControlOnOff", 41, "      prop ZuvoControlOnOff.barflag int " + std::to_string(bar) + "\n"));
    vkpGame->ClrFlag(VKGAME_MOVIE);
    Fire(41);
    std::string t = Take();
    const size_t off = t.find("player message 'CTL0'"), stop = t.find("player message 'STOP'");
    ASSERT_NE(off, std::string::npos) << t;
    EXPECT_LT(off, stop);
    EXPECT_EQ(vkpGame->IsMovie() != 0, bar == 1);
    Frame();
    Fire(41);
    t = Take();
    EXPECT_EQ(testutil::count_of(t, "player message 'CTL1'"), 1) << t;
    EXPECT_EQ(testutil::count_of(t, "'CTL0'"), 0);
    EXPECT_FALSE(vkpGame->IsMovie());
  }
}

// The speed ring sends 16 (factor, frames); the scripted sonar reaches its
// target as a plain sonar of zero words, and a missing target gets nothing.
TEST_F(PlayerOneShots, SpeedRingAndScriptedSonar) {
  Start(Act("WvSpeedRingAct", 41, "      prop WvSpeedRingAct.m_Speed real 1.5\n") +
        Act("SendSonarAction", 42, "      prop SendSonarAction.target id 30\n") +
        Act("SendSonarAction", 43, "      prop SendSonarAction.target id 99\n"));
  Fire(41);
  std::string t = Take();
  EXPECT_NE(t.find(" 16 to 10 by 10 words 1.5 30 -> 0"), std::string::npos) << t;
  Fire(42);
  Fire(43);
  t = Take();
  EXPECT_EQ(testutil::count_of(t, "game: sonar target 30 'SONR' power 0.00 type 0 shooter 0 target 0 "), 1) << t;
  EXPECT_EQ(testutil::count_of(t, "'SONR'"), 2);  // the message line and the target's line
}

// The gift taken by touch: only with the gift as sensor and the player's
// creature as attacker; code 5 goes to the player.
TEST_F(PlayerOneShots, GiftTakenByTouch) {
  PlayNext("world VKWorld 1\n  flags 0x12\n"
           "  child TRActor 10\n    flags 0x12\n    child VKBrick 12\n      flags 0x12\n    end\n"
           "    act VKTestPlayer 11\n      flags 0x2\n    end\n  end\n"
           "  child TRActor 20\n    flags 0x12\n  end\n"
           "  child TRGift 40\n    flags 0x12\n    prop TRGift.m_nCode int 10\n"
           "    act WvGetAbilityAct 41\n      flags 0x2\n    end\n  end\nend\n");
  Frame();
  Take();
  auto *act = Obj<VKAct>(41);
  struct {
    int attacker, side;
    int taken;
  } cases[] = {{20, 2, 0}, {12, 1, 0}, {12, 2, 1}};
  for (const auto &c : cases) {
    VKColiInfo ci;
    ci.attack.brick = Obj<VKBrick>(c.attacker);
    act->OnAutoCollision(&ci, c.side);
    const std::string t = Take();
    EXPECT_EQ(testutil::count_of(t, " 5 to 10 by 10 words #40"), c.taken) << c.attacker << " " << c.side << t;
  }
  EXPECT_TRUE(act->IsOnFlag(VKF_ACTIVE));
}

// --- feeding with the real player ---------------------------------------------------------

namespace {

// The model 60 (a sensor sphere in groups 1 and 2), the model 65, the
// action object 62 (not active), the mark 63 (action_now) and the feeding
// acts on brick 70.
std::string FeedWorld(const std::string &acts) {
  return PlayerWorld("", "",
                     "  child VKModel 60\n    flags 0x12\n    prim VKPrimSphere\n"
                     "      prop VKPrim.m_SensorGroup int 3\n      prop VKPrimSphere.r real 1\n    end\n  end\n"
                     "  child VKModel 65\n    flags 0x12\n  end\n"
                     "  child VKBrick 62\n    flags 0x10\n  end\n"
                     "  child VKBrick 64\n    flags 0x12\n    act TRTestMark 63\n    end\n  end\n"
                     "  child VKBrick 70\n    flags 0x12\n" +
                         acts + "  end\n");
}

std::string Feed(int id, int flag, int model, int duration = 30) {
  return Act("FeedAction", id,
             "      prop FeedAction.flag int " + std::to_string(flag) + "\n      prop FeedAction.model id " +
                 std::to_string(model) + "\n      prop FeedAction.duration int " + std::to_string(duration) +
                 "\n      prop FeedAction.action id 62\n      prop FeedAction.action_now id 63\n");
}

class Feeding : public TracedGame {
 protected:
  DolphCtrl *P() { return Obj<DolphCtrl>(51); }
  void Start(const std::string &acts) {
    PlayNext(FeedWorld(acts));
    Frame();
    Frame();
    Take();
  }
};

}  // namespace

// Flag 0 into an empty mouth: the action raised (object and template), the
// mark activated at once, sensing bit 0 of the model's primitives cleared;
// the model held for 30 frames, then hidden and deleted. A second feed
// while carrying changes nothing: no action, the old model and its count.
TEST_F(Feeding, FeedHoldsThenDeletes) {
  Start(Feed(71, 0, 60) + Feed(72, 0, 65));
  VKRequest(71, 1, 1);
  ASSERT_EQ(P()->GetInMouth(), Obj<VKModel>(60));
  EXPECT_EQ(P()->m_inMouthCounter, 30);
  EXPECT_TRUE(Obj<VKBrick>(62) == nullptr || Obj<VKBrick>(62)->IsOnFlag(VKF_ACTIVE));
  EXPECT_TRUE(vkpGame->GetMapObj(62)->m_nFlags & VKF_ACTIVE);
  std::string t = Take();
  EXPECT_EQ(testutil::count_of(t, "game: mark 63"), 1) << t;
  EXPECT_EQ((int32_t)Obj<VKBrick>(60)->GetFirstPrim()->m_SensorGroup, 2);
  Frame();
  vkpGame->GetMapObj(62)->ClrFlag(VKF_ACTIVE);
  VKRequest(72, 1, 1);
  EXPECT_EQ(P()->GetInMouth(), Obj<VKModel>(60));
  EXPECT_EQ(testutil::count_of(Take(), "game: mark"), 0);
  EXPECT_FALSE(vkpGame->GetMapObj(62)->m_nFlags & VKF_ACTIVE);
  int gone = 0;
  for (int f = 2; f <= 40 && !gone; f++) {
    Frame();
    if (!Obj<VKModel>(60)) gone = f;
  }
  EXPECT_GE(gone, 30);
  EXPECT_LE(gone, 32);
  EXPECT_EQ(P()->GetInMouth(), nullptr);
}

// Flag 4 deletes what is carried at once (its template automatic, not
// resident) and sends nothing; with an empty mouth it only ends. A flag
// outside 0..4 sends nothing either.
TEST_F(Feeding, DestroyAndUnknownFlags) {
  Start(Feed(71, 0, 60, -1) + Feed(72, 4, 0) + Feed(73, 9, 65));
  VKRequest(71, 1, 1);
  EXPECT_EQ(P()->GetInMouthCounter(), -1);
  Take();
  VKRequest(73, 1, 1);
  VKRequest(72, 1, 1);
  const std::string t = Take();
  EXPECT_EQ(testutil::count_of(t, "msg frame"), 0) << t;
  EXPECT_EQ(P()->GetInMouth(), nullptr);
  EXPECT_TRUE(vkpGame->GetMapObj(60)->m_nFlags & VKF_AUTOMATIC);
  EXPECT_FALSE(vkpGame->GetMapObj(60)->m_nFlags & VKF_RESIDENT);
  Frame();
  EXPECT_EQ(Obj<VKModel>(60), nullptr);
  VKRequest(72, 1, 1);  // nothing carried
  EXPECT_FALSE(Obj<VKAct>(72)->IsOnFlag(VKF_ACTIVE));
}

}  // namespace zuvoacts_test
}  // namespace
