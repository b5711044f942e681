// GS fill rate (textured, alpha-blended pixels per second; untextured
// Gouraud fill; clears) and triangles per second, against a plain memory
// fill of the same 640 x 512 16-bit buffer and against one write per pixel
// through the layout function (BM_SwizzledPixelWrites).
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "platform/gs/gs.h"

using namespace plat;

namespace {

constexpr int kW = 640, kH = 512;

// Each fill benchmark runs with the drawing on one thread (/1) and on one
// per processor (/0), timed by the wall clock.
void setup_frame(benchmark::State &state) {
  gs_set_raster_threads((int)state.range(0));
  gs_reset();
  gs_write_reg(GS_FRAME_1, gs_frame(0, kW / 64, PSMCT16S, 0));
  gs_write_reg(GS_ZBUF_1, gs_zbuf(160, PSMZ24 & 0xF, 0));
  gs_write_reg(GS_XYOFFSET_1, gs_xyoffset(0, 0));
  gs_write_reg(GS_SCISSOR_1, gs_scissor(0, kW - 1, 0, kH - 1));
  gs_write_reg(GS_TEST_1, gs_test(0, 0, 0, 0, 0, 0, 1, 2));
  gs_write_reg(GS_DTHE, 1);
  gs_write_reg(GS_DIMX, 0x6071243571603524ull);
  std::vector<uint32_t> tex(64 * 64);
  for (size_t i = 0; i < tex.size(); i++) tex[i] = (uint32_t)(i * 2654435761u) | 0x80000000u;
  gs_upload(11264, 1, PSMCT32, 0, 0, 64, 64, tex.data());
  gs_write_reg(GS_TEX0_1, gs_tex0(11264, 1, PSMCT32, 6, 6, 1, 0, 0, 0, 0, 0, 0));
  gs_write_reg(GS_TEX1_1, 0x60);
  gs_write_reg(GS_ALPHA_1, 0xA000000044);
}

// One full-screen textured, blended, depth-tested quad per iteration.
void BM_GsTexturedBlendedFill(benchmark::State &state) {
  setup_frame(state);
  for (auto _ : state) {
    gs_write_reg(GS_PRIM, gs_prim(GS_PRIM_TRISTRIP, GS_PRIM_TME | GS_PRIM_ABE | GS_PRIM_IIP));
    gs_write_reg(GS_RGBAQ, gs_rgbaq(128, 128, 128, 96));
    const int xs[4] = {0, kW, 0, kW}, ys[4] = {0, 0, kH, kH};
    for (int i = 0; i < 4; i++) {
      gs_write_reg(GS_ST, gs_st((float)(i & 1) * 4.0f, (float)(i >> 1) * 4.0f));
      gs_write_reg(GS_XYZ2, gs_xyz((uint32_t)xs[i] << 4, (uint32_t)ys[i] << 4, 100));
    }
  }
  state.counters["pixels/s"] = benchmark::Counter((double)state.iterations() * kW * kH, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_GsTexturedBlendedFill)->ArgName("threads")->Arg(1)->Arg(2)->Arg(4)->Arg(0)->UseRealTime()->Unit(benchmark::kMillisecond);

// The same with a bilinear 8-bit palette texture (256 x 256, 32-bit CLUT).
void BM_GsTexturedBlendedFillT8(benchmark::State &state) {
  setup_frame(state);
  std::vector<uint8_t> tex(256 * 256);
  for (size_t i = 0; i < tex.size(); i++) tex[i] = (uint8_t)((i * 2654435761u) >> 24);
  std::vector<uint32_t> clut(256);
  for (size_t i = 0; i < clut.size(); i++) clut[i] = (uint32_t)(i * 0x01020305u) | 0x80000000u;
  gs_upload(12000, 1, PSMCT32, 0, 0, 16, 16, clut.data());
  gs_upload(12288, 4, PSMT8, 0, 0, 256, 256, tex.data());
  gs_write_reg(GS_TEX0_1, gs_tex0(12288, 4, PSMT8, 8, 8, 1, 0, 12000, PSMCT32, 0, 0, 1));
  for (auto _ : state) {
    gs_write_reg(GS_PRIM, gs_prim(GS_PRIM_TRISTRIP, GS_PRIM_TME | GS_PRIM_ABE | GS_PRIM_IIP));
    gs_write_reg(GS_RGBAQ, gs_rgbaq(128, 128, 128, 96));
    const int xs[4] = {0, kW, 0, kW}, ys[4] = {0, 0, kH, kH};
    for (int i = 0; i < 4; i++) {
      gs_write_reg(GS_ST, gs_st((float)(i & 1) * 2.0f, (float)(i >> 1) * 2.0f));
      gs_write_reg(GS_XYZ2, gs_xyz((uint32_t)xs[i] << 4, (uint32_t)ys[i] << 4, 100));
    }
  }
  state.counters["pixels/s"] = benchmark::Counter((double)state.iterations() * kW * kH, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_GsTexturedBlendedFillT8)->ArgName("threads")->Arg(1)->Arg(0)->UseRealTime()->Unit(benchmark::kMillisecond);

// One full-screen untextured Gouraud quad, depth-tested and dithered.
void BM_GsGouraudFill(benchmark::State &state) {
  setup_frame(state);
  for (auto _ : state) {
    gs_write_reg(GS_PRIM, gs_prim(GS_PRIM_TRISTRIP, GS_PRIM_IIP));
    const int xs[4] = {0, kW, 0, kW}, ys[4] = {0, 0, kH, kH};
    for (int i = 0; i < 4; i++) {
      gs_write_reg(GS_RGBAQ, gs_rgbaq(40u + 60u * (uint32_t)i, 200u - 50u * (uint32_t)i, 90, 128));
      gs_write_reg(GS_XYZ2, gs_xyz((uint32_t)xs[i] << 4, (uint32_t)ys[i] << 4, 100));
    }
  }
  state.counters["pixels/s"] = benchmark::Counter((double)state.iterations() * kW * kH, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_GsGouraudFill)->ArgName("threads")->Arg(1)->Arg(0)->UseRealTime()->Unit(benchmark::kMillisecond);

// The renderer's frame clear: a full-screen sprite that writes the dithered
// colour and the depth everywhere.
void BM_GsClear(benchmark::State &state) {
  setup_frame(state);
  gs_write_reg(GS_TEST_1, gs_test(0, 0, 0, 0, 0, 0, 1, 1));
  uint32_t c = 0;
  for (auto _ : state) {
    gs_write_reg(GS_PRIM, gs_prim(GS_PRIM_SPRITE, 0));
    gs_write_reg(GS_RGBAQ, gs_rgbaq(c++ & 0xFF, 64, 32, 128));
    gs_write_reg(GS_XYZ2, gs_xyz(0, 0, 0));
    gs_write_reg(GS_XYZ2, gs_xyz((uint32_t)kW << 4, (uint32_t)kH << 4, 0));
  }
  state.counters["pixels/s"] = benchmark::Counter((double)state.iterations() * kW * kH, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_GsClear)->ArgName("threads")->Arg(1)->Arg(0)->UseRealTime()->Unit(benchmark::kMillisecond);

// Small Gouraud triangles (about 50 pixels each) in a strip across the screen.
void BM_GsTriangles(benchmark::State &state) {
  setup_frame(state);
  const bool textured = state.range(1) != 0;
  uint64_t tris = 0;
  for (auto _ : state) {
    gs_write_reg(GS_PRIM, gs_prim(GS_PRIM_TRISTRIP, GS_PRIM_IIP | (textured ? GS_PRIM_TME | GS_PRIM_ABE : 0)));
    for (int i = 0; i < 1000; i++) {
      int x = (i * 10) % (kW - 20), y = ((i * 10) / (kW - 20)) * 12 % (kH - 12);
      gs_write_reg(GS_RGBAQ, gs_rgbaq((uint32_t)i & 255, 128, 64, 128));
      gs_write_reg(GS_ST, gs_st((float)(i & 7) / 8.0f, 0.5f));
      gs_write_reg(GS_XYZ2, gs_xyz((uint32_t)x << 4, (uint32_t)(y + ((i & 1) ? 10 : 0)) << 4, 100 + (uint32_t)i));
    }
    tris += 998;
  }
  state.counters["triangles/s"] = benchmark::Counter((double)tris, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_GsTriangles)->ArgNames({"threads", "textured"})->ArgsProduct({{1}, {0, 1}})->Unit(benchmark::kMillisecond);
// The same on one drawing thread per processor, timed by the wall clock.
BENCHMARK(BM_GsTriangles)->ArgNames({"threads", "textured"})->ArgsProduct({{0}, {0, 1}})->UseRealTime()->Unit(benchmark::kMillisecond);

// Small triangles alone: strips of triangles about 50 pixels each (5 pixels
// apart, 10 rows high), a new strip for each band of rows, so that no long
// triangle joins the end of one band to the next (BM_GsTriangles has 32 of
// those, about half its pixels).
void BM_GsSmallTriangles(benchmark::State &state) {
  setup_frame(state);
  const bool textured = state.range(1) != 0;
  const uint64_t prim = gs_prim(GS_PRIM_TRISTRIP, GS_PRIM_IIP | (textured ? GS_PRIM_TME | GS_PRIM_ABE : 0));
  constexpr int kPerStrip = 120;  // vertices: 118 triangles across 595 pixels
  uint64_t tris = 0;
  for (auto _ : state) {
    for (int k = 0; k < 9; k++) {
      gs_write_reg(GS_PRIM, prim);
      for (int i = 0; i < kPerStrip; i++) {
        int x = 10 + i * 5, y = 20 + k * 50 + ((i & 1) ? 10 : 0);
        gs_write_reg(GS_RGBAQ, gs_rgbaq((uint32_t)i & 255, 128, 64, 128));
        gs_write_reg(GS_ST, gs_st((float)(i & 7) / 8.0f, 0.5f));
        gs_write_reg(GS_XYZ2, gs_xyz((uint32_t)x << 4, (uint32_t)y << 4, 100 + (uint32_t)i));
      }
      tris += kPerStrip - 2;
    }
  }
  state.counters["triangles/s"] = benchmark::Counter((double)tris, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_GsSmallTriangles)->ArgNames({"threads", "textured"})->ArgsProduct({{1}, {0, 1}})->Unit(benchmark::kMillisecond);
// The same on one drawing thread per processor, timed by the wall clock.
BENCHMARK(BM_GsSmallTriangles)->ArgNames({"threads", "textured"})->ArgsProduct({{0}, {0, 1}})->UseRealTime()->Unit(benchmark::kMillisecond);

// The memory bound: writing every 16-bit pixel of the same buffer directly.
void BM_PlainMemoryFill(benchmark::State &state) {
  gs_reset();
  uint8_t *mem = gs_mem();
  uint16_t v = 0;
  for (auto _ : state) {
    std::memset(mem, (int)(v++ & 0xFF), (size_t)kW * kH * 2);
    benchmark::ClobberMemory();
  }
  state.counters["pixels/s"] = benchmark::Counter((double)state.iterations() * kW * kH, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PlainMemoryFill)->Unit(benchmark::kMillisecond);

// Writing every pixel through the swizzled 16-bit layout, without the pipeline.
void BM_SwizzledPixelWrites(benchmark::State &state) {
  gs_reset();
  uint32_t v = 0;
  for (auto _ : state) {
    for (int y = 0; y < kH; y++)
      for (int x = 0; x < kW; x++) gs_write_pixel(PSMCT16S, 0, kW / 64, x, y, v++);
  }
  state.counters["pixels/s"] = benchmark::Counter((double)state.iterations() * kW * kH, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SwizzledPixelWrites)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
