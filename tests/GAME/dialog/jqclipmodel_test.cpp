// The clipped model: the view's side planes, the sphere test, the cut of
// triangles that cross the view's borders with their new vertices, the
// colour rule of cut vertices, the clip mesh's capacity, visibility mode
// and the depth scan for the camera.
#include "GAME/dialog/jqclipmodel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "GAME/effecttest.h"
#include "VK/vkmat.h"

namespace {
namespace jqclipmodel_test {

namespace {

// The camera at the origin looks along +z; with the test render system's
// aspect values (2, 2.5) the view's left and right borders are x = -/+ z/2
// and its upper and lower borders y = +/- z/2.5, each drawn in by a
// quarter percent: at depth 10, x = -/+ 5 k and y = +/- 4 k.
constexpr float k = 1.0f / 1.0025f;
class ClipModel : public Effects {
 protected:
  VKModel *model = nullptr;
  JQClipModel *clip = nullptr;
  JQClipModelProps props;
  // A model of the triangles with the act active on it.
  void Make(const std::vector<VKVect> &pos, const std::vector<VKTriangle> &tri, int mode = 0) {
    model = Model(TriMesh(pos, tri));
    props.m_nType = JQClipModelFactoryInstance.m_nType;
    props.mode = mode;
    clip = AddAct(new JQClipModel, model);
    clip->SetProps(&props);
    clip->Activate(0);
  }
  void TearDown() override {
    if (clip) clip->SetProps(nullptr);
    Effects::TearDown();
  }
  // The model's own mesh, while the act holds it.
  VKMesh *Own() { return VKMeshOf(vkCache->GetRes(clip->parentmeshid.GetID())); }
  VKMesh *Drawn() { return model->GetMesh(); }
  bool Hidden() { return model->IsOnFlag(VKF_HIDDEN); }
};

// Two vertices at x and y on the plane z = 10 and the third one's place.
std::vector<VKVect> Tri3(float ax, float ay, float bx, float by, float cx, float cy) {
  return {V(ax, ay, 10), V(bx, by, 10), V(cx, cy, 10)};
}

}  // namespace

// The planes point into the view, through the borders.
TEST_F(ClipModel, ThePlanesAreTheViewsSideBorders) {
  Make(Tri3(0, 0, 1, 0, 0, 1), {{0, 1, 2}});
  VKMatrix m;
  m.MakeIdentity();
  ASSERT_EQ(clip->CalcClippingPlanes(m), 1);
  struct Case {
    JQPlane *plane;
    VKVect on, inside;
  } cases[] = {
      {&clip->plleft, V(-5 * k, 0, 10), V(-4.9f, 0, 10)},
      {&clip->plup, V(0, 4 * k, 10), V(0, 3.9f, 10)},
      {&clip->plright, V(5 * k, 0, 10), V(4.9f, 0, 10)},
      {&clip->pldown, V(0, -4 * k, 10), V(0, -3.9f, 10)},
  };
  for (const Case &c : cases) {
    EXPECT_NEAR(c.on * c.plane->v - c.plane->d, 0.0f, 1e-3f);
    EXPECT_GT(c.inside * c.plane->v - c.plane->d, 0.0f);
  }
  EXPECT_TRUE(Near3(clip->camdir, V(0, 0, 1)));
  // A model turned and moved gets the planes in its own space: moved 3
  // along x, the left border at depth 10 is its x -3 - 5 k.
  m.t = V(3, 0, 0);
  clip->CalcClippingPlanes(m);
  EXPECT_NEAR(V(-3 - 5 * k, 0, 10) * clip->plleft.v - clip->plleft.d, 0.0f, 1e-3f);
}

// One vertex beyond the left border: the triangle becomes a quadrilateral
// drawn as two triangles, both using the two new vertices on the border;
// the model draws the clip mesh. Back inside, it draws its own mesh again.
TEST_F(ClipModel, OneVertexOutsideGivesTwoTrianglesSharingTheNewVertices) {
  Make(Tri3(-8, 0, 2, -2, 2, 2), {{0, 1, 2}});
  Frame();
  VKMesh *cut = Drawn();
  ASSERT_NE(cut, Own());
  EXPECT_STREQ(cut->GetSubname(), "ClippingMesh");
  ASSERT_EQ(cut->GetNumTri(), 2);
  ASSERT_EQ(cut->GetNumVert(), 5);
  ASSERT_EQ(cut->m_pTriSet[0].m_nNumTri, 2);
  for (int v = 3; v < 5; v++) EXPECT_NEAR(cut->m_pVertPos[v].x, -5 * k, 1e-3f);
  for (int t = 0; t < 2; t++) {
    const VKTriangle &tr = cut->m_pTri[t];
    int fresh = (tr.v1 >= 3) + (tr.v2 >= 3) + (tr.v3 >= 3);
    EXPECT_GE(fresh, 1);
    for (int32_t i : {tr.v1, tr.v2, tr.v3}) EXPECT_NE(i, 0) << "the outside vertex stays in use";
  }
  // Both new vertices are used, and the two triangles share an edge.
  std::vector<int> uses(5, 0);
  for (int t = 0; t < 2; t++)
    for (int32_t i : {cut->m_pTri[t].v1, cut->m_pTri[t].v2, cut->m_pTri[t].v3}) uses[i]++;
  EXPECT_EQ(uses[0], 0);
  EXPECT_EQ(uses[1] + uses[2] + uses[3] + uses[4], 6);
  EXPECT_GE(uses[3], 1);
  EXPECT_GE(uses[4], 1);
  EXPECT_FALSE(Hidden());
  // The model moved away into the view shows its own mesh.
  VKMesh *own = Own();
  model->mtx.m_Value.t = V(0, 0, 10);
  model->InvalidatePos(0);
  Frame();
  EXPECT_EQ(Drawn(), Own());
  // Deactivated: the own mesh, the clip mesh gone.
  model->mtx.m_Value.t = V(0, 0, 0);
  model->InvalidatePos(0);
  Frame();
  ASSERT_NE(Drawn(), Own());
  int32_t cutId = clip->mymeshid.GetID();
  clip->Deactivate(0);
  EXPECT_EQ(Drawn(), own);
  EXPECT_EQ(vkCache->GetRes(cutId), nullptr);
}

// The shapes of the cut: polygons of the sides left after each plane, as
// fans; whole triangles kept or dropped as they are.
TEST_F(ClipModel, CutShapes) {
  struct Case {
    const char *what;
    std::vector<VKVect> pos;
    int tris, verts;  // of the clip mesh; 0 tris: the own mesh is drawn
  } cases[] = {
      {"two vertices outside", Tri3(-8, 0, -7, 2, 2, 0), 1, 5},
      {"a corner of the view inside: a pentagon", Tri3(-7, 5, -3, -2, 3, 3), 3, 6},
      {"inside near the border: nothing to cut", Tri3(-4.9f, 0, 0, 1, 0, -1), 0, 3},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    Make(c.pos, {{0, 1, 2}});
    Frame();
    if (c.tris == 0) {
      EXPECT_EQ(Drawn(), Own());
    } else {
      ASSERT_NE(Drawn(), Own());
      EXPECT_EQ(Drawn()->GetNumTri(), c.tris);
      EXPECT_EQ(Drawn()->GetNumVert(), c.verts);
    }
    clip->Deactivate(0);
  }
}

// A triangle all of whose vertices lie beyond the left border is dropped
// without cutting while another triangle of the mesh stays; a model whose
// enlarged sphere is wholly outside is hidden and shows its own mesh, and
// is shown again when it comes back.
TEST_F(ClipModel, OutsideTrianglesAreDroppedAndOutsideModelsHidden) {
  std::vector<VKVect> pos = {V(-9, 0, 10), V(-8, 1, 10), V(-8, -1, 10), V(-1, 0, 10), V(1, 1, 10), V(1, -1, 10)};
  Make(pos, {{0, 1, 2}, {3, 4, 5}});
  Frame();
  ASSERT_NE(Drawn(), Own());
  EXPECT_EQ(Drawn()->GetNumTri(), 1);
  EXPECT_EQ(Drawn()->m_pTri[0].v1, 3);
  EXPECT_EQ(Drawn()->GetNumVert(), 6);
  clip->Deactivate(0);

  Make(Tri3(-1, 0, 1, 1, 1, -1), {{0, 1, 2}});
  model->mtx.m_Value.t = V(-40, 0, 0);
  model->InvalidatePos(0);
  Frame();
  EXPECT_TRUE(Hidden());
  EXPECT_EQ(Drawn(), Own());
  model->mtx.m_Value.t = V(0, 0, 0);
  model->InvalidatePos(0);
  Frame();
  EXPECT_FALSE(Hidden());
}

// A cut vertex takes its colour from the cut polygon, whose colours are
// the source's on the 128 scale (c / 255 x 128, truncated): each channel
// moves from the edge's first vertex towards the second only downwards.
// Source vertices keep their own colours.
TEST_F(ClipModel, CutVerticesTakeTheFallingColourRule) {
  Make(Tri3(-8, 0, 2, -2, 2, 2), {{0, 1, 2}});
  VKMesh *own = Own();
  clip->Deactivate(0);
  VKColorRGB cols[3] = {{255, 0, 100, 255}, {0, 255, 100, 255}, {0, 255, 100, 255}};
  own->SetVertColor(cols, 3, 1);
  clip->Activate(0);
  Frame();
  VKMesh *cut = Drawn();
  ASSERT_NE(cut, Own());
  ASSERT_EQ(cut->GetNumVert(), 5);
  for (int i = 0; i < 3; i++) EXPECT_EQ(cut->m_pVertColor[i].r, cols[i].r);
  // The edge from (2, 2) to the outside vertex crosses the border at
  // t = 0.7, the edge from the outside vertex to (2, -2) at t = 0.3.
  const float t = (2 + 5 * k) / 10;
  const VKColorRGB &a = cut->m_pVertColor[3], &b = cut->m_pVertColor[4];
  EXPECT_EQ(a.r, 0);    // 0 -> 128: cannot rise
  EXPECT_NEAR(a.g, 128 - (int)(t * 128), 1);
  EXPECT_EQ(a.b, 50);   // 100 / 255 x 128
  EXPECT_NEAR(b.r, 128 - (int)((1 - t) * 128), 1);
  EXPECT_EQ(b.g, 0);    // 0 -> 128: cannot rise
  EXPECT_EQ(b.b, 50);
}

// The cut output stays within the clip mesh's room (384 more vertices and
// 128 more triangles than the source): triangles whose pieces do not fit
// are left out.
TEST_F(ClipModel, TheCutStaysWithinTheClipMeshsRoom) {
  std::vector<VKVect> pos;
  std::vector<VKTriangle> tri;
  for (int k = 0; k < 200; k++) {
    float y = -3.5f + 7.0f * (float)k / 200.0f;
    pos.push_back(V(-8, y, 10));
    pos.push_back(V(2, y, 10));
    pos.push_back(V(2, y + 0.01f, 10));
    tri.push_back(VKTriangle{3 * k, 3 * k + 1, 3 * k + 2});
  }
  Make(pos, tri);
  Frame();
  VKMesh *cut = Drawn();
  ASSERT_NE(cut, Own());
  EXPECT_EQ(cut->GetNumTri(), 328);  // 164 quadrilaterals fill 200 + 128
  EXPECT_EQ(cut->GetNumVert(), 600 + 2 * 164);
  for (int t = 0; t < cut->GetNumTri(); t++) {
    const VKTriangle &tr = cut->m_pTri[t];
    for (int32_t i : {tr.v1, tr.v2, tr.v3}) {
      ASSERT_LT(i, cut->GetNumVert());
      EXPECT_GE(cut->m_pVertPos[i].x, -5 * k - 1e-3f) << "vertex " << i << " outside the view";
    }
  }
}

// Visibility mode keeps the model's own mesh and only hides it outside;
// with the render flag left alone nothing is hidden at all.
TEST_F(ClipModel, VisibilityModeAndTheUnchangedRenderFlag) {
  Make(Tri3(-8, 0, 2, -2, 2, 2), {{0, 1, 2}}, 1);
  EXPECT_EQ(clip->mymesh, nullptr);
  Frame();
  EXPECT_EQ(Drawn(), Own());
  model->mtx.m_Value.t = V(-60, 0, 0);
  model->InvalidatePos(0);
  Frame();
  EXPECT_TRUE(Hidden());
  clip->Deactivate(0);

  props.dontchangerenderflag = 1;
  Make(Tri3(-1, 0, 1, 1, 1, -1), {{0, 1, 2}});
  model->mtx.m_Value.t = V(-60, 0, 0);
  model->InvalidatePos(0);
  Frame();
  EXPECT_FALSE(Hidden());
}

// The act on a brick that is no model, or a model without mesh, does nothing.
TEST_F(ClipModel, WithoutAModelTheActIsInert) {
  VKBrick *plain = Add(new VKBrick);
  clip = AddAct(new JQClipModel, plain);
  clip->SetProps(&props);
  clip->Activate(0);
  Frame();
  EXPECT_EQ(clip->parentmodel, nullptr);
  EXPECT_EQ(clip->parentmesh, nullptr);
  clip->Deactivate(0);
}

// The depth scan: the camera's near plane comes from the nearest vertex of
// the flagged models in view (times the cosine of half the field of view)
// and its far plane from the farthest; models out of view or without the
// flag (0x20 of the render setting) do not count. With no flagged model in
// view the planes stay as they were.
TEST_F(ClipModel, TheDepthScanSetsTheCameraPlanes) {
  std::vector<VKBrickProps *> temps;
  auto Template = [&](int32_t id, VKBrickProps *t) {
    t->m_nID = id;
    game->MapList[id] = t;
    temps.push_back(t);
    return t;
  };
  VKBrickProps *worldT = Template(600, new VKBrickProps);
  game->m_pMapRoot = worldT;
  auto ModelT = [&](int32_t id, float x, float z, int32_t rs) {
    auto *t = static_cast<VKModelProps *>(Template(id, new VKModelProps));
    t->m_nType = VKModel::Factory()->m_nType;
    t->SetMesh(TriMesh({V(0, 0, 0), V(1, 0, 0), V(0, 1, 10)}, {{0, 1, 2}}));
    t->m_RenderSetting = rs;
    t->mtx.m_Value.MakeIdentity();
    t->mtx.m_Value.t = V(x, 0, z);
    worldT->AddChildLast(t);
    return t;
  };
  VKModelProps *seen = ModelT(601, 0, 10, 0x80862);
  ModelT(602, 100, 10, 0x80862);  // out of view
  ModelT(603, 0, 2, 0x80842);     // nearer, but not flagged
  props.m_nType = JQClipModelFactoryInstance.m_nType;
  props.mode = 2;
  clip = AddAct(new JQClipModel, camera);
  clip->SetProps(&props);
  clip->Activate(0);
  Frame();
  EXPECT_FLOAT_EQ(camera->m_NearPlane, 10.0f * VKCosTable[VKAngleIndex(camera->m_nFOV * 0.5f)]);
  EXPECT_FLOAT_EQ(camera->m_FarPlane, std::sqrt(401.0f));
  camera->m_NearPlane = 0.5f;
  camera->m_FarPlane = 1000.0f;
  seen->m_RenderSetting = 0x80842;
  Frame();
  EXPECT_EQ(camera->m_NearPlane, 0.5f);
  EXPECT_EQ(camera->m_FarPlane, 1000.0f);
  clip->Deactivate(0);
  for (int32_t id = 600; id <= 603; id++) game->MapList[id] = nullptr;
  game->m_pMapRoot = nullptr;
  for (VKBrickProps *t : temps) delete t;
}

}  // namespace jqclipmodel_test
}  // namespace
