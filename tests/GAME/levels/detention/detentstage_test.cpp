// The detention stage's controller and signal doors: the property tables,
// the doors' reach and sides, the player's area through two doors and the
// map that goes with it, the restore at start, the alarm (sound and switch
// against the alert counter, the permanent alarm), and the catch and the
// hand-back.
#include "GAME/levels/detention/detentstage.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "GAME/core/gamestate.h"
#include "GAME/core/switcher.h"
#include "GAME/core/xqtask.h"
#include "GAME/gametest.h"
#include "GAME/player/camera.h"
#include "GAME/player/ctrl.h"
#include "GAME/player/player.h"
#include "GAME/tracelines.h"
#include "VK/vkgame.h"
#include "VK/vkprim.h"
#include "VK/vksstor.h"
#include "support/testutil.h"

namespace {
namespace detentstage_test {

namespace {

std::string I(int v) { return std::to_string(v); }

std::string Prop(const std::string &name, const std::string &kind, const std::string &v) {
  return "      prop JQStageDetentAct." + name + " " + kind + " " + v + "\n";
}

// A signal door `id` at x with the area bit `flag` and its tasks.
std::string Door(int id, float x, int flag, const std::string &tasks = "") {
  return "  child JQJelzoAjto " + I(id) + "\n    flags 0x12\n    prop VKBrick.mtx at " + std::to_string(x) +
         " 0 0\n    prop JQJelzoAjto.m_flag int " + I(flag) + "\n" +
         (tasks.empty() ? "" : "    prop JQJelzoAjto.m_tasknum ints " + tasks + "\n") + "  end\n";
}

// The stage: the game state 5 with two catch spheres (0x10 and 0x200),
// the controller 7 (`props` added) and the draw points 8 and 9; doors 30
// (bit 1 at x 10, task 3) and 31 (bit 2 at x 20); the alarm switch 40/41,
// the alarm sound 50, the maps 60 (inner) and 61 (outer), the brick 70
// woken by flag 0x40000, the task manager 2/3 and the stand-in player
// 10/11 at the origin with a body sphere sensed in 0x10 and 0x200.
std::string Stage(const std::string &props = "") {
  return std::string("world VKWorld 1\n  flags 0x12\n") +
         "  child VKBrick 2\n    flags 0x12\n    act XQTaskMan 3\n      flags 0x2\n"
         "      prop XQTaskMan.m_posbrick ints 2 2 2 2 2 2 2 2\n    end\n  end\n"
         "  child JQGameState 5\n    flags 0x12\n"
         "    prim VKPrimSphere\n      prop VKPrim.m_AttackGroup int 0x10\n      prop VKPrimSphere.r real 1\n    end\n"
         "    prim VKPrimSphere\n      prop VKPrim.m_AttackGroup int 0x200\n      prop VKPrimSphere.r real 1\n    end\n"
         "    act JQStageDetentAct 7\n      flags 0x2\n" +
         Prop("m_ajtok", "ints", "30 31") + Prop("m_swi", "id", "41") + Prop("m_alertsnd", "id", "50") +
         Prop("m_bhalid", "id", "70") + Prop("m_belsoterkep", "id", "60") + Prop("m_kulsoterkep", "id", "61") + props +
         "    end\n    child TRCamDrawPoint 8\n      flags 0x12\n      prop TRCamDrawPoint.m_Drawing int 0\n    end\n"
         "    child TRCamDrawPoint 9\n      flags 0x12\n      prop TRCamDrawPoint.m_Drawing int 0\n    end\n  end\n" +
         Door(30, 10, 1, "3") + Door(31, 20, 2) +
         "  child TRActor 40\n    flags 0x12\n    act JQSwitcherAct 41\n      flags 0x2\n    end\n  end\n"
         "  child VKSound 50\n    flags 0x12\n  end\n"
         "  child VKBrick 60\n    flags 0x10\n  end\n  child VKBrick 61\n    flags 0x10\n  end\n"
         "  child VKBrick 70\n    flags 0x10\n  end\n"
         "  child TRActor 10\n    flags 0x12\n    prop VKBrick.mtx at 0 0 0\n"
         "    prim VKPrimSphere\n      prop VKPrim.m_SensorGroup int 0x210\n      prop VKPrimSphere.r real 1\n    end\n"
         "    act VKTestStandIn 11\n      flags 0x2\n      prop VKTestPlayer.m_ArgWords int 1\n    end\n  end\n"
         "end\n";
}

class DetentStage : public TraceLinesGame {
 protected:
  void SetUp() override {
    TracedGame::SetUp();
    vkStorage.Delete("GameState");
  }
  void TearDown() override {
    vkStorage.Delete("GameState");
    TracedGame::TearDown();
  }
  JQStageDetentAct *C() { return Obj<JQStageDetentAct>(7); }
  void MovePlayer(float x) {
    trZuvo->mtx.m_Value.t.x = x;
    trZuvo->InvalidatePos(0);
  }
  int Drawing(int id) { return Obj<TRCamDrawPoint>(id)->m_Drawing; }
  int SwitchOn() { return Obj<JQSwitcherAct>(41)->GetStatus(); }
  bool MapOn(int id) { return vkGame.GetMapObj(id)->IsOnFlag(VKF_ACTIVE) != 0; }
  // The catch as the collision pass reports it: catch primitive n of the
  // game state against the player's sphere.
  void Touch(int n) {
    VKColiInfo info;
    info.attack.prim = JQNthPrim(Obj<VKBrick>(5), n);
    info.attack.brick = Obj<VKBrick>(5);
    info.sensor.prim = JQNthPrim(trZuvo, 0);
    info.sensor.brick = trZuvo;
    C()->OnAutoCollision(&info, 1);
  }
};

}  // namespace

// The descriptors in their order, their kinds, and which have a place in
// the instance; the defaults.
TEST_F(Game, DetentionStageRegistersItsPropertiesInOrder) {
  struct Want {
    VKBaseFactory *f;
    std::vector<std::string> names, kinds;
    std::vector<bool> inst;
  } wants[] = {
      {&JQStageDetentActFactoryInstance,
       {"m_dobolok", "m_swi", "m_ajtok", "m_bhalid", "m_alertsnd", "m_kiusz", "m_belsoterkep", "m_kulsoterkep"},
       {"VKPropIDList", "VKPropID", "VKPropIDList", "VKPropID", "VKPropID", "VKPropID", "VKPropID", "VKPropID"},
       {false, false, false, false, false, true, false, false}},
      {&JQJelzoAjtoFactoryInstance,
       {"m_range", "m_dir", "m_flag", "m_tasknum"},
       {"VKPropReal", "VKPropVect", "VKPropInt", "VKPropIntArray"},
       {false, false, false, false}},
  };
  for (const Want &w : wants) {
    const std::vector<VKPropInfo *> order = PropsOf(w.f);
    ASSERT_EQ(order.size(), w.names.size()) << w.f->GetClassName();
    for (size_t i = 0; i < order.size(); i++) {
      EXPECT_EQ(order[i]->m_szName, w.names[i]);
      EXPECT_EQ(order[i]->m_pPropClass->GetClassName(), w.kinds[i]) << w.names[i];
      EXPECT_EQ(order[i]->m_Inst != nullptr, w.inst[i]) << w.names[i];
    }
  }
  JQJelzoAjtoProps d;
  EXPECT_FLOAT_EQ(d.m_range, 20.0f);
  EXPECT_EQ(d.m_dir.m_Value.x, 1.0f);
  EXPECT_EQ(d.m_dir.m_Value.y + d.m_dir.m_Value.z, 0.0f);
  EXPECT_EQ((int)d.m_flag, 1);
}

// A door answers within the square root of its range (4 units: 16 <= 20;
// 5 units: 0), on its plane with 1, behind it with -1; each 1 marks its
// task. The player walking through the doors of bits 1 and 2 and back has
// the areas 0, 1, 3, 1, and the inner map shows only in area 3.
TEST_F(DetentStage, DoorsAnswerByReachAndSideAndMakeTheArea) {
  Play(Stage());
  Frame();
  auto *door = Obj<JQJelzoAjto>(30);
  ASSERT_NE(door, nullptr);
  ASSERT_NE(C(), nullptr);
  EXPECT_EQ(JQDetentStage(), C());
  struct Case {
    float x, y;
    int dir;
  } cases[] = {{14, 0, 1}, {15, 0, 0}, {10, 0, 1}, {10, 4, 1}, {6, 0, -1}, {5, 0, 0}, {10, 5, 0}};
  EXPECT_FALSE(taskmanp->TaskGetDone(3));
  for (const Case &c : cases) {
    EXPECT_EQ(door->GetDir(VKVect{c.x, c.y, 0, 0}), c.dir) << c.x << " " << c.y;
    if (c.dir == 1) {
      EXPECT_TRUE(taskmanp->TaskGetDone(3));
    }
  }
  // Area masks: out of every door's reach the mask stays.
  EXPECT_EQ(GetArea(VKVect{0, 0, 0, 0}, 6), 6);
  EXPECT_EQ(GetArea(VKVect{22, 0, 0, 0}, 0), 2);
  EXPECT_EQ(GetArea(VKVect{8, 0, 0, 0}, 3), 2);

  struct Step {
    float x;
    int area;
    bool inner;
  } walk[] = {{0, 0, false}, {12, 1, false}, {18, 1, false}, {22, 3, true}, {18, 1, false}};
  for (const Step &s : walk) {
    MovePlayer(s.x);
    Frame();
    EXPECT_EQ((int)gamestatep->m_zuvoarea, s.area) << s.x;
    EXPECT_EQ(MapOn(60), s.inner) << s.x;
    EXPECT_EQ(MapOn(61), !s.inner) << s.x;
  }
  EXPECT_EQ(Count("JQStageDetentAct 7: area "), 3) << Lines();
  EXPECT_TRUE(Has("JQStageDetentAct 7: area 3 in frame 5"));
}

// At start the flags come from the "GameState" block (its first word, flag
// 2 required); flag 0x40 or the player's friend bit gives the special
// sonar and both marks; flag 0x40000 wakes the "m_bhalid" brick.
TEST_F(DetentStage, StartRestoresTheFlagsAndTheSpecialSonar) {
  struct Case {
    int32_t stored;  // -1: no block
    int32_t friends;
    int32_t flags;   // the flags after activation
    int sonar;       // 5: the special sonar
    bool cradle;
  } cases[] = {
      {-1, 0, 0, 0, false},
      {0x40, 0, 0x40, 5, false},
      {0, 0x20000000, 0x40, 5, false},
      {0x40000, 0, 0x40000, 0, true},
  };
  for (const Case &c : cases) {
    vkStorage.Delete("GameState");
    if (c.stored >= 0) {
      int32_t block[2] = {c.stored, 77};
      vkStorage.Backup("GameState", 2, 8, block);
    }
    PlayNext(Stage());
    trZuvoAct->m_SongsFriends = c.friends;
    trZuvoAct->m_SonarType = 0;
    C()->OnActivate();
    EXPECT_EQ((int)gamestatep->m_flags, c.flags) << c.stored;
    EXPECT_EQ(trZuvoAct->m_SonarType, c.sonar) << c.stored;
    EXPECT_EQ((trZuvoAct->m_SongsFriends & 0x20000000) != 0, c.sonar == 5) << c.stored;
    EXPECT_EQ(Obj<VKBrick>(70)->IsOnFlag(VKF_ACTIVE) != 0, c.cradle) << c.stored;
  }
  // A block without flag 2 is not read.
  vkStorage.Delete("GameState");
  int32_t other = 0x80;
  vkStorage.Backup("GameState", 1, 4, &other);
  PlayNext(Stage());
  Frame();
  EXPECT_EQ((int)gamestatep->m_flags, 0);
}

// The switch comes on in the first frame; an alert of 5 starts the sound
// and turns the switch off in one frame, the sound stops 4 frames later
// and the switch comes back on the frame after. An alert of 1 starts and
// stops in one frame.
TEST_F(DetentStage, AlarmFollowsTheAlertCounter) {
  Play(Stage());
  Frame();
  EXPECT_EQ(SwitchOn(), 1);
  EXPECT_TRUE(Has("JQStageDetentAct 7: switch on in frame 1"));
  gamestatep->m_alert = 5;
  for (int i = 0; i < 6; i++) Frame();
  EXPECT_TRUE(Has("JQStageDetentAct 7: alarm on in frame 2")) << Lines();
  EXPECT_TRUE(Has("JQStageDetentAct 7: switch off in frame 2"));
  EXPECT_TRUE(Has("JQStageDetentAct 7: alarm off in frame 6"));
  EXPECT_TRUE(Has("JQStageDetentAct 7: switch on in frame 7"));
  EXPECT_EQ(Count("alarm on"), 1);
  EXPECT_EQ(SwitchOn(), 1);
  EXPECT_EQ((int)gamestatep->m_alert, 0);

  gamestatep->m_alert = 1;
  Frame();
  EXPECT_TRUE(Has("JQStageDetentAct 7: alarm on in frame 8"));
  EXPECT_TRUE(Has("JQStageDetentAct 7: alarm off in frame 8"));
  EXPECT_TRUE(Has("JQStageDetentAct 7: switch off in frame 8"));
  EXPECT_EQ(SwitchOn(), 0);
  Frame();
  EXPECT_TRUE(Has("JQStageDetentAct 7: switch on in frame 9"));
}

// The permanent alarm holds the alert at 600 (599 after each frame), never
// stops the sound, keeps the switch off and disarms both catch primitives
// once.
TEST_F(DetentStage, PermanentAlarmHoldsAndDisarms) {
  Play(Stage());
  gamestatep->m_flags = 0x80;
  for (int i = 0; i < 4; i++) Frame();
  EXPECT_EQ((int)gamestatep->m_alert, 599);
  EXPECT_EQ(Count("alarm on"), 1);
  EXPECT_EQ(Count("alarm off"), 0);
  EXPECT_EQ(SwitchOn(), 0);
  EXPECT_EQ(Count("catch primitives disarmed"), 1);
  EXPECT_EQ((int32_t)JQNthPrim(Obj<VKBrick>(5), 0)->m_AttackGroup, 0);
  EXPECT_EQ((int32_t)JQNthPrim(Obj<VKBrick>(5), 1)->m_AttackGroup, 0);
  EXPECT_EQ(C()->m_okvolt, 1);
}

// A touch through 0x10 outside area 1 does nothing; in area 1 it shows the
// first draw point, spends the primitive (0x211 cleared) and stops the
// player ('STOP', 'CTL0', 'AIN0', 17). Control comes back the frame after
// the guards clear "m_movie". A touch through another group shows the
// second draw point.
TEST_F(DetentStage, CatchTakesControlUntilTheSceneEnds) {
  Play(Stage());
  Frame();
  Touch(0);
  EXPECT_EQ(C()->m_movie, 0);
  EXPECT_EQ((int32_t)JQNthPrim(Obj<VKBrick>(5), 0)->m_AttackGroup, 0x10);
  EXPECT_EQ(Drawing(8), 0);
  MovePlayer(12);
  Frame();
  ASSERT_EQ((int)gamestatep->m_zuvoarea, 1);
  Take();
  trace.clear();
  Touch(0);
  EXPECT_EQ(C()->m_movie, 1);
  EXPECT_EQ(C()->m_state, 1);
  EXPECT_EQ(Drawing(8), 1);
  EXPECT_EQ(Drawing(9), 0);
  EXPECT_EQ((int32_t)JQNthPrim(Obj<VKBrick>(5), 0)->m_AttackGroup, 0);
  const std::string l = Lines();
  const size_t stop = l.find("'STOP' to 10"), ctl0 = l.find("'CTL0' to 10"), ain0 = l.find("'AIN0' to 10"),
               level = l.find(" 17 to 10");
  ASSERT_NE(stop, std::string::npos) << l;
  ASSERT_NE(level, std::string::npos) << l;
  EXPECT_TRUE(stop < ctl0 && ctl0 < ain0 && ain0 < level) << l;
  for (int i = 0; i < 3; i++) Frame();
  EXPECT_EQ(Count("'CTL1'"), 0);
  C()->m_movie = 0;
  Frame();
  EXPECT_EQ(Count("'CTL1' to 10"), 1);
  EXPECT_EQ(Count("'AIN1' to 10"), 1);
  EXPECT_EQ(C()->m_state, 0);
  EXPECT_EQ(Drawing(8), 0);
  // The second primitive meets the player through 0x200.
  Touch(1);
  EXPECT_EQ(Drawing(9), 1);
  EXPECT_EQ(Drawing(8), 0);
  EXPECT_EQ((int32_t)JQNthPrim(Obj<VKBrick>(5), 1)->m_AttackGroup, 0);
  EXPECT_EQ(C()->m_movie, 1);
}

// Without a game state the controller still hands control back and
// touches nothing else; the area function keeps the mask.
TEST_F(DetentStage, WithoutGameStateOnlyTheHandBackRuns) {
  Play("world VKWorld 1\n  flags 0x12\n  child VKBrick 5\n    flags 0x12\n    act JQStageDetentAct 7\n"
       "      flags 0x2\n    end\n  end\n  child TRActor 10\n    flags 0x12\n    act VKTestStandIn 11\n"
       "      flags 0x2\n    end\n  end\nend\n");
  Frame();
  ASSERT_EQ(gamestatep, nullptr);
  EXPECT_EQ(GetArea(VKVect{0, 0, 0, 0}, 5), 5);
  C()->m_state = 1;
  Frame();
  EXPECT_EQ(C()->m_state, 0);
  EXPECT_EQ(Count("'CTL1' to 10"), 1);
}

}  // namespace detentstage_test
}  // namespace
