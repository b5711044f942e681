// The VU1 start-up programs: vu_nop, vu_init and vu_kick, their
// registration with the unit, the microcode chain and the double-buffer
// set-up of VIF1.
#include "PS2/ps2ren.h"
#include "PS2/ps2vu1.h"
#include "platform/dma/dma.h"
#include "platform/ee/bus.h"
#include "platform/ee/clock.h"
#include "platform/vif1/vif1.h"
#include "platform/vu1/vu1.h"

namespace {

void vu_nop(plat::Vu1State &) {}

// Start-up: output buffer 0 is the current one.
void vu_init(plat::Vu1State &s) { s.vi[VU1_REG_OUTBUF] = 0; }

// A GS packet built by the main processor: the input buffer holds its
// quadword count (header word 0) and then the packet, which is copied to the
// current output buffer and kicked; the other output buffer becomes current.
void vu_kick(plat::Vu1State &s) {
  uint32_t in = s.top;
  uint32_t n = s.mem[in & (plat::kVu1MemQwords - 1)][0];
  if (n > VU1_OUTBUF_SIZE) n = VU1_OUTBUF_SIZE;  // an output buffer holds no more
  uint32_t out = (uint32_t)s.vi[VU1_REG_OUTBUF] == VU1_OUTBUF_SIZE ? VU1_OUTBUF_SIZE : 0;
  for (uint32_t i = 0; i < n; i++)
    for (int w = 0; w < 4; w++) s.mem[out + i][w] = s.mem[(in + 1 + i) & (plat::kVu1MemQwords - 1)][w];
  if (n > 0) plat::vu1_xgkick(out);
  s.vi[VU1_REG_OUTBUF] = (int32_t)(VU1_OUTBUF_SIZE - out);
}

alignas(16) uint64_t g_vu1_chain[8];

uint64_t codes(uint32_t a, uint32_t b) { return (uint64_t)a | ((uint64_t)b << 32); }

}  // namespace

void *VU1_microcode() {
  using namespace plat;
  vu1_register(VU1_NOP_ADDR, vu_nop);
  vu1_register(VU1_INIT_ADDR, vu_init);
  vu1_register(VU1_KICK_ADDR, vu_kick);
  VU1_register_programs();
  // The code upload (one placeholder doubleword: the programs are the
  // functions registered above), then vu_init.
  g_vu1_chain[0] = dma_tag(DMA_CNT, 1, 0);
  g_vu1_chain[1] = codes(vif_code(VIF_NOP, 0, 0), vif_code(VIF_MPG, 1, 0));
  g_vu1_chain[2] = 0;
  g_vu1_chain[3] = codes(vif_code(VIF_NOP, 0, 0), vif_code(VIF_NOP, 0, 0));
  g_vu1_chain[4] = dma_tag(DMA_END, 0, 0);
  g_vu1_chain[5] = codes(vif_code(VIF_FLUSHE, 0, 0), vif_code(VIF_MSCAL, 0, VU1_INIT_ADDR / 8));
  g_vu1_chain[6] = g_vu1_chain[7] = 0;
  if (!bus_addr(g_vu1_chain)) bus_register(g_vu1_chain, sizeof g_vu1_chain);
  return g_vu1_chain;
}

void PS2RenderSystem::InitVU1() {
  using namespace plat;
  // A raw VIF packet sent at once on channel 1 from scratchpad; the chain
  // ends with it.
  pm_open(3);
  a_viftag[0] = codes(vif_code(VIF_BASE, 0, VU1_BASE), vif_code(VIF_OFFSET, 0, VU1_OFFSET));
  a_viftag[1] = 0;
  *dma_size += 1;
  dma_tag[0] = ::dma_tag(DMA_END, *dma_size & 0xFFFF, 0);
  sceDmaSend(sceDmaGetChan(1), dma_tag);
  while (dma_busy(1)) idle();
  pm_cancel();
}
