// Models drawn at many places with their own poses of a morph animation,
// the act that switches itself off, and the sprite that fades as the
// camera comes near.
#include <gtest/gtest.h>

#include <vector>

#include "GAME/gametest.h"
#include "GAME/creatures/trmultimodel.h"
#include "VK/vk3dsprite.h"
#include "VK/vkcamera.h"
#include "VK/vkgame.h"
#include "VK/vkmat.h"
#include "VK/vkrender.h"

namespace {
namespace trmultimodel_test {

namespace {

// Records the mesh and the place of every queued model.
class PoseRender : public VKRenderSystem {
 public:
  struct Drawn {
    int32_t mesh;
    VKVect at;
  };
  std::vector<Drawn> drawn;
  int RenderModel(VKModel *model, VKMatrix &m) override {
    drawn.push_back(Drawn{model->GetMeshID(), m.t});
    return 1;
  }
};

const char kMultiWorld[] =
    "texture rough noise size 16 16 cells 2 seed 3 color 0.1 0.2 0.3 color2 0.9 0.8 0.7\n"
    "material two texture rough\n"
    "mesh weed kelp height 5 width 0.5 strands 2 segments 4 material two\n"
    "sequence four loops sway 4\n"
    "morph sway4 sway weed phases 4 amplitude 0.5 sequence four\n"
    "morph still sway weed phases 1 amplitude 0.5\n"
    "world VKWorld 1\n  flags 0x12\n"
    "  child VKCamera 2\n    flags 0x32\n    prop VKBrick.mtx at 0 0 0\n  end\n"
    // Six copies of the kelp with four poses, two frames a pose.
    "  child TRMultiModel 10\n    flags 0x12\n    prop VKBrick.mtx at 0 0 10\n"
    "    prop VKModel.m_3dModelID resource GMDL \"weed\" \"\"\n"
    "    prop TRMultiModel.m_Positions vects 0 0 0 1 0 0 2 0 0 3 0 0 4 0 0 5 0 0\n"
    "    prop TRMultiModel.m_Speed real 0.5\n"
    "    prop TRMultiModel.m_MorphAnimID resource GMOA \"sway4\" \"\"\n"
    "    act TRMultiRender 11\n      flags 0x2\n    end\n"
    "  end\n"
    // Two copies without an animation.
    "  child TRMultiModel 12\n    flags 0x12\n    prop VKBrick.mtx at 0 0 20\n"
    "    prop VKModel.m_3dModelID resource GMDL \"weed\" \"\"\n"
    "    prop TRMultiModel.m_Positions vects 0 1 0 0 2 0\n"
    "  end\n"
    // An empty position list.
    "  child TRMultiModel 13\n    flags 0x12\n"
    "    prop VKModel.m_3dModelID resource GMDL \"weed\" \"\"\n"
    "  end\n"
    // An animation without a sequence table: no key to show.
    "  child TRMultiModel 14\n    flags 0x12\n"
    "    prop VKModel.m_3dModelID resource GMDL \"weed\" \"\"\n"
    "    prop TRMultiModel.m_Positions vects 0 0 0 1 0 0\n"
    "    prop TRMultiModel.m_MorphAnimID resource GMOA \"still\" \"\"\n"
    "  end\n"
    "  child VK3dSprite 20\n    flags 0x12\n    prop VKBrick.mtx at 0 0 10\n"
    "    prop VK3dSprite.m_MaterialID resource GMAT \"two\" \"\"\n"
    "    act TRToTransparent 21\n      flags 0x2\n      prop TRToTransparent.m_Start real 4\n"
    "      prop TRToTransparent.m_End real 1\n    end\n"
    "  end\n"
    "  child VK3dSprite 22\n    flags 0x12\n"
    "    act TRToTransparent 23\n      flags 0x2\n    end\n"
    "  end\n"
    "end\n";

}  // namespace

class MultiModel : public Game {
 protected:
  void SetUp() override {
    Game::SetUp();
    Play(kMultiWorld);
    Frame();
    saved = vkGame.m_pRender;
    vkGame.m_pRender = &render;
  }
  void TearDown() override {
    vkGame.m_pRender = saved;
    Game::TearDown();
  }
  // One direct draw of the model at its world matrix.
  void Draw(TRMultiModel *m) {
    render.drawn.clear();
    m->Render(m->GetAbsMatrix());
  }
  void PlaceCamera(float z) {
    VKBrick *c = Obj<VKBrick>(2);
    c->mtx.m_Value.t = VKVect{0, 0, z, 0};
    c->InvalidatePos(0);
  }
  PoseRender render;
  VKRenderSystem *saved = nullptr;
};

TEST_F(MultiModel, EachPositionShowsItsOwnPoseAndThePosesCycle) {
  auto *m = Obj<TRMultiModel>(10);
  ASSERT_EQ(m->ph, 4);
  const int32_t own = m->m_OldMesh.GetID();
  EXPECT_NE(own, 0);
  m->m_Time = 0;
  for (int frame = 0; frame < 8; frame++) {
    Draw(m);
    ASSERT_EQ(render.drawn.size(), 6u);
    for (int i = 0; i < 6; i++) {
      int pose = (i + frame / 2) % 4;  // speed 0.5: a pose lasts two drawn frames
      EXPECT_EQ(render.drawn[i].mesh, m->m_MeshID[pose].GetID()) << frame << " " << i;
      EXPECT_NE(render.drawn[i].mesh, own);
      EXPECT_FLOAT_EQ(render.drawn[i].at.x, (float)i);
      EXPECT_FLOAT_EQ(render.drawn[i].at.z, 10.0f);
    }
  }
  // The pose clock stands while the game is paused.
  vkGame.Pause();
  float t = m->m_Time;
  Draw(m);
  EXPECT_EQ(m->m_Time, t);
  vkGame.Resume();
}

TEST_F(MultiModel, WithoutAnAnimationEveryPositionDrawsThePlainMesh) {
  auto *m = Obj<TRMultiModel>(12);
  EXPECT_EQ(m->ph, 0);
  Draw(m);
  ASSERT_EQ(render.drawn.size(), 2u);
  for (auto &d : render.drawn) EXPECT_EQ(d.mesh, m->GetMeshID());
  EXPECT_FLOAT_EQ(render.drawn[1].at.y, 2.0f);
  // An empty list draws nothing and the clock still runs.
  auto *none = Obj<TRMultiModel>(13);
  float t = none->m_Time;
  Draw(none);
  EXPECT_TRUE(render.drawn.empty());
  EXPECT_EQ(none->m_Time, t + 1.0f);
  // An animation without keys: drawn without switching poses.
  auto *still = Obj<TRMultiModel>(14);
  EXPECT_EQ(still->ph, 0);
  Draw(still);
  ASSERT_EQ(render.drawn.size(), 2u);
  for (auto &d : render.drawn) EXPECT_EQ(d.mesh, still->GetMeshID());
  // The multi-position act switches itself off.
  EXPECT_FALSE(Obj<VKAct>(11)->IsOnFlag(VKF_ACTIVE));
}

TEST_F(MultiModel, TheSpriteFadesAsTheCameraComesNearAndVanishesBehindIt) {
  auto *act = Obj<TRToTransparent>(21);
  ASSERT_NE(act->m_SprMat, nullptr);
  auto *sprite = Obj<VK3dSprite>(20);
  EXPECT_EQ(VKMaterialOf(sprite->m_MaterialID.m_ID.GetRes()), act->m_SprMat);
  struct Case {
    float z, transparency;
  } cases[] = {{0, 0.0f}, {5, 0.0f}, {7, 1.0f / 3.0f}, {8, 2.0f / 3.0f}, {9.5f, 1.0f}, {10.5f, 1.0f}};
  for (const Case &k : cases) {
    PlaceCamera(k.z);
    act->Execute();
    EXPECT_NEAR(act->m_SprMat->transparency, k.transparency, 1e-6f) << k.z;
  }
  // The sprite keeps its private material after the act.
  VKMaterial *own = act->m_SprMat;
  act->Deactivate(1);
  EXPECT_EQ(VKMaterialOf(sprite->m_MaterialID.m_ID.GetRes()), own);
  // A sprite without a material: nothing to fade, nothing breaks.
  auto *bare = Obj<TRToTransparent>(23);
  EXPECT_EQ(bare->m_SprMat, nullptr);
  bare->Execute();
  Frame();
}

}  // namespace trmultimodel_test
}  // namespace
