// Explosion presets made by one call, and the ray-flare explosions.
#include "GAME/fx/qvexplosion.h"

#include <gtest/gtest.h>

#include <cmath>

#include "GAME/effecttest.h"
#include "GAME/fx/qvglow.h"
#include "GAME/fx/qvring.h"
#include "GAME/fx/qvservice.h"
#include "VK/vkgame.h"
#include "VK/vkmat.h"

namespace {
namespace qvexplosion_test {

namespace {

using Explosions = Effects;

// The generator word after n draws from w.
uint32_t After(uint32_t w, int n) {
  while (n-- > 0) w = w * 214013u + 2531011u;
  return w;
}

// The first act of a brick as the glow or ring act of a preset, or null.
QVExplosionGlowAct *GlowOf(VKBrick *b) {
  VKAct *a = b ? b->GetFirstAct() : nullptr;
  return a && a->GetActFactory() == QVExplosionGlowAct::Factory() ? static_cast<QVExplosionGlowAct *>(a) : nullptr;
}
QVExplosionRingAct *RingOf(VKBrick *b) {
  VKAct *a = b ? b->GetFirstAct() : nullptr;
  return a && a->GetActFactory() == QVExplosionRingAct::Factory() ? static_cast<QVExplosionRingAct *>(a) : nullptr;
}

TEST_F(Explosions, EveryPresetMakesOneActiveEffectActAndOtherTypesNone) {
  VKBrick *ref = Add(new VKBrick, nullptr, 1, 2, 3);
  for (int type = -1; type <= 22; type++) {
    SCOPED_TRACE(type);
    VKBrick *b = QVExplosionManager(type, ref, 3, 0);
    ASSERT_NE(b, nullptr);
    EXPECT_GE(b->GetID(), VKBase::m_nStaticObjNum);
    EXPECT_EQ(b->GetParent(), root);
    // 18, 19 and 21 move their brick to (0, 0, 1) after activation.
    const bool moved = type == 18 || type == 19 || type == 21;
    EXPECT_TRUE(Near3(b->GetAbsMatrix().t, moved ? V(0, 0, 1) : V(1, 2, 3)));
    const bool ring = type >= 11 && type <= 15, any = type >= 0 && type <= 21;
    EXPECT_EQ(GlowOf(b) != nullptr, any && !ring);
    EXPECT_EQ(RingOf(b) != nullptr, ring);
    if (!any) {
      EXPECT_EQ(b->GetFirstAct(), nullptr);
      continue;
    }
    VKAct *act = b->GetFirstAct();
    EXPECT_EQ(act->GetNext(), nullptr);
    EXPECT_TRUE(act->m_nFlags & VKF_ACTIVE);
    // The effect model hangs under the effect brick.
    ASSERT_NE(b->GetFirstChild(), nullptr);
  }
}

// Every glow preset's values on its act (the activation's own step has
// taken one fall off m_expansionmax), its render bits and model extras,
// then through the frame loop: the star's outer radius after one frame
// (middle += (max - middle) * rate from 0, times m_radrate) and the frames
// until the faded glow's brick is gone.
TEST_F(Explosions, GlowPresetsTakeTheirTableValuesAndExtras) {
  VKBrick *ref = Add(new VKBrick, nullptr, 0, 0, 10);
  game->SetExecFrames(16);
  enum Angle { kFrame, kR, kRPi, kHalfPi, kZero };
  const int32_t kSet8 = 0x8, kBack = 0x8000;
  struct Case {
    int type, points;
    Angle angle;
    float r, g, b, fadein, fadeout;
    int duration;
    float radrate, exprate, expmax, expfall;
    VKVect scale;  // (0, 0, 0): left as the glow act made it
    int32_t set, clear;
    int rendertype;
    float fixedsize;
    VKVect local;
    float outer;
    int frames;
  } cases[] = {
      {0, 7, kFrame, 0.4f, 0.55f, 0.45f, 1.0f, 0.25f, 0, -0.5f, 0.75f, 11.0f, 0.125f, V(1, 1, 1), 0, 0, 1, 0,
       V(0, 0, 0), -3.609375f, 12},
      {1, 7, kR, 1.0f, 0.5f, 0.5f, 1.0f, 0.125f, 0, 1.0f, 0.5f, 5.0f, 0.06125f, V(1, 1, 1), 0, 0, 1, 0,
       V(0, 0, 0), 2.346875f, 24},
      {2, 8, kR, 1.0f, 0.3f, 0.0f, 1.0f, 0.125f, 0, 0.4f, 0.5f, 25.0f, 0.06125f, V(1, 1, 1), 0, 0, 1, 0,
       V(0, 0, 0), 4.69375f, 24},
      {3, 8, kR, 0.5f, 0.5f, 0.0f, 1.0f, 0.125f, 0, 1.0f, 0.5f, 20.0f, 0.06125f, V(1, 1, 1), 0, 0, 1, 0,
       V(0, 0, 0), 9.3875f, 24},
      {4, 8, kR, 0.75f, 0.0f, 0.75f, 1.0f, 0.125f, 0, -0.5f, 0.5f, 20.0f, 0.06125f, V(1, 4, 1), 0, 0, 1, 0,
       V(0, 0, 0), -4.69375f, 24},
      {5, -1, kFrame, 0.4f, 0.55f, 0.45f, 1.0f, 0.125f, 0, -0.2f, 0.9f, 5.0f, 0.05f, V(0.7f, 0.7f, 0.7f), 0, 0, 1, 0,
       V(0, 0, 0), -0.855f, 24},
      {6, 5, kFrame, 0.0f, 0.5f, 0.6f, 0.25f, 0.1f, 0, 0.9f, 0.5f, 12.0f, 0.05f, V(1, 1, 1), 0, 0, 1, 0, V(0, 0, 0),
       5.13f, 40},
      {7, 2, kHalfPi, 0.0f, 0.5f, 1.0f, 1.0f, 0.05f, 0, 0.1f, 0.9f, 8.0f, 0.01f, V(1, 1, 1), 0, 0, 2, 0, V(0, 0, 0),
       0.7128f, 60},
      {8, 7, kFrame, 1.0f, 0.45f, 0.4f, 1.0f, 0.25f, 0, -0.5f, 0.25f, 1.5f, 0.025f, V(0, 0, 0), 0, 0, 1, 0,
       V(0, 0, 0), -0.1828125f, 12},
      {9, 5, kFrame, 0.0f, 1.0f, 1.0f, 1.0f, 1.0f, 32, 1.0f, 1.0f, 20.0f, 0.125f, V(1, 1, 1), kSet8, kBack, 1, 0,
       V(0, 0, 0), 17.5f, 34},
      {10, 12, kRPi, 1.0f, 0.1f, 0.1f, 1.0f, 0.25f, 0, 0.2f, 1.0f, 5.8f, 0.125f, V(1, 1, 1), kBack, 0, 1, 0,
       V(0, 0, 0), 1.015f, 12},
      {16, 5, kFrame, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1, 0.25f, 0.125f, 1.0f, 0.0f, V(1, 1, 1), 0, 0, 1, 0.0001f,
       V(0, 0, 0), 0.03125f, 3},
      {17, 12, kRPi, 1.0f, 0.0f, 1.0f, 0.1f, 0.002f, 0, 1.0f, 1.0f, 10.0f, 0.0f, V(1, 1, 1), kBack, 0, 1, 0,
       V(0, 0, 0), 10.0f, 1502},
      {18, 8, kZero, 1.0f, 1.0f, 1.0f, 1.0f, 0.05f, 0, 1.0f, 1.0f, 5.8f, 0.0f, V(1, 1, 1), kBack, 0, 1, 0, V(0, 0, 1),
       5.8f, 60},
      {19, 7, kRPi, 1.0f, 0.0f, 0.0f, 1.0f, 0.05f, 0, -0.25f, 1.0f, 20.0f, 0.0f, V(1, 1, 1), kBack, 0, 1, 0,
       V(0, 0, 1), -5.0f, 60},
      {20, 7, kFrame, 0.4f, 0.55f, 0.45f, 1.0f, 0.25f, 0, -0.5f, 0.75f, 22.0f, 0.25f, V(1, 1, 1), 0, 0, 1, 0,
       V(0, 0, 0), -6.1875f, 12},
      {21, 7, kRPi, 1.0f, 0.0f, 0.0f, 1.0f, 0.05f, 0, -0.25f, 1.0f, 20.0f, 0.0f, V(1, 1, 1), kBack, 0, 1, 0,
       V(0, 0, 1), -5.0f, 60},
  };
  auto *plain = static_cast<QVExplosionGlowAct *>(QVExplosionGlowAct::Factory()->Create());
  const int32_t plainSetting = plain->m_RenderSetting;
  delete plain;
  std::vector<int32_t> ids;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.type);
    const uint32_t w = __vkrnd;
    VKBrick *b = QVExplosionManager(c.type, ref, 1, 0);
    QVExplosionGlowAct *act = GlowOf(b);
    ASSERT_NE(act, nullptr);
    ids.push_back(b->GetID());
    // Preset 5 draws its 3 to 6 points; random angles draw after that.
    const int draws = (c.points < 0 ? 1 : 0) + (c.angle == kR || c.angle == kRPi ? 1 : 0);
    EXPECT_EQ(__vkrnd, After(w, draws));
    const int points = c.points < 0 ? 3 + (int)((After(w, 1) >> 16) & 0x7FFF) % 4 : c.points;
    EXPECT_EQ((int32_t)act->m_polynum, points);
    EXPECT_EQ(act->Child()->m_polynum, points);
    const float r = (float)((After(w, draws) >> 16) & 0x7FFF) / 32768.0f;
    const float angles[] = {16 * 0.125f, r, r * 3.14159265f, 3.14159265f / 2, 0.0f};
    EXPECT_FLOAT_EQ((float)act->m_angle, angles[c.angle]);
    EXPECT_EQ((float)act->m_innerR, c.r);
    EXPECT_EQ((float)act->m_innerG, c.g);
    EXPECT_EQ((float)act->m_innerB, c.b);
    EXPECT_EQ(act->m_fadeinrate, c.fadein);
    EXPECT_EQ(act->m_fadeoutrate, c.fadeout);
    EXPECT_EQ(act->m_duration, c.duration);
    EXPECT_EQ(act->m_radrate, c.radrate);
    EXPECT_EQ(act->m_expansionrate, c.exprate);
    EXPECT_FLOAT_EQ(act->m_expansionmax, c.expmax - c.expmax * c.expfall);  // one fall at activation
    EXPECT_EQ(act->m_expansionfall, c.expfall);
    EXPECT_EQ(act->m_expansion, 0.0f);
    EXPECT_EQ((int32_t)act->m_glowbehind, 1);
    EXPECT_EQ(act->m_subtype, 0);
    EXPECT_EQ((int32_t)act->m_RenderSetting, (plainSetting | c.set) & ~c.clear);
    EXPECT_EQ(act->Child()->m_RenderType, c.rendertype);
    EXPECT_EQ((float)act->m_fixedsize, c.fixedsize);
    EXPECT_TRUE(Near3(b->mtx.m_Value.t, c.local));
    // Only preset 20 is drawn two units toward the camera (along +z here).
    EXPECT_TRUE(Near3(act->m_vector, c.type == 20 ? V(0, 0, -2) : V(0, 0, 0)));
    const VKVect scale = c.scale.x == 0 ? V(1, 1, 1) : c.scale;  // the unscaled reference's, when left
    EXPECT_TRUE(Near3(V(act->Child()->m_Scalex, act->Child()->m_Scaley, act->Child()->m_Scalez), scale));
  }
  // The star after one frame; the frames each glow lives.
  Frame();
  std::vector<int> gone(ids.size(), 0);
  for (size_t i = 0; i < ids.size(); i++) {
    SCOPED_TRACE(cases[i].type);
    QVExplosionGlowAct *act = GlowOf(static_cast<VKBrick *>(VKBase::GetObj(ids[i])));
    ASSERT_NE(act, nullptr);
    EXPECT_NEAR(act->m_outerrad, cases[i].outer, 1e-5f);
  }
  for (int frame = 2; frame <= 1600; frame++) {
    Frame();
    for (size_t i = 0; i < ids.size(); i++)
      if (!gone[i] && !VKBase::GetObj(ids[i])) gone[i] = frame;
  }
  for (size_t i = 0; i < ids.size(); i++) EXPECT_EQ(gone[i], cases[i].frames) << cases[i].type;

  // The frame angle: the same for every call of a frame, no draw taken.
  game->SetExecFrames(16);
  const uint32_t w = __vkrnd;
  EXPECT_EQ((float)GlowOf(QVExplosionManager(0, ref, 1, 0))->m_angle, 2.0f);
  EXPECT_EQ(__vkrnd, w);

  // Render settings and the model's extras.
  const int32_t base = GlowOf(QVExplosionManager(0, ref, 1, 0))->m_RenderSetting;
  EXPECT_EQ((int32_t)GlowOf(QVExplosionManager(9, ref, 1, 0))->m_RenderSetting, (base | 0x8) & ~0x8000);
  EXPECT_EQ((int32_t)GlowOf(QVExplosionManager(10, ref, 1, 0))->m_RenderSetting, base | 0x8000);
  EXPECT_EQ(GlowOf(QVExplosionManager(7, ref, 1, 0))->Child()->m_RenderType, 2);
  EXPECT_EQ((float)GlowOf(QVExplosionManager(16, ref, 1, 0))->m_fixedsize, 0.0001f);
  QVExplosionGlowAct *hold = GlowOf(QVExplosionManager(9, ref, 1, 0));
  EXPECT_EQ(hold->m_duration, 32);
  // Preset 8 keeps the scale the glow act gives its model (the owner's).
  ref->mtx.m_Value.Scale(3.0f);
  ref->InvalidatePos(0);
  EXPECT_FLOAT_EQ(GlowOf(QVExplosionManager(8, ref, 1, 0))->Child()->m_Scalex, 3.0f);
  EXPECT_FLOAT_EQ(GlowOf(QVExplosionManager(0, ref, 1, 0))->Child()->m_Scalex, 1.0f);
  // 18, 19 and 21 move their brick one unit along the reference's z axis.
  for (int type : {18, 19, 21}) {
    VKBrick *b = QVExplosionManager(type, ref, 1, 0);
    EXPECT_EQ(b->GetParent(), ref);
    EXPECT_TRUE(Near3(b->mtx.m_Value.t, V(0, 0, 1)));
    EXPECT_TRUE(Near3(b->GetAbsMatrix().t, V(0, 0, 13)));
  }
}

TEST_F(Explosions, DrawsOfTheSharedGenerator) {
  VKBrick *ref = Add(new VKBrick);
  // One draw per call for a random angle: two calls, two angles.
  uint32_t w = __vkrnd;
  float a1 = GlowOf(QVExplosionManager(1, ref, 1, 0))->m_angle;
  EXPECT_EQ(__vkrnd, After(w, 1));
  float a2 = GlowOf(QVExplosionManager(1, ref, 1, 0))->m_angle;
  EXPECT_EQ(__vkrnd, After(w, 2));
  EXPECT_NE(a1, a2);
  EXPECT_EQ(a1, (float)((After(w, 1) >> 16) & 0x7FFF) / 32768.0f);
  // Preset 5: 3 + (draw mod 4) points, one draw.
  w = __vkrnd;
  QVExplosionGlowAct *five = GlowOf(QVExplosionManager(5, ref, 1, 0));
  EXPECT_EQ((int32_t)five->m_polynum, 3 + (int32_t)((After(w, 1) >> 16) & 0x7FFF) % 4);
  EXPECT_FLOAT_EQ(five->Child()->m_Scaley, 0.7f);
  // Rings: angle r * pi before the ring act's own two draws.
  w = __vkrnd;
  QVExplosionRingAct *ring = RingOf(QVExplosionManager(11, ref, 1, 0));
  EXPECT_EQ(__vkrnd, After(w, 3));
  EXPECT_FLOAT_EQ(ring->m_angle, (float)((After(w, 1) >> 16) & 0x7FFF) / 32768.0f * 3.1415925f);
}

TEST_F(Explosions, TheNearGlowIsDrawnTwoUnitsTowardTheCamera) {
  // A rolled camera looking along (-0.36, -0.48, 0.8); the effect brick
  // turned a quarter about y, so the offset has all three of its axes.
  PlaceCamera(RolledCamera());
  VKBrick *ref = Add(new VKBrick, nullptr, 0, 0, 10);
  ref->mtx.m_Value.SetRotation(0, 0x4000, 0);
  ref->InvalidatePos(0);
  VKBrick *b = QVExplosionManager(20, ref, 3, 0);
  QVExplosionGlowAct *act = GlowOf(b);
  VKVect z2 = camera->GetAbsMatrix().vz * 2.0f, local;
  b->GetAbsMatrix().TransposedTrf(z2, local);
  EXPECT_TRUE(Near3(act->m_vector, V(-local.x, -local.y, -local.z)));
  // A turn about y keeps the height: 2 * 0.48 nearer the camera's eye.
  EXPECT_FLOAT_EQ(((VKVect)act->m_vector).y, 0.96f);
  EXPECT_GT(std::fabs(local.x) + std::fabs(local.z), 1.9f);
  // The act's first step at activation has taken a quarter off 22.
  EXPECT_EQ(act->m_expansionmax, 16.5f);
}

TEST_F(Explosions, RingPresetsAndTheirMaterial) {
  VKBrick *ref = Add(new VKBrick);
  QVExplosionRingAct *plain = RingOf(QVExplosionManager(15, ref, 1, 0));
  EXPECT_EQ((int32_t)plain->m_polynum, 32);
  EXPECT_EQ(plain->m_duration, 12);
  EXPECT_EQ(plain->m_fadeinrate, 0.5f);
  EXPECT_EQ((float)plain->m_midR, 0.1f);
  EXPECT_EQ((float)plain->m_innerR + (float)plain->m_outerG, 0.0f);
  EXPECT_EQ(plain->m_MaterialID.GetID(), 0);
  EXPECT_TRUE((int32_t)plain->m_RenderSetting & 0x8000);
  EXPECT_FALSE((int32_t)plain->m_RenderSetting & 0x80000);
  // 13 with material 0: no material; its extra render bits.
  QVExplosionRingAct *wide = RingOf(QVExplosionManager(13, ref, 1, 0));
  EXPECT_EQ(wide->m_MaterialID.GetID(), 0);
  EXPECT_EQ((int32_t)wide->m_RenderSetting & 0x80002, 0x80002);
  EXPECT_EQ(wide->Child()->m_RenderType, 0);
  // 14 with a material: the ring textured, wrapped once, still.
  int32_t mat = vkCache->AddEntry(new VKMaterial);
  QVExplosionRingAct *tex = RingOf(QVExplosionManager(14, ref, 1, mat));
  EXPECT_EQ(tex->m_MaterialID.GetID(), mat);
  EXPECT_EQ((float)tex->m_Uvwrap, 1.0f);
  EXPECT_EQ((float)tex->m_Uvspeed, 0.0f);
  EXPECT_EQ(tex->Child()->m_notexture, 0);
  EXPECT_EQ(tex->Child()->m_RenderType, 0);
  EXPECT_EQ(tex->m_middleradrate, 0.85f);
}

// Every ring preset's values on its act, with the caller's ring material
// given: only 13 and 14 take it (wrapped once, not scrolling, drawn with
// render type 0), 13 with two more render bits. After activation the outer
// radius is m_expansion and the others its fractions; through the frame
// loop the radii after two frames (outer += (max - outer) * rate, max
// times the fall) and the frames until the faded ring's brick is gone.
TEST_F(Explosions, RingPresetsTakeTheirTableValues) {
  VKBrick *ref = Add(new VKBrick, nullptr, 0, 0, 10);
  const int32_t mat = vkCache->AddEntry(new VKMaterial);
  struct Case {
    int type, points;
    float r, g, b, fadein, fadeout;
    int duration;
    float expansion, exprate, expmax, expfall, middlerate, innerrate;
    int32_t bits;
    bool material;
    VKVect radii;  // outer, middle, inner after two frames
    float expmax2;
    int frames;
  } cases[] = {
      {11, 32, 0.25f, 0.25f, 0.25f, 1.0f, 0.125f, 8, 0.01f, 0.05f, 2.8f, 1.1f, 0.94f, 0.88f, 0, false,
       V(0.296025f, 0.278264f, 0.260502f), 3.388f, 32},
      {12, 32, 0.5f, 0.0f, 0.0f, 1.0f, 0.125f, 0, 0.01f, 0.05f, 2.8f, 1.0f, 0.9f, 0.8f, 0, false,
       V(0.282025f, 0.253823f, 0.225620f), 2.8f, 24},
      {13, 16, 1.0f, 1.0f, 1.0f, 1.0f, 0.25f, 0, 0.0f, 0.25f, 120.0f, 1.0f, 0.9f, 0.5f, 0x80002, true,
       V(52.5f, 47.25f, 26.25f), 120.0f, 12},
      {14, 24, 0.45f, 0.5f, 0.6f, 1.0f, 0.25f, 0, 0.0f, 0.25f, 20.0f, 1.1f, 0.85f, 0.7f, 0, true,
       V(9.25f, 7.8625f, 6.475f), 24.2f, 12},
      {15, 32, 0.1f, 0.1f, 0.1f, 0.5f, 0.0625f, 12, 0.2f, 0.01f, 0.5f, 1.12f, 0.94f, 0.88f, 0, false,
       V(0.206570f, 0.194176f, 0.181782f), 0.6272f, 63},
  };
  auto *plain = static_cast<QVExplosionRingAct *>(QVExplosionRingAct::Factory()->Create());
  std::vector<int32_t> ids;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.type);
    const uint32_t w = __vkrnd;
    VKBrick *b = QVExplosionManager(c.type, ref, 1, mat);
    QVExplosionRingAct *act = RingOf(b);
    ASSERT_NE(act, nullptr);
    ids.push_back(b->GetID());
    EXPECT_EQ((int32_t)act->m_polynum, c.points);
    EXPECT_FLOAT_EQ((float)act->m_angle, (float)((After(w, 1) >> 16) & 0x7FFF) / 32768.0f * 3.14159265f);
    EXPECT_EQ(std::vector<float>({act->m_innerR, act->m_innerG, act->m_innerB, act->m_outerR, act->m_outerG,
                                  act->m_outerB}),
              std::vector<float>(6, 0.0f));
    EXPECT_EQ(std::vector<float>({act->m_midR, act->m_midG, act->m_midB}), std::vector<float>({c.r, c.g, c.b}));
    EXPECT_EQ(act->m_fadeinrate, c.fadein);
    EXPECT_EQ(act->m_fadeoutrate, c.fadeout);
    EXPECT_EQ(act->m_duration, c.duration);
    EXPECT_EQ(act->m_expansion, c.expansion);
    EXPECT_EQ(act->m_expansionrate, c.exprate);
    EXPECT_EQ(act->m_expansionmax, c.expmax);
    EXPECT_EQ(act->m_expansionfall, c.expfall);
    EXPECT_EQ(act->m_middleradrate, c.middlerate);
    EXPECT_EQ(act->m_innerradrate, c.innerrate);
    EXPECT_EQ(act->m_subtype, 0);
    EXPECT_EQ((int32_t)act->m_RenderSetting, (int32_t)plain->m_RenderSetting | 0x8000 | c.bits);
    EXPECT_FLOAT_EQ(act->m_outerrad, c.expansion);
    EXPECT_FLOAT_EQ(act->m_middlerad, c.expansion * c.middlerate);
    EXPECT_FLOAT_EQ(act->m_innerrad, c.expansion * c.innerrate);
    QVRing *ring = act->Child();
    ASSERT_NE(ring, nullptr);
    EXPECT_TRUE(Near3(V(ring->m_Scalex, ring->m_Scaley, ring->m_Scalez), V(1, 1, 1)));
    EXPECT_EQ(act->m_MaterialID.GetID(), c.material ? mat : 0);
    EXPECT_EQ(ring->m_RenderType, c.material ? 0 : (int32_t)plain->m_RenderType);
    EXPECT_EQ(std::vector<float>({act->m_Uvwrap, act->m_uVwrap, act->m_Uvspeed, act->m_uVspeed, act->m_Uvspeedrnd,
                                  act->m_uVspeedrnd}),
              c.material ? std::vector<float>({1, 1, 0, 0, 0, 0})
                         : std::vector<float>({plain->m_Uvwrap, plain->m_uVwrap, plain->m_Uvspeed, plain->m_uVspeed,
                                               plain->m_Uvspeedrnd, plain->m_uVspeedrnd}));
  }
  delete plain;
  Frames(2);
  std::vector<int> gone(ids.size(), 0);
  for (size_t i = 0; i < ids.size(); i++) {
    SCOPED_TRACE(cases[i].type);
    QVExplosionRingAct *act = RingOf(static_cast<VKBrick *>(VKBase::GetObj(ids[i])));
    ASSERT_NE(act, nullptr);
    EXPECT_TRUE(Near3(V(act->m_outerrad, act->m_middlerad, act->m_innerrad), cases[i].radii, 1e-4f));
    EXPECT_NEAR(act->m_expansionmax, cases[i].expmax2, 1e-4f);
  }
  for (int frame = 3; frame <= 100; frame++) {
    Frame();
    for (size_t i = 0; i < ids.size(); i++)
      if (!gone[i] && !VKBase::GetObj(ids[i])) gone[i] = frame;
  }
  for (size_t i = 0; i < ids.size(); i++) EXPECT_EQ(gone[i], cases[i].frames) << cases[i].type;
}

TEST_F(Explosions, LinkModesPositionsAndTheEnd) {
  VKBrick *ref = Add(new VKBrick, nullptr, 5, 0, 0);
  VKBrick *follow = QVExplosionManager(0, ref, 1, 0);
  EXPECT_EQ(follow->GetParent(), ref);
  VKBrick *loose = QVExplosionManager(0, ref, 7, 0);
  EXPECT_EQ(loose->GetParent(), nullptr);
  EXPECT_NE(GlowOf(loose), nullptr);
  VKBrick::DeleteTree(loose);
  VKVect at = V(4, 5, 6);
  VKBrick *there = QVExplosionManager(3, at, 0);
  EXPECT_EQ(there->GetParent(), root);
  EXPECT_TRUE(Near3(there->GetAbsMatrix().t, V(4, 5, 6)));
  // Preset 0 fades out by a quarter a frame: 1 - 0.75^k reaches 0.95 at
  // k = 11, and the brick goes with it.
  int32_t id = follow->GetID();
  int frames = 0;
  while (VKBase::GetObj(id) && frames < 100) {
    Frame();
    frames++;
  }
  EXPECT_EQ(frames, 12);
}

TEST_F(Explosions, RayFlareExplosions) {
  VKBrick *at = Add(new VKBrick, nullptr, 1, 2, 3);
  const uint32_t w = __vkrnd;
  EXPECT_EQ(QVExplosion::Explode(2, at), nullptr);
  EXPECT_EQ(QVExplosion::Explode(-1, at), nullptr);
  EXPECT_EQ(__vkrnd, w);
  EXPECT_EQ(root->GetLastChild(), at);
  // Without global resources the rays keep the generated material.
  auto *flare = static_cast<QVFlare *>(QVExplosion::Explode(0, at));
  ASSERT_NE(flare, nullptr);
  EXPECT_EQ(flare->GetParent(), root);
  EXPECT_TRUE(Near3(flare->GetAbsMatrix().t, V(1, 2, 3)));
  EXPECT_EQ(flare->m_raymat.GetID(), 0);
  EXPECT_EQ((int32_t)flare->m_rndseed, (int32_t)((After(w, 1) >> 16) & 0x7FFF) + 1);
  EXPECT_EQ((int32_t)flare->m_RenderSetting, 0x2080000 + 0xa062);
  EXPECT_EQ((float)flare->m_rayradamp, 6.0f);
  EXPECT_EQ((float)flare->m_aimmul, 0.9f);
  EXPECT_EQ((int32_t)flare->m_fadedelay, 0);
  EXPECT_EQ(flare->m_acttransparency, 1.0f);
  EXPECT_NE(flare->GetMesh(), nullptr);
  // With them, the first one.
  VKBrick *holder = Add(new VKBrick);
  auto *store = AddAct(new QVGlobalResources, holder);
  int32_t mat = vkCache->AddEntry(new VKMaterial);
  store->m_globalresources.AddResource(mat);
  auto *big = static_cast<QVFlare *>(QVExplosion::Explode(1, at));
  EXPECT_EQ(big->m_raymat.GetID(), mat);
  EXPECT_EQ((float)big->m_rayspacernd, 30.0f);
  EXPECT_EQ((float)big->m_aimmul, 1.0f);
  // It ends by itself.
  int32_t id = flare->GetID();
  Frames(100);
  EXPECT_EQ(VKBase::GetObj(id), nullptr);
}

// The two ray flares' values, then through the frame loop their scale
// (from 0.1 toward an aim of 5 by an eighth, the aim shrinking by 0.9 a
// frame for type 0 and staying for type 1) and their life: opaque in the
// first frame, then fading out by a quarter a frame to within 0.01 of
// clear. An empty global resource list leaves the generated material.
TEST_F(Explosions, RayFlareValuesScaleAndLife) {
  VKBrick *at = Add(new VKBrick, nullptr, 1, 2, 3);
  VKBrick *holder = Add(new VKBrick);
  AddAct(new QVGlobalResources, holder);
  struct Case {
    int type;
    float rayrad, rayradamp, phaseangaddrnd, phaseadd, rotangadd, strength, strengthrnd, spacernd, aimmul;
    float scale[3];
  } cases[] = {
      {0, 2.0f, 6.0f, 10.0f, 0.05f, -0.02f, 2.0f, 1.0f, 0.0f, 0.9f, {0.7125f, 1.185938f, 1.543945f}},
      {1, 3.0f, 3.0f, 30.0f, -0.11f, 0.008f, 0.04f, 0.04f, 30.0f, 1.0f, {0.7125f, 1.248438f, 1.717383f}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.type);
    auto *flare = static_cast<QVFlare *>(QVExplosion::Explode(c.type, at));
    ASSERT_NE(flare, nullptr);
    EXPECT_EQ(flare->m_raymat.GetID(), 0);
    EXPECT_EQ(std::vector<float>({flare->m_rayrad, flare->m_rayradamp, flare->m_rayphaseangadd,
                                  flare->m_rayphaseangaddrnd, flare->m_rayphasestart, flare->m_rayphaseadd,
                                  flare->m_rayrotangstart, flare->m_rayrotangadd, flare->m_raystrength,
                                  flare->m_raystrengthrnd, flare->m_rayspacernd, flare->m_startscale,
                                  flare->m_aimscale, flare->m_scalesmooth, flare->m_aimmul, flare->m_fadeinrate,
                                  flare->m_fadeoutrate, flare->m_transparency}),
              std::vector<float>({c.rayrad, c.rayradamp, 0.0f, c.phaseangaddrnd, 0.0f, c.phaseadd, 0.0f,
                                  c.rotangadd, c.strength, c.strengthrnd, c.spacernd, 0.1f, 5.0f, 0.125f, c.aimmul,
                                  1.0f, 0.25f, 0.0f}));
    EXPECT_EQ(std::vector<int>({flare->m_explosion, flare->m_die, flare->m_polynum, flare->m_fadedelay}),
              std::vector<int>({1, 1, 24, 0}));
    ASSERT_NE(flare->GetMesh(), nullptr);
    EXPECT_EQ(flare->GetMesh()->m_nNumVert, 2 * 24 + 1);
    const int32_t id = flare->GetID();
    std::vector<float> scale;
    int gone = 0;
    for (int frame = 1; frame <= 40 && !gone; frame++) {
      Frame();
      if (!VKBase::GetObj(id))
        gone = frame;
      else if (frame <= 3)
        scale.push_back(flare->m_Scalex);
    }
    ASSERT_EQ(scale.size(), 3u);
    for (int k = 0; k < 3; k++) EXPECT_NEAR(scale[k], c.scale[k], 1e-5f) << k;
    EXPECT_EQ(gone, 19);
  }
}

}  // namespace

}  // namespace qvexplosion_test
}  // namespace
