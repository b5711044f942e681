// The GS rasteriser and pixel pipeline.
#include <gtest/gtest.h>

#include <vector>

#include "gs_test_util.h"
#include "platform/ee/launcher.h"
#include "platform/gs/gs.h"

namespace {
namespace gs_raster_test {

using namespace plat;
using namespace gstest;

namespace {

// Additive blending of a constant colour: every pixel drawn twice shows 2.
void additive() {
  w(GS_ALPHA_1, gs_alpha(0, 2, 2, 1, 128));  // Cs * 128 >> 7 + Cd
}

TEST(GsRaster, SharedEdgesAreDrawnOnceByTheTopLeftRule) {
  setup();
  additive();
  w(GS_PRIM, gs_prim(GS_PRIM_TRI, GS_PRIM_ABE));
  w(GS_RGBAQ, gs_rgbaq(1, 1, 1, 0x80));
  // A square split along its diagonal, both windings.
  vtx(2, 2); vtx(10, 2); vtx(10, 10);
  vtx(2, 2); vtx(10, 10); vtx(2, 10);
  // A fan around a centre point with sub-pixel positions.
  w(GS_PRIM, gs_prim(GS_PRIM_TRIFAN, GS_PRIM_ABE));
  vtx16(40 * 16 + 5, 20 * 16 + 9);
  vtx16(30 * 16 + 3, 12 * 16);
  vtx16(50 * 16 + 7, 12 * 16 + 2);
  vtx16(52 * 16, 31 * 16 + 11);
  vtx16(29 * 16 + 1, 30 * 16);
  vtx16(30 * 16 + 3, 12 * 16);
  for (int y = 0; y < 40; y++)
    for (int x = 0; x < 64; x++) {
      uint32_t r = px(x, y) & 0xFF;
      ASSERT_LE(r, 1u) << x << "," << y;
      if (x >= 2 && x < 10 && y >= 2 && y < 10) {
        ASSERT_EQ(r, 1u) << x << "," << y;
      }
      if (y < 12 && (x < 2 || x >= 10 || y < 2 || y >= 10)) {
        ASSERT_EQ(r, 0u) << x << "," << y;
      }
    }
  // The fan is closed: its inside has no holes.
  for (int y = 14; y < 29; y++)
    for (int x = 33; x < 49; x++) ASSERT_EQ(px(x, y) & 0xFF, 1u) << x << "," << y;
}

// A run without pictures (--no-draw): the kicks draw nothing, the vertex
// queue steps as if they had drawn, so that a strip drawn on from there
// goes on from its last two vertices.
TEST(GsRaster, WithoutDrawingTheKicksLeaveThePixelsAndTheStripGoesOn) {
  setup();
  rect(0, 0, 64, 64, 0);
  struct Restore {
    ~Restore() { plat_options().no_draw = false; }
  } restore;
  plat_options().no_draw = true;
  rect(0, 0, 32, 32, 0xFF0000FF);
  w(GS_PRIM, gs_prim(GS_PRIM_TRISTRIP, 0));
  w(GS_RGBAQ, gs_rgbaq(0, 255, 0, 0x80));
  vtx(0, 0); vtx(32, 0); vtx(0, 32); vtx(32, 32);
  for (int y = 0; y < 64; y++)
    for (int x = 0; x < 64; x++) ASSERT_EQ(px(x, y), 0u) << x << "," << y;
  plat_options().no_draw = false;
  // The next vertex closes the triangle (0, 32), (32, 32), (32, 48) alone.
  vtx(32, 48);
  EXPECT_EQ(px(31, 34), 0x8000FF00u);
  EXPECT_EQ(px(20, 20), 0u);
  EXPECT_EQ(px(2, 46), 0u);
}

TEST(GsRaster, SpritesCoverTheHalfOpenRectangleWithOffsetAndScissor) {
  setup();
  w(GS_XYOFFSET_1, gs_xyoffset(100 << 4, 200 << 4));
  w(GS_SCISSOR_1, gs_scissor(0, 20, 0, 20));
  rect(102, 203, 106, 205, 0xFF0000FF);
  rect(118, 218, 130, 230, 0xFF00FF00);  // cut by the scissor at 20
  for (int y = 0; y < 32; y++)
    for (int x = 0; x < 32; x++) {
      uint32_t want = 0;
      if (x >= 2 && x < 6 && y >= 3 && y < 5) want = 0xFF0000FF;
      if (x >= 18 && x <= 20 && y >= 18 && y <= 20) want = 0xFF00FF00;
      ASSERT_EQ(px(x, y), want) << x << "," << y;
    }
}

TEST(GsRaster, GouraudInterpolatesAndFlatTakesTheLastVertex) {
  setup();
  w(GS_PRIM, gs_prim(GS_PRIM_TRI, GS_PRIM_IIP));
  w(GS_RGBAQ, gs_rgbaq(255, 0, 0, 0x80)); vtx(0, 0);
  w(GS_RGBAQ, gs_rgbaq(0, 255, 0, 0x80)); vtx(32, 0);
  w(GS_RGBAQ, gs_rgbaq(0, 0, 255, 0x80)); vtx(0, 32);
  EXPECT_EQ(px(0, 0), 0x800000FFu);
  uint32_t mid = px(16, 0);
  EXPECT_NEAR((int)(mid & 0xFF), 127, 1);
  EXPECT_NEAR((int)((mid >> 8) & 0xFF), 127, 1);
  EXPECT_EQ((mid >> 16) & 0xFF, 0u);
  w(GS_PRIM, gs_prim(GS_PRIM_TRI, 0));
  w(GS_RGBAQ, gs_rgbaq(255, 0, 0, 0x80)); vtx(40, 0);
  w(GS_RGBAQ, gs_rgbaq(0, 255, 0, 0x80)); vtx(60, 0);
  w(GS_RGBAQ, gs_rgbaq(1, 2, 3, 0x80)); vtx(40, 20);
  EXPECT_EQ(px(41, 1), 0x80030201u);
  EXPECT_EQ(px(50, 5), 0x80030201u);
}

TEST(GsRaster, NearerPrimitiveWinsWhateverTheDrawOrder) {
  for (int order = 0; order < 2; order++) {
    setup();
    w(GS_TEST_1, gs_test(0, 0, 0, 0, 0, 0, 1, 3));  // depth GREATER
    if (order == 0) {
      rect(0, 0, 8, 8, 0xFF0000FF, 1000);
      rect(4, 4, 12, 12, 0xFF00FF00, 2000);
    } else {
      rect(4, 4, 12, 12, 0xFF00FF00, 2000);
      rect(0, 0, 8, 8, 0xFF0000FF, 1000);
    }
    EXPECT_EQ(px(6, 6), 0xFF00FF00u) << "order " << order;
    EXPECT_EQ(px(2, 2), 0xFF0000FFu);
    EXPECT_EQ(gs_read_pixel(PSMZ32, 64 * 32, 1, 6, 6), 2000u);
  }
}

TEST(GsRaster, DepthTestModesMasksAndZteOff) {
  struct Case {
    uint32_t zte, ztst, zmsk, stored, incoming;
    bool drawn;
    uint32_t z_after;
  };
  const Case cases[] = {
      {1, 0, 0, 5, 9, false, 5},   // NEVER
      {1, 1, 0, 5, 3, true, 3},    // ALWAYS writes whatever the depth
      {1, 2, 0, 5, 5, true, 5},    // GEQUAL passes on equal
      {1, 3, 0, 5, 5, false, 5},   // GREATER fails on equal
      {1, 3, 0, 5, 6, true, 6},
      {1, 3, 1, 5, 6, true, 5},    // ZMSK: drawn, depth kept
      {0, 0, 0, 5, 1, true, 5},    // ZTE 0: no test and no write
      {0, 3, 0, 5, 9, true, 5},
  };
  for (const Case &c : cases) {
    setup();
    w(GS_ZBUF_1, gs_zbuf(64, PSMZ32 & 0xF, c.zmsk));
    gs_write_pixel(PSMZ32, 64 * 32, 1, 1, 1, c.stored);
    w(GS_TEST_1, gs_test(0, 0, 0, 0, 0, 0, c.zte, c.ztst));
    rect(1, 1, 2, 2, 0xFFFFFFFF, c.incoming);
    EXPECT_EQ(px(1, 1), c.drawn ? 0xFFFFFFFFu : 0u) << "zte " << c.zte << " ztst " << c.ztst;
    EXPECT_EQ(gs_read_pixel(PSMZ32, 64 * 32, 1, 1, 1), c.z_after) << "zte " << c.zte << " ztst " << c.ztst;
  }
}

TEST(GsRaster, DepthFormatsClampTheIncomingValue) {
  setup();
  w(GS_ZBUF_1, gs_zbuf(64, PSMZ16 & 0xF, 0));
  w(GS_TEST_1, gs_test(0, 0, 0, 0, 0, 0, 1, 1));
  rect(0, 0, 1, 1, 0xFFFFFFFF, 0x123456);
  EXPECT_EQ(gs_read_pixel(PSMZ16, 64 * 32, 1, 0, 0), 0xFFFFu);
  w(GS_ZBUF_1, gs_zbuf(64, PSMZ24 & 0xF, 0));
  rect(0, 0, 1, 1, 0xFFFFFFFF, 0x12345678);
  EXPECT_EQ(gs_read_pixel(PSMZ24, 64 * 32, 1, 0, 0), 0xFFFFFFu);
}

// Every ALPHA value the renderer uses, with a source (100, 50, 200, As) over
// a destination (60, 120, 30, 0x80).
TEST(GsRaster, BlendTableOfTheRenderersAlphaValues) {
  struct Case {
    uint64_t alpha;
    uint32_t as;
    int r, g, b;
  };
  auto f = [](int cs, int cd, int a) { return ((cs - cd) * a >> 7) + cd; };
  const Case cases[] = {
      {0xA000000044, 0x40, f(100, 60, 0x40), f(50, 120, 0x40), f(200, 30, 0x40)},   // source over destination
      {0xA000000044, 0x80, 100, 50, 200},
      {0xA000000048, 0x40, 60 + 50, 120 + 25, 30 + 100},                              // added
      {0xA000000048, 0x80, 160, 170, 230},
      {0xA000000042, 0x40, 60 - 50, 120 - 25, 0},                                     // subtracted, clamped at 0
      {0x6A, 0x80, 60, 120, 30},                                                      // destination kept
      {0x8000000068, 0x00, 160, 170, 230},                                            // source + destination (FIX 128)
      {0x8000000062, 0x00, 0, 70, 0},                                                 // destination - source
      {0xFF00000062, 0x00, 0, 120 + (-50 * 255 >> 7), 0},  // destination - source * 255/128 (the shift floors)
      {gs_alpha(1, 0, 2, 0, 64), 0x00, 100 + ((60 - 100) * 64 >> 7), 50 + ((120 - 50) * 64 >> 7),
       200 + ((30 - 200) * 64 >> 7)},                                                 // context-2 style (a,b,c,d,fix)
      {gs_alpha(0, 1, 1, 1, 0), 0x10, f(100, 60, 0x80), f(50, 120, 0x80), f(200, 30, 0x80)},  // by destination alpha
  };
  for (const Case &c : cases) {
    setup();
    rect(0, 0, 1, 1, 0x801E783Cu);  // destination (60, 120, 30, 0x80)
    w(GS_ALPHA_1, c.alpha);
    rect(0, 0, 1, 1, (c.as << 24) | (200u << 16) | (50u << 8) | 100u, 0, GS_PRIM_ABE);
    uint32_t p = px(0, 0);
    auto cl = [](int v) { return v < 0 ? 0 : (v > 255 ? 255 : v); };
    EXPECT_EQ((int)(p & 0xFF), cl(c.r)) << std::hex << c.alpha;
    EXPECT_EQ((int)((p >> 8) & 0xFF), cl(c.g)) << std::hex << c.alpha;
    EXPECT_EQ((int)((p >> 16) & 0xFF), cl(c.b)) << std::hex << c.alpha;
    EXPECT_EQ(p >> 24, c.as) << "blending keeps the source alpha";
  }
}

TEST(GsRaster, PabeColclampAndFba) {
  setup();
  rect(0, 0, 2, 1, 0x80101010u);
  w(GS_ALPHA_1, gs_alpha(0, 2, 2, 1, 128));  // Cs + Cd
  w(GS_PABE, 1);
  rect(0, 0, 1, 1, 0x7F202020u, 0, GS_PRIM_ABE);  // alpha MSB clear: not blended
  rect(1, 0, 2, 1, 0x80F0F0F0u, 0, GS_PRIM_ABE);  // blended, clamped
  EXPECT_EQ(px(0, 0), 0x7F202020u);
  EXPECT_EQ(px(1, 0), 0x80FFFFFFu);
  w(GS_PABE, 0);
  w(GS_COLCLAMP, 0);
  rect(2, 0, 3, 1, 0x80101010u);
  rect(2, 0, 3, 1, 0x80F8F8F8u, 0, GS_PRIM_ABE);  // wraps: (0x108) & 0xFF
  EXPECT_EQ(px(2, 0), 0x80080808u);
  w(GS_FBA_1, 1);
  rect(3, 0, 4, 1, 0x01000000u);
  EXPECT_EQ(px(3, 0), 0x81000000u);
}

TEST(GsRaster, FogMixesWithTheFogColour) {
  setup();
  w(GS_FOGCOL, 0x000010FF);  // (255, 16, 0)
  w(GS_PRIM, gs_prim(GS_PRIM_SPRITE, GS_PRIM_FGE));
  w(GS_RGBAQ, gs_rgbaq(200, 100, 0, 0x80));
  struct Case {
    uint32_t f;
    int r, g, b;
  };
  for (Case c : {Case{255, (255 * 200) >> 8, (255 * 100) >> 8, 0}, Case{0, (255 * 255) >> 8, (255 * 16) >> 8, 0},
                 Case{128, (128 * 200 + 127 * 255) >> 8, (128 * 100 + 127 * 16) >> 8, 0}}) {
    w(GS_XYZF2, gs_xyzf(0, 0, 0, c.f));
    w(GS_XYZF2, gs_xyzf(16, 16, 0, c.f));
    uint32_t p = px(0, 0);
    EXPECT_EQ((int)(p & 0xFF), c.r) << c.f;
    EXPECT_EQ((int)((p >> 8) & 0xFF), c.g) << c.f;
    EXPECT_EQ((int)((p >> 16) & 0xFF), c.b) << c.f;
  }
}

TEST(GsRaster, AlphaTestAndItsFailModes) {
  struct Case {
    uint32_t afail;
    bool rgb, alpha, z;
  };
  for (Case c : {Case{0, false, false, false}, Case{1, true, true, false}, Case{2, false, false, true},
                 Case{3, true, false, false}}) {
    setup();
    gs_write_pixel(PSMCT32, 0, 1, 0, 0, 0x11111111);
    // Alpha test GEQUAL 0x80 fails for alpha 0x40.
    w(GS_TEST_1, gs_test(1, 5, 0x80, c.afail, 0, 0, 1, 1));
    rect(0, 0, 1, 1, 0x40223344u, 77);
    uint32_t p = px(0, 0);
    EXPECT_EQ(p & 0xFFFFFF, c.rgb ? 0x223344u : 0x111111u) << c.afail;
    EXPECT_EQ(p >> 24, c.alpha ? 0x40u : 0x11u) << c.afail;
    EXPECT_EQ(gs_read_pixel(PSMZ32, 64 * 32, 1, 0, 0), c.z ? 77u : 0u) << c.afail;
  }
}

TEST(GsRaster, SixteenBitFramesDitherAndPackTheirColours) {
  setup(PSMCT16S);
  rect(0, 0, 1, 1, 0x80F87808u);
  EXPECT_EQ(gs_read_pixel(PSMCT16S, 0, 1, 0, 0), 0x8000u | (0x1Fu << 10) | (0x0Fu << 5) | 1u);
  rect(1, 0, 2, 1, 0x7FFFFFFFu);
  EXPECT_EQ(gs_read_pixel(PSMCT16S, 0, 1, 1, 0), 0x7FFFu);
  // Dither: the matrix entry of (x & 3, y & 3) is added before truncation.
  w(GS_DIMX, 0x6071243571603524ull);
  w(GS_DTHE, 1);
  for (int x = 0; x < 4; x++) rect(x, 4, x + 1, 5, 0x80101010u);
  const int row0[4] = {4, 2, 5, 3};  // bits 0-2, 4-6, 8-10, 12-14 of 0x3524 (3-bit signed)
  for (int x = 0; x < 4; x++) {
    int d = row0[x] >= 4 ? row0[x] - 8 : row0[x];
    uint32_t v = gs_read_pixel(PSMCT16S, 0, 1, x, 4);
    EXPECT_EQ(v & 0x1F, (uint32_t)((16 + d) >> 3)) << x;
  }
  // Every entry in its place: rows are the 16-bit groups (y & 3), columns
  // the 4-bit fields in them (x & 3), and the matrix repeats every 4 pixels
  // both ways. Bases with each low 3-bit value tell every entry apart from
  // its transposed neighbour.
  for (int base = 16; base < 24; base++)
    for (int y = 4; y < 9; y++)
      for (int x = 0; x < 5; x++) {
        rect(x, y, x + 1, y + 1, 0x80000000u | (uint32_t)base);
        int e = (int)((0x6071243571603524ull >> ((y & 3) * 16 + (x & 3) * 4)) & 7);
        int d = e >= 4 ? e - 8 : e;
        EXPECT_EQ(gs_read_pixel(PSMCT16S, 0, 1, x, y) & 0x1F, (uint32_t)((base + d) >> 3)) << x << "," << y << " base "
                                                                                          << base;
      }
  // FBMSK protects bits.
  setup(PSMCT32);
  gs_write_pixel(PSMCT32, 0, 1, 0, 0, 0xAABBCCDD);
  w(GS_FRAME_1, gs_frame(0, 1, PSMCT32, 0xFF00FF00u));
  rect(0, 0, 1, 1, 0x11223344u);
  EXPECT_EQ(px(0, 0), 0xAA22CC44u);
}

TEST(GsRaster, AdcVerticesMoveTheQueueWithoutDrawing) {
  setup();
  w(GS_PRIM, gs_prim(GS_PRIM_TRISTRIP, 0));
  w(GS_RGBAQ, gs_rgbaq(9, 9, 9, 9));
  // Two separate triangles in one strip: the restart vertices have ADC.
  w(GS_XYZ3, gs_xyz(0, 0, 0));
  w(GS_XYZ3, gs_xyz(8 << 4, 0, 0));
  w(GS_XYZ2, gs_xyz(0, 8 << 4, 0));
  w(GS_XYZ3, gs_xyz(20 << 4, 0, 0));
  w(GS_XYZ3, gs_xyz(28 << 4, 0, 0));
  w(GS_XYZ2, gs_xyz(20 << 4, 8 << 4, 0));
  EXPECT_EQ(px(1, 1), 0x09090909u);
  EXPECT_EQ(px(21, 1), 0x09090909u);
  EXPECT_EQ(px(12, 1), 0u) << "the joining triangles were not drawn";
  EXPECT_EQ(px(16, 1), 0u);
}

TEST(GsRaster, PrmodeSuppliesTheAttributesWhenPrmodecontIsZero) {
  setup();
  w(GS_PRMODECONT, 0);
  w(GS_PRMODE, GS_PRIM_ABE);
  w(GS_ALPHA_1, gs_alpha(0, 2, 2, 1, 128));
  gs_write_pixel(PSMCT32, 0, 1, 0, 0, 0x80010101);
  rect(0, 0, 1, 1, 0x80010101u);  // PRIM without ABE, PRMODE with it
  EXPECT_EQ(px(0, 0), 0x80020202u);
}

TEST(GsRaster, ScanMaskSkipsEvenOrOddLinesAndHwregCarriesImageData) {
  for (uint32_t m : {2u, 3u}) {
    setup();
    w(GS_SCANMSK, m);
    rect(0, 0, 1, 4, 0xFFFFFFFFu);
    for (int y = 0; y < 4; y++) EXPECT_EQ(px(0, y), ((y & 1) == (m == 2 ? 1 : 0)) ? 0xFFFFFFFFu : 0u) << m << " " << y;
  }
  setup();
  w(GS_BITBLTBUF, gs_bitbltbuf(0, 0, 0, 0, 1, PSMCT32));
  w(GS_TRXPOS, gs_trxpos(0, 0, 4, 0, 0));
  w(GS_TRXREG, gs_trxreg(2, 1));
  w(GS_TRXDIR, 0);
  w(GS_HWREG, 0x2222222211111111ull);
  EXPECT_EQ(px(4, 0), 0x11111111u);
  EXPECT_EQ(px(5, 0), 0x22222222u);
}

TEST(GsRaster, PointsLinesAndStrips) {
  setup();
  w(GS_PRIM, gs_prim(GS_PRIM_POINT, 0));
  w(GS_RGBAQ, gs_rgbaq(1, 0, 0, 0));
  vtx(5, 6);
  EXPECT_EQ(px(5, 6), 1u);
  w(GS_PRIM, gs_prim(GS_PRIM_LINE, 0));
  w(GS_RGBAQ, gs_rgbaq(2, 0, 0, 0));
  vtx(0, 10); vtx(8, 10);
  for (int x = 0; x < 8; x++) EXPECT_EQ(px(x, 10), 2u) << x;
  EXPECT_EQ(px(8, 10), 0u) << "the last pixel of a line is left out";
  w(GS_PRIM, gs_prim(GS_PRIM_LINESTRIP, 0));
  w(GS_RGBAQ, gs_rgbaq(3, 0, 0, 0));
  vtx(0, 20); vtx(4, 20); vtx(4, 24);
  EXPECT_EQ(px(0, 20), 3u);
  EXPECT_EQ(px(4, 20), 3u);
  EXPECT_EQ(px(4, 23), 3u);
  EXPECT_EQ(px(4, 24), 0u);
}

}  // namespace

}  // namespace gs_raster_test
}  // namespace
