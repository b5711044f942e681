// Conversations through the program: the dialogue fixture level of
// tools/lib/dialogfixture.h run headless in virtual time with a pad script,
// read back from the driver's "dialog:" lines and the stand-in player's
// "game:" lines (each with the level frame it happened in).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e/zuvorun.h"
#include "platform/pad/pad.h"
#include "tools/lib/dialogfixture.h"
#include "tools/lib/discwriter.h"
#include "tools/lib/dlgcompiler.h"
#include "tools/lib/padscript.h"

namespace {
namespace dialog_test {

using namespace e2e;

namespace {

constexpr int kBoot = 12;  // the dialogue level starts after this many boot frames

// The pad script frame of a frame of the dialogue level.
int64_t PadFrame(int levelFrame) { return levelFrame + kBoot - 1; }

// A disc of the fixture with a boot level; presses of cross (swim) in the
// given level frames, each released in the next.
ZuvoRun RunDialog(const std::string &name, tools::DialogLevel level, const std::vector<int> &presses, int frames,
            std::vector<std::string> extra = {}) {
  std::string dir = testutil::scratch_dir(name);
  level.boot = kBoot;
  tools::write_dialog_disc(DiscWriter(dir), level);
  tools::PadScriptWriter pad;
  pad.Connect(0);
  for (int f : presses) pad.Buttons(PadFrame(f), plat::PAD_CROSS).Buttons(PadFrame(f + 1), 0);
  std::string path = dir + "/pad.txt";
  EXPECT_TRUE(pad.Save(path));
  extra.insert(extra.begin(), {"--input", path});
  return RunZuvo(dir, extra, frames + kBoot);
}

// The dialogue lines and the player's message lines.
std::vector<std::string> Events(const ZuvoRun &r) {
  std::vector<std::string> out;
  for (const std::string &l : r.lines)
    if (l.rfind("dialog: ", 0) == 0 || l.rfind("game: player message ", 0) == 0) out.push_back(l);
  return out;
}

// Whether the events hold these lines in this order (others in between).
::testing::AssertionResult InOrder(const std::vector<std::string> &events, const std::vector<std::string> &want) {
  size_t at = 0;
  for (const std::string &w : want) {
    while (at < events.size() && events[at] != w) at++;
    if (at == events.size())
      return ::testing::AssertionFailure() << "missing (in order): " << w << "\n" << Lines(events);
    at++;
  }
  return ::testing::AssertionSuccess();
}

// Whether an event of frame `frame` starts with `prefix`.
bool HasIn(const std::vector<std::string> &events, const std::string &prefix, int frame) {
  return FindInFrame(events, prefix, frame) >= 0;
}

}  // namespace

// The whole road of a conversation. The speaker starts actor 0's dialogue
// in frame 5 (D); the driver takes control there and shows line 1 with its
// message, prompt and chatter sample 1 (its '@' tag); presses in D+2 and
// D+4 fall in the debounce, D+6 advances, and line 2 comes in D+9 (the
// debounce counts twice a frame while a line is pending); D+11 and D+13 are
// ignored again, D+15 ends the dialogue and gives control back. The speaker
// activated again meanwhile gets -1; the modifier of the first dialogue has
// moved actor 0 on, so its next activation runs the other dialogue.
TEST(Dialog, AConversationTakesControlShowsItsLinesAndGivesControlBack) {
  tools::DialogLevel level;
  level.speakerFrames = {5, 13, 30};
  const int D = 5;
  ZuvoRun r = RunDialog("conversation", level, {D + 2, D + 4, D + 6, D + 11, D + 13, D + 15}, 40);
  ASSERT_EQ(r.result.status, 0) << r.result.out << r.result.err;
  std::vector<std::string> ev = Events(r);
  // The presses reached the game in the frames meant.
  for (int f : {D + 2, D + 4, D + 6, D + 11, D + 13, D + 15})
    EXPECT_GE(Find(r.lines, "game: buttons 0x020a0001 in frame " + std::to_string(f)), 0) << f;
  EXPECT_TRUE(InOrder(ev, {
                              "dialog: start actor 0: 0 in frame 5",
                              "game: player message 'STOP' (dialog flag 0) in frame 5",
                              "game: player message 'CTL0' (dialog flag 0) in frame 5",
                              "dialog: control taken: ctrl 0, dialog flag 1 in frame 5",
                              "dialog: message 0x57415645 with 2 numbers in frame 5",
                              "game: player message 'WAVE' args 1.5 -2 (dialog flag 1) in frame 5",
                              "dialog: prompt 34 on in frame 5",
                              "dialog: talk sample 1 in frame 5",
                              "dialog: line \"HELLO, DOLPHIN!\" colour 128 255 128 in frame 5",
                              "dialog: show \"HELLO, DOLPHIN!\" in frame 5",
                              "dialog: start actor 0: -1 in frame 13",
                              "dialog: line \"SWIM WELL.\" colour 255 128 255 in frame 14",
                              "dialog: show \"SWIM WELL.\" in frame 14",
                              "game: player message 'CTL1' (dialog flag 1) in frame 20",
                              "game: player message 'AIN1' (dialog flag 1) in frame 20",
                              "dialog: prompt 34 off in frame 20",
                              "dialog: control back: ctrl 1, dialog flag 0, state 0 in frame 20",
                              "dialog: start actor 0: 1 in frame 30",
                              "dialog: line \"AGAIN?\" colour 128 255 128 in frame 32",
                          }));
  // Nothing happens in between: the ignored presses advance nothing (the
  // board's own steps aside).
  std::vector<std::string> driver;
  for (const std::string &e : ev)
    if (e.rfind("dialog: board ", 0) != 0) driver.push_back(e);
  for (int early : {6, 7, 9, 11, 16, 18}) EXPECT_FALSE(HasIn(driver, "dialog: ", early)) << early << "\n" << Lines(ev);
}

// In game language 1 (launcher code 2) the German script plays: its byte
// 0xFC lands on the board font's '^' glyph, 0xDF on '_'.
TEST(Dialog, TheOtherLanguagePlaysItsOwnScript) {
  tools::DialogLevel level;
  ZuvoRun r = RunDialog("german", level, {7, 11}, 20, {"--language", "2"});
  ASSERT_EQ(r.result.status, 0) << r.result.out << r.result.err;
  std::vector<std::string> ev = Events(r);
  EXPECT_TRUE(InOrder(ev, {"dialog: line \"HELLO, DOLPHIN!\" colour 128 255 128 in frame 5",
                           "dialog: line \"GR^_ DICH.\" colour 255 128 255 in frame 14"}));
}

// Timed lines: the parameters' 1 ms a character gives the minimum time of
// 1500 units, 47 frames of 32, and the next line is prepared the frame
// after: lines 48 frames apart, no press needed. A line with the frame tag
// 10-40 shows at dialogue frame 12 and ends at 40.
TEST(Dialog, LinesAdvanceOnTimeAndOnFrameTags) {
  tools::DialogLevel timed;
  timed.msecPerChar = 1;
  ZuvoRun r = RunDialog("timed", timed, {}, 110);
  ASSERT_EQ(r.result.status, 0) << r.result.out << r.result.err;
  std::vector<std::string> ev = Events(r);
  EXPECT_TRUE(InOrder(ev, {"dialog: show \"HELLO, DOLPHIN!\" in frame 5", "dialog: show \"SWIM WELL.\" in frame 53",
                           "dialog: control back: ctrl 1, dialog flag 0, state 0 in frame 100"}));

  tools::DialogLevel framed;
  framed.source = "actors a\ninit a 0\ndialog d\n  line \"Framed\" frames 10-40\n";
  r = RunDialog("framed", framed, {}, 60);
  ASSERT_EQ(r.result.status, 0) << r.result.out << r.result.err;
  ev = Events(r);
  EXPECT_TRUE(InOrder(ev, {"dialog: start actor 0: 0 in frame 5",
                           "dialog: line \"FRAMED\" colour 128 255 128 in frame 5",
                           "dialog: show \"FRAMED\" in frame 17",
                           "dialog: control back: ctrl 1, dialog flag 0, state 0 in frame 45"}));
  EXPECT_FALSE(HasIn(ev, "dialog: show", 5)) << Lines(ev);
  EXPECT_FALSE(HasIn(ev, "dialog: prompt", 5)) << Lines(ev);
}

// A finished dialogue takes its board down, whenever the press that ends
// it comes. Line 1 (frame 5) has stood on the board since frame 37; the
// press of frame 40 brings line 2 (frame 43), for which line 1 fades out
// until frame 66, when line 2 waits to be laid out (frame 67) and fades in
// (from 68). The press that ends the dialogue, in each of those stretches,
// fades the board out or keeps it down: no line comes in after the end.
// (Ended in frame 66 or 67, the board took line 2 in after all and kept it
// on the screen, with no dialogue left to take it down but a press.)
TEST(Dialog, AFinishedDialogueLeavesNoLineOnTheBoard) {
  for (int end : {49, 66, 67, 68}) {
    ZuvoRun r = RunDialog("board_end_" + std::to_string(end), tools::DialogLevel{}, {40, end}, 120);
    ASSERT_EQ(r.result.status, 0) << r.result.out << r.result.err;
    std::vector<std::string> ev = Events(r);
    ASSERT_TRUE(InOrder(ev, {"dialog: show \"SWIM WELL.\" in frame 43", "dialog: board state 6 restart 1 in frame 46"}))
        << end;
    if (end >= 66) {
      EXPECT_TRUE(InOrder(ev, {"dialog: board state 0 restart 1 in frame 66"})) << end;
    }
    int back = Find(ev, "dialog: control back: ctrl 1, dialog flag 0, state 0 in frame " + std::to_string(end));
    ASSERT_NE(back, -1) << end << "\n" << Lines(ev);
    std::string last;
    for (size_t i = (size_t)back; i < ev.size(); i++) {
      if (ev[i].rfind("dialog: board state ", 0) != 0) continue;
      last = ev[i];
      for (const char *shown : {"dialog: board state 2 ", "dialog: board state 3 ", "dialog: board state 4 "})
        EXPECT_NE(ev[i].rfind(shown, 0), 0u) << end << ": a line came in after the end: " << ev[i];
    }
    // Down at the end: already down (frames 66, 67: no step after it), or
    // faded out from the next frame on (a line on the board goes as lines
    // go: it fades, it does not vanish).
    if (end == 66 || end == 67) {
      EXPECT_TRUE(last.empty()) << end << ": " << last;
    } else {
      EXPECT_TRUE(InOrder(ev, {"dialog: board state 5 restart 0 in frame " + std::to_string(end + 1),
                               "dialog: board state 6 restart 0 in frame " + std::to_string(end + 2)}))
          << end;
      EXPECT_EQ(last.rfind("dialog: board state 0 ", 0), 0u) << end << ": " << last;
    }
  }
}

// Damaged scripts end the program with the loader's message; a VKDialog
// without text file leaves the level running and the speaker silent.
TEST(Dialog, DamagedScriptsStopTheProgramAndAMissingOneSilencesTheDialogue) {
  struct Case {
    const char *name, *text;
    std::function<void(ChunkWriter &, int)> body;
  } cases[] = {
      {"version", "Load error: Invalid Script version.", [](ChunkWriter &w, int) { w.i32(1234); }},
      {"count", "Load error: Invalid Script.",
       [](ChunkWriter &w, int) { w.i32(19990125).begin("SCRE").i32(4096).raw("ERCS").end(); }},
      {"offset", "Load error: Invalid Script.",
       [](ChunkWriter &w, int lang) {
         std::vector<uint8_t> image = dlgc::compile(tools::kDialogSource, lang);
         image[8] = 0xFF;  // the dialogue table far past the script
         dlgc::write_resource_body(w, image);
       }},
  };
  for (const Case &c : cases) {
    tools::DialogLevel level;
    level.scriptBody = c.body;
    ZuvoRun r = RunDialog(std::string("damaged_") + c.name, level, {}, 10);
    EXPECT_EQ(r.result.status, 1) << c.name;
    EXPECT_NE(r.result.err.find(c.text), std::string::npos) << c.name << ": " << r.result.err;
  }

  tools::DialogLevel none;
  none.script = false;
  ZuvoRun r = RunDialog("noscript", none, {7}, 20);
  ASSERT_EQ(r.result.status, 0) << r.result.out << r.result.err;
  EXPECT_NE(Find(r.lines, "game: stop dlgtest.VKE at frame 20"), -1) << Lines(r.game);
  EXPECT_TRUE(Select(r.lines, "dialog: ").empty()) << Lines(Select(r.lines, "dialog: "));
  EXPECT_TRUE(Select(r.lines, "game: player message ").empty()) << Lines(Select(r.lines, "game: player message "));
}

}  // namespace dialog_test
}  // namespace
