// The light brick, as far as the frame loop knows it: while active it
// registers itself with the game object every frame, and it leaves the
// frame's list when it is destroyed. Its light properties and what the
// renderer does with it come with the renderer's lighting.
#pragma once
#include "VK/vkbrick.h"

class VKLight : public VKBrick {
 public:
  ~VKLight() override;
  // Registers the light for this frame (VKGame::AddLight).
  void Execute() override;
  VKBrickFactory *GetBrickFactory() override;
  static VKBrickFactory *Factory();
};

class VKLightProps : public VKBrickProps {};

class VKLightFactory : public VKBrickFactory {
 public:
  const char *GetClassName() override { return "VKLight"; }
  VKBrick *Create() override { return new VKLight; }
  VKBrickProps *CreateProps() override { return new VKLightProps; }
  VKBrickFactory *GetBase() override { return &VKBrickFactoryInstance; }
};

extern VKLightFactory VKLightFactoryInstance;
