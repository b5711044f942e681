// The light brick's part in the frame.
#include "VK/vklight.h"

#include "VK/vkgame.h"

VKLightFactory VKLightFactoryInstance;

VKLight::~VKLight() {
  if (vkpGame) vkpGame->RemoveLight(this);
}

void VKLight::Execute() {
  if (vkpGame) vkpGame->AddLight(this);
}

VKBrickFactory *VKLight::GetBrickFactory() { return &VKLightFactoryInstance; }
VKBrickFactory *VKLight::Factory() { return &VKLightFactoryInstance; }
