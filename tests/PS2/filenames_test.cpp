// Disc file names: the splitter, the name rules and the refusal of names
// that would leave the disc folder.
#include <gtest/gtest.h>

#include <string>

#include "PS2/discnames.h"
#include "PS2/seams.h"

namespace {
namespace filenames_test {

namespace {

// Plain functions hold no state of their own, so Pal and Wide read these globals and a test sets
// them before the call.
int g_pal = 1, g_wide = 0;
int Pal() { return g_pal; }
int Wide() { return g_wide; }

// The buffer starts non-empty, so a refusal has to write the terminator itself to come back as "".
// The return value must agree with the text: 1 with a name, 0 with an empty one.
std::string Disc(const char *name) {
  char out[VK_FILENAME_MAX];
  out[0] = 'x';
  int ok = VKSystem__ProcessFileName(out, name);
  EXPECT_EQ(ok, out[0] != 0) << name;
  return out;
}

}  // namespace

// The first colon ends the device, the first slash ends the path and the first dot after them
// starts the extension. Backslashes come out as slashes, and a second colon stays in the name.
TEST(FileNames, SplitterTakesDevicePathNameAndExtension) {
  struct Case {
    const char *in, *dev, *path, *name, *ext;
  } cases[] = {
      {"reef01.vke", "", "", "reef01", "vke"},
      {"sfx/waterbank.sab", "", "sfx/", "waterbank", "sab"},
      {"cdrom:\\a\\b\\c.d.e", "cdrom", "/", "a/b/c", "d.e"},  // deeper folders stay in the name
      {"host:x", "host", "", "x", ""},
      {"a:b:c.txt", "a", "", "b:c", "txt"},
      {"", "", "", "", ""},
  };
  for (const Case &c : cases) {
    VKFileNameSplitter s;
    ASSERT_TRUE(s.init(c.in)) << c.in;
    EXPECT_STREQ(s.dev, c.dev) << c.in;
    EXPECT_STREQ(s.path, c.path) << c.in;
    EXPECT_STREQ(s.name, c.name) << c.in;
    EXPECT_STREQ(s.ext, c.ext) << c.in;
  }
}

// The limits are 31 characters for the device, 95 for the path with its slash, 95 for the name and
// 31 for the extension. A refusal must also leave the fields empty, since the same splitter has
// just held a valid name.
TEST(FileNames, SplitterRefusesPartsLongerThanTheirFields) {
  std::string longest_name(95, 'n'), long_ext(31, 'e');
  VKFileNameSplitter s;
  EXPECT_TRUE(s.init((longest_name + "." + long_ext).c_str()));
  for (const std::string &bad : {std::string(32, 'd') + ":x", std::string(95, 'p') + "/x", std::string(96, 'n'),
                                 "x." + std::string(32, 'e'), std::string(256, 'a')}) {
    EXPECT_FALSE(s.init(bad.c_str())) << bad;
    EXPECT_STREQ(s.name, "");
    EXPECT_STREQ(s.fn, "");
  }
  EXPECT_FALSE(s.init(nullptr));
}

TEST(FileNames, RulesByExtension) {
  struct Case {
    const char *in, *out;
  } cases[] = {
      {"reef01.vke", "cdrom:\\ROVEROZU\\DATA\\REEF01.VKE;1"},
      {"abcdefghij.vke", "cdrom:\\ROVEROZU\\DATA\\ABCFGHIJ.VKE;1"},
      {"abcdefgh.VKE", "cdrom:\\ROVEROZU\\DATA\\ABCDEFGH.VKE;1"},  // eight: first three and last five
      {"abcdefg.vke", "cdrom:\\ROVEROZU\\DATA\\ABCDEFG.VKE;1"},
      {"levels/deep/reef01.vke", "cdrom:\\ROVEROZU\\DATA\\DEEEEF01.VKE;1"},  // path and device dropped
      {"cdrom:reef01.vke", "cdrom:\\ROVEROZU\\DATA\\REEF01.VKE;1"},
      {"sfx/waterbank.sab", "cdrom:\\ROVEROZU\\SFX\\WATERBAN.SAB;1"},
      {"sfx/short.Sab", "cdrom:\\ROVEROZU\\SFX\\SHORT.SAB;1"},
      {"maps/worldmap01.tkp", "cdrom:\\ROVEROZU\\TERKEP\\WORLDMAP.TKP;1"},
      {"run1.inp", "cdrom:\\ROVEROZU\\DEMO\\P4\\RUN1.INP;1"},
      {"config.txt", "cdrom:\\ROVEROZU\\CONFIG.TXT;1"},
      {"iop\\sdrdrv.irx", "cdrom:\\ROVEROZU\\IOP\\SDRDRV.IRX;1"},
      {"readme", "cdrom:\\ROVEROZU\\README.;1"},
      {"x.txt;1", "cdrom:\\ROVEROZU\\X.TXT;1"},  // already versioned: no second ";1"
      {"x;2.txt", "cdrom:\\ROVEROZU\\X;2.TXT"},
  };
  for (const Case &c : cases) EXPECT_EQ(Disc(c.in), c.out) << c.in;
}

TEST(FileNames, RecordingsGoUnderTheFolderOfTheDisplayMode) {
  vkDisplaySeam = VKDisplaySeam{Pal, Wide, vkNoDisplaySeam.SetLoadingScreen};
  struct Case {
    int pal, wide;
    const char *out;
  } cases[] = {{1, 1, "cdrom:\\ROVEROZU\\DEMO\\P9\\A.INP;1"},
               {1, 0, "cdrom:\\ROVEROZU\\DEMO\\P4\\A.INP;1"},
               {0, 1, "cdrom:\\ROVEROZU\\DEMO\\N9\\A.INP;1"},
               {0, 0, "cdrom:\\ROVEROZU\\DEMO\\N4\\A.INP;1"}};
  for (const Case &c : cases) {
    g_pal = c.pal;
    g_wide = c.wide;
    EXPECT_EQ(Disc("rec/a.inp"), c.out);
  }
  // The seam is global, so it has to go back to the default: RulesByExtension expects a recording
  // under P4 without setting a mode.
  vkDisplaySeam = vkNoDisplaySeam;
}

// A parent step is refused with either slash, in mixed form, at the end of the name and in front
// of a version suffix. A second colon is refused as well, as it could name another device.
TEST(FileNames, NamesThatWouldLeaveTheDiscAreRefused) {
  for (const char *bad : {"../../etc/passwd.txt", "data/../../x.vke", "a/..\\..\\b.txt", "..\\x.txt",
                          "a:b:c.txt", "a/..", "a\\..;1"}) {
    EXPECT_EQ(Disc(bad), "") << bad;
  }
  EXPECT_EQ(Disc(std::string(300, 'a').c_str()), "");
  // Dots that are not a parent folder stay.
  EXPECT_EQ(Disc("a..b.txt"), "cdrom:\\ROVEROZU\\A..B.TXT;1");
  EXPECT_TRUE(VKSystem__SafePath("cdrom:\\ROVEROZU\\...\\X"));
  EXPECT_FALSE(VKSystem__SafePath("host:demo/p4/../../x"));
  EXPECT_FALSE(VKSystem__SafePath("host:a/host:b"));
}

// The sum is the 16 characters of "cdrom:\ROVEROZU\", the path of 94 plus its slash, the name, the
// dot, the extension and ";1": 240 in all.
TEST(FileNames, TheLongestNamesStillFitThePath) {
  std::string name = std::string(94, 'p') + "/" + std::string(95, 'n') + "." + std::string(31, 'e');
  std::string out = Disc(name.c_str());
  EXPECT_EQ(out.size(), 16u + 95 + 95 + 1 + 31 + 2);
  EXPECT_LT(out.size(), (size_t)VK_FILENAME_MAX);
}

// Three and five make eight, so names up to that length stay whole; at nine, "abcdefghi" loses its
// d. The buffer is edited in place.
TEST(FileNames, ShortNamesKeepTheirFirstThreeAndLastFiveCharacters) {
  struct Case {
    const char *in, *out;
  } cases[] = {{"", ""}, {"abc", "abc"}, {"abcdefg", "abcdefg"}, {"abcdefgh", "abcdefgh"},
               {"abcdefghi", "abcefghi"}, {"0123456789abcdef", "012bcdef"}};
  for (const Case &c : cases) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%s", c.in);
    VKSystem__MakeShortName(buf);
    EXPECT_STREQ(buf, c.out) << c.in;
  }
}

}  // namespace filenames_test
}  // namespace
