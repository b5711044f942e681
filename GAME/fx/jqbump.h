// The bump model: a model brick prepared for bump-style lighting. It keeps
// a mid-grey colour per mesh vertex (from activation to deactivation) and a
// packed light-direction word whose lowest byte wanders at random between
// 0 and 64: every draw takes a step of 3 to 5 in the current direction and
// a run ends after 20 to 79 (or at once at a bound), the next one going the
// other way. The word is shown, and can be edited, on the debug display.
// The model itself is drawn as a plain model; its render setting is the
// same after a draw as before it.
#pragma once
#include <cstdint>
#include <vector>

#include "VK/vkbricks.h"
#include "VK/vkmodel.h"

class JQBumpModel : public VKModel {
 public:
  std::vector<VKColorRGB> backclist;  // one per mesh vertex while active
  uint32_t bumplightdir = 0;
  int32_t step = 0;  // draws left in the current run
  int32_t dir = 0;   // +1 or -1

  VKBrickFactory *GetBrickFactory() override;
  static VKBrickFactory *Factory();
  void OnActivate() override;
  void OnDeactivate() override;
  void Render(VKMatrix &m) override;
};

class JQBumpModelProps : public VKModelProps {};

using JQBumpModelFactory = VKBuiltinBrickFactory<JQBumpModel, JQBumpModelProps>;
extern JQBumpModelFactory JQBumpModelFactoryInstance;
