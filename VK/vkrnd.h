// The engine's random generator word: a draw sets x = x * 214013 + 2531011
// and gives (x >> 16) & 0x7FFF. The frame loop resets it to 1 at every level
// load and start.
#pragma once
#include <cstdint>

extern uint32_t __vkrnd;
