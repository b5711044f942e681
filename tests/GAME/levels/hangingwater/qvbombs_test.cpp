// The mid-general's arena: bomb damage, explosions and their chain, the
// fuse pulse, priming and the aimed knock, the containers (creation on the
// path, activation, breaking into ten bombs) and the mid-general (its
// charge answer, its doubled hurt, the bombs it picks, its own charge).
#include "GAME/levels/hangingwater/qvbombs.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "GAME/core/creaturekit.h"
#include "GAME/core/gamemsg.h"
#include "GAME/core/statetrace.h"
#include "GAME/player/ctrl.h"
#include "GAME/player/player.h"
#include "VK/vkprim.h"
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
std::string Arena(const VKVect &m, const VKVect &p, const std::string &bombs,
                  const std::string &points = " 0 0 30 0 0 40 10 0 30 10 0 40") {
  return World(Player(p.x, p.y, p.z) + StageAndSound() +
               "  child VKSkeletonModel 20\n    flags 0x12\n    prop VKBrick.mtx at " + N(m.x) + " " + N(m.y) + " " +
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
               "      end\n    end\n  end\n  child VKBrick 90\n    flags 0x12\n  end\n" + MarkAct(50, "movie"));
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
  Frame();
  EXPECT_TRUE(Marked("movie"));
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

}  // namespace qvbombs_test
}  // namespace
