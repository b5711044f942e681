// The pooled bubble system: emission periods and their random draws, the
// live list, surface rings, self-deletion and the quads it draws.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "GAME/effecttest.h"
#include "GAME/fx/qvbubble.h"
#include "GAME/core/envirfx.h"
#include "VK/vkgame.h"

namespace {
namespace bubbles_test {

namespace {

int Count(const QVBubble2000 *s) { return ListLength(s->m_chain); }

}  // namespace

using Bubbles = Effects;

// A quiet emitter: no turbulence, no velocity randomness, whole-frame
// lifetimes; the test then changes what it looks at.
QVBubble2000 *Quiet(QVBubble2000 *s) {
  s->m_checkwater = 0;
  s->m_workingdist = 0.0f;
  s->m_durationrnd = 0;
  s->m_delayrnd = 0;
  s->m_lifespanrnd = 0;
  s->m_raternd = 0.0f;
  s->m_vyrnd = 0.0f;
  s->m_turbulence = 0.0f;
  s->m_turbulencernd = 0.0f;
  return s;
}

TEST_F(Bubbles, EmissionFollowsTheDecayingRateWithCarriedFractions) {
  QVBubble2000 *s = Quiet(Add(new QVBubble2000));
  s->m_lifespan = 1000;
  s->Init(nullptr);
  ASSERT_NE(s->GetMesh(), nullptr);
  EXPECT_EQ(s->m_substate, 0);
  // The reference: k whole bubbles of the rate plus the carried fraction.
  float rate = 4.0f, frac = 0.0f;
  int total = 0;
  for (int frame = 1; frame <= 30; frame++) {
    int k = (int)rate;
    float f = (rate - (float)k) + frac;
    if (f >= 1.0f) {
      frac = f - 1.0f;
      k++;
    } else {
      frac = f;
    }
    total += k;
    rate *= 0.9f;
    Frame();
    ASSERT_EQ(Count(s), total) << "frame " << frame;
    EXPECT_EQ(s->m_triset0num, total);
    if (frame == 1) {
      EXPECT_EQ(total, 4);
    }
  }
  // Stop, then Start: a full-rate period at once.
  s->Stop();
  Frame();
  EXPECT_EQ(Count(s), total);
  s->Start();
  Frame();
  EXPECT_EQ(Count(s), total + 4);
}

// One rate draw every emitting frame, even with no random part; a spawn the
// full pool refuses keeps the three offset draws taken before the pool test.
TEST_F(Bubbles, DrawsPerFrameAlsoWhenThePoolIsFull) {
  QVBubble2000 *s = Quiet(Add(new QVBubble2000));
  s->m_maxbubbles = 2;
  s->m_rate = 3.0f;
  s->m_ratemul = 1.0f;
  s->m_lifespan = 1000;
  s->Init(nullptr);
  Frame();  // two bubbles made, the third refused
  EXPECT_EQ(Count(s), 2);
  const uint32_t before = __vkrnd;
  Frame();
  // 1 rate draw + 3 refused spawns x 3 offset draws.
  EXPECT_EQ(__vkrnd, RandomAfter(before, 1 + 3 * 3));
  EXPECT_EQ(Count(s), 2);
}

TEST_F(Bubbles, PeriodsPauseAndResumeAndDieDeletesAfterTheLastBubble) {
  QVBubble2000 *s = Quiet(Add(new QVBubble2000));
  s->m_duration = 3;
  s->m_delay = 4;
  s->m_rate = 1.0f;
  s->m_ratemul = 1.0f;
  s->m_lifespan = 2;
  s->m_faderate = 0.0f;  // gone at once when the life ends
  s->Init(nullptr);
  std::vector<int> states;
  for (int i = 0; i < 12; i++) {
    Frame();
    states.push_back(s->m_substate);
  }
  // The period counts from Init (the frame counter's value then): two
  // emitting frames, the period's end switches to the pause of 4, whose end
  // restarts emission the frame after.
  EXPECT_EQ(states, (std::vector<int>{0, 0, 1, 1, 1, 1, 0, 0, 0, 1, 1, 1}));

  // m_die: the first period ends, the brick is flagged once the last bubble
  // is gone, not before.
  QVBubble2000 *d = Quiet(Add(new QVBubble2000));
  d->m_duration = 3;
  d->m_rate = 1.0f;
  d->m_ratemul = 1.0f;
  d->m_lifespan = 6;
  d->m_faderate = 0.0f;
  d->m_die = 1;
  d->Init(nullptr);
  int flaggedAt = -1;
  for (int i = 1; i <= 20 && flaggedAt < 0; i++) {
    Frame();
    if (d->m_nFlags & VKF_DELETE) flaggedAt = i;
  }
  EXPECT_EQ(d->m_substate, 2);
  EXPECT_EQ(d->m_chain, nullptr);
  EXPECT_GT(flaggedAt, 4);

  // Start state 3 (dying) deletes at the first frame; 0 stays silent.
  QVBubble2000 *e = Quiet(Add(new QVBubble2000));
  e->m_bubblestate = 3;
  e->Init(nullptr);
  QVBubble2000 *q = Quiet(Add(new QVBubble2000));
  q->m_bubblestate = 0;
  q->Init(nullptr);
  Frame();
  EXPECT_TRUE(e->m_nFlags & VKF_DELETE);
  EXPECT_EQ(Count(q), 0);
}

// Surface at y 10, emitter at y 0: bubbles rise, turn into flat rings that
// grow and fade; without a ring fade they vanish at the surface.
TEST_F(Bubbles, SurfaceRingsAndWhatIsDrawn) {
  auto *water = Add(new TREnvirDef, nullptr, 0, 10, 0);
  water->m_Range = -1.0f;
  water->m_Box = VKBox{-50, -50, -50, 50, 50, 50};
  QVBubble2000 *s = Quiet(Add(new QVBubble2000, nullptr, 0, 0, 20));
  s->m_checkwater = 1;
  s->m_lifespan = 1000;
  s->m_wavefade = 0.1f;
  s->m_duration = 2;
  s->m_delay = 1000;
  s->Init(nullptr);
  Frame();
  EXPECT_EQ(s->m_waterlevel, 10.0f);
  int maxRings = 0, frames = 0;
  bool sawRingQuad = false, sawRising = false;
  while (frames++ < 400 && (Count(s) > 0 || frames < 3)) {
    render.queued.clear();
    Frame();
    maxRings = std::max(maxRings, s->m_triset1num);
    EXPECT_EQ(s->m_triset0num + s->m_triset1num, Count(s));
    VKMesh *mesh = s->GetMesh();
    if (Count(s) > 0) {
      ASSERT_EQ(render.queued.size(), 1u);
      EXPECT_EQ(render.queued[0].model, s);
      EXPECT_TRUE(Near3(render.queued[0].m.vx, V(1, 0, 0)));  // world axes
      EXPECT_EQ(mesh->m_pTriSet[0].m_nNumTri, 2 * s->m_triset0num);
      EXPECT_EQ(mesh->m_pTriSet[1].m_nFirstTri, 2 * s->m_triset0num);
      EXPECT_EQ(mesh->m_pTriSet[1].m_nNumTri, 2 * s->m_triset1num);
    } else {
      EXPECT_TRUE(render.queued.empty());
    }
    for (int i = 0; i < s->m_triset0num; i++) {
      // Rising quads face the camera (looking along +z): flat in z.
      const VKVect *v = mesh->m_pVertPos + 4 * i;
      EXPECT_FLOAT_EQ(v[0].z, v[3].z);
      EXPECT_LT(v[0].y, 10.0f);
      sawRising = true;
    }
    for (int i = s->m_triset0num; i < s->m_triset0num + s->m_triset1num; i++) {
      // Rings lie flat in the horizontal plane, at the surface.
      const VKVect *v = mesh->m_pVertPos + 4 * i;
      EXPECT_FLOAT_EQ(v[0].y, v[3].y);
      EXPECT_GE(v[0].y, 10.0f);
      EXPECT_LT(v[0].z, v[3].z);
      EXPECT_LE(mesh->m_pVertColor[4 * i].r, 128);
      sawRingQuad = true;
    }
  }
  EXPECT_TRUE(sawRising);
  EXPECT_TRUE(sawRingQuad);
  EXPECT_GT(maxRings, 0);
  EXPECT_EQ(Count(s), 0);  // rings faded out

  // No ring fade: the bubbles vanish at the surface, no ring ever.
  QVBubble2000 *n = Quiet(Add(new QVBubble2000));
  n->m_checkwater = 1;
  n->m_lifespan = 1000;
  n->m_duration = 2;
  n->m_delay = 1000;
  n->Init(nullptr);
  for (int i = 0; i < 400; i++) {
    Frame();
    ASSERT_EQ(n->m_triset1num, 0);
  }
  EXPECT_EQ(Count(n), 0);
}

// A start point at or above the surface makes no bubble; a moving emitter
// leaves its bubbles where they are in the world.
TEST_F(Bubbles, SpawnAtSurfaceRefusedAndBubblesStayInTheWorld) {
  auto *water = Add(new TREnvirDef, nullptr, 0, 0, 0);
  water->m_Range = -1.0f;
  water->m_Box = VKBox{-50, -50, -50, 50, 50, 50};
  QVBubble2000 *s = Quiet(Add(new QVBubble2000));
  s->m_checkwater = 1;
  s->m_lifespan = 1000;
  s->Init(nullptr);
  Frame();
  EXPECT_EQ(Count(s), 0);  // the emitter sits exactly at the surface

  QVBubble2000 *m = Quiet(Add(new QVBubble2000, nullptr, 0, -20, 0));
  m->m_lifespan = 1000;
  m->m_rate = 1.0f;
  m->m_ratemul = 0.0f;  // one bubble, in the first frame
  m->m_gravity = 0.0f;
  m->m_sizeforcemul = 0.0f;
  m->m_followmul = 0.0f;
  m->Init(nullptr);
  Frame();
  ASSERT_EQ(Count(m), 1);
  const VKVect world = m->m_chain->m_vp + m->GetAbsMatrix().t;
  m->mtx.m_Value.t.x += 5.0f;
  m->InvalidatePos(0);
  Frame();
  ASSERT_EQ(Count(m), 1);
  const VKVect after = m->m_chain->m_vp + m->GetAbsMatrix().t;
  EXPECT_TRUE(Near3(after, world + m->m_chain->m_vs, 1e-4f));
}

}  // namespace bubbles_test
}  // namespace
