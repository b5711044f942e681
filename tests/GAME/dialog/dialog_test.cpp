// The dialogue driver in the game object: the fixture level of
// tools/lib/dialogfixture.h loaded from memory and run frame by frame, with
// the swim button pressed by a test device and sounds played by a test
// sound system; what happened is read from the driver's "dialog" trace
// lines and the stand-in player's "game" lines.
#include "GAME/dialog/dialog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "GAME/player/ctrl.h"
#include "GAME/core/zuvogame.h"
#include "VK/memfsys.h"
#include "VK/vkalloc.h"
#include "VK/vkexec.h"
#include "VK/vkinput.h"
#include "VK/vksfx.h"
#include "VK/vksound.h"
#include "VK/vksstor.h"
#include "platform/ee/launcher.h"
#include "platform/ee/trace.h"
#include "GAME/dialog/textacts.h"
#include "GAME/dialog/textmodel.h"
#include "GAME/gametest.h"
#include "support/testutil.h"
#include "tools/lib/dialogfixture.h"
#include "tools/lib/dlgcompiler.h"

namespace {
namespace dialog_test {

namespace {

// Plays every effect for `length` updates, naming it on the trace.
class TestSound : public VKSoundSystem {
 public:
  int length = 3;
  int next = 0;
  std::vector<std::pair<int, int>> playing;  // handle, updates left
  int Init() override { return 1; }
  void Exit() override {}
  void Update() override {
    for (auto &p : playing) p.second--;
  }
  int Play(VKSfx *sfx, int) override {
    playing.push_back({++next, length});
    plat::trace("sound", "play %s as %d", sfx && sfx->GetName() ? sfx->GetName() : "?", next);
    return next;
  }
  int IsPlaying(int h) override {
    for (auto &p : playing)
      if (p.first == h) return p.second > 0;
    return 0;
  }
  int FadeOutMusic(int to) override {
    plat::trace("sound", "music out to %d", to);
    return 1;
  }
  int FadeInMusic() override {
    plat::trace("sound", "music in");
    return 1;
  }
};

class Dialog : public Game {
 protected:
  HeldButton *button = nullptr;
  TestSound sound;

  void SetUp() override {
    Game::SetUp();
    vkGame.m_pSound = &sound;
    button = new HeldButton;
    vkGame.GetInputSystem()->AddDevice(button);
  }
  void TearDown() override {
    plat::trace_capture(false);
    vkGame.Stop();
    vkGame.m_pSound = nullptr;
    Game::TearDown();
  }
  // Loads and starts the level; the trace is captured from here.
  void Start(const tools::DialogLevel &level) {
    plat::trace_capture(true);
    plat::trace_take();
    Level("dlgtest", tools::dialog_level(level));
    StartLevel("dlgtest");
    // The level's start assigns the controls afresh.
    vkGame.GetInput(0)->AssignDD(button, 0, 1);
  }
  // Runs frames up to `frame`, pressing swim in the listed frames.
  void RunTo(int frame, const std::set<int> &presses = {}) {
    while (vkGame.GetExecFrames() < frame) {
      button->held = presses.count(vkGame.GetExecFrames() + 1) ? 1 : 0;
      vkGame.Execute();
    }
  }
  // The trace lines of the dialogue, the player, the sounds.
  std::vector<std::string> Events() {
    std::vector<std::string> out;
    std::string t = plat::trace_take();
    for (size_t at = 0; at < t.size();) {
      size_t nl = t.find('\n', at);
      std::string l = t.substr(at, nl - at);
      if (l.rfind("dialog: ", 0) == 0 || l.rfind("game: player message ", 0) == 0 || l.rfind("sound: ", 0) == 0)
        out.push_back(l);
      at = nl + 1;
    }
    return out;
  }
  JQDialogAct *Driver() { return static_cast<JQDialogAct *>(VKBase::GetObj(tools::kDlgDriver)); }
  // The colours of the fixture's two lines ("r g b|r g b") spoken with the
  // speaker colour indices given, in a fresh game.
  std::string LineColours(int32_t first, int32_t second) {
    TearDown();
    SetUp();
    tools::DialogLevel level;
    level.speakerFrames = {};
    Start(level);
    RunTo(2);
    auto *t = static_cast<JQDialogActProps *>(Driver()->GetProps());
    if (!t) return "no driver";
    t->m_ColPers1 = first;
    t->m_ColPers2 = second;
    if (Driver()->StartDlg(0) != 0) return "no start";
    RunTo(22, {9, 18});
    std::string got;
    for (const std::string &e : Events()) {
      size_t at = e.find("\" colour ");
      if (e.rfind("dialog: line ", 0) != 0 || at == std::string::npos) continue;
      std::string rgb = e.substr(at + 9);
      got += (got.empty() ? "" : "|") + rgb.substr(0, rgb.find(" in frame"));
    }
    return got;
  }
};

std::string Join(const std::vector<std::string> &v) {
  std::string s;
  for (const auto &l : v) s += l + "\n";
  return s;
}

::testing::AssertionResult InOrder(const std::vector<std::string> &events, const std::vector<std::string> &want) {
  size_t at = 0;
  for (const std::string &w : want) {
    while (at < events.size() && events[at] != w) at++;
    if (at == events.size()) return ::testing::AssertionFailure() << "missing (in order): " << w << "\n" << Join(events);
    at++;
  }
  return ::testing::AssertionSuccess();
}

bool Has(const std::vector<std::string> &events, const std::string &prefix) {
  for (const auto &e : events)
    if (e.rfind(prefix, 0) == 0) return true;
  return false;
}

// Whether an event of frame `frame` starts with `prefix`.
bool HasIn(const std::vector<std::string> &events, const std::string &prefix, int frame) {
  for (const auto &e : events)
    if (e.rfind(prefix, 0) == 0 && testutil::stamp_of(e) == frame) return true;
  return false;
}

// The script of `source` with the text of its frame tag `written` replaced
// by `raw` of the same length: a range the compiler would refuse.
std::function<void(ChunkWriter &, int)> FrameTagAs(const std::string &source, const std::string &written,
                                                   const std::string &raw) {
  return [=](ChunkWriter &w, int language) {
    EXPECT_EQ(written.size(), raw.size());
    std::vector<uint8_t> image = dlgc::compile(source, language);
    auto at = std::search(image.begin(), image.end(), written.begin(), written.end());
    EXPECT_NE(at, image.end());
    if (at != image.end()) std::copy(raw.begin(), raw.end(), at);
    dlgc::write_resource_body(w, image);
  };
}

// The engine generator from the word 1, as Start leaves it.
struct Lcg {
  uint32_t x = 1;
  int32_t next() {
    x = x * 214013u + 2531011u;
    return (int32_t)((x >> 16) & 0x7FFF);
  }
};

const char kActors[] =
    "actors a b c d\n"
    "init a main\n"
    "init b none\n"
    "init c 7\n"
    "init d 5\n"
    "dialog main\n"
    "  set b main\n"
    "  set d 9 if 5\n"
    "  set c 8 if 5\n"
    "  line \"One\"\n"
    "dialog quiet\n"
    "  set a quiet\n"
    "  set b quiet\n";

}  // namespace

// What StartDlg answers and changes: a driver not set up, an owner that is
// no VKDialog, actors outside the script, a negative variable, a dialogue
// the script does not have, a running dialogue (no modifiers applied), a
// dialogue without lines (modifiers applied, nothing runs) and the
// conditional modifiers (variable 3 only while it holds 5).
TEST_F(Dialog, StartDlgAnswersAndModifies) {
  JQDialogAct loose;
  EXPECT_EQ(loose.StartDlg(0), -666);
  VKBrick plain;
  loose.SetOwner(&plain);
  loose.OnActivate();
  EXPECT_EQ(loose.m_dlgerror, 100);
  EXPECT_EQ(loose.StartDlg(0), -100);
  loose.SetOwner(nullptr);

  tools::DialogLevel level;
  level.source = kActors;
  level.speakerFrames = {};
  Start(level);
  RunTo(1);
  JQDialogAct *d = Driver();
  ASSERT_NE(d, nullptr);
  ASSERT_EQ(dlgactptr, d);
  int32_t *var = d->m_actndlg;
  EXPECT_EQ(var[0], 0);
  EXPECT_EQ(var[1], -1);
  EXPECT_EQ(var[2], 7);
  EXPECT_EQ(var[3], 5);
  EXPECT_EQ(d->StartDlg(-1), 0);
  EXPECT_EQ(d->StartDlg(4), 0);
  EXPECT_EQ(d->StartDlg(1), -1);  // the variable itself
  EXPECT_EQ(d->StartDlg(2), -1);  // dialogue 7 is not in the script
  EXPECT_EQ(d->StartDlg(0), 0);
  EXPECT_EQ(var[1], 0);
  EXPECT_EQ(var[3], 9);
  EXPECT_EQ(var[2], 7);  // held 7, not 5
  EXPECT_EQ(d->GetDlgState(0), 2);
  EXPECT_EQ(d->GetDlgState(1), 0);
  var[0] = 1;
  EXPECT_EQ(d->StartDlg(0), -1);  // busy: the quiet dialogue's modifiers wait
  EXPECT_EQ(var[1], 0);
  RunTo(10, {8});
  EXPECT_EQ(d->GetDlgState(0), 0);
  EXPECT_EQ(d->StartDlg(0), 1);  // no lines: modifiers only
  EXPECT_EQ(var[1], 1);
  EXPECT_EQ(d->GetDlgState(0), 0);
  EXPECT_EQ(d->m_tstate, 0);
}

// A line of fewer than 2 characters is not shown, its chatter still plays,
// and the next line is prepared 3 frames later (the debounce counts down
// twice a frame while a line is pending); after the last such line the
// dialogue ends by itself. A press in the dialogue's first frame counts
// for nothing.
TEST_F(Dialog, ShortLinesAreSkippedThreeFramesApart) {
  tools::DialogLevel level;
  level.source = "actors a\ninit a 0\ndialog d\n  line \"Long enough\"\n  line \"x\"\n  line \"y\"\n";
  Start(level);
  RunTo(20, {5, 11});
  std::vector<std::string> ev = Events();
  EXPECT_TRUE(InOrder(ev, {"dialog: start actor 0: 0 in frame 5", "dialog: show \"LONG ENOUGH\" in frame 5",
                           "dialog: talk sample 26 (none) in frame 14",
                           "dialog: line \"X\" colour 255 128 255 in frame 14",
                           "dialog: line \"Y\" colour 128 255 128 in frame 17",
                           "dialog: control back: ctrl 1, dialog flag 0, state 0 in frame 17"}))
      << Join(ev);
  EXPECT_FALSE(HasIn(ev, "dialog: show", 14)) << Join(ev);
  EXPECT_FALSE(HasIn(ev, "dialog: show", 17)) << Join(ev);
}

// A frame tag without a minus sign is no frame range: the line shows at
// once (with its prompt) and waits for the button. (The compiler refuses
// such a tag: the script's bytes are patched.)
TEST_F(Dialog, AFrameTagWithoutARangeIsIgnored) {
  tools::DialogLevel level;
  level.source = "actors a\ninit a 0\ndialog d\n  line \"Now\" frames 10-40\n";
  level.scriptBody = FrameTagAs(level.source, "10-40", "10040");
  Start(level);
  RunTo(20, {11});
  std::vector<std::string> ev = Events();
  EXPECT_TRUE(InOrder(ev, {"dialog: prompt 34 on in frame 5", "dialog: show \"NOW\" in frame 5",
                           "dialog: control back: ctrl 1, dialog flag 0, state 0 in frame 11"}))
      << Join(ev);
  EXPECT_EQ(Driver()->startframe, -1);
  EXPECT_EQ(Driver()->endframe, -1);
}

// Frame ranges that a damaged script may hold (the compiler refuses them):
// a range written backwards, whose end has passed when its line comes, ends
// the line as soon as it is shown, and one that ends past the latest range
// frame ends there; the dialogue hands the control back either way. So does
// a line without a range after a ranged line whose end has passed.
TEST_F(Dialog, RangeLinesEndEvenWhenTheirEndNeverComes) {
  struct Case {
    const char *source, *placeholder, *raw;
    int latest;  // the frame (of the level) by which the control is back
  } cases[] = {
      {"line \"First\" frames 1-8\n  line \"Back\" frames 1-50\n", "1-50", "10-5", 30},
      {"line \"First\" frames 1-8\n  line \"Back\" frames 1-50\n", "1-50", "1--2", 30},
      {"line \"Late\" frames 00000001-4000\n", "00000001-4000", "0-99999999999", 5 + DLG_MAX_RANGE_FRAME + 10},
      {"line \"One\" frames 10-40\n  line \"Two\"\n", nullptr, nullptr, 60},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.raw ? c.raw : c.source);
    tools::DialogLevel level;
    level.source = std::string("actors a\ninit a 0\ndialog d\n  ") + c.source;
    if (c.raw) level.scriptBody = FrameTagAs(level.source, c.placeholder, c.raw);
    Start(level);
    RunTo(c.latest);
    std::vector<std::string> ev = Events();
    EXPECT_TRUE(InOrder(ev, {"dialog: start actor 0: 0 in frame 5"})) << Join(ev);
    bool back = false;
    for (const std::string &e : ev) back = back || e.find(" control back: ctrl 1") != std::string::npos;
    EXPECT_TRUE(back) << Join(ev);
    EXPECT_EQ(talkeractor, JQDialogAct::kNoActor);
    TearDown();
    SetUp();
  }
}

// Lines with frame ranges, counted from the dialogue's start (here the
// level's frame 5): "10-40" shows its line at frame 12 and advances at 40,
// the next line "50-70" shows at 52 and ends the dialogue at 70; neither
// waits for the button.
TEST_F(Dialog, RangedLinesShowAndAdvanceAtTheirFrames) {
  tools::DialogLevel level;
  level.source = "actors a\ninit a 0\ndialog d\n  line \"One\" frames 10-40\n  line \"Two\" frames 50-70\n";
  Start(level);
  RunTo(90);
  std::vector<std::string> ev = Events();
  EXPECT_TRUE(InOrder(ev, {"dialog: start actor 0: 0 in frame 5", "dialog: show \"ONE\" in frame 17",
                           "dialog: show \"TWO\" in frame 57"}))
      << Join(ev);
  EXPECT_FALSE(Has(ev, "dialog: show \"ONE\" in frame 16")) << Join(ev);
  // The first line holds to its end frame (40: the level's 45), the last
  // one ends the dialogue at its own (70: the level's 75).
  EXPECT_TRUE(HasIn(ev, "dialog: line \"TWO\"", 46)) << Join(ev);
  EXPECT_TRUE(HasIn(ev, "dialog: control back: ctrl 1", 75)) << Join(ev);
  EXPECT_FALSE(Has(ev, "game: player message 'CTL1' (dialog flag 1) in frame 74")) << Join(ev);
}

// A caller's forced end: stopdialog 1 ends the dialogue in its next frame
// from the second on, skipping its lines, and the goodbye chatter "@ "
// plays (sample 32 of count 1: beyond the three samples, nothing). The
// speaker of type 1 forces the end when it is deactivated; one of type 0
// leaves the dialogue running.
TEST_F(Dialog, ForcedEndsAndTheGoodbyeChatter) {
  tools::DialogLevel level;
  level.speakerType = 1;
  level.speakerFrames = {5, 8};
  Start(level);
  RunTo(5);
  Driver()->goodbye = 1;
  RunTo(12);
  std::vector<std::string> ev = Events();
  EXPECT_TRUE(InOrder(ev, {"dialog: show \"HELLO, DOLPHIN!\" in frame 5", "dialog: start actor 0: -1 in frame 8",
                           "dialog: control back: ctrl 1, dialog flag 0, state 0 in frame 9",
                           "dialog: talk sample 32 (none) in frame 9"}))
      << Join(ev);
  EXPECT_FALSE(HasIn(ev, "dialog: line", 9)) << Join(ev);
  EXPECT_EQ(Driver()->goodbye, 0);
  EXPECT_EQ(talkeractor, JQDialogAct::kNoActor);

  // Type 0: the same deactivation changes nothing.
  TearDown();
  SetUp();
  level.speakerType = 0;
  Start(level);
  RunTo(12);
  ev = Events();
  EXPECT_FALSE(HasIn(ev, "dialog: control back", 9)) << Join(ev);
  EXPECT_EQ(Driver()->GetDlgState(0), 2);
}

// A stop request made while no dialogue runs (the continue screen's START
// asks without looking) is meant for no dialogue: the next dialogue shows
// both its lines, sends its lines' messages and hands the control back;
// "ignore the button" (2) made before a start still holds for that
// dialogue, whose lines then advance on their time alone.
TEST_F(Dialog, AStopAskedBetweenDialoguesEndsNoLaterDialogue) {
  struct Case {
    int32_t request;
    std::set<int> presses;
    int32_t secondLineFrame, backFrame, leftAfter;
  };
  // Frames: started in 3, line one in 4; the presses in 10 and 20 advance
  // (line two 3 frames after the first), the second ends the dialogue.
  // Ignoring the button, each line stays its 1.5 s (47 frames of 32 units).
  const Case cases[] = {{0, {10, 20}, 13, 20, 0}, {1, {10, 20}, 13, 20, 0}, {2, {10, 20}, 52, 99, 2}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.request);
    tools::DialogLevel level;
    level.speakerFrames = {};
    level.msecPerChar = 1;
    Start(level);
    RunTo(2);
    Driver()->stopdialog = c.request;
    RunTo(3);
    ASSERT_EQ(Driver()->StartDlg(0), 0);
    RunTo(110, c.presses);
    std::vector<std::string> ev = Events();
    EXPECT_TRUE(InOrder(ev, {"dialog: control taken: ctrl 0, dialog flag 1 in frame 4",
                             "game: player message 'WAVE' args 1.5 -2 (dialog flag 1) in frame 4",
                             "dialog: show \"HELLO, DOLPHIN!\" in frame 4",
                             "dialog: show \"SWIM WELL.\" in frame " + std::to_string(c.secondLineFrame),
                             "dialog: control back: ctrl 1, dialog flag 0, state 0 in frame " +
                                 std::to_string(c.backFrame)}))
        << Join(ev);
    EXPECT_TRUE(HasIn(ev, "game: player message 'CTL1'", c.backFrame)) << Join(ev);
    EXPECT_EQ(Driver()->stopdialog, c.leftAfter);
    EXPECT_EQ(Driver()->GetDlgState(0), 0);
    TearDown();
    SetUp();
  }
}

// A timed dialogue (showtime set by its caller) leaves the player in
// control: no 'STOP' or 'CTL0', no dialogue flag, lines on time alone; the
// music still fades. With align not 0 the start takes control but the end
// sends neither 'CTL1' nor 'AIN1', and the music is left alone; align 2
// colours every line 160.
TEST_F(Dialog, TimedDialoguesAndAlignedBoards) {
  tools::DialogLevel level;
  level.speakerFrames = {};
  Start(level);
  RunTo(2);
  Driver()->showtime = 64;  // two frames a line
  ASSERT_EQ(Driver()->StartDlg(0), 0);
  RunTo(12, {4, 5, 6});
  std::vector<std::string> ev = Events();
  EXPECT_TRUE(InOrder(ev, {"sound: music out to 500", "dialog: show \"HELLO, DOLPHIN!\" in frame 3",
                           "dialog: show \"SWIM WELL.\" in frame 7", "sound: music in"}))
      << Join(ev);
  for (const char *code : {"'STOP'", "'CTL0'", "'CTL1'", "'AIN1'"})
    EXPECT_FALSE(HasIn(ev, std::string("game: player message ") + code, 3)) << Join(ev);
  EXPECT_FALSE(HasIn(ev, "dialog: control taken", 3)) << Join(ev);
  EXPECT_FALSE(HasIn(ev, "dialog: prompt", 3)) << Join(ev);
  EXPECT_FALSE(ZuvoGame::IsXC(XC_DIALOGON));

  TearDown();
  SetUp();
  level.align = 2;
  Start(level);
  RunTo(2);
  ASSERT_EQ(Driver()->StartDlg(0), 0);
  RunTo(22, {9, 18});
  ev = Events();
  EXPECT_TRUE(InOrder(ev, {"game: player message 'STOP' (dialog flag 0) in frame 3",
                           "game: player message 'CTL0' (dialog flag 0) in frame 3",
                           "dialog: line \"HELLO, DOLPHIN!\" colour 160 160 160 in frame 3",
                           "dialog: control back: ctrl 1, dialog flag 0, state 0 in frame 18"}))
      << Join(ev);
  EXPECT_FALSE(HasIn(ev, "game: ", 18)) << Join(ev);
  EXPECT_FALSE(Has(ev, "sound: music")) << Join(ev);
}

// The speakers' colours take turns, the first line in m_ColPers1: twice the
// standard table's red, green and blue, held at 255 (the table's 128 is
// full intensity on the board), and white for an index outside the table.
TEST_F(Dialog, SpeakerColoursAreTwiceTheTableHeldAtFull) {
  struct Case {
    int32_t first, second;
    const char *colours;  // of the first and the second line
  } cases[] = {{15, 7, "255 255 255|192 192 192"},
               {9, 17, "255 0 0|255 128 128"},
               {0, 22, "0 0 0|128 255 255"},
               {23, -1, "255 255 255|255 255 255"}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.colours);
    EXPECT_EQ(LineColours(c.first, c.second), c.colours);
  }
}

// Every entry of the standard colour table, as the speakers take turns
// through it: red, green and blue twice the table's, 128 held at 255.
TEST_F(Dialog, EveryStandardColourShowsTwiceItsValues) {
  const int table[23][3] = {{0, 0, 0},      {64, 0, 0},    {0, 64, 0},     {64, 64, 0},     {0, 0, 64},
                            {64, 0, 64},    {0, 64, 64},   {96, 96, 96},   {64, 64, 64},    {128, 0, 0},
                            {0, 128, 0},    {128, 128, 0}, {0, 0, 128},    {128, 0, 128},   {0, 64, 128},
                            {128, 128, 128}, {32, 32, 32}, {128, 64, 64},  {64, 128, 64},   {128, 128, 64},
                            {64, 64, 128},  {128, 64, 128}, {64, 128, 128}};
  auto shown = [](int v) { return std::to_string(v >= 128 ? 255 : 2 * v); };
  for (int first = 0; first < 23; first += 2) {
    const int second = first + 1;  // 23: outside the table, white
    std::string want;
    for (int i : {first, second})
      want += (want.empty() ? "" : "|") +
              (i < 23 ? shown(table[i][0]) + " " + shown(table[i][1]) + " " + shown(table[i][2]) : "255 255 255");
    EXPECT_EQ(LineColours(first, second), want);
  }
}

// The board font's character tables of the five languages, every code
// from 32 up: the common rule (32 to 95 kept, 96 and the typographic
// quotes an apostrophe, small letters capitals, 0x82 a comma, any other
// code from 123 up '-'), then each language's own glyphs in the slots it
// frees; no table for another language.
TEST(DialogText, TheCharacterTablesOfTheFiveLanguages) {
  struct Glyphs {
    std::vector<int> codes;
    char glyph;
  };
  const std::vector<Glyphs> romance = {
      {{0x22, 0x23, 0x24, 0x25, 0x26, 0x2A, 0x2B, 0x3C, 0x3D, 0x3E, 0x5B, 0x5C, 0x5D, 0x5E}, '-'},
      {{0x2F}, '~'}, {{0x3B}, ','}, {{0x8C, 0x9C}, '='}};
  std::vector<Glyphs> own[5] = {
      {{{0xB4}, '\''}},
      {{{0x5B, 0x5D, 0x5E, 0x5F}, '-'}, {{0xC4, 0xE4}, '['}, {{0xD6, 0xF6}, ']'}, {{0xDC, 0xFC}, '^'},
       {{0xDF}, '_'}},
      {{{0x3A}, '_'},         {{0xC0, 0xE0}, '"'},  {{0xC2, 0xE2}, '#'}, {{0xC4, 0xE4}, '$'}, {{0xC6, 0xE6}, '^'},
       {{0xC7, 0xE7}, ']'},   {{0xC8, 0xE8}, '&'},  {{0xC9, 0xE9}, '%'}, {{0xCA, 0xEA}, '*'}, {{0xCB, 0xEB}, '+'},
       {{0xCE, 0xEE}, '/'},   {{0xCF, 0xEF}, ':'},  {{0xD4, 0xF4}, ';'}, {{0xD6, 0xF6}, '<'}, {{0xD9, 0xF9}, '\\'},
       {{0xDB, 0xFB}, '>'},   {{0xDC, 0xFC}, '['}},
      {{{0x3A}, '='},        {{0xA1}, ':'},        {{0xAA}, '<'},        {{0xBA}, ';'},        {{0xBF}, '/'},
       {{0xC1, 0xE1}, '"'},  {{0xC6, 0xE6}, '^'},  {{0xC7, 0xE7}, ']'},  {{0xC9, 0xE9}, '#'},  {{0xCD, 0xED}, '$'},
       {{0xD1, 0xF1}, '+'},  {{0xD3, 0xF3}, '%'},  {{0xD9, 0xF9}, '\\'}, {{0xDA, 0xFA}, '&'},  {{0xDB, 0xFB}, '>'},
       {{0xDC, 0xFC}, '*'}},
      {{{0xB4}, '\''}, {{0xC0, 0xE0}, '#'}, {{0xC8, 0xE8}, '$'}, {{0xC9, 0xE9}, '*'}, {{0xCC, 0xEC}, '['},
       {{0xD2, 0xF2}, ']'}, {{0xD9, 0xF9}, '^'}}};
  for (int language = 0; language < 5; language++) {
    SCOPED_TRACE(language);
    int want[256];
    for (int c = 32; c < 256; c++) want[c] = c <= 95 ? c : c == 96 ? '\'' : c <= 122 ? c - 32 : '-';
    for (int c : {0x84, 0x91, 0x92, 0x93, 0x94}) want[c] = '\'';
    want[0x82] = ',';
    std::vector<Glyphs> glyphs = own[language];
    if (language == 2 || language == 3) glyphs.insert(glyphs.begin(), romance.begin(), romance.end());
    for (const Glyphs &g : glyphs)
      for (int c : g.codes) want[c] = (uint8_t)g.glyph;
    const uint8_t *table = DlgCharConvTable(language);
    ASSERT_NE(table, nullptr);
    for (int c = 32; c < 256; c++) EXPECT_EQ((int)table[c], want[c]) << c;
  }
  EXPECT_EQ(DlgCharConvTable(5), nullptr);
  EXPECT_EQ(DlgCharConvTable(-1), nullptr);
}

// The music around a dialogue on a board of alignment 0: faded out over
// 500 at its first frame, or at once (0) when the caller asked to leave it
// on; faded back in at its end unless the caller asked for no fade (asked
// after the start, which clears the request). Both requests are used up by
// the dialogue.
TEST_F(Dialog, TheMusicFadesOutAndBackAsTheCallerAsks) {
  struct Case {
    int32_t leave, nofade;
    const char *out;
    bool in;
  } cases[] = {{0, 0, "sound: music out to 500", true}, {1, 0, "sound: music out to 0", true},
               {0, 1, "sound: music out to 500", false}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.out);
    tools::DialogLevel level;
    level.speakerFrames = {};
    Start(level);
    RunTo(3);
    JQDialogAct *d = Driver();
    d->templeavemusicon = c.leave;
    d->musicnofadeon = 1;
    ASSERT_EQ(d->StartDlg(0), 0);
    EXPECT_EQ(d->musicnofadeon, 0);
    d->musicnofadeon = c.nofade;
    RunTo(30, {10, 20});
    std::vector<std::string> ev = Events();
    EXPECT_TRUE(InOrder(ev, {c.out, "dialog: control back: ctrl 1, dialog flag 0, state 0 in frame 20"})) << Join(ev);
    EXPECT_EQ(Has(ev, "sound: music in"), c.in) << Join(ev);
    EXPECT_EQ(std::count_if(ev.begin(), ev.end(), [](const std::string &e) { return e.rfind("sound: music out", 0) == 0; }),
              1)
        << "faded out once, at the start";
    EXPECT_EQ(d->templeavemusicon, 0);
    EXPECT_EQ(d->musicnofadeon, 0);
    TearDown();
    SetUp();
  }
}

// A caller's alignment (tempalign) holds for the next dialogue only: the
// board takes it at the start and its own alignment comes back at the end,
// where the request is dropped. The driver's alignment (0 here) still makes
// the dialogue a standard one: the music fades out and back, and the end
// gives 'CTL1' and 'AIN1'. The dialogue after it is aligned 0 again.
TEST_F(Dialog, ATemporaryAlignmentHoldsForOneDialogue) {
  tools::DialogLevel level;
  level.speakerFrames = {};
  Start(level);
  RunTo(3);
  JQDialogAct *d = Driver();
  ASSERT_NE(d->GetTextModel(), nullptr);
  EXPECT_EQ(d->GetTextModel()->align, 0);
  d->tempalign = 2;
  ASSERT_EQ(d->StartDlg(0), 0);
  EXPECT_EQ(d->GetTextModel()->align, 2);
  RunTo(19, {10});
  EXPECT_EQ(d->GetTextModel()->align, 2);
  RunTo(30, {20});
  std::vector<std::string> ev = Events();
  EXPECT_TRUE(InOrder(ev, {"sound: music out to 500", "game: player message 'CTL0' (dialog flag 0) in frame 4",
                           "sound: music in", "game: player message 'CTL1' (dialog flag 1) in frame 20",
                           "game: player message 'AIN1' (dialog flag 1) in frame 20",
                           "dialog: control back: ctrl 1, dialog flag 0, state 0 in frame 20"}))
      << Join(ev);
  EXPECT_EQ(d->GetTextModel()->align, 0);
  EXPECT_EQ(d->tempalign, -1);
  // The next dialogue (actor 0 moved on to "again": one line).
  ASSERT_EQ(d->StartDlg(0), 1);
  EXPECT_EQ(d->GetTextModel()->align, 0);
}

// The goodbye chatter ("@ ", sample 32) plays at a dialogue's end only when
// the caller asked for it; the request is used up there.
TEST_F(Dialog, TheGoodbyeChatterPlaysOnlyWhenAsked) {
  for (int32_t goodbye : {0, 1}) {
    SCOPED_TRACE(goodbye);
    tools::DialogLevel level;
    level.speakerFrames = {};
    Start(level);
    RunTo(3);
    JQDialogAct *d = Driver();
    ASSERT_EQ(d->StartDlg(0), 0);
    d->goodbye = goodbye;
    RunTo(30, {10, 20});
    std::vector<std::string> ev = Events();
    EXPECT_TRUE(HasIn(ev, "dialog: control back", 20)) << Join(ev);
    EXPECT_EQ(HasIn(ev, "dialog: talk sample 32 ", 20), goodbye == 1) << Join(ev);
    EXPECT_EQ(d->goodbye, 0);
    TearDown();
    SetUp();
  }
}

// A line that waits for its song ('#', a letter, a digit): the press starts
// the song, and the next line comes when the song has ended or, for a song
// that goes on, 90 frames after it began. Song 0 waits like the others.
TEST_F(Dialog, ALineWaitsForItsSongOrNinetyFrames) {
  struct Case {
    int length;  // updates a sound plays
    int nextLine;
    char song;
  } cases[] = {{4, 16, '3'}, {1000, 102, '3'}, {4, 16, '0'}};
  for (const Case &c : cases) {
    SCOPED_TRACE(std::to_string(c.length) + " song " + c.song);
    tools::DialogLevel level;
    level.source = std::string("actors a\ninit a 0\ndialog d\n  line \"Wait for it\" talk \"#x") + c.song +
                   "\"\n  line \"Done\"\n";
    level.samples = 40;
    Start(level);
    sound.length = c.length;
    RunTo(120, {11});  // the first press the line's debounce lets through
    std::vector<std::string> ev = Events();
    EXPECT_TRUE(InOrder(ev, {"dialog: show \"WAIT FOR IT\" in frame 5",
                             std::string("dialog: song ") + c.song + " in frame 11"}))
        << Join(ev);
    EXPECT_TRUE(Has(ev, std::string("sound: play song") + c.song + " as ")) << Join(ev);
    EXPECT_TRUE(HasIn(ev, "dialog: line \"DONE\"", c.nextLine)) << Join(ev);
    EXPECT_FALSE(HasIn(ev, "dialog: line \"DONE\"", c.nextLine - 1)) << Join(ev);
    TearDown();
    SetUp();
  }
}

// The help-text log: asked for before a start, it is used up by the next
// StartDlg whatever that answers; the dialogue started with it writes, at
// its end, the text pieces of the dialogue the actor's variable names then
// (after the modifiers), one line feed between lines.
TEST_F(Dialog, TheHelpTextLogTakesTheDialogueTheVariableNamesAtTheEnd) {
  tools::DialogLevel level;
  level.speakerFrames = {};
  level.source =
      "actors a b\ninit a first\ninit b first\n"
      "dialog first\n  set a second\n  line \"One\" talk \"@\\x01\\x01\"\n"
      "dialog second\n  line \"Two\" message STOP\n  line \"Three!\"\n";
  Start(level);
  RunTo(2);
  JQDialogAct *d = Driver();
  d->log = 1;
  EXPECT_EQ(d->StartDlg(5), 0);  // outside: the request is used up anyway
  EXPECT_EQ(d->StartDlg(1), 0);
  RunTo(12, {9});
  EXPECT_EQ(d->GetDlgState(1), 0);
  EXPECT_EQ(vkGame.GetHelpText(0), nullptr);
  d->log = 1;
  EXPECT_EQ(d->StartDlg(0), 1);
  RunTo(34, {21, 30});  // the press that ended the first still debounces
  ASSERT_NE(vkGame.GetHelpText(0), nullptr) << Join(Events());
  EXPECT_EQ(vkGame.m_HelpID[0], 0);
  EXPECT_STREQ(vkGame.GetHelpText(0), "Two\nThree!");
  EXPECT_EQ(vkGame.GetHelpText(1), nullptr);
}

// Chatter: a sample chosen by the text's kind and signed byte sum, by an
// '@' choice (its two signed bytes; count 0 by the first index) or by the
// caller's override; one draw of the generator only for empty texts, '@'
// choices and overrides. Indices count the sound templates among the
// parameters' children; 0 or less plays the first.
TEST_F(Dialog, ChatterSamplesByKindSumAndChoice) {
  tools::DialogLevel level;
  level.speakerFrames = {};
  Start(level);
  RunTo(1);
  JQDialogAct *d = Driver();
  Lcg rnd;
  rnd.x = __vkrnd;
  auto sampleOf = [&](const char *text) {
    plat::trace_take();
    d->Talk(text);
    std::vector<std::string> ev = Events();
    for (const auto &e : ev)
      if (e.rfind("dialog: talk sample ", 0) == 0 && testutil::stamp_of(e) == 1) return std::atoi(e.c_str() + 20);
    return -9999;
  };
  auto sum = [](const std::string &s) {
    int r = 0;
    for (char c : s) r += (int8_t)c;
    return r;
  };
  std::string q = "Why?";
  EXPECT_EQ(sampleOf(q.c_str()), 8 + sum(q) % 7);
  std::string e = "Stop!";
  EXPECT_EQ(sampleOf(e.c_str()), 15 + sum(e) % 11);
  std::string s63(63, 'a'), s64(64, 'a');
  EXPECT_EQ(sampleOf(s63.c_str()), 26 + sum(s63) % 5);
  EXPECT_EQ(sampleOf(s64.c_str()), 0 + sum(s64) % 8);
  std::string neg = "\xE0\xE0.";  // a negative sum: the remainder keeps its sign
  EXPECT_EQ(sampleOf(neg.c_str()), 26 + sum(neg) % 5);
  EXPECT_EQ(__vkrnd, rnd.x);  // no draws so far
  EXPECT_EQ(sampleOf(""), 8 + rnd.next() % 1000 % 7);
  EXPECT_EQ(sampleOf("@ "), 32 + rnd.next() % 1000 % 1);
  EXPECT_EQ(sampleOf("@\x02\xFD"), 2 + rnd.next() % 1000 % -3);
  EXPECT_EQ(sampleOf("@"), 0 + rnd.next() % 1000 % 8);
  d->changesound = 15;
  EXPECT_EQ(sampleOf("Anything."), 15 + rnd.next() % 1000 % 11);
  d->changesound = 0;
  EXPECT_EQ(__vkrnd, rnd.x);
  // Sample 1 plays the second sound template, anything at or below 0 the first.
  plat::trace_take();
  d->Talk("@\x01\x01");
  d->Talk("@\xFE\x01");
  std::vector<std::string> ev = Events();
  ASSERT_EQ(ev.size(), 4u) << Join(ev);
  EXPECT_EQ(ev[1].rfind("sound: play chat1 as ", 0), 0u) << Join(ev);
  EXPECT_EQ(ev[3].rfind("sound: play chat0 as ", 0), 0u) << Join(ev);
}

// Songs after the chatter: '#' and a digit plays that song once the chatter
// has ended, and the line goes on as usual; '#', a letter and a digit holds
// the line until the song (started by the next press) has ended.
TEST_F(Dialog, SongsFollowTheChatter) {
  tools::DialogLevel level;
  level.source =
      "actors a\ninit a 0\ndialog d\n  line \"Shark!\" talk \"#2\"\n  line \"Wait for it\" talk \"#x3\"\n"
      "  line \"Done\"\n";
  level.samples = 40;
  Start(level);
  sound.length = 4;
  RunTo(30, {11, 20});
  std::vector<std::string> ev = Events();
  EXPECT_TRUE(InOrder(ev, {"dialog: show \"SHARK!\" in frame 5", "sound: play song2 as 2", "dialog: song 2 in frame 9",
                           "dialog: show \"WAIT FOR IT\" in frame 14", "sound: play song3 as 4",
                           "dialog: song 3 in frame 20",
                           "dialog: line \"DONE\" colour 128 255 128 in frame 25"}))
      << Join(ev);
  EXPECT_FALSE(HasIn(ev, "dialog: line", 24)) << Join(ev);
}

// The song digit after '#' counts from 0 (the fish song), songs 4 and up
// are none; a line without a song tag leaves none pending, so its chatter
// is followed by no song.
TEST_F(Dialog, SongDigitsAndLinesWithoutASong) {
  struct Case {
    const char *talk;
    const char *song;  // the song expected after the second line's chatter, or ""
  } cases[] = {{"#0", "0"}, {"#3", "3"}, {"#4", ""}, {"#9", ""}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.talk);
    tools::DialogLevel level;
    level.source = std::string("actors a\ninit a 0\ndialog d\n  line \"Hello\"\n  line \"Fish!\" talk \"") + c.talk +
                   "\"\n  line \"Done\"\n";
    level.samples = 40;
    Start(level);
    sound.length = 4;
    RunTo(40, {11, 20});
    std::vector<std::string> ev = Events();
    int songs = 0;
    for (const std::string &e : ev) songs += e.rfind("dialog: song ", 0) == 0;
    EXPECT_EQ(songs, *c.song ? 1 : 0) << Join(ev);
    if (*c.song) {
      EXPECT_TRUE(InOrder(ev, {"dialog: show \"FISH!\" in frame 14", std::string("dialog: song ") + c.song + " in frame 18"}))
          << Join(ev);
      EXPECT_TRUE(Has(ev, std::string("sound: play song") + c.song + " as ")) << Join(ev);
    }
    EXPECT_TRUE(InOrder(ev, {"dialog: show \"FISH!\" in frame 14", "dialog: show \"DONE\" in frame 23"})) << Join(ev);
    TearDown();
    SetUp();
  }
}

// A talk tag that is no song ('@' and two bytes) chooses the line's
// chatter in place of its text: sample 2 of count 1 here, where the text
// alone ("Hello" sums to 500) would choose short sample 26 + 500 mod 5.
TEST_F(Dialog, ATalkTagChoosesTheLinesChatter) {
  tools::DialogLevel level;
  level.source = "actors a\ninit a 0\ndialog d\n  line \"Hello\" talk \"@\\x02\\x01\"\n  line \"Hello\"\n";
  level.samples = 40;
  Start(level);
  RunTo(20, {11});
  std::vector<std::string> ev = Events();
  EXPECT_TRUE(InOrder(ev, {"dialog: talk sample 2 in frame 5", "dialog: line \"HELLO\" colour 128 255 128 in frame 5",
                           "dialog: talk sample 26 in frame 14"}))
      << Join(ev);
}

// The parameters brick named by the driver wins over the one made last;
// without a name the last one is used. Its m_msecPerChar replaces the
// driver's.
TEST_F(Dialog, TheNamedParametersBrickWins) {
  for (bool named : {true, false}) {
    tools::DialogLevel level;
    level.speakerFrames = {};
    level.msecPerChar = 7;
    level.nameParams = named;
    level.more = [](TemplateWriter &t) {
      t.brick("CHBR", "JQDialogParams", 70).prop("VKBrick", "m_nFlags").i32(0x32);
      t.prop("JQDialogParams", "m_msecPerChar").i32(3).body().end();
    };
    if (!named) {
      TearDown();
      SetUp();
    }
    Start(level);
    RunTo(1);
    JQDialogAct *d = Driver();
    ASSERT_NE(d->GetParamsBrick(), nullptr);
    EXPECT_EQ(d->GetParamsBrick()->m_nID, named ? tools::kDlgParams : 70);
    EXPECT_EQ((int32_t)d->T().m_msecPerChar, named ? 7 : 3);
  }
}

// The variables come back from the storage block "DialogActors" when it
// carries flag 2 and one word per actor; any other size is left alone, and
// the driver writes no block.
TEST_F(Dialog, TheVariablesComeBackFromTheStorage) {
  tools::DialogLevel level;
  level.speakerFrames = {};
  int32_t words[2] = {1, 0};
  vkStorage.Backup("DialogActors", 2, 8, words);
  Start(level);
  RunTo(1);
  EXPECT_EQ(Driver()->m_actndlg[0], 1);
  vkGame.Stop();
  vkStorage.Delete("DialogActors");
  int32_t three[3] = {1, 1, 1};
  vkStorage.Backup("DialogActors", 2, 12, three);
  ASSERT_EQ(vkGame.LoadGame("dlgtest"), 1);
  vkGame.Start();
  RunTo(1);
  EXPECT_EQ(Driver()->m_actndlg[0], 0);
  vkStorage.Delete("DialogActors");
  Driver()->OnBackup();
  EXPECT_EQ(vkStorage.HasKey("DialogActors"), 0);
}

// A line's message carries at most 16 numbers of at most 31 characters
// each (the rest is dropped); separators are blanks, commas, tabs, line
// ends and ')', and "//" comments out the rest of its line. A logged
// dialogue longer than the log keeps its first 16,383 bytes, also when it
// is ended early.
TEST_F(Dialog, MessageNumbersAndTheLogAreBounded) {
  std::string numbers;
  for (int i = 1; i <= 20; i++) numbers += std::to_string(i) + (i % 3 ? ", " : ")\t");
  std::string longToken = "1" + std::string(40, '0');
  std::string big(3000, 'w');
  tools::DialogLevel level;
  level.speakerFrames = {};
  level.source = "actors a\ninit a 0\ndialog d\n  line \"Go\" message PUSH \"" + longToken +
                 " // 7 8\\x0A2.5\"\n  line \"Count\" message PUSH \"" + numbers + "\"\n";
  for (int i = 0; i < 6; i++) level.source += "  line \"" + big + "\"\n";
  Start(level);
  RunTo(1);
  JQDialogAct *d = Driver();
  d->log = 1;
  ASSERT_EQ(d->StartDlg(0), 0);
  RunTo(12, {8});
  d->stopdialog = 1;  // the log is written also when a dialogue is ended early
  RunTo(16);
  std::vector<std::string> ev = Events();
  EXPECT_TRUE(InOrder(ev, {"game: player message 'PUSH' args 1e+30 2.5 (dialog flag 1) in frame 2",
                           "game: player message 'PUSH' args 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 (dialog flag 1) "
                           "in frame 11"}))
      << Join(ev);
  EXPECT_TRUE(HasIn(ev, "dialog: message 0x50555348 with 16 numbers", 11)) << Join(ev);
  ASSERT_NE(vkGame.GetHelpText(0), nullptr) << Join(ev);
  std::string help = vkGame.GetHelpText(0);
  EXPECT_EQ(help.size(), 16383u);
  EXPECT_EQ(help.rfind("Go\nCount\nwww", 0), 0u);

  char token[JQDialogAct::kMaxToken + 1];
  const char *p = JQDialogAct::GetParameter("  // all\n(x) ,y", token, JQDialogAct::kMaxToken, " ,\t\n\r)");
  EXPECT_STREQ(token, "(x");
  p = JQDialogAct::GetParameter(p, token, JQDialogAct::kMaxToken, " ,\t\n\r)");
  EXPECT_STREQ(token, "y");
  EXPECT_EQ(JQDialogAct::GetParameter(p, token, JQDialogAct::kMaxToken, " ,\t\n\r)"), nullptr);
}

// The driver's own board: made once, marked generated, from the parameters'
// size and font; it hangs on the current camera at 0.1 in front of it with
// a keeper on the camera. A line longer than the board shows in pages, each
// advance showing the next part before the next line starts; a new text
// waits until the shown one has faded in and out again. A board still
// showing when the dialogue has ended is cleared by the next press.
TEST_F(Dialog, TheDialogueBoardHangsOnTheCameraAndShowsLongLinesInPages) {
  tools::DialogLevel level;
  level.boardw = 10;
  level.boardh = 2;
  level.font = true;
  level.source = "actors a\ninit a 0\ndialog d\n  line \"One two three four five six seven\"\n  line \"Next\"\n";
  Start(level);
  RunTo(1);
  JQTextModel *board = Driver()->GetTextModel();
  ASSERT_NE(board, nullptr);
  auto *bt = static_cast<JQTextModelProps *>(board->GetProps());
  EXPECT_EQ(bt->generated, 1);
  EXPECT_EQ(bt->GetParentID(), tools::kDlgDialog);
  EXPECT_EQ((int32_t)bt->dispw, 10);
  EXPECT_EQ((int32_t)bt->disph, 2);
  VKBrick *camera = static_cast<VKBrick *>(VKBase::GetObj(tools::kDlgCamera));
  EXPECT_EQ(board->GetParent(), camera);
  VKMatrix m;
  board->GetRelMatrix(m);
  EXPECT_FLOAT_EQ(m.t.z, 0.1f);
  bool keeper = false;
  for (VKAct *a = camera->GetFirstAct(); a; a = a->GetNext())
    keeper |= a->IsDerivedFrom(JQSaveMySoul::Factory()->m_nType) &&
              static_cast<JQSaveMySoul *>(a)->GetSavedBrick() == board;
  EXPECT_TRUE(keeper);

  std::vector<int> states;
  for (int f = 2; f <= 100; f++) {
    RunTo(f, {11, 45, 60});
    states.push_back(board->state);
  }
  std::vector<std::string> ev = Events();
  EXPECT_TRUE(InOrder(ev, {"dialog: show \"ONE TWO THREE FOUR FIVE SIX SEVEN\" in frame 5",
                           "dialog: show \" FIVE SIX SEVEN\" in frame 11", "dialog: show \"NEXT\" in frame 48",
                           "dialog: control back: ctrl 1, dialog flag 0, state 0 in frame 60"}))
      << Join(ev);
  EXPECT_FALSE(HasIn(ev, "dialog: line", 14)) << Join(ev);  // the page came first
  // The first page fades in, settles, fades out and the board restarts.
  auto first = [&](int s, int from) {
    for (size_t i = (size_t)from; i < states.size(); i++)
      if (states[i] == s) return (int)i + 2;
    return -1;
  };
  EXPECT_EQ(first(4, 0), 37);
  EXPECT_EQ(first(6, 0), 40);
  EXPECT_EQ(first(0, 20), 60);
  // The press of frame 60 ends the dialogue in the frame the first page
  // has faded out, NEXT waiting to come in: the end takes the board down,
  // and NEXT never comes in (it stood after the end until a press).
  EXPECT_STREQ(bt->text.GetText(), "NEXT");
  for (size_t i = 58; i < states.size(); i++) EXPECT_EQ(states[i], 0) << "frame " << i + 2;
  RunTo(140, {101});
  EXPECT_EQ(board->state, 0);

  // A second activation of the driver finds its board again.
  VKRequest(tools::kDlgDriver, 0, 0);
  VKRequest(tools::kDlgDriver, 1, 0);
  EXPECT_EQ(Driver()->GetTextModel(), board);
}

// The prompts of the parameters brick go down when a dialogue ends: hidden
// and inactive after a normal dialogue; a timed one leaves them as they
// are (here shown by hand before it starts).
TEST_F(Dialog, ThePromptsGoDownAtTheEndOfANormalDialogueOnly) {
  struct Case {
    int32_t showtime;
    std::set<int> presses;
    bool downAtEnd;
  } cases[] = {{0, {10, 20}, true}, {64, {}, false}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.showtime);
    tools::DialogLevel level;
    level.speakerFrames = {};
    Start(level);
    RunTo(2);
    VKBrick *prompt = static_cast<VKBrick *>(VKBase::GetObj(tools::kDlgPrompt));
    ASSERT_NE(prompt, nullptr);
    prompt->ClrFlag(VKF_HIDDEN);
    prompt->SetFlag(VKF_ACTIVE);
    Driver()->showtime = c.showtime;
    ASSERT_EQ(Driver()->StartDlg(0), 0);
    RunTo(30, c.presses);
    std::vector<std::string> ev = Events();
    EXPECT_TRUE(Has(ev, "dialog: control back")) << Join(ev);
    EXPECT_EQ(Driver()->GetDlgState(0), 0);
    EXPECT_EQ(prompt->IsOnFlag(VKF_HIDDEN) != 0, c.downAtEnd);
    EXPECT_EQ(prompt->IsOnFlag(VKF_ACTIVE) != 0, !c.downAtEnd);
    TearDown();
    SetUp();
  }
}

// A line without time waits for the button however long (the parameters
// ask for no auto-advance); a timed line stays its time and no more: the
// next line is prepared 3 frames after it has run out.
TEST_F(Dialog, LinesWaitForTheButtonOrTheirTime) {
  struct Case {
    int32_t showtime;
    int secondLine;  // -1: not within 200 frames
  } cases[] = {{0, -1}, {64, 7}, {320, 14}, {640, 24}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.showtime);
    tools::DialogLevel level;
    level.speakerFrames = {};
    Start(level);
    RunTo(2);
    Driver()->showtime = c.showtime;
    ASSERT_EQ(Driver()->StartDlg(0), 0);
    RunTo(200);
    std::vector<std::string> ev = Events();
    EXPECT_TRUE(HasIn(ev, "dialog: show \"HELLO, DOLPHIN!\"", 3)) << Join(ev);
    if (c.secondLine < 0) {
      EXPECT_FALSE(Has(ev, "dialog: show \"SWIM WELL.\"")) << Join(ev);
      EXPECT_EQ(Driver()->GetDlgState(0), 2);
    } else {
      EXPECT_TRUE(HasIn(ev, "dialog: show \"SWIM WELL.\"", c.secondLine)) << Join(ev);
    }
    TearDown();
    SetUp();
  }
}

// A line's time is 1000 x m_msecPerChar in the driver's time (32 a frame),
// or m_msecMinTime when that is longer: the first line, shown in frame 3,
// gives way to the next once it has run out (1000: frame 36, 2000: 67,
// 3000: 98, 3200: 104).
TEST_F(Dialog, ALinesTimeIsAThousandTimesItsRateOrTheLeast) {
  struct Case {
    int32_t perChar, least;
    int secondLine;
  } cases[] = {{1, 0, 36}, {1, 999, 36}, {1, 3200, 104}, {2, 1000, 67}, {2, 2000, 67}, {3, 0, 98}};
  for (const Case &c : cases) {
    SCOPED_TRACE(std::to_string(c.perChar) + " " + std::to_string(c.least));
    tools::DialogLevel level;
    level.speakerFrames = {};
    level.msecPerChar = c.perChar;
    Start(level);
    RunTo(2);
    static_cast<JQDialogActProps *>(Driver()->GetProps())->m_msecMinTime = c.least;
    ASSERT_EQ(Driver()->StartDlg(0), 0);
    RunTo(300);
    std::vector<std::string> ev = Events();
    EXPECT_TRUE(HasIn(ev, "dialog: show \"HELLO, DOLPHIN!\"", 3)) << Join(ev);
    EXPECT_TRUE(HasIn(ev, "dialog: show \"SWIM WELL.\"", c.secondLine)) << Join(ev);
    TearDown();
    SetUp();
  }
}

// A forced end drops the part of a long line still to come: the dialogue
// ends in the next frame and the second page is never shown.
TEST_F(Dialog, AForcedEndDropsThePagesStillToCome) {
  tools::DialogLevel level;
  level.boardw = 10;
  level.boardh = 2;
  level.font = true;
  level.source = "actors a\ninit a 0\ndialog d\n  line \"One two three four five six seven\"\n  line \"Next\"\n";
  Start(level);
  RunTo(8);
  ASSERT_NE(Driver()->nextshowstring, nullptr);
  Driver()->stopdialog = 1;
  RunTo(40);
  std::vector<std::string> ev = Events();
  EXPECT_TRUE(HasIn(ev, "dialog: control back: ctrl 1, dialog flag 0, state 0", 9)) << Join(ev);
  EXPECT_FALSE(Has(ev, "dialog: show \" FIVE SIX SEVEN\"")) << Join(ev);
  EXPECT_FALSE(Has(ev, "dialog: show \"NEXT\"")) << Join(ev);
  EXPECT_EQ(Driver()->nextshowstring, nullptr);
}

// A frame-range line shows in the frame its range starts and not before:
// started in frame 2, "frames 10-40" shows in frame 15 (the start counts 2
// frames late, from the frame after the start) and ends in frame 43.
TEST_F(Dialog, ARangeLineShowsWhenItsRangeStarts) {
  tools::DialogLevel level;
  level.speakerFrames = {};
  level.source = "actors a\ninit a 0\ndialog d\n  line \"One\" frames 10-40\n";
  Start(level);
  RunTo(2);
  ASSERT_EQ(Driver()->StartDlg(0), 0);
  RunTo(60);
  std::vector<std::string> ev = Events();
  EXPECT_TRUE(InOrder(ev, {"dialog: show \"ONE\" in frame 15",
                           "dialog: control back: ctrl 1, dialog flag 0, state 0 in frame 43"}))
      << Join(ev);
  for (int f = 3; f < 15; f++) EXPECT_FALSE(HasIn(ev, "dialog: show", f)) << f;
}


// A dialogue started again begins at its first line (the second start
// waits for the board to have faded out); an unconditional rule on actor 0
// sets it whatever it held (here moving it on from the dialogue it starts).
TEST_F(Dialog, ADialogueRunsAgainFromItsFirstLine) {
  tools::DialogLevel level;
  level.speakerFrames = {};
  level.source = "actors a b\ninit a d\ninit b e\ndialog e\n  line \"Unused\"\ndialog d\n  set a e\n  set b d\n"
                 "  line \"One\"\n  line \"Two\"\n";
  Start(level);
  RunTo(2);
  JQDialogAct *d = Driver();
  ASSERT_EQ(d->StartDlg(0), 1);
  EXPECT_EQ(d->m_actndlg[0], 0);
  EXPECT_EQ(d->m_actndlg[1], 1);
  RunTo(30, {10, 20});
  ASSERT_EQ(d->StartDlg(1), 1);
  RunTo(60, {40, 50});
  std::vector<std::string> ev = Events();
  EXPECT_TRUE(InOrder(ev, {"dialog: show \"ONE\" in frame 3", "dialog: show \"TWO\" in frame 13",
                           "dialog: control back: ctrl 1, dialog flag 0, state 0 in frame 20",
                           "dialog: show \"ONE\" in frame 33", "dialog: show \"TWO\" in frame 43",
                           "dialog: control back: ctrl 1, dialog flag 0, state 0 in frame 50"}))
      << Join(ev);
}

// The caller's alignment for one dialogue is taken also when it is 0 on a
// board aligned otherwise; the board's own comes back at the end.
TEST_F(Dialog, ATemporaryAlignmentOfZero) {
  tools::DialogLevel level;
  level.speakerFrames = {};
  level.align = 2;
  Start(level);
  RunTo(3);
  JQDialogAct *d = Driver();
  ASSERT_EQ(d->GetTextModel()->align, 2);
  d->tempalign = 0;
  ASSERT_EQ(d->StartDlg(0), 0);
  EXPECT_EQ(d->GetTextModel()->align, 0);
  RunTo(30, {10, 20});
  EXPECT_EQ(d->GetDlgState(0), 0);
  EXPECT_EQ(d->GetTextModel()->align, 2);
}

// Between dialogues a new press of the button takes down a board that
// stands steady (state 4: it fades out) and leaves one still fading in (3).
TEST_F(Dialog, BetweenDialoguesAPressTakesDownASteadyBoard) {
  struct Case {
    int press;
    int stateAfter;
  } cases[] = {{40, 6}, {8, 4}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.press);
    tools::DialogLevel level;
    level.speakerFrames = {};
    Start(level);
    RunTo(2);
    JQTextModel *board = Driver()->GetTextModel();
    ASSERT_NE(board, nullptr);
    char text[] = "LEFT OVER";
    board->Reset(text);
    RunTo(c.press - 1);
    int before = board->state;
    RunTo(c.press + 1, {c.press});
    EXPECT_EQ(before, c.press > 30 ? 4 : 3);
    RunTo(50);
    EXPECT_EQ(board->state, c.stateAfter);
    TearDown();
    SetUp();
  }
}

// The driver's own board comes in with a wave from its centre: in the
// first frame of its fade (the frame after the line starts it) the wave's
// phase has moved from 2.6 by its start speed 0.22, its amplitude is 6
// cells and its wave length 24 (style 0), so each vertex lies
// 6 sin(2.82 + 2 pi r / 24) cells (r in cells) out from where it was laid
// out, along the line from the board's centre; the colour of a vertex is
// its character colour at the fade of 1/30, brightened toward full where
// the wave is above one half (contrast 0.4). Such a wave turns the letters
// about and mirrors some of them: a disc that wants every line readable
// names a board of its own (below).
TEST_F(Dialog, TheDriversOwnBoardWavesItsLettersFromItsCentre) {
  tools::DialogLevel level;
  level.boardw = 20;
  level.boardh = 3;
  level.font = true;
  Start(level);
  JQTextModel *board = nullptr;
  int frame = 1;
  for (; frame < 40; frame++) {
    RunTo(frame);
    board = Driver()->GetTextModel();
    if (board && board->state >= 2) break;
  }
  ASSERT_NE(board, nullptr);
  ASSERT_EQ(board->state, 2) << "frame " << frame;
  auto *bt = static_cast<JQTextModelProps *>(board->GetProps());
  ASSERT_EQ(bt->generated, 1);
  EXPECT_FLOAT_EQ(board->wavephase, 2.6f + 0.22f);
  const float cell = board->csize, fade = 1.0f / 30.0f;
  ASSERT_GT(cell, 0.0f);
  int moved = 0;
  for (int32_t i = 0; i < board->m_NumVert; i++) {
    const VKVect &at = board->savedvertices[i], &now = board->m_pVertPos[i];
    const float r = std::sqrt(at.x * at.x + at.y * at.y);
    const float s = std::sin(2.82f + r / cell * 2.0f * 3.14159265f / 24.0f);
    const float out = r < cell / 2 ? 0.0f : 6.0f * cell * s;
    const float dx = r > 0 ? at.x / r : 0, dy = r > 0 ? at.y / r : 0;
    EXPECT_NEAR(now.x, at.x + dx * out, 0.01f * cell) << "vertex " << i;
    EXPECT_NEAR(now.y, at.y + dy * out, 0.01f * cell) << "vertex " << i;
    moved += std::fabs(out) > cell;
    // White characters (colour 255 of the line's table entry).
    const float c = bt->colr * fade, lo = 0.6f * c, hi = std::min(1.0f, 0.4f + c) * fade;
    const float t = std::max(0.0f, 2.0f * s - 1.0f);
    EXPECT_NEAR(board->m_pVertRGB[i].r, (lo + (hi - lo) * t) * 128.0f, 1.0f) << "vertex " << i;
  }
  EXPECT_GT(moved, board->m_NumVert / 4);
}

// A board of the level that the driver names (m_textboardid, here [3] on
// the camera) takes the driver's size, font, colours, alignment and style
// (3: the board's own timing, one frame to come and to go) and is not the
// driver's own: no board is made. Each line is laid out on it at once,
// shown whole in the frame after it starts (fade 1), its vertices where
// they were laid out and its colour the line's in every frame (no wave,
// no fade); the second line (a press in frame 20) replaces the first in
// the same way, without the first fading out; the end (a press in frame
// 30) takes the board down in two frames.
TEST_F(Dialog, ALevelBoardTheDriverNamesShowsEachLineWholeAtOnce) {
  tools::DialogLevel level;
  level.boardw = 12;
  level.boardh = 2;
  level.font = true;
  level.board = true;
  level.align = 1;
  level.style = 3;
  level.source = "actors a\ninit a d\ndialog d\n  line \"One two\"\n  line \"Three\"\n";
  Start(level);
  RunTo(1);
  JQTextModel *board = Driver()->GetTextModel();
  ASSERT_NE(board, nullptr);
  EXPECT_EQ(board, VKBase::GetObj(tools::kDlgBoard));
  auto *bt = static_cast<JQTextModelProps *>(board->GetProps());
  EXPECT_EQ(bt->generated, 0);
  EXPECT_EQ((int32_t)bt->dispw, 12);
  EXPECT_EQ((int32_t)bt->disph, 2);
  EXPECT_EQ((int32_t)bt->charw, tools::kFontCell);
  EXPECT_NE(bt->forematerial.m_ID.GetRes(), nullptr);
  EXPECT_EQ(board->align, 1);
  EXPECT_EQ(board->style, 3);
  VKBrickProps *dialog = static_cast<VKBrick *>(VKBase::GetObj(tools::kDlgDialog))->GetProps();
  for (VKBrickProps *c = dialog->GetFirstChild(); c; c = c->GetNext())
    EXPECT_FALSE(c->IsDerivedFrom(JQTextModel::Factory()->m_nType)) << "a board made by the driver";

  struct Seen {
    int state;
    float fade;
    bool laidOut;
    uint8_t red, lineRed;
    std::string text;
  };
  std::vector<Seen> seen(41);
  for (int f = 2; f <= 40; f++) {
    RunTo(f, {20, 30});
    Seen &s = seen[(size_t)f];
    s.state = board->state;
    s.fade = board->fade;
    s.laidOut = board->savedvertices != nullptr;
    for (int32_t i = 0; s.laidOut && i < board->m_NumVert; i++)
      s.laidOut = board->m_pVertPos[i].x == board->savedvertices[i].x &&
                  board->m_pVertPos[i].y == board->savedvertices[i].y;
    s.red = board->m_pVertRGB ? board->m_pVertRGB[0].r : 0;
    s.lineRed = VKColorByte(bt->colr);
    s.text = bt->text.GetText() ? bt->text.GetText() : "";
  }
  std::vector<std::string> ev = Events();
  int one = -1, three = -1, back = -1;
  for (const std::string &e : ev) {
    if (e.rfind("dialog: show \"ONE TWO\"", 0) == 0) one = testutil::stamp_of(e);
    if (e.rfind("dialog: show \"THREE\"", 0) == 0) three = testutil::stamp_of(e);
    if (e.rfind("dialog: control back", 0) == 0) back = testutil::stamp_of(e);
  }
  ASSERT_GT(one, 1) << Join(ev);
  ASSERT_EQ(three, 23) << Join(ev);  // prepared in the third frame after the press
  for (int f = one + 1; f < back && f <= 40; f++) {
    SCOPED_TRACE(f);
    const Seen &s = seen[(size_t)f];
    EXPECT_EQ(s.text, f < three ? "ONE TWO" : "THREE");
    if (f == three) continue;  // laid out anew, drawn from the next frame
    EXPECT_GE(s.state, 2);
    EXPECT_FLOAT_EQ(s.fade, 1.0f);
    EXPECT_TRUE(s.laidOut);
    EXPECT_EQ(s.red, s.lineRed);
  }
  EXPECT_EQ(seen[(size_t)three].state, 1);
  ASSERT_EQ(back, 30) << Join(ev);
  EXPECT_NE(seen[(size_t)(one + 1)].lineRed, seen[(size_t)(three + 1)].lineRed);  // the lines' colours
  RunTo(back + 2);
  EXPECT_EQ(board->state, 0);
}

}  // namespace dialog_test
}  // namespace
