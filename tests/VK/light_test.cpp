// Light bricks, the preparation of lights in a model's space and the choice
// of resident lights.
#include <gtest/gtest.h>

#include <cmath>

#include "VK/scenetest.h"
#include "VK/vk3dsprite.h"
#include "VK/vkgame.h"
#include "VK/vkmesh.h"

namespace {
namespace light_test {

namespace {

class Lights : public Scene {
 protected:
  // A light at (x, y, z) with a template made from it.
  VKLight *Light(float x, float y, float z, int32_t type = VK_LIGHT_POINT, float end = 0.0f, int32_t group = 1) {
    auto *l = Add(new VKLight, nullptr, x, y, z);
    l->m_LightType = type;
    l->m_EndRange = end;
    l->m_Group = group;
    Template(l);
    l->Execute();
    return l;
  }
  // Prepares the registered lights for a model at `world` with a unit box.
  int Prepare(VKMatrix world, int max = 4, int mask = 1, bool withLights = true) {
    VKMatrix inverse;
    inverse.Invert(world);
    VKBox box{-1, -1, -1, 1, 1, 1};
    return VKPrepareLights(out, max, mask, world, inverse, &box, game->GetLightNum(),
                           withLights ? game->GetLights() : nullptr, game->GetLightProps());
  }
  static VKMatrix Identity() {
    VKMatrix m;
    m.MakeIdentity();
    return m;
  }
  VKLocalLight out[8];
};

}  // namespace

TEST_F(Lights, DefaultsAndTheRegisteredProperties) {
  VKLight l;
  EXPECT_EQ((int32_t)l.m_LightType, 0);
  EXPECT_EQ((int32_t)l.m_Red, 128);
  EXPECT_EQ((int32_t)l.m_Green, 128);
  EXPECT_EQ((int32_t)l.m_Blue, 128);
  EXPECT_EQ((int32_t)l.m_Group, 1);
  EXPECT_EQ((float)l.m_EndRange, 0.0f);
  VKLightProps p;
  EXPECT_EQ((int32_t)p.m_Red, 128);
  EXPECT_EQ((int32_t)p.m_Group, 1);
  EXPECT_STREQ(VKLightFactoryInstance.GetClassName(), "VKLight");
  int n = 0;
  for (VKPropInfo *i = VKLightFactoryInstance.m_pPropList; i && i->m_pOwner == &VKLightFactoryInstance; i = i->m_pNext)
    n++;
  EXPECT_EQ(n, 9);
}

TEST_F(Lights, ExecuteRegistersAndDestructionLeavesTheListAndFreesTheLight) {
  VKLight *a = Light(0, 0, 0);
  VKLight *b = Light(1, 0, 0);
  ASSERT_EQ(game->GetLightNum(), 2);
  EXPECT_EQ(game->GetLights()[0], a);
  EXPECT_EQ(game->GetLightProps()[1], b->GetProps());
  scene.log.clear();
  VKBrickProps *t = a->GetProps();
  a->m_pProps = nullptr;
  delete t;
  VKBrick::DeleteTree(a);
  EXPECT_EQ(game->GetLightNum(), 1);
  EXPECT_EQ(game->GetLights()[0], b);
  EXPECT_EQ(scene.Take(), "DeleteLight\n");
}

TEST_F(Lights, TheRenderSystemCalls) {
  VKLight *l = Light(0, 0, 0);
  scene.log.clear();
  l->SetLight();
  l->SwitchOffLight();  // not working: nothing
  l->m_bWorking = 1;
  l->SwitchOffLight();
  EXPECT_EQ(l->m_bWorking, 0);
  l->m_bWorking = 1;
  l->FreeLight();
  EXPECT_EQ(l->m_bWorking, 0);
  EXPECT_EQ(scene.Take(), "CreateLight\nRemoveLight\nDeleteLight\n");
}

TEST_F(Lights, ARangedLightBoundsACubeScaledByItsThirdAxis) {
  VKLight *l = Light(1, 2, 3, VK_LIGHT_POINT, 5.0f);
  VKMatrix m = Mtx(V(1, 0, 0), V(0, 1, 0), V(0, 0, 2), V(1, 2, 3));
  l->SetRelMatrix(m);
  l->InvalidatePos();
  VKBox b;
  l->GetBoundingBox(b);
  EXPECT_FLOAT_EQ(b.minx, -9.0f);
  EXPECT_FLOAT_EQ(b.maxy, 12.0f);
  EXPECT_FLOAT_EQ(b.maxz, 13.0f);
  l->m_EndRange = 0.0f;
  l->GetBoundingBox(b);
  EXPECT_FLOAT_EQ(b.minx, 1.0f);
  EXPECT_FLOAT_EQ(b.maxx, 1.0f);
  // Every face, for ranges above and below one; a negative range is no
  // range and leaves the brick's own box (the point of the light).
  struct Case {
    float end, half;
  } cases[] = {{5.0f, 10.0f}, {0.5f, 1.0f}, {-5.0f, 0.0f}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.end);
    l->m_EndRange = c.end;
    l->GetBoundingBox(b);
    EXPECT_FLOAT_EQ(b.minx, 1.0f - c.half);
    EXPECT_FLOAT_EQ(b.miny, 2.0f - c.half);
    EXPECT_FLOAT_EQ(b.minz, 3.0f - c.half);
    EXPECT_FLOAT_EQ(b.maxx, 1.0f + c.half);
    EXPECT_FLOAT_EQ(b.maxy, 2.0f + c.half);
    EXPECT_FLOAT_EQ(b.maxz, 3.0f + c.half);
  }
}

TEST_F(Lights, APreparedPointLightInModelSpace) {
  VKLight *l = Light(3, 0, 0, VK_LIGHT_POINT, 4.0f);
  auto *t = static_cast<VKLightProps *>(l->GetProps());
  t->m_Red = 255;
  t->m_Green = 100;
  t->m_Blue = 0;
  t->m_StartRange = -1.0f;  // the absolute value counts
  ASSERT_EQ(Prepare(Mtx(V(1, 0, 0), V(0, 1, 0), V(0, 0, 1), V(1, 0, 0))), 1);
  const VKLocalLight &r = out[0];
  EXPECT_EQ(r.global, l);
  EXPECT_EQ(r.type, VK_LIGHT_POINT);
  EXPECT_FLOAT_EQ(r.wp.x, 3.0f);
  EXPECT_FLOAT_EQ(r.lp.x, 2.0f);
  EXPECT_FLOAT_EQ(r.sr, 1.0f);
  EXPECT_FLOAT_EQ(r.er, 4.0f);
  EXPECT_FLOAT_EQ(r.ir, 1.0f / 3.0f);
  EXPECT_FLOAT_EQ(r.lc[0], 255 * 0.502f);
  EXPECT_FLOAT_EQ(r.lc[1], 100 * 0.502f);
  EXPECT_FLOAT_EQ(r.lc[2], 0.0f);
}

TEST_F(Lights, TheValuesComeFromTheTemplateAndThePlacementFromTheLiveLight) {
  VKLight *l = Light(0, 5, 0);
  l->m_Red = 10;  // the template still says 128
  ASSERT_EQ(Prepare(Identity()), 1);
  EXPECT_FLOAT_EQ(out[0].lc[0], 128 * 0.502f);
  // Without the live lights: the template's placement and no light brick.
  l->SetRelMatrix(Mtx(V(1, 0, 0), V(0, 1, 0), V(0, 0, 1), V(0, 7, 0)));
  l->InvalidatePos();
  ASSERT_EQ(Prepare(Identity(), 4, 1, false), 1);
  EXPECT_EQ(out[0].global, nullptr);
  EXPECT_FLOAT_EQ(out[0].wp.y, 5.0f);
  ASSERT_EQ(Prepare(Identity()), 1);
  EXPECT_FLOAT_EQ(out[0].wp.y, 7.0f);
}

TEST_F(Lights, RangesAndTheBoxTest) {
  struct Case {
    const char *what;
    int32_t type;
    float start, end, x;
    int prepared;
    float sr, er, ir;
  } cases[] = {
      {"no end range: never culled, ir 0", VK_LIGHT_POINT, 2, 0, 100, 1, 0, 0, 0},
      {"start above end is lowered", VK_LIGHT_POINT, 5, 3, 0, 1, 3, 3, 0},
      {"sphere reaches the box", VK_LIGHT_POINT, 0, 2, 2.5f, 1, 0, 2, 0.5f},
      {"sphere touches the box: strict test", VK_LIGHT_POINT, 0, 2, 3, 0, 0, 0, 0},
      {"sphere misses the box", VK_LIGHT_SPOT, 0, 2, 10, 0, 0, 0, 0},
      {"directional lights are never culled", VK_LIGHT_DIRECTIONAL, 0, 2, 10, 1, 0, 2, 0.5f},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    game->m_nLightNum = 0;
    VKLight *l = Light(c.x, 0, 0, c.type, c.end);
    auto *t = static_cast<VKLightProps *>(l->GetProps());
    t->m_StartRange = c.start;
    ASSERT_EQ(Prepare(Identity()), c.prepared);
    if (!c.prepared) continue;
    EXPECT_FLOAT_EQ(out[0].sr, c.sr);
    EXPECT_FLOAT_EQ(out[0].er, c.er);
    EXPECT_FLOAT_EQ(out[0].ir, c.ir);
  }
}

TEST_F(Lights, RangesAreConvertedWithTheInverseScale) {
  struct Case {
    VKVect x, y, z;
    float factor;
  } cases[] = {
      {V(1, 0, 0), V(0, 1, 0), V(0, 0, 1), 1.0f},
      {V(0.5f, 0, 0), V(0, 0.5f, 0), V(0, 0, 0.5f), 2.0f},   // uniform: the square root of the squared scale
      {V(1, 0, 0), V(0, 0.5f, 0), V(0, 0, 0.25f), 2.0f},    // otherwise the cube root of the determinant
  };
  VKLight *l = Light(0, 0, 0, VK_LIGHT_POINT, 3.0f);
  static_cast<VKLightProps *>(l->GetProps())->m_StartRange = 1.0f;
  for (const Case &c : cases) {
    ASSERT_EQ(Prepare(Mtx(c.x, c.y, c.z, V(0, 0, 0))), 1);
    EXPECT_NEAR(out[0].er, 3.0f * c.factor, 1e-5f);
    EXPECT_NEAR(out[0].sr, 1.0f * c.factor, 1e-5f);
  }
}

// Which of the three conversions applies is read from the inverse's
// squared row lengths: all one leaves the ranges, three equal ones take
// their square root, anything else the cube root of the determinant. The
// inverses here are given as they are (not re-inverted), so the tests of
// equality see exact values; the sheared ones tell the square root from
// the determinant, the ones with a single odd axis tell each comparison.
TEST_F(Lights, TheInverseScaleTakesItsBranchFromTheSquaredRowLengths) {
  struct Case {
    const char *what;
    VKVect x, y, z;
    float factor;
  } cases[] = {
      {"unit rows, sheared: unchanged", V(1, 0, 0), V(0.6f, 0.8f, 0), V(0, 0, 1), 1.0f},
      {"rows of length 2, sheared: the square root", V(2, 0, 0), V(1.2f, 1.6f, 0), V(0, 0, 2), 2.0f},
      {"short first row", V(0.5f, 0, 0), V(0, 1, 0), V(0, 0, 1), 0.7937005f},
      {"short second row", V(1, 0, 0), V(0, 0.5f, 0), V(0, 0, 1), 0.7937005f},
      {"short third row", V(1, 0, 0), V(0, 1, 0), V(0, 0, 0.5f), 0.7937005f},
      {"first two equal, third long", V(2, 0, 0), V(0, 2, 0), V(0, 0, 4), 2.5198421f},
  };
  VKLight *l = Light(0, 0, 0, VK_LIGHT_POINT, 3.0f);
  static_cast<VKLightProps *>(l->GetProps())->m_StartRange = 1.0f;
  VKMatrix world = Identity();
  VKBox box{-1, -1, -1, 1, 1, 1};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    VKMatrix inverse = Mtx(c.x, c.y, c.z, V(0, 0, 0));
    ASSERT_EQ(VKPrepareLights(out, 4, 1, world, inverse, &box, game->GetLightNum(), game->GetLights(),
                              game->GetLightProps()),
              1);
    EXPECT_NEAR(out[0].er, 3.0f * c.factor, 1e-5f);
    EXPECT_NEAR(out[0].sr, 1.0f * c.factor, 1e-5f);
    EXPECT_NEAR(out[0].ir, 1.0f / (2.0f * c.factor), 1e-5f);
  }
}

// The sphere test is strict on all six faces: a light whose range just
// touches a face lights nothing, one a little nearer is prepared.
TEST_F(Lights, TheRangeSphereMustCrossEveryFaceOfTheBox) {
  for (int axis = 0; axis < 3; axis++)
    for (float side : {-1.0f, 1.0f})
      for (float d : {3.0f, 2.99f}) {
        SCOPED_TRACE(testing::Message() << "axis " << axis << " side " << side << " distance " << d);
        game->m_nLightNum = 0;
        float p[3] = {0, 0, 0};
        p[axis] = side * d;
        Light(p[0], p[1], p[2], VK_LIGHT_POINT, 2.0f);
        EXPECT_EQ(Prepare(Identity()), d < 3.0f ? 1 : 0);
      }
}

// The world-space test that spares a model's inverse matrix: false only
// where the preparation finds no light, for rotations with one scale (the
// bound), and always true where it cannot tell.
TEST_F(Lights, TheWorldSpaceTestNeverDropsALightThePreparationKeeps) {
  VKBox box{-1, -1, -1, 1, 1, 1};
  auto may = [&](const VKMatrix &w, int mask = 1) {
    return VKLightsMayReach(mask, w, &box, game->GetLightNum(), game->GetLights(), game->GetLightProps());
  };
  struct Case {
    const char *what;
    int32_t type;
    float end, x;
    VKVect sx, sy, sz;
    bool may;
  } cases[] = {
      {"far point light, identity", VK_LIGHT_POINT, 2, 40, V(1, 0, 0), V(0, 1, 0), V(0, 0, 1), false},
      {"reaching point light", VK_LIGHT_POINT, 2, 2.5f, V(1, 0, 0), V(0, 1, 0), V(0, 0, 1), true},
      {"far spot, scaled by 3", VK_LIGHT_SPOT, 2, 60, V(3, 0, 0), V(0, 3, 0), V(0, 0, 3), false},
      {"spot inside the bound, scaled by 3", VK_LIGHT_SPOT, 2, 9, V(3, 0, 0), V(0, 3, 0), V(0, 0, 3), true},
      {"far directional light", VK_LIGHT_DIRECTIONAL, 2, 1000, V(1, 0, 0), V(0, 1, 0), V(0, 0, 1), true},
      {"far unranged light", VK_LIGHT_POINT, 0, 1000, V(1, 0, 0), V(0, 1, 0), V(0, 0, 1), true},
      {"far light, two scales", VK_LIGHT_POINT, 2, 1000, V(1, 0, 0), V(0, 2, 0), V(0, 0, 1), true},
      {"far light, sheared", VK_LIGHT_POINT, 2, 1000, V(1, 0, 0), V(0.5f, 1, 0), V(0, 0, 1), true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    game->m_nLightNum = 0;
    Light(c.x, 0, 0, c.type, c.end);
    const VKMatrix w = Mtx(c.sx, c.sy, c.sz, V(0, 0, 0));
    EXPECT_EQ(may(w), c.may);
    EXPECT_FALSE(may(w, 2));  // no light in the group
  }
  // Random rotations with one scale, lights about the box at every
  // distance: wherever one is prepared, the world-space test lets it by;
  // and it spares the inverse for most of the far ones.
  uint32_t seed = 12345;
  auto rnd = [&] {
    seed = seed * 1664525u + 1013904223u;
    return (float)(seed >> 8) / 16777216.0f;
  };
  int kept = 0, spared = 0;
  for (int i = 0; i < 3000; i++) {
    game->m_nLightNum = 0;
    const float sc = 0.05f + 20.0f * rnd() * rnd();
    VKMatrix w;
    w.MakeIdentity();
    w.SetRotation(6.2831855f * rnd(), 6.2831855f * rnd(), 6.2831855f * rnd());
    w.vx = w.vx * sc;
    w.vy = w.vy * sc;
    w.vz = w.vz * sc;
    w.t = V(200 * rnd() - 100, 200 * rnd() - 100, 200 * rnd() - 100);
    const float end = 0.1f + 30.0f * rnd() * rnd();
    const float reach = (sc * 2.0f + end) * (0.5f + 2.0f * rnd());
    Light(w.t.x + reach * (2 * rnd() - 1), w.t.y + reach * (2 * rnd() - 1), w.t.z + reach * (2 * rnd() - 1),
          rnd() < 0.5f ? VK_LIGHT_POINT : VK_LIGHT_SPOT, end);
    const int prepared = Prepare(w);
    const bool m = may(w);
    if (prepared > 0) {
      kept++;
      ASSERT_TRUE(m) << "case " << i;
    } else if (!m) {
      spared++;
    }
  }
  EXPECT_GT(kept, 300);
  EXPECT_GT(spared, 300);
}

// The same promise for the matrices and boxes the bound must refuse or get
// right: one axis much shorter or much longer than the others, two rows of one length
// leaning on each other, a little more than one scale, boxes away from the
// model's origin and longer on one axis, small ranges inside the box, and
// lights whose live placement is not their template's (or that are given
// by their templates alone).
TEST_F(Lights, TheWorldSpaceTestKeepsEveryPreparedLightOfDistortedModels) {
  uint32_t seed = 777;
  auto rnd = [&] {
    seed = seed * 1664525u + 1013904223u;
    return (float)(seed >> 8) / 16777216.0f;
  };
  auto pick = [&](int n) { return (int)(rnd() * (float)n) % n; };
  int kept[5] = {0, 0, 0, 0, 0};
  for (int i = 0; i < 7500; i++) {
    game->m_nLightNum = 0;
    const int kind = i % 5;
    VKMatrix w;
    w.MakeIdentity();
    w.SetRotation(6.2831855f * rnd(), 6.2831855f * rnd(), 6.2831855f * rnd());
    VKVect *rows[3] = {&w.vx, &w.vy, &w.vz};
    const float sc = 0.2f + 3.0f * rnd();
    float len[3] = {sc, sc, sc};
    if (kind == 0) {
      len[pick(3)] = sc * (0.001f + 0.05f * rnd());  // one short axis
    } else if (kind == 1) {
      len[pick(3)] = sc * (1.0f + 0.05f * rnd());  // nearly one scale
    } else if (kind == 2) {
      const int a = pick(3), b = (a + 1 + pick(2)) % 3;  // a row leaning on another
      VKVect r = *rows[b] + *rows[a] * (3.0f + 100.0f * rnd());
      r.w = 0.0f;
      r.Normalize();
      *rows[b] = r;
    } else if (kind == 4) {
      len[pick(3)] = sc * (20.0f + 200.0f * rnd());  // one long axis
    }
    for (int k = 0; k < 3; k++) {
      VKVect r = *rows[k] * len[k];
      r.w = 0.0f;
      *rows[k] = r;
    }
    w.t = V(20 * rnd() - 10, 20 * rnd() - 10, 20 * rnd() - 10);
    float c[3], h[3];
    for (int k = 0; k < 3; k++) {
      c[k] = 10.0f * rnd() - 5.0f;
      h[k] = 0.05f + 5.0f * rnd() * rnd();
    }
    VKBox box{c[0] - h[0], c[1] - h[1], c[2] - h[2], c[0] + h[0], c[1] + h[1], c[2] + h[2]};
    VKMatrix inverse;
    inverse.Invert(w);
    // The light about the box in model space, out to a little beyond the
    // model-space range on every axis.
    const float end = 0.02f + 3.0f * rnd() * rnd();
    const float reach = end * inverse.GetScale() * 1.2f;
    VKVect at;
    w.Trf(V(c[0] + (h[0] + reach) * (2 * rnd() - 1), c[1] + (h[1] + reach) * (2 * rnd() - 1),
            c[2] + (h[2] + reach) * (2 * rnd() - 1)),
          at);
    const bool moved = kind == 3 || rnd() < 0.25f;
    VKLight *l = moved ? Light(at.x + 500, at.y, at.z, VK_LIGHT_POINT, end)
                       : Light(at.x, at.y, at.z, rnd() < 0.5f ? VK_LIGHT_POINT : VK_LIGHT_SPOT, end);
    if (moved) {
      l->SetRelMatrix(Mtx(V(1, 0, 0), V(0, 1, 0), V(0, 0, 1), at));
      l->InvalidatePos();
    }
    for (bool withLights : {true, false}) {
      VKLight **lights = withLights ? game->GetLights() : nullptr;
      const int prepared = VKPrepareLights(out, 4, 1, w, inverse, &box, 1, lights, game->GetLightProps());
      if (prepared == 0) continue;
      kept[kind]++;
      ASSERT_TRUE(VKLightsMayReach(1, w, &box, 1, lights, game->GetLightProps()))
          << "case " << i << " kind " << kind << (withLights ? " live" : " template");
    }
  }
  for (int k = 0; k < 5; k++) EXPECT_GT(kept[k], 1000) << k;
}

TEST_F(Lights, SpotAndDirectionalDirectionsInModelSpace) {
  // The light looks along its third axis; the record points back at it.
  VKLight *l = Light(0, 4, 0, VK_LIGHT_SPOT);
  l->SetRelMatrix(Mtx(V(1, 0, 0), V(0, 0, 1), V(0, -1, 0), V(0, 4, 0)));
  l->InvalidatePos();
  auto *t = static_cast<VKLightProps *>(l->GetProps());
  t->m_HotSpot = 30.0f / 57.29578f + 0.0001f;
  t->m_FallOff = 45.0f / 57.29578f + 0.0001f;
  // A model turned a quarter about y: world +y stays +y.
  ASSERT_EQ(Prepare(Mtx(V(0, 0, -1), V(0, 1, 0), V(1, 0, 0), V(0, 0, 0))), 1);
  EXPECT_NEAR(out[0].ln.x, 0.0f, 1e-6f);
  EXPECT_NEAR(out[0].ln.y, 1.0f, 1e-6f);
  EXPECT_NEAR(out[0].ln.z, 0.0f, 1e-6f);
  EXPECT_FLOAT_EQ(out[0].hs, 0.75f);
  EXPECT_FLOAT_EQ(out[0].fo, 0.5f);
  // A light whose third axis is zero gets (0, 0, -1).
  l->SetRelMatrix(Mtx(V(1, 0, 0), V(0, 1, 0), V(0, 0, 0), V(0, 4, 0)));
  l->InvalidatePos();
  for (int32_t type : {VK_LIGHT_SPOT, VK_LIGHT_DIRECTIONAL}) {
    static_cast<VKLightProps *>(l->GetProps())->m_LightType = type;
    ASSERT_EQ(Prepare(Identity()), 1);
    EXPECT_FLOAT_EQ(out[0].ln.x, 0.0f) << type;
    EXPECT_FLOAT_EQ(out[0].ln.y, 0.0f) << type;
    EXPECT_FLOAT_EQ(out[0].ln.z, -1.0f) << type;
  }
}

TEST_F(Lights, SpotAnglesAreClampedThroughTheCosineTable) {
  EXPECT_FLOAT_EQ(VKCos2Table0_90[0], 1.0f);
  EXPECT_FLOAT_EQ(VKCos2Table0_90[1], 0.9997f);
  EXPECT_FLOAT_EQ(VKCos2Table0_90[45], 0.5f);
  EXPECT_FLOAT_EQ(VKCos2Table0_90[60], 0.25f);
  EXPECT_FLOAT_EQ(VKCos2Table0_90[90], 0.0f);
  struct Case {
    float hot, fall, hs, fo;
  } cases[] = {
      {0, 100, 1.0f, 0.0f},      // fall-off beyond 90 degrees clamps to 90
      {80, 60, 0.25f, 0.25f},    // a hot spot wider than the fall-off takes the fall-off
      {-10, -5, 1.0f, 1.0f},     // negative angles clamp to 0
  };
  VKLight *l = Light(0, 0, 0, VK_LIGHT_SPOT);
  auto *t = static_cast<VKLightProps *>(l->GetProps());
  for (const Case &c : cases) {
    t->m_HotSpot = c.hot / 57.29578f + 0.0001f;
    t->m_FallOff = c.fall / 57.29578f + 0.0001f;
    ASSERT_EQ(Prepare(Identity()), 1);
    EXPECT_FLOAT_EQ(out[0].hs, c.hs) << c.hot << " " << c.fall;
    EXPECT_FLOAT_EQ(out[0].fo, c.fo) << c.hot << " " << c.fall;
  }
}

TEST_F(Lights, GroupsAndTheRecordLimit) {
  for (int i = 0; i < 5; i++) Light((float)i * 0.1f, 0, 0);
  VKLight *other = Light(0, 0, 0, VK_LIGHT_POINT, 0, 2);
  EXPECT_EQ(Prepare(Identity(), 4, 1), 4);
  EXPECT_EQ(out[3].global, game->GetLights()[3]) << "the first four in registration order";
  EXPECT_EQ(Prepare(Identity(), 8, 2), 1);
  EXPECT_EQ(out[0].global, other);
  EXPECT_EQ(Prepare(Identity(), 8, 3), 6);
  EXPECT_EQ(Prepare(Identity(), 8, 4), 0) << "no shared bit, though in range";
}

TEST_F(Lights, ResidentLightsFollowTheModelsAndSpritesThatUseThem) {
  int32_t mesh = LoadMesh("quad", SquareMesh());
  // Static light near the static model, static light far away, a dynamic
  // light (no flag 8) of the model's group and one of another group.
  VKLight *near = Light(0.5f, 1, 0.5f, VK_LIGHT_POINT, 3.0f);
  VKLight *far = Light(50, 0, 0, VK_LIGHT_POINT, 3.0f);
  VKLight *dynamic = Light(50, 0, 0, VK_LIGHT_POINT, 3.0f);
  VKLight *sprite = Light(0, 0, 0, VK_LIGHT_POINT, 0, 4);
  for (VKLight *l : {near, far, sprite}) l->SetFlag(VKF_NOSWEEP);
  far->SetFlag(VKF_RESIDENT | VKF_AUTOMATIC);
  auto *model = Add(new VKModel);
  model->SetMesh(mesh);
  model->SetFlag(VKF_NOSWEEP);
  model->m_RenderSetting = VKRS_DEFAULT;  // with the static-light bit
  auto *s = Add(new VK3dSprite);
  s->m_RenderSetting = VKRS_STATICLIGHT;
  s->m_DynamicLights = 4;
  VKControlledStaticLights();
  EXPECT_TRUE(near->m_bUsedLight);
  EXPECT_FALSE(far->m_bUsedLight) << "out of the mesh box";
  EXPECT_TRUE(dynamic->m_bUsedLight) << "a dynamic light of the group";
  EXPECT_TRUE(sprite->m_bUsedLight) << "marked by the sprite's group";
  EXPECT_TRUE(near->IsOnFlag(VKF_RESIDENT));
  EXPECT_FALSE(far->IsOnFlag(VKF_RESIDENT | VKF_AUTOMATIC));
  EXPECT_TRUE(near->GetProps()->IsOnFlag(VKF_RESIDENT)) << "the flags go into the template";
  EXPECT_FALSE(far->GetProps()->IsOnFlag(VKF_RESIDENT));
  // A model without flag 8 marks every light of its group.
  model->ClrFlag(VKF_NOSWEEP);
  s->m_DynamicLights = 0;
  VKControlledStaticLights();
  EXPECT_TRUE(far->m_bUsedLight);
  EXPECT_FALSE(sprite->m_bUsedLight);
  // Without the static-light bit nothing is used, and resident lights go.
  model->m_RenderSetting = VKRS_DEFAULT & ~VKRS_STATICLIGHT;
  VKControlledStaticLights();
  EXPECT_FALSE(near->m_bUsedLight);
  EXPECT_FALSE(near->IsOnFlag(VKF_RESIDENT));
}

// Bricks start resident; these lights start controlled (neither resident
// nor automatic) unless a case says otherwise, so each row shows what the
// pass made of them.
TEST_F(Lights, WhatMarksALightAndWhatResidencyItGets) {
  int32_t mesh = LoadMesh("quad", SquareMesh());
  struct Case {
    const char *what;
    bool flag8, withMesh, spriteBit;
    int32_t modelMask, spriteMask;
    int used[3];      // m_bUsedLight of: static near light, dynamic light, automatic light
    bool resident[3];  // and their resident flag after the pass
  } cases[] = {
      {"static model: the prepared light and the dynamic one", true, true, false, 1, 0, {1, 1, 1}, {1, 1, 0}},
      {"static model without a mesh marks nothing", true, false, false, 1, 0, {0, 0, 0}, {0, 0, 0}},
      {"model without flag 8 marks its whole group", false, false, false, 1, 0, {1, 1, 1}, {1, 1, 0}},
      {"model of another group", false, true, false, 2, 0, {0, 0, 0}, {0, 0, 0}},
      {"sprite without the static-light bit", false, true, false, 0, 1, {0, 0, 0}, {0, 0, 0}},
      {"sprite with the bit", false, true, true, 0, 1, {1, 1, 1}, {1, 1, 0}},
  };
  VKLight *near = Light(0.5f, 1, 0.5f, VK_LIGHT_POINT, 3.0f);
  VKLight *dynamic = Light(50, 0, 0, VK_LIGHT_POINT, 3.0f);
  VKLight *automatic = Light(0.5f, 1, 0.5f, VK_LIGHT_POINT, 3.0f);
  VKLight *ls[3] = {near, dynamic, automatic};
  auto *model = Add(new VKModel);
  auto *sprite = Add(new VK3dSprite);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    for (VKLight *l : ls) {
      l->ClrFlag(VKF_RESIDENT | VKF_AUTOMATIC);
      l->m_bUsedLight = 0;
    }
    near->SetFlag(VKF_NOSWEEP);
    automatic->SetFlag(VKF_NOSWEEP);
    automatic->SetFlag(VKF_AUTOMATIC);
    model->SetMesh(c.withMesh ? mesh : 0);
    if (c.flag8)
      model->SetFlag(VKF_NOSWEEP);
    else
      model->ClrFlag(VKF_NOSWEEP);
    model->m_RenderSetting = VKRS_DEFAULT;
    model->m_DynamicLights = c.modelMask;
    sprite->m_RenderSetting = c.spriteBit ? VKRS_STATICLIGHT : 0;
    sprite->m_DynamicLights = c.spriteMask;
    VKControlledStaticLights();
    for (int k = 0; k < 3; k++) {
      EXPECT_EQ(ls[k]->m_bUsedLight, c.used[k]) << k;
      EXPECT_EQ(ls[k]->IsOnFlag(VKF_RESIDENT) != 0, c.resident[k]) << k;
      EXPECT_EQ(ls[k]->GetProps()->IsOnFlag(VKF_RESIDENT) != 0, c.resident[k]) << k;
    }
    EXPECT_TRUE(automatic->IsOnFlag(VKF_AUTOMATIC)) << "a used automatic light keeps its flags";
  }
}

// Only what this pass prepares and what this frame registered counts: a
// light prepared by an earlier pass, or left in the table past the frame's
// count, is neither marked nor changed.
TEST_F(Lights, ResidencyReadsOnlyThisPassAndThisFrame) {
  int32_t mesh = LoadMesh("quad", SquareMesh());
  VKLight *a = Light(0.5f, 1, 0.5f, VK_LIGHT_POINT, 3.0f);
  VKLight *b = Light(0.5f, 1, 0.5f, VK_LIGHT_POINT, 3.0f);
  for (VKLight *l : {a, b}) {
    l->SetFlag(VKF_NOSWEEP);
    l->ClrFlag(VKF_RESIDENT | VKF_AUTOMATIC);
  }
  auto *model = Add(new VKModel);
  model->SetMesh(mesh);
  model->SetFlag(VKF_NOSWEEP);
  model->m_RenderSetting = VKRS_DEFAULT;
  VKControlledStaticLights();
  ASSERT_EQ(a->m_bUsedLight, 1);
  ASSERT_EQ(b->m_bUsedLight, 1);
  // b moves out of reach: this pass prepares a alone (the records of the
  // first pass held a and b).
  b->SetRelMatrix(Mtx(V(1, 0, 0), V(0, 1, 0), V(0, 0, 1), V(50, 0, 0)));
  b->InvalidatePos();
  b->ClrFlag(VKF_RESIDENT | VKF_AUTOMATIC);
  VKControlledStaticLights();
  EXPECT_EQ(a->m_bUsedLight, 1);
  EXPECT_EQ(b->m_bUsedLight, 0);
  EXPECT_FALSE(b->IsOnFlag(VKF_RESIDENT));
  // Only a is registered now; b stays in the table past the count.
  game->m_nLightNum = 0;
  a->Execute();
  ASSERT_EQ(game->GetLights()[1], b);
  b->m_bUsedLight = 1;
  model->m_RenderSetting = VKRS_DEFAULT & ~VKRS_STATICLIGHT;
  VKControlledStaticLights();
  EXPECT_EQ(a->m_bUsedLight, 0);
  EXPECT_EQ(b->m_bUsedLight, 1) << "not cleared: not registered this frame";
  EXPECT_FALSE(b->IsOnFlag(VKF_RESIDENT)) << "nor made resident";
  // A model that marks its whole group marks only the registered lights.
  b->m_bUsedLight = 0;
  model->ClrFlag(VKF_NOSWEEP);
  model->m_RenderSetting = VKRS_DEFAULT;
  VKControlledStaticLights();
  EXPECT_EQ(a->m_bUsedLight, 1);
  EXPECT_EQ(b->m_bUsedLight, 0);
}

}  // namespace light_test
}  // namespace
