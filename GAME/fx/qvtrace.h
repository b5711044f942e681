// Tube trails: QVTraceLine, a tube of rings dropped behind a followed brick
// every few frames (old rings stay where they were dropped, shrink and
// darken to black along the trail), following its brick through a weak
// reference and, once the brick is gone or the trail released, vanishing at
// once or shortening ring by ring; QVTraceLineAct, which spawns one trail
// for its owner each time it is activated and then deactivates itself.
#pragma once
#include <cstdint>

#include "GAME/fx/qvmodel.h"

class QVTraceLine : public QVVirtualModel {
 public:
  int32_t m_delay = 1;
  int32_t m_polynum = 8;
  int32_t m_segmentnum = 16;
  int32_t m_closed = 1;
  int32_t m_notexture = 1;
  VKColorRGBfl m_color{0.5f, 0.5f, 0.5f};
  int32_t m_fadelead = 1;
  int32_t m_edgefade = 0;
  int32_t m_instantdeath = 0;
  VKColorRGBfl m_colorsub{0, 0, 0};
  float m_sizex = 1.0f, m_sizey = 1.0f;
  VKVect m_vx{1, 0, 0, 0}, m_vy{0, 1, 0, 0};
  int32_t m_usematrixrot = 0;
  float m_shrinkrate = 0.99f;
  float m_angle = 0.0f;
  float m_rotspeed = 0.0f;
  VKTexPos m_uvwrap{1, 1};
  VKTexPos m_uvspeed{0, 0};
  float m_angleadd = 0.0f;
  VKVect m_lastpos{};
  VKVect m_lastup{0, 1, 0, 0};
  uint32_t m_adc = 0;
  int32_t m_index = 0;
  int32_t m_actualsegmentnum = 0;
  float m_zfade = 0, m_xfade = 0;
  VKTexPos m_uv{0, 0}, m_uvadd{0, 0};
  int32_t m_dying = 0;
  int32_t m_dyingcounter = 0;
  int32_t m_dyingcolorindex = 0;
  int32_t m_state = 0;  // 0 in the world, 1 attached to a link brick, 2 dying
  QVDeathTest m_death;  // the followed brick

  QVTraceLine();
  VKBrickFactory *GetBrickFactory() override;
  static VKBrickFactory *Factory();
  // Sizes the buffer and hides the trail; builds nothing yet.
  void Init() override;
  using QVVirtualModel::Init;
  void OnActivate() override;
  void Execute() override;
  void BuildModell() override;
  // Vertices per ring.
  int32_t RingVerts() const { return (m_closed && m_notexture) ? m_polynum + 1 : m_polynum + 2; }

 private:
  void WriteSegment(int32_t k);
  void ShowSegment(int32_t k, unsigned char on);
  void RingColor(int32_t slot, VKColorRGB c);
  // Released: deleted at once or dying.
  void Release();
};

class QVTraceLineProps : public QVVirtualModelProps {};

#define QV_TRACELINEACT_FIELDS(X)                  \
  X(VKPropIntList, m_tracetype, 1)                 \
  X(VKPropInt, m_instantdeath, 0)                  \
  X(VKPropRenderSet, m_RenderSetting, VKRS_SORTED | VKRS_ADDITIVE | VKRS_ZTEST | VKRS_UNREAD_2)   \
  X(VKPropLightSet, m_DynamicLights, 0)            \
  X(VKPropInt, m_RenderType, 0)                    \
  X(VKPropInt, m_twosided, 0)                      \
  X(VKPropID, m_linkbrick, 0)                      \
  X(VKPropInt, m_polynum, 8)                       \
  X(VKPropInt, m_segmentnum, 16)                   \
  X(VKPropInt, m_delay, 2)                         \
  X(VKPropReal, m_sizex, 1.0f)                     \
  X(VKPropReal, m_sizey, 1.0f)                     \
  X(VKPropInt, m_usematrixrot, 0)                  \
  X(VKPropReal, m_boundingrad, 20.0f)              \
  X(VKPropReal, m_shrinkrate, 0.99f)               \
  X(VKPropReal, m_angle, 0.0f)                     \
  X(VKPropReal, m_rotspeed, 0.0f)                  \
  X(VKPropReal, m_rotspeedrnd, 0.0f)               \
  X(VKPropReal, m_colorR, 0.5f)                    \
  X(VKPropReal, m_colorG, 0.5f)                    \
  X(VKPropReal, m_colorB, 0.5f)                    \
  X(VKPropInt, m_fadelead, 1)                      \
  X(VKPropInt, m_edgefade, 0)                      \
  QV_UVSCROLL_FIELDS(X)

class QVTraceLineAct : public VKAct {
 public:
  VKPropResource m_MaterialID;
  QV_TRACELINEACT_FIELDS(VK_FIELD_DECLARE)
  // The trail spawned last, held weakly: it deletes itself.
  QVDeathTest m_child;

  QVTraceLineAct();
  VKActFactory *GetActFactory() override;
  static VKActFactory *Factory();
  void OnActivate() override;
  void Start() { Activate(0); }
  // Releases the trail spawned last, if it still exists.
  void Stop();
  QVTraceLine *Child() const;
};

class QVTraceLineActProps : public VKActProps {
 public:
  VKPropResource m_MaterialID;
  QV_TRACELINEACT_FIELDS(VK_FIELD_DECLARE)
  QVTraceLineActProps();
};

using QVTraceLineFactory = VKBuiltinBrickFactory<QVTraceLine, QVTraceLineProps>;
using QVTraceLineActFactory = VKActFactoryOf<QVTraceLineAct, QVTraceLineActProps>;
extern QVTraceLineFactory QVTraceLineFactoryInstance;
extern QVTraceLineActFactory QVTraceLineActFactoryInstance;
