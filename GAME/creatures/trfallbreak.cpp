// The falling breakable rock (class and shake counter only).
#include "GAME/creatures/trfallbreak.h"

#include "GAME/core/dclasses.h"

int32_t trShakeCam = 0;

TRFallBreakFactory TRFallBreakFactoryInstance("TRFallBreak", TRModel::Factory);

VKActFactory *TRFallBreak::GetActFactory() { return &TRFallBreakFactoryInstance; }
VKActFactory *TRFallBreak::Factory() { return &TRFallBreakFactoryInstance; }
