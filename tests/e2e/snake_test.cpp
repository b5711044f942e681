// The trailing bone chain through the program: an eight-bone body whose
// head turns up toward a target while the act lets it swim forward; the
// body, nearly level at first, bends behind the head; two runs agree.
#include <gtest/gtest.h>

#include <string>

#include "e2e/effectdisc.h"

namespace {
namespace snake_test {

using namespace e2e;
using fx::Act;
using fx::Brick;
using fx::ModelBrick;
using fx::Rgb;

namespace {

constexpr int kBones = 8;

std::string AP(const std::string &cls, const std::string &text) { return "      prop " + cls + "." + text + "\n"; }

// A chain of bones one unit apart along -z, each carrying a red quad in its
// own y-z plane (it faces the camera once the body lies across the view).
void SnakeRecords(fx::Records &r) {
  SkeletonBody s;
  s.trans = {Vec3{0, 0, 0}, Vec3{0, 0, 0}};
  const MeshBody mesh = fx::QuadChain(&s.root, kBones, -1.0f, 0.3f, -0.45f, 0.45f, "marker");
  r.Texture("dark", 8, 8, [](int, int) { return Rgb{40, 40, 40}; })
      .Material("dark", "dark")
      .Mesh("backdrop", fx::Quad(-300, -300, 300, 300, 0, "dark"))
      .Texture("red", 8, 8, [](int, int) { return Rgb{220, 0, 0}; })
      .Material("marker", "red")
      .Mesh("snakebody", mesh)
      .Skeleton("snake", s);
}

// The head at (4, 0, 25) looking along +x (the body across the view to the
// left), turning toward a marker up and to the right while swimming.
std::string SnakeWorld() {
  std::string ints;
  for (int i = 0; i < kBones; i++) ints += " " + std::to_string(i);
  std::string model = ModelBrick(41, "snakebody", 0, 0, 0, "VKSkeletonModel", 0x80062,
                                 "    prop VKSkeletonModel.m_idSkel resource SKEL \"snake\" \"\"\n");
  std::string acts = Act("JXTurnToTarget", 43, AP("JXTurnToTarget", "turnrate real 0.08") +
                                                   AP("JXTurnToTarget", "target id 50")) +
                     Act("JXSnakeAct", 42, AP("JXSnakeAct", "gerinc ints" + ints) +
                                               AP("JXSnakeAct", "basespeed real 0.4"));
  std::string head = "  child VKBrick 40\n    flags 0x32\n"
                     "    prop VKBrick.mtx matrix 0 0 -1 0 1 0 1 0 0 4 0 25\n" +
                     acts + model + "  end\n";
  return fx::World(ModelBrick(9, "backdrop", 0, 0, 250) + head + Brick(50, 14, 10, 25, ""));
}

// Mean screen height of the red pixels in the left, the middle and the
// right eighth of their extent.
void Ends(const Png &p, float &left, float &mid, float &right) {
  int x0 = p.width, x1 = -1;
  for (int y = 0; y < p.height; y++)
    for (int x = 0; x < p.width; x++) {
      Rgb c = fx::At(p, x, y);
      if (c.r > 120 && c.g < 60 && c.b < 60) x0 = std::min(x0, x), x1 = std::max(x1, x);
    }
  ASSERT_GT(x1, x0);
  int q = (x1 - x0) / 8, cx = (x0 + x1) / 2;
  double sl = 0, sr = 0, sm = 0;
  int nl = 0, nr = 0, nm = 0;
  for (int y = 0; y < p.height; y++)
    for (int x = x0; x <= x1; x++) {
      Rgb c = fx::At(p, x, y);
      if (!(c.r > 120 && c.g < 60 && c.b < 60)) continue;
      if (x <= x0 + q) sl += y, nl++;
      if (x >= x1 - q) sr += y, nr++;
      if (x >= cx - q / 2 && x <= cx + q / 2) sm += y, nm++;
    }
  left = nl ? (float)(sl / nl) : 0;
  right = nr ? (float)(sr / nr) : 0;
  mid = nm ? (float)(sm / nm) : 0;
}

}  // namespace

TEST(SnakeChain, BodyBendsBehindTheTurningHead) {
  fx::Records r;
  SnakeRecords(r);
  std::vector<uint8_t> level = fx::Level(SnakeWorld(), r);
  auto shots = fx::Shots(fx::Disc("snake", level), {5, 40}, 42);
  auto again = fx::Shots(fx::Disc("snake2", level), {5, 40}, 42);
  float l0 = 0, m0 = 0, r0 = 0, l1 = 0, m1 = 0, r1 = 0;
  Ends(shots[5], l0, m0, r0);
  Ends(shots[40], l1, m1, r1);
  // Early the body lies nearly level; after the turn the head stands well
  // above the tail (screen y grows downward) and the body is bent, not a
  // straight slanted line: its middle sags below the line between its ends.
  EXPECT_LT(l0 - r0, 30.0f) << l0 << " " << r0;
  EXPECT_GT(l1 - r1, 100.0f) << l1 << " " << r1;
  EXPECT_GT(m1 - (l1 + r1) / 2, 3.0f) << l1 << " " << m1 << " " << r1;
  EXPECT_EQ(shots[40].rgba, again[40].rgba);
}

}  // namespace snake_test
}  // namespace
