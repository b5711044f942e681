// Stream files: the music and ambient streams that the sound and stream
// driver plays from the disc ("sfx/<name>", the name coming from the
// level's music bank, see sabwriter.h).
//
// Layout (integers 32-bit little-endian):
//   0   "ZSTR"
//   4   version: 1
//   8   sample rate in Hz (1..192000); the voices play at
//       rate * 4096 / 48000 (at most 0x3FFF)
//   12  channels: 1 (mono) or 2 (left, right)
//   16  blocks per channel (at least 1)
//   20  loop block (below the block count): where playback goes on after
//       the last block; streams repeat for ever
//   24  0
//   28  0
//   32  channel 0's blocks, then channel 1's: 16-byte ADPCM blocks
//       (platform/spu/adpcm.h). Their flag bytes are not used: the driver
//       sets its own as it copies blocks into its sound-memory buffers.
// The file may be longer; it must hold every block.
#pragma once
#include <cstdint>
#include <vector>

namespace tools {

// Encodes 1 or 2 channels of equal length (throws std::invalid_argument
// otherwise). The block holding `loop_sample` is the loop block; it is coded
// with filter 0 so that the jump back to it decodes cleanly.
std::vector<uint8_t> stream_file(const std::vector<std::vector<int16_t>> &channels, uint32_t rate,
                                 uint32_t loop_sample = 0);

}  // namespace tools
