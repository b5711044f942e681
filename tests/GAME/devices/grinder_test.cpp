// The crystal stage's devices in the game object: the crystal brick's
// records and pull, the free crystal's heat, braking, removal and cracks in
// a running grinder, the grinder's blades against the stand-in player, the
// collision limits at a level start, the beam's chain, the cloners'
// timing and live limit, and a cloned crystal sinking through a filter.
#include "GAME/devices/grinder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "GAME/core/creaturekit.h"
#include "GAME/core/gamemsg.h"
#include "GAME/core/gamestate.h"
#include "GAME/devices/jqlegkal.h"
#include "GAME/core/trutil.h"
#include "GAME/creatures/ballistic.h"
#include "GAME/fx/qvglow.h"
#include "GAME/fx/qvmodel.h"
#include "GAME/fx/qvparticle.h"
#include "GAME/gametest.h"
#include "GAME/player/ctrl.h"
#include "VK/vkprim.h"
#include "support/testutil.h"

namespace {
namespace grinder_test {

namespace {

std::string I(int v) { return std::to_string(v); }
std::string F(float v) { return std::to_string(v); }

std::string World(const std::string &children) { return "world VKWorld 1\n  flags 0x12\n" + children + "end\n"; }

// A sphere primitive (radius r) with its groups and, when given, its
// handler act.
std::string Sphere(float r, int attack, int sensor, int handler = 0) {
  return "    prim VKPrimSphere\n      prop VKPrim.m_AttackGroup int " + I(attack) +
         "\n      prop VKPrim.m_SensorGroup int " + I(sensor) + "\n      prop VKPrimSphere.r real " + F(r) + "\n" +
         (handler ? "      prop VKPrim.m_Handler id " + I(handler) + "\n" : "") + "    end\n";
}

// A crystal brick `id` at (x, y, z) (flags as given) with its sphere and
// the text `inside` (acts, children).
std::string Crystal(int id, float x, float y, float z, int attack, const std::string &inside = "",
                    const char *flags = "0x12") {
  return "  child JQCrystalModel " + I(id) + "\n    flags " + flags + "\n    prop VKBrick.mtx at " + F(x) + " " +
         F(y) + " " + F(z) + "\n" + Sphere(0.5f, attack, 0) + inside + "  end\n";
}

std::string Act(const std::string &cls, int id, const std::string &props = "", const char *flags = "0x2") {
  return "    act " + cls + " " + I(id) + "\n      flags " + flags + "\n" + props + "    end\n";
}

std::string Prop(const std::string &cls, const std::string &name, const std::string &kind, const std::string &v) {
  return "      prop " + cls + "." + name + " " + kind + " " + v + "\n";
}

// A sender of `times` messages `code` to `target` in `frame`.
std::string Sender(int id, int frame, int code, int target, int times = 1) {
  return "  child VKBrick " + I(id) + "\n    flags 0x12\n" +
         Act("TRTestCodeSend", id + 1,
             Prop("TRTestCodeSend", "m_nFrame", "int", I(frame)) + Prop("TRTestCodeSend", "m_nCode", "int", I(code)) +
                 Prop("TRTestCodeSend", "m_nTimes", "int", I(times)) +
                 Prop("TRTestCodeSend", "m_idTarget", "id", I(target))) +
         "  end\n";
}

// The executed frames of the game lines that start with `prefix`.
std::vector<int> FramesOf(const std::string &trace, const std::string &prefix) {
  std::vector<int> out;
  size_t at = 0;
  while ((at = trace.find("game: " + prefix, at)) != std::string::npos) {
    const size_t end = trace.find('\n', at);
    const std::string line = trace.substr(at, end - at);
    const size_t f = line.rfind(" in frame ");
    if (f != std::string::npos) out.push_back(std::stoi(line.substr(f + 10)));
    at = end;
  }
  return out;
}

std::string Show(const std::vector<int> &v) {
  std::string s;
  for (int x : v) s += I(x) + " ";
  return s;
}

class Crystals : public TracedGame {
 protected:
  static int Count(const std::string &text, const std::string &s) { return testutil::count_of(text, s); }
  JQCrystalModel *Model(int id) { return Obj<JQCrystalModel>(id); }
  void Place(int id, float x, float y, float z) {
    VKBrick *b = Obj<VKBrick>(id);
    TRSetLocalPos(b, VKVect{x, y, z, 0});
    b->InvalidatePos(0);
  }
};

}  // namespace

// The classes, their owners and their defaults; the grinder's state is a
// template field starting at 4, the beam's heights search everywhere.
TEST_F(Game, CrystalStageClassesAndDefaults) {
  EXPECT_STREQ(JQCrystalModelFactoryInstance.GetBase()->GetClassName(), "VKMovingModel");
  EXPECT_STREQ(JQCrystalActFactoryInstance.GetOwner()->GetClassName(), "VKModel");
  EXPECT_STREQ(JQGrinderActFactoryInstance.GetOwner()->GetClassName(), "VKModel");
  EXPECT_STREQ(JQCrystal2ActFactoryInstance.GetOwner()->GetClassName(), "VKModel");
  JQGrinderActProps g;
  EXPECT_EQ(g.m_state, 4);
  EXPECT_FLOAT_EQ((float)g.m_length, 10.0f);
  EXPECT_FLOAT_EQ((float)g.m_zizz, 3.0f);
  JQCrystalBeamActProps b;
  EXPECT_FLOAT_EQ((float)b.m_range, 10.0f);
  EXPECT_EQ((int)b.m_miny, -1000000);
  EXPECT_EQ((int)b.m_maxy, 1000000);
  EXPECT_EQ(b.m_color.m_Value.r, 128);
  JQCloneProps c;
  EXPECT_EQ((int)c.m_nPos, 1);
  JQLegKalapacsActProps h;
  EXPECT_FLOAT_EQ((float)h.kalapacstime, 3000.0f);
  EXPECT_FLOAT_EQ((float)h.expfact, 20.0f);
  // The beam's descriptors in their order; only the range lives in the
  // instance.
  const char *names[] = {"m_range",  "m_targetgroup", "m_color",    "m_sfxid",    "m_maxy",
                         "m_miny",   "m_otherid",     "m_legkalid", "m_particle", "m_flare"};
  std::vector<VKPropInfo *> order = PropsOf(&JQCrystalBeamActFactoryInstance);
  ASSERT_EQ(order.size(), 10u);
  for (size_t i = 0; i < order.size(); i++) {
    EXPECT_STREQ(order[i]->m_szName, names[i]);
    EXPECT_EQ(order[i]->m_Inst != nullptr, i == 0) << names[i];
  }
}

// Every message is recorded (word 0 truncated, 0 without payload: 14 with
// a data word, as a level's message trigger sends it, too); 19 sets
// the pull switch, 25 pulls while it is set, and a pull lasts one frame.
TEST_F(Crystals, TheCrystalBrickRecordsAndIsPulled) {
  Play(World(Crystal(10, 0, 0, 0, 0)));
  Frame();
  JQCrystalModel *c = Model(10);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->GetMessageHandler(), &JQCrystalModelMes);
  struct Case {
    int32_t code;
    bool word;
    float value;
    int32_t answer, data;
  } cases[] = {{TRMSG_DAMG, true, 2.7f, 0, 2}, {TRMSG_DAMG, true, -2.7f, 0, -2}, {14, false, 0, 0, 0},
               {14, true, 2.0f, 0, 2},          {TRMSG_SONR, false, 0, 0, 0},    {19, true, 0.0f, 1, 0},
               {TRMSG_HOLD, false, 0, 1, 0}};
  for (const Case &k : cases) {
    float w = k.value;
    EXPECT_EQ(c->Message(k.code, k.word ? &w : nullptr), k.answer) << k.code;
    EXPECT_EQ(c->m_lastmessage, k.code);
    EXPECT_EQ(c->m_lastmesdata, k.data) << k.code;
  }
  // A block sent with its size records its word 0 only when it has one.
  float one = 1.0f;
  EXPECT_EQ(TRSendBlock(c, 14, &one, 0), 0);
  EXPECT_EQ(c->m_lastmesdata, 0);
  EXPECT_EQ(TRSendBlock(c, 14, &one, 1), 0);
  EXPECT_EQ(c->m_lastmesdata, 1);
  VKMatrix held;
  held.MakeIdentity();
  held.vy = VKVect{0, 0.8f, 0.6f, 0};
  held.vz = VKVect{0, -0.6f, 0.8f, 0};
  held.t = VKVect{1, 2, 3, 0};
  Place(10, 4, 0, 0);
  TRSendHold(c, held);
  Frame();
  EXPECT_FLOAT_EQ(TRLocalPos(c).x, 4.0f) << "no pull while switched off";
  float on = 1.0f;
  EXPECT_EQ(c->Message(19, &on), 1);
  EXPECT_EQ((int)c->m_forceenable, 1);
  TRSendHold(c, held);  // target: z axis * 15 + position = (1, -7, 15)
  EXPECT_EQ(c->m_lastmessage, TRMSG_HOLD);
  Frame();
  // A quarter of the way from (4, 0, 0).
  EXPECT_FLOAT_EQ(TRLocalPos(c).x, 3.25f);
  EXPECT_FLOAT_EQ(TRLocalPos(c).y, -1.75f);
  EXPECT_FLOAT_EQ(TRLocalPos(c).z, 3.75f);
  EXPECT_EQ(c->m_MovingPart.GetState(), VKMM_MOVING);
  Frame();
  EXPECT_FLOAT_EQ(TRLocalPos(c).z, 3.75f) << "a pull lasts only while 25 keeps coming";
}

// The beam's effects on a crystal brick are stopped and removed in the
// first frame it is not beamed (m_beamed 0): the particle effect, and the
// flare with its first child flare; beamed, they stay.
TEST_F(Crystals, TheCrystalBrickDropsItsEffectsWhenNotBeamed) {
  for (int beamed : {1, 0}) {
    SCOPED_TRACE(beamed);
    PlayNext(World("  child QVParticle2000 12\n    flags 0x2\n  end\n  child QVFlare 13\n    flags 0x2\n"
                   "    child QVFlare 14\n      flags 0x2\n    end\n  end\n" + Crystal(10, 0, 0, 0, 0)));
    Frame();
    JQCrystalModel *c = Model(10);
    VKBrick *root = vkGame.GetRoot();
    auto *particle = static_cast<QVParticle2000 *>(root->Clone(VKGetBrickProps(12), 1, 0));
    auto *flare = static_cast<QVFlare *>(root->Clone(VKGetBrickProps(13), 1, 0));
    ASSERT_TRUE(particle && flare && flare->GetFirstChild());
    const int32_t ids[] = {(int32_t)particle->GetID(), (int32_t)flare->GetID(),
                           (int32_t)flare->GetFirstChild()->GetID()};
    c->m_fx1 = particle;
    c->m_fx2 = flare;
    c->m_beamed = beamed;
    Frame();
    Frame();
    for (int32_t id : ids) EXPECT_EQ(Obj<VKBrick>(id) == nullptr, beamed == 0) << id;
    EXPECT_EQ(c->m_fx1.Get() == nullptr, beamed == 0);
    EXPECT_EQ(c->m_fx2.Get() == nullptr, beamed == 0);
  }
}

// SimpleExclude: back to last frame's place for t <= 0.01, else part way.
TEST_F(Crystals, SimpleExcludeGoesBackAlongTheLastMove) {
  Play(World("  child VKBrick 10\n    flags 0x12\n  end\n"));
  Frame();
  VKBrick *b = Obj<VKBrick>(10);
  b->SetOldMatrix(nullptr);
  Place(10, 4, 0, 0);
  for (float t : {0.0f, 0.01f, -1.0f}) {
    Place(10, 4, 0, 0);
    SimpleExclude(b, t);
    EXPECT_FLOAT_EQ(b->GetAbsMatrix().t.x, 0.0f) << t;
  }
  Place(10, 4, 0, 0);
  SimpleExclude(b, 0.51f);
  EXPECT_FLOAT_EQ(b->GetAbsMatrix().t.x, 2.0f);
}

// Four 14s in one frame from 0: 3, 6, 9, 10 and the heated sensor bit;
// heated frames draw twice, float up and count down; the first frame at 0
// cools the crystal (bit off, -1) and stops its particle and flare; a
// cooled crystal goes to 2 on the next 14.
TEST_F(Crystals, BeamHeatCapsAtTenAndCoolsDown) {
  Play(World("  child QVParticle2000 12\n    flags 0x2\n  end\n  child QVFlare 13\n    flags 0x2\n  end\n" +
             Crystal(10, 0, 0, 0, 0, Act("JQCrystalAct", 11))));
  Frame();
  auto *a = Obj<JQCrystalAct>(11);
  VKBrick *c = Obj<VKBrick>(10);
  // Effects on the crystal, as the beam puts them there.
  VKBrick *particle = c->Clone(VKGetBrickProps(12), 1, 0);
  VKBrick *flare = c->Clone(VKGetBrickProps(13), 1, 0);
  ASSERT_NE(particle, nullptr);
  ASSERT_NE(flare, nullptr);
  const int32_t particleId = particle->GetID(), flareId = flare->GetID();
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(c->GetMessageHandler(), &JQCrystalMes);
  EXPECT_EQ(a->m_inlaser, -1) << "the activation's 0 cools down at once";
  EXPECT_EQ(a->m_state, 0);
  Frame();
  EXPECT_NE(Obj<VKBrick>(particleId), nullptr) << "a cooled crystal keeps them";
  EXPECT_NE(Obj<VKBrick>(flareId), nullptr);
  EXPECT_EQ(TRSend(c, 14), 0);
  EXPECT_EQ(a->m_inlaser, 2);
  Frame();
  Frame();
  EXPECT_EQ(a->m_inlaser, 0);
  Take();
  std::vector<int> seen;
  for (int i = 0; i < 4; i++) {
    EXPECT_EQ(TRSend(c, 14), 0);
    seen.push_back(a->m_inlaser);
  }
  EXPECT_EQ(seen, (std::vector<int>{3, 6, 9, 10}));
  EXPECT_TRUE((int32_t)c->GetFirstPrim()->m_SensorGroup & 0x40000);
  const std::string t = Take();
  EXPECT_NE(t.find("JQCrystalAct 11 m_inlaser 9 -> 10"), std::string::npos) << t;
  // Heated frames: two draws each, the crystal floats up and spins.
  for (int i = 0; i < 10; i++) {
    uint32_t x = __vkrnd;
    x = x * 214013u + 2531011u;
    x = x * 214013u + 2531011u;
    const float y = TRLocalPos(c).y;
    Frame();
    EXPECT_EQ(__vkrnd, x) << i;
    EXPECT_FLOAT_EQ(TRLocalPos(c).y, y + 0.05f);
    EXPECT_EQ(a->m_inlaser, 9 - i);
    EXPECT_GE(a->m_r.x, 0.0f);
    EXPECT_LT(a->m_r.x, 1.57f);
  }
  EXPECT_NE(Obj<VKBrick>(particleId), nullptr);
  Frame();
  EXPECT_EQ(a->m_inlaser, -1);
  EXPECT_FALSE((int32_t)c->GetFirstPrim()->m_SensorGroup & 0x40000);
  Frame();
  EXPECT_EQ(Obj<VKBrick>(particleId), nullptr) << "the particle effect goes";
  EXPECT_EQ(Obj<VKBrick>(flareId), nullptr) << "the flare goes";
  EXPECT_EQ(TRSend(c, 14), 0);
  EXPECT_EQ(a->m_inlaser, 2);
}

// 19: braking on and off (0 from braking state 1 exchanges the drift
// speeds), the same state again changes nothing; 15 removes the crystal;
// other codes are not handled.
TEST_F(Crystals, BrakingAndRemovalByMessage) {
  Play(World(Crystal(10, 0, 0, 0, 0,
                     Act("JQCrystalAct", 11,
                         Prop("JQCrystalAct", "m_spx", "real", "0.5") +
                             Prop("JQCrystalAct", "m_spz", "real", "0.25")))));
  Frame();
  auto *a = Obj<JQCrystalAct>(11);
  VKBrick *c = Obj<VKBrick>(10);
  EXPECT_FLOAT_EQ(a->m_spx, 0.5f);
  EXPECT_FLOAT_EQ(a->m_spz, 0.25f);
  float w = 1;
  EXPECT_EQ(c->Message(19, &w), 0);
  EXPECT_EQ(a->m_collstate, 1);
  a->m_restrict = JQCrystalAct::RESTING;
  EXPECT_EQ(c->Message(19, &w), 0);
  EXPECT_EQ(a->m_restrict, JQCrystalAct::RESTING) << "the same state changes nothing";
  a->m_v = VKVect{1, 1, 1, 0};
  w = 0;
  EXPECT_EQ(c->Message(19, &w), 0);
  EXPECT_EQ(a->m_collstate, 0);
  EXPECT_FLOAT_EQ(a->m_spx, 0.25f);
  EXPECT_FLOAT_EQ(a->m_spz, 0.5f);
  EXPECT_FLOAT_EQ(a->m_v.x, 0.0f);
  EXPECT_FLOAT_EQ(a->m_v.z, 0.0f);
  EXPECT_EQ(a->m_restrict, 0);
  EXPECT_EQ(TRSendDamage(c, 1), -1);
  EXPECT_EQ(TRSend(c, 15), 0);
  Frame();
  EXPECT_EQ(Obj<VKBrick>(10), nullptr);
}

// Release (19 with -1): near the player the crystal goes over to its
// inertia act (speed in its own axes per second, the handler id, never at
// rest, its own handler back, bit 2 off its sensor group, effects left
// under the world root); far from the player it is removed; without a
// player it is handed over.
TEST_F(Crystals, ReleaseHandsOverToTheInertiaActOrRemovesAFarCrystal) {
  const std::string player =
      "  child TRActor 90\n    flags 0x12\n    prop VKBrick.mtx at 0 0 5\n"
      "    act VKTestStandIn 91\n      flags 0x2\n    end\n  end\n";
  const std::string crystal = [](int x) {
    return "  child JQCrystalModel 10\n    flags 0x12\n    prop VKBrick.mtx at 0 0 " + I(x) +
           " 0 90 0\n    prim VKPrimSphere\n      prop VKPrim.m_SensorGroup int 6\n    end\n" +
           Act("TRInertia", 12, "", "0x0") + Act("JQCrystalAct", 11) +
           "    child QVParticle2000 13\n      flags 0x12\n    end\n  end\n";
  }(0);
  Play(World(player + crystal));
  Frame();
  auto *a = Obj<JQCrystalAct>(11);
  auto *in = Obj<TRInertia>(12);
  VKBrick *c = Obj<VKBrick>(10);
  a->m_v = VKVect{0.5f, 0, 0, 0};
  float w = -1;
  EXPECT_EQ(c->Message(19, &w), 0);
  EXPECT_FALSE(a->IsOnFlag(VKF_ACTIVE));
  EXPECT_EQ(c->GetMessageHandler(), &JQCrystalModelMes);
  EXPECT_EQ((int32_t)c->GetFirstPrim()->m_Handler, 12);
  EXPECT_EQ((int32_t)c->GetFirstPrim()->m_SensorGroup, 4);
  EXPECT_TRUE(c->GetMovingPart()->IsOnMMFlag(VKMM_NOSETTLE));
  // Turned a quarter about y: the parent's x is the crystal's z.
  EXPECT_NEAR(std::fabs(in->m_InitSpeed.m_Value.z), 0.5f * vkActFrameRate, 1e-4f);
  EXPECT_NEAR(in->m_InitSpeed.m_Value.x, 0.0f, 1e-4f);
  // Far: removed.
  PlayNext(
      World(player + "  child VKBrick 5\n    flags 0x12\n    prop VKBrick.mtx at 0 0 300\n" + crystal + "  end\n"));
  Frame();
  EXPECT_EQ(Obj<VKBrick>(10)->Message(19, &w), 0);
  Frame();
  EXPECT_EQ(Obj<VKBrick>(10), nullptr);
  // No player: no distance to be far at, so it is handed over.
  PlayNext(World("  child VKBrick 5\n    flags 0x12\n    prop VKBrick.mtx at 0 0 300\n" + crystal + "  end\n"));
  Frame();
  ASSERT_EQ(trZuvo, nullptr);
  EXPECT_EQ(Obj<VKBrick>(10)->Message(19, &w), 0);
  Frame();
  ASSERT_NE(Obj<VKBrick>(10), nullptr);
  EXPECT_TRUE(Obj<TRInertia>(12)->IsOnFlag(VKF_ACTIVE));
  EXPECT_FALSE(Obj<JQCrystalAct>(11)->IsOnFlag(VKF_ACTIVE));
}

// The crystal's three looks: templates 60, 61, 62 (hidden, not made at
// start).
const char kLooks[] =
    "  child VKModel 60\n    flags 0x102\n  end\n  child VKModel 61\n    flags 0x102\n  end\n"
    "  child VKModel 62\n    flags 0x102\n  end\n";

// A floor: the carrier `id` (a creature brick with `actor`; moved by (vx,
// 0, 0) a frame when vx is not 0) holding the plain brick id + 1 whose box
// (x and z -50 .. 50) has its top at `top` and senses `sensor`; with
// `model` a model id + 2 follows the floor brick.
std::string Floor(int id, float top, int sensor, float vx = 0, bool model = false, bool actor = false) {
  std::string s = std::string("  child ") + (actor ? "TRActor " : "VKBrick ") + I(id) + "\n    flags 0x12\n";
  if (vx != 0) s += Act("WvThrow", id + 5, Prop("WvThrow", "m_vx", "real", F(vx)));
  s += "    child VKBrick " + I(id + 1) + "\n      flags 0x12\n      prim VKPrimBox\n" +
       "        prop VKPrim.m_SensorGroup int " + I(sensor) + "\n        prop VKPrimBox.bound box -50 " + F(top - 1) +
       " -50 50 " + F(top) + " 50\n      end\n    end\n";
  if (model) s += "    child VKModel " + I(id + 2) + "\n      flags 0x12\n    end\n";
  return s + "  end\n";
}

// The generator's value after n more draws, over 32768.
float Draw(int n) {
  uint32_t x = __vkrnd;
  for (int i = 0; i < n; i++) x = x * 214013u + 2531011u;
  return (float)((x >> 16) & 0x7FFF) / 32768.0f;
}

// The free crystal's rest, bounce and drift, with nothing to touch:
// resting, a fall faster than 0.1 bounces at a third of it upward and ends
// the rest, a slower fall or a rise stops; drifting (m_collstate 0) x and
// z go an eighth of the way to m_spx and m_spz (onto them within 0.01),
// braking a sixteenth of the way to 0 (onto it within 0.001); not resting
// the speed is kept. The crystal moves by the speed the frame leaves.
TEST_F(Crystals, FreeCrystalRestBounceAndDrift) {
  Play(World(Crystal(10, 0, 0, 0, 0, Act("JQCrystalAct", 11))));
  Frame();
  auto *a = Obj<JQCrystalAct>(11);
  VKBrick *c = Obj<VKBrick>(10);
  const int R = JQCrystalAct::RESTING;
  struct Case {
    int coll, rest;
    VKVect v;
    float spx, spz;
    VKVect want;
    int restAfter;
  } cases[] = {
      {0, R, {0, -0.3f, 0, 0}, 0, 0, {0, 0.1f, 0, 0}, 0},
      {0, R, {0, -0.1f, 0, 0}, 0, 0, {0, 0, 0, 0}, R},
      {0, R, {0, 0.2f, 0, 0}, 0, 0, {0, 0, 0, 0}, R},
      {0, R, {0, 0, 0, 0}, 0.4f, 0.8f, {0.05f, 0, 0.1f, 0}, R},
      {0, R, {0.395f, 0, 0.795f, 0}, 0.4f, 0.8f, {0.4f, 0, 0.8f, 0}, R},
      {0, R, {0.38f, 0, 0.78f, 0}, 0.4f, 0.8f, {0.38f + 0.02f / 8, 0, 0.78f + 0.02f / 8, 0}, R},
      {2, R, {0.0005f, 0, 0.8f, 0}, 0.4f, 0.8f, {0, 0, 0.75f, 0}, 0},
      {2, R, {0.8f, 0, -0.0005f, 0}, 0.4f, 0.8f, {0.75f, 0, 0, 0}, 0},
      {1, R, {0.5f, 0, 0.0015f, 0}, 0, 0, {0.5f - 0.5f / 16, 0, 0.0015f - 0.0015f / 16, 0}, 0},
      {0, 0, {0.3f, -0.2f, 0.1f, 0}, 0.4f, 0.8f, {0.3f, -0.2f, 0.1f, 0}, 0},
      {0, R, {0, -0.105f, 0, 0}, 0, 0, {0, 0.035f, 0, 0}, 0},
      {0, R, {0.3895f, 0, 0.7895f, 0}, 0.4f, 0.8f, {0.3895f + 0.0105f / 8, 0, 0.7895f + 0.0105f / 8, 0}, R},
      {3, R, {0.00105f, 0, -0.00105f, 0}, 0, 0, {0.00105f - 0.00105f / 16, 0, -0.00105f + 0.00105f / 16, 0}, 0},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(std::to_string(k.coll) + " " + std::to_string(k.v.x) + " " + std::to_string(k.v.y) + " " +
                 std::to_string(k.v.z));
    a->m_collstate = k.coll;
    a->m_restrict = k.rest;
    a->m_v = k.v;
    a->m_spx = k.spx;
    a->m_spz = k.spz;
    a->m_zizz = 0;
    a->m_r = VKVect{};
    const VKVect before = TRLocalPos(c);
    Frame();
    EXPECT_FLOAT_EQ(a->m_v.x, k.want.x);
    EXPECT_FLOAT_EQ(a->m_v.y, k.want.y);
    EXPECT_FLOAT_EQ(a->m_v.z, k.want.z);
    EXPECT_EQ(a->m_restrict, k.restAfter);
    const VKVect moved = TRLocalPos(c) - before;
    EXPECT_NEAR(moved.x, k.want.x, 1e-5f);
    EXPECT_NEAR(moved.y, k.want.y, 1e-5f);
    EXPECT_NEAR(moved.z, k.want.z, 1e-5f);
  }
}

// The wobble and the spin: with m_zizz set the spin becomes (-2 z, rnd x 2
// z, 0) degrees in radians (braking state 1: the speed's x and z) and z
// falls by 1/m_drop of itself (onto 0 within 0.05); then each spin
// component falls by an eighth (onto 0 within 0.00174533) unless the
// crystal is heated with a wobble running. The crystal turns about the
// spin by its length.
TEST_F(Crystals, WobbleAndSpin) {
  Play(World(Crystal(10, 0, 0, 0, 0, Act("JQCrystalAct", 11))));
  Frame();
  auto *a = Obj<JQCrystalAct>(11);
  VKBrick *c = Obj<VKBrick>(10);
  const float deg = 0.0174533f;
  struct Case {
    int coll;
    float zizz;
    int drop, inlaser;
    VKVect r, v;
    int draw;        // the draw of the wobble (after the heat's two), 0: none
    float wantx, wantz, decay, zizzAfter;  // the spin's x and z before the decay
  } cases[] = {
      {0, 10, 16, -1, {0, 0, 0, 0}, {0, 0, 0, 0}, 1, -20 * deg, 0, 7.0f / 8, 10 - 10.0f / 16},
      {1, 10, 4, -1, {0, 0, 0, 0}, {0.2f, 0, 0.4f, 0}, 0, 0.2f, 0.4f, 7.0f / 8, 7.5f},
      {0, 0.04f, 16, -1, {0, 0, 0, 0}, {0, 0, 0, 0}, 1, -0.08f * deg, 0, 7.0f / 8, 0},  // all below the tolerance
      {0, 10, 16, 5, {0, 0, 0, 0}, {0, 0, 0, 0}, 3, -20 * deg, 0, 1, 10 - 10.0f / 16},
      {0, 0, 16, -1, {0.1f, 0.001f, -0.2f, 0}, {0, 0, 0, 0}, 0, 0.1f, -0.2f, 7.0f / 8, 0},
      {0, 0, 16, -1, {0.0018f, 0, 0.0018f, 0}, {0, 0, 0, 0}, 0, 0.0018f, 0.0018f, 7.0f / 8, 0},
      {0, 0, 16, -1, {0, 0.0018f, 0.001f, 0}, {0, 0, 0, 0}, 0, 0, 0.001f, 7.0f / 8, 0},
      {0, 0.052f, 16, -1, {0, 0, 0, 0}, {0, 0, 0, 0}, 1, -0.104f * deg, 0, 7.0f / 8, 0.052f - 0.052f / 16},
      {0, 10, 16, 2, {0, 0, 0, 0}, {0, 0, 0, 0}, 3, -20 * deg, 0, 1, 10 - 10.0f / 16},
      // (the heat's last frame: 0 by the decay, so the spin decays)
      {0, 10, 16, 1, {0, 0, 0, 0}, {0, 0, 0, 0}, 3, -20 * deg, 0, 7.0f / 8, 10 - 10.0f / 16},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(std::to_string(k.coll) + " " + std::to_string(k.zizz) + " " + std::to_string(k.inlaser));
    VKMatrix &m = c->mtx.m_Value;
    const VKVect at = m.t;
    m.MakeIdentity();
    m.t = at;
    c->InvalidatePos(0);
    a->m_collstate = k.coll;
    a->m_restrict = 0;
    a->m_zizz = k.zizz;
    a->m_drop = k.drop;
    a->m_inlaser = k.inlaser;
    a->m_r = k.r;
    a->m_v = k.v;
    const float rnd = k.draw ? Draw(k.draw) : 0.0f;
    Frame();
    const float wy = k.draw ? rnd * 2 * k.zizz * deg : (k.zizz != 0 ? 0 : k.r.y);
    // The decay: an eighth less, or 0 below the tolerance (none: decay 1).
    auto decayed = [&](float v) { return k.decay == 1 ? v : std::fabs(v) < 0.00174533f ? 0.0f : v * 7 / 8; };
    const VKVect want{decayed(k.wantx), decayed(wy), decayed(k.wantz), 0};
    EXPECT_NEAR(a->m_r.x, want.x, 1e-6f);
    EXPECT_NEAR(a->m_r.y, want.y, 1e-6f);
    EXPECT_NEAR(a->m_r.z, want.z, 1e-6f);
    EXPECT_FLOAT_EQ(a->m_zizz, k.zizzAfter);
    // Turned about the spin by its length: the axis stays, the trace is
    // 1 + 2 cos(angle) (the engine's sine table: to 5e-4).
    const VKMatrix &t = c->mtx.m_Value;
    const float angle = want.GetLength();
    EXPECT_NEAR(t.vx.x + t.vy.y + t.vz.z, 1 + 2 * std::cos(angle), 5e-4f);
    if (angle > 0) {
      const VKVect ax = want * (1.0f / angle);
      EXPECT_NEAR(t.vx * ax, ax.x, 5e-4f);
      EXPECT_NEAR(t.vy * ax, ax.y, 5e-4f);
      EXPECT_NEAR(t.vz * ax, ax.z, 5e-4f);
    }
  }
  // Heated without a wobble: the spin of the two draws (r1 x 1.57, r2 x
  // 1.57, 0), then an eighth less.
  a->m_zizz = 0;
  a->m_inlaser = 4;
  a->m_r = VKVect{};
  const float r1 = Draw(1), r2 = Draw(2);
  Frame();
  EXPECT_NEAR(a->m_r.x, r1 * 1.57f * 7 / 8, 1e-6f);
  EXPECT_NEAR(a->m_r.y, r2 * 1.57f * 7 / 8, 1e-6f);
  EXPECT_EQ(a->m_r.z, 0.0f);
}

// Ground contact while drifting: a crystal falling onto the floor (group 1)
// is put back along its move, no deeper than touching, and rests; the
// next frame its fall (-0.3, kept) bounces to 0.1 upward and ends the
// rest. A floor under a grinder's actor (type 1) is passed through.
TEST_F(Crystals, GroundContactPutsBackAndBounces) {
  for (bool grinder : {false, true}) {
    SCOPED_TRACE(grinder);
    PlayNext(World(Crystal(10, 0, 2, 0, 1, Act("JQCrystalAct", 11)) + Floor(20, 0, 1, 0, false, grinder)));
    Frame();
    if (grinder) Obj<TRActor>(20)->m_Type = 1;
    auto *a = Obj<JQCrystalAct>(11);
    Place(10, 0, 0.7f, 0);
    a->m_v = VKVect{0, -0.3f, 0, 0};
    a->m_restrict = 0;
    Frame();
    const float y = TRLocalPos(Obj<VKBrick>(10)).y;
    EXPECT_FLOAT_EQ(a->m_v.y, -0.3f);
    if (grinder) {
      EXPECT_FLOAT_EQ(y, 0.4f);
      EXPECT_EQ(a->m_restrict, 0);
      // (a floor of group 1 is no grinder contact)
      EXPECT_EQ(a->m_coll, 0);
      EXPECT_EQ(a->m_tcolltimer, 0);
      EXPECT_EQ(a->m_zizz, 0.0f);
      continue;
    }
    EXPECT_GE(y, 0.5f - 1e-4f);
    EXPECT_LT(y, 0.7f);
    EXPECT_EQ(a->m_restrict, JQCrystalAct::RESTING);
    Frame();
    EXPECT_FLOAT_EQ(a->m_v.y, 0.1f);
    EXPECT_EQ(a->m_restrict, 0);
    EXPECT_NEAR(TRLocalPos(Obj<VKBrick>(10)).y, y + 0.1f, 1e-5f);
  }
}

// Contacts while braking (m_collstate not 0) are resolved by
// HandleCollision: the crystal is put back along its move, carried by the
// floor's own move of the frame (0.5 in x, its height not), and bounced:
// the speed loses 0.8 of its part along the contact normal; moving in x or
// z it wobbles (10), and it rests. A floor brick with a model after it is
// left alone (the crystal still rests).
TEST_F(Crystals, BrakingContactCarriesAndBounces) {
  // The braking contacts take groups 1 and 0x1000; the wobble needs a
  // speed in x or z.
  struct Case {
    int floor;
    VKVect v;
    float zizz;
  } cases[] = {{1, {0, -0.3f, 0.2f, 0}, 10}, {0x1000, {0.1f, -0.3f, 0, 0}, 10}, {0x1000, {0, -0.3f, 0, 0}, 0}};
  for (const Case &k : cases) {
    SCOPED_TRACE(std::to_string(k.floor) + " " + std::to_string(k.v.x));
    PlayNext(World(Floor(20, 0, k.floor) + Crystal(10, 0, 2, 0, 0x1001, Act("JQCrystalAct", 11))));
    Frame();
    auto *a = Obj<JQCrystalAct>(11);
    float w = 2;
    Obj<VKBrick>(10)->Message(19, &w);
    Place(10, 0, 0.7f, 0);
    a->m_v = k.v;
    a->m_zizz = 0;
    Frame();
    EXPECT_EQ(a->m_restrict, JQCrystalAct::RESTING);
    EXPECT_NEAR(a->m_v.y, -0.3f + 0.8f * 0.3f, 1e-6f);
    EXPECT_EQ(a->m_zizz, k.zizz);
  }
  for (bool model : {false, true}) {
    SCOPED_TRACE(model);
    PlayNext(World(Floor(20, 0, 0x1000, 0.5f, model) + Crystal(10, 0, 2, 0, 0x1001, Act("JQCrystalAct", 11))));
    Frame();
    auto *a = Obj<JQCrystalAct>(11);
    float w = 2;
    Obj<VKBrick>(10)->Message(19, &w);
    ASSERT_EQ(a->m_collstate, 2);
    Place(10, 0, 0.7f, 0);
    a->m_v = VKVect{0, -0.3f, 0.2f, 0};
    a->m_zizz = 0;
    Frame();
    const VKVect p = TRLocalPos(Obj<VKBrick>(10));
    EXPECT_EQ(a->m_restrict, JQCrystalAct::RESTING);
    if (model) {
      EXPECT_FLOAT_EQ(p.x, 0.0f);
      EXPECT_FLOAT_EQ(p.y, 0.4f);
      EXPECT_FLOAT_EQ(a->m_v.y, -0.3f);
      EXPECT_EQ(a->m_zizz, 0.0f);
      continue;
    }
    EXPECT_NEAR(p.x, 0.5f, 1e-5f);
    EXPECT_GE(p.y, 0.5f - 1e-4f);
    EXPECT_LT(p.y, 0.7f);
    EXPECT_NEAR(p.z / 0.2f, (0.7f - p.y) / 0.3f, 1e-4f);  // back along its own move
    EXPECT_NEAR(a->m_v.x, 0.0f, 1e-6f);
    EXPECT_NEAR(a->m_v.y, -0.3f + 0.8f * 0.3f, 1e-6f);
    EXPECT_NEAR(a->m_v.z, 0.2f, 1e-6f);
    EXPECT_EQ(a->m_zizz, 10.0f);
  }
}

// The collision pass: a crystal that attacks a model (group 2) resolves
// its group-1 contacts of the moment with HandleCollision (here the floor
// it rests on: it wobbles, 10, as it drifts in z); sensed by the model, or
// without the model, it does nothing there. With no floor under it (and
// not resting) touching the model alone does not make it rest.
TEST_F(Crystals, AutoCollisionWithAModelResolvesTheFloor) {
  struct Case {
    bool model;
    int attack, sensor;  // the crystal's
    float zizz;
    bool floor = true;
  } cases[] = {{true, 3, 0, 10}, {false, 3, 0, 0}, {true, 1, 2, 0}, {true, 3, 0, 0, false}};
  for (const Case &k : cases) {
    if (!k.floor) {
      SCOPED_TRACE("no floor");
      PlayNext(World("  child JQCrystalModel 10\n    flags 0x812\n    prop VKBrick.mtx at 0 0.45 0\n" +
                     Sphere(0.5f, k.attack, k.sensor, 11) + Act("JQCrystalAct", 11) +
                     "  end\n  child VKModel 40\n    flags 0x812\n    prop VKBrick.mtx at 0 0.45 0.5\n" +
                     Sphere(1.0f, 0, 2) + "  end\n"));
      Frame();
      auto *a = Obj<JQCrystalAct>(11);
      Place(10, 0, 0.45f, 0);
      a->m_restrict = 0;
      a->m_v = VKVect{0, 0, 0.2f, 0};
      Frame();
      EXPECT_EQ(a->m_restrict, 0);
      EXPECT_EQ(a->m_zizz, 0.0f);
      continue;
    }
    SCOPED_TRACE(std::to_string(k.model) + " " + std::to_string(k.attack));
    const std::string crystal = "  child JQCrystalModel 10\n    flags 0x812\n    prop VKBrick.mtx at 0 0.45 0\n" +
                                Sphere(0.5f, k.attack, k.sensor, 11) + Act("JQCrystalAct", 11) + "  end\n";
    const std::string other = k.model ? "  child VKModel 40\n    flags 0x812\n    prop VKBrick.mtx at 0 0.45 0.5\n" +
                                            Sphere(1.0f, k.sensor ? 2 : 0, k.sensor ? 0 : 2) + "  end\n"
                                      : std::string();
    PlayNext(World(crystal + Floor(20, 0, 1) + other));
    Frame();
    auto *a = Obj<JQCrystalAct>(11);
    Place(10, 0, 0.45f, 0);
    a->m_restrict = JQCrystalAct::RESTING;
    a->m_v = VKVect{0, 0, 0.2f, 0};
    a->m_spz = 0.2f;
    a->m_spx = 0;
    a->m_zizz = 0;
    Frame();
    EXPECT_EQ(a->m_zizz, k.zizz);
    EXPECT_EQ(a->m_restrict, JQCrystalAct::RESTING);
    // Resting, its own frame tests nothing: without the pass it drifts on.
    if (!k.model) { EXPECT_FLOAT_EQ(TRLocalPos(Obj<VKBrick>(10)).z, 0.2f); }
  }
}

// A crystal that falls below a height of -500 is removed.
TEST_F(Crystals, RemovedBelowMinus500) {
  for (float y : {-499.85f, -499.75f}) {
    SCOPED_TRACE(y);
    PlayNext(World(Crystal(10, 0, 0, 0, 0, Act("JQCrystalAct", 11))));
    Frame();
    Place(10, 0, y, 0);
    Obj<JQCrystalAct>(11)->m_v = VKVect{0, -0.2f, 0, 0};
    Frame();
    Frame();
    EXPECT_EQ(Obj<VKBrick>(10) == nullptr, y > -499.8f ? false : true);
  }
}

// Release by distance to the player, squared against 40,000 (200): at 200
// or nearer the crystal goes over to its inertia act (left inactive by the
// crystal's activation), bit 2 leaves its sensor group (7 to 5) and the
// first particle effect and flare among it and its following siblings go
// under the world root where they were, switched off; beyond 200 it is
// removed. Without an inertia act a near crystal stays as it is. The
// hand-over is for this run only: the level's templates keep their
// active switches.
TEST_F(Crystals, ReleaseByDistanceAndItsEffects) {
  struct Case {
    float d;
    bool inertia, kept;
  } cases[] = {{199.9f, true, true}, {200, true, true}, {200.1f, true, false}, {5, false, true}};
  for (const Case &k : cases) {
    SCOPED_TRACE(std::to_string(k.d) + " " + std::to_string(k.inertia));
    PlayNext(World("  child TRActor 90\n    flags 0x12\n    act VKTestStandIn 91\n      flags 0x2\n    end\n  end\n"
                   "  child VKBrick 5\n    flags 0x12\n"
                   "  child JQCrystalModel 10\n    flags 0x12\n"
                   "    prim VKPrimSphere\n      prop VKPrim.m_SensorGroup int 7\n    end\n" +
                   (k.inertia ? Act("TRInertia", 12) : std::string()) + Act("JQCrystalAct", 11) + "  end\n" +
                   "  child QVParticle2000 15\n    flags 0x12\n    prop VKBrick.mtx at 3 4 5\n  end\n"
                   "  child QVFlare 16\n    flags 0x12\n    prop VKBrick.mtx at 3 4 5\n  end\n"
                   "  end\n"));
    Frame();
    auto *a = Obj<JQCrystalAct>(11);
    if (k.inertia) { EXPECT_FALSE(Obj<TRInertia>(12)->IsOnFlag(VKF_ACTIVE)); }
    Place(10, 0, 0, k.d);
    a->m_restrict = JQCrystalAct::RESTING;
    float w = -1;
    EXPECT_EQ(Obj<VKBrick>(10)->Message(19, &w), 0);
    Frame();
    VKBrick *c = Obj<VKBrick>(10);
    ASSERT_EQ(c != nullptr, k.kept);
    if (!k.kept) continue;
    if (!k.inertia) {
      EXPECT_TRUE(a->IsOnFlag(VKF_ACTIVE));
      EXPECT_EQ(c->GetMessageHandler(), &JQCrystalMes);
      EXPECT_EQ(Obj<VKBrick>(15)->GetParent(), Obj<VKBrick>(5));
      continue;
    }
    EXPECT_TRUE(Obj<TRInertia>(12)->IsOnFlag(VKF_ACTIVE));
    EXPECT_FALSE(a->IsOnFlag(VKF_ACTIVE));
    EXPECT_EQ((int32_t)c->GetFirstPrim()->m_SensorGroup, 5);
    for (int fx : {15, 16}) {
      EXPECT_EQ(Obj<VKBrick>(fx)->GetParent(), vkGame.GetRoot()) << fx;
      EXPECT_FALSE(Obj<VKBrick>(fx)->IsOnFlag(VKF_ACTIVE)) << fx;
      const VKVect p = TRWorldPos(Obj<VKBrick>(fx));
      EXPECT_NEAR(p.x, 3.0f, 1e-5f) << fx;
      EXPECT_NEAR(p.y, 4.0f, 1e-5f) << fx;
      EXPECT_NEAR(p.z, 5.0f, 1e-5f) << fx;
    }
    EXPECT_TRUE(a->GetProps()->IsOnFlag(VKF_ACTIVE));
    EXPECT_TRUE(Obj<TRInertia>(12)->GetProps()->IsOnFlag(VKF_ACTIVE));
  }
}

// Activation: the crystal is shifted in x by rnd x 7 - 3.5 (one draw over
// 32768), shows look 0 (template 60, shown though its template is hidden),
// drifts at (0, 0, m_spz) without spin and its moving part checks at most
// 3 contacts a step. Activated again after cracks it shows look 0 anew.
TEST_F(Crystals, ActivationShiftsAndShowsLookZero) {
  Play(World(std::string(kLooks) +
             Crystal(10, 1, 2, 3, 0,
                     Act("JQCrystalAct", 11,
                         Prop("JQCrystalAct", "m_modells", "ints", "60 61 62") +
                             Prop("JQCrystalAct", "m_spz", "real", "0.25"),
                         "0x0"))));
  Frame();
  auto *a = Obj<JQCrystalAct>(11);
  VKBrick *c = Obj<VKBrick>(10);
  ASSERT_FALSE(a->IsOnFlag(VKF_ACTIVE));
  __vkrnd = 777;
  const float rnd = Draw(1);
  a->Activate(0);
  EXPECT_FLOAT_EQ(TRLocalPos(c).x, 1 + rnd * 7 - 3.5f);
  EXPECT_FLOAT_EQ(TRLocalPos(c).y, 2.0f);
  EXPECT_EQ(a->m_state, 0);
  EXPECT_EQ(a->m_v.x, 0.0f);
  EXPECT_EQ(a->m_v.y, 0.0f);
  EXPECT_EQ(a->m_v.z, 0.25f);
  EXPECT_EQ(a->m_r.GetLength(), 0.0f);
  EXPECT_EQ(c->GetMovingPart()->m_MaxColChk, 3);
  VKBrick *look = a->m_model;
  ASSERT_NE(look, nullptr);
  EXPECT_EQ(look->GetProps()->GetID(), 60);
  EXPECT_FALSE(look->IsOnFlag(VKF_HIDDEN));
  a->Deactivate(0);
  a->m_state = 2;
  a->m_inlaser = 5;
  a->Activate(0);
  EXPECT_EQ(a->m_state, 0);
  EXPECT_EQ(a->m_inlaser, 0);
  ASSERT_NE(a->m_model.Get(), look);
  EXPECT_EQ(a->m_model->GetProps()->GetID(), 60);
  // Still at look 0: a fresh one all the same.
  VKBrick *again = a->m_model;
  a->Deactivate(0);
  a->Activate(0);
  EXPECT_NE(a->m_model.Get(), again);
  EXPECT_EQ(a->m_model->GetProps()->GetID(), 60);
}

// A look that cannot be made (its template missing, or past the list)
// leaves the shown one in place.
TEST_F(Crystals, AMissingLookKeepsTheShownOne) {
  Play(World(std::string(kLooks) +
             Crystal(10, 0, 0, 0, 0, Act("JQCrystalAct", 11, Prop("JQCrystalAct", "m_modells", "ints", "60 99")))));
  Frame();
  auto *a = Obj<JQCrystalAct>(11);
  VKBrick *look = a->m_model;
  ASSERT_NE(look, nullptr);
  for (int n : {1, 2}) {
    SCOPED_TRACE(n);
    a->setcrystalmodel(n);
    EXPECT_EQ(a->m_model.Get(), look);
    EXPECT_FALSE(look->IsOnFlag(VKF_DELETE));
  }
}

// A grinder: actor 30 (marked type 1) over the grinder model 31 with its
// act 32 and blade 33; the game state 70 runs the grinders. A crystal
// rolled in cracks to look 1 and makes the grinder shake; touching again
// within 30 frames does nothing, later it cracks to look 2; at look 2 it
// only shakes the grinder.
std::string Grinder(const std::string &more = "") {
  return "  child JQGameState 70\n    flags 0x12\n    prop JQGameState.m_flags int 1\n  end\n"
         "  child TRActor 30\n    flags 0x12\n    prop VKBrick.mtx at 0 0 20\n"
         "    child VKModel 31\n      flags 0x12\n"
         "      act JQGrinderAct 32\n        flags 0x2\n      end\n"
         "      child VKModel 33\n        flags 0x812\n"
         "    " + Sphere(4.0f, 0, 0, 32) + "      end\n    end\n  end\n" + more;
}


TEST_F(Crystals, CracksInARunningGrinderAtMostOncePer30Frames) {
  Play(World(std::string(kLooks) + Grinder() +
             Crystal(10, 0, 0, 0, 0x20000,
                     Act("JQCrystalAct", 11, Prop("JQCrystalAct", "m_modells", "ints", "60 61 62")))));
  Frame();
  auto *a = Obj<JQCrystalAct>(11);
  auto *g = Obj<JQGrinderAct>(32);
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(Obj<TRActor>(30)->m_Type, 1);
  EXPECT_EQ(g->State(), JQGrinderAct::DOWN);
  EXPECT_EQ((int32_t)Obj<VKBrick>(33)->GetFirstPrim()->m_SensorGroup, 0x20002);
  EXPECT_EQ(vkGame.m_ACMaxRound, 2);
  EXPECT_EQ(vkGame.m_ACMaxColli, 8);
  VKBrick *look0 = a->m_model;
  ASSERT_NE(look0, nullptr);
  EXPECT_EQ(look0->GetParent(), Obj<VKBrick>(10));
  const int32_t look0Id = look0->GetID();
  Take();
  // Rolled in: look 1, the grinder shakes.
  Place(10, 0, 0, 20);
  Frame();
  EXPECT_EQ(a->m_state, 1);
  EXPECT_EQ(a->m_tcolltimer, 30);
  EXPECT_EQ(a->m_zizz, 30.0f);
  EXPECT_EQ(g->m_crystal, 35);
  std::string t = Take();
  EXPECT_NE(t.find("JQCrystalAct 11 m_state 0 -> 1"), std::string::npos) << t;
  EXPECT_NE(t.find("JQGrinderAct 32 shakes in frame 2"), std::string::npos) << t;
  Frame();
  EXPECT_EQ(Obj<VKBrick>(look0Id), nullptr) << "the old look goes";
  EXPECT_EQ(a->m_model->GetProps()->GetID(), 61);
  EXPECT_FALSE(a->m_model->IsOnFlag(VKF_HIDDEN));
  EXPECT_FLOAT_EQ(a->m_zizz, 30 - 30.0f / 16);  // the wobble decays by 1/16
  EXPECT_LT(g->m_crystal, 35);
  // Out and in again within the 30 frames: nothing; after them: look 2.
  for (int f = 3; f <= 45; f++) {
    Place(10, f % 5 == 0 ? 40.0f : 0.0f, 0, 20);
    Frame();
  }
  EXPECT_EQ(Count(Take(), "m_state 1 -> 2"), 1);
  EXPECT_EQ(a->m_state, 2);
  for (int f = 46; f <= 90; f++) {
    Place(10, f % 5 == 0 ? 40.0f : 0.0f, 0, 20);
    Frame();
  }
  t = Take();
  EXPECT_EQ(Count(t, "JQCrystalAct 11 m_state"), 0) << "no look after 2";
  EXPECT_GE(Count(t, "JQGrinderAct 32 shakes"), 1) << "but the grinder still shakes";
  // The next level has the engine's limits again.
  PlayNext(World(""));
  EXPECT_EQ(vkGame.m_ACMaxRound, 4);
  EXPECT_EQ(vkGame.m_ACMaxColli, 16);
}

// A crystal that starts in a running grinder cracks in its first frame
// and shakes the grinder, also when a child without a grinder act comes
// first under the grinder's actor.
TEST_F(Crystals, StartingInAGrinderCracksAtOnce) {
  for (bool plainFirst : {false, true}) {
    SCOPED_TRACE(plainFirst);
    std::string grinder = Grinder();
    if (plainFirst) {
      const size_t at = grinder.find("    child VKModel 31");
      ASSERT_NE(at, std::string::npos);
      grinder.insert(at, "    child VKBrick 34\n      flags 0x12\n    end\n");
    }
    PlayNext(World(std::string(kLooks) + grinder +
                   Crystal(10, 0, 0, 20, 0x20000,
                           Act("JQCrystalAct", 11, Prop("JQCrystalAct", "m_modells", "ints", "60 61 62")))));
    Frame();
    auto *a = Obj<JQCrystalAct>(11);
    EXPECT_EQ(a->m_state, 1);
    EXPECT_EQ(a->m_tcolltimer, 30);
    EXPECT_EQ(Obj<JQGrinderAct>(32)->m_crystal, 35);
  }
}

// A contact in group 0x20000 cracks only under a grinder's actor (type 1):
// under a plain brick, or an actor of another type, nothing happens.
TEST_F(Crystals, OnlyAGrinderCracks) {
  for (bool actor : {false, true}) {
    SCOPED_TRACE(actor);
    PlayNext(World(std::string(kLooks) + Floor(20, 0, 0x20000, 0, false, actor) +
                   Crystal(10, 0, 2, 0, 0x20000,
                           Act("JQCrystalAct", 11, Prop("JQCrystalAct", "m_modells", "ints", "60 61 62")))));
    Frame();
    auto *a = Obj<JQCrystalAct>(11);
    Place(10, 0, 0.3f, 0);
    Frame();
    EXPECT_EQ(a->m_coll, 1);
    EXPECT_EQ(a->m_state, 0);
    EXPECT_EQ(a->m_tcolltimer, 0);
    EXPECT_EQ(a->m_zizz, 0.0f);
  }
}

// The stand-in touches the blade's lower edge: 'DAMG' 1 then 12 at most
// once per 10 frames while the grinder is down; without the game state's
// bit the grinder is off (state 4, in its template) and harmless.
TEST_F(Crystals, TheBladeHurtsTheStandInOncePerTenFrames) {
  const std::string standin =
      "  child TRActor 90\n    flags 0x812\n    prop VKBrick.mtx at 0 0 16.5\n" + Sphere(0.5f, 2, 0) +
      "    act VKTestStandIn 91\n      flags 0x2\n      prop VKTestPlayer.m_ArgWords int 3\n    end\n  end\n";
  Play(World(Grinder(standin)));
  Take();
  for (int i = 0; i < 35; i++) Frame();
  const std::string t = Take();
  std::vector<int> damg;
  size_t at = 0;
  while ((at = t.find("game: msg frame ", at)) != std::string::npos) {
    const size_t end = t.find('\n', at);
    const std::string line = t.substr(at, end - at);
    if (line.find("'DAMG' to 90") != std::string::npos) damg.push_back(std::stoi(line.substr(16)));
    if (line.find("'DAMG' to 90") != std::string::npos) {
      EXPECT_NE(line.find("words 1 "), std::string::npos) << line;
      const size_t next = t.find("game: msg frame ", end);
      ASSERT_NE(next, std::string::npos);
      EXPECT_NE(t.substr(next, t.find('\n', next) - next).find(" 12 to 90"), std::string::npos) << line;
    }
    at = end;
  }
  ASSERT_GE(damg.size(), 3u) << t;
  for (size_t i = 1; i < damg.size(); i++) EXPECT_EQ(damg[i] - damg[i - 1], 10) << Show(damg);
  // Off: the template's state follows the flag.
  gamestatep->m_flags = 0;
  Frame();
  auto *g = Obj<JQGrinderAct>(32);
  EXPECT_EQ(g->State(), JQGrinderAct::OFF);
  EXPECT_EQ(static_cast<JQGrinderActProps *>(g->GetProps())->m_state, 4);
  EXPECT_EQ((int32_t)Obj<VKBrick>(33)->GetFirstPrim()->m_SensorGroup, 0);
  Take();
  for (int i = 0; i < 20; i++) Frame();
  EXPECT_EQ(Count(Take(), "'DAMG'"), 0);
  gamestatep->m_flags = 1;
  Frame();
  const std::string on = Take();
  EXPECT_NE(on.find("JQGrinderAct 32 m_state 4 -> 3"), std::string::npos) << on;
  EXPECT_NE(on.find("JQGrinderAct 32 m_state 3 -> 0"), std::string::npos) << on;
}

// The beam from crystal 10 at x 0 over crystals 20 (x 5) and 30 (x 9) to
// the end crystal 40 (x 12): marks 1, 2, -2 (the source -1), a ribbon per
// link, effects on each linked crystal, the air hammer 51 told; 15 to the
// crystal at 5 (a cloned crystal reads the record): once it is gone the
// links are 30 and 40, and the third laser goes.
std::string Beam(const std::string &beamProps) {
  const std::string fx = "  child QVParticle2000 70\n    flags 0x2\n  end\n  child QVFlare 71\n    flags 0x2\n  end\n";
  return fx + "  child VKCamera 2\n    flags 0x32\n    prop VKBrick.mtx look 6 0 -20 6 0 0\n  end\n" +
         "  child VKBrick 50\n    flags 0x12\n" + Act("JQLegKalapacsAct", 51) + "  end\n" +
         Crystal(10, 0, 0, 0, 0x100,
                 Act("JQCrystalBeamAct", 11,
                     Prop("JQCrystalBeamAct", "m_targetgroup", "int", "256") +
                         Prop("JQCrystalBeamAct", "m_otherid", "id", "40") +
                         Prop("JQCrystalBeamAct", "m_legkalid", "id", "51") +
                         Prop("JQCrystalBeamAct", "m_particle", "id", "70") +
                         Prop("JQCrystalBeamAct", "m_flare", "id", "71") + beamProps)) +
         Crystal(20, 5, 0, 0, 0x100, Act("JQCrystal2Act", 21)) + Crystal(30, 9, 0, 0, 0x100, Act("JQCrystal2Act", 31)) +
         Crystal(40, 12, 0, 0, 0x100);
}

TEST_F(Crystals, TheBeamLinksCrystalToCrystalUpToTheEnd) {
  Play(World(Beam("") + Sender(80, 4, 15, 20)));
  Frame();
  auto *beam = Obj<JQCrystalBeamAct>(11);
  auto *hammer = Obj<JQLegKalapacsAct>(51);
  ASSERT_NE(beam, nullptr);
  EXPECT_EQ(Model(10)->m_beamed, -1);
  EXPECT_EQ(Model(20)->m_beamed, 1);
  EXPECT_EQ(Model(30)->m_beamed, 2);
  EXPECT_EQ(Model(40)->m_beamed, -2);
  EXPECT_EQ(beam->Used(), 3);
  EXPECT_EQ(hammer->m_enable, 1);
  EXPECT_EQ(hammer->m_padanglestop, 1);
  for (int id : {20, 30, 40}) {
    EXPECT_NE(Model(id)->m_fx1.Get(), nullptr) << id;
    EXPECT_NE(Model(id)->m_fx2.Get(), nullptr) << id;
    EXPECT_EQ(Model(id)->m_fx1->GetParent(), Model(id));
  }
  // The ribbon of the first link: from the source to crystal 20, 0.8 wide.
  QVVirtualModel *laser = beam->m_links[0].laser;
  ASSERT_NE(laser, nullptr);
  EXPECT_EQ(laser->m_NumVert, 10);
  EXPECT_EQ(laser->m_NumTri, 8);
  EXPECT_EQ((int32_t)laser->m_RenderSetting, 0x2008060);
  EXPECT_EQ(laser->m_pVertRGB[2].r, 128);
  EXPECT_EQ(laser->m_pVertRGB[2].g, 0);
  EXPECT_EQ(laser->m_pVertRGB[4].g, 128);
  EXPECT_EQ(laser->m_pVertRGB[0].r, 0);
  EXPECT_EQ(laser->m_pTri[1].v1, 0);
  EXPECT_EQ(laser->m_pTri[1].v2, 3);
  EXPECT_EQ(laser->m_pTri[1].v3, 2);
  VKVect far;
  laser->GetAbsMatrix().Trf(VKVect{100, 0, 0, 0}, far);
  EXPECT_NEAR(far.x, 5.0f, 1e-4f);
  EXPECT_NEAR(laser->GetAbsMatrix().vy.GetLength(), 4.0f, 1e-4f);
  Take();
  // 15 in frame 4; the cloned crystal reads it in frame 5 and its brick
  // goes in frame 6, after the beam has linked it once more.
  for (int i = 0; i < 6; i++) Frame();
  const std::string t = Take();
  EXPECT_NE(t.find("JQCrystalBeamAct 11 links 30 40 in frame 7"), std::string::npos) << t;
  EXPECT_EQ(Obj<VKBrick>(20), nullptr);
  EXPECT_EQ(Model(30)->m_beamed, 1);
  EXPECT_EQ(beam->Used(), 2);
  // Out of the heights: no link, no laser, the effects go a frame later.
  static_cast<JQCrystalBeamActProps *>(beam->GetProps())->m_maxy = -1;
  Frame();
  EXPECT_EQ(beam->Used(), 0);
  EXPECT_EQ(Model(30)->m_beamed, 0);
  EXPECT_EQ(Model(40)->m_beamed, -2);
  Frame();
  EXPECT_EQ(Model(30)->m_fx1.Get(), nullptr);
}

// A creature across a link is hurt once per frame; the crystals linked
// earlier in the frame are not linked again, a crystal back at 0 is.
TEST_F(Crystals, OnlyTheChainEndIsLeftOutOfTheSearch) {
  // A creature 95 across the link from 20 to 30 (a sensor of group 16).
  Play(World(Beam(Prop("JQCrystalBeamAct", "m_range", "real", "6")) +
             "  child TRActor 95\n    flags 0x12\n    prop VKBrick.mtx at 7 0 0\n" + Sphere(0.3f, 0, 16) + "  end\n"));
  Take();
  Frame();
  Frame();
  EXPECT_EQ(Count(Take(), "'DAMG' to 95"), 2) << "one hit per link and frame";
  auto *beam = Obj<JQCrystalBeamAct>(11);
  // 0 -> 20 (5) -> 30 (9, nearer than the source) -> 40 (12): the end.
  EXPECT_EQ(beam->Used(), 3);
  EXPECT_EQ(Model(30)->m_beamed, 2);
  Model(40)->m_beamed = 0;  // no end crystal any more: the chain ends where nothing is left
  Frame();
  EXPECT_EQ(beam->Used(), 3);
  EXPECT_EQ(Model(40)->m_beamed, 3);
  // Without 30 the nearest from 20 is the source itself (-1 stays
  // eligible): it is linked, and from it nothing is left.
  VKBrick::DeleteTree(Obj<VKBrick>(30));
  Take();
  Frame();
  EXPECT_NE(Take().find("JQCrystalBeamAct 11 links 20 10 in frame"), std::string::npos);
  EXPECT_EQ(Model(10)->m_beamed, 2) << "a linked source takes its place in the chain";
}

// The air hammer: with the default times the drive enters its spin-up
// every 258 frames; two machines share the clock and run their timed
// motions twice as fast; a time of 0 leaves it idle; the floor's ceiling
// reaches 0 73 frames after the stop input.
TEST_F(Crystals, TheAirHammerCycleAndItsSharedClock) {
  Play(World("  child VKBrick 50\n    flags 0x12\n" + Act("JQLegKalapacsAct", 51) + "  end\n"));
  Take();
  for (int i = 0; i < 800; i++) Frame();
  std::string t = Take();
  std::vector<int> up = FramesOf(t, "state frame ");
  std::vector<int> spin;
  size_t at = 0;
  while ((at = t.find("game: state frame ", at)) != std::string::npos) {
    const size_t end = t.find('\n', at);
    const std::string line = t.substr(at, end - at);
    if (line.find("JQLegKalapacsAct 51 state ") != std::string::npos && line.find("-> 2") != std::string::npos)
      spin.push_back(std::stoi(line.substr(18)));
    at = end;
  }
  ASSERT_GE(spin.size(), 4u) << t;
  EXPECT_EQ(spin[0], 1);
  for (size_t i = 2; i < spin.size(); i++) EXPECT_EQ(spin[i] - spin[i - 1], 258) << Show(spin);
  (void)up;
  // The stop input: 73 frames to a ceiling of 0.
  auto *h = Obj<JQLegKalapacsAct>(51);
  h->m_padanglestop = 1;
  int frames = 0;
  while (h->m_padanglemax != 0.0f && frames < 200) {
    Frame();
    frames++;
  }
  EXPECT_EQ(frames, 73);
  // Two machines: each execution advances the one clock.
  PlayNext(World("  child VKBrick 50\n    flags 0x12\n" + Act("JQLegKalapacsAct", 51) + "  end\n" +
                 "  child VKBrick 52\n    flags 0x12\n" + Act("JQLegKalapacsAct", 53) + "  end\n"));
  Frame();
  Frame();
  // The second activation in frame 1 put the clock back to 0.
  EXPECT_FLOAT_EQ(JQLegKalapacsAct::legkaltimer, 3 * 33.3333f);
  // A zero time: idle.
  PlayNext(World("  child VKBrick 50\n    flags 0x12\n" +
                 Act("JQLegKalapacsAct", 51, Prop("JQLegKalapacsAct", "kalapacstime", "real", "0")) + "  end\n"));
  Take();
  for (int i = 0; i < 10; i++) Frame();
  t = Take();
  EXPECT_NE(t.find("JQLegKalapacsAct 51: a time of 0: idle in frame 1"), std::string::npos) << t;
  EXPECT_EQ(Count(t, "JQLegKalapacsAct 51 state"), 1) << t;  // only the activation's 0 -> 1
  // The spinning crystal: three draws for an offset in [0, 20) along its
  // own axes, then a constant turn per frame.
  PlayNext(World("  child VKBrick 50\n    flags 0x12\n    prop VKBrick.mtx at 0 0 0 0 90 0\n" +
                 Act("KZCristalAct", 51) + "  end\n"));
  uint32_t x = __vkrnd;
  float off[3];
  for (float &o : off) {
    x = x * 214013u + 2531011u;
    o = (float)((x >> 16) & 0x7FFF) * 20.0f / 32768.0f;
  }
  Frame();
  VKBrick *k = Obj<VKBrick>(50);
  EXPECT_EQ(__vkrnd, x);
  EXPECT_NEAR(k->GetAbsMatrix().t.y, off[1], 1e-4f);
  const VKVect &spot = k->GetAbsMatrix().t;
  EXPECT_NEAR(spot.x * spot.x + spot.z * spot.z, off[0] * off[0] + off[2] * off[2], 1e-2f);
  const VKMatrix before = k->GetAbsMatrix();
  Frame();
  EXPECT_FALSE(VKBrick::SamePlacement(before, k->GetAbsMatrix())) << "it turns every frame";
}

// The batch cloner: 3 per batch, 2 frames apart, 10 frames between
// batches: clones in frames 3, 6, 9, 21, 24, 27; with 2 cloned crystals
// alive at most it pauses until one goes.
std::string Cloner(const std::string &props) {
  return Crystal(60, 0, 0, 0, 0, Act("JQCrystal2Act", 61), "0x2") + "  child VKBrick 10\n    flags 0x12\n" +
         Act("JQClone", 11,
             Prop("JQClone", "m_idBrick", "id", "60") + Prop("JQClone", "m_pcnt", "int", "3") +
                 Prop("JQClone", "m_pperiod", "int", "2") + Prop("JQClone", "m_ptimer", "int", "10") + props) +
         "  end\n";
}

TEST_F(Crystals, TheClonerMakesBatchesAndKeepsTheLiveLimit) {
  Play(World(Cloner("")));
  Take();
  for (int i = 0; i < 30; i++) Frame();
  EXPECT_EQ(Show(FramesOf(Take(), "JQClone 11 clones")), "3 6 9 21 24 27 ");
  EXPECT_EQ(jqclone_livecount, 6);
  PlayNext(World(Cloner(Prop("JQClone", "m_maxlive", "int", "2"))));
  EXPECT_EQ(jqclone_livecount, 0) << "emptied at the level start";
  Take();
  for (int i = 0; i < 20; i++) Frame();
  EXPECT_EQ(Show(FramesOf(Take(), "JQClone 11 clones")), "3 6 ");
  EXPECT_EQ(jqclone_livecount, 2);
  VKBrick *first = Obj<VKBrick>(10)->GetFirstChild();
  ASSERT_NE(first, nullptr);
  TRSend(first, 15);
  for (int i = 0; i < 5; i++) Frame();
  EXPECT_EQ(Show(FramesOf(Take(), "JQClone 11 clones")), "25 ");
  EXPECT_EQ(jqclone_livecount, 2);
}

// The area cloner: once per activation without a period; with a period
// and a random part it draws in every waiting frame.
TEST_F(Crystals, TheAreaClonerClonesOnceOrByTheClock) {
  Play(World("  child VKBrick 60\n    flags 0x2\n  end\n  child VKBrick 10\n    flags 0x12\n" +
             Act("JQAreaClone", 11, Prop("JQAreaClone", "m_idBrick", "id", "60")) + "  end\n"));
  Take();
  for (int i = 0; i < 5; i++) Frame();
  EXPECT_EQ(Show(FramesOf(Take(), "JQAreaClone 11 clones")), "1 ");
  PlayNext(World("  child VKBrick 60\n    flags 0x2\n  end\n  child VKBrick 10\n    flags 0x12\n" +
                 Act("JQAreaClone", 11,
                     Prop("JQAreaClone", "m_idBrick", "id", "60") + Prop("JQAreaClone", "m_period", "int", "100000") +
                         Prop("JQAreaClone", "m_rand", "int", "7")) +
                 "  end\n"));
  uint32_t x = __vkrnd;
  for (int i = 0; i < 3; i++) x = x * 214013u + 2531011u;
  for (int i = 0; i < 3; i++) Frame();
  EXPECT_EQ(__vkrnd, x);
  EXPECT_EQ(Count(Take(), "clones"), 0);
}

// A cloned crystal on a filter with the player near: the load grows by 4
// a frame and the crystal sinks in the frame it reaches the drawn count
// 95 + ((x >> 25) & 63), x the generator after one step; two more draws
// follow; the player's plain sonar becomes 2. With the player far it sinks
// at once.
std::string Filter(float playerZ) {
  return "  child VKBrick 80\n    flags 0x12\n" + Sphere(2.0f, 0, 1) + "  end\n" +
         "  child VKBrick 85\n    flags 0x12\n" + Sphere(0.5f, 1, 0) + "  end\n" +
         "  child TRActor 90\n    flags 0x12\n    prop VKBrick.mtx at 0 0 " + F(playerZ) +
         "\n    act VKTestStandIn 91\n      flags 0x2\n    end\n  end\n" +
         Crystal(10, 0, 1, 0, 0,
                 Act("JQCrystal2Act", 11,
                     Prop("JQCrystal2Act", "m_primmodel", "id", "85") +
                         Prop("JQCrystal2Act", "m_filters", "ints", "80")));
}

TEST_F(Crystals, AClonedCrystalSinksThroughAFilterAtItsDrawnLoad) {
  Play(World(Filter(5)));
  uint32_t x = __vkrnd * 214013u + 2531011u;
  const int load = 95 + (int)((x >> 25) & 63);
  x = x * 214013u + 2531011u;
  x = x * 214013u + 2531011u;
  Take();
  Frame();
  auto *a = Obj<JQCrystal2Act>(11);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->m_filtercount, load);
  EXPECT_EQ(__vkrnd, x);
  EXPECT_EQ(jqclone_livecount, 1);
  EXPECT_EQ(trZuvoAct->m_SonarType, 2);
  const int frame = (load + 3) / 4;
  while (TRExecFrame() < frame + 2) Frame();
  const std::string t = Take();
  EXPECT_NE(t.find("JQCrystal2Act 11 sinks at load " + I(frame * 4) + " of " + I(load) + " in frame " + I(frame)),
            std::string::npos)
      << t;
  EXPECT_NEAR(TRWorldPos(Obj<VKBrick>(10)).y, 1.0f - 3 * 0.8f, 1e-4f);
  // Far from the player: the first frame on the filter.
  PlayNext(World(Filter(100)));
  Take();
  Frame();
  EXPECT_NE(Take().find("JQCrystal2Act 11 sinks at load 4 of"), std::string::npos);
}

}  // namespace grinder_test
}  // namespace
