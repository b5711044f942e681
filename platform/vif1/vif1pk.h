// VIF1 packet helpers: a DMA source chain built in a caller's buffer, for
// sending on DMA channel 1 with tag transfer.
#pragma once
#include <cstdint>

struct sceVif1Packet {
  uint64_t *pBase;     // start of the buffer (16-byte aligned)
  uint64_t *pCurrent;  // next free quadword
  uint32_t numlen;     // quadwords written
};

void sceVif1PkInit(sceVif1Packet *pk, void *base);
void sceVif1PkReset(sceVif1Packet *pk);
// Appends an image upload: a cnt tag with DIRECT carrying the transfer
// registers and the IMAGE GIF tag, then ref tags that send `size` quadwords
// of `image` (DMA-visible memory) by reference, in parts of at most 32,767.
void sceVif1PkRefLoadImage(sceVif1Packet *pk, uint16_t bp, uint8_t psm, uint8_t bw, const void *image,
                           uint32_t size, uint32_t x, uint32_t y, uint32_t w, uint32_t h);
// Appends the end tag.
void sceVif1PkTerminate(sceVif1Packet *pk);
