// Small scene acts that level scripts use around the creature set pieces:
//  - VKSetFlag shows or hides a brick when activated and ends at once, so
//    it can be activated again in the next request;
//  - SetVK3DSprite pulses the size of its owner, a 3D sprite, between two
//    sizes for a number of swings (or for ever) and gives the sprite its
//    size back when it ends;
//  - ChangeFov moves the game camera's field of view from one value to
//    another over a number of frames after a delay, and leaves it there;
//  - CheckCollision activates an object a number of frames after a
//    collision of its owner's primitives was reported to it.
// None takes or sends messages. VKSetFlag, SetVK3DSprite and CheckCollision
// read their properties from the template; SetVK3DSprite writes its two
// sizes back into the template (raised to the smallest size, put in order),
// where every instance sees them until the level is loaded again.
// ChangeFov keeps its properties in the act. Angles in degrees are turned
// into radians through the engine's angle word (2^32 units to a turn).
#pragma once
#include <cstdint>

#include "VK/actlib.h"
#include "VK/vktypes.h"

class VK3dSprite;

// --- VKSetFlag --------------------------------------------------------------------------

#define VK_SETFLAG_FIELDS(X)                                    \
  X(VKPropID, m_modelID)        /* the brick shown or hidden */ \
  X(VKPropIntList, m_NoRender)  /* non-zero: hide; 0: show */

class VKSetFlagProps : public VKActProps {
 public:
  VK_SETFLAG_FIELDS(VK_FIELD_DECLARE)
};

class VKSetFlag : public VKAct {
 public:
  VKActFactory *GetActFactory() override;
  void OnActivate() override;
};

using VKSetFlagFactory = VKActFactoryOf<VKSetFlag, VKSetFlagProps>;
extern VKSetFlagFactory VKSetFlagFactoryInstance;

// --- SetVK3DSprite ----------------------------------------------------------------------

#define SET_VK3DSPRITE_FIELDS(X)                               \
  X(VKPropReal, m_StartScale)  /* the two ends of the swing */ \
  X(VKPropReal, m_EndScale)                                    \
  X(VKPropInt, m_LoopCount)    /* swings to run; -1 endless */ \
  X(VKPropInt, m_Time)         /* frames of one half swing */

class SetVK3DSpriteProps : public VKActProps {
 public:
  SET_VK3DSPRITE_FIELDS(VK_FIELD_DECLARE)
};

class SetVK3DSprite : public VKAct {
 public:
  VK3dSprite *m_pSprite = nullptr;  // the owner
  float m_Step = 0;                 // size change per frame
  int32_t m_State = 0;              // 1 growing, 2 shrinking
  int32_t m_RealCounter = 0;        // swings done
  float m_OldScale = 0;             // the sprite's size at activation

  VKActFactory *GetActFactory() override;
  // Refused (one trace line) on an owner that is no 3D sprite.
  void OnActivate() override;
  void Execute() override;
  void OnDeactivate() override;
};

using SetVK3DSpriteFactory = VKActFactoryOf<SetVK3DSprite, SetVK3DSpriteProps>;
extern SetVK3DSpriteFactory SetVK3DSpriteFactoryInstance;

// --- ChangeFov --------------------------------------------------------------------------

#define CHANGEFOV_FIELDS(X)                                \
  X(VKPropReal, m_StartFov)  /* degrees */                 \
  X(VKPropReal, m_EndFov)    /* degrees */                 \
  X(VKPropInt, m_Time)       /* frames of the change */    \
  X(VKPropInt, m_Delay)      /* frames before it starts */

class ChangeFovProps : public VKActProps {
 public:
  CHANGEFOV_FIELDS(VK_FIELD_DECLARE)
};

class ChangeFov : public VKAct {
 public:
  CHANGEFOV_FIELDS(VK_FIELD_DECLARE)
  VKAngle oriFov = 0;    // not used
  float m_inc = 0;       // change per frame, radians
  float m_RealFov = 0;   // the current value, radians
  int32_t m_Counter = 0; // delay frames counted

  VKActFactory *GetActFactory() override;
  void OnActivate() override;
  void Execute() override;
};

using ChangeFovFactory = VKActFactoryOf<ChangeFov, ChangeFovProps>;
extern ChangeFovFactory ChangeFovFactoryInstance;

// --- CheckCollision ---------------------------------------------------------------------

#define CHECKCOLLISION_FIELDS(X)                                             \
  X(VKPropID, m_Activate)  /* the object activated */                        \
  X(VKPropInt, m_Timer)    /* frames between the touch and the activation */

class CheckCollisionProps : public VKActProps {
 public:
  CHECKCOLLISION_FIELDS(VK_FIELD_DECLARE)
};

class CheckCollision : public VKAct {
 public:
  int32_t m_Counter = 0;  // 0 idle, else frames since the touch

  VKActFactory *GetActFactory() override;
  void OnActivate() override;
  void Execute() override;
  // Starts the count unless it runs.
  void OnAutoCollision(VKColiInfo *info, int side) override;
};

using CheckCollisionFactory = VKActFactoryOf<CheckCollision, CheckCollisionProps>;
extern CheckCollisionFactory CheckCollisionFactoryInstance;

// A field of view in degrees in radians, through the engine's angle word.
float TRFovRadians(float degrees);
