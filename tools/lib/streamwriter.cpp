/*
 * Encodes each channel to ADPCM and puts the blocks of all channels after one header. Lengths and
 * the loop point are converted from samples to blocks before anything is written.
 */
#include "tools/lib/streamwriter.h"

#include <stdexcept>

#include "platform/spu/adpcm.h"
#include "tools/lib/bytes.h"
#include "tools/lib/vagwriter.h"

namespace tools {

std::vector<uint8_t> stream_file(const std::vector<std::vector<int16_t>> &channels, uint32_t rate,
                                 uint32_t loop_sample) {
  if (channels.empty() || channels.size() > 2 || (channels.size() == 2 && channels[0].size() != channels[1].size()))
    throw std::invalid_argument("a stream has one channel or two of the same length");
  size_t samples = channels[0].size();
  // Rounds up, so a partly filled last block counts; an empty channel counts as one.
  size_t blocks = samples ? (samples + plat::kAdpcmBlockSamples - 1) / plat::kAdpcmBlockSamples : 1;
  // Rounds down to the start of the block holding the sample.
  size_t loop_block = loop_sample / plat::kAdpcmBlockSamples;
  if (loop_block >= blocks) throw std::invalid_argument("the loop point lies past the stream's end");
  std::vector<uint8_t> out = {'Z', 'S', 'T', 'R'};
  put_le32(out, 1);
  put_le32(out, rate);
  put_le32(out, (uint32_t)channels.size());
  put_le32(out, (uint32_t)blocks);
  put_le32(out, (uint32_t)loop_block);
  put_le32(out, 0);
  put_le32(out, 0);
  AdpcmOptions o;
  o.end_flags = false;
  // Every channel is encoded with the same options, so both restart cleanly at the same block.
  o.fresh_blocks = {loop_block};
  for (const std::vector<int16_t> &ch : channels) {
    std::vector<uint8_t> data = adpcm_encode(ch.data(), ch.size(), o);
    out.insert(out.end(), data.begin(), data.end());
  }
  return out;
}

}  // namespace tools
