// The demo disc's lights and colours through the program: in a run of each
// play level the picture with the draw-time lights (group 1) differs from
// the same run's picture with them taken out of every model's reach where
// the disc's README says a light is, and only near it; the reef's and the
// machine stage's ways out glow where a new player must find them; and no
// play level asks for more than the program's bounds.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "e2e/machinestage.h"
#include "e2e/zuvorun.h"
#include "platform/pad/pad.h"
#include "support/testutil.h"
#include "tools/lib/discwriter.h"
#include "tools/lib/padscript.h"

namespace {
namespace disclights_test {

using namespace e2e;

namespace {

const std::string kData = testutil::source_dir() + "/data";

// A copy of the data folder in which every light of the draw-time group 1
// is moved out of it (group 0: no model takes it), so that a run on it
// shows the level without its draw-time lights; everything else is the
// same. A light's group is its "m_Group" property (1 when it has none).
std::string DarkData(const std::string &name) {
  namespace fs = std::filesystem;
  std::string dir = testutil::scratch_dir(name);
  fs::copy(kData, dir, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
  const std::regex light(R"(^(\s*)child VKLight \d+\s*$)"), group(R"(^(\s*)prop VKLight\.m_Group int (\S+)\s*$)"),
      nested(R"(^\s*(act|child|prim) )");
  for (const auto &e : fs::directory_iterator(dir)) {
    const std::string ext = e.path().extension().string();
    if (ext != ".lvl" && ext != ".inc") continue;
    std::ifstream in(e.path());
    std::vector<std::string> lines;
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    std::ostringstream out;
    for (size_t i = 0; i < lines.size(); i++) {
      out << lines[i] << "\n";
      std::smatch m;
      if (!std::regex_match(lines[i], m, light)) continue;
      const std::string indent = m[1].str(), end = indent + "end";
      bool has = false;
      for (size_t j = i + 1; j < lines.size() && lines[j] != end && !std::regex_search(lines[j], nested); j++) {
        std::smatch g;
        if (!std::regex_match(lines[j], g, group)) continue;
        has = true;
        const long v = std::stol(g[2].str(), nullptr, 0);
        lines[j] = g[1].str() + "prop VKLight.m_Group int " + std::to_string(v & ~1L);
      }
      if (!has) out << indent << "  prop VKLight.m_Group int 0\n";
    }
    std::ofstream(e.path(), std::ios::trunc) << out.str();
  }
  return dir;
}

// A disc of the data folder with `level` as its only level.
std::string DiscOf(const std::string &data, const std::string &name, const std::string &level) {
  std::string disc = testutil::scratch_dir(name);
  BuildDisc(data, disc);
  DiscWriter(disc).config("#start\n" + level + "\n#loader\n" + level + "\n#levels\n!Level:" + level + "\n");
  return disc;
}

// The pictures of the frames of a run of the disc with the pad script.
std::map<int, Png> Shots(const std::string &disc, const std::string &pad, const std::vector<int> &frames,
                         ZuvoRun *run = nullptr, const std::vector<std::string> &kept = {"game: start "}) {
  std::string list, dir = disc + "/shots";
  int last = 0;
  for (int f : frames) list += (list.empty() ? "" : ",") + std::to_string(f), last = std::max(last, f);
  std::vector<std::string> extra = {"--shot-frames", list, "--shot-dir", dir};
  if (!pad.empty()) {
    testutil::write_text(disc + "/pad.txt", pad);
    extra.insert(extra.end(), {"--input", disc + "/pad.txt"});
  }
  ZuvoRun r = RunZuvoKeeping(disc, kept, extra, last + 1);
  EXPECT_EQ(r.result.status, 0) << r.result.err;
  std::map<int, Png> out;
  for (int f : frames) {
    char name[32];
    std::snprintf(name, sizeof name, "/frame%06d.png", f);
    EXPECT_TRUE(ReadPng(dir + name, out[f])) << disc << name;
  }
  if (run) *run = r;
  return out;
}

struct Box {
  int x0, y0, x1, y1;
};

// The mean difference of the colour components of two pictures in a box.
double MeanDiff(const Png &a, const Png &b, const Box &box) {
  double sum = 0;
  int n = 0;
  for (int y = box.y0; y < box.y1; y++)
    for (int x = box.x0; x < box.x1; x++, n++)
      for (int k = 0; k < 3; k++) sum += std::abs((int)(a.at(x, y) >> (8 * k) & 0xFF) - (int)(b.at(x, y) >> (8 * k) & 0xFF));
  return n ? sum / (3.0 * n) : 0;
}

// The number of pixels of a box bright in green and blue, and paler than
// the water: the glow of a way out.
int GlowPixels(const Png &p, const Box &box) {
  int n = 0;
  for (int y = box.y0; y < box.y1; y++)
    for (int x = box.x0; x < box.x1; x++) {
      const uint32_t c = p.at(x, y);
      n += (int)(c >> 8 & 0xFF) > 200 && (int)(c >> 16 & 0xFF) > 180 && (int)(c & 0xFF) > 120;
    }
  return n;
}

// The sea: the newcomer's pad to the way out (turned about, it lies
// straight ahead).
std::string SeaToTheExit() {
  std::vector<unsigned char> bytes = testutil::read_file(testutil::source_dir() + "/tests/e2e/pads/sea_way_out.txt");
  return std::string(bytes.begin(), bytes.end());
}

// The reef: the sonar at the switch straight ahead, then strokes through
// the opened stone into the cave.
std::string ReefToTheExit() {
  tools::PadScriptWriter w;
  w.Connect(0).Buttons(52, plat::PAD_SQUARE).Buttons(55, 0);
  for (int f = 120; f < 300; f += 12) w.Buttons(f, plat::PAD_CROSS).Buttons(f + 3, 0);
  return w.Text();
}

// The reef: a turn to the right for ten frames, then strokes along the
// sand to the shark's home, where it turns to chase and bite and swims by
// close before the camera.
std::string ReefToTheShark() {
  tools::PadScriptWriter w;
  w.Connect(0).LeftStick(20, 255, 128).LeftStick(30, 128, 128);
  for (int f = 50; f < 212; f += 12) w.Buttons(f, plat::PAD_CROSS).Buttons(f + 3, 0);
  return w.Text();
}

// The machine stage's solution up to its way out.
std::string MachineToTheExit() {
  tools::PadScriptWriter w;
  w.Connect(0);
  MachineSolution(w, 0);
  return w.Text();
}

}  // namespace

// Each play level, run twice by the same pad script, on the disc and on
// its copy without draw-time lights: where the README puts a light the
// pictures differ (the sea's and the reef's glowing ways out on the sand
// and rock around them, the reef's lamps where the moray and the big fish
// wait, the shark's pale light on its own back as it passes the camera,
// the machine stage's way out on the third room's floor and walls, the
// guardian's eyes on its face and a laser of theirs on the shield and the
// dolphin's back just before it hits), and far from the lights they are
// the same. (The shark's light, 3 over its back and reaching 10, stays
// clear of the sand.)
TEST(DiscLights, DrawTimeLightsShowWhereTheReadmeSaysTheyAre) {
  struct Case {
    const char *level;
    std::string pad;
    int frame;
    Box lit, unlit;
    const char *what;
  };
  const std::vector<Case> cases = {
      {"sea", SeaToTheExit(), 300, {160, 360, 640, 512}, {0, 0, 640, 160}, "the way out's glow on the sand"},
      {"reef", "", 200, {0, 352, 224, 512}, {224, 0, 640, 160}, "the moray's and the big fish's lamps"},
      {"reef", ReefToTheExit(), 270, {0, 64, 640, 512}, {0, 0, 640, 32}, "the way out's glow in the cave"},
      {"reef", ReefToTheShark(), 212, {96, 272, 320, 384}, {0, 384, 640, 512}, "the shark's own light"},
      {"machine", MachineToTheExit(), 788, {0, 64, 640, 512}, {0, 0, 0, 0}, "the way out's glow in the third room"},
      // (The eyes glow up from frame 341 and shoot in 367; the laser flies
      // 55 frames to the idle dolphin and is 11 from it in 411. The eyes'
      // box holds little of the laser's light, the laser's little of the
      // eyes': each row fails without its own light.)
      {"arena", "", 366, {272, 224, 320, 272}, {0, 0, 640, 160}, "the guardian's eyes"},
      {"arena", "", 411, {304, 256, 352, 288}, {0, 320, 640, 512}, "a laser in flight"},
  };
  const std::string dark = DarkData("disclights_dark");
  // The pictures of each run, for the cases that look at the same frame.
  std::map<std::string, std::pair<Png, Png>> runs;
  int i = 0;
  for (const Case &c : cases) {
    const std::string tag = "disclights_" + std::string(c.level) + std::to_string(i++);
    const std::string key = std::string(c.level) + " " + std::to_string(c.frame) + "\n" + c.pad;
    if (!runs.count(key))
      runs[key] = {Shots(DiscOf(kData, tag + "_on", c.level), c.pad, {c.frame})[c.frame],
                   Shots(DiscOf(dark, tag + "_off", c.level), c.pad, {c.frame})[c.frame]};
    const Png &a = runs[key].first, &b = runs[key].second;
    ASSERT_EQ(a.width, 640) << c.what;
    ASSERT_EQ(b.width, 640) << c.what;
    EXPECT_GT(MeanDiff(a, b, c.lit), 4.0) << c.level << ": " << c.what;
    // (In the machine stage's third room the way out lights all there is.)
    if (c.unlit.x1 > 0) { EXPECT_LT(MeanDiff(a, b, c.unlit), 0.5) << c.level << ": far from " << c.what; }
  }
}

// The ways out of the reef (deep in the cave, past the opened stone) and
// of the machine stage (in the third room, past the opened door) glow:
// a ball of pale, bright pixels where the dolphin swims to them.
TEST(DiscLights, TheWaysOutGlow) {
  struct Case {
    const char *level;
    std::string pad;
    int frame;
  };
  for (const Case &c : std::vector<Case>{{"reef", ReefToTheExit(), 270}, {"machine", MachineToTheExit(), 788}}) {
    std::map<int, Png> p = Shots(DiscOf(kData, std::string("disclights_exit_") + c.level, c.level), c.pad, {c.frame});
    ASSERT_EQ(p[c.frame].width, 640) << c.level;
    EXPECT_GT(GlowPixels(p[c.frame], {0, 0, 640, 512}), 300) << c.level;
  }
}

// The play levels start within the program's bounds on what level data
// asks for: no count is cut to its bound (the sea's plankton asked for 300
// copies, above the 256 a count may have, and every start said so).
TEST(DiscLights, ThePlayLevelsAskForNothingAboveTheBounds) {
  for (const char *level : {"sea", "reef", "machine", "arena"}) {
    ZuvoRun r = RunZuvoKeeping(DiscOf(kData, std::string("disclights_bounds_") + level, level), {"game: "}, {}, 3);
    ASSERT_EQ(r.result.status, 0) << level << " " << r.result.err;
    for (const std::string &l : r.lines) EXPECT_EQ(l.find(" is above "), std::string::npos) << level << ": " << l;
  }
}

}  // namespace disclights_test
}  // namespace
