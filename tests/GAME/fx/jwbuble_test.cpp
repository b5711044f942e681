// The bubble column act: start modes, the wait oscillation, the column cut
// at the surface, motion per drawn frame frozen while paused, the sprite
// drawn once per bubble, and the self-ending start mode.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "GAME/effecttest.h"
#include "GAME/core/envirfx.h"
#include "GAME/fx/jwbuble.h"
#include "VK/vk3dsprite.h"
#include "VK/vkgame.h"

namespace {
namespace jwbuble_test {

namespace {

// A sprite that records where and how large it was drawn.
class RecordingSprite : public VK3dSprite {
 public:
  struct Shot {
    VKVect at;
    float scale;
  };
  std::vector<Shot> shots;
  void Render(VKMatrix &m) override { shots.push_back({m.t, (float)m_Scale}); }
};

}  // namespace

class BubbleColumn : public Effects {
 protected:
  // The act on a brick at (0, 0, 20) drawing the sprite, its template
  // held here until the world is gone (a test may make several columns).
  JWBuble *Column(const std::function<void(JWBubleProps &)> &set = nullptr) {
    sprite = Add(new RecordingSprite, nullptr, 0, 0, 0);
    sprite->m_Scale = 2.0f;
    sprite->SetFlag(VKF_HIDDEN);  // drawn only through the act
    foot = Add(new VKBrick, nullptr, 0, 0, 20);
    props.push_back(std::make_unique<JWBubleProps>());
    if (set) set(*props.back());
    JWBuble *a = AddAct(new JWBuble, foot);
    a->Sprite.m_Value = sprite->GetID();
    a->SetProps(props.back().get());
    a->m_nFlags = VKF_ACTIVE;
    return a;
  }
  void TearDown() override {
    for (VKAct *a = foot ? foot->GetFirstAct() : nullptr; a; a = a->GetNext()) a->SetProps(nullptr);
    Effects::TearDown();
  }
  RecordingSprite *sprite = nullptr;
  VKBrick *foot = nullptr;
  std::vector<std::unique_ptr<JWBubleProps>> props;
};

// The wait oscillation between Freq_1 and Freq_2, two steps a drawn frame.
TEST_F(BubbleColumn, WaitOscillation) {
  struct Case {
    int f1, f2;
    std::vector<int> want;
  };
  for (const Case &c : {Case{2, 10, {4, 6, 8, 10, 11, 9, 7, 5, 3, 1, 3, 5}}, Case{0, 0, {1, 1, 2, 1, 1, 2}}}) {
    JWBuble *a = Column([&](JWBubleProps &p) {
      p.Freq_1 = c.f1;
      p.Freq_2 = c.f2;
    });
    std::vector<int> seen;
    for (size_t i = 0; i < c.want.size(); i++) {
      Frame();
      seen.push_back(a->afreq);
    }
    // The act is activated in the first frame's walk and first drawn then.
    EXPECT_EQ(seen, c.want) << c.f1;
    a->m_nFlags = 0;
  }
}

// Start modes, the sprite drawn once per rising bubble at the bubble's
// place with its scale, motion frozen (no draws) while paused, the column
// cut at a surface below its top.
TEST_F(BubbleColumn, BubblesRiseAndStandStillWhilePaused) {
  auto *water = Add(new TREnvirDef, nullptr, 0, 6, 20);
  water->m_Range = 100.0f;
  JWBuble *a = Column([](JWBubleProps &p) {
    p.Piece = 5;
    p.InitTogether = 1;
  });
  Frame();
  ASSERT_EQ(a->piece, 5);
  EXPECT_FLOAT_EQ(a->height, 6.0f);  // cut at the surface
  EXPECT_FLOAT_EQ(a->oriscale, 2.0f);
  ASSERT_EQ(sprite->shots.size(), 5u);
  for (int i = 0; i < 5; i++) {
    const JWBuble::BUBLE &b = a->bub0[i];
    EXPECT_GT(b.pos.y, 0.0f);  // from the foot, one step up
    EXPECT_TRUE(Near3(sprite->shots[i].at, V(b.pos.x, b.pos.y, 20 + b.pos.z)));
    EXPECT_FLOAT_EQ(sprite->shots[i].scale, b.scale * 2.0f);
  }
  std::vector<VKVect> before;
  for (int i = 0; i < 5; i++) before.push_back(a->bub0[i].pos);
  game->m_nFlags |= VKGAME_PAUSED;
  sprite->shots.clear();
  const uint32_t rnd = __vkrnd;
  a->OnRender();
  EXPECT_EQ(__vkrnd, rnd);
  EXPECT_EQ(sprite->shots.size(), 5u);
  for (int i = 0; i < 5; i++) EXPECT_TRUE(Near3(a->bub0[i].pos, before[i]));
  game->m_nFlags &= ~VKGAME_PAUSED;
  // Run long: every bubble passes the top and comes back to the foot.
  for (int i = 0; i < 300; i++) {
    a->OnRender();
    for (int k = 0; k < 5; k++) ASSERT_LE(a->bub0[k].pos.y, 6.0f + 0.2f);
  }
  // The sprite's own scale comes back at the end.
  a->m_nFlags = 0;
  Frame();
  EXPECT_FLOAT_EQ((float)sprite->m_Scale, 2.0f);
  EXPECT_EQ(a->bub0, nullptr);
}

// Start mode 2: each bubble ends at its first restart, and after as many
// endings as bubbles the act deactivates itself.
TEST_F(BubbleColumn, StartModeTwoEndsTheColumn) {
  JWBuble *a = Column([](JWBubleProps &p) {
    p.Piece = 3;
    p.Height = 1.0f;
    p.InitTogether = 2;
  });
  int frames = 0;
  while ((a->m_nFlags & VKF_ACTIVE) && frames < 200) {
    Frame();
    frames++;
  }
  EXPECT_LT(frames, 200);
  EXPECT_EQ(a->oncenum, 0);
  EXPECT_EQ(a->afreq, 0);  // frozen at Freq_1
}

}  // namespace jwbuble_test
}  // namespace
