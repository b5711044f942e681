// The render-setting bits of models and sprites: m_RenderSetting (VKRS_)
// and m_ExtRenderSetting (VKERS_), the one table for the code that writes
// them and the render system that reads them. Bits read by no routine are
// named after their value (VKRS_UNREAD_...): they appear in the standard
// words and are kept as written.
#pragma once
#include <cstdint>

// m_RenderSetting.
enum : int32_t {
  VKRS_UNREAD_2 = 0x2,          // in the default words
  VKRS_BLOCKLIGHT = 0x4,        // blocks light when static lighting is baked
  VKRS_SUBTRACT = 0x8,          // transparent, subtractive blend (alpha halved without VKERS_FULLSUBTRACT)
  VKRS_ZTEST = 0x20,            // depth-tested scene object; without it a far object
  VKRS_UNREAD_40 = 0x40,        // in the default words
  VKRS_NOTDRAWN = 0x80,         // the model is not drawn at all
  VKRS_UNREAD_100 = 0x100,      // cleared on the sonar map's sprites
  VKRS_BLEND = 0x200,           // alpha blending; the fog far plane for the inside programs
  VKRS_STATICLIGHT = 0x800,     // takes baked static lighting
  VKRS_FORCENOFOG = 0x2000,     // forces VKRS_NOFOG
  VKRS_NOFOGCLIP = 0x4000,      // clipped against the far volume, not the fog volume
  VKRS_ADDITIVE = 0x8000,       // transparent, additive blend
  VKRS_REVERSESETS = 0x10000,   // the triangle sets are drawn in reverse order
  VKRS_SHADOWS = 0x20000,       // baked static lighting casts shadows
  VKRS_TEXTURED = 0x80000,      // uses the material's texture
  VKRS_NOFOG = 0x100000,        // no fog (and no fog clipping)
  VKRS_WAVESHADOW = 0x200000,   // gets wave-shadow texture coordinates
  VKRS_ADDITIVE2 = 0x800000,    // transparent, the second additive mode
  VKRS_SORTED = 0x2000000,      // transparent: drawn from the depth-sorted lists (set on sorted sets)
  VKRS_WSMODELSPACE = 0x10000000,  // wave-shadow coordinates in model space
  VKRS_VERTEXALPHA = 0x20000000,   // vertex alphas (set for meshes that have them)
  VKRS_PARTICLE = (int32_t)0x80000000,  // set by the particle bricks; read by no routine

  // Whole words: the model's default, the 3D sprite's default, and the
  // sorted additive glow (without and with texture).
  VKRS_DEFAULT = VKRS_TEXTURED | VKRS_STATICLIGHT | VKRS_UNREAD_40 | VKRS_ZTEST | VKRS_UNREAD_2,
  VKRS_SPRITE = VKRS_TEXTURED | VKRS_UNREAD_40 | VKRS_ZTEST | VKRS_UNREAD_2,
  VKRS_GLOW = VKRS_SORTED | VKRS_ADDITIVE | VKRS_UNREAD_40 | VKRS_ZTEST,
  VKRS_GLOW_TEXTURED = VKRS_GLOW | VKRS_TEXTURED | VKRS_UNREAD_2,
};

// m_ExtRenderSetting.
enum : int32_t {
  VKERS_PUSHFAR = 0x1,           // depth pushed back by 50,000 for sorting
  VKERS_PUSHNEAR = 0x2,          // depth pushed back by 1,000 for sorting
  VKERS_NODITHER = 0x8,
  VKERS_TRISORT = 0x20,          // transparent sets sorted as single triangles
  VKERS_BACKCULL = 0x40,         // back-face culling program (cleared for two-sided materials)
  VKERS_HUD = 0x80,              // a screen overlay
  VKERS_FULLSUBTRACT = 0x400,    // VKRS_SUBTRACT with the full alpha
  VKERS_OVERWATER = 0x4000,      // sorted over the water
  VKERS_NOREPWATER = 0x20000,    // non-repeating water
  VKERS_NOSHADOW = 0x40000,      // not in the shadow pass
  VKERS_NOZTEST = 0x80000,       // drawn without the depth test
  VKERS_WATER = 0x400000,        // a water set
  VKERS_NOZSORT = 0x800000,      // transparent sets drawn unsorted
  VKERS_ZWRITE = 0x2000000,      // unsorted sets that still write depth
  VKERS_FARCORNER = 0x10000000,  // sorting depth from the farthest box corner
  VKERS_CORNERDEPTH = 0x14000000,  // sorting depth from a box corner (nearest without VKERS_FARCORNER)
  VKERS_FOGCLIPPED = 0x20000000,   // set: tested against the fog clip volume
  VKERS_INSIDECLIP = 0x40000000,   // set: wholly inside the clip volume
};
