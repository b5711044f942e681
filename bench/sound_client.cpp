// The sound client's work in one frame: N positional effects moved to new
// places (volume and pan writes to the sound processor) and the per-frame
// status call to the driver, with the platform in virtual time and no audio
// output. Reported per frame; a frame at 30 pictures a second has 33 ms.
#include <benchmark/benchmark.h>

#include <vector>

#include "PS2/ps2audio.h"
#include "PS2/ps2sdrv.h"
#include "VK/vkfile.h"
#include "VK/vksfx.h"
#include "platform/ee/clock.h"
#include "platform/ee/launcher.h"
#include "platform/iop/sif.h"
#include "tools/lib/sabwriter.h"
#include "tools/lib/vagwriter.h"

namespace {

struct BankFile : VKMemFile {
  explicit BankFile(const std::vector<uint8_t> &data) {
    char *buf = new char[data.size()];
    std::copy(data.begin(), data.end(), buf);
    SetBuffer(buf, (int)data.size());
  }
};

void BM_FrameOfEmitters(benchmark::State &state) {
  int emitters = (int)state.range(0);
  plat::platform_init();
  plat::clock_init(plat::ClockMode::Virtual);
  sceSifLoadModule("cdrom:\\ROVEROZU\\IOP\\SDRDRV.IRX;1", 0, nullptr);
  PS2SoundSystem &snd = vkPS2SoundSystem;
  snd.Init();
  std::vector<int16_t> pcm(28 * 100);
  for (size_t i = 0; i < pcm.size(); i++) pcm[i] = (int16_t)(((int)(i % 80) - 40) * 300);
  tools::SabBank fx;
  tools::SabObject o;
  o.mode = (int8_t)(0x01 | 0x80);
  o.loop = 1;
  o.data = {0};
  fx.objects = {o};
  fx.samples = {tools::make_vag(pcm, 48000, "b", 0)};
  BankFile f(tools::sab_file(fx));
  VkPs_Sys.bank_entries = 1;
  PS2A_LoadBank(0, f);
  BankFile m(tools::sab_file(tools::music_bank({"none.str"})));
  VkPs_Sys.bank_entries = 2;
  PS2A_LoadBank(1, m);
  VKSfx sfx;
  sfx.bankno = 0;
  sfx.fxno = 0;
  std::vector<int> handles;
  for (int i = 0; i < emitters; i++) handles.push_back(snd.Play(&sfx, VKVect{(float)i, 0, 10, 1}, 100.0f, 1, 1.0f));
  float step = 0;
  for (auto _ : state) {
    step = step >= 50.0f ? 0.0f : step + 0.5f;  // keeps every emitter in range and moving
    for (int i = 0; i < emitters; i++) snd.Move(handles[(size_t)i], VKVect{step + (float)i, 0, 10, 1}, 100.0f, 1.0f);
    snd.Update();
    plat::pump();
  }
  state.counters["frames_per_s"] = benchmark::Counter((double)state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_FrameOfEmitters)->Arg(1)->Arg(8)->Arg(20)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
