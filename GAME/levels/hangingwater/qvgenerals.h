// The Generals family of the hanging-water stage: the skinned bosses and
// their followers, steered with the boss steering record and animated with
// the key-range player (GAME/creatures/qvmove.h).
//
// QVUnderlingAct sits on a skeleton model, a small follower: it swims after
// the brick of "m_targetid", leaps out of a water body when its motion
// carries it there and falls back (gravity -0.03 a frame, no drag, facing
// its motion), and plays its swim loop (keys 1 to 30) at twice its speed
// with the turning poses of keys 34 (heading), 32 (pitch up) and 33 (pitch
// down) laid over it, key 0 being the neutral pose. Its thrust is the one
// set up at activation (0.01 a frame): the first frame out of the water
// stops it for good, so a re-entered underling turns toward its target
// but drifts to rest. It has no attack, handler or collision response and
// lives until its brick is removed.
//
// Without a target brick it keeps its heading. On a brick that is no
// skeleton model, or one without bones, it refuses (creaturekit.h).
#pragma once
#include <cstdint>

#include "GAME/creatures/qvmove.h"
#include "VK/actlib.h"
#include "VK/vkfields.h"
#include "VK/vkhandle.h"

class VKSkeletonModel;

#define QV_UNDERLING_FIELDS(X) X(VKPropID, m_targetid, 0)

class QVUnderlingAct : public VKAct {
 public:
  QV_UNDERLING_FIELDS(VK_FIELD_DECLARE)
  VKHandleRef<VKBrick> m_target;  // the brick of m_targetid, found at activation
  uint32_t m_adc = 0;             // not used
  float m_frame = 0.0f;           // not used
  QVAnim m_anim = {};
  QVMove m_move = {};

  // Skeleton keys of the swim loop and the poses.
  enum : int32_t { KEY_FIRST = 1, KEY_END = 31, KEY_HEADING = 34, KEY_PITCHUP = 32, KEY_PITCHDOWN = 33 };

  QVUnderlingAct();
  ~QVUnderlingAct() override;
  VKActFactory *GetActFactory() override;
  void Execute() override;
  void OnActivate() override;
  void OnDeactivate() override;

 private:
  VKSkeletonModel *Model() const;
};

class QVUnderlingActProps : public VKActProps {
 public:
  QV_UNDERLING_FIELDS(VK_FIELD_DECLARE)
  QVUnderlingActProps();
};

using QVUnderlingActFactory = VKActFactoryOf<QVUnderlingAct, QVUnderlingActProps>;
extern QVUnderlingActFactory QVUnderlingActFactoryInstance;
