// VAG sample files and the ADPCM encoder behind them.
//
// The encoder is deterministic: each 28-sample block takes, of the five
// filters and the shifts 0..12, the pair whose decoding (by the sound
// processor's own decoder, platform/spu/adpcm.h) is closest to the input in
// squared error; ties go to the lower filter, then the lower shift. Each
// sample's nibble is the rounded residual after the filter's prediction.
// The last block is padded with silence.
//
// A VAG file is a 48-byte header (multi-byte values big-endian): "VAGp",
// version 0x20, 4 zero bytes, the data size in bytes, the sample rate,
// 12 zero bytes, a 16-byte name; then the ADPCM blocks.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tools {

struct AdpcmOptions {
  // Sample at which a loop starts (its block gets the loop-start flag and the
  // last block the repeat flag); -1 for a sample played once.
  int64_t loop_start = -1;
  // Flag the last block as the end (1, plus 2 when looping). Stream data
  // carry no flags: the driver sets its own.
  bool end_flags = true;
  // Blocks coded with filter 0 only, so that they decode the same whatever
  // precedes them (the block a stream loops back to).
  std::vector<size_t> fresh_blocks;
};

std::vector<uint8_t> adpcm_encode(const int16_t *pcm, size_t count, const AdpcmOptions &options = {});

constexpr size_t kVagHeaderBytes = 48;

// A VAG file around ADPCM data.
std::vector<uint8_t> vag_file(const std::vector<uint8_t> &adpcm, uint32_t rate, const std::string &name);

// Encodes and wraps in one step.
std::vector<uint8_t> make_vag(const std::vector<int16_t> &pcm, uint32_t rate, const std::string &name,
                              int64_t loop_start = -1);

}  // namespace tools
