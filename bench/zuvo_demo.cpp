// Frames per second of the whole program: `zuvo --headless --virtual-clock`
// on the demo disc that vkbuild builds from data/, measured as the time of a
// long run less that of a short one (so that start-up and loading do not
// count). The same for the sea level alone, the reef level alone, the
// machine stage alone, the boss arena alone and for an empty level; the
// four demo levels on all the processors (threads:0) and with one thread
// drawing (threads:1, `zuvo --draw-threads 1`: the program on one core).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace {

double run_seconds(const std::string &cmd) {
  auto t0 = std::chrono::steady_clock::now();
  int rc = std::system(cmd.c_str());
  auto t1 = std::chrono::steady_clock::now();
  if (rc != 0) return -1;
  return std::chrono::duration<double>(t1 - t0).count();
}

// The demo disc as vkbuild builds it; with `level` the disc's level list
// is that one level, which the program starts with. With `source` that
// level's source is added to a copy of the disc's data first.
void DiscFrames(benchmark::State &state, const std::string &level, const std::string &source = "") {
  const std::string disc = std::string(ZUVO_BENCH_TMP) + "/demo-disc" + (level.empty() ? "" : "-" + level);
  std::filesystem::remove_all(disc);
  std::string data = std::string(ZUVO_SOURCE_DIR) + "/data";
  if (!source.empty()) {
    const std::string copy = disc + "-data";
    std::error_code ec;
    std::filesystem::remove_all(copy, ec);
    std::filesystem::copy(data, copy, std::filesystem::copy_options::recursive, ec);
    FILE *f = ec ? nullptr : std::fopen((copy + "/" + level + ".lvl").c_str(), "w");
    if (!f) {
      state.SkipWithError("cannot copy the disc's data");
      return;
    }
    std::fputs(source.c_str(), f);
    std::fclose(f);
    data = copy;
  }
  std::string build = std::string(VKBUILD_BIN) + " --out " + disc + " " + data + " > /dev/null";
  if (std::system(build.c_str()) != 0) {
    state.SkipWithError("vkbuild failed");
    return;
  }
  if (!level.empty()) {
    FILE *f = std::fopen((disc + "/ROVEROZU/CONFIG.TXT").c_str(), "w");
    if (!f) {
      state.SkipWithError("no config file");
      return;
    }
    std::fprintf(f, "#start\n%s\n#loader\n%s\n#levels\n!Level:%s\n", level.c_str(), level.c_str(), level.c_str());
    std::fclose(f);
  }
  const int shortrun = 50, longrun = (int)state.range(0);
  const std::string threads = state.range(1) ? " --draw-threads " + std::to_string(state.range(1)) : "";
  auto zuvo = [&](int frames) {
    return run_seconds(std::string(ZUVO_BIN) + " --disc " + disc + " --card " + ZUVO_BENCH_TMP +
                       "/demo-card --headless --virtual-clock --audio none --frames " + std::to_string(frames) +
                       threads + " > /dev/null 2>&1");
  };
  double frames = 0, seconds = 0;
  for (auto _ : state) {
    double a = zuvo(shortrun), b = zuvo(longrun);
    if (a < 0 || b < 0) {
      state.SkipWithError("zuvo failed");
      return;
    }
    state.SetIterationTime(b);
    frames += longrun - shortrun;
    seconds += b - a;
  }
  state.counters["frames_per_s"] = seconds > 0 ? frames / seconds : 0.0;
}
// The whole disc from its loader: the start-up level's pages.
void DemoDiscFrames(benchmark::State &state) { DiscFrames(state, ""); }
BENCHMARK(DemoDiscFrames)->Args({2050, 0})->Iterations(2)->UseManualTime()->Unit(benchmark::kMillisecond);
// A demo level's runs: 550 frames drawn on all the processors (threads:0)
// and on the program's thread alone (threads:1), twice each.
void AllCoresAndOne(benchmark::internal::Benchmark *b) {
  b->ArgNames({"frames", "threads"})
      ->Args({550, 0})
      ->Args({550, 1})
      ->Iterations(2)
      ->UseManualTime()
      ->Unit(benchmark::kMillisecond);
}
// The sea level alone, with the player's dolphin, its sea life and effects.
void DemoSeaFrames(benchmark::State &state) { DiscFrames(state, "sea"); }
BENCHMARK(DemoSeaFrames)->Apply(AllCoresAndOne);
// The reef level alone: the dolphin before the switch, the arches and the
// cave, its foes and the fish school.
void DemoReefFrames(benchmark::State &state) { DiscFrames(state, "reef"); }
BENCHMARK(DemoReefFrames)->Apply(AllCoresAndOne);
// The machine stage alone: the dolphin in the first room, the valve's gas
// clouds, the flashing warning light and the pump hall's boxes.
void DemoMachineFrames(benchmark::State &state) { DiscFrames(state, "machine"); }
BENCHMARK(DemoMachineFrames)->Apply(AllCoresAndOne);
// The boss arena alone: the lake boss's splash sequence, the rising water
// and the start of the fight (its skinned arms and tongue, the eyes'
// lasers).
void DemoArenaFrames(benchmark::State &state) { DiscFrames(state, "arena"); }
BENCHMARK(DemoArenaFrames)->Apply(AllCoresAndOne);
// An empty level (a world with its camera and nothing else): what the
// program itself costs a frame, beside what a scene draws.
void DemoEmptyFrames(benchmark::State &state) {
  DiscFrames(state, "empty",
             "level empty\n"
             "world VKWorld 1\n"
             "  flags 0x12\n"
             "  child VKCamera 2\n"
             "    flags 0x12\n"
             "  end\n"
             "end\n");
}
BENCHMARK(DemoEmptyFrames)->Args({4050, 0})->Iterations(2)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
