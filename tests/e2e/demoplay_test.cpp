// The demo disc played as a new player plays it, by pad scripts, headless
// in virtual time: the sea bed, the rocks and the edge of the world are
// solid for the dolphin and the camera; the air runs out under water and
// the surface refills it; a drowned dolphin gets the continue screen with
// its count-down, and START brings it back; leaving the sea from the pause
// menu and choosing CONTINUE on the main page enters the sea again with its
// pearl kept; and the attract loop does not touch the player's card.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <future>
#include <map>
#include <string>
#include <vector>

#include "GAME/dialog/credits.h"
#include "e2e/cardfolder.h"
#include "e2e/presses.h"
#include "e2e/readable.h"
#include "e2e/zuvorun.h"
#include "platform/pad/pad.h"
#include "support/testutil.h"
#include "tools/lib/discwriter.h"
#include "tools/lib/geom.h"
#include "tools/lib/levelassets.h"
#include "tools/lib/levelsource.h"
#include "tools/lib/padscript.h"

namespace {
namespace demoplay_test {

using namespace e2e;

namespace {

#ifdef ZUVO_HAVE_PNG
constexpr bool kHavePng = true;
#else
constexpr bool kHavePng = false;
#endif

const std::string kData = testutil::source_dir() + "/data";

// The disc's breath: 150 seconds under water.
const std::string kDiscAir = "prop DolphConfig.m_AirCapacity real 150";

// A copy of data/ in `dir`/data whose breath lasts `seconds` (a minute by
// default, the player's own default) instead of the disc's longer one, so
// that a dolphin left alone drowns within the runs below.
std::string MinuteAirData(const std::string &dir, int seconds = 60) {
  std::string data = dir + "/data";
  std::filesystem::remove_all(data);
  std::filesystem::copy(kData, data, std::filesystem::copy_options::recursive);
  std::string text = levelsrc::ReadSourceFile(data + "/dashboard.inc", "dashboard.inc");
  size_t at = text.find(kDiscAir);
  EXPECT_NE(at, std::string::npos) << kDiscAir;
  if (at != std::string::npos)
    text.replace(at, kDiscAir.size(), "prop DolphConfig.m_AirCapacity real " + std::to_string(seconds));
  testutil::write_text(data + "/dashboard.inc", text);
  return data;
}

// The disc of data/ as it is, or with the sea as the level it starts; with
// minuteAir, the breath of MinuteAirData.
std::string DemoDisc(const std::string &name, bool seaFirst, bool minuteAir = false) {
  std::string dir = testutil::scratch_dir("demoplay_" + name);
  std::string disc = minuteAir ? dir + "/disc" : dir;
  BuildDisc(minuteAir ? MinuteAirData(dir) : kData, disc);
  if (seaFirst) DiscWriter(disc).config("#start\nsea\n#loader\nsea\n#levels\n%Sea:sea\n!End:000_End\n");
  return disc;
}

// A traced position: the frame of the level it was traced in (counted by
// the lines of that kind) and x, y, z.
struct Pos {
  int line = 0;
  float x = 0, y = 0, z = 0, air = -1;
};

// The positions of the trace lines that start with `prefix` and carry
// "pos X Y Z" (the player's frame step, the camera), with the air when the
// line has it.
std::vector<Pos> Positions(const std::vector<std::string> &lines, const std::string &prefix) {
  std::vector<Pos> out;
  for (const std::string &l : lines) {
    if (l.rfind(prefix, 0) != 0) continue;
    size_t at = l.find(" pos ");
    Pos p;
    p.line = (int)out.size();
    if (at == std::string::npos || std::sscanf(l.c_str() + at, " pos %f %f %f", &p.x, &p.y, &p.z) != 3) continue;
    size_t air = l.find(" air ");
    if (air != std::string::npos) std::sscanf(l.c_str() + air, " air %f", &p.air);
    out.push_back(p);
  }
  return out;
}

// A stone of the sea: its mesh and its placement on the sea bed ("onmesh
// seabed X Z 0 RY 0 SCALE" in data/sea.lvl).
struct Rock {
  std::string mesh;
  float x, z, ry, scale;
};
const Rock kRocks[] = {{"rock_a", -12, 10, 30, 1},
                       {"rock_b", 14, 16, 110, 1.4f},
                       {"rock_a", 6, -18, 200, 1.8f},
                       {"rock_b", -20, -10, 75, 1},
                       {"rock_a", 28, -6, 300, 1.2f}};

// The sea level's ground and stones as made by vkbuild, to tell where a
// traced point lies.
struct SeaShape {
  tools::GenMesh seabed;
  std::map<std::string, tools::GenMesh> rocks;
  SeaShape() {
    std::string text = levelsrc::ReadSourceFile(kData + "/sea.lvl", "sea.lvl");
    seabed = source_mesh(text, "seabed", kData);
    for (const char *m : {"rock_a", "rock_b"}) rocks[m] = source_mesh(text, m, kData);
  }
  // How far a point lies above the sea bed (negative: below it).
  float AboveGround(const Pos &p) const {
    float h = 0;
    return seabed.HeightAt(p.x, p.z, h) ? p.y - h : 1e9f;
  }
  // How far a point lies above a stone's top surface where it stands over
  // the stone (negative: inside it); a large value elsewhere.
  float AboveRock(const Rock &r, const Pos &p) const {
    float ground = 0;
    seabed.HeightAt(r.x, r.z, ground);
    const float deg = 3.14159265f / 180.0f;
    tools::Mat34 m = tools::Rotation(0, r.ry * deg, 0);
    tools::V3 d{p.x - r.x, p.y - ground, p.z - r.z};
    float lx = tools::Dot(d, m.x) / r.scale, ly = tools::Dot(d, m.y) / r.scale, lz = tools::Dot(d, m.z) / r.scale;
    float top = 0;
    if (!rocks.at(r.mesh).HeightAt(lx, lz, top)) return 1e9f;
    return (ly - top) * r.scale;
  }
  float HorizontalDistance(const Rock &r, const Pos &p) const { return std::hypot(p.x - r.x, p.z - r.z); }
};

// A pad script of the sea level: strokes of swim every `period` frames from
// frame 260 (when the voice of the sea has given the control back) to the
// end, with the stick events between.
std::string Strokes(int period, int end, const std::vector<std::pair<int, std::string>> &events) {
  std::vector<std::pair<int, std::string>> all = events;
  for (int f = 260; f < end; f += period) {
    all.push_back({f, "buttons CROSS"});
    all.push_back({f + 3, "buttons none"});
  }
  std::stable_sort(all.begin(), all.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
  std::string s = "0 connect analog\n";
  for (const auto &[f, cmd] : all) s += std::to_string(f) + " " + cmd + "\n";
  return s;
}

struct SeaRun {
  std::string name;
  ZuvoRun run;
  std::vector<Pos> player, camera;
};

SeaRun RunSea(const std::string &name, const std::string &script, int frames, std::vector<std::string> extra = {}) {
  std::string disc = DemoDisc(name, true);
  std::string pad = disc + "/pad.txt";
  testutil::write_text(pad, script);
  extra.insert(extra.end(), {"--input", pad});
  SeaRun r{name, RunZuvoKeeping(disc, {"game: player", "game: camera mode", "game: game over"}, extra, frames), {}, {}};
  r.player = Positions(r.run.lines, "game: player dt ");
  r.camera = Positions(r.run.lines, "game: camera mode ");
  return r;
}

}  // namespace

// Swimming straight down into the sea bed, at a stone, out of the water and
// back, and on to the edge of the world: neither the dolphin nor the camera
// ever goes below the sea bed or into a stone, nor past the walls round the
// sea bed; each run meets what it swims at (the dolphin is pushed out of
// the scene), and the jump out of the water comes back down onto the sea
// bed, not through it.
TEST(DemoPlay, TheSeaBedTheStonesAndTheEdgeAreSolid) {
  struct Case {
    std::string name, script;
  };
  const Case cases[] = {
      {"seabed", Strokes(12, 860, {{262, "lstick 128 0"}, {272, "lstick 128 128"}})},
      {"stone",
       Strokes(12, 860,
               {{262, "lstick 64 128"}, {270, "lstick 128 128"}, {282, "lstick 128 0"}, {288, "lstick 128 128"}})},
      {"jump", Strokes(12, 860, {{262, "lstick 128 255"}, {274, "lstick 128 128"}})},
      {"edge", Strokes(8, 860, {})},
  };
  std::vector<std::future<SeaRun>> runs;
  for (const Case &c : cases)
    runs.push_back(std::async(std::launch::async, [&c] { return RunSea(c.name, c.script, 860); }));
  const SeaShape shape;
  std::map<std::string, SeaRun> byName;
  for (auto &f : runs) {
    SeaRun r = f.get();
    ASSERT_EQ(r.run.result.status, 0) << r.name << r.run.result.err;
    ASSERT_GT(r.player.size(), 800u) << r.name;
    ASSERT_GT(r.camera.size(), 800u) << r.name;
    for (const auto *list : {&r.player, &r.camera}) {
      const char *who = list == &r.player ? "dolphin" : "camera";
      float lowest = 1e9f;
      for (const Pos &p : *list) {
        lowest = std::min(lowest, shape.AboveGround(p));
        for (const Rock &rock : kRocks)
          ASSERT_GT(shape.AboveRock(rock, p), 0.0f)
              << r.name << ": the " << who << " in the stone at " << rock.x << " " << rock.z << ", line " << p.line
              << " at " << p.x << " " << p.y << " " << p.z;
        ASSERT_LT(std::max(std::fabs(p.x), std::fabs(p.z)), 73.0f)
            << r.name << ": the " << who << " past the edge, line " << p.line;
      }
      EXPECT_GT(lowest, 0.0f) << r.name << ": the " << who << " below the sea bed";
    }
    EXPECT_NE(Find(r.run.lines, "game: player exclude pushes "), -1) << r.name << " met nothing";
    byName[r.name] = std::move(r);
  }
  // The dive ends on the sea bed, less than a body's length above it.
  const SeaRun &dive = byName["seabed"];
  EXPECT_LT(shape.AboveGround(dive.player.back()), 1.5f);
  // The stone stops the dolphin beside it.
  float nearest = 1e9f;
  for (const Pos &p : byName["stone"].player) nearest = std::min(nearest, shape.HorizontalDistance(kRocks[1], p));
  EXPECT_LT(nearest, 3.5f);
  // The edge stops the dolphin swimming straight on.
  EXPECT_GT(byName["edge"].player.back().z, 65.0f);
  // Out of the water (above the surface at 0) and down again.
  const std::vector<Pos> &jump = byName["jump"].player;
  auto top = std::max_element(jump.begin(), jump.end(), [](const Pos &a, const Pos &b) { return a.y < b.y; });
  EXPECT_GT(top->y, -0.5f);
  EXPECT_LT(jump.back().y, -8.0f);
}

// Staying under water the air bar falls from the start; swimming up to the
// surface fills it again. Left alone the dolphin drowns: the continue scene
// shows its count-down, the digit of its board stepping down every 60
// frames from 9 (pixels of the picture change there and only there, and
// its text is light on the dark scene); START brings the dolphin back with
// full health and air.
TEST(DemoPlay, TheAirRunsOutTheSurfaceRefillsItAndTheContinueCountsDown) {
  if (!kHavePng) GTEST_SKIP() << "built without libpng";
  // Drowning: shots every 10 frames over the continue scene, START after
  // the third digit. Its disc is built first: two discs built side by side
  // in one process share the level compiler's tables.
  std::string frames;
  for (int f = 2000; f <= 2700; f += 10) frames += (frames.empty() ? "" : ",") + std::to_string(f);
  std::string disc = DemoDisc("drown", true, true);
  // The surface: the jump of the solid-world test, and the air before and after.
  auto surfacing = std::async(std::launch::async, [] {
    return RunSea("surface", Strokes(12, 500, {{262, "lstick 128 255"}, {274, "lstick 128 128"}}), 500);
  });
  std::string shots = disc + "/shots";
  testutil::write_text(disc + "/pad.txt", "0 connect analog\n2400 buttons START\n2402 buttons none\n");
  // The longest run of the suite: under the sanitizers on a busy two-core
  // machine it needs more than the usual time (and less than CTest gives).
  ZuvoRun drown = RunZuvoKeeping(disc, {"game: player dt", "game: player dies", "game: game over"},
                                 {"--input", disc + "/pad.txt", "--shot-frames", frames, "--shot-dir", shots}, 2701,
                                 testutil::zuvo_bin(), 840);
  ASSERT_EQ(drown.result.status, 0) << drown.result.err;

  SeaRun up = surfacing.get();
  ASSERT_EQ(up.run.result.status, 0) << up.run.result.err;
  ASSERT_GT(up.player.size(), 450u);
  // The air falls while the dolphin swims up; at the surface it fills.
  float lowest = 101, after = 0;
  size_t surfaced = 0;
  for (size_t i = 0; i < up.player.size(); i++) {
    const Pos &p = up.player[i];
    if (!surfaced && p.y > -0.5f) surfaced = i;
    if (!surfaced) lowest = std::min(lowest, p.air);
    if (surfaced) after = std::max(after, p.air);
  }
  ASSERT_GT(surfaced, 0u) << "the dolphin never reached the surface";
  // The disc's breath lasts 150 seconds: the climb (about 420 frames under
  // water) empties a little over 9 of its 100.
  EXPECT_LT(lowest, 92.0f);
  EXPECT_GT(after, 99.0f);

  // Drowning: the air falls to 0, then the health, then the dolphin dies.
  std::vector<Pos> still = Positions(drown.lines, "game: player dt ");
  ASSERT_GT(still.size(), 1000u);
  EXPECT_LT(still[1000].air, still[100].air);
  int dies = Find(drown.lines, "game: player dies");
  ASSERT_NE(dies, -1) << "the dolphin never drowned";
  // The digits: 8 then 7 then 6, each 60 frames after the one before;
  // 9 is the board's own digit from the start of the count-down.
  int counting = FrameOf(drown.lines, "game: game over 902 status 11 in frame ", dies);
  int eight = FrameOf(drown.lines, "game: game over 902 shows 8 in frame ", dies);
  int seven = FrameOf(drown.lines, "game: game over 902 shows 7 in frame ", dies);
  int six = FrameOf(drown.lines, "game: game over 902 shows 6 in frame ", dies);
  ASSERT_GT(counting, 2000);
  ASSERT_GT(eight, counting);
  EXPECT_EQ(seven - eight, 60);
  EXPECT_EQ(six - seven, 60);
  // The sea frames are the program's frames here (the sea is the first level).
  auto shotAt = [&](int frame) {
    int f = (frame / 10 + 1) * 10;  // the first shot after the frame
    char name[32];
    std::snprintf(name, sizeof name, "/frame%06d.png", f);
    Png p;
    EXPECT_TRUE(ReadPng(shots + name, p)) << name;
    return p;
  };
  ASSERT_LT(six, 2390) << "START comes after the picture of the digit 6";
  Png nine = shotAt(counting + 10), eightPng = shotAt(eight), sevenPng = shotAt(seven), sixPng = shotAt(six);
  ASSERT_FALSE(nine.rgba.empty());
  // Light text pixels on the dark scene.
  size_t light = 0;
  for (uint32_t c : nine.rgba) light += (c & 0xFF) + (c >> 8 & 0xFF) + (c >> 16 & 0xFF) > 360;
  EXPECT_GT(light, 800u) << "the continue scene shows its texts";
  // What changes from digit to digit: a small box of the picture, the same
  // box each time (the digit), and something changes every time.
  auto changed = [](const Png &a, const Png &b, int &x0, int &y0, int &x1, int &y1) {
    size_t n = 0;
    x0 = a.width, y0 = a.height, x1 = 0, y1 = 0;
    for (int y = 0; y < a.height; y++)
      for (int x = 0; x < a.width; x++)
        if (a.at(x, y) != b.at(x, y)) {
          n++;
          x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
        }
    return n;
  };
  int bx0, by0, bx1, by1;
  ASSERT_GT(changed(nine, eightPng, bx0, by0, bx1, by1), 20u) << "9 to 8";
  EXPECT_LT(bx1 - bx0, 60);
  EXPECT_LT(by1 - by0, 60);
  for (const Png *next : {&sevenPng, &sixPng}) {
    int x0, y0, x1, y1;
    EXPECT_GT(changed(eightPng, *next, x0, y0, x1, y1), 20u);
    // Within the digit's cell (glyphs differ in their extent; the digit is
    // drawn large, in a cell of about 40 pixels).
    EXPECT_GE(x0, bx0 - 20);
    EXPECT_LE(x1, bx1 + 20);
    EXPECT_GE(y0, by0 - 20);
    EXPECT_LE(y1, by1 + 20);
  }
  // START: the scene fades, the level comes back and the dolphin lives
  // again with full health and air.
  int restarts = Find(drown.lines, "game: game over 902 restarts with camera ", dies);
  ASSERT_NE(restarts, -1) << Lines(std::vector<std::string>(drown.lines.begin() + dies, drown.lines.end()));
  int back = Find(drown.lines, "game: player dt ", restarts);
  ASSERT_NE(back, -1);
  EXPECT_NE(drown.lines[back].find(" health 100.0000 air 99."), std::string::npos) << drown.lines[back];
  EXPECT_EQ(Find(drown.lines, "game: game over 902 shows 0 ", dies), -1) << "the count-down went on";
}

// The dolphin drowns within seconds (a breath of two seconds). As it dies
// the whole picture darkens in step, its corners as much as its middle
// (the game-over back covers the screen; the pause menu's pane, which
// shares its material, does not show), and the music fades out; the
// continue screen's count-down reads large and bright on its back; START
// brings the dolphin back, and its music with it (the continue scene
// fades it back in as it is taken down).
TEST(DemoPlay, DeathDarkensTheWholePictureAndTheContinueBringsTheMusicBack) {
  if (!kHavePng) GTEST_SKIP() << "built without libpng";
  std::string dir = testutil::scratch_dir("demoplay_death");
  std::string data = MinuteAirData(dir, 2), disc = dir + "/disc";
  BuildDisc(data, disc);
  DiscWriter(disc).config("#start\nsea\n#loader\nsea\n#levels\n%Sea:sea\n!End:000_End\n");
  std::string frames;
  for (int f = 380; f <= 560; f += 5) frames += std::to_string(f) + ",";
  frames += "640";
  testutil::write_text(disc + "/pad.txt", "0 connect analog\n700 buttons START\n702 buttons none\n");
  std::string shots = disc + "/shots";
  ZuvoRun r = RunZuvo(disc,
                      {"--input", disc + "/pad.txt", "--shot-frames", frames, "--shot-dir", shots, "--trace-channels",
                       "game,snd"},
                      900, testutil::zuvo_bin(), 280);
  ASSERT_EQ(r.result.status, 0) << r.result.err;
  int dies = Find(r.lines, "game: player dies");
  ASSERT_NE(dies, -1) << "the dolphin never drowned";
  const int fade = FrameOf(r.lines, "game: game over 902 status 7 in frame ", dies);
  ASSERT_GT(fade, 390);
  ASSERT_LT(fade, 520);
  auto shot = [&](int frame) {
    Png p;
    char name[32];
    std::snprintf(name, sizeof name, "/frame%06d.png", frame);
    EXPECT_TRUE(ReadPng(shots + name, p)) << name;
    return p;
  };
  // The picture before the fade and half way through it (the back's
  // transparency falls by 0.02 a frame): the mean light of the four corners
  // and of the middle, each against itself before.
  const int before = fade / 5 * 5 - 5, half = before + 30;
  Png a = shot(before), b = shot(half);
  ASSERT_FALSE(a.rgba.empty() || b.rgba.empty());
  auto mean = [](const Png &p, int x0, int y0) {
    double sum = 0;
    for (int y = y0; y < y0 + 96; y++)
      for (int x = x0; x < x0 + 128; x++) sum += Luminance(p.at(x, y));
    return sum / (96.0 * 128.0);
  };
  const int corners[4][2] = {{0, 0}, {512, 0}, {0, 416}, {512, 416}};
  double ratios[4], sum = 0;
  for (int i = 0; i < 4; i++) sum += ratios[i] = mean(b, corners[i][0], corners[i][1]) / mean(a, corners[i][0], corners[i][1]);
  const double corner = sum / 4, middle = mean(b, 256, 208) / mean(a, 256, 208);
  EXPECT_LT(corner, 0.6) << "the corners darken";
  for (double r : ratios) EXPECT_NEAR(r, corner, 0.1);
  // (The dolphin and the fish in the middle move meanwhile.)
  EXPECT_GT(middle / corner, 0.8) << "the middle darkens more than the rest";
  EXPECT_LT(middle / corner, 1.3) << "the middle darkens less than the rest";

  // The count-down: two lines, the count-down's letters more than 28 rows
  // high, both light on the dark back.
  std::vector<TextLine> lines = TextLines(shot(640), 0, 60, 640, 450);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_GT(lines[0].bottom - lines[0].top, 28) << "CONTINUE? is large";
  for (const TextLine &l : lines) EXPECT_GT(l.contrast, 7.0) << l.top;

  // The music: the stream's volume falls to nothing as the dolphin dies
  // and comes back to where it was after the restart.
  auto volumes = [&](int from, int to) {
    std::vector<int> v;
    for (int i = from; i < to; i++)
      if (r.lines[i].rfind("snd: voice 0.20 volume left ", 0) == 0) v.push_back(std::atoi(r.lines[i].c_str() + 28));
    return v;
  };
  int restarts = Find(r.lines, "game: game over 902 restarts with camera ", dies);
  ASSERT_NE(restarts, -1);
  std::vector<int> playing = volumes(0, dies), dead = volumes(dies, restarts), after = volumes(restarts, (int)r.lines.size());
  ASSERT_FALSE(playing.empty() || dead.empty() || after.empty());
  EXPECT_GT(playing.back(), 5000);
  EXPECT_EQ(dead.back(), 0);
  EXPECT_EQ(after.back(), playing.back());
}

// The disc of data/ starting at the sea, with one line of sea.lvl (`from`)
// written as `to` and the breath of MinuteAirData (a dolphin left alone
// drowns); "" when the sea has no such line.
std::string SeaDiscWith(const std::string &name, const std::string &from, const std::string &to) {
  std::string dir = testutil::scratch_dir("demoplay_" + name);
  std::string data = MinuteAirData(dir), disc = dir + "/disc";
  std::string text = levelsrc::ReadSourceFile(data + "/sea.lvl", "sea.lvl");
  size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at == std::string::npos) return "";
  text.replace(at, from.size(), to);
  testutil::write_text(data + "/sea.lvl", text);
  BuildDisc(data, disc);
  DiscWriter(disc).config("#start\nsea\n#loader\nsea\n#levels\n%Sea:sea\n!End:000_End\n");
  return disc;
}

// The bubbles of the sea's column are round: the dolphin placed before the
// column, looking at it, sees its bubbles as pale rings, none of them
// filling the corners of its box as a square would.
TEST(DemoPlay, TheColumnsBubblesAreRound) {
  if (!kHavePng) GTEST_SKIP() << "built without libpng";
  std::string disc =
      SeaDiscWith("bubbles", "prop VKBrick.mtx at 17 -16 2 0 180 0", "prop VKBrick.mtx at -12 -19 2 0 180 0");
  ASSERT_FALSE(disc.empty());
  std::string shots = disc + "/shots";
  ZuvoRun r = RunZuvo(disc, {"--shot-frames", "100", "--shot-dir", shots}, 102, testutil::zuvo_bin());
  ASSERT_EQ(r.result.status, 0) << r.result.err;
  Png png;
  ASSERT_TRUE(ReadPng(shots + "/frame000100.png", png));
  // Pale pixels over the column (above the voice's line at the foot of the
  // picture), gathered into blobs of touching pixels.
  const int x0 = 200, y0 = 90, x1 = 480, y1 = 370, w = x1 - x0;
  std::vector<int> blob((size_t)w * (y1 - y0), -1);
  auto pale = [&](int x, int y) {
    uint32_t c = png.at(x, y);
    return (c >> 16 & 0xFF) > 170 && (c >> 8 & 0xFF) > 150 && (c & 0xFF) > 110;
  };
  int blobs = 0, bubbles = 0;
  for (int y = y0; y < y1; y++)
    for (int x = x0; x < x1; x++) {
      if (!pale(x, y) || blob[(size_t)(y - y0) * w + (x - x0)] != -1) continue;
      int bx0 = x, bx1 = x, by0 = y, by1 = y;
      std::vector<std::pair<int, int>> todo = {{x, y}};
      const int id = blobs++;
      blob[(size_t)(y - y0) * w + (x - x0)] = id;
      while (!todo.empty()) {
        auto [px, py] = todo.back();
        todo.pop_back();
        bx0 = std::min(bx0, px), bx1 = std::max(bx1, px), by0 = std::min(by0, py), by1 = std::max(by1, py);
        for (auto [dx, dy] : {std::pair{1, 0}, {-1, 0}, {0, 1}, {0, -1}}) {
          int nx = px + dx, ny = py + dy;
          if (nx < x0 || nx >= x1 || ny < y0 || ny >= y1 || !pale(nx, ny)) continue;
          int &b = blob[(size_t)(ny - y0) * w + (nx - x0)];
          if (b == -1) b = id, todo.push_back({nx, ny});
        }
      }
      if (bx1 - bx0 < 7 || by1 - by0 < 7) continue;  // a speck, or a bubble far off
      int corners = 0;
      for (int cx : {bx0, bx1})
        for (int cy : {by0, by1}) corners += blob[(size_t)(cy - y0) * w + (cx - x0)] == id;
      EXPECT_LE(corners, 1) << "a square bubble at " << bx0 << " " << by0;
      bubbles++;
    }
  EXPECT_GE(bubbles, 2) << "no bubble near enough to see its shape";
}

// CONTINUE (START in the count-down) gives the dolphin back with the control:
// strokes move it within a second of the restart, and the voice's next
// talk after it (its reminder: the welcome is said once), whose line the
// same strokes do not skip (it is timed), shows its line and gives the
// control back instead of ending in its first frame.
TEST(DemoPlay, ContinueGivesTheControlBackAndTheNextGreetingKeepsIt) {
  // The voice speaks every 600 frames (not 1800) so that a greeting comes
  // soon after the restart.
  std::string disc = SeaDiscWith("continue_control", "prop VKWait.m_FlyBack int 1800", "prop VKWait.m_FlyBack int 600");
  ASSERT_FALSE(disc.empty());
  // START in the count-down (as in the drowning test), then a stroke every
  // 12 frames to the end, through the greeting that follows the restart.
  std::string script = "0 connect analog\n2400 buttons START\n2402 buttons none\n";
  for (int f = 2490; f < 3400; f += 12)
    script += std::to_string(f) + " buttons CROSS\n" + std::to_string(f + 3) + " buttons none\n";
  testutil::write_text(disc + "/pad.txt", script);
  ZuvoRun r = RunZuvoKeeping(disc, {"game: player dt", "game: msg frame", "game: game over", "dialog: "},
                             {"--input", disc + "/pad.txt"}, 3400,
                             testutil::zuvo_bin(), 840);
  ASSERT_EQ(r.result.status, 0) << r.result.err;
  int accepted = Find(r.lines, "game: game over 902 status 16 ");
  int restart = Find(r.lines, "game: game over 902 restarts with camera ");
  ASSERT_NE(accepted, -1) << "START in the count-down was not taken";
  ASSERT_NE(restart, -1);
  // The continue's own fade: 30 frames, then 50 of fading in.
  EXPECT_LE(testutil::stamp_of(r.lines[restart]) - testutil::stamp_of(r.lines[accepted]), 85);

  // Within a second (25 frames) of the restart a stroke begins (state 1),
  // and the dolphin swims off.
  std::vector<std::string> since(r.lines.begin() + restart, r.lines.end());
  std::vector<std::string> steps = Select(since, "game: player dt ");
  ASSERT_GT(steps.size(), 60u);
  size_t stroke = 0;
  while (stroke < steps.size() && steps[stroke].find(" state 1/") == std::string::npos) stroke++;
  EXPECT_LE(stroke, 25u) << "no control after the restart";
  std::vector<Pos> after = Positions(since, "game: player dt ");
  EXPECT_GT(std::hypot(after[50].x - after[0].x, after[50].y - after[0].y, after[50].z - after[0].z), 0.5f);

  // The reminder after the restart: its line, the line's 'CTL1' (in the
  // frame the reminder takes the control, as its line is made ready), and
  // the control back.
  int greeting = Find(r.lines, "dialog: start actor 0: 1 ", restart);
  ASSERT_NE(greeting, -1) << Lines(since);
  // The continue's stop request, left over, was dropped when it started.
  EXPECT_NE(Find(r.lines, "dialog: stale stop dropped", restart), -1);
  int second = Find(r.lines, "dialog: show \"MIND THE LIGHT BLUE BAR", greeting);
  ASSERT_NE(second, -1) << "the reminder ended before its line showed";
  int taken = Find(r.lines, "game: msg frame " + std::to_string(testutil::stamp_of(r.lines[greeting]) + 1) + " 'CTL0' to 300",
                   greeting);
  EXPECT_NE(taken, -1) << "the reminder did not take the control";
  int given = Find(r.lines, "game: msg frame " + std::to_string(testutil::stamp_of(r.lines[greeting]) + 1) + " 'CTL1' to 300",
                   greeting);
  ASSERT_NE(given, -1);
  EXPECT_LT(given, second);
  EXPECT_NE(Find(r.lines, "dialog: control back: ctrl 1", second), -1);
  // The last word on the control to the dolphin gives it.
  std::string last;
  for (const std::string &l : since)
    if (l.rfind("game: msg frame ", 0) == 0 && (l.find(" 'CTL0' to 300") != std::string::npos ||
                                                   l.find(" 'CTL1' to 300") != std::string::npos))
      last = l;
  EXPECT_NE(last.find("'CTL1'"), std::string::npos) << last;
  EXPECT_EQ(Find(r.lines, "game: game over 902 status 1 ", restart), -1);
}

std::string ReadText(const std::string &path) {
  std::vector<unsigned char> bytes = testutil::read_file(path);
  return std::string(bytes.begin(), bytes.end());
}

// The disc of data/ starting at one of its levels (a demo copy, say), with
// the disc's own level list.
std::string DiscStartingAt(const std::string &name, const std::string &level) {
  std::string dir = testutil::scratch_dir("demoplay_" + name);
  BuildDisc(kData, dir);
  std::string config = ReadText(kData + "/config.txt");
  size_t levels = config.find("#levels\n");
  EXPECT_NE(levels, std::string::npos);
  DiscWriter(dir).config("#start\n" + level + "\n#loader\n" + level + "\n" + config.substr(levels));
  return dir;
}

// Any button, or a stick pushed a good way out, ends a demo copy of the
// attract loop at once: the copy stops at the end of the frame of the
// press (START may open the pause screen in that frame, which goes with
// the level before it is ever resumed) and the title comes, long before
// the copy's own timer. A stick that only drifts (a tenth of the way out)
// is no input: that copy plays on.
TEST(DemoPlay, AnyInputEndsADemoCopy) {
  struct Case {
    std::string level;
    std::string input;  // a pad script line's command
    bool ends;
  };
  const Case cases[] = {{"seademo", "buttons START", true},     {"reefdemo", "buttons CROSS", true},
                        {"machinedemo", "lstick 255 128", true}, {"arenademo", "rstick 128 0", true},
                        {"arenademo", "buttons TRIANGLE", true},   {"seademo", "lstick 140 128", false}};
  const int press = 160;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.level + " " + c.input);
    std::string disc = DiscStartingAt("input_" + c.level, c.level);
    testutil::write_text(disc + "/pad.txt", "0 connect analog\n" + std::to_string(press) + " " + c.input + "\n" +
                                                std::to_string(press + 2) + " buttons none\n");
    ZuvoRun r = RunZuvoKeeping(disc, {"game: start ", "game: stop ", "game: game over", "game: title idle"},
                               {"--input", disc + "/pad.txt"}, press + 200);
    ASSERT_EQ(r.result.status, 0) << r.result.err;
    ASSERT_NE(Find(r.game, "start " + c.level + ".VKE"), -1) << Lines(r.game);
    int title = Find(r.game, "start title.VKE");
    if (!c.ends) {
      EXPECT_EQ(title, -1) << Lines(r.game);
      continue;
    }
    ASSERT_NE(title, -1) << Lines(r.game);
    int ends = Find(r.game, "title idle ends, fade out 748");
    ASSERT_NE(ends, -1) << Lines(r.game);
    int stop = Find(r.game, "stop " + c.level + ".VKE at frame ", ends);
    ASSERT_NE(stop, -1) << Lines(r.game);
    EXPECT_LT(stop, title);
    // The load goes through two frames after the press (the level's
    // frames count on while the pause screen is open).
    int stopped = -1;
    std::sscanf(r.game[stop].c_str() + ("stop " + c.level + ".VKE at frame ").size(), "%d", &stopped);
    EXPECT_GE(stopped, press + 1);
    EXPECT_LE(stopped, press + 3);
    // The pause screen never reaches its menu.
    EXPECT_EQ(Find(r.game, "game over 902 pause 103"), -1) << Lines(r.game);
  }
}

// The voice of the sea welcomes a player's dolphin once in a game and not
// the attract loop's. The sea on a fresh game: the welcome (dialogue actor
// 18) starts in frame 60, its first line shows from frame 64, and game
// switch 41 (word 1, bit 9) keeps it said. The sea's demo copy plays on a
// fresh game state of its own, as a new game's, yet shows no line in its
// first 200 frames, and gives the game state back when it stops (no
// switch set).
TEST(DemoPlay, TheVoiceWelcomesAPlayerNotTheAttractLoop) {
  const struct Case {
    const char *level;
    bool welcome;
    const char *switchesAtStop;
  } cases[] = {{"sea", true, "switches 1:0x200"}, {"seademo", false, "switches none"}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.level);
    std::string disc = DiscStartingAt(std::string("welcome_") + c.level, c.level);
    ZuvoRun r = RunZuvoKeeping(disc, {"game: start ", "game: stop ", "dialog: start", "dialog: show"}, {}, 200);
    ASSERT_EQ(r.result.status, 0) << r.result.err;
    const std::vector<std::string> &l = r.lines;
    ASSERT_NE(Find(l, std::string("game: start ") + c.level + ".VKE"), -1) << Lines(l);
    if (c.welcome) {
      EXPECT_EQ(FrameOf(l, "dialog: start actor 18: 0"), 60) << Lines(l);
      EXPECT_EQ(FrameOf(l, "dialog: show \"WELCOME TO THE SEA"), 64) << Lines(l);
    } else {
      EXPECT_EQ(Find(l, "dialog: start"), -1) << Lines(l);
      EXPECT_EQ(Find(l, "dialog: show"), -1) << Lines(l);
    }
    const std::string state = GameStateOf(r.game, std::string("stop ") + c.level + ".VKE");
    EXPECT_NE(state.find(c.switchesAtStop), std::string::npos) << state;
  }
}

// A demo copy never ends in a death: the arena's, its fight held four
// times as long as the copy lasts (as a slow machine's long frames stretch
// the fight in game time), leaves its idle dolphin alive, with its air and
// health above nothing, and no continue count-down starts.
TEST(DemoPlay, TheArenasDemoCopyHeldLongEndsWithoutADeath) {
  std::string data = testutil::scratch_dir("demoplay_longdemo_data");
  std::filesystem::remove_all(data);
  std::filesystem::copy(kData, data, std::filesystem::copy_options::recursive);
  std::string arena = ReadText(data + "/arena.lvl");
  const std::string wait = "    prop VKWait.m_FlyBack int 800\n";
  size_t demo = arena.find("level arenademo like arena");
  ASSERT_NE(demo, std::string::npos);
  size_t at = arena.find(wait, demo);
  ASSERT_NE(at, std::string::npos);
  arena.replace(at, wait.size(), "    prop VKWait.m_FlyBack int 3200\n");
  testutil::write_text(data + "/arena.lvl", arena);
  std::string disc = testutil::scratch_dir("demoplay_longdemo");
  BuildDisc(data, disc);
  std::string config = ReadText(kData + "/config.txt");
  DiscWriter(disc).config("#start\narenademo\n#loader\narenademo\n" + config.substr(config.find("#levels\n")));
  ZuvoRun r = RunZuvoKeeping(disc, {"game: start ", "game: player dt", "game: player dies", "game: game over"}, {},
                             3300, testutil::zuvo_bin(), 900);
  ASSERT_EQ(r.result.status, 0) << r.result.err;
  ASSERT_NE(Find(r.game, "start arenademo.VKE"), -1) << Lines(r.game);
  EXPECT_NE(Find(r.game, "start title.VKE"), -1) << "the copy did not end by itself";
  EXPECT_EQ(Find(r.game, "player dies"), -1);
  EXPECT_EQ(Find(r.game, "game over 902 status 1 "), -1);
  std::vector<Pos> steps = Positions(r.lines, "game: player dt ");
  ASSERT_GT(steps.size(), 3000u);
  float least = 101;
  for (const Pos &p : steps) least = std::min(least, p.air);
  EXPECT_GT(least, 0.0f);
}

// The credits after the arena: the lines of the project's own credit text
// rise in front of the dolphin, one every 50 frames from frame 2 (row 0,
// blank, first), as warm dots that stand out of the blue water, which is
// blue to its far end; the last,
// "THE END" (row 46), rises and breaks up, and then the title comes. The
// dolphin swims among the lines meanwhile without running out of air.
TEST(DemoPlay, TheCreditsRollTheDiscsOwnTextThenTheTitle) {
  if (!kHavePng) GTEST_SKIP() << "built without libpng";
  std::string disc = DiscStartingAt("credits", "credits");
  std::string shots = disc + "/shots";
  ZuvoRun r = RunZuvoKeeping(disc, {"game: start ", "game: credits ", "game: player dt", "game: player dies"},
                             {"--shot-frames", "1,400,2420", "--shot-dir", shots}, 2800);
  ASSERT_EQ(r.result.status, 0) << r.result.err;
  int start = Find(r.game, "start credits.VKE");
  ASSERT_NE(start, -1) << Lines(r.game);
  std::vector<std::string> born = Select(r.game, "credits line slot ");
  ASSERT_GE(born.size(), 47u) << Lines(r.game);
  for (int row = 0; row <= 46; row++) {
    int slot = -1, got = -1, dots = -1, frame = -1;
    ASSERT_EQ(std::sscanf(born[row].c_str(), "%d row %d dots %d in frame %d", &slot, &got, &dots, &frame), 4);
    EXPECT_EQ(got, row);
    EXPECT_EQ(frame, 2 + 50 * row);
    // Blank rows make lines without dots; rows with text have dots.
    EXPECT_EQ(dots > 0, CreditLetterTXT[row][0] != 0) << row;
  }
  EXPECT_STREQ(CreditLetterTXT[46], "THE END");
  for (int row = 47; row < 143; row++) EXPECT_STREQ(CreditLetterTXT[row], "") << row;
  // Every line with text breaks up before the title comes.
  int lastRetired = -1;
  for (size_t i = 0; i < r.game.size(); i++)
    if (r.game[i].rfind("credits retire slot ", 0) == 0) lastRetired = (int)i;
  int title = Find(r.game, "start title.VKE", start);
  ASSERT_NE(title, -1) << "the credits did not lead to the title";
  ASSERT_NE(lastRetired, -1);
  EXPECT_LT(lastRetired, title);
  EXPECT_GE(testutil::stamp_of(r.game[lastRetired]), 2302 + 280);
  EXPECT_EQ(Find(r.game, "player dies"), -1);
  std::vector<Pos> steps = Positions(r.lines, "game: player dt ");
  ASSERT_GT(steps.size(), 2500u);
  EXPECT_GT(steps[2500].air, 99.0f);

  // The pictures, counted: pixels that `is` picks in frame `frame`.
  auto count = [&](int frame, auto is) {
    char name[32];
    std::snprintf(name, sizeof name, "/frame%06d.png", frame);
    Png p;
    EXPECT_TRUE(ReadPng(shots + name, p)) << name;
    size_t n = 0;
    for (uint32_t c : p.rgba) n += is((int)(c & 0xFF), (int)(c >> 8 & 0xFF), (int)(c >> 16 & 0xFF));
    return n;
  };
  // No dots at the start; warm dots (red well above blue: the water and its
  // light are blue) once lines rise, "THE END" among them.
  auto warm = [&](int frame) {
    return count(frame, [](int red, int green, int blue) { return red > 140 && red - blue > 60 && green > 120; });
  };
  EXPECT_LT(warm(1), 20u);
  EXPECT_GT(warm(400), 500u);
  EXPECT_GT(warm(2420), 300u);
  // Behind the lines the water's fog is the water's blue, not a dark band
  // between the sand and the surface (a fog of 8 34 70 left 56,145 pixels
  // darker than 120 in the three channels together in frame 400).
  auto dark = [&](int frame) {
    return count(frame, [](int red, int green, int blue) { return red + green + blue < 120; });
  };
  EXPECT_LT(dark(400), 640u * 512u / 100u);
  EXPECT_LT(dark(2420), 640u * 512u / 100u);
}

// The column of bubbles rising from the sea bed is an air source: a
// dolphin left in it keeps its air full, where one left at the start (the
// drowning run above) loses it.
TEST(DemoPlay, TheBubbleColumnKeepsTheAirFull) {
  const std::string disc =
      SeaDiscWith("bubbles", "prop VKBrick.mtx at 17 -16 2 0 180 0", "prop VKBrick.mtx at -12 -19 10 0 180 0");
  ASSERT_FALSE(disc.empty());
  ZuvoRun r = RunZuvoKeeping(disc, {"game: player dt"}, {}, 400);
  ASSERT_EQ(r.result.status, 0) << r.result.err;
  std::vector<Pos> in = Positions(r.lines, "game: player dt ");
  ASSERT_GT(in.size(), 380u);
  for (size_t i = 10; i < in.size(); i++) ASSERT_GE(in[i].air, 99.0f) << "line " << i;
}

// The column gives air all the way up, not only at its base: a dolphin
// that starts 14 before it at mid-height (y -11: the sand lies at -20, the
// bubbles fade near -2), its breath a minute long, loses air while it waits
// for the voice, then swims into the column with strokes two or three a
// second and breathes there: the air rises in the frames its body is in
// the column (its middle within 3.5 and the body's reach, 1.63, of the
// axis, at mid-height, far above the 2.5 round the base where the column
// gave air before) and nowhere else, to full.
TEST(DemoPlay, TheBubbleColumnGivesAirAtMidHeight) {
  const std::string disc =
      SeaDiscWith("bubbles_mid", "prop VKBrick.mtx at 17 -16 2 0 180 0", "prop VKBrick.mtx at -12 -11 -4 0 180 0");
  ASSERT_FALSE(disc.empty());
  tools::PadScriptWriter w;
  w.Connect(0);
  for (int f : {260, 274, 287, 302, 316, 329, 344}) w.Buttons(f, plat::PAD_CROSS).Buttons(f + 3, 0);
  const std::string pad = disc + "/pad_mid.txt";
  ASSERT_TRUE(w.Save(pad));
  ZuvoRun r = RunZuvoKeeping(disc, {"game: player dt"}, {"--input", pad}, 400);
  ASSERT_EQ(r.result.status, 0) << r.result.err;
  std::vector<Pos> p = Positions(r.lines, "game: player dt ");
  ASSERT_GT(p.size(), 390u);
  EXPECT_LT(p[255].air, 88.0f) << "waiting, the air fell";
  int gains = 0;
  for (size_t i = 1; i < p.size(); i++) {
    if (p[i].air <= p[i - 1].air) continue;
    gains++;
    EXPECT_LT(std::hypot(p[i].x + 12, p[i].z - 10), 3.5f * std::sqrt(2.0f) + 1.63f) << "line " << i;
    EXPECT_GT(p[i].y, -12.0f) << "line " << i;
    EXPECT_LT(p[i].y, -10.0f) << "line " << i;
  }
  EXPECT_GE(gains, 3);
  float most = 0;
  for (const Pos &q : p) most = std::max(most, q.line > 255 ? q.air : 0.0f);
  EXPECT_GE(most, 99.9f);
}

// The voice of the sea greets the dolphin from frame 60 (its first line on
// the board from frame 64), its first line until frame 155: the greeting
// takes the control and gives it back in the same frame (its first line's
// 'CTL1'), so the stick, pushed right from frame 70, turns the dolphin
// while the first line still shows. (Given back only with the second line,
// the dolphin stood still, its heading at -3.14159, until frame 155.)
TEST(DemoPlay, TheVoiceLeavesTheDolphinInControlWhileItSpeaks) {
  std::string disc = DemoDisc("voice_control", true);
  testutil::write_text(disc + "/pad.txt", "0 connect analog\n70 lstick 255 128\n");
  ZuvoRun r = RunZuvoKeeping(disc, {"game: player dt", "game: msg frame", "dialog: "}, {"--input", disc + "/pad.txt"}, 160);
  ASSERT_EQ(r.result.status, 0) << r.result.err;
  const std::vector<std::string> &l = r.lines;
  int first = Find(l, "dialog: show \"WELCOME TO THE SEA");
  ASSERT_NE(first, -1) << Lines(l);
  EXPECT_EQ(testutil::stamp_of(l[first]), 64);
  EXPECT_NE(Find(l, "game: msg frame 60 'CTL0' to 300"), -1) << Lines(l);
  EXPECT_NE(Find(l, "game: msg frame 60 'CTL1' to 300"), -1) << Lines(l);
  EXPECT_EQ(FrameOf(l, "dialog: show \"YOUR AIR RUNS OUT"), 155);
  // The heading: the rotation's second angle of the player's frame steps.
  std::vector<std::string> steps = Select(l, "game: player dt ");
  ASSERT_GT(steps.size(), 141u);
  auto heading = [&](size_t i) {
    float a = 0, b = 0, c = 0;
    size_t at = steps[i].find(" rot ");
    EXPECT_NE(at, std::string::npos) << steps[i];
    if (at != std::string::npos) {
      EXPECT_EQ(std::sscanf(steps[i].c_str() + at, " rot %f %f %f", &a, &b, &c), 3);
    }
    return b;
  };
  EXPECT_FLOAT_EQ(heading(60), -3.14159f);
  EXPECT_GT(std::fabs(heading(100) - heading(60)), 0.5f) << steps[100];
  EXPECT_GT(std::fabs(heading(140) - heading(100)), 0.5f) << steps[140];
}

// The voice of the sea speaks on its own time while the dolphin swims:
// strokes of cross every 12 frames, from before the greeting (frame 60) to
// after it, neither skip its lines nor are lost to them. Each line stands
// the time of its frame range, counted from the greeting's start: the
// first from dialogue frame 4 (its range starts at 0, two frames later,
// then the driver's debounce), the second from 95 (the frame after the
// first's end at 94), and the greeting ends at 189, frame 249. (Taken as
// presses, the strokes showed the second line in frame 80 and ended the
// greeting in frame 89.) Every press of the run begins a stroke in the
// next frame: sub-state 13 from rest, 2 while swimming.
TEST(DemoPlay, TheVoiceSpeaksOnItsOwnTimeAndTheStrokesSwim) {
  std::string disc = DemoDisc("voice_strokes", true);
  std::string script = "0 connect analog\n";
  std::vector<int> presses;
  for (int f = 40; f < 280; f += 12) {
    presses.push_back(f);
    script += std::to_string(f) + " buttons CROSS\n" + std::to_string(f + 3) + " buttons none\n";
  }
  testutil::write_text(disc + "/pad.txt", script);
  ZuvoRun r = RunZuvoKeeping(disc, {"game: player dt", "dialog: show", "dialog: start", "dialog: control back"},
                             {"--input", disc + "/pad.txt"}, 285);
  ASSERT_EQ(r.result.status, 0) << r.result.err;
  const std::vector<std::string> &l = r.lines;
  const std::vector<std::string> talk = Select(l, "dialog: ");
  EXPECT_EQ(talk, (std::vector<std::string>{
                      "start actor 18: 0 in frame 60",
                      "show \"WELCOME TO THE SEA, LITTLE DOLPHIN!\" in frame 64",
                      "show \"YOUR AIR RUNS OUT UNDER WATER: SWIM UP TO THE SURFACE TO BREATHE.\" in frame 155",
                      "control back: ctrl 1, dialog flag 0, state 0 in frame 249",
                  }))
      << Lines(talk);
  // The player's frame steps, one a frame from frame 1: the step after
  // frame f's press is line f.
  std::vector<std::string> steps = Select(l, "game: player dt ");
  ASSERT_GT(steps.size(), 280u);
  for (int f : presses) {
    const std::string &step = steps[(size_t)f];
    EXPECT_TRUE(step.find(" state 1/2 ") != std::string::npos || step.find(" state 1/13 ") != std::string::npos)
        << "the press of frame " << f << " began no stroke: " << step;
  }
}

// The water's two sides: the dolphin of the solid-world test's jump seen
// under water on its way up (frame 345, 2.8 under the surface) and in the
// air at the top of its leap (frame 365, 2.9 over it). From below, the
// lower third of the picture is the surface's light lines over pale blue;
// from above it is the top's dark waves, no longer the same light lines
// (they made a mean green of 149 there).
TEST(DemoPlay, TheWaterShowsItsUndersideFromBelowAndItsTopFromAbove) {
  if (!kHavePng) GTEST_SKIP() << "built without libpng";
  std::string disc = DemoDisc("surface_sides", true);
  std::string shots = disc + "/shots";
  testutil::write_text(disc + "/pad.txt", Strokes(12, 400, {{262, "lstick 128 255"}, {274, "lstick 128 128"}}));
  ZuvoRun r = RunZuvoKeeping(disc, {"game: player dt"},
                             {"--input", disc + "/pad.txt", "--shot-frames", "345,365", "--shot-dir", shots}, 370);
  ASSERT_EQ(r.result.status, 0) << r.result.err;
  std::vector<Pos> p = Positions(r.lines, "game: player dt ");
  ASSERT_GT(p.size(), 366u);
  EXPECT_LT(p[345].y, -1.0f);
  EXPECT_GT(p[365].y, 1.0f);
  // The mean red, green and blue of the picture's lower third.
  auto lowerThird = [&](const char *name) {
    Png png;
    EXPECT_TRUE(ReadPng(shots + name, png)) << name;
    double sum[3] = {0, 0, 0};
    size_t n = 0;
    for (int y = png.height * 2 / 3; y < png.height; y++)
      for (int x = 0; x < png.width; x++, n++)
        for (int k = 0; k < 3; k++) sum[k] += (png.at(x, y) >> (8 * k)) & 0xFF;
    std::vector<double> mean(3, 0);
    for (int k = 0; k < 3 && n; k++) mean[k] = sum[k] / (double)n;
    return mean;
  };
  std::vector<double> below = lowerThird("/frame000345.png"), above = lowerThird("/frame000365.png");
  ASSERT_EQ(below.size(), 3u);
  ASSERT_EQ(above.size(), 3u);
  // Below: the light lines (mean about 65 129 163).
  EXPECT_GT(below[1], 110.0);
  EXPECT_GT(below[2], 140.0);
  // Above: the dark waves, darker than below; the top is see-through and
  // the underside is not drawn from above (a dolphin just below the
  // surface shows from above), so the sea bed shows through it (mean
  // about 49 76 90).
  EXPECT_LT(above[1], 100.0);
  EXPECT_LT(above[2], 140.0);
  EXPECT_LT(above[0] + above[1] + above[2], 0.8 * (below[0] + below[1] + below[2]));
}

// A new player starts the sea from the main page (NEW GAME), collects the
// pearl and leaves the sea by QUIT in the pause menu: the game is saved
// with its progress in the sea, not in the end level. Back at the title,
// the menu lists the player, loading the player offers CONTINUE in place
// of NEW GAME (its board differs), and CONTINUE enters the sea, whose
// pearl stays collected. The voice of the sea welcomes the game's dolphin
// on its first visit only (dialogue actor 18 in frame 60): the game saved
// keeps it said (game switch 41), so the second visit starts without a
// word (its first 100 frames seen). The attract loop that the title
// starts after twenty seconds (the sea's demo copy) leaves the card
// byte-identical.
TEST(DemoPlay, QuitThenContinueEntersTheSeaWithItsPearl) {
  if (!kHavePng) GTEST_SKIP() << "built without libpng";
  std::string disc = DemoDisc("continue", false), card = NewCard("demoplay_continue");
  Presses p(0);
  NewPlayerToTheMainPage(p);
  const int64_t newGamePage = p.Frame() - 2;
  p.Tap(plat::PAD_START);
  // The sea starts at frame 601; the pearl lies ahead and to the right.
  tools::PadScriptWriter &w = p.Writer();
  w.Buttons(771, plat::PAD_CROSS).LeftStick(851, 170, 128).LeftStick(931, 128, 128).Buttons(1041, 0);
  p.At(1061).Tap(plat::PAD_START).Switch(8).Tap(plat::PAD_DOWN, 4).Tap(plat::PAD_CROSS).Switch(8).Tap(plat::PAD_CROSS);
  // The end level, the title, START, the card page and the game files.
  p.Switch(300).Tap(plat::PAD_START).Switch(76).Tap(plat::PAD_CROSS).Switch(40);
  p.Tap(plat::PAD_DOWN).Tap(plat::PAD_CROSS).Switch(40);
  const int64_t continuePage = p.Frame() - 2;
  p.Tap(plat::PAD_START).Switch(250);
  ZuvoRun r =
      RunZuvoKeeping(disc,
                     {"game: start ", "game: stop ", "game: menu ", "game: exit handler", "game: TRGeneralReward",
                      "game: game over 902 quits", "dialog: start actor", "dialog: show", "game: TR3dSprite 406 birth"},
                     {"--card", card, "--input", p.Save(disc), "--shot-frames",
                      std::to_string(newGamePage) + "," + std::to_string(continuePage), "--shot-dir", disc + "/shots"},
                     (int)p.Frame());
  ASSERT_EQ(r.result.status, 0) << r.result.err;
  const std::vector<std::string> &g = r.game;
  int first = Find(g, "start sea.VKE");
  ASSERT_NE(first, -1) << Lines(g);
  int pearl = Find(g, "TRGeneralReward 801 collected byte 0 bit 7 first 1", first);
  ASSERT_NE(pearl, -1) << Lines(g);
  int quits = Find(g, "game over 902 quits", pearl);
  ASSERT_NE(quits, -1) << Lines(g);
  EXPECT_NE(Find(g, "exit handler 1001 saved", quits), -1) << Lines(g);
  // The progress is the sea (level 0), before and after the end level.
  EXPECT_NE(GameStateOf(g, "stop sea.VKE", quits).find("current 0, progress 0,"), std::string::npos) << Lines(g);
  int title = Find(g, "start title.VKE", quits);
  ASSERT_NE(title, -1) << Lines(g);
  EXPECT_NE(GameStateOf(g, "start title.VKE", quits).find("current 0, progress 0,"), std::string::npos);
  EXPECT_NE(Find(g, "menu player ABC: load 1", title), -1) << Lines(g);
  int again = Find(g, "start sea.VKE", title);
  ASSERT_NE(again, -1) << Lines(g);
  EXPECT_NE(Find(g, "TRGeneralReward 801 byte 0 bit 7 collected before", again), -1) << Lines(g);
  // The welcome: said in the first visit, not in the second.
  const std::vector<std::string> &l = r.lines;
  int firstVisit = Find(l, "game: start sea.VKE"), secondVisit = Find(l, "game: start sea.VKE", firstVisit + 1);
  ASSERT_NE(secondVisit, -1) << Lines(l);
  EXPECT_EQ(FrameOf(l, "dialog: start actor 18: 0", firstVisit), 60) << Lines(l);
  EXPECT_LT(Find(l, "dialog: show \"WELCOME TO THE SEA", firstVisit), secondVisit) << Lines(l);
  EXPECT_EQ(Find(l, "dialog: start actor", secondVisit), -1) << Lines(l);
  EXPECT_EQ(Find(l, "dialog: show", secondVisit), -1) << Lines(l);
  int last = secondVisit;
  for (int i = secondVisit; i != -1; i = Find(l, "game: TR3dSprite 406 birth", i + 1)) last = i;
  EXPECT_GE(FrameOf(l, "game: TR3dSprite 406 birth", last), 100) << Lines(l);
  // The first entry of the main page: NEW GAME the first time, CONTINUE
  // after the quit.
  char name[32];
  Png newGame, cont;
  std::snprintf(name, sizeof name, "/frame%06d.png", (int)newGamePage);
  ASSERT_TRUE(ReadPng(disc + "/shots" + name, newGame));
  std::snprintf(name, sizeof name, "/frame%06d.png", (int)continuePage);
  ASSERT_TRUE(ReadPng(disc + "/shots" + name, cont));
  size_t differ = 0;
  for (size_t i = 0; i < newGame.rgba.size() && i < cont.rgba.size(); i++) differ += newGame.rgba[i] != cont.rgba[i];
  EXPECT_GT(differ, 200u);

  // The attract loop on that card: 50 Hz, the title, twenty seconds
  // without a button, the demo sea, the demo reef, the demo machine stage,
  // the demo arena and back to the title.
  std::map<std::string, std::vector<unsigned char>> before = Contents(card);
  Presses idle(0);
  idle.Switch(100).Tap(plat::PAD_CROSS);
  std::string adisc = DemoDisc("attract", false);
  ZuvoRun a =
      RunZuvoKeeping(adisc, {"game: start ", "game: stop "}, {"--card", card, "--input", idle.Save(adisc)}, 5800);
  ASSERT_EQ(a.result.status, 0) << a.result.err;
  int demo = Find(a.game, "start seademo.VKE");
  ASSERT_NE(demo, -1) << Lines(a.game);
  int reef = Find(a.game, "start reefdemo.VKE", demo);
  ASSERT_NE(reef, -1) << Lines(a.game);
  int machine = Find(a.game, "start machinedemo.VKE", reef);
  ASSERT_NE(machine, -1) << Lines(a.game);
  int arena = Find(a.game, "start arenademo.VKE", machine);
  ASSERT_NE(arena, -1) << Lines(a.game);
  EXPECT_NE(Find(a.game, "start title.VKE", arena), -1) << Lines(a.game);
  EXPECT_EQ(Contents(card), before);
}

// A movie (game flag 8, here from the first frame) closes the letterbox
// over a level: 55 black lines at the screen's top and bottom once the bars
// have grown, two lines a frame. A demo level (its name ending in "demo",
// as the attract loop's copies) leaves the letterbox open, so its picture
// reaches the screen's top and bottom lines during the movie. The scene is
// the clear colour of its fog, drawn over the whole screen.
TEST(DemoPlay, AMovieClosesTheLetterboxExceptInADemoLevel) {
  if (!kHavePng) GTEST_SKIP() << "built without libpng";
  const std::string scene =
      "world VKWorld 1\n"
      "  flags 0x12\n"
      "  child VKCamera 10\n    flags 0x12\n    prop VKCamera.m_nFOV real 1.0\n  end\n"
      "  child VKFog 20\n    flags 0x12\n    prop VKFog.m_FogStart real 10\n    prop VKFog.m_FogEnd real 100\n"
      "    prop VKFog.m_nFogRed int 200\n    prop VKFog.m_nFogGreen int 160\n    prop VKFog.m_nFogBlue int 40\n  end\n"
      "end\n"
      "screen VKBrick 30\n"
      "  flags 0x12\n"
      "  act VKSetMovie 31\n    flags 0x2\n  end\n"
      "end\n";
  struct Case {
    const char *level;
    bool bars;
  } cases[] = {{"scene", true}, {"scenedemo", false}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.level);
    const std::string config = std::string("#start\n") + c.level + "\n#loader\n" + c.level + "\n#levels\nScene:" +
                               c.level + "\n";
    std::string disc = MakeDisc(std::string("bars_") + c.level, config, std::string("level ") + c.level + "\n" + scene);
    std::string shots = disc + "/shots";
    ZuvoRun r = RunZuvo(disc, {"--shot-dir", shots, "--shot-frames", "10,40"}, 41, testutil::zuvo_bin());
    ASSERT_EQ(r.result.status, 0) << r.result.err;
    Png early, late;
    ASSERT_TRUE(ReadPng(shots + "/frame000010.png", early));
    ASSERT_TRUE(ReadPng(shots + "/frame000040.png", late));
    ASSERT_EQ(late.height, 512);
    auto drawn = [](const Png &png, int y) {
      int n = 0;
      for (int x = 0; x < png.width; x++) n += (png.at(x, y) & 0xFFFFFF) != 0;
      return n;
    };
    // The middle of the screen is the fog's colour in both.
    EXPECT_EQ(drawn(late, 256), 640);
    // Bars grown in full: lines 0 .. 53 and 457 .. 511 black (the top bar's
    // last line falls on the picture's line 53), 54 and 456 drawn; ten
    // frames in, they are about 20 lines high.
    for (int y : {0, 20, 53, 457, 491, 511}) EXPECT_EQ(drawn(late, y), c.bars ? 0 : 640) << "line " << y;
    for (int y : {54, 456}) EXPECT_EQ(drawn(late, y), 640) << "line " << y;
    for (int y : {0, 511}) EXPECT_EQ(drawn(early, y), c.bars ? 0 : 640) << "line " << y;
    for (int y : {40, 471}) EXPECT_EQ(drawn(early, y), 640) << "line " << y;
  }
}

}  // namespace demoplay_test
}  // namespace
