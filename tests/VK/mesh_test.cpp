// Meshes: the "GMDL"/"GWBL" body, morph children and their shared arrays,
// the consistency of indices, world-block marks, the array setters, morph
// blends, clones and the derived normals and bounds.
#include <gtest/gtest.h>

#include <cstring>

#include "VK/gfxtest.h"
#include "platform/ee/bus.h"
#include "support/debug_exit.h"

namespace {
namespace mesh_test {

namespace {

// Gives the raw pattern of a float, for comparing fourth words that carry flags and not a number.
uint32_t Bits(float f) {
  uint32_t u;
  std::memcpy(&u, &f, 4);
  return u;
}

// A full mesh: four vertices with every vertex channel, two triangles with
// normals, a strip with its triangle index, strip sets and two materials.
MeshBody FullMesh() {
  MeshBody m = SquareMesh();
  m.type = VKMTYP_NORMALS | VKMTYP_ALPHA;
  // The first normal has length 2, so the loading test can see that normals are stored as given,
  // not normalised.
  m.norm = {{0, 2, 0}, {0, 1, 0}, {0, 1, 0}, {0, 1, 0}};
  // The last colour lies outside 0..1 on purpose, to reach the clamping at both ends.
  m.color = {{1, 0.5f, 0}, {1, 1, 1}, {0, 0, 0}, {2, -1, 0.25f}};
  m.alpha = {1, 0.5f, 0.25f, 0};
  m.writeNorm = m.writeColor = m.writeAlpha = true;
  m.triangles({{0, 1, 2}, {1, 3, 2}});
  m.triNorm = {{0, 1, 0}, {0, 1, 0}};
  m.writeTriNorm = true;
  m.tset.reset();
  // The sets use the material slots crosswise: set 0 takes slot 1 and set 1 takes slot 0.
  // Confusing a set number with a slot number therefore gives the wrong material.
  MeshSet a, b;
  a.material = 1, a.numVert = 3, a.numTri = 1, a.numStrip = 3;
  a.boxes = {{3, {0, 0, 0}, {1, 0, 1}}};
  b.material = 0, b.firstVert = 1, b.numVert = 3, b.firstTri = 1, b.numTri = 1, b.firstStrip = 1, b.numStrip = 3;
  m.sset = std::vector<MeshSet>{a, b};
  m.mats = std::vector<GfxRef>{{"GMAT", "m0", ""}, {"GMAT", "m1", ""}};
  return m;
}

class Meshes : public Gfx {
 protected:
  void SetUp() override {
    Gfx::SetUp();
    // Meshes name their materials, and a name that cannot be found ends the load with an error, so
    // both are loaded before the tests build a mesh.
    m0 = LoadMaterial("m0", MaterialBody{});
    m1 = LoadMaterial("m1", MaterialBody{});
  }
  int32_t m0 = 0, m1 = 0;
};

TEST_F(Meshes, AFullMeshReadsEveryChunk) {
  int32_t slot = LoadMesh("full", FullMesh());
  VKMesh *m = Res<VKMesh>(slot);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->GetClassId(), VKChunkTag("GMDL"));
  ASSERT_EQ(m->GetNumVert(), 4);
  ASSERT_EQ(m->GetNumTri(), 2);
  ASSERT_EQ(m->GetNumStrip(), 4);
  EXPECT_EQ(m->GetHwAddr(), VKMTYP_NORMALS | VKMTYP_ALPHA);
  EXPECT_EQ(m->GetVertPos(3)->x, 1.0f);
  EXPECT_EQ(m->GetVertPos(3)->z, 1.0f);
  // Without the world-block bit the fourth word of a position stays zero, down to the bits.
  EXPECT_EQ(Bits(m->GetVertPos(3)->w), 0u);
  EXPECT_EQ(m->GetVertNorm(0)->y, 2.0f);
  EXPECT_EQ(m->GetVertUV(2)->v, 1.0f);
  auto rgba = [](const VKColorRGB *c) { return std::vector<int>{c->r, c->g, c->b, c->a}; };
  // A colour value of 1 becomes 128, so 0.5 gives 64. For the last vertex 2 is cut to 128, -1 to
  // 0, and 0.25 gives 32. Alpha in this array is set to 128, apart from the separate alpha
  // channel.
  EXPECT_EQ(rgba(m->GetVertColor(0)), (std::vector<int>{128, 64, 0, 128}));
  EXPECT_EQ(rgba(m->GetVertColor(3)), (std::vector<int>{128, 0, 32, 128}));
  EXPECT_EQ(*m->GetVertAlpha(1), 0.5f);
  EXPECT_EQ(m->GetTri(1)->v2, 3);
  EXPECT_EQ(m->GetTriNorm(1)->y, 1.0f);
  EXPECT_EQ(*m->GetStrip(3), 3);
  EXPECT_EQ(*m->GetTriIx(1), 3);
  // Accessors return null for an index outside the mesh, on either side, so callers can test the
  // pointer.
  EXPECT_EQ(m->GetVertPos(4), nullptr);
  EXPECT_EQ(m->GetTri(-1), nullptr);
  EXPECT_EQ(m->GetChannels(), VKMESH_ALLCHANNELS);
  EXPECT_EQ(m->GetEmptyChannels(), 0);
  // The vertex data can be referenced by DMA.
  EXPECT_NE(plat::bus_addr(m->m_pVertPos), 0u);
  EXPECT_NE(plat::bus_addr(m->m_pVertUV), 0u);
  EXPECT_NE(plat::bus_addr(m->m_pStrip), 0u);

  ASSERT_EQ(m->GetNumTriSet(), 2);
  const VKTriSet *s = m->GetTriSet(1);
  EXPECT_EQ(s->m_nFirstStrip, 1);
  EXPECT_EQ(s->m_nNumStrip, 3);
  ASSERT_EQ(m->GetTriSet(0)->snum, 1);
  EXPECT_EQ(m->GetTriSet(0)->sbox[0].num, 3);
  EXPECT_EQ(m->GetTriSet(0)->sbox[0].z2, 1.0f);
  // A set without boxes has a null pointer along with its zero count.
  EXPECT_EQ(s->snum, 0);
  EXPECT_EQ(s->sbox, nullptr);
  ASSERT_EQ(m->GetMaterialNum(), 2);
  EXPECT_EQ(m->GetMaterialID(1), m1);
  EXPECT_EQ(m->GetTriSetMaterial(0), Res<VKMaterial>(m1));
  // Triangle 1 belongs to set 1, which uses slot 0, hence m0. Triangle 2 is covered by neither set
  // and gives null.
  EXPECT_EQ(m->GetTriangleMaterial(1), Res<VKMaterial>(m0));
  EXPECT_EQ(m->GetTriangleMaterial(2), nullptr);  // outside every set
  EXPECT_EQ(m->GetMaterial(2), nullptr);
  // The test's own m0 and m1 are bare cache numbers and hold no reference, so the single count
  // comes from the mesh.
  EXPECT_EQ(vkCache->GetRes(m1)->GetRefCount(), 1);

  EXPECT_EQ(m->GetBoundingBox().maxx, 1.0f);
  EXPECT_EQ(m->GetBoundingBox().miny, 0.0f);
  // The expected radius is the distance of the corner (1, 0, 1) from the origin, not half the
  // diagonal, which would be about 0.707.
  EXPECT_FLOAT_EQ(m->GetBoundingSphere().r, sqrtf(2.0f));

  int a, b, c;
  m->GetTriVertices(0, a, b, c);
  EXPECT_EQ((std::vector<int>{a, b, c}), (std::vector<int>{0, 1, 2}));
  m->GetTriVertices(1, a, b, c);  // odd winding swaps the last two
  EXPECT_EQ((std::vector<int>{a, b, c}), (std::vector<int>{1, 3, 2}));
  // A triangle starting at entry 2 would need entry 4 of a strip that ends at 3. The result is
  // marked by -1 in the first vertex.
  m->GetTriVertices(2, a, b, c);
  EXPECT_EQ(a, -1);

  vkCache->RemoveEntry(slot);
  EXPECT_EQ(vkCache->GetRes(m1), nullptr);  // the slots held its last reference
}

TEST_F(Meshes, TheTypeWordDecidesOnNormalsAndAlpha) {
  MeshBody body = FullMesh();
  // The body still writes normals and alpha. With the type bits off they are not kept, and both
  // channels are reported as empty.
  body.type = 0;
  VKMesh *m = Res<VKMesh>(LoadMesh("plain", body));
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->m_pVertNorm, nullptr);
  EXPECT_EQ(m->m_pVertAlpha, nullptr);
  EXPECT_EQ(m->GetEmptyChannels(), VKMESH_NORM | VKMESH_ALPHA);
}

TEST_F(Meshes, ColoursThatAllConvertToOneMeanNoColours) {
  struct Case {
    float value;
    bool kept;
  } cases[] = {{1.0f / 128.0f, false}, {1.0f, true}, {0.0f, true}};
  // With the factor 128, the value 1/128 converts to 1 in each component, the one pattern that
  // counts as no colours. Black (0) and full (128) are real colours and stay.
  for (const Case &c : cases) {
    MeshBody body = SquareMesh();
    body.color.assign(4, {c.value, c.value, c.value});
    body.writeColor = true;
    VKMesh *m = Res<VKMesh>(LoadMesh("col" + std::to_string(c.value), body));
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->m_pVertColor != nullptr, c.kept) << c.value;
  }
}

TEST_F(Meshes, AMeshWithoutPositionsHasZeroBounds) {
  MeshBody body;
  // The vertex count stands on its own without positions. Bounds have nothing to measure and must
  // come out as zeros, not as leftover search limits.
  body.vertCount = 3;
  VKMesh *m = Res<VKMesh>(LoadMesh("empty", body));
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->GetNumVert(), 3);
  EXPECT_EQ(m->GetBoundingBox().maxx, 0.0f);
  EXPECT_EQ(m->GetBoundingBox().minz, 0.0f);
  EXPECT_EQ(m->GetBoundingSphere().r, 0.0f);
  EXPECT_EQ(m->GetChannels(), 0);
}

TEST_F(Meshes, OnlyTheThreeVersionsAreRead) {
  for (int32_t v : {19980409, 19980428, 19991110}) {
    MeshBody body = SquareMesh();
    body.version = v;
    EXPECT_NE(Res<VKMesh>(LoadMesh("v" + std::to_string(v), body)), nullptr) << v;
  }
  MeshBody wrong = SquareMesh();
  // Lies between two accepted versions, so the check has to match exact values and not a range.
  wrong.version = 19980414;
  EXPECT_DEBUG_EXIT(LoadMesh("bad", wrong), 1, "Load error: Invalid 3D-model version.\n");
}

TEST_F(Meshes, BrokenMeshesAreFatal) {
  // Each case spoils one thing in a mesh that otherwise loads. The square has four vertices, so 4
  // is the first index out of range, and 0x7FFF is an ordinary index of 32767, not a separator.
  // The negative count switches off positions and texture coordinates, so the count itself is what
  // gets refused.
  struct Case {
    const char *what;
    std::function<void(MeshBody &)> edit;
    const char *text;
  } cases[] = {
      {"strip entry beyond the vertices", [](MeshBody &m) { (*m.strip)[2] = 4; }, "Invalid 3D-model data."},
      {"strip entry 0x7FFF", [](MeshBody &m) { (*m.strip)[2] = 0x7FFF; }, "Invalid 3D-model data."},
      {"triangle index past the strip", [](MeshBody &m) { (*m.triIx)[1] = 4; }, "Invalid 3D-model data."},
      {"triangle vertex beyond", [](MeshBody &m) { m.triangles({{0, 1, 4}}); }, "Invalid 3D-model data."},
      {"negative triangle vertex", [](MeshBody &m) { m.triangles({{0, -1, 2}}); }, "Invalid 3D-model data."},
      {"set beyond the vertices", [](MeshBody &m) { (*m.tset)[0].firstVert = 1; }, "Invalid 3D-model data."},
      {"set beyond the triangles", [](MeshBody &m) { (*m.tset)[0].numTri = 3; }, "Invalid 3D-model data."},
      {"negative vertex count", [](MeshBody &m) { m.vertCount = -1, m.writePos = m.writeUV = false; },
       "Invalid 3D-model data."},
      {"short positions", [](MeshBody &m) { m.pos.pop_back(); }, "Bad vertex position."},
      {"short strip", [](MeshBody &m) { m.strip->pop_back(); }, "Invalid 3D-model data."},
      {"missing material", [](MeshBody &m) { m.mats = std::vector<GfxRef>{{"GMAT", "gone", ""}}; },
       "Ref'd resource not found"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    MeshBody body = SquareMesh();
    c.edit(body);
    EXPECT_DEBUG_EXIT(LoadMesh("broken", body), 1, std::string("Load error: ") + c.text);
  }
  // A strip count the chunk cannot hold.
  EXPECT_DEBUG_EXIT(
      LoadResource("GMDL", "huge", [](ChunkWriter &w) { w.i32(19991110).begin("STRP").i32(1 << 30).end(); }), 1,
      "Load error: Bad short integer vector.");
  // A second "VERT" chunk with a larger count and no positions.
  EXPECT_DEBUG_EXIT(LoadResource("GMDL", "grown",
                                 [](ChunkWriter &w) {
                                   MeshBody m;
                                   m.vertices({{0, 0, 0}});
                                   WriteMesh(w, m);
                                   // The first chunk stored one position. Raising the count to 5
                                   // afterwards would let later reads run past that array, so the
                                   // load has to fail.
                                   w.begin("VERT").i32(5).end();
                                 }),
                    1, "Load error: Invalid 3D-model data.");
}

TEST_F(Meshes, AnOldMorphChildSharesEverythingOfItsParent) {
  int32_t parent = LoadMesh("parent", FullMesh());
  VKCacheID hold;  // keeps the parent past its child
  // Without this reference the child would be the parent's only holder, and removing the child
  // would take the parent with it before the last checks.
  hold.Change(parent);
  MeshBody body;
  body.version = 19980428;
  body.parent = GfxRef{"GMDL", "parent", ""};
  body.parentMask = VKMESH_POS;  // not written before 19991110
  VKMesh *c = Res<VKMesh>(LoadMesh("child", body));
  VKMesh *p = Res<VKMesh>(parent);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->GetMorphParent(), p);
  // One reference is hold and the other is the child's link to its parent.
  EXPECT_EQ(p->GetRefCount(), 2);
  EXPECT_EQ(c->GetNumVert(), 4);
  EXPECT_EQ(c->GetNumTri(), 2);
  EXPECT_EQ(c->GetNumStrip(), 4);
  EXPECT_EQ(c->m_pVertPos, p->m_pVertPos);
  EXPECT_EQ(c->m_pTriIx, p->m_pTriIx);
  EXPECT_EQ(c->m_pVertAlpha, p->m_pVertAlpha);
  // Equal pointers, not equal contents: the child borrows the arrays, so it must not release them.
  EXPECT_EQ(c->m_pTriSet, p->m_pTriSet);
  EXPECT_EQ(c->m_idMats, p->m_idMats);
  EXPECT_EQ(c->GetNumTriSet(), 2);
  EXPECT_FALSE(c->OwnsChannel(VKMESH_POS));
  EXPECT_EQ(c->GetBoundingSphere().r, p->GetBoundingSphere().r);
  // The child goes without touching the parent's arrays.
  vkCache->RemoveEntry(c->GetCacheID());
  EXPECT_EQ(p->GetVertPos(3)->x, 1.0f);
  EXPECT_EQ(p->GetRefCount(), 1);
}

TEST_F(Meshes, AMaskedMorphChildCarriesItsOwnChannels) {
  int32_t parent = LoadMesh("parent", FullMesh());
  VKMesh *p = Res<VKMesh>(parent);
  MeshBody body;
  body.parent = GfxRef{"GMDL", "parent", ""};
  // A channel named in the mask comes from the child itself. Channels left out of it, such as the
  // texture coordinates, still point to the parent's arrays.
  body.parentMask = VKMESH_POS | VKMESH_COLOR;
  body.type = VKMTYP_NORMALS | VKMTYP_ALPHA;
  body.vertices({{0, 1, 0}, {1, 1, 0}, {0, 1, 1}, {1, 1, 1}});
  VKMesh *c = Res<VKMesh>(LoadMesh("child", body));
  ASSERT_NE(c, nullptr);
  EXPECT_NE(c->m_pVertPos, p->m_pVertPos);
  EXPECT_EQ(c->GetVertPos(0)->y, 1.0f);
  EXPECT_TRUE(c->OwnsChannel(VKMESH_POS));
  EXPECT_EQ(c->m_pVertColor, nullptr);  // masked and not carried
  EXPECT_EQ(c->m_pVertUV, p->m_pVertUV);
  // The bounds follow the child's own positions, which are raised to y = 1, and not the parent's.
  EXPECT_EQ(c->GetBoundingBox().miny, 1.0f);

  // A "VERT" count that differs from the parent's is skipped without the
  // world-block bit; the parent's count and arrays stay.
  MeshBody other;
  other.parent = GfxRef{"GMDL", "parent", ""};
  // Two vertices against the parent's four. Accepting them would leave the shared strip and
  // triangles pointing past the array.
  other.vertices({{5, 5, 5}, {6, 6, 6}});
  VKMesh *d = Res<VKMesh>(LoadMesh("other", other));
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->GetNumVert(), 4);
  EXPECT_EQ(d->m_pVertPos, p->m_pVertPos);
  // A differing "TANG" count is skipped too.
  MeshBody tris;
  tris.parent = GfxRef{"GMDL", "parent", ""};
  tris.triangles({{0, 1, 2}});
  VKMesh *e = Res<VKMesh>(LoadMesh("tris", tris));
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->GetNumTri(), 2);
  EXPECT_EQ(e->m_pTri, p->m_pTri);
}

TEST_F(Meshes, ReferencesOfTheWrongClassReferToNothing) {
  int32_t tex = LoadResource("GTEX", "tex", [](ChunkWriter &w) { WriteTexture(w, TextureBody{}); });
  MeshBody body = SquareMesh();
  body.parent = GfxRef{"GMAT", "m0", ""};  // not a mesh
  body.mats = std::vector<GfxRef>{{"GTEX", "tex", ""}, {"GMAT", "m1", ""}};
  VKMesh *m = Res<VKMesh>(LoadMesh("odd", body));
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->GetMorphParentID(), 0);
  EXPECT_EQ(m->GetMaterialID(0), 0);
  EXPECT_EQ(m->GetMaterialID(1), m1);
  // A reference of the wrong class is dropped without being counted, so neither the texture nor m0
  // gains a holder.
  EXPECT_EQ(vkCache->GetRes(tex)->GetRefCount(), 0);
  EXPECT_EQ(vkCache->GetRes(m0)->GetRefCount(), 0);
  // A mesh naming itself as its parent has none.
  MeshBody self = SquareMesh();
  self.parent = GfxRef{"GMDL", "self", ""};
  VKMesh *s = Res<VKMesh>(LoadMesh("self", self));
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->GetMorphParentID(), 0);
  // Had the mesh taken itself as parent, this count would be 1, and the mesh would hold itself in
  // the cache.
  EXPECT_EQ(s->GetRefCount(), 0);
}

TEST_F(Meshes, WorldBlockStripStartsAreMarked) {
  MeshBody body;
  body.type = VKMTYP_WORLDBLOCK;
  body.vertices({{0, 0, 0}, {1, 0, 0}, {0, 0, 1}, {1, 0, 1}, {2, 0, 0}});
  // Two runs; entries with bit 15 set (0x8000 | v) mark vertex v; 0xFFFF
  // separates runs and marks nothing.
  body.strip = std::vector<int16_t>{(int16_t)0x8000, 1, 2, -1, (int16_t)0x8003, 4, 2, -1};
  VKMesh *m = Res<VKMesh>(LoadMesh("block", body, "GWBL"));
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->GetClassId(), VKChunkTag("GWBL"));
  std::vector<uint32_t> marks;
  for (int i = 0; i < 5; i++) marks.push_back(Bits(m->GetVertPos(i)->w));
  // Entries 0x8000 and 0x8003 mark vertices 0 and 3 through the fourth word of their positions.
  // The separator 0xFFFF also has bit 15 set, so it must be recognised before the mark is applied.
  EXPECT_EQ(marks, (std::vector<uint32_t>{0x00808000u, 0, 0, 0x00808000u, 0}));
  EXPECT_EQ(VKCache::Regeneratable(VKChunkTag("GWBL")), 1);
  EXPECT_EQ(VKCache::Regeneratable(VKChunkTag("GMDL")), 0);
}

TEST_F(Meshes, ArraySettersRespectOwnership) {
  VKMesh m;
  // An adopted array is released by the mesh, so it has to come from the mesh's own allocator.
  auto *pos = static_cast<VKVect *>(VKMesh::AllocArray(sizeof(VKVect) * 2));
  pos[1].x = 7;
  // The last argument chooses between adopting the array (0) and copying it (1).
  EXPECT_EQ(m.SetVertPos(pos, 2, 0), 1);  // adopted
  EXPECT_EQ(m.GetNumVert(), 2);
  EXPECT_TRUE(m.OwnsChannel(VKMESH_POS));
  VKVect other[3] = {};
  // Refused even though a copy was asked for, and the count must stay 2 as well, so that it still
  // fits the array in place.
  EXPECT_EQ(m.SetVertPos(other, 3, 1), 0);  // owns another array: refused
  EXPECT_EQ(m.GetNumVert(), 2);
  // Passing the mesh's own array is the exception. Its contents have to be copied before it is
  // released, or the 7 checked below would be lost.
  EXPECT_EQ(m.SetVertPos(pos, 2, 1), 1);  // the same pointer: copied into a new array
  EXPECT_NE(m.m_pVertPos, pos);
  EXPECT_EQ(m.GetVertPos(1)->x, 7.0f);
  // Null source with copy: zeros.
  EXPECT_EQ(m.SetVertUV(nullptr, 5, 1), 1);
  // The vertex channels share one count, so setting texture coordinates moves it from 2 to 5.
  EXPECT_EQ(m.GetNumVert(), 5);
  EXPECT_EQ(m.GetVertUV(4)->u, 0.0f);
  int16_t strip[3] = {0, 1, 2};
  EXPECT_EQ(m.SetStrip(strip, 3, 1), 1);
  EXPECT_EQ(m.GetNumStrip(), 3);
  EXPECT_EQ(*m.GetStrip(2), 2);
  VKTriangle tri[1] = {{0, 1, 2}};
  EXPECT_EQ(m.SetTri(tri, 1, 1), 1);
  EXPECT_EQ(m.GetNumTri(), 1);

  VKTriSet sets[1];
  sets[0].m_nNumTri = 1;
  EXPECT_EQ(m.SetTriSet(sets, 1, 1), 1);
  EXPECT_EQ(m.SetTriSet(sets, 1, 1), 0);  // has its own set array
  EXPECT_EQ(m.GetTriSet(0)->m_nNumTri, 1);
  EXPECT_EQ(m.SetMats(nullptr, 2, 1), 1);
  EXPECT_EQ(m.GetMaterialNum(), 2);
  EXPECT_EQ(m.GetMaterialID(0), 0);
  // As with the sets above, a second array is refused once the mesh has its own. Fewer slots are
  // asked for through SetNumMat instead.
  EXPECT_EQ(m.SetMats(nullptr, 1, 1), 0);
  m.SetNumMat(1);
  EXPECT_EQ(m.GetMaterialNum(), 1);
}

TEST_F(Meshes, MorphBlendsAndPointerSwaps) {
  VKMesh m;
  m.SetVertPos(nullptr, 2, 1);
  m.SetVertNorm(nullptr, 2, 1);
  // The fourth words differ, 5 and 9, to show when a blend copies whole vectors and when it leaves
  // w alone.
  VKVect a[2] = {{0, 0, 0, 5}, {2, 4, 6, 5}}, b[2] = {{2, 2, 2, 9}, {4, 4, 4, 9}};
  m.MorphVertPos2(a, b, 2, 0.0f);
  EXPECT_EQ(m.GetVertPos(1)->y, 4.0f);
  EXPECT_EQ(m.GetVertPos(1)->w, 5.0f);  // a copy, fourth word included
  m.MorphVertPos2(a, b, 2, 1.0f);
  EXPECT_EQ(m.GetVertPos(0)->w, 9.0f);
  // A marker that neither source holds, so that the half-way blend can be seen to leave the fourth
  // word as it was.
  m.GetVertPos(0)->w = 1.0f;
  m.MorphVertPos2(a, b, 2, 0.5f);
  EXPECT_EQ(m.GetVertPos(0)->x, 1.0f);
  EXPECT_EQ(m.GetVertPos(1)->z, 5.0f);
  EXPECT_EQ(m.GetVertPos(0)->w, 1.0f);  // untouched
  // Asks for 5 but the mesh and both sources have only 2, so the count must be cut. Entry 1
  // becomes 2 + 0.25*(4 - 2) = 2.5.
  m.MorphVertNorm2(a, b, 5, 0.25f);  // at most the vertex count
  EXPECT_EQ(m.GetVertNorm(1)->x, 2.5f);

  VKMorphInfo info;
  m.BeginMorph(&info);
  VKVect *own = m.m_pVertPos;
  // Only swaps the pointer, so the mesh now refers to a local array. EndMorph has to put back the
  // pointers saved by BeginMorph before the mesh is destroyed.
  m.MorphVertPos(a);
  m.MorphTriIx(nullptr);
  EXPECT_EQ(m.m_pVertPos, a);
  m.EndMorph(&info);
  EXPECT_EQ(m.m_pVertPos, own);
  EXPECT_TRUE(m.OwnsChannel(VKMESH_POS));
}

TEST_F(Meshes, ClonesShareArraysAndCloneMaterialsOnDemand) {
  MeshBody body = FullMesh();
  body.type = VKMTYP_NORMALS | VKMTYP_ALPHA;
  int32_t slot = LoadMesh("full", body);
  VKMesh *p = Res<VKMesh>(slot);
  VKCacheID hold;  // keeps the parent past its clone
  hold.Change(slot);
  VKCacheID clone;
  // The clone is kept through a cache reference, so changing that reference to 0 later is what
  // destroys it.
  clone.Change(p->CreateClone());
  VKMesh *c = Res<VKMesh>(clone.GetID());
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->GetMorphParentID(), slot);
  EXPECT_EQ(c->m_pVertPos, p->m_pVertPos);
  EXPECT_EQ(c->m_pStrip, p->m_pStrip);
  EXPECT_EQ(c->m_idMats, p->m_idMats);
  EXPECT_EQ(c->GetNumTriSet(), 2);
  EXPECT_EQ(c->GetBoundingBox().maxz, 1.0f);
  EXPECT_EQ(c->GetHwAddr(), p->GetHwAddr());
  EXPECT_FALSE(c->OwnsMats());

  EXPECT_EQ(c->CloneMaterial(2), 0);  // outside the slots
  // Changing a slot first needs a slot array of the clone's own. Writing into the shared one would
  // change the parent's material too.
  int32_t mat = c->CloneMaterial(1);
  ASSERT_NE(mat, 0);
  EXPECT_NE(mat, m1);
  EXPECT_TRUE(c->OwnsMats());
  EXPECT_EQ(c->GetMaterialID(1), mat);
  EXPECT_EQ(c->GetMaterialID(0), m0);
  EXPECT_EQ(p->GetMaterialID(1), m1);  // the parent keeps its own
  // Set 0 draws with slot 1, so it picks up the new material without any change to the set.
  EXPECT_EQ(c->GetTriSetMaterial(0), Res<VKMaterial>(mat));

  // A set array adopted with the parent's strip records leaves them to it.
  auto *sets = new VKTriSet[2];
  // A plain copy of the record, so its sbox pointer is still the parent's. Releasing it along with
  // the clone would break the parent, which the check after the clone is gone looks for.
  sets[0] = p->m_pTriSet[0];
  sets[1] = p->m_pTriSet[1];
  EXPECT_EQ(c->SetTriSet(sets, 2, 0), 1);
  EXPECT_TRUE(c->OwnsTriSets());
  clone.Change(0);  // the clone goes, and its material clone with it
  EXPECT_EQ(p->GetTriSet(0)->sbox[0].num, 3);
  EXPECT_EQ(vkCache->GetRes(mat), nullptr);
  EXPECT_EQ(p->GetVertPos(1)->x, 1.0f);
}

TEST_F(Meshes, NormalsFromTheStrip) {
  MeshBody body = SquareMesh();
  body.triangles({{0, 1, 2}, {1, 3, 2}});
  // Deliberately wrong normals, so that the checks below pass only if CalcTriNormal overwrites
  // them.
  body.triNorm = {{9, 9, 9}, {9, 9, 9}};
  body.writeTriNorm = true;
  VKMesh *m = Res<VKMesh>(LoadMesh("sq", body));
  ASSERT_NE(m, nullptr);
  m->CalcTriNormal();
  // (P2 - P0) x (P1 - P0) for (0,1,2): z x x = +y.
  EXPECT_FLOAT_EQ(m->GetTriNorm(0)->y, 1.0f);
  // The second triangle of a strip has the opposite winding. Its last two vertices are swapped, so
  // both normals point the same way.
  EXPECT_FLOAT_EQ(m->GetTriNorm(1)->y, 1.0f);
  EXPECT_FLOAT_EQ(m->GetTriNorm(1)->x, 0.0f);

  float nx, ny, nz;
  CalcTriNormal(nx, ny, nz, 0, 0, 0, 1, 0, 0, 0, 0, 1);
  EXPECT_FLOAT_EQ(nx, 0.0f);
  EXPECT_FLOAT_EQ(ny, 1.0f);
  EXPECT_FLOAT_EQ(nz, 0.0f);
  // Three equal points give a zero cross product. Dividing by its length would produce
  // not-a-number values.
  CalcTriNormal(nx, ny, nz, 1, 1, 1, 1, 1, 1, 1, 1, 1);  // length 0: left as it is
  EXPECT_EQ(ny, 0.0f);

  VKMesh n;
  n.SetVertNorm(nullptr, 1, 1);
  n.GetVertNorm(0)->x = 3;
  n.GetVertNorm(0)->z = 4;
  n.NormVertNormals();
  EXPECT_FLOAT_EQ(n.GetVertNorm(0)->x, 0.6f);
  EXPECT_FLOAT_EQ(n.GetVertNorm(0)->z, 0.8f);
}

TEST_F(Meshes, TriangleEqualityIgnoresOrder) {
  VKTriangle t{1, 2, 3};
  // Each entry of twice occurs in t, but 3 is left unmatched, so checking membership in one
  // direction is not enough.
  short same[3] = {3, 1, 2}, other[3] = {1, 2, 4}, twice[3] = {1, 1, 2};
  EXPECT_EQ(t.TriEq(same), 1);
  EXPECT_EQ(t.TriEq(other), 0);
  EXPECT_EQ(t.TriEq(twice), 0);
}

TEST_F(Meshes, AVisibilityMapIsOwned) {
  VKMesh m;
  // The mesh takes over the array and releases it when it is replaced, cleared or destroyed, so
  // the test keeps no pointer to delete.
  m.SetVisMap(new unsigned char[8]);
  EXPECT_NE(m.GetVisMap(), nullptr);
  m.SetVisMap(new unsigned char[4]);  // the old one is released
  m.VisMapClear();
  EXPECT_EQ(m.GetVisMap(), nullptr);
  m.SetVisMap(new unsigned char[2]);  // released with the mesh
}

}  // namespace

}  // namespace mesh_test
}  // namespace
