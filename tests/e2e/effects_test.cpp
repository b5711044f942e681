// The visual effects through the program, checked on its pictures: glows,
// ray flares, lightning, the screen fade, the lens reflection, mesh
// modifiers, screen refraction and subdivision on fixture discs, and levels
// with bad counts that must still run to their end.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

#include "e2e/effectdisc.h"

namespace {
namespace effects_test {

using namespace e2e;
using fx::Act;
using fx::Brick;
using fx::ModelBrick;
using fx::Rgb;

namespace {

constexpr int kCX = 320, kCY = 256;  // the screen centre
const Rgb kBlack{0, 0, 0};
const Rgb kGrey{96, 96, 96};  // the wall's texels (100) as the frame buffer keeps them
// The picture drawn in an executed frame is the shot of the next frame
// (handed over at the flip during the next frame's wait).
constexpr int kLag = 1;

// A grey wall (texels 100) filling the view at depth z.
void GreyWall(fx::Records &r, float z = 20) {
  r.Texture("grey", 8, 8, [](int, int) { return Rgb{100, 100, 100}; })
      .Material("grey", "grey")
      .Mesh("wall", fx::Quad(-3 * z, -3 * z, 3 * z, 3 * z, z, "grey"));
}

// The colour of a picture's pixel added to another.
Rgb Plus(Rgb a, Rgb b) { return {std::min(255, a.r + b.r), std::min(255, a.g + b.g), std::min(255, a.b + b.b)}; }

int Lit(const Png &p) {
  int n = 0;
  for (uint32_t c : p.rgba) n += (c & 0xFFFFFF) != 0;
  return n;
}

// The watch lines of a run by frame: position x and the drawn triangles.
struct Watch {
  std::map<int, float> x;
  std::map<int, int> tris;
  std::map<int, std::string> rnd;
  std::vector<int> frames;
};
Watch WatchOf(const ZuvoRun &r, int id) {
  Watch w;
  char exec[32], drawn[32];
  std::snprintf(exec, sizeof exec, "watch %d frame ", id);
  std::snprintf(drawn, sizeof drawn, "watch %d drawn ", id);
  for (const std::string &l : r.game) {
    int f = 0, t = 0;
    float x = 0, y = 0, z = 0;
    int hidden = 0;
    char rnd[16] = {};
    if (l.rfind(exec, 0) == 0 &&
        std::sscanf(l.c_str() + std::strlen(exec), "%d pos %f %f %f hidden %d rnd %15s", &f, &x, &y, &z, &hidden,
                    rnd) == 6) {
      w.x[f] = x;
      w.rnd[f] = rnd;
      w.frames.push_back(f);
    } else if (l.rfind(drawn, 0) == 0 && std::sscanf(l.c_str() + std::strlen(drawn), "%d tris %d", &f, &t) == 2) {
      w.tris[f] = t;
    }
  }
  return w;
}

}  // namespace

// --- glows ------------------------------------------------------------------------------------

// An additive glow of eight points adds its centre colour to the wall at
// its centre and leaves the wall as it is outside the star.
TEST(EffectPictures, AGlowBrightensTheWallByItsCentreColour) {
  fx::Records r;
  GreyWall(r);
  std::string world = fx::World(ModelBrick(3, "wall") +
                                Brick(4, 0, 0, 10,
                                      Act("QVGlowAct", 5,
                                          "      prop QVGlowAct.m_innerG real 0.5\n"
                                          "      prop QVGlowAct.m_innerB real 0.25\n")));
  auto shots = fx::Shots(fx::Disc("glow", fx::Level(world, r)), {3}, 4);
  const Png &p = shots[3];
  ASSERT_EQ(p.width, 640);
  EXPECT_TRUE(fx::Near(p, kCX, kCY, Plus(kGrey, {128, 64, 32})));
  // The point at angle 0 reaches 1 unit out; beyond it, and between the
  // points, the wall.
  auto tip = fx::ScreenOf(1, 0, 10);
  auto beyond = fx::ScreenOf(1.15f, 0, 10);
  auto between = fx::ScreenOf(0.6f * 0.9238795f, 0.6f * 0.3826834f, 10);
  EXPECT_GT(fx::At(p, (kCX + tip[0]) / 2, kCY).g, 100);
  EXPECT_TRUE(fx::Near(p, beyond[0], beyond[1], kGrey));
  EXPECT_TRUE(fx::Near(p, between[0], between[1], kGrey));
  EXPECT_TRUE(fx::Near(p, 40, 40, kGrey));
}

// Without m_glowbehind the glow is missing in exactly the frames in which
// a sensor box of group 1, crossing on a straight path, stands between it
// and the camera.
TEST(EffectPictures, AGlowBehindASensorBoxIsHidden) {
  fx::Records r;
  GreyWall(r);
  r.Material("plain", "").Mesh("box", fx::Box(1, "plain"));
  // The box starts at x -6 in front of the glow and crosses at 0.3 a frame.
  std::string box = Brick(7, -6, 0, 8,
                          Act("VKThrow", 8, "      prop VKThrow.m_vx real 0.3\n") + Act("VKTestWatch", 9) +
                              "    prim VKPrimFaces\n"
                              "      prop VKPrimFaces.mesh resource GMDL \"box\" \"\"\n"
                              "      prop VKPrim.m_SensorGroup int 1\n"
                              "    end\n",
                          0x3A);
  // The throw act moves the box to the end of the world's bricks: in each
  // frame the glow looks before the box moves, at its place of the frame
  // before.
  std::string world = fx::World(ModelBrick(3, "wall") +
                                Brick(4, 0, 0, 15, Act("QVGlowAct", 5, "      prop QVGlowAct.m_glowbehind int 0\n")) +
                                box);
  std::vector<int> frames;
  for (int f = 5; f <= 40; f++) frames.push_back(f);
  ZuvoRun run;
  auto shots = fx::Shots(fx::Disc("glowbehind", fx::Level(world, r)), frames, 41, &run);
  Watch w = WatchOf(run, 9);
  int hidden = 0, shown = 0;
  for (int f : frames) {
    int drawn = f - kLag;
    ASSERT_TRUE(w.x.count(drawn - 1)) << drawn;
    float x = std::fabs(w.x[drawn - 1]);
    if (x > 0.95f && x < 1.05f) continue;  // grazing the line
    SCOPED_TRACE(drawn);
    if (x < 1.0f) {
      EXPECT_TRUE(fx::Near(shots[f], kCX, kCY, kGrey));
      hidden++;
    } else {
      EXPECT_TRUE(fx::Near(shots[f], kCX, kCY, Plus(kGrey, {128, 128, 128})));
      shown++;
    }
  }
  EXPECT_GE(hidden, 5);
  EXPECT_GE(shown, 20);
}

// A glow exactly m_maxdist (250) away is drawn, one 250.01 away is not.
TEST(EffectPictures, AGlowIsShownUpToItsDistance) {
  fx::Records r;
  r.Material("plain", "");
  std::string glow = "      prop QVGlowAct.m_outerrad real 20\n";
  std::string world = fx::World(Brick(4, 70, 0, 240, Act("QVGlowAct", 5, glow)) +
                                Brick(6, -70.0028f, 0, 240.0096f, Act("QVGlowAct", 7, glow)));
  auto shots = fx::Shots(fx::Disc("glowdist", fx::Level(world, r)), {3}, 4);
  auto at = fx::ScreenOf(70, 0, 240), beyond = fx::ScreenOf(-70.0028f, 0, 240.0096f);
  EXPECT_TRUE(fx::Near(shots[3], at[0], at[1], {128, 128, 128}, 2));
  EXPECT_TRUE(fx::Near(shots[3], beyond[0], beyond[1], kBlack));
}

// --- ray flares --------------------------------------------------------------------------------

namespace {
// A steady flare 10 in front of the camera on a black screen, rays of
// length 1.
std::string FlareBrick(const std::string &more) {
  return "  child QVFlare 4\n"
         "    flags 0x32\n"
         "    prop VKBrick.mtx matrix 1 0 0 0 1 0 0 0 1 0 0 10\n"
         "    prop QVFlare.m_rayrad real 1\n" +
         more + "  end\n";
}
}  // namespace

// Without phase and rotation steps the flare looks the same in every
// frame; without spreads and pulse its four rays point right, up, left and
// down; and it takes nothing from the engine's generator.
TEST(EffectPictures, AFlareKeepsItsPatternAndItsRaysEven) {
  fx::Records r;
  r.Material("plain", "");
  std::string watch = Brick(6, 0, 0, 0, Act("VKTestWatch", 7));
  ZuvoRun run, without;
  std::string level = fx::World(FlareBrick("") + watch);
  auto shots = fx::Shots(fx::Disc("flare", fx::Level(level, r)), {10, 40}, 41, &run);
  EXPECT_GT(Lit(shots[10]), 500);
  EXPECT_EQ(shots[10].rgba, shots[40].rgba);
  fx::Shots(fx::Disc("noflare", fx::Level(fx::World(watch), r)), {10}, 41, &without);
  Watch a = WatchOf(run, 7), b = WatchOf(without, 7);
  EXPECT_EQ(a.rnd, b.rnd);
  EXPECT_EQ(a.rnd.size(), 41u);

  std::string even = FlareBrick(
      "    prop QVFlare.m_polynum int 4\n"
      "    prop QVFlare.m_rayradamp real 0\n"
      "    prop QVFlare.m_rayphaseangaddrnd real 0\n"
      "    prop QVFlare.m_raystrengthrnd real 0\n"
      "    prop QVFlare.m_rayspacernd real 0\n");
  auto four = fx::Shots(fx::Disc("flare4", fx::Level(fx::World(even), r)), {5}, 6);
  const Png &p = four[5];
  for (int k = 0; k < 8; k++) {
    float a = (float)k * 0.7853982f;
    auto at = fx::ScreenOf(0.5f * std::cos(a), 0.5f * std::sin(a), 10);
    SCOPED_TRACE(k);
    if (k % 2 == 0)
      EXPECT_GT(fx::At(p, at[0], at[1]).r, 40);
    else
      EXPECT_TRUE(fx::Near(p, at[0], at[1], kBlack));
  }
}

// --- lightning ---------------------------------------------------------------------------------

// A ribbon from a brick to a target 6 to its right bends forward between
// them (both z axes along +z) and fades along the way.
TEST(EffectPictures, ALightningBoltRunsToItsTarget) {
  fx::Records r;
  r.Texture("white", 8, 8, [](int, int) { return Rgb{255, 255, 255}; }).Material("white", "white");
  std::string world = fx::World(
      "  child QVLightning 4\n"
      "    flags 0x32\n"
      "    prop VKBrick.mtx matrix 1 0 0 0 1 0 0 0 1 -3 0 15\n"
      "    prop QVLightning.m_material resource GMAT \"white\" \"\"\n"
      "    prop QVLightning.m_targetid id 5\n"
      "    prop QVLightning.m_VertNum int 9\n"
      "    prop QVLightning.m_startsize real 0.3\n"
      "    prop QVLightning.m_endsize real 0.3\n"
      "  end\n" +
      Brick(5, 3, 0, 15, ""));
  auto shots = fx::Shots(fx::Disc("lightning", fx::Level(world, r)), {6}, 7);
  const Png &p = shots[6];
  // The curve's middle lies at (0, 0, 15 + 6 / 4); its start at the brick.
  auto mid = fx::ScreenOf(0, 0, 16.5f), start = fx::ScreenOf(-2.9f, 0, 15), end = fx::ScreenOf(2.9f, 0, 15);
  EXPECT_GT(fx::At(p, mid[0], mid[1]).r, 40);
  EXPECT_GT(fx::At(p, start[0], start[1]).r, fx::At(p, end[0], end[1]).r);
  auto above = fx::ScreenOf(0, 1.5f, 16.5f), beyond = fx::ScreenOf(4.5f, 0, 15);
  EXPECT_TRUE(fx::Near(p, above[0], above[1], kBlack));
  EXPECT_TRUE(fx::Near(p, beyond[0], beyond[1], kBlack));
}

// --- screen fade ---------------------------------------------------------------------------------

namespace {
// A fade made in frame 20: a wait, then the creation of the fade's
// template (active, not resident), which is first executed in the next
// frame's walk.
std::string FadeWorld(const std::string &props) {
  return fx::World(ModelBrick(3, "wall") +
                   "  child QVFade 4\n"
                   "    flags 0x2\n" +
                   props + "    act VKTestWatch 5\n      flags 0x2\n    end\n  end\n" +
                   Brick(6, 0, 0, 0,
                         Act("VKWait", 7,
                             "      prop VKWait.m_FlyBack int 18\n"
                             "      prop VKWait.m_OnEnd id 8\n") +
                             Act("VKCreate", 8, "      prop VKCreate.m_Target id 4\n", 0)));
}
}  // namespace

// From frame 20 the default fade covers a light wall in 15 steps, holds
// black for 5 frames, clears in 15 and is deleted; type 1 covers it in
// grey (64).
TEST(EffectPictures, TheScreenFadesOutAndBack) {
  fx::Records r;
  r.Texture("light", 8, 8, [](int, int) { return Rgb{240, 240, 240}; })
      .Material("light", "light")
      .Mesh("wall", fx::Quad(-60, -60, 60, 60, 20, "light"));
  std::vector<int> frames;
  for (int f = 19 + kLag; f <= 56 + kLag; f++) frames.push_back(f);
  ZuvoRun run;
  auto shots = fx::Shots(fx::Disc("fade", fx::Level(FadeWorld(""), r)), frames, 60, &run);
  Watch w = WatchOf(run, 5);
  ASSERT_FALSE(w.frames.empty());
  EXPECT_EQ(w.frames.front(), 20);
  EXPECT_EQ(w.frames.back(), 54);  // marked for deletion in its last step
  auto cover = [&](int frame) { return shots[frame + kLag]; };
  const Rgb wall = fx::At(cover(19), kCX, kCY);
  EXPECT_GT(wall.r, 200);
  auto times = [&](float f) {
    int v = (int)((float)wall.r * f);
    return Rgb{v, v, v};
  };
  for (int k = 1; k <= 15; k++)
    EXPECT_TRUE(fx::Near(cover(19 + k), kCX, kCY, times(1.0f - (float)k / 15.0f))) << "fade frame " << k;
  for (int f = 35; f <= 39; f++) EXPECT_TRUE(fx::Near(cover(f), 100, 100, kBlack)) << f;
  for (int k = 1; k <= 15; k++)
    EXPECT_TRUE(fx::Near(cover(39 + k), kCX, kCY, times((float)k / 15.0f))) << "clearing frame " << k;
  EXPECT_TRUE(fx::Near(cover(55), kCX, kCY, wall));

  auto grey = fx::Shots(fx::Disc("fadegrey", fx::Level(FadeWorld("    prop QVFade.m_type int 1\n"), r)),
                        {36 + kLag}, 40);
  EXPECT_TRUE(fx::Near(grey[36 + kLag], kCX, kCY, {64, 64, 64}));
}

// --- lens reflection -------------------------------------------------------------------------------

namespace {
constexpr float kWide = 1.5707964f;  // a camera of 90 degrees

// A lens reflection brick at a light 100 away, `deg` degrees to the right.
std::string LensAt(float deg, const std::string &more = "") {
  float a = deg * 3.1415927f / 180.0f;
  char text[256];
  std::snprintf(text, sizeof text,
                "  child QVLensReflection 4\n"
                "    flags 0x32\n"
                "    prop VKBrick.mtx matrix 1 0 0 0 1 0 0 0 1 %.4f 0 %.4f\n"
                "  end\n",
                100.0f * std::sin(a), 100.0f * std::cos(a));
  return text + more;
}
Png LensShot(const std::string &name, const std::string &children) {
  fx::Records r;
  r.Material("plain", "").Mesh("box", fx::Box(5, "plain"));
  return fx::Shots(fx::Disc(name, fx::Level(fx::World(children, kWide), r)), {4}, 5)[4];
}
}  // namespace

// Straight ahead the elements are concentric about the screen centre; 20
// degrees off, the last two rings light pixels on the other side at 2.2
// times the light's offset; 40 degrees off, or behind a sensor of group
// 17, nothing is drawn.
TEST(EffectPictures, TheLensReflectionFollowsTheLight) {
  // The brightest pixel (the sum of its components) on the way from 0.27 to
  // 0.33 out from (cx, cy) in the direction (dx, dy), one unit ahead.
  auto brightest = [](const Png &p, float cx, float cy, float dx, float dy) {
    int best = 0;
    for (int i = 0; i <= 24; i++) {
      float r = 0.27f + 0.06f * (float)i / 24.0f;
      auto at = fx::ScreenOf(cx + dx * r, cy + dy * r, 1, kWide);
      Rgb c = fx::At(p, at[0], at[1]);
      best = std::max(best, c.r + c.g + c.b);
    }
    return best;
  };
  Png ahead = LensShot("lensahead", LensAt(0));
  // Rings 22 and 23 (radius about 0.3 one unit ahead) in all four
  // directions, darkness between them and the discs within.
  for (auto [dx, dy] : {std::pair{1.0f, 0.0f}, {-1.0f, 0.0f}, {0.0f, 1.0f}, {0.0f, -1.0f}}) {
    EXPECT_GE(brightest(ahead, 0, 0, dx, dy), 8) << dx << " " << dy;
    auto gap = fx::ScreenOf(dx * 0.235f, dy * 0.235f, 1, kWide);
    EXPECT_TRUE(fx::Near(ahead, gap[0], gap[1], kBlack)) << dx << " " << dy;
  }
  EXPECT_GT(fx::At(ahead, kCX, kCY).r, 100);  // element 9 on the centre

  Png off = LensShot("lens20", LensAt(20));
  float s = std::tan(20.0f * 3.1415927f / 180.0f);
  for (auto [dx, dy] : {std::pair{1.0f, 0.0f}, {0.0f, 1.0f}, {0.0f, -1.0f}})
    EXPECT_GE(brightest(off, -2.2f * s, 0, dx, dy), 8) << dx << " " << dy;
  auto centre = fx::ScreenOf(-2.2f * s, 0, 1, kWide);
  EXPECT_TRUE(fx::Near(off, centre[0], centre[1], kBlack));
  EXPECT_GT(fx::At(off, kCX, kCY).r, 32);  // element 9 stays on the centre

  EXPECT_EQ(Lit(LensShot("lens40", LensAt(40))), 0);
  std::string wall = Brick(5, 0, 0, 50,
                           "    prim VKPrimFaces\n"
                           "      prop VKPrimFaces.mesh resource GMDL \"box\" \"\"\n"
                           "      prop VKPrim.m_SensorGroup int 16\n"
                           "    end\n");
  EXPECT_EQ(Lit(LensShot("lenswall", LensAt(0) + wall)), 0);
}

// --- mesh modifiers ---------------------------------------------------------------------------------

namespace {
// A texture of vertical stripes, eight texels a stripe.
Rgb Stripes(int x, int) { return (x / 8) % 2 ? Rgb{200, 40, 40} : Rgb{40, 40, 200}; }
}  // namespace

// Two models share a textured 4 x 4 grid: a scrolling act on one changes
// its pixels from frame to frame; the other's stay.
TEST(EffectPictures, ScrollingOneModelLeavesTheOtherAsItIs) {
  fx::Records r;
  r.Texture("stripes", 64, 8, Stripes).Material("stripes", "stripes").Mesh("grid", fx::Grid(4, "stripes"));
  std::string scroll = Act("QVModModAct", 6,
                           "      prop QVModModAct.m_type int 0\n"
                           "      prop QVModModAct.m_param0 real 0.03\n"
                           "      prop QVModModAct.m_param1 real 0\n");
  std::string world = fx::World(ModelBrick(3, "grid", -5, -2, 15, "VKModel", 0x80062, scroll) +
                                ModelBrick(4, "grid", 1, -2, 15));
  auto shots = fx::Shots(fx::Disc("scroll", fx::Level(world, r)), {5, 6, 9}, 10);
  int movedA = 0, movedB = 0;
  for (int y = 200; y <= 310; y += 10) {
    for (int x = fx::ScreenOf(-4.8f, 0, 15)[0]; x < fx::ScreenOf(-1.2f, 0, 15)[0]; x += 3)
      movedA += !fx::Same(shots[5], shots[6], x, y) || !fx::Same(shots[6], shots[9], x, y);
    for (int x = fx::ScreenOf(1.2f, 0, 15)[0]; x < fx::ScreenOf(4.8f, 0, 15)[0]; x += 3)
      movedB += !fx::Same(shots[5], shots[6], x, y) || !fx::Same(shots[6], shots[9], x, y);
  }
  EXPECT_GT(movedA, 50);
  EXPECT_EQ(movedB, 0);
  // The other model still shows the stripes where they were drawn.
  auto b = fx::ScreenOf(1.0f + 4.0f * 4.0f / 64.0f, 0, 15);  // the middle of its first stripe
  EXPECT_TRUE(fx::Near(shots[9], b[0], b[1], {40, 40, 200}, 2));
}

// --- screen refraction --------------------------------------------------------------------------

namespace {
// A lens of 8 x 8 squares, 4 wide, 10 ahead, drawn after the wall.
std::string Lens(const std::string &props) {
  return ModelBrick(4, "lens", 0, 0, 10, "QVPredatorModel", 0x2080062, props);
}
Png RefractionShot(const std::string &name, const std::function<Rgb(int, int)> &texel, const std::string &lens) {
  fx::Records r;
  r.Texture("back", 64, 64, texel)
      .Material("back", "back")
      .Mesh("wall", fx::Quad(-15, -15, 15, 15, 20, "back"))
      .Material("lens", "")
      .Mesh("lens", fx::Grid(8, "lens", -2, -2, 0.5f));
  return fx::Shots(fx::Disc(name, fx::Level(fx::World(ModelBrick(3, "wall") + lens), r)), {4}, 5)[4];
}
}  // namespace

// Rule 0 with amplitude 0 shows the wall through the lens as it is; rule 4
// magnifies the square of a checker wall at the lens's centre.
TEST(EffectPictures, RefractionShowsTheScreenBehindTheModel) {
  auto gradient = [](int x, int) { return Rgb{16 + x, 24 + x / 2, 100 - x}; };
  Png plain = RefractionShot("refrplain", gradient, "");
  Png still = RefractionShot("refrstill", gradient, Lens("    prop QVPredatorModel.m_amplitude real 0\n"));
  auto lo = fx::ScreenOf(-1.8f, -1.8f, 10), hi = fx::ScreenOf(1.8f, 1.8f, 10);
  int compared = 0;
  for (int y = hi[1]; y <= lo[1]; y += 4)
    for (int x = lo[0]; x <= hi[0]; x += 4) {
      ASSERT_TRUE(fx::Near(still, x, y, fx::At(plain, x, y), 2)) << x << " " << y;
      compared++;
    }
  EXPECT_GT(compared, 500);

  // A checker of squares about 1 wide on the wall (depth 20), one of them
  // on the screen's centre; through the lens it is wider.
  auto checker = [](int x, int y) { return ((x + 1) / 2 + (y + 1) / 2) % 2 ? Rgb{200, 200, 200} : Rgb{20, 20, 20}; };
  auto width = [](const Png &p) {
    Rgb c = fx::At(p, kCX, kCY);
    auto same = [&](int x) {
      Rgb d = fx::At(p, x, kCY);
      return std::abs(d.r - c.r) < 60;
    };
    int l = kCX, rr = kCX;
    while (l > 0 && same(l - 1)) l--;
    while (rr < 639 && same(rr + 1)) rr++;
    return rr - l + 1;
  };
  Png flat = RefractionShot("refrflat", checker, "");
  Png lens = RefractionShot("refrlens", checker, Lens("    prop QVPredatorModel.m_type int 4\n"));
  EXPECT_GT(width(lens), width(flat) + 4) << width(flat);
}

// --- subdivision --------------------------------------------------------------------------------------

// A near quad subdivided finely covers the pixels it covered whole, now
// drawn with many triangles.
TEST(EffectPictures, SubdivisionCoversTheSamePixels) {
  fx::Records r;
  r.Material("orange", "", 0.9f, 0.5f, 0.1f).Mesh("quad", fx::Quad(-1, -1, 1, 1, 0, "orange"));
  std::string watch = Act("VKTestWatch", 7);
  std::string sub = Act("QVSubdivide", 6,
                        "      prop QVSubdivide.m_maxlen2 real 0.01\n"
                        "      prop QVSubdivide.m_maxvertnum int 4096\n"
                        "      prop QVSubdivide.m_maxtrinum int 4096\n");
  ZuvoRun whole, split;
  Png a = fx::Shots(fx::Disc("subwhole", fx::Level(fx::World(ModelBrick(3, "quad", 0.3f, 0.2f, 3, "VKModel", 0x80062, watch)), r)),
                    {4}, 5, &whole)[4];
  Png b = fx::Shots(fx::Disc("subsplit", fx::Level(fx::World(ModelBrick(3, "quad", 0.3f, 0.2f, 3, "VKModel", 0x80062, sub + watch)), r)),
                    {4}, 5, &split)[4];
  EXPECT_EQ(WatchOf(whole, 7).tris[3], 2);
  EXPECT_GT(WatchOf(split, 7).tris[3], 2);
  int covered = 0, differ = 0;
  for (int i = 0; i < 640 * 512; i++) {
    bool in = (a.rgba[i] & 0xFFFFFF) != 0, in2 = (b.rgba[i] & 0xFFFFFF) != 0;
    covered += in;
    differ += in != in2;
  }
  EXPECT_GT(covered, 10000);
  EXPECT_EQ(differ, 0);
}

// --- bad counts ---------------------------------------------------------------------------------------

// Counts the effects cannot work with are taken at their least usable
// value: the level runs to its end.
TEST(EffectPictures, LevelsWithBadCountsRunToTheirEnd) {
  fx::Records r;
  GreyWall(r);
  r.Mesh("small", fx::Quad(-1, -1, 1, 1, 0, "grey")).Material("lens", "").Mesh("lens", fx::Grid(2, "lens"));
  std::string world = fx::World(
      ModelBrick(3, "wall") +
      Brick(4, 0, 0, 10,
            Act("QVGlowAct", 5, "      prop QVGlowAct.m_polynum int 0\n") +
                Act("QVGlowAct", 6, "      prop QVGlowAct.m_polynum int -4\n")) +
      "  child QVFlare 7\n    flags 0x32\n    prop QVFlare.m_polynum int 0\n  end\n"
      "  child QVLightning 8\n    flags 0x32\n    prop QVLightning.m_VertNum int 1\n"
      "    prop QVLightning.m_targetid id 4\n  end\n"
      "  child QVLightning 9\n    flags 0x32\n    prop QVLightning.m_VertNum int 0\n  end\n"
      "  child QVFade 10\n    flags 0x32\n    prop QVFade.m_fadein int 0\n    prop QVFade.m_fadeout int 0\n"
      "    prop QVFade.m_duration int 0\n  end\n" +
      ModelBrick(11, "lens", 0, 0, 8, "QVPredatorModel", 0x2080062, "    prop QVPredatorModel.m_buffersizelog2 int 20\n") +
      ModelBrick(12, "lens", 0, 0, 8, "QVPredatorModel", 0x2080062, "    prop QVPredatorModel.m_buffersizelog2 int -3\n") +
      ModelBrick(13, "small", 0, 0, 5, "VKModel", 0x80062,
                 Act("QVSubdivide", 14,
                     "      prop QVSubdivide.m_maxlen2 real 0\n"
                     "      prop QVSubdivide.m_maxvertnum int 2\n"
                     "      prop QVSubdivide.m_maxtrinum int 1\n") +
                     Act("QVModModAct", 15, "      prop QVModModAct.m_type int 2\n")) +
      ModelBrick(16, "small", 0, 0, 6, "VKModel", 0x80062,
                 Act("QVSubdivide", 17,
                     "      prop QVSubdivide.m_maxlen2 real 0\n"
                     "      prop QVSubdivide.m_maxvertnum int 5\n"
                     "      prop QVSubdivide.m_maxtrinum int 64\n")) +
      "  child WJCube 18\n    flags 0x32\n    prop WJCube.m_rotxy real 0.3\n  end\n"
      "  child QVLensReflection 19\n    flags 0x32\n  end\n");
  ZuvoRun run = RunZuvo(fx::Disc("badcounts", fx::Level(world, r)), {}, 20);
  EXPECT_EQ(run.result.status, 0) << run.result.out << run.result.err;
}

}  // namespace effects_test
}  // namespace
