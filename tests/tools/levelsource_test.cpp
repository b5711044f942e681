// Level descriptions: the chunks they make, their errors, and vkbuild on
// the demo disc sources.
#include "tools/lib/levelsource.h"

#include <gtest/gtest.h>

#include <cstring>

#include "GAME/levels/heart/pchute.h"
#include "VK/simulate.h"
#include "VK/vkbricks.h"
#include "VK/vkpath.h"
#include "VK/vkprim.h"
#include "VK/vkskel.h"
#include "support/testutil.h"
#include "tools/enginelevel.h"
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
  // The disc check finds nothing to warn of on the demo disc.
  EXPECT_EQ(built.err, "");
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

// What the program would skip without a word, or refuse to load, is
// refused at its line: classes and properties it does not know or that a
// record's class does not have, values of another form than the property
// reads, and a level without a world tree.
TEST(LevelSource, WhatTheProgramWouldSkipOrRefuseIsRefusedAtItsLine) {
  const std::string world = "level a\nworld VKWorld 1\n";
  struct Case {
    std::string text, error;
  } cases[] = {
      // Classes.
      {"level a\nworld VKWrld 1\nend\n", "s.lvl: line 2: unknown brick class 'VKWrld'"},
      {world + "  child VKBrik 2\n  end\nend\n", "s.lvl: line 3: unknown brick class 'VKBrik'"},
      {world + "  act VKWiat 2\n  end\nend\n", "s.lvl: line 3: unknown act class 'VKWiat'"},
      {world + "  prim VKPrimSphre\n  end\nend\n", "s.lvl: line 3: unknown primitive class 'VKPrimSphre'"},
      {world + "  act VKBrick 2\n  end\nend\n", "s.lvl: line 3: unknown act class 'VKBrick'"},
      {world + "  prim VKPrim\n  end\nend\n",
       "s.lvl: line 3: the program makes no object of the primitive class 'VKPrim'"},
      // Properties.
      {world + "  prop VKWorld.m_Bogus int 1\nend\n", "s.lvl: line 3: unknown property 'VKWorld.m_Bogus'"},
      {world + "  prop VKWrld.m_nFlags int 1\nend\n", "s.lvl: line 3: unknown property 'VKWrld.m_nFlags'"},
      {world + "  prop VKModel.m_3dModelID resource GMDL \"ball\" \"\"\nend\n",
       "s.lvl: line 3: a VKWorld has no property 'VKModel.m_3dModelID'"},
      {world + "  act VKWait 2\n    prop VKBrick.m_nFlags int 1\n  end\nend\n",
       "s.lvl: line 4: a VKWait has no property 'VKBrick.m_nFlags'"},
      {world + "  prim VKPrimSphere\n    prop VKAct.m_OnActivate id 1\n  end\nend\n",
       "s.lvl: line 4: a VKPrimSphere has no property 'VKAct.m_OnActivate'"},
      // Forms.
      {world + "  child VKModel 2\n    prop VKModel.m_3dModelID text \"ball\"\n  end\nend\n",
       "s.lvl: line 4: 'VKModel.m_3dModelID' is a VKPropResource: it is written as 'resource', not 'text'"},
      {world + "  prop VKBrick.m_nFlags real 1.5\nend\n",
       "s.lvl: line 3: 'VKBrick.m_nFlags' is a VKPropFlags: it is written as 'int' or 'id', not 'real'"},
      {world + "  act VKSkeletonAnim 2\n    prop VKSkeletonAnim.m_rSpeed int 5\n  end\nend\n",
       "s.lvl: line 4: 'VKSkeletonAnim.m_rSpeed' is a VKPropReal: it is written as 'real', not 'int'"},
      {world + "  child VKPath 2\n    prop VKPath.m_Points vect 1 2 3\n  end\nend\n",
       "s.lvl: line 4: 'VKPath.m_Points' is a VKPropVectList: it is written as 'vects' or 'ring', not 'vect'"},
      {world + "  prop VKWorld.m_SoundBankName ints 1\nend\n",
       "s.lvl: line 3: 'VKWorld.m_SoundBankName' is a VKPropText: it is written as 'text', not 'ints'"},
      {world + "  act VKFollowBox 2\n    prop VKFollowBox.m_Box matrix 1 0 0 0 1 0 0 0 1 0 0 0\n  end\nend\n",
       "s.lvl: line 4: 'VKFollowBox.m_Box' is a VKPropBox: it is written as 'box', not 'matrix'"},
      {world + "  child VKModel 2\n    prop VKModel.m_StaticColors ints 1\n  end\nend\n",
       "s.lvl: line 4: 'VKModel.m_StaticColors' is a VKPropColorList, which a level description does not write"},
      // A real of the heart's shield under the id kind reads a real: the
      // field's own kind counts.
      {world + "  act PHeartShield 2\n    prop PHeartShield.m_Strength int 1\n  end\nend\n",
       "s.lvl: line 4: 'PHeartShield.m_Strength' is a VKPropReal: it is written as 'real', not 'int'"},
      // The form a field loads counts, not the kind it is registered under:
      // the light pulse's period is registered as a real and loads an int
      // (a real 45 would load as 1110704128 frames).
      {world + "  child VKLight 2\n    act JQLightPuls 3\n      prop JQLightPuls.pulsfreq real 45\n    end\n  end\nend\n",
       "s.lvl: line 5: 'JQLightPuls.pulsfreq' is a VKPropInt: it is written as 'int' or 'id', not 'real'"},
      // A skeleton's animation names no sequence (the program would skip it).
      {world + "  child VKSkeletonModel 2\n    act VKSkeletonAnim 3\n"
               "      prop VKSkeletonAnim.m_SeqID resource GSEQ \"dolphin_loops\" \"\"\n    end\n  end\nend\n",
       "s.lvl: line 5: unknown property 'VKSkeletonAnim.m_SeqID'"},
      // Levels without a world tree (a file cut before it, too).
      {"level a\ntexture t solid size 8 8\nscreen VKBrick 1\nend\n",
       "s.lvl: line 1: level a has no world tree ('world CLASS ID'): the program loads no level without one"},
      {world + "end\nlevel b like a\nlevel c\ngeneral\n",
       "s.lvl: line 5: level c has no world tree ('world CLASS ID'): the program loads no level without one"},
      // Effects play from the banks that the world names: a world that has
      // no such property would leave them silent.
      {"soundbank b\n  sound x synth chirp\nend\nlevel a\nsfx s b x\nworld VKBrick 1\nend\n",
       "s.lvl: line 6: the level's effects play from sound banks that its world names: a VKBrick has no property "
       "'VKWorld.m_SoundBankList'"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    try {
      compile_disc({{"s.lvl", c.text}}, ".");
      ADD_FAILURE() << "compiled";
    } catch (const std::runtime_error &e) {
      EXPECT_EQ(std::string(e.what()), c.error);
    }
  }
}

// Every form a property's kind reads compiles and loads as written, nothing
// skipped: 'int' and 'id' for the integer kinds, a real's bit pattern in
// hexadecimal, and a field registered under another kind than its own read
// by its own.
class LevelSourceForms : public EngineLevel {};

TEST_F(LevelSourceForms, EveryFormLoadsAsWrittenWithNothingSkipped) {
  ASSERT_EQ(Load("level a\n"
                 "world VKWorld 1\n"
                 "  flags 0x12\n"
                 "  prop VKWorld.m_SoundBankName text \"sea\"\n"
                 "  child VKPath 2\n"
                 "    prop VKPath.m_Points ring 0 0 0 2 2 4\n"
                 "    prop VKPath.m_bClosed id 1\n"
                 "  end\n"
                 "  child VKBrick 3\n"
                 "    prop VKBrick.mtx look 0 0 0 0 0 1\n"
                 "    act VKFollowBox 4\n"
                 "      prop VKFollowBox.m_Box box -1 -2 -3 1 2 3\n"
                 "      prop VKAct.m_OnActivate int 2\n"
                 "    end\n"
                 "    act VKSkeletonAnim 5\n"
                 "      prop VKSkeletonAnim.m_rSpeed int 0x3FC00001\n"
                 "      prop VKSkeletonAnim.m_nFirst id 3\n"
                 "    end\n"
                 "    act PHeartShield 6\n"
                 "      prop PHeartShield.m_Strength real 0.25\n"
                 "      prop PHeartShield.m_Act1 int 9\n"
                 "    end\n"
                 "    prim VKPrimTriangle\n"
                 "      prop VKPrimTriangle.p1 vect 1 2 3\n"
                 "      flags 0x4\n"
                 "    end\n"
                 "  end\n"
                 "end\n"),
            1);
  EXPECT_EQ(VKBase::m_nLoadFlags & VKLOAD_SKIPPED, 0);
  auto *world = Template<VKWorldProps>(1);
  ASSERT_NE(world, nullptr);
  EXPECT_STREQ(world->m_SoundBankName.GetText(), "sea");
  auto *path = Template<VKPathProps>(2);
  ASSERT_NE(path, nullptr);
  EXPECT_EQ(path->m_Points.GetCount(), 4);
  EXPECT_EQ((int32_t)path->m_bClosed, 1);
  auto *box = Template<VKFollowBoxProps>(4);
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(((const VKBox &)box->m_Box).minx, -1.0f);
  EXPECT_EQ(((const VKBox &)box->m_Box).maxz, 3.0f);
  EXPECT_EQ((int32_t)box->m_OnActivate, 2);
  auto *anim = Template<VKSkeletonAnimProps>(5);
  ASSERT_NE(anim, nullptr);
  uint32_t bits = 0;
  const float speed = anim->m_rSpeed;
  std::memcpy(&bits, &speed, 4);
  EXPECT_EQ(bits, 0x3FC00001u);  // the bits as written (a finite number)
  EXPECT_EQ((int32_t)anim->m_nFirst, 3);
  auto *shield = Template<PHeartShieldProps>(6);
  ASSERT_NE(shield, nullptr);
  EXPECT_EQ((float)shield->m_Strength, 0.25f);
  EXPECT_EQ((int32_t)shield->m_Act1, 9);
  auto *brick = Template<VKBrickProps>(3);
  ASSERT_NE(brick, nullptr);
  auto *tri = dynamic_cast<VKPrimTriangle *>(brick->GetFirstPrim());
  ASSERT_NE(tri, nullptr);
  EXPECT_EQ(((const VKVect &)tri->p1).y, 2.0f);
  EXPECT_EQ((int32_t)tri->m_nFlags, 0x4);
}

// Messages show the odd bytes of what they echo escaped (a zero byte would
// end the line early) and cut a long word short, in the level and the
// dialogue sources alike; the skeleton line names each of its forms.
TEST(LevelSource, MessagesEscapeOddBytesAndCutLongWords) {
  std::string dir = testutil::scratch_dir("messages");
  testutil::write_text(dir + "/nul.dlg", std::string("actors a\nwa\0it 3\n", 17));
  const std::string digits(1000000, '1');
  struct Case {
    std::string text, error;
  } cases[] = {
      {std::string("level a\nbo\0gus\n", 15), "s.lvl: line 2: unknown word 'bo\\x00gus'"},
      {"level a\nwo\\rd\x1B[2J\n", "s.lvl: line 2: unknown word 'wo\\x5Crd\\x1B[2J'"},
      {"level a\nworld VKWorld 1\n  prop VKBrick.m_nFlags int " + digits + "\nend\n",
       "s.lvl: line 3: the number " + std::string(64, '1') +
           "... does not fit 32 bits: -2147483648 to 2147483647, or 0x0 to 0xFFFFFFFF"},
      {"level a\nworld VKWorld 1\n  prop VKBrick.m_nFlags int 0x" + digits + "\nend\n",
       "s.lvl: line 3: the number 0x" + std::string(62, '1') +
           "... does not fit 32 bits: -2147483648 to 2147483647, or 0x0 to 0xFFFFFFFF"},
      {"level a\nworld VKWorld 1\n  prop VKBrick.m_nFlags int " + digits + "x\nend\n",
       "s.lvl: line 3: expected a number, got " + std::string(64, '1') + "..."},
      {"level a\n" + digits + "\n", "s.lvl: line 2: unknown word '" + std::string(64, '1') + "...'"},
      {"level a\nscript s \"nul.dlg\"\n", "s.lvl: line 2: nul.dlg: dialogue source line 2: unknown command wa\\x00it"},
      // A zero byte in a file's name would end the name the disc keeps there.
      {std::string("level a\0b\nworld VKWorld 1\nend\n", 27),
       "s.lvl: line 1: the program's disc name rules refuse the file name a\\x00b.vke (too long, leaving the disc "
       "folder, or with a zero byte)"},
      {std::string("discfile \"x\0.ico\" bytes 4\n", 26),
       "s.lvl: line 1: the program's disc name rules refuse the file name x\\x00.ico (too long, leaving the disc "
       "folder, or with a zero byte)"},
      {"level a\nskeleton s octo\n",
       "s.lvl: line 2: 'skeleton' is 'skeleton NAME dolphin [bones N] [keys N]', 'skeleton NAME turtle', "
       "'skeleton NAME octopus' or 'skeleton NAME chain [bones N] [length L] [keys N] [star 1] [round R] "
       "[hand FROM STEP]'"},
      // A chain's hand starts at one of its bones after the first and has
      // a step; a round chain has none.
      {"level a\nskeleton s chain bones 4 hand 4 1\n", "s.lvl: line 2: the hand's first bone is 1 to 3, got 4"},
      {"level a\nskeleton s chain bones 4 hand 2 0\n", "s.lvl: line 2: the hand's step must be above 0"},
      {"level a\nmesh m chain bones 4 round 1 hand 2 1\n", "s.lvl: line 2: a round chain has no hand"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.error.substr(0, 100));
    try {
      compile_disc({{"s.lvl", c.text}}, dir);
      ADD_FAILURE() << "compiled";
    } catch (const std::runtime_error &e) {
      const std::string what = e.what();
      EXPECT_EQ(what, c.error);
      EXPECT_LT(what.size(), 300u);
    }
  }
  EXPECT_NO_THROW(compile_levels("level a\nskeleton s octopus\nworld VKWorld 1\nend\n"));
}

// vkbuild refuses what the program would not load, or would load without a
// part of it, with the file, line and reason (odd bytes escaped), status 1,
// and writes nothing.
TEST(LevelSource, VkbuildRefusesWhatTheProgramWouldNotLoad) {
  struct Case {
    const char *name;
    std::string source, error;
  } cases[] = {
      {"kind", "level a\nworld VKWorld 1\n  child VKModel 2\n    prop VKModel.m_3dModelID text \"ball\"\n  end\nend\n",
       "vkbuild: a.lvl: line 4: 'VKModel.m_3dModelID' is a VKPropResource: it is written as 'resource', not 'text'\n"},
      {"class", "level a\nworld VKWorld 1\n  act VKNothing 2\n  end\nend\n",
       "vkbuild: a.lvl: line 3: unknown act class 'VKNothing'\n"},
      {"property", "level a\nworld VKWorld 1\n  prop VKWorld.m_Nothing int 1\nend\n",
       "vkbuild: a.lvl: line 3: unknown property 'VKWorld.m_Nothing'\n"},
      {"cut", "level a\ntexture t solid size 8 8\n",
       "vkbuild: a.lvl: line 1: level a has no world tree ('world CLASS ID'): the program loads no level without "
       "one\n"},
      {"nul", std::string("level a\nworld VKWorld 1\n  flags 0x1\0\nend\n", 41),
       "vkbuild: a.lvl: line 3: expected a number, got 0x1\\x00\n"},
      {"digits", "level a\nworld VKWorld 1\n  flags " + std::string(1000000, '9') + "\nend\n",
       "vkbuild: a.lvl: line 3: the number " + std::string(64, '9') +
           "... does not fit 32 bits: -2147483648 to 2147483647, or 0x0 to 0xFFFFFFFF\n"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    std::string data = testutil::scratch_dir(std::string("refused") + c.name);
    std::string disc = testutil::scratch_dir(std::string("refuseddisc") + c.name) + "/disc";
    testutil::write_text(data + "/config.txt", "#start\na\n#loader\na\n#levels\n!A:a\n");
    testutil::write_text(data + "/a.lvl", c.source);
    auto r = testutil::run(testutil::tool("vkbuild"), {"--out", disc, data});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, c.error);
    EXPECT_EQ(r.out, "");
    EXPECT_FALSE(testutil::file_exists(disc));
  }
}

}  // namespace levelsource_test
}  // namespace
