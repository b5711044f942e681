// What the engine's readers take from the game object: the file system the
// game opens files through and the game's language index. The game object
// installs its own functions once it holds both; until then the first
// registered file system and language 0 are used.
#pragma once
#include <cstdint>

class VKFileSystem;

struct VKGameLink {
  VKFileSystem *(*FileSystem)();
  int32_t (*Language)();
};

extern VKGameLink vkGameLink;
// The stand-in described above.
extern const VKGameLink vkDefaultGameLink;
