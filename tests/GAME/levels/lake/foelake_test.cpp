// The lake stage's controller: the plug test's strict bounds, the count and
// the tasks by rock index, the deadly open holes, the worm guard's message
// on each state change with its gap, the end of the holes (templates fixed,
// waterfall shrunk, surface act on), the rise 0.1 a frame snapped to +20,
// the live surface, the phase in the template, the count reset of a phase-0
// deactivation, the music once; the moving-part watcher.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "GAME/core/creaturekit.h"
#include "GAME/core/xqtask.h"
#include "GAME/gametest.h"
#include "GAME/levels/lake/foelake.h"
#include "VK/vkgame.h"
#include "VK/vkmoving.h"
#include "support/testutil.h"

namespace {
namespace foelake_test {

namespace {

std::string N(float v) { return std::to_string(v); }
std::string I(int v) { return std::to_string(v); }

struct Pt {
  float x, y, z;
};

struct Lake {
  std::vector<Pt> holes{{0, 0, 0}, {40, 0, 0}, {80, 0, 0}};
  std::vector<Pt> rocks{{0, 5, 30}, {40, 5, 30}, {80, 5, 30}};
  Pt player{200, 50, 200};
  int phase = 0;
  int worm = 0;        // m_wormguard: 0 none, 80 the worm's brick, 81 its act, 30 a plain brick
  bool movingRocks = false;
  std::string holeIds;  // the list as given (default: 40, 41, .. for each hole)
  std::string highFlags = "0x50";  // the high surface's flags
};

std::string Prop(const std::string &cls, const std::string &rest) { return "      prop " + cls + "." + rest + "\n"; }

std::string At(const Pt &p) { return N(p.x) + " " + N(p.y) + " " + N(p.z); }

// The player 10/11; the controller 21 on 20; holes 40.. each with its
// sound 43..; rocks 50.. each with a watch act 53..; the water brick 60 at
// height -5, the waterfall 61, the high surface 62 (resident, automatic,
// inactive), the low surface act 64 (inactive) on 63, the music 70, the
// worm 80 with its inactive act 81, a plain brick 30, the task manager 92.
std::string LakeLevel(const Lake &l) {
  std::string holes, rocks, holeIds = l.holeIds, rockIds;
  for (size_t i = 0; i < l.holes.size(); i++) {
    holes += "  child VKBrick " + I(40 + (int)i) + "\n    flags 0x12\n    prop VKBrick.mtx at " + At(l.holes[i]) +
             "\n    child VKSound " + I(43 + (int)i) + "\n      flags 0x12\n    end\n  end\n";
    if (l.holeIds.empty()) holeIds += " " + I(40 + (int)i);
  }
  for (size_t i = 0; i < l.rocks.size(); i++) {
    rocks += "  child " + std::string(l.movingRocks ? "VKMovingModel " : "VKBrick ") + I(50 + (int)i) +
             "\n    flags 0x12\n    prop VKBrick.mtx at " + At(l.rocks[i]) + "\n" +
             (l.movingRocks ? "    prop VKModel.m_3dModelID resource GMDL \"rock\" \"\"\n" : "") + "    act VKTestWatch " +
             I(53 + (int)i) + "\n      flags 0x2\n    end\n  end\n";
    rockIds += " " + I(50 + (int)i);
  }
  return "texture skin solid size 8 8 color 0.5 0.5 0.5\nmaterial rock texture skin\n"
         "mesh rock box size 1 1 1 material rock\n"
         "world VKWorld 1\n  flags 0x12\n"
         "  child TRActor 10\n    flags 0x812\n    prop VKBrick.mtx at " + At(l.player) +
         "\n    act VKTestStandIn 11\n      flags 0x2\n    end\n  end\n"
         "  child VKBrick 90\n    flags 0x12\n    act XQTaskMan 92\n      flags 0x2\n" +
         Prop("XQTaskMan", "m_posbrick ints 90 90 90 90 90") + "    end\n  end\n" + holes + rocks +
         "  child VKBrick 20\n    flags 0x12\n    act TRFoeLake 21\n      flags 0x2\n" +
         Prop("TRFoeLake", "m_holelist ints" + holeIds) + Prop("TRFoeLake", "m_rocklist ints" + rockIds) +
         Prop("TRFoeLake", "m_Phase int " + I(l.phase)) + Prop("TRFoeLake", "m_waterenvir id 60") +
         Prop("TRFoeLake", "m_wormguard id " + I(l.worm)) + Prop("TRFoeLake", "m_surface_low id 64") +
         Prop("TRFoeLake", "m_surface_high id 62") + Prop("TRFoeLake", "m_Music id 70") +
         Prop("TRFoeLake", "m_waterfall id 61") + "    end\n  end\n"
         "  child VKBrick 60\n    flags 0x12\n    prop VKBrick.mtx at 0 -5 0\n  end\n"
         "  child VKBrick 61\n    flags 0x12\n    prop VKBrick.mtx at 3 40 4\n  end\n"
         "  child VKBrick 62\n    flags " + l.highFlags + "\n  end\n"
         "  child VKBrick 63\n    flags 0x12\n    act VKTestWatch 64\n      flags 0x0\n    end\n  end\n"
         "  child VKSound 70\n    flags 0x12\n    prop VKSound.m_Range real 10000\n  end\n"
         "  child VKBrick 80\n    flags 0x12\n    act TRWormFoe 81\n      flags 0x0\n    end\n  end\n"
         "  child VKBrick 30\n    flags 0x12\n  end\n"
         "end\n";
}

class FoeLake : public SoundTracedGame {
 protected:
  TRFoeLake *act = nullptr;
  TRFoeLakeProps *tpl = nullptr;
  std::string trace;
  void Start(const Lake &l) {
    PlayNext(LakeLevel(l));
    act = Obj<TRFoeLake>(21);
    ASSERT_NE(act, nullptr);
    tpl = static_cast<TRFoeLakeProps *>(act->GetProps());
    trace.clear();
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
  void Place(int id, float x, float y, float z) {
    VKBrick *b = Obj<VKBrick>(id);
    b->mtx.m_Value.t = VKVect{x, y, z, 1};
    b->InvalidatePos(0);
  }
  void PlugAll(const Lake &l) {
    for (size_t i = 0; i < l.holes.size(); i++) Place(50 + (int)i, l.holes[i].x, l.holes[i].y, l.holes[i].z);
  }
};

}  // namespace

TEST_F(Game, FoeLakeRegistersItsPropertiesInOrder) {
  const std::vector<std::string> names = {"m_holelist",   "m_rocklist",    "m_Phase",   "m_waterenvir",
                                          "m_covered",    "m_wormguard",   "m_surface_low", "m_surface_high",
                                          "m_Music",      "m_waterfall"};
  const std::vector<VKPropInfo *> order = PropsOf(&TRFoeLakeFactoryInstance);
  ASSERT_EQ(order.size(), names.size());
  for (size_t i = 0; i < order.size(); i++) EXPECT_EQ(order[i]->m_szName, names[i]);
  const std::vector<VKPropInfo *> watch = PropsOf(&TRCheckMovingPartSateFactoryInstance);
  ASSERT_EQ(watch.size(), 1u);
  EXPECT_EQ(watch[0]->m_szName, std::string("m_Activate"));
}

// q and dy^2 must both be below 0.5: 0.49 plugs, 0.5 does not.
TEST_F(FoeLake, PlugBoundsAreStrict) {
  struct Case {
    float dx, dy, dz;
    int covered;
  } cases[] = {
      {0.7f, 0, 0, 1},        // q 0.49
      {0, 0.7f, 0, 1},        // dy^2 0.49
      {0.5f, 0.7f, 0.48f, 1}, // q 0.4804, dy^2 0.49
      {0.70710678f, 0, 0, 0}, // q 0.5
      {0, 0.70710678f, 0, 0}, // dy^2 0.5
      {0.5f, 0, 0.5f, 0},     // q 0.5
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::to_string(c.dx) + " " + std::to_string(c.dy) + " " + std::to_string(c.dz));
    Lake l;
    l.rocks = {{c.dx, c.dy, c.dz}};
    Start(l);
    Frame();
    EXPECT_EQ((int32_t)tpl->m_covered, c.covered);
    EXPECT_EQ(Obj<VKBrick>(40)->IsOnFlag(0x2) != 0, c.covered == 0);
    EXPECT_EQ(Obj<VKAct>(53)->IsOnFlag(0x2) != 0, c.covered == 0);
  }
}

// Three holes plugged by rocks 2, 0, 1 in turn: the count follows, the
// tasks are the rocks' indices, each plug is traced once; then the end of
// the holes and the rise.
TEST_F(FoeLake, PlugsCountTasksThenRise) {
  Lake l;
  Start(l);
  Frame();
  EXPECT_EQ(act->m_Phase, 0);
  EXPECT_EQ(act->m_waterinity, -5.0f);
  const int order[3][2] = {{2, 0}, {0, 1}, {1, 2}};  // rock, hole
  for (int i = 0; i < 3; i++) {
    const int rock = order[i][0], hole = order[i][1];
    Place(50 + rock, l.holes[hole].x, l.holes[hole].y, l.holes[hole].z);
    Frame();
    EXPECT_EQ((int32_t)tpl->m_covered, i + 1);
    EXPECT_TRUE(taskmanp->TaskGetDone(rock));
    EXPECT_EQ(Count("TRFoeLake 21: hole " + I(hole) + " plugged by rock " + I(rock) + " (" + I(i + 1) + " covered)"),
              1);
    EXPECT_EQ(Obj<VKBrick>(40 + hole)->IsOnFlag(0x2), 0);
    EXPECT_EQ(Obj<VKAct>(53 + rock)->IsOnFlag(0x2), 0);
  }
  // The third plug ended the holes in the same frame.
  EXPECT_EQ(act->m_Phase, 1);
  EXPECT_EQ(Count("TRFoeLake 21: phase 1 in frame"), 1);
  EXPECT_FALSE(taskmanp->TaskGetDone(3));
  for (int h = 0; h < 3; h++) {
    VKBrickProps *ht = Obj<VKBrick>(40 + h)->GetProps();
    EXPECT_EQ(ht->m_nFlags & 0x52, 0) << h;
    VKBrick *rock = Obj<VKBrick>(50 + h);
    EXPECT_EQ(rock->GetProps()->mtx.m_Value.t.x, rock->mtx.m_Value.t.x);
    EXPECT_EQ(rock->GetProps()->mtx.m_Value.t.y, 0.0f);
    EXPECT_EQ(Obj<VKAct>(53 + h)->GetProps()->m_nFlags & 0x2, 0);
  }
  EXPECT_NE(Obj<VKAct>(64)->IsOnFlag(0x2), 0);
  VKBrick *fall = Obj<VKBrick>(61);
  for (const VKMatrix *m : {&fall->GetProps()->mtx.m_Value, &fall->mtx.m_Value}) {
    EXPECT_FLOAT_EQ(m->vy.y, 0.643f);
    EXPECT_FLOAT_EQ(m->vx.x, 1.0f);
    EXPECT_FLOAT_EQ(m->vz.z, 1.0f);
    EXPECT_FLOAT_EQ(m->t.y, 27.7f);
    EXPECT_FLOAT_EQ(m->t.x, 3.0f);
  }
  EXPECT_FLOAT_EQ(fall->GetAbsMatrix().t.y, 27.7f);  // marked out of date
  // The rise: 0.1 a frame, phase 1 in the template, until the first frame
  // above 20 puts it at exactly +20.
  VKBrick *water = Obj<VKBrick>(60);
  float y = 0;
  int frames = 0;
  while (y <= 20.0f) {
    y += 0.1f;
    Frame();
    frames++;
    if (y <= 20.0f) {
      ASSERT_EQ(water->mtx.m_Value.t.y, -5.0f + y) << frames;
      ASSERT_EQ((int32_t)tpl->m_Phase, 1);
      ASSERT_EQ(act->m_Phase, 1);
    }
  }
  EXPECT_GE(frames, 200);
  EXPECT_LE(frames, 201);
  EXPECT_EQ(water->mtx.m_Value.t.y, 15.0f);
  EXPECT_EQ(water->GetAbsMatrix().t.y, 15.0f);
  EXPECT_EQ(water->GetProps()->mtx.m_Value.t.y, 15.0f);
  EXPECT_EQ((int32_t)tpl->m_Phase, 2);
  EXPECT_EQ(act->m_Phase, 2);
  EXPECT_EQ(Count("TRFoeLake 21: phase 2 in frame"), 1);
  // The high surface: an automatic brick not yet made lives by its template.
  VKBrickProps *high = TRBrickTemplateOf(62);
  ASSERT_NE(high, nullptr);
  EXPECT_EQ(high->m_nFlags & 0x52, 0x12);
  // Phase 2 does nothing more.
  Frame();
  EXPECT_EQ(water->mtx.m_Value.t.y, 15.0f);
}

// A live high surface (resident, inactive) becomes active and stays
// resident, with its template; a controller made in phase 1 rises at once.
TEST_F(FoeLake, LiveHighSurfaceIsSwitchedOn) {
  Lake l;
  l.phase = 1;
  l.highFlags = "0x10";
  Start(l);
  ASSERT_NE(Obj<VKBrick>(62), nullptr);
  for (int i = 0; i < 201; i++) Frame();
  EXPECT_EQ(act->m_Phase, 2);
  VKBrick *high = Obj<VKBrick>(62);
  ASSERT_NE(high, nullptr);
  EXPECT_EQ(high->IsOnFlag(0x52), 0x12);
  EXPECT_EQ(high->GetProps()->m_nFlags & 0x52, 0x12);
}

// An empty hole list ends phase 0 in the first frame; a second hole list
// entry that names nothing is skipped but still counts.
TEST_F(FoeLake, EmptyHoleListEndsAtOnce) {
  Lake l;
  l.holes.clear();
  l.holeIds = " ";
  Start(l);
  Frame();
  EXPECT_EQ(act->m_Phase, 1);
  EXPECT_EQ(Count("TRFoeLake 21: phase 1 in frame"), 1);
  Lake m;
  m.holes.resize(1);
  m.holeIds = " 40 999";
  Start(m);
  PlugAll(m);
  for (int i = 0; i < 5; i++) Frame();
  EXPECT_EQ((int32_t)tpl->m_covered, 1);
  EXPECT_EQ(act->m_Phase, 0);  // 1 of 2
}

// A player lower than the hole + 1 within 10 dies every frame he stays.
TEST_F(FoeLake, OpenHoleKillsBelowItsRim) {
  struct Case {
    Pt p;
    int deaths;
  } cases[] = {
      {{9.9f, -0.5f, 0}, 3},  // 9.9 away, lower
      {{0, 0.99f, 0}, 3},     // just under the rim
      {{0, 1.0f, 0}, 0},      // exactly 1.0 above
      {{9.99f, 0.5f, 0.5f}, 0},  // 10.0 away
      {{3, 1.5f, 0}, 0},      // above the rim
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::to_string(c.p.x) + " " + std::to_string(c.p.y));
    Lake l;
    l.player = c.p;
    Start(l);
    Clear();
    for (int i = 0; i < 3; i++) Frame();
    EXPECT_EQ(Count("'DIEM' to 10"), c.deaths);
  }
  // A plugged hole kills no more.
  Lake l;
  l.player = {0, -0.5f, 5};
  l.rocks = {{0, 0, 0}};
  Start(l);
  Frame();
  Clear();
  Frame();
  EXPECT_EQ(Count("'DIEM'"), 0);
}

// The worm guard of the second hole: 0 -> 1 at the first rock with a moving
// part, 1 -> 2 beyond sqrt 160, back to 1 under sqrt 150, nothing between;
// a plug in state 1 goes to 2; each change one message 34 to the worm's
// brick, only when the id leads to a worm foe.
TEST_F(FoeLake, WormGuardChangesWithAGap) {
  struct Case {
    int worm;
    int messages;
  } cases[] = {{80, 4}, {81, 4}, {30, 0}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.worm);
    Lake l;
    l.worm = c.worm;
    l.movingRocks = true;
    l.rocks = {{40, 0, 12}};  // q 144 from hole 1
    Start(l);
    Frame();
    EXPECT_EQ(act->m_WormState, 1);
    Place(50, 40, 0, 12.5f);  // 156.25: in the gap
    Frame();
    EXPECT_EQ(act->m_WormState, 1);
    Place(50, 40, 0, 12.7f);  // 161.29
    Frame();
    EXPECT_EQ(act->m_WormState, 2);
    Place(50, 40, 0, 12.4f);  // 153.76: in the gap
    Frame();
    EXPECT_EQ(act->m_WormState, 2);
    Place(50, 40, 0, 12.2f);  // 148.84
    Frame();
    EXPECT_EQ(act->m_WormState, 1);
    Place(50, 40, 0, 0.5f);  // plugs hole 1 while in state 1
    Frame();
    EXPECT_EQ(act->m_WormState, 2);
    EXPECT_EQ((int32_t)tpl->m_covered, 1);
    EXPECT_EQ(Count("' 34 to 80") + Count(" 34 to 80 "), c.messages);
    EXPECT_EQ(Count("TRFoeLake 21: worm state"), 4);
  }
}

// Without a moving part the worm state stays 0; with no worm id there is no
// worm state at all.
TEST_F(FoeLake, WormGuardNeedsAMovingRockAndAnId) {
  Lake l;
  l.worm = 80;
  l.rocks = {{40, 0, 12}};
  Start(l);
  for (int i = 0; i < 3; i++) Frame();
  EXPECT_EQ(act->m_WormState, 0);
  Lake m;
  m.movingRocks = true;
  m.rocks = {{40, 0, 12}};
  Start(m);
  for (int i = 0; i < 3; i++) Frame();
  EXPECT_EQ(act->m_WormState, 0);
}

// The phase and the count live in the template: a controller made again in
// phase 1 rises at once, leaves tasks alone; a phase-0 deactivation clears
// the count, a later one keeps it.
TEST_F(FoeLake, TemplateKeepsPhaseAndCount) {
  Lake l;
  Start(l);
  Place(50, 0, 0, 0);
  Frame();
  EXPECT_EQ((int32_t)tpl->m_covered, 1);
  act->Deactivate(0);
  EXPECT_EQ((int32_t)tpl->m_covered, 0);
  Lake r;
  r.phase = 1;
  Start(r);
  Frame();
  taskmanp->TaskDone(1, -1);
  act->Deactivate(0);
  act->Activate(0);
  EXPECT_EQ(act->m_Phase, 1);
  EXPECT_TRUE(taskmanp->TaskGetDone(1));
  Frame();
  EXPECT_EQ(Obj<VKBrick>(60)->mtx.m_Value.t.y, (-5.0f + 0.1f) + 0.1f);  // from where it stood
  tpl->m_covered = 2;
  act->Deactivate(0);
  EXPECT_EQ((int32_t)tpl->m_covered, 2);
}

// Activation in phase 0 undoes tasks 0, 1, 2 and not 3.
TEST_F(FoeLake, PhaseZeroActivationUndoesTheRockTasks) {
  Lake l;
  Start(l);
  Frame();
  for (int t = 0; t <= 3; t++) taskmanp->TaskDone(t, -1);
  act->Deactivate(0);
  act->Activate(0);
  for (int t = 0; t <= 2; t++) EXPECT_FALSE(taskmanp->TaskGetDone(t)) << t;
  EXPECT_TRUE(taskmanp->TaskGetDone(3));
}

// The music: once per activation, the first frame the player is within a
// horizontal 70.7 of (25, 0, -16), whatever his height and the phase.
TEST_F(FoeLake, MusicOncePerActivationNearTheLake) {
  Lake l;
  l.phase = 2;
  l.player = {25 + 70.8f, 0, -16};
  Start(l);
  for (int i = 0; i < 3; i++) Frame();
  EXPECT_TRUE(sounds.log.empty());
  Place(10, 25 + 70.6f, 500, -16);
  for (int i = 0; i < 3; i++) Frame();
  EXPECT_EQ(sounds.log.size(), 1u);
  act->Deactivate(0);
  act->Activate(0);
  Frame();
  EXPECT_EQ(sounds.log.size(), 2u);
}

// The watcher keeps its act on while the owner's moving part slides or
// moves, off while it rests; no act or no moving part leaves things alone.
TEST_F(FoeLake, WatcherFollowsTheMovingPart) {
  Lake l;
  l.movingRocks = true;
  l.rocks = {{0, 5, 30}};
  std::string level = LakeLevel(l);
  const std::string watcher =
      "  child VKBrick 95\n    flags 0x12\n    act TRCheckMovingPartSate 96\n      flags 0x2\n"
      "      prop TRCheckMovingPartSate.m_Activate id 53\n    end\n"
      "    act TRCheckMovingPartSate 97\n      flags 0x2\n"
      "      prop TRCheckMovingPartSate.m_Activate id 64\n    end\n"
      "    act TRCheckMovingPartSate 98\n      flags 0x2\n    end\n  end\n";
  level.insert(level.rfind("end\n"), watcher);
  PlayNext(level);
  VKMovingPart *part = Obj<VKBrick>(50)->GetMovingPart();
  ASSERT_NE(part, nullptr);
  VKAct *rockAct = Obj<VKAct>(53);
  struct Step {
    int state;
    bool on;
  } steps[] = {{VKMM_REST, false}, {VKMM_MOVING, true}, {VKMM_SLOWING, true}, {VKMM_REST, false}};
  for (const Step &s : steps) {
    part->SetState(s.state);
    part->SetMMFlag(VKMM_NOSETTLE);
    Frame();
    EXPECT_EQ(rockAct->IsOnFlag(0x2) != 0, s.on) << s.state;
    EXPECT_EQ(rockAct->GetProps()->m_nFlags & 0x2, s.on ? 0x2 : 0) << s.state;
  }
  EXPECT_EQ(Obj<VKAct>(64)->IsOnFlag(0x2), 0);  // its owner has no moving part
}

}  // namespace foelake_test
}  // namespace
