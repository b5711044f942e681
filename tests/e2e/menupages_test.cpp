// The main menu's level select and option pages through the program: a
// menu level whose pages are text boards in front of the camera, shown by
// their On bricks and hidden by their Off bricks, walked through with one
// pad script and photographed page by page.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <string>
#include <vector>

#include "e2e/zuvorun.h"
#include "platform/pad/pad.h"
#include "tools/lib/padscript.h"

namespace {
namespace menupages_test {

using namespace e2e;

namespace {

const char kConfig[] = "#start\nmenu\n#levels\n!Menu:menu\n!Sea:sea\nDeep:deep\n";

std::string Id(int v) { return std::to_string(v); }

// A one-row board of `w` cells at height y in front of the camera.
std::string Board(int id, const std::string &text, int w, float y) {
  return "    child JQTextModel " + Id(id) + "\n      flags 0x12\n      prop VKBrick.mtx matrix 1 0 0 0 1 0 0 0 1 0 " +
         std::to_string(y) + " 20\n      prop JQTextModel.text text \"" + text +
         "\"\n      prop JQTextModel.dispw int " + Id(w) +
         "\n      prop JQTextModel.disph int 1\n      prop JQTextModel.charw int 16\n"
         "      prop JQTextModel.charh int 16\n"
         "      prop JQTextModel.forematerial resource GMAT \"font\" \"\"\n    end\n";
}

// A page: its On brick (shown while active) holding the boards, with a
// plain first act; its Off brick, whose first act (a fixture act) switches
// the On brick off.
std::string Page(int on, bool shown, const std::string &boards) {
  return "  child VKBrick " + Id(on) + "\n    flags " + (shown ? "0x12" : "0x10") + "\n    act VKAct " + Id(on + 1) +
         "\n    end\n" + boards + "  end\n  child VKBrick " + Id(on + 2) + "\n    flags 0x10\n    act PTestPageOff " +
         Id(on + 3) + "\n      prop PTestPageOff.m_Page id " + Id(on) + "\n    end\n  end\n";
}

std::string Prop(const std::string &name, int id) { return "    prop PNewMenu." + name + " id " + Id(id) + "\n"; }

std::string MenuLevel() {
  std::string s =
      "level menu\ngeneral\n"
      "texture font font tile 16 16 color 1 1 1 color2 1 1 1 outline 0 0 0 weight 1\n"
      "material font texture font\n"
      "world VKWorld 1\n  flags 0x12\n"
      "  child VKCamera 2\n    flags 0x32\n  end\n"
      "  child VKFont 90\n    flags 0x10\n    prop VKSprite.m_MaterialID resource GMAT \"font\" \"\"\n"
      "    prop VKFont.m_nTileWidth int 16\n    prop VKFont.m_nTileHeight int 16\n"
      "    prop VKFont.m_nAsciiOffset int 32\n  end\n";
  s += Page(60, true,
            Board(70, "START", 8, 3) + Board(71, "LEVELS", 8, 1) + Board(72, "OPTIONS", 8, -1) +
                Board(73, "CARD", 8, -3));
  s += Page(100, false,
            Board(110, "LANGUAGE", 9, 3) + Board(111, "CONTROLS", 9, 1) + Board(112, "AUDIO", 9, -1) +
                Board(114, "VIBR OFF", 9, -3) + Board(115, "VIBR ON", 9, -3));
  s += Page(180, false,
            Board(184, "SAMPLE 01", 9, 3) + Board(185, "TRACK 01", 9, 1) + Board(186, "MONO", 9, -1) +
                Board(187, "STEREO", 9, -1) + Board(188, "NONE", 9, -3) + Board(189, "LOW", 9, -3) +
                Board(190, "NORMAL", 9, -3));
  s += Page(140, false,
            Board(144, "ENGLISH", 8, 3) + Board(145, "DEUTSCH", 8, 1) + Board(146, "FRANCAIS", 8, -1) +
                Board(147, "ESPANOL", 8, -3));
  s += Page(200, false, "");
  s += "  act PNewMenu 50\n    flags 0x2\n";
  s += Prop("m_idFont", 90) + Prop("m_MainMenuOn", 60) + Prop("m_MainMenuOff", 62);
  for (int i = 0; i < 4; i++) s += Prop("m_MainSprite" + Id(i + 1), 70 + i);
  s += Prop("m_OptionsOn", 100) + Prop("m_OptionsOff", 102);
  for (int i = 0; i < 3; i++) s += Prop("m_OptionsLight" + Id(i + 1), 110 + i);
  s += Prop("m_RumbleDisabled", 114) + Prop("m_RumbleEnabled", 115);
  s += Prop("m_AudioOn", 180) + Prop("m_AudioOff", 182);
  const char *audio[7] = {"m_AudioText1", "m_AudioText2", "m_AudioMono", "m_AudioStereo",
                          "m_AudioNone",  "m_AudioLow",   "m_AudioNormal"};
  for (int i = 0; i < 7; i++) s += Prop(audio[i], 184 + i);
  s += Prop("m_LanguageOn", 140) + Prop("m_LanguageOff", 142);
  for (int i = 0; i < 4; i++) s += Prop("m_LangText" + Id(i + 1), 144 + i);
  s += Prop("m_LoadOn", 200) + Prop("m_LoadOff", 202);
  return s + "  end\nend\n";
}

const char kSea[] = "level sea\ngeneral\nworld VKWorld 1\n  flags 0x12\nend\n";

// Presses: each button held for two frames from its frame on.
tools::PadScriptWriter Script(const std::vector<std::pair<int, uint16_t>> &presses) {
  tools::PadScriptWriter w;
  for (auto [frame, button] : presses) {
    w.Buttons(frame, button);
    w.Buttons(frame + 2, 0);
  }
  return w;
}

Png Shot(const std::string &dir, int frame) {
  Png p;
  char name[32];
  std::snprintf(name, sizeof name, "/frame%06d.png", frame);
  EXPECT_TRUE(ReadPng(dir + name, p)) << name;
  return p;
}

// Pixels of a colour class in the rectangle [x0, x1) x [y0, y1): yellow
// (red and green well above blue), grey (all three alike), lit (any).
template <class Test>
int Count(const Png &p, int x0, int y0, int x1, int y1, Test test) {
  int n = 0;
  for (int y = y0; y < y1 && y < p.height; y++)
    for (int x = x0; x < x1 && x < p.width; x++) {
      uint32_t c = p.at(x, y);
      if (test(c & 0xFF, c >> 8 & 0xFF, c >> 16 & 0xFF)) n++;
    }
  return n;
}

int Yellow(const Png &p, int x0, int y0, int x1, int y1) {
  return Count(p, x0, y0, x1, y1, [](int r, int g, int b) { return r > 60 && g > 60 && b * 2 < r; });
}

int Grey(const Png &p, int x0, int y0, int x1, int y1) {
  return Count(p, x0, y0, x1, y1,
               [](int r, int g, int b) { return r > 60 && std::abs(r - b) < 24 && std::abs(g - b) < 24; });
}

int Lit(const Png &p, int x0, int y0, int x1, int y1) {
  return Count(p, x0, y0, x1, y1, [](int r, int g, int b) { return r + g + b > 60; });
}

}  // namespace

// Main page → level select (list drawn, back with circle) → options →
// audio (sample number, music volume) → options → language 1 → options →
// circle saves the settings → main page → level select → START loads Sea.
TEST(MenuPages, WalkThroughTheOptionPagesAndTheLevelSelect) {
#ifndef ZUVO_HAVE_PNG
  GTEST_SKIP() << "built without libpng";
#endif
  std::string disc = MakeDisc("menupages", kConfig, MenuLevel() + kSea);
  std::string card = testutil::scratch_dir("menupages-card");
  std::filesystem::create_directories(card + "/ZAVURE-27381");
  using namespace plat;
  tools::PadScriptWriter script = Script({
      {40, PAD_DOWN},     {50, PAD_START},    // level select
      {125, PAD_DOWN},    {130, PAD_CIRCLE},  // Sea chosen, back
      {170, PAD_DOWN},    {175, PAD_START},   // options
      {220, PAD_DOWN},    {225, PAD_DOWN},   {230, PAD_START},  // audio
      {270, PAD_RIGHT},   {275, PAD_DOWN},   {280, PAD_DOWN},   {285, PAD_DOWN}, {290, PAD_CROSS},
      {305, PAD_CIRCLE},                                         // back to the options
      {345, PAD_UP},      {350, PAD_UP},     {355, PAD_START},  // language
      {400, PAD_DOWN},    {405, PAD_CROSS},                     // language 1
      {450, PAD_CIRCLE},                                         // settings saved, main page
      {490, PAD_UP},      {495, PAD_START},                     // level select
      {565, PAD_START},                                          // Sea
  });
  ASSERT_TRUE(script.Save(disc + "/pad.txt"));
  std::string shots = disc + "/shots";
  ZuvoRun r = RunZuvo(disc,
                      {"--input", disc + "/pad.txt", "--card", card, "--shot-dir", shots, "--shot-frames",
                       "38,120,215,300,395"},
                      640);
  ASSERT_EQ(r.result.status, 0) << r.result.out << r.result.err;

  // The pages in order, each by its first frame in the trace.
  EXPECT_EQ(MenuWalk(r.game), "0 1 2 3 4 5 0 1 2 6 7 8 12 13 14 6 7 8 15 16 17 6 7 8 0 1 2 3 4 254 255 ")
      << Lines(r.game);
  // The music volume steps from normal (the settings' level 7) to none.
  EXPECT_NE(Find(r.game, "menu music volume 0"), -1) << Lines(r.game);
  EXPECT_NE(Find(r.game, "menu stereo"), -1);
  EXPECT_NE(Find(r.game, "menu language 1"), -1);
  EXPECT_NE(Find(r.game, "menu saves settings 1"), -1) << Lines(r.game);
  EXPECT_TRUE(std::filesystem::exists(card + "/ZAVURE-27381/ZAVURE-27381"));
  int loads = Find(r.game, "menu loads level 1");
  ASSERT_NE(loads, -1) << Lines(r.game);
  EXPECT_NE(Find(r.game, "start sea.VKE", loads), -1) << Lines(r.game);

  // The pictures: the main page, the level list (the chosen level in
  // yellow, an open one pale blue, one not open grey and marked LOCKED,
  // centred under the title), the options, the audio page and
  // the language page; each page hides the one before.
  std::vector<Png> pages;
  for (int frame : {38, 120, 215, 300, 395}) pages.push_back(Shot(shots, frame));
  // (The picture is 512 rows high: the list's rows, 26 apart from line 140
  // of 480, lie 27.7 apart from line 149; each is centred.)
  EXPECT_GT(Yellow(pages[1], 200, 145, 440, 172), 50);  // MENU, chosen
  EXPECT_EQ(Yellow(pages[1], 0, 0, 200, 512), 0);
  EXPECT_EQ(Yellow(pages[1], 0, 173, 640, 240), 0);
  EXPECT_GT(Count(pages[1], 200, 173, 440, 200, [](int r, int g, int b) { return r > 60 && g > 130 && b > 170 && b - r > 50; }),
            30);  // SEA, open (pale blue)
  EXPECT_GT(Grey(pages[1], 150, 200, 320, 228), 50);  // DEEP, not open,
  EXPECT_GT(Grey(pages[1], 330, 200, 490, 228), 50);  // ... and marked LOCKED
  EXPECT_EQ(Lit(pages[1], 150, 240, 500, 400), 0);    // the main page is hidden
  for (size_t i = 0; i < pages.size(); i++) {
    if (i != 1) {
      EXPECT_GT(Lit(pages[i], 150, 100, 500, 400), 500) << "page " << i;
    }
    if (i) {
      EXPECT_NE(pages[i].rgba, pages[i - 1].rgba) << "page " << i;
    }
  }
}

// Square on the level select opens every level only in a run with the
// debug functions (--debug-functions, development); the released program
// has them off, so square does nothing there and the level not open stays
// so: cross on it says so and loads nothing.
TEST(MenuPages, SquareOpensEveryLevelOnlyWithTheDebugFunctions) {
  std::string disc = MakeDisc("menupages-square", kConfig, MenuLevel() + kSea);
  using namespace plat;
  // The level select, square, down twice to Deep (not open), cross.
  tools::PadScriptWriter script = Script({{40, PAD_DOWN}, {50, PAD_START}, {130, PAD_SQUARE},
                                          {136, PAD_DOWN}, {142, PAD_DOWN}, {150, PAD_CROSS}});
  ASSERT_TRUE(script.Save(disc + "/pad.txt"));
  const struct Case {
    std::vector<std::string> extra;
    std::vector<std::string> easy;  // the "menu easy access" lines
    const char *cross;              // what cross on Deep does
  } cases[] = {
      {{}, {}, "menu level 2 not open"},
      {{"--debug-functions"}, {"1"}, "menu chooses level 2"},
  };
  for (const Case &c : cases) {
    std::vector<std::string> args = {"--input", disc + "/pad.txt", "--trace-channels", "game"};
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    ZuvoRun r = RunZuvo(disc, args, 160);
    ASSERT_EQ(r.result.status, 0) << r.result.err;
    EXPECT_EQ(Select(r.game, "menu easy access "), c.easy) << c.cross << Lines(r.game);
    EXPECT_NE(Find(r.game, c.cross), -1) << Lines(r.game);
    EXPECT_EQ(Find(r.game, "menu level 2 not open") == -1, c.easy.size() == 1) << Lines(r.game);
  }
}

// The level list comes up when it answers the pad, 60 frames after the
// main page's cross (the page switch's 30-frame wait, then the entry's 30
// frames, in which the page shows without its list), in the first frame of
// the page's run state. Its choice is kept from the last visit, but not on
// a level that is not open: left on Deep, it comes back on Sea, the
// nearest open level above.
TEST(MenuPages, TheLevelListComesWhenItAnswersAndItsChoiceOnAnOpenLevel) {
  std::string disc = MakeDisc("menupages-list", kConfig, MenuLevel() + kSea);
  using namespace plat;
  tools::PadScriptWriter script = Script({{40, PAD_DOWN},  {50, PAD_START},    // the level select
                                          {130, PAD_DOWN}, {136, PAD_DOWN},   // Deep, not open
                                          {150, PAD_CIRCLE},                  // back
                                          {200, PAD_START}});                 // the level select again
  ASSERT_TRUE(script.Save(disc + "/pad.txt"));
  ZuvoRun r = RunZuvo(disc, {"--input", disc + "/pad.txt", "--trace-channels", "game"}, 270);
  ASSERT_EQ(r.result.status, 0) << r.result.err;
  const std::vector<std::string> &g = r.game;
  EXPECT_EQ(Select(g, "menu list shows "), (std::vector<std::string>{"0 of 3", "1 of 3"})) << Lines(g);
  EXPECT_EQ(Select(g, "menu level "), (std::vector<std::string>{"1", "2"}));
  // Frames (one "menu S E" line each) from the cross to the list, on both
  // visits; the list's frame is the first of the run state.
  int visits = 0;
  for (int from = Find(g, "menu 2 1"), shown; from != -1; from = Find(g, "menu 2 1", shown), visits++) {
    shown = Find(g, "menu list shows", from);
    ASSERT_NE(shown, -1) << visits << Lines(g);
    int frames = 0;
    for (int i = from; i < shown; i++)
      frames += g[i].rfind("menu ", 0) == 0 && g[i].size() > 5 && (std::isdigit((unsigned char)g[i][5]) || g[i][5] == '-');
    EXPECT_EQ(frames, 61) << visits << Lines(g);
    std::vector<std::string> before;
    for (int i = shown; --i > from && before.size() < 2;)
      if (g[i].rfind("menu ", 0) == 0 && std::isdigit((unsigned char)g[i][5])) before.push_back(g[i].substr(0, 7));
    EXPECT_EQ(before, (std::vector<std::string>{"menu 4 ", "menu 3 "})) << visits;
  }
  EXPECT_EQ(visits, 2);
  EXPECT_EQ(MenuWalk(g), "0 1 2 3 4 5 0 1 2 3 4 ") << Lines(g);
}

}  // namespace menupages_test
}  // namespace
