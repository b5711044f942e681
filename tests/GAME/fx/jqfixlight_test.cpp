// Baked point lights on a grid of quads (rates, the 4-unit threshold, the
// clamp loss, light sets, reach, a colour array that goes away), the disco
// and flash lights and the running lights; model fades (the cycle, the
// phase list text, the greys); wave and fade (the snapshot given back byte
// for byte, the crest colours, a wavelength of 0); collision-sphere rings.
#include "GAME/fx/jqfixlight.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "GAME/effecttest.h"
#include "GAME/fx/qvring.h"
#include "VK/vkact.h"
#include "VK/vkmat.h"
#include "VK/vkprim.h"
#include "VK/vkskel.h"

namespace {
namespace jqfixlight_test {

namespace {

template <class A>
A *Running(A *a) {
  a->m_nFlags = VKF_ACTIVE;
  return a;
}

// The effect fixture with templates: Templates() gives every brick and act
// of the tree a template (the world root's is the map root), as a level
// load would, and the trace captured.
class Baked : public TracedEffects {
 protected:
  void TearDown() override {
    std::vector<VKBaseProps *> templates;
    for (VKBrick *b = root; b; b = b->GetNextPO(root)) {
      templates.push_back(b->GetProps());
      for (VKAct *a = b->GetFirstAct(); a; a = a->GetNext()) templates.push_back(a->GetProps());
    }
    TracedEffects::TearDown();
    for (VKBaseProps *t : templates) delete t;
  }
  void Templates() {
    for (VKBrick *b = root; b; b = b->GetNextPO(root)) {
      if (!b->GetProps()) VKMakeProps(b, b->GetBrickFactory());
      for (VKAct *a = b->GetFirstAct(); a; a = a->GetNext())
        if (!a->GetProps()) VKMakeProps(a, a->GetActFactory());
    }
    for (VKBrick *b = root; b; b = b->GetNextPO(root)) b->UpdateHierarchy();
    game->m_pMapRoot = root->GetProps();
  }
  // A grid of n x n quads with grey vertex colours.
  int32_t GreyGrid(int n, uint8_t grey = 64) {
    int32_t id = GridMesh(n);
    VKMesh *mesh = VKMeshOf(vkCache->GetRes(id));
    std::vector<VKColorRGB> c((size_t)mesh->m_nNumVert, VKColorRGB{grey, grey, grey, 128});
    mesh->SetVertColor(c.data(), mesh->m_nNumVert, 1);
    return id;
  }
  static VKColorRGB *Colors(int32_t mesh) { return VKMeshOf(vkCache->GetRes(mesh))->m_pVertColor; }
};

}  // namespace

// --- the fix light -------------------------------------------------------------------------

// A light 1 in front of the centre of a 4 x 4 grid (normals toward it):
// rate 1 within mindist, falling off linearly in the squared distance;
// changes below 4 applied units wait and add up; the part clipped at 255
// is lost after deactivation.
TEST_F(Baked, FixLightAppliesChangesOfFourAndKeepsTheClampLoss) {
  int32_t grid = GreyGrid(4);
  Model(grid);
  VKBrick *lamp = Add(new VKBrick, nullptr, 2, 2, -1);
  auto *fl = AddAct(new JQFixLight, lamp);
  fl->colr = 0.0f;
  fl->colg = 0.0f;
  fl->colb = 0.0f;
  fl->maxdist = 3.0f;
  Templates();
  static_cast<JQFixLightProps *>(fl->GetProps())->mindist = 1.5f;
  Running(fl);
  Frame();
  ASSERT_EQ(fl->active, 1);
  ASSERT_EQ(fl->flrates.size(), 1u);
  const FLRATES &r = fl->flrates[0];
  EXPECT_EQ(r.vnum, 25);
  EXPECT_FLOAT_EQ(r.rate[12], 1.0f);  // the centre vertex (2, 2): distance 1
  // Vertex (3, 2): d2 = 2, within mindist; the cosine 1 / sqrt(2).
  EXPECT_NEAR(r.rate[13], 0.70710677f, 1e-6f);
  // Vertex (4, 2): d2 = 5, f = (9 - 5) / (9 - 2.25), the cosine 1 / sqrt(5).
  EXPECT_NEAR(r.rate[14], (4.0f / 6.75f) * 0.4472136f, 1e-6f);
  EXPECT_FLOAT_EQ(r.rate[0], 0.0f);  // (0, 0): d2 = 9, at maxdist
  VKColorRGB *c = Colors(grid);
  // 7 property units are 3 applied units: nothing yet.
  fl->colr = 7.0f;
  Frame();
  EXPECT_EQ(c[12].r, 64);
  EXPECT_FLOAT_EQ(fl->prevcolr, 0.0f);
  // 8 units: T = 4, the centre gets 4, its neighbour trunc(4 x rate).
  fl->colr = 8.0f;
  Frame();
  EXPECT_EQ(c[12].r, 68);
  EXPECT_EQ(c[13].r, 64 + (int)(4.0f * r.rate[13]));
  EXPECT_EQ(c[12].g, 64);
  EXPECT_FLOAT_EQ(fl->prevcolr, 4.0f);
  // Up to the clamp: +190 at the centre would be 258.
  fl->colr = 388.0f;  // T 194
  Frame();
  EXPECT_EQ(c[12].r, 255);
  // Deactivation applies colour 0 and keeps it in the instance; the 3
  // clipped units stay lost.
  fl->Deactivate(0);
  EXPECT_EQ(fl->active, 0);
  EXPECT_TRUE(fl->flrates.empty());
  EXPECT_EQ(c[12].r, 61);
  EXPECT_EQ((float)fl->colr, 0.0f);
  // Activated again it adds nothing until its colour is set.
  fl->Activate(0);
  Frame();
  EXPECT_EQ(c[12].r, 61);
  EXPECT_EQ(c[12].g, 64);
}

// The reach box, the light set, type 1 (back faces), two templates of one
// mesh lit twice, the static colour list chosen before the mesh's colours,
// and a colour array that goes away.
TEST_F(Baked, FixLightFindsItsModelsByReachSetAndColourArray) {
  int32_t shared = GreyGrid(1);
  VKModel *a = Model(shared);
  VKModel *b = Model(shared);
  VKModel *far = Model(GreyGrid(1), 50, 0, 0);
  VKModel *grouped = Model(GreyGrid(1));
  VKModel *statics = Model(GreyGrid(1));
  VKModel *behind = Model(GreyGrid(1));
  a->m_StaticLights = 1;
  b->m_DynamicLights = 1;
  far->m_StaticLights = 1;
  grouped->m_StaticLights = 2;
  grouped->m_DynamicLights = 2;
  statics->m_StaticLights = 1;
  behind->m_StaticLights = 4;
  behind->m_DynamicLights = 4;  // (1 by default)
  VKBrick *lamp = Add(new VKBrick, nullptr, 0, 0, -1);
  auto *fl = AddAct(new JQFixLight, lamp);
  fl->lightset = 1;
  fl->maxdist = 5.0f;
  fl->colr = 40.0f;
  fl->colg = 0.0f;
  fl->colb = 0.0f;
  Templates();
  auto *st = static_cast<VKModelProps *>(statics->GetProps());
  st->m_StaticColors.Reset(4);
  for (int i = 0; i < 4; i++) st->m_StaticColors.m_pArray[i] = VKColorRGB{10, 10, 10, 128};
  Running(fl);
  Frame();
  ASSERT_EQ(fl->flrates.size(), 3u);  // a, b and the static list; not far, not grouped
  EXPECT_EQ(fl->flrates[2].templ, statics->GetID());
  // Vertex 0 sits at distance 1, rate (25 - 1) / 25: the shared mesh got
  // trunc(20 x 0.96) = 19 twice.
  EXPECT_EQ(Colors(shared)[0].r, 102);
  EXPECT_EQ(st->m_StaticColors.m_pArray[0].r, 29);
  EXPECT_EQ(Colors(statics->GetMeshID())[0].r, 64);
  EXPECT_EQ(Colors(grouped->GetMeshID())[0].r, 64);
  EXPECT_EQ(Colors(far->GetMeshID())[0].r, 64);
  // The static list goes away: that record is skipped from then on.
  st->m_StaticColors.Reset(0);
  fl->colr = 80.0f;
  Frame();
  EXPECT_EQ(Colors(shared)[0].r, 140);

  // Behind the grid (normals toward -z, the light at +z): only type 1 lights.
  VKBrick *back = Add(new VKBrick, nullptr, 0, 0, 1);
  auto *normal = AddAct(new JQFixLight, back);
  auto *plain = AddAct(new JQFixLight, back);
  for (JQFixLight *l : {normal, plain}) {
    l->lightset = 4;
    l->maxdist = 5.0f;
    l->colr = 40.0f;
    l->colg = 0.0f;
    l->colb = 0.0f;
  }
  Templates();
  static_cast<JQFixLightProps *>(plain->GetProps())->type = 1;
  Running(normal);
  Frame();
  EXPECT_EQ(Colors(behind->GetMeshID())[0].r, 64);
  Running(plain);
  Frame();
  EXPECT_EQ(Colors(behind->GetMeshID())[0].r, 83);
}

// Reset(model) prepares the light for one model without the walk; maxdist
// below mindist gives full light inside mindist and nothing outside.
TEST_F(Baked, FixLightResetLightsOneModel) {
  int32_t grid = GreyGrid(4);
  VKModel *m = Model(grid);
  VKBrick *lamp = Add(new VKBrick, nullptr, 0, 0, 0);
  auto *fl = AddAct(new JQFixLight, lamp);
  Templates();
  static_cast<JQFixLightProps *>(fl->GetProps())->mindist = 1.1f;
  static_cast<JQFixLightProps *>(fl->GetProps())->type = 1;
  fl->maxdist = 0.5f;
  fl->Reset(m);
  EXPECT_TRUE(fl->IsOnFlag(VKF_ACTIVE));
  ASSERT_EQ(fl->flrates.size(), 1u);
  EXPECT_FLOAT_EQ(fl->flrates[0].rate[0], 1.0f);
  EXPECT_FLOAT_EQ(fl->flrates[0].rate[1], 1.0f);
  EXPECT_FLOAT_EQ(fl->flrates[0].rate[6], 0.0f);  // (1, 1): d2 = 2 > 1.21 + 0.5
  fl->colr = 0.0f;
  fl->colb = 0.0f;
  fl->colg = 20.0f;
  fl->Execute();
  EXPECT_EQ(Colors(grid)[0].g, 74);
  EXPECT_EQ(Colors(grid)[6].g, 64);
}

// --- the disco and flash lights ------------------------------------------------------------

TEST_F(Baked, DiscoFromMinus255MovesRedAloneFor495Steps) {
  VKBrick *lamp = Add(new VKBrick);
  auto *fl = AddAct(new JQFixLight, lamp);
  auto *disco = Running(AddAct(new JQDiscoLight, lamp));
  Frame();
  ASSERT_EQ(disco->fixlight.Get(), fl);
  EXPECT_EQ(disco->mr, -254);  // the first step in the frame of activation
  for (int i = 1; i < 494; i++) Frame();
  EXPECT_EQ(disco->mr, 239);
  EXPECT_EQ(disco->mg, 255);
  EXPECT_EQ(disco->mb, -255);
  EXPECT_FLOAT_EQ((float)fl->colr, 2.0f * 239 - 256);
  Frame();  // step 495
  EXPECT_EQ(disco->mr, 240);
  EXPECT_EQ(disco->mb, -255);
  Frame();
  EXPECT_EQ(disco->mr, 240);
  EXPECT_EQ(disco->mg, 255);  // green is at 240 or more: blue moves
  EXPECT_EQ(disco->mb, -254);
  // Tempo 3: one step every third frame; no fix light: nothing at all.
  VKBrick *slow = Add(new VKBrick);
  AddAct(new JQFixLight, slow);
  auto *d3 = Running(AddAct(new JQDiscoLight, slow));
  d3->tempo = 3;
  Frames(6);
  EXPECT_EQ(d3->mr, -253);
  VKBrick *bare = Add(new VKBrick);
  auto *lone = Running(AddAct(new JQDiscoLight, bare));
  Frames(3);
  EXPECT_EQ(lone->fixlight.Get(), nullptr);
  EXPECT_EQ(lone->mc, 0);
}

// Lengths 2/3/2/3, loop 2: the colour follows down, rise, up, fall; the act
// deactivates itself when the second down phase after activation begins;
// state names the next phase.
TEST_F(Baked, FlashLightCyclesAndEndsOnItsSecondDownPhase) {
  VKBrick *lamp = Add(new VKBrick);
  auto *fl = AddAct(new JQFixLight, lamp);
  auto *flash = AddAct(new JQFlashLight, lamp);
  Templates();
  auto *t = static_cast<JQFlashLightProps *>(flash->GetProps());
  t->downt = 2;
  t->riset = 3;
  t->upt = 2;
  t->fallt = 3;
  t->dcolr = 0.0f;
  t->ucolr = 90.0f;
  t->loop = 2;
  flash->Activate(0);
  EXPECT_EQ(flash->state, JQFlashLight::RISE);
  EXPECT_EQ(flash->count, 2);
  EXPECT_FLOAT_EQ(flash->srr, 30.0f);
  std::vector<float> red;
  std::vector<int> states;
  int ended = -1;
  for (int f = 0; f < 30 && ended < 0; f++) {
    flash->Execute();
    red.push_back(fl->colr);
    states.push_back(flash->state);
    if (!flash->IsOnFlag(VKF_ACTIVE)) ended = f;
  }
  const std::vector<float> want = {0, 0, 30, 60, 90, 90, 90, 60, 30, 0, 0, 0, 30, 60, 90, 90, 90, 60, 30, 0, 0};
  ASSERT_EQ(red.size(), want.size());
  for (size_t i = 0; i < want.size(); i++) EXPECT_FLOAT_EQ(red[i], want[i]) << i;
  EXPECT_EQ(ended, 20);  // the 21st frame: the second down phase after activation
  EXPECT_EQ(states[2], JQFlashLight::UP);
  EXPECT_EQ(states[5], JQFlashLight::FALL);
  // Another act holds the up phase by writing count.
  flash->Activate(0);
  for (int f = 0; f < 6; f++) flash->Execute();
  ASSERT_EQ(flash->state, JQFlashLight::FALL);
  flash->count = 100;
  for (int f = 0; f < 50; f++) flash->Execute();
  EXPECT_FLOAT_EQ((float)fl->colr, 90.0f);
}

// Random lengths (riset -10) take one draw each, 0 to 9; all lengths 0
// pass one cycle a frame with one trace line; phase skips into the cycle
// and fixes the template's lengths.
TEST_F(Baked, FlashLightRandomZeroAndPhasedLengths) {
  VKBrick *lamp = Add(new VKBrick);
  auto *fl = AddAct(new JQFixLight, lamp);
  auto *flash = AddAct(new JQFlashLight, lamp);
  Templates();
  auto *t = static_cast<JQFlashLightProps *>(flash->GetProps());
  t->downt = 1;
  t->riset = -10;
  t->upt = 1;
  t->fallt = 1;
  flash->Activate(0);
  __vkrnd = 5;
  flash->Execute();  // down
  flash->Execute();  // the rise starts: one draw
  uint32_t x = 5;
  x = x * 214013u + 2531011u;
  const int len = (int)((x >> 16) & 0x7FFF) % 10;
  EXPECT_EQ(__vkrnd, x);
  EXPECT_EQ(flash->state, JQFlashLight::UP);
  if (len) {
    EXPECT_FLOAT_EQ(flash->sr, 255.0f / (float)len);
  }

  for (VKPropInt *len : {&t->downt, &t->riset, &t->upt, &t->fallt}) *len = 0;
  flash->Deactivate(0);
  flash->Activate(0);
  Take();
  for (int f = 0; f < 3; f++) flash->Execute();
  std::string tr = Take();
  EXPECT_NE(tr.find("JQFlashLight " + std::to_string(flash->GetID()) + ": all phase lengths 0"), std::string::npos)
      << tr;
  EXPECT_EQ(tr.find("all phase lengths 0", tr.find("all phase lengths 0") + 1), std::string::npos);
  EXPECT_FLOAT_EQ((float)fl->colr, 0.0f);

  // Phase 0.5 of a cycle of 2 + 4 + 2 + 4 (the negative rise made 4):
  // six frames skipped: the down phase and the rise done, the up phase next.
  t->downt = 2;
  t->riset = -4;
  t->upt = 2;
  t->fallt = 4;
  t->phase = 0.5f;
  t->ucolr = 255.0f;
  flash->Deactivate(0);
  flash->Activate(0);
  EXPECT_EQ((int)t->riset, 4);
  EXPECT_EQ(flash->state, JQFlashLight::UP);
  EXPECT_EQ(flash->count, 0);
  EXPECT_FLOAT_EQ((float)fl->colr, 255.0f);
  // A phase of many cycles lands where the fraction does.
  VKBrick *lamp2 = Add(new VKBrick);
  auto *fl2 = AddAct(new JQFixLight, lamp2);
  auto *far = AddAct(new JQFlashLight, lamp2);
  Templates();
  auto *t2 = static_cast<JQFlashLightProps *>(far->GetProps());
  t2->downt = 2;
  t2->riset = 4;
  t2->upt = 2;
  t2->fallt = 4;
  t2->phase = 100000.5f;
  far->Activate(0);
  EXPECT_EQ(far->state, flash->state);
  EXPECT_EQ(far->count, flash->count);
  EXPECT_FLOAT_EQ((float)fl2->colr, (float)fl->colr);
  // A negative phase skips nothing.
  t2->phase = -0.5f;
  far->Deactivate(0);
  far->Activate(0);
  EXPECT_EQ(far->count, 2);
  EXPECT_EQ(far->state, JQFlashLight::RISE);
}

// Running lights over four flash lights (two on the owner's subtree, two
// on later siblings, none on an earlier one): phases 0, .25, .5, .75.
TEST_F(Baked, RunningLightsSpreadTheirFlashLights) {
  VKBrick *before = Add(new VKBrick);
  VKBrick *owner = Add(new VKBrick);
  VKBrick *child = Add(new VKBrick, owner);
  VKBrick *next = Add(new VKBrick);
  auto *early = AddAct(new JQFlashLight, before);
  std::vector<JQFlashLight *> lights = {AddAct(new JQFlashLight, child), AddAct(new JQFlashLight, owner),
                                        AddAct(new JQFlashLight, next), AddAct(new JQFlashLight, next)};
  auto *run = AddAct(new JQFutofeny, owner);
  Templates();
  static_cast<JQFlashLightProps *>(early->GetProps())->phase = 0.9f;
  run->Activate(0);
  ASSERT_EQ(run->flashnum, 4);
  const float want[4] = {0.0f, 0.25f, 0.5f, 0.75f};
  for (int i = 0; i < 4; i++)
    EXPECT_FLOAT_EQ((float)static_cast<JQFlashLightProps *>(lights[(size_t)i]->GetProps())->phase, want[i]) << i;
  EXPECT_FLOAT_EQ((float)static_cast<JQFlashLightProps *>(early->GetProps())->phase, 0.9f);
  run->Deactivate(0);
  EXPECT_TRUE(run->flashlist.empty());
}

// --- model fades ---------------------------------------------------------------------------

// Defaults: fade in over 30 frames, finished on the 91st with trans 1 and
// the brick still active (mode 0); the greys: 255 x trans untextured.
TEST_F(Baked, FadeDefaultsEndOnFrame91Shown) {
  int32_t grid = GreyGrid(1);
  VKModel *m = Model(grid);
  auto *fade = AddAct(new JQFadeModel, m);
  Templates();
  Running(fade);
  int finished = -1;
  for (int f = 1; f <= 100 && finished < 0; f++) {
    Frame();
    if (f == 1) {
      EXPECT_EQ(Colors(grid)[0].r, (int)(255.0f / 30.0f));
      EXPECT_EQ(Colors(grid)[0].a, 128);
    }
    if (f == 15) {
      EXPECT_FALSE(m->IsOnFlag(VKF_HIDDEN));
    }
    if (fade->state == 999) finished = f;
  }
  EXPECT_EQ(finished, 91);
  EXPECT_FLOAT_EQ(fade->trans, 1.0f);
  EXPECT_EQ(Colors(grid)[0].r, 255);
  EXPECT_TRUE(m->IsOnFlag(VKF_ACTIVE));
  EXPECT_EQ((int32_t)m->m_RenderSetting & 0x2000000, 0x2000000);
  EXPECT_EQ((int32_t)m->m_ExtRenderSetting & 0x400, 0x400);
  // A model without a mesh fades by its alpha (it is in its own table).
  VKModel *bare = Add(new VKModel);
  auto *fade2 = Running(AddAct(new JQFadeModel, bare));
  Frames(15);
  EXPECT_EQ(fade2->materialnum, 1);
  EXPECT_NEAR(bare->m_ModelAlpha, 0.5f, 1e-6f);
}

// Mode 1, loops 1, times 2/3/4/5: shown 2 frames, faded out over 3,
// hidden, then the brick deactivated. A brick without models only
// toggles its hidden flag; the models below get their alpha back when the
// act goes.
TEST_F(Baked, FadeOutDeactivatesTheBrickAndAlphasComeBack) {
  VKBrick *group = Add(new VKBrick);
  group->m_nFlags = VKF_ACTIVE;
  VKModel *m1 = Model(GreyGrid(1));
  m1->Remove();
  group->AddChildLast(m1);
  m1->m_ModelAlpha = 0.6f;
  auto *fade = AddAct(new JQFadeModel, group);
  Templates();
  auto *t = static_cast<JQFadeModelProps *>(fade->GetProps());
  t->mode = 1;
  t->time1 = 2;
  t->time2 = 3;
  t->time3 = 4;
  t->time4 = 5;
  Running(fade);
  std::vector<float> alpha;
  for (int f = 0; f < 12; f++) {
    Frame();
    alpha.push_back(m1->m_ModelAlpha);
  }
  EXPECT_EQ(fade->materialnum, 1);
  EXPECT_FLOAT_EQ(alpha[1], 1.0f);
  EXPECT_NEAR(alpha[2], 2.0f / 3.0f, 1e-6f);
  EXPECT_NEAR(alpha[4], 0.0f, 1e-6f);
  EXPECT_TRUE(group->IsOnFlag(VKF_HIDDEN));
  EXPECT_EQ(fade->state, 999);
  EXPECT_FALSE(group->IsOnFlag(VKF_ACTIVE));
  fade->Deactivate(0);
  EXPECT_FLOAT_EQ(m1->m_ModelAlpha, 0.6f);
  EXPECT_TRUE(fade->mattable.empty());
}

TEST_F(Baked, FadePhaseListText) {
  struct Case {
    const char *text;
    std::vector<FMPHASE> want;  // without the end entry
    const char *after;          // the text afterwards
  } cases[] = {
      {"W0,30 N90,120;", {{0, 30, 1}, {90, 120, 2}}, "W0,30 N90,120;"},
      {"W0,30N90,120;", {{0, 30, 1}, {90, 120, 2}}, "W0,30N90,120;"},
      {"w0,30 n90,120;", {{0, 30, 1}, {90, 120, 2}}, "W0,30 N90,120;"},
      {"b5,6 n7,8", {{5, 6, 3}}, "B5,6 N7,8"},  // the last number has no end
      {"0,10 W20,30 ", {{20, 30, 1}}, "0,10 W20,30 "},
      {"W1234567,9;", {{123456, 9, 1}}, "W1234567,9;"},
      {"WN3,4;", {{3, 4, 2}}, "WN3,4;"},
      {"", {}, ""},
  };
  for (const Case &c : cases) {
    std::string text = c.text;
    std::vector<char> buf(text.begin(), text.end());
    buf.push_back(0);
    std::vector<FMPHASE> got = JQFadeModel::InterpretPhaseList(buf.data());
    ASSERT_EQ(got.size(), c.want.size() + 1) << c.text;
    for (size_t i = 0; i < c.want.size(); i++) {
      EXPECT_EQ(got[i].start, c.want[i].start) << c.text;
      EXPECT_EQ(got[i].end, c.want[i].end) << c.text;
      EXPECT_EQ(got[i].type, c.want[i].type) << c.text;
    }
    EXPECT_EQ(got.back().type, 0);
    EXPECT_STREQ(buf.data(), c.after);
  }
  EXPECT_EQ(JQFadeModel::InterpretPhaseList(nullptr).size(), 1u);
}

// Mode 2 on a textured model: hidden until frame 2, in over 2 to 4 (grey
// up to 128), out over 6 to 10, hidden and inactive after; an entry whose
// end equals its start jumps and never ends.
TEST_F(Baked, FadePhaseListRunsItsEntries) {
  int32_t grid = GreyGrid(1);
  VKMesh *mesh = VKMeshOf(vkCache->GetRes(grid));
  mesh->GetMaterial(0)->num_phases = 1;
  VKModel *m = Model(grid);
  auto *fade = AddAct(new JQFadeModel, m);
  Templates();
  auto *t = static_cast<JQFadeModelProps *>(fade->GetProps());
  t->mode = 2;
  t->list.Set("w2,4 n6,10;");
  Running(fade);
  std::vector<float> tr;
  std::vector<int> hidden;
  for (int f = 0; f < 14; f++) {
    Frame();
    tr.push_back(fade->trans);
    hidden.push_back(m->IsOnFlag(VKF_HIDDEN) ? 1 : 0);
  }
  EXPECT_STREQ(t->list.GetText(), "W2,4 N6,10;");
  const std::vector<float> want = {0, 0, 0.5f, 1, 1, 1, 0.75f, 0.5f, 0.25f, 0, 0, 0, 0, 0};
  for (size_t i = 0; i < want.size(); i++) EXPECT_NEAR(tr[i], want[i], 1e-6f) << i;
  EXPECT_EQ(hidden[1], 1);
  EXPECT_EQ(hidden[2], 0);
  EXPECT_EQ(hidden[12], 1);
  EXPECT_FALSE(m->IsOnFlag(VKF_ACTIVE));
  EXPECT_EQ(Colors(grid)[0].r, 0);
  EXPECT_EQ((int32_t)m->m_RenderSetting & 0x8008, 0x8000);

  VKModel *m2 = Model(GreyGrid(1));
  auto *jump = AddAct(new JQFadeModel, m2);
  Templates();
  auto *t2 = static_cast<JQFadeModelProps *>(jump->GetProps());
  t2->mode = 2;
  t2->list.Set("B1,1 W5,6;");
  Running(jump);
  Frames(8);
  EXPECT_FLOAT_EQ(jump->trans, 1.0f);
  EXPECT_EQ(jump->state, 1);
  EXPECT_EQ(jump->fmph, 0u);
  EXPECT_EQ((int32_t)m2->m_RenderSetting & 0x8008, 8);
}

// --- wave and fade -------------------------------------------------------------------------

// ON fades the wave in, switches OFF on after its hold; OFF takes the
// snapshot over, fades out and stops: the meshes are byte for byte what
// they were before.
TEST_F(Baked, WaveOnThenOffLeavesMeshesByteIdentical) {
  VKBrick *pool = Add(new VKBrick, nullptr, 0, 0, 10);
  pool->m_nFlags = VKF_ACTIVE;
  int32_t grid = GreyGrid(6, 90);
  VKModel *m = Model(grid);
  m->Remove();
  pool->AddChildLast(m);
  m->mtx.m_Value.t = VKVect{-3, -3, 0, 1};
  m->InvalidatePos(0);
  VKMesh *mesh = VKMeshOf(vkCache->GetRes(grid));
  const int32_t n = mesh->m_nNumVert;
  std::vector<VKVect> pos(mesh->m_pVertPos, mesh->m_pVertPos + n);
  std::vector<VKColorRGB> col(mesh->m_pVertColor, mesh->m_pVertColor + n);
  auto *on = AddAct(new JQWaveAndFadeON, pool);
  auto *off = AddAct(new JQWaveAndFadeOFF, pool);
  Templates();
  auto *ton = static_cast<JQWaveAndFadeONProps *>(on->GetProps());
  ton->fadetime = 10;
  ton->offtime = 5;
  ton->amp = 0.3f;
  ton->lambda = 2.0f;
  static_cast<JQWaveAndFadeOFFProps *>(off->GetProps())->fadetime = 8;
  Running(on);
  Frames(12);
  EXPECT_EQ(on->state, 2);
  EXPECT_FLOAT_EQ(on->fade, 1.0f);
  EXPECT_FLOAT_EQ(m->m_ModelAlpha, 1.0f);
  bool moved = false;
  for (int32_t i = 0; i < n; i++) moved = moved || std::memcmp(&pos[(size_t)i], &mesh->m_pVertPos[i], 12) != 0;
  EXPECT_TRUE(moved);
  // The vertex at the centre stays; its colour pulses.
  EXPECT_EQ(mesh->m_pVertPos[24].x, pos[24].x);
  Frames(6);
  EXPECT_TRUE(off->IsOnFlag(VKF_ACTIVE));
  EXPECT_FALSE(on->IsOnFlag(VKF_ACTIVE));
  EXPECT_TRUE(on->modellist.empty());
  EXPECT_FLOAT_EQ((float)static_cast<JQWaveAndFadeOFFProps *>(off->GetProps())->amp, on->amp);
  Frames(12);
  EXPECT_FALSE(off->IsOnFlag(VKF_ACTIVE));
  EXPECT_EQ(std::memcmp(pos.data(), mesh->m_pVertPos, sizeof(VKVect) * (size_t)n), 0);
  EXPECT_EQ(std::memcmp(col.data(), mesh->m_pVertColor, sizeof(VKColorRGB) * (size_t)n), 0);
  // Alpha and hidden flag stay as the last waved frame left them.
  EXPECT_FLOAT_EQ(m->m_ModelAlpha, 0.125f);
}

// The crest colours: 60 % of the saved colour between crests, saved + 51
// (at most 128) times fade at the top; black lights to 128 x fade; (2, 2, 2)
// follows the other rule. A wavelength of 0 leaves the mesh alone.
TEST_F(Baked, WaveColourRuleAndZeroWavelength) {
  VKBrick *pool = Add(new VKBrick);
  VKModel *m = Model(TriMesh({V(0, 0, 0), V(1, 0, 0), V(2, 0, 0)}, {VKTriangle{0, 1, 2}}));
  m->Remove();
  pool->AddChildLast(m);
  VKMesh *mesh = m->GetMesh();
  VKColorRGB c[3] = {{100, 100, 100, 128}, {0, 0, 0, 128}, {2, 2, 2, 128}};
  mesh->SetVertColor(c, 3, 1);
  auto *wave = AddAct(new JQWaveAndFade, pool);
  wave->Activate(0);
  ASSERT_EQ(wave->modellist.size(), 1u);
  MODELLIST &ml = wave->modellist[0];
  EXPECT_FLOAT_EQ(ml.charsize, 0.5f);
  // Phase pi/2 - r x 2pi / lambda puts vertex r on a crest (s = 1).
  wave->fade = 0.5f;
  wave->WaveModel(&ml, 0.0f, 5.0f, VK_HALF_PI);
  EXPECT_EQ(mesh->m_pVertColor[0].r, 64);  // 128 x 0.5
  wave->WaveModel(&ml, 0.0f, 5.0f, VK_HALF_PI - 1.0f * VK_2PI / 5.0f);
  EXPECT_EQ(mesh->m_pVertColor[1].r, 64);
  wave->WaveModel(&ml, 0.0f, 5.0f, VK_HALF_PI - 2.0f * VK_2PI / 5.0f);
  EXPECT_EQ(mesh->m_pVertColor[2].r, 26);  // (2 + 51) x 0.5
  wave->WaveModel(&ml, 0.0f, 5.0f, -VK_HALF_PI);  // a trough: 60 %
  EXPECT_EQ(mesh->m_pVertColor[0].g, 60);
  EXPECT_EQ(mesh->m_pVertColor[0].a, 128);
  // No wavelength: nothing moves, nothing is written.
  mesh->m_pVertColor[0].r = 7;
  EXPECT_EQ(wave->WaveModel(&ml, 1.0f, 0.0f, 0.3f), 0);
  EXPECT_EQ(mesh->m_pVertColor[0].r, 7);
  EXPECT_EQ(mesh->m_pVertPos[2].x, 2.0f);
  // A mesh replaced while waving is taken again; a snapshot of more
  // vertices than the new mesh restores only what exists.
  int32_t small = TriMesh({V(5, 0, 0), V(6, 0, 0)}, {VKTriangle{0, 1, 1}});
  m->SetMesh(small);
  Frame();
  EXPECT_EQ(wave->modellist[0].meshid, small);
  EXPECT_EQ(wave->modellist[0].savedvertices.size(), 2u);
  EXPECT_EQ(wave->modellist[0].savedcolors.size(), 2u);  // an array was made for it
  wave->Deactivate(0);
  EXPECT_EQ(m->GetMesh()->m_pVertPos[0].x, 5.0f);
  EXPECT_EQ(m->GetMesh()->m_pVertColor[0].r, 128);  // the fill colour (1, 1, 1)
  EXPECT_TRUE(wave->modellist.empty());
}

// An OFF act without an ON act runs its counters and stops.
TEST_F(Baked, WaveOffAloneOnlyCountsDown) {
  VKBrick *pool = Add(new VKBrick);
  auto *off = AddAct(new JQWaveAndFadeOFF, pool);
  Templates();
  static_cast<JQWaveAndFadeOFFProps *>(off->GetProps())->fadetime = 0;
  Running(off);
  Frame();
  EXPECT_FALSE(off->IsOnFlag(VKF_ACTIVE));
  EXPECT_EQ(off->state, 0);
}

// --- collision-sphere rings ----------------------------------------------------------------

// Two spheres and a box on a model scaled by 2: two rings of radius 2r at
// the spheres' centres; the render setting gets 0x2800000 and comes back.
TEST_F(Baked, RingsShowTheSpheresAtWorldScale) {
  VKModel *m = Model(GreyGrid(1), 0, 0, 10);
  m->mtx.m_Value.Scale(2.0f);
  m->InvalidatePos(0);
  m->m_RenderSetting = 0x80062;
  auto *s1 = new VKPrimSphere;
  s1->c = V(1, 0, 0);
  s1->r = 0.5f;
  auto *box = new VKPrimBox;
  auto *s2 = new VKPrimSphere;
  s2->c = V(0, 2, 0);
  s2->r = 1.5f;
  for (VKPrim *p : std::vector<VKPrim *>{s1, box, s2}) m->AddClonePrim(p);
  auto *rings = AddAct(new JQProjColliSpheres, m);
  rings->Activate(0);
  ASSERT_EQ(rings->ringcount, 2);
  QVRing *a = rings->ringlist[0], *b = rings->ringlist[1];
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_FLOAT_EQ(a->m_outerrad, 1.0f);
  EXPECT_FLOAT_EQ(b->m_outerrad, 3.0f);
  EXPECT_FLOAT_EQ(b->m_middlerad, 2.7f);
  EXPECT_FLOAT_EQ(b->m_innerrad, 0.15f);
  EXPECT_EQ(a->GetParent(), m);
  EXPECT_FLOAT_EQ(b->mtx.m_Value.t.y, 2.0f);
  EXPECT_EQ(a->m_polynum, 12);
  EXPECT_EQ(a->m_NumVert, 39);
  EXPECT_EQ(a->m_NumTri, 48);
  EXPECT_FLOAT_EQ(a->m_outercolor.g, 1.0f);
  EXPECT_FLOAT_EQ(a->m_innercolor.r, 0.35f);
  EXPECT_EQ((int32_t)m->m_RenderSetting, 0x2880062);
  const int32_t ida = a->GetID();
  rings->Deactivate(0);
  EXPECT_EQ((int32_t)m->m_RenderSetting, 0x80062);
  EXPECT_EQ(VKBase::GetObj(ida), nullptr);
  EXPECT_EQ(m->GetFirstChild(), nullptr);
  // A render setting of 0 is not put back; a brick without spheres gets no rings.
  m->m_RenderSetting = 0;
  m->RemoveClonePrim(s1);
  m->RemoveClonePrim(s2);
  delete s1;
  delete s2;
  rings->Activate(0);
  EXPECT_EQ(rings->ringcount, 0);
  EXPECT_TRUE(rings->ringlist.empty());
  rings->Deactivate(0);
  EXPECT_EQ((int32_t)m->m_RenderSetting, 0x2800000);
}

}  // namespace jqfixlight_test
}  // namespace
