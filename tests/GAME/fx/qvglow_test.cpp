// Glows, ray flares, lightning, the screen fade, debug arrows, the
// hypercube and the lens reflection, run in frames of a game object.
#include "GAME/fx/qvglow.h"

#include <gtest/gtest.h>

#include <cmath>

#include "GAME/effecttest.h"
#include "VK/vkmat.h"
#include "VK/vkprim.h"

namespace {
namespace qvglow_test {

namespace {

template <class A>
A *Running(A *a) {
  a->m_nFlags = VKF_ACTIVE;
  return a;
}

// A brick holding a sphere sensor of the groups given about its origin.
VKBrick *Wall(VKBrick *b, int32_t groups, float radius) {
  auto *p = new VKPrimSphere;
  p->r = radius;
  p->m_SensorGroup = groups;
  b->AddClonePrim(p);
  b->SetFlag(VKF_NOSWEEP);
  return b;
}

float Angle(const VKVect &v) { return atan2f(v.y, v.x); }

}  // namespace

// --- glows ----------------------------------------------------------------------------------

using Glow = Effects;

TEST_F(Glow, TheActMakesAStarOfItsPropertiesUnderItsBrick) {
  VKBrick *owner = Add(new VKBrick, nullptr, 0, 0, 10);
  owner->mtx.m_Value.Scale(2.0f);
  auto *act = Running(AddAct(new QVGlowAct, owner));
  act->m_vector = V(1, 2, 3);
  act->m_innerR = 1.0f, act->m_innerG = 0.5f, act->m_innerB = 0.25f;
  act->m_transparency = 0.3f;
  act->m_angle = 0.2f;
  Frame();
  QVGlow *glow = act->Child();
  ASSERT_NE(glow, nullptr);
  EXPECT_EQ(glow->GetParent(), owner);
  EXPECT_GE(glow->GetID(), VKBase::m_nStaticObjNum);
  EXPECT_TRUE(Near3(glow->mtx.m_Value.t, V(1, 2, 3)));
  EXPECT_TRUE(Near3(glow->mtx.m_Value.vx, V(1, 0, 0)));
  EXPECT_FLOAT_EQ(glow->m_Scalex, 2.0f);
  EXPECT_EQ((int32_t)glow->m_RenderType, 1);
  EXPECT_EQ((int32_t)glow->m_RenderSetting, 0x2008060);
  EXPECT_EQ(glow->m_Angle, 0.2f);
  VKMesh *mesh = glow->GetMesh();
  ASSERT_NE(mesh, nullptr);
  EXPECT_EQ(mesh->m_nNumVert, 17);
  EXPECT_EQ(mesh->m_nNumTri, 16);
  // Points at 0, pi/4, ...; inner corners halfway between.
  for (int i = 0; i < 8; i++) {
    const VKVect &point = mesh->m_pVertPos[2 * i + 1], &corner = mesh->m_pVertPos[2 * i + 2];
    EXPECT_NEAR(point.GetLength(), 1.0f, 1e-5f);
    EXPECT_NEAR(corner.GetLength(), 0.25f, 1e-5f);
    EXPECT_NEAR(std::remainder(Angle(point) - (float)i * 0.7853982f, 6.2831853f), 0.0f, 1e-3f);
    EXPECT_NEAR(std::remainder(Angle(corner) - ((float)i + 0.5f) * 0.7853982f, 6.2831853f), 0.0f, 1e-3f);
    EXPECT_TRUE(Near3(mesh->m_pVertNorm[2 * i + 1], V(0, 0, -1)));
  }
  EXPECT_EQ(mesh->m_pTri[0].v2, 1);
  EXPECT_EQ(mesh->m_pTri[15].v2, 16);
  EXPECT_EQ(mesh->m_pTri[15].v3, 1);
  const VKColorRGB c0 = mesh->m_pVertColor[0], rim = mesh->m_pVertColor[5];
  EXPECT_EQ(c0.r, 128);
  EXPECT_EQ(c0.g, 64);
  EXPECT_EQ(c0.b, 32);
  EXPECT_EQ(rim.r + rim.g + rim.b, 0);
  EXPECT_EQ(rim.a, 128);
  VKMaterial *mat = act->Material();
  ASSERT_NE(mat, nullptr);
  EXPECT_FLOAT_EQ(mat->transparency, 0.3f);
  // Drawn facing the screen.
  EXPECT_EQ(render.Of(glow).size(), 1u);

  // ReScale keeps to the built count; deactivation marks the glow, twice
  // is nothing more.
  act->m_polynum = 40;
  act->m_outerrad = 3.0f;
  act->ReScale();
  EXPECT_NEAR(mesh->m_pVertPos[15].GetLength(), 3.0f, 1e-5f);
  act->Deactivate(0);
  EXPECT_TRUE(glow->m_nFlags & VKF_DELETE);
  EXPECT_EQ(act->Child(), nullptr);
  act->Deactivate(0);
  Frame();
  EXPECT_EQ(owner->GetFirstChild(), nullptr);
}

TEST_F(Glow, HiddenBeyondItsDistanceAndBehindSensorsOfGroupOne) {
  VKBrick *owner = Add(new VKBrick);
  auto *at = Running(AddAct(new QVGlowAct, owner));
  at->m_vector = V(70, 0, 240);  // 250 exactly
  auto *beyond = Running(AddAct(new QVGlowAct, owner));
  beyond->m_vector = V(-70.0028f, 0, 240.0096f);  // 250.01
  Frame();
  EXPECT_FALSE(at->Child()->m_nFlags & VKF_HIDDEN);
  EXPECT_TRUE(beyond->Child()->m_nFlags & VKF_HIDDEN);

  // A sensor between the camera and the glow: hidden without m_glowbehind.
  VKBrick *owner2 = Add(new VKBrick, nullptr, 0, 0, 20);
  auto *behind = Running(AddAct(new QVGlowAct, owner2));
  behind->m_glowbehind = 0;
  auto *through = Running(AddAct(new QVGlowAct, owner2));
  VKBrick *wall = Wall(Add(new VKBrick, nullptr, 0, 0, 10), 1, 2.0f);
  Frame();
  EXPECT_TRUE(behind->Child()->m_nFlags & VKF_HIDDEN);
  EXPECT_FALSE(through->Child()->m_nFlags & VKF_HIDDEN);
  // Sensors of other groups do not block; the line clears as the wall goes.
  wall->GetFirstClonePrim()->m_SensorGroup = 2;
  wall->CalcPrimGroups();
  Frame();
  EXPECT_FALSE(behind->Child()->m_nFlags & VKF_HIDDEN);
}

TEST_F(Glow, DistanceTurnsFadesAndSizes) {
  VKBrick *owner = Add(new VKBrick, nullptr, 0, 0, 100);
  auto *act = Running(AddAct(new QVGlowAct, owner));
  act->m_distrot = 0.1f;
  act->m_distfade = 1.0f;
  act->m_transparency = 0.2f;
  act->m_fixedsize = 0.01f;
  Frame();
  QVGlow *glow = act->Child();
  EXPECT_FLOAT_EQ(glow->m_Angle, fmodf(100.0f * 0.1f, 6.283185f));
  EXPECT_FLOAT_EQ(act->Material()->transparency, 0.8f * 0.4f);
  EXPECT_FLOAT_EQ(glow->m_Scalez, 1.0f);
  act->m_transparency = 0.0f;
  act->SetTransparency();
  EXPECT_EQ(act->Material()->transparency, 0.0f);
  act->m_innerG = 0.0f;
  act->SetColor();
  EXPECT_EQ(glow->GetMesh()->m_pVertColor[0].g, 0);
}

TEST_F(Glow, TheExplosionGlowGrowsThenFadesAndTakesItsBrickAlong) {
  VKBrick *owner = Add(new VKBrick, nullptr, 0, 0, 10);
  int32_t id = owner->GetID();
  auto *act = Running(AddAct(new QVExplosionGlowAct, owner));
  EXPECT_EQ(act->m_arate, 0.25f);
  act->m_expansionmax = 2.0f;
  act->m_expansionrate = 0.5f;
  act->m_radrate = -0.5f;
  act->m_fadeinrate = 1.0f;
  act->m_duration = 0;
  act->m_fadeoutrate = 0.1f;
  Frame();
  // Fade-in ends in the first step and, with no hold, the fade-out begins
  // in the same frame; the points sit on the far side of the centre.
  EXPECT_EQ(act->m_substate, 2);
  EXPECT_FLOAT_EQ(act->m_transparency, 0.1f);
  EXPECT_FLOAT_EQ(act->Material()->transparency, 0.1f);
  EXPECT_FLOAT_EQ(act->m_middlerad, 1.0f);
  const VKVect *pos = act->Child()->GetMesh()->m_pVertPos;
  EXPECT_NEAR(pos[1].x, -0.5f, 1e-5f);
  EXPECT_NEAR(pos[2].GetLength(), 1.0f, 1e-5f);
  int frames = 1;
  while (VKBase::GetObj(id) && frames < 100) {
    Frame();
    frames++;
  }
  // 1 - 0.9^n reaches 0.95 in frame 29; the brick goes in the next.
  EXPECT_EQ(frames, 30);

  // Drift only.
  VKBrick *drifter = Add(new VKBrick);
  auto *drift = Running(AddAct(new QVExplosionGlowAct, drifter));
  drift->m_subtype = 1;
  drift->m_move = 1;
  drift->m_maxv = V(1, 0, 0);
  drift->m_arate = 0.5f;
  Frame();
  // Once inside the activation, once in the frame: 0.5 + 0.75.
  EXPECT_FLOAT_EQ(drifter->mtx.m_Value.t.x, 1.25f);
}

// --- ray flares ---------------------------------------------------------------------------------

using Flare = Effects;

namespace {
QVFlare *Flare4(QVFlare *f) {
  f->m_polynum = 4;
  f->m_rayradamp = 0.0f;
  f->m_rayphaseangaddrnd = 0.0f;
  f->m_raystrengthrnd = 0.0f;
  f->m_rayspacernd = 0.0f;
  f->Init(nullptr);
  return f;
}
std::vector<VKVect> Rays(QVFlare *f) {
  VKMesh *m = f->GetMesh();
  return std::vector<VKVect>(m->m_pVertPos, m->m_pVertPos + m->m_nNumVert);
}
}  // namespace

TEST_F(Flare, WithoutSpreadsTheRaysAreEvenAndTheGeneratorIsTheFlaresOwn) {
  QVFlare *f = Flare4(Add(new QVFlare, nullptr, 0, 0, 20));
  EXPECT_EQ((int32_t)f->m_RenderType, 1);
  EXPECT_EQ((int32_t)f->m_RenderSetting, 0x2008060);
  __vkrnd = 4242;
  Frame();
  std::vector<VKVect> p = Rays(f);
  ASSERT_EQ(p.size(), 9u);
  for (int k = 0; k < 4; k++) {
    float centre = (float)k * 1.5707963f;
    EXPECT_NEAR(p[2 * k + 1].GetLength(), 4.0f, 1e-4f);
    EXPECT_NEAR(std::remainder(Angle(p[2 * k + 1]) - (centre - 0.1f), 6.2831853f), 0.0f, 1e-3f);
    EXPECT_NEAR(std::remainder(Angle(p[2 * k + 2]) - (centre + 0.1f), 6.2831853f), 0.0f, 1e-3f);
  }
  EXPECT_EQ(__vkrnd, 4242u);

  // The default spreads give one pattern in every frame, and another seed
  // another pattern.
  QVFlare *a = Add(new QVFlare, nullptr, 0, 0, 20), *b = Add(new QVFlare, nullptr, 0, 0, 20);
  b->m_rndseed = 1;
  a->Init(nullptr);
  b->Init(nullptr);
  Frame();
  std::vector<VKVect> first = Rays(a);
  Frames(5);
  std::vector<VKVect> later = Rays(a), other = Rays(b);
  for (size_t i = 0; i < first.size(); i++) EXPECT_TRUE(Near3(first[i], later[i], 0.0f));
  EXPECT_FALSE(Near3(first[5], other[5], 1e-3f));
  EXPECT_EQ(__vkrnd, 4242u);
  EXPECT_EQ(render.Of(a).size(), 6u);
}

TEST_F(Flare, ExplosionFlaresFadeAndEnd) {
  // Fade-in at once, no wait, no fade-out: opaque for one frame and deleted.
  QVFlare *quick = Add(new QVFlare, nullptr, 0, 0, 20);
  quick->m_explosion = 1;
  quick->m_fadedelay = 0;
  quick->m_fadeoutrate = 0.0f;
  quick->Init(nullptr);
  EXPECT_EQ(quick->m_acttransparency, 1.0f);
  Frame();
  EXPECT_EQ(quick->m_ModelAlpha, 1.0f);
  EXPECT_TRUE(quick->m_nFlags & VKF_DELETE);
  EXPECT_EQ(render.Of(quick).size(), 1u);

  // A shrinking aim: the first frame it is below -0.01 the flare ends; with
  // m_die 0 it is only deactivated, and Start brings it back.
  QVFlare *sink = Add(new QVFlare, nullptr, 0, 0, 20);
  sink->m_explosion = 1;
  sink->m_aimmul = -1.0f;
  sink->m_die = 0;
  sink->Init(nullptr);
  Frame();
  EXPECT_FALSE(sink->m_nFlags & VKF_ACTIVE);
  EXPECT_FALSE(sink->m_nFlags & VKF_DELETE);
  sink->m_aimmul = 1.0f;
  sink->m_aimscale = 1.0f;
  sink->Start();
  EXPECT_TRUE(sink->m_nFlags & VKF_ACTIVE);
  EXPECT_EQ(sink->m_Scalex, sink->m_startscale);

  // Start on a running explosion flare fades it in again from where it is.
  QVFlare *slow = Add(new QVFlare, nullptr, 0, 0, 20);
  slow->m_explosion = 1;
  slow->m_fadeinrate = 0.5f;
  slow->Init(nullptr);
  Frames(2);
  EXPECT_FLOAT_EQ(slow->m_acttransparency, 0.25f);
  slow->Stop();
  Frame();
  EXPECT_EQ(slow->m_fadestate, 2);
  float t = slow->m_acttransparency;
  slow->Start();
  EXPECT_EQ(slow->m_fadestate, 0);
  EXPECT_EQ(slow->m_acttransparency, t);
}

// --- lightning and fade -----------------------------------------------------------------------------

using Lightning = Effects;

TEST_F(Lightning, AStraightRibbonToItsTargetFacingTheCamera) {
  VKBrick *target = Add(new VKBrick, nullptr, 10, 0, 20);
  auto *bolt = Add(new QVLightning);
  bolt->m_VertNum = 2;
  bolt->m_targetid = target->GetID();
  bolt->Init(nullptr);
  EXPECT_EQ(bolt->m_NumVert, 9);
  EXPECT_EQ(bolt->m_NumTri, 8);
  Frame();
  const VKVect *p = bolt->GetMesh()->m_pVertPos;
  // Side: (10, 0, 20) x (0, 0, 1) normalised, times 0.1, at both ends.
  const VKVect side = V(0, -0.1f, 0);
  EXPECT_TRUE(Near3(p[0], V(0, 0, 0) - side));
  EXPECT_TRUE(Near3(p[1], V(0, 0, 0)));
  EXPECT_TRUE(Near3(p[3], V(10, 0, 20) - side, 1e-4f));
  EXPECT_TRUE(Near3(p[5], V(10, 0, 20) + side, 1e-4f));
  EXPECT_FLOAT_EQ(bolt->m_BoundingRad, std::sqrt(500.0f));
  std::vector<VKMatrix> drawn = render.Of(bolt);
  ASSERT_EQ(drawn.size(), 1u);
  EXPECT_TRUE(Near3(drawn[0].t, V(0, 0, 0)));

  // The target goes: the ribbon keeps its last shape.
  VKBrick::DeleteTree(target);
  Frame();
  EXPECT_TRUE(Near3(bolt->GetMesh()->m_pVertPos[4], V(10, 0, 20), 1e-4f));
}

TEST_F(Lightning, TheCurveLeavesAlongTheBricksAxisAndFadesAlongTheRibbon) {
  VKBrick *target = Add(new VKBrick, nullptr, 10, 0, 20);
  auto *bolt = Add(new QVLightning);
  bolt->m_VertNum = 5;
  bolt->m_targetid = target->GetID();
  bolt->Init(nullptr);
  Frame();
  const VKVect *pts = bolt->m_vertbuff;
  // Tangent along +z at the start, and against the target's z at the end.
  EXPECT_GT(pts[1].z, 4.0f * std::fabs(pts[1].x));
  VKVect last = pts[4] - pts[3];
  EXPECT_GT(-last.z, -1.0f);
  EXPECT_TRUE(Near3(pts[4], V(10, 0, 20), 1e-4f));
  const VKColorRGB *c = bolt->GetMesh()->m_pVertColor;
  const int want[5] = {128, 96, 64, 32, 0};
  for (int k = 0; k < 5; k++) {
    EXPECT_EQ(c[3 * k].a, 128);
    EXPECT_EQ(c[3 * k + 1].a, want[k]);
    EXPECT_EQ(c[3 * k + 2].a, 128);
    EXPECT_FLOAT_EQ(bolt->GetMesh()->m_pVertAlpha[3 * k + 1], (float)want[k] / 128.0f);
    EXPECT_FLOAT_EQ(bolt->GetMesh()->m_pVertUV[3 * k + 2].v, (float)k / 4.0f);
  }
  // Fewer than two points count as two.
  auto *tiny = Add(new QVLightning);
  tiny->m_VertNum = 0;
  tiny->Init(nullptr);
  EXPECT_EQ(tiny->m_vertnum, 2);
  Frame();
}

using Fade = Effects;

TEST_F(Fade, InHoldOutThenGone) {
  auto *fade = Add(new QVFade);
  fade->Init(nullptr);
  EXPECT_EQ(fade->m_ModelAlpha, 0.0f);
  EXPECT_EQ((int32_t)fade->m_RenderSetting, 0x2002020);
  std::vector<float> alpha;
  int32_t id = fade->GetID();
  for (int f = 0; f < 40 && VKBase::GetObj(id); f++) {
    Frame();
    if (VKBase::GetObj(id)) alpha.push_back(fade->m_ModelAlpha);
  }
  ASSERT_EQ(alpha.size(), 35u);
  for (int k = 1; k <= 14; k++) EXPECT_NEAR(alpha[k - 1], (float)k / 15.0f, 1e-5f) << k;
  for (int k = 15; k <= 20; k++) EXPECT_EQ(alpha[k - 1], 1.0f) << k;
  for (int k = 21; k <= 35; k++) EXPECT_NEAR(alpha[k - 1], (float)(35 - k) / 15.0f, 1e-5f) << k;
  EXPECT_FALSE(VKBase::GetObj(id));

  // Grey, and fade lengths below one frame.
  auto *grey = Add(new QVFade);
  grey->m_type = 1;
  grey->m_fadein = 0;
  grey->m_fadeout = 0;
  grey->m_duration = 0;
  grey->Init(nullptr);
  render.queued.clear();
  Frame();
  EXPECT_EQ(grey->GetMesh()->m_pVertColor[0].r, 64);
  EXPECT_EQ(grey->m_ModelAlpha, 1.0f);
  EXPECT_TRUE((int32_t)grey->m_ExtRenderSetting & 0x80);
  // Drawn in front of the camera with its local matrix.
  std::vector<VKMatrix> drawn = render.Of(grey);
  ASSERT_EQ(drawn.size(), 1u);
  EXPECT_TRUE(Near3(drawn[0].t, camera->mtx.m_Value.t));
}

// --- debug arrows -----------------------------------------------------------------------------

using Arrow = Effects;

TEST_F(Arrow, AnArrowLivesItsFramesWithAHeadOfASixteenth) {
  VKVect from = V(1, 2, 3), to = V(1, 2, 19);
  QVShowVectInit(nullptr, from, to, 0, 0xFFFFFF, 0x808080, 0x0000FF);
  VKBrick *b = root->GetLastChild();
  auto *arrow = dynamic_cast<QVShowVect *>(b);
  ASSERT_NE(arrow, nullptr);
  EXPECT_TRUE(Near3(arrow->GetAbsMatrix().t, from));
  EXPECT_EQ(arrow->m_bottomcolor.r, 127);
  EXPECT_EQ(arrow->m_middlecolor.g, 64);
  EXPECT_EQ(arrow->m_topcolor.r, 127);
  EXPECT_EQ(arrow->m_topcolor.b, 0);
  EXPECT_EQ(arrow->m_BoundingRad, 100.0f);
  const VKVect *v = arrow->GetMesh()->m_pVertPos;
  EXPECT_TRUE(Near3(v[1], V(0, 0, 16)));
  EXPECT_TRUE(Near3(v[2], V(0, 0, 15)));
  for (int i = 7; i <= 10; i++) {
    EXPECT_NEAR(v[i].z, 14.0f, 1e-5f);
    EXPECT_NEAR(std::hypot(v[i].x, v[i].y), 1.0f, 1e-5f);
  }
  int32_t id = arrow->GetID();
  Frame();
  EXPECT_EQ(render.Of(arrow).size(), 1u);
  EXPECT_TRUE(arrow->m_nFlags & VKF_DELETE);
  Frame();
  EXPECT_FALSE(VKBase::GetObj(id));

  // A vector of the camera's frame, in front of the camera, in red.
  VKVect a = V(0, 0, 0), c = V(0, 1, 0);
  QVShowVectorSystem(a, c, 2.0f, 1, nullptr);
  auto *sys = dynamic_cast<QVShowVect *>(root->GetLastChild());
  ASSERT_NE(sys, nullptr);
  EXPECT_TRUE(Near3(sys->GetAbsMatrix().t, V(0, 0, 1)));
  EXPECT_TRUE(Near3(sys->m_v, V(0, 2, 0)));
  EXPECT_EQ(sys->m_middlecolor.r, 64);
  EXPECT_EQ(sys->m_topcolor.r, 127);
  EXPECT_EQ(sys->m_bottomcolor.r, 0);
}

// --- hypercube ---------------------------------------------------------------------------------

using Hypercube = Effects;

TEST_F(Hypercube, AtRestTheInnerAndOuterCubesAndTheirShades) {
  auto *cube = Add(new WJCube);
  cube->Init(nullptr);
  Frame();
  const VKMesh *mesh = cube->GetMesh();
  for (int i = 0; i < 16; i++) {
    float k = i < 8 ? 1.0f / 9.0f : 1.0f / 11.0f;
    const VKVect &p = mesh->m_pVertPos[i];
    EXPECT_NEAR(std::fabs(p.x), k, 1e-6f) << i;
    EXPECT_NEAR(std::fabs(p.y), k, 1e-6f) << i;
    EXPECT_NEAR(std::fabs(p.z), k, 1e-6f) << i;
    EXPECT_EQ(mesh->m_pVertColor[i].r, i < 8 ? 0 : 23) << i;
  }
  EXPECT_EQ(mesh->m_nNumTri, 48);
  // A half turn of the z-w plane exchanges the cubes.
  cube->m_rotxy = 1.5707964f;
  Frames(2);
  EXPECT_NEAR(std::fabs(mesh->m_pVertPos[0].x), 1.0f / 11.0f, 1e-5f);
  EXPECT_NEAR(std::fabs(mesh->m_pVertPos[8].x), 1.0f / 9.0f, 1e-5f);
}

TEST(FourD, ProductsAndInverse) {
  JXWJMatrix a, b, r, inv, id;
  a.SetXYRot(0.7f);
  a.t = JXWJVect{1, 2, 3, 4};
  b.SetYWRot(0.3f);
  b.t = JXWJVect{5, 6, 7, 8};
  r.t = JXWJVect{9, 9, 9, 9};
  r.Multiply4x4(a, b);
  EXPECT_EQ(r.t.x, 9.0f);
  r.Multiply(a, b);
  JXWJVect p{1, -2, 3, 0.5f}, viaR, viaAB;
  r.Trf(p, viaR);
  a.Trf(p, viaAB);
  b.Trf(viaAB, viaAB);
  for (int j = 0; j < 4; j++) EXPECT_NEAR(viaR[j], viaAB[j], 1e-4f);
  inv.Invert(a);
  id.Multiply(a, inv);
  for (int i = 0; i < 4; i++) {
    for (int j = 0; j < 4; j++) EXPECT_NEAR(id.Row(i)[j], i == j ? 1.0f : 0.0f, 1e-5f);
    EXPECT_NEAR(id.t[i], 0.0f, 1e-5f);
  }
  EXPECT_NEAR(inv.z.w, a.w.z, 1e-6f);  // the transposed rotation
}

// --- lens reflection -----------------------------------------------------------------------------

using Lens = Effects;

TEST_F(Lens, ElementsRunFromTheLightThroughTheCentre) {
  auto *lens = Add(new QVLensReflection, nullptr, 0, 0, 100);
  lens->Init(nullptr);
  ASSERT_NE(lens->GetMesh(), nullptr);
  EXPECT_EQ(lens->m_NumVert, 528);
  EXPECT_EQ(lens->m_NumTri, 514);
  EXPECT_EQ((int32_t)lens->m_RenderSetting, 0x200A060);
  // Straight ahead: every element centred on the view axis, full strength.
  Frame();
  const VKVect *v = lens->GetMesh()->m_pVertPos;
  EXPECT_TRUE(Near3(v[0], V(0, 0, 1)));
  EXPECT_FLOAT_EQ(lens->m_ModelAlpha, 1.0f);
  std::vector<VKMatrix> drawn = render.Of(lens);
  ASSERT_EQ(drawn.size(), 1u);
  EXPECT_TRUE(Near3(drawn[0].vx, V(1, 0, 0)));
  // Off to the side: element 9 (the disc at 0) stays at the centre, the last
  // two rings sit opposite at 2.2 times the light's offset.
  float s = std::tan(0.349066f);
  lens->mtx.m_Value.t = VKVect{100.0f * s, 0, 100, 1};
  lens->InvalidatePos(0);
  Frame();
  int32_t first9 = 0, first22 = 0, at = 0;
  for (int e = 0; QVLensReflection::m_data[e].polynum != -1; e++) {
    const auto &d = QVLensReflection::m_data[e];
    if (e == 9) first9 = at;
    if (e == 22) first22 = at;
    at += d.innerrad == 0.0f ? d.polynum + 1 : 2 * d.polynum;
  }
  EXPECT_TRUE(Near3(v[first9], V(0, 0, 1), 1e-5f));
  float cx = 0;
  for (int i = 0; i < 128; i++) cx += v[first22 + i].x / 128.0f;
  EXPECT_NEAR(cx, -2.2f * s, 1e-3f);
  float c = std::cos(0.349066f), f = 1.0f - (c - 0.8f) * 5.0000005f;
  EXPECT_NEAR(lens->m_ModelAlpha, 1.0f - f * f, 1e-4f);
  EXPECT_EQ(render.Of(lens).size(), 1u);
  // Beyond a cosine of 0.8, or behind a sensor of group 17: nothing.
  lens->mtx.m_Value.t = VKVect{100.0f * std::tan(0.6981317f), 0, 100, 1};
  lens->InvalidatePos(0);
  Frame();
  EXPECT_TRUE(render.Of(lens).empty());
  lens->mtx.m_Value.t = VKVect{0, 0, 100, 1};
  lens->InvalidatePos(0);
  Wall(Add(new VKBrick, nullptr, 0, 0, 50), 16, 5.0f);
  Frame();
  EXPECT_TRUE(render.Of(lens).empty());
}

}  // namespace qvglow_test
}  // namespace
