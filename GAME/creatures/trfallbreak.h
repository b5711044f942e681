// The falling breakable rock of the sunken-city levels, as far as other
// creatures need it yet: the act class (registered as "TRFallBreak" on a
// TRModel) for class tests, and the shared camera-shake counter. The rock's
// own fall and burst are not built here yet: the act does nothing.
#pragma once
#include <cstdint>

#include "VK/actlib.h"

class TRFallBreak : public VKAct {
 public:
  VKActFactory *GetActFactory() override;
  static VKActFactory *Factory();
};

class TRFallBreakProps : public VKActProps {};

// Frames of camera shake left; a falling rock sets it, chase cameras count
// it down.
extern int32_t trShakeCam;

using TRFallBreakFactory = VKActFactoryOf<TRFallBreak, TRFallBreakProps>;
extern TRFallBreakFactory TRFallBreakFactoryInstance;
