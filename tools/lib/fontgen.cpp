#include "tools/lib/fontgen.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

namespace tools {

namespace {

// Rows from the top, five dots each, the leftmost in bit 4; characters
// 32 (space) to 90 ('Z').
constexpr uint8_t kGlyphs[59][7] = {
    {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00},  // space
    {0x04, 0x04, 0x04, 0x04, 0x04, 0x00, 0x04},  // !
    {0x0A, 0x0A, 0x0A, 0x00, 0x00, 0x00, 0x00},  // "
    {0x0A, 0x0A, 0x1F, 0x0A, 0x1F, 0x0A, 0x0A},  // #
    {0x04, 0x0F, 0x14, 0x0E, 0x05, 0x1E, 0x04},  // $
    {0x18, 0x19, 0x02, 0x04, 0x08, 0x13, 0x03},  // %
    {0x0C, 0x12, 0x14, 0x08, 0x15, 0x12, 0x0D},  // &
    {0x04, 0x04, 0x08, 0x00, 0x00, 0x00, 0x00},  // '
    {0x02, 0x04, 0x08, 0x08, 0x08, 0x04, 0x02},  // (
    {0x08, 0x04, 0x02, 0x02, 0x02, 0x04, 0x08},  // )
    {0x00, 0x04, 0x15, 0x0E, 0x15, 0x04, 0x00},  // *
    {0x00, 0x04, 0x04, 0x1F, 0x04, 0x04, 0x00},  // +
    {0x00, 0x00, 0x00, 0x00, 0x0C, 0x04, 0x08},  // ,
    {0x00, 0x00, 0x00, 0x1F, 0x00, 0x00, 0x00},  // -
    {0x00, 0x00, 0x00, 0x00, 0x00, 0x0C, 0x0C},  // .
    {0x00, 0x01, 0x02, 0x04, 0x08, 0x10, 0x00},  // /
    {0x0E, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0E},  // 0
    {0x04, 0x0C, 0x04, 0x04, 0x04, 0x04, 0x0E},  // 1
    {0x0E, 0x11, 0x01, 0x02, 0x04, 0x08, 0x1F},  // 2
    {0x1F, 0x02, 0x04, 0x02, 0x01, 0x11, 0x0E},  // 3
    {0x02, 0x06, 0x0A, 0x12, 0x1F, 0x02, 0x02},  // 4
    {0x1F, 0x10, 0x1E, 0x01, 0x01, 0x11, 0x0E},  // 5
    {0x06, 0x08, 0x10, 0x1E, 0x11, 0x11, 0x0E},  // 6
    {0x1F, 0x01, 0x02, 0x04, 0x08, 0x08, 0x08},  // 7
    {0x0E, 0x11, 0x11, 0x0E, 0x11, 0x11, 0x0E},  // 8
    {0x0E, 0x11, 0x11, 0x0F, 0x01, 0x02, 0x0C},  // 9
    {0x00, 0x0C, 0x0C, 0x00, 0x0C, 0x0C, 0x00},  // :
    {0x00, 0x0C, 0x0C, 0x00, 0x0C, 0x04, 0x08},  // ;
    {0x02, 0x04, 0x08, 0x10, 0x08, 0x04, 0x02},  // <
    {0x00, 0x00, 0x1F, 0x00, 0x1F, 0x00, 0x00},  // =
    {0x08, 0x04, 0x02, 0x01, 0x02, 0x04, 0x08},  // >
    {0x0E, 0x11, 0x01, 0x02, 0x04, 0x00, 0x04},  // ?
    {0x0E, 0x11, 0x01, 0x0D, 0x15, 0x15, 0x0E},  // @
    {0x0E, 0x11, 0x11, 0x11, 0x1F, 0x11, 0x11},  // A
    {0x1E, 0x11, 0x11, 0x1E, 0x11, 0x11, 0x1E},  // B
    {0x0E, 0x11, 0x10, 0x10, 0x10, 0x11, 0x0E},  // C
    {0x1C, 0x12, 0x11, 0x11, 0x11, 0x12, 0x1C},  // D
    {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x1F},  // E
    {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x10},  // F
    {0x0E, 0x11, 0x10, 0x17, 0x11, 0x11, 0x0F},  // G
    {0x11, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11},  // H
    {0x0E, 0x04, 0x04, 0x04, 0x04, 0x04, 0x0E},  // I
    {0x07, 0x02, 0x02, 0x02, 0x02, 0x12, 0x0C},  // J
    {0x11, 0x12, 0x14, 0x18, 0x14, 0x12, 0x11},  // K
    {0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x1F},  // L
    {0x11, 0x1B, 0x15, 0x15, 0x11, 0x11, 0x11},  // M
    {0x11, 0x11, 0x19, 0x15, 0x13, 0x11, 0x11},  // N
    {0x0E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E},  // O
    {0x1E, 0x11, 0x11, 0x1E, 0x10, 0x10, 0x10},  // P
    {0x0E, 0x11, 0x11, 0x11, 0x15, 0x12, 0x0D},  // Q
    {0x1E, 0x11, 0x11, 0x1E, 0x14, 0x12, 0x11},  // R
    {0x0F, 0x10, 0x10, 0x0E, 0x01, 0x01, 0x1E},  // S
    {0x1F, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04},  // T
    {0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E},  // U
    {0x11, 0x11, 0x11, 0x11, 0x11, 0x0A, 0x04},  // V
    {0x11, 0x11, 0x11, 0x15, 0x15, 0x15, 0x0A},  // W
    {0x11, 0x11, 0x0A, 0x04, 0x0A, 0x11, 0x11},  // X
    {0x11, 0x11, 0x11, 0x0A, 0x04, 0x04, 0x04},  // Y
    {0x1F, 0x01, 0x02, 0x04, 0x08, 0x10, 0x1F},  // Z
};

constexpr int kFirstGlyph = 32, kLastGlyph = 90;

const uint8_t *Glyph(int c) {
  if (c >= 'a' && c <= 'z') c -= 'a' - 'A';
  return c >= kFirstGlyph && c <= kLastGlyph ? kGlyphs[c - kFirstGlyph] : nullptr;
}

int Fit(int need) {
  int s = 8;
  while (s < need) s *= 2;
  return s;
}

// Distance from (x, y) to the dots of a glyph drawn with cell size s from
// (ox, oy), each dot a square of half-size h; 0 inside.
float DotDistance(const uint8_t *g, float x, float y, float ox, float oy, float s, float h) {
  float best = 1e9f;
  for (int row = 0; row < 7; row++)
    for (int col = 0; col < 5; col++) {
      if (!(g[row] & (0x10 >> col))) continue;
      float cx = ox + ((float)col + 0.5f) * s, cy = oy + ((float)row + 0.5f) * s;
      float dx = std::fabs(x - cx) - h, dy = std::fabs(y - cy) - h;
      dx = dx < 0 ? 0 : dx;
      dy = dy < 0 ? 0 : dy;
      float d = std::sqrt(dx * dx + dy * dy);
      if (d < best) best = d;
    }
  return best;
}

// How much of pixel (x, y) the dots of a glyph drawn with cell size s from
// (ox, oy) cover (`fill`), and how much lies within `rim` outside them
// (`edge`), each 0..1, from 4 x 4 samples.
void Coverage(const uint8_t *g, int x, int y, float ox, float oy, float s, float half, float rim, float &fill,
              float &edge) {
  const int kSub = 4;
  fill = edge = 0;
  for (int sy = 0; sy < kSub; sy++)
    for (int sx = 0; sx < kSub; sx++) {
      float d = DotDistance(g, (float)x + ((float)sx + 0.5f) / kSub, (float)y + ((float)sy + 0.5f) / kSub, ox, oy, s,
                            half);
      if (d <= 0.0f)
        fill += 1;
      else if (d <= rim)
        edge += 1;
    }
  fill /= (float)(kSub * kSub);
  edge /= (float)(kSub * kSub);
}

}  // namespace

bool FontHasGlyph(char c) { return Glyph((unsigned char)c) != nullptr; }

bool FontGlyphDot(char c, int col, int row) {
  const uint8_t *g = Glyph((unsigned char)c);
  return g && col >= 0 && col < 5 && row >= 0 && row < 7 && (g[row] & (0x10 >> col));
}

Image FontImage(const FontStyle &style) {
  int tw = style.tileWidth, th = style.tileHeight;
  if (tw < 6 || th < 8 || style.count < 1 || tw > 512 || th > 512)
    throw std::invalid_argument("a font tile is 6 x 8 to 512 x 512 pixels and a font has a tile at least");
  // Checked before any arithmetic on the count: no picture holds more tiles
  // than a 512 x 512 one.
  const int most = (512 / tw) * (512 / th);
  if (style.count > most)
    throw std::invalid_argument("a font of " + std::to_string(tw) + " x " + std::to_string(th) + " tiles has at most " +
                                std::to_string(most) + " of them (a 512 x 512 picture), not " +
                                std::to_string(style.count));
  // The picture: the smallest power-of-two picture, at least 128 wide (the
  // width fonts have always been laid out in, so that their pictures stay
  // as they were), that holds the tiles; of two of the same size the
  // squarer, of two as square the wider.
  int width = 0, height = 0;
  for (int w = std::max(Fit(tw), 128); w <= 512; w *= 2) {
    int perRow = w / tw;
    int rows = (style.count + perRow - 1) / perRow;
    int h = Fit(rows * th);
    auto squareness = [](int a, int b) { return a > b ? a / b : b / a; };
    if (h <= 512 && (!width || w * h < width * height ||
                     (w * h == width * height && squareness(w, h) <= squareness(width, height)))) {
      width = w;
      height = h;
    }
  }
  if (!width) throw std::invalid_argument("the font's tiles do not fit a 512 x 512 picture");
  Image img(width, height);
  int perRow = width / tw;
  float cell = std::fmin((float)tw / 6.5f, (float)th / 9.0f);
  float half = cell * (0.4f + 0.2f * (style.weight < 0 ? 0 : (style.weight > 1 ? 1 : style.weight)));
  float rim = cell * 0.45f;
  if (rim < 1.0f) rim = 1.0f;
  for (int k = 0; k < style.count; k++) {
    const int64_t c = (int64_t)style.first + k;
    const uint8_t *g = c >= 0 && c < 256 ? Glyph((int)c) : nullptr;
    if (!g) continue;
    int tx = (k % perRow) * tw, ty = (k / perRow) * th;
    float ox = ((float)tw - 5 * cell) / 2, oy = ((float)th - 7 * cell) / 2;
    for (int y = 0; y < th; y++)
      for (int x = 0; x < tw; x++) {
        float fill = 0, edge = 0;
        Coverage(g, x, y, ox, oy, cell, half, rim, fill, edge);
        float alpha = fill + edge;
        if (alpha <= 0) continue;
        float t = ((float)y - oy) / (7 * cell);
        t = t < 0 ? 0 : (t > 1 ? 1 : t);
        Rgba c;
        for (size_t i = 0; i < 3; i++) {
          float f = style.top[i] + (style.bottom[i] - style.top[i]) * t;
          c[i] = (f * fill + style.outline[i] * edge) / alpha;
        }
        c[3] = alpha;
        img.set(tx + x, ty + y, c);
      }
  }
  return img;
}

Image WordsImage(int w, int h, const std::string &words, const Rgba &plate, const Rgba &ink) {
  if (w < 8 || h < 8 || w > 512 || h > 512) throw std::invalid_argument("a picture of words is 8 to 512 pixels a side");
  if (words.empty()) throw std::invalid_argument("a picture of words needs a character");
  for (char c : words)
    if (!FontHasGlyph(c))
      throw std::invalid_argument(std::string("the font has no glyph for '") + (c >= 32 && c < 127 ? std::string(1, c) : "?") +
                                  "'");
  // Cells: 5 a glyph and 1 between glyphs across, 7 down, and a cell of
  // margin on every side.
  const int n = (int)words.size();
  const float cell = std::fmin((float)w / (float)(6 * n + 1), (float)h / 9.0f);
  const float half = cell * 0.5f;  // dots that touch: strokes, not beads
  const float ox = ((float)w - (float)(6 * n - 1) * cell) / 2, oy = ((float)h - 7 * cell) / 2;
  Image img(w, h);
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) {
      float fill = 0;
      for (int k = 0; k < n; k++) {
        float f = 0, edge = 0;
        Coverage(Glyph((unsigned char)words[(size_t)k]), x, y, ox + (float)(6 * k) * cell, oy, cell, half, 0.0f, f, edge);
        fill = std::fmax(fill, f);
      }
      Rgba c;
      for (size_t i = 0; i < 4; i++) c[i] = plate[i] + (ink[i] - plate[i]) * fill;
      img.set(x, y, c);
    }
  return img;
}

}  // namespace tools
