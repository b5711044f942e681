// The program's options: the help text, option errors (status 2, on the
// error stream, naming the option), and outputs that cannot be written or
// pictures that are never reached (status 3, saying which). The program
// without a display: it says that it runs headless and ends on SIGINT and
// SIGTERM with their statuses, its outputs complete; standard output stays
// empty unless the console's messages are asked for, and the trace can be
// limited to some channels. A run that draws nothing runs the same, and one
// that draws only ahead of its pictures takes the same pictures.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/zuvorun.h"
#include "support/testutil.h"
#include "tools/lib/discwriter.h"
#include "tools/lib/levelsource.h"

namespace {
namespace options_test {

using namespace e2e;

TEST(ZuvoOptions, HelpListsTheOptionsAndUnknownOptionsAreAnError) {
  auto help = testutil::run(testutil::zuvo_bin(), {"--help"});
  EXPECT_EQ(help.status, 0);
  for (const char *opt : {"--disc", "--card", "--host", "--headless", "--frames", "--virtual-clock", "--video",
                          "--aspect", "--language", "--playmode", "--input", "--audio", "--shot-frames",
                          "--trace-channels", "--debug-print", "--debug-functions", "--no-draw", "--draw-ahead",
                          "--draw-threads"})
    EXPECT_NE(help.out.find(opt), std::string::npos) << opt;
  auto bad = testutil::run(testutil::zuvo_bin(), {"--bogus"});
  EXPECT_EQ(bad.status, 2);
  EXPECT_NE(bad.err.find("unknown option '--bogus'"), std::string::npos);
  auto bad_value = testutil::run(testutil::zuvo_bin(), {"--video", "secam"});
  EXPECT_EQ(bad_value.status, 2);
  EXPECT_NE(bad_value.err.find("pal or ntsc"), std::string::npos);
  // A channel name that is none, or an empty one, is refused.
  for (auto [list, says] : {std::pair{"game,gmae", "names of these channels: game, dialog, "}, {"game,gmae", "not 'gmae'"},
                            {"game,", "not 'game,'"}}) {
    auto channel = testutil::run(testutil::zuvo_bin(), {"--trace-channels", list});
    EXPECT_EQ(channel.status, 2) << list;
    EXPECT_NE(channel.err.find(says), std::string::npos) << list << channel.err;
  }
}

// A value that is missing, empty, another option or a number out of range
// is refused before anything runs, naming the option and what it takes.
TEST(ZuvoOptions, MissingEmptyOptionLikeAndOutOfRangeValuesAreRefused) {
  struct Case {
    std::vector<std::string> args;
    const char *message;
  } cases[] = {
      {{"--input"}, "zuvo: option --input needs a value\n"},
      {{"--card", ""}, "zuvo: option --card needs a value, not an empty one\n"},
      {{"--card", "--help"}, "zuvo: option --card needs a value, not the option '--help'\n"},
      {{"--disc", "-h"}, "zuvo: option --disc needs a value, not the option '-h'\n"},
      {{"--frames", "99999999999999999999"},
       "zuvo: --frames takes a number of frames from 0 up, not '99999999999999999999'\n"},
      {{"--frames", "-3"}, "zuvo: --frames takes a number of frames from 0 up, not '-3'\n"},
      {{"--language", "5"},
       "zuvo: --language takes a language code from 0 to 4 (0 English, 1 French, 2 German, 3 Spanish, 4 Italian), "
       "not '5'\n"},
      {{"--playmode", "65536"}, "zuvo: --playmode takes a play mode from 0 to 65535, not '65536'\n"},
      {{"--card-fail-write", "0"}, "zuvo: --card-fail-write takes a write number from 1 up, not '0'\n"},
      {{"--card-pull", "30,x"}, "zuvo: --card-pull takes frame numbers like 10,40, not '30,x'\n"},
      {{"--shot-frames", "1,18446744073709551616"},
       "zuvo: --shot-frames takes frame numbers like 1,30,60, not '1,18446744073709551616'\n"},
      {{"--audio", "wav:--help"}, "zuvo: --audio wav: needs a file name, not the option '--help'\n"},
      {{"--video", "p\x1b[2Jl"}, "zuvo: --video takes pal or ntsc, not 'p\\x1B[2Jl'\n"},
      // A run that draws nothing has no picture to show or save.
      {{"--no-draw"}, "zuvo: --no-draw needs --headless\n"},
      {{"--no-draw", "--headless", "--shot-frames", "5"},
       "zuvo: --no-draw takes no pictures: not with --shot-frames or --shot-blanks\n"},
      {{"--shot-blanks", "9", "--headless", "--no-draw"},
       "zuvo: --no-draw takes no pictures: not with --shot-frames or --shot-blanks\n"},
      // Drawing only the frames before pictures needs pictures.
      {{"--draw-ahead", "4", "--shot-frames", "9"}, "zuvo: --draw-ahead needs --headless\n"},
      {{"--headless", "--draw-ahead", "4"},
       "zuvo: --draw-ahead draws only before pictures: it needs --shot-frames or --shot-blanks\n"},
      {{"--headless", "--no-draw", "--draw-ahead", "0"},
       "zuvo: --draw-ahead draws only before pictures: it needs --shot-frames or --shot-blanks\n"},
      {{"--draw-ahead", "-1"}, "zuvo: --draw-ahead takes a number of frames from 0 up, not '-1'\n"},
      {{"--draw-threads", "65"}, "zuvo: --draw-threads takes a number of threads from 0 to 64, not '65'\n"},
  };
  for (const Case &c : cases) {
    auto r = testutil::run(testutil::zuvo_bin(), c.args);
    EXPECT_EQ(r.status, 2) << c.args[0];
    EXPECT_EQ(r.err, std::string(c.message) + "Try 'zuvo --help'.\n") << c.args[0];
    EXPECT_EQ(r.out, "") << c.args[0];
  }
}

// Output the run cannot write ends it with a message naming the file and
// status 3 instead of a silent success; so do pictures asked for frames or
// vertical blanks the run never reached (the others are still written). A
// full disk is /dev/full: named directly, or by a link in a picture's
// place, which a picture that fails takes away (it used to stay as an
// empty file, and the run ended with status 0).
TEST(ZuvoOptions, OutputsThatCannotBeWrittenOrAreNeverReachedEndTheRunWithStatus3) {
  std::string disc = MakeDisc("outputs",
                              "#start\nboot\n#loader\nboot\n#levels\nBoot:boot\n",
                              "level boot\ngeneral\nworld VKWorld 1\n  flags 0x12\nend\n");
  std::string file = disc + "/plain-file";
  testutil::write_text(file, "not a folder");
  std::string shots = disc + "/shots";
  std::string full = disc + "/fullshots";
  std::filesystem::create_directories(full);
  std::filesystem::create_symlink("/dev/full", full + "/frame000002.png");
  struct Case {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{"--audio", "wav:/dev/full"}, "zuvo: cannot write the WAV file '/dev/full': No space left on device\n"},
      {{"--trace", "/dev/full"}, "zuvo: cannot write the trace file '/dev/full': No space left on device\n"},
      {{"--trace", disc + "/no/such/folder/trace.txt"},
       "zuvo: cannot create the trace file '" + disc + "/no/such/folder/trace.txt': No such file or directory\n"},
      {{"--shot-dir", file, "--shot-frames", "1"}, "zuvo: --shot-dir '" + file + "' is not a folder"},
      {{"--shot-dir", full, "--shot-frames", "2"},
       "zuvo: cannot write the picture '" + full + "/frame000002.png': No space left on device\n"},
      {{"--input", "/dev/zero"}, "zuvo: cannot read the pad script '/dev/zero': not a regular file\n"},
      {{"--shot-dir", shots, "--shot-frames", "2,5,9"},
       "zuvo: --shot-frames 5,9: the run ended after 5 frames (0 to 4); no picture of those frames\n"},
      {{"--shot-dir", shots, "--shot-blanks", "3,100000"},
       "zuvo: --shot-blanks 100000: the run ended after vertical blank "},
  };
  for (const Case &c : cases) {
    std::vector<std::string> args = {"--disc", disc, "--headless", "--virtual-clock", "--frames", "5"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    auto r = testutil::run(testutil::zuvo_bin(), args);
    EXPECT_EQ(r.status, 3) << c.args[1] << "\n" << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << c.args[1] << "\n" << r.err;
  }
  // The pictures that were reached are there.
  EXPECT_TRUE(testutil::file_exists(shots + "/frame000002.png"));
  EXPECT_TRUE(testutil::file_exists(shots + "/blank000003.png"));
  EXPECT_FALSE(testutil::file_exists(shots + "/frame000005.png"));
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(full + "/frame000002.png")));
}

namespace {

// The size a WAV file's header gives its samples and the size it has.
std::pair<uint32_t, size_t> WavSizes(const std::string &path) {
  std::vector<unsigned char> b = testutil::read_file(path);
  if (b.size() < 44) return {0, b.size()};
  return {(uint32_t)(b[40] | b[41] << 8 | b[42] << 16 | (uint32_t)b[43] << 24), b.size() - 44};
}

}  // namespace

// The threads of a running program (/proc/PID/task) and whether each
// blocks both SIGINT and SIGTERM, the main thread (its id the process's)
// first.
struct ThreadMask {
  int tid;
  bool blocks_stop;
};
std::vector<ThreadMask> StopSignalMasks(int pid) {
  std::vector<ThreadMask> out;
  std::error_code ec;
  for (const auto &t : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec)) {
    std::ifstream status(t.path() / "status");
    for (std::string line; std::getline(status, line);)
      if (line.rfind("SigBlk:", 0) == 0) {
        const uint64_t bits = std::stoull(line.substr(7), nullptr, 16);
        const uint64_t stop = 1ull << (SIGINT - 1) | 1ull << (SIGTERM - 1);
        out.push_back({std::stoi(t.path().filename().string()), (bits & stop) == stop});
      }
  }
  std::sort(out.begin(), out.end(), [&](const ThreadMask &a, const ThreadMask &b) {
    return (a.tid == pid) != (b.tid == pid) ? a.tid == pid : a.tid < b.tid;
  });
  return out;
}

// Started without --headless where there is no display, the program says
// that it runs headless; SIGINT or SIGTERM two seconds after it said so
// ends it within a second with status 130 or 143, the trace and the WAV
// file written out to the end. Nothing goes to standard output.
TEST(ZuvoProgram, WithoutADisplayItRunsHeadlessAndEndsOnSigintOrSigterm) {
  std::string disc = MakeDisc("nodisplay", "#start\nboot\n#loader\nboot\n#levels\nBoot:boot\n",
                              "level boot\ngeneral\nworld VKWorld 1\n  flags 0x12\nend\n");
  for (auto [sig, status] : {std::pair{SIGINT, 130}, {SIGTERM, 143}}) {
    std::string trace = disc + "/trace" + std::to_string(sig) + ".txt", wav = disc + "/out" + std::to_string(sig) + ".wav";
    testutil::RunControl control;
    control.unset_env = {"DISPLAY", "WAYLAND_DISPLAY"};
    control.signal = sig;
    control.signal_after_ms = 2000;
    control.signal_after_err = "running headless";
    auto r = testutil::run(testutil::zuvo_bin(),
                           {"--disc", disc, "--card", disc + "/card", "--trace", trace, "--trace-channels", "display",
                            "--audio", "wav:" + wav},
                           control, 60);
    EXPECT_EQ(r.status, status) << r.err;
    EXPECT_GE(r.ms_after_signal, 0);
    // Without the signal the run would not end at all; the bound is loose
    // so that a loaded machine (or the sanitizers' exit checks) cannot fail it.
    EXPECT_LT(r.ms_after_signal, 15000);
    EXPECT_NE(r.err.find("running headless"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(sig == SIGINT ? "SIGINT ended the run" : "SIGTERM ended the run"), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
    // The vertical blanks up to the end, the last line whole.
    std::vector<unsigned char> t = testutil::read_file(trace);
    ASSERT_FALSE(t.empty());
    EXPECT_EQ(t.back(), '\n');
    std::string text(t.begin(), t.end());
    EXPECT_EQ(text.rfind("display: vblank ", 0), 0u) << text.substr(0, 200);
    auto [said, has] = WavSizes(wav);
    EXPECT_GT(said, 0u);
    EXPECT_EQ(said, has);
  }
}

// Every thread of the program but the main one blocks both stop signals:
// the main thread alone takes them. On the demo disc's title, drawn on the
// real clock by three drawing threads, the threads looked at just before
// the SIGINT (the main one, two helpers that draw, and any that the sound
// or window libraries started) and then the run's end by the signal.
TEST(ZuvoProgram, OnlyTheMainThreadTakesTheStopSignals) {
  std::string disc = testutil::scratch_dir("stopmask");
  BuildDisc(testutil::source_dir() + "/data", disc);
  testutil::RunControl control;
  control.unset_env = {"DISPLAY", "WAYLAND_DISPLAY"};
  control.signal = SIGINT;
  control.signal_after_ms = 3000;
  control.signal_after_err = "running headless";
  std::vector<ThreadMask> masks;
  int pid = 0;
  control.before_signal = [&](int p) {
    pid = p;
    masks = StopSignalMasks(p);
  };
  auto r = testutil::run(testutil::zuvo_bin(),
                         {"--disc", disc, "--card", disc + "/card", "--draw-threads", "3"}, control,
                         60);
  EXPECT_EQ(r.status, 130) << r.err;
  ASSERT_GE(masks.size(), 3u);
  EXPECT_EQ(masks[0].tid, pid);
  EXPECT_FALSE(masks[0].blocks_stop);
  for (size_t i = 1; i < masks.size(); i++) EXPECT_TRUE(masks[i].blocks_stop) << "thread " << masks[i].tid;
}

// Without a display the program still opens the audio device; where the
// machine has none it says so in one line of its own. The sound library's
// own complaints (lines beginning "ALSA lib") are not passed on.
TEST(ZuvoProgram, WithoutAnAudioDeviceOnlyTheProgramsOwnNoticeIsPrinted) {
  std::string disc = MakeDisc("noaudio", "#start\nboot\n#loader\nboot\n#levels\nBoot:boot\n",
                              "level boot\ngeneral\nworld VKWorld 1\n  flags 0x12\nend\n");
  testutil::RunControl control;
  control.unset_env = {"DISPLAY", "WAYLAND_DISPLAY"};
  auto r = testutil::run(testutil::zuvo_bin(),
                         {"--disc", disc, "--card", disc + "/card", "--virtual-clock", "--frames", "3"}, control, 60);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err.find("ALSA lib"), std::string::npos) << r.err;
  // Every line of standard error is the program's own.
  std::istringstream lines(r.err);
  for (std::string line; std::getline(lines, line);) EXPECT_EQ(line.rfind("zuvo: ", 0), 0u) << line;
}

// A headless run of the demo disc prints nothing on standard output: the
// console's start-up and card messages go to the trace's debug channel,
// and to standard output as well with --debug-print. --trace-channels keeps
// only the lines of the channels named.
TEST(ZuvoProgram, TheConsolesMessagesGoToTheTraceUnlessAskedForAndChannelsLimitTheTrace) {
  std::string disc = testutil::scratch_dir("console_disc");
  BuildDisc(testutil::source_dir() + "/data", disc);
  std::string trace = disc + "/trace.txt";
  std::vector<std::string> args = {"--disc", disc, "--headless", "--virtual-clock", "--frames", "120", "--trace",
                                   trace, "--trace-channels", "game,debug", "--card", disc + "/card"};
  auto quiet = testutil::run(testutil::zuvo_bin(), args);
  ASSERT_EQ(quiet.status, 0) << quiet.err;
  EXPECT_EQ(quiet.out, "");
  std::vector<unsigned char> t = testutil::read_file(trace);
  std::string text(t.begin(), t.end());
  size_t lines = 0, debug = 0;
  for (size_t at = 0, nl; (nl = text.find('\n', at)) != std::string::npos; at = nl + 1, lines++) {
    std::string line = text.substr(at, nl - at);
    EXPECT_TRUE(line.rfind("game: ", 0) == 0 || line.rfind("debug: ", 0) == 0) << line;
    debug += line.rfind("debug: ", 0) == 0;
  }
  EXPECT_GT(lines, debug);
  for (const char *message : {"debug: ZUVO on PS2", "debug: IsDir result: ", "debug: Writefile indul /ZAVURE-27381/"})
    EXPECT_NE(text.find(message), std::string::npos) << message;

  args.push_back("--debug-print");
  auto loud = testutil::run(testutil::zuvo_bin(), args);
  ASSERT_EQ(loud.status, 0) << loud.err;
  EXPECT_NE(loud.out.find("ZUVO on PS2"), std::string::npos);
  EXPECT_NE(loud.out.find("IsDir result: "), std::string::npos) << loud.out;
}

// --no-draw leaves out the pixels and nothing else: on the demo disc's
// sea, its first frames traced (the game's lines, every register the
// graphics model is given, the sound and the blanks) are the same byte for
// byte as in the run that draws every frame.
TEST(ZuvoProgram, ARunThatDrawsNothingRunsTheSame) {
  std::string disc = testutil::scratch_dir("nodraw");
  BuildDisc(testutil::source_dir() + "/data", disc);
  DiscWriter(disc).config("#start\nsea\n#loader\nsea\n#levels\n%Sea:sea\n!End:000_End\n");
  auto traced = [&](const std::string &name, std::vector<std::string> extra) {
    std::string trace = disc + "/" + name + ".txt";
    std::vector<std::string> args = {"--disc", disc, "--headless", "--virtual-clock", "--frames", "30",
                                     "--trace", trace, "--trace-channels", "game,gs,display,snd"};
    args.insert(args.end(), extra.begin(), extra.end());
    auto r = testutil::run(testutil::zuvo_bin(), args);
    EXPECT_EQ(r.status, 0) << r.err;
    std::vector<unsigned char> bytes = testutil::read_file(trace);
    return std::string(bytes.begin(), bytes.end());
  };
  // (The drawn run saves its last picture: a run with pictures draws.)
  std::string drawn = traced("drawn", {"--shot-dir", disc + "/shots", "--shot-frames", "29"});
  std::string bare = traced("bare", {"--no-draw"});
  EXPECT_NE(bare.find("game: start sea.VKE"), std::string::npos);
  EXPECT_NE(bare.find("\ngs: PRIM "), std::string::npos);
  EXPECT_NE(bare.find("\ndisplay: vblank 60\n"), std::string::npos);
  EXPECT_GT(bare.size(), 100000u);
  EXPECT_TRUE(bare == drawn) << "the traces differ";
}

// The pictures are drawn the same on any number of threads: on the demo
// disc's sea (the lit dolphin, its shadow drawn into a texture and read back
// by the scene, the fogged sea life), the pictures of frames and of a blank
// and the traces (the game's lines, every register the graphics model is
// given, the sound and the blanks) are the same bytes when one thread draws
// as when two or eight do, where the program runs ahead of the drawing.
TEST(ZuvoProgram, ARunDrawnOnAnyNumberOfThreadsTakesTheSamePictures) {
#ifndef ZUVO_HAVE_PNG
  GTEST_SKIP() << "built without libpng";
#endif
  std::string disc = testutil::scratch_dir("drawthreads");
  BuildDisc(testutil::source_dir() + "/data", disc);
  DiscWriter(disc).config("#start\nsea\n#loader\nsea\n#levels\n%Sea:sea\n!End:000_End\n");
  const std::vector<std::string> frames = {"frame000030.png", "frame000059.png", "blank000070.png"};
  struct Run {
    std::string trace;
    std::vector<std::vector<unsigned char>> pngs;
  };
  auto run = [&](const std::string &threads) {
    std::string trace = disc + "/t" + threads + ".txt", shots = disc + "/t" + threads;
    std::vector<std::string> args = {"--disc", disc, "--headless", "--virtual-clock", "--frames", "60",
                                     "--trace", trace, "--trace-channels", "game,gs,display,snd",
                                     "--shot-dir", shots, "--shot-frames", "30,59", "--shot-blanks", "70",
                                     "--draw-threads", threads};
    auto r = testutil::run(testutil::zuvo_bin(), args);
    EXPECT_EQ(r.status, 0) << r.err;
    Run out;
    std::vector<unsigned char> bytes = testutil::read_file(trace);
    out.trace.assign(bytes.begin(), bytes.end());
    for (const std::string &f : frames) {
      EXPECT_TRUE(testutil::file_exists(shots + "/" + f)) << threads << " " << f;
      out.pngs.push_back(testutil::file_exists(shots + "/" + f) ? testutil::read_file(shots + "/" + f)
                                                                 : std::vector<unsigned char>{});
    }
    return out;
  };
  Run one = run("1");
  EXPECT_NE(one.trace.find("game: start sea.VKE"), std::string::npos);
  EXPECT_NE(one.trace.find("\ndisplay: vblank 70\n"), std::string::npos);
  for (const char *threads : {"2", "8"}) {
    Run many = run(threads);
    EXPECT_TRUE(many.trace == one.trace) << threads << " threads: the traces differ";
    for (size_t i = 0; i < frames.size(); i++) {
      EXPECT_GT(one.pngs[i].size(), 1000u) << frames[i];
      EXPECT_TRUE(many.pngs[i] == one.pngs[i]) << threads << " threads: " << frames[i];
    }
  }
}

// --draw-ahead leaves out the frames away from the pictures and nothing
// else: on the demo disc's sea, the pictures of frames and blanks late in
// the run are the same bytes when the run draws only the test runner's
// frames before them as when it draws every frame, and so are the traces
// (the game's lines, every register the graphics model is given, the sound
// and the blanks). Drawing from the picture's own frame alone leaves its
// picture out: the frames before it are not drawn.
TEST(ZuvoProgram, ARunThatDrawsOnlyAheadOfItsPicturesTakesTheSamePictures) {
#ifndef ZUVO_HAVE_PNG
  GTEST_SKIP() << "built without libpng";
#endif
  std::string disc = testutil::scratch_dir("drawahead");
  BuildDisc(testutil::source_dir() + "/data", disc);
  DiscWriter(disc).config("#start\nsea\n#loader\nsea\n#levels\n%Sea:sea\n!End:000_End\n");
  const std::vector<std::string> frames = {"frame000045.png", "frame000062.png", "blank000080.png"};
  struct Run {
    std::string trace;
    std::vector<std::vector<unsigned char>> pngs;
  };
  auto run = [&](const std::string &name, std::vector<std::string> extra) {
    std::string trace = disc + "/" + name + ".txt", shots = disc + "/" + name;
    std::vector<std::string> args = {"--disc", disc, "--headless", "--virtual-clock", "--frames", "64",
                                     "--trace", trace, "--trace-channels", "game,gs,display,snd",
                                     "--shot-dir", shots, "--shot-frames", "45,62", "--shot-blanks", "80"};
    args.insert(args.end(), extra.begin(), extra.end());
    auto r = testutil::run(testutil::zuvo_bin(), args);
    EXPECT_EQ(r.status, 0) << r.err;
    Run out;
    std::vector<unsigned char> bytes = testutil::read_file(trace);
    out.trace.assign(bytes.begin(), bytes.end());
    for (const std::string &f : frames) {
      EXPECT_TRUE(testutil::file_exists(shots + "/" + f)) << name << " " << f;
      out.pngs.push_back(testutil::file_exists(shots + "/" + f) ? testutil::read_file(shots + "/" + f)
                                                                 : std::vector<unsigned char>{});
    }
    return out;
  };
  Run all = run("all", {});
  Run ahead = run("ahead", {"--draw-ahead", std::to_string(kDrawAhead)});
  Run own = run("own", {"--draw-ahead", "0"});
  EXPECT_NE(all.trace.find("game: start sea.VKE"), std::string::npos);
  EXPECT_NE(all.trace.find("\ndisplay: vblank 80\n"), std::string::npos);
  EXPECT_TRUE(ahead.trace == all.trace) << "the traces differ";
  EXPECT_TRUE(own.trace == all.trace) << "the traces differ";
  for (size_t i = 0; i < frames.size(); i++) {
    EXPECT_GT(all.pngs[i].size(), 1000u) << frames[i];
    EXPECT_TRUE(ahead.pngs[i] == all.pngs[i]) << frames[i];
    EXPECT_FALSE(own.pngs[i] == all.pngs[i]) << frames[i];
  }
}

}  // namespace options_test
}  // namespace
