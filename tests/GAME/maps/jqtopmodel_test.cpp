// The run-time map models: the builder's capacities, the ring's shape, the
// wave ring's cycles and lifetime, and the test quad.
#include "GAME/maps/jqtopmodel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "GAME/effecttest.h"
#include "GAME/core/trutil.h"
#include "VK/vkmesh.h"

namespace {
namespace jqtopmodel_test {

namespace {

class TopModel : public Effects {
 protected:
  template <class B, class P>
  B *Make(P &props, VKBrickFactory &f) {
    props.m_nType = f.m_nType;
    B *b = Add(new B);
    b->SetProps(&props);
    b->Activate();
    bricks.push_back(b);
    return b;
  }
  std::vector<VKBrick *> bricks;
  void TearDown() override {
    for (VKBrick *b : bricks) b->SetProps(nullptr);
    Effects::TearDown();
  }
};

}  // namespace

// A call that would pass a capacity adds nothing and keeps the counts; a
// ring of 8 segments adds 16 vertices and 16 triangles; capacities of 0
// or less make no mesh at all.
TEST_F(TopModel, TheBuilderKeepsWithinItsCapacities) {
  JQTopModelProps props;
  props.maxvertices = 20;
  props.maxtriangles = 18;
  JQTopModel *m = Make<JQTopModel>(props, JQTopModelFactoryInstance);
  ASSERT_NE(m->mesh, nullptr);
  EXPECT_EQ(m->GetMesh(), m->mesh);
  EXPECT_STREQ(m->mesh->GetSubname(), "JQTopModelMesh");
  m->actvert1 = V(0, 0, 1);
  m->AddRing(1, 2, 8);
  EXPECT_EQ(m->mesh->GetNumVert(), 16);
  EXPECT_EQ(m->mesh->GetNumTri(), 16);
  EXPECT_EQ(m->mesh->m_pTriSet[0].m_nNumTri, 16);
  m->AddPoly4();   // 20 vertices, 18 triangles: fits exactly
  EXPECT_EQ(m->actvertnum, 20);
  EXPECT_EQ(m->acttrinum, 18);
  m->AddTriangle();  // no room
  m->AddRing(1, 2, 1);
  EXPECT_EQ(m->actvertnum, 20);
  EXPECT_EQ(m->mesh->GetNumTri(), 18);
  // Inner points at radius 1, outer ones at 2 half a segment on, all in
  // the plane z = 0; the first triangle joins inner 0, outer 0, inner 1.
  for (int k = 0; k < 16; k++) {
    const VKVect &p = m->mesh->m_pVertPos[k];
    EXPECT_NEAR(p.GetLength(), k < 8 ? 1.0f : 2.0f, 1e-3f);
    EXPECT_NEAR(p.z, 0.0f, 1e-5f);
  }
  const VKVect &o0 = m->mesh->m_pVertPos[8];
  EXPECT_NEAR(std::fabs(std::atan2(o0.y, o0.x)), TR_PI / 8, 1e-3f);
  EXPECT_EQ(m->mesh->m_pTri[0].v1, 0);
  EXPECT_EQ(m->mesh->m_pTri[0].v2, 8);
  EXPECT_EQ(m->mesh->m_pTri[0].v3, 1);
  m->MeshBuildBegin();
  EXPECT_EQ(m->mesh->GetNumTri(), 0);

  JQTopModelProps none;
  none.maxvertices = 0;
  JQTopModel *empty = Make<JQTopModel>(none, JQTopModelFactoryInstance);
  EXPECT_EQ(empty->mesh, nullptr);
  empty->AddPoly4();
  EXPECT_EQ(empty->actvertnum, 0);
}

// The wave ring cycles for ever with lifetime 0; with lifetime 1 it is
// marked for deletion at its second wrap of the phase. Its innermost ring
// fades in with the phase: at phase 0 its colour is black.
TEST_F(TopModel, TheWaveRingCyclesAndEnds) {
  JQWaveRingProps endless;
  endless.ringnum = 3;
  endless.slope = 0.25f;
  endless.colorin = VKColorRGB{100, 100, 100, 128};
  JQWaveRing *w = Make<JQWaveRing>(endless, JQWaveRingFactoryInstance);
  EXPECT_EQ(w->mesh->GetNumVert(), 2 * (8 + 13 + 18));  // segments 8, 8 + 16/3, 8 + 32/3
  EXPECT_EQ(w->mesh->m_pVertColor[0].r, 0);
  EXPECT_EQ(w->mesh->m_pVertColor[16].r, 100);
  for (int f = 0; f < 40; f++) w->Execute();
  EXPECT_FALSE(w->IsOnFlag(VKF_DELETE));

  JQWaveRingProps once;
  once.ringnum = 2;
  once.slope = 0.3f;
  once.lifetime = 1;
  JQWaveRing *o = Make<JQWaveRing>(once, JQWaveRingFactoryInstance);
  int wraps = 0;
  float last = o->actslope;
  for (int f = 0; f < 20 && !o->IsOnFlag(VKF_DELETE); f++) {
    o->Execute();
    if (o->actslope < last) wraps++;
    last = o->actslope;
  }
  EXPECT_TRUE(o->IsOnFlag(VKF_DELETE));
  EXPECT_EQ(wraps, 2);

  JQWaveRingProps none;
  none.ringnum = 0;
  JQWaveRing *n = Make<JQWaveRing>(none, JQWaveRingFactoryInstance);
  EXPECT_EQ(n->mesh->GetNumTri(), 0);
}

// The test quad: near corners red at dist1, far ones blue at dist2.
TEST_F(TopModel, TheTestQuad) {
  JQTestModelProps props;
  JQTestModel *t = Make<JQTestModel>(props, JQTestModelFactoryInstance);
  ASSERT_EQ(t->mesh->GetNumTri(), 2);
  EXPECT_FLOAT_EQ(t->mesh->m_pVertPos[0].z, 10.0f);
  EXPECT_FLOAT_EQ(t->mesh->m_pVertPos[1].z, 20.0f);
  EXPECT_EQ(t->mesh->m_pVertColor[0].r, 128);
  EXPECT_EQ(t->mesh->m_pVertColor[1].b, 128);
  EXPECT_NEAR(t->mesh->m_pVertPos[1].x, 20.0f / std::sqrt(0.75f), 1e-3f);
}

}  // namespace jqtopmodel_test
}  // namespace
