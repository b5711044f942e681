// Resource handles and the seam to the resource cache.
#include "VK/vkres.h"

#include <cstring>

#include "VK/diag.h"
#include "VK/vkfile.h"

namespace {
int32_t NoFindEntry(int32_t, const char *, const char *) { return 0; }
int32_t NoUsed(int32_t) { return 0; }
void NoAddRef(int32_t) {}
int32_t NoRemoveRef(int32_t) { return 1; }
}  // namespace

const VKCacheSeam vkNoCacheSeam = {NoFindEntry, NoUsed, NoAddRef, NoRemoveRef};
VKCacheSeam vkCacheSeam = vkNoCacheSeam;

void VKCacheID::Change(int32_t i) {
  if (i != 0 && vkCacheSeam.Used(i)) vkCacheSeam.AddRef(i);
  if (id != 0) vkCacheSeam.RemoveRef(id);
  id = i;
}

void VKCacheID::Load(VKFile &file) {
  // Names and subnames are at most 256 bytes with their terminator.
  char name[257], subname[257];
  int32_t classId = 0;
  file.ReadResID(classId);
  memset(name, 0, sizeof name);
  memset(subname, 0, sizeof subname);
  file.ReadString(name, 256);
  file.ReadString(subname, 256);
  name[256] = subname[256] = 0;
  Change(0);
  if (classId == 0 || (!name[0] && !subname[0])) return;
  int32_t slot = vkCacheSeam.FindEntry(classId, name[0] ? name : nullptr, subname[0] ? subname : nullptr);
  if (slot == 0) VKDiag__errorS("Load error: %s\n", "Ref'd resource not found");
  Change(slot);
}
