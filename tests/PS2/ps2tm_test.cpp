// GS texture memory: units taken from the top of the free area, least
// recently used first, merged with their neighbours, locked and unlocked.
#include <gtest/gtest.h>

#include <vector>

#include "PS2/ps2ren.h"
#include "platform/ee/bus.h"
#include "platform/gs/gs.h"
#include "ps2ren_fixture.h"
#include "tools/lib/texgen.h"

namespace {
namespace ps2tm_test {

using namespace plat;
using namespace rentest;

namespace {

// A 32-bit 8 x 8 texture of one colour that asks for `blocks` of GS memory.
struct Tex {
  VKRendTex rt;
  uint32_t *texels;
  explicit Tex(int blocks, uint32_t colour = 0x11223344u) {
    texels = static_cast<uint32_t *>(dma_alloc(64 * 4));
    for (int i = 0; i < 64; i++) texels[i] = colour;
    rt.hw_spec = &rt;
    rt.width = rt.height = 8;
    rt.tex.pfor = PSMCT32;
    rt.tex.bwid = 1;
    rt.tex.twid = rt.tex.thei = 3;
    rt.size_qw = 16;
    rt.size_tmem = blocks;
    rt.tex_body = texels;
  }
  ~Tex() { dma_free(texels); }
  Tex(const Tex &) = delete;
  Tex &operator=(const Tex &) = delete;
};

PS2RenderSystem &fresh() {
  PS2RenderSystem &rs = start();
  rs.pm_ring_start();
  return rs;
}

}  // namespace

TEST(TextureMemory, ExponentHelpers) {
  const int exp_of[][2] = {{1, 0}, {2, 1}, {3, 0}, {8, 3}, {12, 2}, {256, 8}, {1024, 10}};
  for (auto &c : exp_of) EXPECT_EQ(get_exp(c[0]), c[1]) << c[0];
  const int np2_of[][2] = {{1, 0}, {2, 1}, {3, 2}, {8, 3}, {9, 4}, {640, 10}, {1024, 10}};
  for (auto &c : np2_of) EXPECT_EQ(get_expNP2(c[0]), c[1]) << c[0];
}

TEST(TextureMemory, LoadTakesTheTopOfTheAreaAndUploadsOnce) {
  PS2RenderSystem &rs = fresh();
  EXPECT_EQ(rs.tm_maxsize, TM_TOP - FONT_ADDRESS - 32);
  Tex a(256);
  ASSERT_EQ(rs.tm_load(&a.rt), 1);
  ASSERT_NE(a.rt.tm_p, nullptr);
  EXPECT_EQ(a.rt.tex.addr, TM_TOP - 256);
  EXPECT_EQ(a.rt.pal.addr % 4, 0);
  EXPECT_GE(a.rt.pal.addr, TM_TOP);
  EXPECT_EQ(gs_read_pixel(PSMCT32, (uint32_t)a.rt.tex.addr, 1, 7, 7), 0x11223344u);
  // Loaded again: resident, no upload, no new epoch.
  int cnt = rs.tm_cnt;
  gs_write_pixel(PSMCT32, (uint32_t)a.rt.tex.addr, 1, 7, 7, 5);
  EXPECT_EQ(rs.tm_load(&a.rt), 1);
  EXPECT_EQ(rs.tm_cnt, cnt);
  EXPECT_EQ(gs_read_pixel(PSMCT32, (uint32_t)a.rt.tex.addr, 1, 7, 7), 5u);
  // The next texture goes right below it.
  Tex b(512);
  ASSERT_EQ(rs.tm_load(&b.rt), 1);
  EXPECT_EQ(b.rt.tex.addr, TM_TOP - 256 - 512);
  EXPECT_NE(b.rt.pal.addr, a.rt.pal.addr);
  // Clearing evicts everything; the next load uploads again.
  rs.tm_clear();
  EXPECT_EQ(a.rt.tm_p, nullptr);
  EXPECT_EQ(b.rt.tm_p, nullptr);
  EXPECT_EQ(rs.tm_root->size, TM_TOP - FONT_ADDRESS);
  ASSERT_EQ(rs.tm_load(&a.rt), 1);
  EXPECT_EQ(gs_read_pixel(PSMCT32, (uint32_t)a.rt.tex.addr, 1, 7, 7), 0x11223344u);
}

TEST(TextureMemory, LeastRecentlyUsedUnitIsReusedFirst) {
  PS2RenderSystem &rs = fresh();
  int area = TM_TOP - FONT_ADDRESS;
  Tex a(2048), b(2048), c(1024);
  ASSERT_EQ(rs.tm_load(&a.rt), 1);
  ASSERT_EQ(rs.tm_load(&b.rt), 1);
  ASSERT_EQ(rs.tm_root->size, area - 4096);
  // The free rest is too small: a, used least recently, gives its area.
  ASSERT_EQ(rs.tm_load(&c.rt), 1);
  EXPECT_EQ(a.rt.tm_p, nullptr);
  EXPECT_NE(b.rt.tm_p, nullptr);
  EXPECT_EQ(c.rt.tex.addr, TM_TOP - 1024);
}

TEST(TextureMemory, AfterTheFlushUnitsAreMergedWithTheOneLoadedLast) {
  PS2RenderSystem &rs = fresh();
  int area = TM_TOP - FONT_ADDRESS;
  Tex a(2048), b(2048), c(area - 2048);
  ASSERT_EQ(rs.tm_load(&a.rt), 1);
  ASSERT_EQ(rs.tm_load(&b.rt), 1);
  // No unit is large enough, and b (after the free rest in address order)
  // is of the current epoch; after the flush the two are merged.
  ASSERT_EQ(rs.tm_load(&c.rt), 1);
  EXPECT_EQ(b.rt.tm_p, nullptr) << "evicted by the merge";
  EXPECT_NE(a.rt.tm_p, nullptr);
  EXPECT_EQ(c.rt.tex.addr, FONT_ADDRESS);
  // A texture larger than the area fails with zero addresses.
  Tex d(area + 1);
  EXPECT_EQ(rs.tm_load(&d.rt), 0);
  EXPECT_EQ(d.rt.tex.addr, 0);
  EXPECT_EQ(d.rt.pal.addr, 0);
}

TEST(TextureMemory, LockedTextureKeepsTheLargestAreaUntilUnlocked) {
  PS2RenderSystem &rs = fresh();
  Tex locked(64), other(64);
  rs.tm_lock(&locked.rt);
  ASSERT_EQ(rs.tm_load(&locked.rt), 1);
  EXPECT_EQ(locked.rt.tm_p->size, rs.tm_maxsize);
  EXPECT_EQ(locked.rt.tm_p->cnt, -1);
  EXPECT_EQ(rs.tm_load(&other.rt), 0) << "32 blocks left";
  EXPECT_NE(locked.rt.tm_p, nullptr);
  rs.tm_unlock(&locked.rt);
  EXPECT_EQ(locked.rt.tm_p->cnt, 0);
  EXPECT_EQ(locked.rt.flags, 1);
  EXPECT_EQ(rs.tm_load(&other.rt), 1) << "the unlocked unit is a candidate";
  EXPECT_EQ(locked.rt.tm_p, nullptr);
}

TEST(TextureMemory, UnlockedTextureLoadedAgainBecomesNormal) {
  PS2RenderSystem &rs = fresh();
  Tex t(64);
  rs.tm_lock(&t.rt);
  ASSERT_EQ(rs.tm_load(&t.rt), 1);
  rs.tm_unlock(&t.rt);
  ASSERT_EQ(rs.tm_load(&t.rt), 1);
  EXPECT_EQ(t.rt.flags, 0);
  EXPECT_EQ(t.rt.tm_p->cnt, 0);
  EXPECT_EQ(rs.tm_last, t.rt.tm_p) << "most recently used";
}

// 8-bit textures narrower than 128 texels and taller than a page: packed as
// the disc builder packs them, uploaded by the renderer and drawn one texel
// to a pixel with the renderer's texture register, every texel shows the
// colour of the picture (alpha on the chip's 0..128 scale).
TEST(TextureMemory, NarrowEightBitTexturesDrawEveryTexel) {
  PS2RenderSystem &rs = fresh();
  // 256 colours, some of them transparent.
  auto colour = [](int i) -> tools::Rgba {
    return {(float)(i & 15) / 15, (float)(i >> 4) / 15, (float)((i * 7) & 255) / 255, i % 5 ? 1.0f : (float)(i & 63) / 63};
  };
  for (auto [w, h] : {std::pair{32, 128}, {64, 256}}) {
    tools::Image img(w, h);
    for (int y = 0; y < h; y++)
      for (int x = 0; x < w; x++) img.set(x, y, colour((x / 2 + y * 5 + (y / 64) * 77) & 255));
    std::vector<uint8_t> packed = tools::PackImage(img);
    ASSERT_EQ(packed[8], 19);
    VKRendTex *rt = rs.CreateRendTex(packed.data(), (int32_t)packed.size());
    ASSERT_NE(rt, nullptr);
    EXPECT_EQ(rt->tex.bwid, 2) << "an even buffer width";
    ASSERT_EQ(rs.tm_load(rt), 1);
    // Drawn by the fast path and by the reference rasteriser alike, each
    // time over a frame cleared to a colour no texel has.
    for (bool reference : {false, true}) {
      for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) gs_write_pixel(PSMCT32, 0, 1, x, y, 0xFFFFFFFFu);
      gs_set_reference_raster(reference);
      // A 64-pixel-wide 32-bit frame at page 0, the texture drawn at (0, 0).
      gs_write_reg(GS_FRAME_1, gs_frame(0, 1, PSMCT32, 0));
      gs_write_reg(GS_XYOFFSET_1, gs_xyoffset(0, 0));
      gs_write_reg(GS_SCISSOR_1, gs_scissor(0, 63, 0, 511));
      gs_write_reg(GS_TEST_1, gs_test(0, 0, 0, 0, 0, 0, 0, 0));
      gs_write_reg(GS_TEX1_1, 0);
      gs_write_reg(GS_CLAMP_1, gs_clamp(0, 0, 0, 0, 0, 0));
      gs_write_reg(GS_TEX0_1, rs.tex0_of(rt, 1));
      gs_write_reg(GS_PRIM, gs_prim(GS_PRIM_SPRITE, GS_PRIM_TME | GS_PRIM_FST));
      gs_write_reg(GS_RGBAQ, gs_rgbaq(128, 128, 128, 128));
      gs_write_reg(GS_UV, gs_uv(0, 0));
      gs_write_reg(GS_XYZ2, gs_xyz(0, 0, 0));
      gs_write_reg(GS_UV, gs_uv((uint32_t)w * 16, (uint32_t)h * 16));
      gs_write_reg(GS_XYZ2, gs_xyz((uint32_t)w * 16, (uint32_t)h * 16, 0));
      gs_set_reference_raster(false);
      int wrong = 0;
      for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
          const uint8_t *c = img.at(x, y);
          uint32_t want = c[0] | (uint32_t)c[1] << 8 | (uint32_t)c[2] << 16 | (uint32_t)((c[3] + 1) / 2) << 24;
          if (gs_read_pixel(PSMCT32, 0, 1, x, y) != want) wrong++;
        }
      EXPECT_EQ(wrong, 0) << w << " x " << h << (reference ? " (reference)" : " (fast path)");
    }
    rs.DeleteHwTexture(rt);
  }
}

}  // namespace ps2tm_test
}  // namespace
