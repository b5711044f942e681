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

TEST_F(Explosions, GlowPresetsTakeTheirTableValuesAndExtras) {
  VKBrick *ref = Add(new VKBrick, nullptr, 0, 0, 10);
  game->SetExecFrames(16);
  struct Case {
    int type;
    int points;
    float r, g, b, fadeout, expmax;
    VKVect scale;
  } cases[] = {
      {0, 7, 0.4f, 0.55f, 0.45f, 0.25f, 11.0f, V(1, 1, 1)},
      {4, 8, 0.75f, 0.0f, 0.75f, 0.125f, 20.0f, V(1, 4, 1)},
      {6, 5, 0.0f, 0.5f, 0.6f, 0.1f, 12.0f, V(1, 1, 1)},
      {17, 12, 1.0f, 0.0f, 1.0f, 0.002f, 10.0f, V(1, 1, 1)},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.type);
    QVExplosionGlowAct *act = GlowOf(QVExplosionManager(c.type, ref, 1, 0));
    ASSERT_NE(act, nullptr);
    EXPECT_EQ((int32_t)act->m_polynum, c.points);
    EXPECT_EQ(act->Child()->m_polynum, c.points);
    EXPECT_EQ((float)act->m_innerR, c.r);
    EXPECT_EQ((float)act->m_innerG, c.g);
    EXPECT_EQ((float)act->m_innerB, c.b);
    EXPECT_EQ(act->m_fadeoutrate, c.fadeout);
    EXPECT_EQ((int32_t)act->m_glowbehind, 1);
    EXPECT_EQ(act->m_subtype, 0);
    EXPECT_TRUE(Near3(V(act->Child()->m_Scalex, act->Child()->m_Scaley, act->Child()->m_Scalez), c.scale));
  }
  // The frame angle: the same for every call of a frame, no draw taken.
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
  // Camera looking along +z; the effect brick turned a quarter about y, so
  // the offset lies along one of the brick's horizontal axes.
  VKBrick *ref = Add(new VKBrick, nullptr, 0, 0, 10);
  ref->mtx.m_Value.SetRotation(0, 0x4000, 0);
  ref->InvalidatePos(0);
  VKBrick *b = QVExplosionManager(20, ref, 3, 0);
  QVExplosionGlowAct *act = GlowOf(b);
  VKVect z2 = camera->GetAbsMatrix().vz * 2.0f, local;
  b->GetAbsMatrix().TransposedTrf(z2, local);
  EXPECT_TRUE(Near3(act->m_vector, V(-local.x, -local.y, -local.z)));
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

}  // namespace

}  // namespace qvexplosion_test
}  // namespace
