// The hatchery's machine head: a head at the world origin with one jointed
// arm (a skinned model of at least 35 bones) ending in a three-fingered
// claw. It serves the job queue of the level (hatchery.h): fetches a fish
// from its pool and drops it over an egg, carries new eggs from the pipe to
// their nests, throws hatched eggs into the bin; grabs the dazed player and
// drops him over an egg. A force field of two shells guards it and opens
// for a while after each malfunction (the arm hit the pool, the closed bin
// gate, or grabbed at nothing); only then do charges and power sonar hurt
// its brain. Below zero brain energy it plays its defeat: the arm spins,
// bangs three times, flashes and explodes, the births stop and the two
// foes blow up; `Explode` 2 ends the fight.
//
// The arm: three joint groups of bones turned about their x axes by the
// bend alfa1 and lift alfa2, the whole arm turned about y by base_y; a
// step of inverse kinematics per frame reaches a point (it relies on the
// head standing at the origin). Five cylinders along the arm push the
// player away. The fish pool's 16 fish and the ring effect run on drawn
// frames (OnRender); everything else on executed frames.
//
// Trace: state changes (TRSetState, fields "state" and "expo"), messages
// (gamemsg.h), and a queue entry freed because its brick is gone:
//   game: hatchery slot N of command C freed: its brick is gone in frame F
#pragma once
#include <cstdint>

#include "GAME/core/creaturekit.h"
#include "VK/actlib.h"
#include "VK/vkfields.h"
#include "VK/vkhandle.h"
#include "VK/vkmath.h"

class VKModel;
class VKSkeletonModel;
class VK3dSprite;
class VKLight;
class HatcherySwitch;
struct COMMAND;

#define HATCHERY_HEAD_FIELDS(X)              \
  X(VKPropID, ArmID)                         \
  X(VKPropID, DiedArmID)                     \
  X(VKPropID, ShotID)                        \
  X(VKPropID, QVTr_1)                        \
  X(VKPropID, QVTr_2)                        \
  X(VKPropID, QVTr_3)                        \
  X(VKPropID, Fish1ID)                       \
  X(VKPropID, Fish2ID)                       \
  X(VKPropID, Fish3ID)                       \
  X(VKPropID, TrashPos)                      \
  X(VKPropID, PoolID)                        \
  X(VKPropID, Ribbon1ID)                     \
  X(VKPropID, Ribbon2ID)                     \
  X(VKPropID, HealthLightID)                 \
  X(VKPropID, CameraEnd1)                    \
  X(VKPropID, CameraEnd2)                    \
  X(VKPropInt, ShotEnd, 150)                 \
  X(VKPropReal, BrainEnergy, 100.0f)         \
  X(VKPropReal, KabaSpeed, 0.01f)            \
  X(VKPropReal, EggPosY, 1.5f)               \
  X(VKPropReal, EggLiftY, 5.0f)              \
  X(VKPropReal, EggDropUpY, 3.0f)            \
  X(VKPropReal, FishPosY, 1.5f)              \
  X(VKPropReal, ZuvoPosY, 1.5f)              \
  X(VKPropReal, FishDropY, 11.0f)            \
  X(VKPropReal, FishDropUpY, 2.0f)           \
  X(VKPropReal, ZuvoDropUpY, 4.0f)           \
  X(VKPropInt, FishDropTime, 132)            \
  X(VKPropReal, FishDropSpeed, 0.046f)       \
  X(VKPropInt, AngleAcc, 10000000)           \
  X(VKPropVect, TargetFish)                  \
  X(VKPropID, BurokID)                       \
  X(VKPropID, BurokKulsoID)                  \
  X(VKPropID, Bub1)                          \
  X(VKPropID, Bub2)                          \
  X(VKPropID, Bub3)                          \
  X(VKPropID, Foe_1)                         \
  X(VKPropID, Foe_2)                         \
  X(VKPropID, snd_Karmozog)                  \
  X(VKPropID, snd_ForceField)                \
  X(VKPropID, snd_Shot)                      \
  X(VKPropID, snd_Malfunction)               \
  X(VKPropID, snd_KillLights)                \
  X(VKPropID, snd_EatFish)                   \
  X(VKPropID, snd_Karporog)                  \
  X(VKPropID, snd_Karpattan1)                \
  X(VKPropID, snd_Karpattan2)                \
  X(VKPropID, snd_Karpattan3)                \
  X(VKPropID, snd_Karrobban)                 \
  X(VKPropID, snd_OranicExpl)                \
  X(VKPropID, snd_KarVillan)                 \
  X(VKPropInt, ExplSoundStart1)              \
  X(VKPropInt, ExplSoundStart2)              \
  X(VKPropInt, ExplSoundStart3)              \
  X(VKPropReal, FishEnergy)                  \
  X(VKPropID, EffaID)                        \
  X(VKPropReal, EffectSpeed, 0.02f)          \
  X(VKPropReal, EffectAlfaS, 0.02f)          \
  X(VKPropInt, EffectTime, 100)              \
  X(VKPropInt, TIHead)                       \
  X(VKPropReal, TRHead)                      \
  X(VKPropID, Torus)                         \
  X(VKPropID, LightModel)                    \
  X(VKPropID, WhiteSprite)                   \
  X(VKPropReal, WhiteSpriteScale)            \
  X(VKPropID, m_GiftLittleBubble)            \
  X(VKPropReal, m_ExplodeTime1, 80.0f)       \
  X(VKPropReal, m_ExplodeTime2, 80.0f)       \
  X(VKPropReal, m_ExplodeTime3, 60.0f)       \
  X(VKPropReal, m_ExplodeTime4, 1.0f)        \
  X(VKPropReal, m_ExplodeTime5, 80.0f)       \
  X(VKPropReal, m_ScreenAlpha1, 0.4f)        \
  X(VKPropID, m_SharkTractor)                \
  X(VKPropID, m_SharkAction)                 \
  X(VKPropID, m_ConvSwitch)                  \
  X(VKPropID, m_ShotModel1)                  \
  X(VKPropID, m_ShotModel2)                  \
  X(VKPropID, m_ShotModel3)                  \
  X(VKPropID, m_Ivhegeszto)                  \
  X(VKPropInt, m_WaitAtStart, 0)             \
  X(VKPropID, m_OrigCam)                     \
  X(VKPropID, m_TrashCam)                    \
  X(VKPropID, m_PoolCam)                     \
  X(VKPropID, m_ConvCam)                     \
  X(VKPropInt, m_TrashCamEnable)             \
  X(VKPropInt, m_PoolCamEnable)              \
  X(VKPropInt, m_ConvCamEnable)

class HatcheryHeadProps;

class HatcheryHead : public VKAct {
 public:
  // One pool fish.
  struct FISHES {
    int32_t state = 0;
    int32_t count = 0;
    float phase = 0;
    ANGLE ay = 0, tay = 0, az = 0, taz = 0;
    VKVect pos, speed;
    VKHandle fish_mod = 0;
  };
  // One arm segment of the collision test.
  struct CYL {
    int32_t type = 0;
    VKVect p1, p2;
    float len = 0, r = 0;
    VKVect hit;
    int32_t info = 0;
  };
  static const int32_t bones[18];
  static const int32_t cyl_point[10];
  static constexpr int kFish = 16;

  HatcheryHeadProps *GP = nullptr;
  VKHandle arm = 0, diedarm = 0, burok = 0, burokkulso = 0, pool = 0, effa = 0, pTorus = 0, pLightModel = 0,
           m_pConveyor1 = 0, m_pConveyor2 = 0, fish1 = 0, fish2 = 0, fish3 = 0, pWhiteSprite = 0, xLight = 0,
           m_pConvSwitch = 0, m_pIvhegeszto = 0;
  ANGLE alfa1 = 0, alfa2 = 0;
  ANGLE base_y = 0, base_ty = 0;
  int32_t base_dif = 0;
  int32_t finger = 0, fingerok = 0, okke = 0;
  int32_t state = 0, expo = 0;
  int32_t loves = 0, loves_end = 0;
  ANGLE robbt = 0;
  int32_t angs[3] = {};
  int32_t acom = 0;  // the queue slot served (1 or 2), 0 none
  FISHES fish[kFish];
  int32_t moved_fish = -1;
  VKVect source, source_up, target, target_up, zuvo_target, magepos;
  float brain_energy = 0;
  CYL cyl[5];
  int32_t FishFreeze = 0;
  float LiftUpHead = 0;
  float effa_sc[3] = {}, effa_alf[3] = {};
  int32_t efftimer = 0, effect1_on = 0;
  VKMatrix effect1_mtx;
  int32_t KabaOn = 0;
  float m_Kaba = 0;
  int32_t zuvo_ctrl_off = 0;
  VKHandle egg_wait_zuvo = 0;
  float healtlightmult = 0;
  int32_t CatchWait = 0;
  float alpha_delta_1 = 0, alpha_delta_2 = 0, alpha_delta_3 = 0, m_alpha_delta_1 = 0;
  VKVect m_ShotVect1, m_ShotVect2, m_ShotVect3;
  int32_t m_PoolCounter = 0, m_BurokCounter = 0;
  int32_t m_ShakeCounter = 0, m_CanShake = 0;
  int32_t m_FirstFrame = 0;
  int32_t m_OrigCam = 0, m_TrashCam = 0, m_PoolCam = 0, m_ConvCam = 0;
  int32_t m_TrashCamCount = 60, m_PoolCamCount = 60, m_ConvCamCount = 60;
  int32_t m_Mal2ChargeCounter = 0;
  int32_t posfish = 0, posegg = 0, posbin = 0;
  VKVect p;  // the player's world position this frame

  VKActFactory *GetActFactory() override;
  static VKActFactory *Factory();
  void OnActivate() override;
  void OnDeactivate() override;
  void Execute() override;
  void OnRender() override;

  void RotateArm(int bone, int32_t angle);
  void CalcAngles(const VKVect &target, int tolerance);
  void OpenFinger(int limit);
  void CloseFinger(int limit);
  void ShakeArm();
  void ShakeArm2();
  int Cyl_Sph(const VKVect &centre, float radius);
  void Fill_Cyl(int i, const VKVect &p1, const VKVect &p2);
  void Init_Cyl(int i, int type, float r);
  void ENDPOS(VKBrick *b);
  void ENDPOSFISH(VKVect &v);
  void BINPOS(VKVect &v);
  void ENDPOSZUVO(VKVect &v);
  void KabaInit();
  void Kaba();
  void FishLiveUp(int i);
  int FindFish();
  void Effect1_Init();
  // The arm pose from alfa1, alfa2 and base_y.
  void PoseArm();
  // The claw bone's world position.
  VKVect Tip();
  // Explosion preset 1 at the last contact and the spark sound.
  void Explosion();

  VKSkeletonModel *Arm() const;
  VKModel *Model(VKHandle h) const;
  VKBrick *Brick(VKHandle h) const;
  COMMAND *Acom() const;

 private:
  void Prologue(bool &done);
  void StateStep();
  void Defeat(bool &endFrame);
  void Tail();
  void Fold(bool &folded);
  void Aim(const VKVect &P);
  void Turn(bool shake = true);
  void HitPool();
  void HitGate();
  void ArmHit(uint8_t bit);
  void Release();
  void Serve();
  void SyncPool();
  void ShotModelsBack();
  void StopTraces();
  void CutBack(int32_t &count);
  void Fish(bool paused);
  void Rings();
  void PlayerPull();
  // The three finger bones from the claw opening.
  void PoseFingers();
  void WorldArm(VKMatrix &m);
};

class HatcheryHeadProps : public VKActProps {
 public:
  HATCHERY_HEAD_FIELDS(VK_FIELD_DECLARE)
  HatcheryHeadProps();
  void OnStart() override;
  void OnStop() override;
};

// Answers 0 to everything once the fight is over; 'CHRG' and 'SONR' hurt the
// brain while the force field is down; -1 for other codes.
int32_t HatcheryHeadHnd(VKBrick *brick, int32_t code, float *args);

using HatcheryHeadFactory = VKActFactoryOf<HatcheryHead, HatcheryHeadProps>;
extern HatcheryHeadFactory HatcheryHeadFactoryInstance;
