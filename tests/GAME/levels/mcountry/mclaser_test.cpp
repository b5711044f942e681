// The laser beams, the spitting plant and the beams' collision act: a beam
// shown for 450 frames (again from a later showing), the plant's spit on
// the frame of morph time 47 with the beams within its light's reach shown
// and its light's rise, flicker and fade, the sonar types it ignores, and
// the laser contact's damage, push, showing and flash.
#include "GAME/levels/mcountry/mclaser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "GAME/core/gamemsg.h"
#include "GAME/fx/jqfixlight.h"
#include "GAME/gametest.h"
#include "GAME/player/player.h"
#include "VK/vkgame.h"
#include "VK/vkobjwiz.h"
#include "VK/vkprim.h"
#include "mclevel.h"
#include "support/testutil.h"

namespace {
namespace mclaser_test {

using namespace mclevel;

const char kPlantResources[] =
    "mesh plant box size 1 1 1 material dolphin\n"
    "sequence spitseq loops spit 60 after 10\n"
    "compmorph spit swell plant keys \"60 10\" amplitude 0.2 sequence spitseq\n";

// A hidden beam `id` at x whose sphere attacks in group 16.
std::string Beam(int id, float x, const std::string &acts = "") {
  return "  child JQCsapModel " + I(id) + "\n    flags 0x112\n    prop VKBrick.mtx at " + N(x) +
         " 0 0\n    prop VKModel.m_3dModelID resource GMDL \"plant\" \"\"\n    prim VKPrimSphere\n"
         "      prop VKPrim.m_AttackGroup int 16\n      prop VKPrimSphere.r real 1\n    end\n" + acts + "  end\n";
}

// The plant 70 (act 71, model 72, light brick 73 with its light 74 of
// reach `reach`); `light` false leaves the second child without acts.
std::string Plant(float reach = 20, bool light = true) {
  return "  child TRActor 70\n    flags 0x12\n    act JQKoponovenyAct 71\n      flags 0x2\n"
         "      prop VKCompMorph.m_Morph resource CMOA \"spit\" \"\"\n      prop VKCompMorph.m_Nextseq int 1\n"
         "      prop JQKoponovenyAct.m_maxcol real 1\n      prop JQKoponovenyAct.m_lightup real 0.25\n"
         "      prop JQKoponovenyAct.m_lightdown real 0.125\n    end\n"
         "    child VKModel 72\n      flags 0x12\n      prop VKModel.m_3dModelID resource GMDL \"plant\" \"\"\n    end\n"
         "    child VKBrick 73\n      flags 0x12\n" +
         (light ? "      act JQFixLight 74\n        flags 0x2\n        prop JQFixLight.maxdist real " + N(reach) +
                      "\n      end\n"
                : std::string()) +
         "    end\n  end\n";
}

class McLasers : public McTraced {
 protected:
  void Start(const std::string &children) {
    std::string level = World(children);
    level.insert(std::string(kResources).size(), kPlantResources);
    Play(level);
    Frames(2);
  }
  int Sonar(int type) { return SonarTo(Obj<VKBrick>(70), type, trZuvo); }
  bool Hidden(int id) { return Obj<VKBrick>(id)->IsOnFlag(VKF_HIDDEN) != 0; }
  JQKoponovenyAct *P() { return Obj<JQKoponovenyAct>(71); }
};

TEST_F(Game, LaserFamilyRegistersItsClasses) {
  std::vector<std::string> plant, laser;
  for (VKPropInfo *p : PropsOf(&JQKoponovenyActFactoryInstance)) plant.push_back(p->m_szName);
  for (VKPropInfo *p : PropsOf(&JQLaserCsapActFactoryInstance)) laser.push_back(p->m_szName);
  EXPECT_EQ(plant, (std::vector<std::string>{"m_emitter", "m_sound", "m_light", "m_maxcol", "m_lightup",
                                             "m_lightdown"}));
  EXPECT_EQ(laser, (std::vector<std::string>{"m_maxcol", "m_lightup", "m_lightdown", "m_tblight"}));
  EXPECT_STREQ(JQCsapModelFactoryInstance.GetBase()->GetClassName(), "VKModel");
  EXPECT_STREQ(JQKoponovenyActFactoryInstance.GetBase()->GetClassName(), "VKCompMorph");
}

// A beam shown stays for 450 frames counted from its last showing.
TEST_F(McLasers, BeamHidesAfterItsTime) {
  Start(Beam(80, 0));
  auto *b = Obj<JQCsapModel>(80);
  ASSERT_NE(b, nullptr);
  EXPECT_TRUE(Hidden(80));
  Frames(5);
  EXPECT_TRUE(Hidden(80));  // no countdown: the level's visibility kept
  b->Show();
  Frames(200);
  b->Show();
  Frames(449);
  EXPECT_FALSE(Hidden(80));
  Frame();
  EXPECT_TRUE(Hidden(80));
  EXPECT_EQ(Count("JQCsapModel 80 hidden"), 1);
  EXPECT_EQ(b->m_licou, 0);
}

// A sonar of type 5 starts the spit; on the 47th frame after it, once, the
// beams within the light's reach are shown; the light rises by 0.25 to 1
// and fades by 0.125, green 1.5 times on every fourth frame; the plant is
// ready again once the morph went on to sequence 1.
TEST_F(McLasers, PlantSpitsAtKeyFortySeven) {
  Start(Plant() + Beam(80, 5) + Beam(82, 100) + Player(0, 0, 300));
  ASSERT_NE(P(), nullptr);
  EXPECT_EQ(P()->m_Speed, 0.0f);
  EXPECT_EQ(Sonar(2), 0);
  EXPECT_EQ(P()->m_state, 0);
  EXPECT_EQ(Sonar(5), 0);
  EXPECT_EQ(P()->m_state, 1);
  auto *l = Obj<JQFixLight>(74);
  ASSERT_NE(l, nullptr);
  int spitFrame = -1;
  std::vector<float> r, g;
  for (int f = 1; f <= 70; f++) {
    Frame();
    if (spitFrame < 0 && Has("JQKoponovenyAct 71 spits,")) spitFrame = f;
    if (spitFrame > 0) {
      r.push_back(l->colr);
      g.push_back(l->colg);
    }
  }
  EXPECT_EQ(spitFrame, 47);
  EXPECT_EQ(Count("spits, 1 beams shown"), 1);
  EXPECT_FALSE(Hidden(80));
  EXPECT_TRUE(Hidden(82));
  // The beam counts down in the spit's frame too (it executes after the plant).
  EXPECT_EQ(Obj<JQCsapModel>(80)->m_licou, 450 - (70 - 47) - 1);
  ASSERT_GE(r.size(), 12u);
  const float want[] = {0.25f, 0.5f, 0.75f, 1.0f, 0.875f, 0.75f, 0.625f, 0.5f, 0.375f, 0.25f, 0.125f, 0.0f};
  for (int i = 0; i < 12; i++) {
    EXPECT_FLOAT_EQ(r[i], want[i]) << i;
    EXPECT_FLOAT_EQ(g[i], (i + 1) % 4 == 0 ? 1.5f * want[i] : want[i]) << i;
  }
  EXPECT_EQ(P()->m_lightstate, 0);
  // The spitting sequence is 60 keys long; then the plant is ready again.
  EXPECT_EQ(P()->m_state, 0);
  EXPECT_EQ((int32_t)P()->m_Sequence, 0);
  EXPECT_EQ(P()->m_Speed, 0.0f);
}

// A hit while spitting is ignored; a hit while the light still fades rises
// from the current value.
TEST_F(McLasers, PlantIgnoresHitsWhileSpitting) {
  Start(Plant() + Beam(80, 5) + Player(0, 0, 300));
  Sonar(5);
  Frames(10);
  Sonar(5);
  EXPECT_GT(P()->m_Time, 9.0f);
  Frames(37);
  EXPECT_EQ(Count(" spits,"), 1) << Lines();
  Frames(20);
  ASSERT_EQ(P()->m_state, 0);
  // A spit while the light still fades rises from the value it has.
  Sonar(5);
  Frames(46);
  P()->m_lightstate = 2;
  P()->m_col = 0.5f;
  P()->m_dcol = 0.125f;
  Frame();
  EXPECT_EQ(Count(" spits,"), 2);
  EXPECT_EQ(P()->m_lightstate, 1);
  EXPECT_FLOAT_EQ(P()->m_col, 0.75f);
}

// Without a light the plant has no reach: the spit shows no beam and
// writes no colour.
TEST_F(McLasers, PlantWithoutLightShowsNothing) {
  Start(Plant(20, false) + Beam(80, 0) + Player(0, 0, 300));
  Sonar(5);
  Frames(50);
  EXPECT_TRUE(Has("spits, 0 beams shown"));
  EXPECT_TRUE(Hidden(80));
}

// A contact the player takes: damage 1.5, push 0.3 x the beam's normal,
// the beam shown, the flash light moved to the contact and switched on;
// its flash rises and fades and goes off one frame after reaching 0. A
// contact whose damage is refused does nothing more.
TEST_F(McLasers, LaserContactHurtsPushesAndFlashes) {
  const std::string acts = "    act JQLaserCsapAct 81\n      flags 0x2\n      prop JQLaserCsapAct.m_maxcol real 0.5\n"
                           "      prop JQLaserCsapAct.m_lightup real 0.25\n"
                           "      prop JQLaserCsapAct.m_lightdown real 0.25\n"
                           "      prop JQLaserCsapAct.m_tblight id 91\n    end\n";
  Start(Beam(80, 0, acts) + Player(0, 0, 300) +
        "  child VKBrick 90\n    flags 0x12\n    act JQFixLight 91\n      flags 0x0\n    end\n  end\n"
        "  child VKBrick 95\n    flags 0x12\n  end\n");
  auto *a = Obj<JQLaserCsapAct>(81);
  ASSERT_NE(a, nullptr);
  VKColiInfo info;
  info.attack.brick = Obj<VKBrick>(80);
  info.attack.prim = Obj<VKBrick>(80)->GetFirstPrim();
  info.attack.cnorm = VKVect{0, 0, 1, 0};
  info.attack.cpos = VKVect{1, 2, 3, 0};
  info.sensor.brick = Obj<VKBrick>(95);
  a->OnAutoCollision(&info, 1);
  EXPECT_TRUE(Has("JQLaserCsapAct 81: hit brick 95 -> -1"));
  EXPECT_TRUE(Hidden(80));
  EXPECT_EQ(a->m_lightstate, 0);

  info.sensor.brick = trZuvo;
  a->OnAutoCollision(&info, 1);
  EXPECT_TRUE(Has("'DAMG' to 10"));
  EXPECT_TRUE(Has(" 12 to 10 by 10 words 0 0 0.3"));
  EXPECT_FALSE(Hidden(80));
  EXPECT_EQ(Obj<JQCsapModel>(80)->m_licou, 450);
  auto *l = Obj<JQFixLight>(91);
  EXPECT_FLOAT_EQ(Obj<VKBrick>(90)->mtx.m_Value.t.z, 3.0f);
  EXPECT_TRUE(l->IsOnFlag(VKF_ACTIVE));
  std::vector<float> r;
  for (int i = 0; i < 5; i++) {
    Frame();
    r.push_back(l->colr);
  }
  EXPECT_EQ(r, (std::vector<float>{0.25f, 0.5f, 0.25f, 0.0f, 0.0f}));
  EXPECT_EQ(a->m_lightstate, 0);
  EXPECT_FALSE(l->IsOnFlag(VKF_ACTIVE));
}

}  // namespace mclaser_test
}  // namespace
