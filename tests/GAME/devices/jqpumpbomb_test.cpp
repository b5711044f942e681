// The floating bomb (the damped drift; arming by power sonar, by a moving
// impact above its threshold and by automatic collisions; the explosion
// one frame later; the blast that hurts
// and pushes the player once and only over a free line; the lights; the
// surface; the currents; the removal) and the two anchored chains (link
// counts with and without ground, the hold on the object).
#include "GAME/devices/jqpumpbomb.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "GAME/core/creaturekit.h"
#include "GAME/core/gamemsg.h"
#include "GAME/core/qvwhirl.h"
#include "GAME/gametest.h"
#include "GAME/tracelines.h"
#include "VK/vkgame.h"
#include "VK/vkprim.h"
#include "support/testutil.h"

namespace {
namespace jqpumpbomb_test {

namespace {

std::string N(float v) { return std::to_string(v); }

// The stand-in player 10/11 at x 0 0, sensed in group 0x10, in the
// automatic pass.
std::string Player(float x) {
  return "  child TRActor 10\n    flags 0x812\n    prop VKBrick.mtx at " + N(x) +
         " 0 0\n    prim VKPrimSphere\n      prop VKPrim.m_SensorGroup int 0x10\n      prop VKPrimSphere.r real 1\n"
         "    end\n    act VKTestStandIn 11\n      flags 0x2\n      prop VKTestPlayer.m_ArgWords int 3\n    end\n"
         "  end\n";
}

// The water surface: game state 5 whose air brick 6 stands at y.
std::string Surface(float y) {
  return "  child JQGameState 5\n    flags 0x12\n    prop JQGameState.m_air ints 6\n  end\n"
         "  child VKBrick 6\n    flags 0x12\n    prop VKBrick.mtx at 0 " + N(y) + " 0\n  end\n";
}

// The bomb 20 (act 21, `props`) at x y 0: its body (attack group 1) and its
// blast sphere of radius `blast` (no groups, handled by the act), five light
// children 31..35.
std::string Bomb(float x, float y, const std::string &props, float blast = 12.0f, const std::string &more = "") {
  std::string lights;
  for (int i = 31; i <= 35; i++) lights += "    child VKBrick " + std::to_string(i) + "\n      flags 0x12\n    end\n";
  return "  child VKBrick 20\n    flags 0x812\n    prop VKBrick.mtx at " + N(x) + " " + N(y) +
         " 0\n    prim VKPrimSphere\n      prop VKPrim.m_AttackGroup int 1\n      prop VKPrim.m_SensorGroup int 0\n"
         "      prop VKPrimSphere.r real 0.5\n    end\n"
         "    prim VKPrimSphere\n      prop VKPrim.m_AttackGroup int 0\n      prop VKPrim.m_SensorGroup int 0\n"
         "      prop VKPrim.m_Handler id 21\n      prop VKPrimSphere.r real " + N(blast) + "\n    end\n"
         "    act JQBombAct 21\n      flags 0x2\n" + props + "    end\n" + lights + more + "  end\n";
}

// A rock 40 at x: a sphere of radius 1 sensed in group 1.
std::string Wall(float x) {
  return "  child VKBrick 40\n    flags 0x12\n    prop VKBrick.mtx at " + N(x) +
         " 0 0\n    prim VKPrimSphere\n      prop VKPrim.m_SensorGroup int 1\n      prop VKPrimSphere.r real 1\n"
         "    end\n  end\n";
}

std::string World(const std::string &children) { return "world VKWorld 1\n  flags 0x12\n" + children + "end\n"; }

class PumpBomb : public TraceLinesGame {
 protected:
  JQBombAct *B() { return Obj<JQBombAct>(21); }
  VKBrick *Owner() { return Obj<VKBrick>(20); }
  int32_t Sonar(int type) {
    VKMatrix m;
    m.MakeIdentity();
    return TRSendSonar(Owner(), 1.0f, type, Obj<VKBrick>(10), Owner(), m);
  }
};

}  // namespace

// Descriptors in order, with kinds, template-only but the water bomb's
// "first"; the defaults.
TEST_F(Game, BombAndChainsRegisterTheirPropertiesInOrder) {
  struct Want {
    VKActFactory *f;
    std::vector<std::string> names, kinds;
    std::string instance;  // the one kept in the instance too
  } wants[] = {
      {&JQBombActFactoryInstance,
       {"emit", "lightfreq", "szam", "damage", "currents", "fenysoundid", "bummsoundid"},
       {"VKPropIDList", "VKPropInt", "VKPropReal", "VKPropReal", "VKPropIDList", "VKPropID", "VKPropID"},
       ""},
      {&JQVizibombActFactoryInstance,
       {"first", "szemszam", "lancforg", "lancsize"},
       {"VKPropID", "VKPropInt", "VKPropAngle", "VKPropReal"},
       "first"},
      {&JXChainFactoryInstance,
       {"lancszem", "szemdist", "szemforg", "szam"},
       {"VKPropID", "VKPropReal", "VKPropAngle", "VKPropInt"},
       ""},
  };
  for (const Want &w : wants) {
    std::vector<VKPropInfo *> order = PropsOf(w.f);
    ASSERT_EQ(order.size(), w.names.size()) << w.f->GetClassName();
    for (size_t i = 0; i < order.size(); i++) {
      EXPECT_EQ(order[i]->m_szName, w.names[i]);
      EXPECT_EQ(order[i]->m_pPropClass->GetClassName(), w.kinds[i]) << w.names[i];
      EXPECT_EQ(order[i]->m_Inst != nullptr, w.names[i] == w.instance) << w.names[i];
    }
  }
  JQBombActProps b;
  EXPECT_EQ((int)b.lightfreq, 60);
  EXPECT_FLOAT_EQ(b.szam, 5.0f);
  EXPECT_FLOAT_EQ(b.damage, 1.0f);
  EXPECT_EQ((int)b.in, 0);
  JQVizibombActProps v;
  EXPECT_EQ((int)v.szemszam, 10);
  EXPECT_FLOAT_EQ(v.lancforg, 0.3490658f);
  EXPECT_FLOAT_EQ(v.lancsize, 1.0f);
  JXChainProps c;
  EXPECT_EQ((int)c.szam, 50);
  EXPECT_FLOAT_EQ(c.szemdist, 1.0f);
  EXPECT_FLOAT_EQ(c.szemforg, 0.3490658f);
}

// A power sonar between two frames arms the bomb (every message answers
// 0); the next frame it explodes: presets 3, 9 and 14 in that order, the
// model and its lights hidden, the blast sphere on 0x410. The player, 5
// away over a free line, gets one push of 1.5 away from the bomb and one
// 'DAMG' of "damage"; with a wall between them nothing until the wall goes,
// then the hit comes in the first clear frame. Later sonars change nothing;
// the brick goes in the 60th armed frame, its template resident and not
// automatic.
TEST_F(PumpBomb, PowerSonarExplodesNextFrameAndHitsOnceOverAFreeLine) {
  for (bool wall : {false, true}) {
    trace.clear();
    PlayNext(World(Player(5) + Bomb(0, 0, "      prop JQBombAct.damage real 2.5\n") + (wall ? Wall(2.5f) : "")));
    Run(2);
    Owner()->GetProps()->SetFlag(VKF_AUTOMATIC);
    EXPECT_EQ(Sonar(0), 0);
    EXPECT_EQ(B()->state, 0);
    for (int32_t code : {TRMSG_CHRG, TRMSG_DAMG, (int32_t)TRMSG_TOUCH}) EXPECT_EQ(TRSend(Owner(), code), 0);
    EXPECT_EQ(Sonar(1), 0);
    EXPECT_EQ(B()->state, 1);
    EXPECT_EQ(B()->count, 60);
    EXPECT_EQ(Count("explodes"), 0);
    Frame();  // frame 3: the explosion
    const std::string l = Lines();
    const size_t p3 = l.find("QVExplosion preset 3 "), p9 = l.find("QVExplosion preset 9 "),
                 p14 = l.find("QVExplosion preset 14 ");
    ASSERT_NE(p3, std::string::npos) << l;
    ASSERT_NE(p14, std::string::npos) << l;
    EXPECT_LT(p3, p9);
    EXPECT_LT(p9, p14);
    EXPECT_EQ(Count("JQBombAct 21 explodes in frame 3"), 1);
    EXPECT_TRUE(Owner()->IsOnFlag(VKF_HIDDEN));
    EXPECT_TRUE(Obj<VKBrick>(35)->IsOnFlag(VKF_HIDDEN));
    VKPrim *blast = Owner()->GetFirstPrim()->GetNext();
    EXPECT_EQ(Sonar(1), 0);
    EXPECT_EQ(B()->count, 59);
    Run(3);
    if (wall) {
      EXPECT_EQ(Count("player message 'DAMG'"), 0) << Lines();
      EXPECT_EQ((int32_t)blast->m_AttackGroup, 0x410);
      VKBrick::DeleteTree(Obj<VKBrick>(40));
      Run(3);
    }
    EXPECT_EQ(Count("player message 12 args 1.5 "), 1) << Lines();
    EXPECT_EQ(Count("player message 'DAMG' args 2.5 "), 1);
    EXPECT_EQ((int32_t)blast->m_AttackGroup, 0x400);
    EXPECT_NE(Lines().find("player message 12"), std::string::npos);
    Run(60);
    EXPECT_EQ(Obj<VKBrick>(20), nullptr);
    EXPECT_EQ(Count("JQBombAct 21 gone in frame 62"), 1) << Lines();
    EXPECT_EQ(Count("player message 'DAMG'"), 1);
  }
}

// A held sonar beam drags the idle bomb: force = (P - 0.15 E) - P_old with
// E the offset's part off the beam's axis. Moving, it bumps into a brick
// sensed in group 1 and arms inside its own frame; it explodes one frame
// later. Automatic collisions in group 0x20 leave an idle bomb alone; any
// other arms it.
TEST_F(PumpBomb, DragImpactAndCollisionsArm) {
  Play(World(Player(0) + Bomb(0, 0, "", 0.5f) + Wall(3)));
  Run(2);
  // The beam along x: the bomb lies on its axis, so it only follows the
  // player's own movement (none): no force.
  VKMatrix cone;
  cone.Create(VKVect{0, 0, 1, 0}, VKVect{0, 1, 0, 0}, VKVect{1, 0, 0, 0}, VKVect{0, 0, 0, 1});
  Obj<VKBrick>(10)->mtx.m_Value.t.x = 0.5f;
  Obj<VKBrick>(10)->InvalidatePos(0);
  EXPECT_EQ(TRSendHold(Owner(), cone), 0);
  EXPECT_FLOAT_EQ(B()->force.x, 0.5f);
  EXPECT_FLOAT_EQ(B()->force.y, 0.0f);
  // A beam along z, the bomb 0 off it in x... offset (-0.5, 0, 0) is all off-axis.
  cone.Create(VKVect{1, 0, 0, 0}, VKVect{0, 1, 0, 0}, VKVect{0, 0, 1, 0}, VKVect{0, 0, 0, 1});
  EXPECT_EQ(TRSendHold(Owner(), cone), 0);
  EXPECT_FLOAT_EQ(B()->force.x, 0.5f + 0.15f * 0.5f);
  // Blocks too short for their layout (a 3-word 25, a 1-word 'SONR') and
  // none at all are no payload: nothing changes, the answer is 0.
  {
    const VKVect f = B()->force;
    std::vector<float> three(3, 1.0f), one(1, 1.0f);
    EXPECT_EQ(TRBlockWords(TRMSG_HOLD, three.data()), 16);
    EXPECT_EQ(TRSendBlock(Owner(), TRMSG_HOLD, three.data(), 3), 0);
    EXPECT_EQ(TRSendBlock(Owner(), TRMSG_SONR, one.data(), 1), 0);
    EXPECT_EQ(Owner()->Message(TRMSG_HOLD, nullptr), 0);
    EXPECT_EQ(Owner()->Message(TRMSG_SONR, nullptr), 0);
    EXPECT_EQ(B()->force.x, f.x);
    EXPECT_EQ(B()->state, 0);
  }
  B()->force = VKVect{1.0f, 0, 0, 0};
  int armed = 0;
  for (int i = 0; i < 10 && !armed; i++) {
    Frame();
    if (B()->state == 1) armed = TRExecFrame();
  }
  ASSERT_GT(armed, 0);
  EXPECT_EQ(Count("JQBombAct 21 armed by impact in frame " + std::to_string(armed)), 1) << Lines();
  EXPECT_EQ(Count("explodes"), 0);
  Frame();
  EXPECT_EQ(Count("JQBombAct 21 explodes in frame " + std::to_string(armed + 1)), 1);

  // Automatic collisions, told directly.
  PlayNext(World(Bomb(0, 0, "")));
  Run(2);
  VKColiInfo ci;
  ci.common_group = 0x20;
  B()->OnAutoCollision(&ci, 2);
  EXPECT_EQ(B()->state, 0);
  ci.common_group = 0x40;
  B()->OnAutoCollision(&ci, 2);
  EXPECT_EQ(B()->state, 1);
  EXPECT_EQ(Count("JQBombAct 21 armed by collision"), 1);
}

// The drift: every frame the force is first damped to 0.95 of itself and
// then moves the bomb, so a push of 1 along x moves it 0.95, 0.9025 and
// 0.857375 in its first three frames.
TEST_F(PumpBomb, ForceIsDampedBeforeItMoves) {
  Play(World(Bomb(0, 0, "")));
  Run(2);
  B()->force = VKVect{1.0f, 0, -2.0f, 0};
  float x = 0, z = 0;
  for (float step : {0.95f, 0.9025f, 0.857375f}) {
    Frame();
    x += step;
    z -= 2.0f * step;
    EXPECT_NEAR(B()->force.x, step, 1e-6f);
    EXPECT_NEAR(Owner()->mtx.m_Value.t.x, x, 1e-5f);
    EXPECT_NEAR(Owner()->mtx.m_Value.t.z, z, 1e-5f);
  }
  EXPECT_EQ(B()->state, 0);
}

// A moving bomb arms on touching a group-1 sensor only while its damped
// force's square is above 0.001, whichever way it moves: a bomb 0.48 off a
// rock's surface pushed with 0.0345 (0.032775 after damping, a square of
// 0.00107) arms by impact in that frame; with 0.0325 (a square of 0.00095)
// it touches the rock as well but is not armed by the impact.
TEST_F(PumpBomb, ImpactNeedsASquaredForceAboveAThousandth) {
  struct Case {
    float push;
    bool armed;
  } cases[] = {{0.0345f, true}, {-0.0345f, true}, {0.0325f, false}, {-0.0325f, false}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.push);
    trace.clear();
    // The rock on the side the bomb moves to: the bomb's body (0.5) and the
    // rock (1) 1.52 apart, so that a move of 0.02 makes them touch.
    PlayNext(World(Bomb(0, 0, "", 0.5f) + Wall(c.push > 0 ? 1.52f : -1.52f)));
    Run(2);
    B()->force = VKVect{c.push, 0, 0, 0};
    Frame();
    EXPECT_GT(std::fabs(Owner()->mtx.m_Value.t.x), 0.02f) << "the bomb touches the rock";
    EXPECT_EQ(Count("armed by impact"), c.armed ? 1 : 0) << Lines();
    if (c.armed) {
      EXPECT_EQ(B()->state, 1);
    }
  }
}

// Through the collision pass: an idle bomb whose body (attack groups 0x10
// and 0x20, handled by the bomb's act) overlaps a still brick is armed by
// the collision when they meet in group 0x10, and left alone when they meet
// only in group 0x20; still, it is never armed by an impact.
TEST_F(PumpBomb, CollisionPassArmsOutsideGroup0x20) {
  for (int sensor : {0x10, 0x20}) {
    SCOPED_TRACE(sensor);
    trace.clear();
    PlayNext(World(
        "  child VKBrick 20\n    flags 0x812\n"
        "    prim VKPrimSphere\n      prop VKPrim.m_AttackGroup int 0x30\n      prop VKPrim.m_SensorGroup int 0\n"
        "      prop VKPrim.m_Handler id 21\n      prop VKPrimSphere.r real 0.5\n    end\n"
        "    act JQBombAct 21\n      flags 0x2\n    end\n  end\n"
        "  child VKBrick 40\n    flags 0x812\n    prop VKBrick.mtx at 1 0 0\n"
        "    prim VKPrimSphere\n      prop VKPrim.m_SensorGroup int " + std::to_string(sensor) +
        "\n      prop VKPrimSphere.r real 1\n    end\n  end\n"));
    Run(3);
    EXPECT_EQ(Count("armed by collision"), sensor == 0x10 ? 1 : 0) << Lines();
    EXPECT_EQ(Count("armed by impact"), 0);
    EXPECT_EQ(B()->state, sensor == 0x10 ? 1 : 0);
  }
}

// The lights: every "lightfreq" frames each of the five children draws one
// generator step and stays on when bit 16 of the raw word is set; one
// switched off is at size 0 and, on again, grows by a quarter a frame.
TEST_F(PumpBomb, LightsBlinkOnBitSixteenAndRegrow) {
  Play(World(Bomb(0, 0, "      prop JQBombAct.lightfreq int 3\n")));
  Run(2);  // the act's count is 2
  uint32_t x = __vkrnd;
  Frame();  // count 3: the blink
  for (int i = 0; i < 5; i++) {
    x = x * 214013u + 2531011u;
    const bool on = (x & 0x10000u) != 0;
    EXPECT_EQ(Obj<VKBrick>(31 + i)->IsOnFlag(VKF_ACTIVE) != 0, on) << i;
    EXPECT_FLOAT_EQ(B()->scl[i], on ? 1.0f : 0.0f) << i;
  }
  // A light off is switched on again: 0.25, 0.5, 0.75, 1 and its X row as long.
  int off = -1;
  for (int i = 0; i < 5; i++)
    if (B()->scl[i] == 0.0f) off = i;
  if (off < 0) GTEST_SKIP() << "every light stayed on";
  VKBrick *light = Obj<VKBrick>(31 + off);
  light->Activate();
  for (float want : {0.25f, 0.5f}) {
    Frame();
    EXPECT_FLOAT_EQ(B()->scl[off], want);
    EXPECT_NEAR(light->mtx.m_Value.GetScaleX(), want, 1e-6f);
  }
}

// The surface holds the bomb down in the same frame; "lightfreq" 0 is told
// once and never blinks; the currents get the bomb once per template, the
// template's "in" set even with an empty list.
TEST_F(PumpBomb, SurfaceLightfreqZeroAndCurrents) {
  Play(World(Surface(5) + Bomb(0, 10, "      prop JQBombAct.lightfreq int 0\n      prop JQBombAct.currents ints 50\n") +
             "  child QVWhirl2000 50\n    flags 0x12\n  end\n"));
  Frame();
  EXPECT_FLOAT_EQ(Owner()->mtx.m_Value.t.y, 5.0f);
  Run(5);
  EXPECT_EQ(Count("JQBombAct 21: \"lightfreq\" 0: the lights never blink in frame 1"), 1) << Lines();
  auto *w = Obj<QVWhirl2000>(50);
  ASSERT_NE(w, nullptr);
  ASSERT_EQ(w->m_targets.GetCount(), 1);
  EXPECT_EQ(w->m_targets[0], 20);
  B()->Deactivate(0);
  B()->Activate(0);
  Frame();
  EXPECT_EQ(w->m_targets.GetCount(), 1);
  EXPECT_EQ(static_cast<QVWhirl2000Props *>(w->GetProps())->m_targets.GetCount(), 1);
  PlayNext(World(Bomb(0, 0, "")));
  Frame();
  EXPECT_EQ((int)static_cast<JQBombActProps *>(B()->GetProps())->in, 1);
}

// The held beam's pull in every axis: the beam along (0, 0.6, 0.8), the
// bomb at (3, 2, 0) from a still player at (2, 0, 0): the offset's part
// off the axis is E = (1, 1.28, -0.96), the force -0.15 E.
TEST_F(PumpBomb, HeldBeamPullsAcrossItsAxis) {
  Play(World(Player(2) + Bomb(3, 2, "", 0.5f)));
  Run(2);
  VKMatrix cone;
  cone.Create(VKVect{1, 0, 0, 0}, VKVect{0, 0.8f, -0.6f, 0}, VKVect{0, 0.6f, 0.8f, 0}, VKVect{0, 0, 0, 1});
  EXPECT_EQ(TRSendHold(Owner(), cone), 0);
  EXPECT_NEAR(B()->force.x, -0.15f, 1e-6f);
  EXPECT_NEAR(B()->force.y, -0.192f, 1e-6f);
  EXPECT_NEAR(B()->force.z, 0.144f, 1e-6f);
  EXPECT_EQ(B()->force.w, 0.0f);
}

// The blast's push points from the bomb to the player: the bomb at
// (2, 3, 0), the player at (5, 0, 0): 1.5 along (1, -1, 0)/sqrt 2.
TEST_F(PumpBomb, BlastPushPointsFromTheBombToThePlayer) {
  Play(World(Player(5) + Bomb(2, 3, "")));
  Run(2);
  EXPECT_EQ(Sonar(1), 0);
  Run(3);
  EXPECT_EQ(Count("player message 12 args 1.06066 -1.06066 ("), 1) << Lines();
}

// The bomb's sounds: the blink sound at every "lightfreq"-th idle frame,
// the arming sound once at the arming. A bomb below the surface stays
// where it is.
TEST_F(PumpBomb, SoundsAtEveryBlinkAndAtTheArming) {
  struct Voices {
    VoiceNameLog log;
    VKSoundSystem *saved = vkSoundSystem;
    Voices() { vkSoundSystem = &log; }
    ~Voices() { vkSoundSystem = saved; }
  } voices;
  auto sound = [](int id, const char *name) {
    return "  child VKSound " + std::to_string(id) + "\n    flags 0x12\n    prop VKSound.m_SfxID resource GSFX \"" +
           name + "\" \"\"\n    prop VKSound.m_Range real 1000\n  end\n";
  };
  Play(std::string("soundbank bomb\n  sound s synth ping seconds 0.05\nend\nsfx blink bomb s\nsfx bumm bomb s\n") +
       World(Surface(5) + sound(36, "blink") + sound(37, "bumm") +
             Bomb(0, 2, "      prop JQBombAct.lightfreq int 3\n      prop JQBombAct.fenysoundid id 36\n"
                        "      prop JQBombAct.bummsoundid id 37\n")));
  auto plays = [&] {
    std::string out;
    for (const std::string &l : voices.log.Take())
      if (l.rfind("play ", 0) == 0) out += l.substr(5) + "; ";
    return out;
  };
  Run(2);
  EXPECT_EQ(plays(), "");
  Frame();
  EXPECT_EQ(plays(), "blink loop 0; ");
  Run(2);
  EXPECT_EQ(plays(), "");
  Frame();
  EXPECT_EQ(plays(), "blink loop 0; ");
  EXPECT_FLOAT_EQ(Owner()->mtx.m_Value.t.y, 2.0f);
  EXPECT_EQ(Sonar(1), 0);
  EXPECT_EQ(plays(), "bumm loop 0; ");
  Run(3);
  EXPECT_EQ(plays(), "");
}

// With "lightfreq" 1 the lights blink in every idle frame: five generator
// steps a frame, one per light in child order, a light on exactly while
// its last step had bit 16 set (so one switched off comes on again at a
// later set bit); a sixth child is no light: no step, never switched or
// scaled.
TEST_F(PumpBomb, EveryFrameBlinkStepsFiveLightsOnly) {
  Play(World(Bomb(0, 0, "      prop JQBombAct.lightfreq int 1\n", 12.0f, "    child VKBrick 36\n      flags 0x12\n    end\n")));
  Frame();
  int back = 0;
  for (int f = 0; f < 12; f++) {
    SCOPED_TRACE(f);
    uint32_t x = __vkrnd;
    bool was[5];
    for (int i = 0; i < 5; i++) was[i] = Obj<VKBrick>(31 + i)->IsOnFlag(VKF_ACTIVE) != 0;
    Frame();
    for (int i = 0; i < 5; i++) {
      x = x * 214013u + 2531011u;
      const bool on = (x & 0x10000u) != 0;
      EXPECT_EQ(Obj<VKBrick>(31 + i)->IsOnFlag(VKF_ACTIVE) != 0, on) << i;
      if (on && !was[i]) back++;
    }
    EXPECT_EQ(__vkrnd, x);
    EXPECT_TRUE(Obj<VKBrick>(36)->IsOnFlag(VKF_ACTIVE));
    EXPECT_FLOAT_EQ(Obj<VKBrick>(36)->mtx.m_Value.GetScaleX(), 1.0f);
  }
  EXPECT_GT(back, 0);
}

// The automatic pass by common group: idle, anything without 0x20 arms
// (0x01 too); armed, only a record with 0x10 hurts the player (over a free
// line), not one of 0x01.
TEST_F(PumpBomb, AutomaticCollisionGroups) {
  struct Case {
    bool armed;
    int32_t group;
    int state, flag;  // after the collision
  } cases[] = {{false, 0x20, 0, 0}, {false, 0x30, 0, 0}, {false, 0x01, 1, 0}, {false, 0x10, 1, 0},
               {true, 0x10, 1, 1},  {true, 0x11, 1, 1},  {true, 0x01, 1, 0},  {true, 0x20, 1, 0}};
  for (const Case &c : cases) {
    SCOPED_TRACE(std::to_string(c.armed) + " " + std::to_string(c.group));
    PlayNext(World(Player(5) + Bomb(0, 0, "")));
    Run(2);
    if (c.armed) {
      EXPECT_EQ(Sonar(1), 0);
    }
    VKColiInfo ci;
    ci.common_group = c.group;
    B()->OnAutoCollision(&ci, 2);
    EXPECT_EQ(B()->state, c.state);
    EXPECT_EQ(B()->flag, c.flag);
  }
}

// The explosion clones each "emit" template that names one (not the id
// naming nothing) under the world root at the bomb's place, active, to
// stay after the bomb has gone; the
// currents skip an id naming no current. The removed bomb leaves its
// template resident and not automatic. An exploded bomb switched off has
// its blast sphere without groups.
TEST_F(PumpBomb, ExplosionEmitsAndRemovalKeepsTheTemplate) {
  const std::string debris = "  child VKBrick 45\n    flags 0x10\n  end\n";
  Play(World(debris + Bomb(2, 3, "      prop JQBombAct.emit ints 45 44\n      prop JQBombAct.currents ints 49\n")));
  Run(2);
  Owner()->GetProps()->SetFlag(VKF_AUTOMATIC);
  VKBaseProps *debrisTpl = Obj<VKBrick>(45)->GetProps();
  EXPECT_EQ(Sonar(1), 0);
  Frame();
  std::vector<VKBrick *> clones;
  for (VKBrick *b = vkGame.GetRoot()->GetFirstChild(); b; b = b->GetNext())
    if (b != Obj<VKBrick>(45) && b->GetProps() == debrisTpl) clones.push_back(b);
  ASSERT_EQ(clones.size(), 1u);
  EXPECT_TRUE(clones[0]->IsOnFlag(VKF_ACTIVE));
  const VKVect at = clones[0]->GetAbsMatrix().t;
  EXPECT_FLOAT_EQ(at.x, 2.0f);
  EXPECT_FLOAT_EQ(at.y, 3.0f);
  Run(60);
  ASSERT_EQ(Obj<VKBrick>(20), nullptr);
  int left = 0;
  for (VKBrick *b = vkGame.GetRoot()->GetFirstChild(); b; b = b->GetNext()) left += b == clones[0];
  EXPECT_EQ(left, 1) << "the debris outlives the bomb";
  VKBaseProps *tpl = vkpGame->GetMapObj(20);
  ASSERT_NE(tpl, nullptr);
  EXPECT_TRUE(tpl->IsOnFlag(VKF_RESIDENT));
  EXPECT_FALSE(tpl->IsOnFlag(VKF_AUTOMATIC));

  PlayNext(World(Bomb(0, 0, "")));
  Run(2);
  EXPECT_EQ(Sonar(1), 0);
  Frame();
  VKPrim *blast = Owner()->GetFirstPrim()->GetNext();
  ASSERT_EQ((int32_t)blast->m_AttackGroup, 0x410);
  B()->Deactivate(0);
  EXPECT_EQ((int32_t)blast->m_AttackGroup, 0);
}

// --- chains -----------------------------------------------------------------------------

namespace {

// A floor 60 at height y: a wide triangle sensed in group 1.
std::string Floor(float y) {
  return "  child VKBrick 60\n    flags 0x12\n    prop VKBrick.mtx at 0 " + N(y) +
         " 0\n    prim VKPrimTriangle\n      prop VKPrim.m_SensorGroup int 1\n"
         "      prop VKPrimTriangle.p1 vect -50 0 -50\n      prop VKPrimTriangle.p2 vect 50 0 -50\n"
         "      prop VKPrimTriangle.p3 vect 0 0 80\n    end\n  end\n";
}

// The water bomb 70 (act 71) under folder 69, its first link 72 the last
// child of the folder, 1 below the bomb.
std::string WaterBomb(const std::string &props) {
  return "  child VKBrick 69\n    flags 0x12\n"
         "    child VKBrick 70\n      flags 0x12\n      prop VKBrick.mtx at 0 0 0\n"
         "      act JQVizibombAct 71\n        flags 0x2\n        prop JQVizibombAct.first id 72\n" + props +
         "      end\n    end\n"
         "    child VKBrick 72\n      flags 0x12\n      prop VKBrick.mtx at 0 -1 0\n    end\n  end\n";
}

// The chained object 80 (act 81) whose link template 82 is its child.
std::string Chained(const std::string &props) {
  return "  child VKBrick 80\n    flags 0x12\n"
         "    act JXChain 81\n      flags 0x2\n      prop JXChain.lancszem id 82\n" + props + "    end\n"
         "    child VKBrick 82\n      flags 0x12\n      prop VKBrick.mtx at 0 -1 0\n    end\n  end\n";
}

}  // namespace

class AnchorChain : public PumpBomb {};

// Link counts: the water bomb with ground 7.5 below its first link has
// (int)(7.5 / 1 + 1) = 8 links, without ground "szemszam"; the general
// chain with ground 7.5 below has (int)(7.5 / 1) + 1 - 1 clones, without
// ground "szam" - 1.
TEST_F(AnchorChain, LinkCountsWithAndWithoutGround) {
  struct Case {
    bool water, ground;
    int links;  // links of the chain: water bomb first + clones; general chain clones
  } cases[] = {{true, true, 8}, {true, false, 10}, {false, true, 7}, {false, false, 49}};
  for (const Case &c : cases) {
    const std::string floor = c.ground ? Floor(-8.5f) : "";
    PlayNext(World(floor + (c.water ? WaterBomb("") : Chained(""))));
    Frame();
    int n = 0;
    if (c.water) {
      for (VKBrick *l = Obj<VKBrick>(72); l; l = l->GetNext()) n++;
    } else {
      VKBrick *folder = nullptr;
      for (VKBrick *b = vkGame.GetRoot()->GetFirstChild(); b; b = b->GetNext())
        if (b->GetID() >= 10240 && b->GetFirstChild()) folder = b;
      ASSERT_NE(folder, nullptr);
      n = folder->GetNumChildren();
    }
    EXPECT_EQ(n, c.links) << c.water << c.ground;
  }
}

// A water bomb with a single link: the link stays where it lies and the
// bomb is held at exactly "lancsize" from it; pushed away, it is pulled
// back in the same frame.
TEST_F(AnchorChain, SingleLinkHoldsTheBombAtItsLength) {
  Play(World(WaterBomb("        prop JQVizibombAct.szemszam int 1\n        prop JQVizibombAct.lancsize real 2\n")));
  Frame();
  VKBrick *bomb = Obj<VKBrick>(70), *link = Obj<VKBrick>(72);
  ASSERT_EQ(link->GetNext(), nullptr);
  const VKVect rest = link->mtx.m_Value.t;
  for (VKVect push : {VKVect{0, 0, 0, 0}, VKVect{3, 1, 0, 0}, VKVect{0, 5, -4, 0}}) {
    bomb->mtx.m_Value.TransR(push);
    bomb->InvalidatePos(0);
    Frame();
    const VKVect l = link->mtx.m_Value.t, b = bomb->mtx.m_Value.t;
    EXPECT_NEAR(l.x, rest.x, 1e-4f);
    EXPECT_NEAR(l.y, rest.y, 1e-4f);
    EXPECT_NEAR(l.z, rest.z, 1e-4f);
    EXPECT_NEAR((b - l).GetLength(), 2.0f, 1e-4f);
  }
}

// A chain whose link names nothing refuses.
TEST_F(AnchorChain, MissingLinkRefuses) {
  Play(World("  child VKBrick 80\n    flags 0x12\n    act JXChain 81\n      flags 0x2\n    end\n  end\n"
             "  child VKBrick 69\n    flags 0x12\n    child VKBrick 70\n      flags 0x12\n"
             "      act JQVizibombAct 71\n        flags 0x2\n      end\n    end\n  end\n"));
  Run(2);
  EXPECT_EQ(Count("game: JXChain 81: \"lancszem\" names no brick: deactivated"), 1) << Lines();
  EXPECT_EQ(Count("game: JQVizibombAct 71: \"first\" names no brick: deactivated"), 1);
}

}  // namespace jqpumpbomb_test
}  // namespace
