// The bubble splash: a pooled bubble system made when the owner dives in,
// its rate from the diving speed, its spawn disc turned along the motion,
// fed while the owner keeps moving, and let die.
#include <gtest/gtest.h>

#include "GAME/core/creaturekit.h"
#include "GAME/effecttest.h"
#include "GAME/core/envirfx.h"
#include "GAME/fx/qvbubble.h"
#include "GAME/fx/qvbubblesplash.h"
#include "VK/vkgame.h"

namespace {
namespace bubblesplash_test {

class BubbleSplash : public Effects {
 protected:
  // A diver at height y over water whose surface is at 0, with the act.
  QVBubbleSplashAct *Diver(float y) {
    auto *water = Add(new TREnvirDef, nullptr, 0, 0, 0);
    water->m_Range = 1000.0f;
    diver = Add(new VKBrick, nullptr, 0, y, 20);
    QVBubbleSplashAct *a = AddAct(new QVBubbleSplashAct, diver);
    a->m_nFlags = VKF_ACTIVE;
    a->m_sizeadd = 1.0f;  // a brick's sphere has radius 0: size 1
    return a;
  }
  void MoveDiver(float dy) {
    diver->mtx.m_Value.t.y += dy;
    diver->InvalidatePos(0);
  }
  QVBubble2000 *Splash(QVBubbleSplashAct *a) {
    return static_cast<QVBubble2000 *>(a->m_death.Live(QVBubble2000FactoryInstance.m_nType));
  }
  VKBrick *diver = nullptr;
};

// Diving in at 1 a frame: a splash under the diver at rate 50 x size x
// speed, its Z axis back along the motion, fed each frame until the rate
// has decayed to 0.25; then it is left to die.
TEST_F(BubbleSplash, ADiveMakesAFedSplash) {
  QVBubbleSplashAct *a = Diver(2.0f);
  Frame();
  EXPECT_EQ(a->m_state, 1);
  EXPECT_FLOAT_EQ(a->m_size, 1.0f);
  MoveDiver(-1.0f);
  Frame();
  EXPECT_EQ(a->m_state, 1);  // still above
  MoveDiver(-1.0f);
  Frame();  // at the surface: in
  ASSERT_EQ(a->m_state, 2);
  QVBubble2000 *s = Splash(a);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->GetParent(), diver);
  EXPECT_FLOAT_EQ(s->m_rate, 50.0f);
  EXPECT_EQ((int32_t)s->m_gentype, 6);
  EXPECT_EQ((int32_t)s->m_die, 0);
  EXPECT_GE(s->GetID(), VKBase::m_nStaticObjNum);
  EXPECT_TRUE(Near3(s->mtx.m_Value.vz, V(0, 1, 0)));
  EXPECT_FLOAT_EQ(s->m_pxrnd, 2.0f);
  EXPECT_FLOAT_EQ(s->m_pyrnd, 1.0f);
  EXPECT_FLOAT_EQ(s->m_pzrnd, -0.5f);
  EXPECT_EQ(s->m_durationad, (uint32_t)TRExecFrame() + 1);
  EXPECT_TRUE(Near3(s->GetAbsMatrix().t, diver->GetAbsMatrix().t));
  int fed = 0;
  while (a->m_state == 2 && fed < 100) {
    MoveDiver(-1.0f);
    Frame();
    fed++;
  }
  // 50 x 0.8^n reaches 0.25 after 24 emitting frames.
  EXPECT_EQ(fed, 24);
  EXPECT_EQ((int32_t)s->m_die, 1);
  EXPECT_EQ(a->m_state, 0);
}

// Out of the water and in again while the splash lives: the old splash is
// told to die, then deleted for the new one.
TEST_F(BubbleSplash, ASecondDiveReplacesTheSplash) {
  QVBubbleSplashAct *a = Diver(1.0f);
  Frame();
  MoveDiver(-2.0f);
  Frame();
  QVBubble2000 *first = Splash(a);
  ASSERT_NE(first, nullptr);
  MoveDiver(2.0f);
  Frame();
  EXPECT_EQ((int32_t)first->m_die, 1);
  EXPECT_EQ(a->m_state, 1);
  MoveDiver(-2.0f);
  Frame();
  QVBubble2000 *second = Splash(a);
  ASSERT_NE(second, nullptr);
  EXPECT_NE(second, first);
  // The old one was flagged and went in the walk.
  int splashes = 0;
  for (VKBrick *c = diver->GetFirstChild(); c; c = c->GetNext()) splashes++;
  EXPECT_EQ(splashes, 1);

  // No movement: start rate 0.
  VKVect p{0, 0, 0, 0};
  auto *still = static_cast<QVBubble2000 *>(QVMakeBubbleSplash(diver, 0, 0, 50.0f, 10, 1.0f, 50, 50, p, p));
  EXPECT_FLOAT_EQ(still->m_rate, 0.0f);
  EXPECT_EQ(still->m_nFlags & (VKF_RESIDENT | VKF_ACTIVE), VKF_RESIDENT | VKF_ACTIVE);
}

}  // namespace bubblesplash_test
}  // namespace
