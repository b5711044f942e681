// The serpent-like attacker and the ink-squirting squid: the attacker's
// answers (weak charge, dying), its four charges and the 60-frame fade, the
// attack start conditions, the bite from its sensor in the bite state only,
// sonar and the held cone; the squid's ink escape backward for 100 .. 199
// frames, its answers, its timers without a draw when "cnt" is 0, its
// follow in view; both refusing a body they cannot drive.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "GAME/core/gamemsg.h"
#include "GAME/core/trutil.h"
#include "GAME/creatures/jqbhalfoes.h"
#include "GAME/creatures/jxparticle.h"
#include "GAME/creatures/jxskel.h"
#include "GAME/creatures/jxsnake.h"
#include "GAME/gametest.h"
#include "GAME/tracelines.h"
#include "VK/vkbrick.h"
#include "VK/vkgame.h"
#include "VK/vkhandle.h"
#include "VK/vkmesh.h"
#include "VK/vkskel.h"
#include "support/testutil.h"

namespace {
namespace jqbhalfoes_test {

namespace {

std::string N(float v) { return std::to_string(v); }
std::string I(int v) { return std::to_string(v); }

VKVect Pos(const VKMatrix &m) { return VKVect{m.t.x, m.t.y, m.t.z, 0}; }

// The stand-in player 10/11 at p (control flags `flags`, attack sphere of
// group 0x200 and radius 1).
std::string Player(const VKVect &p, int flags = 0x2023) {
  return "  child TRActor 10\n    flags 0x812\n    prop VKBrick.mtx at " + N(p.x) + " " + N(p.y) + " " + N(p.z) +
         "\n    prim VKPrimSphere\n      prop VKPrim.m_AttackGroup int 0x200\n      prop VKPrimSphere.r real 1\n"
         "    end\n    act VKTestStandIn 11\n      flags 0x2\n      prop VKTestPlayer.m_ArgWords int 1\n"
         "      prop VKTestPlayer.m_Flags int " + I(flags) + "\n    end\n  end\n";
}

const char kAssets[] =
    "texture skin solid size 8 8 color 0.5 0.5 0.8\nmaterial skin texture skin\n"
    "texture spark solid size 8 8 color 1 1 1\nmaterial spark texture spark\n";

// The attacker 50/51 at the origin facing +z with its body 52 (a chain of
// `bones` bones, 60 keys) and a sensor sphere of group 0x200 (radius 2).
std::string SzalagosLevel(const VKVect &player, int bones = 27, const std::string &props = "", int flags = 0x2023) {
  return std::string(kAssets) + "mesh body chain bones " + I(bones) + " length 0.3 material skin\n" +
         "skeleton body chain bones " + I(bones) + " length 0.3 keys 60\n"
         "world VKWorld 1\n  flags 0x12\n" + Player(player, flags) +
         "  child TRActor 50\n    flags 0x812\n"
         "    prim VKPrimSphere\n      prop VKPrim.m_SensorGroup int 0x200\n      prop VKPrim.m_Handler id 51\n"
         "      prop VKPrimSphere.r real 2\n    end\n"
         "    act JQSzalagosAct 51\n      flags 0x2\n" + props + "    end\n"
         "    child VKSkeletonModel 52\n      flags 0x12\n"
         "      prop VKModel.m_3dModelID resource GMDL \"body\" \"\"\n"
         "      prop VKSkeletonModel.m_idSkel resource SKEL \"body\" \"\"\n    end\n  end\nend\n";
}

// The same level with the attacker (and so its home) at `at`: distances
// measured from home and from the attacker differ from those measured
// from the world's origin.
std::string Away(std::string level, const VKVect &at) {
  const std::string key = "  child TRActor 50\n    flags 0x812\n";
  level.insert(level.find(key) + key.size(),
               "    prop VKBrick.mtx at " + N(at.x) + " " + N(at.y) + " " + N(at.z) + "\n");
  return level;
}

// The attacker on the dolphin's skeleton (28 bones, keys enough for every
// range it plays): its bone 2 does not sit at the owner's origin.
std::string SzalagosDolphinLevel(const VKVect &player) {
  std::string level = SzalagosLevel(player);
  const std::string chain = "mesh body chain bones 27 length 0.3 material skin\n"
                            "skeleton body chain bones 27 length 0.3 keys 60\n";
  level.replace(level.find(chain), chain.size(), "mesh body dolphin material skin\nskeleton body dolphin keys 60\n");
  return level;
}

// The squid 60/61 at the origin facing +z, its body 62 (the dolphin's
// skeleton) and its ink 63 (inactive).
std::string KalmarLevel(const VKVect &player, const std::string &props = "", bool body = true) {
  std::string model = body ? "    child VKSkeletonModel 62\n      flags 0x12\n"
                             "      prop VKModel.m_3dModelID resource GMDL \"dolphin\" \"\"\n"
                             "      prop VKSkeletonModel.m_idSkel resource SKEL \"dolphin\" \"\"\n"
                             "      child JXParticle 63\n        flags 0x10\n"
                             "        prop VK3dSprite.m_MaterialID resource GMAT \"spark\" \"\"\n      end\n    end\n"
                           : "";
  return std::string(kAssets) + "mesh dolphin dolphin material skin\nskeleton dolphin dolphin keys 8\n"
         "world VKWorld 1\n  flags 0x12\n" + Player(player) +
         "  child TRActor 60\n    flags 0x12\n    act JQKalmarAct 61\n      flags 0x2\n" + props + "    end\n" + model +
         "  end\nend\n";
}

std::string KProp(const std::string &name, const std::string &v) { return "      prop JQKalmarAct." + name + " " + v + "\n"; }

class Foes : public TraceLinesGame {
 protected:
  void Start(const std::string &level) {
    PlayNext(level);
    trace.clear();
    Take();
  }
  int32_t Charge(VKBrick *to, const VKVect &v, float *word3 = nullptr) {
    float w[TRCHRG_WORDS] = {v.x, v.y, v.z, 0};
    const int32_t r = to->Message(TRMSG_CHRG, w);
    if (word3) *word3 = w[3];
    return r;
  }
};

uint32_t NextWord(uint32_t x) { return x * 214013u + 2531011u; }
int32_t Draw(uint32_t x) { return (int32_t)((NextWord(x) >> 16) & 0x7FFF); }

}  // namespace

TEST(FoeProps, DefaultsOfTheTemplates) {
  JQSzalagosActProps s;
  EXPECT_FLOAT_EQ(s.maxspeed, 0.5f);
  EXPECT_FLOAT_EQ(s.tamadspeed, 0.8f);
  EXPECT_FLOAT_EQ(s.felspeed, 0.6f);
  EXPECT_FLOAT_EQ(s.harapspeed, 0.8f);
  EXPECT_FLOAT_EQ(s.accel, 0.05f);
  EXPECT_FLOAT_EQ(s.rotaccel, 0.01745329f);
  EXPECT_FLOAT_EQ(s.range, 2500.0f);
  EXPECT_FLOAT_EQ(s.kigyofreq, 0.05f);
  EXPECT_FLOAT_EQ(s.maxangle, 0.7853982f);
  EXPECT_FLOAT_EQ(s.fma, 0.7853982f);
  EXPECT_FLOAT_EQ(s.maxbias, 0.2617994f);
  EXPECT_FLOAT_EQ(s.wavefreq, 0.1f);
  EXPECT_EQ((int32_t)s.felek, 0);
  EXPECT_FLOAT_EQ(s.tamadtav, 625.0f);
  EXPECT_FLOAT_EQ(s.felhuztav, 144.0f);
  EXPECT_EQ((int32_t)s.attackfreq, 200);
  EXPECT_EQ((int32_t)s.hp, 4);
  EXPECT_FLOAT_EQ(s.damage, 1.0f);
  EXPECT_FLOAT_EQ(s.feltav, 100.0f);
  EXPECT_FLOAT_EQ(s.sonartav, 15.0f);
  EXPECT_FLOAT_EQ(s.sonarsmooth, 0.15f);
  JQKalmarActProps k;
  EXPECT_FLOAT_EQ(k.maxspeed, 0.5f);
  EXPECT_FLOAT_EQ(k.accel, 0.03f);
  EXPECT_FLOAT_EQ(k.rotaccel, 0.005235988f);
  EXPECT_EQ((int32_t)k.uszfirst + k.uszlast + k.ford + k.brick1 + k.brick2, 0);
  EXPECT_FLOAT_EQ(k.range, 50.0f);
  EXPECT_FLOAT_EQ(k.szogrange, 0.5235988f);
  EXPECT_EQ((int32_t)k.cnt, 50);
  EXPECT_EQ((int32_t)k.cntrnd, 50);
  EXPECT_FLOAT_EQ(k.factor1 + k.factor2, 2.0f);
  EXPECT_FLOAT_EQ(k.time, 0.5f);
}

// Charges: a weak one (|v|^2 < 0.5) answers 1 and changes nothing; four
// strong ones take the template's "hp" to 0 and start the 60-frame fade
// (further charges answer 1); the brick is gone after the fade. Word 3 of
// every charge comes back 2.0.
TEST_F(Foes, SzalagosFadesSixtyFramesAfterItsFourthCharge) {
  Start(SzalagosLevel(VKVect{0, 0, -60, 0}));
  Frame();
  auto *a = Obj<JQSzalagosAct>(51);
  auto *owner = Obj<VKBrick>(50);
  auto *body = Obj<VKSkeletonModel>(52);
  ASSERT_TRUE(a && (a->m_nFlags & VKF_ACTIVE));
  auto *t = static_cast<JQSzalagosActProps *>(a->GetProps());
  float w3 = 0;
  EXPECT_EQ(Charge(owner, VKVect{0.7f, 0, 0, 0}, &w3), 1);  // 0.49
  EXPECT_EQ(w3, 2.0f);
  EXPECT_EQ((int32_t)t->hp, 4);
  EXPECT_EQ(Charge(owner, VKVect{0.5f, 0.5f, 0, 0}), 0);  // exactly 0.5 counts
  EXPECT_EQ((int32_t)t->hp, 3);
  t->hp = 4;
  Frame();
  for (int i = 1; i <= 4; i++) {
    EXPECT_EQ(Charge(owner, VKVect{0, 0, 1, 0}, &w3), 0) << i;
    EXPECT_EQ(w3, 2.0f);
    EXPECT_EQ((int32_t)t->hp, 4 - i);
    EXPECT_FLOAT_EQ(a->force.z, 2.0f);
    if (i < 4) Frame();
  }
  EXPECT_EQ(a->state, JQSzalagosAct::DYING);
  EXPECT_EQ(a->count, 60);
  EXPECT_EQ(Charge(owner, VKVect{0, 0, 3, 0}), 1);
  EXPECT_EQ((int32_t)t->hp, 0);
  for (int f = 1; f <= 59; f++) {
    Frame();
    ASSERT_FLOAT_EQ(body->m_ModelAlpha, (float)(61 - f) / 60.0f) << f;
    ASSERT_NE(Obj<VKBrick>(50), nullptr) << f;
  }
  VKBrickProps *bt = owner->GetProps();
  ASSERT_NE(bt, nullptr);
  bt->SetAutomatic();
  Frame();  // the 60th: deletion asked for, the template made resident
  EXPECT_TRUE(bt->IsResident());
  Frame();
  EXPECT_EQ(Obj<VKBrick>(50), nullptr);
}

// Sonar pushes along the pulse's z axis times 3; the held cone pulls toward
// a point "sonartav" ahead of it and stops the attacker; other codes -1.
TEST_F(Foes, SzalagosSonarAndHeldCone) {
  Start(SzalagosLevel(VKVect{0, 0, -60, 0}));
  Frame();
  auto *a = Obj<JQSzalagosAct>(51);
  auto *owner = Obj<VKBrick>(50);
  VKMatrix pulse;
  pulse.MakeIdentity();
  pulse.vz = VKVect{0.48f, 0.6f, 0.64f, 0};
  EXPECT_EQ(TRSendSonar(owner, 1, 0, nullptr, owner, pulse), 0);
  EXPECT_FLOAT_EQ(a->force.x, 1.44f);
  EXPECT_FLOAT_EQ(a->force.y, 1.8f);
  EXPECT_FLOAT_EQ(a->force.z, 1.92f);
  // A charge pushes by twice its vector.
  EXPECT_EQ(Charge(owner, VKVect{0.6f, -0.3f, 0.9f, 0}), 0);
  EXPECT_FLOAT_EQ(a->force.x, 1.2f);
  EXPECT_FLOAT_EQ(a->force.y, -0.6f);
  EXPECT_FLOAT_EQ(a->force.z, 1.8f);
  static_cast<JQSzalagosActProps *>(a->GetProps())->hp = 4;
  pulse.vz = VKVect{1, 0, 0, 0};
  EXPECT_EQ(TRSendSonar(owner, 1, 0, nullptr, owner, pulse), 0);
  EXPECT_FLOAT_EQ(a->force.x, 3.0f);
  // The push decays by 0.92 a frame before it moves the attacker.
  const float x0 = TRWorldPos(owner).x;
  Frame();
  EXPECT_FLOAT_EQ(a->force.x, 3.0f * 0.92f);
  EXPECT_NEAR(TRWorldPos(owner).x - x0, 3.0f * 0.92f, 0.05f);
  VKMatrix cone;
  cone.MakeIdentity();
  cone.t = VKVect{0, 0, -20, 1};  // 15 ahead along +z: (0, 0, -5)
  a->mov.speed = 0.4f;
  const VKVect at = TRWorldPos(owner);
  EXPECT_EQ(TRSendHold(owner, cone), 0);
  EXPECT_NEAR(a->force.z, (-5.0f - at.z) * 0.15f, 1e-5f);
  EXPECT_EQ(a->mov.speed, 0.0f);
  // A cone tilted up and aside, above: 15 along its forward axis
  // (0.48, 0.6, 0.64) from (1, 2, -20) is (8.2, 11, -10.4).
  cone.vz = VKVect{0.48f, 0.6f, 0.64f, 0};
  cone.t = VKVect{1, 2, -20, 1};
  EXPECT_EQ(TRSendHold(owner, cone), 0);
  EXPECT_NEAR(a->force.x, (8.2f - at.x) * 0.15f, 1e-5f);
  EXPECT_NEAR(a->force.y, (11.0f - at.y) * 0.15f, 1e-5f);
  EXPECT_NEAR(a->force.z, (-10.4f - at.z) * 0.15f, 1e-5f);
  EXPECT_EQ(TRSend(owner, TRMSG_DAMG), -1);
}

// The attack starts only for a player within 25 of home, in front, under
// control; a wind-up once within 12, then the bite, which hurts only from
// the sensor in the bite state.
TEST_F(Foes, SzalagosAttackStartAndBite) {
  struct Case {
    const char *name;
    VKVect p;
    int flags;
    int state;
  } cases[] = {
      {"front", {0, 0, 20, 0}, 0x2023, JQSzalagosAct::LUNGE},
      {"behind", {0, 0, -20, 0}, 0x2023, JQSzalagosAct::ROAM},
      {"far", {0, 0, 25, 0}, 0x2023, JQSzalagosAct::ROAM},
      {"abeam", {20, 0, 0, 0}, 0x2023, JQSzalagosAct::ROAM},
      {"just ahead of abeam", {20, 0, 0.5f, 0}, 0x2023, JQSzalagosAct::LUNGE},
      {"no control", {0, 0, 20, 0}, 0x2022, JQSzalagosAct::ROAM},
  };
  // The attacker at home away from the origin, the player placed from it.
  const VKVect h{30, 0, 40, 0};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Start(Away(SzalagosLevel(h + c.p, 27, "", c.flags), h));
    Frame();
    EXPECT_EQ(Obj<JQSzalagosAct>(51)->state, c.state);
  }
  Start(Away(SzalagosLevel(h + VKVect{0, 0, 11, 0}), h));
  auto *a = Obj<JQSzalagosAct>(51);
  std::vector<int> states;
  int bites = 0, bitesOutside = 0;
  for (int f = 0; f < 120; f++) {
    const int before = Count("player message 'DAMG'");
    Frame();
    const int now = Count("player message 'DAMG'");
    if (now > before) (a->state == JQSzalagosAct::BITE ? bites : bitesOutside) += now - before;
    if (states.empty() || states.back() != a->state) states.push_back(a->state);
  }
  ASSERT_GE(states.size(), 4u);
  EXPECT_EQ(std::vector<int>(states.begin(), states.begin() + 4), (std::vector<int>{1, 2, 3, 0}));
  EXPECT_GT(bites, 0);
  EXPECT_EQ(bitesOutside, 0);
}

// The lunge's frames: a lunge that does not come within 12 of the player
// gives up after "attackfreq" frames (5 lunging frames, the count running
// out in the 6th), and the same count is the pause before the next one
// (6 roaming frames). Within 12 the wind-up plays frames 31 to 45 (15
// frames) and the bite frames 46 to 55 (10 frames), one key a frame; the
// speed eases toward each state's own.
TEST_F(Foes, SzalagosLungeGivesUpAndWindUpBiteFrames) {
  Start(SzalagosLevel(VKVect{0, 0, 24, 0}, 27, "      prop JQSzalagosAct.attackfreq int 5\n"));
  auto *a = Obj<JQSzalagosAct>(51);
  std::string seq;
  for (int f = 1; f <= 14; f++) {
    Frame();
    seq += std::to_string(a->state);
  }
  EXPECT_EQ(seq, "11111000000111");
  Start(SzalagosLevel(VKVect{0, 0, 11, 0}));
  a = Obj<JQSzalagosAct>(51);
  std::vector<int> states, at;
  std::vector<std::string> ranges;  // the animation each state change starts
  int eased = 0;
  for (int f = 1; f <= 60; f++) {
    const int was = a->state;
    const float speed = a->mov.speed;
    Frame();
    if (a->state != was)
      ranges.push_back(I(a->anim.first) + ".." + I(a->anim.last) + " x" + N(a->anim.speed) + " w" +
                       N(a->anim.maxrate) + " fade " + I(a->anim.chtime));
    // Winding up the speed eases toward "maxspeed" by 0.15 a frame; biting
    // toward "harapspeed" by 0.2.
    if (was == JQSzalagosAct::WINDUP || was == JQSzalagosAct::BITE) {
      const bool up = was == JQSzalagosAct::WINDUP;
      EXPECT_FLOAT_EQ(a->mov.speed, speed + ((up ? 0.5f : 0.8f) - speed) * (up ? 0.15f : 0.2f)) << f;
      eased++;
    }
    if (states.empty() || states.back() != a->state) {
      states.push_back(a->state);
      at.push_back(f);
    }
  }
  ASSERT_GE(states.size(), 4u);
  EXPECT_EQ(std::vector<int>(at.begin(), at.begin() + 4), (std::vector<int>{1, 2, 17, 27}));
  EXPECT_EQ(eased, 25);
  // The lunge keeps the roaming range; the return to roaming plays it at
  // one key a call.
  ASSERT_GE(ranges.size(), 4u);
  EXPECT_EQ(std::vector<std::string>(ranges.begin(), ranges.begin() + 4),
            (std::vector<std::string>{"0..30 x" + N(2) + " w" + N(1) + " fade 0", "31..45 x" + N(1) + " w" + N(1) + " fade 0",
                                      "46..55 x" + N(1) + " w" + N(1) + " fade 0", "0..30 x" + N(1) + " w" + N(1) + " fade 0"}));
}

// A lunge frame: the speed eases by 0.1 toward "tamadspeed" x the cosine
// between its heading and the player (0 for a player behind) and it turns
// toward the player; it gives up only beyond "range" (squared, strict)
// from home and winds up only within "felhuztav" (squared, strict). The
// attack pause counts down only while it runs: roaming without an attack
// keeps it at 0, and a player then stepping in front is attacked at once.
TEST_F(Foes, SzalagosLungeFrame) {
  struct Case {
    const char *name;
    VKVect p;     // the player from home at the start
    VKVect then;  // and in the lunge's first frame
    float range;
    int state;  // after that frame
  } cases[] = {
      {"ahead aside", {8, 0, 15, 0}, {8, 0, 15, 0}, 2500, JQSzalagosAct::LUNGE},
      {"gone behind", {0, 0, 15, 0}, {0, 0, -15, 0}, 2500, JQSzalagosAct::LUNGE},
      {"at range", {0, 0, 20, 0}, {0, 0, 20, 0}, 400, JQSzalagosAct::LUNGE},
      {"beyond range", {0, 0, 20, 0}, {0, 0, 20, 0}, 399, JQSzalagosAct::ROAM},
      {"at felhuztav", {0, 0, 12, 0}, {0, 0, 12, 0}, 2500, JQSzalagosAct::LUNGE},
      {"within felhuztav", {0, 0, 11.9f, 0}, {0, 0, 11.9f, 0}, 2500, JQSzalagosAct::WINDUP},
  };
  const VKVect h{30, 0, 40, 0};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Start(Away(SzalagosLevel(h + c.p, 27,
                             "      prop JQSzalagosAct.maxbias real 0\n      prop JQSzalagosAct.range real " + N(c.range) +
                                 "\n"),
               h));
    Frame();
    auto *a = Obj<JQSzalagosAct>(51);
    auto *owner = Obj<VKBrick>(50);
    auto *player = Obj<VKBrick>(10);
    ASSERT_EQ(a->state, JQSzalagosAct::LUNGE);
    player->mtx.m_Value.t = VKVect{h.x + c.then.x, h.y + c.then.y, h.z + c.then.z, 1};
    player->InvalidatePos(0);
    a->mov.speed = 0.4f;
    VKVect u = TRWorldPos(player) - TRWorldPos(owner);
    u.w = 0;
    u.Normalize();
    const VKVect z0 = owner->GetAbsMatrix().vz;
    const float cos0 = u.x * z0.x + u.z * z0.z;
    Frame();
    EXPECT_EQ(a->state, c.state);
    EXPECT_FLOAT_EQ(a->mov.speed, 0.4f + (std::max(cos0, 0.0f) * 0.8f - 0.4f) * 0.1f);
    if (c.p.x != 0) {
      const VKVect z1 = owner->GetAbsMatrix().vz;
      EXPECT_GT(u.x * z1.x + u.z * z1.z, cos0 + 1e-4f);
    }
  }
  // The pause stays at 0 while roaming.
  Start(Away(SzalagosLevel(h + VKVect{0, 0, -20, 0}), h));
  auto *a = Obj<JQSzalagosAct>(51);
  for (int f = 0; f < 3; f++) {
    Frame();
    ASSERT_EQ(a->state, JQSzalagosAct::ROAM);
    EXPECT_EQ(a->count2, 0);
  }
  auto *player = Obj<VKBrick>(10);
  player->mtx.m_Value.t = VKVect{h.x, 0, h.z + 20, 1};
  player->InvalidatePos(0);
  Frame();
  EXPECT_EQ(a->state, JQSzalagosAct::LUNGE);
}

// The chain trailing behind bone 2, and the body chain, follow the owner
// as ropes: each frame each of its elements first keeps its place in the
// world (the chain's frame is carried by the owner's motion), then is
// pulled to its segment's length behind the one before it. The weave
// turns the owner every frame, so a step that carried the trailing chain
// about another point (bone 2's place in the body's frame), or a chain
// not stepped, would put the element elsewhere.
TEST_F(Foes, SzalagosTrailingChainTrailsFromItsPlaceInTheWorld) {
  for (const bool body : {false, true}) {
    SCOPED_TRACE(body ? "body chain" : "trailing chain");
    Start(SzalagosDolphinLevel(VKVect{0, 0, -60, 0}));
    Frame();
    auto *a = Obj<JQSzalagosAct>(51);
    auto *owner = Obj<VKBrick>(50);
    ASSERT_TRUE(a && (a->m_nFlags & VKF_ACTIVE));
    const JXSnakeMove &chain = body ? a->smove : a->aramszedo;
    const VKMatrix *e = chain.bonematrices;
    ASSERT_NE(e, nullptr);
    // Bone 2 away from the origin of the body's frame: the two ways of
    // carrying the chain differ.
    EXPECT_GT(Pos(Obj<VKSkeletonModel>(52)->m_pBones[2].m_mGlobal).GetLength(), 0.3f);
    // The elements stepped (all but the last) and their segments.
    const int n = chain.bonecount - 1;
    ASSERT_GE(n, 3);
    std::vector<float> seg;
    for (int i = 1; i < n; i++) {
      seg.push_back((Pos(e[i]) - Pos(e[i - 1])).GetLength());
      EXPECT_GT(seg.back(), 0.05f) << i;
    }
    auto world = [&](const VKMatrix &m, const VKVect &p) {
      VKVect in{p.x, p.y, p.z, 1}, out;
      m.Trf(in, out);
      out.w = 0;
      return out;
    };
    float turned = 0;
    for (int f = 1; f <= 30; f++) {
      const VKMatrix before = owner->GetAbsMatrix();
      std::vector<VKVect> was;
      for (int i = 0; i < n; i++) was.push_back(world(before, e[i].t));
      Frame();
      const VKMatrix &now = owner->GetAbsMatrix();
      turned += std::fabs(before.vz.x * now.vz.z - before.vz.z * now.vz.x);
      for (int i = 1; i < n; i++) {
        const VKVect lead = world(now, e[i - 1].t);
        VKVect toward = was[(size_t)i] - lead;
        toward.Normalize();
        const VKVect want = lead + toward * seg[(size_t)(i - 1)];
        ASSERT_LT((world(now, e[i].t) - want).GetLength(), 1e-3f) << f << " element " << i;
      }
    }
    EXPECT_GT(turned, 0.01f);
  }
}

// Roaming beyond "range" (a squared distance, strictly) from home turns it
// home: the roaming direction is home minus its position at the frame's
// start and the timer 30 + r % 30; at "range" exactly the timer only runs.
TEST_F(Foes, SzalagosTurnsHomeBeyondRange) {
  struct Case {
    float x;
    bool home;
  } cases[] = {{4.0f, false}, {4.01f, true}, {-6.0f, true}};
  const VKVect h{30, 0, 40, 0};  // home away from the origin
  for (const Case &c : cases) {
    SCOPED_TRACE(c.x);
    Start(Away(SzalagosLevel(VKVect{0, 0, -60, 0}, 27,
                             "      prop JQSzalagosAct.range real 16\n      prop JQSzalagosAct.maxbias real 0\n"),
               h));
    Frame();
    auto *a = Obj<JQSzalagosAct>(51);
    auto *owner = Obj<VKBrick>(50);
    ASSERT_EQ(a->state, JQSzalagosAct::ROAM);
    owner->mtx.m_Value.t = VKVect{h.x + c.x, 0, h.z, 1};
    owner->InvalidatePos(0);
    a->irany = VKVect{0, 0, 1, 0};
    a->count = 20;
    const uint32_t x = __vkrnd;
    Frame();
    if (c.home) {
      EXPECT_FLOAT_EQ(a->irany.x, -c.x);
      EXPECT_FLOAT_EQ(a->irany.y, 0.0f);
      EXPECT_FLOAT_EQ(a->irany.z, 0.0f);
      EXPECT_EQ(a->count, 30 + Draw(x) % 30);
    } else {
      EXPECT_FLOAT_EQ(a->irany.z, 1.0f);
      EXPECT_EQ(a->count, 19);
      EXPECT_EQ(__vkrnd, x);
    }
    // It steers for the roaming direction: home turns it toward -x
    // (toward +x from the other side).
    if (c.home) {
      for (int f = 0; f < 10; f++) Frame();
      EXPECT_GT(owner->GetAbsMatrix().vz.x * (c.x > 0 ? -1.0f : 1.0f), 0.01f);
    }
  }
}

// The roaming timer run out: the direction is three draws r x 10 / 32768
// - 5 (x, y, z) made a unit vector, and the timer 30 + r % 30 (the fourth
// draw). A lunge given up (its "attackfreq" frames spent) turns it away
// from the player (-u, u measured at the frame's start), with the timer
// 30 + r % 30 and the pause "attackfreq".
TEST_F(Foes, SzalagosRoamTimerAndGivingUp) {
  auto draws = [](uint32_t x, int n) {
    std::vector<int32_t> r;
    for (int i = 0; i < n; i++) {
      x = NextWord(x);
      r.push_back((int32_t)((x >> 16) & 0x7FFF));
    }
    return r;
  };
  const VKVect h{30, 0, 40, 0};
  Start(Away(SzalagosLevel(VKVect{0, 0, -60, 0}), h));
  Frame();
  auto *a = Obj<JQSzalagosAct>(51);
  ASSERT_EQ(a->state, JQSzalagosAct::ROAM);
  for (int left : {2, 1}) {
    SCOPED_TRACE(left);
    a->count = left;
    a->irany = VKVect{0, 0, 1, 0};
    const uint32_t x = __vkrnd;
    Frame();
    if (left == 2) {
      EXPECT_EQ(a->count, 1);
      EXPECT_EQ(__vkrnd, x);
      EXPECT_FLOAT_EQ(a->irany.z, 1.0f);
      continue;
    }
    const std::vector<int32_t> r = draws(x, 4);
    VKVect want{(float)r[0] / 32768.0f * 10.0f - 5.0f, (float)r[1] / 32768.0f * 10.0f - 5.0f,
                (float)r[2] / 32768.0f * 10.0f - 5.0f, 0};
    want.Normalize();
    EXPECT_NEAR(a->irany.x, want.x, 1e-6f);
    EXPECT_NEAR(a->irany.y, want.y, 1e-6f);
    EXPECT_NEAR(a->irany.z, want.z, 1e-6f);
    EXPECT_EQ(a->count, 30 + r[3] % 30);
  }
  // A lunge that runs out of frames.
  Start(Away(SzalagosLevel(h + VKVect{3, 0, 24, 0}, 27, "      prop JQSzalagosAct.attackfreq int 4\n"), h));
  a = Obj<JQSzalagosAct>(51);
  auto *owner = Obj<VKBrick>(50);
  Frame();
  ASSERT_EQ(a->state, JQSzalagosAct::LUNGE);
  for (int f = 0; f < 3; f++) Frame();
  ASSERT_EQ(a->state, JQSzalagosAct::LUNGE);
  ASSERT_EQ(a->count2, 1);
  VKVect u = h + VKVect{3, 0, 24, 0} - TRWorldPos(owner);
  u.w = 0;
  u.Normalize();
  const uint32_t x = __vkrnd;
  Frame();
  ASSERT_EQ(a->state, JQSzalagosAct::ROAM);
  EXPECT_EQ(a->count2, 4);
  EXPECT_EQ(a->count, 30 + draws(x, 1)[0] % 30);
  EXPECT_NEAR(a->irany.x, -u.x, 1e-5f);
  EXPECT_NEAR(a->irany.y, -u.y, 1e-5f);
  EXPECT_NEAR(a->irany.z, -u.z, 1e-5f);
}

// Its own attack sphere touching an obstacle in the collision pass: when
// the contact's common group has bit 2 it is pushed out of the obstacle,
// the roaming direction loses its part along the contact normal (here the
// line of the two centres, -z) and is made a unit vector, and the timer is
// 15 + r % 30; a contact of another group changes nothing.
TEST_F(Foes, SzalagosSlidesAlongAnObstacle) {
  for (int group : {2, 0x10}) {
    SCOPED_TRACE(group);
    std::string level = SzalagosLevel(VKVect{0, 0, -60, 0});
    const std::string act = "    act JQSzalagosAct 51\n";
    level.insert(level.find(act), "    prim VKPrimSphere\n      prop VKPrim.m_AttackGroup int " + I(group) +
                                      "\n      prop VKPrim.m_Handler id 51\n      prop VKPrimSphere.r real 2\n"
                                      "    end\n");
    level.insert(level.rfind("end\n"), "  child VKBrick 70\n    flags 0x812\n    prop VKBrick.mtx at 0 0 3.5\n"
                                         "    prim VKPrimSphere\n      prop VKPrim.m_SensorGroup int " + I(group) +
                                         "\n      prop VKPrimSphere.r real 2\n    end\n  end\n");
    Start(level);
    Frame();
    auto *a = Obj<JQSzalagosAct>(51);
    auto *owner = Obj<VKBrick>(50);
    ASSERT_EQ(a->state, JQSzalagosAct::ROAM);
    // Back at the origin, facing +z, overlapping the obstacle again.
    owner->mtx.m_Value = VKMatrix{};
    owner->mtx.m_Value.MakeIdentity();
    owner->InvalidatePos(0);
    a->irany = VKVect{2, 0, 1, 0};
    a->count = 40;
    const uint32_t x = __vkrnd;
    Take();
    Frame();
    EXPECT_EQ(Count("brick 50 attacks brick 70"), 1);
    const float gap = (TRWorldPos(Obj<VKBrick>(70)) - TRWorldPos(owner)).GetLength();
    if (group == 2) {
      EXPECT_GE(gap, 4.0f - 1e-3f);
      EXPECT_NEAR(a->irany.x, 1.0f, 1e-3f);
      EXPECT_NEAR(a->irany.y, 0.0f, 1e-3f);
      EXPECT_NEAR(a->irany.z, 0.0f, 0.05f);
      EXPECT_EQ(a->count, 15 + Draw(x) % 30);
    } else {
      EXPECT_LT(gap, 4.0f);
      EXPECT_FLOAT_EQ(a->irany.x, 2.0f);
      EXPECT_FLOAT_EQ(a->irany.z, 1.0f);
      EXPECT_EQ(a->count, 39);
    }
  }
}

// The feared brick nearer than "feltav" (squared, strict): the roaming
// direction points away from it and the top speed is "felspeed"; the
// speed eases by 0.08 a frame toward the top speed the frame started
// with. At "feltav", or without "felek", it roams at "maxspeed".
TEST_F(Foes, SzalagosFleesTheFearedBrick) {
  struct Case {
    const char *name;
    float x;  // the feared brick on the x axis
    bool feared;
    bool flees;
  } cases[] = {{"near", 9.99f, true, true}, {"at feltav", 10.0f, true, false}, {"unset", 1.0f, false, false}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    std::string level = SzalagosLevel(VKVect{0, 0, -60, 0}, 27,
                                      c.feared ? "      prop JQSzalagosAct.felek id 70\n" : "");
    // (both away from the origin: the distance is the difference's)
    level.insert(level.rfind("end\n"), "  child VKBrick 70\n    flags 0x12\n    prop VKBrick.mtx at " + N(20 + c.x) +
                                           " 0 30\n  end\n");
    Start(level);
    Frame();
    auto *a = Obj<JQSzalagosAct>(51);
    auto *owner = Obj<VKBrick>(50);
    ASSERT_EQ(a->state, JQSzalagosAct::ROAM);
    owner->mtx.m_Value.t = VKVect{20, 0, 30, 1};
    owner->InvalidatePos(0);
    a->irany = VKVect{0, 0, 1, 0};
    a->count = 20;
    a->mov.speed = 0.1f;
    const float top = a->mov.maxspeed;
    Frame();
    EXPECT_FLOAT_EQ(a->mov.speed, 0.1f + (top - 0.1f) * 0.08f);
    if (c.flees) {
      EXPECT_NEAR(a->irany.x, -c.x, 1e-5f);
      EXPECT_FLOAT_EQ(a->irany.z, 0.0f);
      EXPECT_FLOAT_EQ(a->mov.maxspeed, 0.6f);
    } else {
      EXPECT_FLOAT_EQ(a->irany.z, 1.0f);
      EXPECT_FLOAT_EQ(a->mov.maxspeed, 0.5f);
    }
  }
}

// The weave: each roaming frame adds "wavefreq" to the phase, and the
// heading drawn is the steering heading plus sin(phase) x "maxbias" (the
// sine table's); a lunge holds the phase.
TEST_F(Foes, SzalagosWeaves) {
  struct Case {
    float bias, freq;
  } cases[] = {{0.2617994f, 0.1f}, {0.5f, 0.3f}, {0.0f, 0.2f}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.freq);
    Start(SzalagosLevel(VKVect{0, 0, -60, 0}, 27,
                        "      prop JQSzalagosAct.maxbias real " + N(c.bias) + "\n      prop JQSzalagosAct.wavefreq real " +
                            N(c.freq) + "\n"));
    Frame();
    auto *a = Obj<JQSzalagosAct>(51);
    auto *owner = Obj<VKBrick>(50);
    bool swung = false;
    for (int f = 0; f < 12; f++) {
      const float phase = a->xbias;
      Frame();
      ASSERT_EQ(a->state, JQSzalagosAct::ROAM);
      EXPECT_FLOAT_EQ(a->xbias, phase + c.freq) << f;
      float ax = 0, ay = 0, az = 0;
      owner->mtx.m_Value.GetRotation(ax, ay, az);
      const float want = a->mov.yang + VKSin(a->xbias) * c.bias;
      EXPECT_NEAR(std::remainder(ay - want, 6.2831853f), 0.0f, 1e-3f) << f;  // the table's sines
      if (std::fabs(VKSin(a->xbias) * c.bias) > 0.1f) swung = true;
    }
    EXPECT_EQ(swung, c.bias > 0.0f);
  }
  // Lunging, the phase stands.
  Start(SzalagosLevel(VKVect{0, 0, 20, 0}));
  Frame();
  auto *a = Obj<JQSzalagosAct>(51);
  ASSERT_EQ(a->state, JQSzalagosAct::LUNGE);
  const float phase = a->xbias;
  Frame();
  EXPECT_EQ(a->xbias, phase);
}

// Fewer than 27 bones, no body, or an owner that is no creature brick: a
// "game:" line and the act off.
TEST_F(Foes, SzalagosNeedsTwentySevenBones) {
  const std::string body = "    child VKSkeletonModel 52\n", bodyEnd = "\"\"\n    end\n";
  struct Case {
    const char *name;
    std::string level;
    const char *why;
  } cases[] = {
      {"ten bones", SzalagosLevel(VKVect{0, 0, 20, 0}, 10), "body needs 27 bones, has 10"},
      {"no body", SzalagosLevel(VKVect{0, 0, 20, 0}), "body needs 27 bones, has 0"},
      {"plain brick", SzalagosLevel(VKVect{0, 0, 20, 0}), "not on a creature brick"},
  };
  const size_t from = cases[1].level.find(body), to = cases[1].level.find(bodyEnd, from) + bodyEnd.size();
  cases[1].level.erase(from, to - from);
  const std::string actor = "  child TRActor 50\n";
  cases[2].level.replace(cases[2].level.find(actor), actor.size(), "  child VKBrick 50\n");
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Start(c.level);
    Frame();
    EXPECT_EQ(Count(std::string("game: JQSzalagosAct 51: ") + c.why + ": deactivated"), 1);
    EXPECT_FALSE(Obj<JQSzalagosAct>(51)->m_nFlags & VKF_ACTIVE);
  }
}

// Activation: home is where the owner stands, the roaming direction its Z
// axis x 10 without height, the timer 15 + r % 30, the roaming range 0..30
// at two keys a call at full weight; the body chain runs on bones 1, 2, 6,
// 16 .. 26 and the trailing chain on 2, 7 .. 15, their elbow list of one
// entry naming no bone; the phase, pause and push start at 0.
TEST_F(Foes, SzalagosActivation) {
  Start(SzalagosLevel(VKVect{0, 0, -60, 0}));
  Frame();
  auto *a = Obj<JQSzalagosAct>(51);
  auto *owner = Obj<VKBrick>(50);
  a->Deactivate(1);
  VKMatrix &m = owner->mtx.m_Value;
  m.MakeIdentity();
  m.XRot(0.4f);
  m.YRot(0.7f);
  m.t = VKVect{3, 1, 2, 1};
  owner->InvalidatePos(0);
  a->xbias = 5;
  a->count2 = 9;
  a->force = VKVect{1, 1, 1, 0};
  a->anim.InitAnim(nullptr, 40, 50, 3.0f, 0, 0.5f);
  const uint32_t x = __vkrnd;
  a->Activate(1);
  ASSERT_TRUE(a->m_nFlags & VKF_ACTIVE);
  const VKMatrix &w = owner->GetAbsMatrix();
  ASSERT_GT(std::fabs(w.vz.y), 0.1f);
  EXPECT_FLOAT_EQ(a->irany.x, w.vz.x * 10.0f);
  EXPECT_EQ(a->irany.y, 0.0f);
  EXPECT_FLOAT_EQ(a->irany.z, w.vz.z * 10.0f);
  EXPECT_EQ(a->count, 15 + Draw(x) % 30);
  EXPECT_FLOAT_EQ(a->home.x, 3.0f);
  EXPECT_FLOAT_EQ(a->home.y, 1.0f);
  EXPECT_FLOAT_EQ(a->home.z, 2.0f);
  EXPECT_EQ(a->anim.first, 0);
  EXPECT_EQ(a->anim.last, 30);
  EXPECT_EQ(a->anim.speed, 2.0f);
  EXPECT_EQ(a->anim.maxrate, 1.0f);
  EXPECT_EQ(a->anim.chtime, 0);
  EXPECT_EQ(a->xbias, 0.0f);
  EXPECT_EQ(a->count2, 0);
  EXPECT_EQ(a->force.GetLength2(), 0.0f);
  EXPECT_EQ(a->state, JQSzalagosAct::ROAM);
  const std::vector<int32_t> body(a->smove.bonenums, a->smove.bonenums + a->smove.bonecount),
      trail(a->aramszedo.bonenums, a->aramszedo.bonenums + a->aramszedo.bonecount);
  EXPECT_EQ(body, (std::vector<int32_t>{1, 2, 6, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26}));
  EXPECT_EQ(trail, (std::vector<int32_t>{2, 7, 8, 9, 10, 11, 12, 13, 14, 15}));
  // (the one-entry elbow list names no bone)
  EXPECT_EQ(a->smove.elbcount, 1);
  EXPECT_EQ(a->aramszedo.elbcount, 1);
  EXPECT_FLOAT_EQ(a->smove.maxangle, 0.7853982f);
  EXPECT_EQ(a->smove.direction + a->smove.root + a->aramszedo.direction + a->aramszedo.root, 0);
}

// Dying, with no steering: each frame the heading is read back from the
// owner's matrix, so the weave offset sin(phase) x "maxbias" (the phase
// standing) is added once more every frame, and the owner moves on at its
// speed along its new heading.
TEST_F(Foes, SzalagosDyingDriftsByTheWeave) {
  Start(SzalagosLevel(VKVect{0, 0, -60, 0}, 27, "      prop JQSzalagosAct.maxbias real 0.1\n"));
  Frame();
  auto *a = Obj<JQSzalagosAct>(51);
  auto *owner = Obj<VKBrick>(50);
  for (int i = 0; i < 4; i++) ASSERT_EQ(Charge(owner, VKVect{0, 0, 1, 0}), 0);
  ASSERT_EQ(a->state, JQSzalagosAct::DYING);
  a->force = VKVect{};
  a->xbias = 1.0f;
  a->mov.speed = 0.2f;
  const float step = VKSin(1.0f) * 0.1f;
  for (int f = 0; f < 5; f++) {
    float x0 = 0, y0 = 0, z0 = 0;
    owner->mtx.m_Value.GetRotation(x0, y0, z0);
    const VKVect p0 = TRWorldPos(owner);
    Frame();
    float x1 = 0, y1 = 0, z1 = 0;
    owner->mtx.m_Value.GetRotation(x1, y1, z1);
    EXPECT_NEAR(std::remainder(y1 - y0 - step, 6.2831853f), 0.0f, 1e-3f) << f;
    const VKVect d = TRWorldPos(owner) - p0;
    const VKVect &vz = owner->GetAbsMatrix().vz;
    EXPECT_NEAR(d.x, vz.x * 0.2f, 1e-4f) << f;
    EXPECT_NEAR(d.z, vz.z * 0.2f, 1e-4f) << f;
  }
}

// Each frame ends with the body's mesh skinned to the pose the chains
// left (skinning it again by hand changes nothing).
TEST_F(Foes, SzalagosSkinsItsBody) {
  Start(SzalagosLevel(VKVect{0, 0, -60, 0}));
  Frame();
  auto *body = Obj<VKSkeletonModel>(52);
  VKMesh *mesh = body->GetMesh();
  ASSERT_TRUE(mesh && mesh->m_nNumVert > 0);
  for (int f = 0; f < 3; f++) {
    const std::vector<VKVect> was(mesh->m_pVertPos, mesh->m_pVertPos + mesh->m_nNumVert);
    Frame();
    const std::vector<VKVect> got(mesh->m_pVertPos, mesh->m_pVertPos + mesh->m_nNumVert);
    body->SetVertices();
    float moved = 0, off = 0;
    for (int32_t i = 0; i < mesh->m_nNumVert; i++) {
      moved += (got[(size_t)i] - was[(size_t)i]).GetLength();
      off += (got[(size_t)i] - mesh->m_pVertPos[i]).GetLength();
    }
    EXPECT_LT(off, 1e-4f) << f;
    EXPECT_GT(moved, 1e-3f) << f;
  }
}

// A sonar hit: ink, 100 + r % 100 frames backward, then home; while
// escaping (or while the ink is active) a hit changes nothing; the handler
// answers 1 to everything.
TEST_F(Foes, KalmarInkEscapeBackward) {
  Start(KalmarLevel(VKVect{0, 0, -80, 0}));
  Frame();
  auto *a = Obj<JQKalmarAct>(61);
  auto *owner = Obj<VKBrick>(60);
  auto *ink = Obj<JXParticle>(63);
  ASSERT_TRUE(a && ink);
  EXPECT_EQ(a->fust, ink);
  EXPECT_FALSE(ink->m_nFlags & VKF_ACTIVE);
  const uint32_t x = __vkrnd;
  VKMatrix pulse;
  pulse.MakeIdentity();
  EXPECT_EQ(TRSendSonar(owner, 1, 0, nullptr, owner, pulse), 1);
  EXPECT_EQ(a->state, JQKalmarAct::INK);
  const int frames = 100 + Draw(x) % 100;
  EXPECT_EQ(a->count, frames);
  EXPECT_TRUE(ink->m_nFlags & VKF_ACTIVE);
  EXPECT_EQ(TRSendSonar(owner, 1, 0, nullptr, owner, pulse), 1);
  EXPECT_EQ(a->count, frames);
  EXPECT_EQ(TRSend(owner, TRMSG_DAMG), 1);
  EXPECT_EQ(Count("game: JQKalmarAct 61 squirts ink for " + I(frames) + " frames"), 1);
  int backward = 0;
  for (int f = 1; f <= frames; f++) {
    const VKMatrix m = owner->GetAbsMatrix();
    Frame();
    const VKVect step = Pos(owner->GetAbsMatrix()) - Pos(m);
    if (step * m.vz < 0) backward++;
    if (f < frames) {
      ASSERT_EQ(a->state, JQKalmarAct::INK) << f;
    }
  }
  EXPECT_EQ(a->state, JQKalmarAct::HOME);
  EXPECT_GT(backward, frames / 2);
}

// "cnt" 0: fixed timers of "cntrnd" frames; otherwise "cntrnd" + r % "cnt"
// (here 9 .. 15, less the activation frame's own drift step).
TEST_F(Foes, KalmarTimers) {
  struct Case {
    int cnt;
    int lo, hi;
  } cases[] = {{0, 8, 8}, {7, 8, 14}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.cnt);
    Start(KalmarLevel(VKVect{0, 0, -80, 0}, KProp("cnt", "int " + I(c.cnt)) + KProp("cntrnd", "int 9")));
    Frame();
    auto *a = Obj<JQKalmarAct>(61);
    EXPECT_GE(a->count, c.lo);
    EXPECT_LE(a->count, c.hi);
    if (c.cnt == 0) {
      // Every drift timer is 9 frames: the next ones start 9 frames apart.
      for (int f = 0; f < 8; f++) Frame();
      EXPECT_EQ(a->count, 9);
      for (int f = 0; f < 9; f++) Frame();
      EXPECT_EQ(a->count, 9);
    }
  }
}

// The player in its home area and field of view: followed at twice the
// speed; outside the view it drifts on.
TEST_F(Foes, KalmarFollowsInView) {
  struct Case {
    VKVect p;
    int state;
  } cases[] = {{{0, 0, 20, 0}, JQKalmarAct::FOLLOW}, {{20, 0, 5, 0}, JQKalmarAct::DRIFT},
               {{0, 0, 60, 0}, JQKalmarAct::DRIFT}};
  for (const Case &c : cases) {
    Start(KalmarLevel(c.p));
    Frame();
    Frame();
    auto *a = Obj<JQKalmarAct>(61);
    EXPECT_EQ(a->state, c.state) << c.p.x << " " << c.p.z;
    if (c.state == JQKalmarAct::FOLLOW) {
      EXPECT_FLOAT_EQ(a->mov.maxspeed, 1.0f);
    }
  }
}

// Without a skeleton model as its first child the squid refuses.
TEST_F(Foes, KalmarNeedsItsBody) {
  Start(KalmarLevel(VKVect{0, 0, 20, 0}, "", false));
  Frame();
  EXPECT_EQ(Count("game: JQKalmarAct 61: no skeleton model as the first child: deactivated"), 1);
  EXPECT_FALSE(Obj<JQKalmarAct>(61)->m_nFlags & VKF_ACTIVE);
}

}  // namespace jqbhalfoes_test
}  // namespace
