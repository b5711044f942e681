// Headless frames of an empty scene through the console renderer in virtual
// time: frame start (flip wait, ring restart, state packet), a line of debug
// text, letterbox-free frame end, and the flip in the vertical-blank callback.
#include <benchmark/benchmark.h>

#include "tests/PS2/ps2ren_fixture.h"

namespace {

// Argument 1: the picture is looked at after every frame (as a window or a
// screenshot would), so the display merges it.
void EmptySceneFrames(benchmark::State &state) {
  const bool picture = state.range(0) != 0;
  PS2RenderSystem &rs = rentest::start();
  int64_t frames = 0;
  plat::Nanos t0 = plat::clock_now();
  for (auto _ : state) {
    rentest::render_frame(rs, [&] { rs.RenderText(24, 32, "frame"); });
    if (picture) benchmark::DoNotOptimize(plat::display_picture().rgba.data());
    frames++;
  }
  rentest::wait_flip();
  // Host frames per second, and the pace in virtual time (one flip every
  // second vertical blank: 25 at 50 Hz).
  state.counters["frames_per_s"] = benchmark::Counter((double)frames, benchmark::Counter::kIsRate);
  double virtual_s = (double)(plat::clock_now() - t0) / (double)plat::kNanosPerSecond;
  state.counters["virtual_fps"] = virtual_s > 0 ? (double)frames / virtual_s : 0.0;
}
BENCHMARK(EmptySceneFrames)->ArgName("picture")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
