// What the fuzz targets share: fatal load errors become an exception that
// ends only the current input (install ThrowLoadError as the fatal hook),
// and resource records are read from a byte buffer into the cache.
#pragma once
#include <cstdint>
#include <cstring>
#include <vector>

#include "VK/vkfile.h"
#include "VK/vkres.h"

struct LoadError {};
[[noreturn]] inline void ThrowLoadError(const char *) { throw LoadError{}; }

// Hands `mem` a copy of `bytes` (the memory file owns and frees it).
inline void Read(VKMemFile &mem, const std::vector<uint8_t> &bytes) {
  char *buf = new char[bytes.size() ? bytes.size() : 1];
  if (!bytes.empty()) std::memcpy(buf, bytes.data(), bytes.size());
  mem.SetBuffer(buf, (int)bytes.size());
}

// Reads the resource records of `bytes` (a chunk of records) into the cache.
inline void LoadResources(const std::vector<uint8_t> &bytes) {
  VKMemFile mem;
  Read(mem, bytes);
  int32_t id = 0;
  if (mem.ReadChunkID(id)) vkCache->LoadResources(mem);
}
