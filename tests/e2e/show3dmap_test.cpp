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

namespace {
namespace show3dmap_test {

using namespace e2e;
using fx::Act;
using fx::Brick;

namespace {

struct MapDisc {
  bool exportFile = true;
  int32_t version = tools::kMapPictureVersion;
  bool creatures = false;
  bool rings = false;  // ring-and-glow markers, sonar sprites with a material, a type override
};

// A creature at (x, 0, 30) whose sonar-map marker is brick `marker` and
// whose marker shape is its child model of a green box.
std::string Creature(int id, float x, int marker, const std::string &sonar = "  child VKBrick %d\n    flags 0x132\n  end\n",
                     const std::string &more = "") {
  char text[1024];
  std::snprintf(text, sizeof text,
                "  child TRActor %d\n    flags 0x32\n    prop VKBrick.mtx matrix 1 0 0 0 1 0 0 0 1 %g 0 30\n"
                "    prop TRActor.m_SonarMap id %d\n"
                "    child VKModel %d\n      flags 0x32\n      prop VKBrick.mtx matrix 1 0 0 0 1 0 0 0 1 0 0 0\n"
                "      prop VKModel.m_3dModelID resource GMDL \"box\" \"\"\n"
                "      prop VKModel.m_RenderSetting int 0x80062\n    end\n%s  end\n",
                id, x, marker, id + 1, more.c_str());
  char tail[512];
  std::snprintf(tail, sizeof tail, sonar.c_str(), marker);
  return text + std::string(tail);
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
  // The player's indicator, hidden until the map shows it; it stays in the
  // map's own tree, which alone is in the world while the map is up, after
  // the brick the map deactivates as it ends (its tree's first).
  const std::string indicator =
      d.rings ? "    child VKBrick 84\n      flags 0x32\n    end\n"
                "    child VKRotSprite 85\n      flags 0x132\n      prop VKSprite.m_PosX int 100\n"
                "      prop VKSprite.m_PosY int 50\n" +
                    Act("VKTestWatch", 86, "      prop VKTestWatch.m_Props text \"m_PosX m_PosY m_Rotation\"\n") +
                    "    end\n"
              : "";
  std::string lib = "    prop JQTiffLib.tiffidlist resources TIFF \"pic0\" \"\" TIFF \"pic1\" \"\"\n"
                    "    prop JQTiffLib.tiffidlist2 resources TIFF \"depth0\" \"\"\n"
                    "    prop JQTiffLib.exportfilename text \"MAP3D.BIN\"\n" +
                    Act("JQShow3dMap", 60,
                        std::string("      prop JQShow3dMap.mainshow int 1\n") +
                            (d.rings ? "      prop JQShow3dMap.mapobjparentid id 90\n"
                                       "      prop JQShow3dMap.indicatorid id 85\n"
                                     : ""),
                        0) +
                    Act("JQCheckButton", 61,
                        "      prop JQCheckButton.m_Button int 2\n      prop JQCheckButton.m_OnPressed id 60\n") +
                    indicator;
  std::string creatures, board;
  if (d.creatures) {
    r.Texture("leaf", 8, 8, [](int, int) { return fx::Rgb{0, 255, 0}; });
    r.Material("green", "leaf");
    r.Mesh("box", fx::Quad(-0.3f, -0.3f, 0.3f, 0.3f, 0.0f, "green"));
    if (!d.rings) creatures = Creature(70, -4, 80) + Creature(72, 4, 82);
  }
  if (d.rings) {
    // The sonar markers: 3D sprites behind the camera sharing one material,
    // watched for its transparency.
    r.Material("sonar", "leaf");
    const std::string sonar = "  child VK3dSprite %d\n    flags 0x32\n"
                              "    prop VKBrick.mtx matrix 1 0 0 0 1 0 0 0 1 0 0 -10\n"
                              "    prop VK3dSprite.m_MaterialID resource GMAT \"sonar\" \"\"\n" +
                              Act("VKTestWatch", 81) + "  end\n";
    // Creature 72 is shown as a yellow marker twice the size.
    const std::string yellow = "    child JQ3dMapObjectType 74\n      flags 0x30\n"
                               "      prop JQ3dMapObjectType.type int 4\n      prop JQ3dMapObjectType.scale real 2\n"
                               "    end\n";
    creatures = Creature(70, -4, 80, sonar) + Creature(72, 4, 82, "  child VKBrick %d\n    flags 0x132\n  end\n", yellow);
    // The marker decoration, kept under an inactive brick: a ring and a
    // glow that take the colour given.
    const std::string colourRing = "      prop QVRingAct.m_innerrad real 0.25\n      prop QVRingAct.m_middlerad real 0.5\n"
                                   "      prop QVRingAct.m_outerrad real 1\n      prop QVRingAct.m_RenderSetting int 32768\n";
    creatures += Brick(89, 0, 0, -50,
                       Brick(90, 0, 0, 0,
                             Act("JQSetRingAndGlow", 93) + Brick(91, 0, 0, 0, Act("QVRingAct", 94, colourRing)) +
                                 Brick(92, 0, 0, 0, Act("QVGlowAct", 95, "      prop QVGlowAct.m_RenderSetting int 32768\n"))),
                       0x30);
    // A text board under the camera, hidden while the map is up.
    board = "    child JQTextModel 87\n      flags 0x32\n" + Act("VKTestWatch", 88) + "    end\n";
  }
  std::string world = fx::World(Brick(40, 0, 0, 0, lib, 0x32, "JQTiffLib") +
                                Brick(41, 0, 0, 20, Act("VKTestWatch", 51)) + creatures,
                                0.6981317f, board);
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
  std::vector<std::string> off = Select(run.game, "3dmap 60 off in frame ");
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

TEST(Show3dMap, MarkersTakeTheirTypesColourAndSizeAndLeaveTheirMaterialSeeThrough) {
  MapDisc d;
  d.creatures = d.rings = true;
  const std::string dir = Disc("map3drings", d);
  ZuvoRun run = RunZuvo(dir, Pad(dir), 180);
  ASSERT_EQ(run.result.status, 0) << run.result.err;
  // Without a player the size factor stays 7.5: a plain creature is red,
  // the one with the type override yellow and twice the size.
  EXPECT_EQ(Select(run.game, "3dmap 60 marker 70 type 1 size 2.625 at -4.000 0.000 30.000").size(), 1u)
      << Lines(run.game);
  EXPECT_EQ(Select(run.game, "3dmap 60 marker 72 type 4 size 5.250 at 4.000 0.000 30.000").size(), 1u);
  // Each marker's decoration sizes its ring and glow by the factor in its own colour.
  const std::vector<std::string> glows = Select(run.game, "ring and glow ");
  ASSERT_EQ(glows.size(), 2u) << Lines(run.game);
  EXPECT_NE(glows[0].find("size 7.500 colour 1.000 0.000 0.000"), std::string::npos) << glows[0];
  EXPECT_NE(glows[1].find("size 7.500 colour 1.000 1.000 0.000"), std::string::npos) << glows[1];
  // The sonar sprite's material turns see-through as the markers are
  // placed and stays so after the map is left.
  const int placed = Find(run.game, "3dmap 60 marker 70");
  const int left = Find(run.game, "3dmap 60 off");
  ASSERT_GT(placed, 0);
  ASSERT_GT(left, placed);
  std::string before, during, after;
  for (int i = 0; i < (int)run.game.size(); i++) {
    if (run.game[i].rfind("watch 81 drawn ", 0) != 0) continue;
    const std::string transp = run.game[i].substr(run.game[i].find("transp "));
    (i < placed ? before : i < left ? during : after) = transp;
  }
  EXPECT_EQ(before, "transp 0.000 phase 0");
  EXPECT_EQ(during, "transp 0.370 phase 0");
  EXPECT_EQ(after, "transp 0.370 phase 0");
}

// The player's indicator is shown from the markers' placing to the exit,
// turning 0.1 per shown frame, and keeps its place without a player; a
// text board under the camera is hidden for the show and back after it.
TEST(Show3dMap, TheIndicatorTurnsAndTheTextBoardHidesForTheShow) {
  MapDisc d;
  d.creatures = d.rings = true;
  const std::string dir = Disc("map3dindicator", d);
  ZuvoRun run = RunZuvo(dir, Pad(dir), 140);
  ASSERT_EQ(run.result.status, 0) << run.result.err;
  const int placed = Find(run.game, "3dmap 60 marker 70"), preset = Find(run.game, "3dmap 60 DS3M_SHOW_PRESET"),
            exitLine = Find(run.game, "3dmap 60 DS3M_EXIT");
  ASSERT_GT(placed, 0) << Lines(run.game);
  ASSERT_GT(exitLine, preset);
  // Where each watch drew: before, during and after the show.
  auto drawn = [&](const std::string &watch, int from, int to) {
    int n = 0;
    for (int i = from; i < to; i++) n += run.game[i].rfind(watch, 0) == 0;
    return n;
  };
  const int end = (int)run.game.size();
  EXPECT_EQ(drawn("watch 86 drawn", 0, placed), 0);
  EXPECT_GT(drawn("watch 86 drawn", placed, exitLine), 90);
  EXPECT_EQ(drawn("watch 86 drawn", exitLine + 1, end), 0);
  EXPECT_GT(drawn("watch 88 drawn", 0, preset), 0);
  EXPECT_EQ(drawn("watch 88 drawn", preset + 1, exitLine + 1), 0);
  EXPECT_GT(drawn("watch 88 drawn", exitLine + 1, end), 0);
  // After the show: hidden again, in its place, turned by 0.1 per shown frame.
  const std::vector<std::string> frames = Select(run.game, "watch 86 frame ");
  ASSERT_FALSE(frames.empty()) << Lines(run.game);
  const std::string &last = frames.back();
  EXPECT_NE(last.find("hidden 1"), std::string::npos) << last;
  EXPECT_NE(last.find("m_PosX=100 m_PosY=50"), std::string::npos) << last;
  const int shown = First(run, "3dmap 60 DS3M_EXIT") - First(run, "3dmap 60 DS3M_SHOW");
  const size_t r = last.find("m_Rotation=");
  ASSERT_NE(r, std::string::npos) << last;
  EXPECT_NEAR(std::stof(last.substr(r + 11)), 0.1f * (float)shown, 1e-3f) << last;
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

}  // namespace show3dmap_test
}  // namespace
