// Environment volumes, as far as the effect code reads them: TREnvirDef,
// the water and current volume brick (a sphere of radius m_Range, or the box
// m_Box around its position when m_Range is negative), kept on the list of
// every volume in existence from TREnvirDef::m_ActiveList.
#pragma once
#include "VK/vkbricks.h"

class TREnvirDef : public VKStdBrick {
 public:
  VKPropReal m_Range;   // sphere radius; negative: a box volume
  VKPropBox m_Box;      // the box, relative to the volume's position
  VKPropSet m_Effect;   // 0x1 water, 0x4 current
  TREnvirDef *m_NextActive = nullptr;

  static TREnvirDef *m_ActiveList;

  TREnvirDef();
  ~TREnvirDef() override;
  VKBrickFactory *GetBrickFactory() override;
  static VKBrickFactory *Factory();
};

class TREnvirDefProps : public VKBrickProps {
 public:
  VKPropReal m_Range;
  VKPropBox m_Box;
  VKPropSet m_Effect;
  TREnvirDefProps();
};

extern VKBuiltinBrickFactory<TREnvirDef, TREnvirDefProps> TREnvirDefFactoryInstance;
