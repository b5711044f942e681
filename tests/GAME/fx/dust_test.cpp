// Dust sprites and their generator: fades counted in frames, bursts and
// the rate, the working distance, dry dust under water, and what the host
// draws.
#include <gtest/gtest.h>

#include <vector>

#include "GAME/effecttest.h"
#include "GAME/core/envirfx.h"
#include "GAME/fx/qvdust.h"
#include "VK/vkgame.h"
#include "VK/vkmat.h"
#include "VK/vkmesh.h"

namespace {
namespace dust_test {

namespace {

int Count(const QVDustGenAct *g) {
  int n = 0;
  for (const QVDust3dSprite *s = g->m_chain; s; s = s->m_right) n++;
  return n;
}

}  // namespace

class Dust : public Effects {
 protected:
  // A host at (x, y, z) with a generator emitting one mote a frame, no
  // random parts, wet (always shown), no working distance.
  QVDustGenAct *Generator(float x = 0, float y = 0, float z = 20) {
    host = Add(new QVDust3dSprite, nullptr, x, y, z);
    QVDustGenAct *g = AddAct(new QVDustGenAct, host);
    g->m_nFlags = VKF_ACTIVE;
    g->m_duststate = 1;
    g->m_wetdust = 1.0f;
    g->m_workingdist = 0.0f;
    g->m_raternd = 0.0f;
    g->m_durationrnd = 0;
    g->m_delayrnd = 0;
    g->m_lifespanrnd = 0;
    return g;
  }
  QVDust3dSprite *host = nullptr;
};

// A mote fades in from 1.0 by 0.875 a frame: alive after 13 frames; its
// material shows the step before. With a fade-out rate of 0 it goes at
// once when its life ends.
TEST_F(Dust, FadesInFramesAndTheEndOfLife) {
  QVDustGenAct *g = Generator();
  g->m_ratemul = 0.0f;  // one mote, in the first frame
  g->m_lifespan = 20;
  g->m_fadeoutrate = 0.0f;
  Frame();
  ASSERT_EQ(Count(g), 1);
  QVDust3dSprite *s = g->m_chain;
  EXPECT_NE(s->GetParent(), host);
  VKMaterial *mat = VKMaterialOf(s->GetMesh()->m_idMats[0].GetRes());
  ASSERT_NE(mat, nullptr);
  EXPECT_NE(s->GetMesh()->m_idMats[0].GetID(), host->GetMesh()->m_idMats[0].GetID());
  EXPECT_FLOAT_EQ(mat->GetTransparency(), 1.0f);
  EXPECT_FLOAT_EQ(s->m_transparency, 0.875f);
  int alive = 1;
  while (s->m_state == 0 && alive < 30) {
    Frame();
    alive++;
  }
  EXPECT_EQ(alive, 13);
  int gone = alive;
  while (Count(g) && gone < 40) {
    Frame();
    gone++;
  }
  EXPECT_EQ(gone, 21);  // born in frame 1, life 20
}

// One mote a frame at rate 1; a rate factor of 0.9 decays within the burst
// and is reset at the next one; a random part of 3 acts as 1. Beyond the
// working distance the timing and the decay go on, nothing is born.
TEST_F(Dust, BurstsRateAndWorkingDistance) {
  QVDustGenAct *g = Generator();
  g->m_lifespan = 1000;
  g->m_duration = 4;
  g->m_delay = 2;
  std::vector<int> counts;
  for (int i = 0; i < 9; i++) {
    Frame();
    counts.push_back(Count(g));
  }
  // Emitting frames 1-4, the fifth ends the burst, a pause of two frames
  // (the second starts the next burst), then emitting again.
  EXPECT_EQ(counts, (std::vector<int>{1, 2, 3, 4, 4, 4, 4, 5, 6}));

  QVDustGenAct *d = Generator(50, 0, 20);
  d->m_ratemul = 0.5f;
  d->m_raternd = 3.0f;
  d->m_workingdist = 10.0f;  // the camera is 54 away
  Frame();
  EXPECT_FLOAT_EQ(d->m_raternd, 1.0f);
  EXPECT_FLOAT_EQ(d->m_actrate, 0.5f);
  EXPECT_EQ(Count(d), 0);
  Frame();
  EXPECT_FLOAT_EQ(d->m_actrate, 0.25f);
}

// Dry dust is hidden while the camera is below the first volume's surface
// that holds it (no volume: 1000000, hidden); wet dust is always shown.
TEST_F(Dust, DryDustUnderWater) {
  QVDustGenAct *g = Generator();
  g->m_wetdust = 0.0f;
  Frame();
  EXPECT_TRUE(host->m_nFlags & VKF_HIDDEN);
  auto *water = Add(new TREnvirDef, nullptr, 0, -5, 0);
  water->m_Range = 100.0f;
  Frame();
  EXPECT_FALSE(host->m_nFlags & VKF_HIDDEN);
  g->m_wetdust = -0.0f;  // not the stored 0.0: wet
  water->mtx.m_Value.t.y = 5.0f;
  water->InvalidatePos(0);
  Frame();
  EXPECT_FALSE(host->m_nFlags & VKF_HIDDEN);
  g->m_wetdust = 0.0f;
  Frame();
  EXPECT_TRUE(host->m_nFlags & VKF_HIDDEN);
}

// The host draws every mote with one upright billboard facing the camera
// (or flat), corners from the angle and half-sizes; nothing of its own.
TEST_F(Dust, WhatTheHostDraws) {
  QVDustGenAct *g = Generator();
  g->m_ratemul = 0.0f;
  g->m_pxrnd = 0.0f;
  g->m_pzrnd = 0.0f;
  g->m_rotrnd = 0.0f;
  g->m_rotaddrnd = 0.0f;
  g->m_scalex = 4.0f;
  g->m_scalexrnd = 0.0f;
  g->m_scaley = 2.0f;
  g->m_scaleyrnd = 0.0f;
  g->m_gravity = 0.0f;
  render.queued.clear();
  Frame();
  ASSERT_EQ(Count(g), 1);
  QVDust3dSprite *s = g->m_chain;
  ASSERT_EQ(render.queued.size(), 1u);
  EXPECT_EQ(render.queued[0].model, s);
  // Camera along +z: A = (1, 0, 0), D = (0, 0, -1), B = A x D = (0, 1, 0).
  EXPECT_TRUE(Near3(render.queued[0].m.vx, V(1, 0, 0)));
  EXPECT_TRUE(Near3(render.queued[0].m.vy, V(0, 1, 0)));
  EXPECT_TRUE(Near3(render.queued[0].m.vz, V(0, 0, -1)));
  EXPECT_TRUE(Near3(render.queued[0].m.t, V(0, 0, 20)));
  // Angle 0, not distorted: corners at 3/2 pi, 0, pi, pi/2 at sy, sx, sx, sy.
  const VKVect *v = s->GetMesh()->m_pVertPos;
  EXPECT_TRUE(Near3(v[0], V(0, -1, 0), 1e-3f));
  EXPECT_TRUE(Near3(v[1], V(2, 0, 0), 1e-3f));
  EXPECT_TRUE(Near3(v[2], V(-2, 0, 0), 1e-3f));
  EXPECT_TRUE(Near3(v[3], V(0, 1, 0), 1e-3f));
  // Behind the camera: not drawn.
  s->mtx.m_Value.t.z = -5.0f;
  s->m_vs = VKVect{};
  s->InvalidatePos(0);
  render.queued.clear();
  Frame();
  EXPECT_TRUE(render.queued.empty());
}

}  // namespace dust_test
}  // namespace
