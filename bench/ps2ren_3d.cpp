// Frames of a 3D scene of N models through the console renderer in virtual
// time: queues, triangle-set packets, the VU1 programs and the GS
// rasteriser, for opaque and for depth-sorted transparent models.
#include <benchmark/benchmark.h>

#include <vector>

#include "tests/PS2/ps2r3d_fixture.h"

namespace {

void SceneFrames(benchmark::State &state) {
  const int n = (int)state.range(0);
  const bool transparent = state.range(1) != 0;
  PS2RenderSystem &rs = r3d::start_3d();
  std::vector<r3d::Mesh> meshes;
  std::vector<VKMatrix> where;
  for (int i = 0; i < n; i++) {
    float x = (float)(i % 10) - 4.5f, y = (float)((i / 10) % 10) - 4.5f, z = 12.0f + (float)(i / 100);
    uint8_t c = (uint8_t)(20 + (i * 7) % 100);
    meshes.push_back(r3d::strip_quad(-0.4f, -0.4f, 0.4f, 0.4f, 0.0f, r3d::colour_mat(c, 64, 128 - c,
                                                                                        transparent ? 0.5f : 0.0f)));
    VKMatrix m = r3d::identity();
    m.t = VKVect{x, y, z, 1};
    where.push_back(m);
  }
  int64_t frames = 0;
  plat::Nanos t0 = plat::clock_now();
  for (auto _ : state) {
    rentest::render_frame(rs, [&] {
      for (int i = 0; i < n; i++) rs.RenderModelDesc(meshes[(size_t)i].desc(), where[(size_t)i]);
    });
    frames++;
  }
  rentest::wait_flip();
  state.counters["frames_per_s"] = benchmark::Counter((double)frames, benchmark::Counter::kIsRate);
  double virtual_s = (double)(plat::clock_now() - t0) / (double)plat::kNanosPerSecond;
  state.counters["virtual_fps"] = virtual_s > 0 ? (double)frames / virtual_s : 0.0;
}
BENCHMARK(SceneFrames)
    ->ArgsProduct({{10, 100, 500}, {0, 1}})
    ->ArgNames({"models", "transparent"})
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
