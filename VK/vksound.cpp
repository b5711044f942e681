// The sound interface's base behaviour.
#include "VK/vksound.h"

#include "VK/vkgame.h"

VKSoundSystem *vkSoundSystem = nullptr;

VKSoundSystem::VKSoundSystem() { vkSoundSystem = this; }

VKSoundSystem::~VKSoundSystem() {
  if (vkSoundSystem == this) vkSoundSystem = nullptr;
}

int VKSoundSystem::MoveAbs(int handle, const VKVect &pos, float range) {
  if (!vkSoundSystem) return 0;
  VKVect rel = pos;
  if (vkpGame) vkpGame->mtxView.Trf(pos, rel);
  return vkSoundSystem->Move(handle, rel, range, 1.0f);
}
