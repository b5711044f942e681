// The generators behind vkbuild's resources: packed pictures as the
// graphics chip reads them, pictures that tile and animations that loop,
// fonts, baked light, meshes, and sounds that loop and read back.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <utility>

#include "platform/gs/gs.h"
#include "support/testutil.h"
#include "tools/lib/chain.h"
#include "tools/lib/fontgen.h"
#include "tools/lib/lightbake.h"
#include "tools/lib/meshgen.h"
#include "tools/lib/soundgen.h"
#include "tools/lib/texgen.h"
#include "tools/lib/turtle.h"

namespace {
namespace generators_test {

using namespace tools;

namespace {

uint32_t Le32(const std::vector<uint8_t> &b, size_t at) {
  return (uint32_t)b[at] | (uint32_t)b[at + 1] << 8 | (uint32_t)b[at + 2] << 16 | (uint32_t)b[at + 3] << 24;
}

}  // namespace

// A picture with transparent parts becomes 8-bit indices and a palette.
// Uploaded the way the program uploads it (indices as 32-bit pixels of a
// half-size picture, the palette as a 16 x 16 table) into the graphics
// chip's memory model, it reads back through 8-bit addressing and the
// chip's palette order as the picture it was.
TEST(Generators, TransparentPicturesReadBackThroughTheChipsAddressing) {
  for (auto [w, h] : {std::pair{128, 32}, {256, 64}, {512, 8}, {128, 128}, {16, 16}, {32, 128}, {64, 256}}) {
    Image img(w, h);
    for (int y = 0; y < h; y++)
      for (int x = 0; x < w; x++) img.set(x, y, {(float)(x % 7) / 6, (float)(y % 5) / 4, 0.5f, (x + y) % 3 ? 1.0f : 0.0f});
    std::vector<uint8_t> packed = PackImage(img);
    ASSERT_EQ(Le32(packed, 0), (uint32_t)w);
    ASSERT_EQ(packed[8], 19);  // 8-bit indexed
    ASSERT_EQ(packed.size(), 16u + 1024u + (size_t)w * h);
    const uint32_t tbp = 0, cbp = 4096, tbw = plat::gs_min_buffer_width(plat::PSMT8, w);
    const uint8_t *texels = packed.data() + 1040;
    for (int y = 0; y < h / 2; y++)
      for (int x = 0; x < w / 2; x++) {
        uint32_t v;
        std::memcpy(&v, texels + ((size_t)y * (w / 2) + x) * 4, 4);
        plat::gs_write_pixel(0, tbp, tbw / 2, x, y, v);
      }
    for (int i = 0; i < 256; i++) {
      uint32_t v;
      std::memcpy(&v, packed.data() + 16 + i * 4, 4);
      plat::gs_write_pixel(0, cbp, 1, i % 16, i / 16, v);
    }
    int wrong = 0;
    for (int y = 0; y < h; y++)
      for (int x = 0; x < w; x++) {
        uint32_t index = plat::gs_read_pixel(19, tbp, tbw, x, y);
        uint32_t p = (index & 0xE7) | ((index & 0x08) << 1) | ((index & 0x10) >> 1);
        uint32_t c = plat::gs_read_pixel(0, cbp, 1, (int)(p % 16), (int)(p / 16));
        const uint8_t *want = img.at(x, y);
        if ((c & 0xFF) != want[0] || (c >> 8 & 0xFF) != want[1] || (c >> 16 & 0xFF) != want[2] ||
            (c >> 24) != (uint32_t)(want[3] + 1) / 2)
          wrong++;
      }
    EXPECT_EQ(wrong, 0) << w << " x " << h;
  }
  // Opaque pictures stay 32-bit, marked opaque, alpha at the chip's full 128.
  Image solid = GradientImage(8, 8, {1, 0, 0, 1}, {0, 0, 1, 1});
  std::vector<uint8_t> packed = PackImage(solid);
  EXPECT_EQ(packed[8], 0);
  EXPECT_EQ(packed[10], 1);
  EXPECT_EQ(packed[16 + 3], 128);
  EXPECT_THROW(PackImage(Image(24, 8)), std::invalid_argument);
  // A round spot: its colour at the centre, the rim colour near the edge's
  // middle, transparent corners; it packs as an indexed picture.
  Image spot = RadialImage(16, 16, {0, 0, 1, 0.25f}, {1, 1, 1, 1});
  const uint8_t *centre = spot.at(8, 8), *rim = spot.at(8, 0), *corner = spot.at(0, 0);
  EXPECT_LT(centre[0], 40);
  EXPECT_GT(centre[2], 220);
  EXPECT_LT(centre[3], 100);
  EXPECT_GT(rim[0], 200);
  EXPECT_GT(rim[3], 220);
  EXPECT_EQ(corner[3], 0);
  EXPECT_EQ(corner[0], 0);
  EXPECT_EQ(PackImage(spot)[8], 19);
  // A soft edge: the rim colour half way out of the spot, fading to
  // nothing at its rim.
  Image soft = RadialImage(32, 32, {0, 0, 1, 0.25f}, {1, 1, 1, 1}, 0.5f);
  EXPECT_GT(soft.at(16, 8)[0], 230);
  EXPECT_GT(soft.at(16, 8)[3], 230);
  EXPECT_LT(soft.at(16, 0)[3], 20);
  EXPECT_LT(soft.at(16, 0)[0], 20);
  EXPECT_LT(soft.at(16, 16)[0], 40);
  EXPECT_THROW(PackImage(Image(8, 8)), std::invalid_argument);  // transparent and too narrow
}

// Pictures tile (the first column continues the last) and animations loop
// (frame N is frame 0); the same parameters give the same pixels.
TEST(Generators, NoiseTilesAndCausticsLoop) {
  Image a = NoiseImage(32, 32, 4, 3, 9, {0, 0, 0, 1}, {1, 1, 1, 1});
  Image b = NoiseImage(32, 32, 4, 3, 9, {0, 0, 0, 1}, {1, 1, 1, 1});
  EXPECT_EQ(a.rgba, b.rgba);
  float seam = 0, inside = 0;
  for (int y = 0; y < 32; y++) {
    seam += std::fabs(TileNoise(31, y, 32, 32, 4, 3, 9) - TileNoise(0, y, 32, 32, 4, 3, 9));
    inside += std::fabs(TileNoise(15, y, 32, 32, 4, 3, 9) - TileNoise(16, y, 32, 32, 4, 3, 9));
  }
  EXPECT_LT(seam, inside * 2 + 0.05f);
  std::vector<float> first = CausticField(32, 32, 3, 5, 0, 8), again = CausticField(32, 32, 3, 5, 8, 8),
                     next = CausticField(32, 32, 3, 5, 1, 8);
  float loop = 0, step = 0;
  for (size_t i = 0; i < first.size(); i++) {
    loop += std::fabs(first[i] - again[i]);
    step += std::fabs(first[i] - next[i]);
  }
  EXPECT_LT(loop, 0.01f);
  EXPECT_GT(step, 1.0f);
}

TEST(Generators, FontsHoldTheirGlyphsInTiles) {
  FontStyle style;
  style.tileWidth = 16;
  style.tileHeight = 16;
  Image img = FontImage(style);  // 59 tiles from the blank, eight a row
  EXPECT_EQ(img.width, 128);
  EXPECT_EQ(img.height, 128);
  auto inked = [&](int k) {
    int n = 0;
    for (int y = 0; y < 16; y++)
      for (int x = 0; x < 16; x++) n += img.at((k % 8) * 16 + x, (k / 8) * 16 + y)[3] > 0;
    return n;
  };
  EXPECT_EQ(inked(0), 0);          // the blank
  EXPECT_GT(inked('Z' - 32), 40);  // the last glyph
  EXPECT_LT(inked('.' - 32), inked('M' - 32));
  EXPECT_TRUE(FontHasGlyph('q'));
  EXPECT_FALSE(FontHasGlyph('~'));
  style.tileWidth = 64;
  style.tileHeight = 64;
  style.count = 100;
  EXPECT_THROW(FontImage(style), std::invalid_argument);
}

// Words on a plate: each glyph's dots as solid cells in the ink, a cell
// between glyphs and a cell of margin, centred; the rest the plate. With
// cells of 4 pixels (52 x 36 for two glyphs: 13 x 9 cells) every pixel is
// ink or plate.
TEST(Generators, WordsAreTheGlyphsOnAPlate) {
  const Rgba plate{0.9f, 0.7f, 0.2f, 1}, ink{0.1f, 0.1f, 0.1f, 1};
  Image img = WordsImage(52, 36, "Iz", plate, ink);
  ASSERT_EQ(img.width, 52);
  ASSERT_EQ(img.height, 36);
  const std::string upper = "IZ";
  int inked = 0;
  for (int y = 0; y < 36; y++)
    for (int x = 0; x < 52; x++) {
      const int cx = (x - 4) / 4, cy = (y - 4) / 4;
      const bool dot = x >= 4 && y >= 4 && cx < 11 && cy < 7 && cx % 6 < 5 &&
                       FontGlyphDot(upper[(size_t)(cx / 6)], cx % 6, cy);
      const Rgba want = dot ? ink : plate;
      for (size_t i = 0; i < 4; i++) ASSERT_NEAR(img.get(x, y)[i], want[i], 0.01f) << x << " " << y;
      inked += dot;
    }
  EXPECT_EQ(inked, (11 + 15) * 16);  // I: 11 dots, Z: 15
  // Flipped (for a face that shows its picture upside down): each row is
  // the row mirrored about the middle.
  Image flipped = img;
  FlipRows(flipped);
  for (int y = 0; y < 36; y++)
    for (int x = 0; x < 52; x++) ASSERT_EQ(flipped.get(x, y), img.get(x, 35 - y)) << x << " " << y;
  // Wider than the words need: the cells stay square, the words centred
  // across.
  Image wide = WordsImage(128, 36, "I", plate, ink);
  EXPECT_NEAR(wide.get(64, 18)[0], ink[0], 0.01f);   // the stem
  EXPECT_NEAR(wide.get(57, 18)[0], plate[0], 0.01f);  // beside it
  EXPECT_THROW(WordsImage(64, 16, "", plate, ink), std::invalid_argument);
  EXPECT_THROW(WordsImage(64, 16, "A~", plate, ink), std::invalid_argument);
  EXPECT_THROW(WordsImage(4, 16, "A", plate, ink), std::invalid_argument);
  EXPECT_THROW(WordsImage(64, 1024, "A", plate, ink), std::invalid_argument);
}

// A letter mesh is the glyph's dots as vertices, `dot` apart in the x-z
// plane (the glyph's top row at the largest z), in reading order; lower
// case draws as upper; a blank or a character without a glyph has none.
TEST(Generators, LetterMeshesAreTheGlyphsDots) {
  GenMesh t = LetterMesh('T', 10);
  // T: the top row's five dots, then the stem's six (column 2).
  ASSERT_EQ(t.pos.size(), 11u);
  for (int col = 0; col < 5; col++) {
    EXPECT_FLOAT_EQ(t.pos[col][0], 10.0f * (float)col);
    EXPECT_FLOAT_EQ(t.pos[col][1], 0.0f);
    EXPECT_FLOAT_EQ(t.pos[col][2], 60.0f);
  }
  for (int row = 1; row < 7; row++) {
    EXPECT_FLOAT_EQ(t.pos[4 + row][0], 20.0f);
    EXPECT_FLOAT_EQ(t.pos[4 + row][2], 10.0f * (float)(6 - row));
  }
  EXPECT_EQ(t.norm.size(), t.pos.size());
  EXPECT_EQ(t.tri.size(), 9u);  // a fan over the dots
  EXPECT_EQ(LetterMesh('t', 10).pos, t.pos);
  EXPECT_EQ(LetterMesh('.', 4).pos.size(), 4u);
  EXPECT_TRUE(LetterMesh(' ', 10).pos.empty());
  EXPECT_TRUE(LetterMesh('~', 10).pos.empty());
  EXPECT_TRUE(FontGlyphDot('L', 0, 6));
  EXPECT_FALSE(FontGlyphDot('L', 1, 5));
  EXPECT_FALSE(FontGlyphDot('L', 5, 6));
  EXPECT_FALSE(FontGlyphDot('L', 0, 7));
}

TEST(Generators, LightsAddUpToTheTexturesOwnColour) {
  BakeLight sun;
  sun.type = kBakeDirectional;
  sun.world.z = {0, -1, 0};  // shining down
  sun.red = sun.green = sun.blue = 200;
  BakeLight lamp;
  lamp.type = kBakePoint;
  lamp.world.t = {0, 10, 0};
  lamp.startRange = 5;
  lamp.endRange = 20;
  lamp.group = 2;
  std::vector<V3> pos = {{0, 0, 0}, {0, 0, 0}, {0, 7.5f, 0}, {0, -20, 0}};
  std::vector<V3> norm = {{0, 1, 0}, {0, -1, 0}, {0, 1, 0}, {0, 1, 0}};
  std::vector<V3> sunOnly = BakeVertexLight(pos, norm, {sun, lamp}, 1);
  EXPECT_NEAR(sunOnly[0][0], 200 * 0.502f, 1e-3f);
  EXPECT_EQ(sunOnly[1][0], 0.0f);
  std::vector<V3> lampOnly = BakeVertexLight(pos, norm, {sun, lamp}, 2);
  const float full = 128 * 0.502f;
  EXPECT_NEAR(lampOnly[2][0], full, 1e-3f);              // inside the start range, facing the lamp
  EXPECT_NEAR(lampOnly[0][0], full * 10 / 15, 1e-3f);    // a third into the fall-off
  EXPECT_EQ(lampOnly[3][0], 0.0f);                        // beyond the end range
  std::vector<V3> both = BakeVertexLight(pos, norm, {sun, lamp}, 3);
  EXPECT_EQ(both[0][0], 128.0f);  // the sum stops at the texture's own colour
}

TEST(Generators, MeshesAreWhole) {
  struct Case {
    const char *name;
    GenMesh mesh;
  } cases[] = {{"box", BoxMesh(1, 2, 3)},
               {"sphere", SphereMesh(1, 8, 6)},
               {"dome", DomeMesh(1, 8, 3, 0.1f)},
               {"capsule", CapsuleMesh(0.5f, 2, 8, 4)},
               {"rock", RockMesh(2, 5, 3)},
               {"arch", ArchMesh(10, 6, 2, 4, 3)},
               {"cave", CaveMesh(5, 4, 3, 40)},
               {"kelp", KelpMesh(5, 1, 3, 6, 2)},
               {"fish", FishMesh(1)},
               {"jellyfish", JellyfishMesh(1, 6)},
               {"ray", RayMesh(2)},
               {"turtle", TurtleMesh()},
               {"terrain", TerrainMesh(10, 10, 4, 4, 2, [](float x, float z) { return x * 0.1f + z; })}};
  for (const Case &c : cases) {
    const GenMesh &m = c.mesh;
    EXPECT_FALSE(m.tri.empty()) << c.name;
    EXPECT_EQ(m.uv.size(), m.pos.size()) << c.name;
    EXPECT_EQ(m.norm.size(), m.pos.size()) << c.name;
    for (const auto &t : m.tri)
      for (int32_t v : t) ASSERT_TRUE(v >= 0 && (size_t)v < m.pos.size()) << c.name;
    for (const V3 &n : m.norm) EXPECT_NEAR(Length(n), 1.0f, 1e-4f) << c.name;
  }
  // The kelp's sway leaves the roots and loops.
  GenMesh kelp = KelpMesh(5, 1, 2, 4, 2);
  std::vector<V3> a = KelpSway(kelp, 5, 1, 0, 6), b = KelpSway(kelp, 5, 1, 6, 6), c = KelpSway(kelp, 5, 1, 3, 6);
  for (size_t i = 0; i < a.size(); i++) {
    EXPECT_NEAR(a[i][0], b[i][0], 1e-4f);
    if (kelp.pos[i][1] == 0) {
      EXPECT_EQ(a[i][0], kelp.pos[i][0]);
    }
  }
  EXPECT_GT(std::fabs(a.back()[0] - c.back()[0]), 0.1f);
}

// A bone chain's round body is one closed skin: every edge of it is shared
// by exactly two triangles (a seam of the texture's wrap counts as one
// edge: the same two places) and every triangle reaches every other
// through shared corners (the box body falls apart at every bone), its faces
// look outwards from the chain's axis, and each vertex is carried by the
// bone it lies on (the snout's by the last bone), so that the skin
// stretches over a joint where two bones meet instead of parting there.
// It is thickest towards the head and thin at the tail.
TEST(Generators, TheRoundChainIsOneSkinOverItsBones) {
  auto pieces = [](const GenMesh &m) {
    std::vector<int> parent(m.pos.size());
    for (size_t i = 0; i < parent.size(); i++) parent[i] = (int)i;
    auto find = [&](int v) {
      while (parent[(size_t)v] != v) v = parent[(size_t)v] = parent[(size_t)parent[(size_t)v]];
      return v;
    };
    for (const auto &t : m.tri)
      for (int k = 1; k < 3; k++) parent[(size_t)find(t[(size_t)k])] = find(t[0]);
    std::set<int> roots;
    for (const auto &t : m.tri) roots.insert(find(t[0]));
    return roots.size();
  };
  EXPECT_GE(pieces(ChainMesh(9, 1)), 9u);
  const int bones = 9;
  const float step = 1, radius = 0.3f;
  GenMesh m = RoundChainMesh(bones, step, radius);
  // The vertices by place (the seam's pairs are one place).
  std::map<std::array<int, 3>, int> places;
  std::vector<int> place(m.pos.size());
  for (size_t v = 0; v < m.pos.size(); v++) {
    std::array<int, 3> key;
    for (size_t k = 0; k < 3; k++) key[k] = (int)std::lround(m.pos[v][k] * 1000);
    place[v] = places.emplace(key, (int)places.size()).first->second;
  }
  GenMesh welded = m;
  for (auto &t : welded.tri)
    for (auto &v : t) v = place[(size_t)v];
  EXPECT_EQ(pieces(welded), 1u);
  std::map<std::pair<int, int>, int> edges;
  for (const auto &t : welded.tri)
    for (int k = 0; k < 3; k++) {
      int a = t[(size_t)k], b = t[(size_t)(k + 1) % 3];
      edges[{std::min(a, b), std::max(a, b)}]++;
    }
  for (const auto &[e, n] : edges) EXPECT_EQ(n, 2) << e.first << " " << e.second;
  ASSERT_EQ(m.bone.size(), m.pos.size());
  float thickest = 0, tail = 1e9f;
  for (size_t v = 0; v < m.pos.size(); v++) {
    const V3 &p = m.pos[v];
    const int lies = std::clamp((int)std::floor(p[2] / step), 0, bones - 1);
    EXPECT_EQ(m.bone[v], lies) << v << " at " << p[2];
    const float r = std::sqrt(p[0] * p[0] + p[1] * p[1]);
    if (r > 1e-4f) {
      EXPECT_GT((p[0] * m.norm[v][0] + p[1] * m.norm[v][1]) / r, 0.0f) << v;
    }
    if (p[2] > step * (bones - 1)) thickest = std::max(thickest, r);
    if (std::fabs(p[2]) < 1e-4f) tail = std::min(tail, r > 1e-4f ? r : tail);
  }
  EXPECT_GT(thickest, radius);
  EXPECT_LT(tail, radius / 2);
  std::array<float, 6> b = m.Bounds();
  EXPECT_GT(b[5], step * bones);  // the snout beyond the last bone
}

// A chain that ends in a hand: bones 7 apart up to bone 4, then 1.5 apart
// (bone 11 at 38.5, 10.5 beyond bone 4), in the skeleton's links (each
// bone's place from its parent) and in the body, whose box of each bone
// runs 0.9 of the way to the next bone (the last as long as its own link)
// and keeps the chain's thickness. A chain without a hand lies as before,
// step times the bone's number out.
TEST(Generators, AChainMayEndInAHand) {
  const ChainHand hand{5, 1.5f};
  const float zs[14] = {0, 7, 14, 21, 28, 29.5f, 31, 32.5f, 34, 35.5f, 37, 38.5f, 40, 41.5f};
  for (int i = 0; i < 14; i++) {
    EXPECT_FLOAT_EQ(ChainBoneZ(i, 7, hand), zs[i]) << i;
    EXPECT_EQ(ChainBoneZ(i, 0.7f, {}), 0.7f * (float)i) << i;
  }
  GenMesh body = ChainMesh(14, 7, hand);
  SkeletonBody skel = ChainSkeletonBody(body, 14, 7, 2, false, hand);
  const BoneBody *b = skel.root.get();
  float z = 0;
  for (int i = 0; i < 14; i++, b = b->child.get()) {
    ASSERT_NE(b, nullptr) << i;
    ASSERT_TRUE(b->pos.has_value());
    z += (*b->pos)[2];
    EXPECT_FLOAT_EQ(z, zs[i]) << i;
    // The bone's vertices, in its own frame: its box.
    const float length = i < 4 ? 7 : 1.5f;
    ASSERT_FALSE(b->verts.empty()) << i;
    float lo = 1e9f, hi = -1e9f, wide = 0;
    for (const Vec3 &v : b->verts) lo = std::min(lo, v[2]), hi = std::max(hi, v[2]), wide = std::max(wide, v[0]);
    EXPECT_NEAR(lo, 0, 1e-4f) << i;
    EXPECT_NEAR(hi, 0.9f * length, 1e-4f) << i;
    EXPECT_NEAR(wide, 7.0f / 6, 1e-4f) << i;
  }
  EXPECT_EQ(b, nullptr);
}

// The arch stands in the x-y plane over an open middle: its feet in the
// ground at about x = -span/2 and +span/2, its top about `height` up, and
// nothing of it near the middle's point half way up. The cave is a shell
// over the ground with its mouth open towards -Z: no face looks out of the
// mouth's angle, and there is shell behind the middle (+Z) and above it.
TEST(Generators, TheArchSpansAnOpeningAndTheCaveHasAMouth) {
  GenMesh arch = ArchMesh(10, 6, 2, 4, 3);
  std::array<float, 6> b = arch.Bounds();
  EXPECT_LT(b[1], 0.0f);              // the feet stand in the ground
  EXPECT_NEAR(b[4], 6.0f, 1.6f);      // the top
  EXPECT_NEAR(b[0], -5.0f, 1.8f);
  EXPECT_NEAR(b[3], 5.0f, 1.8f);
  EXPECT_LT(std::fabs(b[2]), 1.6f);   // a thin band across z
  for (const V3 &p : arch.pos) EXPECT_GT(Length(p - V3{0, 3, 0}), 1.5f) << p[0] << " " << p[1];

  const float mouth = 40;
  GenMesh cave = CaveMesh(5, 4, 3, mouth);
  std::array<float, 6> c = cave.Bounds();
  EXPECT_NEAR(c[1], -0.5f, 1e-4f);    // its rim in the ground
  EXPECT_GT(c[4], 3.5f);
  EXPECT_GT(c[5], 3.5f);              // shell behind
  const float cosMouth = std::cos(mouth * 3.14159265f / 180.0f);
  for (const auto &t : cave.tri) {
    V3 m = (cave.pos[t[0]] + cave.pos[t[1]] + cave.pos[t[2]]) * (1.0f / 3.0f);
    if (m[1] <= 0) continue;
    EXPECT_LT(-m[2] / Length(m), cosMouth + 0.15f) << "a face in the mouth";
  }
  // The mouth is open: no face has a corner near the point 4.5 units out
  // towards -Z at a third of the height.
  bool open = true;
  for (const auto &t : cave.tri)
    for (int32_t v : t) open = open && Length(cave.pos[v] - V3{0, 1.5f, -4.5f}) > 1.0f;
  EXPECT_TRUE(open);
}

// The fish faces +X with its back up: its body's normals point away from
// the body's axis, the nose is its frontmost point, and the swim waves the
// tail side to side while the nose keeps still.
TEST(Generators, TheFishFacesAlongXAndWavesItsTail) {
  GenMesh fish = FishMesh(2);
  auto b = fish.Bounds();
  EXPECT_NEAR(b[3], 0.6f, 1e-4f);   // the nose: 0.8 of the length ahead of the tail root at -1
  EXPECT_LT(b[0], -1.0f);           // the tail fin behind the body
  EXPECT_GT(b[4], -b[1] * 0.9f);    // the back fin makes it taller above than below
  EXPECT_LT(b[5] - b[2], 0.4f);     // narrow from side to side
  size_t body = 11 * 11;            // the body's rings come first
  for (size_t i = 0; i < body; i++) {
    const V3 &p = fish.pos[i], &n = fish.norm[i];
    if (p[1] * p[1] + p[2] * p[2] < 1e-6f) continue;  // the nose point
    EXPECT_GT(n[1] * p[1] + n[2] * p[2], 0.0f) << "vertex " << i << " of the body faces inward";
  }
  std::vector<V3> a = FishSwim(fish, 0.2f, 0, 8), c = FishSwim(fish, 0.2f, 4, 8);
  float tailA = 0, tailC = 0, noseMoved = 0;
  for (size_t i = 0; i < fish.pos.size(); i++) {
    if (fish.pos[i][0] == b[0]) {
      tailA = a[i][2];
      tailC = c[i][2];
    }
    if (fish.pos[i][0] == b[3]) noseMoved = std::max(noseMoved, std::fabs(a[i][2] - fish.pos[i][2]));
    EXPECT_EQ(a[i][0], fish.pos[i][0]);
    EXPECT_EQ(a[i][1], fish.pos[i][1]);
  }
  EXPECT_EQ(noseMoved, 0.0f);
  EXPECT_NEAR(tailA, -tailC, 1e-5f);  // half a period later on the other side
  EXPECT_GT(std::fabs(tailA), 0.05f);
}

// The ray's wings beat up and down at the tips while the middle line of
// its body stays level; the nose points along +X.
TEST(Generators, TheRayBeatsItsWings) {
  GenMesh ray = RayMesh(2);
  auto b = ray.Bounds();
  EXPECT_NEAR(b[2], -1.0f, 1e-5f);
  EXPECT_NEAR(b[5], 1.0f, 1e-5f);
  EXPECT_GT(b[3], 0.8f);
  EXPECT_LT(b[0], -1.5f);  // the tail
  std::vector<V3> up = RayFlap(ray, 2, 0.3f, 6, 24), down = RayFlap(ray, 2, 0.3f, 18, 24);
  for (size_t i = 0; i < ray.pos.size(); i++) {
    if (ray.pos[i][2] == 0) {
      EXPECT_EQ(up[i][1], ray.pos[i][1]) << "vertex " << i;
    }
    if (std::fabs(ray.pos[i][2]) == 1) {
      EXPECT_GT(std::fabs(up[i][1] - down[i][1]), 0.3f) << "vertex " << i;
    }
  }
}

// The jellyfish's bell sits on its rim at height 0 with the tentacles below;
// pulsing narrows the bell and the loop of frames closes.
TEST(Generators, TheJellyfishPulses) {
  GenMesh jelly = JellyfishMesh(1, 6);
  auto b = jelly.Bounds();
  EXPECT_NEAR(b[3], 1.0f, 0.02f);
  EXPECT_LT(b[1], -1.5f);
  EXPECT_GT(b[4], 0.5f);
  auto width = [](const std::vector<V3> &pos) {
    float w = 0;
    for (const V3 &p : pos)
      if (p[1] >= 0) w = std::max(w, p[0]);
    return w;
  };
  std::vector<V3> rest = JellyfishPulse(jelly, 1, 0.2f, 12, 16), squeezed = JellyfishPulse(jelly, 1, 0.2f, 4, 16);
  EXPECT_NEAR(width(rest), width(jelly.pos), 1e-5f);
  EXPECT_NEAR(width(squeezed), 0.8f * width(jelly.pos), 1e-5f);
  std::vector<V3> first = JellyfishPulse(jelly, 1, 0.2f, 0, 16), again = JellyfishPulse(jelly, 1, 0.2f, 16, 16);
  for (size_t i = 0; i < first.size(); i++)
    for (int k = 0; k < 3; k++) EXPECT_NEAR(first[i][k], again[i][k], 1e-4f);
}

TEST(Generators, SoundsLoopAndReadBack) {
  for (const char *kind : {"surf", "bubbles", "chirp", "burst", "ping", "music"}) {
    Pcm p = Synthesize(kind, 0.6f, 3, 22050);
    Pcm q = Synthesize(kind, 0.6f, 3, 22050);
    ASSERT_FALSE(p.channels.empty()) << kind;
    EXPECT_EQ(p.channels, q.channels) << kind;
    EXPECT_EQ(p.frames(), (size_t)(0.6f * 22050)) << kind;
    int64_t energy = 0;
    for (int16_t s : p.channels[0]) energy += std::abs(s);
    EXPECT_GT(energy / (int64_t)p.frames(), 200) << kind;
    if (SynthLoops(kind)) {
      // Round the loop: the step from the last sample to the first is a step
      // like the others.
      const std::vector<int16_t> &s = p.channels[0];
      int largest = 0;
      for (size_t i = 1; i < s.size(); i++) largest = std::max(largest, std::abs(s[i] - s[i - 1]));
      EXPECT_LE(std::abs(s.front() - s.back()), largest) << kind;
    }
  }
  // The one-shot sounds die away: their last tenth is far quieter than
  // their first.
  for (const char *kind : {"burst", "ping"}) {
    Pcm p = Synthesize(kind, 0, 3, 22050);
    const std::vector<int16_t> &s = p.channels[0];
    ASSERT_GT(s.size(), 1000u) << kind;
    EXPECT_FALSE(SynthLoops(kind)) << kind;
    int64_t head = 0, tail = 0;
    for (size_t i = 0; i < s.size() / 10; i++) {
      head += std::abs(s[i]);
      tail += std::abs(s[s.size() - 1 - i]);
    }
    EXPECT_GT(head, 20 * tail) << kind;
  }
  EXPECT_EQ(Synthesize("music", 0.5f, 1, 24000).channels.size(), 2u);
  EXPECT_THROW(Synthesize("thunder", 1, 1, 22050), std::invalid_argument);
  std::string dir = testutil::scratch_dir("wav");
  Pcm chirp = Synthesize("chirp", 0.3f, 5, 16000);
  SaveWav(dir + "/c.wav", chirp);
  Pcm back = LoadWav(dir + "/c.wav");
  EXPECT_EQ(back.rate, 16000u);
  EXPECT_EQ(back.channels, chirp.channels);
  testutil::write_text(dir + "/bad.wav", "RIFF....WAVEfmt ");
  EXPECT_THROW(LoadWav(dir + "/bad.wav"), std::runtime_error);
}

// The turtle: six bones carry every vertex once, the stroke's last key is
// its first (the loop closes), and drawn in at key 57 the head's tip sits
// lower and further back than when it swims out at key 31.
TEST(Generators, TheTurtleSwimsAndDrawsIn) {
  GenMesh body = TurtleMesh();
  SkeletonBody skel = TurtleSkeletonBody(body);
  EXPECT_EQ(skel.trans.size(), (size_t)kTurtleKeys);
  std::vector<int> carried(body.pos.size(), 0);
  int bones = 0;
  std::vector<const BoneBody *> todo{skel.root.get()};
  while (!todo.empty()) {
    const BoneBody *b = todo.back();
    todo.pop_back();
    if (!b) continue;
    bones++;
    EXPECT_EQ(b->rots.size(), (size_t)kTurtleKeys);
    for (int32_t v : b->vids) carried[(size_t)v]++;
    todo.push_back(b->child.get());
    todo.push_back(b->brother.get());
  }
  EXPECT_EQ(bones, kTurtleBones);
  for (size_t v = 0; v < carried.size(); v++) EXPECT_EQ(carried[v], 1) << "vertex " << v;
  std::vector<Quat> first = TurtlePose(0), last = TurtlePose(31);
  for (int b = 0; b < kTurtleBones; b++) {
    EXPECT_NEAR(first[(size_t)b].x, last[(size_t)b].x, 1e-5f);
    EXPECT_NEAR(first[(size_t)b].y, last[(size_t)b].y, 1e-5f);
    EXPECT_NEAR(first[(size_t)b].z, last[(size_t)b].z, 1e-5f);
  }
  size_t tip = 0;
  for (size_t v = 0; v < body.pos.size(); v++)
    if (body.bone[v] == 1 && body.pos[v][2] > body.pos[tip][2]) tip = v;
  auto posed = [&](int key) {
    Mat34 m = QuatMatrix(TurtlePose(key)[1], TurtleBoneRest(1));
    return Apply(m, body.pos[tip] - TurtleBoneRest(1));
  };
  V3 out = posed(31), in = posed(57);
  EXPECT_LT(in[1], out[1] - 0.1f);
  EXPECT_LT(in[2], out[2]);
}

}  // namespace generators_test
}  // namespace
