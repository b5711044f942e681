// The controller and the card through the program: a pad script plugs a
// controller in, the driver sets it up over its phases until it reads it,
// the button words the mapping makes of it reach the game object, and
// SELECT with START pressed together ends the run; the card driver, stepped
// by the game every frame, keeps asking for the card's information.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "e2e/zuvorun.h"
#include "platform/pad/pad.h"
#include "tools/lib/padscript.h"

namespace {
namespace input_test {

using namespace e2e;

namespace {

const char kConfig[] =
    "#start\n"
    "boot\n"
    "#loader\n"
    "boot\n"
    "#levels\n"
    "Boot level:boot\n";

const char kBoot[] =
    "level boot\n"
    "general\n"
    "world VKWorld 1\n"
    "  flags 0x12\n"
    "end\n";

// The game's button words of the first input (the standard control scheme).
constexpr uint32_t kCrossWord = 0x020a0001;  // swim, and the menu bits of cross
constexpr uint32_t kSelectWord = 0x80;
constexpr uint32_t kStartWord = 0x400000;
constexpr uint32_t kStickUpWord = 0x100;      // right stick up: roll

// The game's trace of a button word read in a frame, without "buttons ".
std::string Word(uint32_t word, int frame) {
  char s[64];
  std::snprintf(s, sizeof s, "0x%08x in frame %d", (unsigned)word, frame);
  return s;
}

bool StartsWith(const std::string &s, const std::string &prefix) { return s.rfind(prefix, 0) == 0; }

ZuvoRun RunScript(const std::string &disc, const tools::PadScriptWriter &script, int frames = 60) {
  std::string path = disc + "/pad.txt";
  EXPECT_TRUE(script.Save(path));
  return RunZuvo(disc, {"--input", path}, frames, testutil::zuvo_bin());
}

// Number of frames the renderer started (each restarts the packet ring: the
// VIF1 channel started in chain mode) among lines [from, to).
int FramesDrawn(const ZuvoRun &r, int from, int to) {
  int n = 0;
  for (int i = from; i < to && i < (int)r.lines.size(); i++)
    if (r.lines[i] == "dma: ch1 reg 00 = 00000145") n++;
  return n;
}

}  // namespace

// Each kind of controller passes through its set-up phases, one step a
// frame, before it is read: cross, held from the start, reaches the game
// only once the driver is ready. A bad read in frame 30, or the controller
// pulled out then and plugged in again in frame 34, sends the driver back
// to phase 0 and through the set-up again, and the buttons come back after it.
TEST(Input, TheControllerIsSetUpBeforeItsButtonsReachTheGame) {
  std::string disc = MakeDisc("phases", kConfig, kBoot);
  struct Case {
    const char *kind;
    std::vector<std::string> setup;  // phase changes up to ready
    std::vector<std::string> again;  // after the bad read or the re-plug
    bool replug = false;             // pulled out and plugged in instead of a bad read
  } cases[] = {
      {"analog",
       {"0 -> 70", "70 -> 71", "71 -> 72", "72 -> 76", "76 -> 77", "77 -> 99"},
       {"99 -> 0", "0 -> 70", "70 -> 71", "71 -> 72", "72 -> 76", "76 -> 77", "77 -> 99"}},
      // Starts digital: the driver switches it to analog mode and identifies it again.
      {"dualshock",
       {"0 -> 40", "40 -> 42", "42 -> 0", "0 -> 70", "70 -> 71", "71 -> 72", "72 -> 76", "76 -> 77", "77 -> 99"},
       {"99 -> 0", "0 -> 70", "70 -> 71", "71 -> 72", "72 -> 76", "76 -> 77", "77 -> 99"}},
      {"digital", {"0 -> 40", "40 -> 99"}, {"99 -> 0", "0 -> 40", "40 -> 99"}},
      {"analog",
       {"0 -> 70", "70 -> 71", "71 -> 72", "72 -> 76", "76 -> 77", "77 -> 99"},
       {"99 -> 0", "0 -> 70", "70 -> 71", "71 -> 72", "72 -> 76", "76 -> 77", "77 -> 99"},
       true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.kind) + (c.replug ? " re-plugged" : ""));
    tools::PadScriptWriter script;
    script.Connect(0, c.kind).Buttons(0, plat::PAD_CROSS);
    if (c.replug)
      script.Disconnect(30).Connect(34, c.kind);
    else
      script.BadRead(30);
    ZuvoRun r = RunScript(disc, script);
    ASSERT_EQ(r.result.status, 0) << r.result.out << r.result.err;
    std::vector<std::string> phases = Select(r.lines, "ps2pad: phase ");
    std::vector<std::string> expected = c.setup;
    expected.insert(expected.end(), c.again.begin(), c.again.end());
    EXPECT_EQ(phases, expected) << Lines(phases);

    int ready = Find(r.lines, "ps2pad: phase " + c.setup.back());
    int first = Find(r.lines, "game: buttons ");
    ASSERT_GE(ready, 0);
    ASSERT_GT(first, ready) << "buttons before the controller was ready";
    std::vector<std::string> words = Select(r.game, "buttons ");
    ASSERT_EQ(words.size(), 3u) << Lines(words);
    // Cross, then nothing while the driver sets the controller up again
    // after the upset of frame 30 (read in game frame 31), then cross.
    EXPECT_TRUE(StartsWith(words[0], "0x020a0001 in frame ")) << words[0];
    EXPECT_EQ(words[1], Word(0, 31));
    EXPECT_TRUE(StartsWith(words[2], "0x020a0001 in frame ")) << words[2];
    EXPECT_GT(Find(r.lines, "game: buttons 0x020a0001", first + 1), Find(r.lines, "ps2pad: phase " + c.again.back()));
  }
}

// The scripted buttons and sticks arrive as the game's button word, each in
// the game frame that reads the script's frame (one later: frames of the
// script count from 0, the game's executed frames from 1). SELECT held
// while START is pressed does not end the run; both newly pressed in one
// frame do: that frame's word is seen at the start of the next frame, which
// still runs and is drawn, and the level stops after it.
TEST(Input, ScriptedWordsArriveAndSelectWithStartEndsTheRun) {
  std::string disc = MakeDisc("words", kConfig, kBoot);
  tools::PadScriptWriter script;
  script.Buttons(0, plat::PAD_CROSS)
      .RightStick(10, 128, 0)
      .RightStick(12, 128, 128)
      .Buttons(20, plat::PAD_SELECT)
      .Buttons(22, plat::PAD_SELECT | plat::PAD_START)
      .Buttons(24, 0)
      .Buttons(26, plat::PAD_START)
      .Buttons(28, 0)
      .Buttons(30, plat::PAD_SELECT | plat::PAD_START);
  ZuvoRun r = RunScript(disc, script);
  ASSERT_EQ(r.result.status, 0) << r.result.out << r.result.err;
  std::vector<std::string> words = Select(r.game, "buttons ");
  ASSERT_GE(words.size(), 1u);
  std::vector<std::string> expected = {
      words[0],  // cross, from the first frame the controller is read
      Word(kCrossWord | kStickUpWord, 11),
      Word(kCrossWord, 13),
      Word(kSelectWord, 21),
      Word(kSelectWord | kStartWord, 23),
      Word(0, 25),
      Word(kStartWord, 27),
      Word(0, 29),
      Word(kSelectWord | kStartWord, 31),
  };
  EXPECT_EQ(words, expected) << Lines(words);
  EXPECT_TRUE(StartsWith(words[0], "0x020a0001 in frame ")) << words[0];

  // The run ended after game frame 32, not after the 60 asked for.
  EXPECT_EQ(r.game.end()[-2],
            "stop boot.VKE at frame 32: 0 templates, 0 bricks, 0 acts; current 0, progress -1, access "
            "0x0000000000000001, flags 0x0, entries none, switches none")
      << Lines(r.game);
  EXPECT_EQ(r.game.back(), "storage \"GeneralReward\" flags 2 value 0");
  int start = Find(r.lines, "game: start boot.VKE");
  int abort = Find(r.lines, "game: buttons " + Word(kSelectWord | kStartWord, 31));
  int stop = Find(r.lines, "game: stop boot.VKE");
  ASSERT_GE(start, 0);
  ASSERT_GT(abort, start);
  ASSERT_GT(stop, abort);
  // Every frame was drawn, the aborting one included.
  EXPECT_EQ(FramesDrawn(r, start, stop), 32);
  EXPECT_EQ(FramesDrawn(r, abort, stop), 1);
}

// Each frame the game steps the card driver, which keeps requesting the
// card's information and collecting the answer: a new card answers "new
// card" (-1) once and then 0; a removed card answers -10 (no card) each time.
// A card folder holding links to itself is read as it is, without following
// them; without --card and without a usable home folder the program says
// where it would keep the card and runs with the card taken out.
TEST(Input, TheCardIsPolledThroughTheRun) {
  std::string disc = MakeDisc("card", kConfig, kBoot);
  struct Case {
    std::vector<std::string> options;
    const char *first, *then;
    bool links = false;   // the folder holds two links to itself
    bool noHome = false;  // no --card, HOME and XDG_DATA_HOME unset
  } cases[] = {
      {{}, "done 1 -> -1", "done 1 -> 0"},
      {{"--card-state", "removed"}, "done 1 -> -10", "done 1 -> -10"},
      {{}, "done 1 -> -1", "done 1 -> 0", true},
      {{}, "done 1 -> -10", "done 1 -> -10", false, true},
  };
  for (const Case &c : cases) {
    std::string card = testutil::scratch_dir("memorycard");
    std::vector<std::string> options;
    if (!c.noHome) options = {"--card", card};
    if (c.links) {
      ASSERT_EQ(symlink(card.c_str(), (card + "/SELF").c_str()), 0);
      ASSERT_EQ(symlink(".", (card + "/AGAIN").c_str()), 0);
    }
    options.insert(options.end(), c.options.begin(), c.options.end());
    std::string home = getenv("HOME") ? getenv("HOME") : "";
    std::string xdg = getenv("XDG_DATA_HOME") ? getenv("XDG_DATA_HOME") : "";
    if (c.noHome) {
      unsetenv("HOME");
      unsetenv("XDG_DATA_HOME");
    }
    ZuvoRun r = RunZuvo(disc, options, 20, testutil::zuvo_bin());
    if (c.noHome) {
      if (!home.empty()) setenv("HOME", home.c_str(), 1);
      if (!xdg.empty()) setenv("XDG_DATA_HOME", xdg.c_str(), 1);
      EXPECT_NE(r.result.err.find("zuvo: no usable home folder (HOME is not set): the card would be kept in "
                                  "$HOME/.local/share/zuvo/card or $XDG_DATA_HOME/zuvo/card; name a card folder "
                                  "with --card DIR. The card counts as removed.\n"),
                std::string::npos)
          << r.result.err;
    }
    ASSERT_EQ(r.result.status, 0) << r.result.out << r.result.err;
    std::vector<std::string> answers = Select(r.lines, "mc: ");
    ASSERT_GE(answers.size(), 5u) << Lines(answers);
    EXPECT_EQ(answers[0], c.first);
    for (size_t i = 1; i < answers.size(); i++) EXPECT_EQ(answers[i], c.then) << i;
  }
}

}  // namespace input_test
}  // namespace
