// The water splash act: rings along the outline of two circles, the growth
// table, the ripple's and the foam's timing, and the end of the splash.
#include <gtest/gtest.h>

#include <cmath>

#include "GAME/effecttest.h"
#include "GAME/fx/trsplash.h"
#include "VK/vkbricks.h"
#include "VK/vkgame.h"

namespace {
namespace watersplash_test {

class WaterSplash : public Effects {
 protected:
  // A splash brick at the origin with the act, given two circles of
  // radius 1 whose centres are 2 apart and a straight fall.
  TRSplash *Splash(const std::function<void(TRSplash &)> &set = nullptr) {
    owner = Add(new VKContainer, nullptr, 0, 0, 20);
    TRSplash *a = AddAct(new TRSplash, owner);
    a->m_circle1 = V(-1, 0, 0);
    a->m_circle2 = V(1, 0, 0);
    a->m_r1 = a->m_r2 = 1.0f;
    a->m_speed = V(0, -1, 0);
    a->m_normal = V(0, 1, 0);
    if (set) set(*a);
    a->m_nFlags = VKF_ACTIVE;
    return a;
  }
  VKBrick *owner = nullptr;
};

// Ten ring bricks; the outline 2 pi + 4 long gives 3 rings per half circle
// and 1 per side: 8 placed. A fall along the normal takes the least speed
// factor.
TEST_F(WaterSplash, RingsAlongTheOutline) {
  TRSplash *a = Splash();
  Frame();
  EXPECT_EQ(a->m_nDesc, 8);
  int rings = 0;
  for (VKBrick *c = owner->GetFirstChild(); c; c = c->GetNext()) rings++;
  EXPECT_EQ(rings, 10);
  EXPECT_TRUE(Near3(a->m_speed, V(0, -0.3f, 0)));
  // Every placed ring lies on the outline: within 1 of the segment
  // between the centres, at distance 1 for the half circles.
  for (int i = 0; i < a->m_nDesc; i++) {
    const VKVect t = a->m_pDesc[i].trans;
    const float cx = std::fmin(1.0f, std::fmax(-1.0f, t.x));
    EXPECT_NEAR(std::hypot(t.x - cx, t.z), 1.0f, 1e-3f) << i;
  }
  // The growth table: progress rises from 0 to 1 on the curve of base 2.
  EXPECT_NEAR(a->m_scaleStep[0].z, (std::pow(2.0f, 0.025f) - 1.0f), 1e-6f);
  EXPECT_NEAR(a->m_scaleStep[19].z, (std::pow(2.0f, 0.975f) - 1.0f), 1e-6f);
  EXPECT_NEAR(a->m_scaleStep[10].y, 4 * a->m_scaleStep[10].z * (1 - a->m_scaleStep[10].z), 1e-6f);
}

// A base of 1 is a straight line; no outline places no ring.
TEST_F(WaterSplash, LinearGrowthAndNoOutline) {
  TRSplash *a = Splash([](TRSplash &s) {
    s.m_exp = 1.0f;
    s.m_r1 = s.m_r2 = 0.0f;
    s.m_circle1 = s.m_circle2 = V(0, 0, 0);
  });
  Frame();
  EXPECT_FLOAT_EQ(a->m_scaleStep[0].z, 0.025f);
  EXPECT_FLOAT_EQ(a->m_scaleStep[10].z, 0.525f);
  EXPECT_EQ(a->m_nDesc, 0);
  // Nothing else to wait for: the parts count as finished in the first
  // frame and the splash ends in the second.
  EXPECT_EQ(a->m_end, 7);
  EXPECT_FALSE(owner->m_nFlags & VKF_DELETE);
  Frame();
  EXPECT_TRUE(owner->m_nFlags & VKF_DELETE);
}

// The ripple shows from frame 5 to frame 30 (counted from 0); the foam
// comes at m_t4 and with m_t6 not after m_t5 fades in one frame; the rings
// grow, fade and finish; then the splash brick goes.
TEST_F(WaterSplash, RippleFoamAndTheEnd) {
  VKBrick *ripple = Add(new VKBrick, nullptr, 0, -50, 0);
  VKBrick *foam = Add(new VKBrick, nullptr, 0, -50, 0);
  TRSplash *a = Splash([&](TRSplash &s) {
    s.m_idMorphMdl.m_Value = ripple->GetID();
    s.m_t1 = 5;
    s.m_t2 = 30;
    s.m_idTxtMdl.m_Value = foam->GetID();
    s.m_t4 = 2;
    s.m_t5 = 4;
    s.m_t6 = 4;
  });
  int shownAt = -1, goneAt = -1, foamAt = -1, foamGone = -1, endAt = -1;
  for (int f = 0; f < 200 && endAt < 0; f++) {
    Frame();
    if (shownAt < 0 && a->m_pTxtCloneZld[0]) shownAt = f;
    if (shownAt >= 0 && goneAt < 0 && a->m_i == 2) goneAt = f;
    if (foamAt < 0 && a->m_pTxtClone) foamAt = f;
    if (foamAt >= 0 && foamGone < 0 && !a->m_pTxtClone) foamGone = f;
    if (owner->m_nFlags & VKF_DELETE) endAt = f;
  }
  EXPECT_EQ(shownAt, 5);
  EXPECT_EQ(goneAt, 30);
  EXPECT_EQ(foamAt, 2);
  EXPECT_EQ(foamGone, 5);  // opaque to frame 4, faded by 1 there, gone next
  EXPECT_GT(endAt, 30);
  EXPECT_LT(endAt, 200);
  EXPECT_FALSE(a->m_nFlags & VKF_ACTIVE);
}

}  // namespace watersplash_test
}  // namespace
