// The water splash act as the splash spawner uses it: the first act of a
// splash prototype brick, given the impact's geometry before it is
// activated.
#pragma once
#include <cstdint>

#include "VK/vkact.h"
#include "VK/vkmath.h"

class TRSplash : public VKAct {
 public:
  float m_r1 = 0;   // first circle: radius and centre
  VKVect m_circle1;
  float m_r2 = 0;   // second circle
  VKVect m_circle2;
  VKVect m_speed;   // impact speed
  VKVect m_normal;  // the water surface's normal
};

// A fixed table of short-lived effect bricks (the player's surface
// ripples): at most m_len live at once; a brick whose first act has stopped
// is flagged for deletion when its slot is reused or cleaned up.
class TRMorphManager {
 public:
  int32_t m_len = 0;              // capacity
  int32_t m_n = 0;                // occupied slots
  VKBrick **m_pBrick = nullptr;   // m_len slots, null when free

  TRMorphManager() = default;
  ~TRMorphManager() { Close(); }
  TRMorphManager(const TRMorphManager &) = delete;
  TRMorphManager &operator=(const TRMorphManager &) = delete;

  // Forgets everything, then n empty slots.
  void Init(int n);
  // Takes b into the first free or finished slot (a finished brick there is
  // flagged for deletion); 0 when every slot is busy (b is not stored).
  int Add(VKBrick *b);
  // Flags and drops the finished bricks; the count left.
  int Actualize();
  // Empties the manager.
  void Close();
};
