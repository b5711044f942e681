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

class TRFishReferenceProps : public TRMultiReferenceProps {
 public:
  VKPropBox m_HomeBox;
  VKPropReal m_SpeedFactor;
  VKPropID m_EscapeID;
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

class TRFishCtrlProps : public TRMultiLODActProps {
 public:
  VKPropInt m_Type;
  VKPropReal m_Scale;
  VKPropID m_GroupID;
  VKPropReal m_GroupSpeed, m_GroupSpeedRange, m_GroupRotSpeed;
  VKPropReal m_FishSpeed, m_FishSpeedRange;
  VKPropReal m_Damage;
  VKPropID m_DieSndID;
  VKPropInt m_DieCnt, m_LifeTime, m_IsScroll;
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
  float m_ActTime = 0;  // the frame time at activation: turn limits and leg speeds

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

class TRJellyCtrlProps : public TRMultiLODActProps {
 public:
  VKPropReal m_SpeedUp, m_SpeedDown;
  VKPropInt m_Pause;
  VKPropReal m_LimitRange, m_SpeedRange, m_Damage, m_MorphSpeed;
  VKPropID m_DieID, m_DieSndID;
  VKPropInt m_Poisonous;
  VKPropReal m_Poison_Time;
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
