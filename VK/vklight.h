// The light brick: a point, spot or directional light (and a ranged ambient
// kind used by baked lighting) with a colour, a start and end range, hot-spot
// and fall-off angles for spots, and a light-group mask. While active it
// registers itself with the game object every frame; a model selects the
// registered lights that share a group bit with its own mask and reach its
// box, prepared in the model's own space (VKPrepareLights).
#pragma once
#include "VK/vkbox.h"
#include "VK/vkbricks.h"

// Light kinds (m_LightType).
enum VKLightType : int32_t {
  VK_LIGHT_POINT = 0,
  VK_LIGHT_SPOT = 1,
  VK_LIGHT_DIRECTIONAL = 2,
  VK_LIGHT_AMBIENT = 3,  // baked lighting only
};

#define VK_LIGHT_FIELDS(X)             \
  X(VKPropIntList, m_LightType, 0)     \
  X(VKPropInt, m_Red, 128)             \
  X(VKPropInt, m_Green, 128)           \
  X(VKPropInt, m_Blue, 128)            \
  X(VKPropReal, m_StartRange, 0.0f)    \
  X(VKPropReal, m_EndRange, 0.0f)      \
  X(VKPropAngle, m_HotSpot, 0.0f)      \
  X(VKPropAngle, m_FallOff, 0.0f)      \
  X(VKPropLightSet, m_Group, 1)

class VKLight : public VKBrick {
 public:
  VK_LIGHT_FIELDS(VK_FIELD_DECLARE)
  int32_t m_bWorking = 0;     // known to the render system (cleared by FreeLight and SwitchOffLight)
  int32_t m_bUsedLight = 0;   // some model or sprite uses the light
  void *m_pHWLight = nullptr; // the render system's data

  VKLight();
  // Leaves the frame's list, FreeLight, then the brick base.
  ~VKLight() override;
  // Registers the light for this frame (VKGame::AddLight).
  void Execute() override;
  VKBrickFactory *GetBrickFactory() override;
  static VKBrickFactory *Factory();
  // With an end range: the cube about the world position of half-size
  // m_EndRange x the length of the world matrix's third row; else the
  // brick's own box.
  void GetBoundingBox(VKBox &b) override;

  // The render system's CreateLight.
  void SetLight();
  // When working: the render system's RemoveLight; no longer working.
  void SwitchOffLight();
  // The render system's DeleteLight; no longer working.
  void FreeLight();
};

class VKLightProps : public VKBrickProps {
 public:
  VK_LIGHT_FIELDS(VK_FIELD_DECLARE)
  VKLightProps();
};

using VKLightFactory = VKBuiltinBrickFactory<VKLight, VKLightProps>;

extern VKLightFactory VKLightFactoryInstance;

// One light prepared in a model's own space.
struct VKLocalLight {
  VKLight *global = nullptr;  // the light brick (null when prepared from templates)
  VKLightType type = VK_LIGHT_POINT;
  VKVect wp;                  // position in world space
  float sr = 0, er = 0;       // start and end range in model units
  float ir = 0;               // 1 / (er - sr) when sr < er, else 0
  VKVect lp;                  // position in model space
  VKVect ln;                  // unit direction towards the light in model space (spot, directional)
  float lc[3] = {0, 0, 0};    // colour, 128 = full
  float hs = 0, fo = 0;       // squared cosines of the hot-spot and fall-off angles
};

// Entry k: the squared cosine of k degrees, to four decimals.
extern const float VKCos2Table0_90[91];

// Prepares up to max of the n lights for a model with world matrix `world`
// and its inverse: lights whose group shares no bit with groupMask are
// skipped, and so are ranged lights (not directional) whose sphere misses
// the box (when one is given). The values come from the templates props[i];
// the placement from the live lights when `lights` is given, else from the
// templates. Returns the number of records written.
int VKPrepareLights(VKLocalLight *out, int max, int groupMask, VKMatrix &world, VKMatrix &inverse, VKBox *box,
                    int n, VKLight **lights, VKLightProps **props);

// Whether one of the n lights in groupMask may reach a model with world
// matrix `world` and model-space box `box`, decided in world space without
// the matrix's inverse: false only where VKPrepareLights would prepare none
// of them (a directional or unranged light in the groups always may; so
// does any light when the matrix is not a rotation with one scale, where
// the world-space distance does not bound the model-space test).
bool VKLightsMayReach(int groupMask, const VKMatrix &world, const VKBox *box, int n, VKLight **lights,
                      VKLightProps **props);

// Decides from the models and 3D sprites of the world tree which of the
// frame's registered lights stay resident, and writes each light's flags
// into its template.
void VKControlledStaticLights();
