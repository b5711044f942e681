// The player camera on the demo disc's four levels, played by pad scripts
// headless in virtual time: a probe act added at the end of each level's
// world (tests/support/acts/cameraprobe.h) tells in every frame where the
// drawn camera stands against the scene and the dolphin. On every run the
// line from the dolphin to the camera crosses no surface that the camera
// keeps out of (no wall, stone, kelp or model between them: the camera is
// neither inside nor behind one), the camera's near plane cuts into none,
// it never reaches into the dolphin's body, and it never comes closer to
// the dolphin than the levels' least camera distance lets it (0.98 of 2:
// the dolphin reaches 1.5 from its middle, its collision spheres 1.63).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <future>
#include <string>
#include <utility>
#include <vector>

#include "e2e/machinestage.h"
#include "e2e/zuvorun.h"
#include "platform/pad/pad.h"
#include "support/testutil.h"
#include "tools/lib/discwriter.h"
#include "tools/lib/levelsource.h"
#include "tools/lib/padscript.h"

namespace {
namespace camera_test {

using namespace e2e;
namespace fs = std::filesystem;

namespace {

const std::string kData = testutil::source_dir() + "/data";

std::string ReadAll(const std::string &path) {
  std::vector<unsigned char> bytes = testutil::read_file(path);
  return std::string(bytes.begin(), bytes.end());
}

// A disc of data/ with the probe at the end of the playable levels' worlds
// (before the exit handler they include last) and `level` as its only level;
// `edit`, when given, changes the copied data folder first.
std::string ProbedDisc(const std::string &name, const std::string &level,
                       const std::function<void(const std::string &)> &edit = nullptr) {
  std::string dir = testutil::scratch_dir("camera_" + name);
  std::string data = dir + "/data", disc = dir + "/disc";
  fs::remove_all(data);
  fs::copy(kData, data, fs::copy_options::recursive);
  const std::string exit = "  include \"exit.inc\"\n";
  const std::string probe =
      "  child VKBrick 9990\n    flags 0x12\n    act VKTestCameraProbe 9991\n      flags 0x2\n    end\n  end\n";
  if (edit) edit(data);
  for (const char *l : {"sea", "reef", "machine", "arena"}) {
    std::string path = data + "/" + l + ".lvl";
    std::string text = ReadAll(path);
    size_t at = text.find(exit);
    EXPECT_NE(at, std::string::npos) << l;
    if (at != std::string::npos) text.insert(at, probe);
    testutil::write_text(path, text);
  }
  BuildDisc(data, disc);
  DiscWriter(disc).config("#start\n" + level + "\n#loader\n" + level + "\n#levels\n!Level:" + level + "\n");
  return disc;
}

struct Probe {
  int frame = 0, mode = 0, line = 0, near = 0;
  float x = 0, y = 0, z = 0, body = 0, dist = 0;
};

std::vector<Probe> Probes(const ZuvoRun &r) {
  std::vector<Probe> out;
  for (const std::string &l : r.lines) {
    Probe p;
    if (std::sscanf(l.c_str(), "game: camprobe frame %d cam %f %f %f mode %d line %d near %d body %f dist %f",
                    &p.frame, &p.x, &p.y, &p.z, &p.mode, &p.line, &p.near, &p.body, &p.dist) == 9)
      out.push_back(p);
  }
  return out;
}

struct CamRun {
  std::string name;
  ZuvoRun run;
  std::vector<Probe> probes;
};

// A level alone on its probed disc, played by the pad script text for
// `frames` frames.
CamRun RunLevel(const std::string &name, const std::string &level, const std::string &pad, int frames) {
  std::string disc = ProbedDisc(name, level);
  testutil::write_text(disc + "/pad.txt", pad);
  CamRun r{name, RunZuvoKeeping(disc, {"game: camprobe"}, {"--input", disc + "/pad.txt"}, frames, testutil::fixture_bin()),
           {}};
  r.probes = Probes(r.run);
  return r;
}

std::string PadText(tools::PadScriptWriter &w, const std::string &dir) {
  std::string path = dir + "/pad_text.txt";
  EXPECT_TRUE(w.Save(path));
  return ReadAll(path);
}

// Strokes of swim every `period` frames over [from, to), with stick events.
std::string Strokes(int from, int to, int period, std::vector<std::pair<int, std::string>> events) {
  for (int f = from; f < to; f += period) {
    events.push_back({f, "buttons CROSS"});
    events.push_back({f + 3, "buttons none"});
  }
  std::stable_sort(events.begin(), events.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
  std::string s = "0 connect analog\n";
  for (const auto &[f, cmd] : events) s += std::to_string(f) + " " + cmd + "\n";
  return s;
}

// The machine stage: six strokes ahead from the start, then the stick
// fully left for 22 frames with strokes on: the dolphin ends nose first
// against the side wall left of the valve wheel and stays there.
std::string WheelWallPad() { return Strokes(40, 260, 12, {{112, "lstick 0 128"}, {134, "lstick 128 128"}}); }

// The machine stage as a new player swam it with the keys: left for a
// fifth of a second, four strokes, then a short left and a stroke eight
// times, into the side wall by the wheel.
std::string NewPlayerPad() {
  std::vector<std::pair<int, std::string>> e = {{40, "lstick 0 128"}, {50, "lstick 128 128"}};
  int f = 50;
  for (int i = 0; i < 4; i++, f += 14) e.push_back({f, "buttons CROSS"}), e.push_back({f + 3, "buttons none"});
  for (int i = 0; i < 8; i++, f += 16) {
    e.push_back({f, "lstick 0 128"});
    e.push_back({f, "buttons CROSS"});
    e.push_back({f + 3, "buttons none"});
    e.push_back({f + 6, "lstick 128 128"});
  }
  return Strokes(0, 0, 12, e);
}

// Shots that fly between the dolphin and the camera: the sonar's pulse
// (data/dolphin.inc) and the arena's laser bolt, small moving things sensed
// in the scene's group, which the camera steps aside for like anything
// else; neither is a surface the camera could stand in.
bool Shot(int id) { return id == 712 || id == 2490; }

// The drawn camera's least distance from the dolphin: 0.98 of the levels'
// m_MinTgtDist.
constexpr float kLeastDrawn = 0.98f * 2;

// The first frame of a run that breaks a rule, described; "" when none.
// `shake` is the largest offset a camera shake of the level adds.
std::string FirstFault(const CamRun &r, float shake) {
  for (const Probe &p : r.probes) {
    char at[160];
    std::snprintf(at, sizeof at, "%s frame %d mode %d camera %.3f %.3f %.3f: ", r.name.c_str(), p.frame, p.mode, p.x,
                  p.y, p.z);
    if (p.line != 0 && !Shot(p.line))
      return std::string(at) + "a surface of brick " + std::to_string(p.line) + " between the dolphin and the camera";
    if (p.near) return std::string(at) + "the near plane cuts into a surface";
    if (p.body <= 0) return std::string(at) + "inside the dolphin's body by " + std::to_string(-p.body);
    if (p.dist < kLeastDrawn - shake - 1e-3f)
      return std::string(at) + "closer to the dolphin than its least distance: " + std::to_string(p.dist);
  }
  return "";
}

}  // namespace

TEST(Camera, NeverInsideAWallAModelOrTheDolphinOnThePadRunsOfTheFourLevels) {
  struct Case {
    std::string name, level, pad;
    int frames;
    float shake = 0;  // the level's camera shake (the arena's guardian shakes it by up to 0.8)
  };
  std::vector<Case> cases;
  // The sea: down into the sea bed, at a stone, up and out of the water,
  // on to the edge, and through the kelp left of the start.
  cases.push_back({"sea_seabed", "sea", Strokes(260, 860, 12, {{262, "lstick 128 0"}, {272, "lstick 128 128"}}), 860});
  cases.push_back({"sea_stone", "sea",
                   Strokes(260, 860, 12,
                           {{262, "lstick 64 128"}, {270, "lstick 128 128"}, {282, "lstick 128 0"}, {288, "lstick 128 128"}}),
                   860});
  cases.push_back({"sea_edge", "sea", Strokes(260, 860, 8, {}), 860});
  // The reef: the solution's way (the sonar at the switch, strokes through
  // the cave's mouth), the foes' way left under the wide arch, and to the
  // resting dolphin on the right.
  cases.push_back({"reef_cave", "reef",
                   Strokes(120, 300, 12, {{52, "buttons SQUARE"}, {55, "buttons none"}}), 360});
  cases.push_back({"reef_foes", "reef", Strokes(72, 300, 12, {{60, "lstick 0 128"}, {70, "lstick 128 128"}}), 300});
  // The machine stage: its solution (machinestage.h), and the swim of a new
  // player a little left into the side wall by the valve wheel.
  {
    tools::PadScriptWriter w;
    w.Connect(0);
    MachineSolution(w, 0);
    cases.push_back({"machine_solution", "machine", PadText(w, testutil::scratch_dir("camera_pads")), kMachineOut});
  }
  cases.push_back({"machine_wall", "machine", WheelWallPad(), 320});
  cases.push_back({"machine_keys", "machine", NewPlayerPad(), 320});
  // The sea: up to the surface and back down again, with the air running.
  cases.push_back({"sea_surface", "sea", Strokes(260, 420, 12, {{262, "lstick 128 255"}, {274, "lstick 128 128"}}), 700});
  // The arena: the recorded fight to the third eye.
  cases.push_back(
      {"arena_fight", "arena", ReadAll(testutil::source_dir() + "/tests/e2e/pads/arena_fight.txt"), 1170, 0.8f});

  std::vector<std::future<CamRun>> runs;
  std::vector<float> shakes;
  for (const Case &c : cases) shakes.push_back(c.shake);
  for (const Case &c : cases)
    runs.push_back(std::async(std::launch::async, [&c] { return RunLevel(c.name, c.level, c.pad, c.frames); }));
  for (size_t i = 0; i < runs.size(); i++) {
    CamRun r = runs[i].get();
    ASSERT_EQ(r.run.result.status, 0) << r.name << r.run.result.err;
    // The probe saw the player camera in nearly every frame of the run.
    EXPECT_GT(r.probes.size(), 200u) << r.name;
    EXPECT_EQ(FirstFault(r, shakes[i]), "") << r.name;
  }
}

namespace {

#ifdef ZUVO_HAVE_PNG
constexpr bool kHavePng = true;
#else
constexpr bool kHavePng = false;
#endif

// Pixels of the valve wheel's red in a picture.
int WheelRed(const Png &png) {
  int n = 0;
  for (uint32_t c : png.rgba) {
    int r = c & 0xff, g = (c >> 8) & 0xff, b = (c >> 16) & 0xff;
    if (r > 90 && r > 2 * g && r > 2 * b) n++;
  }
  return n;
}

}  // namespace

// The machine stage's first room: a dolphin swimming into its left side
// wall, by the wheel or further back (the two swims of the test above),
// does not leave the camera behind it looking at the blank wall. From the
// moment it comes near that wall the camera takes the room's camera point,
// high in the right-hand back corner, and holds it while the dolphin stays
// there: its pictures show the dolphin, the wall, the red valve wheel and
// the doorway beside it.
TEST(Camera, TheMachineStagesFirstRoomShowsTheWheelAndTheWayOnNotABlankWall) {
  if (!kHavePng) GTEST_SKIP() << "built without libpng";
  struct Case {
    std::string name, pad;
  };
  const Case cases[] = {{"room_wall", WheelWallPad()}, {"room_keys", NewPlayerPad()}};
  for (const Case &c : cases) {
    std::string disc = ProbedDisc(c.name, "machine");
    testutil::write_text(disc + "/pad.txt", c.pad);
    std::string shots = disc + "/shots";
    ZuvoRun r = RunZuvoKeeping(disc, {"game: camprobe", "game: player dt"},
                               {"--input", disc + "/pad.txt", "--shot-frames", "200,300", "--shot-dir", shots}, 320,
                               testutil::fixture_bin());
    ASSERT_EQ(r.result.status, 0) << c.name << r.result.err;
    std::vector<Probe> probes = Probes(r);
    ASSERT_GT(probes.size(), 300u) << c.name;
    // The camera point holds from frame 130 to the end: the camera stands
    // at it once it has got there.
    for (const Probe &p : probes) {
      if (p.frame < 130) continue;
      EXPECT_EQ(p.mode, 2) << c.name << " frame " << p.frame;
      if (p.frame >= 170) {
        EXPECT_FLOAT_EQ(p.x, 6.0f) << c.name << " frame " << p.frame;
        EXPECT_FLOAT_EQ(p.y, -7.0f) << c.name << " frame " << p.frame;
        EXPECT_FLOAT_EQ(p.z, -36.0f) << c.name << " frame " << p.frame;
      }
    }
    // The dolphin ends against the side wall (its inner face at x -12).
    size_t last = r.lines.size();
    while (last > 0 && r.lines[last - 1].rfind("game: player dt", 0) != 0) last--;
    ASSERT_GT(last, 0u);
    float x = 0;
    ASSERT_EQ(std::sscanf(r.lines[last - 1].c_str() + r.lines[last - 1].find(" pos "), " pos %f", &x), 1);
    EXPECT_LT(x, -10.0f) << c.name;
    for (const char *frame : {"200", "300"}) {
      Png png;
      ASSERT_TRUE(ReadPng(shots + "/frame000" + frame + ".png", png)) << c.name << " " << frame;
      EXPECT_GT(WheelRed(png), 50) << c.name << " frame " << frame;
    }
  }
}

namespace {

// Replaces the one `from` of a copied data file with `to`.
void Replace(const std::string &path, const std::string &from, const std::string &to) {
  std::string text = ReadAll(path);
  size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << path << ": " << from;
  if (at == std::string::npos) return;
  testutil::write_text(path, text.replace(at, from.size(), to));
}

// The sea with the dolphin resting 1 under the surface (at height -1,
// facing the sea's start); with `drawn` false its body is not drawn.
std::string DolphinUnderTheSurface(const std::string &name, bool drawn) {
  return ProbedDisc(name, "sea", [drawn](const std::string &data) {
    Replace(data + "/sea.lvl", "prop VKBrick.mtx at 17 -16 2 0 180 0", "prop VKBrick.mtx at 17 -1 2 0 180 0");
    if (!drawn)
      Replace(data + "/dolphin.inc", "      prop VKModel.m_3dModelID resource GMDL \"dolphin\" \"\"\n",
              "      prop VKModel.m_3dModelID resource GMDL \"dolphin\" \"\"\n"
              "      prop VKModel.m_RenderSetting int 0x808E2\n");
  });
}

}  // namespace

// A dolphin resting 1 under the sea's surface: the camera takes the surface
// view on its own and stands 1.7 above the dolphin (0.98 of it drawn: 0.666
// over the water) and 5 from it across (4.9 drawn), above the water looking
// down at it; the water's underside, drawn from below only, does not hide
// it there: the picture with the dolphin differs from the one without it
// in thousands of pixels (none while the opaque underside covered it).
TEST(Camera, ADolphinJustUnderTheSurfaceShowsToTheSurfaceView) {
  if (!kHavePng) GTEST_SKIP() << "built without libpng";
  auto run = [](bool drawn) {
    const std::string name = drawn ? "under_surface" : "under_surface_hidden";
    std::string disc = DolphinUnderTheSurface(name, drawn);
    testutil::write_text(disc + "/pad.txt", "0 connect analog\n");
    return std::make_pair(
        RunZuvoKeeping(disc, {"game: camprobe", "game: player dt"},
                       {"--input", disc + "/pad.txt", "--shot-frames", "100", "--shot-dir", disc + "/shots"}, 101,
                       testutil::fixture_bin()),
        disc + "/shots/frame000100.png");
  };
  auto hidden = std::async(std::launch::async, run, false);
  std::pair<ZuvoRun, std::string> runs[2] = {{}, run(true)};
  runs[0] = hidden.get();
  Png pictures[2];
  for (int drawn = 0; drawn < 2; drawn++) {
    const ZuvoRun &r = runs[drawn].first;
    const std::string name = drawn ? "under_surface" : "under_surface_hidden";
    ASSERT_EQ(r.result.status, 0) << name << r.result.err;
    std::vector<Probe> probes = Probes(r);
    ASSERT_GT(probes.size(), 90u) << name;
    float x = 0, y = 0, z = 0;
    int first = Find(r.lines, "game: player dt");
    ASSERT_NE(first, -1);
    ASSERT_TRUE(PosOf(r.lines[(size_t)first], x, y, z)) << r.lines[(size_t)first];
    EXPECT_EQ(y, -1.0f) << name;
    for (const Probe &p : probes) {
      if (p.frame < 60) continue;
      EXPECT_EQ(p.mode, 3) << name << " frame " << p.frame;
      EXPECT_NEAR(p.y, -1 + 0.98f * 1.7f, 1e-3f) << name << " frame " << p.frame;
      EXPECT_NEAR(std::hypot(p.x - x, p.z - z), 0.98f * 5, 1e-3f) << name << " frame " << p.frame;
      EXPECT_EQ(p.line, 0) << name << " frame " << p.frame;
    }
    ASSERT_TRUE(ReadPng(runs[drawn].second, pictures[drawn])) << name;
  }
  ASSERT_EQ(pictures[0].rgba.size(), pictures[1].rgba.size());
  size_t differ = 0;
  for (size_t i = 0; i < pictures[0].rgba.size(); i++) {
    int most = 0;
    for (int k = 0; k < 3; k++)
      most = std::max(most, std::abs((int)((pictures[0].rgba[i] >> (8 * k)) & 0xFF) -
                                     (int)((pictures[1].rgba[i] >> (8 * k)) & 0xFF)));
    differ += most > 24;
  }
  EXPECT_GT(differ, 3000u) << differ;
}

}  // namespace camera_test
}  // namespace
