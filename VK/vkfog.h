// The fog brick: the fog of a region with its colour, start and end
// distances, density and kind, and two ranges that make it weigh fully near
// its centre and fade out further away (a fog without range is global).
// Active fogs register themselves every frame with the game object; once per
// drawn frame SetResultantFog blends them for the camera's fog sensor point
// and hands the result to the render system, and keeps the fog end distances
// above and below the water surface for the game layer.
#pragma once
#include "VK/vkbricks.h"

// Fog flag bits (m_FogFlags).
enum : int32_t {
  VKFOG_UNDERWATER = 0x800,    // exists only at or below a water camera's water level
  VKFOG_ABOVEWATER = 0x100000, // exists only above it
};

#define VK_FOG_FIELDS(X)             \
  X(VKPropSet, m_FogFlags, 0)        \
  X(VKPropReal, m_Range, 0.0f)       \
  X(VKPropReal, m_ConstRange, 0.0f)  \
  X(VKPropReal, m_Condens, 0.0f)     \
  X(VKPropReal, m_FogDensity, 0.5f)  \
  X(VKPropReal, m_FogStart, 0.0f)    \
  X(VKPropReal, m_FogEnd, 1.0f)      \
  X(VKPropInt, m_nFogType, 1)        \
  X(VKPropInt, m_nFogRed, 64)        \
  X(VKPropInt, m_nFogGreen, 64)      \
  X(VKPropInt, m_nFogBlue, 64)

class VKFog : public VKBrick {
 public:
  VK_FOG_FIELDS(VK_FIELD_DECLARE)
  float m_weight = 0.0f;  // this frame's weight (-1 marks a global fog during the blend)

  // The fog end distances below and above the water level for the current
  // frame; 0 when no fog is registered.
  static float m_LowerFogEnd;
  static float m_UpperFogEnd;

  VKFog();
  // Leaves the frame's list; when it is the fog last handed to the render
  // system, the render system is handed a copy of it instead.
  ~VKFog() override;
  // Registers the fog for this frame (VKGame::AddFog).
  void Execute() override;
  VKBrickFactory *GetBrickFactory() override;
  static VKBrickFactory *Factory();
  // Blends this frame's fogs at the active camera's fog sensor and hands the
  // result to the render system's SetFog; called at the start of every
  // drawn frame.
  static void SetResultantFog();
  // The fog that receives blended values (made on first use).
  static VKFog *GetResultantFog();
};

class VKFogProps : public VKBrickProps {
 public:
  VK_FOG_FIELDS(VK_FIELD_DECLARE)
  VKFogProps();
};

using VKFogFactory = VKBuiltinBrickFactory<VKFog, VKFogProps>;

extern VKFogFactory VKFogFactoryInstance;
