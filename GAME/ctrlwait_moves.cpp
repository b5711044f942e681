// Stand-ins for what the player's health step and gift handling provide.
#include "GAME/ctrl.h"

int DolphCtrl::Hurt(TRActor *, float, int) { return 0; }
void DolphCtrl::AirIncrease(TRActor *, float, int) {}
void DolphCtrl::GiftTouched(VKBrick *, int) {}
void DolphCtrl::TellTouched(TRActor *, VKColiInfo *) {}
