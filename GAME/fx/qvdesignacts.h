// Small level-designer acts: QVTeleportZuvo puts the player at a brick;
// QVFov and QVModelFade run their camera's field of view and their model's
// transparency along keyframes that start from the current value;
// QVTurbulence builds a shared table of smooth noise and lets an index
// drift through it.
#pragma once
#include <cstdint>

#include "GAME/fx/qvservice.h"
#include "VK/vkact.h"
#include "VK/vkprop.h"

class QVTeleportZuvo : public VKAct {
 public:
  VKPropID m_teleportto;  // the brick whose world matrix the player takes

  ~QVTeleportZuvo() override = default;
  VKActFactory *GetActFactory() override;
  static VKActFactory *Factory();
  // Moves the player (when there is one), then deletes the act.
  void OnActivate() override;
};

class QVTeleportZuvoProps : public VKActProps {
 public:
  VKPropID m_teleportto;
};

// The value of a keyframe list of pairs (frame offset, value) at frame
// offset t, starting from s; `index` is the current keyframe and moves on
// by at most one per call. Two keyframes at the same frame give the later
// value.
float QVKeyframeValue(const VKPropIntArray &list, float s, int32_t t, int32_t &index);

class QVFov : public VKAct {
 public:
  VKPropIntArray m_fovlist;  // pairs: frame offset, field of view in degrees
  uint32_t m_startad = 0;
  int32_t m_index = 0;
  float m_lastfov = 0.0f;

  ~QVFov() override = default;
  VKActFactory *GetActFactory() override;
  static VKActFactory *Factory();
  void Execute() override;
  // Without a keyframe (or on a brick that is no camera) the act stops at
  // once.
  void OnActivate() override;
  void OnDeactivate() override {}
};

class QVFovProps : public VKActProps {
 public:
  VKPropIntArray m_fovlist;
};

#define QV_MODELFADE_FIELDS(X) X(VKPropInt, m_recursive, 0) X(VKPropInt, m_startalpha, 255)

class QVModelFade : public VKAct {
 public:
  QV_MODELFADE_FIELDS(VK_FIELD_DECLARE)
  VKPropIntArray m_alphalist;  // pairs: frame offset, alpha 0 to 255
  uint32_t m_startad = 0;
  int32_t m_index = 0;
  float m_lastalpha = 0.0f;

  QVModelFade();
  ~QVModelFade() override = default;
  VKActFactory *GetActFactory() override;
  static VKActFactory *Factory();
  void Execute() override;
  // Without a keyframe (or on a brick that is no model) the act stops at
  // once and leaves the model alone.
  void OnActivate() override;
  void OnDeactivate() override {}
};

class QVModelFadeProps : public VKActProps {
 public:
  QV_MODELFADE_FIELDS(VK_FIELD_DECLARE)
  VKPropIntArray m_alphalist;
  QVModelFadeProps();
};

#define QV_TURBULENCE_FIELDS(X) \
  X(VKPropVect, m_fractalindexaddrnd, (VKVect{1.0f, 1.0f, 1.0f, 0.0f})) X(VKPropReal, m_wfractalindexaddrnd, 1.0f)

class QVTurbulence : public VKAct {
 public:
  QV_TURBULENCE_FIELDS(VK_FIELD_DECLARE)

  static constexpr int32_t kSize = 4096;
  static float m_fractal[kSize];
  static VKVect m_fractalindex;
  static float m_wfractalindex;
  static VKVect m_fractalindexadd;
  static float m_wfractalindexadd;
  static int32_t m_fractalflag;  // 1 once the table is built

  QVTurbulence();
  ~QVTurbulence() override = default;
  VKActFactory *GetActFactory() override;
  static VKActFactory *Factory();
  // The index drifts.
  void Execute() override;
  // The table built (once per run), the index given a random start and drift.
  void OnActivate() override;
  // Fills the table with smoothed noise scaled to -1..1.
  static void BuildTable();
};

class QVTurbulenceProps : public VKActProps {
 public:
  QV_TURBULENCE_FIELDS(VK_FIELD_DECLARE)
  QVTurbulenceProps();
};

using QVTeleportZuvoFactory = VKActFactoryOf<QVTeleportZuvo, QVTeleportZuvoProps>;
using QVFovFactory = VKActFactoryOf<QVFov, QVFovProps>;
using QVModelFadeFactory = VKActFactoryOf<QVModelFade, QVModelFadeProps>;
using QVTurbulenceFactory = VKActFactoryOf<QVTurbulence, QVTurbulenceProps>;
extern QVTeleportZuvoFactory QVTeleportZuvoFactoryInstance;
extern QVFovFactory QVFovFactoryInstance;
extern QVModelFadeFactory QVModelFadeFactoryInstance;
extern QVTurbulenceFactory QVTurbulenceFactoryInstance;
