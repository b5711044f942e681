// The bump model: its colour table and light word from activation, the
// random walk of the word's lowest byte (one or two draws a draw, within
// 0 .. 64, a run ending at once at a bound), the render setting kept.
#include "GAME/fx/jqbump.h"

#include <gtest/gtest.h>

#include "GAME/effecttest.h"
#include "VK/vkgame.h"

namespace {
namespace jqbump_test {

using BumpModelAct = Effects;

TEST_F(BumpModelAct, TheLightWordWandersWithinItsBounds) {
  auto *bump = Add(new JQBumpModel, nullptr, 0, 0, 10);
  bump->SetMesh(GridMesh(2));
  bump->m_RenderSetting = 0x280062;
  bump->OnActivate();
  ASSERT_EQ(bump->backclist.size(), 9u);
  EXPECT_EQ(bump->backclist[4].r, 64);
  EXPECT_EQ(bump->backclist[4].b, 64);
  EXPECT_EQ((int32_t)bump->m_RenderSetting, 0x080062);
  EXPECT_EQ(bump->bumplightdir, 0x1003D606u);
  // The first draw starts a run (two draws) downwards from 6.
  __vkrnd = 9;
  VKMatrix m;
  m.MakeIdentity();
  bump->Render(m);
  EXPECT_EQ(__vkrnd, RandomAfter(9, 2));
  EXPECT_EQ(bump->dir, -1);
  const float frac = (float)((RandomAfter(9, 2) >> 16) & 0x7FFF) / 32768.0f;
  EXPECT_EQ(bump->bumplightdir & 0xFFu, 6u - (uint32_t)((int)(frac * 3.0f) + 3));
  int bounded = 0, lowSeen = 0, highSeen = 0;
  for (int i = 0; i < 2000; i++) {
    const int32_t before = bump->step;
    const uint32_t x = __vkrnd;
    bump->m_RenderSetting = 0x7;
    bump->Render(m);
    EXPECT_EQ((int32_t)bump->m_RenderSetting, 0x7);
    EXPECT_EQ(__vkrnd, RandomAfter(x, before <= 0 ? 2 : 1));
    const uint32_t low = bump->bumplightdir & 0xFFu;
    ASSERT_LE(low, 64u);
    EXPECT_EQ(bump->bumplightdir >> 8, 0x1003D6u);
    if (low == 0 || low == 64) {
      bounded += bump->step == -1;
      lowSeen += low == 0;
      highSeen += low == 64;
    }
  }
  EXPECT_GT(bounded, 0);
  EXPECT_GT(lowSeen, 0);
  EXPECT_GT(highSeen, 0);
  bump->OnDeactivate();
  EXPECT_TRUE(bump->backclist.empty());
}

}  // namespace jqbump_test
}  // namespace
