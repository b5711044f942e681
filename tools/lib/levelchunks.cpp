/*
 * Each function appends one complete chunk to the caller's ChunkWriter and returns that writer, so
 * calls can be chained. Values are stored without range checks; the level compiler limits grid and
 * picture sizes before it calls.
 */
#include "tools/lib/levelchunks.h"

#include <algorithm>

namespace levelchunks {

ChunkWriter &general(ChunkWriter &w, int32_t version, int32_t unused) {
  return w.begin("GNRL").i32(version).i32(unused).end();
}

ChunkWriter &world_dim(ChunkWriter &w, const std::array<float, 3> &origin, const std::array<float, 3> &block,
                       const std::array<int32_t, 3> &dims, int32_t version) {
  w.begin("WDIM").i32(version);
  for (float v : origin) w.real(v);
  for (float v : block) w.real(v);
  for (int32_t v : dims) w.i32(v);
  return w.end();
}

// A dimension below 1 counts as 1 in the block product. With dims 2, 1, 2 and the single list {5,
// 7}, the ids stored are 5 7 0 0 0 0: one list, then three empty ones.
ChunkWriter &tile_map(ChunkWriter &w, const std::array<float, 3> &origin, const std::array<float, 3> &block,
                      const std::array<int32_t, 3> &dims, const std::vector<std::vector<int32_t>> &lists,
                      int32_t entries, int32_t version) {
  w.begin("Tile").i32(version);
  for (float v : origin) w.real(v);
  for (float v : block) w.real(v);
  for (int32_t v : dims) w.i32(v);
  if (version != kTileMapOldVersion) w.i32(entries);
  int64_t blocks = 1;
  for (int32_t d : dims) blocks *= d > 0 ? d : 1;
  size_t n = std::max<size_t>((size_t)blocks, lists.size());
  for (size_t i = 0; i < n; i++) {
    if (i < lists.size())
      for (int32_t id : lists[i]) w.i32(id);
    w.i32(0);
  }
  return w.end();
}

// The uint8_t casts stop a negative char from sign-extending over the higher bytes; "ABCD" packs
// to 0x41424344.
ChunkWriter &render_props(ChunkWriter &w, const char (&classId)[5], int32_t width, int32_t height, int32_t version) {
  uint32_t id = (uint32_t)(uint8_t)classId[0] << 24 | (uint32_t)(uint8_t)classId[1] << 16 |
                (uint32_t)(uint8_t)classId[2] << 8 | (uint32_t)(uint8_t)classId[3];
  w.begin("RSPR").begin("ARPS").i32(version).u32(id).i32(0).i32(width).i32(height).end();
  return w.end();
}

// Only the size word follows storedSize; the whole picture is written regardless. INT32_MIN marks
// the default, so 0 and -1 remain storable sizes.
ChunkWriter &loading_screen(ChunkWriter &w, const std::vector<uint8_t> &picture, int32_t storedSize) {
  w.begin("LDSC").i32(storedSize == kPictureSize ? (int32_t)picture.size() : storedSize);
  if (!picture.empty()) w.raw(picture.data(), picture.size());
  return w.end();
}

}  // namespace levelchunks
