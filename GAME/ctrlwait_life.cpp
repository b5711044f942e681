// Stand-ins for the player's HUD and sonar operations that the life code
// calls; they do nothing here.
#include "GAME/ctrl.h"

void DolphCtrl::ShowHealth(TRActor *) {}
void DolphCtrl::ShowAir(TRActor *) {}
void DolphCtrl::HealthColor() {}
void DolphCtrl::AirColor() {}
void DolphCtrl::Dashboard() {}
void DolphCtrl::ShowGift(int, int, int, int) {}
void DolphCtrl::ShowStar(int, int) {}
void DolphCtrl::SetTransparency(VKModel *, float) {}
void DolphCtrl::ShotSonar(TRActor *) {}
