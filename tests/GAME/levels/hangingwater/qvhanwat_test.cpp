// The hanging-water stage: the player leaping between floating water bodies
// (inside flag, water range, halved speed, crossing sounds, splash turning,
// the push back from a surface), the death fade and revival, switched-off
// bodies, the chase camera, the bubble carriers and jumping bubbles, the
// tube switches and tubes, the stage-state check, chirp spot and abyss
// wall, and the charged eggs with the dizziness and the shield.
#include "GAME/levels/hangingwater/qvhanwat.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "GAME/core/creaturekit.h"
#include "GAME/core/envirfx.h"
#include "GAME/core/gamemsg.h"
#include "GAME/core/statetrace.h"
#include "GAME/core/trutil.h"
#include "GAME/fx/qvglow.h"
#include "GAME/fx/qvmodel.h"
#include "GAME/fx/qvparticle.h"
#include "GAME/fx/qvring.h"
#include "GAME/fx/qvservice.h"
#include "GAME/gametest.h"
#include "GAME/levels/hangingwater/waterbody.h"
#include "GAME/player/ctrl.h"
#include "GAME/player/player.h"
#include "VK/vkcoli.h"
#include "VK/vkgame.h"
#include "VK/vkhandle.h"
#include "VK/vkmodel.h"
#include "VK/vkprim.h"

namespace {
namespace qvhanwat_test {

std::string I(int v) { return std::to_string(v); }
std::string N(float v) { return std::to_string(v); }
std::string V(float x, float y, float z) { return N(x) + " " + N(y) + " " + N(z); }

int Count(const std::string &lines, const std::string &what) {
  int n = 0;
  for (size_t at = lines.find(what); at != std::string::npos; at = lines.find(what, at + 1)) n++;
  return n;
}

// --- level text ---------------------------------------------------------------------------

// One effect bank and the 22 entries of the sound manager's list, s0 .. s21.
std::string Sounds() {
  std::string s = "soundbank hw\n  sound blip synth ping seconds 0.05\nend\n";
  for (int k = 0; k < 22; k++) s += "sfx s" + I(k) + " hw blip\n";
  s += "texture grey solid size 8 8 color 0.5 0.5 0.5\nmaterial grey texture grey\n"
       "mesh ball sphere radius 10 material grey\nmesh plate box size 4 4 4 material grey\n";
  return s;
}

std::string Manager() {
  std::string s = "  child VKBrick 70\n    flags 0x12\n    act QVLocalSfx 71\n      flags 0x2\n"
                  "      prop QVLocalSfx.m_sfx resources";
  for (int k = 0; k < 22; k++) s += " GSFX \"s" + I(k) + "\" \"\"";
  return s + "\n    end\n  end\n";
}

// The stage store with its pending count.
std::string StoreBrick(int state0 = 0) {
  return "  child VKBrick 75\n    flags 0x12\n    act QVStageProcess 76\n      flags 0x2\n"
         "      prop QVStageProcess.m_state0 int " + I(state0) + "\n    end\n  end\n";
}

struct P3 {
  float x, y, z;
};

// A water body: a cube brick of half size 20 at (x, y, z).
std::string Body(int id, float x, float y, float z, int groups = 0x2000000) {
  return "  child VKBrick " + I(id) + "\n    flags 0x12\n    prop VKBrick.mtx at " + V(x, y, z) + "\n" +
         WaterCubePrims(20, groups) + "  end\n";
}

// The player brick 10 at p: the stand-in 11 (its first act), more acts, and
// the hanging act 12 last.
std::string Player(P3 p, const std::string &hanging, const std::string &acts = "") {
  return "  child TRActor 10\n    flags 0x12\n    prop VKBrick.mtx at " + V(p.x, p.y, p.z) +
         "\n    act VKTestStandIn 11\n      flags 0x2\n      prop VKTestPlayer.m_ArgWords int 3\n    end\n" + acts +
         "    act QVHangingZuvoAct 12\n      flags 0x2\n      prop QVHangingZuvoAct.m_WaterLevelID id 40\n" +
         hanging + "    end\n  end\n";
}

// The water definition and the splash brick.
std::string Water() {
  return "  child TREnvirDef 40\n    flags 0x12\n    prop TREnvirDef.m_Range real 0\n  end\n"
         "  child VKBrick 50\n    flags 0x12\n  end\n";
}

std::string World(const std::string &inner) { return Sounds() + "world VKWorld 1\n  flags 0x12\n" + Manager() + inner + "end\n"; }

// --- the fixture ---------------------------------------------------------------------------

class HangingWater : public TracedGame {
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
  TRActor *PlayerBrick() { return Obj<TRActor>(10); }
  DolphCtrl *PlayerAct() { return Obj<DolphCtrl>(11); }
  QVHangingZuvoAct *Hanging() { return Obj<QVHangingZuvoAct>(12); }
  TREnvirDef *WaterDef() { return Obj<TREnvirDef>(40); }
  // Places the player, gives it a velocity and a depth, and runs a frame.
  void Step(P3 p, P3 v, float depth) {
    TRActor *b = PlayerBrick();
    b->mtx.m_Value.t = VKVect{p.x, p.y, p.z, 1};
    b->InvalidatePos(0);
    b->m_depth = depth;
    PlayerAct()->m_v = VKVect{v.x, v.y, v.z, 0};
    Frame();
  }
  bool Played(const std::vector<std::string> &log, const std::string &line) {
    return std::find(log.begin(), log.end(), line) != log.end();
  }
};

// --- the player in hanging water ---------------------------------------------------------

// Two bodies 100 apart along z; the player leaps out of the first and into
// the second: inside 1, 0, 1; water range 50, 0, 50; the speed halved in
// the frame of entry; the air sound (16) and the exit splash (17) on
// leaving, the air sound faded out and the entry splash (18) on entering;
// the splash brick turned to the crossed surface.
TEST_F(HangingWater, LeapBetweenTwoBodies) {
  Play(World(Body(30, 0, 0, 0) + Body(31, 0, 0, 100) + Water() + Player({3, 1, 0}, "      prop QVHangingZuvoAct.m_SplashID ints 50\n")));
  Step({3, 1, 0}, {0, 0, 3}, -1);
  QVHangingZuvoAct *hz = Hanging();
  ASSERT_TRUE(hz->IsOnFlag(VKF_ACTIVE));
  EXPECT_EQ((int)hz->m_inside, 1);
  EXPECT_EQ(WaterDef()->m_Range, 50.0f);
  voices.Take();
  Take();
  std::vector<int> inside;
  std::vector<float> range;
  int outFrame = -1, inFrame = -1;
  for (int k = 1; k <= 34; k++) {
    const float z = 3.0f * (float)k;
    const bool water = z < 20 || z > 80;
    const int was = hz->m_inside;
    Step({3, 1, z}, {0, 0, 3}, water ? -1.0f : 1.0f);
    if (hz->m_inside != was) {
      inside.push_back(hz->m_inside);
      range.push_back(WaterDef()->m_Range);
      (hz->m_inside ? inFrame : outFrame) = k;
      if (hz->m_inside) {
        EXPECT_FLOAT_EQ(PlayerAct()->m_v.z, 1.5f);  // halved in the frame of entry
        EXPECT_EQ(hz->m_WaterBodyID, 31);
        EXPECT_FLOAT_EQ(hz->m_depth, 0.125f);      // 0 at the entry, one easing step
      }
    }
  }
  EXPECT_EQ(inside, (std::vector<int>{0, 1}));
  EXPECT_EQ(range, (std::vector<float>{0.0f, 50.0f}));
  EXPECT_EQ(outFrame, 7);  // 18 -> 21 crosses z = 20
  EXPECT_EQ(inFrame, 27);  // 78 -> 81 crosses z = 80
  const std::vector<std::string> log = voices.Take();
  ASSERT_GE(log.size(), 3u);
  EXPECT_EQ(log[0], "play s16 loop 1");
  EXPECT_EQ(log[1], "play s17 loop 0");
  EXPECT_TRUE(Played(log, "play s18 loop 0"));
  const std::string lines = Take();
  EXPECT_NE(lines.find("QVHangingZuvoAct 12 crosses 30 out in frame"), std::string::npos) << lines;
  EXPECT_NE(lines.find("QVHangingZuvoAct 12 crosses 31 in in frame"), std::string::npos) << lines;
  // The splash faces along the entered surface (its normal -z).
  EXPECT_NEAR(Obj<VKBrick>(50)->mtx.m_Value.vy.z, -1.0f, 1e-5f);
  // The water rises from the player's height toward 25 above it.
  for (int k = 0; k < 60; k++) Step({3, 1, 102}, {0, 0, 0}, -1);
  EXPECT_TRUE(Played(voices.Take(), "stop 100"));  // the air sound faded out after the entry
  EXPECT_NEAR(WaterDef()->mtx.m_Value.t.y, 26.0f, 0.01f);
  EXPECT_NEAR(WaterDef()->mtx.m_Value.t.z, 102.0f, 1e-4f);
}

// Grazing a body from outside changes nothing but the splash; a silent
// surface (0x1000000) is crossed without sounds.
TEST_F(HangingWater, GrazeAndSilentSurface) {
  Play(World(Body(30, 0, 0, 0) + Body(31, 0, 0, 100, 0x2000000 | 0x1000000) + Water() +
             Player({3, 1, 18}, "      prop QVHangingZuvoAct.m_inside int 0\n      prop QVHangingZuvoAct.m_SplashID ints 50\n")));
  Step({3, 1, 18}, {0, 0, 0}, 1);
  QVHangingZuvoAct *hz = Hanging();
  EXPECT_EQ((int)hz->m_inside, 0);
  EXPECT_EQ(WaterDef()->m_Range, 0.0f);
  voices.Take();
  // Outward through the first body's far face while outside: a graze.
  Step({3, 1, 22}, {0, 0, 0}, 1);
  EXPECT_EQ((int)hz->m_inside, 0);
  EXPECT_NEAR(Obj<VKBrick>(50)->mtx.m_Value.vy.z, 1.0f, 1e-5f);
  EXPECT_NE(Take().find("crosses 30 grazes"), std::string::npos);
  // Into the silent body: inside, no sound.
  Step({3, 1, 78}, {0, 0, 0}, 1);
  Step({3, 1, 82}, {0, 0, 0}, -1);
  EXPECT_EQ((int)hz->m_inside, 1);
  EXPECT_EQ(hz->m_WaterBodyID, 31);
  for (const std::string &l : voices.Take()) EXPECT_EQ(l.find("play"), std::string::npos) << l;
}

// Inside near the top of a body the up probe meets the surface: its
// push-back eases toward the normal times 2(1 - d/4), and the player gets
// the negated sum as a current; a switched-off body is passed by.
TEST_F(HangingWater, SurfacePushBack) {
  for (int off = 0; off <= 1; off++) {
    SCOPED_TRACE(off);
    Play(World(Body(30, 0, 0, 0, 0x2000000 | (off ? 0x400000 : 0)) + Water() + Player({0, 17, 0}, "")));
    Step({0, 17, 0}, {0, 0, 0}, -1);
    Step({0, 17, 0}, {0, 0, 0}, -1);
    QVHangingZuvoAct *hz = Hanging();
    // Probe 0 from (0, 17, 0) to (0, 21, -1) meets y = 20 at 3/4 of its length.
    const float d = 0.75f * std::sqrt(17.0f);
    const float s = 2.0f * (1.0f - d / 4.0f);
    if (off) {
      EXPECT_EQ(hz->m_vres[0].y, 0.0f);
    } else {
      // Two frames of easing by 0.02.
      EXPECT_NEAR(hz->m_vres[0].y, s * (1.0f - 0.98f * 0.98f), 1e-5f);
    }
    const std::string lines = Take();
    EXPECT_NE(lines.find("'CURR' to 10"), std::string::npos) << lines;
    vkGame.Stop();
  }
}

// A fall faster than -2.88 starts the death fade: 'DIEM' 56 frames later
// and every frame until the player is dead; the dead player resets the
// inside flag from the template; revival removes the fade.
TEST_F(HangingWater, FastFallFadesAndRevivalRemovesTheFade) {
  Play(World(Body(30, 0, 0, 0) + Water() + Player({0, 100, 0}, "      prop QVHangingZuvoAct.m_inside int 0\n")));
  Step({0, 100, 0}, {0, 0, 0}, 1);
  QVHangingZuvoAct *hz = Hanging();
  Take();
  const int start = TRExecFrame() + 1;
  Step({0, 90, 0}, {0, -3, 0}, 1);
  EXPECT_EQ(hz->m_die, 2);
  VKBrick *fade = hz->m_pfade.Get();
  ASSERT_NE(fade, nullptr);
  EXPECT_TRUE(fade->IsDerivedFrom(QVFade::Factory()->m_nType));
  EXPECT_EQ(vkGame.GetRoot()->GetFirstChild(), fade);
  const int fadeId = fade->GetID();
  int first = -1;
  for (int k = 0; k < 70 && first < 0; k++) {
    Step({0, 90, 0}, {0, 0, 0}, 1);
    if (Take().find("'DIEM' to 10") != std::string::npos) first = TRExecFrame();
  }
  EXPECT_EQ(first - start + 1, 56);
  Step({0, 90, 0}, {0, 0, 0}, 1);
  EXPECT_EQ(Count(Take(), "'DIEM' to 10"), 1);  // again while alive
  // Dead: the sequence waits, the inside flag comes from the template.
  hz->m_inside = 1;
  PlayerAct()->m_Dead = 1;
  Step({0, 90, 0}, {0, 0, 0}, 1);
  Take();
  EXPECT_EQ(hz->m_die, 4);
  EXPECT_EQ(hz->m_state, 0);
  EXPECT_EQ((int)hz->m_inside, 0);
  Step({0, 90, 0}, {0, 0, 0}, 1);
  EXPECT_EQ(Count(Take(), "'DIEM' to 10"), 0);
  // Revived: the fade goes.
  PlayerAct()->m_Dead = 0;
  Step({0, 90, 0}, {0, 0, 0}, 1);
  EXPECT_EQ(hz->m_die, 0);
  EXPECT_EQ(hz->m_state, 1);
  Frame();
  EXPECT_EQ(VKBase::GetObj(fadeId), nullptr);
}

// The death triggers by mode: a deadly surface or a fall below -2.88 in
// hanging-water mode (a sinking player does not die there), sinking 100
// below the start while moving down in plain mode.
TEST_F(HangingWater, DeathTriggers) {
  struct Case {
    int hanging;
    float y, vy;
    bool deadly, dies;
  } cases[] = {{1, 0, -2.8f, false, false}, {1, 0, -2.9f, false, true}, {1, 0, 0, true, true},
               {1, -200, -1, false, false}, {0, -101, -0.2f, false, true}, {0, -99, -0.2f, false, false},
               {0, -101, 0, false, false},  {0, 0, -3, false, false}};
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.hanging << " " << c.y << " " << c.vy << " " << c.deadly);
    Play(World(Body(30, 0, 0, 300, 0x2000000 | 0x800000) + Water() +
               Player({0, 0, 0}, "      prop QVHangingZuvoAct.m_inside int 0\n      prop QVHangingZuvoAct.m_hangingwaters int " +
                                     I(c.hanging) + "\n")));
    Step({0, 0, 0}, {0, 0, 0}, 1);
    if (c.deadly) PlayerAct()->m_LCPrim = VKHandleOf(Obj<VKBrick>(30)->GetFirstPrim());
    Step({0, c.y, 0}, {0, c.vy, 0}, 1);
    EXPECT_EQ(Hanging()->m_die != 0, c.dies);
    vkGame.Stop();
  }
}

// Switching a body off drops the player inside it into the air; another
// id changes nothing. The act is the player brick's last act.
TEST_F(HangingWater, SwitchOffWaterBody) {
  Play(World(Body(30, 0, 0, 0) + Water() + Player({3, 1, 30}, "      prop QVHangingZuvoAct.m_inside int 0\n")));
  Step({3, 1, 30}, {0, 0, 0}, 1);
  Step({3, 1, 10}, {0, 0, 0}, -1);
  QVHangingZuvoAct *hz = QVHangingZuvoAct::OfPlayer();
  ASSERT_EQ(hz, Hanging());
  ASSERT_EQ(hz->m_WaterBodyID, 30);
  hz->SwitchOffWaterBody(31);
  EXPECT_EQ((int)hz->m_inside, 1);
  EXPECT_EQ(WaterDef()->m_Range, 50.0f);
  hz->SwitchOffWaterBody(30);
  EXPECT_EQ((int)hz->m_inside, 0);
  EXPECT_EQ(hz->m_WaterBodyID, 0);
  EXPECT_EQ(WaterDef()->m_Range, 0.0f);
}

// The game's on-restore step: one frame of the act at once, then the
// player revived and put under water.
TEST_F(HangingWater, OnRestoreRevivesThePlayer) {
  Play(World(Body(30, 0, 0, 0) + Water() + Player({3, 1, 30}, "      prop QVHangingZuvoAct.m_inside int 0\n")));
  Step({3, 1, 30}, {0, 0, 0}, 1);
  TRActor *b = PlayerBrick();
  b->mtx.m_Value.t = VKVect{3, 1, 10, 1};
  b->InvalidatePos(0);
  PlayerAct()->m_v = VKVect{0, 0, -5, 0};
  PlayerAct()->m_flags = 0;
  Hanging()->OnRestore(0);
  EXPECT_EQ(Hanging()->m_WaterBodyID, 30);  // the frame ran: the crossing into the body
  EXPECT_EQ(PlayerAct()->m_v.GetLength2(), 0.0f);
  EXPECT_EQ(PlayerAct()->m_flags, 0x2023u);
  EXPECT_EQ(b->m_depth, -1.0f);
}

// The current sounds: checked every 10 frames; 19 and 20 with a fast
// player, 21 with a strong current, all faded out once the current stops.
TEST_F(HangingWater, CurrentSounds) {
  Play(World(Water() + Player({0, 0, 0}, "")));
  Step({0, 0, 0}, {0, 0, 0}, -1);
  voices.Take();
  PlayerAct()->m_OldCurr = VKVect{0.5f, 0, 0, 0};
  for (int k = 0; k < 10; k++) Step({0, 0, 0}, {1, 0, 0}, -1);
  std::vector<std::string> log = voices.Take();
  EXPECT_EQ(log, (std::vector<std::string>{"play s19 loop 1", "play s20 loop 1", "play s21 loop 1"}));
  EXPECT_EQ(Hanging()->m_current, 1);
  PlayerAct()->m_OldCurr = VKVect{};
  for (int k = 0; k < 50; k++) Step({0, 0, 0}, {0, 0, 0}, -1);
  EXPECT_EQ(Hanging()->m_current, 0);
  log = voices.Take();
  EXPECT_EQ(std::count_if(log.begin(), log.end(), [](const std::string &l) { return l.rfind("stop ", 0) == 0; }), 3);
}

// Without its water definition, or on a brick without the player's
// control act, the act refuses.
TEST_F(HangingWater, Refusals) {
  Play(World("  child TRActor 10\n    flags 0x12\n    act VKTestStandIn 11\n      flags 0x2\n    end\n"
             "    act QVHangingZuvoAct 12\n      flags 0x2\n      prop QVHangingZuvoAct.m_WaterLevelID id 99\n"
             "    end\n  end\n"
             "  child VKBrick 20\n    flags 0x12\n    act QVHangingZuvoAct 21\n      flags 0x2\n"
             "      prop QVHangingZuvoAct.m_WaterLevelID id 40\n    end\n  end\n" + Water()));
  Frame();
  Frame();
  const std::string lines = Take();
  EXPECT_NE(lines.find("game: QVHangingZuvoAct 12: no water definition: deactivated"), std::string::npos) << lines;
  EXPECT_NE(lines.find("game: QVHangingZuvoAct 21: not on the player brick: deactivated"), std::string::npos) << lines;
}

// The chase camera: with its gains 0 it does not move in its first frame;
// with a large error its axis gains approach 0.5 and its position gain 0.25.
TEST_F(HangingWater, ChaseCamera) {
  Play(World(Water() + Player({0, 0, 0}, "") +
             "  child VKBrick 80\n    flags 0x12\n    prop VKBrick.mtx at 0 0 -300 0 90 0\n"
             "    act QVHangingWaterCamera 81\n      flags 0x2\n    end\n  end\n"));
  auto *cam = Obj<QVHangingWaterCamera>(81);
  VKBrick *c = Obj<VKBrick>(80);
  const VKMatrix before = c->mtx.m_Value;
  Step({0, 0, 0}, {0, 0, 0}, -1);
  EXPECT_NEAR(c->mtx.m_Value.t.z, -300.0f, 1e-4f);
  EXPECT_NEAR(c->mtx.m_Value.vz.x, before.vz.x, 1e-5f);
  EXPECT_NEAR(c->mtx.m_Value.vz.z, before.vz.z, 1e-5f);
  float prev = 0;
  for (int k = 0; k < 8; k++) {
    Step({0, 0, 0}, {0, 0, 0}, -1);
    EXPECT_GT(cam->m_accelparam2, prev);
    prev = cam->m_accelparam2;
  }
  EXPECT_LT(cam->m_accelparam2, 0.25f);
  EXPECT_GT(cam->m_accelparam2, 0.2f);
  EXPECT_GT(cam->m_accelparam0, 0.3f);
  EXPECT_LE(cam->m_accelparam0, 0.5f);
  // It closes in on 20 along the player's Z axis, its own Z axis turned
  // back at the player (the position gain fades with the error).
  for (int k = 0; k < 400; k++) Step({0, 0, 0}, {0, 0, 0}, -1);
  EXPECT_GT(c->mtx.m_Value.t.z, 18.0f);
  EXPECT_LE(c->mtx.m_Value.t.z, 20.0f);
  EXPECT_NEAR(c->mtx.m_Value.vz.z, -1.0f, 1e-3f);
  EXPECT_NEAR(c->mtx.m_Value.vy.y, 1.0f, 1e-3f);
}

// --- bubble carriers and jumping bubbles -------------------------------------------------

// The generator 90 with its prototype bubble 91 (carrier, colour, a marker
// act; the emitter 95 as first child), the release path 92 and the water
// level 93 at y = 0.
std::string Carriers(float wind, const std::string &player) {
  return World("  child VKPath 92\n    flags 0x12\n    prop VKPath.m_Points vects 0 -20 0\n  end\n"
               "  child VKBrick 93\n    flags 0x12\n  end\n" + Water() + player +
               "  child VKBrick 90\n    flags 0x12\n    act QVBubbleCarrierGenAct 94\n      flags 0x2\n"
               "      prop QVBubbleCarrierGenAct.m_pathid id 92\n      prop QVBubbleCarrierGenAct.m_waterlevelid id 93\n"
               "      prop QVBubbleCarrierGenAct.m_delayrnd int 0\n      prop QVBubbleCarrierGenAct.m_height real 0.5\n"
               "      prop QVBubbleCarrierGenAct.m_wind vect 0 0 1\n      prop QVBubbleCarrierGenAct.m_windforce real " +
               N(wind) + "\n      prop QVBubbleCarrierGenAct.m_windrnd real 0\n    end\n"
               "    child VKModel 91\n      flags 0x110\n      prop VKModel.m_3dModelID resource GMDL \"ball\" \"\"\n"
               "      act QVBubbleCarrierAct 96\n        flags 0x0\n      end\n"
               "      act QVColorize 97\n        flags 0x0\n      end\n" +
               MarkAct(98, "carrier third") +
               "      child QVParticle2000 95\n        flags 0x110\n      end\n    end\n  end\n");
}

// The bubble released last, from the generator's trace line.
int Released(const std::string &lines) {
  const std::string key = "QVBubbleCarrierGenAct 94 releases ";
  size_t at = lines.rfind(key);
  return at == std::string::npos ? 0 : std::atoi(lines.c_str() + at + key.size());
}

// A carrier rises to the water level, floats 160..319 frames and flies;
// the player just under its centre is taken in (range 50, a quarter of its
// speed, the bubble its water body) and carried by 'CURR'. Once 100 from
// its release it bursts at the top of its flight, or, below the top, at
// 150; the burst drops the player and leaves the emitter behind at a
// fifth of its rate.
TEST_F(HangingWater, CarrierCarriesThePlayerAndBursts) {
  for (int belowTop = 0; belowTop <= 1; belowTop++) {
    SCOPED_TRACE(belowTop);
    Play(Carriers(0.02f, Player({0, -0.5f, 0}, "      prop QVHangingZuvoAct.m_inside int 0\n")));
    Frame();
    const int bubble = Released(Take());
    ASSERT_GT(bubble, 0);
    EXPECT_TRUE(Marked("carrier third"));
    VKBrick *b = Obj<VKBrick>(bubble);
    auto *carrier = static_cast<QVBubbleCarrierAct *>(b->GetFirstAct());
    EXPECT_EQ(carrier->m_state, QVBubbleCarrierAct::RISING);
    EXPECT_NEAR(TRWorldPos(b).y, -20.0f, 1e-4f);
    EXPECT_NEAR(carrier->m_maxrad, 10.0f, 0.5f);
    QVHangingZuvoAct *hz = Hanging();
    auto follow = [&](float depth) {
      const VKVect q = TRWorldPos(b);
      Step({q.x, q.y - 0.01f, q.z}, {0, 0, 4}, depth);
    };
    int floatAt = -1, flyAt = -1;
    for (int k = 0; k < 2000 && flyAt < 0; k++) {
      follow(1);
      if (floatAt < 0 && carrier->m_state == QVBubbleCarrierAct::FLOATING) {
        floatAt = TRExecFrame();
        EXPECT_EQ(TRWorldPos(b).y, 0.0f);
      }
      if (carrier->m_state == QVBubbleCarrierAct::FLYING) flyAt = TRExecFrame();
    }
    ASSERT_GT(floatAt, 0);
    ASSERT_GT(flyAt, 0);
    EXPECT_GE(flyAt - floatAt, 160);
    EXPECT_LE(flyAt - floatAt, 319);
    // Taken in in the frame floating ended.
    EXPECT_EQ(carrier->m_inside, 1);
    EXPECT_EQ((int)hz->m_inside, 1);
    EXPECT_EQ(hz->m_WaterBodyID, bubble);
    EXPECT_EQ(WaterDef()->m_Range, 50.0f);
    EXPECT_FLOAT_EQ(PlayerAct()->m_v.z, 1.0f);
    Take();
    const VKVect born = carrier->m_bornat;
    int curr = 0;
    float away = 0;
    std::string lines;
    for (int k = 0; k < 3000 && lines.find("bursts") == std::string::npos; k++) {
      // Below the top: the height still to climb kept at half the flight.
      const float lift = TRWorldPos(b).y - carrier->m_waterlevel;
      if (belowTop && lift > 0.01f) carrier->m_maxheight = 2.0f * lift;
      away = (TRWorldPos(b) - born).GetLength();
      follow(-1);
      lines = Take();
      curr += Count(lines, "'CURR' to 10");
    }
    ASSERT_NE(lines.find("bursts"), std::string::npos);
    EXPECT_GT(curr, 0);
    // The player's step runs in the burst frame too: a last push of the
    // bubble after the burst (the player's own water step sent its push
    // before).
    EXPECT_NE(lines.find("'CURR' to 10", lines.find("bursts")), std::string::npos) << lines;
    const VKVect last = TRWorldPos(b);
    const float at = (last - born).GetLength();
    if (belowTop) {
      EXPECT_GE(at, 150.0f);
      EXPECT_LT(away, 150.0f);
    } else {
      EXPECT_GE(at, 100.0f);
      EXPECT_LT(at, 150.0f);
    }
    EXPECT_EQ((int)hz->m_inside, 0);
    EXPECT_EQ(hz->m_WaterBodyID, 0);
    EXPECT_EQ(WaterDef()->m_Range, 0.0f);
    Frame();
    EXPECT_EQ(VKBase::GetObj(bubble), nullptr);
    // The emitter copy lives on under the world root at a fifth of the rate.
    int found = 0;
    for (VKBrick *c = vkGame.GetRoot()->GetFirstChild(); c; c = c->GetNext())
      if (c->IsDerivedFrom(QVParticle2000FactoryInstance.m_nType) && c->GetID() != 95) {
        found++;
        EXPECT_NEAR(static_cast<QVParticle2000 *>(c)->m_rate, 0.5f * 0.2f, 1e-6f);
        EXPECT_TRUE(c->IsOnFlag(VKF_ACTIVE));
        EXPECT_FALSE(c->IsOnFlag(VKF_HIDDEN));
      }
    EXPECT_EQ(found, 1);
    vkGame.Stop();
  }
}

// A bubble that bursts takes no one in: a player who reaches its centre in
// the burst frame stays outside (no water body left behind).
TEST_F(HangingWater, BurstingBubbleTakesNoOneIn) {
  Play(Carriers(0.02f, Player({0, -0.5f, 0}, "      prop QVHangingZuvoAct.m_inside int 0\n")));
  Frame();
  const int bubble = Released(Take());
  ASSERT_GT(bubble, 0);
  VKBrick *b = Obj<VKBrick>(bubble);
  auto *carrier = static_cast<QVBubbleCarrierAct *>(b->GetFirstAct());
  QVHangingZuvoAct *hz = Hanging();
  // Flying at its top, 150 from where it was released, the player outside.
  TRSetState(carrier, carrier->m_state, QVBubbleCarrierAct::FLYING, "m_state");
  carrier->m_maxheight = 0.0f;
  carrier->m_bornat = TRWorldPos(b) + VKVect{0, 0, 200, 0};
  const VKVect q = TRWorldPos(b);
  Step({q.x, q.y, q.z}, {0, 0, 0}, -1);
  ASSERT_NE(Take().find("bursts"), std::string::npos);
  EXPECT_EQ(carrier->m_inside, 0);
  EXPECT_EQ((int)hz->m_inside, 0);
  EXPECT_EQ(hz->m_WaterBodyID, 0);
}

// With m_delayrnd 0 the releases are m_delay frames apart; a bubble 400
// from the player is deleted in its first frame.
TEST_F(HangingWater, CarrierReleasesAndFarBubbles) {
  Play(Carriers(0, Player({0, 0, 500}, "      prop QVHangingZuvoAct.m_inside int 0\n")));
  std::vector<int> at;
  for (int k = 0; k < 810; k++) {
    Frame();
    const std::string lines = Take();
    if (int id = Released(lines)) {
      at.push_back(TRExecFrame());
      Frame();
      Frame();
      EXPECT_EQ(VKBase::GetObj(id), nullptr);
      k += 2;
    }
  }
  ASSERT_EQ(at.size(), 3u);
  EXPECT_EQ(at[1] - at[0], 400);
  EXPECT_EQ(at[2] - at[1], 400);
}

// The generator refuses without a path, a water level or a prototype.
TEST_F(HangingWater, CarrierGeneratorRefusals) {
  Play(World("  child VKBrick 90\n    flags 0x12\n    act QVBubbleCarrierGenAct 94\n      flags 0x2\n"
             "      prop QVBubbleCarrierGenAct.m_pathid id 99\n    end\n  end\n"));
  Frame();
  EXPECT_NE(Take().find("game: QVBubbleCarrierGenAct 94: no path with points: deactivated"), std::string::npos);
}

// A jumping bubble throws a player level with or above its centre up and
// forward, bounces back one below it or heading straight at it ('CURR' and
// 'CHIR'), and wobbles harder after a touch.
TEST_F(HangingWater, JumpingBubble) {
  struct Case {
    P3 at, v;
    bool thrown;
  } cases[] = {{{0, 2, -5}, {1, 0, 0}, true}, {{0, -2, -5}, {1, 0, 0}, false}, {{0, 0, -5}, {0, 0, 1}, false}};
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.at.y << " " << c.v.z);
    Play(World(Water() + Player({0, 0, -50}, "") +
               "  child VKModel 60\n    flags 0x12\n    prop VKModel.m_3dModelID resource GMDL \"ball\" \"\"\n"
               "    act QVJumpingBubbleAct 61\n      flags 0x2\n      prop QVJumpingBubbleAct.m_noaccel int 16\n"
               "    end\n  end\n"));
    Step({0, 0, -50}, {0, 0, 0}, -1);
    auto *jb = Obj<QVJumpingBubbleAct>(61);
    EXPECT_NEAR(jb->m_rad, 100.0f, 5.0f);
    voices.Take();
    Take();
    Step(c.at, c.v, -1);
    DolphCtrl *pl = PlayerAct();
    if (c.thrown) {
      // (Y - Z) of a player facing +z, normalised, times 2.
      EXPECT_NEAR(pl->m_v.y, 2.0f * 0.70710678f, 1e-4f);
      EXPECT_NEAR(pl->m_v.z, -2.0f * 0.70710678f, 1e-4f);
    } else {
      EXPECT_NEAR(pl->m_v.x, -c.v.x, 1e-6f);
      EXPECT_NEAR(pl->m_v.z, -c.v.z, 1e-6f);
    }
    EXPECT_EQ(pl->m_nNoAccel, 16);
    EXPECT_FLOAT_EQ(jb->m_scale, 0.08f);
    const std::string lines = Take();
    EXPECT_EQ(lines.find("'CHIR' to 10") != std::string::npos, !c.thrown);
    EXPECT_EQ(voices.Take(), (std::vector<std::string>{"play s13 loop 0"}));
    vkGame.Stop();
  }
}

// --- tube switches and falling water tubes ------------------------------------------------

// A tube brick `id` (act id + 1, standing or fallen, of a type), its fall
// effect as first child and its forming effect as last child.
std::string Tube(int id, int active, int type, float z) {
  return "  child VKModel " + I(id) + "\n    flags 0x12\n    prop VKBrick.mtx at 0 0 " + N(z) +
         "\n    prop VKModel.m_3dModelID resource GMDL \"plate\" \"\"\n" + WaterCubePrims(20) +
         "    act QVWaterTubeFall " + I(id + 1) + "\n      flags 0x2\n      prop QVWaterTubeFall.m_active int " +
         I(active) + "\n      prop QVWaterTubeFall.m_type int " + I(type) + "\n    end\n" +
         "    child VKBrick " + I(id + 2) + "\n      flags 0x110\n    end\n    child VKBrick " + I(id + 3) +
         "\n      flags 0x110\n    end\n  end\n";
}

// A switch brick `id` (act id + 1) with its three lamps (id + 3 .. id + 5
// under id + 2), a ring act id + 6 and a marker act two places after the
// switch act.
std::string Switch(int id, int type, const std::string &props) {
  std::string s = "  child VKBrick " + I(id) + "\n    flags 0x12\n    act QVHangingWaterSwitch " + I(id + 1) +
                  "\n      flags 0x2\n      prop QVHangingWaterSwitch.m_type int " + I(type) + "\n" + props +
                  "    end\n    act QVRingAct " + I(id + 6) + "\n      flags 0x0\n    end\n" +
                  MarkAct(id + 7, ("switch " + I(id)).c_str()) + "    child VKBrick " + I(id + 2) +
                  "\n      flags 0x12\n";
  for (int k = 3; k <= 5; k++)
    s += "      child VKModel " + I(id + k) +
         "\n        flags 0x12\n        prop VKModel.m_3dModelID resource GMDL \"plate\" \"\"\n      end\n";
  return s + "    end\n  end\n";
}

// A sonar hit on a brick in an executed frame, from a sender after it.
std::string Sonar(int id, int target, int frame) {
  return "  child VKBrick " + I(id) + "\n    flags 0x12\n    act TRTestCodeSend " + I(id + 1) +
         "\n      flags 0x2\n      prop TRTestCodeSend.m_nFrame int " + I(frame) +
         "\n      prop TRTestCodeSend.m_nCode int " + I(TRMSG_SONR) + "\n      prop TRTestCodeSend.m_idTarget id " +
         I(target) + "\n    end\n  end\n";
}

float Alpha(VKModel *m) { return m ? m->m_ModelAlpha : -1.0f; }

// A toggle with m_timer 300 switched on by the sonar forms its tube and
// goes off alone 300 frames later: the tube falls and the player inside it
// drops into the air. The handler answers 0 to every code.
TEST_F(HangingWater, ToggleWithTimer) {
  Play(World(Water() + Player({0, 0, 200}, "      prop QVHangingZuvoAct.m_inside int 0\n") + StoreBrick() +
             Switch(100, 0, "      prop QVHangingWaterSwitch.m_timer int 300\n"
                            "      prop QVHangingWaterSwitch.m_switchid id 103\n"
                            "      prop QVHangingWaterSwitch.m_watertubefallacts ints 111\n") +
             Tube(110, 0, 0, 0) + Sonar(180, 100, 5)));
  Frame();
  auto *sw = Obj<QVHangingWaterSwitch>(101);
  auto *tube = Obj<QVWaterTubeFall>(111);
  EXPECT_EQ(tube->m_substate, QVWaterTubeFall::FALLEN);
  EXPECT_TRUE(Obj<VKBrick>(110)->IsOnFlag(VKF_HIDDEN));
  EXPECT_EQ(Obj<VKBrick>(110)->GetFirstPrim()->m_SensorGroup, 0);
  EXPECT_EQ(TRSend(Obj<VKBrick>(100), TRMSG_DAMG), 0);
  EXPECT_EQ(TRSend(Obj<VKBrick>(100), 12345), 0);
  while (TRExecFrame() < 6) Frame();
  EXPECT_EQ(sw->m_swstate, 1);
  EXPECT_EQ((int)sw->m_maxswitches, -2);
  EXPECT_EQ(tube->m_substate, QVWaterTubeFall::FORMING);
  EXPECT_EQ(Alpha(Obj<VKModel>(110)), 0.0f);
  Frame();
  EXPECT_EQ(sw->m_swstate, 1);  // one hit, one switch
  for (int k = 0; k < 200; k++) Frame();
  EXPECT_EQ(tube->m_substate, QVWaterTubeFall::STANDING);
  EXPECT_EQ(Alpha(Obj<VKModel>(110)), 1.0f);
  EXPECT_EQ(Obj<VKBrick>(110)->GetFirstPrim()->m_SensorGroup, 0x2000000);
  // The player is in the tube.
  QVHangingZuvoAct *hz = Hanging();
  hz->m_inside = 1;
  hz->m_WaterBodyID = 110;
  WaterDef()->m_Range = 50;
  while (TRExecFrame() < 305) Frame();
  EXPECT_EQ(sw->m_swstate, 1);
  Frame();
  EXPECT_EQ(TRExecFrame(), 306);
  EXPECT_EQ(sw->m_swstate, 0);
  EXPECT_EQ(tube->m_substate, QVWaterTubeFall::FALLING);
  EXPECT_EQ((int)hz->m_inside, 0);
  EXPECT_EQ(WaterDef()->m_Range, 0.0f);
  for (int k = 0; k < 10; k++) Frame();
  EXPECT_EQ(tube->m_substate, QVWaterTubeFall::FALLEN);
  EXPECT_TRUE(Obj<VKBrick>(110)->IsOnFlag(VKF_HIDDEN));
  EXPECT_EQ((int)static_cast<QVWaterTubeFallProps *>(tube->GetProps())->m_active, 0);
}

// Three one-shots dim one lamp each; tubes of type 3, 2 and 1 fall as the
// count drops to 2, 1 and 0; the master switch (only at 0) relights the
// lamps and forms its tubes.
TEST_F(HangingWater, OneShotRowAndMaster) {
  Play(World(Water() + Player({0, 0, 900}, "      prop QVHangingZuvoAct.m_inside int 0\n") + StoreBrick(3) +
             Switch(200, 1, "") + Switch(220, 1, "") + Switch(240, 1, "") +
             Switch(260, 2, "      prop QVHangingWaterSwitch.m_watertubefallacts ints 311 331 351\n") +
             Tube(310, 1, 3, 0) + Tube(330, 1, 2, 100) + Tube(350, 1, 1, 200) + Sonar(280, 260, 5) +
             Sonar(400, 200, 10) + Sonar(410, 220, 20) + Sonar(420, 240, 30) + Sonar(430, 260, 40)));
  QVStageProcess *store = Obj<QVStageProcess>(76);
  auto lamps = [&](int sw) {
    return std::vector<float>{Alpha(Obj<VKModel>(sw + 3)), Alpha(Obj<VKModel>(sw + 4)), Alpha(Obj<VKModel>(sw + 5))};
  };
  Frame();
  EXPECT_EQ(lamps(200), (std::vector<float>{1, 1, 1}));
  // The master does nothing while one-shots are pending.
  while (TRExecFrame() < 8) Frame();
  EXPECT_EQ((int)Obj<QVHangingWaterSwitch>(261)->m_maxswitches, -1);
  const int tubes[] = {311, 331, 351};
  for (int i = 0; i < 3; i++) {
    while (TRExecFrame() < 10 * (i + 1) + 2) Frame();
    EXPECT_EQ((int)store->m_state0, 2 - i);
    EXPECT_TRUE(Marked(("switch " + I(200 + 20 * i)).c_str()));
    std::vector<float> want = {1, 1, 1};
    for (int k = 0; k <= i; k++) want[k] = 0.25f;
    EXPECT_EQ(lamps(200 + 20 * i), want);
    for (int t = 0; t < 3; t++)
      EXPECT_EQ(Obj<QVWaterTubeFall>(tubes[t])->m_substate != QVWaterTubeFall::STANDING, t <= i) << i << " " << t;
    EXPECT_EQ((int)Obj<QVHangingWaterSwitch>(200 + 20 * i + 1)->m_maxswitches, 0);
  }
  while (TRExecFrame() < 39) Frame();
  for (int t : tubes) EXPECT_EQ(Obj<QVWaterTubeFall>(t)->m_substate, QVWaterTubeFall::FALLEN);
  while (TRExecFrame() < 42) Frame();
  EXPECT_EQ((int)store->m_state0, 3);
  EXPECT_EQ(lamps(260), (std::vector<float>{1, 1, 1}));
  for (int t : tubes) EXPECT_EQ(Obj<QVWaterTubeFall>(t)->m_substate, QVWaterTubeFall::FORMING);
  // Formed again, they stay: their types are spent.
  for (int k = 0; k < 300; k++) Frame();
  for (int t : tubes) EXPECT_EQ(Obj<QVWaterTubeFall>(t)->m_substate, QVWaterTubeFall::STANDING);
}

// A toggle with m_maxswitches 2 works twice; the count is kept in the
// template too.
TEST_F(HangingWater, ToggleCountInTemplate) {
  Play(World(Water() + Player({0, 0, 900}, "") + StoreBrick() +
             Switch(100, 0, "      prop QVHangingWaterSwitch.m_maxswitches int 2\n") + Sonar(180, 100, 3) +
             Sonar(190, 100, 6) + Sonar(400, 100, 9)));
  auto *sw = Obj<QVHangingWaterSwitch>(101);
  std::vector<int> states;
  for (int k = 0; k < 12; k++) {
    Frame();
    if (states.empty() || states.back() != sw->m_swstate) states.push_back(sw->m_swstate);
  }
  EXPECT_EQ(states, (std::vector<int>{0, 1, 0}));
  EXPECT_EQ((int)sw->m_maxswitches, 0);
  EXPECT_EQ((int)static_cast<QVHangingWaterSwitchProps *>(sw->GetProps())->m_maxswitches, 0);
}

// --- stage-state check, chirp spot and abyss wall ----------------------------------------

std::string Check(int id, int type, int num, int mask, const std::string &lists, int flags = 0x12) {
  return "  child VKBrick " + I(id) + "\n    flags " + I(flags) + "\n    act QVStateCheck " + I(id + 1) +
         "\n      flags 0x2\n      prop QVStateCheck.m_type int " + I(type) +
         "\n      prop QVStateCheck.m_statenum int " + I(num) + "\n      prop QVStateCheck.m_mask int " + I(mask) +
         "\n" + lists + "    end\n  end\n";
}

// Checks by value and mask: the lists of the outcome worked through, the
// act gone after a true outcome, the brick gone (or hidden when automatic)
// after a false one; a number outside 0 .. 7 tests 0.
TEST_F(HangingWater, StateCheck) {
  const std::string lists =
      "      prop QVStateCheck.m_activatetrue ints 501 520 599\n      prop QVStateCheck.m_activatefalse ints 511\n"
      "      prop QVStateCheck.m_deactivatetrue ints 530 598\n      prop QVStateCheck.m_killtrue ints 540 597\n";
  struct Case {
    int num, mask;
    bool automatic, ok;
  } cases[] = {{2, 4, false, true}, {2, 8, false, false}, {2, 0, false, false}, {9, 4, false, false}, {2, 8, true, false}};
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.num << " " << c.mask << " " << c.automatic);
    Play(World(StoreBrick() + Check(600, 0, c.num, c.mask, lists) +
               "  child VKBrick 500\n    flags 0x12\n    act VKSetStorage 501\n      flags 0x0\n"
               "      prop VKSetStorage.m_Key text \"check true\"\n      prop VKSetStorage.m_Type int 1\n    end\n"
               "    act VKSetStorage 511\n      flags 0x0\n      prop VKSetStorage.m_Key text \"check false\"\n"
               "      prop VKSetStorage.m_Type int 1\n    end\n  end\n"
               "  child VKBrick 520\n    flags 0x0\n  end\n  child VKBrick 530\n    flags 0x12\n  end\n"
               "  child VKBrick 540\n    flags 0x12\n  end\n"));
    Obj<QVStageProcess>(76)->m_state2 = 6;
    // An automatic brick lasts only while kept each frame.
    const bool automatic = c.automatic;
    if (automatic) Obj<VKBrick>(600)->SetFlag(VKF_AUTOMATIC | VKF_KEPT);
    Frame();
    if (automatic) {
      ASSERT_NE(Obj<VKBrick>(600), nullptr);
      EXPECT_TRUE(Obj<VKBrick>(600)->IsOnFlag(VKF_HIDDEN));
      EXPECT_FALSE(Obj<VKBrick>(600)->IsOnFlag(VKF_ACTIVE));
    }
    EXPECT_EQ(Marked("check true"), c.ok);
    EXPECT_EQ(Marked("check false"), !c.ok);
    VKBrick *created = Obj<VKBrick>(520);
    EXPECT_EQ(created != nullptr && created->IsOnFlag(VKF_ACTIVE), c.ok);
    EXPECT_EQ(!Obj<VKBrick>(530)->IsOnFlag(VKF_ACTIVE), c.ok);
    Frame();
    EXPECT_EQ(VKBase::GetObj(540) == nullptr, c.ok);
    if (!automatic) {
      EXPECT_EQ(VKBase::GetObj(601), nullptr);
    }
    if (c.ok) {
      EXPECT_NE(Obj<VKBrick>(600), nullptr);
    } else if (!automatic) {
      EXPECT_EQ(VKBase::GetObj(600), nullptr);
    }
    vkGame.Stop();
  }
}

// Set mode writes the value (nothing for a number of 8 or more) and the act
// goes; another type does nothing and stays.
TEST_F(HangingWater, StateSet) {
  Play(World(StoreBrick() + Check(600, 1, 5, 77, "") + Check(610, 1, 8, 77, "") + Check(620, 2, 5, 99, "")));
  Frame();
  Frame();
  QVStageProcess *s = Obj<QVStageProcess>(76);
  EXPECT_EQ((int)s->m_state5, 77);
  EXPECT_EQ((int)s->m_state7, 0);
  EXPECT_EQ(VKBase::GetObj(601), nullptr);
  EXPECT_EQ(VKBase::GetObj(611), nullptr);
  EXPECT_NE(VKBase::GetObj(621), nullptr);
}

// The chirp spot: a 'CHIR' as soon as the player is within 20, then one
// every 0 to 63 frames, none out of range.
TEST_F(HangingWater, ChirpSpot) {
  Play(World(Water() + Player({0, 0, 15}, "") +
             "  child VKBrick 650\n    flags 0x12\n    act QVZuvoChirp 651\n      flags 0x2\n    end\n  end\n"));
  std::vector<int> frames;
  for (int k = 0; k < 400; k++) {
    Frame();
    const int n = Count(Take(), "'CHIR' to 10");
    EXPECT_LE(n, 1);
    if (n) frames.push_back(TRExecFrame());
  }
  ASSERT_GT(frames.size(), 6u);
  EXPECT_EQ(frames[0], 1);
  for (size_t i = 1; i < frames.size(); i++) EXPECT_LE(frames[i] - frames[i - 1], 63);
  Step({0, 0, 21}, {0, 0, 0}, -1);
  for (int k = 0; k < 100; k++) Step({0, 0, 21}, {0, 0, 0}, -1);
  EXPECT_EQ(Count(Take(), "'CHIR'"), 0);
}

// The abyss wall: a contact by a primitive of attack group 0x10 stops,
// pushes (along -Y times the force) and hurts the player once per 30
// frames, plays entry 11 twice, and swells the vertex wave after it.
TEST_F(HangingWater, AbyssWall) {
  Play(World(Water() + Player({0, 0, 0}, "") +
             "  child VKModel 660\n    flags 0x12\n    prop VKModel.m_3dModelID resource GMDL \"plate\" \"\"\n"
             "    act QVAbyss 661\n      flags 0x2\n      prop QVAbyss.m_force real 3\n    end\n"
             "    act QVVertexWave 662\n      flags 0x2\n      prop QVVertexWave.m_ysize real 0.4\n"
             "      prop QVVertexWave.m_yadd real 0.2\n    end\n  end\n"));
  Frame();
  auto *abyss = Obj<QVAbyss>(661);
  auto *wave = Obj<QVVertexWave>(662);
  EXPECT_NEAR(wave->m_yadd, 0.2f * 2.5f, 1e-6f);
  EXPECT_NEAR(wave->m_ysize, 0.4f, 1e-6f);
  VKPrimSphere touch, other;
  touch.m_AttackGroup = 0x10;
  other.m_AttackGroup = 0x20;
  VKColiInfo ci;
  ci.attack.prim = &other;
  Take();
  voices.Take();
  abyss->OnAutoCollision(&ci, 0);
  EXPECT_EQ(Take().find("'STOP'"), std::string::npos);
  ci.attack.prim = &touch;
  abyss->OnAutoCollision(&ci, 0);
  abyss->OnAutoCollision(&ci, 0);
  const std::string lines = Take();
  EXPECT_EQ(Count(lines, "'STOP' to 10"), 1);
  EXPECT_EQ(Count(lines, "msg frame 1 12 to 10 by 10 words -0 -3 -0"), 1) << lines;
  EXPECT_EQ(Count(lines, "'DAMG' to 10 by 10 words 2 ->"), 1) << lines;
  EXPECT_LT(lines.find("'STOP'"), lines.find("msg frame 1 12 "));
  EXPECT_LT(lines.find("msg frame 1 12 "), lines.find("'DAMG'"));
  EXPECT_EQ(voices.Take(), (std::vector<std::string>{"play s11 loop 0", "play s11 loop 0"}));
  EXPECT_EQ(abyss->m_bounce, 4.0f);
  Frame();
  const float b = 4.0f + (1.0f - 4.0f) * 0.08f;
  EXPECT_NEAR(wave->m_yadd, 0.2f * b * 2.5f, 1e-5f);
  EXPECT_NEAR(wave->m_ysize, 0.4f * b, 1e-5f);
  for (int k = 0; k < 28; k++) Frame();
  abyss->OnAutoCollision(&ci, 0);
  EXPECT_EQ(Count(Take(), "'STOP' to 10"), 0);
  Frame();
  abyss->OnAutoCollision(&ci, 0);
  EXPECT_EQ(Count(Take(), "'STOP' to 10"), 1);
}

// --- charged eggs, dizziness and the egg shield ------------------------------------------

// An egg brick `id` (act id + 1 first), whole egg id + 2 with its crack
// id + 3 (hidden), pieces id + 4 .. id + 6 (hidden); the crack's Y axis
// tilted toward +z.
std::string Egg(int id, float x) {
  std::string s = "  child VKBrick " + I(id) + "\n    flags 0x12\n    prop VKBrick.mtx at " + V(x, 0, 50) +
                  "\n    act QVMutaEgg " + I(id + 1) + "\n      flags 0x2\n    end\n" + "    child VKBrick " +
                  I(id + 2) + "\n      flags 0x12\n      child VKBrick " + I(id + 3) +
                  "\n        flags 0x110\n        prop VKBrick.mtx at 0 0 0 90 0 0\n      end\n    end\n";
  for (int k = 4; k <= 6; k++) s += "    child VKBrick " + I(id + k) + "\n      flags 0x110\n    end\n";
  return s + "  end\n";
}

std::string Dizzy() {
  return "  child VKBrick 700\n    flags 0x12\n    act QVMutaDizzy 701\n      flags 0x2\n"
         "      prop QVMutaDizzy.m_dizzyid id 711\n      prop QVMutaDizzy.m_shieldid id 720\n    end\n  end\n"
         "  child VKBrick 710\n    flags 0x12\n    act QVRingAct 711\n      flags 0x0\n    end\n  end\n"
         "  child VKModel 720\n    flags 0x12\n    prop VKModel.m_3dModelID resource GMDL \"ball\" \"\"\n  end\n";
}

class HwEggs : public HangingWater {
 protected:
  QVStageProcess *store = nullptr;
  void Start() {
    Play(World(Water() + Player({0, 0, 0}, "") + StoreBrick() + Dizzy() + Egg(800, -10) + Egg(820, 10)));
    Frame();
    store = Obj<QVStageProcess>(76);
  }
  int Ram(int egg) { return TRSend(Obj<VKBrick>(egg), TRMSG_CHRG); }
  bool IsDizzy() { return (PlayerAct()->m_flags & QVMutaDizzy::kDizzyFlag) != 0; }
};

// Touching an egg makes the player dizzy for 140 frames (the ring shown,
// the flag set), the ring darkening over the last 70.
TEST_F(HwEggs, TouchMakesDizzy) {
  Start();
  EXPECT_EQ((int)store->m_state3, 2);
  VKPrimSphere touch;
  touch.m_AttackGroup = 0x10;
  VKColiInfo ci;
  ci.attack.prim = &touch;
  Obj<QVMutaEgg>(801)->OnAutoCollision(&ci, 0);
  EXPECT_EQ((int)store->m_state0, 140);
  int dizzy = 0;
  float mid = 2;
  for (int k = 0; k < 200; k++) {
    Frame();
    if (IsDizzy()) dizzy++;
    if (k == 100) mid = Obj<QVRingAct>(711)->m_midR;
  }
  EXPECT_EQ(dizzy, 140);
  EXPECT_NEAR(mid, 40.0f / 70.0f, 0.03f);
  EXPECT_FALSE(Obj<QVRingAct>(711)->IsOnFlag(VKF_ACTIVE));
  // An attacker of group 0x1000 sets the boss's stun counter.
  touch.m_AttackGroup = 0x1000;
  Obj<QVMutaEgg>(801)->OnAutoCollision(&ci, 0);
  EXPECT_EQ((int)store->m_state1, 280);
}

// Rams: every ram on a whole or cracked egg throws the player back along
// the crack's Y axis (twice as fast when cracked) and answers 26; a ram
// within 30 frames of the last taken one does not advance the egg; two
// taken rams break it; a broken egg throws nothing. After the last egg the
// shield flickers, fades and the store records it gone.
TEST_F(HwEggs, RamsBreakEggsAndTheShieldFades) {
  Start();
  Frame();
  auto *egg = Obj<QVMutaEgg>(801);
  auto *dizzy = Obj<QVMutaDizzy>(701);
  EXPECT_EQ(dizzy->m_wavestate, QVMutaDizzy::FOLLOWING);
  EXPECT_EQ(dizzy->m_maxeggs, 2);
  EXPECT_EQ(Ram(800), 26);
  const VKVect y = Obj<VKBrick>(803)->GetAbsMatrix().vy;
  EXPECT_NEAR(PlayerAct()->m_v.z, y.z, 1e-5f);
  EXPECT_NEAR(std::fabs(y.z), 1.0f, 1e-4f);
  Frame();
  EXPECT_EQ(egg->m_state, QVMutaEgg::CRACKED);
  EXPECT_FALSE(Obj<VKBrick>(803)->IsOnFlag(VKF_HIDDEN));
  for (int k = 0; k < 10; k++) Frame();
  EXPECT_EQ(Ram(800), 26);
  EXPECT_NEAR(PlayerAct()->m_v.z, 2.0f * y.z, 1e-5f);
  Frame();
  EXPECT_EQ(egg->m_state, QVMutaEgg::CRACKED);  // in the lock-out
  for (int k = 0; k < 20; k++) Frame();
  Ram(800);
  Frame();
  EXPECT_EQ(egg->m_state, QVMutaEgg::BROKEN);
  EXPECT_TRUE(Obj<VKBrick>(802)->IsOnFlag(VKF_HIDDEN));
  for (int k = 804; k <= 806; k++) EXPECT_FALSE(Obj<VKBrick>(k)->IsOnFlag(VKF_HIDDEN)) << k;
  EXPECT_EQ((int)store->m_state3, 1);
  EXPECT_EQ((int)store->m_state0, 280 - 0);
  PlayerAct()->m_v = VKVect{};
  EXPECT_EQ(Ram(800), 26);
  EXPECT_EQ(PlayerAct()->m_v.GetLength2(), 0.0f);
  // The other egg: two rams 30 frames apart.
  Ram(820);
  for (int k = 0; k < 30; k++) Frame();
  Ram(820);
  Frame();
  EXPECT_EQ(Obj<QVMutaEgg>(821)->m_state, QVMutaEgg::BROKEN);
  EXPECT_EQ((int)store->m_state3, 0);
  // The flicker lasts 200 frames, then the shield fades.
  for (int k = 0; k < 195; k++) Frame();
  EXPECT_EQ(dizzy->m_wavestate, QVMutaDizzy::FOLLOWING);
  int gone = -1;
  for (int k = 0; k < 400 && gone < 0; k++) {
    const float a = Obj<VKModel>(720)->m_ModelAlpha;
    Frame();
    if ((int)store->m_state4 == 1) {
      gone = k;
      EXPECT_LE(a * 0.98f, 0.05f + 1e-6f);
    } else {
      EXPECT_EQ((int)store->m_state4, 0);
    }
  }
  EXPECT_GT(gone, 0);
  EXPECT_EQ(dizzy->m_wavestate, QVMutaDizzy::DONE);
  Frame();
  EXPECT_EQ(VKBase::GetObj(720), nullptr);
}

// Only a break takes an egg out of the count of whole eggs: with both
// eggs deactivated whole the count stays 2, and the shield keeps following
// the eggs (no fade, no "shield gone" for the boss). Other codes pass the
// egg's handler by.
TEST_F(HwEggs, DeactivatedEggsStayCounted) {
  Start();
  EXPECT_EQ(TRSend(Obj<VKBrick>(800), TRMSG_DAMG), -1);
  Obj<QVMutaEgg>(801)->Deactivate(0);
  Obj<QVMutaEgg>(821)->Deactivate(0);
  EXPECT_EQ((int)store->m_state3, 2);
  for (int k = 0; k < 300; k++) Frame();
  EXPECT_EQ((int)store->m_state3, 2);
  EXPECT_EQ(Obj<QVMutaDizzy>(701)->m_wavestate, QVMutaDizzy::FOLLOWING);
  EXPECT_EQ((int)store->m_state4, 0);
}

}  // namespace qvhanwat_test
}  // namespace
