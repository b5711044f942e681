// The machine-country stage script: the restore of the stored progress
// word, the dialogues and tasks of the progress made, the shark alarm and
// its end by the deaths of its sharks, the fish swap, the fish-changer
// zone and the sonar lesson kept across a restore.
#include "GAME/levels/mcountry/mcstage.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "GAME/core/gamemsg.h"
#include "GAME/core/gamestate.h"
#include "GAME/core/xqtask.h"
#include "GAME/gametest.h"
#include "GAME/levels/mcountry/mcshark.h"
#include "GAME/player/ctrl.h"
#include "GAME/player/player.h"
#include "VK/vkgame.h"
#include "VK/vkobjwiz.h"
#include "VK/vkprim.h"
#include "VK/vksstor.h"
#include "mclevel.h"
#include "support/testutil.h"

namespace {
namespace mcstage_test {

using namespace mclevel;

// The alarm sharks 40 and 50 (inactive until the alarm), waiting for
// nobody: the player is outside their hunting area of 1.
std::string Sharks() {
  const std::string p = "      prop JQSharkAct.m_backrange real 1\n";
  return Character("JQSharkAct", 40, 0, -20, 40, p, "", "0x10") +
         Character("JQSharkAct", 50, 10, -20, 40, p, "", "0x10");
}

std::string Script(const std::string &ellen = "40 50 99") {
  return "      prop JQStageMcountryAct.m_ellen ints " + ellen + "\n";
}

class McStage : public McTraced {
 protected:
  void SetUp() override {
    McTraced::SetUp();
    vkStorage.Delete("GameState");
  }
  void TearDown() override {
    vkStorage.Delete("GameState");
    McTraced::TearDown();
  }
  void Store(int32_t word) { vkStorage.Backup("GameState", 2, 4, &word); }
  JQStageMcountryAct *S() { return Obj<JQStageMcountryAct>(6); }
  std::vector<int> Done() {
    std::vector<int> d;
    for (int n = 0; n < 14; n++)
      if (TaskDone(n)) d.push_back(n);
    return d;
  }
  // One charge of the player at a shark, pain waited out; its answer.
  int Charge(int id) {
    const int r = TRSendCharge(Obj<VKBrick>(id), VKVect{0, 0, 1, 0}, trZuvo, Obj<VKBrick>(id));
    Frames(14);
    return r;
  }
};

// The three template-only id lists, and the class as a plain act.
TEST_F(Game, McountryStageRegistersItsLists) {
  std::vector<std::string> names;
  for (VKPropInfo *p : PropsOf(&JQStageMcountryActFactoryInstance)) {
    names.push_back(p->m_szName);
    EXPECT_STREQ(p->m_pPropClass->GetClassName(), "VKPropIDList");
    EXPECT_EQ(p->m_Inst, nullptr) << p->m_szName;
  }
  EXPECT_EQ(names, (std::vector<std::string>{"m_ellen", "m_fishtank", "m_fishpalya"}));
  JQStageMcountryAct a;
  EXPECT_EQ(a.m_sharknum, 0);
}

// The stored word 0x200: dialogue +8, tasks 0 to 6, the alarm with the
// sharks that exist; on stage 11 three charges kill each shark, which fades
// out, completes its task and ends the alarm with the last death (bit 0x1,
// dialogue +9).
TEST_F(McStage, AlarmRunsUntilItsSharksDie) {
  Store(0x200);
  Play(World(Tasks("40 50") + Dialog() + State("", Script()) + Player(0, 0, 300) + Sharks()));
  Frame();
  ASSERT_NE(S(), nullptr);
  EXPECT_EQ((int32_t)gamestatep->m_flags, 0x200);
  EXPECT_TRUE(Has("dialogue 18 (level 8) -> ")) << Lines();
  EXPECT_EQ(Done(), (std::vector<int>{0, 1, 2, 3, 4, 5, 6}));
  EXPECT_EQ((int32_t)gamestatep->m_alert, 1);
  EXPECT_EQ(S()->m_sharknum, 3);  // the length of the list, the missing id counted
  for (int id : {40, 50}) {
    EXPECT_TRUE(Obj<VKBrick>(id)->IsOnFlag(VKF_ACTIVE)) << id;
    EXPECT_TRUE(Obj<VKBrick>(id)->GetProps()->IsOnFlag(VKF_ACTIVE)) << id;
  }
  EXPECT_TRUE(Has("JQStageMcountryAct 6: alarm with 3 sharks"));
  Frames(3);
  ASSERT_NE(Obj<JQSharkAct>(41), nullptr);
  EXPECT_EQ(Obj<JQSharkAct>(41)->m_state, 0);

  // The count of the missing shark is not the business of the sharks.
  S()->m_sharknum = 2;
  for (int id : {40, 50}) {
    EXPECT_EQ(Charge(id), 1);
    EXPECT_EQ(Charge(id), 1);
    EXPECT_EQ(Charge(id), 1);
  }
  Frames(30);
  EXPECT_EQ(Obj<VKBrick>(40), nullptr);
  EXPECT_EQ(Obj<VKBrick>(50), nullptr);
  EXPECT_EQ(Count("JQSharkAct 41 died"), 1);
  EXPECT_EQ(Count("JQSharkAct 51 died"), 1);
  EXPECT_TRUE(TaskDone(12));
  EXPECT_TRUE(TaskDone(13));
  EXPECT_EQ(S()->m_sharknum, 0);
  EXPECT_EQ((int32_t)gamestatep->m_flags, 0x201);
  EXPECT_EQ((int32_t)gamestatep->m_alert, 0);
  EXPECT_EQ(Count("dialogue 19 (level 9) -> "), 1);
  EXPECT_EQ(Count("JQStageMcountryAct 6: alarm over"), 1);
}

// The death fades the shark's model out over ten frames before it goes.
TEST_F(McStage, DyingSharkFadesOut) {
  Store(0x200);
  Play(World(Tasks("40") + Dialog() + State("", Script("40")) + Player(0, 0, 300) +
             Character("JQSharkAct", 40, 0, -20, 40, "      prop JQSharkAct.m_backrange real 1\n", "", "0x10")));
  Frames(3);
  Charge(40);
  Charge(40);
  TRSendCharge(Obj<VKBrick>(40), VKVect{0, 0, 1, 0}, trZuvo, Obj<VKBrick>(40));
  std::vector<float> alpha;
  for (int i = 0; i < 40 && Obj<VKModel>(42); i++) {
    alpha.push_back(Obj<VKModel>(42)->m_ModelAlpha);
    Frame();
  }
  ASSERT_FALSE(alpha.empty());
  EXPECT_EQ(alpha.front(), 1.0f);
  int fading = 0;
  for (size_t i = 1; i < alpha.size(); i++)
    if (alpha[i] < alpha[i - 1]) fading++;
  EXPECT_GE(fading, 9);
  EXPECT_LE(fading, 11);
  EXPECT_EQ(Obj<VKBrick>(40), nullptr);
  EXPECT_EQ((int32_t)gamestatep->m_flags, 0x201);
}

// Outside stage 11 the deaths leave the alarm running.
TEST_F(McStage, DeathsCountOnlyOnStageEleven) {
  Store(0x200);
  Play(World(Tasks("40") + Dialog() + State("", Script("40")) + Player(0, 0, 300) +
                 Character("JQSharkAct", 40, 0, -20, 40, "      prop JQSharkAct.m_backrange real 1\n", "", "0x10"),
             12));
  Frames(3);
  for (int i = 0; i < 3; i++) Charge(40);
  Frames(30);
  EXPECT_EQ(Obj<VKBrick>(40), nullptr);
  EXPECT_EQ(S()->m_sharknum, 1);
  EXPECT_EQ((int32_t)gamestatep->m_alert, 1);
  EXPECT_EQ((int32_t)gamestatep->m_flags, 0x200);
}

// The word 0x201: dialogues +8 and +9 requested, tasks 0 to 9, no alarm;
// the sharks stay asleep.
TEST_F(McStage, AlarmOverGivesItsDialogueAndTasks) {
  Store(0x201);
  Play(World(Tasks() + Dialog() + State("    prop JQGameState.m_alert int 0\n", Script()) + Player(0, 0, 300) +
             Sharks()));
  Frames(2);
  EXPECT_TRUE(Has("dialogue 18 (level 8) -> "));
  EXPECT_TRUE(Has("dialogue 19 (level 9) -> "));
  EXPECT_EQ(Done(), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
  EXPECT_EQ((int32_t)gamestatep->m_alert, 0);
  EXPECT_EQ(S()->m_sharknum, 0);
  EXPECT_FALSE(Obj<VKBrick>(40)->IsOnFlag(VKF_ACTIVE));
  EXPECT_FALSE(Has("alarm with"));
  EXPECT_FALSE(Has("alarm over"));
}

// Only the first word of a longer stored block is read; nothing stored
// leaves the level's word; an empty shark list ends the alarm in the first
// frame.
TEST_F(McStage, RestoreReadsTheProgressWordOnly) {
  int32_t block[2] = {0x200, 0x7fff};
  vkStorage.Backup("GameState", 2, 8, block);
  Play(World(Tasks() + Dialog() + State("", Script("")) + Player(0, 0, 300)));
  Frame();
  EXPECT_TRUE(Has("JQStageMcountryAct 6: flags 200 restored (found 1)"));
  // The alarm had no shark: it is over at once.
  EXPECT_EQ((int32_t)gamestatep->m_flags, 0x201);
  EXPECT_EQ((int32_t)gamestatep->m_alert, 0);
  EXPECT_EQ(Count("dialogue 19 (level 9) -> "), 1);

  vkStorage.Delete("GameState");
  vkGame.Stop();
  trace.clear();
  Play(World(Tasks() + Dialog() + State("    prop JQGameState.m_flags int 0x1000\n", Script()) + Player(0, 0, 300)));
  Frame();
  EXPECT_TRUE(Has("flags 1000 restored (found 0)"));
  EXPECT_TRUE(Has("dialogue 16 (level 6) -> "));
  EXPECT_FALSE(Has("(level 8)"));
  EXPECT_EQ(Done(), std::vector<int>{});
}

// Each start clears the driver's show time; the driver refuses the starts
// that come while a talk runs.
TEST_F(McStage, SeveralDialoguesRequestedInOrder) {
  Store(0x800 | 0x1000 | 0x200 | 0x1);
  Play(World(Tasks() + Dialog() + State("", Script()) + Player(0, 0, 300)));
  Frame();
  const std::string l = Lines();
  const size_t a = l.find("(level 5) -> 0"), b = l.find("(level 6) -> -1"), c = l.find("(level 8) -> -1"),
               d = l.find("(level 9) -> -1");
  ASSERT_NE(a, std::string::npos) << l;
  ASSERT_NE(b, std::string::npos) << l;
  ASSERT_NE(c, std::string::npos) << l;
  ASSERT_NE(d, std::string::npos) << l;
  EXPECT_LT(a, b);
  EXPECT_LT(b, c);
  EXPECT_LT(c, d);
  Frame();
  EXPECT_EQ(Count("talk actor 15 dialogue"), 1);
}

// The sonar lesson by the word or by the player's friendship: dialogue +12,
// the player's sonar of type 5 and bit 0x40; the restore puts the sonar
// type back.
TEST_F(McStage, SonarLessonIsKept) {
  struct Case {
    int32_t word;
    std::string player;
  } cases[] = {{0x40, ""}, {0, "      prop VKTestStandIn.m_SongsFriends int 0x20000000\n"}};
  for (const Case &c : cases) {
    trace.clear();
    Store(c.word);
    // The player's act is there before the script activates.
    Play(World(Tasks() + Dialog() + Player(0, 0, 300, c.player) + State("", Script())));
    Frame();
    ASSERT_NE(trZuvoAct, nullptr);
    EXPECT_TRUE(Has("dialogue 22 (level 12) -> ")) << c.word;
    EXPECT_EQ(trZuvoAct->m_SonarType, 5);
    EXPECT_TRUE(trZuvoAct->m_SongsFriends & 0x20000000);
    EXPECT_EQ((int32_t)gamestatep->m_flags, 0x40);
    trZuvoAct->m_SonarType = 1;
    S()->OnRestore(0);
    EXPECT_EQ(trZuvoAct->m_SonarType, 5);
    vkGame.Stop();
  }
  // Without either nothing is taught.
  trace.clear();
  Store(0);
  Play(World(Tasks() + Dialog() + Player(0, 0, 300) + State("", Script())));
  Frame();
  EXPECT_FALSE(Has("(level 12)"));
  EXPECT_NE(trZuvoAct->m_SonarType, 5);
}

// Once the fish are free the tank's fish templates go inactive and the
// field's become active (missing ids are passed over); before, nothing.
TEST_F(McStage, FreeFishSwapTheTemplates) {
  const std::string script = Script() + "      prop JQStageMcountryAct.m_fishtank ints 60 99 61\n"
                                        "      prop JQStageMcountryAct.m_fishpalya ints 62\n";
  const std::string fish = "  child VKBrick 60\n    flags 0x12\n  end\n  child VKBrick 61\n    flags 0x12\n  end\n"
                           "  child VKBrick 62\n    flags 0x10\n  end\n";
  for (int32_t word : {0, 0x80000}) {
    Store(word);
    Play(World(Tasks() + Dialog() + State("", script) + Player(0, 0, 300) + fish));
    Frame();
    const bool free = word != 0;
    EXPECT_EQ(vkGame.GetMapObj(60)->IsOnFlag(VKF_ACTIVE) != 0, !free);
    EXPECT_EQ(vkGame.GetMapObj(61)->IsOnFlag(VKF_ACTIVE) != 0, !free);
    EXPECT_EQ(vkGame.GetMapObj(62)->IsOnFlag(VKF_ACTIVE) != 0, free);
    vkGame.Stop();
  }
}

// A fish of group 0x1000 or 0x2000 in the zone: bit 0x800 and dialogue +5
// once; the zone's groups are cleared. Other groups do nothing.
TEST_F(McStage, FishChangerZoneFiresOnce) {
  const std::string zone =
      "    prim VKPrimSphere\n      prop VKPrim.m_SensorGroup int 0x3004\n      prop VKPrimSphere.r real 5\n    end\n";
  const std::string fish = "  child VKBrick 60\n    flags 0x12\n    prim VKPrimSphere\n"
                           "      prop VKPrim.m_AttackGroup int 0x2004\n      prop VKPrimSphere.r real 1\n    end\n"
                           "  end\n";
  Play(World(Tasks() + Dialog() + State("", Script(), true, zone) + Player(0, 0, 300) + fish));
  Frames(2);
  VKColiInfo info;
  info.attack.brick = Obj<VKBrick>(60);
  info.attack.prim = Obj<VKBrick>(60)->GetFirstPrim();
  info.sensor.brick = Obj<VKBrick>(5);
  info.sensor.prim = Obj<VKBrick>(5)->GetFirstPrim();
  S()->OnAutoCollision(&info, 2);
  EXPECT_EQ((int32_t)gamestatep->m_flags, 0x800);
  EXPECT_EQ(Count("dialogue 15 (level 5) -> "), 1);
  EXPECT_EQ((int32_t)info.sensor.prim->m_SensorGroup, 0x4);
  S()->OnAutoCollision(&info, 1);
  EXPECT_EQ(Count("(level 5)"), 1);
  EXPECT_EQ(Count("fish changer reached"), 1);
}

// Without a game state the script only notes it.
TEST_F(McStage, NoGameStateDoesNothing) {
  Store(0x200);
  Play(World(Tasks() + Dialog() + "  child VKBrick 5\n    flags 0x12\n    act JQStageMcountryAct 6\n      flags 0x2\n" +
             Script() + "    end\n  end\n" + Player(0, 0, 300) + Sharks()));
  Frames(3);
  EXPECT_TRUE(Has("JQStageMcountryAct 6: no game state"));
  EXPECT_FALSE(Has("dialogue"));
  EXPECT_EQ(Done(), std::vector<int>{});
  EXPECT_FALSE(Obj<VKBrick>(40)->IsOnFlag(VKF_ACTIVE));
}

}  // namespace mcstage_test
}  // namespace
