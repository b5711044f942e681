// The list of map kinds.
#include "VK/vkmap.h"

VKMap *VKMap::gMapList = nullptr;

VKMap::VKMap() : m_Next(gMapList) { gMapList = this; }

VKMap::~VKMap() {
  for (VKMap **p = &gMapList; *p; p = &(*p)->m_Next)
    if (*p == this) {
      *p = m_Next;
      break;
    }
}

VKMap *VKMap::GetMap(int32_t id) {
  for (VKMap *m = gMapList; m; m = m->m_Next)
    if (m->GetClassId() == id) return m;
  return nullptr;
}
