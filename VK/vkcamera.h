// The camera brick: its world matrix is the viewpoint; its properties give
// the field of view, ratio, near and far planes, fog-sensor distance and the
// water level of a water camera. The out-code clipping of visibility tests
// uses its view slopes.
#pragma once
#include "VK/vkbrick.h"

// Camera flag bits (m_CameraFlags).
enum : int32_t { VKCAMERA_WATER = 0x400000 };

#define VK_CAMERA_FIELDS(X)          \
  X(VKPropAngle, m_nFOV, 0.6981317f) \
  X(VKPropInt, m_nRatio, 100)        \
  X(VKPropReal, m_NearPlane, 0.5f)   \
  X(VKPropReal, m_FarPlane, 1000.0f) \
  X(VKPropReal, m_FogSensor, 20.0f)  \
  X(VKPropReal, m_WaterLevel, 0.0f)  \
  X(VKPropSet, m_CameraFlags, 0)

class VKCamera : public VKBrick {
 public:
  VK_CAMERA_FIELDS(VK_FIELD_DECLARE)
  float m_RatioX = 0;  // horizontal view slope
  float m_RatioY = 0;  // vertical view slope

  // The defaults, InitValues, then the render system's CreateCamera.
  VKCamera();
  // An active camera that goes leaves the game without one.
  ~VKCamera() override;
  void OnLoad() override;
  void Init(VKBrickProps *props) override;
  VKBrickFactory *GetBrickFactory() override;
  static VKBrickFactory *Factory();

  // The view slopes from the field of view and ratio.
  void InitValues();
  // Out-code of a camera-space point: 1 nearer than the near plane, else 2
  // beyond the far plane; OR 4 left, else 8 right; OR 32 below, else 16
  // above. 0 inside.
  int32_t Clip(const VKVect &p) const;
  // AND of the out-codes of the box's corners as camera-space points.
  int32_t Clip(const VKBox &b) const;
  // AND (from 0x3F) of the out-codes of the corners carried by m.
  int32_t Clip(const VKBox &b, const VKMatrix &m) const;
  int32_t WaterCamera() const { return m_CameraFlags & VKCAMERA_WATER; }
  bool IsAboveWater();
  bool IsUnderWater();
};

class VKCameraProps : public VKBrickProps {
 public:
  VK_CAMERA_FIELDS(VK_FIELD_DECLARE)
  VKCameraProps();
};

class VKCameraFactory : public VKBrickFactory {
 public:
  const char *GetClassName() override { return "VKCamera"; }
  VKBrick *Create() override { return new VKCamera; }
  VKBrickProps *CreateProps() override { return new VKCameraProps; }
  VKBrickFactory *GetBase() override { return &VKBrickFactoryInstance; }
};

extern VKCameraFactory VKCameraFactoryInstance;
