// Mixing cost of the sound processor: one second of 48 kHz audio with N
// voices playing, per iteration. "voice_s_per_s" is seconds of voice audio
// mixed per second of real time (above N means faster than real time);
// "x_realtime" is seconds of output per second of real time.
#include <benchmark/benchmark.h>

#include <vector>

#include "platform/ee/simd.h"
#include "platform/spu/spu.h"
#include "tools/lib/vagwriter.h"

namespace {

void BM_MixVoices(benchmark::State &state) {
  int voices = (int)state.range(0);
  static plat::Spu spu;
  spu.reset(true);
  std::vector<int16_t> pcm(28 * 200);
  for (size_t i = 0; i < pcm.size(); i++) pcm[i] = (int16_t)(((int)(i % 100) - 50) * 400);
  tools::AdpcmOptions loop;
  loop.loop_start = 0;
  std::vector<uint8_t> adpcm = tools::adpcm_encode(pcm.data(), pcm.size(), loop);
  spu.write_mem(0x1000, adpcm.data(), (uint32_t)adpcm.size());
  for (int c = 0; c < 2; c++) {
    spu.write_param(plat::SPU_MVOLL | c, 0x3FFF);
    spu.write_param(plat::SPU_MVOLR | c, 0x3FFF);
  }
  for (int n = 0; n < voices; n++) {
    int c = n / 24, v = n % 24;
    spu.write_param(plat::spu_voice_id(plat::SPU_VOLL, c, v), 0x0400);
    spu.write_param(plat::spu_voice_id(plat::SPU_VOLR, c, v), 0x0300);
    spu.write_param(plat::spu_voice_id(plat::SPU_PITCH, c, v), (uint16_t)(2000 + 97 * n));
    spu.write_param(plat::spu_voice_id(plat::SPU_ADSR1, c, v), 0x000F);
    spu.write_param(plat::spu_voice_id(plat::SPU_ADSR2, c, v), 0x1FC0);
    spu.write_addr(plat::spu_voice_id(plat::SPU_SSA, c, v), 0x1000);
    spu.write_switch(plat::SPU_KON | c, 1u << v);
  }
  std::vector<int16_t> out(2 * plat::kSpuRate);
  for (auto _ : state) {
    spu.render(out.data(), plat::kSpuRate);
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["voice_s_per_s"] = benchmark::Counter((double)voices * (double)state.iterations(),
                                                       benchmark::Counter::kIsRate);
  state.counters["x_realtime"] = benchmark::Counter((double)state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_MixVoices)->Arg(1)->Arg(8)->Arg(24)->Arg(48)->Unit(benchmark::kMillisecond);

// The same without the AVX2 loops (the SSE2 and scalar forms), for the ratio.
void BM_MixVoicesWithoutAvx2(benchmark::State &state) {
  plat::simd_allow_avx2(false);
  BM_MixVoices(state);
  plat::simd_allow_avx2(true);
}
BENCHMARK(BM_MixVoicesWithoutAvx2)->Arg(48)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
