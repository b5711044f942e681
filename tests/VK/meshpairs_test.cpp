// The pair tests of the mesh primitives: the faces walk, the region-tree
// walks, what a hit reports of its triangle, and a mesh primitive on a
// brick through the swept test of two lists.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "VK/colitest.h"
#include "VK/vectest.h"
#include "VK/vkmesh.h"
#include "VK/vkpairs.h"
#include "VK/vkregions.h"
#include "tools/lib/regionswriter.h"

namespace {
namespace meshpairs_test {

namespace {

// Two floors: triangle 0 at y = 0 over z 1 .. 3, triangle 1 at y = 1 over
// z 0 .. 2; the tree puts triangle 0 (the larger centre on z) on the left.
std::vector<Corners> TwoFloors() {
  return {{{{0, 0, 1}, {1, 0, 1}, {0, 0, 3}}}, {{{0, 1, 0}, {1, 1, 0}, {0, 1, 2}}}};
}

class MeshPairs : public Coli {
 protected:
  void SetUp() override {
    Coli::SetUp();
    MaterialBody stone;
    stone.coliType = 5;
    LoadMaterial("stone", stone);
  }
  // The mesh of a body, with the material "stone" in slot 0, under the
  // name given or a numbered one.
  VKMesh *Mesh(MeshBody body, const std::string &name = "") {
    static int n = 0;
    body.mats = std::vector<GfxRef>{{"GMAT", "stone", ""}};
    return Res<VKMesh>(LoadMesh(name.empty() ? "mesh" + std::to_string(n++) : name, body));
  }
  std::shared_ptr<VKPrimFaces> Faces(VKMesh *mesh) {
    auto f = std::make_shared<VKPrimFaces>();
    if (mesh) f->mesh.m_ID.Change(mesh->GetCacheID());
    return f;
  }
  std::shared_ptr<VKPrimRegions> Regs(VKMesh *mesh, float perfection = 1.0f) {
    auto r = std::make_shared<VKPrimRegions>();
    VKPrimRegions::sperfect = perfection;
    r->InitPrim2(mesh);
    return r;
  }
};

// The point falling through both floors at x 0.2, z 1.2: floor 1 at t = 1/3,
// floor 0 at t = 2/3.
PrimPtr FallFrom() { return Pt(0.2f, 2, 1.2f); }
PrimPtr FallTo() { return Pt(0.2f, -1, 1.2f); }

struct Walked {
  int32_t flags;
  float time;
  int32_t triangle;
};

Walked Sweep(VKPrimCheckFunc *test, VKPrim *frame, VKPrim *old, VKPrim *cur, int32_t flags = 0) {
  VKColiInfo info = Fresh(flags);
  info.triangle_num = -1;
  test(frame, old, cur, &info);
  return Walked{info.flags, info.time, info.triangle_num};
}

}  // namespace

TEST_F(MeshPairs, KeepSearchingDecidesHowFarEachWalkGoes) {
  VKMesh *mesh = Mesh(Soup(TwoFloors()));
  ASSERT_NE(mesh, nullptr);
  auto faces = Faces(mesh);
  auto tree = Regs(mesh);     // floor 0 left, floor 1 right
  auto leaf = Regs(mesh, 0);  // one leaf with both floors
  ASSERT_EQ(tree->GetRegions()->m_region_num, 3);
  PrimPtr from = FallFrom(), to = FallTo();
  struct Case {
    const char *name;
    VKPrimCheckFunc *test;
    VKPrim *frame;
    int32_t flags;
    float time;
    int32_t triangle;
  } cases[] = {
      // The faces walk stops after the first triangle once a hit is recorded.
      {"faces, first hit", VKCP_ModelfacesXPointSection, faces.get(), 0, 2.0f / 3, 0},
      {"faces, every triangle", VKCP_ModelfacesXPointSection, faces.get(), VKCOLI_ALL, 1.0f / 3, 1},
      // The tree walk leaves the right subtree after a hit on the left.
      {"regions, first hit", VKCP_ModelregsXPointSection, tree.get(), 0, 2.0f / 3, 0},
      {"regions, every subtree", VKCP_ModelregsXPointSection, tree.get(), VKCOLI_ALL, 1.0f / 3, 1},
      // It finishes the leaf it is in.
      {"regions, one leaf", VKCP_ModelregsXPointSection, leaf.get(), 0, 1.0f / 3, 1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Walked w = Sweep(c.test, c.frame, from.get(), to.get(), c.flags);
    EXPECT_EQ(w.flags, VKCOLI_RECORDED | c.flags);
    EXPECT_NEAR(w.time, c.time, 1e-6f);
    EXPECT_EQ(w.triangle, c.triangle);
  }
}

TEST_F(MeshPairs, AHitReportsTheTrianglesMaterialAndTheSegmentPosition) {
  VKMesh *mesh = Mesh(Soup(TwoFloors()));
  auto faces = Faces(mesh);
  PrimPtr from = FallFrom(), to = FallTo();
  VKColiInfo info = Fresh(VKCOLI_ALL);
  VKCP_ModelfacesXPointSection(faces.get(), from.get(), to.get(), &info);
  EXPECT_EQ(info.material_type, 5);
  EXPECT_EQ(info.triangle_num, 1);
  EXPECT_NEAR(info.section_rate, 1.0f / 3, 1e-6f);
  ExpectVec(info.sensor.cpos, 0.2f, 1, 1.2f);
  ExpectVec(info.sensor.cnorm, 0, 1, 0);
  // Without a material the type is 0.
  MeshBody bare = Soup(TwoFloors());
  VKMesh *plain = Res<VKMesh>(LoadMesh("plain", bare));
  auto plainFaces = Faces(plain);
  info = Fresh();
  info.material_type = 9;
  VKCP_ModelfacesXPointSection(plainFaces.get(), from.get(), to.get(), &info);
  EXPECT_EQ(info.material_type, 0);
  // A section is tested where it is now, from its first end to its second.
  PrimPtr sect = Sec(V(0.2f, 0.5f, 1.2f), V(0.2f, -0.5f, 1.2f));
  info = Fresh();
  VKCP_ModelregsXPointSection(Regs(mesh).get(), nullptr, sect.get(), &info);
  EXPECT_NEAR(info.time, 0.5f, 1e-6f);
  EXPECT_EQ(info.triangle_num, 0);
}

// A square floor at y = 0 over x, z 0 .. 2 cut along its diagonal: a line
// straight down a point of the cut, or of a corner the two triangles share,
// meets the floor once when the triangles face up (their corners turning as
// the engine's normal (p1 - p3) x (p3 - p2) wants them), and falls through
// both when they are wound the other way; inside a triangle either winding
// is met.
TEST_F(MeshPairs, ALineDownASharedEdgeMeetsTheFloorWoundTheEnginesWay) {
  const std::vector<Corners> up = {{{{0, 0, 0}, {2, 0, 2}, {0, 0, 2}}}, {{{0, 0, 0}, {2, 0, 0}, {2, 0, 2}}}};
  std::vector<Corners> turned = up;
  for (Corners &c : turned) std::swap(c[1], c[2]);
  for (const Corners &c : up) {
    VKVect n;
    HF_CalcTriNormal(n, V(c[0][0], c[0][1], c[0][2]), V(c[1][0], c[1][1], c[1][2]), V(c[2][0], c[2][1], c[2][2]));
    ExpectVec(n, 0, 1, 0);
  }
  VKMesh *floorUp = Mesh(Soup(up)), *floorTurned = Mesh(Soup(turned));
  auto facesUp = Faces(floorUp), facesTurned = Faces(floorTurned);
  auto treeUp = Regs(floorUp), treeTurned = Regs(floorTurned);
  struct Case {
    float x, z;
    int32_t triangle;  // the triangle the faces walk stops at, -1: none
    bool turnedHits;
  } cases[] = {
      {1, 1, 0, false},          // the shared edge
      {0, 0, 0, false},          // the shared corners
      {2, 2, 0, false},          //
      {0.5f, 1.5f, 0, true},     // inside the first triangle
      {1.5f, 0.5f, 1, true},     // inside the second
      {1, 0, 1, false},          // the second's outer edge
      {2.001f, 1, -1, false},    // beside the floor
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << " " << c.z);
    PrimPtr from = Pt(c.x, 1, c.z), to = Pt(c.x, -1, c.z);
    Walked w = Sweep(VKCP_ModelfacesXPointSection, facesUp.get(), from.get(), to.get());
    EXPECT_EQ(w.triangle, c.triangle);
    EXPECT_EQ(w.flags, c.triangle < 0 ? 0 : VKCOLI_RECORDED);
    if (c.triangle >= 0) EXPECT_EQ(w.time, 0.5f);
    Walked r = Sweep(VKCP_ModelregsXPointSection, treeUp.get(), from.get(), to.get());
    EXPECT_EQ(r.flags, w.flags);
    EXPECT_EQ(Sweep(VKCP_ModelfacesXPointSection, facesTurned.get(), from.get(), to.get()).flags,
              c.turnedHits ? VKCOLI_RECORDED : 0);
    EXPECT_EQ(Sweep(VKCP_ModelregsXPointSection, treeTurned.get(), from.get(), to.get()).flags,
              c.turnedHits ? VKCOLI_RECORDED : 0);
  }
}

TEST_F(MeshPairs, AHiddenTriangleIsNeverHit) {
  VKMesh *mesh = Mesh(Soup(TwoFloors()));
  auto faces = Faces(mesh);
  auto tree = Regs(mesh);
  mesh->SetVisMap(new unsigned char[2]{1, 0});  // floor 1 hidden
  PrimPtr from = FallFrom(), to = FallTo(), sFrom = Sph(0.2f, 3, 1.2f, 0.5f), sTo = Sph(0.2f, -2, 1.2f, 0.5f);
  for (VKPrimCheckFunc *test : {VKCP_ModelfacesXPointSection, VKCP_ModelregsXPointSection}) {
    Walked w = Sweep(test, test == VKCP_ModelfacesXPointSection ? (VKPrim *)faces.get() : tree.get(), from.get(),
                   to.get(), VKCOLI_ALL);
    EXPECT_EQ(w.triangle, 0);
    EXPECT_NEAR(w.time, 2.0f / 3, 1e-6f);
  }
  for (VKPrimCheckFunc *test : {VKCP_ModelfacesXSphere, VKCP_ModelregsXSphere}) {
    Walked w = Sweep(test, test == VKCP_ModelfacesXSphere ? (VKPrim *)faces.get() : tree.get(), sFrom.get(),
                   sTo.get(), VKCOLI_ALL);
    EXPECT_EQ(w.triangle, 0);
    EXPECT_NEAR(w.time, 0.5f, 1e-6f);
  }
}

TEST_F(MeshPairs, ASegmentEndingOnTheExtentIsStillTested) {
  VKMesh *mesh = Mesh(Soup({TwoFloors()[0]}));
  auto faces = Faces(mesh);
  auto tree = Regs(mesh);
  PrimPtr from = Pt(0.2f, 1, 1.2f), onFloor = Pt(0.2f, 0, 1.2f), above = Pt(0.2f, 0.001f, 1.2f);
  struct Case {
    VKPrimCheckFunc *test;
    VKPrim *frame;
  } cases[] = {{VKCP_ModelfacesXPointSection, faces.get()}, {VKCP_ModelregsXPointSection, tree.get()}};
  for (const Case &c : cases) {
    Walked w = Sweep(c.test, c.frame, from.get(), onFloor.get());
    EXPECT_EQ(w.flags, VKCOLI_RECORDED);
    EXPECT_EQ(w.time, 1.0f);
    EXPECT_EQ(Sweep(c.test, c.frame, from.get(), above.get()).flags, 0);
  }
}

TEST_F(MeshPairs, SpheresAgainstTheMesh) {
  VKMesh *mesh = Mesh(Soup(TwoFloors()));
  auto faces = Faces(mesh);
  auto tree = Regs(mesh);
  PrimPtr from = Sph(0.2f, 3, 1.2f, 0.5f), to = Sph(0.2f, -2, 1.2f, 0.5f);
  struct Case {
    const char *name;
    VKPrimCheckFunc *test;
    VKPrim *frame;
    PrimPtr old, cur;
    int32_t flags;
    bool hit;
    float time;
    int32_t triangle;
  } cases[] = {
      {"faces, first hit", VKCP_ModelfacesXSphere, faces.get(), from, to, 0, true, 0.5f, 0},
      {"faces, every triangle", VKCP_ModelfacesXSphere, faces.get(), from, to, VKCOLI_ALL, true, 0.3f, 1},
      {"regions, first hit", VKCP_ModelregsXSphere, tree.get(), from, to, 0, true, 0.5f, 0},
      {"regions, every subtree", VKCP_ModelregsXSphere, tree.get(), from, to, VKCOLI_ALL, true, 0.3f, 1},
      {"resting on floor 1", VKCP_ModelregsXSphere, tree.get(), nullptr, Sph(0.2f, 1.4f, 1.2f, 0.5f), VKCOLI_ALL,
       true, 0, 1},
      {"passing beside", VKCP_ModelregsXSphere, tree.get(), Sph(5, 3, 1, 0.5f), Sph(5, -2, 1, 0.5f), VKCOLI_ALL,
       false, 0, 0},
      {"passing beside the faces", VKCP_ModelfacesXSphere, faces.get(), Sph(5, 3, 1, 0.5f), Sph(5, -2, 1, 0.5f),
       VKCOLI_ALL, false, 0, 0},
      // Its cube reaches the tree's box level only when it is past it.
      {"swept diagonally past", VKCP_ModelregsXSphere, tree.get(), Sph(0.5f, 3, 0.5f, 0.5f),
       Sph(6.5f, -2, 0.5f, 0.5f), VKCOLI_ALL, false, 0, 0},
      {"a point is no sphere", VKCP_ModelregsXSphere, tree.get(), FallFrom(), FallTo(), VKCOLI_ALL, false, 0, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    VKColiInfo info = Fresh(c.flags);
    c.test(c.frame, c.old.get(), c.cur.get(), &info);
    if (!c.hit) {
      EXPECT_EQ(info.flags, c.flags);
      continue;
    }
    EXPECT_EQ(info.flags, VKCOLI_RECORDED | c.flags);
    EXPECT_NEAR(info.time, c.time, 1e-5f);
    EXPECT_EQ(info.triangle_num, c.triangle);
    EXPECT_EQ(info.material_type, 5);
    ExpectVec(info.sensor.cnorm, 0, 1, 0);
    ExpectVec(info.attack.cnorm, 0, -1, 0);
  }
}

TEST_F(MeshPairs, StoredTriangleNormalsAreUsedAndZeroOnesSkipTheTriangle) {
  MeshBody body = Soup(TwoFloors());
  body.triNorm = {{0, 0, 0}, {0, -1, 0}};
  body.writeTriNorm = true;
  VKMesh *mesh = Mesh(body);
  auto faces = Faces(mesh);
  auto tree = Regs(mesh);
  PrimPtr from = FallFrom(), to = FallTo();
  for (VKPrim *frame : {(VKPrim *)faces.get(), (VKPrim *)tree.get()}) {
    VKColiInfo info = Fresh();
    VKPrim::CheckIntersection(frame, from.get(), to.get(), &info);
    EXPECT_EQ(info.triangle_num, 1);  // floor 0 has a zero normal
    ExpectVec(info.sensor.cnorm, 0, -1, 0);
  }
}

TEST_F(MeshPairs, NoMeshOrNoTreeMeansNoTest) {
  VKMesh *mesh = Mesh(Soup(TwoFloors()));
  VKCacheID keep;  // the primitives below come and go; the mesh stays
  keep.Change(mesh->GetCacheID());
  PrimPtr from = FallFrom(), to = FallTo(), resting = Pt(0.2f, 0, 1.2f);
  auto noMesh = Faces(nullptr);
  auto noRegions = std::make_shared<VKPrimRegions>();
  auto emptyTree = Regs(nullptr);
  EXPECT_EQ(Sweep(VKCP_ModelfacesXPointSection, noMesh.get(), from.get(), to.get()).flags, 0);
  EXPECT_EQ(Sweep(VKCP_ModelregsXPointSection, noRegions.get(), from.get(), to.get()).flags, 0);
  EXPECT_EQ(Sweep(VKCP_ModelregsXSphere, emptyTree.get(), from.get(), to.get()).flags, 0);
  // A point that did not move covers no segment.
  EXPECT_EQ(Sweep(VKCP_ModelfacesXPointSection, Faces(mesh).get(), nullptr, resting.get()).flags, 0);
  EXPECT_EQ(Sweep(VKCP_ModelregsXPointSection, Regs(mesh).get(), nullptr, resting.get()).flags, 0);
}

TEST_F(MeshPairs, AStoredTreeThatDoesNotFitItsMeshIsWalkedSafely) {
  VKCacheID keep;  // the trees below come and go; the mesh stays
  keep.Change(Mesh(Soup({TwoFloors()[0]}), "walked")->GetCacheID());  // one triangle
  struct Case {
    const char *name;
    std::vector<int32_t> order;
    int32_t hits;
  } cases[] = {
      {"an index beyond the mesh", {5, 0}, 1},
      {"no order at all", {}, 0},
      {"negative indices", {-1, -7}, 0},
  };
  PrimPtr from = Pt(0.2f, 1, 1.2f), to = Pt(0.2f, -1, 1.2f);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    RegionsBody body;
    body.mesh = {"GMDL", "walked", ""};
    body.boxes = {{0, 0, 1, 1, 0, 3}, {0, 0, 1, 1, 0, 3}, {0, 0, 1, 1, 0, 3}};
    body.order = c.order;
    int32_t slot = LoadResource("MREG", std::string("tree ") + c.name, [&](ChunkWriter &w) { WriteRegions(w, body); });
    VKPrimRegions regs;
    regs.regions.m_ID.Change(slot);
    ASSERT_NE(regs.GetRegions(), nullptr);
    EXPECT_EQ((Sweep(VKCP_ModelregsXPointSection, &regs, from.get(), to.get(), VKCOLI_ALL).flags & VKCOLI_HIT) != 0,
              c.hits != 0);
  }
}

TEST_F(MeshPairs, AMeshOnAMovedBrickThroughTheSweep) {
  VKMesh *mesh = Mesh(Soup(TwoFloors()));
  auto tree = Regs(mesh);
  PrimPtr ball = Sph(0, 0, 0, 0.5f);
  ball->m_AttackGroup = 1;
  VKMatrix sCur = Moved(10, 0, 0), aOld = Moved(10.2f, 3, 1.2f), aCur = Moved(10.2f, -2, 1.2f);
  VKColiInfo info = Fresh(VKCOLI_ALL | VKCOLI_WORLDPOS | VKCOLI_WORLDNORM);
  VKPrim::CheckPrimCollision(ball.get(), &aOld, &aCur, tree.get(), nullptr, &sCur, &info, 1);
  ASSERT_TRUE(info.flags & VKCOLI_HIT);
  EXPECT_NEAR(info.time, 0.3f - 0.00001f, 1e-5f);
  EXPECT_EQ(info.triangle_num, 1);
  EXPECT_EQ(info.material_type, 5);
  EXPECT_FALSE(info.flags & VKCOLI_SWAPPED);
  ExpectVec(info.sensor.cpos, 10.2f, 1, 1.2f);
  ExpectVec(info.attack.cpos, 10.2f, 1, 1.2f);
  ExpectVec(info.sensor.cnorm, 0, 1, 0);
  ExpectVec(info.attack.cnorm, 0, -1, 0);
  EXPECT_EQ(info.sensor.prim, tree.get());
}

}  // namespace meshpairs_test
}  // namespace
