// The graphics synthesizer model: what the GIF and the privileged-register
// writes deliver to it, its 4 MB local memory with the console's page, block
// and column arrangements, and the software rasteriser behind the drawing
// registers.
#pragma once
#include <cstddef>
#include <cstdint>

namespace plat {

// General registers (addresses as written by A+D and REGLIST).
enum : uint32_t {
  GS_PRIM = 0x00,
  GS_RGBAQ = 0x01,
  GS_ST = 0x02,
  GS_UV = 0x03,
  GS_XYZF2 = 0x04,
  GS_XYZ2 = 0x05,
  GS_TEX0_1 = 0x06,
  GS_TEX0_2 = 0x07,
  GS_CLAMP_1 = 0x08,
  GS_CLAMP_2 = 0x09,
  GS_FOG = 0x0A,
  GS_XYZF3 = 0x0C,
  GS_XYZ3 = 0x0D,
  GS_TEX1_1 = 0x14,
  GS_TEX1_2 = 0x15,
  GS_TEX2_1 = 0x16,
  GS_TEX2_2 = 0x17,
  GS_XYOFFSET_1 = 0x18,
  GS_XYOFFSET_2 = 0x19,
  GS_PRMODECONT = 0x1A,
  GS_PRMODE = 0x1B,
  GS_TEXCLUT = 0x1C,
  GS_SCANMSK = 0x22,
  GS_TEXA = 0x3B,
  GS_FOGCOL = 0x3D,
  GS_TEXFLUSH = 0x3F,
  GS_SCISSOR_1 = 0x40,
  GS_SCISSOR_2 = 0x41,
  GS_ALPHA_1 = 0x42,
  GS_ALPHA_2 = 0x43,
  GS_DIMX = 0x44,
  GS_DTHE = 0x45,
  GS_COLCLAMP = 0x46,
  GS_TEST_1 = 0x47,
  GS_TEST_2 = 0x48,
  GS_PABE = 0x49,
  GS_FBA_1 = 0x4A,
  GS_FBA_2 = 0x4B,
  GS_FRAME_1 = 0x4C,
  GS_FRAME_2 = 0x4D,
  GS_ZBUF_1 = 0x4E,
  GS_ZBUF_2 = 0x4F,
  GS_BITBLTBUF = 0x50,
  GS_TRXPOS = 0x51,
  GS_TRXREG = 0x52,
  GS_TRXDIR = 0x53,
  GS_HWREG = 0x54,
  GS_SIGNAL = 0x60,
  GS_FINISH = 0x61,
  GS_LABEL = 0x62,
};

// Pixel storage modes.
enum : uint32_t {
  PSMCT32 = 0x00,
  PSMCT24 = 0x01,
  PSMCT16 = 0x02,
  PSMCT16S = 0x0A,
  PSMT8 = 0x13,
  PSMT4 = 0x14,
  PSMT8H = 0x1B,
  PSMT4HL = 0x24,
  PSMT4HH = 0x2C,
  PSMZ32 = 0x30,
  PSMZ24 = 0x31,
  PSMZ16 = 0x32,
  PSMZ16S = 0x3A,
};

// Primitive types (PRIM bits 0-2) and attribute bits.
enum : uint32_t {
  GS_PRIM_POINT = 0,
  GS_PRIM_LINE = 1,
  GS_PRIM_LINESTRIP = 2,
  GS_PRIM_TRI = 3,
  GS_PRIM_TRISTRIP = 4,
  GS_PRIM_TRIFAN = 5,
  GS_PRIM_SPRITE = 6,
  GS_PRIM_IIP = 1u << 3,
  GS_PRIM_TME = 1u << 4,
  GS_PRIM_FGE = 1u << 5,
  GS_PRIM_ABE = 1u << 6,
  GS_PRIM_AA1 = 1u << 7,
  GS_PRIM_FST = 1u << 8,
  GS_PRIM_CTXT = 1u << 9,
  GS_PRIM_FIX = 1u << 10,
};

// Privileged registers by their offset from 0x12000000.
enum : uint32_t {
  GS_PMODE = 0x0000,
  GS_SMODE1 = 0x0010,
  GS_SMODE2 = 0x0020,
  GS_SRFSH = 0x0030,
  GS_SYNCH1 = 0x0040,
  GS_SYNCH2 = 0x0050,
  GS_SYNCV = 0x0060,
  GS_DISPFB1 = 0x0070,
  GS_DISPLAY1 = 0x0080,
  GS_DISPFB2 = 0x0090,
  GS_DISPLAY2 = 0x00A0,
  GS_EXTBUF = 0x00B0,
  GS_EXTDATA = 0x00C0,
  GS_EXTWRITE = 0x00D0,
  GS_BGCOLOR = 0x00E0,
  GS_CSR = 0x1000,
  GS_IMR = 0x1010,
  GS_BUSDIR = 0x1040,
  GS_SIGLBLID = 0x1080,
};

// CSR bits.
enum : uint64_t {
  GS_CSR_SIGNAL = 1u << 0,
  GS_CSR_FINISH = 1u << 1,
  GS_CSR_HSINT = 1u << 2,
  GS_CSR_VSINT = 1u << 3,
  GS_CSR_EDWINT = 1u << 4,
  GS_CSR_RESET = 1u << 9,
  GS_CSR_FIELD = 1u << 13,
};

constexpr uint32_t kGsMemBytes = 4u * 1024u * 1024u;

// A general-register write (PACKED A+D or REGLIST/PACKED decoded to a
// register number and its 64-bit value).
void gs_write_reg(uint32_t reg, uint64_t value);
// IMAGE mode data for the transfer set up by BITBLTBUF/TRXPOS/TRXREG/TRXDIR:
// `qwords` quadwords of pixel data, in order (a transfer may arrive in parts).
void gs_write_image(const void *data, size_t qwords);
// Local-to-host transfer (TRXDIR = 1): fills `qwords` quadwords.
void gs_read_image(void *data, size_t qwords);
// Privileged registers by their offset from 0x12000000 (see above).
void gs_priv_write(uint32_t offset, uint64_t value);
uint64_t gs_priv_read(uint32_t offset);

// Resets every register and clears local memory (power-on state).
void gs_reset();
// Resets the drawing side only (general registers, transfer, vertex queue).
void gs_reset_drawing();
// The last value written to a general register (0 when never written).
uint64_t gs_reg(uint32_t reg);
// Counts every change of local memory or of the display registers; the
// display recomposes its picture only when it moved.
uint64_t gs_generation();

// Drawing through the reference rasteriser (one pixel at a time through the
// layout functions) instead of the fast paths; both give the same bits, and
// tests compare them.
void gs_set_reference_raster(bool on);
bool gs_reference_raster();

// Threads that draw the rows of large primitives (the caller included); 0
// for one per processor the program may run on (the default), 1 to draw on
// the caller alone. The pictures are the same for every number.
void gs_set_raster_threads(int n);
int gs_raster_threads();

// Local memory, for the display, tests and tools.
uint8_t *gs_mem();

// Pixel access with the real layouts. bp is the base in 256-byte blocks, bw
// the buffer width in 64-pixel units, psm one of the modes above. Values are
// the stored bits (32-bit for CT32/Z32, 24 low bits for CT24/Z24, 16 for the
// 16-bit modes, 8 and 4 for the indexed modes). Coordinates wrap at 2048.
uint32_t gs_read_pixel(uint32_t psm, uint32_t bp, uint32_t bw, int x, int y);
void gs_write_pixel(uint32_t psm, uint32_t bp, uint32_t bw, int x, int y, uint32_t value);
// Byte offset in local memory of the pixel (for 4-bit modes the byte that
// holds it).
uint32_t gs_pixel_offset(uint32_t psm, uint32_t bp, uint32_t bw, int x, int y);
// Bits of local memory a pixel's unit takes (32 for the 32- and 24-bit
// modes and the indexed modes kept in the top of a 32-bit word, 16, 8 or
// 4): what the unit addresses of the layout count in. 0 for an unknown mode.
int gs_psm_unit_bits(uint32_t psm);
// Bits per pixel of the host data of a transfer (32, 24, 16, 8 or 4): the
// 8-bit and 4-bit modes kept in the top of a 32-bit word move as packed as
// their 8-bit and 4-bit relatives. 0 for an unknown mode.
int gs_psm_transfer_bits(uint32_t psm);
// The smallest buffer width (in 64-pixel units) that holds `width` pixels
// of a row in `psm`: the 8-bit and 4-bit modes count their width in pages
// of 128 pixels (half the buffer width, rounded down), so theirs is even.
uint32_t gs_min_buffer_width(uint32_t psm, int width);

// Convenience transfers used by tests and tools: the same path as a
// BITBLTBUF/TRXPOS/TRXREG/TRXDIR sequence followed by IMAGE data, with the
// host data packed as the transfer expects (rows of w pixels, bits per pixel
// as gs_psm_transfer_bits).
void gs_upload(uint32_t dbp, uint32_t dbw, uint32_t dpsm, int x, int y, int w, int h, const void *data);
void gs_download(uint32_t sbp, uint32_t sbw, uint32_t spsm, int x, int y, int w, int h, void *data);

// Register encoders shared by the library, tools and tests.
constexpr uint64_t gs_prim(uint32_t type, uint32_t flags) { return type | flags; }
constexpr uint64_t gs_rgbaq(uint32_t r, uint32_t g, uint32_t b, uint32_t a, float q = 1.0f) {
  return (uint64_t)(r & 0xFF) | ((uint64_t)(g & 0xFF) << 8) | ((uint64_t)(b & 0xFF) << 16) |
         ((uint64_t)(a & 0xFF) << 24) | ((uint64_t)__builtin_bit_cast(uint32_t, q) << 32);
}
constexpr uint64_t gs_st(float s, float t) {
  return (uint64_t)__builtin_bit_cast(uint32_t, s) | ((uint64_t)__builtin_bit_cast(uint32_t, t) << 32);
}
constexpr uint64_t gs_uv(uint32_t u, uint32_t v) { return (u & 0x3FFF) | ((uint64_t)(v & 0x3FFF) << 16); }
constexpr uint64_t gs_xyz(uint32_t x, uint32_t y, uint32_t z) {
  return (x & 0xFFFF) | ((uint64_t)(y & 0xFFFF) << 16) | ((uint64_t)z << 32);
}
constexpr uint64_t gs_xyzf(uint32_t x, uint32_t y, uint32_t z, uint32_t f) {
  return (x & 0xFFFF) | ((uint64_t)(y & 0xFFFF) << 16) | ((uint64_t)(z & 0xFFFFFF) << 32) |
         ((uint64_t)(f & 0xFF) << 56);
}
constexpr uint64_t gs_frame(uint32_t fbp, uint32_t fbw, uint32_t psm, uint32_t fbmsk) {
  return (fbp & 0x1FF) | ((uint64_t)(fbw & 0x3F) << 16) | ((uint64_t)(psm & 0x3F) << 24) |
         ((uint64_t)fbmsk << 32);
}
constexpr uint64_t gs_zbuf(uint32_t zbp, uint32_t psm, uint32_t zmsk) {
  return (zbp & 0x1FF) | ((uint64_t)(psm & 0xF) << 24) | ((uint64_t)(zmsk & 1) << 32);
}
constexpr uint64_t gs_xyoffset(uint32_t ofx, uint32_t ofy) {
  return (ofx & 0xFFFF) | ((uint64_t)(ofy & 0xFFFF) << 32);
}
constexpr uint64_t gs_scissor(uint32_t x0, uint32_t x1, uint32_t y0, uint32_t y1) {
  return (x0 & 0x7FF) | ((uint64_t)(x1 & 0x7FF) << 16) | ((uint64_t)(y0 & 0x7FF) << 32) |
         ((uint64_t)(y1 & 0x7FF) << 48);
}
constexpr uint64_t gs_test(uint32_t ate, uint32_t atst, uint32_t aref, uint32_t afail, uint32_t date,
                           uint32_t datm, uint32_t zte, uint32_t ztst) {
  return (ate & 1) | ((atst & 7) << 1) | ((aref & 0xFF) << 4) | ((afail & 3) << 12) | ((date & 1) << 14) |
         ((datm & 1) << 15) | ((zte & 1) << 16) | ((uint64_t)(ztst & 3) << 17);
}
constexpr uint64_t gs_alpha(uint32_t a, uint32_t b, uint32_t c, uint32_t d, uint32_t fix) {
  return (a & 3) | ((b & 3) << 2) | ((c & 3) << 4) | ((d & 3) << 6) | ((uint64_t)(fix & 0xFF) << 32);
}
constexpr uint64_t gs_tex0(uint32_t tbp, uint32_t tbw, uint32_t psm, uint32_t tw, uint32_t th, uint32_t tcc,
                           uint32_t tfx, uint32_t cbp, uint32_t cpsm, uint32_t csm, uint32_t csa, uint32_t cld) {
  return (tbp & 0x3FFF) | ((uint64_t)(tbw & 0x3F) << 14) | ((uint64_t)(psm & 0x3F) << 20) |
         ((uint64_t)(tw & 0xF) << 26) | ((uint64_t)(th & 0xF) << 30) | ((uint64_t)(tcc & 1) << 34) |
         ((uint64_t)(tfx & 3) << 35) | ((uint64_t)(cbp & 0x3FFF) << 37) | ((uint64_t)(cpsm & 0xF) << 51) |
         ((uint64_t)(csm & 1) << 55) | ((uint64_t)(csa & 0x1F) << 56) | ((uint64_t)(cld & 7) << 61);
}
constexpr uint64_t gs_clamp(uint32_t wms, uint32_t wmt, uint32_t minu, uint32_t maxu, uint32_t minv, uint32_t maxv) {
  return (wms & 3) | ((wmt & 3) << 2) | ((uint64_t)(minu & 0x3FF) << 4) | ((uint64_t)(maxu & 0x3FF) << 14) |
         ((uint64_t)(minv & 0x3FF) << 24) | ((uint64_t)(maxv & 0x3FF) << 34);
}
constexpr uint64_t gs_bitbltbuf(uint32_t sbp, uint32_t sbw, uint32_t spsm, uint32_t dbp, uint32_t dbw,
                                uint32_t dpsm) {
  return (sbp & 0x3FFF) | ((uint64_t)(sbw & 0x3F) << 16) | ((uint64_t)(spsm & 0x3F) << 24) |
         ((uint64_t)(dbp & 0x3FFF) << 32) | ((uint64_t)(dbw & 0x3F) << 48) | ((uint64_t)(dpsm & 0x3F) << 56);
}
constexpr uint64_t gs_trxpos(uint32_t ssax, uint32_t ssay, uint32_t dsax, uint32_t dsay, uint32_t dir) {
  return (ssax & 0x7FF) | ((uint64_t)(ssay & 0x7FF) << 16) | ((uint64_t)(dsax & 0x7FF) << 32) |
         ((uint64_t)(dsay & 0x7FF) << 48) | ((uint64_t)(dir & 3) << 59);
}
constexpr uint64_t gs_trxreg(uint32_t w, uint32_t h) { return (w & 0xFFF) | ((uint64_t)(h & 0xFFF) << 32); }

// Display registers.
constexpr uint64_t gs_pmode(uint32_t en1, uint32_t en2, uint32_t mmod, uint32_t amod, uint32_t slbg,
                            uint32_t alp) {
  return (en1 & 1) | ((en2 & 1) << 1) | (1u << 2) | ((mmod & 1) << 5) | ((amod & 1) << 6) | ((slbg & 1) << 7) |
         ((alp & 0xFF) << 8);
}
constexpr uint64_t gs_dispfb(uint32_t fbp, uint32_t fbw, uint32_t psm, uint32_t dbx, uint32_t dby) {
  return (fbp & 0x1FF) | ((fbw & 0x3F) << 9) | ((uint64_t)(psm & 0x1F) << 15) | ((uint64_t)(dbx & 0x7FF) << 32) |
         ((uint64_t)(dby & 0x7FF) << 43);
}
constexpr uint64_t gs_display(uint32_t dx, uint32_t dy, uint32_t magh, uint32_t magv, uint32_t dw, uint32_t dh) {
  return (dx & 0xFFF) | ((dy & 0x7FF) << 12) | ((uint64_t)(magh & 0xF) << 23) | ((uint64_t)(magv & 3) << 27) |
         ((uint64_t)(dw & 0xFFF) << 32) | ((uint64_t)(dh & 0x7FF) << 44);
}
constexpr uint64_t gs_bgcolor(uint32_t r, uint32_t g, uint32_t b) {
  return (r & 0xFF) | ((g & 0xFF) << 8) | ((b & 0xFF) << 16);
}

}  // namespace plat
