// The performance meter under the camera draws its bars into the picture:
// the picture differs from the same level without it, and a bar row starts
// at the meter's left edge.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "e2e/effectdisc.h"

namespace {
namespace perfmeter_test {

using namespace e2e;

namespace {

std::string MeterWorld(bool meter) {
  return "general\nworld VKWorld 1\n  flags 0x12\n  child VKCamera 2\n    flags 0x32\n"
         "    prop VKCamera.m_nFOV real 0.6981317\n" +
         std::string(meter ? "    child JQPerformanceMeter 3\n      flags 0x32\n    end\n" : "") + "  end\nend\n";
}

int Differing(const Png &a, const Png &b) {
  int n = 0;
  for (size_t i = 0; i < a.rgba.size() && i < b.rgba.size(); i++)
    if (a.rgba[i] != b.rgba[i]) n++;
  return n;
}

}  // namespace

TEST(PerformanceMeter, DrawsItsBarsInThePicture) {
  fx::Records r1, r2;
  auto with = fx::Shots(fx::Disc("pmeter", fx::Level(MeterWorld(true), r1)), {10}, 12);
  auto without = fx::Shots(fx::Disc("pmeternone", fx::Level(MeterWorld(false), r2)), {10}, 12);
  const Png &a = with[10], &b = without[10];
  ASSERT_EQ(a.width, b.width);
  ASSERT_GT(a.width, 0);
  // At least the first bars and the guide lines: thousands of pixels.
  EXPECT_GT(Differing(a, b), 2000);
  // The whole frame's bar is the lowest row, red, from the left part of the
  // picture to the right of its middle (a frame takes over 33 ms here).
  int reds = 0, right = 0;
  for (int y = a.height * 7 / 8; y < a.height; y++)
    for (int x = 0; x < a.width; x++) {
      fx::Rgb c = fx::At(a, x, y);
      if (c.r > 60 && c.g < 20 && c.b < 20) {
        reds++;
        right = std::max(right, x);
      }
    }
  EXPECT_GT(reds, 1000);
  EXPECT_GT(right, a.width / 2);
}

}  // namespace perfmeter_test
}  // namespace
