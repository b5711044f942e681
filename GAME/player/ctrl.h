// The player's dolphin: the control act DolphCtrl that turns a TRActor
// brick into the dolphin the player steers, and its tuning record, the
// DolphConfig brick whose template (DolphConfigProps) holds speeds, bends,
// charge timing and effect ids; DefaultDolphConfig stands in when the act
// names no tuning brick.
//
// The act owns the swimming state machine (0 resting, 1 swimming, 2 charge,
// 3 out of the water, 4 tail-walk, 5 quick turn, 6 S-roll), the velocity
// m_v in world units per 1/30 s, the steering and bending of the body and
// the animation driver that plays the skeleton's loops. The nose of the
// dolphin points along -Z of the player brick's matrix.
#pragma once
#include <cstdint>

#include "GAME/fx/trsplash.h"
#include "GAME/core/ctrlconfig.h"
#include "GAME/player/player.h"
#include "VK/actlib.h"
#include "VK/vkbricks.h"
#include "VK/vkhandle.h"
#include "VK/vkmath.h"
#include "VK/vkquat.h"

class TRActor;
class TRDaroderCamera;
class TRGift;
class VKModel;
class VKSkeletonModel;
class VKInput;
class VKMat;
class VKRotSprite;
class VKMaterial;
struct VKColiInfo;

// The empty default of an id list.
struct DolphEmpty {};

// The tuning record's properties: X(kind, name, default). Angles are in
// radians; ids and the id list start empty.
#define DOLPH_CONFIG_FIELDS(X)                          \
  X(VKPropIntList, m_bSS, 0)                            \
  X(VKPropIntList, m_pups, 0)                           \
  X(VKPropIntList, m_bAutoCtrl, 0)                      \
  X(VKPropIntList, m_bCollEnv, 1)                       \
  X(VKPropReal, m_rGravity, 0.03f)                      \
  X(VKPropAngle, m_aSideSpeedBase, 0.0523599f)          \
  X(VKPropAngle, m_aSideSpeedRel, 0.0174533f)           \
  X(VKPropReal, m_rSideBend, 1.0f)                      \
  X(VKPropAngle, m_aVertSpeedBase, 0.0523599f)          \
  X(VKPropAngle, m_aVertSpeedRel, 0.0174533f)           \
  X(VKPropReal, m_rVertBend, 1.0f)                      \
  X(VKPropAngle, m_aRollSpeedBase, 0.0523599f)          \
  X(VKPropAngle, m_aRollSpeedRel, 0.0f)                 \
  X(VKPropReal, m_rRollBend, 1.0f)                      \
  X(VKPropReal, m_rTurnFall, 0.4f)                      \
  X(VKPropAngle, m_aTurn180Fall, 0.261799f)             \
  X(VKPropReal, m_rsrr, 1.0f)                           \
  X(VKPropAngle, m_asra, 0.174533f)                     \
  X(VKPropReal, m_rsrg, 0.1f)                           \
  X(VKPropReal, m_rBackSpeed, 0.15f)                    \
  X(VKPropReal, m_rBrakeSlowdown, 0.2f)                 \
  X(VKPropReal, m_rS1min, 0.5f)                         \
  X(VKPropReal, m_rS1max, 4.0f)                         \
  X(VKPropReal, m_rS1aa, 0.2f)                          \
  X(VKPropReal, m_rS1ar, 0.0055f)                       \
  X(VKPropID, m_idsSwim, 0)                             \
  X(VKPropReal, m_rWaterDrag, 0.03f)                    \
  X(VKPropReal, m_rOverridedJumpSideBend, 1.4f)         \
  X(VKPropReal, m_rOverridedJumpVertBend, 2.0f)         \
  X(VKPropReal, m_rOverridedJumpRollBend, 2.0f)         \
  X(VKPropAngle, m_aOverridedJumpSideSpeed, 0.0698132f) \
  X(VKPropAngle, m_aOverridedJumpVertSpeed, 0.0523599f) \
  X(VKPropAngle, m_aOverridedJumpRollSpeed, 0.0698132f) \
  X(VKPropAngle, m_aOverridedJumpCorrSpeed, 0.0872665f) \
  X(VKPropReal, m_rOverridedJumpDisRatio, 0.0f)         \
  X(VKPropReal, m_rOverridedJumpSlowRatio, 1.0f)        \
  X(VKPropReal, m_rOverridedJumpFastRatio, 1.75f)       \
  X(VKPropReal, m_rOverridedJumpAutoRatio, 1.5f)        \
  X(VKPropReal, m_rOverridedTWMaxYSpeed, 0.25f)         \
  X(VKPropAngle, m_rOverridedTWAngleMin, -1.5708f)      \
  X(VKPropAngle, m_rOverridedTWAngleMax, -1.0472f)      \
  X(VKPropReal, m_rTWSpeed, -0.15f)                     \
  X(VKPropReal, m_rOverridedTWAnimMinSp, 0.9f)          \
  X(VKPropReal, m_rOverridedTWAnimMaxSp, 4.0f)          \
  X(VKPropReal, m_rTWAnimStartSp, 1.0f)                 \
  X(VKPropReal, m_rTWAnimAccel, 1.5f)                   \
  X(VKPropReal, m_rTWMaxAscend, 1.5f)                   \
  X(VKPropReal, m_rTWSlowdown, 0.05f)                   \
  X(VKPropReal, m_rTWDescendSpeed, 0.03f)               \
  X(VKPropReal, m_rChargeLoopAnimSpeed, 2.0f)           \
  X(VKPropReal, m_rChargeAccelRatio, 1.5f)              \
  X(VKPropInt, m_nChargePeriod, 60)                     \
  X(VKPropInt, m_nChargeGlide, 40)                      \
  X(VKPropReal, m_rSupChargeAnimSpeed, 2.0f)            \
  X(VKPropInt, m_nSupChargePeriod, 60)                  \
  X(VKPropInt, m_nSupChargeGlide, 40)                   \
  X(VKPropReal, m_rChargeSphereRadius, 0.5f)            \
  X(VKPropReal, m_rPushSphereRadius, 0.5f)              \
  X(VKPropID, m_idsCharge, 0)                           \
  X(VKPropID, m_idChargeBubbler, 0)                     \
  X(VKPropReal, m_rChargeDamage, 2.0f)                  \
  X(VKPropReal, m_rSonarAirNeed, 2.0f)                  \
  X(VKPropReal, m_rSonarFrequency, 1.0f)                \
  X(VKPropID, m_idsTurn180, 0)                          \
  X(VKPropReal, m_rStrafeSp, 0.3f)                      \
  X(VKPropIntList, m_bTurnUp, 1)                        \
  X(VKPropInt, m_nTurnUpDelayZ, 30)                     \
  X(VKPropInt, m_nTurnUpDelayXY, 150)                   \
  X(VKPropID, m_idBubble, 0)                            \
  X(VKPropID, m_idSplash, 0)                            \
  X(VKPropID, m_idMorph, 0)                             \
  X(VKPropID, m_idSplish, 0)                            \
  X(VKPropID, m_idSplishTW, 0)                          \
  X(VKPropID, m_idSoundTW, 0)                           \
  X(VKPropID, m_idsBubbles, 0)                          \
  X(VKPropID, m_idsChirp1, 0)                           \
  X(VKPropID, m_idsFishSong, 0)                         \
  X(VKPropID, m_idsTurtleSong, 0)                       \
  X(VKPropID, m_idsSharkSong, 0)                        \
  X(VKPropID, m_idsRaySong, 0)                          \
  X(VKPropInt, m_nExcStep, 6)                           \
  X(VKPropReal, m_rExcVRatio, 0.95f)                    \
  X(VKPropReal, m_rExcTRatio, 0.05f)                    \
  X(VKPropAngle, m_aHitEff, 0.523599f)                  \
  X(VKPropAngle, m_aHitMax, 0.349066f)                  \
  X(VKPropIntList, m_bVolleyCtrl, 0)                    \
  X(VKPropID, m_OnButton3, 0)                           \
  X(VKPropID, m_idWaveSonar, 0)                         \
  X(VKPropIDList, m_idConeSonar, DolphEmpty{})                 \
  X(VKPropID, m_idSonarSnd, 0)                          \
  X(VKPropID, m_idPowerSonarSnd, 0)                     \
  X(VKPropID, m_idMagnetSonarSnd, 0)                    \
  X(VKPropReal, m_AirCapacity, 60.0f)                   \
  X(VKPropID, m_idHealth1, 0)                           \
  X(VKPropID, m_idHealth2, 0)                           \
  X(VKPropID, m_idAir1, 0)                              \
  X(VKPropID, m_idAir2, 0)                              \
  X(VKPropID, m_idHealth1Brd, 0)                        \
  X(VKPropID, m_idHealth2Brd, 0)                        \
  X(VKPropID, m_idAir1Brd, 0)                           \
  X(VKPropID, m_idAir2Brd, 0)                           \
  X(VKPropID, m_idHealthIcon, 0)                        \
  X(VKPropID, m_idAirIcon, 0)                           \
  X(VKPropID, m_idExStrengthIcon, 0)                    \
  X(VKPropID, m_idPowerSonarIcon, 0)                    \
  X(VKPropID, m_idSpeedMeter, 0)                        \
  X(VKPropID, m_idsAirYelp, 0)                          \
  X(VKPropID, m_idsAirDYelp, 0)                         \
  X(VKPropID, m_idsAirLDYelp, 0)                        \
  X(VKPropID, m_idsAirRefill, 0)                        \
  X(VKPropID, m_idsHurt, 0)                             \
  X(VKPropID, m_idsDeath, 0)                            \
  X(VKPropID, m_idsStatColli, 0)                        \
  X(VKPropID, m_idsAutoColli, 0)                        \
  X(VKPropReal, m_ActorCorrectionDest, 10.0f)           \
  X(VKPropAngle, m_ActorCorrectionAng, 0.785398f)       \
  X(VKPropID, m_idSpdCnt, 0)                            \
  X(VKPropID, m_idPainLight, 0)

// The tuning brick: a plain brick; its template carries the record.
class DolphConfig : public VKBrick {
 public:
  VKBrickFactory *GetBrickFactory() override;
  static VKBrickFactory *Factory();
};

class DolphConfigProps : public VKBrickProps {
 public:
  DOLPH_CONFIG_FIELDS(VK_FIELD_DECLARE)
  DolphConfigProps();
};

// The record used when the player act names no tuning brick (or one that
// does not exist).
extern DolphConfigProps DefaultDolphConfig;

// Game bits of the input's button word the frame step reads (the mapping's
// CC_ bits, GAME/core/ctrlconfig.h).
enum : uint32_t {
  DC_SWIM = CC_SWIM,
  DC_CHARGE = CC_CHARGE,
  DC_SONAR = CC_SONAR,
  DC_KEEP = 0x8,  // keeps a swim going without the swim button (set by the step, no pad button)
  DC_NEXTOBJ = CC_NEXTOBJ,
  DC_SROLL = CC_SROLL,
  DC_BREAK = CC_BREAK,
  DC_L180 = CC_L180,
  DC_R180 = CC_R180,
  DC_MANCORR = CC_MANCORR,
  // the buttons hidden while the player is not in control (0x1F4F)
  DC_ACTIONS = DC_SWIM | DC_CHARGE | DC_SONAR | DC_KEEP | DC_NEXTOBJ | DC_SROLL | DC_BREAK | DC_L180 | DC_R180 |
               DC_MANCORR,
  DC_LROLL = CC_LROLL,
  DC_RROLL = CC_RROLL,
};

// The swimming states of DolphCtrl::m_nState.
enum : int32_t {
  DS_REST = 0,
  DS_SWIM = 1,
  DS_CHARGE = 2,
  DS_JUMP = 3,       // out of the water
  DS_TAILWALK = 4,
  DS_QUICKTURN = 5,
  DS_SROLL = 6,
};

// Bits of DolphCtrl::m_flags.
enum : uint64_t {
  DF_CONTROLLABLE = 0x1,
  DF_NOSCRIPT = 0x2,       // no scripted steering pending
  DF_LEVELLING = 0x4,
  DF_STROKEADJ = 0x8,      // the stroke's loop speed still follows m_sda
  DF_MOUTH = 0x10,
  DF_AIRSTEER = 0x20,      // the last scene exclusion found no contact
  DF_BENDSET = 0x40,       // body bends set in this step
  DF_BURST = 0x80,         // loop speed returns to m_sda after the burst
  DF_TURNRIGHT = 0x200,
  DF_TAKEN = 0x400,        // control taken away by a message
  DF_INVERT = 0x800,
  DF_SUSPENDED = 0x1000,
  DF_AIRUSE = 0x2000,
  DF_AUTOMOVE = 0x4000,
  DF_TAKESPEED = 0x8000,   // take the moving part's speed at the next step
  DF_NOIDLELOOK = 0x10000,
  DF_AIRRAISED = 0x20000,
  DF_FORCEDHIT = 0x40000,
  DF_NOLETTERBOX = 0x80000,
  DF_NOINVISIBLE = 0x100000,
};

class DolphCtrl : public VKAct {
 public:
  // The smallest skeleton the control can pose: the bones and keys the
  // frame step and the loops index.
  static constexpr int32_t kBones = 28;
  static constexpr int32_t kKeys = 319;

  DolphConfigProps *prop = nullptr;
  float m_maxspeedinfo = 0;
  uint64_t m_flags = 0;
  int32_t m_bActivated = 0;
  int32_t m_OldControlled = 0;

  // HUD, health and air (kept for the later parts of the player).
  int32_t m_LCDCounter = -1, m_LCDPicture = 0;
  int32_t m_hlt_flash = 0, m_air_flash = 0, m_rew_flash = 0;
  float m_hlt_frate = 0, m_air_frate = 0, m_rew_frate = 0, m_hlt_fpois = 0;
  int32_t m_bShowDashboard = 0;
  float m_rFadeDashboard = 0;
  float m_Health = 0, m_HealthMax = 0, m_HealthLimit = 0, m_Air = 0, m_OldAir = 0;

  // Carrying: the model in the mouth, by handle (0 none); one deleted
  // elsewhere reads as let go (GetInMouth).
  VKHandle m_inMouth = 0;
  int32_t m_inMouthCounter = 0, m_inMouthFlg = 0, m_EscapeOnSonar = 0;
  VKVect m_inMouthDir;
  VKMatrix m_inMouthMtx;

  // Motion history.
  VKMatrix m_RealOldMatrix;
  VKVect m_RealOldSpeed;

  // Poison and effects.
  float m_Poison = 0, m_Poison_Time = 0;
  int32_t m_Poison_Frame_Counter = 0, m_HotWater = 0, m_ExtraStrength = 0, m_PowerSonar = 0, m_GiftMorph = 0;
  int32_t m_bShowSpeed = 0, m_bShowSpheres = 0, m_GiftDialogEnd = 0, m_inter = 0, m_Immunity = 0;
  float m_rPain = 0;
  int32_t m_Dead = 0;

  // Sonar and gifts.
  int32_t m_SonarType = 0, m_OldSonarType = 0, m_SonarHold = 0, m_SonarDoubleClick = 0;
  uint32_t m_SonarDoubleClickAD = 0, m_SonarAD = 0;
  int32_t m_Gifts = 0;

  // Forces and collisions.
  float m_ForceRate = 0, m_ForceStrafe = 0;
  VKVect m_ForceDir;
  float m_ForceAngle = 0;
  // The brick and prim of the last collision and the eaten brick, kept as
  // handles: each use finds them again (null once deleted).
  VKHandle m_LCBrick = 0, m_LCPrim = 0;
  int32_t m_LCGroup = 0;
  VKVect m_Current, m_OldCurr, m_Push;
  VKHandle m_Eaten = 0;
  // The last collision's brick and prim while they live.
  VKBrick *LastColliBrick() const;
  VKPrim *LastColliPrim() const;
  int32_t m_Eating = 0;
  VKSkeletonModel *m_pSkel = nullptr;
  VKBrick *m_pColBrick[5] = {};

  // Frame step state.
  float m_rCFSl = 0, m_rCFSr = 0;
  int32_t m_nState = 0, m_nState2 = 0;
  float m_rSideTurn = 0, m_rVertTurn = 0, m_rBackBoneTurn = 0;
  float m_aSideSpin = 0, m_aVertSpin = 0, m_aBackBoneSpin = 0;
  float m_rMobility = 0, m_rMobilPoi = 0, m_rMobilMsg = 0, m_rBrake = 0;
  VKVect m_v, m_SkelTrans, m_IdleTrans, m_SRollTrans;
  float m_SRollAngle = 0;
  int32_t m_nDir = 0;
  int32_t m_hsSwim = 0, m_hsAirRefill = 0, m_hsBubbles = 0, m_hsTurn180 = 0, m_hsCharge = 0;
  int32_t m_nIdleFor = 0, m_nIdleFlipper = 0, m_nNoDir = 0, m_nNoDirSwim = 0, m_bCamCtrl = 0, m_nBlink = 0;
  int32_t m_nChirpCnt = 0;
  VKMaterial *m_pmEye = nullptr;
  float m_rIdleFlipper = 0, m_rIdleFlipperSp = 0, m_rIdleFlipperSpD = 0;
  VKVect m_vIdleWaveP, m_vIdleWaveV, m_vIdleWaveA;
  float m_rIdleVTScatterR = 0, m_rIdleRatio = 0, m_rIdleRollRot = 0;
  int32_t m_nIdle2State = 0, m_nIdle2Cnt = 0, m_nIdle2ChirpCnt = 0;
  float m_rIdle2RollMul = 0;
  VKVect m_vIdle2OriZ;
  float m_rTWMA = 0;
  float m_rFlSp = 0, m_rFlSr = 0, m_rFlSv = 0, m_rFlVp = 0, m_rFlVr = 0, m_rFlVv = 0, m_rFlRp = 0, m_rFlRr = 0,
        m_rFlRv = 0, m_rTlSr = 0;
  // The splash acts named by the tuning record (entry, exit, tail-walk) and
  // the wake-ring model, by handle: one deleted while the player lives
  // reads as none (SplashAct, Morph).
  VKHandle m_pSplash = 0, m_pSplish = 0, m_pSplishTW = 0;
  VKHandle m_pMorph = 0;
  TRMorphManager m_MorMan;
  int32_t m_MorphCnt = 0, m_noseCnt = 0, m_finCnt = 0, m_tailCnt = 0, m_AirFlg = 0, m_nRelCount = 0,
          m_nPushCount = 0;
  float m_rJumpVert = 0, m_rJumpSide = 0, m_rJumpBBone = 0;
  float m_rsr = 0, m_asr = 0, m_arx = 0, m_ary = 0;
  int32_t m_LastCollis = 0, m_CoastCollis = 0, m_bUDWriggle = 0, m_bLRWriggle = 0, m_SCSoundCnt = 0,
          m_ACSoundCnt = 0, m_StickInCnt = 0, m_ColliOff = 0;
  float m_rMinification = 0;

  // Animation.
  int32_t m_nAnimState = 0;
  float m_rFrame = 0, m_rsFrame = 0, m_rs2Frame = 0, m_rs3Frame = 0, m_rmFrame = 0, m_rm2Frame = 0;
  int32_t m_nfFrame = 0, m_nf2Frame = 0, m_nf3Frame = 0, m_nlFrame = 0, m_nl2Frame = 0, m_nl3Frame = 0;
  int32_t m_neFrame = 0, m_ne2Frame = 0, m_nsFrame = 0, m_ns2Frame = 0, m_nAnimCnt = 0;
  float m_rAnimCnt = 0, m_rmaFrame = 0, m_rmd = 0;

  VKMatrix m_mDrag;
  float m_sda = 0, m_sdv = 0, m_slAcc = 0, m_fsAcc = 0, m_dAcc = 0;
  VKVect m_vTail;
  float m_rMouthPhase = 0, m_rEase = 0, m_rdEase = 0;
  int32_t m_lukCnt = 0;
  float m_mvlTurn180Begin = 0;
  int32_t m_SideOct = 0, m_LastOct = 0, m_SideTurn = 0, m_nssjt = 0, m_nssjl = 0;
  float m_assjr = 0;
  int32_t m_idTarget = 0, m_TargetSerial = 0;
  VKVect m_TargetCenter;
  int32_t m_bAutoTurnTo = 0, m_nAutoTurnToCnt = 0;
  VKVect m_vAutoTurnTo;
  int32_t m_nChargeCnt = 0, m_nChargeGld = 0, m_bSupCharge = 0;
  float m_fChargeAccel = 0;
  VKBrick *m_pChargeBrick = nullptr, *m_pPushBrick = nullptr;
  int32_t m_nNoAccel = 0;
  float rUD = 0, rLR = 0, rRL = 0;
  int32_t bUD = 0, bLR = 0, bRL = 0;
  VKVect m_nosepos;

  int32_t m_SongsFriends = 0, m_ChainHeadID = 0, m_stampflags = 0;
  uint32_t m_OriginalButtons = 0;
  int32_t m_BrakeBtnDir = 0;
  float m_InitMass = 0;

  // Auto-move (driven by a later part of the player; cleared here).
  int32_t m_am_req = 0, m_am_src = 0, m_am_mode = 0, m_am_effect = 0, m_am_rest_cnt = 0, m_am_chirp_cnt = 0,
          m_am_charge_cnt = 0, m_am_sup_charge = 0;
  float m_am_spinang = 0;
  int32_t m_am_brick = 0, m_am_local = 0, m_am_colli = 0, m_am_movie = 0;
  float m_am_max_speed = 0;
  VKMatrix m_am_oldloc, m_am_locmtx, m_am_matrix;
  VKVect m_am_vect;
  VKQuaternion m_am_quat;

  // Side-view octant directions and the body collision spheres.
  static const VKVect SideDir[8];
  static const float SideDirX[8], SideDirY[8];
  static const int32_t m_iFSB[4];
  static const int32_t m_iCB[5];
  static const float m_rCBr[5], m_rCBz[5];
  // The yaw of each step of the quick turn (radians; 180 degrees in all).
  static const float m_aTurn180Rot[34];

  DolphCtrl();
  ~DolphCtrl() override;
  VKActFactory *GetActFactory() override;
  void Execute() override;
  void OnActivate() override;
  void OnDeactivate() override;
  void OnBackup() override;

  void InteractOnActivate(VKBrick *owner);
  void InitProps();
  void InitZuvoMoving(VKBrick *mover);
  // 0 when the first child is no skeleton model the control can pose.
  int InitSkelanim(VKBrick *owner);
  void InitAnim(VKBrick *owner);
  void Revive(TRActor *owner);

  int Controllable() const { return (int)(m_flags & DF_CONTROLLABLE); }

  // --- animation driver ---
  void Anim();
  void AnimNow(int32_t start, int32_t first, int32_t last, float speed);
  void AnimChange(int32_t exit, int32_t start, int32_t first, int32_t last, float speed);
  void AnimSlip(int32_t first, int32_t last, float speed, float rate);
  float &AnimSpeed();
  void GoStill() { AnimNow(0, 0, 0, 0); }

  // --- swimming physics ---
  void AccelInit() {}
  void Accelerate(const VKVect &z);
  void SwimKeepSpeed(float v, int clear);
  void SwimKeepAccel(float a);
  void SetSpeedVector(VKVect v, int swim, int clear);
  void Stop(VKBrick *brick, bool zero);
  void Drag(VKBrick *brick, const VKVect &v);
  struct PullData {
    VKVect v;
    float q;
  };
  void Pull(VKBrick *brick, PullData *p);
  void SetForcing(float rate, VKVect dir, float angle, float strafe);

  // --- frame step parts ---
  void SetInput();
  int TurnTo(VKVect &d, float x, float y, float z, int roll);
  void ClearSRoll(VKBrick *brick);
  void AbortSRoll(VKBrick *brick);

  // --- life: messages, health and air, gifts and songs, interaction, carrying ---
  // The answer to a brick message sent to the player brick (0 handled, -1
  // not, or the code's own value).
  int32_t ZuvoMessage(TRActor *owner, int32_t code, float *args);
  // A hit of `units` (12.5 health each); 1 when taken, 0 when refused.
  int Hurt(TRActor *owner, float units, int force);
  void Cure(TRActor *owner, float units);
  void AirIncrease(TRActor *owner, float amount, int = 0);
  void AirDecrease(TRActor *owner, float amount, int = 0);
  // The per-frame air and health steps.
  void Air(TRActor *owner);
  void Health(TRActor *owner);
  void ShowPain(float level);
  void Die(TRActor *owner);
  void Cheat(TRActor *owner, int code);
  // The maximum health the rewards acquired so far allow.
  void CalcHealthMax();
  float GetHealth() const { return m_Health; }
  float GetAir() const { return m_Air; }
  int Hurtable() const { return (int)(m_flags & DF_CONTROLLABLE); }
  // Whether controller vibration may be asked for now.
  static bool VibrationAllowed();

  void OnTouchGift(TRActor *owner, TRGift *gift);
  void OnSonarGift(TRActor *owner, TRGift *gift);
  void StartGiftDialog(int dialogue, int showtime);
  int IsNeededGift(int code) const;
  int IsActiveGift(int code) const;
  int IsAvailableGift(int code) const;
  void EndInvisibility();
  // "Gifts" in the static storage from m_Gifts.
  void StoreGifts() const;
  void GiveGifts(int32_t mask) { m_Gifts |= mask; }
  void GiveGift(int n) { m_Gifts |= (int32_t)(1u << (n & 31)); }
  int HasGift(int n) const { return (m_Gifts >> (n & 31)) & 1; }
  void SetGiftDialogEnd(int n) { m_GiftDialogEnd |= (int32_t)(1u << (n & 31)); }
  void ClrGiftDialogEnd(int n) { m_GiftDialogEnd &= ~(int32_t)(1u << (n & 31)); }
  int NeedGiftDialogEnd(int n) const { return (m_GiftDialogEnd >> (n & 31)) & 1; }
  int HasGiftMorph() const { return m_GiftMorph; }
  int IsPowerSonar() const { return m_PowerSonar; }
  int IsExtraStrength() const { return m_ExtraStrength; }
  int IsInvisible() const;

  // The interaction step, once per frame while alive.
  void Interact(TRActor *owner);
  void OnAutoCollision(VKColiInfo *info, int side) override;
  int IsCharging() const;
  // Carrying: the model in the mouth is kept by handle; one deleted
  // elsewhere counts as let go (GetInMouth then answers null and clears
  // the carrying state).
  int SetInMouth(VKModel *model, int counter);
  VKModel *GetInMouth();
  int GetInMouthCounter();
  void SetInMouthCounter(int counter) { m_inMouthCounter = counter; }
  VKVect GetMouth() const;
  int Eating() const { return m_Eating > 0; }

  // --- HUD, sonar, surface effects, swim sound, chirp and the carried object ---
  // The health and air bars: stripe and frame lengths from the values.
  void ShowHealth(VKBrick *owner);
  void ShowAir(VKBrick *owner);
  // A bar of n pixels over two sprite pieces (either may be null); the
  // changed properties are written into the sprites' templates too.
  static void SetStripeLen(VKRotSprite *p1, VKRotSprite *p2, int32_t n);
  static void SetBorderLen(VKRotSprite *p1, VKRotSprite *p2, int32_t n);
  // Flash levels and the bar colours, once a frame.
  static void UpdateFlash(int32_t &phase, float &level);
  void HealthColor();
  void AirColor();
  static void SetSpriteColor(int32_t id, const VKVect &c);
  // The dashboard's fade in or out.
  void Dashboard();
  // A gift icon shown while the gift bit is set, fading over the last frames.
  void ShowGift(int32_t id, int32_t bit, int32_t left, int32_t full);
  // The star material of the dolphin's mesh shows its first phase.
  void ShowStar(int32_t code, int32_t index);
  void SetTransparency(VKModel *model, float t);
  // Bars drawn 6 pixels high from a 16-pixel picture row (once per template).
  static void SpriteHack(int32_t id);
  // The per-frame sonar step of the player.
  void ShotSonar(VKBrick *owner);
  // The cone act of the current sonar type, or null.
  class QVSonarConeAct *SonarCone() const;
  // Surface effects (after the water physics), the swim sound, the chirp
  // and the jaw, the carried model's placement.
  void SurfaceEffects();
  void SwimSound(float speed);
  void Chirp();
  void PlaceCarried();
  // Forgets the carried model (it stays where it is).
  void ForgetCarried();
  // The live splash act of one of the splash handles, the live ring model;
  // null when none is named or it is gone.
  static VKAct *SplashAct(VKHandle h);
  VKBrick *Morph() const;
  // --- moves: scene collision, idle behaviour, target selection, auto-move ---
  // The per-frame push out of the static scene with touch, damage, air,
  // gift and fin-feeler checks of the body spheres.
  void StaticExclude();
  // Spin from a push f applied at lever r.
  void HitMe(VKVect r, VKVect f);
  // The resting sway, body wave and fin flaps; the paddling of slow turns
  // and the brake spread; the eye blink.
  void IdleAnim(VKQuaternion &left, VKQuaternion &right);
  void IdleMoves(VKQuaternion &left, VKQuaternion &right);
  void Blink();
  // The prim the charge homes on.
  void SelectTarget(VKBrick *player);
  // Scripted movement to a brick, a matrix or a position and orientation.
  void AutoMoveB(VKBrick *target, int mode, int local, int colli, int movie);
  void AutoMoveM(VKMatrix *m, int mode);
  void AutoMoveVQ(VKVect *pos, VKQuaternion *rot, int mode);
  void AutoMoveOff();
  void SetAutoMoveEffect(int bits) { m_am_effect |= bits; }
  int GetAutoMoveEffect() const { return m_am_effect; }
  void SetAutoMoveMaxSpeed(float s) { m_am_max_speed = s; }
  void SetAutoMoveDefs();
  void StepAutoMove();
  // The scripted charge request and speed take-over of the input step.
  void AutoMoveInput();
  // The serial number of the auto-move's target brick (m_am_brick).
  int32_t m_am_serial = 0;

 private:
  // The auto-move's target brick while it lives, else null.
  VKBrick *AutoMoveTarget() const;
  // The gift touched by the body spheres (code 6, 7 while charging).
  void GiftTouched(VKBrick *gift, int code);
  // Message 3 with the collision record to the creature touched.
  void TellTouched(TRActor *creature, VKColiInfo *ci);
  // The brick, prim and common group of the last push.
  void SetLastColli(VKBrick *brick, VKPrim *prim, int32_t group);
  // The world box of the five spheres' prims (swept); false without any.
  bool SphereBox(VKBox &box);

 public:

 private:
  struct Step;  // the values of one frame step
  VKInput *Input() const;
  // Stops a sound that plays and forgets its handle.
  static void StopSound(int32_t &handle);
  TRActor *Actor() const;
  void Vibrate(int priority, int flag, int power, int freq, int frames) const;
  void WaterPhysics(Step &s);
  void StateDispatch(Step &s);
  void StateRest(Step &s);
  void StateSwim(Step &s);
  void StateCharge(Step &s);
  void StateJump(Step &s);
  void StateTailWalk(Step &s);
  void StateQuickTurn(Step &s);
  void StateSRoll(Step &s);
  void LeaveWater(Step &s);
  void TailWalkWake(Step &s);
  void StartCharger() const;
  void ChargeBrickOn();
  void ChargeBrickPlace(Step &s);
  void Steering(Step &s);
  void Body(Step &s);
  void Offsets(Step &s);
  void ForcingStep();
  void TraceStep(Step &s) const;
  VKVect BonePos(int32_t bone) const;
  void BlendToPose(int32_t k, float w);
  void PreRotateBone(int32_t bone, const VKVect &v);
  void MakeCollisionBricks();
  void DropCollisionBricks();
  VKBrick *MakeColBrick(int i, int32_t attack, int32_t sensor, float radius, int32_t flags);
  // The brick at a point of a bone (its z offset), its previous-frame
  // matrix dropped with reset.
  void PlaceColBrick(VKBrick *b, int32_t bone, float z, int reset);
  // The collision bricks the act made (five body spheres, charge, push):
  // looked up by id and serial number, so a brick deleted with its parent
  // is never touched; the act owns their templates.
  VKBrick *ColBrick(int i) const;
  int32_t m_ColId[7] = {}, m_ColSerial[7] = {};
  VKBrickProps *m_ColTemplate[7] = {};
  // Animation internals.
  float AnimRate() const;
  void AnimCalcSpeed();
  void AnimNext();
  void AnimTurnScale(int apply);
  void AnimBlendEnd(float rate);
  void AnimStartChange(float rate);

 public:
  // --- side-view steering ---
  // The octant the stick asks for, by (bUD + 1, bLR + 1); 8 for none.
  static const int32_t SideOct[3][3];
  // 1 when octant oct is free for the brick: nothing within 6 units ahead,
  // or nothing behind, or the hits ahead and behind more than 6 apart in
  // squared sum (q1 + q2 > 36).
  int SSOctOK(VKBrick *brick, int oct);
  // One step of the side view's eight-direction steering: keeping the
  // heading free, the stick's octant, the twelve-step turn with its body
  // bend, the nudge when blocked, the brick's rotation and the velocity
  // turned with the body. speed is the speed at the start of the step.
  void SideSteer(TRActor *actor, float speed);

 private:
  // --- idle look at the player camera ---
  // One step of the look's states (waiting, facing the camera, chirp,
  // blinks, roll, turning back); the camera is held still meanwhile.
  void IdleLook(Step &s, TRDaroderCamera *cam);
};

class DolphCtrlProps : public VKActProps {
 public:
  VKPropID m_idCfg;
};

// The player's message handler on the owner brick: the live player act's
// ZuvoMessage answers (-1 while there is none).
int32_t DolphHnd(VKBrick *brick, int32_t code, float *args);

extern VKActFactoryOf<DolphCtrl, DolphCtrlProps> DolphCtrlFactoryInstance;
extern VKBuiltinBrickFactory<DolphConfig, DolphConfigProps> DolphConfigFactoryInstance;


