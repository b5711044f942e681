// The rasteriser's fast paths against the reference: tables of random
// primitives over random drawing states, drawn both ways from the same
// local memory, must leave local memory identical word for word.
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "gs_test_util.h"
#include "platform/ee/simd.h"
#include "platform/gs/gs.h"
#include "platform/gs/gs_bands.h"
#include "platform/gs/gs_layout.h"
#include "platform/gs/gs_queue.h"
#include "platform/gs/texcache.h"

namespace {
namespace gs_fastpath_test {

using namespace plat;
using namespace gstest;

namespace {

struct Rng {
  uint64_t s;
  explicit Rng(uint64_t seed) : s(seed * 0x9E3779B97F4A7C15ull + 1) {}
  uint32_t next() {
    s ^= s << 13;
    s ^= s >> 7;
    s ^= s << 17;
    return (uint32_t)(s >> 16);
  }
  int range(int lo, int hi) { return lo + (int)(next() % (uint32_t)(hi - lo + 1)); }
  bool chance(int percent) { return (int)(next() % 100) < percent; }
  template <class T, size_t N>
  T pick(const T (&a)[N]) {
    return a[next() % N];
  }
};

constexpr uint32_t kFrameFormats[] = {PSMCT32, PSMCT24, PSMCT16, PSMCT16S, PSMZ32, PSMZ24, PSMZ16, PSMZ16S};
constexpr uint32_t kDepthFormats[] = {PSMZ32, PSMZ24, PSMZ16, PSMZ16S};
constexpr uint32_t kTexFormats[] = {PSMCT32, PSMCT24, PSMCT16, PSMCT16S, PSMT8,  PSMT4,  PSMT8H,
                                    PSMT4HL, PSMT4HH, PSMZ32,  PSMZ24,   PSMZ16, PSMZ16S, PSMT8, PSMT4};
constexpr uint32_t kClutFormats[] = {PSMCT32, PSMCT16, PSMCT16S, PSMCT24};
constexpr uint32_t kPrims[] = {GS_PRIM_TRI, GS_PRIM_TRISTRIP, GS_PRIM_TRIFAN, GS_PRIM_SPRITE, GS_PRIM_SPRITE,
                               GS_PRIM_POINT, GS_PRIM_LINE};

float random_float(Rng &r) {
  switch (r.range(0, 9)) {
    case 0: return 0.0f;
    case 1: return -(float)r.range(0, 1000) / 250.0f;
    case 2: return (float)r.range(0, 100000) / 10.0f;
    default: return (float)r.range(0, 4000) / 1000.0f;
  }
}

// One random drawing state and a table of primitives under it, written as
// register writes (so both runs see exactly the same commands). With
// `churn`, one register of the drawing state or another changes between
// primitives, and the primitives use either drawing context.
std::vector<std::pair<uint32_t, uint64_t>> random_case(Rng &r, bool churn = false) {
  std::vector<std::pair<uint32_t, uint64_t>> regs;
  auto put = [&](uint32_t reg, uint64_t v) { regs.emplace_back(reg, v); };
  uint32_t fbw = r.chance(15) ? (uint32_t)r.range(5, 10) : (uint32_t)r.range(1, 4);
  uint32_t fbp = (uint32_t)r.range(0, 40), zbp = r.chance(10) ? fbp : (uint32_t)r.range(0, 60);
  put(GS_FRAME_1, gs_frame(fbp, fbw, r.pick(kFrameFormats), r.chance(70) ? 0 : r.next() * 2654435761u));
  put(GS_ZBUF_1, gs_zbuf(zbp, r.pick(kDepthFormats) & 0xF, r.chance(20)));
  int ofx = r.range(0, 80) * 16 + r.range(0, 15), ofy = r.range(0, 80) * 16 + r.range(0, 15);
  put(GS_XYOFFSET_1, gs_xyoffset((uint32_t)ofx, (uint32_t)ofy));
  int sx0 = r.range(0, 30), sy0 = r.range(0, 30);
  int sx1 = sx0 + r.range(0, (int)fbw * 64 + 40), sy1 = sy0 + r.range(0, 220);
  if (r.chance(10)) sx1 = sy1 = 2047;
  put(GS_SCISSOR_1, gs_scissor((uint32_t)sx0, (uint32_t)sx1, (uint32_t)sy0, (uint32_t)sy1));
  // A quarter of the cases draw what needs no reading of the buffers
  // (constant colours, no destination tests): the block fills.
  bool plain = r.chance(25);
  if (plain)
    put(GS_TEST_1, gs_test(r.chance(30), (uint32_t)r.range(0, 7), r.next() & 0xFF, (uint32_t)r.range(0, 3), 0, 0,
                           r.chance(60), (uint32_t)r.range(0, 1)));
  else
    put(GS_TEST_1, gs_test(r.chance(40), (uint32_t)r.range(0, 7), r.next() & 0xFF, (uint32_t)r.range(0, 3),
                           r.chance(25), r.chance(50), r.chance(60), (uint32_t)r.range(0, 3)));
  put(GS_ALPHA_1, gs_alpha((uint32_t)r.range(0, 3), (uint32_t)r.range(0, 3), (uint32_t)r.range(0, 3),
                           (uint32_t)r.range(0, 3), r.next() & 0xFF));
  uint32_t cpsm = r.pick(kClutFormats);
  uint32_t csm = r.chance(30);
  if (csm) put(GS_TEXCLUT, (uint64_t)r.range(1, 4) | ((uint64_t)r.range(0, 3) << 6) | ((uint64_t)r.range(0, 20) << 12));
  auto tex0 = [&](uint32_t ctx) {
    uint32_t tbp =
        r.chance(15) ? fbp * 32 + (uint32_t)r.range(0, 64) : (uint32_t)r.range(64, 100) * 32 + (uint32_t)r.range(0, 31);
    put(GS_TEX0_1 + ctx, gs_tex0(tbp, (uint32_t)r.range(1, 4), r.pick(kTexFormats), (uint32_t)r.range(0, 8),
                           (uint32_t)r.range(0, 8), r.chance(50), (uint32_t)r.range(0, 3),
                           (uint32_t)r.range(90, 110) * 32, r.chance(70) ? cpsm : r.pick(kClutFormats), csm,
                           (uint32_t)r.range(0, 31), r.chance(80) ? 1 : 0));
  };
  auto texa = [&] {
    put(GS_TEXA, (uint64_t)(r.next() & 0xFF) | ((uint64_t)r.chance(50) << 15) | ((uint64_t)(r.next() & 0xFF) << 32));
  };
  tex0(0);
  put(GS_CLAMP_1, gs_clamp((uint32_t)r.range(0, 3), (uint32_t)r.range(0, 3), (uint32_t)r.range(0, 300),
                           (uint32_t)r.range(0, 300), (uint32_t)r.range(0, 300), (uint32_t)r.range(0, 300)));
  uint64_t tex1 = (uint64_t)r.chance(30) | ((uint64_t)r.range(0, 1) << 5) | ((uint64_t)r.range(0, 5) << 6) |
                  ((uint64_t)r.range(0, 3) << 19) | ((uint64_t)(r.next() & 0xFFF) << 32);
  put(GS_TEX1_1, tex1);
  texa();
  put(GS_FOGCOL, r.next() & 0xFFFFFF);
  put(GS_DIMX, ((uint64_t)r.next() << 32) | r.next());
  put(GS_DTHE, r.chance(50));
  put(GS_COLCLAMP, r.chance(70));
  put(GS_FBA_1, r.chance(20));
  put(GS_PABE, r.chance(20));
  put(GS_SCANMSK, r.chance(85) ? 0 : (uint32_t)r.range(1, 3));
  if (r.chance(10)) {
    put(GS_PRMODECONT, 0);
    put(GS_PRMODE, (uint64_t)(r.next() & 0x7F8) & ~(uint64_t)GS_PRIM_CTXT);
  }
  // The second context starts as a copy of the first.
  constexpr uint32_t kContextRegs[] = {GS_FRAME_1, GS_ZBUF_1, GS_TEST_1,     GS_ALPHA_1,    GS_TEX0_1, GS_CLAMP_1,
                                       GS_TEX1_1,  GS_FBA_1,  GS_SCISSOR_1, GS_XYOFFSET_1};
  if (churn)
    for (size_t i = 0, n = regs.size(); i < n; i++)
      for (uint32_t reg : kContextRegs)
        if (regs[i].first == reg) regs.emplace_back(reg + 1, regs[i].second);
  // A new value for one register that the drawing state is decoded from.
  auto change = [&] {
    uint32_t ctx = (uint32_t)r.chance(50);
    switch (r.range(0, 17)) {
      case 0:
        put(GS_FRAME_1 + ctx, gs_frame((uint32_t)r.range(0, 40), fbw, r.pick(kFrameFormats),
                                       r.chance(70) ? 0 : r.next() * 2654435761u));
        break;
      case 1: put(GS_ZBUF_1 + ctx, gs_zbuf((uint32_t)r.range(0, 60), r.pick(kDepthFormats) & 0xF, r.chance(20))); break;
      case 2:
        put(GS_TEST_1 + ctx, gs_test(r.chance(40), (uint32_t)r.range(0, 7), r.next() & 0xFF, (uint32_t)r.range(0, 3),
                                     r.chance(25), r.chance(50), r.chance(60), (uint32_t)r.range(0, 3)));
        break;
      case 3:
        put(GS_ALPHA_1 + ctx, gs_alpha((uint32_t)r.range(0, 3), (uint32_t)r.range(0, 3), (uint32_t)r.range(0, 3),
                                       (uint32_t)r.range(0, 3), r.next() & 0xFF));
        break;
      case 4: tex0(ctx); break;
      case 5:
        put(GS_CLAMP_1 + ctx, gs_clamp((uint32_t)r.range(0, 3), (uint32_t)r.range(0, 3), (uint32_t)r.range(0, 300),
                                       (uint32_t)r.range(0, 300), (uint32_t)r.range(0, 300), (uint32_t)r.range(0, 300)));
        break;
      case 6:
        put(GS_TEX1_1 + ctx, (uint64_t)r.chance(30) | ((uint64_t)r.range(0, 1) << 5) | ((uint64_t)r.range(0, 5) << 6) |
                                 ((uint64_t)r.range(0, 3) << 19) | ((uint64_t)(r.next() & 0xFFF) << 32));
        break;
      case 7: {
        int x0 = r.range(0, 30), y0 = r.range(0, 30);
        put(GS_SCISSOR_1 + ctx, gs_scissor((uint32_t)x0, (uint32_t)(x0 + r.range(0, (int)fbw * 64 + 40)), (uint32_t)y0,
                                           (uint32_t)(y0 + r.range(0, 220))));
        break;
      }
      case 8:
        put(GS_XYOFFSET_1 + ctx, gs_xyoffset((uint32_t)(ofx + r.range(-8, 8) * 16 + r.range(0, 15)),
                                             (uint32_t)(ofy + r.range(-8, 8) * 16 + r.range(0, 15))));
        break;
      case 9: put(GS_FBA_1 + ctx, r.chance(50)); break;
      case 10: put(GS_DTHE, r.chance(50)); break;
      case 11: put(GS_DIMX, ((uint64_t)r.next() << 32) | r.next()); break;
      case 12: put(GS_COLCLAMP, r.chance(50)); break;
      case 13: put(GS_PABE, r.chance(50)); break;
      case 14: put(GS_SCANMSK, (uint32_t)r.range(0, 3)); break;
      case 15: put(GS_FOGCOL, r.next() & 0xFFFFFF); break;
      case 16: texa(); break;
      default:
        // TEX2: the texture format and the CLUT fields of TEX0.
        put(GS_TEX2_1 + ctx, gs_tex0(0, 0, r.pick(kTexFormats), 0, 0, 0, 0, (uint32_t)r.range(90, 110) * 32,
                                     r.pick(kClutFormats), csm, (uint32_t)r.range(0, 31), r.chance(80) ? 1 : 0));
        break;
    }
  };
  int prims = r.range(1, 12);
  uint32_t last_type = 0, last_flags = 0;
  for (int k = 0; k < prims; k++) {
    // Texture, CLUT and TEXA changes between primitives.
    if (r.chance(15)) tex0(0);
    if (r.chance(10)) texa();
    if (churn && r.chance(60)) change();
    uint32_t type = plain && r.chance(70) ? GS_PRIM_SPRITE : r.pick(kPrims);
    uint32_t flags = 0;
    if (r.chance(60)) flags |= GS_PRIM_IIP;
    if (r.chance(plain ? 10 : 60)) flags |= GS_PRIM_TME;
    if (r.chance(25)) flags |= GS_PRIM_FGE;
    if (r.chance(plain ? 10 : 50)) flags |= GS_PRIM_ABE;
    if (r.chance(40)) flags |= GS_PRIM_FST;
    if (churn && r.chance(40)) flags |= GS_PRIM_CTXT;
    // With churn most primitives repeat the last PRIM, so that the change
    // of a register is all that tells them apart.
    if (churn && k > 0 && r.chance(70)) {
      type = last_type;
      flags = last_flags;
    }
    last_type = type;
    last_flags = flags;
    put(GS_PRIM, gs_prim(type, flags));
    int verts = type == GS_PRIM_SPRITE || type == GS_PRIM_LINE ? 2 : (type == GS_PRIM_POINT ? 1 : 3);
    if (type == GS_PRIM_TRISTRIP || type == GS_PRIM_TRIFAN) verts += r.range(0, 4);
    int span = r.chance(20) ? 400 : r.range(2, 120);
    for (int i = 0; i < verts; i++) {
      // A change inside a strip or fan, between two of its triangles.
      if (churn && i >= 3 && r.chance(50)) change();
      // Colour components at the edges of the clamps now and then.
      auto comp = [&] {
        const uint32_t edges[] = {0, 127, 128, 255};
        return r.chance(25) ? r.pick(edges) : r.next();
      };
      uint32_t cr = comp(), cg = comp(), cb = comp(), ca = comp();
      put(GS_RGBAQ, gs_rgbaq(cr, cg, cb, ca, r.chance(10) ? 0.0f : random_float(r) + 0.1f));
      put(GS_ST, gs_st(random_float(r), random_float(r)));
      put(GS_UV, gs_uv((uint32_t)r.range(0, 0x3FFF), (uint32_t)r.range(0, 0x3FFF)));
      put(GS_FOG, (uint64_t)(r.next() & 0xFF) << 56);
      uint32_t x = (uint32_t)(ofx + r.range(-20, span) * 16 + r.range(0, 15));
      uint32_t y = (uint32_t)(ofy + r.range(-20, span) * 16 + r.range(0, 15));
      uint32_t z = r.chance(20) ? r.next() * 65537u : r.next() & 0xFFFFFF;
      put(r.chance(50) ? GS_XYZ2 : GS_XYZF2,
          r.chance(50) ? gs_xyz(x, y, z) : gs_xyzf(x, y, z, r.next() & 0xFF));
    }
  }
  return regs;
}

// Random bytes in all of local memory: frame, depth, texture and CLUT
// areas alike. One word in eight keeps only its alpha bits, so that texels
// and colours that are black (or black with the alpha bit) come up often.
const std::vector<uint8_t> &start_memory() {
  static const std::vector<uint8_t> mem = [] {
    std::vector<uint8_t> m(kGsMemBytes);
    Rng fill(12345);
    for (uint32_t i = 0; i < kGsMemBytes; i += 4) {
      uint32_t v = fill.next();
      if (v % 8 == 0) v &= 0x80008000u;
      std::memcpy(&m[i], &v, 4);
    }
    return m;
  }();
  return mem;
}

// A command of a case that is no register write: one pixel written with
// gs_write_pixel (psm, bp, bw, x, y and a 16-bit value packed in the word).
constexpr uint32_t kWritePixel = 0x1000;
uint64_t write_pixel_cmd(uint32_t psm, uint32_t bp, uint32_t bw, uint32_t x, uint32_t y, uint32_t v) {
  return psm | (uint64_t)bp << 6 | (uint64_t)bw << 20 | (uint64_t)x << 26 | (uint64_t)y << 37 | (uint64_t)(v & 0xFFFF) << 48;
}

// Draws a case from the same starting memory into `out`.
void draw_case(const std::vector<std::pair<uint32_t, uint64_t>> &regs, bool reference, std::vector<uint8_t> &out) {
  gs_reset();
  std::memcpy(gs_mem(), start_memory().data(), kGsMemBytes);
  gs_set_reference_raster(reference);
  for (const auto &[reg, v] : regs) {
    if (reg != kWritePixel) {
      gs_write_reg(reg, v);
      continue;
    }
    uint32_t val = (uint32_t)(v >> 48);
    gs_write_pixel(v & 0x3F, (v >> 6) & 0x3FFF, (v >> 20) & 0x3F, (int)((v >> 26) & 0x7FF), (int)((v >> 37) & 0x7FF),
                   val | val << 16);
  }
  gs_set_reference_raster(false);
  out.assign(gs_mem(), gs_mem() + kGsMemBytes);
}

TEST(GsFastPath, RandomPrimitivesMatchTheReferenceWordForWord) {
  std::vector<uint8_t> want, got;
  uint64_t banded = gs_band_runs();
  for (uint64_t seed = 1; seed <= 1000; seed++) {
    Rng r(seed);
    auto regs = random_case(r);
    draw_case(regs, true, want);
    // The fast paths with their AVX-512 and AVX2 loops, with the AVX2 ones
    // alone and with neither (as far as the processor has them), on the
    // caller alone and in bands on four threads (whatever the processor
    // count).
    // (Every batch to the band threads, however little.)
    for (int threads : {1, 4})
      for (int simd : {2, 1, 0}) {
        plat::simd_allow_avx2(simd >= 1);
        plat::simd_allow_avx512(simd == 2);
        gs_set_raster_threads(threads);
        gs_queue_set_batches(0, false, 0);
        draw_case(regs, false, got);
        gs_queue_default_batches();
        gs_set_raster_threads(0);
        plat::simd_allow_avx2(true);
        plat::simd_allow_avx512(true);
        if (want != got) {
          size_t i = 0;
          while (want[i] == got[i]) i++;
          FAIL() << "case " << seed << ", simd " << simd << " (2: AVX-512, 1: AVX2), threads " << threads
                 << ": first difference at byte 0x" << std::hex << i << " (reference " << (int)want[i] << ", fast "
                 << (int)got[i] << ")";
        }
      }
  }
  // The cases reach the banded drawing (large primitives in buffers apart).
  EXPECT_GT(gs_band_runs() - banded, 100u);
}

// Random cases whose Gouraud colours and fog differ by a few steps from
// vertex to vertex (as lit models' colours do near the clamp): many rows of
// their triangles keep one value of a colour, and the others change it
// once or twice along the row. The same memory as the reference on one
// thread and on four.
TEST(GsFastPath, SlowlyShadedPrimitivesMatchTheReference) {
  std::vector<uint8_t> want, got;
  for (uint64_t seed = 1; seed <= 300; seed++) {
    Rng r(seed + 9000);
    auto regs = random_case(r);
    const int base[5] = {r.range(0, 255), r.range(0, 255), r.range(0, 255), r.range(0, 255), r.range(0, 255)};
    auto near = [&](int k) { return (uint64_t)std::clamp(base[k] + r.range(-3, 3), 0, 255); };
    for (auto &[g, v] : regs) {
      if (g == GS_RGBAQ) v = (v & 0xFFFFFFFF00000000ull) | near(0) | near(1) << 8 | near(2) << 16 | near(3) << 24;
      if (g == GS_XYZF2) v = (v & 0x00FFFFFFFFFFFFFFull) | near(4) << 56;
      if (g == GS_PRIM) v |= GS_PRIM_IIP;
    }
    draw_case(regs, true, want);
    for (int threads : {1, 4}) {
      gs_set_raster_threads(threads);
      gs_queue_set_batches(0, false, 0);
      draw_case(regs, false, got);
      gs_queue_default_batches();
      gs_set_raster_threads(0);
      if (want != got) {
        size_t i = 0;
        while (want[i] == got[i]) i++;
        FAIL() << "case " << seed << ", threads " << threads << ": first difference at byte 0x" << std::hex << i;
      }
    }
  }
}

// Register writes of a random case with memory traffic between them:
// transfers both ways, pixel reads and writes, read-backs of local memory,
// CLUT loads from blocks that primitives drew, textures drawn by earlier
// primitives (the frame moved elsewhere and the old one read as a
// texture), and buffer and state changes.
struct Op {
  enum Kind { kReg, kUpload, kDownload, kReadPixel, kWritePixel, kPeek } kind = kReg;
  uint32_t reg = 0;
  uint64_t v = 0;
  uint32_t psm = 0, bp = 0, bw = 1;
  int x = 0, y = 0, w = 0, h = 0;
};

std::vector<Op> random_traffic(Rng &r) {
  std::vector<Op> ops;
  uint32_t fbp = 0, fbw = 1, tbp = 0;
  auto reg = [&](uint32_t g, uint64_t v) {
    Op o;
    o.reg = g;
    o.v = v;
    ops.push_back(o);
    if (g == GS_FRAME_1) {
      fbp = (uint32_t)(v & 0x1FF);
      fbw = (uint32_t)(v >> 16) & 0x3F;
    }
    if (g == GS_TEX0_1) tbp = (uint32_t)(v & 0x3FFF);
  };
  // Somewhere the primitives draw or read: the frame, the textures, the CLUTs.
  auto place = [&](Op &o) {
    const uint32_t formats[] = {PSMCT32, PSMCT16, PSMCT16S, PSMT8, PSMT4, PSMCT24};
    o.psm = r.pick(formats);
    switch (r.range(0, 2)) {
      case 0: o.bp = fbp * 32 + (uint32_t)r.range(0, 96); break;
      case 1: o.bp = (uint32_t)r.range(64, 100) * 32 + (uint32_t)r.range(0, 31); break;
      default: o.bp = (uint32_t)r.range(90, 110) * 32; break;
    }
    o.bw = (uint32_t)r.range(1, 4) * 2;
    o.x = r.range(0, 100);
    o.y = r.range(0, 100);
    o.w = r.range(1, 48);
    o.h = r.range(1, 48);
  };
  for (const auto &[g, v] : random_case(r)) {
    if (r.chance(10)) {
      Op o;
      switch (r.range(0, 9)) {
        case 0: case 1:
          o.kind = Op::kUpload;
          place(o);
          ops.push_back(o);
          break;
        case 2: case 3:
          o.kind = Op::kDownload;
          place(o);
          ops.push_back(o);
          break;
        case 4:
          o.kind = r.chance(50) ? Op::kReadPixel : Op::kWritePixel;
          place(o);
          o.v = r.next();
          ops.push_back(o);
          break;
        case 5:
          o.kind = Op::kPeek;
          o.x = r.range(0, (int)(kGsMemBytes / 4096) - 1);
          ops.push_back(o);
          break;
        case 6: {
          // A small texture (and a CLUT) in the first page of the frame:
          // primitives drawn elsewhere in the frame read what earlier ones
          // drew there, and later ones draw over what earlier ones read.
          // (A page in the first four rows of pages, above or below
          // where the primitives draw.)
          const uint32_t tex_formats[] = {PSMCT32, PSMCT16, PSMT8, PSMT4, PSMCT32};
          auto page = [&] { return fbp * 32 + ((uint32_t)r.range(0, 3) * fbw + (uint32_t)r.range(0, 1) % fbw) * 32; };
          reg(GS_CLAMP_1, gs_clamp((uint32_t)r.range(0, 1), (uint32_t)r.range(0, 1), 0, 0, 0, 0));
          reg(GS_TEX0_1, gs_tex0(page() + (uint32_t)r.range(0, 3), fbw, r.pick(tex_formats), (uint32_t)r.range(2, 5),
                                 (uint32_t)r.range(2, 5), r.chance(50), (uint32_t)r.range(0, 3), page(),
                                 r.pick(kClutFormats), 0, (uint32_t)r.range(0, 31), 1));
          break;
        }
        case 7: {
          // The frame drawn so far becomes a texture (and its first blocks
          // a CLUT) of primitives drawing elsewhere.
          uint32_t old = fbp, old_w = fbw;
          reg(GS_FRAME_1, gs_frame((uint32_t)r.range(120, 250), (uint32_t)r.range(1, 4), r.pick(kFrameFormats), 0));
          if (r.chance(50)) reg(GS_ZBUF_1, gs_zbuf((uint32_t)r.range(260, 400), r.pick(kDepthFormats) & 0xF, 0));
          const uint32_t tex_formats[] = {PSMCT32, PSMCT16, PSMT8, PSMT4, PSMCT24, PSMCT32};
          reg(GS_TEX0_1, gs_tex0(old * 32 + (uint32_t)r.range(0, 2) * 4, old_w, r.pick(tex_formats),
                                 (uint32_t)r.range(4, 7), (uint32_t)r.range(4, 7), r.chance(50), (uint32_t)r.range(0, 3),
                                 old * 32 + (uint32_t)r.range(0, 8), r.pick(kClutFormats), 0, (uint32_t)r.range(0, 31),
                                 1));
          break;
        }
        case 8:
          reg(GS_ZBUF_1, gs_zbuf((uint32_t)r.range(0, 60), r.pick(kDepthFormats) & 0xF, r.chance(20)));
          break;
        default:
          // Drawing into the texture of the primitives before, or anywhere.
          reg(GS_FRAME_1, gs_frame(r.chance(50) ? tbp / 32 : (uint32_t)r.range(0, 40), (uint32_t)r.range(1, 4),
                                   r.pick(kFrameFormats), 0));
          break;
      }
    }
    reg(g, v);
  }
  return ops;
}

// Runs the operations from the same starting memory: local memory after
// them into `mem`, everything read back on the way into `log`.
void run_traffic(const std::vector<Op> &ops, bool reference, std::vector<uint8_t> &mem, std::vector<uint8_t> &log) {
  gs_reset();
  std::memcpy(gs_mem(), start_memory().data(), kGsMemBytes);
  gs_set_reference_raster(reference);
  log.clear();
  std::vector<uint8_t> buf;
  for (const Op &o : ops) {
    size_t bytes = ((size_t)o.w * o.h * (size_t)gs_psm_transfer_bits(o.psm) + 7) / 8;
    switch (o.kind) {
      case Op::kReg: gs_write_reg(o.reg, o.v); break;
      case Op::kUpload:
        buf.resize(bytes);
        for (size_t i = 0; i < bytes; i++) buf[i] = (uint8_t)((i * 131 + o.bp * 7 + (size_t)o.x) >> 1);
        gs_upload(o.bp, o.bw, o.psm, o.x, o.y, o.w, o.h, buf.data());
        break;
      case Op::kDownload:
        buf.assign(bytes, 0);
        gs_download(o.bp, o.bw, o.psm, o.x, o.y, o.w, o.h, buf.data());
        log.insert(log.end(), buf.begin(), buf.end());
        break;
      case Op::kReadPixel: {
        uint32_t v = gs_read_pixel(o.psm, o.bp, o.bw, o.x, o.y);
        log.insert(log.end(), (const uint8_t *)&v, (const uint8_t *)&v + 4);
        break;
      }
      case Op::kWritePixel: gs_write_pixel(o.psm, o.bp, o.bw, o.x, o.y, (uint32_t)o.v); break;
      case Op::kPeek: {
        const uint8_t *m = gs_mem() + (size_t)o.x * 4096;
        log.insert(log.end(), m, m + 4096);
        break;
      }
    }
  }
  gs_set_reference_raster(false);
  mem.assign(gs_mem(), gs_mem() + kGsMemBytes);
}

// How the queue runs: drawing threads (1: queued on the caller alone, a
// handed-over batch drawn when it is waited for), batches of at most
// `limit` primitives (0: as many as fit), handed-over batches kept back
// until they are waited for (so that whatever comes next meets the batches
// in flight undrawn), the work below which the caller draws a batch, and
// whether textures are sampled from decoded copies (made at a primitive's
// setup) or from local memory as the primitive is drawn, and the batches
// of the ring (0: the default).
struct QueueMode {
  const char *name;
  int threads;
  size_t limit = 0;
  bool keep_back = false;
  uint64_t little = kGsQueueLittleWork;
  TexCopyPolicy copies = TexCopyPolicy::Paying;
  int depth = 0;
};
const QueueMode kQueueModes[] = {
    {"one thread", 1},
    {"two threads", 2},
    {"eight threads", 8},
    {"two-primitive batches kept back", 2, 2, true, 0},
    {"two-primitive batches kept back, little ones on the caller", 2, 2, true, kGsQueueLittleWork},
    {"two-primitive batches kept back, texels from memory", 2, 2, true, 0, TexCopyPolicy::Never},
    {"one thread, texels from memory", 1, 0, false, 0, TexCopyPolicy::Never},
    {"eight threads, texels from memory", 8, 0, false, 0, TexCopyPolicy::Never},
    {"three-primitive batches kept back on one thread", 1, 3, true, 0},
    {"one-primitive batches on eight threads", 8, 1, false, 0},
    {"every batch on the caller", 8, 0, false, UINT64_MAX},
    {"two-primitive batches kept back, a ring of two", 2, 2, true, 0, TexCopyPolicy::Paying, 2},
    {"one-primitive batches kept back, a ring of sixteen", 8, 1, true, 0, TexCopyPolicy::Paying, 16},
    {"one-primitive batches on three threads, a ring of sixteen", 3, 1, false, 0, TexCopyPolicy::Always, 16},
};

template <class F>
void in_mode(const QueueMode &m, F f) {
  gs_set_raster_threads(m.threads);
  gs_queue_set_single_thread(m.threads == 1);
  gs_queue_set_batches(m.limit, m.keep_back, m.little, m.depth);
  texcache_set_policy(m.copies);
  f();
  texcache_set_policy(TexCopyPolicy::Paying);
  gs_queue_default_batches();
  gs_queue_set_single_thread(false);
  gs_set_raster_threads(0);
}

// The queue of order-free primitives in every mode above against the
// reference drawing every primitive at once: the same memory word for word
// and the same bytes read back, with transfers, reads and writes, CLUT
// loads and textures drawn by queued primitives between the primitives.
TEST(GsFastPath, QueuedPrimitivesMatchTheReferenceWithMemoryTrafficBetween) {
  std::vector<uint8_t> want, got, want_log, got_log;
  const GsQueueCounts before = gs_queue_counts();
  for (uint64_t seed = 1; seed <= 400; seed++) {
    Rng r(seed + 5000);
    auto ops = random_traffic(r);
    run_traffic(ops, true, want, want_log);
    for (const QueueMode &m : kQueueModes) {
      in_mode(m, [&] { run_traffic(ops, false, got, got_log); });
      ASSERT_EQ(want_log.size(), got_log.size());
      if (want_log != got_log) {
        size_t i = 0;
        while (want_log[i] == got_log[i]) i++;
        FAIL() << "case " << seed << ", " << m.name << ": read back differs at byte " << i;
      }
      if (want != got) {
        size_t i = 0;
        while (want[i] == got[i]) i++;
        FAIL() << "case " << seed << ", " << m.name << ": first difference at byte 0x" << std::hex << i
               << " (reference " << (int)want[i] << ", queued " << (int)got[i] << ")";
      }
    }
  }
  // The queue was drawn as such (not only primitive by primitive), by the
  // band threads and by the caller.
  const GsQueueCounts after = gs_queue_counts();
  EXPECT_GT(after.handed - before.handed, 1000u);
  EXPECT_GT(after.little - before.little, 1000u);
}

// Each way in which a primitive or a transfer depends on what a queued
// primitive does with memory, one case each: the frame is 128 x 256 32-bit
// pixels at block 0 (four rows of pages of 32 rows), the queued primitives
// draw the third row of pages (rows 64..95) or the first, so that drawing
// the bands from the top would get the order wrong.
TEST(GsFastPath, QueuedPrimitivesKeepTheirOrderWithEveryDependency) {
  auto reg = [](std::vector<Op> &ops, uint32_t g, uint64_t v) {
    Op o;
    o.reg = g;
    o.v = v;
    ops.push_back(o);
  };
  auto setup = [&](std::vector<Op> &ops) {
    reg(ops, GS_FRAME_1, gs_frame(0, 2, PSMCT32, 0));
    reg(ops, GS_ZBUF_1, gs_zbuf(100, PSMZ32 & 0xF, 0));
    reg(ops, GS_XYOFFSET_1, gs_xyoffset(0, 0));
    reg(ops, GS_SCISSOR_1, gs_scissor(0, 127, 0, 255));
    reg(ops, GS_TEST_1, gs_test(0, 0, 0, 0, 0, 0, 0, 0));
    reg(ops, GS_TEX1_1, 0);
    reg(ops, GS_CLAMP_1, gs_clamp(0, 0, 0, 0, 0, 0));
  };
  // A Gouraud quad (each in other colours), textured (decal, texel
  // coordinates 0..31) or not.
  uint32_t shade = 0;
  auto quad = [&](std::vector<Op> &ops, int x0, int y0, int x1, int y1, bool tex, uint32_t extra = 0) {
    reg(ops, GS_PRIM, gs_prim(GS_PRIM_TRISTRIP, GS_PRIM_IIP | GS_PRIM_FST | extra | (tex ? GS_PRIM_TME : 0u)));
    const int xs[4] = {x0, x1, x0, x1}, ys[4] = {y0, y0, y1, y1};
    shade += 23;
    for (int i = 0; i < 4; i++) {
      reg(ops, GS_RGBAQ, gs_rgbaq(shade + 50u * (uint32_t)i, 200u - 40u * (uint32_t)i, shade * 3 + 17u * (uint32_t)i, 0x80));
      reg(ops, GS_UV, gs_uv((uint32_t)(i & 1) * 32 * 16, (uint32_t)(i >> 1) * 32 * 16));
      reg(ops, GS_XYZ2, gs_xyz((uint32_t)xs[i] << 4, (uint32_t)ys[i] << 4, 1000u + 100u * (uint32_t)i));
    }
  };
  auto transfer = [](std::vector<Op> &ops, Op::Kind kind, uint32_t psm, uint32_t bp, uint32_t bw, int x, int y, int w,
                     int h) { ops.push_back(Op{kind, 0, 0, psm, bp, bw, x, y, w, h}); };
  auto tex0 = [](uint32_t tbp, uint32_t psm, uint32_t cbp, uint32_t cld) {
    return gs_tex0(tbp, 2, psm, 5, 5, 1, 1, cbp, PSMCT32, 0, 0, cld);
  };
  struct Case {
    const char *name;
    std::vector<Op> ops;
  };
  std::vector<Case> cases;
  std::deque<std::string> names;  // of cases made up here
  auto add = [&](const char *name, auto build) {
    Case c{name, {}};
    setup(c.ops);
    build(c.ops);
    transfer(c.ops, Op::kDownload, PSMCT32, 0, 2, 0, 0, 128, 128);
    cases.push_back(c);
  };
  add("texture drawn by a queued primitive", [&](std::vector<Op> &ops) {
    quad(ops, 0, 64, 64, 96, false);
    reg(ops, GS_TEX0_1, tex0(128, PSMCT32, 0, 0));
    quad(ops, 64, 0, 128, 32, true);
  });
  add("frame drawn over a queued primitive's texture", [&](std::vector<Op> &ops) {
    reg(ops, GS_TEX0_1, tex0(0, PSMCT32, 0, 0));
    quad(ops, 64, 64, 128, 96, true);
    quad(ops, 0, 0, 64, 32, false);
  });
  add("CLUT loaded from blocks a queued primitive draws", [&](std::vector<Op> &ops) {
    transfer(ops, Op::kUpload, PSMT8, 2048, 2, 0, 0, 32, 32);
    quad(ops, 0, 64, 64, 96, false);
    reg(ops, GS_TEX0_1, tex0(2048, PSMT8, 128, 1));
    quad(ops, 64, 0, 128, 32, true);
  });
  add("a CLUT change between queued primitives", [&](std::vector<Op> &ops) {
    transfer(ops, Op::kUpload, PSMT8, 2048, 2, 0, 0, 32, 32);
    transfer(ops, Op::kUpload, PSMCT32, 3000, 1, 0, 0, 16, 16);
    transfer(ops, Op::kUpload, PSMCT32, 3100, 1, 0, 0, 16, 16);
    reg(ops, GS_TEX0_1, tex0(2048, PSMT8, 3000, 1));
    quad(ops, 0, 0, 64, 32, true);
    reg(ops, GS_TEX0_1, tex0(2048, PSMT8, 3100, 1));
    quad(ops, 64, 64, 128, 96, true);
  });
  add("depth buffer in a queued primitive's frame", [&](std::vector<Op> &ops) {
    quad(ops, 0, 64, 64, 96, false);
    reg(ops, GS_ZBUF_1, gs_zbuf(4, PSMZ32 & 0xF, 0));
    reg(ops, GS_TEST_1, gs_test(0, 0, 0, 0, 0, 0, 1, 2));
    quad(ops, 0, 0, 64, 32, false);
  });
  add("another frame over a queued primitive", [&](std::vector<Op> &ops) {
    quad(ops, 0, 64, 64, 96, false);
    reg(ops, GS_FRAME_1, gs_frame(4, 2, PSMCT32, 0));
    quad(ops, 0, 0, 64, 32, false);
  });
  add("one frame meeting itself through the end of local memory", [&](std::vector<Op> &ops) {
    // 63 pages a row: rows 256.. from column 512 on are rows 0.. again.
    reg(ops, GS_FRAME_1, gs_frame(0, 63, PSMCT32, 0));
    reg(ops, GS_SCISSOR_1, gs_scissor(0, 2047, 0, 511));
    quad(ops, 512, 256, 576, 288, false);
    quad(ops, 0, 0, 64, 32, false);
  });
  add("upload over a queued primitive", [&](std::vector<Op> &ops) {
    quad(ops, 0, 64, 64, 96, false);
    transfer(ops, Op::kUpload, PSMCT32, 0, 2, 8, 70, 20, 10);
  });
  add("upload into a queued primitive's texture", [&](std::vector<Op> &ops) {
    reg(ops, GS_TEX0_1, tex0(2048, PSMCT32, 0, 0));
    quad(ops, 0, 64, 64, 96, true);
    transfer(ops, Op::kUpload, PSMCT32, 2048, 2, 0, 0, 32, 32);
  });
  add("read-back of a queued primitive", [&](std::vector<Op> &ops) {
    quad(ops, 0, 64, 64, 96, false);
    transfer(ops, Op::kDownload, PSMCT32, 0, 2, 0, 64, 64, 32);
  });
  add("local memory looked at under a queued primitive", [&](std::vector<Op> &ops) {
    quad(ops, 0, 64, 64, 96, false);
    Op peek;
    peek.kind = Op::kPeek;
    peek.x = 8;  // bytes 32768..36863: rows 64.. of the frame
    ops.push_back(peek);
  });
  add("local copy of a queued primitive", [&](std::vector<Op> &ops) {
    quad(ops, 0, 64, 64, 96, false);
    reg(ops, GS_BITBLTBUF, gs_bitbltbuf(0, 2, PSMCT32, 0, 2, PSMCT32));
    reg(ops, GS_TRXPOS, gs_trxpos(0, 64, 64, 0, 0));
    reg(ops, GS_TRXREG, gs_trxreg(64, 32));
    reg(ops, GS_TRXDIR, 2);
  });
  add("line after a queued primitive", [&](std::vector<Op> &ops) {
    quad(ops, 0, 64, 64, 96, false, GS_PRIM_ABE);
    reg(ops, GS_PRIM, gs_prim(GS_PRIM_LINE, 0));
    reg(ops, GS_XYZ2, gs_xyz(0, 70 << 4, 0));
    reg(ops, GS_XYZ2, gs_xyz(100 << 4, 90 << 4, 0));
  });
  // The same dependencies on a primitive of the batch in flight while the
  // caller fills the next: one or two quads (two or four triangles)
  // elsewhere after it (the fourth page, rows 32..63, columns 64..127), so
  // that batches of two or three primitives hand it over and the dependent
  // step meets it in flight, the batch being filled being free of it.
  for (int npads : {1, 2}) {
    auto pads = [&](std::vector<Op> &ops) {
      quad(ops, 64, 32, 128, 47, false);
      if (npads == 2) quad(ops, 64, 48, 128, 63, false);
    };
    auto add_padded = [&](const char *name, auto build) {
      add(npads == 1 ? name : names.emplace_back(std::string(name) + ", two quads between").c_str(), build);
    };
    add_padded("texture drawn by a primitive in flight", [&](std::vector<Op> &ops) {
      quad(ops, 0, 64, 64, 96, false);
      pads(ops);
      reg(ops, GS_TEX0_1, tex0(128, PSMCT32, 0, 0));
      quad(ops, 0, 0, 64, 32, true);
    });
    add_padded("CLUT loaded from blocks a primitive in flight draws", [&](std::vector<Op> &ops) {
      transfer(ops, Op::kUpload, PSMT8, 2048, 2, 0, 0, 32, 32);
      quad(ops, 0, 64, 64, 96, false);
      pads(ops);
      reg(ops, GS_TEX0_1, tex0(2048, PSMT8, 128, 1));
      quad(ops, 0, 0, 64, 32, true);
    });
    add_padded("upload over a primitive in flight", [&](std::vector<Op> &ops) {
      quad(ops, 0, 64, 64, 96, false);
      pads(ops);
      transfer(ops, Op::kUpload, PSMCT32, 0, 2, 8, 70, 20, 10);
    });
    add_padded("upload into the texture of a primitive in flight", [&](std::vector<Op> &ops) {
      reg(ops, GS_TEX0_1, tex0(2048, PSMCT32, 0, 0));
      quad(ops, 0, 64, 64, 96, true);
      pads(ops);
      transfer(ops, Op::kUpload, PSMCT32, 2048, 2, 0, 0, 32, 32);
      quad(ops, 0, 0, 64, 32, true);
    });
    add_padded("read-back of a primitive in flight", [&](std::vector<Op> &ops) {
      quad(ops, 0, 64, 64, 96, false);
      pads(ops);
      transfer(ops, Op::kDownload, PSMCT32, 0, 2, 0, 64, 64, 32);
    });
    add_padded("pixel read under a primitive in flight", [&](std::vector<Op> &ops) {
      quad(ops, 0, 64, 64, 96, false);
      pads(ops);
      ops.push_back(Op{Op::kReadPixel, 0, 0, PSMCT32, 0, 2, 10, 80, 1, 1});
    });
  }
  // A primitive inside the rectangle of the one before it, reading a
  // texture that one before them draws, or writing depth where one before
  // them reads its texture.
  add("texture drawn two primitives back", [&](std::vector<Op> &ops) {
    quad(ops, 0, 64, 64, 96, false);
    quad(ops, 0, 0, 128, 32, false);
    reg(ops, GS_TEX0_1, tex0(128, PSMCT32, 0, 0));
    quad(ops, 16, 8, 48, 24, true);
  });
  add("depth written over the texture of a primitive two back", [&](std::vector<Op> &ops) {
    // The texture is the depth buffer's first page; the primitives writing
    // depth there draw their colours apart from the one reading it.
    reg(ops, GS_TEX0_1, tex0(128, PSMZ32, 0, 0));
    quad(ops, 0, 32, 64, 63, true);
    reg(ops, GS_ZBUF_1, gs_zbuf(4, PSMZ32 & 0xF, 1));
    reg(ops, GS_TEST_1, gs_test(0, 0, 0, 0, 0, 0, 1, 1));
    quad(ops, 0, 0, 64, 32, false);
    reg(ops, GS_ZBUF_1, gs_zbuf(4, PSMZ32 & 0xF, 0));
    quad(ops, 0, 0, 64, 32, false);
  });
  add("a clear in flight under the next frame's primitives", [&](std::vector<Op> &ops) {
    reg(ops, GS_PRIM, gs_prim(GS_PRIM_SPRITE, 0));
    reg(ops, GS_RGBAQ, gs_rgbaq(10, 20, 30, 0x80));
    reg(ops, GS_XYZ2, gs_xyz(0, 0, 0));
    reg(ops, GS_XYZ2, gs_xyz(128 << 4, 128 << 4, 0));
    reg(ops, GS_FRAME_1, gs_frame(4, 2, PSMCT32, 0));
    quad(ops, 0, 0, 64, 32, false);
    reg(ops, GS_TEX0_1, tex0(0, PSMCT32, 0, 0));
    quad(ops, 0, 32, 64, 64, true);
  });
  std::vector<uint8_t> want, got, want_log, got_log;
  for (const Case &c : cases) {
    run_traffic(c.ops, true, want, want_log);
    for (const QueueMode &m : kQueueModes) {
      in_mode(m, [&] { run_traffic(c.ops, false, got, got_log); });
      EXPECT_TRUE(want_log == got_log) << c.name << ", " << m.name << ": read back differs";
      EXPECT_TRUE(want == got) << c.name << ", " << m.name << ": memory differs";
    }
  }
}

// The same with the drawing state changing between primitives, one
// register at a time, in both contexts: no primitive may be drawn with
// state decoded for an earlier one.
TEST(GsFastPath, StateChangesBetweenPrimitivesMatchTheReference) {
  std::vector<uint8_t> want, got;
  for (uint64_t seed = 1; seed <= 600; seed++) {
    Rng r(seed + 50000);
    auto regs = random_case(r, true);
    draw_case(regs, true, want);
    draw_case(regs, false, got);
    if (want != got) {
      size_t i = 0;
      while (want[i] == got[i]) i++;
      FAIL() << "case " << seed << ": first difference at byte 0x" << std::hex << i << " (reference " << (int)want[i]
             << ", fast " << (int)got[i] << ")";
    }
  }
}

// Small triangles whose rows are short: every row width from 1 to 16
// pixels starting at every pixel of an eight-pixel group, the vertices at
// every sub-pixel offset, in every frame format with every depth format (or
// none), under a random pixel pipeline: textured (from decoded copies once
// the small textures pay for one, and straight from memory before),
// blended, fogged, tested; colours, fog and q the same at all three
// vertices or not (planes without slope are kept as one value); depths in
// and out of [0, 2^31).
std::vector<std::pair<uint32_t, uint64_t>> short_rows_case(Rng &r, uint32_t fpsm, int zformat, int sub) {
  std::vector<std::pair<uint32_t, uint64_t>> regs;
  auto put = [&](uint32_t reg, uint64_t v) { regs.emplace_back(reg, v); };
  // Frame at block 0 (256 pixels wide), depth at page 40, textures from
  // block 2400, the CLUT at 8000.
  put(GS_FRAME_1, gs_frame(0, 4, fpsm, r.chance(80) ? 0 : r.next() * 2654435761u));
  put(GS_ZBUF_1, gs_zbuf(40, zformat < 4 ? kDepthFormats[zformat] & 0xF : PSMZ24 & 0xF, r.chance(20)));
  put(GS_XYOFFSET_1, gs_xyoffset(0, 0));
  put(GS_SCISSOR_1, gs_scissor(0, 255, 0, 255));
  put(GS_TEST_1, gs_test(r.chance(30), (uint32_t)r.range(0, 7), r.next() & 0xFF, (uint32_t)r.range(0, 3),
                         r.chance(20), r.chance(50), zformat < 4, (uint32_t)r.range(0, 3)));
  put(GS_ALPHA_1, gs_alpha((uint32_t)r.range(0, 3), (uint32_t)r.range(0, 3), (uint32_t)r.range(0, 3),
                           (uint32_t)r.range(0, 3), r.next() & 0xFF));
  put(GS_TEX0_1, gs_tex0(2400 + (uint32_t)r.range(0, 31), 1, r.pick(kTexFormats), (uint32_t)r.range(0, 4),
                         (uint32_t)r.range(0, 4), r.chance(50), (uint32_t)r.range(0, 3), 8000,
                         r.pick(kClutFormats), 0, 0, 1));
  put(GS_CLAMP_1, gs_clamp((uint32_t)r.range(0, 3), (uint32_t)r.range(0, 3), (uint32_t)r.range(0, 8),
                           (uint32_t)r.range(0, 8), (uint32_t)r.range(0, 8), (uint32_t)r.range(0, 8)));
  // Both filters the same (the integer samplers), or mixed now and then.
  uint32_t mag = (uint32_t)r.range(0, 1), min = r.chance(85) ? mag : (uint32_t)r.range(0, 5);
  put(GS_TEX1_1, ((uint64_t)mag << 5) | ((uint64_t)min << 6) | ((uint64_t)(r.next() & 0xFFF) << 32));
  put(GS_TEXA, (uint64_t)(r.next() & 0xFF) | ((uint64_t)r.chance(50) << 15) | ((uint64_t)(r.next() & 0xFF) << 32));
  put(GS_FOGCOL, r.next() & 0xFFFFFF);
  put(GS_DIMX, ((uint64_t)r.next() << 32) | r.next());
  put(GS_DTHE, r.chance(50));
  put(GS_COLCLAMP, r.chance(70));
  put(GS_FBA_1, r.chance(20));
  put(GS_PABE, r.chance(20));
  uint32_t flags = 0;
  if (r.chance(60)) flags |= GS_PRIM_IIP;
  if (r.chance(60)) flags |= GS_PRIM_TME;
  if (r.chance(25)) flags |= GS_PRIM_FGE;
  if (r.chance(50)) flags |= GS_PRIM_ABE;
  if (r.chance(40)) flags |= GS_PRIM_FST;
  put(GS_PRIM, gs_prim(GS_PRIM_TRI, flags));
  // Colour, fog and q: the same at the three vertices (0), the same along
  // the top edge only, so that they change from row to row alone (1), or
  // all different (2); q also exactly linear in x, changing along the rows
  // alone (3).
  const int colours = r.range(0, 2), fogs = r.range(0, 2), qs = r.range(0, 3);
  const bool far_z = r.chance(25);
  auto pick_q = [&] { return r.chance(10) ? 0.0f : random_float(r) + 0.1f; };
  for (int w = 1; w <= 16; w++)
    for (int o = 0; o < 8; o++) {
      // Top edge w pixels long from pixel o of a group (sub: its sub-pixel
      // offset, and that of the third vertex below), rows narrowing down.
      int c = (w - 1) * 8 + o;
      int x = 8 * (c % 10) * 3 + o, y = 6 * (c / 10) + 1;
      const int vx[3] = {x * 16 + sub, (x + w) * 16 + sub, (x + w / 2) * 16 + (sub * 7 & 15)};
      const int vy[3] = {y * 16 + sub, y * 16 + sub, (y + 1 + (w + o) % 4) * 16 + (sub * 5 & 15)};
      const uint32_t colour = r.next(), fog = r.next() & 0xFF;
      const float q0 = pick_q();
      for (int i = 0; i < 3; i++) {
        auto same = [&](int mode) { return mode == 0 || (mode == 1 && i < 2); };
        uint32_t rgba = same(colours) ? colour : r.next();
        put(GS_RGBAQ, gs_rgbaq(rgba & 0xFF, (rgba >> 8) & 0xFF, (rgba >> 16) & 0xFF, rgba >> 24,
                               qs == 3 ? 1.0f + (float)(vx[i] - vx[0]) / 1024.0f : same(qs) ? q0 : pick_q()));
        put(GS_ST, gs_st(random_float(r), random_float(r)));
        put(GS_UV, gs_uv((uint32_t)r.range(0, 0x3FF), (uint32_t)r.range(0, 0x3FF)));
        uint32_t z = far_z ? 0x7FFFFF00u + (r.next() & 0x1FF) + (uint32_t)r.range(0, 1) * 0x80000000u
                           : r.next() & 0xFFFFFF;
        put(GS_XYZF2, gs_xyzf((uint32_t)vx[i], (uint32_t)vy[i], z, same(fogs) ? fog : r.next() & 0xFF));
      }
    }
  return regs;
}

TEST(GsFastPath, ShortRowsMatchTheReferenceAtEveryWidthAndOffset) {
  std::vector<uint8_t> want, got;
  uint64_t seed = 0;
  for (uint32_t fpsm : kFrameFormats)
    for (int zformat = 0; zformat <= 4; zformat++)
      for (int sub = 0; sub < 16; sub++) {
        Rng r(++seed + 90000);
        auto regs = short_rows_case(r, fpsm, zformat, sub);
        draw_case(regs, true, want);
        // At once on the caller, and queued on four threads (the queue keeps
        // its own copy of each triangle's rows).
        for (int threads : {1, 4}) {
          gs_set_raster_threads(threads);
          draw_case(regs, false, got);
          gs_set_raster_threads(0);
          if (want != got) {
            size_t i = 0;
            while (want[i] == got[i]) i++;
            FAIL() << "case " << seed << " (frame " << fpsm << ", depth " << zformat << ", sub-pixel " << sub
                   << "), threads " << threads << ": first difference at byte 0x" << std::hex << i << " (reference "
                   << (int)want[i] << ", fast " << (int)got[i] << ")";
          }
        }
      }
}

// A texture drawn from again and again while its texels change between the
// draws: by transfers into its blocks (from the host, from local memory,
// pixel writes), by primitives drawn into its blocks, by CLUT reloads and
// TEXA changes. Random formats, CLUT formats and storage, alpha expansion,
// wrap and filter modes; frame and depth buffers apart from the texture,
// so that the fast paths sample (and keep decoded copies of) it.
std::vector<std::pair<uint32_t, uint64_t>> texture_case(Rng &r) {
  std::vector<std::pair<uint32_t, uint64_t>> regs;
  auto put = [&](uint32_t reg, uint64_t v) { regs.emplace_back(reg, v); };
  // Frame at block 0 (256 pixels wide), depth at page 40, textures from
  // block 2400, CLUTs at 8000, the source of local copies at 10000.
  put(GS_FRAME_1, gs_frame(0, 4, r.pick(kFrameFormats), r.chance(80) ? 0 : r.next()));
  put(GS_ZBUF_1, gs_zbuf(40, r.pick(kDepthFormats) & 0xF, r.chance(20)));
  put(GS_XYOFFSET_1, gs_xyoffset(0, 0));
  put(GS_SCISSOR_1, gs_scissor(0, 255, 0, 255));
  put(GS_TEST_1, gs_test(r.chance(20), (uint32_t)r.range(0, 7), r.next() & 0xFF, (uint32_t)r.range(0, 3), 0, 0,
                         r.chance(50), (uint32_t)r.range(1, 3)));
  put(GS_ALPHA_1, gs_alpha((uint32_t)r.range(0, 2), (uint32_t)r.range(0, 2), (uint32_t)r.range(0, 2),
                           (uint32_t)r.range(0, 2), r.next() & 0xFF));
  // Context 2 draws into the texture's blocks.
  put(GS_XYOFFSET_2, gs_xyoffset(0, 0));
  put(GS_SCISSOR_2, gs_scissor(0, 2047, 0, 2047));
  put(GS_TEST_2, gs_test(0, 0, 0, 0, 0, 0, 0, 0));
  put(GS_DIMX, ((uint64_t)r.next() << 32) | r.next());
  put(GS_DTHE, r.chance(30));
  const uint32_t tbp = 2400 + (uint32_t)r.range(0, 31), cbp = 8000 + (uint32_t)r.range(0, 8) * 4;
  uint32_t tbw = (uint32_t)r.range(1, 4), tpsm = r.pick(kTexFormats);
  const uint32_t twl = (uint32_t)r.range(0, 8), thl = (uint32_t)r.range(0, 8);
  uint32_t cpsm = r.pick(kClutFormats), csm = r.chance(30), csa = (uint32_t)r.range(0, 31);
  if (csm) put(GS_TEXCLUT, (uint64_t)r.range(1, 4) | ((uint64_t)r.range(0, 3) << 6) | ((uint64_t)r.range(0, 20) << 12));
  auto tex0 = [&](uint32_t cld) {
    put(GS_TEX0_1, gs_tex0(tbp, tbw, tpsm, twl, thl, r.chance(75), (uint32_t)r.range(0, 3), cbp, cpsm, csm, csa, cld));
  };
  auto sampling = [&] {
    put(GS_CLAMP_1, gs_clamp((uint32_t)r.range(0, 3), (uint32_t)r.range(0, 3), (uint32_t)r.range(0, 300),
                             (uint32_t)r.range(0, 300), (uint32_t)r.range(0, 300), (uint32_t)r.range(0, 300)));
    put(GS_TEX1_1, (uint64_t)r.chance(70) | ((uint64_t)r.range(0, 1) << 5) | ((uint64_t)r.range(0, 1) << 6) |
                       ((uint64_t)(r.next() & 0xFFF) << 32));
  };
  // TEXA: new alphas, or the alpha expansion alone switched.
  uint64_t texa_now = (uint64_t)(r.next() & 0xFF) | ((uint64_t)(r.next() & 0xFF) << 32);
  auto texa = [&] {
    if (r.chance(50)) texa_now = (uint64_t)(r.next() & 0xFF) | ((uint64_t)(r.next() & 0xFF) << 32);
    else texa_now ^= 1u << 15;
    put(GS_TEXA, texa_now);
  };
  // Host data for a transfer of w x h pixels in psm, in HWREG words.
  auto image = [&](uint32_t psm, int w, int h) {
    size_t bytes = ((size_t)w * h * gs_psm_transfer_bits(psm) + 7) / 8;
    for (size_t i = 0; i < (bytes + 7) / 8; i++) put(GS_HWREG, ((uint64_t)r.next() << 32) | r.next());
  };
  auto upload = [&](uint32_t bp, uint32_t bw, uint32_t psm, int x, int y, int w, int h) {
    put(GS_BITBLTBUF, gs_bitbltbuf(0, 0, 0, bp, bw, psm));
    put(GS_TRXPOS, gs_trxpos(0, 0, (uint32_t)x, (uint32_t)y, 0));
    put(GS_TRXREG, gs_trxreg((uint32_t)w, (uint32_t)h));
    put(GS_TRXDIR, 0);
    image(psm, w, h);
  };
  const int tw = 1 << twl, th = 1 << thl;
  auto in_tex = [&](int &x, int &y, int &w, int &h) {
    x = r.range(0, tw - 1);
    y = r.range(0, th - 1);
    w = r.range(1, std::min(tw - x, 24));
    h = r.range(1, std::min(th - y, 24));
  };
  tex0(1);
  sampling();
  texa();
  const int steps = r.range(6, 20);
  for (int k = 0; k < steps; k++) {
    int x, y, w, h;
    switch (r.range(0, 11)) {
      case 0:  // host-to-local transfer into the texture
        in_tex(x, y, w, h);
        upload(tbp, tbw, r.chance(70) ? tpsm : r.pick(kTexFormats), x, y, w, h);
        break;
      case 1:  // local-to-local transfer into the texture
        in_tex(x, y, w, h);
        put(GS_BITBLTBUF, gs_bitbltbuf(10000, 2, tpsm, tbp, tbw, tpsm));
        put(GS_TRXPOS, gs_trxpos((uint32_t)r.range(0, 60), (uint32_t)r.range(0, 60), (uint32_t)x, (uint32_t)y, 0));
        put(GS_TRXREG, gs_trxreg((uint32_t)w, (uint32_t)h));
        put(GS_TRXDIR, 2);
        break;
      case 2:  // pixels written one by one
        for (int i = r.range(1, 4); i > 0; i--)
          put(kWritePixel, write_pixel_cmd(tpsm, tbp, tbw, (uint32_t)r.range(0, tw - 1), (uint32_t)r.range(0, th - 1),
                                           r.next()));
        break;
      case 3: {  // a primitive drawn into the texture's blocks
        in_tex(x, y, w, h);
        if (r.chance(50)) {  // the whole first page row of the frame, where the texture begins
          x = y = 0;
          w = 64;
          h = r.range(32, 64);
        }
        put(GS_FRAME_2, gs_frame(tbp / 32, tbw, r.pick(kFrameFormats), 0));
        bool sprite = r.chance(50);
        put(GS_PRIM, gs_prim(sprite ? GS_PRIM_SPRITE : GS_PRIM_TRI, GS_PRIM_CTXT));
        put(GS_RGBAQ, gs_rgbaq(r.next(), r.next(), r.next(), r.next()));
        put(GS_XYZ2, gs_xyz((uint32_t)(x * 16), (uint32_t)(y * 16), 0));
        put(GS_XYZ2, gs_xyz((uint32_t)((x + w) * 16), (uint32_t)((y + h) * 16), 0));
        if (!sprite) put(GS_XYZ2, gs_xyz((uint32_t)(x * 16), (uint32_t)((y + h) * 16), 0));
        break;
      }
      case 4:  // a new CLUT, loaded or not
        upload(cbp, 1, r.chance(50) ? PSMCT32 : PSMCT16, 0, 0, 16, 16);
        if (r.chance(50)) cpsm = r.pick(kClutFormats);
        if (r.chance(30)) csa = (uint32_t)r.range(0, 31);
        tex0(r.chance(80) ? 1 : 0);
        break;
      case 5: texa(); break;
      case 6:  // other wrap and filter modes, or the same blocks read as another texture
        sampling();
        if (r.chance(60)) {
          if (r.chance(60)) tbw = tbw % 4 + 1;
          else tpsm = r.pick(kTexFormats);
          tex0(0);
        }
        break;
      default: {  // the texture drawn from
        uint32_t flags = GS_PRIM_TME;
        if (r.chance(50)) flags |= GS_PRIM_IIP;
        if (r.chance(50)) flags |= GS_PRIM_ABE;
        if (r.chance(50)) flags |= GS_PRIM_FST;
        put(GS_PRIM, gs_prim(r.chance(50) ? GS_PRIM_SPRITE : GS_PRIM_TRISTRIP, flags));
        int x0 = r.range(-10, 200), y0 = r.range(-10, 200), x1 = x0 + r.range(8, 120), y1 = y0 + r.range(8, 120);
        const int xs[4] = {x0, x1, x0, x1}, ys[4] = {y0, y0, y1, y1};
        for (int i = 0; i < 4; i++) {
          put(GS_RGBAQ, gs_rgbaq(r.next(), r.next(), r.next(), r.next(), 0.5f + (float)r.range(0, 100) / 50.0f));
          put(GS_ST, gs_st(random_float(r), random_float(r)));
          put(GS_UV, gs_uv((uint32_t)r.range(0, tw * 32), (uint32_t)r.range(0, th * 32)));
          put(GS_XYZ2, gs_xyz((uint32_t)(xs[i] * 16 + r.range(0, 15)), (uint32_t)(ys[i] * 16 + r.range(0, 15)),
                              r.next() & 0xFFFFFF));
        }
        break;
      }
    }
  }
  return regs;
}

TEST(GsFastPath, TextureCopiesFollowEveryChangeOfTheirTexels) {
  std::vector<uint8_t> want, got;
  uint64_t made = texcache_copies_made();
  for (uint64_t seed = 1; seed <= 500; seed++) {
    Rng r(seed);
    auto regs = texture_case(r);
    draw_case(regs, true, want);
    // Copies from a texture's first use on, on the caller alone and in
    // bands, with and without the AVX2 loops; and as they come when they
    // pay.
    struct Run {
      TexCopyPolicy policy;
      int threads;
      bool avx2;
    };
    const Run runs[] = {{TexCopyPolicy::Always, 1, true},
                        {TexCopyPolicy::Always, 4, true},
                        {TexCopyPolicy::Always, 1, false},
                        {TexCopyPolicy::Paying, 1, true}};
    for (const Run &run : runs) {
      texcache_set_policy(run.policy);
      plat::simd_allow_avx2(run.avx2);
      gs_set_raster_threads(run.threads);
      draw_case(regs, false, got);
      gs_set_raster_threads(0);
      plat::simd_allow_avx2(true);
      texcache_set_policy(TexCopyPolicy::Paying);
      if (want != got) {
        size_t i = 0;
        while (want[i] == got[i]) i++;
        FAIL() << "case " << seed << ", policy " << (int)run.policy << ", avx2 " << run.avx2 << ", threads "
               << run.threads << ": first difference at byte 0x" << std::hex << i << " (reference " << (int)want[i]
               << ", fast " << (int)got[i] << ")";
      }
    }
  }
  // The cases reach the copies (and change them under way).
  EXPECT_GT(texcache_copies_made() - made, 1000u) << texcache_copies_made() - made;
}

// Full-screen clears and textured quads as the renderer draws them, on
// the formats it uses, including buffers wider than the screen.
TEST(GsFastPath, ClearsAndFullScreenQuadsMatchTheReference) {
  struct Case {
    uint32_t fpsm, zpsm, fbw;
    bool dither, tme;
    uint32_t tpsm;
  };
  const Case cases[] = {{PSMCT16S, PSMZ24, 10, true, false, 0},   {PSMCT32, PSMZ32, 10, false, false, 0},
                        {PSMCT16, PSMZ16, 10, true, true, PSMT8}, {PSMCT32, PSMZ24, 10, false, true, PSMCT32},
                        {PSMCT24, PSMZ16S, 4, true, true, PSMT4}};
  for (const Case &c : cases) {
    std::vector<std::pair<uint32_t, uint64_t>> regs = {
        {GS_FRAME_1, gs_frame(0, c.fbw, c.fpsm, 0)},
        {GS_ZBUF_1, gs_zbuf(160, c.zpsm & 0xF, 0)},
        {GS_XYOFFSET_1, gs_xyoffset(2048 << 4, 2048 << 4)},
        {GS_SCISSOR_1, gs_scissor(0, c.fbw * 64 - 1, 0, 511)},
        {GS_DTHE, c.dither},
        {GS_DIMX, 0x6071243571603524ull},
        {GS_TEST_1, gs_test(0, 0, 0, 0, 0, 0, 1, 1)},
        {GS_PRIM, gs_prim(GS_PRIM_SPRITE, 0)},
        {GS_RGBAQ, gs_rgbaq(30, 60, 90, 0x80)},
        {GS_XYZ2, gs_xyz(2048 << 4, 2048 << 4, 0)},
        {GS_XYZ2, gs_xyz((2048 + c.fbw * 64) << 4, (2048 + 512) << 4, 0)},
        {GS_TEST_1, gs_test(0, 0, 0, 0, 0, 0, 1, 2)},
        {GS_TEX0_1, gs_tex0(11264, 2, c.tpsm, 7, 7, 1, 0, 11000, PSMCT32, 0, 0, 1)},
        {GS_TEX1_1, 0x60},
        {GS_ALPHA_1, 0xA000000044},
        {GS_PRIM, gs_prim(GS_PRIM_TRISTRIP, (c.tme ? (uint32_t)GS_PRIM_TME : 0u) | GS_PRIM_ABE | GS_PRIM_IIP)},
    };
    const int xs[4] = {0, 500, 0, 500}, ys[4] = {0, 0, 400, 400};
    for (int i = 0; i < 4; i++) {
      regs.push_back({GS_RGBAQ, gs_rgbaq(128, 100 + (uint32_t)i * 20, 128, 96, 1.0f + (float)i * 0.25f)});
      regs.push_back({GS_ST, gs_st((float)(i & 1) * 3.0f, (float)(i >> 1) * 2.0f)});
      regs.push_back({GS_XYZ2, gs_xyz((uint32_t)(2048 + xs[i]) << 4, (uint32_t)(2048 + ys[i]) << 4, 100 + (uint32_t)i * 50)});
    }
    std::vector<uint8_t> want, got;
    draw_case(regs, true, want);
    for (int threads : {1, 3}) {
      gs_set_raster_threads(threads);
      draw_case(regs, false, got);
      gs_set_raster_threads(0);
      EXPECT_TRUE(want == got) << "frame format " << c.fpsm << ", texture " << c.tpsm << ", threads " << threads;
    }
  }
}

// Sprites whose rows each sample one texel row (nearest) or two (bilinear)
// of a texture in local memory, which has no decoded copy: the shadow
// pass's blend of its buffer over the screen, a texel a pixel, and sprites
// magnified, mirrored, narrower than the texture and under every wrap mode,
// with a q of its own at each end now and then (then the pixels of a row
// take texels from different rows).
TEST(GsFastPath, SpritesSamplingTexelRowsMatchTheReference) {
  struct Case {
    uint32_t tpsm;
    bool linear;
    uint64_t clamp;
    float s0, s1, t0, t1, q1;
    int width;
  };
  const Case cases[] = {
      {PSMCT16S, true, gs_clamp(2, 2, 0, 639, 0, 511), 0.0f, 0.625f, 0.0f, 1.0f, 1.0f, 640},
      {PSMCT16S, false, gs_clamp(2, 2, 0, 639, 0, 511), 0.0f, 0.625f, 0.0f, 1.0f, 1.0f, 640},
      {PSMCT32, true, gs_clamp(0, 0, 0, 0, 0, 0), 0.3125f, 0.01f, 0.0f, 0.5f, 1.0f, 640},
      {PSMT8, true, gs_clamp(1, 1, 0, 0, 0, 0), -0.05f, 0.3f, 0.1f, 0.9f, 1.0f, 600},
      {PSMCT24, true, gs_clamp(3, 3, 0x3F0, 5, 0x1F0, 3), 0.0f, 0.6f, 0.2f, 0.3f, 1.0f, 631},
      {PSMT8H, false, gs_clamp(0, 2, 0, 0, 7, 300), 0.9f, 0.2f, 0.0f, 0.7f, 1.0f, 333},
      {PSMCT16, true, gs_clamp(2, 2, 3, 630, 0, 511), 0.0f, 0.625f, 0.0f, 1.0f, 1.0f, 100},
      {PSMCT16S, true, gs_clamp(2, 2, 0, 639, 0, 511), 0.0f, 0.625f, 0.0f, 1.0f, 1.5f, 640},
  };
  for (const Case &c : cases) {
    std::vector<std::pair<uint32_t, uint64_t>> regs = {
        {GS_FRAME_1, gs_frame(0, 10, PSMCT16S, 0)},
        {GS_XYOFFSET_1, gs_xyoffset(2048 << 4, 2048 << 4)},
        {GS_SCISSOR_1, gs_scissor(0, 639, 0, 511)},
        {GS_TEST_1, 0},
        {GS_TEX0_1, gs_tex0(8192, 10, c.tpsm, 10, 9, 1, 0, 12800, PSMCT32, 0, 0, 1)},
        {GS_TEX1_1, c.linear ? 0x60u : 0u},
        {GS_CLAMP_1, c.clamp},
        {GS_ALPHA_1, 0xFF00000062ull},
        {GS_PRIM, gs_prim(GS_PRIM_SPRITE, GS_PRIM_TME | GS_PRIM_ABE)},
        {GS_ST, gs_st(c.s0, c.t0)},
        {GS_RGBAQ, gs_rgbaq(50, 60, 70, 50, 1.0f)},
        {GS_XYZ2, gs_xyz(2048 << 4, 2048 << 4, 0)},
        {GS_ST, gs_st(c.s1 * c.q1, c.t1 * c.q1)},
        {GS_RGBAQ, gs_rgbaq(50, 60, 70, 50, c.q1)},
        {GS_XYZ2, gs_xyz((uint32_t)(2048 + c.width) << 4, (2048 + 512) << 4, 0)},
    };
    std::vector<uint8_t> want, got;
    draw_case(regs, true, want);
    texcache_set_policy(TexCopyPolicy::Never);
    for (int threads : {1, 4}) {
      gs_set_raster_threads(threads);
      draw_case(regs, false, got);
      gs_set_raster_threads(0);
      EXPECT_TRUE(want == got) << "texture " << c.tpsm << ", linear " << c.linear << ", width " << c.width
                               << ", threads " << threads;
    }
    texcache_set_policy(TexCopyPolicy::Paying);
  }
}

// A job of no bands (nothing to draw) is drawn as soon as the jobs before
// it are: waiting for it, or for a job after it, returns, on the caller
// alone and with helper threads; the bands of the others are each drawn
// once.
TEST(GsFastPath, AJobOfNoBandsHoldsUpNoWait) {
  for (int threads : {1, 4}) {
    gs_set_raster_threads(threads);
    std::atomic<int> drawn{0};
    const GsBandFn count = [](void *c, int, int) { static_cast<std::atomic<int> *>(c)->fetch_add(1); };
    // (on a thread of its own, so that a wait that never returns fails the
    // test instead of hanging it)
    auto run = std::async(std::launch::async, [&] {
      const uint64_t a = gs_bands_submit(2, count, &drawn);
      const uint64_t none = gs_bands_submit(0, count, &drawn);
      gs_bands_wait(none);
      const bool first = gs_bands_drawn(a) && gs_bands_drawn(none);
      const uint64_t after = gs_bands_submit(3, count, &drawn);
      gs_bands_wait(after);
      return first && gs_bands_drawn(after);
    });
    if (run.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
      std::fprintf(stderr, "a wait for a job of no bands, or after one, never returned (threads %d)\n", threads);
      std::_Exit(1);
    }
    EXPECT_TRUE(run.get()) << "threads " << threads;
    EXPECT_EQ(drawn.load(), 5) << "threads " << threads;
    gs_set_raster_threads(0);
  }
}

// The drawing threads keep SIGINT and SIGTERM blocked, those started with
// the pool and those added when it grows, so that the stop signals come to
// the main thread alone; the caller's own mask is as it was. Each band
// waits until every slot has drawn one, so that each thread draws one.
TEST(GsFastPath, DrawingThreadsBlockTheStopSignals) {
  struct Seen {
    std::atomic<int> slots{0};
    std::atomic<int> blocked[8];  // per slot: 1 both blocked, 2 not, 0 not drawn
    int want = 0;
  };
  const GsBandFn look = [](void *c, int, int slot) {
    Seen &seen = *static_cast<Seen *>(c);
    sigset_t mask;
    pthread_sigmask(SIG_BLOCK, nullptr, &mask);
    seen.blocked[slot] = sigismember(&mask, SIGINT) == 1 && sigismember(&mask, SIGTERM) == 1 ? 1 : 2;
    seen.slots++;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (seen.slots.load() < seen.want && std::chrono::steady_clock::now() < until) std::this_thread::yield();
  };
  sigset_t before;
  pthread_sigmask(SIG_BLOCK, nullptr, &before);
  ASSERT_EQ(sigismember(&before, SIGINT), 0);
  for (int threads : {2, 5}) {
    gs_set_raster_threads(threads);
    Seen seen;
    for (auto &b : seen.blocked) b = 0;
    seen.want = threads;
    gs_bands_wait(gs_bands_submit(threads, look, &seen));
    EXPECT_EQ(seen.blocked[0].load(), 2) << "the caller, threads " << threads;
    for (int slot = 1; slot < threads; slot++) EXPECT_EQ(seen.blocked[slot].load(), 1) << "slot " << slot;
    sigset_t after;
    pthread_sigmask(SIG_BLOCK, nullptr, &after);
    EXPECT_EQ(sigismember(&after, SIGINT), 0);
    EXPECT_EQ(sigismember(&after, SIGTERM), 0);
  }
  gs_set_raster_threads(0);
}

// The page tables give every pixel the address of the layout function.
TEST(GsFastPath, PageTablesAddressLikeTheLayoutFunction) {
  const uint32_t formats[] = {PSMCT32, PSMCT24, PSMCT16, PSMCT16S, PSMT8,  PSMT4,  PSMT8H,
                              PSMT4HL, PSMT4HH, PSMZ32,  PSMZ24,   PSMZ16, PSMZ16S};
  Rng r(99);
  for (uint32_t psm : formats)
    for (int k = 0; k < 2000; k++) {
      uint32_t bp = r.next() & 0x3FFF, bw = (uint32_t)r.range(0, 63);
      int x = r.range(-100, 2100), y = r.range(-100, 2100);
      GsSurface s;
      ASSERT_TRUE(s.init(psm, bp, bw));
      ASSERT_EQ(s.addr(x, y), gs_unit_addr(psm, bp, bw, x, y)) << psm << " " << bp << " " << bw << " " << x << "," << y;
      ASSERT_EQ(s.row(y).addr(x), gs_unit_addr(psm, bp, bw, x, y));
    }
}

}  // namespace

}  // namespace gs_fastpath_test
}  // namespace
