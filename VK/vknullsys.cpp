// The system that lets the frame loop run without sound. It registers exactly
// as the console sound system does, which takes its place when it is built.
// (The console renderer, vkPS2ComRenderSystem, is the program's one render
// system; VKNullRenderSystem remains for tests that want none.)
#include "VK/vkrender.h"
#include "VK/vksound.h"

VKNullSoundSystem vkNullSoundSystem;
