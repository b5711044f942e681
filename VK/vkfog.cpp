// The fog brick's part in the frame.
#include "VK/vkfog.h"

#include "VK/vkgame.h"

VKFogFactory VKFogFactoryInstance;

VKFog::~VKFog() {
  if (vkpGame) vkpGame->RemoveFog(this);
}

void VKFog::Execute() {
  if (vkpGame) vkpGame->AddFog(this);
}

VKBrickFactory *VKFog::GetBrickFactory() { return &VKFogFactoryInstance; }
VKBrickFactory *VKFog::Factory() { return &VKFogFactoryInstance; }
