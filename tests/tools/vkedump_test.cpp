#include <gtest/gtest.h>

#include <string>

#include "support/testutil.h"
#include "tools/lib/chunkwriter.h"

namespace {

// Each test writes into its own folder (tests run in parallel).
std::string write_fixture(const std::string &name, const ChunkWriter &w) {
  std::string dir = std::string("vkedump-") + ::testing::UnitTest::GetInstance()->current_test_info()->name();
  static std::string made;
  if (made != dir) made = testutil::scratch_dir(dir);
  std::string path = made + "/" + name;
  w.save(path);
  return path;
}

}  // namespace

TEST(Vkedump, PrintsKindTypeVersionAndTheChunkTree) {
  ChunkWriter w;
  w.header("VKED", 2, 1, 12, 1);
  w.begin("GNRL").i32(5);
  w.begin("SUB1").i32(1).end();
  w.begin("SUB2").begin("DEEP").str("abc").end().end(3);
  w.end();
  w.begin("LEAF").real(2.0f).str("name").end(1);
  std::string path = write_fixture("level.vke", w);
  auto r = testutil::run(testutil::tool("vkedump"), {path});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "kind: VKED\n"
            "type: BINARY\n"
            "version: 0x02010C01\n"
            "GNRL 43 (fields 4)\n"
            "  SUB1 4\n"
            "  SUB2 19\n"
            "    DEEP 8\n"
            "LEAF 14\n");
}

TEST(Vkedump, TextTypeAndTrailingBytes) {
  ChunkWriter w;
  w.header("GMAT", 1, 0, 0, 255, "TEXT");
  w.begin("ONE!").end();
  w.raw("xyz");
  auto r = testutil::run(testutil::tool("vkedump"), {write_fixture("mat.bin", w)});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "kind: GMAT\ntype: TEXT\nversion: 0x010000FF\nONE! 0\n(3 trailing bytes)\n");
}

TEST(Vkedump, BadInputEndsWithAMessage) {
  struct Case {
    const char *name;
    ChunkWriter w;
    const char *message;
  };
  std::vector<Case> cases(3);
  cases[0] = {"header.bin", {}, "bad header"};
  cases[0].w.raw("VKED SOMETHING ELSE");
  cases[1] = {"id.bin", {}, "bad chunk id at offset"};
  cases[1].w.header("VKED", 2, 1, 12, 1).begin("OK!!").end().begin("B\x02" "D!").end();
  cases[2] = {"length.bin", {}, "bad chunk length 99"};
  cases[2].w.header("VKED", 2, 1, 12, 1).chunk_header("LONG", 99).i32(0);
  for (Case &c : cases) {
    auto r = testutil::run(testutil::tool("vkedump"), {write_fixture(c.name, c.w)});
    EXPECT_EQ(r.status, 1) << c.name;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << c.name << ": " << r.err;
    EXPECT_EQ(r.out, "") << c.name;
  }
  auto missing = testutil::run(testutil::tool("vkedump"), {testutil::scratch_dir("vkedump-none") + "/none.vke"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.err.find("cannot open"), std::string::npos);
  auto usage = testutil::run(testutil::tool("vkedump"), {});
  EXPECT_EQ(usage.status, 2);
  EXPECT_NE(usage.err.find("Usage: vkedump FILE"), std::string::npos);
}
