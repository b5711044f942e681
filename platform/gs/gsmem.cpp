// Local memory of the GS with the page/block/column arrangement of every
// storage mode. A page is 8 KB (32 blocks of 256 bytes); each block is four
// columns of 64 bytes. All the column tables below derive from the 32-bit
// column, whose 16 words cover 8 x 2 pixels in this order:
//   row 0: 0 1 4 5 8 9 12 13      row 1: 2 3 6 7 10 11 14 15
#include <cstring>

#include "platform/gs/gs.h"
#include "platform/gs/gs_internal.h"

namespace plat {
namespace {

alignas(64) uint8_t g_mem[kGsMemBytes];

constexpr uint8_t kColWord[2][8] = {{0, 1, 4, 5, 8, 9, 12, 13}, {2, 3, 6, 7, 10, 11, 14, 15}};

// Block numbers inside a page, [block row][block column].
constexpr uint8_t kBlock32[4][8] = {{0, 1, 4, 5, 16, 17, 20, 21},
                                    {2, 3, 6, 7, 18, 19, 22, 23},
                                    {8, 9, 12, 13, 24, 25, 28, 29},
                                    {10, 11, 14, 15, 26, 27, 30, 31}};
constexpr uint8_t kBlock16[8][4] = {{0, 2, 8, 10},    {1, 3, 9, 11},    {4, 6, 12, 14},   {5, 7, 13, 15},
                                    {16, 18, 24, 26}, {17, 19, 25, 27}, {20, 22, 28, 30}, {21, 23, 29, 31}};
constexpr uint8_t kBlock16S[8][4] = {{0, 2, 16, 18},  {1, 3, 17, 19},  {8, 10, 24, 26}, {9, 11, 25, 27},
                                     {4, 6, 20, 22},  {5, 7, 21, 23},  {12, 14, 28, 30}, {13, 15, 29, 31}};

// Units (words, halfwords, bytes, nibbles) inside a block, [y][x].
struct Tables {
  uint16_t col32[8][8];
  uint16_t col16[8][16];
  uint16_t col8[16][16];
  uint16_t col4[16][32];
  Tables() {
    for (int y = 0; y < 8; y++)
      for (int x = 0; x < 8; x++) col32[y][x] = (uint16_t)((y / 2) * 16 + kColWord[y & 1][x]);
    for (int y = 0; y < 8; y++)
      for (int x = 0; x < 16; x++) col16[y][x] = (uint16_t)((y / 2) * 32 + kColWord[y & 1][x & 7] * 2 + x / 8);
    for (int y = 0; y < 16; y++) {
      int c = y / 4, r = y & 3;
      for (int x = 0; x < 16; x++) {
        int i = x & 7;
        if (((r >> 1) ^ (c & 1)) != 0) i ^= 4;
        col8[y][x] = (uint16_t)(c * 64 + kColWord[r & 1][i] * 4 + (x / 8) * 2 + (r >> 1));
      }
      for (int x = 0; x < 32; x++) {
        int i = x & 7;
        if (((r >> 1) ^ (c & 1)) != 0) i ^= 4;
        col4[y][x] = (uint16_t)(c * 128 + (kColWord[r & 1][i] * 4 + x / 8) * 2 + (r >> 1));
      }
    }
  }
};
const Tables g_tab;

inline uint32_t block_base(uint32_t bp, uint32_t page, uint32_t block) { return (bp + page * 32 + block) & 0x3FFF; }

}  // namespace

uint8_t *gs_mem() { return g_mem; }

int gs_psm_bits(uint32_t psm) {
  switch (psm) {
    case PSMCT32: case PSMZ32: case PSMT8H: case PSMT4HL: case PSMT4HH: return 32;
    case PSMCT24: case PSMZ24: return 24;
    case PSMCT16: case PSMCT16S: case PSMZ16: case PSMZ16S: return 16;
    case PSMT8: return 8;
    case PSMT4: return 4;
    default: return 0;
  }
}

// Address of the pixel in units of its own size (word, halfword, byte or
// nibble), already wrapped to local memory.
uint32_t gs_unit_addr(uint32_t psm, uint32_t bp, uint32_t bw, int x, int y) {
  x &= 2047;
  y &= 2047;
  switch (psm) {
    case PSMCT32: case PSMCT24: case PSMT8H: case PSMT4HL: case PSMT4HH: case PSMZ32: case PSMZ24: {
      uint32_t page = (uint32_t)(x >> 6) + (uint32_t)(y >> 5) * bw;
      uint32_t blk = kBlock32[(y >> 3) & 3][(x >> 3) & 7];
      if (psm == PSMZ32 || psm == PSMZ24) blk ^= 24;
      return block_base(bp, page, blk) * 64 + g_tab.col32[y & 7][x & 7];
    }
    case PSMCT16: case PSMCT16S: case PSMZ16: case PSMZ16S: {
      uint32_t page = (uint32_t)(x >> 6) + (uint32_t)(y >> 6) * bw;
      uint32_t blk = (psm == PSMCT16 || psm == PSMZ16) ? kBlock16[(y >> 3) & 7][(x >> 4) & 3]
                                                      : kBlock16S[(y >> 3) & 7][(x >> 4) & 3];
      if (psm == PSMZ16 || psm == PSMZ16S) blk ^= 24;
      return block_base(bp, page, blk) * 128 + g_tab.col16[y & 7][x & 15];
    }
    case PSMT8: {
      uint32_t pw = bw >> 1 ? bw >> 1 : 1;
      uint32_t page = (uint32_t)(x >> 7) + (uint32_t)(y >> 6) * pw;
      uint32_t blk = kBlock32[(y >> 4) & 3][(x >> 4) & 7];
      return block_base(bp, page, blk) * 256 + g_tab.col8[y & 15][x & 15];
    }
    case PSMT4: {
      uint32_t pw = bw >> 1 ? bw >> 1 : 1;
      uint32_t page = (uint32_t)(x >> 7) + (uint32_t)(y >> 7) * pw;
      uint32_t blk = kBlock16[(y >> 4) & 7][(x >> 5) & 3];
      return block_base(bp, page, blk) * 512 + g_tab.col4[y & 15][x & 31];
    }
    default:
      return 0;
  }
}

uint32_t gs_pixel_offset(uint32_t psm, uint32_t bp, uint32_t bw, int x, int y) {
  uint32_t a = gs_unit_addr(psm, bp, bw, x, y);
  switch (gs_psm_bits(psm)) {
    case 32: case 24: return a * 4;
    case 16: return a * 2;
    case 8: return a;
    case 4: return a >> 1;
    default: return 0;
  }
}

uint32_t gs_read_pixel(uint32_t psm, uint32_t bp, uint32_t bw, int x, int y) {
  uint32_t a = gs_unit_addr(psm, bp, bw, x, y);
  switch (psm) {
    case PSMCT32: case PSMZ32: {
      uint32_t v;
      std::memcpy(&v, g_mem + a * 4, 4);
      return v;
    }
    case PSMCT24: case PSMZ24: {
      uint32_t v;
      std::memcpy(&v, g_mem + a * 4, 4);
      return v & 0xFFFFFF;
    }
    case PSMT8H: return g_mem[a * 4 + 3];
    case PSMT4HL: return g_mem[a * 4 + 3] & 0xF;
    case PSMT4HH: return g_mem[a * 4 + 3] >> 4;
    case PSMCT16: case PSMCT16S: case PSMZ16: case PSMZ16S: {
      uint16_t v;
      std::memcpy(&v, g_mem + a * 2, 2);
      return v;
    }
    case PSMT8: return g_mem[a];
    case PSMT4: return (g_mem[a >> 1] >> ((a & 1) * 4)) & 0xF;
    default: return 0;
  }
}

void gs_write_pixel(uint32_t psm, uint32_t bp, uint32_t bw, int x, int y, uint32_t value) {
  uint32_t a = gs_unit_addr(psm, bp, bw, x, y);
  switch (psm) {
    case PSMCT32: case PSMZ32: std::memcpy(g_mem + a * 4, &value, 4); break;
    case PSMCT24: case PSMZ24:
      g_mem[a * 4] = (uint8_t)value;
      g_mem[a * 4 + 1] = (uint8_t)(value >> 8);
      g_mem[a * 4 + 2] = (uint8_t)(value >> 16);
      break;
    case PSMT8H: g_mem[a * 4 + 3] = (uint8_t)value; break;
    case PSMT4HL: g_mem[a * 4 + 3] = (uint8_t)((g_mem[a * 4 + 3] & 0xF0) | (value & 0xF)); break;
    case PSMT4HH: g_mem[a * 4 + 3] = (uint8_t)((g_mem[a * 4 + 3] & 0x0F) | ((value & 0xF) << 4)); break;
    case PSMCT16: case PSMCT16S: case PSMZ16: case PSMZ16S: {
      uint16_t v = (uint16_t)value;
      std::memcpy(g_mem + a * 2, &v, 2);
      break;
    }
    case PSMT8: g_mem[a] = (uint8_t)value; break;
    case PSMT4: {
      uint8_t &b = g_mem[a >> 1];
      int sh = (a & 1) * 4;
      b = (uint8_t)((b & ~(0xF << sh)) | ((value & 0xF) << sh));
      break;
    }
    default: break;
  }
  gs_touch();
}

void gs_mem_clear() { std::memset(g_mem, 0, sizeof g_mem); }

}  // namespace plat
