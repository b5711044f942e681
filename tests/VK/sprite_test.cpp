// Screen sprites, fonts and text sprites: the requests that reach
// RenderSprite.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "VK/scenetest.h"
#include "VK/vkcounter.h"
#include "VK/vkfont.h"
#include "VK/vkgame.h"

namespace {
namespace sprite_test {

namespace {

// Draws screen sprites, fonts and text sprites and checks the requests they leave in the scene's
// sprite list: source and target rectangles, colour, priority and settings. SetUp makes a 128 x 64
// texture and a material on it, from which most expected positions follow. Bricks go through Draw,
// which empties the list first and returns a copy. Font templates are passed straight to the
// scene's text calls, which add to the list, so a test that draws text twice and wants separate
// results has to clear it in between.
class Sprites : public Scene {
 protected:
  void SetUp() override {
    Scene::SetUp();
    tex = Texture(128, 64);
    mat = Material({tex});
  }
  template <class S>
  S *Sprite() {
    auto *s = Add(new S);
    s->m_MaterialID.m_ID.Change(mat);
    return s;
  }
  // The requests of one draw of the brick.
  std::vector<VKRenSprite> Draw(VKBrick *b) {
    // Without this the result would also hold the requests of earlier draws.
    scene.sprites.clear();
    VKMatrix m;
    m.MakeIdentity();
    b->Render(m);
    return scene.sprites;
  }
  // A font template on the material: tiles of 32 x 16.
  template <class P>
  P *Font(P *p) {
    p->m_MaterialID.m_ID.Change(mat);
    // On the 128 x 64 texture this gives 128 / 32 = 4 tiles per row and 64 / 16 = 4 rows.
    p->m_nTileWidth = 32;
    p->m_nTileHeight = 16;
    // The fixture takes ownership here, so p must come from new and the test must not delete it.
    owned.emplace_back(p);
    return p;
  }
  // Source positions of the requests.
  static std::vector<std::pair<int, int>> Sources(const std::vector<VKRenSprite> &s) {
    std::vector<std::pair<int, int>> out;
    for (const VKRenSprite &r : s) out.emplace_back(r.sx, r.sy);
    return out;
  }
  std::vector<std::unique_ptr<VKBrickProps>> owned;
  int32_t tex = 0, mat = 0;
};

using Pairs = std::vector<std::pair<int, int>>;

}  // namespace

TEST_F(Sprites, APlainSpriteShowsTheWholeTexture) {
  VKSprite *s = Sprite<VKSprite>();
  s->SetPosX(10);
  s->SetPosY(20);
  s->SetPriority(-3);
  std::vector<VKRenSprite> r = Draw(s);
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0].matID, mat);
  EXPECT_EQ(r[0].phase, 0);
  EXPECT_EQ(r[0].dx, 10);
  EXPECT_EQ(r[0].dy, 20);
  EXPECT_EQ(r[0].dw, 128);
  EXPECT_EQ(r[0].dh, 64);
  EXPECT_EQ(r[0].sx, 0);
  EXPECT_EQ(r[0].sw, 128);
  EXPECT_EQ(r[0].sh, 64);
  EXPECT_EQ(r[0].fixu, 0.0f);
  EXPECT_EQ(r[0].drot, 0.0f);
  EXPECT_EQ(r[0].priority, -3);
  EXPECT_EQ(r[0].rendsets, 0x180042);
  EXPECT_EQ(r[0].alpha, 1.0f);
  EXPECT_EQ(r[0].color.r, 128) << "the default 255";
  EXPECT_EQ(r[0].color.a, 128);
  // The new value replaces the default 0x180042 as a whole; no default bits are merged in.
  s->SetRenderSetting(0x80000);
  EXPECT_EQ(Draw(s)[0].rendsets, 0x80000);
}

TEST_F(Sprites, ColourPropertiesTakeBothScales) {
  struct Case {
    int32_t value;
    uint8_t byte;
  } cases[] = {{0, 0}, {1, 128}, {2, 1}, {128, 64}, {255, 128}};
  VKSprite *s = Sprite<VKSprite>();
  for (const Case &c : cases) {
    s->m_ColR = c.value;
    s->m_ColG = c.value;
    s->m_ColB = 255;
    VKRenSprite r = Draw(s)[0];
    EXPECT_EQ(r.color.r, c.byte) << c.value;
    EXPECT_EQ(r.color.g, c.byte) << c.value;
  }
  EXPECT_EQ(VKColorByte(0.5f), 64);
  EXPECT_EQ(VKColorByte(1.0f), 128);
}

TEST_F(Sprites, NoMaterialOrNoTextureDrawsNothing) {
  VKSprite *s = Sprite<VKSprite>();
  s->m_MaterialID.m_ID.Change(0);
  EXPECT_TRUE(Draw(s).empty());
  s->m_MaterialID.m_ID.Change(Material({}, "bare"));
  EXPECT_TRUE(Draw(s).empty());
  s->m_MaterialID.m_ID.Change(tex);
  EXPECT_TRUE(Draw(s).empty());
}

TEST_F(Sprites, RotatingSpritesCutScaleAndTurn) {
  VKRotSprite *s = Sprite<VKRotSprite>();
  VKRenSprite r = Draw(s)[0];
  EXPECT_EQ(r.dw, 128) << "the defaults draw the whole texture at its size";
  EXPECT_EQ(r.dh, 64);
  EXPECT_EQ(r.sw, 128);
  EXPECT_EQ(r.drot, 0.0f);
  s->m_SourceX = 4;
  s->m_SourceY = 8;
  s->m_SourceWidth = 32;
  s->m_ScaleWidth = 1.5f;
  s->m_SourceHeight = 10;
  s->m_ScaleHeight = 0.55f;
  s->m_FixU = 0.5f;
  s->m_FixV = 0.25f;
  s->m_Rotation = 1.0f;
  r = Draw(s)[0];
  EXPECT_EQ(r.sx, 4);
  EXPECT_EQ(r.sy, 8);
  EXPECT_EQ(r.sw, 32);
  // The target size is the cut size times its scale, 32 * 1.5, and no longer depends on the
  // texture's size.
  EXPECT_EQ(r.dw, 48);
  EXPECT_EQ(r.sh, 10);
  EXPECT_EQ(r.dh, 5) << "5.5 truncated";
  EXPECT_EQ(r.fixu, 0.5f);
  EXPECT_EQ(r.fixv, 0.25f);
  EXPECT_EQ(r.drot, 1.0f);
}

TEST_F(Sprites, FontsDrawNothingThemselves) {
  EXPECT_TRUE(Draw(Sprite<VKFont>()).empty());
  EXPECT_TRUE(Draw(Sprite<VKPptFont>()).empty());
  VKFont f;
  EXPECT_EQ((int32_t)f.m_nTileWidth, 32);
  EXPECT_EQ((int32_t)f.m_nTileHeight, 32);
  // 65 is 'A', so a font with default settings maps 'A' to its first tile.
  EXPECT_EQ((int32_t)f.m_nAsciiOffset, 65);
  EXPECT_EQ((int32_t)f.m_nDeltaX, 0);
}

TEST_F(Sprites, TileFontsMapCharactersToTiles) {
  VKFontProps *font = Font(new VKFontProps);
  font->m_nDeltaX = 2;
  font->m_nDeltaY = 1;
  font->m_Priority = 7;
  font->m_ColR = 1;
  font->m_ColG = 128;
  font->m_SpriteAlpha = 0.5f;
  scene.RenderText(100, 50, "ACE", font);
  const std::vector<VKRenSprite> &r = scene.sprites;
  ASSERT_EQ(r.size(), 3u);
  // The tile number is the character minus the offset: 0, 2 and 4. The remainder by 4 gives the
  // column and the quotient the row, so 'E' starts the second row at y = 16.
  EXPECT_EQ(Sources(r), (Pairs{{0, 0}, {64, 0}, {0, 16}})) << "four tiles per row";
  // Each character advances by tile width plus delta, 32 + 2, giving 100, 134 and 168.
  EXPECT_EQ(r[1].dx, 134);
  EXPECT_EQ(r[2].dx, 168);
  // The y delta adds up per character too: the third one lies at 50 + 2 * 1.
  EXPECT_EQ(r[2].dy, 52);
  EXPECT_EQ(r[0].dw, 32);
  EXPECT_EQ(r[0].dh, 16);
  EXPECT_EQ(r[0].sw, 32);
  EXPECT_EQ(r[0].sh, 16);
  EXPECT_EQ(r[0].matID, mat);
  EXPECT_EQ(r[0].phase, 0);
  EXPECT_EQ(r[0].priority, 7);
  EXPECT_EQ(r[0].rendsets, 0x180042);
  EXPECT_EQ(r[0].color.r, 128);
  EXPECT_EQ(r[0].color.g, 64);
  EXPECT_EQ(r[0].color.a, 128);
  // The template's alpha travels in its own field, while the alpha byte of the colour stays at
  // 128.
  EXPECT_EQ(r[0].alpha, 0.5f);
}

TEST_F(Sprites, CharactersOutsideTheTilesKeepTheTileArithmetic) {
  VKFontProps *font = Font(new VKFontProps);
  scene.RenderText(0, 0, " \xE9", font);
  // ' ' is 33 before the first tile; 0xE9 counts as 233.
  EXPECT_EQ(Sources(scene.sprites), (Pairs{{-32, -128}, {0, 672}}));
  // A negative tile width gives -1 tiles per row; an offset that puts 'A'
  // at the lowest character number must not stop the program.
  scene.sprites.clear();
  font->m_nTileWidth = -128;
  // The sum is made in unsigned arithmetic, where wrapping is defined. 'A' minus this offset wraps
  // to -2147483648, and dividing that by -1 has no int32_t result; on x86 the divide instruction
  // traps.
  font->m_nAsciiOffset = (int32_t)(uint32_t{'A'} + 0x80000000u);
  scene.RenderText(0, 0, "A", font);
  ASSERT_EQ(scene.sprites.size(), 1u);
  EXPECT_EQ(scene.sprites[0].sx, 0);
}

TEST_F(Sprites, FontsWithoutTilesDrawNothing) {
  VKFontProps *font = Font(new VKFontProps);
  // Each case breaks one condition and the next restores it, so the calls fail for separate
  // reasons. A tile width of 0 could not be divided into the texture width.
  font->m_nTileWidth = 0;
  scene.RenderText(0, 0, "A", font);
  font->m_nTileWidth = 32;
  font->m_nTileHeight = 0;
  scene.RenderText(0, 0, "A", font);
  font->m_nTileHeight = 16;
  // 128 / 200 is 0 tiles per row, which would then be the divisor for column and row.
  font->m_nTileWidth = 200;  // wider than the texture: no tile per row
  scene.RenderText(0, 0, "A", font);
  font->m_nTileWidth = 32;
  font->m_MaterialID.m_ID.Change(0);
  scene.RenderText(0, 0, "A", font);
  scene.RenderText(0, 0, "A", nullptr);
  // The list is not cleared between the calls, so this one check covers them all.
  EXPECT_TRUE(scene.sprites.empty());
}

TEST_F(Sprites, ProportionalFontsUseTheirStartsAndWidths) {
  VKPptFontProps *font = Font(new VKPptFontProps);
  font->m_nDeltaX = 1;
  font->m_Starts.Reset(3);
  font->m_Starts[1] = 5;
  font->m_Starts[2] = 9;
  font->m_Widths.Reset(3);
  font->m_Widths[0] = 4;
  font->m_Widths[2] = 7;
  scene.RenderPptText(10, 0, "ABCD", font, nullptr);
  // This refers to the scene's own list, not a copy, so after the clear further down it shows the
  // next draw.
  const std::vector<VKRenSprite> &r = scene.sprites;
  ASSERT_EQ(r.size(), 4u);
  // The start is added to the tile's left edge: 32 + 5 = 37 for 'B' and 64 + 9 = 73 for 'C'. 'D'
  // has no entry and begins at its tile's edge, 96.
  EXPECT_EQ(Sources(r), (Pairs{{0, 0}, {37, 0}, {73, 0}, {96, 0}}));
  EXPECT_EQ(r[0].dw, 4);
  EXPECT_EQ(r[0].sw, 4);
  EXPECT_EQ(r[1].dw, 32) << "width 0: the tile width";
  EXPECT_EQ(r[2].dw, 7);
  EXPECT_EQ(r[3].dw, 32) << "beyond the arrays";
  // The advance is the drawn width plus delta: 10 + 4 + 1 = 15, then 15 + 32 + 1 = 48, then 48 + 7
  // + 1 = 56.
  EXPECT_EQ(r[1].dx, 15);
  EXPECT_EQ(r[2].dx, 48);
  EXPECT_EQ(r[3].dx, 56);
  // The look comes from a sprite template when one is given.
  VKSpriteProps look;
  look.m_Priority = 9;
  look.m_ColB = 128;
  look.m_RenderSetting = 0x42;
  scene.sprites.clear();
  scene.RenderPptText(0, 0, "A", font, &look);
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0].priority, 9);
  EXPECT_EQ(r[0].color.b, 64);
  EXPECT_EQ(r[0].rendsets, 0x42);
  EXPECT_EQ(r[0].matID, mat) << "the glyphs stay the font's";
}

TEST_F(Sprites, TextSpritesDrawTheirTextOrACounter) {
  auto *t = Sprite<VKTextSprite>();
  auto *props = static_cast<VKTextSpriteProps *>(Template(t));
  // The tile layout is set on the template, while position, text and counter are set on the brick
  // itself.
  props->m_nAsciiOffset = '0';
  props->m_nTileHeight = 16;
  t->m_PosX = 40;
  EXPECT_TRUE(Draw(t).empty()) << "no text and no counter";

  auto *counter = Add(new VKCounter);
  t->m_idCounter = counter->m_nID;
  struct Case {
    float value;
    Pairs tiles;
  } cases[] = {
      {12.7f, {{32, 0}, {64, 0}}},     // "12"
      {-3.5f, {{-96, 0}, {96, 0}}},    // "-3": '-' lies 3 before '0'
  };
  // The counter value loses its fraction toward zero before it becomes text: 12.7 reads "12" and
  // -3.5 reads "-3". The '-' is tile -3, hence x = -96 in row 0.
  for (const Case &c : cases) {
    counter->m_nValue = c.value;
    std::vector<VKRenSprite> r = Draw(t);
    EXPECT_EQ(Sources(r), c.tiles) << c.value;
    ASSERT_FALSE(r.empty());
    EXPECT_EQ(r[0].dx, 40);
  }
  t->m_szText.Set("7");
  // '7' is tile 7, which is column 3 of row 1: (96, 16).
  EXPECT_EQ(Sources(Draw(t)), (Pairs{{96, 16}})) << "a text comes before the counter";
  t->m_szText.Set(nullptr);
  // The sprite's own ID names an existing brick of another class, whereas 9999 below tests an ID
  // that should find no brick.
  t->m_idCounter = t->m_nID;  // not a counter
  EXPECT_TRUE(Draw(t).empty());
  t->m_idCounter = 9999;
  EXPECT_TRUE(Draw(t).empty());
}

TEST_F(Sprites, ProportionalTextSpritesNameTheirFont) {
  auto *font = Sprite<VKPptFont>();
  auto *fontProps = static_cast<VKPptFontProps *>(Template(font));
  fontProps->m_nTileHeight = 16;
  fontProps->m_Widths.Reset(1);
  fontProps->m_Widths[0] = 5;
  auto *s = Sprite<VKPptTextSprite>();
  auto *props = static_cast<VKPptTextSpriteProps *>(Template(s));
  props->m_Text.Set("AA");
  props->m_ColR = 128;
  EXPECT_TRUE(Draw(s).empty()) << "font id 0";
  auto *plain = Sprite<VKFont>();
  // Called only for its effect: the plain font gets a template too, so the empty result is down to
  // its class and not to a missing template.
  Template(plain);
  props->m_Font = plain->m_nID;
  // VKPptFont derives from VKFont, so the check has to ask for the derived class.
  EXPECT_TRUE(Draw(s).empty()) << "a fixed-pitch font is no proportional font";
  props->m_Font = font->m_nID;
  s->m_PosX = 3;
  std::vector<VKRenSprite> r = Draw(s);
  ASSERT_EQ(r.size(), 2u);
  EXPECT_EQ(r[0].dw, 5);
  // The second 'A' follows the first after its width of 5, at 3 + 5, as the delta is 0.
  EXPECT_EQ(r[1].dx, 8);
  // The sprite template's 128 becomes 64, whereas the font template still has the default 255,
  // which would give 128.
  EXPECT_EQ(r[0].color.r, 64) << "the sprite template's colour";
  props->m_Text.Set(nullptr);
  EXPECT_TRUE(Draw(s).empty()) << "no text";
}

TEST_F(Sprites, TheClassesAndTheirFactories) {
  struct Case {
    VKBrickFactory *f;
    const char *name;
    VKBrickFactory *base;
  } cases[] = {
      {&VKSpriteFactoryInstance, "VKSprite", &VKLibBrickFactoryInstance},
      {&VKRotSpriteFactoryInstance, "VKRotSprite", &VKSpriteFactoryInstance},
      {&VKFontFactoryInstance, "VKFont", &VKSpriteFactoryInstance},
      {&VKPptFontFactoryInstance, "VKPptFont", &VKFontFactoryInstance},
      {&VKTextSpriteFactoryInstance, "VKTextSprite", &VKFontFactoryInstance},
      {&VKPptTextSpriteFactoryInstance, "VKPptTextSprite", &VKSpriteFactoryInstance},
  };
  for (const Case &c : cases) {
    EXPECT_STREQ(c.f->GetClassName(), c.name);
    EXPECT_EQ(c.f->GetBase(), c.base) << c.name;
    VKBrick *b = c.f->Create();
    EXPECT_EQ(b->GetBrickFactory(), c.f) << c.name;
    delete b;
    VKBrickProps *p = c.f->CreateProps();
    EXPECT_NE(p, nullptr);
    // The template goes back to the factory that created it, while the brick above is deleted
    // directly.
    c.f->DeleteProps(p);
  }
  VKRotSpriteProps rp;
  // With the default of -1 a rotating sprite takes the whole texture width, as its first draw in
  // the test above shows.
  EXPECT_EQ((int32_t)rp.m_SourceWidth, -1);
  EXPECT_EQ((float)rp.m_ScaleHeight, 1.0f);
  VKSpriteProps sp;
  EXPECT_EQ((int32_t)sp.m_ColB, 255);
  EXPECT_EQ((float)sp.m_SpriteAlpha, 1.0f);
}

}  // namespace sprite_test
}  // namespace
