// The input playback and recording acts on a running level: what each
// frame's input 0 holds, the switches and game settings around them, and
// the files they read and write.
#include "GAME/player/inputacts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "GAME/gametest.h"
#include "PS2/inputrecording.h"
#include "PS2/startup.h"
#include "VK/vkgame.h"
#include "VK/vkinput.h"
#include "platform/ee/launcher.h"
#include "support/testutil.h"
#include "tools/lib/inpwriter.h"

namespace {
namespace inputacts_test {

namespace {

std::string Int(int32_t v) { return std::string(reinterpret_cast<const char *>(&v), 4); }

// A frame-stamped input file: the axis count, then per record the frame,
// the buttons and the axes, then the end mark.
struct DemoRecord {
  int32_t frame;
  uint32_t button;
  std::vector<int32_t> axes;
};
std::string DemoFile(int32_t naxis, const std::vector<DemoRecord> &records, bool endMark = true) {
  std::string s = Int(naxis);
  for (const DemoRecord &r : records) {
    s += Int(r.frame) + Int((int32_t)r.button);
    for (int32_t a : r.axes) s += Int(a);
  }
  if (endMark) s += Int(-1) + Int(0);
  return s;
}

std::string World(const std::string &act) { return "world VKWorld 1\n  flags 0x12\n" + act + "end\n"; }

// The act under test, inactive until the test starts it.
std::string ActLine(const std::string &cls, const std::string &props) {
  return "  act " + cls + " 2\n" + props + "  end\n";
}

struct FrameInput {
  uint32_t button, old;
  int axis0, axis1, axis2, axis4;
};

class InputActs : public Game {
 protected:
  int savedRec = 0;
  void SetUp() override {
    Game::SetUp();
    savedRec = VKSystem__DemoRecEnabled;
  }
  void TearDown() override {
    VKSystem__DemoRecEnabled = savedRec;
    Game::TearDown();
  }
  VKAct *Act() { return Obj<VKAct>(2); }
  bool Active() { return Act() && Act()->IsOnFlag(VKF_ACTIVE); }
  // Loads the level and starts the act. The frames are then stepped by
  // hand (the input system's update, then the act), so that the level
  // changes the acts ask for at their end stay requests to look at.
  void Start(const std::string &act) {
    Play(World(act));
    vkGame.m_DelayedFlags = 0;
    ASSERT_NE(Act(), nullptr);
    Act()->Activate(1);
  }
  FrameInput Step() {
    vkGame.GetInputSystem()->Update();
    if (Active()) Act()->Execute();
    VKInput *in = In();
    return {in->button, in->buttonold, in->GetAnalog(0), in->GetAnalog(1), in->GetAnalog(2), in->GetAnalog(4)};
  }
  // Holds a button word of input 1 from the next frame on.
  void HoldSecond(uint32_t b) {
    VKInput *second = vkGame.GetInput(1);
    second->SetOutputButton(0xFFFFFFFFu);
    second->SetButton(b);
  }
};

}  // namespace

// A recording made with the writer: each state starts at the frame its
// count gives and its buttons count as pressed only in their first frame;
// axis 16384 comes back as 14336, -16384 as itself; the last record's state
// is never applied (the playback ends when no count follows it). While it
// runs, switch 192, the fixed step and control scheme 1 are set; all come
// back at the end, and the generator restarted from 1.
TEST_F(InputActs, PlayReplaysTheWriterRecording) {
  tools::InpWriter inp;
  inp.Record(2, 0x1, {16384, -16384, 8191, 0}).Record(3, 0x4).Record(0, 0x8);
  File("attract.inp", std::string(inp.Bytes().begin(), inp.Bytes().end()));
  vkGame.m_ZuvoControl = 0;
  __vkrnd = 77;
  Start(ActLine("KXInputPlay", "    prop KXInputPlay.file text \"attract.inp\"\n"));
  ASSERT_TRUE(Active());
  EXPECT_EQ(__vkrnd, 1u);
  EXPECT_TRUE(vkGame.TestSwitch(KX_SWITCH_PLAYING));
  EXPECT_EQ(vkGame.m_ZuvoControl, KX_RECORD_CONTROL);
  EXPECT_TRUE(vkGame.GetFlags() & VKGAME_FIXEDSTEP);
  std::vector<uint32_t> buttons, olds;
  FrameInput at2{};
  for (int f = 0; f < 8 && Active(); f++) {
    FrameInput in = Step();
    buttons.push_back(in.button);
    olds.push_back(in.old);
    if (f == 2) at2 = in;
  }
  EXPECT_EQ(buttons, (std::vector<uint32_t>{0, 0, 1, 1, 1, 1, 4, buttons.back()}));
  EXPECT_EQ(olds, (std::vector<uint32_t>{0, 0, 0, 1, 1, 1, 1, olds.back()}));
  EXPECT_NE(buttons.back(), 8u);
  EXPECT_EQ(at2.axis0, 14336);
  EXPECT_EQ(at2.axis1, -16384);
  EXPECT_EQ(at2.axis2, 6144);
  EXPECT_EQ(at2.axis4, 0);
  EXPECT_FALSE(Active());
  EXPECT_FALSE(vkGame.TestSwitch(KX_SWITCH_ATTRACTMODE));
  EXPECT_EQ(vkGame.m_ZuvoControl, 0);
  EXPECT_FALSE(vkGame.GetFlags() & VKGAME_FIXEDSTEP);
  // The end of a playback asks for the title level.
  EXPECT_TRUE(vkGame.m_DelayedFlags & VKDELAY_LOAD);
  EXPECT_STREQ(vkGame.m_szDelayedName, VJINPUT_TITLE_LEVEL);
}

// Any button of input 1 ends the playback in that frame and sets the
// attract-mode switch; a missing recording ends the act at once.
TEST_F(InputActs, SecondPadEndsPlaybackAndMissingFileEndsAct) {
  tools::InpWriter inp;
  inp.Record(100, 0x1).Record(100, 0x2);
  File("attract.inp", std::string(inp.Bytes().begin(), inp.Bytes().end()));
  Start(ActLine("KXInputPlay", "    prop KXInputPlay.file text \"attract.inp\"\n"));
  for (int f = 0; f < 5; f++) Step();
  ASSERT_TRUE(Active());
  HoldSecond(0x80000000u);
  Step();
  EXPECT_FALSE(Active());
  EXPECT_TRUE(vkGame.TestSwitch(KX_SWITCH_ATTRACTMODE));
  EXPECT_FALSE(vkGame.m_DelayedFlags & VKDELAY_LOAD);  // cut short: no title level

  vkGame.SetSwitch(KX_SWITCH_PLAYING, 0);
  HoldSecond(0);
  vkGame.Stop();
  Start(ActLine("KXInputPlay", "    prop KXInputPlay.file text \"missing.inp\"\n"));
  EXPECT_FALSE(Active());
  EXPECT_TRUE(vkGame.TestSwitch(KX_SWITCH_PLAYING));  // recording disabled: the switch stays
}

TEST(InputPlayLength, CountsWholeRecordsOnly) {
  const uint8_t data[] = {3, 0, 0, 0, 0, 0, 0, 0, 255, 0, 0, 0, 0, 0, 0, 0, 9, 0, 0};
  EXPECT_EQ(KXInputPlay__CalcLength(data, 16), 4 + 256);
  EXPECT_EQ(KXInputPlay__CalcLength(data, sizeof data), 4 + 256);
  EXPECT_EQ(KXInputPlay__CalcLength(data, 7), 0);
}

// The frame-stamped file drives the channel from the frame each record
// names; the previous-button word is the previous record's buttons for the
// whole span; the last record has its frame before the end mark ends it.
TEST_F(InputActs, StoreInputPlaysFrameStampedFile) {
  std::vector<int32_t> a(8, 0), b(8, 0);
  a[0] = 16384;
  a[7] = -5;
  b[1] = 100;
  File("Demo.inp", DemoFile(8, {{0, 0x1, a}, {3, 0x2, b}, {5, 0x10, a}}));
  __vkrnd = 5;
  Start(ActLine("StoreInput", ""));
  ASSERT_TRUE(Active());
  EXPECT_EQ(__vkrnd, 1u);
  std::vector<std::string> seen;
  for (int f = 0; f < 8 && Active(); f++) {
    FrameInput in = Step();
    seen.push_back(std::to_string(in.button) + "/" + std::to_string(in.old) + " " + std::to_string(in.axis0) + "," +
                   std::to_string(in.axis1) + "," + std::to_string(In()->GetAnalog(7)));
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"1/0 16384,0,-5", "1/0 16384,0,-5", "1/0 16384,0,-5", "2/1 0,100,0",
                                            "2/1 0,100,0", "16/2 16384,0,-5"}));
  EXPECT_FALSE(Active());
}

// Files the act refuses leave it inactive and input 0 as the input system
// made it: another axis count (4 for a channel of 8), a record cut short,
// a file that is not there.
TEST_F(InputActs, StoreInputRejectsBadFiles) {
  struct Case {
    const char *name;
    std::string bytes;
    bool startsActive;  // the first record was whole
  };
  std::vector<int32_t> four(4, 9000), eight(8, 9000);
  const Case cases[] = {
      {"four axes", DemoFile(4, {{0, 0x1, four}}), false},
      {"short first record", DemoFile(8, {{0, 0x1, eight}}, false).substr(0, 20), false},
      {"short second record", DemoFile(8, {{0, 0x1, eight}, {2, 0x2, eight}}, false).substr(0, 4 + 40 + 20), true},
      {"no file", "", false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    files.clear();
    if (!c.bytes.empty()) File("Demo.inp", c.bytes);
    Start(ActLine("StoreInput", ""));
    EXPECT_EQ(Active(), c.startsActive);
    FrameInput in = Step();
    EXPECT_FALSE(Active());
    EXPECT_EQ(in.button, 0u);
    EXPECT_EQ(in.axis0, 0);
    vkGame.Stop();
  }
}

// The recorder, when recording is allowed: the game sees the recorded form
// of the axes, a state held after a change is one record whose successor
// carries the frames it was held, and input 1's stop button writes the
// recording to the host under the act's name.
TEST_F(InputActs, RecorderWritesRunLengthRecords) {
  std::string host = testutil::scratch_dir("inphost");
  plat_options().host = host;
  VKSystem__DemoRecEnabled = 0;
  Start(ActLine("KXInputRec", "    prop KXInputRec.file text \"rec.inp\"\n"));
  EXPECT_FALSE(Active());  // recording not allowed
  vkGame.Stop();

  VKSystem__DemoRecEnabled = 1;
  vkGame.m_ZuvoControl = 0;
  Start(ActLine("KXInputRec", "    prop KXInputRec.file text \"rec.inp\"\n"));
  ASSERT_TRUE(Active());
  EXPECT_EQ(vkGame.m_ZuvoControl, KX_RECORD_CONTROL);
  VKInput *in = In();
  in->SetOutputAxis(0, 1);
  in->SetOutputButton(0xFFFFFFFFu);
  for (int f = 0; f < 3; f++) Step();  // 3 idle frames
  in->SetAnalog(0, 16384);
  in->SetButton(0x20);
  FrameInput seen = Step();  // change: record (3, axis 7, 0x20)
  EXPECT_EQ(seen.axis0, 14336);
  in->SetAnalog(0, 16383);
  for (int f = 0; f < 10; f++) Step();  // same nibble: held 10 frames
  in->SetAnalog(0, 0);
  in->SetButton(0);
  Step();  // change: record (10, 0, 0)
  HoldSecond(0x80000000u);
  Step();
  EXPECT_FALSE(Active());
  EXPECT_EQ(vkGame.m_ZuvoControl, 0);
  EXPECT_TRUE(vkGame.m_DelayedFlags & VKDELAY_LOAD);  // the level again
  std::vector<unsigned char> expected = {3, 0x70, 0, 0, 0x20, 0, 0, 0, 10, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(testutil::read_file(host + "/demo/p4/rec.inp"), expected);
}

// A state held unchanged gets a new record when the count would pass 255.
TEST_F(InputActs, RecorderSplitsLongHolds) {
  std::string host = testutil::scratch_dir("inphost2");
  plat_options().host = host;
  VKSystem__DemoRecEnabled = 1;
  Start(ActLine("KXInputRec", "    prop KXInputRec.file text \"long.inp\"\n"));
  for (int f = 0; f < 300; f++) Step();
  HoldSecond(0x80000000u);
  Step();
  std::vector<unsigned char> expected = {255, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(testutil::read_file(host + "/demo/p4/long.inp"), expected);
}

}  // namespace inputacts_test
}  // namespace
