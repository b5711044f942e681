// The contour shadow: volumes built from the contour, the skipped first
// frames, the top cap under a camera inside, the types' contour checks and
// blends.
#include "GAME/fx/shadow.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "GAME/player/ctrl.h"
#include "GAME/effecttest.h"
#include "GAME/creatures/shark.h"
#include "VK/vkmesh.h"
#include "VK/vkskel.h"

namespace {
namespace shadow_test {

namespace {

class Shadows : public Effects {
 protected:
  PS2Shadow *Make(int type, VKBrick *caster, float sx = 1, float sz = 1) {
    auto *t = new PS2ShadowProps;
    m_Props.emplace_back(t);
    t->m_nType = PS2Shadow::Factory()->m_nType;
    t->m_Type = type;
    t->m_ScaleX = sx;
    t->m_ScaleZ = sz;
    PS2Shadow *s = Add(new PS2Shadow, caster);
    s->SetProps(t);
    return s;
  }
  // A model whose mesh holds n contour points on a circle of radius r.
  VKModel *Contour(int n, float r) {
    std::vector<VKVect> pos;
    for (int i = 0; i < n; i++)
      pos.push_back(V(r * std::sin(6.2831853f * i / n), 0, r * std::cos(6.2831853f * i / n)));
    VKModel *m = Model(TriMesh(pos, {VKTriangle{0, 1, 2}}));
    m->SetFlag(VKF_HIDDEN);
    return m;
  }
  void TearDown() override {
    for (VKBrick *b = root; b; b = b->GetNextPO(root))
      if (b->IsDerivedFrom(PS2Shadow::Factory()->m_nType)) b->SetProps(nullptr);
    Effects::TearDown();
  }
  std::vector<std::unique_ptr<VKBaseProps>> m_Props;
};

}  // namespace

TEST_F(Shadows, RoundShadowVolumesSkippedFramesAndTheCap) {
  VKBrick *caster = Add(new VKBrick, nullptr, 0, 10, 30);
  PS2Shadow *s = Make(6, caster, 3, 3);
  s->Activate();
  ASSERT_TRUE(s->m_nFlags & VKF_ACTIVE);
  EXPECT_EQ(s->StripNum, 69);
  EXPECT_EQ(s->m_NumTri, 14);
  VKModel *v0 = s->Volume(0), *v1 = s->Volume(1);
  ASSERT_NE(v0, nullptr);
  ASSERT_NE(v1, nullptr);
  EXPECT_EQ(v0->GetParent(), root);
  EXPECT_TRUE(v0->m_nFlags & VKF_HIDDEN);
  EXPECT_TRUE((int32_t)v0->m_ExtRenderSetting & 0x40);
  VKMesh *m0 = v0->GetMesh(), *m1 = v1->GetMesh();
  ASSERT_EQ(m0->m_nNumVert, 32);
  ASSERT_EQ(m0->m_nNumStrip, 69);
  for (int i = 0; i < 16; i++) EXPECT_FLOAT_EQ(m0->m_pVertPos[i + 16].y, m0->m_pVertPos[i].y - 250.0f);
  // Caps, the second cap raised by n, walls, the closing pair, one end.
  const int16_t *st0 = m0->m_pStrip, *st1 = m1->m_pStrip;
  EXPECT_EQ(st0[0], 0);
  EXPECT_EQ(st0[17], 16);
  EXPECT_EQ(st0[33], -1);
  EXPECT_EQ(st0[34], 0);
  EXPECT_EQ(st0[35], 16);
  EXPECT_EQ(st0[66], 0);
  EXPECT_EQ(st0[67], 16);
  EXPECT_EQ(st0[68], -1);
  // Reversed winding: pairs swapped.
  EXPECT_EQ(st1[0], st0[1]);
  EXPECT_EQ(st1[1], st0[0]);
  EXPECT_EQ(st1[14], st0[15]);
  EXPECT_EQ(st1[16], -1);
  EXPECT_EQ(st1[66], 16);
  EXPECT_EQ(st1[67], 0);
  // No shadow for the first five drawn frames, then one a frame.
  std::vector<size_t> count;
  for (int f = 0; f < 7; f++) {
    Frame();
    count.push_back(render.shadows.size());
  }
  EXPECT_EQ(count, (std::vector<size_t>{0, 0, 0, 0, 0, 1, 2}));
  // The ring at the caster's height, the volume at its position.
  EXPECT_TRUE(Near3(v0->GetAbsMatrix().t, V(0, 10, 30)));
  EXPECT_FLOAT_EQ(m0->m_pVertPos[0].y, 0.0f);
  EXPECT_NEAR(std::fabs(m0->m_pVertPos[0].z) + std::fabs(m0->m_pVertPos[0].x), 3.0f, 0.01f);
  // A camera inside the volume: the top cap 0.1 below it.
  camera->mtx.m_Value.t = V(0, 5, 30);
  camera->InvalidatePos(0);
  Frame();
  EXPECT_NEAR(m0->m_pVertPos[0].y, 5 - 10 - 0.1f, 1e-4f);
  EXPECT_NEAR(m0->m_pVertPos[16].y, 5 - 10 - 0.1f - 250.0f, 1e-3f);
  // The caster goes: its shadow takes the volumes with it.
  int32_t id0 = v0->GetID();
  VKBrick::DeleteTree(caster);
  EXPECT_TRUE(v0->m_nFlags & VKF_DELETE);
  Frame();
  EXPECT_NE(VKBase::GetObj(id0), v0);
}

TEST_F(Shadows, ContourChecksAndTypesWithoutWork) {
  VKBrick *caster = Add(new VKBrick, nullptr, 0, 0, 30);
  // A four-point contour is too small; so is one below the table's indices.
  PS2Shadow *small = Make(1, caster);
  small->m_Contur1 = Contour(4, 1)->GetID();
  small->Activate();
  EXPECT_FALSE(small->m_nFlags & VKF_ACTIVE);
  EXPECT_EQ(small->Volume(0), nullptr);
  PS2Shadow *short1 = Make(1, caster);
  short1->m_Contur1 = Contour(20, 1)->GetID();
  short1->Activate();
  EXPECT_FALSE(short1->m_nFlags & VKF_ACTIVE);
  // Types above 12, the surface silhouette without its model and the
  // player's shadow without its contour.
  for (int type : {13, 7, 0}) {
    PS2Shadow *s = Make(type, caster);
    s->Activate();
    EXPECT_FALSE(s->m_nFlags & VKF_ACTIVE) << type;
  }
}

TEST_F(Shadows, TheSilhouetteKeepsItsOwnVerticesAndHidesWithoutThePlayer) {
  trZuvo = nullptr;
  trZuvoAct = nullptr;
  VKBrick *caster = Add(new VKBrick, nullptr, 0, 0, 30);
  // Fewer points than the dolphin outline: off.
  PS2Shadow *few = Make(7, caster);
  few->m_Contur2 = Contour(20, 1)->GetID();
  few->Activate();
  EXPECT_FALSE(few->m_nFlags & VKF_ACTIVE);
  VKModel *sil = Contour(34, 1);
  VKMesh *mesh = sil->GetMesh();
  const std::vector<VKVect> own(mesh->m_pVertPos, mesh->m_pVertPos + 34);
  PS2Shadow *s = Make(7, caster);
  s->m_Contur2 = sil->GetID();
  s->Activate();
  ASSERT_TRUE(s->m_nFlags & VKF_ACTIVE);
  // No volumes; the shadow brick itself is hidden.
  EXPECT_TRUE(s->m_nFlags & VKF_HIDDEN);
  EXPECT_EQ(s->Volume(0), nullptr);
  // Without a player the silhouette is hidden and left as it is.
  sil->ClrFlag(VKF_HIDDEN);
  s->Execute();
  EXPECT_TRUE(sil->m_nFlags & VKF_HIDDEN);
  EXPECT_EQ(mesh->m_pVertPos[5].x, own[5].x);
  // Whatever was written into the mesh, deactivation puts its own
  // vertices back.
  mesh->m_pVertPos[3] = V(9, 9, 9);
  s->Deactivate();
  for (int i = 0; i < 34; i++) {
    EXPECT_EQ(mesh->m_pVertPos[i].x, own[i].x) << i;
    EXPECT_EQ(mesh->m_pVertPos[i].y, own[i].y) << i;
    EXPECT_EQ(mesh->m_pVertPos[i].z, own[i].z) << i;
  }
}

TEST_F(Shadows, TurtleBlendAndSharkVisibility) {
  auto *turtle = Add(new VKSkeletonModel, nullptr, 0, 0, 30);
  PS2Shadow *s = Make(1, turtle);
  VKModel *c1 = Contour(46, 1), *c2 = Contour(46, 2), *c3 = Contour(46, 3), *c4 = Contour(46, 4);
  s->m_Contur1 = c1->GetID();
  s->m_Contur2 = c2->GetID();
  s->m_Contur3 = c3->GetID();
  s->m_Contur4 = c4->GetID();
  s->Activate();
  ASSERT_TRUE(s->m_nFlags & VKF_ACTIVE);
  turtle->m_phase = 7.5f;
  s->Execute();
  // t = 8/9 between radius 1 and 2; the ring is turned by pi, x and z kept in
  // length.
  const VKVect &p = s->m_pConturVert[0];
  EXPECT_NEAR(std::sqrt(p.x * p.x + p.z * p.z), 1.0f + 8.0f / 9.0f, 1e-3f);

  auto *shark = Add(new VKSkeletonModel, nullptr, 0, 0, 30);
  VKBrick *holder = Add(new VKBrick);
  auto *act = AddAct(new Shark_1, holder);
  PS2Shadow *ss = Make(4, shark);
  VKModel *k1 = Contour(32, 1), *k2 = Contour(32, 1), *k3 = Contour(32, 1), *k4 = Contour(32, 2);
  ss->m_Contur1 = k1->GetID();
  ss->m_Contur2 = k2->GetID();
  ss->m_Contur3 = k3->GetID();
  ss->m_Contur4 = k4->GetID();
  ss->m_Action = act->GetID();
  ss->Activate();
  ASSERT_TRUE(ss->m_nFlags & VKF_ACTIVE);
  shark->m_phase = 10;
  struct Case {
    int iva;
    bool hidden;
  } cases[] = {{0, false}, {25, false}, {26, true}, {-1, true}};
  for (const Case &c : cases) {
    act->iva = c.iva;
    ss->Execute();
    EXPECT_EQ((ss->m_nFlags & VKF_HIDDEN) != 0, c.hidden) << c.iva;
  }
  // A controlling act of another class hides the shadow.
  ss->m_Action = holder->GetID();
  act->iva = 0;
  ss->Execute();
  EXPECT_TRUE(ss->m_nFlags & VKF_HIDDEN);
}

}  // namespace shadow_test
}  // namespace
