#include "VK/vkfile.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "support/debug_exit.h"
#include "tools/lib/chunkwriter.h"

namespace {
namespace vkfile_test {

namespace {

int id_of(const char *s) { return (int)ChunkWriter::fourcc(s); }

// A memory file over a copy of the bytes; the chunk-record pool is set up as
// start-up does it.
struct MemFile : VKMemFile {
  explicit MemFile(const std::vector<uint8_t> &bytes) {
    if (!aVKChunkInfoAllocator.IsLive()) VKAllocator__InitAll();
    char *buf = new char[bytes.size() + 1];
    if (!bytes.empty()) std::memcpy(buf, bytes.data(), bytes.size());
    SetBuffer(buf, (int)bytes.size());
  }
  explicit MemFile(const ChunkWriter &w) : MemFile(w.bytes()) {}
};

std::vector<uint8_t> text_bytes(const std::string &s) { return std::vector<uint8_t>(s.begin(), s.end()); }

// A file holding one chunk "DATA" with the given payload writer.
std::vector<uint8_t> one_chunk(const std::function<void(ChunkWriter &)> &payload) {
  ChunkWriter w;
  w.header("VKED", 2, 1, 12, 1).begin("DATA");
  payload(w);
  w.end();
  return w.bytes();
}

}  // namespace

TEST(VKFileHeader, VersionTextWithTrailingPointGivesTheVersionWord) {
  ChunkWriter w;
  w.header("VKED", 2, 1, 12, 1);
  MemFile f(w);
  f.m_nType = 7;
  int kind = 0, version = 0;
  ASSERT_EQ(f.ReadHeader(kind, version), 1);
  EXPECT_EQ(kind, id_of("VKED"));
  EXPECT_EQ((unsigned)version, 0x02010C01u);
  EXPECT_EQ((unsigned)version, VK_FILE_VERSION);
  EXPECT_TRUE(f.IsBinary());
  EXPECT_EQ(f.GetPosition(), f.GetLength());  // the 4 trailing bytes are consumed

  // The level loader's form takes the unsigned global.
  MemFile g(w);
  vkFileVersion = 0;
  ASSERT_EQ(g.ReadHeader(kind, vkFileVersion), 1);
  EXPECT_EQ(vkFileVersion, VK_FILE_VERSION);
}

TEST(VKFileHeader, TextTypeWhiteSpaceAndNumbersMaskedToTheirBytes) {
  MemFile f(text_bytes("GMAT\r\n TEXT \t FORMAT, VERSION\r\n 3. 258 .\t7.300.abcd"));
  int kind = 0, version = 0;
  ASSERT_EQ(f.ReadHeader(kind, version), 1);
  EXPECT_EQ(kind, id_of("GMAT"));
  EXPECT_TRUE(f.IsText());
  EXPECT_EQ((unsigned)version, 0x03020700u | (300 & 255));
}

TEST(VKFileHeader, MalformedHeadersFailWithoutSettingTheType) {
  const std::string good = "VKED BINARY FORMAT, VERSION 2.1.12.1.\r\n\r\n";
  std::vector<std::string> bad = {
      "VKED BINARIES FORMAT, VERSION 2.1.12.1.\r\n\r\n",  // wrong word
      "VKED binary FORMAT, VERSION 2.1.12.1.\r\n\r\n",    // words are case-sensitive
      "VKED BINARY FORMAT,VERSION 2.1.12.1.\r\n\r\n",     // keyword not exact
      "VKED BINARY FORMAT, VERSION 2..12.1.\r\n\r\n",     // empty number
      "VKED BINARY\tFORMAT, VERSION 2.1.12.1.\r\n\r\n",   // the word ends only at a space
  };
  // Every cut of a good header is a short read somewhere.
  for (size_t n = 0; n < good.size(); n++) bad.push_back(good.substr(0, n));
  for (const std::string &text : bad) {
    MemFile f(text_bytes(text));
    f.m_nType = 5;
    int kind = 0, version = 0;
    EXPECT_EQ(f.ReadHeader(kind, version), 0) << text;
    EXPECT_EQ(f.m_nType, 5) << text;
  }
}

// Nested chunks whose payloads end in 0 to 3 padding bytes: each chunk is
// left exactly at its end and reading goes on there.
TEST(VKFileChunks, NestedChunksWithPaddingAreReadInOrder) {
  for (int pad = 0; pad <= 3; pad++) {
    ChunkWriter w;
    w.header("VKED", 2, 1, 12, 1);
    w.begin("OUTR").i32(7);
    w.begin("INNR").real(1.5f).end(pad);
    size_t inner_end = w.size();
    w.begin("SECD").i16(-2).end(pad);
    w.end(pad);
    size_t outer_end = w.size();
    w.begin("EMPT").end();
    w.begin("LAST").c8('z').end();

    MemFile f(w);
    int kind, version, id;
    ASSERT_EQ(f.ReadHeader(kind, version), 1);
    ASSERT_EQ(f.ReadChunkID(id), 1);
    EXPECT_EQ(id, id_of("OUTR"));
    int i;
    f.ReadInt(i);
    EXPECT_EQ(i, 7);
    ASSERT_EQ(f.ReadChunkID(id), 1);
    EXPECT_EQ(id, id_of("INNR"));
    float r;
    f.ReadReal(r);
    EXPECT_EQ(r, 1.5f);
    EXPECT_EQ(f.ReadChunkID(id), 0) << "pad " << pad;
    EXPECT_EQ(f.GetPosition(), (int)inner_end);
    ASSERT_EQ(f.ReadChunkID(id), 1);
    EXPECT_EQ(id, id_of("SECD"));
    short s;
    f.ReadShort(s);
    EXPECT_EQ(s, -2);
    EXPECT_EQ(f.ReadChunkID(id), 0);
    EXPECT_EQ(f.ReadChunkID(id), 0);  // OUTR ends
    EXPECT_EQ(f.GetPosition(), (int)outer_end);
    EXPECT_EQ(f.m_LastChunk, nullptr);
    ASSERT_EQ(f.ReadChunkID(id), 1);
    EXPECT_EQ(id, id_of("EMPT"));
    EXPECT_EQ(f.ReadChunkID(id), 0);
    ASSERT_EQ(f.ReadChunkID(id), 1);
    EXPECT_EQ(id, id_of("LAST"));
    EXPECT_EQ(f.m_LastChunk->length, 1);
    EXPECT_EQ(f.ReadChunkID(id), 0);   // one byte left: finished
    EXPECT_EQ(f.ReadChunkID(id), 0);   // end of file, quietly
    EXPECT_EQ(f.m_LastChunk, nullptr);
  }
}

TEST(VKFileChunks, SkipAndUnknownChunksLeaveTheChunkAtItsEnd) {
  ChunkWriter w;
  w.header("VKED", 2, 1, 12, 1);
  w.begin("OUTR").i32(1);
  w.begin("AAAA").i32(2).begin("DEEP").i32(3).end().end();
  w.begin("BBBB").raw(std::string(10, 'x')).end(2);
  w.end();
  w.begin("NEXT").i32(4).end();
  // Top-level garbage shorter than a chunk header ends the file quietly.
  w.raw("abc");

  MemFile f(w);
  int kind, version, id, i;
  f.ReadHeader(kind, version);
  ASSERT_EQ(f.ReadChunkID(id), 1);
  f.ReadInt(i);
  EXPECT_EQ(f.ReadUnknownChunks(), 0);
  EXPECT_EQ(f.m_LastChunk, nullptr);
  ASSERT_EQ(f.ReadChunkID(id), 1);
  EXPECT_EQ(id, id_of("NEXT"));
  f.SkipChunk();
  EXPECT_EQ(f.ReadChunkID(id), 0);
  f.SkipChunk();  // nothing open: no effect

  MemFile g(w);
  g.ReadHeader(kind, version);
  g.ReadChunkID(id);
  g.ReadInt(i);
  ASSERT_EQ(g.ReadChunkID(id), 1);
  EXPECT_EQ(id, id_of("AAAA"));
  g.SkipChunk();
  ASSERT_EQ(g.ReadChunkID(id), 1);
  EXPECT_EQ(id, id_of("BBBB"));
}

TEST(VKFileChunks, ChunkIdsMustBePrintable) {
  struct Case {
    const char *id;
    int ok;
  } cases[] = {{"GNRL", 1}, {" ~~ ", 1}, {"AB\x1F" "D", 0}, {"ABC\x7F", 0}, {"\x80" "BCD", 0}, {"AB", 0}};
  for (const Case &c : cases) EXPECT_EQ(VKFile::CorrectChunkID(id_of(c.id)), c.ok) << c.id;
}

TEST(VKFileChunks, AllOf84RecordsCanBeOpenAndReturnToThePool) {
  ChunkWriter w;
  w.header("VKED", 2, 1, 12, 1);
  for (int i = 0; i < 84; i++) w.begin("NEST");
  for (int i = 0; i < 84; i++) w.end();
  for (int round = 0; round < 2; round++) {
    MemFile f(w);
    int kind, version, id;
    f.ReadHeader(kind, version);
    for (int i = 0; i < 84; i++) ASSERT_EQ(f.ReadChunkID(id), 1) << i;
    if (round == 0) continue;  // dropped while open: its records go back to the pool
    for (int i = 0; i < 84; i++) EXPECT_EQ(f.ReadChunkID(id), 0);
    EXPECT_EQ(f.ReadChunkID(id), 0);
  }
  EXPECT_NE(aVKChunkInfoAllocator.Alloc(), nullptr);
}

TEST(VKFileChunks, PoolIsRegisteredOnTheAllocatorListAndGrowsOnlyByAllocChunk) {
  bool found = false;
  for (VKAllocator *a = vkAllocatorList; a; a = a->m_pNext) found |= a == &aVKChunkInfoAllocator;
  EXPECT_TRUE(found);
  VKAllocator__InitAll();
  std::vector<VKChunkInfo *> got;
  while (VKChunkInfo *c = aVKChunkInfoAllocator.Alloc()) got.push_back(c);
  EXPECT_EQ(got.size(), 84u);
  aVKChunkInfoAllocator.AllocChunk(0);
  aVKChunkInfoAllocator.AllocChunk(3);
  int more = 0;
  while (aVKChunkInfoAllocator.Alloc()) more++;
  EXPECT_EQ(more, 87);
  aVKChunkInfoAllocator.Free(got.back());
  EXPECT_EQ(aVKChunkInfoAllocator.Alloc(), got.back());
  VKAllocator__ExitAll();
  EXPECT_FALSE(aVKChunkInfoAllocator.IsLive());
  EXPECT_EQ(aVKChunkInfoAllocator.Alloc(), nullptr);
}

TEST(VKFileReads, TypedReadsTakeLittleEndianValues) {
  MemFile f(one_chunk([](ChunkWriter &w) {
    w.c8('q').i16(-300).i32(-123456).real(-2.25f).i32(id_of("GTEX")).i32(0).i32(0x55);
    w.i16(1).i16(2).i16(3).i32(10).i32(20).real(0.5f).real(0.25f).texpos(1, 2).texpos(3, 4);
    w.vector(1, 2, 3).real(3.5f).i32(77);
  }));
  int kind, version, id;
  f.ReadHeader(kind, version);
  f.ReadChunkID(id);
  char c;
  short s;
  int i, res0, res, set, cls;
  float r, ang;
  EXPECT_EQ(f.ReadChar(c), 1);
  EXPECT_EQ(c, 'q');
  f.ReadShort(s);
  EXPECT_EQ(s, -300);
  f.ReadInt(i);
  EXPECT_EQ(i, -123456);
  f.ReadReal(r);
  EXPECT_EQ(r, -2.25f);
  f.ReadResID(res);
  EXPECT_EQ(res, id_of("GTEX"));
  f.ReadResID(res0);
  EXPECT_EQ(res0, 0);
  f.ReadSet(set);
  EXPECT_EQ(set, 0x55);
  short sv[3];
  f.ReadShortVect(sv, 3);
  EXPECT_EQ(sv[2], 3);
  int iv[2];
  f.ReadIntVect(iv, 2);
  EXPECT_EQ(iv[1], 20);
  float rv[2];
  f.ReadRealVect(rv, 2);
  EXPECT_EQ(rv[1], 0.25f);
  VKTexPos uv[2];
  f.ReadTexPos(uv, 2);
  EXPECT_EQ(uv[1].u, 3.0f);
  EXPECT_EQ(uv[1].v, 4.0f);
  float x, y, z;
  f.ReadVector(x, y, z);
  EXPECT_EQ(z, 3.0f);
  f.ReadAngle(ang);
  EXPECT_EQ(ang, 3.5f);
  f.ReadClassID(cls);
  EXPECT_EQ(cls, 77);
  EXPECT_EQ(f.ReadChunkID(id), 0);
}

TEST(VKFileReads, VertexNormalAndVectorArraysTreatTheFourthComponentEachTheirWay) {
  MemFile f(one_chunk([](ChunkWriter &w) { w.vector(1, 2, 3).vector(4, 5, 6).vector(7, 8, 9).vector(10, 11, 12); }));
  int kind, version, id;
  f.ReadHeader(kind, version);
  f.ReadChunkID(id);
  VKVect v[2] = {{0, 0, 0, 9}, {0, 0, 0, 9}};
  f.ReadVertPos(v, 1);
  EXPECT_EQ(v[0].x, 1.0f);
  EXPECT_EQ(v[0].z, 3.0f);
  EXPECT_EQ(v[0].w, 0.0f);
  f.ReadVector(&v[1], 1);
  EXPECT_EQ(v[1].x, 4.0f);
  EXPECT_EQ(v[1].w, 9.0f);
  f.ReadNormVect(v, 2);
  EXPECT_EQ(v[1].z, 12.0f);
  f.ReadVertPos(v, 0);  // nothing read
  EXPECT_EQ(f.ReadChunkID(id), 0);
}

TEST(VKFileReads, ColorsInBothConversions) {
  struct Case {
    float in;
    int mode;
    int out;
  } cases[] = {
      {0.5f, 0, 64},   {1.2f, 0, 128}, {1.0f, 0, 128}, {0.999f, 0, 127}, {0.0f, 0, 0},  {-3.0f, 0, 0},
      {0.0078f, 0, 0}, {255.f, 1, 128}, {100.f, 1, 50}, {1.0f, 1, 0},     {2.0f, 1, 1}, {0.0f, 7, 0},
  };
  for (const Case &c : cases) {
    MemFile f(one_chunk([&](ChunkWriter &w) { w.color(c.in, c.in, c.in); }));
    int kind, version, id;
    f.ReadHeader(kind, version);
    f.ReadChunkID(id);
    VKColorRGB col[2] = {{1, 1, 1, 1}, {9, 9, 9, 9}};
    f.ReadColor(col, 1, c.mode);
    EXPECT_EQ(col[0].r, c.out) << c.in << " mode " << c.mode;
    EXPECT_EQ(col[0].b, c.out);
    EXPECT_EQ(col[0].a, 0x80);
    EXPECT_EQ(col[1].r, 9);  // only n colours are written
    f.ReadColor(col, 0, 0);
    f.ReadColor(col, -1, 0);
    EXPECT_EQ(f.ReadChunkID(id), 0);
  }
}

TEST(VKFileReads, MixedColorComponentsAndOutOfRangeValuesStayDefined) {
  MemFile f(one_chunk([](ChunkWriter &w) {
    w.color(0.25f, 1.5f, -0.5f);
    float nan = __builtin_nanf("");
    w.color(nan, 600.f, -10.f);
  }));
  int kind, version, id;
  f.ReadHeader(kind, version);
  f.ReadChunkID(id);
  VKColorRGB c[2];
  f.ReadColor(c, 1, 0);
  EXPECT_EQ(c[0].r, 32);
  EXPECT_EQ(c[0].g, 128);
  EXPECT_EQ(c[0].b, 0);
  f.ReadColor(&c[1], 1, 1);
  EXPECT_EQ(c[1].r, 0);         // NaN gives 0
  EXPECT_EQ(c[1].g, 301 & 255);  // 600 x 0.502, kept to its low byte
  EXPECT_EQ(c[1].b, (uint8_t)-5);
}

TEST(VKFileReads, StringsIntoANewArray) {
  MemFile f(one_chunk([](ChunkWriter &w) { w.str("hello").str_empty().str_raw(3, "abc").str(""); }));
  int kind, version, id;
  f.ReadHeader(kind, version);
  f.ReadChunkID(id);
  char *s = f.ReadString();
  ASSERT_NE(s, nullptr);
  EXPECT_STREQ(s, "hello");
  delete[] s;
  EXPECT_EQ(f.ReadString(), nullptr);  // length 0
  s = f.ReadString();                  // no stored terminator: still terminated
  ASSERT_NE(s, nullptr);
  EXPECT_STREQ(s, "abc");
  delete[] s;
  s = f.ReadString();  // length 1: just the terminator
  ASSERT_NE(s, nullptr);
  EXPECT_STREQ(s, "");
  delete[] s;
  EXPECT_EQ(f.ReadChunkID(id), 0);
  EXPECT_EQ(f.ReadString(), nullptr);  // nothing left to read
}

TEST(VKFileReads, StringsIntoABuffer) {
  MemFile f(one_chunk([](ChunkWriter &w) { w.str_empty().str("abcdefgh").str("abc").str_raw(4, "wxyz"); }));
  int kind, version, id;
  f.ReadHeader(kind, version);
  f.ReadChunkID(id);
  char buf[16];
  std::strcpy(buf, "old");
  EXPECT_EQ(f.ReadString(buf, 8), 1);  // length 0: empty, success
  EXPECT_STREQ(buf, "");
  int before = f.GetPosition();
  std::strcpy(buf, "old");
  EXPECT_EQ(f.ReadString(buf, 8), 0);  // stored length 9 above max: the bytes stay unread
  EXPECT_STREQ(buf, "");
  EXPECT_EQ(f.GetPosition(), before + 4);
  f.Seek(9, 1);
  EXPECT_EQ(f.ReadString(buf, 4), 1);  // length 4 = max
  EXPECT_STREQ(buf, "abc");
  EXPECT_EQ(f.ReadString(buf, 4), 1);  // no stored terminator: cut at the last byte
  EXPECT_STREQ(buf, "wxy");
  EXPECT_EQ(f.ReadChunkID(id), 0);
  EXPECT_EQ(f.ReadString(buf, 4), 0);
}

TEST(VKFileReads, StreamOperatorsReadNaturalSizesAndLongAsEightBytes) {
  MemFile f(one_chunk([](ChunkWriter &w) {
    w.real(0.75f).i32(-5).u32(0xFFFFFFF0u).i16(-6).u16(65000).c8('k').u8(200).i64(-(1ll << 40)).i64(1ll << 62);
  }));
  int kind, version, id;
  f.ReadHeader(kind, version);
  f.ReadChunkID(id);
  float fl;
  int i;
  unsigned int u;
  short s;
  unsigned short us;
  char c;
  unsigned char uc;
  int64_t l;
  uint64_t ul;
  f >> fl >> i >> u >> s >> us >> c >> uc >> l >> ul;
  EXPECT_EQ(fl, 0.75f);
  EXPECT_EQ(i, -5);
  EXPECT_EQ(u, 0xFFFFFFF0u);
  EXPECT_EQ(s, -6);
  EXPECT_EQ(us, 65000);
  EXPECT_EQ(c, 'k');
  EXPECT_EQ(uc, 200);
  EXPECT_EQ(l, -(1ll << 40));
  EXPECT_EQ(ul, 1ull << 62);
  EXPECT_EQ(f.ReadChunkID(id), 0);
}

TEST(VKFileText, TokensAndKeywords) {
  MemFile f(text_bytes("  \r\n\tfirst line\r\n:x  abcdefgh\r\n  #levels  key word"));
  char buf[8];
  EXPECT_EQ(f.GetToken(buf, 7, "\r\n"), 7);  // max reached
  EXPECT_STREQ(buf, "first l");
  EXPECT_EQ(f.GetToken(buf, 7, "\r\n"), 3);
  EXPECT_STREQ(buf, "ine");
  EXPECT_EQ(f.GetToken(buf, 7, ":"), 0);  // a separator first: empty, separator consumed
  EXPECT_EQ(f.GetToken(buf, 7, " "), 1);
  EXPECT_STREQ(buf, "x");
  EXPECT_EQ(f.GetToken(buf, 7, "\r\n"), 7);
  EXPECT_EQ(f.GetToken(buf, 7, "\r\n"), 1);
  EXPECT_STREQ(buf, "h");
  EXPECT_EQ(f.SkipKeyword("#lev"), 1);
  EXPECT_EQ(f.SkipKeyword("els"), 1);  // white space only before, none needed
  EXPECT_EQ(f.SkipKeyword("kez"), 0);
  EXPECT_EQ(f.GetToken(buf, 7, " "), 4);  // the token runs to the end of the file
  EXPECT_STREQ(buf, "word");
  EXPECT_EQ(f.GetToken(buf, 7, " "), 0);
  EXPECT_STREQ(buf, "");
  EXPECT_EQ(f.SkipKeyword("x"), 0);
}

TEST(VKMemFile, OpenModesBufferOwnershipAndEmptyFile) {
  VKMemFile f;
  EXPECT_EQ(f.GetPosition(), -1);
  EXPECT_EQ(f.GetLength(), 0);
  char c;
  EXPECT_EQ(f.Read(&c, 1), 0);
  EXPECT_EQ(f.Write("a", 1), 0);
  EXPECT_EQ(f.Seek(0, 0), 0);
  EXPECT_EQ(f.Open("ignored", 0), 0);
  EXPECT_TRUE(f.IsLoading());
  EXPECT_EQ(f.Open("ignored", 2), 1);
  EXPECT_EQ(f.GetBuffer(), nullptr);
  EXPECT_EQ(f.Open("ignored", 1), 1);
  EXPECT_TRUE(f.IsStoring());
  ASSERT_NE(f.GetBuffer(), nullptr);
  EXPECT_EQ(f.m_nAllocLength, 16384);
  EXPECT_EQ(f.GetLength(), 0);
  char *kept = f.GetBuffer();
  EXPECT_EQ(f.Open("ignored", 1), 1);  // a buffer is attached: kept
  EXPECT_EQ(f.GetBuffer(), kept);
  char other[4];
  EXPECT_EQ(f.SetBuffer(other, 4), 0) << "fails while a buffer is attached";
  EXPECT_EQ(f.Close(), 1);
  EXPECT_EQ(f.GetBuffer(), nullptr);
  EXPECT_EQ(f.GetPosition(), -1);
  EXPECT_EQ(f.SetBuffer(new char[3]{'a', 'b', 'c'}, 3), 1);
  EXPECT_EQ(f.GetLength(), 3);
  EXPECT_EQ(f.GetPosition(), 0);
}

TEST(VKMemFile, ReadSeekAndWriteGrowth) {
  VKMemFile f;
  f.Open(nullptr, 1);
  std::vector<char> data(40000);
  for (size_t i = 0; i < data.size(); i++) data[i] = (char)(i * 7);
  EXPECT_EQ(f.Write(data.data(), 10000), 1);
  EXPECT_EQ(f.m_nAllocLength, 16384);
  EXPECT_EQ(f.Write(data.data() + 10000, 30000), 1);
  EXPECT_EQ(f.m_nAllocLength, 16384 * 3);
  EXPECT_EQ(f.GetLength(), 40000);
  EXPECT_EQ(std::memcmp(f.GetBuffer(), data.data(), 40000), 0);
  EXPECT_EQ(f.Write(data.data(), -1), 0);

  struct SeekCase {
    int offset, whence, ret, pos;
  } seeks[] = {{100, 0, 1, 100},   {-50, 1, 1, 50},     {-51, 1, 0, 0},     {10, 2, 1, 39990},
               {0, 2, 1, 40000},   {-1, 2, 0, 40000},   {50000, 0, 0, 40000}, {5, 9, 0, 40000}};
  for (const SeekCase &s : seeks) {
    EXPECT_EQ(f.Seek(s.offset, s.whence), s.ret) << s.offset << "," << s.whence;
    EXPECT_EQ(f.GetPosition(), s.pos) << s.offset << "," << s.whence;
  }
  // Overwriting inside keeps the length; writing past it extends it.
  f.Seek(39998, 0);
  EXPECT_EQ(f.Write("WXYZ", 4), 1);
  EXPECT_EQ(f.GetLength(), 40002);
  f.Seek(4, 2);
  char buf[8] = {};
  EXPECT_EQ(f.Read(buf, 2), 1);
  EXPECT_EQ(std::string(buf, 2), "WX");
  // A short read copies what there is and reports failure.
  std::memset(buf, 0, sizeof buf);
  EXPECT_EQ(f.Read(buf, 5), 0);
  EXPECT_EQ(std::string(buf), "YZ");
  EXPECT_EQ(f.GetPosition(), 40002);
  EXPECT_EQ(f.Read(buf, 0), 1);
}

TEST(VKFileData, FileDataAndTypeAccessors) {
  VKMemFile f;
  f.SetFileData("LEVEL.VKE", 1234, 5678);
  EXPECT_STREQ(f.GetFileName(), "LEVEL.VKE");
  EXPECT_EQ(f.GetFileSize(), 1234);
  EXPECT_EQ(f.GetFileTime(), 5678);
  f.SetType(1);
  EXPECT_TRUE(f.IsText());
  EXPECT_FALSE(f.IsBinary());
  EXPECT_EQ(f.m_bFlags, 0u);
  EXPECT_EQ(f.m_LastChunk, nullptr);
}

// --- Corrupt files: each ends the program with its load error. ---------------

namespace {

struct Corrupt {
  const char *name;
  std::function<void(ChunkWriter &)> body;  // after the header
  std::function<void(VKFile &)> read;       // after ReadHeader
  const char *text;
};

void PrintTo(const Corrupt &c, std::ostream *os) { *os << c.name; }

void walk_all(VKFile &f) {
  int id;
  while (f.ReadChunkID(id)) walk_all(f);
}

void in_data(VKFile &f, const std::function<void(VKFile &)> &read) {
  int id;
  f.ReadChunkID(id);
  read(f);
}

}  // namespace

class VKFileCorrupt : public ::testing::TestWithParam<Corrupt> {};

TEST_P(VKFileCorrupt, EndsWithItsLoadError) {
  const Corrupt &c = GetParam();
  ChunkWriter w;
  w.header("VKED", 2, 1, 12, 1);
  c.body(w);
  std::vector<uint8_t> bytes = w.bytes();
  std::string expected = std::string("Load error: ") + c.text + "\n";
  auto load = [&] {
    MemFile f(bytes);
    int kind = 0, version = 0;
    if (f.ReadHeader(kind, version)) c.read(f);
  };
  EXPECT_DEBUG_EXIT(load(), 1, expected);
}

namespace {

auto data_then = [](std::function<void(ChunkWriter &)> payload) {
  return [payload](ChunkWriter &w) {
    w.begin("DATA");
    payload(w);
    w.end();
  };
};
auto read_in_data = [](std::function<void(VKFile &)> read) { return [read](VKFile &f) { in_data(f, read); }; };

}  // namespace

INSTANTIATE_TEST_SUITE_P(
    Chunks, VKFileCorrupt,
    ::testing::Values(
        Corrupt{"IdByteBelow32", [](ChunkWriter &w) { w.begin("AB\x01" "D").end(); }, walk_all,
                "Bad Chunk ID (included non ASCII characters)."},
        Corrupt{"IdByte127Nested", [](ChunkWriter &w) { w.begin("OUTR").begin("\x7F" "BCD").end().end(); }, walk_all,
                "Bad Chunk ID (included non ASCII characters)."},
        Corrupt{"ShortChunkHeaderInsideAChunk", [](ChunkWriter &w) { w.begin("OUTR").raw("abcdef").end(); }, walk_all,
                "Bad Chunk header."},
        Corrupt{"NegativeLength", [](ChunkWriter &w) { w.chunk_header("NEGL", -4).i32(0); }, walk_all,
                "Bad Chunk length."},
        Corrupt{"LengthBeyondTheFile", [](ChunkWriter &w) { w.chunk_header("BIG!", 1000).i32(0); }, walk_all,
                "Bad Chunk length."},
        Corrupt{"LengthBeyondTheParent",
                [](ChunkWriter &w) {
                  w.begin("OUTR").chunk_header("CHLD", 12).i32(1).end();
                  w.begin("NEXT").i32(2).end();
                },
                walk_all, "Bad Chunk length."},
        Corrupt{"HeaderCrossingTheParentEnd",
                [](ChunkWriter &w) {
                  w.begin("OUTR").raw("abcd").end();
                  w.begin("NEXT").i32(2).end();
                },
                walk_all, "Bad Chunk length."},
        Corrupt{"The85thOpenChunk",
                [](ChunkWriter &w) {
                  for (int i = 0; i < 85; i++) w.begin("NEST");
                  for (int i = 0; i < 85; i++) w.end();
                },
                walk_all, "Too many nested chunks."},
        Corrupt{"OversizedString", data_then([](ChunkWriter &w) { w.str_raw(1000, "abc"); }),
                read_in_data([](VKFile &f) { delete[] f.ReadString(); }), "Bad string length."},
        Corrupt{"OversizedStringIntoABuffer", data_then([](ChunkWriter &w) { w.str_raw(100, "abc").i32(0); }),
                read_in_data([](VKFile &f) {
                  char buf[200];
                  f.ReadString(buf, 150);
                }),
                "Bad string length."},
        // The length is judged against the chunk before the caller's
        // limit, and a negative length runs past any chunk.
        Corrupt{"StringPastTheChunkAboveTheBuffersMax", data_then([](ChunkWriter &w) { w.str_raw(1000, "abc"); }),
                read_in_data([](VKFile &f) {
                  char buf[32];
                  f.ReadString(buf, 31);
                }),
                "Bad string length."},
        Corrupt{"NegativeStringLength", data_then([](ChunkWriter &w) { w.i32(-2).i32(0); }),
                read_in_data([](VKFile &f) { delete[] f.ReadString(); }), "Bad string length."},
        Corrupt{"NegativeStringLengthIntoABuffer", data_then([](ChunkWriter &w) { w.i32(-1).i32(0); }),
                read_in_data([](VKFile &f) {
                  char buf[32];
                  f.ReadString(buf, 31);
                }),
                "Bad string length."},
        Corrupt{"StringPastTheChunkEvenWithTheNextChunkBehind",
                [](ChunkWriter &w) {
                  w.begin("DATA").str_raw(6, "ab").end();
                  w.begin("NEXT").i32(2).end();
                },
                read_in_data([](VKFile &f) { delete[] f.ReadString(); }), "Bad string length."},
        Corrupt{"ResourceIdNotPrintable", data_then([](ChunkWriter &w) { w.raw("GT\x01X"); }),
                read_in_data([](VKFile &f) {
                  int r;
                  f.ReadResID(r);
                }),
                "Bad resource-ID."}),
    [](const ::testing::TestParamInfo<Corrupt> &i) { return std::string(i.param.name); });

// Every read that cannot get its bytes: the chunk is the last of the file and
// holds less than the read needs.
INSTANTIATE_TEST_SUITE_P(
    ShortReads, VKFileCorrupt,
    ::testing::Values(
        Corrupt{"Char", data_then([](ChunkWriter &) {}), read_in_data([](VKFile &f) { char c; f.ReadChar(c); }),
                "Bad char value."},
        Corrupt{"Short", data_then([](ChunkWriter &w) { w.c8(1); }), read_in_data([](VKFile &f) { short s; f.ReadShort(s); }),
                "Bad short value."},
        Corrupt{"ShortVect", data_then([](ChunkWriter &w) { w.i16(1); }),
                read_in_data([](VKFile &f) { short s[2]; f.ReadShortVect(s, 2); }), "Bad short integer vector."},
        Corrupt{"Int", data_then([](ChunkWriter &w) { w.i16(1); }), read_in_data([](VKFile &f) { int i; f.ReadInt(i); }),
                "Bad integer value."},
        Corrupt{"IntVect", data_then([](ChunkWriter &w) { w.i32(1); }),
                read_in_data([](VKFile &f) { int i[2]; f.ReadIntVect(i, 2); }), "Bad integer vector."},
        Corrupt{"ClassID", data_then([](ChunkWriter &w) { w.i16(1); }),
                read_in_data([](VKFile &f) { int i; f.ReadClassID(i); }), "Bad class-ID."},
        Corrupt{"ResID", data_then([](ChunkWriter &w) { w.i16(1); }), read_in_data([](VKFile &f) { int i; f.ReadResID(i); }),
                "Bad resource-ID."},
        Corrupt{"Real", data_then([](ChunkWriter &w) { w.i16(1); }), read_in_data([](VKFile &f) { float r; f.ReadReal(r); }),
                "Bad real value."},
        Corrupt{"Angle", data_then([](ChunkWriter &w) { w.i16(1); }),
                read_in_data([](VKFile &f) { float r; f.ReadAngle(r); }), "Bad real value."},
        Corrupt{"RealVect", data_then([](ChunkWriter &w) { w.real(1); }),
                read_in_data([](VKFile &f) { float r[2]; f.ReadRealVect(r, 2); }), "Bad real vector."},
        Corrupt{"TexPos", data_then([](ChunkWriter &w) { w.texpos(1, 2); }),
                read_in_data([](VKFile &f) { VKTexPos t[2]; f.ReadTexPos(t, 2); }), "Bad UV."},
        Corrupt{"Vector", data_then([](ChunkWriter &w) { w.real(1).real(2); }),
                read_in_data([](VKFile &f) { float x, y, z; f.ReadVector(x, y, z); }), "Bad vector."},
        Corrupt{"Set", data_then([](ChunkWriter &w) { w.i16(1); }), read_in_data([](VKFile &f) { int i; f.ReadSet(i); }),
                "Bad set value."},
        Corrupt{"VertPos", data_then([](ChunkWriter &w) { w.vector(1, 2, 3).real(4); }),
                read_in_data([](VKFile &f) { VKVect v[2]; f.ReadVertPos(v, 2); }), "Bad vertex position."},
        Corrupt{"NormVect", data_then([](ChunkWriter &w) { w.real(4); }),
                read_in_data([](VKFile &f) { VKVect v[1]; f.ReadNormVect(v, 1); }), "Bad normal vector."},
        Corrupt{"VectorArray", data_then([](ChunkWriter &w) { w.real(4); }),
                read_in_data([](VKFile &f) { VKVect v[1]; f.ReadVector(v, 1); }), "Bad vector."},
        Corrupt{"Color", data_then([](ChunkWriter &w) { w.color(1, 1, 1).real(1); }),
                read_in_data([](VKFile &f) { VKColorRGB c[2]; f.ReadColor(c, 2, 0); }), "Bad color value."},
        Corrupt{"StreamFloat", data_then([](ChunkWriter &w) { w.i16(1); }), read_in_data([](VKFile &f) { float x; f >> x; }),
                "Bad real value."},
        Corrupt{"StreamUnsigned", data_then([](ChunkWriter &w) { w.i16(1); }),
                read_in_data([](VKFile &f) { unsigned int x; f >> x; }), "Bad integer value."},
        Corrupt{"StreamUnsignedShort", data_then([](ChunkWriter &w) { w.c8(1); }),
                read_in_data([](VKFile &f) { unsigned short x; f >> x; }), "Bad short value."},
        Corrupt{"StreamUnsignedChar", data_then([](ChunkWriter &) {}),
                read_in_data([](VKFile &f) { unsigned char x; f >> x; }), "Bad char value."},
        Corrupt{"StreamLong", data_then([](ChunkWriter &w) { w.i32(1); }),
                read_in_data([](VKFile &f) { int64_t x; f >> x; }), "Bad long value."}),
    [](const ::testing::TestParamInfo<Corrupt> &i) { return std::string(i.param.name); });

}  // namespace vkfile_test
}  // namespace
