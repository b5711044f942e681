/*
 * Supplies fallback link functions, which look up the list head on each call.
 */
#include "VK/vkgamelink.h"

#include "VK/vkfsys.h"

namespace {
VKFileSystem *FirstFileSystem() { return vkFileSystemList; }
int32_t FirstLanguage() { return 0; }
}  // namespace

const VKGameLink vkDefaultGameLink = {FirstFileSystem, FirstLanguage};
VKGameLink vkGameLink = vkDefaultGameLink;
