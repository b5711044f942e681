// Model bricks and their variants, the physics definition, the level of
// detail list and act, and the camera brick: what they ask of the render
// system, their bounds, their mesh changes and the wave-shadow, water and
// per-run colour data they make.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "VK/gfxtest.h"
#include "VK/vkcamera.h"
#include "VK/vklod.h"
#include "VK/vkmodel.h"
#include "VK/vkprim.h"
#include "support/debug_exit.h"

namespace {
namespace model_test {

namespace {

VKMatrix Identity() {
  VKMatrix m;
  m.MakeIdentity();
  return m;
}

// The matrix starts as the identity, so the axes stay unit length and unrotated and only the
// origin moves; the fourth component of the origin is 0.
VKMatrix Translation(float x, float y, float z) {
  VKMatrix m = Identity();
  m.t = VKVect{x, y, z, 0};
  return m;
}

// Makes bricks that tests can draw or measure without loading a level. A brick that goes through
// Model() belongs to the fixture from then on, so a test must neither delete it nor pass in one
// from the stack.
class Models : public Gfx {
 protected:
  // A model brick on a fresh template, with the mesh of the slot.
  VKModel *Model(int32_t mesh, VKModel *m = nullptr) {
    if (!m) m = new VKModel;
    // The template comes from the brick's own factory, so a VKLockedModel passed in gets the
    // template of its class and not a plain VKModelProps. The mesh goes into the brick's handle
    // below; the template's own handle is left as it was made.
    auto *props = static_cast<VKModelProps *>(m->GetBrickFactory()->CreateProps());
    props->m_nType = m->GetBrickFactory()->m_nType;
    m->SetProps(props);
    m->m_3dModelID.m_ID.Change(mesh);
    m->mtx.m_Value = Identity();
    // The matrix was written straight into m_Value, so the cached world matrix has to be marked
    // stale by hand. Tests that move a brick later repeat this call for the same reason.
    m->InvalidatePos();
    owned.push_back(m);
    return m;
  }
  void TearDown() override {
    for (VKModel *m : owned) {
      // The template can be reached only through its model, so the pointer is read before the
      // model goes. The model is deleted first because it still points at the template.
      VKBrickProps *p = m->GetProps();
      delete m;
      delete p;
    }
    Gfx::TearDown();
  }
  std::vector<VKModel *> owned;
};

// --- classes and properties ----------------------------------------------------

TEST_F(Models, TheModelClassesAreRegisteredWithTheirProperties) {
  struct Case {
    const char *name;
    VKBrickFactory *factory;
  } cases[] = {{"VKModel", &VKModelFactoryInstance},           {"VKWorldBlock", &VKWorldBlockFactoryInstance},
               {"VKWorldModel", &VKWorldModelFactoryInstance}, {"VKLockedModel", &VKLockedModelFactoryInstance},
               {"VKHotSpot", &VKHotSpotFactoryInstance}};
  for (const Case &c : cases) {
    EXPECT_EQ(vkObjWizard.FindBrickFactory(c.name), c.factory) << c.name;
    // The first row asks this of VKModel itself, so a class has to count as derived from itself
    // here.
    EXPECT_TRUE(VKObjWizard::IsDerivedFrom(c.factory->m_nType, VKModelFactoryInstance.m_nType)) << c.name;
    VKBrick *b = c.factory->Create();
    EXPECT_EQ(b->IsModel(), 1);
    delete b;
  }
  EXPECT_EQ(vkObjWizard.FindBrickFactory("VKPhysicDef"), &VKPhysicDefFactoryInstance);
  EXPECT_FALSE(VKObjWizard::IsDerivedFrom(VKPhysicDefFactoryInstance.m_nType, VKModelFactoryInstance.m_nType));

  // The level names its mesh by class and name, so the mesh has to be loaded under "m" before
  // LoadLevel resolves the property.
  int32_t mesh = LoadMesh("m", SquareMesh());
  LevelWriter l;
  l.t.brick("BRTR", "VKLockedModel", 1);
  l.t.prop("VKModel", "m_3dModelID").resource("GMDL", "m", "");
  l.t.prop("VKModel", "m_DynamicLights").i32(6);
  l.t.prop("VKModel", "m_RenderSetting").i32(0x200000);
  l.t.prop("VKModel", "m_ExtRenderSetting").i32(0x80);
  l.t.prop("VKModel", "m_StaticColors").colors({{255, 0, 0}, {0, 255, 0}});
  l.t.prop("VKModel", "m_PhysicDef").i32(9);
  l.t.prop("VKLockedModel", "m_bPosY").i32(1);
  l.t.end();
  ASSERT_EQ(LoadLevel(l.bytes()), 1);
  auto *props = static_cast<VKLockedModelProps *>(game->m_pMapRoot);
  ASSERT_NE(props, nullptr);
  EXPECT_EQ(props->m_3dModelID.GetID(), mesh);
  EXPECT_EQ((int32_t)props->m_DynamicLights, 6);
  // The level does not write this property, so the template keeps the default of 0.
  EXPECT_EQ((int32_t)props->m_StaticLights, 0);
  EXPECT_EQ((int32_t)props->m_RenderSetting, 0x200000);
  EXPECT_EQ((int32_t)props->m_ExtRenderSetting, 0x80);
  ASSERT_EQ(props->m_StaticColors.GetCount(), 2);
  // A full 255 in the level arrives as 128: colours are held on a scale where 128 is full
  // strength.
  EXPECT_EQ(props->m_StaticColors[1].g, 128);
  // The number is kept as written although the level has no brick 9. It is looked up when
  // GetPhysicDef is called, not at loading.
  EXPECT_EQ((int32_t)props->m_PhysicDef, 9);
  EXPECT_EQ((int32_t)props->m_bPosY, 1);

  // Create makes the live brick and Init fills it from the template: the mesh and the properties
  // arrive in the brick, which also keeps a pointer to the template. The template stays with the
  // level, so only the brick is deleted at the end.
  auto *m = static_cast<VKLockedModel *>(props->Create(0));
  m->Init(props);
  EXPECT_EQ(m->GetMeshID(), mesh);
  EXPECT_EQ((int32_t)m->m_DynamicLights, 6);
  EXPECT_EQ((int32_t)m->m_bPosY, 1);
  EXPECT_EQ(m->GetModelProps(), props);
  delete m;
}

TEST_F(Models, DefaultsOfModelsAndPhysicsDefinitions) {
  VKModel m;
  EXPECT_EQ((int32_t)m.m_DynamicLights, 1);
  EXPECT_EQ((int32_t)m.m_StaticLights, 0);
  EXPECT_EQ((int32_t)m.m_RenderSetting, 0x80862);
  EXPECT_EQ((int32_t)m.m_ExtRenderSetting, 0);
  EXPECT_EQ(m.m_ModelAlpha, 1.0f);
  EXPECT_EQ(m.GetMesh(), nullptr);
  // Without a mesh the extent and the sphere are still readable and come back as zeros, so callers
  // need no check for a mesh first.
  EXPECT_EQ(m.GetModelExtent().maxx, 0.0f);
  EXPECT_EQ(m.GetModelSphere().r, 0.0f);
  VKModelProps p;
  EXPECT_EQ((int32_t)p.m_RenderSetting, 0x80862);
  EXPECT_EQ((int32_t)p.m_DynamicLights, 1);
  EXPECT_FLOAT_EQ(DefPhysicDef.GetDensity(), 1.0f);
  EXPECT_FLOAT_EQ(DefPhysicDef.GetRolling(), 0.9f);
  EXPECT_FLOAT_EQ(DefPhysicDef.GetFriction(), 1.0f);
  EXPECT_FLOAT_EQ(DefPhysicDef.GetFlexibility(), 1.0f);
  EXPECT_FLOAT_EQ(DefPhysicDef.GetPushSpdLoss(), 0.0f);
  EXPECT_EQ(DefPhysicDef.GetFlags(), 0);
}

// m_PhysicDef holds a number, and GetPhysicDef turns it into a definition on each call, which is
// why one model can be pointed at four different numbers in turn. 0, or the number of a brick of
// another class, ends at the shared DefPhysicDef, so the result is not null in these cases.
TEST_F(Models, ThePhysicsDefinitionComesFromTheTemplateTheObjectOrTheDefault) {
  LevelWriter l;
  l.t.brick("BRTR", "VKBrick", 1).body();
  l.t.brick("CHBR", "VKPhysicDef", 2);
  l.t.prop("VKPhysicDef", "m_Density").real(3.0f);
  l.t.end();
  l.t.end();
  ASSERT_EQ(LoadLevel(l.bytes()), 1);
  VKModel *m = Model(0);
  m->m_PhysicDef = 2;
  EXPECT_FLOAT_EQ(m->GetPhysicDef()->GetDensity(), 3.0f);
  m->m_PhysicDef = 1;  // a template of another class
  EXPECT_EQ(m->GetPhysicDef(), &DefPhysicDef);
  m->m_PhysicDef = 0;
  EXPECT_EQ(m->GetPhysicDef(), &DefPhysicDef);
  // A live physics definition made at run time lends its template.
  auto *def = new VKPhysicDef;
  auto *defProps = new VKPhysicDefProps;
  // The class number is filled in by hand because the lookup depends on the class: number 1 above,
  // a plain VKBrick, was turned down for the default.
  defProps->m_nType = VKPhysicDefFactoryInstance.m_nType;
  defProps->m_Rolling = 0.5f;
  def->SetProps(defProps);
  // AddToList returns the number under which the live object can be found, and that is what the
  // model stores. The rolling value of 0.5 differs from the default 0.9, so the check tells the
  // two definitions apart.
  int32_t id = def->AddToList(VKBase::m_nStaticObjNum);
  m->m_PhysicDef = id;
  EXPECT_FLOAT_EQ(m->GetPhysicDef()->GetRolling(), 0.5f);
  delete def;
  delete defProps;
}

// --- drawing ------------------------------------------------------------------------

TEST_F(Models, DrawingQueuesTheModelWithItsMatrix) {
  VKModel *none = Model(0);
  VKMatrix at = Translation(1, 2, 3);
  none->Render(at);
  EXPECT_EQ(render.models.size(), 0u);  // no mesh: nothing

  VKModel *m = Model(LoadMesh("sq", SquareMesh()));
  m->Render(at);
  ASSERT_EQ(render.models.size(), 1u);
  // The model's own matrix is the identity, so the y of 2 in the queued entry can come only from
  // the matrix handed to Render.
  EXPECT_EQ(render.models[0].model, m);
  EXPECT_EQ(render.models[0].m.t.y, 2.0f);
  EXPECT_EQ(m->GetHarm(), nullptr);

  // The hot spot draws nothing.
  VKModel *spot = Model(LoadMesh("sq2", SquareMesh()), new VKHotSpot);
  spot->Render(at);
  EXPECT_EQ(render.models.size(), 1u);
}

TEST_F(Models, WaveShadowCoordinatesAreProjectedAndCentredByWholeNumbers) {
  MeshBody body;
  body.vertices({{10.25f, 0, 3.5f}, {12.25f, 5, 5.5f}, {11.25f, 0, 4.0f}});
  int32_t mesh = LoadMesh("ws", body);

  // Model space: s = 0.3, no skew.
  VKModel *a = Model(mesh);
  a->m_RenderSetting = VKRS_WAVESHADOW | VKRS_WSMODELSPACE;
  a->mtx.m_Value = Translation(100, 0, 0);
  a->InvalidatePos();
  VKMatrix m = Identity();
  a->Render(m);
  ASSERT_NE(a->GetHarm(), nullptr);
  ASSERT_EQ(render.models.size(), 1u);
  // u = 0.3 x in [3.075, 3.675] -> centre 3 (int(3.375 + 0.5)); v = 0.3 z
  // in [1.05, 1.65] -> centre 1.
  EXPECT_FLOAT_EQ(a->GetHarm()[0].u, 0.3f * 10.25f - 3.0f);
  EXPECT_FLOAT_EQ(a->GetHarm()[1].v, 0.3f * 5.5f - 1.0f);

  // World space with the multi-texture scale: s = 0.1, t = 0.04; the
  // brick's world matrix comes first.
  VKMultiTextureProps mt;
  mt.m_WSScale = 0.1f;
  VKModel *b = Model(mesh);
  b->m_RenderSetting = VKRS_WAVESHADOW;
  b->mtx.m_Value = Translation(100, 0, 0);
  b->InvalidatePos();
  // WSInit works the coordinates out anew on each call, so the later change of scale shows without
  // another draw.
  b->WSInit();
  auto u = [](float x, float y) { return 0.1f * x + 0.04f * y; };
  auto v = [](float y, float z) { return 0.04f * y + 0.1f * z; };
  // Vertices 0 and 1 are the extremes in both directions. u runs from 11.025 to 11.425, with the
  // middle at 11.225, so the centre is 11; v runs from 0.35 to 0.75, with the middle at 0.55, so
  // the centre is int(1.05) = 1. Vertex 0 ends at u = 0.025 and vertex 1 at v = -0.25.
  float u0 = u(110.25f, 0), u1 = u(112.25f, 5), v0 = v(0, 3.5f), v1 = v(5, 5.5f);
  float cu = (float)(int)((u0 + u1) / 2 + 0.5f), cv = (float)(int)((v0 + v1) / 2 + 0.5f);
  EXPECT_NEAR(b->GetHarm()[0].u, u0 - cu, 1e-5f);
  EXPECT_NEAR(b->GetHarm()[1].v, v1 - cv, 1e-5f);
  // Without a scale: 0.05.
  mt.m_WSScale = 0.0f;
  b->WSInit();
  // The difference of two vertices cancels the whole-number centre, leaving the scale alone: 0.05
  // x 2 + 0.02 x 5 = 0.2. The skew is 0.4 of the scale here as it was above, 0.04 for 0.1.
  EXPECT_NEAR(b->GetHarm()[1].u - b->GetHarm()[0].u, 0.05f * 2 + 0.02f * 5, 1e-5f);
}

TEST_F(Models, NonRepeatingWaterIsDrawnTwiceWithADistanceFade) {
  MeshBody body;
  // Vertex 1 shares its x with vertex 0, so it cannot serve for measuring the texture scale and
  // the search has to go on to vertex 2. The distances along z, 20 and 60, give one vertex without
  // fade and one with part of it.
  body.vertices({{0, 0, 20}, {0, 0, 60}, {4, 0, 0}});
  body.uv = {{0, 0}, {1, 1}, {2, 0.5f}};
  body.writeUV = true;
  VKModel *m = Model(LoadMesh("water", body));
  m->m_ExtRenderSetting = VKERS_NOREPWATER;
  VKMatrix at = Identity();
  m->Render(at);
  VKMesh *mesh = m->GetMesh();
  // One Render call queues both passes. The two alphas of a vertex add up to 1, as 0.6 and 0.4 do
  // for vertex 1, so the far mapping takes over by as much as the near one fades.
  ASSERT_EQ(render.models.size(), 2u);
  // Near pass: the mesh's own mapping and the near alphas.
  EXPECT_EQ(render.models[0].uv, mesh->m_pVertUV);
  ASSERT_EQ(render.models[0].alphas.size(), 3u);
  EXPECT_FLOAT_EQ(render.models[0].alphas[0], 1.0f);  // distance 20: w = 0
  EXPECT_FLOAT_EQ(render.models[0].alphas[1], 0.6f);  // distance 60: w = 0.4
  // Far pass: the planar mapping and the far alphas.
  EXPECT_EQ(render.models[1].uv, m->GetHarm());
  ASSERT_EQ(render.models[1].alphas.size(), 3u);
  EXPECT_FLOAT_EQ(render.models[1].alphas[0], 0.0f);
  EXPECT_FLOAT_EQ(render.models[1].alphas[1], 0.4f);
  // Both pointers are put back.
  EXPECT_NE(mesh->m_pVertUV, m->GetHarm());
  EXPECT_EQ(mesh->m_pVertAlpha, render.models[0].alpha);
  // k: vertex 2 is the first whose x, z, u and v all differ from vertex 0:
  // |(2, 0.5)| / |(4, 20)| texture units per world unit, times 0.2; the
  // pairs (k x, k z) are then centred by whole numbers.
  float k = 0.2f * sqrtf(4.25f) / sqrtf(416.0f);
  // Differences between vertices are compared because the centring shifts all of them by the same
  // whole number. k is about 0.0202, so 40 units of z make about 0.81 in v.
  EXPECT_NEAR(m->GetHarm()[1].v - m->GetHarm()[0].v, k * 40.0f, 1e-5f);
  EXPECT_NEAR(m->GetHarm()[2].u - m->GetHarm()[0].u, k * 4.0f, 1e-5f);
}

// A world block takes its alpha from the colour list of the template instead of the mesh's vertex
// alphas, so here the two passes swap the colour array.
TEST_F(Models, WorldBlockWaterFadesTheRunColoursAlpha) {
  MeshBody body;
  body.type = VKMTYP_WORLDBLOCK;
  body.vertices({{0, 0, 20}, {0, 0, 60}, {4, 0, 0}});
  body.strip = std::vector<int16_t>{0, 1, 2, -1};
  VKModel *m = Model(LoadMesh("wb", body, "GWBL"));
  m->m_ExtRenderSetting = VKERS_NOREPWATER;
  VKModelProps *p = m->GetModelProps();
  p->m_StaticColors.Reset(3);
  // The last entry has alpha 0 and must come out as 0 in both passes. The other entries get at
  // least 1 from the formula, so a faded colour does not turn into an alpha of 0.
  for (int i = 0; i < 3; i++) p->m_StaticColors[i] = VKColorRGB{10, 20, 30, (uint8_t)(i == 2 ? 0 : 128)};
  VKMatrix at = Identity();
  m->Render(at);
  ASSERT_EQ(render.models.size(), 2u);
  EXPECT_EQ(render.models[0].colorA, (std::vector<uint8_t>{128, 1 + 76, 0}));  // 1 + int((1 - w) x 127)
  EXPECT_EQ(render.models[1].colorA, (std::vector<uint8_t>{1, 1 + 50, 0}));    // 1 + int(w x 127)
  // m_pAlpha2 holds a whole second colour array for the far pass, not bare alphas, hence the cast
  // before the pointers are compared.
  EXPECT_EQ(render.models[1].staticColors, reinterpret_cast<VKColorRGB *>(m->m_pAlpha2));
  EXPECT_EQ(p->m_StaticColors.GetArray(), render.models[0].staticColors);  // put back
}

TEST_F(Models, LockedModelsFollowTheCamera) {
  VKLockedModel *m = static_cast<VKLockedModel *>(Model(LoadMesh("sky", SquareMesh()), new VKLockedModel));
  // Locking an axis clears that part of the origin in the matrix given to Render: (1, 2, 3) is
  // drawn at (1, 0, 3), level with the camera.
  m->m_bPosY = 1;
  VKMatrix at = Translation(1, 2, 3);
  m->Render(at);
  ASSERT_EQ(render.models.size(), 1u);
  EXPECT_EQ(render.models[0].m.t.x, 1.0f);
  EXPECT_EQ(render.models[0].m.t.y, 0.0f);
  EXPECT_EQ(render.models[0].m.t.z, 3.0f);
  m->m_bPosY = 0;
  // With the direction locked, the matrix is multiplied by the camera's, which takes the view's
  // turn out again. The x is cleared after that product: cleared before it, the z of 3 turned by
  // one radian would leave an x of about 2.5 in size.
  m->m_bDir = 1;
  m->m_bPosX = 1;
  game->mtxCamera = Translation(0, 10, 0);
  game->mtxCamera.YRot(1.0f);
  m->Render(at);
  VKMatrix expect;
  expect.Multiply(at, game->mtxCamera);
  ASSERT_EQ(render.models.size(), 2u);
  EXPECT_EQ(render.models[1].m.t.x, 0.0f);
  EXPECT_FLOAT_EQ(render.models[1].m.t.y, expect.t.y);
  EXPECT_FLOAT_EQ(render.models[1].m.t.z, expect.t.z);
  // The product has to reach the axes as well as the origin, so one turned component is compared
  // too.
  EXPECT_FLOAT_EQ(render.models[1].m.vx.z, expect.vx.z);
}

// --- bounds -----------------------------------------------------------------------------

TEST_F(Models, BoundsFollowTheWorldMatrix) {
  VKModel *m = Model(LoadMesh("sq", SquareMesh()));
  VKMatrix w = Identity();
  w.Scale(2.0f);
  w.t = VKVect{10, 0, 0, 0};
  m->mtx.m_Value = w;
  m->InvalidatePos();
  VKSphere s;
  m->GetBoundingSphere(s);
  EXPECT_EQ(s.c.x, 10.0f);
  // A plain model's sphere sits on the model's origin and reaches the farthest corner of the unit
  // square, sqrt(2) away; the world matrix doubles that and moves the centre to x = 10.
  EXPECT_FLOAT_EQ(s.r, 2.0f * sqrtf(2.0f));
  VKBox b;
  m->GetBoundingBox(b);
  EXPECT_FLOAT_EQ(b.minx, 10.0f);
  EXPECT_FLOAT_EQ(b.maxx, 12.0f);
  EXPECT_FLOAT_EQ(b.maxz, 2.0f);

  VKWorldBlock *wb = static_cast<VKWorldBlock *>(Model(m->GetMeshID(), new VKWorldBlock));
  wb->mtx.m_Value = Translation(0, 5, 0);
  wb->InvalidatePos();
  wb->GetBoundingSphere(s);
  // For the same mesh, a world block's sphere sits in the middle of the square instead, at 0.5, so
  // half the diagonal is enough as its radius. Code that places bounds by the brick's origin would
  // be wrong for this class.
  EXPECT_FLOAT_EQ(s.c.x, 0.5f);
  EXPECT_FLOAT_EQ(s.c.y, 5.0f);
  EXPECT_FLOAT_EQ(s.r, 0.5f * sqrtf(2.0f));

  VKWorldBlock *empty = static_cast<VKWorldBlock *>(Model(0, new VKWorldBlock));
  // Model() has just marked the matrix stale. Asking for it works it out and clears the mark, so
  // the flag seen at the end comes from OnLoad, which has to cope with a missing mesh as well.
  empty->GetAbsMatrix();
  empty->OnLoad();
  EXPECT_TRUE(empty->IsOnFlag(VKF_MTXDIRTY));
}

// --- mesh changes -----------------------------------------------------------------------

TEST_F(Models, MeshChangesKeepDataOnlyForMorphRelatives) {
  int32_t mesh = LoadMesh("sq", SquareMesh());
  VKModel *m = Model(mesh);
  m->m_RenderSetting = VKRS_WAVESHADOW | VKRS_WSMODELSPACE;
  VKModelProps *p = m->GetModelProps();
  p->m_StaticColors.Reset(4);
  VKMatrix at = Identity();
  m->Render(at);
  ASSERT_NE(m->GetHarm(), nullptr);

  int32_t clone = m->CloneMesh();
  ASSERT_NE(clone, 0);
  EXPECT_EQ(m->GetMeshID(), clone);
  EXPECT_EQ(m->GetMesh()->GetMorphParentID(), mesh);
  EXPECT_NE(m->GetHarm(), nullptr);  // a morph child of the same vertex count
  EXPECT_EQ(p->m_StaticColors.GetCount(), 4);
  int32_t entries = vkCache->m_nLastUsed;
  // The model already has a mesh of its own to morph, so the same number comes back, and the
  // unchanged cache count shows that no second copy was made. BeginMorph and EndMorph leave that
  // clone in place too.
  EXPECT_EQ(m->CloneMesh(), clone);  // already a clone: nothing new
  EXPECT_EQ(vkCache->m_nLastUsed, entries);
  m->BeginMorph();
  m->EndMorph();
  EXPECT_EQ(m->GetMeshID(), clone);

  m->SetMesh(mesh);  // back to the parent
  EXPECT_NE(m->GetHarm(), nullptr);
  // This mesh has the same shape as the old one. An equal vertex count is therefore not enough to
  // keep the data; the morph relation decides.
  m->SetMesh(LoadMesh("other", SquareMesh()));  // unrelated
  EXPECT_EQ(m->GetHarm(), nullptr);
  EXPECT_EQ(p->m_StaticColors.GetCount(), 0);

  p->m_StaticColors.Reset(4);
  // The handle is set directly because Model() gave the mesh to the brick and not to the template.
  // SetMesh(0) is then a real change, and the template has to drop its colours by itself.
  p->m_3dModelID.m_ID.Change(mesh);
  p->SetMesh(0);
  EXPECT_EQ(p->m_StaticColors.GetCount(), 0);
  VKModel none;
  EXPECT_EQ(none.CloneMesh(), 0);
}

// --- per-run colours ---------------------------------------------------------------------

TEST_F(Models, WorldBlockRunColoursArePaddedToFours) {
  MeshBody body;
  body.type = VKMTYP_WORLDBLOCK | VKMTYP_1 | VKMTYP_ALPHA;
  body.vertices({{0, 0, 0}, {1, 0, 0}, {0, 0, 1}, {1, 0, 1}, {2, 0, 0}, {2, 0, 1}});
  // Alphas up to 1 count as fractions of 128, so 0.5 gives 64; larger ones count on a scale to
  // 255, so 255 gives 128 and 2 gives 1 (2 x 128 / 255 is just over 1).
  body.alpha = {0.5f, 1.0f, 255.0f, 0.25f, 2.0f, 0.0f};
  body.writeAlpha = true;
  // Each -1 ends a run and takes no colour entry itself. The first run has three indices and gets
  // one padding entry so that the next starts at a multiple of four; the last is not padded, which
  // makes 3 + 1 + 2 = 6 entries.
  body.strip = std::vector<int16_t>{0, 1, 2, -1, 3, 4, -1};
  int32_t mesh = LoadMesh("wb", body, "GWBL");
  VKModelProps p;
  p.m_3dModelID.m_ID.Change(mesh);
  p.m_StaticLights = 1;
  p.OnStart();
  // OnStart also marks the mesh as having colours per run. The whole mask is compared, so the
  // check holds however many bits it has.
  EXPECT_EQ(Res<VKMesh>(mesh)->GetHwAddr() & VKMTYP_RUNCOLORS, VKMTYP_RUNCOLORS);
  ASSERT_EQ(p.m_StaticColors.GetCount(), 6);
  std::vector<std::vector<int>> got;
  for (int i = 0; i < 6; i++) {
    const VKColorRGB &c = p.m_StaticColors[i];
    // The components are stored as ints so that a failed comparison prints numbers and not
    // characters.
    got.push_back({c.r, c.g, c.b, c.a});
  }
  // Run 1: entries 0-2 with the alphas of those indices, entry 3 padding;
  // run 2: entries 4-5.
  EXPECT_EQ(got, (std::vector<std::vector<int>>{{128, 128, 128, 64},
                                                {128, 128, 128, 128},
                                                {128, 128, 128, 128},
                                                {0, 0, 0, 0},
                                                {128, 128, 128, 1},
                                                {128, 128, 128, 0}}));

  // An existing list keeps its colours but is padded again; without static
  // lights the base colour of a fresh list is black.
  VKModelProps q;
  q.m_3dModelID.m_ID.Change(mesh);
  q.OnStart();
  EXPECT_EQ(q.m_StaticColors[0].r, 0);
  // Entry 3 is padding and must be cleared again by the second OnStart, while entry 1 belongs to a
  // vertex and keeps its 7s apart from the alpha.
  q.m_StaticColors[3] = VKColorRGB{9, 9, 9, 9};
  q.m_StaticColors[1] = VKColorRGB{7, 7, 7, 7};
  q.OnStart();
  EXPECT_EQ(q.m_StaticColors[3].r, 0);
  EXPECT_EQ(q.m_StaticColors[1].r, 7);
  EXPECT_EQ(q.m_StaticColors[1].a, 128);  // alpha from the vertex alpha again
}

// --- primitives -----------------------------------------------------------------------------

TEST_F(Models, APrimitiveListIsReplacedByOneNewPrimitive) {
  VKModel *m = Model(0);
  VKBrickProps *t = m->GetProps();
  t->AddPrim(m, new TestPrim);
  t->AddPrim(m, new TestPrim);
  // Both primitives on the template give way to a single one made by the factory. The brick has no
  // copies of its own yet, so the template's list is the one replaced.
  m->CreatePrimList(&TestPrimFactoryInstance);
  ASSERT_NE(t->GetFirstPrim(), nullptr);
  EXPECT_EQ(t->GetFirstPrim()->GetNext(), nullptr);
  EXPECT_EQ(t->GetFirstPrim()->GetParent(), m);
  // A brick with its own copies gets the new one among them.
  m->AddClonePrim(new TestPrim);
  m->AddClonePrim(new TestPrim);
  m->CreatePrimList(&TestPrimFactoryInstance);
  ASSERT_NE(m->m_ClonePrimList, nullptr);
  EXPECT_EQ(m->m_ClonePrimList->GetNext(), nullptr);
  // With copies present, the brick's own list was the one replaced, and the template still has its
  // primitive from the first call.
  EXPECT_NE(t->GetFirstPrim(), nullptr);
  // The template's primitives are freed here, before TearDown deletes the template. The head moves
  // on first, since the next pointer cannot be read from a deleted primitive.
  while (VKPrim *p = t->m_PrimList) {
    t->m_PrimList = p->GetNext();
    delete p;
  }
}

// --- level of detail ------------------------------------------------------------------------

class Lods : public Models {
 protected:
  void SetUp() override {
    Models::SetUp();
    for (const char *n : {"near", "mid", "far"}) mesh.push_back(LoadMesh(n, SquareMesh()));
  }
  // The cache numbers in load order: 0 is "near", 1 is "mid" and 2 is "far".
  std::vector<int32_t> mesh;
};

// Reads the distances in list order, which is the order GetModelID depends on; 0 marks a level
// without a limit.
std::vector<float> Distances(VKLodList *l) {
  std::vector<float> d;
  for (VKLodLevel *x = l->GetLodLevelList(); x; x = x->next) d.push_back(x->distance);
  return d;
}

TEST_F(Lods, LevelsAreOrderedByDistanceWithUnlimitedOnesLast) {
  LodBody body;
  // The levels are written out of order on purpose, so the sorted result has to come from the
  // loading.
  body.levels = {{{"GMDL", "mid", ""}, 50.0f}, {{"GMDL", "far", ""}, 0.0f}, {{"GMDL", "near", ""}, 20.0f}};
  int32_t slot = LoadResource("GLOD", "lod", [&](ChunkWriter &w) { WriteLod(w, body); });
  VKLodList *l = Res<VKLodList>(slot);
  ASSERT_NE(l, nullptr);
  EXPECT_EQ(l->GetClassId(), VKChunkTag("GLOD"));
  EXPECT_EQ(l->GetPriority(), 30);
  EXPECT_STREQ(l->GetPath(nullptr), "");
  EXPECT_EQ(Distances(l), (std::vector<float>{20, 50, 0}));
  struct Case {
    float d;
    int32_t want;
  } cases[] = {{0, mesh[0]}, {20, mesh[0]}, {20.5f, mesh[1]}, {50, mesh[1]}, {1e6f, mesh[2]}};
  for (const Case &c : cases) EXPECT_EQ(l->GetModelID(c.d), c.want) << c.d;
  // Unlimited levels keep their insertion order.
  l->AddModel(mesh[0], 0.0f);
  l->AddModel(mesh[1], 35.0f);
  EXPECT_EQ(Distances(l), (std::vector<float>{20, 35, 50, 0, 0}));
  // The fourth entry is still the "far" mesh from the file, so the level just added with distance
  // 0 went behind it.
  EXPECT_EQ(l->GetLodLevelList()->next->next->next->mID.GetID(), mesh[2]);

  // Removal needs the exact distance.
  EXPECT_EQ(l->RemoveModel(mesh[1], std::nextafter(35.0f, 100.0f)), 0);
  EXPECT_EQ(l->RemoveModel(mesh[1], 35.0f), 1);
  EXPECT_EQ(l->RemoveModel(mesh[1], 35.0f), 0);
  EXPECT_EQ(Distances(l), (std::vector<float>{20, 50, 0, 0}));
}

TEST_F(Lods, APositiveOnlyListHasNoMeshBeyondItsLastDistance) {
  VKLodList l;
  EXPECT_EQ(l.GetModelID(1.0f), 0);
  l.AddModel(mesh[0], 10.0f);
  l.AddModel(mesh[1], 5.0f);
  EXPECT_EQ(Distances(&l), (std::vector<float>{5, 10}));
  // 7 lies beyond the level of 5 and within that of 10, although the 10 was added first. At 11 no
  // level is left, and the answer is 0, as for an empty list.
  EXPECT_EQ(l.GetModelID(7.0f), mesh[0]);
  EXPECT_EQ(l.GetModelID(11.0f), 0);
}

TEST_F(Lods, ClonesHoldOneMorphCloneOfTheFirstMesh) {
  LodBody body;
  body.levels = {{{"GMDL", "near", ""}, 20.0f}, {{"GMDL", "far", ""}, 0.0f}};
  int32_t slot = LoadResource("GLOD", "lod", [&](ChunkWriter &w) { WriteLod(w, body); });
  VKLodList *l = Res<VKLodList>(slot);
  VKCacheID clone;
  // The handle holds a reference to the clone, so it stays in the cache while the test looks at
  // it.
  clone.Change(l->CreateClone());
  VKLodList *c = Res<VKLodList>(clone.GetID());
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->GetCloneParent(), l);
  EXPECT_EQ(Distances(c), (std::vector<float>{0}));
  // In the original list a distance of 100 picks "far", but the clone's one level has no limit and
  // comes from the first mesh, so the morph parent is "near".
  VKMesh *m = Res<VKMesh>(c->GetModelID(100.0f));
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->GetMorphParentID(), mesh[0]);
  EXPECT_EQ(c->CreateClone(), 0);  // a clone is not cloned again
  VKLodList empty;
  EXPECT_EQ(empty.CreateClone(), 0);
}

TEST_F(Lods, ALevelNamingAnotherClassHasNoMesh) {
  LodBody body;
  // The first level names the very list being loaded. The reference count of 0 below shows that
  // the list holds no reference to itself.
  body.levels = {{{"GLOD", "lod", ""}, 5.0f}, {{"GMDL", "near", ""}, 0.0f}};
  int32_t slot = LoadResource("GLOD", "lod", [&](ChunkWriter &w) { WriteLod(w, body); });
  VKLodList *l = Res<VKLodList>(slot);
  ASSERT_NE(l, nullptr);
  EXPECT_EQ(l->GetRefCount(), 0);
  // The level stays in the list without a mesh, so a distance within its 5 units gives 0 and does
  // not fall through to "near".
  EXPECT_EQ(l->GetModelID(1.0f), 0);
  EXPECT_EQ(l->GetModelID(10.0f), mesh[0]);
}

TEST_F(Lods, AMissingMeshIsFatal) {
  LodBody body;
  body.levels = {{{"GMDL", "gone", ""}, 1.0f}};
  EXPECT_DEBUG_EXIT(LoadResource("GLOD", "lod", [&](ChunkWriter &w) { WriteLod(w, body); }), 1,
                    "Load error: Ref'd resource not found");
}

TEST_F(Lods, TheActSwitchesItsModelByCameraDistance) {
  VKLodList *l = new VKLodList;
  int32_t slot = vkCache->AddEntry(l);
  l->AddModel(mesh[0], 20.0f);
  l->AddModel(mesh[1], 50.0f);
  // The model starts with a mesh that is not in the list, so the first switch is visible.
  VKModel *m = Model(mesh[2]);
  auto *act = new VKLod;
  act->SetLodList(slot);
  m->AddAct(act);
  EXPECT_EQ(act->GetLodList(), l);
  EXPECT_EQ(act->GetLodListID(), slot);
  // OnRender is called directly, with the distance set through the view matrix: 30 lies past 20
  // and within 50, which picks the second level.
  game->mtxView = Translation(0, 0, 30);  // the camera 30 units away
  act->OnRender();
  EXPECT_EQ(m->GetMeshID(), mesh[1]);
  game->mtxView = Translation(0, 0, 10);
  act->OnRender();
  EXPECT_EQ(m->GetMeshID(), mesh[0]);
  game->mtxView = Translation(0, 0, 80);  // beyond every level: no mesh
  act->OnRender();
  EXPECT_EQ(m->GetMeshID(), 0);
  m->Render(game->mtxView);
  EXPECT_EQ(render.models.size(), 0u);
  EXPECT_EQ(vkObjWizard.FindActFactory("VKLod"), &VKLodFactoryInstance);
  EXPECT_EQ(VKLodFactoryInstance.GetOwner(), &VKModelFactoryInstance);
}

// --- camera ---------------------------------------------------------------------------------

TEST_F(Gfx, TheCameraTellsTheRenderSystemAndClipsAgainstItsSlopes) {
  VKCamera cam;
  // Take hands over the calls recorded so far and starts afresh, so each check sees just the calls
  // since the one before.
  EXPECT_EQ(render.Take(), "CreateCamera\n");
  cam.OnLoad();
  EXPECT_EQ(render.Take(), "SetCamera\n");
  // The default opening angle is about 40 degrees. The 4:3 shape is shared between the axes by its
  // square root, so the slopes are about 0.420 and 0.315 and their quotient is 4/3 again.
  float t = tanf(0.6981317f / 2), s = sqrtf(640.0f / 480.0f);
  EXPECT_FLOAT_EQ(cam.m_RatioX, t * s);
  EXPECT_FLOAT_EQ(cam.m_RatioY, t / s);
  // Each code is one bit for the plane a point lies beyond: 1 near, 2 far, 4 and 8 for low and
  // high x, 16 and 32 for high and low y. At depth 10 the view reaches about 4.2 to each side in
  // x, so 100 is well outside. A point at the near distance of 0.5 is still inside.
  struct Case {
    VKVect p;
    int32_t code;
  } cases[] = {
      {{0, 0, 0.5f, 0}, 0},   {{0, 0, 0.49f, 0}, 1},  {{0, 0, 10, 0}, 0},      {{0, 0, 1001, 0}, 2},
      {{-100, 0, 10, 0}, 4}, {{100, 0, 10, 0}, 8},   {{0, -100, 10, 0}, 32}, {{0, 100, 10, 0}, 16},
  };
  for (const Case &c : cases) EXPECT_EQ(cam.Clip(c.p), c.code) << c.p.x << " " << c.p.y << " " << c.p.z;
  // A box across the left plane with no corner inside is not rejected.
  EXPECT_EQ(cam.Clip(VKBox{-100, -1, 5, 100, 1, 6}), 0);
  EXPECT_EQ(cam.Clip(VKBox{-100, -1, 5, -50, 1, 6}), 4);
  EXPECT_EQ(cam.Clip(VKBox{-1, -1, -1, 1, 1, 1}, Translation(0, 0, 2000)), 2);
  // The slopes are stored values, so a new ratio has no effect until InitValues runs. 200 halves
  // the aspect under the root, which brings the x slope down to about 0.297.
  cam.m_nRatio = 200;
  cam.InitValues();
  EXPECT_FLOAT_EQ(cam.m_RatioX, t * sqrtf(0.5f * 640.0f / 480.0f));
}

// At exactly the water level the camera counts as under water, and above begins beyond it. Without
// the water flag both questions are answered with no, so one is not simply the opposite of the
// other.
TEST_F(Gfx, AWaterCameraAtTheWaterLevelIsUnderWater) {
  VKCamera cam;
  cam.m_WaterLevel = 5.0f;
  cam.mtx.m_Value = Translation(0, 5, 0);
  cam.InvalidatePos();
  EXPECT_FALSE(cam.IsUnderWater());  // not a water camera
  EXPECT_FALSE(cam.IsAboveWater());
  cam.m_CameraFlags = VKCAMERA_WATER;
  EXPECT_TRUE(cam.WaterCamera());
  EXPECT_TRUE(cam.IsUnderWater());
  EXPECT_FALSE(cam.IsAboveWater());
  cam.mtx.m_Value = Translation(0, 5.5f, 0);
  // The height is taken from the cached world matrix, so without this call the camera would still
  // be judged at y = 5.
  cam.InvalidatePos();
  EXPECT_TRUE(cam.IsAboveWater());
  EXPECT_FALSE(cam.IsUnderWater());
}

}  // namespace

}  // namespace model_test
}  // namespace
