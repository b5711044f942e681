// A console renderer started on a fresh, headless platform in virtual time,
// with helpers that read the frame buffers and the displayed picture.
#pragma once
#include <cstdint>
#include <string>

#include "PS2/ps2ren.h"
#include "platform/display/display.h"
#include "platform/dma/dma.h"
#include "platform/ee/clock.h"
#include "platform/ee/launcher.h"
#include "platform/gs/gs.h"
#include "platform/gs/gslib.h"

namespace rentest {

// Starts the platform (virtual clock unless `virtual_clock` is false,
// headless, host folder `host`) and the renderer in PAL or NTSC.
inline PS2RenderSystem &start(bool pal = true, const std::string &host = ".", bool virtual_clock = true) {
  // The renderer an earlier case started is shut down first: the platform's
  // reset frees the transfer memory it holds (its static colour copies).
  vkPS2ComRenderSystem.Exit();
  PlatformOptions &o = plat_options();
  o.headless = true;
  o.virtual_clock = virtual_clock;
  o.host = host;
  plat::platform_init();
  sceDmaReset(1);
  sceGsResetPath();
  PAL = NEXT_MODE = pal ? 1 : 0;
  vkPS2ComRenderSystem.Init();
  return vkPS2ComRenderSystem;
}

// One frame: frame start, what `draw` adds, frame end.
template <class F>
inline void render_frame(PS2RenderSystem &rs, F draw) {
  rs.RenderBegin();
  draw();
  rs.RenderEnd();
}
inline void render_frame(PS2RenderSystem &rs) {
  render_frame(rs, [] {});
}

// Waits until the frame handed over last has been flipped.
inline void wait_flip() {
  while (Bswap) plat::wait_next_event();
}

// A pixel of frame buffer b (16-bit, 5 bits per component) as 8-bit r, g, b.
struct Rgb {
  int r, g, b;
};
inline Rgb fb_pixel(int b, int x, int y) {
  uint32_t fbp = b ? pAAbuff->dispFBP1 : pAAbuff->dispFBP0;
  uint32_t v = plat::gs_read_pixel(pAAbuff->drawPSM, fbp * 32, (uint32_t)SCREEN_X / 64, x, y);
  return {(int)((v & 0x1F) << 3), (int)(((v >> 5) & 0x1F) << 3), (int)(((v >> 10) & 0x1F) << 3)};
}
// The displayed buffer's pixel.
inline Rgb shown_pixel(int x, int y) { return fb_pixel(frame & 1, x, y); }
inline Rgb picture_pixel(const plat::Picture &p, int x, int y) {
  uint32_t v = p.at(x, y);
  return {(int)(v & 0xFF), (int)((v >> 8) & 0xFF), (int)((v >> 16) & 0xFF)};
}

// Within one 5-bit step of the expected colour.
inline bool near(Rgb a, int r, int g, int b) {
  auto ok = [](int x, int e) { return x >= e - 8 && x <= e + 8; };
  return ok(a.r, r) && ok(a.g, g) && ok(a.b, b);
}

}  // namespace rentest
