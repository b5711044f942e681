// Two small model acts of the levels.
//
// PPoisonZuvo sends 'DAMG' (m_Damage) to the player in every executed frame
// in which the attack primitives (collision group 0x10) of the brick
// "m_Model" touch a sensor; the player's own immunity spaces the losses.
// An unresolved model does nothing.
//
// PSinUVScroll (on a model) lets the texture of its owner flow: at
// activation a copy of the owner with its own mesh and texture coordinates
// is made (a run-time id from 10240, inserted after the owner), and the
// owner hidden. Each executed frame adds to every (u, v) of the copy
//   du = m_UAmp sin(counter_u m_USpeed degrees) + m_UShift
//   dv = m_VAmp sin(counter_v m_VSpeed degrees) + m_VShift
// (engine sine table), the counters (from 0) step by one and wrap at 360;
// at counter_u 0, 100, 200 and 300 the whole-number parts of the smallest
// u and the smallest v are taken off every vertex. Deactivation shows the
// owner again and deletes the copy. The copy is kept by handle: a level
// that is unloaded while the act runs deletes it once, with the tree.
#pragma once
#include <cstdint>

#include "VK/actlib.h"
#include "VK/vkfields.h"
#include "VK/vkhandle.h"
#include "VK/vktypes.h"

class VKModel;

#define P_POISON_FIELDS(X)   \
  X(VKPropID, m_Model, 0)    \
  X(VKPropReal, m_Damage, 1.0f)

class PPoisonZuvoProps : public VKActProps {
 public:
  P_POISON_FIELDS(VK_FIELD_DECLARE)
  PPoisonZuvoProps();
};

class PPoisonZuvo : public VKAct {
 public:
  VKActFactory *GetActFactory() override;
  void OnActivate() override {}
  void OnDeactivate() override {}
  void Execute() override;
};

#define P_SINUV_FIELDS(X)          \
  X(VKPropReal, m_USpeed, 1.0f)    \
  X(VKPropReal, m_VSpeed, 1.0f)    \
  X(VKPropReal, m_UAmp, 0.001f)    \
  X(VKPropReal, m_VAmp, 0.001f)    \
  X(VKPropReal, m_UShift, 0.0f)    \
  X(VKPropReal, m_VShift, 0.0f)

class PSinUVScrollProps : public VKActProps {
 public:
  P_SINUV_FIELDS(VK_FIELD_DECLARE)
  PSinUVScrollProps();
};

class PSinUVScroll : public VKAct {
 public:
  VKHandleRef<VKModel> model;  // the copy
  int32_t m_nVert = 0;
  VKTexPos m_uvSpd = {0, 0};
  int32_t m_usincounter = 0, m_vsincounter = 0;

  VKActFactory *GetActFactory() override;
  void OnActivate() override;
  void OnDeactivate() override;
  void Execute() override;
};

using PPoisonZuvoFactory = VKActFactoryOf<PPoisonZuvo, PPoisonZuvoProps>;
using PSinUVScrollFactory = VKActFactoryOf<PSinUVScroll, PSinUVScrollProps>;
extern PPoisonZuvoFactory PPoisonZuvoFactoryInstance;
extern PSinUVScrollFactory PSinUVScrollFactoryInstance;
