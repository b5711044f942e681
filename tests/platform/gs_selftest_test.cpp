// The GS self-test picture: drawn through DMA, VIF1, GIF and the GS, shown
// by the display, and written as PNG by the gs-selftest program.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "platform/display/display.h"
#include "platform/ee/clock.h"
#include "support/testutil.h"
#include "tools/lib/gs_selftest_scene.h"
#include "tools/lib/gspack.h"
#include "platform/gs/gs.h"

namespace {
namespace gs_selftest_test {

using namespace plat;

namespace {

// The frame keeps 5 bits per component: a probe matches within one step.
void check_probes(const Picture &pic, const char *where) {
  for (const tools::SelftestProbe &p : tools::gs_selftest_probes()) {
    ASSERT_LT(p.x, pic.width);
    ASSERT_LT(p.y, pic.height);
    uint32_t c = pic.at(p.x, p.y);
    int r = c & 0xFF, g = (c >> 8) & 0xFF, b = (c >> 16) & 0xFF;
    EXPECT_LE(std::abs(r - p.r), 8) << where << ": " << p.what;
    EXPECT_LE(std::abs(g - p.g), 8) << where << ": " << p.what;
    EXPECT_LE(std::abs(b - p.b), 8) << where << ": " << p.what;
  }
}

TEST(GsSelftest, ThePictureHasEveryPartWhereItBelongs) {
  clock_init(ClockMode::Virtual);
  tools::gs_selftest_draw();
  const Picture &pic = display_capture();
  EXPECT_EQ(pic.width, 640);
  EXPECT_EQ(pic.height, 512);
  check_probes(pic, "in memory");
}

TEST(GsSelftest, TheProgramWritesThePictureAsPng) {
#ifndef ZUVO_HAVE_PNG
  GTEST_SKIP() << "built without libpng";
#else
  std::string dir = testutil::scratch_dir("gs_selftest");
  std::string out = dir + "/selftest.png";
  testutil::RunResult r = testutil::run(testutil::tool("gs-selftest"), {out});
  ASSERT_EQ(r.status, 0) << r.err;
  Picture pic;
  ASSERT_TRUE(testutil::read_png(out, pic.width, pic.height, pic.rgba));
  EXPECT_EQ(pic.width, 640);
  EXPECT_EQ(pic.height, 512);
  check_probes(pic, "PNG");
  testutil::RunResult bad = testutil::run(testutil::tool("gs-selftest"), {});
  EXPECT_EQ(bad.status, 2);
  testutil::RunResult nowhere = testutil::run(testutil::tool("gs-selftest"), {dir + "/no/such/folder/x.png"});
  EXPECT_EQ(nowhere.status, 1);
#endif
}

TEST(GsPack, HalfSizePackingMatchesTheGsLayouts) {
  // 64 x 64 and 32 x 128 (narrower than a page: the 8-bit buffer width is
  // 2, the 32-bit one 1), 64 x 256 (four pages down) and 256 x 64 (two
  // pages across).
  for (auto [w, h] : {std::pair{64, 64}, {32, 128}, {64, 256}, {256, 64}}) {
    std::vector<uint8_t> t((size_t)w * h);
    for (size_t i = 0; i < t.size(); i++) t[i] = (uint8_t)(i * 13 + (i >> 7));
    std::vector<uint32_t> packed = tools::pack_t8_as_ct32(t.data(), w, h);
    gs_reset();
    uint32_t bw = gs_min_buffer_width(PSMT8, w);
    gs_upload(1024, bw / 2, PSMCT32, 0, 0, w / 2, h / 2, packed.data());
    for (int y = 0; y < h; y++)
      for (int x = 0; x < w; x++) ASSERT_EQ(gs_read_pixel(PSMT8, 1024, bw, x, y), t[(size_t)y * w + x]) << w << ": " << x << "," << y;
  }
}

}  // namespace

}  // namespace gs_selftest_test
}  // namespace
