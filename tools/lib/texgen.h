// Pictures for textures: RGBA images read from PNG files or made by
// procedural generators (tileable noise, gradients, caustics), and their
// conversion to the packed image the program uploads (gfxwriter.h).
//
// Every generator is deterministic: the same parameters give the same
// bytes on every host (integer hashing, single-precision arithmetic with
// the project's float rules).
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace tools {

using Rgba = std::array<float, 4>;  // 0..1 each

// The generators' random numbers: a 32-bit integer hash (no tables), and a
// hash as a fraction 0..1.
uint32_t GenHash(uint32_t x);
float GenUnit(uint32_t h);

struct Image {
  int width = 0, height = 0;
  std::vector<uint8_t> rgba;  // row by row from the top, 4 bytes a pixel, alpha 255 opaque

  Image() = default;
  Image(int w, int h) : width(w), height(h), rgba((size_t)w * (size_t)h * 4, 0) {}
  uint8_t *at(int x, int y) { return &rgba[((size_t)y * (size_t)width + (size_t)x) * 4]; }
  const uint8_t *at(int x, int y) const { return &rgba[((size_t)y * (size_t)width + (size_t)x) * 4]; }
  void set(int x, int y, const Rgba &c);
  Rgba get(int x, int y) const;
  bool opaque() const;
};

// Reads a PNG file (any bit depth and colour type) as RGBA, a regular file
// of at most kPngFileLimit bytes; throws std::runtime_error naming what
// went wrong.
constexpr uint64_t kPngFileLimit = 64u << 20;
Image LoadPng(const std::string &path);
// Writes an RGBA image as a PNG file; throws std::runtime_error.
void SavePng(const std::string &path, const Image &image);

// Fractal value noise in 0..1 that repeats every 1.0 in x and y: `cells`
// lattice cells across the first octave, each further octave twice as fine
// with half the weight.
float FractalNoise(float x, float y, int cells, int octaves, uint32_t seed);
// The same at pixel (x, y) of a w x h picture, tileable.
float TileNoise(int x, int y, int w, int h, int cells, int octaves, uint32_t seed);

// Noise between two colours.
Image NoiseImage(int w, int h, int cells, int octaves, uint32_t seed, const Rgba &a, const Rgba &b);
// From colour a at the top row to b at the bottom row.
Image GradientImage(int w, int h, const Rgba &a, const Rgba &b);
// A round spot from colour a at the centre to b at the rim of the largest
// circle the picture holds; transparent black outside it. A soft `edge`
// (a fraction 0..1 of the radius) fades the outer part of the spot from b
// to transparent black; 0 cuts it sharply.
Image RadialImage(int w, int h, const Rgba &a, const Rgba &b, float edge = 0.0f);
// The bright network of light that a wavy surface throws, in 0..1,
// tileable; frame `phase` of `phases` (the last frame leads back to the
// first). `cells` sets the size of the pattern.
std::vector<float> CausticField(int w, int h, int cells, uint32_t seed, int phase, int phases);
// The caustic field between a dark and a bright colour.
Image CausticImage(int w, int h, int cells, uint32_t seed, int phase, int phases, const Rgba &dark, const Rgba &bright);
// Brightens every pixel by the caustic field: c x (1 - strength + 2 x
// strength x field), clamped.
void AddCaustics(Image &image, int cells, uint32_t seed, int phase, int phases, float strength);

// The picture upside down: its rows in reverse order.
void FlipRows(Image &image);

// Storage modes of packed images.
constexpr uint16_t VKPackedCT32 = 0, VKPackedT8 = 19;

// The packed image of an RGBA picture: an opaque picture as 32-bit texels;
// one with transparent parts as 8-bit indices into a palette of up to 256
// colours (the picture's own when it has that few, else a median cut), the
// only form whose alpha the graphics chip blends by. Alpha is halved to the
// chip's 0..128 scale. Widths and heights must be powers of two from 8 to
// 512, and a picture with transparent parts at least 16 wide (the
// program's upload of indexed texels needs that); throws
// std::invalid_argument otherwise.
std::vector<uint8_t> PackImage(const Image &image);

// 8-bit texels (row by row) rearranged so that the program's upload, which
// writes them as 32-bit pixels of a picture half as wide and half as high,
// puts each where the chip's 8-bit addressing reads it (pack_t8_as_ct32 as
// bytes).
std::vector<uint8_t> SwizzleT8(const std::vector<uint8_t> &texels, int w, int h);

}  // namespace tools
