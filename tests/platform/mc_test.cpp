#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/ee/launcher.h"
#include "platform/mc/mc.h"
#include "support/testutil.h"

namespace {
namespace mc_test {

namespace {

namespace fs = std::filesystem;

struct McLib : ::testing::Test {
  std::string dir;
  void SetUp() override {
    dir = testutil::scratch_dir(::testing::UnitTest::GetInstance()->current_test_info()->name());
    Start("");
  }
  // Starts the library again on the same folder with these options.
  void Start(const std::string &state, int64_t fail_write = 0) {
    plat_options().card = dir;
    plat_options().card_state = state;
    plat_options().card_fail_write = fail_write;
    plat::mc_reset();
    ASSERT_EQ(sceMcInit(), 0);
  }
  // Waits for the registered operation and returns its result.
  static int Wait(int registered) {
    EXPECT_EQ(registered, 0);
    int cmd = 0, result = 12345;
    EXPECT_EQ(sceMcSync(0, &cmd, &result), sceMcExecFinish);
    return result;
  }
  int Open(const char *name, int mode) { return Wait(sceMcOpen(0, 0, name, mode)); }
  int Write(int fd, const std::string &s) { return Wait(sceMcWrite(fd, s.data(), (int)s.size())); }
  std::string Read(int fd, int size) {
    std::string s(size, '\0');
    int n = Wait(sceMcRead(fd, s.data(), size));
    s.resize(n < 0 ? 0 : n);
    return s;
  }
  int Info(int *type = nullptr, int *free = nullptr, int *format = nullptr) {
    int t, f, fm;
    int r = Wait(sceMcGetInfo(0, 0, &t, &f, &fm));
    if (type) *type = t;
    if (free) *free = f;
    if (format) *format = fm;
    return r;
  }
  std::vector<std::string> List(const char *pattern) {
    sceMcTblGetDir t[40];
    int n = Wait(sceMcGetDir(0, 0, pattern, 0, 40, t));
    std::vector<std::string> names;
    for (int i = 0; i < n; i++) names.push_back((const char *)t[i].EntryName);
    return names;
  }
  std::string HostText(const std::string &rel) {
    auto b = testutil::read_file(dir + "/" + rel);
    return std::string(b.begin(), b.end());
  }
};

TEST_F(McLib, OperationsFinishAfterTheSetNumberOfPollsOneAtATime) {
  int cmd = 0, result = 99;
  EXPECT_EQ(sceMcSync(1, &cmd, &result), sceMcExecIdle);
  int type = -1, free = -1, format = -1;
  ASSERT_EQ(sceMcGetInfo(0, 0, &type, &free, &format), 0);
  EXPECT_EQ(sceMcMkdir(0, 0, "/A"), kMcBusy);  // one operation at a time
  EXPECT_EQ(sceMcSync(1, &cmd, &result), sceMcExecRun);
  EXPECT_EQ(type, -1);  // nothing is carried out before it finishes
  EXPECT_EQ(sceMcSync(1, &cmd, &result), sceMcExecFinish);
  EXPECT_EQ(cmd, sceMcFuncNoCardInfo);
  EXPECT_EQ(result, sceMcResChangedCard);  // a card seen for the first time
  EXPECT_EQ(type, sceMcTypePS2);
  EXPECT_EQ(format, 1);
  EXPECT_EQ(free, plat::kMcCapacity);
  EXPECT_EQ(sceMcSync(1, &cmd, &result), sceMcExecIdle);
  EXPECT_EQ(Info(), sceMcResSucceed);  // the same card again
  plat::mc_set_polls_to_finish(4);
  ASSERT_EQ(sceMcGetInfo(0, 0, &type, &free, &format), 0);
  int polls = 1;
  while (sceMcSync(1, &cmd, &result) == sceMcExecRun) polls++;
  EXPECT_EQ(polls, 4);
}

TEST_F(McLib, InformationFollowsInsertionFormatAndSpace) {
  int type, free, format;
  plat::mc_remove();
  EXPECT_EQ(Info(&type, &free, &format), sceMcResNoCard);
  EXPECT_EQ(type, sceMcTypeNoCard);
  EXPECT_EQ(Open("/X", sceMcOpenRead), sceMcResNoCard);
  plat::mc_insert();
  EXPECT_EQ(Info(), sceMcResChangedCard);
  EXPECT_EQ(Wait(sceMcUnformat(0, 0)), 0);
  EXPECT_EQ(Info(&type, &free, &format), sceMcResSucceed);
  EXPECT_EQ(format, 0);
  EXPECT_EQ(Open("/X", sceMcOpenRead | sceMcOpenCreate), sceMcResNoFormat);
  plat::mc_remove();
  plat::mc_insert();
  EXPECT_EQ(Info(), sceMcResNoFormat);  // a new card that is not formatted
  EXPECT_EQ(Wait(sceMcFormat(0, 0)), 0);
  EXPECT_EQ(Wait(sceMcMkdir(0, 0, "/SAVE")), 0);
  int fd = Open("/SAVE/DATA", 0x203);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(Write(fd, std::string(2049, 'x')), 2049);
  EXPECT_EQ(Info(&type, &free, &format), 0);
  EXPECT_EQ(format, 1);
  EXPECT_EQ(free, plat::kMcCapacity - 1 - (1 + 3));  // directory entry; file entry and 3 started KB
  // Another port holds no card.
  int t2 = 5;
  EXPECT_EQ(Wait(sceMcGetInfo(1, 0, &t2, nullptr, nullptr)), sceMcResNoCard);
  EXPECT_EQ(t2, sceMcTypeNoCard);
}

TEST_F(McLib, FilesAreWrittenReadAndSought) {
  ASSERT_EQ(Wait(sceMcMkdir(0, 0, "/DIR")), 0);
  EXPECT_EQ(Open("/DIR/F", sceMcOpenRead), sceMcResNoEntry);
  EXPECT_EQ(Open("/NODIR/F", 0x203), sceMcResNoEntry);
  int fd = Open("/DIR/F", 0x203);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(Write(fd, "hello world"), 11);
  EXPECT_EQ(HostText("DIR/F"), "hello world");
  EXPECT_EQ(Wait(sceMcSeek(fd, 6, 0)), 6);
  EXPECT_EQ(Write(fd, "there"), 5);
  EXPECT_EQ(Wait(sceMcSeek(fd, 0, 2)), 11);
  EXPECT_EQ(Wait(sceMcSeek(fd, -5, 1)), 6);
  EXPECT_EQ(Wait(sceMcSeek(fd, -50, 1)), sceMcResDeniedPermit);
  EXPECT_EQ(Read(fd, 100), "there");  // a short read at the end of the file
  EXPECT_EQ(Wait(sceMcClose(fd)), 0);
  EXPECT_EQ(Wait(sceMcClose(fd)), sceMcResDeniedPermit);
  // Read-only handles refuse writes; opening without truncation keeps the tail.
  fd = Open("/DIR/F", sceMcOpenRead);
  EXPECT_EQ(Write(fd, "x"), sceMcResDeniedPermit);
  EXPECT_EQ(Read(fd, 5), "hello");
  Wait(sceMcClose(fd));
  fd = Open("/DIR/F", 0x203);
  EXPECT_EQ(Write(fd, "HE"), 2);
  Wait(sceMcClose(fd));
  EXPECT_EQ(HostText("DIR/F"), "HEllo there");
  // No temporary files are left behind.
  for (auto &e : fs::directory_iterator(dir + "/DIR")) EXPECT_EQ(e.path().filename(), "F");
}

TEST_F(McLib, PathsResolveAgainstTheCurrentDirectoryAndStayOnTheCard) {
  ASSERT_EQ(Wait(sceMcMkdir(0, 0, "/A")), 0);
  EXPECT_EQ(Wait(sceMcMkdir(0, 0, "/A")), sceMcResNoEntry);  // exists
  char old[plat::kMcMaxPath];
  EXPECT_EQ(Wait(sceMcChdir(0, 0, "/A", old)), 0);
  EXPECT_STREQ(old, "/");
  EXPECT_EQ(Wait(sceMcMkdir(0, 0, "B")), 0);
  EXPECT_TRUE(fs::is_directory(dir + "/A/B"));
  EXPECT_EQ(Wait(sceMcChdir(0, 0, "B/./../B", old)), 0);
  EXPECT_STREQ(old, "/A");
  int fd = Open("../../top", 0x203);
  EXPECT_GE(fd, 0);
  Wait(sceMcClose(fd));
  EXPECT_TRUE(fs::exists(dir + "/top"));
  EXPECT_EQ(Wait(sceMcChdir(0, 0, "/NONE", old)), sceMcResNoEntry);
  EXPECT_STREQ(old, "/A/B");
  for (const char *bad : {"/../x", "../../../x", "", "/.zuvo-unformatted", "/a*b", "/x\\y",
                          "/12345678901234567890123456789012"})
    EXPECT_EQ(Open(bad, 0x203), sceMcResNoEntry) << bad;
  EXPECT_EQ(Wait(sceMcDelete(0, 0, "/A")), sceMcResNotEmpty);
  EXPECT_EQ(Wait(sceMcDelete(0, 0, "/A/B")), 0);
  EXPECT_EQ(Wait(sceMcDelete(0, 0, "/A/B")), sceMcResNoEntry);
  EXPECT_EQ(Wait(sceMcDelete(0, 0, "/")), sceMcResDeniedPermit);
}

TEST_F(McLib, ListingsAreSortedFilteredAndGoOnInMode1) {
  Wait(sceMcMkdir(0, 0, "/SAVE"));
  for (const char *n : {"/SAVE/ZUVO_BOB", "/SAVE/TEMP_0", "/SAVE/ZUVO_ANN", "/SAVE/icon.sys"}) {
    int fd = Open(n, 0x203);
    Write(fd, "abc");
    Wait(sceMcClose(fd));
  }
  EXPECT_EQ(List("/SAVE/ZUVO_*"), (std::vector<std::string>{"ZUVO_ANN", "ZUVO_BOB"}));
  EXPECT_EQ(List("/SAVE/*"), (std::vector<std::string>{".", "..", "TEMP_0", "ZUVO_ANN", "ZUVO_BOB", "icon.sys"}));
  EXPECT_EQ(List("/SAVE/TEMP_?"), (std::vector<std::string>{"TEMP_0"}));
  EXPECT_EQ(List("/*"), (std::vector<std::string>{"SAVE"}));
  EXPECT_EQ(List("/SAVE"), (std::vector<std::string>{"SAVE"}));
  sceMcTblGetDir t[3];
  EXPECT_EQ(Wait(sceMcGetDir(0, 0, "/NONE/*", 0, 3, t)), sceMcResNoEntry);
  ASSERT_EQ(Wait(sceMcGetDir(0, 0, "/SAVE/*", 0, 3, t)), 3);
  EXPECT_STREQ((const char *)t[2].EntryName, "TEMP_0");
  EXPECT_EQ(t[2].FileSizeByte, 3u);
  EXPECT_EQ(t[2].AttrFile & (sceMcFileAttrFile | sceMcFileAttrSubdir | sceMcFileAttrExists),
            sceMcFileAttrFile | sceMcFileAttrExists);
  EXPECT_TRUE(t[0].AttrFile & sceMcFileAttrSubdir);
  ASSERT_EQ(Wait(sceMcGetDir(0, 0, "", 1, 3, t)), 3);
  EXPECT_STREQ((const char *)t[0].EntryName, "ZUVO_ANN");
  EXPECT_EQ(Wait(sceMcGetDir(0, 0, "", 1, 3, t)), 0);
}

TEST_F(McLib, AFullCardWritesWhatFitsAndAFailedWriteKeepsTheOldFile) {
  Start("full");
  int free = -1;
  Info(nullptr, &free);
  EXPECT_EQ(free, 0);
  EXPECT_EQ(Open("/NEW", 0x203), sceMcResFullDevice);
  EXPECT_EQ(Wait(sceMcMkdir(0, 0, "/D")), sceMcResFullDevice);
  // A formatted card has room again; a write beyond the space left is short.
  EXPECT_EQ(Wait(sceMcFormat(0, 0)), 0);
  int fd = Open("/BIG", 0x203);
  ASSERT_GE(fd, 0);
  std::string big((plat::kMcCapacity - 1) * 1024 + 500, 'b');
  EXPECT_EQ(Write(fd, big), (plat::kMcCapacity - 1) * 1024);
  EXPECT_EQ(Write(fd, "more"), sceMcResFullDevice);
  Wait(sceMcClose(fd));
  EXPECT_EQ(Wait(sceMcDelete(0, 0, "/BIG")), 0);

  Start("", 2);  // the second write fails
  fd = Open("/F", 0x203);
  EXPECT_EQ(Write(fd, "first"), 5);
  EXPECT_EQ(Wait(sceMcSeek(fd, 0, 0)), 0);
  EXPECT_EQ(Write(fd, "SECOND"), sceMcResDeniedPermit);
  EXPECT_EQ(HostText("F"), "first");
  EXPECT_EQ(Write(fd, "third"), 5);
  EXPECT_EQ(HostText("F"), "third");
}

// A file made by an open with create is on the folder only with its first
// write (its data) or its close (an empty file): until then the library
// alone has it, as an empty file that is listed, read, sought, counted and
// deleted as any other. A run that ends before (the library started
// again), a card taken out or a format leaves nothing of it.
TEST_F(McLib, ANewFileReachesTheFolderWithItsDataOrItsClose) {
  ASSERT_EQ(Wait(sceMcMkdir(0, 0, "/S")), 0);
  int free0 = -1;
  Info(nullptr, &free0);
  const int fd = Open("/S/F", 0x203);
  ASSERT_GE(fd, 0);
  EXPECT_FALSE(fs::exists(dir + "/S/F"));
  sceMcTblGetDir t[4];
  ASSERT_EQ(Wait(sceMcGetDir(0, 0, "/S/F", 0, 4, t)), 1);
  EXPECT_STREQ((const char *)t[0].EntryName, "F");
  EXPECT_EQ(t[0].FileSizeByte, 0u);
  EXPECT_EQ(t[0].AttrFile & (sceMcFileAttrFile | sceMcFileAttrSubdir | sceMcFileAttrExists),
            sceMcFileAttrFile | sceMcFileAttrExists);
  EXPECT_EQ(List("/S/*"), (std::vector<std::string>{".", "..", "F"}));
  int free1 = -1;
  Info(nullptr, &free1);
  EXPECT_EQ(free1, free0 - 1);  // its entry
  const int again = Open("/S/F", sceMcOpenRead);
  ASSERT_GE(again, 0);
  EXPECT_EQ(Read(again, 10), "");
  EXPECT_EQ(Wait(sceMcSeek(again, 0, 2)), 0);
  Wait(sceMcClose(again));  // a read handle's close makes nothing either...
  EXPECT_FALSE(fs::exists(dir + "/S/F"));
  EXPECT_EQ(Wait(sceMcDelete(0, 0, "/S")), sceMcResNotEmpty);
  EXPECT_EQ(Write(fd, "data"), 4);  // ...its first write makes it, whole
  EXPECT_EQ(HostText("S/F"), "data");
  Wait(sceMcClose(fd));
  // Closed without a write: an empty file.
  Wait(sceMcClose(Open("/S/E", 0x203)));
  EXPECT_TRUE(fs::exists(dir + "/S/E"));
  EXPECT_EQ(fs::file_size(dir + "/S/E"), 0u);
  // Deleted before its data: gone.
  Open("/S/D", 0x203);
  EXPECT_EQ(Wait(sceMcDelete(0, 0, "/S/D")), 0);
  EXPECT_EQ(Open("/S/D", sceMcOpenRead), sceMcResNoEntry);
  // Left open with no write when the run ends, the card is taken out or
  // formatted: nothing of it anywhere.
  Open("/S/R", 0x203);
  Start("");
  EXPECT_EQ(List("/S/*"), (std::vector<std::string>{".", "..", "E", "F"}));
  Open("/S/P", 0x203);
  plat::mc_remove();
  plat::mc_insert();
  EXPECT_EQ(Open("/S/P", sceMcOpenRead), sceMcResNoEntry);
  Open("/S/Q", 0x203);
  EXPECT_EQ(Wait(sceMcFormat(0, 0)), 0);
  EXPECT_EQ(List("/*"), std::vector<std::string>{});
  Wait(sceMcMkdir(0, 0, "/S"));
  EXPECT_EQ(Open("/S/Q", sceMcOpenRead), sceMcResNoEntry);
  std::vector<std::string> host;
  for (auto &e : fs::recursive_directory_iterator(dir)) host.push_back(fs::relative(e.path(), dir));
  EXPECT_EQ(host, std::vector<std::string>{"S"});
}

// Temporary files that a run ended in the middle of a write left in the
// card folder or a folder in it are removed when the library starts; the
// files they were to replace stay as they were.
TEST_F(McLib, TemporaryFilesOfAnEndedRunAreRemovedAtTheStart) {
  Wait(sceMcMkdir(0, 0, "/S"));
  const int fd = Open("/S/F", 0x203);
  Write(fd, "kept");
  testutil::write_text(dir + "/S/.zuvo-tmp-F", "half");
  testutil::write_text(dir + "/.zuvo-tmp-G", "half");
  Start("");
  EXPECT_FALSE(fs::exists(dir + "/S/.zuvo-tmp-F"));
  EXPECT_FALSE(fs::exists(dir + "/.zuvo-tmp-G"));
  EXPECT_EQ(HostText("S/F"), "kept");
}

TEST_F(McLib, FormatAndUnformatEmptyTheCard) {
  Wait(sceMcMkdir(0, 0, "/D"));
  Wait(sceMcChdir(0, 0, "/D", nullptr));
  EXPECT_EQ(Wait(sceMcUnformat(0, 0)), 0);
  EXPECT_FALSE(fs::exists(dir + "/D"));
  EXPECT_EQ(List("/*"), std::vector<std::string>{});  // unformatted: refused, nothing listed
  EXPECT_EQ(Wait(sceMcGetDir(0, 0, "/*", 0, 1, nullptr)), sceMcResNoFormat);
  // The unformatted state is kept with the folder.
  Start("");
  int format = 1;
  Info(nullptr, nullptr, &format);
  EXPECT_EQ(format, 0);
  EXPECT_EQ(Wait(sceMcFormat(0, 0)), 0);
  Start("");
  Info(nullptr, nullptr, &format);
  EXPECT_EQ(format, 1);
  char old[plat::kMcMaxPath];
  Wait(sceMcChdir(0, 0, "/", old));
  EXPECT_STREQ(old, "/");
  // Options: a removed or unformatted card at start.
  Start("removed");
  EXPECT_EQ(Info(), sceMcResNoCard);
  Start("unformatted");
  EXPECT_EQ(Info(), sceMcResNoFormat);
}

// The card is a folder of plain files: links (two to the folder itself, one
// to the root) count as entries and are not followed, so the start-up count
// of the free space ends, and the card saves and loads as before. A card
// folder at the root of the file system is counted up to the card's
// capacity only (it is full), never walked whole.
TEST_F(McLib, LinksInTheFolderAreNotFollowed) {
  ASSERT_EQ(symlink(dir.c_str(), (dir + "/SELF").c_str()), 0);
  ASSERT_EQ(symlink(".", (dir + "/AGAIN").c_str()), 0);
  ASSERT_EQ(symlink("/", (dir + "/ROOT").c_str()), 0);
  int free = 0;
  EXPECT_EQ(Info(nullptr, &free), sceMcResChangedCard);
  EXPECT_EQ(free, plat::kMcCapacity - 3);
  ASSERT_EQ(Wait(sceMcMkdir(0, 0, "/SAVE")), 0);
  int fd = Open("/SAVE/DATA", 0x203);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(Write(fd, "saved"), 5);
  EXPECT_EQ(Wait(sceMcClose(fd)), 0);
  fd = Open("/SAVE/DATA", sceMcOpenRead);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(Read(fd, 16), "saved");
  EXPECT_EQ(Info(nullptr, &free), 0);
  EXPECT_EQ(free, plat::kMcCapacity - 3 - 1 - (1 + 1));
  // A fifo among the files reads as no file, at once.
  ASSERT_EQ(mkfifo((dir + "/SAVE/PIPE").c_str(), 0600), 0);
  fd = Open("/SAVE/PIPE", sceMcOpenRead);
  ASSERT_GE(fd, 0);
  char byte = 0;
  EXPECT_EQ(Wait(sceMcRead(fd, &byte, 1)), sceMcResNoEntry);

  plat_options().card = "/";
  plat::mc_reset();
  ASSERT_EQ(sceMcInit(), 0);
  EXPECT_EQ(Info(nullptr, &free), sceMcResChangedCard);
  EXPECT_GE(free, 0);
}

// A save folder that is not a real folder of the card holds nothing: a
// link to the card's root, a link to a folder outside it and a plain file
// each refuse the folder's operations, so nothing lands in the root or
// outside; a link to a file outside reads as no file. Each is listed as an
// entry that is no folder.
TEST_F(McLib, ASaveFolderThatIsALinkOrAFileHoldsNothing) {
  std::string outside = testutil::scratch_dir("McLibOutside");
  testutil::write_text(outside + "/secret", "outside the card");
  ASSERT_EQ(symlink(".", (dir + "/ROOT").c_str()), 0);
  ASSERT_EQ(symlink(outside.c_str(), (dir + "/AWAY").c_str()), 0);
  testutil::write_text(dir + "/PLAIN", "a file");
  ASSERT_EQ(symlink((outside + "/secret").c_str(), (dir + "/SECRET").c_str()), 0);
  for (const char *folder : {"/ROOT", "/AWAY", "/PLAIN"}) {
    SCOPED_TRACE(folder);
    std::string file = std::string(folder) + "/DATA";
    EXPECT_EQ(Wait(sceMcChdir(0, 0, folder, nullptr)), sceMcResNoEntry);
    EXPECT_EQ(Wait(sceMcMkdir(0, 0, folder)), sceMcResNoEntry);
    EXPECT_EQ(Open(file.c_str(), 0x203), sceMcResNoEntry);
    EXPECT_EQ(Open(file.c_str(), sceMcOpenRead), sceMcResNoEntry);
    EXPECT_EQ(Wait(sceMcDelete(0, 0, file.c_str())), sceMcResNoEntry);
    EXPECT_EQ(Wait(sceMcGetDir(0, 0, (std::string(folder) + "/*").c_str(), 0, 0, nullptr)), sceMcResNoEntry);
  }
  EXPECT_FALSE(fs::exists(dir + "/DATA"));
  EXPECT_FALSE(fs::exists(outside + "/DATA"));
  int fd = Open("/SECRET", sceMcOpenRead);
  ASSERT_GE(fd, 0);
  char byte = 0;
  EXPECT_EQ(Wait(sceMcRead(fd, &byte, 1)), sceMcResNoEntry);
  EXPECT_EQ(Wait(sceMcSeek(fd, 0, 2)), sceMcResNoEntry);
  EXPECT_EQ(Wait(sceMcClose(fd)), 0);
  sceMcTblGetDir t[8];
  int n = Wait(sceMcGetDir(0, 0, "/*", 0, 8, t));
  ASSERT_EQ(n, 4);
  for (int i = 0; i < n; i++) {
    SCOPED_TRACE((const char *)t[i].EntryName);
    EXPECT_FALSE(t[i].AttrFile & sceMcFileAttrSubdir);
  }
  // The link itself goes when deleted; what it led to stays.
  EXPECT_EQ(Wait(sceMcDelete(0, 0, "/AWAY")), 0);
  EXPECT_TRUE(fs::exists(outside + "/secret"));
}

// The count of the free space reads the root and the folders in it: a
// folder deeper down (no part of the card's layout) is one entry, and what
// it holds, however deep, is not counted.
TEST_F(McLib, TheSpaceCountStopsAtTheSaveFolders) {
  std::string deep = dir + "/SAVE/NEST";
  for (int i = 0; i < 200; i++) deep += "/d";
  fs::create_directories(deep);
  testutil::write_file(deep + "/big", std::vector<unsigned char>(64 * 1024, 1));
  testutil::write_file(dir + "/SAVE/FILE", std::vector<unsigned char>(1500, 1));
  int free = 0;
  EXPECT_EQ(Info(nullptr, &free), sceMcResChangedCard);
  EXPECT_EQ(free, plat::kMcCapacity - 1 /* SAVE */ - 1 /* NEST */ - (1 + 2) /* FILE */);
}

TEST(McFolder, DefaultsToTheUsersDataFolder) {
  std::string base = testutil::scratch_dir("McFolderDefault");
  plat_options().card.clear();
  setenv("XDG_DATA_HOME", base.c_str(), 1);
  plat::mc_reset();
  EXPECT_EQ(plat::mc_folder(), base + "/zuvo/card");
  EXPECT_TRUE(fs::is_directory(base + "/zuvo/card"));
  unsetenv("XDG_DATA_HOME");
  setenv("HOME", base.c_str(), 1);
  plat::mc_reset();
  EXPECT_EQ(plat::mc_folder(), base + "/.local/share/zuvo/card");
  // Without a usable base (an existing absolute folder other than the root)
  // no folder is made: the program says so and the card counts as removed.
  for (const char *home : {"", "relative", "/", "/no/such/home"}) {
    SCOPED_TRACE(home);
    setenv("HOME", home, 1);
    plat::mc_reset();
    testing::internal::CaptureStderr();
    EXPECT_EQ(plat::mc_folder(), "");
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find(std::string("zuvo: no usable home folder (HOME is '") + home +
                       "'): the card would be kept in $HOME/.local/share/zuvo/card"),
              std::string::npos)
        << err;
    int type = 0;
    ASSERT_EQ(sceMcGetInfo(0, 0, &type, nullptr, nullptr), 0);
    int result = 0;
    EXPECT_EQ(sceMcSync(0, nullptr, &result), sceMcExecFinish);
    EXPECT_EQ(result, sceMcResNoCard);
    plat::mc_insert();
    ASSERT_EQ(sceMcGetInfo(0, 0, &type, nullptr, nullptr), 0);
    EXPECT_EQ(sceMcSync(0, nullptr, &result), sceMcExecFinish);
    EXPECT_EQ(result, sceMcResNoCard);
  }
  EXPECT_FALSE(fs::exists("/no/such/home"));
  EXPECT_FALSE(fs::exists("relative"));
  setenv("HOME", base.c_str(), 1);
}

// $XDG_DATA_HOME names the data folder itself: one that does not exist yet
// is made, as ~/.local/share is; a relative one or the root counts as not
// set (the card goes to ~/.local/share); one that cannot be made is named,
// and the card counts as removed.
TEST(McFolder, TheXdgDataFolderIsMadeWhenMissing) {
  std::string base = testutil::scratch_dir("McFolderXdg");
  std::string home = base + "/home";
  fs::create_directories(home);
  testutil::write_text(base + "/plain", "a file");
  plat_options().card.clear();
  setenv("HOME", home.c_str(), 1);
  const struct {
    std::string xdg, folder;
  } cases[] = {
      {base + "/new/data", base + "/new/data/zuvo/card"},
      {"relative/data", home + "/.local/share/zuvo/card"},
      {"/", home + "/.local/share/zuvo/card"},
      {"", home + "/.local/share/zuvo/card"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.xdg);
    setenv("XDG_DATA_HOME", c.xdg.c_str(), 1);
    plat::mc_reset();
    EXPECT_EQ(plat::mc_folder(), c.folder);
    EXPECT_TRUE(fs::is_directory(c.folder));
    int type = 0, result = 0;
    ASSERT_EQ(sceMcGetInfo(0, 0, &type, nullptr, nullptr), 0);
    EXPECT_EQ(sceMcSync(0, nullptr, &result), sceMcExecFinish);
    EXPECT_EQ(result, sceMcResChangedCard);
  }
  EXPECT_FALSE(fs::exists("relative"));
  EXPECT_FALSE(fs::exists("/zuvo"));

  std::string blocked = base + "/plain/data";
  setenv("XDG_DATA_HOME", blocked.c_str(), 1);
  plat::mc_reset();
  testing::internal::CaptureStderr();
  EXPECT_EQ(plat::mc_folder(), blocked + "/zuvo/card");
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("zuvo: cannot use the card folder '" + blocked + "/zuvo/card'; the card counts as removed"),
            std::string::npos)
      << err;
  int type = 0, result = 0;
  ASSERT_EQ(sceMcGetInfo(0, 0, &type, nullptr, nullptr), 0);
  EXPECT_EQ(sceMcSync(0, nullptr, &result), sceMcExecFinish);
  EXPECT_EQ(result, sceMcResNoCard);
  unsetenv("XDG_DATA_HOME");
}

}  // namespace

}  // namespace mc_test
}  // namespace
