/*
 * Defines the random generator's shared state, seeded with 1 at program start.
 */
#include "VK/vkrnd.h"

uint32_t __vkrnd = 1;
