// The current booster (gates, the player's heading against the booster's
// direction, the two ramps, the speed-up sound, the base sound), the
// sonar-lit lamp (recolouring the flashing light's template, the render
// bit, other messages) and the lamps' reset device at a checkpoint restore.
#include "GAME/creatures/jxenemydevices.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "GAME/core/gamemsg.h"
#include "GAME/core/qvwhirl.h"
#include "GAME/core/trutil.h"
#include "GAME/fx/jqfixlight.h"
#include "GAME/gametest.h"
#include "GAME/voicegame.h"
#include "VK/vkcoli.h"
#include "VK/vkgame.h"
#include "VK/vkmodel.h"
#include "VK/vkprim.h"

namespace {
namespace jxenemydevices_test {

namespace {

std::string N(float v) { return std::to_string(v); }

// The stand-in player 10 facing along `heading` (degrees about Y), the
// booster 20 (act 21) turned by 90 degrees about Y with its direction
// (0, 0, 1) in its own axes and two gate spheres, the currents
// 30 and 31, the sounds 40 (base) and 41 (speed-up).
std::string BoosterLevel(float heading, const std::string &props) {
  return "soundbank jx\n  sound hum synth ping seconds 0.05\nend\nsfx base jx hum\nsfx fast jx hum\n"
         "world VKWorld 1\n  flags 0x12\n"
         "  child TRActor 10\n    flags 0x12\n    prop VKBrick.mtx at 0 0 0 0 " + N(heading) + " 0\n"
         "    act VKTestStandIn 11\n      flags 0x2\n    end\n  end\n"
         "  child VKBrick 20\n    flags 0x12\n    prop VKBrick.mtx at 0 0 0 0 90 0\n"
         "    act JXGyorsito 21\n      flags 0x2\n      prop JXGyorsito.vect vect 0 0 1\n"
         "      prop JXGyorsito.salap id 40\n      prop JXGyorsito.sgyorsit id 41\n" + props + "    end\n"
         "    prim VKPrimSphere\n      prop VKPrimSphere.r real 1\n    end\n"
         "    prim VKPrimSphere\n      prop VKPrimSphere.r real 2\n    end\n  end\n"
         "  child QVWhirl2000 30\n    flags 0x12\n    prop VKPath.m_Points vects 0 0 0 10 0 0\n"
         "    prop QVWhirl2000.m_force real 0\n  end\n"
         "  child QVWhirl2000 31\n    flags 0x12\n    prop VKPath.m_Points vects 0 0 0 -10 0 0\n"
         "    prop QVWhirl2000.m_force real 0\n  end\n"
         "  child VKSound 40\n    flags 0x12\n    prop VKSound.m_SfxID resource GSFX \"base\" \"\"\n  end\n"
         "  child VKSound 41\n    flags 0x12\n    prop VKSound.m_SfxID resource GSFX \"fast\" \"\"\n  end\nend\n";
}

const char kBothCurrents[] = "      prop JXGyorsito.current1id id 30\n      prop JXGyorsito.current2id id 31\n";

class Booster : public VoiceTracedGame {
 protected:
  JXGyorsito *B() { return Obj<JXGyorsito>(21); }
  float Force(int id) { return Obj<QVWhirl2000>(id)->m_force; }
  // A contact of the player with gate 0 (entry) or 1 (exit).
  void Gate(int which) {
    VKColiInfo ci;
    VKPrim *p = Obj<VKBrick>(20)->GetFirstPrim();
    for (int i = 0; i < which && p; i++) p = p->GetNext();
    ci.attack.prim = p;
    B()->OnAutoCollision(&ci, 1);
  }
  // The player turned to `heading` degrees about Y.
  void Face(float heading) {
    VKBrick *p = Obj<VKBrick>(10);
    p->mtx.m_Value.MakeIdentity();
    p->mtx.m_Value.YRot(heading * 0.017453292f);
    p->InvalidatePos(0);
  }
};

}  // namespace

// The booster's +Z turned by 90 degrees about Y points along world -X, as
// does a player turned the same way: it swims along the booster.
// Entering that way ramps current 1 toward 0.5 by 0.07 of the rest a
// frame, with one speed-up sound (a second entry changes the target but
// plays none) and the base sound looping from the activation; the exit
// that way stops current 2 (idle), not current 1; leaving against the
// booster ramps current 1 down by 0.2 of the rest a frame, exactly 0 at
// the end.
TEST_F(Booster, AlongTheBoosterCurrentOneRampsUpAndTheExitStopsTheOther) {
  Play(BoosterLevel(90, kBothCurrents));
  Frame();
  EXPECT_NEAR(B()->vect.x, -1.0f, 1e-6f);
  EXPECT_NEAR(B()->vect.z, 0.0f, 1e-6f);
  EXPECT_EQ(voices.log, (std::vector<std::string>{"play base loop 1"}));
  Gate(0);
  Gate(0);
  EXPECT_EQ(voices.log.size(), 2u);
  EXPECT_EQ(voices.log.back(), "play fast loop 0");
  EXPECT_EQ(B()->curend1, 0.5f);
  EXPECT_EQ(B()->state2, 0);
  Frame();
  EXPECT_FLOAT_EQ(Force(30), 0.035f);
  EXPECT_EQ(Force(31), 0.0f);
  Gate(1);  // out the same way: current 2's target, not current 1's
  EXPECT_EQ(B()->curend1, 0.5f);
  EXPECT_EQ(B()->state2, 1);
  int f = 0;
  for (; f < 300 && B()->state1 == 1; f++) Frame();
  EXPECT_EQ(Force(30), 0.5f);
  EXPECT_GT(f, 50);
  EXPECT_EQ(Force(31), 0.0f);
  EXPECT_EQ(B()->state2, 0);
  // Back through the exit against the booster: current 1 eases down from
  // its last eased value (the exact 0.5 was only written).
  const float last = B()->curforce1;
  EXPECT_NEAR(last, 0.5f, 0.005f);
  Face(-90);
  Gate(1);
  Frame();
  EXPECT_FLOAT_EQ(Force(30), last - last * 0.2f);
  for (f = 0; f < 300 && B()->state1 == 1; f++) Frame();
  EXPECT_EQ(Force(30), 0.0f);
  EXPECT_LT(f, 40);
}

// Entering against the booster starts current 2 toward -0.5.
TEST_F(Booster, AgainstTheBoosterCurrentTwo) {
  Play(BoosterLevel(-90, kBothCurrents));
  Frame();
  Gate(0);
  Frame();
  EXPECT_FLOAT_EQ(Force(31), -0.035f);
  EXPECT_EQ(Force(30), 0.0f);
}

// Without a second current, entering against the booster starts nothing
// (the ramp's state and its sound are still taken, as the step is
// written); deactivation stops the base sound.
TEST_F(Booster, WithoutASecondCurrentAgainstStartsNothing) {
  Play(BoosterLevel(-90, "      prop JXGyorsito.current1id id 30\n"));
  Frame();
  voices.log.clear();
  Gate(0);
  for (int f = 0; f < 5; f++) Frame();
  EXPECT_EQ(Force(30), 0.0f);
  EXPECT_EQ(Force(31), 0.0f);
  EXPECT_EQ(B()->curend2, 0.0f);
  B()->Deactivate(1);
  EXPECT_EQ(voices.log.back().rfind("stop ", 0), 0u);
}

// --- the lamp and the reset device ---------------------------------------------------------

namespace {

// The lamp 20 (act 21) recolouring the flashing light 31 (or the id
// `light`), a second lamp 22 (act 23) whose light id names nothing, the
// reset device 40 (act 41) listing the light.
std::string LampLevel() {
  return "texture grey solid size 8 8 color 0.5 0.5 0.5\nmaterial grey texture grey\n"
         "mesh berry sphere radius 1 material grey\n"
         "world VKWorld 1\n  flags 0x12\n"
         "  child VKModel 20\n    flags 0x12\n    prop VKModel.m_3dModelID resource GMDL \"berry\" \"\"\n"
         "    act JXBogyovillanto 21\n      flags 0x2\n      prop JXBogyovillanto.m_fixlightid id 31\n"
         "      prop JXBogyovillanto.m_green int 200\n    end\n  end\n"
         "  child VKModel 22\n    flags 0x12\n    prop VKModel.m_3dModelID resource GMDL \"berry\" \"\"\n"
         "    act JXBogyovillanto 23\n      flags 0x2\n      prop JXBogyovillanto.m_fixlightid id 99\n    end\n"
         "  end\n"
         "  child VKLight 30\n    flags 0x12\n    act JQFlashLight 31\n      flags 0x2\n"
         "      prop JQFlashLight.dcolr real 10\n      prop JQFlashLight.ucolr real 20\n    end\n  end\n"
         "  child VKBrick 40\n    flags 0x12\n    act JXBogyoVisszaAllitoBerendezes 41\n      flags 0x2\n"
         "      prop JXBogyoVisszaAllitoBerendezes.m_flashlist ints 31 99 20\n"
         "      prop JXBogyoVisszaAllitoBerendezes.m_minred real 1\n"
         "      prop JXBogyoVisszaAllitoBerendezes.m_red real 2\n"
         "      prop JXBogyoVisszaAllitoBerendezes.m_blue real 3\n    end\n  end\nend\n";
}

class Lamps : public TracedGame {
 protected:
  JQFlashLightProps *Light() { return static_cast<JQFlashLightProps *>(vkGame.GetMapObj(31)); }
  int32_t Bits(int model) { return Obj<VKModel>(model)->m_RenderSetting.m_Value & 0x8000; }
};

}  // namespace

// 'SONR' writes 255/200/255 bright and 128 dim into the light's template
// and lights the model; other codes are not the lamp's; a lamp whose light
// id names nothing still lights and answers 0. A restore puts the reset
// device's colours back (ids of other things skipped) and the bits off.
TEST_F(Lamps, SonarLightsAndARestoreResets) {
  Play(LampLevel());
  Frame();
  VKModel *lamp = Obj<VKModel>(20);
  EXPECT_EQ(lamp->GetMessageHandler(), &JXBogyoHnd);
  EXPECT_EQ(TRSend(lamp, TRMSG_CHRG), -1);
  EXPECT_EQ(Bits(20), 0);
  EXPECT_EQ(TRSend(lamp, TRMSG_SONR), 0);
  EXPECT_EQ(Bits(20), 0x8000);
  JQFlashLightProps *l = Light();
  ASSERT_NE(l, nullptr);
  EXPECT_EQ((float)l->ucolr, 255.0f);
  EXPECT_EQ((float)l->ucolg, 200.0f);
  EXPECT_EQ((float)l->ucolb, 255.0f);
  EXPECT_EQ((float)l->dcolr, 128.0f);
  EXPECT_EQ((float)l->dcolg, 128.0f);
  EXPECT_EQ((float)l->dcolb, 128.0f);
  EXPECT_EQ(TRSend(Obj<VKModel>(22), TRMSG_SONR), 0);
  EXPECT_EQ(Bits(22), 0x8000);

  vkGame.OnRestore(vkGame.GetRoot(), 0);
  EXPECT_EQ(Bits(20), 0);
  EXPECT_EQ(Bits(22), 0);
  EXPECT_EQ((float)l->dcolr, 1.0f);
  EXPECT_EQ((float)l->dcolg, 0.0f);
  EXPECT_EQ((float)l->ucolr, 2.0f);
  EXPECT_EQ((float)l->ucolb, 3.0f);
}

}  // namespace jxenemydevices_test
}  // namespace
