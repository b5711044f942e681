// Writer of radar map resources.
#include "tools/lib/radarmapwriter.h"

#include <stdexcept>

#include "platform/io/hostfile.h"

namespace radarmap {

namespace {
// Shifts the unsigned form, lowest byte first: 300 (0x12C) becomes 2C 01 00 00, and -1 becomes
// four FF bytes.
void Put(std::vector<uint8_t> &out, int32_t v) {
  const uint32_t u = (uint32_t)v;
  for (int i = 0; i < 4; i++) out.push_back((uint8_t)(u >> (8 * i)));
}
// Base 0 lets the words be decimal, hexadecimal with 0x or octal with a leading 0.
int32_t Number(const std::vector<std::string> &w, size_t i) {
  if (i >= w.size()) throw std::runtime_error("a radar map line ends too early");
  try {
    size_t used = 0;
    long long v = std::stoll(w[i], &used, 0);
    // stoll stops quietly at the first odd character, so "12x" would pass as 12 without this test.
    // The exception is a logic_error like stoll's own, so the catch below turns them all into one
    // message.
    if (used != w[i].size()) throw std::invalid_argument(w[i]);
    return (int32_t)v;
  } catch (const std::logic_error &) {
    throw std::runtime_error("'" + plat::printable(w[i], plat::kEchoMost) + "' is not a number");
  }
}
}  // namespace

std::vector<uint8_t> block_bytes(const Block &b) {
  std::vector<uint8_t> out;
  Put(out, b.dataoffs);
  Put(out, (int32_t)b.levels.size());
  Put(out, b.tgaw);
  Put(out, b.tgah);
  Put(out, b.charw);
  Put(out, b.charh);
  // Six header words take 24 bytes and each level record 20. With two levels the cells start at
  // 64, and if the first level has 4 cells, the second level's start at 80.
  int32_t at = 24 + 20 * (int32_t)b.levels.size();
  for (const Level &l : b.levels) {
    Put(out, l.offsx);
    Put(out, l.offsy);
    Put(out, l.w);
    Put(out, l.h);
    Put(out, b.dataoffs + at);
    at += 4 * (int32_t)l.cells.size();
  }
  // The cells must follow in the same level order as the records, or the offsets written above
  // point at the wrong level.
  for (const Level &l : b.levels)
    for (int32_t c : l.cells) Put(out, c);
  return out;
}

std::vector<int32_t> block_words(const std::vector<uint8_t> &block) {
  std::vector<int32_t> out;
  // One to three bytes left over at the end make no word and are dropped.
  for (size_t i = 0; i + 4 <= block.size(); i += 4)
    out.push_back((int32_t)((uint32_t)block[i] | (uint32_t)block[i + 1] << 8 | (uint32_t)block[i + 2] << 16 |
                            (uint32_t)block[i + 3] << 24));
  return out;
}

void write_body(ChunkWriter &w, const std::vector<std::vector<uint8_t>> &blocks, int32_t version) {
  w.i32(version);
  for (const std::vector<uint8_t> &b : blocks) {
    // The byte count is written inside the chunk, before the bytes, so an empty block still gives
    // a chunk holding the count 0.
    w.begin("RMPI").i32((int32_t)b.size());
    if (!b.empty()) w.raw(b.data(), b.size());
    w.end();
  }
}

Block parse(const std::vector<std::string> &w, size_t i) {
  Block b;
  bool atlas = false, tile = false;
  while (i < w.size()) {
    const std::string &k = w[i];
    if (k == "atlas") {
      b.tgaw = Number(w, i + 1);
      b.tgah = Number(w, i + 2);
      atlas = true;
      i += 3;
    } else if (k == "tile") {
      b.charw = Number(w, i + 1);
      b.charh = Number(w, i + 2);
      tile = true;
      i += 3;
    } else if (k == "dataoffs") {
      b.dataoffs = Number(w, i + 1);
      i += 2;
    } else if (k == "level") {
      Level l;
      l.w = Number(w, i + 1);
      l.h = Number(w, i + 2);
      b.levels.push_back(l);
      i += 3;
    } else if (k == "offset") {
      if (b.levels.empty()) throw std::runtime_error("'offset' belongs to a 'level'");
      b.levels.back().offsx = Number(w, i + 1);
      b.levels.back().offsy = Number(w, i + 2);
      i += 3;
    } else if (k == "cells") {
      if (b.levels.empty()) throw std::runtime_error("'cells' belong to a 'level'");
      // Cells run up to the next "level" or the end of the line. Any other word among them goes to
      // Number and throws, so a level's "offset" must stand before its "cells".
      for (i++; i < w.size() && w[i] != "level"; i++) b.levels.back().cells.push_back(Number(w, i));
    } else {
      throw std::runtime_error("unknown word '" + plat::printable(k, plat::kEchoMost) + "' in a radar map");
    }
  }
  if (!atlas || !tile || b.levels.empty()) throw std::runtime_error("a radar map needs 'atlas', 'tile' and a 'level'");
  // The product is taken in 64 bits so that large sizes cannot overflow. A level of 3 x 2 must
  // list 6 cells.
  for (const Level &l : b.levels)
    if ((int64_t)l.w * l.h != (int64_t)l.cells.size())
      throw std::runtime_error("a radar map level of " + std::to_string(l.w) + "x" + std::to_string(l.h) + " lists " +
                               std::to_string(l.cells.size()) + " cells");
  return b;
}

}  // namespace radarmap
