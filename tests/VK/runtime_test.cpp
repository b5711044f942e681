// Acts, bricks and clones at run time: activation and the trigger chain,
// requests, deletion, the scene tree, matrices, messages and copies.
#include <gtest/gtest.h>

#include <algorithm>

#include "VK/traceclasses.h"
#include "VK/vkcamera.h"
#include "VK/vkhandle.h"
#include "VK/simulate.h"
#include "VK/vkcounter.h"
#include "VK/vksstor.h"
#include "support/debugout.h"

namespace {
namespace runtime_test {

namespace {

TraceAct *Act(int32_t id) {
  VKBase *o = VKBase::GetObj(id);
  return o && o->IsDerivedFrom(TraceActFactoryInstance.m_nType) ? static_cast<TraceAct *>(o) : nullptr;
}
class Runtime : public FrameLoop {};

// Root [1] with inactive trace acts: [2] names itself, [3] and [4] name each
// other, [5] -> deactivation target [6] whose own deactivation target is [7].
std::vector<uint8_t> ChainLevel() {
  LevelWriter l;
  BrickRecord(l.t, "BRTR", "TraceBrick", 1, 0x32);
  TraceActRecord(l.t, 2, 0, TM_PLAIN, 0, 0, 2);
  TraceActRecord(l.t, 3, 0, TM_PLAIN, 0, 0, 4);
  TraceActRecord(l.t, 4, 0, TM_PLAIN, 0, 0, 3);
  TraceActRecord(l.t, 5, 0, TM_PLAIN, 0, 0, 0, 6);
  TraceActRecord(l.t, 6, 0, TM_PLAIN, 0, 0, 0, 7);
  TraceActRecord(l.t, 7, 0, TM_PLAIN);
  BrickRecord(l.t, "CHBR", "TraceBrick", 20, 0x22);  // controlled
  TraceActRecord(l.t, 21, 0, TM_PLAIN);
  TraceActRecord(l.t, 22, 2, TM_PLAIN);
  l.t.end();
  BrickRecord(l.t, "CHBR", "TraceBrick", 30, 0x20).end();  // controlled, inactive
  l.t.end();
  return l.bytes();
}

}  // namespace

TEST_F(Runtime, TriggerChainsStopAtObjectsAlreadyDone) {
  Run(ChainLevel());
  Act(2)->Activate(0);
  EXPECT_EQ(TakeTrace(), "act 2 activate\n");
  Act(3)->Activate(0);
  EXPECT_EQ(TakeTrace(), "act 3 activate\nact 4 activate\n");
  Act(5)->Activate(0);
  Act(6)->Activate(0);
  TakeTrace();
  Act(5)->Deactivate(0);  // activates 6, which is active already
  EXPECT_EQ(TakeTrace(), "act 5 deactivate\n");
  Act(6)->Deactivate(0);
  EXPECT_EQ(TakeTrace(), "act 6 deactivate\nact 7 activate\n");
  Act(5)->Activate(0);
  TakeTrace();
  Act(5)->Deactivate(0);  // 6 comes back; 6's own target is not involved
  EXPECT_EQ(TakeTrace(), "act 5 deactivate\nact 6 activate\n");
}

// A storage write [8] that names itself as its activation target is re-armed
// every second frame by a wait [10] that re-arms itself through its end
// target and names [8] as its deactivation target. The write's own request
// back to itself is cut each time (one line on the debug output, the first
// time only); everything else goes on: the write stores, its deactivation
// target, the count act [13], counts every round, the wait keeps re-arming.
TEST_F(Runtime, TriggerLoopsAreCutWhileReArmingInLaterFramesWorks) {
  LevelWriter l;
  BrickRecord(l.t, "BRTR", "TraceBrick", 1, 0x32);
  l.t.act("VKSetStorage", 8).prop("VKAct", "m_nFlags").i32(0).prop("VKAct", "m_OnActivate").i32(8);
  l.t.prop("VKAct", "m_OnDeactivate").i32(13).prop("VKSetStorage", "m_Key").text("Loop");
  l.t.prop("VKSetStorage", "m_Type").i32(1).prop("VKSetStorage", "m_Value").i32(5).end();
  l.t.act("VKWait", 10).prop("VKAct", "m_nFlags").i32(2).prop("VKAct", "m_OnDeactivate").i32(8);
  l.t.prop("VKWait", "m_FlyBack").i32(1).prop("VKWait", "m_OnEnd").i32(10).end();
  l.t.brick("CHBR", "VKCounter", 12).prop("VKBrick", "m_nFlags").i32(0x32).prop("VKCounter", "m_nTerminal").real(1000);
  l.t.body();
  l.t.act("VKCount", 13).prop("VKAct", "m_nFlags").i32(0).prop("VKCount", "m_nStep").real(1).end();
  l.t.end();
  l.t.end();
  Run(l.bytes());
  testutil::debug_capture();
  for (int frame = 1; frame <= 10; frame++) game->Execute();
  std::string out = testutil::debug_text();
  EXPECT_EQ(out, "Trigger loop: act 8 is requested again while it is being activated; request not followed.\n");
  VKCounter *count = VKGetCounter(12);
  ASSERT_NE(count, nullptr);
  EXPECT_EQ(count->m_nValue, 5.0f);  // frames 2, 4, 6, 8 and 10
  int32_t stored = 0;
  EXPECT_TRUE(vkStorage.Restore("Loop", 1, &stored, 4));
  EXPECT_EQ(stored, 5);
  VKBase *write = VKBase::GetObj(8);
  ASSERT_NE(write, nullptr);
  EXPECT_FALSE(write->IsOnFlag(VKF_ACTIVE));
  vkStorage.Delete("Loop");
}

TEST_F(Runtime, PendingActivationIsLeftToTheLoopAndTriggersCanBeOff) {
  Run(ChainLevel());
  TraceAct *a = Act(5);
  a->SetFlag(VKF_ACTIVE);  // pending
  a->Deactivate(0);
  EXPECT_EQ(TakeTrace(), "");
  game->Execute();
  EXPECT_TRUE(Has(TakeTrace(), "act 5 activate"));
  game->SetFlag(VKGAME_NOTRIGGERS);
  Act(3)->Activate(0);
  a->Deactivate(0);
  EXPECT_EQ(TakeTrace(), "act 3 activate\nact 5 deactivate\n");
  EXPECT_FALSE(Act(4)->IsOnFlag(VKF_ACTIVE));
  EXPECT_FALSE(Act(6)->IsOnFlag(VKF_ACTIVE));
}

TEST_F(Runtime, PersistentActivationFollowsOnlyTheTemplatesOwnAct) {
  Run(ChainLevel());
  VKActProps *t = Act(2)->GetProps();
  Act(2)->Activate(1);
  EXPECT_TRUE(t->IsOnFlag(VKF_ACTIVE));
  Act(2)->Deactivate(1);
  EXPECT_FALSE(t->IsOnFlag(VKF_ACTIVE));
  // Another act of the same template: the template is left alone.
  auto other = std::make_unique<TraceAct>();
  other->SetProps(t);
  other->Activate(1);
  EXPECT_FALSE(t->IsOnFlag(VKF_ACTIVE));
  other->Deactivate(0);
  // deactivateSelf always deactivates persistently.
  Act(3)->Activate(1);
  ASSERT_TRUE(Act(3)->GetProps()->IsOnFlag(VKF_ACTIVE));
  Act(3)->Request(7, 1, 0, 1, 0);
  EXPECT_FALSE(Act(3)->GetProps()->IsOnFlag(VKF_ACTIVE));
  EXPECT_TRUE(Act(7)->IsOnFlag(VKF_ACTIVE));
}

TEST_F(Runtime, RequestsCreateMissingOwnersAndRefuseNonActs) {
  Run(ChainLevel());
  EXPECT_EQ(Brick(20), nullptr);
  VKRequest(21, 1, 1);
  ASSERT_NE(Brick(20), nullptr);
  EXPECT_EQ(Brick(20)->GetParent(), game->GetRoot());
  EXPECT_EQ(TakeTrace(), "act 21 activate\n");  // at once; 22 waits for the loop
  game->Execute();
  std::string f = TakeTrace();
  EXPECT_TRUE(Has(f, "brick 20 activate"));
  EXPECT_TRUE(Has(f, "act 22 activate"));
  EXPECT_TRUE(Has(f, "act 21 execute"));
  // A brick's id creates the brick and is then refused: nothing is switched.
  VKRequest(30, 1, 1);
  ASSERT_NE(Brick(30), nullptr);
  EXPECT_FALSE(Brick(30)->IsOnFlag(VKF_ACTIVE));
  VKRequest(30, 0, 0);
  // A deleted act of an existing brick is not made again.
  VKAct::DeleteAct(Act(21));
  TakeTrace();
  VKRequest(21, 1, 1);
  EXPECT_EQ(VKBase::GetObj(21), nullptr);
  VKRequest(0, 1, 1);
  VKRequest(9999, 1, 1);
  EXPECT_EQ(TakeTrace(), "");
}

TEST_F(Runtime, DeletingAnActFiresItsTargetFirst) {
  Run(ChainLevel());
  Act(6)->Activate(0);
  TakeTrace();
  VKAct::DeleteAct(Act(6));
  EXPECT_EQ(TakeTrace(), "act 6 deactivate\nact 7 activate\nact 6 destroyed\n");
  EXPECT_EQ(game->GetMapObj(6)->GetID(), 6);  // the template stays
  // With its template: the owner template's act list keeps the others.
  VKBrickProps *root = game->GetMapRoot();
  VKAct::DeleteActProps(Act(4));
  EXPECT_EQ(game->GetMapObj(4), nullptr);
  int ids = 0;
  for (VKActProps *a = root->GetFirstAct(); a; a = a->GetNext()) ids = ids * 10 + a->m_nID;
  EXPECT_EQ(ids, 23567);
}

TEST_F(Runtime, ActListOperations) {
  Run(ChainLevel());
  VKBrick *root = game->GetRoot();
  EXPECT_EQ(root->GetNumActs(), 6);
  EXPECT_EQ(Act(2)->GetPrev(), nullptr);
  EXPECT_EQ(Act(4)->GetPrev(), Act(3));
  EXPECT_EQ(root->GetLastAct(), Act(7));
  Act(7)->Remove();
  Act(7)->InsertAfter(Act(2));
  EXPECT_EQ(Act(2)->GetNext(), Act(7));
  EXPECT_EQ(Act(7)->GetNext(), Act(3));
  auto *fresh = new TraceAct;
  Act(2)->Replace(fresh);  // first in the list
  EXPECT_EQ(root->GetFirstAct(), fresh);
  EXPECT_EQ(fresh->GetOwner(), root);
  Act(2)->SetOwner(nullptr);
  delete Act(2);
  fresh->SetID(0);
  Act(7)->UpdateHierarchy();
  EXPECT_EQ(Act(7)->GetProps()->m_Parent, 1);
  EXPECT_EQ(Act(7)->GetProps()->m_Next, 3);
  root->UpdateHierarchy();
  EXPECT_EQ(root->GetProps()->m_FirstAct, 0);  // the fresh act has id 0
}

// --- bricks ----------------------------------------------------------------

namespace {

int32_t Answer(VKBrick *b, int32_t code, float *) { return b->m_nID * 1000 + code; }

// A free-standing chain root -> mid -> leaf of plain bricks.
struct Chain {
  VKBrick *root = new VKBrick, *mid = new VKBrick, *leaf = new VKBrick;
  Chain() {
    root->m_nID = 1;
    mid->m_nID = 2;
    leaf->m_nID = 3;
    root->AddChildLast(mid);
    mid->AddChildLast(leaf);
  }
  ~Chain() { delete root; }
};

bool SameMatrix(const VKMatrix &a, const VKMatrix &b, float eps = 1e-5f) {
  const float *x = &a.vx.x, *y = &b.vx.x;
  for (int i = 0; i < 16; i++)
    if (i % 4 != 3 && std::fabs(x[i] - y[i]) > eps) return false;
  return true;
}

}  // namespace

TEST_F(Runtime, MessagesGoUpToTheFirstHandler) {
  Chain c;
  EXPECT_EQ(c.leaf->Message(5, nullptr), -1);
  c.root->SetMessageHandler(Answer);
  EXPECT_EQ(c.leaf->Message(5, nullptr), 1005);  // the grandparent answers as itself
  c.mid->SetMessageHandler(Answer);
  EXPECT_EQ(c.leaf->Message(5, nullptr), 2005);
  EXPECT_EQ(c.root->Message(6, nullptr), 1006);
}

TEST_F(Runtime, WorldMatricesAreLazyAndFollowTheParentChain) {
  Chain c;
  c.root->SetRelMatrix(Translation(1, 0, 0));
  c.mid->SetRelMatrix(Translation(0, 2, 0));
  c.leaf->SetRelMatrix(Translation(0, 0, 3));
  c.root->InvalidatePos();
  EXPECT_TRUE(c.leaf->IsOnFlag(VKF_MTXDIRTY));
  EXPECT_TRUE(SameMatrix(c.leaf->GetAbsMatrix(), Translation(1, 2, 3)));
  EXPECT_FALSE(c.mid->IsOnFlag(VKF_MTXDIRTY));  // the parent was brought up to date on the way
  EXPECT_TRUE(c.leaf->IsOnFlag(VKF_PRIMBOUNDDIRTY));
  EXPECT_TRUE(c.mid->IsOnFlag(VKF_PRIMBOUNDDIRTY));
  EXPECT_FALSE(c.root->IsOnFlag(VKF_TREEBOUNDDIRTY));  // the marking stopped at the first marked brick
  // An absolute brick ignores its moving parent.
  c.leaf->SetFlag(VKF_ABSOLUTE);
  c.leaf->CalcAbsMatrix();
  c.root->SetRelMatrix(Translation(9, 0, 0));
  c.root->InvalidatePos();
  EXPECT_FALSE(c.leaf->IsOnFlag(VKF_MTXDIRTY));
  EXPECT_TRUE(SameMatrix(c.leaf->GetAbsMatrix(), Translation(0, 0, 3)));
  // SetAbsMatrix: relative under a normal parent, unchanged under 0x2000000.
  c.leaf->ClrFlag(VKF_ABSOLUTE);
  c.leaf->SetAbsMatrix(Translation(10, 10, 10));
  EXPECT_TRUE(SameMatrix(c.leaf->mtx.m_Value, Translation(1, 8, 10)));
  EXPECT_TRUE(SameMatrix(c.leaf->GetAbsMatrix(), Translation(10, 10, 10)));
  c.mid->SetFlag(VKF_CHILDLOCAL);
  c.leaf->SetAbsMatrix(Translation(4, 4, 4));
  EXPECT_TRUE(SameMatrix(c.leaf->mtx.m_Value, Translation(4, 4, 4)));
}

TEST_F(Runtime, LinkKeepsTheWorldPlacement) {
  Chain c, other;
  other.root->SetRelMatrix(Translation(5, 0, 0));
  c.leaf->SetRelMatrix(Translation(1, 1, 1));
  c.root->InvalidatePos();
  other.root->InvalidatePos();
  VKMatrix before = c.leaf->GetAbsMatrix();
  c.leaf->Link(other.root);
  EXPECT_EQ(c.leaf->GetParent(), other.root);
  EXPECT_EQ(other.root->GetLastChild(), c.leaf);
  EXPECT_TRUE(SameMatrix(c.leaf->GetAbsMatrix(), before));
  EXPECT_TRUE(SameMatrix(c.leaf->mtx.m_Value, Translation(-4, 1, 1)));
  // An absolute brick keeps its local matrix.
  c.mid->SetFlag(VKF_ABSOLUTE);
  c.mid->Link(other.root);
  EXPECT_TRUE(SameMatrix(c.mid->mtx.m_Value, VKMatrix(Translation(0, 0, 0))));
  // Under itself or its own descendant the subtree would leave the tree as
  // a loop: the brick stays where it is.
  other.root->Link(c.mid);
  c.mid->Link(c.mid);
  EXPECT_EQ(other.root->GetParent(), nullptr);
  EXPECT_EQ(c.mid->GetParent(), other.root);
  EXPECT_EQ(c.mid->GetFirstChild(), nullptr);
}

// A brick that moves itself to the end of its parent's children every time
// it runs ([3] links it under the root, and [4] switches [3] on again) is
// met again by the walk behind its sibling at most once: the frame ends.
TEST_F(Runtime, ABrickMovingAheadOfTheWalkRunsAtMostTwiceAFrame) {
  LevelWriter l;
  BrickRecord(l.t, "BRTR", "TraceBrick", 1, 0x32);
  BrickRecord(l.t, "CHBR", "TraceBrick", 2, 0x32);
  l.t.act("VKLink", 3).prop("VKAct", "m_nFlags").i32(2).prop("VKAct", "m_OnActivate").i32(4);
  l.t.prop("VKLink", "m_idParent").i32(1).end();
  l.t.act("VKActivate", 4).prop("VKAct", "m_nFlags").i32(0).prop("VKActivate", "m_Action1").i32(3).end();
  l.t.end();
  BrickRecord(l.t, "CHBR", "TraceBrick", 5, 0x32).end();
  l.t.end();
  Run(l.bytes());
  for (int frame = 1; frame <= 3; frame++) {
    game->Execute();
    std::string trace = TakeTrace();
    int runs = 0;
    for (size_t at = trace.find("brick 2 execute\n"); at != std::string::npos;
         at = trace.find("brick 2 execute\n", at + 1))
      runs++;
    EXPECT_GE(runs, 1) << trace;
    EXPECT_LE(runs, 2) << trace;
    EXPECT_TRUE(Has(trace, "brick 5 execute")) << trace;
  }
  EXPECT_EQ(Brick(1)->GetLastChild(), Brick(2));
}

TEST_F(Runtime, LinkModesPlaceANewBrick) {
  Run(ChainLevel());
  VKBrick *here = Brick(1);
  auto *anchor = new VKBrick;
  here->AddChildLast(anchor);
  anchor->SetRelMatrix(Translation(7, 0, 0));
  anchor->InvalidatePos();
  VKColiSide &s = game->GetLastColiInfo()->sensor;
  s.cnorm = VKVect{0.36f, 0.48f, 0.8f, 0};
  s.cpos = VKVect{1, 2, 3, 0};
  struct Case {
    int mode;
    VKBrick *parent;
    VKMatrix local;
  };
  VKMatrix kept = Translation(0, 5, 0), identity = Translation(0, 0, 0), fromColi;
  fromColi.Create(0.48f, -0.36f, 0.8f, 0.36f, 0.8f, -0.48f, 0.36f, 0.48f, 0.8f, 1, 2, 3);  // (ny, -nx, nz) ...
  const Case cases[] = {{0, here, kept},     {1, anchor, identity}, {2, here, fromColi},
                        {3, here, anchor->GetAbsMatrix()}, {4, anchor, kept}, {5, nullptr, kept}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.mode);
    auto *b = new VKBrick;
    b->SetRelMatrix(kept);
    anchor->Link(b, c.mode);
    EXPECT_EQ(b->GetParent(), c.parent);
    EXPECT_TRUE(SameMatrix(b->mtx.m_Value, c.local));
    if (!c.parent) delete b;
  }
}

TEST_F(Runtime, PreviousFrameMatrices) {
  Chain c;
  c.root->InvalidatePos();
  c.leaf->GetAbsMatrix();
  c.root->ClrFlag(VKF_TREEBOUNDDIRTY | VKF_PRIMBOUNDDIRTY);
  c.mid->ClrFlag(VKF_TREEBOUNDDIRTY | VKF_PRIMBOUNDDIRTY);
  VKMatrix m = Translation(1, 0, 0);
  c.leaf->SetOldMatrix(&m);
  EXPECT_TRUE(c.root->IsOnFlag(VKF_TREEBOUNDDIRTY));
  c.root->ClrFlag(VKF_TREEBOUNDDIRTY);
  c.mid->ClrFlag(VKF_TREEBOUNDDIRTY);
  c.leaf->SetOldMatrix(&m);  // the same again: nothing is marked
  EXPECT_FALSE(c.root->IsOnFlag(VKF_TREEBOUNDDIRTY));
  EXPECT_TRUE(SameMatrix(c.leaf->GetOldMatrix(), m));
  // No sweep: no previous matrix, the world matrix stands in.
  c.mid->SetFlag(VKF_NOSWEEP);
  c.root->SetOldMatrixTree();
  EXPECT_EQ(c.mid->m_pOldMtx, nullptr);
  EXPECT_EQ(&c.mid->GetOldMatrix(), &c.mid->m_CurMtx);
  EXPECT_TRUE(SameMatrix(c.leaf->GetOldMatrix(), Translation(0, 0, 0)));
}

TEST_F(Runtime, TreeOperations) {
  Chain c;
  auto *a = new VKBrick, *b = new VKBrick, *d = new VKBrick;
  a->m_pNext = b;
  b->m_pNext = d;
  c.root->AddChild(a);  // a chain of three goes in front, in order
  EXPECT_EQ(c.root->GetFirstChild(), a);
  EXPECT_EQ(d->GetNext(), c.mid);
  EXPECT_EQ(d->GetParent(), c.root);
  EXPECT_EQ(c.root->GetNumChildren(), 4);
  EXPECT_EQ(c.mid->GetPrev(), d);
  EXPECT_EQ(c.leaf->GetRoot(), c.root);
  // Pre-order never leaves the subtree.
  EXPECT_EQ(c.leaf->GetNextPO(c.mid), nullptr);
  EXPECT_EQ(c.root->GetNextPO(c.root), a);
  EXPECT_EQ(d->GetNextPO(c.root), c.mid);
  // Replace: the new brick takes the place and the children.
  auto *r = new VKBrick, *own = new VKBrick;
  r->AddChildLast(own);
  c.mid->Replace(r);
  EXPECT_EQ(d->GetNext(), r);
  EXPECT_EQ(r->GetFirstChild(), c.leaf);
  EXPECT_EQ(c.leaf->GetNext(), own);
  EXPECT_EQ(c.leaf->GetParent(), r);
  EXPECT_EQ(c.mid->GetParent(), nullptr);
  delete c.mid;
  c.mid = r;
  b->Remove();
  EXPECT_EQ(a->GetNext(), d);
  delete b;
}

TEST_F(Runtime, DestroyingFiresTheTargetsOfChildActsOnly) {
  LevelWriter l;
  BrickRecord(l.t, "BRTR", "TraceBrick", 1, 0x32);
  TraceActRecord(l.t, 9, 0, TM_PLAIN);
  BrickRecord(l.t, "CHBR", "TraceBrick", 2, 0x32);
  TraceActRecord(l.t, 3, 2, TM_PLAIN, 0, 0, 0, 9);
  BrickRecord(l.t, "CHBR", "TraceBrick", 4, 0x32);
  TraceActRecord(l.t, 5, 2, TM_PLAIN, 0, 0, 0, 9);
  TraceActRecord(l.t, 6, 2, TM_STOPSELF, 0, 0, 0, 9);  // switched off, not yet deactivated: quiet too
  l.t.end().end().end();
  Run(l.bytes());
  game->Execute();
  TakeTrace();
  delete Brick(2);  // its own act goes quietly; the child's active act fires
  EXPECT_EQ(TakeTrace(), "brick 2 destroyed\nact 3 destroyed\nact 5 deactivate\nact 9 activate\nbrick 4 destroyed\n"
                         "act 5 destroyed\nact 6 destroyed\n");
  // For this run only: the act's template stays active.
  EXPECT_TRUE(game->GetMapObj(5)->IsOnFlag(VKF_ACTIVE));
}

// Deleting with the templates: the brick goes as with DeleteTree (its
// active acts deactivated), and its templates go with it, out of the
// template tree and the id table, so nothing can make it again.
TEST_F(Runtime, DeletingWithTheTemplatesLeavesNothingToMakeAgain) {
  Run(ChainLevel());
  game->Create(20);
  game->Execute();
  TakeTrace();
  // The templates under the world root, in order: those after the deleted
  // one stay in the list.
  auto templates = [this]() {
    std::vector<int32_t> ids;
    for (VKBrickProps *t = game->GetMapRoot()->GetFirstChild(); t; t = t->GetNext()) ids.push_back(t->m_nID);
    return ids;
  };
  std::vector<int32_t> expected = templates();
  const auto at = std::find(expected.begin(), expected.end(), 20);
  ASSERT_NE(at, expected.end());
  ASSERT_NE(at + 1, expected.end()) << "a template after 20 shows the list kept whole";
  expected.erase(at);
  VKBrick::DeleteTreeProps(Brick(20));
  const std::string trace = TakeTrace();
  EXPECT_TRUE(Has(trace, "act 22 deactivate")) << trace;
  EXPECT_TRUE(Has(trace, "brick 20 destroyed")) << trace;
  for (int32_t id : {20, 21, 22}) EXPECT_EQ(game->GetMapObj(id), nullptr) << id;
  EXPECT_EQ(templates(), expected);
  EXPECT_EQ(game->Create(20), 0);
  EXPECT_EQ(Brick(20), nullptr);
}

TEST_F(Runtime, DeleteTreeDeactivatesItselfItsActsAndChildren) {
  LevelWriter l;
  BrickRecord(l.t, "BRTR", "TraceBrick", 1, 0x32);
  TraceActRecord(l.t, 9, 0, TM_PLAIN);
  BrickRecord(l.t, "CHBR", "TraceBrick", 2, 0x32);
  TraceActRecord(l.t, 3, 2, TM_PLAIN, 0, 0, 0, 9);
  BrickRecord(l.t, "CHBR", "TraceBrick", 4, 0x32).end();
  l.t.end().end();
  Run(l.bytes());
  game->Execute();
  TakeTrace();
  VKBrick::DeleteTree(Brick(2));
  EXPECT_EQ(TakeTrace(), "brick 2 deactivate\nact 3 deactivate\nact 9 activate\nact 3 destroyed\n"
                         "brick 4 deactivate\nbrick 4 destroyed\nbrick 2 destroyed\n");
  EXPECT_EQ(game->GetRoot()->GetFirstChild(), nullptr);
}

// --- clones ------------------------------------------------------------------

namespace {

// Root [1]; template [10] (controlled) with act [11] naming [12] and [1],
// child [12] resident with a primitive, child [13] not resident.
std::vector<uint8_t> CloneLevel() {
  LevelWriter w;
  BrickRecord(w.t, "BRTR", "TraceBrick", 1, 0x32);
  BrickRecord(w.t, "CHBR", "TraceBrick", 10, 0x22);
  w.t.act("TestAct", 11).prop("VKAct", "m_nFlags").i32(2).prop("TestAct", "m_Target").i32(12);
  w.t.prop("TestAct", "m_Targets").ints({1, 12, 13}).end();
  BrickRecord(w.t, "CHBR", "TraceBrick", 12, 0x32);
  w.t.prim("TestPrim").prop("VKPrim", "m_AttackGroup").i32(4).prop("VKPrim", "m_Handler").i32(11).end();
  w.t.end();
  BrickRecord(w.t, "CHBR", "TraceBrick", 13, 0x22).end();
  w.t.end().end();
  return w.bytes();
}

}  // namespace

TEST_F(Runtime, TemplateClonesTakeFreshIdsAndRemapTheirOwn) {
  Run(CloneLevel());
  VKBrickProps *t = VKGetBrickProps(10);
  VKBrick *a = t->Clone(0);
  VKBrick *b = t->Clone(VKCREATE_RESIDENTS);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(VKBase::m_nLoadFlags, VKLOAD_CLONE);
  EXPECT_EQ(a->m_nID, 10240);
  auto *act = static_cast<TestAct *>(a->GetFirstAct());
  EXPECT_EQ(act->m_nID, 10241);
  EXPECT_EQ(a->GetFirstChild()->m_nID, 10242);
  EXPECT_EQ(act->m_Target, 10242);
  EXPECT_EQ(act->m_Targets[0], 1);  // outside the copy: unchanged
  EXPECT_EQ(act->m_Targets[2], a->GetFirstChild()->GetNext()->m_nID);
  EXPECT_EQ(a->GetNumChildren(), 2);
  EXPECT_EQ(b->GetNumChildren(), 1);  // only the resident child
  EXPECT_NE(b->m_nID, a->m_nID);
  EXPECT_EQ(t->GetCreated(), nullptr);  // clones do not touch it
  EXPECT_EQ(VKBase::ObjListMap[10], 0);
  // Shared primitives name the brick made last; own copies stay with theirs.
  VKPrim *shared = VKGetBrickProps(12)->GetFirstPrim();
  EXPECT_EQ(shared->GetParent(), b->GetFirstChild());
  VKBrick *c = t->Clone(VKCREATE_OWNPRIMS);
  VKBrick *leaf = c->GetFirstChild();
  ASSERT_NE(leaf->m_ClonePrimList, nullptr);
  EXPECT_NE(leaf->GetFirstPrim(), shared);
  EXPECT_EQ(leaf->GetFirstPrim()->GetParent(), leaf);
  EXPECT_EQ(leaf->m_PrimAttacks, 4);
  // The copy's own primitive names the copy's act as its handler.
  EXPECT_EQ(leaf->GetFirstPrim()->m_Handler, c->GetFirstAct()->m_nID);
  EXPECT_EQ(shared->m_Handler, 11);
  EXPECT_EQ(shared->GetParent(), b->GetFirstChild());
  VKBrick::DeleteTree(b);
  EXPECT_EQ(shared->GetParent(), nullptr);  // no longer names a destroyed brick
  // With every run-time id in use no copy is made, of a template, a live
  // brick or an act: copies nothing can find would pile up without end.
  std::vector<int32_t> filled;
  for (int32_t id = VKBase::m_nStaticObjNum; id < VK_OBJ_NUM; id++)
    if (!VKBase::ObjList[id]) {
      VKBase::ObjList[id] = game->GetRoot();
      filled.push_back(id);
    }
  EXPECT_EQ(t->Clone(0), nullptr);
  EXPECT_EQ(game->GetRoot()->Clone(a, 1, 0), nullptr);
  EXPECT_EQ(VKGetActProps(11)->Clone(), nullptr);
  EXPECT_EQ(shared->GetParent(), nullptr);  // the template's primitives are left alone
  VKBase::ObjList[filled.back()] = nullptr;  // one id: the top of a copy, nothing below it
  VKBrick *top = t->Clone(0);
  ASSERT_NE(top, nullptr);
  EXPECT_EQ(top->m_nID, filled.back());
  EXPECT_EQ(top->GetFirstAct(), nullptr);
  EXPECT_EQ(top->GetFirstChild(), nullptr);
  VKBrick::DeleteTree(top);
  for (int32_t id : filled) VKBase::ObjList[id] = nullptr;
  VKBrick::DeleteTree(a);
  VKBrick::DeleteTree(c);
}

TEST_F(Runtime, LiveClonesCopyTheTreeAndKeepTheTemplates) {
  Run(CloneLevel());
  VKBrick *src = game->GetRoot()->Clone(VKGetBrickProps(10), 1, 0);
  ASSERT_EQ(src->GetParent(), game->GetRoot());
  // A copy takes the source's properties and goes where its mode says:
  // under this brick with the matrix kept (mode 4).
  src->SetRelMatrix(Translation(1, 2, 3));
  src->SetFlag(VKF_HIDDEN);
  auto *anchor = new VKBrick;
  Brick(1)->AddChildLast(anchor);
  anchor->SetRelMatrix(Translation(10, 0, 0));
  anchor->InvalidatePos();
  VKBrick *placed = anchor->Clone(src, 4, 0);
  ASSERT_NE(placed, nullptr);
  EXPECT_EQ(placed->GetParent(), anchor);
  EXPECT_EQ(placed->GetAbsMatrix().t.x, 11.0f);
  EXPECT_EQ(placed->GetAbsMatrix().t.y, 2.0f);
  EXPECT_TRUE(placed->IsOnFlag(VKF_HIDDEN));
  VKBrick::DeleteTree(anchor);
  VKBrick *copy = game->GetRoot()->Clone(src, 5, 0);  // mode 5: attached nowhere
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->GetParent(), nullptr);
  EXPECT_EQ(copy->GetNumChildren(), 2);  // children always come along
  EXPECT_EQ(copy->GetProps(), src->GetProps());
  EXPECT_TRUE(copy->IsOnFlag(VKF_MTXDIRTY));
  auto *act = static_cast<TestAct *>(copy->GetFirstAct());
  EXPECT_EQ(act->GetProps(), src->GetFirstAct()->GetProps());
  EXPECT_EQ(act->m_Target, copy->GetFirstChild()->m_nID);
  EXPECT_EQ(act->m_nOldFlags, 0);  // the loop activates it when it meets it
  for (VKBrick *s = src; s; s = s->GetNextPO(src)) {
    EXPECT_EQ(VKBase::ObjListMap[s->m_nID], 0);
    for (VKAct *a = s->GetFirstAct(); a; a = a->GetNext()) EXPECT_EQ(VKBase::ObjListMap[a->m_nID], 0);
  }
  VKBrick::DeleteTree(copy);
}

// The primitives of a live copy, by the source's way (made from its
// template sharing the template's list, or with copies of its own) and the
// copy's flag. Without VKCREATE_OWNPRIMS a copy holds no list of its own:
// it reads its template's list, even when the source has its own, and that
// list's primitives go on naming the brick they named. With it the copy
// holds copies of the source's primitives, naming the copy, their handler
// moved to the copy's act when the source's act was their handler, and a
// source's primitive moved afterwards leaves them where they were.
TEST_F(Runtime, LiveCopiesHoldTheirPrimitivesByTheOwnFlag) {
  struct Case {
    int srcFlags, copyFlags;
  } cases[] = {{0, 0}, {0, VKCREATE_OWNPRIMS}, {VKCREATE_OWNPRIMS, 0}, {VKCREATE_OWNPRIMS, VKCREATE_OWNPRIMS}};
  Run(CloneLevel());
  auto *shared = static_cast<TestPrim *>(VKGetBrickProps(12)->GetFirstPrim());
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.srcFlags << " " << c.copyFlags);
    shared->p1.m_Value = VKVect{0, 0, 0, 0};
    VKBrick *src = game->GetRoot()->Clone(VKGetBrickProps(10), 1, c.srcFlags);
    ASSERT_NE(src, nullptr);
    VKBrick *srcLeaf = src->GetFirstChild();
    auto *srcPrim = static_cast<TestPrim *>(srcLeaf->GetFirstPrim());
    ASSERT_EQ(srcPrim == shared, c.srcFlags == 0);
    ASSERT_EQ(srcPrim->GetParent(), srcLeaf);
    srcPrim->p1.m_Value = VKVect{1, 2, 3, 0};
    const int32_t srcHandler = srcPrim->m_Handler;
    EXPECT_EQ(srcHandler, c.srcFlags ? src->GetFirstAct()->m_nID : 11);

    VKBrick *copy = game->GetRoot()->Clone(src, 5, c.copyFlags);
    ASSERT_NE(copy, nullptr);
    VKBrick *leaf = copy->GetFirstChild();
    ASSERT_NE(leaf, nullptr);
    auto *prim = static_cast<TestPrim *>(leaf->GetFirstPrim());
    ASSERT_NE(prim, nullptr);
    EXPECT_EQ(leaf->m_PrimAttacks, 4);
    EXPECT_EQ(copy->GetFirstPrim(), nullptr);  // the top had none
    if (!c.copyFlags) {
      EXPECT_EQ(leaf->m_ClonePrimList, nullptr);
      EXPECT_EQ(prim, shared);                  // the template's, not the source's own
      EXPECT_EQ(prim->GetNext(), nullptr);
      EXPECT_EQ(shared->GetParent(), c.srcFlags ? nullptr : srcLeaf);  // not re-pointed at the copy
      EXPECT_EQ(prim->m_Handler, 11);
    } else {
      EXPECT_EQ(leaf->m_ClonePrimList, prim);
      EXPECT_NE(prim, shared);
      EXPECT_NE(prim, srcPrim);
      EXPECT_EQ(prim->GetNext(), nullptr);  // one copy per source primitive
      EXPECT_EQ(prim->GetParent(), leaf);
      EXPECT_EQ(srcPrim->GetParent(), srcLeaf);
      EXPECT_EQ(prim->m_AttackGroup, 4);
      EXPECT_EQ(prim->m_Handler, c.srcFlags ? copy->GetFirstAct()->m_nID : 11);
      EXPECT_EQ(srcPrim->m_Handler, srcHandler);
      EXPECT_EQ(prim->p1.m_Value.x, 1.0f);
      EXPECT_EQ(prim->p1.m_Value.z, 3.0f);
    }
    // The source's primitive moved: a copy sharing it moves along.
    srcPrim->p1.m_Value.x = 9.0f;
    EXPECT_EQ(prim->p1.m_Value.x, c.copyFlags == 0 && c.srcFlags == 0 ? 9.0f : (c.copyFlags ? 1.0f : 0.0f));
    // The brick's own copy of a copy: the same rule through Clone(flags).
    VKBrick *again = copy->Clone(c.copyFlags);
    ASSERT_NE(again, nullptr);
    VKPrim *againPrim = again->GetFirstChild()->GetFirstPrim();
    EXPECT_EQ(againPrim == shared, c.copyFlags == 0);
    if (c.copyFlags) {
      EXPECT_NE(againPrim, prim);
      EXPECT_EQ(againPrim->GetParent(), again->GetFirstChild());
      EXPECT_EQ(static_cast<TestPrim *>(againPrim)->p1.m_Value.x, 1.0f);
    }
    VKBrick::DeleteTree(again);
    VKBrick::DeleteTree(copy);
    VKBrick::DeleteTree(src);
  }
}

TEST_F(Runtime, BoundsAndSearches) {
  Chain c;
  c.mid->SetRelMatrix(Translation(5, 0, 0));
  c.root->InvalidatePos();
  VKSphere s;
  c.mid->GetBoundingSphere(s);
  EXPECT_EQ(s.c.x, 5.0f);
  EXPECT_EQ(s.r, 0.0f);
  VKSphere near{VKVect{5, 0, 0.5f, 0}, 1.0f}, touching{VKVect{6, 0, 0, 0}, 1.0f};
  EXPECT_TRUE(c.mid->Intersect(near));
  EXPECT_FALSE(c.mid->Intersect(touching));  // strict on each axis
  VKBox face{6, 0, 0, 7, 1, 1}, box{4, -1, -1, 6, 1, 1};
  EXPECT_FALSE(c.mid->Intersect(face));
  EXPECT_TRUE(c.mid->Intersect(box));  // touching boxes overlap
  VKBrick *chain = c.root->Within(box, nullptr);
  EXPECT_EQ(chain, c.leaf);
  EXPECT_EQ(chain->GetChain(), c.mid);
  EXPECT_EQ(c.mid->GetChain(), nullptr);
  // Spheres are tested strictly on every axis, boxes overlap when they
  // touch on any face; the bound here is the point (5, 0, 0).
  const float d[6][3] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
  for (const auto &v : d) {
    VKSphere touch{VKVect{5 + v[0], v[1], v[2], 0}, 1.0f}, in{VKVect{5 + 0.9f * v[0], 0.9f * v[1], 0.9f * v[2], 0}, 1.0f};
    EXPECT_FALSE(c.mid->Intersect(touch)) << v[0] << v[1] << v[2];
    EXPECT_TRUE(c.mid->Intersect(in)) << v[0] << v[1] << v[2];
    // A unit box whose face passes through the point.
    float lo[3], hi[3];
    for (int k = 0; k < 3; k++) {
      const float p = k == 0 ? 5.0f : 0.0f;
      lo[k] = v[k] > 0 ? p : (v[k] < 0 ? p - 1 : p - 0.5f);
      hi[k] = v[k] > 0 ? p + 1 : (v[k] < 0 ? p : p + 0.5f);
    }
    VKBox face{lo[0], lo[1], lo[2], hi[0], hi[1], hi[2]};
    EXPECT_TRUE(c.mid->Intersect(face)) << v[0] << v[1] << v[2];
  }
  // A moved brick is tested where it is now.
  c.mid->SetRelMatrix(Translation(50, 0, 0));
  c.mid->InvalidatePos();
  VKSphere there{VKVect{50, 0, 0, 0}, 0.5f};
  EXPECT_TRUE(c.mid->Intersect(there));
  VKBox thereBox{49, -1, -1, 51, 1, 1};
  EXPECT_TRUE(c.mid->Intersect(thereBox));
  c.mid->SetRelMatrix(Translation(5, 0, 0));
  c.mid->InvalidatePos();
  // The sphere search puts every intersecting brick at the front of the
  // chain, in the walk's order.
  VKSphere around{VKVect{5, 0, 0, 0}, 0.5f};
  VKBrick *found = c.root->Within(around, nullptr);
  EXPECT_EQ(found, c.leaf);
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found->GetChain(), c.mid);
  EXPECT_EQ(c.mid->GetChain(), nullptr);
}

// --- handles -------------------------------------------------------------------

TEST_F(Runtime, HandlesResolveLiveObjectsOfTheRightClassOnly) {
  auto *b = new TraceBrick;
  auto *a = new TraceAct;
  VKHandle hb = VKHandleOf(b), ha = VKHandleOf(a);
  EXPECT_NE(hb, 0u);
  EXPECT_EQ(VKHandleOf(b), hb);
  EXPECT_EQ(VKHandleGet(hb), b);
  EXPECT_EQ(VKHandleGet(hb, VKBrick::Factory()->m_nType), b);
  EXPECT_EQ(VKHandleGet(hb, TraceBrickFactoryInstance.m_nType), b);
  EXPECT_EQ(VKHandleGet(hb, VKCamera::Factory()->m_nType), nullptr);
  EXPECT_EQ(VKHandleGet(ha, VKBrick::Factory()->m_nType), nullptr);
  EXPECT_EQ(VKHandleGet(0), nullptr);
  EXPECT_EQ(VKHandleOf(nullptr), 0u);
  // The word keeps the handle's bits.
  float word = 0;
  VKArgSetObj(word, a);
  uint32_t bits;
  memcpy(&bits, &word, 4);
  EXPECT_EQ(bits, ha);
  EXPECT_EQ(VKArgGetObj(word, VKAct::Factory()->m_nType), a);
  int count = VKHandleCount();
  delete b;
  delete a;
  EXPECT_EQ(VKHandleCount(), count - 2);
  EXPECT_EQ(VKHandleGet(hb), nullptr);
  EXPECT_EQ(VKArgGetObj(word), nullptr);
  // A new object never answers to a dead one's handle.
  auto *n = new TraceBrick;
  EXPECT_NE(VKHandleOf(n), hb);
  EXPECT_EQ(VKHandleGet(hb), nullptr);
  delete n;
  VKArgSetInt(word, -5);
  EXPECT_EQ(VKArgGetInt(word), -5);
}

}  // namespace runtime_test
}  // namespace
