#include <gtest/gtest.h>

#include <string>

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
  plat::clock_schedule_in(1000, nothing, nullptr);
  static uint8_t buffer[64];
  ASSERT_NE(plat::bus_register(buffer, sizeof buffer), 0u);
  ASSERT_NE(sceSifAllocIopHeap(64), nullptr);
  int fd = sceOpen("cdrom:\\A.TXT;1", SCE_RDONLY);
  ASSERT_GE(fd, 0);
  sceCdMmode(2);
  plat::frame_end();
  plat::request_quit();

  plat::platform_init();
  EXPECT_EQ(plat::clock_mode(), plat::ClockMode::Virtual);
  EXPECT_EQ(plat::clock_now(), 0u);
  EXPECT_FALSE(plat::clock_has_events());
  EXPECT_EQ(plat::bus_addr(buffer), 0u);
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

TEST(PlatformInitDeathTest, ATraceFileThatCannotBeCreatedIsAPlatformError) {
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
