// The collision faces of meshes made by the level description language:
// every triangle can be read back from the strips in its own order and
// winding, and a sphere swept into a wall built by vkbuild's compiler hits
// it through the wall's faces primitive. The collision form that vkbuild
// makes of a mesh ("regions") is a box tree the engine loads and walks: a
// regions primitive of the level stops the same ball at the same time.
// The game's line query, probing down, finds a floor of regions where its
// faces are.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>

#include "VK/colitest.h"
#include "VK/vectest.h"
#include "VK/vkmesh.h"
#include "VK/vkpairs.h"
#include "VK/vkprim.h"
#include "VK/vkregions.h"
#include "tools/enginelevel.h"
#include "tools/lib/meshgen.h"

namespace {
namespace meshfaces_test {

namespace {

const char kMeshes[] =
    "level faces\n"
    "mesh wall box size 8 8 0.5\n"
    "mesh ground terrain size 20 10 cells 8 4 height 2 seed 5\n"
    "mesh stone rock radius 2 detail 3 seed 7\n"
    "regions wall_solid wall\n"
    "regions ground_solid ground\n"
    "regions stone_solid stone\n"
    "world VKWorld 1\n"
    "  flags 0x12\n"
    "  child VKModel 2\n    prop VKModel.m_3dModelID resource GMDL \"wall\" \"\"\n  end\n"
    "  child VKModel 3\n    prop VKModel.m_3dModelID resource GMDL \"ground\" \"\"\n"
    "    prim VKPrimRegions\n      prop VKPrimRegions.regions resource MREG \"ground_solid\" \"\"\n    end\n"
    "  end\n"
    "  child VKModel 4\n    prop VKModel.m_3dModelID resource GMDL \"stone\" \"\"\n"
    "    prim VKPrimRegions\n      prop VKPrimRegions.regions resource MREG \"stone_solid\" \"\"\n    end\n"
    "  end\n"
    "  child VKModel 5\n    prop VKModel.m_3dModelID resource GMDL \"wall\" \"\"\n"
    "    prim VKPrimRegions\n      prop VKPrimRegions.regions resource MREG \"wall_solid\" \"\"\n    end\n"
    "  end\n"
    "end\n";

class MeshFaces : public EngineLevel {};

// The triangle as its smallest vertex first, keeping the winding.
std::array<int32_t, 3> Rotated(int32_t a, int32_t b, int32_t c) {
  if (b < a && b < c) return {b, c, a};
  if (c < a && c < b) return {c, a, b};
  return {a, b, c};
}

}  // namespace

TEST_F(MeshFaces, EveryTriangleComesBackFromTheStrips) {
  ASSERT_EQ(Load(kMeshes), 1);
  const std::pair<const char *, tools::GenMesh> made[] = {
      {"wall", tools::BoxMesh(8, 8, 0.5f)},
      {"ground", tools::TerrainMesh(20, 10, 8, 4, 1, [](float, float) { return 0.0f; })},
      {"stone", tools::RockMesh(2, 3, 7)},
  };
  for (const auto &[name, gen] : made) {
    SCOPED_TRACE(name);
    VKMesh *mesh = Res<VKMesh>("GMDL", name);
    ASSERT_NE(mesh, nullptr);
    ASSERT_NE(mesh->m_pStrip, nullptr);
    ASSERT_EQ(mesh->GetNumTri(), (int32_t)gen.tri.size());
    for (int32_t i = 0; i < mesh->GetNumTri(); i++) {
      int a, b, c;
      mesh->GetTriVertices(i, a, b, c);
      const auto &t = gen.tri[(size_t)i];
      EXPECT_EQ(Rotated(a, b, c), Rotated(t[0], t[1], t[2])) << i;
    }
  }
}

// A ball moving along z through the wall (its faces at z = +-0.25) is
// stopped by the faces of the wall's mesh; one passing beside it is not.
TEST_F(MeshFaces, ABallHitsAWallBuiltByTheTools) {
  ASSERT_EQ(Load(kMeshes), 1);
  VKMesh *wall = Res<VKMesh>("GMDL", "wall");
  ASSERT_NE(wall, nullptr);
  VKPrimFaces faces;
  faces.InitPrim2(wall);
  ASSERT_EQ(faces.GetMesh(), wall);
  for (float x : {0.0f, 10.0f}) {
    SCOPED_TRACE(x);
    PrimPtr from = Sph(x, 1, -5, 0.5f), to = Sph(x, 1, 5, 0.5f);
    VKColiInfo info = Fresh(VKCOLI_ALL);  // the earliest of all faces met
    info.triangle_num = -1;
    VKCP_ModelfacesXSphere(&faces, from.get(), to.get(), &info);
    if (x == 0.0f) {
      EXPECT_TRUE(info.flags & VKCOLI_RECORDED);
      // Contact when the ball's front reaches z = -0.25: 4.25 of 10 units.
      EXPECT_NEAR(info.time, 0.425f, 0.01f);
      EXPECT_GE(info.triangle_num, 0);
    } else {
      EXPECT_FALSE(info.flags & VKCOLI_RECORDED);
    }
  }
}

// Each tree covers its mesh: every triangle once, each node's box around
// the triangles of its run (the left child holding the engine's share),
// built in full.
TEST_F(MeshFaces, TheCollisionFormIsABoxTreeOfTheMesh) {
  ASSERT_EQ(Load(kMeshes), 1);
  for (const char *name : {"wall", "ground", "stone"}) {
    SCOPED_TRACE(name);
    VKMesh *mesh = Res<VKMesh>("GMDL", name);
    VKMeshRegions *mr = Res<VKMeshRegions>("MREG", (std::string(name) + "_solid").c_str());
    ASSERT_NE(mesh, nullptr);
    ASSERT_NE(mr, nullptr);
    ASSERT_EQ(mr->GetMesh(), mesh);
    const int32_t n = mesh->GetNumTri();
    ASSERT_EQ(mr->m_triang_num, n);
    ASSERT_EQ(mr->m_region_num, 2 * n - 1);
    EXPECT_EQ(mr->m_perfection, 1.0f);
    std::vector<int32_t> order(mr->m_trivect, mr->m_trivect + n);
    std::sort(order.begin(), order.end());
    for (int32_t i = 0; i < n; i++) ASSERT_EQ(order[(size_t)i], i);
    // Walk the tree as the engine does, checking each node's box.
    std::vector<std::array<int32_t, 3>> stack = {{0, 0, n}};
    while (!stack.empty()) {
      auto [node, first, count] = stack.back();
      stack.pop_back();
      if (node >= mr->m_region_num) continue;
      const VKBox &b = mr->m_regions[node];
      for (int32_t k = first; k < first + count; k++) {
        int v[3];
        mesh->GetTriVertices(mr->m_trivect[k], v[0], v[1], v[2]);
        for (int c : v) {
          const VKVect *p = mesh->GetVertPos(c);
          ASSERT_TRUE(p->x >= b.minx && p->x <= b.maxx && p->y >= b.miny && p->y <= b.maxy && p->z >= b.minz &&
                      p->z <= b.maxz)
              << "node " << node;
        }
      }
      if (count < 2) continue;
      int32_t left = VKMeshRegions::LeftNum(count);
      stack.push_back({2 * node + 1, first, left});
      stack.push_back({2 * node + 2, first + left, count - left});
    }
  }
}

// The wall's regions primitive, as the level gives it to its model, stops
// the ball where the wall's faces do; a ball passing beside it goes on.
TEST_F(MeshFaces, TheRegionsOfAWallStopABallWhereItsFacesDo) {
  ASSERT_EQ(Load(kMeshes), 1);
  VKBrickProps *t = Template<VKBrickProps>(5);
  ASSERT_NE(t, nullptr);
  VKPrimRegions *regions = VKPrimAs(t->GetFirstPrim(), VKPrimRegionsFactoryInstance);
  ASSERT_NE(regions, nullptr);
  ASSERT_NE(regions->GetRegions(), nullptr);
  ASSERT_EQ(regions->GetMesh(), Res<VKMesh>("GMDL", "wall"));
  for (float x : {0.0f, 10.0f}) {
    SCOPED_TRACE(x);
    PrimPtr from = Sph(x, 1, -5, 0.5f), to = Sph(x, 1, 5, 0.5f);
    VKColiInfo info = Fresh(VKCOLI_ALL);
    VKCP_ModelregsXSphere(regions, from.get(), to.get(), &info);
    if (x == 0.0f) {
      EXPECT_TRUE(info.flags & VKCOLI_RECORDED);
      EXPECT_NEAR(info.time, 0.425f, 0.01f);
    } else {
      EXPECT_FALSE(info.flags & VKCOLI_RECORDED);
    }
  }
}

// A lake floor (a bowl) solid through the regions vkbuild makes of it,
// placed 42 down and off the origin, as the game's line query sees it when
// a creature feels for the ground: a short probe straight down to just
// under the floor finds the floor's brick where the floor's faces are, one
// that stops just above it finds nothing.
TEST_F(MeshFaces, AProbeDownFindsTheRegionsFloorWhereItsFacesAre) {
  const char kFloor[] =
      "level floor\n"
      "mesh bed terrain size 40 40 cells 8 8 height 0.4 seed 3 bowl 12\n"
      "regions bed_solid bed\n"
      "world VKWorld 1\n"
      "  flags 0x12\n"
      "  child VKModel 2\n    flags 0x12\n    prop VKBrick.mtx at 3 -42 -5 0 0 0\n"
      "    prop VKModel.m_3dModelID resource GMDL \"bed\" \"\"\n"
      "    prim VKPrimRegions\n      prop VKPrim.m_SensorGroup int 1\n"
      "      prop VKPrimRegions.regions resource MREG \"bed_solid\" \"\"\n    end\n"
      "  end\n"
      "end\n";
  ASSERT_EQ(Load(kFloor), 1);
  game->Start();
  VKPrim::AddDefaultPrimChecks();
  VKBrick *floor = dynamic_cast<VKBrick *>(VKBase::GetObj(2));
  ASSERT_NE(floor, nullptr);
  VKPrimFaces faces;
  faces.InitPrim2(Res<VKMesh>("GMDL", "bed"));
  const VKColiInfo *ci = game->GetLastColiInfo();
  int probes = 0;
  for (float lx = -17.7f; lx < 18; lx += 4.3f)
    for (float lz = -17.9f; lz < 18; lz += 3.1f) {
      const float x = lx + 3, z = lz - 5;
      SCOPED_TRACE(testing::Message() << x << " " << z);
      // The floor's height under (x, z) from its faces, in its own frame.
      PrimPtr down = Sec(V(lx, 50, lz), V(lx, -50, lz));
      VKColiInfo info = Fresh(VKCOLI_ALL);
      VKCP_ModelfacesXPointSection(&faces, nullptr, down.get(), &info);
      ASSERT_TRUE(info.flags & VKCOLI_RECORDED);
      const float h = info.sensor.cpos.y - 42;
      EXPECT_EQ(game->CheckLineAttacking(V(x, h + 10, z), V(x, h - 0.25f, z), 1, nullptr, VKCOLI_SEARCH, 14), 1);
      EXPECT_EQ(ci->sensor.brick, floor);
      EXPECT_NEAR(ci->sensor.cpos.y, h, 0.001f);
      EXPECT_EQ(game->CheckLineAttacking(V(x, h + 10, z), V(x, h + 0.25f, z), 1, nullptr, VKCOLI_SEARCH, 14), 0);
      probes++;
    }
  EXPECT_EQ(probes, 9 * 12);
}

// The ground that vkbuild makes faces up for the engine: a line straight
// down a grid line or through a grid point, where two or more triangles
// meet, finds the ground (the faces walk, and the game's line query through
// the regions), its normal pointing up.
TEST_F(MeshFaces, ALineDownAGridLineOfTheGroundMeetsIt) {
  const char kGround[] =
      "level ground\n"
      "mesh bed terrain size 40 20 cells 8 4 height 3 seed 9\n"
      "regions bed_solid bed\n"
      "world VKWorld 1\n"
      "  flags 0x12\n"
      "  child VKModel 2\n    flags 0x12\n"
      "    prop VKModel.m_3dModelID resource GMDL \"bed\" \"\"\n"
      "    prim VKPrimRegions\n      prop VKPrim.m_SensorGroup int 1\n"
      "      prop VKPrimRegions.regions resource MREG \"bed_solid\" \"\"\n    end\n"
      "  end\n"
      "end\n";
  ASSERT_EQ(Load(kGround), 1);
  game->Start();
  VKPrim::AddDefaultPrimChecks();
  VKBrick *ground = dynamic_cast<VKBrick *>(VKBase::GetObj(2));
  ASSERT_NE(ground, nullptr);
  VKPrimFaces faces;
  faces.InitPrim2(Res<VKMesh>("GMDL", "bed"));
  const VKColiInfo *ci = game->GetLastColiInfo();
  int probes = 0;
  // Grid points every 5 in x and z, and the middles of the grid lines
  // between them (x = -20 .. 20, z = -10 .. 10; the outer rim left out).
  for (float x = -17.5f; x <= 17.5f; x += 2.5f)
    for (float z = -7.5f; z <= 7.5f; z += 2.5f) {
      SCOPED_TRACE(testing::Message() << x << " " << z);
      PrimPtr down = Sec(V(x, 50, z), V(x, -50, z));
      VKColiInfo info = Fresh(VKCOLI_ALL);
      VKCP_ModelfacesXPointSection(&faces, nullptr, down.get(), &info);
      ASSERT_TRUE(info.flags & VKCOLI_RECORDED);
      EXPECT_GT(info.sensor.cnorm.y, 0.5f);
      const float h = info.sensor.cpos.y;
      EXPECT_EQ(game->CheckLineAttacking(V(x, h + 10, z), V(x, h - 0.25f, z), 1, nullptr, VKCOLI_SEARCH, 14), 1);
      EXPECT_EQ(ci->sensor.brick, ground);
      EXPECT_NEAR(ci->sensor.cpos.y, h, 0.001f);
      probes++;
    }
  EXPECT_EQ(probes, 15 * 7);
}

}  // namespace meshfaces_test
}  // namespace
