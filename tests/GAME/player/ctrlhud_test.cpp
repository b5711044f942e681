// The player's dashboard in a level: the bar lengths of health and air
// written into the bar sprites and their templates, the one-time cut of the
// bar sprites, the flashing colours, the gift icons, the star materials,
// the transparency of the dolphin and the dashboard's fade.
#include <gtest/gtest.h>

#include <string>

#include "GAME/player/ctrl.h"
#include "GAME/core/gamemsg.h"
#include "GAME/gametest.h"
#include "GAME/playerworld.h"
#include "GAME/core/zuvogame.h"
#include "VK/vkgame.h"
#include "VK/vkmat.h"
#include "VK/vkmesh.h"
#include "VK/vkskel.h"
#include "VK/vksprite.h"

namespace {
namespace ctrlhud_test {

namespace {

// A bar sprite: 16 pixels high at x 20 (ids 100..103 health, bar and frame
// pieces; 104..107 air; 108 the health icon with a material).
std::string BarSprite(int id, int height = 16) {
  return "  child VKRotSprite " + std::to_string(id) +
         "\n    flags 0x12\n    prop VKSprite.m_MaterialID resource GMAT \"dolphin\" \"\"\n"
         "    prop VKSprite.m_PosX int 20\n    prop VKSprite.m_PosY int 30\n"
         "    prop VKRotSprite.m_SourceHeight int " +
         std::to_string(height) + "\n  end\n";
}

std::string HudWorld(int firstHeight = 16) {
  std::string sprites = BarSprite(100, firstHeight);
  for (int id = 101; id <= 109; id++) sprites += BarSprite(id);
  return "texture skin dolphin size 16 8\nmaterial dolphin texture skin\nmesh dolphin dolphin material dolphin\n"
         "skeleton dolphin dolphin\n"
         "world VKWorld 1\n  flags 0x12\n" +
         sprites +
         "  child DolphConfig 70\n    flags 0x12\n"
         "    prop DolphConfig.m_idHealth1 id 100\n    prop DolphConfig.m_idHealth2 id 101\n"
         "    prop DolphConfig.m_idHealth1Brd id 102\n    prop DolphConfig.m_idHealth2Brd id 103\n"
         "    prop DolphConfig.m_idAir1 id 104\n    prop DolphConfig.m_idAir2 id 105\n"
         "    prop DolphConfig.m_idAir1Brd id 106\n    prop DolphConfig.m_idAir2Brd id 107\n"
         "    prop DolphConfig.m_idHealthIcon id 108\n    prop DolphConfig.m_idExStrengthIcon id 109\n  end\n"
         "  child TRPlayer 50\n    flags 0x12\n    act DolphCtrl 51\n      flags 0x2\n"
         "      prop DolphCtrl.m_idCfg id 70\n    end\n"
         "    child VKSkeletonModel 52\n      flags 0x12\n"
         "      prop VKModel.m_3dModelID resource GMDL \"dolphin\" \"\"\n"
         "      prop VKSkeletonModel.m_idSkel resource SKEL \"dolphin\" \"\"\n    end\n  end\nend\n";
}

class Hud : public PlayerAct {
 protected:
  VKRotSprite *S(int id) { return Obj<VKRotSprite>(id); }
  VKRotSpriteProps *T(int id) { return static_cast<VKRotSpriteProps *>(S(id)->GetProps()); }
  // The stripe length the two pieces show (first width less its 2 end pixels
  // plus the second width).
  int Stripe(int first) { return (int)S(first)->m_SourceWidth - 2 + (int)S(first + 1)->m_SourceWidth; }
  int Frame4(int first) { return (int)S(first)->m_SourceWidth + (int)S(first + 1)->m_SourceWidth - 4; }
  void TearDown() override {
    vkGame.ClrFlag(VKGAME_MOVIE);
    Game::TearDown();
  }
};

}  // namespace

// Health 100 is a stripe of 121 pixels, 87.5 (after a 'DAMG' of 1) one of
// 106, 0 none; 200 with a maximum of 100 stretches the frame to 242. The
// second piece follows the first and shows the picture's right end; the
// templates keep the lengths.
TEST_F(Hud, HealthAndAirBars) {
  Start(HudWorld());
  EXPECT_EQ(Stripe(100), 121);  // refreshed at activation
  EXPECT_EQ(Frame4(102), 121);
  EXPECT_EQ(Stripe(104), 121);
  // A unit of damage through the player's message shortens the stripe at once.
  float damage[4] = {1, 0, 0, 0};
  ASSERT_EQ(Obj<VKBrick>(50)->Message(TRMSG_DAMG, damage), 0);
  EXPECT_EQ(act->m_Health, 87.5f);
  EXPECT_EQ(Stripe(100), 106);
  Frame();
  EXPECT_EQ(Stripe(100), 106);
  struct Case {
    float health, max;
    int stripe, frame;
  };
  for (Case c : {Case{87.5f, 100, 106, 121}, Case{0, 100, 0, 121}, Case{200, 100, 242, 242},
                 Case{100, 200, 121, 242}}) {
    act->m_Health = c.health;
    act->m_HealthMax = c.max;
    act->ShowHealth(Obj<VKBrick>(50));
    EXPECT_EQ(Stripe(100), c.stripe) << c.health;
    EXPECT_EQ(Frame4(102), c.frame) << c.health;
  }
  // 87.5: h = 53, the first piece 55 wide, the second at 20 + 55 from x 126 - 53.
  act->m_Health = 87.5f;
  act->m_HealthMax = 100;
  act->ShowHealth(Obj<VKBrick>(50));
  EXPECT_EQ((int)S(100)->m_SourceWidth, 55);
  EXPECT_EQ((int)S(101)->m_PosX, 75);
  EXPECT_EQ((int)S(101)->m_SourceX, 73);
  EXPECT_EQ((int)S(101)->m_SourceWidth, 53);
  EXPECT_EQ((int)T(100)->m_SourceWidth, 55);
  EXPECT_EQ((int)T(101)->m_PosX, 75);
  EXPECT_EQ((int)T(101)->m_SourceX, 73);
  EXPECT_EQ((int)T(101)->m_SourceWidth, 53);
  // Frame of 121: h = 62, r = 63.
  EXPECT_EQ((int)S(102)->m_SourceWidth, 62);
  EXPECT_EQ((int)S(103)->m_PosX, 82);
  EXPECT_EQ((int)S(103)->m_SourceX, 65);
  EXPECT_EQ((int)S(103)->m_SourceWidth, 63);
  // Air above 100 stretches its frame.
  act->m_Air = 150;
  act->ShowAir(Obj<VKBrick>(50));
  EXPECT_EQ(Stripe(104), 182);
  EXPECT_EQ(Frame4(106), 182);
  // A stripe of one pixel.
  DolphCtrl::SetStripeLen(S(104), S(105), 1);
  EXPECT_EQ((int)S(104)->m_SourceWidth, 3);
  EXPECT_EQ((int)S(105)->m_SourceX, 126);
  EXPECT_EQ((int)S(105)->m_SourceWidth, 0);
  // A missing piece id: the bar is left as it is.
  act->prop->m_idHealth2Brd = 0;
  act->m_Health = 50;
  act->ShowHealth(Obj<VKBrick>(50));
  EXPECT_EQ(Stripe(100), 106);
}

// Activation cuts each bar sprite of height 16 to the 6 middle pixels once
// (its template too); a sprite of another height is left alone; a second
// activation changes nothing more.
TEST_F(Hud, BarSpritesCutOnce) {
  Start(HudWorld(12));
  EXPECT_EQ((int)S(100)->m_SourceHeight, 12);
  EXPECT_EQ((int)S(100)->m_PosY, 30);
  for (int id : {101, 104, 105}) {
    EXPECT_EQ((int)S(id)->m_SourceY, 5) << id;
    EXPECT_EQ((int)S(id)->m_SourceHeight, 6) << id;
    EXPECT_EQ((int)S(id)->m_PosY, 35) << id;
    EXPECT_EQ((int)T(id)->m_SourceHeight, 6) << id;
    EXPECT_EQ((int)T(id)->m_PosY, 35) << id;
  }
  EXPECT_EQ((int)S(102)->m_SourceHeight, 16);  // frames are not cut
  act->Deactivate(1);
  act->Activate(1);
  EXPECT_EQ((int)S(101)->m_SourceY, 5);
  EXPECT_EQ((int)S(101)->m_PosY, 35);
}

// A hit flash rises over 4 frames and falls over 4; the bar and frame mix
// toward the alarm red by the flash level, on top of the reward green.
TEST_F(Hud, FlashColours) {
  Start(HudWorld());
  act->m_hlt_flash = 1;
  const float rise[8] = {0.25f, 0.5f, 0.75f, 1, 0.75f, 0.5f, 0.25f, 0};
  for (float level : rise) {
    act->HealthColor();
    EXPECT_FLOAT_EQ(act->m_hlt_frate, level);
  }
  EXPECT_EQ(act->m_hlt_flash, 0);
  act->m_hlt_flash = 1;
  act->HealthColor();  // level 0.25
  EXPECT_EQ((int)S(100)->m_ColR, 63);
  EXPECT_EQ((int)S(100)->m_ColG, 37);
  EXPECT_EQ((int)S(101)->m_ColB, 191);
  EXPECT_EQ((int)S(102)->m_ColG, 191);
  EXPECT_EQ((int)T(102)->m_ColG, 191);
  // Reward and hit at once: green first, then red by k.
  act->m_rew_flash = 1;
  act->m_rew_frate = 0.75f;
  act->HealthColor();  // hit 0.5, reward 1
  EXPECT_EQ((int)S(100)->m_ColR, 127);
  EXPECT_EQ((int)S(100)->m_ColG, 127);
  EXPECT_EQ((int)S(100)->m_ColB, 0);
  // Poison holds the bar toward red without a flash.
  act->m_hlt_flash = act->m_rew_flash = 0;
  act->m_Poison = 1;
  for (int i = 0; i < 6; i++) act->HealthColor();
  EXPECT_FLOAT_EQ(act->m_hlt_fpois, 0.5f);
  act->m_air_flash = 1;
  act->AirColor();
  EXPECT_EQ((int)S(104)->m_ColR, 63);
  EXPECT_EQ((int)S(104)->m_ColG, 112);
  EXPECT_EQ((int)S(106)->m_ColB, 191);
}

// The dashboard fades through the icon's material: with a fade time of 0
// in one frame; a cinema hides a shown dashboard over one second.
TEST_F(Hud, DashboardFade) {
  Start(HudWorld());
  VKMaterial *mat = VKMaterialOf(vkCache->GetRes(S(108)->m_MaterialID.GetID()));
  ASSERT_NE(mat, nullptr);
  mat->transparency = 0;
  act->m_bShowDashboard = 0;
  act->m_rFadeDashboard = 0;
  act->Dashboard();
  EXPECT_FLOAT_EQ(mat->transparency, 1.0f);
  act->m_bShowDashboard = 1;
  act->Dashboard();
  EXPECT_FLOAT_EQ(mat->transparency, 0.0f);
  // The same through the player's messages, the null payload a fade of 0.
  VKBrick *player = Obj<VKBrick>(50);
  EXPECT_EQ(player->Message(TRMSG_HDSH, nullptr), 0);
  EXPECT_EQ(act->m_bShowDashboard, 0);
  EXPECT_FLOAT_EQ(mat->transparency, 1.0f);
  float none[1] = {0};
  EXPECT_EQ(player->Message(TRMSG_SDSH, none), 0);
  EXPECT_EQ(act->m_bShowDashboard, 1);
  EXPECT_FLOAT_EQ(mat->transparency, 0.0f);
  vkGame.SetFlag(VKGAME_MOVIE);
  vkActFrameTime = 0.25f;
  act->Dashboard();
  EXPECT_FLOAT_EQ(mat->transparency, 0.25f);
  EXPECT_FLOAT_EQ(act->m_rFadeDashboard, 1.0f);
  vkActFrameTime = 1.0f / 30.0f;
}

// A gift icon shows once its gift bit is set and fades over the last of its
// frames; without the bit it is hidden.
TEST_F(Hud, GiftIcon) {
  Start(HudWorld());
  act->m_Gifts = 0;
  act->ShowGift(109, 5, 600, 120);
  EXPECT_TRUE(S(109)->IsOnFlag(VKF_HIDDEN));
  act->m_Gifts = 1 << 5;
  act->ShowGift(109, 5, 600, 120);
  EXPECT_FALSE(S(109)->IsOnFlag(VKF_HIDDEN));
  EXPECT_FLOAT_EQ(S(109)->m_SpriteAlpha, 1.0f);
  act->ShowGift(109, 5, 30, 120);
  EXPECT_FLOAT_EQ(S(109)->m_SpriteAlpha, 0.25f);
}

// The dolphin's transparency: its materials take t, the star materials 4 to
// 8 are fully transparent while t > 0 and 0.6 otherwise; the disabled
// invisibility shows it whole. A star shows its first phase.
TEST_F(Hud, TransparencyAndStars) {
  Start(HudWorld());
  auto *skel = Obj<VKSkeletonModel>(52);
  VKMesh *mesh = skel->GetMesh();
  ASSERT_NE(mesh, nullptr);
  ASSERT_GE(mesh->GetMaterialNum(), 1);
  VKMaterial *m0 = mesh->GetMaterial(0);
  ASSERT_NE(m0, nullptr);
  act->SetTransparency(skel, 0.5f);
  EXPECT_FLOAT_EQ(m0->transparency, 0.5f);
  act->m_bShowSpheres = 1;
  act->SetTransparency(skel, 0.5f);
  EXPECT_FLOAT_EQ(m0->transparency, 0.7f);
  act->m_bShowSpheres = 0;
  act->m_flags |= DF_NOINVISIBLE;
  act->SetTransparency(skel, 0.5f);
  EXPECT_FLOAT_EQ(m0->transparency, 0.0f);
  m0->act_phase = 1;
  act->ShowStar(0, 0);
  EXPECT_EQ(m0->act_phase, 0);
  act->ShowStar(0, 4);  // beyond the mesh's materials: nothing
}

}  // namespace ctrlhud_test
}  // namespace
