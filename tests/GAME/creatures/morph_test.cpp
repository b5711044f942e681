// The transformation: the sparkle effect, the form control acts, the ability
// stars, and the gift shell with the current switch.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "GAME/core/gamemsg.h"
#include "GAME/core/qvwhirl.h"
#include "GAME/core/trutil.h"
#include "GAME/creatures/giftshell.h"
#include "GAME/creatures/morph.h"
#include "GAME/player/camera.h"
#include "GAME/player/ctrl.h"
#include "GAME/player/player.h"
#include "GAME/tracelines.h"
#include "VK/vk3dsprite.h"
#include "VK/vkgame.h"
#include "VK/vkcoli.h"
#include "VK/vkinput.h"
#include "VK/vkmesh.h"
#include "VK/vkmodel.h"
#include "VK/vkmorani.h"
#include "GAME/gametest.h"
#include "support/testutil.h"

namespace {
namespace morph_test {

std::string I(int v) { return std::to_string(v); }
std::string Prop(const std::string &cls, const std::string &text, int indent = 6) {
  return std::string((size_t)indent, ' ') + "prop " + cls + "." + text + "\n";
}
// A real's bit pattern, written as an int in hexadecimal.
std::string Bits(float f) {
  uint32_t b = 0;
  std::memcpy(&b, &f, 4);
  char hex[16];
  std::snprintf(hex, sizeof hex, "0x%08X", b);
  return hex;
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
  bool moving = false;          // the form model a moving model (not skinned)
  int showAbility = 51;         // "m_ShowAbilityAct"
  std::string formPrims;        // primitives of the form model 31
  std::string morph;            // "m_Morph" of the pulsing form's act (a CMOA of the level)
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
           Prop("DolphCtrl3", "m_CamSpeedRatio real 0.5", 8) +
           (w.morph.empty() ? "" : Prop("DolphCtrl3", "m_Morph resource CMOA \"" + w.morph + "\" \"\"", 8)) +
           "      end\n";
  }
  auto model = [](int id, const std::string &mesh, int flags) {
    return "  child VKModel " + I(id) + "\n    flags 0x" + [&] {
      char b[16];
      std::snprintf(b, sizeof b, "%x", flags);
      return std::string(b);
    }() + "\n    prop VKModel.m_3dModelID resource GMDL \"" + mesh + "\" \"\"\n  end\n";
  };
  return "texture skin dolphin size 16 8\nmaterial dolphin texture skin\nmesh dolphin dolphin material dolphin\n"
         "skeleton dolphin dolphin\n" +
         (w.morph.empty() ? std::string() : "sequence formseq loops swim 40\ncompmorph " + w.morph +
                                                " swell dolphin keys \"40 40\" amplitude 0.1 sequence formseq\n") +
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
         "    child " + (w.moving ? "VKMovingModel" : "VKSkeletonModel") + " 31\n      flags 0x112\n"
         "      prop VKModel.m_3dModelID resource GMDL \"dolphin\" \"\"\n" +
         (w.moving ? "" : "      prop VKSkeletonModel.m_idSkel resource SKEL \"dolphin\" \"\"\n") + w.formPrims + ctrl + "    end\n  end\n" + model(40, "ball", 0x112) + model(41, "formball", 0x112) + model(42, "ball", 0x112) +
         "  child VK3dSprite 43\n    flags 0x112\n  end\n" + model(44, "ball", 0x112) +
         "  child VKBrick 46\n    flags 0x12\n    act MorphEffect 45\n" + Prop("MorphEffect", "m_FirstID id 40") +
         Prop("MorphEffect", "m_OtherID id 41") + Prop("MorphEffect", "m_SphereID id 42") +
         Prop("MorphEffect", "m_RealOID id 31") + Prop("MorphEffect", "m_FxSphereID id 44") +
         Prop("MorphEffect", "m_SpriteID id 43") + Prop("MorphEffect", "m_SphereRad real 0.5") +
         Prop("MorphEffect", "m_SpriteMax real 0.1") + Prop("MorphEffect", "m_SpriteInc real 0.01") +
         Prop("MorphEffect", "m_SphereMax real 1") + Prop("MorphEffect", "m_SphereInc real 1.1") +
         Prop("MorphEffect", "m_ParticleStartSpeed real 0.1") + Prop("MorphEffect", "m_ParticleAccel real 1.25") +
         Prop("MorphEffect", "m_Ctrl2Act id " + I(w.ctrl)) + Prop("MorphEffect", "m_Ability int " + I(w.ability)) +
         Prop("MorphEffect", "m_FakeMorph int " + I(w.fake)) +
         Prop("MorphEffect", "m_ShowAbilityAct id " + I(w.showAbility)) + "    end\n  end\n" + w.more + "end\n";
}

class Morph : public TraceLinesGame {
 protected:
  int levels = 0;
  // Plays the world (a level of its own each time, the running one stopped).
  void Start(const World &w) {
    if (levels++ == 0) {
      Play(MorphWorld(w));
    } else {
      const std::string name = "form" + std::to_string(levels);
      Game::Level(name, MorphWorld(w));
      StartLevel(name);
    }
    Frame();
    trace += Take();
  }
  void Run(int n) {
    for (int i = 0; i < n; i++) Frame();
    trace += Take();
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
  EXPECT_EQ(Count("player message 'AIRF' args 5 (dialog flag"), 60);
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


class MorphForm : public Morph {
 protected:
  // Starts the world and runs the effect until the control act runs; false
  // when it never does.
  bool Transform(const World &w, int limit = 400) {
    Start(w);
    Act(45)->Activate(1);
    for (int f = 0; f < limit && !Active(32); f++) Frame();
    trace += Take();
    return Active(32);
  }
  // The pulsing form (DolphCtrl3) transformed into and past the effect's
  // end (45 inactive, three frames more); false when it never ran.
  bool PulsingForm(World w) {
    w.ctrlClass = "DolphCtrl3";
    if (!Transform(w)) return false;
    RunWhile(45, 400);
    Run(3);
    return true;
  }
  float Heading(int id) {
    float ax = 0, ay = 0, az = 0;
    Obj<VKBrick>(id)->mtx.m_Value.GetRotation(ax, ay, az);
    return ay;
  }
  void Stick(int axis, int value) {
    In()->SetOutputAxis(axis, 1);
    In()->SetAnalog(axis, value);
  }
};

// A second effect while one runs does not start (and leaves the running
// one and the player alone); an effect whose sparkle mesh is short of 492
// vertices refuses before it takes anything from the player.
TEST_F(Morph, SecondEffectAndShortMeshRefused) {
  World w;
  w.more = "  child VKBrick 48\n    flags 0x12\n    act MorphEffect 47\n" + Prop("MorphEffect", "m_FirstID id 40") +
           Prop("MorphEffect", "m_OtherID id 41") + Prop("MorphEffect", "m_SphereID id 42") +
           Prop("MorphEffect", "m_RealOID id 31") + Prop("MorphEffect", "m_FxSphereID id 44") +
           Prop("MorphEffect", "m_SpriteID id 43") + Prop("MorphEffect", "m_FakeMorph int 1") + "    end\n  end\n";
  Start(w);
  Act(45)->Activate(1);
  Run(3);
  Clear();
  Act(47)->Activate(1);
  Run(1);
  EXPECT_FALSE(Active(47));
  EXPECT_TRUE(Active(45));
  EXPECT_EQ(MorphEffect::m_OnMorph, 1);
  EXPECT_EQ(Count("player message 'IDL0'"), 0);
  EXPECT_EQ(Count("player message 'CTL1'"), 0);

  for (int segments : {18, 20}) {  // 19 x 19 = 361 and 21 x 21 = 441 vertices
    SCOPED_TRACE(segments);
    World s;
    s.formSegments = segments;
    Start(s);
    Clear();
    Act(45)->Activate(1);
    Run(2);
    EXPECT_FALSE(Active(45));
    EXPECT_EQ(Count("game: MorphEffect 45: a sparkle mesh has fewer than 492 vertices: deactivated"), 1) << trace;
    EXPECT_EQ(Count("player message 'IDL0'"), 0);
    EXPECT_EQ(Count("player message 'CTL0'"), 0);
    EXPECT_EQ(MorphEffect::m_OnMorph, 0);
  }
}

// Without the gift (and without "m_Ability") the change is refused; a fake
// change plays the whole show without a control act and gives control back
// when it ends.
TEST_F(Morph, GiftAbilityAndFakeChange) {
  World w;
  w.ability = 0;
  Start(w);
  trZuvoAct->m_GiftMorph = 0;
  Act(45)->Activate(1);
  Run(2);
  EXPECT_FALSE(Active(45));
  EXPECT_EQ(MorphEffect::m_OnMorph, 0);

  World f;
  f.fake = 1;
  Start(f);
  Clear();
  Act(45)->Activate(1);
  const int frames = RunWhile(45, 600);
  EXPECT_FALSE(Active(45));
  EXPECT_FALSE(Active(32));
  EXPECT_GT(frames, 20);
  EXPECT_EQ(Count("player message 'CTL0'"), frames + 1);  // at activation and in each drawn frame
  EXPECT_EQ(Count("player message 'CTL1'"), 1);
  EXPECT_EQ(Obj<VKModel>(12)->m_ModelAlpha, 1.0f);
  EXPECT_EQ(Obj<VKModel>(31)->m_ModelAlpha, 0.0f);
}

// While the game is paused the effect draws but does not advance.
TEST_F(Morph, PausedEffectHolds) {
  World w;
  Start(w);
  Act(45)->Activate(1);
  Run(5);
  const float scale = Effect()->m_AktScale;
  const int frame = Effect()->m_Frame, sub = Effect()->m_State2;
  vkpGame->Pause();
  Clear();
  for (int i = 0; i < 10; i++) {
    vkpGame->Execute();
    vkpGame->Draw();
  }
  vkpGame->Resume();
  EXPECT_EQ(Effect()->m_AktScale, scale);
  EXPECT_EQ(Effect()->m_Frame, frame);
  EXPECT_EQ(Effect()->m_State2, sub);
}

// The sub-counter steps m_Frame every fourth drawn frame.
TEST_F(Morph, FrameEveryFourthDrawnFrame) {
  World w;
  Start(w);
  Act(45)->Activate(1);
  std::vector<int> frames;
  for (int i = 0; i < 10; i++) {
    Frame();
    frames.push_back(Effect()->m_Frame);
  }
  EXPECT_EQ(frames, (std::vector<int>{0, 0, 0, 1, 1, 1, 1, 2, 2, 2}));
}

// The setup waits for the bubble brick: without it the act only retries
// (no air, the player without control), also with "m_Buble" 0 (it names
// no brick), for either form.
TEST_F(MorphForm, BubbleSetup) {
  struct Row {
    const char *cls;
    int buble;
  } rows[] = {{"DolphCtrl2", 99}, {"DolphCtrl2", 0}, {"DolphCtrl3", 99}};
  for (const Row &r : rows) {
    SCOPED_TRACE(std::string(r.cls) + " " + I(r.buble));
    World w;
    w.ctrlClass = r.cls;
    w.buble = r.buble;
    ASSERT_TRUE(Transform(w));
    Clear();
    Run(30);
    EXPECT_EQ(Count("player message 'AIRF'"), 0);
    EXPECT_EQ(Obj<TRFormCtrl>(32)->m_Counter, 2);
  }
}

// The stick steers once the glide is over; the player's reversed-stick flag
// 0x800 negates axes 0 and 1.
TEST_F(MorphForm, StickAndReversedStick) {
  float turned[2] = {0, 0};
  for (int reversed = 0; reversed < 2; reversed++) {
    World w;
    w.initSpeed = 0;
    ASSERT_TRUE(Transform(w));
    RunWhile(45, 400);
    if (reversed) trZuvoAct->m_flags |= 0x800;
    const float h0 = Heading(30);
    Stick(0, 16384);
    Run(5);
    Stick(0, 0);
    turned[reversed] = Heading(30) - h0;
  }
  EXPECT_LT(turned[0], -0.1f);
  EXPECT_GT(turned[1], 0.1f);
}

// The swimming form's speed, frame by frame: nothing before the 11th frame
// of the act; with swim held +0.005 below 0.1, else +0.02, up to 0.5, and
// the animation step +0.075 up to 1; let go -0.0025 below 0.1, else -0.03,
// down to 0, the animation step -0.05.
TEST_F(MorphForm, SpeedSteps) {
  World w;
  w.initSpeed = 0;
  ASSERT_TRUE(Transform(w));
  auto *c = Obj<DolphCtrl2>(32);
  ASSERT_EQ(c->m_Counter2, 0);
  In()->SetOutputButton(1);
  In()->PressButton(1);
  float speed = 0, inc = 0;
  for (int f = 1; f <= 70; f++) {
    Frame();
    if (f >= 11) {
      speed += speed < 0.1f ? 0.005f : 0.02f;
      inc += 0.075f;
    }
    speed = std::fmin(speed, 0.5f);
    inc = std::fmin(inc, 1.0f);
    ASSERT_EQ(c->m_Counter2, f);
    ASSERT_FLOAT_EQ(c->m_Speed, speed) << "frame " << f;
    ASSERT_FLOAT_EQ(c->m_PhaseInc, inc) << "frame " << f;
  }
  EXPECT_FLOAT_EQ(speed, 0.5f);
  In()->ReleaseButton(1);
  for (int f = 0; f < 60; f++) {
    Frame();
    speed -= speed < 0.1f ? 0.0025f : 0.03f;
    inc -= 0.05f;
    speed = std::fmax(speed, 0.0f);
    inc = std::fmax(inc, 0.0f);
    ASSERT_FLOAT_EQ(c->m_Speed, speed) << "frame " << f;
    ASSERT_FLOAT_EQ(c->m_PhaseInc, inc) << "frame " << f;
  }
  EXPECT_EQ(speed, 0.0f);
}

// The swimming form moves its parent (through the model's moving part) by
// (0, 0, -0.5) turned by the parent's new rotation, times the speed, each
// frame, and the player brick takes the parent's matrix; while the player
// is in the air the parent takes the player's instead.
TEST_F(MorphForm, SwimmingFormCarriesThePlayer) {
  World w;
  w.initSpeed = 0;
  w.moving = true;
  ASSERT_TRUE(Transform(w));
  auto *c = Obj<DolphCtrl2>(32);
  VKBrick *parent = Obj<VKBrick>(30), *player = Player();
  In()->SetOutputButton(1);
  In()->PressButton(1);
  Run(30);
  ASSERT_GT(c->m_Speed, 0.1f);
  for (int f = 0; f < 10; f++) {
    const VKVect at = parent->mtx.m_Value.t;
    const float was = c->m_Speed;
    Frame();
    // Along the parent's -Z, half a unit per unit of speed (the moving
    // part takes it from the last speed to this one).
    const VKMatrix &m = parent->mtx.m_Value;
    VKVect dir;
    m.Trf3x3(VKVect{0, 0, -1, 0}, dir);
    const VKVect moved = m.t - at;
    const float along = moved.x * dir.x + moved.y * dir.y + moved.z * dir.z;
    ASSERT_GE(along, 0.5f * was - 1e-5f) << f;
    ASSERT_LE(along, 0.5f * c->m_Speed + 1e-5f) << f;
    ASSERT_NEAR((moved - dir * along).GetLength(), 0.0f, 1e-4f) << f;
    const VKMatrix &pm = player->mtx.m_Value;
    ASSERT_TRUE(pm.t.x == m.t.x && pm.t.y == m.t.y && pm.t.z == m.t.z && pm.vz.x == m.vz.x && pm.vz.z == m.vz.z)
        << f;
  }
  // In the air: the form follows the player.
  trZuvoAct->m_AirFlg = 1;
  player->mtx.m_Value.t = VKVect{7, -3, 2, 1};
  player->InvalidatePos(0);
  Frame();
  EXPECT_EQ(parent->mtx.m_Value.t.x, 7.0f);
  EXPECT_EQ(parent->mtx.m_Value.t.z, 2.0f);
  EXPECT_EQ(player->mtx.m_Value.t.x, 7.0f);
  trZuvoAct->m_AirFlg = 0;
}

// The stick: a dead zone of 4096, then (a - 4096) / 12288 of a full turn
// step of 2 degrees a frame, the sign turned over; axis 0 yaws, axis 1
// pitches, both negated by the reversed-stick flag 0x800.
TEST_F(MorphForm, StickTable) {
  struct Row {
    int axis, value;
    bool reversed;
    float lr, ud;
  } rows[] = {
      {0, 16384, false, -1.0f, 0},      {0, 4096, false, 0, 0},         {0, -4096, false, 0, 0},
      {0, 10240, false, -0.5f, 0},      {0, -16384, false, 1.0f, 0},    {1, 10240, false, 0, -0.5f},
      {1, -10240, false, 0, 0.5f},      {0, 16384, true, 1.0f, 0},      {1, 16384, true, 0, 1.0f},
      {0, 4097, false, -1.0f / 12288.0f, 0},
  };
  World w;
  w.initSpeed = 0;
  ASSERT_TRUE(Transform(w));
  auto *c = Obj<DolphCtrl2>(32);
  Run(12);
  for (const Row &r : rows) {
    SCOPED_TRACE(std::to_string(r.axis) + " " + std::to_string(r.value) + (r.reversed ? " reversed" : ""));
    if (r.reversed)
      trZuvoAct->m_flags |= 0x800;
    else
      trZuvoAct->m_flags &= ~(uint64_t)0x800;
    Stick(r.axis, r.value);
    Frame();
    EXPECT_FLOAT_EQ(c->rLR, r.lr);
    EXPECT_FLOAT_EQ(c->rUD, r.ud);
    if (r.lr != 0 || r.ud != 0) {
      EXPECT_FLOAT_EQ((float)c->m_Beta, r.lr * 0.03490658f);
      EXPECT_FLOAT_EQ((float)c->m_Alfa, r.ud * 0.03490658f);
      EXPECT_EQ(c->m_IdleFrame, 0);
    }
    Stick(r.axis, 0);
  }
}

// The swimming form's animation time runs 0.075 a frame at rest, else 3
// times the animation step, wrapping past 32; with "m_Time" it ends in the
// first frame after the countdown reached 1 whose time lies in 2.5 .. 3.5.
TEST_F(MorphForm, AnimationTimeAndTheEndRule) {
  World w;
  w.initSpeed = 0;
  w.time = 150;
  ASSERT_TRUE(Transform(w));
  auto *c = Obj<DolphCtrl2>(32);
  RunWhile(45, 400);  // the effect done: nothing keeps the end waiting
  In()->SetOutputButton(1);
  In()->PressButton(1);
  int frames = 0;
  bool wrapped = false;
  while (Active(32) && frames < 2000) {
    const float phase = c->m_Phase;
    const int32_t collided = c->m_Collided;
    if (frames == 30) In()->ReleaseButton(1);
    Frame();
    frames++;
    float want = phase + (c->m_Speed == 0 ? 0.075f : 3.0f * c->m_PhaseInc);
    if (want > 32) {
      want -= 32;
      wrapped = true;
    }
    if (!Active(32)) {
      EXPECT_EQ(collided, 1);
      EXPECT_GE(want, 2.5f);
      EXPECT_LE(want, 3.5f);
      break;
    }
    ASSERT_FLOAT_EQ(c->m_Phase, want) << "frame " << frames;
    if (collided == 1) {
      EXPECT_TRUE(want < 2.5f || want > 3.5f) << want;
    }
  }
  EXPECT_FALSE(Active(32));
  EXPECT_TRUE(wrapped);
}

// Without stick input the roll levels out 0.05 a frame from the second
// idle frame on, until it is within 0.05.
TEST_F(MorphForm, RollLevelsOut) {
  World w;
  w.initSpeed = 0;
  ASSERT_TRUE(Transform(w));
  auto *c = Obj<DolphCtrl2>(32);
  Run(12);
  Stick(0, 16384);
  Run(1);
  Stick(0, 0);
  VKBrick *parent = Obj<VKBrick>(30);
  parent->mtx.m_Value.ZRot(0.3f);
  for (int f = 0; f < 9; f++) {
    float ax = 0, ay = 0, az = 0;
    parent->mtx.m_Value.GetRotation(ax, ay, az);
    Frame();
    const float want = f == 0 ? 0.0f : az > 0.05f ? -0.05f : az < -0.05f ? 0.05f : 0.0f;
    EXPECT_FLOAT_EQ((float)c->m_Gamma, want) << f << " roll " << az;
    if (f == 1) {
      EXPECT_GT(std::fabs(az), 0.25f);
    }
    if (f == 8) {
      EXPECT_LE(std::fabs(az), 0.05f);
    }
  }
}

// The consumed template values: "m_Time" counts down in the template and
// ends the run; the next activation starts from the level's values again.
TEST_F(MorphForm, TimeRunsOutAndTemplateIsRestored) {
  World w;
  w.time = 40;
  ASSERT_TRUE(Transform(w));
  DolphCtrl2Props *t = static_cast<DolphCtrl2Props *>(Act(32)->GetProps());
  RunWhile(32, 200);
  EXPECT_FALSE(Active(32));
  EXPECT_LE(t->m_Time, 1);
  EXPECT_LT(t->m_InitSpeed.m_Value, 0.2f);
  RunWhile(45, 600);
  Clear();
  Act(45)->Activate(1);
  for (int f = 0; f < 400 && !Active(32); f++) Frame();
  ASSERT_TRUE(Active(32));
  EXPECT_EQ(t->m_Time, 40);
  EXPECT_EQ(t->m_InitSpeed.m_Value, 0.2f);
}

// A control act whose effect is missing hands control back itself.
TEST_F(MorphForm, WithoutEffectControlIsHandedBack) {
  World w;
  w.effect = 98;
  ASSERT_TRUE(Transform(w));
  RunWhile(45, 400);
  Clear();
  Player()->m_depth = 0;
  Run(1);
  EXPECT_FALSE(Active(32));
  EXPECT_EQ(Count("game: DolphCtrl2 32: no transformation effect: control handed back in frame"), 1) << trace;
  EXPECT_EQ(Count("player message 'CTL1'"), 1);
  EXPECT_TRUE(Obj<VKBrick>(12)->IsOnFlag(VKF_ACTIVE));
  EXPECT_EQ(trZuvoAct->m_GiftMorph, 0);
}

// The pulsing form: the camera control is switched off while it runs and
// back on at its end; the player stays hidden; the game is out of its movie
// mode while the form runs and back in it at its end. A second transformation
// hides the dolphin model again (the act takes it afresh).
TEST_F(MorphForm, PulsingForm) {
  ASSERT_TRUE(PulsingForm(World{}));
  EXPECT_FALSE(Active(3));
  EXPECT_EQ(Player()->m_Invisible, 10);
  EXPECT_EQ(vkpGame->GetFlags() & VKGAME_MOVIE, 0);
  In()->SetOutputButton(1);
  In()->PressButton(1);
  Run(10);
  EXPECT_GT(Obj<DolphCtrl3>(32)->m_Speed, 0.2f);
  Player()->m_depth = 0;
  Run(1);
  EXPECT_FALSE(Active(32));
  EXPECT_TRUE(Active(3));
  EXPECT_TRUE(Active(45));
  EXPECT_EQ(Player()->m_Invisible, 1);
  EXPECT_NE(vkpGame->GetFlags() & VKGAME_MOVIE, 0);
  RunWhile(45, 600);
  EXPECT_TRUE(Obj<VKBrick>(12)->IsOnFlag(VKF_ACTIVE));
  Player()->m_depth = -5;
  Act(45)->Activate(1);
  for (int f = 0; f < 400 && !Active(32); f++) Frame();
  ASSERT_TRUE(Active(32));
  Run(5);
  ASSERT_TRUE(Active(32));
  EXPECT_GE(Obj<DolphCtrl3>(32)->m_Counter, 3);
  EXPECT_FALSE(Obj<VKBrick>(12)->IsOnFlag(VKF_ACTIVE));
}

// The pulsing form, frame by frame: swim held adds 0.025 to the speed (up
// to 0.5) and 0.25 to the animation step, which then comes 0.01 back
// toward the band -0.5 .. 0.5 and stays within -2 .. 2; let go, the speed
// falls 0.01 a frame to 0 and the step keeps coming back. The player rides
// at the form's place, hidden (10), 5 air a frame; the game's camera moves
// half the way ("m_CamSpeedRatio" 0.5) to 4 ("m_CamDist") from the form
// along its orbit heading, lowered by the speed (its animation key below
// 26: no pulse), looking at the form; charge held slows it to -0.5, let go
// it comes 0.01 a frame back to 0.
TEST_F(MorphForm, PulsingFormFrameByFrame) {
  ASSERT_TRUE(PulsingForm(World{}));
  auto *c3 = Obj<DolphCtrl3>(32);
  ASSERT_TRUE(Active(32));
  VKBrick *form = Obj<VKBrick>(30), *cam = Obj<VKBrick>(2);
  Clear();
  float speed = c3->m_Speed, inc = c3->m_PhaseInc;
  EXPECT_EQ(speed, 0.0f);
  In()->SetOutputButton(3);
  const int frames = 440;
  for (int f = 0; f < frames; f++) {
    const uint32_t held = f < 30 ? 1u : f < 40 ? 0u : f < 60 ? 2u : f < 240 ? 0u : f < 260 ? 1u : 0u;
    In()->SetButton(held);
    const VKVect c = cam->mtx.m_Value.t;
    Frame();
    if (held & 1) speed = std::fmin(speed + 0.025f, 0.5f), inc += 0.25f;
    if (held & 2) speed = std::fmax(speed - 0.025f, -0.5f), inc -= 0.25f;
    const float lowered = speed;  // the camera goes down by the speed before it decays
    if (inc > 0.5f) inc -= 0.01f;
    else if (inc < -0.5f) inc += 0.01f;
    inc = std::fmin(std::fmax(inc, -2.0f), 2.0f);
    if (!held) speed = std::fabs(speed) <= 0.01f ? 0.0f : speed + (speed > 0 ? -0.01f : 0.01f);
    ASSERT_NEAR(c3->m_Speed, speed, 1e-5f) << f;
    ASSERT_NEAR(c3->m_PhaseInc, inc, 1e-5f) << f;
    ASSERT_LT(c3->m_Phase, 26);  // no morph here: no pulse
    const VKVect P = form->GetAbsMatrix().t;
    const VKVect q = Obj<VKBrick>(10)->mtx.m_Value.t;
    ASSERT_TRUE(q.x == P.x && q.y == P.y && q.z == P.z) << f;
    VKVect dir{0, 0, 1, 0};
    dir.RotY(c3->m_Cay);
    VKVect want = c + (P + dir * 4.0f - c) * 0.5f;
    want.y -= lowered;
    const VKVect got = cam->mtx.m_Value.t;
    ASSERT_NEAR(got.x, want.x, 1e-4f) << f;
    ASSERT_NEAR(got.y, want.y, 1e-4f) << f;
    ASSERT_NEAR(got.z, want.z, 1e-4f) << f;
    EXPECT_EQ(Player()->m_Invisible, 10);
    // Let go long enough, the step settles at the band's edge.
    if (f == 239) {
      EXPECT_TRUE(c3->m_PhaseInc >= -0.5f && c3->m_PhaseInc < -0.49f) << c3->m_PhaseInc;
    }
    if (f == frames - 1) {
      EXPECT_TRUE(c3->m_PhaseInc <= 0.5f && c3->m_PhaseInc > 0.49f) << c3->m_PhaseInc;
    }
  }
  trace += Take();
  EXPECT_EQ(testutil::count_of(trace, "player message 'AIRF' args 5 (dialog flag"), frames);
  EXPECT_EQ(c3->m_Speed, 0.0f);
  // Just over the snap: one more step of 0.01 toward 0.
  c3->m_Speed = -0.0105f;
  Frame();
  EXPECT_NEAR(c3->m_Speed, -0.0005f, 1e-6f);
}

// The player camera while a form runs: the swimming form makes it follow
// the form's parent 30 (remote state 1, not blocking) and at its end gives
// it its old target back (state 0, not blocking); the pulsing form switches
// the camera act off and on again, its target untouched (the camera's own
// activation clears its state and blocking). The swimming form
// starts with the dolphin's world matrix.
TEST_F(MorphForm, PlayerCameraAndTheStart) {
  struct Row {
    const char *cls;
    int32_t target;
    bool cameraOn;
  } rows[] = {{"DolphCtrl2", 30, true}, {"DolphCtrl3", 10, false}};
  for (const Row &r : rows) {
    SCOPED_TRACE(r.cls);
    World w;
    w.ctrlClass = r.cls;
    Start(w);
    Player()->mtx.m_Value.YRot(0.7f);
    Player()->InvalidatePos(0);
    Act(45)->Activate(1);
    for (int f = 0; f < 400 && !Active(32); f++) Frame();
    ASSERT_TRUE(Active(32));
    Run(1);
    auto *cam = Obj<TRDaroderCamera>(3);
    EXPECT_EQ((int32_t)cam->m_idTarget, r.target);
    EXPECT_EQ(Active(3), r.cameraOn);
    if (r.cameraOn) {
      EXPECT_EQ(cam->m_State, 1);
      EXPECT_EQ(cam->m_Blocking, 0);
      EXPECT_NEAR(Heading(30), 0.7f, 1e-3f);
      const VKVect p = Obj<VKBrick>(30)->mtx.m_Value.t;
      EXPECT_NEAR(p.y, -10.0f, 1e-4f);
    }
    RunWhile(45, 400);
    cam->m_Blocking = 1;
    Player()->m_depth = 0;
    Run(1);
    EXPECT_FALSE(Active(32));
    EXPECT_TRUE(Active(3));
    EXPECT_EQ((int32_t)cam->m_idTarget, 10);
    if (r.cameraOn) {
      EXPECT_EQ(cam->m_State, 0);
      EXPECT_EQ(cam->m_Blocking, 0);
    }
  }
}

// The pulsing form's camera orbits by axis 2 (0.05 of the stick value a
// frame, never reversed); its pitch and roll come 0.01 a frame toward 0,
// its heading stays.
TEST_F(MorphForm, PulsingFormOrbitAndAttitude) {
  ASSERT_TRUE(PulsingForm(World{}));
  auto *c3 = Obj<DolphCtrl3>(32);
  struct Orbit {
    int value;
    bool reversed;
    float turn;
  } orbits[] = {{16384, false, 0.05f}, {16384, true, 0.05f}, {-10240, false, -0.025f}, {4096, false, 0}};
  for (const Orbit &o : orbits) {
    SCOPED_TRACE(o.value);
    if (o.reversed)
      trZuvoAct->m_flags |= 0x800;
    else
      trZuvoAct->m_flags &= ~(uint64_t)0x800;
    Stick(2, o.value);
    const float cay = c3->m_Cay;
    Frame();
    EXPECT_NEAR(c3->m_Cay, cay + o.turn, 1e-6f);
    Stick(2, 0);
  }
  trZuvoAct->m_flags &= ~(uint64_t)0x800;
  struct Attitude {
    float x, y, z, wantX, wantZ;
  } rows[] = {{0.3f, 0.5f, -0.2f, 0.29f, -0.19f}, {-0.05f, 1.0f, 0.05f, -0.04f, 0.04f}, {0, -0.4f, 0, 0, 0}};
  VKBrick *form = Obj<VKBrick>(30);
  for (const Attitude &a : rows) {
    SCOPED_TRACE(a.x);
    form->mtx.m_Value.ClearRotation();
    form->mtx.m_Value.SetRotation(a.x, a.y, a.z);
    form->InvalidatePos(0);
    Frame();
    float ax = 0, ay = 0, az = 0;
    form->mtx.m_Value.GetRotation(ax, ay, az);
    // The engine's angles come from its tables: within 2e-3.
    EXPECT_NEAR(ax, a.wantX, 2e-3f);
    EXPECT_NEAR(ay, a.y, 2e-3f);
    EXPECT_NEAR(az, a.wantZ, 2e-3f);
  }
}

// The pulsing form's orbit starts from where the game's camera is when the
// form takes over: its pitch and heading seen from the form at the player's
// place (the player camera held still, its target gone). From the form's
// first frame on the camera moves half the way to the point 4 from the form
// along that heading (the heading turns the form's z axis toward -x), kept
// from frame to frame, and looks at the form.
TEST_F(MorphForm, PulsingFormOrbitStartsAtTheCamera) {
  struct Row {
    float dx, dy, dz;  // the camera from the player (0, -10, 0)
    float cax, cay;    // the orbit's first pitch and heading
    // The camera after the form's first and second frames (w: the pitch it
    // looks down at the form with) and the headings it looks along.
    VKVect first, second;
    float heading1, heading2;
  } rows[] = {
      {0, 2, 5, 0.38050638f, 0, {0, -9, 4.5f, -0.21866895f}, {0, -9.5f, 4.25f, -0.11710874f}, 3.1415927f,
       3.1415927f},
      {-5, 0, 0, 0, 1.5707964f, {-0.5f, -10, 0, 0}, {1.75f, -10, 0, 0}, -1.5707964f, 1.5707964f},
      {3, -4, -4, -0.67474094f, -2.4980915f, {0.3f, -12, -3.6f, 0.50563089f}, {-1.05f, -11, -3.4f, 0.27395612f},
       0.08314123f, -0.29953199f},
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(r.dx);
    World w;
    w.ctrlClass = "DolphCtrl3";
    Start(w);
    Obj<TRDaroderCamera>(3)->m_idTarget = 999;
    VKBrick *cam = Obj<VKBrick>(2);
    cam->mtx.m_Value.t = VKVect{r.dx, -10 + r.dy, r.dz, 1};
    cam->InvalidatePos(0);
    Act(45)->Activate(1);
    for (int f = 0; f < 400 && !Active(32); f++) {
      Take();
      Frame();
    }
    ASSERT_TRUE(Active(32));
    // The form takes the player's control as it starts (the effect holds it each frame too).
    EXPECT_EQ(testutil::count_of(Take(), "player message 'CTL0'"), 2);
    auto *c3 = Obj<DolphCtrl3>(32);
    EXPECT_FLOAT_EQ(c3->m_Cax, r.cax);
    EXPECT_FLOAT_EQ(c3->m_Cay, r.cay);
    for (int k = 0; k < 2; k++) {
      const VKVect &want = k == 0 ? r.first : r.second;
      Frame();
      const VKVect got = cam->mtx.m_Value.t;
      EXPECT_NEAR(got.x, want.x, 1e-4f);
      EXPECT_NEAR(got.y, want.y, 1e-4f);
      EXPECT_NEAR(got.z, want.z, 1e-4f);
      // It looks at the form (the engine's angles come from its tables).
      float ax = 0, ay = 0, az = 0;
      cam->mtx.m_Value.GetRotation(ax, ay, az);
      EXPECT_NEAR(ax, want.w, 2e-3f);
      EXPECT_NEAR(ay, k == 0 ? r.heading1 : r.heading2, 2e-3f);
      EXPECT_NEAR(az, 0.0f, 2e-3f);
    }
    EXPECT_FLOAT_EQ(c3->m_Cay, r.cay);
  }
}

// A form's attack primitive meeting a sensor: the swimming form (group
// 0x40000) asks for its end at the next suitable animation time; the
// pulsing form (group 1) stops, goes back to where it was before the frame
// (its attitude not levelled) and ends at once, the player shown again.
TEST_F(MorphForm, FormMeetsASensor) {
  for (const char *cls : {"DolphCtrl2", "DolphCtrl3"}) {
    SCOPED_TRACE(cls);
    const bool swim = std::string(cls) == "DolphCtrl2";
    const std::string group = swim ? "0x40000" : "1";
    World w;
    w.ctrlClass = cls;
    w.initSpeed = 0;
    w.formPrims = "      prim VKPrimSphere\n        prop VKPrim.m_AttackGroup int " + group +
                  "\n        prop VKPrim.m_SensorGroup int 0\n        prop VKPrimSphere.r real 0.5\n      end\n";
    w.more = "  child VKBrick 88\n    flags 0x12\n    prop VKBrick.mtx at 50 50 50\n"
             "    prim VKPrimSphere\n      prop VKPrim.m_AttackGroup int 0\n      prop VKPrim.m_SensorGroup int " +
             group + "\n      prop VKPrimSphere.r real 0.5\n    end\n  end\n";
    ASSERT_TRUE(Transform(w));
    RunWhile(45, 400);
    Run(3);
    ASSERT_TRUE(Active(32));
    EXPECT_EQ(swim ? Obj<DolphCtrl2>(32)->m_Collided : Obj<DolphCtrl3>(32)->m_Collided, 0);
    VKBrick *form = Obj<VKBrick>(30), *sensor = Obj<VKBrick>(88);
    form->mtx.m_Value.ClearRotation();
    form->mtx.m_Value.SetRotation(0.3f, 0.5f, 0);
    form->InvalidatePos(0);
    const VKMatrix before = form->mtx.m_Value;
    sensor->mtx.m_Value.t = VKVect{before.t.x, before.t.y, before.t.z, 1};
    sensor->InvalidatePos(0);
    if (!swim) Obj<DolphCtrl3>(32)->m_Speed = 0.3f;
    Frame();
    if (swim) {
      EXPECT_EQ(Obj<DolphCtrl2>(32)->m_Collided, 1);
      EXPECT_TRUE(Active(32));
      continue;
    }
    EXPECT_EQ(Obj<DolphCtrl3>(32)->m_Speed, 0.0f);
    const VKMatrix &m = form->mtx.m_Value;
    EXPECT_TRUE(m.vz.y == before.vz.y && m.vy.z == before.vy.z && m.t.y == before.t.y);
    EXPECT_FALSE(Active(32));
    EXPECT_TRUE(Active(3));
    EXPECT_TRUE(Active(45));
    EXPECT_EQ(Player()->m_Invisible, 1);
  }
}

// The pulsing form with its morph (sequence 0 of 40 keys): the key is the
// whole part of the animation time, which wraps to 0 at 40 going up and to
// 39 going down; from key 26 on the form rises by sin((key - 25) x
// 0.12564) x the speed each frame and the camera goes down by 1 minus that
// sine times the speed (below 26: the form stays, the camera goes down by
// the speed). The form model shows sequence 0; at the end it has its own
// vertices again.
TEST_F(MorphForm, PulsingFormWithItsMorph) {
  World w;
  w.morph = "formmorph";
  ASSERT_TRUE(PulsingForm(w));
  auto *c3 = Obj<DolphCtrl3>(32);
  ASSERT_EQ(c3->SeqLen, 40);
  VKBrick *form = Obj<VKBrick>(30), *cam = Obj<VKBrick>(2);
  // Sequence 0 shows the mesh as made, sequence 1 (not the form's) swells it.
  ASSERT_NE(c3->pRes, nullptr);
  const int32_t n = c3->pRes->GetVertexNum();
  std::vector<VKVect> made((size_t)n), swollen((size_t)n), norm((size_t)n);
  c3->pRes->Morph(0, 5, made.data(), norm.data());
  c3->pRes->Morph(1, 5, swollen.data(), norm.data());
  auto same = [](const VKVect &a, const VKVect &b) { return a.x == b.x && a.y == b.y && a.z == b.z; };
  ASSERT_FALSE(std::equal(made.begin(), made.end(), swollen.begin(), same));
  VKMesh *mesh = Obj<VKModel>(31)->GetMesh();
  ASSERT_EQ(mesh->m_nNumVert, n);
  const VKVect *const shown = mesh->m_pVertPos;  // the shape the act works on
  In()->SetOutputButton(3);
  bool up = false, down = false, pulsed = false;
  for (int f = 0; f < 160; f++) {
    const uint32_t held = f < 100 ? 1u : 2u;
    In()->SetButton(held);
    const int32_t key = c3->m_Phase;
    const float real = c3->m_RealPhase, y = form->mtx.m_Value.t.y, cy = cam->mtx.m_Value.t.y;
    const float speed = held == 1 ? std::fmin(c3->m_Speed + 0.025f, 0.5f) : std::fmax(c3->m_Speed - 0.025f, -0.5f);
    Frame();
    ASSERT_TRUE(Active(32)) << f;
    const float pulse = std::sin((float)(key - 25) * 0.12564f);
    ASSERT_NEAR(form->mtx.m_Value.t.y, y + (key >= 26 ? pulse * speed : 0.0f), 1e-4f) << f << " key " << key;
    pulsed = pulsed || key >= 26;
    const VKVect q = Obj<VKBrick>(10)->mtx.m_Value.t, P = form->mtx.m_Value.t;
    ASSERT_TRUE(q.x == P.x && q.y == P.y && q.z == P.z) << f;  // the player rides at the form's place
    ASSERT_EQ(c3->m_Phase, (int32_t)c3->m_RealPhase) << f;
    ASSERT_GE(c3->m_RealPhase, 0.0f);
    ASSERT_LT(c3->m_RealPhase, 40.0f);
    if (real + c3->m_PhaseInc >= 40.0f) {
      EXPECT_EQ(c3->m_RealPhase, 0.0f) << f;
      up = true;
    }
    if (real + c3->m_PhaseInc < 0.0f) {
      EXPECT_EQ(c3->m_RealPhase, 39.0f) << f;
      down = true;
    }
    // The camera's height: half way to the form's, then lowered.
    const float target = form->GetAbsMatrix().t.y;
    const float want = cy + (target - cy) * 0.5f - (key >= 26 ? (1.0f - pulse) * speed : speed);
    ASSERT_NEAR(cam->mtx.m_Value.t.y, want, 1e-3f) << f;
    // The form model shows sequence 0.
    ASSERT_TRUE(std::equal(mesh->m_pVertPos, mesh->m_pVertPos + n, made.begin(), same)) << f;
  }
  EXPECT_TRUE(pulsed);
  EXPECT_TRUE(up);
  EXPECT_TRUE(down);
  // At the end the form model has its own vertices back.
  Player()->m_depth = 0;
  Frame();
  ASSERT_FALSE(Active(32));
  EXPECT_NE(mesh->m_pVertPos, shown);
}

// The ability stars twinkle until the effect switches them off, then finish
// and end; a model short of 1000 vertices is refused.
TEST_F(Morph, AbilityStars) {
  World w;
  w.more = "  child VKBrick 50\n    flags 0x12\n    act ShowMorphAbility 51\n      flags 0x2\n" +
           Prop("ShowMorphAbility", "m_SpriteID id 43") + Prop("ShowMorphAbility", "m_StarNum int 20") +
           Prop("ShowMorphAbility", "m_MaxWait int 5") + "    end\n"
           "    act ShowMorphAbility 52\n" + Prop("ShowMorphAbility", "m_SpriteID id 43") +
           Prop("ShowMorphAbility", "m_OtherModelID id 40") + "    end\n  end\n";
  Start(w);
  Run(50);
  ShowMorphAbility *show = Obj<ShowMorphAbility>(51);
  EXPECT_TRUE(Active(51));
  EXPECT_EQ(show->m_Off, 0);
  Act(45)->Activate(1);
  EXPECT_EQ(show->m_Off, 1);
  const int frames = RunWhile(51, 100);
  EXPECT_FALSE(Active(51));
  EXPECT_LE(frames, 5 + 50 + 11);  // a pause (restarts pause up to 50) and one twinkle of 10 frames
  EXPECT_TRUE(Obj<VKBrick>(43)->IsOnFlag(VKF_HIDDEN) != 0);
  Clear();
  Act(52)->Activate(1);
  Run(1);
  EXPECT_FALSE(Active(52));
  EXPECT_EQ(Count("game: ShowMorphAbility 52: no star sprite, or a model of fewer than 1000 vertices: deactivated"), 1);
}

// "m_DeactTime" counts down in the template, once per drawn frame.
TEST_F(Morph, AbilityStarsSwitchOffThemselves) {
  World w;
  w.more = "  child VKBrick 50\n    flags 0x12\n    act ShowMorphAbility 51\n      flags 0x2\n" +
           Prop("ShowMorphAbility", "m_SpriteID id 43") + Prop("ShowMorphAbility", "m_StarNum int 3") +
           Prop("ShowMorphAbility", "m_DeactTime int 10") + "    end\n  end\n";
  Start(w);
  ShowMorphAbilityProps *t = static_cast<ShowMorphAbilityProps *>(Act(51)->GetProps());
  Run(4);
  EXPECT_EQ(t->m_DeactTime, 5);
  RunWhile(51, 200);
  EXPECT_FALSE(Active(51));
  EXPECT_EQ(t->m_DeactTime, 0);
}

// --- the gift shell and the current switch ---------------------------------------------

class GiftShell : public TracedGame {
 protected:
  std::string Shell(int choice, int wait) {
    return "mesh pearl box size 0.2 0.2 0.2\nworld VKWorld 1\n  flags 0x12\n"
           "  child VKCamera 2\n    flags 0x32\n    prop VKBrick.mtx at 0 0 10\n  end\n"
           "  child TRActor 10\n    flags 0x12\n"
           "    act VKTestStandIn 11\n      flags 0x2\n      prop VKTestPlayer.m_ArgWords int 1\n    end\n  end\n"
           "  child TRActor 20\n    flags 0x12\n    prop VKBrick.mtx at 0 0 -3\n"
           "    child VKModel 24\n      flags 0x12\n      prop VKBrick.mtx at 0 0 0 0 0 0 2\n"
           "      prop VKModel.m_3dModelID resource GMDL \"pearl\" \"\"\n    end\n"
           "    act TRGiveBuble 21\n      flags 0x2\n" + Prop("TRGiveBuble", "m_wait int " + I(wait)) +
           Prop("TRGiveBuble", "m_ShellAniID id 22") + Prop("TRGiveBuble", "m_ShellAniID2 id 23") +
           Prop("TRGiveBuble", "m_StartBubleID id 25") + Prop("TRGiveBuble", "m_BelsejePicID id 24") +
           Prop("TRGiveBuble", "m_Choice int " + I(choice)) + Prop("TRGiveBuble", "m_AnimLength int 10") +
           Prop("TRGiveBuble", "m_EatTime int 5") + "    end\n"
           "    act VKTestWatch 22\n    end\n    act VKTestWatch 23\n    end\n    act VKTestWatch 25\n    end\n"
           "  end\nend\n";
  }
  VKAct *Act(int id) { return Obj<VKAct>(id); }
  bool Active(int id) { return Act(id)->IsOnFlag(VKF_ACTIVE); }
  TRGiveBuble *Gift() { return Obj<TRGiveBuble>(21); }
};

// The sonar opens the shell once: both animations run "m_AnimLength"
// frames, the start bubble comes at frame "m_wait"; touching the content
// puts a copy into the mouth for "m_EatTime" frames and gives air (or
// health) 100, once.
TEST_F(GiftShell, OpenAndEat) {
  for (int choice : {0, 1}) {
    SCOPED_TRACE(choice);
    Play(Shell(choice, 4));
    Frame();
    Take();
    EXPECT_EQ(TRSend(Obj<VKBrick>(20), TRMSG_SONR), 0);
    EXPECT_TRUE(Active(22) && Active(23));
    EXPECT_EQ(TRSend(Obj<VKBrick>(20), TRMSG_CHRG), -1);
    std::vector<int> startAt;
    for (int f = 0; f < 12; f++) {
      Frame();
      if (Active(25) && startAt.empty()) startAt.push_back(f);
      if (f == 3) {
        EXPECT_EQ(TRSend(Obj<VKBrick>(20), TRMSG_SONR), 0);  // a second hit changes nothing
      }
    }
    EXPECT_EQ(startAt, std::vector<int>{2});
    EXPECT_FALSE(Active(22) || Active(23));
    EXPECT_EQ(Gift()->m_Counter, 11.0f);
    VKColiInfo ci;
    ci.common_group = 0x100000;
    Gift()->OnAutoCollision(&ci, 1);
    Gift()->OnAutoCollision(&ci, 1);
    const std::string t = Take();
    EXPECT_EQ(testutil::count_of(t, choice ? "player message 'HEAL' args 100 (" : "player message 'AIRF' args 100 ("), 1)
        << t;
    VKBrick *copy = Gift()->die;
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->GetParent(), Obj<VKBrick>(10));
    EXPECT_NEAR(copy->mtx.m_Value.vz.x, 2.0f, 1e-5);
    EXPECT_NEAR(copy->mtx.m_Value.t.z, -1.4f, 1e-5);
    EXPECT_NE(Obj<VKBrick>(24)->m_nFlags & VKF_HIDDEN, 0);
    for (int f = 0; f < 6; f++) Frame();
    EXPECT_FALSE(Gift()->m_pBelseje);
    EXPECT_EQ(Gift()->m_eszik, 0);
    Gift()->OnAutoCollision(&ci, 1);
    EXPECT_EQ(testutil::count_of(Take(), "player message"), 0);
    Game::TearDown();
    TracedGame::SetUp();
  }
}

// The current goes off once the lid has sunk by the box height (scaled by
// its y axis) and the bubbles stop; a current of another class is left as it is.
TEST_F(GiftShell, CurrentOff) {
  Play("world VKWorld 1\n  flags 0x12\n  child VKCamera 2\n    flags 0x32\n  end\n"
       "  child QVWhirl2000 30\n    flags 0x12\n    prop QVWhirl2000.m_force real 0.5\n  end\n"
       "  child VKBrick 31\n    flags 0x12\n  end\n"
       "  child VKBrick 40\n    flags 0x12\n    prop VKBrick.mtx at 0 5 0 0 0 0 2\n"
       "    act TRCurrentOff 41\n      flags 0x2\n" + Prop("TRCurrentOff", "m_CurrentID id 30") +
       Prop("TRCurrentOff", "m_BubleID id 42") + Prop("TRCurrentOff", "m_DistBox box -1 -1 -1 1 0.5 1") + "    end\n"
       "    act TRCurrentOff 43\n      flags 0x2\n" + Prop("TRCurrentOff", "m_CurrentID id 31") +
       Prop("TRCurrentOff", "m_DistBox box -1 -1 -1 1 0.5 1") + "    end\n"
       "    act VKTestWatch 42\n      flags 0x2\n    end\n  end\nend\n");
  Frame();
  EXPECT_EQ(Obj<TRCurrentOff>(41)->m_Distance, 3.0f);
  VKBrick *lid = Obj<VKBrick>(40);
  lid->mtx.m_Value.t.y = 2.5f;
  Frame();
  EXPECT_EQ(Obj<QVWhirl2000>(30)->m_force, 0.5f);
  EXPECT_TRUE(Act(42)->IsOnFlag(VKF_ACTIVE));
  lid->mtx.m_Value.t.y = 2.0f;
  Frame();
  EXPECT_EQ(Obj<QVWhirl2000>(30)->m_force, 0.0f);
  EXPECT_FALSE(Act(42)->IsOnFlag(VKF_ACTIVE));
  EXPECT_EQ(testutil::count_of(Take(), "TRCurrentOff 41: current 30 off in frame"), 1);
}

}  // namespace morph_test
}  // namespace
