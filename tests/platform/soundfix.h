// Fixtures shared by the sound tests: a virtual clock with the sound
// processor rendering into memory, raw remote-library helpers and decoded
// reference samples.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/ee/clock.h"
#include "platform/sound/audioout.h"
#include "platform/spu/adpcm.h"
#include "platform/spu/sdremote.h"
#include "platform/spu/spu.h"

namespace soundfix {

// Virtual clock at 0, the sound processor initialised, output captured.
inline plat::MemorySink *start() {
  plat::clock_init(plat::ClockMode::Virtual);
  auto sink = std::make_unique<plat::MemorySink>();
  plat::MemorySink *s = sink.get();
  plat::audio_set_sink(std::move(sink));
  sceSdRemoteInit();
  sceSdRemote(1, SD_REMOTE_INIT, 0);
  return s;
}

// Platform time of output sample n (the first instant at which it is due).
inline plat::Nanos time_of(uint64_t n) { return (n * plat::kNanosPerSecond + plat::kSpuRate - 1) / plat::kSpuRate; }

// Lets platform time run until `n` samples have been rendered in all.
inline void run_to_sample(uint64_t n) {
  plat::Nanos t = time_of(n);
  if (t > plat::clock_now()) plat::advance(t - plat::clock_now());
}

inline int set_param(uint16_t reg, int core, int voice, int value) {
  return sceSdRemote(1, SD_REMOTE_SET_PARAM, plat::spu_voice_id(reg, core, voice), value);
}
inline int get_param(uint16_t reg, int core, int voice) {
  return sceSdRemote(1, SD_REMOTE_GET_PARAM, plat::spu_voice_id(reg, core, voice));
}
inline uint32_t endx(int core) { return (uint32_t)sceSdRemote(1, SD_REMOTE_GET_SWITCH, plat::SPU_ENDX | core); }

// Sets up voice v of core c to play at `addr` with the volumes and pitch
// given and the driver's instant envelope, and the core's master volume at
// full scale.
inline void voice_setup(int core, int voice, uint32_t addr, int pitch, int voll = 0x3FFF, int volr = 0x3FFF) {
  set_param(plat::SPU_VOLL, core, voice, voll);
  set_param(plat::SPU_VOLR, core, voice, volr);
  set_param(plat::SPU_PITCH, core, voice, pitch);
  set_param(plat::SPU_ADSR1, core, voice, 0x000F);
  set_param(plat::SPU_ADSR2, core, voice, 0x1FC0);
  sceSdRemote(1, SD_REMOTE_SET_ADDR, plat::spu_voice_id(plat::SPU_SSA, core, voice), (int)addr);
  sceSdRemote(1, SD_REMOTE_SET_PARAM, plat::SPU_MVOLL | core, 0x3FFF);
  sceSdRemote(1, SD_REMOTE_SET_PARAM, plat::SPU_MVOLR | core, 0x3FFF);
}

inline void key_on(int core, uint32_t mask) { sceSdRemote(1, SD_REMOTE_SET_SWITCH, plat::SPU_KON | core, (int)mask); }
inline void key_off(int core, uint32_t mask) { sceSdRemote(1, SD_REMOTE_SET_SWITCH, plat::SPU_KOFF | core, (int)mask); }

// Decodes consecutive ADPCM blocks with one history.
inline std::vector<int16_t> decode(const uint8_t *blocks, size_t count) {
  std::vector<int16_t> out(count * plat::kAdpcmBlockSamples);
  plat::AdpcmHistory h;
  for (size_t b = 0; b < count; b++) plat::adpcm_decode_block(blocks + 16 * b, h, out.data() + b * plat::kAdpcmBlockSamples);
  return out;
}

// The documented output of a voice playing decoded samples `d` from key-on
// at `pitch`: output sample i interpolates decoded samples n - 1 and n at
// the fraction f, where n = (i * pitch) >> 12 and f its low 12 bits
// (sample -1 is silence), before envelope and volumes.
inline int32_t source_at(const std::vector<int16_t> &d, uint64_t i, uint32_t pitch) {
  uint64_t pos = i * pitch;
  uint64_t n = pos >> 12;
  int32_t f = (int32_t)(pos & 0xFFF);
  int32_t a = n == 0 ? 0 : d[n - 1], b = d[n];
  return a + (((b - a) * f) >> 12);
}

// Envelope, voice volume and master volume applied as the mixer does.
inline int32_t mixed(int32_t s, int32_t level, int32_t vol, int32_t master) {
  return (int32_t)(((int64_t)((((s * level) >> 15) * vol) >> 14) * master) >> 14);
}

// A test tone: a few sine-like partials without any float.
inline std::vector<int16_t> tone(size_t n, int period, int amplitude) {
  std::vector<int16_t> out(n);
  for (size_t i = 0; i < n; i++) {
    int p = (int)(i % (size_t)period);
    int tri = p < period / 2 ? p : period - p;  // 0..period/2
    out[i] = (int16_t)((tri * 4 * amplitude) / period - amplitude);
  }
  return out;
}

}  // namespace soundfix
