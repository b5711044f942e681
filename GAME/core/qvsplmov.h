// QVSplineMoveAct moves its owner along the spline of a path brick in
// spline-parameter units: driving phases speed it up toward a top speed,
// braking phases slow it toward a stop (the phase clock of ddsplmov.h).
// The owner's local translation closes a fraction of the gap to the spline
// point every frame; its orientation turns by a fraction toward a facing
// frame aimed at a target brick or at a point further along the spline,
// with the world's or the owner's own up, applied after the owner's
// designed orientation (its template matrix) when "m_selfmatrix" is set.
// Speeds and rates are per executed frame.
//
// Without a path (or with a path of no points) the act refuses
// (creaturekit.h). A facing point at the owner's position, or one in line
// with the up direction, leaves the orientation as it is.
#pragma once
#include <cstdint>

#include "GAME/core/ddsplmov.h"
#include "VK/actlib.h"
#include "VK/vkfields.h"
#include "VK/vkmath.h"

#define QV_SPLINEMOVE_FIELDS(X)          \
  X(VKPropID, m_path, 0)                 \
  X(VKPropID, m_target, 0)               \
  X(VKPropReal, m_lookahead, 0.0f)       \
  X(VKPropInt, m_headup, 0)              \
  X(VKPropInt, m_selfmatrix, 1)          \
  X(VKPropIntList, m_startstate, 0)      \
  X(VKPropReal, m_startposition, 0.0f)   \
  X(VKPropReal, m_startspeed, 0.0f)      \
  X(VKPropReal, m_maxspeed, 0.1f)        \
  X(VKPropReal, m_acceleration, 0.0625f) \
  X(VKPropReal, m_break, 0.25f)          \
  X(VKPropReal, m_smoothrate, 1.0f)      \
  X(VKPropReal, m_smoothrotrate, 1.0f)   \
  X(VKPropInt, m_duration, 100)          \
  X(VKPropInt, m_durationrnd, 0)         \
  X(VKPropInt, m_delay, 100)             \
  X(VKPropInt, m_delayrnd, 0)

class QVSplineMoveAct : public VKAct {
 public:
  QV_SPLINEMOVE_FIELDS(VK_FIELD_DECLARE)
  int32_t m_substate = 0;     // 0 driving, 1 braking
  float m_position = 0.0f;    // spline parameter (integer part: segment)
  float m_speed = 0.0f;       // parameter change per frame
  uint32_t m_durationad = 0;  // executed frame at which the phase ends
  VKMatrix m_mtx;             // the owner's designed orientation

  QVSplineMoveAct();
  VKActFactory *GetActFactory() override;
  void OnActivate() override;
  void Execute() override;

 private:
  SplinePhaseTimes Times() const { return {m_duration, m_durationrnd, m_delay, m_delayrnd}; }
  void Face(VKBrick *owner);
};

class QVSplineMoveActProps : public VKActProps {
 public:
  QV_SPLINEMOVE_FIELDS(VK_FIELD_DECLARE)
  QVSplineMoveActProps();
};

using QVSplineMoveActFactory = VKActFactoryOf<QVSplineMoveAct, QVSplineMoveActProps>;
extern QVSplineMoveActFactory QVSplineMoveActFactoryInstance;
