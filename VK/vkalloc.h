// Fixed object pools. Every pool is a VKAllocator; constructing one pushes it
// at the head of vkAllocatorList, so the pools defined at namespace scope
// register themselves during static initialisation. Start-up calls Init on
// all of them (head first) before anything is allocated, shut-down calls
// Exit on all of them.
#pragma once

class VKAllocator {
 public:
  VKAllocator *m_pNext;

  VKAllocator();
  virtual ~VKAllocator();
  VKAllocator(const VKAllocator &) = delete;
  VKAllocator &operator=(const VKAllocator &) = delete;

  virtual void Init() {}
  virtual void Exit() {}
};

// Head of the list of all pools (null when there is none); set before any
// dynamic initialisation runs.
extern constinit VKAllocator *vkAllocatorList;

void VKAllocator__InitAll();
void VKAllocator__ExitAll();
