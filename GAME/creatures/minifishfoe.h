// The swallowing ambusher (GrasshopperFoe): a large skinned creature that
// lies in wait above the player, draws the player into its mouth with a
// current, swallows it (control taken, 30 units of air), spits it out, and
// sinks for good after three power-sonar hits.
//
// The act sits on the creature's skeleton model itself (at least 27 bones:
// 12 the head, 15, 16 and 17 the jaw, the mid-point of 23 and 26 the inside
// of the mouth) and poses its one 152-key attack animation by a frame
// counter (Phase), turning the head toward the player and opening the jaw.
// An attack starts when a fully visible player (its model's alpha exactly
// 1) has stayed within "m_attack_dist" below the creature for the waiting
// threshold: "m_MaxAttackWait" / "m_attack_dist" x the distance, 3.5 times
// that after the first attack. While reaching it pulls the player with
// 'CURR' and turns it; a player within 1 of the mouth is caught ('CTL0'),
// held in the mouth, loses 30 air ('AIRF' at Phase 110) and is spat out
// ('CTL1' at 125, and no 'CTL0' after it); the attack ends at Phase 150. A player not caught by
// Phase 70, or farther than the square root of 10 after Phase 61, is
// missed: control comes back and the animation runs back to Phase 1.
//
// "m_attack_dist" 0 becomes 0.1 in the template at activation. The mesh's
// skinned mark is the type-word bit VKMTYP_SKINNED. The handler answers 0
// to every code. Without a skeleton model of 27 bones as its owner the act
// refuses (creaturekit.h). State changes are traced (statetrace.h).
#pragma once
#include <cstdint>

#include "VK/actlib.h"
#include "VK/vkfields.h"

class VKSkeletonModel;

#define GRASSHOPPER_FIELDS(X)          \
  X(VKPropReal, m_attack_dist)         \
  X(VKPropReal, m_MaxAttackWait)       \
  X(VKPropID, m_Bubles)                \
  X(VKPropID, m_Die)                   \
  X(VKPropIntList, m_Sonarable)        \
  X(VKPropID, snd_LostTarget)          \
  X(VKPropID, snd_PowerSonared)

class GrasshopperFoe : public VKAct {
 public:
  enum : int32_t { WAITING = 0, ATTACKING = 2, DEAD = 3 };
  enum : int32_t { REACHING = 0, CAUGHT = 2, MISSED = 5 };
  static constexpr int32_t kBones = 27;

  VKSkeletonModel *Hopper = nullptr;
  int32_t m_State = WAITING;
  int32_t m_State2 = REACHING;
  int32_t Phase = 1;
  int32_t FirstFrame = 1;
  int32_t m_Power = 3;
  int32_t SeqLen[3] = {};
  int32_t szaj_mozog = 0;  // jaw: 0 idle, 1 opening, 2 closing, 3 finished
  int32_t vissza = 0;      // 1 while the animation runs back after a miss
  float Lax = 0, Lay = 0, Laz = 0;
  float szaj = 0;          // jaw opening
  float WaitTime = 0;
  char m_FirstAttack = 1;

  VKActFactory *GetActFactory() override;
  static VKActFactory *Factory();
  void Execute() override;
  void OnActivate() override;
  void OnDeactivate() override;

 private:
  void Attack(const struct VKMatrix &H, float hx, const struct VKMatrix &R);
  void EndAttack();
};

class GrasshopperFoeProps : public VKActProps {
 public:
  GRASSHOPPER_FIELDS(VK_FIELD_DECLARE)
};

// The ambusher's handler: the head of the brick's act list; 0 for every code.
int32_t GrasshopperHnd(VKBrick *brick, int32_t code, float *args);

using GrasshopperFoeFactory = VKActFactoryOf<GrasshopperFoe, GrasshopperFoeProps>;
extern GrasshopperFoeFactory GrasshopperFoeFactoryInstance;
