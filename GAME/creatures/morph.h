// The player's transformation into another creature and back.
//
// MorphEffect (on any brick) dissolves the form being left into 492
// sparkles (one sprite drawn at each of the first 492 vertices of a
// sparkle mesh), gathers them on a spinning sphere and spreads them over
// the form being entered, fading the real models out and in. It runs from
// OnRender, once per drawn frame (its random-free steps included): while
// the game is paused it draws but does not advance. Its sub-counter steps
// m_Frame every fourth drawn frame, and 'CTL0' goes to the player in every
// drawn frame. Direction: the template's "m_Transform" (0 into the other
// form, 1 back into the dolphin). Going in, it starts the form's control
// act (DolphCtrl2 or DolphCtrl3) in its spreading phase; going back, it
// ends by giving the player 'CTL1' and 'IDL1'. Only one effect runs at a
// time (MorphEffect::m_OnMorph, cleared at every level start). An effect
// whose sparkle meshes hold fewer than 492 vertices, or that lacks its
// sprite, sphere brick or form model, refuses before it takes anything
// from the player:
//   game: MorphEffect ID: WHY: deactivated
//
// DolphCtrl2 and DolphCtrl3 (on the form model; its parent brick moves)
// replace the player controller while the player is transformed: the
// first swims like a fish (stick steering, swim button), the second pulses
// up and down (swim and charge buttons) with an orbiting camera. Both
// retry their setup (camera, the dolphin model, the bubble brick) each
// frame until it is complete, send 'AIRF' {5} to the player every frame,
// keep game flag 8 (movie mode) off while they run, and end by writing
// "m_Transform" 1 into the effect's template and activating it. The stick
// axes 0 and 1 are negated when the player's flags hold 0x800. DolphCtrl2
// consumes "m_InitSpeed" (a real under an id descriptor) and "m_Time" in
// its template; both acts put their template's values back from the copy
// taken at the first activation of the level each time they are activated.
// Without a "m_Buble" brick (0 names none either) the setup never
// completes: the act retries and does nothing else. DolphCtrl3 takes the
// dolphin model afresh at each activation, so that a second transformation
// hides it again. Without its
// effect act a control act ends by handing control back itself ('CTL1',
// the dolphin model shown, the player's gift cleared):
//   game: DOLPHCTRL ID: no transformation effect: control handed back in frame N
//
// ShowMorphAbility (on any brick) twinkles stars over a model (the player's
// dolphin by default) from OnRender until it is switched off (m_Off) and
// its stars have finished. A model whose mesh holds fewer than 1000
// vertices (the stars pick vertices 0..999) refuses.
#pragma once
#include <cstdint>

#include "VK/actlib.h"
#include "VK/vkfields.h"
#include "VK/vkhandle.h"
#include "VK/vkmorani.h"

class TRDaroderCamera;
class TRCamDrawPoint;
class VK3dSprite;
class VKModel;
class VKSkeletonModel;

// --- the control acts ---------------------------------------------------------------

// Shared part of the two control acts: setup, input, the end.
class TRFormCtrl : public VKAct {
 public:
  int32_t m_Counter = 0;  // setup steps done, then the glide counter
  VKPropID m_origTarget;  // the camera's saved target
  VKHandleRef<VKBrick> m_pModel;
  VKHandleRef<TRDaroderCamera> pCamera;
  VKHandleRef<VKBrick> pZuvoModel;
  VKHandleRef<VKBrick> pBuble;
  float rUD = 0, rLR = 0, rRL = 0;

 protected:
  // The three setup steps; false while one is still missing (the caller
  // returns and retries next frame).
  bool Setup(bool retarget);
  // Reads rLR, rUD (negated under the player's 0x800) and rRL.
  void ReadStick();
  // The hand-over to the transformation effect; false when the effect act
  // is missing (control was handed back instead).
  bool End(bool ctrl2);
  // The template values the act consumes, put back at each activation.
  void RestoreConsumed();
  virtual int32_t MorphEffectID() const = 0;
  virtual int32_t ZuvoModelID() const = 0;
  virtual int32_t BubleID() const = 0;
};

#define TR_DOLPHCTRL_FIELDS(X) \
  X(VKPropID, m_ZuvoModel)     \
  X(VKPropID, m_Buble)         \
  X(VKPropID, m_MorphEffect)

class DolphCtrl2Props : public VKActProps {
 public:
  TR_DOLPHCTRL_FIELDS(VK_FIELD_DECLARE)
  VKPropReal m_InitSpeed;  // registered as an id: its 32 bits are a float
  VKPropInt m_Time;
};

class DolphCtrl2 : public TRFormCtrl {
 public:
  int32_t m_Counter2 = 0;
  int32_t m_Collided = 0;  // 0 none, 1 at the next suitable phase, 2 at once, 3 waiting for the effect
  int32_t m_IdleFrame = 0;
  float m_Speed = 0, m_Phase = 0, m_PhaseInc = 0;
  VKAngle m_Alfa = 0, m_Beta = 0, m_Gamma = 0;
  VKVect m_vTarget, m_vPos;

  VKActFactory *GetActFactory() override;
  static VKActFactory *Factory();
  void OnActivate() override;
  void OnDeactivate() override;
  void Execute() override;

 protected:
  int32_t MorphEffectID() const override;
  int32_t ZuvoModelID() const override;
  int32_t BubleID() const override;
};

#define DOLPHCTRL3_FIELDS(X)                                 \
  X(VKPropInt, m_Time)            /* registered, not used */ \
  X(VKPropReal, m_CamDist)                                   \
  X(VKPropReal, m_CamSpeedRatio)

class DolphCtrl3Props : public VKActProps {
 public:
  TR_DOLPHCTRL_FIELDS(VK_FIELD_DECLARE)
  VKPropReal m_InitSpeed;  // registered, not used
  DOLPHCTRL3_FIELDS(VK_FIELD_DECLARE)
  VKPropResource m_Morph;
};

class DolphCtrl3 : public TRFormCtrl {
 public:
  int32_t m_Counter2 = 0;
  int32_t m_Phase = 0;
  float m_Speed = 0, m_RealPhase = 0, m_PhaseInc = 0;
  VKAngle m_Alfa = 0, m_Beta = 0, m_Gamma = 0;
  VKHandleRef<VKBrick> m_pModelParent;
  VKHandleRef<VKBrick> m_pRealCamera;
  VKMorphAnimInfo AnimInfo;
  VKCompMorphAnim *pRes = nullptr;
  int32_t SeqLen = 0;
  VKPropResource m_Morph;
  float m_CamAngle = 0, m_Cax = 0, m_Cay = 0, m_Caz = 0;
  int32_t m_Collided = 0;

  VKActFactory *GetActFactory() override;
  static VKActFactory *Factory();
  void OnActivate() override;
  void OnDeactivate() override;
  void Execute() override;

 protected:
  int32_t MorphEffectID() const override;
  int32_t ZuvoModelID() const override;
  int32_t BubleID() const override;
};

// --- the effect ---------------------------------------------------------------------

#define TR_MORPHEFFECT_FIELDS(X)       \
  X(VKPropID, m_FirstID)               \
  X(VKPropID, m_OtherID)               \
  X(VKPropID, m_SphereID)              \
  X(VKPropID, m_RealFID)               \
  X(VKPropID, m_RealOID)               \
  X(VKPropID, m_FxSphereID)            \
  X(VKPropID, m_SpriteID)              \
  X(VKPropReal, m_SphereRad)           \
  X(VKPropReal, m_SpriteMax)           \
  X(VKPropReal, m_SpriteInc)           \
  X(VKPropReal, m_SphereMax)           \
  X(VKPropReal, m_SphereInc)           \
  X(VKPropReal, m_ParticleStartSpeed)  \
  X(VKPropReal, m_ParticleAccel)       \
  X(VKPropID, m_Ctrl2Act)              \
  X(VKPropID, m_CameraMagnet)          \
  X(VKPropReal, m_CameraMagnetDist)    \
  X(VKPropInt, m_Transform)            \
  X(VKPropInt, m_Ability)              \
  X(VKPropID, m_ShowAbilityAct)        \
  X(VKPropID, snd_MorphIn)             \
  X(VKPropID, snd_MorphOut)            \
  X(VKPropInt, m_FakeMorph)

class MorphEffectProps : public VKActProps {
 public:
  TR_MORPHEFFECT_FIELDS(VK_FIELD_DECLARE)
};

struct TRSparkle {
  VKVect pos, dir;
};

class MorphEffect : public VKAct {
 public:
  static constexpr int32_t kSparkles = 492;
  static int32_t m_OnMorph;  // 1 while an effect runs

  int32_t m_NumVert = 0;
  TRSparkle *m_pBumm = nullptr, *m_pBumm2 = nullptr;
  VKVect CenterVec;
  VKHandleRef<VK3dSprite> pSprite;
  VKHandleRef<VKBrick> pCamera;
  VKHandleRef<TRCamDrawPoint> pCameraMagnet;
  VKHandleRef<VKBrick> pSphere;
  int32_t m_Frame = 0, m_State = 0, m_State2 = 0;
  float sx = 0, sy = 0, sz = 0;
  float m_AktScale = 0;
  VKHandleRef<VKModel> m_pFRModel, m_pORModel;
  int32_t m_Dir = 0;  // the direction taken at activation

  ~MorphEffect() override;
  VKActFactory *GetActFactory() override;
  static VKActFactory *Factory();
  void OnActivate() override;
  void OnDeactivate() override;
  void OnRender() override;

 private:
  void FreeSparkles();
  void PlaceMagnet();
};

// --- the ability display -------------------------------------------------------------

#define TR_SHOWABILITY_FIELDS(X)        \
  X(VKPropID, m_SpriteID, 0)            \
  X(VKPropInt, m_StarNum, 200)          \
  X(VKPropReal, m_ScaleSpeed, 0.2f)     \
  X(VKPropInt, m_MaxWait, 30)           \
  X(VKPropReal, m_SpriteScale, 0.2f)    \
  X(VKPropInt, m_DeactTime, -1)         \
  X(VKPropReal, m_Dist, 1.05f)          \
  X(VKPropID, m_OtherModelID, 0)        \
  X(VKPropID, snd_Sound, 0)

class ShowMorphAbilityProps : public VKActProps {
 public:
  TR_SHOWABILITY_FIELDS(VK_FIELD_DECLARE)
  float m_SphereRadius = 0;
  ShowMorphAbilityProps();
};

struct TRStar {
  int32_t vertex;
  float t;
  int32_t pause;
};

class ShowMorphAbility : public VKAct {
 public:
  TRStar *m_pStars = nullptr;
  int32_t m_NumStars = 0;
  VKHandleRef<VKModel> m_pModel;
  VKHandleRef<VK3dSprite> m_pSprite;
  VKHandleRef<VKBrick> m_pCamera;
  int32_t m_Off = 0;

  ~ShowMorphAbility() override;
  VKActFactory *GetActFactory() override;
  static VKActFactory *Factory();
  void OnActivate() override;
  void OnDeactivate() override;
  void OnRender() override;
};

// The level start's reset of the transformation: no effect running, the
// control acts' consumed template values taken afresh.
void TRMorphLevelReset();

using DolphCtrl2Factory = VKActFactoryOf<DolphCtrl2, DolphCtrl2Props>;
using DolphCtrl3Factory = VKActFactoryOf<DolphCtrl3, DolphCtrl3Props>;
using MorphEffectFactory = VKActFactoryOf<MorphEffect, MorphEffectProps>;
using ShowMorphAbilityFactory = VKActFactoryOf<ShowMorphAbility, ShowMorphAbilityProps>;
extern DolphCtrl2Factory DolphCtrl2FactoryInstance;
extern DolphCtrl3Factory DolphCtrl3FactoryInstance;
extern MorphEffectFactory MorphEffectFactoryInstance;
extern ShowMorphAbilityFactory ShowMorphAbilityFactoryInstance;
