// The system that lets the frame loop run without a screen. It registers
// exactly as the console render system does; the console system takes its
// place in the program when it is built. The console sound system
// (PS2/ps2audio) is the program's sound system.
#include "VK/vkrender.h"

VKNullRenderSystem vkNullRenderSystem;
