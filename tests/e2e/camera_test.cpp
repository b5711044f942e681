// The player camera on the demo disc's four levels, played by pad scripts
// headless in virtual time: a probe act added at the end of each level's
// world (tests/support/acts/cameraprobe.h) tells in every frame where the
// drawn camera stands against the scene and the dolphin. On every run the
// line from the dolphin to the camera crosses no surface that the camera
// keeps out of (no wall, stone, kelp or model between them: the camera is
// neither inside nor behind one), the camera's near plane cuts into none,
// it reaches into the dolphin's body only where a surface right behind it
// has pulled it in (a dolphin with its tail at a wall leaves it no more
// room), and it never comes closer to the dolphin than the levels' least
// camera distance lets it (0.98 of 1.3: over the tail stock; the dolphin
// reaches 1.5 from its middle, and a dolphin whose tail touches a wall has
// its middle about 1.4 from the wall, so that the least distance keeps the
// camera in front of the wall).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdint>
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
#include "platform/pad/padkeys.h"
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
  int frame = 0, mode = 0, line = 0, near = 0, back = 0;
  float x = 0, y = 0, z = 0, body = 0, dist = 0;
};

std::vector<Probe> Probes(const ZuvoRun &r) {
  std::vector<Probe> out;
  for (const std::string &l : r.lines) {
    Probe p;
    if (std::sscanf(l.c_str(),
                    "game: camprobe frame %d cam %f %f %f mode %d line %d near %d body %f dist %f back %d", &p.frame,
                    &p.x, &p.y, &p.z, &p.mode, &p.line, &p.near, &p.body, &p.dist, &p.back) == 10)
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

// A player at the keyboard (the program's keys for the pad): X strokes, a
// key of the left stick held over frames leans the stick as the program
// leans it for a held key (plat::PadKeyStick), and J or L, the right
// stick's keys, lean it all the way.
class Keys {
 public:
  // Strokes every `period` frames over [from, to).
  Keys &Swim(int from, int to, int period = 12) {
    for (int f = from; f < to; f += period) ev_.push_back({f, "buttons CROSS"}), ev_.push_back({f + 3, "buttons none"});
    return *this;
  }
  // A or D (dir -1 or +1) held over [from, to).
  Keys &Steer(int from, int to, int dir) {
    for (int f = from; f < to; f++)
      ev_.push_back({f, "lstick " + std::to_string(128 + dir * plat::PadKeyStick::Ramp(f - from + 1)) + " 128"});
    ev_.push_back({to, "lstick 128 128"});
    return *this;
  }
  // A tap of J (the right stick left, five frames): the dolphin turns about.
  Keys &TurnAbout(int at) {
    ev_.push_back({at, "rstick 0 128"});
    ev_.push_back({at + 5, "rstick 128 128"});
    return *this;
  }
  std::string Text() const { return Strokes(0, 0, 12, ev_); }

 private:
  std::vector<std::pair<int, std::string>> ev_;
};

// Shots that fly between the dolphin and the camera: the sonar's pulse
// (data/dolphin.inc) and the arena's laser bolt, small moving things sensed
// in the scene's group, which the camera steps aside for like anything
// else; neither is a surface the camera could stand in.
bool Shot(int id) { return id == 712 || id == 2490; }

// The drawn camera's least distance from the dolphin: 0.98 of the levels'
// m_MinTgtDist.
constexpr float kLeastDrawn = 0.98f * 1.3f;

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
    if (p.body <= 0 && !p.back)
      return std::string(at) + "inside the dolphin's body by " + std::to_string(-p.body) + " with room behind";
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
  // Straight on from the start through the gassed doorway to the closed
  // iris door, turned about there and left alone: the camera behind the
  // dolphin is pulled in by the door (before the least distance of 1.3 it
  // stood in the door's leaf, a red screen).
  cases.push_back({"machine_door", "machine", Keys().Swim(40, 300).TurnAbout(330).Text(), 700});
  // The sea: up to the surface and back down again, with the air running.
  cases.push_back({"sea_surface", "sea", Strokes(260, 420, 12, {{262, "lstick 128 255"}, {274, "lstick 128 128"}}), 700});
  // The arena: the recorded fight to the third eye and the rock fall (its
  // way out, in frame 1100, leads to the credits, which this disc lacks).
  cases.push_back(
      {"arena_fight", "arena", ReadAll(testutil::source_dir() + "/tests/e2e/pads/arena_fight.txt"), 1090, 0.8f});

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

// Replaces the one `from` of a copied data file with `to`.
void Replace(const std::string &path, const std::string &from, const std::string &to) {
  std::string text = ReadAll(path);
  size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << path << ": " << from;
  if (at == std::string::npos) return;
  testutil::write_text(path, text.replace(at, from.size(), to));
}

// The dolphin's body not drawn (data/dolphin.inc in a copied data folder):
// the same run's pictures without it.
void HideDolphin(const std::string &data) {
  Replace(data + "/dolphin.inc", "      prop VKModel.m_3dModelID resource GMDL \"dolphin\" \"\"\n",
          "      prop VKModel.m_3dModelID resource GMDL \"dolphin\" \"\"\n"
          "      prop VKModel.m_RenderSetting int 0x808E2\n");
}

// One pad played on two discs at once, the dolphin drawn on one and its
// body hidden on the other (`disc(drawn)` makes each): the runs keep the
// lines with the prefixes and write the pictures of `shots` (of
// `hiddenShots` on the hidden disc, when given) into their shot folders.
struct SeenAndHidden {
  ZuvoRun seen, hidden;
  std::string shots, shotsHidden;
};
SeenAndHidden RunSeenAndHidden(const std::function<std::string(bool drawn)> &disc, const std::string &pad,
                               const std::vector<std::string> &keep, const std::string &shots, int frames,
                               const std::string &hiddenShots = "") {
  auto run = [&](bool drawn) {
    const std::string d = disc(drawn);
    testutil::write_text(d + "/pad.txt", pad);
    const std::string list = drawn || hiddenShots.empty() ? shots : hiddenShots;
    return std::make_pair(RunZuvoKeeping(d, keep,
                                         {"--input", d + "/pad.txt", "--shot-frames", list, "--shot-dir", d + "/shots"},
                                         frames, testutil::fixture_bin()),
                          d + "/shots");
  };
  auto hidden = std::async(std::launch::async, run, false);
  auto [seen, shotsSeen] = run(true);
  auto [unseen, shotsUnseen] = hidden.get();
  return SeenAndHidden{std::move(seen), std::move(unseen), shotsSeen, shotsUnseen};
}

// Pixels in which two pictures differ by more than 24 in a colour channel
// (a dolphin drawn in one and not in the other).
size_t Differing(const Png &a, const Png &b) { return DifferingPixels(a, b, 24); }

// The share of a picture's pixels that are near black (their channels add
// up to less than 60 of 765): an all-dark screen has most of them.
float DarkShare(const Png &png) {
  size_t n = 0;
  for (uint32_t c : png.rgba) n += (int)(c & 0xff) + (int)((c >> 8) & 0xff) + (int)((c >> 16) & 0xff) < 60;
  return png.rgba.empty() ? 1.0f : (float)n / (float)png.rgba.size();
}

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
// does not leave the camera behind it looking at the blank wall, nor far
// off with the dolphin lost against the wall. From the moment it comes
// near that wall the camera takes one of the room's camera points and
// holds it while the dolphin stays there: by the wheel (the first swim
// ends in the corner left of it) the point behind it on the right, 9
// from the wheel; by the side wall further back (the second swim) the
// point high in the room's right-hand back corner, which sees the dolphin
// from the side. Their pictures show the dolphin (they differ from the
// same run's pictures with the dolphin's body not drawn in hundreds of
// pixels: 600 and more by the wheel, where the dolphin is 11 from the
// camera, 250 and more by the side wall, 21 from it), the wall, the red
// valve wheel and the doorway beside it.
TEST(Camera, TheMachineStagesFirstRoomShowsTheDolphinTheWheelAndTheWayOnNotABlankWall) {
  if (!kHavePng) GTEST_SKIP() << "built without libpng";
  struct Case {
    std::string name, pad;
    int from;         // the first frame at the camera point
    float x, y, z;    // the point, where the camera stands from frame 200 on
    int dolphin;      // pixels at least that the dolphin's body changes
  };
  const Case cases[] = {{"room_wall", WheelWallPad(), 130, -3, -10, -19, 600},
                        {"room_keys", NewPlayerPad(), 115, 6, -7, -36, 250}};
  for (const Case &c : cases) {
    auto [r, rh, shots, shotsHidden] = RunSeenAndHidden(
        [&c](bool drawn) {
          return ProbedDisc(c.name + (drawn ? "" : "_hidden"), "machine", drawn ? nullptr : HideDolphin);
        },
        c.pad, {"game: camprobe", "game: player dt"}, "200,300", 320);
    ASSERT_EQ(r.result.status, 0) << c.name << r.result.err;
    ASSERT_EQ(rh.result.status, 0) << c.name << rh.result.err;
    std::vector<Probe> probes = Probes(r);
    ASSERT_GT(probes.size(), 300u) << c.name;
    // The camera point holds from its first frame to the end: the camera
    // stands at it once it has got there.
    for (const Probe &p : probes) {
      if (p.frame < c.from) {
        EXPECT_EQ(p.mode, 0) << c.name << " frame " << p.frame;
        continue;
      }
      EXPECT_EQ(p.mode, 2) << c.name << " frame " << p.frame;
      if (p.frame >= 200) {
        EXPECT_FLOAT_EQ(p.x, c.x) << c.name << " frame " << p.frame;
        EXPECT_FLOAT_EQ(p.y, c.y) << c.name << " frame " << p.frame;
        EXPECT_FLOAT_EQ(p.z, c.z) << c.name << " frame " << p.frame;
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
      Png png, without;
      ASSERT_TRUE(ReadPng(shots + "/frame000" + frame + ".png", png)) << c.name << " " << frame;
      ASSERT_TRUE(ReadPng(shotsHidden + "/frame000" + frame + ".png", without)) << c.name << " " << frame;
      EXPECT_GT(WheelRed(png), 50) << c.name << " frame " << frame;
      EXPECT_GT(Differing(png, without), (size_t)c.dolphin) << c.name << " frame " << frame;
    }
  }
}

namespace {

// The sea with the dolphin resting 1 under the surface (at height -1,
// facing the sea's start); with `drawn` false its body is not drawn.
std::string DolphinUnderTheSurface(const std::string &name, bool drawn) {
  return ProbedDisc(name, "sea", [drawn](const std::string &data) {
    Replace(data + "/sea.lvl", "prop VKBrick.mtx at 17 -16 2 0 180 0", "prop VKBrick.mtx at 17 -1 2 0 180 0");
    if (!drawn) HideDolphin(data);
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
  const SeenAndHidden both = RunSeenAndHidden(
      [](bool drawn) { return DolphinUnderTheSurface(drawn ? "under_surface" : "under_surface_hidden", drawn); },
      "0 connect analog\n", {"game: camprobe", "game: player dt"}, "100", 101);
  const std::pair<const ZuvoRun &, std::string> runs[2] = {{both.hidden, both.shotsHidden + "/frame000100.png"},
                                                           {both.seen, both.shots + "/frame000100.png"}};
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
  const size_t differ = Differing(pictures[0], pictures[1]);
  EXPECT_GT(differ, 3000u) << differ;
}


namespace {

// The machine stage's first room as a new player crosses it at the
// keyboard: A held for 0.8 s aims at the red wheel left of the doorway,
// strokes two a second swim into it and rub it (sliding along the wall);
// X through the hall's talk when the gas stops; D held for 2 s turns right
// along the wall to the doorway, A for 1.6 s left into it, and strokes on
// through the doorway and the pump room up to the closed iris door.
std::string FirstRoomByHand() {
  return Keys().Steer(40, 60, -1).Swim(40, 200).Swim(200, 250, 15).Steer(250, 300, 1).Swim(250, 370).Steer(370, 410, -1)
      .Swim(370, 560)
      .Text();
}

// Every --shot-frames picture of a run (frames from `from` to `to` by
// `step`), as the option's list.
std::string ShotList(int from, int to, int step) {
  std::string s;
  for (int f = from; f <= to; f += step) s += (s.empty() ? "" : ",") + std::to_string(f);
  return s;
}

std::string ShotPath(const std::string &dir, int frame) {
  char name[32];
  std::snprintf(name, sizeof name, "/frame%06d.png", frame);
  return dir + name;
}

}  // namespace

// The machine stage's first room crossed by hand (FirstRoomByHand): the
// wheel turns under the dolphin's rubbing and shuts the gas within 6
// seconds of the first stroke (frame 190: rubbed, the wheel speeds up by
// a degree a frame to six, and a full turn takes a little more than 2.5 s
// of rubbing, while the dolphin slides along the wall towards the corner);
// the dolphin then swims through the doorway (past the partition's far
// face, z -9) and on to the iris door. All the while the camera is clear of
// the walls (the probe finds no surface between it and the dolphin and
// none cut by its near plane), no picture from the fade-in on is an
// all-dark screen (at most a third of its pixels near black), and while the
// dolphin rubs the wheel the pictures show it (they differ from the same
// run's pictures without the dolphin's body in 250 pixels and more: the
// dolphin 11 from the camera, seen from behind on the right) beside the red
// wheel.
TEST(Camera, TheMachineStagesFirstRoomCrossedByHandTurnsTheWheelInView) {
  if (!kHavePng) GTEST_SKIP() << "built without libpng";
  const std::string pad = FirstRoomByHand();
  const std::string shotList = ShotList(40, 540, 20);
  auto [r, rh, shots, shotsHidden] = RunSeenAndHidden(
      [](bool drawn) {
        return ProbedDisc(drawn ? "by_hand" : "by_hand_hidden", "machine", drawn ? nullptr : HideDolphin);
      },
      pad, {"game: camprobe", "game: player dt", "game: JQCsapAct 1631 closes", "game: player hurt"}, shotList, 560,
      "140,160,180");
  ASSERT_EQ(r.result.status, 0) << r.result.err;
  ASSERT_EQ(rh.result.status, 0) << rh.result.err;
  // The gas shuts by hand, and rubbing the wheel (nor the swim through
  // the doorway after) costs no health: no cloud reaches the wheel. (With
  // a grate in the doorway's left side too, the dolphin was hurt three
  // times at the wheel, in frames 135, 150 and 165.)
  EXPECT_EQ(FrameOf(r.lines, "game: JQCsapAct 1631 closes at "), 190) << Lines(r.lines);
  EXPECT_EQ(Find(r.lines, "game: player hurt"), -1) << Lines(r.lines);
  // Through the doorway: the first frame past the partition.
  int through = -1;
  for (const std::string &l : r.lines) {
    float x = 0, y = 0, z = 0;
    if (l.rfind("game: player dt", 0) == 0 && PosOf(l, x, y, z) && z > -9) {
      through = 1;
      break;
    }
  }
  EXPECT_EQ(through, 1) << "the dolphin never passed the doorway";
  CamRun cr{"by_hand", r, Probes(r)};
  ASSERT_GT(cr.probes.size(), 500u);
  EXPECT_EQ(FirstFault(cr, 0), "");
  for (int f = 40; f <= 540; f += 20) {
    Png png;
    ASSERT_TRUE(ReadPng(ShotPath(shots, f), png)) << f;
    EXPECT_LT(DarkShare(png), 0.34f) << "frame " << f;
  }
  for (int f : {140, 160, 180}) {
    Png png, without;
    ASSERT_TRUE(ReadPng(ShotPath(shots, f), png)) << f;
    ASSERT_TRUE(ReadPng(ShotPath(shotsHidden, f), without)) << f;
    EXPECT_GT(WheelRed(png), 1000) << "frame " << f;
    EXPECT_GT(Differing(png, without), 250u) << "frame " << f;
  }
}

namespace {

// A copy of data/ whose dolphin wears a plain magenta skin: the pictures of
// a run are those of the disc but where the dolphin shows, and its pixels
// are those of that hue (nothing else in the machine stage has it).
void MarkDolphin(const std::string &data) {
  Replace(data + "/machine.lvl", "texture dolphin_skin dolphin size 128 64",
          "texture dolphin_skin solid size 128 64 color 1 0 1");
}

// The pixels of a picture that show the magenta dolphin: red and blue well
// over green, however the light and the fog shade it.
int DolphinPixels(const Png &png) {
  int n = 0;
  for (uint32_t c : png.rgba) {
    int r = c & 0xff, g = (c >> 8) & 0xff, b = (c >> 16) & 0xff;
    n += r > g + 40 && b > g + 40;
  }
  return n;
}

}  // namespace

// The machine stage's solution (machinestage.h): the dolphin touches the
// panel (frame 587), turns about in front of it (L, frame 600) and rests
// there until it swims off for the door (about frame 690). The panel's
// plate and the wall stand right behind it: the following camera, pulled
// in by them, came to 1.54 from the dolphin's middle, at its tail (the
// least distance, 1.3, is no help: the camera is farther than it), and the
// dolphin filled the screen for three seconds (39,000 to 57,000 of the
// picture's 327,680 pixels in frames 630 to 670, where it takes about
// 2,500 following at its follow distance). A camera point by the panel
// takes the camera while the dolphin is in front of it: 7 to 8 from the
// dolphin (at least 5 from the touch to the swim off), the dolphin shows
// at a normal size (between 500 and 10,000 pixels) in every picture.
TEST(Camera, ATurnAboutAtThePanelLeavesTheDolphinItsSizeInThePicture) {
  if (!kHavePng) GTEST_SKIP() << "built without libpng";
  tools::PadScriptWriter w;
  w.Connect(0);
  MachineSolution(w, 0);
  const std::string disc = ProbedDisc("panel_turn", "machine", MarkDolphin);
  ASSERT_TRUE(w.Save(disc + "/pad.txt"));
  ZuvoRun r = RunZuvoKeeping(disc, {"game: camprobe", "game: JXCpanel 1661 touched"},
                             {"--input", disc + "/pad.txt", "--shot-frames", ShotList(610, 690, 10), "--shot-dir",
                              disc + "/shots"},
                             700, testutil::fixture_bin());
  ASSERT_EQ(r.result.status, 0) << r.result.err;
  EXPECT_EQ(FrameOf(r.lines, "game: JXCpanel 1661 touched in frame "), kMachinePanel);
  CamRun cr{"panel_turn", r, Probes(r)};
  ASSERT_GT(cr.probes.size(), 650u);
  EXPECT_EQ(FirstFault(cr, 0), "");
  for (const Probe &p : cr.probes) {
    if (p.frame < kMachinePanel || p.frame > 690) continue;
    EXPECT_GT(p.dist, 5.0f) << "frame " << p.frame;
  }
  for (int f = 610; f <= 690; f += 10) {
    Png png;
    ASSERT_TRUE(ReadPng(ShotPath(disc + "/shots", f), png)) << f;
    const int dolphin = DolphinPixels(png);
    EXPECT_GT(dolphin, 500) << "frame " << f;
    EXPECT_LT(dolphin, 10000) << "frame " << f;
  }
}

namespace {

// The reef with the dolphin 9 before the foot of the wide arch's pillar on
// the start's side (the arch stands at x -18, z -14, turned by 70 degrees:
// that foot at x -20.4, z -20.6), facing it.
void BeforeThePillar(const std::string &data) {
  Replace(data + "/reef.lvl", "prop VKBrick.mtx at 0 -14 -34 0 180 0", "prop VKBrick.mtx at -20.4 -17 -29.6 0 180 0");
}

}  // namespace

// The reef's arch pillar: the dolphin swims into it, turns about (J) and is
// left alone for 36 seconds, its tail at the pillar. The camera behind it
// has no room there: the pillar pulls it in (a surface right behind it, as
// close as 1.6 from the dolphin, into the tail), and it stays in front of
// the pillar all the while, through the dolphin's idle look at it and
// back (with the least distance of 2 it stood inside the pillar for the
// whole rest, a screen of rock); every picture shows the dolphin. (Its
// idle look starts too, and stops as soon as its turning bumps it against
// the pillar: a step with a push-out is not idle.) A
// stroke away from the pillar then brings the camera back behind the
// dolphin at its follow distance (0.98 of the 6.25 to the follow point).
TEST(Camera, ATurnAboutAtTheReefsArchPillarKeepsTheCameraOutOfIt) {
  if (!kHavePng) GTEST_SKIP() << "built without libpng";
  const std::string pad = Keys().Swim(40, 160).TurnAbout(200).Swim(1100, 1200).Text();
  const std::string shotList = "400,700,900,1050";
  auto [r, rh, shots, shotsHidden] = RunSeenAndHidden(
      [](bool drawn) {
        return ProbedDisc(drawn ? "pillar" : "pillar_hidden", "reef", [drawn](const std::string &data) {
          BeforeThePillar(data);
          if (!drawn) HideDolphin(data);
        });
      },
      pad, {"game: camprobe"}, shotList, 1300);
  ASSERT_EQ(r.result.status, 0) << r.result.err;
  ASSERT_EQ(rh.result.status, 0) << rh.result.err;
  CamRun cr{"pillar", r, Probes(r)};
  ASSERT_GT(cr.probes.size(), 1200u);
  EXPECT_EQ(FirstFault(cr, 0), "");
  // Pulled in by the pillar behind it while the dolphin rests.
  int pinned = 0, lookAt = 0;
  for (const Probe &p : cr.probes) {
    if (p.frame < 300 || p.frame >= 1100) continue;
    pinned += p.back && p.dist < 2;
    lookAt += p.mode == 2;
  }
  EXPECT_GT(pinned, 400);
  EXPECT_GT(lookAt, 0);
  // Back behind the dolphin, clear, after the strokes away.
  const Probe &end = cr.probes.back();
  EXPECT_EQ(end.mode, 0);
  EXPECT_NEAR(end.dist, 0.98f * std::sqrt(0.8f * 0.8f + 6.2f * 6.2f), 0.05f) << end.frame;
  EXPECT_EQ(end.back, 0);
  for (int f : {400, 700, 900, 1050}) {
    Png png, without;
    ASSERT_TRUE(ReadPng(ShotPath(shots, f), png)) << f;
    ASSERT_TRUE(ReadPng(ShotPath(shotsHidden, f), without)) << f;
    EXPECT_GT(Differing(png, without), 3000u) << "frame " << f;
  }
}

// A turn-about in open water (the machine stage's first room, four strokes
// from the start, far from its walls and camera points) and a long rest:
// the camera comes back behind the dolphin within two seconds and stands at
// its follow distance (0.98 of the 6.25 to the follow point, 0.8 over and
// 6.2 behind it) until the dolphin's idle look (after 601 qualifying steps
// of rest it turns to face the camera, which holds still, and turns back);
// then it follows again, back at its follow distance.
TEST(Camera, AfterATurnAboutAndTheIdleLookTheCameraComesBackBehindTheDolphin) {
  std::string disc = ProbedDisc("turn_about", "machine");
  testutil::write_text(disc + "/pad.txt", Keys().Swim(40, 80).TurnAbout(150).Text());
  ZuvoRun r = RunZuvoKeeping(disc, {"game: camprobe", "game: player dt"}, {"--input", disc + "/pad.txt"}, 1200,
                             testutil::fixture_bin());
  ASSERT_EQ(r.result.status, 0) << r.result.err;
  CamRun cr{"turn_about", r, Probes(r)};
  ASSERT_GT(cr.probes.size(), 1100u);
  EXPECT_EQ(FirstFault(cr, 0), "");
  const float follow = 0.98f * std::sqrt(0.8f * 0.8f + 6.2f * 6.2f);
  int lookFrom = -1, lookTo = -1;
  for (const Probe &p : cr.probes) {
    if (p.mode == 2 && lookFrom < 0) lookFrom = p.frame;
    if (p.mode == 2) lookTo = p.frame;
  }
  ASSERT_GT(lookFrom, 700) << "no idle look";
  EXPECT_LT(lookTo, 1150);
  for (const Probe &p : cr.probes) {
    // Behind the dolphin from two seconds after the turn about to the look,
    // and again from a second after it.
    if ((p.frame >= 205 && p.frame < lookFrom) || p.frame > lookTo + 25) {
      EXPECT_EQ(p.mode, 0) << p.frame;
      EXPECT_NEAR(p.dist, follow, 0.05f) << p.frame;
    }
  }
  // Behind: the turned dolphin faces the start's wall (-z), the camera is on
  // its far side.
  float x = 0, y = 0, z = 0;
  size_t last = r.lines.size();
  while (last > 0 && r.lines[last - 1].rfind("game: player dt", 0) != 0) last--;
  ASSERT_GT(last, 0u);
  ASSERT_TRUE(PosOf(r.lines[last - 1], x, y, z));
  EXPECT_GT(cr.probes.back().z, z + 5);
}

// The arena's recorded fight (pads/arena_fight.txt): each charge that puts
// out an eye (frames 558 and 723) throws the dolphin back, 12 in the
// first frame, and the water brakes it (data/arena.lvl): it glides on to
// 30 to 40 from where the eye was lost, not 60 to the end wall. The camera
// trails the arena's dolphin by 11 and stays behind it: in each of the 42
// frames after either throw the dolphin shows (the pictures differ from
// the same run's pictures with its body not drawn in 40 pixels or more:
// 78 at the least, the dolphin seen from behind, small, under a line of
// the shells' talk). Before, the thrown dolphin flew past the camera,
// which trailed it by 10, to the end wall 60 back in five frames, and the
// camera, turning about toward it and back, showed the end wall: the
// dolphin was not in 39 of the 42 pictures after the first throw and 26
// after the second.
TEST(Camera, TheArenasDolphinThrownBackByAnEyeStaysInThePicture) {
  if (!kHavePng) GTEST_SKIP() << "built without libpng";
  const int throws[] = {558, 723};
  constexpr int kAfter = 42;
  std::string shotList;
  for (int t : throws)
    for (int f = t + 1; f <= t + kAfter; f++) shotList += (shotList.empty() ? "" : ",") + std::to_string(f);
  auto [r, rh, shots, shotsHidden] = RunSeenAndHidden(
      [](bool drawn) { return ProbedDisc(drawn ? "arena_throw" : "arena_throw_hidden", "arena", drawn ? nullptr : HideDolphin); },
      ReadAll(testutil::source_dir() + "/tests/e2e/pads/arena_fight.txt"), {"game: TRFoeHead", "game: player dt"},
      shotList, throws[1] + kAfter + 2);
  ASSERT_EQ(r.result.status, 0) << r.result.err;
  ASSERT_EQ(rh.result.status, 0) << rh.result.err;
  EXPECT_NE(Find(r.lines, "game: TRFoeHead 2423 eye 1 hit, health 0 in frame 558"), -1) << Lines(r.lines);
  EXPECT_NE(Find(r.lines, "game: TRFoeHead 2423 eye 2 hit, health 0 in frame 723"), -1) << Lines(r.lines);
  std::vector<std::string> steps = Select(r.lines, "game: player dt ");
  ASSERT_GT(steps.size(), (size_t)(throws[1] + kAfter));
  for (int t : throws) {
    // Thrown back (along +z, away from the head) and braked: how far it
    // went in the first frame and in the 42.
    float x0 = 0, y0 = 0, z0 = 0, x1 = 0, y1 = 0, z1 = 0, x = 0, y = 0, z = 0;
    ASSERT_TRUE(PosOf(steps[(size_t)t - 1], x0, y0, z0));
    ASSERT_TRUE(PosOf(steps[(size_t)t], x1, y1, z1));
    ASSERT_TRUE(PosOf(steps[(size_t)(t + kAfter - 1)], x, y, z));
    EXPECT_GT(z1 - z0, 10.0f) << "the throw after frame " << t;
    EXPECT_GT(z - z0, 30.0f) << "the throw after frame " << t;
    EXPECT_LT(z - z0, 45.0f) << "the throw after frame " << t;
    int unseen = 0;
    size_t least = SIZE_MAX;
    for (int f = t + 1; f <= t + kAfter; f++) {
      Png png, without;
      ASSERT_TRUE(ReadPng(ShotPath(shots, f), png)) << f;
      ASSERT_TRUE(ReadPng(ShotPath(shotsHidden, f), without)) << f;
      const size_t n = Differing(png, without);
      least = std::min(least, n);
      if (n < 40) unseen++;
    }
    EXPECT_EQ(unseen, 0) << "frames without the dolphin after the throw in frame " << t << " (least " << least
                         << " pixels)";
  }
}

namespace {

// Pixels of the picture's middle (the middle half across and down) in
// which two pictures differ by more than 24 in a colour channel.
size_t DifferingInTheMiddle(const Png &a, const Png &b) {
  if (a.width != b.width || a.height != b.height) return 0;
  size_t n = 0;
  for (int y = a.height / 4; y < a.height * 3 / 4; y++)
    for (int x = a.width / 4; x < a.width * 3 / 4; x++) {
      const uint32_t p = a.at(x, y), q = b.at(x, y);
      for (int s = 0; s < 24; s += 8)
        if (std::abs((int)(p >> s & 0xFF) - (int)(q >> s & 0xFF)) > 24) {
          n++;
          break;
        }
    }
  return n;
}

}  // namespace

// The reef's switch on the newcomer's way (tests/e2e/pads/reef_way_out.txt:
// the sonar at the switch straight ahead, then strokes on to the cave):
// the dolphin swims over the round stone button, and the camera behind it
// keeps out of the button (a sphere round it in the camera's group) and
// passes over it too. In every picture from the first stroke until the
// dolphin is well past the switch (frames 120 to 260) the dolphin shows
// in the middle of the picture: the middle half of the picture differs
// from the same run's picture without the dolphin's body in 500 pixels
// and more (about 1,100 at the fewest, as the dolphin swims off from the
// camera before it catches up). With the switch in the dolphin's way
// at its depth the dolphin swam through it and the camera after it: 18
// pictures (frames 191 to 208) had fewer than 500, 17 of them (from 192)
// 22 or none, showing the switch, from behind and then from inside it
// filling the screen, and no dolphin. The sonar still throws the switch,
// the probe finds the camera clear of every surface all the way, and the
// dolphin still leaves by the cave's glow.
TEST(Camera, TheReefsSwitchOnTheNewcomersWayNeverHidesTheDolphin) {
  if (!kHavePng) GTEST_SKIP() << "built without libpng";
  const std::string pad = ReadAll(testutil::source_dir() + "/tests/e2e/pads/reef_way_out.txt");
  auto [r, rh, shots, shotsHidden] = RunSeenAndHidden(
      [](bool drawn) { return ProbedDisc(drawn ? "switch" : "switch_hidden", "reef", drawn ? nullptr : HideDolphin); },
      pad, {"game: camprobe", "game: state frame", "game: level exit "}, ShotList(120, 260, 1), 380);
  ASSERT_EQ(r.result.status, 0) << r.result.err;
  ASSERT_EQ(rh.result.status, 0) << rh.result.err;
  // The sonar's pulse (sent in frame 66) throws the switch in frame 71,
  // before the first stroke, as when the switch stood at the dolphin's
  // depth.
  int on = -1;
  for (const std::string &l : r.lines)
    if (l.find(" JQSwitcherAct 1201 m_state 0 -> 1") != std::string::npos &&
        std::sscanf(l.c_str(), "game: state frame %d", &on) == 1)
      break;
  EXPECT_EQ(on, 71);
  EXPECT_NE(Find(r.lines, "game: level exit 1231 reached in frame "), -1) << Lines(r.lines);
  CamRun cr{"switch", r, Probes(r)};
  ASSERT_GT(cr.probes.size(), 300u);
  EXPECT_EQ(FirstFault(cr, 0), "");
  int without = 0;
  for (int f = 120; f <= 260; f++) {
    Png png, hidden;
    ASSERT_TRUE(ReadPng(ShotPath(shots, f), png)) << f;
    ASSERT_TRUE(ReadPng(ShotPath(shotsHidden, f), hidden)) << f;
    const size_t seen = DifferingInTheMiddle(png, hidden);
    without += seen < 500;
    EXPECT_GE(seen, 500u) << "frame " << f;
  }
  EXPECT_EQ(without, 0);
}

namespace {

// The sea's fish school not drawn (its fish template's model hidden, in a
// copied data folder): the same run's pictures without the school's fish.
void HideTheSeasFish(const std::string &data) {
  Replace(data + "/sea.lvl", "      prop VKModel.m_3dModelID resource GMDL \"fish\" \"\"\n",
          "      prop VKModel.m_3dModelID resource GMDL \"fish\" \"\"\n"
          "      prop VKModel.m_RenderSetting int 0x808E2\n");
}

}  // namespace

// The sea's school of fish (TRFishMove 864) on the newcomer's road (the
// sea's way out, tests/e2e/pads/sea_way_out.txt: the welcome, a turn about
// and strokes to the glow behind the start) and in the attract loop's sea
// (the idle dolphin for fifty seconds): no fish swims right before the
// camera's lens. In each picture the school's fish change fewer than 3,000
// pixels of the picture's middle half (of 81,920) and fewer than 5,000 of
// the whole picture, against the same run without the school's fish drawn
// (on the road at most about 950 and 1,300: the school circles ahead of
// the start, beyond the pearl, where the dolphin sees it before it turns
// about). Circling about the pearl, where the camera swings round when the
// dolphin turns about, the school's dark backs filled the picture: on the
// road 84 of the 155 pictures of frames 150 to 304 broke a bound (75 had
// 3,000 and more of the middle, up to 10,559; 83 had 5,000 and more of the
// whole, up to 33,556), and in the attract loop 7 of its 77 pictures
// (one in sixteen frames) had 5,000 and more of the whole, up to 9,484,
// the school swimming up over the camera (now at most about 1,450).
TEST(Camera, TheSeasSchoolNeverSwimsBeforeTheLens) {
  if (!kHavePng) GTEST_SKIP() << "built without libpng";
  struct Case {
    std::string name, level, pad, shots;
    int frames;
  };
  const Case cases[] = {
      {"road", "sea", ReadAll(testutil::source_dir() + "/tests/e2e/pads/sea_way_out.txt"), ShotList(150, 304, 1), 305},
      {"attract", "seademo", "0 connect analog\n", ShotList(16, 1232, 16), 1233},
  };
  std::vector<std::future<SeenAndHidden>> runs;
  for (const Case &c : cases)
    runs.push_back(std::async(std::launch::async, [&c] {
      return RunSeenAndHidden(
          [&c](bool drawn) {
            return ProbedDisc("fish_" + c.name + (drawn ? "" : "_hidden"), c.level, drawn ? nullptr : HideTheSeasFish);
          },
          c.pad, {"game: level exit "}, c.shots, c.frames);
    }));
  for (size_t i = 0; i < runs.size(); i++) {
    const Case &c = cases[i];
    auto [r, rh, shots, shotsHidden] = runs[i].get();
    ASSERT_EQ(r.result.status, 0) << c.name << r.result.err;
    ASSERT_EQ(rh.result.status, 0) << c.name << rh.result.err;
    int covered = 0, pictures = 0;
    for (size_t at = 0; at < c.shots.size();) {
      size_t comma = c.shots.find(',', at);
      if (comma == std::string::npos) comma = c.shots.size();
      const int f = std::stoi(c.shots.substr(at, comma - at));
      at = comma + 1;
      Png png, without;
      ASSERT_TRUE(ReadPng(ShotPath(shots, f), png)) << c.name << " " << f;
      ASSERT_TRUE(ReadPng(ShotPath(shotsHidden, f), without)) << c.name << " " << f;
      pictures++;
      const size_t middle = DifferingInTheMiddle(png, without), whole = Differing(png, without);
      covered += middle >= 3000 || whole >= 5000;
      EXPECT_LT(middle, 3000u) << c.name << " frame " << f;
      EXPECT_LT(whole, 5000u) << c.name << " frame " << f;
    }
    EXPECT_EQ(covered, 0) << c.name << " of " << pictures;
    // On the road the dolphin still leaves by the glow in frame 304.
    if (c.level == "sea") {
      EXPECT_EQ(FrameOf(r.lines, "game: level exit 1101 reached in frame "), 304) << c.name;
    }
  }
}

}  // namespace camera_test
}  // namespace
