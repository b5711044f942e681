// VIF1 decoding into VU1 memory, the double-buffer registers, microprogram
// dispatch and XGKICK.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "gs_test_util.h"
#include "platform/ee/trace.h"
#include "platform/gif/gif.h"
#include "platform/gs/gs.h"
#include "platform/vif1/vif1.h"
#include "platform/vu1/vu1.h"

namespace {
namespace vif1_vu1_test {

using namespace plat;

namespace {

void fresh() {
  vif1_reset();
  vu1_reset();
  vu1_clear_programs();
  gstest::setup();
}

void feed(std::initializer_list<uint32_t> w) {
  std::vector<uint32_t> v(w);
  vif1_write(v.data(), v.size());
}

std::vector<uint32_t> g_tops, g_itops;
void record_top(Vu1State &s) {
  g_tops.push_back(s.top);
  g_itops.push_back(s.itop);
}

TEST(Vif1, DoubleBufferRegistersAlternateAcrossMscals) {
  fresh();
  g_tops.clear();
  g_itops.clear();
  vu1_register(0x100 * 8, record_top);
  feed({vif_code(VIF_BASE, 0, 518), vif_code(VIF_OFFSET, 0, 216)});
  EXPECT_EQ(vu1().tops, 518u);
  for (int i = 0; i < 3; i++) {
    feed({vif_code(VIF_ITOP, 0, (uint32_t)(40 + i)), vif_unpack(VIF_V4_32, 1, 2, false, true), (uint32_t)(100 + i), 0, 0, 0,
          vif_code(VIF_MSCAL, 0, 0x100)});
  }
  EXPECT_EQ(g_tops, (std::vector<uint32_t>{518, 734, 518}));
  EXPECT_EQ(g_itops, (std::vector<uint32_t>{40, 41, 42}));
  EXPECT_EQ(vu1().mem[520][0], 102u);
  EXPECT_EQ(vu1().mem[736][0], 101u);
  // An unflagged UNPACK ignores TOPS; OFFSET resets the buffer choice.
  feed({vif_unpack(VIF_V4_32, 1, 718, false, false), 7, 7, 7, 7, vif_code(VIF_OFFSET, 0, 216)});
  EXPECT_EQ(vu1().mem[718][0], 7u);
  EXPECT_EQ(vu1().tops, 518u);
  EXPECT_EQ(vu1().dbf, 0u);
}

TEST(Vif1, UnpackFormatsSignAndZeroExtend) {
  fresh();
  // V4-8: unsigned and signed.
  feed({vif_unpack(VIF_V4_8, 1, 10, true, false), 0x01807FFFu, vif_unpack(VIF_V4_8, 1, 11, false, false), 0x01807FFFu});
  EXPECT_EQ(vu1().mem[10][0], 255u);
  EXPECT_EQ(vu1().mem[10][1], 127u);
  EXPECT_EQ(vu1().mem[10][2], 128u);
  EXPECT_EQ(vu1().mem[10][3], 1u);
  EXPECT_EQ(vu1().mem[11][0], 0xFFFFFFFFu);
  EXPECT_EQ(vu1().mem[11][2], 0xFFFFFF80u);
  // V3-8, three elements of 24 bits packed into 3 words (the last padded).
  feed({vif_unpack(VIF_V3_8, 3, 20, true, false), 0x04030201u, 0x08070605u, 0x00000009u, vif_code(VIF_MARK, 0, 5)});
  EXPECT_EQ(vu1().mem[20][0], 1u);
  EXPECT_EQ(vu1().mem[21][0], 4u);
  EXPECT_EQ(vu1().mem[22][2], 9u);
  EXPECT_EQ(vif1_regs().mark, 5u) << "the padding was skipped";
  // V2-16 signed, S-32 broadcast, V4-5.
  feed({vif_unpack(VIF_V2_16, 1, 30, false, false), 0x8000FFFEu});
  EXPECT_EQ(vu1().mem[30][0], 0xFFFFFFFEu);
  EXPECT_EQ(vu1().mem[30][1], 0xFFFF8000u);
  feed({vif_unpack(VIF_S_32, 1, 31, false, false), 42});
  EXPECT_EQ(vu1().mem[31][3], 42u);
  feed({vif_unpack(VIF_V4_5, 2, 32, false, false), 0x8000u | (31u << 10) | (1u << 5) | 2u});
  EXPECT_EQ(vu1().mem[32][0], 16u);
  EXPECT_EQ(vu1().mem[32][1], 8u);
  EXPECT_EQ(vu1().mem[32][2], 248u);
  EXPECT_EQ(vu1().mem[32][3], 128u);
}

TEST(Vif1, NumZeroMeans256AndDataMayArriveWordByWord) {
  fresh();
  std::vector<uint32_t> s;
  s.push_back(vif_unpack(VIF_S_32, 0, 0, false, false));
  for (uint32_t i = 0; i < 256; i++) s.push_back(i * 3);
  s.push_back(vif_code(VIF_MARK, 0, 9));
  for (uint32_t w : s) vif1_write(&w, 1);
  EXPECT_EQ(vu1().mem[255][2], 255u * 3);
  EXPECT_EQ(vif1_regs().mark, 9u);
  EXPECT_FALSE(vif1_busy());
}

TEST(Vif1, CycleMaskRowColumnAndOffsetMode) {
  fresh();
  // CL 4, WL 2: two quadwords written, two skipped.
  feed({vif_code(VIF_STCYCL, 0, (2 << 8) | 4), vif_unpack(VIF_S_32, 4, 100, false, false), 1, 2, 3, 4});
  EXPECT_EQ(vu1().mem[100][0], 1u);
  EXPECT_EQ(vu1().mem[101][0], 2u);
  EXPECT_EQ(vu1().mem[102][0], 0u);
  EXPECT_EQ(vu1().mem[104][0], 3u);
  EXPECT_EQ(vu1().mem[105][0], 4u);
  // Masked: x from data, y from the row, z from the column, w protected.
  vu1().mem[200][3] = 0x5555;
  feed({vif_code(VIF_STCYCL, 0, 0x0101), vif_code(VIF_STROW, 0, 0), 10, 20, 30, 40, vif_code(VIF_STCOL, 0, 0), 50, 60, 70,
        80, vif_code(VIF_STMASK, 0, 0), (3u << 6) | (2u << 4) | (1u << 2), vif_unpack(VIF_V4_32, 1, 200, false, false, true),
        1, 2, 3, 4});
  EXPECT_EQ(vu1().mem[200][0], 1u);
  EXPECT_EQ(vu1().mem[200][1], 20u);
  EXPECT_EQ(vu1().mem[200][2], 50u);
  EXPECT_EQ(vu1().mem[200][3], 0x5555u);
  // Offset mode adds the row; difference mode accumulates into it.
  feed({vif_code(VIF_STMOD, 0, 1), vif_unpack(VIF_V4_32, 1, 201, false, false), 1, 1, 1, 1});
  EXPECT_EQ(vu1().mem[201][3], 41u);
  feed({vif_code(VIF_STMOD, 0, 2), vif_unpack(VIF_V4_32, 2, 202, false, false), 1, 1, 1, 1, 1, 1, 1, 1});
  EXPECT_EQ(vu1().mem[203][0], 12u);
  EXPECT_EQ(vif1_regs().r[0], 12u);
}

// Streams of random UNPACKs (every format, masks, cycle and offset modes,
// TOPS-relative addresses) with the register codes and skipped microcode
// around them: fed as
// quadwords in pieces of random length (the path that takes whole elements
// at a time where it can) they leave VU1 memory and the registers as fed
// word by word.
TEST(Vif1, QuadwordFeedMatchesTheWordByWordDecoder) {
  uint64_t st = 77;
  auto next = [&] {
    st ^= st << 13;
    st ^= st >> 7;
    st ^= st << 17;
    return (uint32_t)(st >> 16);
  };
  const uint32_t formats[] = {VIF_S_32, VIF_S_16,  VIF_S_8,  VIF_V2_32, VIF_V2_16, VIF_V2_8, VIF_V3_32,
                              VIF_V3_16, VIF_V3_8, VIF_V4_32, VIF_V4_16, VIF_V4_8, VIF_V4_5, VIF_V4_32};
  for (int round = 0; round < 200; round++) {
    std::vector<uint32_t> s;
    uint32_t cl = 1, wl = 1;
    for (int k = 0; k < 12; k++) {
      switch (next() % 9) {
        case 0:
          cl = next() % 3 ? 4 : next() % 4 + 1;
          wl = next() % 3 ? cl : next() % 4 + 1;
          s.push_back(vif_code(VIF_STCYCL, 0, (wl << 8) | cl));
          break;
        case 1: s.push_back(vif_code(VIF_STMOD, 0, next() % 4 ? 0 : next() % 3)); break;
        case 2: s.push_back(vif_code(VIF_STMASK, 0, 0)); s.push_back(next()); break;
        case 3:
          s.push_back(vif_code(VIF_STROW, 0, 0));
          for (int i = 0; i < 4; i++) s.push_back(next());
          break;
        case 4: s.push_back(vif_code(VIF_BASE, 0, next() % 500)); s.push_back(vif_code(VIF_OFFSET, 0, next() % 500)); break;
        case 5: {
          // Microcode (skipped) starts on a 64-bit boundary: the decoder
          // must know where it stands after the data before.
          uint32_t n = next() % 3 + 1;
          s.push_back(vif_code(VIF_MPG, n, 0));
          if (s.size() % 2) s.push_back(vif_code(VIF_NOP, 0, 0));
          for (uint32_t i = 0; i < n * 2; i++) s.push_back(vif_code(VIF_MSCAL, 0, 0xFFFF));
          s.push_back(vif_code(VIF_MARK, 0, next() & 0xFFFF));
          break;
        }
        default: {
          uint32_t fmt = formats[next() % (sizeof formats / sizeof formats[0])];
          uint32_t num = next() % 40 + 1;
          s.push_back(vif_unpack(fmt, num, next() % 1000, next() % 2, next() % 4 == 0, next() % 5 == 0));
          // The data words the UNPACK takes (the elements the cycle writes
          // from the stream).
          uint32_t elems = wl <= cl ? num : cl * (num / wl) + std::min(num % wl, cl);
          uint32_t bits = fmt == VIF_V4_5 ? 16 : (32u >> (fmt & 3)) * ((fmt >> 2) + 1);
          for (uint32_t i = 0; i < (elems * bits + 31) / 32; i++) s.push_back(next());
          break;
        }
      }
    }
    while (s.size() % 4) s.push_back(vif_code(VIF_NOP, 0, 0));
    fresh();
    vif1_write(s.data(), s.size());
    std::vector<uint32_t> want(&vu1().mem[0][0], &vu1().mem[0][0] + kVu1MemQwords * 4);
    Vif1Regs want_regs = vif1_regs();
    fresh();
    for (size_t q = 0; q < s.size() / 4;) {
      size_t n = std::min<size_t>(s.size() / 4 - q, next() % 6 + 1);
      vif1_write_qwords(s.data() + q * 4, n);
      q += n;
    }
    std::vector<uint32_t> got(&vu1().mem[0][0], &vu1().mem[0][0] + kVu1MemQwords * 4);
    ASSERT_TRUE(want == got) << "round " << round;
    ASSERT_EQ(0, std::memcmp(&want_regs, &vif1_regs(), sizeof want_regs)) << "round " << round;
  }
}

TEST(Vif1, DirectStartsOnAQuadwordAndFeedsPathTwo) {
  fresh();
  // DIRECT as the second word: two padding words, then the GIF packet.
  feed({vif_code(VIF_NOP, 0, 0), vif_code(VIF_DIRECT, 0, 2), 0xAAAA, 0xBBBB});
  uint32_t pk[8] = {(uint32_t)gif_tag(1, 1, 0, 0, GIF_PACKED, 1), (uint32_t)(gif_tag(1, 1, 0, 0, GIF_PACKED, 1) >> 32),
                    GIF_REG_AD, 0, 0x77, 0, GS_FOGCOL, 0};
  vif1_write(pk, 8);
  EXPECT_EQ(gs_reg(GS_FOGCOL), 0x77u);
  EXPECT_FALSE(vif1_busy());
  // MPG code is skipped (64-bit aligned), then decoding goes on.
  feed({vif_code(VIF_NOP, 0, 0), vif_code(VIF_MPG, 2, 0), 0, 0, 0, 0, vif_code(VIF_MARK, 0, 3)});
  EXPECT_EQ(vif1_regs().mark, 3u);
  // An undefined code flags an error and the next word is a code again.
  feed({0x5F000000u, vif_code(VIF_MARK, 0, 4)});
  EXPECT_EQ(vif1_regs().mark, 4u);
  EXPECT_EQ(vif1_regs().err & 1, 1u);
  // Fed as quadwords in one go: the DIRECT data goes to the GIF whole and
  // the code after it is a code again.
  fresh();
  const uint64_t tag = gif_tag(2, 1, 0, 0, GIF_PACKED, 1);
  const uint32_t qw[20] = {vif_code(VIF_NOP, 0, 0), vif_code(VIF_NOP, 0, 0), vif_code(VIF_NOP, 0, 0),
                           vif_code(VIF_DIRECT, 0, 3), (uint32_t)tag, (uint32_t)(tag >> 32), GIF_REG_AD, 0,
                           0x55, 0, GS_FOGCOL, 0, 0x66, 0, GS_TEXA, 0,
                           vif_code(VIF_MARK, 0, 9), vif_code(VIF_NOP, 0, 0), vif_code(VIF_NOP, 0, 0),
                           vif_code(VIF_NOP, 0, 0)};
  vif1_write_qwords(qw, 5);
  EXPECT_EQ(gs_reg(GS_FOGCOL), 0x55u);
  EXPECT_EQ(gs_reg(GS_TEXA), 0x66u);
  EXPECT_EQ(vif1_regs().mark, 9u);
}

TEST(Vif1, MskPath3AndFlushesAreTraced) {
  fresh();
  trace_capture(true);
  trace_take();
  feed({vif_code(VIF_MSKPATH3, 0, 0x8000), vif_code(VIF_FLUSHA, 0, 0)});
  EXPECT_TRUE(gif_path3_masked());
  feed({vif_code(VIF_MSKPATH3, 0, 0)});
  EXPECT_FALSE(gif_path3_masked());
  std::string t = trace_take();
  trace_capture(false);
  EXPECT_NE(t.find("vif1: MSKPATH3 1"), std::string::npos) << t;
  EXPECT_NE(t.find("vif1: FLUSHA"), std::string::npos) << t;
}

// A microprogram like the renderer's kick program: the input buffer holds
// the quadword count, then a GIF packet, which is copied and kicked.
void kick_program(Vu1State &s) {
  uint32_t n = s.mem[s.top][0];
  for (uint32_t i = 0; i < n; i++) std::memcpy(s.mem[900 + i], s.mem[s.top + 1 + i], 16);
  vu1_xgkick(900);
}

TEST(Vu1, MscalRunsTheRegisteredProgramWhichKicksToPathOne) {
  fresh();
  vu1_register(0x3168, kick_program);
  feed({vif_code(VIF_BASE, 0, 518), vif_code(VIF_OFFSET, 0, 216)});
  uint64_t tag = gif_tag(1, 1, 0, 0, GIF_PACKED, 1);
  feed({vif_unpack(VIF_V4_32, 3, 0, false, true), 2, 0, 0, 0, (uint32_t)tag, (uint32_t)(tag >> 32), GIF_REG_AD, 0, 0x99, 0,
        GS_DIMX, 0, vif_code(VIF_MSCAL, 0, 0x62D)});
  EXPECT_EQ(gs_reg(GS_DIMX), 0x99u);
  EXPECT_EQ(vu1().pc, 0x3168u);
}

void set_registers(Vu1State &s) {
  s.vf[5][1] = 2.5f;
  s.vi[3] = 7;
  s.vf[0][0] = 9.0f;  // vf0 is constant: overwritten after the program
}
void read_registers(Vu1State &s) { vu1_setf(s, 0, 0, s.vf[5][1] + (float)s.vi[3] + s.vf[0][0] + s.vf[0][3]); }

TEST(Vu1, VectorRegistersPersistBetweenPrograms) {
  fresh();
  vu1_register(0x10, set_registers);
  vu1_register(0x18, read_registers);
  vu1_run(0x10);
  vu1_run(0x18);
  EXPECT_EQ(vu1_f(vu1(), 0, 0), 10.5f);
}

void first_half(Vu1State &s) {
  s.vi[1] = 1;
  s.next_pc = 0x40;  // where MSCNT goes on
}
void second_half(Vu1State &s) { s.vi[1] += 10; }

TEST(Vu1, MscntContinuesWhereTheLastProgramLeftOff) {
  fresh();
  vu1_register(0x20, first_half);
  vu1_register(0x40, second_half);
  feed({vif_code(VIF_MSCAL, 0, 0x20 / 8), vif_code(VIF_MSCNT, 0, 0)});
  EXPECT_EQ(vu1().vi[1], 11);
  EXPECT_EQ(vu1().pc, 0x40u);
}

TEST(Vu1, MscalToAnUnregisteredAddressIsFatal) {
  EXPECT_EXIT(
      {
        fresh();
        feed({vif_code(VIF_MSCAL, 0, 0x123)});
      },
      ::testing::ExitedWithCode(3), "vu1: no microprogram at address 0x0918");
}

}  // namespace

}  // namespace vif1_vu1_test
}  // namespace
