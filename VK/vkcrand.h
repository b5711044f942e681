// The program's own rand() of the C library, for the code that draws from
// it beside the engine's generator (__vkrnd, VK/vkgame.h):
// x = x * 1103515245 + 12345, value bits 16 to 30 of x (0 to 32767),
// unsigned 32-bit arithmetic. Nothing seeds it; its word goes back to 1
// wherever __vkrnd does (level start, sound-bank load, input recording and
// playback), so that runs repeat.
#pragma once
#include <cstdint>

extern uint32_t vkCRandNext;
inline int32_t VKCRand() {
  vkCRandNext = vkCRandNext * 1103515245u + 12345u;
  return (int32_t)((vkCRandNext >> 16) & 0x7FFF);
}
