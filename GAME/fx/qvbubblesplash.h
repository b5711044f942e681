// The bubble splash: the burst of bubbles a brick leaves behind when it
// dives into the water from above the surface. QVMakeBubbleSplash makes a
// short-lived pooled bubble system with fixed splash values and a rate
// proportional to the diving speed; QVBubbleSplashAct watches its owner
// cross the surface, makes the splash, turns its spawn disc along the
// owner's motion and feeds it while the owner keeps moving fast enough.
#pragma once
#include <cstdint>

#include "GAME/fx/qvmodel.h"
#include "GAME/fx/qvservice.h"
#include "VK/vkact.h"

class QVBubble2000;

// A running splash under the parent brick (at its origin, with its axes):
// bubbles of the material, rings of the ring material (cache indices),
// start rate = rate x size x the distance between the two positions.
VKBrick *QVMakeBubbleSplash(VKBrick *parent, int material, int wave, float rate, int maxbubbles, float size,
                            float workingdist, float boundingrad, VKVect &pos, VKVect &prev);

#define QV_BUBBLESPLASH_FIELDS(X)       \
  X(VKPropResource, m_materialid, 0)    \
  X(VKPropResource, m_materialidwave, 0) \
  X(VKPropInt, m_maxbubbles, 400)       \
  X(VKPropReal, m_rate, 50.0f)          \
  X(VKPropReal, m_sizeadd, 0.0f)        \
  X(VKPropReal, m_sizemul, 1.0f)        \
  X(VKPropReal, m_dirsizemul, 0.0f)     \
  X(VKPropReal, m_workingdist, 50.0f)   \
  X(VKPropReal, m_boundingrad, 50.0f)

class QVBubbleSplashAct : public VKAct {
 public:
  QV_BUBBLESPLASH_FIELDS(VK_FIELD_DECLARE)
  int32_t m_state = 0;  // 0 owner under water, 1 at or above the surface, 2 splash running
  VKVect m_vPrev;       // owner position at the end of the last Execute
  float m_size = 0;     // splash size, fixed at activation
  QVDeathTest m_death;  // the current splash

  QVBubbleSplashAct();
  ~QVBubbleSplashAct() override;
  VKActFactory *GetActFactory() override;
  static VKActFactory *Factory();
  void OnActivate() override;
  void Execute() override;
};

class QVBubbleSplashActProps : public VKActProps {
 public:
  QV_BUBBLESPLASH_FIELDS(VK_FIELD_DECLARE)
  QVBubbleSplashActProps();
};

using QVBubbleSplashActFactory = VKActFactoryOf<QVBubbleSplashAct, QVBubbleSplashActProps>;
extern QVBubbleSplashActFactory QVBubbleSplashActFactoryInstance;
