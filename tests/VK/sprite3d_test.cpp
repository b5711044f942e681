// The 3D sprite: its quad model, the drawing matrix of each sprite type and
// what reaches RenderModel.
#include <gtest/gtest.h>

#include <cmath>

#include "VK/scenetest.h"
#include "VK/vk3dsprite.h"
#include "VK/vkgame.h"
#include "VK/vkmesh.h"

namespace {
namespace sprite3d_test {

namespace {

// Draws a textured quad in world space and checks the matrix and settings that arrive in the
// scene's list of rendered models. SetUp builds a 64 x 128 texture, a material on it and a camera
// at the origin with world axes, so an unscaled rectangle is 1 wide and 2 tall. Tests add a sprite
// with that material, change its properties, then call Draw, which renders it and hands back the
// newest recorded matrix. A test that needs another view must set the camera before drawing.
class Sprite3d : public Scene {
 protected:
  void SetUp() override {
    Scene::SetUp();
    tex = Texture(64, 128);
    mat = Material({tex});
    Camera(Mtx(V(1, 0, 0), V(0, 1, 0), V(0, 0, 1), V(0, 0, 0)));
  }
  void Camera(const VKMatrix &k) {
    game->mtxCamera = k;
    // The view matrix is the inverse of the camera matrix, so both are set together; changing just
    // one would leave the two disagreeing about where the viewer is.
    game->mtxView.Invert(k);
  }
  VK3dSprite *Sprite(float x, float y, float z, int32_t type) {
    auto *s = Add(new VK3dSprite, nullptr, x, y, z);
    s->m_MaterialID.m_ID.Change(mat);
    s->m_SpriteType = type;
    return s;
  }
  // Draws the sprite with its world matrix; the matrix RenderModel got, or
  // false when nothing was queued.
  bool Draw(VK3dSprite *s, VKMatrix &out) {
    // Earlier draws stay in the list, so only growth shows that this call queued a model. When
    // nothing was queued, out keeps its old value.
    size_t before = scene.models.size();
    s->Render(s->GetAbsMatrix());
    if (scene.models.size() == before) return false;
    out = scene.models.back().m;
    return true;
  }
  static void ExpectVect(const VKVect &v, float x, float y, float z, const char *what) {
    EXPECT_NEAR(v.x, x, 1e-5f) << what;
    EXPECT_NEAR(v.y, y, 1e-5f) << what;
    EXPECT_NEAR(v.z, z, 1e-5f) << what;
  }
  int32_t tex = 0, mat = 0;
};

}  // namespace

TEST_F(Sprite3d, DefaultsAndTheRegisteredProperties) {
  VK3dSprite s;
  EXPECT_EQ((int32_t)s.m_SpriteType, 0);
  EXPECT_EQ((float)s.m_CenterX, 0.5f);
  EXPECT_EQ((float)s.m_Scale, 1.0f);
  EXPECT_EQ((int32_t)s.m_RenderSetting, 0x80062);
  EXPECT_EQ((int32_t)s.m_DynamicLights, 0);
  EXPECT_EQ(s.m_SpriteAlpha, 1.0f);
  VK3dSpriteProps p;
  EXPECT_EQ((int32_t)p.m_RenderSetting, 0x80062);
  EXPECT_EQ((float)p.m_CenterY, 0.5f);
  EXPECT_STREQ(VK3dSpriteFactoryInstance.GetClassName(), "VK3dSprite");
  EXPECT_EQ(VK3dSpriteFactoryInstance.GetBase(), &VKLibBrickFactoryInstance);
  int n = 0;
  // The walk stops at the first entry owned by another factory, so n counts just the properties
  // this class registered itself.
  for (VKPropInfo *i = VK3dSpriteFactoryInstance.m_pPropList; i && i->m_pOwner == &VK3dSpriteFactoryInstance;
       i = i->m_pNext)
    n++;
  EXPECT_EQ(n, 9);
}

TEST_F(Sprite3d, TheQuadModel) {
  VK3dSprite s;
  ASSERT_NE(s.GetModel(), nullptr);
  VKMesh *m = s.GetModel()->GetMesh();
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(vkCache->GetRes(m->GetCacheID()), m);
  ASSERT_EQ(m->GetNumVert(), 4);
  ExpectVect(m->m_pVertPos[0], -0.5f, -0.5f, 0, "vertex 0");
  ExpectVect(m->m_pVertPos[3], 0.5f, 0.5f, 0, "vertex 3");
  // The normal points to -z. The default camera looks along +z, so an unturned quad in front of it
  // faces the viewer.
  ExpectVect(m->m_pVertNorm[2], 0, 0, -1, "normal");
  EXPECT_EQ(m->m_pVertUV[0].u, 0.0f);
  // v runs against y: the lower left vertex 0 has v = 1 and the upper right vertex 3 has v = 0,
  // which keeps the texture upright.
  EXPECT_EQ(m->m_pVertUV[0].v, 1.0f);
  EXPECT_EQ(m->m_pVertUV[3].u, 1.0f);
  EXPECT_EQ(m->m_pVertUV[3].v, 0.0f);
  ASSERT_EQ(m->GetNumTri(), 2);
  EXPECT_EQ(m->m_pTri[1].v1, 1);
  EXPECT_EQ(m->m_pTri[1].v2, 3);
  EXPECT_EQ(m->m_pTri[1].v3, 2);
  ExpectVect(m->m_pTriNorm[0], 0, 0, -1, "face normal");
  ASSERT_EQ(m->GetNumTriSet(), 1);
  EXPECT_EQ(m->m_pTriSet[0].m_nNumTri, 2);
  EXPECT_EQ(m->GetMaterialNum(), 1);
  EXPECT_EQ(m->GetMaterialID(0), 0);
  EXPECT_FLOAT_EQ(m->m_Extent.maxx, 0.5f);
  // The radius reaches from the centre to a corner: sqrt(0.5 * 0.5 + 0.5 * 0.5) = sqrt(0.5).
  EXPECT_FLOAT_EQ(m->m_Sphere.r, sqrtf(0.5f));
}

TEST_F(Sprite3d, TheRectangleFollowsTheTextureAspectAndTheScale) {
  VK3dSprite *s = Sprite(1, 2, 3, 1);
  s->m_Scale = 2.0f;
  s->m_ExtRenderSetting = 0x4000;
  s->m_DynamicLights = 6;
  s->m_SpriteAlpha = 0.25f;
  VKMatrix M;
  ASSERT_TRUE(Draw(s, M));
  // The width is the scale, 2, and the height is the scale times texture height over width, 2 *
  // 128 / 64 = 4.
  ExpectVect(M.vx, 2, 0, 0, "2 wide");
  ExpectVect(M.vy, 0, 4, 0, "4 tall");
  ExpectVect(M.t, 1, 2, 3, "centred on the sprite");
  const ModelSettings &m = scene.settings.back();
  EXPECT_EQ(m.rs, 0x80062);
  EXPECT_EQ(m.ext, 0x4000);
  EXPECT_EQ(m.dynamicLights, 6);
  EXPECT_EQ(m.alpha, 0.25f);
  EXPECT_EQ(m.material, mat);
  EXPECT_FLOAT_EQ(m.extent.minx, -0.5f);
  EXPECT_FLOAT_EQ(m.extent.maxx, 1.5f);
  EXPECT_FLOAT_EQ(m.extent.maxy, 3.5f);
  EXPECT_FLOAT_EQ(m.extent.maxz, 0.0f);
  // Half the diagonal of the 2 x 4 rectangle: sqrt(4 + 16) / 2.
  EXPECT_FLOAT_EQ(m.radius, sqrtf(20.0f) / 2);
}

TEST_F(Sprite3d, ThePivotShiftsAlongTheWorldAxes) {
  VK3dSprite *s = Sprite(1, 2, 3, 1);
  s->SetRelMatrix(Mtx(V(0, 0, -1), V(0, 1, 0), V(1, 0, 0), V(1, 2, 3)));  // turned about y
  s->InvalidatePos();
  s->m_CenterX = 0.0f;
  s->m_CenterY = 1.0f;
  VKMatrix M;
  ASSERT_TRUE(Draw(s, M));
  // Each shift is 0.5 minus the pivot: x = 1 + (0.5 - 0) and y = 2 + (0.5 - 1). The expected y
  // shift is not multiplied by the rectangle's height of 2.
  ExpectVect(M.t, 1.5f, 1.5f, 3, "by (0.5, -0.5) along world x and y, whatever the orientation");
  ExpectVect(M.vx, 0, 0, -1, "x scaled by 1");
  ExpectVect(M.vy, 0, 2, 0, "y scaled by 2");
}

TEST_F(Sprite3d, TheAngleTurnsTheRectangleInItsPlane) {
  VK3dSprite *s = Sprite(0, 0, 5, 1);
  s->m_Angle = 1.5707964f;
  VKMatrix M;
  ASSERT_TRUE(Draw(s, M));
  // A quarter turn puts the side of length 1 along world y and the side of length 2 along world x.
  // The absolute values accept either turning direction.
  EXPECT_NEAR(fabsf(M.vx.y), 1.0f, 1e-4f);
  EXPECT_NEAR(fabsf(M.vy.x), 2.0f, 1e-4f);
  EXPECT_NEAR(M.vx.z, 0.0f, 1e-5f);
}

TEST_F(Sprite3d, ScreenParallelSpritesTakeTheCameraRotation) {
  // Camera at (0, 0, -10) turned a quarter about z.
  Camera(Mtx(V(0, 1, 0), V(-1, 0, 0), V(0, 0, 1), V(0, 0, -10)));
  VK3dSprite *s = Sprite(1, 2, 3, 2);
  VKMatrix M;
  ASSERT_TRUE(Draw(s, M));
  ExpectVect(M.vx, 0, 1, 0, "the camera's x");
  ExpectVect(M.vy, -2, 0, 0, "the camera's y, 2 tall");
  ExpectVect(M.t, 1, 2, 3, "at the sprite");
  // Behind the camera: nothing, and the not-drawn flag stays as it was.
  VK3dSprite *behind = Sprite(0, 0, -20, 2);
  // The flag is tried both set and clear, because one starting value alone could not tell an
  // untouched flag from one overwritten with the same value.
  behind->SetFlag(VKF_NOTDRAWN);
  EXPECT_FALSE(Draw(behind, M));
  EXPECT_TRUE(behind->IsOnFlag(VKF_NOTDRAWN));
  behind->ClrFlag(VKF_NOTDRAWN);
  EXPECT_FALSE(Draw(behind, M));
  EXPECT_FALSE(behind->IsOnFlag(VKF_NOTDRAWN));
}

TEST_F(Sprite3d, TurningSpritesFaceTheCameraAboutTheVerticalAxis) {
  VK3dSprite *s = Sprite(3, 1, 4, 0);
  VKMatrix M;
  ASSERT_TRUE(Draw(s, M));
  // Seen from the origin, the sprite lies at (3, 4) in the xz plane, at distance 5. That gives z =
  // (0.6, 0, 0.8) and, at right angles to it, x = (0.8, 0, -0.6). The sprite's height of 1 plays
  // no part.
  ExpectVect(M.vx, 0.8f, 0, -0.6f, "x");
  ExpectVect(M.vy, 0, 2, 0, "y");
  ExpectVect(M.vz, 0.6f, 0, 0.8f, "z: away from the camera");
  ExpectVect(M.t, 3, 1, 4, "at the sprite");
  EXPECT_FALSE(Draw(Sprite(0, 0, -1, 0), M)) << "behind the camera";
  // Straight above the camera the world orientation stays.
  ASSERT_TRUE(Draw(Sprite(0, 5, 0, 0), M));
  ExpectVect(M.vx, 1, 0, 0, "x above");
  ExpectVect(M.vz, 0, 0, 1, "z above");
  // Another type number draws the same way.
  ASSERT_TRUE(Draw(Sprite(3, 1, 4, 7), M));
  ExpectVect(M.vx, 0.8f, 0, -0.6f, "type 7");
}

TEST_F(Sprite3d, TheNotDrawnFlagFollowsTheModel) {
  VK3dSprite *s = Sprite(0, 0, 5, 1);
  VKMatrix M;
  scene.cull = true;
  // A culled model is still recorded, so Draw returns true and only the flag shows the culling.
  ASSERT_TRUE(Draw(s, M));
  EXPECT_TRUE(s->IsOnFlag(VKF_NOTDRAWN));
  scene.cull = false;
  // Only the model's flag is cleared by hand. The sprite's own flag is still set from the first
  // draw, so the second draw has to clear it.
  s->GetModel()->ClrFlag(VKF_NOTDRAWN);
  ASSERT_TRUE(Draw(s, M));
  EXPECT_FALSE(s->IsOnFlag(VKF_NOTDRAWN));
}

TEST_F(Sprite3d, NothingIsDrawnWithoutATexture) {
  VK3dSprite *s = Sprite(0, 0, 5, 1);
  VKMatrix M;
  s->m_MaterialID.m_ID.Change(0);
  EXPECT_FALSE(Draw(s, M)) << "no material";
  s->m_MaterialID.m_ID.Change(Material({}, "bare"));
  EXPECT_FALSE(Draw(s, M)) << "a material without texture";
  // The height is derived from texture height over width, which has no usable value for a width of
  // 0.
  s->m_MaterialID.m_ID.Change(Material({Texture(0, 16, "narrow")}, "narrow"));
  EXPECT_FALSE(Draw(s, M)) << "a texture without width";
  // This ID does name a live resource, but one of the wrong kind, so finding something under the
  // ID is not enough.
  s->m_MaterialID.m_ID.Change(tex);
  EXPECT_FALSE(Draw(s, M)) << "a texture is no material";
}

TEST_F(Sprite3d, BoundsFromTheQuadCorners) {
  VK3dSprite *s = Sprite(1, 2, 3, 1);
  s->SetRelMatrix(Mtx(V(2, 0, 0), V(0, 1, 0), V(0, 0, 1), V(1, 2, 3)));
  s->InvalidatePos();
  VKBox b;
  s->GetBoundingBox(b);
  // The x axis has length 2, so x spans 1 - 0.5 * 2 to 1 + 0.5 * 2. The texture's aspect is not
  // applied here: y starts at 2 - 0.5, and the flat quad has no depth in z.
  EXPECT_FLOAT_EQ(b.minx, 0.0f);
  EXPECT_FLOAT_EQ(b.maxx, 2.0f);
  EXPECT_FLOAT_EQ(b.miny, 1.5f);
  EXPECT_FLOAT_EQ(b.minz, 3.0f);
  EXPECT_FLOAT_EQ(b.maxz, 3.0f);
  VKSphere sp;
  s->GetBoundingSphere(sp);
  ExpectVect(sp.c, 1, 2, 3, "centre");
  // The half sides are 1 and 0.5, so a corner lies sqrt(1 + 0.25) from the centre.
  EXPECT_FLOAT_EQ(sp.r, sqrtf(1.25f));
}

TEST_F(Sprite3d, TheModelAndItsMeshGoWithTheSprite) {
  auto count = [] {
    int n = 0;
    // The scan starts at 1 because ID 0 stands for no resource. The upper bound is read anew on
    // each count, as creating a sprite may raise it.
    for (int32_t i = 1; i <= vkCache->m_nLastUsed; i++) n += vkCache->GetRes(i) ? 1 : 0;
    return n;
  };
  int before = count();
  auto *s = new VK3dSprite;
  EXPECT_EQ(count(), before + 1);
  s->CreateModel();
  EXPECT_EQ(count(), before + 1) << "a new model replaces the old one";
  delete s;
  EXPECT_EQ(count(), before);
}

}  // namespace sprite3d_test
}  // namespace
