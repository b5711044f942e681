// The ambient jellyfish in a level with the player dolphin: the grid of the
// sector, the rising and sinking legs, death on touch with or without
// damage, and the data it refuses or bounds.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "GAME/core/gamemsg.h"
#include "GAME/ambienttest.h"
#include "GAME/playerworld.h"
#include "GAME/creatures/trjellymove.h"
#include "VK/vk3dsprite.h"
#include "VK/vkcoli.h"
#include "VK/vkmodel.h"
#include "VK/vkrender.h"
#include "VK/vksector.h"

namespace {
namespace trjellymove_test {

namespace {

// A camera (2) at the origin and a sector (60, box 0..4 x 0..2 x 0..4) at
// z with the jellyfish act 64 (inactive), the model 61 with its animation
// act 62, the sprite 63 and the die effect 65.
std::string JellyWorld(float z, const std::string &props, const std::string &sector = "") {
  std::string box = sector.empty() ? "    prop VKSector.minx real 0\n    prop VKSector.maxx real 4\n"
                                     "    prop VKSector.miny real 0\n    prop VKSector.maxy real 2\n"
                                     "    prop VKSector.minz real 0\n    prop VKSector.maxz real 4\n"
                                   : sector;
  return PlayerWorld("", "",
                     "  child VKCamera 2\n    flags 0x32\n    prop VKBrick.mtx at 0 0 0\n  end\n"
                     "  child VKSector 60\n    flags 0x12\n    prop VKBrick.mtx at 0 0 " +
                         std::to_string(z) + "\n" + box +
                         "    act TRJellyMove 64\n      flags 0x0\n"
                         "      prop TRJellyMove.m_ModelID id 61\n      prop TRJellyMove.m_SpriteID id 63\n"
                         "      prop TRJellyMove.m_Die id 65\n" +
                         props +
                         "    end\n" +
                         SourceCreature() + "    child VKBrick 65\n      flags 0x12\n    end\n"
                         "  end\n");
}

}  // namespace

class Jellyfish : public PlayerAct {
 protected:
  TRJellyMove *Jelly(float z, const std::string &props = "", const std::string &sector = "") {
    if (jelly) vkGame.Stop();  // a fresh level for each case
    Start(JellyWorld(z, props, sector));
    jelly = Obj<TRJellyMove>(64);
    sector60 = Obj<VKSector>(60);
    PlayerMessages().clear();
    Obj<VKBrick>(50)->SetMessageHandler(RecordMessage);
    return jelly;
  }
  TRJellyMove *jelly = nullptr;
  VKSector *sector60 = nullptr;
};

TEST_F(Jellyfish, DefaultsStandInCellZeroAndRiseAtHalfToOneAndAHalfTimesTheStep) {
  Jelly(10)->Activate(1);
  ASSERT_TRUE(jelly->IsOnFlag(VKF_ACTIVE));
  ASSERT_EQ(jelly->m_Clones.size(), 1u);
  TRClone &c = jelly->m_Clones[0];
  EXPECT_EQ(c.dvi.x, 0.0f);
  EXPECT_EQ(c.dvi.z, 0.0f);
  EXPECT_GE(c.dvi.y, 0.0f);
  EXPECT_LT(c.dvi.y, 2.0f);
  EXPECT_TRUE(jelly->m_Stat);  // within the detail plane: the model is shown
  EXPECT_EQ(c.modelp->GetParent(), sector60);
  EXPECT_EQ(c.spritep->GetParent(), nullptr);
  EXPECT_EQ(Obj<VKBrick>(61)->GetParent(), nullptr);
  EXPECT_EQ(Obj<VKBrick>(65)->GetParent(), nullptr);
  int up = 0, down = 0;
  for (int f = 0; f < 4000; f++) {
    VKVect before = c.modelp->mtx.m_Value.t;
    jelly->Execute();
    float dy = c.modelp->mtx.m_Value.t.y - before.y;
    if (c.dvs.y > 0) {
      up++;
      EXPECT_GE(dy, 0.005f - 1e-6f);
      EXPECT_LT(dy, 0.015f + 1e-6f);
    } else {
      down++;
      EXPECT_LE(dy, -0.0025f + 1e-6f);
      EXPECT_GT(dy, -0.0075f - 1e-6f);
    }
    // The drift stays around home; sinking legs pull toward the origin.
    EXPECT_LE(std::fabs(c.modelp->mtx.m_Value.t.x), 0.1f + 1e-5f);
  }
  EXPECT_GT(up, 0);
  EXPECT_GT(down, 0);
  jelly->Deactivate(1);
  EXPECT_TRUE(jelly->m_Clones.empty());
  EXPECT_EQ(Obj<VKBrick>(61)->GetParent(), sector60);
  EXPECT_EQ(Obj<VKBrick>(65)->GetParent(), sector60);
}

TEST_F(Jellyfish, BeyondTheDetailPlaneTheyStayImpostorsAndMoveAsSprites) {
  Jelly(70, "      prop TRJellyMove.m_numClones int 3\n")->Activate(1);
  ASSERT_EQ(jelly->m_Clones.size(), 3u);
  EXPECT_FALSE(jelly->m_Stat);
  for (TRClone &c : jelly->m_Clones) {
    EXPECT_EQ(c.spritep->GetParent(), sector60);
    EXPECT_EQ(c.modelp->GetParent(), nullptr);
  }
  // Cells of a third of the box: x and z on 0, 4/3 or 8/3, no two alike.
  for (size_t i = 0; i < 3; i++)
    for (size_t j = 0; j < i; j++)
      EXPECT_FALSE(jelly->m_Clones[i].dvi.x == jelly->m_Clones[j].dvi.x &&
                   jelly->m_Clones[i].dvi.z == jelly->m_Clones[j].dvi.z);
  VKVect at = jelly->m_Clones[0].spritep->mtx.m_Value.t;
  jelly->Execute();
  EXPECT_FALSE(Near(at, jelly->m_Clones[0].spritep->mtx.m_Value.t, 1e-7f));
}

TEST_F(Jellyfish, ATouchKillsAndOnlyTheBodyGroupHurtsThePlayer) {
  struct Case {
    int32_t group;
    bool damage;
  } cases[] = {{0x100000, true}, {0x80000, false}};
  for (const Case &k : cases) {
    SCOPED_TRACE(k.group);
    Jelly(10, "      prop TRJellyMove.m_numClones int 2\n")->Activate(1);
    TRClone &c = jelly->m_Clones[1];
    VKModel *m = c.modelp;
    VK3dSprite *s = c.spritep;
    VKColiInfo ci;
    ci.sensor.brick = m;
    ci.common_group = k.group;
    int before = Obj<VKBrick>(50)->GetNumChildren();
    jelly->OnAutoCollision(&ci, 0);
    EXPECT_EQ(c.modelp, nullptr);
    EXPECT_TRUE(m->IsOnFlag(VKF_DELETE) && m->IsOnFlag(VKF_HIDDEN));
    EXPECT_TRUE(s->IsOnFlag(VKF_DELETE) && s->IsOnFlag(VKF_HIDDEN));
    EXPECT_EQ(s->GetParent(), sector60);
    ASSERT_EQ(PlayerMessages().size(), k.damage ? 1u : 0u);
    if (k.damage) {
      EXPECT_EQ(PlayerMessages()[0].first, TRMSG_DAMG);
      EXPECT_EQ(PlayerMessages()[0].second, 10.0f);
    }
    // The die effect: a new copy under the player, lying ahead of it.
    VKBrick *fx = Obj<VKBrick>(50)->GetLastChild();
    ASSERT_EQ(Obj<VKBrick>(50)->GetNumChildren(), before + 1);
    EXPECT_GE(fx->GetID(), VKBase::m_nStaticObjNum);
    EXPECT_TRUE(Near(fx->mtx.m_Value.t, VKVect{0, 0, -1.2f, 0}, 1e-6f));
    EXPECT_TRUE(Near(fx->mtx.m_Value.vx, VKVect{0, -1, 0, 0}, 1e-6f));
    // The other one lives on; the dead one stays dead for this activation.
    jelly->Execute();
    EXPECT_NE(jelly->m_Clones[0].modelp, nullptr);
    Frame();
  }
}

TEST_F(Jellyfish, RefusedAndBoundedDataEndNormally) {
  struct Case {
    const char *what;
    std::string props;
    bool active;
  } cases[] = {
      {"rising speed 0", "      prop TRJellyMove.m_StepUp real 0\n", false},
      {"sinking speed 0", "      prop TRJellyMove.m_StepDown real 0\n", false},
      {"model missing", "      prop TRJellyMove.m_ModelID id 99\n", false},
      {"sprite of the wrong class", "      prop TRJellyMove.m_SpriteID id 61\n", false},
      {"model of the wrong class", "      prop TRJellyMove.m_ModelID id 65\n", false},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.what);
    Jelly(10, k.props)->Activate(1);
    EXPECT_FALSE(jelly->IsOnFlag(VKF_ACTIVE));
    EXPECT_TRUE(jelly->m_Clones.empty());
    EXPECT_EQ(Obj<VKBrick>(61)->GetParent(), sector60);
    Frame();
  }
  // No jellyfish: the act ends in its first frame.
  Jelly(10, "      prop TRJellyMove.m_numClones int 0\n")->Activate(1);
  EXPECT_TRUE(jelly->IsOnFlag(VKF_ACTIVE));
  jelly->Execute();
  EXPECT_FALSE(jelly->IsOnFlag(VKF_ACTIVE));
  EXPECT_EQ(Obj<VKBrick>(61)->GetParent(), sector60);  // the level's bricks are given back
  EXPECT_EQ(Obj<VKBrick>(65)->GetParent(), sector60);
  // A sector flat in every direction: every cell and every leg is the same,
  // and both the placement and the frames still end.
  Jelly(10, "      prop TRJellyMove.m_numClones int 3\n", "    prop VKSector.minx real 0\n    prop VKSector.maxx real 0\n"
            "    prop VKSector.miny real 0\n    prop VKSector.maxy real 0\n"
            "    prop VKSector.minz real 0\n    prop VKSector.maxz real 0\n")
      ->Activate(1);
  ASSERT_EQ(jelly->m_Clones.size(), 3u);
  for (int f = 0; f < 3; f++) jelly->Execute();
  EXPECT_TRUE(jelly->IsOnFlag(VKF_ACTIVE));
}

}  // namespace trjellymove_test
}  // namespace
