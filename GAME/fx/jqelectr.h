// The electric arc: JQElectr draws a flickering arc between two points of
// its owner's frame ("beg", "end"). At activation it builds a flat strip of
// "segnum" + 1 cross-sections of five vertices (edge, inner band, core,
// inner band, edge) on a QVVirtualModel child; every executed frame it
// bends the strip into a sine arch whose height factor wanders at random
// within "maxampl", jitters each inner cross-section up and down (within
// "maxsampl") and along the line (within half a step), narrows the strip
// towards the end and turns the strip to face the camera. The end
// cross-sections stay where they were built. The strip's material is the
// "material" resource (else a plain grey one), made two-sided and opaque.
// Random draws: one per frame for the arch and three per inner section.
//
// An arc with "segnum" below 1, or with "beg" equal to "end", refuses (one
// "game:" line, creaturekit.h). A new activation takes the strip of the
// previous one away and builds a fresh one.
#pragma once
#include <cstdint>
#include <vector>

#include "VK/actlib.h"
#include "VK/vkhandle.h"
#include "VK/vkmath.h"

class QVVirtualModel;

#define JQ_ELECTR_FIELDS(X)       \
  X(VKPropInt, segnum, 5)         \
  X(VKPropReal, width, 0.5f)      \
  X(VKPropReal, innerwidth, 0.3f) \
  X(VKPropVect, beg)              \
  X(VKPropVect, end)              \
  X(VKPropReal, ampl, 0.1f)       \
  X(VKPropReal, sampl, 0.05f)     \
  X(VKPropReal, maxampl, 0.5f)    \
  X(VKPropReal, maxsampl, 0.2f)   \
  X(VKPropResource, material)

class JQElectrProps : public VKActProps {
 public:
  JQ_ELECTR_FIELDS(VK_FIELD_DECLARE)
  JQElectrProps();
};

class JQElectr : public VKAct {
 public:
  float ang = 0;
  std::vector<float> sang;  // segnum + 1 offsets
  VKHandleRef<QVVirtualModel> elect;

  ~JQElectr() override;
  VKActFactory *GetActFactory() override;
  static VKActFactory *Factory();
  void OnActivate() override;
  void Execute() override;
};

using JQElectrFactory = VKActFactoryOf<JQElectr, JQElectrProps>;
extern JQElectrFactory JQElectrFactoryInstance;
