// Detached flying parts in the running program: a brick of three parts
// broken with the explosion burst, read from the game trace and the picture.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "e2e/effectdisc.h"
#include "e2e/zuvorun.h"

namespace {
namespace detach_test {

using namespace e2e;
using fx::Act;
using fx::Brick;

namespace {

std::string Prop(const std::string &text) { return "      prop QVDetachAct." + text + "\n"; }

// Brick 40 ten units ahead of the camera with three parts (41 to 43); the
// detach act 60 (type 1, life 20, no random spread) runs from the start.
std::string DetachDisc() {
  std::string props = Prop("m_type int 1") + Prop("m_lifespan int 20") + Prop("m_lifespanrnd int 0");
  for (const char *p : {"m_vxrnd", "m_vyrnd", "m_vzrnd", "m_rotxrnd", "m_rotyrnd", "m_rotzrnd", "m_gravity",
                        "m_centerforce"})
    props += Prop(std::string(p) + " real 0");
  std::string parts = Brick(41, -1.5f, 0, 0, "") + Brick(42, 1.5f, 0, 0, "") + Brick(43, 0, 1.5f, 0, "");
  fx::Records r;
  return fx::Disc("detach", fx::Level(fx::World(Brick(40, 0, 0, 10, parts + Act("QVDetachAct", 60, props))), r));
}

}  // namespace

TEST(DetachE2E, EachPartBurstsThenEndsWithTwoPresets) {
  ZuvoRun run;
  auto shots = fx::Shots(DetachDisc(), {3}, 30, &run);
  // (frame, preset) -> count; the frames relative to the first.
  std::map<std::pair<int, int>, int> seen;
  int first = -1;
  for (const std::string &l : Select(run.game, "QVExplosion preset ")) {
    int type = 0, brick = 0, frame = 0;
    if (std::sscanf(l.c_str(), "%d brick %d in frame %d", &type, &brick, &frame) != 3) continue;
    if (first < 0) first = frame;
    seen[{frame - first, type}]++;
  }
  ASSERT_GE(first, 0) << Lines(run.game);
  const std::map<std::pair<int, int>, int> want = {{{0, 0}, 3}, {{1, 2}, 3}, {{2, 3}, 3}, {{19, 0}, 3}, {{19, 14}, 3}};
  EXPECT_EQ(seen, want);
  // The first preset-0 glows fade in at once and out by quarters (1 - 0.75^k
  // transparent after k frames, from their first frame on): each asks its
  // brick to go in its 11th frame, the first past 0.95. (Run-time ids come
  // back, so each brick's first fade-out after its birth counts.)
  std::map<int, int> born, gone;
  for (const std::string &l : run.game) {
    int type = 0, brick = 0, frame = 0;
    if (std::sscanf(l.c_str(), "QVExplosion preset %d brick %d in frame %d", &type, &brick, &frame) == 3 && type == 0 &&
        frame == first && !born.count(brick))
      born[brick] = frame;
    else if (std::sscanf(l.c_str(), "QVExplosion brick %d faded out in frame %d", &brick, &frame) == 2 &&
             born.count(brick) && !gone.count(brick))
      gone[brick] = frame - born[brick];
  }
  ASSERT_EQ(born.size(), 3u);
  for (const auto &[brick, after] : gone) EXPECT_EQ(after, 10) << brick;
  EXPECT_EQ(gone.size(), 3u);
  // Preset 0's centre colour (grey-green) where the middle part is, over
  // the black sea.
  ASSERT_EQ(shots.count(3), 1u);
  const auto at = fx::ScreenOf(0, 1.5f, 10);
  const fx::Rgb c = fx::At(shots[3], at[0], at[1]);
  EXPECT_GT(c.g, c.r) << c.r << " " << c.g << " " << c.b;
  EXPECT_GT(c.g, 20);
}

}  // namespace detach_test
}  // namespace
