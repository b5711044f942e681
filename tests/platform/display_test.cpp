// The display: vertical blanks, the picture of the two read circuits, PMODE
// merging and fading, PNG screenshots.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "platform/display/display.h"
#include "platform/ee/clock.h"
#include "platform/ee/intc.h"
#include "platform/ee/launcher.h"
#include "platform/ee/simd.h"
#include "platform/ee/trace.h"
#include "platform/gs/gs.h"
#include "platform/gs/gslib.h"
#include "support/testutil.h"

#ifdef ZUVO_HAVE_SDL2
#include <SDL.h>
#endif

namespace {
namespace display_test {

using namespace plat;

namespace {

int g_calls = 0;
int count_vblank(int) { return ++g_calls; }

void start(bool pal) {
  clock_init(ClockMode::Virtual);
  intc_reset();
  sceGsResetGraph(GS_INIT_RESET, GS_INTERLACE, pal ? GS_PAL : GS_NTSC, GS_FIELD);
}

TEST(Display, VerticalBlanksRunAtTheVideoRateAndCallTheCallback) {
  for (bool pal : {true, false}) {
    start(pal);
    g_calls = 0;
    EXPECT_EQ(sceGsSyncVCallback(count_vblank), nullptr);
    advance(pal ? kNanosPerSecond : 1001000000ull);
    EXPECT_EQ(g_calls, pal ? 50 : 60);
    EXPECT_EQ(display_vblank_count(), pal ? 50u : 60u);
    EXPECT_EQ(sceGsSyncVCallback(nullptr), count_vblank);
    advance(kNanosPerSecond / 10);
    EXPECT_EQ(g_calls, pal ? 50 : 60) << "removed";
  }
}

TEST(Display, CsrShowsTheBlankAndTheField) {
  start(true);
  uint64_t f0 = gs_priv_read(GS_CSR) & GS_CSR_FIELD;
  wait_next_event();
  uint64_t csr = gs_priv_read(GS_CSR);
  EXPECT_TRUE(csr & GS_CSR_VSINT);
  EXPECT_NE(csr & GS_CSR_FIELD, f0);
  gs_priv_write(GS_CSR, GS_CSR_VSINT);
  EXPECT_FALSE(gs_priv_read(GS_CSR) & GS_CSR_VSINT);
}

// A 640 x 512 16-bit buffer at page 0 whose line y has colour line(y).
uint32_t line16(int y) { return (y & 1) ? 0x7C00u : 0x001Fu; }  // odd lines blue, even red
void fill_lines() {
  for (int y = 0; y < 512; y++)
    for (int x = 0; x < 640; x++) gs_write_pixel(PSMCT16S, 0, 10, x, y, line16(y));
}

void show(uint64_t pmode, uint32_t dby2) {
  sceGsDispEnv d;
  sceGsSetDefDispEnv(&d, PSMCT16S, 640, 512, 0, 0);
  gs_priv_write(GS_PMODE, pmode);
  gs_priv_write(GS_DISPFB1, d.dispfb);
  gs_priv_write(GS_DISPLAY1, d.display);
  // Circuit 2: the same buffer, dby2 lines lower, one line less, 2 units right.
  gs_priv_write(GS_DISPFB2, d.dispfb | ((uint64_t)dby2 << 43));
  gs_priv_write(GS_DISPLAY2, d.display + 2 - (dby2 ? (1ull << 44) : 0));
  gs_priv_write(GS_BGCOLOR, gs_bgcolor(0, 0, 0));
}

TEST(Display, TheTwoReadCircuitsMergeByAlp) {
  start(true);
  fill_lines();
  show(gs_pmode(1, 1, 0, 0, 0, 128), 1);
  const Picture &p = display_capture();
  ASSERT_EQ(p.width, 640);
  ASSERT_EQ(p.height, 512);
  // Line 0: red from circuit 1, blue from line 1 through circuit 2: half each.
  uint32_t c = p.at(100, 0);
  EXPECT_EQ(c & 0xFF, (248u * 128 + 127) / 255);
  EXPECT_EQ((c >> 16) & 0xFF, (248u * 127 + 127) / 255);
  // The last line has nothing under it in circuit 2: the background shows.
  EXPECT_EQ(p.at(0, 511) & 0xFF0000, ((248u * 127 + 127) / 255) << 16);
  // Only circuit 2: its own picture.
  show(gs_pmode(0, 1, 0, 0, 0, 0), 0);
  EXPECT_EQ(display_capture().at(5, 0), 0xFF0000F8u);
}

TEST(Display, FadeThroughPmodeAlpAgainstTheBackground) {
  start(true);
  for (int y = 0; y < 512; y++)
    for (int x = 0; x < 640; x++) gs_write_pixel(PSMCT16S, 0, 10, x, y, 0x7FFF);
  for (uint32_t alp : {255u, 192u, 128u, 64u, 16u, 0u}) {
    show(gs_pmode(1, 1, 0, 0, 1, alp), 1);  // SLBG: blend with BGCOLOR (black)
    uint32_t c = display_capture().at(320, 256);
    EXPECT_EQ(c, 0xFF000000u | 0x010101u * ((248 * alp + 127) / 255)) << alp;
  }
  show(gs_pmode(1, 1, 0, 0, 1, 128), 1);
  gs_priv_write(GS_BGCOLOR, gs_bgcolor(255, 0, 0));
  EXPECT_EQ(display_capture().at(0, 0) & 0xFF, (248u * 128 + 255 * 127 + 127) / 255);
}

TEST(Display, ShotFramesAreWrittenAsPngAtTheBlank) {
#ifndef ZUVO_HAVE_PNG
  GTEST_SKIP() << "built without libpng";
#endif
  std::string dir = testutil::scratch_dir("display_shots");
  plat_options().shot_dir = dir;
  plat_options().shot_frames = {0, 2};
  start(true);
  fill_lines();
  show(gs_pmode(1, 0, 0, 0, 0, 255), 0);
  wait_next_event();
  std::string first = display_shot_path(0);
  EXPECT_EQ(first, dir + "/frame000000.png");
  ASSERT_TRUE(testutil::file_exists(first));
  EXPECT_FALSE(testutil::file_exists(display_shot_path(2)));
  frame_end();
  frame_end();
  wait_next_event();
  EXPECT_TRUE(testutil::file_exists(display_shot_path(2)));
  std::vector<unsigned char> png = testutil::read_file(first);
  ASSERT_GT(png.size(), 24u);
  EXPECT_EQ(png[1], 'P');
  EXPECT_EQ((png[16] << 24 | png[17] << 16 | png[18] << 8 | png[19]), 640);
  EXPECT_EQ((png[20] << 24 | png[21] << 16 | png[22] << 8 | png[23]), 512);
}

// Blank shots count the vertical blanks from start-up, across restarts of
// the display, into a --shot-dir folder that the first shot creates; every
// blank is on the trace with that number.
TEST(Display, ShotBlanksCountFromStartUpIntoANewFolder) {
#ifndef ZUVO_HAVE_PNG
  GTEST_SKIP() << "built without libpng";
#endif
  std::string dir = testutil::scratch_dir("display_blanks") + "/new/shots";
  // Blanks count from the program's start-up; earlier tests in this process
  // may have run some already.
  const uint64_t base = display_vblank_total();
  auto numbered = [](const char *format, uint64_t n) {
    char text[64];
    std::snprintf(text, sizeof text, format, (unsigned long long)n);
    return std::string(text);
  };
  plat_options().shot_dir = dir;
  plat_options().shot_blanks = {(int64_t)base + 2, (int64_t)base + 5};
  start(true);
  trace_capture(true);
  advance(kNanosPerSecond / 50 * 3);
  EXPECT_EQ(display_blank_shot_path(base + 2), dir + numbered("/blank%06llu.png", base + 2));
  EXPECT_TRUE(testutil::file_exists(display_blank_shot_path(base + 2)));
  EXPECT_FALSE(testutil::file_exists(display_blank_shot_path(base + 3)));
  display_start(true);  // a video-mode change restarts the blanks
  advance(kNanosPerSecond / 50 * 2);
  EXPECT_EQ(display_vblank_count(), 2u);
  EXPECT_EQ(display_vblank_total(), base + 5);
  EXPECT_TRUE(testutil::file_exists(display_blank_shot_path(base + 5)));
  std::string t = trace_take();
  EXPECT_NE(t.find(numbered("display: vblank %llu\n", base + 1)), std::string::npos) << t;
  EXPECT_NE(t.find(numbered("display: vblank %llu\n", base + 5)), std::string::npos) << t;
  plat_options().shot_blanks.clear();
}

// --draw-ahead N: the graphics model draws in the frames from N before each
// --shot-frames picture up to it, and from N blanks before each
// --shot-blanks picture up to it; in no others.
TEST(Display, AheadOfPicturesOnlyTheFramesAndBlanksBeforeThemDraw) {
  start(true);
  PlatformOptions &o = plat_options();
  o.shot_frames = {20, 26};
  frames_reset();
  EXPECT_TRUE(draws_now()) << "every frame draws without --draw-ahead";
  o.draw_ahead = 3;
  std::string drawn;
  for (int f = 0; f <= 30; f++) {
    ASSERT_EQ(frame_count(), f);
    drawn += draws_now() ? '#' : '.';
    frame_end();
  }
  // Frames 17 to 20 and 23 to 26.
  EXPECT_EQ(drawn, ".................####..####....");
  o.draw_ahead = 0;
  frames_reset();
  drawn.clear();
  for (int f = 0; f <= 27; f++, frame_end()) drawn += draws_now() ? '#' : '.';
  EXPECT_EQ(drawn, "....................#.....#.");

  // Blanks count from the start-up (earlier tests may have run some); the
  // frame stays at 0, before every frame's window.
  frames_reset();
  o.shot_frames = {40};
  const int64_t base = (int64_t)display_vblank_total();
  o.shot_blanks = {base + 6};
  o.draw_ahead = 2;
  drawn.clear();
  for (int b = 0; b <= 8; b++) {
    ASSERT_EQ((int64_t)display_vblank_total(), base + b);
    drawn += draws_now() ? '#' : '.';
    advance(kNanosPerSecond / 50);
  }
  EXPECT_EQ(drawn, "....###..");
  // --no-draw draws nothing, whatever else is asked.
  o.no_draw = true;
  frames_reset();
  for (int f = 0; f <= 41; f++, frame_end()) ASSERT_FALSE(draws_now()) << f;
  o.no_draw = false;
  o.shot_frames.clear();
  o.shot_blanks.clear();
  frames_reset();
}

// The row-at-a-time merge against the reference: random memory, random
// read circuits (formats, bases, widths, offsets, magnification, areas) and
// PMODE settings give the same picture both ways.
TEST(Display, MergeMatchesTheReferenceOverRandomCircuits) {
  start(true);
  uint64_t s = 88172645463325252ull;
  auto next = [&s] {
    s ^= s << 13;
    s ^= s >> 7;
    s ^= s << 17;
    return (uint32_t)(s >> 16);
  };
  uint8_t *m = gs_mem();
  for (uint32_t i = 0; i < kGsMemBytes; i++) m[i] = (uint8_t)next();
  const uint32_t formats[] = {PSMCT32, PSMCT24, PSMCT16, PSMCT16S, PSMT8, 0x1F};
  for (int k = 0; k < 60; k++) {
    gs_priv_write(GS_PMODE, gs_pmode(next() % 4 != 0, next() % 2, next() % 2, 0, next() % 4 == 0, next() & 0xFF));
    gs_priv_write(GS_BGCOLOR, gs_bgcolor(next(), next(), next()));
    for (int c = 0; c < 2; c++) {
      uint32_t psm = next() % 3 == 0 ? formats[next() % 6] : (next() % 2 ? PSMCT32 : PSMCT16S);
      gs_priv_write(c ? GS_DISPFB2 : GS_DISPFB1,
                    gs_dispfb(next() % 512, 1 + next() % 12, psm, next() % 80, next() % 80));
      gs_priv_write(c ? GS_DISPLAY2 : GS_DISPLAY1,
                    gs_display(600 + next() % 80, 30 + next() % 20, next() % 4, next() % 2, 100 + next() % 2600,
                               50 + next() % 520));
    }
    display_set_reference(true);
    Picture want = display_capture();
    display_set_reference(false);
    // With and without the AVX2 loops (where the processor has them).
    for (bool avx2 : {true, false}) {
      simd_allow_avx2(avx2);
      Picture got = display_capture();
      ASSERT_EQ(want.width, got.width) << k;
      ASSERT_EQ(want.height, got.height) << k;
      ASSERT_TRUE(want.rgba == got.rgba) << "case " << k << ", avx2 " << avx2;
    }
    simd_allow_avx2(true);
  }
}

#ifdef ZUVO_HAVE_SDL2
// In a window (SDL's dummy video driver, in a child process so that the
// window stays there): pressing Escape or closing the window ends the run
// after its frame; the controller's keys and a key let go do not.
TEST(DisplayDeathTest, EscapeOrClosingTheWindowEndsTheRun) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const struct {
    const char *what;
    uint32_t type;
    SDL_Scancode key;
    bool ends;
  } cases[] = {
      {"Escape pressed", SDL_KEYDOWN, SDL_SCANCODE_ESCAPE, true},
      {"Escape let go", SDL_KEYUP, SDL_SCANCODE_ESCAPE, false},
      {"cross (X) pressed", SDL_KEYDOWN, SDL_SCANCODE_X, false},
      {"start (Return) pressed", SDL_KEYDOWN, SDL_SCANCODE_RETURN, false},
      {"the window closed", SDL_QUIT, SDL_SCANCODE_UNKNOWN, true},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EXIT(
        {
          setenv("SDL_VIDEODRIVER", "dummy", 1);
          setenv("DISPLAY", ":zuvo-test", 0);
          start(true);
          frames_reset();
          plat_options().headless = false;
          display_start(true);
          SDL_Event e{};
          e.type = c.type;
          if (c.type != SDL_QUIT) e.key.keysym.scancode = c.key;
          SDL_PushEvent(&e);
          pump();
          std::_Exit(frame_end() ? 0 : 1);
        },
        ::testing::ExitedWithCode(c.ends ? 0 : 1), "");
  }
}
#endif

}  // namespace

}  // namespace display_test
}  // namespace
