// The puffer fish school: SFish, a population act (TRMultiLODAct, on a
// TRMultiReference whose template keeps the population) whose fish, at
// most five, each circle a horizontal ellipse around the owner brick at a
// height of their own. A fish puffs up (sequence 1 of the school's
// compressed morph, four keys a frame) when the player comes nearer than
// "m_fujodas_dist" at the end of a calm cycle, and deflates (sequence 1
// backwards, a key a frame) when the player has gone beyond it; a puffed
// fish lunges at a player within "m_attack_dist" (and 2) on the side it
// swims toward, hurting on contact or after two frames, then backs off for
// three frames; a calm fish touched by the player hurts a little. A fish
// hit by a collision of the kill group (0x80000) dies at once and is
// missing from the population the next time the school activates.
//
// Phase angles and headings are angle words (2^32 to a turn) whose sums
// wrap in 32 bits. Everything counts executed frames. A morph resource
// that is no compressed morph refuses the act (creaturekit.h); a
// population above five swims with five (a "game:" line says so).
//
// Trace ("game:" lines): the fish's states (statetrace.h, fields
// "state[i]" and "puff[i]"), and
//   SFish ID: population N, only 5 swim in frame F
//   SFish ID fish I dies in frame F
#pragma once
#include <cstdint>

#include "GAME/core/creaturekit.h"
#include "GAME/creatures/trlod.h"
#include "VK/vkfields.h"
#include "VK/vkmorani.h"

class SFishProps;

#define SFISH_FIELDS(X)                \
  X(VKPropReal, m_Speed)               \
  X(VKPropReal, m_fujodas_dist)        \
  X(VKPropReal, m_attack_dist)         \
  X(VKPropResource, m_Morph)           \
  X(VKPropID, m_fujodik)               \
  X(VKPropID, m_DieSpriteID)           \
  X(VKPropReal, m_TouchDamage)         \
  X(VKPropReal, m_AttackDamage)

class SFish : public TRMultiLODAct {
 public:
  static constexpr int32_t kMaxFish = 5;
  // Movement states (state).
  enum : int32_t { SWIM = 0, ATTACK = 2, RETREAT = 3 };
  // Puff states (state2).
  enum : int32_t { CALM = 0, PUFFING = 1, PUFFED = 2, DEFLATING = 3 };

  ANGLE alfa[kMaxFish] = {};       // phase angle on the ellipse
  int32_t alfa2[kMaxFish] = {};    // touched while calm this frame
  int32_t state[kMaxFish] = {};
  int32_t state2[kMaxFish] = {};
  int32_t can_attack[kMaxFish] = {};
  int32_t Phase[kMaxFish] = {};    // key of the fish's morph sequence
  ANGLE ay[kMaxFish] = {};         // heading
  VKMorphAnimInfo AnimInfo[kMaxFish];

  VKVect abs;                      // the owner's world position at activation
  float szorzo_x = 0, szorzo_y = 0, szorzo_z = 0;
  int32_t first = 0;
  VKCompMorphAnim *pRes = nullptr;
  int32_t SeqLen[3] = {};
  VKPropID m_DieSpriteID;          // copies of the template's values
  VKPropResource m_Morph;

  VKActFactory *GetActFactory() override;
  static VKActFactory *Factory();
  void Execute() override;
  void OnActivate() override;
  void OnDeactivate() override;
  void OnAutoCollision(VKColiInfo *info, int side) override;
  // The population clamped to five before the clones are built.
  void Inits(VKModel *model, VK3dSprite *sprite, VKVect &pos, float scale) override;

  // Kills fish i: its model is flagged for deletion and hidden and the
  // clone forgets it.
  void Die(int32_t i, SFishProps *props);

 private:
  // Places fish i on its ellipse and turns it to its heading.
  void Place(int32_t i, const VKVect &o);
  void Animate(int32_t i);
};

class SFishProps : public TRMultiLODActProps {
 public:
  SFISH_FIELDS(VK_FIELD_DECLARE)
};

using SFishFactory = VKActFactoryOf<SFish, SFishProps>;
extern SFishFactory SFishFactoryInstance;
