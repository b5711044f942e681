// Runs the tile map's readers over arbitrary bytes: the first byte chooses
// the load flags (bit 0: a merging load), whether a world-dimension chunk
// is read first (bit 1) and whether the body starts with a good version
// (bit 2; bit 3 picks the old one), so that the fuzzer reaches the grid and
// the lists at once; the rest is the body of a "Tile" chunk. Afterwards
// every block list is walked and a box cursor scans the whole grid, so that
// broken links or indices show. Fatal load errors end only the current
// input.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "VK/diag.h"
#include "VK/vkfile.h"
#include "VK/vktilemap.h"
#include "tools/lib/chunkwriter.h"
#include "tools/lib/levelchunks.h"

namespace {

struct LoadError {};
[[noreturn]] void ThrowLoadError(const char *) { throw LoadError{}; }

// Reads the chunk in w with the given load flags through reader.
template <class Reader>
void ReadChunk(const ChunkWriter &w, unsigned flags, Reader reader) {
  const std::vector<uint8_t> &bytes = w.bytes();
  VKMemFile file;
  char *buf = new char[bytes.size() ? bytes.size() : 1];
  if (!bytes.empty()) std::memcpy(buf, bytes.data(), bytes.size());
  file.SetBuffer(buf, (int)bytes.size());
  file.m_bFlags = flags;
  int32_t id = 0;
  if (file.ReadChunkID(id)) reader(file);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static bool ready = [] {
    VKAllocator__InitAll();
    VKDiag__fatalHook = ThrowLoadError;
    return true;
  }();
  (void)ready;
  if (size < 1) return 0;
  VKTileMap &map = GlobalTileMap;
  unsigned flags = data[0] & 1;
  try {
    if (data[0] & 2) {
      ChunkWriter w;
      levelchunks::world_dim(w, {0, 0, 0}, {10, 10, 10}, {4, 2, 4});
      ReadChunk(w, flags, [&](VKFile &f) { map.LoadWorldDim(f); });
    }
    ChunkWriter w;
    w.begin("Tile");
    if (data[0] & 4) w.i32(data[0] & 8 ? levelchunks::kTileMapOldVersion : levelchunks::kTileMapVersion);
    w.raw(data + 1, size - 1).end();
    ReadChunk(w, flags, [&](VKFile &f) { map.Load(f); });
  } catch (const LoadError &) {
  }
  int64_t blocks = map.BlockCount();
  volatile int32_t sum = 0;
  for (int64_t b = 0; b < blocks && b < (1 << 16); b++)
    for (const VKBlockEntry *e = map.FirstInBlock((int)b); e; e = e->pNext) sum = sum + e->id;
  TileBoxBlockCursor cursor(&map, &map.m_Extent, 0);
  cursor.Init();
  for (int b = cursor.First(), n = 0; b != -1 && n < (1 << 16); b = cursor.Next(), n++) sum = sum + b;
  map.Exit();
  map.m_ClustX = 0;
  return 0;
}
