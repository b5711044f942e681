// Packing of texture data into the arrangement the GS reads: an 8-bit
// indexed texture is uploaded as 32-bit pixels of half its width and height
// (buffer width halved), and its CSM1 palette as a 16 x 16 image whose
// entries run in groups of 8 with bits 3 and 4 of the index swapped.
#pragma once
#include <cstdint>
#include <vector>

namespace tools {

// w is a multiple of 16 and h of 4 (whole columns); texels row by row.
// Returns (w / 2) × (h / 2) 32-bit pixels for a PSMCT32 upload with buffer
// width bw / 2, where bw = gs_min_buffer_width(PSMT8, w) is the buffer width
// the texture is then read with.
std::vector<uint32_t> pack_t8_as_ct32(const uint8_t *texels, int w, int h);
// 256 colours (red in the low byte) as the 16 x 16 CSM1 palette image.
std::vector<uint32_t> pack_csm1_palette(const uint32_t *colours);

}  // namespace tools
