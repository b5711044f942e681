/*
 * Checks how a run of the platform begins and ends. The disc calls record their modes, and
 * platform_init clears what an earlier run left in the clock, bus, heap, files and frame count
 * before it opens the trace file. Stop signals are followed from the first, which ends the run
 * after its frame, to the second, which ends the process. Cases that exit are run as death tests,
 * in a child process. The options are global, so a test sets them before it calls platform_init.
 */
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>

#include <cstdlib>
#include <string>
#include <thread>
#include <tuple>

#include "platform/cd/cd.h"
#include "platform/ee/bus.h"
#include "platform/ee/clock.h"
#include "platform/ee/launcher.h"
#include "platform/ee/trace.h"
#include "platform/io/io.h"
#include "platform/iop/sif.h"
#include "support/testutil.h"

namespace {
namespace init_test {

namespace {

void nothing(void *) {}

TEST(Cd, InitAndMediaModeSucceedAndAreRecorded) {
  plat::trace_capture(true);
  // -1 means that no mode is recorded yet, so the test needs a state without an earlier sceCdInit.
  EXPECT_EQ(plat::cd_init_mode(), -1);
  EXPECT_EQ(sceCdInit(0), 1);
  EXPECT_EQ(sceCdMmode(2), 1);
  EXPECT_EQ(plat::cd_init_mode(), 0);
  EXPECT_EQ(plat::cd_media_mode(), 2);
  EXPECT_EQ(plat::trace_take(), "cd: init 0\ncd: media mode 2\n");
}

TEST(PlatformInit, ResetsTheDevicesAndOpensTheTraceFile) {
  std::string dir = testutil::scratch_dir("platform_init");
  testutil::write_text(dir + "/disc/A.TXT", "a");
  plat_options().disc = dir + "/disc";
  plat_options().virtual_clock = true;
  plat_options().trace = dir + "/trace.txt";

  // State left from an earlier run of the devices.
  plat::clock_init(plat::ClockMode::Real);
  // The event does nothing; it only has to be pending, so that the reset can be seen to drop it.
  plat::clock_schedule_in(1000, nothing, nullptr);
  static uint8_t buffer[64];
  ASSERT_NE(plat::bus_register(buffer, sizeof buffer), 0u);
  ASSERT_NE(sceSifAllocIopHeap(64), nullptr);
  int fd = sceOpen("cdrom:\\A.TXT;1", SCE_RDONLY);
  ASSERT_GE(fd, 0);
  sceCdMmode(2);
  plat::frame_end();
  // A quit request left standing would make the first frame_end after platform_init report the end
  // of the run.
  plat::request_quit();

  plat::platform_init();
  EXPECT_EQ(plat::clock_mode(), plat::ClockMode::Virtual);
  EXPECT_EQ(plat::clock_now(), 0u);
  EXPECT_FALSE(plat::clock_has_events());
  EXPECT_EQ(plat::bus_addr(buffer), 0u);
  // A heap that still held the earlier block could not hand out its base address again.
  EXPECT_EQ(plat::iop_addr(sceSifAllocIopHeap(64)), plat::kIopHeapBase);
  EXPECT_EQ(sceClose(fd), plat::kIoErrBadF);
  EXPECT_EQ(plat::cd_media_mode(), -1);
  EXPECT_EQ(plat::frame_count(), 0);
  EXPECT_FALSE(plat::frame_end()) << "no end of the run asked for";
  EXPECT_EQ(plat::frame_count(), 1);

  sceCdInit(0);
  plat::trace_open("");  // flushes and closes
  auto bytes = testutil::read_file(dir + "/trace.txt");
  std::string text(bytes.begin(), bytes.end());
  EXPECT_NE(text.find("iop: heap alloc 64 -> 0x10000\n"), std::string::npos) << text;
  EXPECT_NE(text.find("cd: init 0\n"), std::string::npos) << text;
}

// The first stop signal asks the run to end after its frame; any later one,
// SIGINT or SIGTERM, ends the program at once with status 128 + it.
TEST(PlatformInitDeathTest, TheFirstStopSignalAsksTheEndAndASecondEndsAtOnce) {
  // 128 + 15 (SIGTERM) is 143 and 128 + 2 (SIGINT) is 130. Status 1 means the first signal was not
  // noted or did not end the frame loop, and 2 that the second left the program running.
  for (auto [first, second, status] : {std::tuple{SIGINT, SIGTERM, 143}, {SIGTERM, SIGINT, 130}, {SIGINT, SIGINT, 130}})
    EXPECT_EXIT(
        {
          plat::frames_reset();
          plat::catch_stop_signals();
          raise(first);
          if (plat::interrupted() != first || !plat::frame_end()) std::_Exit(1);
          raise(second);
          std::_Exit(2);
        },
        ::testing::ExitedWithCode(status), "")
        << first << " then " << second;
}

// A StopSignalsBlocked blocks SIGINT and SIGTERM in its thread and puts
// the mask back as it was, other signals blocked before untouched; a
// thread started under it inherits the block.
TEST(PlatformInit, StopSignalsBlockedBlocksInItsThreadAndWhatItStarts) {
  // With a null set pthread_sigmask changes nothing and only reports the current mask.
  auto mask = [] {
    sigset_t m;
    pthread_sigmask(SIG_BLOCK, nullptr, &m);
    return m;
  };
  sigset_t usr;
  sigemptyset(&usr);
  sigaddset(&usr, SIGUSR1);
  // SIGUSR1 stands for a signal blocked beforehand: it must stay blocked inside the scope and
  // after it.
  pthread_sigmask(SIG_BLOCK, &usr, nullptr);
  {
    const plat::StopSignalsBlocked block;
    const sigset_t in = mask();
    EXPECT_EQ(sigismember(&in, SIGINT), 1);
    EXPECT_EQ(sigismember(&in, SIGTERM), 1);
    EXPECT_EQ(sigismember(&in, SIGUSR1), 1);
    int started = -1;
    // The sum is 2 only if both signals are blocked in the new thread; -1 would mean it never ran.
    // The join makes the result readable here.
    std::thread t([&] {
      const sigset_t m = mask();
      started = sigismember(&m, SIGINT) + sigismember(&m, SIGTERM);
    });
    t.join();
    EXPECT_EQ(started, 2);
  }
  const sigset_t out = mask();
  EXPECT_EQ(sigismember(&out, SIGINT), 0);
  EXPECT_EQ(sigismember(&out, SIGTERM), 0);
  EXPECT_EQ(sigismember(&out, SIGUSR1), 1);
  // The mask belongs to the test runner's thread too, so the block is taken off for later tests.
  pthread_sigmask(SIG_UNBLOCK, &usr, nullptr);
}

TEST(PlatformInitDeathTest, ATraceFileThatCannotBeCreatedIsAPlatformError) {
  // The option is changed in the child process only, so later tests do not inherit the bad path.
  EXPECT_EXIT(
      {
        plat_options().trace = "/nonexistent-folder/trace.txt";
        plat::platform_init();
      },
      ::testing::ExitedWithCode(3), "cannot create the trace file '/nonexistent-folder/trace.txt'");
}

}  // namespace

}  // namespace init_test
}  // namespace
