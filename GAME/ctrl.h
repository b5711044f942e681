// The player's control act, as far as the game layer's families use it: the
// global player brick.
#pragma once
#include "VK/vkbrick.h"

// The player brick; null while the level has none.
extern VKBrick *trZuvo;
