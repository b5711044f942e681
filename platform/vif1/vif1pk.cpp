/*
 * Builds a DMA source chain that uploads an image to the GS through VIF1. Init or reset rewinds
 * the packet, appends advance the write pointer and quadword count together, and the end tag
 * closes the chain. Pixels are referenced, not copied, so the image must stay unchanged until the
 * transfer ends.
 */
#include "platform/vif1/vif1pk.h"

#include "platform/dma/dma.h"
#include "platform/ee/bus.h"
#include "platform/ee/launcher.h"
#include "platform/gif/gif.h"
#include "platform/gs/gs.h"
#include "platform/vif1/vif1.h"

namespace {

void put(sceVif1Packet *pk, uint64_t lo, uint64_t hi) {
  pk->pCurrent[0] = lo;
  pk->pCurrent[1] = hi;
  pk->pCurrent += 2;
  pk->numlen++;
}

uint64_t vif_pair(uint32_t a, uint32_t b) { return (uint64_t)a | ((uint64_t)b << 32); }

}  // namespace

void sceVif1PkInit(sceVif1Packet *pk, void *base) {
  pk->pBase = (uint64_t *)base;
  sceVif1PkReset(pk);
}

void sceVif1PkReset(sceVif1Packet *pk) {
  pk->pCurrent = pk->pBase;
  pk->numlen = 0;
}

void sceVif1PkRefLoadImage(sceVif1Packet *pk, uint16_t bp, uint8_t psm, uint8_t bw, const void *image,
                           uint32_t size, uint32_t x, uint32_t y, uint32_t w, uint32_t h) {
  using namespace plat;
  uint32_t addr = bus_addr(image);
  if (!addr) fatal("sceVif1PkRefLoadImage: the image is not in DMA-visible memory");
  const uint32_t direct6 = vif_code(VIF_DIRECT, 0, 6);
  uint32_t first = size > 0x7FFF ? 0x7FFF : size;
  // The 6 in both the cnt tag and DIRECT covers the GIF tag, four register writes and IMAGE tag
  // below, so it changes with them.
  put(pk, dma_tag(DMA_CNT, 6, 0), vif_pair(vif_code(VIF_NOP, 0, 0), direct6));
  put(pk, gif_tag(4, 0, 0, 0, GIF_PACKED, 1), GIF_REG_AD);
  put(pk, gs_bitbltbuf(0, 0, 0, bp, bw, psm), GS_BITBLTBUF);
  put(pk, gs_trxpos(0, 0, x, y, 0), GS_TRXPOS);
  put(pk, gs_trxreg(w, h), GS_TRXREG);
  put(pk, 0, GS_TRXDIR);
  put(pk, gif_tag(first, first == size, 0, 0, GIF_IMAGE, 0), 0);
  uint32_t left = size;
  bool lead = true;
  // With size 40,000 the parts are 32,767 and 7,233, and only the second gets EOP; size 0 adds no
  // ref tag.
  while (left > 0) {
    uint32_t part = left > 0x7FFF ? 0x7FFF : left;
    if (!lead) {
      put(pk, dma_tag(DMA_CNT, 1, 0), vif_pair(vif_code(VIF_NOP, 0, 0), vif_code(VIF_DIRECT, 0, 1)));
      put(pk, gif_tag(part, part == left, 0, 0, GIF_IMAGE, 0), 0);
    }
    put(pk, dma_tag(DMA_REF, part, addr), vif_pair(vif_code(VIF_NOP, 0, 0), vif_code(VIF_DIRECT, 0, part)));
    addr += part * 16;
    left -= part;
    lead = false;
  }
}

void sceVif1PkTerminate(sceVif1Packet *pk) { put(pk, dma_tag(DMA_END, 0, 0), 0); }
