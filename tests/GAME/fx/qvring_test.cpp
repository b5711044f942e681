// Billboard sprites, rings and the ring acts, tube trails.
#include "GAME/fx/qvring.h"

#include <gtest/gtest.h>

#include <cmath>

#include "GAME/effecttest.h"
#include "GAME/fx/qvsprite.h"
#include "GAME/fx/qvtrace.h"
#include "VK/vkmat.h"

namespace {
namespace qvring_test {

namespace {

// The new id is returned and also put in the caller's hold, which the tests declare before any act
// that uses the id.
int32_t PlainMaterial(VKCacheID &hold) {
  VKMaterial *mat = new VKMaterial;
  int32_t id = vkCache->AddEntry(mat);
  hold.Change(id);
  return id;
}

VKMaterial *MatOf(int32_t id) { return VKMaterialOf(vkCache->GetRes(id)); }

// A mesh without a visibility map counts as 0, not as fully visible.
int VisibleTris(const VKMesh *mesh) {
  int n = 0;
  for (int32_t i = 0; mesh->m_pVisMap && i < mesh->m_nNumTri; i++) n += mesh->m_pVisMap[i] != 0;
  return n;
}

}  // namespace

// --- billboard sprite ------------------------------------------------------------------------

using Sprite = Effects;

TEST_F(Sprite, QuadMaterialCameraFacingAndOwnOrientation) {
  QVSprite *s = Add(new QVSprite, nullptr, 0, 0, 10);
  VKMatrix m = s->GetAbsMatrix();
  s->Render(m);
  EXPECT_TRUE(render.queued.empty());  // no mesh yet
  s->CreateModell();
  int32_t made = s->m_MaterialID.GetID();
  ASSERT_NE(made, 0);
  EXPECT_EQ(MatOf(made)->selfillum, 1.0f);
  EXPECT_EQ(MatOf(made)->ambient.r, 128);
  EXPECT_EQ(s->GetMesh()->GetMaterialID(0), made);
  // Building again must reuse the material already held in m_MaterialID.
  s->CreateModell();
  EXPECT_EQ(s->m_MaterialID.GetID(), made);  // no second material
  VKMesh *mesh = s->GetMesh();
  EXPECT_EQ(mesh->m_pVertUV[0].v, 1.0f);
  EXPECT_EQ(mesh->m_pVertUV[3].u, 1.0f);

  // Camera-facing: the half-sizes twice, Sx^2 by Sy^2.
  s->m_Scalex = 2.0f;
  s->m_Scaley = 1.0f;
  s->Render(m);
  ASSERT_EQ(render.queued.size(), 1u);
  VKMatrix W = render.queued[0].m;
  VKVect c3;
  W.Trf(mesh->m_pVertPos[3], c3);
  EXPECT_TRUE(Near3(c3, V(4, 1, 10)));
  // The radius is 2 + 1/2, the larger half-size plus half the smaller, not the exact root of 5
  // (about 2.236).
  EXPECT_EQ(mesh->m_Sphere.r, 2.5f);
  // In the brick's own orientation: Sx by Sy.
  s->m_Flat = 0;
  s->Render(m);
  // The queue is not emptied between renders, so the second render's matrix is at index 1.
  render.queued[1].m.Trf(mesh->m_pVertPos[3], c3);
  EXPECT_TRUE(Near3(c3, V(2, 1, 10)));
  // Diamond corners on the axes.
  s->m_Distort = 1;
  s->m_Scalex = 1.0f;
  s->m_Scaley = 1.0f;
  s->Render(m);
  EXPECT_TRUE(Near3(mesh->m_pVertPos[0], V(0, -1, 0), 1e-3f));
  EXPECT_TRUE(Near3(mesh->m_pVertPos[1], V(-1, 0, 0), 1e-3f));
  EXPECT_TRUE(Near3(mesh->m_pVertPos[2], V(1, 0, 0), 1e-3f));
  EXPECT_TRUE(Near3(mesh->m_pVertPos[3], V(0, 1, 0), 1e-3f));
  // Behind the camera a camera-facing sprite is skipped.
  s->m_Flat = 1;
  VKMatrix behind = m;
  // Depth 0 already counts as behind. Only the matrix handed to Render changes; the sprite itself
  // stays at z 10.
  behind.t.z = 0.0f;
  size_t before = render.queued.size();
  s->Render(behind);
  EXPECT_EQ(render.queued.size(), before);
  s->DeleteModell();
  // The matrix in front of the camera is used again, so only the deleted mesh can keep the queue
  // from growing.
  s->Render(m);
  EXPECT_EQ(render.queued.size(), before);
}

// --- rings -----------------------------------------------------------------------------------

using Rings = Effects;

TEST_F(Rings, DefaultTexturedAndPlainRings) {
  VKCacheID hold;
  int32_t tex = PlainMaterial(hold);
  VKBrick *owner = Add(new VKBrick, nullptr, 0, 0, 50);
  auto *act = AddAct(new QVRingAct, owner);
  // The material has to be set before Activate, which builds the ring's mesh.
  act->m_MaterialID.m_ID.Change(tex);
  act->Activate(0);
  QVRing *ring = act->Child();
  ASSERT_NE(ring, nullptr);
  EXPECT_EQ(ring->GetParent(), owner);
  VKMesh *mesh = ring->GetMesh();
  // Nine columns of three vertices (inner, middle, outer) make 27; eight sectors of two bands with
  // two triangles per band make 32. The ninth column closes the circle with u = 1.
  EXPECT_EQ(mesh->m_nNumVert, 27);
  EXPECT_EQ(mesh->m_nNumTri, 32);
  EXPECT_EQ(mesh->GetMaterialID(0), tex);
  // Index 1 is the middle vertex of the first column. It carries the colour, while the inner
  // vertex at index 0 is black.
  const VKColorRGB &mid = mesh->m_pVertColor[1];
  EXPECT_EQ(mid.r, 128);
  EXPECT_EQ(mid.a, 128);
  EXPECT_EQ(mesh->m_pVertColor[0].r, 0);
  EXPECT_EQ(mesh->m_pVertUV[3 * 8].u, 1.0f);
  EXPECT_EQ(mesh->m_pVertUV[2].v, 1.0f);
  EXPECT_EQ(mesh->m_pVertUV[1].v, 0.5f);
  EXPECT_TRUE(Near3(mesh->m_pVertPos[2], V(1, 0, 0), 1e-5f));
  // Column 2 of 8 is a quarter turn, so its inner vertex lies on the y axis at the inner radius
  // 0.8.
  EXPECT_TRUE(Near3(mesh->m_pVertPos[3 * 2], V(0, 0.8f, 0), 1e-3f));
  EXPECT_EQ(mesh->m_pTri[1].v1, 3);

  // Without a material the middle colour is 255 instead of 128; alpha stays 128.
  auto *plain = AddAct(new QVRingAct, owner);
  plain->Activate(0);
  VKMesh *pm = plain->Child()->GetMesh();
  EXPECT_EQ(pm->m_pVertColor[1].r, 255);
  EXPECT_EQ(pm->m_pVertColor[1].a, 128);
  // Deactivation hides the ring and hands it to the frame loop.
  QVRing *pr = plain->Child();
  plain->Deactivate(0);
  // The ring is only flagged here, so pr can still be read after the act has let go of it.
  EXPECT_TRUE(pr->m_nFlags & VKF_DELETE);
  EXPECT_TRUE(pr->m_nFlags & VKF_HIDDEN);
  EXPECT_EQ(plain->Child(), nullptr);
}

TEST_F(Rings, DistanceHidesAndFadesAndTheTextureScrolls) {
  VKCacheID hold;
  int32_t tex = PlainMaterial(hold);
  // Exactly 250 is still shown; the step to 250.001 below is what hides the ring.
  VKBrick *owner = Add(new VKBrick, nullptr, 0, 0, 250);
  auto *act = AddAct(new QVRingAct, owner);
  act->m_MaterialID.m_ID.Change(tex);
  act->m_Uvspeed = 0.3f;
  act->Activate(0);
  QVRing *ring = act->Child();
  act->Execute();
  EXPECT_FALSE(ring->m_nFlags & VKF_HIDDEN);
  owner->mtx.m_Value.t.z = 250.001f;
  owner->InvalidatePos(0);
  // This hidden run still scrolls the texture: it is one of the three executions counted below.
  act->Execute();
  EXPECT_TRUE(ring->m_nFlags & VKF_HIDDEN);
  owner->mtx.m_Value.t.z = 125.0f;
  owner->InvalidatePos(0);
  act->m_distfade = 1.0f;
  act->Execute();
  EXPECT_FALSE(ring->m_nFlags & VKF_HIDDEN);
  // Distance over limit, 125 / 250, gives the fade of 0.5.
  EXPECT_FLOAT_EQ(MatOf(tex)->transparency, 0.5f);
  // Activation scrolled once, three executions since: 1.2 -> 0.2.
  EXPECT_NEAR(ring->m_uv.u, 0.2f, 1e-5f);
  // No fade without a positive distance limit.
  act->m_maxdist = 0.0f;
  owner->mtx.m_Value.t.z = 0.0f;
  owner->InvalidatePos(0);
  // A marker value: if it survives the execution, the act wrote no fade to the material.
  MatOf(tex)->transparency = 0.25f;
  act->Execute();
  EXPECT_EQ(MatOf(tex)->transparency, 0.25f);
}

namespace {

// The explosion settings of the shock ring.
template <class A>
void Explosion(A *a) {
  // A template, so that the explosion act and the pulse act can be given the same settings.
  a->m_subtype = 0;
  a->m_expansion = 0.01f;
  a->m_expansionmax = 2.8f;
  a->m_expansionrate = 0.05f;
  a->m_expansionfall = 1.1f;
  // A rate of 1 completes the fade-in, from transparency 1 to 0, in a single execution.
  a->m_fadeinrate = 1.0f;
  a->m_duration = 8;
  a->m_fadeoutrate = 0.125f;
  a->m_innerradrate = 0.5f;
  a->m_middleradrate = 0.8f;
}

}  // namespace

TEST_F(Rings, ExplosionRingFadesHoldsAndDeletesItsOwner) {
  VKBrick *owner = Add(new VKBrick, nullptr, 0, 0, 20);
  auto *act = AddAct(new QVExplosionRingAct, owner);
  Explosion(act);
  act->Activate(0);
  EXPECT_EQ((float)act->m_transparency, 1.0f);
  EXPECT_FLOAT_EQ((float)act->m_outerrad, 0.01f);
  act->Execute();
  EXPECT_EQ((float)act->m_transparency, 0.0f);
  EXPECT_EQ(act->m_substate, 1);
  int fading = 0;
  VKMaterial *mat = act->Mat();
  ASSERT_NE(mat, nullptr);
  float prev = (float)act->m_outerrad;
  // The loop must end once the owner is flagged: a later frame would free the owner and its act,
  // and act is read again below.
  for (int f = 0; f < 60 && !(owner->m_nFlags & VKF_DELETE); f++) {
    Frame();
    if (act->m_substate == 2) fading++;
    if (fading == 1) {
      EXPECT_FLOAT_EQ(mat->transparency, 0.125f);
    }
    // The radius has to grow in the hold and in the fade-out too, not just at the start.
    EXPECT_GT((float)act->m_outerrad, prev);
    prev = act->m_outerrad;
  }
  // Each fading frame covers 0.125 of what is left, so transparency after n frames is 1 - 0.875^n.
  // That is about 0.947 at n = 22 and 0.954 at n = 23, the first value past 0.95.
  EXPECT_EQ(fading, 23);
  EXPECT_GE((float)act->m_transparency, 0.95f);
}

TEST_F(Rings, PulseRingFadeQuirkLoopsColourWaveAndSupervisor) {
  VKBrick *owner = Add(new VKBrick, nullptr, 0, 0, 20);
  auto *act = AddAct(new KZPulseRingAct, owner);
  Explosion(act);
  // 27 sectors need 28 columns, because the first is repeated to close the ring; the colour wave
  // below is divided by 28 for this reason.
  act->m_polynum = 27;
  VKBrick *boss = Add(new VKBrick);
  VKBase *slot = act;
  act->SetSupervisor(boss, &slot);
  act->Activate(0);
  act->m_transparency = 0.5f;
  act->m_substate = 1;
  act->m_adc = 1000;
  act->m_fadeinrate = 0.0f;  // the fade-in goes on in the hold while not looping
  act->Execute();
  // Not looping: the phase stays -0.001 and the shown fade is 1.005.
  EXPECT_FLOAT_EQ(act->transp, 1.005f);
  // The shown fade covers the half that is left: 0.5 + 0.5 * 1.005 = 1.0025, so the result is not
  // clamped to 1.
  EXPECT_FLOAT_EQ(act->Mat()->transparency, 0.5f + 0.5f * 1.005f);
  EXPECT_EQ((float)act->m_transparency, 0.5f);
  // Two loops, then the plain expansion.
  act->m_loop = 2;
  act->m_expansionrate = 0.5f;
  act->m_expphase = 0.0f;
  for (int i = 0; i < 4; i++) act->Execute();
  EXPECT_EQ(act->m_loop, 0);
  // The colour wave: written once with bit 0x8 clear.
  act->m_ccycles = 2;
  act->Execute();
  // The sign flips once the wave is written, which marks it as done and keeps the number of
  // cycles.
  EXPECT_EQ(act->m_ccycles, -2);
  VKMesh *mesh = act->Child()->GetMesh();
  const int n = mesh->m_nNumVert / 3;
  EXPECT_EQ(n, 28);
  // Two cycles span 4 pi over 28 columns. For column 1 the sine is about 0.434, f about 0.717 and
  // the red value 91.
  const float f = (std::sin(1 * 4 * 3.14159265f / 28) + 1) * 0.5f;
  EXPECT_NEAR(mesh->m_pVertColor[3 * 1 + 1].r, (int)(f * 128), 1);
  EXPECT_EQ(act->Child()->m_Angle, act->m_cphase);
  // The supervisor's slot is emptied while the supervisor lives, and only
  // then.
  VKBrick::DeleteTree(owner);
  EXPECT_EQ(slot, nullptr);
  VKBrick *owner2 = Add(new VKBrick);
  auto *act2 = AddAct(new KZPulseRingAct, owner2);
  VKBase *slot2 = act2;
  act2->SetSupervisor(boss, &slot2);
  VKBrick::DeleteTree(boss);
  // Set again after the supervisor is gone, so that the check below depends on the deletion of
  // owner2 alone.
  slot2 = act2;
  VKBrick::DeleteTree(owner2);
  // By now slot2 points to a deleted act: it may be compared but not followed.
  EXPECT_NE(slot2, nullptr);
}

// --- trails ----------------------------------------------------------------------------------

using Trails = Effects;

namespace {

// Runs frames moving the brick 1 unit along x per frame.
void Move(VKBrick *b) {
  // Only shifts the brick; the caller runs Frame() afterwards to let the trail see the new
  // position.
  b->mtx.m_Value.t.x += 1.0f;
  b->InvalidatePos(0);
}

}  // namespace

TEST_F(Trails, GrowsBehindAMovingBrickAndDiesRingByRing) {
  VKBrick *mover = Add(new VKBrick, nullptr, 0, 0, 20);
  auto *act = AddAct(new QVTraceLineAct, mover);
  // The flag alone is set, without Activate, so the frame loop does the activation. The act then
  // switches itself off and the trail goes on by itself.
  act->m_nFlags = VKF_ACTIVE;
  Frame();
  QVTraceLine *trail = act->Child();
  ASSERT_NE(trail, nullptr);
  EXPECT_FALSE(act->m_nFlags & VKF_ACTIVE);
  VKMesh *mesh = trail->GetMesh();
  // 16 rings of 9 vertices, the ninth closing the tube. The rings are used in a cycle, so there
  // are 16 gaps of 16 triangles, of which at most 15 are visible: the gap between newest and
  // oldest stays hidden.
  EXPECT_EQ(mesh->m_nNumVert, 144);
  EXPECT_EQ(mesh->m_nNumTri, 256);
  std::vector<int> visible;
  for (int f = 0; f < 40; f++) {
    Move(mover);
    Frame();
    visible.push_back(VisibleTris(mesh) / 16);
  }
  // A segment per drop (every second frame) from the second drop, up to 15.
  EXPECT_EQ(visible.back(), 15);
  int most = 0;
  for (size_t i = 1; i < visible.size(); i++) {
    EXPECT_LE(visible[i] - visible[i - 1], 1);
    most = std::max(most, visible[i]);
  }
  EXPECT_EQ(most, 15);
  // Head and tail rings black.
  EXPECT_EQ(mesh->m_pVertColor[trail->m_index * 9].r, 0);
  // The id is kept because the trail pointer may dangle later; looking the id up tells whether the
  // trail still exists.
  int32_t id = trail->GetID();
  VKBrick::DeleteTree(mover);
  int frames = 0;
  int last = 15;
  while (VKBase::GetObj(id) == trail && frames < 60) {
    Frame();
    frames++;
    // Asked again after Frame(), which may have freed the trail together with the mesh read below.
    if (VKBase::GetObj(id) == trail) {
      int v = VisibleTris(mesh) / 16;
      EXPECT_LE(v, last);
      last = v;
    }
  }
  // 16 drops of 2 frames, the deletion done by the next frame's walk.
  EXPECT_GE(frames, 32);
  EXPECT_LE(frames, 35);
  EXPECT_NE(VKBase::GetObj(id), trail);
}

TEST_F(Trails, InstantDeathStopDelayZeroAndTypeZero) {
  VKBrick *mover = Add(new VKBrick, nullptr, 0, 0, 20);
  auto *act = AddAct(new QVTraceLineAct, mover);
  act->m_instantdeath = 1;
  act->m_delay = 0;
  act->m_tracetype = 0;
  act->m_polynum = 0;        // clamped to 1
  act->m_segmentnum = 1000;  // bounded at 128
  act->m_linkbrick = 9999;   // names nothing: the trail goes in the world
  act->Activate(0);
  QVTraceLine *trail = act->Child();
  ASSERT_NE(trail, nullptr);
  EXPECT_EQ(trail->m_delay, 1);
  EXPECT_EQ(trail->m_polynum, 1);
  EXPECT_EQ(trail->m_segmentnum, 128);
  EXPECT_EQ(trail->m_state, 0);
  EXPECT_EQ(trail->GetParent(), root);
  Frame();
  Move(mover);
  Frame();
  // The trail brick itself has moved to the mover's position, although its parent is the world
  // root.
  EXPECT_NEAR(trail->GetAbsMatrix().t.x, 1.0f, 1e-5f);
  act->Stop();
  EXPECT_EQ(act->Child(), nullptr);
  // Stop only cuts the link to the act; the trail flags itself for deletion on its next execution,
  // with no ring-by-ring decay.
  trail->Execute();
  EXPECT_TRUE(trail->m_nFlags & VKF_DELETE);
  act->Stop();  // nothing left to stop
}

TEST_F(Trails, AttachedTrailFollowsThroughItsLinkBrick) {
  // Off the origin on purpose: the trail must cancel its parent's offset of 5 to end up at the
  // mover's absolute position.
  VKBrick *link = Add(new VKBrick, nullptr, 5, 0, 0);
  VKBrick *mover = Add(new VKBrick, nullptr, 0, 0, 20);
  // The turn makes the mover's x axis differ from the world's, so the m_vx check below cannot pass
  // by default.
  mover->mtx.m_Value.ZRot(0.5f);
  auto *act = AddAct(new QVTraceLineAct, mover);
  act->m_linkbrick = link->GetID();
  act->m_usematrixrot = 1;
  act->Activate(0);
  QVTraceLine *trail = act->Child();
  ASSERT_NE(trail, nullptr);
  EXPECT_EQ(trail->GetParent(), link);
  EXPECT_EQ(trail->m_state, 1);
  trail->Execute();
  EXPECT_TRUE(Near3(trail->GetAbsMatrix().t, V(0, 0, 20)));
  EXPECT_TRUE(Near3(trail->m_vx, mover->GetAbsMatrix().vx));
}

}  // namespace qvring_test
}  // namespace
