// Detached flying parts: QVDetachAct breaks its brick apart when activated.
// Every child is torn off into the world with its own copy of the act (and
// of the acts after it) and flung away with velocity, spin, gravity and
// damping; parts may bounce, show an effect while they fly and delete
// themselves once their life is over and they have faded.
#pragma once
#include <cstdint>

#include "GAME/fx/qvservice.h"
#include "VK/vkact.h"

class VKBrick;

#define QV_DETACH_FIELDS(X)                                                                                  \
  X(VKPropIntList, m_type, 0) X(VKPropIntList, m_rootparts, 0) X(VKPropSet, m_colligroups, 0)                \
  X(VKPropInt, m_parentmatrix, 0) X(VKPropReal, m_centerforce, 0.1f) X(VKPropReal, m_zforce, 0.0f)           \
  X(VKPropReal, m_vx, 0.0f) X(VKPropReal, m_vy, 0.0f) X(VKPropReal, m_vz, 0.0f) X(VKPropReal, m_vxrnd, 0.1f) \
  X(VKPropReal, m_vyrnd, 0.1f) X(VKPropReal, m_vzrnd, 0.1f) X(VKPropReal, m_rotx, 0.0f)                      \
  X(VKPropReal, m_roty, 0.0f) X(VKPropReal, m_rotz, 0.0f) X(VKPropReal, m_rotxrnd, 0.1f)                     \
  X(VKPropReal, m_rotyrnd, 0.1f) X(VKPropReal, m_rotzrnd, 0.1f) X(VKPropInt, m_lifespan, 50)                 \
  X(VKPropInt, m_lifespanrnd, 50) X(VKPropReal, m_gravity, 0.1f) X(VKPropReal, m_slowdown, 0.98f)            \
  X(VKPropReal, m_rotslowdown, 0.98f) X(VKPropReal, m_fadeout, 0.0f) X(VKPropReal, m_minvtocollide, 0.005f)

class QVDetachAct : public VKAct {
 public:
  QV_DETACH_FIELDS(VK_FIELD_DECLARE)
  VKVect m_v{};          // added to the position every frame
  VKVect m_rot{};        // angular speeds about x, y and z per frame
  int32_t m_state = -1;  // -1 the act placed in the level, 0 an act moving a part
  int32_t m_substate = 0;  // explosion steps done (type 1)
  uint32_t m_adc = 0;      // executed frame at which the part's life ends
  float m_alpha = 1.0f;    // fade-out factor
  float m_data0 = 0.0f;    // life length when the part started (types 2 and 3)
  float m_data1 = 0.0f, m_data2 = 0.0f, m_data3 = 0.0f, m_data4 = 0.0f;
  float m_data5 = 0.0f, m_data6 = 0.0f, m_data7 = 0.0f;

  QVDetachAct();
  ~QVDetachAct() override = default;
  VKActFactory *GetActFactory() override;
  static VKActFactory *Factory();
  // The placed act tears the owner's children off; an act on a part starts
  // its effect.
  void OnActivate() override;
  // Flight, bounce, effect and fade of a part.
  void Execute() override;

  // The motion of `part` flung from `root`, into `target` (this act's
  // properties, fresh draws).
  void Initialise(VKBrick *root, VKBrick *part, QVDetachAct *target);
  void AtTheBeginning();
  void CheckBackground();
  void InProgress();
  void AtTheEnd();

 private:
  // Frames of life left, 0 once the life is over.
  float Remaining() const;
};

class QVDetachActProps : public VKActProps {
 public:
  QV_DETACH_FIELDS(VK_FIELD_DECLARE)
  QVDetachActProps();
};

using QVDetachActFactory = VKActFactoryOf<QVDetachAct, QVDetachActProps>;
extern QVDetachActFactory QVDetachActFactoryInstance;
