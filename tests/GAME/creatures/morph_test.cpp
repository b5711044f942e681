// The transformation: the sparkle effect, the form control acts, the ability
// stars, and the gift shell with the current switch.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "GAME/core/qvwhirl.h"
#include "GAME/core/trutil.h"
#include "GAME/creatures/giftshell.h"
#include "GAME/creatures/morph.h"
#include "GAME/player/ctrl.h"
#include "GAME/player/player.h"
#include "VK/vk3dsprite.h"
#include "VK/vkgame.h"
#include "VK/vkinput.h"
#include "VK/vkmodel.h"
#include "GAME/gametest.h"
#include "support/testutil.h"

namespace {
namespace morph_test {

std::string I(int v) { return std::to_string(v); }
std::string Prop(const std::string &cls, const std::string &text, int indent = 6) {
  return std::string((size_t)indent, ' ') + "prop " + cls + "." + text + "\n";
}
std::string Bits(float f) {
  int32_t b = 0;
  std::memcpy(&b, &f, 4);
  return I(b);
}

struct World {
  int sparkleSegments = 24;     // sphere segments of the sparkle meshes (25 x 25 = 625 vertices)
  int formSegments = 24;        // of the other form's sparkle mesh
  int buble = 13;               // "m_Buble" of the control act
  int effect = 45;              // "m_MorphEffect" of the control act
  float initSpeed = 0.2f;       // "m_InitSpeed" (as its bits under the id descriptor)
  int time = 0;                 // "m_Time"
  int fake = 0;                 // "m_FakeMorph"
  int ability = 1;              // "m_Ability"
  int ctrl = 32;                // "m_Ctrl2Act"
  std::string ctrlClass = "DolphCtrl2";
  std::string more;
};

// Camera 2 with the player camera 3; the player 10 (model 12, bubble 13,
// stand-in 11) at (0, -10, 0); the form 30 with its skinned model 31 and
// the control act 32; the sparkle meshes 40 (dolphin), 41 (form), 42
// (sphere); sprite 43; sphere brick 44; the effect 45 on 46.
std::string MorphWorld(const World &w) {
  const std::string seg = I(w.sparkleSegments) + " " + I(w.sparkleSegments);
  const std::string fseg = I(w.formSegments) + " " + I(w.formSegments);
  std::string ctrl = "      act " + w.ctrlClass + " 32\n" + Prop("DolphCtrl2", "m_Buble id " + I(w.buble), 8) +
                     Prop("DolphCtrl2", "m_MorphEffect id " + I(w.effect), 8) +
                     Prop("DolphCtrl2", "m_InitSpeed int " + Bits(w.initSpeed), 8) +
                     Prop("DolphCtrl2", "m_Time int " + I(w.time), 8) + "      end\n";
  if (w.ctrlClass != "DolphCtrl2") {
    ctrl = "      act DolphCtrl3 32\n" + Prop("DolphCtrl3", "m_Buble id " + I(w.buble), 8) +
           Prop("DolphCtrl3", "m_MorphEffect id " + I(w.effect), 8) + Prop("DolphCtrl3", "m_CamDist real 4", 8) +
           Prop("DolphCtrl3", "m_CamSpeedRatio real 0.5", 8) + "      end\n";
  }
  auto model = [](int id, const std::string &mesh, int flags) {
    return "  child VKModel " + I(id) + "\n    flags 0x" + [&] {
      char b[16];
      std::snprintf(b, sizeof b, "%x", flags);
      return std::string(b);
    }() + "\n    prop VKModel.m_3dModelID resource GMDL \"" + mesh + "\" \"\"\n  end\n";
  };
  return "texture skin dolphin size 16 8\nmaterial dolphin texture skin\nmesh dolphin dolphin material dolphin\n"
         "skeleton dolphin dolphin\n"
         "mesh ball sphere radius 1 segments " + seg + "\nmesh formball sphere radius 1 segments " + fseg +
         "\nmesh big sphere radius 1 segments 40 30\n"
         "world VKWorld 1\n  flags 0x12\n"
         "  child VKCamera 2\n    flags 0x32\n    prop VKBrick.mtx at 0 -8 10\n"
         "    act TRDaroderCamera 3\n      flags 0x2\n      prop TRDaroderCamera.m_idTarget id 10\n    end\n  end\n"
         "  child TRActor 10\n    flags 0x12\n    prop VKBrick.mtx at 0 -10 0\n"
         "    child VKModel 12\n      flags 0x12\n      prop VKModel.m_3dModelID resource GMDL \"big\" \"\"\n    end\n"
         "    child VKBrick 13\n      flags 0x12\n    end\n"
         "    act VKTestStandIn 11\n      flags 0x2\n      prop VKTestPlayer.m_ArgWords int 1\n    end\n  end\n"
         "  child VKBrick 30\n    flags 0x12\n"
         "    child VKSkeletonModel 31\n      flags 0x112\n"
         "      prop VKModel.m_3dModelID resource GMDL \"dolphin\" \"\"\n"
         "      prop VKSkeletonModel.m_idSkel resource SKEL \"dolphin\" \"\"\n" +
         ctrl + "    end\n  end\n" + model(40, "ball", 0x112) + model(41, "formball", 0x112) + model(42, "ball", 0x112) +
         "  child VK3dSprite 43\n    flags 0x112\n  end\n" + model(44, "ball", 0x112) +
         "  child VKBrick 46\n    flags 0x12\n    act MorphEffect 45\n" + Prop("MorphEffect", "m_FirstID id 40") +
         Prop("MorphEffect", "m_OtherID id 41") + Prop("MorphEffect", "m_SphereID id 42") +
         Prop("MorphEffect", "m_RealOID id 31") + Prop("MorphEffect", "m_FxSphereID id 44") +
         Prop("MorphEffect", "m_SpriteID id 43") + Prop("MorphEffect", "m_SphereRad real 0.5") +
         Prop("MorphEffect", "m_SpriteMax real 0.1") + Prop("MorphEffect", "m_SpriteInc real 0.01") +
         Prop("MorphEffect", "m_SphereMax real 1") + Prop("MorphEffect", "m_SphereInc real 1.1") +
         Prop("MorphEffect", "m_ParticleStartSpeed real 0.1") + Prop("MorphEffect", "m_ParticleAccel real 1.25") +
         Prop("MorphEffect", "m_Ctrl2Act id " + I(w.ctrl)) + Prop("MorphEffect", "m_Ability int " + I(w.ability)) +
         Prop("MorphEffect", "m_FakeMorph int " + I(w.fake)) + "    end\n  end\n" + w.more + "end\n";
}

class Morph : public TracedGame {
 protected:
  std::string trace;
  void Start(const World &w) {
    Play(MorphWorld(w));
    Frame();
    trace += Take();
  }
  void Run(int n) {
    for (int i = 0; i < n; i++) Frame();
    trace += Take();
  }
  int Count(const std::string &s) {
    trace += Take();
    return testutil::count_of(trace, s);
  }
  void Clear() {
    Take();
    trace.clear();
  }
  VKAct *Act(int id) { return Obj<VKAct>(id); }
  bool Active(int id) { return Act(id) && Act(id)->IsOnFlag(VKF_ACTIVE); }
  MorphEffect *Effect() { return Obj<MorphEffect>(45); }
  MorphEffectProps *EffectTemplate() { return static_cast<MorphEffectProps *>(Effect()->GetProps()); }
  TRActor *Player() { return Obj<TRActor>(10); }
  // Runs until the act is no longer active (at most n frames); the frames run.
  int RunWhile(int id, int n) {
    int f = 0;
    for (; f < n && Active(id); f++) Frame();
    trace += Take();
    return f;
  }
};

// The whole cycle: the effect turns the dolphin into the form (sparkles
// gathered and spread, the control act started in the spreading phase),
// the form glides 43 frames, swims, surfaces; the effect turns it back and
// gives control back.
TEST_F(Morph, EffectControlActAndBack) {
  World w;
  Start(w);
  Act(45)->Activate(1);
  EXPECT_EQ(MorphEffect::m_OnMorph, 1);
  EXPECT_EQ(Count("player message 'IDL0'"), 1);
  int frames = 0;
  for (; frames < 400 && !Active(32); frames++) Frame();
  ASSERT_TRUE(Active(32)) << trace;
  EXPECT_EQ(Effect()->m_State, 2);
  EXPECT_EQ(Effect()->m_Frame, 1);
  EXPECT_TRUE(Obj<VKBrick>(31)->IsOnFlag(VKF_HIDDEN) == 0);
  EXPECT_EQ(vkpGame->GetFlags() & VKGAME_MOVIE, 0);
  // The effect finishes its spreading while the form takes over.
  RunWhile(45, 400);
  EXPECT_FALSE(Active(45));
  EXPECT_EQ(MorphEffect::m_OnMorph, 0);
  Clear();
  // The glide: the stick is ignored for 43 frames.
  DolphCtrl2 *c = Obj<DolphCtrl2>(32);
  EXPECT_GE(c->m_Counter, 3);
  Run(60);
  EXPECT_EQ(c->m_Counter, 46);
  EXPECT_EQ(Count("player message 'AIRF' args 5"), 60);
  EXPECT_FALSE(Obj<VKBrick>(12)->IsOnFlag(VKF_ACTIVE));
  EXPECT_FALSE(Obj<VKBrick>(13)->IsOnFlag(VKF_ACTIVE));
  // The form moved forward and the player rides along.
  const VKVect p = Obj<VKBrick>(30)->GetAbsMatrix().t, q = Player()->GetAbsMatrix().t;
  EXPECT_NEAR(p.x, q.x, 1e-4);
  EXPECT_NEAR(p.z, q.z, 1e-4);
  EXPECT_LT(p.z, -1.0f);
  // At the surface the act hands over to the effect going back.
  Player()->m_depth = -1.0f;
  Clear();
  Run(1);
  EXPECT_FALSE(Active(32));
  EXPECT_TRUE(Active(45));
  EXPECT_EQ(Effect()->m_Dir, 1);
  EXPECT_EQ(trZuvoAct->m_GiftMorph, 1);
  EXPECT_TRUE(Obj<VKBrick>(12)->IsOnFlag(VKF_ACTIVE));
  EXPECT_NE(vkpGame->GetFlags() & VKGAME_MOVIE, 0);
  RunWhile(45, 600);
  EXPECT_FALSE(Active(45));
  EXPECT_EQ(Count("player message 'CTL1'"), 1) << trace;
  EXPECT_EQ(Count("player message 'IDL1'"), 1);
  EXPECT_EQ(trZuvoAct->m_GiftMorph, 0);
  EXPECT_EQ(EffectTemplate()->m_Transform, 0);
  EXPECT_EQ(Obj<VKModel>(12)->m_ModelAlpha, 1.0f);
  EXPECT_TRUE(Obj<VKBrick>(31)->IsOnFlag(VKF_HIDDEN));
}

}  // namespace morph_test
}  // namespace
