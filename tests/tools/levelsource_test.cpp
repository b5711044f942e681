// Level descriptions: the chunks they make, their errors, and vkbuild on
// the demo disc sources.
#include "tools/lib/levelsource.h"

#include <gtest/gtest.h>

#include "support/testutil.h"
#include "tools/lib/chunkwriter.h"
#include "tools/lib/levelchunks.h"

namespace {
namespace levelsource_test {

namespace {

// The top-level chunk ids of a level file (after the 40-byte header).
std::vector<std::string> TopChunks(const std::vector<uint8_t> &f) {
  std::vector<std::string> ids;
  size_t at = 0;
  // header: 4-byte kind, type string, keyword, version, four bytes
  for (size_t i = 4; i + 4 <= f.size(); i++)
    if (std::string(f.begin() + (long)i, f.begin() + (long)i + 4) == "GNRL" ||
        std::string(f.begin() + (long)i, f.begin() + (long)i + 4) == "RSRC") {
      at = i;
      break;
    }
  while (at + 8 <= f.size()) {
    ids.emplace_back(f.begin() + (long)at, f.begin() + (long)at + 4);
    uint32_t len = f[at + 4] | f[at + 5] << 8 | f[at + 6] << 16 | (uint32_t)f[at + 7] << 24;
    at += 8 + len;
  }
  return ids;
}

}  // namespace

TEST(LevelSource, ChunksComeInOrderWithTheClassTableBeforeTheTrees) {
  auto levels = compile_levels("# comment\n"
                               "level a\n"
                               "general\n"
                               "resource TTXT x text \"1\"\n"
                               "resource TTXT y lang 2 nocreate\n"
                               "worlddim 0 0 0 1 1 1 1 1 1\n"
                               "world VKWorld 1\n"
                               "  flags 0x12\n"
                               "end\n"
                               "loadingscreen \"pic\"\n"
                               "level b\n"
                               "world VKBrick 1\n"
                               "end\n");
  ASSERT_EQ(levels.size(), 2u);
  EXPECT_EQ(levels[0].name, "a");
  EXPECT_EQ(TopChunks(levels[0].bytes),
            (std::vector<std::string>{"GNRL", "RSRC", "WDIM", "LDSC", "CLAS", "BRTR"}));
  ChunkWriter w;
  levelchunks::loading_screen(w, {'p', 'i', 'c'});
  EXPECT_EQ(w.size(), 8u + 4u + 3u);
}

// A level like another starts with the other's lines (read again, also
// those of its includes) and goes on with its own: the same file as the
// other but for its own additions.
TEST(LevelSource, ALevelLikeAnotherRepeatsItsLines) {
  const std::string a =
      "level a\n"
      "general\n"
      "resource TTXT x text \"1\"\n"
      "world VKWorld 1\n"
      "  flags 0x12\n"
      "end\n";
  auto levels = compile_levels(a + "level b like a\n" + "level c like a\nscreen VKBrick 2\nend\n");
  ASSERT_EQ(levels.size(), 3u);
  EXPECT_EQ(levels[1].name, "b");
  EXPECT_EQ(levels[1].bytes, levels[0].bytes);
  EXPECT_EQ(TopChunks(levels[2].bytes), (std::vector<std::string>{"GNRL", "RSRC", "CLAS", "BRTR", "SCRT"}));
}

TEST(LevelSource, ErrorsNameTheLine) {
  struct Case {
    const char *text;
    const char *error;
  } cases[] = {
      {"world VKBrick 1\n", "line 1: 'world' before the first 'level'"},
      {"level a\nbogus\n", "line 2: unknown word 'bogus'"},
      {"level a\nworld VKBrick 1\n", "ends with an open record"},
      {"level a\nworld VKBrick 1\nprop VKBrick.mtx vect 1 2\n", "line 3: 'vect' takes 3 values"},
      {"level a\nworld VKPath 1\nprop VKPath.m_Points vects 1 2 3 4\n", "line 3: 'vects' takes three numbers a point"},
      {"level a\nworld VKBrick x\n", "line 2: expected a number, got x"},
      {"level a\nloadingscreen \"open\n", "line 2: unterminated string"},
      {"level a\nworld VKBrick 1\nend\nend\n", "line 4: 'end' without an open record"},
  };
  for (const Case &c : cases) {
    try {
      compile_levels(c.text);
      ADD_FAILURE() << c.text;
    } catch (const std::runtime_error &e) {
      EXPECT_NE(std::string(e.what()).find(c.error), std::string::npos) << e.what();
    }
  }
}

TEST(LevelSource, VkbuildBuildsTheDemoDiscThatTheProgramRuns) {
  std::string disc = testutil::scratch_dir("demo");
  auto built = testutil::run(testutil::tool("vkbuild"), {"--out", disc, testutil::source_dir() + "/data"});
  ASSERT_EQ(built.status, 0) << built.err;
  EXPECT_NE(built.out.find("loader.vke\n"), std::string::npos);
  EXPECT_TRUE(testutil::file_exists(disc + "/ROVEROZU/CONFIG.TXT"));
  EXPECT_TRUE(testutil::file_exists(disc + "/ROVEROZU/DATA/LOADER.VKE"));
  auto run = testutil::run(testutil::zuvo_bin(), {"--disc", disc, "--headless", "--virtual-clock", "--frames", "90"});
  EXPECT_EQ(run.status, 0) << run.out << run.err;
  auto usage = testutil::run(testutil::tool("vkbuild"), {"--out"});
  EXPECT_EQ(usage.status, 2);
  auto missing = testutil::run(testutil::tool("vkbuild"), {"--out", disc, disc + "/nothing"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.err.find("cannot read"), std::string::npos);
  // A source must be a regular file: a folder in config.txt's place is
  // refused with the reason.
  std::string data = testutil::scratch_dir("folderconfig");
  testutil::write_text(data + "/config.txt/README", "a folder");
  auto folder = testutil::run(testutil::tool("vkbuild"), {"--out", disc, data});
  EXPECT_EQ(folder.status, 1);
  EXPECT_NE(folder.err.find("cannot read " + data + "/config.txt: a folder, not a file"), std::string::npos)
      << folder.err;
}

// A bad source ends vkbuild with its file, line and reason before anything
// is written: a new disc folder stays empty and an old disc keeps its files
// as they were.
TEST(LevelSource, VkbuildWritesNothingWhenASourceIsBad) {
  std::string data = testutil::scratch_dir("baddata"), disc = testutil::scratch_dir("baddisc") + "/disc";
  testutil::write_text(data + "/config.txt", "#start\na\n#loader\na\n#levels\n!A:a\n");
  testutil::write_text(data + "/a.lvl", "level a\ntexture t solid size 8 8\nworld VKWorld 1\nend\n");
  testutil::write_text(data + "/b.lvl", "soundbank s\n  sound x synth chirp\nend\nlevel b\nmesh m cone\n");
  auto bad = testutil::run(testutil::tool("vkbuild"), {"--out", disc, data});
  EXPECT_EQ(bad.status, 1);
  EXPECT_NE(bad.err.find("vkbuild: b.lvl: line 5: unknown mesh kind 'cone'"), std::string::npos) << bad.err;
  EXPECT_FALSE(testutil::file_exists(disc));
  testutil::write_text(data + "/b.lvl", "soundbank s\n  sound x synth chirp\nend\n");
  auto good = testutil::run(testutil::tool("vkbuild"), {"--out", disc, data});
  ASSERT_EQ(good.status, 0) << good.err;
  EXPECT_EQ(good.out, "config.txt\nsfx/s.sab\na.vke\n");
  std::vector<unsigned char> level = testutil::read_file(disc + "/ROVEROZU/DATA/A.VKE");
  EXPECT_FALSE(level.empty());
  EXPECT_FALSE(testutil::file_exists(disc + "/ROVEROZU/DATA/A.VKE.part"));
  testutil::write_text(data + "/a.lvl", "level a\ntexture t solid size 8 8\nworld VKWorld 1\n  child VKBrick x\nend\n");
  auto again = testutil::run(testutil::tool("vkbuild"), {"--out", disc, data});
  EXPECT_EQ(again.status, 1);
  EXPECT_NE(again.err.find("a.lvl: line 4: expected a number, got x"), std::string::npos) << again.err;
  EXPECT_EQ(testutil::read_file(disc + "/ROVEROZU/DATA/A.VKE"), level);
}

}  // namespace levelsource_test
}  // namespace
