// Static-storage images from arbitrary bytes (a restore reads them from a
// file): a bad image is refused, a loaded one can be scanned, backed up into
// and deleted from without leaving the buffer.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "VK/vkalloc.h"
#include "VK/vkfile.h"
#include "VK/vksstor.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  VKStaticStorage store(4096);
  VKMemFile file;
  char *buf = new char[size ? size : 1];
  if (size) std::memcpy(buf, data, size);
  file.SetBuffer(buf, (int)size);
  if (!store.Load(file)) {
    if (store.m_nEnd != 0) __builtin_trap();
    return 0;
  }
  VKStorageItem item;
  int32_t end = 0;
  std::vector<std::string> keys;
  while (store.GetNextItem(item)) {
    end = item.next;
    keys.push_back(item.key);
  }
  if (end != store.m_nEnd) __builtin_trap();
  int32_t value = 0x1234;
  for (const std::string &k : keys) {
    store.Backup(k.c_str(), 4, 4, &value);
    int32_t out = 0;
    store.Restore(k.c_str(), 4, &out, 4);
  }
  store.DeleteByFlags(4);
  item = VKStorageItem{};
  while (store.GetNextItem(item))
    if (item.flags & 4) __builtin_trap();
  return 0;
}
