/*
 * Turns 16-bit samples into ADPCM blocks by exhaustive trial and wraps them in a VAG header. For
 * each block the encoder runs every allowed filter and shift through the decoder, keeps the
 * closest result and starts the next block from its history. Blocks must therefore be coded in
 * order.
 */
#include "tools/lib/vagwriter.h"

#include <algorithm>

#include "platform/spu/adpcm.h"
#include "tools/lib/bytes.h"

namespace tools {
namespace {

struct Coded {
  uint8_t nibbles[plat::kAdpcmBlockSamples];
  plat::AdpcmHistory hist;
  int64_t error = 0;
};

// Plain division truncates toward zero, which would round negative residuals differently: -7 / 2
// gives -3, here -4.
int32_t floor_div(int32_t a, int32_t b) {
  int32_t q = a / b;
  return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}

Coded code_block(const int16_t *x, int filter, int shift, const plat::AdpcmHistory &start) {
  Coded c;
  c.hist = start;
  const plat::AdpcmFilter &f = plat::kAdpcmFilterTable[filter];
  int32_t unit = 1 << (12 - shift);  // the value of one nibble step
  for (int i = 0; i < plat::kAdpcmBlockSamples; i++) {
    int32_t prediction = (c.hist.h1 * f.f0 + c.hist.h2 * f.f1 + 32) >> 6;
    // Rounds to the nearest step, halves upward: at shift 8 a step is 16, so a residual of 40
    // gives 96 / 32 = 3. Residuals out of range are clamped and show up as error.
    int32_t nibble = std::clamp(floor_div(2 * (x[i] - prediction) + unit, 2 * unit), -8, 7);
    c.nibbles[i] = (uint8_t)(nibble & 0xF);
    int32_t d = x[i] - plat::adpcm_decode_sample(c.nibbles[i], shift, filter, c.hist);
    // Widened before multiplying, since a difference of 50000 squares past int32_t.
    c.error += (int64_t)d * d;
  }
  return c;
}

}  // namespace

std::vector<uint8_t> adpcm_encode(const int16_t *pcm, size_t count, const AdpcmOptions &options) {
  // Rounds up, so 29 samples take 2 blocks; empty input still yields one silent block.
  size_t blocks = std::max<size_t>(1, (count + plat::kAdpcmBlockSamples - 1) / plat::kAdpcmBlockSamples);
  std::vector<uint8_t> out;
  out.reserve(blocks * plat::kAdpcmBlockBytes);
  plat::AdpcmHistory hist;
  // Loops begin on block boundaries: sample 60 falls in block 2. Without a loop the index is one
  // past the last block and matches none.
  size_t loop_block = options.loop_start >= 0 ? (size_t)options.loop_start / plat::kAdpcmBlockSamples : blocks;
  for (size_t b = 0; b < blocks; b++) {
    int16_t x[plat::kAdpcmBlockSamples] = {};
    for (int i = 0; i < plat::kAdpcmBlockSamples; i++) {
      size_t at = b * plat::kAdpcmBlockSamples + (size_t)i;
      if (at < count) x[i] = pcm[at];
    }
    bool fresh = std::find(options.fresh_blocks.begin(), options.fresh_blocks.end(), b) != options.fresh_blocks.end();
    int filters = fresh ? 1 : plat::kAdpcmFilters;
    Coded best;
    int best_filter = -1, best_shift = 0;
    for (int f = 0; f < filters; f++) {
      for (int s = 0; s <= 12; s++) {
        Coded c = code_block(x, f, s, hist);
        if (best_filter < 0 || c.error < best.error) {
          best = c;
          best_filter = f;
          best_shift = s;
        }
      }
    }
    uint8_t flags = 0;
    if (b == loop_block) flags |= plat::ADPCM_FLAG_LOOP_START;
    if (options.end_flags && b + 1 == blocks)
      flags |= plat::ADPCM_FLAG_END | (loop_block < blocks ? plat::ADPCM_FLAG_REPEAT : 0);
    out.push_back((uint8_t)(best_filter << 4 | best_shift));
    out.push_back(flags);
    // The earlier sample goes in the low nibble.
    for (int i = 0; i < plat::kAdpcmBlockSamples; i += 2) out.push_back((uint8_t)(best.nibbles[i] | best.nibbles[i + 1] << 4));
    hist = best.hist;
  }
  return out;
}

std::vector<uint8_t> vag_file(const std::vector<uint8_t> &adpcm, uint32_t rate, const std::string &name) {
  std::vector<uint8_t> out = {'V', 'A', 'G', 'p'};
  put_be32(out, 0x20);
  put_be32(out, 0);
  put_be32(out, (uint32_t)adpcm.size());
  put_be32(out, rate);
  out.insert(out.end(), 12, 0);
  put_fixed_text(out, name.substr(0, 16), 16);
  out.insert(out.end(), adpcm.begin(), adpcm.end());
  return out;
}

// The loop start travels only in the block flags, not in the header.
std::vector<uint8_t> make_vag(const std::vector<int16_t> &pcm, uint32_t rate, const std::string &name,
                              int64_t loop_start) {
  AdpcmOptions o;
  o.loop_start = loop_start;
  return vag_file(adpcm_encode(pcm.data(), pcm.size(), o), rate, name);
}

}  // namespace tools
