#include "PS2/seams.h"

namespace {

int PalDisplay() { return 1; }
int NoWideScreen() { return 0; }
void NoLoadingScreen(void *) {}

int NoSwitch(int) { return 0; }
int NoFade() { return 0; }

int NoControlWord() { return 0; }

}  // namespace

const VKDisplaySeam vkNoDisplaySeam = {PalDisplay, NoWideScreen, NoLoadingScreen};
// Constant-initialised, so the console renderer's constructor can install its
// functions whatever the order of static construction.
constinit VKDisplaySeam vkDisplaySeam = {PalDisplay, NoWideScreen, NoLoadingScreen};

const VKDemoSeam vkNoDemoSeam = {NoSwitch, NoFade};
// Constant-initialised, so the game object's constructor can install its
// functions whatever the order of static construction.
constinit VKDemoSeam vkDemoSeam = {NoSwitch, NoFade};

const VKControlSeam vkNoControlSeam = {NoControlWord};
// Constant-initialised, like the seams above.
constinit VKControlSeam vkControlSeam = {NoControlWord};
