// The swelling and the glowing sponge, two sea-floor decorations.
//
// JQDuzzadoSzivacsAct (on a creature brick, TRActor, whose first child is
// the sponge model) breathes: every vertex of the model's own mesh copy
// moves out from the vertical axis by a radial wave of the executed-frame
// count; a sonar hit (unless it swells already) makes it swell and wave
// harder for "sclcount" frames, growing by "scl" a frame up to "maxscl";
// any collision makes it shiver for "remegtime" frames and shrink back
// while it is larger than it was. Its handler answers 1 to every code.
// It refuses when its first child is no model with a mesh it can copy.
//
// JQVilagitoSzivacsAct (on any brick) drives the light brick "lightid":
// a touch through a sensor of group 0x80000 while the sponge is dark or
// fading out fades the light's colour up to "lightscale" times its base
// colour over "fadeuptime" frames (from the brightness it has), keeps it
// lit "lighttime" frames (-1: for ever) and fades it out over
// "fadedowntime" frames; the light's end range follows the brightness
// between "mindist" and "maxdist". It writes the light brick's template,
// seen by every instance of that light. A "lightid" that names no light
// refuses at activation; "fadeuptime" 0 never lights; "fadedowntime" 0
// darkens at once; "lightscale" 0 stays dark.
#pragma once
#include <cstdint>
#include <vector>

#include "VK/actlib.h"
#include "VK/vkfields.h"
#include "VK/vkhandle.h"
#include "VK/vkresref.h"

class VKLightProps;

// --- the swelling sponge ----------------------------------------------------------------

#define JQ_DUZZADO_FIELDS(X)             \
  X(VKPropReal, scl, 1.008f)             \
  X(VKPropReal, maxscl, 2.0f)            \
  X(VKPropInt, sclcount, 60)             \
  X(VKPropReal, wavnum, 0.1f)            \
  X(VKPropReal, freq, 0.01f)             \
  X(VKPropReal, ampl, 0.1f)              \
  X(VKPropInt, remegtime, 60)            \
  X(VKPropReal, remegfreq, 0.04f)        \
  X(VKPropReal, remegampl, 0.03f)        \
  X(VKPropReal, remegscalemul, 0.99f)

class JQDuzzadoSzivacsActProps : public VKActProps {
 public:
  JQ_DUZZADO_FIELDS(VK_FIELD_DECLARE)
  JQDuzzadoSzivacsActProps();
};

class JQDuzzadoSzivacsAct : public VKAct {
 public:
  int32_t state = 0;  // 0 calm, 1 swelling
  int32_t count = 0;
  float ampl = 0;     // the current wave amplitude
  std::vector<VKVect> oldvp;  // the mesh's rest positions
  std::vector<float> dist;    // their distances from the model's origin
  float scl = 1;      // the total scale so far
  float primrad = 0;  // the radius of the model's first primitive
  float scalemul = 1; // the current per-frame scale factor
  float remegtime = 0;  // shiver frames left
  VKCacheID m_Mesh;   // the model's copy of the mesh, held while the act lives

  VKActFactory *GetActFactory() override;
  void OnActivate() override;
  void OnDeactivate() override;
  void Execute() override;
  void OnAutoCollision(VKColiInfo *info, int side) override;
  void Animate();
};

using JQDuzzadoSzivacsActFactory = VKActFactoryOf<JQDuzzadoSzivacsAct, JQDuzzadoSzivacsActProps>;
extern JQDuzzadoSzivacsActFactory JQDuzzadoSzivacsActFactoryInstance;

int32_t JQDSzivHnd(VKBrick *brick, int32_t code, float *args);

// --- the glowing sponge -----------------------------------------------------------------

#define JQ_VILAGITOSZIVACS_FIELDS(X) \
  X(VKPropReal, lightscale, 3.0f)    \
  X(VKPropInt, fadeuptime, 60)       \
  X(VKPropInt, fadedowntime, 120)    \
  X(VKPropInt, lighttime, -1)        \
  X(VKPropReal, mindist, 0.0f)       \
  X(VKPropReal, maxdist, 100.0f)

class JQVilagitoSzivacsActProps : public VKActProps {
 public:
  VKPropID lightid;
  JQ_VILAGITOSZIVACS_FIELDS(VK_FIELD_DECLARE)
  JQVilagitoSzivacsActProps();
};

class JQVilagitoSzivacsAct : public VKAct {
 public:
  enum : int32_t { DARK = 0, FADING_OUT = 1, LIT = 2, FADING_IN = 3 };

  VKPropID lightid;
  VKLightProps *light = nullptr;  // the light brick's template
  int32_t count = 0;
  int32_t state = DARK;
  float scl = 0;  // the current brightness factor
  float red = 0, green = 0, blue = 0;  // the light's base colour
  float dist = 0;  // the current range

  VKActFactory *GetActFactory() override;
  void OnActivate() override;
  void Execute() override;
  void OnAutoCollision(VKColiInfo *info, int side) override;
};

using JQVilagitoSzivacsActFactory = VKActFactoryOf<JQVilagitoSzivacsAct, JQVilagitoSzivacsActProps>;
extern JQVilagitoSzivacsActFactory JQVilagitoSzivacsActFactoryInstance;
