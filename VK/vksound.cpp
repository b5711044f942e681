#include "VK/vksound.h"

VKSoundSystem *vkSoundSystem = nullptr;

VKSoundSystem::VKSoundSystem() : m_bInitialized(0), m_bSoundPresent(0), m_bSoundOn(1) { vkSoundSystem = this; }
