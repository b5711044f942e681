// The 3D map screen through the program: a level whose picture library
// names two pictures and one depth picture in an export file on the disc;
// a START check button fires the map at frame 10 and Swim leaves it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e/effectdisc.h"
#include "platform/pad/pad.h"
#include "tools/lib/discwriter.h"
#include "tools/lib/mappicwriter.h"
#include "tools/lib/padscript.h"

using namespace e2e;
using fx::Act;
using fx::Brick;

namespace {

struct MapDisc {
  bool exportFile = true;
  int32_t version = tools::kMapPictureVersion;
  bool creatures = false;
};

// A creature at (x, 0, 30) whose sonar-map marker is brick `marker` and
// whose marker shape is its child model of a green box.
std::string Creature(int id, float x, int marker) {
  char text[512];
  std::snprintf(text, sizeof text,
                "  child TRActor %d\n    flags 0x32\n    prop VKBrick.mtx matrix 1 0 0 0 1 0 0 0 1 %g 0 30\n"
                "    prop TRActor.m_SonarMap id %d\n"
                "    child VKModel %d\n      flags 0x32\n      prop VKBrick.mtx matrix 1 0 0 0 1 0 0 0 1 0 0 0\n"
                "      prop VKModel.m_3dModelID resource GMDL \"box\" \"\"\n"
                "      prop VKModel.m_RenderSetting int 0x80062\n    end\n  end\n"
                "  child VKBrick %d\n    flags 0x132\n  end\n",
                id, x, marker, id + 1, marker);
  return text;
}

// The picture: red rising left to right; the second picture plain blue
// (its camera looks away from the player, so it is never chosen).
std::array<int, 3> Gradient(int x, int) { return {x * 255 / 639, 0, 0}; }

std::string Disc(const std::string &name, const MapDisc &d = {}) {
  tools::MapCamera cam;  // at the origin looking along +z, as the level's camera
  cam.fovDegrees = 40.0f;
  cam.nearPlane = 1.0f;
  cam.farPlane = 100.0f;
  fx::Records r;
  r.Raw("TIFF", "pic0", [&](ChunkWriter &w) { tools::WriteMapPicture(w, cam, {1, 2, 3}, true, true, d.version); });
  r.Raw("TIFF", "pic1", [&](ChunkWriter &w) {
    tools::MapCamera away = cam;
    away.axes = {{{-1, 0, 0}, {0, 1, 0}, {0, 0, -1}}};  // looking away from the player
    tools::WriteMapPicture(w, away);
  });
  r.Raw("TIFF", "depth0", [&](ChunkWriter &w) { tools::WriteMapPicture(w, cam, {}, false); });
  std::string lib = "    prop JQTiffLib.tiffidlist resources TIFF \"pic0\" \"\" TIFF \"pic1\" \"\"\n"
                    "    prop JQTiffLib.tiffidlist2 resources TIFF \"depth0\" \"\"\n"
                    "    prop JQTiffLib.exportfilename text \"MAP3D.BIN\"\n" +
                    Act("JQShow3dMap", 60, "      prop JQShow3dMap.mainshow int 1\n", 0) +
                    Act("JQCheckButton", 61,
                        "      prop JQCheckButton.m_Button int 2\n      prop JQCheckButton.m_OnPressed id 60\n");
  std::string creatures;
  if (d.creatures) {
    r.Texture("leaf", 8, 8, [](int, int) { return fx::Rgb{0, 255, 0}; });
    r.Material("green", "leaf");
    r.Mesh("box", fx::Quad(-0.3f, -0.3f, 0.3f, 0.3f, 0.0f, "green"));
    creatures = Creature(70, -4, 80) + Creature(72, 4, 82);
  }
  std::string world = fx::World(Brick(40, 0, 0, 0, lib, 0x32, "JQTiffLib") +
                                Brick(41, 0, 0, 20, Act("VKTestWatch", 51)) + creatures);
  std::string dir = fx::Disc(name, fx::Level(world, r));
  if (d.exportFile) {
    std::vector<uint8_t> pic = tools::MapPicture(Gradient);
    std::vector<uint8_t> blue = tools::MapPicture([](int, int) { return std::array<int, 3>{0, 0, 255}; });
    // The depth ramp: near on the left half, far on the right.
    std::vector<uint8_t> depth = tools::MapDepth([](int x, int) { return x < 320 ? 0xFFFF00u : 0x000100u; });
    DiscWriter(dir).file("TERKEP/MAP3D.BIN", tools::MapExportFile({pic, blue}, {depth}));
  }
  return dir;
}

// START at frame 10, Cross (Swim) at frame 120.
std::vector<std::string> Pad(const std::string &dir, int swim = 120) {
  tools::PadScriptWriter pad;
  pad.Connect(0);
  pad.Buttons(10, plat::PAD_START).Buttons(11, 0);
  pad.Buttons(swim, plat::PAD_CROSS).Buttons(swim + 1, 0);
  std::string path = dir + "/pad.txt";
  EXPECT_TRUE(pad.Save(path));
  return {"--input", path};
}

int First(const ZuvoRun &r, const std::string &prefix) {
  std::vector<int> f = FramesOf(r, prefix);
  return f.empty() ? -1 : f.front();
}

}  // namespace

TEST(Show3dMap, LoadsInPiecesShowsThePictureAndGivesTheWorldBack) {
  const std::string dir = Disc("map3d");
  ZuvoRun run = RunZuvo(dir, Pad(dir), 180);
  ASSERT_EQ(run.result.status, 0) << run.result.err;
  const int start = First(run, "3dmap 60 DS3M_START");
  ASSERT_GE(start, 10) << Lines(run.game);
  EXPECT_LE(start, 12);
  // One frame per state up to the loads; two picture pieces, three depth ones.
  EXPECT_EQ(First(run, "3dmap 60 DS3M_PICLOAD_START"), start + 1);
  EXPECT_EQ(Select(run.game, "3dmap 60 piece").size(), 5u) << Lines(run.game);
  for (const char *s : {"DS3M_PICLOAD_WAIT", "DS3M_SHOW_START", "DS3M_SHOW_PRESET", "DS3M_ZBUFFLOAD_START",
                        "DS3M_ZBUFFLOAD_WAIT", "DS3M_ZBUFFCOPY_WAIT", "DS3M_SHOW", "DS3M_EXIT"})
    EXPECT_GT(First(run, std::string("3dmap 60 ") + s), start) << s << "\n" << Lines(run.game);
  EXPECT_TRUE(Select(run.game, "3dmap 60 file MAP3D.BIN").size() == 1u);
  // Paused draws go on counting frames: Swim at pad frame 120 leaves in the next one.
  EXPECT_EQ(First(run, "3dmap 60 DS3M_EXIT"), 121);
  // The frame counter of the start is back once the map is left.
  std::vector<std::string> off = Select(run.game, "3dmap 60 off frame ");
  ASSERT_EQ(off.size(), 1u) << Lines(run.game);
  EXPECT_EQ(off[0], std::to_string(start));
  // The world stood still while the map was up and runs again afterwards.
  const int preset = Find(run.game, "3dmap 60 DS3M_SHOW_PRESET");
  const int exitLine = Find(run.game, "3dmap 60 DS3M_EXIT");
  ASSERT_GT(preset, 0);
  ASSERT_GT(exitLine, preset);
  EXPECT_GT(Find(run.game, "watch 51 frame", preset), exitLine);
  EXPECT_EQ(Find(run.game, "watch 51 frame " + std::to_string(start + 1) + " pos 0.000 0.000 20.000", exitLine),
            Find(run.game, "watch 51 frame", exitLine));
}

TEST(Show3dMap, ABackdropOfThePicture) {
  MapDisc d;
  d.creatures = true;
  const std::string dir = Disc("map3dshot", d);
  std::vector<std::string> opts = Pad(dir);
  for (const char *o : {"--shot-dir", "SHOTS", "--shot-frames", "100"}) opts.push_back(o);
  opts[3] = dir + "/shots";
  ZuvoRun run = RunZuvo(dir, opts, 105);
  ASSERT_EQ(run.result.status, 0) << run.result.err;
  Png png;
  ASSERT_TRUE(ReadPng(dir + "/shots/frame000100.png", png));
  // The picture fills the screen through its own camera: red rising to the
  // right as in the picture, within two 5-bit steps.
  for (int y : {60, 200, 450})
    for (int x = 40; x <= 600; x += 40) EXPECT_TRUE(fx::Near(png, x, y, fx::Rgb{x * 255 / 639, 0, 0}, 2)) << x << "," << y;
  // The creatures' markers stand in front of the backdrop: the one behind
  // the depth picture's near (left) half is hidden, the other one shows.
  std::array<int, 2> left = fx::ScreenOf(-4, 0, 30), right = fx::ScreenOf(4, 0, 30);
  EXPECT_TRUE(fx::Near(png, left[0], left[1], fx::Rgb{left[0] * 255 / 639, 0, 0}, 2));
  EXPECT_TRUE(fx::Near(png, right[0], right[1], fx::Rgb{0, 248, 0}, 1));
  EXPECT_EQ(Select(run.game, "3dmap 60 marker 70 type 1 size 2.625 at -4.000 0.000 30.000").size(), 1u)
      << Lines(run.game);
  EXPECT_EQ(Select(run.game, "3dmap 60 marker 72 type 1 size 2.625 at 4.000 0.000 30.000").size(), 1u);
}

TEST(Show3dMap, WideScreenReadsNoDepthAndShowsTheMask) {
  const std::string dir = Disc("map3dwide");
  std::vector<std::string> opts = Pad(dir);
  for (const char *o : {"--aspect", "16:9", "--shot-frames", "100", "--shot-dir"}) opts.push_back(o);
  opts.push_back(dir + "/shots");
  ZuvoRun run = RunZuvo(dir, opts, 105);
  ASSERT_EQ(run.result.status, 0) << run.result.err;
  EXPECT_EQ(Select(run.game, "3dmap 60 piece").size(), 2u) << Lines(run.game);
  EXPECT_LT(First(run, "3dmap 60 DS3M_ZBUFFLOAD_START"), 0);
  EXPECT_GT(First(run, "3dmap 60 DS3M_SHOW"), 0);
  Png png;
  ASSERT_TRUE(ReadPng(dir + "/shots/frame000100.png", png));
  // The picture narrowed to three quarters between the mask's dark bands.
  for (int y : {60, 256, 450}) {
    for (int x : {8, 40, 600, 632}) EXPECT_TRUE(fx::Near(png, x, y, fx::Rgb{0, 0, 0}, 0)) << x << "," << y;
    EXPECT_TRUE(fx::Near(png, 320, y, fx::Rgb{128, 0, 0}, 2)) << y;
  }
}

TEST(Show3dMap, FailuresLeaveTheMap) {
  struct Case {
    const char *name;
    bool file;
    std::vector<std::string> extra;
    const char *message;
    int frames;  // from the load's start to the message
  };
  const Case cases[] = {
      {"missing", false, {}, "3dmap 60 MAP3D.BIN not found !!!", 0},
      {"held", true, {"--disc-hold", "map3d.bin"}, "3dmap 60 ERROR:async file load timeout", 200},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const std::string dir = Disc(std::string("map3d") + c.name, MapDisc{c.file});
    std::vector<std::string> opts = Pad(dir);
    opts.insert(opts.end(), c.extra.begin(), c.extra.end());
    ZuvoRun run = RunZuvo(dir, opts, 240);
    ASSERT_EQ(run.result.status, 0) << run.result.err;
    const int load = First(run, "3dmap 60 DS3M_PICLOAD_START");
    ASSERT_GT(load, 0) << Lines(run.game);
    EXPECT_EQ(First(run, c.message), load + c.frames) << Lines(run.game);
    EXPECT_EQ(First(run, "3dmap 60 DS3M_EXIT"), load + c.frames + 1);
    EXPECT_EQ(First(run, "3dmap 60 music resumed fade 1"), load + c.frames + 1);
    EXPECT_LT(First(run, "3dmap 60 DS3M_SHOW_START"), 0);
    EXPECT_EQ(Select(run.game, "3dmap 60 off").size(), 1u);
  }
}

TEST(Show3dMap, ABadPictureVersionIsAFatalLoadError) {
  MapDisc d;
  d.version = 20010607;
  ZuvoRun run = RunZuvo(Disc("map3dversion", d), {}, 5);
  EXPECT_EQ(run.result.status, 1);
  EXPECT_NE((run.result.out + run.result.err).find("Load error: Invalid Tiff File version."), std::string::npos)
      << run.result.out << run.result.err;
}
