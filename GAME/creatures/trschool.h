// Creature populations: the fish school TRFishCtrl on its group brick (a
// TRFishReference) and the jellyfish group TRJellyCtrl, both clone
// populations of TRMultiLODAct.
//
// A school's group brick wanders between random points of its home box,
// follows the player who knows the fish song, runs, flees or escapes; its
// fish move between random points of a smaller box around it. A second
// brick, the group body ("m_GroupID"), carries the sphere that the sonar and
// the player's charge hit and the moving part that carries the group brick
// with collision. Jellyfish rise and sink inside the placement box in
// planned legs with pauses between.
//
// Headings are angle words from +x toward +z (atan2(z, x)).
#pragma once
#include <cstdint>

#include "GAME/core/creaturekit.h"
#include "GAME/creatures/movclass.h"
#include "GAME/creatures/trlod.h"
#include "VK/vkhandle.h"
#include "VK/vkprop.h"

class DolphCtrl;
class TRActor;
struct VKColiInfo;

#define TR_FISHREFERENCE_FIELDS(X)   \
  X(VKPropBox, m_HomeBox)            \
  X(VKPropReal, m_SpeedFactor, 5.5f) \
  X(VKPropID, m_EscapeID, 0)

class TRFishReferenceProps : public TRMultiReferenceProps {
 public:
  TR_FISHREFERENCE_FIELDS(VK_FIELD_DECLARE)
  TRFishReferenceProps();
};

class TRFishReference : public TRMultiReference {
 public:
  VKBrickFactory *GetBrickFactory() override;
  static VKBrickFactory *Factory();
};

// One fish of a school.
struct fish {
  VKVect posf;            // the fish's target point in the group's frame
  float speed = 0;        // distance per frame
  float morph_speed = 0;  // its own swimming-animation speed
};

#define TR_FISHCTRL_FIELDS(X)  \
  X(VKPropInt, m_Type, 0)      \
  X(VKPropReal, m_Scale, 1.0f)

#define TR_FISHCTRL_FIELDS2(X)           \
  X(VKPropReal, m_GroupSpeed, 0.5f)      \
  X(VKPropReal, m_GroupSpeedRange, 0.3f) \
  X(VKPropReal, m_GroupRotSpeed, 90.0f)  \
  X(VKPropReal, m_FishSpeed, 0.1f)       \
  X(VKPropReal, m_FishSpeedRange, 0.3f)  \
  X(VKPropReal, m_Damage, 0.0f)          \
  X(VKPropID, m_DieSndID, 0)             \
  X(VKPropInt, m_DieCnt, 60)             \
  X(VKPropInt, m_LifeTime, 30)           \
  X(VKPropInt, m_IsScroll, 0)

class TRFishCtrlProps : public TRMultiLODActProps {
 public:
  TR_FISHCTRL_FIELDS(VK_FIELD_DECLARE)
  VKPropID m_GroupID;
  TR_FISHCTRL_FIELDS2(VK_FIELD_DECLARE)
  VKPropIntArray m_tasknum;
  TRFishCtrlProps();
};

class TRFishCtrl : public TRMultiLODAct {
 public:
  VKPropID m_GroupID;
  fish *m_Fishes = nullptr;
  VKVect m_Posw, m_Posf, m_Posi, m_Posb;
  float m_Speed = 0;
  ANGLE m_CrtAng = 0, m_CrtAngx = 0, m_AngSpeed = 0;
  VKBox m_HomeBox;
  int32_t m_UpDown = 0;
  float m_OldLen2 = 0;
  VKHandleRef<VKBrick> m_Group;
  int32_t m_Status = 0;
  float m_SpeedUp = 0, m_OldSpeedUp = 0;
  int32_t m_MainFish = 0;
  float m_Decel = 0;
  int32_t m_AutoCount = 0;
  VKVect m_OldSpeed, m_OldPos, m_SonarDir;
  int32_t m_ToCamera = 0, m_Run = 0;
  float m_SumAng = 0;
  int32_t m_IsColli = 0;

  TRFishCtrl();
  // The release of OnDeactivate, for an owner deleted with the act active.
  ~TRFishCtrl() override;
  VKActFactory *GetActFactory() override;
  static VKActFactory *Factory();
  void OnActivate() override;
  void OnDeactivate() override;
  void Execute() override;
  void OnAutoCollision(VKColiInfo *info, int side) override;

  // A new goal and a speed-up; mode 1 and 2 gather the fish tightly.
  void SpeedUp(VKVect *target, float factor, int mode);
  void MoveSchool(VKVect *dir, float len2);
  void MoveInSchool(float d);
  void CheckFishCollision(int i, TRActor *actor, VKColiInfo *info, float damage);

  TRFishCtrlProps *Props();
  // The group brick's template, null when it is not a school's.
  TRFishReferenceProps *RefProps();

 private:
  void StopFollowing();
  // The group body's first primitive; null without one.
  VKPrim *GroupPrim();
  void SetPrimGroups(int32_t attack, int32_t sensor);
  void MakeResident();
  void ResetTurn();
  void Release();
};

int32_t TRFishSonared(VKBrick *brick, int32_t code, float *args);

// One jellyfish of a group.
struct jelly {
  int32_t steps = 0;      // steps left in the leg or pause; 0 starts a leg
  int32_t crt_steps = 1;  // 1 plus the steps made in the leg
  float posy = 0;         // the leg's target height
  float speed = 0;        // height change per step, negative while sinking
  int32_t status = 0;     // 0 rising, 1 sinking, 2 pausing
};

#define TR_JELLYCTRL_FIELDS(X)      \
  X(VKPropReal, m_SpeedUp, 1.0f)    \
  X(VKPropReal, m_SpeedDown, 0.3f)  \
  X(VKPropInt, m_Pause, 4)          \
  X(VKPropReal, m_LimitRange, 0.2f) \
  X(VKPropReal, m_SpeedRange, 0.5f) \
  X(VKPropReal, m_Damage, 1.0f)     \
  X(VKPropReal, m_MorphSpeed, 1.0f)

// After "m_DieID" (instance and template).
#define TR_JELLYCTRL_FIELDS2(X)      \
  X(VKPropID, m_DieSndID, 0)         \
  X(VKPropInt, m_Poisonous, 0)       \
  X(VKPropReal, m_Poison_Time, 5.0f)

class TRJellyCtrlProps : public TRMultiLODActProps {
 public:
  TR_JELLYCTRL_FIELDS(VK_FIELD_DECLARE)
  VKPropID m_DieID;  // also in the instance
  TR_JELLYCTRL_FIELDS2(VK_FIELD_DECLARE)
  TRJellyCtrlProps();
};

class TRJellyCtrl : public TRMultiLODAct {
 public:
  VKPropID m_DieID;
  VKBrick *m_Die = nullptr;  // the death effect, out of the tree while active
  jelly *m_Jellies = nullptr;

  TRJellyCtrl();
  ~TRJellyCtrl() override;
  VKActFactory *GetActFactory() override;
  static VKActFactory *Factory();
  void OnActivate() override;
  void OnDeactivate() override;
  void Execute() override;
  void OnAutoCollision(VKColiInfo *info, int side) override;
  // Kills clone i; charge 1 puts the death effect on the player.
  void Die(int i, TRJellyCtrlProps *props, int charge);

  TRJellyCtrlProps *Props();

 private:
  void Release();
};

int32_t TRJellySonared(VKBrick *brick, int32_t code, float *args);

using TRFishReferenceFactory = VKBuiltinBrickFactory<TRFishReference, TRFishReferenceProps>;
extern TRFishReferenceFactory TRFishReferenceFactoryInstance;
extern VKActFactoryOf<TRFishCtrl, TRFishCtrlProps> TRFishCtrlFactoryInstance;
extern VKActFactoryOf<TRJellyCtrl, TRJellyCtrlProps> TRJellyCtrlFactoryInstance;
