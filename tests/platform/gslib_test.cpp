// The graphics library calls: environments as register images, sending
// them, image uploads through path 3 and VIF1 packets, and path sync.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/display/display.h"
#include "platform/dma/dma.h"
#include "platform/ee/bus.h"
#include "platform/ee/clock.h"
#include "platform/ee/intc.h"
#include "platform/gif/gif.h"
#include "platform/gs/gs.h"
#include "platform/gs/gslib.h"
#include "platform/vif1/vif1.h"
#include "platform/vif1/vif1pk.h"

namespace {
namespace gslib_test {

using namespace plat;

namespace {

// Brings the devices to a known state for a test: PAL field mode, reset paths and a reset DMA
// controller. The clock is virtual, so waiting for vertical blanks moves simulated time on and
// does not depend on the speed of the host.
void start() {
  clock_init(ClockMode::Virtual);
  intc_reset();
  sceGsResetGraph(GS_INIT_RESET, GS_INTERLACE, GS_PAL, GS_FIELD);
  sceGsResetPath();
  sceDmaReset(1);
}

TEST(GsLib, DefaultEnvironmentsHoldTheStandardRegisterImages) {
  start();
  sceGsDrawEnv1 d1;
  // The result counts the register writes in the environment. These 8 and the 6 of the clear below
  // add up to the loop count of 14 in the draw record of the next test.
  EXPECT_EQ(sceGsSetDefDrawEnv(&d1, PSMCT16S, 640, 512, GS_ZGREATER, PSMZ24), 8);
  EXPECT_EQ(d1.frame1, gs_frame(0, 10, PSMCT16S, 0));
  EXPECT_EQ(d1.frame1addr, (uint64_t)GS_FRAME_1);
  EXPECT_EQ(d1.zbuf1, gs_zbuf(0, PSMZ24 & 0xF, 0));
  // The offset centres the picture on 2048 in drawing space: 2048 - 640 / 2 = 1728 and 2048 - 512
  // / 2 = 1792, shifted by 4 into sixteenths of a pixel. For 448 lines, y becomes 2048 - 224 =
  // 1824.
  EXPECT_EQ(d1.xyoffset1, gs_xyoffset(1728 << 4, 1792 << 4));
  EXPECT_EQ(d1.scissor1, gs_scissor(0, 639, 0, 511));
  EXPECT_EQ(d1.dthe, 1u);
  EXPECT_EQ(d1.test1, gs_test(0, 0, 0, 0, 0, 0, 1, 3));
  EXPECT_EQ(d1.test1addr, (uint64_t)GS_TEST_1);
  sceGsDrawEnv2 d2;
  sceGsSetDefDrawEnv2(&d2, PSMCT32, 640, 448, GS_ZNOUSE, PSMZ16);
  EXPECT_EQ(d2.frame2addr, (uint64_t)GS_FRAME_2);
  EXPECT_EQ(d2.zbuf2, gs_zbuf(0, PSMZ16 & 0xF, 1)) << "no depth test: writes masked";
  EXPECT_EQ(d2.xyoffset2, gs_xyoffset(1728 << 4, 1824 << 4));
  EXPECT_EQ(d2.dthe, 0u);
  sceGsClear c;
  EXPECT_EQ(sceGsSetDefClear(&c, GS_ZGREATER, 1728, 1792, 640, 512, 1, 2, 3, 4, 0), 6);
  EXPECT_EQ(c.prim, (uint64_t)GS_PRIM_SPRITE);
  EXPECT_EQ(c.xyz2b, gs_xyz((1728 + 640) << 4, (1792 + 512) << 4, 0));
  EXPECT_EQ(c.testb, gs_test(0, 0, 0, 0, 0, 0, 1, 3));
  sceGsDispEnv disp;
  sceGsSetDefDispEnv(&disp, PSMCT16S, 640, 512, 0, 0);
  EXPECT_EQ(disp.dispfb, gs_dispfb(0, 10, PSMCT16S, 0, 0));
  EXPECT_EQ((disp.display >> 23) & 0xF, 3u) << "4 clocks per pixel";
  // The width is in clocks, less one: 640 * 4 - 1 = 2559.
  EXPECT_EQ((disp.display >> 32) & 0xFFF, 2559u);
  EXPECT_EQ((disp.display >> 44) & 0x7FF, 511u);
}

// The renderer's draw record: a GIF tag, the context-1 environment and a
// clear behind it, sent with a loop count of 14.
TEST(GsLib, PutDrawEnvSendsTheEnvironmentAndItsClear) {
  start();
  // The parts must lie back to back, because the one GIF tag covers the register pairs that follow
  // it. DMA moves whole quadwords, hence the alignment.
  struct alignas(16) Rec {
    uint64_t tag[2];
    sceGsDrawEnv1 env;
    sceGsClear clear;
  } rec;
  rec.tag[0] = gif_tag(14, 1, 0, 0, GIF_PACKED, 1);
  rec.tag[1] = GIF_REG_AD;
  sceGsSetDefDrawEnv(&rec.env, PSMCT16S, 640, 512, GS_ZGREATER, PSMZ24);
  // The default depth buffer starts at page 0, as the frame does. The 16-bit frame fills 10 * 8 =
  // 80 pages of 64 x 64 pixels, so page 160 keeps depth writes away from the pixels checked below.
  rec.env.zbuf1 = gs_zbuf(160, PSMZ24 & 0xF, 0);
  sceGsSetDefClear(&rec.clear, GS_ZGREATER, 1728, 1792, 640, 512, 255, 0, 0, 128, 0);
  EXPECT_EQ(sceGsPutDrawEnv(rec.tag), 0);
  // Red 255 keeps its top 5 bits, 0x1F, and alpha 128 sets bit 15: 0x801F.
  EXPECT_EQ(gs_read_pixel(PSMCT16S, 0, 10, 0, 0), 0x801Fu);
  EXPECT_EQ(gs_read_pixel(PSMCT16S, 0, 10, 639, 511), 0x801Fu);
  EXPECT_EQ(gs_read_pixel(PSMCT16S, 0, 10, 0, 512), 0u) << "outside the scissor";
  EXPECT_EQ(sceGsSyncPath(1, 0), 0);
}

TEST(GsLib, ExecLoadImageUploadsLargeImagesInSeveralPackets) {
  start();
  const int w = 512, h = 512;  // 65,536 quadwords: more than one IMAGE tag and one DMA start
  std::vector<uint32_t> img((size_t)w * h);
  // The odd multiplier gives every pixel its own value, so a pixel from a wrong place cannot
  // match.
  for (size_t i = 0; i < img.size(); i++) img[i] = (uint32_t)(i * 2654435761u);
  sceGsLoadImage li;
  sceGsSetDefLoadImage(&li, 4096, 8, PSMCT32, 0, 0, w, h);
  EXPECT_EQ(sceGsExecLoadImage(&li, img.data()), 0);
  EXPECT_EQ(gs_read_pixel(PSMCT32, 4096, 8, 0, 0), img[0]);
  // An IMAGE tag holds at most 32,767 quadwords, so two leave 65,536 - 65,534 = 2 over. The last
  // pixel lies in those two and arrives only if the remainder is sent.
  EXPECT_EQ(gs_read_pixel(PSMCT32, 4096, 8, 511, 511), img.back());
  EXPECT_EQ(gs_read_pixel(PSMCT32, 4096, 8, 300, 200), img[200 * 512 + 300]);
}

TEST(GsLib, Vif1PacketRefLoadImageUploadsByReference) {
  start();
  const uint32_t w = 512, h = 256;  // 32,768 quadwords: just over one IMAGE tag
  // The packet only refers to the image, so this memory has to stay allocated until the transfer
  // is over.
  uint32_t *img = (uint32_t *)dma_alloc(w * h * 4);
  for (uint32_t i = 0; i < w * h; i++) img[i] = i ^ 0xA5A5A5A5u;
  uint64_t *buf = (uint64_t *)dma_alloc(64 * 16);
  sceVif1Packet pk;
  sceVif1PkInit(&pk, buf);
  sceVif1PkRefLoadImage(&pk, 2048, PSMCT32, 8, img, w * h / 4, 0, 0, w, h);
  sceVif1PkTerminate(&pk);
  EXPECT_EQ(pk.numlen, 7u + 1 + 2 + 1 + 1) << "set-up, first ref, second IMAGE tag and ref, end";
  sceDmaSend(sceDmaGetChan(1), buf);
  EXPECT_EQ(gs_read_pixel(PSMCT32, 2048, 8, 0, 0), img[0]);
  EXPECT_EQ(gs_read_pixel(PSMCT32, 2048, 8, 511, 255), img[w * h - 1]);
  sceVif1PkReset(&pk);
  EXPECT_EQ(pk.pCurrent, pk.pBase);
  dma_free(buf);
  dma_free(img);
}

TEST(GsLib, SyncPathReportsABusyChannelAndTimesOut) {
  start();
  EXPECT_EQ(sceGsSyncPath(0, 0), 0);
  // VIF1 drains an empty MFIFO: it stays started.
  uint8_t *ring = (uint8_t *)dma_alloc(0x80000, 0x80000);
  // The mask 0x7FFF0 wraps addresses within 0x80000 bytes in quadword steps, which needs a ring
  // aligned to its size. Equal write and read addresses below make it empty.
  dma_reg_write(D_RBOR, bus_addr(ring));
  dma_reg_write(D_RBSR, 0x7FFF0);
  dma_reg_write(D8_MADR, bus_addr(ring));
  dma_reg_write(D1_TADR, bus_addr(ring));
  dma_reg_write(D_CTRL, 0x9);
  // Starting the channel comes last, once the ring and its addresses are set.
  dma_reg_write(D1_CHCR, 0x145);
  EXPECT_EQ(sceGsSyncPath(1, 0), 1);
  uint64_t before = display_vblank_count();
  // Mode 1 above only polls; mode 0 waits, here for at most three vertical blanks.
  EXPECT_EQ(sceGsSyncPath(0, 3), -1);
  EXPECT_EQ(display_vblank_count(), before + 3) << "waited at the program's wait point";
  dma_free(ring);
}

}  // namespace

}  // namespace gslib_test
}  // namespace
