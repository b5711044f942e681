// The moray ambusher of the jxenemy family (JXMurena, derived from JXEnemy).
//
// The owner brick sits in a hole in a wall: its world matrix at activation
// is kept as the wall (translation the hole, Z axis the wall normal out of
// the hole). Its first child is the body, a skeleton model of at least 11
// bones driven as a chain (bones 10 .. 1, the head first) anchored at the
// tail, with a sideways swimming wave. The owner is expected directly
// under the world root: its local matrix is moved in the wall's frame.
//  - state 0 (hidden): pulled toward a rest point 8 units out of the hole;
//    once its hiding time ("m_nTimeIn" frames) is over and the player lives,
//    it comes out when the player (or, with the player out of range, the
//    first "m_pOthers" brick) is within "m_rRange" of the hole, or when it
//    was touched (collision group 0x20) while hidden;
//  - state 1 (out): swims at the target, at most "m_nTimeOut" frames; once
//    8 chain bones are out of the wall it stops extending. Its first contact
//    of group 0x2 bites: 'DAMG' "m_rDamage" to the player, "m_idsoundhit";
//  - state 2 (retreat): back into the hole; hidden again at least 10 frames
//    later, once no chain bone is out.
// The deadlines are values of the executed-frame counter; a deadline has
// passed once the counter is beyond it. State changes are traced
// (statetrace.h). Properties are template-only and read on every use.
// Without a skeleton model of 11 bones as the first child the act refuses
// (creaturekit.h).
#pragma once
#include <cstdint>

#include "GAME/creatures/jxenemybase.h"
#include "GAME/creatures/jxskel.h"
#include "GAME/creatures/jxsnake.h"
#include "VK/vkhandle.h"

class VKSkeletonModel;

#define JX_MURENA_FIELDS(X)                    \
  X(VKPropReal, m_rSpeed, 0.3f)                \
  X(VKPropReal, m_rSpeedBack, 0.3f)            \
  X(VKPropInt, m_nTimeOut, 150)                \
  X(VKPropInt, m_nTimeIn, 150)                 \
  X(VKPropReal, m_rWaveFreq)                   \
  X(VKPropReal, m_rMaxWaveAmp)                 \
  X(VKPropAngle, m_aMaxBoneAngle, 0.7853982f)  \
  X(VKPropReal, m_rRange, 8.0f)                \
  X(VKPropIDList, m_pOthers)                   \
  X(VKPropID, m_idsoundout, 0)                 \
  X(VKPropID, m_idsoundhit, 0)

class JXMurena : public JXEnemy {
 public:
  enum : int32_t { HIDDEN = 0, OUT = 1, RETREAT = 2 };
  // m_nFlags bits.
  enum : int32_t { BITTEN = 1, FULLYOUT = 2, TRACKING = 4, TOUCHED = 8 };

  JXSkelAnim m_pAnim;
  JXSnakeMove m_pSmove;
  VKMatrix m_mtxWall;       // the owner's world matrix at activation
  int32_t m_nFlags = 0;
  int32_t m_nBoneIn = 0;    // chain bones out of the wall at the last test
  float m_rSpeed = 0;       // speed along the wall normal (out positive)
  float m_rSpeedBack = 0;
  float m_rWave = 0;        // phase of the sideways wave
  float m_rWaveAmp = 0;
  float m_rRange2 = 0;
  VKHandleRef<VKBrick> m_pTarget;
  int32_t m_idTarget = 0;
  int32_t m_Ready = 0;      // 1 once activation found the body

  // The chain's spine, head first, and its count.
  static constexpr int32_t kChain = 10;

  VKActFactory *GetActFactory() override;
  static VKActFactory *Factory();
  void OnActivate() override;
  void Execute() override;
  void OnAutoCollision(VKColiInfo *info, int role) override;
  void ChangeState(int s) override;
  // The chain bones (from the head) in front of the wall before the first
  // one behind it; depth: how far that one lies behind (or the last one
  // tested in front).
  int BoneInHole(float &depth);
  // The body: the owner's first child as a skeleton model of enough bones.
  VKSkeletonModel *Model() const;

 private:
  void PullToRest();
  bool DeadlinePassed() const;
  void Motion(VKSkeletonModel *model);
};

class JXMurenaProps : public JXEnemyProps {
 public:
  JX_MURENA_FIELDS(VK_FIELD_DECLARE)
  int32_t m_nTimeOutRnd = 0;  // not properties: always 0
  int32_t m_nTimeInRnd = 0;
  int32_t m_idWallBrick = 0;
  JXMurenaProps();
};

using JXMurenaFactory = VKActFactoryOf<JXMurena, JXMurenaProps>;
extern JXMurenaFactory JXMurenaFactoryInstance;
