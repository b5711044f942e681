// The sea cucumber: its spit on the masked frame count, the emitter and the
// sound at morph key 18, the sphere thrown for 29 frames and put back in
// the 30th, the return to waiting with sequence 0; a model without a sphere
// spits without throwing.
#include "GAME/creatures/victim.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "GAME/core/trutil.h"
#include "GAME/gametest.h"
#include "VK/vkgame.h"
#include "VK/vkmodel.h"
#include "VK/vkprim.h"

namespace {
namespace victim_test {

namespace {

std::string I(int v) { return std::to_string(v); }

// The cucumber 10 (act 11, spitting when the frame count & 63 is `mytam`)
// with its model 12 (a sphere primitive at height 1 when `sphere`), the
// emitter act 21 (off) and the sound 30.
std::string CucumberLevel(int mytam, bool sphere) {
  return "soundbank sc\n  sound pop synth ping seconds 0.05\nend\nsfx pop sc pop\n"
         "texture green solid size 8 8 color 0.2 0.6 0.2\nmaterial green texture green\n"
         "mesh cuke fish length 2 material green\nsequence cukeseq loops rest 4 spit 24\n"
         "morph cukemorph swim cuke phases 28 amplitude 0.1 sequence cukeseq\n"
         "world VKWorld 1\n  flags 0x12\n"
         "  child TRActor 10\n    flags 0x12\n    act JQUborkaAct 11\n      flags 0x2\n"
         "      prop VKMorphAnim.m_MorphAnimID resource GMOA \"cukemorph\" \"\"\n"
         "      prop VKMorphAnim.m_Speed real 1\n      prop VKMorphAnim.m_LoopCount int -1\n"
         "      prop VKMorphAnim.m_Nextseq int 0\n"
         "      prop JQUborkaAct.m_tamad int 63\n      prop JQUborkaAct.m_mytam int " + I(mytam) + "\n"
         "      prop JQUborkaAct.m_emitter id 21\n      prop JQUborkaAct.m_sound id 30\n"
         "      prop JQUborkaAct.m_dx real 0.1\n      prop JQUborkaAct.m_dy real 0.2\n"
         "      prop JQUborkaAct.m_dr real 0.05\n      prop JQUborkaAct.m_gy real 0.01\n    end\n"
         "    child VKModel 12\n      flags 0x12\n      prop VKModel.m_3dModelID resource GMDL \"cuke\" \"\"\n" +
         (sphere ? "      prim VKPrimSphere\n        prop VKPrimSphere.c vect 0 1 0\n      end\n" : "") +
         "    end\n  end\n"
         "  child VKBrick 20\n    flags 0x12\n    act VKTestWatch 21\n    end\n  end\n"
         "  child VKSound 30\n    flags 0x12\n    prop VKSound.m_SfxID resource GSFX \"pop\" \"\"\n  end\nend\n";
}

class Cucumber : public TracedGame {
 protected:
  VoiceNameLog voices;
  VKSoundSystem *m_Saved = nullptr;
  void SetUp() override {
    TracedGame::SetUp();
    m_Saved = vkSoundSystem;
    vkSoundSystem = &voices;
  }
  void TearDown() override {
    vkSoundSystem = m_Saved;
    TracedGame::TearDown();
  }
  JQUborkaAct *A() { return Obj<JQUborkaAct>(11); }
  VKPrimSphere *Sphere() { return static_cast<VKPrimSphere *>(Obj<VKModel>(12)->GetFirstPrim()); }
};

}  // namespace

// The spit starts in the frame whose count & 63 is 5; at morph key 18
// the emitter is on, the sound plays once and the sphere flies: 29 frames
// of steps from that frame on (radius, x, an upward step falling by
// m_gy), then back at rest in the 30th. Sequence 1 over, the cucumber waits for the next turn, 64
// frames after the first.
TEST_F(Cucumber, SpitsOnItsRhythmAndThrowsTheSphere) {
  Play(CucumberLevel(5, true));
  Frame();
  EXPECT_EQ(Obj<TRActor>(10)->m_pMainAct.Get(), A());
  std::vector<int> starts;
  int spitFrame = -1;
  for (int f = 0; f < 120; f++) {
    Frame();
    const int now = vkGame.GetExecFrames();
    if (A()->m_state == 1 && A()->m_Time == 1.0f) starts.push_back(now);
    if (spitFrame < 0 && A()->m_sptime == JQUborkaAct::kFlight - 1) spitFrame = now;
    if (spitFrame > 0 && now == spitFrame) {
      EXPECT_FLOAT_EQ(Sphere()->r, 0.05f);
      EXPECT_FLOAT_EQ(Sphere()->c.m_Value.x, 0.1f);
      EXPECT_FLOAT_EQ(Sphere()->c.m_Value.y, 1.2f);
    }
    if (spitFrame > 0 && now == spitFrame + 28) {
      EXPECT_NEAR(Sphere()->r, 29 * 0.05f, 1e-4f);
      EXPECT_NEAR(Sphere()->c.m_Value.x, 29 * 0.1f, 1e-4f);
      EXPECT_GT(Sphere()->c.m_Value.y, 1.0f);
    }
    if (spitFrame > 0 && now == spitFrame + 29) {
      EXPECT_EQ(Sphere()->r, 0.0f);
      EXPECT_EQ(Sphere()->c.m_Value.x, 0.0f);
      EXPECT_EQ(Sphere()->c.m_Value.y, 1.0f);
    }
  }
  ASSERT_EQ(starts.size(), 2u);
  EXPECT_EQ(starts[0] & 63, 5);
  EXPECT_EQ(starts[1], starts[0] + 64);
  EXPECT_EQ(spitFrame, starts[0] + 18);
  EXPECT_TRUE(Obj<VKAct>(21)->IsOnFlag(VKF_ACTIVE));
  EXPECT_EQ(voices.log.size(), 2u);
  const std::string t = Take();
  EXPECT_NE(t.find("JQUborkaAct 11 m_state 1 -> 0"), std::string::npos);
}

// Without a sphere the spit still starts the emitter and the sound.
TEST_F(Cucumber, WithoutASphereItStillSpits) {
  Play(CucumberLevel(3, false));
  for (int f = 0; f < 30; f++) Frame();
  EXPECT_TRUE(Obj<VKAct>(21)->IsOnFlag(VKF_ACTIVE));
  EXPECT_EQ(voices.log.size(), 1u);
}

}  // namespace victim_test
}  // namespace
