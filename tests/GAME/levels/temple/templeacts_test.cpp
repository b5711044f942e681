// The temple level's stage acts: the lift's whole trip (called out, opened,
// boarded, closed, travelling with the player and its pilot, settling
// back), the lift that has no inside points, the harness dressing the real
// player, the mud bed colouring the real player's fins once and giving them
// back, and the temple scene from the three prisoners to the open door, with
// its hand-back when cut short.
#include "GAME/levels/temple/templeacts.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "GAME/core/creaturekit.h"
#include "GAME/core/gamemsg.h"
#include "GAME/core/gamestate.h"
#include "GAME/core/trutil.h"
#include "GAME/fx/qvlocalsfx.h"
#include "GAME/gametest.h"
#include "GAME/player/ctrl.h"
#include "GAME/player/player.h"
#include "GAME/playerworld.h"
#include "GAME/tracelines.h"
#include "VK/vkcamera.h"
#include "VK/vkgame.h"
#include "VK/vkmat.h"
#include "VK/vkmodel.h"
#include "VK/vkres.h"
#include "VK/vkskel.h"
#include "support/acts/dialogstandin.h"
#include "support/acts/standinplayer.h"
#include "support/testutil.h"

namespace {
namespace templeacts_test {

namespace {

std::string I(int v) { return std::to_string(v); }

// The game state 5 with its lines and its task manager 6 (14 tasks).
std::string State(const std::string &lines) {
  return "  child JQGameState 5\n    flags 0x12\n    prop JQGameState.m_firstdialact int 2\n" + lines +
         "    act XQTaskMan 6\n      flags 0x2\n      prop XQTaskMan.m_posbrick ints 5 5 5 5 5 5 5 5 5 5 5 5 5 5\n"
         "    end\n  end\n";
}

// The stand-in player 10/11 at x y z (messages traced with 4 words).
std::string Player(const std::string &at) {
  return "  child TRActor 10\n    flags 0x12\n    prop VKBrick.mtx at " + at +
         "\n    act VKTestStandIn 11\n      flags 0x2\n      prop VKTestPlayer.m_ArgWords int 4\n    end\n  end\n";
}

// The lift: parent 60, lift 61 (act 62), doors 63 and 64, inside points 65
// and 66 (when `points`), the pilot 70, the load brick 67 (off), the camera
// acts 69 (on) and 71 + 72 (off).
std::string Lift(bool points) {
  std::string s =
      "  child VKBrick 60\n    flags 0x12\n"
      "    child TRActor 61\n      flags 0x12\n      act JQLiftAct 62\n        flags 0x2\n"
      "        prop JQLiftAct.m_ajtol id 63\n        prop JQLiftAct.m_ajtor id 64\n";
  if (points) s += "        prop JQLiftAct.m_point1 id 65\n        prop JQLiftAct.m_point2 id 66\n";
  s += "        prop JQLiftAct.m_camact id 69\n        prop JQLiftAct.m_camactnew id 71\n"
       "        prop JQLiftAct.m_load id 67\n        prop JQLiftAct.m_pilot id 70\n      end\n"
       "      child VKBrick 63\n        flags 0x12\n        prop VKBrick.mtx at -2 0 0\n      end\n"
       "      child VKBrick 64\n        flags 0x12\n        prop VKBrick.mtx at 2 0 0\n      end\n"
       "      child VKBrick 65\n        flags 0x12\n        prop VKBrick.mtx at 0 0 -2\n      end\n"
       "      child VKBrick 66\n        flags 0x12\n        prop VKBrick.mtx at 0 0 2\n      end\n"
       "      child TRActor 70\n        flags 0x12\n      end\n"
       "    end\n  end\n"
       "  child VKBrick 67\n    flags 0x10\n  end\n"
       "  child VKBrick 68\n    flags 0x12\n    act VKTestWatch 69\n      flags 0x2\n    end\n  end\n"
       "  child VKBrick 73\n    flags 0x12\n    act VKTestWatch 71\n      flags 0\n    end\n"
       "    act VKTestWatch 72\n      flags 0\n    end\n  end\n";
  return s;
}

class TempleActs : public TraceLinesGame {
 protected:
  void Frames(int n) {
    for (int i = 0; i < n; i++) Frame();
  }
  JQLiftAct *L() { return Obj<JQLiftAct>(62); }
  int LiftSonar() { return TRSend(Obj<VKBrick>(61), TRMSG_SONR); }
  // Puts the stand-in player at a world point.
  void PutPlayer(const VKVect &p) {
    auto *pl = Obj<TRActor>(10);
    TRSetLocalPos(pl, p);
    pl->InvalidatePos(0);
    pl->m_Pos = p;
  }
};

// The three words of the last 'OFFS' the player got in the lines.
bool LastOffs(const std::string &lines, float &x, float &y, float &z) {
  const size_t at = lines.rfind("player message 'OFFS' args");
  if (at == std::string::npos) return false;
  x = y = z = 0;
  return std::sscanf(lines.c_str() + at, "player message 'OFFS' args %f %f %f", &x, &y, &z) >= 1;
}

}  // namespace

// Without the harness a sonar does nothing; with it the lift comes out 20
// units in 100 frames, a second sonar opens the doors in 45 frames (90
// degrees each), the player between the inside points starts the trip once
// (message 20 to the pilot, task 13, the control taken, the cameras
// switched); 285 frames later it travels 50 frames, each frame's world
// displacement going to the player as 'OFFS' and moving the pilot along;
// then its parent settles 20 units back in 50 frames and the load brick
// comes on.
TEST_F(TempleActs, TheLiftsWholeTrip) {
  Play(std::string(kWorld).substr(0, std::string(kWorld).size() - 4) + Player("0 0 50") + State("") + Lift(true) +
       "end\n");
  Frames(2);
  ASSERT_EQ(L()->m_state, JQLiftAct::START);
  EXPECT_EQ(LiftSonar(), 0);
  EXPECT_EQ(L()->m_state, JQLiftAct::START);
  EXPECT_EQ(TRSend(Obj<VKBrick>(61), TRMSG_CHRG), -1);
  gamestatep->m_hamon = 1;
  EXPECT_EQ(LiftSonar(), 0);
  EXPECT_EQ(L()->m_state, JQLiftAct::COMING);
  Frames(99);
  EXPECT_EQ(L()->m_state, JQLiftAct::COMING);
  Frame();
  EXPECT_EQ(L()->m_state, JQLiftAct::OUT);
  EXPECT_NEAR(Obj<VKBrick>(60)->mtx.m_Value.t.x, -20.0f, 1e-3f);
  Frames(5);
  EXPECT_EQ(L()->m_state, JQLiftAct::OUT);
  EXPECT_EQ(LiftSonar(), 0);
  EXPECT_EQ(L()->m_state, JQLiftAct::OPENING);
  Frames(45);
  EXPECT_EQ(L()->m_state, JQLiftAct::WAITING);
  const VKMatrix &left = Obj<VKBrick>(63)->mtx.m_Value, &right = Obj<VKBrick>(64)->mtx.m_Value;
  EXPECT_NEAR(left.vx.x, 0.0f, 1e-3f);
  EXPECT_NEAR(right.vx.x, 0.0f, 1e-3f);
  EXPECT_NEAR(left.vx.z, -right.vx.z, 1e-3f);
  Frames(3);
  EXPECT_EQ(L()->m_state, JQLiftAct::WAITING);
  Lines();
  trace.clear();
  PutPlayer(VKVect{-20, 0, 0, 0});
  Frame();
  EXPECT_EQ(L()->m_state, JQLiftAct::BOARDING);
  EXPECT_TRUE(Has("'20' to 70") || Has(" 20 to 70"));
  EXPECT_EQ(Count("task 13 done"), 1);
  for (const char *m : {"'STOP'", "'CTL0'", "'AIN0'", "17 "})
    EXPECT_EQ(Count(std::string("player message ") + m), 1) << m;
  EXPECT_FALSE(Obj<VKAct>(69)->IsOnFlag(VKF_ACTIVE));
  EXPECT_TRUE(Obj<VKAct>(71)->IsOnFlag(VKF_ACTIVE));
  EXPECT_TRUE(Obj<VKAct>(72)->IsOnFlag(VKF_ACTIVE));
  Frames(239);
  EXPECT_EQ(L()->m_state, JQLiftAct::BOARDING);
  Frame();
  EXPECT_EQ(L()->m_state, JQLiftAct::CLOSING);
  Frames(45);
  EXPECT_EQ(L()->m_state, JQLiftAct::TRAVEL);
  EXPECT_NEAR(left.vx.x, 1.0f, 1e-3f);
  auto *lift = Obj<TRActor>(61);
  auto *pilot = Obj<TRActor>(70);
  int travelled = 0;
  while (L()->m_state == JQLiftAct::TRAVEL && travelled < 60) {
    const VKVect before = TRWorldPos(lift), pilotBefore = pilot->m_Pos;
    Lines();
    trace.clear();
    Frame();
    travelled++;
    const VKVect d = TRWorldPos(lift) - before;
    float x, y, z;
    ASSERT_TRUE(LastOffs(Lines(), x, y, z)) << travelled;
    EXPECT_NEAR(x, d.x, 1e-3f);
    EXPECT_NEAR(y, d.y, 1e-3f);
    EXPECT_NEAR(z, d.z, 1e-3f);
    EXPECT_NEAR((pilot->m_Pos - pilotBefore - d).GetLength(), 0.0f, 1e-3f);
    // speeding up by 0.1 a frame to at most 3
    EXPECT_NEAR(d.GetLength(), std::min(0.1f * (float)travelled, 3.0f), 1e-3f) << travelled;
  }
  EXPECT_EQ(travelled, 50);
  EXPECT_EQ(L()->m_state, JQLiftAct::SETTLING);
  EXPECT_GT(TRWorldPos(lift).GetLength(), 20.0f);
  Frames(49);
  EXPECT_FALSE(Obj<VKBrick>(67)->IsOnFlag(VKF_ACTIVE));
  Frame();
  EXPECT_EQ(L()->m_state, JQLiftAct::OUT);
  EXPECT_NEAR(Obj<VKBrick>(60)->mtx.m_Value.t.x, 0.0f, 1e-3f);
  EXPECT_TRUE(Obj<VKBrick>(67)->IsOnFlag(VKF_ACTIVE));
  // The lines since the boarding frame report no second trip.
  EXPECT_EQ(Count("task 13 done"), 0);
}

// Boarding needs the player within the ellipse of the two inside points
// (sum of the distances 10 or less): on the long axis exactly 10 boards,
// 10.2 does not; across it 4.5 off boards, 4.7 does not.
TEST_F(TempleActs, TheLiftsBoardingEllipse) {
  struct Case {
    float x, z;
    bool boards;
  } cases[] = {{0, 5, true}, {0, 5.1f, false}, {0, -5, true}, {4.5f, 0, true}, {4.7f, 0, false}, {0, 0, true}};
  for (const Case &c : cases) {
    SCOPED_TRACE(std::to_string(c.x) + " " + std::to_string(c.z));
    PlayNext(std::string(kWorld).substr(0, std::string(kWorld).size() - 4) + Player("0 0 50") + State("") + Lift(true) +
         "end\n");
    Frames(2);
    gamestatep->m_hamon = 1;
    EXPECT_EQ(LiftSonar(), 0);
    Frames(100);
    ASSERT_EQ(L()->m_state, JQLiftAct::OUT);
    EXPECT_EQ(LiftSonar(), 0);
    Frames(45);
    ASSERT_EQ(L()->m_state, JQLiftAct::WAITING);
    PutPlayer(VKVect{-20 + c.x, 0, c.z, 0});
    Frame();
    EXPECT_EQ(L()->m_state, c.boards ? JQLiftAct::BOARDING : JQLiftAct::WAITING);
  }
}

// A lift without its inside points opens but never boards.
TEST_F(TempleActs, ALiftWithoutInsidePointsNeverBoards) {
  Play(std::string(kWorld).substr(0, std::string(kWorld).size() - 4) + Player("0 0 0") +
       State("    prop JQGameState.m_hamon int 1\n") + Lift(false) + "end\n");
  Frames(2);
  EXPECT_EQ(LiftSonar(), 0);
  Frames(100);
  EXPECT_EQ(LiftSonar(), 0);
  Frames(45);
  ASSERT_EQ(L()->m_state, JQLiftAct::WAITING);
  PutPlayer(VKVect{-20, 0, 0, 0});
  Frames(20);
  EXPECT_EQ(L()->m_state, JQLiftAct::WAITING);
  EXPECT_FALSE(Has("task 13 done"));
}

// --- the real player ----------------------------------------------------------------------

namespace {

// The player's model carries a sensor of group 16; a pick-up at the player
// attacks it.
const char kTouchSensor[] =
    "      prim VKPrimSphere\n        prop VKPrim.m_SensorGroup int 16\n        prop VKPrimSphere.r real 1\n"
    "      end\n"
    "      child VKBrick 53\n        flags 0x12\n      end\n";

std::string Toucher(int id, const std::string &act) {
  return "  child TRActor " + I(id) + "\n    flags 0x12\n" + act +
         "    prim VKPrimSphere\n      prop VKPrim.m_AttackGroup int 16\n      prop VKPrimSphere.r real 1\n"
         "    end\n  end\n";
}

const char kDialog[] =
    "  child VKBrick 7\n    flags 0x12\n    act TRTestDialog 8\n      flags 0x2\n"
    "      prop TRTestDialog.m_Actors int 24\n      prop TRTestDialog.m_Frames int 60\n    end\n  end\n";

class TempleRealPlayer : public TempleActs {
 protected:
  void Start(const std::string &more) {
    Play(PlayerWorld("", kTouchSensor, State("") + std::string(kDialog) + more));
    Frame();
    ASSERT_EQ(trZuvo, Obj<VKBrick>(50));
  }
};

}  // namespace

// Touching the harness: task 12, "m_hamon", the harness model in the old
// model's place with its children, the old model and the pick-up deleted,
// the pick-up's template no longer resident or automatic.
TEST_F(TempleRealPlayer, TheHarnessDressesThePlayer) {
  const std::string harness =
      "  child VKSkeletonModel 80\n    flags 0x10\n"
      "    prop VKModel.m_3dModelID resource GMDL \"dolphin\" \"\"\n"
      "    prop VKSkeletonModel.m_idSkel resource SKEL \"dolphin\" \"\"\n  end\n";
  Start(harness + Toucher(40, "    act JQHamAct 41\n      flags 0x2\n      prop JQHamAct.m_zuvoham id 80\n    end\n"));
  Frames(2);
  EXPECT_EQ(Obj<VKBrick>(50)->GetFirstChild(), Obj<VKBrick>(80));
  EXPECT_TRUE(Obj<VKBrick>(80)->IsOnFlag(VKF_ACTIVE));
  EXPECT_EQ(Obj<VKBrick>(53)->GetParent(), Obj<VKBrick>(80));
  EXPECT_EQ(Obj<VKBrick>(52), nullptr);
  EXPECT_EQ(Obj<VKBrick>(40), nullptr);
  EXPECT_EQ(gamestatep->m_hamon, 1);
  EXPECT_TRUE(Has("task 12 done"));
  EXPECT_TRUE(Has("JQHamAct 41 dresses the player in 80"));
  VKBrickProps *t = TRBrickTemplateOf(40);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ((int32_t)t->m_nFlags & 0x50, 0);
  Frames(5);
  EXPECT_EQ(Count("task 12 done"), 1);
}

// The mud bed: the touch turns the fins red once (tasks 4 and 2, dialogue
// first + 12, "m_finred"), the cloud follows the player while it touches
// and stops when it leaves; the fins get their material back when the bed
// is switched off.
TEST_F(TempleRealPlayer, TheMudBedColoursTheFinsOnce) {
  const std::string mud =
      Toucher(40, "    act JQIszapAct 41\n      flags 0\n      prop JQIszapAct.m_emitter id 90\n    end\n") +
      "  child VKBrick 90\n    flags 0x12\n    prop VKBrick.mtx at 0 -7 0\n"
      "    act VKTestWatch 91\n      flags 0\n    end\n  end\n";
  Start("  child VKBrick 95\n    flags 0x12\n  end\n" + mud);
  // The player's fin material and the red one, by the names the bed looks for.
  const int32_t fin = vkCache->FindEntry(VKCLASS_GMAT, "dolphin", "");
  ASSERT_GT(fin, 0);
  vkCache->GetRes(fin)->SetName("Zuvo.gdm");
  vkCache->GetRes(fin)->SetSubName("ZUVOsum");
  auto *red = new VKMaterial;
  red->SetSubName("ZuvoTex_Redszarny.TGA");
  const int32_t redId = vkCache->AddEntry(red);
  auto *bed = Obj<JQIszapAct>(41);
  bed->Activate(1);
  EXPECT_EQ(bed->m_tidbal1, fin);
  EXPECT_EQ(bed->m_tidpiros1, redId);
  VKMesh *mesh = Obj<VKModel>(52)->GetMesh();
  Frames(3);
  EXPECT_EQ(mesh->m_idMats[0].GetID(), redId);
  EXPECT_EQ(gamestatep->m_finred, 1);
  EXPECT_TRUE(Obj<VKAct>(91)->IsOnFlag(VKF_ACTIVE));
  const VKVect p = TRLocalPos(trZuvo);
  EXPECT_FLOAT_EQ(Obj<VKBrick>(90)->mtx.m_Value.t.x, p.x);
  EXPECT_FLOAT_EQ(Obj<VKBrick>(90)->mtx.m_Value.t.y, -7.0f);
  Frames(2);
  EXPECT_TRUE(Has("talk actor 14 dialogue"));
  EXPECT_EQ(Count("task 4 done"), 1);
  EXPECT_EQ(Count("task 2 done"), 1);
  // Away from the bed the cloud stops; back on it nothing is reported again.
  TRSetLocalPos(Obj<VKBrick>(40), VKVect{0, 100, 0, 0});
  Obj<VKBrick>(40)->InvalidatePos(0);
  Frames(2);
  EXPECT_FALSE(Obj<VKAct>(91)->IsOnFlag(VKF_ACTIVE));
  TRSetLocalPos(Obj<VKBrick>(40), TRLocalPos(trZuvo));
  Obj<VKBrick>(40)->InvalidatePos(0);
  Frames(2);
  EXPECT_TRUE(Obj<VKAct>(91)->IsOnFlag(VKF_ACTIVE));
  EXPECT_EQ(Count("task 4 done"), 1);
  bed->Deactivate(1);
  EXPECT_EQ(mesh->m_idMats[0].GetID(), fin);
}

// --- the temple scene ---------------------------------------------------------------------

namespace {

std::string Scene(const std::string &state) {
  std::string s = "soundbank tb\n  sound blip synth ping seconds 0.05\nend\n";
  for (int k = 0; k < 4; k++) s += "sfx s" + I(k) + " tb blip\n";
  s += "world VKWorld 1\n  flags 0x12\n"
       "  child VKCamera 2\n    flags 0x32\n  end\n"
       "  child VKCamera 30\n    flags 0x12\n    prop VKCamera.m_nRatio int 0\n  end\n"
       "  child VKBrick 70\n    flags 0x12\n    act QVLocalSfx 71\n      flags 0x2\n"
       "      prop QVLocalSfx.m_sfx resources";
  for (int k = 0; k < 4; k++) s += " GSFX \"s" + I(k) + "\" \"\"";
  s += "\n    end\n  end\n" + Player("0 0 0") + State(state) +
       "  child VKBrick 40\n    flags 0x12\n    act JQStageTempleAct 41\n      flags 0x2\n"
       "      prop JQStageTempleAct.m_cam id 30\n    end\n"
       "    act VKTestWatch 42\n      flags 0\n    end\n    act VKTestWatch 43\n      flags 0\n    end\n"
       "    act VKTestWatch 44\n      flags 0\n    end\n  end\nend\n";
  return s;
}

const char kAllThree[] =
    "    prop JQGameState.m_tempresig int 1\n    prop JQGameState.m_tempfanatic int 1\n"
    "    prop JQGameState.m_tempboss int 1\n";

}  // namespace

// The scene waits for the three prisoners; then the camera mark, the
// player stopped and the next act on; three singers start the temple sound
// (user id 3); with the door open it stops the sound after 150 frames and
// after 210 hands the control back, the camera off and the act two places
// after it (43) on.
TEST_F(TempleActs, TheTempleScene) {
  VoiceNameLog voices;
  VKSoundSystem *saved = vkSoundSystem;
  vkSoundSystem = &voices;
  Play(Scene(""));
  Frames(3);
  auto *a = Obj<JQStageTempleAct>(41);
  EXPECT_EQ(a->m_state, 0);
  gamestatep->m_tempresig = 1;
  gamestatep->m_tempfanatic = 1;
  gamestatep->m_tempboss = 1;
  Frame();
  EXPECT_EQ(a->m_state, 1);
  EXPECT_EQ(Obj<VKCamera>(30)->m_nRatio, 1);
  EXPECT_TRUE(Obj<VKAct>(42)->IsOnFlag(VKF_ACTIVE));
  EXPECT_FALSE(Obj<VKAct>(43)->IsOnFlag(VKF_ACTIVE));
  for (const char *m : {"'STOP'", "'CTL0'", "'AIN0'", "17 "})
    EXPECT_EQ(Count(std::string("player message ") + m), 1) << m;
  gamestatep->m_singdolph = 2;
  Frames(3);
  EXPECT_EQ(a->m_state, 1);
  gamestatep->m_singdolph = 3;
  Frame();
  EXPECT_EQ(a->m_state, 2);
  ASSERT_NE(QVLocalSfx::QVSfx, nullptr);
  EXPECT_NE(QVLocalSfx::QVSfx->SearchUserID(JQStageTempleAct::kVoice), nullptr);
  ASSERT_EQ(voices.log.size(), 1u);
  EXPECT_EQ(voices.log[0], "play s3 loop 1");
  Frames(20);
  EXPECT_EQ(a->m_count, 0);
  gamestatep->m_tempdoor = 1;
  Frames(150);
  EXPECT_EQ(a->m_count, 150);
  QVLocalSfx::Voice *v = QVLocalSfx::QVSfx->SearchUserID(JQStageTempleAct::kVoice);
  ASSERT_NE(v, nullptr);
  EXPECT_NE(v->phase, 2);
  // The stop in the next frame starts the fade-out, which the manager runs
  // from its next frame on.
  Frames(2);
  v = QVLocalSfx::QVSfx->SearchUserID(JQStageTempleAct::kVoice);
  EXPECT_TRUE(v == nullptr || v->phase == 2);
  Frames(57);
  EXPECT_EQ(a->m_state, 2);
  EXPECT_EQ(Count("player message 'CTL1'"), 0);
  Frame();
  EXPECT_EQ(a->m_state, 3);
  EXPECT_EQ(Obj<VKCamera>(30)->m_nRatio, 0);
  EXPECT_EQ(Count("player message 'CTL1'"), 1);
  EXPECT_EQ(Count("player message 'AIN1'"), 1);
  EXPECT_TRUE(Obj<VKAct>(43)->IsOnFlag(VKF_ACTIVE));
  EXPECT_FALSE(Obj<VKAct>(44)->IsOnFlag(VKF_ACTIVE));
  vkGame.Stop();
  vkSoundSystem = saved;
}

// Switched off before it gave the control back, the scene gives it back
// then; once given back, nothing more.
TEST_F(TempleActs, TheTempleSceneCutShortHandsTheControlBack) {
  Play(Scene(kAllThree));
  Frames(2);
  auto *a = Obj<JQStageTempleAct>(41);
  ASSERT_EQ(a->m_state, 1);
  a->Deactivate(1);
  EXPECT_EQ(Count("player message 'CTL1'"), 1);
  EXPECT_EQ(Count("player message 'AIN1'"), 1);
  EXPECT_EQ(Obj<VKCamera>(30)->m_nRatio, 0);
  a->Activate(1);
  EXPECT_EQ(a->m_state, 0);
  a->Deactivate(1);
  EXPECT_EQ(Count("player message 'CTL1'"), 1);
}

}  // namespace templeacts_test
}  // namespace
