/*
 * Checks file access by device name, from the mapping of a name to a host path through opening,
 * reading, seeking and closing. Most tests first build a Folders, which makes scratch folders and
 * points the global disc and host options at them; names are then resolved against those. Results
 * are compared both with the error codes of the calls and with what is really on the host's file
 * system. The other tests cover printable, which shortens text for messages, and the default disc
 * folder.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/ee/clock.h"
#include "platform/ee/launcher.h"
#include "platform/ee/trace.h"
#include "platform/io/hostfile.h"
#include "platform/io/io.h"
#include "support/testutil.h"

namespace {
namespace io_test {

namespace fs = std::filesystem;

namespace {

// A disc folder, a host folder and a folder outside both, under one scratch
// folder named after the test.
struct Folders {
  std::string base, disc, host, outside;
  // Construct this before the first open in a test: it sets the global options that device names
  // are resolved against. They keep these paths after the object is gone.
  Folders() {
    base = testutil::scratch_dir(::testing::UnitTest::GetInstance()->current_test_info()->name());
    disc = base + "/disc";
    host = base + "/host";
    outside = base + "/outside";
    fs::create_directories(disc);
    fs::create_directories(host);
    fs::create_directories(outside);
    plat_options().disc = disc;
    plat_options().host = host;
  }
};

// Turns text into the form that read_file results are compared with; zero bytes are kept.
std::vector<unsigned char> bytes(const std::string &s) { return {s.begin(), s.end()}; }

// Sorted, because a directory iterator gives no fixed order and two listings are compared with
// each other. It holds names only, so a changed file content has to be checked separately.
std::vector<std::string> listing(const std::string &dir) {
  std::vector<std::string> names;
  for (const auto &e : fs::recursive_directory_iterator(dir)) names.push_back(e.path().string());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(Io, DeviceNamesMapOntoTheirFoldersAndNeverLeaveThem) {
  Folders f;
  testutil::write_text(f.disc + "/ROVEROZU/DATA/reef01.vke", "reef");
  testutil::write_text(f.disc + "/ROVEROZU/Sfx/WaterBan.sab", "bank");
  testutil::write_text(f.host + "/demo/P4/OLD.INP", "old");
  testutil::write_text(f.outside + "/secret.txt", "secret");
  // The links cover both outcomes. LINKIN points to a folder inside the disc and is followed;
  // LINKOUT, SECRET.TXT and the links in the host folder lead outside and must look like missing
  // files, even when the target does not exist yet, as with dangle.txt.
  fs::create_directory_symlink("DATA", f.disc + "/ROVEROZU/LINKIN");
  fs::create_directory_symlink(f.outside, f.disc + "/ROVEROZU/LINKOUT");
  fs::create_symlink(f.outside + "/secret.txt", f.disc + "/ROVEROZU/SECRET.TXT");
  fs::create_symlink(f.outside + "/secret.txt", f.host + "/evil.txt");
  fs::create_directory_symlink(f.outside, f.host + "/out");
  fs::create_symlink(f.outside + "/dangling.txt", f.host + "/dangle.txt");
  // Taken after the set-up and before the cases, so that a difference later can only come from the
  // calls under test.
  auto outside_before = listing(f.outside);

  const int W = SCE_WRONLY | SCE_CREAT | SCE_TRUNC;  // 0x602
  struct Case {
    const char *name;
    // SCE_RDONLY is 1 and not 0, so the case with flags 0 asks for no access at all and is refused
    // as invalid.
    int flags;
    int result;
    // Null for the cases that fail. Existing parts of a path are found whatever their case and
    // take the spelling on disk, as p4 becomes P4, while a new file keeps the spelling it was
    // asked for, as new.inp does.
    const char *path;  // expected file, relative to the scratch folder
  } cases[] = {
      {"cdrom:\\ROVEROZU\\DATA\\REEF01.VKE;1", SCE_RDONLY, 0, "disc/ROVEROZU/DATA/reef01.vke"},
      {"cdrom0:\\ROVEROZU\\SFX\\WATERBAN.SAB;1", SCE_RDONLY, 0, "disc/ROVEROZU/Sfx/WaterBan.sab"},
      {"cdrom:/roverozu/./data//reef01.vke", SCE_RDONLY, 0, "disc/ROVEROZU/DATA/reef01.vke"},
      {"cdrom:\\ROVEROZU\\LINKIN\\REEF01.VKE;1", SCE_RDONLY, 0, "disc/ROVEROZU/DATA/reef01.vke"},
      {"cdrom:\\ROVEROZU\\DATA\\NOPE.VKE;1", SCE_RDONLY, plat::kIoErrNoEnt, nullptr},
      {"cdrom:\\ROVEROZU\\DATA\\REEF01.VKE;2", SCE_RDONLY, plat::kIoErrNoEnt, nullptr},
      {"cdrom:\\ROVEROZU\\DATA\\..\\DATA\\REEF01.VKE;1", SCE_RDONLY, plat::kIoErrNoEnt, nullptr},
      {"cdrom:\\..\\outside\\secret.txt", SCE_RDONLY, plat::kIoErrNoEnt, nullptr},
      {"cdrom:\\ROVEROZU\\LINKOUT\\secret.txt", SCE_RDONLY, plat::kIoErrNoEnt, nullptr},
      {"cdrom:\\ROVEROZU\\SECRET.TXT;1", SCE_RDONLY, plat::kIoErrNoEnt, nullptr},
      {"cdrom:\\ROVEROZU\\C:\\x", SCE_RDONLY, plat::kIoErrNoEnt, nullptr},
      {"cdrom:\\ROVEROZU\\DATA", SCE_RDONLY, plat::kIoErrIsDir, nullptr},
      {"cdrom:\\ROVEROZU\\DATA\\REEF01.VKE;1", W, plat::kIoErrRoFs, nullptr},
      {"cdrom:\\ROVEROZU\\DATA\\REEF01.VKE;1", SCE_RDWR, plat::kIoErrRoFs, nullptr},
      {"cdrom:\\ROVEROZU\\DATA\\NEW.VKE;1", W, plat::kIoErrRoFs, nullptr},
      {"cdrom:\\ROVEROZU\\DATA\\REEF01.VKE;1", 0, plat::kIoErrInval, nullptr},
      {"host:demo/p4/OLD.INP", SCE_RDONLY, 0, "host/demo/P4/OLD.INP"},
      {"host0:demo\\p4\\new.inp", W, 0, "host/demo/P4/new.inp"},
      {"host:shots/0001.tga", W, 0, "host/shots/0001.tga"},
      {"host:missing.txt", SCE_RDONLY, plat::kIoErrNoEnt, nullptr},
      {"host:/etc/passwd", SCE_RDONLY, plat::kIoErrNoEnt, nullptr},
      {"host:../outside/new.txt", W, plat::kIoErrNoEnt, nullptr},
      {"host:evil.txt", W, plat::kIoErrNoEnt, nullptr},
      {"host:out/new.txt", W, plat::kIoErrNoEnt, nullptr},
      {"host:dangle.txt", W, plat::kIoErrNoEnt, nullptr},
      {"mc0:x", SCE_RDONLY, plat::kIoErrNoDev, nullptr},
      {"no-device", SCE_RDONLY, plat::kIoErrNoDev, nullptr},
      {nullptr, SCE_RDONLY, plat::kIoErrInval, nullptr},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name ? c.name : "(null)");
    std::string path;
    // Resolving a host name for writing also creates its parent folders. The shots folder checked
    // at the end comes from this call alone, since names that succeed are not opened here.
    EXPECT_EQ(plat::io_resolve(c.name, c.flags, &path), c.result);
    if (c.path) {
      // weakly_canonical also accepts a path whose last parts do not exist, which is the case for
      // the files to be written.
      EXPECT_EQ(fs::path(path), fs::weakly_canonical(f.base + "/" + c.path));
    } else {
      // A refused name must give the same error through the public call, so that sceOpen cannot
      // get round the checks in io_resolve.
      EXPECT_EQ(sceOpen(c.name, c.flags), c.result);
    }
  }
  // Nothing was written or created outside, and the new host folder exists.
  EXPECT_EQ(listing(f.outside), outside_before);
  EXPECT_EQ(testutil::read_file(f.outside + "/secret.txt"), bytes("secret"));
  EXPECT_TRUE(fs::is_directory(f.host + "/shots"));
}

// Text from outside cut to a length for a message: escapes and characters
// of several bytes count as written and are never split; what is cut ends
// in "...", what fits is left whole.
TEST(Io, PrintableTextIsCutWithoutSplittingAnEscapeOrACharacter) {
  struct Case {
    std::string text;
    // The limit counts bytes as shown, without the "..." added after a cut: "abcdefg" with 6 gives
    // 9 characters. A backslash is shown as the four characters \x5C, so "a\b" takes 1 + 4 + 1 = 6
    // and just fits.
    size_t most;
    std::string shown;
  } cases[] = {
      {"abcdef", 6, "abcdef"},
      {"abcdefg", 6, "abcdef..."},
      {std::string("a\0b", 3), 8, "a\\x00b"},
      {std::string("ab\0c", 4), 5, "ab..."},  // the escape does not fit whole
      {std::string("ab\0c", 4), 6, "ab\\x00..."},
      {"a\\b", 6, "a\\x5Cb"},
      {"a\xC3\xA9" "b", 3, "a\xC3\xA9..."},  // e acute: two bytes, one character
      {"a\xC3\xA9" "b", 2, "a..."},
      {"a\xE2\x82\xAC" "b", 3, "a..."},  // the euro sign: three bytes
      {"a\xE2\x82\xAC" "b", 4, "a\xE2\x82\xAC..."},
      {"", 0, ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(plat::printable(c.text));
    EXPECT_EQ(plat::printable(c.text, c.most), c.shown);
  }
  // This fixes the echo limit at 64 and shows that very long input stays short in a message.
  EXPECT_EQ(plat::printable(std::string(1000000, '7'), plat::kEchoMost), std::string(64, '7') + "...");
}

TEST(Io, HostFilesRoundTripAndSeekReportsPositions) {
  Folders f;
  // Neither this folder nor demo/p9 below it exists, so the open has to create the whole chain.
  plat_options().host = f.host + "/new";  // created by the first write
  std::string data = "0123456789abcdef";
  int fd = sceOpen("host:demo/p9/REC.INP", SCE_WRONLY | SCE_CREAT | SCE_TRUNC);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(sceWrite(fd, data.data(), (int)data.size()), 16);
  char buf[32];
  // The descriptor is open for writing only. Reading from it gives the same error as a descriptor
  // that is not open.
  EXPECT_EQ(sceRead(fd, buf, 4), plat::kIoErrBadF);
  EXPECT_EQ(sceClose(fd), 0);
  EXPECT_EQ(sceClose(fd), plat::kIoErrBadF);
  EXPECT_EQ(testutil::read_file(f.host + "/new/demo/p9/REC.INP"), bytes(data));

  // Truncation on reopening for writing.
  fd = sceOpen("host:demo/p9/REC.INP", 0x602);
  ASSERT_GE(fd, 0);
  // 10 bytes replace the earlier 16. Without truncation the old tail "abcdef" would remain and the
  // seek to the end below would give 16.
  EXPECT_EQ(sceWrite(fd, "ABCDEFGHIJ", 10), 10);
  EXPECT_EQ(sceClose(fd), 0);

  fd = sceOpen("host:demo/p9/REC.INP", SCE_RDONLY);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(sceLseek(fd, 0, SCE_SEEK_END), 10);
  EXPECT_EQ(sceLseek(fd, 0, SCE_SEEK_SET), 0);
  EXPECT_EQ(sceRead(fd, buf, 4), 4);
  EXPECT_EQ(std::string(buf, 4), "ABCD");
  // The read moved the position to 4, so 2 further is 6, which leaves 4 of the 10 bytes for the
  // next read.
  EXPECT_EQ(sceLseek(fd, 2, SCE_SEEK_CUR), 6);
  EXPECT_EQ(sceRead(fd, buf, 32), 4);  // short read at the end
  EXPECT_EQ(std::string(buf, 4), "GHIJ");
  EXPECT_EQ(sceRead(fd, buf, 32), 0);
  // Counted from the end: 10 - 3 = 7. The two seeks after it are refused, one for a position
  // before the start and one for an unknown origin.
  EXPECT_EQ(sceLseek(fd, -3, SCE_SEEK_END), 7);
  EXPECT_EQ(sceLseek(fd, -1, SCE_SEEK_SET), plat::kIoErrInval);
  EXPECT_EQ(sceLseek(fd, 0, 7), plat::kIoErrInval);
  EXPECT_EQ(sceRead(fd, buf, -1), plat::kIoErrInval);
  EXPECT_EQ(sceRead(fd, nullptr, 4), plat::kIoErrInval);
  EXPECT_EQ(sceWrite(fd, "x", 1), plat::kIoErrBadF);
  EXPECT_EQ(sceClose(fd), 0);

  // Descriptors that are not open.
  for (int bad : {-1, 5, plat::kIoMaxOpenFiles, 1000}) {
    EXPECT_EQ(sceRead(bad, buf, 1), plat::kIoErrBadF);
    EXPECT_EQ(sceWrite(bad, buf, 1), plat::kIoErrBadF);
    EXPECT_EQ(sceLseek(bad, 0, SCE_SEEK_SET), plat::kIoErrBadF);
    EXPECT_EQ(sceClose(bad), plat::kIoErrBadF);
  }
}

TEST(Io, DiscFilesReadWithTheirLengthAndOpensAreTraced) {
  Folders f;
  std::vector<unsigned char> content(5000);
  for (size_t i = 0; i < content.size(); i++) content[i] = (unsigned char)(i * 7);
  testutil::write_file(f.disc + "/ROVEROZU/DATA/BIG.VKE", content);
  // Capture has to be on before the opens, as their trace lines are what is checked at the end.
  plat::trace_capture(true);
  int fd = sceOpen("cdrom:\\ROVEROZU\\DATA\\BIG.VKE;1", SCE_RDONLY);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(sceLseek(fd, 0, SCE_SEEK_END), 5000);
  EXPECT_EQ(sceLseek(fd, 4096, SCE_SEEK_SET), 4096);
  std::vector<unsigned char> buf(2048);
  // 5000 - 4096 = 904 bytes are left, so a read of a full 2048-byte sector is short.
  ASSERT_EQ(sceRead(fd, buf.data(), 2048), 904);
  EXPECT_TRUE(std::equal(buf.begin(), buf.begin() + 904, content.begin() + 4096));
  EXPECT_EQ(sceClose(fd), 0);
  // A failed open is traced too, with the error in place of the descriptor; the -2 expected below
  // is kIoErrNoEnt.
  EXPECT_EQ(sceOpen("cdrom:\\ROVEROZU\\DATA\\NONE.VKE;1", SCE_RDONLY), plat::kIoErrNoEnt);
  std::string t = plat::trace_take();
  EXPECT_NE(t.find("io: open cdrom:\\ROVEROZU\\DATA\\BIG.VKE;1 flags 0x1 -> " + std::to_string(fd)), std::string::npos)
      << t;
  EXPECT_NE(t.find("io: open cdrom:\\ROVEROZU\\DATA\\NONE.VKE;1 flags 0x1 -> -2"), std::string::npos) << t;
}

// In virtual time a disc read lasts as long as the drive takes for its
// bytes, with the events on the way delivered; host files take no time.
TEST(Io, DiscReadsTakeTheDrivesTimeInVirtualTime) {
  Folders f;
  testutil::write_file(f.disc + "/ROVEROZU/DATA/BIG.VKE", std::vector<unsigned char>(400000, 1));
  testutil::write_file(f.host + "/rec.dat", std::vector<unsigned char>(400000, 2));
  plat::clock_init(plat::ClockMode::Virtual);
  // Static, because the callback is a lambda without captures and can still reach it.
  static int events = 0;
  // The event has to fall between the two reads' ends. That holds for a drive rate above 2,000,000
  // bytes per second (100,000 bytes in under 50 ms) and up to 8,000,000 (400,000 bytes in at least
  // 50 ms).
  plat::clock_schedule(50000000, [](void *) { events++; }, nullptr);  // 50 ms
  std::vector<unsigned char> buf(400000);
  int disc = sceOpen("cdrom:\\ROVEROZU\\DATA\\BIG.VKE;1", SCE_RDONLY);
  ASSERT_GE(disc, 0);
  ASSERT_EQ(sceRead(disc, buf.data(), 100000), 100000);
  // The clock started at 0 and shows the read time alone, so opening the file adds nothing.
  EXPECT_EQ(plat::clock_now(), 100000 * plat::kNanosPerSecond / plat::kDiscBytesPerSecond);
  EXPECT_EQ(events, 0);
  ASSERT_EQ(sceRead(disc, buf.data(), 400000), 300000);  // to the end: the bytes delivered count
  // The expected time comes from the total of 100,000 + 300,000 bytes. Charging the 400,000 bytes
  // asked for in the second read would make it too long.
  EXPECT_EQ(plat::clock_now(), 400000 * plat::kNanosPerSecond / plat::kDiscBytesPerSecond);
  EXPECT_EQ(events, 1);
  EXPECT_EQ(sceRead(disc, buf.data(), 1000), 0);
  int host = sceOpen("host:rec.dat", SCE_RDONLY);
  ASSERT_GE(host, 0);
  plat::Nanos before = plat::clock_now();
  ASSERT_EQ(sceRead(host, buf.data(), 400000), 400000);
  EXPECT_EQ(plat::clock_now(), before);
  sceClose(disc);
  sceClose(host);
}

TEST(Io, OpenFilesAreBoundedWithAClearRefusal) {
  Folders f;
  testutil::write_text(f.disc + "/A.TXT", "a");
  std::vector<int> fds;
  // Fills the whole table, which works only if no descriptor is open when the test starts.
  for (int i = 0; i < plat::kIoMaxOpenFiles; i++) {
    int fd = sceOpen("cdrom:\\A.TXT;1", SCE_RDONLY);
    ASSERT_GE(fd, 0);
    fds.push_back(fd);
  }
  // std::unique finds only neighbouring duplicates, so the numbers are sorted first. An unchanged
  // end means that no descriptor was given out twice.
  std::sort(fds.begin(), fds.end());
  EXPECT_EQ(std::unique(fds.begin(), fds.end()), fds.end());
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(sceOpen("cdrom:\\A.TXT;1", SCE_RDONLY), plat::kIoErrMFile);
  std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("all 32 file descriptors are in use"), std::string::npos) << err;
  EXPECT_EQ(sceClose(fds[7]), 0);
  // The table is full but for the slot just closed, so the new file must get that same number.
  EXPECT_EQ(sceOpen("cdrom:\\A.TXT;1", SCE_RDONLY), fds[7]);
  // The reset closes the files still open, after which their old numbers are refused like others
  // that are not open.
  plat::io_reset();
  EXPECT_EQ(sceClose(fds[0]), plat::kIoErrBadF);
}

TEST(Io, DiscFolderDefaultsToDiscBesideTheExecutable) {
  plat_options().disc = "";
  // The default is worked out from the place of the running executable, read through
  // /proc/self/exe, and not from the working directory. A folder set in the options is returned as
  // given, even if it does not exist.
  fs::path exe = fs::read_symlink("/proc/self/exe");
  EXPECT_EQ(plat::disc_folder(), (exe.parent_path() / "disc").string());
  plat_options().disc = "/some/disc";
  EXPECT_EQ(plat::disc_folder(), "/some/disc");
}

}  // namespace

}  // namespace io_test
}  // namespace
