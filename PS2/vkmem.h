// The memory interface: allocation through the C heap, the mode word, the
// bump heap VKHeap and the global heap.
#pragma once
#include <cstddef>
#include <cstdint>

class VKMem {
 public:
  // Records the allocation mode and returns the previous one. Allocation does
  // not depend on it.
  static int setDynMode(int mode);
  static int getDynMode();
  static void coldMark() {}
  static void coldRelease() {}
  static void mark() {}
  static void release() {}
  // Free memory in bytes: a fixed figure of the program's arena (the host's
  // heap is not probed).
  static unsigned int getFreeSize();
  static unsigned int getStaticAllocSize();
  static unsigned int getStaticFreeSize();
  static unsigned int getDynAllocSize();
  static unsigned int getDynFreeSize();

  static constexpr unsigned int kArenaFreeSize = 16u * 1024u * 1024u;
  static constexpr unsigned int kSizePlaceholder = 0x9999999u;

 private:
  static int s_DynMode;
};

void *mem__Allocate(size_t size);
void mem__Free(void *p);
int mem__SetDynamicMode(int mode);
void crt0__mem__Init();

// new and new[] with an extra float argument (the float is ignored); the
// memory comes from the C heap like every other allocation and is released
// with the ordinary delete.
void *operator new(size_t size, float);
void *operator new[](size_t size, float);
void operator delete(void *p, float) noexcept;
void operator delete[](void *p, float) noexcept;

// A bump heap over one buffer. Allocations are rounded up to 8 bytes so that
// every block is aligned for pointers and doubles; nothing is freed
// individually, the heap is emptied by rewinding p to p0.
class VKHeap {
 public:
  static constexpr unsigned int kRounding = 8;
  enum { FLAG_OWNS = 1 };

  char *p = nullptr;        // next free byte
  char *p0 = nullptr;       // start of the buffer
  unsigned int size0 = 0;   // buffer size
  int flags = 0;            // bit 0: the heap owns the buffer

  VKHeap() = default;
  // A heap that owns a new buffer of `size` bytes.
  explicit VKHeap(unsigned int size);
  // A heap over a borrowed buffer.
  VKHeap(void *buf, unsigned int size);
  constexpr VKHeap(char *buf, unsigned int size) : p(buf), p0(buf), size0(size), flags(0) {}
  ~VKHeap();
  VKHeap(const VKHeap &) = delete;
  VKHeap &operator=(const VKHeap &) = delete;

  // Frees the buffer when it is owned, then places the heap over `buf`
  // (borrowed) and empties it.
  void Place(void *buf, unsigned int size);
  // Frees the buffer when it is owned and clears the ownership bit.
  void Release();
  void Rewind() { p = p0; }

  // Returns p and advances it by the size rounded up to `rounding` bytes (8
  // unless a user of the heap keeps a finer grain, such as the exec script's
  // 4) when the unrounded size fits in what remains (the rounding never
  // passes the end of the buffer). A request that does not fit is a fatal
  // error.
  char *Alloc(unsigned int size, unsigned int rounding = kRounding);
};

// The global heap. main places it over vkGlobalHeapMem (196,608 bytes, not
// owned by the heap); the exec script's level list and the render system's
// text heap take their blocks from it.
constexpr unsigned int VK_GLOBAL_HEAP_SIZE = 0x30000;
extern char vkGlobalHeapMem[VK_GLOBAL_HEAP_SIZE];
extern VKHeap vkGlobalHeap;
