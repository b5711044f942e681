/*
 * Exercises a bump allocator that works over one block, and the small memory interface beside it.
 * A heap hands out memory by moving p from p0 towards the end in steps rounded to 8 bytes, and
 * takes it back as a whole through Rewind or Release. FLAG_OWNS separates a heap that allocated
 * its own block from one placed in memory another heap handed out. The last test changes the
 * global dynamic mode, so it first puts that into a known state.
 */
#include "PS2/vkmem.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "support/debug_exit.h"

namespace {
namespace vkmem_test {

TEST(VKHeap, SixteenBytesServeFiveAndEightAndNothingMore) {
  alignas(8) char buf[16];
  VKHeap h(buf, sizeof buf);
  // Five bytes move p to 8, not 5, which is why the next request for 8 ends exactly at 16.
  char *a = static_cast<char *>(h.Alloc(5));
  char *b = static_cast<char *>(h.Alloc(8));
  EXPECT_EQ(a, buf);
  EXPECT_EQ(b, buf + 8);
  EXPECT_EQ(h.p, buf + 16);
  EXPECT_EQ(h.Alloc(0), buf + 16);  // an empty request still fits
  EXPECT_DEBUG_EXIT(h.Alloc(1), 1, "Heap overflow: 1 bytes requested, 0 bytes free.");
}

TEST(VKHeap, BlocksStayAlignedAndRoundingNeverPassesTheEnd) {
  struct Case {
    unsigned size0;
    std::vector<unsigned> sizes;
    std::vector<unsigned> offsets;  // of each block
    unsigned end;                   // p - p0 afterwards
  } cases[] = {
      {64, {1, 3, 8, 9}, {0, 8, 16, 24}, 40},
      {32, {16, 16}, {0, 16}, 32},
      {14, {5, 6}, {0, 8}, 14},  // 6 fits the 6 bytes left; p stops at the end
      {4096, {4096}, {0}, 4096},
  };
  // In the first case 1, 3 and 8 bytes take 8 each, and the 9 bytes at offset 24 end at 33,
  // rounded up to 40.
  for (const Case &c : cases) {
    VKHeap h(c.size0);
    EXPECT_EQ(h.flags & VKHeap::FLAG_OWNS, VKHeap::FLAG_OWNS);
    for (size_t i = 0; i < c.sizes.size(); i++) {
      char *blk = static_cast<char *>(h.Alloc(c.sizes[i]));
      EXPECT_EQ((unsigned)(blk - h.p0), c.offsets[i]) << c.size0 << " #" << i;
      EXPECT_EQ(reinterpret_cast<uintptr_t>(blk) % 8, 0u);
    }
    EXPECT_EQ((unsigned)(h.p - h.p0), c.end) << c.size0;
    h.Rewind();
    EXPECT_EQ(h.p, h.p0);
  }
}

TEST(VKHeap, BorrowedBlocksFromAnotherHeapAndRelease) {
  VKHeap global(256);
  VKHeap script;
  // The block stays the property of global, so script must not be used once global has released
  // it.
  script.Place(global.Alloc(64), 64);
  EXPECT_EQ(script.flags, 0);
  EXPECT_EQ(script.p0, global.p0);
  EXPECT_EQ(script.Alloc(10), global.p0);
  EXPECT_EQ((unsigned)(global.p - global.p0), 64u);

  // Placing an owning heap frees its buffer first (checked by the sanitizer run).
  VKHeap owner(128);
  owner.Place(global.Alloc(32), 32);
  EXPECT_EQ(owner.flags, 0);
  EXPECT_EQ(owner.p0, global.p0 + 64);
  global.Release();
  EXPECT_EQ(global.flags, 0);
  global.Release();  // a second release does nothing
}

TEST(VKHeap, AHeapWithoutBufferHasNoRoom) {
  VKHeap h;
  EXPECT_DEBUG_EXIT(h.Alloc(4), 1, "Heap overflow: 4 bytes requested, 0 bytes free.");
}

TEST(VKMem, ModeFiguresAndCHeapAllocation) {
  VKMem::setDynMode(0);  // as the program starts (a level started earlier leaves 1)
  EXPECT_EQ(VKMem::setDynMode(1), 0);
  EXPECT_EQ(mem__SetDynamicMode(0), 1);
  EXPECT_EQ(VKMem::getDynMode(), 0);
  VKMem::coldMark();
  VKMem::mark();
  VKMem::release();
  VKMem::coldRelease();
  crt0__mem__Init();
  EXPECT_EQ(VKMem::getFreeSize(), 16u * 1024 * 1024);
  for (unsigned v : {VKMem::getStaticAllocSize(), VKMem::getStaticFreeSize(), VKMem::getDynAllocSize(),
                     VKMem::getDynFreeSize()})
    EXPECT_EQ(v, 0x9999999u);
  void *p = mem__Allocate(100);
  ASSERT_NE(p, nullptr);
  mem__Free(p);
  // The float is an extra argument to an overloaded operator new, yet plain delete ends the
  // object, so the two must agree on the storage.
  int *one = new (1.5f) int(7);
  EXPECT_EQ(*one, 7);
  delete one;
  double *arr = new (0.0f) double[4];
  arr[3] = 1.0;
  delete[] arr;
}

}  // namespace vkmem_test
}  // namespace
