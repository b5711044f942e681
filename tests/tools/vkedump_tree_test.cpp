// vkedump --tree on level files built with the template writer.
#include <gtest/gtest.h>

#include "support/testutil.h"
#include "tools/lib/levelsource.h"
#include "tools/lib/templatewriter.h"

namespace {
namespace vkedump_tree_test {

namespace {

std::string WriteLevel(const std::string &name, bool unknownClass) {
  VKClassTable classes;
  // The trees get a writer of their own because the class table is filled while the templates are
  // written, yet stands before them in the file. It may be written out only after the last
  // template is closed.
  ChunkWriter trees;
  TemplateWriter t(trees, classes);
  t.brick("BRTR", "VKBrick", 1).prop("VKBrick", "m_nFlags").i32(0x12);
  // Nine numbers for the axes, then the position (5, 6, 7). After body() come the brick's
  // children, up to the end() that closes it.
  t.prop("VKBrick", "mtx").matrix({1, 0, 0, 0, 1, 0, 0, 0, 1, 5, 6, 7}).body();
  // The 3 is the id of the child brick, which is written only later.
  t.act("VKAct", 2).prop("VKAct", "m_OnActivate").i32(3).prop("VKAct", "m_nFlags").i32(2).end();
  // The unknown record sits between the act and the child brick, so a reader that lost its place
  // while skipping it would miss brick 3.
  if (unknownClass) t.act("SomeGameAct", 5).prop("SomeGameAct", "m_Speed").real(2).end();
  t.brick("CHBR", "VKBrick", 3).body().end();
  t.end();
  ChunkWriter w;
  w.header("VKED", 2, 1, 12, 1);
  classes.write(w);
  w.raw(trees.bytes().data(), trees.bytes().size());
  std::string path = testutil::scratch_dir("vkedump_tree_" + name) + "/level.vke";
  w.save(path);
  return path;
}

}  // namespace

TEST(VkedumpTree, PrintsEveryTemplateWithItsProperties) {
  auto r = testutil::run(testutil::tool("vkedump"), {"--tree", WriteLevel("plain", false)});
  ASSERT_EQ(r.status, 0) << r.err;
  // Properties absent from the file are printed too: m_OnDeactivate as 0, and brick 3, written
  // with none, with flags 0x32 and an identity matrix. The order is not the file's, where
  // m_OnActivate comes before the act's m_nFlags.
  EXPECT_EQ(r.out,
            "world tree:\n"
            "brick VKBrick id 1 flags 0x12\n"
            "  m_nFlags (VKPropFlags) = 0x12\n"
            "  mtx (VKPropMatrix) = (1, 0, 0) (0, 1, 0) (0, 0, 1) (5, 6, 7)\n"
            "  act VKAct id 2 flags 0x2\n"
            "    m_nFlags (VKPropFlags) = 0x2\n"
            "    m_OnActivate (VKPropID) = 3\n"
            "    m_OnDeactivate (VKPropID) = 0\n"
            "  brick VKBrick id 3 flags 0x32\n"
            "    m_nFlags (VKPropFlags) = 0x32\n"
            "    mtx (VKPropMatrix) = (1, 0, 0) (0, 1, 0) (0, 0, 1) (0, 0, 0)\n");
}

TEST(VkedumpTree, NotesRecordsOfClassesTheProgramDoesNotHave) {
  auto r = testutil::run(testutil::tool("vkedump"), {"--tree", WriteLevel("unknown", true)});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("brick VKBrick id 3"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("id 5"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("(records or properties of unknown classes were skipped)"), std::string::npos) << r.out;
}

TEST(VkedumpTree, ABadLevelFileEndsWithItsLoadError) {
  ChunkWriter w;
  w.header("VKED", 2, 1, 12, 1);
  // The header and this chunk are well formed; what the file lacks is a tree, so the failure comes
  // from loading the level.
  w.begin("GNRL").i32(19980331).i32(0).end();
  std::string path = testutil::scratch_dir("vkedump_tree_bad") + "/level.vke";
  w.save(path);
  auto r = testutil::run(testutil::tool("vkedump"), {"--tree", path});
  EXPECT_NE(r.status, 0);
  EXPECT_NE((r.out + r.err).find("Load error: Brick Tree not found."), std::string::npos) << r.out << r.err;
}

TEST(VkedumpTree, ListsTheLevelsResourcesBeforeItsTrees) {
  auto levels = compile_levels(
      "level a\n"
      "texture sand solid size 8 8 color 1 0.9 0.6\n"
      "material sand texture sand\n"
      "resource TTXT hello sub greeting lang 2 text \"Hallo\"\n"
      "world VKWorld 1\n"
      "end\n");
  std::string path = testutil::scratch_dir("vkedump_tree_resources") + "/level.vke";
  testutil::write_file(path, levels.at(0).bytes);
  auto r = testutil::run(testutil::tool("vkedump"), {"--tree", path});
  ASSERT_EQ(r.status, 0) << r.err;
  // Only the text before the trees is compared. The texture and the material share the name sand
  // and are listed as separate resources by type.
  EXPECT_EQ(r.out.substr(0, r.out.find("world tree:")),
            "resources:\n"
            "  GTEX \"sand\" \"\" flags 0x1, 320 bytes\n"
            "  GMAT \"sand\" \"\" flags 0x1, 33 bytes\n"
            "  TTXT \"hello\" \"greeting\" flags 0x30001, 14 bytes\n");
}

}  // namespace vkedump_tree_test
}  // namespace
