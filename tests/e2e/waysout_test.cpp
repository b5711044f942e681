// The demo disc's ways out taken as a newcomer takes them, by pad scripts
// played headless in virtual time (tests/e2e/pads/*_way_out.txt: strokes
// in a rhythm that is not quite even, the stick nudged now and then, the
// glow entered off its centre): the sea's, straight ahead once the dolphin
// has turned about; the reef's, through the cave's mouth once the sonar
// has thrown the switch; the machine stage's, through the opened iris
// door. Each takes the dolphin in the first frame its middle comes within
// 4 of the glow's centre (the glow's radius 2 and the 1.63 its body
// reaches), and the next level starts. And the sea's start shows the
// dolphin against the sand, no kelp behind it, in play and in the attract
// loop's copy.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <future>
#include <string>
#include <utility>
#include <vector>

#include "e2e/zuvorun.h"
#include "support/testutil.h"
#include "tools/lib/discwriter.h"
#include "tools/lib/levelassets.h"

namespace {
namespace waysout_test {

using namespace e2e;

namespace {

#ifdef ZUVO_HAVE_PNG
constexpr bool kHavePng = true;
#else
constexpr bool kHavePng = false;
#endif

const std::string kData = testutil::source_dir() + "/data";
const std::string kPads = testutil::source_dir() + "/tests/e2e/pads/";

// The way out's range: the glow's radius (2) and the reach of the dolphin's
// collision spheres from its middle (1.63), rounded up.
constexpr float kRange = 4.0f;
constexpr float kGlow = 2.0f, kBodyReach = 1.63f, kBodySide = 0.4f;

struct V3 {
  float x = 0, y = 0, z = 0;
};
float Dist(const V3 &a, const V3 &b) { return std::hypot(a.x - b.x, a.y - b.y, a.z - b.z); }

// A copy of data/ in a scratch folder with lines of one level source
// replaced (each `from` must be there once).
std::string DataWith(const std::string &name, const std::string &file,
                     const std::vector<std::pair<std::string, std::string>> &edits) {
  std::string data = testutil::scratch_dir("waysout_" + name) + "/data";
  std::filesystem::remove_all(data);
  std::filesystem::copy(kData, data, std::filesystem::copy_options::recursive);
  std::string text = levelsrc::ReadSourceFile(data + "/" + file, file);
  for (const auto &[from, to] : edits) {
    size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
  }
  testutil::write_text(data + "/" + file, text);
  return data;
}

// The disc of a data folder starting at `level`, with the play levels in
// the order of the disc's own list (each way out loads the next).
std::string DiscAt(const std::string &name, const std::string &data, const std::string &level) {
  std::string disc = testutil::scratch_dir("waysout_" + name) + "/disc";
  BuildDisc(data, disc);
  DiscWriter(disc).config("#start\n" + level + "\n#loader\n" + level +
                          "\n#levels\n%Sea:sea\nReef:reef\nMachine:machine\nArena:arena\n!End:000_End\n");
  return disc;
}

// The dolphin's position on a "game: player dt ... pos X Y Z" line.
bool PlayerPos(const std::string &line, V3 &p) {
  if (line.rfind("game: player dt ", 0) != 0) return false;
  size_t at = line.find(" pos ");
  return at != std::string::npos && std::sscanf(line.c_str() + at, " pos %f %f %f", &p.x, &p.y, &p.z) == 3;
}

// The number of pixels of a box bright in green and blue and paler than
// the water: a way out's glow.
int GlowPixels(const Png &p, int x0, int y0, int x1, int y1) {
  int n = 0;
  for (int y = y0; y < y1; y++)
    for (int x = x0; x < x1; x++) {
      const uint32_t c = p.at(x, y);
      n += (int)(c >> 8 & 0xFF) > 200 && (int)(c >> 16 & 0xFF) > 180 && (int)(c & 0xFF) > 120;
    }
  return n;
}

// The number of pixels of a box in the kelp's green (green well above red
// and blue: the water is blue, the sand yellow-grey, the dolphin grey-blue).
int KelpPixels(const Png &p, int x0, int y0, int x1, int y1) {
  int n = 0;
  for (int y = y0; y < y1; y++)
    for (int x = x0; x < x1; x++) {
      const uint32_t c = p.at(x, y);
      const int r = c & 0xFF, g = c >> 8 & 0xFF, b = c >> 16 & 0xFF;
      n += g * 4 > r * 5 && g * 5 > b * 8;
    }
  return n;
}

}  // namespace

// Each level's way out, taken by its newcomer's pad from the level's start
// (the machine stage's from its pump room, on a copy whose iris door stands
// open: the way to the door is the stage's own solution, tested apart).
// The exit is reached in frame F: the dolphin's middle, traced in F before
// the exit's test, lies within 4 of the glow's centre and did not in F - 1;
// its path entered the glow off its centre (the centre lies between 0.5
// and 2.4 off the line of the last frame's swim: the body, 0.4 to its
// sides, crossed the glow's edge, away from its middle; the pads pass 1.7
// to 1.9 off it); the level changes in F + 1 and the next starts. (The
// sea's old way out, a sphere of 3 about a glow of 1.2 behind the start and
// to the right once turned about, was never reached on this pad; with the
// old range of 3 each exit came two or three frames later, its dolphin's
// middle within 3.)
TEST(WaysOut, ANewcomersPadTakesEachWayOutWhereItsGlowIs) {
  struct Case {
    std::string level, pad;
    int exit;
    std::string next;
    V3 glow;
    std::string data;
    int frames;
  };
  const std::vector<Case> cases = {
      {"sea", "sea_way_out.txt", 1101, "reef", {17, -16, -12}, kData, 420},
      {"reef", "reef_way_out.txt", 1231, "machine", {0, -16, 6}, kData, 420},
      {"machine", "machine_way_out.txt", 1696, "arena", {0, -14, 32},
       DataWith("machine_data", "machine.lvl",
                {{"    prop VKBrick.mtx at 0 -14 -34 0 180 0", "    prop VKBrick.mtx at 3 -15 -2 0 180 0"},
                 {"      prop StgPump1MainAct.waterlevel int 0\n",
                  "      prop StgPump1MainAct.waterlevel int 0\n      prop StgPump1MainAct.iriszstate int 1\n"}}),
       300},
  };
  std::vector<std::future<ZuvoRun>> runs;
  for (const Case &c : cases)
    runs.push_back(std::async(std::launch::async, [&c] {
      std::string disc = DiscAt(c.level, c.data, c.level);
      return RunZuvoKeeping(disc, {"game: player dt ", "game: level exit ", "game: start "},
                            {"--input", kPads + c.pad}, c.frames);
    }));
  for (size_t i = 0; i < cases.size(); i++) {
    const Case &c = cases[i];
    ZuvoRun r = runs[i].get();
    ASSERT_EQ(r.result.status, 0) << c.level << r.result.err;
    const std::vector<std::string> &l = r.lines;
    const std::string id = std::to_string(c.exit);
    int reached = Find(l, "game: level exit " + id + " reached in frame ");
    ASSERT_NE(reached, -1) << c.level << ": the way out was never reached";
    int f = FrameOf(l, "game: level exit " + id + " reached in frame ");
    // The dolphin's positions in frames F and F - 1: the last two player
    // lines before the exit's.
    std::vector<V3> last;
    for (int k = reached - 1; k >= 0 && last.size() < 2; k--) {
      V3 p;
      if (PlayerPos(l[k], p)) last.push_back(p);
    }
    ASSERT_EQ(last.size(), 2u) << c.level;
    const V3 &now = last[0], &before = last[1];
    EXPECT_LT(Dist(now, c.glow), kRange) << c.level;
    EXPECT_GE(Dist(before, c.glow), kRange) << c.level;
    // Touching the glow is enough: the exit takes the dolphin before its
    // middle is nearer than the glow's radius and its body's reach.
    EXPECT_GE(Dist(now, c.glow), kGlow + kBodyReach) << c.level;
    // Off the centre: the glow's centre from the line of the last swim.
    V3 d{now.x - before.x, now.y - before.y, now.z - before.z};
    V3 w{c.glow.x - now.x, c.glow.y - now.y, c.glow.z - now.z};
    float len = std::hypot(d.x, d.y, d.z);
    ASSERT_GT(len, 0.1f) << c.level << ": the dolphin did not swim into it";
    float along = (w.x * d.x + w.y * d.y + w.z * d.z) / len;
    float off = std::sqrt(std::max(0.0f, Dist(now, c.glow) * Dist(now, c.glow) - along * along));
    EXPECT_GE(off, 0.5f) << c.level << ": through the glow's middle";
    EXPECT_LE(off, kGlow + kBodySide) << c.level << ": beside the glow, not into it";
    EXPECT_NE(FindInFrame(l, "game: level exit " + id + " to " + c.next, f + 1, reached), -1) << c.level;
    EXPECT_NE(Find(l, "game: start " + c.next + ".VKE", reached), -1) << c.level << Lines(l);
  }
}

// The sea's way out in the newcomer's pictures: straight ahead once the
// dolphin has turned about, its glow fills the middle of the picture
// (frame 290, a dozen frames before the exit takes the dolphin); at the
// start it is behind the camera, and the middle shows only the pearl's
// ring.
TEST(WaysOut, TheSeasWayOutLiesStraightAheadOnceTurnedAbout) {
  if (!kHavePng) GTEST_SKIP() << "built without libpng";
  std::string disc = DiscAt("sea_pictures", kData, "sea");
  std::string shots = testutil::scratch_dir("waysout_sea_shots");
  ZuvoRun r = RunZuvoKeeping(disc, {"game: level exit "},
                             {"--input", kPads + "sea_way_out.txt", "--shot-frames", "60,290", "--shot-dir", shots}, 292);
  ASSERT_EQ(r.result.status, 0) << r.result.err;
  Png start, ahead;
  ASSERT_TRUE(ReadPng(shots + "/frame000060.png", start));
  ASSERT_TRUE(ReadPng(shots + "/frame000290.png", ahead));
  EXPECT_LT(GlowPixels(start, 160, 64, 480, 448), 2000);
  EXPECT_GT(GlowPixels(ahead, 160, 64, 480, 448), 8000);
}

// The dolphin at the sea's start, seen from behind by the camera, stands
// against the sand: no kelp in the middle of the picture around it (the
// kelp that stood behind the start filled it with green, 3,400 pixels and
// more, and only a fin of the dolphin showed against it), in the sea and in
// the attract loop's copy of it.
TEST(WaysOut, TheSeasStartShowsTheDolphinNotKelp) {
  if (!kHavePng) GTEST_SKIP() << "built without libpng";
  struct Case {
    std::string level;
    std::vector<int> frames;
  };
  for (const Case &c : {Case{"sea", {60, 120}}, Case{"seademo", {60, 300}}}) {
    std::string disc = DiscAt("start_" + c.level, kData, c.level);
    std::string shots = testutil::scratch_dir("waysout_start_shots_" + c.level);
    std::string list = std::to_string(c.frames[0]) + "," + std::to_string(c.frames[1]);
    ZuvoRun r = RunZuvoKeeping(disc, {"game: start "}, {"--shot-frames", list, "--shot-dir", shots}, c.frames[1] + 2);
    ASSERT_EQ(r.result.status, 0) << c.level << r.result.err;
    for (int f : c.frames) {
      Png p;
      char name[32];
      std::snprintf(name, sizeof name, "/frame%06d.png", f);
      ASSERT_TRUE(ReadPng(shots + name, p)) << c.level << " " << f;
      EXPECT_EQ(KelpPixels(p, 240, 200, 400, 380), 0) << c.level << " frame " << f;
    }
  }
}

}  // namespace waysout_test
}  // namespace
