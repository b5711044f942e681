// The player's control act in a level: its tuning record and registry, the
// activation (tuning brick, idle seeds, the physics template), which act is
// the player act beside an automatic dolphin, the
// animation driver's queue, blends and cross-fades, and the swimming
// operations; the small table of effect bricks.
#include "GAME/player/ctrl.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "GAME/gametest.h"
#include "GAME/playerworld.h"
#include "GAME/player/player.h"
#include "GAME/core/creaturekit.h"
#include "GAME/core/gamemsg.h"
#include "GAME/core/trutil.h"
#include "VK/vkgame.h"
#include "VK/vkmodel.h"
#include "VK/vkprim.h"
#include "VK/vkprop.h"
#include "VK/vkskel.h"

namespace {
namespace ctrl_test {

// The tuning record: every property with its kind and default, in the
// order of registration. Angles are radians, ids 0, the id list empty (0).
namespace {
enum TuningKind { kIntList, kInt, kReal, kAngle, kID, kIDList };
struct Tuning {
  const char *name;
  TuningKind kind;
  double value;
};
const Tuning kTuning[] = {
      {"m_bSS", kIntList, 0},
      {"m_pups", kIntList, 0},
      {"m_bAutoCtrl", kIntList, 0},
      {"m_bCollEnv", kIntList, 1},
      {"m_rGravity", kReal, 0.03},
      {"m_aSideSpeedBase", kAngle, 0.0523599},
      {"m_aSideSpeedRel", kAngle, 0.0174533},
      {"m_rSideBend", kReal, 1},
      {"m_aVertSpeedBase", kAngle, 0.0523599},
      {"m_aVertSpeedRel", kAngle, 0.0174533},
      {"m_rVertBend", kReal, 1},
      {"m_aRollSpeedBase", kAngle, 0.0523599},
      {"m_aRollSpeedRel", kAngle, 0},
      {"m_rRollBend", kReal, 1},
      {"m_rTurnFall", kReal, 0.4},
      {"m_aTurn180Fall", kAngle, 0.261799},
      {"m_rsrr", kReal, 1},
      {"m_asra", kAngle, 0.174533},
      {"m_rsrg", kReal, 0.1},
      {"m_rBackSpeed", kReal, 0.15},
      {"m_rBrakeSlowdown", kReal, 0.2},
      {"m_rS1min", kReal, 0.5},
      {"m_rS1max", kReal, 4},
      {"m_rS1aa", kReal, 0.2},
      {"m_rS1ar", kReal, 0.0055},
      {"m_idsSwim", kID, 0},
      {"m_rWaterDrag", kReal, 0.03},
      {"m_rOverridedJumpSideBend", kReal, 1.4},
      {"m_rOverridedJumpVertBend", kReal, 2},
      {"m_rOverridedJumpRollBend", kReal, 2},
      {"m_aOverridedJumpSideSpeed", kAngle, 0.0698132},
      {"m_aOverridedJumpVertSpeed", kAngle, 0.0523599},
      {"m_aOverridedJumpRollSpeed", kAngle, 0.0698132},
      {"m_aOverridedJumpCorrSpeed", kAngle, 0.0872665},
      {"m_rOverridedJumpDisRatio", kReal, 0},
      {"m_rOverridedJumpSlowRatio", kReal, 1},
      {"m_rOverridedJumpFastRatio", kReal, 1.75},
      {"m_rOverridedJumpAutoRatio", kReal, 1.5},
      {"m_rOverridedTWMaxYSpeed", kReal, 0.25},
      {"m_rOverridedTWAngleMin", kAngle, -1.5708},
      {"m_rOverridedTWAngleMax", kAngle, -1.0472},
      {"m_rTWSpeed", kReal, -0.15},
      {"m_rOverridedTWAnimMinSp", kReal, 0.9},
      {"m_rOverridedTWAnimMaxSp", kReal, 4},
      {"m_rTWAnimStartSp", kReal, 1},
      {"m_rTWAnimAccel", kReal, 1.5},
      {"m_rTWMaxAscend", kReal, 1.5},
      {"m_rTWSlowdown", kReal, 0.05},
      {"m_rTWDescendSpeed", kReal, 0.03},
      {"m_rChargeLoopAnimSpeed", kReal, 2},
      {"m_rChargeAccelRatio", kReal, 1.5},
      {"m_nChargePeriod", kInt, 60},
      {"m_nChargeGlide", kInt, 40},
      {"m_rSupChargeAnimSpeed", kReal, 2},
      {"m_nSupChargePeriod", kInt, 60},
      {"m_nSupChargeGlide", kInt, 40},
      {"m_rChargeSphereRadius", kReal, 0.5},
      {"m_rPushSphereRadius", kReal, 0.5},
      {"m_idsCharge", kID, 0},
      {"m_idChargeBubbler", kID, 0},
      {"m_rChargeDamage", kReal, 2},
      {"m_rSonarAirNeed", kReal, 2},
      {"m_rSonarFrequency", kReal, 1},
      {"m_idsTurn180", kID, 0},
      {"m_rStrafeSp", kReal, 0.3},
      {"m_bTurnUp", kIntList, 1},
      {"m_nTurnUpDelayZ", kInt, 30},
      {"m_nTurnUpDelayXY", kInt, 150},
      {"m_idBubble", kID, 0},
      {"m_idSplash", kID, 0},
      {"m_idMorph", kID, 0},
      {"m_idSplish", kID, 0},
      {"m_idSplishTW", kID, 0},
      {"m_idSoundTW", kID, 0},
      {"m_idsBubbles", kID, 0},
      {"m_idsChirp1", kID, 0},
      {"m_idsFishSong", kID, 0},
      {"m_idsTurtleSong", kID, 0},
      {"m_idsSharkSong", kID, 0},
      {"m_idsRaySong", kID, 0},
      {"m_nExcStep", kInt, 6},
      {"m_rExcVRatio", kReal, 0.95},
      {"m_rExcTRatio", kReal, 0.05},
      {"m_aHitEff", kAngle, 0.523599},
      {"m_aHitMax", kAngle, 0.349066},
      {"m_bVolleyCtrl", kIntList, 0},
      {"m_OnButton3", kID, 0},
      {"m_idWaveSonar", kID, 0},
      {"m_idConeSonar", kIDList, 0},
      {"m_idSonarSnd", kID, 0},
      {"m_idPowerSonarSnd", kID, 0},
      {"m_idMagnetSonarSnd", kID, 0},
      {"m_AirCapacity", kReal, 60},
      {"m_idHealth1", kID, 0},
      {"m_idHealth2", kID, 0},
      {"m_idAir1", kID, 0},
      {"m_idAir2", kID, 0},
      {"m_idHealth1Brd", kID, 0},
      {"m_idHealth2Brd", kID, 0},
      {"m_idAir1Brd", kID, 0},
      {"m_idAir2Brd", kID, 0},
      {"m_idHealthIcon", kID, 0},
      {"m_idAirIcon", kID, 0},
      {"m_idExStrengthIcon", kID, 0},
      {"m_idPowerSonarIcon", kID, 0},
      {"m_idSpeedMeter", kID, 0},
      {"m_idsAirYelp", kID, 0},
      {"m_idsAirDYelp", kID, 0},
      {"m_idsAirLDYelp", kID, 0},
      {"m_idsAirRefill", kID, 0},
      {"m_idsHurt", kID, 0},
      {"m_idsDeath", kID, 0},
      {"m_idsStatColli", kID, 0},
      {"m_idsAutoColli", kID, 0},
      {"m_ActorCorrectionDest", kReal, 10},
      {"m_ActorCorrectionAng", kAngle, 0.785398},
      {"m_idSpdCnt", kID, 0},
      {"m_idPainLight", kID, 0},
};

// The value of a property of a tuning template, read through its kind.
double TuningValue(VKPropInfo *p, DolphConfigProps *t) {
  VKProperty *v = p->m_Props(t);
  if (auto *r = dynamic_cast<VKPropReal *>(v)) return (float)*r;
  if (auto *a = dynamic_cast<VKPropAngle *>(v)) return a->m_Value;
  if (auto *i = dynamic_cast<VKPropIntWord *>(v)) return i->m_Value;
  if (auto *l = dynamic_cast<VKPropIDList *>(v)) return l->m_nCount;
  return -12345;
}
}  // namespace

// Every property of the tuning record is registered once, in the table's
// order, under its own kind and kept in the template only; the built-in
// record and a template made by the factory hold the table's defaults.
TEST_F(Game, DolphConfigPropertiesAndDefaults) {
  const char *kinds[] = {"VKPropIntList", "VKPropInt", "VKPropReal", "VKPropAngle", "VKPropID", "VKPropIDList"};
  constexpr size_t n = sizeof kTuning / sizeof kTuning[0];
  ASSERT_EQ(n, 118u);
  std::vector<std::string> order;
  for (VKPropInfo *p : PropsOf(&DolphConfigFactoryInstance)) {
    order.push_back(p->m_szName);
    EXPECT_EQ(p->m_Inst, nullptr) << p->m_szName;
  }
  ASSERT_EQ(order.size(), n);
  auto *made = static_cast<DolphConfigProps *>(DolphConfigFactoryInstance.CreateProps());
  ASSERT_NE(made, nullptr);
  for (size_t i = 0; i < n; i++) {
    const Tuning &row = kTuning[i];
    EXPECT_EQ(order[i], row.name) << i;
    VKPropInfo *p = vkObjWizard.FindPropInfo("DolphConfig", row.name, 0);
    ASSERT_NE(p, nullptr) << row.name;
    EXPECT_STREQ(p->m_pPropClass->GetClassName(), kinds[row.kind]) << row.name;
    for (DolphConfigProps *t : {&DefaultDolphConfig, made})
      EXPECT_NEAR(TuningValue(p, t), row.value, 1e-6 * (1 + std::fabs(row.value))) << row.name;
  }
  DolphConfigFactoryInstance.DeleteProps(made);
}

// The act takes the tuning brick its template names; an id naming nothing
// or a brick of another class means the built-in record. The top speed
// follows the record.
TEST_F(PlayerAct, TuningBrickOrTheBuiltInRecord) {
  const std::string config =
      "  child DolphConfig 70\n    flags 0x12\n    prop DolphConfig.m_rS1max real 3\n  end\n"
      "  child VKBrick 71\n    flags 0x12\n  end\n";
  Start(PlayerWorld("      prop DolphCtrl.m_idCfg id 70\n", "", config));
  EXPECT_NE(act->prop, &DefaultDolphConfig);
  EXPECT_FLOAT_EQ(act->prop->m_rS1max, 3.0f);
  EXPECT_NEAR(act->m_maxspeedinfo, 3 * 0.0055f * 0.97f / 0.03f, 1e-6);
  EXPECT_EQ(trZuvo, Obj<VKBrick>(50));
  EXPECT_EQ(trZuvoAct, act);
  for (const char *id : {"999", "71"}) {
    TearDown();
    SetUp();
    Start(PlayerWorld(std::string("      prop DolphCtrl.m_idCfg id ") + id + "\n", "", config));
    EXPECT_EQ(act->prop, &DefaultDolphConfig) << id;
    EXPECT_NEAR(act->m_maxspeedinfo, 4 * 0.0055f * 0.97f / 0.03f, 1e-6) << id;
  }
}

// A second dolphin whose tuning record sets m_bAutoCtrl (an automatic
// dolphin: `DolphConfig` 70) under brick 60: act 61, skeleton model 62.
// `brickFlags` 0x12 makes it with the level, 0x402 only when asked for.
std::string AutomaticDolphin(const char *brickFlags) {
  return std::string("  child DolphConfig 70\n    flags 0x12\n    prop DolphConfig.m_bAutoCtrl int 1\n  end\n"
                     "  child TRPlayer 60\n    flags ") +
         brickFlags +
         "\n    act DolphCtrl 61\n      flags 0x2\n      prop DolphCtrl.m_idCfg id 70\n    end\n"
         "    child VKSkeletonModel 62\n      flags 0x12\n"
         "      prop VKModel.m_3dModelID resource GMDL \"dolphin\" \"\"\n"
         "      prop VKSkeletonModel.m_idSkel resource SKEL \"dolphin\" \"\"\n    end\n  end\n";
}

// The player act is the dolphin act of the player brick (trZuvo's main
// act), whatever other dolphin a level holds. A dolphin built while no
// player dolphin is active takes it (a level's dolphins are all built
// before any is activated); an automatic one gives it back at its
// activation (to the player brick's act, none while that is not active
// yet), and the player dolphin takes it at its own. A dolphin made while
// the player lives leaves it where it is; the player's messages reach the
// player all along, and an automatic dolphin's deletion changes nothing.
TEST_F(PlayerAct, TheAutomaticDolphinLeavesThePlayerActToThePlayer) {
  // With the level: the player's act starts switched off, the automatic
  // dolphin is built after it and activated first.
  std::string world = PlayerWorld("", "", AutomaticDolphin("0x12"));
  world.replace(world.find("act DolphCtrl 51\n      flags 0x2"), 32, "act DolphCtrl 51\n      flags 0x0");
  Play(world);
  DolphCtrl *player = Obj<DolphCtrl>(51), *automatic = Obj<DolphCtrl>(61);
  ASSERT_NE(player, nullptr);
  ASSERT_NE(automatic, nullptr);
  EXPECT_EQ(trZuvoAct, automatic);  // the last one built
  Frame();
  ASSERT_EQ(automatic->m_bActivated, 1);
  EXPECT_EQ(player->m_bActivated, 0);
  EXPECT_EQ(trZuvoAct, nullptr);  // given back, and the player's act is not active
  EXPECT_EQ(trZuvo, nullptr);
  player->Activate(1);
  EXPECT_EQ(trZuvoAct, player);
  EXPECT_EQ(trZuvo, Obj<VKBrick>(50));
  EXPECT_EQ(TRMainActOf(trZuvo, DolphCtrlFactoryInstance.m_nType), player);
  automatic->Deactivate(1);
  EXPECT_EQ(trZuvo, Obj<VKBrick>(50));
  EXPECT_EQ(trZuvoAct, player);

  // Made while the player lives.
  TearDown();
  SetUp();
  Start(PlayerWorld("", "", AutomaticDolphin("0x402")));
  VKBrick *brick = Obj<VKBrick>(50);
  ASSERT_EQ(VKBase::GetObj(61), nullptr);
  ASSERT_EQ(vkGame.Create(60), 1);
  automatic = Obj<DolphCtrl>(61);
  ASSERT_NE(automatic, nullptr);
  EXPECT_EQ(trZuvoAct, act);  // built
  act->m_flags |= DF_CONTROLLABLE;
  EXPECT_EQ(brick->Message(TRMSG_CTL0, nullptr), 0);
  EXPECT_EQ(act->m_flags & DF_CONTROLLABLE, 0u);
  Frame();
  ASSERT_EQ(automatic->m_bActivated, 1);
  EXPECT_EQ(trZuvoAct, act);  // activated
  EXPECT_EQ(trZuvo, brick);
  EXPECT_EQ(TRMainActOf(trZuvo, DolphCtrlFactoryInstance.m_nType), act);
  EXPECT_EQ(TRMainActOf(Obj<VKBrick>(60), DolphCtrlFactoryInstance.m_nType), automatic);
  EXPECT_EQ(brick->Message(TRMSG_CTL1, nullptr), 0);
  EXPECT_EQ(act->m_flags & DF_CONTROLLABLE, (uint64_t)DF_CONTROLLABLE);
  VKBrick::DeleteTree(Obj<VKBrick>(60));
  EXPECT_EQ(VKBase::GetObj(61), nullptr);
  EXPECT_EQ(trZuvoAct, act);  // deleted
  EXPECT_EQ(trZuvo, brick);
  Frame();
  EXPECT_EQ(trZuvoAct, act);
}

// Activation draws six idle seeds (the sixth multiplied by 0), sets the
// friction of the skeleton's physics template and leaves the shared
// default alone; the state machine starts at rest in the still pose.
TEST_F(PlayerAct, ActivationSeedsAndPhysics) {
  Start(PlayerWorld("", "      prop VKModel.m_PhysicDef id 80\n",
                    "  child VKPhysicDef 80\n    flags 0x12\n  end\n"));
  auto *skel = Obj<VKSkeletonModel>(52);
  EXPECT_FLOAT_EQ(skel->GetPhysicDef()->m_FrictionNum, 0.1f);
  EXPECT_FLOAT_EQ(DefPhysicDef.m_FrictionNum, 1.0f);
  EXPECT_EQ(act->m_flags, 0x2023u);
  EXPECT_EQ(act->m_nState, 0);
  EXPECT_EQ(act->m_nfFrame, 0);
  EXPECT_EQ(act->m_nlFrame, 0);
  EXPECT_EQ(act->m_neFrame, -1);

  act->Deactivate(1);
  EXPECT_EQ(act->m_bActivated, 0);
  EXPECT_EQ(trZuvo, nullptr);
  __vkrnd = 12345;
  uint32_t s = 12345;
  float u[6];
  for (float &f : u) {
    s = s * 214013u + 2531011u;
    f = (float)((s >> 16) & 0x7FFF) / 32768.0f;
  }
  act->Activate(1);
  EXPECT_EQ(__vkrnd, s);  // exactly six draws
  EXPECT_FLOAT_EQ(act->m_vIdleWaveV.x, 0.0001f + 0.0005f * u[0]);
  EXPECT_FLOAT_EQ(act->m_vIdleWaveA.x, (-0.01f * u[1] - 0.005f) * act->m_vIdleWaveV.x);
  EXPECT_FLOAT_EQ(act->m_vIdleWaveV.y, 0.0001f + 0.0005f * u[2]);
  EXPECT_FLOAT_EQ(act->m_vIdleWaveA.y, (-0.01f * u[3] - 0.005f) * act->m_vIdleWaveV.y);
  EXPECT_EQ(act->m_vIdleWaveV.z, 0.0f);
  EXPECT_EQ(act->m_vIdleWaveA.z, 0.0f);
}

// The driver's queue: a request for the playing loop only changes its
// speed; between the three strokes a request is a cross-fade (slower from
// the strongest to the fast stroke); requests made during a blend wait in
// the second slot, where a third replaces the second; AnimSpeed is the
// speed of the last loop queued.
TEST_F(PlayerAct, AnimationQueue) {
  Start(PlayerWorld());
  Loop(0, 6, 37, 1, 6);
  act->AnimNow(15, 6, 37, 2);
  EXPECT_EQ(act->m_neFrame, -1);
  EXPECT_FLOAT_EQ(act->m_rsFrame, 2);
  EXPECT_FLOAT_EQ(act->AnimSpeed(), 2);
  act->AnimNow(50, 38, 69, 3);
  EXPECT_EQ(act->m_neFrame, -3);
  EXPECT_FLOAT_EQ(act->m_rmFrame, 0.08f);
  EXPECT_FLOAT_EQ(act->AnimSpeed(), 3);
  act->m_nfFrame = 70;
  act->m_nlFrame = 101;
  act->AnimNow(50, 38, 69, 3);
  EXPECT_FLOAT_EQ(act->m_rmFrame, 0.03f);
  act->AnimNow(15, 6, 40, 3);  // same first frame as no stroke: a blend
  act->m_nfFrame = 6;
  act->AnimNow(15, 6, 40, 3);
  EXPECT_EQ(act->m_neFrame, -2);

  Loop(1, 166, 196, 2, 0);
  act->AnimNow(197, 197, 213, 0.5f);
  EXPECT_EQ(act->m_ne2Frame, -2);
  EXPECT_EQ(act->m_nf3Frame, 197);
  act->AnimNow(286, 286, 318, 2);
  EXPECT_EQ(act->m_nf3Frame, 286);
  EXPECT_FLOAT_EQ(act->AnimSpeed(), 2);
}

// One call of the driver: a blend whose start frame is already the pose
// ends in the call that starts it; a blend slower than 0.02 is raised to
// 0.1; a loop wraps back by its length; the turn loop with no turn shows
// frame 0 without root motion; an exit-frame change of a loop slower than
// 0.02 starts at once.
TEST_F(PlayerAct, AnimationSteps) {
  Start(PlayerWorld());
  auto *skel = Obj<VKSkeletonModel>(52);
  // From the still pose into a loop that starts on the same key.
  act->AnimNow(0, 0, 5, 1);
  act->Anim();
  EXPECT_EQ(act->m_nAnimState, 0);
  EXPECT_EQ(act->m_nfFrame, 0);
  EXPECT_EQ(act->m_nlFrame, 5);
  EXPECT_EQ(act->m_neFrame, -1);

  Loop(1, 6, 37, 0.5f, 0);
  act->m_rmFrame = 0.01f;
  act->m_rmaFrame = 0;
  act->m_nsFrame = 15;
  skel->SnapShot();
  act->Anim();
  EXPECT_FLOAT_EQ(act->m_rFrame, 0.1f);
  EXPECT_EQ(act->m_nAnimState, 1);

  Loop(0, 6, 37, 0.5f, 37.9f);
  act->Anim();
  EXPECT_NEAR(act->m_rFrame, 6.4f, 1e-5);

  Loop(0, 134, 165, 0.5f, 140);
  act->m_rSideTurn = act->m_rVertTurn = act->m_rBackBoneTurn = 0;
  act->Anim();
  const VKSkeleton *data = skel->GetSkeleton();
  for (int32_t b = 0; b < skel->m_nBoneNum; b++) {
    const VKQuaternion &q = skel->GetBone(b)->m_qLocal, &k = data->m_pBones[b]->Rot(0);
    EXPECT_NEAR(q.GetDist2(k), 0.0f, 1e-10) << b;
  }
  EXPECT_EQ(skel->m_vTrans.GetLength2(), 0.0f);

  Loop(0, 6, 37, 0.01f, 6);
  act->AnimChange(30, 40, 38, 69, 1);
  act->Anim();
  EXPECT_EQ(act->m_nAnimState, 2);
}

// The blend's speed profile: it starts at the old loop's pose speed and
// accelerates evenly so that it ends at the new loop's, both measured in
// blend progress (pose distance over the distance d of the blend); at the
// end the new loop goes on by the progress left over at its own speed.
TEST_F(PlayerAct, AnimationBlendSpeedProfile) {
  Start(PlayerWorld());
  auto *skel = Obj<VKSkeletonModel>(52);
  act->m_nState = DS_REST;  // rate factor 1
  Loop(0, 6, 37, 1.5f, 20.3f);
  act->AnimNow(102, 102, 133, 2);
  ASSERT_EQ(act->m_neFrame, -2);
  act->Anim();  // plays on to 21.8, then snapshots and starts the blend
  ASSERT_EQ(act->m_nAnimState, 1);
  const float d = skel->GetDistSS(102);
  ASSERT_GT(d, 0.0f);
  const float S = skel->GetDist(21, 20) * 1.5f / d, E = skel->GetDist(102, 103) * 2 / d;
  const float a = (E - S) * (S + E) / 2;
  EXPECT_FLOAT_EQ(act->m_rmd, d);
  EXPECT_FLOAT_EQ(act->m_rmFrame, S);
  EXPECT_FLOAT_EQ(act->m_rmaFrame, a);
  EXPECT_EQ(act->m_rFrame, 0.0f);
  ASSERT_GE(S, 0.02f);
  // Each call adds the speed to the progress, then the acceleration to
  // the speed, until this call's progress would reach 1.
  float progress = 0, speed = S;
  int calls = 0;
  while (act->m_nAnimState == 1 && calls < 200) {
    const float before = speed;
    act->Anim();
    calls++;
    progress += before;
    speed += a;
    if (act->m_nAnimState == 1) {
      EXPECT_FLOAT_EQ(act->m_rFrame, progress) << calls;
      EXPECT_FLOAT_EQ(act->m_rmFrame, speed) << calls;
    }
  }
  ASSERT_EQ(act->m_nAnimState, 0);
  // The last speed is the new loop's (to within one step's change).
  EXPECT_NEAR(speed, E, std::fabs(a) + 1e-4f);
  EXPECT_NEAR(calls, 2 / (S + E), 1.5f);
  EXPECT_EQ(act->m_nfFrame, 102);
  EXPECT_EQ(act->m_nlFrame, 133);
  EXPECT_FLOAT_EQ(act->m_rsFrame, 2);
  EXPECT_EQ(act->m_neFrame, -1);
  EXPECT_EQ(skel->m_npKey2, 102);
  EXPECT_FLOAT_EQ(skel->m_rpFract, progress);
  EXPECT_NEAR(act->m_rFrame, 102 + (progress + speed - 1) * 2 / speed, 1e-4f);
}

// The cross-fade between two strokes of equal length: both loops play,
// the position advancing at the mixed speed and the mix growing by the
// rate each call (0.08; 0.03 from the strongest stroke to the fast one);
// in the call the mix reaches 1 the new loop takes over at the same phase,
// the skeleton's key moved by the offset between the loops.
TEST_F(PlayerAct, AnimationCrossFadeHandOver) {
  Start(PlayerWorld());
  auto *skel = Obj<VKSkeletonModel>(52);
  act->m_nState = DS_REST;
  for (int from : {6, 70}) {
    Loop(0, from, from + 31, 1, (float)from + 4);
    act->AnimNow(50, 38, 69, 3);
    ASSERT_EQ(act->m_neFrame, -3);
    const float rate = from == 70 ? 0.03f : 0.08f;
    EXPECT_FLOAT_EQ(act->m_rmFrame, rate);
    act->Anim();  // plays on to from + 5 and starts the fade
    ASSERT_EQ(act->m_nAnimState, 2);
    EXPECT_EQ(act->m_rmaFrame, 0.0f);
    float pos = (float)from + 5, mix = 0;
    int calls = 0;
    while (act->m_nAnimState == 2 && calls < 100) {
      act->Anim();
      calls++;
      pos += (1 - mix) * 1 + mix * 3;
      if (pos >= (float)from + 32) pos -= 32;
      mix += rate;
      if (act->m_nAnimState == 2) {
        EXPECT_NEAR(act->m_rFrame, pos, 1e-4f) << from << " " << calls;
        EXPECT_FLOAT_EQ(act->m_rmaFrame, mix) << calls;
      } else {
        // The key after the one the old loop stood at, moved into the new.
        const int32_t k = (int32_t)pos, next = k + 1 > from + 31 ? from : k + 1;
        EXPECT_EQ(skel->m_npKey2, next + 38 - from) << from;
      }
    }
    EXPECT_EQ(calls, from == 70 ? 34 : 13);
    EXPECT_EQ(act->m_nfFrame, 38);
    EXPECT_EQ(act->m_nlFrame, 69);
    EXPECT_FLOAT_EQ(act->m_rsFrame, 3);
    EXPECT_NEAR(act->m_rFrame, pos + (float)(38 - from), 1e-4f);
    EXPECT_EQ(act->m_neFrame, -1);
  }
}

// The swimming operations: keeping a speed of 0 stills the dolphin; a
// backwards velocity is kept but still swims no stroke; a stroke's speed
// is limited by the record; the super charge pushes only from its key 310.
TEST_F(PlayerAct, SwimmingOperations) {
  Start(PlayerWorld());
  act->m_sda = act->m_sdv = 1;
  act->SwimKeepSpeed(0, 1);
  EXPECT_EQ(act->m_sda, 0.0f);
  EXPECT_EQ(act->m_sdv, 0.0f);
  EXPECT_EQ(act->m_nf2Frame, 0);

  act->SetSpeedVector(VKVect{0, 0, 0.3f, 0}, 1, 1);  // +Z is backwards
  EXPECT_FLOAT_EQ(act->m_v.z, 0.3f);
  EXPECT_EQ(act->m_sda, 0.0f);
  EXPECT_EQ(act->m_nState, 1);

  act->SetSpeedVector(VKVect{0, 0, -10, 0}, 0, 1);  // far above the top speed
  EXPECT_FLOAT_EQ(act->m_sda, 4.0f);
  EXPECT_EQ(act->m_nf2Frame, 38);
  act->SetSpeedVector(VKVect{0, 0, -0.1f, 0}, 0, 1);
  EXPECT_NEAR(act->m_sda, 0.1f * 0.03f / 0.97f / 0.0055f, 1e-5);  // the stroke that sustains it
  EXPECT_EQ(act->m_nf2Frame, 6);

  act->m_nState = 2;
  Loop(1, 286, 318, 2, 0.5f);
  act->m_v = VKVect{};
  act->Accelerate(VKVect{0, 0, 1, 0});
  EXPECT_EQ(act->m_v.GetLength2(), 0.0f);
  Loop(0, 286, 318, 2, 310);
  act->Accelerate(VKVect{0, 0, 1, 0});
  EXPECT_NEAR(act->m_v.z, -0.0055f * 4 * 1.5f, 1e-6);
}

// The frame step as a whole: with the suspension bit nothing moves; a drag
// factor of 1 or more stops the dolphin at once.
TEST_F(PlayerAct, SuspendedStepAndFullDrag) {
  Start(PlayerWorld("      prop DolphCtrl.m_idCfg id 70\n", "",
                    "  child DolphConfig 70\n    flags 0x12\n    prop DolphConfig.m_rWaterDrag real 1\n  end\n"));
  auto *player = Obj<VKBrick>(50);
  act->m_v = VKVect{0, 0, -0.5f, 0};
  act->m_flags |= DF_SUSPENDED;
  Frame();
  EXPECT_EQ(player->mtx.m_Value.t.z, 0.0f);
  EXPECT_FLOAT_EQ(act->m_v.z, -0.5f);
  act->m_flags &= ~(uint64_t)DF_SUSPENDED;
  Frame();
  EXPECT_EQ(act->m_v.GetLength2(), 0.0f);
  EXPECT_EQ(player->mtx.m_Value.t.z, 0.0f);
}

// The table of effect bricks: a full table refuses, a finished brick's slot
// is taken over (the brick flagged for deletion), and clean-up drops the
// finished ones.
TEST_F(Game, MorphManagerSlots) {
  Play(kWorld);
  TRMorphManager m;
  VKBrick b[4];
  VKAct a[4];
  for (int i = 0; i < 4; i++) {
    b[i].AddAct(&a[i]);
    a[i].SetFlag(VKF_ACTIVE);
  }
  EXPECT_EQ(m.Add(&b[0]), 0);  // no capacity yet
  m.Init(2);
  EXPECT_EQ(m.Add(&b[0]), 1);
  EXPECT_EQ(m.Add(&b[1]), 1);
  EXPECT_EQ(m.Add(&b[2]), 0);
  EXPECT_EQ(m.m_n, 2);
  a[1].ClrFlag(VKF_ACTIVE);
  EXPECT_EQ(m.Add(&b[2]), 1);
  EXPECT_TRUE(b[1].IsOnFlag(VKF_DELETE));
  EXPECT_EQ(m.m_n, 2);
  a[0].ClrFlag(VKF_ACTIVE);
  EXPECT_EQ(m.Actualize(), 1);
  EXPECT_TRUE(b[0].IsOnFlag(VKF_DELETE));
  m.Close();
  for (int i = 0; i < 4; i++) b[i].RemoveAct(&a[i]);
}

// Activation hangs seven collision bricks on the skeleton model: the
// charge brick (off), the push brick at the nose, the five body spheres on
// their bones with the body's groups; deactivation takes them all away and
// a new activation builds them again.
TEST_F(PlayerAct, CollisionBricks) {
  Start(PlayerWorld());
  auto *skel = Obj<VKSkeletonModel>(52);
  auto bricks = [skel] {
    std::vector<VKBrick *> out;
    for (VKBrick *c = skel->GetFirstChild(); c; c = c->GetNext()) out.push_back(c);
    return out;
  };
  std::vector<VKBrick *> made = bricks();
  ASSERT_EQ(made.size(), 7u);
  EXPECT_EQ(made[0], act->m_pChargeBrick);
  EXPECT_EQ(made[1], act->m_pPushBrick);
  // Less the engine's own marks of out-of-date matrices and boxes.
  const int32_t own = ~(VKF_MTXDIRTY | VKF_PRIMBOUNDDIRTY | VKF_TREEBOUNDDIRTY);
  EXPECT_EQ((int32_t)act->m_pChargeBrick->m_nFlags & own, 0x4000800);
  EXPECT_EQ((int32_t)act->m_pPushBrick->m_nFlags & own, 0x4000812);
  auto *sphere = static_cast<VKPrimSphere *>(act->m_pPushBrick->GetFirstPrim());
  ASSERT_NE(sphere, nullptr);
  EXPECT_EQ((int32_t)sphere->m_AttackGroup, 0x100000);
  EXPECT_EQ((int32_t)sphere->m_Handler, 51);
  EXPECT_EQ(act->m_pPushBrick->mtx.m_Value.t.z, skel->GetBone(14)->m_mGlobal.t.z);
  for (int i = 0; i < 5; i++) {
    VKBrick *b = act->m_pColBrick[i];
    ASSERT_EQ(b, made[2 + i]);
    EXPECT_EQ((int32_t)b->m_nFlags & 0x4000800, 0x4000800);
    EXPECT_EQ((int32_t)b->GetProps()->m_nFlags & 0x4000800, 0x4000800);
    auto *p = static_cast<VKPrimSphere *>(b->GetFirstPrim());
    EXPECT_FLOAT_EQ(p->r, DolphCtrl::m_rCBr[i]);
    EXPECT_EQ((int32_t)p->m_AttackGroup, 0x85031B);
    EXPECT_EQ((int32_t)p->m_SensorGroup, 0x210);
  }
  act->Deactivate(1);
  Frame();
  EXPECT_TRUE(bricks().empty());
  EXPECT_EQ(act->m_pPushBrick, nullptr);
  act->Activate(1);
  EXPECT_EQ(bricks().size(), 7u);
}

}  // namespace ctrl_test
}  // namespace
