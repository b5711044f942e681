// The water splash act as the splash spawner uses it: the first act of a
// splash prototype brick, given the impact's geometry before it is
// activated.
#pragma once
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
