// The pooled particle system: bursts and their random draws, particle fades
// and life, frames of a phased material and the animation types, spawn
// shapes, drag and gravity of either sign, turned and moving emitters, the
// water test, the mesh and the quads it draws.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "GAME/effecttest.h"
#include "GAME/core/creaturekit.h"
#include "GAME/core/envirfx.h"
#include "GAME/fx/qvparticle.h"
#include "VK/vkgame.h"
#include "VK/vkmat.h"
#include "VK/vkres.h"
#include "support/acts/fxacts.h"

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

// The turned frame of the motion tests: rows X, Y, Z of a rotation that
// mixes every axis (a yaw and a pitch of a 3-4-5 triangle each).
const VKVect kTurnX = V(0.8f, 0.0f, -0.6f);
const VKVect kTurnY = V(0.36f, 0.8f, 0.48f);
const VKVect kTurnZ = V(0.48f, -0.6f, 0.64f);

void Turn(VKBrick *b) {
  b->mtx.m_Value.vx = kTurnX;
  b->mtx.m_Value.vy = kTurnY;
  b->mtx.m_Value.vz = kTurnZ;
  b->InvalidatePos(0);
}

// The generator's value after `draws` steps from w (0 to 32767).
int32_t Draw(uint32_t w, int draws) { return (int32_t)((RandomAfter(w, draws) >> 16) & 0x7FFF); }
float Frac(uint32_t w, int draws) { return (float)Draw(w, draws) / 32768.0f; }

class Particles : public Effects {
 protected:
  // A turned brick at `at` that the fixture act QVTestMove moves by `step`
  // in every executed frame.
  VKBrick *MovingTurnedParent(VKVect at, VKVect step) {
    VKBrick *p = Add(new VKBrick, nullptr, at.x, at.y, at.z);
    Turn(p);
    auto *move = AddAct(static_cast<QVTestMove *>(QVTestMoveFactoryInstance.Create()), p);
    auto props = std::make_unique<QVTestMoveProps>();
    props->m_nType = QVTestMoveFactoryInstance.m_nType;
    props->m_Step = step;
    move->SetProps(props.get());
    m_Props.push_back(std::move(props));
    move->Activate(0);
    return p;
  }
  std::vector<std::unique_ptr<VKActProps>> m_Props;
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

  // Any other m_die: after the first burst the system stays silent, shown
  // and active, without deleting itself.
  QVParticle2000 *silent = Still(Add(new QVParticle2000));
  silent->m_rate = 1.0f;
  silent->m_lifespan = 2;
  silent->m_fadeinrate = 1.0f;
  silent->m_fadeoutrate = 1.0f;
  silent->m_duration = 2;
  silent->m_die = 3;
  silent->Init(nullptr);
  Frames(12);
  EXPECT_EQ(silent->m_state, 2);
  EXPECT_EQ(Count(silent), 0);
  EXPECT_EQ(silent->m_nFlags & (VKF_DELETE | VKF_HIDDEN | VKF_ACTIVE), VKF_ACTIVE);

  // State 0 at activation: idle until Start, also when it would delete
  // itself after a burst.
  QVParticle2000 *idle = Still(Add(new QVParticle2000));
  idle->m_particlestate = 0;
  idle->m_die = 1;
  idle->m_rate = 1.0f;
  idle->Init(nullptr);
  Frames(3);
  EXPECT_EQ(Count(idle), 0);
  EXPECT_EQ(idle->m_state, -1);
  EXPECT_FALSE(idle->m_nFlags & VKF_DELETE);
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
  s->m_vx = 1.0f;  // a particle of age a at x = a
  s->m_scalex = 0.0f;  // quads shrunk onto their particles
  s->m_scaley = 0.0f;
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
  // Each frame's run holds the quads of its particles in list order (the
  // newest first), each coloured by its particle's opacity, still fading in.
  std::vector<int> at;
  for (int i = 0; i < 4; i++) at.push_back(mesh->m_pTriSet[i].m_nFirstVert);
  for (const QVParticleStruct *p = s->m_chain; p; p = p->m_next)
    for (int k = 0; k < 4; k++) {
      const int i = at[p->m_triset]++;
      EXPECT_TRUE(Near3(mesh->m_pVertPos[i], p->m_vp)) << i;
      EXPECT_EQ(mesh->m_pVertColor[i].a, (int)((1.0f - p->m_transparency) * 128.0f)) << i;
    }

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

// The seven spawn shapes (and an unknown one) around a turned emitter that
// its parent moves by (1, 0, -2) a frame: the offset and the velocity of the
// first particle from a known generator word, with every random part,
// centre force and follow factor set. World-mode particles are turned into
// the world and take half (plus a random part) of the last movement;
// relative ones keep the emitter's axes and draw no follow factor.
TEST_F(Particles, SpawnShapesAroundATurnedMovingEmitter) {
  struct Case {
    int gentype, relative;
    uint32_t seed;
    VKVect offset, speed;
    int draws;
  } cases[] = {
      {0, 0, 4242, V(0.224751f, -0.398523f, -1.466384f), V(0.587833f, -0.162997f, -0.841791f), 18},
      {1, 0, 4242, V(1.888423f, -1.975049f, 0.512999f), V(0.832077f, -0.493613f, -0.525844f), 18},
      {2, 0, 4242, V(1.970638f, -2.061035f, 0.535333f), V(0.816683f, -0.612727f, -0.326868f), 17},
      // Upper halves of the ellipsoid: an elevation draw above the middle.
      {1, 0, 31337, V(-0.891447f, 1.504866f, -1.234690f), V(0.484996f, -0.116407f, -1.277032f), 18},
      {2, 0, 31337, V(-1.235013f, 2.084844f, -1.710543f), V(0.306929f, -0.005643f, -1.350338f), 17},
      {3, 0, 4242, V(1.793062f, -0.999338f, 0.320767f), V(0.696222f, -0.563963f, -0.486515f), 17},
      {4, 0, 4242, V(1.928004f, -1.074546f, 0.344907f), V(0.830448f, -0.575092f, -0.913289f), 16},
      {5, 0, 4242, V(-1.382303f, -0.682915f, -1.075026f), V(0.528720f, -0.084052f, -0.817559f), 18},
      {6, 0, 4242, V(-0.422303f, -1.882915f, 0.204974f), V(0.693799f, -0.290401f, -0.597454f), 18},
      {9, 0, 4242, V(0, 0, 0), V(0.584013f, -0.359926f, -0.861209f), 15},
      {0, 1, 4242, V(1.059631f, -0.941772f, -0.591492f), V(0.162804f, -0.079077f, 0.166227f), 17},
      {5, 1, 4242, V(-0.460827f, -1.559973f, -0.941772f), V(0.100975f, -0.025570f, 0.105993f), 17},
  };
  VKBrick *parent = MovingTurnedParent(V(10, 20, 30), V(1, 0, -2));
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << "gentype " << c.gentype << " relative " << c.relative << " seed " << c.seed);
    QVParticle2000 *s = Add(new QVParticle2000, parent, 1, 2, 3);
    s->m_particlestate = 0;
    s->m_durationrnd = 0;
    s->m_raternd = 0.0f;
    s->m_rate = 1.0f;
    s->m_ratemul = 0.0f;
    s->m_lifespanrnd = 0;
    s->m_gentype = c.gentype;
    s->m_relativeto = c.relative;
    s->m_pxrnd = 6.0f;
    s->m_pyrnd = 4.0f;
    s->m_pzrnd = 2.0f;
    s->m_vx = 0.1f;
    s->m_vy = -0.2f;
    s->m_vz = 0.3f;
    s->m_vxrnd = 0.4f;
    s->m_vyrnd = 0.2f;
    s->m_vzrnd = 0.1f;
    s->m_centerforce = VKVect{0.05f, -0.1f, 0.2f, 0.0f};
    s->m_centerforcernd = VKVect{0.02f, 0.04f, 0.06f, 0.0f};
    s->m_followmul = 0.5f;
    s->m_followmulrnd = 0.2f;
    s->Init(nullptr);
    Frames(2);  // activated, idle; the parent moves on
    __vkrnd = c.seed;
    s->Start();
    Frame();
    ASSERT_EQ(Count(s), 1);
    EXPECT_TRUE(Near3(s->m_chain->m_vp, c.offset, 1e-4f)) << s->m_chain->m_vp.x << " " << s->m_chain->m_vp.y << " "
                                                         << s->m_chain->m_vp.z;
    EXPECT_TRUE(Near3(s->m_chain->m_va, c.speed, 1e-4f)) << s->m_chain->m_va.x << " " << s->m_chain->m_va.y << " "
                                                        << s->m_chain->m_va.z;
    // The rate's draw, then the particle's.
    EXPECT_EQ(__vkrnd, RandomAfter(c.seed, c.draws));
    s->Stop();
  }
}

// Drag, gravity of either sign, spin and size over five frames whose
// factors give no exact sums: world-mode particles are left behind by an
// emitter that a turned parent carries along (d = (1, 0, -2) a frame) and
// fall or rise along the world's y; relative particles ride along and
// take the gravity along the emitter's own y.
TEST_F(Particles, DragGravityOfEitherSignSpinAndSize) {
  struct Case {
    int relative;
    float gravity, slowdown;
    int frames;
    VKVect place, speed;
    float angle, sx, sy, scalemul;
  } cases[] = {
      {0, 0.03f, 0.9f, 5, V(-1.815650f, -1.006201f, 6.874619f), V(0.510183f, -0.101533f, -0.500735f), 1.20848f,
       3.540274f, 1.770137f, 1.047461f},
      {0, -0.02f, 0.95f, 5, V(-1.286388f, -1.914037f, 6.355158f), V(0.668547f, -0.384524f, -0.656166f), 1.20848f,
       3.540274f, 1.770137f, 1.047461f},
      {1, 0.03f, 0.9f, 5, V(0.737118f, 0.025764f, 1.842795f), V(0.118098f, 0.063804f, 0.295245f), 1.20848f,
       3.540274f, 1.770137f, 1.047461f},
      {1, -0.04f, 1.0f, 3, V(0.6f, -0.54f, 1.5f), V(0.2f, -0.22f, 0.5f), 0.932f, 3.0705f, 1.535250f, 1.084375f},
  };
  VKBrick *parent = MovingTurnedParent(V(10, 20, 30), V(1, 0, -2));
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << "relative " << c.relative << " gravity " << c.gravity);
    QVParticle2000 *s = Still(Add(new QVParticle2000, parent, 1, 2, 3));
    s->m_particlestate = 0;
    s->m_rate = 1.0f;
    s->m_ratemul = 0.0f;
    s->m_lifespan = 1000;
    s->m_relativeto = c.relative;
    s->m_gravity = c.gravity;
    s->m_slowdown = c.slowdown;
    s->m_vx = 0.2f;
    s->m_vy = -0.1f;
    s->m_vz = 0.5f;
    s->m_followmul = 0.5f;
    s->m_angle = 0.2f;
    s->m_angleadd = 0.3f;
    s->m_angleslowdown = 0.8f;
    s->m_scalex = 2.0f;
    s->m_scaley = 1.0f;
    s->m_scalemul = 1.2f;
    s->m_scaleslowdown = 0.25f;
    s->Init(nullptr);
    Frames(2);
    s->Start();
    Frame();  // born
    Frames(c.frames);
    ASSERT_EQ(Count(s), 1);
    const QVParticleStruct *p = s->m_chain;
    EXPECT_TRUE(Near3(p->m_vp, c.place, 1e-4f)) << p->m_vp.x << " " << p->m_vp.y << " " << p->m_vp.z;
    EXPECT_TRUE(Near3(p->m_va, c.speed, 1e-5f)) << p->m_va.x << " " << p->m_va.y << " " << p->m_va.z;
    EXPECT_NEAR(p->m_angle, c.angle, 1e-5f);
    EXPECT_NEAR(p->m_scalex, c.sx, 1e-5f);
    EXPECT_NEAR(p->m_scaley, c.sy, 1e-5f);
    EXPECT_NEAR(p->m_scalemul, c.scalemul, 1e-5f);
    s->Stop();
  }
}

// The frame animation of one particle over six frames (birth and five
// steps), by type: 0 forward and hold on the last frame, 1 forward looping,
// 2 backward and hold on the first, 3 backward looping, other types fixed;
// steps of 1.5 frames land on the ends exactly now and then. Two frames
// animate too; a single frame does not.
TEST_F(Particles, AnimationTypesHoldLoopAndRunBackward) {
  struct Case {
    int type, phases;
    float start, add;
    std::vector<float> frames;
    std::vector<int> sets;
  } cases[] = {
      {0, 4, 0.0f, 1.5f, {0, 1.5f, 3, 3, 3, 3}, {0, 1, 3, 3, 3, 3}},
      {0, 4, 0.0f, 1.0f, {0, 1, 2, 3, 3, 3}, {0, 1, 2, 3, 3, 3}},
      {1, 4, 0.5f, 1.5f, {0.5f, 2, 3.5f, 1, 2.5f, 0}, {0, 2, 3, 1, 2, 0}},
      {2, 4, 3.5f, 1.5f, {3.5f, 2, 0.5f, 0, 0, 0}, {3, 2, 0, 0, 0, 0}},
      {3, 4, 3.5f, 1.5f, {3.5f, 2, 0.5f, 3, 1.5f, 0}, {3, 2, 0, 3, 1, 0}},
      {4, 4, 2.5f, 1.5f, {2.5f, 2.5f, 2.5f, 2.5f, 2.5f, 2.5f}, {2, 2, 2, 2, 2, 2}},
      {1, 2, 0.0f, 1.0f, {0, 1, 0, 1, 0, 1}, {0, 1, 0, 1, 0, 1}},
      {0, 1, 0.0f, 1.0f, {0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << "type " << c.type << " frames " << c.phases << " add " << c.add);
    QVParticle2000 *s = Still(Add(new QVParticle2000));
    if (c.phases > 1) s->m_materialid.m_ID.Change(PhasedMaterial(c.phases));
    s->m_animtype = c.type;
    s->m_startframe = c.start;
    s->m_animadd = c.add;
    s->m_rate = 1.0f;
    s->m_ratemul = 0.0f;
    s->m_lifespan = 1000;
    s->Init(nullptr);
    std::vector<float> frames;
    std::vector<int> sets;
    for (int i = 0; i < 6; i++) {
      Frame();
      ASSERT_EQ(Count(s), 1);
      frames.push_back(s->m_chain->m_animframe);
      sets.push_back(s->m_chain->m_triset);
    }
    EXPECT_EQ(frames, c.frames);
    EXPECT_EQ(sets, c.sets);
    s->Stop();
  }
}

// The quads of the three shapes (1 a rectangle of both sizes, 0 a square of
// half-diagonal sx, 2 that square stretched by sy along the up axis)
// at angle 0.4 around a particle one step from a turned emitter, under a
// rolled camera looking along (-0.36, -0.48, 0.8): camera-facing quads take
// right = up x K and the up axis K x right from the world's up direction
// (not the camera's roll), emitter-aligned ones its X and Y rows; relative
// systems write them in the emitter's axes and are drawn with its world
// matrix, world-mode ones with its translation only. Colours fade by vertex
// colour: opacity 0.75 times (0.5, 0.75, 0.25) of 128.
TEST_F(Particles, QuadShapesFacingTheCameraOrLyingInTheEmitter) {
  PlaceCamera(RolledCamera());
  struct Case {
    int type, parentmatrix, relative;
    VKVect v[4];
  } cases[] = {
      {2, 0, 0, {V(-2.636443f, 1.294235f, -1.714358f), V(0.763684f, 2.019562f, 0.250895f),
                 V(-0.743684f, -0.419562f, -1.890895f), V(2.656443f, 0.305765f, 0.074358f)}},
      {0, 0, 0, {V(-2.747414f, 1.788469f, -1.467755f), V(0.489853f, 3.239123f, 0.859408f),
                 V(-0.469853f, -1.639123f, -2.499408f), V(2.767414f, -0.188469f, -0.172245f)}},
      {1, 0, 0, {V(-3.084514f, 0.987196f, -2.100214f), V(1.494912f, 3.036873f, 1.190334f),
                 V(-1.474912f, -1.436873f, -2.830334f), V(3.104514f, 0.612804f, 0.460214f)}},
      {2, 1, 0, {V(-2.011472f, 1.250703f, 1.118639f), V(1.411871f, 1.912144f, -0.828768f),
                 V(-1.391871f, -0.312144f, -0.811232f), V(2.031472f, 0.349297f, -2.758639f)}},
      {2, 0, 1, {V(-1.080539f, -0.736624f, -3.139223f), V(0.460410f, 2.011005f, -0.684596f),
                 V(0.539590f, -1.511005f, -1.315404f), V(2.080539f, 1.236624f, 1.139223f)}},
      {1, 1, 1, {V(-2.847309f, 0.463385f, -1.0f), V(2.679093f, 2.799816f, -1.0f), V(-1.679093f, -2.299816f, -1.0f),
                 V(3.847309f, 0.036615f, -1.0f)}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << "type " << c.type << " parentmatrix " << c.parentmatrix << " relative "
                                    << c.relative);
    QVParticle2000 *s = Still(Add(new QVParticle2000, nullptr, 5, 6, 7));
    Turn(s);
    s->m_particletype = c.type;
    s->m_parentmatrix = c.parentmatrix;
    s->m_relativeto = c.relative;
    s->m_scalex = 3.0f;
    s->m_scaley = 1.5f;
    s->m_angle = 0.4f;
    s->m_vx = 0.5f;
    s->m_vy = 0.25f;
    s->m_vz = -1.0f;
    s->m_rate = 1.0f;
    s->m_ratemul = 0.0f;
    s->m_lifespan = 1000;
    s->m_fadetype = 0;
    s->m_transparency = 0.25f;
    s->m_fadeinrate = 1.0f;
    s->m_red = 0.5f;
    s->m_green = 0.75f;
    s->m_blue = 0.25f;
    s->Init(nullptr);
    Frame();  // born
    render.queued.clear();
    Frame();  // one step
    std::vector<VKMatrix> drawn = render.Of(s);
    ASSERT_EQ(drawn.size(), 1u);
    // Drawn: the emitter's world matrix, or its translation only.
    EXPECT_TRUE(Near3(drawn[0].vx, c.relative ? kTurnX : V(1, 0, 0)));
    EXPECT_TRUE(Near3(drawn[0].vy, c.relative ? kTurnY : V(0, 1, 0)));
    EXPECT_TRUE(Near3(drawn[0].vz, c.relative ? kTurnZ : V(0, 0, 1)));
    EXPECT_TRUE(Near3(drawn[0].t, V(5, 6, 7)));
    const VKVect *v = s->GetMesh()->m_pVertPos;
    const VKColorRGB *col = s->GetMesh()->m_pVertColor;
    for (int k = 0; k < 4; k++) {
      EXPECT_TRUE(Near3(v[k], c.v[k], 1e-4f)) << k << ": " << v[k].x << " " << v[k].y << " " << v[k].z;
      EXPECT_EQ(std::vector<int>({col[k].r, col[k].g, col[k].b, col[k].a}), std::vector<int>({48, 72, 24, 128}));
    }
    s->Stop();
  }
}

// Two particles of one frame fill two slots of its run, each with its own
// colour; camera-facing quads keep a smoothed up direction, so when the
// camera turns from looking down at (0, -0.6, 0.8) to (0.8, -0.6, 0) they
// lag behind it for a while.
TEST_F(Particles, TwoQuadsOfAFrameAndTheLaggingUpDirection) {
  VKMatrix cam;
  cam.MakeIdentity();
  cam.vy = V(0, 0.8f, 0.6f);
  cam.vz = V(0, -0.6f, 0.8f);
  PlaceCamera(cam);
  QVParticle2000 *s = Still(Add(new QVParticle2000, nullptr, 5, 6, 7));
  Turn(s);
  s->m_scalex = 3.0f;
  s->m_scaley = 1.5f;
  s->m_angle = 0.4f;
  s->m_vx = 0.5f;
  s->m_vy = 0.25f;
  s->m_vz = -1.0f;
  s->m_rate = 1.0f;
  s->m_lifespan = 1000;
  s->m_transparency = 0.25f;
  s->m_fadeinrate = 0.5f;
  s->Init(nullptr);
  EXPECT_EQ(s->m_particletype, 2);  // the default shape: the stretched square
  Frames(2);
  s->m_actrate = 0.0f;  // no more
  VKMesh *mesh = s->GetMesh();
  const VKVect *v = mesh->m_pVertPos;
  const VKColorRGB *col = mesh->m_pVertColor;
  auto slots = [&](const std::vector<VKVect> &want, int alphaNew, int alphaOld) {
    EXPECT_EQ(mesh->m_pTriSet[0].m_nNumVert, 8);
    EXPECT_EQ(mesh->m_pTriSet[0].m_nNumTri, 4);
    for (int k = 0; k < 8; k++) {
      EXPECT_TRUE(Near3(v[k], want[k], 1e-4f)) << k << ": " << v[k].x << " " << v[k].y << " " << v[k].z;
      // Fade by alpha: the newest particle (the list's head) first.
      EXPECT_EQ(col[k].r, 128);
      EXPECT_EQ(col[k].g, 128);
      EXPECT_EQ(col[k].b, 128);
      EXPECT_EQ(col[k].a, k < 4 ? alphaNew : alphaOld) << k;
    }
  };
  // Born at 1 - 0.75 * 0.5 = 0.625, then 0.4375: opacities 0.375 and 0.5625.
  slots({V(-2.780361f, 0.450703f, 0.338027f), V(1.126758f, 1.112144f, 0.834108f),
         V(-1.126758f, -1.112144f, -0.834108f), V(2.780361f, -0.450703f, -0.338027f),
         V(-2.770361f, 1.250703f, -0.481973f), V(1.136758f, 1.912144f, 0.014108f),
         V(-1.116758f, -0.312144f, -1.654108f), V(2.790361f, 0.349297f, -1.158027f)},
        48, 72);
  cam.vx = V(0, 0, -1);
  cam.vy = V(0.6f, 0.8f, 0);
  cam.vz = V(0.8f, -0.6f, 0);
  PlaceCamera(cam);
  Frame();
  // Right (0.373514, 0.498019, -0.782601), up (0.469561, 0.626081,
  // 0.622524): not yet the camera's (0, 0, -1) and (0.6, 0.8, 0).
  slots({V(-0.763964f, -0.231951f, 1.706630f), V(1.083634f, 2.231512f, -0.836382f),
         V(-1.063634f, -0.631512f, -0.803618f), V(0.783964f, 1.831951f, -3.346630f),
         V(-0.753964f, 0.568049f, 0.886630f), V(1.093634f, 3.031512f, -1.656382f),
         V(-1.053634f, 0.168488f, -1.623618f), V(0.793964f, 2.631951f, -4.166630f)},
        72, 84);
}

// The random parts of the schedule and of each particle, from known
// generator words: the start delay (ending a frame early), the burst and
// the pause each add "draw mod rnd" frames; a particle's life, sizes, size
// factor, angle, spin, start frame and frame step add r * rnd (centred
// where the property is), and the rate adds r * m_raternd every emitting
// frame.
TEST_F(Particles, RandomPartsOfTheScheduleAndOfEachParticle) {
  QVParticle2000 *s = Add(new QVParticle2000);
  s->m_startdelay = 2;
  s->m_startdelayrnd = 3;
  s->m_duration = 4;
  s->m_durationrnd = 7;
  s->m_delay = 3;
  s->m_delayrnd = 5;
  s->m_rate = 1.0f;
  s->m_raternd = 0.3f;
  s->m_lifespan = 10;
  s->m_lifespanrnd = 6;
  s->m_scalex = 2.0f;
  s->m_scalexrnd = 1.5f;
  s->m_scaley = 1.0f;
  s->m_scaleyrnd = 0.5f;
  s->m_scalemul = 1.0f;
  s->m_scalemulrnd = 0.2f;
  s->m_angle = 0.1f;
  s->m_anglernd = 0.4f;
  s->m_angleadd = 0.05f;
  s->m_angleaddrnd = 0.1f;
  s->m_startframe = 0.5f;
  s->m_startframernd = 2.0f;
  s->m_animadd = 1.0f;
  s->m_animaddrnd = 0.5f;
  s->Init(nullptr);
  uint32_t w = __vkrnd = 777;
  Frame();  // activated: waiting out the start delay
  uint32_t now = (uint32_t)TRExecFrame();
  EXPECT_EQ(s->m_state, 1);
  EXPECT_EQ(s->m_durationad, now + 2 + (uint32_t)(Draw(w, 1) % 3) - 1);
  EXPECT_EQ(__vkrnd, RandomAfter(w, 1));
  // The delay ends: a burst of 4 + (draw mod 7) frames, its one draw alone
  // in that frame.
  for (int i = 0; i < 10 && s->m_state == 1; i++) {
    w = __vkrnd;
    Frame();
  }
  ASSERT_EQ(s->m_state, 0);
  now = (uint32_t)TRExecFrame();
  EXPECT_EQ(s->m_durationad, now + 4 + (uint32_t)(Draw(w, 1) % 7));
  EXPECT_EQ(__vkrnd, RandomAfter(w, 1));
  // The first emitting frame: n = 1 + r * 0.3 makes one particle; its draws
  // follow the rate's: offset 3, velocity 3, centre force 3, follow 1, then
  // life, sizes, factor, angle, spin, frame and step.
  w = __vkrnd;
  Frame();
  now = (uint32_t)TRExecFrame();
  ASSERT_EQ(Count(s), 1);
  EXPECT_NEAR(s->m_ratefrac, Frac(w, 1) * 0.3f, 1e-6f);
  const QVParticleStruct *p = s->m_chain;
  EXPECT_EQ(p->m_ad, now + 10 + (uint32_t)(Draw(w, 12) % 6));
  EXPECT_FLOAT_EQ(p->m_scalex, 2.0f + Frac(w, 13) * 1.5f);
  EXPECT_FLOAT_EQ(p->m_scaley, 1.0f + Frac(w, 14) * 0.5f);
  EXPECT_FLOAT_EQ(p->m_scalemul, 1.0f + (Frac(w, 15) * 0.2f - 0.1f));
  EXPECT_FLOAT_EQ(p->m_angle, 0.1f + (Frac(w, 16) * 0.4f - 0.2f));
  EXPECT_FLOAT_EQ(p->m_angleadd, 0.05f + (Frac(w, 17) * 0.1f - 0.05f));
  EXPECT_FLOAT_EQ(p->m_animframe, 0.5f + Frac(w, 18) * 2.0f);
  EXPECT_FLOAT_EQ(p->m_animadd, 1.0f + Frac(w, 19) * 0.5f);
  EXPECT_EQ(__vkrnd, RandomAfter(w, 19));
  // The burst ends: a pause of 3 + (draw mod 5) frames, the frame's last
  // draw.
  for (int i = 0; i < 20 && s->m_state == 0; i++) Frame();
  ASSERT_EQ(s->m_state, 1);
  now = (uint32_t)TRExecFrame();
  EXPECT_EQ(s->m_durationad, now + 3 + (uint32_t)(((__vkrnd >> 16) & 0x7FFF) % 5));
}

// The water test of a turned emitter one unit below the surface (the
// water's level minus the emitter's height is refreshed every emitting
// frame): 1 keeps the particles whose turned offset lies below the level,
// -1 those at or above it, 0 all; a particle refused by the test spends
// no draws after the follow factor. At the surface itself an offset of 0
// counts as above.
TEST_F(Particles, TheWaterTestOfATurnedEmitter) {
  auto *water = Add(new TREnvirDef, nullptr, 0, 10, 0);
  water->m_Range = 1000.0f;
  struct Case {
    int checkwater;
    float height, py, pz;
    int kept, draws;
  } cases[] = {
      {1, 9.0f, 4.0f, 2.0f, 17, 320},  {-1, 9.0f, 4.0f, 2.0f, 6, 243}, {0, 9.0f, 4.0f, 2.0f, 20, 341},
      {1, 10.0f, 0.0f, 0.0f, 0, 201}, {-1, 10.0f, 0.0f, 0.0f, 20, 341},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << "checkwater " << c.checkwater << " at " << c.height);
    QVParticle2000 *s = Still(Add(new QVParticle2000, nullptr, 2, c.height, 3));
    Turn(s);
    s->m_checkwater = c.checkwater;
    s->m_pxrnd = 6.0f;
    s->m_pyrnd = c.py;
    s->m_pzrnd = c.pz;
    s->m_rate = 20.0f;
    s->m_lifespan = 1000;
    s->Init(nullptr);
    __vkrnd = 777;
    Frame();
    EXPECT_EQ(Count(s), c.kept);
    EXPECT_EQ(__vkrnd, RandomAfter(777, c.draws));
    const float level = 10.0f - c.height;
    if (c.checkwater) {
      EXPECT_FLOAT_EQ(s->m_waterlevel, level);
    }
    for (const QVParticleStruct *p = s->m_chain; p; p = p->m_next) {
      if (c.checkwater > 0) {
        EXPECT_LT(p->m_vp.y, level);
      } else if (c.checkwater < 0) {
        EXPECT_GE(p->m_vp.y, level);
      }
    }
    s->Stop();
  }
}

// Init with a level's template takes its properties before it builds the
// pool and the mesh.
TEST_F(Particles, InitTakesTheTemplatesProperties) {
  QVParticle2000Props props;
  props.m_nType = QVParticle2000::Factory()->m_nType;
  props.m_maxparticles = 7;
  props.m_gravity = -0.02f;
  props.m_fadetype = 0;
  QVParticle2000 *s = Add(new QVParticle2000);
  s->Init(&props);
  EXPECT_EQ(s->m_maxparticles, 7);
  EXPECT_FLOAT_EQ(s->m_gravity, -0.02f);
  EXPECT_EQ(s->m_RenderSetting, 0x2088062);
  ASSERT_NE(s->GetMesh(), nullptr);
  EXPECT_EQ(s->GetMesh()->m_nNumVert, 28);
}

// The mesh a system of three particles builds without a material: one
// frame, four vertices and two triangles per slot with fixed texture
// corners, the bounding cube and sphere of m_boundingrad, and the render
// setting word with the vertex-alpha bit for fading by alpha only.
TEST_F(Particles, TheMeshOfThePool) {
  for (int fade : {0, 1}) {
    QVParticle2000 *s = Add(new QVParticle2000);
    s->m_maxparticles = 3;
    s->m_boundingrad = 40.0f;
    s->m_fadetype = fade;
    s->Init(nullptr);
    EXPECT_EQ(s->m_RenderType, 3);
    EXPECT_EQ(s->m_RenderSetting, fade ? 0x2088062 | 0x20000000 : 0x2088062);
    EXPECT_FLOAT_EQ(s->m_BoundingRad, 40.0f);
    VKMesh *mesh = s->GetMesh();
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh->m_nNumTriSet, 1);
    EXPECT_EQ(mesh->m_nNumMaterial, 1);
    EXPECT_EQ(mesh->m_nNumVert, 12);
    EXPECT_EQ(mesh->m_nNumTri, 6);
    EXPECT_FLOAT_EQ(mesh->m_Sphere.r, 40.0f);
    const VKBox &box = mesh->m_Extent;
    EXPECT_EQ(std::vector<float>({box.minx, box.miny, box.minz, box.maxx, box.maxy, box.maxz}),
              std::vector<float>({-40, -40, -40, 40, 40, 40}));
    // The last slot: vertices 8 to 11.
    const VKTriangle *t = mesh->m_pTri;
    EXPECT_EQ(std::vector<int>({t[4].v1, t[4].v2, t[4].v3, t[5].v1, t[5].v2, t[5].v3}),
              std::vector<int>({8, 10, 9, 9, 10, 11}));
    const VKTexPos *uv = mesh->m_pVertUV;
    EXPECT_EQ(std::vector<float>({uv[8].u, uv[8].v, uv[9].u, uv[9].v, uv[10].u, uv[10].v, uv[11].u, uv[11].v}),
              std::vector<float>({0, 0, 1, 0, 0, 1, 1, 1}));
  }
}

}  // namespace particles_test
}  // namespace
