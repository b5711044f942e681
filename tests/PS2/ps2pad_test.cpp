#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "PS2/ps2pad.h"
#include "VK/vkalloc.h"
#include "platform/ee/clock.h"
#include "platform/ee/launcher.h"
#include "platform/ee/trace.h"
#include "platform/pad/pad.h"
#include "support/debugout.h"
#include "support/testutil.h"
#include "tools/lib/padscript.h"

namespace {
namespace ps2pad_test {

namespace {

// The game's bits for SELECT and START (the abort pair of the game object).
constexpr uint32_t kSelectBit = 0x80;
constexpr uint32_t kStartBit = 0x400000;

// An input system with the controller as its only device, stepped one frame
// (1/60 s of virtual time) at a time as the frame loop does.
struct PadRig : ::testing::Test {
  VKInputSystem sys{2, 8};
  PS2Pad *pad = new PS2Pad;

  void SetUp() override {
    plat::platform_init();  // frame 0 of the run: the pad scripts count from it
    plat::clock_init(plat::ClockMode::Virtual);
    plat::pad_reset();
    VKAllocator__InitAll();
    sys.AddDevice(pad);
    vkGameInputSystem = &sys;
  }
  // A new controller device and library, as at start-up.
  void Replug() {
    sys.Exit();
    plat::clock_init(plat::ClockMode::Virtual);
    plat::pad_reset();
    pad = new PS2Pad;
    sys.AddDevice(pad);
  }
  void TearDown() override { sys.Exit(); }
  void Script(const std::string &text) {
    std::string err;
    auto src = plat::pad_script_parse(text, err);
    ASSERT_TRUE(src) << err;
    plat::pad_set_source(std::move(src));
  }
  void Start() { ASSERT_EQ(sys.Init(), 1); }
  void Frame() {
    plat::advance(plat::kPadTickNanos);
    sys.Update();
    plat::frame_end();
  }
  // Frames until the phase is 99 (at most 60); the distinct phases passed.
  std::vector<int> SetUpTrace() {
    std::vector<int> trace{pad->phase};
    for (int i = 0; i < 60 && pad->phase != PS2PAD_READY; i++) {
      Frame();
      if (pad->phase != trace.back()) trace.push_back(pad->phase);
    }
    return trace;
  }
  VKInput &In() { return *sys.GetInput(0); }
};

TEST_F(PadRig, ControllersReachReadyThroughTheirSetUpPhases) {
  struct Case {
    const char *connect;
    std::vector<int> trace;
    int vibration, pressure;
  } cases[] = {
      {"0 connect analog", {0, 70, 71, 72, 76, 77, 99}, 1, 1},
      {"0 connect dualshock", {0, 40, 42, 0, 70, 71, 72, 76, 77, 99}, 1, 1},
      {"0 connect digital", {0, 40, 99}, 0, 0},
      {"0 connect analog motors=1", {0, 70, 99}, 0, 0},
      {"0 connect analog pressure=0", {0, 70, 71, 72, 99}, 1, 0},
  };
  for (const Case &c : cases) {
    Replug();
    Script(c.connect);
    Start();
    EXPECT_EQ(pad->QueryAttached(), 0);
    EXPECT_EQ(SetUpTrace(), c.trace) << c.connect;
    EXPECT_EQ(pad->QueryAttached(), 1);
    EXPECT_EQ(pad->vibration, c.vibration) << c.connect;
    EXPECT_EQ(pad->IsVibAttached(), c.vibration);
    EXPECT_EQ(pad->pressure, c.pressure) << c.connect;
  }
}

TEST_F(PadRig, FailedCommandsAreRetried) {
  Script("0 connect dualshock");
  Start();
  plat::pad_fail_commands(1);  // the mode change fails once
  std::vector<int> trace = SetUpTrace();
  EXPECT_EQ(std::vector<int>(trace.begin(), trace.begin() + 5), (std::vector<int>{0, 40, 42, 41, 42}));
  EXPECT_EQ(trace.back(), 99);
  Replug();
  Script("0 connect analog");
  Start();
  for (int i = 0; i < 60 && pad->phase != 76; i++) Frame();
  plat::pad_fail_commands(1);  // entering pressure mode fails once
  trace = SetUpTrace();
  EXPECT_EQ(trace, (std::vector<int>{76, 77, 76, 77, 99}));
}

TEST_F(PadRig, ReadsFeedTheChannelsAndFailuresStartSetUpAgain) {
  Script(
      "0 connect analog\n"
      "0 lstick 0 255\n"
      "0 rstick 128 255\n"
      "0 buttons CROSS L1\n"
      "20 badread\n"
      "40 disconnect\n"
      "42 connect analog\n");
  Start();
  VKInput &in = In();
  in.AssignDD(pad, plat::PAD_CROSS | plat::PAD_CIRCLE, 0x1);
  in.AssignDD(pad, plat::PAD_SQUARE, 0x2);
  in.AssignDD(pad, plat::PAD_L1, 0x4);
  in.AssignAA(pad, PS2PAD_ANALOG_CHANNEL + 6, 0, 0);
  in.AssignAA(pad, PS2PAD_ANALOG_CHANNEL + 7, 1, 1);
  in.AssignAA(pad, PS2PAD_ANALOG_CHANNEL + 4, 2, 0);
  in.AssignAA(pad, PS2PAD_ANALOG_CHANNEL + 8 + 6, 3, 0);  // cross pressure
  EXPECT_EQ(pad->GetChannelType(PS2PAD_ANALOG_CHANNEL + 4), 1);
  EXPECT_EQ(pad->GetChannelType(plat::PAD_CROSS), 2);
  SetUpTrace();
  EXPECT_EQ(in.button, 0u);  // nothing read during set-up
  Frame();
  EXPECT_EQ(in.button, 0x5u);
  EXPECT_EQ(pad->prevpaddata, plat::PAD_CROSS | plat::PAD_L1);
  EXPECT_EQ(in.GetAnalog(0), -16384);  // byte 0
  EXPECT_EQ(in.GetAnalog(1), -16384);  // byte 255, reversed
  EXPECT_EQ(in.GetAnalog(2), 64);      // byte 128
  EXPECT_EQ(in.GetAnalog(3), 16384);   // pressure 255
  while (plat::frame_count() < 20) Frame();
  Frame();  // frame 20: a bad status byte
  EXPECT_EQ(pad->phase, 0);
  EXPECT_EQ(in.button, 0u);
  SetUpTrace();
  while (plat::frame_count() < 40) Frame();
  Frame();  // frame 40: pulled out
  EXPECT_EQ(pad->state, scePadStateDiscon);
  EXPECT_EQ(pad->phase, 0);
  EXPECT_EQ(pad->QueryAttached(), 0);
  EXPECT_EQ(SetUpTrace().back(), 99);  // plugged in again at frame 42
  EXPECT_EQ(pad->GetAttached(), 0);
  pad->Exit();
  EXPECT_EQ(pad->GetChannelType(plat::PAD_CROSS), 0);
}

TEST_F(PadRig, AnalogChannelsOutsideTheDataAreRefusedOnce) {
  Script("0 connect analog\n");
  Start();
  In().AssignAA(pad, PS2PAD_ANALOG_CHANNEL + 32, 0, 0);
  In().AssignAA(pad, -2, 1, 0);  // bit 0x10000 set, offset far outside
  In().SetOutputAxis(0, 1);
  In().SetAnalog(0, 123);
  SetUpTrace();
  testutil::debug_capture();
  Frame();
  Frame();
  std::string out = testutil::debug_text();
  EXPECT_EQ(out, "PS2Pad: analog channel 0xfffffffe lies outside the controller data; it gets no value\n");
  EXPECT_EQ(In().GetAnalog(0), 123);
}

TEST_F(PadRig, VibrationFadesOverItsFramesWithSmallMotorPulses) {
  Script("0 connect analog\n");
  Start();
  SetUpTrace();
  plat::trace_capture(true);
  In(/*0*/).SetVibration(5, 0, 200, 1, 10);
  for (int i = 0; i < 12; i++) Frame();
  std::string t = plat::trace_take();
  EXPECT_EQ(t,
            "pad: act 1 200\n"  // frame 10 of 10: k 15, a pulse every frame
            "pad: act 0 180\n"  // frame 9: k 13, a pulse every 3rd frame
            "pad: act 0 160\n"
            "pad: act 0 140\n"
            "pad: act 0 120\n"
            "pad: act 0 100\n"
            "pad: act 0 80\n"
            "pad: act 0 60\n"
            "pad: act 0 40\n"
            "pad: act 0 20\n"  // frame 1: k 0, a pulse every 16th frame
            "pad: act 0 0\n");  // stopped
  EXPECT_EQ(pad->vibrainfo.priority, -1);
  // A longer effect: pulses come often at its start and rarely later.
  In().SetVibration(5, 0, 255, 1, 30);
  for (int i = 0; i < 30; i++) Frame();
  std::vector<int> pulses;
  std::string line;
  std::istringstream acts(plat::trace_take());
  for (int i = 0; std::getline(acts, line); i++)
    if (line.rfind("pad: act 1 ", 0) == 0) pulses.push_back(i);
  EXPECT_EQ(pulses, (std::vector<int>{0, 2, 3}));
  // Without freq the small motor stays off.
  In().SetVibration(5, 0, 100, 0, 2);
  Frame();
  Frame();
  EXPECT_EQ(plat::trace_take(), "pad: act 0 100\npad: act 0 50\npad: act 0 0\n");
}

TEST_F(PadRig, VibrationRequestsFollowTheirPriority) {
  Script("0 connect analog\n");
  Start();
  In().SetVibration(50, 0, 100, 0, 5);  // not set up yet: no motors known
  EXPECT_EQ(pad->vibrainfo.priority, -1);
  SetUpTrace();
  struct Step {
    int priority;
    int power;
    int expect_priority;
    int expect_power;
  } steps[] = {{5, 100, 5, 100}, {5, 150, 5, 100}, {4, 150, 5, 100}, {6, 150, 6, 150}, {100, 30, 100, 30},
               {100, 40, 100, 40}, {99, 50, 100, 40}, {150, 60, 150, 60}};
  for (const Step &s : steps) {
    In().SetVibration(s.priority, 7, s.power, 1, 30);
    EXPECT_EQ(pad->vibrainfo.priority, s.expect_priority) << s.priority;
    EXPECT_EQ(pad->vibrainfo.power, s.expect_power) << s.priority;
  }
  EXPECT_EQ(pad->vibrainfo.flag, 7);
  EXPECT_EQ(pad->vibrainfo.inc, 30);
  EXPECT_EQ(pad->vibrainfo.frame, 30);
  plat::trace_capture(true);
  In().StopVibration();
  EXPECT_EQ(plat::trace_take(), "pad: act 0 0\n");
  EXPECT_EQ(pad->vibrainfo.priority, -1);
  EXPECT_EQ(pad->vibrainfo.frames, 0);
}

TEST_F(PadRig, AOneMotorControllerIgnoresVibration) {
  Script("0 connect analog motors=1\n");
  Start();
  SetUpTrace();
  EXPECT_EQ(pad->vibration, 0);
  plat::trace_capture(true);
  In().SetVibration(100, 0, 200, 1, 10);
  In().StopVibration();
  Frame();
  EXPECT_EQ(pad->vibrainfo.priority, -1);
  EXPECT_EQ(plat::trace_take().find("act"), std::string::npos);
}

TEST_F(PadRig, NoControllerMeansNoDevice) {
  // Headless without a script: nothing plugged in; the port still opens.
  plat_options().headless = true;
  Start();
  EXPECT_EQ(pad->DevicePresent(), 1);
  for (int i = 0; i < 10; i++) Frame();
  EXPECT_EQ(pad->phase, 0);
  EXPECT_EQ(pad->state, scePadStateDiscon);
}

// The run of the program with a scripted controller: the set-up phases, then
// the scripted button words, until SELECT and START are pressed together.
TEST_F(PadRig, ScriptedRunShowsSetUpThenButtonWordsAndSelectStartEndsIt) {
  std::string dir = testutil::scratch_dir("ScriptedPadRun");
  tools::PadScriptWriter w;
  w.Connect(0)
      .Buttons(10, plat::PAD_CROSS)
      .Buttons(11, plat::PAD_CROSS | plat::PAD_R1)
      .Buttons(12, 0)
      .Buttons(13, plat::PAD_SELECT)
      .Buttons(14, 0)
      .Buttons(15, plat::PAD_SELECT | plat::PAD_START)
      .Buttons(16, 0);
  ASSERT_TRUE(w.Save(dir + "/pad.txt"));
  std::string arg_input = dir + "/pad.txt";
  const char *argv[] = {"zuvo", "--headless", "--virtual-clock", "--input", arg_input.c_str()};
  sceeDemoStart(5, (char **)argv, nullptr, nullptr, nullptr, nullptr, nullptr);
  Start();
  VKInput &in = In();
  in.AssignDD(pad, plat::PAD_CROSS, 0x1);
  in.AssignDD(pad, plat::PAD_R1, 0x20);
  in.AssignDD(pad, plat::PAD_SELECT, (int)kSelectBit);
  in.AssignDD(pad, plat::PAD_START, (int)kStartBit);
  std::vector<int> phases{pad->phase};
  std::vector<uint32_t> words;
  bool abort = false;
  while (!abort && plat::frame_count() < 100) {
    plat::advance(plat::kPadTickNanos);
    sys.Update();
    if (pad->phase != phases.back()) phases.push_back(pad->phase);
    if (pad->phase == PS2PAD_READY) words.push_back(in.button);
    // The game object's abort test: both newly pressed in the same frame.
    abort = in.ButtonPressed(kSelectBit) && in.ButtonPressed(kStartBit);
    plat::frame_end();
  }
  EXPECT_TRUE(abort);
  EXPECT_EQ(plat::frame_count(), 16);
  EXPECT_EQ(phases, (std::vector<int>{0, 70, 71, 72, 76, 77, 99}));
  EXPECT_EQ(words, (std::vector<uint32_t>{0, 0, 0, 0x1, 0x21, 0, kSelectBit, 0, kSelectBit | kStartBit}));
}

}  // namespace

}  // namespace ps2pad_test
}  // namespace
