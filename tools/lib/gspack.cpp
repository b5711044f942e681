#include "tools/lib/gspack.h"

#include <cstring>

#include "platform/gs/gs.h"

namespace tools {

std::vector<uint32_t> pack_t8_as_ct32(const uint8_t *texels, int w, int h) {
  uint32_t bw = plat::gs_min_buffer_width(plat::PSMT8, w), bw32 = bw / 2;
  // Lay the texels out as the GS stores PSMT8 in a private image of the
  // texture's memory (whole pages: bw32 across, as many rows as it takes),
  // then read that memory back as 32-bit pixels.
  uint32_t pages_y = (uint32_t)(h + 63) / 64;
  size_t bytes = (size_t)bw32 * pages_y * 8192;
  std::vector<uint8_t> mem(bytes, 0);
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) {
      uint32_t off = plat::gs_pixel_offset(plat::PSMT8, 0, bw, x, y);
      if (off < bytes) mem[off] = texels[(size_t)y * w + x];
    }
  std::vector<uint32_t> out((size_t)(w / 2) * (h / 2));
  for (int y = 0; y < h / 2; y++)
    for (int x = 0; x < w / 2; x++) {
      uint32_t off = plat::gs_pixel_offset(plat::PSMCT32, 0, bw32, x, y);
      uint32_t v = 0;
      if (off + 4 <= bytes) std::memcpy(&v, &mem[off], 4);
      out[(size_t)y * (w / 2) + x] = v;
    }
  return out;
}

std::vector<uint32_t> pack_csm1_palette(const uint32_t *colours) {
  std::vector<uint32_t> out(256);
  for (uint32_t i = 0; i < 256; i++) {
    uint32_t p = (i & 0xE7) | ((i & 0x08) << 1) | ((i & 0x10) >> 1);
    out[p] = colours[i];
  }
  return out;
}

}  // namespace tools
