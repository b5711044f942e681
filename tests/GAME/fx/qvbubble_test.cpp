// Integer-angle rotations and the composite morph records.
#include "GAME/fx/qvbubble.h"

#include <gtest/gtest.h>

#include "GAME/effecttest.h"
#include "VK/vkmorani.h"
#include "support/resourceload.h"
#include "tools/lib/animwriter.h"

namespace {
namespace qvbubble_test {

namespace {

// Checks the integer-angle matrix turns, the yaw between two points, and a composite morph played
// on a model. An angle is a 32-bit fraction of a turn, so a full turn is 2^32 and wraps by itself.
// The angle tests compare matrix rows with known axes or products. The morph test loads a small
// morph resource, registers its template in the game's map, attaches a record to a model, steps
// its phase, and checks what the mesh shows while the record lives and after.
constexpr int kQuarter = 1 << 30;

::testing::AssertionResult Rows(const VKMatrix &m, const VKVect &x, const VKVect &y, const VKVect &z,
                                float eps = 1e-3f) {
  for (auto [got, want] : {std::pair{m.vx, x}, {m.vy, y}, {m.vz, z}})
    if (auto r = Near3(got, want, eps); !r) return r;
  return ::testing::AssertionSuccess();
}

}  // namespace

TEST(IntegerAngles, TableIndexAndSingleAxisTurns) {
  EXPECT_EQ(ROT_Index(0), 0);
  EXPECT_EQ(ROT_Index(-1), 0);  // truncated toward zero before the mask
  // A quarter is 4096 steps, so half a turn is 8192; -8192 and 8192 meet after the mask.
  EXPECT_EQ(ROT_Index(INT32_MIN), 8192);
  EXPECT_NEAR(ROT_Index(kQuarter), 4096, 1);
  VKMatrix m;
  m.MakeIdentity();
  // Marker values outside the 3x3 part, checked after all the turns.
  m.vx.w = 7;
  m.t = VKVect{4, 5, 6, 9};
  ROT_Y(&m, 0);
  EXPECT_TRUE(Rows(m, V(1, 0, 0), V(0, 1, 0), V(0, 0, 1), 0.0f));
  ROT_Y(&m, kQuarter);
  EXPECT_TRUE(Rows(m, V(0, 0, 1), V(0, 1, 0), V(-1, 0, 0)));
  // Each turn overwrites the rows instead of adding to the last one, so the expected rows are
  // those of a single turn.
  ROT_X(&m, kQuarter);
  EXPECT_TRUE(Rows(m, V(1, 0, 0), V(0, 0, 1), V(0, -1, 0)));
  ROT_Z(&m, kQuarter);
  EXPECT_TRUE(Rows(m, V(0, 1, 0), V(-1, 0, 0), V(0, 0, 1)));
  // Only the nine elements change.
  EXPECT_EQ(m.vx.w, 7.0f);
  EXPECT_TRUE(Near3(m.t, V(4, 5, 6), 0.0f));
  EXPECT_EQ(m.t.w, 9.0f);
}

// The two-angle forms are the products of the single-axis turns, the second
// angle's turn applied first.
TEST(IntegerAngles, TwoAngleTurnsAreProducts) {
  // About 25.6 and -49.6 degrees: unequal and of opposite sign, so swapped angles or a swapped
  // order would show.
  const ANGLE a1 = 0x12345678, a2 = (ANGLE)-0x23456789;
  VKMatrix X1, Y1, Z1, X2, Y2, Z2, got, want;
  ROT_X(&X1, a1), ROT_Y(&Y1, a1), ROT_Z(&Z1, a1);
  ROT_X(&X2, a2), ROT_Y(&Y2, a2), ROT_Z(&Z2, a2);
  struct Case {
    void (*fn)(VKMatrix *, ANGLE, ANGLE);
    const VKMatrix &left, &right;
  } cases[] = {{ROT_YZ, Z2, Y1}, {ROT_YX, X2, Y1}, {ROT_XY, Y2, X1}, {ROT_ZX, X2, Z1}};
  for (const Case &c : cases) {
    c.fn(&got, a1, a2);
    want.Multiply3x3(c.left, c.right);
    EXPECT_TRUE(Rows(got, want.vx, want.vy, want.vz, 1e-6f));
  }
}

TEST(IntegerAngles, YawOfADirection) {
  VKVect o = V(1, 2, 3);
  struct Case {
    VKVect to;
    int want;
  } cases[] = {{V(5, 0, 3), 0}, {V(1, 9, 7), kQuarter}, {V(1, -4, 3), 0}, {V(-3, 2, 3), INT32_MIN}};
  for (const Case &c : cases) {
    VKVect b = c.to;
    // The height difference is ignored, and no horizontal distance gives 0. Read as signed, half a
    // turn is -2^31; a result one unit lower would wrap to 2^31 - 1 and fail.
    EXPECT_NEAR((double)(int32_t)angletoy(o, b), (double)c.want, 256.0);
  }
}

// --- composite morph records ---------------------------------------------------------

using CompMorph = Effects;

namespace {
// A compressed morph of three vertices, one sequence of ten keys; key k
// puts vertex 0 at x = k.
int32_t TenKeys() {
  SeqTableBody seq;
  seq.seqs = {{"s0", 10}};
  testres::Load("GSQD", "seq", [&](ChunkWriter &w) { WriteSeqTable(w, seq); });
  CompMorphBody b;
  b.seq = GfxRef{"GSQD", "seq", ""};
  b.seqList = {0};
  for (int k = 0; k < 10; k++) b.keyList.push_back(k);
  b.phases = 10;
  b.verts = 3;
  // Stored phase by phase, three vertices each: vertex i of phase p is entry 3p + i, so phase 9
  // starts at entry 27 with x = 9.
  for (int p = 0; p < 10; p++)
    for (int i = 0; i < 3; i++) b.packed.push_back(PackVertex(i == 0 ? p : 0, i, 0, 0));
  return testres::Load("CMOA", "morph", [&](ChunkWriter &w) { WriteCompMorph(w, b); });
}
}  // namespace

TEST_F(CompMorph, ShowsAnyKeyOnTheModelsOwnMeshAndLetsGo) {
  int32_t anim = TenKeys();
  ASSERT_NE(anim, 0);
  auto *props = new VKCompMorphProps;
  props->m_nType = VKCompMorphFactoryInstance.m_nType;
  props->m_Morph.m_ID.Change(anim);
  game->MapList[500] = props;
  int32_t mesh = TriMesh({V(9, 9, 9), V(9, 9, 9), V(9, 9, 9)}, {VKTriangle{0, 1, 2}});
  VKModel *model = Model(mesh);
  VKMesh *shared = model->GetMesh();
  {
    // The inner scope ends the record while the model still lives, so the release can be checked.
    COMPMORPH cm;
    EXPECT_EQ(COMPMORPH_INIT(&cm, model, 500), 10);
    VKMesh *own = model->GetMesh();
    EXPECT_EQ(own->GetMorphParentID(), mesh);
    // The mesh borrows the record's arrays rather than owning a copy.
    EXPECT_EQ(own->m_pVertPos, cm.m_TmpVert);
    EXPECT_EQ(own->m_pVertNorm, cm.m_TmpNorm);
    EXPECT_EQ(own->m_pVertPos[0].x, 0.0f);
    // Out-of-range phases are clamped to 0..9, and the phase used is returned.
    EXPECT_EQ(COMPMORPH_SETPHASE(&cm, 1000), 9);
    EXPECT_EQ(own->m_pVertPos[0].x, 9.0f);
    EXPECT_EQ(own->m_pVertPos[2].y, 2.0f);
    EXPECT_EQ(COMPMORPH_SETPHASE(&cm, -3), 0);
    // The record now shows x = 0, so this 9 proves the shared mesh was not written.
    EXPECT_EQ(shared->m_pVertPos[0].x, 9.0f);
  }
  // The record has gone: the mesh shows its parent's positions again.
  EXPECT_EQ(model->GetMesh()->m_pVertPos, shared->m_pVertPos);

  // No template, another class, or another vertex count: 0.
  COMPMORPH none;
  EXPECT_EQ(COMPMORPH_INIT(&none, model, 501), 0);
  EXPECT_EQ(COMPMORPH_SETPHASE(&none, 3), 0);
  VKModel *four = Model(TriMesh({V(0, 0, 0), V(1, 0, 0), V(0, 1, 0), V(1, 1, 0)}, {VKTriangle{0, 1, 2}}));
  COMPMORPH mismatch;
  EXPECT_EQ(COMPMORPH_INIT(&mismatch, four, 500), 0);
  EXPECT_EQ(mismatch.m_TmpVert, nullptr);
  // Unregistered before the delete, so the map keeps no dangling pointer.
  game->MapList[500] = nullptr;
  delete props;
}

}  // namespace qvbubble_test
}  // namespace
