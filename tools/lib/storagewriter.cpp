/*
 * Packs storage items one after another into a byte vector; the length in front is known only
 * after packing, so the items are built first.
 */
#include "tools/lib/storagewriter.h"

#include "tools/lib/bytes.h"

namespace {
void pad4(std::vector<uint8_t> &out) {
  while (out.size() % 4) out.push_back(0);
}
}  // namespace

std::vector<uint8_t> storage_items(const std::vector<StorageItemData> &items) {
  std::vector<uint8_t> out;
  for (const StorageItemData &item : items) {
    out.insert(out.end(), item.key.begin(), item.key.end());
    out.push_back(0);
    // Padding counts the key's terminator: "abc" takes 4 bytes, "abcd" takes 8.
    pad4(out);
    tools::put_le32(out, (uint32_t)item.flags);
    tools::put_le32(out, (uint32_t)item.data.size());
    out.insert(out.end(), item.data.begin(), item.data.end());
    pad4(out);
  }
  return out;
}

ChunkWriter &storage_image(ChunkWriter &w, const std::vector<StorageItemData> &items) {
  std::vector<uint8_t> bytes = storage_items(items);
  return w.i32((int32_t)bytes.size()).raw(bytes.data(), bytes.size());
}
