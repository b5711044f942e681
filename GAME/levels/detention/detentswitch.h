// The detention stage's switches and padlock: three acts on creature
// bricks (TRActor) that answer the player's charge ('CHRG'). Each installs
// its handler on its brick at activation and becomes the brick's main act.
//
// JQSwitchKAct, the gate switch: a charge while the lever rests opens the
// matrix door "m_kapu" (closed switch) or closes it (open switch) and turns
// the lever "m_rotpart" a quarter turn about its own Z axis over 20
// executed frames (+pi/40 a frame when closing, -pi/40 when opening). A
// charge by the player (bit 0 of the payload's fifth word) also marks task
// 2 done and sets the alert to 600, also while the lever still turns.
//
// JQSwitchKristalyAct, the crystal switch: a charge on the switch at rest
// (off) turns "m_rotpart" a quarter turn about its own Y axis (20 frames),
// runs the effect acts "m_effect" and "m_effect2" for "m_worktime" frames,
// then stops them and turns back. A charge by the player sets the alert
// to 600.
//
// JQKLakatAct, the padlock: each charge that the brick's Damage(40)
// accepts (not within the pain of the last one) is a hit: explosion 20 and
// local sound 6; the first swaps the intact model (the first child) for
// "m_model2", the second "m_model2" for "m_model3", the third adds sound 7
// and, with "m_model3" present, frees a prisoner (game state
// "m_resfreenum" + 1), tells the liana "m_lian" to fade (message 15),
// lights "m_glow" and throws "m_model3" apart. The act takes one pain
// frame off its brick per executed frame. Every charge answers 26.
//
// Trace ("game:" lines):
//   CLASS ID charged by the player|another in frame N
//   JQSwitchKAct ID opens|closes in frame N
//   JQSwitchKAct ID lever at rest in frame N  (its quarter turn done)
//   JQSwitchKristalyAct ID on|working|off in frame N
//   JQKLakatAct ID hit, stage S in frame N
//   JQKLakatAct ID breaks in frame N
#pragma once
#include <cstdint>

#include "VK/actlib.h"
#include "VK/vkfields.h"

#define JQ_SWITCHK_FIELDS(X) \
  X(VKPropID, m_kapu, 0)     \
  X(VKPropID, m_rotpart, 0)  \
  X(VKPropVect, m_posvec)

#define JQ_SWITCHKRISTALY_FIELDS(X) \
  X(VKPropInt, m_worktime, 150)     \
  X(VKPropID, m_rotpart, 0)         \
  X(VKPropID, m_effect, 0)          \
  X(VKPropID, m_effect2, 0)

#define JQ_KLAKAT_FIELDS(X) \
  X(VKPropID, m_model2, 0)  \
  X(VKPropID, m_model3, 0)  \
  X(VKPropID, m_lian, 0)    \
  X(VKPropID, m_glow, 0)

class JQSwitchKAct : public VKAct {
 public:
  int16_t m_state = 0;  // 0 closed, 1 open
  int16_t m_count = 0;  // frames of lever motion left

  VKActFactory *GetActFactory() override;
  static VKActFactory *Factory();
  void OnActivate() override;
  void OnDeactivate() override {}
  void Execute() override;
};

class JQSwitchKActProps : public VKActProps {
 public:
  JQ_SWITCHK_FIELDS(VK_FIELD_DECLARE)
  JQSwitchKActProps();
};

class JQSwitchKristalyAct : public VKAct {
 public:
  int16_t m_state = 0;  // 0 off, 1 turning on, 2 working
  int16_t m_count = 0;  // frames left in the current step

  VKActFactory *GetActFactory() override;
  static VKActFactory *Factory();
  void OnActivate() override;
  void OnDeactivate() override {}
  void Execute() override;
};

class JQSwitchKristalyActProps : public VKActProps {
 public:
  JQ_SWITCHKRISTALY_FIELDS(VK_FIELD_DECLARE)
  JQSwitchKristalyActProps();
};

class JQKLakatAct : public VKAct {
 public:
  int16_t m_count = 0;  // cleared at activation
  int16_t m_state = 0;  // damage stage 0 to 3

  VKActFactory *GetActFactory() override;
  static VKActFactory *Factory();
  void OnActivate() override;
  void OnDeactivate() override {}
  void Execute() override;
};

class JQKLakatActProps : public VKActProps {
 public:
  JQ_KLAKAT_FIELDS(VK_FIELD_DECLARE)
  JQKLakatActProps();
};

// The handlers: 'CHRG' answers 1 (the switches) or 26 (the padlock);
// other codes answer -1.
int32_t JQSwitchKHnd(VKBrick *brick, int32_t code, float *args);
int32_t JQSwitchKristalyHnd(VKBrick *brick, int32_t code, float *args);
int32_t JQKLakatHnd(VKBrick *brick, int32_t code, float *args);

extern VKActFactoryOf<JQSwitchKAct, JQSwitchKActProps> JQSwitchKActFactoryInstance;
extern VKActFactoryOf<JQSwitchKristalyAct, JQSwitchKristalyActProps> JQSwitchKristalyActFactoryInstance;
extern VKActFactoryOf<JQKLakatAct, JQKLakatActProps> JQKLakatActFactoryInstance;
