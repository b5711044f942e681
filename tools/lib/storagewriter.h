// Images of the static storage, as the game's restore reads them: the
// length of the items in bytes (32-bit), then the items packed from offset
// 0, each the zero-terminated key padded to 4 bytes, the flags and the data
// size (32-bit each) and the data padded to 4 bytes.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "tools/lib/chunkwriter.h"

struct StorageItemData {
  std::string key;
  int32_t flags = 0;
  std::vector<uint8_t> data;
};

// The packed items.
std::vector<uint8_t> storage_items(const std::vector<StorageItemData> &items);
// The length and the packed items.
ChunkWriter &storage_image(ChunkWriter &w, const std::vector<StorageItemData> &items);
