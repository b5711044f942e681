// Writer of radar map resources ("GRMP"): the map-info block (the tile
// atlas geometry and, per map level, a grid of tile numbers) and the
// resource body that carries it in an "RMPI" chunk.
//
//   radarmap::Block b;
//   b.tgaw = b.tgah = 64; b.charw = b.charh = 16;       // a 4 x 4 atlas
//   b.levels.push_back({radarmap::kNoOffset, 0, 2, 2, {0, 1, 2, 3}});
//   ChunkWriter w;
//   radarmap::write_body(w, radarmap::block_bytes(b));
//
// Nothing is checked, so tests can also write bad blocks and versions.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "tools/lib/chunkwriter.h"

namespace radarmap {

constexpr int32_t kVersion = 0x1310A4E;  // 19991118
constexpr int32_t kNoOffset = 999999;    // a level offset taken from the map's properties

struct Level {
  int32_t offsx = kNoOffset, offsy = 0;
  int32_t w = 0, h = 0;         // cells per row, rows
  std::vector<int32_t> cells;   // row by row, tile numbers of the atlas
};

struct Block {
  int32_t dataoffs = 0;  // the base value of the cell references
  int32_t tgaw = 0, tgah = 0, charw = 0, charh = 0;
  std::vector<Level> levels;
};

// The block: dataoffs, the level count, tgaw, tgah, charw, charh, one
// 20-byte record per level (offsx, offsy, w, h, dataoffs + the byte offset
// of its cells), then the levels' cells in order.
std::vector<uint8_t> block_bytes(const Block &b);
// The block as little-endian words (the radar map's inline "mapinfo").
std::vector<int32_t> block_words(const std::vector<uint8_t> &block);
// The resource body: the version, then one "RMPI" chunk per block (byte
// count and bytes), the last one being the one that counts.
void write_body(ChunkWriter &w, const std::vector<std::vector<uint8_t>> &blocks, int32_t version = kVersion);
inline void write_body(ChunkWriter &w, const std::vector<uint8_t> &block, int32_t version = kVersion) {
  write_body(w, std::vector<std::vector<uint8_t>>{block}, version);
}

// The block of a level-source line (tools/lib/levelsource.h):
//   atlas W H tile W H [dataoffs N] level W H [offset X Y] cells C.. [level ..]..
// Throws std::runtime_error on a bad line.
Block parse(const std::vector<std::string> &words, size_t from);

}  // namespace radarmap
