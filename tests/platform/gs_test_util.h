// Small helpers for the graphics tests: a fresh GS with a simple drawing
// environment, and register writes without packets.
#pragma once
#include <cstdint>

#include "platform/gif/gif.h"
#include "platform/gs/gs.h"

namespace gstest {

inline void w(uint32_t reg, uint64_t v) { plat::gs_write_reg(reg, v); }

// A fresh GS drawing into a frame buffer of `fbw` × 64 pixels at page 0 in
// `psm`, a 32-bit z buffer at page `zbp`, no offset, full scissor, no tests.
inline void setup(uint32_t psm = plat::PSMCT32, uint32_t fbw = 1, uint32_t zbp = 64) {
  using namespace plat;
  gs_reset();
  gif_reset();
  w(GS_FRAME_1, gs_frame(0, fbw, psm, 0));
  w(GS_ZBUF_1, gs_zbuf(zbp, PSMZ32 & 0xF, 0));
  w(GS_XYOFFSET_1, gs_xyoffset(0, 0));
  w(GS_SCISSOR_1, gs_scissor(0, fbw * 64 - 1, 0, 2047));
  w(GS_TEST_1, gs_test(0, 0, 0, 0, 0, 0, 0, 0));
  w(GS_PRMODECONT, 1);
  w(GS_COLCLAMP, 1);
}

// Pixel of the 32-bit frame buffer set up above.
inline uint32_t px(int x, int y, uint32_t fbw = 1) { return plat::gs_read_pixel(plat::PSMCT32, 0, fbw, x, y); }

inline void vtx(int x, int y, uint32_t z = 0) { w(plat::GS_XYZ2, plat::gs_xyz((uint32_t)(x * 16), (uint32_t)(y * 16), z)); }
inline void vtx16(int x16, int y16, uint32_t z = 0) { w(plat::GS_XYZ2, plat::gs_xyz((uint32_t)x16, (uint32_t)y16, z)); }

inline void rect(int x0, int y0, int x1, int y1, uint32_t rgba, uint32_t z = 0, uint32_t flags = 0) {
  using namespace plat;
  w(GS_PRIM, gs_prim(GS_PRIM_SPRITE, flags));
  w(GS_RGBAQ, gs_rgbaq(rgba & 0xFF, (rgba >> 8) & 0xFF, (rgba >> 16) & 0xFF, rgba >> 24));
  vtx(x0, y0, z);
  vtx(x1, y1, z);
}

}  // namespace gstest
