// Whirl bubbles on the screen: a bubble system of type 1 under a whirl
// brick streams its bubbles along the brick's axis (a streak to the right
// of the emitter), while a plain system under the same brick keeps them
// where they are born.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "e2e/effectdisc.h"

namespace {
namespace whirl_test {

using namespace e2e;
using fx::Rgb;

namespace {

std::string Prop(const std::string &cls, const std::string &name, const std::string &kind, const std::string &v) {
  return "      prop " + cls + "." + name + " " + kind + " " + v + "\n";
}

// The whirl brick 4 at (0, 0, 40) with the axis (12, 0, 0) and its act 5,
// over the bubble system 6 of the type given: white bubbles that neither
// rise nor slow down.
std::string WhirlWorld(int type) {
  const std::string B = "QVBubble2000";
  const std::string bubbles =
      Prop(B, "m_bubbletype", "int", std::to_string(type)) + Prop(B, "m_bubblestate", "int", "1") +
      Prop(B, "m_gentype", "int", "0") + Prop(B, "m_materialid", "resource", "GMAT \"bubble\" \"\"") +
      Prop(B, "m_size", "real", "0.4") + Prop(B, "m_sizernd", "real", "0") + Prop(B, "m_sizeforcemul", "real", "0") +
      Prop(B, "m_gravity", "real", "0") + Prop(B, "m_slowdown", "real", "1") + Prop(B, "m_turbulence", "real", "0") +
      Prop(B, "m_turbulencernd", "real", "0") + Prop(B, "m_vyrnd", "real", "0") + Prop(B, "m_rate", "real", "1") +
      Prop(B, "m_ratemul", "real", "1") + Prop(B, "m_raternd", "real", "0") + Prop(B, "m_duration", "int", "1000") +
      Prop(B, "m_workingdist", "real", "0") + Prop(B, "m_checkwater", "int", "0");
  return fx::World(
      "  child QVWhirlBrick 4\n    flags 0x32\n    prop VKBrick.mtx at 0 0 40\n"
      "    prop QVWhirlBrick.m_vect vect 12 0 0\n"
      "    act QVWhirlAct 5\n      flags 0x2\n      prop QVWhirlAct.m_whirltype int 0\n"
      "      prop QVWhirlAct.m_maxdist real 1\n      prop QVWhirlAct.m_strength real 0.3\n    end\n"
      "    child QVBubble2000 6\n      flags 0x32\n" +
      bubbles + "    end\n  end\n");
}

// Bright grey pixels: right of the emitter beyond `from` units, and beyond
// one unit above or below its height.
struct Spread {
  int right = 0, far = 0, off = 0, all = 0;
};
Spread SpreadOf(const Png &p, float from) {
  Spread s;
  const auto at = fx::ScreenOf(0, 0, 40), beyond = fx::ScreenOf(from, 0, 40), up = fx::ScreenOf(0, 1.5f, 40);
  const int band = std::abs(up[1] - at[1]);
  for (int y = 0; y < p.height; y++)
    for (int x = 0; x < p.width; x++) {
      const Rgb px = fx::At(p, x, y);
      if (!(px.r > 60 && px.r == px.g && px.g == px.b)) continue;
      s.all++;
      if (x > beyond[0]) s.far++;
      if (x > at[0]) s.right++;
      if (std::abs(y - at[1]) > band) s.off++;
    }
  return s;
}

}  // namespace

TEST(Whirl, TypeOneBubblesStreamAlongTheWhirlBrick) {
  fx::Records r;
  r.Texture("bubble", 8, 8, [](int, int) { return Rgb{255, 255, 255}; }).Material("bubble", "bubble");
  ZuvoRun run;
  auto whirled = fx::Shots(fx::Disc("whirlbubbles", fx::Level(WhirlWorld(1), r)), {60}, 61, &run);
  const Png &p = whirled[60];
  ASSERT_EQ(p.width, 640) << Lines(run.game);
  const Spread s = SpreadOf(p, 6);
  // A streak along the axis: to the right of the emitter, reaching past
  // half the axis, flat in height.
  EXPECT_GT(s.all, 100);
  EXPECT_GT(s.far, 20);
  EXPECT_GT(s.right * 10, s.all * 8);
  EXPECT_EQ(s.off, 0);

  fx::Records r2;
  r2.Texture("bubble", 8, 8, [](int, int) { return Rgb{255, 255, 255}; }).Material("bubble", "bubble");
  auto plain = fx::Shots(fx::Disc("plainbubbles", fx::Level(WhirlWorld(0), r2)), {60}, 61);
  const Spread q = SpreadOf(plain[60], 2);
  EXPECT_GT(q.all, 10);
  EXPECT_EQ(q.far, 0);
}

}  // namespace whirl_test
}  // namespace
