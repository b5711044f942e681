// Font pictures: the project's own 5 x 7 dot glyphs (space to 'Z': capital
// letters, digits and common punctuation) drawn into a grid of equal tiles,
// the layout the engine's tile fonts read (tile k holds character
// first + k, row by row).
#pragma once
#include <string>

#include "tools/lib/texgen.h"

namespace tools {

struct FontStyle {
  int tileWidth = 32, tileHeight = 32;
  int first = 32;  // character of tile 0
  int count = 59;  // tiles (32 + 59 - 1 = 'Z')
  Rgba top{1, 1, 1, 1}, bottom{0.6f, 0.85f, 1, 1};  // fill, from the glyph's top to its bottom
  Rgba outline{0, 0.08f, 0.2f, 1};
  float weight = 0.5f;  // 0 thin dots .. 1 dots filling their cell
};

// The smallest power-of-two picture (128 to 512 wide, 8 to 512 high) that
// holds the tiles, filled; throws std::invalid_argument when they do not
// fit.
Image FontImage(const FontStyle &style);

// Words on a plate: the characters of `words` (one line, lower case drawn
// as upper) in `ink`, their dots touching as strokes, centred on a w x h
// picture of `plate`, as large as they fit with a cell of margin round
// them (a glyph is 5 x 7 cells, a cell between glyphs). Throws
// std::invalid_argument for no characters, a character without a glyph or
// a picture outside 8 to 512 pixels a side.
Image WordsImage(int w, int h, const std::string &words, const Rgba &plate, const Rgba &ink);

// Whether the font has a glyph for a character (lower case counts as upper).
bool FontHasGlyph(char c);

// Whether the dot in column `col` (0 to 4, from the left) of row `row` (0 to
// 6, from the top) of a character's glyph is set; false outside the glyph
// and for a character without one.
bool FontGlyphDot(char c, int col, int row);

}  // namespace tools
