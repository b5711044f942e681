// The graphics library calls the program uses: GS reset and video mode,
// the vertical-blank callback, path synchronisation, the standard display,
// draw and clear environments (as GS register images), and image uploads
// through path 3.
#pragma once
#include <cstdint>

// sceGsResetGraph arguments.
enum { GS_INIT_RESET = 0, GS_INIT_DRAW_RESET = 1 };
enum { GS_NOINTERLACE = 0, GS_INTERLACE = 1 };
enum { GS_NTSC = 2, GS_PAL = 3 };
enum { GS_FIELD = 0, GS_FRAME = 1 };
// Depth test arguments of the environments (ZTST values; 0 = no depth test).
enum { GS_ZNOUSE = 0, GS_ZALWAYS = 1, GS_ZGEQUAL = 2, GS_ZGREATER = 3 };

// Display environment: the values for PMODE, SMODE2, DISPFB, DISPLAY and
// BGCOLOR.
struct alignas(16) sceGsDispEnv {
  uint64_t pmode, smode2, dispfb, display, bgcolor;
};

// Draw environments: A+D pairs (value, register) for FRAME, ZBUF, XYOFFSET,
// SCISSOR, PRMODECONT, COLCLAMP, DTHE and TEST of context 1 or 2.
struct alignas(16) sceGsDrawEnv1 {
  uint64_t frame1, frame1addr, zbuf1, zbuf1addr, xyoffset1, xyoffset1addr, scissor1, scissor1addr;
  uint64_t prmodecont, prmodecontaddr, colclamp, colclampaddr, dthe, dtheaddr, test1, test1addr;
};
struct alignas(16) sceGsDrawEnv2 {
  uint64_t frame2, frame2addr, zbuf2, zbuf2addr, xyoffset2, xyoffset2addr, scissor2, scissor2addr;
  uint64_t prmodecont, prmodecontaddr, colclamp, colclampaddr, dthe, dtheaddr, test2, test2addr;
};

// A clear: TEST, PRIM (sprite), RGBAQ, two XYZ2 corners, TEST again.
struct alignas(16) sceGsClear {
  uint64_t testa, testaaddr, prim, primaddr, rgbaq, rgbaqaddr, xyz2a, xyz2aaddr, xyz2b, xyz2baddr, testb, testbaddr;
};

// An upload: an A+D GIF tag with BITBLTBUF, TRXPOS, TRXREG, TRXDIR, then
// the IMAGE GIF tag of the data.
struct alignas(16) sceGsLoadImage {
  uint64_t giftag0[2];
  uint64_t bitbltbuf, bitbltbufaddr, trxpos, trxposaddr, trxreg, trxregaddr, trxdir, trxdiraddr;
  uint64_t giftag1[2];
};

// Mode GS_INIT_RESET resets the whole GS (registers and memory) and starts
// the vertical blanks for the video mode; GS_INIT_DRAW_RESET resets the
// drawing side only. Returns 0.
int sceGsResetGraph(short mode, short inter, short omode, short ffmode);
// Resets VIF1, the GIF paths and VU1's double-buffer registers.
void sceGsResetPath();
// Installs the vertical-blank callback (nullptr removes it); returns the
// previous one.
using sceGsVCallback = int (*)(int);
sceGsVCallback sceGsSyncVCallback(sceGsVCallback func);
// Mode 0 waits until DMA channels 1 and 2, VIF1 and the GIF are idle
// (0, or -1 after `timeout` vertical blanks; 0 means a default of 4096);
// mode 1 returns their busy bits at once (bit 0 channel 1, bit 1 channel 2,
// bit 2 VIF1, bit 3 GIF, bit 4 VU1).
int sceGsSyncPath(int mode, unsigned short timeout);

void sceGsSetDefDispEnv(sceGsDispEnv *disp, short psm, short w, short h, short dx, short dy);
// Both return the number of registers (8).
int sceGsSetDefDrawEnv(sceGsDrawEnv1 *draw, short psm, short w, short h, short ztest, short zpsm);
int sceGsSetDefDrawEnv2(sceGsDrawEnv2 *draw, short psm, short w, short h, short ztest, short zpsm);
// (x, y) in primitive coordinates; returns the number of registers (6).
int sceGsSetDefClear(sceGsClear *cp, short ztest, short x, short y, short w, short h, uint8_t r, uint8_t g,
                     uint8_t b, uint8_t a, uint32_t z);
// Sends a GIF tag and the NLOOP quadwords after it through path 3.
int sceGsPutDrawEnv(void *giftag);
void sceGsSetDefLoadImage(sceGsLoadImage *lp, short dbp, short dbw, short dpsm, short x, short y, short w, short h);
// Sends the upload and the image data (size from the load record) through
// path 3. Returns 0.
int sceGsExecLoadImage(sceGsLoadImage *lp, const void *src);

namespace plat {
// Sends quadwords through DMA channel 2 (path 3), synchronously.
void gs_path3_send(const void *qwords, uint32_t n);
}  // namespace plat
