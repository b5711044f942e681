// The pooled bubble system: emission periods and their random draws, the
// live list, surface rings, self-deletion and the quads it draws.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cmath>
#include <vector>

#include "GAME/core/creaturekit.h"
#include "GAME/effecttest.h"
#include "GAME/fx/qvbubble.h"
#include "GAME/core/envirfx.h"
#include "VK/vkgame.h"
#include "VK/vkmath.h"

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

// A start point at or above the surface makes no bubble; one just below it
// does. The bubbles that are made reach the surface in their first frame and
// turn into rings (a ring fade is set), so a bubble made at or above the
// surface would be counted. A moving emitter leaves its bubbles where they
// are in the world.
TEST_F(Bubbles, SpawnAtSurfaceRefusedAndBubblesStayInTheWorld) {
  auto *water = Add(new TREnvirDef, nullptr, 0, 0, 0);
  water->m_Range = -1.0f;
  water->m_Box = VKBox{-50, -50, -50, 50, 50, 50};
  struct Case {
    float y;  // the emitter's height; the surface is at 0
    int made;
  } cases[] = {{0.0f, 0}, {0.5f, 0}, {-0.001f, 4}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.y);
    QVBubble2000 *s = Quiet(Add(new QVBubble2000, nullptr, 0, c.y, 0));
    s->m_checkwater = 1;
    s->m_lifespan = 1000;
    s->m_wavefade = 0.01f;
    s->Init(nullptr);
    Frame();
    EXPECT_EQ(s->m_waterlevel, 0.0f);
    EXPECT_EQ(Count(s), c.made);
    EXPECT_EQ(s->m_triset1num, c.made);
    s->Stop();
  }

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

// The surface test of the walk: a bubble rising 0.5 a frame (its velocity
// held at the upward pull it relaxes to, nothing slowing it) from 2 under
// the surface touches it in its fourth frame, when it reaches the surface's
// height exactly, and turns into a ring then.
TEST_F(Bubbles, ABubbleBecomesARingInTheFrameItReachesTheSurface) {
  auto *water = Add(new TREnvirDef, nullptr, 0, 0, 0);
  water->m_Range = -1.0f;
  water->m_Box = VKBox{-50, -50, -50, 50, 50, 50};
  QVBubble2000 *s = Quiet(Add(new QVBubble2000, nullptr, 0, -2, 0));
  s->m_checkwater = 1;
  s->m_pxrnd = 0.0f;
  s->m_pzrnd = 0.0f;
  s->m_lifespan = 1000;
  s->m_rate = 1.0f;
  s->m_ratemul = 0.0f;  // one bubble, in the first frame
  s->m_vy = 0.5f;
  s->m_gravity = 0.5f;
  s->m_sizeforcemul = 0.0f;
  s->m_slowdown = 1.0f;
  s->m_wavefade = 0.01f;
  s->Init(nullptr);
  const float heights[] = {0.5f, 1.0f, 1.5f, 2.0f};
  for (int frame = 1; frame <= 4; frame++) {
    SCOPED_TRACE(frame);
    Frame();
    ASSERT_EQ(Count(s), 1);
    EXPECT_EQ(s->m_chain->m_vp.y, heights[frame - 1]);
    EXPECT_EQ(s->m_triset1num, frame == 4 ? 1 : 0);
    EXPECT_EQ(s->m_chain->m_state, frame == 4 ? 2 : 0);
  }
  Frame();  // a ring moves no more by its velocity
  EXPECT_EQ(s->m_chain->m_vp.y, 2.0f);
}

// The upward pull: each frame the vertical velocity moves a 64th of the way
// to gravity + size x size force (0.1 + 0.5 x 8 = 4.1 here), then every
// component is slowed by 0.95. From rest: 0.060859, 0.117772, 0.170995.
TEST_F(Bubbles, TheVerticalVelocityRelaxesToTheUpwardPull) {
  QVBubble2000 *s = Quiet(Add(new QVBubble2000, nullptr, 0, -20, 0));
  s->m_pxrnd = 0.0f;
  s->m_pzrnd = 0.0f;
  s->m_lifespan = 1000;
  s->m_rate = 1.0f;
  s->m_ratemul = 0.0f;
  s->m_size = 0.5f;
  s->m_sizernd = 0.0f;
  s->Init(nullptr);
  const float vs[] = {0.060859371f, 0.117772393f, 0.170994967f};
  const float vp[] = {0.060859371f, 0.178631768f, 0.34962672f};
  for (int frame = 0; frame < 3; frame++) {
    SCOPED_TRACE(frame);
    Frame();
    ASSERT_EQ(Count(s), 1);
    EXPECT_FLOAT_EQ(s->m_chain->m_vs.y, vs[frame]);
    EXPECT_FLOAT_EQ(s->m_chain->m_vp.y, vp[frame]);
    EXPECT_EQ(s->m_chain->m_vs.x, 0.0f);
  }
}

// The seven spawn shapes, on an emitter turned so that its X axis is the
// world's Y, its Y the world's Z and its Z the world's X: shapes 1 and 4 to
// 6 are turned with it, 0, 2 and 3 are in world axes. The bubble does not
// move (no velocity, pull or turbulence), so its offset is where it was
// born. The draws after the frame's rate draw, in order, give the shape.
TEST_F(Bubbles, EverySpawnShapeFromItsDraws) {
  for (int shape = 0; shape <= 7; shape++) {
    SCOPED_TRACE(shape);
    QVBubble2000 *s = Quiet(Add(new QVBubble2000, nullptr, 0, -20, 0));
    s->mtx.m_Value.vx = V(0, 1, 0);
    s->mtx.m_Value.vy = V(0, 0, 1);
    s->mtx.m_Value.vz = V(1, 0, 0);
    s->InvalidatePos(0);
    s->m_gentype = shape;
    s->m_pxrnd = 2.0f;
    s->m_pyrnd = 3.0f;
    s->m_pzrnd = 4.0f;
    s->m_lifespan = 1000;
    s->m_rate = 1.0f;
    s->m_ratemul = 0.0f;
    s->m_gravity = 0.0f;
    s->m_sizeforcemul = 0.0f;
    s->m_followmul = 0.0f;
    s->Init(nullptr);
    // The generator's values after the rate draw.
    uint32_t x = RandomAfter(__vkrnd, 1);
    auto r = [&x] {
      x = x * 214013u + 2531011u;
      return (float)((x >> 16) & 0x7FFF) / 32768.0f;
    };
    auto c = [&r](float range) { return r() * range - range * 0.5f; };
    auto u = [&r](float range) { return r() * range; };
    // Turned with the emitter: l.x along world Y, l.y along Z, l.z along X.
    auto turned = [](float lx, float ly, float lz) { return V(lz, lx, ly); };
    VKVect want;
    switch (shape) {
      case 0: {
        float a = c(2), b = c(3), d = c(4);
        want = V(a, b, d);
        break;
      }
      case 1: {
        float a = c(2), b = c(3), d = c(4);
        want = turned(a, b, d);
        break;
      }
      case 2: {
        float a = c(2), b = c(3), th = u(VK_2PI), ph = u(VK_2PI);
        want = V(VKCos(th) * VKCos(ph) * a, VKSin(ph) * b, VKSin(th) * VKCos(ph) * a);
        break;
      }
      case 3: {
        float th = u(VK_2PI) - VK_PI, ph = u(VK_2PI) - VK_PI;
        want = V(VKCos(th) * VKCos(ph) * 2, VKSin(ph) * 3, VKSin(th) * VKCos(ph) * 2);
        break;
      }
      case 4: {
        float a = c(2), b = c(3), th = u(VK_2PI) - VK_PI;
        want = turned(VKCos(th) * a, 0, VKSin(th) * b);
        break;
      }
      case 5: {
        float th = u(VK_2PI) - VK_PI;
        want = turned(VKCos(th) * 2, 0, VKSin(th) * 3);
        break;
      }
      case 6: {
        float a = c(2), b = c(3), th = u(VK_2PI) - VK_PI;
        want = turned(VKCos(th) * a, VKSin(th) * a, b + 4);
        break;
      }
      default:
        want = V(0, 0, 0);  // an unknown shape: no offset
        break;
    }
    Frame();
    ASSERT_EQ(Count(s), 1);
    EXPECT_TRUE(Near3(s->m_chain->m_vp, want, 1e-5f))
        << s->m_chain->m_vp.x << " " << s->m_chain->m_vp.y << " " << s->m_chain->m_vp.z;
    s->Stop();
  }
}

// A new bubble's velocity: half the emitter's last move (follow 0.5), its
// own start velocity and a quarter of its spawn offset (centre force 0.25).
// The walk of its first frame then keeps it in the world (the move taken off
// its offset) and moves it by that velocity, the vertical part having moved
// a 64th of the way to the upward pull (0 here).
TEST_F(Bubbles, TheStartVelocityFollowsTheEmitterAndTheCentreForce) {
  QVBubble2000 *s = Quiet(Add(new QVBubble2000, nullptr, 3, -20, 5));
  s->m_bubblestate = 0;  // silent until started
  s->m_pxrnd = 2.0f;
  s->m_pzrnd = 4.0f;
  s->m_lifespan = 1000;
  s->m_rate = 1.0f;
  s->m_ratemul = 0.0f;
  s->m_followmul = 0.5f;
  s->m_vx = 0.2f;
  s->m_vy = 0.64f;
  s->m_vz = -0.1f;
  s->m_centerforce = 0.25f;
  s->m_slowdown = 1.0f;
  s->m_gravity = 0.0f;
  s->m_sizeforcemul = 0.0f;
  s->Init(nullptr);
  Frame();
  s->mtx.m_Value.t += V(1, 1, 2);
  s->InvalidatePos(0);
  s->Start();
  uint32_t x = RandomAfter(__vkrnd, 1);  // after the frame's rate draw
  auto c = [&x](float range) {
    x = x * 214013u + 2531011u;
    return (float)((x >> 16) & 0x7FFF) / 32768.0f * range - range * 0.5f;
  };
  const float ox = c(2.0f);
  c(0.0f);
  const float oz = c(4.0f);
  Frame();
  ASSERT_EQ(Count(s), 1);
  const float vx = 0.5f * 1.0f + 0.2f + ox * 0.25f, vz = 0.5f * 2.0f - 0.1f + oz * 0.25f;
  const float vy0 = 0.5f * 1.0f + 0.64f, vy = vy0 + (0.0f - vy0) / 64.0f;
  EXPECT_FLOAT_EQ(s->m_chain->m_vs.x, vx);
  EXPECT_FLOAT_EQ(s->m_chain->m_vs.y, vy);
  EXPECT_FLOAT_EQ(s->m_chain->m_vs.z, vz);
  EXPECT_FLOAT_EQ(s->m_chain->m_vp.x, ox - 1.0f + vx);
  EXPECT_FLOAT_EQ(s->m_chain->m_vp.y, -1.0f + vy);
  EXPECT_FLOAT_EQ(s->m_chain->m_vp.z, oz - 2.0f + vz);
}

// The end of a life: in the frame the life ends the bubble starts to fade
// (transparency 0), then each frame the fade rate takes that share of what
// is left (0.5, 0.75, ... with a rate of 0.5), and the bubble goes when the
// transparency is no longer below 0.98. Its quads are drawn with grey
// (1 - transparency) x 128. Without a fade rate it goes when its life ends.
TEST_F(Bubbles, ABubbleFadesOutAfterItsLife) {
  struct Case {
    float faderate;
    std::vector<float> alpha;  // transparency from the life's last frame on; past the end: gone
  } cases[] = {{0.5f, {0.0f, 0.5f, 0.75f, 0.875f, 0.9375f, 0.96875f}}, {0.0f, {}}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.faderate);
    QVBubble2000 *s = Quiet(Add(new QVBubble2000, nullptr, 0, -20, 0));
    s->m_lifespan = 3;
    s->m_rate = 1.0f;
    s->m_ratemul = 0.0f;
    s->m_faderate = c.faderate;
    s->Init(nullptr);
    for (int frame = 0; frame < 3; frame++) {
      Frame();
      ASSERT_EQ(Count(s), 1) << frame;
      EXPECT_EQ(s->m_chain->m_state, 0) << frame;
      EXPECT_EQ(s->GetMesh()->m_pVertColor[0].r, 128) << frame;
    }
    for (size_t k = 0; k <= c.alpha.size(); k++) {
      SCOPED_TRACE(k);
      Frame();
      if (k == c.alpha.size()) {
        EXPECT_EQ(Count(s), 0);
        break;
      }
      ASSERT_EQ(Count(s), 1);
      EXPECT_EQ(s->m_chain->m_state, 1);
      EXPECT_EQ(s->m_chain->m_transparency, c.alpha[k]);
      EXPECT_EQ(s->GetMesh()->m_pVertColor[0].r, (int)((1.0f - c.alpha[k]) * 128));
    }
  }
}

// A new bubble from its draws, in order after the frame's rate draw: the
// offset (3), the random part of its life (below "m_lifespanrnd"), its size
// (m_size + u(m_sizernd), or m_sizernd x r^m_sizepower), its velocity
// spreads (3, the offset pulled by the centre force), its turbulence
// angles, their steps and its own turbulence (5). Its first walk turns the
// angles by their steps and adds the turbulence.
TEST_F(Bubbles, ANewBubbleFromItsDraws) {
  for (const float power : {0.0f, 2.0f}) {
    SCOPED_TRACE(power);
    QVBubble2000 *s = Quiet(Add(new QVBubble2000, nullptr, 0, -20, 0));
    s->m_pxrnd = 2.0f;
    s->m_pyrnd = 3.0f;
    s->m_pzrnd = 4.0f;
    s->m_lifespan = 100;
    s->m_lifespanrnd = 7;
    s->m_size = 0.5f;
    s->m_sizernd = 0.3f;
    s->m_sizepower = power;
    s->m_vx = 0.1f;
    s->m_vy = 0.2f;
    s->m_vz = 0.3f;
    s->m_vxrnd = 0.4f;
    s->m_vyrnd = 0.6f;
    s->m_vzrnd = 0.8f;
    s->m_centerforce = 0.25f;
    s->m_followmul = 0.0f;
    s->m_turbulence = 0.01f;
    s->m_turbulencernd = 0.02f;
    s->m_turbulencerot = 0.3f;
    s->m_turbulencerotrnd = 0.2f;
    s->m_slowdown = 1.0f;
    s->m_gravity = 0.0f;
    s->m_sizeforcemul = 0.0f;
    s->m_rate = 1.0f;
    s->m_ratemul = 0.0f;
    s->Init(nullptr);
    uint32_t x = RandomAfter(__vkrnd, 1);  // after the frame's rate draw
    auto next = [&x] {
      x = x * 214013u + 2531011u;
      return (int32_t)((x >> 16) & 0x7FFF);
    };
    auto r = [&next] { return (float)next() / 32768.0f; };
    auto c = [&r](float range) { return r() * range - range * 0.5f; };
    const float ox = c(2), oy = c(3), oz = c(4);
    const int32_t life = next() % 7;
    const float size = power != 0 ? 0.5f + 0.3f * std::pow(r(), power) : 0.5f + r() * 0.3f;
    const float vx = 0.1f + c(0.4f) + ox * 0.25f, vy0 = 0.2f + c(0.6f) + oy * 0.25f,
                vz = 0.3f + c(0.8f) + oz * 0.25f;
    float ry = r() * VK_2PI, rz = r() * VK_2PI;
    const float ryadd = 0.3f + r() * 0.2f, rzadd = 0.3f + r() * 0.2f, T = 0.01f + r() * 0.02f;
    ry += ryadd;
    rz += rzadd;
    if (ry >= VK_2PI) ry -= VK_2PI;
    if (rz >= VK_2PI) rz -= VK_2PI;
    Frame();
    ASSERT_EQ(Count(s), 1);
    const QVBubbleStruct *b = s->m_chain;
    EXPECT_EQ(b->m_ad, (uint32_t)TRExecFrame() + 100u + (uint32_t)life);
    EXPECT_FLOAT_EQ(b->m_size, size);
    EXPECT_FLOAT_EQ(b->m_scalex, size * 0.5f);
    EXPECT_FLOAT_EQ(b->m_turbulence, T);
    EXPECT_NEAR(b->m_ry, ry, 1e-5f);
    EXPECT_NEAR(b->m_rz, rz, 1e-5f);
    EXPECT_NEAR(b->m_vs.x, vx + VKCos(ry) * T, 1e-6f);
    EXPECT_NEAR(b->m_vs.y, vy0 - vy0 / 64.0f + VKSin(rz) * T, 1e-6f);
    EXPECT_NEAR(b->m_vs.z, vz + VKSin(ry) * T, 1e-6f);
    EXPECT_EQ(__vkrnd, x);
    s->Stop();
  }
}

// A ring grows by size^2 x "m_wavespeed" a frame and fades by "m_wavefade"
// (not the bubble's fade rate) until its transparency reaches 0.98.
TEST_F(Bubbles, ARingGrowsAndFadesByItsOwnRates) {
  auto *water = Add(new TREnvirDef, nullptr, 0, 0, 0);
  water->m_Range = -1.0f;
  water->m_Box = VKBox{-50, -50, -50, 50, 50, 50};
  QVBubble2000 *s = Quiet(Add(new QVBubble2000, nullptr, 0, -0.1f, 0));
  s->m_checkwater = 1;
  s->m_pxrnd = 0.0f;
  s->m_pyrnd = 0.0f;
  s->m_pzrnd = 0.0f;
  s->m_lifespan = 1000;
  s->m_rate = 1.0f;
  s->m_ratemul = 0.0f;
  s->m_vy = 0.5f;
  s->m_size = 0.5f;
  s->m_sizernd = 0.0f;
  s->m_wavespeed = 0.2f;
  s->m_wavesizemul = 2.0f;
  s->m_wavefade = 0.5f;
  s->m_faderate = 0.1f;
  s->Init(nullptr);
  Frame();
  ASSERT_EQ(Count(s), 1);
  ASSERT_EQ(s->m_chain->m_state, 2);  // a ring at once
  EXPECT_FLOAT_EQ(s->m_chain->m_scalex, 1.0f);
  EXPECT_EQ(s->m_chain->m_transparency, 0.0f);
  const float alpha[] = {0.5f, 0.75f, 0.875f, 0.9375f, 0.96875f};
  for (int f = 0; f < 5; f++) {
    SCOPED_TRACE(f);
    Frame();
    ASSERT_EQ(Count(s), 1);
    EXPECT_FLOAT_EQ(s->m_chain->m_scalex, 1.0f + 0.05f * (float)(f + 1));
    EXPECT_FLOAT_EQ(s->m_chain->m_scaley, s->m_chain->m_scalex);
    EXPECT_EQ(s->m_chain->m_transparency, alpha[f]);
  }
  Frame();
  EXPECT_EQ(Count(s), 0);
}

// The working distance: a system farther than it from the camera (at the
// origin) makes no bubbles; within it, it does.
TEST_F(Bubbles, NoBubblesBeyondTheWorkingDistance) {
  struct Case {
    float dist;
    int made;
  } cases[] = {{15, 0}, {25, 4}};
  for (const Case &k : cases) {
    SCOPED_TRACE(k.dist);
    QVBubble2000 *s = Quiet(Add(new QVBubble2000, nullptr, 0, -20, 0));
    s->m_workingdist = k.dist;
    s->m_lifespan = 1000;
    s->Init(nullptr);
    Frame();
    EXPECT_EQ(Count(s), k.made);
    s->Stop();
  }
}

// The random parts of the periods: a pause lasts "m_delay" plus the draw
// below "m_delayrnd", an emitting period "m_duration" plus the draw below
// "m_durationrnd", each drawn first in the frame that starts it.
TEST_F(Bubbles, PeriodsTakeTheirRandomParts) {
  QVBubble2000 *s = Quiet(Add(new QVBubble2000));
  s->m_duration = 2;
  s->m_durationrnd = 50;
  s->m_delay = 3;
  s->m_delayrnd = 60;
  s->m_rate = 0.0f;
  s->m_ratemul = 1.0f;
  s->Init(nullptr);
  int starts = 0;
  for (int i = 0; i < 300 && starts < 4; i++) {
    const int state = s->m_substate;
    const uint32_t seed = __vkrnd;
    Frame();
    if (s->m_substate != state) {
      const uint32_t draw = (RandomAfter(seed, 1) >> 16) & 0x7FFF;
      const bool pause = s->m_substate == 1;
      const uint32_t want = (uint32_t)TRExecFrame() + (pause ? 3u + draw % 60u : 2u + draw % 50u);
      EXPECT_EQ(s->m_durationad, want) << i;
      starts++;
    }
  }
  EXPECT_EQ(starts, 4);
}

// The quad of a rising bubble faces the camera: its corners are the bubble
// less and plus the camera's X row x m_scalex and Y row x m_scaley, in the
// order (-, -), (+, -), (-, +), (+, +).
TEST_F(Bubbles, ARisingBubblesQuadFacesTheCamera) {
  VKMatrix cam;
  cam.MakeIdentity();
  cam.YRot(0.5f);
  cam.XRot(0.4f);
  cam.ZRot(0.3f);  // rows with no zero component
  PlaceCamera(cam);
  QVBubble2000 *s = Quiet(Add(new QVBubble2000, nullptr, 0, -20, 0));
  s->m_pxrnd = 2.0f;
  s->m_pyrnd = 3.0f;
  s->m_pzrnd = 4.0f;
  s->m_lifespan = 1000;
  s->m_rate = 1.0f;
  s->m_ratemul = 0.0f;
  s->m_size = 0.6f;
  s->m_sizernd = 0.0f;
  s->Init(nullptr);
  Frame();
  ASSERT_EQ(Count(s), 1);
  const QVBubbleStruct *b = s->m_chain;
  const VKMatrix &c = camera->GetAbsMatrix();
  const VKVect X = V(c.vx.x, c.vx.y, c.vx.z) * b->m_scalex, Y = V(c.vy.x, c.vy.y, c.vy.z) * b->m_scaley;
  ASSERT_GT(std::fabs(X.x * X.y * X.z * Y.x * Y.y * Y.z), 1e-6f);
  const VKVect *v = s->GetMesh()->m_pVertPos;
  EXPECT_TRUE(Near3(v[0], b->m_vp - X - Y, 1e-5f));
  EXPECT_TRUE(Near3(v[1], b->m_vp + X - Y, 1e-5f));
  EXPECT_TRUE(Near3(v[2], b->m_vp - X + Y, 1e-5f));
  EXPECT_TRUE(Near3(v[3], b->m_vp + X + Y, 1e-5f));
  EXPECT_FLOAT_EQ(b->m_scalex, 0.3f);
}

}  // namespace bubbles_test
}  // namespace
