#include <gtest/gtest.h>

#include "support/testutil.h"

TEST(ZuvoOptions, HelpListsTheOptionsAndUnknownOptionsAreAnError) {
  auto help = testutil::run(testutil::zuvo_bin(), {"--help"});
  EXPECT_EQ(help.status, 0);
  for (const char *opt : {"--disc", "--card", "--host", "--headless", "--frames", "--virtual-clock", "--video",
                          "--aspect", "--language", "--playmode", "--input", "--audio", "--shot-frames"})
    EXPECT_NE(help.out.find(opt), std::string::npos) << opt;
  auto bad = testutil::run(testutil::zuvo_bin(), {"--bogus"});
  EXPECT_EQ(bad.status, 2);
  EXPECT_NE(bad.err.find("unknown option '--bogus'"), std::string::npos);
  auto bad_value = testutil::run(testutil::zuvo_bin(), {"--video", "secam"});
  EXPECT_EQ(bad_value.status, 2);
  EXPECT_NE(bad_value.err.find("pal or ntsc"), std::string::npos);
}
