// Input recordings: the 8-byte record format, the recorder's records and
// repeat counts, reading recordings through the game's file system, the
// levels requested during and at the end of a playback, writing recordings
// to the development host, and playing a recording back into input 0.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "PS2/inputrecording.h"
#include "PS2/ps2file.h"
#include "PS2/ps2timer.h"
#include "PS2/seams.h"
#include "PS2/startup.h"
#include "VK/vkfile.h"
#include "VK/vkfsys.h"
#include "VK/vkgame.h"
#include "VK/vkinput.h"
#include "platform/ee/launcher.h"
#include "support/debugout.h"
#include "support/testutil.h"
#include "tools/lib/discwriter.h"
#include "tools/lib/inpwriter.h"

namespace {
namespace recording_test {

namespace {

using Bytes = std::vector<uint8_t>;
using Request = std::pair<int, std::string>;

// A game object that keeps every delayed action asked of it.
class RequestGame : public VKGame {
 public:
  // Each request is kept as a pair of action bits and a copy of the name, in call order, so tests
  // compare the whole list at once.
  std::vector<Request> requests;
  // A null name is stored as "(null)", since a std::string cannot be built from a null pointer.
  // The call still goes on to the base class, because a later test also reads the m_szDelayedName
  // it sets.
  void SetDelayedAction(int32_t bits, const char *name) override {
    requests.emplace_back(bits, name ? name : "(null)");
    VKGame::SetDelayedAction(bits, name);
  }
};

// The game layer's switches and screen fade as the recording functions see them.
int g_switch192 = 0, g_switch263 = 0, g_fade = 0;
// The lambdas read the globals at each call, so a test can change a switch or the fade after SetUp
// has installed the seam. Switches other than 192 and 263 read as 0.
const VKDemoSeam kTestDemoSeam = {
    [](int n) { return n == 192 ? g_switch192 : n == 263 ? g_switch263 : 0; },
    [] { return g_fade; },
};

VKFileSystem *Ps2Files() { return &ps2FileSys; }

// Input 0 between frames: the input system's update, then what the devices
// would have pushed.
struct Input {
  VKInput in{8};
  Input() { in.Init(); }
  ~Input() { in.Exit(); }
  // Update has to run before the new values go in: the tests expect an axis that is not passed
  // here to be back at 0, as in the last frame of the change test. Axes are given by position, so
  // {100, -1} sets axes 0 and 1.
  void Frame(uint32_t buttons, std::vector<int> axes = {}) {
    in.Update();
    in.SetButton(buttons);
    for (size_t i = 0; i < axes.size(); i++) in.SetAnalog((int)i, axes[i]);
  }
};

// Gives each test its own disc folder, host folder and game object. Playbacks are read from
// `disc`, recordings are written below `host`, and what the recording functions ask of the game
// ends up in game->requests.
struct Recording : ::testing::Test {
  std::unique_ptr<DiscWriter> disc;
  std::unique_ptr<RequestGame> game;
  std::string host;

  // The folders and the clock choice go into the options before platform_init and the timer start,
  // so both run with this test's settings in place.
  void SetUp() override {
    disc = std::make_unique<DiscWriter>(testutil::scratch_dir("disc"));
    host = testutil::scratch_dir("host");
    plat_options().disc = disc->root();
    plat_options().host = host;
    plat_options().virtual_clock = true;
    plat::platform_init();
    VKTimer::Init();
    g_switch192 = g_switch263 = g_fade = 0;
    vkDemoSeam = kTestDemoSeam;
    game = std::make_unique<RequestGame>();
    game->m_pFileSys = Ps2Files();
    game->SetName("reef01");
  }
  // The seams and VKSystem__DemoRecEnabled are globals that outlive the fixture. SetUp does not
  // reset the display seam or the enable flag, so without this a test that sets them would change
  // the folder or the level expected by the next one.
  void TearDown() override {
    game.reset();
    vkDemoSeam = vkNoDemoSeam;
    vkDisplaySeam = vkNoDisplaySeam;
    VKSystem__DemoRecEnabled = 0;
  }
};

// Builds the expected bytes of one record: repeat count, axes 0 and 1, axes 2 and 3, a zero byte,
// then the buttons with the lowest byte first. In each axis byte the lower-numbered axis is the
// high nibble, so axis 0 at step 7 and axis 1 at step -8 give 0x78.
Bytes Rec(uint8_t r, uint8_t a01, uint8_t a23, uint32_t button) {
  return {r, a01, a23, 0, (uint8_t)button, (uint8_t)(button >> 8), (uint8_t)(button >> 16), (uint8_t)(button >> 24)};
}

Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes &p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

}  // namespace

// --- the record format --------------------------------------------------------

TEST(RecordFormat, AxesAreStoredAsSignedFourBitSteps) {
  // A step is the value divided by 2048, rounded down and held to -8..7; playing multiplies it
  // back. So -2049 gives -2 and plays as -4096, while 16384 would be step 8, is held to 7 and
  // plays as 14336. Rounding down rather than toward zero is why -1 becomes a full step of -2048.
  struct Case {
    int value, step, played;
  } cases[] = {
      {-16384, -8, -16384}, {-16383, -8, -16384}, {-2049, -2, -4096}, {-2048, -1, -2048}, {-1, -1, -2048},
      {0, 0, 0},            {2047, 0, 0},         {2048, 1, 2048},    {8192, 4, 8192},    {16383, 7, 14336},
      {16384, 7, 14336},    {40000, 7, 14336},    {-40000, -8, -16384},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(VJInput__AxisStep(c.value), c.step) << c.value;
    EXPECT_EQ(VJInput__StepAxis(c.step), c.played) << c.value;
  }
  // Only the low four bits of a stored step count.
  EXPECT_EQ(VJInput__StepAxis(0xF), -2048);
  // 0x18 has low bits 8, which as a signed nibble is -8; the bit above them must not leak into the
  // result.
  EXPECT_EQ(VJInput__StepAxis(0x18), -16384);
  EXPECT_EQ(VJInput__StepAxis(0x7), 14336);
}

// Packs one input, checks the bytes, then unpacks them again. The axes do not all survive the
// trip, because only their steps are stored.
TEST(RecordFormat, RecordBytes) {
  VJInputFrame in;
  in.axis[0] = 16384;
  in.axis[1] = -16384;
  in.axis[2] = -1;
  in.axis[3] = 4096;
  in.button = 0x40000081u;
  uint8_t rec[8];
  // Filling the buffer with 0xEE first shows that PutRecord writes all eight bytes, including the
  // zero in byte 3.
  std::memset(rec, 0xEE, sizeof rec);
  VJInput__PutRecord(rec, 200, in);
  EXPECT_EQ(Bytes(rec, rec + 8), Rec(200, 0x78, 0xF2, 0x40000081u));

  VJInputFrame out;
  // The return value is the repeat count. Of the axes, -16384 and 4096 are exact multiples of 2048
  // within range and come back unchanged; 16384 is clamped and -1 is rounded down.
  EXPECT_EQ(VJInput__GetRecord(rec, out), 200);
  EXPECT_EQ(out.axis[0], 14336);
  EXPECT_EQ(out.axis[1], -16384);
  EXPECT_EQ(out.axis[2], -2048);
  EXPECT_EQ(out.axis[3], 4096);
  EXPECT_EQ(out.button, 0x40000081u);

  // Byte 3 is not part of the input.
  rec[3] = 0x55;
  VJInputFrame again;
  VJInput__GetRecord(rec, again);
  EXPECT_EQ(again, out);
}

TEST(RecordFormat, LengthIsTheSumOfRepeatCountsPlusOne) {
  Bytes data = Cat({Rec(0, 0, 0, 1), Rec(255, 0, 0, 2), Rec(9, 0, 0, 0)});
  // A record with count r covers r + 1 frames, so a count of 0 is still one frame: 1 + 256 + 10 =
  // 267.
  EXPECT_EQ(VJInput__GetLength(data.data(), (int)data.size()), 1 + 256 + 10);
  // A partial record at the end is not part of the recording.
  data.insert(data.end(), {200, 0, 0});
  EXPECT_EQ(VJInput__GetLength(data.data(), (int)data.size()), 267);
  // Seven bytes hold no whole record. A negative size and null data must also give 0 instead of
  // being read.
  EXPECT_EQ(VJInput__GetLength(data.data(), 7), 0);
  EXPECT_EQ(VJInput__GetLength(data.data(), -8), 0);
  EXPECT_EQ(VJInput__GetLength(nullptr, 16), 0);
}

// --- recording ------------------------------------------------------------------

TEST_F(Recording, SixHundredIdleFramesAndAChangeMakeThreeRecords) {
  // A count says how many frames the previous input is held before the record's own input takes
  // one frame. It is a single byte, so 256 idle frames force out a record even though nothing
  // changed. Here 256 + 256 + 88 idle frames make 600, and the change is frame 601.
  Input input;
  VJInputRecorder rec;
  rec.Start();
  for (int f = 0; f < 600; f++) {
    input.Frame(0);
    rec.Sample(input.in);
  }
  input.Frame(0x1, {16384, 0, 0, -8192});
  rec.Sample(input.in);
  EXPECT_EQ(Bytes(rec.Data(), rec.Data() + rec.Size()),
            Cat({Rec(255, 0, 0, 0), Rec(255, 0, 0, 0), Rec(88, 0x70, 0x0C, 0x1)}));
  EXPECT_EQ(VJInput__GetLength(rec.Data(), rec.Size()), 601);
}

// Changes are judged on the stored steps, not the raw axis values, so small movements within one
// step add no record.
TEST_F(Recording, ARecordIsAddedWhenTheStoredInputChanges) {
  Input input;
  VJInputRecorder rec;
  rec.Sample(input.in);  // not started: nothing
  EXPECT_EQ(rec.Size(), 0);
  rec.Start();
  struct Frame {
    uint32_t buttons;
    std::vector<int> axes;
  } frames[] = {
      {0x4, {}},            // a change on the first frame: no idle frame before it
      {0x4, {100, -1}},     // axis 1 moves a step (-1 is stored as -1)
      {0x4, {2047, -2048}}, // the same steps
      {0x4, {2048, -2048}}, // axis 0 moves a step
      {0x4, {2048, -2048}},
      {0x6, {2048, -2048}},  // a button
      {0x6, {2048, -2048, 0, 0, 16384}},  // axes beyond 3 are not recorded
      {0, {}},
  };
  for (const Frame &f : frames) {
    input.Frame(f.buttons, f.axes);
    rec.Sample(input.in);
  }
  // The third record has count 1 because frame 2 repeated the steps of frame 1 before axis 0
  // reached 2048. The fourth and fifth count one held frame each in the same way; the movement of
  // axis 4 left no record of its own.
  EXPECT_EQ(Bytes(rec.Data(), rec.Data() + rec.Size()),
            Cat({Rec(0, 0x00, 0, 0x4), Rec(0, 0x0F, 0, 0x4), Rec(1, 0x1F, 0, 0x4), Rec(1, 0x1F, 0, 0x6),
                 Rec(1, 0x00, 0, 0)}));
}

// Recording and playback both set the generator to 1 and fix the frame step, so a session can meet
// the same random numbers and step when it is played back. Both runs of the loop matter: stopping
// must restore the flag as it was, not simply clear it.
TEST_F(Recording, SessionsRestartTheRandomGeneratorAndFixTheFrameStep) {
  for (bool fixedBefore : {false, true}) {
    SCOPED_TRACE(fixedBefore);
    game->ClrFlag(VKGAME_FIXEDSTEP);
    if (fixedBefore) game->SetFlag(VKGAME_FIXEDSTEP);
    // Moves the generator on first, so that finding 1 after Start shows it was really restarted.
    VKNextRandom();
    VJInputRecorder rec;
    rec.Start();
    EXPECT_EQ(__vkrnd, 1u);
    EXPECT_TRUE(game->GetFlags() & VKGAME_FIXEDSTEP);
    VKNextRandom();
    rec.Start();  // a second start restarts the generator and keeps what is restored
    EXPECT_EQ(__vkrnd, 1u);
    rec.Stop("run.inp");
    // The flag was already set when the second Start ran. Had that call saved it again, Stop would
    // leave the step fixed even when it was not fixed before.
    EXPECT_EQ((game->GetFlags() & VKGAME_FIXEDSTEP) != 0, fixedBefore);
    EXPECT_FALSE(rec.Running());

    disc->file("demo1.inp", Rec(3, 0, 0, 1));
    VJInputPlayer play;
    ASSERT_EQ(play.Start("demo1.inp"), 1);
    EXPECT_EQ(__vkrnd, 1u);
    EXPECT_TRUE(game->GetFlags() & VKGAME_FIXEDSTEP);
    play.Stop();
    EXPECT_EQ((game->GetFlags() & VKGAME_FIXEDSTEP) != 0, fixedBefore);
  }
}

// With a null or empty name the file is named after the level: folder and extension dropped, upper
// case, .INP added, so Caves/deep02.vke gives DEEP02.INP. A given name loses its device and folder
// but keeps its case.
TEST_F(Recording, TheEndOfARecordingWritesItToTheHostAndReloadsTheLevel) {
  struct Case {
    const char *level, *name, *file;
  } cases[] = {
      {"reef01", nullptr, "demo/p4/REEF01.INP"},
      {"Caves/deep02.vke", "", "demo/p4/DEEP02.INP"},
      {"reef01", "cdrom:runs/try1.inp", "demo/p4/try1.inp"},
  };
  Input input;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.file);
    game->SetName(c.level);
    game->requests.clear();
    VJInputRecorder rec;
    rec.Start();
    // Two idle frames precede the press, giving count 2; the press is held one more frame before
    // the release, giving count 1.
    for (uint32_t b : {0u, 0u, 0x10u, 0x10u, 0u}) {
      input.Frame(b);
      rec.Sample(input.in);
    }
    testutil::debug_capture();
    rec.Stop(c.name);
    EXPECT_EQ(testutil::debug_text(), "####  file written: <host:" + std::string(c.file) + ">  ####\n");
    EXPECT_EQ(testutil::read_file(host + "/" + c.file), Cat({Rec(2, 0, 0, 0x10), Rec(1, 0, 0, 0)}));
    // The reload request carries the level name exactly as the game holds it, with folder and
    // extension, unlike the file name made from it.
    EXPECT_EQ(game->requests, (std::vector<Request>{{1, c.level}}));
    rec.Stop(c.name);  // already stopped: nothing more
    EXPECT_EQ(game->requests.size(), 1u);
  }

  // The display mode chooses the folder; an empty recording writes nothing
  // but still reloads the level.
  vkDisplaySeam.IsPAL = [] { return 0; };
  vkDisplaySeam.Is16X9 = [] { return 1; };
  game->requests.clear();
  Bytes data = Rec(0, 0, 0, 7);
  // StopRec is called directly here, without a recorder, so the level request must come from this
  // function itself.
  VJInput__StopRec(nullptr, data.data(), (int)data.size());
  EXPECT_EQ(testutil::read_file(host + "/demo/n9/REEF01.INP"), data);
  VJInput__StopRec(nullptr, data.data(), 0);
  EXPECT_EQ(game->requests, (std::vector<Request>{{1, "reef01"}, {1, "reef01"}}));
}

// --- reading a recording ---------------------------------------------------------

namespace {

// A file system of one file, "take.inp", of a set length, whose reads can
// fail; it counts the files it opened and closed.
struct StubFiles : VKFileSystem {
  struct File : VKMemFile {
    bool fail = false;
    // A failing read reports 0 bytes although the file opened and has a length, which separates a
    // read error from a missing file.
    int Read(void *dst, int n) override { return fail ? 0 : VKMemFile::Read(dst, n); }
  };
  int length = 16;
  bool fail = false;
  int opened = 0, closed = 0;
  int32_t GetClassId() override { return 0; }
  // The length is the same for every name, so "other.inp" has a size but cannot be opened. That
  // reaches the failed open rather than stopping at an unknown size.
  int GetFileSize(const char *) override { return length; }
  VKFile *OpenFile(const char *name) override {
    if (std::strcmp(name, "take.inp") != 0) return nullptr;
    auto *f = new File;
    char *buf = new char[(size_t)length + 1];
    // The bytes count up from 1, so a shifted or short read shows up in the comparison.
    for (int i = 0; i < length; i++) buf[i] = (char)(i + 1);
    f->SetBuffer(buf, length);
    f->fail = fail;
    opened++;
    return f;
  }
  int CloseFile(VKFile *f) override {
    closed++;
    delete f;
    return 1;
  }
  void *GetFileData(const char *, unsigned int &) override { return nullptr; }
};

StubFiles *g_stub;
VKFileSystem *Stub() { return g_stub; }

}  // namespace

// A failure at any stage must return null, set the size to -1 and still close whatever was opened.
// An empty file counts as a failure too.
TEST_F(Recording, ARecordingIsReadWholeOrNotAtAll) {
  StubFiles stub;
  g_stub = &stub;
  game->m_pFileSys = Stub();
  struct Case {
    const char *name;
    int length;
    bool fail;
    int size;  // -1: no data
  } cases[] = {
      {"take.inp", 16, false, 16},
      {"take.inp", 3, false, 3},
      {"take.inp", 0, false, -1},
      {"take.inp", 16, true, -1},
      {"other.inp", 16, false, -1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.name << " " << c.length << " " << c.fail);
    stub.length = c.length;
    stub.fail = c.fail;
    // 99 is neither a valid result here nor the failure value, so it shows that the size is
    // written in every case.
    int size = 99;
    char *data = VJInput__ReadINPFile(c.name, &size);
    EXPECT_EQ(size, c.size);
    EXPECT_EQ(data != nullptr, c.size > 0);
    for (int i = 0; data && i < size; i++) EXPECT_EQ(data[i], (char)(i + 1));
    // The caller owns the returned buffer and frees it with delete[]; on failure the pointer is
    // null and this does nothing.
    delete[] data;
    EXPECT_EQ(stub.opened, stub.closed);  // closed in every case
  }
  // The first four cases open the file, including the empty one and the one whose read fails;
  // "other.inp" does not.
  EXPECT_EQ(stub.opened, 4);
  // Without a size to fill in, and without a name or a file system.
  stub.length = 8;
  char *data = VJInput__StartPlay("take.inp", nullptr);
  EXPECT_NE(data, nullptr);
  delete[] data;
  int size = 5;
  EXPECT_EQ(VJInput__ReadINPFile(nullptr, &size), nullptr);
  EXPECT_EQ(size, -1);
  game->m_pFileSys = nullptr;
  EXPECT_EQ(VJInput__ReadINPFile("take.inp", &size), nullptr);
}

TEST_F(Recording, PlaybacksComeFromTheDiscFolderOfTheDisplayMode) {
  Bytes p4 = Rec(1, 0, 0, 4), n9 = Rec(9, 0, 0, 9);
  disc->file("attract.inp", p4);
  EXPECT_EQ(disc->path_of("attract.inp"), disc->root() + "/ROVEROZU/DEMO/P4/ATTRACT.INP");
  // The disc writer's file() puts recordings in the P4 folder, so the N9 copy is written by its
  // full path. The two differ in content, which shows which folder was read.
  testutil::write_file(disc->root() + "/ROVEROZU/DEMO/N9/ATTRACT.INP", n9);
  int size = 0;
  char *data = VJInput__StartPlay("attract.inp", &size);
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(Bytes(data, data + size), p4);
  delete[] data;
  vkDisplaySeam.IsPAL = [] { return 0; };
  vkDisplaySeam.Is16X9 = [] { return 1; };
  // The name on the disc is upper case, so both "attract.inp" and this mixed spelling must find
  // it.
  data = VJInput__StartPlay("ATTRACT.inp", &size);
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(Bytes(data, data + size), n9);
  delete[] data;
  EXPECT_EQ(VJInput__ReadINPFile("missing.inp", &size), nullptr);
  EXPECT_EQ(size, -1);
}

// --- what a playback loads -----------------------------------------------------

TEST_F(Recording, FiftyTwoFramesBeforeTheEndThePlaybackRequestsTheNextLevel) {
  struct Case {
    int playing, recEnabled;
    const char *level;
  } cases[] = {{0, 0, "#"}, {1, 0, "#"}, {0, 1, "#"}, {1, 1, "reef01"}};
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.playing << c.recEnabled);
    g_switch192 = c.playing;
    VKSystem__DemoRecEnabled = c.recEnabled;
    game->requests.clear();
    for (int left : {300, 53, 52, 51, 1, 0, -52}) VJInput__Play(left);
    EXPECT_EQ(game->requests, (std::vector<Request>{{1, c.level}}));
    // The name also has to reach the game itself, which happens through the base call in
    // RequestGame.
    EXPECT_STREQ(game->m_szDelayedName, c.level);
  }
}

// Any one of the recording flag, a running fade or switch 263 is enough to hold back the request.
TEST_F(Recording, TheEndOfAPlaybackLoadsTheTitleUnlessSomethingElseDecides) {
  struct Case {
    int recEnabled, fade, cut;
    bool loads;
  } cases[] = {{0, 0, 0, true}, {1, 0, 0, false}, {0, 1, 0, false}, {0, 0, 1, false}, {1, 1, 1, false}};
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.recEnabled << c.fade << c.cut);
    VKSystem__DemoRecEnabled = c.recEnabled;
    g_fade = c.fade;
    g_switch263 = c.cut;
    game->requests.clear();
    VJInput__StopPlay();
    std::vector<Request> want;
    if (c.loads) want.emplace_back(1, "#");
    EXPECT_EQ(game->requests, want);
  }
  VJInput__StartRec();  // nothing to do
  EXPECT_EQ(game->requests.size(), 0u);
}

// This is a plain TEST because the fixture would create a game object. The old pointer is put back
// at the end, since later code in the same program may use it.
TEST(RecordingWithoutGame, NothingIsRequestedWithoutAGameObject) {
  VKGame *program_game = vkpGame;  // the program's own game object
  vkpGame = nullptr;
  VJInput__Play(52);
  VJInput__StopPlay();
  EXPECT_EQ(vkpGame, nullptr);
  vkpGame = program_game;
}

// --- playback -----------------------------------------------------------------------

TEST_F(Recording, PlayingAFixtureReproducesItsInputAndEndsWithTheTitle) {
  tools::InpWriter inp;
  // Each Record gives the frames to hold the previous input, then the input that follows.
  // Record(3, 0x1) is therefore three idle frames and one frame of 0x1, four in all.
  inp.Record(3, 0x1)
      .Record(0, 0x5, {16384, -16384, 8192, -1})
      .Record(255, 0x0)
      .Record(60, 0x400000)
      .Record(0, 0x400000);
  Bytes bytes = inp.Bytes();
  bytes.insert(bytes.end(), {0x7F, 1, 2});  // a partial record: not played
  disc->file("attract.inp", bytes);

  // What each frame must give: buttons and axes 0 to 3.
  std::vector<VJInputFrame> expected;
  auto hold = [&](int frames, uint32_t buttons, std::vector<int> axes = {0, 0, 0, 0}) {
    VJInputFrame f;
    for (int i = 0; i < 4; i++) f.axis[i] = axes[(size_t)i];
    f.button = buttons;
    expected.insert(expected.end(), (size_t)frames, f);
  };
  // The spans follow from the records: 0x5 lasts its own frame plus the 255 held by the next
  // record, 256 in all, and the release lasts 1 + 60 = 61. Together 3 + 1 + 256 + 61 + 1 + 1 = 323
  // frames.
  hold(3, 0);
  hold(1, 0x1);
  hold(256, 0x5, {14336, -16384, 8192, -2048});
  hold(61, 0);
  hold(1, 0x400000);
  hold(1, 0x400000);
  ASSERT_EQ((int64_t)expected.size(), inp.Frames());

  Input input;
  // Axis 5 is marked as an output axis and set once before playback. It must still hold 1234 after
  // 323 updates and steps.
  input.in.SetOutputAxis(5, 1);
  input.in.SetAnalog(5, 1234);
  VJInputPlayer play;
  ASSERT_EQ(play.Start("attract.inp"), 1);
  EXPECT_EQ(play.GetLength(), 323);
  uint32_t previous = 0;
  int loadFrame = -1;
  for (size_t f = 0; f < expected.size(); f++) {
    input.Frame(0x2, {999, 999, 999, 999});  // the pad's own input is replaced
    size_t before = game->requests.size();
    // Step comes after the pad's values are set, so it can overwrite them for this frame.
    ASSERT_EQ(play.Step(input.in), 1) << f;
    if (game->requests.size() != before) loadFrame = (int)f;
    VJInputFrame got;
    for (int i = 0; i < 4; i++) got.axis[i] = input.in.GetAnalog(i);
    got.button = input.in.GetButton();
    ASSERT_EQ(got, expected[f]) << "frame " << f;
    // The old buttons must be those played in the previous frame, not the 0x2 the pad pushed, or
    // presses and releases would be detected wrongly.
    EXPECT_EQ(input.in.buttonold, previous);
    previous = got.button;
  }
  EXPECT_EQ(input.in.GetAnalog(5), 1234);  // axes beyond 3 are left alone
  // The frames left are counted before the current frame is used up: at index 271, 323 - 271 = 52.
  EXPECT_EQ(loadFrame, 323 - 52);
  EXPECT_EQ(play.FramesLeft(), 0);
  // Running out of frames requests nothing by itself; the second request below comes from Stop.
  EXPECT_EQ(play.Step(input.in), 0);
  EXPECT_EQ(game->requests, (std::vector<Request>{{1, "#"}}));
  play.Stop();
  EXPECT_EQ(game->requests, (std::vector<Request>{{1, "#"}, {1, "#"}}));
  EXPECT_EQ(play.Step(input.in), 0);
}

TEST_F(Recording, AMissingOrPartialRecordingPlaysNothing) {
  Input input;
  VJInputPlayer play;
  EXPECT_EQ(play.Start("missing.inp"), 0);
  EXPECT_EQ(play.GetLength(), 0);
  EXPECT_EQ(play.Step(input.in), 0);
  play.Stop();  // the playback still ends: the title loads
  EXPECT_EQ(game->requests, (std::vector<Request>{{1, "#"}}));

  disc->file("short.inp", {5, 0, 0, 0, 1});
  // The file exists, so Start succeeds, but five bytes hold no whole record and the length is 0.
  ASSERT_EQ(play.Start("short.inp"), 1);
  EXPECT_EQ(play.GetLength(), 0);
  input.Frame(0x8);
  EXPECT_EQ(play.Step(input.in), 0);
  // With nothing to play, Step leaves the pad's own buttons in place.
  EXPECT_EQ(input.in.GetButton(), 0x8u);
}

TEST_F(Recording, APlaybackShorterThanTheLoadCountLoadsOnlyAtItsEnd) {
  // One record with count 10 is 11 frames, so the count of frames left starts below 52 and never
  // meets it.
  disc->file("tiny.inp", tools::InpWriter().Record(10, 0x1).Bytes());
  Input input;
  VJInputPlayer play;
  ASSERT_EQ(play.Start("tiny.inp"), 1);
  while (play.Step(input.in)) {
  }
  EXPECT_TRUE(game->requests.empty());
  play.Stop();
  EXPECT_EQ(game->requests, (std::vector<Request>{{1, "#"}}));
}

// Takes a made-up session through the whole path: recorder, file on the host, copy to the disc,
// player.
TEST_F(Recording, ARecordedSessionPlaysBackAsRecorded) {
  // Input that changes in runs of varying length, some longer than a record
  // can hold.
  std::vector<VJInputFrame> session;
  // A fixed seed makes the session the same on every run, so a failure can be repeated.
  uint32_t seed = 7;
  while (session.size() < 2000) {
    seed = seed * 1103515245u + 12345u;
    VJInputFrame f;
    f.button = (seed >> 8) & 0x40400087u;
    // The remainder lies in 0..32768, so the axis lies in -16384..16384, both ends included; the
    // upper end is one that gets clamped.
    for (int i = 0; i < 4; i++) f.axis[i] = (int)((seed >> (4 * i)) % 32769u) - 16384;
    // With the one added below, a run lasts 1 to 300 frames. Runs over 256 need a record in the
    // middle of unchanged input.
    int run = (int)((seed >> 20) % 300);
    session.insert(session.end(), (size_t)run + 1, f);
  }
  Input input;
  VJInputRecorder rec;
  rec.Start();
  for (const VJInputFrame &f : session) {
    input.Frame(f.button, {f.axis[0], f.axis[1], f.axis[2], f.axis[3]});
    rec.Sample(input.in);
  }
  rec.Stop("session.inp");
  Bytes written = testutil::read_file(host + "/demo/p4/session.inp");
  // The recorder's data stays readable after Stop, so the file can be compared with it.
  ASSERT_EQ(written, Bytes(rec.Data(), rec.Data() + rec.Size()));
  disc->file("session.inp", written);

  // The recording lasts up to the last change; every frame plays back as
  // the stored form of what was recorded.
  VJInputPlayer play;
  ASSERT_EQ(play.Start("session.inp"), 1);
  int64_t length = play.GetLength();
  // Frames held after the last record are not part of it (at most 255).
  EXPECT_GE(length, (int64_t)session.size() - 255);
  EXPECT_LE(length, (int64_t)session.size());
  for (int64_t f = 0; f < length; f++) {
    // The pad is idle during playback, so whatever is read back must come from the recording.
    input.Frame(0);
    ASSERT_EQ(play.Step(input.in), 1);
    const VJInputFrame &want = session[(size_t)f];
    ASSERT_EQ(input.in.GetButton(), want.button) << f;
    // The axes are compared after the same rounding to steps that the record format applies; the
    // buttons above must match exactly.
    for (int i = 0; i < 4; i++)
      ASSERT_EQ(input.in.GetAnalog(i), VJInput__StepAxis(VJInput__AxisStep(want.axis[i]))) << f << " axis " << i;
  }
  EXPECT_EQ(play.Step(input.in), 0);
}

}  // namespace recording_test
}  // namespace
