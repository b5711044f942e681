// The GIF: unpacks GIF packets arriving on its three paths (1: XGKICK from
// VU1 memory, 2: VIF1 DIRECT/DIRECTHL, 3: DMA channel 2) into GS register
// writes and image data. Each path keeps its own parser state, so a packet
// may arrive in several pieces; transfers run synchronously, so the paths are
// served in the order their data is submitted.
#pragma once
#include <cstddef>
#include <cstdint>

namespace plat {

enum : uint32_t { GIF_PACKED = 0, GIF_REGLIST = 1, GIF_IMAGE = 2 };
// Register descriptors of PACKED and REGLIST mode.
enum : uint32_t {
  GIF_REG_PRIM = 0x0,
  GIF_REG_RGBAQ = 0x1,
  GIF_REG_ST = 0x2,
  GIF_REG_UV = 0x3,
  GIF_REG_XYZF2 = 0x4,
  GIF_REG_XYZ2 = 0x5,
  GIF_REG_TEX0_1 = 0x6,
  GIF_REG_TEX0_2 = 0x7,
  GIF_REG_CLAMP_1 = 0x8,
  GIF_REG_CLAMP_2 = 0x9,
  GIF_REG_FOG = 0xA,
  GIF_REG_XYZF3 = 0xC,
  GIF_REG_XYZ3 = 0xD,
  GIF_REG_AD = 0xE,
  GIF_REG_NOP = 0xF,
};

// Lower 64 bits of a GIF tag (NREG 0 means 16 registers).
constexpr uint64_t gif_tag(uint32_t nloop, uint32_t eop, uint32_t pre, uint32_t prim, uint32_t flg,
                           uint32_t nreg) {
  return (nloop & 0x7FFF) | ((uint64_t)(eop & 1) << 15) | ((uint64_t)(pre & 1) << 46) |
         ((uint64_t)(prim & 0x7FF) << 47) | ((uint64_t)(flg & 3) << 58) | ((uint64_t)(nreg & 0xF) << 60);
}

void gif_reset();
// Feeds whole quadwords (16 bytes each, little-endian) to a path (1, 2 or 3).
// Returns true when the last quadword fed ended a packet whose tag had EOP.
bool gif_write(int path, const void *qwords, size_t n);
// Feeds quadwords up to the first that ends a packet with EOP: returns how
// many it fed through that one, 0 when none of the n ended one (all fed).
size_t gif_kick(int path, const void *qwords, size_t n);
// True while the path is in the middle of a packet.
bool gif_path_busy(int path);

// Path 3 masking (VIF1 MSKPATH3). While masked, DMA channel 2 holds its
// transfer; unmasking runs the hook installed by the DMA model.
void gif_set_path3_mask(bool masked);
bool gif_path3_masked();
void gif_set_path3_resume(void (*hook)());

}  // namespace plat
