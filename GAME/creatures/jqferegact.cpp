// The worm act's counter.
#include "GAME/creatures/jqferegact.h"

#include "GAME/core/trutil.h"

JQFeregActFactory JQFeregActFactoryInstance("JQFeregAct");

VK_PROP(JQFeregAct, VKPropInt, counter)

JQFeregAct::JQFeregAct() { counter = 0; }
VKActFactory *JQFeregAct::GetActFactory() { return &JQFeregActFactoryInstance; }
VKActFactory *JQFeregAct::Factory() { return &JQFeregActFactoryInstance; }
