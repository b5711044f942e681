// Lights at draw time through the program: the player's pain light
// reddening the dolphin when its air runs out, the colour-generation layer
// of a wave-shadowed model lit by its normals, and on the demo disc the lit
// vertex programs running in every play level and the guardian's laser
// reddening the dolphin it hits.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "e2e/effectdisc.h"
#include "e2e/zuvorun.h"
#include "support/testutil.h"
#include "tools/lib/discwriter.h"
#include "tools/lib/levelsource.h"

namespace {
namespace drawlights_test {

using namespace e2e;

namespace {

struct Mean {
  double r = 0, g = 0, b = 0;
};

// The mean colour of a block of the picture.
Mean MeanOf(const Png &p, int x0, int y0, int x1, int y1) {
  Mean m;
  int n = 0;
  for (int y = y0; y < y1; y++)
    for (int x = x0; x < x1; x++) {
      fx::Rgb c = fx::At(p, x, y);
      m.r += c.r, m.g += c.g, m.b += c.b, n++;
    }
  m.r /= n, m.g /= n, m.b /= n;
  return m;
}

// The vertical blank after which the first trace line starting with
// `prefix` comes; -1 when there is none.
int64_t BlankOf(const ZuvoRun &r, const std::string &prefix) {
  int at = Find(r.lines, prefix);
  return at < 0 ? -1 : BlankOfLines(r)[(size_t)at];
}

// The pictures shown at the blanks, by blank.
std::vector<Png> ShotsAtBlanks(const std::string &disc, const std::vector<int64_t> &blanks, int frames,
                               const std::string &program) {
  std::string list, dir = disc + "/blanks";
  for (int64_t b : blanks) list += (list.empty() ? "" : ",") + std::to_string(b);
  ZuvoRun r = RunZuvoKeeping(disc, {"game: -"}, {"--shot-blanks", list, "--shot-dir", dir}, frames, program);
  EXPECT_EQ(r.result.status, 0) << r.result.out << r.result.err;
  std::vector<Png> out;
  for (int64_t b : blanks) {
    char name[32];
    std::snprintf(name, sizeof name, "/blank%06lld.png", (long long)b);
    Png p;
    EXPECT_TRUE(ReadPng(dir + name, p)) << name;
    out.push_back(p);
  }
  return out;
}

// A dolphin 6 in front of the camera, 5 under the surface with two seconds
// of air, drawn with its skin as it is (no baked light); its pain light (55,
// an ambient sphere of group 4, dark) lights its body alone.
std::string PainLevel() {
  return "level first\ngeneral\nworlddim -64 -64 -64 64 64 64 8 2 8\n"
         "texture skin dolphin size 64 32\nmaterial dolphin texture skin\nmesh dolphin dolphin material dolphin\n"
         "skeleton dolphin dolphin\n"
         "world VKWorld 1\n  flags 0x12\n"
         "  child VKCamera 2\n    flags 0x32\n    prop VKBrick.mtx at 0 -5 -6\n  end\n"
         "  child TREnvirDef 60\n    flags 0x12\n    prop TREnvirDef.m_Range real 200\n  end\n"
         "  child DolphConfig 70\n    flags 0x12\n    prop DolphConfig.m_idsHurt id 90\n"
         "    prop DolphConfig.m_AirCapacity real 2\n    prop DolphConfig.m_idPainLight id 55\n  end\n"
         "  child TRPlayer 50\n    flags 0x12\n    prop VKBrick.mtx at 0 -5 0\n"
         "    act TREnvirFX 53\n      flags 0x2\n    end\n"
         "    act DolphCtrl 51\n      flags 0x2\n      prop DolphCtrl.m_idCfg id 70\n    end\n"
         "    child VKSkeletonModel 52\n      flags 0x12\n"
         "      prop VKModel.m_3dModelID resource GMDL \"dolphin\" \"\"\n"
         "      prop VKModel.m_RenderSetting int 0x80062\n"
         "      prop VKModel.m_DynamicLights int 4\n"
         "      prop VKSkeletonModel.m_idSkel resource SKEL \"dolphin\" \"\"\n    end\n"
         "    child VKLight 55\n      flags 0x12\n      prop VKLight.m_LightType int 3\n"
         "      prop VKLight.m_Red int 0\n      prop VKLight.m_Green int 0\n      prop VKLight.m_Blue int 0\n"
         "      prop VKLight.m_Group int 4\n    end\n"
         "  end\nend\n";
}

// The disc of data/ with the level as the one the program starts.
std::string DemoDisc(const std::string &level) {
  std::string dir = testutil::scratch_dir("drawlights_" + level);
  BuildDisc(testutil::source_dir() + "/data", dir);
  DiscWriter(dir).config("#start\n" + level + "\n#loader\n" + level + "\n#levels\n!Level:" + level + "\n");
  return dir;
}

// The lit vertex programs: the lit clipping program, the four lit inside
// programs and the two of the colour-generation layer.
const std::vector<std::string> kLitRuns = {"vu1: run 0x0d58", "vu1: run 0x2190", "vu1: run 0x2318",
                                           "vu1: run 0x27e8", "vu1: run 0x29a8", "vu1: run 0x1110",
                                           "vu1: run 0x24f8"};

}  // namespace

// When the air runs out the player act sets the pain (0.8) with its alarm
// (the hurt sound 90) and shows it in its light: red up by the pain x 255,
// green and blue down by as much, so the dolphin's skin (full, 128) keeps
// its red and loses most of its green and blue a few frames later.
TEST(DrawLights, ThePainLightReddensTheDolphin) {
  std::string disc = MakeDisc("drawlights_pain", "#start\nfirst\n#levels\nFirst:first\n", PainLevel());
  ZuvoRun r = RunZuvoKeeping(disc, {"game: player sound 90", "display: vblank"}, {}, 200, testutil::fixture_bin());
  ASSERT_EQ(r.result.status, 0) << r.result.out << r.result.err;
  const int64_t alarm = BlankOf(r, "game: player sound 90");
  ASSERT_GT(alarm, 10) << Lines(r.lines);
  std::vector<Png> p = ShotsAtBlanks(disc, {alarm - 2, alarm + 6}, 200, testutil::fixture_bin());
  ASSERT_EQ(p.size(), 2u);
  const Mean before = MeanOf(p[0], 310, 246, 330, 266), after = MeanOf(p[1], 310, 246, 330, 266);
  EXPECT_GT(before.g, 60) << "the dolphin's skin fills the middle of the picture";
  EXPECT_GT(after.r, before.r - 10) << before.r << " " << after.r;
  EXPECT_LT(after.g, before.g * 0.5) << before.g << " " << after.g;
  EXPECT_LT(after.b, before.b * 0.5) << before.b << " " << after.b;
}

// Two textured quads under a colour-generation act each, lit by a grey
// ambient light, with the wave-shadow layer of a white wave texture: the
// second layer is drawn by the layer programs with one light along the
// colour-generation vector (up), so the quad whose normals point up gets a
// bright layer and the quad whose normals face the camera a black one.
TEST(DrawLights, TheColourGenerationLayerIsLitByTheNormals) {
  fx::Records rec;
  auto white = [](int, int) { return fx::Rgb{255, 255, 255}; };
  rec.Texture("white", 8, 8, white).Texture("wave", 8, 8, white).Material("white", "white");
  auto strip_quad = [](float nx, float ny, float nz) {
    MeshBody m = fx::Quad(-1, -1, 1, 1, 0, "white");
    MeshSet set = (*m.tset)[0];
    m.tset.reset();
    m.tri.clear();
    m.writeTri = false;
    m.triCount.reset();
    m.strip = std::vector<int16_t>{0, 1, 2, 3, -1};
    m.triIx = std::vector<uint16_t>{0, 3};
    set.firstStrip = 0;
    set.numStrip = 5;
    set.boxes.push_back(MeshSet::Box{5, {-1, -1, 0}, {1, 1, 0}});
    m.sset = std::vector<MeshSet>{set};
    m.type = 0x8;  // with its normals
    m.norm.assign(4, {nx, ny, nz});
    m.writeNorm = true;
    return m;
  };
  rec.Mesh("facing", strip_quad(0, 0, -1)).Mesh("upward", strip_quad(0, 1, 0));
  auto layered = [](int id, const char *mesh, float x) {
    return fx::Brick(id, x, 0, 10,
                     fx::Act("TRColGen", id + 1) + "    child VKModel " + std::to_string(id + 2) +
                         "\n      flags 0x32\n      prop VKModel.m_3dModelID resource GMDL \"" + mesh +
                         "\" \"\"\n      prop VKModel.m_RenderSetting int 0x80862\n    end\n");
  };
  std::string world = fx::World(
      "  child VKMultiTexture 5\n    flags 0x12\n"
      "    prop VKMultiTexture.m_WaveShadow resources GTEX \"wave\" \"\"\n"
      "    prop VKMultiTexture.m_WSAlpha real 0.5\n  end\n"
      "  child VKLight 6\n    flags 0x12\n    prop VKLight.m_LightType int 3\n"
      "    prop VKLight.m_Red int 120\n    prop VKLight.m_Green int 120\n    prop VKLight.m_Blue int 120\n  end\n" +
      layered(10, "facing", -1.3f) + layered(20, "upward", 1.3f));
  ZuvoRun run;
  auto shots = fx::Shots(fx::Disc("drawlights_layer", fx::Level(world, rec)), {6}, 7, &run);
  const Png &p = shots[6];
  ASSERT_EQ(p.width, 640);
  std::vector<std::string> layer = Select(run.lines, "vu1: run 0x24f8");
  std::vector<std::string> clipped = Select(run.lines, "vu1: run 0x1110");
  EXPECT_GT(layer.size() + clipped.size(), 0u) << "the layer programs ran";
  auto left = fx::ScreenOf(-1.3f, 0, 10), right = fx::ScreenOf(1.3f, 0, 10);
  const Mean facing = MeanOf(p, left[0] - 5, left[1] - 5, left[0] + 5, left[1] + 5);
  const Mean upward = MeanOf(p, right[0] - 5, right[1] - 5, right[0] + 5, right[1] + 5);
  // Both first layers are the same grey (the ambient light takes no normal).
  EXPECT_GT(facing.r, 30) << facing.r;
  EXPECT_GT(upward.r, facing.r + 60) << facing.r << " " << upward.r;
}

// A flash on an ambient light (period 10): the light goes to -800 on the
// flash's ticks 0, 10, ... and back to 0 on ticks 5, 15, ... (frames 1, 11,
// ... and 6, 16, ...); a white quad of its group, drawn at full colour, is
// black while the light is dark (the pictures from frame 4 on, after the
// level's first pictures).
TEST(DrawLights, AFlashDarkensWhatItsLightReaches) {
  fx::Records rec;
  rec.Texture("white", 8, 8, [](int, int) { return fx::Rgb{255, 255, 255}; })
      .Material("white", "white")
      .Mesh("quad", fx::Quad(-1, -1, 1, 1, 0, "white"));
  std::string world = fx::World(fx::ModelBrick(3, "quad", 0, 0, 10) +
                                fx::Brick(4, 0, 0, 0,
                                          "    prop VKLight.m_LightType int 3\n" +
                                              fx::Act("TRFlash", 5, "      prop TRFlash.m_Period int 10\n"),
                                          0x12, "VKLight"));
  const std::vector<int> frames = {4, 7, 9, 12, 14, 17, 19};
  ZuvoRun run;
  auto shots = fx::Shots(fx::Disc("drawlights_flash", fx::Level(world, rec)), frames, 20, &run);
  std::string seen;
  for (int f : frames) {
    fx::Rgb c = fx::At(shots[f], 320, 256);
    seen += c.g > 200 ? 'L' : (c.g < 20 ? 'D' : '?');
  }
  EXPECT_NE(Find(run.game, "flash 5 dark at tick 10"), -1) << Lines(run.game);
  EXPECT_EQ(seen, "DLLDDLL");
}

// Every play level of the demo disc runs the lit vertex programs from its
// first frames (the trace's vertex-unit lines name them).
TEST(DrawLights, TheDemoLevelsRunTheLitPrograms) {
  for (const char *level : {"sea", "reef", "machine", "arena"}) {
    ZuvoRun r = RunZuvoKeeping(DemoDisc(level), kLitRuns, {}, 20);
    ASSERT_EQ(r.result.status, 0) << level << " " << r.result.out << r.result.err;
    EXPECT_GT(r.lines.size(), 20u) << level;
  }
}

// In the arena the guardian's laser hits the idle dolphin: a few frames
// later its pain light has taken most of the green and blue out of the
// middle of the picture, where the dolphin swims before the camera (a box
// of 40 by 45 about it: the arena's camera trails it by 11).
TEST(DrawLights, TheGuardiansLaserReddensTheDolphin) {
  std::string disc = DemoDisc("arena");
  ZuvoRun r = RunZuvoKeeping(disc, {"game: player hurt", "display: vblank"}, {}, 600);
  ASSERT_EQ(r.result.status, 0) << r.result.out << r.result.err;
  const int64_t hit = BlankOf(r, "game: player hurt");
  ASSERT_GT(hit, 10) << "the laser hits within 600 frames";
  std::vector<Png> p = ShotsAtBlanks(disc, {hit - 2, hit + 8}, 600, testutil::zuvo_bin());
  ASSERT_EQ(p.size(), 2u);
  const Mean before = MeanOf(p[0], 300, 275, 340, 320), after = MeanOf(p[1], 300, 275, 340, 320);
  EXPECT_GT(after.r, before.r + 10) << before.r << " " << after.r;
  EXPECT_LT(after.g, before.g * 0.7) << before.g << " " << after.g;
}

}  // namespace drawlights_test
}  // namespace
