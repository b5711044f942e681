// The debug font, screenshots of the displayed picture and the stored
// z-buffer image.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "PS2/ps2ren.h"
#include "PS2/vkmem.h"
#include "VK/vkinput.h"
#include "platform/ee/bus.h"
#include "platform/gs/gs.h"
#include "ps2ren_fixture.h"
#include "support/debugout.h"
#include "support/testutil.h"

namespace {
namespace ps2font_test {

using namespace plat;
using namespace rentest;

namespace {

float st_s(uint64_t st) { return __builtin_bit_cast(float, (uint32_t)st); }
float st_t(uint64_t st) { return __builtin_bit_cast(float, (uint32_t)(st >> 32)); }

}  // namespace

TEST(DebugFont, GlyphDrawnAtItsPlaceInTheFontColour) {
  PS2RenderSystem &rs = start();
  render_frame(rs);  // the first flip sets up the drawing buffer
  // DEL is a solid cell: 8 pixels wide, 16 lines high on a full-height screen.
  render_frame(rs, [&] { rs.RenderText(10, 240, "\x7f"); });
  wait_flip();
  int b = frame & 1;
  EXPECT_TRUE(near(fb_pixel(b, 13, 256 + 8), 160, 160, 112)) << "y 240 of 480 is line 256 of 512";
  EXPECT_TRUE(near(fb_pixel(b, 11, 258), 160, 160, 112));
  EXPECT_TRUE(near(fb_pixel(b, 16, 264), 160, 160, 112));
  EXPECT_GT(fb_pixel(b, 17, 264).r, 0) << "the cell's last column, filtered with its neighbour";
  EXPECT_TRUE(near(fb_pixel(b, 18, 264), 0, 0, 0)) << "the next cell";
  EXPECT_TRUE(near(fb_pixel(b, 13, 254), 0, 0, 0)) << "above the cell";
  EXPECT_TRUE(near(fb_pixel(b, 13, 273), 0, 0, 0)) << "below the cell";
  // The texture is resident in the texture area.
  EXPECT_NE(rs.write_text.tm_p, nullptr);
  EXPECT_GE(rs.write_text.tex.addr, FONT_ADDRESS);
  EXPECT_EQ(gs_read_pixel(PSMCT32, (uint32_t)rs.write_text.tex.addr, 2, 8 * 15 + 3, 50 + 4), 0x80808080u);
}

TEST(DebugFont, CharactersPickTheirCellAndAdvanceEightPixels) {
  PS2RenderSystem &rs = start();
  render_frame(rs, [&] {
    rs.RenderText(0, 0, "A");
    // 'A' (65): column 1, row 2; the last ST written is the cell's far corner.
    uint64_t st = gs_reg(GS_ST);
    EXPECT_FLOAT_EQ(st_s(st), 8.0f / 127.0f + 0.0625f);
    EXPECT_FLOAT_EQ(st_t(st), 20.0f / 127.0f + 0.078125f);
    uint64_t xyz = gs_reg(GS_XYZF2);
    EXPECT_EQ(xyz & 0xFFFF, (uint64_t)(X_OFFSET * 16 + 128));
    EXPECT_EQ((xyz >> 16) & 0xFFFF, (uint64_t)(Y_OFFSET * 16 + 256));
    rs.RenderText(100, 0, "ab\x7f");
    xyz = gs_reg(GS_XYZF2);
    EXPECT_EQ(xyz & 0xFFFF, (uint64_t)((X_OFFSET + 100 + 16) * 16 + 128)) << "third glyph at x + 16";
    EXPECT_EQ(gs_reg(GS_TEST_1), 0x60000u);
    EXPECT_EQ(gs_reg(GS_TEX1_1), 0x60u);
    EXPECT_EQ((gs_reg(GS_TEX0_1) >> 34) & 1, 1u) << "texture alpha used";
    EXPECT_EQ(rs.m_test_old, -1);
  });
  // A long string is split into packets of at most 177 quadwords (7 per glyph).
  std::string text(60, 'x');
  uint32_t swap0 = rs.swap;
  render_frame(rs, [&] { rs.RenderText(0, 100, text.c_str()); });
  EXPECT_GE(rs.swap - swap0, 3u);
}

TEST(DebugFont, TextureIsUploadedOncePerResidence) {
  PS2RenderSystem &rs = start();
  render_frame(rs, [&] {
    rs.RenderText(0, 0, "one");
    TM_Unit *u = rs.write_text.tm_p;
    ASSERT_NE(u, nullptr);
    // Wipe the GS copy: a second load in the frame must not upload again.
    gs_write_pixel(PSMCT32, (uint32_t)rs.write_text.tex.addr, 2, 0, 0, 0x12345678);
    rs.RenderText(0, 20, "two");
    EXPECT_EQ(rs.write_text.tm_p, u);
    EXPECT_EQ(gs_read_pixel(PSMCT32, (uint32_t)rs.write_text.tex.addr, 2, 0, 0), 0x12345678u);
  });
}

namespace {

// The TGA file's pixel (blue, green, red) at (x, y).
Rgb tga_pixel(const std::vector<unsigned char> &f, int x, int y) {
  size_t o = 18 + ((size_t)y * 640 + x) * 3;
  return {f[o + 2], f[o + 1], f[o]};
}

// The renderer started with its screenshot state as the program starts it
// (numbers from 0000, no shot pending, the button up), whatever shots an
// earlier test took with it.
PS2RenderSystem &start_shots(bool pal, const std::string &host) {
  PS2RenderSystem &rs = start(pal, host);
  rs.filecounter = 0;
  rs.zbuffshot = 0;
  rs.m_shotbutton = 0;
  return rs;
}

}  // namespace

TEST(Screenshot, WritesTheDisplayedPictureAsTga) {
  std::string host = testutil::scratch_dir("shots");
  PS2RenderSystem &rs = start_shots(true, host);
  auto colour = [&] { rs.SetFogCol(200, 96, 48, 1); };
  render_frame(rs, colour);
  render_frame(rs, colour);
  render_frame(rs, [&] {
    colour();
    rs.RenderText(20, 30, "\x7f");
  });
  wait_flip();
  rs.ScreenShot();
  ASSERT_TRUE(testutil::file_exists(host + "/0000.tga"));
  std::vector<unsigned char> f = testutil::read_file(host + "/0000.tga");
  ASSERT_EQ(f.size(), 18u + 640u * 512u * 3u);
  const unsigned char head[18] = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x80, 2, 0, 2, 24, 0x20};
  EXPECT_EQ(std::memcmp(f.data(), head, 18), 0);
  EXPECT_TRUE(near(tga_pixel(f, 5, 5), 200, 96, 48));
  EXPECT_TRUE(near(tga_pixel(f, 600, 500), 200, 96, 48)) << "from the second part";
  // The glyph of the frame on display, at line 30 * 512 / 480 = 32.
  EXPECT_TRUE(near(tga_pixel(f, 23, 40), 160, 160, 112));
  // Exact conversion of one 16-bit pixel.
  gs_write_pixel(pAAbuff->dispPSM, (frame & 1) ? pAAbuff->dispFBP1 * 32 : 0, 10, 7, 300,
                 (uint32_t)(0x1F | (0x10 << 5) | (0x01 << 10)));
  rs.ScreenShot();
  f = testutil::read_file(host + "/0001.tga");
  Rgb p = tga_pixel(f, 7, 300);
  EXPECT_EQ(p.r, 0xF8);
  EXPECT_EQ(p.g, 0x80);
  EXPECT_EQ(p.b, 0x08);
}

TEST(Screenshot, NumbersCountFromZeroAndAMissingHostWritesNothing) {
  std::string host = testutil::scratch_dir("shots");
  PS2RenderSystem &rs = start_shots(false, host);
  for (int i = 0; i < 11; i++) rs.ScreenShot();
  EXPECT_TRUE(testutil::file_exists(host + "/0010.tga"));
  std::vector<unsigned char> f = testutil::read_file(host + "/0010.tga");
  EXPECT_EQ(f.size(), 18u + 640u * 448u * 3u) << "NTSC";
  plat_options().host = host + "/missing\x01/";
  rs.ScreenShot();
  EXPECT_EQ(rs.filecounter, 12);
}

TEST(Screenshot, SecondPlayersButtonArmsATwoFrameCountdown) {
  std::string host = testutil::scratch_dir("shots");
  PS2RenderSystem &rs = start_shots(true, host);
  VKInputSystem input(2, 8);
  vkGameInputSystem = &input;
  testutil::debug_capture();
  render_frame(rs);
  input.m_pInput[1].button = 1;
  render_frame(rs);
  EXPECT_EQ(rs.zbuffshot, 2);
  render_frame(rs);
  EXPECT_FALSE(testutil::file_exists(host + "/0000.tga"));
  render_frame(rs);
  EXPECT_TRUE(testutil::file_exists(host + "/0000.tga"));
  // Held down: no second shot.
  render_frame(rs);
  render_frame(rs);
  render_frame(rs);
  EXPECT_FALSE(testutil::file_exists(host + "/0001.tga"));
  std::string out = testutil::debug_text();
  EXPECT_EQ(out, "screenshot start\nscreenshot end\n");
  vkGameInputSystem = nullptr;
}

namespace {

// A stored z image whose line i holds the depth 1000 + i everywhere.
std::vector<uint8_t> z_image() {
  std::vector<uint8_t> img((size_t)480 * 640 * 3);
  for (int y = 0; y < 480; y++)
    for (int x = 0; x < 640; x++) {
      uint32_t z = 1000u + (uint32_t)y;
      uint8_t *p = &img[((size_t)y * 640 + x) * 3];
      p[0] = (uint8_t)z;
      p[1] = (uint8_t)(z >> 8);
      p[2] = (uint8_t)(z >> 16);
    }
  return img;
}

uint32_t zpix(int x, int y) { return gs_read_pixel(PSMZ24, (uint32_t)ZBuffBPtr * 32, 10, x, y); }

}  // namespace

TEST(StoredZImage, CentredOnTheScreenAndNeverReadPastTheImage) {
  struct Case {
    bool pal;
    int first_line, first_depth, last_line, last_depth;
  } cases[] = {
      {true, 16, 1000, 495, 1479},   // 16 lines of margin above and below
      {false, 0, 1016, 447, 1463},  // the image's first 16 lines are skipped
  };
  for (const Case &c : cases) {
    PS2RenderSystem &rs = start(c.pal);
    SCOPED_TRACE(c.pal ? "PAL" : "NTSC");
    std::vector<uint8_t> img = z_image();
    for (int y = 0; y < SCREEN_Y; y++) gs_write_pixel(PSMZ24, (uint32_t)ZBuffBPtr * 32, 10, 3, y, 7);
    rs.CopyZbuff(img.data());
    EXPECT_EQ(zpix(3, c.first_line), (uint32_t)c.first_depth);
    EXPECT_EQ(zpix(600, c.first_line + 255), (uint32_t)c.first_depth + 255);
    EXPECT_EQ(zpix(3, c.first_line + 256), (uint32_t)c.first_depth + 256) << "second part";
    EXPECT_EQ(zpix(3, c.last_line), (uint32_t)c.last_depth);
    if (c.pal) {
      EXPECT_EQ(zpix(3, 15), 7u);
      EXPECT_EQ(zpix(3, 496), 7u) << "the image has no lines for the bottom margin";
    }
  }
}

TEST(StoredZImage, FrameStartCopiesAndFreesAOneShotImage) {
  PS2RenderSystem &rs = start();
  std::vector<uint8_t> img = z_image();
  void *copy = plat::dma_alloc(img.size());
  std::memcpy(copy, img.data(), img.size());
  zbuffcopy = copy;
  ZBuffNoClear = 1;
  render_frame(rs);
  EXPECT_EQ(zbuffcopy, nullptr);
  EXPECT_EQ(zpix(3, 100), 1084u);
  wait_flip();
  EXPECT_EQ(gs_reg(GS_ZBUF_1) >> 32, 1u) << "z writes masked in the flipped environment";
  ZBuffNoClear = 0;
  // Kept and copied again every frame while ZBuffNoClear is off.
  zbuffcopy = img.data();
  render_frame(rs);
  gs_write_pixel(PSMZ24, (uint32_t)ZBuffBPtr * 32, 10, 3, 100, 5);
  render_frame(rs);
  EXPECT_EQ(zpix(3, 100), 1084u);
  EXPECT_EQ(zbuffcopy, img.data());
  zbuffcopy = nullptr;
}

TEST(DebugFont, FrameEndDrawsTheTextList) {
  PS2RenderSystem &rs = start();
  render_frame(rs);
  render_frame(rs, [&] { VKRenderSystem__PutText0(10, 240, "\x7f"); });
  wait_flip();
  EXPECT_TRUE(near(fb_pixel(frame & 1, 13, 264), 160, 160, 112));
  EXPECT_EQ(VKRenderSystem::m_TextList, nullptr) << "emptied at the frame end";
}

}  // namespace ps2font_test
}  // namespace
