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

using namespace e2e;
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

// A model brick of a mesh; textured meshes are drawn unlit.
std::string ModelBrick(int id, const std::string &mesh, float x = 0, float y = 0, float z = 0,
                       const std::string &cls = "VKModel", int rs = 0x80062, const std::string &more = "") {
  char text[512];
  std::snprintf(text, sizeof text,
                "  child %s %d\n"
                "    flags 0x32\n"
                "    prop VKBrick.mtx matrix 1 0 0 0 1 0 0 0 1 %g %g %g\n"
                "    prop VKModel.m_3dModelID resource GMDL \"%s\" \"\"\n"
                "    prop VKModel.m_RenderSetting int %d\n",
                cls.c_str(), id, x, y, z, mesh.c_str(), rs);
  return text + more + "  end\n";
}

// A plain brick at a position with the text of its acts and children.
std::string Brick(int id, float x, float y, float z, const std::string &inside, int flags = 0x32) {
  char text[256];
  std::snprintf(text, sizeof text,
                "  child VKBrick %d\n"
                "    flags 0x%x\n"
                "    prop VKBrick.mtx matrix 1 0 0 0 1 0 0 0 1 %g %g %g\n",
                id, flags, x, y, z);
  return text + inside + "  end\n";
}

std::string Act(const std::string &cls, int id, const std::string &props = "", int flags = 2) {
  char head[128];
  std::snprintf(head, sizeof head, "    act %s %d\n      flags 0x%x\n", cls.c_str(), id, flags);
  return head + props + "    end\n";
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
