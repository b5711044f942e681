// Screen sprites.
#include "VK/vksprite.h"

#include "VK/vkgame.h"
#include "VK/vkmat.h"
#include "VK/vkrender.h"

VKSpriteFactory VKSpriteFactoryInstance("VKSprite", &VKLibBrickFactoryInstance);
VKRotSpriteFactory VKRotSpriteFactoryInstance("VKRotSprite", &VKSpriteFactoryInstance);

VK_PROP(VKSprite, VKPropResource, m_MaterialID)
VK_REGISTER_FIELDS(VKSprite, VK_SPRITE_FIELDS)
VK_REGISTER_FIELDS(VKRotSprite, VK_ROTSPRITE_FIELDS)

VKSprite::VKSprite() { VK_SPRITE_FIELDS(VK_FIELD_DEFAULT) }
// Expands the same field list as the sprite's constructor, so template and brick cannot get
// different defaults.
VKSpriteProps::VKSpriteProps() { VK_SPRITE_FIELDS(VK_FIELD_DEFAULT) }
VKRotSprite::VKRotSprite() { VK_ROTSPRITE_FIELDS(VK_FIELD_DEFAULT) }
VKRotSpriteProps::VKRotSpriteProps() { VK_ROTSPRITE_FIELDS(VK_FIELD_DEFAULT) }

VKBrickFactory *VKSprite::GetBrickFactory() { return &VKSpriteFactoryInstance; }
VKBrickFactory *VKSprite::Factory() { return &VKSpriteFactoryInstance; }
VKBrickFactory *VKRotSprite::GetBrickFactory() { return &VKRotSpriteFactoryInstance; }
VKBrickFactory *VKRotSprite::Factory() { return &VKRotSpriteFactoryInstance; }

VKTexture *VKSprite::FillRequest(VKRenSprite &s) {
  int32_t matID = m_MaterialID.GetID();
  VKMaterial *mat = matID && vkCache ? VKMaterialOf(vkCache->GetRes(matID)) : nullptr;
  VKTexture *tex = mat ? mat->GetTexture(-1) : nullptr;
  // Leaves before s is written; both Render methods then draw nothing.
  if (!tex) return nullptr;
  s.matID = matID;
  s.phase = 0;
  s.dx = m_PosX;
  s.dy = m_PosY;
  s.priority = m_Priority;
  s.rendsets = m_RenderSetting;
  s.alpha = m_SpriteAlpha;
  s.color = VKColorRGB{VKColorByte((float)m_ColR), VKColorByte((float)m_ColG), VKColorByte((float)m_ColB), 128};
  s.sx = s.sy = 0;
  // Source and target get the same size, so a plain sprite is drawn unscaled.
  s.sw = s.dw = tex->GetWidth();
  s.sh = s.dh = tex->GetHeight();
  s.fixu = s.fixv = 0.0f;
  s.drot = 0.0f;
  return tex;
}

void VKSprite::Render(VKMatrix &) {
  VKRenSprite s;
  if (!FillRequest(s)) return;
  if (VKRenderSystem *r = VKGetRenderSystem()) r->RenderSprite(&s);
}

void VKRotSprite::Render(VKMatrix &) {
  VKRenSprite s;
  // This must come first: it writes whole-texture, unrotated values into the fields that are
  // replaced below.
  VKTexture *tex = FillRequest(s);
  if (!tex) return;
  s.sx = m_SourceX;
  s.sy = m_SourceY;
  // Only a negative size stands for the texture's; 0 stays 0.
  s.sw = m_SourceWidth < 0 ? tex->GetWidth() : (int32_t)m_SourceWidth;
  s.sh = m_SourceHeight < 0 ? tex->GetHeight() : (int32_t)m_SourceHeight;
  // Scales the size settled above, not the property, which may still be -1. A source width of 64
  // with scale 1.5 gives 96.
  s.dw = VKTruncToInt((float)s.sw * m_ScaleWidth);
  s.dh = VKTruncToInt((float)s.sh * m_ScaleHeight);
  s.fixu = m_FixU;
  s.fixv = m_FixV;
  s.drot = m_Rotation;
  if (VKRenderSystem *r = VKGetRenderSystem()) r->RenderSprite(&s);
}
