// The picture of the GS self-test: a 640 x 512 PSMCT16S frame with a clear,
// a Gouraud triangle, two depth-tested pairs drawn in opposite orders, a
// quad textured from an 8-bit texture uploaded as 32-bit data at half size
// with a CSM1 palette, a fogged and a blended primitive. It goes through the
// whole path: VIF1 packets on DMA channel 1 (DIRECT), path 3 uploads, the
// library's environments, and the display registers.
#pragma once
#include <cstdint>
#include <vector>

namespace tools {

struct SelftestProbe {
  const char *what;
  int x, y;          // in the displayed picture
  uint8_t r, g, b;   // expected colour (8-bit; the frame keeps 5 bits)
};

// Resets the GS, draws the scene and sets the display to show it.
void gs_selftest_draw();
// Points of the picture with the colours they must have.
std::vector<SelftestProbe> gs_selftest_probes();

}  // namespace tools
