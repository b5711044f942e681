// Writers of the top-level chunks of level files beside the trees, the
// class table and the resources: the general chunk "GNRL", the world
// dimensions "WDIM", the render properties "RSPR" and the game's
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

// "GNRL": version, one value the program does not use, no sub-chunks.
ChunkWriter &general(ChunkWriter &w, int32_t version = kGeneralVersion, int32_t unused = 0);
// "WDIM": version, grid origin, block size and blocks per axis.
ChunkWriter &world_dim(ChunkWriter &w, const std::array<float, 3> &origin, const std::array<float, 3> &block,
                       const std::array<int32_t, 3> &dims, int32_t version = kWorldDimVersion);
// "RSPR" with one "ARPS" record: version, the render system's class id (as
// its four characters, first in the high byte), an unused word, the screen
// width and height.
ChunkWriter &render_props(ChunkWriter &w, const char (&classId)[5], int32_t width, int32_t height,
                          int32_t version = kRenderPropsVersion);
// "LDSC": the stored size (by default the picture's), then the picture bytes.
constexpr int32_t kPictureSize = INT32_MIN;
ChunkWriter &loading_screen(ChunkWriter &w, const std::vector<uint8_t> &picture, int32_t storedSize = kPictureSize);

}  // namespace levelchunks
