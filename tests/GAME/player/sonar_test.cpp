// The player's sonar in a level: the firing step (re-fire time, double
// press, hold), the cone act with its pulse template and the pulse that
// flies 24 frames, fades 6 and tells the bricks it meets with 'SONR'.
#include "GAME/player/sonar.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "GAME/core/gamemsg.h"
#include "GAME/player/ctrl.h"
#include "GAME/core/dclasses.h"
#include "GAME/gametest.h"
#include "GAME/fx/qvglow.h"
#include "GAME/maps/radarmap.h"
#include "VK/vkgame.h"
#include "VK/vkhandle.h"
#include "VK/vkinput.h"
#include "VK/vkprim.h"
#include "VK/vkskel.h"
#include "platform/ee/trace.h"
#include "support/acts/sonaracts.h"
#include "support/sonarplayer.h"

namespace {
namespace sonar_test {

namespace {

// A sensor brick with a target act: brick `id`, act id + 1.
std::string Target(int id, int group) {
  return "  child VKBrick " + std::to_string(id) + "\n    flags 0x812\n    prop VKBrick.mtx at 0 -50 0\n" +
         "    act TRTestSonarTarget " + std::to_string(id + 1) + "\n      flags 0x2\n    end\n" +
         "    prim VKPrimSphere\n      prop VKPrim.m_SensorGroup int " + std::to_string(group) +
         "\n      prop VKPrimSphere.r real 1\n    end\n  end\n";
}

// The player (brick 50, act 51, skeleton 52) with the tuning brick 70,
// whose cone list is `cones`; the cone brick 80 under the skeleton carries
// the cone act 81 and the pulse template 82 with its act 83 (its
// sphere's attack groups 0x21: the targets and the scenery); `more` follows in the world.
std::string SonarWorld(const std::string &cones = "81", const std::string &more = "",
                       const std::string &pulseKids = "") {
  return "texture skin dolphin size 16 8\nmaterial dolphin texture skin\nmesh dolphin dolphin material dolphin\n"
         "skeleton dolphin dolphin\n"
         "world VKWorld 1\n  flags 0x12\n"
         "  child VKCamera 2\n    flags 0x32\n    prop VKBrick.mtx at 0 0 -6\n  end\n" +
         SonarPlayerSource(cones,
                           "          prim VKPrimSphere\n            prop VKPrim.m_AttackGroup int 0x21\n"
                           "            prop VKPrim.m_Handler id 83\n            prop VKPrimSphere.r real 0.5\n"
                           "          end\n" +
                               pulseKids) +
         more + "end\n";
}

class Sonar : public Game {
 protected:
  DolphCtrl *act = nullptr;
  HeldButton *sonar = nullptr;
  void Start(const std::string &world) {
    sonar = new HeldButton;
    vkGame.GetInputSystem()->AddDevice(sonar);
    Play(world);
    // Thirty frames a second whatever the host's speed.
    vkGame.SetFlag(VKGAME_FIXEDSTEP);
    In()->AssignDD(sonar, 0, DC_SONAR);
    Frame();
    act = Obj<DolphCtrl>(51);
    ASSERT_NE(act, nullptr);
    ASSERT_EQ(act->m_bActivated, 1);
    radarmapison = 0;
  }
  uint32_t Now() const { return (uint32_t)vkGame.GetExecFrames(); }
  // One frame with the button held or not (the interaction step runs the
  // sonar step after the move).
  void Step(bool held) {
    vkActFrameRate = 30.0f;
    sonar->held = held ? 1 : 0;
    Frame();
  }
  // The pulses under the world root.
  std::vector<VKBrick *> Pulses() {
    std::vector<VKBrick *> out;
    for (VKBrick *b = vkGame.GetRoot()->GetFirstChild(); b; b = b->GetNext())
      if (b->GetFirstAct() && b->GetFirstAct()->IsDerivedFrom(QVSonarActFactoryInstance.m_nType)) out.push_back(b);
    return out;
  }
  // Where the pulse starts: bone 2 of the skeleton in the world, and its z axis.
  VKMatrix Muzzle() {
    auto *skel = Obj<VKSkeletonModel>(52);
    VKMatrix m;
    m.Multiply(skel->GetBone(2)->m_mGlobal, skel->GetAbsMatrix());
    return m;
  }
  // Puts a brick on the pulse's path, d units ahead.
  void Ahead(int id, float d) {
    VKMatrix m = Muzzle();
    VKBrick *b = Obj<VKBrick>(id);
    ASSERT_NE(b, nullptr);
    b->mtx.m_Value.t = VKVect{m.t.x + m.vz.x * d, m.t.y + m.vz.y * d, m.t.z + m.vz.z * d, 1};
    b->InvalidatePos(0);
  }
  void TearDown() override {
    vkGame.ClrFlag(VKGAME_FIXEDSTEP);
    vkActFrameRate = 30.0f;
    radarmapison = 0;
    Game::TearDown();
  }
};

}  // namespace

// A press fires one pulse from bone 2 that steps 2.4 along its own z each
// frame; the target ahead gets one 'SONR' (power 2, type 0, the player as
// shooter, itself as target, the pulse's matrix); the pulse fades after 24
// frames and is gone 30 frames after the shot.
TEST_F(Sonar, OnePulseHitsTheTargetAheadOnce) {
  Start(SonarWorld("81", Target(90, 0x20)));
  Ahead(90, 12);
  Step(true);
  const uint32_t shot = Now();
  EXPECT_EQ(act->m_SonarHold, 1);
  EXPECT_EQ(act->m_SonarAD, shot + 30);
  EXPECT_EQ(act->m_SonarDoubleClickAD, shot + 15);
  std::vector<VKBrick *> pulses = Pulses();
  ASSERT_EQ(pulses.size(), 1u);
  const int32_t id = pulses[0]->GetID();
  auto *cone = Obj<QVSonarConeAct>(81);
  EXPECT_EQ(cone->m_coneactive, 1);
  EXPECT_FALSE(Obj<VKBrick>(80)->IsOnFlag(VKF_HIDDEN));

  // The pulse leaves the muzzle in the frame of the shot and takes its
  // first step in the same frame's walk.
  VKMatrix start = Muzzle();
  VKVect last = pulses[0]->GetAbsMatrix().t;
  EXPECT_NEAR((last - start.t).GetLength(), 2.4f, 1e-4);
  auto *target = Obj<TRTestSonarTarget>(91);
  for (int f = 1; f <= 30; f++) {
    Step(false);
    VKBase *o = VKBase::GetObj(id);
    ASSERT_NE(o, nullptr) << f;
    auto *p = static_cast<VKBrick *>(o);
    VKVect now = p->GetAbsMatrix().t;
    EXPECT_NEAR((now - last).GetLength(), 2.4f, 1e-4) << f;
    EXPECT_NEAR((now - last) * start.vz, 2.4f, 1e-4) << f;
    last = now;
    auto *pulse = static_cast<QVSonarAct *>(p->GetFirstAct());
    EXPECT_EQ(pulse->m_state, f < 24 ? 0 : 1) << f;
    EXPECT_EQ(p->IsOnFlag(VKF_DELETE), f == 30) << f;
  }
  Step(false);
  EXPECT_EQ(VKBase::GetObj(id), nullptr);
  EXPECT_EQ(target->m_nSonar, 1);
  EXPECT_FLOAT_EQ(target->m_Last[0], 2.0f);
  EXPECT_EQ(VKArgGetInt(target->m_Last[1]), 0);
  EXPECT_EQ(VKArgGetObj(target->m_Last[2]), Obj<VKBase>(50));
  EXPECT_EQ(VKArgGetObj(target->m_Last[3]), Obj<VKBase>(90));
  EXPECT_NEAR(target->m_Last[6], start.vx.z, 1e-5);  // a row of the pulse's matrix
  // The cone went away 32 frames after the shot.
  Step(false);
  EXPECT_EQ(cone->m_coneactive, 0);
  EXPECT_TRUE(Obj<VKBrick>(80)->IsOnFlag(VKF_HIDDEN));
}

// A game model ahead: the pulse's 'SONR' fires the model's sonar act once,
// and the shot costs the player 2 units of air on top of the frame's drain.
TEST_F(Sonar, PulseFiresTheModelsSonarActOnce) {
  Start(SonarWorld("81",
                   "  child VKBrick 95\n    flags 0x12\n    act TRTestMark 96\n    end\n  end\n"
                   "  child TRModel 90\n    flags 0x812\n    prop VKBrick.mtx at 0 -50 0\n"
                   "    prop TRModel.m_OnSonarHit id 96\n"
                   "    prim VKPrimSphere\n      prop VKPrim.m_SensorGroup int 0x20\n"
                   "      prop VKPrimSphere.r real 1\n    end\n  end\n"));
  ASSERT_TRUE(act->m_flags & DF_AIRUSE);
  Ahead(90, 12);
  act->m_Air = 80;
  Step(false);
  const float drain = 80 - act->m_Air;
  const float before = act->m_Air;
  plat::trace_capture(true);
  plat::trace_take();
  Step(true);
  EXPECT_NEAR(before - act->m_Air, drain + 2.0f, 1e-4);
  for (int f = 0; f < 31; f++) Step(false);
  EXPECT_TRUE(Pulses().empty());
  const std::string t = plat::trace_take();
  plat::trace_capture(false);
  size_t n = 0;
  for (size_t at = t.find("game: mark 96 "); at != std::string::npos; at = t.find("game: mark 96 ", at + 1)) n++;
  EXPECT_EQ(n, 1u) << t;
}

// A model carried with the escape set: the shot lets it go under the world
// root, where it stays, sent half a unit across the camera's line of sight.
TEST_F(Sonar, ShotLetsTheCarriedModelEscape) {
  Start(SonarWorld("81", "  child TRModel 90\n    flags 0x12\n  end\n"));
  auto *m = Obj<TRModel>(90);
  float w[2];
  VKArgSetObj(w[0], m);
  VKArgSetInt(w[1], 100);
  ASSERT_EQ(Obj<VKBrick>(50)->Message(TRMSG_CARRY, w), 0);
  Step(false);
  ASSERT_EQ(act->GetInMouth(), m);
  act->m_EscapeOnSonar = 1;
  Step(true);
  EXPECT_EQ(act->m_EscapeOnSonar, 0);
  EXPECT_EQ(m->GetParent(), vkGame.GetRoot());
  // The frame step of the shot frame already sent it off.
  EXPECT_EQ(act->m_inMouthFlg, 0);
  EXPECT_EQ(act->m_inMouthCounter, 1);
  const VKVect d = act->m_inMouthDir;
  EXPECT_NEAR(std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z), 0.5f, 1e-5);
  const VKVect sent = m->GetAbsMatrix().t;
  Step(false);
  EXPECT_EQ(act->GetInMouth(), nullptr);
  EXPECT_EQ(act->m_inMouthCounter, 0);
  EXPECT_EQ(Obj<TRModel>(90), m);
  EXPECT_FALSE(m->IsOnFlag(VKF_DELETE));
  EXPECT_EQ(m->GetParent(), vkGame.GetRoot());
  EXPECT_EQ((m->GetAbsMatrix().t - sent).GetLength(), 0.0f);
}

// A press 10 frames after the shot is a double press (no pulse); one 20
// frames after it waits for the re-fire frame, 30 frames after the shot
// (holding from the first press postpones the next shot).
TEST_F(Sonar, DoublePressAndReFireTime) {
  Start(SonarWorld());
  Step(true);
  const uint32_t shot = Now();
  ASSERT_EQ(Pulses().size(), 1u);
  for (int f = 1; f < 10; f++) Step(false);
  Step(true);
  EXPECT_EQ(Now(), shot + 10);
  EXPECT_EQ(act->m_SonarDoubleClick, 1);
  EXPECT_EQ(act->m_SonarHold, 1);
  EXPECT_EQ(act->m_SonarAD, shot + 40);
  EXPECT_EQ(Pulses().size(), 1u);
  Step(false);
  EXPECT_EQ(act->m_SonarDoubleClick, 0);

  TearDown();
  SetUp();
  Start(SonarWorld());
  Step(true);
  const uint32_t first = Now();
  for (int f = 1; f < 20; f++) Step(false);
  int fired = -1;
  for (int f = 20; f <= 32 && fired < 0; f++) {
    Step(true);
    if (Pulses().size() == 2) fired = f;
  }
  EXPECT_EQ(fired, 30);
  EXPECT_EQ(act->m_SonarAD, first + 60);
}

// Holding from a shot opens the radar map once, 30 frames after the shot.
TEST_F(Sonar, HoldingOpensTheRadarMapOnce) {
  Start(SonarWorld());
  Step(true);
  const uint32_t shot = Now();
  int opened = -1;
  for (int f = 1; f <= 40; f++) {
    Step(true);
    if (radarmapison && opened < 0) {
      opened = (int)(Now() - shot);
      radarmapison = 0;
    }
  }
  EXPECT_EQ(opened, 30);
  EXPECT_EQ(radarmapison, 0);
  EXPECT_EQ(act->m_SonarAD, Now() + 30);  // holding keeps postponing the next shot
}

// A cone list without an entry for the sonar type, or an entry that is no
// cone act: the press fires nothing and changes nothing.
TEST_F(Sonar, NoConeActNothingFires) {
  for (const char *cones : {"81", "70"}) {
    TearDown();
    SetUp();
    Start(SonarWorld(cones));
    if (std::string(cones) == "81") act->m_SonarType = 1;  // beyond the list
    const uint32_t ad = act->m_SonarAD;
    Step(true);
    EXPECT_EQ(Pulses().size(), 0u) << cones;
    EXPECT_EQ(act->m_SonarHold, 0) << cones;
    EXPECT_EQ(act->m_SonarAD, ad) << cones;
  }
}

// A pulse flies on through targets whose sensor group has both 0x20 and
// 0x40 and stops at the first that lacks one: three bricks in a row, the
// last is not told.
TEST_F(Sonar, PulseStopsAtTheFirstPlainTarget) {
  Start(SonarWorld("81", Target(90, 0x60) + Target(92, 0x20) + Target(94, 0x20)));
  Ahead(90, 8);
  Ahead(92, 20);
  Ahead(94, 32);
  Step(true);
  for (int f = 0; f < 30; f++) Step(false);
  EXPECT_EQ(Obj<TRTestSonarTarget>(91)->m_nSonar, 1);
  EXPECT_EQ(Obj<TRTestSonarTarget>(93)->m_nSonar, 1);
  EXPECT_EQ(Obj<TRTestSonarTarget>(95)->m_nSonar, 0);
}

// Solid scenery (a sensor without 0x20 and 0x40 in the pulse's way) takes
// the pulse's attack group away: the target behind it is not told.
TEST_F(Sonar, SceneryStopsThePulse) {
  const std::string wall =
      "  child VKBrick 96\n    flags 0x12\n    prop VKBrick.mtx at 0 -50 0\n"
      "    prim VKPrimSphere\n      prop VKPrim.m_SensorGroup int 1\n      prop VKPrimSphere.r real 2\n    end\n"
      "  end\n";
  Start(SonarWorld("81", wall + Target(90, 0x20)));
  Ahead(96, 8);
  Ahead(90, 20);
  Step(true);
  for (int f = 0; f < 30; f++) Step(false);
  EXPECT_EQ(Obj<TRTestSonarTarget>(91)->m_nSonar, 0);
}

// Types 3 and 4 show no cone and make a pulse that does not move and is
// deleted after its first step.
TEST_F(Sonar, ShotWithoutPulseTypes) {
  Start(SonarWorld());
  auto *cone = Obj<QVSonarConeAct>(81);
  EXPECT_EQ(cone->Shot(Obj<VKSkeletonModel>(52), 2, 3, 2.0f), 1);
  EXPECT_EQ(cone->m_coneactive, 0);
  EXPECT_EQ(cone->m_hold, 1);
  EXPECT_EQ(cone->m_holdad, Now() + 1);
  EXPECT_TRUE(Pulses().empty());
}

// The searching sonar (type 2): held after a double press, the cone picks
// the nearest brick with a sensor of group 0x20 ahead of it and sends it
// message 25 in every held frame; the one picked before keeps winning.
TEST_F(Sonar, SearchingSonarPicksTheNearestAhead) {
  Start(SonarWorld("81 81 81", Target(90, 0x20) + Target(92, 0x20) + Target(94, 0x20)));
  act->m_SonarType = 2;
  Ahead(90, 14);
  Ahead(92, 24);
  Obj<VKBrick>(94)->mtx.m_Value.t = Muzzle().t + Muzzle().vx * 10;  // beside, not ahead
  Obj<VKBrick>(94)->InvalidatePos(0);
  Step(true);
  ASSERT_EQ(Obj<QVSonarConeAct>(81)->m_coneactive, 1);
  for (int f = 0; f < 4; f++) Step(false);
  Step(true);
  EXPECT_EQ(act->m_SonarDoubleClick, 1);
  Step(true);
  Step(true);
  EXPECT_EQ(Obj<TRTestSonarTarget>(91)->m_nMsg25, 2);
  EXPECT_EQ(Obj<TRTestSonarTarget>(93)->m_nMsg25, 0);
  EXPECT_EQ(Obj<TRTestSonarTarget>(95)->m_nMsg25, 0);
  EXPECT_EQ(VKHandleGet(Obj<QVSonarConeAct>(81)->m_prenearest), Obj<VKBase>(90));
}

// A power-sonar hit (type 1) bursts three flares where the pulse's flare
// is, sends 'SONR' with type 1 and lets the pulse fly on.
TEST_F(Sonar, PowerSonarFlares) {
  const std::string flare =
      "          child VKModel 84\n            flags 0x2\n"
      "            child QVFlare 85\n              flags 0x2\n            end\n          end\n";
  Start(SonarWorld("81 81", Target(90, 0x20), flare));
  act->m_SonarType = 1;
  Ahead(90, 12);
  Step(true);
  ASSERT_EQ(Pulses().size(), 1u);
  VKBrick *pulse = Pulses()[0];
  auto *target = Obj<TRTestSonarTarget>(91);
  for (int f = 0; f < 15 && target->m_nSonar == 0; f++) Step(false);
  ASSERT_EQ(target->m_nSonar, 1);
  EXPECT_EQ(VKArgGetInt(target->m_Last[1]), 1);
  int flares = 0;
  for (VKBrick *b = vkGame.GetRoot()->GetFirstChild(); b; b = b->GetNext())
    if (b->IsDerivedFrom(QVFlare::Factory()->m_nType)) flares++;
  EXPECT_EQ(flares, 3);
  EXPECT_TRUE(pulse->IsOnFlag(VKF_AUTOCOLLI));
}

}  // namespace sonar_test
}  // namespace
