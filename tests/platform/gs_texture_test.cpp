// Texturing: sampling, wrap modes, filters, texture functions, TEXA and
// CLUTs.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "gs_test_util.h"
#include "platform/gs/gs.h"

namespace {
namespace gs_texture_test {

using namespace plat;
using namespace gstest;

namespace {

constexpr uint32_t kTex = 64 * 32;  // texture area: block 2048 (page 64)

// A 16 x 16 32-bit texture whose texel (u, v) is (u * 16, v * 16, u + v, 0x80).
void checker32() {
  std::vector<uint32_t> t(16 * 16);
  for (int v = 0; v < 16; v++)
    for (int u = 0; u < 16; u++) t[v * 16 + u] = (uint32_t)(u * 16) | (uint32_t)(v * 16) << 8 | (uint32_t)(u + v) << 16 | 0x80000000u;
  gs_upload(kTex, 1, PSMCT32, 0, 0, 16, 16, t.data());
}

void texture(uint32_t psm, uint32_t tw, uint32_t th, uint32_t tcc, uint32_t tfx, uint32_t cbp = 0, uint32_t cpsm = 0,
             uint32_t csa = 0, uint32_t cld = 1, uint32_t tbw = 1) {
  w(GS_TEX0_1, gs_tex0(kTex, tbw, psm, tw, th, tcc, tfx, cbp, cpsm, 0, csa, cld));
}

// A UV-addressed sprite (FST) from texel (u0, v0) to (u1, v1).
void uv_sprite(int x0, int y0, int x1, int y1, int u0, int v0, int u1, int v1, uint32_t rgba = 0x80808080u) {
  w(GS_PRIM, gs_prim(GS_PRIM_SPRITE, GS_PRIM_TME | GS_PRIM_FST));
  w(GS_RGBAQ, gs_rgbaq(rgba & 0xFF, (rgba >> 8) & 0xFF, (rgba >> 16) & 0xFF, rgba >> 24));
  w(GS_UV, gs_uv((uint32_t)(u0 * 16), (uint32_t)(v0 * 16)));
  vtx(x0, y0);
  w(GS_UV, gs_uv((uint32_t)(u1 * 16), (uint32_t)(v1 * 16)));
  vtx(x1, y1);
}

TEST(GsTexture, NearestCopiesTexelsAndWrapModesFoldCoordinates) {
  setup();
  checker32();
  texture(PSMCT32, 4, 4, 1, 1);  // decal, texture alpha
  uv_sprite(0, 0, 16, 16, 0, 0, 16, 16);
  for (int y = 0; y < 16; y++)
    for (int x = 0; x < 16; x++)
      ASSERT_EQ(px(x, y), (uint32_t)(x * 16) | (uint32_t)(y * 16) << 8 | (uint32_t)(x + y) << 16 | 0x80000000u);
  struct Case {
    uint64_t clamp;
    int u_at_20;  // texel column shown at u = 20
  };
  for (Case c : {Case{gs_clamp(0, 0, 0, 0, 0, 0), 4}, Case{gs_clamp(1, 1, 0, 0, 0, 0), 15},
                 Case{gs_clamp(2, 2, 3, 9, 0, 15), 9}, Case{gs_clamp(3, 3, 0x3, 0x8, 0, 0), (20 & 3) | 8}}) {
    w(GS_CLAMP_1, c.clamp);
    uv_sprite(20, 0, 21, 1, 20, 0, 21, 1);
    EXPECT_EQ(px(20, 0) & 0xFF, (uint32_t)(c.u_at_20 * 16)) << std::hex << c.clamp;
  }
}

TEST(GsTexture, BilinearBlendsTheFourNearestTexels) {
  setup();
  checker32();
  texture(PSMCT32, 4, 4, 1, 1);
  w(GS_TEX1_1, 0x60);  // linear magnify and minify
  // Sample exactly between texels 2 and 3 in u, on texel 5's centre in v.
  w(GS_PRIM, gs_prim(GS_PRIM_SPRITE, GS_PRIM_TME | GS_PRIM_FST));
  w(GS_UV, gs_uv(3 * 16, 5 * 16 + 8));
  vtx(0, 0);
  w(GS_UV, gs_uv(4 * 16, 6 * 16 + 8));
  vtx(1, 1);
  uint32_t p = px(0, 0);
  EXPECT_EQ(p & 0xFF, (2 * 16 + 3 * 16) / 2u);
  EXPECT_EQ((p >> 8) & 0xFF, 5 * 16u);
}

TEST(GsTexture, PerspectiveCorrectStq) {
  setup();
  checker32();
  texture(PSMCT32, 4, 4, 1, 1);
  w(GS_CLAMP_1, gs_clamp(1, 1, 0, 0, 0, 0));
  // A triangle whose right side is twice as far (q halves): s/q reaches the
  // middle of the texture at the point where the linear interpolation of
  // s and q gives it, not at the screen middle.
  w(GS_PRIM, gs_prim(GS_PRIM_TRI, GS_PRIM_TME));
  w(GS_RGBAQ, gs_rgbaq(128, 128, 128, 128, 1.0f));
  w(GS_ST, gs_st(0.0f, 0.0f)); vtx(0, 0);
  w(GS_RGBAQ, gs_rgbaq(128, 128, 128, 128, 0.5f));
  w(GS_ST, gs_st(0.5f, 0.0f)); vtx(48, 0);
  w(GS_RGBAQ, gs_rgbaq(128, 128, 128, 128, 1.0f));
  w(GS_ST, gs_st(0.0f, 1.0f)); vtx(0, 48);
  // At x = 24 on row 0: s = 0.25, q = 0.75 -> u = 16 * 1/3 = 5.33 -> texel 5.
  EXPECT_EQ(px(24, 0) & 0xFF, 5 * 16u);
  // Affine mapping would give texel 8 there.
}

TEST(GsTexture, TextureFunctionsWithAndWithoutTcc) {
  struct Case {
    uint32_t tfx, tcc;
    uint32_t r, a;
  };
  // Texel (200, ., ., 0x40), vertex (64, ., ., 0x30).
  const Case cases[] = {
      {0, 0, (64 * 200) >> 7, 0x30},          {0, 1, (64 * 200) >> 7, (0x30 * 0x40) >> 7},
      {1, 0, 200, 0x30},                      {1, 1, 200, 0x40},
      {2, 0, ((64 * 200) >> 7) + 0x30, 0x30}, {2, 1, ((64 * 200) >> 7) + 0x30, 0x70},
      {3, 1, ((64 * 200) >> 7) + 0x30, 0x40},
  };
  for (const Case &c : cases) {
    setup();
    uint32_t t = 0x400000C8u;
    gs_upload(kTex, 1, PSMCT32, 0, 0, 1, 1, &t);
    texture(PSMCT32, 0, 0, c.tcc, c.tfx);
    uv_sprite(0, 0, 1, 1, 0, 0, 1, 1, 0x30000040u);
    EXPECT_EQ(px(0, 0) & 0xFF, c.r) << "tfx " << c.tfx << " tcc " << c.tcc;
    EXPECT_EQ(px(0, 0) >> 24, c.a) << "tfx " << c.tfx << " tcc " << c.tcc;
  }
  // Modulate saturates at 255.
  setup();
  uint32_t t = 0x80FFFFFFu;
  gs_upload(kTex, 1, PSMCT32, 0, 0, 1, 1, &t);
  texture(PSMCT32, 0, 0, 0, 0);
  uv_sprite(0, 0, 1, 1, 0, 0, 1, 1, 0x80FFFFFFu);
  EXPECT_EQ(px(0, 0) & 0xFF, 255u);
}

TEST(GsTexture, TexaExpandsSixteenAndTwentyFourBitTexels) {
  struct Case {
    uint32_t psm;
    uint32_t texel;
    uint64_t texa;
    uint32_t out;
  };
  const Case cases[] = {
      {PSMCT16, 0x801F, 0x0000007000000030ull, 0x700000F8u},         // A bit set: TA1
      {PSMCT16, 0x001F, 0x0000007000000030ull, 0x300000F8u},         // clear: TA0
      {PSMCT16S, 0x0000, 0x0000007000008030ull, 0x00000000u},        // AEM and black: 0
      {PSMCT16S, 0x0000, 0x0000007000000030ull, 0x30000000u},
      {PSMCT24, 0x000000, 0x0000000000008055ull, 0x00000000u},
      {PSMCT24, 0x123456, 0x0000000000008055ull, 0x55123456u},
  };
  for (const Case &c : cases) {
    setup();
    uint32_t t = c.texel;
    gs_upload(kTex, 1, c.psm, 0, 0, 1, 1, &t);
    w(GS_TEXA, c.texa);
    texture(c.psm, 0, 0, 1, 1);
    uv_sprite(0, 0, 1, 1, 0, 0, 1, 1);
    EXPECT_EQ(px(0, 0), c.out) << "psm " << c.psm << " texel " << std::hex << c.texel;
  }
}

// A PSMT8 texture with a CSM1 palette: the 16 x 16 palette image keeps
// entries in runs of 8 with bits 3 and 4 of the index swapped.
TEST(GsTexture, EightBitTextureWithCsm1PaletteInEveryClutFormat) {
  for (uint32_t cpsm : {PSMCT32, PSMCT24, PSMCT16}) {
    setup();
    const uint32_t cbp = 16380;
    auto colour = [](uint32_t i) { return (i * 3) | ((255 - i) << 8) | ((i ^ 0x5A) << 16) | 0x80000000u; };
    for (uint32_t i = 0; i < 256; i++) {
      uint32_t p = (i & 0xE7) | ((i & 0x08) << 1) | ((i & 0x10) >> 1);
      uint32_t c = colour(i);
      uint32_t stored = cpsm == PSMCT16 ? ((c & 0xF8) >> 3) | ((c & 0xF800) >> 6) | ((c & 0xF80000) >> 9) | 0x8000 : c;
      gs_write_pixel(cpsm, cbp, 1, (int)(p & 15), (int)(p >> 4), stored);
    }
    for (int y = 0; y < 16; y++)
      for (int x = 0; x < 16; x++) gs_write_pixel(PSMT8, kTex, 2, x, y, (uint32_t)(y * 16 + x));
    w(GS_TEXA, 0x0000008000000080ull);
    texture(PSMT8, 4, 4, 1, 1, cbp, cpsm, 0, 1, 2);
    uv_sprite(0, 0, 16, 16, 0, 0, 16, 16);
    for (uint32_t i = 0; i < 256; i++) {
      uint32_t want = colour(i);
      if (cpsm == PSMCT16) want = (want & 0x00F8F8F8u) | 0x80000000u;
      ASSERT_EQ(px((int)(i % 16), (int)(i / 16)), want) << "cpsm " << cpsm << " index " << i;
    }
  }
}

TEST(GsTexture, FourBitTexturesUseTheClutOffsetAndCldDecidesLoading) {
  setup();
  const uint32_t cbp = 16000;
  for (uint32_t i = 0; i < 16; i++) gs_write_pixel(PSMCT16, cbp, 1, (int)(i % 8), (int)(i / 8), 0x8000 | (i << 10));
  gs_write_pixel(PSMT4, kTex, 1, 0, 0, 5);
  // CSA 3 puts the 16 entries at 48; the lookup uses the same offset.
  texture(PSMT4, 0, 0, 0, 1, cbp, PSMCT16, 3, 2);
  uv_sprite(0, 0, 1, 1, 0, 0, 1, 1);
  EXPECT_EQ(px(0, 0) & 0xFF0000, (5u << 3) << 16);
  // CLD 4: load only when CBP differs from CBP0 (set by the CLD 2 above).
  for (uint32_t i = 0; i < 16; i++) gs_write_pixel(PSMCT16, cbp, 1, (int)(i % 8), (int)(i / 8), 0x8000 | (i << 5));
  texture(PSMT4, 0, 0, 0, 1, cbp, PSMCT16, 3, 4);
  uv_sprite(1, 0, 2, 1, 0, 0, 1, 1);
  EXPECT_EQ(px(1, 0) & 0xFF0000, (5u << 3) << 16) << "same CBP: the old CLUT stays";
  texture(PSMT4, 0, 0, 0, 1, cbp, PSMCT16, 3, 1);
  uv_sprite(2, 0, 3, 1, 0, 0, 1, 1);
  EXPECT_EQ(px(2, 0) & 0x00FF00, (5u << 3) << 8) << "CLD 1 always loads";
}

// The CLUT keeps 512 halves of 16 bits: a 32-bit entry's low half at its
// index, its high half 256 further. 16-bit palettes and CSA count in halves,
// so after a 32-bit load a 16-bit palette at CSA 16 and up reads high
// halves; 16-bit loads there change the high halves a 32-bit palette reads.
TEST(GsTexture, ThirtyTwoAndSixteenBitPalettesShareTheClutsHalves) {
  for (bool reference : {false, true}) {
    setup();
    gs_set_reference_raster(reference);
    const uint32_t cbp = 16000, cbp16 = 15000;
    auto entry = [](uint32_t i) { return (i * 2654435761u) ^ 0x5A5A1234u; };
    auto dec16 = [](uint32_t v) {
      return ((v & 0x1F) << 3) | (((v >> 5) & 0x1F) << 11) | (((v >> 10) & 0x1F) << 19) |
             ((v & 0x8000) ? 0x7Fu : 0x40u) << 24;
    };
    for (uint32_t i = 0; i < 256; i++) {
      uint32_t p = (i & 0xE7) | ((i & 0x08) << 1) | ((i & 0x10) >> 1);
      gs_write_pixel(PSMCT32, cbp, 1, (int)(p & 15), (int)(p >> 4), entry(i));
    }
    for (int x = 0; x < 16; x++) gs_write_pixel(PSMT4, kTex, 1, x, 0, (uint32_t)x);
    w(GS_TEXA, 0x40 | (0x7Full << 32));
    // The 32-bit load: a 256-entry palette for an 8-bit texture.
    texture(PSMT8, 4, 0, 1, 1, cbp, PSMCT32, 0, 1);
    // 16-bit palettes without a load at several offsets.
    int row = 0;
    for (uint32_t csa : {0u, 1u, 15u, 16u, 17u, 31u}) {
      texture(PSMT4, 4, 0, 1, 1, cbp, PSMCT16, csa, 0);
      uv_sprite(0, row, 16, row + 1, 0, 0, 16, 1);
      for (uint32_t t = 0; t < 16; t++) {
        uint32_t half = csa * 16 + t;
        uint32_t v = half < 256 ? entry(half) & 0xFFFF : entry(half - 256) >> 16;
        ASSERT_EQ(px((int)t, row), dec16(v)) << "csa " << csa << " texel " << t << " reference " << reference;
      }
      row++;
    }
    // 16-bit loads at CSA 16 and 31 replace high halves of entries 0..15
    // and 240..255; a 32-bit palette at CSA 0 and 15 reads them.
    for (uint32_t i = 0; i < 16; i++) {
      gs_write_pixel(PSMCT16, cbp16, 1, (int)(i % 8), (int)(i / 8), 0x8000 | (i * 0x421));
      gs_write_pixel(PSMCT16, cbp16 + 1, 1, (int)(i % 8), (int)(i / 8), 0x1000 | i);
    }
    texture(PSMT4, 4, 0, 1, 1, cbp16, PSMCT16, 16, 1);
    texture(PSMT4, 4, 0, 1, 1, cbp16 + 1, PSMCT16, 31, 1);
    for (uint32_t csa : {0u, 15u}) {
      texture(PSMT4, 4, 0, 1, 1, cbp, PSMCT32, csa, 0);
      uv_sprite(0, row, 16, row + 1, 0, 0, 16, 1);
      for (uint32_t t = 0; t < 16; t++) {
        uint32_t high = csa == 0 ? 0x8000 | (t * 0x421) : 0x1000 | t;
        ASSERT_EQ(px((int)t, row), (entry(csa * 16 + t) & 0xFFFF) | high << 16)
            << "csa " << csa << " texel " << t << " reference " << reference;
      }
      row++;
    }
    gs_set_reference_raster(false);
  }
}

TEST(GsTexture, Csm2ReadsTheClutFromALineOfTexclut) {
  setup();
  // 16-bit entries along line 3 of a 64-wide buffer, from column 16 on.
  for (uint32_t i = 0; i < 16; i++) gs_write_pixel(PSMCT16, 15000, 1, (int)(16 + i), 3, 0x8000 | i);
  gs_write_pixel(PSMT4, kTex, 1, 0, 0, 9);
  w(GS_TEXCLUT, 1 | (1u << 6) | (3u << 12));  // CBW 1, COU 1, COV 3
  w(GS_TEX0_1, gs_tex0(kTex, 1, PSMT4, 0, 0, 0, 1, 15000, PSMCT16, 1, 0, 1));
  uv_sprite(0, 0, 1, 1, 0, 0, 1, 1);
  EXPECT_EQ(px(0, 0) & 0xFF, 9u << 3);
}

TEST(GsTexture, TheFrameBufferCanBeReadAsATexture) {
  setup(PSMCT32, 2);
  rect(0, 0, 64, 32, 0x80102030u);
  rect(10, 10, 11, 11, 0x80FFFFFFu);
  // Context 1 now draws to page 100 and reads the old frame as a texture.
  w(GS_FRAME_1, gs_frame(100, 2, PSMCT32, 0));
  w(GS_TEX0_1, gs_tex0(0, 2, PSMCT32, 7, 6, 0, 1, 0, 0, 0, 0, 0));
  w(GS_PRIM, gs_prim(GS_PRIM_SPRITE, GS_PRIM_TME | GS_PRIM_FST));
  w(GS_UV, gs_uv(0, 0)); vtx(0, 0);
  w(GS_UV, gs_uv(32 * 16, 32 * 16)); vtx(16, 16);  // half size
  EXPECT_EQ(gs_read_pixel(PSMCT32, 100 * 32, 2, 5, 5), 0x80FFFFFFu);
  EXPECT_EQ(gs_read_pixel(PSMCT32, 100 * 32, 2, 4, 4), 0x80102030u);
}

}  // namespace

}  // namespace gs_texture_test
}  // namespace
