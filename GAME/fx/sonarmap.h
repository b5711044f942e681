// The sonar map overlay: Sonarmap, an act on the player's actor brick that,
// while the switch trSonarMap is on, draws for a limited number of frames a
// marker sprite for every actor of the level that names one (placed by the
// actor's horizontal position, turned by its heading) and then the level's
// map picture. SonarmapHnd toggles the switch and starts the sonar
// reflection when it switches on.
#pragma once
#include <cstdint>
#include <vector>

#include "VK/actlib.h"
#include "VK/vkmath.h"
#include "VK/vkrender.h"

class VKRotSprite;
class VKSprite;
class VKSpriteProps;
class VKTexture;
class VKRotSpriteProps;

// The overlay's switch: 0 off.
extern int32_t trSonarMap;

// Toggles the switch; switching on starts the sonar reflection.
void SonarmapHnd();

// Fills a screen-sprite request for a marker drawn from a sprite or its
// template: material, texture, priority, settings, colour, and the sprite's
// alpha times alphaScale. Null when there is no texture to draw.
VKTexture *MarkerSpriteFill(const VKSprite &s, VKRenSprite &r, float alphaScale);
VKTexture *MarkerSpriteFill(const VKSpriteProps &s, VKRenSprite &r, float alphaScale);
// The sonar reflection of the player's sonar (twelve reflections in front
// of the camera).
void QVSonarReflection();

class Sonarmap : public VKAct {
 public:
  VKRotSprite *sp = nullptr;          // the sprite being drawn (this frame only)
  VKRotSpriteProps *spp = nullptr;    // the sprite template being drawn (this frame only)
  VKRenSprite rspr;
  VKMatrix mm;
  int32_t ctime = 0;                  // frames left to show
  float osx = 1.0f, osy = 1.0f;
  // The actor templates that name a marker sprite, by id.
  static std::vector<int32_t> passive;

  Sonarmap();
  VKActFactory *GetActFactory() override;
  static VKActFactory *Factory();
  void OnActivate() override;
  void OnDeactivate() override;
  void OnRender() override;
  // Draws one sprite from spp (fromTemplate != 0) or sp.
  void Render(int fromTemplate);
};

#define SONARMAP_FIELDS(X)    \
  X(VKPropInt, time, 0)       \
  X(VKPropReal, scalex, 1.0f) \
  X(VKPropReal, scaley, 1.0f) \
  X(VKPropReal, offx, 0.0f)   \
  X(VKPropReal, offy, 0.0f)   \
  X(VKPropID, mapid, 0)

class SonarmapProps : public VKActProps {
 public:
  SONARMAP_FIELDS(VK_FIELD_DECLARE)
  SonarmapProps();
};

using SonarmapFactory = VKActFactoryOf<Sonarmap, SonarmapProps>;
extern SonarmapFactory SonarmapFactoryInstance;
