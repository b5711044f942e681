// Morph animation ("GMOA", "CMOA"), the normal table, difference morphs
// ("DMOA") and their acts stepping keys per executed frame.
#include <gtest/gtest.h>

#include <cmath>

#include "VK/animtest.h"
#include "VK/vkdmorph.h"
#include "VK/vkmorani.h"

namespace {
namespace morph_test {

namespace {

// Two vertices; phase p of the morph resources puts vertex i at (p, i, 0).
int32_t LoadTwoVertexMesh() {
  MeshBody m;
  // These positions equal phase 0 of the morph bodies, so an x of 0 alone does not tell an
  // unmorphed mesh from one showing phase 0.
  m.vertices({{0, 0, 0}, {0, 1, 0}});
  return LoadMesh("two", m);
}

// Sequences of 4 and 2 keys over 6 phases (sequence 1 shows phases 4, 5).
MorphBody SixPhases() {
  MorphBody b;
  b.seq = SeqRef();
  // An entry here is the index in keyList where a sequence begins. Key 1 of sequence 1 is
  // keyList[4 + 1], which is phase 5.
  b.seqList = {0, 4};
  b.keyList = {0, 1, 2, 3, 4, 5};
  b.phases = 6;
  b.verts = 2;
  b.flags = VKMESH_POS | VKMESH_NORM;
  for (int p = 0; p < 6; p++)
    for (int i = 0; i < 2; i++) {
      b.pos.push_back({(float)p, (float)i, 0});
      // The normal's z is p + 1 rather than unit length, so a reading names its phase: 6 means
      // phase 5, and no phase reads 0.
      b.norm.push_back({0, 0, (float)(p + 1)});
    }
  return b;
}

int32_t LoadMorph(const MorphBody &b, const std::string &name = "morph") {
  return LoadResource("GMOA", name, [&](ChunkWriter &w) { WriteMorph(w, b); });
}

// The phase a two-vertex mesh shows (its first vertex's x).
float Shown(VKModel *m) { return m->GetMesh()->m_pVertPos[0].x; }

}  // namespace

using Morphs = Anim;

// Checks that lookups go from sequence and key to a phase, then that Morph redirects the mesh's
// pointers while Morph2 writes blended values.
TEST_F(Morphs, MorphResourceBodyAndLookups) {
  LoadSeqs({4, 2});
  MorphBody b = SixPhases();
  b.flags = 0x3F;
  b.faces = 1;
  for (int p = 0; p < 6; p++) {
    b.uv.push_back({(float)p, 0});
    b.uv.push_back({(float)p, 1});
    // The channels lie above, inside and below the range 0 to 1. They read back as 128, 64 and 0,
    // which matches clamping to that range and then scaling by 128.
    b.color.push_back({2.0f, 0.5f, -1});
    b.color.push_back({0, 0, 0});
    b.tri.push_back({p, 0, 1});
    b.triNorm.push_back({0, (float)p, 0});
  }
  VKMorphAnimRes *r = Res<VKMorphAnimRes>(LoadMorph(b));
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->GetClassId(), VKCLASS_GMOA);
  EXPECT_EQ(r->m_nVertNum, 2);
  EXPECT_EQ(r->m_nFaceNum, 1);
  EXPECT_EQ(r->GetSeq()->GetSeqLength(1), 2);
  // Key 1 of sequence 1 is phase 5.
  EXPECT_FLOAT_EQ(r->GetVertPos(1, 1)->x, 5);
  EXPECT_FLOAT_EQ(r->GetVertNorm(1, 1)->z, 6);
  EXPECT_FLOAT_EQ(r->GetVertUV(1, 1)[1].v, 1);
  VKColorRGB c = r->GetVertColor(0, 2)[0];
  EXPECT_EQ(c.r, 128);  // clamped colour reading
  EXPECT_EQ(c.g, 64);
  EXPECT_EQ(c.b, 0);
  EXPECT_EQ(r->GetTri(1, 0)->v1, 4);
  EXPECT_FLOAT_EQ(r->GetTriNorm(0, 3)->y, 3);
  // Keys the lists do not hold.
  EXPECT_EQ(r->GetVertPos(1, 2), nullptr);
  EXPECT_EQ(r->GetVertPos(2, 0), nullptr);
  EXPECT_EQ(r->GetVertPos(0, -1), nullptr);

  // Morph points the mesh at the phase; nothing is copied.
  int32_t meshId = LoadTwoVertexMesh();
  VKMesh *mesh = Res<VKMesh>(meshId);
  r->Morph(mesh, 0, 3);
  EXPECT_EQ(mesh->m_pVertPos, r->GetVertPos(0, 3));
  EXPECT_EQ(mesh->m_pVertNorm, r->GetVertNorm(0, 3));
  EXPECT_EQ(mesh->m_pVertUV, r->GetVertUV(0, 3));
  EXPECT_EQ(mesh->m_pVertColor, r->GetVertColor(0, 3));
  EXPECT_EQ(mesh->m_nNumVert, 2);
  EXPECT_EQ(mesh->m_pTri, r->GetTri(0, 3));
  // Blending two keys into the mesh's current arrays.
  VKVect pos[2], norm[2];
  // After Morph the mesh points into the resource's own phase 3. Giving it local buffers first
  // matters because Morph2 writes through the mesh's pointers and would otherwise overwrite the
  // resource.
  mesh->MorphVertPos(pos);
  mesh->MorphVertNorm(norm);
  // This blends phase 1 (sequence 0, key 1) with phase 4 (sequence 1, key 0) at weight 0.25: x is
  // 1 + 0.25 * 3 = 1.75 and the normal's z is 2 + 0.25 * 3 = 2.75.
  r->Morph2(mesh, 0, 1, 1, 0, 0.25f);
  ExpectVec(pos[1], 1.75f, 1, 0);
  ExpectVec(norm[0], 0, 0, 2.75f);
}

// Load failures must exit with their exact message, and a vertex count that does not fit the mesh
// must leave the mesh alone.
TEST_F(Morphs, MorphResourceFatalAndCounts) {
  MorphBody v = SixPhases();
  v.seq.reset();
  v.version = 19980903;
  EXPECT_DEBUG_EXIT(LoadMorph(v), 1, "Load error: Invalid morph animation version.\n");
  CompMorphBody c;
  c.version = 19990702;
  EXPECT_DEBUG_EXIT(LoadResource("CMOA", "c", [&](ChunkWriter &w) { WriteCompMorph(w, c); }), 1,
                    "Load error: Invalid compressed morph animation version.\n");
  // Phase counts far beyond the chunk end the load with the read's error.
  MorphBody big;
  // The counts announce 2^40 positions while the position list stays empty, so the read has to
  // fail rather than trust the counts.
  big.phases = 1 << 20;
  big.verts = 1 << 20;
  big.flags = VKMESH_POS;
  EXPECT_DEBUG_EXIT(LoadMorph(big), 1, "Load error: Bad vertex position.\n");
  // Counts whose product times the item size would overflow 64 bits.
  CompMorphBody huge;
  // The product of the two counts is just under 2^62. Even four-byte items would take it past the
  // signed 64-bit maximum.
  huge.phases = 0x7FFFFFFF;
  huge.verts = 0x7FFFFFFF;
  huge.packed = {1, 2};
  EXPECT_DEBUG_EXIT(LoadResource("CMOA", "huge", [&](ChunkWriter &w) { WriteCompMorph(w, huge); }), 1,
                    "Load error: Bad integer vector.\n");
  // A mesh with more vertices than a phase is not pointed at it.
  MorphBody small = SixPhases();
  small.seq.reset();
  small.verts = 1;
  // Six phases of one vertex need six entries, so both lists are cut to agree with the reduced
  // vertex count.
  small.pos.resize(6);
  small.norm.resize(6);
  VKMorphAnimRes *r = Res<VKMorphAnimRes>(LoadMorph(small, "small"));
  VKMesh *mesh = Res<VKMesh>(LoadTwoVertexMesh());
  VKVect *before = mesh->m_pVertPos;
  r->Morph(mesh, 0, 0);
  EXPECT_EQ(mesh->m_pVertPos, before);
}

TEST_F(Morphs, MorphAnimLoopsFinishTriggersAndEnd) {
  LoadSeqs({4, 2});
  int32_t res = LoadMorph(SixPhases());
  // A pass counts in the frame that shows its last key: two passes of four keys give 2 triggers
  // after 8 frames. The ninth frame ends the act and triggers once more, unless m_FAEWH is 1,
  // which holds the last key without a trigger. Speed 0.5 shows each key twice because the key is
  // the whole part of the time. The switch to the follow-up sequence and its repeats count no
  // triggers.
  struct Case {
    const char *what;
    float speed;
    int32_t loops, faewh, nextseq;
    std::vector<float> shown;  // per frame
    int32_t hits;              // finish triggers after the frames
    bool activeAfter;          // after one frame more
    int32_t hitsAfter;
  } cases[] = {
      {"two passes, then it ends", 1, 2, 0, -1, {0, 1, 2, 3, 0, 1, 2, 3}, 2, false, 3},
      {"holding the end key", 1, 2, 1, -1, {0, 1, 2, 3, 0, 1, 2, 3}, 2, true, 2},
      {"half speed shows each key twice", 0.5f, 1, 0, -1, {0, 0, 1, 1, 2, 2, 3, 3}, 1, false, 2},
      {"backwards from the last key", -1, -1, 0, -1, {3, 2, 1, 0, 3, 2}, 1, true, 1},
      {"a follow-up sequence", 1, -1, 0, 1, {0, 1, 2, 3, 4, 5, 4, 5}, 0, true, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    VKModel *model = Model(LoadTwoVertexMesh());
    ProbeAct *finish = Probe(model, 50);
    auto *a = MakeAct<VKMorphAnim>(VKMorphAnimFactoryInstance, model);
    a->m_MorphAnimID.m_ID.Change(res);
    a->m_Speed = c.speed;
    a->m_LoopCount = c.loops;
    a->m_FAEWH = c.faewh;
    a->m_Nextseq = c.nextseq;
    a->m_OnFinish = 50;
    a->Activate(0);
    // Activation has given the model a clone with a morph parent, so the mesh must be fetched
    // after Activate.
    VKMesh *clone = model->GetMesh();
    ASSERT_NE(clone->GetMorphParent(), nullptr);
    // Saved before the first Execute redirects the clone to resource memory. This pointer has to
    // be back once the act ends or is deactivated.
    VKVect *own = clone->m_pVertPos;
    if (c.speed < 0) {
      // Playing backwards starts just below the length of 4, so the first key shown is 3. The
      // times run 3.99, 2.99, 1.99, 0.99, and the next step falls below 0 and wraps to key 3.
      EXPECT_FLOAT_EQ(a->m_Time, 3.99f);
    }
    for (size_t f = 0; f < c.shown.size(); f++) {
      a->Execute();
      EXPECT_FLOAT_EQ(Shown(model), c.shown[f]) << "frame " << f;
    }
    EXPECT_EQ(finish->m_nHits, c.hits);
    a->Execute();
    EXPECT_EQ(a->IsOnFlag(VKF_ACTIVE) != 0, c.activeAfter);
    EXPECT_EQ(finish->m_nHits, c.hitsAfter);
    if (!c.activeAfter) {
      EXPECT_EQ(clone->m_pVertPos, own);  // arrays restored
    }
    // Where the act has already ended itself, this is a call on an inactive act and must leave the
    // restored arrays as they are.
    a->Deactivate(0);
    EXPECT_EQ(clone->m_pVertPos, own);
    // Empties the slot m_OnFinish refers to before the next case creates its own probe under the
    // same number.
    VKBase::ObjList[50] = nullptr;
  }
}

TEST_F(Morphs, MorphAnimWithoutResourceTableOrMesh) {
  MorphBody b = SixPhases();
  b.seq.reset();
  int32_t noTable = LoadMorph(b);
  VKModel *model = Model(LoadTwoVertexMesh());
  for (int32_t res : {0, noTable}) {
    auto *a = MakeAct<VKMorphAnim>(VKMorphAnimFactoryInstance, model);
    a->m_MorphAnimID.m_ID.Change(res);
    // With a sequence table a negative speed would start the time near the last key. Without a
    // resource or a table there is no length to start from, so the time stays at 0 even across
    // Execute.
    a->m_Speed = -1;
    a->Activate(0);
    EXPECT_FLOAT_EQ(a->m_Time, 0);
    a->Execute();
    EXPECT_FLOAT_EQ(a->m_Time, 0);
    EXPECT_FLOAT_EQ(Shown(model), 0);
    a->Deactivate(0);
  }
  // Another model through the model-taking forms; a model without a mesh.
  LoadSeqs({4, 2});
  int32_t res = LoadMorph(SixPhases(), "withtable");
  VKModel *other = Model(LoadTwoVertexMesh());
  VKModel *empty = Model(0);
  auto *a = MakeAct<VKMorphAnim>(VKMorphAnimFactoryInstance, model);
  a->m_MorphAnimID.m_ID.Change(res);
  a->OnActivate2(other);
  a->Execute2(other);
  a->Execute2(other);
  // The act belongs to model, but only the model passed in may change. The first call shows key 0
  // and the second key 1.
  EXPECT_FLOAT_EQ(Shown(other), 1);
  EXPECT_FLOAT_EQ(Shown(model), 0);
  a->OnDeactivate2(other);
  a->OnActivate2(empty);
  a->Execute2(empty);
  // The two frames on the other model had moved the time on, so reading 1 after a single frame
  // shows that activation restarts it at 0. It advances even though there is no mesh to morph.
  EXPECT_FLOAT_EQ(a->m_Time, 1);
  a->OnDeactivate2(empty);
}

// Packed vertices refer to this table by index, so the order of its entries is part of the data
// format: the rings come first, then the two poles at 254 and 255.
TEST_F(Morphs, NormalTable) {
  const VKNormalQuantizer &q = vkNormalQuantizer;
  EXPECT_EQ(q.size, 256);
  ExpectVec(q.table[0], 1, 0, 0);
  ExpectVec(q.table[254], 0, 1, 0);
  ExpectVec(q.table[255], 0, -1, 0);
  // Ring 0 holds 28 longitudes on the equator; ring 1 starts right after,
  // each longitude followed by its mirror below the equator.
  for (int i = 0; i < 28; i++) EXPECT_EQ(q.table[i].y, 0) << i;
  EXPECT_GT(q.table[28].y, 0);
  EXPECT_FLOAT_EQ(q.table[29].y, -q.table[28].y);
  for (int i = 0; i < 256; i++) EXPECT_NEAR(q.table[i].GetLength(), 1, 2e-3f) << i;
  // The rings' longitude counts: 28, 28, 26, 22, 18, 12, 7.
  VKNormalQuantizer built;
  built.Create(7);
  int ring[7] = {};
  // The rings lie pi / 14 apart in latitude, so dividing the arcsine of |y| by this step and
  // rounding gives the ring number.
  float d = 3.1415925f / 14;
  // The loop stops before the poles: their latitude of pi / 2 would round to ring 7, past the end
  // of the array.
  for (int i = 0; i < 254; i++) {
    int r = (int)std::lround(std::asin(std::fabs(built.table[i].y)) / d);
    ring[r]++;
  }
  // Each ring but the equator counts twice because of its mirror: 28 + 2 * (28 + 26 + 22 + 18 + 12
  // + 7) = 254, and the two poles make 256.
  const int expect[7] = {28, 56, 52, 44, 36, 24, 14};
  for (int r = 0; r < 7; r++) EXPECT_EQ(ring[r], expect[r]) << r;
}

// Checks the decoding of packed vertices first, then the act that decodes into buffers of its own
// and lends them to the mesh.
TEST_F(Morphs, CompressedDecodeAndAct) {
  LoadSeqs({3});
  CompMorphBody b;
  b.seq = SeqRef();
  b.seqList = {0};
  // The keys run against the phases, so a mix-up of key and phase numbers shows: key 0 must read
  // as phase 2.
  b.keyList = {2, 1, 0};
  b.phases = 3;
  b.verts = 2;
  b.trans = {1, 2, 3};
  b.scale = {0.5f, 0.25f, 2};
  for (int p = 0; p < 3; p++) {
    b.packed.push_back(PackVertex(p, 0, 0, 0));
    // The position bytes are unsigned here: 255 becomes 255 * 0.25 + 2 = 65.75. The last value
    // picks the normal, entry 255 being (0, -1, 0).
    b.packed.push_back(PackVertex(0, 255, 128, 255));
  }
  int32_t res = LoadResource("CMOA", "comp", [&](ChunkWriter &w) { WriteCompMorph(w, b); });
  VKCompMorphAnim *r = Res<VKCompMorphAnim>(res);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->GetVertexNum(), 2);
  VKVect pos[2], norm[2];
  r->Morph(0, 0, pos, norm);  // key 0 is phase 2
  ExpectVec(pos[0], 2 * 0.5f + 1, 2, 3);
  ExpectVec(pos[1], 1, 255 * 0.25f + 2, 128 * 2.0f + 3);
  ExpectVec(norm[0], 1, 0, 0);
  ExpectVec(norm[1], 0, -1, 0);

  struct Case {
    const char *what;
    float speed;
    int32_t loops, freeze;
    std::vector<float> shown;
    bool activeAfter;
  } cases[] = {
      {"forwards, two passes, then it ends", 1, 2, 0, {2, 1, 0, 2, 1, 0}, false},
      {"backwards from the last whole key", -1, 1, 0, {0, 1, 2}, false},
      {"freeze holds the end key", 1, 1, 1, {2, 1, 0}, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    VKModel *model = Model(LoadTwoVertexMesh());
    auto *a = MakeAct<VKCompMorph>(VKCompMorphFactoryInstance, model);
    // The resource is set on the act's template, while speed, loops and freeze are set on the act
    // itself.
    Template<VKCompMorphProps>(a)->m_Morph.m_ID.Change(res);
    a->m_Speed = c.speed;
    a->m_LoopCount = c.loops;
    a->m_Freeze = c.freeze;
    // Taken from the mesh before activation, yet compared with the clone's pointer at the end, so
    // the clone refers to its parent's positions when it is not being morphed.
    VKVect *original = model->GetMesh()->m_pVertPos;
    a->Activate(0);
    if (c.speed < 0) {
      // Unlike VKMorphAnim, which starts at 3.99 for four keys, this act starts backwards on the
      // whole last key, 2 of three.
      EXPECT_FLOAT_EQ(a->m_Time, 2);
    }
    VKMesh *clone = model->GetMesh();
    for (size_t f = 0; f < c.shown.size(); f++) {
      a->Execute();
      // Undoes the decoding, x = byte * 0.5 + 1, to get back the phase number stored in the byte.
      EXPECT_FLOAT_EQ((clone->m_pVertPos[0].x - 1) / 0.5f, c.shown[f]) << "frame " << f;
      EXPECT_EQ(clone->m_pVertPos, a->m_MorphInfo.m_TmpVert);
    }
    a->Execute();
    EXPECT_EQ(a->IsOnFlag(VKF_ACTIVE) != 0, c.activeAfter);
    // Only a frozen act is still active here. The others have ended by themselves and must already
    // have given back the buffer and the mesh's pointer.
    if (c.activeAfter) {
      EXPECT_FLOAT_EQ(a->m_Time, 2);
      a->Deactivate(0);
    }
    EXPECT_EQ(clone->m_pVertPos, original);
    EXPECT_EQ(a->m_MorphInfo.m_TmpVert, nullptr);
  }
  // Without the template's resource nothing is allocated.
  VKModel *model = Model(LoadTwoVertexMesh());
  auto *a = MakeAct<VKCompMorph>(VKCompMorphFactoryInstance, model);
  a->Activate(0);
  a->Execute();
  EXPECT_EQ(a->m_MorphInfo.m_TmpVert, nullptr);
  EXPECT_EQ(model->GetMesh()->GetMorphParent(), nullptr);
}

// --- difference morph -----------------------------------------------------------------

namespace {

// One vertex, sequences of 4 and 2 phases. Step d of sequence 0 adds
// 10^d along x per whole step; sequence 1 (steps 4, 5) adds 0.5 along y.
DiffMorphBody Steps() {
  // Each step has its own scale, so the sum in x tells which steps were applied: 111 means steps
  // 0, 1 and 2 in full, and 6 means step 0 plus half of step 1.
  DiffMorphBody b;
  b.seq = SeqRef();
  b.seqNum = 2;
  b.steps = 6;
  b.verts = 1;
  b.scales = {{1, 1, 1}, {10, 1, 1}, {100, 1, 1}, {1000, 1, 1}, {1, 0.5f, 1}, {1, 0.5f, 1}};
  b.seqList = {0, 4};
  b.firstPhase = {{0, 0, 0}, {0, 7, 0}};
  for (int d = 0; d < 4; d++) b.packed.push_back(PackVertex(1, 0, 0, d));
  b.packed.push_back(PackVertex(0, 1, 0, 254));
  // The delta is a signed byte: -2 * 0.5 moves y by -1 for a whole step.
  b.packed.push_back(PackVertex(0, -2, 0, 255));
  return b;
}

int32_t LoadOneVertexMesh() {
  MeshBody m;
  m.vertices({{0, 0, 0}});
  return LoadMesh("one", m);
}

int32_t LoadDiff(const DiffMorphBody &b, const std::string &name = "diff") {
  return LoadResource("DMOA", name, [&](ChunkWriter &w) { WriteDiffMorph(w, b); });
}

}  // namespace

TEST_F(Morphs, DiffMorphResource) {
  LoadSeqs({4, 2});
  VKDiffMorphAnim *r = Res<VKDiffMorphAnim>(LoadDiff(Steps()));
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->GetVertexNum(), 1);
  VKVect pos, norm;
  // Morph adds to whatever the arrays hold, so SetFirstPhase has to fill them first.
  r->SetFirstPhase(1, &pos, &norm);
  ExpectVec(pos, 0, 7, 0);
  ExpectVec(norm, 0, 1, 0);  // the normal of the sequence's first step
  r->Morph(1, 1, 0.5f, &pos, &norm);
  ExpectVec(pos, 0, 7 - 2 * 0.5f * 0.5f, 0);  // signed bytes
  ExpectVec(norm, 0, -1, 0);
  // Steps and sequences the resource does not have change nothing.
  r->Morph(1, 2, 1, &pos, &norm);
  r->Morph(2, 0, 1, &pos, &norm);
  ExpectVec(pos, 0, 6.5f, 0);
  // A vertex count without steps or first phases holds no vertices.
  DiffMorphBody bare;
  bare.verts = 0x7FFFFFFF;
  EXPECT_EQ(Res<VKDiffMorphAnim>(LoadDiff(bare, "bare"))->GetVertexNum(), 0);
  // Old bodies load empty without an error.
  DiffMorphBody old = Steps();
  old.version = VKDIFFMORPH_OLDVERSION;
  VKDiffMorphAnim *o = Res<VKDiffMorphAnim>(LoadDiff(old, "old"));
  ASSERT_NE(o, nullptr);
  EXPECT_EQ(o->m_nSeqNum, 0);
  EXPECT_EQ(o->GetSeqID(), 0);
}

TEST_F(Morphs, DiffMorphIntegratesStepsPerFrame) {
  LoadSeqs({4, 2});
  int32_t res = LoadDiff(Steps());
  // A cyclic pass over four phases is 4 long, so step 3 is played too: at speed 0.25 x reaches 861
  // before it returns to 0. An open pass is 3 long, so time 4 wraps to 1 and shows 1 instead of 0.
  struct Case {
    const char *what;
    float speed;
    int32_t cyclic;
    // At speed 1.5 the times are 0, 1.5, 3, then 4.5 wrapped to 0.5, then 2. The x values follow:
    // 1 + 5 = 6, 6 + 5 + 100 = 111, a restart from the first phase with half of step 0 for 0.5,
    // and 0.5 + 0.5 + 10 = 11.
    std::vector<float> x;  // the vertex's x per frame
    int32_t passes;        // finish triggers after the frames
  } cases[] = {
      {"speed 1.5, cyclic", 1.5f, 1, {0, 6, 111, 0.5f, 11}, 1},
      {"speed 1, cyclic: ends on reaching 4", 1, 1, {0, 1, 11, 111, 0, 1}, 1},
      {"speed 1, open: ends past 3", 1, 0, {0, 1, 11, 111, 1, 11}, 1},
      {"speed 0.25: a quarter step per frame", 0.25f, 1,
       {0, 0.25f, 0.5f, 0.75f, 1, 3.5f, 6, 8.5f, 11, 36, 61, 86, 111, 361, 611, 861, 0}, 1},
      {"speed 0 keeps the shape", 0, 1, {0, 0, 0}, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    VKModel *model = Model(LoadOneVertexMesh());
    ProbeAct *finish = Probe(model, 50);
    auto *a = MakeAct<VKDiffMorph>(VKDiffMorphFactoryInstance, model);
    Template<VKDiffMorphProps>(a)->m_Morph.m_ID.Change(res);
    a->m_Speed = c.speed;
    a->m_Cyclic = c.cyclic;
    a->m_OnFinish = 50;
    a->Activate(0);
    EXPECT_EQ(a->GetPhases(), 4);
    for (size_t f = 0; f < c.x.size(); f++) {
      a->Execute();
      EXPECT_FLOAT_EQ(model->GetMesh()->m_pVertPos[0].x, c.x[f]) << "frame " << f;
    }
    EXPECT_EQ(finish->m_nHits, c.passes);
    a->Deactivate(0);
    EXPECT_EQ(a->m_MorphInfo.m_TmpVert, nullptr);
    VKBase::ObjList[50] = nullptr;
  }
}

TEST_F(Morphs, DiffMorphFollowUpLoopsAndFreeze) {
  LoadSeqs({4, 2});
  int32_t res = LoadDiff(Steps());
  VKModel *model = Model(LoadOneVertexMesh());
  auto *a = MakeAct<VKDiffMorph>(VKDiffMorphFactoryInstance, model);
  Template<VKDiffMorphProps>(a)->m_Morph.m_ID.Change(res);
  a->m_LoopCount = 2;
  a->m_Nextseq = 1;
  a->Activate(0);
  auto v = [model] { return model->GetMesh()->m_pVertPos[0]; };
  // The fourth call both shows 111 and completes the pass, so the act is already set to sequence 1
  // when the loop is done, before that sequence is drawn.
  for (float x : {0.0f, 1.0f, 11.0f, 111.0f}) {
    a->Execute();
    EXPECT_FLOAT_EQ(v().x, x);
  }
  // The pass ended and the follow-up sequence started once, keeping the
  // remaining passes.
  EXPECT_EQ(a->m_Sequence, 1);
  EXPECT_EQ(a->m_Nextseq, -1);
  EXPECT_EQ(a->m_LoopsToGo, 1);
  EXPECT_EQ(a->GetPhases(), 2);
  a->Execute();  // the first phase of sequence 1
  ExpectVec(v(), 0, 7, 0);
  a->Execute();  // step 4
  EXPECT_FLOAT_EQ(v().y, 7.5f);
  EXPECT_EQ(a->m_LoopsToGo, 0);
  a->Execute();  // passes used up: no freeze, so it ends
  EXPECT_FALSE(a->IsOnFlag(VKF_ACTIVE));

  // With freeze it stays active; a pending follow-up is installed with the
  // full loop count for the next activation.
  auto *b = MakeAct<VKDiffMorph>(VKDiffMorphFactoryInstance, model);
  Template<VKDiffMorphProps>(b)->m_Morph.m_ID.Change(res);
  b->m_LoopCount = 1;
  b->m_Freeze = 1;
  // A speed of 4 covers the whole four-phase pass in one frame, so the only pass is used up within
  // the two calls below.
  b->m_Speed = 4;
  b->Activate(0);
  b->Execute();
  b->Execute();
  EXPECT_EQ(b->m_LoopsToGo, 0);
  // The follow-up is set only after the passes are used up. The first act had it pending while
  // passes remained, and there it kept the count instead of getting a new one.
  b->m_Nextseq = 1;
  b->Execute();
  EXPECT_TRUE(b->IsOnFlag(VKF_ACTIVE));
  EXPECT_EQ(b->m_Sequence, 1);
  EXPECT_EQ(b->m_LoopsToGo, 1);
  EXPECT_EQ(b->m_Nextseq, -1);
  b->Deactivate(0);

  // Without the resource nothing happens.
  auto *c = MakeAct<VKDiffMorph>(VKDiffMorphFactoryInstance, model);
  EXPECT_EQ(c->SetSeq(1, 3), 0);
  c->Activate(0);
  c->Execute();
  EXPECT_EQ(c->m_MorphInfo.m_TmpVert, nullptr);
}

TEST_F(Morphs, Registration) {
  struct Case {
    const char *cls;
    // Names in both must have an m_Inst entry. Those in templ must not, which is why the tests set
    // m_Morph through the template.
    std::vector<const char *> both, templ;
  } cases[] = {
      {"VKMorphAnim",
       {"m_MorphAnimID", "m_Sequence", "m_Speed", "m_LoopCount", "m_OnFinish", "m_Nextseq", "m_FAEWH"},
       {}},
      {"VKCompMorph", {"m_Sequence", "m_Speed", "m_LoopCount", "m_Nextseq", "m_Freeze"}, {"m_Morph"}},
      {"VKDiffMorph",
       {"m_Sequence", "m_LoopCount", "m_Nextseq", "m_Speed", "m_Cyclic", "m_Freeze", "m_OnFinish"},
       {"m_Morph"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.cls);
    VKActFactory *f = vkObjWizard.FindActFactory(c.cls);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->GetOwner(), VKModel::Factory());
    for (const char *n : c.both) {
      VKPropInfo *d = vkObjWizard.FindPropInfo(c.cls, n, 0);
      ASSERT_NE(d, nullptr) << n;
      EXPECT_NE(d->m_Inst, nullptr) << n;
    }
    for (const char *n : c.templ) {
      VKPropInfo *d = vkObjWizard.FindPropInfo(c.cls, n, 0);
      ASSERT_NE(d, nullptr) << n;
      EXPECT_EQ(d->m_Inst, nullptr) << n;
    }
  }
  VKDiffMorphProps d;
  EXPECT_EQ(d.m_Cyclic, 1);
  // -1 stands for no follow-up, the value m_Nextseq also returns to once a follow-up has started.
  EXPECT_EQ(d.m_Nextseq, -1);
  VKMorphAnimProps m;
  EXPECT_EQ(m.m_LoopCount, -1);
  EXPECT_FLOAT_EQ(m.m_Speed, 1);
}

}  // namespace morph_test
}  // namespace
