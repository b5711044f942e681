// Sound bank files (".sab"), read by the console sound system at level start
// and, for music banks, by the sound and stream driver.
//
// Layout (integers 32-bit little-endian):
//   type                  1 byte: 1 music bank, anything else an effect bank
//   music bank only:      name count n, then n names of 50 bytes (zero-padded
//                         stream names; the stream of a name is the disc file
//                         "sfx/<name>", see streamwriter.h)
//   every bank:           object count m, then m object records of 33 bytes
//   effect bank only:     sample count k, then k times a length L and L bytes
//                         of one VAG file (vagwriter.h)
// Object record: volume, variance, loop, fxsend, falloff (1 byte each),
// e_freq (4 bytes, unaligned), e_depth, m_tidx, mode, datalen (1 byte each),
// data (20 bytes: indices into the bank's names or samples). Mode flags: 0x01
// normal effect, 0x02 stereo effect, 0x04 emitter effect, 0x08 music stream,
// 0x80 positional. A music object names its stream by data[0].
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "tools/lib/chunkwriter.h"

namespace tools {

struct SabObject {
  int8_t volume = 100;
  int8_t variance = 0;
  int8_t loop = 0;
  int8_t fxsend = 0;
  int8_t falloff = 0;
  int32_t e_freq = 0;
  int8_t e_depth = 0;
  int8_t m_tidx = 0;
  int8_t mode = 0x01;
  std::vector<int8_t> data;  // at most 20 entries; datalen is their number
};

constexpr size_t kSabNameBytes = 50;
constexpr size_t kSabObjectBytes = 33;

struct SabBank {
  uint8_t type = 0;                          // 1: music bank
  std::vector<std::string> names;            // music bank
  std::vector<SabObject> objects;
  std::vector<std::vector<uint8_t>> samples;  // effect bank: VAG files
};

// The file bytes; throws std::invalid_argument for a name longer than 50
// bytes or an object with more than 20 data entries.
std::vector<uint8_t> sab_file(const SabBank &bank);

// A music bank whose object i plays the stream named names[i].
SabBank music_bank(const std::vector<std::string> &names);

// The body of an effect resource ("GSFX", after the record's header, see
// resourcewriter.h): it names object `fx` of bank `bank`, the bank's index
// in the level world's bank list. The other fields are kept for other
// sound systems; the console plays the bank object as the bank describes it.
struct SfxBody {
  int32_t version = 19990413;
  int32_t bank = 0, fx = 0;
  int32_t priority = 0, freq = 0, volume = 0, pan = 0, filter = 0, variance = 0, loop = 0, mode = 0;
  std::vector<int32_t> fxsend;
};
void write_sfx(ChunkWriter &w, const SfxBody &b);

}  // namespace tools
