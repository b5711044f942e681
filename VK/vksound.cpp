// The sound interface's base behaviour.
#include "VK/vksound.h"

#include "VK/vkgame.h"
#include "VK/vksfx.h"

VKSoundSystem *vkSoundSystem = nullptr;

VKSoundSystem::VKSoundSystem() { vkSoundSystem = this; }

VKSoundSystem::~VKSoundSystem() {
  // An older system destroyed after a newer one has registered must leave the newer one in use.
  if (vkSoundSystem == this) vkSoundSystem = nullptr;
}

namespace {

// A world position in view space.
VKVect ViewPosition(const VKVect &pos) {
  // Without a game object the position is passed on unchanged.
  VKVect rel = pos;
  if (vkpGame) vkpGame->mtxView.Trf(pos, rel);
  return rel;
}

}  // namespace

// Goes to the registered system, whichever object it is called on. With none registered the result
// is 0, the handle for no sound.
int VKSoundSystem::Play(VKCacheID &id, int loop) {
  return vkSoundSystem ? vkSoundSystem->Play(VKGetSfx(id), loop) : 0;
}

int VKSoundSystem::Play(VKCacheID &id, const VKVect &pos, float range, int loop, float volume) {
  return vkSoundSystem ? vkSoundSystem->Play(VKGetSfx(id), pos, range, loop, volume) : 0;
}

int VKSoundSystem::PlayAbs(VKCacheID &id, const VKVect &pos, float range, int loop) {
  if (!vkSoundSystem) return 0;
  return vkSoundSystem->Play(VKGetSfx(id), ViewPosition(pos), range, loop, 1.0f);
}

int VKSoundSystem::MoveAbs(int handle, const VKVect &pos, float range) {
  if (!vkSoundSystem) return 0;
  return vkSoundSystem->Move(handle, ViewPosition(pos), range, 1.0f);
}
