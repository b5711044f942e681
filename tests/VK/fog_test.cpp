// Fog bricks and the blend of the frame's fogs at the camera.
#include <gtest/gtest.h>

#include "VK/scenetest.h"
#include "VK/vkgame.h"
#include "VK/vkviewport.h"

namespace {
namespace fog_test {

namespace {

// Checks how the registered fogs are weighed by their distance from the camera's sensor and merged
// into the single fog the render system receives. A test places fogs, and where needed a camera
// and a screen colour, through the helpers, then calls VKFog::SetResultantFog or the game's Draw.
// The results are read from scene.fogs, which records the hand-overs, from each fog's m_weight,
// and from the static m_LowerFogEnd and m_UpperFogEnd. Those two statics outlive a test, so SetUp
// resets them each time.
class Fogs : public Scene {
 protected:
  void SetUp() override {
    Scene::SetUp();
    // No blend here yields -1, so a later 0 proves that the call wrote the ends itself.
    VKFog::m_LowerFogEnd = VKFog::m_UpperFogEnd = -1.0f;
  }
  // A registered fog at (x, 0, 0).
  VKFog *Fog(float x, float range, float constRange, float start, float end, int32_t colour = 64,
             int32_t flags = 0) {
    auto *f = Add(new VKFog, nullptr, x, 0, 0);
    f->m_Range = range;
    f->m_ConstRange = constRange;
    f->m_FogStart = start;
    f->m_FogEnd = end;
    f->m_nFogRed = colour;
    // Unequal channels make a mix-up visible: colour 64 gives 64, 32 and 0.
    f->m_nFogGreen = colour / 2;
    f->m_nFogBlue = 0;
    f->m_FogFlags = flags;
    f->Execute();
    return f;
  }
  // The active camera at height y; its sensor sits on it.
  VKCamera *Camera(float y = 0.0f, bool water = false) {
    auto *c = Add(new VKCamera, nullptr, 0, y, 0);
    c->m_FogSensor = 0.0f;
    c->m_FarPlane = 1000.0f;
    if (water) c->m_CameraFlags = VKCAMERA_WATER;
    return c;
  }
  // A screen root with the background colour (r, g, b).
  void Screen(int32_t r, int32_t g, int32_t b) {
    auto *s = new VKScreen;
    s->m_Red = r;
    s->m_Green = g;
    s->m_Blue = b;
    game->m_pScreen = s;
  }
};

}  // namespace

TEST_F(Fogs, DefaultsAndRegistration) {
  VKFog f;
  EXPECT_EQ((int32_t)f.m_FogFlags, 0);
  EXPECT_EQ((float)f.m_FogDensity, 0.5f);
  EXPECT_EQ((float)f.m_FogEnd, 1.0f);
  EXPECT_EQ((int32_t)f.m_nFogType, 1);
  EXPECT_EQ((int32_t)f.m_nFogRed, 64);
  VKFogProps p;
  EXPECT_EQ((int32_t)p.m_nFogBlue, 64);
  EXPECT_EQ((float)p.m_FogEnd, 1.0f);
  VKFog *a = Fog(0, 0, 0, 0, 10);
  Fog(1, 0, 0, 0, 10);
  // The local f was neither added nor run, so only the two fogs made by the helper count.
  EXPECT_EQ(game->GetFogNum(), 2);
  VKBrick::DeleteTree(a);
  EXPECT_EQ(game->GetFogNum(), 1);
}

TEST_F(Fogs, NoFogLeavesTheRenderSystemAlone) {
  Camera();
  VKFog::SetResultantFog();
  EXPECT_TRUE(scene.fogs.empty());
  EXPECT_EQ(VKFog::m_LowerFogEnd, 0.0f);
  EXPECT_EQ(VKFog::m_UpperFogEnd, 0.0f);
}

TEST_F(Fogs, OnePlainGlobalFogIsHandedOverAsItIs) {
  VKFog *f = Fog(0, 0, 0, 5, 70);  // no camera needed
  VKFog::SetResultantFog();
  ASSERT_EQ(scene.fogs.size(), 1u);
  // The same object is expected, not the blended fog that GetResultantFog returns.
  EXPECT_EQ(scene.fogs[0].fog, f);
  EXPECT_EQ(VKFog::m_LowerFogEnd, 70.0f);
  EXPECT_EQ(VKFog::m_UpperFogEnd, 70.0f);
}

TEST_F(Fogs, AFlaggedSingleFogNeedsTheCamera) {
  Fog(0, 0, 0, 5, 70, 64, VKFOG_UNDERWATER);
  VKFog::SetResultantFog();
  EXPECT_TRUE(scene.fogs.empty());
  VKCamera *c = Camera();
  VKFog::SetResultantFog();
  ASSERT_EQ(scene.fogs.size(), 1u) << "a plain camera: the flag does not count";
  EXPECT_EQ(scene.fogs[0].end, 70.0f);
  (void)c;
}

TEST_F(Fogs, ALocalFogAroundTheSensorIsHandedOverAsItIs) {
  Camera();
  // Distance 1 lies inside the constant range 2, so the weight is full and nothing is left over to
  // blend with the far plane.
  VKFog *f = Fog(1, 10, 2, 5, 70);
  VKFog::SetResultantFog();
  ASSERT_EQ(scene.fogs.size(), 1u);
  EXPECT_EQ(scene.fogs[0].fog, f);
  EXPECT_EQ(f->m_weight, 1.0f);
}

TEST_F(Fogs, HalfALocalFogAndHalfTheFarPlaneInTheViewportColour) {
  Camera();
  Screen(32, 40, 10);
  // Between the two ranges the weight falls off linearly: (10 - 6) / (10 - 2) = 0.5. The other
  // half goes to the far plane, 1000, and the screen colour, giving start 550, end 650 and red 48.
  VKFog *f = Fog(6, 10, 2, 100, 300, 64);
  VKFog::SetResultantFog();
  ASSERT_EQ(scene.fogs.size(), 1u);
  const FogCall &c = scene.fogs[0];
  EXPECT_EQ(c.fog, VKFog::GetResultantFog());
  EXPECT_FLOAT_EQ(f->m_weight, 0.5f);
  EXPECT_FLOAT_EQ(c.start, 0.5f * 1000 + 0.5f * 100);
  EXPECT_FLOAT_EQ(c.end, 0.5f * 1000 + 0.5f * 300);
  EXPECT_EQ(c.red, 16 + 32);
  EXPECT_EQ(c.green, 20 + 16);
  EXPECT_EQ(c.blue, 5);
  VKFog *r = VKFog::GetResultantFog();
  EXPECT_EQ((int32_t)r->m_nFogType, 1);
  EXPECT_EQ((float)r->m_FogDensity, 0.5f);
  EXPECT_EQ((float)r->m_Range, 0.0f);
  EXPECT_FLOAT_EQ(VKFog::m_LowerFogEnd, 650.0f);
  EXPECT_FLOAT_EQ(VKFog::m_UpperFogEnd, 650.0f);
}

TEST_F(Fogs, GlobalFogsShareWhatTheLocalFogsLeave) {
  Camera();
  VKFog *g1 = Fog(0, 0, 0, 0, 100);
  VKFog *local = Fog(8.5f, 10, 4, 0, 400);  // (10 - 8.5) / (10 - 4) = 0.25
  // The local fog leaves 0.75, split evenly between the two global fogs around it: 0.375 each, so
  // the end is 37.5 + 100 + 75 = 212.5.
  VKFog *g2 = Fog(0, 0, 0, 0, 200);
  VKFog::SetResultantFog();
  EXPECT_FLOAT_EQ(local->m_weight, 0.25f);
  EXPECT_FLOAT_EQ(g1->m_weight, 0.375f);
  EXPECT_FLOAT_EQ(g2->m_weight, 0.375f);
  ASSERT_EQ(scene.fogs.size(), 1u);
  EXPECT_FLOAT_EQ(scene.fogs[0].end, 0.375f * 100 + 0.25f * 400 + 0.375f * 200);
}

TEST_F(Fogs, ConstantRangeBeyondTheRangeIsLoweredForGood) {
  Camera();
  VKFog *f = Fog(3, 5, 9, 0, 10);
  Fog(0, 0, 0, 0, 20);
  VKFog::SetResultantFog();
  // The cut from 9 to 5 is written into the fog's own field, so it outlasts the call.
  EXPECT_EQ((float)f->m_ConstRange, 5.0f);
  EXPECT_FLOAT_EQ(f->m_weight, 1.0f) << "3 is within the lowered constant range";
}

TEST_F(Fogs, OutOfRangeAndNegativeRangesWeighNothing) {
  Camera();
  VKFog *far = Fog(20, 10, 2, 0, 10);
  // Only a range of exactly 0 makes a fog global; -1 must not earn it the share the far fog
  // leaves.
  VKFog *out = Fog(0, -1, 0, 0, 10);
  VKFog::SetResultantFog();
  EXPECT_EQ(far->m_weight, 0.0f);
  EXPECT_EQ(out->m_weight, 0.0f);
  EXPECT_TRUE(scene.fogs.empty());
  EXPECT_EQ(VKFog::m_LowerFogEnd, 0.0f);
}

TEST_F(Fogs, AWaterCameraKeepsTheEndsOfBothSides) {
  struct Case {
    const char *what;
    float y;
    float handedEnd, lower, upper;
  } cases[] = {
      {"above the surface", 5, 100, 30, 100},
      {"below it", -5, 30, 30, 100},
      {"exactly at the level counts as below", 0, 30, 30, 100},
  };
  Fog(0, 0, 0, 0, 100, 64, VKFOG_ABOVEWATER);
  Fog(0, 0, 0, 0, 30, 64, VKFOG_UNDERWATER);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    VKCamera *cam = Camera(c.y, true);
    // Drops the previous round's record, so the size checked below counts this round alone.
    scene.fogs.clear();
    VKFog::SetResultantFog();
    ASSERT_EQ(scene.fogs.size(), 1u);
    EXPECT_EQ(scene.fogs[0].end, c.handedEnd);
    EXPECT_EQ(VKFog::m_LowerFogEnd, c.lower);
    EXPECT_EQ(VKFog::m_UpperFogEnd, c.upper);
    // The next round needs its own camera height, so this camera must not stay behind.
    VKBrick::DeleteTree(cam);
  }
}

TEST_F(Fogs, AGoneFogIsNoLongerHeldByTheRenderSystem) {
  VKFog *f = Fog(0, 0, 0, 0, 10);
  VKFog::SetResultantFog();
  // Leaves only what the deletion itself logs.
  scene.log.clear();
  VKBrick::DeleteTree(f);
  EXPECT_EQ(scene.Take(), "SetFog null\n");
  VKFog *g = Fog(0, 0, 0, 0, 10);
  VKFog::SetResultantFog();
  Fog(0, 0, 0, 0, 20);  // registered, but nothing is handed over before g goes
  VKBrick::DeleteTree(g);
  // The render system still held g from the last hand-over, so deleting it must pass null even
  // though another fog stays registered.
  EXPECT_EQ(scene.fogs.back().fog, nullptr);
}

TEST_F(Fogs, DrawBlendsTheFogsBeforeTheFrameBegins) {
  Fog(0, 0, 0, 0, 10);
  game->Draw();
  EXPECT_EQ(scene.Take(), "SetFog\nRenderBegin\n");
}

}  // namespace fog_test
}  // namespace
