// The generator stage's starter and whale: the exit range (strict, read
// from a range sphere only) fired every frame with its first child removed
// and sound 5; the touch that starts the movie once the stage's conditions
// hold, with and without the sound list; the whale's talk, its task, its
// count kept to once, the hit swallowed while it talks, and the control
// given back when its own actor is done.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "GAME/core/gamemsg.h"
#include "GAME/core/gamestate.h"
#include "GAME/core/xqtask.h"
#include "GAME/gametest.h"
#include "GAME/levels/generator/genstarter.h"
#include "VK/vkcoli.h"
#include "VK/vkgame.h"
#include "VK/vkprim.h"
#include "support/testutil.h"

namespace {
namespace genstarter_test {

namespace {

std::string N(float v) { return std::to_string(v); }
std::string I(int v) { return std::to_string(v); }

struct Stage {
  float px = 100;       // the player on the X axis
  int sounds = 6;       // entries of the sound manager's list
  bool sphere = true;   // the exit's owner is a range sphere
  int resig = 1, fanatic = 1, flags = 0x10;
  int actors = 24;      // actors of the stand-in dialogue's script
};

std::string Prop(const std::string &cls, const std::string &rest) { return "      prop " + cls + "." + rest + "\n"; }

// The player 10/11; the game state 5 (first dialogue actor 2); the
// dialogue stand-in 91 and the task manager 92 on 90; the sound manager
// 71 on 70; the exit 21 (a watch act, off) on the range brick 20 (range 5)
// with its child 22; the starter 31 on 30 (its sphere attacks group
// 0x10); the movie 61 (off) on 60; the whale 41 on 40 (its actor 3).
std::string StageLevel(const Stage &s) {
  std::string sfx = "soundbank gen\n  sound blip synth ping seconds 0.05\nend\n", list;
  for (int k = 0; k < s.sounds; k++) {
    sfx += "sfx s" + I(k) + " gen blip\n";
    list += " GSFX \"s" + I(k) + "\" \"\"";
  }
  const std::string range = s.sphere ? "TRActivatorSphere" : "VKBrick";
  return sfx + "world VKWorld 1\n  flags 0x12\n"
         "  child TRActor 10\n    flags 0x812\n    prop VKBrick.mtx at " + N(s.px) + " 0 0\n"
         "    act VKTestStandIn 11\n      flags 0x2\n    end\n  end\n"
         "  child JQGameState 5\n    flags 0x12\n    prop JQGameState.m_firstdialact int 2\n"
         "    prop JQGameState.m_tempresig int " + I(s.resig) + "\n    prop JQGameState.m_tempfanatic int " +
         I(s.fanatic) + "\n    prop JQGameState.m_flags int " + I(s.flags) + "\n  end\n"
         "  child VKBrick 90\n    flags 0x12\n    act TRTestDialog 91\n      flags 0x2\n" +
         Prop("TRTestDialog", "m_Actors int " + I(s.actors)) + "    end\n    act XQTaskMan 92\n      flags 0x2\n" +
         Prop("XQTaskMan", "m_posbrick ints 90 90 90 90 90 90 90 90 90 90 90 90") + "    end\n  end\n"
         "  child VKBrick 70\n    flags 0x12\n    act QVLocalSfx 71\n      flags 0x2\n" +
         (s.sounds ? Prop("QVLocalSfx", "m_sfx resources" + list) : std::string()) + "    end\n  end\n"
         "  child " + range + " 20\n    flags 0x12\n" +
         (s.sphere ? "    prop TRActivatorSphere.m_Range real 5\n" : "") +
         "    act VKTestWatch 21\n      flags 0x0\n    end\n"
         "    child VKBrick 22\n      flags 0x12\n    end\n    child VKBrick 23\n      flags 0x12\n    end\n  end\n"
         "  child TRActor 30\n    flags 0x812\n    prop VKBrick.mtx at 0 0 50\n"
         "    prim VKPrimSphere\n      prop VKPrim.m_AttackGroup int 0x11\n      prop VKPrimSphere.r real 0.5\n    end\n"
         "    act JQGenStarterAct 31\n      flags 0x2\n" + Prop("JQGenStarterAct", "m_load id 21") +
         Prop("JQGenStarterAct", "m_movie id 61") + "    end\n  end\n"
         "  child VKBrick 60\n    flags 0x12\n    act VKTestWatch 61\n      flags 0x0\n    end\n  end\n"
         "  child TRActor 40\n    flags 0x12\n    prop VKBrick.mtx at 0 0 -50\n"
         "    act JQBalnaAct 41\n      flags 0x2\n" + Prop("JQBalnaAct", "m_dialact int 3") + "    end\n  end\n"
         "end\n";
}

class Generator : public SoundTracedGame {
 protected:
  std::string trace;
  void Start(const Stage &s) {
    PlayNext(StageLevel(s));
    Frame();
    trace.clear();
    Take();
    sounds.log.clear();
  }
  int Count(const std::string &s) {
    trace += Take();
    return testutil::count_of(trace, s);
  }
  void Clear() {
    Take();
    trace.clear();
  }
  bool On(int id) { return Obj<VKBase>(id)->IsOnFlag(0x2) != 0; }
  // A touch of the starter's sphere on a sensor of `group`.
  void Touch(int group, int side = 1) {
    VKPrimSphere sensor;
    sensor.m_SensorGroup = group;
    VKColiInfo info;
    info.attack.prim = Obj<VKBrick>(30)->GetFirstPrim();
    info.sensor.prim = &sensor;
    Obj<JQGenStarterAct>(31)->OnAutoCollision(&info, side);
  }
  int32_t Sonar() {
    VKMatrix m;
    m.MakeIdentity();
    return TRSendSonar(Obj<VKBrick>(40), 1.0f, 0, Obj<VKBrick>(10), Obj<VKBrick>(40), m);
  }
};

}  // namespace

TEST_F(Game, GeneratorActsRegisterTheirProperties) {
  const std::vector<std::string> names = {"m_dobolok", "m_swi", "m_ajtok", "m_movie", "m_load"};
  const std::vector<VKPropInfo *> order = PropsOf(&JQGenStarterActFactoryInstance);
  ASSERT_EQ(order.size(), names.size());
  for (size_t i = 0; i < order.size(); i++) {
    EXPECT_EQ(order[i]->m_szName, names[i]);
    EXPECT_EQ(order[i]->m_Inst, nullptr);
  }
  const std::vector<VKPropInfo *> whale = PropsOf(&JQBalnaActFactoryInstance);
  ASSERT_EQ(whale.size(), 1u);
  EXPECT_EQ(whale[0]->m_szName, std::string("m_dialact"));
  EXPECT_NE(whale[0]->m_Inst, nullptr);
}

// The exit: strictly within the sphere's range it is activated every frame
// and the range brick's current first child goes with sound 5; at the
// range, or on a brick that is no range sphere, nothing.
TEST_F(Generator, ExitFiresWithinTheRangeEveryFrame) {
  Stage s;
  s.px = 4.99f;
  Start(s);
  EXPECT_TRUE(On(21));  // in the first frame
  EXPECT_NE(Obj<VKBrick>(22)->IsOnFlag(0x1), 0);
  Obj<VKAct>(21)->Deactivate(1);
  Frame();
  EXPECT_TRUE(On(21));
  EXPECT_EQ(Obj<VKBrick>(22), nullptr);
  EXPECT_NE(Obj<VKBrick>(23)->IsOnFlag(0x1), 0);  // the next first child
  EXPECT_EQ(sounds.log, (std::vector<std::string>{"play placed loop 0"}));
  EXPECT_EQ(Count("JQGenStarterAct 31: exit reached in frame"), 1);
  struct Case {
    float px;
    bool sphere;
  } cases[] = {{5.0f, true}, {3.0f, false}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.px);
    Stage t;
    t.px = c.px;
    t.sphere = c.sphere;
    Start(t);
    Frame();
    EXPECT_FALSE(On(21));
    EXPECT_EQ(Obj<VKBrick>(22)->IsOnFlag(0x1), 0);
    EXPECT_TRUE(sounds.log.empty());
  }
}

// The touch starts the movie once the conditions hold, plays sound 5 on
// the owner and clears group 0x10 from the attacking sphere; any missing
// condition, another side or no common group leaves the bit for later.
TEST_F(Generator, TouchStartsTheMovieOnceWhenReady) {
  struct Case {
    const char *name;
    int resig, fanatic, flags, group, side;
    bool starts;
  } cases[] = {
      {"ready", 1, 1, 0x10, 0x10, 1, true},
      {"whale not met", 1, 1, 0, 0x10, 1, false},
      {"no resistance", 0, 1, 0x10, 0x10, 1, false},
      {"no fanatic", 1, 0, 0x10, 0x10, 1, false},
      {"other group", 1, 1, 0x10, 0x01, 1, false},
      {"sensing side", 1, 1, 0x10, 0x10, 2, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Stage s;
    s.resig = c.resig;
    s.fanatic = c.fanatic;
    s.flags = c.flags;
    Start(s);
    Touch(c.group, c.side);
    EXPECT_EQ(On(61), c.starts);
    EXPECT_EQ(sounds.log.size(), c.starts ? 1u : 0u);
    EXPECT_EQ((int32_t)Obj<VKBrick>(30)->GetFirstPrim()->m_AttackGroup, c.starts ? 0x01 : 0x11);
    EXPECT_EQ(Count("generator started"), c.starts ? 1 : 0);
  }
  // Once started, a second touch does nothing.
  Stage s;
  Start(s);
  Touch(0x10);
  Obj<VKAct>(61)->Deactivate(1);
  Touch(0x10);
  EXPECT_FALSE(On(61));
}

// Without the sixth sound the movie still starts and the bit is cleared.
TEST_F(Generator, TouchWithoutTheSoundStillStarts) {
  for (int n : {0, 5}) {
    SCOPED_TRACE(n);
    Stage s;
    s.sounds = n;
    Start(s);
    Touch(0x10);
    EXPECT_TRUE(On(61));
    EXPECT_TRUE(sounds.log.empty());
    EXPECT_EQ((int32_t)Obj<VKBrick>(30)->GetFirstPrim()->m_AttackGroup, 0x01);
  }
}

// The whale's first hit: task 10, the stage dialogue F + 16, the door count
// and the met bit, the player stopped; a second hit while it talks is
// swallowed; the stage dialogue took the driver, so its own actor is not
// talking and the player gets his control back the next frame. Later hits
// talk again but count only once.
TEST_F(Generator, WhaleTalksOnSonarAndCountsOnce) {
  Stage s;
  s.flags = 0;
  Start(s);
  auto *whale = Obj<JQBalnaAct>(41);
  EXPECT_EQ((int32_t)whale->m_dialact, 3);
  EXPECT_EQ(Sonar(), 0);
  EXPECT_EQ(TRSend(Obj<VKBrick>(40), TRMSG_CHRG), -1);
  EXPECT_TRUE(taskmanp->TaskGetDone(10));
  EXPECT_EQ(whale->m_state, JQBalnaAct::TALKING);
  EXPECT_EQ((int32_t)gamestatep->m_tempdoor, 1);
  EXPECT_NE(gamestatep->m_flags & 0x10, 0);
  for (const char *code : {"'STOP' to 10", "'CTL0' to 10", "'AIN0' to 10", " 17 to 10"})
    EXPECT_EQ(Count(code), 1) << code;
  taskmanp->TaskUndo(10);
  EXPECT_EQ(Sonar(), 0);  // talking: nothing
  EXPECT_FALSE(taskmanp->TaskGetDone(10));
  EXPECT_EQ(Count("'STOP' to 10"), 1);
  Frame();
  EXPECT_EQ(Count("talk actor 18 dialogue"), 1);
  EXPECT_EQ(Count("talk actor 3 dialogue"), 0);
  EXPECT_EQ(whale->m_state, JQBalnaAct::FREE);
  EXPECT_EQ(Count("'CTL1' to 10"), 1);
  EXPECT_EQ(Count("'AIN1' to 10"), 1);
  EXPECT_EQ(Sonar(), 0);
  EXPECT_TRUE(taskmanp->TaskGetDone(10));
  EXPECT_EQ((int32_t)gamestatep->m_tempdoor, 1);
  EXPECT_EQ(Count("'STOP' to 10"), 2);
}

// When the stage dialogue cannot start, the whale's own actor talks and the
// player waits until it is done.
TEST_F(Generator, WhaleHoldsThePlayerWhileItsOwnActorTalks) {
  Stage s;
  s.actors = 10;  // actor 18 is outside the script
  Start(s);
  EXPECT_EQ(Sonar(), 0);
  int frames = 0;
  while (Obj<JQBalnaAct>(41)->m_state == JQBalnaAct::TALKING && frames < 100) {
    Frame();
    frames++;
  }
  EXPECT_EQ(Count("talk actor 3 dialogue"), 1);
  EXPECT_EQ(Count("talk actor 18"), 0);
  EXPECT_GE(frames, 29);
  EXPECT_LE(frames, 32);
  EXPECT_EQ(Count("'CTL1' to 10"), 1);
}

}  // namespace genstarter_test
}  // namespace
