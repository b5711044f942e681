// Presentation acts that level designers chain into timelines on menu and
// title screens: colour and alpha fades of sprites and models, a repeating
// scale pulse, a timed step that sends a picture number to the controller
// accessory brick, and a placement and motion act.
//
// Hand-over: an act with m_Next, when its time is up, deactivates itself
// (its m_OnDeactivate target fires) and then creates if needed and
// activates the act m_Next names, both persistently; m_Next 0 only
// deactivates. Every property lives in the template.
//
// The chains write m_Dur + 1 values, from the start value read at
// activation to the target (m_Change 1; any other m_Change writes the
// target every time), and hand over in the last of those frames. The
// POnRender... chains advance per drawn frame, so they also run while the
// game is paused.
#pragma once
#include <cstdint>

#include "VK/actlib.h"
#include "VK/vkhandle.h"

class VKSprite;
class VKModel;

// --- colour chains --------------------------------------------------------------------------

class PSpriteRGBChainProps : public VKActProps {
 public:
  VKPropInt m_Change, m_Dur, m_Red, m_Green, m_Blue;
  VKPropID m_Next;
  PSpriteRGBChainProps();
};

class PSpriteRGBChain : public VKAct {
 public:
  int32_t m_r = 0, m_g = 0, m_b = 0;  // the sprite's colour at activation
  int32_t m_time = 0;                 // frames run
  VKActFactory *GetActFactory() override;
  void OnActivate() override;
  void OnDeactivate() override {}
  void Execute() override { Step(); }

 protected:
  void Step();
};

class POnRenderSpriteRGBChainProps : public PSpriteRGBChainProps {};

class POnRenderSpriteRGBChain : public PSpriteRGBChain {
 public:
  VKActFactory *GetActFactory() override;
  void Execute() override {}
  void OnRender() override { Step(); }
};

// --- alpha chains ---------------------------------------------------------------------------

class PAlphaChainProps : public VKActProps {
 public:
  VKPropInt m_Change, m_Dur;
  VKPropReal m_Alpha;
  VKPropID m_Next;
  PAlphaChainProps();
};

// The sprite's m_SpriteAlpha (in its template and in the sprite).
class PAlphaChain : public VKAct {
 public:
  float m_a = 0.0f;  // the alpha at activation
  int32_t m_time = 0;
  VKActFactory *GetActFactory() override;
  void OnActivate() override;
  void OnDeactivate() override {}
  void Execute() override { Step(); }

 protected:
  // The alpha at activation and its writer, by the owner's kind.
  virtual bool ReadStart(float &a);
  virtual void Write(float a);
  void Step();
};

class POnRenderAlphaChainProps : public PAlphaChainProps {};

class POnRenderAlphaChain : public PAlphaChain {
 public:
  VKActFactory *GetActFactory() override;
  void Execute() override {}
  void OnRender() override { Step(); }
};

class PModelAlphaChainProps : public PAlphaChainProps {};

// The model's m_ModelAlpha.
class PModelAlphaChain : public PAlphaChain {
 public:
  VKActFactory *GetActFactory() override;

 protected:
  bool ReadStart(float &a) override;
  void Write(float a) override;
};

// Sets the model's m_ModelAlpha when activated, then stops.
class PSetModelAlpha : public VKAct {
 public:
  VKActFactory *GetActFactory() override;
  void OnActivate() override;
};

class PSetModelAlphaProps : public VKActProps {
 public:
  VKPropReal m_Alpha;
  PSetModelAlphaProps() { m_Alpha = 1.0f; }
};

// --- scale pulse ----------------------------------------------------------------------------

// Multiplies the owner's local axis rows by the start factors for
// m_Steps1 + 1 frames, then by the end factors for m_Steps2 + 1 frames (the
// frame that ends the first phase runs the second too), m_Loops times (a
// negative count repeats forever, 0 stops at once). The factors compound.
class PMZXScale : public VKAct {
 public:
  VKBrick *o = nullptr;  // the owner
  int32_t status = 0;    // 0 first phase, 1 second phase
  int32_t counter = 0;
  int32_t loops = 0;     // cycles left
  VKActFactory *GetActFactory() override;
  void OnActivate() override;
  void OnDeactivate() override {}
  void Execute() override;
};

#define P_MZXSCALE_FIELDS(X)    \
  X(VKPropReal, m_StartX, 1.0f) \
  X(VKPropReal, m_StartY, 1.0f) \
  X(VKPropReal, m_StartZ, 1.0f) \
  X(VKPropReal, m_EndX, 1.0f)   \
  X(VKPropReal, m_EndY, 1.0f)   \
  X(VKPropReal, m_EndZ, 1.0f)   \
  X(VKPropInt, m_Steps1, 1)     \
  X(VKPropInt, m_Steps2, 1)     \
  X(VKPropInt, m_Loops, 1)

class PMZXScaleProps : public VKActProps {
 public:
  P_MZXSCALE_FIELDS(VK_FIELD_DECLARE)
  PMZXScaleProps();
};

// --- picture step ---------------------------------------------------------------------------

// Sends request 32 with m_Picnum to the accessory brick (when one is
// active) in its first frame, and hands over in frame m_Frames + 1.
class PLCD : public VKAct {
 public:
  int32_t frames = 0;   // frames left
  int32_t showpic = 0;  // 1 until the picture number was sent
  VKActFactory *GetActFactory() override;
  void OnActivate() override;
  void OnDeactivate() override {}
  void Execute() override;
};

#define PLCD_FIELDS(X)   \
  X(VKPropInt, m_Picnum) \
  X(VKPropInt, m_Frames) \
  X(VKPropID, m_Next)

class PLCDProps : public VKActProps {
 public:
  PLCD_FIELDS(VK_FIELD_DECLARE)
};

// --- placement and motion -------------------------------------------------------------------

// By m_Type: 0 places the owner (position, angles in degrees, its uniform
// scale kept); 1 puts the owner where m_Object is, 2 the reverse, 4 puts the
// owner on the player; 3 moves and turns the owner every frame, 5 the same
// for m_Loop frames (at least one). All in the owner's parent frame.
class PMove : public VKAct {
 public:
  int32_t loop = 0;  // motion frames left
  VKActFactory *GetActFactory() override;
  void OnActivate() override;
  void OnDeactivate() override {}
  void Execute() override;
};

#define P_MOVE_FIELDS(X)   \
  X(VKPropIntList, m_Type) \
  X(VKPropReal, m_X)       \
  X(VKPropReal, m_Y)       \
  X(VKPropReal, m_Z)       \
  X(VKPropReal, m_RX)      \
  X(VKPropReal, m_RY)      \
  X(VKPropReal, m_RZ)      \
  X(VKPropID, m_Object)    \
  X(VKPropInt, m_Loop)

class PMoveProps : public VKActProps {
 public:
  P_MOVE_FIELDS(VK_FIELD_DECLARE)
};

using PSpriteRGBChainFactory = VKActFactoryOf<PSpriteRGBChain, PSpriteRGBChainProps>;
using POnRenderSpriteRGBChainFactory = VKActFactoryOf<POnRenderSpriteRGBChain, POnRenderSpriteRGBChainProps>;
using PAlphaChainFactory = VKActFactoryOf<PAlphaChain, PAlphaChainProps>;
using POnRenderAlphaChainFactory = VKActFactoryOf<POnRenderAlphaChain, POnRenderAlphaChainProps>;
using PModelAlphaChainFactory = VKActFactoryOf<PModelAlphaChain, PModelAlphaChainProps>;
using PSetModelAlphaFactory = VKActFactoryOf<PSetModelAlpha, PSetModelAlphaProps>;
using PMZXScaleFactory = VKActFactoryOf<PMZXScale, PMZXScaleProps>;
using PLCDFactory = VKActFactoryOf<PLCD, PLCDProps>;
using PMoveFactory = VKActFactoryOf<PMove, PMoveProps>;
extern PSpriteRGBChainFactory PSpriteRGBChainFactoryInstance;
extern POnRenderSpriteRGBChainFactory POnRenderSpriteRGBChainFactoryInstance;
extern PAlphaChainFactory PAlphaChainFactoryInstance;
extern POnRenderAlphaChainFactory POnRenderAlphaChainFactoryInstance;
extern PModelAlphaChainFactory PModelAlphaChainFactoryInstance;
extern PSetModelAlphaFactory PSetModelAlphaFactoryInstance;
extern PMZXScaleFactory PMZXScaleFactoryInstance;
extern PLCDFactory PLCDFactoryInstance;
extern PMoveFactory PMoveFactoryInstance;
