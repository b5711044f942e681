// The generator stage's two switch-driven devices. Each act sits on a
// switch brick right before the switch's own act (JQSwitcherAct, the next
// act of the list), follows that switch's state and looks at it only in its
// resting states (0 and 2): a switch thrown back during a transition takes
// effect after it. Without the switch act behind it, an act refuses
// (creaturekit.h); every object it drives is class-tested and skipped when
// missing.
//
// JQHWGkapcsAct, the energy switch, drives the energy brick "m_energ" (E):
// E's first child's first child carries the effect act (its first act); E's
// second child is the beam B; E's third child carries the two lights (its
// first two acts, JQFixLight). On: the task that targets the switch brick
// is done, the hum "m_zumm" (a VKSound) loops, the effect starts, the beam
// grows from height scale "m_dscale" by "m_dscale" a frame to its first
// value above 1 and the lights fade in over "m_lighttime" frames; the state
// is 2 once both are done. Off: the task is undone, the beam is reset to
// scale 1 and shrinks by "m_dscale2" a frame while rising 9.4 * "m_dscale2"
// a frame, then jumps back to its place and is switched off, the lights
// fade out over "m_lighttime2" frames and are switched off at full colour,
// and the hum stops. A light time of 0 or less completes its fade at once;
// a growth or shrink step of 0 or less ends that beam movement at once.
//
// JQHWGventkapcsAct, the fan switch, drives the current brick "m_aram" (A):
// A's first child N is the fan model whose first act M (a VKDiffMorph)
// turns it and whose first primitive is its sensor; A's second child D is a
// water current (QVWhirl2000); A's third child is switched with D. On: the
// fan sound "m_venti" loops, M runs and spins up by "m_dsp" a frame to
// speed 1, the sensor joins group 0x40000, D and the third child are
// switched on; D's "m_force" is 0.6 times the fan's speed throughout. Off:
// the fan runs down to the phase 3 * phases - speed (full speed while more
// than 32 phases are left, then a 32nd of the rest a frame, stopping within
// 0.05), then everything is switched off and the sound stops. Without the
// morph the fan passes its spin-up and run-down at once.
//
// Both stop their sound brick at deactivation. Trace: the state changes of
// "m_state" (statetrace.h).
#pragma once
#include <cstdint>

#include "VK/actlib.h"
#include "VK/vkfields.h"
#include "VK/vkhandle.h"
#include "VK/vkmath.h"

class JQFixLight;
class JQSwitcherAct;
class QVWhirl2000;
class VKDiffMorph;
class VKSound;

// --- the energy switch -------------------------------------------------------------------

#define JQ_HWGKAPCS_FIELDS(X)        \
  X(VKPropID, m_energ, 0)            \
  X(VKPropInt, m_lighttime, 10)      \
  X(VKPropReal, m_dscale, 0.1f)      \
  X(VKPropInt, m_lighttime2, 5)      \
  X(VKPropReal, m_dscale2, 0.2f)     \
  X(VKPropID, m_zumm, 0)

class JQHWGkapcsActProps : public VKActProps {
 public:
  JQ_HWGKAPCS_FIELDS(VK_FIELD_DECLARE)
  JQHWGkapcsActProps();
};

class JQHWGkapcsAct : public VKAct {
 public:
  enum : int32_t { OFF = 0, SWITCHING_ON = 1, ON = 2, SWITCHING_OFF = 3 };

  // One light's fade: its colour step and its full colour.
  struct Light {
    VKHandleRef<JQFixLight> act;
    float dr = 0, dg = 0, db = 0;
    float oldr = 0, oldg = 0, oldb = 0;
  };

  int32_t m_state = OFF;
  int32_t m_countli = 0;
  VKHandleRef<VKBrick> m_feny;  // the beam
  float m_scale = 0;
  Light m_light1, m_light2;
  int32_t m_scaling = 0;        // 1 while the beam retracts
  VKVect m_oldv;                // the beam's local position before it retracts
  float m_dy = 0;               // the beam's rise per frame while it retracts

  VKActFactory *GetActFactory() override;
  static VKActFactory *Factory();
  void OnActivate() override;
  void OnDeactivate() override;
  void Execute() override;

 private:
  void SwitchOn(VKBrick *E);
  void SwitchOff(VKBrick *E);
  // Every light's colour moved by its steps times `sign`.
  void StepLights(float sign);
  // Every light at its full colour, switched off when `off`.
  void FullLights(bool off);
};

// --- the fan switch ----------------------------------------------------------------------

#define JQ_HWGVENTKAPCS_FIELDS(X)    \
  X(VKPropID, m_aram, 0)             \
  X(VKPropReal, m_dsp, 0.05f)        \
  X(VKPropID, m_venti, 0)

class JQHWGventkapcsActProps : public VKActProps {
 public:
  JQ_HWGVENTKAPCS_FIELDS(VK_FIELD_DECLARE)
  JQHWGventkapcsActProps();
};

class JQHWGventkapcsAct : public VKAct {
 public:
  enum : int32_t { OFF = 0, RUNNING_DOWN = 1, RUNNING = 2, SPINNING_UP = 3 };

  int32_t m_state = OFF;
  float m_absph = 0;  // the fan's phase position while it runs down
  float m_need = 0;   // the phase position at which it stops

  VKActFactory *GetActFactory() override;
  static VKActFactory *Factory();
  void OnActivate() override;
  void OnDeactivate() override;
  void Execute() override;

 private:
  // The fan's parts under the current brick, each null when missing.
  struct Parts {
    VKBrick *fan = nullptr;
    VKDiffMorph *morph = nullptr;
    QVWhirl2000 *current = nullptr;
    VKBrick *third = nullptr;
  };
  Parts Find() const;
  // The current's strength from the fan's speed.
  static void Force(const Parts &p);
  // The sensor group of the fan's first primitive.
  static void Sensor(VKBrick *fan, int32_t group);
};

// The switch act right after an act in its brick's list, or null.
JQSwitcherAct *JQHWGSwitchOf(const VKAct *act);

using JQHWGkapcsActFactory = VKActFactoryOf<JQHWGkapcsAct, JQHWGkapcsActProps>;
using JQHWGventkapcsActFactory = VKActFactoryOf<JQHWGventkapcsAct, JQHWGventkapcsActProps>;
extern JQHWGkapcsActFactory JQHWGkapcsActFactoryInstance;
extern JQHWGventkapcsActFactory JQHWGventkapcsActFactoryInstance;
