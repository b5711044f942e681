// What the player's frame step shows at the surface: wake rings where the
// nose, fin and tail are out of the water, and the chirp with its jaw.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "GAME/fx/qvbubble.h"
#include "GAME/player/ctrl.h"
#include "GAME/gametest.h"
#include "GAME/core/trutil.h"
#include "VK/vkgame.h"
#include "VK/vkinput.h"
#include "VK/vkmesh.h"
#include "VK/vkmodel.h"
#include "VK/vkskel.h"

namespace {
namespace ctrlsurface_test {

namespace {

// The player (brick 50, act 51, skeleton 52) with the tuning brick 70
// naming the ring prototype 60 (kept busy by a moving act).
const char kSurfaceWorld[] =
    "texture skin dolphin size 16 8\nmaterial dolphin texture skin\nmesh dolphin dolphin material dolphin\n"
    "skeleton dolphin dolphin\n"
    "world VKWorld 1\n  flags 0x12\n"
    "  child VKBrick 60\n    flags 0x12\n    act QVTestMove 61\n      flags 0x2\n    end\n  end\n"
    "  child DolphConfig 70\n    flags 0x12\n    prop DolphConfig.m_idMorph id 60\n  end\n"
    "  child TRPlayer 50\n    flags 0x12\n    act DolphCtrl 51\n      flags 0x2\n"
    "      prop DolphCtrl.m_idCfg id 70\n    end\n"
    "    child VKSkeletonModel 52\n      flags 0x12\n"
    "      prop VKModel.m_3dModelID resource GMDL \"dolphin\" \"\"\n"
    "      prop VKSkeletonModel.m_idSkel resource SKEL \"dolphin\" \"\"\n    end\n  end\nend\n";

class Surface : public Game {
 protected:
  DolphCtrl *act = nullptr;
  TRActor *actor = nullptr;
  virtual std::string World() { return kSurfaceWorld; }
  void SetUp() override {
    Game::SetUp();
    Play(World());
    Frame();
    act = Obj<DolphCtrl>(51);
    actor = Obj<TRActor>(50);
    ASSERT_NE(act, nullptr);
    ASSERT_EQ(act->m_bActivated, 1);
    act->m_flags |= DF_SUSPENDED;  // the step itself stands still
  }
  // The rings made so far: copies of the prototype under the world root.
  std::vector<VKBrick *> Rings() {
    std::vector<VKBrick *> out;
    VKBrick *proto = Obj<VKBrick>(60);
    for (VKBrick *b = vkGame.GetRoot()->GetFirstChild(); b; b = b->GetNext())
      if (b != proto && b->GetProps() == proto->GetProps()) out.push_back(b);
    return out;
  }
};

}  // namespace

// Five units above the surface nose, fin and tail each make a ring on the
// first step and again six steps later, at the surface height, scaled by
// their height; the rings join the act's table of effects.
TEST_F(Surface, RingsWhileOutOfTheWater) {
  actor->m_depth = 5;
  for (int step = 1; step <= 12; step++) {
    act->SurfaceEffects();
    EXPECT_EQ(Rings().size(), step < 7 ? 3u : 6u) << step;
  }
  EXPECT_EQ(act->m_MorMan.m_n, 6);
  VKBrick *nose = Rings()[0];
  const VKMatrix &m = nose->mtx.m_Value;
  const float y = act->m_nosepos.y, s = 0.4f * (y + 5) + 0.09f;
  EXPECT_GE(m.t.y, -5.0f);
  EXPECT_LE(m.t.y, -5.0f + 0.09f);
  EXPECT_NEAR(m.t.x, act->m_nosepos.x, 1e-5);
  EXPECT_NEAR(std::fabs(m.vx.x) + std::fabs(m.vx.y) + std::fabs(m.vx.z), s, 1e-4);
  EXPECT_FALSE(nose->IsOnFlag(VKF_RESIDENT));
}

// No ring without a surface, under the water, or while out of the water
// in a leap (m_AirFlg).
TEST_F(Surface, NoRings) {
  for (float depth : {TR_NO_WATER, -5.0f}) {
    actor->m_depth = depth;
    for (int i = 0; i < 8; i++) act->SurfaceEffects();
  }
  actor->m_depth = 5;
  act->m_AirFlg = 1;
  act->SurfaceEffects();
  EXPECT_TRUE(Rings().empty());
  EXPECT_EQ(act->m_noseCnt, 0);
}

// Sonar pressed above the surface chirps: the jaw opens and stays open
// while the button is held, for the 30 steps of the chirp only, then closes
// and the mouth bit clears. Under the water the press does not chirp.
TEST_F(Surface, ChirpOpensTheJawFor30Steps) {
  actor->m_depth = -5;
  In()->buttonold = 0;
  In()->button = DC_SONAR;
  act->Chirp();
  EXPECT_FALSE(act->m_flags & DF_MOUTH);

  actor->m_depth = 1;
  act->Chirp();
  EXPECT_TRUE(act->m_flags & DF_MOUTH);
  EXPECT_EQ(act->m_nChirpCnt, 29);
  In()->buttonold = DC_SONAR;
  int open = 1;
  while (act->m_nChirpCnt != 0 && open < 100) {
    act->Chirp();
    open++;
    EXPECT_GT(act->m_rMouthPhase, -TR_PI / 2);  // the jaw is open
  }
  EXPECT_EQ(open, 30);
  int closing = 0;
  while ((act->m_flags & DF_MOUTH) && closing < 100) {
    act->Chirp();
    closing++;
  }
  EXPECT_LE(closing, 10);
  EXPECT_FLOAT_EQ(act->m_rMouthPhase, -TR_PI / 2);
}

namespace {

// The surface world with the breath-bubble emitter 80 (resting, so only the
// test sets its clock) named by the tuning brick, and the brick 81 of
// another class.
class Blowhole : public Surface {
 protected:
  std::string World() override {
    std::string w = kSurfaceWorld;
    w.replace(w.find("    prop DolphConfig.m_idMorph id 60\n"), 0, "    prop DolphConfig.m_idBubble id 80\n");
    w.replace(w.find("  child TRPlayer 50"), 0,
              "  child QVBubble2000 80\n    flags 0x10\n  end\n  child VKBrick 81\n    flags 0x10\n  end\n");
    return w;
  }
  // The dolphin's mesh with four material slots (the blowhole's is the
  // fourth), given back at the end.
  VKCacheID mats[4];
  VKCacheID *savedMats = nullptr;
  int32_t savedNum = 0;
  VKMesh *mesh = nullptr;
  void SetUp() override {
    Surface::SetUp();
    mesh = act->m_pSkel ? act->m_pSkel->GetMesh() : nullptr;
    ASSERT_NE(mesh, nullptr);
    for (VKCacheID &m : mats) m.Change(mesh->GetMaterialID(0));
    savedMats = mesh->m_idMats;
    savedNum = mesh->m_nNumMaterial;
    mesh->m_idMats = mats;
    mesh->m_nNumMaterial = 4;
  }
  void TearDown() override {
    if (mesh) {
      mesh->m_idMats = savedMats;
      mesh->m_nNumMaterial = savedNum;
    }
    Surface::TearDown();
  }
};

}  // namespace

// Under the water the blowhole follows the breath-bubble emitter's clock:
// left = end of its period - frames drawn, unsigned. Outside an emitting
// period it opens when left is below 8; in an emitting period (state 0)
// when left is 61 or more. It opens or closes one step a call.
TEST_F(Blowhole, TheBreathBubblesOpenItUnderTheWater) {
  actor->m_depth = -5;  // nose and blowhole under the water
  auto *bubble = Obj<QVBubble2000>(80);
  ASSERT_NE(bubble, nullptr);
  DolphConfigProps *cfg = act->prop;
  ASSERT_NE(cfg, nullptr);
  vkGame.m_Tick = 1000;
  struct Case {
    int32_t id, substate;
    int64_t left;  // end of the period minus 1000
    int opens;
  } cases[] = {
      {80, 1, 7, 1},    {80, 1, 0, 1},   {80, 1, 8, 0},    {80, -1, 3, 1},  {80, 2, 7, 1},
      {80, 1, -1, 0},   {80, 0, 61, 1},  {80, 0, 60, 0},   {80, 0, 7, 0},   {80, 0, -1, 1},
      {81, 1, 7, 0},    {0, 1, 7, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << "id " << c.id << " state " << c.substate << " left " << c.left);
    cfg->m_idBubble = c.id;
    bubble->m_substate = c.substate;
    bubble->m_durationad = (uint32_t)(1000 + c.left);
    act->m_lukCnt = 2;
    act->SurfaceEffects();
    EXPECT_EQ(act->m_lukCnt, c.opens ? 3 : 1);
  }
  // Fully open it stays at 4; the nose and blowhole out of the water open
  // it with no emitter at all.
  cfg->m_idBubble = 80;
  bubble->m_substate = 0;
  bubble->m_durationad = 1000 + 100;
  act->m_lukCnt = 4;
  act->SurfaceEffects();
  EXPECT_EQ(act->m_lukCnt, 4);
  cfg->m_idBubble = 0;
  actor->m_depth = 5;
  act->m_lukCnt = 0;
  act->SurfaceEffects();
  EXPECT_EQ(act->m_lukCnt, 1);
}

}  // namespace ctrlsurface_test
}  // namespace
