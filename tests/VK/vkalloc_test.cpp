#include "VK/vkalloc.h"

#include <gtest/gtest.h>

#include <string>

#include "VK/vkfile.h"

namespace {
namespace vkalloc_test {

namespace {

std::string g_calls;

struct Pool : VKAllocator {
  char name;
  explicit Pool(char n) : name(n) {}
  void Init() override { g_calls += std::string("I") + name; }
  void Exit() override { g_calls += std::string("E") + name; }
};

}  // namespace

TEST(VKAllocator, PoolsJoinAtTheHeadAreWalkedHeadFirstAndLeaveWhenDestroyed) {
  VKAllocator *before = vkAllocatorList;
  ASSERT_NE(before, nullptr) << "the chunk-record pool registers itself statically";
  {
    Pool a('a');
    Pool b('b');
    EXPECT_EQ(vkAllocatorList, &b);
    EXPECT_EQ(b.m_pNext, &a);
    EXPECT_EQ(a.m_pNext, before);
    g_calls.clear();
    VKAllocator__InitAll();
    EXPECT_EQ(g_calls, "IbIa");
    EXPECT_TRUE(aVKChunkInfoAllocator.IsLive());
    {
      Pool c('c');
    }
    EXPECT_EQ(vkAllocatorList, &b);
    g_calls.clear();
    VKAllocator__ExitAll();
    EXPECT_EQ(g_calls, "EbEa");
    EXPECT_FALSE(aVKChunkInfoAllocator.IsLive());
  }
  EXPECT_EQ(vkAllocatorList, before);
}

}  // namespace vkalloc_test
}  // namespace
