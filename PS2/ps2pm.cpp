// The DMA packet manager: packets built in scratchpad, copied by the
// from-scratchpad channel into the MFIFO ring that VIF1 drains.
#include <cstring>

#include "PS2/ps2ren.h"
#include "platform/dma/dma.h"
#include "platform/ee/bus.h"
#include "platform/ee/clock.h"
#include "platform/ee/launcher.h"
#include "platform/vif1/vif1.h"

namespace {

// Its bus address is aligned to its size; the host copy only needs quadwords.
alignas(16) uint8_t g_ring[PM_RING_SIZE];

// A wait for ring space that lasts this long can never end: the drain has
// stopped (the same condition the vertical-blank time-out reports).
constexpr plat::Nanos kRingWaitLimit = 2 * plat::kNanosPerSecond;

uint32_t spr_addr(const void *p) { return plat::bus_addr(p); }

uint64_t *spr_qword(uint32_t offset) { return reinterpret_cast<uint64_t *>(plat::scratchpad() + offset); }

void clear_qword(uint64_t *q) { q[0] = q[1] = 0; }

}  // namespace

uint8_t *pm_ring() { return g_ring; }

// Registers the ring on first use. The alignment to its own size matters, because ring positions
// wrap by masking address bits.
uint32_t pm_ring_addr() {
  uint32_t a = plat::bus_addr(g_ring);
  if (!a) a = plat::bus_register(g_ring, sizeof g_ring, PM_RING_SIZE);
  return a;
}

void PS2RenderSystem::pm_init() {
  using namespace plat;
  std::memset(g_ring, 0, sizeof g_ring);
  dma_reg_write(D_RBOR, pm_ring_addr());
  dma_reg_write(D_RBSR, PM_RING_MASK);
  pbuff0 = spr_qword(PM_PBUFF0);
  pbuff1 = spr_qword(PM_PBUFF1);
  dpbuff0 = spr_qword(PM_DPBUFF0);
  dpbuff1 = spr_qword(PM_DPBUFF1);
  a_dcomm = dpbuff0;
  swap = dswap = 0;
  last_giftag = nullptr;
  ref_len = 0;
  dma_tag = a_packet = pbuff0;
  clear_qword(dma_tag);
  dma_size = reinterpret_cast<uint32_t *>(dma_tag);
  dma_tag[0] = PM_EMPTY_CNT;
  pm_mode = 0;
}

// Fill and drain pointers both start at the ring's base, which pm_kick reads as empty. D_CTRL then
// makes VIF1 the ring's drain, and 0x145 starts channel 1 in chain mode with tags transferred, so
// VIF codes in a tag's upper half are executed. VSCallbac clears the drain setting, so each frame
// needs this call before its first kick.
void PS2RenderSystem::pm_ring_start() {
  using namespace plat;
  uint32_t ring = pm_ring_addr();
  dma_reg_write(D8_MADR, ring);
  dma_reg_write(D1_TADR, ring);
  dma_reg_write(D1_MADR, ring);
  dma_reg_write(D1_QWC, 0);
  dma_reg_write(D_CTRL, (dma_reg_read(D_CTRL) & ~0xCu) | (2u << 2));
  dma_reg_write(D1_CHCR, 0x145);
}

// a_packet points at the last quadword written, so it moves on before storing. The count lives in
// the low bits of the DMA tag itself.
uint64_t *PS2RenderSystem::pm_put(uint64_t lo, uint64_t hi) {
  // A writer that forgot pm_flush must not run off the scratchpad.
  if (reinterpret_cast<uint8_t *>(a_packet + 4) > plat::scratchpad() + plat::kScratchpadSize)
    plat::fatal("ps2ren: packet buffer overflow");
  a_packet += 2;
  a_packet[0] = lo;
  a_packet[1] = hi;
  *dma_size += 1;
  return a_packet;
}

// Remembers the tag so that closing can set its end-of-packet bit.
uint64_t *PS2RenderSystem::pm_put_giftag(uint64_t lo, uint64_t hi) { return last_giftag = pm_put(lo, hi); }

// Gives 0 while a packet is open. An unknown mode gives 1 but opens nothing.
int PS2RenderSystem::pm_open(unsigned mode) {
  if (pm_mode) return 0;
  switch (mode) {
    case 1:
      a_packet += 2;
      a_viftag = a_packet;
      clear_qword(a_viftag);
      a_viftag[1] = (uint64_t)0x6C008000u << 32;  // UNPACK V4-32, double-buffered, to 0
      a_packet += 2;
      clear_qword(a_packet);  // header
      break;
    case 2:
      a_viftag = dma_tag;
      break;
    case 3:
    case 4:
      a_packet += 2;
      a_viftag = a_packet;
      clear_qword(a_viftag);
      break;
    default:
      return 1;
  }
  pm_mode = mode;
  return 1;
}

void PS2RenderSystem::pm_close() {
  uint32_t n = *dma_size & 0x7FFF;
  switch (pm_mode) {
    case 1:
      if (last_giftag) *last_giftag |= 0x8000;
      last_giftag = nullptr;
      // Example with n = 10: UNPACK covers 11 quadwords (header and data), the DMA count becomes
      // 13 with the VIF quadword and the kick, and 14 go out including the tag. An empty packet is
      // not sent.
      if (n > 0) {
        uint64_t num = (uint64_t)((n + 1) & 0xFF) << 48;
        a_viftag[1] = (a_viftag[1] & ~(0xFFull << 48)) | num;
        a_viftag[2] = (a_viftag[2] & ~0xFFFFFFFFull) | n;  // header word 0
        a_packet += 2;
        a_packet[0] = VU1_KICK_MSCAL;
        a_packet[1] = 0;
        *dma_size += 3;
        pm_kick(spr_addr(dma_tag), n + 4);
      }
      break;
    case 2:
      if (last_giftag) *last_giftag |= 0x8000;
      last_giftag = nullptr;
      if (n > 0) {
        // The DIRECT code for n quadwords sits in the tag's upper half, so the data follows the
        // tag without a VIF quadword.
        dma_tag[1] = (dma_tag[1] & 0xFFFFFFFFull) | ((uint64_t)(0x50000000u | n) << 32);
        pm_kick(spr_addr(dma_tag), n + 1);
      }
      break;
    case 3: pm_kick(spr_addr(dma_tag), n + 1); break;
    case 4: pm_kick(spr_addr(dma_tag), ref_len); break;
    default: break;
  }
  swap += 1;
  dma_tag = a_packet = (swap & 1) ? pbuff1 : pbuff0;
  clear_qword(dma_tag);
  dma_size = reinterpret_cast<uint32_t *>(dma_tag);
  dma_tag[0] = PM_EMPTY_CNT;
  last_giftag = nullptr;
  pm_mode = 0;
}

void PS2RenderSystem::pm_cancel() {
  // Mode 5 matches no sending case in pm_close, so the packet is dropped while buffers and state
  // are still reset.
  pm_mode = 5;
  pm_close();
}

// Reopening forgets the last GIF tag, so after a flush that really closed the packet the writer
// must put a new one.
void PS2RenderSystem::pm_flush() {
  if ((*dma_size & 0x7FFF) < PM_FLUSH_QWC) return;
  unsigned mode = pm_mode;
  pm_close();
  pm_open(mode);
}

void PS2RenderSystem::pm_kick(unsigned scratch_addr, unsigned qwc) {
  using namespace plat;
  dma_reg_write(D8_SADR, scratch_addr);
  dma_reg_write(D8_QWC, qwc);
  Nanos start = clock_now();
  for (;;) {
    uint32_t drain = dma_reg_read(D1_TADR);
    uint32_t fill = dma_reg_read(D8_MADR);
    if (drain != 0) {
      // Free space is drain minus fill, modulo the ring size. Equal pointers mean empty, hence the
      // strict comparison: a completely filled ring would look empty.
      uint32_t free = drain == fill ? PM_RING_SIZE : (drain - (fill - PM_RING_SIZE)) & PM_RING_MASK;
      if (qwc * 16 < free) break;
    }
    if (clock_now() - start > kRingWaitLimit) PS2VSyncTimeout();
    idle();
  }
  dma_reg_write(D8_CHCR, D_CHCR_STR);
  while (dma_busy(8)) idle();
}

// Sends at once, so these small packets enter the ring ahead of a packet that is still open in the
// other buffers.
void PS2RenderSystem::pm_dcomm_swap(unsigned qwc) {
  pm_kick(spr_addr(a_dcomm), qwc);
  dswap += 1;
  a_dcomm = (dswap & 1) ? dpbuff1 : dpbuff0;
}

// An END tag with no data stops channel 1's chain; pm_ring_start has to start it again.
void PS2RenderSystem::pm_dc_end() {
  a_dcomm[0] = 0x70000000u;
  a_dcomm[1] = 0;
  pm_dcomm_swap(1);
}

void PS2RenderSystem::pm_dc_flusha() {
  a_dcomm[0] = PM_EMPTY_CNT;
  // FLUSHA in the tag's upper half makes VIF1 wait for VU1 and the GIF transfers before it goes
  // on.
  a_dcomm[1] = (uint64_t)0x13000000u << 32;
  pm_dcomm_swap(1);
}

namespace {

// A one-register GS packet through vu_kick in six quadwords.
void dc_one_register(uint64_t *q, uint64_t value, uint64_t reg) {
  // The five quadwords after the tag are the VIF code, three unpacked ones (header, GIF tag,
  // register data) and the kick.
  q[0] = PM_EMPTY_CNT | 5;
  q[1] = 0;
  q[2] = 0;
  q[3] = (uint64_t)0x6C038000u << 32;
  q[4] = 2;  // header word 0
  q[5] = 0;
  q[6] = 0x1000000000008001ull;
  q[7] = 0xE;
  q[8] = value;
  q[9] = reg;
  q[10] = VU1_KICK_MSCAL;
  q[11] = 0;
}

}  // namespace

void PS2RenderSystem::pm_dc_texflush() {
  dc_one_register(a_dcomm, 1, 0x3F);
  pm_dcomm_swap(6);
}

void PS2RenderSystem::pm_dc_dimx(uint64_t value) {
  dc_one_register(a_dcomm, value, 0x44);
  pm_dcomm_swap(6);
}
