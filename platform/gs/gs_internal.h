// Shared state of the GS model's register file, transfer engine and
// rasteriser (internal to platform/gs).
#pragma once
#include <cstdint>

#include "platform/gs/gs.h"

namespace plat {

void gs_mem_clear();
void gs_touch();

// One vertex as it enters the queue.
struct GsVertex {
  int32_t x, y;  // 12.4 primitive coordinates (before XYOFFSET)
  uint32_t z;
  uint32_t f;    // fog coefficient 0..255
  uint32_t r, g, b, a;
  float s, t, q;
  int32_t u, v;  // 14.4 texel coordinates
};

// Drawing registers of one context.
struct GsContext {
  uint64_t tex0 = 0, tex1 = 0, tex2 = 0, clamp = 0, xyoffset = 0, scissor = 0, alpha = 0, test = 0, fba = 0,
           frame = 0, zbuf = 0;
};

struct GsDrawState {
  GsContext ctx[2];
  uint64_t prim = 0, prmode = 0, prmodecont = 1;
  uint64_t rgbaq = 0, st = 0, uv = 0, fog = 0;
  uint64_t texclut = 0, scanmsk = 0, texa = 0, fogcol = 0, dimx = 0, dthe = 0, colclamp = 1, pabe = 0;
  float q = 1.0f;
  GsVertex queue[3];
  int qcount = 0;  // vertices in the queue since PRIM
  // CLUT buffer: 512 halves of 16 bits. A 32-bit entry keeps its low half
  // at its own index and its high half 256 halves further; CSA and 16-bit
  // entries count in halves. And the base addresses used by CLD 2..5.
  uint16_t clut[512] = {};
  uint32_t cbp0 = 0, cbp1 = 0;
  // Changes with every CLUT load and reset (never repeats), so that decoded
  // copies of the CLUT can tell whether they are current.
  uint64_t clut_serial = 0;
};

GsDrawState &gs_state();

inline bool gs_clut16(uint32_t cpsm) { return cpsm == PSMCT16 || cpsm == PSMCT16S; }

// The CLUT entry (its stored 16 or 32 bits) that a texel's index selects,
// for an 8-bit (`eight`) or a 4-bit texture with the CLUT format and offset
// of its TEX0.
inline uint32_t gs_clut_entry(const uint16_t *clut, uint32_t cpsm, uint32_t csa, bool eight, uint32_t index) {
  bool c16 = gs_clut16(cpsm);
  uint32_t i = eight ? index & 0xFF : (c16 ? csa : csa & 15) * 16 + (index & 0xF);
  if (c16) return clut[i & 511];
  i &= 255;
  return clut[i] | (uint32_t)clut[i + 256] << 16;
}

// Called by the display at every vertical blank: sets VSINT, flips FIELD.
void gs_csr_vblank();

// Draws the primitive formed by the last vertices of the queue (count of
// vertices given); `prim` is the effective PRIM (PRMODE applied).
void gs_draw_point(const GsVertex &v, uint64_t prim);
void gs_draw_line(const GsVertex &a, const GsVertex &b, uint64_t prim);
void gs_draw_triangle(const GsVertex &a, const GsVertex &b, const GsVertex &c, uint64_t prim);
void gs_draw_sprite(const GsVertex &a, const GsVertex &b, uint64_t prim);
// The same through the reference rasteriser, pixel by pixel.
void gs_ref_draw_point(const GsVertex &v, uint64_t prim);
void gs_ref_draw_line(const GsVertex &a, const GsVertex &b, uint64_t prim);
void gs_ref_draw_triangle(const GsVertex &a, const GsVertex &b, const GsVertex &c, uint64_t prim);
void gs_ref_draw_sprite(const GsVertex &a, const GsVertex &b, uint64_t prim);

}  // namespace plat
