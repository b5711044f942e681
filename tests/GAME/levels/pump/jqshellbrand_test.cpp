// The branding shell (the whole stamping: opened by its switch, inked by a
// paint ball, the player locked in with the start switch on and released
// stamped after the closing time; one stamp sphere however often and by
// however many shells; the sign plate's turn and shake; the player alone
// never closing an un-inked shell; the shell command under its mask; the
// re-entry grace) and the paint ball's life.
#include "GAME/levels/pump/jqshellbrand.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "GAME/core/creaturekit.h"
#include "GAME/core/gamestate.h"
#include "GAME/core/switcher.h"
#include "GAME/core/tropical.h"
#include "GAME/core/trutil.h"
#include "GAME/fx/qvbubble.h"
#include "GAME/gametest.h"
#include "GAME/player/camera.h"
#include "GAME/player/ctrl.h"
#include "GAME/player/player.h"
#include "GAME/tracelines.h"
#include "PS2/ps2timer.h"
#include "support/acts/standinplayer.h"
#include "VK/vkgame.h"
#include "VK/vkmat.h"
#include "VK/vkprim.h"
#include "VK/vkres.h"
#include "platform/ee/clock.h"
#include "support/testutil.h"

namespace {
namespace jqshellbrand_test {

namespace {

std::string I(int v) { return std::to_string(v); }

const char kResources[] =
    "texture grey solid size 8 8 color 0.5 0.5 0.5\ntexture even solid size 8 8 color 1 0 0\n"
    "texture odd solid size 8 8 color 0 0 1\n"
    "material skin1 texture grey\nmaterial skin2 texture grey\n"
    "soundbank shell\n  sound s synth ping seconds 0.05\nend\nsfx open shell s\nsfx close shell s\nsfx sign shell s\n";

// A sound child `id` playing the sound `name`, heard anywhere.
std::string Sound(int id, const std::string &name) {
  return "    child VKSound " + I(id) + "\n      flags 0x12\n      prop VKSound.m_SfxID resource GSFX \"" + name +
         "\" \"\"\n      prop VKSound.m_Range real 1000\n    end\n";
}

// A switch `id` (act id + 1) of mask m among the shell's children.
std::string Switch(int id, int mask) {
  return "    child TRActor " + I(id) + "\n      flags 0x12\n      act JQSwitcherAct " + I(id + 1) +
         "\n        flags 0x2\n        prop JQSwitcherAct.m_mask int " + I(mask) + "\n      end\n    end\n";
}

// A paint ball `id` (a moving model sensed in `group`, 0x10 by default) at
// x 0 0.
std::string Ball(int id, float x, int group = 0x10) {
  return "  child VKMovingModel " + I(id) + "\n    flags 0x12\n    prop VKBrick.mtx at " + std::to_string(x) +
         " 0 0\n    prim VKPrimSphere\n      prop VKPrim.m_SensorGroup int " + I(group) +
         "\n      prop VKPrimSphere.r real 1\n    end\n  end\n";
}

// The game state 5 (first dialogue 2, `flags`) with the dialogue stand-in
// 7; the camera 2 under the player camera's act 3 (kept off); the player
// 10 far away; the shell 20 (act 21, `props` beyond the shared lines) with
// its lid 22, switches 23 (shell), 25 (sign), 27 (start) and its sign plate
// 29, its sounds 34 (opening), 35 (closing) and 36 (sign) and its bubbles
// 37 (emitting a long time once started), at `at`; the lamp 31 on brick 30,
// off, whose switching on leaves mark 32 and switching off mark 33; the
// paint balls 40..42 far away.
std::string Shell(int flags, const std::string &more = "", const std::string &props = "",
                  const std::string &at = "0 0 0") {
  return std::string(kResources) + "world VKWorld 1\n  flags 0x12\n" +
         "  child JQGameState 5\n    flags 0x12\n    prop JQGameState.m_firstdialact int 2\n"
         "    prop JQGameState.m_flags int " + I(flags) + "\n  end\n"
         "  child VKBrick 6\n    flags 0x12\n    act TRTestDialog 7\n      flags 0x2\n    end\n  end\n"
         "  child VKBrick 4\n    flags 0x12\n    act TRDaroderCamera 3\n      flags 0x0\n    end\n"
         "    child VKCamera 2\n      flags 0x32\n      prop VKBrick.mtx at 0 0 -40\n    end\n  end\n"
         "  child TRActor 10\n    flags 0x12\n    prop VKBrick.mtx at 50 0 0\n"
         "    prim VKPrimSphere\n      prop VKPrim.m_SensorGroup int 0x10\n      prop VKPrimSphere.r real 1\n    end\n"
         "    act VKTestStandIn 11\n      flags 0x2\n    end\n  end\n"
         "  child TRActor 20\n    flags 0x12\n    prop VKBrick.mtx at " + at + "\n"
         "    prim VKPrimSphere\n      prop VKPrim.m_SensorGroup int 0\n      prop VKPrimSphere.r real 3\n    end\n"
         "    act JQBrandingShellAct 21\n      flags 0x2\n"
         "      prop JQBrandingShellAct.m_txtid1 resource GTEX \"even\" \"\"\n"
         "      prop JQBrandingShellAct.m_txtid2 resource GTEX \"odd\" \"\"\n"
         "      prop JQBrandingShellAct.m_matid1 resource GMAT \"skin1\" \"\"\n"
         "      prop JQBrandingShellAct.m_matid2 resource GMAT \"skin2\" \"\"\n"
         "      prop JQBrandingShellAct.m_sign id 29\n      prop JQBrandingShellAct.m_lightid id 31\n" +
         props + "    end\n    child VKModel 22\n      flags 0x12\n    end\n" +
         Switch(23, 1) + Switch(25, 2) + Switch(27, 4) +
         "    child VKBrick 29\n      flags 0x12\n    end\n" + Sound(34, "open") + Sound(35, "close") +
         Sound(36, "sign") + "    child QVBubble2000 37\n      flags 0x12\n      prop QVBubble2000.m_duration int 100000\n"
         "    end\n  end\n"
         "  child VKBrick 30\n    flags 0x12\n    act VKAct 31\n      flags 0x0\n      prop VKAct.m_OnActivate id 32\n"
         "      prop VKAct.m_OnDeactivate id 33\n    end\n    act TRTestMark 32\n    end\n"
         "    act TRTestMark 33\n    end\n  end\n" +
         Ball(40, -50) + Ball(41, -60) + Ball(42, -70) + more + "end\n";
}

class BrandingShell : public TraceLinesGame {
 protected:
  VoiceNameLog voices;
  VKSoundSystem *saved = nullptr;
  void SetUp() override {
    TraceLinesGame::SetUp();
    saved = vkSoundSystem;
    vkSoundSystem = &voices;
  }
  void TearDown() override {
    vkSoundSystem = saved;
    TraceLinesGame::TearDown();
  }
  // The sounds played since the last call, by name.
  std::string Sounds() {
    std::string out;
    for (const std::string &l : voices.Take())
      if (l.rfind("play ", 0) == 0) out += l.substr(5, l.find(' ', 5) - 5) + " ";
    return out;
  }
  JQBrandingShellAct *S() { return Obj<JQBrandingShellAct>(21); }
  int State() { return (int)static_cast<JQBrandingShellActProps *>(S()->GetProps())->m_state; }
  void Press(int sw) { Obj<JQSwitcherAct>(sw + 1)->Switch(); }
  void Place(int id, float x, float y = 0, float z = 0) {
    VKVect &t = Obj<VKBrick>(id)->mtx.m_Value.t;
    t.x = x;
    t.y = y;
    t.z = z;
    Obj<VKBrick>(id)->InvalidatePos(0);
  }
  // A frame a thirtieth of a second after the last: the game clock moves.
  void Tick() {
    plat::advance(plat::kNanosPerSecond / 30);
    Frame();
  }
  // A frame at the game clock's millisecond ms (brought there in small
  // steps: its counter runs 576.331 to the millisecond).
  void FrameAt(int32_t ms) {
    while ((int64_t)VKTimer::GetTime() - vkGame.m_StartTime < (int64_t)ms) plat::advance(50000);
    Frame();
    ASSERT_EQ(vkGame.m_Time, ms);
  }
  float PlateAngle() {
    const VKMatrix &m = Obj<VKBrick>(29)->mtx.m_Value;
    return std::atan2(m.vx.y, m.vx.x);
  }
  int Bubbles() { return Obj<QVBubble2000>(37)->m_substate; }
  // Frames until the shell's state is s (at most n); the frames run.
  int Until(int s, int n = 400) {
    for (int i = 1; i <= n; i++) {
      Tick();
      if (State() == s) return i;
    }
    return -1;
  }
  // The player's stamp spheres: own primitives of radius 1.5.
  int Spheres() {
    int n = 0;
    for (VKPrim *p = trZuvo->GetFirstClonePrim(); p; p = p->GetNext())
      if (p->IsDerivedFrom(VKPrimSphereFactoryInstance.m_nType) && (float)static_cast<VKPrimSphere *>(p)->r == 1.5f)
        n++;
    return n;
  }
  VKTexture *SkinTexture(int which) {
    auto *t = static_cast<JQBrandingShellActProps *>(S()->GetProps());
    VKMaterial *m = VKMaterialOf(vkCache->GetRes((which == 1 ? t->m_matid1 : t->m_matid2).GetID()));
    return m ? m->GetTexture(0) : nullptr;
  }
  bool LampOn() { return Obj<VKAct>(31)->IsOnFlag(VKF_ACTIVE) != 0; }
  // One stamping from an open, un-inked shell: the ball in (inked, lamp
  // on), reopened, the start switch on and the player in: locked (the
  // camera pulled out to "m_camdist" 300 without its first avoidance bit
  // for as long as the player is shut in), the lamp off as the shell shuts
  // on the player, freed after the closing time with the stamp. Returns the
  // frames from the shut to the release.
  int Stamp(int ball) {
    auto *cam = Obj<TRDaroderCamera>(3);
    const float dist = cam->m_Distance;
    const int32_t avoid = cam->m_AvoidCamera;
    Place(ball, 0);
    EXPECT_EQ(Until(4, 3), 1) << "a thing inside closes the open shell";
    EXPECT_FALSE(LampOn());
    EXPECT_GT(Until(5), 0);
    EXPECT_EQ(S()->m_paint, 1);
    EXPECT_TRUE(LampOn()) << "inked in the frame the shell shuts";
    Tick();
    EXPECT_EQ(Obj<VKBrick>(ball), nullptr) << "the ball is consumed";
    EXPECT_GT(Until(2, 800), 0);
    EXPECT_TRUE(LampOn());
    Place(10, 0);
    for (int i = 0; i < 3; i++) Tick();
    EXPECT_EQ(State(), 2) << "the player alone does not close it";
    Press(27);
    EXPECT_EQ(Until(4, 3), 1);
    EXPECT_EQ(S()->m_camctrl, 0);
    EXPECT_FLOAT_EQ(cam->m_Distance, dist);
    Tick();  // the lock comes in the closing frames
    EXPECT_EQ(S()->m_camctrl, 1);
    EXPECT_FLOAT_EQ(cam->m_Distance, 300.0f);
    EXPECT_EQ((int32_t)cam->m_AvoidCamera, avoid & ~1);
    EXPECT_TRUE(LampOn()) << "still closing";
    const int32_t shut0 = vkGame.m_Time;
    EXPECT_GT(Until(5), 0);
    EXPECT_FALSE(LampOn()) << "off in the frame the shell shuts on the player";
    EXPECT_FLOAT_EQ(cam->m_Distance, 300.0f);
    EXPECT_EQ((int32_t)cam->m_AvoidCamera, avoid & ~1);
    const int32_t shut = vkGame.m_Time;
    int frames = Until(1, 800);
    EXPECT_GE(vkGame.m_Time - shut, 600);
    EXPECT_LT(vkGame.m_Time - shut, 640);
    EXPECT_GT(shut, shut0);
    EXPECT_FLOAT_EQ(cam->m_Distance, dist);
    EXPECT_EQ((int32_t)cam->m_AvoidCamera, avoid);
    EXPECT_FALSE(LampOn());
    Place(10, 50);
    Press(27);  // off again, for a fresh press next time
    EXPECT_GT(Until(2), 0);
    return frames;
  }
};

}  // namespace

TEST_F(Game, BrandingShellRegistersItsPropertiesInOrder) {
  struct Want {
    VKActFactory *f;
    std::vector<std::string> names, kinds;
    bool instance;
  } wants[] = {
      {&JQBrandingShellActFactoryInstance,
       {"m_shellmask", "m_closetime", "m_opendeg", "m_camdist", "m_txtid1", "m_txtid2", "m_matid1", "m_matid2",
        "m_sign", "m_signmask", "m_startmask", "m_lightid"},
       {"VKPropInt", "VKPropInt", "VKPropReal", "VKPropAngle", "VKPropResource", "VKPropResource",
        "VKPropResource", "VKPropResource", "VKPropID", "VKPropInt", "VKPropInt", "VKPropID"},
       false},
      {&JQPaintBallFactoryInstance, {"m_maxtime", "m_mysw"}, {"VKPropInt", "VKPropID"}, true},
  };
  for (const Want &w : wants) {
    std::vector<VKPropInfo *> order = PropsOf(w.f);
    ASSERT_EQ(order.size(), w.names.size()) << w.f->GetClassName();
    for (size_t i = 0; i < order.size(); i++) {
      EXPECT_EQ(order[i]->m_szName, w.names[i]);
      EXPECT_EQ(order[i]->m_pPropClass->GetClassName(), w.kinds[i]) << w.names[i];
      EXPECT_EQ(order[i]->m_Inst != nullptr, w.instance) << w.names[i];
    }
  }
  JQBrandingShellActProps t;
  EXPECT_EQ((int)t.m_shellmask, 1);
  EXPECT_EQ((int)t.m_closetime, 600);
  EXPECT_FLOAT_EQ(t.m_opendeg, 1.3089969f);
  EXPECT_FLOAT_EQ(t.m_camdist, 300.0f);
  EXPECT_EQ((int)t.m_signmask, 2);
  EXPECT_EQ((int)t.m_startmask, 4);
  EXPECT_STREQ(t.m_matid1.GetFactory()->GetClassName(), "MYPropResource");
  EXPECT_EQ((int)t.m_sign, 0);
  EXPECT_EQ((int)t.m_lightid, 0);
  EXPECT_EQ((int)t.m_state, 0);
  JQPaintBallProps b;
  EXPECT_EQ((int)b.m_maxtime, 600);
  EXPECT_EQ((int)b.m_mysw, 0);
  JQPaintBall ball;
  EXPECT_EQ((int)ball.m_maxtime, 600);
  EXPECT_EQ((int)ball.m_mysw, 0);
}

// The whole stamping, twice, then again by a re-created shell: the lamp
// lights when inked and goes out when the player is shut in; the player is
// locked ('CTL0', 'STOP', the camera pulled out to 300 without its first
// avoidance bit) and freed ('CTL1', the camera as it was) at the reopening,
// the closing time later; the skins show the even sign's texture, the stamp
// flags say 1, one sphere of attack groups 0x400 on the player, the level's
// dialogue 3 (actor 5). Later stampings reuse the sphere.
TEST_F(BrandingShell, StampsThePlayerWithOneSphere) {
  Play(Shell(0));
  Frame();
  auto *cam = Obj<TRDaroderCamera>(3);
  ASSERT_NE(cam, nullptr);
  cam->m_Distance = 6.5f;
  cam->m_AvoidCamera = 5;
  EXPECT_EQ(State(), 0);
  Press(23);
  EXPECT_EQ(Until(1, 2), 1);
  EXPECT_GT(Until(2), 50);
  EXPECT_NEAR(S()->m_rot, 1.3089969f, 1e-6f);
  EXPECT_NEAR(fabsf(Obj<VKBrick>(22)->mtx.m_Value.vy.z), sinf(1.3089969f), 1e-3f);
  EXPECT_GT(Stamp(40), 0);
  const std::string l = Lines();
  EXPECT_EQ(Count("mark 32"), 1) << l;
  EXPECT_EQ(Count("mark 33"), 1) << l;
  EXPECT_EQ(Count("JQBrandingShellAct 21 inked"), 1);
  EXPECT_EQ(Count("JQBrandingShellAct 21 locks the player"), 1);
  EXPECT_EQ(Count("player message 'CTL0'"), 1);
  EXPECT_EQ(Count("player message 'STOP'"), 1);
  EXPECT_EQ(Count("player message 'CTL1'"), 1);
  EXPECT_LT(l.find("player message 'CTL0'"), l.find("player message 'STOP'"));
  EXPECT_EQ(Count("JQBrandingShellAct 21 stamps the player 0"), 1);
  EXPECT_EQ(Count("dialog: start actor 5"), 1) << l;
  EXPECT_FLOAT_EQ(cam->m_Distance, 6.5f);
  EXPECT_EQ((int32_t)cam->m_AvoidCamera, 5);
  EXPECT_EQ(trZuvoAct->m_stampflags, 1);
  EXPECT_EQ(Spheres(), 1);
  EXPECT_EQ(SkinTexture(1), SkinTexture(2));
  ASSERT_NE(SkinTexture(1), nullptr);
  EXPECT_STREQ(SkinTexture(1)->GetName(), "even");
  EXPECT_EQ(S()->m_paint, 0);
  VKPrim *sphere = trZuvo->GetFirstClonePrim();
  while (sphere && (float)static_cast<VKPrimSphere *>(sphere)->r != 1.5f) sphere = sphere->GetNext();
  ASSERT_NE(sphere, nullptr);
  EXPECT_EQ((int32_t)sphere->m_AttackGroup, 0x400);
  EXPECT_EQ((int32_t)sphere->m_SensorGroup, 0);
  // Again, and by a shell act made anew (shut at its activation, opened by
  // a fresh press of its switch): still one sphere.
  EXPECT_GT(Stamp(41), 0);
  EXPECT_EQ(Spheres(), 1);
  S()->Deactivate(0);
  S()->Activate(0);
  Frame();
  EXPECT_EQ(State(), 0);
  Press(23);
  Frame();
  Press(23);
  EXPECT_GT(Until(2), 0);
  EXPECT_GT(Stamp(42), 0);
  EXPECT_EQ(Spheres(), 1);
  EXPECT_EQ(Count("JQBrandingShellAct 21 stamps the player 0"), 3);
}

// The sign turned once (odd): the skins show the odd texture, the stamp
// flags say 2, the sphere (centred on the player, damage 1) attacks in
// groups 0x1800 and the level's dialogue 4 starts (actor 6); turned twice
// (even again): 0x400, flags 1 and dialogue 3 (actor 5). A second stamping
// of the other parity changes the same sphere and the player's groups.
TEST_F(BrandingShell, OddSignStampsTheOtherMark) {
  struct Case {
    int turns;
    int32_t groups, flags;
    const char *texture, *actor;
  } cases[] = {{1, 0x1800, 2, "odd", "6"}, {2, 0x400, 1, "even", "5"}, {3, 0x1800, 2, "odd", "6"}};
  auto turn = [this] {
    Press(25);  // on: a turn
    Tick();
    Press(25);  // off again
    Tick();
  };
  auto sphere = [this]() -> VKPrimSphere * {
    VKPrim *p = trZuvo->GetFirstClonePrim();
    while (p && (float)static_cast<VKPrimSphere *>(p)->r != 1.5f) p = p->GetNext();
    return static_cast<VKPrimSphere *>(p);
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.turns);
    PlayNext(Shell(0x100000));
    Frame();
    for (int k = 0; k < c.turns; k++) turn();
    ASSERT_EQ(S()->m_signselected, c.turns & 3);
    Press(23);
    EXPECT_GT(Until(2), 0);
    Lines();
    trace.clear();
    EXPECT_GT(Stamp(40), 0);
    EXPECT_EQ(Count("JQBrandingShellAct 21 stamps the player " + std::to_string(c.turns)), 1) << Lines();
    EXPECT_EQ(Count(std::string("dialog: start actor ") + c.actor), 1) << Lines();
    EXPECT_EQ(Count("dialog: start"), 1);
    EXPECT_EQ(trZuvoAct->m_stampflags, c.flags);
    ASSERT_NE(SkinTexture(2), nullptr);
    EXPECT_STREQ(SkinTexture(2)->GetName(), c.texture);
    VKPrimSphere *s = sphere();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ((int32_t)s->m_AttackGroup, c.groups);
    const VKVect centre = s->c;
    EXPECT_EQ(centre.x, 0.0f);
    EXPECT_EQ(centre.y, 0.0f);
    EXPECT_EQ(centre.z, 0.0f);
    EXPECT_EQ((float)s->damage, 1.0f);
    EXPECT_EQ((int32_t)trZuvo->m_PrimAttacks, c.groups);
    if (c.turns == 1) {
      // The sign turned on to even, a second stamping.
      turn();
      EXPECT_GT(Stamp(41), 0);
      EXPECT_EQ(sphere(), s);
      EXPECT_EQ((int32_t)s->m_AttackGroup, 0x400);
      EXPECT_EQ((int32_t)trZuvo->m_PrimAttacks, 0x400);
      EXPECT_EQ(trZuvoAct->m_stampflags, 1);
    }
  }
}

// The shell switch while the lid moves: a fresh press while it opens
// (state 1) closes it (3), one while it closes opens it again (1); shut, it
// rests (0); open (2), a press closes it (3).
TEST_F(BrandingShell, SwitchWhileTheLidMoves) {
  Play(Shell(0));
  Frame();
  Press(23);  // on: opening
  EXPECT_EQ(Until(1, 2), 1);
  Press(23);  // off: no fresh press
  Tick();
  EXPECT_EQ(State(), 1);
  Press(23);  // on again while opening
  Tick();
  EXPECT_EQ(State(), 3);
  Press(23);
  Tick();
  Press(23);  // while closing
  Tick();
  EXPECT_EQ(State(), 1);
  Press(23);
  Tick();
  Press(23);
  Tick();
  ASSERT_EQ(State(), 3);
  EXPECT_GT(Until(0), 0);  // shut
  Press(23);  // off
  Tick();
  Press(23);  // on: opening
  Tick();
  EXPECT_EQ(State(), 1);
  EXPECT_GT(Until(2), 0);  // open
  Press(23);
  Tick();
  Press(23);
  Tick();
  EXPECT_EQ(State(), 3);
}

// The shell command is the fresh switch bits under "m_shellmask" as they
// are: 1 opens a shut shell and closes an open one, 2 closes an open shell
// on whatever is inside, any other value does nothing. With the mask 3 (the
// sign switch moved to bit 16) the shell switch (bit 1) works as at the
// default mask; the switch of bit 2 closes the open shell on nothing and
// leaves a shut one shut; both at once do nothing.
TEST_F(BrandingShell, ShellCommandIsTheFreshBitsUnderTheMask) {
  struct Case {
    int mask;
    bool open;  // pressed with the shell open (else shut)
    std::vector<int> press;
    int want;
  } cases[] = {
      {1, false, {23}, 1}, {1, true, {23}, 3},      {3, false, {23}, 1},     {3, true, {23}, 3},
      {3, false, {25}, 0}, {3, true, {25}, 4},      {3, false, {23, 25}, 0}, {3, true, {23, 25}, 2},
      {2, false, {25}, 0}, {2, true, {25}, 4},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::to_string(c.mask) + (c.open ? " open" : " shut") + " presses " + std::to_string(c.press.size()));
    const std::string props = "      prop JQBrandingShellAct.m_shellmask int " + std::to_string(c.mask) +
                              "\n      prop JQBrandingShellAct.m_signmask int 16\n";
    PlayNext(Shell(0, "", props));
    Frame();
    if (c.open) {
      // Opened by a plain command 1 (a switch of the mask's own bit 1 or,
      // for the mask 2, by hand), then every switch off again.
      if (c.mask & 1) {
        Press(23);
        Tick();
        Press(23);
      } else {
        static_cast<JQBrandingShellActProps *>(S()->GetProps())->m_state = 1;
      }
      ASSERT_GT(Until(2), 0);
      Tick();
    }
    ASSERT_EQ(State(), c.open ? 2 : 0);
    for (int sw : c.press) Press(sw);
    Tick();
    EXPECT_EQ(State(), c.want);
  }
}

// Re-entry grace: a thing that stays inside keeps renewing a mark 2.4 s
// ahead of the clock; one that leaves and comes back while the clock has
// not passed the mark (2400 ms after its last frame inside) does not close
// the open shell, one that comes back later does. The first entry (no mark)
// always closes it.
TEST_F(BrandingShell, ReentryGraceOfTwoPointFourSeconds) {
  // A plain brick 45 sensed in group 0x10 (no creature, no moving model).
  const std::string thing = "  child VKBrick 45\n    flags 0x12\n    prop VKBrick.mtx at -90 0 0\n"
                            "    prim VKPrimSphere\n      prop VKPrim.m_SensorGroup int 0x10\n"
                            "      prop VKPrimSphere.r real 1\n    end\n  end\n";
  struct Case {
    int32_t away;  // ms from the last frame inside to the frame back in
    int want;
  } cases[] = {{2400, 2}, {2401, 4}, {1000, 2}, {5000, 4}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.away);
    PlayNext(Shell(0, thing));
    Frame();
    Press(23);
    ASSERT_GT(Until(2), 0);
    Press(23);
    Place(45, 0);
    EXPECT_EQ(Until(4, 2), 1) << "the first entry closes";
    ASSERT_GT(Until(5), 0);
    EXPECT_NE(Obj<VKBrick>(45), nullptr) << "a brick that does not move is left alone";
    ASSERT_GT(Until(2, 800), 0) << "reopened with the thing still inside";
    for (int i = 0; i < 5; i++) Tick();
    ASSERT_EQ(State(), 2);
    const int32_t last = vkGame.m_Time;
    EXPECT_EQ(S()->m_wasinside, last + 2400);
    Place(45, -90);
    Tick();
    EXPECT_EQ(S()->m_wasinside, last + 2400) << "no renewal while outside";
    Place(45, 0);
    FrameAt(last + c.away);
    EXPECT_EQ(State(), c.want);
    if (c.want == 2) {
      EXPECT_EQ(S()->m_wasinside, vkGame.m_Time + 2400);
    }
  }
}

// The sounds: the opening one (34) as the lid starts to open, from shut,
// from closing or from shut-in; the closing one (35) as it starts to
// close, empty or on something; the sign's (36) at a sign switch. The
// bubbles, stopped at the activation, start in the frame the lid leaves 0
// and stop in the next, once it is open more than 3 degrees; a lid
// reopened short of shut leaves them stopped.
TEST_F(BrandingShell, SoundsAndBubblesFollowTheLid) {
  Play(Shell(0x100000));
  Frame();
  EXPECT_EQ(Bubbles(), -1);
  EXPECT_EQ(Sounds(), "");
  Press(23);
  Tick();
  EXPECT_EQ(State(), 1);
  EXPECT_EQ(Sounds(), "open ");
  EXPECT_EQ(Bubbles(), -1);
  Tick();  // the lid leaves 0
  EXPECT_EQ(Bubbles(), 0);
  Tick();
  EXPECT_GT(S()->m_rot, 0.0523599f);
  EXPECT_EQ(Bubbles(), -1);
  Press(23);
  Tick();
  Press(23);  // while opening: closing
  Tick();
  EXPECT_EQ(State(), 3);
  EXPECT_EQ(Sounds(), "close ");
  // Nearly shut, opened again: no bubbles.
  for (int i = 0; i < 200 && S()->m_rot > 0.02f; i++) Tick();
  ASSERT_EQ(State(), 3);
  ASSERT_GT(S()->m_rot, 0.0f);
  Press(23);
  Tick();
  Press(23);
  Tick();
  EXPECT_EQ(State(), 1);
  EXPECT_EQ(Sounds(), "open ");
  EXPECT_EQ(Bubbles(), -1);
  Tick();  // the lid moves on from short of shut
  EXPECT_EQ(Bubbles(), -1);
  ASSERT_GT(Until(2), 0);
  EXPECT_EQ(Sounds(), "");
  Press(25);
  Tick();
  EXPECT_EQ(Sounds(), "sign ");
  Press(23);
  Tick();
  Press(23);  // open: closing
  Tick();
  EXPECT_EQ(Sounds(), "close ");
  ASSERT_GT(Until(0), 0);
  EXPECT_EQ(S()->m_rot, 0.0f);
  Press(23);
  Tick();
  Press(23);  // shut: opening, the bubbles again
  Tick();
  EXPECT_EQ(Sounds(), "open ");
  Tick();
  EXPECT_EQ(Bubbles(), 0);
  ASSERT_GT(Until(2), 0);
  Place(40, 0);
  Tick();
  EXPECT_EQ(State(), 4);
  EXPECT_EQ(Sounds(), "close ");
  ASSERT_GT(Until(5), 0);
  ASSERT_GT(Until(1, 800), 0);
  EXPECT_EQ(Sounds(), "open ");
}

// The bubbles stop once the lid is open more than 3 degrees: a lid opening
// to 50 degrees is at 3.125 after its first step and stops them in the
// next frame; one opening to 47 degrees is at 2.94 then, keeps them going
// that frame and stops them in the one after.
TEST_F(BrandingShell, BubblesStopBeyondThreeDegrees) {
  struct Case {
    float deg;
    int on;  // frames the bubbles emit after the lid leaves 0
  } cases[] = {{50, 1}, {47, 2}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.deg);
    PlayNext(Shell(0, "", "      prop JQBrandingShellAct.m_opendeg real " + std::to_string(c.deg * VK_PI / 180.0f) + "\n"));
    Frame();
    Press(23);
    Tick();
    ASSERT_EQ(State(), 1);
    for (int f = 1; f <= c.on; f++) {
      Tick();
      EXPECT_EQ(Bubbles(), 0) << f;
    }
    Tick();
    EXPECT_EQ(Bubbles(), -1);
  }
}

// The lid opens to "m_opendeg" a sixteenth of the rest a frame, snapping
// within a tenth of a degree, and closes back to 0 the same way; the sign
// plate turns a quarter a sixteenth a frame, snapping within 0.2 degrees.
// The frames and the first steps, against those numbers.
TEST_F(BrandingShell, LidAndSignMoveASixteenthAFrame) {
  auto frames = [](float from, float to, float snap, float *first) {
    float v = from;
    int n = 1;
    AIMER(to, v, 16, snap);
    *first = v;
    while (AIMER(to, v, 16, snap) != 0.0f) n++;
    return n + 1;
  };
  Play(Shell(0x100000));
  Frame();
  float first = 0;
  const int opening = frames(0, 1.3089969f, 0.0017453f, &first);
  Press(23);
  Tick();  // shut to opening: the lid does not move yet
  EXPECT_EQ(S()->m_rot, 0.0f);
  Tick();
  EXPECT_FLOAT_EQ(S()->m_rot, first);
  EXPECT_EQ(Until(2), opening - 1);
  EXPECT_EQ(S()->m_rot, 1.3089969f);
  EXPECT_NEAR(std::fabs(Obj<VKBrick>(22)->mtx.m_Value.vy.z), std::sin(1.3089969f), 1e-3f);
  const int closing = frames(1.3089969f, 0, 0.0017453f, &first);
  Press(23);
  Tick();
  Press(23);
  Tick();  // open to closing
  EXPECT_EQ(S()->m_rot, 1.3089969f);
  Tick();
  EXPECT_FLOAT_EQ(S()->m_rot, first);
  EXPECT_EQ(Until(0), closing - 1);
  EXPECT_EQ(S()->m_rot, 0.0f);
  EXPECT_NEAR(Obj<VKBrick>(22)->mtx.m_Value.vy.y, 1.0f, 1e-6f);
  const int turning = frames(0, -VK_PI / 2.0f, 0.0034907f, &first);
  Press(25);
  Tick();  // the press and the first step in one frame
  EXPECT_FLOAT_EQ(S()->m_signang, first);
  EXPECT_NEAR(std::fabs(PlateAngle()), std::fabs(first), 1e-3f);
  int n = 1;
  while (S()->m_signang != S()->m_needang && n < 500) {
    Tick();
    n++;
  }
  EXPECT_EQ(n, turning);
  EXPECT_NEAR(std::fabs(PlateAngle()), VK_PI / 2.0f, 1e-3f);
}

// Without the sign-turn flag the plate shakes for 30 frames, each frame a
// fresh turn from its rest of at most 0.075 radians either way (a random
// share of 0.15), written into its template; then it rests as it was.
TEST_F(BrandingShell, SignShakesWithinItsRange) {
  Play(Shell(0));
  Frame();
  Press(25);
  float lo = 0, hi = 0;
  for (int f = 1; f <= 30; f++) {
    Tick();
    const float a = PlateAngle();
    EXPECT_LE(std::fabs(a), 0.0751f) << f;
    lo = std::min(lo, a);
    hi = std::max(hi, a);
    EXPECT_EQ(Obj<VKBrick>(29)->GetProps()->mtx.m_Value.vx.y, Obj<VKBrick>(29)->mtx.m_Value.vx.y);
  }
  EXPECT_LT(lo, -0.01f);
  EXPECT_GT(hi, 0.01f);
  EXPECT_EQ(S()->m_signzizz, 0);
  const float rest = PlateAngle();
  for (int f = 0; f < 5; f++) Tick();
  EXPECT_EQ(PlateAngle(), rest);
  EXPECT_EQ(S()->m_signselected, 0);
}

// The inside box is the first primitive's box (a sphere of radius 3) moved
// to the shell's place, (100, 40, -30): a ball there, or 2 off it inside
// the box, closes the open shell; one at the origin, or off the place along
// one axis by 100, 40 or 30, does not; nor does a brick at the place sensed
// only in group 1.
TEST_F(BrandingShell, InsideBoxStandsWhereTheShellIs) {
  struct Case {
    int ball;
    float x, y, z;
    int want;
  } cases[] = {
      {40, 100, 40, -30, 4}, {40, 0, 0, 0, 2},   {40, 100, 0, -30, 2},
      {40, 100, 40, 0, 2},   {40, 100, 0, 0, 2}, {43, 100, 40, -30, 2},
      {40, 0, 40, -30, 2},   {40, 102, 40, -30, 4},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::to_string(c.ball) + " at " + std::to_string(c.x) + " " + std::to_string(c.y) + " " +
                 std::to_string(c.z));
    PlayNext(Shell(0, Ball(43, -80, 0x1), "", "100 40 -30"));
    Frame();
    Press(23);
    ASSERT_GT(Until(2), 0);
    Place(c.ball, c.x, c.y, c.z);
    Tick();
    EXPECT_EQ(State(), c.want);
  }
}

// Closing on a thing, the lid runs back to 0 a sixteenth of the rest a
// frame (snapping within a tenth of a degree), the frames as many as the
// steps, and the shell is shut (state 5) with the lid at exactly 0.
TEST_F(BrandingShell, ClosingOnAThingShutsTheLidASixteenthAFrame) {
  float v = 1.3089969f;
  int steps = 1;
  while (AIMER(0.0f, v, 16, 0.0017453f) != 0.0f) steps++;
  Play(Shell(0));
  Frame();
  Press(23);
  ASSERT_GT(Until(2), 0);
  Place(40, 0);
  EXPECT_EQ(Until(4, 1), 1);
  EXPECT_EQ(S()->m_rot, 1.3089969f);
  EXPECT_EQ(Until(5), steps);
  EXPECT_EQ(S()->m_rot, 0.0f);
  EXPECT_NEAR(Obj<VKBrick>(22)->mtx.m_Value.vy.y, 1.0f, 1e-6f);
}

// A shell activated again puts its sign plate back to no turn: the plate
// turned a quarter, its switch off again, the shell act made anew leaves
// the plate at 0 with nothing to turn and the selection at 0; the next
// press turns it a quarter again.
TEST_F(BrandingShell, ActivationPutsTheSignBack) {
  Play(Shell(0x100000));
  Frame();
  Press(25);
  Tick();
  for (int i = 0; i < 200 && S()->m_signang != S()->m_needang; i++) Tick();
  ASSERT_NEAR(std::fabs(PlateAngle()), VK_PI / 2.0f, 1e-3f);
  Press(25);
  Tick();
  S()->Deactivate(0);
  S()->Activate(0);
  EXPECT_EQ(S()->m_needang, 0.0f);
  EXPECT_EQ(S()->m_signang, 0.0f);
  EXPECT_EQ(S()->m_signselected, 0);
  EXPECT_NEAR(PlateAngle(), 0.0f, 1e-6f);
  EXPECT_NEAR(Obj<VKBrick>(29)->mtx.m_Value.vx.x, 1.0f, 1e-6f);
  Tick();
  EXPECT_NEAR(PlateAngle(), 0.0f, 1e-6f);
  Press(25);
  Tick();
  for (int i = 0; i < 200 && S()->m_signang != S()->m_needang; i++) Tick();
  EXPECT_FLOAT_EQ(S()->m_signang, -VK_PI / 2.0f);
  EXPECT_EQ(S()->m_signselected, 1);
}

// With "m_matid2" naming no material the first skin still takes the sign,
// the player is released as ever, but no stamp flags, no sphere and no
// dialogue follow.
TEST_F(BrandingShell, WithoutTheSecondMaterialOnlyTheFirstSkinChanges) {
  Play(Shell(0, "", "      prop JQBrandingShellAct.m_matid2 resource GTEX \"odd\" \"\"\n"));
  Frame();
  Press(23);
  ASSERT_GT(Until(2), 0);
  EXPECT_GT(Stamp(40), 0);
  EXPECT_EQ(Count("player message 'CTL1'"), 1);
  ASSERT_NE(SkinTexture(1), nullptr);
  EXPECT_STREQ(SkinTexture(1)->GetName(), "even");
  EXPECT_EQ(trZuvoAct->m_stampflags, 0);
  EXPECT_EQ(Spheres(), 0);
  EXPECT_EQ(Count("dialog: start"), 0);
  EXPECT_EQ(Count("stamps the player"), 0);
  EXPECT_EQ(S()->m_paint, 0);
}

// The lamp and the lock at their edges: an inked shell that shuts on a
// brick that does not move keeps its lamp on; one that shuts on such a
// brick with the player inside puts the lamp out but locks nobody unless
// the start switch (bit 4, whatever else is on) is on; a shut shell
// reopens in the very millisecond its closing time runs out.
TEST_F(BrandingShell, LampLockAndReopeningEdges) {
  const std::string thing = "  child VKBrick 45\n    flags 0x12\n    prop VKBrick.mtx at -90 0 0\n"
                            "    prim VKPrimSphere\n      prop VKPrim.m_SensorGroup int 0x10\n"
                            "      prop VKPrimSphere.r real 1\n    end\n  end\n";
  for (bool player : {false, true}) {
    SCOPED_TRACE(player);
    PlayNext(Shell(0, thing));
    Frame();
    Press(23);  // the shell switch stays on
    ASSERT_GT(Until(2), 0);
    Place(40, 0);
    ASSERT_GT(Until(5), 0);
    const int32_t shut = vkGame.m_Time;
    EXPECT_EQ(S()->m_time, shut + 600);
    ASSERT_TRUE(LampOn());
    FrameAt(shut + 599);
    EXPECT_EQ(State(), 5);
    FrameAt(shut + 600);
    EXPECT_EQ(State(), 1);
    ASSERT_GT(Until(2, 800), 0);
    if (player) Place(10, 0);
    Place(45, 0);
    ASSERT_GT(Until(5), 0);
    EXPECT_EQ(LampOn(), !player);
    EXPECT_EQ(S()->m_camctrl, 0);
    EXPECT_EQ(Count("locks the player"), 0);
    EXPECT_EQ(S()->m_paint, 1) << "still inked";
  }
}

// The player's control act switched off while the player is shut in (the
// player brick gone): the reopening still stamps the skins and starts the
// dialogue, keeps the sphere of the first stamping and leaves the player
// alone (no 'CTL1'); back, the player has its one sphere.
TEST_F(BrandingShell, ReopensWithoutThePlayer) {
  Play(Shell(0));
  Frame();
  Press(23);
  EXPECT_GT(Until(2), 0);
  EXPECT_GT(Stamp(40), 0);
  ASSERT_EQ(Spheres(), 1);
  Place(41, 0);
  EXPECT_EQ(Until(4, 3), 1);
  EXPECT_GT(Until(5), 0);
  Tick();
  EXPECT_GT(Until(2, 800), 0);
  Place(10, 0);
  Press(27);
  EXPECT_EQ(Until(4, 3), 1);
  EXPECT_GT(Until(5), 0);
  auto *player = Obj<VKTestStandIn>(11);
  player->Deactivate(1);
  ASSERT_EQ(trZuvo, nullptr);
  Lines();
  trace.clear();
  EXPECT_GT(Until(1, 800), 0);
  EXPECT_EQ(Count("JQBrandingShellAct 21 stamps the player 0"), 1) << Lines();
  EXPECT_EQ(Count("dialog: start actor 5"), 1);
  EXPECT_EQ(Count("'CTL1'"), 0);
  player->Activate(1);
  ASSERT_EQ(trZuvo, Obj<VKBrick>(10));
  EXPECT_EQ(Spheres(), 1);
}

// The sign switch: without game-state bit 0x100000 the plate shakes for 30
// frames and the selection stays; with it the plate turns a quarter turn
// (a sixteenth of the rest a frame) and the selection moves on; its pose
// goes into its template. The player alone never closes the un-inked
// shell.
TEST_F(BrandingShell, SignTurnsOrShakesAndThePlayerAloneStaysOut) {
  for (int flags : {0, 0x0fffff, 0x100000}) {
    SCOPED_TRACE(flags);
    PlayNext(Shell(flags));
    Frame();
    Press(25);
    Tick();
    EXPECT_EQ(S()->m_signselected, flags == 0x100000 ? 1 : 0);
    EXPECT_EQ(S()->m_signzizz, flags == 0x100000 ? 0 : 29);
    for (int i = 0; i < 120; i++) Tick();
    EXPECT_EQ(S()->m_signzizz, 0);
    const VKMatrix &m = Obj<VKBrick>(29)->mtx.m_Value;
    if (flags == 0x100000) {
      EXPECT_FLOAT_EQ(S()->m_signang, -VK_PI / 2.0f);
      EXPECT_NEAR(m.vx.x, 0.0f, 1e-3f);
      EXPECT_NEAR(fabsf(m.vx.y), 1.0f, 1e-3f);
    }
    const VKMatrix &tm = Obj<VKBrick>(29)->GetProps()->mtx.m_Value;
    EXPECT_EQ(tm.vx.x, m.vx.x);
    EXPECT_EQ(tm.vx.y, m.vx.y);
  }
  Press(23);
  EXPECT_GT(Until(2), 0);
  Place(10, 0);
  for (int i = 0; i < 10; i++) Tick();
  EXPECT_EQ(State(), 2);
}

// The paint ball keeps its switch act (51: switching it off leaves mark 54,
// on mark 55) off while it lives; in its "m_maxtime"-th frame it starts
// fading by a tenth a frame, is deleted when faded, and its act's end
// switches the act on again.
TEST_F(BrandingShell, PaintBallFadesAndGivesTheSwitchBack) {
  Play(std::string(kResources) +
       "world VKWorld 1\n  flags 0x12\n  child VKBrick 50\n    flags 0x12\n    act VKAct 51\n      flags 0x2\n"
       "      prop VKAct.m_OnDeactivate id 54\n      prop VKAct.m_OnActivate id 55\n    end\n"
       "    act TRTestMark 54\n    end\n    act TRTestMark 55\n    end\n"
       "  end\n  child VKModel 52\n    flags 0x12\n    act JQPaintBall 53\n      flags 0x2\n"
       "      prop JQPaintBall.m_maxtime int 5\n      prop JQPaintBall.m_mysw id 51\n    end\n  end\nend\n");
  Frame();
  EXPECT_EQ(Count("mark 54"), 1) << Lines();
  const int on = Count("mark 55");
  int gone = 0;
  float alpha = -1;
  for (int f = 2; f <= 30 && !gone; f++) {
    EXPECT_FALSE(Obj<VKAct>(51)->IsOnFlag(VKF_ACTIVE)) << f;
    Frame();
    if (f == 6) alpha = Obj<VKModel>(52)->m_ModelAlpha;
    if (!Obj<VKBrick>(52)) gone = f;
  }
  EXPECT_FLOAT_EQ(alpha, 0.9f) << "the first frame of the fade";
  EXPECT_GE(gone, 15);
  EXPECT_LE(gone, 16);
  EXPECT_EQ(Count("mark 55"), on + 1) << Lines();
  EXPECT_TRUE(Obj<VKAct>(51)->IsOnFlag(VKF_ACTIVE));
}

}  // namespace jqshellbrand_test
}  // namespace
