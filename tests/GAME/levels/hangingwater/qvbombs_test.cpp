// The mid-general's arena: bomb damage, explosions and their chain, the
// fuse pulse, priming and the aimed knock, the containers (creation on the
// path, activation, breaking into ten bombs) and the mid-general (its
// charge answer, its doubled hurt, the bombs it picks, its own charge).
#include "GAME/levels/hangingwater/qvbombs.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "GAME/core/creaturekit.h"
#include "GAME/core/gamemsg.h"
#include "GAME/core/statetrace.h"
#include "GAME/player/ctrl.h"
#include "GAME/player/player.h"
#include "VK/vkprim.h"
#include "VK/vkskel.h"
#include "generalstest.h"

namespace {
namespace qvbombs_test {

using namespace generalstest;

// A bomb brick `id` (act id + 1, sphere of group 0x4000) under the chain.
std::string Bomb(int id, float x, float y, float z, int mid = 20) {
  return "    child VKBrick " + I(id) + "\n      flags 0x12\n      prop VKBrick.mtx at " + N(x) + " " + N(y) + " " +
         N(z) + "\n" + Sphere(1.0f, 0x4000, 0x4000, 0, "      ") + "      act QVGeneralsBombAct " + I(id + 1) +
         "\n        flags 0x2\n        prop QVGeneralsBombAct.m_midgeneralid id " + I(mid) + "\n      end\n    end\n";
}

// The mid-general 20 (act 21) at m with its centre 40 there; the bomb
// chain 70 holding `bombs`; the generator 80 (act 81) with the container
// prototype 82 (act 83, sphere of group 0x80000, child 84), the path 86 of
// `points` and the bomb prototype 87 (act 88); the container chain 90;
// the player at p; the movie 50.
// With `pass` the mid-general and the player take part in the automatic
// collision pass; `more` adds children to the world.
std::string Arena(const VKVect &m, const VKVect &p, const std::string &bombs,
                  const std::string &points = " 0 0 30 0 0 40 10 0 30 10 0 40", bool pass = false,
                  const std::string &more = "") {
  return World(Player(p.x, p.y, p.z, pass ? "0x812" : "0x12") + StageAndSound() +
               "  child VKSkeletonModel 20\n    flags " + (pass ? "0x812" : "0x12") + "\n    prop VKBrick.mtx at " + N(m.x) + " " + N(m.y) + " " +
               N(m.z) + "\n    prop VKModel.m_3dModelID resource GMDL \"boss\" \"\"\n"
               "    prop VKSkeletonModel.m_idSkel resource SKEL \"boss\" \"\"\n" +
               Sphere(2.0f, 0x84201, 0x40000, 21) +
               "    act QVMidGeneralAct 21\n      flags 0x2\n      prop QVMidGeneralAct.m_centerid id 40\n"
               "      prop QVMidGeneralAct.m_targetid id 10\n      prop QVMidGeneralAct.m_containergenid id 80\n"
               "      prop QVMidGeneralAct.m_bombchainid id 70\n      prop QVMidGeneralAct.m_movieid id 50\n"
               "    end\n  end\n"
               "  child VKBrick 40\n    flags 0x12\n    prop VKBrick.mtx at " + N(m.x) + " " + N(m.y) + " " + N(m.z) +
               "\n  end\n  child VKBrick 70\n    flags 0x12\n" + bombs + "  end\n"
               "  child VKBrick 80\n    flags 0x12\n    act QVMidGeneralBombContainerGeneratorAct 81\n"
               "      flags 0x2\n      prop QVMidGeneralBombContainerGeneratorAct.m_containerchainid id 90\n"
               "      prop QVMidGeneralBombContainerGeneratorAct.m_bombchainid id 70\n    end\n"
               "    child VKBrick 82\n      flags 0x110\n" + Sphere(2.0f, 0, 0x80000, 0, "      ") +
               "      act QVMidGeneralBombContainerAct 83\n        flags 0x0\n      end\n"
               "      child VKBrick 84\n        flags 0x110\n      end\n    end\n"
               "    child VKPath 86\n      flags 0x12\n      prop VKPath.m_Points vects" + points + "\n    end\n"
               "    child VKBrick 87\n      flags 0x110\n" + Sphere(1.0f, 0x4000, 0x4000, 0, "      ") +
               "      act QVGeneralsBombAct 88\n        flags 0x0\n"
               "        prop QVGeneralsBombAct.m_midgeneralid id 20\n"
               "      end\n    end\n  end\n  child VKBrick 90\n    flags 0x12\n  end\n" + MarkAct(50, "movie") + more);
}

class MidGeneralArena : public BossGame {
 protected:
  QVMidGeneralAct *Mid() { return Obj<QVMidGeneralAct>(21); }
  QVMidGeneralBombContainerGeneratorAct *Gen() { return Obj<QVMidGeneralBombContainerGeneratorAct>(81); }
  QVGeneralsBombAct *B(int id) { return Obj<QVGeneralsBombAct>(id + 1); }
  void Start(const std::string &level) {
    Play(level);
    Fill();
    Frame();
  }
  uint32_t Now() { return (uint32_t)TRExecFrame(); }
  VKBrick *Me() { return Obj<VKBrick>(20); }
  // The mid-general put at p facing dir, at rest, in state s with its
  // target.
  void Put(const VKVect &p, const VKVect &dir, int s, VKBrick *target) {
    QVMidGeneralAct *m = Mid();
    VKVect z = dir;
    z.w = 0;
    z.Normalize();
    m->m_move.VZ = z;
    m->m_move.VY = std::fabs(z.y) > 0.9f ? VKVect{1, 0, 0, 0} : VKVect{0, 1, 0, 0};
    m->m_move.VN = z;
    m->m_move.Velocity = 0;
    m->m_move.Acceleration = 0;
    m->m_move.Avoid = 1;
    m->m_move.Go(Me());
    Me()->mtx.m_Value.t = VKVect{p.x, p.y, p.z, 1};
    Me()->mtx.m_Value.Scale(2, 2, 2);
    Me()->InvalidatePos(0);
    m->m_move.UpdatePosition(Me());
    TRSetState(m, m->m_state, s, "m_state");
    m->m_target = target;
  }
  // The player put at p.
  void PutPlayer(const VKVect &p) {
    TRSetLocalPos(Obj<VKBrick>(10), p);
    Obj<VKBrick>(10)->InvalidatePos(0);
  }
  // The lunge's animation at key f.
  void Lunging(float f) { Mid()->m_anim = QVAnim{35, 67, f, 0.8f, 1, QVAnim::ONCE}; }
  VKBrick *Container() { return Gen()->m_containers[0]; }
  // Explodes bomb `id` in the next frame.
  void Explode(int id) {
    B(id)->m_ad = Now() + 1;
    Frame();
  }
};

// The damage of an explosion: 8 at its centre, 2 at 5, nothing from 10 on;
// the player at 5 receives 2 and a push.
TEST_F(MidGeneralArena, BombDamageByDistance) {
  struct Case {
    float d, want;
  } cases[] = {{0, 8}, {5, 2}, {10, 0}, {12, 0}, {9, 0.08f}};
  for (const Case &c : cases) EXPECT_NEAR(QVGeneralsBombAct::Damage(c.d), c.want, 1e-5f) << c.d;
  Start(Arena(VKVect{100, 0, 0, 0}, VKVect{0, 0, 5, 0}, Bomb(71, 0, 0, 0) + Bomb(73, 0, 0, 0)));
  Take();
  Explode(71);
  std::string lines = Take();
  EXPECT_NE(lines.find("player message 'DAMG' args 2 "), std::string::npos) << lines;
  EXPECT_NE(lines.find("QVGeneralsBombAct 72 explodes"), std::string::npos);
  EXPECT_EQ(sound.Count(8), 1);
  Frame();
  EXPECT_EQ(Obj<VKBrick>(71), nullptr);
  // At 10: untouched.
  VKBrick *pl = Obj<VKBrick>(10);
  pl->mtx.m_Value.t.z = 10;
  pl->InvalidatePos(0);
  Take();
  Explode(73);
  EXPECT_EQ(Take().find("player message 'DAMG'"), std::string::npos);
}

// An explosion within 10 of the mid-general costs it twice the damage
// passed; the bombs of the chain within 10 (exactly 10 too) go off 4 to 19
// frames later, the others keep their time.
TEST_F(MidGeneralArena, ExplosionHurtsTheMidGeneralTwiceAndChains) {
  Start(Arena(VKVect{0, 0, 5, 0}, VKVect{0, 0, 50, 0},
              Bomb(71, 0, 0, 0) + Bomb(73, 10, 0, 0) + Bomb(75, 0, 10.5f, 0) + Bomb(77, 0, -6, 0)));
  const uint32_t far = B(75)->m_ad;
  Take();
  Explode(71);
  EXPECT_EQ(Mid()->m_hp, 8.0f);
  EXPECT_NE(Take().find("QVMidGeneralAct 21 hurt, hp 8"), std::string::npos);
  for (int id : {73, 77}) {
    EXPECT_GE(B(id)->m_ad, Now() + 4) << id;
    EXPECT_LE(B(id)->m_ad, Now() + 19) << id;
  }
  EXPECT_EQ(B(75)->m_ad, far);
  Mid()->Hurt(1.0f);
  Mid()->Hurt(1.0f);
  Mid()->Hurt(1.0f);
  EXPECT_EQ(Mid()->m_hp, 2.0f);
  Mid()->Hurt(1.0f);
  EXPECT_EQ(Mid()->m_state, QVMidGeneralAct::DYING);
  const uint32_t dead = Now();
  Mid()->Hurt(1.0f);  // no new death
  EXPECT_EQ(Mid()->m_hp, -2.0f);
  while (Now() < dead + 119) Frame();
  EXPECT_FALSE(Marked("movie"));
  EXPECT_EQ(sound.Count(14), 1);
  Frame();
  EXPECT_TRUE(Marked("movie"));
  EXPECT_EQ(sound.Count(14), 2);  // the movie starts with sound 14 again
  Frame();
  EXPECT_EQ(sound.Count(14), 2);
}

// A bomb without a mid-general explodes without hurting it or setting off
// the others.
TEST_F(MidGeneralArena, ABombWithoutAMidGeneralSetsOffNothing) {
  Start(Arena(VKVect{0, 0, 5, 0}, VKVect{0, 0, 50, 0}, Bomb(71, 0, 0, 0, 0) + Bomb(73, 3, 0, 0)));
  const uint32_t t = B(73)->m_ad;
  Explode(71);
  EXPECT_EQ(Mid()->m_hp, 10.0f);
  EXPECT_EQ(B(73)->m_ad, t);
}

// The fuse pulse grows while fewer than 422.4 frames are left.
TEST_F(MidGeneralArena, PulseWhileTheFuseRunsOut) {
  Start(Arena(VKVect{100, 0, 0, 0}, VKVect{0, 0, 50, 0}, Bomb(71, 0, 0, 0) + Bomb(73, 20, 0, 0)));
  B(71)->m_ad = Now() + 1 + 422;
  B(73)->m_ad = Now() + 1 + 423;
  Frame();
  EXPECT_NEAR(B(71)->m_pulse, 0.01f, 1e-6f);
  EXPECT_EQ(B(73)->m_pulse, 0.0f);
  // Steady size at no pulse: the scale stays 1 + 0.2 sin(m_ad).
  const float s = Obj<VKBrick>(73)->mtx.m_Value.vx.GetLength();
  EXPECT_NEAR(s, 1.0f + 0.2f * VKSin((float)B(73)->m_ad), 1e-5f);
}

// Priming: a charge within 16 frames of activation knocks the bomb away
// unprimed; later it primes it (88 frames, fuse sound); SetExplode does
// nothing on the priming frame, and sets the explosion one frame later.
// A player's charge with the mid-general ahead aims the bomb at it.
TEST_F(MidGeneralArena, PrimingAndTheAimedKnock) {
  Start(Arena(VKVect{0, 0, -20, 0}, VKVect{0, 0, 10, 0}, Bomb(71, 0, 0, 0) + Bomb(73, 20, 0, 0, 0)));
  VKBrick *bomb = Obj<VKBrick>(71);
  // The player at z 10, the bomb at 0, the mid-general at about -20: in
  // line.
  const float dist = (TRWorldPos(Obj<VKBrick>(20)) - TRWorldPos(bomb)).GetLength();
  EXPECT_EQ(TRSendCharge(bomb, VKVect{0, 0, -0.5f, 0}, trZuvo, bomb), 1);
  EXPECT_EQ(B(71)->m_primed, 0);
  EXPECT_NEAR(B(71)->m_move.Velocity, dist * 0.068f * 0.5f, 1e-4f);
  EXPECT_NEAR(B(71)->m_move.VN.z, -1.0f, 0.01f);
  while (Now() < B(71)->m_bornad) Frame();
  TRSendCharge(bomb, VKVect{0, 0, -0.5f, 0}, trZuvo, bomb);
  EXPECT_EQ(B(71)->m_primed, 1);
  EXPECT_EQ(B(71)->m_ad, Now() + 88);
  EXPECT_EQ(B(71)->m_pulse, 1.0f);
  EXPECT_EQ(Voices(72 + 8192), 1);
  B(71)->SetExplode();
  EXPECT_EQ(B(71)->m_ad, Now() + 88);
  Frame();
  EXPECT_EQ(TRSendCharge(bomb, VKVect{0, 0, -0.5f, 0}, trZuvo, bomb), 1);
  EXPECT_EQ(B(71)->m_ad, Now());
  // Without a mid-general: the unaimed rule (along the charge).
  VKBrick *other = Obj<VKBrick>(73);
  TRSendCharge(other, VKVect{0.3f, 0, 0.4f, 0}, trZuvo, other);
  EXPECT_NEAR(B(73)->m_move.Velocity, 0.5f, 1e-5f);
  EXPECT_NEAR(B(73)->m_move.VN.x, 0.6f, 1e-5f);
}

// Containers: the first one is made at once at the path's first pair,
// facing its aim point; made active once 768 frames old; rammed, it
// breaks into ten bombs within 2 of its centre moving outward, and the
// next activation waits 1408 frames. An inactive container only sounds.
TEST_F(MidGeneralArena, ARammedActiveContainerGivesTenBombs) {
  Start(Arena(VKVect{100, 0, 0, 0}, VKVect{0, 0, -50, 0}, ""));
  Frame();
  QVMidGeneralBombContainerGeneratorAct *g = Gen();
  EXPECT_EQ(g->m_containernum, 1);
  VKBrick *c = g->m_containers[0];
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->m_pParent, Obj<VKBrick>(90));
  const VKMatrix &M = c->GetAbsMatrix();
  EXPECT_NEAR(M.t.z, 30.0f, 0.5f);
  EXPECT_GT(M.vz.z, 0.99f);
  EXPECT_TRUE(c->m_nFlags & VKF_AUTOCOLLI);
  EXPECT_EQ(sound.Count(10), 1);
  auto *ca = TRFirstActAs<QVMidGeneralBombContainerAct>(c, QVMidGeneralBombContainerActFactoryInstance.m_nType);
  ASSERT_NE(ca, nullptr);
  EXPECT_EQ(ca->m_ad, Now() + 768);
  // Inactive: rammed, it only sounds.
  EXPECT_EQ(TRSendCharge(c, VKVect{0, 0, 1, 0}, trZuvo, c), 26);
  EXPECT_EQ(Obj<VKBrick>(70)->GetNumChildren(), 0);
  EXPECT_EQ(sound.Count(1), 1);
  // Old enough: made active within 95 frames, then it glows (state 2).
  ca->m_ad = 0;
  for (int f = 0; f < 100 && g->m_activecontainer < 0; f++) Frame();
  EXPECT_EQ(g->m_activecontainer, 0);
  EXPECT_EQ(g->m_containers[g->m_activecontainer].Get(), c);
  Frame();
  EXPECT_EQ(ca->m_state, 2);
  const VKVect p = TRWorldPos(c);
  Take();
  EXPECT_EQ(TRSendCharge(c, VKVect{0, 0, 1, 0}, trZuvo, c), 26);
  EXPECT_NE(Take().find("breaks: 10 bombs"), std::string::npos);
  VKBrick *chain = Obj<VKBrick>(70);
  EXPECT_EQ(chain->GetNumChildren(), 10);
  for (VKBrick *b = chain->GetFirstChild(); b; b = b->GetNext()) {
    const VKVect o = TRLocalPos(b) - p;
    EXPECT_LE(std::fabs(o.x), 2.0f);
    EXPECT_LE(std::fabs(o.y), 2.0f);
    EXPECT_LE(std::fabs(o.z), 2.0f);
    auto *bomb = TRFirstActAs<QVGeneralsBombAct>(b, QVGeneralsBombActFactoryInstance.m_nType);
    ASSERT_NE(bomb, nullptr);
    EXPECT_TRUE(bomb->IsOnFlag(VKF_ACTIVE));
    EXPECT_NEAR(bomb->m_move.Velocity, o.GetLength() * 0.5f, 1e-4f);
  }
  EXPECT_TRUE(c->m_nFlags & VKF_DELETE);
  EXPECT_EQ(g->m_activecontainer, -1);
  EXPECT_EQ(g->m_activecontainerad, Now() + 1408);
  EXPECT_EQ(g->m_containernum, 0);
  Frame();
  EXPECT_EQ(g->m_containers[0].Get(), nullptr);
  // With three or more bombs the next active container only sounds; the
  // mid-general finds the active one.
  EXPECT_EQ(Mid()->FindContainer(), nullptr);
}

// A path of one point offers no pair: no container.
TEST_F(MidGeneralArena, APathWithoutAPairMakesNoContainer) {
  Start(Arena(VKVect{100, 0, 0, 0}, VKVect{0, 0, -50, 0}, "", " 0 0 30"));
  for (int f = 0; f < 5; f++) Frame();
  EXPECT_EQ(Gen()->m_containernum, 0);
  EXPECT_EQ(Obj<VKBrick>(90)->GetNumChildren(), 0);
}

// The mid-general rammed: the player is hurt (1), stopped and bounced;
// the answer is 26.
TEST_F(MidGeneralArena, RammingTheMidGeneralHurtsThePlayer) {
  Start(Arena(VKVect{0, 0, 0, 0}, VKVect{0, 0, 50, 0}, ""));
  trZuvoAct->m_v = VKVect{0.5f, -2, -1, 0};
  Take();
  EXPECT_EQ(TRSendCharge(Obj<VKBrick>(20), VKVect{0, 0, -1, 0}, trZuvo, Obj<VKBrick>(20)), 26);
  const std::string lines = Take();
  EXPECT_NE(lines.find("player message 'DAMG' args 1 ("), std::string::npos) << lines;
  EXPECT_NE(lines.find("player message 'STOP'"), std::string::npos);
  EXPECT_EQ(trZuvoAct->m_v.x, -0.5f);
  EXPECT_EQ(trZuvoAct->m_v.y, 2.0f);
  EXPECT_EQ(trZuvoAct->m_v.z, 1.0f);
  EXPECT_EQ(Mid()->m_hp, 10.0f);
}

// The bombs it picks: not primed, not pulsing, not excluded, nearer than 80
// to the centre; the nearest within the random spread of 400.
TEST_F(MidGeneralArena, FindBombSkipsPrimedPulsingExcludedAndFar) {
  Start(Arena(VKVect{0, 0, 0, 0}, VKVect{0, 0, 200, 0},
              Bomb(71, 0, 0, 10) + Bomb(73, 0, 0, 30) + Bomb(75, 0, 0, 50) + Bomb(77, 0, 0, 85)));
  QVMidGeneralAct *m = Mid();
  EXPECT_EQ(m->FindBomb(nullptr), Obj<VKBrick>(71));
  EXPECT_EQ(m->FindBomb(Obj<VKBrick>(71)), Obj<VKBrick>(73));
  B(73)->m_pulse = 0.1f;
  EXPECT_EQ(m->FindBomb(Obj<VKBrick>(71)), Obj<VKBrick>(75));
  B(75)->Prime();
  EXPECT_EQ(m->FindBomb(Obj<VKBrick>(71)), nullptr);
}

// Its reach for bombs: nearer than 80 to the centre (strictly), measured
// from the centre, not from the mid-general.
TEST_F(MidGeneralArena, BombReachIsEightyFromTheCentre) {
  Start(Arena(VKVect{10, 0, 0, 0}, VKVect{0, 0, 200, 0}, Bomb(71, 10, 0, 80) + Bomb(73, 10, 0, -79.5f)));
  QVMidGeneralAct *m = Mid();
  EXPECT_EQ(m->FindBomb(nullptr), Obj<VKBrick>(73));
  EXPECT_EQ(m->FindBomb(Obj<VKBrick>(73)), nullptr);
}

// The score of a bomb: its squared distance from the mid-general plus
// r / 32768 x 400 (a draw per candidate, in the chain's order), the lowest
// under 1,000,000 winning. Bombs at 10 in x (71) and 10 to 20 in z (73)
// from the centre; with draws r1 > r2 the farther one wins when it is
// less than 400 (r1 - r2) farther (squared).
TEST_F(MidGeneralArena, FindBombScoresDistanceAndSpread) {
  Start(Arena(VKVect{0, 0, 0, 0}, VKVect{0, 0, 200, 0}, Bomb(71, 10, 0, 0) + Bomb(73, 0, 0, 12)));
  QVMidGeneralAct *m = Mid();
  // A seed whose two draws are at least 0.3 apart.
  uint32_t seed = 1;
  float r1 = 0, r2 = 0;
  for (;; seed++) {
    const uint32_t x1 = seed * 214013u + 2531011u, x2 = x1 * 214013u + 2531011u;
    r1 = (float)((x1 >> 16) & 0x7FFF) / 32768.0f;
    r2 = (float)((x2 >> 16) & 0x7FFF) / 32768.0f;
    if (r1 - r2 > 0.3f) break;
  }
  const float gap = 400.0f * (r1 - r2);
  struct Case {
    VKVect p0;
    float z73;  // bomb 73's distance (squared) over bomb 71's: 100 + this
    int want;   // 0: none
  } cases[] = {
      {{0, 0, 0, 0}, gap * 0.95f, 73},   {{0, 0, 0, 0}, gap * 1.05f, 71},
      {{30, 0, 0, 0}, 200.0f, 71},       {{1009, 0, 0, 0}, 0, 71},
      {{1010.5f, 0, 0, 0}, 0, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::to_string(c.p0.x) + " " + std::to_string(c.z73));
    TRSetLocalPos(Obj<VKBrick>(73), VKVect{0, 0, std::sqrt(100.0f + c.z73), 0});
    Obj<VKBrick>(73)->InvalidatePos(0);
    m->m_move.P0 = c.p0;
    __vkrnd = seed;
    VKBrick *got = m->FindBomb(nullptr);
    EXPECT_EQ(got, c.want ? Obj<VKBrick>(c.want) : nullptr);
  }
}

// Pushing a bomb (state 7): its 'CHRG' carries the push in words 0..2 and
// the mid-general's brick in word 5; the bomb is primed and aimed at the
// player, as seen from the mid-general.
TEST_F(MidGeneralArena, ItsChargeCarriesItsBrick) {
  Start(Arena(VKVect{0, 0, 0, 0}, VKVect{0, 0, 40, 0}, Bomb(71, 0, 0, 7.0f)));
  QVMidGeneralAct *m = Mid();
  for (int f = 0; f < 20; f++) Frame();
  TRSetState(m, m->m_state, QVMidGeneralAct::PUSHBOMB, "m_state");
  m->m_target = Obj<VKBrick>(71);
  m->m_charge = 1;
  m->m_anim = QVAnim{35, 67, 60, 0.8f, 1, QVAnim::ONCE};
  m->m_chargead = Now() + 50;
  m->m_move.VZ = m->m_move.VN = VKVect{0, 0, 1, 0};
  m->m_move.Velocity = 1.0f;
  Take();
  for (int f = 0; f < 20 && !B(71)->m_primed; f++) Frame();
  EXPECT_EQ(B(71)->m_primed, 1);
  const std::string lines = Take();
  const size_t at = lines.find("'CHRG' to 71");
  ASSERT_NE(at, std::string::npos) << lines;
  const std::string line = lines.substr(at, lines.find('\n', at) - at);
  EXPECT_NE(line.find("#20"), std::string::npos) << line;
  EXPECT_GT(B(71)->m_move.VN.z, 0.9f);
}

// The wait by the centre ends (state 1, the player its target) once the
// player is within a squared distance of 1300 (about 36) and the frame
// has reached m_ad; the approach lunges (state 2: the lunge's keys 35 to
// 67 played once at 0.8, m_chargead 50 frames on) once m_chargead is
// reached with the player more than 5 and at most 25 ahead within a cosine
// of 0.9 of its facing.
TEST_F(MidGeneralArena, LungeTrigger) {
  Start(Arena(VKVect{0, 0, 0, 0}, VKVect{0, 0, 100, 0}, ""));
  // (2, 0, 36): a squared distance of exactly 1300; at rest it does not
  // move in the frame.
  struct Wait {
    float x, d;
    int delay, frames, state;
  } waits[] = {{0, 35.9f, 0, 1, 1}, {0, 36.2f, 0, 1, 0}, {0, 30, 3, 2, 0},
               {0, 30, 3, 3, 1},    {2, 36, 0, 1, 1},    {2.01f, 36, 0, 1, 0}};
  for (const Wait &w : waits) {
    SCOPED_TRACE(std::to_string(w.x) + " " + std::to_string(w.d) + " " + std::to_string(w.frames));
    Put(VKVect{0, 0, 0, 0}, VKVect{0, 0, 1, 0}, QVMidGeneralAct::WAIT, Obj<VKBrick>(40));
    Mid()->m_ad = Now() + w.delay;
    PutPlayer(VKVect{w.x, 0, w.d, 0});
    for (int f = 0; f < w.frames; f++) Frame();
    EXPECT_EQ(Mid()->m_state, w.state);
    if (w.state == 1) {
      EXPECT_EQ(Mid()->m_target.Get(), Obj<VKBrick>(10));
    }
  }
  struct Lunge {
    float x, z;
    int wait;  // frames to m_chargead
    bool lunges;
  } lunges[] = {{0, 20, 0, true}, {0, 25, 0, true}, {0, 25.5f, 0, false}, {0, 5.5f, 0, true},
                {0, 4.5f, 0, false}, {17.3f, 10, 0, false}, {8, 18, 0, true}, {0, 20, 1, false}};
  for (const Lunge &l : lunges) {
    SCOPED_TRACE(std::to_string(l.x) + " " + std::to_string(l.z) + " " + std::to_string(l.wait));
    Put(VKVect{0, 0, 0, 0}, VKVect{0, 0, 1, 0}, QVMidGeneralAct::APPROACH, Obj<VKBrick>(10));
    PutPlayer(VKVect{l.x, 0, l.z, 0});
    Mid()->m_chargead = Now() + 1 + l.wait;
    Frame();
    ASSERT_EQ(Mid()->m_state, l.lunges ? QVMidGeneralAct::LUNGE : QVMidGeneralAct::APPROACH);
    if (!l.lunges) continue;
    EXPECT_EQ(Mid()->m_chargead, Now() + 50);
    EXPECT_EQ(Mid()->m_charge, 0);
    const QVAnim &a = Mid()->m_anim;
    EXPECT_EQ(a.Min, 35.0f);
    EXPECT_EQ(a.Max, 67.0f);
    EXPECT_EQ(a.Frame, 35.0f);
    EXPECT_EQ(a.Speed, 0.8f);
    EXPECT_EQ(a.SpeedRate, 1.0f);
    EXPECT_EQ(a.Type, (int32_t)QVAnim::ONCE);
  }
}

// The approach (state 1): the acceleration goes an eighth of the way to
// 0.08 x (c - 0.3)^2 (c the cosine to the player of the frame before); the
// brick moves by the speed along the direction of motion and is drawn at
// twice its size; the animation runs at the speed times 4.
TEST_F(MidGeneralArena, ApproachThrustAndStep) {
  Start(Arena(VKVect{0, 0, 0, 0}, VKVect{0, 0, 100, 0}, ""));
  Put(VKVect{0, 0, 0, 0}, VKVect{1, 0, 0, 0}, QVMidGeneralAct::APPROACH, Obj<VKBrick>(10));
  PutPlayer(VKVect{0, 0, 60, 0});
  Mid()->m_chargead = Now() + 100;
  Frame();
  for (int f = 0; f < 3; f++) {
    SCOPED_TRACE(f);
    QVMidGeneralAct *m = Mid();
    const float c = m->m_move.TargetDirVZCos - 0.3f, a0 = m->m_move.Acceleration;
    const VKVect p0 = TRWorldPos(Me());
    Frame();
    EXPECT_FLOAT_EQ(m->m_move.Acceleration, a0 + (0.08f * c * c - a0) * 0.125f);
    const VKVect step = TRWorldPos(Me()) - p0;
    EXPECT_NEAR(step.x, m->m_move.VN.x * m->m_move.Velocity, 1e-5f);
    EXPECT_NEAR(step.z, m->m_move.VN.z * m->m_move.Velocity, 1e-5f);
    EXPECT_NEAR(Me()->mtx.m_Value.vz.GetLength(), 2.0f, 1e-5f);
    EXPECT_FLOAT_EQ(m->m_anim.Speed, m->m_move.Velocity * 4.0f);
    EXPECT_EQ(m->m_state, QVMidGeneralAct::APPROACH);
  }
}

// A checkpoint restore with 0 brings its hit points back to 10; each hurt
// plays local sound 3, the killing one sound 14 as well.
TEST_F(MidGeneralArena, RestoreAndHurtSounds) {
  Start(Arena(VKVect{0, 0, 0, 0}, VKVect{0, 0, 100, 0}, ""));
  Mid()->Hurt(1.0f);
  EXPECT_EQ(sound.Count(3), 1);
  Mid()->OnRestore(1);
  EXPECT_EQ(Mid()->m_hp, 8.0f);
  Mid()->OnRestore(0);
  EXPECT_EQ(Mid()->m_hp, 10.0f);
  Mid()->Hurt(4.0f);
  EXPECT_EQ(sound.Count(3), 2);
  EXPECT_EQ(sound.Count(14), 0);
  Mid()->Hurt(1.0f);
  EXPECT_EQ(sound.Count(14), 1);
  EXPECT_EQ(Mid()->m_state, QVMidGeneralAct::DYING);
  // Both at range 1000 and volume 1.
  ASSERT_EQ(sound.played.size(), 4u);
  for (size_t i = 0; i < sound.played.size(); i++) {
    EXPECT_EQ(sound.ranges[i], 1000.0f) << i;
    EXPECT_EQ(sound.volumes[i], 1.0f) << i;
  }
  // Half a hit point left lives on.
  Mid()->OnRestore(0);
  TRSetState(Mid(), Mid()->m_state, QVMidGeneralAct::APPROACH, "m_state");
  Mid()->m_hp = 2.5f;
  Mid()->Hurt(1.0f);
  EXPECT_EQ(Mid()->m_hp, 0.5f);
  EXPECT_EQ(Mid()->m_state, QVMidGeneralAct::APPROACH);
}

// The lunge's thrust: before key 53.15 it backs off (the acceleration 7 %
// of the way to -0.07); from it the first frame plays local sound 4 and
// arms the bite (m_charge 1), and every such frame the acceleration goes
// half way to (67 - key) x 0.03.
TEST_F(MidGeneralArena, LungeThrustAndArming) {
  Start(Arena(VKVect{0, 0, 0, 0}, VKVect{0, 0, 100, 0}, ""));
  struct Case {
    float key;
    int charge;
    float accel, want;
    int chargeAfter, sounds;
  } cases[] = {
      {40, 0, 0.1f, 0.1f + (-0.07f - 0.1f) * 0.07f, 0, 0},
      {53.1f, 0, 0, -0.07f * 0.07f, 0, 0},
      {53.15f, 0, 0, (67 - 53.15f) * 0.03f * 0.5f, 1, 1},
      {60, 1, 0.1f, 0.1f + ((67 - 60) * 0.03f - 0.1f) * 0.5f, 1, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.key);
    Put(VKVect{0, 0, 0, 0}, VKVect{0, 0, 1, 0}, QVMidGeneralAct::LUNGE, Obj<VKBrick>(10));
    Lunging(c.key);
    Mid()->m_charge = c.charge;
    Mid()->m_move.Acceleration = c.accel;
    Mid()->m_chargead = Now() + 50;
    const int before = sound.Count(4);
    Frame();
    EXPECT_EQ(Mid()->m_state, QVMidGeneralAct::LUNGE);
    EXPECT_FLOAT_EQ(Mid()->m_move.Acceleration, c.want);
    EXPECT_EQ(Mid()->m_charge, c.chargeAfter);
    EXPECT_EQ(sound.Count(4) - before, c.sounds);
  }
}

// The bite, in the collision pass: with the lunge armed, the body touching
// the player pushes it along the facing (message 12), hurts it by 3,
// disarms, takes the contact normal as its direction, keeps 0.8 of its
// speed and stamps m_chargead; unarmed (before key 53.15) it does nothing.
TEST_F(MidGeneralArena, TheBiteOnThePlayer) {
  for (int armed : {1, 0}) {
    SCOPED_TRACE(armed);
    PlayNext(Arena(VKVect{0, 0, 0, 0}, VKVect{0, 0, 100, 0}, "", " 0 0 30 0 0 40 10 0 30 10 0 40", true));
    Fill();
    Frame();
    Put(VKVect{0, 0, 0, 0}, VKVect{0, 0, 1, 0}, QVMidGeneralAct::LUNGE, Obj<VKBrick>(10));
    Lunging(armed ? 60.0f : 40.0f);  // (from key 53.15 the frame arms it)
    Mid()->m_charge = armed;
    Mid()->m_chargead = Now() + 50;
    PutPlayer(VKVect{0, 0, 4.5f, 0});
    Take();
    const VKVect from = TRWorldPos(Me());
    Frame();
    const std::string lines = Take();
    const float moved = (TRWorldPos(Me()) - from).GetLength();
    if (!armed) {
      EXPECT_EQ(lines.find("'DAMG'"), std::string::npos) << lines;
      EXPECT_EQ(Mid()->m_chargead, Now() + 49);
      continue;
    }
    EXPECT_NE(lines.find("player message 'DAMG' args 3 "), std::string::npos) << lines;
    EXPECT_NE(lines.find("player message 12 args 0 0 1"), std::string::npos) << lines;
    EXPECT_EQ(Mid()->m_charge, 0);
    EXPECT_EQ(Mid()->m_chargead, Now());
    EXPECT_NEAR(Mid()->m_move.Velocity, 0.8f * moved, 1e-5f);
    EXPECT_NEAR(Mid()->m_move.VN.z, -1.0f, 1e-3f);  // the normal of the contact
  }
}

// After a lunge (its keys played out, m_chargead reached): a bomb that
// qualifies is herded (state 5, the bomb its target, m_aimdist 20); else
// the active container is gone for (state 3); else it approaches the
// player again (state 1) with m_chargead 50 frames on. The swim keys come
// back and the bite is disarmed.
TEST_F(MidGeneralArena, AfterTheLungeBombContainerOrPlayer) {
  struct Case {
    bool bomb, primed, active;
    int state;
  } cases[] = {{true, false, true, QVMidGeneralAct::BEHINDBOMB},
               {true, true, true, QVMidGeneralAct::TOCONTAINER},
               {false, false, true, QVMidGeneralAct::TOCONTAINER},
               {false, false, false, QVMidGeneralAct::APPROACH},
               {true, true, false, QVMidGeneralAct::APPROACH}};
  for (const Case &c : cases) {
    SCOPED_TRACE(std::to_string(c.bomb) + " " + std::to_string(c.primed) + " " + std::to_string(c.active));
    PlayNext(Arena(VKVect{0, 0, -40, 0}, VKVect{0, 0, -100, 0}, c.bomb ? Bomb(71, 40, 0, -40) : ""));
    Fill();
    Frame();
    Frame();
    ASSERT_NE(Container(), nullptr);
    if (c.primed) B(71)->Prime();
    Gen()->m_activecontainer = c.active ? 0 : -1;
    Put(VKVect{0, 0, -40, 0}, VKVect{0, 0, -1, 0}, QVMidGeneralAct::LUNGE, Obj<VKBrick>(10));
    Lunging(66.5f);
    Mid()->m_charge = 1;
    Mid()->m_chargead = Now() + 1;  // the frame's own
    Frame();
    EXPECT_EQ(Mid()->m_state, c.state);
    EXPECT_EQ(Mid()->m_charge, 0);
    EXPECT_EQ(Mid()->m_anim.Speed, 1.0f);
    EXPECT_EQ(Mid()->m_anim.Min, 1.0f);
    EXPECT_EQ(Mid()->m_anim.Max, 31.0f);
    EXPECT_EQ(Mid()->m_anim.Type, (int32_t)QVAnim::LOOP);
    if (c.state == QVMidGeneralAct::BEHINDBOMB) {
      EXPECT_EQ(Mid()->m_target.Get(), Obj<VKBrick>(71));
      EXPECT_EQ(Mid()->m_aimdist, 20.0f);
    } else if (c.state == QVMidGeneralAct::TOCONTAINER) {
      EXPECT_EQ(Mid()->m_target.Get(), Container());
    } else {
      EXPECT_EQ(Mid()->m_target.Get(), Obj<VKBrick>(10));
      EXPECT_EQ(Mid()->m_chargead, Now() + 50);
    }
  }
}

// Going for the container (state 3): within 20 of it the lunge starts
// (state 4, m_chargead 50 frames on); a container being deleted sends it
// back to the player (state 1).
TEST_F(MidGeneralArena, GoesForTheContainerAndLunges) {
  struct Case {
    float d;
    bool deleted;
    int state;
  } cases[] = {{19.5f, false, QVMidGeneralAct::RAMCONTAINER},
               {21, false, QVMidGeneralAct::TOCONTAINER},
               {19.5f, true, QVMidGeneralAct::APPROACH}};
  for (const Case &c : cases) {
    SCOPED_TRACE(std::to_string(c.d) + " " + std::to_string(c.deleted));
    PlayNext(Arena(VKVect{0, 0, -40, 0}, VKVect{0, 0, -100, 0}, ""));
    Fill();
    Frame();
    Frame();
    VKBrick *box = Container();
    ASSERT_NE(box, nullptr);
    const VKVect at = TRWorldPos(box);
    Put(at - VKVect{0, 0, c.d + 0.3f, 0}, VKVect{0, 0, 1, 0}, QVMidGeneralAct::TOCONTAINER, box);
    if (c.deleted) box->SetFlag(VKF_DELETE);
    Frame();
    EXPECT_EQ(Mid()->m_state, c.state);
    if (c.state == QVMidGeneralAct::RAMCONTAINER) {
      EXPECT_EQ(Mid()->m_chargead, Now() + 50);
      EXPECT_EQ(Mid()->m_anim.Frame, 35.0f);
    }
    if (c.state == QVMidGeneralAct::APPROACH) {
      EXPECT_EQ(Mid()->m_target.Get(), Obj<VKBrick>(10));
    }
  }
}

// Ramming the container (state 4), armed: the hit sends 'CHRG' to the
// container (its speed vector in words 0..2, the mid-general's brick in
// word 5) and ends the lunge at once; the active container breaks into
// ten bombs and it goes straight for one of them (state 5). Unarmed, the
// hit does not count and the lunge goes on.
TEST_F(MidGeneralArena, RamsTheContainerAndGoesForAFreedBomb) {
  // Straight at the container and from off its axis (the push then has
  // all three parts).
  struct Case {
    int armed;
    float dx, dy;
  } cases[] = {{1, 0, 0}, {0, 0, 0}, {1, 1.5f, 1.0f}};
  for (const Case &c : cases) {
    const int armed = c.armed;
    SCOPED_TRACE(std::to_string(armed) + " " + std::to_string(c.dx));
    PlayNext(Arena(VKVect{0, 0, 0, 0}, VKVect{0, 0, -100, 0}, ""));
    Fill();
    Frame();
    Frame();
    VKBrick *box = Container();
    ASSERT_NE(box, nullptr);
    auto *ca = TRFirstActAs<QVMidGeneralBombContainerAct>(box, QVMidGeneralBombContainerActFactoryInstance.m_nType);
    ca->m_ad = 0;
    for (int f = 0; f < 100 && Gen()->m_activecontainer < 0; f++) Frame();
    ASSERT_EQ(Gen()->m_activecontainer, 0);
    Frame();
    const VKVect at = TRWorldPos(box);
    const VKVect off{c.dx, c.dy, 6.5f, 0};
    Put(at - off, off, QVMidGeneralAct::RAMCONTAINER, box);
    Lunging(armed ? 60.0f : 40.0f);
    Mid()->m_charge = armed;
    Mid()->m_chargead = Now() + 50;
    Mid()->m_move.Velocity = 1.0f;
    Take();
    Frame();
    const std::string lines = Take();
    if (!armed) {
      EXPECT_EQ(lines.find("'CHRG' to"), std::string::npos) << lines;
      EXPECT_EQ(Mid()->m_state, QVMidGeneralAct::RAMCONTAINER);
      continue;
    }
    const size_t hit = lines.find("'CHRG' to " + I((int)box->GetID()));
    ASSERT_NE(hit, std::string::npos) << lines;
    const std::string line = lines.substr(hit, lines.find('\n', hit) - hit);
    EXPECT_NE(line.find("#20"), std::string::npos) << line;
    // Words 0..2: its direction (the contact normal) times its speed.
    float w[3] = {};
    ASSERT_EQ(std::sscanf(line.c_str() + line.find(" words "), " words %f %f %f", &w[0], &w[1], &w[2]), 3) << line;
    const VKVect push = Mid()->m_move.VN * Mid()->m_move.Velocity;
    EXPECT_NEAR(w[0], push.x, 1e-4f);
    EXPECT_NEAR(w[1], push.y, 1e-4f);
    EXPECT_NEAR(w[2], push.z, 1e-4f);
    if (c.dx != 0) {
      EXPECT_GT(std::fabs(push.x), 0.05f);
      EXPECT_GT(std::fabs(push.y), 0.05f);
    } else {
      // 1 + 0.105 of thrust (key 60) along z, 0.92 of it kept, then 1.3.
      EXPECT_NEAR(Mid()->m_move.Velocity, 1.105f * 0.92f * 1.3f, 1e-4f);
    }
    EXPECT_NE(lines.find("breaks: 10 bombs"), std::string::npos) << lines;
    EXPECT_EQ(Mid()->m_state, QVMidGeneralAct::BEHINDBOMB);
    VKBrick *t = Mid()->m_target;
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->GetParent(), Obj<VKBrick>(70));
    EXPECT_EQ(Mid()->m_aimdist, 20.0f);
    EXPECT_EQ(Mid()->m_charge, 0);
    EXPECT_EQ(Mid()->m_chargead, Now());
  }
}

// Ramming the container (state 4) without a hit: the lunge played out
// (the frame reaching m_chargead) turns to the player (state 1, m_chargead
// 50 frames on), not to the active container, with no bomb about; a
// container being deleted sends it back to the player at once: the
// frame's drag and move (speed 0.5 + thrust 0.05, 0.92 of it kept), drawn
// at twice its size, and nothing else.
TEST_F(MidGeneralArena, RamWithoutAHitAndAVanishingContainer) {
  for (bool vanishing : {false, true}) {
    SCOPED_TRACE(vanishing);
    PlayNext(Arena(VKVect{0, 0, -40, 0}, VKVect{0, 0, -100, 0}, ""));
    Fill();
    Frame();
    Frame();
    VKBrick *box = Container();
    ASSERT_NE(box, nullptr);
    Gen()->m_activecontainer = 0;
    Put(VKVect{0, 0, -40, 0}, VKVect{0, 0, 1, 0}, QVMidGeneralAct::RAMCONTAINER, box);
    Lunging(66.5f);
    Mid()->m_charge = 1;
    Mid()->m_chargead = Now() + 1;  // the frame's own
    Mid()->m_move.Velocity = 0.5f;
    Mid()->m_move.ActualAcceleration = 0.05f;
    if (vanishing) box->SetFlag(VKF_DELETE);
    const VKVect p0 = TRWorldPos(Me());
    Frame();
    EXPECT_EQ(Mid()->m_state, QVMidGeneralAct::APPROACH);
    EXPECT_EQ(Mid()->m_target.Get(), Obj<VKBrick>(10));
    EXPECT_NEAR(Me()->mtx.m_Value.vz.GetLength(), 2.0f, 1e-5f);
    if (!vanishing) {
      EXPECT_EQ(Mid()->m_chargead, Now() + 50);
      EXPECT_EQ(Mid()->m_anim.Min, 1.0f);
      EXPECT_EQ(Mid()->m_charge, 0);
      continue;
    }
    EXPECT_FLOAT_EQ(Mid()->m_move.Velocity, 0.55f * 0.92f);
    const VKVect step = TRWorldPos(Me()) - p0;
    EXPECT_NEAR(step.x, 0.0f, 1e-5f);
    EXPECT_NEAR(step.z, 0.55f * 0.92f, 1e-5f);
    EXPECT_EQ(Mid()->m_anim.Frame, 66.5f);  // no animation step
    EXPECT_EQ(Mid()->m_charge, 1);
  }
}

// Touching the level (a sphere of group 1 straight ahead; its contact
// normal -z) in each state, against the same frame without it: approaching
// (1) the direction is mirrored off the normal; lunging at the player (2)
// it takes the normal, 1.1 of its speed, disarms, stamps m_chargead and
// the lunge ends (a bomb qualifies: state 5); going for the container (3)
// the normal and 1.1 of its speed; ramming (4) anything but a container
// does not count, it is only pushed out; herding (5) it takes another
// bomb; pushing a bomb (7) the normal, 1.3 of its speed, no thrust,
// disarmed, m_chargead stamped, and the wall is not charged. The states
// that avoid (1, 3, 5) start their avoidance (-1), the others do not.
TEST_F(MidGeneralArena, TouchingTheLevelByState) {
  using S = QVMidGeneralAct;
  const std::string wall = "  child VKBrick 95\n    flags 0x12\n    prop VKBrick.mtx at 0 0 4.5\n" +
                           Sphere(1.0f, 0, 1) + "  end\n";
  Start(Arena(VKVect{0, 0, 0, 0}, VKVect{0, 0, -60, 0}, Bomb(71, -30, 0, -20) + Bomb(73, 30, 0, -20),
              " 0 0 30 0 0 40 10 0 30 10 0 40", false, wall));
  struct Case {
    int state, target;
    float speed;  // factor on the speed, 0: pushed out only
    bool normal, avoids;
    int stateAfter;
  } cases[] = {
      {S::APPROACH, 10, 1, false, true, S::APPROACH},       {S::LUNGE, 10, 1.1f, true, false, S::BEHINDBOMB},
      {S::TOCONTAINER, 10, 1.1f, true, true, S::TOCONTAINER}, {S::RAMCONTAINER, 10, 0, false, false, S::RAMCONTAINER},
      {S::BEHINDBOMB, 71, 1, false, true, S::BEHINDBOMB},    {S::PUSHBOMB, 10, 1.3f, true, false, S::PUSHBOMB},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.state);
    float speed = 0;
    VKVect at;
    for (bool touching : {false, true}) {
      TRSetLocalPos(Obj<VKBrick>(95), VKVect{0, touching ? 0.0f : 300.0f, 4.5f, 0});
      Obj<VKBrick>(95)->InvalidatePos(0);
      Put(VKVect{0, 0, 0, 0}, VKVect{0, 0, 1, 0}, c.state, Obj<VKBrick>(c.target));
      QVMidGeneralAct *m = Mid();
      m->m_move.Velocity = 0.3f;
      m->m_move.Acceleration = 0.05f;
      m->m_move.TargetDirVZCos = 0.4f;
      m->m_aimdist = 20.0f;
      m->m_charge = 1;
      m->m_chargead = Now() + 50;
      if (c.state == S::LUNGE || c.state == S::RAMCONTAINER || c.state == S::PUSHBOMB)
        Lunging(60);
      else
        m->m_anim = QVAnim{1, 31, 5, 1, 4, QVAnim::LOOP};
      Take();
      Frame();
      const std::string lines = Take();
      if (!touching) {
        ASSERT_EQ(m->m_state, c.state);
        EXPECT_EQ(m->m_move.Avoid, 1.0f);
        speed = m->m_move.Velocity;
        at = TRWorldPos(Me());
        continue;
      }
      EXPECT_EQ(m->m_state, c.stateAfter);
      EXPECT_EQ(m->m_move.Avoid, c.avoids ? -1.0f : 1.0f);
      EXPECT_EQ(lines.find("'CHRG' to 95"), std::string::npos) << lines;
      if (c.speed != 0) {
        EXPECT_NEAR(m->m_move.Velocity, speed * c.speed, 1e-5f);
      }
      if (c.normal || c.state == S::APPROACH) {
        EXPECT_NEAR(m->m_move.VN.x, 0.0f, 1e-4f);
        EXPECT_NEAR(m->m_move.VN.z, -1.0f, 1e-4f);
      }
      switch (c.state) {
        case S::LUNGE:
          EXPECT_EQ(m->m_charge, 0);
          EXPECT_EQ(m->m_chargead, Now());
          break;
        case S::RAMCONTAINER:
          EXPECT_EQ(m->m_charge, 1);
          EXPECT_EQ(m->m_move.Velocity, speed);
          EXPECT_LT(TRWorldPos(Me()).z, at.z - 0.01f);  // pushed back out
          break;
        case S::BEHINDBOMB:
          EXPECT_EQ(m->m_target.Get(), Obj<VKBrick>(73));
          break;
        case S::PUSHBOMB:
          EXPECT_EQ(m->m_charge, 0);
          EXPECT_EQ(m->m_chargead, Now());
          EXPECT_EQ(m->m_move.Acceleration, 0.0f);
          break;
        default:
          break;
      }
    }
  }
}

// Herding (states 5 and 6): it swims for the point m_aimdist beyond the
// bomb as seen from the player (bomb + unit(bomb - player) x m_aimdist,
// local positions), its acceleration 5 % of the way to 0.02 x ((c + 1) x
// 0.7)^2 (state 5) or 0.008 x ((c + 1) x 0.5)^2 (state 6), c the cosine to
// its aim of the frame before; within 4 of the point state 5 lines up
// (state 6). A primed or vanishing bomb sends it back to the player.
TEST_F(MidGeneralArena, HerdingAimsBeyondTheBomb) {
  Start(Arena(VKVect{0, 0, 0, 0}, VKVect{0, 0, 60, 0}, Bomb(71, 0, 0, 20) + Bomb(73, 30, 0, 20)));
  const VKVect aim{0, 0, 0, 0};  // 20 beyond the bomb at z 20, seen from z 60
  struct Case {
    int state;
    float x;
    int state2;
  } cases[] = {{QVMidGeneralAct::BEHINDBOMB, 10, QVMidGeneralAct::BEHINDBOMB},
               {QVMidGeneralAct::BEHINDBOMB, 3.5f, QVMidGeneralAct::LINEUP},
               {QVMidGeneralAct::BEHINDBOMB, 4.0f, QVMidGeneralAct::BEHINDBOMB},  // sqrt(17) off
               {QVMidGeneralAct::LINEUP, 10, QVMidGeneralAct::LINEUP}};
  for (const Case &c : cases) {
    SCOPED_TRACE(std::to_string(c.state) + " " + std::to_string(c.x));
    Put(VKVect{c.x, 0, -1, 0}, VKVect{1, 0, 0, 0}, c.state, Obj<VKBrick>(71));
    Mid()->m_aimdist = 20;
    Frame();  // the cosine of this frame is what the next one uses
    Put(VKVect{c.x, 0, -1, 0}, VKVect{1, 0, 0, 0}, c.state, Obj<VKBrick>(71));
    Mid()->m_aimdist = 20;
    const float cosine = Mid()->m_move.TargetDirVZCos + 1;
    Mid()->m_move.Acceleration = 0.01f;
    Frame();
    EXPECT_NEAR(Mid()->m_move.PTarget.x, aim.x, 1e-4f);
    EXPECT_NEAR(Mid()->m_move.PTarget.z, aim.z, 1e-4f);
    const float k = c.state == QVMidGeneralAct::BEHINDBOMB ? 0.7f : 0.5f;
    const float rate = c.state == QVMidGeneralAct::BEHINDBOMB ? 0.02f : 0.008f;
    EXPECT_FLOAT_EQ(Mid()->m_move.Acceleration, 0.01f + (rate * (cosine * k) * (cosine * k) - 0.01f) * 0.05f);
    EXPECT_EQ(Mid()->m_state, c.state2);
  }
  Put(VKVect{10, 0, -1, 0}, VKVect{1, 0, 0, 0}, QVMidGeneralAct::BEHINDBOMB, Obj<VKBrick>(71));
  B(71)->Prime();
  Frame();
  EXPECT_EQ(Mid()->m_state, QVMidGeneralAct::APPROACH);
  EXPECT_EQ(Mid()->m_target.Get(), Obj<VKBrick>(10));
  Put(VKVect{10, 0, -1, 0}, VKVect{1, 0, 0, 0}, QVMidGeneralAct::LINEUP, Obj<VKBrick>(73));
  Obj<VKBrick>(73)->SetFlag(VKF_DELETE);
  Frame();
  EXPECT_EQ(Mid()->m_state, QVMidGeneralAct::APPROACH);
}

// Lining up (state 6): within 4 of its aim point the distance behind the
// bomb shrinks by 0.9 a frame; behind the bomb and facing the player
// ((n . u) x -(n . VZ) at least 0.99; n from the player to the bomb, u
// from the bomb to it), near its aim point or not, it lunges (state 7).
// Touching
// something of the level while herding it picks another bomb (m_aimdist
// 20 again), or, with none left, goes back to the player.
TEST_F(MidGeneralArena, LiningUpAndTheHerdingHit) {
  Start(Arena(VKVect{0, 0, 0, 0}, VKVect{0, 0, 60, 0}, Bomb(71, 0, 0, 20) + Bomb(73, 30, 0, 20)));
  struct Case {
    float x, z, dx, dz, aimdist;
    int state;
    float aimAfter;
  } cases[] = {{0, 0, 0, 1, 20, QVMidGeneralAct::PUSHBOMB, 18},
               {0, 0, 1, 0, 20, QVMidGeneralAct::LINEUP, 18},
               {0, -5, 0, 1, 20, QVMidGeneralAct::PUSHBOMB, 20},
               {1.5f, 0, 0, 1, 20, QVMidGeneralAct::PUSHBOMB, 18},
               {3, 0, 0, 1, 20, QVMidGeneralAct::LINEUP, 18},
               {4.2f, 0, 0, 1, 20, QVMidGeneralAct::LINEUP, 20},
               {0, 2, 0, 1, 18, QVMidGeneralAct::PUSHBOMB, 18 * 0.9f}};
  for (const Case &c : cases) {
    SCOPED_TRACE(std::to_string(c.x) + " " + std::to_string(c.z) + " " + std::to_string(c.dx) + " " +
                 std::to_string(c.aimdist));
    Put(VKVect{c.x, 0, c.z, 0}, VKVect{c.dx, 0, c.dz, 0}, QVMidGeneralAct::LINEUP, Obj<VKBrick>(71));
    Mid()->m_aimdist = c.aimdist;
    Frame();
    EXPECT_EQ(Mid()->m_state, c.state);
    EXPECT_FLOAT_EQ(Mid()->m_aimdist, c.aimAfter);
    if (c.state == QVMidGeneralAct::PUSHBOMB) {
      EXPECT_EQ(Mid()->m_chargead, Now() + 50);
      EXPECT_EQ(Mid()->m_anim.Frame, 35.0f);
    }
  }
  // The player off the bomb's axis (30, 0, 60): n = (-0.6, 0, -0.8); 20
  // beyond the bomb along n, facing -n, it lunges; facing the bomb from
  // the player's side it does not.
  PutPlayer(VKVect{30, 0, 60, 0});
  for (float facing : {1.0f, -1.0f}) {
    SCOPED_TRACE(facing);
    Put(VKVect{-12, 0, 4, 0}, VKVect{0.6f * facing, 0, 0.8f * facing, 0}, QVMidGeneralAct::LINEUP, Obj<VKBrick>(71));
    Mid()->m_aimdist = 20;
    Frame();
    EXPECT_EQ(Mid()->m_state, facing > 0 ? QVMidGeneralAct::PUSHBOMB : QVMidGeneralAct::LINEUP);
  }
  PutPlayer(VKVect{0, 0, 60, 0});
  // A hit while herding: the bomb at 30 is touched, the other is taken.
  Put(VKVect{30, 0, 16.5f, 0}, VKVect{0, 0, 1, 0}, QVMidGeneralAct::BEHINDBOMB, Obj<VKBrick>(71));
  Mid()->m_aimdist = 12;
  Frame();
  EXPECT_EQ(Mid()->m_state, QVMidGeneralAct::BEHINDBOMB);
  EXPECT_EQ(Mid()->m_target.Get(), Obj<VKBrick>(73));
  EXPECT_EQ(Mid()->m_aimdist, 20.0f);
  B(71)->Prime();
  Put(VKVect{30, 0, 16.5f, 0}, VKVect{0, 0, 1, 0}, QVMidGeneralAct::LINEUP, Obj<VKBrick>(73));
  Frame();
  EXPECT_EQ(Mid()->m_state, QVMidGeneralAct::APPROACH);
  EXPECT_EQ(Mid()->m_target.Get(), Obj<VKBrick>(10));
}

// Pushing a bomb (state 7) ends when its keys are played out and
// m_chargead is reached: another bomb that qualifies is herded next
// (state 5, m_aimdist 20), never the one just pushed; without one it
// approaches the player (state 1, m_chargead 50 frames on). A pushed bomb
// that vanishes sends it back to the player disarmed.
TEST_F(MidGeneralArena, AfterThePushTheNextBomb) {
  Start(Arena(VKVect{0, 0, 0, 0}, VKVect{0, 0, 60, 0}, Bomb(71, 0, 0, 20) + Bomb(73, 30, 0, 20)));
  struct Case {
    bool other;
    int state;
  } cases[] = {{true, QVMidGeneralAct::BEHINDBOMB}, {false, QVMidGeneralAct::APPROACH}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.other);
    if (!c.other) B(73)->Prime();
    Put(VKVect{0, 0, -30, 0}, VKVect{0, 0, -1, 0}, QVMidGeneralAct::PUSHBOMB, Obj<VKBrick>(71));
    Lunging(66.5f);
    Mid()->m_chargead = Now() + 1;  // the frame's own
    Mid()->m_aimdist = 5;
    Frame();
    EXPECT_EQ(Mid()->m_state, c.state);
    if (c.other) {
      EXPECT_EQ(Mid()->m_target.Get(), Obj<VKBrick>(73));
      EXPECT_EQ(Mid()->m_aimdist, 20.0f);
    } else {
      EXPECT_EQ(Mid()->m_target.Get(), Obj<VKBrick>(10));
      EXPECT_EQ(Mid()->m_chargead, Now() + 50);
    }
  }
  Put(VKVect{0, 0, -30, 0}, VKVect{0, 0, -1, 0}, QVMidGeneralAct::PUSHBOMB, Obj<VKBrick>(71));
  Lunging(60);
  Mid()->m_charge = 1;
  Obj<VKBrick>(71)->SetFlag(VKF_DELETE);
  Frame();
  EXPECT_EQ(Mid()->m_state, QVMidGeneralAct::APPROACH);
  EXPECT_EQ(Mid()->m_charge, 0);
  EXPECT_EQ(Mid()->m_target.Get(), Obj<VKBrick>(10));
}

// Its steering record starts in water with a top speed of 0.6, thrust
// 0.1, brake 0.02, drag 0.92 along and 0.8 across its facing, a turn rate
// of 0.08 and a gravity of -0.03 that the water cancels, from rest.
TEST_F(MidGeneralArena, SteeringRecordAtActivation) {
  Start(Arena(VKVect{0, 0, 0, 0}, VKVect{0, 0, 100, 0}, ""));
  const QVMove &m = Mid()->m_move;
  EXPECT_EQ(m.Flags, (int32_t)QVMove::INWATER);
  EXPECT_EQ(m.MaxVelocity, 0.6f);
  EXPECT_EQ(m.Brake, 0.02f);
  EXPECT_EQ(m.SlowDownZ, 0.92f);
  EXPECT_EQ(m.SlowDownXY, 0.8f);
  EXPECT_EQ(m.ActualSlowDownZ, 0.92f);
  EXPECT_EQ(m.ActualSlowDownXY, 0.8f);
  EXPECT_EQ(m.TurnRate, 0.08f);
  EXPECT_EQ(m.Gravity.y, -0.03f);
  EXPECT_EQ(m.ActualGravity.y, 0.0f);
  // Only 'CHRG' is answered.
  VKMatrix pulse;
  pulse.MakeIdentity();
  EXPECT_EQ(TRSendSonar(Me(), 1.0f, 0, Me(), Me(), pulse), -1);
  // The first frame's thrust of 0.1 from rest, along its facing: 0.092.
  EXPECT_EQ(m.Acceleration, 0.1f);
  EXPECT_FLOAT_EQ(m.Velocity, 0.1f * 0.92f);
  // The skin animates while it is active; activated again it waits anew.
  auto *skin = Obj<VKSkeletonModel>(20);
  EXPECT_EQ(skin->IsAnimating(), 1);
  Mid()->Hurt(5.0f);
  ASSERT_EQ(Mid()->m_state, QVMidGeneralAct::DYING);
  Mid()->Deactivate(0);
  EXPECT_EQ(skin->IsAnimating(), 0);
  Frame();
  Mid()->Activate(0);
  EXPECT_EQ(skin->IsAnimating(), 1);
  EXPECT_EQ(Mid()->m_state, QVMidGeneralAct::WAIT);
  EXPECT_EQ(Mid()->m_hp, 10.0f);
  EXPECT_EQ(Mid()->m_ad, Now());
  EXPECT_EQ(Mid()->m_chargead, Now());
}

// One frame of steering in each state, from a moving start (speed 0.3
// along a direction off its facing, thrust 0.05, half-relaxed avoidance):
// the record the frame leaves equals the one the state's own sequence of
// steering steps gives (target, thrust rule, turn, drag, upright, move),
// and the brick stands where the motion took it, drawn at twice its size.
// Lunges at key 40 back off; the conditional turn of states 2 and 4 runs
// only with the target within a cosine of 0.9 of the facing.
TEST_F(MidGeneralArena, EachStateSteersByItsOwnSteps) {
  using S = QVMidGeneralAct;
  struct Case {
    int state;
    VKVect facing;
    int target;  // brick id
  } cases[] = {
      {S::WAIT, {1, 0, 0.2f, 0}, 40},          {S::APPROACH, {1, 0, 0.2f, 0}, 10},
      {S::LUNGE, {1, 0, 0.2f, 0}, 10},         {S::LUNGE, {0.3f, 0, 1, 0}, 10},
      {S::TOCONTAINER, {1, 0, 0.2f, 0}, 72},   {S::RAMCONTAINER, {1, 0, 0.2f, 0}, 72},
      {S::RAMCONTAINER, {0.55f, 0, 1, 0}, 72}, {S::BEHINDBOMB, {1, 0, 0.2f, 0}, 72},
      {S::LINEUP, {1, 0, 0.2f, 0}, 72},        {S::PUSHBOMB, {1, 0, 0.2f, 0}, 72},
      {S::DYING, {1, 0, 0.2f, 0}, 72},
  };
  Start(Arena(VKVect{0, 0, 0, 0}, VKVect{0, 0, 100, 0}, Bomb(72, 10, 0, 40)));
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << "state " << c.state << " facing " << c.facing.x);
    PutPlayer(VKVect{0, 0, 60, 0});
    Obj<VKBrick>(40)->mtx.m_Value.t = VKVect{-20, 5, 30, 1};
    Obj<VKBrick>(40)->InvalidatePos(0);
    VKBrick *target = Obj<VKBrick>(c.target);
    Put(VKVect{0, 0, 0, 0}, c.facing, c.state, target);
    QVMidGeneralAct *m = Mid();
    VKVect vn{0.6f, 0.3f, 0.75f, 0};
    vn.Normalize();
    m->m_move.VN = vn;
    m->m_move.Velocity = 0.3f;
    m->m_move.Acceleration = 0.05f;
    m->m_move.Avoid = 0.5f;
    m->m_move.TargetDirVZCos = 0.4f;
    // (an upright leaning off the vertical, and last frame's position
    // behind the brick: each state's own upright and position steps show)
    VKVect up{0.2f, 1, 0, 0};
    up.Normalize();
    m->m_move.VY = up;
    m->m_move.P0 = TRWorldPos(Me()) - VKVect{1, 0, 0, 0};
    // (a stale aim: each state's own aim step shows)
    m->m_move.PTarget = VKVect{99, 99, 99, 0};
    m->m_aimdist = 20.0f;
    m->m_chargead = Now() + 100;
    m->m_ad = Now() + 1000;
    m->m_charge = 0;
    if (c.state == S::LUNGE || c.state == S::RAMCONTAINER || c.state == S::PUSHBOMB)
      Lunging(40);
    else
      m->m_anim = QVAnim{1, 31, 5, 1, 4, QVAnim::LOOP};

    QVMove e = m->m_move;
    const VKVect p0 = TRWorldPos(Me());
    const VKVect bomb = TRLocalPos(Obj<VKBrick>(72)), player{0, 0, 60, 0};
    VKVect away = bomb - player;
    away.w = 0;
    away.Normalize();
    const VKVect aim = bomb + away * 20.0f;
    const auto approach = [&] {
      const float k = e.TargetDirVZCos - 0.3f;
      e.Acceleration += (0.08f * k * k - e.Acceleration) * 0.125f;
    };
    const auto herd = [&](float rate, float k) {
      const float h = (e.TargetDirVZCos + 1.0f) * k;
      e.Acceleration += (rate * h * h - e.Acceleration) * 0.05f;
      e.UpdateTarget(aim);
    };
    const auto backOff = [&] { e.Acceleration += (-0.07f - e.Acceleration) * 0.07f; };
    const auto look = [&] {
      e.UpdatePosition(p0);
      if (c.state != S::BEHINDBOMB && c.state != S::LINEUP) e.UpdateTarget(target);
      e.UpdateTargetDir();
    };
    switch (c.state) {
      case S::WAIT:
        look();
        e.TurnToTarget();
        e.Thrust();
        break;
      case S::APPROACH:
      case S::TOCONTAINER:
        approach();
        look();
        e.Thrust();
        e.AvoidTurnToTarget(0.04f, 3.0f);
        break;
      case S::LUNGE:
      case S::RAMCONTAINER:
        backOff();
        look();
        if (e.TargetDirVZCos > 0.9f) e.TurnToTarget();
        e.Thrust();
        if (c.state == S::LUNGE) e.TurnToTarget();
        break;
      case S::BEHINDBOMB:
      case S::LINEUP:
        herd(c.state == S::BEHINDBOMB ? 0.02f : 0.008f, c.state == S::BEHINDBOMB ? 0.7f : 0.5f);
        look();
        e.Thrust();
        e.AvoidTurnToTarget(0.04f, 3.0f);
        break;
      case S::PUSHBOMB:
        backOff();
        look();
        e.TurnToTarget();
        e.Thrust();
        break;
      case S::DYING:
        e.Acceleration *= 0.95f;
        e.Velocity *= 0.875f;
        break;
    }
    if (c.state != S::DYING) {
      e.Accel();
      e.SpinUp();
      // (the move squares the upright to the facing)
      VKVect x;
      x.CrossProduct(e.VY, e.VZ);
      x.Normalize();
      e.VY.CrossProduct(e.VZ, x);
    }
    Frame();
    ASSERT_EQ(m->m_state, c.state);
    // The animation: the swim keys at the speed x 4 (states 0 and 1), at 1
    // (3, 5, 6), the lunge's at 0.8; the dying one stands.
    float key = 5.0f + 1.0f;
    if (c.state == S::WAIT || c.state == S::APPROACH) key = 5.0f + e.Velocity * 4.0f;
    if (c.state == S::LUNGE || c.state == S::RAMCONTAINER || c.state == S::PUSHBOMB) key = 40.0f + 0.8f;
    if (c.state == S::DYING) key = 5.0f;
    EXPECT_NEAR(m->m_anim.Frame, key, 1e-5f);
    if (c.state != S::DYING) {
      EXPECT_NEAR(m->m_move.TargetDist, e.TargetDist, 1e-4f);
      EXPECT_NEAR(m->m_move.TargetDirVZCos, e.TargetDirVZCos, 1e-6f);
      EXPECT_NEAR(m->m_move.Acceleration, e.Acceleration, 1e-6f);
      EXPECT_NEAR(m->m_move.ActualAcceleration, e.ActualAcceleration, 1e-6f);
      EXPECT_NEAR(m->m_move.Avoid, e.Avoid, 1e-6f);
      for (int i = 0; i < 3; i++) {
        EXPECT_NEAR((&m->m_move.VZ.x)[i], (&e.VZ.x)[i], 1e-5f) << i;
        EXPECT_NEAR((&m->m_move.VY.x)[i], (&e.VY.x)[i], 1e-5f) << i;
        EXPECT_NEAR((&m->m_move.PTarget.x)[i], (&e.PTarget.x)[i], 1e-5f) << i;
      }
    } else {
      EXPECT_NEAR(m->m_move.Acceleration, e.Acceleration, 1e-6f);
    }
    EXPECT_NEAR(m->m_move.Velocity, e.Velocity, 1e-6f);
    const VKVect step = TRWorldPos(Me()) - p0;
    for (int i = 0; i < 3; i++) {
      EXPECT_NEAR((&m->m_move.VN.x)[i], (&e.VN.x)[i], 1e-5f) << i;
      EXPECT_NEAR((&step.x)[i], (&e.VN.x)[i] * e.Velocity, 1e-5f) << i;
    }
    EXPECT_NEAR(Me()->mtx.m_Value.vz.GetLength(), 2.0f, 1e-5f);
    EXPECT_NEAR(Me()->mtx.m_Value.vy.GetLength(), 2.0f, 1e-5f);
  }
}

}  // namespace qvbombs_test
}  // namespace
