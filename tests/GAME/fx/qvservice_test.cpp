// Effect services: the Hermite curve and the weak brick handle.
#include "GAME/fx/qvservice.h"

#include <gtest/gtest.h>

#include "GAME/core/envirfx.h"
#include "GAME/effecttest.h"
#include "GAME/fx/qvmodel.h"
#include "VK/vkmat.h"

namespace {
namespace qvservice_test {

TEST(Hermite, EndsTangentsAndAliasing) {
  VKVect a = V(1, 2, 3), b = V(4, -1, 0), ta = V(0, 5, 0), tb = V(2, 0, 2), out;
  out.w = 7;
  QVCalculateHermiteSpline(out, a, b, ta, tb, 0.0f);
  EXPECT_TRUE(Near3(out, a, 0.0f));
  EXPECT_EQ(out.w, 7.0f);
  QVCalculateHermiteSpline(out, a, b, ta, tb, 1.0f);
  EXPECT_TRUE(Near3(out, b, 0.0f));
  // Slopes at the ends are the tangents.
  const float h = 1e-3f;
  VKVect p0, p1;
  QVCalculateHermiteSpline(p0, a, b, ta, tb, 0.0f);
  QVCalculateHermiteSpline(p1, a, b, ta, tb, h);
  EXPECT_TRUE(Near3((p1 - p0) / h, ta, 2e-2f));
  QVCalculateHermiteSpline(p0, a, b, ta, tb, 1.0f - h);
  QVCalculateHermiteSpline(p1, a, b, ta, tb, 1.0f);
  EXPECT_TRUE(Near3((p1 - p0) / h, tb, 2e-2f));
  // The result may overwrite an input.
  VKVect mid;
  QVCalculateHermiteSpline(mid, a, b, ta, tb, 0.5f);
  QVCalculateHermiteSpline(a, a, b, ta, tb, 0.5f);
  EXPECT_TRUE(Near3(a, mid, 0.0f));
}

using DeathTest = Effects;

TEST_F(DeathTest, AReferenceSeesItsBrickGoAndItsIdTakenByAnother) {
  QVDeathTest empty;
  VKBrick *none = nullptr;
  EXPECT_EQ(empty.Died(), 1);
  EXPECT_EQ(empty.Died(none), 1);
  EXPECT_EQ(empty.Get(), nullptr);
  empty.Kill();

  VKBrick *b = Add(new VKBrick);
  int32_t id = b->GetID();
  QVDeathTest ref;
  ref.Init(b);
  VKBrick *found = nullptr;
  EXPECT_EQ(ref.Died(found), 0);
  EXPECT_EQ(found, b);
  EXPECT_EQ(ref.Get(), b);
  // The brick goes and a new one takes its id: gone, though Get finds the
  // newcomer.
  VKBrick::DeleteTree(b);
  EXPECT_EQ(ref.Died(), 1);
  VKBrick *newcomer = new VKBrick;
  newcomer->AddToList(id);
  root->AddChildLast(newcomer);
  ASSERT_EQ(newcomer->GetID(), id);
  EXPECT_EQ(ref.Died(found), 1);
  EXPECT_EQ(found, newcomer);
  EXPECT_EQ(ref.Get(), newcomer);
  // Kill does nothing to the newcomer and keeps the reference.
  ref.Kill();
  EXPECT_FALSE(newcomer->m_nFlags & VKF_DELETE);
  EXPECT_EQ(ref.id, id);

  QVDeathTest live;
  live.Init(newcomer);
  live.Kill();
  EXPECT_TRUE(newcomer->m_nFlags & VKF_DELETE);
  EXPECT_EQ(live.id, 0);
  EXPECT_EQ(live.Died(), 1);
}

// --- water level, lengths, interpolation ------------------------------------------------

TEST(Lengths, EstimateAndExact) {
  EXPECT_EQ(VecLen2(3, 4), 5.5f);
  EXPECT_EQ(VecLen2(-4, 3), 5.5f);
  EXPECT_EQ(VecLen2(2, 2), 3.0f);
  EXPECT_EQ(VecLen3(V(2, 3, 6)), 7.0f);
}

TEST(CatmullRom, EndsSlopeAndFloatForm) {
  VKVect p0 = V(0, 0, 0), p1 = V(1, 2, 0), p2 = V(3, 2, 1), p3 = V(4, 0, 5), out;
  out.w = 9;
  QVCalculateSpline(out, p0, p1, p2, p3, 0.0f);
  EXPECT_TRUE(Near3(out, p1, 0.0f));
  EXPECT_EQ(out.w, 9.0f);
  QVCalculateSpline(out, p0, p1, p2, p3, 1.0f);
  EXPECT_TRUE(Near3(out, p2, 0.0f));
  QVCalculateSplineSpeed(out, p0, p1, p2, p3, 0.0f);
  EXPECT_TRUE(Near3(out, (p2 - p0) * 0.5f));
  // The float forms are the vector forms' components; t extrapolates.
  QVCalculateSpline(out, p0, p1, p2, p3, 1.5f);
  EXPECT_EQ(QVCalculateSpline(p0.y, p1.y, p2.y, p3.y, 1.5f), out.y);
  VKVect a = V(1, 0, 0), b = V(0, 1, 0), ta = V(2, 0, 0), tb = V(0, 0, 3);
  QVCalculateHermiteSplineSpeed(out, a, b, ta, tb, 0.0f);
  EXPECT_TRUE(Near3(out, ta));
  QVCalculateHermiteSplineSpeed(out, a, b, ta, tb, 1.0f);
  EXPECT_TRUE(Near3(out, tb));
  EXPECT_EQ(QVCalculateHermiteSpline(1.0f, 0.0f, 2.0f, 0.0f, 0.0f), 1.0f);
  EXPECT_EQ(QVCalculateHermiteSpline(1.0f, 5.0f, 2.0f, 0.0f, 1.0f), 5.0f);
  QVShakeInit();
  EXPECT_EQ(QVShake(1, 2, 3, 4), 1);
}

using WaterLevel = Effects;

// The edges of the volumes as a table: (point, expected height).
TEST_F(WaterLevel, BoxEdgesSphereEdgeLastVolumeWins) {
  auto *box = Add(new TREnvirDef, nullptr, 0, 10, 0);
  box->m_Range = -1.0f;
  box->m_Box = VKBox{-5, -5, -5, 5, 5, 5};
  auto *sphere = Add(new TREnvirDef, nullptr, 100, 20, 0);
  sphere->m_Range = 4.0f;
  auto *dry = Add(new TREnvirDef, nullptr, 0, 30, 0);  // holds no water
  dry->m_Range = 1000.0f;
  dry->m_Effect = 4;
  struct Case {
    VKVect p;
    float level;
  } cases[] = {
      {V(-5, 5, -5), 10},          // lower faces are inside
      {V(5, 10, 0), 1000000},      // upper x face is outside
      {V(0, 15, 0), 1000000},      // upper y face
      {V(0, 10, 4.999f), 10},
      {V(104, 20, 0), 1000000},    // exactly the radius: outside
      {V(103.9f, 20, 0), 20},
      {V(50, 0, 0), 1000000},
  };
  for (const Case &c : cases) {
    VKVect p = c.p;
    EXPECT_EQ(QVWaterLevel(p), c.level) << p.x << " " << p.y << " " << p.z;
  }
  // Two volumes hold the point: the one later in the list gives the height
  // (the list runs from the newest volume).
  auto *older = Add(new TREnvirDef, nullptr, 0, 50, 0);
  older->m_Range = 100.0f;
  auto *newer = Add(new TREnvirDef, nullptr, 0, 60, 0);
  newer->m_Range = 100.0f;
  VKVect p = V(0, 40, 0);
  EXPECT_EQ(TREnvirDef::m_ActiveList, newer);
  EXPECT_EQ(QVWaterLevel(p), 50.0f);
  p = V(0, 12, 0);
  EXPECT_EQ(QVWaterLevel(p), 10.0f);  // the box, created first, is last in the list
  VKBrick::DeleteTree(box);
  EXPECT_EQ(QVWaterLevel(p), 50.0f);
}

// --- pooled list ------------------------------------------------------------------------

TEST(Chain, BlocksWalksAndDetachWhileWalking) {
  QVChain c;
  c.Init(3, 16);
  auto *base = static_cast<unsigned char *>(c.m_databuffer);
  void *a = c.Attach(), *b = c.Attach(), *d = c.Attach();
  EXPECT_EQ(a, base + 32);
  EXPECT_EQ(b, base + 16);
  EXPECT_EQ(d, base + 0);
  EXPECT_EQ(c.Attach(), nullptr);
  // Newest first; releasing the current block visits every other once.
  std::vector<void *> seen;
  if (c.TraverseStart()) {
    QVChain::QVChainStruct *n;
    do {
      n = c.Traverse();
      seen.push_back(c.GetData());
      if (c.GetData() == b) c.Detach();
    } while (n);
  }
  EXPECT_EQ(seen, (std::vector<void *>{d, b, a}));
  EXPECT_EQ(c.GetData(), a);
  // The released block is the next one handed out, with its old contents.
  static_cast<unsigned char *>(b)[0] = 0xAB;
  EXPECT_EQ(c.Attach(), b);
  EXPECT_EQ(static_cast<unsigned char *>(b)[0], 0xAB);
  // Detaching the only used block empties the list.
  c.ClearChain();
  void *only = c.Attach();
  c.Detach();
  EXPECT_EQ(c.GetData(), nullptr);
  EXPECT_EQ(c.TraverseStart(), nullptr);
  EXPECT_EQ(c.Attach(), only);
}

// --- tree switches and passes -----------------------------------------------------------

using TreeSwitches = Effects;

TEST_F(TreeSwitches, HideShowCloneCullAndClearBits) {
  VKBrick *top = Add(new VKBrick);
  VKBrick *kid = Add(new VKBrick, top);
  VKAct *topAct = AddAct(new QVStageProcess, top);
  VKAct *kidAct = AddAct(new QVStageProcess, kid);
  top->Activate();
  kid->Activate();
  topAct->Activate(0);
  kidAct->Activate(0);
  DeActivateNoRenderTree(top);
  for (VKBase *o : std::vector<VKBase *>{top, kid, topAct, kidAct}) EXPECT_FALSE(o->m_nFlags & VKF_ACTIVE);
  EXPECT_TRUE(top->m_nFlags & VKF_HIDDEN);
  EXPECT_TRUE(kid->m_nFlags & VKF_HIDDEN);
  // The brick form leaves the root's own act alone.
  ActivateRenderBrickTree(top);
  EXPECT_TRUE(top->m_nFlags & VKF_ACTIVE);
  EXPECT_FALSE(top->m_nFlags & VKF_HIDDEN);
  EXPECT_FALSE(topAct->m_nFlags & VKF_ACTIVE);
  EXPECT_TRUE(kidAct->m_nFlags & VKF_ACTIVE);
  ActivateRenderTree(top);
  EXPECT_TRUE(topAct->m_nFlags & VKF_ACTIVE);

  // Culling: a model exactly at the distance goes, a nearer one stays.
  int32_t mesh = GridMesh(1);
  VKModel *at = Model(mesh, 0, 0, 10);
  VKModel *near = Model(mesh, 0, 0, 9.99f);
  at->Activate();
  near->Activate();
  at->m_RenderSetting = 0x102000 | 0x40;
  InactivateAllFarModels(10.0f);
  EXPECT_FALSE(at->m_nFlags & VKF_ACTIVE);
  EXPECT_TRUE(near->m_nFlags & VKF_ACTIVE);
  ClearAllNoFogBit();
  EXPECT_EQ((int32_t)at->m_RenderSetting, 0x40);

  // The cloner: the children's templates under the world root, moved by M.
  VKBrickProps *t = VKStdBrick::Factory()->CreateProps();
  t->m_nType = VKStdBrick::Factory()->m_nType;
  t->mtx.m_Value.MakeIdentity();
  t->mtx.m_Value.t = V(1, 0, 0);
  VKBrick *placed = Add(new VKStdBrick, top);
  placed->SetProps(t);
  VKMatrix M;
  M.MakeIdentity();
  M.t = V(0, 5, 0);
  VKBrick *last = root->GetLastChild();
  CloneAndActivateAllChild(top, M);
  VKBrick *copy = last->GetNext();
  ASSERT_NE(copy, nullptr);
  EXPECT_TRUE(Near3(copy->GetAbsMatrix().t, V(1, 5, 0)));
  EXPECT_TRUE(copy->m_nFlags & VKF_ACTIVE);
  EXPECT_FALSE(copy->m_nOldFlags & VKF_ACTIVE);  // the frame loop activates it
  EXPECT_EQ(copy->GetNext(), nullptr);           // the child without a template made nothing
  placed->SetProps(nullptr);
  copy->SetProps(nullptr);
  VKStdBrick::Factory()->DeleteProps(t);
}

// --- scene acts ----------------------------------------------------------------------------

using SceneActs = Effects;

TEST_F(SceneActs, ActivatorNowAndAfterADelay) {
  VKBrick *owner = Add(new VKBrick);
  VKBrick *a = Add(new VKBrick), *b = Add(new VKBrick), *c = Add(new VKBrick);
  a->ClrFlag(VKF_ACTIVE);
  b->Activate();
  c->Activate();
  auto *now = AddAct(new QVActivator, owner);
  now->m_toactivate.Add(a->GetID());
  now->m_toactivate.Add(b->GetID());
  now->m_todeactivate.Add(b->GetID());  // activation runs first: b ends off
  now->m_tokill.Add(c->GetID());
  now->m_toactivateafterdelay.Add(c->GetID());  // ignored without a delay
  now->m_tokill.Add(9999);                      // names nothing
  now->Activate(0);
  EXPECT_TRUE(a->m_nFlags & VKF_ACTIVE);
  EXPECT_FALSE(b->m_nFlags & VKF_ACTIVE);
  EXPECT_FALSE(c->m_nFlags & VKF_ACTIVE);
  EXPECT_TRUE(c->m_nFlags & VKF_DELETE);
  EXPECT_TRUE(now->m_nFlags & VKF_DELETE);
  EXPECT_FALSE(now->m_nFlags & VKF_ACTIVE);

  VKBrick *d = Add(new VKBrick);
  d->ClrFlag(VKF_ACTIVE);
  owner->Activate();
  auto *later = AddAct(new QVActivator, owner);
  later->m_delay = 5;
  later->m_toactivateafterdelay.Add(d->GetID());
  later->m_nFlags = VKF_ACTIVE;  // the frame loop activates it
  Frame();
  const int32_t start = game->GetExecFrames();
  int32_t ran = -1;
  for (int i = 0; i < 8 && ran < 0; i++) {
    Frame();
    if (d->m_nFlags & VKF_ACTIVE) ran = game->GetExecFrames();
  }
  EXPECT_EQ(ran, start + 5);
  EXPECT_TRUE(later->m_nFlags & VKF_DELETE);
}

// A material of three phases driven by the animator, one case per type.
TEST_F(SceneActs, MaterialPhasesLoopOncePingPong) {
  VKMaterial *mat = new VKMaterial;
  mat->num_phases = 3;
  int32_t id = vkCache->AddEntry(mat);
  VKCacheID hold;
  hold.Change(id);
  VKBrick *owner = Add(new VKBrick);
  struct Case {
    int type;
    float min, max, add, start;
    std::vector<float> frames;  // phase after each execution
    std::vector<int> shown;
  } cases[] = {
      {0, 0, 4, 1.5f, 3, {0.5f, 2, 3.5f, 1}, {0, 2, 0, 1}},
      {1, 0, 4, 1, 1, {2, 3, 3}, {2, 0, 0}},
      {2, 0, 4, 1, 2.5f, {2.5f, 1.5f}, {2, 1}},
      {1, 0, 4, -1, 0.5f, {0}, {0}},
      {0, 0, 4, -1.5f, 0.5f, {3}, {0}},  // below the minimum: wraps to the top
      {7, 0, 4, 1, 2, {2, 2}, {2, 2}},
  };
  for (const Case &c : cases) {
    auto *anim = AddAct(new QVMatAnim, owner);
    anim->m_IDs.Reset(2);
    anim->m_IDs[0].Change(id);  // entry 1 stays 0: skipped
    anim->m_animtype = c.type;
    anim->m_min = c.min;
    anim->m_max = c.max;
    anim->m_add = c.add;
    anim->m_startframe = c.start;
    anim->Activate(0);
    for (size_t i = 0; i < c.frames.size(); i++) {
      anim->Execute();
      EXPECT_FLOAT_EQ(anim->m_frame, c.frames[i]) << "type " << c.type << " step " << i;
      EXPECT_EQ(mat->act_phase, c.shown[i]) << "type " << c.type << " step " << i;
    }
    if (c.type == 1) {
      EXPECT_TRUE(anim->m_nFlags & VKF_DELETE);
    }
    if (c.type == 2) {
      EXPECT_EQ((float)anim->m_add, -1.0f);
    }
  }
  // A negative phase shows the first.
  auto *neg = AddAct(new QVMatAnim, owner);
  neg->m_IDs.Reset(1);
  neg->m_IDs[0].Change(id);
  neg->m_animtype = 9;
  neg->m_startframe = -1.5f;
  mat->act_phase = 2;
  neg->Activate(0);
  neg->Execute();
  EXPECT_EQ(mat->act_phase, 0);
}

TEST_F(SceneActs, HideBehindKeepsTheFarOrNearSide) {
  VKBrick *parent = Add(new VKBrick, nullptr, 0, 0, 20);
  for (int place : {0, 1}) {
    VKBrick *b = Add(new VKBrick, parent, 0, 0, 10);
    auto *act = AddAct(new QVHideBehind, b);
    act->m_place = place;
    act->Activate(0);
    EXPECT_EQ(act->m_len, place ? -10.0f : 10.0f);
    // The camera to the side: the brick moves onto the line camera-parent.
    camera->mtx.m_Value.t = V(40, 0, 20);
    camera->InvalidatePos(0);
    // It moves onto the line every frame from where it stands.
    for (int i = 0; i < 60; i++) act->Execute();
    EXPECT_TRUE(Near3(b->GetAbsMatrix().t, V(place ? 10.0f : -10.0f, 0, 20), 1e-3f));
  }
}

TEST_F(SceneActs, DestructorClonerAndGlobalResources) {
  game->SetFlag(VKGAME_RUNNING);
  VKBrick *target = Add(new VKBrick, nullptr, 1, 2, 3);
  VKAct *first = AddAct(new QVStageProcess, target);
  VKAct *second = AddAct(new QVStageProcess, target);
  (void)first;
  (void)second;
  VKBrick *owner = Add(new VKBrick, nullptr, 7, 8, 9);
  auto *cloner = AddAct(new QVDestructorClonerAct, owner);
  cloner->m_target = target->GetID();
  VKBrick::DeleteTree(owner);
  VKBrick *copy = root->GetLastChild();
  ASSERT_NE(copy, target);
  EXPECT_TRUE(Near3(copy->GetAbsMatrix().t, V(7, 8, 9)));
  EXPECT_TRUE(copy->m_nFlags & VKF_ACTIVE);
  ASSERT_NE(copy->GetFirstAct(), nullptr);
  EXPECT_TRUE(copy->GetFirstAct()->m_nFlags & VKF_ACTIVE);
  EXPECT_FALSE(copy->GetFirstAct()->GetNext()->m_nFlags & VKF_ACTIVE);
  // While the level stops nothing is copied; a gone target copies nothing.
  VKBrick *owner2 = Add(new VKBrick);
  AddAct(new QVDestructorClonerAct, owner2)->m_target = target->GetID();
  game->ClrFlag(VKGAME_RUNNING);
  VKBrick::DeleteTree(owner2);
  EXPECT_EQ(root->GetLastChild(), copy);

  auto *store = AddAct(new QVGlobalResources, owner2 = Add(new VKBrick));
  EXPECT_EQ(QVGlobalResources::QVResources, store);
  store->Activate(0);
  EXPECT_FALSE(store->m_nFlags & VKF_ACTIVE);
  VKBrick::DeleteTree(owner2);
  EXPECT_EQ(QVGlobalResources::QVResources, nullptr);
}

}  // namespace qvservice_test
}  // namespace
