// The limits of the level description language that the engine sets: what
// the engine would refuse or lose is refused at its line with the rule, the
// edges compile and load, and vkbuild writes nothing of a disc that does
// not compile whole, reads nothing outside its data folder and names the
// line of every refusal.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "VK/vkbricks.h"
#include "VK/vkfile.h"
#include "VK/vkobjwiz.h"
#include "VK/vktilemap.h"
#include "support/debug_exit.h"
#include "support/testutil.h"
#include "tools/enginelevel.h"
#include "tools/lib/levelsource.h"

namespace {
namespace levellimits_test {

namespace fs = std::filesystem;

namespace {

// `depth` records nested: a world and children, each closed.
std::string Nested(int depth) {
  std::string s = "level a\nworld VKWorld 1\n";
  for (int i = 1; i < depth; i++) s += "child VKBrick " + std::to_string(i + 1) + "\n";
  for (int i = 0; i < depth; i++) s += "end\n";
  return s;
}

const std::string kCamera = "mappicture m camera 1 0 0 0 1 0 0 0 1 0 0 0 ";

class LevelLimits : public EngineLevel {};

}  // namespace

// Each source breaks one rule the engine (or the disc) keeps, and is
// refused at its line with that rule, its file named.
TEST_F(LevelLimits, WhatTheEngineRefusesIsRefusedAtItsLine) {
  std::string dir = testutil::scratch_dir("limits");
  const std::string maxId = std::to_string(VK_OBJ_NUM - 1), depth = std::to_string(levelsrc::kMaxRecordDepth);
  const std::string ids = "object ids run from 1 to " + maxId + ", not ";
  testutil::write_text(dir + "/back.dlg", "actors a\ndialog d\n  line \"x\" frames 10-2\n");
  struct Case {
    std::string text, error;
  } cases[] = {
      // Object ids.
      {"level a\nworld VKWorld 0\n", "s.lvl: line 2: " + ids + "0"},
      {"level a\nworld VKWorld -1\n", "s.lvl: line 2: " + ids + "-1"},
      {"level a\nworld VKWorld " + std::to_string(VK_OBJ_NUM) + "\n", "line 2: " + ids + std::to_string(VK_OBJ_NUM)},
      {"level a\nscreen VKBrick 2147483647\n", "line 2: " + ids + "2147483647"},
      {"level a\nworld VKWorld 1\n  child VKBrick 2147483648\n",
       "line 3: the number 2147483648 does not fit 32 bits: -2147483648 to 2147483647, or 0x0 to 0xFFFFFFFF"},
      {"level a\nworld VKWorld 1\n  act VKWait 0x80000001\n", "line 3: " + ids + "0x80000001"},
      // One template per id: in one tree, across trees, a brick and an act.
      {"level a\nworld VKWorld 1\n  child VKBrick 2\n  end\n  child VKBrick 2\n",
       "s.lvl: line 5: object id 2 is taken already (s.lvl: line 3)"},
      {"level a\nworld VKWorld 1\nend\nscreen VKBrick 1\n", "s.lvl: line 4: object id 1 is taken already (s.lvl: line 2)"},
      {"level a\nworld VKWorld 1\n  act VKWait 1\n", "s.lvl: line 3: object id 1 is taken already"},
      // Nesting deeper than the engine reads; the deepest open record when a level ends.
      {Nested(levelsrc::kMaxRecordDepth + 1),
       "line " + std::to_string(levelsrc::kMaxRecordDepth + 2) + ": records nest at most " + depth +
           " deep: the program reads at most 84 nested chunks"},
      {Nested(200000), "line " + std::to_string(levelsrc::kMaxRecordDepth + 2) + ": records nest at most"},
      {"level a\nworld VKWorld 1\n  child VKBrick 2\n\n  end\nlevel b\n",
       "s.lvl: line 6: level a ends with an open record: the VKWorld opened at s.lvl: line 2 has no 'end'"},
      {"level a\nworld VKWorld 1\n  child VKBrick 2\n", "level a ends with an open record: the VKBrick opened at "
                                                         "s.lvl: line 3 has no 'end'"},
      // Chunk and resource class ids.
      {"level a\nchunk AB\n", "line 2: a chunk id is four printable ASCII characters, not AB"},
      {"level a\nchunk AB\x01" "C\n", "line 2: a chunk id is four printable ASCII characters, not AB\\x01C"},
      {"level a\nchunk ABCDE\n", "line 2: a chunk id is four printable ASCII characters, not ABCDE"},
      {"level a\nresource T\x7FXT x\n", "line 2: a resource class id is four printable ASCII characters"},
      {"level a\nworld VKWorld 1\n  prop VKModel.m_3dModelID resource GMD \"x\" \"\"\nend\n",
       "line 3: a resource class id is four printable ASCII characters, not GMD"},
      // Numbers of 32 bits.
      {"level a\nworld VKWorld 1\n  prop VKBrick.m_nFlags int 2147483648\nend\n", "line 3: the number 2147483648 does"},
      {"level a\nworld VKWorld 1\n  prop VKBrick.m_nFlags int -2147483649\nend\n", "line 3: the number -2147483649"},
      {"level a\nworld VKWorld 1\n  prop X.m_List ints 1 4294967295\nend\n", "line 3: the number 4294967295 does"},
      {"level a\nworld VKWorld 1\n  flags 0x100000000\nend\n", "line 3: the number 0x100000000 does not fit"},
      // Sizes the engine would skip or clip.
      {"level a\nloadingscreen \"abc\" -1\n", "line 2: a loading screen's size is 0 to the 3 bytes of its picture, not -1"},
      {"level a\nloadingscreen \"abc\" 4\n", "line 2: a loading screen's size is 0 to the 3 bytes of its picture, not 4"},
      {"level a\nloadingscreen \"abc\" 2147483647\n", "not 2147483647"},
      {"level a\ntilemap 0 0 0 1 1 1 2 1 1 -1\n", "line 2: a tile map's entry count is not negative"},
      {"level a\ntilemap 0 0 0 1 1 1 2 1 1 22529\nblock 0 0 0 5\ngeneral\n",
       "line 2: a tile map's entry count is 1 (the ids listed) to 22528, not 22529"},
      {"level a\ntilemap 0 0 0 1 1 1 2 1 1 1\nblock 0 0 0 5 6\n",
       "s.lvl: line 2: a tile map's entry count is 2 (the ids listed) to 22528, not 1"},
      // A map camera the map cannot look through.
      {"level a\n" + kCamera + "fov 40 near 10 far 5\n", "line 2: a map camera's near plane is above 0 and before its "
                                                       "far plane, not near 10 far 5"},
      {"level a\n" + kCamera + "fov 40 near 5 far 5\n", "line 2: a map camera's near plane"},
      {"level a\n" + kCamera + "fov 40 near 0 far 5\n", "line 2: a map camera's near plane"},
      {"level a\n" + kCamera + "fov 180 near 1 far 5\n", "line 2: a map camera's field of view is above 0 and below "
                                                       "180 degrees, not 180"},
      // A dialogue line the driver could never end in time.
      {"level a\nscript s \"back.dlg\"\n", "line 2: back.dlg: dialogue source line 3: a frame range is START-END"},
      // Work without bounds.
      {"musicbank m\n  stream s synth music seconds 20000\nend\n",
       "line 2: a synthesised music stream lasts at most 300 seconds"},
      {"musicbank m\n  stream s synth music seconds 1e30\nend\n", "line 2: a synthesised music stream lasts at most"},
      {"musicbank m\n  stream s synth music seconds 0\nend\n", "line 2: a synthesised sound lasts more than 0 seconds, "
                                                               "not 0"},
      {"soundbank b\n  sound s synth chirp seconds -1\nend\n", "line 2: a synthesised sound lasts more than 0 seconds"},
      {"soundbank b\n  sound s synth chirp seconds 0.00001\nend\n", "line 2: a synthesised sound lasts one sample at "
                                                                  "least"},
      {"soundbank b\n  sound s synth surf seconds 61\nend\n", "line 2: a synthesised sound lasts at most 60 seconds"},
      {"mapexport \"m.tkp\"" + [] {
         std::string p;
         for (int i = 0; i < 65; i++) p += " picture \"p.png\"";
         return p;
       }() + "\n",
       "line 1: a map export file holds at most 64 pictures and 64 depth pictures"},
      {"level a\ntexture f font tile 8 8 count 1073741824\n",
       "line 2: a font of 8 x 8 tiles has at most 4096 of them (a 512 x 512 picture), not 1073741824"},
      {"level a\ntexture f font tile 6 8 count 2147483647\n", "line 2: a font of 6 x 8 tiles has at most 5440 of them"},
      // Names the disc cannot hold.
      {"level ../../escape\n", "line 1: the program's disc name rules refuse the file name ../../escape.vke"},
      {"level " + std::string(300, 'n') + "\n", "line 1: the program's disc name rules refuse the file name nnnn"},
      {"discfile \"" + std::string(300, 'd') + "\" bytes 4\n", "line 1: the program's disc name rules refuse"},
      {"level abcdefghij\nworld VKWorld 1\nend\nlevel abcxxfghij\nworld VKWorld 1\nend\n",
       "the files abcdefghij.vke and abcxxfghij.vke of the disc are both kept as ROVEROZU/DATA/ABCFGHIJ.VKE"},
      {"discfile \"config.txt\" bytes 4\n", "two files of the disc are named config.txt"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text.substr(0, 80));
    try {
      compile_disc({{"s.lvl", c.text}}, dir);
      ADD_FAILURE() << "compiled";
    } catch (const std::runtime_error &e) {
      EXPECT_NE(std::string(e.what()).find(c.error), std::string::npos) << e.what();
      EXPECT_EQ(std::string(e.what()).find("std::"), std::string::npos) << e.what();
    }
  }
}

// The edges of every limit compile, and the engine loads the level: the
// deepest nesting, the last object id, every printable chunk id, the
// largest numbers, a loading screen of 0 and of all its bytes, a tile map
// of the most entries the engine honours.
TEST_F(LevelLimits, TheEdgesCompileAndLoad) {
  std::string level = "level a\n"
                      "chunk ~!z#\n"
                      "loadingscreen \"abc\" 0\n"
                      "loadingscreen \"abc\" 3\n"
                      "tilemap 0 0 0 1 1 1 2 1 1 22528\n"
                      "block 0 0 0 5\n" +
                      kCamera + "fov 179 near 0.001 far 0.002\n" +
                      "world VKWorld " + std::to_string(VK_OBJ_NUM - 1) + "\n"
                      "  prop VKBrick.m_nFlags int 0xFFFFFFFF\n"
                      "  prop VKBrick.m_nFlags int 2147483647\n"
                      "  prop VKBrick.m_nFlags int -2147483648\n";
  for (int i = 1; i < levelsrc::kMaxRecordDepth; i++) level += "child VKBrick " + std::to_string(i + 1) + "\n";
  for (int i = 0; i < levelsrc::kMaxRecordDepth; i++) level += "end\n";
  ASSERT_EQ(Load(level), 1);
  const VKBaseProps *deepest = game->GetMapObj(levelsrc::kMaxRecordDepth);
  ASSERT_NE(deepest, nullptr);
  EXPECT_NE(game->GetMapObj(VK_OBJ_NUM - 1), nullptr);
}

// One record deeper than the compiler takes, written by hand, is what the
// engine refuses: the compiler's bound is the engine's.
TEST_F(LevelLimits, OneRecordDeeperIsWhatTheEngineRefuses) {
  LevelWriter l;
  l.t.brick("BRTR", "VKWorld", 1).prop("VKBrick", "m_nFlags").i32(0).body();
  for (int i = 1; i <= levelsrc::kMaxRecordDepth; i++)
    l.t.brick("CHBR", "VKBrick", i + 1).prop("VKBrick", "m_nFlags").i32(0).body();
  for (int i = 0; i <= levelsrc::kMaxRecordDepth; i++) l.t.end();
  EXPECT_DEBUG_EXIT(LoadLevel(l.bytes()), 1, "Too many nested chunks.");
}

// vkbuild writes nothing unless the whole disc compiles, and names the
// source and line of the refusal: a bad level name after good sources
// leaves no disc folder at all.
TEST(LevelLimitsBuild, NothingIsWrittenUnlessTheWholeDiscCompiles) {
  struct Case {
    std::string source, error;
  } cases[] = {
      {"level ../../escape\n", "vkbuild: b.lvl: line 1: the program's disc name rules refuse the file name "
                               "../../escape.vke"},
      {"level " + std::string(300, 'x') + "\n", "vkbuild: b.lvl: line 1: the program's disc name rules refuse"},
      {"level bb\nworld VKWorld 1\n", "vkbuild: b.lvl: the end: level bb ends with an open record: the VKWorld "
                                      "opened at b.lvl: line 2 has no 'end'"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.source.substr(0, 40));
    std::string data = testutil::scratch_dir("partial"), disc = testutil::scratch_dir("partialdisc") + "/disc";
    testutil::write_text(data + "/config.txt", "#start\na\n#loader\na\n#levels\n!A:a\n");
    testutil::write_text(data + "/a.lvl", "soundbank s\n  sound x synth chirp\nend\ndiscfile \"i.ico\" bytes 8\n"
                                          "level a\nworld VKWorld 1\nend\n");
    testutil::write_text(data + "/b.lvl", c.source);
    auto r = testutil::run(testutil::tool("vkbuild"), {"--out", disc, data});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(c.error), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_FALSE(fs::exists(disc));
    EXPECT_FALSE(fs::exists(data + "/../escape.vke"));
  }
}

// Links inside the data folder lead nowhere outside it: an include, a PNG,
// a level source and config.txt that are links out are refused with their
// names, and nothing of what they lead to is printed.
TEST(LevelLimitsBuild, SourcesStayInsideTheDataFolderAfterLinks) {
  std::string outside = testutil::scratch_dir("outside");
  testutil::write_text(outside + "/secret.txt", "SECRET FIRST LINE\n");
  testutil::write_text(outside + "/config.txt", "#start\na\n#loader\na\n#levels\n!A:a\n");
  struct Case {
    std::string link, target, source, error;
  } cases[] = {
      {"inc.txt", outside + "/secret.txt", "include \"inc.txt\"\n",
       "vkbuild: a.lvl: line 1: the file inc.txt is a link that leads out of the data folder"},
      {"sub", outside, "include \"sub/secret.txt\"\n",
       "vkbuild: a.lvl: line 1: the file sub/secret.txt is a link that leads out of the data folder"},
      {"p.png", outside + "/secret.txt", "level a\ntexture t png \"p.png\"\n",
       "vkbuild: a.lvl: line 2: the file p.png is a link that leads out of the data folder"},
      {"z.lvl", outside + "/secret.txt", "level a\n", "vkbuild: the file z.lvl is a link that leads out of the data "
                                                      "folder"},
      {"config.txt", outside + "/config.txt", "level a\n", "vkbuild: the file config.txt is a link that leads out"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.link);
    std::string data = testutil::scratch_dir("linked"), disc = testutil::scratch_dir("linkeddisc") + "/disc";
    if (c.link != "config.txt") testutil::write_text(data + "/config.txt", "#start\na\n#loader\na\n#levels\n!A:a\n");
    testutil::write_text(data + "/a.lvl", c.source);
    ASSERT_EQ(symlink(c.target.c_str(), (data + "/" + c.link).c_str()), 0);
    auto r = testutil::run(testutil::tool("vkbuild"), {"--out", disc, data});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(c.error), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("SECRET"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(disc));
  }
  // A link that stays inside the folder is followed.
  std::string data = testutil::scratch_dir("linkedin"), disc = testutil::scratch_dir("linkedindisc") + "/disc";
  testutil::write_text(data + "/config.txt", "#start\na\n#loader\na\n#levels\n!A:a\n");
  testutil::write_text(data + "/parts/world.inc", "world VKWorld 1\nend\n");
  testutil::write_text(data + "/a.lvl", "level a\ninclude \"inc\"\n");
  ASSERT_EQ(symlink("parts/world.inc", (data + "/inc").c_str()), 0);
  auto r = testutil::run(testutil::tool("vkbuild"), {"--out", disc, data});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "config.txt\na.vke\n");
}

}  // namespace levellimits_test
}  // namespace
