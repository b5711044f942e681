// The console renderer's display side: video modes and the GS memory map,
// the display and draw records, flips at most every second vertical blank,
// the fade, the letterbox, the display offset, the loading screen and the
// time-out.
#include <gtest/gtest.h>

#include <cstring>
#include <utility>
#include <vector>

#include "PS2/ps2ren.h"
#include "PS2/seams.h"
#include "VK/vkalloc.h"
#include "VK/vkfile.h"
#include "VK/vkfog.h"
#include "VK/vkgame.h"
#include "VK/vkobjwiz.h"
#include "VK/vkviewport.h"
#include "platform/ee/clock.h"
#include "ps2ren_fixture.h"
#include "support/debug_exit.h"
#include "support/testhost.h"

namespace {
namespace ps2ren_test {

using namespace plat;
using namespace rentest;

namespace {

// Frame starts that wait for the flip of each frame; returns the vertical
// blank of every flip.
std::vector<uint64_t> flips_of(PS2RenderSystem &rs, int frames) {
  std::vector<uint64_t> at;
  for (int i = 0; i < frames; i++) {
    int before = frame;
    render_frame(rs);
    while (frame == before) wait_next_event();
    at.push_back(display_vblank_count());
  }
  return at;
}

}  // namespace

TEST(Ps2RenDisplay, VideoModesAndTheMemoryMap) {
  struct Case {
    bool pal;
    int zbuf32, hr;
    int h, x0, y0, fb1, z, vramtop, psm, zpsm;
    float zmax;
  } cases[] = {
      {true, 1, 1, 512, 1728, 1792, 80, 160, 352, PSMCT16S, PSMZ24, 16777215.0f},
      {false, 1, 1, 448, 1728, 1824, 70, 140, 288, PSMCT16S, PSMZ24, 16777215.0f},
      {true, 0, 1, 512, 1728, 1792, 80, 160, 256, PSMCT16, PSMZ16, 65535.0f},
      {true, 1, 0, 256, 1728, 1920, 40, 80, 192, PSMCT16S, PSMZ24, 16777215.0f},
  };
  // The depth and resolution settings are given back at the end.
  struct Keep {
    int zbuf32 = ZBUF32, hr = HR;
    ~Keep() { ZBUF32 = zbuf32, HR = hr; }
  } keep;
  for (const Case &c : cases) {
    PAL = NEXT_MODE = c.pal;
    ZBUF32 = c.zbuf32;
    HR = c.hr;
    PS2RenderSystem &rs = start(c.pal);
    SCOPED_TRACE(testing::Message() << "pal " << c.pal << " zbuf32 " << c.zbuf32 << " hr " << c.hr);
    EXPECT_EQ(SCREEN_X, 640);
    EXPECT_EQ(SCREEN_Y, c.h);
    EXPECT_EQ(X_OFFSET, c.x0);
    EXPECT_EQ(Y_OFFSET, c.y0);
    EXPECT_EQ(ZMAX, c.zmax);
    EXPECT_EQ(VRAMTOP, c.vramtop);
    EXPECT_EQ(FONT_ADDRESS, c.vramtop * 32);
    EXPECT_EQ(pAAbuff->dispFBP0, 0);
    EXPECT_EQ(pAAbuff->dispFBP1, c.fb1);
    EXPECT_EQ(pAAbuff->zFBP, c.z);
    EXPECT_EQ(ZBuffBPtr, c.z);
    EXPECT_EQ(ZBuffPSM, c.zpsm & 0xF);
    EXPECT_EQ(pAAbuff->drawPSM, c.psm);
    EXPECT_EQ(rs.m_ScrWidth, 640);
    EXPECT_EQ(rs.m_ScrHeight, c.h);
    EXPECT_EQ(rs.m_ScreenYper2, c.h / 2);
    EXPECT_EQ(display_pal(), c.pal);
    // Draw records: frame pages, z page and format, 14 loops carrying the clear.
    EXPECT_EQ(pAAbuff->drawSmall1.frame1 & 0x1FF, (uint64_t)c.fb1);
    EXPECT_EQ(pAAbuff->drawSmall0_2.frame2 & 0x1FF, 0u);
    EXPECT_EQ(pAAbuff->drawSmall1_2.zbuf2, gs_zbuf(c.z, c.zpsm & 0xF, 0));
    EXPECT_EQ(pAAbuff->drawSmall0.test1, gs_test(0, 0, 0, 0, 0, 0, 1, 3)) << "depth test greater";
    EXPECT_EQ(pAAbuff->clearSmall1.xyz2b, gs_xyz((c.x0 + 640) << 4, (c.y0 + c.h) << 4, 0));
    // The texture memory starts above the buffers.
    EXPECT_EQ(rs.tm_root->taddr, c.vramtop * 32);
    EXPECT_EQ(rs.tm_root->size, TM_TOP - c.vramtop * 32);
  }
}

TEST(Ps2RenDisplay, DisplayRecordsShowEachBufferThroughTheFlickerFilter) {
  start();
  for (int b = 0; b < 2; b++) {
    const uint64_t *d = b ? pAAbuff->disp1 : pAAbuff->disp0;
    uint64_t fbp = b ? 80 : 0;
    EXPECT_EQ(d[DISP_PMODE], gs_pmode(1, 1, 0, 0, 0, 128));
    EXPECT_EQ(d[DISP_DISPFB1] & 0x1FF, fbp);
    EXPECT_EQ((d[DISP_DISPFB1] >> 43) & 0x7FF, 0u);
    EXPECT_EQ(d[DISP_DISPFB2], d[DISP_DISPFB1] | (1ull << 43)) << "circuit 2 starts one line lower";
    EXPECT_EQ((d[DISP_DISPLAY2] & 0xFFF), (d[DISP_DISPLAY1] & 0xFFF) + 2);
    EXPECT_EQ((d[DISP_DISPLAY2] >> 44) & 0x7FF, ((d[DISP_DISPLAY1] >> 44) & 0x7FF) - 1);
    EXPECT_EQ((d[DISP_DISPLAY1] >> 44) & 0x7FF, 511u);
  }
  EXPECT_EQ(DISPLAY_CRTC1_X0, DISPLAY_CRTC0_X0 + 2);
}

TEST(Ps2RenDisplay, DisplayOffsetIsRelativeToTheDefaults) {
  PS2RenderSystem &rs = start();
  int x0 = DISPLAY_CRTC0_X0, y0 = DISPLAY_CRTCX_Y0;
  rs.SetDisplayOffset(4, 2);
  rs.SetDisplayOffset(4, 2);
  EXPECT_EQ(m_crtc0_x0, x0 + 4);
  EXPECT_EQ(m_crtc1_x0, x0 + 2 + 4);
  EXPECT_EQ(m_crtcx_y0, y0 + 2);
  for (const uint64_t *d : {pAAbuff->disp0, pAAbuff->disp1}) {
    EXPECT_EQ(d[DISP_DISPLAY1] & 0xFFF, (uint64_t)(x0 + 4));
    EXPECT_EQ((d[DISP_DISPLAY1] >> 12) & 0x7FF, (uint64_t)(y0 + 2));
    EXPECT_EQ((d[DISP_DISPLAY2] >> 12) & 0x7FF, (uint64_t)(y0 + 2));
  }
  // The next flip shows it.
  render_frame(rs);
  wait_flip();
  EXPECT_EQ(gs_priv_read(GS_DISPLAY1) & 0xFFF, (uint64_t)(x0 + 4));
  rs.SetDisplayOffset(0, 0);
  EXPECT_EQ(pAAbuff->disp0[DISP_DISPLAY1] & 0xFFF, (uint64_t)x0);
}

TEST(Ps2RenPacing, FlipsOnlyOnEverySecondBlankOverTenFrames) {
  PS2RenderSystem &rs = start();
  std::vector<uint64_t> at = flips_of(rs, 10);
  ASSERT_EQ(at.size(), 10u);
  for (size_t i = 1; i < at.size(); i++) EXPECT_EQ(at[i] - at[i - 1], 2u) << "flip " << i;
  EXPECT_EQ(frame, 10);
  EXPECT_EQ(odev, !(frame & 1));
}

TEST(Ps2RenPacing, SlowFrameIsShownAtTheFourthBlank) {
  PS2RenderSystem &rs = start();
  flips_of(rs, 1);
  uint64_t flip = display_vblank_count();
  rs.RenderBegin();
  while (display_vblank_count() < flip + 3) wait_next_event();
  rs.RenderEnd();
  int before = frame;
  while (frame == before) wait_next_event();
  EXPECT_EQ(display_vblank_count(), flip + 4);
}

// The platform time at each frame start (where the game takes its step) of
// frames whose game step and drawing take the host the given times (ms),
// on the real clock; returns the steps between the frame starts (ms).
std::vector<double> real_clock_steps(const std::vector<std::pair<int, int>> &work) {
  constexpr Nanos kMs = 1000000;
  testhost::Use host(5000 * kMs);
  PS2RenderSystem &rs = start(true, ".", false);
  EXPECT_EQ(clock_mode(), ClockMode::Real);
  std::vector<double> steps;
  Nanos last = clock_now();
  for (const auto &[step, draw] : work) {
    Nanos now = clock_now();
    steps.push_back((double)(now - last) / kMs);
    last = now;
    testhost::work((Nanos)step * kMs);
    rs.RenderBegin();
    testhost::work((Nanos)draw * kMs);
    rs.RenderEnd();
  }
  start();
  return steps;
}

// On the real clock the game's steps are whole frames of the display (two
// blanks, 40 ms at 50 Hz) however long the host takes for a frame, as long
// as it keeps up over the frames that follow: frames of 45 to 70 ms between
// quick ones (12 to 30 ms), 36 ms on average, are late by up to 40 ms and
// catch up. A
// host slower than the display on every frame (50 ms) steps by its own
// time once it is 40 ms behind: the game's time keeps up with the host's.
TEST(Ps2RenPacing, RealClockStepsAreWholeFramesWhileTheHostKeepsUp) {
  std::vector<std::pair<int, int>> uneven;
  for (int i = 0; i < 8; i++)
    for (auto w : {std::make_pair(3, 20), {10, 60}, {2, 10}, {5, 25}, {8, 37}, {20, 50}, {4, 15}, {6, 12}})
      uneven.push_back(w);
  std::vector<double> steps = real_clock_steps(uneven);
  ASSERT_EQ(steps.size(), 64u);
  EXPECT_EQ(steps[2], 20.0) << "the first flip comes at the first blank";
  for (size_t i = 3; i < steps.size(); i++) EXPECT_EQ(steps[i], 40.0) << "frame " << i;

  // One frame of 205 ms among frames of 25 (frame 10): the step that sees
  // it (at the start of frame 12, after the wait for its flip) is what it
  // lost beyond the 40 ms, 165 ms; the next two, 40 ms behind the host,
  // step by the host's time and catch up; then whole frames again.
  std::vector<std::pair<int, int>> stall(20, {5, 20});
  stall[10] = {5, 200};
  std::vector<double> expected(20, 40.0);
  expected[0] = expected[1] = 0;
  expected[2] = 20;
  expected[12] = 165;
  expected[13] = 25;
  expected[14] = 30;
  EXPECT_EQ(real_clock_steps(stall), expected);

  // A host slower than the display on every frame (50 ms): once it is 40 ms
  // behind, the steps are the host's time and the game keeps up with it.
  std::vector<double> slow = real_clock_steps(std::vector<std::pair<int, int>>(30, {10, 40}));
  for (size_t i = 3; i < slow.size(); i++) EXPECT_EQ(slow[i], 50.0) << "frame " << i;
}

TEST(Ps2RenPacing, BackBufferIsClearedAtFlipTimeToTheChosenColour) {
  PS2RenderSystem &rs = start();
  // Colour chosen during a frame: the buffer prepared at its flip is cleared
  // with it and shown one frame later.
  render_frame(rs, [&] { rs.SetFogCol(200, 96, 48, 1); });
  wait_flip();
  EXPECT_TRUE(near(fb_pixel(odev, 320, 256), 200, 96, 48));
  EXPECT_TRUE(near(fb_pixel(odev, 0, 0), 200, 96, 48));
  EXPECT_TRUE(near(fb_pixel(odev, 639, 511), 200, 96, 48));
  render_frame(rs);
  wait_flip();
  EXPECT_TRUE(near(shown_pixel(100, 100), 200, 96, 48));
  Rgb p = picture_pixel(display_capture(), 100, 100);
  EXPECT_TRUE(near(p, 200, 96, 48)) << p.r << " " << p.g << " " << p.b;
  EXPECT_EQ(rs.RS_Fog_R, 0) << "every frame start takes the scene's colour again";
  EXPECT_EQ(rs.RS_Prev_Fog_R, 200);
}

// Each frame start clears to the active fog brick's colour, else to the
// background colour of the screen tree's root viewport, else to black; a
// colour set outright becomes the root viewport's too.
TEST(Ps2RenPacing, FrameStartClearsToTheScreenRootsColour) {
  PS2RenderSystem &rs = start();
  // The class registry tells a viewport from another brick.
  if (!aVKChunkInfoAllocator.IsLive()) VKAllocator__InitAll();
  vkObjWizard.Load();
  struct Registry {
    ~Registry() { vkObjWizard.ReleaseMaps(); }
  } registry;
  VKGame game;
  auto *screen = new VKScreen;
  screen->m_Red = 40;
  screen->m_Green = 120;
  screen->m_Blue = 200;
  game.m_pScreen = screen;
  struct Drop {
    VKGame &g;
    ~Drop() {
      delete g.m_pScreen;
      g.m_pScreen = nullptr;
    }
  } drop{game};
  render_frame(rs);
  EXPECT_EQ(rs.RS_Fog_R, 40);
  EXPECT_EQ(rs.RS_Fog_G, 120);
  EXPECT_EQ(rs.RS_Fog_B, 200);
  render_frame(rs);
  wait_flip();
  EXPECT_TRUE(near(shown_pixel(320, 256), 40, 120, 200));
  EXPECT_TRUE(near(shown_pixel(0, 0), 40, 120, 200));
  EXPECT_TRUE(near(shown_pixel(639, 511), 40, 120, 200));
  // A colour set outright is the root viewport's from then on.
  render_frame(rs, [&] { rs.SetFogCol(8, 16, 248, 1); });
  EXPECT_EQ(screen->m_Red, 8);
  EXPECT_EQ(screen->m_Green, 16);
  EXPECT_EQ(screen->m_Blue, 248);
  render_frame(rs);
  EXPECT_EQ(rs.RS_Fog_B, 248);
  EXPECT_EQ(rs.RS_Prev_Fog_B, 248);
  // An active fog brick comes first, its components rounded to 8 plus 4.
  VKFog fog;
  fog.m_nFogRed = 99;
  fog.m_nFogGreen = 7;
  fog.m_nFogBlue = 250;
  rs.m_pFog = &fog;
  render_frame(rs);
  rs.m_pFog = nullptr;
  EXPECT_EQ(rs.RS_Fog_R, 100);
  EXPECT_EQ(rs.RS_Fog_G, 4);
  EXPECT_EQ(rs.RS_Fog_B, 252);
  // A screen tree whose root is no viewport clears to the arguments: black.
  delete game.m_pScreen;
  game.m_pScreen = new VKBrick;
  render_frame(rs);
  EXPECT_EQ(rs.RS_Fog_R, 0);
  EXPECT_EQ(rs.RS_Fog_G, 0);
  EXPECT_EQ(rs.RS_Fog_B, 0);
}

TEST(Ps2RenFade, HeldFadeAndTheFadeIn) {
  PS2RenderSystem &rs = start();
  rs.SetGlobalFade(0.5f);
  EXPECT_EQ(GLOBAL_FADE, 127);
  EXPECT_EQ(m_isGlobalFade, 1);
  flips_of(rs, 3);
  EXPECT_EQ(GLOBAL_FADE, 127) << "a held fade does not climb";
  EXPECT_EQ(gs_priv_read(GS_PMODE), gs_pmode(1, 1, 0, 0, 1, 127));
  rs.SetGlobalFade(1.0f);
  EXPECT_EQ(GLOBAL_FADE, 256);
  EXPECT_EQ(m_isGlobalFade, 0);
  flips_of(rs, 1);
  EXPECT_EQ(gs_priv_read(GS_PMODE), gs_pmode(1, 1, 0, 0, 0, 128));
  // Released below full: 16 a blank until 255 or more.
  GLOBAL_FADE = 100;
  VSCnt = 0;
  uint64_t b = display_vblank_count();
  while (display_vblank_count() < b + 1) wait_next_event();
  EXPECT_EQ(GLOBAL_FADE, 116);
  while (display_vblank_count() < b + 20) wait_next_event();
  EXPECT_EQ(GLOBAL_FADE, 260);
  rs.SetGlobalFade(-3.0f);
  EXPECT_EQ(GLOBAL_FADE, 0);
  rs.SetGlobalFade(1.0f);  // the display's brightness given back
}

TEST(Ps2RenFade, HalfFadeHalvesTheDisplayedPicture) {
  PS2RenderSystem &rs = start();
  auto grey = [&] { rs.SetFogCol(248, 248, 248, 1); };
  for (int i = 0; i < 3; i++) render_frame(rs, grey);
  wait_flip();
  Rgb full = picture_pixel(display_capture(), 300, 200);
  EXPECT_TRUE(near(full, 248, 248, 248)) << full.r;
  rs.SetGlobalFade(0.5f);
  render_frame(rs, grey);
  wait_flip();
  Rgb half = picture_pixel(display_capture(), 300, 200);
  EXPECT_TRUE(near(half, 124, 124, 124)) << half.r;
  rs.SetGlobalFade(1.0f);
}

TEST(Ps2RenLetterbox, BarsGrowToFiftyFiveLinesAndCloseAgain) {
  PS2RenderSystem &rs = start();
  VKGame game;
  game.SetFlag(VKGAME_RUNNING | VKGAME_MOVIE);
  for (int i = 0; i < 27; i++) render_frame(rs, [&] { rs.SetFogCol(200, 200, 200, 1); });
  EXPECT_EQ(rs.cinema_cnt, 54);
  render_frame(rs, [&] { rs.SetFogCol(200, 200, 200, 1); });
  EXPECT_EQ(rs.cinema_cnt, 55);
  render_frame(rs, [&] { rs.SetFogCol(200, 200, 200, 1); });
  wait_flip();
  // The last frame drew its bars over a buffer cleared in grey.
  EXPECT_TRUE(near(shown_pixel(320, 54), 0, 0, 0));
  EXPECT_TRUE(near(shown_pixel(320, 55), 200, 200, 200));
  EXPECT_TRUE(near(shown_pixel(320, 511 - 55), 200, 200, 200));
  EXPECT_TRUE(near(shown_pixel(320, 512 - 55), 0, 0, 0));
  EXPECT_TRUE(near(shown_pixel(0, 511), 0, 0, 0));
  game.ClrFlag(VKGAME_MOVIE);
  for (int i = 0; i < 27; i++) render_frame(rs);
  EXPECT_EQ(rs.cinema_on, 1);
  EXPECT_EQ(rs.cinema_cnt, 1);
  render_frame(rs);
  EXPECT_EQ(rs.cinema_on, 0);
  rs.cinemaOnOff(1);
  rs.DoneSession();
  EXPECT_EQ(rs.cinema_on, 0);
}

// In a demo level (bit 0x400 of the game's control word, read through the
// control seam) a movie leaves the letterbox as it is: a closed one stays
// closed, an open one stays open; without the movie it closes as ever.
TEST(Ps2RenLetterbox, ADemoLevelsMovieLeavesTheBarsAsTheyAre) {
  PS2RenderSystem &rs = start();
  VKGame game;
  static int word = 0;
  vkControlSeam = VKControlSeam{[] { return word; }};
  struct Restore {
    ~Restore() { vkControlSeam = vkNoControlSeam; }
  } restore;
  word = 0x400 | 0x1;
  game.SetFlag(VKGAME_RUNNING | VKGAME_MOVIE);
  for (int i = 0; i < 30; i++) render_frame(rs, [&] { rs.SetFogCol(200, 200, 200, 1); });
  EXPECT_EQ(rs.cinema_on, 0);
  EXPECT_EQ(rs.cinema_cnt, 0);
  wait_flip();
  EXPECT_TRUE(near(shown_pixel(320, 0), 200, 200, 200));
  EXPECT_TRUE(near(shown_pixel(320, 511), 200, 200, 200));
  // Another bit alone does not mark a demo level: the bars open.
  word = 0x800;
  for (int i = 0; i < 28; i++) render_frame(rs);
  EXPECT_EQ(rs.cinema_on, 1);
  EXPECT_EQ(rs.cinema_cnt, 55);
  // The demo bit with the movie keeps the open bars; they do not close.
  word = 0x400;
  for (int i = 0; i < 5; i++) render_frame(rs);
  EXPECT_EQ(rs.cinema_on, 1);
  EXPECT_EQ(rs.cinema_cnt, 55);
  EXPECT_EQ(rs.cinema_phase, 0);
  game.ClrFlag(VKGAME_MOVIE);
  render_frame(rs);
  EXPECT_EQ(rs.cinema_phase, -1);
  EXPECT_EQ(rs.cinema_cnt, 53);
}

TEST(Ps2RenLoadingScreen, PictureAndProgressBarDrawnByTheCallbackWhileLoading) {
  PS2RenderSystem &rs = start();
  // A 512 x 256 picture of one colour (format 10: red lowest, 5 bits each).
  std::vector<uint8_t> pic(16 + 512 * 256 * 2);
  uint16_t px = (uint16_t)((20 >> 3) | ((200 >> 3) << 5) | ((96 >> 3) << 10) | 0x8000);
  for (size_t i = 0; i < 512 * 256; i++) {
    pic[16 + i * 2] = (uint8_t)px;
    pic[16 + i * 2 + 1] = (uint8_t)(px >> 8);
  }
  rs.SetLoadingScreen(pic.data());
  EXPECT_EQ(rs.m_lscr, 1);
  EXPECT_EQ(m_lscrtitle, 0);
  m_progress = 5000;
  int f0 = frame;
  uint64_t b0 = display_vblank_count();
  advance(kNanosPerSecond / 50 * 6 + 1000);
  EXPECT_EQ(display_vblank_count(), b0 + 6);
  EXPECT_EQ(frame, f0 + 6) << "a flip at every blank while loading";
  EXPECT_EQ(rs.m_lscr, 2);
  // Picture: 640 x 336 from line (512 - 336) / 2 - 20 = 68.
  EXPECT_TRUE(near(shown_pixel(320, 200), 16, 200, 96));
  EXPECT_TRUE(near(shown_pixel(5, 69), 16, 200, 96));
  EXPECT_TRUE(near(shown_pixel(320, 66), 0, 0, 0));
  EXPECT_TRUE(near(shown_pixel(320, 405), 0, 0, 0));
  // Bar from x 80 to 560 between lines 468 and 484, filled to x 320; its
  // shadow shows 3 lines below it; the black cover beyond the fill.
  Rgb bar = shown_pixel(200, 476);
  EXPECT_GT(bar.b, bar.r);
  EXPECT_GT(bar.b, 60);
  EXPECT_TRUE(near(shown_pixel(450, 476), 0, 0, 0));
  EXPECT_TRUE(near(shown_pixel(300, 486), 111, 111, 111));
  // Full: no cover.
  m_progress = 12000;
  advance(kNanosPerSecond / 50 * 2);
  Rgb end = shown_pixel(550, 476);
  EXPECT_GT(end.g, 200);
  // The cover is left out once the fill ends less than 5 pixels from the
  // bar's right end (560): at 9,917 it ends 4 short and the bar shows to
  // its end, at 9,896 it ends 5 short and is covered from there.
  m_progress = 9917;
  advance(kNanosPerSecond / 50 * 2);
  EXPECT_GT(shown_pixel(558, 476).g, 200);
  m_progress = 9896;
  advance(kNanosPerSecond / 50 * 2);
  EXPECT_TRUE(near(shown_pixel(558, 476), 0, 0, 0));
  // No progress, no bar; no picture either once it is taken away.
  m_progress = 0;
  rs.SetLoadingScreen(nullptr);
  advance(kNanosPerSecond / 50 * 2);
  EXPECT_TRUE(near(shown_pixel(200, 476), 0, 0, 0));
  EXPECT_TRUE(near(shown_pixel(320, 200), 0, 0, 0));
  // Hidden progress: no flips at all.
  m_progress = -1;
  int f1 = frame;
  advance(kNanosPerSecond / 50 * 3);
  EXPECT_EQ(frame, f1);
}

TEST(Ps2RenLoadingScreen, NoSelfFlipsWhileTheGameRuns) {
  start();
  VKGame game;
  game.SetFlag(VKGAME_RUNNING);
  m_progress = 100;
  int f0 = frame;
  advance(kNanosPerSecond / 10);
  EXPECT_EQ(frame, f0);
}

TEST(Ps2RenLoadingScreen, TitlePictureFadesInOverItsFourStrips) {
  PS2RenderSystem &rs = start();
  std::vector<uint8_t> pic(16 + 1024 * 512 * 2, 0xFF);
  uint32_t first = 1024;
  std::memcpy(pic.data(), &first, 4);
  rs.SetLoadingScreen(pic.data());
  EXPECT_EQ(m_lscrtitle, 1);
  EXPECT_EQ(m_lscrtitlefade, -15);
  // The last strip reached the last GS rows of the picture.
  EXPECT_EQ(gs_read_pixel(PSMCT16S, VRAMTOP * 32, 16, 1023, 511) & 0x7FFF, 0x7FFFu);
  m_progress = 5000;
  advance(kNanosPerSecond / 50 * 80 + 1000);
  // Every second flip raises the fade by one: 40 steps from -15.
  EXPECT_EQ(m_lscrtitlefade, 24);
  Rgb p = shown_pixel(320, 256);
  EXPECT_GT(p.r, 24) << "white picture modulated by the fade level";
  EXPECT_LT(p.r, 64);
  EXPECT_TRUE(near(shown_pixel(200, 476), p.r, p.g, p.b)) << "no progress bar over the title";
  m_lscrtitlefade = 141;
  advance(kNanosPerSecond / 50 * 6);
  EXPECT_EQ(m_lscrtitlefade, 143);
}

TEST(Ps2RenDeathTest, BusyPathForMoreThanHundredBlanksIsTheTimeOut) {
  EXPECT_DEBUG_EXIT(
      {
        PS2RenderSystem &rs = start();
        rs.RenderBegin();
        // The frame's chain never ends: the drain stays busy.
        Bswap = 1;
        rs.RenderBegin();
      },
      255, "VSYNC. TIMEOUT :((( \nD1_tadr:");
  // The count: a hundred busy blanks are still waited out, the hundred and
  // first raises the time-out and gives the swap up.
  PS2RenderSystem &rs = start();
  rs.RenderBegin();
  Bswap = 1;
  VSCnt = 0;
  timeout = 0;
  VStimeout = 0;
  advance(kNanosPerSecond / 50 * 100 + kNanosPerSecond / 100);
  EXPECT_EQ(timeout, 100);
  EXPECT_EQ(VStimeout, 0);
  EXPECT_EQ(Bswap, 1);
  advance(kNanosPerSecond / 50);
  EXPECT_EQ(VStimeout, 1);
  EXPECT_EQ(Bswap, 0);
  VStimeout = 0;
}

TEST(Ps2RenPacing, ModeChangeAtTheNextFrameStart) {
  PS2RenderSystem &rs = start(true);
  rs.SetDisplayOffset(6, 0);
  NEXT_MODE = 0;
  EXPECT_EQ(SCREEN_Y, 512);
  render_frame(rs);
  EXPECT_EQ(PAL, 0);
  EXPECT_EQ(SCREEN_Y, 448);
  EXPECT_FALSE(display_pal());
  EXPECT_EQ(m_crtc0_x0, DISPLAY_CRTC0_X0 + 6) << "the offset is applied again";
  EXPECT_EQ(rs.sizey, 256);
  EXPECT_EQ(rs.tm_root->taddr, 288 * 32);
  std::vector<uint64_t> at = flips_of(rs, 3);
  EXPECT_EQ(at[2] - at[1], 2u);
}

}  // namespace ps2ren_test
}  // namespace
