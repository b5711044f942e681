// Stream files played by the stream driver: header, blocks, refills, loops.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/sound/snddrv.h"
#include "platform/sound/sounddisc.h"
#include "platform/spu/spu.h"
#include "tools/lib/sabwriter.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static plat::Spu spu;
  // The Spu outlives each input, so it is reset before a new driver uses it.
  spu.reset(false);
  plat::SoundDriver driver(spu);
  plat::MemorySoundDisc disc;
  disc.put("sfx/m.sab", tools::sab_file(tools::music_bank({"s"})));
  // The bank stays well formed and names stream s; only that stream's file is the raw input.
  disc.put("sfx/s", std::vector<uint8_t>(data, data + size));
  driver.set_disc(&disc);
  driver.file_opened("sfx/m.sab");
  const uint16_t queue[] = {4, 13, 5, 0, 0, 0x1000, 0, 0x200, 13, 5, 1, 0, 0x2000, 0, 0x100, 1, 7, 0, 20, 0x3FFF, 0x3FFF,
                            1, 2, 0, 9, 2, 0, 0};
  uint32_t reply[plat::kSoundReplyWords];
  // The length is in bytes: 28 halfwords give 56.
  driver.Call(0, queue, sizeof queue, reply, sizeof reply);
  spu.render(nullptr, 4000);
  // Builds the reply once more, now after the rendering.
  driver.build_reply(reply);
  return 0;
}
