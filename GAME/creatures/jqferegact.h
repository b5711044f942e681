// The worm act as the biting fish reads it: its owner brick carries the
// fish's home, and its counter says whether the fish may attack (below 100
// it stays home, from 101 it chases).
#pragma once
#include "VK/actlib.h"

class JQFeregAct : public VKAct {
 public:
  VKPropInt counter;
  JQFeregAct();
  VKActFactory *GetActFactory() override;
  static VKActFactory *Factory();
};

class JQFeregActProps : public VKActProps {
 public:
  VKPropInt counter;
  JQFeregActProps() { counter = 0; }
};

using JQFeregActFactory = VKActFactoryOf<JQFeregAct, JQFeregActProps>;
extern JQFeregActFactory JQFeregActFactoryInstance;
