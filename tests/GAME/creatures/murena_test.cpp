// The moray eel in a hole: out with its sound when the player comes near
// its head, one bite of a player who is not charging, the player carried
// in the bite frame and the 5 after it, the retreat tail first and the
// cool-down; the chain's two rules every frame (bone 1 on the line through
// farokmax, no joint bent beyond "maxang"); the player's attack sending it
// back; the sway and mouth without "xspeed", "xfreq", "xmaxtav"; bad bone
// counts refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "GAME/core/gamemsg.h"
#include "GAME/core/trutil.h"
#include "GAME/creatures/jqenemymurena.h"
#include "GAME/gametest.h"
#include "GAME/player/ctrl.h"
#include "GAME/player/player.h"
#include "VK/vkgame.h"
#include "VK/vkprim.h"
#include "VK/vkskel.h"
#include "support/testutil.h"

namespace {
namespace murena_test {

namespace {

std::string N(float v) { return std::to_string(v); }
std::string I(int v) { return std::to_string(v); }

struct Hole {
  int bones = 8;        // bones of the chain skeleton (one unit apart along +Z)
  int bonnum = 8;
  float px = 0.5f, py = 0.5f, pz = 6;  // the player
  std::string props;    // more properties of the moray
  std::string modelAt = "0 0 -4";  // the body's place (and scale) under the hole's mouth
  std::string holeAt;              // the hole's mouth (the origin when empty)
  std::string playerPrim = "      prop VKPrim.m_SensorGroup int 0x200\n";
};

std::string Prop(const std::string &name, const std::string &value) {
  return "      prop JQMurenaAct." + name + " " + value + "\n";
}

// The player 10/11 (a sphere of radius 0.5), the moray's hole mouth 20 at
// the origin with its act 21, its body 22 four units down the hole (hole
// axis +Z), its mouth sphere attacking group 0x200 and sensing group 0x400, and
// the "hang" sound 80.
std::string HoleLevel(const Hole &h) {
  return "texture skin solid size 8 8 color 0.8 0.25 0.25\nmaterial eel texture skin\n"
         "mesh eel chain bones " + I(h.bones) + " length 1 material eel\n"
         "skeleton eel chain bones " + I(h.bones) + " length 1 keys 66\n"
         "world VKWorld 1\n  flags 0x12\n"
         "  child TRActor 10\n    flags 0x812\n    prop VKBrick.mtx at " + N(h.px) + " " + N(h.py) + " " + N(h.pz) +
         "\n    prim VKPrimSphere\n" + h.playerPrim + "      prop VKPrimSphere.r real 0.5\n    end\n"
         "    act VKTestStandIn 11\n      flags 0x2\n      prop VKTestPlayer.m_ArgWords int 1\n    end\n  end\n"
         "  child TRActor 20\n    flags 0x12\n" + (h.holeAt.empty() ? "" : "    prop VKBrick.mtx at " + h.holeAt + "\n") +
         "    act JQMurenaAct 21\n      flags 0x2\n" + Prop("bonnum", "int " + I(h.bonnum)) + Prop("hang", "id 80") +
         h.props + "    end\n"
         "    child VKSkeletonModel 22\n      flags 0x812\n      prop VKBrick.mtx at " + h.modelAt + "\n"
         "      prop VKModel.m_3dModelID resource GMDL \"eel\" \"\"\n"
         "      prop VKSkeletonModel.m_idSkel resource SKEL \"eel\" \"\"\n"
         "      prim VKPrimSphere\n        prop VKPrim.m_AttackGroup int 0x200\n        prop VKPrim.m_SensorGroup int 0x400\n"
         "        prop VKPrim.m_Handler id 21\n        prop VKPrimSphere.r real 0.5\n      end\n    end\n  end\n"
         "  child VKSound 80\n    flags 0x12\n    prop VKSound.m_Range real 10000\n  end\n"
         "end\n";
}

VKVect Pos(const VKMatrix &m) { return VKVect{m.t.x, m.t.y, m.t.z, 0}; }

class Moray : public SoundTracedGame {
 protected:
  JQMurenaAct *act = nullptr;
  VKSkeletonModel *model = nullptr;
  VKBrick *player = nullptr;
  std::string trace;
  void Start(const Hole &h) {
    PlayNext(HoleLevel(h));
    act = Obj<JQMurenaAct>(21);
    model = Obj<VKSkeletonModel>(22);
    player = Obj<VKBrick>(10);
    trace.clear();
    sounds.log.clear();
  }
  int Count(const std::string &s) {
    trace += Take();
    return testutil::count_of(trace, s);
  }
  // The chain's rules: bone 1 on the line through farokmax along Z, no
  // farther out; each joint of bones 1 .. n-2 bent by at most maxang.
  void ExpectChain(float maxang, int frame) {
    const int n = act->m_nBones;
    VKBone *b = model->m_pBones;
    const VKVect b1 = Pos(b[1].m_mGlobal);
    EXPECT_NEAR(b1.x, act->farokmax.x, 1e-4f) << frame;
    EXPECT_NEAR(b1.y, act->farokmax.y, 1e-4f) << frame;
    EXPECT_LE(b1.z, act->farokmax.z + 1e-4f) << frame;
    for (int i = 1; i <= n - 3; i++) {
      VKVect a = b[i].m_mGlobal.vz, c = b[i + 1].m_mGlobal.vz;
      a.w = c.w = 0;
      const float cosang = (a * c) / (a.GetLength() * c.GetLength());
      EXPECT_GE(cosang, std::cos(maxang) - 1e-4f) << "joint " << i << " frame " << frame;
    }
  }
};

}  // namespace

TEST(MorayProps, DefaultsOfTheTemplate) {
  JQMurenaActProps t;
  EXPECT_FLOAT_EQ(t.range, 5.0f);
  EXPECT_FLOAT_EQ(t.tamadspeed, 0.4f);
  EXPECT_FLOAT_EQ(t.rotspeed, 0.08726646f);
  EXPECT_FLOAT_EQ(t.visszaspeed, 0.4f);
  EXPECT_EQ((float)t.xspeed + t.xfreq + t.xmaxtav, 0.0f);
  EXPECT_EQ((int32_t)t.kintido, 60);
  EXPECT_EQ((int32_t)t.bentido, 60);
  EXPECT_EQ((int32_t)t.bonnum, 0);
  EXPECT_FLOAT_EQ(t.damage, 1.0f);
  EXPECT_FLOAT_EQ(t.maxang, 0.5235988f);
  EXPECT_EQ((int32_t)t.hang, 0);
}

// Activation straightens the chain: rest lengths, farokmax 0.7 of the head
// bone's rest position, the head's saved matrix.
TEST_F(Moray, ActivationMeasuresTheChain) {
  Start(Hole{});
  Frame();
  ASSERT_EQ(act->m_nBones, 8);
  for (int i = 0; i < 7; i++) EXPECT_NEAR(act->bonlen[i], 1.0f, 1e-5f) << i;
  EXPECT_NEAR(act->farokmax.z, 4.2f, 1e-5f);
  EXPECT_NEAR(act->mtxsave.t.z, 6.0f, 1e-5f);
  EXPECT_EQ(act->afirst, 0);
  EXPECT_EQ(act->alast, 50);
  EXPECT_EQ(act->MelyCsontBent(), 4);  // bone 3 is the last one inside the 4-deep hole
}

// 8 bones: the player 4 from the head brings it out with "hang"; the head
// chases, the mouth touches the player, one 'DAMG', the retreat tail first,
// the player carried in the bite frame and 5 more; back in the hole the
// cool-down holds it in. Every frame keeps the chain's rules.
TEST_F(Moray, OutOneBiteRetreatChainRulesEveryFrame) {
  Hole h;
  h.props = Prop("maxang", "real 0.4") + Prop("xspeed", "real 8") + Prop("xfreq", "real 10") +
            Prop("xmaxtav", "real 3") + Prop("bentido", "int 20") + Prop("visszaspeed", "real 0.05");
  Start(h);
  std::vector<int> states;
  int bite = -1, back = -1;
  std::vector<VKVect> rel, at;  // the player relative to the head, and in the world
  VKVect bitten{};               // that place as the bite frame began
  auto relative = [&]() {
    VKMatrix hw, inv;
    hw.Multiply(model->m_pBones[6].m_mGlobal, model->GetAbsMatrix());
    inv.Invert(hw);
    VKVect p = Pos(player->GetAbsMatrix()), r;
    p.w = 1;
    inv.Trf(p, r);
    r.w = 0;
    return r;
  };
  for (int f = 1; f <= 600 && (back < 0 || f <= bite + 7); f++) {
    const int before = act->state;
    if (before == JQMurenaAct::BITE) bitten = relative();
    Frame();
    if (states.empty() || states.back() != act->state) states.push_back(act->state);
    ExpectChain(0.4f, f);
    if (before == JQMurenaAct::BITE) bite = f;
    if (bite > 0 && f <= bite + 6) {
      rel.push_back(relative());
      at.push_back(Pos(player->GetAbsMatrix()));
    }
    if (bite > 0 && before == JQMurenaAct::BACK && act->state == JQMurenaAct::IN) back = f;
  }
  ASSERT_EQ(states, (std::vector<int>{1, 2, 3, 0}));  // out in the first frame
  EXPECT_EQ(sounds.log, (std::vector<std::string>{"play placed loop 0"}));
  EXPECT_EQ(Count("player message 'DAMG' args 1 "), 1);
  ASSERT_GT(bite, 0);
  ASSERT_GT(back, bite + 6);
  // Carried with the head in the bite frame and the 5 after it, then left
  // where it was while the head goes on.
  ASSERT_EQ(rel.size(), 7u);
  // Held where it was against the head as the bite frame began.
  EXPECT_LT((rel[0] - bitten).GetLength(), 1e-3f);
  EXPECT_GT(bitten.GetLength(), 0.1f);
  for (int i = 1; i <= 5; i++) EXPECT_LT((rel[(size_t)i] - rel[0]).GetLength(), 1e-3f) << i;
  EXPECT_GT((at[5] - at[0]).GetLength(), 1e-3f);
  EXPECT_EQ((at[6] - at[5]).GetLength(), 0.0f);
  EXPECT_GT((rel[6] - rel[5]).GetLength(), 1e-4f);
  EXPECT_EQ(act->flags & JQMurenaAct::HOLDING, 0);
  // Bone 1 within "visszaspeed" of the hole's bottom; the cool-down.
  while (act->state != JQMurenaAct::IN) Frame();
  EXPECT_LE(Pos(model->m_pBones[1].m_mGlobal).GetLength(), 0.05f);
  EXPECT_EQ(act->count1, 20);
  for (int f = 0; f < 19; f++) {
    Frame();
    ASSERT_EQ(act->state, JQMurenaAct::IN) << f;
  }
  // The cool-down over, the player still near: out in the 20th frame.
  Frame();
  EXPECT_EQ(act->state, JQMurenaAct::OUT);
}

// The head chasing a player abeam of it turns no more than 60 degrees from
// the hole's axis in heading or in pitch: the excess comes off its steering
// angles in the same frame, so the limit is reached and held.
TEST_F(Moray, HeadTurnsAtMostSixtyDegreesFromTheHole) {
  struct Side {
    float x, y, z;
  } sides[] = {{4, 0, 2}, {-4, 0, 2}, {0, 4, 4}, {0, -4, 4}};  // heading (abeam), then pitch (63 degrees up, down)
  for (const Side &side : sides) {
    SCOPED_TRACE(std::to_string(side.x) + " " + std::to_string(side.y));
    Hole h;
    h.px = side.x;
    h.py = side.y;
    h.pz = side.z;  // the head rests at world z 2
    h.props = Prop("kintido", "int 200");
    Start(h);
    float most = 0;
    for (int f = 1; f <= 120; f++) {
      Frame();
      if (act->state != JQMurenaAct::OUT) break;
      VKVect z = model->m_pBones[6].m_mGlobal.vz;
      z.w = 0;
      // Pitch and heading off the hole's axis, each limited on its own.
      float pitch = 0, heading = 0;
      z.GetAngle(pitch, heading);
      const float deg = std::max(std::fabs(pitch), std::fabs(heading)) * 57.29578f;
      ASSERT_LE(deg, 60.01f) << f;
      most = std::max(most, deg);
      // Turned toward the player's side, not past the axis.
      EXPECT_GE(z.x * side.x + z.y * side.y, 0.0f) << f;
    }
    EXPECT_GT(most, 59.9f);
  }
}

// The first frame out, the chain straight up the hole and the player
// straight ahead of the head (no turn, no forward speed): the head sways
// along its x axis by sin(count1 x pi / "xfreq") / s, s = "xspeed", or
// "xspeed" x "xmaxtav" / distance when the player is nearer than
// "xmaxtav"; the bone after it follows the head, and the bone at the hole's
// mouth (bone 4 of the 4-deep hole) is put back on the hole's axis.
TEST_F(Moray, SwayAndTheMouthBoneOnTheAxis) {
  struct Case {
    int kintido;  // count1 is kintido - 2 in the first frame out
    float xspeed, xfreq, xmaxtav;
    float sway;
  } cases[] = {
      {7, 4, 10, 1, 0.25f},     // sin(pi / 2) / 4
      {7, 4, 10, 8, 0.125f},    // the player 4 from the head: s = 4 x 8 / 4
      {17, 4, 10, 1, -0.25f},   // sin(3 pi / 2) / 4
      {12, 4, 10, 1, 0.0f},     // sin(pi)
      {6, 2, 16, 1, 0.35355339f},  // sin(4 pi / 16) / 2
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::to_string(c.kintido) + " " + std::to_string(c.xmaxtav) + " " + std::to_string(c.xfreq));
    Hole h;
    h.px = h.py = 0;
    h.props = Prop("tamadspeed", "real 0") + Prop("maxang", "real 1.5") + Prop("kintido", "int " + I(c.kintido)) +
              Prop("xspeed", "real " + N(c.xspeed)) + Prop("xfreq", "real " + N(c.xfreq)) +
              Prop("xmaxtav", "real " + N(c.xmaxtav));
    Start(h);
    Frame();
    ASSERT_EQ(act->state, JQMurenaAct::OUT);
    EXPECT_EQ(act->count1, c.kintido - 1);
    Frame();
    ASSERT_EQ(act->state, JQMurenaAct::OUT);
    VKBone *b = model->m_pBones;
    const VKVect d = Pos(b[6].m_mGlobal) - Pos(b[5].m_mGlobal);
    EXPECT_NEAR(d.x / d.z, c.sway, 1e-4f);
    EXPECT_NEAR(d.GetLength(), 1.0f, 1e-5f);
    EXPECT_NEAR(b[4].m_mGlobal.t.x, 0.0f, 1e-6f);
    EXPECT_NEAR(b[4].m_mGlobal.t.y, 0.0f, 1e-6f);
  }
}

// "range" is strict at the head; the moray stays in without a player near.
TEST_F(Moray, RangeIsStrictAtTheHead) {
  struct Case {
    float pz;
    int state;
  } cases[] = {{7.0f, JQMurenaAct::IN}, {6.99f, JQMurenaAct::OUT}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.pz);
    Hole h;
    h.px = h.py = 0;
    h.pz = c.pz;  // the head rests at world z 2
    Start(h);
    Frame();
    EXPECT_EQ(act->state, c.state);
  }
}

// A charging player touching the mouth is not bitten: the moray stays out
// until "kintido" runs out, then retreats.
TEST_F(Moray, ChargingPlayerIsNotBitten) {
  Hole h;
  h.props = Prop("kintido", "int 40");
  Start(h);
  Frame();
  ASSERT_EQ(act->state, JQMurenaAct::OUT);
  ASSERT_NE(trZuvoAct, nullptr);
  trZuvoAct->m_nState = 2;
  int f = 1;
  for (; f < 40 && act->state == JQMurenaAct::OUT; f++) Frame();
  EXPECT_EQ(f, 40);
  EXPECT_EQ(act->state, JQMurenaAct::BACK);
  EXPECT_EQ(Count("'DAMG'"), 0);
}

// The player's attack touching the moray's sensor sends it back at once,
// in any state; in the hole it restarts the cool-down.
TEST_F(Moray, PlayerAttackSendsItBack) {
  Hole h;
  h.playerPrim = "      prop VKPrim.m_AttackGroup int 0x400\n";
  h.px = h.py = 0;
  h.pz = 3.0f;  // touching the mouth sphere at rest (head z 2, mouth z 3)
  h.props = Prop("range", "real 0.1") + Prop("bentido", "int 30");
  Start(h);
  Frame();
  Frame();
  EXPECT_EQ(act->state, JQMurenaAct::BACK);
  EXPECT_EQ(act->count1, 30);
  EXPECT_EQ(Count("'DAMG'"), 0);
}

// Without "xspeed", "xfreq", "xmaxtav" the head neither sways nor opens its
// mouth; with the player exactly at "xmaxtav" the mouth keeps its range.
TEST_F(Moray, NoSwayNoMouthWithoutTheirProperties) {
  Hole h;
  h.px = h.py = 0;
  h.props = Prop("tamadspeed", "real 0");  // the head stays on its axis
  Start(h);
  for (int f = 0; f < 10; f++) {
    Frame();
    ASSERT_EQ(act->state, JQMurenaAct::OUT);
    const VKVect head = Pos(model->m_pBones[6].m_mGlobal);
    ASSERT_NEAR(head.x, 0.0f, 1e-5f) << f;
    ASSERT_NEAR(head.y, 0.0f, 1e-5f) << f;
    ASSERT_EQ(act->afirst, 0);
  }
  // The player at exactly xmaxtav from the head (world z 2): no change.
  Hole e = h;
  e.pz = 5.0f;
  e.props += Prop("xmaxtav", "real 3");
  Start(e);
  for (int f = 0; f < 5; f++) {
    Frame();
    ASSERT_EQ(act->afirst, 0) << f;
  }
  e.pz = 4.99f;
  Start(e);
  Frame();
  Frame();
  EXPECT_EQ(act->afirst, 51);
  EXPECT_EQ(act->alast, 65);
}

// "bonnum" outside 4 .. the model's bones, or no skeleton model: a "game:"
// line, the act off, nothing touched.
TEST_F(Moray, BadBoneCountsRefuse) {
  struct Case {
    int bones, bonnum;
    const char *line;
  } cases[] = {
      {8, 0, "game: JQMurenaAct 21: bonnum 0 outside 4 .. 8 bones: deactivated"},
      {8, 3, "game: JQMurenaAct 21: bonnum 3 outside 4 .. 8 bones: deactivated"},
      {8, 9, "game: JQMurenaAct 21: bonnum 9 outside 4 .. 8 bones: deactivated"},
      {4, 4, nullptr},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.bonnum);
    Hole h;
    h.bones = c.bones;
    h.bonnum = c.bonnum;
    Start(h);
    for (int f = 0; f < 30; f++) Frame();
    if (c.line) {
      EXPECT_EQ(Count(c.line), 1);
      EXPECT_FALSE(act->m_nFlags & VKF_ACTIVE);
      EXPECT_EQ(act->bonlen, nullptr);
    } else {
      EXPECT_TRUE(act->m_nFlags & VKF_ACTIVE);
      EXPECT_EQ(act->m_nBones, 4);
    }
  }
}

// The body follows a head turned by theta (in the x-z plane) with the
// player far: from the head down, each bone points at the one above it
// unless that bends the joint beyond "maxang", when it is the upper bone's
// axis turned toward it by exactly "maxang"; the bone at the hole's mouth
// (one past the last bone deeper than the hole, the depth measured along
// the body's scaled Z) is moved onto the hole's axis with the bones above
// it; the bones beyond the head (7 and its child 8) keep their rest place
// against the head, and the mouth sphere sits one bone length ahead of it.
TEST_F(Moray, BodyFollowsATurnedHeadAndIsCentredInTheMouth) {
  struct Bone {
    float x, z, angle;  // position and the heading of its Z axis
  };
  struct Case {
    const char *name;
    float theta, maxang;
    std::string modelAt;
    Bone b[7];  // bones 0 .. 6
    std::string holeAt = "";
    float headZ = 6;  // where the head is put
  } cases[] = {
      {"limited, depth 4: bone 4 on the axis", 1.0f, 0.4f, "0 0 -4",
       {{0, 0, 0}, {0, 1.1946f, 0}, {0, 2.1946f, 0}, {0, 3.1946f, 0}, {0, 4.1946f, 0.2f}, {0.19867f, 5.17466f, 0.6f},
        {0.76331f, 6, 1.0f}}},
      {"the other side", -1.0f, 0.4f, "0 0 -4",
       {{0, 0, 0}, {0, 1.1946f, 0}, {0, 2.1946f, 0}, {0, 3.1946f, 0}, {0, 4.1946f, -0.2f},
        {-0.19867f, 5.17466f, -0.6f}, {-0.76331f, 6, -1.0f}}},
      {"depth 3: bone 3 on the axis", 1.0f, 0.4f, "0 0 -3",
       {{0, 0, 0}, {0, 1.21453f, 0}, {0, 2.21453f, 0}, {0, 3.21453f, -0.2f}, {-0.19867f, 4.1946f, 0.2f},
        {0, 5.17466f, 0.6f}, {0.56464f, 6, 1.0f}}},
      {"depth 8 at scale 2: as depth 4", 1.0f, 0.4f, "0 0 -8 0 0 0 2",
       {{0, 0, 0}, {0, 1.1946f, 0}, {0, 2.1946f, 0}, {0, 3.1946f, 0}, {0, 4.1946f, 0.2f}, {0.19867f, 5.17466f, 0.6f},
        {0.76331f, 6, 1.0f}}},
      {"the hole away from the origin", 1.0f, 0.4f, "0 0 -4",
       {{0, 0, 0}, {0, 1.1946f, 0}, {0, 2.1946f, 0}, {0, 3.1946f, 0}, {0, 4.1946f, 0.2f}, {0.19867f, 5.17466f, 0.6f},
        {0.76331f, 6, 1.0f}},
       "10 3 0"},
      {"depth 1.5: bone 2 on the axis, bone 1 pinned", 1.0f, 0.4f, "0 0 -1.5",
       {{-0.03517f, 0, 0}, {0, 1.30836f, -0.03518f}, {-0.03517f, 2.30774f, -0.43518f}, {-0.45675f, 3.21453f, -0.2f},
        {-0.65542f, 4.1946f, 0.2f}, {-0.45675f, 5.17466f, 0.6f}, {0.1079f, 6, 1.0f}}},
      {"depth 0.5: bone 1 on the axis", 1.0f, 0.4f, "0 0 -0.5",
       {{0, 0, 0}, {0, 1.31367f, -0.10897f}, {-0.10875f, 2.30774f, -0.43518f}, {-0.53033f, 3.21453f, -0.2f},
        {-0.729f, 4.1946f, 0.2f}, {-0.53033f, 5.17466f, 0.6f}, {0.03432f, 6, 1.0f}}},
      {"depth 5.5: no bone centred, bone 1 pinned", 1.0f, 0.4f, "0 0 -5.5",
       {{0.03432f, 0, 0}, {0, 1.31367f, -0.10897f}, {-0.10875f, 2.30774f, -0.43518f}, {-0.53033f, 3.21453f, -0.2f},
        {-0.729f, 4.1946f, 0.2f}, {-0.53033f, 5.17466f, 0.6f}, {0.03432f, 6, 1.0f}}},
      {"the head 3.5 out: bone 1 pulled back to farokmax", 0.3f, 0.4f, "0 0 -4",
       {{0, -0.3f, 0}, {0, 4.2f, 0}, {0, 5.2f, 0}, {0, 6.2f, 0}, {0, 7.2f, 0}, {0, 8.2f, 0}, {0, 9.2f, 0.3f}},
       "", 9.5f},
      {"maxang 0.8: bone 4 points at bone 5", 1.2f, 0.8f, "0 0 -4",
       {{0, 0, 0}, {0, 1.13833f, 0}, {0, 2.13833f, 0}, {0, 3.13833f, 0}, {0, 4.13833f, -0.34638f},
        {-0.33949f, 5.07894f, 0.4f}, {0.04993f, 6, 1.2f}}},
      {"within maxang: the body stays straight", 0.3f, 0.4f, "0 0 -4",
       {{0, 0, 0}, {0, 1, 0}, {0, 2, 0}, {0, 3, 0}, {0, 4, 0}, {0, 5, 0}, {0, 6, 0.3f}}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Hole h;
    h.bones = 9;
    h.px = h.py = 0;
    h.pz = 100;
    h.modelAt = c.modelAt;
    h.holeAt = c.holeAt;
    h.props = Prop("maxang", "real " + N(c.maxang));
    Start(h);
    Frame();
    VKBone *b = model->m_pBones;
    VKMatrix &H = b[6].m_mGlobal;
    const float s = std::sin(c.theta), co = std::cos(c.theta);
    H.vx = VKVect{co, 0, -s, 0};
    H.vy = VKVect{0, 1, 0, 0};
    H.vz = VKVect{s, 0, co, 0};
    H.t = VKVect{0, 0, c.headZ, 1};
    Frame();
    ASSERT_EQ(act->state, JQMurenaAct::IN);
    for (int i = 0; i <= 6; i++) {
      const VKMatrix &m = b[i].m_mGlobal;
      const Bone &e = c.b[i];
      EXPECT_NEAR(m.t.x, e.x, 2e-4f) << i;
      EXPECT_NEAR(m.t.y, 0.0f, 1e-6f) << i;
      EXPECT_NEAR(m.t.z, e.z, 2e-4f) << i;
      EXPECT_NEAR(m.vz.x, std::sin(e.angle), 2e-4f) << i;
      EXPECT_NEAR(m.vz.z, std::cos(e.angle), 2e-4f) << i;
      // x = the upper bone's y cross z, kept square.
      EXPECT_NEAR(m.vx.x, std::cos(e.angle), 2e-4f) << i;
      EXPECT_NEAR(m.vx.z, -std::sin(e.angle), 2e-4f) << i;
      EXPECT_NEAR(m.vy.y, 1.0f, 1e-5f) << i;
    }
    const VKVect head = Pos(H), z{s, 0, co, 0};
    for (int i : {7, 8}) {
      const VKMatrix &m = b[i].m_mGlobal;
      EXPECT_LT((Pos(m) - (head + z * (float)(i - 6))).GetLength(), 1e-4f) << i;
      EXPECT_LT((m.vz - H.vz).GetLength(), 1e-5f) << i;
      EXPECT_LT((m.vx - H.vx).GetLength(), 1e-5f) << i;
    }
    auto *sphere = static_cast<VKPrimSphere *>(model->GetFirstPrim());
    VKVect mouth = sphere->c;
    mouth.w = 0;
    EXPECT_LT((mouth - (head + z)).GetLength(), 1e-4f);
  }
  // A head rolled about its axis: each bone's x is the upper bone's y cross
  // its own z, so the roll runs down the body.
  Hole h;
  h.px = h.py = 0;
  h.pz = 100;
  Start(h);
  Frame();
  VKMatrix &H = model->m_pBones[6].m_mGlobal;
  H.vx = VKVect{0.6f, 0.8f, 0, 0};
  H.vy = VKVect{-0.8f, 0.6f, 0, 0};
  Frame();
  for (int i = 1; i <= 5; i++) {
    const VKMatrix &m = model->m_pBones[i].m_mGlobal;
    EXPECT_NEAR(m.vx.x, 0.6f, 1e-5f) << i;
    EXPECT_NEAR(m.vx.y, 0.8f, 1e-5f) << i;
    EXPECT_NEAR(m.vy.x, -0.8f, 1e-5f) << i;
    EXPECT_NEAR(m.vz.z, 1.0f, 1e-5f) << i;
  }
}

// The body animation's key: one a frame from 0, back to 0 after 50 while
// the mouth is shut; the player nearer than "xmaxtav" opens the mouth
// (keys 51 .. 65 from 51, back to 51 after 65); exactly at "xmaxtav" it
// stays open, beyond it the mouth shuts (from key 0).
TEST_F(Moray, AnimationKeysAndTheMouth) {
  Hole h;
  h.px = h.py = 0;
  h.pz = 100;
  h.props = Prop("tamadspeed", "real 0") + Prop("xmaxtav", "real 3") + Prop("kintido", "int 500");
  Start(h);
  for (int f = 1; f <= 52; f++) {
    Frame();
    ASSERT_EQ(act->time, (float)(f % 51)) << f;
  }
  EXPECT_EQ(act->state, JQMurenaAct::IN);
  auto place = [&](float z) {
    player->mtx.m_Value.t.z = z;
    player->InvalidatePos(0);
  };
  place(4.5f);  // 2.5 from the head (world z 2): out, then the mouth opens
  Frame();
  ASSERT_EQ(act->state, JQMurenaAct::OUT);
  EXPECT_EQ(act->afirst, 0);
  Frame();
  EXPECT_EQ(act->afirst, 51);
  EXPECT_EQ(act->alast, 65);
  EXPECT_EQ(act->time, 51.0f);
  for (int f = 1; f <= 16; f++) {
    Frame();
    ASSERT_EQ(act->time, (float)(51 + f % 15)) << f;
  }
  place(5.0f);  // exactly xmaxtav: open still
  Frame();
  EXPECT_EQ(act->afirst, 51);
  EXPECT_EQ(act->time, 53.0f);
  place(5.5f);
  Frame();
  EXPECT_EQ(act->afirst, 0);
  EXPECT_EQ(act->alast, 50);
  EXPECT_EQ(act->time, 0.0f);
  Frame();
  EXPECT_EQ(act->time, 1.0f);
}

// Out, the head chases at "tamadspeed" (its arrival speed) along its own Z
// axis; the bite leaves the tail's retreat speed at twice "visszaspeed"
// and the tail (tilted here) then moves back along its Z axis by its speed
// each frame, bone 1 kept on the line through farokmax.
TEST_F(Moray, HeadAndTailSpeeds) {
  Hole h;
  h.px = 2;
  h.py = 1;
  h.pz = 5.5f;  // ahead of the head (world z 2) and aside
  h.props = Prop("tamadspeed", "real 0.3") + Prop("visszaspeed", "real 0.2") + Prop("kintido", "int 200");
  Start(h);
  Frame();
  ASSERT_EQ(act->state, JQMurenaAct::OUT);
  VKVect head = Pos(model->m_pBones[6].m_mGlobal);
  for (int f = 1; f <= 8; f++) {
    const int before = act->state;
    Frame();
    if (before != JQMurenaAct::OUT || act->state != JQMurenaAct::OUT) break;
    EXPECT_FLOAT_EQ(act->movfej.speed, 0.3f) << f;
    const VKMatrix &H = model->m_pBones[6].m_mGlobal;
    VKVect step = H.vz * 0.3f;
    step.w = 0;
    // The head's own step; then the centring at the mouth moves it sideways only.
    EXPECT_NEAR(H.t.z - head.z, step.z, 1e-5f) << f;
    head = Pos(H);
  }
  // The bite, then the tail's steps.
  act->state = JQMurenaAct::BITE;
  Frame();
  ASSERT_EQ(act->state, JQMurenaAct::BACK);
  EXPECT_FLOAT_EQ(act->movfar.speed, 0.4f);
  model->m_pBones[1].m_mGlobal.SetRotation(0.3f, 0.2f, 0);
  // Following the tail, the body puts the bone at the hole's mouth (k) on
  // the axis before bone 1 is brought back onto the line through farokmax
  // (here the axis): bone k ends up where bone 1's step took it, mirrored.
  int checked = 0;
  float aside = 0;
  for (int f = 1; f <= 40 && act->state == JQMurenaAct::BACK; f++) {
    const VKVect b1 = Pos(model->m_pBones[1].m_mGlobal);
    const int k = act->MelyCsontBent();
    Frame();
    if (act->state != JQMurenaAct::BACK) break;
    const VKMatrix &t = model->m_pBones[1].m_mGlobal;
    EXPECT_NEAR(t.t.z, b1.z - t.vz.z * act->movfar.speed, 1e-5f) << f;
    EXPECT_NEAR(t.t.x, act->farokmax.x, 1e-5f) << f;
    EXPECT_NEAR(t.t.y, act->farokmax.y, 1e-5f) << f;
    // Each bone from 2 up starts where the one below it ends, but for bone
    // k, moved onto the axis with the bones above it.
    for (int i = 2; i <= 6; i++) {
      if (i == k) continue;
      const VKMatrix &a = model->m_pBones[i - 1].m_mGlobal;
      VKVect end = Pos(a) + a.vz * 1.0f;
      end.w = 0;
      EXPECT_LT((Pos(model->m_pBones[i].m_mGlobal) - end).GetLength(), 1e-4f) << f << " bone " << i;
    }
    if (k < 2 || k != act->MelyCsontBent()) continue;
    const VKMatrix &c = model->m_pBones[k].m_mGlobal;
    EXPECT_NEAR(c.t.x, t.vz.x * act->movfar.speed, 1e-5f) << f << " bone " << k;
    EXPECT_NEAR(c.t.y, t.vz.y * act->movfar.speed, 1e-5f) << f << " bone " << k;
    aside = std::max(aside, std::fabs(c.t.x) + std::fabs(c.t.y));
    checked++;
  }
  EXPECT_GE(checked, 5);
  EXPECT_GT(aside, 1e-3f);
}

// Each sortie starts with both steering records at rest: no speed, no turn
// rate, no steering angle left from the one before.
TEST_F(Moray, EachSortieStartsWithTheSteeringAtRest) {
  Hole h;
  h.px = 2;
  h.py = 1;
  h.pz = 5.5f;
  h.props = Prop("kintido", "int 12") + Prop("bentido", "int 5") + Prop("visszaspeed", "real 0.3");
  Start(h);
  int sorties = 0;
  float turned = 0, tail = 0;
  for (int f = 0; f < 400 && sorties < 2; f++) {
    const int before = act->state;
    turned = std::max(turned, std::fabs(act->movfej.xang) + std::fabs(act->movfej.yang) + std::fabs(act->movfej.rotyspeed));
    tail = std::max(tail, std::fabs(act->movfar.speed) + std::fabs(act->movfar.rotxspeed) + std::fabs(act->movfar.rotyspeed));
    Frame();
    if (before != JQMurenaAct::IN || act->state != JQMurenaAct::OUT) continue;
    sorties++;
    EXPECT_EQ(act->movfej.speed, 0.0f) << sorties;
    EXPECT_EQ(act->movfej.xang + act->movfej.yang, 0.0f) << sorties;
    EXPECT_EQ(act->movfej.rotxspeed + act->movfej.rotyspeed, 0.0f) << sorties;
    EXPECT_EQ(act->movfar.speed, 0.0f) << sorties;
    EXPECT_EQ(act->movfar.rotxspeed + act->movfar.rotyspeed, 0.0f) << sorties;
  }
  EXPECT_EQ(sorties, 2);
  EXPECT_GT(turned, 0.01f);  // the first sortie left them moving
  EXPECT_GT(tail, 0.01f);
}

}  // namespace murena_test
}  // namespace
