// Shared set-up of the sound client tests: the platform in virtual time with
// the sound processor rendering into memory, the driver module loaded and
// bound, and helpers that build sound banks with the writers in tools/lib.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "../platform/soundfix.h"
#include "PS2/ps2audio.h"
#include "PS2/ps2sdrv.h"
#include "VK/vkfile.h"
#include "platform/ee/launcher.h"
#include "platform/iop/sif.h"
#include "platform/sound/snddrv.h"
#include "platform/spu/sdremote.h"
#include "platform/spu/spu.h"
#include "tools/lib/sabwriter.h"
#include "tools/lib/vagwriter.h"

namespace soundrig {

// A memory file over a copy of the bytes.
struct BankFile : VKMemFile {
  explicit BankFile(const std::vector<uint8_t> &data) {
    char *buf = new char[data.size() ? data.size() : 1];
    if (!data.empty()) std::memcpy(buf, data.data(), data.size());
    SetBuffer(buf, (int)data.size());
  }
};

// The console layer's sound records as the program starts with them, read
// before any test runs (their initialisers are constants).
struct ConsoleSoundStart {
  VKPSS_SYS sys = VkPs_Sys;
  uint32_t handlecnt = VKPSS_handlecnt;
  int request_load = SOUND_IOP_REQUEST_LOAD;
};
inline const ConsoleSoundStart kConsoleSoundStart;

// The console layer's sound client as the program starts: no bank, voice or
// stream, the system record and the handle counter at their start values,
// the driver client unbound, its command queue empty and every channel's key
// state off.
inline void FreshConsoleSound() {
  PS2A_FreeBanks();
  VkPs_Sys = kConsoleSoundStart.sys;
  VKPSS_handlecnt = kConsoleSoundStart.handlecnt;
  for (VKPSS_VOICE &v : VkPs_Voice) v = VKPSS_VOICE{};
  for (VKPSS_STREAM &st : VkPs_Stream) st = VKPSS_STREAM{};
  gCd = sceSifClientData{};
  IOP_Cnt = 0;
  std::fill(std::begin(senddata), std::end(senddata), (uint16_t)0);
  std::fill(std::begin(SOUND_SPUKeyStatus), std::end(SOUND_SPUKeyStatus), (uint8_t)0);
  SOUND_IOP_REQUEST_LOAD = kConsoleSoundStart.request_load;
}

// Platform up in virtual time, output in memory, the driver bound.
inline plat::MemorySink *StartSound() {
  plat::platform_init();
  FreshConsoleSound();
  plat::MemorySink *sink = soundfix::start();
  sceSifLoadModule("cdrom:\\ROVEROZU\\IOP\\SDRDRV.IRX;1", 0, nullptr);
  SOUND_InitIOP();
  sceSifInitIopHeap();
  return sink;
}

// A one-shot sample of `samples` samples of a tone at `rate`.
inline std::vector<uint8_t> Sample(size_t samples, uint32_t rate = 48000, int64_t loop = -1, int amplitude = 8000) {
  return tools::make_vag(soundfix::tone(samples, 40, amplitude), rate, "test", loop);
}

inline tools::SabObject Object(int8_t mode, std::vector<int8_t> data, int8_t loop = 0, int8_t volume = 100) {
  tools::SabObject o;
  o.mode = mode;
  o.data = std::move(data);
  o.loop = loop;
  o.volume = volume;
  return o;
}

// An effect bank with the objects and samples given.
inline std::vector<uint8_t> EffectBank(std::vector<tools::SabObject> objects, std::vector<std::vector<uint8_t>> samples) {
  tools::SabBank b;
  b.objects = std::move(objects);
  b.samples = std::move(samples);
  return tools::sab_file(b);
}

// Loads bank b from bytes and counts it in the bank table.
inline int LoadBank(int b, const std::vector<uint8_t> &bytes) {
  BankFile f(bytes);
  int r = PS2A_LoadBank(b, f);
  if (VkPs_Sys.bank_entries <= b) VkPs_Sys.bank_entries = b + 1;
  return r;
}

// A parameter register as written.
inline int Reg(uint16_t reg, int core, int voice) { return soundfix::get_param(reg, core, voice); }

// Register writes logged by the sound processor since the last call.
inline std::vector<plat::SpuLogEntry> TakeLog() {
  std::vector<plat::SpuLogEntry> log = plat::spu().log();
  plat::spu().clear_log();
  return log;
}

// Runs platform time on by `seconds`.
inline void RunFor(double seconds) { plat::advance((plat::Nanos)(seconds * 1e9)); }

}  // namespace soundrig
