/*
 * Runs the asynchronous disc-file client against an emulated I/O processor and a scratch folder
 * that stands for the disc. The usual path is async_Init to bind the server and get a transfer
 * buffer, async_Open for a length and start sector, async_Read to send a request, then
 * async_Complete until it gives a non-zero value. The client record and the completion flag are
 * globals, so they are reset before a test binds. Destination buffers are filled with 0xAA
 * beforehand, which shows the bytes a read has not touched.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "PS2/ps2afile.h"
#include "platform/ee/bus.h"
#include "platform/ee/launcher.h"
#include "platform/ee/trace.h"
#include "platform/iop/afile.h"
#include "platform/iop/sif.h"
#include "support/debugout.h"
#include "support/testutil.h"

namespace {
namespace ps2afile_test {

namespace {

constexpr int kSector = plat::kSectorSize;

// The client record unbound and no read in flight, as the program starts.
void FreshClient() {
  clientData = sceSifClientData{};
  async_readcomplete = 1;
}

// Gives a test a disc with two files and a loaded server module, but leaves async_Init to the
// test. MAP.TKP has 5000 bytes, which is more than two sectors and less than three, so its last
// sector is only partly filled.
struct AsyncFile : ::testing::Test {
  std::vector<unsigned char> map;  // the disc file's bytes
  void SetUp() override {
    std::string disc = testutil::scratch_dir("AsyncFileDisc");
    for (int i = 0; i < 5000; i++) map.push_back((unsigned char)(i * 7 + 1));
    testutil::write_file(disc + "/ROVEROZU/TERKEP/MAP.TKP", map);
    testutil::write_file(disc + "/ROVEROZU/TERKEP/OTHER.TKP", {9, 9, 9});
    plat_options().disc = disc;
    plat::platform_init();
    FreshClient();
    // Starts the server that async_Init binds to. Without it the bind ends the program, as
    // AsyncFileStart shows.
    sceSifLoadModule("cdrom:\\ROVEROZU\\IOP\\IOPMAIN.IRX;1", 0, nullptr);
  }
  // Reads and waits; the completion value.
  static int ReadAndWait(int start, int first, int count, void *dst) {
    // The request itself returns 0 even when the server will refuse it; the refusal arrives later
    // as the completion value.
    EXPECT_EQ(async_Read(start, first, count, dst), 0);
    EXPECT_EQ(async_readcomplete, 0);  // in flight until the completion command arrives
    // Polls at most ten times, so a completion that does not arrive gives 0 and a failed test
    // instead of a hang. 1 means the data came, -1 that the read was refused.
    int v = 0;
    for (int i = 0; i < 10 && !(v = async_Complete()); i++) {
    }
    return v;
  }
};

TEST_F(AsyncFile, InitBindsAndAllocatesTheTransferBuffer) {
  plat::trace_capture(true);
  EXPECT_EQ(async_Init(), 0);
  std::string t = plat::trace_take();
  EXPECT_NE(t.find("iop: bind server 0x45"), std::string::npos);
  EXPECT_NE(t.find("afile: buffer 524288 -> ok"), std::string::npos);
  EXPECT_NE(clientData.serve, nullptr);
  EXPECT_EQ(async_readcomplete, 1);
  // An allocation the I/O processor cannot satisfy is reported.
  testutil::debug_capture();
  // Four megabytes are too much for the I/O processor's heap. The normal size, 0x80000 or 524288
  // bytes, must still be granted after that failure.
  EXPECT_NE(async_BufferAlloc(4 * 1024 * 1024), 0);
  EXPECT_EQ(testutil::debug_text(), "IOP Side allocation failed\n");
  EXPECT_EQ(async_BufferAlloc(0x80000), 0);
}

TEST(AsyncFileStart, WithoutTheServerModuleTheBindEndsTheProgram) {
  plat::platform_init();  // IOPMAIN is never loaded in this run
  FreshClient();
  // EXPECT_EXIT runs the statement in a child process, so the exit with code 3 does not end the
  // test program. The test stays outside the fixture because SetUp would load the module.
  EXPECT_EXIT(async_Init(), ::testing::ExitedWithCode(3), "no I/O-processor server 0x45");
}

// Names are found with or without the device and in either letter case. The start sector
// identifies the file in later reads, so it must be non-zero, stay the same on a second open and
// not overlap another file. The sector pointer may be null when just the length is wanted.
TEST_F(AsyncFile, OpenGivesLengthAndANonZeroStartSector) {
  async_Init();
  int sector = 0;
  EXPECT_EQ(async_Open("\\ROVEROZU\\TERKEP\\MAP.TKP;1", &sector), 5000);
  EXPECT_NE(sector, 0);
  int other = 0;
  EXPECT_EQ(async_Open("cdrom:\\ROVEROZU\\TERKEP\\other.tkp;1", &other), 3);
  EXPECT_NE(other, sector);
  EXPECT_GE(other, sector + 3);  // 5000 bytes take three sectors
  int again = 0;
  EXPECT_EQ(async_Open("\\ROVEROZU\\TERKEP\\MAP.TKP;1", &again), 5000);
  EXPECT_EQ(again, sector);  // a file keeps its sectors
  EXPECT_EQ(async_Open("\\ROVEROZU\\TERKEP\\MAP.TKP;1", nullptr), 5000);
  EXPECT_LE(async_Open("\\ROVEROZU\\TERKEP\\NONE.TKP;1", &other), 0);
  EXPECT_LE(async_Open("\\ROVEROZU\\..\\..\\etc\\passwd", &other), 0);
  EXPECT_EQ(async_Open(std::string(320, 'A').c_str(), &other), -1);  // longer than 319 characters
  EXPECT_EQ(async_Close(), 0);
  EXPECT_EQ(async_Close(), -1);  // nothing open any more
}

TEST_F(AsyncFile, AOneByteReadMovesOneWholeSector) {
  async_Init();
  int start = 0;
  async_Open("\\ROVEROZU\\TERKEP\\MAP.TKP;1", &start);
  auto *buf = (unsigned char *)plat::dma_alloc(2 * kSector);
  std::memset(buf, 0xAA, 2 * kSector);
  const uint64_t before = plat::afile_sectors_read();
  // The count is the byte length rounded up to sectors: 1 + kSector - 1 divided by kSector gives
  // 1.
  EXPECT_EQ(ReadAndWait(start, 0, (1 + kSector - 1) / kSector, buf), 1);
  EXPECT_EQ(plat::afile_sectors_read(), before + 1);
  EXPECT_EQ(std::memcmp(buf, map.data(), kSector), 0);
  for (int i = kSector; i < 2 * kSector; i++) ASSERT_EQ(buf[i], 0xAA) << i;
  plat::dma_free(buf);
}

TEST_F(AsyncFile, SectorsPastTheEndOfTheFileAreZeros) {
  async_Init();
  int start = 0;
  async_Open("\\ROVEROZU\\TERKEP\\MAP.TKP;1", &start);
  auto *buf = (unsigned char *)plat::dma_alloc(4 * kSector);
  std::memset(buf, 0xAA, 4 * kSector);
  // Sectors count from the start of the file, so this reads its third and a fourth that does not
  // exist. The first 5000 - 2 * kSector bytes are file data, the rest of the two sectors is zero,
  // and the second half of the buffer stays 0xAA.
  EXPECT_EQ(ReadAndWait(start, 2, 2, buf), 1);
  EXPECT_EQ(std::memcmp(buf, map.data() + 2 * kSector, 5000 - 2 * kSector), 0);
  for (int i = 5000 - 2 * kSector; i < 2 * kSector; i++) ASSERT_EQ(buf[i], 0) << i;
  for (int i = 2 * kSector; i < 4 * kSector; i++) ASSERT_EQ(buf[i], 0xAA) << i;
  // A large read passes through the 512 KB transfer buffer in pieces.
  auto *big = (unsigned char *)plat::dma_alloc(300 * kSector);
  EXPECT_EQ(ReadAndWait(start, 0, 300, big), 1);
  EXPECT_EQ(std::memcmp(big, map.data(), 5000), 0);
  EXPECT_EQ(big[300 * kSector - 1], 0);
  plat::dma_free(big);
  plat::dma_free(buf);
}

// A refused read must still deliver a completion, or a caller polling async_Complete would wait
// for ever. The destination has to be registered memory with room for the whole count, and the
// start must be exactly the first sector of a file. The unchanged sector counter shows that
// nothing was fetched from the disc.
TEST_F(AsyncFile, ReadsThatWouldLeaveTheBufferAreRefusedButStillComplete) {
  async_Init();
  int start = 0;
  async_Open("\\ROVEROZU\\TERKEP\\MAP.TKP;1", &start);
  auto *small = (unsigned char *)plat::dma_alloc(kSector);
  std::memset(small, 0xAA, kSector);
  unsigned char stack[2 * kSector];
  std::memset(stack, 0xAA, sizeof stack);
  const uint64_t before = plat::afile_sectors_read();
  struct Case {
    int start, first, count;
    void *dst;
  } cases[] = {
      {start, 0, 2, small},      // two sectors into one
      {start, 0, 1, stack},      // not registered main memory
      {start + 1, 0, 1, small},  // no file starts there
      {start, -1, 1, small},
      {start, 0, -1, small},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(ReadAndWait(c.start, c.first, c.count, c.dst), -1) << c.first << " " << c.count;
    for (int i = 0; i < kSector; i++) ASSERT_EQ(small[i], 0xAA);
  }
  for (unsigned char b : stack) ASSERT_EQ(b, 0xAA);
  async_BufferFree();  // no transfer buffer: nothing can be read
  EXPECT_EQ(ReadAndWait(start, 0, 1, small), -1);
  EXPECT_EQ(plat::afile_sectors_read(), before);
  plat::dma_free(small);
}

// An overlap is reported, yet both requests are carried out: one async_Complete gives 1 and both
// sectors are in the buffer.
TEST_F(AsyncFile, OverlapsAndFailedCallsAreReported) {
  async_Init();
  int start = 0;
  async_Open("\\ROVEROZU\\TERKEP\\MAP.TKP;1", &start);
  auto *buf = (unsigned char *)plat::dma_alloc(2 * kSector);
  testutil::debug_capture();
  async_Read(start, 0, 1, buf);
  async_Read(start, 1, 1, buf + kSector);  // the first has not completed
  std::string out = testutil::debug_text();
  EXPECT_EQ(out, "***OVERLAPPING ASYNC FILE OPERATION!!!!\n");
  EXPECT_EQ(async_Complete(), 1);
  EXPECT_EQ(std::memcmp(buf, map.data(), 2 * kSector), 0);
  // A call that cannot be made ends the read at once instead of leaving it
  // in flight for ever.
  sceSifServeData *bound = clientData.serve;
  // A null server pointer makes the call itself fail. The real pointer is kept and put back
  // afterwards.
  clientData.serve = nullptr;
  testutil::debug_capture();
  async_Read(start, 0, 1, buf);
  EXPECT_EQ(testutil::debug_text(), "Invocation error\n");
  EXPECT_NE(async_Complete(), 0);
  clientData.serve = bound;
  plat::dma_free(buf);
}

TEST(AsyncFileCommand, TheHandlerTakesTheFourthWord) {
  // The four words differ, so taking the wrong one would show in the flag.
  uint32_t packet[4] = {16, 0, 2, 0x1234};
  int flag = 0;
  setValue(packet, &flag);
  EXPECT_EQ(flag, 0x1234);
}

}  // namespace

}  // namespace ps2afile_test
}  // namespace
