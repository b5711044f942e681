/*
 * Pins the exact bytes ChunkWriter produces by comparing them with vectors spelled out by hand,
 * and checks that chunks opened and closed out of balance throw.
 */
#include "tools/lib/chunkwriter.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace {
namespace chunkwriter_test {

namespace {

std::vector<uint8_t> bytes_of(const std::string &s) { return std::vector<uint8_t>(s.begin(), s.end()); }

}  // namespace

TEST(ChunkWriter, HeaderChunksAndTypedValuesAreLittleEndian) {
  ChunkWriter w;
  w.header("VKED", 2, 1, 12, 1);
  std::string head = "VKED BINARY FORMAT, VERSION 2.1.12.1.\r\n\r\n";
  EXPECT_EQ(w.bytes(), bytes_of(head));
  w.begin("GNRL").i32(-2).i16(0x1234).c8('x').real(1.0f).begin("SUB1").end(2).end(1);
  std::vector<uint8_t> expect = bytes_of(head + "GNRL");
  expect.insert(expect.end(), {4 + 2 + 1 + 4 + 8 + 2 + 1, 0, 0, 0});  // fields, SUB1 with 2 padding bytes, 1 more
  expect.insert(expect.end(), {0xFE, 0xFF, 0xFF, 0xFF, 0x34, 0x12, 'x', 0x00, 0x00, 0x80, 0x3F});
  for (char c : std::string("SUB1")) expect.push_back((uint8_t)c);
  // SUB1's size of 2 fills the first four bytes, then come its two padding bytes and the single
  // one of GNRL.
  expect.insert(expect.end(), {2, 0, 0, 0, 0, 0, 0});
  EXPECT_EQ(w.bytes(), expect);
  // The first letter lands in the low byte: 'G' is 0x47.
  EXPECT_EQ(ChunkWriter::fourcc("GNRL"), 0x4C524E47u);
}

TEST(ChunkWriter, StringsCountTheirTerminatorAndRawFormsWriteAnything) {
  ChunkWriter w;
  w.str("ab").str("").str_empty().str_raw(-7, "zz").chunk_header("\x01xyz", -1).i64(-2).texpos(0, 0).u8(9);
  // An empty `str` still writes a count of 1 and its terminator, `str_empty` only a count of 0,
  // and `str_raw` the given count and letters with no terminator.
  std::vector<uint8_t> expect = {3, 0, 0, 0, 'a', 'b', 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0xF9, 0xFF, 0xFF, 0xFF, 'z', 'z',
                                 1, 'x', 'y', 'z', 0xFF, 0xFF, 0xFF, 0xFF};
  for (int i = 0; i < 8; i++) expect.push_back(i == 0 ? 0xFE : 0xFF);
  for (int i = 0; i < 8; i++) expect.push_back(0);
  expect.push_back(9);
  EXPECT_EQ(w.bytes(), expect);
}

TEST(ChunkWriter, UnbalancedChunksAreProgrammingErrors) {
  ChunkWriter w;
  EXPECT_THROW(w.end(), std::logic_error);
  w.begin("OPEN");
  EXPECT_EQ(w.depth(), 1);
  EXPECT_THROW(w.bytes(), std::logic_error);
  w.end();
  EXPECT_EQ(w.depth(), 0);
  // Tag and size take four bytes each; the `end` that threw earlier added nothing.
  EXPECT_EQ(w.size(), 8u);
}

}  // namespace chunkwriter_test
}  // namespace
