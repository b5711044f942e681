// The six-wing iris shutter.
//
// JQPupillaAct (on a creature brick, TRActor) opens an iris of wing models
// when the player touches it or its sonar hits it: the wings (the model
// bricks among the children of the owner's first child, in child order,
// at most six) turn together about their own vertical axes to 75 degrees,
// stay open "m_opentime" milliseconds of game clock, and close again
// unless the iris is still touched; a touch while closing opens it again.
// The "m_sfx" sound brick loops while the wings move.
//
// The state (0 closed, 1 opening, 2 open, 3 closing) lives in the template,
// shared by every instance of it, and is closed again at each activation;
// the wings' closed matrices are taken anew then. Touches and sonar hits
// arrive after the world's walk and take effect in the next executed frame.
// An iris with fewer than six wings moves the wings it has.
//
// Trace ("game:" lines): the changes of "m_state" (statetrace.h).
#pragma once
#include <cstdint>

#include "VK/actlib.h"
#include "VK/vkfields.h"
#include "VK/vkhandle.h"
#include "VK/vkmath.h"

// "m_opentime": milliseconds the iris stays open; "m_sfx": the VKSound
// brick looped while the wings move.
#define JQ_PUPILLA_FIELDS(X)     \
  X(VKPropInt, m_opentime, 900) \
  X(VKPropID, m_sfx, 0)

class JQPupillaActProps : public VKActProps {
 public:
  JQ_PUPILLA_FIELDS(VK_FIELD_DECLARE)
  int32_t m_state = 0;  // 0 closed, 1 opening, 2 open, 3 closing (not a property)
  JQPupillaActProps();
};

class JQPupillaAct : public VKAct {
 public:
  static constexpr int kWings = 6;
  static constexpr float kOpen = 1.308997f;  // 75 degrees

  VKHandleRef<VKBrick> m_wings[kWings];
  VKMatrix m_mtxback[kWings];  // the wings' closed local matrices
  int32_t m_flash = 0;         // touched or hit by the sonar since the last frame
  float m_rot = 0;             // the current opening, radians
  float m_lastrot = 0;         // the opening last applied to the wings
  int32_t m_timer = 0;         // the game clock (ms) when the iris became fully open
  VKHandleRef<VKBrick> m_sfx;

  VKActFactory *GetActFactory() override;
  static VKActFactory *Factory();
  void OnActivate() override;
  void Execute() override;
  void OnAutoCollision(VKColiInfo *info, int side) override;
};

using JQPupillaActFactory = VKActFactoryOf<JQPupillaAct, JQPupillaActProps>;
extern JQPupillaActFactory JQPupillaActFactoryInstance;

// The handler installed on the iris's owner: 'SONR' (any sonar) opens the
// iris of the owner's main act and answers 0; every other code -1.
int32_t JQMesPupilla(VKBrick *owner, int32_t code, float *args);
