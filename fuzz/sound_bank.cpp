// Sound-bank files as the stream driver reads them.
#include <cstddef>
#include <cstdint>

#include "platform/sound/soundfiles.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  plat::MusicBank bank;
  if (plat::parse_music_bank(data, size, bank))
    for (uint32_t i = 0; i <= bank.object_entry.size(); i++) (void)bank.stream_path(i);
  return 0;
}
