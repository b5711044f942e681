// Where the engine's graphics resources meet the console renderer: models,
// sprites, textures and materials are read into the renderer's own records
// (VKRendModelDesc, VKRendMat, VKRendTex).
#include "PS2/ps2ren.h"

// The engine's model, material and texture resources are read here once
// their classes are part of the program; until then the renderer refuses
// them as it refuses a model without a mesh.
int PS2RenderSystem::RenderModel(VKModel *, VKMatrix &) { return 0; }
int PS2RenderSystem::RenderSprite(VKRenSprite *) { return 0; }
int PS2RenderSystem::CreateTexture(VKTexture *) { return 0; }
int PS2RenderSystem::DeleteTexture(VKTexture *) {
  if (!m_bOpened) return 0;
  tm_clear();
  return 1;
}
