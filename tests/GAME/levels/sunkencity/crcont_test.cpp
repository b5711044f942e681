// The container line: the zone stops the others, pushes from far enough
// below move the line, leaving the zone frees it and completes task 2, the
// game-state gate, refilling at the start, the slots; and the unloader's
// grab distance, its need of a matrix animation, the skip, and the hand
// back.
#include "GAME/levels/sunkencity/crcont.h"

#include <gtest/gtest.h>

#include <string>

#include "GAME/core/creaturekit.h"
#include "GAME/core/gamestate.h"
#include "GAME/core/tropical.h"
#include "GAME/core/trutil.h"
#include "GAME/core/xqtask.h"
#include "GAME/core/zuvogame.h"
#include "GAME/gametest.h"
#include "VK/vkcoli.h"
#include "VK/vkgame.h"
#include "VK/vkinput.h"
#include "VK/vkmodel.h"
#include "VK/vkmtxani.h"
#include "support/testutil.h"

namespace {
namespace crcont_test {

namespace {

std::string I(int v) { return std::to_string(v); }

// A container: creature brick id, its model id + 1 with the load id + 2,
// the act id + 5 at `init` steps of `step` on the path 3, the others' acts
// (o1, o2; -5 for none); `prims` adds primitives to the creature brick
// (whose flags are `flags`), `after` children after the model.
std::string Container(int id, int init, int o1, int o2, const std::string &prims = "",
                      const std::string &flags = "0x12", const std::string &after = "", int step = 100) {
  return "  child TRActor " + I(id) + "\n    flags " + flags + "\n" + prims + "    child VKModel " + I(id + 1) +
         "\n      flags 0x12\n      child VKModel " + I(id + 2) + "\n        flags 0x12\n      end\n    end\n" + after +
         "    act JQCRContAct " + I(id + 5) + "\n      flags 0x2\n      prop VKGoPath.m_idPath id 3\n"
         "      prop VKGoPath.m_nStep int " + I(step) + "\n      prop VKGoPath.m_bLoop int 1\n"
         "      prop VKGoPath.m_InitPos int " + I(init) + "\n      prop JQCRContAct.m_c1 id " + I(o1 + 5) +
         "\n      prop JQCRContAct.m_c2 id " + I(o2 + 5) + "\n    end\n  end\n";
}

// The three containers 60 (at 0.2), 70 (0.5), 80 (0.8), each holding the
// other two.
std::string Three(const std::string &first = Container(60, 20, 70, 80),
                  const std::string &second = Container(70, 50, 60, 80)) {
  return first + second + Container(80, 80, 60, 70);
}

// The game state 5 (flags), the task manager 8, the square path 3, the
// player creature 10 (`player` adds to it) and the containers.
std::string Line(int flags, const std::string &more = "", const std::string &player = "",
                 const std::string &containers = Three()) {
  return "world VKWorld 1\n  flags 0x12\n  child JQGameState 5\n    flags 0x12\n    prop JQGameState.m_flags int " +
         I(flags) +
         "\n  end\n  child VKBrick 7\n    flags 0x12\n    act XQTaskMan 8\n      flags 0x2\n"
         "      prop XQTaskMan.m_posbrick ints 7 7 7\n    end\n  end\n"
         "  child VKPath 3\n    flags 0x12\n    prop VKPath.m_Points vects 0 0 0 40 0 0 40 0 40 0 0 40 0 0 0\n  end\n"
         "  child TRActor 10\n    flags 0x12\n" + player + "  end\n" + containers + more + "end\n";
}

// The square path 3 at the parameter t: four straight sides, a quarter of
// the parameter each, from (0, 0, 0) through (40, 0, 0), (40, 0, 40) and
// (0, 0, 40) back to the start.
VKVect OnSquare(float t) {
  const VKVect corner[5] = {{0, 0, 0, 0}, {40, 0, 0, 0}, {40, 0, 40, 0}, {0, 0, 40, 0}, {0, 0, 0, 0}};
  const float x = t * 4.0f;
  const int s = x >= 4.0f ? 3 : (int)x;
  const float f = x - (float)s;
  return corner[s] + (corner[s + 1] - corner[s]) * f;
}

class ContainerLine : public TracedGame {
 protected:
  JQCRContAct *C(int id) { return Obj<JQCRContAct>(id + 5); }
  void Start(int flags, const std::string &more = "", const std::string &player = "",
             const std::string &containers = Three()) {
    PlayNext(Line(flags, more, player, containers));
    Frame();
    Obj<TRActor>(10)->m_Type = 0;
    Take();
  }
  // The player's touch with the contact `below` under the container, the
  // container on `side`.
  void Push(int id, float below, int side = 2) {
    VKColiInfo ci;
    ci.attack.brick = Obj<VKBrick>(10);
    ci.attack.cpos = crcontpos[C(id)->m_myid];
    ci.attack.cpos.z -= below;
    C(id)->OnAutoCollision(&ci, side);
  }
  // Frames until the container reaches the state (at most n); -1 if never.
  int Until(int id, int state, int n) {
    for (int f = 1; f <= n; f++) {
      Frame();
      if (C(id)->m_state == state) return f;
    }
    return -1;
  }
};

}  // namespace

// The first container enters the zone: the others are held, the game
// state names it with flag 0x20; without pushes the whole line stands.
// Pushes 15 below move it (and the others with it) out of the zone, which
// frees the line and completes task 2; pushes 14 below do not count.
TEST_F(ContainerLine, ZoneStopsTheLineAndPushesMoveIt) {
  Start(0x19);
  EXPECT_EQ(C(60)->m_filled, 1);
  EXPECT_EQ(C(70)->m_filled, 0);
  EXPECT_TRUE(Obj<VKBrick>(72)->IsOnFlag(VKF_HIDDEN));  // empty: its load hidden
  EXPECT_FALSE(Obj<VKBrick>(62)->IsOnFlag(VKF_HIDDEN));
  ASSERT_GT(Until(60, JQCRContAct::INZONE, 200), 0);
  EXPECT_EQ(C(70)->m_state, JQCRContAct::HELD);
  EXPECT_EQ(C(80)->m_state, JQCRContAct::HELD);
  EXPECT_EQ((int32_t)gamestatep->m_beuszik, 60);
  EXPECT_EQ((int32_t)gamestatep->m_flags, 0x39);
  for (int f = 0; f < 60; f++) Frame();
  const float t60 = C(60)->m_Time, t70 = C(70)->m_Time;
  Frame();
  EXPECT_EQ(C(60)->m_Time, t60);
  EXPECT_EQ(C(70)->m_Time, t70);
  for (int f = 0; f < 30; f++) {
    Push(60, 14.0f);
    Frame();
  }
  EXPECT_EQ(C(60)->m_Time, t60);
  int left = -1;
  for (int f = 1; f <= 200 && left < 0; f++) {
    Push(60, 15.0f);
    Frame();
    if (C(60)->m_state == JQCRContAct::RUNNING) left = f;
  }
  ASSERT_GT(left, 0);
  EXPECT_GT(C(70)->m_Time, t70);
  EXPECT_EQ(C(70)->m_state, JQCRContAct::RUNNING);
  EXPECT_EQ((int32_t)gamestatep->m_beuszik, 0);
  EXPECT_EQ((int32_t)gamestatep->m_flags, 0x19);
  EXPECT_NE(Take().find("JQCRContAct 65 leaves the zone"), std::string::npos);
  ASSERT_NE(taskmanp, nullptr);
  EXPECT_TRUE(taskmanp->TaskGetDone(2));
  // The line runs on, all three.
  const float n70 = C(70)->m_Time, n80 = C(80)->m_Time;
  for (int f = 0; f < 5; f++) Frame();
  EXPECT_GT(C(70)->m_Time, n70);
  EXPECT_GT(C(80)->m_Time, n80);
  EXPECT_EQ(C(80)->m_state, JQCRContAct::RUNNING);
}

// The speeds: running, a container's speed eases toward its path speed by
// a sixteenth a frame; in the zone, pushed, toward it by an eighth, and
// unpushed toward 0 by an eighth (snapping within 0.05 of the path speed),
// the held ones moving with the same speed and time step.
TEST_F(ContainerLine, SpeedSteps) {
  Start(0x19);
  JQCRContAct *c = C(60), *o = C(70);
  const float dt = c->m_fTimeDelta;
  ASSERT_GT(dt, 0.0f);
  float s = c->m_speed;
  for (int f = 0; f < 5 && c->m_state == JQCRContAct::RUNNING; f++) {
    const float t = c->m_Time;
    Frame();
    if (c->m_state != JQCRContAct::RUNNING) break;
    AIMER(dt, s, 16, 0.05f * dt);
    EXPECT_EQ(c->m_speed, s) << f;
    EXPECT_EQ(c->m_Time, t + s > 1.0f ? t + s - 1.0f : t + s) << f;
  }
  ASSERT_GT(Until(60, JQCRContAct::INZONE, 200), 0);
  s = 0.0f;
  for (int f = 0; f < 30; f++) {
    SCOPED_TRACE(f);
    const bool pushed = f < 3;
    const float t = c->m_Time, to = o->m_Time;
    if (pushed) Push(60, 15.0f);
    Frame();
    ASSERT_EQ(c->m_state, JQCRContAct::INZONE);
    AIMER(pushed ? dt : 0.0f, s, 8, 0.05f * dt);
    EXPECT_EQ(c->m_speed, s);
    EXPECT_EQ(c->m_Time, t + s);
    EXPECT_EQ(o->m_speed, s);
    EXPECT_EQ(o->m_Time, to + s);
  }
  EXPECT_EQ(s, 0.0f);  // snapped to 0 within the frames
}

// Pushes count only with flags 8 and 0x10 both set; with the low two bits
// of the flags other than 1 nothing moves at all.
TEST_F(ContainerLine, GameStateGatesTheLine) {
  struct Row {
    int flags, side, type;  // the game state's flags, the container's side, the attacker's type
    bool counts;
  } rows[] = {{0x19, 2, 0, true}, {0x11, 2, 0, false}, {0x09, 2, 0, false}, {0x39, 2, 0, true},
              {0x19, 1, 0, false}, {0x19, 2, 1, false}};
  for (const Row &r : rows) {
    SCOPED_TRACE(std::to_string(r.flags) + " side " + I(r.side) + " type " + I(r.type));
    Start(r.flags);
    Obj<TRActor>(10)->m_Type = r.type;
    ASSERT_GT(Until(60, JQCRContAct::INZONE, 200), 0);
    for (int f = 0; f < 40; f++) {
      Push(60, 20.0f, r.side);
      Frame();
    }
    EXPECT_EQ(C(60)->m_state, r.counts ? JQCRContAct::RUNNING : JQCRContAct::INZONE);
  }
  for (int flags : {0x1B, 0x1A, 0x18}) {
    SCOPED_TRACE(flags);
    Start(flags);
    const float t = C(60)->m_Time;
    const VKVect at = TRWorldPos(Obj<VKBrick>(60));
    for (int f = 0; f < 20; f++) Frame();
    EXPECT_EQ(C(60)->m_Time, t);
    EXPECT_EQ(TRWorldPos(Obj<VKBrick>(60)).x, at.x);
  }
}

// Slots in activation order; a fourth container shares slot 2; any
// deactivation resets the counter. Passing 1.0 refills a container. A
// container starts loaded strictly before 0.4 of its path (0.4 itself:
// a path of 5 steps at its second, empty; 0.42 empty). Activated again it
// runs, whatever its state was.
TEST_F(ContainerLine, SlotsAndRefill) {
  Start(0x19, Container(90, 95, 60, 70) + Container(100, 2, -5, -5, "", "0x12", "", 5) + Container(110, 42, -5, -5));
  EXPECT_EQ(C(100)->m_Time, 0.4f + C(100)->m_speed);  // from 0.4 (2 steps of 0.2) on
  EXPECT_EQ(C(100)->m_filled, 0);
  EXPECT_EQ(C(110)->m_filled, 0);
  Obj<VKBrick>(100)->Deactivate();
  Obj<VKBrick>(110)->Deactivate();
  EXPECT_EQ(C(60)->m_myid, 0);
  EXPECT_EQ(C(70)->m_myid, 1);
  EXPECT_EQ(C(80)->m_myid, 2);
  EXPECT_EQ(C(90)->m_myid, 2);
  EXPECT_EQ(C(90)->m_filled, 0);
  for (int f = 0; f < 100 && C(90)->m_filled == 0; f++) Frame();
  EXPECT_EQ(C(90)->m_filled, 1);
  EXPECT_FALSE(Obj<VKBrick>(92)->IsOnFlag(VKF_HIDDEN));
  C(90)->stopall();
  EXPECT_EQ(C(90)->m_state, JQCRContAct::STOPPED);
  C(90)->Deactivate(1);
  EXPECT_EQ(crcontid, 0);
  C(90)->Activate(1);
  EXPECT_EQ(C(90)->m_state, JQCRContAct::RUNNING);
  EXPECT_EQ(C(90)->m_myid, 0);
  EXPECT_EQ(crcontid, 1);
}

// Stopped (by the unloader's stopall) a container stands even while the
// line runs; startall sets it and the others running again.
TEST_F(ContainerLine, StoppedContainersStand) {
  Start(0x19);
  for (int f = 0; f < 3; f++) Frame();
  ASSERT_GT(C(60)->m_speed, 0.0f);
  C(60)->stopall();
  for (int id : {60, 70, 80}) EXPECT_EQ(C(id)->m_state, JQCRContAct::STOPPED) << id;
  Frame();
  const float t = C(60)->m_Time, t80 = C(80)->m_Time;
  EXPECT_EQ(C(60)->m_speed, 0.0f);
  for (int f = 0; f < 5; f++) Frame();
  EXPECT_EQ(C(60)->m_Time, t);
  EXPECT_EQ(C(80)->m_Time, t80);
  C(70)->startall();
  for (int id : {60, 70, 80}) EXPECT_EQ(C(id)->m_state, JQCRContAct::RUNNING) << id;
  Frame();
  EXPECT_GT(C(60)->m_Time, t);
}

// Each frame every container stands where the path puts it at its
// parameter, and its slot holds its world position. The container 90
// (with no others: the others' zone does not hold it, its own holds no
// one) passes the path's start: its parameter goes on past 1 less 1, it is
// refilled (its load shown) and stands again at the start of the square;
// later it stops in its zone.
TEST_F(ContainerLine, ContainersRideThePathAndRefillAtItsStart) {
  Start(0x19, Container(90, 95, -5, -5));
  int wrapped = 0;
  for (int f = 0; f < 80; f++) {
    SCOPED_TRACE(f);
    const float t90 = C(90)->m_Time;
    Frame();
    for (int id : {60, 70, 80, 90}) {
      const VKVect at = TRWorldPos(Obj<VKBrick>(id)), want = OnSquare(C(id)->m_Time);
      EXPECT_NEAR(at.x, want.x, 1e-3f) << id;
      EXPECT_NEAR(at.y, want.y, 1e-3f) << id;
      EXPECT_NEAR(at.z, want.z, 1e-3f) << id;
    }
    for (int id : {60, 70}) {
      const VKVect at = TRWorldPos(Obj<VKBrick>(id)), slot = crcontpos[C(id)->m_myid];
      EXPECT_EQ(slot.x, at.x) << id;
      EXPECT_EQ(slot.z, at.z) << id;
    }
    const float s = C(90)->m_speed;
    if (C(90)->m_state != JQCRContAct::RUNNING) continue;
    if (t90 + s > 1.0f) {
      EXPECT_EQ(C(90)->m_Time, t90 + s - 1.0f);
      EXPECT_LT(C(90)->m_Time, 0.05f);
      EXPECT_EQ(C(90)->m_filled, 1);
      EXPECT_FALSE(Obj<VKBrick>(92)->IsOnFlag(VKF_HIDDEN));
      wrapped++;
    } else {
      EXPECT_EQ(C(90)->m_Time, t90 + s);
      EXPECT_EQ(C(90)->m_filled, wrapped ? 1 : 0);
    }
  }
  EXPECT_EQ(wrapped, 1);
  EXPECT_EQ(C(90)->m_state, JQCRContAct::INZONE);
  C(90)->stopall();  // with no others: itself only
  EXPECT_EQ(C(90)->m_state, JQCRContAct::STOPPED);
}

// With the line stopped from the start (the game state's low bits not 1)
// no container moves, yet each stands from its activation where the path
// puts it at its start parameter, with its slot holding that place.
TEST_F(ContainerLine, StoppedLineStandsOnThePathFromTheStart) {
  Start(0x18);
  for (int f = 0; f < 3; f++) Frame();
  for (int id : {60, 70, 80}) {
    SCOPED_TRACE(id);
    const float t = id == 60 ? 0.2f : id == 70 ? 0.5f : 0.8f;
    EXPECT_FLOAT_EQ(C(id)->m_Time, t);
    const VKVect at = TRWorldPos(Obj<VKBrick>(id)), want = OnSquare(t), slot = crcontpos[C(id)->m_myid];
    EXPECT_NEAR(at.x, want.x, 1e-3f);
    EXPECT_NEAR(at.z, want.z, 1e-3f);
    EXPECT_EQ(slot.x, at.x);
    EXPECT_EQ(slot.z, at.z);
  }
}

// A level without a task manager: the container still leaves the zone and
// frees the line.
TEST_F(ContainerLine, LeavesTheZoneWithoutATaskManager) {
  Start(0x19);
  ASSERT_GT(Until(60, JQCRContAct::INZONE, 200), 0);
  XQTaskMan *saved = taskmanp;
  taskmanp = nullptr;
  int left = -1;
  for (int f = 1; f <= 200 && left < 0; f++) {
    Push(60, 15.0f);
    Frame();
    if (C(60)->m_state == JQCRContAct::RUNNING) left = f;
  }
  taskmanp = saved;
  EXPECT_GT(left, 0);
  EXPECT_EQ(C(70)->m_state, JQCRContAct::RUNNING);
  EXPECT_EQ((int32_t)gamestatep->m_beuszik, 0);
}

// A push through the engine's collision pass: the container's sensor (a
// sphere of 16 with the act as its handler) touched by the player's
// sphere. A contact more than 14 below the container moves it out of the
// zone; one less far below never does.
TEST_F(ContainerLine, PushThroughTheCollisionPass) {
  const std::string sensor =
      "    prim VKPrimSphere\n      prop VKPrim.m_AttackGroup int 0\n      prop VKPrim.m_SensorGroup int 0x10\n"
      "      prop VKPrim.m_Handler id 65\n      prop VKPrimSphere.r real 16\n    end\n";
  const std::string touch =
      "    prim VKPrimSphere\n      prop VKPrim.m_AttackGroup int 0x10\n      prop VKPrim.m_SensorGroup int 0\n"
      "      prop VKPrimSphere.r real 1\n    end\n";
  for (float below : {16.0f, 12.0f}) {
    SCOPED_TRACE(below);
    Start(0x19, "", touch, Three(Container(60, 20, 70, 80, sensor, "0x812")));
    Obj<VKBrick>(10)->SetFlag(VKF_AUTOCOLLI);
    ASSERT_GT(Until(60, JQCRContAct::INZONE, 200), 0);
    const float t = C(60)->m_Time;
    int left = -1;
    for (int f = 1; f <= 120 && left < 0; f++) {
      const VKVect c = crcontpos[C(60)->m_myid];
      VKBrick *p = Obj<VKBrick>(10);
      p->mtx.m_Value.t = VKVect{c.x, c.y, c.z - below, 1};
      p->InvalidatePos(0);
      Frame();
      if (C(60)->m_state == JQCRContAct::RUNNING) left = f;
    }
    const std::string trace = Take();
    EXPECT_NE(trace.find("attacks brick 60"), std::string::npos);
    if (below > 14.0f) {
      EXPECT_GT(left, 0);
      EXPECT_NE(trace.find("JQCRContAct 65 pushed"), std::string::npos);
    } else {
      EXPECT_EQ(left, -1);
      EXPECT_EQ(C(60)->m_Time, t);
    }
  }
}

// The running sound (the first sound child) starts looped when the
// container moves and stops when it stands: in the zone at once, and
// again after pushes once the speed has eased to 0. A line that does not
// run changes no sound.
class ContainerSound : public ContainerLine {
 protected:
  VoiceNameLog voices;
  VKSoundSystem *was = nullptr;
  void SetUp() override {
    ContainerLine::SetUp();
    was = vkSoundSystem;
    vkSoundSystem = &voices;
  }
  void TearDown() override {
    vkSoundSystem = was;
    ContainerLine::TearDown();
  }
};

TEST_F(ContainerSound, RunningSoundFollowsTheSpeed) {
  auto sound = [](int id) {
    return "    child VKSound " + I(id) + "\n      flags 0x12\n      prop VKSound.m_Range real 10000\n    end\n";
  };
  // The first sound child, not the first child, after the model (60) and
  // before it (70: its model is the first model child, its load hidden).
  Start(0x19, "", "", Three(Container(60, 20, 70, 80, "", "0x12", sound(64)), Container(70, 50, 60, 80, sound(74))));
  EXPECT_TRUE(Obj<VKBrick>(72)->IsOnFlag(VKF_HIDDEN));
  EXPECT_FALSE(Obj<VKBrick>(71)->IsOnFlag(VKF_HIDDEN));
  EXPECT_EQ(voices.Take(), (std::vector<std::string>{"play ? loop 1", "play ? loop 1"}));
  ASSERT_GT(Until(60, JQCRContAct::INZONE, 200), 0);
  // The held one stops in the same frame.
  EXPECT_EQ(voices.Take(), (std::vector<std::string>{"stop 100", "stop 101"}));
  Frame();
  EXPECT_TRUE(voices.Take().empty());
  for (int f = 0; f < 2; f++) {  // two pushes: it stops again within the zone
    Push(60, 15.0f);
    Frame();
  }
  ASSERT_EQ(C(60)->m_state, JQCRContAct::INZONE);
  EXPECT_EQ(voices.Take(), (std::vector<std::string>{"play ? loop 1", "play ? loop 1"}));
  int frames = 0;
  while (C(60)->m_speed != 0.0f && frames < 100) {
    EXPECT_TRUE(voices.Take().empty());
    Frame();
    frames++;
  }
  EXPECT_EQ(voices.Take(), (std::vector<std::string>{"stop 102", "stop 103"}));
  EXPECT_EQ(C(60)->m_state, JQCRContAct::INZONE);
  for (int f = 0; f < 2; f++) Frame();  // standing: no sound starts again
  EXPECT_TRUE(voices.Take().empty());
  Push(60, 15.0f);
  gamestatep->m_flags = 0x1A;  // the line stops running: the push changes nothing
  for (int f = 0; f < 5; f++) Frame();
  EXPECT_TRUE(voices.Take().empty());
  EXPECT_EQ(C(60)->m_speed, 0.0f);
}

// --- the unloader -------------------------------------------------------------------------

namespace {

// The station 40 (model, under the animated brick 38 with VKMtxAnim 39
// when `animated`), its act 41, its load model 42 at `at` on x from the
// container 60's start, sounds 43.. and the activator 45 (a mark on 44).
std::string Station(float at, bool animated) {
  std::string s = "  child VKBrick 38\n    flags 0x12\n" +
                  std::string(animated ? "    act VKMtxAnim 39\n      flags 0x0\n    end\n" : "") +
                  "    child VKModel 40\n      flags 0x12\n      act JQUnloader 41\n        flags 0x2\n"
                  "        prop JQUnloader.m_cmodellist ints 42\n        prop JQUnloader.m_extcm ints 60 70 80\n"
                  "        prop JQUnloader.m_activator id 45\n      end\n";
  for (int i = 0; i < 3; i++) s += "      child VKSound " + I(43 + 10 * i) + "\n        flags 0x12\n      end\n";
  s += "    end\n  end\n  child VKModel 42\n    flags 0x200112\n    prop VKBrick.mtx at " + std::to_string(at) +
       " 0 0\n  end\n  child VKBrick 44\n    flags 0x12\n    act TRTestMark 45\n    end\n  end\n";
  return s;
}

class Unloader : public ContainerLine {
 protected:
  JQUnloader *U() { return Obj<JQUnloader>(41); }
  JQUnloaderProps *T() { return static_cast<JQUnloaderProps *>(vkpGame->GetMapObj(41)); }
  void Start(float at, bool animated) {
    ContainerLine::Start(0x18, Station(at, animated));  // the line does not run
    // The container 60 stands at (0.2 of the path) = (32, 0, 0) on the square.
    Obj<VKBrick>(42)->mtx.m_Value.t = VKVect{TRWorldPos(Obj<VKBrick>(60)).x + at, 0, 0, 0};
    Obj<VKBrick>(42)->InvalidatePos(0);
    U()->OnActivate();
  }
};

}  // namespace

// A container 0.7 from the load model is taken, one 0.75 away is not;
// without a matrix animation above the station nothing is taken.
TEST_F(Unloader, GrabDistanceAndAnimation) {
  struct {
    float at;
    bool animated;
    int grabbed;
  } cases[] = {{0.7f, true, 61}, {0.75f, true, 0}, {0.7f, false, 0}};
  for (const auto &c : cases) {
    SCOPED_TRACE(std::to_string(c.at) + (c.animated ? " animated" : ""));
    Start(c.at, c.animated);
    Frame();
    EXPECT_EQ((int32_t)T()->m_grabbed, c.grabbed);
    EXPECT_EQ(T()->m_state, c.grabbed ? 1 : 0);
    if (!c.grabbed) continue;
    EXPECT_FALSE(Obj<VKBrick>(42)->IsOnFlag(VKF_HIDDEN));
    EXPECT_TRUE(Obj<VKBrick>(61)->IsOnFlag(VKF_HIDDEN));
    EXPECT_TRUE(Obj<VKBrick>(62)->IsOnFlag(VKF_HIDDEN));
    for (int id : {60, 70, 80}) EXPECT_EQ(C(id)->m_state, JQCRContAct::STOPPED) << id;
    EXPECT_TRUE((int32_t)gamestatep->m_flags & 2);
    EXPECT_TRUE(Obj<VKBrick>(40)->IsOnFlag(VKF_RESIDENT));
  }
}

// A skip in the first frames: sounds 1 and 2, then in the same frame the
// end with sound 3 and the activator; the act switches itself off. Its
// next activation hands the container back empty and restarts the line;
// before, state 2 with nothing grabbed only went back to waiting.
TEST_F(Unloader, SkipThenHandBack) {
  Start(0.5f, true);
  T()->m_state = 2;  // nothing grabbed: only back to waiting
  U()->Execute();
  EXPECT_EQ(T()->m_state, 0);
  EXPECT_TRUE(Obj<VKBrick>(40)->IsOnFlag(VKF_RESIDENT));
  Frame();
  ASSERT_EQ(T()->m_state, 1);
  Take();
  VKInput *in = vkGame.GetInput(0);
  ASSERT_NE(in, nullptr);
  in->button = ZUVO_BUTTON_START;
  in->buttonold = 0;
  U()->Execute();
  const std::string t = Take();
  const size_t s1 = t.find("JQUnloader 41 sound 1 "), s2 = t.find("JQUnloader 41 sound 2 "),
               s3 = t.find("JQUnloader 41 sound 3 "), mark = t.find("game: mark 45");
  ASSERT_NE(s3, std::string::npos) << t;
  EXPECT_LT(s1, s2);
  EXPECT_LT(s2, s3);
  EXPECT_NE(mark, std::string::npos);
  EXPECT_EQ(T()->m_state, 2);
  EXPECT_FALSE(U()->IsOnFlag(VKF_ACTIVE));
  VKRequest(41, 1, 1);
  Frame();
  EXPECT_EQ(T()->m_state, 0);
  EXPECT_EQ((int32_t)T()->m_grabbed, 0);
  EXPECT_EQ(C(60)->m_filled, 0);
  EXPECT_TRUE(Obj<VKBrick>(62)->IsOnFlag(VKF_HIDDEN));
  EXPECT_FALSE(Obj<VKBrick>(61)->IsOnFlag(VKF_HIDDEN));
  EXPECT_EQ(C(70)->m_state, JQCRContAct::RUNNING);
  EXPECT_TRUE(Obj<VKBrick>(42)->IsOnFlag(VKF_HIDDEN));
  EXPECT_FALSE((int32_t)gamestatep->m_flags & 2);
  // The station is automatic again (without zones around it, the engine
  // takes it away).
  EXPECT_TRUE(vkpGame->GetMapObj(40) && (!Obj<VKBrick>(40) || Obj<VKBrick>(40)->IsOnFlag(VKF_AUTOMATIC)));
}

}  // namespace crcont_test
}  // namespace
