/*
 * Draws a fixed test picture through the GS and lists the colours that chosen points of it must
 * show. gs_selftest_draw resets the hardware, sets the drawing and display environments, then
 * queues register writes in a Packet and sends them in two batches, with the texture and palette
 * uploads in between. GS registers keep their values from one primitive to the next, so the order
 * of the writes is part of the picture. gs_selftest_probes uses the same palette formula as the
 * upload; its other colours are worked out by hand from the scene, so both functions must change
 * together.
 */
#include "tools/lib/gs_selftest_scene.h"

#include <cstring>

#include "platform/dma/dma.h"
#include "platform/ee/bus.h"
#include "platform/gif/gif.h"
#include "platform/gs/gs.h"
#include "platform/gs/gslib.h"
#include "platform/vif1/vif1.h"
#include "tools/lib/gspack.h"

namespace tools {
namespace {

using namespace plat;

constexpr int kW = 640, kH = 512;
// Puts the picture in the middle of the 4096-unit GS coordinate space: the offsets come to 1728
// and 1792.
constexpr uint32_t kX0 = 2048 - kW / 2, kY0 = 2048 - kH / 2;
// A page is 32 blocks. The depth buffer starts at page 160 and takes 10 x 16 pages of 64 x 32
// pixels, so it ends at 320, below 352.
constexpr uint32_t kTexBlock = 352 * 32;  // first block above the frame and depth buffers
// The 16 x 16 palette of 32-bit colours needs four 256-byte blocks, 16380 to 16383, the last of
// the 4 MB memory.
constexpr uint32_t kClutBlock = 16380;

struct Q {
  uint64_t lo, hi;
};

// A GIF packet sent through VIF1 DIRECT on DMA channel 1, as the renderer
// sends its direct packets.
class Packet {
 public:
  void ad(uint32_t reg, uint64_t v) { q_.push_back(Q{v, reg}); }
  void send() {
    size_t n = q_.size();
    Q *buf = (Q *)dma_alloc((n + 3) * 16);
    // The transfer count is n + 1 because it covers the GIF tag as well as the n register writes.
    // The DIRECT code sits in the last word of the quadword, and its own count must match.
    buf[0] = Q{dma_tag(DMA_CNT, (uint32_t)n + 1, 0), (uint64_t)vif_code(VIF_DIRECT, 0, (uint32_t)n + 1) << 32};
    buf[1] = Q{gif_tag((uint32_t)n, 1, 0, 0, GIF_PACKED, 1), GIF_REG_AD};
    std::memcpy(&buf[2], q_.data(), n * 16);
    buf[n + 2] = Q{dma_tag(DMA_END, 0, 0), 0};
    sceDmaSend(sceDmaGetChan(1), buf);
    dma_free(buf);
    q_.clear();
  }
  // Vertex coordinates have 4 fraction bits: x = 40 becomes (1728 + 40) * 16 = 28288.
  void vertex(int x, int y, uint32_t z) { ad(GS_XYZ2, gs_xyz((kX0 + x) << 4, (kY0 + y) << 4, z)); }
  void colour(uint32_t r, uint32_t g, uint32_t b, uint32_t a = 128) { ad(GS_RGBAQ, gs_rgbaq(r, g, b, a)); }
  // PRIM is written anew for each sprite, so flags such as blending or fog do not carry over. The
  // colour is the one set last.
  void sprite(int x0, int y0, int x1, int y1, uint32_t z, uint32_t flags = 0) {
    ad(GS_PRIM, gs_prim(GS_PRIM_SPRITE, flags));
    vertex(x0, y0, z);
    vertex(x1, y1, z);
  }

 private:
  std::vector<Q> q_;
};

// Index 200 gives red 7400 & 255 = 232, green 24 and blue 40. The top byte 0x80 is full alpha on
// the GS.
uint32_t palette_colour(uint32_t i) { return ((i * 37) & 255) | ((i * 91) & 255) << 8 | ((i * 13) & 255) << 16 | 0x80000000u; }
// A checkerboard of 16-texel squares: (24, 8) has the odd sum 1 + 0 and gives 16 + 1 = 17, (8, 40)
// the even sum 0 + 2 and gives 202.
uint8_t texel(int x, int y) { return (uint8_t)((((x >> 4) + (y >> 4)) & 1) ? 16 + (x >> 4) : 200 + (y >> 4)); }

void upload(uint32_t block, uint32_t bw, uint32_t psm, int w, int h, const void *data) {
  sceGsLoadImage li;
  sceGsSetDefLoadImage(&li, (short)block, (short)bw, (short)psm, 0, 0, (short)w, (short)h);
  sceGsExecLoadImage(&li, data);
}

}  // namespace

void gs_selftest_draw() {
  sceGsResetGraph(GS_INIT_RESET, GS_INTERLACE, GS_PAL, GS_FIELD);
  sceGsResetPath();
  sceDmaReset(1);

  // Frame at page 0, 24-bit depth at page 160; the environment carries the clear.
  struct alignas(16) {
    uint64_t tag[2];
    sceGsDrawEnv1 env;
    sceGsClear clear;
  } draw;
  // The count of 14 has to equal the register writes in env and clear, 8 and 6, which follow the
  // tag in memory.
  draw.tag[0] = gif_tag(14, 1, 0, 0, GIF_PACKED, 1);
  draw.tag[1] = GIF_REG_AD;
  sceGsSetDefDrawEnv(&draw.env, PSMCT16S, kW, kH, GS_ZGREATER, PSMZ24);
  draw.env.zbuf1 = gs_zbuf(160, PSMZ24 & 0xF, 0);
  draw.env.dthe = 0;  // exact colours for the probes
  sceGsSetDefClear(&draw.clear, GS_ZGREATER, (short)kX0, (short)kY0, kW, kH, 0, 0, 64, 128, 0);
  sceGsPutDrawEnv(draw.tag);

  sceGsDispEnv disp;
  sceGsSetDefDispEnv(&disp, PSMCT16S, kW, kH, 0, 0);
  gs_priv_write(GS_PMODE, gs_pmode(1, 0, 0, 0, 0, 255));
  gs_priv_write(GS_SMODE2, disp.smode2);
  gs_priv_write(GS_DISPFB1, disp.dispfb);
  gs_priv_write(GS_DISPLAY1, disp.display);
  gs_priv_write(GS_BGCOLOR, 0);

  Packet p;
  // Gouraud triangle.
  p.ad(GS_PRIM, gs_prim(GS_PRIM_TRI, GS_PRIM_IIP));
  p.colour(255, 0, 0);
  p.vertex(40, 40, 100);
  p.colour(0, 255, 0);
  p.vertex(300, 40, 100);
  p.colour(0, 0, 255);
  p.vertex(40, 250, 100);
  // Depth-tested pairs: far first on the left, near first on the right.
  p.colour(255, 255, 255);
  // The test passes for greater z, so 5000 lies in front of 1000 in whichever order the two are
  // drawn.
  p.sprite(330, 40, 430, 140, 1000);
  p.colour(255, 255, 0);
  p.sprite(370, 80, 470, 180, 5000);
  p.sprite(530, 80, 630, 180, 5000);
  p.colour(255, 255, 255);
  p.sprite(490, 40, 590, 140, 1000);
  p.send();

  // 128 x 128 8-bit texture uploaded as 64 x 64 32-bit pixels, and its palette.
  std::vector<uint8_t> tex(128 * 128);
  for (int y = 0; y < 128; y++)
    for (int x = 0; x < 128; x++) tex[(size_t)y * 128 + x] = texel(x, y);
  std::vector<uint32_t> packed = pack_t8_as_ct32(tex.data(), 128, 128);
  upload(kTexBlock, 1, PSMCT32, 64, 64, packed.data());
  uint32_t colours[256];
  for (uint32_t i = 0; i < 256; i++) colours[i] = palette_colour(i);
  std::vector<uint32_t> pal = pack_csm1_palette(colours);
  upload(kClutBlock, 1, PSMCT32, 16, 16, pal.data());

  // Textured quad (perspective STQ strip, bilinear, modulate by 128).
  p.ad(GS_TEXFLUSH, 0);
  // The buffer width is 2 here but 1 in the upload, which wrote 32-bit pixels at half the width.
  // This write also loads the palette, so both uploads must come first.
  p.ad(GS_TEX0_1, gs_tex0(kTexBlock, 2, PSMT8, 7, 7, 0, 0, kClutBlock, PSMCT32, 0, 0, 1));
  p.ad(GS_TEX1_1, 0x60);
  p.ad(GS_CLAMP_1, gs_clamp(1, 1, 0, 0, 0, 0));
  p.ad(GS_PRIM, gs_prim(GS_PRIM_TRISTRIP, GS_PRIM_TME));
  p.colour(128, 128, 128);
  const int qx[4] = {40, 296, 40, 296}, qy[4] = {290, 290, 490, 490};
  for (int i = 0; i < 4; i++) {
    p.ad(GS_ST, gs_st((float)(i & 1), (float)(i >> 1)));
    p.vertex(qx[i], qy[i], 200);
  }
  // Fogged sprite: blue under an orange fog, F = 96.
  p.ad(GS_FOGCOL, 0x0080FF);
  p.ad(GS_PRIM, gs_prim(GS_PRIM_SPRITE, GS_PRIM_FGE));
  p.colour(0, 0, 255);
  p.ad(GS_XYZF2, gs_xyzf((kX0 + 330) << 4, (kY0 + 290) << 4, 300, 96));
  p.ad(GS_XYZF2, gs_xyzf((kX0 + 470) << 4, (kY0 + 390) << 4, 300, 96));
  // Blended sprite: white at alpha 0x40 over red and over the background.
  p.colour(255, 0, 0);
  p.sprite(490, 290, 630, 390, 10);
  p.ad(GS_ALPHA_1, 0xA000000044);  // (Cs - Cd) * As >> 7 + Cd
  // Alpha 0x40 is 64 / 128, one half. Over red, the 5-bit frame gives back 248, so the result is
  // 248 + (7 * 64 >> 7) = 251, as the probe expects.
  p.colour(255, 255, 255, 0x40);
  p.sprite(520, 320, 630, 420, 20, GS_PRIM_ABE);
  p.send();
}

std::vector<SelftestProbe> gs_selftest_probes() {
  // Takes a palette index, not a colour. The index must be what texel() returns at the named
  // texel.
  auto pc = [](const char *what, int x, int y, uint32_t i) {
    uint32_t c = palette_colour(i);
    return SelftestProbe{what, x, y, (uint8_t)c, (uint8_t)(c >> 8), (uint8_t)(c >> 16)};
  };
  return {
      {"clear", 5, 5, 0, 0, 64},
      {"clear (bottom right)", 639, 511, 0, 0, 64},
      {"triangle red corner", 41, 41, 254, 0, 0},
      {"triangle centre", 127, 110, 85, 85, 85},
      {"triangle outside", 299, 249, 0, 0, 64},
      {"far-first pair: far only", 340, 50, 255, 255, 255},
      {"far-first pair: overlap", 400, 110, 255, 255, 0},
      {"near-first pair: far only", 500, 50, 255, 255, 255},
      {"near-first pair: overlap", 560, 110, 255, 255, 0},
      {"near-first pair: near only", 620, 170, 255, 255, 0},
      pc("texture texel (8,8)", 57, 302, 200),
      pc("texture texel (24,8)", 89, 302, 17),
      pc("texture texel (8,40)", 57, 352, 202),
      pc("texture texel (120,120)", 281, 477, 207),
      {"fog", 400, 340, (159 * 255) >> 8, (159 * 128) >> 8, (96 * 255) >> 8},
      {"blend over red", 560, 350, 251, 127, 127},
      {"blend over the clear", 560, 410, 127, 127, 159},
      {"red under no blend", 500, 300, 255, 0, 0},
  };
}

}  // namespace tools
