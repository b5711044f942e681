// The tube current and the model flip-book.
//
// JQTubeCurrentAct (on any brick) is a whirl inside a tube: while the
// player is inside the ring "m_minrad" < r < "m_maxrad" around the owner's
// vertical axis and inside the height band "m_miny" < y < "m_maxy" (all
// strict), the turning speed moves a sixteenth of the way toward
// "m_maxspeed" a frame (snapping within 0.01), else toward 0; while it is
// not 0 the player's matrix is carried round the axis by it and turned
// with it. Nothing without a player; no message is sent.
//
// JQModelAnimAct (on any brick) shows one of its owner's model children
// (the VKModel children, in child order) at a time. With "m_speed" above 0
// it steps that many models each executed frame (wrapping to the first
// with "m_mode" not 0, else stopping after the last and switching itself
// off); with "m_speed" 0 it steps once per trigger: a touch of a sensor in
// the groups "m_sensor", or a sonar hit (only of type 1 with "m_sonar"
// set; a counted hit starts a 10-frame pause for further hits). Triggered
// steps keep the shown index in the template's "m_startidx", so a
// flip-book activated again resumes where it was; after its last model
// with "m_mode" 0 it switches its owner off. The owner's first VKSound
// child plays at every step. The sonar handler is installed only for
// "m_speed" 0 on a creature brick (TRActor). An owner without a model
// child refuses at activation.
#pragma once
#include <cstdint>

#include "VK/actlib.h"
#include "VK/vkfields.h"
#include "VK/vkhandle.h"
#include "VK/vkprop.h"

// --- the tube current -------------------------------------------------------------------

#define JQ_TUBECURRENT_FIELDS(X)           \
  X(VKPropReal, m_minrad, 0.0f)            \
  X(VKPropReal, m_maxrad, 30.0f)           \
  X(VKPropReal, m_miny, 0.0f)              \
  X(VKPropReal, m_maxy, 30.0f)             \
  X(VKPropAngle, m_maxspeed, 0.001745329f)

class JQTubeCurrentActProps : public VKActProps {
 public:
  JQ_TUBECURRENT_FIELDS(VK_FIELD_DECLARE)
  JQTubeCurrentActProps();
};

class JQTubeCurrentAct : public VKAct {
 public:
  float m_speed = 0;  // the current turning speed, radians per executed frame

  VKActFactory *GetActFactory() override;
  void OnActivate() override {}
  void Execute() override;
};

using JQTubeCurrentActFactory = VKActFactoryOf<JQTubeCurrentAct, JQTubeCurrentActProps>;
extern JQTubeCurrentActFactory JQTubeCurrentActFactoryInstance;

// --- the flip-book ----------------------------------------------------------------------

#define JQ_MODELANIM_FIELDS(X)                                                   \
  X(VKPropSet, m_sensor)    /* groups whose touch steps it (0: no touch test) */ \
  X(VKPropIntList, m_mode)  /* 0 stop after the last model, else wrap */         \
  X(VKPropInt, m_speed)     /* models a frame; 0: step when triggered */         \
  X(VKPropInt, m_startidx)  /* the model shown at activation */

class JQModelAnimActProps : public VKActProps {
 public:
  JQ_MODELANIM_FIELDS(VK_FIELD_DECLARE)
  VKPropIntList m_sonar;    // not 0: only sonar hits of type 1 count
};

class JQModelAnimAct : public VKAct {
 public:
  static constexpr int32_t kPainFrames = 10;

  VKHandleRef<VKBrick> m_current;  // the model shown
  int32_t m_stepnow = 0;           // a step is pending
  int32_t m_paining = 0;           // frames in which sonar hits are ignored
  VKPropIntList m_sonar;
  VKHandleRef<VKBrick> m_sfx;      // the owner's first VKSound child

  VKActFactory *GetActFactory() override;
  void OnActivate() override;
  void Execute() override;
};

using JQModelAnimActFactory = VKActFactoryOf<JQModelAnimAct, JQModelAnimActProps>;
extern JQModelAnimActFactory JQModelAnimActFactoryInstance;

// The flip-book's sonar handler (see above): 0 to 'SONR', -1 otherwise.
int32_t JQMesModelAnim(VKBrick *owner, int32_t code, float *args);
