// The fog brick, as far as the frame loop knows it: while active it
// registers itself with the game object every frame and leaves the frame's
// list when it is destroyed. Its fog properties and the blend of the frame's
// fogs (SetResultantFog) come with the renderer's fog.
#pragma once
#include "VK/vkbrick.h"

class VKFog : public VKBrick {
 public:
  VKPropReal m_FogStart;  // fog start distance
  VKPropReal m_FogEnd;    // fog end distance
  VKPropInt m_nFogRed, m_nFogGreen, m_nFogBlue;  // colour, 0 .. 255

  VKFog() {
    m_FogEnd = 1.0f;
    m_nFogRed = 64;
    m_nFogGreen = 64;
    m_nFogBlue = 64;
  }
  ~VKFog() override;
  // Registers the fog for this frame (VKGame::AddFog).
  void Execute() override;
  VKBrickFactory *GetBrickFactory() override;
  static VKBrickFactory *Factory();
  // Blends this frame's fogs for the renderer; called at the start of every
  // drawn frame. Nothing to blend until the renderer's fog is built.
  static void SetResultantFog() {}
};

class VKFogProps : public VKBrickProps {};

class VKFogFactory : public VKBrickFactory {
 public:
  const char *GetClassName() override { return "VKFog"; }
  VKBrick *Create() override { return new VKFog; }
  VKBrickProps *CreateProps() override { return new VKFogProps; }
  VKBrickFactory *GetBase() override { return &VKBrickFactoryInstance; }
};

extern VKFogFactory VKFogFactoryInstance;
