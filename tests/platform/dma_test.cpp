// The DMA controller: source chains, tag transfer, the MFIFO ring, the
// reverse direction and the register view.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "gs_test_util.h"
#include "platform/dma/dma.h"
#include "platform/ee/bus.h"
#include "platform/ee/trace.h"
#include "platform/gif/gif.h"
#include "platform/gs/gs.h"
#include "platform/vif1/vif1.h"
#include "platform/vu1/vu1.h"

namespace {
namespace dma_test {

using namespace plat;

namespace {

// A DMA-visible buffer of quadwords with a writer.
struct Buf {
  uint64_t *q;
  size_t n = 0;
  explicit Buf(size_t cap) { q = (uint64_t *)dma_alloc(cap * 16); }
  ~Buf() { dma_free(q); }
  uint32_t addr(size_t i = 0) const { return bus_addr(q + i * 2); }
  size_t put(uint64_t lo, uint64_t hi) {
    q[n * 2] = lo;
    q[n * 2 + 1] = hi;
    return n++;
  }
};

void fresh() {
  gstest::setup();
  sceDmaReset(1);
  vif1_reset();
  vu1_reset();
}

uint64_t vifs(uint32_t a, uint32_t b) { return (uint64_t)a | ((uint64_t)b << 32); }

// The FOGCOL values that reached the GS, in order.
std::vector<uint64_t> fogcols(const std::string &t) {
  std::vector<uint64_t> v;
  size_t p = 0;
  while ((p = t.find("gs: FOGCOL ", p)) != std::string::npos) {
    v.push_back(std::stoull(t.substr(p + 11, 16), nullptr, 16));
    p += 11;
  }
  return v;
}

TEST(Dma, SourceChainTagsOnTheGifChannel) {
  fresh();
  Buf b(64), sub(8), ext(8);
  // A packet writing FOGCOL = v, as 2 quadwords.
  auto fog = [](Buf &x, uint64_t v) {
    x.put(gif_tag(1, 1, 0, 0, GIF_PACKED, 1), GIF_REG_AD);
    x.put(v, GS_FOGCOL);
  };
  fog(ext, 3);  // ref data
  size_t sub_at = sub.n;
  sub.put(dma_tag(DMA_CNT, 2, 0), 0);
  fog(sub, 5);
  sub.put(dma_tag(DMA_RET, 2, 0), 0);
  fog(sub, 6);
  b.put(dma_tag(DMA_CNT, 2, 0), 0);
  fog(b, 1);
  size_t nx = b.put(0, 0);  // next tag, filled below; its 2 data quadwords follow
  fog(b, 2);
  b.put(0xBAD, 0xBAD);      // skipped: next continues at its address
  size_t tgt = b.put(dma_tag(DMA_REF, 2, ext.addr()), 0);
  b.put(dma_tag(DMA_CALL, 2, sub.addr(sub_at)), 0);
  fog(b, 4);
  b.put(dma_tag(DMA_REFE, 2, ext.addr()), 0);
  b.q[nx * 2] = dma_tag(DMA_NEXT, 2, b.addr(tgt));
  trace_capture(true);
  trace_take();
  EXPECT_EQ(sceDmaSend(sceDmaGetChan(2), b.q), 0);
  std::string t = trace_take();
  trace_capture(false);
  EXPECT_EQ(fogcols(t), (std::vector<uint64_t>{1, 2, 3, 4, 5, 6, 3})) << t;
  EXPECT_FALSE(dma_busy(2));
  EXPECT_EQ(dma_reg_read(D_STAT) & 4, 4u) << "channel 2 interrupt status";
  dma_reg_write(D_STAT, 4);
  EXPECT_EQ(dma_reg_read(D_STAT) & 4, 0u);
}

TEST(Dma, TagTransferSendsTheUpperHalfAsVifCodesAndUnpackDataMayComeByLaterRef) {
  fresh();
  Buf b(16), data(4);
  for (uint32_t i = 0; i < 8; i++) ((uint32_t *)data.q)[i] = 100 + i;
  // The UNPACK travels in the VIF half of a ref tag; its 2 quadwords are
  // read from elsewhere by that tag.
  b.put(dma_tag(DMA_CNT, 0, 0), vifs(vif_code(VIF_BASE, 0, 518), 0));
  b.put(dma_tag(DMA_REF, 2, data.addr()), vifs(0, vif_unpack(VIF_V4_32, 2, 5, false, false)));
  b.put(dma_tag(DMA_END, 0, 0), vifs(vif_code(VIF_MARK, 0, 77), 0));
  sceDmaSend(sceDmaGetChan(1), b.q);
  EXPECT_EQ(vu1().base, 518u);
  EXPECT_EQ(vu1().mem[5][0], 100u);
  EXPECT_EQ(vu1().mem[6][3], 107u);
  EXPECT_EQ(vif1_regs().mark, 77u);
  EXPECT_EQ(dma_reg_read(D1_CHCR) & D_CHCR_TTE, D_CHCR_TTE);
}

struct Ring {
  uint8_t *mem;
  uint32_t base;
  Ring() {
    mem = (uint8_t *)dma_alloc(0x80000, 0x80000);
    base = bus_addr(mem);
  }
  ~Ring() { dma_free(mem); }
};

// Copies `n` quadwords from the scratchpad at `sadr` into the ring.
void fill(uint32_t sadr, uint32_t n) {
  dma_reg_write(D8_SADR, sadr);
  dma_reg_write(D8_QWC, n);
  dma_reg_write(D8_CHCR, D_CHCR_STR);
}

TEST(Dma, RingTransferWrapsAtTheRingEndAndTheDrainFollows) {
  fresh();
  Ring r;
  ASSERT_EQ(r.base & 0x7FFFF, 0u);
  dma_reg_write(D_RBOR, r.base);
  dma_reg_write(D_RBSR, 0x7FFF0);
  const uint32_t start = r.base + 0x7FFE0;  // two quadwords before the end
  dma_reg_write(D8_MADR, start);
  dma_reg_write(D1_TADR, start);
  dma_reg_write(D1_MADR, start);
  dma_reg_write(D1_QWC, 0);
  dma_reg_write(D_CTRL, (dma_reg_read(D_CTRL) & ~0xCu) | 0x8);  // drain = VIF1
  dma_reg_write(D1_CHCR, 0x145);
  EXPECT_TRUE(dma_busy(1)) << "the drain waits on the empty ring";
  EXPECT_EQ(dma_reg_read(D1_TADR), start);

  // A 4-quadword packet: cnt tag with UNPACK V4-32 of 3 quadwords.
  uint32_t *sp = (uint32_t *)scratchpad();
  std::memset(sp, 0, 64);
  uint64_t tag = dma_tag(DMA_CNT, 3, 0);
  std::memcpy(sp, &tag, 8);
  sp[3] = vif_unpack(VIF_V4_32, 3, 40, false, false);
  for (uint32_t i = 0; i < 12; i++) sp[4 + i] = 1000 + i;
  fill(0, 4);
  EXPECT_EQ(dma_reg_read(D8_MADR), r.base + 0x20) << "the fill position wrapped";
  EXPECT_EQ(dma_reg_read(D1_TADR), r.base + 0x20) << "the drain caught up";
  EXPECT_TRUE(dma_busy(1));
  EXPECT_EQ(vu1().mem[40][0], 1000u);
  EXPECT_EQ(vu1().mem[42][3], 1011u);
  // The data that crossed the end really sits at the ring's start.
  uint32_t at_start;
  std::memcpy(&at_start, r.mem, 4);
  EXPECT_EQ(at_start, 1004u);

  // The frame's end tag stops the drain.
  uint64_t end = dma_tag(DMA_END, 0, 0);
  std::memcpy(sp + 64, &end, 8);
  sp[66] = sp[67] = 0;
  fill(256, 1);
  EXPECT_FALSE(dma_busy(1));
  EXPECT_EQ(dma_reg_read(D1_TADR), r.base + 0x30);
}

// A packet whose data comes in several fills: the drain takes what the
// ring holds up to the fill position and goes on where it stopped; a fill
// whose source runs past the scratchpad's end wraps to its start.
TEST(Dma, RingDrainStopsAtTheFillPositionInsideTheData) {
  fresh();
  Ring r;
  dma_reg_write(D_RBOR, r.base);
  dma_reg_write(D_RBSR, 0x7FFF0);
  dma_reg_write(D8_MADR, r.base);
  dma_reg_write(D1_TADR, r.base);
  dma_reg_write(D1_MADR, r.base);
  dma_reg_write(D1_QWC, 0);
  dma_reg_write(D_CTRL, (dma_reg_read(D_CTRL) & ~0xCu) | 0x8);
  dma_reg_write(D1_CHCR, 0x145);
  // cnt tag with UNPACK V4-32 of 6 quadwords, then an end tag: eight
  // quadwords laid out from two quadwords before the scratchpad's end.
  uint8_t *sp = scratchpad();
  const uint32_t first = kScratchpadSize - 32;
  auto put = [&](uint32_t i, const uint32_t w[4]) {
    std::memcpy(sp + ((first + 16 * i) & (kScratchpadSize - 1)), w, 16);
  };
  uint64_t tag = dma_tag(DMA_CNT, 6, 0);
  const uint32_t head[4] = {(uint32_t)tag, (uint32_t)(tag >> 32), 0, vif_unpack(VIF_V4_32, 6, 100, false, false)};
  put(0, head);
  for (uint32_t q = 0; q < 6; q++) {
    const uint32_t w[4] = {2000 + 4 * q, 2001 + 4 * q, 2002 + 4 * q, 2003 + 4 * q};
    put(1 + q, w);
  }
  uint64_t end = dma_tag(DMA_END, 0, 0);
  const uint32_t tail[4] = {(uint32_t)end, (uint32_t)(end >> 32), 0, 0};
  put(7, tail);
  std::memset(vu1().mem[100], 0, 6 * 16);

  fill(first, 3);  // the tag and two quadwords of data (the second from the scratchpad's start)
  EXPECT_EQ(dma_reg_read(D8_MADR), r.base + 0x30);
  EXPECT_EQ(vu1().mem[100][0], 2000u);
  EXPECT_EQ(vu1().mem[101][3], 2007u);
  EXPECT_EQ(vu1().mem[102][0], 0u) << "data not in the ring yet";
  EXPECT_TRUE(vif1_busy()) << "the UNPACK waits for the rest";
  EXPECT_EQ(dma_reg_read(D1_MADR), r.base + 0x30);
  EXPECT_EQ(dma_reg_read(D1_QWC), 4u);

  fill(16, 3);
  EXPECT_EQ(vu1().mem[104][3], 2019u);
  EXPECT_EQ(vu1().mem[105][0], 0u);
  EXPECT_EQ(dma_reg_read(D1_QWC), 1u);

  fill(64, 2);  // the last quadword of data and the end tag
  EXPECT_EQ(vu1().mem[105][3], 2023u);
  EXPECT_FALSE(vif1_busy());
  EXPECT_FALSE(dma_busy(1));
  EXPECT_EQ(dma_reg_read(D1_TADR), r.base + 0x80);
}

TEST(Dma, ReverseDirectionReadsTheGsBack) {
  fresh();
  std::vector<uint32_t> pix(8 * 2);
  for (uint32_t i = 0; i < 16; i++) pix[i] = 0x01010101u * i;
  gs_upload(200, 1, PSMCT32, 0, 0, 8, 2, pix.data());
  Buf setup(8), out(8);
  setup.put(gif_tag(4, 1, 0, 0, GIF_PACKED, 1), GIF_REG_AD);
  setup.put(gs_bitbltbuf(200, 1, PSMCT32, 0, 0, 0), GS_BITBLTBUF);
  setup.put(gs_trxpos(0, 0, 0, 0, 0), GS_TRXPOS);
  setup.put(gs_trxreg(8, 2), GS_TRXREG);
  setup.put(1, GS_TRXDIR);
  dma_reg_write(D2_MADR, setup.addr());
  dma_reg_write(D2_QWC, 5);
  dma_reg_write(D2_CHCR, D_CHCR_DIR | D_CHCR_STR);
  gs_priv_write(GS_BUSDIR, 1);
  dma_reg_write(D1_MADR, out.addr());
  dma_reg_write(D1_QWC, 4);
  dma_reg_write(D1_CHCR, D_CHCR_STR);  // DIR 0: into memory
  EXPECT_EQ(std::memcmp(out.q, pix.data(), 64), 0);
}

TEST(Dma, VifZeroChainIsAcceptedAndPathThreeWaitsWhileMasked) {
  fresh();
  Buf b(8);
  b.put(dma_tag(DMA_CNT, 1, 0), vifs(vif_code(VIF_MPG, 1, 0), 0));
  b.put(0x1234, 0x5678);
  b.put(dma_tag(DMA_END, 0, 0), 0);
  sceDmaSend(sceDmaGetChan(0), b.q);
  EXPECT_FALSE(dma_busy(0));
  EXPECT_FALSE(vif1_busy()) << "VIF1 saw nothing";

  Buf g(4);
  g.put(gif_tag(1, 1, 0, 0, GIF_PACKED, 1), GIF_REG_AD);
  g.put(0x55, GS_FOGCOL);
  gif_set_path3_mask(true);
  dma_reg_write(D2_MADR, g.addr());
  dma_reg_write(D2_QWC, 2);
  dma_reg_write(D2_CHCR, D_CHCR_DIR | D_CHCR_STR);
  EXPECT_TRUE(dma_busy(2));
  EXPECT_EQ(gs_reg(GS_FOGCOL), 0u);
  uint32_t unmask = vif_code(VIF_MSKPATH3, 0, 0);
  vif1_write(&unmask, 1);
  EXPECT_FALSE(dma_busy(2));
  EXPECT_EQ(gs_reg(GS_FOGCOL), 0x55u);
}

void send_from_the_stack() {
  uint64_t local[2] = {};
  sceDmaSend(sceDmaGetChan(1), local);
}

TEST(Dma, RunawayChainAndBadAddressesEndTheProgramWithAMessage) {
  EXPECT_EXIT(
      {
        fresh();
        Buf b(2);
        b.put(dma_tag(DMA_NEXT, 0, b.addr()), 0);  // points at itself
        sceDmaSend(sceDmaGetChan(2), b.q);
      },
      ::testing::ExitedWithCode(3), "dma: channel 2: the source chain does not end");
  EXPECT_EXIT(
      {
        fresh();
        Buf b(2);
        b.put(dma_tag(DMA_REF, 4, 0x7FFF0000u), 0);
        sceDmaSend(sceDmaGetChan(1), b.q);
      },
      ::testing::ExitedWithCode(3), "dma: channel 1 reads outside DMA-visible memory at 7fff0000");
  EXPECT_EXIT(
      {
        fresh();
        send_from_the_stack();
      },
      ::testing::ExitedWithCode(3), "sceDmaSend: the chain is not in DMA-visible memory");
}

TEST(Dma, ChainFromTheScratchpad) {
  fresh();
  uint64_t *sp = (uint64_t *)scratchpad();
  // cnt 2 with DIRECT 2 in its VIF half, then the end tag.
  sp[0] = dma_tag(DMA_CNT, 2, 0);
  sp[1] = vifs(0, vif_code(VIF_DIRECT, 0, 2));
  sp[2] = gif_tag(1, 1, 0, 0, GIF_PACKED, 1);
  sp[3] = GIF_REG_AD;
  sp[4] = 0x66;
  sp[5] = GS_FOGCOL;
  sp[6] = dma_tag(DMA_END, 0, 0);
  sp[7] = 0;
  sceDmaSend(sceDmaGetChan(1), sp);
  EXPECT_EQ(gs_reg(GS_FOGCOL), 0x66u);
  EXPECT_EQ(dma_reg_read(D1_TADR), kBusScratchpadBit | 0x40u);
}

}  // namespace

}  // namespace dma_test
}  // namespace
