// Logical file names from level data: the name rules must never produce a
// path that leaves the disc folder or overruns the path buffer, whatever the
// name.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "PS2/discnames.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::string name(reinterpret_cast<const char *>(data), size);
  name = name.c_str();  // up to the first zero, as the program sees it
  char out[VK_FILENAME_MAX];
  int ok = VKSystem__ProcessFileName(out, name.c_str());
  size_t n = std::strlen(out);
  if (n >= sizeof out) __builtin_trap();
  if (ok) {
    if (std::strncmp(out, "cdrom:\\ROVEROZU\\", 16) != 0) __builtin_trap();
    if (!VKSystem__SafePath(out)) __builtin_trap();
  } else if (n != 0) {
    __builtin_trap();
  }
  return 0;
}
