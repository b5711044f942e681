// The console file system: disc files behind the read-ahead buffer, the
// resident file system first, synchronous and asynchronous disc reads, the
// loading progress and files written to the development host.
#include "PS2/ps2file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "PS2/ps2afile.h"
#include "PS2/ps2timer.h"
#include "PS2/seams.h"
#include "PS2/startup.h"
#include "VK/memfsys.h"
#include "VK/vkprop.h"
#include "platform/ee/clock.h"
#include "platform/ee/launcher.h"
#include "platform/iop/sif.h"
#include "support/debug_exit.h"
#include "support/debugout.h"
#include "support/testutil.h"
#include "tools/lib/discwriter.h"

namespace {
namespace ps2file_test {

namespace {

std::vector<uint8_t> Pattern(size_t n, unsigned seed = 1) {
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; i++) v[i] = (uint8_t)((i * 131 + seed * 7 + (i >> 9)) & 0xFF);
  return v;
}

struct DiscFiles : ::testing::Test {
  std::unique_ptr<DiscWriter> disc;
  void SetUp() override {
    disc = std::make_unique<DiscWriter>(testutil::scratch_dir("disc"));
    plat_options().disc = disc->root();
    plat_options().host = testutil::scratch_dir("host");
    plat_options().virtual_clock = true;
    plat::platform_init();
    VKTimer::Init();
    VKFile__AsyncFileSystem = 0;
  }
  void TearDown() override { VKFile__AsyncFileSystem = 0; }

  // Reads the whole file in pieces of the given sizes (repeated).
  static std::vector<uint8_t> ReadAll(VKFile *f, const std::vector<int> &pieces) {
    std::vector<uint8_t> out;
    for (size_t i = 0; (int)out.size() < f->GetLength(); i++) {
      int n = pieces[i % pieces.size()];
      n = std::min(n, f->GetLength() - (int)out.size());
      std::vector<uint8_t> buf((size_t)n);
      EXPECT_EQ(f->Read(buf.data(), n), 1) << "at " << out.size();
      out.insert(out.end(), buf.begin(), buf.end());
      EXPECT_EQ(f->GetPosition(), (int)out.size());
    }
    return out;
  }
};

// What the renderer's loading screen was given.
std::vector<std::string> g_screens;
void RecordScreen(void *picture) {
  g_screens.push_back(picture ? std::string(static_cast<const char *>(picture)) : "none");
}

}  // namespace

TEST_F(DiscFiles, DiscFilesAreReadThroughABufferOfTheirSize) {
  struct Case {
    size_t size;
    int bufsize;
    std::vector<int> pieces;
  } cases[] = {{300000, 0x20000, {1, 4, 4093, 70000}},
               {0x7FFFF, 0x20000, {131072}},
               {0x80000, 0x80000, {3, 600000}},
               {900000, 0x80000, {524287, 2}},
               {0, 0x20000, {1}}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.size);
    auto data = Pattern(c.size, (unsigned)c.size);
    disc->level("reef01", data);
    EXPECT_EQ(ps2FileSys.GetFileSize("reef01.vke"), (int)c.size);
    VKFile *f = ps2FileSys.OpenFile("REEF01.vke");
    auto *b = dynamic_cast<VKBufferedInputFile *>(f);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->m_bufsize, c.bufsize);
    EXPECT_EQ(f->GetLength(), (int)c.size);
    EXPECT_EQ(ReadAll(f, c.pieces), data);
    char x;
    EXPECT_EQ(f->Read(&x, 1), 0);  // at the end
    EXPECT_EQ(ps2FileSys.CloseFile(f), 1);
  }
  EXPECT_EQ(ps2FileSys.GetFileSize("none.vke"), -1);
  EXPECT_EQ(ps2FileSys.OpenFile("none.vke"), nullptr);
  EXPECT_EQ(ps2FileSys.OpenFile("../outside.txt"), nullptr);
  EXPECT_EQ(ps2FileSys.CloseFile(nullptr), 1);
  EXPECT_EQ(ps2FileSys.GetClassId(), VKChunkTag("fsP2"));
  EXPECT_EQ(ps2FileSys.Init(), 1);
  unsigned int size = 0;
  EXPECT_EQ(ps2FileSys.GetFileData("reef01.vke", size), nullptr);
}

TEST_F(DiscFiles, ReadingPastTheEndCopiesWhatWasLeft) {
  auto data = Pattern(5000);
  disc->file("sfx/tail.bin", data);
  VKFile *f = ps2FileSys.OpenFile("sfx/tail.bin");
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(f->Seek(4990, 0), 1);
  std::vector<uint8_t> buf(32, 0xEE);
  EXPECT_EQ(f->Read(buf.data(), 32), 0);
  EXPECT_EQ(std::vector<uint8_t>(buf.begin(), buf.begin() + 10), std::vector<uint8_t>(data.begin() + 4990, data.end()));
  EXPECT_EQ(buf[10], 0xEE);
  EXPECT_EQ(f->GetPosition(), 5000);
  ps2FileSys.CloseFile(f);
}

TEST_F(DiscFiles, SeeksGoForwardOnly) {
  auto data = Pattern(400000);
  disc->level("seek", data);
  VKFile *f = ps2FileSys.OpenFile("seek.vke");
  ASSERT_NE(f, nullptr);
  struct Step {
    int offset, whence, result, pos;
  } steps[] = {
      {1000, 0, 1, 1000},    {500, 0, 1, 1000},      // back: success without moving
      {-10, 1, 1, 1000},     {200000, 1, 1, 201000},  // across a refill
      {100, 2, 1, 399900},   {0, 7, 1, 399900},       // from the end; another origin stays
      {500000, 0, 0, 400000},                         // the end comes first
  };
  for (const Step &s : steps) {
    EXPECT_EQ(f->Seek(s.offset, s.whence), s.result) << s.offset << "/" << s.whence;
    EXPECT_EQ(f->GetPosition(), s.pos) << s.offset << "/" << s.whence;
  }
  EXPECT_EQ(f->Seek(0, 0), 1);
  ps2FileSys.CloseFile(f);
  // Reading with a null destination skips.
  f = ps2FileSys.OpenFile("seek.vke");
  EXPECT_EQ(f->Read(nullptr, 300000), 1);
  uint8_t b = 0;
  EXPECT_EQ(f->Read(&b, 1), 1);
  EXPECT_EQ(b, data[300000]);
  ps2FileSys.CloseFile(f);
}

TEST_F(DiscFiles, TheResidentFileSystemIsAskedFirst) {
  auto resident = Pattern(64, 3);
  disc->level("reef01", Pattern(100, 4));
  MemFileItem item("REEF01.VKE", resident.data(), (unsigned int)resident.size());
  VKFile *f = ps2FileSys.OpenFile("reef01.vke");
  ASSERT_NE(dynamic_cast<VKMemFile *>(f), nullptr);
  std::vector<uint8_t> got(64);
  EXPECT_EQ(f->Read(got.data(), 64), 1);
  EXPECT_EQ(got, resident);
  ps2FileSys.CloseFile(f);
  // The size comes from the disc file.
  EXPECT_EQ(ps2FileSys.GetFileSize("reef01.vke"), 100);
}

TEST_F(DiscFiles, TheDiscFileOpensOnceAndCannotSeek) {
  disc->text("notes.txt", "abcdef");
  PS2Deci2File f;
  EXPECT_EQ(f.GetPosition(), 0);
  EXPECT_FALSE(f.IsOpen());
  char buf[8] = {};
  EXPECT_EQ(f.Read(buf, 1), 0);  // not open
  ASSERT_EQ(f.Open("notes.txt", 0), 1);
  EXPECT_EQ(f.Open("notes.txt", 0), 0);
  EXPECT_EQ(f.GetLength(), 6);
  EXPECT_EQ(f.Read(buf, 0), 1);
  EXPECT_EQ(f.Read(buf, 2), 1);
  EXPECT_EQ(f.Read(buf + 2, 4), 1);
  EXPECT_STREQ(buf, "abcdef");
  EXPECT_EQ(f.GetPosition(), 6);
  EXPECT_EQ(f.Seek(0, 0), 0);
  EXPECT_EQ(f.Read(buf, 1), 0);  // nothing left: the read gives 0 and fails
  EXPECT_EQ(f.Close(), 1);
  EXPECT_EQ(f.GetPosition(), 0);
  EXPECT_EQ(f.Open("missing.txt", 0), 0);
}

// A disc file that loses bytes after it was opened: the next fill gets 0
// bytes (cut before the fill) or stays short (cut inside it).
TEST_F(DiscFiles, AFailedFillMakesTheReadFail) {
  for (int cut : {1000, 200000}) {
    SCOPED_TRACE(cut);
    std::string path = disc->level("cut", Pattern(300000));
    VKFile *f = ps2FileSys.OpenFile("cut.vke");
    ASSERT_NE(f, nullptr);
    std::filesystem::resize_file(path, (uintmax_t)cut);
    std::vector<uint8_t> buf(131072);
    EXPECT_EQ(f->Read(buf.data(), 131072), 1);  // the first block was read at the open
    testutil::debug_capture();
    EXPECT_EQ(f->Read(buf.data(), 16), 0);
    EXPECT_EQ(testutil::debug_text(), "file problem\n");
    ps2FileSys.CloseFile(f);
  }
}

TEST_F(DiscFiles, AFailedFillEndsATypedReadWithItsLoadError) {
  std::string path = disc->level("cut", Pattern(300000));
  VKFile *f = ps2FileSys.OpenFile("cut.vke");
  ASSERT_NE(f, nullptr);
  std::filesystem::resize_file(path, 1000);
  f->Seek(131072, 0);
  int v = 0;
  EXPECT_DEBUG_EXIT(f->ReadInt(v), 1, "Load error: Bad integer value.");
  ps2FileSys.CloseFile(f);
}

TEST_F(DiscFiles, TheAsynchronousClientReadsWholeSectorsIntoItsOwnBuffer) {
  auto data = Pattern(300000, 9);
  disc->level("async", data);
  disc->file("maps/small.tkp", Pattern(5000, 5));
  sceSifLoadModule("cdrom:\\ROVEROZU\\IOP\\IOPMAIN.IRX;1", 0, nullptr);
  async_Init();
  VKFile__AsyncFileSystem = 1;
  VKFile *f = ps2FileSys.OpenFile("async.vke");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(ReadAll(f, {70000, 3}), data);
  ps2FileSys.CloseFile(f);

  // A position and a count off the sector grid.
  PS2Deci2File d;
  ASSERT_EQ(d.Open("maps/small.tkp", 0), 1);
  EXPECT_EQ(d.GetLength(), 5000);
  auto small = Pattern(5000, 5);
  std::vector<uint8_t> a(3000), b(2000);
  EXPECT_EQ(d.Read(a.data(), 3000), 1);
  EXPECT_EQ(d.Read(b.data(), 2000), 1);
  a.insert(a.end(), b.begin(), b.end());
  EXPECT_EQ(a, small);
  d.Close();

  testutil::debug_capture();
  EXPECT_EQ(ps2FileSys.OpenFile("none.vke"), nullptr);
  EXPECT_EQ(testutil::debug_text(), "********** Open error!\n");
}

TEST_F(DiscFiles, AQuickLoadShowsNoProgress) {
  vkDisplaySeam = VKDisplaySeam{vkNoDisplaySeam.IsPAL, vkNoDisplaySeam.Is16X9, RecordScreen};
  disc->level("quick", Pattern(40960));
  VKFile *f = ps2FileSys.OpenFile("quick.vke");
  EXPECT_EQ(f->Read(nullptr, 40960), 1);
  EXPECT_EQ(m_progress, -1);
  ps2FileSys.CloseFile(f);
  EXPECT_EQ(m_progress, -1);
  EXPECT_TRUE(g_screens.empty());
  vkDisplaySeam = vkNoDisplaySeam;
}

// Each read first shows the block of the position it starts from: block n
// holds the positions after (n - 1) x 4,096 up to n x 4,096.
TEST_F(DiscFiles, ASlowLoadShowsProgressAndHandsOverThePicture) {
  vkDisplaySeam = VKDisplaySeam{vkNoDisplaySeam.IsPAL, vkNoDisplaySeam.Is16X9, RecordScreen};
  disc->level("slow", Pattern(81920));  // twenty blocks: 500 per block
  VKFile *f = ps2FileSys.OpenFile("slow.vke");
  struct Step {
    plat::Nanos wait;
    int skip;      // bytes read
    int progress;  // afterwards
    size_t screens;
  } steps[] = {
      {1400000000, 4096, -1, 0},  // 1.4 s: nothing yet
      {200000000, 1, 500, 0},     // 1.6 s, block 1
      {0, 1, 1000, 0},            // block 2
      {0, 65534, 1000, 0},        // still block 2 when the read starts
      {0, 1, 8500, 0},            // block 17
      {0, 4096, 8500, 0},         // block 18 is 90 %: not before 3 s
      {1500000000, 1, 9500, 0},   // 3.1 s, block 19
      {0, 4095, 9500, 0},         // the game's picture arrives; same block
      {0, 1, 10000, 1},           // block 20: the picture is handed over
  };
  int step = 0;
  for (const Step &s : steps) {
    if (step == 7) {
      char *picture = new char[8];
      std::snprintf(picture, 8, "pic");
      VKSystem__ldScrImage = picture;
      VKSystem__ldScrLoaded = 1;
    }
    plat::advance(s.wait);
    EXPECT_EQ(f->Read(nullptr, s.skip), 1);
    EXPECT_EQ(m_progress, s.progress) << "step " << step;
    EXPECT_EQ(g_screens.size(), s.screens) << "step " << step;
    step++;
  }
  EXPECT_EQ(g_screens, (std::vector<std::string>{"pic"}));
  EXPECT_EQ(VKSystem__ldScrImage, nullptr);  // freed after the hand-over
  ps2FileSys.CloseFile(f);
  EXPECT_EQ(g_screens, (std::vector<std::string>{"pic", "none"}));
  EXPECT_EQ(m_progress, 10000);
  vkDisplaySeam = vkNoDisplaySeam;
}

TEST_F(DiscFiles, APictureLeftByAnEarlierLoadIsFreed) {
  disc->level("a", Pattern(100));
  VKSystem__ldScrImage = new char[16];
  VKSystem__ldScrLoaded = 1;
  VKFile *f = ps2FileSys.OpenFile("a.vke");  // checked by the sanitizer run
  EXPECT_EQ(VKSystem__ldScrImage, nullptr);
  EXPECT_EQ(VKSystem__ldScrLoaded, 0);
  ps2FileSys.CloseFile(f);
}

TEST_F(DiscFiles, HostFilesGoUnderTheRecordingsFolder) {
  std::string host = plat_options().host;
  char data[] = "recorded";
  testutil::debug_capture();
  EXPECT_EQ(VKHostWriteFile("cdrom:rec/run1.inp", data, 8), 1);
  EXPECT_EQ(testutil::debug_text(), "####  file written: <host:demo/p4/run1.inp>  ####\n");
  auto written = testutil::read_file(host + "/demo/p4/run1.inp");
  EXPECT_EQ(std::string(written.begin(), written.end()), "recorded");

  EXPECT_EQ(VKHostWriteFile("x.inp", data, 0), 0);
  testutil::debug_capture();
  EXPECT_EQ(VKHostWriteFile("a/../../x.inp", data, 8), 0);
  EXPECT_EQ(testutil::debug_text(), "####  ERROR! -- cannot create: <host:demo/p4/../../x.inp>  ####\n");
  plat_options().host = host + "/demo/p4/run1.inp/sub";  // a folder inside a file
  testutil::debug_capture();
  EXPECT_EQ(VKHostWriteFile("b.inp", data, 8), 0);
  EXPECT_EQ(testutil::debug_text(), "####  ERROR! -- cannot create: <host:demo/p4/b.inp>  ####\n");
}

}  // namespace ps2file_test
}  // namespace
