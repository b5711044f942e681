// Writers of the top-level chunks of level files beside the trees, the
// class table and the resources: the general chunk "GNRL", the world
// dimensions "WDIM", the tile map "Tile", the render properties "RSPR" and the game's
// loading-screen chunk "LDSC". Every writer takes the values to store, so
// tests can also write bad versions and sizes.
#pragma once
#include <array>
#include <climits>
#include <cstdint>
#include <vector>

#include "tools/lib/chunkwriter.h"

namespace levelchunks {

constexpr int32_t kGeneralVersion = 19980331;
constexpr int32_t kWorldDimVersion = 19980304;
constexpr int32_t kRenderPropsVersion = 19981016;
constexpr int32_t kTileMapVersion = 19990429;
constexpr int32_t kTileMapOldVersion = 19990106;  // carries no entry count

// "GNRL": version, one value the program does not use, no sub-chunks.
ChunkWriter &general(ChunkWriter &w, int32_t version = kGeneralVersion, int32_t unused = 0);
// "WDIM": version, grid origin, block size and blocks per axis.
ChunkWriter &world_dim(ChunkWriter &w, const std::array<float, 3> &origin, const std::array<float, 3> &block,
                       const std::array<int32_t, 3> &dims, int32_t version = kWorldDimVersion);
// "Tile", the tile map's chunk: version, grid origin, block size, blocks per
// axis, the entry count (not in the old version), then one list of template
// ids per block, each ended by 0, for x, within it y, within it z. lists[i]
// is the list of the i-th block in that order (x * DY * DZ + y * DZ + z);
// missing lists are empty. Lists are written as they are, so tests can also
// give more or fewer than the grid has (extra lists are written after the
// grid's).
ChunkWriter &tile_map(ChunkWriter &w, const std::array<float, 3> &origin, const std::array<float, 3> &block,
                      const std::array<int32_t, 3> &dims, const std::vector<std::vector<int32_t>> &lists,
                      int32_t entries, int32_t version = kTileMapVersion);
// "RSPR" with one "ARPS" record: version, the render system's class id (as
// its four characters, first in the high byte), an unused word, the screen
// width and height.
ChunkWriter &render_props(ChunkWriter &w, const char (&classId)[5], int32_t width, int32_t height,
                          int32_t version = kRenderPropsVersion);
// "LDSC": the stored size (by default the picture's), then the picture bytes.
constexpr int32_t kPictureSize = INT32_MIN;
ChunkWriter &loading_screen(ChunkWriter &w, const std::vector<uint8_t> &picture, int32_t storedSize = kPictureSize);

}  // namespace levelchunks
