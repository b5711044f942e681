// The electric arc: the strip's layout, triangles and colours, the end
// cross-sections fixed, the bounds of the random walks, the draws, the
// arch scaling with the length, and the refusals.
#include "GAME/fx/jqelectr.h"

#include <gtest/gtest.h>

#include <string>

#include "GAME/effecttest.h"
#include "GAME/fx/qvmodel.h"
#include "VK/vkact.h"
#include "VK/vkmat.h"

namespace {
namespace jqelectr_test {

namespace {

class ElectricArc : public TracedEffects {
 protected:
  void TearDown() override {
    TracedEffects::TearDown();
    delete m_props;
  }
  // An arc act on a brick with its own template.
  JQElectr *Arc(VKVect beg, VKVect end, int segnum = 5) {
    VKBrick *b = Add(new VKBrick);
    auto *arc = AddAct(new JQElectr, b);
    m_props = new JQElectrProps;
    m_props->m_nType = JQElectrFactoryInstance.m_nType;
    m_props->beg = beg;
    m_props->end = end;
    m_props->segnum = segnum;
    arc->SetProps(m_props);
    return arc;
  }
  JQElectrProps *m_props = nullptr;
};

}  // namespace

TEST_F(ElectricArc, TheStripIsBuiltAlongTheLine) {
  JQElectr *arc = Arc(V(1, 0, 5), V(1, 0, 9));
  arc->Activate(0);
  QVVirtualModel *model = arc->elect;
  ASSERT_NE(model, nullptr);
  EXPECT_EQ(model->GetParent(), arc->GetOwner());
  VKMesh *mesh = model->GetMesh();
  ASSERT_NE(mesh, nullptr);
  EXPECT_EQ(mesh->m_nNumVert, 30);
  EXPECT_EQ(mesh->m_nNumTri, 40);
  EXPECT_EQ((int32_t)model->m_RenderSetting, 0x2008060);
  EXPECT_TRUE(Near3(model->mtx.m_Value.vx, V(0, 0, 1)));
  EXPECT_FLOAT_EQ(model->mtx.m_Value.vx.w, 4.0f);
  EXPECT_TRUE(Near3(model->mtx.m_Value.t, V(1, 0, 5)));
  EXPECT_FLOAT_EQ(mesh->m_pVertPos[5 * 2 + 3].x, 1.6f);
  EXPECT_FLOAT_EQ(mesh->m_pVertPos[0].y, -0.25f);
  EXPECT_FLOAT_EQ(mesh->m_pVertPos[5 * 5 + 3].y, 0.15f);
  EXPECT_EQ(mesh->m_pVertColor[2].r, 128);
  EXPECT_EQ(mesh->m_pVertColor[6].b, 12);
  EXPECT_EQ(mesh->m_pVertColor[9].g, 0);
  const VKTriangle t = mesh->m_pTri[8 * 1 + 2 * 2 + 1];  // segment 1, band 2, second
  EXPECT_EQ(t.v1, 7);
  EXPECT_EQ(t.v2, 13);
  EXPECT_EQ(t.v3, 8);
  VKMaterial *mat = mesh->GetMaterial(0);
  ASSERT_NE(mat, nullptr);
  EXPECT_EQ(mat->twosided, 1);
  EXPECT_EQ(arc->sang.size(), 6u);
}

// Every frame takes one draw and three per inner section; the ends stay;
// the walks keep their bounds; an inner section strays at most half a step.
TEST_F(ElectricArc, TheArcFlickersWithinItsBounds) {
  JQElectr *arc = Arc(V(0, 0, 10), V(4, 0, 10));
  m_props->ampl = 0.4f;
  m_props->sampl = 0.3f;
  arc->Activate(0);
  VKMesh *mesh = arc->elect->GetMesh();
  std::vector<VKVect> ends;
  for (int k : {0, 1, 2, 3, 4, 25, 26, 27, 28, 29}) ends.push_back(mesh->m_pVertPos[k]);
  for (int f = 0; f < 300; f++) {
    const uint32_t x = __vkrnd;
    arc->Execute();
    ASSERT_EQ(__vkrnd, RandomAfter(x, 1 + 3 * 4));
    ASSERT_LE(std::fabs(arc->ang), 0.5f);
    for (int i = 1; i < 5; i++) {
      ASSERT_LE(std::fabs(arc->sang[(size_t)i]), 0.2f);
      ASSERT_LE(std::fabs(mesh->m_pVertPos[5 * i].x - 0.8f * (float)i), 0.4f + 1e-5f);
    }
  }
  size_t e = 0;
  for (int k : {0, 1, 2, 3, 4, 25, 26, 27, 28, 29}) EXPECT_TRUE(Near3(mesh->m_pVertPos[k], ends[e++], 0)) << k;
  EXPECT_FLOAT_EQ(arc->sang[0], 0.0f);
  EXPECT_FLOAT_EQ(arc->sang[5], 0.0f);
  // The strip faces the camera at the origin: its z axis lies in the plane
  // through the arc and the camera.
  const VKMatrix &m = arc->elect->mtx.m_Value;
  EXPECT_NEAR(m.vz * V(0, 1, 0), 0.0f, 1e-5f);
}

// With ampl 0 the arch keeps its height; doubling the length doubles the bend.
TEST_F(ElectricArc, TheArchScalesWithTheLength) {
  float bends[2];
  for (int k = 0; k < 2; k++) {
    JQElectr *arc = Arc(V(0, 0, 10), V(2.0f * (float)(k + 1), 0, 10), 2);
    m_props->ampl = 0.0f;
    m_props->sampl = 0.0f;
    arc->Activate(0);
    arc->ang = 0.25f;
    arc->Execute();
    EXPECT_FLOAT_EQ(arc->ang, 0.25f);
    VKVect *p = arc->elect->GetMesh()->m_pVertPos;
    bends[k] = p[5 + 2].y;  // the core of the middle section
    if (k == 0) {
      delete m_props;
      m_props = nullptr;
      arc->SetProps(nullptr);
    }
  }
  EXPECT_NEAR(bends[0], 0.25f * 2.0f, 1e-5f);
  EXPECT_NEAR(bends[1], 2.0f * bends[0], 1e-5f);
}

// segnum 0 and beg = end refuse with one line; nothing is built.
TEST_F(ElectricArc, BadDataRefuses) {
  struct Case {
    int segnum;
    VKVect end;
    const char *why;
  } cases[] = {{0, V(1, 0, 0), "segnum below 1"}, {-3, V(1, 0, 0), "segnum below 1"}, {4, V(0, 0, 0), "beg equals end"}};
  for (const Case &c : cases) {
    JQElectr *arc = Arc(V(0, 0, 0), c.end, c.segnum);
    arc->Activate(0);
    std::string tr = Take();
    EXPECT_NE(tr.find("JQElectr " + std::to_string(arc->GetID()) + ": " + c.why), std::string::npos) << tr;
    EXPECT_EQ(arc->elect.Get(), nullptr);
    EXPECT_EQ(arc->GetOwner()->GetFirstChild(), nullptr);
    arc->Execute();
    arc->SetProps(nullptr);
    delete m_props;
    m_props = nullptr;
  }
}

// A new activation replaces the strip of the one before.
TEST_F(ElectricArc, AReactivationBuildsAFreshStrip) {
  JQElectr *arc = Arc(V(0, 0, 10), V(1, 0, 10));
  arc->Activate(0);
  arc->elect->GetMesh()->m_pVertPos[0].y = 99.0f;
  arc->Deactivate(0);
  EXPECT_NE(arc->elect.Get(), nullptr);  // the strip stays while the act is off
  arc->Activate(0);
  Frame();
  ASSERT_NE(arc->elect.Get(), nullptr);
  EXPECT_FLOAT_EQ(arc->elect->GetMesh()->m_pVertPos[0].y, -0.25f);
  int children = 0;
  for (VKBrick *b = arc->GetOwner()->GetFirstChild(); b; b = b->GetNext()) children++;
  EXPECT_EQ(children, 1);
}

}  // namespace jqelectr_test
}  // namespace
