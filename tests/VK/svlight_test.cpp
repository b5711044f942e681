// Static vertex lighting: baked vertex colours of a small mesh from point,
// spot, ambient and directional lights, and shadow segments through
// blocking models.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "VK/scenetest.h"
#include "VK/vkgame.h"
#include "VK/vkmesh.h"
#include "VK/vkprim.h"
#include "VK/vksvlight.h"

namespace {
namespace svlight_test {

namespace {

struct Vertex {
  VKVect p, n;
};

// Every test follows the same path: Mesh caches vertices, Model wraps them, Light adds to the
// game's lights, and Bake lights the model and hands back red values. Settings may be changed
// between two bakes, since each Bake works from the current state.
class Baking : public Scene {
 protected:
  // Shadows are found by the collision pair tests.
  void SetUp() override {
    Scene::SetUp();
    VKPrim::AddDefaultPrimChecks();
  }
  // A cached mesh of the given vertices (no triangles), with its box.
  int32_t Mesh(const std::vector<Vertex> &v, bool normals = true) {
    auto *m = new VKMesh;
    std::vector<VKVect> p, n;
    // Positions and normals go into parallel arrays, so entry i of both belongs to vertex i.
    for (const Vertex &x : v) p.push_back(x.p), n.push_back(x.n);
    m->SetVertPos(p.data(), (int32_t)p.size(), 1);
    // With `normals` false the n values are dropped, and the bake finds no normals to read.
    if (normals) m->SetVertNorm(n.data(), (int32_t)n.size(), 1);
    m->CalcBoundingBox();
    return vkCache->AddEntry(m);
  }
  // A model with a template, baking group 1.
  VKModel *Model(int32_t mesh, VKBrick *parent = nullptr) {
    auto *m = Add(new VKModel, parent);
    m->SetMesh(mesh);
    // The value is a bit mask: 1 does not take in a light of group 2, while 3 takes in groups 1
    // and 2.
    m->m_StaticLights = 1;
    // The baked colours are kept in the template's m_StaticColors, so Bake needs a model that has
    // one.
    Template(m);
    return m;
  }
  // A registered light whose template says what it is; it looks along its
  // third axis `look`.
  VKLight *Light(VKVect at, int32_t type, VKVect look = V(0, -1, 0), int32_t colour = 255) {
    auto *l = Add(new VKLight, nullptr, at.x, at.y, at.z);
    // The helper axis must not be nearly parallel to `look`, or the cross products shrink towards
    // zero. For the default (0, -1, 0), |y| is 1, so (1, 0, 0) is taken and x ends as (1, 0, 0)
    // again. Nothing is normalised: x and y have unit length only if `look` is a unit vector at
    // right angles to the helper.
    VKVect z = look, x = fabsf(look.y) < 0.9f ? V(0, 1, 0) : V(1, 0, 0), y;
    y.CrossProduct(z, x);
    x.CrossProduct(y, z);
    l->SetRelMatrix(Mtx(x, y, z, at));
    l->InvalidatePos();
    l->m_LightType = type;
    l->m_Red = colour;
    l->m_Green = colour;
    // Integer division gives 127 for 255, which lets a test tell blue from the other two channels.
    l->m_Blue = colour / 2;
    Template(l);
    l->Execute();
    return l;
  }
  // The cast is unchecked and holds only for a light that got its template in Light.
  VKLightProps *Props(VKLight *l) { return static_cast<VKLightProps *>(l->GetProps()); }
  // Bakes the model with the frame's lights; the red channel per vertex.
  std::vector<int> Bake(VKModel *m) {
    // An empty result means the model has no baked colours at all; {0} means one vertex that was
    // baked black.
    m->GenerateSVLights(game->GetLightNum(), game->GetLights(), game->GetLightProps());
    std::vector<int> red;
    const VKPropColorList &c = m->GetModelProps()->m_StaticColors;
    for (int32_t i = 0; i < c.GetCount(); i++) red.push_back(c[i].r);
    return red;
  }
  // The unit square of the writer's mesh as a blocking model at height y.
  VKModel *Blocker(float y, VKBrick *parent = nullptr) {
    auto *b = Add(new VKModel, parent, 0, y, 0);
    // The counter gives each blocker its own resource name within a test.
    b->SetMesh(LoadMesh("square" + std::to_string(++blockers), SquareMesh()));
    b->m_RenderSetting = VKRS_DEFAULT | VKRS_BLOCKLIGHT;
    return b;
  }
  int blockers = 0;
};

// With a light straight above, N.d divided by the distance is 1, so only range, cone and colour
// decide the result.
const Vertex kUp{V(0, 0, 0), V(0, 1, 0)};

}  // namespace

TEST_F(Baking, NothingToBakeEmptiesTheColours) {
  VKModel *m = Model(Mesh({kUp}));
  Light(V(0, 1, 0), VK_LIGHT_POINT);
  // Three stale entries are put in first, so an empty list proves that the bake cleared it.
  m->GetModelProps()->m_StaticColors.Reset(3);
  m->m_StaticLights = 0;
  EXPECT_TRUE(Bake(m).empty());
  m->m_StaticLights = 1;
  m->m_RenderSetting = VKRS_DEFAULT & ~VKRS_STATICLIGHT;
  EXPECT_TRUE(Bake(m).empty());
  VKModel bare;  // no template: nothing happens
  bare.GenerateSVLights(game->GetLightNum(), game->GetLights(), game->GetLightProps());
}

TEST_F(Baking, AWhiteLightStraightAboveGivesFullIntensity) {
  // For the second vertex the light lies at d = (-1, 1, 0), so N.d is -1 and it gets nothing.
  VKModel *m = Model(Mesh({kUp, {V(1, 0, 0), V(0, -1, 0)}}));
  Light(V(0, 1, 0), VK_LIGHT_POINT);
  EXPECT_EQ(Bake(m), (std::vector<int>{128, 0})) << "255 x 0.502 clamps to 128; the second faces away";
  const VKColorRGB &c = m->GetModelProps()->m_StaticColors[0];
  EXPECT_EQ(c.g, 128);
  EXPECT_EQ(c.b, 63);  // 127 x 0.502 = 63.75
  EXPECT_EQ(c.a, 128);
}

TEST_F(Baking, WithoutNormalsEveryVertexFacesUp) {
  // The normal given here faces away from the light and would bake to 0, so 128 shows that the
  // default was used.
  VKModel *m = Model(Mesh({{V(0, 0, 0), V(0, -1, 0)}}, false));
  Light(V(0, 1, 0), VK_LIGHT_POINT);
  EXPECT_EQ(Bake(m), (std::vector<int>{128}));
}

TEST_F(Baking, PointLightRanges) {
  VKModel *m = Model(Mesh({kUp}));
  VKLight *l = Light(V(0, 2, 0), VK_LIGHT_POINT);
  Props(l)->m_StartRange = 1.0f;
  // 128.01 x 2 / 3 = 85.3, cut to 85.
  Props(l)->m_EndRange = 4.0f;
  // f = N.d = 2, times (4 - 2) / 3, divided by the distance 2.
  EXPECT_EQ(Bake(m), (std::vector<int>{85}));
  Props(l)->m_EndRange = 2.0f;
  EXPECT_EQ(Bake(m), (std::vector<int>{0})) << "at the end of the range";
}

TEST_F(Baking, SpotLights) {
  struct Case {
    const char *what;
    // Both are angles from the axis in degrees, not full cone widths: from height 2, the vertex at
    // x = 2 is 45 degrees off and falls between 30 and 60. The fade runs over squared cosines:
    // 0.75 at 30, 0.5 at 45 and 0.25 at 60 degrees.
    float hot, fall;
    VKVect vertex;
    int red;
  } cases[] = {
      {"0 degrees: on the axis", 0, 0, V(0, 0, 0), 128},
      {"0 degrees: beside it nothing", 0, 0, V(0.1f, 0, 0), 0},
      {"inside the hot spot", 30, 60, V(0.5f, 0, 0), 124},           // N.d / dist = 2 / sqrt(4.25)
      {"half-way in the fall-off", 30, 60, V(2, 0, 0), 45},           // (0.5 - 0.25) / 0.5 x 1 / sqrt(2)
      {"outside the fall-off", 30, 60, V(4, 0, 0), 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // Drops the lights of the earlier cases, which would otherwise add to this vertex.
    game->m_nLightNum = 0;
    VKModel *m = Model(Mesh({{c.vertex, V(0, 1, 0)}}));
    VKLight *l = Light(V(0, 2, 0), VK_LIGHT_SPOT);
    // Degrees become radians, and the small addition keeps a 0 degree cone just above zero. The
    // vertex 0.1 beside the axis is about 0.05 radians off, still well outside.
    Props(l)->m_HotSpot = c.hot / 57.29578f + 0.0001f;
    Props(l)->m_FallOff = c.fall / 57.29578f + 0.0001f;
    EXPECT_EQ(Bake(m), (std::vector<int>{c.red}));
  }
}

TEST_F(Baking, AmbientLights) {
  VKModel *m = Model(Mesh({{V(0, 0, 0), V(0, -1, 0)}, {V(2, 0, 0), V(0, 1, 0)}, {V(5, 0, 0), V(0, 1, 0)}}));
  VKLight *l = Light(V(0, 0.5f, 0), VK_LIGHT_AMBIENT);
  EXPECT_EQ(Bake(m), (std::vector<int>{128, 128, 128})) << "no range: everywhere, whatever the normal";
  Props(l)->m_StartRange = 1.0f;
  Props(l)->m_EndRange = 4.0f;
  // Within the start range full, then (4 - d) / 3, nothing from 4 on.
  std::vector<int> red = Bake(m);
  EXPECT_EQ(red[0], 128);
  EXPECT_EQ(red[1], 82);  // d = sqrt(4.25): (4 - 2.0616) / 3 x 128.01
  EXPECT_EQ(red[2], 0);
}

TEST_F(Baking, DirectionalLights) {
  // The second normal is at right angles to the light's direction, so its share is 0 wherever the
  // light stands.
  VKModel *m = Model(Mesh({kUp, {V(1, 0, 0), V(1, 0, 0)}}));
  VKLight *l = Light(V(0, 2, 0), VK_LIGHT_DIRECTIONAL);
  EXPECT_EQ(Bake(m), (std::vector<int>{128, 0}));
  // For this type the range is measured along the light's axis: t is 2 from the light's height
  // down to the vertex.
  Props(l)->m_StartRange = 1.0f;
  Props(l)->m_EndRange = 3.0f;
  EXPECT_EQ(Bake(m), (std::vector<int>{64, 0})) << "t = 2: (3 - 2) / 2";
  Props(l)->m_EndRange = 2.0f;
  EXPECT_EQ(Bake(m), (std::vector<int>{0, 0})) << "t not below the end range";
}

TEST_F(Baking, OnlyTheLightsThatAddAreMarkedUsed) {
  VKModel *m = Model(Mesh({kUp}));
  VKLight *lit = Light(V(0, 1, 0), VK_LIGHT_POINT);
  VKLight *below = Light(V(0, -1, 0), VK_LIGHT_POINT);
  // Set beforehand, so that a false afterwards shows the bake clearing it.
  below->m_bUsedLight = 1;
  Bake(m);
  EXPECT_TRUE(lit->m_bUsedLight);
  EXPECT_FALSE(below->m_bUsedLight);
}

TEST_F(Baking, TheStaticGroupSelectsTheLights) {
  VKModel *m = Model(Mesh({kUp}));
  VKLight *l = Light(V(0, 1, 0), VK_LIGHT_POINT);
  Props(l)->m_Group = 2;
  // The vertex is still baked, to black: the list has an entry though no light was selected.
  EXPECT_EQ(Bake(m), (std::vector<int>{0}));
  m->m_StaticLights = 3;
  EXPECT_EQ(Bake(m), (std::vector<int>{128}));
}

TEST_F(Baking, BlockingModelsCastShadows) {
  // The first vertex is straight below the light. The line to the second crosses height 1 at x =
  // 1.75, outside the square, which ends at 1.
  VKModel *m = Model(Mesh({{V(0.5f, 0, 0.5f), V(0, 1, 0)}, {V(3, 0, 0.5f), V(0, 1, 0)}}));
  m->m_RenderSetting = VKRS_DEFAULT | VKRS_SHADOWS;
  Light(V(0.5f, 2, 0.5f), VK_LIGHT_POINT);
  VKModel *b = Blocker(1);
  std::vector<int> red = Bake(m);
  EXPECT_EQ(red[0], 0) << "the square lies between";
  EXPECT_GT(red[1], 0);
  // A shadow needs both flags, VKRS_BLOCKLIGHT on the blocker and VKRS_SHADOWS on the model baked;
  // each is taken away in turn.
  b->m_RenderSetting = VKRS_DEFAULT;
  EXPECT_GT(Bake(m)[0], 0) << "not a blocking model";
  b->m_RenderSetting = VKRS_DEFAULT | VKRS_BLOCKLIGHT;
  m->m_RenderSetting = VKRS_DEFAULT;
  EXPECT_GT(Bake(m)[0], 0) << "shadows off";
}

TEST_F(Baking, DirectionalShadowsComeFromStraightAlongTheLight) {
  VKModel *m = Model(Mesh({{V(0.5f, 0, 0.5f), V(0, 1, 0)}, {V(3, 0, 0.5f), V(0, 1, 0)}}));
  m->m_RenderSetting = VKRS_DEFAULT | VKRS_SHADOWS;
  // A line from the first vertex to this position would cross height 1 at (5.25, 5.25) and miss
  // the square, so a dark vertex proves that the ray follows the light's direction instead.
  Light(V(10, 2, 10), VK_LIGHT_DIRECTIONAL);
  Blocker(1);
  std::vector<int> red = Bake(m);
  EXPECT_EQ(red[0], 0);
  EXPECT_EQ(red[1], 128);
}

TEST_F(Baking, ShadowSegments) {
  VKBrick *group = Add(new VKBrick);
  // The blocker hangs below a group, so the search from the root has to descend to find it.
  VKModel *b = Blocker(1, group);
  struct Case {
    const char *what;
    VKVect from, to;
    int hit;
  } cases[] = {
      {"through the square", V(0.3f, 2, 0.4f), V(0.3f, 0, 0.4f), 1},
      {"from below", V(0.2f, 0, 0.7f), V(0.2f, 2, 0.7f), 1},
      {"beside it", V(1.5f, 2, 0.5f), V(1.5f, 0, 0.5f), 0},
      {"stopping on it: the last thousandth is left out", V(0.5f, 2, 0.5f), V(0.5f, 1, 0.5f), 0},
      {"parallel to it", V(0, 1, 0.5f), V(1, 1, 0.5f), 0},
  };
  // In the stopping case the tested part ends at about y = 1.001, just short of the square at 1.
  for (const Case &c : cases) EXPECT_EQ(VKCastShadow(Root(), c.from, c.to), c.hit) << c.what;
  EXPECT_EQ(VKCastShadow(nullptr, V(0, 0, 0), V(1, 1, 1)), 0);
  // Triangles hidden by the visibility map block nothing.
  VKMesh *mesh = b->GetMesh();
  // One byte for each of the square's two triangles, where 0 hides it.
  mesh->SetVisMap(new unsigned char[2]{0, 0});
  EXPECT_EQ(VKCastShadow(Root(), V(0.5f, 2, 0.5f), V(0.5f, 0, 0.5f)), 0);
  mesh->SetVisMap(new unsigned char[2]{0, 1});
  EXPECT_EQ(VKCastShadow(Root(), V(0.2f, 2, 0.2f), V(0.2f, 0, 0.2f)), 0) << "the first triangle is hidden";
  EXPECT_EQ(VKCastShadow(Root(), V(0.8f, 2, 0.8f), V(0.8f, 0, 0.8f)), 1) << "the second still blocks";
}

TEST_F(Baking, TheWholeWorldIsBaked) {
  VKModel *a = Model(Mesh({kUp}));
  // This model sits under another brick, so the walk must reach nested models too.
  VKModel *b = Model(Mesh({kUp}), Add(new VKBrick));
  Light(V(0, 1, 0), VK_LIGHT_POINT);
  VKGenerateSVLights();
  EXPECT_EQ(a->GetModelProps()->m_StaticColors.GetCount(), 1);
  EXPECT_EQ(b->GetModelProps()->m_StaticColors.GetCount(), 1);
  EXPECT_EQ(b->GetModelProps()->m_StaticColors[0].r, 128);
}

}  // namespace svlight_test
}  // namespace
