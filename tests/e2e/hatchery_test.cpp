// The hatchery arena through the program: the head, eggs, pipe, bin,
// switches, swimmer, explosion pool and reward egg run in the fixture
// program, and level data the classes lack (a guard without loop points, a
// one-point pipe path without the door's act, a zero explosion length, a
// swimmer without exits) leaves "game:" lines while the run goes on and
// ends normally.
#include <gtest/gtest.h>

#include <string>

#include "GAME/levels/hatchery/arenalevel.h"
#include "e2e/effectdisc.h"

namespace {
namespace hatchery_e2e_test {

using namespace e2e;

TEST(HatcheryThroughTheProgram, TheArenaRunsAndMissingDataIsSurvived) {
  hatcharena::Arena a;
  a.eggs = {{14, 0, 1}, {0, 15, 0}, {-14, 0, 4}};
  a.birth = true;
  a.bornPath = "0 0 0";
  a.sorszam = 2;
  a.bin = true;
  a.switches = true;
  a.swimmer = true;
  a.swimmerState = 10;
  a.foeexpl = true;
  a.reward = true;
  a.headProps = hatcharena::Prop("HatcheryHead", "m_ExplodeTime1", "real 0");
  fx::Records r;
  ZuvoRun run = RunZuvo(fx::Disc("hatchery", fx::Level(hatcharena::Level(a), r)), {}, 120);
  EXPECT_EQ(run.result.status, 0) << run.result.err;
  EXPECT_NE(Find(run.game, "HatcheryUszo 601: no loop points: parked"), -1) << Lines(run.game);
  EXPECT_NE(Find(run.game, "hatchery push 5 into 2"), -1) << Lines(run.game);
  EXPECT_NE(Find(run.states, "state frame 1 Hatch_egg 201 state 1 -> 10"), -1);
  EXPECT_NE(Find(run.states, "state frame 2 HatcheryHead 101 state 0 -> 1"), -1);
}

}  // namespace hatchery_e2e_test
}  // namespace
