// Distance level of detail: a single creature's model and impostor, and
// clone populations on their group brick (placement, switching by squared
// camera distance, deaths and regrowth, and deletion of the group brick).
#include <gtest/gtest.h>

#include <memory>

#include "GAME/effecttest.h"
#include "GAME/creatures/trlod.h"
#include "VK/vk3dsprite.h"
#include "platform/ee/trace.h"

namespace {
namespace trlod_test {

class LevelOfDetail : public Effects {
 protected:
  void SetUp() override {
    Effects::SetUp();
    mesh = GridMesh(1);
  }
  // A group brick at z with its population template, a prototype model and
  // sprite below it, and the group act (inactive).
  TRMultiLODAct *Group(float z, int32_t number, VKBox box) {
    group = Add(static_cast<TRMultiReference *>(TRMultiReferenceFactoryInstance.Create()), nullptr, 0, 0, z);
    ref = std::make_unique<TRMultiReferenceProps>();
    ref->m_nType = TRMultiReferenceFactoryInstance.m_nType;
    ref->m_Number = number;
    ref->m_Box = box;
    group->SetProps(ref.get());
    proto = Add(new VKModel, group);
    proto->SetMesh(mesh);
    sprite = Add(new VK3dSprite, group);
    auto *act = AddAct(static_cast<TRMultiLODAct *>(TRMultiLODActFactoryInstance.Create()), group);
    props = std::make_unique<TRMultiLODActProps>();
    props->m_nType = TRMultiLODActFactoryInstance.m_nType;
    props->m_ModelID = proto->GetID();
    props->m_SpriteID = sprite->GetID();
    act->SetProps(props.get());
    act->m_ModelID = proto->GetID();
    act->m_SpriteID = sprite->GetID();
    return act;
  }
  // What a creature controller does each frame: the distance test, then the
  // swap of every clone whose shown brick disagrees with it.
  void Decide(TRMultiLODAct *act) {
    float d = act->CameraDist2();
    if (!act->SetRender(d, props.get())) return;
    int near = d < act->m_LodFarp2 ? 1 : 0;
    for (int i = 0; i < act->m_Number; i++) {
      LODclone &c = act->m_Clones[i];
      if (c.modelp && c.LODstatus != near) act->TRLODAct::SwapSpr(near, props.get(), c.modelp, c.spritep, &c.LODstatus);
    }
  }
  // Clone models and sprites attached below the group.
  void Attached(TRMultiLODAct *act, int &models, int &sprites) {
    models = sprites = 0;
    for (VKBrick *b = group->GetFirstChild(); b; b = b->GetNext())
      for (int i = 0; i < act->m_Number; i++) {
        models += b == act->m_Clones[i].modelp;
        sprites += b == act->m_Clones[i].spritep;
      }
  }
  void CameraAt(float z) {
    VKMatrix m;
    m.MakeIdentity();
    m.t = V(0, 0, z);
    PlaceCamera(m);
  }
  int32_t mesh = 0;
  TRMultiReference *group = nullptr;
  VKModel *proto = nullptr;
  VK3dSprite *sprite = nullptr;
  std::unique_ptr<TRMultiReferenceProps> ref;
  std::unique_ptr<TRMultiLODActProps> props;
};

TEST_F(LevelOfDetail, GroupSwitchesBySquaredDistance) {
  VKBox box;
  box.minx = 0, box.maxx = 10, box.miny = 0, box.maxy = 2, box.minz = 0, box.maxz = 10;
  TRMultiLODAct *act = Group(30, 5, box);
  act->Activate(0);
  ASSERT_NE(act->m_Clones, nullptr);
  EXPECT_EQ(group->m_Act, act);
  EXPECT_EQ(proto->GetParent(), nullptr);  // the prototypes are out of the scene
  EXPECT_EQ(sprite->GetParent(), nullptr);
  // Clones on the 5 x 5 x 5 grid from the minimum corner, no two sharing x
  // and z, sizes within the spread.
  for (int i = 0; i < 5; i++) {
    const LODclone &c = act->m_Clones[i];
    EXPECT_EQ(c.posi.x / 2.0f, (float)(int)(c.posi.x / 2.0f)) << i;
    EXPECT_LT(c.posi.x, 10.0f);
    EXPECT_GE(c.scale, 0.5f);
    EXPECT_LT(c.scale, 1.5f);
    for (int j = 0; j < i; j++)
      EXPECT_FALSE(act->m_Clones[j].posi.x == c.posi.x && act->m_Clones[j].posi.z == c.posi.z) << i << " " << j;
  }
  struct Stop {
    float camera;  // camera z; the group stands at 30
    int models, sprites;
  };
  // Near (d < 50^2), at exactly 50 (the sprite), mid, at exactly 100 (still
  // within), beyond, and back near.
  const Stop path[] = {{0, 5, 0}, {-20, 0, 5}, {-40, 0, 5}, {-70, 0, 5}, {-70.01f, 0, 0}, {-100, 0, 0}, {10, 5, 0}};
  for (const Stop &s : path) {
    CameraAt(s.camera);
    Decide(act);
    Frame();
    int models = 0, sprites = 0;
    Attached(act, models, sprites);
    EXPECT_EQ(models, s.models) << s.camera;
    EXPECT_EQ(sprites, s.sprites) << s.camera;
    int drawn = 0;
    for (const Queued &q : render.queued)
      for (int i = 0; i < 5; i++) drawn += q.model == act->m_Clones[i].modelp;
    render.queued.clear();
    EXPECT_EQ(drawn, s.models) << s.camera;
  }
  // A dead clone is skipped and subtracted from the population at the end;
  // the prototypes go back below the group, which is flagged for deletion.
  act->m_Clones[2].modelp->SetFlag(1);
  act->m_Clones[2].modelp = nullptr;
  act->Deactivate(0);
  EXPECT_EQ((int)ref->m_Number, 4);
  EXPECT_EQ((int)ref->m_NumberMax, 5);
  EXPECT_EQ(proto->GetParent(), group);
  EXPECT_EQ(sprite->GetParent(), group);
  EXPECT_TRUE(group->IsOnFlag(1));
  group->ClrFlag(1);
  // Regrowth while inactive: one newborn per "m_BornFreq" minutes.
  ref->m_BornFreq = 1.0f;
  game->m_Tick = ref->m_RegTick + 2 * 60 * 30 + 10;
  vkActFrameTime = 1.0f / 30.0f;
  act->Activate(0);
  EXPECT_EQ(act->m_Number, 5);  // 4 + 2, limited to the ceiling
  act->Deactivate(0);
  group->ClrFlag(1);
}

TEST_F(LevelOfDetail, FlatBoxesMissingBricksAndDirectDeletion) {
  // A box flat in x and z: three clones share its minimum corner.
  VKBox flat;
  flat.miny = -1, flat.maxy = 1;
  TRMultiLODAct *act = Group(10, 3, flat);
  act->Activate(0);
  ASSERT_NE(act->m_Clones, nullptr);
  for (int i = 0; i < 3; i++) {
    EXPECT_FLOAT_EQ(act->m_Clones[i].posi.x, 0.0f);
    EXPECT_FLOAT_EQ(act->m_Clones[i].posi.z, 0.0f);
  }
  Frame();
  // The group brick deleted directly (its acts are not deactivated): the
  // clones and prototypes go with it; the sanitizer build finds no leak.
  delete group;
  group = nullptr;
  Frame();
  // A single object whose sprite does not exist deactivates with a line.
  VKBrick *owner = Add(new VKBrick, nullptr, 0, 0, 10);
  VKModel *model = Add(new VKModel, owner);
  model->SetMesh(mesh);
  auto *single = AddAct(static_cast<TRLODAct *>(TRLODActFactoryInstance.Create()), owner);
  single->m_ModelID = model->GetID();
  single->m_SpriteID = 999;
  plat::trace_capture(true);
  single->Activate(0);
  std::string lines = plat::trace_take();
  plat::trace_capture(false);
  EXPECT_NE(lines.find("game: TRLODAct " + std::to_string(single->GetID()) + " without model or sprite"),
            std::string::npos)
      << lines;
  EXPECT_FALSE(single->IsOnFlag(VKF_ACTIVE));
  EXPECT_EQ(model->GetParent(), owner);
}

TEST_F(LevelOfDetail, SingleObjectSwapsAndGivesBack) {
  VKBrick *owner = Add(new VKBrick, nullptr, 0, 0, 20);
  VKModel *model = Add(new VKModel, owner, 3, 4, 5);
  model->SetMesh(mesh);
  model->mtx.m_Value.Scale(2.0f);
  VK3dSprite *spr = Add(new VK3dSprite, owner);
  auto *act = AddAct(static_cast<TRLODAct *>(TRLODActFactoryInstance.Create()), owner);
  auto t = std::make_unique<TRLODActProps>();
  t->m_nType = TRLODActFactoryInstance.m_nType;
  t->m_DeltaY = 1.0f;
  act->SetProps(t.get());
  act->m_ModelID = model->GetID();
  act->m_SpriteID = spr->GetID();
  act->Activate(0);
  // Near: the model is shown, scaled, its own placement dropped, lifted by
  // m_DeltaY times its scale; the sprite sized by the model's x extent.
  EXPECT_EQ(act->m_LODStatus, 1);
  EXPECT_EQ(model->GetParent(), owner);
  EXPECT_EQ(spr->GetParent(), nullptr);
  EXPECT_TRUE(Near3(model->mtx.m_Value.t, V(0, 2, 0)));
  EXPECT_FLOAT_EQ((float)spr->m_Scale, 2.0f * 2.0f);
  act->SwapSpr(0, t.get(), model, spr, &act->m_LODStatus);
  EXPECT_EQ(act->m_LODStatus, 0);
  EXPECT_EQ(spr->GetParent(), owner);
  EXPECT_EQ(model->GetParent(), nullptr);
  EXPECT_TRUE(Near3(spr->mtx.m_Value.t, V(0, 2 - 4, 0)));
  // Beyond the far plane nothing is attached; deactivation puts both back.
  EXPECT_EQ(act->SetRender(100.0f * 100.0f + 1.0f, t.get()), 0);
  EXPECT_EQ(spr->GetParent(), nullptr);
  act->Deactivate(0);
  EXPECT_EQ(model->GetParent(), owner);
  EXPECT_EQ(spr->GetParent(), owner);
  act->SetProps(nullptr);
}

}  // namespace trlod_test
}  // namespace
