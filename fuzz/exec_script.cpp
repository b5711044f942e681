// config.txt from arbitrary bytes: the exec script must parse any text into
// its heap without reading or writing outside it. A script that does not fit
// the heap is a fatal stop, which ends only the current input here.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "PS2/vkmem.h"
#include "VK/diag.h"
#include "VK/memfsys.h"
#include "VK/vkexec.h"
#include "VK/vkgame.h"

namespace {
struct Overflow {};
[[noreturn]] void Throw(const char *) { throw Overflow{}; }
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static bool ready = [] {
    VKDiag__fatalHook = Throw;
    // The program's game object reads config.txt through its file system.
    VKGame *game = vkpGame ? vkpGame : new VKGame;
    game->m_pFileSys = &memFileSys;
    return true;
  }();
  (void)ready;
  vkGlobalHeap.Place(vkGlobalHeapMem, VK_GLOBAL_HEAP_SIZE);
  vkExecScript.Init();
  MemFileItem item("config.txt", data, (unsigned int)size);
  try {
    vkExecScript.Process("config.txt");
  } catch (const Overflow &) {
  }
  if (memFileSys.m_bOpened) memFileSys.CloseFile(&memFileSys.m_file);
  for (int32_t i = 0; i < vkExecScript.GetNumLevels(); i++) {
    const char *name = vkExecScript.GetLevelName(i);
    const char *file = vkExecScript.GetLevelFileName(i);
    if (!name || !file || std::strlen(file) == 0) __builtin_trap();
    if (vkExecScript.FindLevelFileNameIndex(vkExecScript.GetHash(i)) > i) __builtin_trap();
  }
  return 0;
}
