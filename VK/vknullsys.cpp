// The systems that let the frame loop run without screen or sound. They
// register exactly as the console render and sound systems do; the console
// systems take their place in the program when they are built.
#include "VK/vkrender.h"
#include "VK/vksound.h"

VKNullRenderSystem vkNullRenderSystem;
VKNullSoundSystem vkNullSoundSystem;
