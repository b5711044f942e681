// Sound-processor ADPCM: 16-byte blocks of 28 four-bit samples.
//
// Byte 0 holds the shift (low nibble, 0..12; 13..15 act as 9) and the
// prediction filter (high nibble, 0..4; larger values act as filter 0).
// Byte 1 holds the flags: 1 end, 2 repeat (with end: jump to the loop
// address), 4 loop start. Bytes 2..15 hold the samples, low nibble first.
// A decoded sample is the nibble scaled by the shift plus the filter's
// prediction from the two previous samples, clamped to 16 bits.
//
// The decoder here is the one the sound-processor model plays with and the
// one the encoder in tools/ measures its choices against.
#pragma once
#include <cstdint>

namespace plat {

constexpr int kAdpcmBlockBytes = 16;
constexpr int kAdpcmBlockSamples = 28;

enum : uint8_t {
  ADPCM_FLAG_END = 0x01,
  ADPCM_FLAG_REPEAT = 0x02,
  ADPCM_FLAG_LOOP_START = 0x04,
};

// Prediction filters (coefficients in 1/64): f0 weighs the previous sample,
// f1 the one before it.
struct AdpcmFilter {
  int32_t f0, f1;
};
constexpr int kAdpcmFilters = 5;
constexpr AdpcmFilter kAdpcmFilterTable[kAdpcmFilters] = {{0, 0}, {60, 0}, {115, -52}, {98, -55}, {122, -60}};

// Decoder history: the last two decoded samples.
struct AdpcmHistory {
  int32_t h1 = 0;  // previous sample
  int32_t h2 = 0;  // the one before
};

// Effective shift and filter of a block header byte.
int adpcm_shift(uint8_t header);
int adpcm_filter(uint8_t header);

// Decodes one sample from its nibble (0..15) with the given shift and filter,
// advancing the history.
int16_t adpcm_decode_sample(int nibble, int shift, int filter, AdpcmHistory &h);

// Decodes the 28 samples of one block.
void adpcm_decode_block(const uint8_t *block, AdpcmHistory &h, int16_t out[kAdpcmBlockSamples]);

}  // namespace plat
