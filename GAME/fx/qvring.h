// Rings: QVRing, a flat disc or annulus built in code (three concentric
// circles of N + 1 spokes, each circle with its colour, optionally textured
// with coordinates that wrap around and scroll); QVRingAct, which makes a
// ring under its owner when activated, scrolls it, hides it beyond a camera
// distance and takes it away when deactivated; QVExplosionRingAct, the
// growing shock ring that fades in, holds, fades out and deletes its owner;
// KZPulseRingAct, the same with a looping expansion and a colour wave.
#pragma once
#include <cstdint>

#include "GAME/fx/qvmodel.h"
#include "VK/vkhandle.h"

class VKMaterial;

class QVRing : public QVVirtualModel {
 public:
  int32_t m_polynum = 8;
  float m_innerrad = 0.8f, m_middlerad = 0.9f, m_outerrad = 1.0f;
  VKColorRGBfl m_innercolor{0, 0, 0}, m_midcolor{1, 1, 1}, m_outercolor{0, 0, 0};
  int32_t m_notexture = 1;
  VKTexPos m_uv{0, 0};
  VKTexPos m_uvadd{0, 0};
  VKTexPos m_uvspeed{0, 0};
  float m_prevtrans = 0.0f;

  VKBrickFactory *GetBrickFactory() override;
  static VKBrickFactory *Factory();
  void Execute() override {}
  void BuildModell() override;
  // Texture coordinates from the offset, then the offset scrolled and
  // reduced to its fractional part.
  void CalculateUV();
  // The 3(N + 1) positions from three radii.
  void SetRadii(float inner, float middle, float outer);
  // Every vertex colour from the three circle colours.
  void SetColors();
};

class QVRingProps : public QVVirtualModelProps {};

// The ring act's properties: X(kind, name, default).
#define QV_RINGACT_FIELDS(X)                            \
  X(VKPropRenderSet, m_RenderSetting, VKRS_GLOW)        \
  X(VKPropExtRenderSet, m_ExtRenderSetting, 0)          \
  X(VKPropInt, m_RenderType, 1)                         \
  X(VKPropVect, m_vector, (VKVect{}))                   \
  X(VKPropInt, m_polynum, 8)                            \
  X(VKPropReal, m_innerrad, 0.8f)                       \
  X(VKPropReal, m_middlerad, 0.9f)                      \
  X(VKPropReal, m_outerrad, 1.0f)                       \
  X(VKPropReal, m_maxdist, 250.0f)                      \
  X(VKPropReal, m_angle, 0.0f)                          \
  X(VKPropReal, m_distfade, 0.0f)                       \
  X(VKPropReal, m_transparency, 0.0f)                   \
  X(VKPropReal, m_innerR, 0.0f)                         \
  X(VKPropReal, m_innerG, 0.0f)                         \
  X(VKPropReal, m_innerB, 0.0f)                         \
  X(VKPropReal, m_midR, 1.0f)                           \
  X(VKPropReal, m_midG, 1.0f)                           \
  X(VKPropReal, m_midB, 1.0f)                           \
  X(VKPropReal, m_outerR, 0.0f)                         \
  X(VKPropReal, m_outerG, 0.0f)                         \
  X(VKPropReal, m_outerB, 0.0f)                         \
  QV_UVSCROLL_FIELDS(X)

class QVRingAct : public VKAct {
 public:
  VKPropResource m_MaterialID;
  QV_RINGACT_FIELDS(VK_FIELD_DECLARE)
  // The ring this act made, held by id and handle: it lives under the
  // owner, which may take it away first.
  QVDeathTest m_child;

  QVRingAct();
  ~QVRingAct() override;
  VKActFactory *GetActFactory() override;
  static VKActFactory *Factory();
  void OnActivate() override;
  void Execute() override;
  // The ring hidden and handed to the frame loop for deletion.
  void OnDeactivate() override;
  // The ring while it lives, else null.
  QVRing *Child() const;
  // The material of the ring mesh's first slot, or null.
  VKMaterial *Mat() const;
  void SetTransparency();
  void SetColor();
  void ReScale();
};

class QVRingActProps : public VKActProps {
 public:
  VKPropResource m_MaterialID;
  QV_RINGACT_FIELDS(VK_FIELD_DECLARE)
  QVRingActProps();
};

// The fields of the explosion and pulse rings that their creators set
// before activation.
struct QVExplosionRingFields {
  int32_t m_subtype = 0;
  int32_t m_substate = 0;
  uint32_t m_adc = 0;
  float m_fadeinrate = 0;
  int32_t m_duration = 0;
  float m_fadeoutrate = 0;
  float m_innerradrate = 0, m_middleradrate = 0;
  float m_expansion = 0, m_expansionrate = 0, m_expansionmax = 0, m_expansionfall = 1.0f;
  int32_t m_move = 0;
  VKVect m_maxv{};
  VKVect m_v{};
  float m_arate = 0.25f;
  float m_srate = 0.0f;
};

class QVExplosionRingAct : public QVRingAct, public QVExplosionRingFields {
 public:
  VKActFactory *GetActFactory() override;
  static VKActFactory *Factory();
  void OnActivate() override;
  void Execute() override;

 protected:
  // The owner's drift.
  void Drift();
  // Outer radius towards the target, which itself changes by the fall.
  void Approach();
  // Middle and inner radius from the outer one, and the positions.
  void Radii();
  // One step of the fade states; true when the owner must go.
  bool States(float &t, bool pulse, bool looping);
};

class QVExplosionRingActProps : public QVRingActProps {};

class KZPulseRingAct : public QVExplosionRingAct {
 public:
  // The slot of a supervising object that is emptied when this act goes;
  // written only while the supervisor's handle still resolves.
  VKBase **supervisor = nullptr;
  VKHandle m_supervisor = 0;
  int32_t m_loop = 0;
  float m_expphase = 0;
  float transp = 0;
  float m_cphase = 0;
  int32_t m_ccycles = 0;
  float m_crotspeed = 0;
  float m_prevtrans = 0;

  ~KZPulseRingAct() override;
  VKActFactory *GetActFactory() override;
  static VKActFactory *Factory();
  void OnActivate() override;
  void Execute() override;
  void SetSupervisor(VKBase *owner, VKBase **slot);
};

class KZPulseRingActProps : public QVRingActProps {};

using QVRingFactory = VKBuiltinBrickFactory<QVRing, QVRingProps>;
using QVRingActFactory = VKActFactoryOf<QVRingAct, QVRingActProps>;
using QVExplosionRingActFactory = VKActFactoryOf<QVExplosionRingAct, QVExplosionRingActProps>;
using KZPulseRingActFactory = VKActFactoryOf<KZPulseRingAct, KZPulseRingActProps>;
extern QVRingFactory QVRingFactoryInstance;
extern QVRingActFactory QVRingActFactoryInstance;
extern QVExplosionRingActFactory QVExplosionRingActFactoryInstance;
extern KZPulseRingActFactory KZPulseRingActFactoryInstance;
