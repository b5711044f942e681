// The game's model bricks: TRModel, scenery that answers the player's sonar
// and charge by activating an act named in the level; JXEnvModel, a TRModel
// whose reflective materials are environment-mapped from the camera before
// every draw; and TRGift, the collectible the player touches or hits with
// sonar, which hides for its effect time after it was taken and is removed
// for the rest of the level once the player no longer needs it.
#pragma once
#include <cstdint>

#include "VK/vkbricks.h"
#include "VK/vkmodel.h"
#include "VK/vkprop.h"

class TRActor;

#define TR_MODEL_FIELDS(X)                                                            \
  X(VKPropSet, m_SonarGroup)      /* sonar group bits, for the acts that test them */ \
  X(VKPropID, m_OnSonarHit)       /* activated by a sonar hit */                      \
  X(VKPropID, m_OnPowerSonarHit)  /* ... while the player has the power sonar */      \
  X(VKPropID, m_OnCharge)         /* activated by a charge hit */                     \
  X(VKPropReal, m_damage)         /* for the acts that use the model */

class TRModel : public VKModel {
 public:
  TR_MODEL_FIELDS(VK_FIELD_DECLARE)
  float m_charged = 0;

  TRModel();
  ~TRModel() override = default;
  // The template's mass.
  float GetMass() override;
  VKBrickFactory *GetBrickFactory() override;
  static VKBrickFactory *Factory();
};

class TRModelProps : public VKModelProps {
 public:
  TR_MODEL_FIELDS(VK_FIELD_DECLARE)
  VKPropReal m_Mass;  // template only
  TRModelProps();
};

// 'CHRG' activates m_OnCharge, 'SONR' m_OnPowerSonarHit or m_OnSonarHit;
// every message ends here (0).
int32_t TRModelHnd(VKBrick *brick, int32_t code, float *args);

class JXEnvModel : public TRModel {
 public:
  // The vertex ranges (first, count) of the environment-mapped triangle
  // sets, grown as needed.
  int32_t *m_pEnvList = nullptr;
  int32_t m_nEnvNum = 0;
  int32_t m_bMorph = 0;  // 1 while the model holds its own copy of the mesh

  ~JXEnvModel() override;
  void Init(VKBrickProps *props) override;
  void Render(VKMatrix &m) override;
  VKBrickFactory *GetBrickFactory() override;
  static VKBrickFactory *Factory();
  // The environment texture coordinates of the listed vertices.
  void CalcUV();
};

#define JX_ENVMODEL_FIELDS(X)     \
  X(VKPropReal, tileu, 1.0f)      \
  X(VKPropReal, tilev, 1.0f)      \
  X(VKPropInt, type, 0)           \
  X(VKPropIntList, usevertpos, 1)

class JXEnvModelProps : public TRModelProps {
 public:
  JX_ENVMODEL_FIELDS(VK_FIELD_DECLARE)
  JXEnvModelProps();
};

#define TR_GIFT_FIELDS(X)                                                               \
  X(VKPropIntList, m_nCode, 0)        /* the gift code the player act is asked about */ \
  X(VKPropReal, m_EffectTime, 30.0f)  /* seconds the gift stays away once taken */      \
  X(VKPropID, m_idSound)              /* played when taken */                           \
  X(VKPropID, m_idOnHit)              /* requested when taken */                        \
  X(VKPropID, m_SonarMap)

class TRGift : public JXEnvModel {
 public:
  TR_GIFT_FIELDS(VK_FIELD_DECLARE)
  int32_t m_ActiveGift = -1;  // last appearance applied; -1 forces the first
  float m_Invisible = 0;      // 0 fully shown .. 1 fully hidden

  TRGift();
  void Execute() override;
  void OnActivate() override;
  VKBrickFactory *GetBrickFactory() override;
  static VKBrickFactory *Factory();
  // The player touched the gift (code 6, or 7 while charging).
  void OnDaroderHit(TRActor *actor, int code);
  void SetModelAlphaTree(float alpha);
  void SetGiftAppearance(int active);

 private:
  // A hide time further away than one effect time is dropped.
  void CheckTime(int32_t now);
};

class TRGiftProps : public JXEnvModelProps {
 public:
  TR_GIFT_FIELDS(VK_FIELD_DECLARE)
  int32_t m_InvisibleTo = 0;  // game time (ms) until which the gift stays hidden
  VKPropIntArray m_tasknum;   // objectives marked done when taken
  TRGiftProps();
};

// 'SONR' becomes message 5 to the player with the gift; any other message
// goes on to the gift's parent.
int32_t GiftHnd(VKBrick *brick, int32_t code, float *args);

extern VKBuiltinBrickFactory<TRModel, TRModelProps> TRModelFactoryInstance;
extern VKBuiltinBrickFactory<JXEnvModel, JXEnvModelProps> JXEnvModelFactoryInstance;
extern VKBuiltinBrickFactory<TRGift, TRGiftProps> TRGiftFactoryInstance;
