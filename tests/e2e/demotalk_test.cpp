// The talk of the demo disc, headless in virtual time: the voice of the
// sea's lines read whole in every frame they show (entering, changing,
// leaving and after the pause menu's RESUME), and the pause screen's pane
// hides a line shown under it; the reef's other dolphin, called by the
// sonar from wherever the dolphin is, comes and talks within a few
// seconds, each cross moving its talk on by one line.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "e2e/zuvorun.h"
#include "platform/pad/pad.h"
#include "support/testutil.h"
#include "tools/lib/discwriter.h"
#include "tools/lib/levelassets.h"
#include "tools/lib/padscript.h"

namespace {
namespace demotalk_test {

using namespace e2e;

namespace {

#ifdef ZUVO_HAVE_PNG
constexpr bool kHavePng = true;
#else
constexpr bool kHavePng = false;
#endif

const std::string kData = testutil::source_dir() + "/data";

// The disc of a data folder with one level as the one the program starts.
std::string LevelDisc(const std::string &data, const std::string &name, const std::string &level) {
  std::string disc = testutil::scratch_dir(name);
  BuildDisc(data, disc);
  DiscWriter(disc).config("#start\n" + level + "\n#loader\n" + level + "\n#levels\n!Level:" + level + "\n");
  return disc;
}

// The glyph pixels of the dialogue board in a picture: the light pixels (a
// component above 100) of the screen's lower part that have the board's
// dark band (a near-black pixel) within four to their left and within four
// to their right in the same row, one flag a pixel. The sand, bright as it
// is, has no such band, nor has it along the band's ends.
std::vector<bool> Glyphs(const Png &p) {
  std::vector<bool> g((size_t)p.width * p.height, false);
  auto light = [&](int x, int y, int level) {
    uint32_t c = p.at(x, y);
    return (int)(c & 0xFF) > level || (int)(c >> 8 & 0xFF) > level || (int)(c >> 16 & 0xFF) > level;
  };
  auto dark = [&](int y, int from, int to) {
    for (int x = std::max(0, from); x <= std::min(p.width - 1, to); x++)
      if (!light(x, y, 39)) return true;
    return false;
  };
  for (int y = 300; y < 470 && y < p.height; y++)
    for (int x = 84; x < 556 && x < p.width; x++)
      g[(size_t)y * p.width + x] = light(x, y, 100) && dark(y, x - 4, x - 1) && dark(y, x + 1, x + 4);
  return g;
}

size_t Count(const std::vector<bool> &g) {
  size_t n = 0;
  for (bool b : g) n += b;
  return n;
}

// The pixels where two glyph sets differ.
size_t Differ(const std::vector<bool> &a, const std::vector<bool> &b) {
  size_t n = 0;
  for (size_t i = 0; i < a.size() && i < b.size(); i++) n += a[i] != b[i];
  return n + (a.size() > b.size() ? a.size() - b.size() : b.size() - a.size());
}

Png Shot(const std::string &dir, int frame) {
  char name[32];
  std::snprintf(name, sizeof name, "/frame%06d.png", frame);
  Png p;
  EXPECT_TRUE(ReadPng(dir + name, p)) << dir << name;
  return p;
}

}  // namespace

// The sea alone, START pressed in frame 180 (the second line of the
// greeting showing), RESUME taken in frame 200, START again in frame 300
// (no line showing). Each picture of the board is either the steady
// picture of one of the greeting's lines, glyph for glyph (frames 100 and
// 170), or none: the first line comes whole in frame 66 (shown from
// dialogue frame 64), gives way to the second after one empty frame
// (156), the second stands whole after the pause (from frame 203, its
// first frame of play again) and goes whole after frame 271 (its end at
// play frame 249, after the 22 frames of the pause). (The driver's own
// board, which the disc used before, came and went as a wave that
// mirrored and twisted the letters for about a second.) While the game is
// paused with the second line showing (frame 190), the pane hides the
// line: the line's part of the screen is the same as in the pause without
// a line (frame 315).
TEST(DemoTalk, TheVoicesLinesReadInEveryFrameAndThePausePaneCoversThem) {
  if (!kHavePng) GTEST_SKIP() << "built without libpng";
  std::string disc = LevelDisc(kData, "demotalk_lines", "sea"), shots = disc + "/shots";
  tools::PadScriptWriter w;
  w.Connect(0).Buttons(180, plat::PAD_START).Buttons(181, 0).Buttons(200, plat::PAD_CROSS).Buttons(201, 0);
  w.Buttons(300, plat::PAD_START).Buttons(301, 0);
  ASSERT_TRUE(w.Save(disc + "/pad.txt"));
  enum Seen { kNone, kFirst, kSecond };
  const std::vector<std::pair<int, Seen>> want = {
      {63, kNone},    {64, kNone},    {65, kNone},    {66, kFirst},   {67, kFirst},  {154, kFirst},
      {155, kFirst},  {156, kNone},   {157, kSecond}, {158, kSecond}, {203, kSecond}, {204, kSecond},
      {205, kSecond}, {206, kSecond}, {207, kSecond}, {269, kSecond}, {270, kSecond}, {271, kSecond},
      {272, kNone},   {273, kNone}};
  std::string list = "100,170,190,315";
  for (const auto &[f, seen] : want) list += "," + std::to_string(f);
  ZuvoRun r = RunZuvoKeeping(disc, {"dialog: show", "dialog: control back", "game: game over 902 pause"},
                             {"--input", disc + "/pad.txt", "--shot-frames", list, "--shot-dir", shots}, 320);
  ASSERT_EQ(r.result.status, 0) << r.result.err;
  const std::vector<std::string> &l = r.lines;
  EXPECT_EQ(FrameOf(l, "dialog: show \"WELCOME TO THE SEA"), 64) << Lines(l);
  EXPECT_EQ(FrameOf(l, "dialog: show \"YOUR AIR RUNS OUT"), 155) << Lines(l);
  EXPECT_EQ(FrameOf(l, "dialog: control back"), 249) << Lines(l);

  const std::vector<bool> first = Glyphs(Shot(shots, 100)), second = Glyphs(Shot(shots, 170));
  ASSERT_GT(Count(first), 500u);
  ASSERT_GT(Count(second), 800u);
  ASSERT_GT(Differ(first, second), 1000u);
  for (const auto &[f, seen] : want) {
    std::vector<bool> g = Glyphs(Shot(shots, f));
    const size_t n = Count(g), toFirst = Differ(g, first), toSecond = Differ(g, second);
    if (seen == kNone)
      EXPECT_LT(n, 10u) << "frame " << f << ": " << n << " glyph pixels";
    else if (seen == kFirst)
      EXPECT_LT(toFirst, 10u) << "frame " << f << ": " << toFirst << " pixels from the first line's";
    else
      EXPECT_LT(toSecond, 10u) << "frame " << f << ": " << toSecond << " pixels from the second line's";
  }

  // The line's part of the screen: its glyphs' rows and columns, four
  // pixels more on each side.
  Png shown = Shot(shots, 170), paused = Shot(shots, 190), empty = Shot(shots, 315);
  ASSERT_EQ(paused.rgba.size(), empty.rgba.size());
  int x0 = shown.width, x1 = 0, y0 = shown.height, y1 = 0;
  for (int y = 0; y < shown.height; y++)
    for (int x = 0; x < shown.width; x++)
      if (second[(size_t)y * shown.width + x]) {
        x0 = std::min(x0, x - 4), x1 = std::max(x1, x + 4);
        y0 = std::min(y0, y - 4), y1 = std::max(y1, y + 4);
      }
  size_t differ = 0, changed = 0;
  for (int y = y0; y <= y1; y++)
    for (int x = x0; x <= x1; x++) {
      differ += (paused.at(x, y) & 0xFFFFFF) != (empty.at(x, y) & 0xFFFFFF);
      changed += (paused.at(x, y) & 0xFFFFFF) != (shown.at(x, y) & 0xFFFFFF);
    }
  EXPECT_EQ(differ, 0u) << "the line shows in the pause at x " << x0 << " to " << x1 << ", y " << y0 << " to " << y1;
  EXPECT_GT(changed, (size_t)(x1 - x0) * (y1 - y0) / 2) << "no pane over the line";
}

namespace {

// The reef level alone with the dolphin's start moved (a placement of
// data/reef.lvl's "at" form; empty: the start as it is): a copy of the
// data folder with the reef and the sound banks only.
std::string ReefDisc(const std::string &name, const std::string &start) {
  std::string data = testutil::scratch_dir(name + "_data");
  std::filesystem::remove_all(data);
  std::filesystem::copy(kData, data, std::filesystem::copy_options::recursive);
  for (const auto &e : std::filesystem::directory_iterator(data)) {
    const std::string file = e.path().filename().string();
    if (e.path().extension() == ".lvl" && file != "reef.lvl" && file != "sounds.lvl") std::filesystem::remove(e.path());
  }
  if (!start.empty()) {
    std::string text = levelsrc::ReadSourceFile(data + "/reef.lvl", "reef.lvl");
    const std::string from = "prop VKBrick.mtx at 0 -14 -34 0 180 0";
    size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), "prop VKBrick.mtx at " + start);
    testutil::write_text(data + "/reef.lvl", text);
  }
  return LevelDisc(data, name, "reef");
}

const std::vector<std::string> kTalk = {"game: state frame ", "dialog: start actor 1", "dialog: show",
                                        "dialog: control back", "game: DelfinAnim 1361"};

}  // namespace

// The sonar calls the reef's other dolphin (resting at 12 -14 -22) from
// the start, where the stick has turned the dolphin toward it, and from
// two places beside it, each facing it (square in frame 80): the other
// dolphin comes to the point before the dolphin and starts its talk
// within five seconds (125 frames) of the call, from the start in 93
// frames. (From behind in 52: the pulse, sensed in no group, no longer
// tips the calling dolphin's nose up as it leaves, which moved the point
// the other dolphin comes to: 61.) (Turning 2 degrees a frame at 0.2 a frame, it needed 162 frames
// from the start, and circled the point from the other two places until
// its approach ran out after 900 frames, without a word.)
TEST(DemoTalk, TheReefDolphinComesAndTalksWithinSecondsOfTheCall) {
  struct Case {
    std::string name, start;
    int talk;  // frames from the call to the talk
  };
  const std::vector<Case> cases = {{"demotalk_call_start", "", 93},
                                   {"demotalk_call_right", "17 -14 -22 0 -90 0", 26},
                                   {"demotalk_call_behind", "3.34 -14 -27 0 120 0", 52}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    std::string disc = c.start.empty() ? LevelDisc(kData, c.name, "reef") : ReefDisc(c.name, c.start);
    tools::PadScriptWriter w;
    w.Connect(0);
    if (c.start.empty()) w.LeftStick(60, 255, 128).LeftStick(74, 128, 128);
    w.Buttons(80, plat::PAD_SQUARE).Buttons(83, 0);
    ASSERT_TRUE(w.Save(disc + "/pad.txt"));
    ZuvoRun r = RunZuvoKeeping(disc, kTalk, {"--input", disc + "/pad.txt", "--no-draw"}, 300);
    ASSERT_EQ(r.result.status, 0) << r.result.err;
    const std::vector<std::string> &l = r.lines;
    int called = Find(l, "game: state frame ");
    while (called != -1 && l[called].find(" DelfinAnim 1361 status 0 -> 8") == std::string::npos)
      called = Find(l, "game: state frame ", called + 1);
    ASSERT_NE(called, -1) << Lines(l);
    int call = 0;
    ASSERT_EQ(std::sscanf(l[called].c_str(), "game: state frame %d", &call), 1);
    const int talk = FrameOf(l, "dialog: start actor 1: 0", called);
    ASSERT_NE(talk, -1) << "no talk: " << Lines(l);
    EXPECT_EQ(talk - call, c.talk) << Lines(l);
    EXPECT_LE(talk - call, 125);
    EXPECT_EQ(FrameOf(l, "dialog: show \"HELLO, STRANGER!", called), talk);
    EXPECT_EQ(Find(l, "game: DelfinAnim 1361: the talk's approach ran out"), -1) << Lines(l);
  }
}

// Called from the start as above (its talk from frame 180), the other
// dolphin's talk goes on a line at each cross: presses in frames 200, 215
// and 230 show the second line in 204 and the third in 219 (prepared in
// the third frame after the press), and end the talk in 231, the other
// dolphin back at rest in 232; no line is skipped or comes without a
// press. Left alone, each line stands about six seconds (158 frames: the
// second line in 338, the third in 496, the end in 653).
TEST(DemoTalk, EachCrossMovesTheReefDolphinsTalkOnOneLine) {
  std::string disc = LevelDisc(kData, "demotalk_lines_reef", "reef");
  const std::vector<std::string> lines = {
      "show \"HELLO, STRANGER! THE WAY ON GLOWS DEEP IN THE CAVE AHEAD.\"",
      "show \"A STONE IN ITS MOUTH? PING THE RED BUTTON BEFORE IT: THE STONE ROLLS ASIDE.\"",
      "show \"MIND THE MORAY, THE BIG FISH BY THE ARCH, THE CROCODILE AND THE SHARK!\""};
  struct Case {
    std::vector<int> presses;
    std::vector<int> shows;
    int back;
  };
  for (const Case &c : {Case{{200, 215, 230}, {180, 204, 219}, 231}, Case{{}, {180, 338, 496}, 653}}) {
    tools::PadScriptWriter w;
    w.Connect(0).LeftStick(60, 255, 128).LeftStick(74, 128, 128).Buttons(80, plat::PAD_SQUARE).Buttons(83, 0);
    for (int f : c.presses) w.Buttons(f, plat::PAD_CROSS).Buttons(f + 3, 0);
    ASSERT_TRUE(w.Save(disc + "/pad.txt"));
    ZuvoRun r = RunZuvoKeeping(disc, kTalk, {"--input", disc + "/pad.txt", "--no-draw"}, c.back + 10);
    ASSERT_EQ(r.result.status, 0) << r.result.err;
    std::vector<std::string> want = {"start actor 1: 0 in frame 180"};
    for (size_t i = 0; i < lines.size(); i++) want.push_back(lines[i] + " in frame " + std::to_string(c.shows[i]));
    want.push_back("control back: ctrl 1, dialog flag 0, state 0 in frame " + std::to_string(c.back));
    EXPECT_EQ(Select(r.lines, "dialog: "), want) << Lines(r.lines);
    EXPECT_NE(Find(r.lines, "game: state frame " + std::to_string(c.back + 1) + " DelfinAnim 1361 status 8 -> 0"), -1)
        << Lines(r.lines);
  }
}

}  // namespace demotalk_test
}  // namespace
