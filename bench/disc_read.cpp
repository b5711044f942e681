// Reading a level-sized disc file through the console file system: many
// small typed reads served from the read-ahead block, against one whole
// read, and the same through the asynchronous file client.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <vector>

#include "PS2/ps2afile.h"
#include "PS2/ps2file.h"
#include "PS2/ps2timer.h"
#include "PS2/startup.h"
#include "VK/vkalloc.h"
#include "platform/ee/launcher.h"
#include "platform/iop/sif.h"
#include "tools/lib/discwriter.h"

namespace {

// SetUpDisc prepares the platform, then each timed pass opens the file, reads kFileSize bytes and
// closes it, so opening and closing count in both results. Only the typed reads can go through the
// asynchronous client. Both report bytes per second over the same size, which keeps them
// comparable.
constexpr int kFileSize = 4 << 20;

void SetUpDisc(bool async) {
  // The library may call a benchmark function several times to settle its iteration count; the
  // static lets only the first call write the disc, while the lines after it run every time.
  static std::string root = [] {
    std::string dir = (std::filesystem::temp_directory_path() / "zuvo-bench-disc").string();
    DiscWriter(dir).level("bench", std::vector<uint8_t>((size_t)kFileSize, 0x5A));
    return dir;
  }();
  plat_options().disc = root;
  plat_options().virtual_clock = true;
  plat::platform_init();
  VKAllocator__InitAll();
  VKTimer::Init();
  // Cleared first so that no run inherits the flag; it is raised only once the module is loaded
  // and async_Init has run.
  VKFile__AsyncFileSystem = 0;
  if (async) {
    sceSifLoadModule("cdrom:\\ROVEROZU\\IOP\\IOPMAIN.IRX;1", 0, nullptr);
    async_Init();
    VKFile__AsyncFileSystem = 1;
  }
}

void BM_TypedReads(benchmark::State &state) {
  SetUpDisc(state.range(0) != 0);
  for (auto _ : state) {
    VKFile *f = ps2FileSys.OpenFile("bench.vke");
    int v = 0, sum = 0;
    // 4 << 20 bytes make 1,048,576 four-byte reads.
    for (int i = 0; i < kFileSize / 4; i++) {
      f->ReadInt(v);
      sum += v;
    }
    benchmark::DoNotOptimize(sum);
    ps2FileSys.CloseFile(f);
  }
  state.SetBytesProcessed(state.iterations() * (int64_t)kFileSize);
  VKFile__AsyncFileSystem = 0;
}
BENCHMARK(BM_TypedReads)->Arg(0)->Arg(1);

void BM_WholeRead(benchmark::State &state) {
  SetUpDisc(false);
  std::vector<char> buf((size_t)kFileSize);
  for (auto _ : state) {
    VKFile *f = ps2FileSys.OpenFile("bench.vke");
    f->Read(buf.data(), kFileSize);
    benchmark::DoNotOptimize(buf.data());
    ps2FileSys.CloseFile(f);
  }
  state.SetBytesProcessed(state.iterations() * (int64_t)kFileSize);
}
BENCHMARK(BM_WholeRead);

}  // namespace

BENCHMARK_MAIN();
