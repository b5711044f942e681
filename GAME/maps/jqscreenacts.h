// Small acts of the map screens that tie bricks to the camera:
//  - JQNorthTurn keeps its model at a spot of the screen (one of four
//    mirrored corners, changed with SELECT) with its axes the world's, like
//    a compass needle;
//  - JQPutToScreen keeps a model at a spot and size of the screen, can
//    move another object under the camera and show it only while a chosen
//    camera is the game's;
//  - JQTurnAsCamera turns its brick to face away from the camera;
//  - JQChangeCamera switches the game's camera while it is active;
//  - JQMoveToFrontOfCamera has no effect.
#pragma once
#include <cstdint>

#include "VK/actlib.h"
#include "VK/vkprop.h"

class VKBrick;

// Places a brick (a child of the game camera) d in front of the camera,
// at (posx, posy) fractions of the half screen, mirrored by the corner bits
// of state (1 mirrors x, 2 mirrors y), scaled so that a model of origsize
// shows size of the half screen height; its rotation is kept.
void JQPutOnScreen(VKBrick *b, float d, float posx, float posy, float size, float origsize, int32_t state);

class JQNorthTurnProps;

class JQNorthTurn : public VKAct {
 public:
  JQNorthTurnProps *myprops = nullptr;
  int32_t state = 0;  // corner 0..3
  VKActFactory *GetActFactory() override;
  void OnRender() override;
  void OnActivate() override;
};

#define JQ_NORTHTURN_FIELDS(X)  \
  X(VKPropReal, origsize, 1.0f) \
  X(VKPropReal, posx)           \
  X(VKPropReal, posy)           \
  X(VKPropReal, size, 0.5f)

class JQNorthTurnProps : public VKActProps {
 public:
  JQ_NORTHTURN_FIELDS(VK_FIELD_DECLARE)
  JQNorthTurnProps();
};

class JQPutToScreenProps;

class JQPutToScreen : public VKAct {
 public:
  JQPutToScreenProps *myprops = nullptr;
  int32_t state = 0;
  VKActFactory *GetActFactory() override;
  void OnRender() override;
  void OnActivate() override;
};

#define JQ_PUTTOSCREEN_FIELDS(X)                                    \
  X(VKPropReal, origsize, 1.0f)                                     \
  X(VKPropReal, posx)                                               \
  X(VKPropReal, posy)                                               \
  X(VKPropReal, distratio, 0.01f)                                   \
  X(VKPropReal, size, 0.5f)                                         \
  X(VKPropID, objectid)                                             \
  X(VKPropID, cameraid)                                             \
  X(VKPropIDList, dontuse)                                          \
  X(VKPropInt, moveonselect)       /* read from level files only */

class JQPutToScreenProps : public VKActProps {
 public:
  JQ_PUTTOSCREEN_FIELDS(VK_FIELD_DECLARE)
  JQPutToScreenProps();
};

class JQTurnAsCamera : public VKAct {
 public:
  VKActProps *myprops = nullptr;
  VKActFactory *GetActFactory() override;
  void Execute() override;
  void OnActivate() override;
};

class JQChangeCameraProps;

class JQChangeCamera : public VKAct {
 public:
  int32_t lastcamera = 0, mycamera = 0;
  JQChangeCameraProps *myprops = nullptr;
  VKActFactory *GetActFactory() override;
  void OnActivate() override;
  void OnDeactivate() override;
};

class JQChangeCameraProps : public VKActProps {
 public:
  VKPropID camid;
};

class JQMoveToFrontOfCameraProps;

class JQMoveToFrontOfCamera : public VKAct {
 public:
  JQMoveToFrontOfCameraProps *myprops = nullptr;
  VKActFactory *GetActFactory() override;
  void Execute() override;
  void OnActivate() override;
};

// dist, posx and posy are read from level files only.
#define JQ_MOVETOFRONTOFCAMERA_FIELDS(X) \
  X(VKPropReal, dist, 1.0f)              \
  X(VKPropReal, posx)                    \
  X(VKPropReal, posy)                    \
  X(VKPropAngle, origfov, 0.698132f)

class JQMoveToFrontOfCameraProps : public VKActProps {
 public:
  JQ_MOVETOFRONTOFCAMERA_FIELDS(VK_FIELD_DECLARE)
  JQMoveToFrontOfCameraProps();
};

using JQNorthTurnFactory = VKActFactoryOf<JQNorthTurn, JQNorthTurnProps>;
using JQPutToScreenFactory = VKActFactoryOf<JQPutToScreen, JQPutToScreenProps>;
using JQTurnAsCameraFactory = VKActFactoryOf<JQTurnAsCamera, VKActProps>;
using JQChangeCameraFactory = VKActFactoryOf<JQChangeCamera, JQChangeCameraProps>;
using JQMoveToFrontOfCameraFactory = VKActFactoryOf<JQMoveToFrontOfCamera, JQMoveToFrontOfCameraProps>;
extern JQNorthTurnFactory JQNorthTurnFactoryInstance;
extern JQPutToScreenFactory JQPutToScreenFactoryInstance;
extern JQTurnAsCameraFactory JQTurnAsCameraFactoryInstance;
extern JQChangeCameraFactory JQChangeCameraFactoryInstance;
extern JQMoveToFrontOfCameraFactory JQMoveToFrontOfCameraFactoryInstance;
