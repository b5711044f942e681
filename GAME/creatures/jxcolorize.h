// The colour pulse: JXColorize, an act that makes the vertex colours of its
// owner model pulse (red, green and blue each along its own cosine wave
// between a minimum and a maximum) for a number of frames or for ever, on
// a copy of the model's mesh, and gives the mesh its colours back when it
// ends; JXPainFlash, which puts one on a model at run time to flash it red.
#pragma once
#include <cstdint>

#include "GAME/fx/qvservice.h"
#include "VK/actlib.h"
#include "VK/vkresref.h"
#include "VK/vktypes.h"

class VKModel;

#define JX_COLORIZE_FIELDS(X)         \
  X(VKPropInt, lifespan, -1)          \
  X(VKPropReal, redstart, 0.0f)       \
  X(VKPropReal, bluestart, 0.0f)      \
  X(VKPropReal, greenstart, 0.0f)     \
  X(VKPropReal, redfreq, 0.01f)       \
  X(VKPropReal, bluefreq, 0.01f)      \
  X(VKPropReal, greenfreq, 0.01f)     \
  X(VKPropReal, redmin, 0.0f)         \
  X(VKPropReal, bluemin, 0.0f)        \
  X(VKPropReal, greenmin, 0.0f)       \
  X(VKPropReal, redmax, 1.0f)         \
  X(VKPropReal, bluemax, 1.0f)        \
  X(VKPropReal, greenmax, 1.0f)

class JXColorize : public VKAct {
 public:
  VKReal red = 0, green = 0, blue = 0;  // current phases, radians
  JX_COLORIZE_FIELDS(VK_FIELD_DECLARE)
  VKReal redcent = 0, bluecent = 0, greencent = 0;  // (min + max) / 2
  VKReal redrad = 0, bluerad = 0, greenrad = 0;     // (min - max) / 2
  VKColorRGB *color = nullptr;     // the act's vertex colours, owned
  VKColorRGB *oldcolor = nullptr;  // the mesh's colours before activation

  JXColorize();
  // Gives the mesh its colours back when the act is still active.
  ~JXColorize() override;
  VKActFactory *GetActFactory() override;
  static VKActFactory *Factory();
  void Execute() override;
  void OnActivate() override;
  void OnDeactivate() override;

 private:
  VKCacheID m_Mesh;       // the mesh whose colours the act replaced
  int32_t m_nColors = 0;  // entries of color
  // Writes every vertex colour (of the mesh's current vertex count, at most
  // the array's) from the current phases.
  void Paint();
  void Restore();
};

class JXColorizeProps : public VKActProps {
 public:
  JX_COLORIZE_FIELDS(VK_FIELD_DECLARE)
  JXColorizeProps();
};

using JXColorizeFactory = VKActFactoryOf<JXColorize, JXColorizeProps>;
extern JXColorizeFactory JXColorizeFactoryInstance;

// Makes the model flash red for n executed frames (green and blue pulsing
// from 0 with a period of about 9 frames), unless a JXColorize already
// runs on it.
void JXPainFlash(VKModel *model, int n);
