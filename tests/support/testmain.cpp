#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/ee/launcher.h"
#include "platform/ee/trace.h"
#include "platform/spu/spu.h"
#include "support/testutil.h"

namespace {

// Every case starts as a fresh program would, whatever ran before it in this
// process: the options of its command line at their defaults, and no trace
// lines or sound-processor register writes being captured (nor any left from
// an earlier capture, nor half a debug-output line), and a user data folder
// of its own, so that the programs it starts keep their card apart from the
// user's, from the other cases running beside it and from earlier runs.
class FreshStart : public ::testing::EmptyTestEventListener {
  void OnTestStart(const ::testing::TestInfo &t) override {
    const std::filesystem::path data =
        std::filesystem::path(testutil::test_tmp_dir()) / (std::string(t.test_suite_name()) + "." + t.name()) / "data-home";
    std::error_code ec;
    std::filesystem::remove_all(data, ec);
    std::filesystem::create_directories(data, ec);
    setenv("XDG_DATA_HOME", data.c_str(), 1);
    plat_options() = PlatformOptions{};
    plat_debug_drop_pending();
    plat::trace_capture(false);
    plat::trace_take();
    plat::spu().set_log(false);
    plat::spu().clear_log();
  }
};

}  // namespace

int main(int argc, char **argv) {
  ::testing::InitGoogleTest(&argc, argv);
  // Death tests fork; the program under test is single-threaded.
  GTEST_FLAG_SET(death_test_style, "fast");
  ::testing::UnitTest::GetInstance()->listeners().Append(new FreshStart);
  return RUN_ALL_TESTS();
}
