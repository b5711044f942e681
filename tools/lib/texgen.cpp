/*
 * Makes RGBA pictures from noise, gradients and cellular light patterns, moves them to and from
 * PNG files, and packs them for upload. The generators hash lattice coordinates with a seed, turn
 * the hashes into fractions, blend colours by the result and store bytes through Image::set, so
 * the output depends only on the arguments. PackImage is the last step: opaque pictures keep their
 * 32-bit texels, while others go through Palette, a nearest-colour search and SwizzleT8.
 */
#include "tools/lib/texgen.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <stdexcept>

#include "VK/vkmath.h"
#include "platform/io/hostfile.h"
#include "tools/lib/gfxwriter.h"
#include "tools/lib/gspack.h"

#ifdef ZUVO_HAVE_PNG
#include <png.h>
#endif

namespace tools {

namespace {

// Clamps first, so that overshooting colours saturate instead of wrapping, then rounds to nearest:
// 0.5 gives 127.5 + 0.5, stored as 128.
uint8_t Byte(float v) {
  float c = v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v);
  return (uint8_t)(c * 255.0f + 0.5f);
}

uint32_t Hash(uint32_t x) { return GenHash(x); }
// Nesting the hashes makes the argument order count, so cells (1, 2) and (2, 1) are not tied to
// the same value as a plain xor of the three would tie them.
uint32_t Hash3(uint32_t a, uint32_t b, uint32_t c) { return Hash(a ^ Hash(b ^ Hash(c))); }
float Unit(uint32_t h) { return GenUnit(h); }

// The slope is zero at 0 and at 1, which hides creases where lattice cells meet; 0.25 becomes
// about 0.156.
float Smooth(float t) { return t * t * (3.0f - 2.0f * t); }

// The remainder in C++ takes the sign of i, so a negative one is lifted by n: Wrap(-1, 4) is 3. n
// must be positive.
int Wrap(int i, int n) {
  int r = i % n;
  return r < 0 ? r + n : r;
}

// A power of two has a single bit set, so v & (v - 1) clears it to 0; 24 leaves 16 and is refused.
bool PowerOfTwo(int v) { return v >= 8 && v <= 512 && (v & (v - 1)) == 0; }

}  // namespace

// Each shift-xor and each multiplication by an odd constant can be undone, so different inputs
// give different outputs. Zero maps to zero.
uint32_t GenHash(uint32_t x) {
  x ^= x >> 16;
  x *= 0x7FEB352Du;
  x ^= x >> 15;
  x *= 0x846CA68Bu;
  x ^= x >> 16;
  return x;
}

// Keeps the top 24 bits, which a float holds exactly, so the result stays below 1 even for the
// largest hash.
float GenUnit(uint32_t h) { return (float)(h >> 8) * (1.0f / 16777216.0f); }

// Coordinates are not checked and must lie inside the picture; colour values may go outside 0..1,
// since Byte clamps them.
void Image::set(int x, int y, const Rgba &c) {
  uint8_t *p = at(x, y);
  for (int i = 0; i < 4; i++) p[i] = Byte(c[(size_t)i]);
}

Rgba Image::get(int x, int y) const {
  const uint8_t *p = at(x, y);
  return {p[0] / 255.0f, p[1] / 255.0f, p[2] / 255.0f, p[3] / 255.0f};
}

// Starts at the first alpha byte and steps a pixel at a time. An empty picture counts as opaque.
bool Image::opaque() const {
  for (size_t i = 3; i < rgba.size(); i += 4)
    if (rgba[i] != 255) return false;
  return true;
}

#ifdef ZUVO_HAVE_PNG
Image LoadPng(const std::string &path) {
  std::string bytes, why;
  if (!plat::read_host_file(path, kPngFileLimit, bytes, why))
    throw std::runtime_error("cannot read the PNG file " + path + ": " + why);
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  // This reads the header only, which is enough to learn the size; `bytes` must stay alive until
  // the pixels are decoded below.
  if (!png_image_begin_read_from_memory(&png, bytes.data(), bytes.size()))
    throw std::runtime_error("cannot read the PNG file " + path + ": " + png.message);
  // Setting the format between the two reads makes libpng convert whatever the file holds to 8-bit
  // RGBA.
  png.format = PNG_FORMAT_RGBA;
  // Checked before the pixels are allocated, which limits them to 4096 x 4096 x 4 bytes, or 64
  // MiB.
  if (png.width < 1 || png.height < 1 || png.width > 4096 || png.height > 4096) {
    // A successful begin leaves libpng holding memory that finishing the read would release, so
    // leaving early has to free it.
    png_image_free(&png);
    throw std::runtime_error("the PNG file " + path + " is not 1 to 4096 pixels on a side");
  }
  Image img((int)png.width, (int)png.height);
  // A row stride of 0 means rows without gaps, the layout Image::at expects.
  if (!png_image_finish_read(&png, nullptr, img.rgba.data(), 0, nullptr))
    throw std::runtime_error("cannot decode the PNG file " + path + ": " + png.message);
  return img;
}

void SavePng(const std::string &path, const Image &image) {
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  png.width = (png_uint_32)image.width;
  png.height = (png_uint_32)image.height;
  png.format = PNG_FORMAT_RGBA;
  if (!png_image_write_to_file(&png, path.c_str(), 0, image.rgba.data(), 0, nullptr))
    throw std::runtime_error("cannot write the PNG file " + path + ": " + png.message);
}
#else
Image LoadPng(const std::string &path) {
  throw std::runtime_error("cannot read the PNG file " + path + ": built without libpng");
}
void SavePng(const std::string &path, const Image &) {
  throw std::runtime_error("cannot write the PNG file " + path + ": built without libpng");
}
#endif

// Sums octaves of interpolated lattice values and divides by the total weight to stay in 0..1;
// three octaves weigh 1 + 0.5 + 0.25 = 1.75. With no octaves the result is 0.
float FractalNoise(float x, float y, int cells, int octaves, uint32_t seed) {
  float sum = 0.0f, weight = 1.0f, total = 0.0f;
  int n = cells < 1 ? 1 : cells;
  for (int o = 0; o < octaves; o++, n *= 2, weight *= 0.5f) {
    float fx = x * (float)n, fy = y * (float)n;
    float flx = std::floor(fx), fly = std::floor(fy);
    // Wrapping the cell, together with the i % n below, joins the last lattice column to the
    // first: with n = 4, the right neighbour of cell 3 is column 0. This is what makes the noise
    // tile.
    int ix = Wrap((int)(int64_t)flx, n), iy = Wrap((int)(int64_t)fly, n);
    float tx = Smooth(fx - flx), ty = Smooth(fy - fly);
    // The octave number enters the seed so that each octave draws its own lattice values.
    auto v = [&](int i, int j) { return Unit(Hash3((uint32_t)(i % n), (uint32_t)(j % n), seed * 131u + (uint32_t)o)); };
    float a = v(ix, iy) + (v(ix + 1, iy) - v(ix, iy)) * tx;
    float b = v(ix, iy + 1) + (v(ix + 1, iy + 1) - v(ix, iy + 1)) * tx;
    sum += (a + (b - a) * ty) * weight;
    total += weight;
  }
  return total > 0.0f ? sum / total : 0.0f;
}

// Divides by the full width, not w - 1, so the column after the last would equal column 0 and
// copies join without a doubled column. w and h must not be 0.
float TileNoise(int x, int y, int w, int h, int cells, int octaves, uint32_t seed) {
  return FractalNoise((float)x / (float)w, (float)y / (float)h, cells, octaves, seed);
}

// t is not clamped, so values outside 0..1 extrapolate.
static Rgba Mix(const Rgba &a, const Rgba &b, float t) {
  Rgba c;
  for (size_t i = 0; i < 4; i++) c[i] = a[i] + (b[i] - a[i]) * t;
  return c;
}

Image NoiseImage(int w, int h, int cells, int octaves, uint32_t seed, const Rgba &a, const Rgba &b) {
  Image img(w, h);
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) img.set(x, y, Mix(a, b, TileNoise(x, y, w, h, cells, octaves, seed)));
  return img;
}

Image GradientImage(int w, int h, const Rgba &a, const Rgba &b) {
  Image img(w, h);
  for (int y = 0; y < h; y++) {
    // Dividing by h - 1 lets the bottom row reach b exactly; a single row would divide by zero and
    // takes a instead.
    Rgba c = Mix(a, b, h > 1 ? (float)y / (float)(h - 1) : 0.0f);
    for (int x = 0; x < w; x++) img.set(x, y, c);
  }
  return img;
}

// Swaps rows in place from both ends inward. With 5 rows, 0 and 4 then 1 and 3 trade places, and
// row 2 stays.
void FlipRows(Image &image) {
  const size_t row = (size_t)image.width * 4;
  for (int y = 0; y < image.height / 2; y++)
    std::swap_ranges(image.at(0, y), image.at(0, y) + row, image.at(0, image.height - 1 - y));
}

Image RadialImage(int w, int h, const Rgba &a, const Rgba &b, float edge) {
  Image img(w, h);
  const float cx = (float)w * 0.5f, cy = (float)h * 0.5f, r = std::min(cx, cy);
  const float inner = 1.0f - edge;
  const Rgba none{0, 0, 0, 0};
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) {
      // Distance of the pixel's centre from the picture's, 1 at the rim.
      const float dx = ((float)x + 0.5f - cx) / r, dy = ((float)y + 0.5f - cy) / r;
      const float d = std::sqrt(dx * dx + dy * dy);
      Rgba c = none;
      // With edge 0.25 the spot runs from a to b up to 0.75, and a distance of 0.875 gives half of
      // b. With edge 0, inner is 1, so the second branch cannot be reached and its division by
      // edge does not happen.
      if (d <= inner)
        c = Mix(a, b, inner > 0.0f ? d / inner : 1.0f);
      else if (d < 1.0f)
        c = Mix(none, b, (1.0f - d) / edge);
      img.set(x, y, c);
    }
  return img;
}

// Cellular distances: each cell of a toroidal grid holds one point that
// circles its home; the light gathers where the nearest two points are
// about equally near (the cell borders), which gives the net of bright
// lines that light under waves makes. Two such nets of different sizes,
// moving apart, are laid over each other.
namespace {
std::vector<float> CausticNet(int w, int h, int cells, uint32_t seed, float t) {
  int n = cells < 1 ? 1 : cells;
  std::vector<float> px((size_t)n * n), py((size_t)n * n);
  for (int j = 0; j < n; j++)
    for (int i = 0; i < n; i++) {
      uint32_t k = Hash3((uint32_t)i, (uint32_t)j, seed);
      // A home lies 0.2 to 0.8 into its cell and the circle's radius is 0.22, so a point leaves
      // its cell by at most about 0.02 and the neighbour search below can rely on its place.
      float hx = 0.2f + 0.6f * Unit(k), hy = 0.2f + 0.6f * Unit(Hash(k));
      float a = VK_2PI * (t + Unit(Hash(k + 1)));
      float r = 0.22f;
      // The number of turns must be whole, so that t = 1 brings each point back to where it was at
      // t = 0.
      int turns = 1 + (int)(Hash(k + 2) % 2);  // some points circle twice in one loop
      px[(size_t)j * n + i] = (float)i + hx + r * std::cos(a * (float)turns);
      py[(size_t)j * n + i] = (float)j + hy + r * std::sin(a * (float)turns);
    }
  std::vector<float> out((size_t)w * h);
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) {
      float fx = ((float)x + 0.5f) * (float)n / (float)w, fy = ((float)y + 0.5f) * (float)n / (float)h;
      int cx = (int)std::floor(fx), cy = (int)std::floor(fy);
      float d1 = 1e9f, d2 = 1e9f;
      // Looks two cells each way because the second nearest point can lie beyond the adjacent
      // cells. On small grids the same point is met several times, as different copies around the
      // torus.
      for (int dj = -2; dj <= 2; dj++)
        for (int di = -2; di <= 2; di++) {
          int i = cx + di, j = cy + dj;
          size_t at = (size_t)Wrap(j, n) * n + (size_t)Wrap(i, n);
          // The point's copy on the side of the torus next to this pixel.
          float qx = px[at] + (float)(i - Wrap(i, n)), qy = py[at] + (float)(j - Wrap(j, n));
          float d = (qx - fx) * (qx - fx) + (qy - fy) * (qy - fy);
          // Keeps d1 <= d2: a new nearest point pushes the old one into second place. Both are
          // squared distances, so the roots are taken once per pixel, after the search.
          if (d < d1) {
            d2 = d1;
            d1 = d;
          } else if (d < d2) {
            d2 = d;
          }
        }
      float edge = std::sqrt(d2) - std::sqrt(d1);  // 0 on a border
      // Light fades to 0 once the distances differ by about 0.22 of a cell, and the cube below
      // narrows the lines: a difference of 0.1 gives 0.55, then about 0.17.
      float v = 1.0f - edge * 4.5f;
      v = v < 0.0f ? 0.0f : v;
      out[(size_t)y * w + x] = v * v * v;
    }
  return out;
}
}  // namespace

std::vector<float> CausticField(int w, int h, int cells, uint32_t seed, int phase, int phases) {
  float t = phases > 0 ? (float)phase / (float)phases : 0.0f;
  // The second net is finer, 7 cells across for 4, has its own seed and runs backwards through
  // time. Both close their loop, so phase `phases` would equal phase 0.
  std::vector<float> a = CausticNet(w, h, cells, seed, t), b = CausticNet(w, h, cells * 2 - 1, seed + 77, -t);
  for (size_t i = 0; i < a.size(); i++) {
    // The weights add up to 1.25, so crossings of bright lines can pass 1 and are cut there.
    float v = a[i] * 0.8f + b[i] * 0.45f;
    a[i] = v > 1.0f ? 1.0f : v;
  }
  return a;
}

Image CausticImage(int w, int h, int cells, uint32_t seed, int phase, int phases, const Rgba &dark, const Rgba &bright) {
  std::vector<float> f = CausticField(w, h, cells, seed, phase, phases);
  Image img(w, h);
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) img.set(x, y, Mix(dark, bright, f[(size_t)y * w + x]));
  return img;
}

void AddCaustics(Image &image, int cells, uint32_t seed, int phase, int phases, float strength) {
  std::vector<float> f = CausticField(image.width, image.height, cells, seed, phase, phases);
  for (int y = 0; y < image.height; y++)
    for (int x = 0; x < image.width; x++) {
      Rgba c = image.get(x, y);
      // The factor runs from 1 - strength to 1 + strength, and a field of 0.5 leaves the pixel
      // unchanged; strength 0.3 gives 0.7 to 1.3. Alpha is left out of the scaling.
      float k = 1.0f - strength + 2.0f * strength * f[(size_t)y * image.width + x];
      for (size_t i = 0; i < 3; i++) c[i] *= k;
      image.set(x, y, c);
    }
}

namespace {

// Up to 256 colours standing for the picture's: the distinct colours when
// there are that few, else the means of boxes of colour space cut at their
// widest side's median until there are 256 (deterministic: ties keep the
// order in which the colours first appear).
std::vector<std::array<uint8_t, 4>> Palette(const Image &image) {
  using C = std::array<uint8_t, 4>;
  // Repeated colours are kept here, so the medians and means below are weighted by how many pixels
  // use each colour.
  std::vector<C> all;
  for (size_t i = 0; i < image.rgba.size(); i += 4) all.push_back({image.rgba[i], image.rgba[i + 1], image.rgba[i + 2], image.rgba[i + 3]});
  std::vector<C> distinct = all;
  std::sort(distinct.begin(), distinct.end());
  distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
  if (distinct.size() <= 256) return distinct;
  std::vector<std::vector<C>> boxes{all};
  while (boxes.size() < 256) {
    // The box with the widest side.
    size_t pick = 0;
    int widest = -1, axis = 0;
    for (size_t b = 0; b < boxes.size(); b++)
      for (int k = 0; k < 4; k++) {
        uint8_t lo = 255, hi = 0;
        for (const C &c : boxes[b]) {
          lo = std::min(lo, c[(size_t)k]);
          hi = std::max(hi, c[(size_t)k]);
        }
        // The strict comparison keeps the first box and channel on a tie, which the repeatable
        // result depends on.
        if (hi - lo > widest) {
          widest = hi - lo;
          pick = b;
          axis = k;
        }
      }
    if (widest <= 0) break;
    std::vector<C> &box = boxes[pick];
    std::stable_sort(box.begin(), box.end(), [axis](const C &a, const C &b) { return a[(size_t)axis] < b[(size_t)axis]; });
    // The picked box has a side wider than 0 and so at least two pixels, which leaves neither half
    // empty; 5 pixels split into 2 and 3. The cut goes by position, so equal colours can land in
    // both halves.
    size_t half = box.size() / 2;
    std::vector<C> upper(box.begin() + (long)half, box.end());
    box.resize(half);
    // `box` refers into `boxes`, and this call may move the elements, so it has to come after the
    // last use of the reference.
    boxes.push_back(std::move(upper));
  }
  std::vector<C> palette;
  for (const auto &box : boxes) {
    if (box.empty()) continue;
    uint64_t sum[4] = {0, 0, 0, 0};
    for (const C &c : box)
      for (size_t k = 0; k < 4; k++) sum[k] += c[k];
    C mean;
    // Adding half the count rounds the mean to nearest: a sum of 7 over 2 pixels gives 4.
    for (size_t k = 0; k < 4; k++) mean[k] = (uint8_t)((sum[k] + box.size() / 2) / box.size());
    palette.push_back(mean);
  }
  return palette;
}

}  // namespace

std::vector<uint8_t> SwizzleT8(const std::vector<uint8_t> &texels, int w, int h) {
  std::vector<uint32_t> words = pack_t8_as_ct32(texels.data(), w, h);
  std::vector<uint8_t> out(words.size() * 4);
  // Taking the bytes out by shifts, lowest first, gives the same order on any host.
  for (size_t i = 0; i < words.size(); i++)
    for (size_t k = 0; k < 4; k++) out[i * 4 + k] = (uint8_t)(words[i] >> (8 * k));
  return out;
}

std::vector<uint8_t> PackImage(const Image &image) {
  if (!PowerOfTwo(image.width) || !PowerOfTwo(image.height))
    throw std::invalid_argument("a texture is 8, 16, 32, 64, 128, 256 or 512 pixels on a side, not " +
                                std::to_string(image.width) + " x " + std::to_string(image.height));
  if (image.opaque()) {
    std::vector<uint8_t> texels(image.rgba);
    // Full opacity is 128 on the chip's scale, so each 255 is replaced in a copy and the caller's
    // picture keeps its own alpha.
    for (size_t i = 3; i < texels.size(); i += 4) texels[i] = 128;
    return PackedImage(image.width, image.height, VKPackedCT32, 1, {}, texels);
  }
  // Texels that are not all opaque: the graphics chip blends by texture
  // alpha only for 8-bit indexed texels with a 32-bit palette. The program
  // uploads such texels as 32-bit pixels of half the width and height; the
  // texels of a row of 16 share the bytes of 8 such pixels, so a narrower
  // picture would not fit the upload.
  if (image.width < 16)
    throw std::invalid_argument("a texture with transparent parts is at least 16 pixels wide, not " +
                                std::to_string(image.width));
  std::vector<std::array<uint8_t, 4>> colours = Palette(image);
  // Room for 256 entries of 4 bytes; slots beyond the colours found stay zero.
  std::vector<uint8_t> palette(1024, 0);
  // Colour 8 goes to slot 16 and colour 16 to slot 8, while 24 stays in place. Only the table is
  // rearranged; the texels below keep the plain index i.
  for (size_t i = 0; i < colours.size(); i++) {
    // The palette is stored as the chip's 16 x 16 colour table holds it:
    // bits 3 and 4 of the index exchanged.
    size_t at = (i & 0xE7) | ((i & 0x08) << 1) | ((i & 0x10) >> 1);
    const auto &c = colours[i];
    palette[at * 4] = c[0];
    palette[at * 4 + 1] = c[1];
    palette[at * 4 + 2] = c[2];
    // Rounds up when halving, so 255 becomes 128 and an alpha of 1 stays 1; only full transparency
    // gives 0.
    palette[at * 4 + 3] = (uint8_t)((c[3] + 1) / 2);
  }
  std::vector<uint8_t> indices((size_t)image.width * (size_t)image.height);
  // Picks the colour with the smallest squared distance over all four channels, the lower index
  // winning a tie. When the picture has at most 256 colours, each pixel finds its own at distance
  // 0. The largest distance, 4 x 255 x 255 = 260100, fits an int.
  for (size_t p = 0; p < indices.size(); p++) {
    const uint8_t *px = &image.rgba[p * 4];
    int best = 0, bestDist = INT32_MAX;
    for (size_t i = 0; i < colours.size(); i++) {
      int d = 0;
      for (size_t k = 0; k < 4; k++) d += (px[k] - colours[i][k]) * (px[k] - colours[i][k]);
      if (d < bestDist) {
        bestDist = d;
        best = (int)i;
      }
    }
    indices[p] = (uint8_t)best;
  }
  return PackedImage(image.width, image.height, VKPackedT8, 0, palette, SwizzleT8(indices, image.width, image.height));
}

}  // namespace tools
