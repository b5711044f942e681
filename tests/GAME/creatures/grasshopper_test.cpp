// The swallowing ambusher: the attack starts only for a fully visible
// player below it within "m_attack_dist" after the waiting threshold (3.5
// times as long after the first attack); 'CURR' while reaching, 'CTL0' at
// the catch, 'AIRF' -30 at Phase 110, 'CTL1' at 125, the end at 150; a
// miss hands control back at 70 and again at the end; three power-sonar
// hits kill it; the template's "m_attack_dist" 0 becomes 0.1; the mesh's
// skinned mark; too few bones refused; while reaching, the head's look,
// the player's turn and the jaw, frame by frame; the catch radius; the
// bubbles at Phase 2 to 4.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "GAME/core/gamemsg.h"
#include "GAME/creatures/minifishfoe.h"
#include "GAME/gametest.h"
#include "GAME/player/ctrl.h"
#include "GAME/player/player.h"
#include "VK/vkgame.h"
#include "VK/vkhandle.h"
#include "VK/vkmesh.h"
#include "VK/vkquat.h"
#include "VK/vkskel.h"
#include "support/testutil.h"

namespace {
namespace grasshopper_test {

namespace {

std::string N(float v) { return std::to_string(v); }
std::string I(int v) { return std::to_string(v); }

struct Lair {
  int bones = 27;
  float px = 0, py = 1.5f, pz = 6.5f;  // the player; the creature at (0, 3, 0)
  float alpha = 1;                     // the player's model
  std::string props = "      prop GrasshopperFoe.m_attack_dist real 10\n";
};

// The player 10/11 with its model 12, the creature 30 (bones 0.2 apart
// along +Z, each hanging from bone 0, keys 0..151 at rest: the mouth stays
// at (0, 0, 4.9) in the creature's frame) with its act 31, the bubbles
// 40 and the death 41 (acts that leave a mark), the sounds 80 and 81.
std::string LairLevel(const Lair &l) {
  return "texture skin solid size 8 8 color 0.35 0.6 0.25\nmaterial hop texture skin\n"
         "mesh hop chain bones " + I(l.bones) + " length 0.2 material hop\n"
         "skeleton hop chain bones " + I(l.bones) + " length 0.2 keys 152 star 1\n"
         "mesh ball sphere radius 0.3 material hop\n"
         "world VKWorld 1\n  flags 0x12\n"
         "  child TRActor 10\n    flags 0x12\n    prop VKBrick.mtx at " + N(l.px) + " " + N(l.py) + " " + N(l.pz) +
         "\n    child VKModel 12\n      flags 0x12\n      prop VKModel.m_3dModelID resource GMDL \"ball\" \"\"\n"
         "    end\n"
         "    act VKTestStandIn 11\n      flags 0x2\n      prop VKTestPlayer.m_ArgWords int 3\n    end\n  end\n"
         "  child VKSkeletonModel 30\n    flags 0x12\n    prop VKBrick.mtx at 0 3 0\n"
         "    prop VKModel.m_3dModelID resource GMDL \"hop\" \"\"\n"
         "    prop VKSkeletonModel.m_idSkel resource SKEL \"hop\" \"\"\n"
         "    act GrasshopperFoe 31\n      flags 0x2\n      prop GrasshopperFoe.m_Bubles id 40\n"
         "      prop GrasshopperFoe.m_Die id 41\n      prop GrasshopperFoe.snd_PowerSonared id 80\n"
         "      prop GrasshopperFoe.snd_LostTarget id 81\n" + l.props + "    end\n  end\n"
         "  child VKBrick 20\n    flags 0x12\n" + MarkAct(40, "bubbles") + MarkAct(41, "died") + "  end\n"
         "  child VKSound 80\n    flags 0x12\n    prop VKSound.m_Range real 10000\n  end\n"
         "  child VKSound 81\n    flags 0x12\n    prop VKSound.m_Range real 10000\n  end\n"
         "end\n";
}

VKVect Pos(const VKMatrix &m) { return VKVect{m.t.x, m.t.y, m.t.z, 0}; }

class Ambusher : public SoundTracedGame {
 protected:
  GrasshopperFoe *act = nullptr;
  VKSkeletonModel *body = nullptr;
  VKBrick *player = nullptr;
  void Start(const Lair &l) {
    PlayNext(LairLevel(l));
    act = Obj<GrasshopperFoe>(31);
    body = Obj<VKSkeletonModel>(30);
    player = Obj<VKBrick>(10);
    Obj<VKModel>(12)->m_ModelAlpha = l.alpha;
    Take();
    sounds.log.clear();
    Marked("bubbles");
    Marked("died");
  }
  // The world position of the inside of the mouth.
  VKVect Mouth() {
    VKVect m = (Pos(body->m_pBones[23].m_mGlobal) + Pos(body->m_pBones[26].m_mGlobal)) * 0.5f;
    VKVect w;
    m.w = 1;
    body->GetAbsMatrix().Trf(m, w);
    w.w = 0;
    return w;
  }
  void PlacePlayer(const VKVect &p) {
    player->mtx.m_Value.t = VKVect{p.x, p.y, p.z, 1};
    player->InvalidatePos(0);
  }
};

}  // namespace

// Activation: skinning marked in the mesh's type word, the template's
// attack radius 0 made 0.1, the counters.
TEST_F(Ambusher, ActivationMarksSkinningAndFixesAZeroRadius) {
  Lair l;
  l.props = "";
  Start(l);
  Frame();
  ASSERT_TRUE(act->m_nFlags & VKF_ACTIVE);
  EXPECT_TRUE(body->GetMesh()->m_pHwAddr & VKMTYP_SKINNED);
  EXPECT_FLOAT_EQ(static_cast<GrasshopperFoeProps *>(act->GetProps())->m_attack_dist, 0.1f);
  EXPECT_EQ(act->m_Power, 3);
  EXPECT_EQ(act->Phase, 1);
  EXPECT_EQ(act->m_State, GrasshopperFoe::WAITING);  // the player is 5.3 away
  EXPECT_EQ(body->GetMessageHandler(), GrasshopperHnd);
}

// A catch: 'CURR' pulls while reaching (none in the first attack frame),
// 'CTL0' once the mouth is within 1, the player held in the mouth, 'AIRF'
// -30 at Phase 110, 'CTL1' at 125 with the velocity (0, -1, 1), the end at
// 150 with 'CTL1'; the bubbles at Phase 2.
TEST_F(Ambusher, CatchAirSpitAndEnd) {
  Start(Lair{});
  Frame();
  ASSERT_EQ(act->m_State, GrasshopperFoe::ATTACKING);
  EXPECT_EQ(act->Phase, 2);
  EXPECT_TRUE(Marked("bubbles"));
  std::string first = Take();
  EXPECT_EQ(testutil::count_of(first, "'CURR'"), 0);
  // Reaching: one pull a frame toward the mouth, in world axes.
  for (int f = 0; f < 5; f++) {
    Frame();
    const std::string t = Take();
    ASSERT_EQ(testutil::count_of(t, "player message 'CURR'"), 1) << f;
    ASSERT_EQ(testutil::count_of(t, "'CTL0'"), 0);
    ASSERT_EQ(act->m_State2, GrasshopperFoe::REACHING);
  }
  // The player is drawn to the mouth: caught in the next frame.
  PlacePlayer(Mouth());
  Frame();
  EXPECT_EQ(act->m_State2, GrasshopperFoe::CAUGHT);
  std::string t = Take();
  EXPECT_EQ(testutil::count_of(t, "player message 'CTL0'"), 1);
  EXPECT_EQ(testutil::count_of(t, "'CURR'"), 0);
  std::vector<int> airAt, ctl1At, ctl0At;
  int endAt = -1, lastPhase = -1, closing = -1;
  float szaj = act->szaj;
  bool spat = false;
  VKVect spitAt{};
  for (int f = 0; f < 200 && endAt < 0; f++) {
    if (act->m_State != 0) lastPhase = act->Phase;
    Frame();
    t = Take();
    if (testutil::count_of(t, "player message 'AIRF' args -30")) airAt.push_back(act->Phase);
    if (testutil::count_of(t, "player message 'CTL1'")) ctl1At.push_back(act->m_State == 0 ? 150 : act->Phase);
    if (testutil::count_of(t, "player message 'CTL0'")) ctl0At.push_back(act->m_State == 0 ? 150 : act->Phase);
    // Spat out: the player, still at the mouth, keeps its control.
    if (spat) {
      ASSERT_NE(trZuvoAct, nullptr);
      EXPECT_EQ(trZuvoAct->m_flags & 1, 1u) << act->Phase;
    }
    spat = spat || act->Phase >= 125;
    if (act->m_State == GrasshopperFoe::WAITING) endAt = f;
    if (act->Phase < 126 && act->m_State != 0) {
      // Held inside the mouth, turned by the look angles.
      ASSERT_LT((Pos(player->GetAbsMatrix()) - Mouth()).GetLength(), 1e-3f) << act->Phase;
      VKMatrix Hi, R;
      Hi.Invert(body->GetAbsMatrix());
      R.Multiply(player->GetAbsMatrix(), Hi);
      float rx = 0, ry = 0, rz = 0;
      R.GetRotation(rx, ry, rz);
      EXPECT_NEAR(rx, act->Lax, 2e-3f) << act->Phase;
      EXPECT_NEAR(ry, act->Lay, 2e-3f) << act->Phase;
    }
    // The jaw closes from Phase 126 on.
    if (closing < 0 && act->szaj < szaj) closing = act->Phase - 1;
    szaj = act->szaj;
    if (act->Phase == 126) {
      ASSERT_NE(trZuvoAct, nullptr);
      EXPECT_EQ(trZuvoAct->m_v.x, 0.0f);
      EXPECT_EQ(trZuvoAct->m_v.y, -1.0f);
      EXPECT_EQ(trZuvoAct->m_v.z, 1.0f);
    }
    // Held up to the spit: moved off at 100, the player is back in the
    // mouth the next frame; from 126 on it is left where it is (half a unit
    // off, still within 1 of the mouth, and with its control).
    if (act->Phase > 126 && act->m_State != 0) {
      EXPECT_LT((Pos(player->GetAbsMatrix()) - spitAt).GetLength(), 1e-4f) << act->Phase;
    }
    if (act->Phase == 100 || act->Phase == 126) {
      spitAt = Mouth() + VKVect{0.5f, 0, 0, 0};
      PlacePlayer(spitAt);
    }
  }
  EXPECT_EQ(airAt, (std::vector<int>{110}));
  EXPECT_EQ(ctl1At, (std::vector<int>{125, 150}));
  EXPECT_EQ(lastPhase, 149);  // the frame that reaches 150 ends the attack
  EXPECT_EQ(closing, 126);
  // 'CTL0' every frame the mouth holds the player, up to the spit only.
  ASSERT_FALSE(ctl0At.empty());
  EXPECT_EQ(ctl0At.front(), 9);
  EXPECT_EQ(ctl0At.back(), 125);
  EXPECT_EQ(ctl0At.size(), 117u);
  EXPECT_EQ(act->Phase, 1);
  EXPECT_EQ(act->m_State2, GrasshopperFoe::REACHING);
  EXPECT_EQ(act->WaitTime, 0.0f);
  EXPECT_EQ(act->szaj, 0.0f);
  EXPECT_EQ(act->szaj_mozog, 0);
  EXPECT_EQ(act->vissza, 0);
}

// The bubbles come at Phase 2, 3 and 4 of an attack only (here each time
// put out again after it came).
TEST_F(Ambusher, BubblesAtPhasesTwoToFour) {
  Start(Lair{});
  std::vector<int> at;
  for (int f = 0; f < 12; f++) {
    Frame();
    if (Marked("bubbles")) at.push_back(act->Phase);
    Obj<VKAct>(40)->Deactivate(1);
  }
  EXPECT_EQ(at, (std::vector<int>{2, 3, 4}));
}

// Misses: a player not caught by Phase 70 gets control back at once and
// again when the animation has run back to Phase 1; one farther than the
// root of 10 from the mouth after Phase 61 is lost (its sound) and gets
// control back only at the end.
TEST_F(Ambusher, MissesHandControlBack) {
  struct Case {
    float pz;
    std::vector<int> ctl1;  // the Phase of each 'CTL1' (0: the end)
    size_t sounds;
  } cases[] = {{6.5f, {70, 0}, 0}, {9.0f, {0}, 1}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.pz);
    Lair l;
    l.pz = c.pz;
    Start(l);
    std::vector<int> ctl1;
    bool ended = false;
    for (int f = 0; f < 400 && !ended; f++) {
      Frame();
      std::string t = Take();
      ended = act->m_State == GrasshopperFoe::WAITING && f > 0;
      if (testutil::count_of(t, "player message 'CTL1'")) ctl1.push_back(ended ? 0 : act->Phase);
      ASSERT_EQ(testutil::count_of(t, "'CTL0'"), 0);
    }
    EXPECT_TRUE(ended);
    EXPECT_EQ(ctl1, c.ctl1);
    EXPECT_EQ(act->Phase, 1);
    EXPECT_EQ(sounds.log.size(), c.sounds);
  }
}

// The run-back after a miss: the attack frame counter climbs by one a frame
// to the miss (70 for a player never caught, 61 for one lost farther than
// the root of 10 from the mouth: squared 9.5 is not, 10.5 is), then falls by
// one a frame to 1, where the attack ends; the player is never held, and
// after the miss no pull.
TEST_F(Ambusher, AMissRunsTheAttackBackToPhaseOne) {
  struct Case {
    float pz;
    int peak;    // the highest Phase reached
    int pulls;   // 'CURR' sent: every reaching frame but the first
  } cases[] = {{6.5f, 70, 68}, {9.0f, 61, 60}, {7.593f, 70, 68}, {7.772f, 61, 60}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.pz);
    Lair l;
    l.pz = c.pz;
    Start(l);
    const VKVect at = Pos(player->GetAbsMatrix());
    std::vector<int> phases;
    int pulls = 0, pullsAfterMiss = 0;
    for (int f = 0; f < 400; f++) {
      const bool missed = act->m_State2 == GrasshopperFoe::MISSED;
      Frame();
      const int n = testutil::count_of(Take(), "player message 'CURR'");
      pulls += n;
      if (missed) pullsAfterMiss += n;
      if (act->m_State == GrasshopperFoe::WAITING) break;
      phases.push_back(act->Phase);
      // Never held: the player keeps its place.
      ASSERT_LT((Pos(player->GetAbsMatrix()) - at).GetLength(), 1e-4f) << act->Phase;
    }
    ASSERT_FALSE(phases.empty());
    EXPECT_EQ(*std::max_element(phases.begin(), phases.end()), c.peak);
    // Up by one to the peak, down by one to 1, which ends the attack.
    std::vector<int> want;
    for (int p = 2; p <= c.peak; p++) want.push_back(p);
    for (int p = c.peak - 1; p >= 2; p--) want.push_back(p);
    EXPECT_EQ(phases, want);
    EXPECT_EQ(act->Phase, 1);
    EXPECT_EQ(act->m_State2, GrasshopperFoe::REACHING);
    EXPECT_EQ(act->vissza, 0);
    EXPECT_EQ(pulls, c.pulls);
    EXPECT_EQ(pullsAfterMiss, 0);
  }
}

// The pull while reaching: 'CURR' carries f times the mouth minus the
// player in world axes, f = 0.01 from Phase 51 on while the mouth is within
// the root of 10, else 0.1 (also from 51 on for a player farther away).
TEST_F(Ambusher, PullFactorsByPhaseAndDistance) {
  struct Case {
    float pz;       // the mouth at (0, 3, 4.9): squared distance 2.25 + (pz - 4.9)^2
    bool near;      // within the root of 10
  } cases[] = {{6.5f, true}, {9.0f, false}, {7.593f, true}, {7.772f, false}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.pz);
    Lair l;
    l.pz = c.pz;
    l.props += "      prop GrasshopperFoe.m_attack_dist real 12\n";
    Start(l);
    int checked = 0;
    for (int f = 0; f < 70 && act->m_State2 == GrasshopperFoe::REACHING; f++) {
      const int phase = act->m_State == GrasshopperFoe::ATTACKING ? act->Phase : 1;  // the frame's Phase
      const bool first = act->m_State == GrasshopperFoe::WAITING;
      Frame();
      const std::string t = Take();
      if (first) {
        EXPECT_EQ(testutil::count_of(t, "'CURR'"), 0);
        continue;
      }
      float x = 0, y = 0, z = 0;
      const size_t at = t.find("player message 'CURR' args ");
      ASSERT_NE(at, std::string::npos) << phase;
      ASSERT_EQ(std::sscanf(t.c_str() + at, "player message 'CURR' args %f %f %f", &x, &y, &z), 3);
      const VKVect w = Mouth() - Pos(player->GetAbsMatrix());
      const float f2 = c.near && phase >= 51 ? 0.01f : 0.1f;
      EXPECT_NEAR(x, f2 * w.x, 2e-4f) << phase;
      EXPECT_NEAR(y, f2 * w.y, 2e-4f) << phase;
      EXPECT_NEAR(z, f2 * w.z, 2e-4f) << phase;
      checked++;
    }
    EXPECT_GE(checked, 59);
  }
}

// Who is attacked: only a fully visible player below the creature, within
// the radius; the waiting threshold grows 3.5 times after the first attack.
TEST_F(Ambusher, StartConditionsAndWaitingThreshold) {
  struct Case {
    const char *name;
    float py, alpha, dist;
    int state;
  } cases[] = {
      {"below", 1.5f, 1.0f, 10, GrasshopperFoe::ATTACKING},
      {"fading", 1.5f, 0.99f, 10, GrasshopperFoe::WAITING},
      {"level", 3.0f, 1.0f, 10, GrasshopperFoe::WAITING},
      {"above", 3.5f, 1.0f, 10, GrasshopperFoe::WAITING},
      {"outside", 1.5f, 1.0f, 6.5f, GrasshopperFoe::WAITING},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Lair l;
    l.py = c.py;
    l.alpha = c.alpha;
    l.props = "      prop GrasshopperFoe.m_attack_dist real " + N(c.dist) + "\n";
    Start(l);
    for (int f = 0; f < 3; f++) Frame();
    EXPECT_EQ(act->m_State, c.state);
    // Frames inside the radius are counted, and only those.
    EXPECT_EQ(act->WaitTime, c.dist > 6.5f ? 3.0f : 0.0f);
  }
  // m_MaxAttackWait 10, radius 10, distance d: the first attack after d
  // frames inside (WaitTime >= d), the second after 3.5 d.
  Lair l;
  l.props = "      prop GrasshopperFoe.m_attack_dist real 10\n      prop GrasshopperFoe.m_MaxAttackWait real 10\n";
  Start(l);
  const float d = (Pos(body->GetAbsMatrix()) - Pos(player->GetAbsMatrix())).GetLength();
  int first = -1;
  for (int f = 1; f <= 20 && first < 0; f++) {
    Frame();
    if (act->m_State == GrasshopperFoe::ATTACKING) first = f;
  }
  EXPECT_EQ(first, (int)std::ceil(d));
  while (act->m_State != GrasshopperFoe::WAITING) Frame();
  // (the miss left the player where it was)
  const float d2 = (Pos(body->GetAbsMatrix()) - Pos(player->GetAbsMatrix())).GetLength();
  int second = -1;
  for (int f = 1; f <= 40 && second < 0; f++) {
    Frame();
    if (act->m_State == GrasshopperFoe::ATTACKING) second = f;
  }
  EXPECT_EQ(second, (int)std::ceil(3.5f * d2));
}

// Power sonar: one hit less each, the sound while hits are left, the third
// kills even mid-attack (death object, resident brick, sinking, 'CTL1'
// every frame); ordinary sonar and "m_Sonarable" change nothing.
TEST_F(Ambusher, ThreePowerSonarHitsKill) {
  Start(Lair{});
  Frame();
  ASSERT_EQ(act->m_State, GrasshopperFoe::ATTACKING);
  VKMatrix pulse;
  pulse.MakeIdentity();
  EXPECT_EQ(TRSendSonar(body, 1, 0, nullptr, body, pulse), 0);  // ordinary
  EXPECT_EQ(act->m_Power, 3);
  body->ClrFlag(VKF_RESIDENT);
  body->SetFlag(VKF_AUTOMATIC);
  for (int hit = 1; hit <= 4; hit++) {
    EXPECT_EQ(TRSendSonar(body, 1, 1, nullptr, body, pulse), 0);
    EXPECT_EQ(act->m_Power, 3 - hit);
    EXPECT_EQ(act->m_State, hit < 3 ? GrasshopperFoe::ATTACKING : GrasshopperFoe::DEAD) << hit;
    EXPECT_EQ(body->IsOnFlag(VKF_RESIDENT) != 0, hit >= 3) << hit;
  }
  EXPECT_EQ(sounds.log.size(), 3u);  // no sound for the fourth
  EXPECT_EQ(act->m_State, GrasshopperFoe::DEAD);
  EXPECT_TRUE(Marked("died"));
  EXPECT_TRUE(body->IsOnFlag(VKF_RESIDENT));
  EXPECT_FALSE(body->IsOnFlag(VKF_AUTOMATIC));
  Take();
  const float y = body->GetAbsMatrix().t.y;
  for (int f = 0; f < 3; f++) Frame();
  EXPECT_NEAR(body->GetAbsMatrix().t.y, y - 0.3f, 1e-4f);
  EXPECT_EQ(testutil::count_of(Take(), "player message 'CTL1'"), 3);
  // Without "m_Die" the brick stays as it was.
  Lair quiet;
  quiet.props += "      prop GrasshopperFoe.m_Die id 0\n";
  Start(quiet);
  Frame();
  body->ClrFlag(VKF_RESIDENT);
  body->SetFlag(VKF_AUTOMATIC);
  for (int hit = 1; hit <= 3; hit++) EXPECT_EQ(TRSendSonar(body, 1, 1, nullptr, body, pulse), 0);
  EXPECT_EQ(act->m_State, GrasshopperFoe::DEAD);
  EXPECT_FALSE(body->IsOnFlag(VKF_RESIDENT));
  EXPECT_TRUE(body->IsOnFlag(VKF_AUTOMATIC));
  // Not sonarable: nothing.
  Lair l;
  l.props += "      prop GrasshopperFoe.m_Sonarable int 1\n";
  Start(l);
  Frame();
  EXPECT_EQ(TRSendSonar(body, 1, 1, nullptr, body, pulse), 0);
  EXPECT_EQ(act->m_Power, 3);
  EXPECT_EQ(TRSendDamage(body, 5), 0);
}

// Reaching, frame by frame: the head's look angles move by at most 0.2
// toward the pitch and heading of the player seen from the head (at Phase
// 69 toward the body's own pitch and heading 0), held within 1.5 of the
// body's pitch and 0.6 of its heading; while reaching before Phase 70 the
// head bone takes that look (turned half round about Z) in its parent's
// frame. The player, left where it is, turns by at most 0.15 a frame
// toward the look angles. The jaw opens by 0.005 a frame once the mouth
// is within the root of 10 and closes by as much after the miss until
// shut; bones 15 and 16 turn by it about X, bone 17 twice as far.
TEST_F(Ambusher, ReachingTurnsHeadPlayerAndJaw) {
  struct Case {
    float px, py, pz;
    bool opens;  // the mouth comes within the root of 10
  } cases[] = {{0, 1.5f, 6.5f, true}, {5, 1.0f, 4, false},     {-5, 1.0f, 4, false},
               {-3, 2.5f, 7, false},  {0, -4.0f, 2.4f, false}, {0, 1.5f, 7.772f, false}};
  auto approach = [](float v, float to, float step) {
    return std::fabs(to - v) <= step ? to : to > v ? v + step : v - step;
  };
  auto rel = [](const VKMatrix &P, const VKMatrix &H) {
    VKMatrix Hi, R;
    Hi.Invert(H);
    R.Multiply(P, Hi);
    return R;
  };
  auto same = [](const VKQuaternion &a, const VKQuaternion &b) {
    const float s = a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w < 0 ? -1.0f : 1.0f;
    return std::fabs(a.x - s * b.x) + std::fabs(a.y - s * b.y) + std::fabs(a.z - s * b.z) + std::fabs(a.w - s * b.w) <
           1e-5f;
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::to_string(c.px) + " " + std::to_string(c.pz));
    Lair l;
    l.px = c.px;
    l.py = c.py;
    l.pz = c.pz;
    Start(l);
    VKBone *b = body->m_pBones;
    const VKQuaternion rest15 = b[15].m_qLocal, rest16 = b[16].m_qLocal, rest17 = b[17].m_qLocal;
    const VKMatrix H = body->GetAbsMatrix();
    int reached = 0, clampedY = 0, clampedX = 0, opened = 0, closed = 0;
    for (int f = 0; f < 200; f++) {
      const bool first = act->m_State == GrasshopperFoe::WAITING;
      const int phase = first ? 1 : act->Phase, state2 = act->m_State2, mozog = act->szaj_mozog;
      const float lax = act->Lax, lay = act->Lay, szaj = act->szaj;
      const VKMatrix R0 = rel(player->GetAbsMatrix(), H);
      float rx = 0, ry = 0, rz = 0;
      R0.GetRotation(rx, ry, rz);
      Frame();
      if (act->m_State == GrasshopperFoe::WAITING) break;
      ASSERT_NE(act->m_State2, GrasshopperFoe::CAUGHT);
      // The mesh is skinned to the frame's pose (skinning it again by hand
      // changes nothing).
      VKMesh *mesh = body->GetMesh();
      const std::vector<VKVect> skin(mesh->m_pVertPos, mesh->m_pVertPos + mesh->m_nNumVert);
      body->SetVertices();
      for (int32_t i = 0; i < mesh->m_nNumVert; i++)
        ASSERT_LT((skin[(size_t)i] - mesh->m_pVertPos[i]).GetLength(), 1e-5f) << phase << " vertex " << i;
      // The look: in the first frame from the head's own angles.
      float hx = lax, hy = lay, hz = 0;
      if (first) b[12].m_mGlobal.GetRotation(hx, hy, hz);
      {
        VKVect v = Pos(R0) - Pos(b[12].m_mGlobal);
        v.w = 0;
        float tx = 0, ty = 0;
        if (phase != 69) v.GetAngle(tx, ty);
        const float wx = approach(hx, tx, 0.2f), wy = approach(hy, ty, 0.2f);
        EXPECT_NEAR(act->Lax, std::clamp(wx, -1.5f, 1.5f), 1e-5f) << phase;
        EXPECT_NEAR(act->Lay, std::clamp(wy, -0.6f, 0.6f), 1e-5f) << phase;
        if (std::fabs(wy) > 0.6f) clampedY++;
        if (std::fabs(wx) > 1.5f) clampedX++;
      }
      if (!first) {
        VKMatrix L;
        L.MakeIdentity();
        L.YRot(act->Lay);
        L.XRot(act->Lax);
        L.ZRot(VK_PI);
        L.t = b[12].m_mGlobal.t;
        VKMatrix pi, in;
        pi.Invert(b[12].m_pParent->m_mGlobal);
        in.Multiply(L, pi);
        VKQuaternion q;
        q.FromMatrix(in);
        EXPECT_EQ(same(b[12].m_qLocal, q), state2 == GrasshopperFoe::REACHING && phase < 70) << phase;
      }
      // The player's turn while reaching.
      if (state2 == GrasshopperFoe::REACHING) {
        const VKMatrix R1 = rel(player->GetAbsMatrix(), H);
        float x1 = 0, y1 = 0, z1 = 0;
        R1.GetRotation(x1, y1, z1);
        EXPECT_NEAR(x1, approach(rx, act->Lax, 0.15f), 1e-3f) << phase;
        EXPECT_NEAR(y1, approach(ry, act->Lay, 0.15f), 1e-3f) << phase;
        EXPECT_NEAR(z1, rz, 1e-3f) << phase;
        EXPECT_LT((Pos(R1) - Pos(R0)).GetLength(), 1e-4f) << phase;
        reached++;
      }
      // The jaw.
      if (!first && mozog < 3) {
        const float d = act->szaj - szaj;
        if (mozog == 1 && state2 == GrasshopperFoe::REACHING) {
          EXPECT_NEAR(d, 0.005f, 1e-6f) << phase;
          opened++;
        } else if (act->szaj_mozog >= 2) {
          EXPECT_NEAR(d, -0.005f, 1e-6f) << phase;
          EXPECT_EQ(act->szaj_mozog, act->szaj <= 0.0f ? 3 : 2);
          closed++;
        }
        const VKQuaternion j1 = VKQuaternion(VKVect{act->szaj, 0, 0, 0}) * rest15,
                           j3 = VKQuaternion(VKVect{2.0f * act->szaj, 0, 0, 0}) * rest17;
        EXPECT_TRUE(same(b[15].m_qLocal, j1)) << phase;
        EXPECT_TRUE(same(b[16].m_qLocal, VKQuaternion(VKVect{act->szaj, 0, 0, 0}) * rest16)) << phase;
        EXPECT_TRUE(same(b[17].m_qLocal, j3)) << phase;
      } else if (!first) {
        EXPECT_TRUE(same(b[15].m_qLocal, rest15)) << phase;
      }
    }
    EXPECT_EQ(act->m_State, GrasshopperFoe::WAITING);
    EXPECT_GE(reached, 60);
    // (only the first player comes within the root of 10 of the mouth; the
    // sums of 0.005 shut the jaw after as many steps, or one more)
    if (c.opens) {
      EXPECT_GT(opened, 10);
      EXPECT_NEAR(closed, opened, 1);
    } else {
      EXPECT_EQ(opened + closed, 0);
    }
    // (the players aside meet the heading's limit, the one below the pitch's)
    EXPECT_EQ(clampedY > 0, std::fabs(c.px) == 5);
    EXPECT_EQ(clampedX > 0, c.py < 0);
  }
}

// The catch: the player is caught once the mouth is within 1 (squared
// distance strictly below 1), not at 1.05.
TEST_F(Ambusher, CatchRadius) {
  for (const float d2 : {0.95f, 1.05f}) {
    SCOPED_TRACE(d2);
    Start(Lair{});
    for (int f = 0; f < 3; f++) Frame();
    ASSERT_EQ(act->m_State2, GrasshopperFoe::REACHING);
    PlacePlayer(Mouth() + VKVect{0, 0, std::sqrt(d2), 0});
    Frame();
    EXPECT_EQ(act->m_State2, d2 < 1.0f ? GrasshopperFoe::CAUGHT : GrasshopperFoe::REACHING);
  }
}

// Fewer than 27 bones: a "game:" line, the act off.
TEST_F(Ambusher, TooFewBonesRefuse) {
  Lair l;
  l.bones = 10;
  Start(l);
  for (int f = 0; f < 5; f++) Frame();
  EXPECT_EQ(testutil::count_of(Take(), "game: GrasshopperFoe 31: needs a skeleton model of 27 bones, has 10: deactivated"),
            1);
  EXPECT_FALSE(act->m_nFlags & VKF_ACTIVE);
}

}  // namespace grasshopper_test
}  // namespace
