// The snake wave, recolour and material-phase acts.
#include <gtest/gtest.h>

#include "VK/animtest.h"
#include "VK/vkmat.h"
#include "VK/vkmorph.h"

namespace {
namespace look_test {

namespace {

// Three vertices along z from 0 to 64 (so one slice is 1 unit long).
int32_t LoadSpine() {
  MeshBody m;
  m.vertices({{0, 0, 0}, {1, 0, 32}, {0, 2, 64}});
  return LoadMesh("spine", m);
}

}  // namespace

using Looks = Anim;

TEST_F(Looks, SnakeWithoutAmplitudeKeepsTheShape) {
  VKModel *model = Model(LoadSpine());
  auto *a = MakeAct<VKMorphSnake>(VKMorphSnakeFactoryInstance, model);
  a->m_YAmpl = 0;
  a->Activate(0);
  EXPECT_FLOAT_EQ(a->min, 0);
  EXPECT_FLOAT_EQ(a->max, 64);
  EXPECT_FLOAT_EQ(a->slice, 1);
  VKMesh *clone = model->GetMesh();
  VKMesh *parent = clone->GetMorphParent();
  ASSERT_NE(parent, nullptr);
  EXPECT_NE(clone->m_pVertPos, parent->m_pVertPos);
  for (int f = 0; f < 3; f++) {
    a->Execute();
    // Every spine point sits one slice on from the segment's start: the
    // body moves as one, unbent.
    for (int i = 0; i < 3; i++) {
      VKVect e = parent->m_pVertPos[i];
      ExpectVec(clone->m_pVertPos[i], e.x, e.y, e.z + 1);
    }
  }
  EXPECT_EQ(a->phase, -3);
  ExpectVec(parent->m_pVertPos[2], 0, 2, 64);  // the parent's shape is never touched
}

TEST_F(Looks, SnakeWaveSegmentsAndSlices) {
  VKModel *model = Model(LoadSpine());
  auto *a = MakeAct<VKMorphSnake>(VKMorphSnakeFactoryInstance, model);
  a->m_Z0 = 0.5f;
  a->m_XAmpl = 0.25f;
  a->Activate(0);
  a->Execute();
  // Segments before 31 stay straight; the wave starts at 31.
  for (int i = 0; i < 31; i++) {
    EXPECT_EQ(a->boneAngleY[i], 0) << i;
    EXPECT_EQ(a->boneAngleX[i], 0) << i;
  }
  float step = 6.283185f * 5.0f / 64.0f;
  for (int i : {31, 40, 63}) {
    float w = VKSinTable[VKAngleIndex(step * (float)i)] * (1.0f - 32.0f / (float)(i + 32));
    EXPECT_FLOAT_EQ(a->boneAngleY[i], w * 0.5f) << i;
    EXPECT_FLOAT_EQ(a->boneAngleX[i], w * 0.25f) << i;
  }
  // The next update uses those angles: the spine bends after segment 31.
  a->Execute();
  EXPECT_FLOAT_EQ(a->bone[31].x, 0);
  EXPECT_FLOAT_EQ(a->bone[31].y, 0);
  EXPECT_NE(a->bone[40].y, 0);
  // The vertex at z 64 falls in slice 64, limited to 63.
  VKMesh *clone = model->GetMesh();
  VKVect top = a->bone[63];
  ExpectVec(clone->m_pVertPos[2], top.x, 2 + top.y, 64 + top.z);
  // Angles of the next update moved on by one phase step.
  float w = VKSinTable[VKAngleIndex(step * (float)(40 - 1))] * (1.0f - 32.0f / 72.0f);
  EXPECT_FLOAT_EQ(a->boneAngleY[40], w * 0.5f);
}

TEST_F(Looks, SnakeWaveLengthFollowsPosition) {
  VKModel *model = Model(LoadSpine());
  model->mtx.m_Value.TransR(V(3, 0, 5));
  auto *a = MakeAct<VKMorphSnake>(VKMorphSnakeFactoryInstance, model);
  a->m_WaveLen = 4;
  a->Activate(0);
  a->Execute();
  float step = 6.283185f * 5.0f / 64.0f;
  float offset = 3.1415925f * (3.0f + 1.0f) / 2.0f;
  float w = VKSinTable[VKAngleIndex(step * 10.0f + offset)] * (1.0f - 32.0f / 42.0f);
  EXPECT_FLOAT_EQ(a->boneAngleY[10], w * 0.5f);
}

TEST_F(Looks, SnakeWithoutMeshDoesNothing) {
  VKModel *model = Model(0);
  auto *a = MakeAct<VKMorphSnake>(VKMorphSnakeFactoryInstance, model);
  a->Activate(0);
  a->Execute();
  EXPECT_EQ(a->phase, 0);
  a->Deactivate(0);
}

TEST_F(Looks, RecolorOwnMaterialCopy) {
  MaterialBody mb;
  mb.colors = std::array<float, 9>{0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f};
  mb.selfillum = 0.7f;
  int32_t matId = LoadMaterial("skin", mb);
  MeshBody m = SquareMesh();
  m.mats = std::vector<GfxRef>{{"GMAT", "skin", ""}};
  VKModel *model = Model(LoadMesh("fish", m));
  VKMaterial *shared = Res<VKMaterial>(matId);
  auto *a = MakeAct<VKRecolor>(VKRecolorFactoryInstance, model);
  a->m_MatNum = 5;  // beyond the slots: slot 0
  a->m_DiffuseR = 255;
  a->m_DiffuseG = 128;
  a->m_AmbientB = 51;
  a->m_SpecularR = 300;  // above 255: the 0 .. 255 scale of the colour setter
  a->m_DiffuseA = 7;
  a->Activate(0);
  EXPECT_EQ(a->m_MatNum, 0);
  VKMaterial *own = model->GetMesh()->GetMaterial(0);
  ASSERT_NE(own, nullptr);
  EXPECT_NE(own, shared);
  EXPECT_EQ(own->diffuse.r, 128);
  EXPECT_EQ(own->diffuse.g, 64);
  EXPECT_EQ(own->diffuse.b, 0);
  EXPECT_EQ(own->diffuse.a, 128);  // alpha is not applied
  EXPECT_EQ(own->ambient.b, 25);
  EXPECT_EQ(own->specular.r, VKTruncToByte(300.0f / 255.0f * 0.502f));
  EXPECT_EQ(own->selfillum, 0);
  EXPECT_EQ(shared->diffuse.r, 64);  // the shared material keeps its colours
  // Property changes show at the next frame.
  a->m_DiffuseB = 255;
  a->Execute();
  EXPECT_EQ(own->diffuse.b, 128);
  a->Deactivate(0);
  // A model without a mesh: nothing, and nothing written later.
  VKModel *bare = Model(0);
  auto *b = MakeAct<VKRecolor>(VKRecolorFactoryInstance, bare);
  b->Activate(0);
  b->Execute();
  EXPECT_EQ(b->m_idClone, 0);
}

TEST_F(Looks, MatAnimStepsSharedPhases) {
  int32_t matId = LoadMaterial("water", MaterialBody{});
  VKMaterial *mat = Res<VKMaterial>(matId);
  mat->SetNumPhases(4);
  MeshBody m = SquareMesh();
  m.mats = std::vector<GfxRef>{{"GMAT", "water", ""}};
  int32_t meshId = LoadMesh("pool", m);
  struct Case {
    const char *what;
    float step;
    int32_t looped, die;
    std::vector<int32_t> phases;
    bool stopped;
  } cases[] = {
      {"half steps, one cycle", 0.5f, 0, 0, {0, 0, 1, 1, 2, 2, 3, 3}, true},
      {"looped", 1, 1, 0, {0, 1, 2, 3, 0, 1}, false},
      {"backwards", -1, 1, 0, {0, 3, 2, 1, 0}, false},
      {"one cycle, then the owner goes", 2, 0, 1, {0, 2}, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    VKModel *model = Model(meshId);
    auto *a = MakeAct<VKMatAnim>(VKMatAnimFactoryInstance, model);
    a->m_PhaseStep = c.step;
    a->m_Looped = c.looped;
    a->m_Die = c.die;
    a->m_AnimatedMat = -2;
    a->Activate(0);
    for (size_t f = 0; f < c.phases.size(); f++) {
      a->Execute();
      EXPECT_EQ(mat->act_phase, c.phases[f]) << "frame " << f;
    }
    EXPECT_EQ(a->m_AnimatedMat, 0);
    EXPECT_EQ(a->m_PhaseStep == 0, c.stopped);
    EXPECT_EQ(model->IsOnFlag(VKF_HIDDEN | VKF_DELETE), c.die ? VKF_HIDDEN | VKF_DELETE : 0);
    mat->act_phase = 0;
  }
  // Every model using the material animates together: the material is
  // shared, not cloned.
  EXPECT_EQ(Res<VKMesh>(meshId)->GetMaterial(0), mat);
}

TEST_F(Looks, Registration) {
  for (const char *cls : {"VKMorphSnake", "VKRecolor", "VKMatAnim"}) {
    VKActFactory *f = vkObjWizard.FindActFactory(cls);
    ASSERT_NE(f, nullptr) << cls;
    EXPECT_EQ(f->GetOwner(), VKModel::Factory());
  }
  VKMorphSnakeProps s;
  EXPECT_FLOAT_EQ(s.m_YAmpl, 0.5f);
  EXPECT_FLOAT_EQ(s.m_ZStep, 5);
  VKMatAnimProps m;
  EXPECT_EQ(m.m_PhaseNum, 1);
  EXPECT_EQ(m.m_Looped, 1);
  EXPECT_NE(vkObjWizard.FindPropInfo("VKRecolor", "m_SpecularA", 0), nullptr);
  EXPECT_NE(vkObjWizard.FindPropInfo("VKMatAnim", "m_FirstMat", 0), nullptr);
}

}  // namespace look_test
}  // namespace
