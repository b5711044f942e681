// JQSplineMoveAct moves its owner along a path brick at a constant speed in
// world units per executed frame: the length of every segment of the
// path's spline is measured once, so the speed does not depend on how long
// each segment is. It can keep the owner facing a target brick, tells a
// creature (message 11) when a closed path wraps around or an open path
// has reached its end, and alternates a "duration" and a "delay" phase of
// random lengths; the owner moves the same in both.
#pragma once
#include <cstdint>
#include <vector>

#include "GAME/core/trutil.h"
#include "VK/actlib.h"
#include "VK/vkmath.h"

// The phase clock of the spline movers: two phases alternate, 0 (driving,
// or "duration") and 1 (braking, or "delay"), each lasting its frames plus
// a random part 0 .. rnd - 1 drawn when it is scheduled (no draw when rnd
// is 0 or less). Deadlines are executed-frame counts, compared unsigned.
struct SplinePhaseTimes {
  int32_t duration, durationrnd, delay, delayrnd;
};
// The clock: the executed-frame count.
uint32_t SplinePhaseNow();
// The executed frame at which a phase of n frames (plus its random part)
// starting now ends.
uint32_t SplinePhaseEnd(int32_t n, int32_t rnd);
// The phase a mover starts in (1 driving, 0 braking as its start-state
// property has it), with its deadline.
void SplinePhaseStart(int32_t startDriving, const SplinePhaseTimes &t, int32_t &substate, uint32_t &end);
// One frame of the clock around the mover's step: in the driving phase the
// deadline is checked before the step (a braking phase scheduled then
// still moves by the driving law this frame), in the braking phase after
// it. step(law) moves with the law of phase `law`. Any other substate
// neither steps nor changes.
template <class Step>
void SplinePhaseFrame(const SplinePhaseTimes &t, int32_t &substate, uint32_t &end, Step step);

#define JQ_SPLINEMOVE_FIELDS(X)          \
  X(VKPropID, m_path, 0)                 \
  X(VKPropID, m_target, 0)               \
  X(VKPropIntList, m_startstate, 0)      \
  X(VKPropReal, m_startposition, 0.0f)   \
  X(VKPropReal, m_startspeed, 0.0f)      \
  X(VKPropReal, m_maxspeed, 0.1f)        \
  X(VKPropReal, m_acceleration, 0.0625f) \
  X(VKPropReal, m_break, 0.25f)          \
  X(VKPropInt, m_duration, 100)          \
  X(VKPropInt, m_durationrnd, 0)         \
  X(VKPropInt, m_delay, 100)             \
  X(VKPropInt, m_delayrnd, 0)            \
  X(VKPropID, m_onendid, 0)

class JQSplineMoveAct : public VKAct {
 public:
  JQ_SPLINEMOVE_FIELDS(VK_FIELD_DECLARE)
  int32_t m_substate = 0;        // 0 duration phase, 1 delay phase
  float m_position = 0.0f;       // spline parameter (integer part: segment)
  float m_speed = 0.0f;          // world units per frame
  uint32_t m_durationad = 0;     // executed frame at which the phase ends
  VKMatrix m_mtx;                // the owner's world matrix at activation
  // Entry i: the length of segment i (a closed path also has its closing
  // segment, from the last point back to the first). Empty without a path
  // of at least two points: the act then does nothing.
  std::vector<float> m_speedconv;
  bool m_closed = false;

  JQSplineMoveAct();
  VKActFactory *GetActFactory() override;
  // Copies the properties and measures the path.
  void Init(VKActProps *props) override;
  // Measures the path when that could not be done at Init.
  void OnActivate() override;
  void Execute() override;

 private:
  SplinePhaseTimes Times() const { return {m_duration, m_durationrnd, m_delay, m_delayrnd}; }
  // The length table of the path's segments.
  void Measure();
  void Step();
  void Face();
};

class JQSplineMoveActProps : public VKActProps {
 public:
  JQ_SPLINEMOVE_FIELDS(VK_FIELD_DECLARE)
  JQSplineMoveActProps();
};

using JQSplineMoveActFactory = VKActFactoryOf<JQSplineMoveAct, JQSplineMoveActProps>;
extern JQSplineMoveActFactory JQSplineMoveActFactoryInstance;

template <class Step>
void SplinePhaseFrame(const SplinePhaseTimes &t, int32_t &substate, uint32_t &end, Step step) {
  if (substate == 0) {
    if (SplinePhaseNow() >= end) {
      end = SplinePhaseEnd(t.delay, t.delayrnd);
      substate = 1;
    }
    step(0);
  } else if (substate == 1) {
    step(1);
    if (SplinePhaseNow() >= end) {
      end = SplinePhaseEnd(t.duration, t.durationrnd);
      substate = 0;
    }
  }
}
