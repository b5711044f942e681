// The crystal-core stage: hole lists and their intersection, the shell's
// panels ('ROCK', fades, bursts, closing), the stage controller (rays,
// leak and energy, hurt tentacles, the win, the renewal cycle, the
// player's current, refusals), the flying crystals (panels, walls, other
// crystals, the player, sonar) and the generator and healing place.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "GAME/core/creaturekit.h"
#include "GAME/core/gamemsg.h"
#include "GAME/core/trutil.h"
#include "GAME/fx/qvglow.h"
#include "GAME/fx/qvservice.h"
#include "GAME/gametest.h"
#include "GAME/levels/crystalcore/qvdoomac.h"
#include "GAME/player/camera.h"
#include "GAME/player/player.h"
#include "GAME/tracelines.h"
#include "VK/vkcamera.h"
#include "VK/vkcoli.h"
#include "VK/vkfog.h"
#include "VK/vkgame.h"
#include "VK/vkmat.h"
#include "VK/vkmesh.h"
#include "VK/vkmodel.h"
#include "VK/vkprim.h"
#include "platform/ee/trace.h"
#include "support/testutil.h"

namespace {
namespace qvdoomac_test {

namespace {

constexpr float kPi = 3.14159265f;

std::string I(int v) { return std::to_string(v); }
std::string N(float v) { return std::to_string(v); }

// The list's floats up to and with its terminator.
std::vector<float> List(const float *h) {
  std::vector<float> v;
  for (int i = 0; i < 40; i++) {
    v.push_back(h[i]);
    if (h[i] < 0.0f && (i % 2 == 0 || i == 1)) break;
  }
  return v;
}

// The border angle k of a shell turned by roty, as the ring defines it.
float Border(int k, float roty = 0.0f) {
  float a = std::fmod((float)k * (kPi / 6.0f) - kPi / 12.0f + roty, 2.0f * kPi);
  return a < 0.0f ? a + 2.0f * kPi : a;
}

void ExpectList(const float *got, std::vector<float> want) {
  std::vector<float> g = List(got);
  ASSERT_EQ(g.size(), want.size()) << testing::PrintToString(g);
  for (size_t i = 0; i < want.size(); i++) EXPECT_NEAR(g[i], want[i], 1e-5f) << i;
}

// --- level text ---------------------------------------------------------------------------

const char kResources[] =
    "worlddim -400 -400 -400 200 200 200 4 4 4\n"
    "texture grey solid size 8 8 color 0.5 0.5 0.5\n"
    "material panel texture grey\n"
    "mesh panel box size 6 6 1 material panel\n"
    "mesh ray box size 0.5 0.5 40 material panel\n";

// A sphere primitive of radius r with attack and sensor groups.
std::string Sphere(float r, int attack, int sensor, const std::string &indent = "      ") {
  return indent + "prim VKPrimSphere\n" + indent + "  prop VKPrim.m_AttackGroup int " + I(attack) + "\n" + indent +
         "  prop VKPrim.m_SensorGroup int " + I(sensor) + "\n" + indent + "  prop VKPrimSphere.r real " + N(r) +
         "\n" + indent + "end\n";
}

// A shell brick `id` (a creature brick) with its act id + 1 (active or
// not), twelve panel models id + 10 .. id + 21 on a ring of radius r
// (sphere sensors of group `sensor`) and the burst brick id + 22.
std::string Shell(int id, float r, bool active, int sensor = 0x8000) {
  std::string s = "    child TRActor " + I(id) + "\n      flags 0x12\n      act QVDoomsDayAct " + I(id + 1) +
                  "\n        flags " + (active ? "0x2" : "0x0") +
                  "\n        prop QVDoomsDayAct.m_scalex real 1\n        prop QVDoomsDayAct.m_scaley real 1\n"
                  "        prop QVDoomsDayAct.m_scalez real 1\n      end\n";
  for (int i = 0; i < 12; i++) {
    const float a = (float)i * kPi / 6.0f;
    s += "      child VKModel " + I(id + 10 + i) + "\n        flags 0x12\n        prop VKBrick.mtx at " +
         N(r * std::cos(a)) + " 0 " + N(r * std::sin(a)) +
         "\n        prop VKModel.m_3dModelID resource GMDL \"panel\" \"\"\n" + Sphere(2.0f, 0, sensor, "        ") +
         "      end\n";
  }
  s += "      child VKBrick " + I(id + 22) + "\n        flags 0x110\n      end\n    end\n";
  return s;
}

// The controller brick 100 at `at` (the origin) with act 101 (tentacle ids
// `tentacles`) and its ten children: fogs 110 and 111, rays 121..132
// under 120, shells 200, 300 (radii 20 and 30) and 400, brick 500, sky
// models 601..603 under 600, the globe 700, flares 801 and 802 under 800.
std::string Core(const std::string &tentacles = "", int children = 10, const std::string &at = "0 0 0") {
  std::string c = "  child VKBrick 100\n    flags 0x12\n    prop VKBrick.mtx at " + at +
                  "\n    act QVOrigoAct 101\n      flags 0x2\n" +
                  (tentacles.empty() ? std::string() : "      prop QVOrigoAct.m_tentacles ints " + tentacles + "\n") +
                  "    end\n";
  std::vector<std::string> kids;
  kids.push_back("    child VKFog 110\n      flags 0x10\n    end\n");
  kids.push_back("    child VKFog 111\n      flags 0x12\n    end\n");
  std::string rays = "    child VKBrick 120\n      flags 0x12\n";
  for (int i = 0; i < 12; i++)
    rays += "      child VKModel " + I(121 + i) +
            "\n        flags 0x12\n        prop VKModel.m_3dModelID resource GMDL \"ray\" \"\"\n      end\n";
  kids.push_back(rays + "    end\n");
  kids.push_back(Shell(200, 20.0f, false, 0x8001));
  kids.push_back(Shell(300, 30.0f, false, 0x8001));
  kids.push_back(Shell(400, 40.0f, false));
  kids.push_back("    child VKBrick 500\n      flags 0x12\n    end\n");
  std::string sky = "    child VKBrick 600\n      flags 0x12\n";
  for (int i = 0; i < 3; i++)
    sky += "      child VKModel " + I(601 + i) +
           "\n        flags 0x12\n        prop VKModel.m_3dModelID resource GMDL \"ray\" \"\"\n      end\n";
  kids.push_back(sky + "    end\n");
  kids.push_back("    child VKModel 700\n      flags 0x110\n      prop VKModel.m_3dModelID resource GMDL \"panel\" \"\"\n"
                 "    end\n");
  kids.push_back("    child VKBrick 800\n      flags 0x12\n      child QVFlare 801\n        flags 0x12\n      end\n"
                 "      child QVFlare 802\n        flags 0x12\n      end\n    end\n");
  for (int i = 0; i < children && i < (int)kids.size(); i++) c += kids[i];
  return c + "  end\n";
}

// The stand-in player 10/11 at p.
std::string Player(float x, float y, float z) {
  return "  child TRActor 10\n    flags 0x12\n    prop VKBrick.mtx at " + N(x) + " " + N(y) + " " + N(z) +
         "\n" + Sphere(1.0f, 0x10000, 0x201, "    ") +
         "    act VKTestStandIn 11\n      flags 0x2\n      prop VKTestPlayer.m_ArgWords int 1\n    end\n  end\n";
}

std::string World(const std::string &children) {
  return std::string(kResources) + "world VKWorld 1\n  flags 0x12\n" + children + "end\n";
}

class Stage : public TraceLinesGame {
 protected:
  QVOrigoAct *core = nullptr;
  void Start(const std::string &children) {
    PlayNext(World(children));
    core = Obj<QVOrigoAct>(101);
  }
  QVDoomsDayAct *ShellAct(int shell) { return Obj<QVDoomsDayAct>(shell + 1); }
  VKBrick *B(int id) { return Obj<VKBrick>(id); }
  // 'ROCK' on the shell brick for its panel k.
  int Rock(int shell, int k) { return TRSendObject(B(shell), TRMSG_ROCK, B(shell + 10 + k)); }
  int32_t Sensor(int brick) { return (int32_t)B(brick)->GetFirstPrim()->m_SensorGroup; }
  float Transparency(int brick) {
    return VKMaterialOf(Obj<VKModel>(brick)->GetMesh()->m_idMats[0].GetRes())->GetTransparency();
  }
  bool Shown(int brick) { return B(brick)->IsOnFlag(VKF_ACTIVE) && !B(brick)->IsOnFlag(VKF_HIDDEN); }
};

}  // namespace

// --- hole lists ------------------------------------------------------------------------------

// The intersection's cases: empty and whole lists, identical arcs, arcs
// that wrap past 2pi, two arcs out of one.
TEST(HoleUnio, Cases) {
  struct Case {
    std::vector<float> a, b, want;
    int same;  // 1: a returned, 2: b returned, 0: the buffer
  } cases[] = {
      {{-1}, {1, 2, -1}, {-1}, 1},
      {{1, 2, -1}, {-1}, {-1}, 2},
      {{0, -1}, {1, 2, -1}, {1, 2, -1}, 2},
      {{1, 2, -1}, {0, -1}, {1, 2, -1}, 1},
      {{1, 2, -1}, {1, 2, -1}, {1, 2, -1}, 0},
      {{5.5f, 0.5f, -1}, {6, 1, -1}, {6, 0.5f, -1}, 0},
      {{1, 3, -1}, {2.5f, 1.5f, -1}, {2.5f, 3, 1, 1.5f, -1}, 0},
      // B holds A (wrapping B, A after its start / before its end).
      {{5.8f, 6.0f, -1}, {5.5f, 0.5f, -1}, {5.8f, 6.0f, -1}, 0},
      {{0.1f, 0.3f, -1}, {5.5f, 0.5f, -1}, {0.1f, 0.3f, -1}, 0},
      // Both wrap, B wider.
      {{6.0f, 0.2f, -1}, {5.0f, 1.0f, -1}, {6.0f, 0.2f, -1}, 0},
      // Disjoint arcs meet nowhere.
      {{1, 2, -1}, {3, 4, -1}, {-1}, 0},
      // One arc of a against two of b, the search starting at the smaller end.
      {{1, 5, -1}, {4, 6, 0.5f, 2, -1}, {1, 2, 4, 5, -1}, 0},
  };
  for (Case &c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.a) + " x " + testing::PrintToString(c.b));
    float out[kHoleUnioSize];
    float *h = HoleUnio(c.a.data(), c.b.data(), out);
    EXPECT_EQ(h, c.same == 1 ? c.a.data() : c.same == 2 ? c.b.data() : out);
    ExpectList(h, c.want);
  }
}

// Containment at the arcs' ends, as the comparisons are written: a plain
// arc ending where B ends is held by B; a wrapping B ending exactly where a
// plain A ends does not hold it (and A then meets it nowhere); two
// wrapping arcs ending together: held; the walk over b starts at the arc
// with the smallest endpoint inside A.
TEST(HoleUnio, ContainmentEdges) {
  struct Case {
    std::vector<float> a, b, want;
  } cases[] = {
      {{1, 2, -1}, {0.5f, 2, -1}, {1, 2, -1}},
      {{0.1f, 0.5f, -1}, {5.5f, 0.5f, -1}, {-1}},
      {{6, 0.2f, -1}, {5, 0.2f, -1}, {6, 0.2f, -1}},
      {{5, 1, -1}, {5.5f, 6, 0.5f, 2, -1}, {0.5f, 1, 5.5f, 1, 5, 6, -1}},
  };
  for (Case &c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.a) + " x " + testing::PrintToString(c.b));
    float out[kHoleUnioSize];
    ExpectList(HoleUnio(c.a.data(), c.b.data(), out), c.want);
  }
}

// A point in a hole list: from an arc's start (included) to its end (not),
// around past 2pi for a wrapping arc, in any arc of the list; an arc may
// start at 0; the whole ring holds everything, the empty list nothing.
TEST(HoleUnio, InHoles) {
  struct Case {
    std::vector<float> h;
    float x;
    bool in;
  } cases[] = {
      {{1, 2, -1}, 1, true},          {{1, 2, -1}, 2, false},        {{1, 2, -1}, 0.999f, false},
      {{5, 1, -1}, 5, true},          {{5, 1, -1}, 1, false},        {{5, 1, -1}, 0.5f, true},
      {{5, 1, -1}, 6, true},          {{5, 1, -1}, 4.99f, false},    {{1, 2, 3, 4, -1}, 3.5f, true},
      {{1, 2, 3, 4, -1}, 2.5f, false}, {{0, 1, -1}, 0.5f, true},      {{0.5f, 1, -1}, 0.7f, true},
      {{3, 4, 0, 1, -1}, 0.5f, true}, {{0, -1}, 4.0f, true},         {{-1}, 1.0f, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.h) + " " + std::to_string(c.x));
    EXPECT_EQ(QVInHoles(c.h.data(), c.x), c.in);
  }
}

// Lists of six arcs each (the most two shells have) stay within the buffer,
// and so do overlapping lists that are no shells' holes.
TEST(HoleUnio, StaysInItsBuffer) {
  std::vector<float> a, b;
  for (int i = 0; i < 6; i++) {
    a.insert(a.end(), {Border(2 * i), Border(2 * i + 1)});
    b.insert(b.end(), {Border(2 * i) + 0.1f, Border(2 * i + 1) + 0.1f});
  }
  a.push_back(-1);
  b.push_back(-1);
  float out[kHoleUnioSize + 4];
  for (float &f : out) f = 99.0f;
  HoleUnio(a.data(), b.data(), out);
  EXPECT_EQ(List(out).size(), 13u);
  std::vector<float> wide = {5.0f, 1.0f, 5.5f, 0.5f, 6.0f, 0.2f, 5.2f, 0.9f, 5.9f, 0.1f, 5.1f, 1.5f, -1};
  HoleUnio(wide.data(), wide.data(), out);
  EXPECT_LE(List(out).size(), (size_t)kHoleUnioSize);
  for (int i = kHoleUnioSize; i < kHoleUnioSize + 4; i++) EXPECT_EQ(out[i], 99.0f);
}

// The holes of a ring of twelve from its open panels.
TEST(ShellHoles, RunsOfOpenPanels) {
  struct Case {
    std::vector<int> open;
    float roty;
    std::vector<float> want;
  } cases[] = {
      {{}, 0, {-1}},
      {{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}, 0, {0, -1}},
      {{11, 0}, 0, {Border(11), Border(1), -1}},
      {{0}, 0, {Border(0), Border(1), -1}},
      {{11}, 0, {Border(11), Border(12), -1}},
      {{2, 3, 5}, 0.5f, {Border(2, 0.5f), Border(4, 0.5f), Border(5, 0.5f), Border(6, 0.5f), -1}},
      {{10, 11, 0, 1, 4}, 0, {Border(10), Border(2), Border(4), Border(5), -1}},
      {{0, 2, 4, 6, 8, 10}, -1.0f,
       {Border(0, -1), Border(1, -1), Border(2, -1), Border(3, -1), Border(4, -1), Border(5, -1), Border(6, -1),
        Border(7, -1), Border(8, -1), Border(9, -1), Border(10, -1), Border(11, -1), -1}},
      {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}, 0, {Border(1), Border(12), -1}},
      {{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, 0, {Border(0), Border(11), -1}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.open));
    QVDoomsDayAct act;
    act.m_roty = c.roty;
    for (int k : c.open) act.pentas[k].on = 0;
    act.CalculateHoles();
    ExpectList(act.m_holes, c.want);
  }
}

// --- the shell --------------------------------------------------------------------------------

// 'ROCK': a stranger 0, a panel 1 (sensor bits 0x8001 cleared, render bit,
// the trace line), the same panel again while fading 2; the panel opens
// in the next frame with one burst clone under the world root, turned to
// the panel; later it closes again and is solid.
TEST_F(Stage, ShellOpensAndClosesPanels) {
  Start(Shell(200, 20.0f, true, 0x8001) + "  child VKBrick 900\n    flags 0x12\n  end\n");
  QVDoomsDayAct *shell = ShellAct(200);
  ASSERT_NE(shell, nullptr);
  Frame();
  EXPECT_EQ(shell->PanelCount(), 12);
  EXPECT_EQ(Transparency(210), 0.0f);
  EXPECT_EQ(TRSendObject(B(200), TRMSG_ROCK, B(900)), 0);
  EXPECT_EQ(TRSendObject(B(200), TRMSG_ROCK, nullptr), 0);
  EXPECT_EQ(TRSendAmount(B(200), TRMSG_DAMG, 1.0f), -1);
  const int children = vkGame.GetRoot()->GetNumChildren();
  EXPECT_EQ(Rock(200, 3), 1);
  EXPECT_EQ(Rock(200, 3), 2);
  EXPECT_EQ(Count("game: QVDoomsDayAct 201 panel 3 opens in frame "), 1);
  EXPECT_EQ(Sensor(213), 0);
  EXPECT_TRUE((int32_t)Obj<VKModel>(213)->m_RenderSetting & 0x2000000);
  EXPECT_EQ(shell->pentas[3].on, 1);
  Frame();
  EXPECT_EQ(shell->pentas[3].on, 0);
  EXPECT_EQ(shell->pentas[3].sw, 0);
  EXPECT_TRUE(B(213)->IsOnFlag(VKF_HIDDEN));
  EXPECT_EQ(Transparency(213), 1.0f);
  EXPECT_EQ(shell->pentas[3].adc, (uint32_t)TRExecFrame() + 1000000u);
  ASSERT_EQ(vkGame.GetRoot()->GetNumChildren(), children + 1);
  VKBrick *burst = vkGame.GetRoot()->GetLastChild();
  EXPECT_NE(burst->GetID(), 222);
  EXPECT_TRUE(burst->IsOnFlag(VKF_ACTIVE));
  EXPECT_FALSE(burst->IsOnFlag(VKF_HIDDEN));
  VKMatrix turn;
  turn.MakeIdentity();
  turn.SetRotation(0.0f, 3.0f / 12.0f * 2.0f * kPi, 0.0f);
  EXPECT_NEAR(burst->mtx.m_Value.vz.x, turn.vz.x, 1e-5f);
  EXPECT_NEAR(burst->mtx.m_Value.vz.z, turn.vz.z, 1e-5f);
  EXPECT_NEAR(std::fabs(turn.vz.x), 1.0f, 1e-5f);
  shell->CalculateHoles();
  ExpectList(shell->m_holes, {Border(3), Border(4), -1});
  // The open time runs out: shown, fading in by 1/16 of the rest per frame,
  // solid again at 0.05.
  shell->pentas[3].adc = (uint32_t)TRExecFrame() + 1;
  Frame();
  EXPECT_EQ(shell->pentas[3].sw, 1);
  EXPECT_EQ(shell->pentas[3].dir, -1);
  EXPECT_FALSE(B(213)->IsOnFlag(VKF_HIDDEN));
  int frames = 0;
  float t = 1.0f;
  while (shell->pentas[3].sw && frames < 100) {
    Frame();
    frames++;
    t += (0.0f - t) / 16.0f;
    if (shell->pentas[3].sw) {
      EXPECT_NEAR(Transparency(213), t, 1e-5f);
    }
  }
  EXPECT_EQ(frames, 47);
  EXPECT_EQ(shell->pentas[3].on, 1);
  EXPECT_EQ(Transparency(213), 0.0f);
  EXPECT_EQ(Sensor(213), 0x8001);
  EXPECT_EQ(vkGame.GetRoot()->GetNumChildren(), children + 1);
}

// A gradual opening (dir 2) fades by 1/8 of the rest, spawns no burst; the
// shell spins and scales its local matrix.
TEST_F(Stage, GradualOpeningAndSpin) {
  Start(Shell(200, 20.0f, true));
  QVDoomsDayAct *shell = ShellAct(200);
  Frame();
  shell->m_rotyadd = 0.1f;
  shell->m_scalex = 2.0f;
  shell->pentas[5].sw = 1;
  shell->pentas[5].dir = 2;
  const int children = vkGame.GetRoot()->GetNumChildren();
  int frames = 0;
  while (shell->pentas[5].sw && frames < 100) {
    Frame();
    frames++;
  }
  EXPECT_EQ(frames, 23);  // 1 - (7/8)^n >= 0.95
  EXPECT_EQ(shell->pentas[5].on, 0);
  EXPECT_EQ(vkGame.GetRoot()->GetNumChildren(), children);
  EXPECT_NEAR(shell->m_roty, 2.3f, 1e-4f);
  const VKMatrix &m = B(200)->mtx.m_Value;
  EXPECT_NEAR(m.vx.GetLength(), 2.0f, 1e-4f);
  EXPECT_NEAR(m.vz.GetLength(), 1.0f, 1e-4f);
}

// --- the stage controller ------------------------------------------------------------------------

// A missing child ends the set-up where it is missing, with one line; what
// came before it is recorded and runs (the energy drains from the second
// frame on), and without the act of shell 0 or 1 nothing runs. A first
// child that is no fog is kept out of the fog slot and the set-up goes on.
TEST_F(Stage, ControllerSetUpEndsAtAMissingChild) {
  const std::string noFog = Core("", 10).replace(Core("", 10).find("child VKFog 110"), 15, "child VKBrick 110");
  // found: standard fog, bright fog, shells 0, 1, 2, globe, flares' parent.
  struct Case {
    std::string core, line, found;
    float energy;
  } cases[] = {
      {Core("", 0), "before the standard fog", "0000000", 1.0f},
      {Core("", 1), "before the bright fog", "1000000", 1.0f},
      {Core("", 4), "before shell 1", "1110000", 1.0f},
      {Core("", 5), "before shell 2", "1111000", 0.998f},
      {Core("", 7), "before the sky", "1111100", 0.998f},
      {Core("", 9), "before the flares", "1111110", 0.998f},
      {noFog, "", "0111111", 0.998f},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.line.empty() ? "no fog first" : c.line);
    trace.clear();
    Start(c.core);
    Frame();
    Frame();
    EXPECT_EQ(Count("QVOrigoAct 101: set-up ends "), c.line.empty() ? 0 : 1);
    if (!c.line.empty()) {
      EXPECT_EQ(Count("QVOrigoAct 101: set-up ends " + c.line), 1);
    }
    EXPECT_TRUE(core->IsOnFlag(VKF_ACTIVE));
    const bool found[] = {core->m_fogstd.Get() != nullptr, core->m_fogbright.Get() != nullptr,
                          core->m_acts[0].Get() != nullptr, core->m_acts[1].Get() != nullptr,
                          core->m_acts[2].Get() != nullptr, core->m_globe.Get() != nullptr,
                          core->m_flaregroup.Get() != nullptr};
    for (int i = 0; i < 7; i++) EXPECT_EQ(found[i], c.found[i] == '1') << i;
    EXPECT_NEAR(core->m_origoenergy, c.energy, 1e-6f);
    EXPECT_EQ(core->m_leak, 40);
  }
}

// Start values, the fourth sibling after the player removed, the standard
// fog switched on, shells 0 and 1 activated (for this run: their templates
// stay off) with their own panel materials and crystal-only sensors (the
// level's 0x8001 made 0x8000), shell 2's panels hidden; no holes: no
// rays, energy -0.001 a frame; the light on the flare and the two bricks
// after it.
TEST_F(Stage, ControllerSetUpAndNoHoles) {
  Start(Player(0, 0, 400) + "  child VKBrick 16\n  end\n  child VKBrick 12\n    flags 0x12\n  end\n"
        "  child VKBrick 13\n    flags 0x12\n  end\n  child VKBrick 14\n    flags 0x12\n  end\n"
        "  child VKBrick 15\n    flags 0x12\n  end\n" + Core());
  Frame();
  ASSERT_NE(core->m_acts[1].Get(), nullptr);
  // (brick 16 is no resident, yet it is a sibling)
  ASSERT_NE(B(14), nullptr);
  EXPECT_TRUE(B(14)->IsOnFlag(VKF_DELETE));
  EXPECT_FALSE(B(14)->IsOnFlag(VKF_ACTIVE));
  // Two more bricks after the flares, at half light.
  VKBrick *third = B(800)->Clone(VKGetBrickProps(802), 1, 0), *fourth = B(800)->Clone(VKGetBrickProps(802), 1, 0);
  ASSERT_NE(third, nullptr);
  ASSERT_NE(fourth, nullptr);
  for (VKBrick *b : {third, fourth}) static_cast<VKModel *>(b)->m_ModelAlpha = 0.5f;
  Frame();
  EXPECT_EQ(B(14), nullptr);
  EXPECT_NE(B(13), nullptr);
  EXPECT_NE(B(15), nullptr);
  EXPECT_EQ(core->m_leak, 40);
  EXPECT_NEAR(core->m_origoenergy, 0.998f, 1e-6f);
  EXPECT_TRUE(Obj<QVDoomsDayAct>(201)->IsOnFlag(VKF_ACTIVE));
  EXPECT_FALSE(Obj<QVDoomsDayAct>(201)->GetProps()->IsOnFlag(VKF_ACTIVE));
  EXPECT_FALSE(Obj<QVDoomsDayAct>(301)->GetProps()->IsOnFlag(VKF_ACTIVE));
  auto material = [&](int panel) -> VKResource * {
    VKModel *m = Obj<VKModel>(panel);
    if (!m || !m->GetMesh()) {
      ADD_FAILURE() << "no mesh on " << panel;
      return nullptr;
    }
    return m->GetMesh()->m_idMats[0].GetRes();
  };
  for (int panel : {210, 221, 310, 321}) {
    SCOPED_TRACE(panel);
    EXPECT_EQ(Sensor(panel), 0x8000);
    EXPECT_EQ(B(panel)->GetSensorGroup(), 0x8000);
    EXPECT_NE(material(panel), material(410));
    EXPECT_NE(material(panel), material(panel % 100 == 10 ? panel + 1 : panel - 1));
  }
  EXPECT_NE(Obj<VKModel>(210)->GetMesh(), Obj<VKModel>(310)->GetMesh());
  EXPECT_TRUE(B(410)->IsOnFlag(VKF_HIDDEN));
  EXPECT_FALSE(B(410)->IsOnFlag(VKF_ACTIVE));
  EXPECT_TRUE(B(110)->IsOnFlag(VKF_ACTIVE));
  EXPECT_FALSE(B(111)->IsOnFlag(VKF_ACTIVE));
  for (int i = 0; i < 10; i++) Frame();
  EXPECT_EQ(core->m_leak, 40);
  EXPECT_EQ(core->m_insight, 0);
  EXPECT_NEAR(core->m_origoenergy, 0.988f, 1e-5f);
  for (int r = 121; r <= 132; r++) EXPECT_FALSE(Shown(r)) << r;
  const float f = 1.0f - (1.0f - core->m_origoenergy) * (1.0f - core->m_origoenergy);
  EXPECT_NEAR(Obj<VKModel>(121)->m_ModelAlpha, 0.2f + 0.8f * f, 1e-5f);
  EXPECT_NEAR(Obj<QVFlare>(801)->m_ModelAlpha, f, 1e-5f);
  EXPECT_NEAR(Obj<QVFlare>(802)->m_ModelAlpha, f, 1e-5f);
  EXPECT_NEAR(static_cast<VKModel *>(third)->m_ModelAlpha, f, 1e-5f);
  EXPECT_EQ(static_cast<VKModel *>(fourth)->m_ModelAlpha, 0.5f);
  EXPECT_NEAR(Obj<VKFog>(111)->m_FogEnd, 100.0f + 580.0f * (1.0f - f), 1e-3f);
}

// Holes lining up on one arc: rays at its two angles, the leak counter one
// down and the energy 0.003 down a frame, the tentacle inside the arc hurt
// by energy + 0.1, the one outside not.
TEST_F(Stage, AlignedHoleShinesThrough) {
  // (903 stands before the player: the set-up removes the fourth brick after it)
  Start("  child VKBrick 903\n    flags 0x12\n    prop VKBrick.mtx at 0 0 70\n  end\n" + Player(0, 0, 400) +
        Core("900 901 902 903") +
        "  child VKBrick 900\n    flags 0x12\n    prop VKBrick.mtx at 0 0 60\n  end\n"
        "  child VKBrick 901\n    flags 0x12\n    prop VKBrick.mtx at 60 0 0\n  end\n");
  Frame();
  EXPECT_EQ(Rock(200, 3), 1);
  EXPECT_EQ(Rock(300, 3), 1);
  Frame();  // both panels open at the end of this frame
  Take();
  trace.clear();
  const float e0 = core->m_origoenergy;
  Frame();
  EXPECT_EQ(core->m_leak, 39);
  EXPECT_NEAR(core->m_origoenergy, e0 - 0.003f, 1e-6f);
  EXPECT_TRUE(Shown(121));
  EXPECT_TRUE(Shown(122));
  EXPECT_FALSE(Shown(123));
  float ax, ay, az;
  B(121)->mtx.m_Value.GetRotation(ax, ay, az);
  EXPECT_NEAR(ay, Border(3), 1e-3f);
  EXPECT_NEAR(ax, 0.0f, 1e-5f);
  EXPECT_NEAR(az, 0.0f, 1e-5f);
  B(122)->mtx.m_Value.GetRotation(ax, ay, az);
  EXPECT_NEAR(ay, Border(4), 1e-3f);
  EXPECT_NEAR(ax, 0.0f, 1e-5f);
  EXPECT_NEAR(az, 0.0f, 1e-5f);
  EXPECT_EQ(Count("'DAMG' to 900 "), 1);
  EXPECT_EQ(Count("'DAMG' to 901 "), 0);
  ASSERT_EQ(core->m_tentacles.GetCount(), 4);
  ASSERT_NE(B(903), nullptr);
  EXPECT_FALSE(B(903)->IsOnFlag(VKF_DELETE));
  EXPECT_EQ(Count("'DAMG' to 903 "), 0) << trace;  // only the first three are the core's
  char words[64];
  std::snprintf(words, sizeof words, "'DAMG' to 900 by none words %g ", (double)(core->m_origoenergy + 0.1f));
  EXPECT_EQ(Count(words), 1) << trace;
  Frame();
  EXPECT_EQ(core->m_leak, 38);
  EXPECT_NEAR(core->m_origoenergy, e0 - 0.006f, 1e-6f);
  // The inner panel solid again: the rays go out.
  ShellAct(200)->pentas[3].on = 1;
  Frame();
  EXPECT_FALSE(Shown(121));
  EXPECT_FALSE(Shown(122));
  EXPECT_EQ(core->m_leak, 38);
}

// An arc at low angles (panel 1: from pi/12 to pi/4) has its rays too.
TEST_F(Stage, RaysAtLowAngles) {
  Start(Player(0, 0, 400) + Core());
  Frame();
  EXPECT_EQ(Rock(200, 1), 1);
  EXPECT_EQ(Rock(300, 1), 1);
  Frame();
  Frame();
  ASSERT_TRUE(Shown(121));
  ASSERT_TRUE(Shown(122));
  float ax, ay, az;
  B(121)->mtx.m_Value.GetRotation(ax, ay, az);
  EXPECT_NEAR(ay, Border(1), 1e-3f);
  B(122)->mtx.m_Value.GetRotation(ax, ay, az);
  EXPECT_NEAR(ay, Border(2), 1e-3f);
}

// Seen through an aligned hole (the camera's bearing inside its arc) the
// core hurts the player by its energy less 0.1 each frame (nothing at 0.1
// or less), the bright fog takes over from the standard one and the sky
// models lose their no-fog bit; out of sight the other way round. The
// light follows the energy e of the frame's start less 0.001: f = 1 -
// (1 - e)^2, rays at alpha 0.2 + 0.8 f, the bright fog ending at 100 +
// 580 (1 - f), the stage store's light value f + 0.2, at most 1.
TEST_F(Stage, InSightOfTheCore) {
  Start(Player(0, 0, 400) + Core() + "  child VKCamera 950\n    flags 0x12\n    prop VKBrick.mtx at 0 0 300\n  end\n" +
        "  child VKBrick 960\n    flags 0x12\n    act QVStageProcess 961\n      flags 0x2\n    end\n  end\n");
  Frame();
  EXPECT_EQ(Rock(200, 3), 1);
  EXPECT_EQ(Rock(300, 3), 1);
  Frame();
  VKCamera *keep = vkpGame->m_pCamera;
  struct Case {
    float e, camz;
    bool insight, hurt;
  } cases[] = {{0.5f, 300, true, true},    {0.5f, -300, false, false}, {0.104f, 300, true, true},
               {0.1029f, 300, true, false}, {0.108f, 300, true, true},  {0.9f, -300, false, false}};
  for (const Case &c : cases) {
    SCOPED_TRACE(std::to_string(c.e) + " " + std::to_string(c.camz));
    B(950)->mtx.m_Value.t = VKVect{0, 0, c.camz, 0};
    B(950)->InvalidatePos(0);
    vkpGame->m_pCamera = Obj<VKCamera>(950);
    core->m_origoenergy = c.e;
    trace.clear();
    Take();
    Frame();
    const float lit = std::max(c.e - 0.001f, 0.0f), f = 1.0f - (1.0f - lit) * (1.0f - lit);
    const float e1 = std::max(lit - 0.002f, 0.0f);
    EXPECT_EQ(core->m_origoenergy, e1);
    char words[80];
    std::snprintf(words, sizeof words, "player message 'DAMG' args %g (", (double)(e1 - 0.1f));
    EXPECT_EQ(Count(words), c.hurt ? 1 : 0) << trace;
    EXPECT_EQ(Count("player message 'DAMG'"), c.hurt ? 1 : 0) << trace;
    EXPECT_EQ(core->m_insight, c.insight ? 1 : 0);
    EXPECT_EQ(B(111)->IsOnFlag(VKF_ACTIVE) != 0, c.insight);
    EXPECT_EQ(B(110)->IsOnFlag(VKF_ACTIVE) != 0, !c.insight);
    for (int sky = 601; sky <= 603; sky++)
      EXPECT_EQ(((int32_t)Obj<VKModel>(sky)->m_RenderSetting & 0x2000) != 0, !c.insight) << sky;
    EXPECT_FLOAT_EQ((float)Obj<VKFog>(111)->m_FogEnd, 100.0f + 580.0f * (1.0f - f));
    EXPECT_FLOAT_EQ(Obj<VKModel>(121)->m_ModelAlpha, 0.2f + 0.8f * f);
    ASSERT_EQ(QVStageProcess::QVStage, Obj<QVStageProcess>(961));
    EXPECT_FLOAT_EQ((float)QVStageProcess::QVStage->m_data7, std::min(f + 0.2f, 1.0f));
  }
  vkpGame->m_pCamera = keep;
}

// Both shells wholly open with the core drained: the win sequence once,
// globe shown, the last flare exploding, the slow-down to a stop.
TEST_F(Stage, BothShellsOpenWin) {
  Start(Player(0, 0, 400) + Core());
  Frame();
  // (one hole lined up first: its rays shine until the ring is whole)
  Rock(200, 3);
  Rock(300, 3);
  Frame();
  Frame();
  ASSERT_TRUE(Shown(121));
  for (int k = 0; k < 12; k++) {
    if (k == 3) continue;
    Rock(200, k);
    Rock(300, k);
  }
  core->m_origoenergy = 0.0f;
  Frame();
  Frame();
  EXPECT_EQ(Count("game: QVOrigoAct 101 win sequence starts in frame "), 1);
  EXPECT_EQ(core->m_winseq, 2);
  for (int r = 121; r <= 132; r++) EXPECT_FALSE(Shown(r)) << r;  // the whole ring shines nowhere
  EXPECT_TRUE(Shown(700));
  EXPECT_EQ((int32_t)Obj<QVFlare>(802)->m_explosion, 1);
  EXPECT_EQ((float)Obj<QVFlare>(802)->m_rayradamp, 0.0f);
  int frames = 0;
  while (core->m_winseq == 2 && frames < 1000) {
    Frame();
    frames++;
  }
  EXPECT_EQ(core->m_winseq, 3);
  EXPECT_LT(core->m_finalslowdown, 0.0001f);
  EXPECT_EQ(Count("win sequence starts"), 1);
}

// The renewal: the outer shell emptied with energy left: the inner shell
// grows to 1.5 in x and z, then the outer takes its pattern and the inner
// starts afresh, fading in.
TEST_F(Stage, RenewalCopiesTheInnerShellOutward) {
  Start(Player(0, 0, 400) + Core());
  Frame();
  Rock(200, 6);
  for (int k = 0; k < 12; k++) Rock(300, k);
  Frame();
  Frame();
  Frame();
  QVDoomsDayAct *s0 = ShellAct(200), *s1 = ShellAct(300);
  EXPECT_EQ(core->m_growswitch, 1);
  EXPECT_GT((float)s0->m_scalex, 1.0f);
  EXPECT_EQ((float)s0->m_scalex, (float)s0->m_scalez);
  EXPECT_EQ((float)s0->m_scaley, 1.0f);
  int frames = 0;
  while (core->m_growswitch != 0 && frames < 200) {
    Frame();
    frames++;
  }
  EXPECT_EQ(core->m_growswitch, 0);
  EXPECT_EQ((float)s0->m_scalex, 1.0f);
  // The outer shell has the inner shell's one open panel; the inner is new.
  for (int k = 0; k < 12; k++) {
    EXPECT_EQ(s1->pentas[k].on, k == 6 ? 0 : 1) << k;
    EXPECT_EQ(s0->pentas[k].on, 1);
    EXPECT_EQ(s0->pentas[k].dir, -1);
    EXPECT_EQ(Sensor(210 + k), 0x8001);
  }
  EXPECT_TRUE(B(316)->IsOnFlag(VKF_HIDDEN));
  EXPECT_GE((float)s0->m_rotyadd, -0.01f);
  EXPECT_LT((float)s0->m_rotyadd, 0.01f);
  EXPECT_EQ(s0->m_holes[0], -1.0f);
}

// The renewal's steps: the inner shell swells by a sixteenth of what is
// left to 1.5 in x and z (y kept) each frame until less than 0.01 is left,
// then is 1 again and starts afresh in the same frame with a spin of
// r / 32768 x 0.02 - 0.01 from the generator; an exhausted leak counter
// (0) dissolves the outer shell and is 40 again, unless the core's energy
// is gone (0 included).
TEST_F(Stage, RenewalSteps) {
  Start(Player(0, 0, 400) + Core());
  Frame();
  Rock(200, 6);
  for (int k = 0; k < 12; k++) Rock(300, k);
  QVDoomsDayAct *s0 = ShellAct(200), *s1 = ShellAct(300);
  ASSERT_GE([&] {
    for (int f = 0; f < 10; f++) {
      if (core->m_growswitch == 1) return f;
      Frame();
    }
    return -1;
  }(), 0);
  float x = s0->m_scalex;
  int frames = 0;
  for (;;) {
    ASSERT_LT(frames, 200);
    const float next = x + (1.5f - x) / 16.0f;
    const bool done = 1.5f - next < 0.01f;
    if (done) __vkrnd = 31337u;
    Frame();
    frames++;
    if (done) {
      EXPECT_EQ((float)s0->m_scalex, 1.0f);
      EXPECT_EQ((float)s0->m_scalez, 1.0f);
      EXPECT_EQ(core->m_growswitch, 0);
      uint32_t r = 31337u * 214013u + 2531011u;
      EXPECT_EQ((float)s0->m_rotyadd, (float)((r >> 16) & 0x7FFF) / 32768.0f * 0.02f - 0.01f);
      break;
    }
    EXPECT_EQ((float)s0->m_scalex, next) << frames;
    EXPECT_EQ((float)s0->m_scalez, next);
    EXPECT_EQ((float)s0->m_scaley, 1.0f);
    EXPECT_EQ(core->m_growswitch, 1);
    x = next;
  }
  EXPECT_GT(frames, 30);
  // The leak counter.
  struct Leak {
    float energy;
    bool dissolves;
  } leaks[] = {{0.5f, true}, {0.0f, false}};
  for (const Leak &l : leaks) {
    SCOPED_TRACE(l.energy);
    Start(Player(0, 0, 400) + Core());
    Frame();
    s1 = ShellAct(300);
    core->m_leak = 0;
    core->m_origoenergy = l.energy;
    Frame();
    EXPECT_EQ(core->m_leak, l.dissolves ? 40 : 0);
    EXPECT_EQ(core->m_growswitch, l.dissolves ? 1 : 0);
    for (int k = 0; k < 12; k++) {
      EXPECT_EQ(s1->pentas[k].on, l.dissolves ? 0 : 1) << k;
      if (l.dissolves) {
        EXPECT_EQ(s1->pentas[k].dir, 2) << k;
      }
    }
  }
}

// The player is carried around the core at its distance (not at 150 or
// more, nor 35 above), pushed away within 58 and hurt in the light.
TEST_F(Stage, PlayerCurrent) {
  struct Case {
    float x, y;
    bool carried;
  } cases[] = {{100, 0, true}, {145, 0, true}, {150, 0, false}, {100, 35, false}, {100, 30, true}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.x);
    Start(Player(c.x, c.y, 0) + Core());
    Frame();
    VKVect p = TRWorldPos(B(10));
    const float before = std::atan2(p.z, p.x);
    Frame();
    p = TRWorldPos(B(10));
    EXPECT_NEAR(std::sqrt(p.x * p.x + p.z * p.z), c.x, 1e-3f);
    EXPECT_NEAR(p.y, c.y, 1e-5f);
    const float turned = std::atan2(p.z, p.x) - before;
    if (c.carried) {
      EXPECT_GT(std::fabs(turned), 1e-4f);
    } else {
      EXPECT_NEAR(turned, 0.0f, 1e-6f);
    }
  }
  Start(Player(50, 0, 0) + Core());
  trace.clear();
  Frame();
  Frame();
  EXPECT_GE(Count("player message 'CURR' args 1.6"), 1) << trace;
}

// The current's step, measured as the turn about the core in one frame:
// 10000 / r^2 along the tangent, fading by 0.1 a unit beyond 140 out and
// by 0.1 a unit of height beyond 25 (nothing from 35); the player keeps
// its distance. Within 58 the push outward 2 x min(58 - d, 10) / 10.
TEST_F(Stage, CurrentSpeedTable) {
  struct Case {
    float x, y, speed;
    bool push;
  } cases[] = {
      {100, 0, 1.0f, false},
      {50, 0, 4.0f, true},
      {57, 0, 10000.0f / (57.0f * 57.0f), true},
      {40, 0, 10000.0f / 1600.0f, true},
      {58.5f, 0, 10000.0f / (58.5f * 58.5f), false},
      {140, 0, 10000.0f / 19600.0f, false},
      {142, 0, 10000.0f / (142.0f * 142.0f) * (1.0f - 2.0f * 0.1f), false},
      {145, 0, 10000.0f / (145.0f * 145.0f) * (1.0f - 5.0f * 0.1f), false},
      {100, 25, 1.0f, false},
      {100, 27, (35.0f - 27.0f) * 0.1f, false},
      {100, -30, (35.0f - 30.0f) * 0.1f, false},
      {100, 36, 0.0f, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::to_string(c.x) + " " + std::to_string(c.y));
    Start(Player(c.x, c.y, 0) + Core());
    Frame();
    VKVect p = TRWorldPos(B(10));
    const float before = std::atan2(p.z, p.x);
    const float r = std::sqrt(p.x * p.x + p.z * p.z);
    const float d = std::sqrt(r * r + c.y * c.y);
    trace.clear();
    Take();
    Frame();
    p = TRWorldPos(B(10));
    EXPECT_NEAR(std::sqrt(p.x * p.x + p.z * p.z), r, 1e-3f);
    EXPECT_NEAR(std::atan2(p.z, p.x) - before, std::atan2(c.speed, r), 2e-6f);
    Lines();
    const size_t at = trace.find("'CURR' to 10 by 10 words ");
    EXPECT_EQ(at != std::string::npos, c.push) << trace;
    if (at == std::string::npos) continue;
    float w[3] = {};
    ASSERT_EQ(std::sscanf(trace.c_str() + at, "'CURR' to 10 by 10 words %f %f %f", &w[0], &w[1], &w[2]), 3);
    EXPECT_NEAR(std::sqrt(w[0] * w[0] + w[1] * w[1] + w[2] * w[2]), 2.0f * std::min(58.0f - d, 10.0f) / 10.0f,
                1e-4f);
    // outward, from where the frame began
    EXPECT_NEAR(w[0] * std::cos(before) + w[2] * std::sin(before),
                std::sqrt(w[0] * w[0] + w[2] * w[2]), 1e-4f);
  }
}

// The carry about the core turns what goes with the player by the angle
// the player went round (the turn about the vertical that takes -h to
// -n): the player's axes, the drawn camera's axes and the player camera's
// orientation; the camera is placed at the player's new place plus its
// old offset from the player turned the same way. (The player camera act
// has no target here, so it leaves the camera to the core.)
TEST_F(Stage, PlayerAndCameraTurnWithTheCarry) {
  Start(Player(100, 0, 0) + Core() +
        "  child VKCamera 20\n    flags 0x12\n    prop VKBrick.mtx at 110 6 -8 0 40 0\n"
        "    act TRDaroderCamera 21\n      flags 0x2\n    end\n  end\n");
  Frame();
  TRDaroderCamera *cc = Obj<TRDaroderCamera>(21);
  ASSERT_EQ(trZuvoCameraControl, cc);
  ASSERT_EQ(static_cast<VKBrick *>(vkGame.GetActiveCamera()), B(20));
  // A player turned off the level, and a camera act's place and view of
  // its own.
  VKMatrix &pm = B(10)->mtx.m_Value;
  const VKVect at = pm.t;
  pm.SetRotation(0.3f, 0.5f, 0.2f);
  pm.t = at;
  B(10)->InvalidatePos(0);
  VKVect C{112, 4, 5, 0};
  cc->SetPos(C, 0);
  VKMatrix view;
  view.MakeIdentity();
  view.SetRotation(-0.2f, 1.1f, 0.0f);
  cc->SetRotation(view);
  VKMatrix ang0;
  cc->m_MyAng.ToMatrix(ang0, VKVect{});
  const VKMatrix p0 = B(10)->GetAbsMatrix(), c0 = B(20)->mtx.m_Value;

  Frame();
  const VKMatrix &p1 = B(10)->GetAbsMatrix();
  const float turn = std::atan2(p1.t.z, p1.t.x) - std::atan2(p0.t.z, p0.t.x);
  EXPECT_NEAR(turn, std::atan2(1.0f, 100.0f), 2e-6f);  // 10000 / r^2 along the tangent at 100
  const float cs = std::cos(turn), sn = std::sin(turn);
  auto turned = [&](const VKVect &v) { return VKVect{v.x * cs - v.z * sn, v.y, v.x * sn + v.z * cs, 0}; };
  auto expectTurned = [&](const VKVect &got, const VKVect &from, const char *what) {
    const VKVect want = turned(from);
    EXPECT_NEAR(got.x, want.x, 2e-5f) << what;
    EXPECT_NEAR(got.y, want.y, 2e-5f) << what;
    EXPECT_NEAR(got.z, want.z, 2e-5f) << what;
  };
  expectTurned(p1.vx, p0.vx, "player x");
  expectTurned(p1.vy, p0.vy, "player y");
  expectTurned(p1.vz, p0.vz, "player z");
  const VKMatrix &c1 = B(20)->mtx.m_Value;
  expectTurned(c1.vx, c0.vx, "camera x");
  expectTurned(c1.vy, c0.vy, "camera y");
  expectTurned(c1.vz, c0.vz, "camera z");
  VKMatrix ang1;
  cc->m_MyAng.ToMatrix(ang1, VKVect{});
  expectTurned(ang1.vx, ang0.vx, "view x");
  expectTurned(ang1.vz, ang0.vz, "view z");
  // The camera's place: the player's new place plus the turned offset.
  const VKVect want = p1.t + turned(C - p0.t);
  VKVect got;
  cc->GetPos(got);
  EXPECT_NEAR(got.x, want.x, 1e-3f);
  EXPECT_NEAR(got.y, want.y, 1e-4f);
  EXPECT_NEAR(got.z, want.z, 1e-3f);
  EXPECT_NEAR(c1.t.x, want.x, 1e-3f);
  EXPECT_NEAR(c1.t.y, want.y, 1e-4f);
  EXPECT_NEAR(c1.t.z, want.z, 1e-3f);
  // The drawn camera's place in the world follows at once.
  const VKMatrix &cw = B(20)->GetAbsMatrix();
  EXPECT_NEAR(cw.t.x, want.x, 1e-3f);
  EXPECT_NEAR(cw.t.z, want.z, 1e-3f);
  expectTurned(cw.vz, c0.vz, "camera's world z");
}

// A player on the core's axis is held at a horizontal distance of at
// least 0.1 from it.
TEST_F(Stage, PlayerOnTheAxisKeepsATenth) {
  Start(Player(0.05f, 0, 0) + Core());
  Frame();
  const VKVect p = TRWorldPos(B(10));
  EXPECT_NEAR(std::sqrt(p.x * p.x + p.z * p.z), 0.1f, 1e-4f);
  EXPECT_NEAR(p.y, 0.0f, 1e-6f);
}

// The win slows the carry to a stop: its factor loses 3 % of itself a
// frame from the win's first frame on (0.97 then), the player going round
// by that much less each frame; the 303rd step takes it below 0.0001 and
// ends the sequence, after which the player is carried no more. The push
// away from the core (the player at 50) stops with the win's start.
TEST_F(Stage, WinSlowsTheCarryToAStop) {
  struct Music : VKSoundSystem {
    int fades = 0, stops = 0, fadeArg = -1;
    int Init() override { return 1; }
    void Exit() override {}
    int FadeOutMusic(int a) override {
      fades++;
      fadeArg = a;
      return 1;
    }
    int StopMusic() override {
      stops++;
      return 1;
    }
  } music;
  VKSoundSystem *saved = vkSoundSystem;
  vkSoundSystem = &music;
  Start(Player(50, 0, 0) + Core());
  Frame();
  for (int k = 0; k < 12; k++) {
    Rock(200, k);
    Rock(300, k);
  }
  core->m_origoenergy = 0.0f;
  for (int f = 0; f < 5 && core->m_winseq < 2; f++) Frame();
  ASSERT_EQ(core->m_winseq, 2);
  EXPECT_FLOAT_EQ(core->m_finalslowdown, 0.97f);
  EXPECT_EQ(music.fades, 1);  // the music fades out at the win's start
  EXPECT_EQ(music.fadeArg, 0);
  EXPECT_EQ(music.stops, 0);
  Lines();
  trace.clear();
  int steps = 1;
  while (core->m_winseq == 2 && steps < 400) {
    const VKVect p = TRWorldPos(B(10));
    const float r = std::sqrt(p.x * p.x + p.z * p.z);
    Frame();
    steps++;
    const double s = std::pow(0.97, steps);
    EXPECT_NEAR(core->m_finalslowdown, s, s * 1e-4) << steps;
    const VKVect q = TRWorldPos(B(10));
    const float turn = std::atan2(p.x * q.z - p.z * q.x, p.x * q.x + p.z * q.z);
    EXPECT_NEAR(turn, std::atan2(10000.0f / (r * r) * (float)s, r), 2e-6f) << steps;
  }
  EXPECT_EQ(steps, 303);
  EXPECT_EQ(core->m_winseq, 3);
  EXPECT_LT(core->m_finalslowdown, 0.0001f);
  EXPECT_EQ(music.stops, 1);  // and stops with the slow-down's end
  EXPECT_EQ(music.fades, 1);
  const VKVect still = TRWorldPos(B(10));
  Frame();
  EXPECT_EQ(TRWorldPos(B(10)).x, still.x);
  EXPECT_EQ(TRWorldPos(B(10)).z, still.z);
  EXPECT_EQ(core->m_winseq, 3);
  Lines();
  EXPECT_EQ(trace.find("'CURR'"), std::string::npos);
  EXPECT_EQ(music.stops, 1);
  vkSoundSystem = saved;
}

// The push away from the core is taken from the core's place: with the
// core at x 100 and the player at x 50 it points to -x.
TEST_F(Stage, PushAwayFromTheCoresPlace) {
  Start(Player(50, 0, 0) + Core("", 10, "100 0 0"));
  Frame();
  trace.clear();
  Lines();
  trace.clear();
  Frame();
  Lines();
  const size_t at = trace.find("'CURR' to 10 by 10 words ");
  ASSERT_NE(at, std::string::npos) << trace;
  float w[3] = {};
  ASSERT_EQ(std::sscanf(trace.c_str() + at, "'CURR' to 10 by 10 words %f %f %f", &w[0], &w[1], &w[2]), 3);
  EXPECT_LT(w[0], -1.5f);
}

// Holes in the outer shell alone line up with nothing: no rays, the leak
// counter kept.
TEST_F(Stage, OuterHolesAloneShineNowhere) {
  Start(Player(0, 0, 400) + Core());
  Frame();
  Rock(300, 3);
  Rock(300, 4);
  for (int f = 0; f < 5; f++) Frame();
  EXPECT_EQ(core->m_leak, 40);
  for (int r = 121; r <= 132; r++) EXPECT_FALSE(Shown(r)) << r;
}

// A checkpoint restore refills the core while one of the first three
// tentacles lives (900 lives, 950 to 952 are gone).
TEST_F(Stage, RestoreRefillsTheCore) {
  struct Case {
    const char *ids;
    bool refills;
  } cases[] = {{"950 900", true}, {"900 950", true}, {"950 951 900", true},
               {"950 951 952 900", false}, {"950 951", false}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.ids);
    Start(Core(c.ids) + "  child VKBrick 900\n    flags 0x12\n  end\n");
    Frame();
    core->m_origoenergy = 0.3f;
    core->OnRestore(1);
    EXPECT_FLOAT_EQ(core->m_origoenergy, 0.3f);
    core->OnRestore(0);
    EXPECT_FLOAT_EQ(core->m_origoenergy, c.refills ? 1.0f : 0.3f);
  }
}

// --- the crystals --------------------------------------------------------------------------------

namespace {

// A crystal brick `id` (active when `placed`) at p circling the brick
// `center`, its act id + 1 (no speed spread, gravity g), its visible part
// id + 2 with an attacking sphere of radius 1 (groups 0xC211) and a sensed
// one (group 0x4000) when `prims`.
std::string Crystal(int id, bool placed, float x, float z, float g = 0.0f, bool prims = true, int center = 100) {
  return "  child VKBrick " + I(id) + "\n    flags " + (placed ? "0x12" : "0x0") + "\n    prop VKBrick.mtx at " + N(x) +
         " 0 " + N(z) + "\n    act QVDoomsCrystalAct " + I(id + 1) + "\n      flags " + (placed ? "0x2" : "0x0") +
         "\n      prop QVDoomsCrystalAct.m_center id " + I(center) +
         "\n      prop QVDoomsCrystalAct.m_speedrnd real 0\n      prop QVDoomsCrystalAct.m_gravityrate real " + N(g) +
         "\n    end\n    child VKBrick " + I(id + 2) + "\n      flags 0x12\n" +
         (prims ? Sphere(1.0f, 0xC211, 0, "      ") + Sphere(1.0f, 0, 0x4000, "      ") : std::string()) +
         "    end\n  end\n";
}

const char kCenter[] = "  child VKBrick 100\n    flags 0x12\n  end\n";

class CoreCrystals : public Stage {
 protected:
  QVDoomsCrystalAct *C(int id) { return Obj<QVDoomsCrystalAct>(id + 1); }
  // The crystal orbiting from p at velocity v.
  void Launch(int id, float x, float z, float vx) {
    QVDoomsCrystalAct *c = C(id);
    c->m_substate = QVDoomsCrystalAct::ORBITING;
    c->m_v = VKVect{vx, 0, 0, 0};
    VKMatrix &m = B(id)->mtx.m_Value;
    m.MakeIdentity();
    m.t = VKVect{x, 0, z, 0};
    B(id)->InvalidatePos(0);
  }
};

}  // namespace

// Start values: the spin and size draws, the orbit height, hits, the
// sonar stamp, the start speed for a circle under the settling pull; one
// released at the centre's height with no height offset orbits at once.
TEST_F(CoreCrystals, StartAndSettling) {
  Start(std::string(kCenter) + Crystal(50, true, 40, 0, 5.0f, false));
  QVDoomsCrystalAct *c = C(50);
  Frame();
  c->m_speed = 1.0f;
  B(50)->mtx.m_Value.t = VKVect{40, 0, 0, 0};
  B(50)->InvalidatePos(0);
  c->OnActivate();
  EXPECT_EQ(c->m_maxcolli, 16.0f);
  EXPECT_EQ(c->m_substate, 0);
  EXPECT_EQ(c->m_sonaradc, (uint32_t)TRExecFrame() - 1u);
  EXPECT_GE(c->m_ydist, -12.0f);
  EXPECT_LT(c->m_ydist, 12.0f);
  const float a = 5.0f / (1600.0f + 0.01f), s = std::sqrt(1600.0f - (40.0f - a) * (40.0f - a));
  EXPECT_NEAR(c->m_v.GetLength(), s, 1e-4f);
  EXPECT_NEAR(c->m_v.x, 0.0f, 1e-6f);
  EXPECT_NEAR(c->m_v.z, s, 1e-4f);  // the tangent (d.z, 0, -d.x) with d = (-40, 0, 0)
  c->m_ydist = 0.0f;
  Frame();
  EXPECT_EQ(c->m_substate, QVDoomsCrystalAct::ORBITING);
  EXPECT_EQ(c->m_v.y, 0.0f);
}

// A crystal striking a solid panel: 'ROCK' to the shell with the panel,
// answered 1; the panel opens, the crystal is gone.
TEST_F(CoreCrystals, SmashesASolidPanel) {
  Start(Core() + Crystal(50, true, 16, 0));
  Frame();
  Launch(50, 16, 0, 1.5f);
  Take();
  trace.clear();
  Frame();
  EXPECT_EQ(Count("'ROCK' to 200 by 200 words"), 1) << trace;
  EXPECT_EQ(Count("-> 1\n"), 1);
  EXPECT_EQ(Count("game: QVDoomsDayAct 201 panel 0 opens"), 1);
  Frame();
  EXPECT_EQ(B(50), nullptr);
  EXPECT_EQ(ShellAct(200)->pentas[0].on, 0);
}

// Crystal against crystal: a relative speed of 4.79 exchanges the
// velocities of equal crystals, 4.8 shatters both.
TEST_F(CoreCrystals, CrystalsBounceOrShatter) {
  struct Case {
    float v;
    bool shatter;
  } cases[] = {{4.79f, false}, {4.8f, true}};
  for (const Case &k : cases) {
    SCOPED_TRACE(k.v);
    Start(std::string(kCenter) + Crystal(50, true, 0, 200) + Crystal(60, true, 6, 200));
    Frame();
    Launch(50, 0, 200, k.v);
    Launch(60, 6, 200, 0.0f);
    Frame();
    if (k.shatter) {
      EXPECT_TRUE(!B(50) || B(50)->IsOnFlag(VKF_DELETE));
      EXPECT_TRUE(!B(60) || B(60)->IsOnFlag(VKF_DELETE));
      Frame();
      EXPECT_EQ(B(50), nullptr);
      EXPECT_EQ(B(60), nullptr);
    } else {
      ASSERT_NE(B(50), nullptr);
      ASSERT_NE(B(60), nullptr);
      EXPECT_NEAR(C(50)->m_v.x, 0.0f, 1e-4f);
      EXPECT_NEAR(C(60)->m_v.x, k.v, 1e-4f);
      EXPECT_EQ(C(50)->m_maxcolli, 15.0f);
    }
  }
}

// Crystals of unequal size bounce by their masses: with J = 2 |rel| along
// the line between them, the other gains J x mine / (mine + theirs) and
// this one loses J x theirs / (mine + theirs); each keeps its hits less
// one.
TEST_F(CoreCrystals, BounceByMass) {
  struct Case {
    float mine, theirs;
  } cases[] = {{1, 3}, {3, 1}, {1, 1}};
  for (const Case &k : cases) {
    SCOPED_TRACE(std::to_string(k.mine) + " " + std::to_string(k.theirs));
    Start(std::string(kCenter) + Crystal(50, true, 0, 200) + Crystal(60, true, 6, 200));
    Frame();
    Launch(50, 2.5f, 200, 2.0f);
    Launch(60, 6, 200, 0.0f);
    C(50)->m_scale = k.mine;
    C(60)->m_scale = k.theirs;
    Frame();
    ASSERT_NE(B(50), nullptr);
    ASSERT_NE(B(60), nullptr);
    const float J = 2.0f * 2.0f, sum = k.mine + k.theirs;
    EXPECT_NEAR(C(60)->m_v.x, J * k.mine / sum, 1e-4f);
    EXPECT_NEAR(C(50)->m_v.x, 2.0f - J * k.theirs / sum, 1e-4f);
    EXPECT_EQ(C(50)->m_maxcolli, 15.0f);
  }
}

// Walls: a bounce reflects the velocity at 0.8; 4.8 shatters; the last of
// sixteen hits destroys whatever the speed.
TEST_F(CoreCrystals, WallsBounceAndBreak) {
  const std::string wall = "  child VKBrick 70\n    flags 0x12\n    prop VKBrick.mtx at 6 0 200\n" +
                           Sphere(2.0f, 0, 1, "    ") + "  end\n";
  struct Case {
    float v, hits;
    bool gone;
  } cases[] = {{2.5f, 16, false}, {4.8f, 16, true}, {2.5f, 1, true}};
  for (const Case &k : cases) {
    SCOPED_TRACE(k.v);
    Start(std::string(kCenter) + Crystal(50, true, 0, 200) + wall);
    Frame();
    Launch(50, 6.0f - 3.0f - k.v + 0.5f, 200, k.v);
    C(50)->m_maxcolli = k.hits;
    Frame();
    Frame();
    if (k.gone) {
      EXPECT_EQ(B(50), nullptr);
      continue;
    }
    ASSERT_NE(B(50), nullptr);
    EXPECT_NEAR(C(50)->m_v.x, -0.8f * k.v, 1e-4f);
    EXPECT_EQ(C(50)->m_maxcolli, 15.0f);
  }
}

// The player: pushed along the crystal's motion and hurt by 2; the crystal
// keeps its hits.
TEST_F(CoreCrystals, HitsThePlayer) {
  Start(std::string(kCenter) + Player(5, 0, 200) + Crystal(50, true, 0, 200));
  Frame();
  Launch(50, 2.0f, 200, 1.5f);
  trace.clear();
  Take();
  Frame();
  EXPECT_EQ(Count(" 12 to 10 by 10 words 1 0 0 "), 1) << trace;
  EXPECT_EQ(Count("player message 'DAMG' args 2 ("), 1);
  ASSERT_NE(B(50), nullptr);
  EXPECT_EQ(C(50)->m_maxcolli, 16.0f);
}

// Sonar: 'SONR' sets the velocity to twice the pulse's axis and stamps the
// hit; 25 pulls (state 5) until two frames after the last pull; other
// codes 0.
TEST_F(CoreCrystals, SonarKnocksAndPulls) {
  Start(std::string(kCenter) + Crystal(50, true, 0, 200, 0.0f, false));
  Frame();
  Launch(50, 0, 200, 0.0f);
  VKMatrix pulse;
  pulse.MakeIdentity();
  pulse.vz = VKVect{0, 0, -1, 0};
  EXPECT_EQ(TRSendSonar(B(50), 1.0f, 0, nullptr, B(50), pulse), 1);
  EXPECT_NEAR(C(50)->m_v.z, -2.0f, 1e-6f);
  EXPECT_EQ(C(50)->m_sonaradc, (uint32_t)TRExecFrame() + 2u);
  pulse.t = VKVect{0, 0, 150, 0};
  EXPECT_EQ(TRSendHold(B(50), pulse), 1);
  EXPECT_EQ(C(50)->m_substate, QVDoomsCrystalAct::PULLED);
  EXPECT_EQ(TRSend(B(50), TRMSG_STOP), 0);
  Frame();
  EXPECT_EQ(C(50)->m_substate, QVDoomsCrystalAct::PULLED);
  Frame();
  EXPECT_EQ(C(50)->m_substate, QVDoomsCrystalAct::ORBITING);
}

// A crystal's frame by state, the centre at (0, 10, 0) and the crystal at
// (30, y, 40) (r 50, u = (-0.6, 0, -0.8)), pull 5: orbiting adds u x 2 x
// 5 / (r^2 + 5) and moves by the velocity; held cancels that pull first;
// pulled moves by the velocity alone and orbits again from the frame its
// m_ad is reached; settling adds u x 2 x 5 / (r^2 + 0.01) and moves by the
// velocity only within 24 of the centre's height, always steps 0.06125 of
// the way to the orbit height (centre + m_ydist), clears the velocity's y
// and orbits once within 2 of that height. Each spins by its rates and is
// drawn turned and scaled. More than 100 above or below the centre: gone.
TEST_F(CoreCrystals, MotionByState) {
  using S = QVDoomsCrystalAct;
  struct Case {
    const char *what;
    int32_t state;
    float y, vy;
    float pull;    // the factor of u added to the velocity
    bool moves;    // the velocity moves it
    int adAhead;   // m_ad against the next frame
    int32_t then;  // the state after the frame
    float dy;      // the step toward the orbit height, 0 for none
  } cases[] = {
      {"orbit", S::ORBITING, 10, 0, 2.0f * 5.0f / (2500.0f + 5.0f), true, 0, S::ORBITING, 0},
      {"held", S::HELD, 10, 0, 0.0f, true, 0, S::HELD, 0},
      {"pulled, held on", S::PULLED, 10, 0, 0.0f, true, 1, S::PULLED, 0},
      {"pulled, let go", S::PULLED, 10, 0, 0.0f, true, 0, S::ORBITING, 0},
      {"settling high", S::SETTLING, 40, 0.7f, 0.0f, false, 0, S::SETTLING, 0.06125f * (15.0f - 40.0f)},
      {"settling low", S::SETTLING, -14.5f, 0.7f, 0.0f, false, 0, S::SETTLING, 0.06125f * (15.0f + 14.5f)},
      {"settling near", S::SETTLING, 33.5f, 0.7f, 2.0f * 5.0f / (2500.0f + 0.01f), true, 0, S::SETTLING,
       0.06125f * (15.0f - 33.5f)},
      {"settling arrives", S::SETTLING, 17.1f, 0.0f, 2.0f * 5.0f / (2500.0f + 0.01f), true, 0, S::ORBITING,
       0.06125f * (15.0f - 17.1f)},
      {"settling short", S::SETTLING, 17.2f, 0.0f, 2.0f * 5.0f / (2500.0f + 0.01f), true, 0, S::SETTLING,
       0.06125f * (15.0f - 17.2f)},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.what);
    Start(std::string(kCenter) + Crystal(50, true, 30, 40, 5.0f, false));
    Frame();
    B(100)->mtx.m_Value.t = VKVect{0, 10, 0, 0};
    B(100)->InvalidatePos(0);
    QVDoomsCrystalAct *c = C(50);
    c->m_substate = k.state;
    c->m_ydist = 5.0f;
    c->m_scale = 2.0f;
    c->m_rotx = c->m_roty = c->m_rotz = 0.0f;
    c->m_rotxadd = 0.01f;
    c->m_rotyadd = 0.02f;
    c->m_rotzadd = -0.03f;
    c->m_ad = (uint32_t)TRExecFrame() + 1u + (uint32_t)k.adAhead;
    const VKVect v0{0.5f, k.vy, -0.25f, 0};
    c->m_v = v0;
    VKMatrix &m = B(50)->mtx.m_Value;
    m.MakeIdentity();
    m.t = VKVect{30, k.y, 40, 0};
    B(50)->InvalidatePos(0);
    Frame();
    EXPECT_EQ(c->m_substate, k.then);
    const VKVect v = VKVect{v0.x - 0.6f * k.pull, v0.y, v0.z - 0.8f * k.pull, 0};
    EXPECT_NEAR(c->m_v.x, v.x, 1e-6f);
    EXPECT_NEAR(c->m_v.z, v.z, 1e-6f);
    EXPECT_EQ(c->m_v.y, k.state == S::SETTLING ? 0.0f : v0.y);
    const VKVect p = TRWorldPos(B(50));
    EXPECT_NEAR(p.x, 30.0f + (k.moves ? v.x : 0.0f), 1e-5f);
    EXPECT_NEAR(p.y, k.y + (k.moves ? v.y : 0.0f) + k.dy, 1e-5f);
    EXPECT_NEAR(p.z, 40.0f + (k.moves ? v.z : 0.0f), 1e-5f);
    const bool spins = k.state != S::SETTLING || k.moves;
    EXPECT_EQ(c->m_rotx, spins ? 0.01f : 0.0f);
    EXPECT_EQ(c->m_roty, spins ? 0.02f : 0.0f);
    EXPECT_EQ(c->m_rotz, spins ? -0.03f : 0.0f);
    VKMatrix e;
    e.MakeIdentity();
    e.SetRotation(c->m_rotx, c->m_roty, c->m_rotz);
    e.Scale(2.0f);
    EXPECT_NEAR(m.vx.x, e.vx.x, 1e-6f);
    EXPECT_NEAR(m.vx.y, e.vx.y, 1e-6f);
    EXPECT_NEAR(m.vy.z, e.vy.z, 1e-6f);
    EXPECT_NEAR(m.vz.z, e.vz.z, 1e-6f);
    EXPECT_NEAR(m.vz.x, e.vz.x, 1e-6f);
  }
  struct Far {
    float y;
    bool gone;
  } fars[] = {{111, true}, {-91, true}, {115, true}, {110, false}, {-90, false}, {109, false}};
  for (const Far &f : fars) {
    SCOPED_TRACE(f.y);
    Start(std::string(kCenter) + Crystal(50, true, 30, 40, 5.0f, false));
    Frame();
    B(100)->mtx.m_Value.t = VKVect{0, 10, 0, 0};
    B(100)->InvalidatePos(0);
    C(50)->m_substate = S::ORBITING;
    C(50)->m_v = VKVect{};
    B(50)->mtx.m_Value.t = VKVect{30, f.y, 40, 0};
    B(50)->InvalidatePos(0);
    Frame();
    EXPECT_EQ(B(50)->IsOnFlag(VKF_DELETE) != 0, f.gone);
    if (!f.gone) {
      EXPECT_EQ(TRWorldPos(B(50)).y, f.y);
    }
  }
}

// The sonar pull's velocity: the old one x 0.95, plus half the way to 25
// along the sender's z axis from its position, all halved; the pull holds
// until two frames on.
TEST_F(CoreCrystals, SonarPullVelocity) {
  Start(std::string(kCenter) + Crystal(50, true, 0, 200, 0.0f, false));
  Frame();
  Launch(50, 4, 200, 0.0f);
  C(50)->m_v = VKVect{1.0f, -2.0f, 0.5f, 0};
  VKMatrix pulse;
  pulse.MakeIdentity();
  pulse.vz = VKVect{0, 0.6f, -0.8f, 0};
  pulse.t = VKVect{10, 3, 150, 0};
  EXPECT_EQ(TRSendHold(B(50), pulse), 1);
  const VKVect T{10, 3 + 25 * 0.6f, 150 - 25 * 0.8f, 0};
  const VKVect want = (VKVect{1.0f, -2.0f, 0.5f, 0} * 0.95f + (T - VKVect{4, 0, 200, 0}) * 0.5f) * 0.5f;
  EXPECT_NEAR(C(50)->m_v.x, want.x, 1e-5f);
  EXPECT_NEAR(C(50)->m_v.y, want.y, 1e-5f);
  EXPECT_NEAR(C(50)->m_v.z, want.z, 1e-5f);
  EXPECT_EQ(C(50)->m_v.w, 0.0f);
  EXPECT_EQ(C(50)->m_ad, (uint32_t)TRExecFrame() + 2u);
}

// The generator: the first crystal at once, then one every 100 frames up to
// the maximum, each under the link at a point of the path, knowing its
// generator; a crystal gone frees a place.
TEST_F(CoreCrystals, GeneratorKeepsTheStageSupplied) {
  Start(std::string(kCenter) + Crystal(50, false, 0, 0, 0.0f, false) +
        "  child VKBrick 45\n    flags 0x12\n  end\n"
        "  child VKPath 46\n    flags 0x12\n    prop VKPath.m_Points vects 30 0 0 0 0 30 -30 0 0\n  end\n"
        "  child VKBrick 40\n    flags 0x12\n    act QVDoomsCrystalGenAct 41\n      flags 0x2\n"
        "      prop QVDoomsCrystalGenAct.m_crystal id 50\n      prop QVDoomsCrystalGenAct.m_crystallink id 45\n"
        "      prop QVDoomsCrystalGenAct.m_genpath id 46\n      prop QVDoomsCrystalGenAct.m_maxcrystals int 3\n"
        "      prop QVDoomsCrystalGenAct.m_delayrnd int 0\n    end\n"
        "    child VKBrick 42\n      flags 0x12\n    end\n    child VKBrick 43\n      flags 0x12\n    end\n"
        "  end\n");
  auto *gen = Obj<QVDoomsCrystalGenAct>(41);
  std::vector<int> frames;
  for (int f = 0; f < 360; f++) {
    Frame();
    if (Count("game: QVDoomsCrystalGenAct 41 spawns crystal ") > (int)frames.size()) frames.push_back(TRExecFrame());
  }
  ASSERT_EQ(frames.size(), 3u);
  EXPECT_EQ(frames[1] - frames[0], 100);
  EXPECT_EQ(frames[2] - frames[1], 100);
  EXPECT_EQ(gen->m_numofcrystals, 3);
  ASSERT_EQ(B(45)->GetNumChildren(), 3);
  VKBrick *first = B(45)->GetFirstChild();
  auto *c = TRFirstActAs<QVDoomsCrystalAct>(first, QVDoomsCrystalActFactoryInstance.m_nType);
  ASSERT_NE(c, nullptr);
  EXPECT_TRUE(c->IsOnFlag(VKF_ACTIVE));
  EXPECT_EQ(c->m_parentact.Get(), gen);
  EXPECT_EQ(c->m_energyparticles.Get(), B(43));
  first->SetFlag(VKF_DELETE);
  Frame();
  EXPECT_EQ(gen->m_numofcrystals, 2);
  for (int f = 0; f < 100; f++) Frame();
  EXPECT_EQ(gen->m_numofcrystals, 3);
  EXPECT_EQ(Count("spawns crystal"), 4);
}

// The healing place heals what attacks in group 0x10000, nothing else.
TEST_F(CoreCrystals, HealingPlace) {
  Start(Player(0, 0, 0) + "  child VKBrick 80\n    flags 0x12\n    act QVHealingPlace 81\n      flags 0x2\n"
        "    end\n  end\n");
  Frame();
  VKColiInfo ci;
  ci.attack.brick = B(10);
  ci.attack.prim = B(10)->GetFirstPrim();
  trace.clear();
  Take();
  Obj<QVHealingPlace>(81)->OnAutoCollision(&ci, 1);
  EXPECT_EQ(Count("player message 'HEAL' args 0.088"), 1) << trace;
  ci.attack.prim->m_AttackGroup = 0x1;
  Obj<QVHealingPlace>(81)->OnAutoCollision(&ci, 1);
  EXPECT_EQ(Count("player message 'HEAL'"), 1);
}

}  // namespace qvdoomac_test
}  // namespace
