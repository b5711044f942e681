/*
 * Builds GS register images and packets for the program and carries them to the GIF through DMA
 * channel 2. The SetDef functions only fill the caller's structures; draw environments and image
 * uploads are then sent through gs_path3_send. The state in g_lib links the rest: a full
 * sceGsResetGraph records the video mode there and sceGsSetDefDispEnv reads it, so the reset must
 * come first for the two to match. One vertical-blank handler serves whichever callback is
 * currently set.
 */
#include "platform/gs/gslib.h"

#include <cstring>
#include <vector>

#include "platform/display/display.h"
#include "platform/dma/dma.h"
#include "platform/ee/bus.h"
#include "platform/ee/clock.h"
#include "platform/ee/intc.h"
#include "platform/ee/launcher.h"
#include "platform/ee/trace.h"
#include "platform/gif/gif.h"
#include "platform/gs/gs.h"
#include "platform/vif1/vif1.h"
#include "platform/vu1/vu1.h"

namespace {

// The library's state.
struct GsLibState {
  sceGsVCallback vcb = nullptr;  // the program's vertical-blank callback
  int handler = 0;               // our handler's id on the vertical-blank cause
  uint64_t smode2 = 0;
  bool pal = true;
  // Staging buffer for path-3 data that is not in DMA-visible memory. The
  // buffer is ours and registered without ownership, so a reset of the bus
  // registrations (platform_init) only drops its bus address, which the next
  // transfer registers again.
  std::vector<uint8_t> stage;
};
GsLibState g_lib;

int vblank_handler(int cause) {
  // The handler stays installed when the callback is removed, so a null pointer is a normal case
  // here.
  if (g_lib.vcb) g_lib.vcb(cause);
  return 0;
}

// One handler on the vertical-blank cause calls the program's callback.
void install_handler() {
  // Taking the old handler off first keeps repeated resets from leaving two, which would run the
  // callback twice per blank.
  if (g_lib.handler > 0) RemoveIntcHandler(INTC_VBLANK_S, g_lib.handler);
  g_lib.handler = AddIntcHandler(INTC_VBLANK_S, vblank_handler, 0);
}

// Rounds up to whole quadwords and counts negative sides as zero. A 10 by 10 image of 24-bit
// pixels has 2400 bits or 300 bytes, so it takes 19 quadwords. The product is formed in 64 bits
// because large sides would overflow 32.
uint32_t image_qwords(short w, short h, short psm) {
  uint64_t bits = (uint64_t)(w < 0 ? 0 : w) * (uint64_t)(h < 0 ? 0 : h) * (uint64_t)plat::gs_psm_transfer_bits((uint32_t)psm);
  return (uint32_t)((bits / 8 + 15) / 16);
}

}  // namespace

namespace plat {

void gs_path3_send(const void *qwords, uint32_t n) {
  if (n == 0) return;
  uint32_t addr = bus_addr(qwords);
  // Data is sent in place only when the bus knows its address and covers all n quadwords from
  // there; otherwise it is copied to the staging buffer.
  if (!addr || !bus_ptr(addr, (size_t)n * 16)) {
    size_t need = (size_t)n * 16;
    if (need > g_lib.stage.size()) {
      // The registration goes before the buffer grows, because assign may move the storage and
      // leave the old address registered.
      if (!g_lib.stage.empty()) bus_unregister(g_lib.stage.data());
      g_lib.stage.assign(need, 0);
    }
    if (!bus_addr(g_lib.stage.data()) && !bus_register(g_lib.stage.data(), g_lib.stage.size()))
      fatal("gs: no bus address for a path-3 transfer");
    std::memcpy(g_lib.stage.data(), qwords, need);
    addr = bus_addr(g_lib.stage.data());
  }
  // Channel 2 takes at most 65,535 quadwords per start.
  while (n > 0) {
    uint32_t part = n > 0xFFFF ? 0xFFFF : n;
    dma_reg_write(D2_MADR, addr);
    dma_reg_write(D2_QWC, part);
    // Address and count must be written before this, since STR starts the channel.
    dma_reg_write(D2_CHCR, D_CHCR_DIR | D_CHCR_MOD_NORMAL | D_CHCR_STR);
    addr += part * 16;
    n -= part;
  }
}

}  // namespace plat

int sceGsResetGraph(short mode, short inter, short omode, short ffmode) {
  using namespace plat;
  // Any mode other than GS_INIT_RESET takes the drawing-only branch, which leaves the video mode
  // recorded in g_lib as it was.
  if (mode == GS_INIT_RESET) {
    gs_reset();
    gif_reset();
    g_lib.pal = omode == GS_PAL;
    // Bit 0 is interlacing and bit 1 the frame setting: GS_INTERLACE with GS_FRAME gives 3.
    g_lib.smode2 = (uint64_t)(inter & 1) | ((uint64_t)(ffmode & 1) << 1);
    gs_priv_write(GS_SMODE2, g_lib.smode2);
    trace("gs", "reset %s %s %s", g_lib.pal ? "PAL" : "NTSC", inter ? "interlaced" : "progressive",
          ffmode ? "frame" : "field");
    install_handler();
    display_start(g_lib.pal);
  } else {
    gs_reset_drawing();
    gif_reset();
  }
  return 0;
}

void sceGsResetPath() {
  using namespace plat;
  vif1_reset();
  gif_reset();
  Vu1State &vu = vu1();
  vu.base = vu.offset = vu.tops = vu.top = vu.itops = vu.itop = vu.dbf = 0;
}

sceGsVCallback sceGsSyncVCallback(sceGsVCallback func) {
  sceGsVCallback old = g_lib.vcb;
  g_lib.vcb = func;
  // A program may set its callback before any full reset, so the handler is added here if there is
  // none yet.
  if (g_lib.handler <= 0) install_handler();
  if (func) EnableIntc(INTC_VBLANK_S);
  return old;
}

int sceGsSyncPath(int mode, unsigned short timeout) {
  using namespace plat;
  auto status = []() {
    int s = 0;
    if (dma_busy(1)) s |= 1;
    if (dma_busy(2)) s |= 2;
    if (vif1_busy()) s |= 4;
    if (gif_path_busy(1) || gif_path_busy(2) || gif_path_busy(3)) s |= 8;
    return s;
  };
  if (mode != 0) return status();
  pump();
  unsigned limit = timeout ? timeout : 4096;
  // Each waited event counts against the limit. The wait also ends with -1 when the clock has no
  // events left to wait for.
  for (unsigned n = 0; status() != 0; n++) {
    if (n >= limit || !clock_has_events()) {
      trace("gs", "sync path: time-out with status %x", status());
      return -1;
    }
    wait_next_event();
  }
  return 0;
}

void sceGsSetDefDispEnv(sceGsDispEnv *disp, short psm, short w, short h, short dx, short dy) {
  using namespace plat;
  if (!disp || w <= 0 || h <= 0) return;
  // Picks the smallest whole factor that stretches w to at least 2560 clocks, stored minus one and
  // capped at 15. A width of 640 gives 3199 / 640 = 4, so magh is 3 and dw 2559; a width of 100
  // would need 26, gets 16, and dw is 1599.
  uint32_t magh = (uint32_t)((2560 + w - 1) / w) - 1;
  if (magh > 15) magh = 15;
  uint32_t dw = (magh + 1) * (uint32_t)w - 1;
  // dx is in pixels, so it is scaled by the same factor: in PAL with magh 3, a dx of 8 moves x0
  // from 652 to 684.
  uint32_t x0 = (g_lib.pal ? 652u : 636u) + (uint32_t)(dx * (int)(magh + 1));
  uint32_t y0 = (g_lib.pal ? 72u : 50u) + (uint32_t)dy;
  disp->pmode = gs_pmode(0, 1, 1, 0, 0, 0xFF);
  disp->smode2 = g_lib.smode2;
  disp->dispfb = gs_dispfb(0, (uint32_t)(w + 63) / 64, (uint32_t)psm, 0, 0);
  disp->display = gs_display(x0, y0, magh, 0, dw, (uint32_t)h - 1);
  disp->bgcolor = 0;
}

namespace {
template <class Env>
void def_draw(Env &e, uint32_t ctx, short psm, short w, short h, short ztest, short zpsm) {
  using namespace plat;
  // The structure is filled as a flat array of value and register pairs, so its member order must
  // match regs and vals below. Adding ctx, 0 or 1, to a context 1 register number selects its
  // context 2 twin.
  uint64_t *p = reinterpret_cast<uint64_t *>(&e);
  const uint64_t regs[8] = {GS_FRAME_1 + ctx,  GS_ZBUF_1 + ctx,    GS_XYOFFSET_1 + ctx, GS_SCISSOR_1 + ctx,
                            GS_PRMODECONT,     GS_COLCLAMP,        GS_DTHE,             GS_TEST_1 + ctx};
  // The offset centres the window in the 4096-wide primitive space: for w 640 the left edge is
  // 1728, stored as 27648 in 12.4. GS_ZNOUSE becomes an always-passing test with depth writes
  // masked.
  const uint64_t vals[8] = {
      gs_frame(0, (uint32_t)(w + 63) / 64, (uint32_t)psm, 0),
      gs_zbuf(0, (uint32_t)zpsm & 0xF, ztest == GS_ZNOUSE ? 1 : 0),
      gs_xyoffset((uint32_t)(2048 - w / 2) << 4, (uint32_t)(2048 - h / 2) << 4),
      gs_scissor(0, (uint32_t)w - 1, 0, (uint32_t)h - 1),
      1,
      1,
      (psm & 2) ? 1u : 0u,  // dither the 16-bit formats
      gs_test(0, 0, 0, 0, 0, 0, 1, ztest == GS_ZNOUSE ? (uint32_t)GS_ZALWAYS : (uint32_t)ztest)};
  for (int i = 0; i < 8; i++) {
    p[i * 2] = vals[i];
    p[i * 2 + 1] = regs[i];
  }
}
}  // namespace

int sceGsSetDefDrawEnv(sceGsDrawEnv1 *draw, short psm, short w, short h, short ztest, short zpsm) {
  if (!draw) return 0;
  def_draw(*draw, 0, psm, w, h, ztest, zpsm);
  return 8;
}

int sceGsSetDefDrawEnv2(sceGsDrawEnv2 *draw, short psm, short w, short h, short ztest, short zpsm) {
  if (!draw) return 0;
  def_draw(*draw, 1, psm, w, h, ztest, zpsm);
  return 8;
}

int sceGsSetDefClear(sceGsClear *cp, short ztest, short x, short y, short w, short h, uint8_t r, uint8_t g,
                     uint8_t b, uint8_t a, uint32_t z) {
  using namespace plat;
  if (!cp) return 0;
  // The sprite is drawn with a depth test that always passes, so old depth values cannot hold it
  // back; testb then sets the caller's test for what follows.
  cp->testa = gs_test(0, 0, 0, 0, 0, 0, 1, GS_ZALWAYS);
  cp->testaaddr = GS_TEST_1;
  cp->prim = gs_prim(GS_PRIM_SPRITE, 0);
  cp->primaddr = GS_PRIM;
  cp->rgbaq = gs_rgbaq(r, g, b, a, 1.0f);
  cp->rgbaqaddr = GS_RGBAQ;
  cp->xyz2a = gs_xyz((uint32_t)x << 4, (uint32_t)y << 4, z);
  cp->xyz2aaddr = GS_XYZ2;
  cp->xyz2b = gs_xyz((uint32_t)(x + w) << 4, (uint32_t)(y + h) << 4, z);
  cp->xyz2baddr = GS_XYZ2;
  cp->testb = gs_test(0, 0, 0, 0, 0, 0, 1, ztest == GS_ZNOUSE ? (uint32_t)GS_ZALWAYS : (uint32_t)ztest);
  cp->testbaddr = GS_TEST_1;
  return 6;
}

int sceGsPutDrawEnv(void *giftag) {
  if (!giftag) return -1;
  uint64_t tag;
  std::memcpy(&tag, giftag, 8);
  // NLOOP does not count the tag itself, hence the extra one: a tag with NLOOP 8 sends 9
  // quadwords.
  plat::gs_path3_send(giftag, (uint32_t)(tag & 0x7FFF) + 1);
  return 0;
}

void sceGsSetDefLoadImage(sceGsLoadImage *lp, short dbp, short dbw, short dpsm, short x, short y, short w, short h) {
  using namespace plat;
  if (!lp) return;
  lp->giftag0[0] = gif_tag(4, 0, 0, 0, GIF_PACKED, 1);
  lp->giftag0[1] = GIF_REG_AD;
  lp->bitbltbuf = gs_bitbltbuf(0, 0, 0, (uint32_t)dbp, (uint32_t)dbw, (uint32_t)dpsm);
  lp->bitbltbufaddr = GS_BITBLTBUF;
  lp->trxpos = gs_trxpos(0, 0, (uint32_t)x, (uint32_t)y, 0);
  lp->trxposaddr = GS_TRXPOS;
  lp->trxreg = gs_trxreg((uint32_t)w, (uint32_t)h);
  lp->trxregaddr = GS_TRXREG;
  lp->trxdir = 0;
  lp->trxdiraddr = GS_TRXDIR;
  uint32_t qwc = image_qwords(w, h, dpsm);
  // NLOOP has 15 bits, so a larger image gets a capped count and a clear EOP, as more packets must
  // follow.
  lp->giftag1[0] = gif_tag(qwc > 0x7FFF ? 0x7FFF : qwc, qwc <= 0x7FFF, 0, 0, GIF_IMAGE, 0);
  lp->giftag1[1] = 0;
}

int sceGsExecLoadImage(sceGsLoadImage *lp, const void *src) {
  using namespace plat;
  if (!lp || !src) return -1;
  uint32_t w = (uint32_t)(lp->trxreg & 0xFFF), h = (uint32_t)((lp->trxreg >> 32) & 0xFFF);
  uint32_t psm = (uint32_t)(lp->bitbltbuf >> 56) & 0x3F;
  uint32_t qwc = image_qwords((short)w, (short)h, (short)psm);
  // Only the first tag and its four registers go out here. giftag1 is left behind because the loop
  // makes a tag for each packet.
  gs_path3_send(lp, 5);
  // The image follows in IMAGE packets of at most 32,767 quadwords.
  const uint8_t *p = (const uint8_t *)src;
  while (qwc > 0) {
    uint32_t part = qwc > 0x7FFF ? 0x7FFF : qwc;
    // EOP is set on the last packet only. A 640 by 512 image of 32-bit pixels is 81,920 quadwords,
    // sent as 32,767, 32,767 and 16,386.
    alignas(16) uint64_t tag[2] = {gif_tag(part, part == qwc, 0, 0, GIF_IMAGE, 0), 0};
    gs_path3_send(tag, 1);
    gs_path3_send(p, part);
    p += (size_t)part * 16;
    qwc -= part;
  }
  return 0;
}
