// The DMA controller: channels 0 (VIF0), 1 (VIF1), 2 (GIF, path 3) and 8
// (from scratchpad), source-chain tags, the MFIFO ring and the controller
// registers. Transfers run synchronously and deterministically: starting a
// channel runs it until it ends or (as the MFIFO drain) waits for data.
//
// Addresses in MADR/TADR/SADR and in tags are 32-bit bus addresses
// (platform/ee/bus.h): bit 31 of MADR/TADR or tag bit 63 selects the
// scratchpad. The program reads and writes the registers through
// dma_reg_read/dma_reg_write at their console addresses; writing CHCR with
// STR set starts a channel.
#pragma once
#include <cstdint>

// Register addresses.
enum : uint32_t {
  D0_CHCR = 0x10008000,
  D1_CHCR = 0x10009000,
  D2_CHCR = 0x1000A000,
  D8_CHCR = 0x1000D000,
  D_CHCR_OFS = 0x00,
  D_MADR_OFS = 0x10,
  D_QWC_OFS = 0x20,
  D_TADR_OFS = 0x30,
  D_ASR0_OFS = 0x40,
  D_ASR1_OFS = 0x50,
  D_SADR_OFS = 0x80,
  D1_MADR = D1_CHCR + D_MADR_OFS,
  D1_QWC = D1_CHCR + D_QWC_OFS,
  D1_TADR = D1_CHCR + D_TADR_OFS,
  D2_MADR = D2_CHCR + D_MADR_OFS,
  D2_QWC = D2_CHCR + D_QWC_OFS,
  D2_TADR = D2_CHCR + D_TADR_OFS,
  D8_MADR = D8_CHCR + D_MADR_OFS,
  D8_QWC = D8_CHCR + D_QWC_OFS,
  D8_SADR = D8_CHCR + D_SADR_OFS,
  D_CTRL = 0x1000E000,
  D_STAT = 0x1000E010,
  D_PCR = 0x1000E020,
  D_SQWC = 0x1000E030,
  D_RBSR = 0x1000E040,
  D_RBOR = 0x1000E050,
  D_STADR = 0x1000E060,
  D_ENABLER = 0x1000F520,
  D_ENABLEW = 0x1000F590,
};

// CHCR bits.
enum : uint32_t {
  D_CHCR_DIR = 1u << 0,  // 1: from memory
  D_CHCR_MOD_NORMAL = 0u << 2,
  D_CHCR_MOD_CHAIN = 1u << 2,
  D_CHCR_MOD_MASK = 3u << 2,
  D_CHCR_TTE = 1u << 6,
  D_CHCR_TIE = 1u << 7,
  D_CHCR_STR = 1u << 8,
};

// DMA tag ids (bits 28-30).
enum : uint32_t {
  DMA_REFE = 0,
  DMA_CNT = 1,
  DMA_NEXT = 2,
  DMA_REF = 3,
  DMA_REFS = 4,
  DMA_CALL = 5,
  DMA_RET = 6,
  DMA_END = 7,
};

// A source-chain tag: 64 bits (the upper 64 bits of its quadword belong to
// whoever receives the tag with tag transfer).
constexpr uint64_t dma_tag(uint32_t id, uint32_t qwc, uint32_t addr, bool irq = false) {
  return (qwc & 0xFFFF) | ((uint64_t)(id & 7) << 28) | ((uint64_t)(irq ? 1 : 0) << 31) | ((uint64_t)addr << 32);
}

// A channel's registers as the library hands them out.
struct sceDmaChan {
  uint32_t chcr;
  uint32_t madr;
  uint32_t qwc;
  uint32_t tadr;
  uint32_t asr0;
  uint32_t asr1;
  uint32_t sadr;
};

int sceDmaReset(int mode);
// Channels 0 to 9; nullptr for other ids.
sceDmaChan *sceDmaGetChan(int id);
// Starts a source chain at `tag` (a host pointer into DMA-visible memory or
// the scratchpad). VIF channels (0, 1) transfer tags; the GIF channel does
// not. Returns 0; a chain outside DMA-visible memory is a fatal error.
int sceDmaSend(sceDmaChan *chan, void *tag);

namespace plat {

uint32_t dma_reg_read(uint32_t addr);
void dma_reg_write(uint32_t addr, uint32_t value);
// True while the channel is started (including an MFIFO drain waiting for
// data).
bool dma_busy(int channel);
void dma_reset();

}  // namespace plat
