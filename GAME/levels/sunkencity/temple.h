// The temple's timed scenes: acts that switch other objects on and off by id
// (their active flags; the frame loop runs the objects' own activation) on
// frame countdowns. A missing object skips its step. Each wait counts its
// countdown down once per executed frame and steps in the frame that finds
// 0; the first state steps in the first frame.
//
// WvTempleProjectorAct (on a model) runs the projector show once per
// activation; the owner stays resident while it runs:
//   -1 'CTL0' + 'STOP', the camera point draws   (m_CameraDuration)
//    0 m_DarkAction on                           (m_DarkDuration)
//    1 m_Projector on                            (m_ProjectorDuration)
//    2 m_Model on                                (m_ModelDuration)
//    3 m_FadeOutAction on                        (m_FadeOutDuration)
//    4 m_Model and m_Projector off               (m_ProjectorDuration)
//    5 m_LightAction on                          (m_DarkDuration)
//    6 the camera point stops drawing            (m_CameraDuration)
//    7 the owner automatic again, 'CTL1', the act and its template off.
// With the defaults state 7 runs 438 frames after state -1.
//
// WvTerrariumAct: -1 the projector template switched on once per level
// (the template's m_Projector then 0), the start sound looped, the light
// on (m_DarkDuration); 0 the terrarium list on (m_ActionDuration); 1 the
// list off, the dark action on (m_DarkDuration); 2 the act's own active
// flag cleared. Deactivation stops the start sound.
//
// WvRandomAct switches the objects of its list on one at a time: on for
// m_ActionDuration + random below m_ActionRndDuration frames, then off for
// m_DelayDuration + random below m_DelayRndDuration. The next object is
// random below the length plus 1 (m_RandomFlag), else the current index
// plus 2; an index at or past the end becomes 0. The first wait is only
// the random part of the delay. An empty list switches the act off.
#pragma once
#include <cstdint>

#include "VK/actlib.h"
#include "VK/vkfields.h"

#define TR_TEMPLE_PROJECTOR_FIELDS(X)   \
  X(VKPropID, m_LightAction, 0)         \
  X(VKPropID, m_DarkAction, 0)          \
  X(VKPropInt, m_DarkDuration, 50)      \
  X(VKPropID, m_CameraPoint, 0)         \
  X(VKPropInt, m_CameraDuration, 30)    \
  X(VKPropID, m_Projector, 0)           \
  X(VKPropInt, m_ProjectorDuration, 10) \
  X(VKPropID, m_Model, 0)               \
  X(VKPropInt, m_ModelDuration, 200)    \
  X(VKPropID, m_FadeOutAction, 0)       \
  X(VKPropInt, m_FadeOutDuration, 50)

class WvTempleProjectorActProps : public VKActProps {
 public:
  TR_TEMPLE_PROJECTOR_FIELDS(VK_FIELD_DECLARE)
  WvTempleProjectorActProps();
};

class WvTempleProjectorAct : public VKAct {
 public:
  int32_t m_Duration = 0;
  int32_t m_Status = -1;

  VKActFactory *GetActFactory() override;
  void OnActivate() override;
  void Execute() override;
};

#define TR_TERRARIUM_FIELDS(X)         \
  X(VKPropID, m_LightAction, 0)        \
  X(VKPropID, m_DarkAction, 0)         \
  X(VKPropInt, m_DarkDuration, 50)     \
  X(VKPropID, m_StartSound, 0)         \
  X(VKPropIDList, m_TerrariumAction)   \
  X(VKPropInt, m_ActionDuration, 100)  \
  X(VKPropID, m_Projector, 0)

class WvTerrariumActProps : public VKActProps {
 public:
  TR_TERRARIUM_FIELDS(VK_FIELD_DECLARE)
  WvTerrariumActProps();
};

class WvTerrariumAct : public VKAct {
 public:
  int32_t m_Status = -1;
  int32_t m_Duration = 0;

  VKActFactory *GetActFactory() override;
  void OnActivate() override;
  void OnDeactivate() override;
  void Execute() override;
};

#define TR_RANDOM_ACT_FIELDS(X)           \
  X(VKPropIDList, m_ActionList)           \
  X(VKPropInt, m_ActionDuration, 10)      \
  X(VKPropInt, m_ActionRndDuration, 10)   \
  X(VKPropInt, m_DelayDuration, 10)       \
  X(VKPropInt, m_DelayRndDuration, 10)    \
  X(VKPropIntList, m_RandomFlag, 0)

class WvRandomActProps : public VKActProps {
 public:
  TR_RANDOM_ACT_FIELDS(VK_FIELD_DECLARE)
  WvRandomActProps();
};

class WvRandomAct : public VKAct {
 public:
  int32_t m_Duration = 0;
  int32_t m_Act = 0;    // index of the current object
  int32_t m_Delay = 1;  // 1 between objects, 0 while one is on

  VKActFactory *GetActFactory() override;
  void OnActivate() override;
  void OnDeactivate() override;
  void Execute() override;
};

using WvTempleProjectorActFactory = VKActFactoryOf<WvTempleProjectorAct, WvTempleProjectorActProps>;
using WvTerrariumActFactory = VKActFactoryOf<WvTerrariumAct, WvTerrariumActProps>;
using WvRandomActFactory = VKActFactoryOf<WvRandomAct, WvRandomActProps>;
extern WvTempleProjectorActFactory WvTempleProjectorActFactoryInstance;
extern WvTerrariumActFactory WvTerrariumActFactoryInstance;
extern WvRandomActFactory WvRandomActFactoryInstance;
