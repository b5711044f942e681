// The renderer through the program, checked on its screenshots: the loading
// picture and progress bar drawn from the vertical blank while a large level
// loads, the cleared picture of the running level, and the pace of flips.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "e2e/zuvorun.h"
#include "tools/lib/chunkwriter.h"
#include "tools/lib/discwriter.h"
#include "tools/lib/levelchunks.h"
#include "tools/lib/templatewriter.h"

namespace {
namespace picture_test {

using namespace e2e;

namespace {

const char kConfig[] =
    "#start\n"
    "boot\n"
    "#loader\n"
    "boot\n"
    "#levels\n"
    "Boot level:boot\n"
    "Slow level:slow\n";

// The loader level asks for the slow one in its third frame.
const char kBoot[] =
    "level boot\n"
    "general\n"
    "world VKWorld 1\n"
    "  flags 0x12\n"
    "  act VKWait 2\n"
    "    flags 0x2\n"
    "    prop VKWait.m_FlyBack int 2\n"
    "    prop VKWait.m_OnEnd id 3\n"
    "  end\n"
    "  act VKLoad 3\n"
    "    prop VKLoad.m_FileName text \"slow\"\n"
    "  end\n"
    "end\n";

// The loading picture: 512 x 256 16-bit texels (5 bits a component, red
// lowest) after a 16-byte header whose first word is not 1024, in four
// quadrants of their own colour.
struct Rgb {
  int r, g, b;
};
const Rgb kQuadrant[4] = {{31, 0, 0}, {0, 31, 0}, {0, 0, 31}, {16, 8, 24}};  // TL, TR, BL, BR (5 bits)

std::vector<uint8_t> LoadingPicture() {
  std::vector<uint8_t> p(16 + 512 * 256 * 2, 0);
  for (int y = 0; y < 256; y++)
    for (int x = 0; x < 512; x++) {
      const Rgb &c = kQuadrant[(y >= 128 ? 2 : 0) + (x >= 256 ? 1 : 0)];
      uint16_t v = (uint16_t)(c.r | c.g << 5 | c.b << 10 | 0x8000);
      size_t at = 16 + ((size_t)y * 512 + x) * 2;
      p[at] = (uint8_t)v;
      p[at + 1] = (uint8_t)(v >> 8);
    }
  return p;
}

// A level that takes its time to load: the loading picture, then filler
// the loader skips, then a world of one brick.
constexpr size_t kFiller = 8u << 20;
std::vector<uint8_t> SlowLevel() {
  VKClassTable classes;
  ChunkWriter trees;
  TemplateWriter t{trees, classes};
  t.brick("BRTR", "VKWorld", 1).prop("VKBrick", "m_nFlags").i32(0x12).body().end();
  ChunkWriter w;
  w.header("VKED", 2, 1, 12, 1);
  classes.write(w);
  levelchunks::general(w);
  levelchunks::loading_screen(w, LoadingPicture());
  std::vector<uint8_t> filler(kFiller, 0x5A);
  w.begin("FILL").raw(filler.data(), filler.size()).end();
  w.raw(trees.bytes().data(), trees.bytes().size());
  return w.bytes();
}

std::string SlowDisc() {
  std::string dir = MakeDisc("slow", kConfig, kBoot);
  DiscWriter(dir).level("slow", SlowLevel());
  return dir;
}

// Colour components of a picture word.
Rgb Pixel(const Png &p, int x, int y) {
  uint32_t c = p.at(x, y);
  return {(int)(c & 0xFF), (int)(c >> 8 & 0xFF), (int)(c >> 16 & 0xFF)};
}

// The frame buffer keeps 5 bits a component, dithered: a pixel matches an
// 8-bit colour within one 5-bit step of the colour as stored.
::testing::AssertionResult Near(const Png &p, int x, int y, Rgb want) {
  Rgb got = Pixel(p, x, y);
  auto off = [](int g, int w) { return std::abs(g - (w & 0xF8)) > 8; };
  if (off(got.r, want.r) || off(got.g, want.g) || off(got.b, want.b))
    return ::testing::AssertionFailure() << "pixel (" << x << ", " << y << ") is (" << got.r << ", " << got.g << ", "
                                         << got.b << "), expected (" << want.r << ", " << want.g << ", " << want.b
                                         << ")";
  return ::testing::AssertionSuccess();
}

Rgb Eight(Rgb c5) { return {c5.r << 3, c5.g << 3, c5.b << 3}; }

// The progress bar on a 640 x 512 screen: from x 80 to 560 on its top line
// 468 and 8 pixels further left on its bottom line 484.
constexpr int kBarLeft = 80, kBarRight = 560, kBarTop = 468, kBarBottom = 484, kBarRow = 476;

// The fill end of the bar: where the black cover of the unfilled part
// begins on the bar's middle row (sheared 4 pixels left there); the right
// end when the bar is full.
int FillEnd(const Png &p) {
  for (int x = kBarLeft; x < kBarRight; x++) {
    Rgb c = Pixel(p, x, kBarRow);
    if (c.r == 0 && c.g == 0 && c.b == 0) return x + 4;
  }
  return kBarRight;
}

// The bar's colour at a point: dark blue on its slanted left edge to light
// cyan on its right edge, across the bar's 488-pixel width.
Rgb BarColour(int x, int y) {
  float slant = 8.0f * (float)(kBarBottom - y) / (float)(kBarBottom - kBarTop);
  float u = ((float)x + 0.5f - (float)(kBarLeft - 8) - slant) / 488.0f;
  auto mix = [u](int a, int b) { return (int)((float)a + (float)(b - a) * u); };
  return {mix(0, 152), mix(0, 255), mix(50, 255)};
}

// The vertical blanks at which the display was flipped (DISPFB1 written).
std::vector<int64_t> FlipBlanks(const ZuvoRun &r, int from = 0, int to = -1) {
  std::vector<int64_t> blank = BlankOfLines(r), out;
  if (to < 0) to = (int)r.lines.size();
  for (int i = from; i < to; i++)
    if (r.lines[i].rfind("gs: priv 0070 ", 0) == 0) out.push_back(blank[i]);
  return out;
}

}  // namespace

// While the level loads (at the drive's pace in virtual time), the blank
// shows the loading picture, once 1.5 s have passed, with a bar that fills
// as the file is read; the level's own frames then show its cleared picture.
TEST(Picture, LoadingScreenAndProgressBarThenTheClearedLevel) {
#ifndef ZUVO_HAVE_PNG
  GTEST_SKIP() << "built without libpng";
#endif
  std::string disc = SlowDisc();
  // The blanks of the load, from the trace of a first run.
  ZuvoRun probe = RunZuvo(disc, {}, 8, testutil::zuvo_bin());
  ASSERT_EQ(probe.result.status, 0) << probe.result.out << probe.result.err;
  std::vector<int64_t> blank = BlankOfLines(probe);
  int open = Find(probe.lines, "io: open cdrom:\\ROVEROZU\\DATA\\SLOW.VKE;1");
  int start = Find(probe.lines, "game: start slow.VKE");
  ASSERT_GE(open, 0);
  ASSERT_GT(start, open);
  int64_t first = blank[open], last = blank[start];
  // 8 MB at the drive's 4 MB/s: about two seconds of 50 blanks each.
  EXPECT_NEAR((double)(last - first), 104.0, 4.0) << first << " " << last;

  std::string shots = disc + "/shots/new";  // created by the program
  int64_t early = first + 50, middle = first + 85;
  ZuvoRun r = RunZuvo(disc,
                      {"--shot-dir", shots, "--shot-blanks",
                       std::to_string(early) + "," + std::to_string(middle) + "," + std::to_string(last - 1),
                       "--shot-frames", "7"},
                      8, testutil::zuvo_bin());
  ASSERT_EQ(r.result.status, 0) << r.result.out << r.result.err;
  auto shot = [&](const char *kind, int64_t n) {
    char name[48];
    std::snprintf(name, sizeof name, "%s%06lld.png", kind, (long long)n);
    Png p;
    EXPECT_TRUE(ReadPng(shots + "/" + name, p)) << name;
    EXPECT_EQ(p.width, 640);
    EXPECT_EQ(p.height, 512);
    return p;
  };
  Png before = shot("blank", early), mid = shot("blank", middle), end = shot("blank", last - 1);
  Png running = shot("frame", 7);
  ASSERT_EQ(before.width, 640);
  ASSERT_EQ(mid.width, 640);
  ASSERT_EQ(end.width, 640);
  ASSERT_EQ(running.width, 640);

  // One second in: still the last picture of the loader level.
  for (auto [x, y] : {std::pair{320, 200}, {100, 476}})
    EXPECT_TRUE(Near(before, x, y, {0, 0, 0}));

  // The picture: 640 x 336, its top at (512 - 336) / 2 - 20 = 68; each
  // quadrant shows its texel colour.
  for (const Png *p : {&mid, &end}) {
    EXPECT_TRUE(Near(*p, 160, 152, Eight(kQuadrant[0])));
    EXPECT_TRUE(Near(*p, 480, 152, Eight(kQuadrant[1])));
    EXPECT_TRUE(Near(*p, 160, 320, Eight(kQuadrant[2])));
    EXPECT_TRUE(Near(*p, 480, 320, Eight(kQuadrant[3])));
    EXPECT_TRUE(Near(*p, 320, 40, {0, 0, 0}));   // above the picture
    EXPECT_TRUE(Near(*p, 320, 430, {0, 0, 0}));  // below it
    // The bar: its gradient near the left end, the grey shadow under it and
    // the black cover right of the fill end.
    for (int x : {100, 200})
      EXPECT_TRUE(Near(*p, x, kBarRow, BarColour(x, kBarRow)));
    EXPECT_TRUE(Near(*p, 300, kBarBottom + 1, {111, 111, 111}));
    EXPECT_TRUE(Near(*p, 300, kBarTop - 2, {111, 111, 111}));
    int fill = FillEnd(*p);
    if (fill < kBarRight - 12) {
      EXPECT_TRUE(Near(*p, fill + 8, kBarRow, {0, 0, 0}));
    }
    EXPECT_TRUE(Near(*p, fill - 12, kBarRow, BarColour(fill - 12, kBarRow)));
  }
  // The bar follows the reading: at 4 MB/s the file is read up to about the
  // blank before the shot; the reader's progress (where its caller has got
  // to) trails that by up to two 512 KB blocks: the one being read and the
  // one taken just before.
  const double size = (double)(kFiller + 16 + 512 * 256 * 2);
  for (auto [p, at] : {std::pair{&mid, middle}, {&end, last - 1}}) {
    double read = (double)(at - 1 - first) / 50.0 * 4000000.0;
    double low = (read - 2 * 524288.0 - 80000.0) / size, high = read / size;
    double fill = (double)(FillEnd(*p) - kBarLeft) / (kBarRight - kBarLeft);
    EXPECT_GE(fill, low - 0.01) << "blank " << at;
    EXPECT_LE(fill, std::min(high, 1.0) + 0.01) << "blank " << at;
  }
  EXPECT_GT(FillEnd(end), FillEnd(mid));

  // During the load the loader level's last frame is flipped in; 1.5 s
  // into the load (at the reader's next 512 KB block, up to 7 blanks later)
  // the loading screen starts, flipped at every blank (the game is not
  // running), up to the end of the load.
  std::vector<int64_t> loading = FlipBlanks(r, Find(r.lines, "io: open cdrom:\\ROVEROZU\\DATA\\SLOW.VKE;1"),
                                            Find(r.lines, "game: start slow.VKE"));
  ASSERT_GE(loading.size(), 10u);
  EXPECT_LE(loading[0], first + 2);
  EXPECT_GE(loading[1], first + 75 + 1) << "the first flip of the loading screen";
  EXPECT_LE(loading[1], first + 75 + 8) << "the first flip of the loading screen";
  for (size_t i = 2; i < loading.size(); i++) EXPECT_EQ(loading[i], loading[i - 1] + 1) << i;
  EXPECT_EQ(loading.back(), last);

  // The running level: the whole picture cleared to black.
  int lit = 0;
  for (uint32_t c : running.rgba) lit += (c & 0xFFFFFF) != 0;
  EXPECT_EQ(lit, 0);
}

// --video sets the mode the display is set up in: the graphics chip is
// reset for PAL or NTSC and the picture is 640 x 512 or 640 x 448.
TEST(Picture, TheVideoOptionSetsTheDisplayMode) {
  std::string disc = MakeDisc("video", kConfig,
                              "level boot\n"
                              "general\n"
                              "world VKWorld 1\n"
                              "  flags 0x12\n"
                              "end\n");
  struct Case {
    const char *video, *mode;
    int height;
  } cases[] = {{"pal", "PAL", 512}, {"ntsc", "NTSC", 448}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.video);
    std::string shots = disc + "/shots_" + c.video;
    ZuvoRun r = RunZuvo(disc, {"--video", c.video, "--shot-dir", shots, "--shot-frames", "3"}, 5,
                        testutil::zuvo_bin());
    ASSERT_EQ(r.result.status, 0) << r.result.out << r.result.err;
    int reset = Find(r.lines, "gs: reset ");
    ASSERT_GE(reset, 0);
    EXPECT_EQ(r.lines[reset].rfind(std::string("gs: reset ") + c.mode + " interlaced", 0), 0u) << r.lines[reset];
#ifdef ZUVO_HAVE_PNG
    Png p;
    ASSERT_TRUE(ReadPng(shots + "/frame000003.png", p));
    EXPECT_EQ(p.width, 640);
    EXPECT_EQ(p.height, c.height);
#endif
  }
}

// A level whose frames take no time at all: ten frames give nine flips
// (the tenth frame is still waiting when the run ends), each on the second
// blank after the one before, in PAL and NTSC alike.
TEST(Picture, FramesFlipOnEverySecondBlank) {
  std::string disc = MakeDisc("pace", kConfig,
                              "level boot\n"
                              "general\n"
                              "world VKWorld 1\n"
                              "  flags 0x12\n"
                              "end\n");
  for (const char *video : {"pal", "ntsc"}) {
    SCOPED_TRACE(video);
    ZuvoRun r = RunZuvo(disc, {"--video", video}, 10, testutil::zuvo_bin());
    ASSERT_EQ(r.result.status, 0) << r.result.out << r.result.err;
    std::vector<int64_t> flips = FlipBlanks(r);
    EXPECT_EQ(flips, (std::vector<int64_t>{1, 3, 5, 7, 9, 11, 13, 15, 17}));
  }
}

}  // namespace picture_test
}  // namespace
