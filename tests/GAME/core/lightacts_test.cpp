// The light colour acts: the chase over three lights, the static lights
// kept dark and every colour given back; the fade to a target (steps,
// clamping, the end with and without switching the light off); one flash.
#include "GAME/core/lightacts.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "GAME/gametest.h"
#include "VK/vkgame.h"
#include "VK/vklight.h"

namespace {
namespace lightacts_test {

namespace {

// LightColourActs 11, 12, 13 (red 100, 110, 120), 14 (static, 50), 15 (red 0 with
// green 200 and blue 60) and the acts of `more` on a model 20.
std::string World(const std::string &lightActs, const std::string &more) {
  std::string w = "world VKWorld 1\n  flags 0x12\n";
  const int reds[] = {100, 110, 120, 50};
  for (int i = 0; i < 4; i++)
    w += "  child VKLight " + std::to_string(11 + i) + "\n    flags 0x12\n    prop VKLight.m_Red int " +
         std::to_string(reds[i]) + "\n    prop VKLight.m_Green int 7\n  end\n";
  w += "  child VKLight 15\n    flags 0x12\n    prop VKLight.m_Red int 0\n    prop VKLight.m_Green int 200\n"
       "    prop VKLight.m_Blue int 60\n" +
       lightActs + "  end\n  child VKModel 20\n    flags 0x12\n" + more + "  end\nend\n";
  return w;
}

class LightColourActs : public TracedGame {
 protected:
  VKLightProps *L(int id) { return TRLightTemplateOf(id); }
  std::array<int, 3> Rgb(int id) { return {(int)L(id)->m_Red, (int)L(id)->m_Green, (int)L(id)->m_Blue}; }
  int Red(int id) { return L(id)->m_Red; }
};

}  // namespace

// m_LightDuration 1: lights 0, 1, 2, 0 lit two frames each, the first in
// the act's first frame; the static light dark meanwhile; an id that is no
// light is passed over; deactivation gives every colour back.
TEST_F(LightColourActs, ChaseLightsOneAtATime) {
  PlayNext(World("", "    act TRLightFlash 21\n      flags 0x2\n      prop TRLightFlash.m_DynamicList ints 11 12 13\n"
                     "      prop TRLightFlash.m_StaticList ints 14 20\n    end\n"));
  std::vector<int> lit;
  for (int f = 0; f < 8; f++) {
    Frame();
    int on = -1, count = 0;
    for (int i = 0; i < 3; i++)
      if (Red(11 + i)) on = i, count++;
    EXPECT_LE(count, 1);
    EXPECT_EQ(Red(14), 0);
    lit.push_back(on);
  }
  EXPECT_EQ(lit, (std::vector<int>{0, 0, 1, 1, 2, 2, 0, 0}));
  EXPECT_EQ(Rgb(11), (std::array<int, 3>{100, 7, 128}));
  Obj<VKAct>(21)->Deactivate(1);
  EXPECT_EQ(Red(11), 100);
  EXPECT_EQ(Red(12), 110);
  EXPECT_EQ(Red(13), 120);
  EXPECT_EQ(Rgb(14), (std::array<int, 3>{50, 7, 128}));
}

// Red 0 to 128 over 100 frames: step 1, red 100 after 100 frames, then the
// light is switched off (brick and template) short of 128. With
// m_Deactivate 0 the end writes the exact target. Green 200 to 128 steps
// by -1 (truncated toward 0), blue 60 to 128 by +1 (0 made +1).
TEST_F(LightColourActs, FadeToTarget) {
  for (int off : {1, 0}) {
    SCOPED_TRACE(off);
    PlayNext(World("    act WvLightAct 16\n      flags 0x2\n      prop WvLightAct.m_Deactivate int " +
                       std::to_string(off) + "\n    end\n",
                   ""));
    auto *act = Obj<WvLightAct>(16);
    Frame();  // activation (countdown 100) and the first step
    EXPECT_EQ(act->m_DRed, 1);
    EXPECT_EQ(act->m_DGreen, -1);
    EXPECT_EQ(act->m_DBlue, 1);
    for (int f = 1; f < 100; f++) Frame();
    EXPECT_EQ(Rgb(15), (std::array<int, 3>{100, 128, 128}));  // green clamped at its target
    Frame();
    if (off) {
      EXPECT_FALSE(Obj<VKLight>(15)->IsOnFlag(VKF_ACTIVE));
      EXPECT_FALSE(vkpGame->GetMapObj(15)->m_nFlags & VKF_ACTIVE);
      EXPECT_EQ(Red(15), 100);
    } else {
      EXPECT_EQ(Rgb(15), (std::array<int, 3>{128, 128, 128}));
      EXPECT_FALSE(act->IsOnFlag(VKF_ACTIVE));
    }
  }
}

// A fade of 0 frames writes the target at once; on a brick that is no
// light the act refuses.
TEST_F(LightColourActs, FadeEdgeCases) {
  PlayNext(World("    act WvLightAct 16\n      flags 0x2\n      prop WvLightAct.m_Duration int 0\n"
                 "      prop WvLightAct.m_Deactivate int 0\n    end\n",
                 "    act WvLightAct 21\n      flags 0x2\n    end\n"));
  Take();
  Frame();
  EXPECT_EQ(Rgb(15), (std::array<int, 3>{128, 128, 128}));
  EXPECT_FALSE(Obj<VKAct>(21)->IsOnFlag(VKF_ACTIVE));
  EXPECT_NE(Take().find("WvLightAct 21: without a light: deactivated"), std::string::npos);
}

// Defaults: low on the first frame, high on the second and third, low on
// the fourth, when the act ends. Without a light it only ends.
TEST_F(LightColourActs, OneFlash) {
  PlayNext(World("", "    act WvFlashLight 21\n      flags 0x2\n      prop WvFlashLight.fixLight id 11\n    end\n"
                     "    act WvFlashLight 22\n      flags 0x2\n      prop WvFlashLight.fixLight id 20\n    end\n"));
  std::vector<int> reds;
  for (int f = 0; f < 4; f++) {
    Frame();
    reds.push_back(Red(11));
  }
  EXPECT_EQ(reds, (std::vector<int>{0, 255, 255, 0}));
  EXPECT_FALSE(Obj<VKAct>(21)->IsOnFlag(VKF_ACTIVE));
  EXPECT_FALSE(Obj<VKAct>(22)->IsOnFlag(VKF_ACTIVE));
}

}  // namespace lightacts_test
}  // namespace
