// vkedump --script on the dialogue fixture level and on a damaged file.
#include <gtest/gtest.h>

#include "support/testutil.h"
#include "tools/lib/dialogfixture.h"

TEST(VkedumpScript, PrintsTheScriptOfEveryLanguage) {
  std::string dir = testutil::scratch_dir("vkedump_script");
  testutil::write_file(dir + "/level.vke", tools::dialog_level({}));
  auto r = testutil::run(testutil::tool("vkedump"), {"--script", dir + "/level.vke"});
  ASSERT_EQ(r.status, 0) << r.err;
  for (const char *want : {"GSCR \"dlg\" \"\" language 0 version 19990125\n",
                           "GSCR \"dlg\" \"\" language 1 version 19990125\n", "    init 0 = 0\n",
                           "    dialog 0: 2 lines\n", "      set 0 = 1\n",
                           "      line \"Hello, dolphin!\" talk \"@\\x01\\x01\" message 'WAVE' \"1.5 -2 // the words\"\n",
                           "      line \"Gr\\xFC\\xDF dich.\"\n", "    dialog 1: 1 lines\n"})
    EXPECT_NE(r.out.find(want), std::string::npos) << want << "\n" << r.out;

  std::vector<uint8_t> bad = tools::dialog_level({});
  bad.resize(bad.size() - 7);  // the last chunk now runs past the end
  testutil::write_file(dir + "/bad.vke", bad);
  r = testutil::run(testutil::tool("vkedump"), {"--script", dir + "/bad.vke"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("damaged chunk"), std::string::npos) << r.err;
}
