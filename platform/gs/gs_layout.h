// The page/block/column arrangement of GS local memory, inline for the
// rasteriser's inner loops (internal to platform/gs). A page is 8 KB (32
// blocks of 256 bytes); each block is four columns of 64 bytes. All column
// tables derive from the 32-bit column, whose 16 words cover 8 x 2 pixels:
//   row 0: 0 1 4 5 8 9 12 13      row 1: 2 3 6 7 10 11 14 15
#pragma once
#include <cstdint>
#include <cstring>

#include "platform/gs/gs.h"

namespace plat {

struct GsLayout {
  // Units (words, halfwords, bytes, nibbles) inside a block, [y][x].
  uint16_t col32[8][8];
  uint16_t col16[8][16];
  uint16_t col8[16][16];
  uint16_t col4[16][32];
  GsLayout();
};
extern const GsLayout g_gs_layout;
// Local memory, and room after its end for loops that read two-byte units
// as four-byte words (never written, never part of a picture).
constexpr uint32_t kGsMemPad = 64;
extern uint8_t g_gs_mem[kGsMemBytes + kGsMemPad];

// Block numbers inside a page, [block row][block column].
inline constexpr uint8_t kGsBlock32[4][8] = {{0, 1, 4, 5, 16, 17, 20, 21},
                                             {2, 3, 6, 7, 18, 19, 22, 23},
                                             {8, 9, 12, 13, 24, 25, 28, 29},
                                             {10, 11, 14, 15, 26, 27, 30, 31}};
inline constexpr uint8_t kGsBlock16[8][4] = {{0, 2, 8, 10},    {1, 3, 9, 11},    {4, 6, 12, 14},   {5, 7, 13, 15},
                                             {16, 18, 24, 26}, {17, 19, 25, 27}, {20, 22, 28, 30}, {21, 23, 29, 31}};
inline constexpr uint8_t kGsBlock16S[8][4] = {{0, 2, 16, 18}, {1, 3, 17, 19}, {8, 10, 24, 26},  {9, 11, 25, 27},
                                              {4, 6, 20, 22}, {5, 7, 21, 23}, {12, 14, 28, 30}, {13, 15, 29, 31}};

inline uint32_t gs_block_base(uint32_t bp, uint32_t page, uint32_t block) { return (bp + page * 32 + block) & 0x3FFF; }

// Address of the pixel in units of its own size (word, halfword, byte or
// nibble), already wrapped to local memory.
inline uint32_t gs_unit_addr(uint32_t psm, uint32_t bp, uint32_t bw, int x, int y) {
  x &= 2047;
  y &= 2047;
  const GsLayout &t = g_gs_layout;
  switch (psm) {
    case PSMCT32: case PSMCT24: case PSMT8H: case PSMT4HL: case PSMT4HH: case PSMZ32: case PSMZ24: {
      uint32_t page = (uint32_t)(x >> 6) + (uint32_t)(y >> 5) * bw;
      uint32_t blk = kGsBlock32[(y >> 3) & 3][(x >> 3) & 7];
      if (psm == PSMZ32 || psm == PSMZ24) blk ^= 24;
      return gs_block_base(bp, page, blk) * 64 + t.col32[y & 7][x & 7];
    }
    case PSMCT16: case PSMCT16S: case PSMZ16: case PSMZ16S: {
      uint32_t page = (uint32_t)(x >> 6) + (uint32_t)(y >> 6) * bw;
      uint32_t blk = (psm == PSMCT16 || psm == PSMZ16) ? kGsBlock16[(y >> 3) & 7][(x >> 4) & 3]
                                                      : kGsBlock16S[(y >> 3) & 7][(x >> 4) & 3];
      if (psm == PSMZ16 || psm == PSMZ16S) blk ^= 24;
      return gs_block_base(bp, page, blk) * 128 + t.col16[y & 7][x & 15];
    }
    case PSMT8: {
      // The 8-bit and 4-bit modes count the buffer width in pages of 128
      // pixels: half the width, rounded down (so a width of 0 or 1 puts
      // every row of pages onto the first).
      uint32_t pw = bw >> 1;
      uint32_t page = (uint32_t)(x >> 7) + (uint32_t)(y >> 6) * pw;
      uint32_t blk = kGsBlock32[(y >> 4) & 3][(x >> 4) & 7];
      return gs_block_base(bp, page, blk) * 256 + t.col8[y & 15][x & 15];
    }
    case PSMT4: {
      uint32_t pw = bw >> 1;
      uint32_t page = (uint32_t)(x >> 7) + (uint32_t)(y >> 7) * pw;
      uint32_t blk = kGsBlock16[(y >> 4) & 7][(x >> 5) & 3];
      return gs_block_base(bp, page, blk) * 512 + t.col4[y & 15][x & 31];
    }
    default:
      return 0;
  }
}

// Reads and writes of the pixel at unit address `a` (as gs_unit_addr gives
// it), without counting a change (the caller does).
inline uint32_t gs_read_at(uint32_t psm, uint32_t a) {
  uint8_t *m = g_gs_mem;
  switch (psm) {
    case PSMCT32: case PSMZ32: {
      uint32_t v;
      std::memcpy(&v, m + a * 4, 4);
      return v;
    }
    case PSMCT24: case PSMZ24: {
      uint32_t v;
      std::memcpy(&v, m + a * 4, 4);
      return v & 0xFFFFFF;
    }
    case PSMT8H: return m[a * 4 + 3];
    case PSMT4HL: return m[a * 4 + 3] & 0xF;
    case PSMT4HH: return m[a * 4 + 3] >> 4;
    case PSMCT16: case PSMCT16S: case PSMZ16: case PSMZ16S: {
      uint16_t v;
      std::memcpy(&v, m + a * 2, 2);
      return v;
    }
    case PSMT8: return m[a];
    case PSMT4: return (m[a >> 1] >> ((a & 1) * 4)) & 0xF;
    default: return 0;
  }
}

inline void gs_write_at(uint32_t psm, uint32_t a, uint32_t value) {
  uint8_t *m = g_gs_mem;
  switch (psm) {
    case PSMCT32: case PSMZ32: std::memcpy(m + a * 4, &value, 4); break;
    case PSMCT24: case PSMZ24:
      m[a * 4] = (uint8_t)value;
      m[a * 4 + 1] = (uint8_t)(value >> 8);
      m[a * 4 + 2] = (uint8_t)(value >> 16);
      break;
    case PSMT8H: m[a * 4 + 3] = (uint8_t)value; break;
    case PSMT4HL: m[a * 4 + 3] = (uint8_t)((m[a * 4 + 3] & 0xF0) | (value & 0xF)); break;
    case PSMT4HH: m[a * 4 + 3] = (uint8_t)((m[a * 4 + 3] & 0x0F) | ((value & 0xF) << 4)); break;
    case PSMCT16: case PSMCT16S: case PSMZ16: case PSMZ16S: {
      uint16_t v = (uint16_t)value;
      std::memcpy(m + a * 2, &v, 2);
      break;
    }
    case PSMT8: m[a] = (uint8_t)value; break;
    case PSMT4: {
      uint8_t &b = m[a >> 1];
      int sh = (a & 1) * 4;
      b = (uint8_t)((b & ~(0xF << sh)) | ((value & 0xF) << sh));
      break;
    }
    default: break;
  }
}

// Reads and writes without counting a change (the caller does).
inline uint32_t gs_read(uint32_t psm, uint32_t bp, uint32_t bw, int x, int y) {
  return gs_read_at(psm, gs_unit_addr(psm, bp, bw, x, y));
}

inline void gs_write(uint32_t psm, uint32_t bp, uint32_t bw, int x, int y, uint32_t value) {
  gs_write_at(psm, gs_unit_addr(psm, bp, bw, x, y), value);
}

// The same arrangement as whole-page tables, for loops that walk many pixels
// of one buffer: the unit offset of every pixel inside its page, [y][x] with
// rows of the page's width. A pixel's unit address is then
//   (bp * units per block + page * units per page + offset) mod memory units,
// which equals gs_unit_addr's block-wise wrap because an offset inside a
// block never reaches the next block.
struct GsPageTables {
  uint16_t ct32[32 * 64], z32[32 * 64];
  uint16_t ct16[64 * 64], ct16s[64 * 64], z16[64 * 64], z16s[64 * 64];
  uint16_t t8[64 * 128], t4[128 * 128];
  GsPageTables();
};
extern const GsPageTables g_gs_pages;

// One buffer (base, width, storage mode) addressed through the page tables.
struct GsSurface {
  const uint16_t *tab = nullptr;
  uint32_t base = 0, pw = 1, upp = 0, mask = 0;
  uint32_t xs = 0, ys = 0, xm = 0, ym = 0;
  uint32_t us = 0;  // log2 of the units per page
  uint32_t psm = 0;
  // False for a storage mode without a layout.
  bool init(uint32_t psm_, uint32_t bp, uint32_t bw) {
    const GsPageTables &t = g_gs_pages;
    psm = psm_;
    uint32_t per_block;
    switch (psm) {
      case PSMCT32: case PSMCT24: case PSMT8H: case PSMT4HL: case PSMT4HH:
        tab = t.ct32; xs = 6; ys = 5; per_block = 64; pw = bw; break;
      case PSMZ32: case PSMZ24: tab = t.z32; xs = 6; ys = 5; per_block = 64; pw = bw; break;
      case PSMCT16: tab = t.ct16; xs = 6; ys = 6; per_block = 128; pw = bw; break;
      case PSMCT16S: tab = t.ct16s; xs = 6; ys = 6; per_block = 128; pw = bw; break;
      case PSMZ16: tab = t.z16; xs = 6; ys = 6; per_block = 128; pw = bw; break;
      case PSMZ16S: tab = t.z16s; xs = 6; ys = 6; per_block = 128; pw = bw; break;
      case PSMT8: tab = t.t8; xs = 7; ys = 6; per_block = 256; pw = bw >> 1; break;
      case PSMT4: tab = t.t4; xs = 7; ys = 7; per_block = 512; pw = bw >> 1; break;
      default: return false;
    }
    xm = (1u << xs) - 1;
    ym = (1u << ys) - 1;
    upp = per_block * 32;
    us = (uint32_t)__builtin_ctz(upp);
    base = bp * per_block;
    mask = per_block * 16384 - 1;
    return true;
  }
  uint32_t addr(int x, int y) const {
    uint32_t ux = (uint32_t)x & 2047, uy = (uint32_t)y & 2047;
    return (base + (((ux >> xs) + (uy >> ys) * pw) << us) + tab[((uy & ym) << xs) | (ux & xm)]) & mask;
  }
  // A row of the buffer: addresses of its pixels for x in 0..2047.
  struct Row {
    const uint16_t *tab;
    uint32_t base, us, mask, xs, xm;
    uint32_t addr(int x) const {
      uint32_t ux = (uint32_t)x & 2047;
      return (base + ((ux >> xs) << us) + tab[ux & xm]) & mask;
    }
  };
  Row row(int y) const {
    uint32_t uy = (uint32_t)y & 2047;
    return Row{tab + ((uy & ym) << xs), base + (((uy >> ys) * pw) << us), us, mask, xs, xm};
  }
};

// Blocks [lo, lo + len) of local memory, counted modulo 16384.
struct BlockRange {
  uint32_t lo = 0, len = 0;
  bool all() const { return len >= 16384; }
};

// The blocks that the pixels of [x0, x1] x [y0, y1] (inside 0..2047) of a
// buffer can occupy: from the first to the last page the rectangle touches.
inline BlockRange rect_blocks(const GsSurface &s, uint32_t bp, int x0, int x1, int y0, int y1) {
  uint32_t pmin = ((uint32_t)x0 >> s.xs) + ((uint32_t)y0 >> s.ys) * s.pw;
  uint32_t pmax = ((uint32_t)x1 >> s.xs) + ((uint32_t)y1 >> s.ys) * s.pw;
  BlockRange r;
  r.lo = (bp + pmin * 32) & 0x3FFF;
  r.len = (pmax - pmin) * 32 + 32;
  return r;
}

inline bool overlap(const BlockRange &a, const BlockRange &b) {
  if (a.len == 0 || b.len == 0) return false;
  if (a.all() || b.all()) return true;
  return ((b.lo - a.lo) & 0x3FFF) < a.len || ((a.lo - b.lo) & 0x3FFF) < b.len;
}

// The blocks a transfer's rectangle [x0, x0 + w) x [y0, y0 + h) of a
// buffer reaches: the whole buffer's reach when the rectangle wraps at
// 2048, all of memory for a storage mode without a layout. False for an
// empty rectangle.
inline bool transfer_blocks(uint32_t psm, uint32_t bp, uint32_t bw, int x0, int y0, int w, int h, BlockRange &r) {
  GsSurface s;
  if (!s.init(psm, bp, bw)) {
    r.lo = 0;
    r.len = 16384;
    return true;
  }
  if (w <= 0 || h <= 0) return false;
  int x1 = x0 + w - 1, y1 = y0 + h - 1;
  if (x0 < 0 || y0 < 0 || x1 > 2047 || y1 > 2047) {
    x0 = y0 = 0;
    x1 = y1 = 2047;
  }
  r = rect_blocks(s, bp, x0, x1, y0, y1);
  return true;
}

}  // namespace plat
