// The demo disc's menus as a person meets them, driven by pad scripts and
// checked by the pictures (pixels) and the trace: the name entry's cursor
// and its places, the pages' help lines inside the screen, the controls
// each page shows doing what the page says (or the page not offering
// them), the level select's and the language page's lists, and the pause
// screen's pages, which say how to go back and leave nothing behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "e2e/cardfolder.h"
#include "e2e/presses.h"
#include "e2e/readable.h"
#include "e2e/zuvorun.h"
#include "platform/pad/pad.h"
#include "support/testutil.h"
#include "tools/lib/discwriter.h"
#include "tools/lib/levelsource.h"

namespace {
namespace demomenus_test {

using namespace e2e;
namespace fs = std::filesystem;

namespace {

#ifdef ZUVO_HAVE_PNG
constexpr bool kHavePng = true;
#else
constexpr bool kHavePng = false;
#endif

// The band every menu page stands on: a box inside it that holds the
// lines of every page.
constexpr int kBandX0 = 40, kBandX1 = 600, kBandY0 = 56, kBandY1 = 474;

// The column down which a page's band is read (inside the band, left of
// every line's letters) and the rows of band that a line's letters keep
// below them: half a letter's height.
constexpr int kBandEdgeX = 38, kBandBelowLetters = 8;

// The test picture's bars: the middle of the first, the step to the next,
// a row through the bars and one through the grey steps.
constexpr int kBarX0 = 128, kBarStep = 64, kBarY = 175, kStepY = 360;

// Where the option pages' dark band lies (rows of the gaps between lines,
// its left and right ends in the picture's 640 by 512).
constexpr int kBandGap1 = 224, kBandGap2 = 305, kBandLeft = 60, kBandRight = 580, kSkyRight = 20;
// The language page's rows (top of ENGLISH, the step to the next) and its
// note.
constexpr int kLangRow0 = 197, kLangRowStep = 41, kLangNote = 394;

// A pixel of the boards' and the pause screen's light glyphs (white to pale
// yellow).
bool Light(uint32_t c) { return (c & 0xFF) > 180 && (c >> 8 & 0xFF) > 180 && (c >> 16 & 0xFF) > 130; }
// A pixel of the pause screen's glyphs (the pane darkens what is behind).
bool PaneText(uint32_t c) { return (c & 0xFF) > 170 && (c >> 8 & 0xFF) > 170 && (c >> 16 & 0xFF) > 160; }
// A pixel of the level list's chosen name (yellow).
bool Yellow(uint32_t c) { return (c & 0xFF) > 120 && (c >> 8 & 0xFF) > 120 && (c >> 16 & 0xFF) < 60; }
// A pixel of the level list's names of levels not open (grey).
bool Grey(uint32_t c) {
  int r = (int)(c & 0xFF), g = (int)(c >> 8 & 0xFF), b = (int)(c >> 16 & 0xFF);
  return r > 60 && r < 150 && std::abs(r - g) < 20 && std::abs(r - b) < 20;
}
// A pixel of the level list's open levels (pale blue on the page's band).
bool PaleBlue(uint32_t c) {
  int r = (int)(c & 0xFF), g = (int)(c >> 8 & 0xFF), b = (int)(c >> 16 & 0xFF);
  return r > 60 && g > 130 && b > 170 && b - r > 50;
}
// A pixel of the level list's note on a level not open (red).
bool Red(uint32_t c) {
  int r = (int)(c & 0xFF), g = (int)(c >> 8 & 0xFF), b = (int)(c >> 16 & 0xFF);
  return r > 110 && g < 70 && b < 70;
}
// Where a kind of pixel is, in a box of the picture.
template <typename Kind>
std::vector<bool> Mask(const Png &p, int x0, int y0, int x1, int y1, Kind kind) {
  std::vector<bool> m;
  for (int y = y0; y < y1 && y < p.height; y++)
    for (int x = x0; x < x1 && x < p.width; x++) m.push_back(kind(p.at(x, y)));
  return m;
}
// A pixel of the name entry's cursor ring (orange).
bool Ring(uint32_t c) {
  int r = (int)(c & 0xFF), g = (int)(c >> 8 & 0xFF), b = (int)(c >> 16 & 0xFF);
  return r > 200 && g > 140 && g < 235 && b < 150 && r - b > 90;
}

template <typename Kind>
size_t Count(const Png &p, int x0, int y0, int x1, int y1, Kind kind) {
  size_t n = 0;
  for (int y = y0; y < y1 && y < p.height; y++)
    for (int x = x0; x < x1 && x < p.width; x++) n += kind(p.at(x, y));
  return n;
}

// The first row under the picture's middle that is no longer the page's
// dark band, read down its left side.
int BandBottom(const Png &p) {
  for (int y = p.height / 2; y < p.height; y++)
    if (Luminance(p.at(kBandEdgeX, y)) > 0.02) return y;
  return p.height;
}
// The last row (from the picture's middle down) with a light letter
// pixel across the band; -1 for none.
int LowestLetterRow(const Png &p) {
  for (int y = p.height - 1; y >= p.height / 2; y--)
    if (Count(p, kBandX0, y, kBandX1, y + 1, Light) > 0) return y;
  return -1;
}

// The pictures of a run by name, each taken two frames before the frame
// its name was given at.
struct Shots {
  std::map<std::string, int64_t> frames;
  std::map<std::string, Png> png;
  void Take(const std::string &name, const Presses &p) { frames[name] = p.Frame() - 2; }
  std::string List() const {
    std::string s;
    for (const auto &[name, f] : frames) s += (s.empty() ? "" : ",") + std::to_string(f);
    return s;
  }
  void Read(const std::string &dir) {
    for (const auto &[name, f] : frames) {
      char file[32];
      std::snprintf(file, sizeof file, "/frame%06d.png", (int)f);
      EXPECT_TRUE(ReadPng(dir + file, png[name])) << name;
    }
  }
};

// Cross confirms 50 Hz, START at the title opens the menu level, whose
// memory-card page comes first.
void ToTheCardPage(Presses &p) { p.Switch(100).Tap(plat::PAD_CROSS).Switch(196).Tap(plat::PAD_START).Switch(76); }

std::string DemoDisc(const std::string &name) {
  std::string disc = testutil::scratch_dir(name);
  BuildDisc(testutil::source_dir() + "/data", disc);
  return disc;
}

ZuvoRun RunShots(const std::string &disc, const Presses &p, Shots &shots, const std::string &card) {
  ZuvoRun r = RunZuvo(disc,
                      {"--card", card, "--input", p.Save(disc), "--shot-frames", shots.List(), "--shot-dir",
                       disc + "/shots", "--trace-channels", "game,snd"},
                      (int)p.Frame(), testutil::zuvo_bin(), 280);
  shots.Read(disc + "/shots");
  return r;
}

}  // namespace

// START on the title opens the menu at once, also while the two lines
// before the game's name show (the title is up from its first frame).
TEST(DemoMenus, StartOnTheTitlesFirstLinesOpensTheMenu) {
  std::string disc = DemoDisc("demomenus_title_start");
  Presses p(0);
  p.Switch(100).Tap(plat::PAD_CROSS).Switch(36).Tap(plat::PAD_START).Switch(30);
  ZuvoRun r = RunZuvo(disc, {"--input", p.Save(disc), "--trace-channels", "game"}, (int)p.Frame(),
                      testutil::zuvo_bin());
  ASSERT_EQ(r.result.status, 0) << r.result.err;
  int title = Find(r.game, "start title.VKE");
  ASSERT_NE(title, -1) << Lines(r.game);
  EXPECT_EQ(Find(r.game, "title loop ignores start"), -1) << Lines(r.game);
  int opens = Find(r.game, "title loop fades the music, opens menu 90", title);
  ASSERT_NE(opens, -1) << Lines(r.game);
  EXPECT_NE(Find(r.game, "start menu.VKE", opens), -1) << Lines(r.game);
}

// The title's lines of small letters each stand on a dark plate and read
// on it (a contrast ratio of 4.5 or more) over the pale sky and the sea:
// the two lines of our own in turn, then the line under the game's name
// and PRESS START. The sky above them stays pale.
TEST(DemoMenus, TheTitlesLinesReadOnTheirPlates) {
  if (!kHavePng) GTEST_SKIP() << "built without libpng";
  std::string disc = DemoDisc("demomenus_title_plates");
  Presses p(0);
  p.Switch(100).Tap(plat::PAD_CROSS).Switch(200);
  ZuvoRun r = RunZuvo(disc, {"--input", p.Save(disc), "--shot-frames", "150,200,280", "--shot-dir", disc + "/shots"},
                      (int)p.Frame(), testutil::zuvo_bin());
  ASSERT_EQ(r.result.status, 0) << r.result.err;
  const struct Plate {
    int frame, x0, y0, x1, y1;  // inside the plate
  } plates[] = {{150, 136, 252, 504, 276}, {200, 48, 252, 592, 276}, {280, 240, 179, 400, 201}, {280, 224, 401, 416, 425}};
  for (const Plate &plate : plates) {
    Png png;
    char name[32];
    std::snprintf(name, sizeof name, "/frame%06d.png", plate.frame);
    ASSERT_TRUE(ReadPng(disc + "/shots" + name, png)) << name;
    std::vector<TextLine> lines = TextLines(png, plate.x0, plate.y0, plate.x1, plate.y1);
    ASSERT_EQ(lines.size(), 1u) << plate.frame << " " << plate.y0;
    EXPECT_GE(lines[0].contrast, 4.5) << plate.frame << " " << plate.y0;
    EXPECT_GT(Luminance(png.at(20, 30)), 0.3) << "the sky";
  }
}

// The start-up page's 50/60 Hz choice starts on the display's own mode,
// with that entry's line shown: 50 Hz with --video pal (the default), 60 Hz
// with --video ntsc; cross at once takes it.
TEST(DemoMenus, TheHzChoiceStartsOnTheDisplaysMode) {
  std::string disc = DemoDisc("demomenus_hz");
  Presses p(0);
  p.Switch(100).Tap(plat::PAD_CROSS).Switch(2);
  const struct Case {
    const char *video;
    const char *entry;
  } cases[] = {{"pal", "0"}, {"ntsc", "1"}};
  for (const Case &c : cases) {
    ZuvoRun r = RunZuvo(disc, {"--input", p.Save(disc), "--video", c.video, "--trace-channels", "game"}, (int)p.Frame(),
                        testutil::zuvo_bin());
    ASSERT_EQ(r.result.status, 0) << r.result.err;
    EXPECT_EQ(Select(r.game, "freq menu starts on "), std::vector<std::string>{c.entry}) << c.video << Lines(r.game);
    EXPECT_EQ(Select(r.game, "freq menu confirms "), std::vector<std::string>{c.entry}) << c.video << Lines(r.game);
  }
}

// A new player on a new card, through every page of the menu level:
// - the name entry's cursor frames the letter it stands on, follows the
//   pad, and after the third letter stands on END; its empty places show
//   '.', as the take-back field leaves them;
// - the help lines of every page stay inside the screen (no glyph at its
//   left or right edge);
// - the memory-card page shows the one slot the menu knows, so its arrows
//   have nothing to move to;
// - MEMORY CARD on the main page and VIBRATION on the options are greyed,
//   and cross on them does nothing; a line under VIBRATION says that no
//   vibrating pad is plugged in;
// - the controls page marks the scheme in play (scheme 0, "A", on the
//   right);
// - on the audio page right does nothing on the music volume and cross
//   steps it; sound 5 and music 2 (track 8) play;
// - the level select lists the sea level and, greyed and marked locked,
//   the reef, the machine stage and the boss arena; cross on a locked one
//   says that it is not open yet;
// - on the delete page cross does nothing and square deletes.
TEST(DemoMenus, EveryPageShowsWhatItsControlsDo) {
  if (!kHavePng) GTEST_SKIP() << "built without libpng";
  using namespace plat;
  std::string disc = DemoDisc("demomenus_walk"), card = testutil::scratch_dir("demomenus_walk_card");
  Presses p(0);
  Shots shots;
  ToTheCardPage(p);
  shots.Take("card", p);
  p.Tap(PAD_RIGHT).Tap(PAD_DOWN).Switch(4);
  shots.Take("card after arrows", p);
  p.Tap(PAD_CROSS).Switch(40);
  shots.Take("files", p);
  p.Tap(PAD_CROSS).Switch(75);
  shots.Take("name", p);
  p.Tap(PAD_RIGHT).Switch(4);
  shots.Take("name on B", p);
  p.Tap(PAD_LEFT).Tap(PAD_CROSS).Tap(PAD_RIGHT, 5).Tap(PAD_DOWN, 3).Tap(PAD_CROSS).Switch(4);
  shots.Take("name after take-back", p);
  p.Tap(PAD_UP, 3).Tap(PAD_LEFT, 5).Tap(PAD_CROSS).Tap(PAD_RIGHT).Tap(PAD_CROSS).Tap(PAD_RIGHT).Tap(PAD_CROSS).Switch(4);
  shots.Take("name on END", p);
  p.Tap(PAD_CROSS).Switch(40);
  shots.Take("main", p);
  p.Tap(PAD_DOWN, 3).Tap(PAD_CROSS).Switch(40);
  shots.Take("main on memory card", p);
  p.Tap(PAD_UP).Tap(PAD_CROSS).Switch(40);
  shots.Take("options", p);
  p.Tap(PAD_DOWN, 3).Tap(PAD_CROSS).Switch(20);
  p.Tap(PAD_UP, 2).Tap(PAD_CROSS).Switch(40);
  shots.Take("controls", p);
  p.Tap(PAD_LEFT).Switch(4);
  shots.Take("controls B", p);
  p.Tap(PAD_CIRCLE).Switch(40).Tap(PAD_DOWN).Tap(PAD_CROSS).Switch(40);
  shots.Take("audio", p);
  p.Tap(PAD_RIGHT, 4).Tap(PAD_CROSS).Switch(20);  // sound 5
  p.Tap(PAD_DOWN).Tap(PAD_RIGHT).Tap(PAD_START).Switch(20);  // music 2
  p.Tap(PAD_DOWN, 2).Tap(PAD_RIGHT).Switch(4).Tap(PAD_CROSS).Switch(4);
  p.Tap(PAD_CIRCLE).Switch(40).Tap(PAD_UP, 2).Tap(PAD_CROSS).Switch(40);
  shots.Take("language", p);
  // Down finds no other language to go to; cross takes English.
  p.Tap(PAD_DOWN).Switch(4);
  shots.Take("language after down", p);
  p.Tap(PAD_CROSS).Switch(40).Tap(PAD_CIRCLE).Switch(40);
  // The main page again (on OPTIONS), the level select.
  p.Tap(PAD_UP).Tap(PAD_CROSS).Switch(70);
  shots.Take("level select", p);
  p.Tap(PAD_DOWN, 4).Switch(4);
  shots.Take("level select after down", p);
  p.Tap(PAD_CROSS).Switch(4);
  shots.Take("level select locked", p);
  // Back to the title, the menu again: the game files list ABC; square on
  // it asks, cross does nothing, square deletes.
  p.Tap(PAD_CIRCLE).Switch(40);
  shots.Take("main again", p);
  p.Tap(PAD_CIRCLE).Switch(250).Tap(PAD_START).Switch(76);
  p.Tap(PAD_CROSS).Switch(40).Tap(PAD_DOWN).Tap(PAD_SQUARE).Switch(40);
  shots.Take("delete", p);
  p.Tap(PAD_CROSS).Switch(10).Tap(PAD_SQUARE).Switch(40);
  ZuvoRun r = RunShots(disc, p, shots, card);
  ASSERT_EQ(r.result.status, 0) << r.result.err;
  const std::vector<std::string> &g = r.game;

  // No glyph at the screen's edges on any page.
  for (const auto &[name, png] : shots.png) {
    EXPECT_EQ(Count(png, 0, 0, 6, png.height, Light) + Count(png, png.width - 6, 0, png.width, png.height, Light), 0u)
        << name;
  }
  // Every page stands on its dark band, and every line on it reads: its
  // letters stand out from the band at a contrast ratio of 4.5 or more
  // (greyed entries too), each line on rows of its own (a line of the
  // board's letters is under 20 rows high; lines that ran into each other
  // would make one taller line; the name entry's ring, 32 rows high, makes
  // the line it stands on taller), and each page has its lines.
  const std::map<std::string, size_t> kLines = {
      {"card", 4},           {"files", 5},     {"name", 9},      {"name on END", 9}, {"main", 6},
      {"main again", 6},     {"options", 7},   {"controls", 9},  {"controls B", 9},  {"audio", 8},
      {"language", 8},       {"level select", 6}, {"level select locked", 7}, {"delete", 4}};
  for (const auto &[name, lines] : kLines) {
    const Png &png = shots.png[name];
    std::vector<TextLine> found = TextLines(png, kBandX0, kBandY0, kBandX1, kBandY1);
    std::string rows;
    for (const TextLine &l : found) rows += " " + std::to_string(l.top) + "-" + std::to_string(l.bottom);
    EXPECT_EQ(found.size(), lines) << name << rows;
    for (const TextLine &l : found) {
      EXPECT_GE(l.contrast, 4.5) << name << " line at " << l.top;
      EXPECT_LT(l.bottom - l.top, name.rfind("name", 0) == 0 ? 32 : 20) << name << " line at " << l.top;
    }
    // The band behind: dark from side to side under the page's lines.
    EXPECT_LT(Luminance(png.at(kBandX0, kBandY1 - 2)), 0.02) << name;
    EXPECT_LT(Luminance(png.at(kBandX1 - 1, kBandY0 + 2)), 0.02) << name;
    // The lowest line stands on the band, with band under its letters
    // (the game files' and the audio page's last lines sat on its edge).
    EXPECT_LE(LowestLetterRow(png), BandBottom(png) - kBandBelowLetters) << name;
  }

  // The card page: one slot in the middle, nothing right of it; the arrows
  // change nothing.
  const Png &cardPage = shots.png["card"];
  EXPECT_GT(Count(cardPage, 250, 200, 390, 230, Light), 60u);
  EXPECT_EQ(Count(cardPage, 420, 190, 640, 300, Light) + Count(cardPage, 0, 190, 220, 300, Light), 0u);
  EXPECT_EQ(Mask(shots.png["card after arrows"], 0, 0, 640, 512, Light), Mask(cardPage, 0, 0, 640, 512, Light));

  // The name entry: the ring frames A (its field at x 166, the cursor's
  // corner at 158, 173 of 640 by 480), then B; at the start, after a letter
  // taken back and after three letters the initials read alike but for the
  // letters, the cursor stands on END after the third.
  auto ringAt = [&](const char *shot, int x) {
    const Png &png = shots.png[shot];
    return Count(png, x - 10, 182, x + 26, 222, Ring);
  };
  EXPECT_GT(ringAt("name", 158), 150u);
  EXPECT_LT(ringAt("name", 202), 20u);
  EXPECT_GT(ringAt("name on B", 202), 150u);
  EXPECT_LT(ringAt("name on B", 158), 20u);
  const Png &start = shots.png["name"], &takenBack = shots.png["name after take-back"];
  EXPECT_EQ(Count(start, 280, 120, 360, 146, Light), Count(takenBack, 280, 120, 360, 146, Light));
  EXPECT_GT(Count(start, 280, 120, 360, 146, Light), 10u) << "the empty places show";
  const Png &onEnd = shots.png["name on END"];
  EXPECT_GT(Count(onEnd, 425, 275, 461, 315, Ring), 150u);
  // The ring on the end field ('>') leaves the word END beside it whole: no
  // ring in its place, its letters as they are with the ring on A.
  EXPECT_EQ(Count(onEnd, 462, 270, 530, 320, Ring), 0u);
  EXPECT_GT(Count(start, 462, 276, 530, 312, Light), 40u) << "END";
  EXPECT_EQ(Mask(onEnd, 462, 276, 530, 312, Light), Mask(start, 462, 276, 530, 312, Light));
  EXPECT_NE(Find(g, "menu initials ABC"), -1) << Lines(g);

  // The pages in order: cross on MEMORY CARD and on VIBRATION opens
  // nothing; the delete page stays on cross and deletes on square.
  EXPECT_EQ(MenuWalk(g),
            "23 24 25 26 27 28 29 30 31 0 1 2 6 7 8 9 10 11 6 7 8 12 13 14 6 7 8 15 16 17 6 7 8 0 1 2 3 4 5 0 1 "
            "23 24 25 26 27 28 32 33 34 0 1 ")
      << Lines(g);
  EXPECT_EQ(Find(g, "menu vibration"), -1);
  EXPECT_NE(Find(g, "menu delete ABC confirmed"), -1) << Lines(g);
  EXPECT_NE(Find(g, "PDeleteGame 612 player ABC deleted 1"), -1) << Lines(g);
  const Png &mainPage = shots.png["main"];
  EXPECT_GT(Count(mainPage, 200, 276, 440, 296, Light), 60u);  // OPTIONS
  EXPECT_LT(Count(mainPage, 200, 317, 440, 337, Light), 20u);   // MEMORY CARD, greyed
  // The entries not chosen look alike: none is tinted yellow, the colour
  // of a chosen one (OPTIONS in front of the rock no more than the others
  // in front of the sky), whichever entry the mark stands at.
  auto tinted = [](uint32_t c) {
    int r = (int)(c & 0xFF), g = (int)(c >> 8 & 0xFF), b = (int)(c >> 16 & 0xFF);
    return r > 150 && g > 150 && b < r - 25;
  };
  for (const char *shot : {"main", "main on memory card"})
    for (int y : {194, 235, 276}) EXPECT_EQ(Count(shots.png[shot], 200, y, 440, y + 20, tinted), 0u) << shot << " " << y;
  EXPECT_LT(Count(shots.png["options"], 180, 317, 460, 337, Light), 20u);  // VIBRATION, greyed
  // ... and the line under it says why: a pale blue line across the middle
  // (on the page's dark band).
  auto note = [](uint32_t c) {
    int r = (int)(c & 0xFF), g = (int)(c >> 8 & 0xFF), b = (int)(c >> 16 & 0xFF);
    return r > 110 && g > 140 && b > 180 && b > r + 25;
  };
  EXPECT_GT(Count(shots.png["options"], 60, 345, 580, 380, note), 150u);
  EXPECT_GT(Count(shots.png["options"], 60, 345, 200, 380, note), 30u) << "the line reaches left";

  // The options page's lines stand on a dark band over the pale sky: the
  // gaps between its lines are dark from left of the longest line to
  // right of it, the sky beside the band stays pale.
  auto band = [](uint32_t c) {
    int r = (int)(c & 0xFF), g = (int)(c >> 8 & 0xFF), b = (int)(c >> 16 & 0xFF);
    return r < 80 && g < 110 && b < 150;
  };
  const Png &options = shots.png["options"];
  for (int y : {kBandGap1, kBandGap2})
    EXPECT_GT(Count(options, kBandLeft, y, kBandRight, y + 2, band), (size_t)(kBandRight - kBandLeft) * 19 / 10) << y;
  EXPECT_EQ(Count(options, 0, kBandGap1, kSkyRight, kBandGap1 + 2, band), 0u);

  // The language page offers English only, on the same band: ENGLISH in
  // the light of an entry, the others dimmed, a pale line saying why; down
  // changes nothing and cross chooses English.
  auto dimmed = [](uint32_t c) {
    int r = (int)(c & 0xFF), g = (int)(c >> 8 & 0xFF), b = (int)(c >> 16 & 0xFF);
    return r > 90 && r < 170 && g > 100 && g < 175 && b > 120 && b < 190 && b > r;
  };
  const Png &language = shots.png["language"];
  for (int y : {kBandGap1, kBandGap2})
    EXPECT_GT(Count(language, kBandLeft, y, kBandRight, y + 2, band), (size_t)(kBandRight - kBandLeft) * 19 / 10) << y;
  auto bright = [](uint32_t c) { return (c & 0xFF) > 150 && (c >> 8 & 0xFF) > 150; };
  EXPECT_GT(Count(language, 250, kLangRow0, 390, kLangRow0 + 16, bright), 60u);
  for (int k = 1; k < 4; k++) {
    int y = kLangRow0 + k * kLangRowStep;
    EXPECT_GT(Count(language, 250, y, 390, y + 16, dimmed), 40u) << k;
    EXPECT_EQ(Count(language, 250, y, 390, y + 16, bright), 0u) << k;
  }
  EXPECT_GT(Count(language, 100, kLangNote, 540, kLangNote + 16, note), 150u) << "why only English";
  EXPECT_EQ(Mask(shots.png["language after down"], kBandLeft, 100, kBandRight, 430, bright),
            Mask(language, kBandLeft, 100, kBandRight, 430, bright));
  EXPECT_EQ(Select(g, "menu language "), (std::vector<std::string>{"0"}));

  // The controls page marks the scheme in play, scheme A on the right.
  const Png &controls = shots.png["controls"];
  EXPECT_GT(Count(controls, 420, 214, 530, 232, Light), 40u);
  EXPECT_LT(Count(controls, 90, 214, 250, 232, Light), 5u);

  // The audio page: sound 5 and track 8 play; right leaves the music
  // volume alone, cross steps it (from normal to none).
  EXPECT_NE(Find(g, "menu sound 2105"), -1) << Lines(g);
  EXPECT_NE(Find(r.lines, "snd: play stream 8 (sfx/tide.str)"), -1);
  EXPECT_EQ(Select(g, "menu music volume "), (std::vector<std::string>{"0"}));

  // The level select lists, centred under its title, the sea, chosen, and
  // the reef, the machine stage and the arena under it in grey, each
  // marked LOCKED (not open to a new player: " - LOCKED" reaches right of
  // the middle); down moves the choice to the reef, the machine stage, the
  // arena, and no further, and the sea shows pale blue, open; cross on the
  // locked arena says so in red under the list and loads nothing. Rows of
  // 26 lines from line 140 of 480 (the picture has 512).
  auto row = [](int k) { return (140 + 26 * k) * 512 / 480 - 3; };
  const Png &list = shots.png["level select"], &down = shots.png["level select after down"];
  const Png &locked = shots.png["level select locked"];
  EXPECT_GT(Count(list, 280, row(0), 360, row(0) + 22, Yellow), 30u);
  EXPECT_EQ(Count(list, 0, row(0), 270, row(0) + 22, Yellow), 0u) << "the sea's name is centred";
  for (int k = 1; k < 4; k++) {
    EXPECT_GT(Count(list, 150, row(k), 320, row(k) + 22, Grey), 20u) << k;
    EXPECT_GT(Count(list, 330, row(k), 490, row(k) + 22, Grey), 20u) << k << ": LOCKED";
  }
  EXPECT_EQ(Count(list, 0, row(1), 640, row(4), Light) + Count(list, 0, row(1), 640, row(4), Yellow), 0u);
  EXPECT_EQ(Count(down, 0, row(0), 640, row(3), Yellow), 0u);
  EXPECT_GT(Count(down, 150, row(3), 490, row(3) + 22, Yellow), 30u);
  EXPECT_GT(Count(down, 280, row(0), 360, row(0) + 22, PaleBlue), 30u);
  EXPECT_EQ(Count(down, 0, row(4), 640, row(4) + 30, Red), 0u);
  EXPECT_GT(Count(locked, 60, row(4), 580, row(4) + 30, Red), 100u) << "no word on the locked level";
  EXPECT_EQ(Select(g, "menu level "), (std::vector<std::string>{"1", "2", "3", "3 not open"}));
  EXPECT_EQ(Find(g, "menu chooses level"), -1);
}

// While the game starts (cross on NEW GAME, the menu's 32-frame wait),
// PLEASE WAIT shows on the main page's band, between its help line and
// the band's lower edge, with band under its letters (it stood below the
// band, on the sea).
TEST(DemoMenus, PleaseWaitShowsOnTheMainPagesBand) {
  if (!kHavePng) GTEST_SKIP() << "built without libpng";
  std::string disc = DemoDisc("demomenus_wait"), card = testutil::scratch_dir("demomenus_wait_card");
  Presses p(0);
  Shots shots;
  NewPlayerToTheMainPage(p);
  shots.Take("main", p);
  p.Tap(plat::PAD_CROSS).Switch(10);
  shots.Take("starting", p);
  ZuvoRun r = RunShots(disc, p, shots, card);
  ASSERT_EQ(r.result.status, 0) << r.result.err;
  EXPECT_EQ(MenuWalk(r.game), "23 24 25 26 27 28 29 30 31 0 1 253 ") << Lines(r.game);
  const Png &page = shots.png["main"], &starting = shots.png["starting"];
  // Under the help line (its letters end above row 430): nothing on the
  // main page, PLEASE WAIT once the game starts.
  const int underHelp = 435;
  EXPECT_EQ(Count(page, kBandX0, underHelp, kBandX1, page.height, Light), 0u);
  EXPECT_GT(Count(starting, 200, underHelp, 440, BandBottom(starting), Light), 150u);
  EXPECT_LE(LowestLetterRow(starting), BandBottom(starting) - kBandBelowLetters);
  EXPECT_EQ(BandBottom(starting), BandBottom(page));
}

// A page answers the pad in the frame that first draws its entries, and
// not in the frame before: its entries show when it takes input. Most
// pages take input as soon as the menu's page switch (a 30-frame wait on
// the plain sea) is over; the level select and the name entry wait a
// second more by the menu's rules, and their entries (the level list and
// what to press; the letters, the initials and the ring) come up only
// then. Each page is found in pictures of every frame after the cross
// that opens it (the picture of frame N is the one frame N - 1 drew, whose
// pad input is that of frame N - 1); then one run presses the page's
// button in the frame that drew the entries first and another in the frame
// before it: only the first is taken. (What the menu draws as screen
// sprites, the name entry's ring and the level list, shows a frame after
// the boards drawn in the same frame, as every screen sprite of the game
// does.)
TEST(DemoMenus, APageAnswersTheFrameItsEntriesShow) {
  if (!kHavePng) GTEST_SKIP() << "built without libpng";
  using namespace plat;
  const struct Case {
    const char *name;
    void (*walk)(Presses &);  // to the page before, ending with the press that opens it
    bool (*shows)(const Png &);
    bool (*sprites)(const Png &);  // what of the entries is a screen sprite
    uint16_t button;
    const char *taken;  // the trace line the button gives
  } cases[] = {
      {"name entry", [](Presses &p) { ToTheCardPage(p); p.Tap(PAD_CROSS).Switch(40).Tap(PAD_CROSS); },
       [](const Png &p) { return Count(p, 150, 180, 500, 330, Light) > 100; },
       [](const Png &p) { return Count(p, 148, 182, 194, 222, Ring) > 100; }, PAD_CROSS, "menu initials A"},
      {"level select", [](Presses &p) { NewPlayerToTheMainPage(p); p.Tap(PAD_DOWN).Tap(PAD_CROSS); },
       [](const Png &p) { return Count(p, 60, 405, 580, 432, Light) > 100; },
       [](const Png &p) { return Count(p, 150, 140, 490, 260, Yellow) > 30; }, PAD_DOWN, "menu level 1"},
      {"options", [](Presses &p) { NewPlayerToTheMainPage(p); p.Tap(PAD_DOWN, 2).Tap(PAD_CROSS); },
       [](const Png &p) { return Count(p, 200, 190, 440, 300, Light) > 150; }, nullptr, PAD_DOWN, "menu sound 130"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    std::string disc = DemoDisc(std::string("demomenus_answer_") + c.name);
    Presses p(0);
    c.walk(p);
    const int64_t opened = p.Frame() - 4;  // the opening press
    Shots shots;
    for (int f = 20; f <= 70; f++) shots.frames[std::to_string(f)] = opened + f;
    p.At(opened + 72);
    ZuvoRun r = RunShots(disc, p, shots, testutil::scratch_dir(std::string("demomenus_answer_card_") + c.name));
    ASSERT_EQ(r.result.status, 0) << r.result.err;
    int first = -1;
    for (int f = 20; f <= 70; f++) {
      bool shown = c.shows(shots.png[std::to_string(f)]);
      if (first == -1 && shown) first = f;
      if (first != -1) {
        EXPECT_TRUE(shown) << "the entries went again at " << f;
      }
    }
    ASSERT_GT(first, 20) << "the page showed its entries at once";
    if (c.sprites) {
      // The sprites of the entries come up a frame after the boards.
      EXPECT_FALSE(c.sprites(shots.png[std::to_string(first)]));
      EXPECT_TRUE(c.sprites(shots.png[std::to_string(first + 1)]));
    }
    // The button in that frame is taken, in the frame before it is not.
    size_t taken[2];
    for (int late = 0; late < 2; late++) {
      Presses q(0);
      c.walk(q);
      q.At(opened + first - 2 + late).Tap(c.button).Switch(20);
      ZuvoRun run = RunZuvo(disc,
                            {"--card", testutil::scratch_dir(std::string("demomenus_answer_press_") + c.name),
                             "--input", q.Save(disc), "--trace-channels", "game"},
                            (int)q.Frame(), testutil::zuvo_bin(), 280);
      ASSERT_EQ(run.result.status, 0) << run.result.err;
      taken[late] = (size_t)std::count(run.game.begin(), run.game.end(), c.taken);
    }
    EXPECT_EQ(taken[1], taken[0] + 1) << "first shown at " << first << ": " << taken[0] << " " << taken[1];
  }
}

// The demo disc's lists: the level select lists the levels of config.txt
// that are not hidden (the sea level, opened for a new game, the reef, the
// machine stage and the boss arena),
// the language
// page English alone (the only language whose texts the disc holds), the control schemes are
// named so that the one a new game plays with (scheme 0, marked on the
// page) is "A".
// The delete page taken back: a new player ABC, the title, the menu again;
// square on ABC asks, circle keeps it; cross on ABC loads it and the main
// page comes up, and ABC's file is still on the card. Then the same asked
// and confirmed: the main page's game-file act deletes it.
TEST(DemoMenus, ADeleteTakenBackKeepsTheFileAndAConfirmedOneDeletesIt) {
  using namespace plat;
  std::string disc = DemoDisc("demomenus_keep"), card = testutil::scratch_dir("demomenus_keep_card");
  Presses p(0);
  ToTheCardPage(p);
  p.Tap(PAD_CROSS).Switch(40).Tap(PAD_CROSS).Switch(75);  // the files, a new player
  p.Tap(PAD_CROSS).Tap(PAD_RIGHT).Tap(PAD_CROSS).Tap(PAD_RIGHT).Tap(PAD_CROSS).Switch(4).Tap(PAD_CROSS).Switch(40);
  auto again = [&] { p.Tap(PAD_CIRCLE).Switch(250).Tap(PAD_START).Switch(76).Tap(PAD_CROSS).Switch(40); };
  again();
  p.Tap(PAD_DOWN).Tap(PAD_SQUARE).Switch(40).Tap(PAD_CIRCLE).Switch(40);  // asked, kept
  p.Tap(PAD_DOWN).Tap(PAD_CROSS).Switch(40);                               // loaded: the main page
  const int64_t kept = p.Frame();
  again();
  p.Tap(PAD_DOWN).Tap(PAD_SQUARE).Switch(40).Tap(PAD_SQUARE).Switch(40);  // asked, confirmed
  ZuvoRun first = RunZuvo(disc, {"--card", card, "--input", p.Save(disc), "--trace-channels", "game"}, (int)kept,
                          testutil::zuvo_bin(), 280);
  ASSERT_EQ(first.result.status, 0) << first.result.err;
  const std::vector<std::string> &g = first.game;
  EXPECT_NE(Find(g, "menu initials ABC"), -1) << Lines(g);
  int loaded = Find(g, "menu player ABC: load 1");
  EXPECT_NE(loaded, -1) << Lines(g);
  EXPECT_EQ(Find(g, "menu delete ABC confirmed"), -1) << Lines(g);
  EXPECT_NE(Find(g, "menu 0 ", loaded), -1) << "the main page after the load" << Lines(g);
  EXPECT_EQ(Find(g, "PDeleteGame"), -1) << Lines(g);
  EXPECT_TRUE(fs::exists(SavePath(card, "ZUVO_ABC")));

  std::string card2 = testutil::scratch_dir("demomenus_keep_card2");
  ZuvoRun all = RunZuvo(disc, {"--card", card2, "--input", p.Save(disc), "--trace-channels", "game"}, (int)p.Frame(),
                        testutil::zuvo_bin(), 280);
  ASSERT_EQ(all.result.status, 0) << all.result.err;
  int confirmed = Find(all.game, "menu delete ABC confirmed");
  EXPECT_NE(confirmed, -1) << Lines(all.game);
  EXPECT_GT(Find(all.game, "PDeleteGame 612 player ABC deleted 1"), confirmed) << Lines(all.game);
  EXPECT_FALSE(fs::exists(SavePath(card2, "ZUVO_ABC")));
}

TEST(DemoMenus, TheListsAreTheGamesLists) {
  std::string disc = DemoDisc("demomenus_lists");
  auto dump = testutil::run(testutil::tool("vkedump"), {"--tree", disc + "/ROVEROZU/DATA/MENU.VKE"});
  ASSERT_EQ(dump.status, 0) << dump.err;
  // Board texts and sizes by id, and the menu act's ids.
  std::map<int, std::string> texts;
  std::map<int, int> widths, heights;
  std::map<std::string, int> ids;
  int brick = -1;
  for (size_t at = 0, nl; (nl = dump.out.find('\n', at)) != std::string::npos; at = nl + 1) {
    std::string line = dump.out.substr(at, nl - at);
    size_t b = line.find("brick "), id = line.find(" id ");
    if (b != std::string::npos && id != std::string::npos) brick = std::atoi(line.c_str() + id + 4);
    size_t t = line.find("text (VKPropText) = \"");
    if (t != std::string::npos && line.find(" text (") != std::string::npos && brick >= 0)
      texts[brick] = line.substr(t + 21, line.rfind('"') - t - 21);
    for (auto [name, into] : {std::pair{"dispw (VKPropInt) = ", &widths}, {"disph (VKPropInt) = ", &heights}})
      if (size_t d = line.find(name); d != std::string::npos && brick >= 0)
        (*into)[brick] = std::atoi(line.c_str() + d + std::string(name).size());
    size_t m = line.find("m_"), k = line.find(" (VKPropID) = ");
    if (m != std::string::npos && k != std::string::npos) ids[line.substr(m, k - m)] = std::atoi(line.c_str() + k + 14);
  }
  const std::pair<const char *, const char *> expected[] = {
      {"m_LangText1", "ENGLISH"}, {"m_Controler2", "SCHEME A"}, {"m_Controler1", "SCHEME B"}, {"m_Initials", "..."}};
  for (auto [prop, text] : expected) EXPECT_EQ(texts[ids[prop]], text) << prop;
  // The controls page names, with each button of both schemes, the key
  // that stands for it on the keyboard, one line a button.
  std::vector<std::string> all;
  for (const auto &[id, text] : texts) all.push_back(text);
  for (const char *text : {"R2 (KEY 3): SWIM", "L2 (KEY 1): CHARGE", "SQUARE (KEY Z): SONAR", "PAD (ARROW KEYS): ROLL",
                           "X (KEY X): SWIM", "O (KEY C): CHARGE", "L1 R1 (KEYS Q E): ROLL", "O (KEY C): BACK", "ITALIANO"})
    EXPECT_NE(std::find(all.begin(), all.end(), text), all.end()) << text;
  EXPECT_EQ(std::count(all.begin(), all.end(), "SQUARE (KEY Z): SONAR"), 2);
  // Every line that names circle, square or triangle names its key with
  // it, as the pause pages do (cross is the key X); the save notices'
  // sprites too.
  for (size_t at = 0, nl; (nl = dump.out.find('\n', at)) != std::string::npos; at = nl + 1) {
    std::string line = dump.out.substr(at, nl - at);
    if (line.find("m_szText") != std::string::npos && line.find("TRIANGLE") != std::string::npos) {
      EXPECT_NE(line.find("TRIANGLE (KEY V)"), std::string::npos) << line;
    }
  }
  for (const std::string &text : all)
    for (const char *button : {"O:", "SQUARE:", "TRIANGLE:", "O ", "SQUARE ", "TRIANGLE "})
      if (text.rfind(button, 0) == 0 || text.find(std::string("   ") + button) != std::string::npos) {
        EXPECT_NE(text.find("(KEY"), std::string::npos) << text;
      }
  // The disc holds English texts only: the language page names no board of
  // another language, so it offers none.
  for (const char *prop : {"m_LangText2", "m_LangText3", "m_LangText4"}) EXPECT_EQ(ids[prop], 0) << prop;
  // No board is wider than the screen holds (32 characters), nor a text
  // longer than its lines.
  for (const auto &[id, text] : texts) {
    EXPECT_LE(widths[id], 32) << id << " " << text;
    EXPECT_LE(text.size(), 32u * (size_t)std::max(1, heights[id])) << id << " " << text;
  }

  ZuvoRun r = RunZuvo(disc, {"--trace-channels", "game"}, 2, testutil::zuvo_bin());
  ASSERT_EQ(r.result.status, 0) << r.result.err;
  EXPECT_EQ(Find(r.game, "level 0 \"Sea\" sea flags 8 "), Find(r.game, "level 0 "));
  EXPECT_EQ(Find(r.game, "level 1 \"Reef\" reef flags 0 "), Find(r.game, "level 1 "));
  EXPECT_EQ(Find(r.game, "level 2 \"Machine\" machine flags 0 "), Find(r.game, "level 2 "));
  EXPECT_EQ(Find(r.game, "level 3 \"Arena\" arena flags 0 "), Find(r.game, "level 3 "));
  for (const char *name : {"Title", "Menu", "Startup", "Loader", "End"}) {
    bool hidden = false;
    for (const std::string &l : Select(r.game, "level "))
      if (l.find(std::string("\"") + name + "\"") != std::string::npos) hidden = l.find(" flags 5 ") != std::string::npos;
    EXPECT_TRUE(hidden) << name << Lines(r.game);
  }
}

// The pause screen over the sea: each page says how to go back (a line at
// the bottom of the pane) and takes all its texts along when it closes: the
// menu after a page looks as before it, and the inventory's note does not
// show over the hints or the statistics. The highlight pulses: it looks
// like the other entries only at the top of its pulse, one drawn frame in
// twelve.
TEST(DemoMenus, ThePausePagesSayHowToGoBackAndLeaveNothingBehind) {
  if (!kHavePng) GTEST_SKIP() << "built without libpng";
  using namespace plat;
  std::string disc = DemoDisc("demomenus_pause");
  DiscWriter(disc).config("#start\nsea\n#loader\nsea\n#levels\n!Level:sea\n");
  Presses p(54);
  Shots shots;
  p.Tap(PAD_START).Switch(20);
  shots.Take("menu", p);
  for (int i = 0; i < 12; i++) {
    p.Switch(1);
    shots.Take("pulse " + std::to_string(10 + i), p);
  }
  const struct Page {
    const char *name;
    int entry;
  } pages[] = {{"inventory", 1}, {"hints", 2}, {"statistics", 3}, {"quit", 4}};
  for (const Page &page : pages) {
    p.Tap(PAD_DOWN, page.entry).Tap(PAD_CROSS).Switch(10);
    shots.Take(page.name, p);
    p.Tap(PAD_TRIANGLE).Switch(10);
    shots.Take(std::string("menu after ") + page.name, p);
  }
  ZuvoRun r = RunShots(disc, p, shots, testutil::scratch_dir("demomenus_pause_card"));
  ASSERT_EQ(r.result.status, 0) << r.result.err;
  EXPECT_NE(Find(r.game, "game over 902 pause 106 "), -1) << Lines(r.game);

  // The menu's texts, the highlighted RESUME (y 160 to 178) aside.
  auto menuText = [&](const Png &png) {
    std::vector<bool> mask;
    for (int y = 68; y < 410; y++)
      for (int x = 96; x < 544; x++) mask.push_back(!(y >= 158 && y < 180) && PaneText(png.at(x, y)));
    return mask;
  };
  const std::vector<bool> before = menuText(shots.png["menu"]);
  EXPECT_GT(Count(shots.png["menu"], 96, 368, 544, 392, PaneText), 50u) << "X: CHOOSE";
  for (const Page &page : pages) {
    // The quit page asks its question with both answers.
    if (std::string(page.name) != "quit") {
      EXPECT_GT(Count(shots.png[page.name], 96, 368, 544, 392, PaneText), 100u) << page.name << ": how to go back";
    }
    EXPECT_EQ(menuText(shots.png[std::string("menu after ") + page.name]), before) << page.name;
  }
  // The inventory's note ("NOTHING FOUND YET"), then neither on the hints
  // nor on the statistics.
  EXPECT_GT(Count(shots.png["inventory"], 250, 190, 370, 212, PaneText), 50u);
  for (const char *page : {"hints", "statistics"}) EXPECT_EQ(Count(shots.png[page], 250, 190, 370, 212, PaneText), 0u) << page;

  // The statistics: the game's own table of rewards, world by world (the
  // count of the first world, where the disc's pearls lie, among them);
  // the page shows the first world only, with a note on the disc's share.
  EXPECT_NE(Find(r.game, "game over 902 world 1 rewards 00 / 45"), -1) << Lines(r.game);

  // Every page's lines read on the pane (a contrast ratio of 4.5 or more),
  // each on rows of its own: the menu (its title, five entries and what to
  // press), the inventory (its title, its note in two lines and the way
  // back), the hints (title, the note that there are none and the way
  // back), the statistics (title, the first world's row, the note, the way
  // back) and the question (the question and its two answers).
  const std::map<std::string, size_t> kPaneLines = {
      {"menu", 7}, {"inventory", 4}, {"hints", 3}, {"statistics", 4}, {"quit", 3}};
  for (const auto &[name, count] : kPaneLines) {
    std::vector<TextLine> found = TextLines(shots.png[name], 100, 70, 540, 405);
    std::string rows;
    for (const TextLine &l : found) rows += " " + std::to_string(l.top) + "-" + std::to_string(l.bottom);
    EXPECT_EQ(found.size(), count) << name << rows;
    for (const TextLine &l : found) {
      EXPECT_GE(l.contrast, 4.5) << name << " line at " << l.top;
      EXPECT_LT(l.bottom - l.top, 20) << name << " line at " << l.top;
    }
  }
  // What each page says: the way back with the key of the button (as the
  // menu level's pages say it), the statistics of the first world alone.
  auto dump = testutil::run(testutil::tool("vkedump"), {"--tree", disc + "/ROVEROZU/DATA/SEA.VKE"});
  ASSERT_EQ(dump.status, 0) << dump.err;
  for (const char *text : {"\"TRIANGLE (KEY V): BACK\"", "\"X (KEY X): YES\"", "\"TRIANGLE (KEY V): NO\"",
                           "\"WORLD 1 PEARLS\"", "\"TWO OF THEM ARE ON THIS DISC\""})
    EXPECT_NE(dump.out.find(text), std::string::npos) << text;
  for (const char *text : {"\"TRIANGLE: BACK\"", "\"WORLD 2\"", "\"CROSS YES  TRIANGLE NO\""})
    EXPECT_EQ(dump.out.find(text), std::string::npos) << text;

  // The pulse: RESUME's glyphs against INVENTORY's, frame by frame.
  auto mean = [](const Png &png, int y0, int y1) {
    long sum = 0, n = 0;
    for (int y = y0; y < y1; y++)
      for (int x = 260; x < 400; x++) {
        uint32_t c = png.at(x, y);
        if ((c & 0xFF) + (c >> 8 & 0xFF) + (c >> 16 & 0xFF) > 400) {
          sum += (long)(c & 0xFF);
          n++;
        }
      }
    return n ? (int)(sum / n) : 0;
  };
  int alike = 0;
  for (int i = 10; i < 22; i++) {
    const Png &png = shots.png["pulse " + std::to_string(i)];
    alike += std::abs(mean(png, 160, 178) - mean(png, 192, 210)) < 10;
  }
  EXPECT_EQ(alike, 1);
}

// Triangle leaves each pause page (cross and triangle on the quit page) in
// the first drawn frame it is pressed in, even right after the page opened:
// the pages know no delay. The pause menu itself has no back button; its
// way back to play is cross on RESUME.
TEST(DemoMenus, TriangleLeavesAPausePageAtOnce) {
  using namespace plat;
  std::string disc = DemoDisc("demomenus_back");
  DiscWriter(disc).config("#start\nsea\n#loader\nsea\n#levels\n!Level:sea\n");
  Presses p(54);
  p.Tap(PAD_START).Switch(20);
  p.Tap(PAD_TRIANGLE).Switch(10);  // on the menu: nothing
  for (int entry = 1; entry <= 4; entry++) p.Tap(PAD_DOWN, entry).Tap(PAD_CROSS).Tap(PAD_TRIANGLE).Switch(2);
  p.Tap(PAD_CROSS).Switch(10);  // RESUME
  ZuvoRun r = RunZuvo(disc, {"--input", p.Save(disc), "--trace-channels", "game"}, (int)p.Frame(), testutil::zuvo_bin(), 280);
  ASSERT_EQ(r.result.status, 0) << r.result.err;
  std::string states;
  for (const std::string &l : Select(r.game, "game over 902 pause ")) states += l.substr(0, l.find(' ')) + " ";
  EXPECT_EQ(states, "101 102 103 105 103 108 103 107 103 106 103 104 100 ") << Lines(r.game);
}

// TEST on the start-up page shows the disc's test picture for its count-
// down: seven colour bars (white, yellow, cyan, green, magenta, red, blue)
// over seven grey steps from black to white, and a black square behind the
// digit; then the choice comes back without it.
TEST(DemoMenus, TestOnTheStartUpPageShowsTheTestPicture) {
  if (!kHavePng) GTEST_SKIP() << "built without libpng";
  using namespace plat;
  std::string disc = DemoDisc("demomenus_test_picture");
  Presses p(0);
  Shots shots;
  p.Switch(100).Tap(PAD_RIGHT).Tap(PAD_RIGHT).Tap(PAD_CROSS).Switch(20);
  shots.Take("test", p);
  p.Switch(220);
  shots.Take("choice", p);
  ZuvoRun r = RunShots(disc, p, shots, testutil::scratch_dir("demomenus_test_picture_card"));
  ASSERT_EQ(r.result.status, 0) << r.result.err;
  EXPECT_NE(Find(r.game, "freq menu confirms 2"), -1) << Lines(r.game);

  auto near = [](uint32_t c, int r, int g, int b) {
    return std::abs((int)(c & 0xFF) - r) < 40 && std::abs((int)(c >> 8 & 0xFF) - g) < 40 &&
           std::abs((int)(c >> 16 & 0xFF) - b) < 40;
  };
  const int bars[7][3] = {{255, 255, 255}, {255, 255, 0}, {0, 255, 255}, {0, 255, 0},
                          {255, 0, 255},   {255, 0, 0},   {0, 0, 255}};
  const Png &test = shots.png["test"], &choice = shots.png["choice"];
  for (int i = 0; i < 7; i++) {
    auto bar = [&](uint32_t c) { return near(c, bars[i][0], bars[i][1], bars[i][2]); };
    int x = kBarX0 + i * kBarStep;
    EXPECT_GT(Count(test, x - 8, kBarY, x + 8, kBarY + 8, bar), 120u) << "bar " << i;
    EXPECT_LT(Count(choice, x - 8, kBarY, x + 8, kBarY + 8, bar), 10u) << "bar " << i;
  }
  // The grey steps grow lighter from left to right, from black.
  int last = -21;
  for (int i = 0; i < 7; i++) {
    uint32_t c = test.at(kBarX0 + i * kBarStep, kStepY);
    int grey = (int)(c & 0xFF);
    EXPECT_TRUE(std::abs(grey - (int)(c >> 8 & 0xFF)) < 12 && std::abs(grey - (int)(c >> 16 & 0xFF)) < 12) << i;
    EXPECT_GT(grey, last + 20) << "step " << i;
    last = grey;
  }
}

}  // namespace demomenus_test
}  // namespace
