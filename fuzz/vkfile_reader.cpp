// Runs the chunked file reader over arbitrary bytes: the header, then a
// recursive walk of the chunks with typed reads and strings chosen by each
// chunk's id. Fatal load errors end only the current input.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "VK/diag.h"
#include "VK/vkfile.h"
#include "fuzz/fuzzload.h"

namespace {

void walk(VKFile &f, int depth) {
  int id;
  while (f.ReadChunkID(id)) {
    uint32_t sel = (uint32_t)id ^ ((uint32_t)id >> 8) ^ ((uint32_t)depth << 3);
    char buf[64];
    int i;
    float x, y, z;
    VKVect v[2];
    VKColorRGB col[2];
    VKTexPos uv[2];
    switch (sel % 12) {
      case 0: f.ReadInt(i); break;
      case 1: f.ReadReal(x); f.ReadResID(i); break;
      case 2: f.ReadString(buf, (int)sizeof buf - 1); break;
      case 3: delete[] f.ReadString(); break;
      case 4: f.ReadColor(col, 2, (int)(sel & 16)); break;
      case 5: f.ReadVertPos(v, 2); f.ReadNormVect(v, 1); break;
      case 6: f.ReadVector(x, y, z); f.ReadTexPos(uv, 2); break;
      case 7: {
        short s[3];
        char c;
        f.ReadShortVect(s, 3);
        f.ReadChar(c);
        break;
      }
      case 8: {
        int64_t l;
        unsigned short us;
        f >> l >> us;
        break;
      }
      case 9: f.SkipChunk(); continue;
      case 10: f.ReadUnknownChunks(); continue;
      default: f.ReadMemBuffer(buf, (int)(sel >> 4) % 48); break;
    }
    walk(f, depth + 1);
  }
}

// Reads one file image; a fatal load error ends only this read.
void read_image(const uint8_t *data, size_t size, const char *prefix) {
  size_t plen = std::strlen(prefix);
  try {
    VKMemFile file;
    char *buf = new char[plen + size + 1];
    std::memcpy(buf, prefix, plen);
    if (size) std::memcpy(buf + plen, data, size);
    file.SetBuffer(buf, (int)(plen + size));
    int kind, version;
    if (file.ReadHeader(kind, version)) walk(file, 0);
  } catch (const LoadError &) {
  }
}

}  // namespace

// The bytes are read as a whole file, and once more behind a good header so
// that the chunk walk is reached without the fuzzer having to find one.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static bool ready = [] {
    VKAllocator__InitAll();
    VKDiag__fatalHook = ThrowLoadError;
    return true;
  }();
  (void)ready;
  read_image(data, size, "");
  read_image(data, size, "VKED BINARY FORMAT, VERSION 2.1.12.1.\r\n\r\n");
  // With no file open, the chunk records must all be back in the pool.
  VKChunkInfo *probe = aVKChunkInfoAllocator.Alloc();
  if (!probe) __builtin_trap();
  aVKChunkInfoAllocator.Free(probe);
  return 0;
}
