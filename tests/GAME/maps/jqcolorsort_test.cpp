// Height colouring (the five stops, the rising bands, the modulation of the
// shared mesh, the alpha fade) and triangle sorting (far to near, the sort
// types, equal depths, the merged sets).
#include "GAME/maps/jqcolorsort.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "GAME/effecttest.h"

namespace {
namespace jqcolorsort_test {

namespace {

class ColorSort : public Effects {
 protected:
  JQ3dMapColorizeProps colorProps;
  JQSortTrianglesProps sortProps;
  std::vector<VKAct *> acts;
  template <class A, class P>
  A *Put(A *a, P &props, VKActFactory &f, VKBrick *owner) {
    props.m_nType = f.m_nType;
    AddAct(a, owner);
    a->SetProps(&props);
    acts.push_back(a);
    a->Activate(0);
    return a;
  }
  void TearDown() override {
    for (VKAct *a : acts) a->SetProps(nullptr);
    Effects::TearDown();
  }
  // One small triangle per vertex height (x spreads them), colours all c.
  VKModel *Heights(const std::vector<float> &ys, VKColorRGB c) {
    std::vector<VKVect> pos;
    std::vector<VKTriangle> tri;
    for (size_t i = 0; i < ys.size(); i++) pos.push_back(V((float)i, ys[i], 0));
    for (int32_t i = 0; i + 2 < (int32_t)pos.size(); i += 3) tri.push_back(VKTriangle{i, i + 1, i + 2});
    VKModel *m = Model(TriMesh(pos, tri));
    std::vector<VKColorRGB> cols(pos.size(), c);
    m->GetMesh()->SetVertColor(cols.data(), (int32_t)cols.size(), 1);
    return m;
  }
  static int Mod(int old, int band) { return (old * band) >> 8; }
};

}  // namespace

// With the default stops on a model 100 high: the bottom takes the bottom
// colour; between the middle stops blue cannot fall, so the band stays
// grey; above the top stop green cannot fall, so the top is (89, 89, 0);
// halfway up the lowest band green has risen half way. Each is applied as
// old x band >> 8, and again on a second activation.
TEST_F(ColorSort, BandsRiseAndModulateTheSharedMesh) {
  struct Case {
    float y;
    int r, g, b;  // the band colour
  } cases[] = {
      {0, 0, 0, 89}, {12.5f, 0, 44, 89}, {60, 89, 89, 89}, {75, 89, 89, 0}, {100, 89, 89, 0}, {50, 89, 89, 89},
  };
  std::vector<float> ys;
  for (const Case &c : cases) ys.push_back(c.y);
  VKModel *m = Heights(ys, VKColorRGB{200, 200, 200, 77});
  auto *a = Put(new JQ3dMapColorize, colorProps, JQ3dMapColorizeFactoryInstance, m);
  EXPECT_FLOAT_EQ(a->mid1y, 75.0f);
  EXPECT_FLOAT_EQ(a->mid3y, 25.0f);
  VKMesh *mesh = m->GetMesh();
  for (size_t i = 0; i < ys.size(); i++) {
    SCOPED_TRACE(ys[i]);
    const VKColorRGB &c = mesh->m_pVertColor[i];
    EXPECT_EQ(c.r, Mod(200, cases[i].r));
    EXPECT_EQ(c.g, Mod(200, cases[i].g));
    EXPECT_EQ(c.b, Mod(200, cases[i].b));
    EXPECT_EQ(c.a, 77);
  }
  a->Deactivate(0);
  a->Activate(0);
  EXPECT_EQ(mesh->m_pVertColor[0].b, Mod(Mod(200, 89), 89));
  EXPECT_EQ(mesh->m_pVertColor[2].g, Mod(Mod(200, 89), 89));
}

// A band colour that reaches 128 stays at 128; without the colour bit
// nothing changes.
TEST_F(ColorSort, BandLimitAndTheColourBit) {
  EXPECT_EQ(JQBandColor({100, 0, 0, 0}, {200, 0, 0, 0}, 0.5f).r, 128);
  EXPECT_EQ(JQBandColor({100, 0, 0, 0}, {200, 0, 0, 0}, 0.2f).r, 120);
  colorProps.renderflags = 0x80000;
  VKModel *m = Heights({0, 50, 100}, VKColorRGB{200, 200, 200, 0});
  Put(new JQ3dMapColorize, colorProps, JQ3dMapColorizeFactoryInstance, m);
  EXPECT_EQ(m->GetMesh()->m_pVertColor[0].r, 200);
  EXPECT_EQ(m->GetMesh()->m_pVertAlpha, nullptr);
}

// On a flat model every vertex takes the lower colour of its band (the
// band has no height); the alphas start at `alpha` and fade with the
// distance from the player (the world origin without one): kept within
// fadedist x faderatio, 0 beyond fadedist, between them 1 - s / w.
TEST_F(ColorSort, FlatModelsAndTheAlphaFade) {
  VKModel *m = Heights({0, 0, 0, 0, 0, 0}, VKColorRGB{128, 128, 128, 0});
  VKMesh *mesh = m->GetMesh();
  const float xs[6] = {0, 50, 60, 80, 100, 120};
  for (int i = 0; i < 6; i++) mesh->m_pVertPos[i] = V(xs[i], 0, 0);
  Put(new JQ3dMapColorize, colorProps, JQ3dMapColorizeFactoryInstance, m);
  for (int i = 0; i < 6; i++) {
    EXPECT_EQ(mesh->m_pVertColor[i].r, Mod(128, 89));
    EXPECT_EQ(mesh->m_pVertColor[i].g, Mod(128, 89));
    EXPECT_EQ(mesh->m_pVertColor[i].b, 0);
  }
  ASSERT_NE(mesh->m_pVertAlpha, nullptr);
  const float expected[6] = {0.6f, 0.6f, 0.6f, 0.6f * (1 - 2800.0f / 6400.0f), 0.0f, 0.0f};
  for (int i = 0; i < 6; i++) EXPECT_NEAR(mesh->m_pVertAlpha[i], expected[i], 1e-5f) << xs[i];
}

namespace {

// Triangles flat in z at the depths given, one set each when `sets`.
int32_t DepthMesh(ColorSort *, const std::vector<std::vector<float>> &depths, bool sets,
                  std::vector<std::unique_ptr<VKCacheID>> &held) {
  VKMesh *mesh = new VKMesh;
  std::vector<VKVect> pos;
  std::vector<VKTriangle> tri;
  for (const auto &d : depths) {
    int32_t i = (int32_t)pos.size();
    pos.push_back(V(0, 0, d[0]));
    pos.push_back(V(1, 0, d[1]));
    pos.push_back(V(0, 1, d[2]));
    tri.push_back(VKTriangle{i, i + 1, i + 2});
  }
  mesh->SetVertPos(pos.data(), (int32_t)pos.size(), 1);
  mesh->SetTri(tri.data(), (int32_t)tri.size(), 1);
  std::vector<VKTriSet> ts;
  if (sets)
    for (int32_t t = 0; t < (int32_t)tri.size(); t++) ts.push_back(VKTriSet{t, 3 * t, 3, t, 1});
  else
    ts.push_back(VKTriSet{0, 0, (int32_t)pos.size(), 0, (int32_t)tri.size()});
  mesh->SetTriSet(ts.data(), (int32_t)ts.size(), 1);
  mesh->CalcBoundingBox();
  mesh->CalcBoundingSphere();
  int32_t id = vkCache->AddEntry(mesh);
  held.push_back(std::make_unique<VKCacheID>());
  held.back()->Change(id);
  return id;
}

// The order of the drawn triangles by their first vertex's triangle number.
std::vector<int> Order(VKMesh *mesh) {
  std::vector<int> out;
  for (int32_t t = 0; t < mesh->GetNumTri(); t++) out.push_back(mesh->m_pTri[t].v1 / 3);
  return out;
}

}  // namespace

// The camera looks along +z at the model 5 in front of it: the triangles
// are drawn far to near by the sort type's depth; equal depths keep the
// mesh's order; one bucket sorts by the exact depths; the sets become one;
// the end gives the mesh its own triangle array back.
TEST_F(ColorSort, TrianglesAreSortedFarToNear) {
  std::vector<std::unique_ptr<VKCacheID>> held;
  struct Case {
    int sorttype, otsize;
    std::vector<std::vector<float>> depths;
    std::vector<int> order;
  } cases[] = {
      {0, 10000, {{0, 0, 0}, {20, 20, 20}, {10, 10, 10}}, {1, 2, 0}},
      {0, 10000, {{0, 20, 20}, {8, 12, 12}}, {1, 0}},   // nearest vertex: 0 against 8
      {1, 10000, {{0, 20, 20}, {8, 12, 12}}, {0, 1}},   // farthest: 20 against 12
      {2, 10000, {{0, 20, 20}, {8, 12, 12}}, {0, 1}},   // middle: both 10, the mesh's order
      {0, 10000, {{3, 3, 3}, {3, 3, 3}, {3, 3, 3}}, {0, 1, 2}},  // all equal: bucket 0
      {0, 1, {{0, 0, 0}, {20, 20, 20}, {10, 10, 10}, {5, 5, 5}}, {1, 2, 3, 0}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.sorttype * 100000 + c.otsize);
    sortProps.sorttype = c.sorttype;
    sortProps.otsize = c.otsize;
    VKModel *m = Model(DepthMesh(this, c.depths, true, held), 0, 0, 5);
    VKMesh *mesh = m->GetMesh();
    VKTriangle *own = mesh->m_pTri;
    auto *a = Put(new JQSortTriangles, sortProps, JQSortTrianglesFactoryInstance, m);
    EXPECT_EQ(mesh->GetNumTriSet(), 1);
    EXPECT_EQ(mesh->m_pTriSet[0].m_nNumTri, (int32_t)c.depths.size());
    EXPECT_EQ(mesh->m_pTriSet[0].m_nNumVert, mesh->GetNumVert());
    Frame();
    EXPECT_EQ(Order(mesh), c.order);
    a->Deactivate(0);
    EXPECT_EQ(mesh->m_pTri, own);
  }
}

}  // namespace jqcolorsort_test
}  // namespace
