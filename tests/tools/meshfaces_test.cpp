// The collision faces of meshes made by the level description language:
// every triangle can be read back from the strips in its own order and
// winding, and a sphere swept into a wall built by vkbuild's compiler hits
// it through the wall's faces primitive.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>

#include "VK/colitest.h"
#include "VK/vectest.h"
#include "VK/vkmesh.h"
#include "VK/vkpairs.h"
#include "VK/vkprim.h"
#include "tools/enginelevel.h"
#include "tools/lib/meshgen.h"

namespace {

const char kMeshes[] =
    "level faces\n"
    "mesh wall box size 8 8 0.5\n"
    "mesh ground terrain size 20 10 cells 8 4 height 2 seed 5\n"
    "mesh stone rock radius 2 detail 3 seed 7\n"
    "world VKWorld 1\n"
    "  flags 0x12\n"
    "  child VKModel 2\n    prop VKModel.m_3dModelID resource GMDL \"wall\" \"\"\n  end\n"
    "  child VKModel 3\n    prop VKModel.m_3dModelID resource GMDL \"ground\" \"\"\n  end\n"
    "  child VKModel 4\n    prop VKModel.m_3dModelID resource GMDL \"stone\" \"\"\n  end\n"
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
