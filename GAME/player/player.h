// The player's globals: the dolphin's brick and its control act, for the
// code that only needs to find the player (GAME/player/ctrl.h has the act).
#pragma once

class VKBrick;
class DolphCtrl;

// The player brick; null while the level has none.
extern VKBrick *trZuvo;

// The live player act: the dolphin act of the player brick (its main act)
// once that is active, before it the newest dolphin act built; an automatic
// dolphin gives it back when it is activated. Null while there is none.
extern DolphCtrl *trZuvoAct;
