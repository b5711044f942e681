// Mesh regions: the splitting rule, the tree built from a mesh, and the
// stored form.
#include <gtest/gtest.h>

#include <vector>

#include "VK/colitest.h"
#include "VK/vkregions.h"
#include "support/debug_exit.h"
#include "tools/lib/regionswriter.h"

namespace {
namespace regions_test {

namespace {

// Checks how a mesh's triangles are grouped into a binary tree of bounding boxes, and how such a
// tree is read back from a stored record. Build sets the shared VKPrimRegions::sperfect, loads a
// mesh made of loose triangles and has CreateRegions build the tree; the tests then compare the
// node boxes in m_regions and the triangle order in m_trivect. The setting must be in place before
// the build, and it keeps its value until something sets it again. The stored-form tests write an
// MREG record and load it as a resource instead of building from triangles.
class Regions : public Coli {
 protected:
  // The mesh of a body under the name given or a numbered one.
  VKMesh *Mesh(const MeshBody &body, const std::string &name = "") {
    // The number runs on across calls and tests, so no two unnamed meshes get the same generated
    // name.
    static int n = 0;
    return Res<VKMesh>(LoadMesh(name.empty() ? "mesh" + std::to_string(n++) : name, body));
  }
  VKMeshRegions *Build(const MeshBody &body, float perfection = 1.0f) {
    VKPrimRegions::sperfect = perfection;
    VKMesh *mesh = Mesh(body);
    // A mesh that failed to load must give null here: CreateRegions(nullptr, nullptr) returns an
    // empty but non-null tree, which would pass the callers' ASSERT_NE.
    return mesh ? VKMeshRegions::CreateRegions(mesh, nullptr) : nullptr;
  }
};

// Small triangles whose centres lie at x = 0.1, 1.1, 2.1, ...: the longest
// side of every run is x.
MeshBody Row(int n) {
  std::vector<Corners> tris;
  for (int i = 0; i < n; i++) {
    float x = (float)i;
    tris.push_back({{{x, 0, 0}, {x + 0.3f, 0, 0}, {x, 0, 0.3f}}});
  }
  return Soup(tris);
}

void ExpectBox(const VKBox &b, float x0, float y0, float z0, float x1, float y1, float z1) {
  EXPECT_FLOAT_EQ(b.minx, x0);
  EXPECT_FLOAT_EQ(b.miny, y0);
  EXPECT_FLOAT_EQ(b.minz, z0);
  EXPECT_FLOAT_EQ(b.maxx, x1);
  EXPECT_FLOAT_EQ(b.maxy, y1);
  EXPECT_FLOAT_EQ(b.maxz, z1);
}

std::vector<int32_t> Order(const VKMeshRegions *mr) { return {mr->m_trivect, mr->m_trivect + mr->m_triang_num}; }

}  // namespace

// The shares fit a complete binary tree stored level by level, with the children of node i at 2i+1
// and 2i+2. Six triangles make 11 nodes with leaves 5 to 10; node 1 reaches leaves 7 to 10, hence
// 4, and node 2 keeps 5 and 6.
TEST(RegionsSplit, TheLeftChildsShare) {
  struct Case {
    int32_t n, left;
  } cases[] = {{1, 0}, {2, 1}, {3, 2}, {4, 2}, {5, 3}, {6, 4}, {7, 4}, {8, 4}, {12, 8}, {16, 8}, {100, 64}};
  for (const Case &c : cases) EXPECT_EQ(VKMeshRegions::LeftNum(c.n), c.left) << c.n;
}

TEST_F(Regions, OneTriangleGivesOneRegion) {
  VKMeshRegions *mr = Build(Row(1));
  ASSERT_NE(mr, nullptr);
  EXPECT_EQ(mr->m_region_num, 1);
  EXPECT_EQ(mr->m_triang_num, 1);
  EXPECT_EQ(Order(mr), std::vector<int32_t>{0});
  ExpectBox(mr->m_regions[0], 0, 0, 0, 0.3f, 0, 0.3f);
  EXPECT_EQ(mr->m_perfection, 1.0f);
}

TEST_F(Regions, AFullTreeSplitsByDescendingCentres) {
  VKMeshRegions *mr = Build(Row(5));
  ASSERT_NE(mr, nullptr);
  EXPECT_EQ(mr->m_region_num, 9);
  // LeftNum(5) is 3, so node 1 takes the three largest centres, triangles 4, 3 and 2. LeftNum(3)
  // is 2, so node 3 takes 4 and 3, leaving triangle 2 as leaf 4.
  EXPECT_EQ(Order(mr), (std::vector<int32_t>{4, 3, 2, 1, 0}));
  ExpectBox(mr->m_regions[0], 0, 0, 0, 4.3f, 0, 0.3f);
  ExpectBox(mr->m_regions[1], 2, 0, 0, 4.3f, 0, 0.3f);  // three triangles
  ExpectBox(mr->m_regions[2], 0, 0, 0, 1.3f, 0, 0.3f);  // two
  // The leaves are the nodes 4 .. 8, one triangle each.
  ExpectBox(mr->m_regions[4], 2, 0, 0, 2.3f, 0, 0.3f);
  ExpectBox(mr->m_regions[7], 4, 0, 0, 4.3f, 0, 0.3f);
  ExpectBox(mr->m_regions[8], 3, 0, 0, 3.3f, 0, 0.3f);
}

// The node count stays between 1 and 2n-1 and is odd, since a node has two children or none. Five
// triangles give 9 nodes at 3.0 just as at 1.0, yet m_perfection keeps the value asked for, even
// -1.
TEST_F(Regions, ThePerfectionCutsTheTree) {
  struct Case {
    int n;
    float perfection;
    int32_t regions;
  } cases[] = {{100, 0.25f, 49}, {5, 0.0f, 1}, {5, 0.5f, 3}, {5, 3.0f, 9}, {4, -1.0f, 1}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.n);
    VKMeshRegions *mr = Build(Row(c.n), c.perfection);
    ASSERT_NE(mr, nullptr);
    EXPECT_EQ(mr->m_region_num, c.regions);
    EXPECT_EQ(mr->m_triang_num, c.n);
    EXPECT_EQ(mr->m_perfection, c.perfection);
  }
  // With one node the root box holds the whole mesh.
  VKMeshRegions *one = Build(Row(5), 0.0f);
  ExpectBox(one->m_regions[0], 0, 0, 0, 4.3f, 0, 0.3f);
}

TEST_F(Regions, EqualCentresKeepTheOrderTheExchangesLeave) {
  // Centres on x: 1, 1, 2. Moving the largest to the front exchanges the
  // first and the third, which puts the second before the first. The two in
  // front are then ordered along z.
  VKMeshRegions *mr = Build(Soup({{{{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}},
                                  {{{1, 0, 1}, {1, 0, 0}, {1, 0, 0.5f}}},
                                  {{{2, 0, 0}, {2, 0, 0.2f}, {2, 0, 0.1f}}}}));
  ASSERT_NE(mr, nullptr);
  // After the first exchange the order is 2, 1, 0. The front pair has z centres 0.1 and 0.5, so
  // descending z swaps it to 1, 2. A stable sort would have left 0 ahead of 1 in the first step.
  EXPECT_EQ(Order(mr), (std::vector<int32_t>{1, 2, 0}));
}

TEST_F(Regions, VertexBoxesReplaceThePositions) {
  VKMesh *mesh = Mesh(Row(1));
  // One box for each of the triangle's three corners. The root is their union: miny -3 comes from
  // the third box and the other five limits from the first.
  std::vector<VKBox> boxes = {{-1, -1, -1, 1, 1, 1}, {0, 0, 0, 0.5f, 0.5f, 0.5f}, {0, -3, 0, 0, 0, 0}};
  VKMeshRegions *mr = VKMeshRegions::CreateRegions(mesh, boxes.data());
  ASSERT_NE(mr, nullptr);
  ExpectBox(mr->m_regions[0], -1, -3, -1, 1, 1, 1);
}

TEST_F(Regions, ATreeIsACachedResourceHoldingItsMesh) {
  VKMesh *mesh = Mesh(Row(2));
  VKCacheID keep;  // the mesh outlives the tree
  keep.Change(mesh->GetCacheID());
  // Read after keep has taken hold of the mesh, so the tree's own reference is the only difference
  // measured below.
  int32_t before = mesh->GetRefCount();
  VKMeshRegions *mr = VKMeshRegions::CreateRegions(mesh, nullptr);
  ASSERT_NE(mr, nullptr);
  EXPECT_EQ(vkCache->GetRes(mr->GetCacheID()), mr);
  EXPECT_EQ(mr->GetClassId(), VKChunkTag("MREG"));
  EXPECT_EQ(mr->GetMesh(), mesh);
  EXPECT_EQ(mesh->GetRefCount(), before + 1);
  EXPECT_STREQ(mr->GetPath("x"), "");
  vkCache->RemoveEntry(mr->GetCacheID());
  EXPECT_EQ(mesh->GetRefCount(), before);
}

TEST_F(Regions, RebuildingAndFreeing) {
  VKMeshRegions *mr = Build(Row(4));
  ASSERT_NE(mr, nullptr);
  mr->FreeRegions();
  EXPECT_EQ(mr->m_region_num, 0);
  EXPECT_EQ(mr->m_triang_num, 0);
  EXPECT_EQ(mr->m_regions, nullptr);
  EXPECT_EQ(mr->m_trivect, nullptr);
  EXPECT_EQ(mr->m_perfection, 0.0f);
  VKPrimRegions::sperfect = 0.5f;
  // FreeRegions left the mesh attached, so the tree can be rebuilt. It uses the current sperfect:
  // four triangles give 3 nodes at 0.5 instead of the full 7.
  mr->UpdateRegions();
  EXPECT_EQ(mr->m_region_num, 3);
  // Without a mesh nothing is built.
  VKMeshRegions empty;
  empty.GenerateRegions();
  empty.UpdateRegions();
  EXPECT_EQ(empty.m_region_num, 0);
  VKMeshRegions *none = VKMeshRegions::CreateRegions(nullptr, nullptr);
  // The pointer alone does not tell whether a tree was built; m_regions or m_region_num does.
  ASSERT_NE(none, nullptr);
  EXPECT_EQ(none->m_regions, nullptr);
  // A mesh without triangles neither.
  MeshBody flat;
  flat.vertices({{0, 0, 0}});
  VKMeshRegions *bare = VKMeshRegions::CreateRegions(Mesh(flat), nullptr);
  ASSERT_NE(bare, nullptr);
  EXPECT_EQ(bare->m_region_num, 0);
}

// --- the stored form ---------------------------------------------------------------

namespace {

int32_t LoadRegions(const RegionsBody &body) {
  return LoadResource("MREG", "tree", [&](ChunkWriter &w) { WriteRegions(w, body); });
}

}  // namespace

TEST_F(Regions, AStoredTreeLoads) {
  // Loaded first, so that the record's reference to "stored" can be resolved.
  Mesh(Row(2), "stored");
  RegionsBody body;
  body.mesh = {"GMDL", "stored", ""};
  body.unknownChunk = true;
  // These boxes do not match the triangles of Row(2), so finding them unchanged shows that loading
  // takes the stored tree and does not rebuild it.
  body.boxes = {{0, 0, 0, 1, 1, 1}, {2, 2, 2, 3, 3, 3}, {-1, -2, -3, 4, 5, 6}};
  body.perfection = 0.75f;
  body.order = {1, 0};
  auto *mr = Res<VKMeshRegions>(LoadRegions(body));
  ASSERT_NE(mr, nullptr);
  EXPECT_NE(mr->GetMesh(), nullptr);
  EXPECT_EQ(mr->m_region_num, 3);
  ExpectBox(mr->m_regions[2], -1, -2, -3, 4, 5, 6);
  EXPECT_EQ(mr->m_perfection, 0.75f);
  EXPECT_EQ(Order(mr), (std::vector<int32_t>{1, 0}));
}

TEST_F(Regions, ARecordWithoutATreeLoadsEmpty) {
  struct Case {
    const char *name;
    RegionsBody (*body)();
  } cases[] = {
      {"first word 0",
       [] {
         RegionsBody b;
         // The zero wins over the box that follows it: no region is loaded.
         b.withTree = 0;
         b.boxes = {{0, 0, 0, 1, 1, 1}};
         return b;
       }},
      {"first word positive, then no chunks",
       [] {
         RegionsBody b;
         b.withTree = 5;
         return b;
       }},
      {"counts of 0 and below",
       [] {
         RegionsBody b;
         b.boxes = std::vector<std::array<float, 6>>{};
         b.order = std::vector<int32_t>{};
         b.orderCount = -4;
         return b;
       }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    auto *mr = Res<VKMeshRegions>(LoadRegions(c.body()));
    ASSERT_NE(mr, nullptr);
    EXPECT_EQ(mr->m_region_num, 0);
    EXPECT_EQ(mr->m_triang_num, 0);
    EXPECT_EQ(mr->m_regions, nullptr);
    EXPECT_EQ(mr->m_trivect, nullptr);
    EXPECT_EQ(mr->GetMesh(), nullptr);
  }
}

TEST_F(Regions, CountsBeyondTheRecordAreFatal) {
  RegionsBody boxes;
  boxes.boxes = {{0, 0, 0, 1, 1, 1}};
  // At six floats, or 24 bytes, a box, this count stands for 24,000,000,000 bytes, more than 32
  // bits hold, so a size computed in 32 bits would wrap.
  boxes.boxCount = 1000000000;
  EXPECT_DEBUG_EXIT(LoadRegions(boxes), 1, "Load error: Bad mesh regions.");
  RegionsBody order;
  order.order = {0, 1};
  // One more than the two entries written, the smallest excess that must be refused.
  order.orderCount = 3;
  EXPECT_DEBUG_EXIT(LoadRegions(order), 1, "Load error: Bad mesh regions.");
}

}  // namespace regions_test
}  // namespace
