#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "support/testutil.h"
#include "tools/lib/chunkwriter.h"

namespace {
namespace vkedump_test {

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

// Chunks nested as deep as the program reads are all printed.
TEST(Vkedump, TheDeepestNestingTheProgramReadsIsPrinted) {
  ChunkWriter w;
  w.header("VKED", 2, 1, 12, 1);
  for (int i = 0; i < 84; i++) w.begin("NEST");
  for (int i = 0; i < 84; i++) w.end();
  auto r = testutil::run(testutil::tool("vkedump"), {write_fixture("deepest.bin", w)});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find(std::string(2 * 83, ' ') + "NEST 0\n"), std::string::npos) << r.out;
}

TEST(Vkedump, BadInputEndsWithAMessage) {
  struct Case {
    const char *name;
    ChunkWriter w;
    const char *message;
  };
  std::vector<Case> cases(5);
  cases[0] = {"header.bin", {}, "bad header"};
  cases[0].w.raw("VKED SOMETHING ELSE");
  cases[1] = {"id.bin", {}, "bad chunk id at offset"};
  cases[1].w.header("VKED", 2, 1, 12, 1).begin("OK!!").end().begin("B\x02" "D!").end();
  cases[2] = {"length.bin", {}, "bad chunk length 99"};
  cases[2].w.header("VKED", 2, 1, 12, 1).chunk_header("LONG", 99).i32(0);
  // Chunks nested deeper than the program reads (it keeps a record for
  // each open chunk): refused, not walked down to the bottom.
  cases[3] = {"deep.bin", {}, "chunks nest deeper than 84 at offset 713: Too many nested chunks."};
  cases[4] = {"deeper.bin", {}, "chunks nest deeper than 84 at offset 713: Too many nested chunks."};
  for (int depth : {85, 100000}) {
    ChunkWriter &w = cases[depth == 85 ? 3 : 4].w;
    w.header("VKED", 2, 1, 12, 1);
    for (int i = 0; i < depth; i++) w.begin("NEST");
    for (int i = 0; i < depth; i++) w.end();
  }
  for (Case &c : cases) {
    auto r = testutil::run(testutil::tool("vkedump"), {write_fixture(c.name, c.w)});
    EXPECT_EQ(r.status, 1) << c.name;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << c.name << ": " << r.err;
    EXPECT_EQ(r.out, "") << c.name;
  }
  auto missing = testutil::run(testutil::tool("vkedump"), {testutil::scratch_dir("vkedump-none") + "/none.vke"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.err.find("cannot read the file: No such file or directory"), std::string::npos) << missing.err;
  // Only a regular file of at most 64 MiB is read: a folder, a device that
  // never ends, a fifo with no writer and a larger file are refused at once
  // (a file of exactly the limit is read and judged).
  std::string dir = testutil::scratch_dir("vkedump-files");
  ASSERT_EQ(mkfifo((dir + "/fifo").c_str(), 0600), 0);
  std::string big = dir + "/big.vke", limit = dir + "/limit.vke";
  testutil::write_text(big, "");
  testutil::write_text(limit, "");
  ASSERT_EQ(truncate(big.c_str(), (64 << 20) + 1), 0);
  ASSERT_EQ(truncate(limit.c_str(), 64 << 20), 0);
  struct File {
    std::string path;
    const char *message;
  } files[] = {
      {dir, "cannot read the file: a folder, not a file"},
      {"/dev/zero", "cannot read the file: not a regular file"},
      {dir + "/fifo", "cannot read the file: not a regular file"},
      {big, "cannot read the file: larger than 67,108,864 bytes"},
      {limit, "not a chunked data file (bad header)"},
  };
  for (const File &f : files)
    for (bool tree : {false, true}) {
      if (tree && f.path == limit) continue;  // the tree reader has its own words for it
      std::vector<std::string> args = {f.path};
      if (tree) args.insert(args.begin(), "--tree");
      auto r = testutil::run(testutil::tool("vkedump"), args);
      EXPECT_EQ(r.status, 1) << f.path;
      EXPECT_EQ(r.err, "vkedump: " + f.path + ": " + f.message + "\n");
      EXPECT_EQ(r.out, "");
    }
  auto usage = testutil::run(testutil::tool("vkedump"), {});
  EXPECT_EQ(usage.status, 2);
  EXPECT_NE(usage.err.find("Usage: vkedump FILE"), std::string::npos);
}

}  // namespace vkedump_test
}  // namespace
