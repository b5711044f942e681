/*
 * Defines the camera's call to the player as doing nothing.
 */
#include "GAME/jxcamera.h"

void JXCameraTellPlayer(VKMatrix &) {}
