// The level designers' toolbox act and the water-surface model.
//
// TRModModAct performs one option ("m_OptList") when activated:
//   0 nothing                      1 the player's forcing current
//   2 fade the owner model's alpha 3 'DIEM' to the player
//   4 toggle the owner model's dynamic lights
//   5 heal the player over time    6 refill the player's air over time
//   7 fade the owner light to a red pain colour
//   8 a copy of the template m_CloneTarget under the world root at the
//     owner's place, with automatic collision
//   9 the player invisible for good
//  10 the owner goes for good (template neither active, resident nor
//     automatic; the owner deleted)
//  11 the far plane of the player camera's brick (and its template)
//  12 poison (and hot water): 'POON' with m_AlphaStart, then m_AlphaDelta
//  13 'REDY' to the player (poison and hot water end)
//  14 / 15 the player's invisibility look off / on
// Options 2 and 7 (while m_AlphaDelta is not 0), 5 and 6 keep running,
// one step per executed frame, and end by deactivating themselves with
// persist; all others deactivate in their activation. Fades add
// m_AlphaDelta per frame and end clamped at 0 or 1 (the end value still
// applied). Healing sends 'HEAL' of a quarter of the missing health times
// 0.08 each frame until less than 4 is missing, then 'HEAL' 10 and ends;
// the air refill sends 'AIRF' of a quarter of the missing air, then 10.
// An option whose owner is not of the kind it needs (a model for 2 and 4,
// a light for 7), or that needs the player or its control act when there
// is none, is skipped; a skipped running option deactivates at once.
//
// TRSurfModel is a model whose surface ripples while "m_ShiftV" is set: its
// private mesh's V coordinates swing by 0.1 sin a (even vertices) and
// -0.5 cos a + 0.1 sin a (odd), a = drawn frames x 0.0736311, around the
// shared mesh's; when the active camera crosses the top of the mesh
// (strictly above counts as above) the model moves up (down) by m_Ytrans
// and render bit 0x4000 is set (cleared). Its properties are class-wide:
// every TRSurfModel of a level uses the values loaded last. Without an
// active camera the side test is skipped. TRSurf is an act without
// behaviour.
#pragma once
#include <cstdint>

#include "VK/actlib.h"
#include "VK/vkbricks.h"
#include "VK/vkmodel.h"

class VKLight;

#define TR_MODMOD_FIELDS(X)            \
  X(VKPropIntList, m_OptList, 0)       \
  X(VKPropInt, m_PowSonPeriod, 20)     \
  X(VKPropReal, m_ForcingRate, 0.0f)   \
  X(VKPropVect, m_ForcingVect)         \
  X(VKPropAngle, m_ForcingAng, 0.0f)   \
  X(VKPropReal, m_ForcingStrafe, 0.0f) \
  X(VKPropReal, m_AlphaStart, 1.0f)    \
  X(VKPropReal, m_AlphaDelta, 0.0f)

class TRModModActProps : public VKActProps {
 public:
  TR_MODMOD_FIELDS(VK_FIELD_DECLARE)
  VKPropID m_CloneTarget;
  VKPropIntList m_HotWater;
  TRModModActProps();
};

class TRModModAct : public VKAct {
 public:
  VKPropID m_CloneTarget;
  float m_Val = 0;  // the fade value

  VKActFactory *GetActFactory() override;
  void OnActivate() override;
  void Execute() override;
  // Red v, green and blue -v, in the light and in its template.
  static void SetPainLight(VKLight *light, int v);

 private:
  // Applies the fade value of option 2 or 7; false when the owner is not
  // of the kind the option needs.
  bool ApplyFade(int32_t option);
};

class TRSurfModelProps : public VKModelProps {
 public:
  // Class-wide: one value each for every surface.
  static VKPropIntList m_ShiftV;
  static VKPropReal m_Vspd;
  static VKPropReal m_Ytrans;
};

class TRSurfModel : public VKModel {
 public:
  int32_t m_State = 0;  // 1 while the camera is above the surface

  VKBrickFactory *GetBrickFactory() override;
  void OnActivate() override;
  void Execute() override;
  // f minus f truncated toward zero.
  static float Fract(float f);
};

class TRSurf : public VKAct {
 public:
  VKActFactory *GetActFactory() override;
};

using TRModModActFactory = VKActFactoryOf<TRModModAct, TRModModActProps>;
using TRSurfFactory = VKActFactoryOf<TRSurf, VKActProps>;
using TRSurfModelFactory = VKBuiltinBrickFactory<TRSurfModel, TRSurfModelProps>;
extern TRModModActFactory TRModModActFactoryInstance;
extern TRSurfFactory TRSurfFactoryInstance;
extern TRSurfModelFactory TRSurfModelFactoryInstance;
