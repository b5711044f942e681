// vkedump --script on the dialogue fixture level, on a damaged file and on
// levels whose source names dialogue files.
#include <gtest/gtest.h>

#include "support/testutil.h"
#include "tools/lib/dialogfixture.h"
#include "tools/lib/levelsource.h"

namespace {
namespace vkedump_script_test {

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

// A level source's "script" line compiles a dialogue file of the data
// folder: one record per language with texts, or one for every language;
// a fault in the dialogue file names both files and lines.
TEST(VkedumpScript, LevelSourcesCompileDialogueFiles) {
  std::string dir = testutil::scratch_dir("vkedump_script_source");
  testutil::write_text(dir + "/two.dlg", "actors a\ninit a d\ndialog d\n  line \"Hi\" lang 1 \"Hallo\"\n");
  testutil::write_text(dir + "/one.dlg", "actors a\ndialog d\n  line \"Hi\"\n");
  testutil::write_text(dir + "/bad.dlg", "actors a\ndialog d\n  bogus\n");
  std::vector<CompiledFile> files =
      compile_disc({{"s.lvl", "level a\nscript two \"two.dlg\"\nscript one \"one.dlg\"\nworld VKWorld 1\nend\n"}}, dir);
  ASSERT_EQ(files.size(), 1u);
  testutil::write_file(dir + "/a.vke", files[0].bytes);
  auto r = testutil::run(testutil::tool("vkedump"), {"--script", dir + "/a.vke"});
  ASSERT_EQ(r.status, 0) << r.err;
  for (const char *want : {"GSCR \"two\" \"\" language 0 version 19990125\n", "      line \"Hi\"\n",
                           "GSCR \"two\" \"\" language 1 version 19990125\n", "      line \"Hallo\"\n",
                           "GSCR \"one\" \"\" every language version 19990125\n"})
    EXPECT_NE(r.out.find(want), std::string::npos) << want << "\n" << r.out;

  for (const char *source : {"level a\nscript bad \"bad.dlg\"\n", "level a\nscript bad \"none.dlg\"\n",
                             "level a\nscript bad \"../bad.dlg\"\n", "level a\nscript bad\n"}) {
    try {
      compile_disc({{"s.lvl", source}}, dir);
      ADD_FAILURE() << source;
    } catch (const std::runtime_error &e) {
      std::string what = e.what();
      EXPECT_NE(what.find("s.lvl: line 2: "), std::string::npos) << what;
      if (std::string(source).find("\"bad.dlg\"") != std::string::npos) {
        EXPECT_NE(what.find("bad.dlg: dialogue source line 3: unknown command bogus"), std::string::npos) << what;
      }
    }
  }
}

}  // namespace vkedump_script_test
}  // namespace
