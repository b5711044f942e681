// Screen sprites: a material's texture drawn at a pixel position with a
// drawing priority, a render setting, a colour and an alpha (VKSprite); the
// rotating sprite adds a source rectangle, scaling, a pivot and a rotation.
// Drawing fills a screen-sprite request for the render system, which queues
// and sorts the frame's sprites. x is in pixels of a 640-wide screen, y in a
// 480-line virtual screen.
#pragma once
#include "VK/vkbricks.h"
#include "VK/vkrenderset.h"

class VKRenSprite;
class VKTexture;

#define VK_SPRITE_FIELDS(X)                        \
  X(VKPropInt, m_PosX, 0)                          \
  X(VKPropInt, m_PosY, 0)                          \
  X(VKPropInt, m_Priority, 0)                      \
  X(VKPropRenderSet, m_RenderSetting, VKRS_NOFOG | VKRS_TEXTURED | VKRS_UNREAD_40 | VKRS_UNREAD_2)    \
  X(VKPropInt, m_ColR, 255)                        \
  X(VKPropInt, m_ColG, 255)                        \
  X(VKPropInt, m_ColB, 255)                        \
  X(VKPropReal, m_SpriteAlpha, 1.0f)

#define VK_ROTSPRITE_FIELDS(X)          \
  X(VKPropReal, m_FixU, 0.0f)           \
  X(VKPropReal, m_FixV, 0.0f)           \
  X(VKPropAngle, m_Rotation, 0.0f)      \
  X(VKPropReal, m_ScaleWidth, 1.0f)     \
  X(VKPropReal, m_ScaleHeight, 1.0f)    \
  X(VKPropInt, m_SourceX, 0)            \
  X(VKPropInt, m_SourceY, 0)            \
  X(VKPropInt, m_SourceWidth, -1)       \
  X(VKPropInt, m_SourceHeight, -1)

class VKSprite : public VKLibBrick {
 public:
  VKPropResource m_MaterialID;  // material whose texture is shown
  VK_SPRITE_FIELDS(VK_FIELD_DECLARE)

  VKSprite();
  VKBrickFactory *GetBrickFactory() override;
  static VKBrickFactory *Factory();
  // Fills a request and hands it to the render system's RenderSprite (the
  // matrix is not used).
  void Render(VKMatrix &m) override;

  void SetPosX(int x) { m_PosX = x; }
  void SetPosY(int y) { m_PosY = y; }
  void SetPriority(int p) { m_Priority = p; }
  void SetRenderSetting(int rs) { m_RenderSetting = rs; }

 protected:
  // The request of a plain sprite: the whole texture of the material's
  // active phase at its size, colours as bytes (0 .. 1 and 0 .. 255 both map
  // to 0 .. 128, alpha byte 128). Null when the material names no cached
  // material or has no texture in its active phase; else that texture.
  VKTexture *FillRequest(VKRenSprite &s);
};

class VKSpriteProps : public VKBrickProps {
 public:
  VKPropResource m_MaterialID;
  VK_SPRITE_FIELDS(VK_FIELD_DECLARE)
  VKSpriteProps();
};

class VKRotSprite : public VKSprite {
 public:
  VK_ROTSPRITE_FIELDS(VK_FIELD_DECLARE)

  VKRotSprite();
  VKBrickFactory *GetBrickFactory() override;
  static VKBrickFactory *Factory();
  // Draws the source rectangle (negative sizes: the texture's) scaled,
  // about the pivot and rotated.
  void Render(VKMatrix &m) override;
};

class VKRotSpriteProps : public VKSpriteProps {
 public:
  VK_ROTSPRITE_FIELDS(VK_FIELD_DECLARE)
  VKRotSpriteProps();
};

using VKSpriteFactory = VKBuiltinBrickFactory<VKSprite, VKSpriteProps>;
using VKRotSpriteFactory = VKBuiltinBrickFactory<VKRotSprite, VKRotSpriteProps>;

extern VKSpriteFactory VKSpriteFactoryInstance;
extern VKRotSpriteFactory VKRotSpriteFactoryInstance;
