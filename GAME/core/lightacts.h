// Acts that animate scene lights by rewriting the colour values (m_Red,
// m_Green, m_Blue) of the lights' templates, which is what a light brick
// lights the scene with. Only the values change, never the properties.
//
// TRLightFlash runs a chase over "m_DynamicList": one light lit (with the
// colour it had at activation) at a time, for m_LightDuration + 1 frames
// each, the first in the act's first frame; the lights of "m_StaticList"
// stay dark. Deactivation gives every light its colour back. Ids that name
// no light template are passed over.
//
// WvLightAct (on a light) fades its light's template to a target colour
// over m_Duration frames: a whole step per frame and channel, (target -
// current) / m_Duration truncated toward 0 (0 becomes +1 or -1 toward the
// target), a value passing its target clamped to it; the channels are done
// red, blue, green. At the end the light brick is switched off (its
// template too) with "m_Deactivate", else the exact target is written and
// the act switches itself off. On an owner that is no light it refuses.
//
// WvFlashLight flashes the light "fixLight" once: low for downt frames,
// rising over riset, high for upt, falling over fallt (each at least 1),
// the frame that ends a rise or fall writing the exact end colour; it ends
// at the low colour and deactivates itself.
#pragma once
#include <cstdint>
#include <vector>

#include "VK/actlib.h"
#include "VK/vkfields.h"

class VKLightProps;

#define TR_LIGHTFLASH_FIELDS(X)       \
  X(VKPropInt, m_LightDuration, 1)    \
  X(VKPropIDList, m_DynamicList)      \
  X(VKPropIDList, m_StaticList)

class TRLightFlashProps : public VKActProps {
 public:
  TR_LIGHTFLASH_FIELDS(VK_FIELD_DECLARE)
  TRLightFlashProps();
};

class TRLightFlash : public VKAct {
 public:
  int32_t m_LightDuration = 0;     // countdown
  std::vector<int32_t> m_pDynamic;  // saved red, green, blue per light
  std::vector<int32_t> m_pStatic;
  int32_t m_ActLampa = -1;          // the lit light, -1 before the first step

  VKActFactory *GetActFactory() override;
  void OnActivate() override;
  void OnDeactivate() override;
  void Execute() override;
};

#define TR_LIGHTACT_FIELDS(X)     \
  X(VKPropInt, m_Duration, 100)   \
  X(VKPropInt, m_Red, 128)        \
  X(VKPropInt, m_Green, 128)      \
  X(VKPropInt, m_Blue, 128)       \
  X(VKPropInt, m_Deactivate, 1)

class WvLightActProps : public VKActProps {
 public:
  TR_LIGHTACT_FIELDS(VK_FIELD_DECLARE)
  WvLightActProps();
};

class WvLightAct : public VKAct {
 public:
  int32_t m_Duration = 0;  // countdown
  int32_t m_DRed = 0, m_DGreen = 0, m_DBlue = 0;
  VKLightProps *pLP = nullptr;  // the owner light's template

  VKActFactory *GetActFactory() override;
  void OnActivate() override;
  void Execute() override;
};

#define TR_FLASHLIGHT_FIELDS(X) \
  X(VKPropInt, downt, 1)        \
  X(VKPropInt, upt, 1)          \
  X(VKPropInt, riset, 1)        \
  X(VKPropInt, fallt, 1)        \
  X(VKPropInt, dcolr, 0)        \
  X(VKPropInt, dcolg, 0)        \
  X(VKPropInt, dcolb, 0)        \
  X(VKPropInt, ucolr, 255)      \
  X(VKPropInt, ucolg, 255)      \
  X(VKPropInt, ucolb, 255)      \
  X(VKPropID, fixLight, 0)

class WvFlashLightProps : public VKActProps {
 public:
  TR_FLASHLIGHT_FIELDS(VK_FIELD_DECLARE)
  WvFlashLightProps();
};

class WvFlashLight : public VKAct {
 public:
  VKLightProps *pLP = nullptr;
  int32_t dr = 0, dg = 0, db = 0;
  int32_t time = 0;
  int32_t status = 0;

  VKActFactory *GetActFactory() override;
  void OnActivate() override;
  void Execute() override;
};

using TRLightFlashFactory = VKActFactoryOf<TRLightFlash, TRLightFlashProps>;
using WvLightActFactory = VKActFactoryOf<WvLightAct, WvLightActProps>;
using WvFlashLightFactory = VKActFactoryOf<WvFlashLight, WvFlashLightProps>;
extern TRLightFlashFactory TRLightFlashFactoryInstance;
extern WvLightActFactory WvLightActFactoryInstance;
extern WvFlashLightFactory WvFlashLightFactoryInstance;

// The light template of an id; null for 0 or another kind of template.
VKLightProps *TRLightTemplateOf(int32_t id);
