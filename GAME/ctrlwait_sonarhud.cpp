// Temporary bodies of operations the player's life and carrying provide.
#include "GAME/ctrl.h"

void DolphCtrl::AirDecrease(VKBrick *, float, int) {}
VKModel *DolphCtrl::GetInMouth() { return nullptr; }
