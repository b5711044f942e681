// The program from start-up to shut-down on discs built here: banner,
// config.txt, the loader level with its templates, resident bricks and
// language-filtered resources, a level change requested by an act, the
// fallback to the title level, and the fatal texts of bad level files.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <string>
#include <vector>

#include "e2e/zuvorun.h"
#include "tools/lib/chunkwriter.h"
#include "tools/lib/discwriter.h"
#include "tools/lib/templatewriter.h"

namespace {
namespace levelroad_test {

using namespace e2e;

namespace {

const char kConfig[] =
    "#start\n"
    "title\n"
    "#loader\n"
    "boot\n"
    "#levels\n"
    "!Title:title\n"
    "Boot level:boot:3\n"
    "$Second:second\n";

// The game state at the end of the summary lines, and the storage item of a
// new game.
const std::string kNewGameIn1 = "; current 1, progress -1, access 0x0000000000000001, flags 0x0, entries none, switches none";
const std::string kRewards = "storage \"GeneralReward\" flags 2 value 0";

const char kTitle[] =
    "level title\n"
    "general\n"
    "world VKWorld 1\n"
    "  flags 0x12\n"
    "end\n";

}  // namespace

TEST(LevelRoad, BootsTheLoaderLevelRunsSixtyFramesAndShutsDownInOrder) {
  std::string disc = MakeDisc("boot", kConfig,
                              std::string(kTitle) +
                                  "level boot\n"
                                  "general\n"
                                  "worlddim -100 -100 -100 50 50 50 4 4 4\n"
                                  "loadingscreen \"picture\"\n"
                                  "resource TTXT hello sub en lang 0 text \"Hello\"\n"
                                  "resource TTXT hello sub de lang 1 text \"Hallo\"\n"
                                  "resource TTXT hello sub fr lang 2 text \"Salut\"\n"
                                  "resource TTXT spare text \"nobody refers to it\"\n"
                                  "world VKWorld 1\n"
                                  "  flags 0x12\n"
                                  "  child VKFolder 2\n"
                                  "    flags 0x12\n"
                                  "    act VKTestLoad 3\n"
                                  "      prop VKTestLoad.m_Text resource TTXT \"hello\" \"?\"\n"
                                  "    end\n"
                                  "  end\n"
                                  "  child VKContainer 4\n"
                                  "    flags 0x2\n"
                                  "  end\n"
                                  "end\n"
                                  "screen VKBrick 10\n"
                                  "  flags 0x12\n"
                                  "end\n");
  for (auto [language, sub] : {std::pair<const char *, const char *>{"0", "en"}, {"1", "fr"}, {"2", "de"}}) {
    ZuvoRun r = RunZuvo(disc, {"--language", language});
    ASSERT_EQ(r.result.status, 0) << r.result.out << r.result.err;
    EXPECT_EQ(r.debug.find("ZUVO on PS2  0.900\n"), 0u) << r.debug;
    EXPECT_NE(r.debug.find("(Release)\n"), std::string::npos);
    EXPECT_NE(r.debug.find("MB free ***\n"), std::string::npos);
    const auto &g = r.game;
    ASSERT_GE(g.size(), 6u) << r.trace;
    EXPECT_EQ(g[0], "config: title title, game over (none), loader boot, 3 levels");
    EXPECT_EQ(g[1], "level 0 \"Title\" title flags 1 entry -2147483648");
    EXPECT_EQ(g[2], "level 1 \"Boot level\" boot flags 0 entry 3");
    EXPECT_EQ(g[3], "level 2 \"Second\" second flags 2 entry -2147483648");
    // Five templates (world, folder, act, container, screen root); the
    // container is not resident and has no brick.
    // The summary ends with the game state of a new game in level 1.
    EXPECT_EQ(g[4], "start boot.VKE at frame 0: 5 templates, 3 bricks, 1 acts" + kNewGameIn1);
    EXPECT_EQ(g[5], std::string("resource TTXT \"hello\" \"") + sub + "\"") << Lines(g);
    // Shut-down: the level stops once, after the sixtieth frame; the
    // storage holds the new game's rewards.
    EXPECT_EQ(g.end()[-2], "stop boot.VKE at frame 60: 0 templates, 0 bricks, 0 acts" + kNewGameIn1) << Lines(g);
    EXPECT_EQ(g.back(), kRewards);
    EXPECT_EQ(Find(g, "stop"), (int)g.size() - 2);
    EXPECT_EQ(Find(g, "start", 5), -1);
  }
  // The hardware set-up: the reboot, then the eight modules in order.
  ZuvoRun r = RunZuvo(disc);
  size_t reboot = r.trace.find("iop: reboot cdrom:\\ROVEROZU\\IOP\\IOPRP22.IMG;1");
  ASSERT_NE(reboot, std::string::npos);
  size_t at = reboot;
  for (const char *module : {"SIO2MAN", "PADMAN", "MCMAN", "MCSERV", "LIBSD", "SDRDRV", "IOPMAIN", "STREAM"}) {
    size_t next = r.trace.find(std::string("iop: load module ") + module, at);
    EXPECT_NE(next, std::string::npos) << module;
    at = next;
  }
}

TEST(LevelRoad, ADelayedLoadStopsTheLevelKeepsEntryAndStartsTheNext) {
  std::string disc = MakeDisc("delayed", kConfig,
                              std::string(kTitle) +
                                  "level boot\n"
                                  "general\n"
                                  "world VKWorld 1\n"
                                  "  flags 0x12\n"
                                  "  act VKSetStorage 2\n"
                                  "    flags 0x2\n"
                                  "    prop VKSetStorage.m_Key text \"Entry\"\n"
                                  "    prop VKSetStorage.m_Type int 1\n"
                                  "    prop VKSetStorage.m_Value int 7\n"
                                  "  end\n"
                                  "  act VKSetStorage 3\n"
                                  "    flags 0x2\n"
                                  "    prop VKSetStorage.m_Key text \"Scoped\"\n"
                                  "    prop VKSetStorage.m_Value int 5\n"
                                  "  end\n"
                                  "  act VKWait 4\n"
                                  "    flags 0x2\n"
                                  "    prop VKWait.m_FlyBack int 9\n"
                                  "    prop VKWait.m_OnEnd id 5\n"
                                  "  end\n"
                                  "  act VKLoad 5\n"
                                  "    prop VKLoad.m_FileName text \"second\"\n"
                                  "  end\n"
                                  "end\n"
                                  "level second\n"
                                  "general\n"
                                  "world VKWorld 1\n"
                                  "  flags 0x12\n"
                                  "  child VKTime 2\n"
                                  "    flags 0x12\n"
                                  "  end\n"
                                  "end\n");
  ZuvoRun r = RunZuvo(disc, {}, 60, testutil::zuvo_bin());
  ASSERT_EQ(r.result.status, 0) << r.result.out << r.result.err;
  const auto &g = r.game;
  int stop = Find(g, "stop boot.VKE");
  ASSERT_GE(stop, 0) << Lines(g);
  EXPECT_EQ(g[stop], "stop boot.VKE at frame 10: 0 templates, 0 bricks, 0 acts" + kNewGameIn1);
  // Level-scoped items went with the level; "Entry" stayed.
  EXPECT_EQ(g[stop + 1], kRewards);
  EXPECT_EQ(g[stop + 2], "storage \"Entry\" flags 1 value 7");
  EXPECT_EQ(Find(g, "storage \"Scoped\"", stop), -1) << Lines(g);
  int start = Find(g, "start second.VKE", stop);
  ASSERT_EQ(start, stop + 3) << Lines(g);
  // A load not made through a level exit records no progress: only the
  // current level changed.
  const std::string inLevel2 = "; current 2, progress -1, access 0x0000000000000001, flags 0x0, entries none, switches none";
  EXPECT_EQ(g[start], "start second.VKE at frame 0: 2 templates, 2 bricks, 0 acts" + inLevel2);
  // The new level turned "Entry" into its own "Enter".
  EXPECT_EQ(g[start + 2], "storage \"Enter\" flags 4 value 7");
  EXPECT_EQ(g.end()[-2], "stop second.VKE at frame 50: 0 templates, 0 bricks, 0 acts" + inLevel2);
}

TEST(LevelRoad, AMissingLevelFallsBackToTheTitleLevel) {
  std::string disc = MakeDisc("fallback", kConfig, kTitle);  // no "boot" level on the disc
  ZuvoRun r = RunZuvo(disc, {}, 60, testutil::zuvo_bin());
  ASSERT_EQ(r.result.status, 0) << r.result.out << r.result.err;
  EXPECT_EQ(r.result.err, "zuvo: level file 'boot.VKE' did not open (no such file: '" + disc +
                              "/ROVEROZU/DATA/BOOT.VKE'); loading the title level 'title' instead\n");
  size_t missing = r.trace.find("io: open cdrom:\\ROVEROZU\\DATA\\BOOT.VKE;1 flags 0x1 -> -");
  ASSERT_NE(missing, std::string::npos) << r.trace;
  EXPECT_NE(r.trace.find("io: open cdrom:\\ROVEROZU\\DATA\\TITLE.VKE;1 flags 0x1 -> ", missing), std::string::npos);
  EXPECT_NE(Find(r.game, "start title.VKE at frame 0: 1 templates, 1 bricks"), -1) << Lines(r.game);
  // A folder or a fifo in the loader's place is no level either: the same
  // fall-back, with the line saying what stands there.
  for (bool fifo : {false, true}) {
    std::string odd = MakeDisc(fifo ? "fallbackfifo" : "fallbackfolder", kConfig, kTitle);
    std::string boot = odd + "/ROVEROZU/DATA/BOOT.VKE";
    if (fifo)
      ASSERT_EQ(mkfifo(boot.c_str(), 0600), 0);
    else
      testutil::write_text(boot + "/README", "a folder");
    ZuvoRun o = RunZuvo(odd, {}, 5, testutil::zuvo_bin());
    ASSERT_EQ(o.result.status, 0) << o.result.out << o.result.err;
    EXPECT_EQ(o.result.err, "zuvo: level file 'boot.VKE' did not open ('" + boot + "' is " +
                                (fifo ? "not a regular file" : "a folder") +
                                "); loading the title level 'title' instead\n");
    EXPECT_NE(Find(o.game, "start title.VKE at frame 0"), -1) << Lines(o.game);
  }
  // A link to a level outside the disc folder is refused as well (the disc
  // never reads outside its folder), and the line says so: the file it
  // leads to is there, so "no such file" would be wrong.
  std::string linked = MakeDisc("fallbacklink", kConfig, kTitle);
  std::string other = MakeDisc("fallbacklinktarget", kConfig, kTitle);
  std::string boot = linked + "/ROVEROZU/DATA/BOOT.VKE";
  ASSERT_EQ(::symlink((other + "/ROVEROZU/DATA/TITLE.VKE").c_str(), boot.c_str()), 0);
  ZuvoRun l = RunZuvo(linked, {}, 5, testutil::zuvo_bin());
  ASSERT_EQ(l.result.status, 0) << l.result.out << l.result.err;
  char real[PATH_MAX];
  ASSERT_NE(::realpath(linked.c_str(), real), nullptr);
  EXPECT_EQ(l.result.err, "zuvo: level file 'boot.VKE' did not open ('" + std::string(real) +
                              "/ROVEROZU/DATA/BOOT.VKE' is a link that leaves the disc folder); loading the title "
                              "level 'title' instead\n");
  EXPECT_NE(Find(l.game, "start title.VKE at frame 0"), -1) << Lines(l.game);
}

// Each bad disc ends the run with status 1 and its fatal text on the error
// stream, after a line saying what the program was doing: the level file or
// config.txt it could not use and what the disc folder shows about it.
TEST(LevelRoad, BadDiscsEndWithTheirFatalText) {
  struct Case {
    const char *name;
    std::string config;
    std::string levels;
    std::string text;
    bool fixture = false;  // the disc uses the test classes
  } cases[] = {
      {"general", kConfig, "level boot\ngeneral 19990101\nworld VKWorld 1\nend\n",
       "Load error: Invalid general chunk version.\n"},
      {"worlddim", kConfig, "level boot\nworlddim 0 0 0 1 1 1 1 1 1 19980305\nworld VKWorld 1\nend\n",
       "Load error: Invalid world-dimension chunk version.\n"},
      {"resource", kConfig, "level boot\nresource TTXT a\nworld VKWorld 1\nend\n",
       "Load error: Invalid text resource version.\n", true},
      {"nolevel", kConfig, "",
       "zuvo: level file 'title.VKE' did not open (no such file: '@/ROVEROZU/DATA/TITLE.VKE'); there is no title "
       "level to fall back on\n"
       "Load error: Level file not found: boot (no title level to fall back on).\n"},
      {"emptyconfig", "", kTitle,
       "zuvo: config.txt names no level to start ('@/ROVEROZU/CONFIG.TXT' is empty); there is no title level to fall "
       "back on\n"
       "Load error: Level file not found:  (no title level to fall back on).\n"},
      {"noloader", "#start\ntitle\n", kTitle,
       "zuvo: config.txt names no level to start ('@/ROVEROZU/CONFIG.TXT' has no #loader section naming one); "
       "loading the title level 'title' instead\n"},
  };
  for (const Case &c : cases) {
    std::string disc = MakeDisc(c.name, c.config, c.levels);
    ZuvoRun r = RunZuvo(disc, {}, 60, c.fixture ? testutil::fixture_bin() : testutil::zuvo_bin());
    std::string text = c.text;
    for (size_t at; (at = text.find('@')) != std::string::npos;) text.replace(at, 1, disc);
    EXPECT_EQ(r.result.status, c.name == std::string("noloader") ? 0 : 1) << c.name;
    EXPECT_NE(r.result.err.find(text), std::string::npos) << c.name << ":\n" << r.result.out << r.result.err;
  }
  // Discs that cannot be used at all: a disc folder that does not exist, one
  // without a ROVEROZU folder, one without config.txt or with a folder in
  // its place.
  std::string base = testutil::scratch_dir("baddiscs");
  testutil::write_text(base + "/noroveroz/README", "no disc here");
  testutil::write_text(base + "/noconfig/ROVEROZU/DATA/README", "no config.txt");
  testutil::write_text(base + "/configfolder/ROVEROZU/CONFIG.TXT/README", "a folder");
  struct Disc {
    std::string folder, why;
  } discs[] = {
      {base + "/none", "the disc folder '" + base + "/none' does not exist"},
      {base + "/noroveroz", "the disc folder '" + base + "/noroveroz' holds no ROVEROZU folder"},
      {base + "/noconfig", "no such file: '" + base + "/noconfig/ROVEROZU/CONFIG.TXT'"},
      {base + "/configfolder", "'" + base + "/configfolder/ROVEROZU/CONFIG.TXT' is a folder"},
  };
  for (const Disc &d : discs) {
    auto r = testutil::run(testutil::zuvo_bin(), {"--disc", d.folder, "--headless", "--virtual-clock", "--frames", "5"});
    EXPECT_EQ(r.status, 1) << d.folder;
    EXPECT_EQ(r.err, "zuvo: config.txt names no level to start (" + d.why +
                         "); there is no title level to fall back on\n"
                         "Load error: Level file not found:  (no title level to fall back on).\n")
        << d.folder;
  }
  // A file that is not a level at all.
  std::string disc = testutil::scratch_dir("notalevel");
  DiscWriter d(disc);
  d.config(kConfig);
  d.level("boot", std::vector<uint8_t>{'B', 'I', 'N', 'X', 0, 0, 0, 0});
  ZuvoRun r = RunZuvo(disc, {}, 60, testutil::zuvo_bin());
  EXPECT_EQ(r.result.status, 1);
  EXPECT_NE(r.result.err.find("Load error: This is not a valid Vokra file.\n"), std::string::npos) << r.result.err;
  // A level file without a world tree (a file cut short before it, say);
  // vkbuild writes no such level, so it is written here by hand.
  std::string cut = testutil::scratch_dir("noworld");
  DiscWriter c(cut);
  c.config(kConfig);
  ChunkWriter level;
  level.header("VKED", 2, 1, 12, 1);
  VKClassTable().write(level);
  c.level("boot", level.bytes());
  ZuvoRun n = RunZuvo(cut, {}, 60, testutil::zuvo_bin());
  EXPECT_EQ(n.result.status, 1);
  EXPECT_NE(n.result.err.find("Load error: Brick Tree not found.\n"), std::string::npos) << n.result.err;
}

}  // namespace levelroad_test
}  // namespace
