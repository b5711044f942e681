#include "platform/spu/adpcm.h"

#include <algorithm>

namespace plat {

int adpcm_shift(uint8_t header) {
  int shift = header & 0x0F;
  return shift > 12 ? 9 : shift;
}

int adpcm_filter(uint8_t header) {
  int filter = header >> 4;
  return filter < kAdpcmFilters ? filter : 0;
}

int16_t adpcm_decode_sample(int nibble, int shift, int filter, AdpcmHistory &h) {
  // Sign-extend the nibble into the top of a 16-bit word, then scale down.
  int32_t scaled = (int32_t)(int16_t)(uint16_t)((nibble & 0xF) << 12) >> shift;
  const AdpcmFilter &f = kAdpcmFilterTable[filter];
  int32_t s = scaled + ((h.h1 * f.f0 + h.h2 * f.f1 + 32) >> 6);
  if (s > 32767) s = 32767;
  if (s < -32768) s = -32768;
  h.h2 = h.h1;
  h.h1 = s;
  return (int16_t)s;
}

void adpcm_decode_block(const uint8_t *block, AdpcmHistory &h, int16_t out[kAdpcmBlockSamples]) {
  // adpcm_decode_sample for the 28 nibbles, with the filter and the scaled
  // nibbles taken out of the chain of samples.
  int shift = adpcm_shift(block[0]);
  const AdpcmFilter &f = kAdpcmFilterTable[adpcm_filter(block[0])];
  int32_t scaled[kAdpcmBlockSamples];
  for (int i = 0; i < kAdpcmBlockSamples; i++) {
    uint8_t b = block[2 + i / 2];
    int nibble = (i & 1) ? (b >> 4) : (b & 0x0F);
    scaled[i] = (int32_t)(int16_t)(uint16_t)(nibble << 12) >> shift;
  }
  int32_t h1 = h.h1, h2 = h.h2;
  for (int i = 0; i < kAdpcmBlockSamples; i++) {
    int32_t s = scaled[i] + ((h1 * f.f0 + h2 * f.f1 + 32) >> 6);
    s = std::clamp(s, -32768, 32767);
    h2 = h1;
    h1 = s;
    out[i] = (int16_t)s;
  }
  h.h1 = h1;
  h.h2 = h2;
}

}  // namespace plat
