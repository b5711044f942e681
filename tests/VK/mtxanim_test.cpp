// Sequence tables and matrix animation: the "GSQD", "GTMC" and "GTMA"
// bodies, the table lookups and the VKMtxAnim act stepping its bricks.
#include <gtest/gtest.h>

#include "VK/animtest.h"
#include "VK/vkmodel.h"
#include "VK/vkmtxani.h"

namespace {
namespace mtxanim_test {

namespace {

Mat9 Diag(float d) { return {d, 0, 0, 0, d, 0, 0, 0, d}; }

int32_t LoadMtxComp(const MtxCompBody &b, const std::string &name = "mtx") {
  return LoadResource("GTMC", name, [&](ChunkWriter &w) { WriteMtxComp(w, b); });
}

// One sequence of `keys` keys over two bricks: brick 0 constant (rotation
// 0, translation 0), brick 1 following channel 1 of both tables: key k
// shows translation (k, 0, 0) and rotation diag(k % 4 + 1).
MtxCompBody TwoBricks(int16_t keys) {
  MtxCompBody b;
  b.seq = SeqRef();
  b.keys = {keys};
  b.bricks = 2;
  b.transdb = {1};
  b.rotdb = {1};
  b.baseTrans = {0, 1};
  b.baseRot = {0, 1};
  std::vector<int16_t> trans, rot;
  for (int16_t k = 0; k < keys; k++) {
    trans.push_back(k);
    rot.push_back((int16_t)(k % 4));
    b.trans.push_back({(float)k, 0, 0});
  }
  b.transTables = {trans};
  b.rotTables = {rot};
  for (int i = 0; i < 4; i++) b.rots.push_back(Diag((float)(i + 1)));
  return b;
}

}  // namespace

using Sequences = Anim;

TEST_F(Sequences, TableKeepsLengthsNotNames) {
  SeqTableBody b;
  b.seqs = {{"swim", 10}, {"turn", 1}, {"bite", 25}};
  int32_t id = LoadResource("GSQD", "t", [&](ChunkWriter &w) {
    w.i32(b.version);
    w.begin("XTRA").i32(7).end();  // unknown chunks around the table are skipped
    w.begin("GSEQ").i32(3);
    for (auto &s : b.seqs) w.str(s.first).i32(s.second);
    w.begin("NEST").i32(1).end();  // nested after the records
    w.end();
    w.begin("ZZZZ").end();
  });
  VKAnimSeq *t = Res<VKAnimSeq>(id);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->GetClassId(), VKCLASS_GSQD);
  EXPECT_EQ(t->GetSeqNum(), 3);
  EXPECT_EQ(t->GetSeqLength(0), 10);
  EXPECT_EQ(t->GetSeqLength(1), 1);
  EXPECT_EQ(t->GetSeqLength(2), 25);
  // A sequence the table does not have has no keys.
  EXPECT_EQ(t->GetSeqLength(3), 0);
  EXPECT_EQ(t->GetSeqLength(-1), 0);
  EXPECT_EQ(VKAnimSeqFactoryInstance.GetClassName(), nullptr);
  EXPECT_EQ(VKAnimSeqFactoryInstance.Regeneratable(), 0);
}

TEST_F(Sequences, EmptyAndReplacedTables) {
  struct Case {
    const char *what;
    std::vector<std::vector<int32_t>> chunks;  // one "GSEQ" per entry
    int32_t num;
    int32_t last;
  } cases[] = {
      {"no GSEQ", {}, 0, 0},
      {"n = 0 leaves the table empty", {{}}, 0, 0},
      {"a later GSEQ replaces the table", {{4, 5}, {7}}, 1, 7},
      {"an empty later GSEQ keeps the earlier table", {{4, 5}, {}}, 2, 5},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    int32_t id = LoadResource("GSQD", c.what, [&](ChunkWriter &w) {
      w.i32(VKANIMSEQ_VERSION);
      for (auto &lengths : c.chunks) {
        w.begin("GSEQ").i32((int32_t)lengths.size());
        for (int32_t l : lengths) w.str("x").i32(l);
        w.end();
      }
    });
    VKAnimSeq *t = Res<VKAnimSeq>(id);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->GetSeqNum(), c.num);
    EXPECT_EQ(t->GetSeqLength(c.num - 1), c.last);
    EXPECT_EQ(t->m_SeqLengths == nullptr, c.num == 0);
  }
}

TEST_F(Sequences, FatalTables) {
  SeqTableBody wrong;
  wrong.version = 19980901;
  EXPECT_DEBUG_EXIT(LoadSeqTable("v", wrong), 1, "Load error: Invalid animation sequence version.\n");
  // A count the chunk cannot hold ends the load before anything is allocated.
  EXPECT_DEBUG_EXIT(LoadResource("GSQD", "n",
                                 [](ChunkWriter &w) { w.i32(VKANIMSEQ_VERSION).begin("GSEQ").i32(0x40000000).end(); }),
                    1, "Load error: ");
}

using MtxAnims = Anim;

TEST_F(MtxAnims, CompressedTableLookups) {
  LoadSeqs({3});
  // Brick 0: rotation constant 0 / -3; brick 1: rotation channel 2 of two.
  MtxCompBody b;
  b.seq = SeqRef();
  b.keys = {3};
  b.bricks = 3;
  b.transdb = {0};
  b.rotdb = {2};
  b.baseTrans = {0, -1, -2};
  b.baseRot = {0, -3, 2};
  b.rotTables = {{9, 1, 9, 2, 9, 3}};  // key k: channel 0 unused (9), channel 1 rotation k + 1
  for (int i = 0; i < 4; i++) b.rots.push_back(Diag((float)(i + 1)));
  b.trans = {{0, 0, 0}, {1, 2, 3}, {4, 5, 6}};
  VKMtxCompAnimRes *r = Res<VKMtxCompAnimRes>(LoadMtxComp(b));
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->GetSeq()->GetSeqLength(0), 3);
  EXPECT_EQ(r->ShortSize, 1 + 1 + 3 + 3 + 6);
  VKBrick *x = MakeBrick(VKBrickFactoryInstance);
  struct Case {
    int32_t brick, key;
    float rot;
    VKVect t;
  } cases[] = {
      {0, 0, 1, V(0, 0, 0)}, {0, 2, 1, V(0, 0, 0)}, {1, 0, 4, V(1, 2, 3)},
      {1, 2, 4, V(1, 2, 3)}, {2, 0, 2, V(4, 5, 6)}, {2, 2, 4, V(4, 5, 6)},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << "brick " << c.brick << " key " << c.key);
    x->mtx.m_Value.MakeIdentity();
    EXPECT_EQ(r->GetMatrix(x, c.brick, 3, 0, c.key), 1);
    EXPECT_FLOAT_EQ(x->mtx.m_Value.vx.x, c.rot);
    EXPECT_FLOAT_EQ(x->mtx.m_Value.vz.z, c.rot);
    ExpectVec(x->mtx.m_Value.t, c.t.x, c.t.y, c.t.z);
  }
  // Parts the tables do not hold leave the brick as it is.
  x->mtx.m_Value.MakeIdentity();
  for (auto [i, k] : {std::pair{2, 3}, {2, -1}, {3, 0}, {-4, 0}}) EXPECT_EQ(r->GetMatrix(x, i, 3, 0, k), 0);
  EXPECT_EQ(r->GetMatrix(x, 0, 3, 1, 0), 0);
  EXPECT_FLOAT_EQ(x->mtx.m_Value.vx.x, 1);
}

TEST_F(MtxAnims, CompressedBlockSmallerThanItsEntries) {
  // The entries always fit: a block size below them is grown.
  LoadSeqs({4});
  MtxCompBody b = TwoBricks(4);
  b.shortSize = 2;
  VKMtxCompAnimRes *r = Res<VKMtxCompAnimRes>(LoadMtxComp(b));
  ASSERT_NE(r, nullptr);
  VKBrick *x = MakeBrick(VKBrickFactoryInstance);
  EXPECT_EQ(r->GetMatrix(x, 1, 2, 0, 3), 1);
  EXPECT_FLOAT_EQ(x->mtx.m_Value.t.x, 3);
  EXPECT_FLOAT_EQ(x->mtx.m_Value.vy.y, 4);
}

TEST_F(MtxAnims, FatalBodies) {
  MtxCompBody c;
  c.version = 19980903;
  EXPECT_DEBUG_EXIT(LoadMtxComp(c), 1, "Load error: Invalid compressed matrix animation version.\n");
  MtxRleBody r;
  r.version = 1;
  EXPECT_DEBUG_EXIT(LoadResource("GTMA", "r", [&](ChunkWriter &w) { WriteMtxRle(w, r); }), 1,
                    "Load error: Invalid matrix animation version.\n");
  MtxCompBody ref;
  ref.seq = GfxRef{"GSQD", "missing", ""};
  EXPECT_DEBUG_EXIT(LoadMtxComp(ref), 1, "Load error: Ref'd resource not found\n");
  // A channel table larger than the chunk.
  EXPECT_DEBUG_EXIT(LoadResource("GTMC", "big",
                                 [](ChunkWriter &w) {
                                   w.i32(VKMTXANIM_VERSION).begin("GTMC").i32(0).i16(1).i16(30000);
                                   w.i16(0).i16(0).i16(0).i16(30000).i16(0).end();
                                 }),
                    1, "Load error: Bad short integer vector.\n");
}

TEST_F(MtxAnims, RunLengthCursors) {
  LoadSeqs({8});
  MtxRleBody b;
  b.seq = SeqRef();
  // Sequence 0: rotation runs [0,2) identity, [2,5) rot 1; translation
  // runs [0,3) trans 0, [3,8) trans 1.
  b.seqs = {{0, 2}};
  b.keys = {{2, -1}, {5, 1}, {3, 0}, {8, 1}};
  b.rots = {Diag(2), Diag(3)};
  b.trans = {{1, 0, 0}, {2, 0, 0}};
  VKMtxAnimRes *r = Res<VKMtxAnimRes>(LoadResource("GTMA", "rle", [&](ChunkWriter &w) { WriteMtxRle(w, b); }));
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->GetSeq()->GetSeqLength(0), 8);
  int32_t rc = -1, tc = -1;
  struct Step {
    int32_t t;
    float rot, x;
    int32_t rc, tc;
  } steps[] = {{0, 1, 1, 0, 2}, {1, 1, 1, 0, 2}, {2, 3, 1, 1, 2}, {3, 3, 2, 1, 3}, {4, 3, 2, 1, 3}};
  for (const Step &s : steps) {
    SCOPED_TRACE(s.t);
    VKMatrix m;
    r->GetMatrix(m, 0, s.t, rc, tc);
    EXPECT_FLOAT_EQ(m.vx.x, s.rot);
    EXPECT_FLOAT_EQ(m.t.x, s.x);
    EXPECT_EQ(rc, s.rc);
    EXPECT_EQ(tc, s.tc);
  }
  // Cursors only move forwards; a caller restarts them with -1.
  VKVect v;
  r->GetTrans(v, 0, 0, tc);
  EXPECT_FLOAT_EQ(v.x, 2);
  tc = -1;
  r->GetTrans(v, 0, 0, tc);
  EXPECT_FLOAT_EQ(v.x, 1);
  // A sequence the resource does not have: identity and no translation.
  rc = tc = -1;
  VKMatrix m;
  r->GetMatrix(m, 3, 0, rc, tc);
  EXPECT_FLOAT_EQ(m.vx.x, 1);
  EXPECT_FLOAT_EQ(m.t.x, 0);
}

TEST_F(MtxAnims, ActPlaysKeysThenEndsWithFinishTrigger) {
  LoadSeqs({10});
  int32_t res = LoadMtxComp(TwoBricks(10));
  VKModel *owner = MakeBrick<VKModel>(VKModelFactoryInstance, 1);
  VKBrick *root = MakeBrick(VKBrickFactoryInstance, 2);
  VKBrick *part = MakeBrick(VKBrickFactoryInstance, 3);
  root->AddChild(part);
  Adopted(part);
  root->mtx.m_Value.TransR(V(0, 9, 0));
  ProbeAct *finish = Probe(owner, 50);
  auto *a = MakeAct<VKMtxAnim>(VKMtxAnimFactoryInstance, owner, 40);
  a->m_MtxAnimID.m_ID.Change(res);
  a->m_LoopCount = 1;
  a->m_OnFinish = 50;
  a->m_MeshList.Add(2);
  a->m_MeshList.Add(3);
  a->Activate(0);
  for (int f = 0; f < 10; f++) {
    SCOPED_TRACE(f);
    root->GetAbsMatrix();
    a->Execute();
    ASSERT_TRUE(a->IsOnFlag(VKF_ACTIVE));
    // The first brick keeps its matrix (no m_bAnimateRoot) but is
    // invalidated, so its children follow.
    EXPECT_FLOAT_EQ(root->mtx.m_Value.t.y, 9);
    EXPECT_TRUE(root->IsOnFlag(VKF_MTXDIRTY));
    EXPECT_FLOAT_EQ(part->mtx.m_Value.t.x, (float)f);
    EXPECT_FLOAT_EQ(part->mtx.m_Value.vx.x, (float)(f % 4 + 1));
  }
  EXPECT_EQ(a->m_LoopsToGo, 0);
  EXPECT_EQ(finish->m_nHits, 0);
  a->Execute();
  EXPECT_FALSE(a->IsOnFlag(VKF_ACTIVE));
  EXPECT_EQ(finish->m_nHits, 1);
  EXPECT_FLOAT_EQ(part->mtx.m_Value.t.x, 9);  // left where the last frame put it
}

TEST_F(MtxAnims, ActRootMissingBricksAndNegativeSpeed) {
  LoadSeqs({4});
  int32_t res = LoadMtxComp(TwoBricks(4));
  VKModel *owner = MakeBrick<VKModel>(VKModelFactoryInstance, 1);
  VKBrick *root = MakeBrick(VKBrickFactoryInstance, 2);
  auto *a = MakeAct<VKMtxAnim>(VKMtxAnimFactoryInstance, owner, 40);
  a->m_MtxAnimID.m_ID.Change(res);
  a->m_bAnimateRoot = 1;
  a->m_Speed = -0.5f;
  a->m_MeshList.Add(2);
  a->m_MeshList.Add(77);  // does not exist: skipped, brick numbering kept
  root->mtx.m_Value.TransR(V(5, 5, 5));
  a->Activate(0);
  EXPECT_FLOAT_EQ(a->m_Time, 3);  // a negative speed starts at the last key
  a->Execute();
  // The root, animated too, takes brick 0's constant part.
  ExpectVec(root->mtx.m_Value.t, 0, 0, 0);
  EXPECT_FLOAT_EQ(a->m_Time, 2.5f);
  EXPECT_FLOAT_EQ(a->WhatTimeisit(), 2.5f / -2.0f);
  a->SetTime(-0.25f);
  EXPECT_FLOAT_EQ(a->m_Time, 0.5f);
  // Truncation toward zero: (-1, 0) still shows key 0; the pass ends at -1.
  EXPECT_EQ(a->WillEnd(), 0);
  a->Execute();
  EXPECT_FLOAT_EQ(a->m_Time, 0);
  EXPECT_EQ(a->WillEnd(), 0);
  a->Execute();
  EXPECT_FLOAT_EQ(a->m_Time, -0.5f);
  EXPECT_EQ(a->WillEnd(), 1);
  EXPECT_EQ(a->m_LoopsToGo, -1);
  a->Execute();
  EXPECT_FLOAT_EQ(a->m_Time, 3);
  EXPECT_TRUE(a->IsOnFlag(VKF_ACTIVE));  // endless
}

TEST_F(MtxAnims, ActWithoutResourceOrSequenceDoesNothing) {
  MtxCompBody b = TwoBricks(4);
  b.seq.reset();  // no sequence table
  int32_t res = LoadMtxComp(b);
  VKModel *owner = MakeBrick<VKModel>(VKModelFactoryInstance, 1);
  VKBrick *part = MakeBrick(VKBrickFactoryInstance, 3);
  for (int32_t which : {0, res}) {
    auto *a = MakeAct<VKMtxAnim>(VKMtxAnimFactoryInstance, owner);
    a->m_MtxAnimID.m_ID.Change(which);
    a->m_MeshList.Add(0);
    a->m_MeshList.Add(3);
    a->m_Speed = -1;
    a->Activate(0);
    EXPECT_FLOAT_EQ(a->m_Time, 0);
    a->Execute();
    EXPECT_FLOAT_EQ(a->m_Time, 0);
    EXPECT_EQ(a->WillEnd(), 0);
    EXPECT_EQ(a->WhatTimeisit(), 0);
  }
  EXPECT_FLOAT_EQ(part->mtx.m_Value.vx.x, 1);
}

TEST_F(MtxAnims, Registration) {
  VKActFactory *f = vkObjWizard.FindActFactory("VKMtxAnim");
  ASSERT_EQ(f, &VKMtxAnimFactoryInstance);
  EXPECT_EQ(f->GetOwner(), VKModel::Factory());
  const char *names[] = {"m_MtxAnimID", "m_Sequence", "m_Speed", "m_LoopCount", "m_bAnimateRoot", "m_OnFinish",
                         "m_MeshList"};
  for (const char *n : names) {
    VKPropInfo *d = vkObjWizard.FindPropInfo("VKMtxAnim", n, 0);
    ASSERT_NE(d, nullptr) << n;
    EXPECT_NE(d->m_Inst, nullptr);
    EXPECT_NE(d->m_Props, nullptr);
  }
  EXPECT_EQ(vkObjWizard.FindPropInfo("VKMtxAnim", "m_MeshList", 0)->m_nFlags, 4);
  EXPECT_EQ(vkObjWizard.FindPropInfo("VKMtxAnim", "m_Nextseq", 0), nullptr);
  VKMtxAnimProps p;
  EXPECT_FLOAT_EQ(p.m_Speed, 1);
  EXPECT_EQ(p.m_LoopCount, -1);
  VKMtxAnim a;
  EXPECT_EQ(a.m_Nextseq, -1);
}

}  // namespace mtxanim_test
}  // namespace
