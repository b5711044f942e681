#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/ee/clock.h"
#include "platform/ee/launcher.h"
#include "platform/ee/trace.h"
#include "platform/pad/pad.h"
#include "platform/pad/padkeys.h"
#include "support/testutil.h"

namespace {
namespace pad_test {

namespace {

// A source whose state the test sets directly.
struct FakeSource : plat::PadSource {
  plat::PadInput state;
  std::vector<std::pair<int, int>> *rumble = nullptr;
  plat::PadInput Poll(int64_t) override { return state; }
  void Rumble(int small, int large) override {
    if (rumble) rumble->push_back({small, large});
  }
};

struct PadLib : ::testing::Test {
  alignas(64) unsigned char dma[256] = {};
  FakeSource *src = nullptr;

  void SetUp() override {
    plat::clock_init(plat::ClockMode::Virtual);
    plat::pad_reset();
    auto s = std::make_unique<FakeSource>();
    s->state.connected = true;
    src = s.get();
    plat::pad_set_source(std::move(s));
    ASSERT_EQ(scePadInit(0), 1);
  }
  void Tick(int n = 1) { plat::advance(plat::kPadTickNanos * (uint64_t)n); }
  int State() { return scePadGetState(0, 0); }
};

TEST_F(PadLib, ControllerIsFoundOverTheTicksAfterPlugIn) {
  ASSERT_EQ(scePadPortOpen(0, 0, dma), 1);
  EXPECT_EQ(State(), scePadStateFindPad);
  EXPECT_EQ(scePadInfoMode(0, 0, InfoModeCurID, 0), 0);  // not identified yet
  Tick();
  EXPECT_EQ(State(), scePadStateFindCTP1);
  EXPECT_EQ(scePadInfoMode(0, 0, InfoModeCurID, 0), 7);
  Tick();
  EXPECT_EQ(State(), scePadStateStable);
  // Unplugged: disconnected at once; plugged again: found anew.
  src->state.connected = false;
  EXPECT_EQ(State(), scePadStateDiscon);
  unsigned char d[kPadDataSize];
  EXPECT_EQ(scePadRead(0, 0, d), 0);
  src->state.connected = true;
  EXPECT_EQ(State(), scePadStateFindPad);
  // Other ports open but never hold a controller; bad arguments fail.
  EXPECT_EQ(scePadPortOpen(1, 0, dma), 1);
  EXPECT_EQ(scePadGetState(1, 0), scePadStateDiscon);
  EXPECT_EQ(scePadPortOpen(2, 0, dma), 0);
  EXPECT_EQ(scePadPortOpen(0, 0, nullptr), 0);
}

TEST_F(PadLib, NothingIsReportedBeforeThePortIsOpen) {
  EXPECT_EQ(State(), scePadStateDiscon);
  EXPECT_EQ(scePadInfoMode(0, 0, InfoModeCurID, 0), 0);
  EXPECT_EQ(scePadSetMainMode(0, 0, 1, 3), 0);
}

TEST_F(PadLib, ModeChangeFinishesLaterAndTheIdFollows) {
  src->state.model = plat::pad_model_dualshock();
  scePadPortOpen(0, 0, dma);
  Tick(2);
  EXPECT_EQ(scePadInfoMode(0, 0, InfoModeCurID, 0), 4);
  EXPECT_EQ(scePadInfoMode(0, 0, InfoModeIdTable, -1), 2);
  EXPECT_EQ(scePadInfoMode(0, 0, InfoModeIdTable, 1), 7);
  EXPECT_EQ(scePadSetMainMode(0, 0, 5, 3), 0);  // no such mode
  ASSERT_EQ(scePadSetMainMode(0, 0, 1, 3), 1);
  EXPECT_EQ(scePadSetMainMode(0, 0, 1, 3), 0);  // one command at a time
  int busy_ticks = 0;
  while (scePadGetReqState(0, 0) == scePadReqStateBusy) {
    EXPECT_EQ(State(), scePadStateExecCmd);
    Tick();
    busy_ticks++;
  }
  EXPECT_EQ(busy_ticks, 3);
  EXPECT_EQ(scePadGetReqState(0, 0), scePadReqStateComplete);
  EXPECT_EQ(State(), scePadStateStable);
  EXPECT_EQ(scePadInfoMode(0, 0, InfoModeCurID, 0), 7);
}

TEST_F(PadLib, FailedCommandsReportFailureAndChangeNothing) {
  scePadPortOpen(0, 0, dma);
  Tick(2);
  plat::pad_fail_commands(1);
  ASSERT_EQ(scePadEnterPressMode(0, 0), 1);
  Tick(2);
  EXPECT_EQ(scePadGetReqState(0, 0), scePadReqStateFaild);
  unsigned char d[kPadDataSize];
  ASSERT_EQ(scePadRead(0, 0, d), kPadDataSize);
  EXPECT_EQ(d[1], 0x73);  // still plain analog
  ASSERT_EQ(scePadEnterPressMode(0, 0), 1);
  Tick(2);
  EXPECT_EQ(scePadGetReqState(0, 0), scePadReqStateComplete);
  ASSERT_EQ(scePadRead(0, 0, d), kPadDataSize);
  EXPECT_EQ(d[1], 0x79);
}

TEST_F(PadLib, ReadGivesActiveLowButtonsSticksAndPressures) {
  struct Case {
    plat::PadModel model;
    bool press_mode;
    unsigned char mode_byte;
  };
  for (const Case &c : {Case{plat::pad_model_digital(), false, 0x41}, Case{plat::pad_model_analog(), false, 0x73},
                        Case{plat::pad_model_analog(), true, 0x79}}) {
    SetUp();
    src->state.model = c.model;
    src->state.buttons = plat::PAD_START | plat::PAD_CROSS | plat::PAD_L2;
    src->state.sticks[0] = 0, src->state.sticks[1] = 255, src->state.sticks[2] = 10, src->state.sticks[3] = 200;
    scePadPortOpen(0, 0, dma);
    Tick(2);
    if (c.press_mode) {
      ASSERT_EQ(scePadEnterPressMode(0, 0), 1);
      Tick(2);
    }
    unsigned char d[kPadDataSize];
    ASSERT_EQ(scePadRead(0, 0, d), kPadDataSize);
    EXPECT_EQ(d[0], 0);
    EXPECT_EQ(d[1], c.mode_byte);
    EXPECT_EQ(d[2], 0xF7);  // START (0x0800) pressed: bit 3 of the high byte is 0
    EXPECT_EQ(d[3], 0xBE);  // CROSS 0x40 and L2 0x01
    bool analog = c.model.id == 7;
    EXPECT_EQ(d[4], analog ? 0 : 128);
    EXPECT_EQ(d[5], analog ? 255 : 128);
    EXPECT_EQ(d[6], analog ? 10 : 128);
    EXPECT_EQ(d[7], analog ? 200 : 128);
    // Pressures: right, left, up, down, triangle, circle, cross, square, L1, R1, L2, R2.
    EXPECT_EQ(d[8 + 6], c.press_mode ? 255 : 0);   // cross
    EXPECT_EQ(d[8 + 10], c.press_mode ? 255 : 0);  // L2
    EXPECT_EQ(d[8 + 5], 0);                        // circle
  }
  src->state.bad_read = true;
  unsigned char d[kPadDataSize];
  ASSERT_EQ(scePadRead(0, 0, d), kPadDataSize);
  EXPECT_NE(d[0], 0);
}

TEST_F(PadLib, ActuatorsFollowTheAlignment) {
  std::vector<std::pair<int, int>> rumble;
  src->rumble = &rumble;
  scePadPortOpen(0, 0, dma);
  Tick(2);
  EXPECT_EQ(scePadInfoAct(0, 0, -1, 0), 2);
  const unsigned char align[6] = {0, 1, 0xFF, 0xFF, 0xFF, 0xFF};
  ASSERT_EQ(scePadSetActAlign(0, 0, align), 1);
  Tick(2);
  plat::trace_capture(true);
  plat::trace_take();  // what earlier tests of this process left captured
  const unsigned char a[6] = {1, 200, 0, 0, 0, 0};
  EXPECT_EQ(scePadSetActDirect(0, 0, a), 1);
  const unsigned char b[6] = {0, 0, 0, 0, 0, 0};
  EXPECT_EQ(scePadSetActDirect(0, 0, b), 1);
  EXPECT_EQ(plat::trace_take(), "pad: act 1 200\npad: act 0 0\n");
  EXPECT_EQ(rumble, (std::vector<std::pair<int, int>>{{1, 200}, {0, 0}}));
  // A controller without motors refuses the alignment.
  src->state.model = plat::pad_model_digital();
  State();
  Tick(2);
  EXPECT_EQ(scePadInfoAct(0, 0, -1, 0), 0);
  EXPECT_EQ(scePadSetActAlign(0, 0, align), 0);
}

TEST(PadScript, EventsApplyFromTheirFrameAndHold) {
  std::string err;
  auto src = plat::pad_script_parse(
      "# test\n"
      "0 buttons CROSS\n"
      "2 buttons start select   # names in any case\n"
      "2 lstick 255 0\n"
      "3 rstick 1 2\n"
      "4 badread\n"
      "5 disconnect\n"
      "7 connect digital\n"
      "8 connect dualshock motors=1 pressure=0\n"
      "9 buttons 0x0900 L1\n"
      "10 buttons none\n",
      err);
  ASSERT_TRUE(src) << err;
  auto p0 = src->Poll(0);
  EXPECT_TRUE(p0.connected);
  EXPECT_EQ(p0.model.id, 7);
  EXPECT_EQ(p0.buttons, plat::PAD_CROSS);
  EXPECT_EQ(src->Poll(1).buttons, plat::PAD_CROSS);
  auto p2 = src->Poll(2);
  EXPECT_EQ(p2.buttons, plat::PAD_START | plat::PAD_SELECT);
  EXPECT_EQ(p2.sticks[2], 255);
  EXPECT_EQ(p2.sticks[3], 0);
  EXPECT_EQ(p2.sticks[0], 128);
  auto p3 = src->Poll(3);
  EXPECT_EQ(p3.sticks[0], 1);
  EXPECT_EQ(p3.sticks[1], 2);
  EXPECT_FALSE(p3.bad_read);
  EXPECT_TRUE(src->Poll(4).bad_read);
  EXPECT_FALSE(src->Poll(5).connected);
  EXPECT_FALSE(src->Poll(6).connected);
  auto p7 = src->Poll(7);
  EXPECT_TRUE(p7.connected);
  EXPECT_EQ(p7.model.id, 4);
  EXPECT_EQ(p7.model.modes, 0);
  auto p8 = src->Poll(8);
  EXPECT_EQ(p8.model.modes, 2);
  EXPECT_EQ(p8.model.motors, 1);
  EXPECT_FALSE(p8.model.pressure);
  EXPECT_EQ(src->Poll(9).buttons, plat::PAD_START | plat::PAD_SELECT | plat::PAD_L1);
  EXPECT_EQ(src->Poll(100).buttons, 0);
}

// Frame numbers, stick bytes and the connect words' numbers are decimal
// whatever zeros lead them (010 is ten, 08 and 09 are numbers); a button
// word is decimal too, or hex after 0x. The largest frame is taken.
TEST(PadScript, NumbersAreDecimalWithLeadingZeros) {
  std::string err;
  auto src = plat::pad_script_parse(
      "010 lstick 010 09\n"
      "011 rstick 0255 000\n"
      "012 buttons 010\n"
      "013 buttons 0x0010\n"
      "014 buttons 0X8000 00008\n"
      "015 connect dualshock motors=01 pressure=00\n"
      "9223372036854775807 buttons none\n",
      err);
  ASSERT_TRUE(src) << err;
  auto p9 = src->Poll(9);
  EXPECT_EQ(p9.sticks[2], 128);
  auto p10 = src->Poll(10);
  EXPECT_EQ(p10.sticks[2], 10);
  EXPECT_EQ(p10.sticks[3], 9);
  auto p11 = src->Poll(11);
  EXPECT_EQ(p11.sticks[0], 255);
  EXPECT_EQ(p11.sticks[1], 0);
  EXPECT_EQ(src->Poll(12).buttons, 10);
  EXPECT_EQ(src->Poll(13).buttons, 0x10);
  EXPECT_EQ(src->Poll(14).buttons, 0x8008);
  auto p15 = src->Poll(15);
  EXPECT_EQ(p15.model.motors, 1);
  EXPECT_FALSE(p15.model.pressure);
  EXPECT_EQ(src->Poll(INT64_MAX - 1).buttons, 0x8008);
  EXPECT_EQ(src->Poll(INT64_MAX).buttons, 0);
}

TEST(PadScript, MalformedLinesAreReportedWithTheirNumber) {
  struct Case {
    std::string text;
    const char *error;
  } cases[] = {
      {"0 buttons CROSS\nx buttons\n", "line 2: a line is a frame number and a command"},
      {"5 buttons CROSS\n4 buttons none\n", "line 2: frame 4 comes before the previous line's frame"},
      {"0 buttons JUMP\n", "line 1: unknown button 'JUMP'"},
      {"0 buttons\n", "line 1: buttons needs button names, a number or 'none'"},
      {"0 lstick 256 0\n", "line 1: lstick needs X and Y from 0 to 255"},
      {"0 connect wheel\n", "line 1: unknown connect word 'wheel'"},
      {"0 disconnect now\n", "line 1: DISCONNECT takes no arguments"},
      {"0 explode\n", "line 1: unknown command 'explode'"},
      {"-1 buttons none\n", "line 1: a line is a frame number and a command"},
      // Control characters and zero bytes are shown escaped, and a zero
      // byte ends neither a word nor the message.
      {std::string("0 buttons none\n0 butt\0ons CROSS\n", 33), "line 2: unknown command 'butt\\x00ons'"},
      {"0 buttons \x1b[2J\n", "line 1: unknown button '\\x1B[2J'"},
      {std::string("7\0 buttons none\n", 16), "line 1: a line is a frame number and a command"},
      {std::string("0 lstick 1\0 2\n", 15), "line 1: lstick needs X and Y from 0 to 255"},
      // Numbers that do not fit are refused, not clamped or wrapped; frames
      // are decimal without a sign.
      {"0 buttons none\n1 buttons none\n99999999999999999999 buttons none\n",
       "line 3: frame 99999999999999999999 is beyond the last frame 9223372036854775807"},
      {"9223372036854775808 buttons none\n", "line 1: frame 9223372036854775808 is beyond the last frame 9223372036854775807"},
      {"0x10 buttons none\n", "line 1: a line is a frame number and a command"},
      {"+5 buttons none\n", "line 1: a line is a frame number and a command"},
      {"0 buttons none\n2 rstick 0256 0\n", "line 2: rstick needs X and Y from 0 to 255"},
      {"0 lstick 1 18446744073709551617\n", "line 1: lstick needs X and Y from 0 to 255"},
      {"0 lstick -0 0\n", "line 1: lstick needs X and Y from 0 to 255"},
      {"0 lstick 0x10 0\n", "line 1: lstick needs X and Y from 0 to 255"},
      {"0 buttons 0x10000\n", "line 1: button word '0x10000' is above 0xFFFF"},
      {"0 buttons 65536\n", "line 1: button word '65536' is above 0xFFFF"},
      {"0 buttons 0x\n", "line 1: unknown button '0x'"},
      {"0 buttons 0x1G\n", "line 1: unknown button '0x1G'"},
      {"0 connect analog motors=3\n", "line 1: unknown connect word 'motors=3'"},
  };
  for (const Case &c : cases) {
    std::string err;
    EXPECT_FALSE(plat::pad_script_parse(c.text, err)) << c.text;
    EXPECT_EQ(err, c.error) << c.text;
  }
}

TEST(PadScript, AMissingOrBadScriptEndsTheProgram) {
  EXPECT_EXIT(plat::pad_script_source("/nonexistent/pad.txt"), ::testing::ExitedWithCode(3),
              "cannot read the pad script '/nonexistent/pad.txt': No such file or directory");
  // Only a regular file of at most 16 MiB is read: a folder, a device that
  // never ends, a fifo with no writer and a larger file are refused at once.
  std::string dir = testutil::scratch_dir("PadScriptFiles");
  ASSERT_EQ(mkfifo((dir + "/fifo").c_str(), 0600), 0);
  std::string big = dir + "/big.txt";
  testutil::write_text(big, "0 buttons none\n");
  ASSERT_EQ(truncate(big.c_str(), (off_t)plat::kPadScriptLimit + 1), 0);
  struct Case {
    std::string path;
    const char *reason;
  } cases[] = {
      {dir, "a folder, not a file"},
      {"/dev/zero", "not a regular file"},
      {dir + "/fifo", "not a regular file"},
      {big, "larger than 16,777,216 bytes"},
  };
  for (const Case &c : cases)
    EXPECT_EXIT(plat::pad_script_source(c.path), ::testing::ExitedWithCode(3),
                ::testing::HasSubstr("cannot read the pad script '" + c.path + "': " + c.reason));
  // A file of exactly the limit is read (and here found malformed); the
  // file's name is shown with its control characters escaped.
  ASSERT_EQ(truncate(big.c_str(), (off_t)plat::kPadScriptLimit), 0);
  EXPECT_EXIT(plat::pad_script_source(big), ::testing::ExitedWithCode(3),
              ::testing::HasSubstr("pad script '" + big + "', line 2: a line is a frame number and a command"));
  std::string odd = dir + "/odd\x1b.txt";
  testutil::write_text(odd, "0 jump\n");
  EXPECT_EXIT(plat::pad_script_source(odd), ::testing::ExitedWithCode(3),
              ::testing::HasSubstr("pad script '" + dir + "/odd\\x1B.txt', line 1: unknown command 'jump'"));
}

// The left stick's keys, frame by frame: a tap leans the stick 48 from the
// centre; held, the lean grows by one a frame to 56 on frame 9, stays there
// to frame 62 and grows by two a frame to the end on frame 98. Let go, or
// with both directions held, the stick is centred; a turn to the other side
// starts that side from the beginning. Asked again within a frame (as the
// library asks its source several times a frame) the stick stays as the
// frame's first call left it, whatever the keys say meanwhile.
TEST(PadKeys, TheLeftStickKeysRampOncePerFrame) {
  const struct {
    int n;     // frames held
    int lean;  // from the centre
  } ramp[] = {{0, 0}, {1, 48}, {2, 49}, {8, 55}, {9, 56}, {10, 56}, {62, 56}, {63, 58},
              {64, 60}, {80, 92}, {97, 126}, {98, 128}, {99, 128}, {500, 128}};
  for (const auto &r : ramp) EXPECT_EQ(plat::PadKeyStick::Ramp(r.n), r.lean) << "frame " << r.n;

  plat::PadKeyStick k;
  int64_t frame = 10;
  const auto held = [&](int push, int frames) {
    std::vector<int> out;
    for (int i = 0; i < frames; i++, frame++) {
      out.push_back(k.Poll(frame, push));
      EXPECT_EQ(k.Poll(frame, push), out.back()) << "asked again in frame " << frame;
      EXPECT_EQ(k.Poll(frame, -push), out.back()) << "the keys changed within frame " << frame;
    }
    return out;
  };
  using V = std::vector<int>;
  EXPECT_EQ(held(0, 2), V({128, 128}));
  V down = held(1, 100);  // S held
  EXPECT_EQ(V(down.begin(), down.begin() + 10), V({176, 177, 178, 179, 180, 181, 182, 183, 184, 184}));
  EXPECT_EQ(down[61], 184);
  EXPECT_EQ(down[62], 186);
  EXPECT_EQ(down[96], 254);
  EXPECT_EQ(down[97], 255);  // the high end stops at 255
  EXPECT_EQ(down[99], 255);
  EXPECT_EQ(held(0, 1), V({128}));  // let go
  EXPECT_EQ(held(1, 2), V({176, 177}));  // a tap starts again
  V up = held(-1, 98);  // turned over: W held
  EXPECT_EQ(V(up.begin(), up.begin() + 3), V({80, 79, 78}));
  EXPECT_EQ(up[62], 70);
  EXPECT_EQ(up[97], 0);
  EXPECT_EQ(held(1, 1), V({176}));  // straight over to S: that side from the beginning
  EXPECT_EQ(held(0, 1), V({128}));  // both held push 0: the centre
  // Frames the program passed without asking count as held.
  EXPECT_EQ(k.Poll(frame, 1), 176);
  EXPECT_EQ(k.Poll(frame + 62, 1), 186);
}

// The right stick's keys lean it all the way at once (its directions are
// buttons beyond half way in the usual control schemes); let go it is
// centred.
TEST(PadKeys, TheRightStickKeysLeanAllTheWayAtOnce) {
  plat::PadKeyStick k(false);
  const struct {
    int push, stick;
  } steps[] = {{0, 128}, {1, 255}, {1, 255}, {0, 128}, {-1, 0}, {-1, 0}, {1, 255}, {0, 128}};
  int64_t frame = 0;
  for (const auto &s : steps) {
    EXPECT_EQ((int)k.Poll(frame, s.push), s.stick) << "frame " << frame;
    frame++;
  }
}

// The help lists the map and the quit key, which is no key of the map.
TEST(PadKeys, HelpListsTheKeyboardMap) {
  std::string help = plat::pad_keyboard_help();
  for (const char *s : {"Up", "direction up", "Return", "start", "Backspace", "select", "cross", "left stick up",
                        "Escape     quit"})
    EXPECT_NE(help.find(s), std::string::npos) << s;
  for (int i = 0; i < plat::kPadKeyCount; i++) EXPECT_STRNE(plat::kPadKeys[i].key, "Escape");
  EXPECT_NE(plat::usage().find("Keyboard"), std::string::npos);
}

}  // namespace

}  // namespace pad_test
}  // namespace
