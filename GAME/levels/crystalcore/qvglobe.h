// QVDoomsGlobeAct ends the crystal-core stage. Its brick, the globe model,
// keeps turning its face (z axis) toward the player. The first touch (the
// globe's collision primitive names this act as its handler) stops the
// player and takes its control ('STOP', 'CTL0'), activates the act after
// this one in the globe's act list, and starts the flight: the globe's last
// child, a camera, leaves the globe for the world root at the active
// camera's placement, becomes the active camera and flies into the globe
// with the boss steering record (GAME/creatures/qvmove.h), its field of
// view widening from 65 degrees, speeding up for the first half of the way
// and braking after it. When it has stopped, the globe's first two
// children (flares) flash and die away and its third child (a model) fades
// out and is hidden; 88 frames later, or 580 frames after the touch at the
// latest, the player is told the stage's progress (message 22) and gets
// its control back ('CTL1'), the old camera returns, and the globe and the
// flying camera are deleted.
//
// A touch is ignored (answered 0) unless the globe has its two flares, its
// model, a camera as its last child and an act after this one.
//
// Trace: "game: QVDoomsGlobeAct ID touched in frame N" at the touch,
// "game: QVDoomsGlobeAct ID braking in frame N" when the camera has
// covered half the way, "... flash in frame N", "... fading in frame N",
// and "... ends in frame N".
#pragma once
#include <cstdint>

#include "GAME/creatures/qvmove.h"
#include "VK/actlib.h"
#include "VK/vkhandle.h"

class VKCamera;
class VKModel;
class QVFlare;

class QVDoomsGlobeAct : public VKAct {
 public:
  enum : int32_t { WAITING = 0, START = 1, ACCELERATING = 2, BRAKING = 3, FLASH = 4, FADING = 5 };

  int32_t m_state = WAITING;
  QVMove m_move = {};
  VKHandleRef<VKCamera> m_cam;  // the flying camera
  int32_t m_lastcamid = 0;      // the camera active before the flight
  float m_halfdist = 0.0f;      // 0.502 x the camera's starting distance
  float m_lastvelocity = 0.0f;  // the camera's speed of the last braking frame
  float m_fade = 0.0f;          // alpha of the fading model
  uint32_t m_ad = 0;            // executed frame at which FLASH or FADING ends
  uint32_t m_globalad = 0;      // executed frame at which the sequence ends at the latest

  VKActFactory *GetActFactory() override;
  void OnActivate() override;
  void Execute() override;
  void OnAutoCollision(VKColiInfo *ci, int side) override;
  // The touch: starts the flight while waiting (answer 1); any other state
  // is answered with the state and changes nothing.
  int32_t Touch();

 private:
  // The globe's children: flare 0 and 1, the model, the camera; null when
  // the layout lacks one.
  QVFlare *Flare(int i) const;
  VKModel *FadingModel() const;
  VKCamera *LastCamera() const;
  void Face(VKBrick *globe);
  void Start(VKBrick *globe);
  // One frame of the camera's flight toward the globe with its field of
  // view.
  void Fly(VKBrick *globe);
  void EaseFlares(float to, float rate);
  void End(VKBrick *globe);
};

using QVDoomsGlobeActFactory = VKActFactoryOf<QVDoomsGlobeAct, VKActProps>;
extern QVDoomsGlobeActFactory QVDoomsGlobeActFactoryInstance;
