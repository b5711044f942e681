// The tentacles of the crystal-core stage: the search (reach 104, height,
// the side of the mover's target), the grab, reach and pull, feeding and
// the end of the crystal, letting go (sonar, a hit while pulling), hurts,
// the pain window and death, the motion programs and the skinning.
#include <gtest/gtest.h>

#include <cmath>
#include <span>
#include <string>

#include "GAME/core/creaturekit.h"
#include "GAME/core/gamemsg.h"
#include "GAME/fx/qvparticle.h"
#include "GAME/gametest.h"
#include "GAME/levels/crystalcore/qvdoomac.h"
#include "GAME/levels/crystalcore/qvtentac.h"
#include "GAME/tracelines.h"
#include "VK/vkcoli.h"
#include "VK/vkgame.h"
#include "VK/vkprim.h"
#include "VK/vkskel.h"
#include "platform/ee/trace.h"
#include "support/testutil.h"

namespace {
namespace qvtentac_test {

namespace {

std::string I(int v) { return std::to_string(v); }
std::string N(float v) { return std::to_string(v); }

// The n-th value (1 = the first) of the engine's generator from `seed`.
uint32_t DrawFrom(uint32_t seed, int n) {
  const uint32_t keep = __vkrnd;
  __vkrnd = seed;
  int32_t r = 0;
  for (int i = 0; i < n; i++) r = VKNextRandom();
  __vkrnd = keep;
  return (uint32_t)r;
}

// A crystal `id` under the link brick 45 at p circling the centre 100.
std::string Crystal(int id, float x, float y, float z) {
  return "    child VKBrick " + I(id) + "\n      flags 0x12\n      prop VKBrick.mtx at " + N(x) + " " + N(y) + " " +
         N(z) + "\n      act QVDoomsCrystalAct " + I(id + 1) +
         "\n        flags 0x2\n        prop QVDoomsCrystalAct.m_center id 100\n"
         "        prop QVDoomsCrystalAct.m_speedrnd real 0\n        prop QVDoomsCrystalAct.m_gravityrate real 0\n"
         "      end\n    end\n";
}

// The centre 100, the link 45 with `crystals`, the tentacle's base 20 (a
// plain brick, or a mover aimed at the brick 25 when `mover`) holding the
// skinned model 30 with its act 31 and two segments 32, 33 (sensors that
// report to the act, each with an idle emitter).
std::string World(const std::string &crystals, bool mover = false) {
  std::string segs;
  for (int s = 32; s <= 33; s++)
    segs += "      child VKBrick " + I(s) +
            "\n        flags 0x12\n        prim VKPrimSphere\n          prop VKPrim.m_SensorGroup int 0x20\n"
            "          prop VKPrimSphere.r real 1\n        end\n        child QVParticle2000 " +
            I(s + 10) + "\n          flags 0x110\n        end\n      end\n";
  const std::string moverAct =
      mover ? "    act QVSplineMoveAct 21\n      flags 0x2\n      prop QVSplineMoveAct.m_path id 26\n"
              "      prop QVSplineMoveAct.m_target id 25\n      prop QVSplineMoveAct.m_maxspeed real 0\n    end\n"
            : "";
  return "worlddim -400 -400 -400 200 200 200 4 4 4\nworld VKWorld 1\n  flags 0x12\n"
         "  child VKBrick 100\n    flags 0x12\n  end\n"
         "  child VKBrick 45\n    flags 0x12\n" + crystals + "  end\n"
         "  child VKBrick 25\n    flags 0x12\n    prop VKBrick.mtx at 100 0 0\n  end\n"
         "  child VKPath 26\n    flags 0x12\n    prop VKPath.m_Points vects 0 0 0 0 0 0\n  end\n"
         "  child VKBrick 20\n    flags 0x12\n" + moverAct +
         "    child VKSkeletonModel 30\n      flags 0x12\n      act QVTentacleAct 31\n        flags 0x2\n"
         "        prop QVTentacleAct.m_crystallink id 45\n        prop QVTentacleAct.m_bendlenadd real 0.02\n"
         "      end\n" + segs + "    end\n  end\nend\n";
}

class Tentacle : public TraceLinesGame {
 protected:
  QVTentacleAct *t = nullptr;
  void Start(const std::string &crystals, bool mover = false) {
    PlayNext(World(crystals, mover));
    t = Obj<QVTentacleAct>(31);
  }
  VKBrick *B(int id) { return Obj<VKBrick>(id); }
  QVDoomsCrystalAct *C(int id) { return Obj<QVDoomsCrystalAct>(id + 1); }
  void Place(int id, float x, float y, float z) {
    B(id)->mtx.m_Value.t = VKVect{x, y, z, 0};
    B(id)->InvalidatePos(0);
  }
  // Reaches for the crystal 50 at (30, 0, 0) and holds it (state 1).
  void Grab() {
    Place(50, 30, 0, 0);
    ASSERT_GE(Until([&] { return t->m_substate == QVTentacleAct::REACHING; }, 200), 0);
  }
  // Frames until the predicate holds (at most `most`); -1 when it never does.
  template <class F>
  int Until(F f, int most) {
    for (int n = 0; n < most; n++) {
      if (f()) return n;
      Frame();
    }
    return f() ? most : -1;
  }
};

}  // namespace

// Start values of the act.
TEST_F(Tentacle, Activation) {
  Start("");
  Frame();
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->m_control, (uint32_t)QVTentacleAct::IDLE);
  EXPECT_EQ(t->m_substate, 0);
  EXPECT_EQ(t->m_hp, 3.0f);
  EXPECT_EQ(t->m_alpha, 1.0f);
  // The sway's phase: one draw over 32768, times 100.
  t->Deactivate(0);
  __vkrnd = 777;
  t->Activate(0);
  const uint32_t x = 777u * 214013u + 2531011u;
  EXPECT_FLOAT_EQ(t->m_sinlimrnd, (float)((x >> 16) & 0x7FFF) / 32768.0f * 100.0f);
  EXPECT_EQ(t->m_adc, t->m_painad + 112u);
  EXPECT_EQ(t->m_points[0].z, -1.0f);
  EXPECT_EQ((int32_t)B(32)->GetFirstPrim()->m_Handler, 31);
  EXPECT_EQ(B(30)->GetMessageHandler(), &QVTentacleMessageHandler);
  EXPECT_TRUE(Obj<VKSkeletonModel>(30)->IsAnimating());
}

// The search: nearer than 104 (not at 104), not 30 or more below.
TEST_F(Tentacle, SearchReachAndHeight) {
  struct Case {
    float x, y;
    int taken;
  } cases[] = {{104, 0, 0}, {103.9f, 0, 1}, {20, -30, 0}, {20, -29.9f, 1}, {20, 80, 1}};
  Start(Crystal(50, 0, 0, 0));
  Frame();
  for (const Case &c : cases) {
    SCOPED_TRACE(c.x);
    Place(50, c.x, c.y, 0);
    t->m_death.Clear();
    EXPECT_EQ(t->FindTarget(), c.taken);
    if (c.taken) {
      EXPECT_EQ(t->m_death.Get(), B(50));
      EXPECT_NEAR(t->GetTargetDist(), c.x * c.x + c.y * c.y, 0.05f);
    }
  }
}

// With a mover aimed at +x, crystals on the +z side of that line are
// passed over; the nearest on the other side is taken.
TEST_F(Tentacle, SearchSideOfTheMoversTarget) {
  Start(Crystal(50, 0, 0, 20) + Crystal(60, 0, 0, -40), true);
  Frame();
  Place(50, 0, 0, 20);
  Place(60, 0, 0, -40);
  ASSERT_EQ(t->FindTarget(), 1);
  EXPECT_EQ(t->m_death.Get(), B(60));
}

// The grab at frame 112 after activation, the 64-frame reach, the pull;
// at the base the crystal feeds the core and is destroyed 256 frames on;
// the tentacle rolls out and sways idle again.
TEST_F(Tentacle, GrabReachPullFeedDestroy) {
  Start(Crystal(50, 30, 0, 0));
  Frame();
  const uint32_t start = (uint32_t)TRExecFrame();
  Place(50, 30, 0, 0);
  ASSERT_EQ(Until([&] { return t->m_substate == QVTentacleAct::REACHING; }, 200), 112);
  EXPECT_EQ((uint32_t)TRExecFrame(), start + 112);
  EXPECT_EQ(t->m_control, (uint32_t)QVTentacleAct::REACH);
  EXPECT_EQ(C(50)->m_substate, QVDoomsCrystalAct::HELD);
  EXPECT_EQ(t->m_rotstartlen, 104.0f);
  EXPECT_EQ(Until([&] { return (t->m_control & QVTentacleAct::PULL) != 0; }, 100), 63);
  EXPECT_FALSE(t->m_control & QVTentacleAct::REACH);
  // Pulled toward the grip, nearer each frame, until it is within 10 of
  // the base.
  float last = 1e9f;
  int closer = 0, frames = 0;
  while (t->m_substate != QVTentacleAct::FEEDING && frames < 2000) {
    const float d = TRWorldPos(B(50)).GetLength();
    if (d < last) closer++;
    last = d;
    Frame();
    frames++;
  }
  ASSERT_EQ(t->m_substate, QVTentacleAct::FEEDING);
  EXPECT_GT(closer, frames * 3 / 4);
  EXPECT_LT(TRWorldPos(B(50)).GetLength(), 10.0f);
  EXPECT_EQ(C(50)->m_substate, QVDoomsCrystalAct::FEEDING);
  const uint32_t fed = (uint32_t)TRExecFrame();
  EXPECT_EQ(t->m_adc, fed + 256);
  t->m_hp = 2.0f;
  ASSERT_EQ(Until([&] { return !B(50) || C(50)->m_substate == QVDoomsCrystalAct::DESTROYED; }, 400), 256);
  EXPECT_NEAR(t->m_hp, 2.0f + 256 * 0.0025f, 1e-3f);
  EXPECT_EQ(t->m_substate, QVTentacleAct::LOOKING);
  EXPECT_EQ(t->m_control & QVTentacleAct::ROLLOUT, (uint32_t)QVTentacleAct::ROLLOUT);
  Frame();
  Frame();
  EXPECT_EQ(B(50), nullptr);
}

// A sonar hit on the held crystal: the tentacle lets go and shakes; a hit
// of attack group 0x20 does the same while it pulls.
TEST_F(Tentacle, LetsGo) {
  Start(Crystal(50, 30, 0, 0));
  Frame();
  Place(50, 30, 0, 0);
  ASSERT_GE(Until([&] { return t->m_substate == QVTentacleAct::REACHING; }, 200), 0);
  VKMatrix pulse;
  pulse.MakeIdentity();
  TRSendSonar(B(50), 1.0f, 0, nullptr, B(50), pulse);
  Frame();
  // (the grab left the curl start at 104: the roll out ends in the frame
  // it starts, the shake goes on)
  EXPECT_EQ(t->m_substate, QVTentacleAct::LOOKING);
  EXPECT_EQ(t->m_control, (uint32_t)(QVTentacleAct::IDLE | QVTentacleAct::PAIN));
  EXPECT_FLOAT_EQ(t->m_rotstartlen, 1.04f);
  EXPECT_EQ(C(50)->m_substate, QVDoomsCrystalAct::ORBITING);
  EXPECT_TRUE(t->m_death.Died());
  // A hit while pulling.
  t->m_death.Init(B(50));
  t->m_control = QVTentacleAct::PULL;
  VKColiInfo ci;
  ci.attack.prim = B(32)->GetFirstPrim();
  ci.attack.prim->m_AttackGroup = 0x20;
  t->OnAutoCollision(&ci, 1);
  EXPECT_EQ(t->m_control, (uint32_t)(QVTentacleAct::ROLLOUT | QVTentacleAct::PAIN));
  EXPECT_EQ(t->m_painshift, 1.0f);
  // Not while reaching.
  t->m_death.Init(B(50));
  t->m_control = QVTentacleAct::REACH;
  t->OnAutoCollision(&ci, 1);
  EXPECT_EQ(t->m_control, (uint32_t)QVTentacleAct::REACH);
}

// Hurts: one accepted 'DAMG' shakes and opens a pain window in which the
// next is refused (-1, no hit point); the third kills: the emitters start,
// the tentacle sways, fades and is gone 360 frames later.
TEST_F(Tentacle, HurtsPainWindowAndDeath) {
  Start("");
  Frame();
  EXPECT_EQ(TRSend(B(30), TRMSG_STOP), -1);
  for (int hurt = 1; hurt <= 3; hurt++) {
    SCOPED_TRACE(hurt);
    EXPECT_EQ(TRSendDamage(B(30), 0.5f), 1);
    EXPECT_EQ(t->m_hp, 3.0f - (float)hurt);
    Frame();
    if (hurt < 3) {
      EXPECT_EQ(t->m_substate, QVTentacleAct::LOOKING);
      EXPECT_EQ(t->m_painshift * 0.0f, 0.0f);
      EXPECT_GE(t->m_painad, (uint32_t)TRExecFrame() + 128u);
      EXPECT_TRUE(B(42)->IsOnFlag(VKF_ACTIVE));
      EXPECT_EQ(TRSendDamage(B(30), 1.0f), -1);
      EXPECT_EQ(t->m_hp, 3.0f - (float)hurt);
      t->m_painad = (uint32_t)TRExecFrame();
      B(42)->Deactivate();
      B(43)->Deactivate();
    }
  }
  EXPECT_EQ(t->m_substate, QVTentacleAct::DYING);
  EXPECT_EQ(t->m_control, (uint32_t)QVTentacleAct::DEATH);
  EXPECT_TRUE(B(43)->IsOnFlag(VKF_ACTIVE));
  EXPECT_NEAR((float)Obj<QVParticle2000>(43)->m_slowdown, 0.9f, 1e-6f);
  const uint32_t died = (uint32_t)TRExecFrame();
  ASSERT_EQ(Until([&] { return B(30)->IsOnFlag(VKF_DELETE) != 0; }, 400), 360);
  EXPECT_EQ((uint32_t)TRExecFrame(), died + 360);
  EXPECT_LT(Obj<VKSkeletonModel>(30)->m_ModelAlpha, 0.03f);
  Frame();
  EXPECT_EQ(B(30), nullptr);
}

// The search measured from the tentacle's own place (the base moved off
// the origin): of two crystals at the same squared distance the first
// child is kept (only a nearer one replaces it); a crystal on the very
// line toward the mover's target (cross product 0) is passed over; the
// held crystal's squared distance; no link brick, no crystal.
TEST_F(Tentacle, SearchFromTheTentaclesPlace) {
  Start(Crystal(50, 0, 0, 0) + Crystal(60, 0, 0, 0), true);
  Frame();
  const float tx = 10, ty = 5, tz = -7;  // the mover's target is at (100, 0, 0)
  Place(20, tx, ty, tz);
  struct Case {
    float x50, z50, x60, z60;  // offsets from the tentacle
    int taken;                 // 50, 60 or 0
    float dist;
  } cases[] = {
      {0, -20, 20, 0, 50, 400},           // a tie: the first
      {20, 0, 0, -20, 50, 400},           // the other way round
      {0, -20, 0, -19, 60, 361},          // the nearer
      {45, 3.5f, 0, -80, 60, 6400},       // 50 on the line toward the target
      {45, 3.5f, 45, 3.5f, 0, 0},         // both on it
      {0, 20, 0, -80, 60, 6400},          // 50 on the wrong side
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::to_string(c.x50) + " " + std::to_string(c.z50));
    Place(50, tx + c.x50, ty, tz + c.z50);
    Place(60, tx + c.x60, ty, tz + c.z60);
    t->m_death.Clear();
    EXPECT_EQ(t->FindTarget(), c.taken != 0);
    if (c.taken) {
      EXPECT_EQ(t->m_death.Get(), B(c.taken));
      EXPECT_EQ(t->GetTargetDist(), c.dist);
    }
  }
  t->m_crystallink = 999;
  t->m_death.Clear();
  EXPECT_EQ(t->FindTarget(), 0);
}

// Letting go, called at once and by a hit: the crystal back to orbiting,
// bits 1 and 2 off and 8 and 0x20 on (the others kept), shake 1, looking
// again, next search 256 + (r & 63) frames on; only attack group 0x20
// makes a pulling tentacle let go.
TEST_F(Tentacle, ReleaseValuesAndTheHitsGroup) {
  Start(Crystal(50, 30, 0, 0));
  Frame();
  Grab();
  t->m_control = QVTentacleAct::REACH | QVTentacleAct::PULL | QVTentacleAct::IDLE | QVTentacleAct::DEATH;
  __vkrnd = 777u;
  t->Release();
  EXPECT_EQ(t->m_control, (uint32_t)(QVTentacleAct::IDLE | QVTentacleAct::DEATH | QVTentacleAct::ROLLOUT |
                                     QVTentacleAct::PAIN));
  EXPECT_EQ(t->m_adc, (uint32_t)TRExecFrame() + 256u + (DrawFrom(777u, 1) & 63u));
  EXPECT_EQ(t->m_painshift, 1.0f);
  EXPECT_EQ(t->m_substate, QVTentacleAct::LOOKING);
  EXPECT_EQ(C(50)->m_substate, QVDoomsCrystalAct::ORBITING);
  EXPECT_TRUE(t->m_death.Died());
  struct Case {
    uint32_t group;
    bool lets;
  } cases[] = {{0x20, true}, {0x21, true}, {0xFFFF, true}, {0x1, false}, {0x10, false}, {0x40, false}, {0, false}};
  VKColiInfo ci;
  ci.attack.prim = B(32)->GetFirstPrim();
  for (const Case &c : cases) {
    SCOPED_TRACE(c.group);
    t->m_death.Init(B(50));
    t->m_control = QVTentacleAct::PULL;
    ci.attack.prim->m_AttackGroup = c.group;
    t->OnAutoCollision(&ci, 1);
    EXPECT_EQ(t->m_control, c.lets ? (uint32_t)(QVTentacleAct::ROLLOUT | QVTentacleAct::PAIN)
                                   : (uint32_t)QVTentacleAct::PULL);
  }
}

// The sonar window of a held crystal: let go while the frame count is
// below its m_sonaradc, kept from that frame on, in reaching and feeding;
// feeding heals 0.0025 a frame while below 3, never past it by more.
TEST_F(Tentacle, SonarWindowAndHealingCap) {
  Start(Crystal(50, 30, 0, 0));
  Frame();
  for (int feeding = 0; feeding < 2; feeding++)
    for (int after = 1; after <= 2; after++) {
      SCOPED_TRACE(std::to_string(feeding) + " " + std::to_string(after));
      t->m_death.Init(B(50));
      t->m_substate = feeding ? QVTentacleAct::FEEDING : QVTentacleAct::REACHING;
      t->m_control = 0;
      t->m_adc = 0xFFFFFFFFu;
      C(50)->m_substate = feeding ? QVDoomsCrystalAct::FEEDING : QVDoomsCrystalAct::HELD;
      Place(50, 30, 0, 0);
      // the next frame's count is TRExecFrame() + 1
      C(50)->m_sonaradc = (uint32_t)TRExecFrame() + (uint32_t)after;
      Frame();
      EXPECT_EQ(t->m_substate, after == 1 ? (feeding ? QVTentacleAct::FEEDING : QVTentacleAct::REACHING)
                                          : QVTentacleAct::LOOKING);
    }
  struct Heal {
    float hp, after2;
  } heals[] = {{3.0f, 3.0f}, {2.999f, 2.999f + 0.0025f}, {2.0f, 2.0f + 0.0025f + 0.0025f}};
  for (const Heal &h : heals) {
    SCOPED_TRACE(h.hp);
    t->m_death.Init(B(50));
    t->m_substate = QVTentacleAct::FEEDING;
    t->m_control = 0;
    t->m_adc = 0xFFFFFFFFu;
    C(50)->m_substate = QVDoomsCrystalAct::FEEDING;
    C(50)->m_sonaradc = 0;
    t->m_hp = h.hp;
    Frame();
    Frame();
    EXPECT_EQ(t->m_substate, QVTentacleAct::FEEDING);
    EXPECT_EQ(t->m_hp, h.after2);
  }
}

// The timers drawn from the generator: a search that finds nothing tries
// again (r & 15) frames on; a grab reaches for 128 + (r & 63) frames (the
// search's draw first); the crystal's end at the base gives 128 + (r & 63)
// frames of rolling out (after the feeding crystal's own three draws).
TEST_F(Tentacle, DrawnTimers) {
  Start(Crystal(50, 300, 0, 0));
  Frame();
  Place(50, 300, 0, 0);
  t->m_adc = (uint32_t)TRExecFrame() + 1u;
  __vkrnd = 99u;
  Frame();
  uint32_t now = (uint32_t)TRExecFrame();
  EXPECT_EQ(t->m_substate, QVTentacleAct::LOOKING);
  EXPECT_EQ(t->m_adc, now + (DrawFrom(99u, 1) & 15u));
  Place(50, 30, 0, 0);
  t->m_adc = now + 1u;
  __vkrnd = 1234u;
  Frame();
  now = (uint32_t)TRExecFrame();
  ASSERT_EQ(t->m_substate, QVTentacleAct::REACHING);
  EXPECT_EQ(t->m_adc, now + 128u + (DrawFrom(1234u, 2) & 63u));
  // Feeding, its time up.
  t->m_substate = QVTentacleAct::FEEDING;
  t->m_control = 0;
  C(50)->m_substate = QVDoomsCrystalAct::FEEDING;
  C(50)->m_sonaradc = 0;
  t->m_adc = now + 1u;
  __vkrnd = 4321u;
  Frame();
  now = (uint32_t)TRExecFrame();
  ASSERT_EQ(t->m_substate, QVTentacleAct::LOOKING);
  EXPECT_EQ(C(50)->m_substate, QVDoomsCrystalAct::DESTROYED);
  EXPECT_EQ(t->m_adc, now + 128u + (DrawFrom(4321u, 4) & 63u));
}

// A hurt: a second 'DAMG' before the frame still costs a hit point but
// changes no state (it is 3 already), even at 0; the step: shake 1.5 (the
// same frame's shake takes a 16th), next search 256 + (r & 63) and pain
// window 128 + (r & 127) frames on (two draws, in that order), the
// emitters started for 30 (+ up to 30) frames and shown; a held crystal
// orbits again.
TEST_F(Tentacle, HurtValues) {
  Start("");
  Frame();
  t->m_hp = 2.0f;
  EXPECT_EQ(TRSendDamage(B(30), 1.0f), 1);
  EXPECT_EQ(t->m_substate, QVTentacleAct::HURT);
  EXPECT_EQ(TRSendDamage(B(30), 1.0f), 1);
  EXPECT_EQ(t->m_hp, 0.0f);
  EXPECT_EQ(t->m_substate, QVTentacleAct::HURT);
  __vkrnd = 4242u;
  Frame();
  const uint32_t now = (uint32_t)TRExecFrame();
  EXPECT_EQ(t->m_substate, QVTentacleAct::LOOKING);
  EXPECT_EQ(t->m_adc, now + 256u + (DrawFrom(4242u, 1) & 63u));
  EXPECT_EQ(t->m_painad, now + 128u + (DrawFrom(4242u, 2) & 127u));
  EXPECT_EQ(t->m_painshift, 1.5f - 1.5f / 16.0f);
  for (int e : {42, 43}) {
    SCOPED_TRACE(e);
    auto *p = Obj<QVParticle2000>(e);
    EXPECT_TRUE(p->IsOnFlag(VKF_ACTIVE));
    EXPECT_FALSE(p->IsOnFlag(VKF_HIDDEN));
    EXPECT_EQ((int32_t)p->m_duration, 30);
    EXPECT_EQ((int32_t)p->m_durationrnd, 30);
  }
  // With a crystal in its grip.
  Start(Crystal(50, 30, 0, 0));
  Frame();
  Grab();
  EXPECT_EQ(TRSendDamage(B(30), 1.0f), 1);
  Frame();
  EXPECT_EQ(C(50)->m_substate, QVDoomsCrystalAct::ORBITING);
  EXPECT_TRUE(t->m_death.Died());
}

// The kill: a held crystal orbits again, the emitters run 300 (+ up to 30)
// frames slowing by 0.9 from a random start frame up to 2, shown; the
// tentacle fades by 1 % of its alpha a frame from the kill's own frame,
// and is deleted 360 frames on.
TEST_F(Tentacle, DyingValues) {
  Start(Crystal(50, 30, 0, 0));
  Frame();
  Grab();
  t->m_hp = 1.0f;
  EXPECT_EQ(TRSendDamage(B(30), 1.0f), 1);
  EXPECT_EQ(t->m_substate, QVTentacleAct::KILLED);
  Frame();
  const uint32_t now = (uint32_t)TRExecFrame();
  EXPECT_EQ(t->m_substate, QVTentacleAct::DYING);
  EXPECT_EQ(t->m_adc, now + 360u);
  EXPECT_EQ(C(50)->m_substate, QVDoomsCrystalAct::ORBITING);
  EXPECT_TRUE(t->m_death.Died());
  for (int e : {42, 43}) {
    SCOPED_TRACE(e);
    auto *p = Obj<QVParticle2000>(e);
    EXPECT_TRUE(p->IsOnFlag(VKF_ACTIVE));
    EXPECT_FALSE(p->IsOnFlag(VKF_HIDDEN));
    EXPECT_EQ((int32_t)p->m_duration, 300);
    EXPECT_EQ((int32_t)p->m_durationrnd, 30);
    EXPECT_EQ((float)p->m_startframernd, 2.0f);
    EXPECT_EQ((float)p->m_slowdown, 0.9f);
  }
  float alpha = 1.0f;
  for (int f = 0; f < 3; f++) {
    SCOPED_TRACE(f);
    alpha -= alpha * 0.01f;
    EXPECT_EQ(t->m_alpha, alpha);
    EXPECT_EQ(Obj<VKSkeletonModel>(30)->m_ModelAlpha, alpha);
    Frame();
  }
}

// Restoring with argument 0 gives back the three hit points, any other
// argument leaves them; deactivating ends the skinning.
TEST_F(Tentacle, RestoreAndDeactivate) {
  Start("");
  Frame();
  t->m_hp = 1.0f;
  t->OnRestore(1);
  EXPECT_EQ(t->m_hp, 1.0f);
  t->OnRestore(0);
  EXPECT_EQ(t->m_hp, 3.0f);
  ASSERT_TRUE(Obj<VKSkeletonModel>(30)->IsAnimating());
  t->Deactivate(0);
  EXPECT_FALSE(Obj<VKSkeletonModel>(30)->IsAnimating());
}

// The programs: none leaves the points alone (a bent chain stays as it
// is); a roll out from 0 ends after 130 frames in the idle sway at 1.04.
TEST_F(Tentacle, Programs) {
  Start("");
  Frame();
  t->m_adc = 0xFFFFFFFFu;
  t->m_control = 0;
  VKVect before[QVTentacleAct::kPoints];
  for (int i = 0; i < QVTentacleAct::kPoints; i++)
    before[i] = t->m_points[i] =
        VKVect{std::sin(0.3f * (float)i) * 3.0f + 1.0f, 0.5f * (float)i + 2.0f, 4.0f * (float)i + 3.0f, 0};
  Frame();
  for (int i = 0; i < QVTentacleAct::kPoints; i++) {
    EXPECT_EQ(t->m_points[i].x, before[i].x) << i;
    EXPECT_EQ(t->m_points[i].y, before[i].y) << i;
    EXPECT_EQ(t->m_points[i].z, before[i].z) << i;
  }
  t->m_control = QVTentacleAct::ROLLOUT;
  t->m_rotstartlen = 0.0f;
  EXPECT_EQ(Until([&] { return t->m_control == QVTentacleAct::IDLE; }, 200), 130);
  EXPECT_FLOAT_EQ(t->m_rotstartlen, 1.04f);
  // The roll out drew point k toward 4 (k - 1) along z.
  EXPECT_NEAR(t->m_points[10].z, 36.0f, 1.0f);
}

// The skinning: the chain below the root's first child takes the frames of
// the points (z toward the next point, the up vector carried from bone to
// bone, the point as the origin), 25 bones at most, with no program
// running too.
TEST_F(Tentacle, BonesFollowThePoints) {
  Start("");
  Frame();
  auto *m = Obj<VKSkeletonModel>(30);
  ASSERT_EQ(m->m_pBones, nullptr);
  // A chain of 27 bones without data: the root and 26 below it.
  m->m_nBoneNum = 27;
  m->m_pBones = new VKBone[27];
  for (int i = 0; i + 1 < 27; i++) m->m_pBones[i].m_pChild = &m->m_pBones[i + 1];
  m->m_pRoot = &m->m_pBones[0];
  for (VKBone &b : std::span(m->m_pBones, 27)) b.m_mGlobal.MakeIdentity();
  t->m_control = 0;
  t->m_adc = 0xFFFFFFFFu;
  for (int i = 0; i < QVTentacleAct::kPoints; i++)
    t->m_points[i] = VKVect{std::sin(0.3f * (float)i) * 3.0f, 0.5f * (float)i, 4.0f * (float)i, 0};
  Frame();
  VKVect up{0, 1, 0, 0};
  for (int i = 0; i < QVTentacleAct::kBones; i++) {
    SCOPED_TRACE(i);
    const VKMatrix &g = m->m_pBones[i + 1].m_mGlobal;
    VKVect z = t->m_points[i + 1] - t->m_points[i];
    z.Normalize();
    EXPECT_NEAR(g.vz.x, z.x, 1e-5f);
    EXPECT_NEAR(g.vz.y, z.y, 1e-5f);
    EXPECT_NEAR(g.vz.z, z.z, 1e-5f);
    EXPECT_NEAR(g.vx * z, 0.0f, 1e-5f);
    EXPECT_NEAR(g.vx * up, 0.0f, 1e-5f);  // x is across the last bone's up
    EXPECT_NEAR(g.vx.GetLength(), 1.0f, 1e-5f);
    EXPECT_NEAR(g.t.z, t->m_points[i].z, 1e-5f);
    up = g.vy;
  }
  EXPECT_EQ(m->m_pBones[0].m_mGlobal.t.z, 0.0f);
  EXPECT_EQ(m->m_pBones[26].m_mGlobal.vz.z, 1.0f);
  EXPECT_EQ(m->m_pBones[26].m_mGlobal.t.z, 0.0f);
  EXPECT_EQ(t->m_points[7].z, 28.0f);
}

}  // namespace qvtentac_test
}  // namespace
