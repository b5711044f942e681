// The two disc formats the sound and stream driver reads itself: the music
// bank (".sab" whose type byte is 1) and stream files. Both are written by
// the writers in tools/lib (sabwriter.h, streamwriter.h, which document the
// layouts). Both readers check every count against the bytes there are.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace plat {

// What the driver needs of a music bank: the stream names and, for each
// sound object, the name entry its stream is (the object's first data
// index; -1 when it has none or it lies outside the names).
struct MusicBank {
  std::vector<std::string> names;
  std::vector<int> object_entry;
  // "sfx/<name>" (lower case) of the object's stream, "" when there is none
  // or the name is not a safe disc path.
  std::string stream_path(uint32_t object) const;
};

// Fills `bank` from a bank file; false (and an empty bank) when the file is
// not a music bank or is cut short.
bool parse_music_bank(const uint8_t *data, size_t size, MusicBank &bank);

constexpr uint32_t kStreamHeaderBytes = 32;
constexpr uint32_t kStreamVersion = 1;
constexpr uint32_t kStreamMaxRate = 192000;

struct StreamHeader {
  uint32_t rate = 0;        // samples per second
  uint32_t channels = 0;    // 1 or 2
  uint32_t blocks = 0;      // ADPCM blocks per channel
  uint32_t loop_block = 0;  // where playback goes on after the last block
  // File offset of block `block` of channel `channel`.
  uint64_t block_offset(uint32_t channel, uint32_t block) const {
    return kStreamHeaderBytes + ((uint64_t)channel * blocks + block) * 16;
  }
};

// Checks the 32-byte header of a stream file of `file_size` bytes.
bool parse_stream_header(const uint8_t *data, size_t size, uint64_t file_size, StreamHeader &h);

}  // namespace plat
