// Fonts and text sprites.
#include "VK/vkfont.h"

#include <cstdio>

#include "VK/vkcounter.h"
#include "VK/vkgame.h"
#include "VK/vkrender.h"

// Text sprites turn a string and a font template into one render system call, while plain fonts
// only supply the template. Each factory names its parent factory, matching the C++ base class.
// The Render methods rely on this chain: they test a template's type with IsDerivedFrom before
// each static_cast, and draw nothing when a test fails.
VKFontFactory VKFontFactoryInstance("VKFont", &VKSpriteFactoryInstance);
VKPptFontFactory VKPptFontFactoryInstance("VKPptFont", &VKFontFactoryInstance);
VKTextSpriteFactory VKTextSpriteFactoryInstance("VKTextSprite", &VKFontFactoryInstance);
VKPptTextSpriteFactory VKPptTextSpriteFactoryInstance("VKPptTextSprite", &VKSpriteFactoryInstance);

VK_REGISTER_FIELDS(VKFont, VK_FONT_FIELDS)

VK_PROP_TEMPLATE(VKPptFont, VKPropIntArray, m_Starts)
VK_PROP_TEMPLATE(VKPptFont, VKPropIntArray, m_Widths)
VK_PROP(VKTextSprite, VKPropText, m_szText)
VK_PROP(VKTextSprite, VKPropID, m_idCounter)
VK_PROP_TEMPLATE(VKPptTextSprite, VKPropText, m_Text)
VK_PROP_TEMPLATE(VKPptTextSprite, VKPropID, m_Font)

VKFont::VKFont() { VK_FONT_FIELDS(VK_FIELD_DEFAULT) }
VKFontProps::VKFontProps() { VK_FONT_FIELDS(VK_FIELD_DEFAULT) }

VKBrickFactory *VKFont::GetBrickFactory() { return &VKFontFactoryInstance; }
VKBrickFactory *VKFont::Factory() { return &VKFontFactoryInstance; }
VKBrickFactory *VKPptFont::GetBrickFactory() { return &VKPptFontFactoryInstance; }
VKBrickFactory *VKPptFont::Factory() { return &VKPptFontFactoryInstance; }
VKBrickFactory *VKTextSprite::GetBrickFactory() { return &VKTextSpriteFactoryInstance; }
VKBrickFactory *VKTextSprite::Factory() { return &VKTextSpriteFactoryInstance; }
VKBrickFactory *VKPptTextSprite::GetBrickFactory() { return &VKPptTextSpriteFactoryInstance; }
VKBrickFactory *VKPptTextSprite::Factory() { return &VKPptTextSpriteFactoryInstance; }

void VKTextSprite::Render(VKMatrix &) {
  // An empty string counts as no text, so it also falls through to the counter.
  const char *text = m_szText.m_pText && *m_szText.m_pText ? m_szText.m_pText : nullptr;
  // Declared outside the branch because text may point into it until RenderText is called. The
  // longest 32-bit value, -2147483648, takes 12 bytes with its terminator.
  char number[16];
  if (!text) {
    VKBase *obj = VKBase::GetObj(m_idCounter);
    if (obj && obj->IsDerivedFrom(VKCounterFactoryInstance.m_nType)) {
      // The fraction is dropped, not rounded: 7.9 prints as 7.
      std::snprintf(number, sizeof number, "%d", (int)VKTruncToInt(static_cast<VKCounter *>(obj)->m_nValue));
      text = number;
    }
  }
  VKBrickProps *t = GetProps();
  if (!text || !t || !t->IsDerivedFrom(VKFontFactoryInstance.m_nType)) return;
  if (VKRenderSystem *r = VKGetRenderSystem()) r->RenderText(m_PosX, m_PosY, text, static_cast<VKFontProps *>(t));
}

void VKPptTextSprite::Render(VKMatrix &) {
  VKBrickProps *t = GetProps();
  if (!t || !t->IsDerivedFrom(VKPptTextSpriteFactoryInstance.m_nType)) return;
  auto *own = static_cast<VKPptTextSpriteProps *>(t);
  if (!own->m_Text.m_pText || !*own->m_Text.m_pText || !vkpGame) return;
  // Looked up by id on every draw, so no pointer to the font template is kept; an id outside the
  // object table gives null.
  VKBaseProps *font = vkpGame->GetMapObj(own->m_Font);
  // A plain VKFont template is refused here, as it has no m_Starts or m_Widths.
  if (!font || !font->IsDerivedFrom(VKPptFontFactoryInstance.m_nType)) return;
  if (VKRenderSystem *r = VKGetRenderSystem())
    r->RenderPptText(m_PosX, m_PosY, own->m_Text.m_pText, static_cast<VKPptFontProps *>(font), own);
}
