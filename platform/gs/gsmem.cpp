// Local memory of the GS with the page/block/column arrangement of every
// storage mode (the arrangement itself is in gs_layout.h).
#include <cstring>

#include "platform/gs/gs.h"
#include "platform/gs/gs_internal.h"
#include "platform/gs/gs_layout.h"
#include "platform/gs/gs_queue.h"
#include "platform/gs/texcache.h"

namespace plat {

alignas(64) uint8_t g_gs_mem[kGsMemBytes + kGsMemPad];

namespace {
constexpr uint8_t kColWord[2][8] = {{0, 1, 4, 5, 8, 9, 12, 13}, {2, 3, 6, 7, 10, 11, 14, 15}};
}  // namespace

GsLayout::GsLayout() {
  for (int y = 0; y < 8; y++)
    for (int x = 0; x < 8; x++) col32[y][x] = (uint16_t)((y / 2) * 16 + kColWord[y & 1][x]);
  for (int y = 0; y < 8; y++)
    for (int x = 0; x < 16; x++) col16[y][x] = (uint16_t)((y / 2) * 32 + kColWord[y & 1][x & 7] * 2 + x / 8);
  // 8 and 4 bits: a column row pairs two 32-bit rows; rows 2 and 3 of even
  // columns (rows 0 and 1 of odd ones) take the other half of the words.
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
const GsLayout g_gs_layout;

GsPageTables::GsPageTables() {
  // Every entry from the layout function itself, at base 0 and one page of
  // width, so that the tables cannot disagree with it.
  auto fill = [](uint16_t *tab, uint32_t psm, int w, int h) {
    for (int y = 0; y < h; y++)
      for (int x = 0; x < w; x++) tab[y * w + x] = (uint16_t)gs_unit_addr(psm, 0, w / 64, x, y);
  };
  fill(ct32, PSMCT32, 64, 32);
  fill(z32, PSMZ32, 64, 32);
  fill(ct16, PSMCT16, 64, 64);
  fill(ct16s, PSMCT16S, 64, 64);
  fill(z16, PSMZ16, 64, 64);
  fill(z16s, PSMZ16S, 64, 64);
  fill(t8, PSMT8, 128, 64);
  fill(t4, PSMT4, 128, 128);
}
const GsPageTables g_gs_pages;

// The public accessors see local memory with every queued primitive drawn
// (the rasteriser itself works on g_gs_mem). Whoever takes the pointer may
// write anything through it: every decoded texture copy is stale from here
// on.
uint8_t *gs_mem() {
  gs_queue_flush();
  gs_mem_written_all();
  return g_gs_mem;
}

int gs_psm_unit_bits(uint32_t psm) {
  switch (psm) {
    case PSMCT32: case PSMCT24: case PSMZ32: case PSMZ24: case PSMT8H: case PSMT4HL: case PSMT4HH: return 32;
    case PSMCT16: case PSMCT16S: case PSMZ16: case PSMZ16S: return 16;
    case PSMT8: return 8;
    case PSMT4: return 4;
    default: return 0;
  }
}

int gs_psm_transfer_bits(uint32_t psm) {
  switch (psm) {
    case PSMCT32: case PSMZ32: return 32;
    case PSMCT24: case PSMZ24: return 24;
    case PSMCT16: case PSMCT16S: case PSMZ16: case PSMZ16S: return 16;
    case PSMT8: case PSMT8H: return 8;
    case PSMT4: case PSMT4HL: case PSMT4HH: return 4;
    default: return 0;
  }
}

uint32_t gs_min_buffer_width(uint32_t psm, int width) {
  uint32_t bw = width > 0 ? (uint32_t)(width + 63) / 64 : 1;
  if (psm == PSMT8 || psm == PSMT4) bw = (bw + 1) & ~1u;
  return bw;
}

uint32_t gs_pixel_offset(uint32_t psm, uint32_t bp, uint32_t bw, int x, int y) {
  uint32_t a = gs_unit_addr(psm, bp, bw, x, y);
  switch (gs_psm_unit_bits(psm)) {
    case 32: return a * 4;
    case 16: return a * 2;
    case 8: return a;
    case 4: return a >> 1;
    default: return 0;
  }
}

uint32_t gs_read_pixel(uint32_t psm, uint32_t bp, uint32_t bw, int x, int y) {
  gs_queue_flush();
  return gs_read(psm, bp, bw, x, y);
}

void gs_write_pixel(uint32_t psm, uint32_t bp, uint32_t bw, int x, int y, uint32_t value) {
  gs_queue_flush();
  gs_write(psm, bp, bw, x, y, value);
  gs_touch();
}

void gs_mem_clear() {
  std::memset(g_gs_mem, 0, sizeof g_gs_mem);
  gs_mem_written_all();
}

}  // namespace plat
