// The detention stage's liana and the two movers that work on it. Each act
// sits on a creature brick (TRActor) and becomes its main act.
//
// JQLianAct, the liana (a skinned creeper, its model the brick's first
// child): message 15 starts an idle liana fading; its mesh's materials go
// transparent one after another from the last, "m_parttime" executed
// frames each; once all are gone the liana waits for "m_candie" and then
// deletes its brick. Whenever game-state flag 0x2000 rises, its skeleton
// animation (the model's first act) plays keys 49 to 96 three times, then
// goes back to keys 1 to 48 and the flag is cleared. The materials are
// shared cache resources: the act gives them back their near-zero
// transparency when it is destroyed.
//
// JQFajoizeAct, the homing mover: starts in a random heading with a climb
// of "m_initxang" and steers onto "m_target" (the old velocity divided by
// "m_sposzto" plus the offset to the target divided by "m_reloszto",
// limited to "m_maxspeed"); within "m_epsz" it explodes ("m_exptype"),
// raises flag 0x2000 (the liana shakes) and deletes its brick. A zero
// divisor leaves its term out.
//
// JQGoskeletonAct, the bone-path mover: placed on bone 0 of the skeletal
// model "m_target", facing bone 1, it steers to each bone in turn (arrival
// within "m_epsz", at most "m_maxford" of turn a frame) and after the last
// bone explodes, deletes its brick and tells the liana that is the first
// act of the skeleton's parent that it may go ("m_candie"). From its 600th
// frame on every frame counts as an arrival.
//
// Trace ("game:" lines):
//   JQLianAct ID fades in frame N
//   JQLianAct ID: material M gone in frame N
//   JQLianAct ID faded in frame N
//   JQLianAct ID goes in frame N
//   JQLianAct ID shakes | shake ends in frame N
//   JQFajoizeAct ID arrives in frame N
//   JQGoskeletonAct ID at bone B in frame N
//   JQGoskeletonAct ID ends in frame N
#pragma once
#include <cstdint>

#include "GAME/core/jqmoving.h"
#include "VK/actlib.h"
#include "VK/vkfields.h"
#include "VK/vkmath.h"

class VKCacheID;

#define JQ_LIAN_FIELDS(X) X(VKPropInt, m_parttime, 5)

class JQLianAct : public VKAct {
 public:
  int16_t m_count = 0;   // frames into the current fade
  int16_t m_state = 0;   // 0 idle, 1 fading, 2 faded
  int16_t m_candie = 0;  // 1: the bone-path mover is through
  int32_t m_matnum = 0;  // materials of the model's mesh
  int32_t m_actmat = 0;  // the material now fading
  VKCacheID *m_mats = nullptr;  // the mesh's material slots; none until activation
  int32_t m_anim = 0;    // 1 while the shake plays
  int32_t m_anicou = 0;  // shake passes so far

  ~JQLianAct() override;
  VKActFactory *GetActFactory() override;
  static VKActFactory *Factory();
  void OnActivate() override;
  void OnDeactivate() override {}
  void Execute() override;
};

class JQLianActProps : public VKActProps {
 public:
  JQ_LIAN_FIELDS(VK_FIELD_DECLARE)
  JQLianActProps();
};

// Both movers' properties, in their registration orders.
#define JQ_FAJOIZE_FIELDS(X)              \
  X(VKPropID, m_target, 0)                \
  X(VKPropReal, m_maxspeed, 2.0f)         \
  X(VKPropAngle, m_maxford, 0.0523599f)   \
  X(VKPropAngle, m_initxang, 0.349066f)   \
  X(VKPropReal, m_epsz)                   \
  X(VKPropInt, m_fixdir, 0)               \
  X(VKPropInt, m_exptype, 8)              \
  X(VKPropReal, m_sposzto, 2.0f)          \
  X(VKPropReal, m_reloszto, 2.0f)

#define JQ_GOSKELETON_FIELDS(X)           \
  X(VKPropID, m_target, 0)                \
  X(VKPropReal, m_maxspeed, 2.0f)         \
  X(VKPropAngle, m_maxford, 0.0523599f)   \
  X(VKPropAngle, m_initxang, 0.349066f)   \
  X(VKPropReal, m_epsz)                   \
  X(VKPropInt, m_exptype, 8)

class JQFajoizeAct : public VKAct {
 public:
  JQMoving m_move{this};  // kept as the act's movement record; not used
  VKMatrix m_oldmat;      // not used
  int16_t m_count = 0;    // not used
  VKVect m_sp;            // velocity per frame

  VKActFactory *GetActFactory() override;
  static VKActFactory *Factory();
  void OnActivate() override;
  void Execute() override;
};

class JQFajoizeActProps : public VKActProps {
 public:
  JQ_FAJOIZE_FIELDS(VK_FIELD_DECLARE)
  JQFajoizeActProps();
};

class JQGoskeletonAct : public VKAct {
 public:
  JQMoving m_move{this};
  VKMatrix m_oldmat;     // the owner's local matrix at activation
  int16_t m_bone = 0;    // the bone being approached
  int16_t m_count = 0;   // frames since activation

  VKActFactory *GetActFactory() override;
  static VKActFactory *Factory();
  void OnActivate() override;
  void Execute() override;
};

class JQGoskeletonActProps : public VKActProps {
 public:
  JQ_GOSKELETON_FIELDS(VK_FIELD_DECLARE)
  JQGoskeletonActProps();
};

// The liana's handler: 15 starts an idle liana fading and answers 0; other
// codes answer -1.
int32_t JQLianHnd(VKBrick *brick, int32_t code, float *args);

extern VKActFactoryOf<JQLianAct, JQLianActProps> JQLianActFactoryInstance;
extern VKActFactoryOf<JQFajoizeAct, JQFajoizeActProps> JQFajoizeActFactoryInstance;
extern VKActFactoryOf<JQGoskeletonAct, JQGoskeletonActProps> JQGoskeletonActFactoryInstance;
