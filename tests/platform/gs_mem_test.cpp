// Local-memory layouts of the GS: where pixels of each storage mode land,
// and data written in one mode read back in another.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/gs/gs.h"

namespace {
namespace gs_mem_test {

using namespace plat;

namespace {

struct Where {
  uint32_t psm, bp, bw;
  int x, y;
  uint32_t byte_offset;
};

TEST(GsMem, PixelsLandInTheirPageBlockAndColumn) {
  const Where cases[] = {
      // 32-bit: column words 0 1 4 5 / 2 3 6 7, blocks 0 1 4 5 ... across.
      {PSMCT32, 0, 1, 0, 0, 0},
      {PSMCT32, 0, 1, 1, 0, 4},
      {PSMCT32, 0, 1, 2, 0, 16},
      {PSMCT32, 0, 1, 0, 1, 8},
      {PSMCT32, 0, 1, 0, 2, 64},
      {PSMCT32, 0, 1, 8, 0, 256},
      {PSMCT32, 0, 1, 16, 0, 1024},
      {PSMCT32, 0, 1, 0, 8, 512},
      {PSMCT32, 0, 1, 0, 32, 8192},
      {PSMCT32, 0, 2, 64, 0, 8192},
      {PSMCT32, 0, 2, 0, 32, 16384},
      {PSMCT32, 32, 1, 0, 0, 8192},
      {PSMCT24, 0, 1, 2, 0, 16},
      // 16-bit: halves of the 32-bit column words, blocks 0 2 8 10 across.
      {PSMCT16, 0, 1, 1, 0, 4},
      {PSMCT16, 0, 1, 8, 0, 2},
      {PSMCT16, 0, 1, 16, 0, 512},
      {PSMCT16, 0, 1, 0, 8, 256},
      {PSMCT16, 0, 1, 32, 0, 2048},
      {PSMCT16, 0, 1, 0, 64, 8192},
      {PSMCT16S, 0, 1, 16, 0, 512},
      {PSMCT16S, 0, 1, 32, 0, 4096},
      {PSMCT16S, 0, 1, 0, 16, 2048},
      // Depth formats: the block numbers of the colour formats XOR 24.
      {PSMZ32, 0, 1, 0, 0, 24 * 256},
      {PSMZ24, 0, 1, 8, 0, 25 * 256},
      {PSMZ16, 0, 1, 0, 0, 24 * 256},
      {PSMZ16S, 0, 1, 32, 0, 8 * 256},
      // 8-bit: a 128 x 64 page of 16 x 16 blocks.
      {PSMT8, 0, 2, 0, 0, 0},
      {PSMT8, 0, 2, 1, 0, 4},
      {PSMT8, 0, 2, 8, 0, 2},
      {PSMT8, 0, 2, 0, 2, 33},
      {PSMT8, 0, 2, 16, 0, 256},
      {PSMT8, 0, 2, 0, 64, 8192},
      // The 8-bit and 4-bit modes count the buffer width in pages of 128
      // pixels, halved and rounded down: widths 0 and 1 have no page per
      // row, so the next row of pages falls onto the first; width 3 has one.
      {PSMT8, 0, 1, 0, 64, 0},
      {PSMT8, 0, 0, 0, 64, 0},
      {PSMT8, 0, 1, 128, 0, 8192},
      {PSMT8, 0, 3, 0, 64, 8192},
      {PSMT8, 0, 3, 128, 64, 16384},
      // 4-bit: a 128 x 128 page of 32 x 16 blocks.
      {PSMT4, 0, 2, 0, 0, 0},
      {PSMT4, 0, 2, 1, 0, 4},
      {PSMT4, 0, 2, 8, 0, 1},
      {PSMT4, 0, 2, 2, 0, 16},
      {PSMT4, 0, 2, 32, 0, 512},
      {PSMT4, 0, 2, 0, 128, 8192},
      {PSMT4, 0, 1, 0, 128, 0},
      {PSMT4, 0, 3, 0, 128, 8192},
      {PSMT4, 0, 1, 128, 128, 8192},
  };
  for (const Where &c : cases)
    EXPECT_EQ(gs_pixel_offset(c.psm, c.bp, c.bw, c.x, c.y), c.byte_offset)
        << "psm " << c.psm << " (" << c.x << ", " << c.y << ") bw " << c.bw;
}

// The smallest buffer widths: 8-bit and 4-bit buffers take whole pages of
// 128 pixels a row, so theirs are even.
TEST(GsMem, SmallestBufferWidthsHoldARowInWholePages) {
  const struct {
    uint32_t psm;
    int width;
    uint32_t bw;
  } cases[] = {{PSMCT32, 8, 1},   {PSMCT32, 64, 1},  {PSMCT32, 65, 2}, {PSMCT16, 640, 10}, {PSMT8, 16, 2},
               {PSMT8, 64, 2},    {PSMT8, 128, 2},   {PSMT8, 192, 4},  {PSMT8, 256, 4},    {PSMT4, 32, 2},
               {PSMT8H, 64, 1},   {PSMT4HL, 64, 1}};
  for (const auto &c : cases) EXPECT_EQ(gs_min_buffer_width(c.psm, c.width), c.bw) << c.psm << " " << c.width;
  // At that width every pixel of a tall narrow buffer has its own place
  // (a byte for 8 bits, half a byte for 4).
  for (uint32_t psm : {PSMT8, PSMT4}) {
    std::vector<int> hits(16 * 8192, 0);
    uint32_t bw = gs_min_buffer_width(psm, 32);
    for (int y = 0; y < 512; y++)
      for (int x = 0; x < 32; x++) {
        uint32_t at = gs_pixel_offset(psm, 0, bw, x, y);
        ASSERT_LT(at, hits.size());
        ASSERT_LT(hits[at]++, psm == PSMT8 ? 1 : 2) << psm << " (" << x << ", " << y << ")";
      }
  }
}

// Rows of the 8-bit and 4-bit column arrangement as the console has them.
TEST(GsMem, EightAndFourBitColumnsInterleaveLikeTheConsole) {
  const int row0[16] = {0, 4, 16, 20, 32, 36, 48, 52, 2, 6, 18, 22, 34, 38, 50, 54};
  const int row2[16] = {33, 37, 49, 53, 1, 5, 17, 21, 35, 39, 51, 55, 3, 7, 19, 23};
  const int row4[16] = {96, 100, 112, 116, 64, 68, 80, 84, 98, 102, 114, 118, 66, 70, 82, 86};
  for (int x = 0; x < 16; x++) {
    EXPECT_EQ(gs_pixel_offset(PSMT8, 0, 2, x, 0), (uint32_t)row0[x]);
    EXPECT_EQ(gs_pixel_offset(PSMT8, 0, 2, x, 2), (uint32_t)row2[x]);
    EXPECT_EQ(gs_pixel_offset(PSMT8, 0, 2, x, 4), (uint32_t)row4[x]);
  }
  // Nibble addresses of the 4-bit rows 0 and 2 (offset*2 + high nibble).
  const int n0[32] = {0, 8, 32, 40, 64, 72, 96, 104, 2, 10, 34, 42, 66, 74, 98, 106,
                      4, 12, 36, 44, 68, 76, 100, 108, 6, 14, 38, 46, 70, 78, 102, 110};
  const int n2[32] = {65, 73, 97, 105, 1, 9, 33, 41, 67, 75, 99, 107, 3, 11, 35, 43,
                      69, 77, 101, 109, 5, 13, 37, 45, 71, 79, 103, 111, 7, 15, 39, 47};
  gs_reset();
  for (int x = 0; x < 32; x++) {
    for (int row : {0, 2}) {
      int nib = row == 0 ? n0[x] : n2[x];
      std::memset(gs_mem(), 0, 256);
      gs_write_pixel(PSMT4, 0, 2, x, row, 0xF);
      EXPECT_EQ(gs_mem()[nib / 2], (nib & 1) ? 0xF0 : 0x0F) << "x " << x << " row " << row;
    }
  }
}

TEST(GsMem, EveryModeCoversItsPageExactlyOnce) {
  struct Mode {
    uint32_t psm;
    int w, h, bytes_per_unit;
  };
  for (Mode m : {Mode{PSMCT32, 64, 32, 4}, Mode{PSMCT16, 64, 64, 2}, Mode{PSMCT16S, 64, 64, 2}, Mode{PSMZ32, 64, 32, 4},
                 Mode{PSMZ16, 64, 64, 2}, Mode{PSMZ16S, 64, 64, 2}, Mode{PSMT8, 128, 64, 1}}) {
    std::vector<int> hits(8192, 0);
    for (int y = 0; y < m.h; y++)
      for (int x = 0; x < m.w; x++) hits[gs_pixel_offset(m.psm, 0, m.w / 64, x, y)]++;
    for (int i = 0; i < 8192; i++) ASSERT_EQ(hits[i], i % m.bytes_per_unit == 0 ? 1 : 0) << "psm " << m.psm << " byte " << i;
  }
}

// The renderer uploads 8-bit textures as 32-bit data of half the width and
// height (buffer width halved) and then reads them as PSMT8: the 32-bit
// words must hold exactly the texels the 8-bit layout puts there.
TEST(GsMem, EightBitTextureUploadedAsHalfSizeThirtyTwoBitData) {
  gs_reset();
  const int W = 256, H = 128, BW = 4;
  std::vector<uint8_t> tex(W * H);
  for (int i = 0; i < W * H; i++) tex[i] = (uint8_t)(i * 7 + (i >> 8) * 13);
  // What a packing tool does: lay the texels out as PSMT8 somewhere, then
  // read that area as 32-bit pixels.
  const uint32_t scratch = 4096;
  for (int y = 0; y < H; y++)
    for (int x = 0; x < W; x++) gs_write_pixel(PSMT8, scratch, BW, x, y, tex[y * W + x]);
  std::vector<uint32_t> packed((W / 2) * (H / 2));
  gs_download(scratch, BW / 2, PSMCT32, 0, 0, W / 2, H / 2, packed.data());
  // The renderer's upload, somewhere else, then the 8-bit read.
  const uint32_t tbp = 8192;
  gs_upload(tbp, BW / 2, PSMCT32, 0, 0, W / 2, H / 2, packed.data());
  for (int y = 0; y < H; y++)
    for (int x = 0; x < W; x++) ASSERT_EQ(gs_read_pixel(PSMT8, tbp, BW, x, y), tex[y * W + x]) << x << "," << y;
  // And the block that holds texel (0,0)..(15,15) is the 256 bytes of the
  // first 8 x 8 block of 32-bit words.
  for (int y = 0; y < 16; y++)
    for (int x = 0; x < 16; x++) EXPECT_LT(gs_pixel_offset(PSMT8, tbp, BW, x, y) - tbp * 256, 256u);
}

// Every mode both ways: host data lands pixel by pixel where the layout
// puts it (and changes no other bits of local memory), and comes back as it
// went in. The 8-bit and 4-bit modes kept in the top of a 32-bit word move
// packed like PSMT8 and PSMT4.
TEST(GsMem, TransfersRoundTripInEveryMode) {
  struct Case {
    uint32_t psm;
    int bits;
  };
  auto pattern = [] {
    for (uint32_t i = 0; i < kGsMemBytes; i++) gs_mem()[i] = (uint8_t)((i * 2654435761u) >> 24);
  };
  for (Case c : {Case{PSMCT32, 32}, Case{PSMCT24, 24}, Case{PSMCT16, 16}, Case{PSMCT16S, 16}, Case{PSMT8, 8},
                 Case{PSMT4, 4}, Case{PSMT8H, 8}, Case{PSMT4HL, 4}, Case{PSMT4HH, 4}, Case{PSMZ32, 32},
                 Case{PSMZ24, 24}, Case{PSMZ16, 16}, Case{PSMZ16S, 16}}) {
    ASSERT_EQ(gs_psm_transfer_bits(c.psm), c.bits) << "psm " << c.psm;
    gs_reset();
    const int w = 40, h = 24;  // not a multiple of a page or block
    size_t bytes = (size_t)w * h * c.bits / 8;
    std::vector<uint8_t> in(bytes), out(bytes, 0xEE);
    for (size_t i = 0; i < bytes; i++) in[i] = (uint8_t)(i * 31 + 5);
    pattern();
    gs_upload(64, 2, c.psm, 3, 5, w, h, in.data());
    std::vector<uint8_t> uploaded(gs_mem(), gs_mem() + kGsMemBytes);
    // The same pixels written one by one through the layout.
    pattern();
    for (int i = 0; i < w * h; i++) {
      size_t bit = (size_t)i * c.bits;
      uint32_t v = 0;
      for (int b = 0; b < (c.bits + 7) / 8; b++) v |= (uint32_t)in[bit / 8 + b] << (8 * b);
      if (c.bits == 4) v = (v >> (bit % 8)) & 0xF;
      gs_write_pixel(c.psm, 64, 2, 3 + i % w, 5 + i / w, v);
    }
    EXPECT_TRUE(uploaded == std::vector<uint8_t>(gs_mem(), gs_mem() + kGsMemBytes)) << "psm " << c.psm;
    gs_download(64, 2, c.psm, 3, 5, w, h, out.data());
    EXPECT_EQ(in, out) << "psm " << c.psm;
  }
}

// Through IMAGE data as a GIF packet sends it: a 16 x 8 rectangle in the
// top-of-word modes is 8 quadwords (8 bits) or 4 (4 bits); what follows is
// not part of the transfer, and a read-back fills the same number.
TEST(GsMem, TopOfWordModesTakeTheirPackedSizeOfImageData) {
  for (uint32_t psm : {PSMT8H, PSMT4HL, PSMT4HH}) {
    gs_reset();
    const int bits = psm == PSMT8H ? 8 : 4, qwords = 16 * 8 * bits / 128;
    std::vector<uint32_t> words(64 * 32, 0x00C0FFEEu);
    gs_upload(0, 1, PSMCT32, 0, 0, 64, 32, words.data());
    std::vector<uint8_t> in((size_t)(qwords + 1) * 16);
    for (size_t i = 0; i < in.size(); i++) in[i] = (uint8_t)(i * 7 + 3);
    gs_write_reg(GS_BITBLTBUF, gs_bitbltbuf(0, 0, 0, 0, 1, psm));
    gs_write_reg(GS_TRXPOS, gs_trxpos(0, 0, 8, 8, 0));
    gs_write_reg(GS_TRXREG, gs_trxreg(16, 8));
    gs_write_reg(GS_TRXDIR, 0);
    gs_write_image(in.data(), (size_t)qwords + 1);  // one quadword too many
    for (int i = 0; i < 16 * 8; i++) {
      uint32_t want = bits == 8 ? in[(size_t)i] : (uint32_t)(in[(size_t)i / 2] >> ((i & 1) * 4)) & 0xF;
      ASSERT_EQ(gs_read_pixel(psm, 0, 1, 8 + i % 16, 8 + i / 16), want) << psm << " pixel " << i;
      // The colour bits below stay.
      ASSERT_EQ(gs_read_pixel(PSMCT32, 0, 1, 8 + i % 16, 8 + i / 16) & 0xFFFFFF, 0xC0FFEEu);
    }
    EXPECT_EQ(gs_read_pixel(psm, 0, 1, 8, 16), 0u) << "the row after it stays";
    gs_write_reg(GS_BITBLTBUF, gs_bitbltbuf(0, 1, psm, 0, 0, 0));
    gs_write_reg(GS_TRXPOS, gs_trxpos(8, 8, 0, 0, 0));
    gs_write_reg(GS_TRXREG, gs_trxreg(16, 8));
    gs_write_reg(GS_TRXDIR, 1);
    std::vector<uint8_t> back((size_t)qwords * 16);
    gs_read_image(back.data(), (size_t)qwords);
    EXPECT_TRUE(std::equal(back.begin(), back.end(), in.begin())) << psm;
  }
}

TEST(GsMem, Z24UploadKeepsTheUpperByteAndReadsBackThroughThe32BitDepthView) {
  gs_reset();
  // Fill the depth area with a marker in the upper byte first.
  std::vector<uint32_t> marks(64 * 32, 0xAB000000u);
  gs_upload(160 * 32, 1, PSMZ32, 0, 0, 64, 32, marks.data());
  std::vector<uint8_t> z(64 * 32 * 3);
  for (size_t i = 0; i < z.size(); i++) z[i] = (uint8_t)(i * 11);
  gs_upload(160 * 32, 1, PSMZ24, 0, 0, 64, 32, z.data());
  for (int y = 0; y < 32; y++)
    for (int x = 0; x < 64; x++) {
      size_t i = ((size_t)y * 64 + x) * 3;
      uint32_t want = z[i] | (uint32_t)z[i + 1] << 8 | (uint32_t)z[i + 2] << 16;
      ASSERT_EQ(gs_read_pixel(PSMZ32, 160 * 32, 1, x, y), want | 0xAB000000u);
    }
  // Depth pixel (0,0) sits in block 24, which the colour layout shows at (32, 16).
  EXPECT_EQ(gs_read_pixel(PSMCT32, 160 * 32, 1, 32, 16) & 0xFFFFFF, gs_read_pixel(PSMZ24, 160 * 32, 1, 0, 0));
}

TEST(GsMem, LocalToLocalTransferCopiesBetweenModes) {
  gs_reset();
  std::vector<uint16_t> src(16 * 16);
  for (int i = 0; i < 256; i++) src[i] = (uint16_t)(i * 257);
  gs_upload(0, 1, PSMCT16, 0, 0, 16, 16, src.data());
  gs_write_reg(GS_BITBLTBUF, gs_bitbltbuf(0, 1, PSMCT16, 320, 1, PSMCT16S));
  gs_write_reg(GS_TRXPOS, gs_trxpos(0, 0, 8, 4, 0));
  gs_write_reg(GS_TRXREG, gs_trxreg(16, 16));
  gs_write_reg(GS_TRXDIR, 2);
  for (int y = 0; y < 16; y++)
    for (int x = 0; x < 16; x++) ASSERT_EQ(gs_read_pixel(PSMCT16S, 320, 1, 8 + x, 4 + y), src[y * 16 + x]);
}

TEST(GsMem, ImageDataInPartsAndExcessDataAreHandled) {
  gs_reset();
  gs_write_reg(GS_BITBLTBUF, gs_bitbltbuf(0, 0, 0, 0, 1, PSMCT24));
  gs_write_reg(GS_TRXPOS, gs_trxpos(0, 0, 0, 0, 0));
  gs_write_reg(GS_TRXREG, gs_trxreg(8, 2));  // 48 bytes = 3 quadwords
  gs_write_reg(GS_TRXDIR, 0);
  uint8_t q[16 * 4];
  for (int i = 0; i < 64; i++) q[i] = (uint8_t)(i + 1);
  gs_write_image(q, 1);       // a pixel straddles the quadword boundary
  gs_write_image(q + 16, 3);  // one quadword too many: ignored
  for (int i = 0; i < 16; i++) {
    uint32_t want = (uint32_t)(3 * i + 1) | (uint32_t)(3 * i + 2) << 8 | (uint32_t)(3 * i + 3) << 16;
    EXPECT_EQ(gs_read_pixel(PSMCT24, 0, 1, i % 8, i / 8), want);
  }
  EXPECT_EQ(gs_read_pixel(PSMCT24, 0, 1, 0, 2), 0u);
}

}  // namespace

}  // namespace gs_mem_test
}  // namespace
