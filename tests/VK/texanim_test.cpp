// Texture animation: the texture list resource and the act that plays it
// into a material's first phase.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "VK/scenetest.h"
#include "VK/vkgame.h"
#include "VK/vktexanim.h"
#include "support/debug_exit.h"
#include "tools/lib/resourcewriter.h"
#include "tools/lib/texanimwriter.h"

namespace {
namespace texanim_test {

namespace {

// Fixture for the playing tests. Setup must run first, since Act and Play use the animation,
// material and texture list it leaves in the members. Play turns the material's texture id back
// into an index, so expectations can be written as plain numbers.
class TexAnim : public Scene {
 protected:
  // Writes the body as a "GTAN" record, loads it and returns the cache slot.
  int32_t LoadAnim(const TexAnimBody &b, const std::string &name = "anim") {
    return LoadResource("GTAN", name, [&](ChunkWriter &w) { WriteTexAnim(w, b); });
  }
  // n textures "t0" .. and an animation over them; a material whose first
  // phase shows the first texture.
  void Setup(int n) {
    // The running number keeps names apart when one test calls Setup repeatedly: the first call
    // makes "s1t0", the second "s2t0". With equal names a later animation could resolve to
    // textures of an earlier round.
    std::string set = "s" + std::to_string(++setups);
    std::vector<GfxRef> refs;
    tex.clear();
    for (int i = 0; i < n; i++) {
      std::string name = set + "t" + std::to_string(i);
      tex.push_back(Texture(8, 8, name.c_str()));
      refs.push_back({"GTEX", name, ""});
    }
    TexAnimBody b;
    b.phases = refs;
    anim = LoadAnim(b, set + "anim");
    Hold(anim);
    // The material gets only the first texture, so any other index seen by Play was put there by
    // the act.
    mat = Material({tex[0]});
  }
  // An active act on the material, with the given range and step.
  VKTexAnimate *Act(int32_t from, int32_t to, float step, int32_t noLoop = 0) {
    auto *a = new VKTexAnimate;
    a->SetTexAnimation(Res<VKTexAnimation>(anim));
    a->m_Mat.m_ID.Change(mat);
    a->m_From = from;
    a->m_To = to;
    a->m_PhaseStep = step;
    a->m_NoLoop = noLoop;
    Root()->AddAct(a);
    // Comes after the fields are set, because activation looks up the animation and checks the
    // range against it.
    a->Activate(0);
    return a;
  }
  // The texture index shown by the material after each of `frames` frames.
  std::vector<int> Play(VKTexAnimate *a, int frames) {
    std::vector<int> shown;
    VKMaterial *m = Res<VKMaterial>(mat);
    for (int i = 0; i < frames; i++) {
      a->Execute();
      int32_t id = m->GetIdText(0);
      // Stays -1 when the material shows an id that is not among the textures of the last Setup.
      int k = -1;
      for (size_t j = 0; j < tex.size(); j++)
        if (tex[j] == id) k = (int)j;
      shown.push_back(k);
    }
    return shown;
  }

  // Cache slots of the textures; the position in the vector is the index Play reports.
  std::vector<int32_t> tex;
  int32_t anim = 0, mat = 0;
  int setups = 0;
};

}  // namespace

TEST_F(TexAnim, TheListReadsItsTexturesAndSkipsOtherChunks) {
  int32_t a = Texture(4, 4, "a"), b = Texture(4, 4, "b");
  int32_t m = Material({a}, "m");
  TexAnimBody body;
  body.word = 12345;
  body.otherChunk = true;
  body.nestedChunk = true;
  // The third entry names a material. It keeps its place as an empty phase, so the entry after it
  // is still phase 3.
  body.phases = std::vector<GfxRef>{{"GTEX", "a", ""}, {"GTEX", "b", ""}, {"GMAT", "m", ""}, {"GTEX", "a", ""}};
  int32_t id = LoadAnim(body);
  VKTexAnimation *t = Res<VKTexAnimation>(id);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->GetClassId(), VKChunkTag("GTAN"));
  EXPECT_EQ(t->GetPriority(), 7);
  ASSERT_EQ(t->GetTexRefNum(), 4);
  EXPECT_EQ(t->GetPhase(0), Res<VKTexture>(a));
  EXPECT_EQ(t->GetPhase(1), Res<VKTexture>(b));
  EXPECT_EQ(t->GetPhase(2), nullptr) << "a material is no texture";
  EXPECT_EQ(t->GetPhase(3), Res<VKTexture>(a));
  EXPECT_EQ(t->GetPhase(4), nullptr);
  EXPECT_EQ(t->GetPhase(-1), nullptr);
  EXPECT_EQ(vkCache->GetRes(a)->GetRefCount(), 4) << "held, the material's phase and two phases";
  EXPECT_EQ(vkCache->GetRes(m)->GetRefCount(), 1);
  // Destroys the animation, so t must not be used from here on. Texture a loses the references of
  // phases 0 and 3 and goes from 4 to 2.
  vkCache->RemoveEntry(id);
  EXPECT_EQ(vkCache->GetRes(a)->GetRefCount(), 2) << "destruction releases every reference";
  TexAnimBody none;
  EXPECT_EQ(Res<VKTexAnimation>(LoadAnim(none, "none"))->GetTexRefNum(), 0);
}

TEST_F(TexAnim, BadListsAreFatal) {
  TexAnimBody missing;
  missing.phases = std::vector<GfxRef>{{"GTEX", "nowhere", "sub"}};
  EXPECT_DEBUG_EXIT(LoadAnim(missing), 1, "Resource not found: (nowhere)(sub)");
  TexAnimBody overlong;
  overlong.phases = std::vector<GfxRef>{};
  // Claims 2^28 references while the list holds none; the load has to stop with an error instead
  // of trusting the count.
  overlong.count = 1 << 28;
  EXPECT_DEBUG_EXIT(LoadAnim(overlong), 1, "Load error: Bad resource reference.\n");
}

// Both calls return the new count. Starting from t0 t1 t2, appending t0 gives 4 phases, and
// deleting phase 1 closes the gap to t0 t2 t0. The 4 references to t0 are the test's own, the
// material's and those of phases 0 and 3. An index beyond the list changes nothing and returns the
// count as it is.
TEST_F(TexAnim, PhasesAreAppendedAndDeleted) {
  Setup(3);
  VKTexAnimation *t = Res<VKTexAnimation>(anim);
  VKTexture *t0 = Res<VKTexture>(tex[0]), *t2 = Res<VKTexture>(tex[2]);
  EXPECT_EQ(t->AddPhase(t0), 4);
  EXPECT_EQ(t->GetPhase(3), t0);
  EXPECT_EQ(t0->GetRefCount(), 4);
  EXPECT_EQ(t->DeletePhase(1), 3);
  EXPECT_EQ(t->GetPhase(1), t2);
  EXPECT_EQ(t->GetPhase(2), t0);
  EXPECT_EQ(t->GetPhase(3), nullptr);
  EXPECT_EQ(Res<VKTexture>(tex[1])->GetRefCount(), 1) << "only the test holds it now";
  EXPECT_EQ(t->DeletePhase(7), 3);
}

TEST_F(TexAnim, TheActStartsWithAnEmptyAnimationThatATemplateReplaces) {
  Setup(2);
  int32_t before = 0;
  // Counts occupied slots from 1, since 0 stands for no resource. The count is taken before the
  // act exists, so it does not include the act's own empty animation.
  for (int32_t i = 1; i <= vkCache->m_nLastUsed; i++) before += vkCache->GetRes(i) ? 1 : 0;
  VKTexAnimate act;
  VKTexAnimation *empty = act.GetAnimation();
  EXPECT_EQ(empty, nullptr) << "looked up on activation only";
  VKTexAnimation *own = VKTexAnimationOf(act.m_Tan.m_ID.GetRes());
  ASSERT_NE(own, nullptr);
  EXPECT_EQ(own->GetTexRefNum(), 0);
  VKTexAnimateProps props;
  props.m_nType = VKTexAnimateFactoryInstance.m_nType;
  props.m_Tan.m_ID.Change(anim);
  props.m_From = 1;
  props.m_PhaseStep = 0.5f;
  // Puts the template's animation in place of the empty one. That drops the last reference to the
  // empty one, which is why the later count equals the first.
  act.Init(&props);
  EXPECT_EQ(act.m_Tan.GetID(), anim);
  EXPECT_EQ((int32_t)act.m_From, 1);
  EXPECT_EQ((float)act.m_PhaseStep, 0.5f);
  int32_t after = 0;
  for (int32_t i = 1; i <= vkCache->m_nLastUsed; i++) after += vkCache->GetRes(i) ? 1 : 0;
  EXPECT_EQ(after, before) << "the empty animation left the cache";
}

TEST_F(TexAnim, HalfAStepShowsEachTextureForTwoFrames) {
  Setup(3);
  VKTexAnimate *a = Act(0, 0, 0.5f);
  // The position advances before the texture is chosen, and its whole part is the index: 0.5, 1.0,
  // 1.5, 2.0, 2.5, then 3.0 wraps to 0.
  EXPECT_EQ(Play(a, 8), (std::vector<int>{0, 1, 1, 2, 2, 0, 0, 1}));
}

TEST_F(TexAnim, ARangeRepeatsAfterAFirstPassFromZero) {
  Setup(8);
  VKTexAnimate *a = Act(2, 5, 1.0f);
  // The position starts at 0, not at m_From. The end is inclusive: after 5 comes 6.0, which goes
  // back by the 4 textures of the range to 2.0.
  EXPECT_EQ(Play(a, 9), (std::vector<int>{1, 2, 3, 4, 5, 2, 3, 4, 5}));
  a->m_PhaseStep = 1.5f;
  a->m_actphase = 5.0f;
  a->Execute();
  EXPECT_FLOAT_EQ(a->m_actphase, 2.5f) << "position 6.5 becomes 2.5";
}

// Activation corrects the ends of the range and refuses one too short to step through. From 2 to 3
// counts as 1, which is not more than the step of 1. An end of 9 in a list of 4 becomes 3, while
// an end of 0 stays 0 and means the whole list.
TEST_F(TexAnim, ActivationChecksTheRange) {
  struct Case {
    const char *what;
    int textures;
    int32_t from, to;
    float step;
    bool enabled;
    int32_t fromAfter, toAfter;
  } cases[] = {
      {"one texture, step 1: disabled", 1, 0, 0, 1.0f, false, 0, 0},
      {"two textures, step 1", 2, 0, 0, 1.0f, true, 0, 0},
      {"a range no longer than the step", 6, 2, 3, 1.0f, false, 2, 3},
      {"a negative start becomes 0", 6, -2, 4, 1.0f, true, 0, 4},
      {"an end beyond the list is lowered", 4, 0, 9, 1.0f, true, 0, 3},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    Setup(c.textures);
    VKTexAnimate *a = Act(c.from, c.to, c.step);
    // A disabled act is recognised by its null animation pointer.
    EXPECT_EQ(a->GetAnimation() != nullptr, c.enabled);
    EXPECT_EQ((int32_t)a->m_From, c.fromAfter);
    EXPECT_EQ((int32_t)a->m_To, c.toAfter);
    EXPECT_EQ(a->m_actphase, 0.0f);
    a->Deactivate(0);
  }
}

TEST_F(TexAnim, ADisabledActLeavesTheMaterialAlone) {
  Setup(1);
  VKTexAnimate *a = Act(0, 0, 1.0f);
  // Clears the phase first. The material already shows the only texture, so without this a write
  // by the act would go unnoticed.
  Res<VKMaterial>(mat)->SetIdText(0, 0);
  a->Execute();
  EXPECT_EQ(Res<VKMaterial>(mat)->GetIdText(0), 0);
  EXPECT_EQ(a->m_actphase, 0.0f);
}

TEST_F(TexAnim, PlayedOnceItStopsBeforeShowingThePastTheEnd) {
  Setup(4);
  VKTexAnimate *a = Act(0, 0, 1.0f, 1);
  EXPECT_EQ(Play(a, 3), (std::vector<int>{1, 2, 3}));
  EXPECT_TRUE(a->IsOnFlag(VKF_ACTIVE));
  // This step reaches position 4.0, one past the last of four textures; the act switches itself
  // off and leaves texture 3 showing.
  a->Execute();
  EXPECT_FALSE(a->IsOnFlag(VKF_ACTIVE));
  EXPECT_EQ(Res<VKMaterial>(mat)->GetIdText(0), tex[3]) << "nothing was put in for position 4.0";
}

TEST_F(TexAnim, TheStepFollowsTheFrameTime) {
  Setup(4);
  VKTexAnimate *a = Act(0, 0, 1.0f);
  vkActDTimeDiff = 2.0f;  // a frame at 15 frames per second
  // The step is multiplied by the time factor: 0 + 2 shows texture 2, and 4.0 wraps to texture 0.
  EXPECT_EQ(Play(a, 2), (std::vector<int>{2, 0}));
}

// Records are written in order of dependence, textures before the material and animation that name
// them, because a reference that cannot be resolved ends the load.
TEST_F(TexAnim, ALevelCarriesTheListAndTheAct) {
  LevelWriter l;
  ResourceWriter r(l.trees);
  r.begin();
  for (const char *name : {"w0", "w1"}) {
    r.record("GTEX", name, "", ResourceWriter::kCreate);
    TextureBody t;
    t.zip = PackedImage(2, 2, 0, 0, {}, std::vector<uint8_t>(16, 1));
    WriteTexture(l.trees, t);
    r.end_record();
  }
  r.record("GMAT", "water", "", ResourceWriter::kCreate);
  MaterialBody m;
  m.phases = std::vector<GfxRef>{{"GTEX", "w0", ""}};
  WriteMaterial(l.trees, m);
  r.end_record().record("GTAN", "flow", "", ResourceWriter::kCreate);
  TexAnimBody b;
  b.phases = std::vector<GfxRef>{{"GTEX", "w0", ""}, {"GTEX", "w1", ""}};
  WriteTexAnim(l.trees, b);
  r.end_record().end();
  TemplateWriter &t = l.t;
  t.brick("BRTR", "VKBrick", 1).body();
  t.act("VKTexAnimate", 2).prop("VKTexAnimate", "m_Tan").resource("GTAN", "flow", "");
  t.prop("VKTexAnimate", "m_Mat").resource("GMAT", "water", "").prop("VKTexAnimate", "m_From").i32(1);
  t.prop("VKTexAnimate", "m_To").i32(1).prop("VKTexAnimate", "m_PhaseStep").real(0.25f);
  t.prop("VKTexAnimate", "m_NoLoop").i32(1).end();
  t.end();
  ASSERT_EQ(LoadLevel(l.bytes()), 1);
  VKActProps *props = VKGetActProps(2);
  ASSERT_NE(props, nullptr);
  // The act is created from template 2 but not added to any brick, so the test deletes it itself
  // at the end.
  VKAct *act = props->Create();
  ASSERT_TRUE(act->IsDerivedFrom(VKTexAnimateFactoryInstance.m_nType));
  auto *a = static_cast<VKTexAnimate *>(act);
  EXPECT_EQ(a->m_Tan.GetID(), vkCache->FindEntry(VKChunkTag("GTAN"), "flow", nullptr));
  EXPECT_EQ(a->m_Mat.GetID(), vkCache->FindEntry(VKChunkTag("GMAT"), "water", nullptr));
  EXPECT_EQ((int32_t)a->m_From, 1);
  EXPECT_EQ((int32_t)a->m_To, 1);
  EXPECT_EQ((float)a->m_PhaseStep, 0.25f);
  EXPECT_EQ((int32_t)a->m_NoLoop, 1);
  delete act;
}

}  // namespace texanim_test
}  // namespace
