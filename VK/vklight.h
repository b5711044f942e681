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

// Light kinds.
enum VKLightType : int32_t {
  VK_LIGHT_POINT = 0,
  VK_LIGHT_SPOT = 1,
  VK_LIGHT_DIRECTIONAL = 2,
  VK_LIGHT_AMBIENT = 3,
};

// One light prepared in a model's own space.
struct VKLocalLight {
  VKLight *global = nullptr;  // the light brick (null when prepared from templates)
  VKLightType type = VK_LIGHT_POINT;
  VKVect wp;                  // position in world space
  float sr = 0, er = 0;       // start and end range in model units
  float ir = 0;               // 1 / (er - sr) when sr < er, else 0
  VKVect lp;                  // position in model space
  VKVect ln;                  // unit direction in model space
  float lc[3] = {0, 0, 0};    // colour, 128 = full
  float hs = 0, fo = 0;       // squared cosines of the hot-spot and fall-off angles
};
