// Particle emitters: births by rate, the ring, fades, pause, the box's end
// and the collision spray.
#include "GAME/fx/tremitter.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>

#include "GAME/effecttest.h"
#include "GAME/core/trutil.h"
#include "VK/vkmat.h"
#include "VK/vktex.h"

namespace {
namespace tremitter_test {

namespace {

// Builds a box with a sprite and an emitter in the scene. The props stay owned by m_Props, so
// TearDown has to detach them from every brick and act.
class Emitters : public Effects {
 protected:
  // Borrowed pointers only. Tests change bp, sp and ep after Make to set rates and periods on
  // objects already in the scene.
  struct Rig {
    TREmitterBox *box;
    TR3dSprite *spr;
    TREmitter *em;
    TREmitterBoxProps *bp;
    TR3dSpriteProps *sp;
    TREmitterProps *ep;
  };

  template <class P>
  P *Keep(P *p) {
    m_Props.emplace_back(p);
    return p;
  }

  // Each call makes a new texture and material, so sprites never share one. The VKCacheID in
  // m_Hold refers to the material until the fixture is destroyed.
  int32_t TexturedMaterial() {
    auto *t = new VKTexture;
    t->SetWidth(8);
    t->SetHeight(8);
    int32_t tid = vkCache->AddEntry(t);
    auto *m = new VKMaterial;
    m->SetNextPhase(tid);
    int32_t id = vkCache->AddEntry(m);
    m_Hold.emplace_back(new VKCacheID);
    m_Hold.back()->Change(id);
    return id;
  }

  Rig Make(float boxRate, float sprRate) {
    Rig r;
    r.box = Add(new TREmitterBox, nullptr, 0, 0, 20);
    r.bp = Keep(new TREmitterBoxProps);
    // Props made with new get their class's type number from the factory by hand.
    r.bp->m_nType = TREmitterBox::Factory()->m_nType;
    r.bp->m_Rate = boxRate;
    r.box->SetProps(r.bp);
    r.spr = Add(new TR3dSprite, r.box);
    r.sp = Keep(new TR3dSpriteProps);
    r.sp->m_nType = TR3dSprite::Factory()->m_nType;
    r.sp->m_Rate = sprRate;
    r.spr->SetProps(r.sp);
    r.spr->m_MaterialID.m_ID.Change(TexturedMaterial());
    r.em = AddAct(new TREmitter, r.box);
    r.ep = Keep(new TREmitterProps);
    r.ep->m_nType = TREmitter::Factory()->m_nType;
    r.em->SetProps(r.ep);
    return r;
  }

  // Counts the queued draws of this sprite's model, then empties the whole queue, including
  // entries of other models. A second call without a new Render gives 0.
  int Draws(TR3dSprite *s) {
    int n = 0;
    for (const Queued &q : render.queued) n += q.model == s->GetModel();
    render.queued.clear();
    return n;
  }

  // Runs before the members are destroyed, so the props are still alive while bricks and acts let
  // go of them. Detaching must come before the base teardown.
  void TearDown() override {
    for (VKBrick *b = root; b; b = b->GetNextPO(root)) b->SetProps(nullptr);
    for (VKBrick *b = root; b; b = b->GetNextPO(root))
      for (VKAct *a = b->GetFirstAct(); a; a = a->GetNext()) a->SetProps(nullptr);
    Effects::TearDown();
  }

  std::vector<std::unique_ptr<VKBaseProps>> m_Props;
  std::vector<std::unique_ptr<VKCacheID>> m_Hold;
};

}  // namespace

TEST(RandDraw, OrderedBoundsAndOneDrawEach) {
  __vkrnd = 1;
  for (int i = 0; i < 200; i++) {
    float v = Rand(3, 1);
    EXPECT_GE(v, 1.0f);
    EXPECT_LT(v, 3.0f);
  }
  __vkrnd = 1;
  Rand(0, 1);
  // One step from seed 1 gives 2745024; a second draw inside Rand would leave another value.
  EXPECT_EQ(__vkrnd, 1u * 214013u + 2531011u);
}

TEST_F(Emitters, HalfRateBirthsOnAlternateFramesAndOneDrawPerParticle) {
  Rig r = Make(1.0f, 0.5f);
  r.box->Activate();
  r.em->Activate(0);
  std::vector<int> births;
  int before = 0;
  for (int f = 0; f < 6; f++) {
    r.em->Execute();
    // The change in Live equals the births only as long as no particle dies within these six
    // frames.
    births.push_back(r.spr->Live() - before);
    before = r.spr->Live();
  }
  EXPECT_EQ(births, (std::vector<int>{0, 1, 0, 1, 0, 1}));
  // Each live particle is drawn once, with its own material copy.
  render.queued.clear();
  VKMatrix m = r.spr->GetAbsMatrix();
  r.spr->Render(m);
  EXPECT_EQ(Draws(r.spr), 3);
  std::set<int32_t> mats;
  // The ring is walked from begin to end, wrapping at the capacity. Begin equal to end means
  // empty, so one slot always stays unused.
  for (int32_t i = r.spr->m_CntBeg; i != r.spr->m_CntEnd; i = (i + 1) % r.spr->m_CntMax)
    mats.insert(r.spr->trpar[i].m_MatID.GetID());
  EXPECT_EQ(mats.size(), 3u);
  EXPECT_EQ(mats.count(r.spr->m_OldMatID.GetID()), 0u);
}

TEST_F(Emitters, RingOfFourHoldsThreeAndFadesFromTheFirstDraw) {
  Rig r = Make(1.0f, 1.0f);
  r.sp->m_BornPeriod = 0;
  r.sp->m_DeathPeriod = 30;
  r.sp->m_maxtransp = 0.25f;
  // The capacity is count x (life + 1), at least 1.
  r.spr->Inits(nullptr, 0, nullptr);
  // A count of 0 gives 0 x (life + 1) = 0, which is raised to 1.
  EXPECT_EQ(r.spr->m_CntMax, 1);
  TR3dSprite *s2 = Add(new TR3dSprite, r.box);
  s2->SetProps(r.sp);
  s2->m_MaterialID.m_ID.Change(TexturedMaterial());
  r.sp->m_LifePeriod = 0;
  r.sp->m_DeathPeriod = 2;
  s2->Inits(nullptr, 1, nullptr);
  // Life is 0 + 0 + 2 = 2 frames, so 1 x (2 + 1) = 3.
  EXPECT_EQ(s2->m_CntMax, 3);
  r.sp->m_LifePeriod = 30;
  r.sp->m_DeathPeriod = 30;
  TR3dSprite *s3 = Add(new TR3dSprite, r.box);
  s3->SetProps(r.sp);
  s3->m_MaterialID.m_ID.Change(TexturedMaterial());
  s3->m_CntMax = 4;  // as sized before: births (count -1) keep it
  VKMatrix birth = r.box->GetAbsMatrix();
  VKVect v = V(0, 0, 0);
  for (int i = 0; i < 4; i++) s3->GenParticle(birth, v);
  EXPECT_EQ(s3->Live(), 3);
  VKMaterial *copy = VKMaterialOf(s3->trpar[0].m_MatID.GetRes());
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->transparency, 1.0f);
  VKMatrix m = s3->GetAbsMatrix();
  s3->Render(m);
  // With a born period of 0 there is no fade-in: the first draw takes the copy from 1 straight to
  // m_maxtransp.
  EXPECT_EQ(copy->transparency, 0.25f);
  // No emitter runs here; Render itself ages the particle.
  EXPECT_EQ(s3->trpar[0].m_Time, 2);
  // Paused: drawn, but nothing moves, ages or fades.
  game->Pause();
  // A step other than zero, so that a move during the pause would show in m_MdlTrans.
  s3->trpar[0].m_ModTrans = V(0, 0, 1);
  VKVect was = s3->trpar[0].m_MdlTrans;
  render.queued.clear();
  s3->Render(m);
  EXPECT_EQ(Draws(s3), 3);
  EXPECT_EQ(s3->trpar[0].m_Time, 2);
  EXPECT_TRUE(Near3(s3->trpar[0].m_MdlTrans, was));
  game->Resume();
}

TEST_F(Emitters, PeriodThreeDestroyDeletesTheBoxSixtyFramesAfterTheLastEmission) {
  Rig r = Make(1.0f, 1.0f);
  r.ep->m_Period = 3;
  r.ep->m_destroy = 1;
  // The periods add up to 10 + 20 + 30 = 60 frames. With the last emission in frame 3, the box
  // goes in frame 63.
  r.sp->m_BornPeriod = 10;
  r.sp->m_LifePeriod = 20;
  r.sp->m_DeathPeriod = 30;
  r.em->m_nFlags = VKF_ACTIVE;
  int32_t boxID = r.box->GetID();
  int lastEmission = -1, deleted = -1;
  for (int f = 1; f <= 80 && deleted < 0; f++) {
    int t = r.em->m_Time;
    Frame();
    if (r.em->m_Time != t) lastEmission = f;
    // Deletion shows either as the id no longer leading to the box or as the delete flag. The id
    // is tested first, so the box's flags are read only while it is still registered.
    if (VKBase::GetObj(boxID) != r.box || (r.box->m_nFlags & VKF_DELETE)) deleted = f;
  }
  EXPECT_EQ(lastEmission, 3);
  EXPECT_EQ(deleted, 63);
}

TEST_F(Emitters, WithoutASpriteTheEmitterStops) {
  VKBrick *box = Add(new TREmitterBox);
  auto *em = AddAct(new TREmitter, box);
  em->Activate(0);
  // No frame has run, so the emitter is already stopped by Activate itself.
  EXPECT_FALSE(em->m_nFlags & VKF_ACTIVE);
}

TEST_F(Emitters, CollisionSprayCountAndTriangleTint) {
  // The emitter is never activated, so all live particles come from the spray.
  Rig r = Make(1.0f, 1.0f);
  TRPhysicDefProps phys;
  phys.m_Particle = r.spr->GetID();
  phys.m_ParticSpdLim = 50.0f;
  phys.m_ParticSpdRat = 2.0f;
  phys.m_ParticSpeed = 1.0f;
  // The struck model: one triangle with static colours of its three vertices.
  int32_t mesh = TriMesh({V(0, 0, 0), V(1, 0, 0), V(0, 1, 0)}, {VKTriangle{0, 1, 2}});
  VKModel *hit = Model(mesh);
  VKModelProps *mp = Keep(new VKModelProps);
  mp->m_nType = VKModel::Factory()->m_nType;
  mp->m_StaticColors.Reset(3);
  mp->m_StaticColors[0] = VKColorRGB{30, 60, 90, 128};
  mp->m_StaticColors[1] = VKColorRGB{30, 60, 90, 128};
  mp->m_StaticColors[2] = VKColorRGB{30, 60, 90, 128};
  hit->SetProps(mp);
  // The spray takes the struck model and triangle from the game's collision record, not from its
  // arguments, so both must be set before the call.
  game->m_cinfo.sensor.brick = hit;
  game->m_cinfo.triangle_num = 0;
  TRColliParticle(V(0, 0, 5), V(0, 0, 1), &phys, 2.0f);
  // min(300, 100) particles asked; the ring holds capacity - 1 of them.
  EXPECT_EQ(r.spr->m_CntMax, 100 * 61);
  EXPECT_EQ(r.spr->Live(), 100);
  ASSERT_TRUE(r.spr->m_HasCol);
  EXPECT_EQ(r.spr->m_Curcol.r, 29);  // trunc(90 x 0.3333)
  VKModelProps *quad = r.spr->GetModel()->GetModelProps();
  ASSERT_NE(quad, nullptr);
  EXPECT_EQ(quad->m_StaticColors.GetCount(), 4);
  // The quad's colours lie 16 above the tint: red 29 + 16 = 45, blue trunc(270 x 0.3333) = 89 and
  // 89 + 16 = 105.
  EXPECT_EQ(quad->m_StaticColors[0].r, 45);
  EXPECT_EQ(quad->m_StaticColors[0].b, 105);
  // A triangle index beyond the colours gives no tint; a count of 0 nothing.
  TR3dSprite *other = Add(new TR3dSprite, r.box);
  other->SetProps(r.sp);
  phys.m_Particle = other->GetID();
  game->m_cinfo.triangle_num = 5;
  TRColliParticle(V(0, 0, 5), V(0, 0, 1), &phys, 0.5f);
  // The last argument of 0.5 brings the count to 0, and the ring is not even allocated; 1.0 below
  // gives 100 untinted particles.
  EXPECT_EQ(other->trpar, nullptr);
  TRColliParticle(V(0, 0, 5), V(0, 0, 1), &phys, 1.0f);
  EXPECT_FALSE(other->m_HasCol);
  EXPECT_EQ(other->Live(), 100);
}

}  // namespace tremitter_test
}  // namespace
