// The swelling sponge (the radial wave on its own mesh copy, the sonar's
// swelling and its count, the shiver and shrink after a collision, the
// handler's answer) and the glowing sponge (fading a light's template up,
// holding and down, the range following the brightness, a touch while
// fading out, the times and scale of 0, a light id that names no light).
#include "GAME/creatures/jqbhalsponge.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "GAME/core/gamemsg.h"
#include "GAME/core/trutil.h"
#include "GAME/gametest.h"
#include "VK/vkcoli.h"
#include "VK/vkgame.h"
#include "VK/vklight.h"
#include "VK/vkmath.h"
#include "VK/vkmesh.h"
#include "VK/vkmodel.h"
#include "VK/vkprim.h"

namespace {
namespace jqbhalsponge_test {

namespace {

std::string I(int v) { return std::to_string(v); }

// The swelling sponge 10 (act 11, `props`) with its model 12.
std::string SwellLevel(const std::string &props) {
  return "texture grey solid size 8 8 color 0.5 0.5 0.5\nmaterial grey texture grey\n"
         "mesh sponge box size 2 2 2 material grey\n"
         "world VKWorld 1\n  flags 0x12\n"
         "  child TRActor 10\n    flags 0x12\n    act JQDuzzadoSzivacsAct 11\n      flags 0x2\n" + props +
         "    end\n    child VKModel 12\n      flags 0x12\n"
         "      prop VKModel.m_3dModelID resource GMDL \"sponge\" \"\"\n    end\n  end\nend\n";
}

// The light 20 (red 100, green 50, blue 10) and the glowing sponge 30
// (act 31, `props`) whose light is `light`.
std::string GlowLevel(const std::string &props, int light = 20) {
  return "world VKWorld 1\n  flags 0x12\n"
         "  child VKLight 20\n    flags 0x12\n    prop VKLight.m_Red int 100\n    prop VKLight.m_Green int 50\n"
         "    prop VKLight.m_Blue int 10\n  end\n"
         "  child VKBrick 25\n    flags 0x12\n  end\n"
         "  child VKBrick 30\n    flags 0x12\n    act JQVilagitoSzivacsAct 31\n      flags 0x2\n"
         "      prop JQVilagitoSzivacsAct.lightid id " + I(light) + "\n" + props + "    end\n  end\nend\n";
}

std::string G(const std::string &name, const std::string &kind, const std::string &v) {
  return "      prop JQVilagitoSzivacsAct." + name + " " + kind + " " + v + "\n";
}

class Sponges : public TracedGame {
 protected:
  JQDuzzadoSzivacsAct *S() { return Obj<JQDuzzadoSzivacsAct>(11); }
  JQVilagitoSzivacsAct *L() { return Obj<JQVilagitoSzivacsAct>(31); }
  VKLightProps *Light() { return static_cast<VKLightProps *>(Obj<VKBrick>(20)->GetProps()); }
  float Scale() { return Obj<VKBrick>(10)->mtx.m_Value.vx.GetLength(); }
  // The sponge touched through a sensor of `group`.
  void Touch(int group) {
    VKPrimSphere prim;
    prim.m_SensorGroup = group;
    VKColiInfo ci;
    ci.sensor.prim = &prim;
    L()->OnAutoCollision(&ci, 2);
  }
  std::vector<int> Reds(int frames) {
    std::vector<int> r;
    for (int f = 0; f < frames; f++) {
      Frame();
      r.push_back(Light()->m_Red);
    }
    return r;
  }
};

}  // namespace

// Every vertex of the model's own copy sits at its rest position plus its
// horizontal offset times the table sine of the wave times the amplitude;
// the shared mesh keeps its rest shape.
TEST_F(Sponges, TheWaveMovesTheCopyOutFromTheAxis) {
  Play(SwellLevel(""));
  Frame();
  Frame();
  JQDuzzadoSzivacsAct *s = S();
  VKMesh *copy = Obj<VKModel>(12)->GetMesh();
  ASSERT_EQ(copy->m_nNumVert, (int32_t)s->oldvp.size());
  const float F = (float)vkGame.GetExecFrames();
  for (size_t i = 0; i < s->oldvp.size(); i++) {
    const VKVect &o = s->oldvp[i];
    const float w = VKSin(6.283185f * (0.01f * F + 0.1f * o.GetLength())) * s->ampl;
    EXPECT_FLOAT_EQ(copy->m_pVertPos[i].x, o.x + o.x * w) << i;
    EXPECT_FLOAT_EQ(copy->m_pVertPos[i].y, o.y) << i;
    EXPECT_FLOAT_EQ(copy->m_pVertPos[i].z, o.z + o.z * w) << i;
  }
  EXPECT_EQ(std::fabs(s->oldvp[0].x), 1.0f);
}

// A sonar hit swells it for "sclcount" frames (a second hit does not
// restart the count), the scale growing by the eased factor; then it
// calms and keeps its size. A collision makes it shiver and shrink while
// it is larger than at the start. Every code is answered with 1.
TEST_F(Sponges, SonarSwellsCollisionShiversAndShrinks) {
  Play(SwellLevel("      prop JQDuzzadoSzivacsAct.sclcount int 10\n      prop JQDuzzadoSzivacsAct.scl real 1.1\n"));
  Frame();
  TRActor *owner = Obj<TRActor>(10);
  EXPECT_EQ(owner->m_pMainAct.Get(), S());
  EXPECT_EQ(TRSend(owner, TRMSG_CHRG), 1);
  EXPECT_EQ(S()->state, 0);
  EXPECT_EQ(TRSend(owner, TRMSG_SONR), 1);
  EXPECT_EQ(S()->state, 1);
  Frame();
  Frame();
  EXPECT_EQ(S()->count, 8);
  TRSend(owner, TRMSG_SONR);
  EXPECT_EQ(S()->count, 8);
  EXPECT_FLOAT_EQ(S()->scalemul, 1.02f);
  for (int f = 0; f < 8; f++) Frame();
  EXPECT_EQ(S()->state, 0);
  // The matrix grows only while the total is below "maxscl" (2); the
  // total goes on while the factor eases back to 1.
  for (int f = 0; f < 20; f++) Frame();
  EXPECT_EQ(S()->scalemul, 1.0f);
  EXPECT_GT(S()->scl, 2.0f);
  const float calm = Scale();
  EXPECT_GT(calm, 1.8f);
  EXPECT_LT(calm, 2.0f * 1.1f);
  Frame();
  EXPECT_EQ(Scale(), calm);
  S()->OnAutoCollision(nullptr, 1);
  EXPECT_EQ(S()->remegtime, 60.0f);
  Frame();
  EXPECT_FLOAT_EQ(Scale(), calm * 0.99f);
  for (int f = 0; f < 80; f++) Frame();
  EXPECT_EQ(S()->remegtime, 0.0f);
  EXPECT_LT(Scale(), calm * 0.6f);
}

// Fading in over "fadeuptime" frames, lit "lighttime" frames, fading out
// over "fadedowntime": the colours (truncated) of the light's template and
// its end range; only touches through group 0x80000 count.
TEST_F(Sponges, GlowFadesUpHoldsAndFadesDown) {
  Play(GlowLevel(G("fadeuptime", "int", "4") + G("lighttime", "int", "2") + G("fadedowntime", "int", "2") +
                 G("lightscale", "real", "2") + G("mindist", "real", "10") + G("maxdist", "real", "30")));
  Frame();
  EXPECT_EQ(Light()->m_EndRange, 10.0f);
  Touch(0x10);
  EXPECT_EQ(L()->state, JQVilagitoSzivacsAct::DARK);
  Touch(0x80010);
  EXPECT_EQ(Reds(12), (std::vector<int>{0, 50, 100, 150, 200, 200, 200, 200, 200, 100, 0, 0}));
  EXPECT_EQ(L()->state, JQVilagitoSzivacsAct::DARK);
  EXPECT_EQ(Light()->m_EndRange, 10.0f);
  EXPECT_EQ(Light()->m_Green, 0);
}

// With "lighttime" -1 it stays lit; a touch while fading out fades in from
// the brightness reached; "fadeuptime" 0 never lights; "fadedowntime" 0
// darkens at once; "lightscale" 0 stays dark with the range at "mindist".
TEST_F(Sponges, GlowEdges) {
  Play(GlowLevel(G("fadeuptime", "int", "2") + G("lighttime", "int", "-1")));
  Frame();
  Touch(0x80000);
  Reds(50);
  EXPECT_EQ(L()->state, JQVilagitoSzivacsAct::LIT);
  EXPECT_EQ(Light()->m_Red, 300);
  EXPECT_EQ(Light()->m_EndRange, 100.0f);

  PlayNext(GlowLevel(G("fadeuptime", "int", "4") + G("lighttime", "int", "0") + G("fadedowntime", "int", "8")));
  Frame();
  Touch(0x80000);
  Reds(8);
  EXPECT_EQ(L()->state, JQVilagitoSzivacsAct::FADING_OUT);
  const float bright = L()->scl;
  Touch(0x80000);
  EXPECT_EQ(L()->state, JQVilagitoSzivacsAct::FADING_IN);
  EXPECT_EQ(L()->count, (int)(4 * bright / 3.0f));

  PlayNext(GlowLevel(G("fadeuptime", "int", "0")));
  Frame();
  Touch(0x80000);
  EXPECT_EQ(L()->state, JQVilagitoSzivacsAct::DARK);

  PlayNext(GlowLevel(G("fadeuptime", "int", "1") + G("lighttime", "int", "0") + G("fadedowntime", "int", "0")));
  Frame();
  Touch(0x80000);
  EXPECT_EQ(Reds(4), (std::vector<int>{0, 300, 300, 0}));
  EXPECT_EQ(L()->state, JQVilagitoSzivacsAct::DARK);

  PlayNext(GlowLevel(G("lightscale", "real", "0") + G("fadeuptime", "int", "2")));
  Frame();
  Touch(0x80000);
  Reds(6);
  EXPECT_EQ(Light()->m_Red, 0);
  EXPECT_EQ(Light()->m_EndRange, 0.0f);
}

// A light id naming a plain brick refuses with a "game:" line.
TEST_F(Sponges, GlowWithoutALightRefuses) {
  Play(GlowLevel("", 25));
  Frame();
  EXPECT_NE(Take().find("game: JQVilagitoSzivacsAct 31: \"lightid\" names no light: deactivated"), std::string::npos);
  EXPECT_FALSE(L()->IsOnFlag(VKF_ACTIVE));
}

}  // namespace jqbhalsponge_test
}  // namespace
