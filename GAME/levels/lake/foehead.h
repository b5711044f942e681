// The lake boss: a giant head in the lake with two shielded eyes, a third
// eye, a mouth with a grabbing tongue (the tongue act it derives from,
// tongue.h) and two long skeletal arms ending in claws.
//
// The act sits first on the head model; the model's parent is the pivot
// the head turns in yaw and pitch, "m_Root" the root brick the arms turn.
// While the player plugs the lake floor's holes (the lake controller
// "m_FoeLakeAct", whose template it reads) the boss answers each plugged
// hole with an arm sequence; once the water has risen by more than 18.9
// above its height at activation the fight begins (phase 3): eye lasers,
// arm strikes, claw gas, the tongue, a bite, a baby foe every 1000 frames.
// The power sonar opens an eye's shield for 500 frames; a charge into the
// open eye (within 45 degrees of its front) costs it a health point.
// Losing the eyes starts the phase-5 and phase-6 sequences; charging the
// third eye then shows it, and at the end of that phase-5 sequence the boss
// requests its rock fall and marks task 4 done.
//
// Phases (Phase): 0 watching the lake, 3 the fight, 4 (only from the
// template) tongue, lasers, shield timers and bite, 5 the slams, 6 the sand
// sweep, 7 the splashes. The healths and the phase live in the template,
// so a boss activated again resumes where it was.
//
// Arms: skinned models of at least 14 bones, posed by three X angles each
// (bones 1, 2 and the wrist 4); bones 8, 10 and 12 are the claw, 9, 11 and
// 13 the fingers. The tongue model needs bones up to "m_BoneNum" + 7, the
// fork bones and bones 15 and 16.
//
// Everything counts executed frames; while the player has no control and
// no event sequence of the boss runs ("m_foecam" 0), a frame does nothing.
//
// Choices of this build where the data may fall short: a missing arm
// ("m_RArm" or "m_LArm" 0) is skipped by every step; a missing lake
// controller counts 0 plugged holes and watches no rocks, and the rock
// watch reads at most the rocks the list holds; an eye-damage list entry
// past the list's end is skipped; an arm or tongue skeleton with too few
// bones refuses the act at activation (creaturekit.h). The strike's
// two-joint angle clamps its arccosine argument into -1..1 and is skipped
// at distance 0.
//
// Trace ("game:" lines): state changes of Phase, ArmPhase, NyelvPhase and
// m_HeadPhase (statetrace.h), messages (gamemsg.h), refusals, and
//   TRFoeHead ID eye E hit, health H in frame F
//   TRFoeHead ID laser from eye E in frame F
//   TRFoeHead ID baby foe NEW in frame F
//   TRFoeHead ID bite in frame F
//   TRFoeHead ID: the fight begins in frame F
//   TRFoeHead ID: rock fall in frame F
// and the lines of data that falls short: no lake controller, fewer than
// three rocks, an eye-damage entry past its list, a mouth primitive that
// is no sphere (once per activation), a power sonar on a brick that is
// gone.
#pragma once
#include <cstdint>

#include "GAME/levels/lake/tongue.h"
#include "VK/actlib.h"
#include "VK/vkfields.h"
#include "VK/vkhandle.h"
#include "VK/vkmath.h"

class VKBrick;
class VKModel;
class VKSkeletonModel;
class VKDiffMorph;
class VKPropIDList;
class TRFoeHeadProps;

// The properties before and after "m_Health3" (which carries descriptor
// flag 4 and is registered between them).
#define TR_FOEHEAD_FIELDS_A(X)    \
  X(VKPropAngle, m_aa, 0.0f)      \
  X(VKPropID, m_sidecam, 0)       \
  X(VKPropInt, m_Health1, 1)      \
  X(VKPropInt, m_Health2, 1)

#define TR_FOEHEAD_FIELDS_B(X)          \
  X(VKPropInt, m_Phase, 0)              \
  X(VKPropID, m_waterheight, 0)         \
  X(VKPropID, m_babyfoe, 0)             \
  X(VKPropID, m_mouth, 0)               \
  X(VKPropID, m_eye1, 0)                \
  X(VKPropID, m_eye2, 0)                \
  X(VKPropID, m_laser, 0)               \
  X(VKPropID, m_shield1, 0)             \
  X(VKPropID, m_shield2, 0)             \
  X(VKPropID, m_Morph, 0)               \
  X(VKPropID, m_Root, 0)                \
  X(VKPropID, m_LArm, 0)                \
  X(VKPropID, m_RArm, 0)                \
  X(VKPropID, m_HomokPhys, 0)           \
  X(VKPropID, m_SuhintSound, 0)         \
  X(VKPropID, m_FoeDieSound, 0)         \
  X(VKPropID, m_FoeLakeAct, 0)          \
  X(VKPropID, m_ShakeCam, 0)            \
  X(VKPropID, m_ShakeCam3, 0)           \
  X(VKPropID, m_CsobbID, 0)             \
  X(VKPropID, m_SikitID, 0)             \
  X(VKPropID, m_UvoltID, 0)             \
  X(VKPropID, m_eye3, 0)                \
  X(VKPropID, m_fog, 0)                 \
  X(VKPropReal, m_ConstRange, 0.0f)     \
  X(VKPropReal, m_Range, 0.0f)          \
  X(VKPropID, m_StartEvent, 0)          \
  X(VKPropID, m_Start3Eye, 0)           \
  X(VKPropID, m_StartRockFall, 0)       \
  X(VKPropID, m_StartRockMove, 0)       \
  X(VKPropID, m_FoeHomok, 0)            \
  X(VKPropID, m_FoeNyelv, 0)            \
  X(VKPropID, m_SzemKitol, 0)           \
  X(VKPropID, m_ShakeCam2, 0)           \
  X(VKPropID, m_GasRight, 0)            \
  X(VKPropID, m_GasLeft, 0)             \
  X(VKPropID, m_GasRSound, 0)           \
  X(VKPropID, m_GasLSound, 0)           \
  X(VKPropIDList, m_REyeList)           \
  X(VKPropIDList, m_LEyeList)           \
  X(VKPropIDList, m_BEyeList)           \
  X(VKPropID, m_ShakeFoeCam, 0)         \
  X(VKPropID, m_ShakeFoeCamS, 0)

class TRFoeHead : public TRTongueAct {
 public:
  // Phases (Phase).
  enum : int32_t { WATCH = 0, FIGHT = 3, STILL = 4, SLAM = 5, SWEEP = 6, SPLASH = 7 };
  // Bones the boss reads: the arms need kArmBones, the tongue its own
  // m_BoneNum + 8 and the fork-opening bones 15 and 16.
  static constexpr int32_t kArmBones = 14;
  static constexpr int32_t kForkOpen1 = 15, kForkOpen2 = 16;

  int32_t m_Health1 = 0, m_Health2 = 0;
  int32_t Phase = 0;
  int32_t m_HeadPhase = 0;
  int32_t fogstate = 0;
  int32_t ArmPhase = 0;
  int32_t m_SonaredEyeR = 0, m_SonaredEyeL = 0;
  int32_t fcounter = 0;
  int32_t m_foecam = 0;
  float va = 0;      // the root's turn speed (never negative; direction tirany)
  float vafej = 0;   // the head shake's swing speed
  float m_VakarL = 0, m_VakarR = 0;  // sweep speeds of the arms
  VKHandleRef<VKModel> ffej;                   // the head model (owner)
  VKHandleRef<VKSkeletonModel> LArm, RArm;     // the arms (null: none)
  VKHandleRef<VKBrick> fpivot;                 // the head model's parent
  VKHandleRef<VKBrick> froot;                  // the root brick
  int32_t NyelvPhase = 0;
  int32_t m_blinded = 0;
  int32_t m_KaromNyitL = 0, m_KaromNyitR = 0;          // claw counters: 0 open, 30 closed
  int32_t m_KaromStateRight = 0, m_KaromStateLeft = 0;  // 0 opening, 1 closing
  int32_t babycount = 0;
  int32_t m_tamasztR = 0, m_tamasztL = 0;
  int32_t m_rock[3] = {};
  int32_t villanyit = 0, villacsip = 0;
  int32_t taszit = 0;
  int32_t tirany = 0;
  int32_t laser_left = 0;
  int32_t justcount1 = 0, justcount2 = 0, justcount3 = 0;
  int32_t porcount = 0;
  int32_t rockin = 0;
  int32_t nyelvcount = 0;
  float L1x = 0, L3x = 0, L4x = 0;
  float R1x = 0, R3x = 0, R4x = 0;
  float R3vx = 0, L3vx = 0;
  float m_waterinity = 0;
  float m_Transp = 0;
  float m_ConstRangeV = 0, m_RangeV = 0;
  VKVect m_kamuposl, m_kamuposr;
  bool m_toldMouth = false;  // the line about a mouth primitive that is no sphere was written

  // The frame's geometry (set at the start of Execute).
  VKVect P;    // the player's position
  VKVect Pp;   // the pivot's world position
  VKVect Zp;   // the pivot's world Z axis row

  VKActFactory *GetActFactory() override;
  static VKActFactory *Factory();
  void OnActivate() override;
  void OnDeactivate() override;
  void Execute() override;

  // --- eyes and shields -------------------------------------------------------
  // Sets the active flag of the brick of entry `index` of the list and
  // returns it (null past the list's end or for a missing brick).
  VKBrick *ChangeEyeModell(int index, const VKPropIDList &list);
  // Opens a shield: its first act deactivated, its active flag cleared.
  void ChangeSonaredEyeModell(int32_t shield);
  // Closes a shield again when the eye has health left.
  void BackOldEyeModel(int health, int32_t shield);
  // The model's own mesh and own copies of its materials; the transparency
  // of every material of its mesh.
  static void CloneMeshMat(VKModel *model);
  static void SetTransparency(VKModel *model, float t);

  // --- frame step ----------------------------------------------------------------
  void GenerateBabyFoe();
  // Where the player stands relative to the mouth: 5 right in front of it,
  // 1 in front, 2 near the pivot, 0 elsewhere; 10 without a mouth.
  int ZuvoReachable(const VKVect &target, const VKVect &pivot);

  // --- arm routines (one frame each) ---------------------------------------------
  int ArmBack(VKSkeletonModel *arm, float &a1);
  int KarTamaszt(VKSkeletonModel *arm, float &a1, float &a3, float &a4);
  int KarTamaszt2(VKSkeletonModel *arm, float &a1, float &a3, float &a4);
  void Megut(VKVect target, VKSkeletonModel *arm, float &a1, float &a3, float &a4, float &sweep);
  void KaromZar(VKSkeletonModel *arm, int32_t &counter);
  void KaromNyit(VKSkeletonModel *arm, int32_t &counter);
  void HomokKavar(VKSkeletonModel *arm, int bone);
  int UjjCsobban(VKSkeletonModel *arm);

  // The state machines of the frame step.
  void TongueStep();
  void ArmStep();

  // The boss's template (class defaults without one).
  TRFoeHeadProps &Tpl() const;

 // State changes, traced (statetrace.h).
  void SetPhase(int32_t v);
  void SetArmPhase(int32_t v);
  void SetNyelvPhase(int32_t v);
  void SetHeadPhase(int32_t v);

 private:
  int32_t LakeCovered() const;
  void WatchLake();
  void Lasers();
  void HeadMotion(float b);
  void HeadGesture();
  void Swing(float d);
  void Recentre();
  void Fog();
  void PoseArms();
  void Sand();
  void ShieldTimers();
  void Bite();
  void EndFrame();
  void GasRelease(VKSkeletonModel *arm);
  void SequenceEnd();
  void SlamStep();
  void SweepStep();
  void SplashStep();
  void AttackStep();
  void ReadyEnd();
  float RootBearing();
  int PropStep(VKSkeletonModel *arm, float a1, float centre, float &a3, float &a4, int n, int need, bool spread);
  bool SetupArm(int32_t id, VKHandleRef<VKSkeletonModel> &arm, float a1, float a4, float &a3);
};

class TRFoeHeadProps : public TRTongueActProps {
 public:
  TR_FOEHEAD_FIELDS_A(VK_FIELD_DECLARE)
  VKPropInt m_Health3;
  TR_FOEHEAD_FIELDS_B(VK_FIELD_DECLARE)
  TRFoeHeadProps();
};

// The head model's message handler: a power 'SONR' on a living eye opens
// its shield (1; 0 for any other sonar), a 'CHRG' into an open eye from
// its front hurts it, a 'CHRG' on the third eye nods or shows it (1); 0 for
// every other code. It finds the boss at the head of the brick's act list.
int32_t FoeHeadSonHnd(VKBrick *brick, int32_t code, float *args);

using TRFoeHeadFactory = VKActFactoryOf<TRFoeHead, TRFoeHeadProps>;
extern TRFoeHeadFactory TRFoeHeadFactoryInstance;
