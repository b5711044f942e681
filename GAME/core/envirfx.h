// Environment volumes: water and currents placed in a level as spheres or
// oriented boxes (TREnvirDef), the act that makes a brick feel them
// (TREnvirFX: the depth below the surface and the push of the currents),
// and TRColGen, the underwater surface effect of a model that scrolls with
// the camera. The water surface of a volume is the height of its position.
#pragma once
#include <cstdint>

#include "GAME/core/trutil.h"
#include "VK/actlib.h"
#include "VK/vkbricks.h"

// The effect bits of a volume.
enum : int32_t { TRENV_WATER = 0x1, TRENV_CURRENT = 0x4 };

#define TR_ENVIRDEF_FIELDS(X)      \
  X(VKPropReal, m_Strng, 1.0f)     \
  X(VKPropReal, m_Sstrng, 1.0f)    \
  X(VKPropReal, m_Range, 1.0f)     \
  X(VKPropBox, m_Box, VKBox{})     \
  X(VKPropInt, m_Param, 0)         \
  X(VKPropSet, m_Effect, 1)        \
  X(VKPropID, m_Model, 0)          \
  X(VKPropReal, m_Radius, 0.0f)    \
  X(VKPropReal, m_Height, 0.0f)

class TREnvirDef : public VKStdBrick {
 public:
  TR_ENVIRDEF_FIELDS(VK_FIELD_DECLARE)
  TREnvirDef *m_NextActive = nullptr;
  // Every volume in existence, the newest first.
  static TREnvirDef *m_ActiveList;

  TREnvirDef();
  ~TREnvirDef() override;
  VKBrickFactory *GetBrickFactory() override;
  static VKBrickFactory *Factory();
  // Sphere: centre and m_Range; box (negative m_Range): the length of the
  // box's diagonal.
  void GetBoundingSphere(VKSphere &s) override;
  // Sphere: the cube of half-size m_Range; box: the world box around it.
  void GetBoundingBox(VKBox &b) override;
  bool IsBox() const { return m_Range < 0; }

  // Non-zero when a water volume contains the point; level is then the
  // surface of the one whose centre is nearest (a sphere's edge is inside,
  // a box's faces are outside).
  static int GetWaterLevel(const VKVect &point, float &level);
};

class TREnvirDefProps : public VKBrickProps {
 public:
  TR_ENVIRDEF_FIELDS(VK_FIELD_DECLARE)
  TREnvirDefProps();
};

// 1 when the point lies in the volume's oriented box (faces count); a box
// never set holds nothing.
int InBox(TREnvirDef *v, const VKVect &p);
// Moves a brick by v: an actor through its position, any other brick by
// its local matrix.
void TRMove(VKBrick *brick, const VKVect &v);

#define TR_ENVIRFX_FIELDS(X)                                                             \
  X(VKPropReal, m_Range, 20.0f)  /* radius of the search sphere around the owner */      \
  X(VKPropSet, m_Effect, 0)      /* the effects applied (only the current bit counts) */

class TREnvirFX : public VKAct {
 public:
  TR_ENVIRFX_FIELDS(VK_FIELD_DECLARE)
  float m_dist = 0;

  TREnvirFX();
  VKActFactory *GetActFactory() override;
  void Execute() override;
  void ApplyEffect(VKBrick *, TREnvirDef *) {}
};

class TREnvirFXProps : public VKActProps {
 public:
  TR_ENVIRFX_FIELDS(VK_FIELD_DECLARE)
  TREnvirFXProps();
};

class TRColGen : public VKAct {
 public:
  float m_Xang = 0, m_Zang = 0, m_ZangStep = 0;
  VKActFactory *GetActFactory() override;
  void OnActivate() override;
  void OnRender() override;
};

#define TR_COLGEN_FIELDS(X)         \
  X(VKPropReal, m_XScale, 1.0f)     \
  X(VKPropReal, m_ZScale, 1.0f)     \
  X(VKPropReal, m_EffDepth, 50.0f)  \
  X(VKPropReal, m_XangStep, 0.1f)   \
  X(VKPropReal, m_ZangMul, 2.0f)    \
  X(VKPropReal, m_XZRange, 10.0f)

class TRColGenProps : public VKActProps {
 public:
  TR_COLGEN_FIELDS(VK_FIELD_DECLARE)
  TRColGenProps();
};

extern VKBuiltinBrickFactory<TREnvirDef, TREnvirDefProps> TREnvirDefFactoryInstance;
extern VKActFactoryOf<TREnvirFX, TREnvirFXProps> TREnvirFXFactoryInstance;
extern VKActFactoryOf<TRColGen, TRColGenProps> TRColGenFactoryInstance;
