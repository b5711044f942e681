// Bitmap fonts and text sprites. A font is a screen-sprite brick whose
// material's texture holds the glyphs: the fixed-pitch font cuts it into a
// grid of equal tiles starting at a character code, the proportional font
// adds per-character start positions and widths (in its template). Fonts
// draw nothing themselves; their templates describe fonts to the render
// system's RenderText and RenderPptText. The text sprite is a font that draws
// a fixed text or a counter's value; the proportional text sprite draws a
// text with a proportional font named by object id.
#pragma once
#include "VK/vksprite.h"

#define VK_FONT_FIELDS(X)            \
  X(VKPropInt, m_nTileWidth, 32)     \
  X(VKPropInt, m_nTileHeight, 32)    \
  X(VKPropInt, m_nDeltaX, 0)         \
  X(VKPropInt, m_nDeltaY, 0)         \
  X(VKPropInt, m_nAsciiOffset, 65)

class VKFont : public VKSprite {
 public:
  VK_FONT_FIELDS(VK_FIELD_DECLARE)

  VKFont();
  VKBrickFactory *GetBrickFactory() override;
  static VKBrickFactory *Factory();
  // A font is a description, not a visible object.
  void Render(VKMatrix &) override {}
};

class VKFontProps : public VKSpriteProps {
 public:
  VK_FONT_FIELDS(VK_FIELD_DECLARE)
  VKFontProps();
};

class VKPptFont : public VKFont {
 public:
  VKBrickFactory *GetBrickFactory() override;
  static VKBrickFactory *Factory();
};

class VKPptFontProps : public VKFontProps {
 public:
  VKPropIntArray m_Starts;  // per character, the glyph's start in the texture (template only)
  VKPropIntArray m_Widths;  // per character, the glyph's width (template only)
};

class VKTextSprite : public VKFont {
 public:
  VKPropText m_szText;   // the text
  VKPropID m_idCounter;  // a counter whose value is drawn when there is no text

  VKBrickFactory *GetBrickFactory() override;
  static VKBrickFactory *Factory();
  // The text, or the counter's value truncated and printed with "%d", drawn
  // at m_PosX, m_PosY with the sprite's own template as the font.
  void Render(VKMatrix &m) override;
};

class VKTextSpriteProps : public VKFontProps {
 public:
  VKPropText m_szText;
  VKPropID m_idCounter;
};

class VKPptTextSprite : public VKSprite {
 public:
  VKBrickFactory *GetBrickFactory() override;
  static VKBrickFactory *Factory();
  // The template's text with the proportional font template m_Font names.
  void Render(VKMatrix &m) override;
};

class VKPptTextSpriteProps : public VKSpriteProps {
 public:
  VKPropText m_Text;  // template only
  VKPropID m_Font;    // object id of a proportional font template (template only)
};

using VKFontFactory = VKBuiltinBrickFactory<VKFont, VKFontProps>;
using VKPptFontFactory = VKBuiltinBrickFactory<VKPptFont, VKPptFontProps>;
using VKTextSpriteFactory = VKBuiltinBrickFactory<VKTextSprite, VKTextSpriteProps>;
using VKPptTextSpriteFactory = VKBuiltinBrickFactory<VKPptTextSprite, VKPptTextSpriteProps>;

extern VKFontFactory VKFontFactoryInstance;
extern VKPptFontFactory VKPptFontFactoryInstance;
extern VKTextSpriteFactory VKTextSpriteFactoryInstance;
extern VKPptTextSpriteFactory VKPptTextSpriteFactoryInstance;
