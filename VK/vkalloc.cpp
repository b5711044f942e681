#include "VK/vkalloc.h"

constinit VKAllocator *vkAllocatorList = nullptr;

VKAllocator::VKAllocator() : m_pNext(vkAllocatorList) { vkAllocatorList = this; }

// A pool that goes away leaves the list, so the list never holds a dead pool.
VKAllocator::~VKAllocator() {
  for (VKAllocator **pp = &vkAllocatorList; *pp; pp = &(*pp)->m_pNext)
    if (*pp == this) {
      *pp = m_pNext;
      break;
    }
}

void VKAllocator__InitAll() {
  for (VKAllocator *a = vkAllocatorList; a; a = a->m_pNext) a->Init();
}

void VKAllocator__ExitAll() {
  for (VKAllocator *a = vkAllocatorList; a; a = a->m_pNext) a->Exit();
}
