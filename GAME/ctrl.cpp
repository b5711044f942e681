// The player's control act.
#include "GAME/ctrl.h"

VKBrick *trZuvo = nullptr;
