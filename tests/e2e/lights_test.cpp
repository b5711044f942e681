// The machine stages' lights and model effects through the program, on
// fixture discs: a grid lit by a baked point light, an electric arc, a
// model fading in; and levels with bad data (an arc of 0 segments, a flash
// light of zero lengths) that still run to their end with one line each.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "e2e/effectdisc.h"

namespace {
namespace lights_test {

using namespace e2e;
using fx::Act;
using fx::Brick;
using fx::ModelBrick;
using fx::Rgb;

namespace {

constexpr int kCX = 320, kCY = 256;  // the screen centre

// An n x n grid of unit squares centred on the view axis, untextured, every
// vertex colour the grey g (0..1).
MeshBody GreyGrid(int n, float g, const std::string &material) {
  MeshBody m = fx::Grid(n, material, -(float)n / 2.0f, -(float)n / 2.0f);
  m.color.assign(m.pos.size(), {g, g, g});
  m.writeColor = true;
  return m;
}

int Sum(Rgb c) { return c.r + c.g + c.b; }

}  // namespace

// A green light 1 in front of the grid's centre (the defaults: red and blue
// -255, green 255) reaching 3: the centre turns green, the corners stay grey.
TEST(MachineLightPictures, ABakedLightColoursTheGridAroundIt) {
  fx::Records r;
  r.Material("flat", "", 0.5f, 0.5f, 0.5f).Mesh("grid", GreyGrid(8, 0.5f, "flat"));
  std::string world = fx::World(ModelBrick(3, "grid", 0, 0, 10, "VKModel", 0x62) +
                                Brick(4, 0, 0, 9,
                                      Act("JQFixLight", 5,
                                          "      prop JQFixLight.maxdist real 3\n"
                                          "      prop JQFixLight.mindist real 0.5\n")));
  auto shots = fx::Shots(fx::Disc("fixlight", fx::Level(world, r)), {4}, 5);
  const Png &p = shots[4];
  ASSERT_EQ(p.width, 640);
  const Rgb centre = fx::At(p, kCX, kCY);
  auto corner = fx::ScreenOf(-3.3f, -2.4f, 10);  // out of reach
  const Rgb grey = fx::At(p, corner[0], corner[1]);
  EXPECT_GT(grey.r, 40);
  EXPECT_NEAR(grey.r, grey.g, 8);
  EXPECT_GT(centre.g, grey.g + 40);
  EXPECT_LT(centre.r, grey.r - 30);
  EXPECT_LT(centre.b, grey.b - 30);
}

// An arc from (-2, 0) to (2, 0) at depth 10 over a black background: drawn
// between its end points (its core bright), nothing beyond them.
TEST(MachineLightPictures, AnElectricArcRunsBetweenItsEnds) {
  fx::Records r;
  std::string world = fx::World(Brick(4, 0, 0, 10,
                                      Act("JQElectr", 5,
                                          "      prop JQElectr.beg vect -2 0 0\n"
                                          "      prop JQElectr.end vect 2 0 0\n"
                                          "      prop JQElectr.segnum int 8\n")));
  auto shots = fx::Shots(fx::Disc("arc", fx::Level(world, r)), {3, 4}, 5);
  for (int f : {3, 4}) {
    const Png &p = shots[f];
    auto column = [&](float x) {
      int lit = 0, from = fx::ScreenOf(0, 1.5f, 10)[1], to = fx::ScreenOf(0, -1.5f, 10)[1];
      const int sx = fx::ScreenOf(x, 0, 10)[0];
      for (int y = std::min(from, to); y <= std::max(from, to); y++) lit += Sum(fx::At(p, sx, y)) > 60;
      return lit;
    };
    EXPECT_GT(column(-1.9f), 0) << f;
    EXPECT_GT(column(0.0f), 0) << f;
    EXPECT_GT(column(1.9f), 0) << f;
    EXPECT_EQ(column(-2.3f), 0) << f;
    EXPECT_EQ(column(2.3f), 0) << f;
  }
}

// A white square fading in over 30 frames (the defaults): dark at first,
// brighter halfway, full at the end.
TEST(MachineLightPictures, AModelFadesIn) {
  fx::Records r;
  r.Material("flat", "", 0.5f, 0.5f, 0.5f).Mesh("grid", GreyGrid(2, 1.0f, "flat"));
  std::string world =
      fx::World(ModelBrick(3, "grid", 0, 0, 10, "VKModel", 0x62, Act("JQFadeModel", 5)));
  auto shots = fx::Shots(fx::Disc("fade", fx::Level(world, r)), {3, 17, 40}, 41);
  const int early = Sum(fx::At(shots[3], kCX, kCY));
  const int half = Sum(fx::At(shots[17], kCX, kCY));
  const int full = Sum(fx::At(shots[40], kCX, kCY));
  EXPECT_LT(early, half);
  EXPECT_LT(half, full);
  EXPECT_GT(full, 300);
}

// An arc of 0 segments and a flash light whose four lengths are 0: one
// line each, and the level runs to its end.
TEST(MachineLightPictures, BadDataRunsToTheEnd) {
  fx::Records r;
  std::string world = fx::World(
      Brick(4, 0, 0, 10,
            Act("JQElectr", 5,
                "      prop JQElectr.beg vect -2 0 0\n"
                "      prop JQElectr.end vect 2 0 0\n"
                "      prop JQElectr.segnum int 0\n")) +
      Brick(6, 0, 0, 10,
            Act("JQFixLight", 7) + Act("JQFlashLight", 8,
                                       "      prop JQFlashLight.downt int 0\n"
                                       "      prop JQFlashLight.riset int 0\n"
                                       "      prop JQFlashLight.upt int 0\n"
                                       "      prop JQFlashLight.fallt int 0\n")));
  ZuvoRun run = RunZuvo(fx::Disc("baddata", fx::Level(world, r)), {}, 30);
  EXPECT_EQ(run.result.status, 0) << run.result.err;
  EXPECT_EQ(Select(run.game, "JQElectr 5: segnum below 1").size(), 1u) << Lines(run.game);
  EXPECT_EQ(Select(run.game, "JQFlashLight 8: all phase lengths 0").size(), 1u) << Lines(run.game);
}

}  // namespace lights_test
}  // namespace
