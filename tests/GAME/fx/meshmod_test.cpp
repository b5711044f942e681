// The mesh modifier acts: private morph children and arrays, the
// coordinate, position, colour and alpha rules, and their activation and
// deactivation.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "GAME/effecttest.h"
#include "GAME/fx/qvmodel.h"
#include "GAME/fx/qvservice.h"
#include "VK/vkmat.h"

namespace {
namespace meshmod_test {

namespace {

// Floor keeps the result in [0, 1) for negative input too: -0.25 gives 0.75, not -0.25.
float Frac(float f) { return f - std::floor(f); }

// Replaces the whole flag word rather than adding a bit, then hands the act back so that AddAct
// and a first field setting can be chained around it.
template <class A>
A *Running(A *a) {
  a->m_nFlags = VKF_ACTIVE;
  return a;
}

}  // namespace

using MeshMod = Effects;

TEST_F(MeshMod, ScrollingOneModelLeavesTheOtherModelsOfTheMeshAlone) {
  int32_t grid = GridMesh(4);
  VKMesh *shared = VKMeshOf(vkCache->GetRes(grid));
  // A copy, not a pointer: the test has to notice if the act writes into the shared array itself.
  std::vector<VKTexPos> before(shared->m_pVertUV, shared->m_pVertUV + shared->m_nNumVert);
  VKModel *a = Model(grid), *b = Model(grid);
  auto *scroll = Running(AddAct(new QVModModAct, a));
  scroll->m_type = 0;
  scroll->m_param0 = 0.1f;
  scroll->m_param1 = 0.05f;
  Frames(3);
  // Fetched only after the frames have run, because by then the model draws from a private morph
  // child instead of the shared grid.
  VKMesh *own = a->GetMesh();
  EXPECT_EQ(own->GetMorphParentID(), grid);
  EXPECT_NE(own->GetMaterialID(0), shared->GetMaterialID(0));
  EXPECT_EQ(b->GetMeshID(), grid);
  for (int32_t i = 0; i < shared->m_nNumVert; i++) {
    EXPECT_EQ(shared->m_pVertUV[i].u, before[i].u);
    // Compared modulo 1, since normalising may take whole numbers off the coordinates. Three
    // frames of 0.1 make 0.3; the half added to both sides puts the expected value at 0.8, clear
    // of the jump from 1 back to 0.
    EXPECT_NEAR(Frac(own->m_pVertUV[i].u - before[i].u + 0.5f), Frac(0.3f + 0.5f), 1e-4f);
    EXPECT_NEAR(Frac(own->m_pVertUV[i].v - before[i].v + 0.5f), Frac(0.15f + 0.5f), 1e-4f);
  }
  // Normalised every 8 to 15 frames: the coordinates never drift away.
  scroll->m_param0 = 0.3f;
  uint32_t adc = scroll->m_adc;
  for (int f = 0; f < 300; f++) {
    Frame();
    // m_adc holds the frame number at which the next normalising falls due, so a changed value
    // means one has just happened and the new one must lie 8 to 15 frames ahead of the current
    // count.
    if (scroll->m_adc != adc) {
      uint32_t t = (uint32_t)game->GetExecFrames();
      EXPECT_GE(scroll->m_adc, t + 8);
      EXPECT_LE(scroll->m_adc, t + 15);
      adc = scroll->m_adc;
    }
  }
  // At 0.3 a frame, 15 frames add at most 4.5, whereas 300 frames without normalising would add
  // 90, so a limit of 7 tells the two apart.
  for (int32_t i = 0; i < own->m_nNumVert; i++) EXPECT_LT(own->m_pVertUV[i].u, 7.0f);
}

TEST_F(MeshMod, TheTurnCentreDefaultDrawsOnceForEveryObjectMade) {
  // Repeats the step of the engine's generator on a local state, so the test can foretell each
  // draw. From 77 the state becomes 19010012, whose upper bits give 290, and the default is 80 +
  // 50 x 290 / 32768, about 80.44.
  auto draw = [](uint32_t &x) {
    x = x * 214013u + 2531011u;
    return (int32_t)((x >> 16) & 0x7FFF);
  };
  uint32_t x = 77;
  __vkrnd = 77;
  QVModModAct act;
  EXPECT_FLOAT_EQ(act.m_param2, 80.0f + 50.0f * (float)draw(x) / 32768.0f);
  QVModModActProps props;
  EXPECT_FLOAT_EQ(props.m_param2, 80.0f + 50.0f * (float)draw(x) / 32768.0f);
  // Equal states show that the act and its template took one number each and nothing more; an
  // extra draw would shift every later random value.
  EXPECT_EQ(__vkrnd, x);
  EXPECT_EQ((int32_t)act.m_type, 1);
}

TEST_F(MeshMod, TurnWaveAndNearFade) {
  // Kind 2 on a mesh of four vertices turns those four about the centre.
  VKModel *small = Model(GridMesh(1));
  auto *turn = Running(AddAct(new QVModModAct, small));
  turn->m_type = 2;
  turn->m_param0 = 0.0f;
  turn->m_param1 = 1.5707964f;
  turn->m_param2 = 0.5f;
  turn->m_param3 = 0.5f;
  // Two frames, yet one quarter turn is expected, from (1, 0) to (0, 0). A turn that built up
  // frame by frame would have reached (0, 1).
  Frames(2);
  VKTexPos *uv = small->GetMesh()->m_pVertUV;
  // Vertex 1 (1, 0): offset (0.5, -0.5) turned a quarter: (-0.5, -0.5).
  EXPECT_NEAR(uv[1].u, 0.0f, 1e-3f);
  EXPECT_NEAR(uv[1].v, 0.0f, 1e-3f);
  EXPECT_EQ(turn->m_turned, 4);
  // Deactivating writes the original coordinates back into the same array, so uv can still be read
  // afterwards.
  turn->Deactivate(0);
  EXPECT_NEAR(uv[1].u, 1.0f, 1e-6f);
  EXPECT_NEAR(uv[1].v, 0.0f, 1e-6f);

  // Kind 3: along a row of the grid the u phase is x times the jump.
  VKModel *wavy = Model(GridMesh(4));
  auto *wave = Running(AddAct(new QVModModAct, wavy));
  wave->m_type = 3;
  wave->m_param2 = 0.1f;  // u amplitude
  wave->m_param4 = 0.5f;  // u phase per unit of x
  Frame();
  uv = wavy->GetMesh()->m_pVertUV;
  // Vertex 2 lies at x = 2, so its phase is 2 x 0.5 = 1 and u comes to about 0.584.
  EXPECT_NEAR(uv[2].u, 0.1f * sinf(1.0f) + 0.5f, 1e-3f);
  EXPECT_NEAR(uv[2].v, 0.0f, 1e-6f);
  EXPECT_FLOAT_EQ(wave->m_aa, 0.01f);

  // Kind 4: alpha 1 - 1000 / d^2, at least 0.1.
  VKModel *near = Model(TriMesh({V(0, 0, 33.3f), V(0, 0, 100), V(1, 0, 100)}, {VKTriangle{0, 1, 2}}));
  Running(AddAct(new QVModModAct, near))->m_type = 4;
  Frame();
  const float *alpha = near->GetMesh()->m_pVertAlpha;
  ASSERT_NE(alpha, nullptr);
  // At distance 33.3 the formula gives 1 - 1000 / 1108.9, about 0.098, which the lower limit lifts
  // to 0.1; at 100 it gives 0.9.
  EXPECT_FLOAT_EQ(alpha[0], 0.1f);
  EXPECT_NEAR(alpha[1], 0.9f, 1e-6f);
}

TEST_F(MeshMod, ShoreWave) {
  VKModel *m = Model(GridMesh(2));
  auto *wave = Running(AddAct(new QVShoreWave, m));
  Frame();
  EXPECT_EQ(wave->m_ad, 1u + 128u);
  VKTexPos *uv = m->GetMesh()->m_pVertUV;
  EXPECT_TRUE(m->GetMesh()->OwnsChannel(VKMESH_UV));
  // Vertex 1 at x = 1: u phase 0.1, v phase 0.
  EXPECT_NEAR(uv[1].u, 0.1f * sinf(0.1f) + 0.5f, 1e-4f);
  EXPECT_NEAR(uv[1].v, 0.0f, 1e-6f);
  Frames(128);
  // This check falls on frame 129, the very number m_ad held after the first frame, and expects it
  // to have moved on by another 128.
  EXPECT_EQ(wave->m_ad, 129u + 128u);
  // The frame count is a whole number stored under a real descriptor.
  VKPropInfo *info = vkObjWizard.FindPropInfo("QVShoreWave", "m_normalizetime", 0);
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(info->m_pPropClass, &VKPropRealFactoryInstance);
  EXPECT_EQ(wave->m_normalizetime.GetFactory(), &VKPropIntFactoryInstance);
}

TEST_F(MeshMod, VertexWave) {
  int32_t grid = GridMesh(4);
  VKModel *a = Model(grid), *b = Model(grid);
  auto *wave = Running(AddAct(new QVVertexWave, a));
  wave->m_xsize = 0.5f;
  Frame();
  VKMesh *own = a->GetMesh(), *shared = b->GetMesh();
  EXPECT_TRUE(own->m_pHwAddr & 0x8000000);
  EXPECT_TRUE(own->OwnsChannel(VKMESH_POS));
  // Everywhere at full strength: vertex 3 (x 3, phase 0.3 from the start).
  EXPECT_NEAR(own->m_pVertPos[3].x, 3.0f + 0.5f * sinf(0.3f), 1e-3f);
  // The second model still draws the shared grid, so its vertex 3 must be at rest.
  EXPECT_EQ(shared->m_pVertPos[3].x, 3.0f);
  // With a radius, vertices at or beyond it rest.
  wave->m_maxdist = 2.0f;
  Frame();
  // Vertex 24 at (4, 4) is about 5.7 from the origin, outside the radius of 2. It must be back
  // exactly at rest although the frame before had no radius to hold it, so positions are worked
  // out from the resting ones, not from the last frame's.
  EXPECT_EQ(own->m_pVertPos[24].x, 4.0f);
  EXPECT_EQ(own->m_pVertPos[24].y, 4.0f);
  EXPECT_NE(own->m_pVertPos[1].x, 1.0f);
  wave->Deactivate(0);
  EXPECT_EQ(wave->m_distbuff, nullptr);
}

TEST_F(MeshMod, ScaleToScreen) {
  VKModel *m = Model(TriMesh({V(-1, 0, -2), V(1, 0, -2), V(-1, 0, 2), V(1, 0, 2)},
                             {VKTriangle{0, 1, 2}, VKTriangle{1, 3, 2}}),
                     5, 6, 7);
  auto *fit = AddAct(new QVScaleToScreen, m);
  fit->m_scale = 0.5f;
  // Called directly without running a frame: the fit is made during activation.
  fit->Activate(0);
  const VKMatrix &l = m->mtx.m_Value;
  EXPECT_EQ(l.t.z, 1.0f);
  EXPECT_EQ(l.t.x, 5.0f);
  // The mesh is 2 wide in x and 4 deep in z, so each axis is scaled by 2 x m_scale over its own
  // extent and the matching render factor. It is flat in y, which keeps scale 1.
  EXPECT_FLOAT_EQ(l.vx.x, 2.0f * 0.5f / (2.0f * render.ax));
  EXPECT_FLOAT_EQ(l.vy.y, 1.0f);
  EXPECT_FLOAT_EQ(l.vz.z, 2.0f * 0.5f / (4.0f * render.ay));
  EXPECT_TRUE((int32_t)m->m_ExtRenderSetting & 128);
  EXPECT_EQ(m->GetMesh()->GetMaterial(0)->clamping, 3);
}

// --- colours and alpha ----------------------------------------------------------------------

namespace {
// Three vertices whose normals meet the view direction at k = -1, 0 and 0.8.
const std::vector<VKVect> kFan = {V(0, 0, 10), V(0, 0, 20), V(0, 0, 5)};
// All three points lie on the z axis, so k is simply the z part of each normal.
void Normals(VKMesh *mesh) {
  VKVect n[3] = {V(0, 0, -1), V(1, 0, 0), V(0.6f, 0, 0.8f)};
  mesh->SetVertNorm(n, 3, 1);
}
}  // namespace

TEST_F(MeshMod, EdgeFadeModes) {
  // The wanted values are 128 times a factor, cut to a whole number. For k = 0.8 the square gives
  // 81.92, so 81; the plain value gives 102; 1 - k squared gives 46; and (1 - k) squared gives 5.
  struct Case {
    int mode;
    int channel;  // 0 red, 3 alpha
    int want[3];
  } cases[] = {
      {0, 0, {128, 0, 81}}, {1, 0, {128, 0, 102}}, {2, 0, {128, 0, 81}},  {3, 0, {128, 0, 102}},
      {4, 3, {128, 0, 81}}, {5, 3, {128, 0, 102}}, {6, 3, {0, 128, 5}},   {7, 3, {32, 128, 46}},
      {8, 3, {128, 128, 5}},  // only normals facing away fade
      {9, 3, {0, 64, 0}},     // 10, 20 and 5 units from the camera
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.mode);
    VKModel *m = Model(TriMesh(kFan, {VKTriangle{0, 1, 2}}));
    Normals(m->GetMesh());
    auto *fade = Running(AddAct(new QVEdgeFade, m));
    fade->m_smoothtype = c.mode;
    Frame();
    const VKColorRGB *col = m->GetMesh()->m_pVertColor;
    ASSERT_NE(col, nullptr);
    for (int i = 0; i < 3; i++) EXPECT_EQ(c.channel == 3 ? col[i].a : col[i].r, c.want[i]) << i;
    if (c.mode >= 4) {
      EXPECT_TRUE((int32_t)m->m_RenderSetting & 0x20000000);
    }
    // Removes the model with its act, so that the frames of later cases run only their own fade.
    VKBrick::DeleteTree(m);
  }
}

TEST_F(MeshMod, EdgeFadeWorksOnPrivateColoursAndGivesThemBack) {
  int32_t mesh = TriMesh(kFan, {VKTriangle{0, 1, 2}});
  VKMesh *shared = VKMeshOf(vkCache->GetRes(mesh));
  Normals(shared);
  VKColorRGB grey[3] = {{100, 100, 100, 128}, {100, 100, 100, 128}, {100, 100, 100, 128}};
  shared->SetVertColor(grey, 3, 1);
  VKModel *a = Model(mesh), *b = Model(mesh);
  auto *fade = Running(AddAct(new QVEdgeFade, a));
  fade->m_smoothtype = 2;
  Frame();
  const VKColorRGB *col = a->GetMesh()->m_pVertColor;
  EXPECT_EQ(col[0].r, 100);
  EXPECT_EQ(col[1].r, 0);
  EXPECT_EQ(col[2].r, 64);  // 100 x 0.64
  EXPECT_EQ(b->GetMesh()->m_pVertColor[2].r, 100);
  // Vertex 1 has faded to 0 and cannot be scaled back to 100, so this only passes if the act kept
  // the old colours. They return in the same array, which col still points to.
  fade->Deactivate(0);
  EXPECT_EQ(col[1].r, 100);
  EXPECT_EQ(col[2].r, 100);
}

TEST_F(MeshMod, AlphaWavesSwingBetweenTheLimitsAndEndWhereTheyStarted) {
  VKModel *m = Model(GridMesh(4));
  m->GetMesh()->SetVertColor(nullptr, 25, 1);  // colours of its own: all 0
  auto *waves = Running(AddAct(new QVAlphaWaves, m));
  // Start at the opposite ends so that the first alpha seen replaces both.
  int lo = 255, hi = 0;
  for (int f = 0; f < 80; f++) {
    Frame();
    for (int32_t i = 0; i < 25; i++) {
      int a = m->GetMesh()->m_pVertColor[i].a;
      lo = std::min(lo, a);
      hi = std::max(hi, a);
    }
  }
  // The limits are 0 and 128; the slack of 2 allows for frames that do not land exactly on a peak.
  EXPECT_LE(lo, 2);
  EXPECT_GE(hi, 126);
  EXPECT_LE(hi, 128);
  waves->Deactivate(0);
  EXPECT_EQ(m->GetMesh()->m_pVertColor[7].a, 0);
}

TEST_F(MeshMod, ColorizeRunsForItsDurationOrUntilStopped) {
  for (int duration : {0, -1}) {
    SCOPED_TRACE(duration);
    VKModel *m = Model(GridMesh(1));
    auto *pulse = Running(AddAct(new QVColorize, m));
    pulse->m_duration = duration;
    Frame();
    // Vertex 0: cos(start + T) / 2 + 1/2 with T = frame x 0.01.
    float t = (float)game->GetExecFrames();
    // Uses the engine's cosine table rather than cosf, so that the cut to a whole number agrees.
    // The cosine is mapped from -1..1 to 0..128, a cosine of 0 giving 64.
    int want = (int)((VKCosTable[VKAngleIndex(0.01f * t)] * 0.5f + 0.5f) * 128.0f);
    EXPECT_EQ(m->GetMesh()->m_pVertColor[0].r, want);
    EXPECT_EQ(m->GetMesh()->m_pVertColor[0].a, 0x80);
    Frame();
    // Duration 0 is over by the second frame, while a negative one keeps the act running.
    EXPECT_EQ((bool)(pulse->m_nFlags & VKF_ACTIVE), duration < 0);
    VKBrick::DeleteTree(m);
  }
}

TEST_F(MeshMod, DynamicColorFadeDimsTheTemplatesColoursWhenTheStageValueChanges) {
  int32_t mesh = GridMesh(1);
  auto *props = new VKModelProps;
  props->m_nType = VKModel::Factory()->m_nType;
  props->m_StaticColors.Reset(4);
  for (int i = 0; i < 4; i++) props->m_StaticColors[i] = VKColorRGB{100, 50, 20, 77};
  VKModel *m = Model(mesh);
  m->SetProps(props);
  auto *dim = Running(AddAct(new QVDynamicColorFade, m));
  // Without a stage store nothing changes.
  Frame();
  EXPECT_EQ(props->m_StaticColors[0].r, 100);
  VKBrick *holder = Add(new VKBrick);
  auto *stage = AddAct(new QVStageProcess, holder);
  ASSERT_EQ(QVStageProcess::QVStage, stage);
  stage->m_data7 = 0.5f;
  Frame();
  EXPECT_EQ(props->m_StaticColors[0].r, 50);
  EXPECT_EQ(props->m_StaticColors[0].g, 25);
  EXPECT_EQ(props->m_StaticColors[0].a, 77);
  // The same value (within a 255th) writes nothing; a new one rewrites.
  props->m_StaticColors[0].r = 1;
  // The red of 1 set above is a marker: a rewrite would turn it back into 50. The step of 0.001 is
  // below 1/255, about 0.0039, so it must survive.
  stage->m_data7 = 0.501f;
  Frame();
  EXPECT_EQ(props->m_StaticColors[0].r, 1);
  stage->m_data7 = 0.25f;
  Frame();
  // 100 x 0.25, taken from the original colour; dimming the 50 of the earlier stage again would
  // give 12.
  EXPECT_EQ(props->m_StaticColors[0].r, 25);
  EXPECT_TRUE(dim->m_nFlags & VKF_ACTIVE);
  // The static pointer must be cleared with the act, or later frames and tests would reach a
  // deleted stage.
  VKBrick::DeleteTree(holder);
  EXPECT_EQ(QVStageProcess::QVStage, nullptr);

  // A model whose template has no colours ends the act at once.
  props->m_StaticColors.Clear();
  auto *idle = Running(AddAct(new QVDynamicColorFade, Model(mesh)));
  Frame();
  EXPECT_FALSE(idle->m_nFlags & VKF_ACTIVE);
  // The model goes before the template, which it still points to and which the test itself
  // deletes.
  VKBrick::DeleteTree(m);
  delete props;
}

}  // namespace meshmod_test
}  // namespace
