// VIF1: a word-granular streaming decoder of VIF codes. Data of an UNPACK,
// DIRECT, STROW... may arrive in any number of pieces (for example through
// later DMA ref tags); the decoder keeps its place between them. UNPACK
// writes VU1 data memory with the double-buffer registers, MSCAL/MSCNT/
// MSCALF run VU1 microprograms, DIRECT/DIRECTHL feed GIF path 2.
#pragma once
#include <cstddef>
#include <cstdint>

namespace plat {

// VIF codes (bits 24-30 of a code word).
enum : uint32_t {
  VIF_NOP = 0x00,
  VIF_STCYCL = 0x01,
  VIF_OFFSET = 0x02,
  VIF_BASE = 0x03,
  VIF_ITOP = 0x04,
  VIF_STMOD = 0x05,
  VIF_MSKPATH3 = 0x06,
  VIF_MARK = 0x07,
  VIF_FLUSHE = 0x10,
  VIF_FLUSH = 0x11,
  VIF_FLUSHA = 0x13,
  VIF_MSCAL = 0x14,
  VIF_MSCALF = 0x15,
  VIF_MSCNT = 0x17,
  VIF_STMASK = 0x20,
  VIF_STROW = 0x30,
  VIF_STCOL = 0x31,
  VIF_MPG = 0x4A,
  VIF_DIRECT = 0x50,
  VIF_DIRECTHL = 0x51,
  VIF_UNPACK = 0x60,
};
// UNPACK formats (vn << 2 | vl).
enum : uint32_t {
  VIF_S_32 = 0x0, VIF_S_16 = 0x1, VIF_S_8 = 0x2,
  VIF_V2_32 = 0x4, VIF_V2_16 = 0x5, VIF_V2_8 = 0x6,
  VIF_V3_32 = 0x8, VIF_V3_16 = 0x9, VIF_V3_8 = 0xA,
  VIF_V4_32 = 0xC, VIF_V4_16 = 0xD, VIF_V4_8 = 0xE, VIF_V4_5 = 0xF,
};

constexpr uint32_t vif_code(uint32_t cmd, uint32_t num, uint32_t imm) {
  return (cmd << 24) | ((num & 0xFF) << 16) | (imm & 0xFFFF);
}
// UNPACK: format, count (0 = 256), address in quadwords, unsigned, add TOPS,
// masked.
constexpr uint32_t vif_unpack(uint32_t fmt, uint32_t num, uint32_t addr, bool usn, bool flg, bool mask = false) {
  return vif_code(VIF_UNPACK | (mask ? 0x10 : 0) | fmt, num, (addr & 0x3FF) | (usn ? 0x4000 : 0) | (flg ? 0x8000 : 0));
}

struct Vif1Regs {
  uint32_t stat, err, mark, cycle, mode, num, mask, code;
  uint32_t r[4], c[4];
};

void vif1_reset();
const Vif1Regs &vif1_regs();
// Feeds data words. The stream is quadword-based: DIRECT data starts on a
// quadword boundary and MPG data on a 64-bit one.
void vif1_write(const uint32_t *words, size_t n);
void vif1_write_qwords(const void *qwords, size_t n);
// The upper 64 bits of a DMA tag sent with tag transfer: two VIF codes that
// take the last two word positions of the tag's quadword.
void vif1_write_tag(uint64_t upper);
// True while a command is waiting for more data.
bool vif1_busy();

}  // namespace plat
