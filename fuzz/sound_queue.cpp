// Command queues sent to the sound and stream driver.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/sound/snddrv.h"
#include "platform/sound/sounddisc.h"
#include "platform/spu/spu.h"
#include "tools/lib/sabwriter.h"
#include "tools/lib/streamwriter.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static plat::Spu spu;
  spu.reset(false);
  plat::SoundDriver driver(spu);
  static plat::MemorySoundDisc *disc = [] {
    auto *d = new plat::MemorySoundDisc();
    d->put("sfx/m.sab", tools::sab_file(tools::music_bank({"s", "s"})));
    std::vector<int16_t> tone(200);
    for (size_t i = 0; i < tone.size(); i++) tone[i] = (int16_t)(i * 300);
    d->put("sfx/s", tools::stream_file({tone, tone}, 48000, 60));
    return d;
  }();
  driver.set_disc(disc);
  driver.file_opened("sfx/m.sab");
  // Two calls: the first half of the input, some playing, then the rest.
  size_t half = size / 2;
  uint32_t reply[plat::kSoundReplyWords];
  driver.Call(0, data, (int)half, reply, sizeof reply);
  spu.render(nullptr, 500);
  driver.Call(0, data + half, (int)(size - half), reply, sizeof reply);
  spu.render(nullptr, 500);
  return 0;
}
