// The pooled particle system: bursts and their random draws, particle fades
// and life, frames of a phased material, spawn shapes, emitter movement and
// the quads it draws.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "GAME/effecttest.h"
#include "GAME/fx/qvparticle.h"
#include "VK/vkgame.h"
#include "VK/vkmat.h"
#include "VK/vkres.h"

namespace {
namespace particles_test {

namespace {

int Count(const QVParticle2000 *s) { return ListLength(s->m_chain); }

// A still emitter: no random parts, no drag, gravity or spin; long bursts,
// fixed lifetimes.
QVParticle2000 *Still(QVParticle2000 *s) {
  s->m_raternd = 0.0f;
  s->m_durationrnd = 0;
  s->m_delayrnd = 0;
  s->m_lifespanrnd = 0;
  s->m_angleaddrnd = 0.0f;
  s->m_scalexrnd = 0.0f;
  s->m_scaleyrnd = 0.0f;
  s->m_gravity = 0.0f;
  s->m_slowdown = 1.0f;
  s->m_centerforce = VKVect{0, 0, 0, 0};
  s->m_pxrnd = 0.0f;
  s->m_pyrnd = 0.0f;
  s->m_pzrnd = 0.0f;
  return s;
}

}  // namespace

class Particles : public Effects {
 protected:
  // A cached material with n texture phases (no textures), held to the end.
  int32_t PhasedMaterial(int n) {
    VKMaterial *mat = new VKMaterial;
    mat->SetNumPhases(n);
    const int32_t id = vkCache->AddEntry(mat);
    held.push_back(std::make_unique<VKCacheID>());
    held.back()->Change(id);
    return id;
  }
  std::vector<std::unique_ptr<VKCacheID>> held;
};

// With a rate of 0.5 and no random part the fraction carries over: one
// particle every second emitting frame, one rate draw in every emitting
// frame; a spawn refused by the full pool keeps the ten draws taken before
// the pool test (offset, velocity, centre force, follow factor).
TEST_F(Particles, HalfRateEmitsEverySecondFrameAndDrawsInOrder) {
  QVParticle2000 *s = Still(Add(new QVParticle2000));
  s->m_rate = 0.5f;
  s->m_lifespan = 1000;
  s->Init(nullptr);
  std::vector<int> counts;
  for (int i = 0; i < 8; i++) {
    Frame();
    counts.push_back(Count(s));
  }
  EXPECT_EQ(counts, (std::vector<int>{0, 1, 1, 2, 2, 3, 3, 4}));

  QVParticle2000 *f = Still(Add(new QVParticle2000));
  f->m_maxparticles = 1;
  f->m_rate = 1.0f;
  f->m_lifespan = 1000;
  f->m_lifespanrnd = 5;
  f->Init(nullptr);
  s->Stop();
  Frame();
  ASSERT_EQ(Count(f), 1);
  const uint32_t before = __vkrnd;
  Frame();
  EXPECT_EQ(__vkrnd, RandomAfter(before, 1 + 10));
  EXPECT_EQ(Count(f), 1);
  // A particle taken from the pool spends the lifespan part and seven more.
  f->ClearChain();
  const uint32_t again = __vkrnd;
  Frame();
  EXPECT_EQ(__vkrnd, RandomAfter(again, 1 + 10 + 1 + 7));
}

// Fading in to the template transparency, the life counted in executed
// frames, then fading out; a fade-out rate of exactly 1 removes at once.
TEST_F(Particles, FadesAndLife) {
  auto one = [&](float fadeout) {
    QVParticle2000 *s = Still(Add(new QVParticle2000));
    s->m_rate = 1.0f;
    s->m_ratemul = 0.0f;  // one particle, in the first frame
    s->m_lifespan = 6;
    s->m_fadeinrate = 0.5f;
    s->m_fadeoutrate = fadeout;
    s->m_faderound = 0.1f;
    s->Init(nullptr);
    return s;
  };
  QVParticle2000 *cut = one(1.0f);
  QVParticle2000 *fade = one(0.5f);
  std::vector<int> states;
  std::vector<float> alpha;
  int cutGone = -1;
  for (int i = 1; i <= 14; i++) {
    Frame();
    if (cutGone < 0 && !cut->m_chain) cutGone = i;
    states.push_back(fade->m_chain ? fade->m_chain->m_state : -1);
    alpha.push_back(fade->m_chain ? fade->m_chain->m_transparency : -1.0f);
  }
  // Born at 0.5, fading in to 0 by halves: within 0.1 after three steps.
  EXPECT_FLOAT_EQ(alpha[0], 0.5f);
  EXPECT_EQ(states[1], 0);
  EXPECT_EQ(states[3], 1);
  // The life ends 6 frames after birth (frame 1): removed there with rate 1,
  // else marked then and fading from the next frame by halves to within 0.1
  // of 1.
  EXPECT_EQ(cutGone, 7);
  EXPECT_EQ(states[6], 2);
  EXPECT_FLOAT_EQ(alpha[6], alpha[5]);
  EXPECT_FLOAT_EQ(alpha[7], 1.0f - 0.5f * (1.0f - alpha[6]));
  EXPECT_EQ(states[10], -1);
}

// Bursts and pauses; m_die 1 deletes the brick once the first burst ended
// and its last particle died; m_die 2 stops and hides it, Start brings it
// back.
TEST_F(Particles, BurstsAndTheEndOfTheFirstBurst) {
  QVParticle2000 *s = Still(Add(new QVParticle2000));
  s->m_rate = 1.0f;
  s->m_lifespan = 2;
  s->m_fadeoutrate = 1.0f;
  s->m_duration = 3;
  s->m_delay = 2;
  s->m_startdelay = 2;
  s->Init(nullptr);
  std::vector<int> states;
  for (int i = 0; i < 10; i++) {
    Frame();
    states.push_back(s->m_state);
  }
  // Start delay 2 ends a frame early; a burst of 3 frames; a pause of 2.
  EXPECT_EQ(states, (std::vector<int>{1, 0, 0, 0, 1, 1, 0, 0, 0, 1}));

  for (int die : {1, 2}) {
    QVParticle2000 *d = Still(Add(new QVParticle2000));
    d->m_rate = 1.0f;
    d->m_lifespan = 5;
    d->m_fadeinrate = 1.0f;  // alive from birth
    d->m_fadeoutrate = 1.0f;
    d->m_duration = 2;
    d->m_die = die;
    d->Init(nullptr);
    int endAt = -1;
    for (int i = 1; i <= 20 && endAt < 0; i++) {
      Frame();
      if ((d->m_nFlags & VKF_DELETE) || (d->m_nFlags & VKF_HIDDEN)) endAt = i;
      if (endAt < 0) {
        EXPECT_TRUE(d->m_chain || d->m_state != 2) << i;
      }
    }
    // Particles of frames 1 to 3 live 5 frames: the last goes in frame 8.
    EXPECT_EQ(endAt, 8) << die;
    if (die == 1) {
      EXPECT_EQ(d->m_died, 1);
      EXPECT_FALSE(d->m_nFlags & VKF_HIDDEN);
    } else {
      EXPECT_EQ(d->m_state, -1);
      EXPECT_FALSE(d->m_nFlags & VKF_ACTIVE);
      EXPECT_FALSE(d->m_nFlags & VKF_DELETE);
      d->Start();
      Frame();
      EXPECT_EQ(d->m_state, 0);
      EXPECT_EQ(Count(d), 1);
      EXPECT_FALSE(d->m_nFlags & VKF_HIDDEN);
    }
  }

  // State 0 at activation: idle until Start.
  QVParticle2000 *idle = Still(Add(new QVParticle2000));
  idle->m_particlestate = 0;
  idle->m_rate = 1.0f;
  idle->Init(nullptr);
  Frames(3);
  EXPECT_EQ(Count(idle), 0);
  idle->Start();
  Frame();
  EXPECT_EQ(Count(idle), 1);
}

// A material of four phases: four frames, each a triangle set with a clone
// of the material set to its phase; looping animation cycles 0, 1, 2, 3, 0
// and the quads of each frame form one run of slots.
TEST_F(Particles, PhasedMaterialFramesAndTheirRuns) {
  const int32_t mat = PhasedMaterial(4);
  QVParticle2000 *s = Still(Add(new QVParticle2000, nullptr, 0, 0, 20));
  s->m_materialid.m_ID.Change(mat);
  s->m_animtype = 1;
  s->m_rate = 1.0f;
  s->m_lifespan = 1000;
  s->m_transparency = 0.25f;
  s->Init(nullptr);
  VKMesh *mesh = s->GetMesh();
  ASSERT_NE(mesh, nullptr);
  ASSERT_EQ(mesh->m_nNumTriSet, 4);
  ASSERT_EQ(mesh->m_nNumMaterial, 4);
  for (int i = 0; i < 4; i++) {
    VKMaterial *clone = VKMaterialOf(mesh->m_idMats[i].GetRes());
    ASSERT_NE(clone, nullptr);
    EXPECT_NE(mesh->m_idMats[i].GetID(), mat);
    EXPECT_EQ(clone->GetActPhase(), i);
    EXPECT_FLOAT_EQ(clone->GetTransparency(), 0.25f);
    EXPECT_EQ(mesh->m_pTriSet[i].m_nMaterial, i);
  }
  EXPECT_EQ(mesh->m_pTri[0].v2, 2);
  std::vector<int> first;
  for (int f = 0; f < 6; f++) {
    Frame();
    first.push_back(s->m_pBuffer[s->m_maxparticles - 1].m_triset);  // the first record taken
    // One particle in each frame's set, in frame order.
    int s0 = 0;
    for (int i = 0; i < 4; i++) {
      EXPECT_EQ(mesh->m_pTriSet[i].m_nFirstTri, 2 * s0);
      EXPECT_EQ(mesh->m_pTriSet[i].m_nFirstVert, 4 * s0);
      s0 += mesh->m_pTriSet[i].m_nNumTri / 2;
    }
    EXPECT_EQ(s0, Count(s));
  }
  EXPECT_EQ(first, (std::vector<int>{0, 1, 2, 3, 0, 1}));
  EXPECT_EQ(mesh->m_pTriSet[0].m_nNumTri, 2 * 2);  // born now and four frames ago

  // A start frame beyond the frames stays on the last frame.
  QVParticle2000 *far = Still(Add(new QVParticle2000));
  far->m_materialid.m_ID.Change(mat);
  far->m_startframe = 9.0f;
  far->m_rate = 1.0f;
  far->Init(nullptr);
  Frame();
  ASSERT_EQ(Count(far), 1);
  EXPECT_EQ(far->m_chain->m_triset, 3);
}

// Spawn shapes around the emitter: the flat ring lies on a horizontal
// circle of half the size; water tests with no water volume around.
TEST_F(Particles, SpawnShapesAndTheWaterTest) {
  QVParticle2000 *ring = Still(Add(new QVParticle2000));
  ring->m_gentype = 4;
  ring->m_pxrnd = 10.0f;
  ring->m_pyrnd = 10.0f;
  ring->m_rate = 5.0f;
  ring->m_lifespan = 1000;
  ring->m_particlestate = 0;
  QVParticle2000 *ball = Still(Add(new QVParticle2000));
  ball->m_gentype = 2;
  ball->m_pxrnd = 8.0f;
  ball->m_pyrnd = 8.0f;
  ball->m_particlestate = 0;
  QVParticle2000 *odd = Still(Add(new QVParticle2000));
  odd->m_gentype = 9;
  odd->m_pxrnd = 8.0f;
  odd->m_particlestate = 0;
  for (QVParticle2000 *s : {ring, ball, odd}) {
    s->m_rate = 5.0f;
    s->m_lifespan = 1000;
    s->m_vy = 0.0f;
    s->Init(nullptr);
    s->Start();
  }
  Frame();
  ASSERT_EQ(Count(ring), 5);
  for (const QVParticleStruct *p = ring->m_chain; p; p = p->m_next) {
    EXPECT_FLOAT_EQ(p->m_vp.y, 0.0f);
    EXPECT_NEAR(std::sqrt(p->m_vp.x * p->m_vp.x + p->m_vp.z * p->m_vp.z), 5.0f, 1e-3f);
  }
  for (const QVParticleStruct *p = ball->m_chain; p; p = p->m_next)
    EXPECT_NEAR(p->m_vp.GetLength(), 4.0f, 1e-2f);
  for (const QVParticleStruct *p = odd->m_chain; p; p = p->m_next) EXPECT_TRUE(Near3(p->m_vp, V(0, 0, 0)));

  QVParticle2000 *below = Still(Add(new QVParticle2000));
  below->m_checkwater = 1;
  below->m_rate = 1.0f;
  QVParticle2000 *above = Still(Add(new QVParticle2000));
  above->m_checkwater = -1;
  above->m_rate = 1.0f;
  below->Init(nullptr);
  above->Init(nullptr);
  Frames(3);
  EXPECT_EQ(Count(below), 3);
  EXPECT_EQ(Count(above), 0);
}

// A moving emitter leaves world-mode particles behind and hands new ones
// its movement; relative particles ride along.
TEST_F(Particles, EmitterMovement) {
  QVParticle2000 *w = Still(Add(new QVParticle2000));
  QVParticle2000 *r = Still(Add(new QVParticle2000));
  r->m_relativeto = 1;
  for (QVParticle2000 *s : {w, r}) {
    s->m_rate = 1.0f;
    s->m_ratemul = 0.0f;
    s->m_lifespan = 1000;
    s->m_followmul = 0.5f;
    s->Init(nullptr);
  }
  Frame();
  ASSERT_EQ(Count(w), 1);
  for (QVParticle2000 *s : {w, r}) {
    s->mtx.m_Value.t.x += 4.0f;
    s->InvalidatePos(0);
  }
  Frame();
  EXPECT_TRUE(Near3(w->m_chain->m_vp, V(-4, 0, 0)));  // stays in the world
  EXPECT_TRUE(Near3(r->m_chain->m_vp, V(0, 0, 0)));
  w->m_ratemul = 1.0f;
  w->m_actrate = 1.0f;
  w->mtx.m_Value.t.x += 4.0f;
  w->InvalidatePos(0);
  Frame();
  ASSERT_EQ(Count(w), 2);
  EXPECT_TRUE(Near3(w->m_chain->m_va, V(2, 0, 0)));  // half the last movement
}

// Camera-facing quads of the three shapes, colours of both fade types, the
// world-aligned drawing matrix; nothing without a camera.
TEST_F(Particles, QuadsAndColours) {
  QVParticle2000 *s = Still(Add(new QVParticle2000, nullptr, 3, 0, 20));
  s->m_particletype = 1;
  s->m_scalex = 2.0f;
  s->m_scaley = 1.0f;
  s->m_fadetype = 0;
  s->m_red = 0.5f;
  s->m_rate = 1.0f;
  s->m_ratemul = 0.0f;
  s->m_lifespan = 1000;
  s->m_fadeinrate = 1.0f;  // opaque at once
  s->Init(nullptr);
  EXPECT_EQ(s->m_RenderSetting & 0x20000000, 0);
  render.queued.clear();
  Frame();
  ASSERT_EQ(Count(s), 1);
  ASSERT_EQ(render.queued.size(), 1u);
  EXPECT_TRUE(Near3(render.queued[0].m.vx, V(1, 0, 0)));
  EXPECT_TRUE(Near3(render.queued[0].m.t, V(3, 0, 20)));
  VKMesh *mesh = s->GetMesh();
  const VKVect *v = mesh->m_pVertPos;
  // Camera along +z: right is +x, up is +y; corners -H+V, +H+V, -H-V, +H-V.
  EXPECT_TRUE(Near3(v[0], V(-2, 1, 0)));
  EXPECT_TRUE(Near3(v[1], V(2, 1, 0)));
  EXPECT_TRUE(Near3(v[2], V(-2, -1, 0)));
  EXPECT_TRUE(Near3(v[3], V(2, -1, 0)));
  EXPECT_EQ(mesh->m_pVertColor[0].r, 64);
  EXPECT_EQ(mesh->m_pVertColor[0].g, 128);
  EXPECT_EQ(mesh->m_pVertColor[0].a, 128);

  s->m_particletype = 7;  // unknown: the square of half-diagonal sx
  s->m_fadetype = 1;
  s->m_chain->m_state = 1;  // alive: no fade this frame
  s->m_chain->m_transparency = 0.5f;
  Frame();
  EXPECT_NEAR(v[0].x, -2.0f * std::cos(-0.7853982f), 1e-3f);
  EXPECT_NEAR((v[3] - v[0]).GetLength(), 4.0f, 1e-3f);
  EXPECT_EQ(mesh->m_pVertColor[0].r, 128);
  EXPECT_EQ(mesh->m_pVertColor[0].a, 64);

  game->m_pCamera = nullptr;
  render.queued.clear();
  Frame();
  EXPECT_TRUE(render.queued.empty());
  game->m_pCamera = camera;
}

}  // namespace particles_test
}  // namespace
