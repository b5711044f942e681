#include <gtest/gtest.h>

#include "platform/ee/launcher.h"
#include "platform/ee/trace.h"
#include "platform/spu/spu.h"

namespace {

// Every case starts as a fresh program would, whatever ran before it in this
// process: the options of its command line at their defaults, and no trace
// lines or sound-processor register writes being captured (nor any left from
// an earlier capture, nor half a debug-output line).
class FreshStart : public ::testing::EmptyTestEventListener {
  void OnTestStart(const ::testing::TestInfo &) override {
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
