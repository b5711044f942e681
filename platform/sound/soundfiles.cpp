/*
 * Reads music banks and stream headers from raw bytes and turns object numbers into stream paths.
 * Both parsers build a local result and hand it over only when every check has passed, so the
 * driver does not see a partly filled one.
 */
#include "platform/sound/soundfiles.h"

#include <cstring>

#include "platform/sound/sounddisc.h"

namespace plat {
namespace {

constexpr size_t kNameBytes = 50;
constexpr size_t kObjectBytes = 33;
constexpr size_t kObjectDatalen = 12;
constexpr size_t kObjectData = 13;

uint32_t le32(const uint8_t *p) { return p[0] | (p[1] << 8) | (p[2] << 16) | ((uint32_t)p[3] << 24); }

}  // namespace

std::string MusicBank::stream_path(uint32_t object) const {
  if (object >= object_entry.size()) return "";
  int e = object_entry[object];
  if (e < 0) return "";
  const std::string &name = names[(size_t)e];
  if (name.empty()) return "";
  std::string p = disc_path("sfx/" + name);
  // The name must stay one file inside sfx/.
  if (p.rfind("sfx/", 0) != 0 || p.size() <= 4) return "";
  return p;
}

bool parse_music_bank(const uint8_t *data, size_t size, MusicBank &bank) {
  bank = MusicBank();
  if (size < 5 || data[0] != 1) return false;
  size_t pos = 1;
  uint32_t n = le32(data + pos);
  pos += 4;
  // Dividing the bytes left avoids an overflowing product: 120 bytes allow at most 2 names of 50.
  if (n > (size - pos) / kNameBytes) return false;
  MusicBank b;
  for (uint32_t i = 0; i < n; i++, pos += kNameBytes) {
    const char *s = (const char *)data + pos;
    // A name that fills all 50 bytes has no terminator, so the length is bounded.
    b.names.emplace_back(s, strnlen(s, kNameBytes));
  }
  if (size - pos < 4) return false;
  uint32_t m = le32(data + pos);
  pos += 4;
  if (m > (size - pos) / kObjectBytes) return false;
  for (uint32_t i = 0; i < m; i++, pos += kObjectBytes) {
    // Both bytes are signed, so 0xFF reads as -1 and gives the object no stream.
    int8_t datalen = (int8_t)data[pos + kObjectDatalen];
    int8_t first = (int8_t)data[pos + kObjectData];
    b.object_entry.push_back(datalen >= 1 && first >= 0 && (uint32_t)first < n ? first : -1);
  }
  bank = std::move(b);
  return true;
}

bool parse_stream_header(const uint8_t *data, size_t size, uint64_t file_size, StreamHeader &h) {
  if (size < kStreamHeaderBytes || std::memcmp(data, "ZSTR", 4) != 0) return false;
  if (le32(data + 4) != kStreamVersion) return false;
  StreamHeader r;
  r.rate = le32(data + 8);
  r.channels = le32(data + 12);
  r.blocks = le32(data + 16);
  r.loop_block = le32(data + 20);
  if (r.rate == 0 || r.rate > kStreamMaxRate) return false;
  if (r.channels < 1 || r.channels > 2) return false;
  if (r.blocks == 0 || r.loop_block >= r.blocks) return false;
  // Channel number `channels` would start right after the last block, so its offset is the size
  // needed: 2 channels of 100 blocks take 32 + 200 * 16 = 3232 bytes.
  if (file_size < r.block_offset(r.channels, 0)) return false;
  h = r;
  return true;
}

}  // namespace plat
