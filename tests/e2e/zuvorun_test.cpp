// The harness that runs the program for the end-to-end tests: a run that its
// timeout ends in the middle of a trace line still comes back, with the
// lines written before it and the timeout reported.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "e2e/zuvorun.h"
#include "support/testutil.h"

namespace {
namespace zuvorun_test {

using namespace e2e;

TEST(ZuvoRunHarness, ARunEndedByItsTimeoutInTheMiddleOfALineComesBack) {
  std::string dir = testutil::scratch_dir("zuvorun_timeout");
  // A stand-in for the program: a whole line, half a line, then no end.
  std::string program = dir + "/stuck.sh";
  testutil::write_text(program,
                       "#!/bin/sh\n"
                       "while [ \"$1\" != --trace ]; do shift; done\n"
                       "printf 'game: whole line\\ngame: half' > \"$2\"\n"
                       "exec sleep 30\n");
  ASSERT_EQ(::chmod(program.c_str(), 0755), 0);
  ZuvoRun r = RunZuvoKeeping(dir, {"game: "}, {}, 10, program, 1);
  EXPECT_NE(r.result.status, 0);
  ASSERT_FALSE(r.lines.empty());
  EXPECT_EQ(r.lines[0], "game: whole line");
}

}  // namespace zuvorun_test
}  // namespace
