/*
 * Hands out memory in two ways: the allocation functions and the float forms of new and delete
 * pass straight to the C and C++ heap, while VKHeap cuts blocks in sequence from one buffer. The
 * mode word is merely stored and handed back, and the size queries return constants. A VKHeap
 * either owns its buffer or borrows it, and the ownership bit decides whether Release frees it.
 */
#include "PS2/vkmem.h"

#include <cstdlib>
#include <new>

#include "VK/diag.h"

int VKMem::s_DynMode = 0;

alignas(16) char vkGlobalHeapMem[VK_GLOBAL_HEAP_SIZE];
// Usable from the start (main places it again over the same array).
constinit VKHeap vkGlobalHeap(vkGlobalHeapMem, VK_GLOBAL_HEAP_SIZE);

int VKMem::setDynMode(int mode) {
  int old = s_DynMode;
  s_DynMode = mode;
  return old;
}

int VKMem::getDynMode() { return s_DynMode; }
unsigned int VKMem::getFreeSize() { return kArenaFreeSize; }
unsigned int VKMem::getStaticAllocSize() { return kSizePlaceholder; }
unsigned int VKMem::getStaticFreeSize() { return kSizePlaceholder; }
unsigned int VKMem::getDynAllocSize() { return kSizePlaceholder; }
unsigned int VKMem::getDynFreeSize() { return kSizePlaceholder; }

void *mem__Allocate(size_t size) { return std::malloc(size); }
void mem__Free(void *p) { std::free(p); }
int mem__SetDynamicMode(int mode) { return VKMem::setDynMode(mode); }
void crt0__mem__Init() {}

void *operator new(size_t size, float) { return ::operator new(size); }
void *operator new[](size_t size, float) { return ::operator new[](size); }
void operator delete(void *p, float) noexcept { ::operator delete(p); }
void operator delete[](void *p, float) noexcept { ::operator delete[](p); }

VKHeap::VKHeap(unsigned int size) : p(new char[size]), p0(p), size0(size), flags(FLAG_OWNS) {}

VKHeap::VKHeap(void *buf, unsigned int size) : p(static_cast<char *>(buf)), p0(p), size0(size) {}

VKHeap::~VKHeap() { Release(); }

void VKHeap::Release() {
  // p0 is freed rather than p, which Alloc moves on. Clearing the bit makes a second Release, such
  // as the destructor's, do nothing.
  if (flags & FLAG_OWNS) delete[] p0;
  flags &= ~FLAG_OWNS;
}

void VKHeap::Place(void *buf, unsigned int size) {
  Release();
  flags = 0;
  p0 = p = static_cast<char *>(buf);
  size0 = size;
}

char *VKHeap::Alloc(unsigned int size, unsigned int rounding) {
  unsigned int used = (unsigned int)(p - p0);
  unsigned int left = size0 - used;
  if (!p0 || used > size0 || size > left)
    VKDiag__errorS("Heap overflow: %u bytes requested, %u bytes free.\n", size, used > size0 ? 0u : left);
  if (rounding < 1) rounding = 1;
  // The sum is taken in 64 bits so that a size near 4 GB cannot wrap. A size of 5 with rounding 8
  // gives 12 / 8 * 8 = 8; with 6 bytes left, p advances by those 6 instead.
  uint64_t rounded = ((uint64_t)size + rounding - 1) / rounding * rounding;
  char *r = p;
  p += rounded < left ? (unsigned int)rounded : left;
  return r;
}
