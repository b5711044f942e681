// The puffer fish school: the population (clamped to five, the dead taken
// off), the spread of phases and keys, the phase angle's wrapping step and
// the heading limit, puffing up and deflating with their keys, the attack
// from the allowed side, collisions (touch and attack damage, the kill
// group) and the refusal without a compressed morph.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "GAME/core/gamemsg.h"
#include "GAME/core/trutil.h"
#include "GAME/creatures/movclass.h"
#include "GAME/creatures/sfish.h"
#include "GAME/gametest.h"
#include "GAME/player/player.h"
#include "VK/vkgame.h"
#include "VK/vkmesh.h"
#include "VK/vkmodel.h"
#include "platform/ee/trace.h"
#include "support/testutil.h"

namespace {
namespace sfish_test {

namespace {

std::string N(float v) { return std::to_string(v); }

constexpr ANGLE kUnit = 65536u;
// Sequence lengths of the fixture's morph: calm, puffing, puffed.
constexpr int32_t L0 = 8, L1 = 12, L2 = 10;

// The player 10/11 at `player`; the school 30 (a population of `number`
// in the box -2 -1 -2 .. 2 1 2) at the origin with its act 33 (`props`),
// its fish model 31 and sprite 32.
std::string School(int number, const VKVect &player, const std::string &props, bool morph = true) {
  return std::string(
             "texture skin solid size 8 8 color 1 0.5 0\nmaterial skin texture skin\n"
             "mesh fish fish length 1 material skin\n"
             "sequence puffseq loops calm 8 puff 12 big 10\n"
             "compmorph puff swell fish keys \"8 12 10\" amplitude 1 sequence puffseq\n"
             "world VKWorld 1\n  flags 0x12\n"
             "  child TRActor 10\n    flags 0x12\n    prop VKBrick.mtx at ") +
         N(player.x) + " " + N(player.y) + " " + N(player.z) +
         "\n    act VKTestStandIn 11\n      flags 0x2\n      prop VKTestPlayer.m_ArgWords int 1\n    end\n  end\n"
         "  child TRMultiReference 30\n    flags 0x12\n    prop TRMultiReference.m_Number int " +
         std::to_string(number) +
         "\n    prop TRMultiReference.m_Box box -2 -1 -2 2 1 2\n"
         "    act SFish 33\n      flags 0x2\n      prop TRLODAct.m_ModelID id 31\n"
         "      prop TRLODAct.m_SpriteID id 32\n" +
         (morph ? "      prop SFish.m_Morph resource CMOA \"puff\" \"\"\n" : "") +
         "      prop SFish.m_Speed real 1\n      prop SFish.m_fujodas_dist real 4\n"
         "      prop SFish.m_attack_dist real 1.9\n      prop SFish.m_TouchDamage real 0.5\n"
         "      prop SFish.m_AttackDamage real 3\n" +
         props +
         "    end\n"
         "    child VKModel 31\n      flags 0x12\n      prop VKModel.m_3dModelID resource GMDL \"fish\" \"\"\n"
         "    end\n"
         "    child VK3dSprite 32\n      flags 0x12\n      prop VK3dSprite.m_MaterialID resource GMAT \"skin\" \"\"\n"
         "    end\n  end\nend\n";
}

class Puffers : public TracedGame {
 protected:
  SFish *act = nullptr;
  VKBrick *player = nullptr;
  std::string trace;
  void Start(const std::string &world) {
    PlayNext(world);
    act = Obj<SFish>(33);
    player = Obj<VKBrick>(10);
    Frame();
  }
  void MovePlayer(const VKVect &p) {
    player->mtx.m_Value.t = VKVect{p.x, p.y, p.z, 1};
    player->InvalidatePos(0);
  }
  int Count(const std::string &s) {
    trace += plat::trace_take();
    return testutil::count_of(trace, s);
  }
  VKVect FishPos(int i) { return TRLocalPos(act->m_Clones[i].modelp); }
  // The world point q of fish i as the act measures it.
  VKVect Q(int i) {
    VKVect p = FishPos(i);
    return VKVect{p.x, 0, p.z, 0} + act->abs;
  }
  // Runs frames until fish i shows `phase` (at most n frames).
  bool RunToPhase(int i, int32_t phase, int n = 64) {
    for (int f = 0; f < n; f++) {
      if (act->Phase[i] == phase) return true;
      Frame();
    }
    return act->Phase[i] == phase;
  }
  std::vector<VKVect> Mesh(int i) {
    VKMesh *m = act->m_Clones[i].modelp->GetMesh();
    return std::vector<VKVect>(m->m_pVertPos, m->m_pVertPos + m->m_nNumVert);
  }
  std::vector<VKVect> Key(int32_t s, int32_t k) {
    int32_t n = act->pRes->GetVertexNum();
    std::vector<VKVect> pos((size_t)n), norm((size_t)n);
    act->pRes->Morph(s, k, pos.data(), norm.data());
    return pos;
  }
};

bool Same(const std::vector<VKVect> &a, const std::vector<VKVect> &b) {
  if (a.size() > b.size() || a.empty()) return false;
  for (size_t i = 0; i < a.size(); i++)
    if (a[i].x != b[i].x || a[i].y != b[i].y || a[i].z != b[i].z) return false;
  return true;
}

}  // namespace

// Activation: phases 10000 units apart, keys staggered by 5, heights
// spread over the box, the ellipse 0.9 of the box; the morph's lengths.
TEST_F(Puffers, ActivationSpreadsTheFish) {
  Start(School(3, VKVect{0, 0, 40, 0}, ""));
  ASSERT_NE(act->pRes, nullptr);
  ASSERT_EQ(act->m_Number, 3);
  EXPECT_EQ(act->SeqLen[0], L0);
  EXPECT_EQ(act->SeqLen[1], L1);
  EXPECT_EQ(act->SeqLen[2], L2);
  EXPECT_FLOAT_EQ(act->szorzo_x, 3.6f);
  EXPECT_FLOAT_EQ(act->szorzo_z, 3.6f);
  EXPECT_FLOAT_EQ(act->szorzo_y, 0.5f);
  for (int i = 0; i < 3; i++) {
    SCOPED_TRACE(i);
    // One executed frame: one swim step of (int)(1 x 500) units.
    EXPECT_EQ(act->alfa[i], (ANGLE)i * 10000u * kUnit + 500u * kUnit);
    // (a stagger beyond the calm loop wraps at once)
    EXPECT_EQ(act->Phase[i], 5 * i + 1 < L0 ? 5 * i + 1 : 0);
    EXPECT_FLOAT_EQ(FishPos(i).y, (float)(i + 1) * 0.5f - 1.0f);
    EXPECT_EQ(act->state[i], SFish::SWIM);
    EXPECT_EQ(act->can_attack[i], 1);
  }
}

// Populations above five swim with five, with a "game:" line; no
// compressed morph refuses the act.
TEST_F(Puffers, PopulationClampAndRefusal) {
  Start(School(7, VKVect{0, 0, 40, 0}, ""));
  EXPECT_EQ(act->m_Number, 5);
  EXPECT_NE(Take().find("game: SFish 33: population 7, only 5 swim in frame "), std::string::npos);
  for (int i = 0; i < 5; i++) EXPECT_NE(act->m_Clones[i].modelp, nullptr);
  for (int i = 0; i < 40; i++) Frame();
  Start(School(2, VKVect{0, 0, 40, 0}, "", false));
  EXPECT_NE(Take().find("game: SFish 33: \"m_Morph\" names no compressed morph animation: deactivated\n"),
            std::string::npos);
  EXPECT_EQ(act->m_Clones, nullptr);
  Frame();
}

// The phase angle's steps wrap in 32 bits: with m_Speed 20 a swim step is
// 10000 units, 7 steps pass a full turn.
TEST_F(Puffers, PhaseAngleWraps) {
  Start(School(1, VKVect{0, 0, 40, 0}, "      prop SFish.m_Speed real 20\n"));
  ANGLE expect = 10000u * kUnit;
  for (int f = 0; f < 8; f++) {
    EXPECT_EQ(act->alfa[0], expect) << f;
    Frame();
    expect += 10000u * kUnit;
  }
}

// The heading follows a step within +-2500 x 65536 (inclusive) of the old
// one, never a larger one; in the first two frames it follows any step.
TEST_F(Puffers, HeadingLimit) {
  struct Case {
    const char *name;
    int64_t off;  // the old heading's distance from the new one
    int first;
    bool follows;
  } cases[] = {{"at the limit", 2500 * 65536LL, 2, true},     {"below", -2500 * 65536LL, 2, true},
               {"beyond", 2500 * 65536LL + 1, 2, false},      {"far beyond", -9000 * 65536LL, 2, false},
               {"first frames", 9000 * 65536LL, 1, true}};
  Start(School(1, VKVect{0, 0, 40, 0}, ""));
  for (int f = 0; f < 3; f++) Frame();
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const ANGLE next = act->alfa[0] + 500u * kUnit;
    const VKVect o{TRAngleCos(next) * act->szorzo_x, 0, TRAngleSin(next) * act->szorzo_z, 0};
    const VKVect s = o + act->abs - Q(0);
    const ANGLE h = RadToANGLE(atan2f(s.z, s.x));
    const ANGLE old = h - (ANGLE)(uint64_t)c.off;
    act->ay[0] = old;
    act->first = c.first;
    Frame();
    EXPECT_EQ(act->ay[0], c.follows ? h : old);
  }
}

// Puffing up: the player nearer than 4 when the calm cycle ends (key
// L0 - 1); sequence 1 at four keys a frame; then puffed. Exactly at 4
// nothing happens. Deflating waits for Phase L0 - 1 too, starts at key
// L1 (showing the last key, L1 - 1) and runs back a key a frame.
TEST_F(Puffers, PuffAndDeflate) {
  Start(School(1, VKVect{0, 0, 40, 0}, ""));
  // Exactly 4 away (at the fish's height 0) when the cycle ends: calm.
  ASSERT_TRUE(RunToPhase(0, L0 - 1));
  VKVect q = Q(0);
  // (a z whose difference from the fish's is 4 in floats)
  float z = q.z + 4.0f;
  while (z - q.z < 4.0f) z = std::nextafter(z, 100.0f);
  while (z - q.z > 4.0f) z = std::nextafter(z, -100.0f);
  ASSERT_EQ(z - q.z, 4.0f);
  MovePlayer(VKVect{q.x, 0, z, 0});
  Frame();
  EXPECT_EQ(act->state2[0], SFish::CALM);
  // Just inside at the end of the next cycle: it puffs up.
  ASSERT_TRUE(RunToPhase(0, L0 - 1));
  q = Q(0);
  MovePlayer(VKVect{q.x, 0, q.z + 3.99f, 0});
  Take();
  Frame();
  EXPECT_EQ(act->state2[0], SFish::PUFFING);
  EXPECT_EQ(act->Phase[0], 4);
  EXPECT_TRUE(Same(Mesh(0), Key(1, 0)));
  Frame();
  EXPECT_EQ(act->Phase[0], 8);
  EXPECT_TRUE(Same(Mesh(0), Key(1, 4)));
  Frame();
  EXPECT_EQ(act->state2[0], SFish::PUFFED);
  EXPECT_EQ(act->Phase[0], 0);
  EXPECT_EQ(Count("game: state frame "), 2);
  // Far away: deflation waits for Phase L0 - 1 of the puffed loop.
  MovePlayer(VKVect{0, 0, 40, 0});
  ASSERT_TRUE(RunToPhase(0, L0 - 1));
  EXPECT_EQ(act->state2[0], SFish::PUFFED);
  Frame();
  EXPECT_EQ(act->state2[0], SFish::DEFLATING);
  EXPECT_EQ(act->Phase[0], L1 - 1);
  EXPECT_TRUE(Same(Mesh(0), Key(1, L1 - 1)));
  Frame();
  EXPECT_TRUE(Same(Mesh(0), Key(1, L1 - 1)));
  Frame();
  EXPECT_TRUE(Same(Mesh(0), Key(1, L1 - 2)));
  for (int f = 0; f < L1; f++) Frame();
  EXPECT_EQ(act->state2[0], SFish::CALM);
}

// The attack of a puffed fish: the player at its height, within the
// attack distance and 2, inside the ellipse's x span, on the side the
// phase allows. It hits at once (nearer than 1.5), backs off three frames
// and swims again.
TEST_F(Puffers, AttackOnlyFromTheAllowedSide) {
  struct Case {
    const char *name;
    ANGLE alfa;
    float dx;
    bool attacks;
  } cases[] = {
      {"first quadrant, player on +x", 10000u * kUnit, 1.0f, true},
      {"first quadrant, player on -x", 10000u * kUnit, -1.0f, false},
      {"fourth quadrant, player on -x", (ANGLE)(-10000 * 65536), -1.0f, true},
      {"fourth quadrant, player on +x", (ANGLE)(-10000 * 65536), 1.0f, false},
      {"near the start, player on +x", 4000u * kUnit, 1.0f, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Start(School(1, VKVect{0, 0, 40, 0}, ""));
    act->state2[0] = SFish::PUFFED;
    act->Phase[0] = 0;
    act->can_attack[0] = 101;
    act->alfa[0] = c.alfa;
    Frame();
    act->alfa[0] = c.alfa;
    act->can_attack[0] = 101;
    const VKVect q = Q(0);
    MovePlayer(VKVect{q.x + c.dx, FishPos(0).y + act->abs.y, q.z, 0});
    Take();
    trace.clear();
    Frame();
    if (!c.attacks) {
      EXPECT_EQ(act->state[0], SFish::SWIM);
      continue;
    }
    EXPECT_EQ(act->state[0], SFish::RETREAT);
    EXPECT_EQ(Count("player message 'DAMG' args 3 "), 1);
    EXPECT_EQ(Count("game: state frame "), 2);  // 0 -> 2 -> 3
    // The attack's frame backed off once already: two more.
    Frame();
    EXPECT_EQ(act->state[0], SFish::RETREAT);
    Frame();
    EXPECT_EQ(act->state[0], SFish::SWIM);
    EXPECT_EQ(act->can_attack[0], 0);
  }
}

// Collisions: a calm fish is pushed back a swim step and hurts by the
// touch damage; an attacking one hurts by the attack damage and retreats
// (no touch damage); a kill-group contact removes the fish, and the
// population is one less the next time.
TEST_F(Puffers, CollisionsHurtAndKill) {
  Start(School(3, VKVect{0, 0, 40, 0}, ""));
  auto touch = [&](int i, int32_t group) {
    VKColiInfo ci;
    ci.common_group = group;
    ci.attack.brick = player;
    ci.sensor.brick = act->m_Clones[i].modelp;
    act->OnAutoCollision(&ci, 2);
  };
  Take();
  const ANGLE before = act->alfa[0];
  touch(0, 1);
  EXPECT_EQ(act->alfa[0], before - 500u * kUnit);
  EXPECT_EQ(act->alfa2[0], 1);
  EXPECT_EQ(Count("player message 'DAMG' args 0.5 "), 1);
  act->state[1] = SFish::ATTACK;
  touch(1, 1);
  EXPECT_EQ(act->state[1], SFish::RETREAT);
  EXPECT_EQ(Count("player message 'DAMG' args 3 "), 1);
  EXPECT_EQ(Count("player message 'DAMG' args 0.5 "), 1);
  VKModel *dead = act->m_Clones[2].modelp;
  touch(2, 0x80000);
  EXPECT_EQ(act->m_Clones[2].modelp, nullptr);
  EXPECT_TRUE(dead->IsOnFlag(0x101) == 0x101);
  EXPECT_EQ(Count("game: SFish 33 fish 2 dies in frame "), 1);
  // Not one of the school's fish: nothing.
  VKColiInfo other;
  other.sensor.brick = player;
  act->OnAutoCollision(&other, 2);
  Frame();
  Frame();
  auto *ref = static_cast<TRMultiReferenceProps *>(Obj<VKBrick>(30)->GetProps());
  act->Deactivate(0);
  EXPECT_EQ((int32_t)ref->m_Number, 2);
  Frame();
}

}  // namespace sfish_test
}  // namespace
