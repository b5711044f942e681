// Collectible rewards: TRRewardReference, a reference brick whose template
// names the bit of "GeneralReward" it stands for and the camera point that
// shows it, and TRGeneralReward, the act in the reference's prototype that
// colours the reward by its bit, runs the camera show and records the
// pick-up when the player touches it.
#pragma once
#include <cstdint>

#include "VK/actlib.h"
#include "VK/vkbricks.h"

#define TR_REWARDREFERENCE_FIELDS(X)                                                                \
  X(VKPropInt, m_Bit)         /* only the low 3 bits are used */                                    \
  X(VKPropInt, m_Byte)        /* only the low 5 bits are used */                                    \
  X(VKPropID, m_Campos)       /* camera draw point showing the reward when it is created; 0 none */ \
  X(VKPropInt, m_Period, 10)  /* length of the camera show in quarter seconds */

class TRRewardReferenceProps : public VKReferenceProps {
 public:
  TR_REWARDREFERENCE_FIELDS(VK_FIELD_DECLARE)
  TRRewardReferenceProps() { TR_REWARDREFERENCE_FIELDS(VK_FIELD_DEFAULT) }
};

class TRRewardReference : public VKReference {
 public:
  VKBrickFactory *GetBrickFactory() override;
  static VKBrickFactory *Factory();
};

#define TR_GENERALREWARD_FIELDS(X) \
  X(VKPropID, m_ColorizeAct)       \
  X(VKPropID, m_Ring1Act)          \
  X(VKPropID, m_Ring2Act)          \
  X(VKPropID, m_Sound)

class TRGeneralRewardProps : public VKActProps {
 public:
  TR_GENERALREWARD_FIELDS(VK_FIELD_DECLARE)
};

class TRGeneralReward : public VKAct {
 public:
  TR_GENERALREWARD_FIELDS(VK_FIELD_DECLARE)
  int32_t m_Count = 0;    // camera-show frames left
  int32_t m_ToResid = 0;  // 1 while the owner was made resident for the show

  VKActFactory *GetActFactory() override;
  void Execute() override;
  void OnActivate() override;
  void OnAutoCollision(VKColiInfo *info, int side) override;

 private:
  // The owner's template as a reward reference (null for any other owner).
  TRRewardReferenceProps *Reference() const;
  // Ends a running camera show: the point off, 'CTL1' to the player, the
  // show not repeated, the owner automatic again when it was made resident.
  void EndShow(TRRewardReferenceProps &t);
};

using TRRewardReferenceFactory = VKBuiltinBrickFactory<TRRewardReference, TRRewardReferenceProps>;
using TRGeneralRewardFactory = VKActFactoryOf<TRGeneralReward, TRGeneralRewardProps>;
extern TRRewardReferenceFactory TRRewardReferenceFactoryInstance;
extern TRGeneralRewardFactory TRGeneralRewardFactoryInstance;

// The size of "GeneralReward" and its storage flags (game-persistent).
constexpr int32_t TR_REWARD_BYTES = 32, TR_REWARD_FLAGS = 2;
