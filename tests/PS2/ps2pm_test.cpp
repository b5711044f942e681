// The packet manager: framing of the four packet modes, the 177-quadword
// flush, the ring's free-space rule and wrap, direct commands, and the VU1
// programs that carry GS packets.
#include <gtest/gtest.h>

#include <cstring>

#include "PS2/ps2ren.h"
#include "platform/dma/dma.h"
#include "platform/ee/bus.h"
#include "platform/ee/clock.h"
#include "platform/gs/gs.h"
#include "platform/gif/gif.h"
#include "platform/vif1/vif1.h"
#include "platform/vu1/vu1.h"
#include "ps2ren_fixture.h"
#include "support/debug_exit.h"

namespace {
namespace ps2pm_test {

using namespace plat;
using namespace rentest;

namespace {

// A renderer whose ring is running as at a frame start.
PS2RenderSystem &ring_running() {
  PS2RenderSystem &rs = start();
  rs.pm_ring_start();
  return rs;
}

// Bytes filled since the ring's base, taken from the fill position in D8_MADR. It holds only until
// the ring wraps, so the straddling test reads the registers directly.
uint32_t ring_used() { return dma_reg_read(D8_MADR) - pm_ring_addr(); }

// The mask wraps offsets past the end, which needs PM_RING_SIZE to be a power of two.
const uint8_t *ring_at(uint32_t offset) { return pm_ring() + (offset & (PM_RING_SIZE - 1)); }
uint32_t word_at(uint32_t offset) {
  uint32_t w;
  std::memcpy(&w, ring_at(offset), 4);
  return w;
}

// An A+D GS packet of `pairs` writes to FOGCOL with the values 1, 2, ...
void put_fogcol_pairs(PS2RenderSystem &rs, int pairs) {
  // One tag quadword plus one quadword per pair, so 9 pairs give 10. The tag is put without its
  // end-of-packet bit, which closing the packet adds. Since the values rise, FOGCOL ends up equal
  // to the number of pairs only if the last write arrived.
  rs.pm_put_giftag(gif_tag((uint32_t)pairs, 0, 0, 0, GIF_PACKED, 1), GIF_REG_AD);
  for (int i = 1; i <= pairs; i++) rs.pm_put((uint64_t)i, GS_FOGCOL);
}

}  // namespace

TEST(PacketManager, ModeOnePacketOfTenQwordsSendsFourteenAndUnpacksEleven) {
  PS2RenderSystem &rs = ring_running();
  ASSERT_EQ(rs.pm_open(1), 1);
  put_fogcol_pairs(rs, 9);
  EXPECT_EQ(rs.pm_qwc(), 10u);
  rs.pm_close();
  // Ten quadwords of GIF data gain four: the DMA tag, the quadword ending in the UNPACK code, the
  // header and the closing MSCAL. The tag counts the 13 after itself; UNPACK counts the header
  // plus the data.
  EXPECT_EQ(ring_used(), 14u * 16u);
  // DMA cnt tag of 13, the UNPACK of 11 quadwords, header 10, MSCAL vu_kick.
  EXPECT_EQ(word_at(0), 0x10000000u | 13u);
  EXPECT_EQ(word_at(16 + 12), 0x6C008000u | (11u << 16));
  EXPECT_EQ(word_at(32), 10u);
  EXPECT_EQ(word_at(13 * 16), VU1_KICK_MSCAL);
  // The GIF tag went out with its end-of-packet bit; the GS got every write.
  EXPECT_EQ(word_at(48) & 0x8000u, 0x8000u);
  EXPECT_EQ(gs_reg(GS_FOGCOL), 9u);
  // The 11 quadwords (header and data) landed in VU1's first input buffer.
  EXPECT_EQ(vu1().mem[VU1_BASE][0], 10u);
  EXPECT_EQ(vu1().mem[VU1_BASE + 10][0], 9u);
  EXPECT_EQ(rs.pm_mode, 0u);
}

TEST(PacketManager, ClosingAnEmptyPacketSendsNothingButSwitchesBuffers) {
  PS2RenderSystem &rs = ring_running();
  // The starting parity of swap is not fixed here, so the expected buffers are worked out from it.
  uint32_t swap0 = rs.swap;
  EXPECT_EQ(rs.dma_tag, (swap0 & 1) ? rs.pbuff1 : rs.pbuff0);
  ASSERT_EQ(rs.pm_open(1), 1);
  rs.pm_close();
  EXPECT_EQ(ring_used(), 0u);
  EXPECT_EQ(rs.swap, swap0 + 1);
  EXPECT_EQ(rs.dma_tag, (swap0 & 1) ? rs.pbuff0 : rs.pbuff1);
  EXPECT_EQ(rs.dma_tag[0], (uint64_t)PM_EMPTY_CNT);
  ASSERT_EQ(rs.pm_open(2), 1);
  rs.pm_cancel();
  EXPECT_EQ(rs.dma_tag, (swap0 & 1) ? rs.pbuff1 : rs.pbuff0);
}

TEST(PacketManager, OpeningRules) {
  PS2RenderSystem &rs = ring_running();
  // A return of 1 does not prove that a packet is open: modes 0 and 5 return it yet leave pm_mode
  // at 0.
  EXPECT_EQ(rs.pm_open(0), 1);
  EXPECT_EQ(rs.pm_mode, 0u);
  EXPECT_EQ(rs.pm_open(5), 1);
  EXPECT_EQ(rs.pm_mode, 0u);
  ASSERT_EQ(rs.pm_open(2), 1);
  EXPECT_EQ(rs.pm_open(1), 0) << "a packet is already open";
  EXPECT_EQ(rs.pm_mode, 2u);
  rs.pm_close();
  EXPECT_EQ(ring_used(), 0u) << "an empty direct packet sends nothing";
}

TEST(PacketManager, DirectPacketCarriesItsCountInTheDirectCode) {
  PS2RenderSystem &rs = ring_running();
  ASSERT_EQ(rs.pm_open(2), 1);
  put_fogcol_pairs(rs, 3);
  rs.pm_close();
  // The GIF tag and three pairs make 4 quadwords. The DMA tag shares its quadword with the DIRECT
  // code, and there is no header or kick, so 5 go out.
  EXPECT_EQ(ring_used(), 5u * 16u);
  EXPECT_EQ(word_at(0), 0x10000000u | 4u);
  EXPECT_EQ(word_at(12), 0x50000004u);
  EXPECT_EQ(gs_reg(GS_FOGCOL), 3u);
}

TEST(PacketManager, RawAndChainPacketsSendWhatTheCallerCounted) {
  PS2RenderSystem &rs = ring_running();
  ASSERT_EQ(rs.pm_open(3), 1);
  // The low word is the first VIF code and the high word the second. The caller counts this
  // quadword in dma_size itself.
  rs.a_viftag[0] = vif_code(VIF_NOP, 0, 0) | ((uint64_t)vif_code(VIF_MARK, 0, 0x1234) << 32);
  *rs.dma_size += 1;
  rs.pm_close();
  EXPECT_EQ(ring_used(), 2u * 16u);
  EXPECT_EQ(vif1_regs().mark, 0x1234u);
  ASSERT_EQ(rs.pm_open(4), 1);
  rs.a_viftag[0] = vif_code(VIF_NOP, 0, 0) | ((uint64_t)vif_code(VIF_MARK, 0, 0x55) << 32);
  rs.ref_len = 2;
  *rs.dma_size += 1;
  rs.pm_close();
  EXPECT_EQ(ring_used(), 4u * 16u);
  EXPECT_EQ(vif1_regs().mark, 0x55u);
}

TEST(PacketManager, FlushAt177SplitsIntoTwoPacketsOfTheSameMode) {
  PS2RenderSystem &rs = ring_running();
  uint32_t swap0 = rs.swap;
  ASSERT_EQ(rs.pm_open(1), 1);
  // Primitives of two quadwords each, flushed after each one.
  int closed_after = -1;
  for (int i = 1; i <= 100; i++) {
    put_fogcol_pairs(rs, 1);
    // Overwrites the value just put, since element 2 follows the two halves of the GIF tag; FOGCOL
    // then names the last primitive that reached the GS.
    rs.last_giftag[2] = (uint64_t)i;
    uint32_t before = rs.swap;
    rs.pm_flush();
    if (rs.swap != before && closed_after < 0) closed_after = i;
  }
  // After 88 primitives the packet holds 176 and stays open. The 11 left over make the 22
  // quadwords counted below.
  EXPECT_EQ(closed_after, 89) << "178 quadwords reach the threshold of 177";
  EXPECT_EQ(rs.swap, swap0 + 1);
  EXPECT_EQ(rs.pm_mode, 1u) << "reopened in the same mode";
  EXPECT_EQ(rs.pm_qwc(), 22u);
  EXPECT_EQ(ring_used(), (178u + 4u) * 16u);
  EXPECT_EQ(gs_reg(GS_FOGCOL), 89u);
  rs.pm_close();
  EXPECT_EQ(ring_used(), (178u + 4u + 22u + 4u) * 16u);
  EXPECT_EQ(gs_reg(GS_FOGCOL), 100u);
}

TEST(PacketManager, PacketStraddlingTheRingEndDrainsCorrectly) {
  PS2RenderSystem &rs = ring_running();
  // Four quadwords remain before the end, so the packet of 14 puts its last 10 at the start of the
  // ring.
  uint32_t near_end = pm_ring_addr() + PM_RING_SIZE - 0x40;
  // The channel is stopped while both positions move, and they are made equal so that it restarts
  // on an empty ring.
  dma_reg_write(D1_CHCR, 0);
  dma_reg_write(D8_MADR, near_end);
  dma_reg_write(D1_TADR, near_end);
  dma_reg_write(D1_CHCR, 0x145);
  ASSERT_EQ(rs.pm_open(1), 1);
  put_fogcol_pairs(rs, 9);
  rs.pm_close();
  EXPECT_EQ(dma_reg_read(D8_MADR), pm_ring_addr() + 14 * 16 - 0x40) << "the fill position wrapped";
  EXPECT_EQ(dma_reg_read(D1_TADR), dma_reg_read(D8_MADR)) << "VIF1 drained everything";
  EXPECT_EQ(gs_reg(GS_FOGCOL), 9u);
  EXPECT_TRUE(dma_busy(1)) << "the drain waits for more";
  rs.pm_dc_end();
  EXPECT_FALSE(dma_busy(1)) << "the end tag ends the frame's chain";
}

namespace {
uint32_t g_move_to = 0;
// Plays the part of VIF1 reading on: a scheduled clock event moves the drain position while
// pm_close is waiting.
void move_drain(void *) { dma_reg_write(D1_TADR, g_move_to); }
}  // namespace

TEST(PacketManager, KickWaitsForRingSpaceAndTakesEqualPositionsAsEmpty) {
  PS2RenderSystem &rs = start();
  uint32_t ring = pm_ring_addr();
  dma_reg_write(D_CTRL, (dma_reg_read(D_CTRL) & ~0xCu) | (2u << 2));
  // Equal positions: the whole ring is free, a kick goes at once.
  dma_reg_write(D8_MADR, ring + 0x100);
  dma_reg_write(D1_TADR, ring + 0x100);
  Nanos t0 = clock_now();
  ASSERT_EQ(rs.pm_open(2), 1);
  put_fogcol_pairs(rs, 1);
  rs.pm_close();
  EXPECT_EQ(clock_now(), t0);
  // Fill just behind the drain: full. The kick waits until the drain moves.
  dma_reg_write(D8_MADR, ring + 0x100);
  // Only 16 bytes are free ahead of the fill position, and the packet needs 3 quadwords, 48 bytes.
  dma_reg_write(D1_TADR, ring + 0x110);
  g_move_to = ring + 0x100;
  clock_schedule_in(5000000, move_drain, nullptr);
  ASSERT_EQ(rs.pm_open(2), 1);
  put_fogcol_pairs(rs, 1);
  rs.pm_close();
  EXPECT_GE(clock_now(), t0 + 5000000);
  EXPECT_EQ(dma_reg_read(D8_MADR), ring + 0x100 + 3 * 16);
}

TEST(PacketManagerDeathTest, RingThatNeverDrainsEndsWithTheTimeOut) {
  // The same full ring as above, but no event moves the drain, so pm_close waits until it gives up
  // with exit code 255.
  EXPECT_DEBUG_EXIT(
      {
        PS2RenderSystem &rs = start();
        dma_reg_write(D8_MADR, pm_ring_addr() + 0x100);
        dma_reg_write(D1_TADR, pm_ring_addr() + 0x110);
        rs.pm_open(2);
        put_fogcol_pairs(rs, 1);
        rs.pm_close();
      },
      255, "VSYNC. TIMEOUT :(((");
}

TEST(PacketManager, DirectCommands) {
  PS2RenderSystem &rs = ring_running();
  rs.pm_dc_dimx(0x1122334455667788ull);
  EXPECT_EQ(gs_reg(GS_DIMX), 0x1122334455667788ull);
  EXPECT_EQ(rs.dswap, 1u);
  EXPECT_EQ(rs.a_dcomm, rs.dpbuff1);
  EXPECT_EQ(ring_used(), 6u * 16u);
  gs_write_reg(GS_TEXFLUSH, 7);
  rs.pm_dc_texflush();
  EXPECT_EQ(gs_reg(GS_TEXFLUSH), 1u);
  rs.pm_dc_flusha();
  // The two commands before took 6 quadwords each, so this one begins at quadword 12 and adds just
  // one.
  EXPECT_EQ(word_at(12 * 16 + 12), 0x13000000u);
  EXPECT_EQ(ring_used(), 13u * 16u);
  // A direct command goes out while a packet is open.
  ASSERT_EQ(rs.pm_open(1), 1);
  put_fogcol_pairs(rs, 2);
  rs.pm_dc_dimx(5);
  EXPECT_EQ(gs_reg(GS_DIMX), 5u);
  // The open packet's data is still in its own buffer; it enters the ring only on closing.
  EXPECT_EQ(gs_reg(GS_FOGCOL), 0u);
  rs.pm_close();
  EXPECT_EQ(gs_reg(GS_FOGCOL), 2u);
}

TEST(Vu1Programs, KickAlternatesOutputBuffersAndInitResets) {
  PS2RenderSystem &rs = ring_running();
  EXPECT_EQ(vu1().base, VU1_BASE);
  EXPECT_EQ(vu1().offset, VU1_OFFSET);
  EXPECT_EQ(vu1().vi[VU1_REG_OUTBUF], 0);
  for (int i = 0; i < 3; i++) {
    rs.pm_open(1);
    put_fogcol_pairs(rs, 1);
    rs.pm_close();
    EXPECT_EQ(vu1().vi[VU1_REG_OUTBUF], (i & 1) ? 0 : (int)VU1_OUTBUF_SIZE);
  }
  // The second packet was copied to the output buffer at 259.
  EXPECT_EQ(vu1().mem[VU1_OUTBUF_SIZE + 1][2], (uint32_t)GS_FOGCOL);
  // Three kicks left the register at VU1_OUTBUF_SIZE, so the reset to 0 can be seen.
  vu1_run(VU1_INIT_ADDR);
  EXPECT_EQ(vu1().vi[VU1_REG_OUTBUF], 0);
  vu1_run(VU1_NOP_ADDR);
  EXPECT_EQ(vu1().vi[VU1_REG_OUTBUF], 0);
}

}  // namespace ps2pm_test
}  // namespace
