// The level flow through the program: the dolphin, steered by a pad
// script, swims into a level exit; the next level starts a frame later at
// the entry point of the exit's number, with the gifts and songs of the
// first; a checkpoint there is backed up at the end of its frame.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "e2e/zuvorun.h"
#include "support/testutil.h"

namespace {
namespace levelflow_test {

using namespace e2e;

namespace {

// Both levels include this text because each holds a Player, whose model and skeleton are looked
// up by the name "dolphin" in its own level. It goes straight after the "level" line.
const char kAssets[] =
    "general\nworlddim -64 -64 -64 64 64 64 8 2 8\n"
    "texture skin dolphin size 64 32\nmaterial dolphin texture skin\nmesh dolphin dolphin material dolphin\n"
    "skeleton dolphin dolphin\n";

// The player (brick 50, act 51) at x, y, z.
std::string Player(const char *at) {
  return std::string("  child TRPlayer 50\n    flags 0x12\n    prop VKBrick.mtx at ") + at +
         "\n    act DolphCtrl 51\n      flags 0x2\n    end\n"
         "    child VKSkeletonModel 52\n      flags 0x12\n"
         "      prop VKModel.m_3dModelID resource GMDL \"dolphin\" \"\"\n"
         "      prop VKSkeletonModel.m_idSkel resource SKEL \"dolphin\" \"\"\n    end\n  end\n";
}

// The act takes id + 1, so ids 40, 42 and 44 give acts 41, 43 and 45, the numbers the trace lines
// show; callers must leave that gap. The extra property lines in more land inside the act, before
// its "end".
std::string EntryPoint(int id, const char *at, int entry, const std::string &more = "") {
  return "  child VKBrick " + std::to_string(id) + "\n    flags 0x12\n    prop VKBrick.mtx at " + at +
         "\n    act TREntryPoint " + std::to_string(id + 1) + "\n      flags 0x2\n      prop TREntryPoint.m_Entry int " +
         std::to_string(entry) + "\n" + more + "    end\n  end\n";
}

}  // namespace

TEST(LevelFlow, TheDolphinSwimsThroughAnExitToItsEntryPoint) {
  // In the first level the player starts at z 0 and the exit sphere is centred at z -8 with range
  // 3, so the dolphin starts 8 units away and has to swim to trigger it. The second level has two
  // entry points numbered 2 and one numbered -1, to show which is chosen.
  std::string levels =
      "level first\n" + std::string(kAssets) +
      "world VKWorld 1\n  flags 0x12\n  child VKCamera 2\n    flags 0x32\n    prop VKBrick.mtx at 0 0 -6\n  end\n" +
      EntryPoint(40, "0 0 0", -1, "      prop TREntryPoint.m_Gifts int 0x5\n      prop TREntryPoint.m_Songs int 0x40\n") +
      Player("0 0 0") +
      "  child TRActivatorSphere 60\n    flags 0x12\n    prop VKBrick.mtx at 0 0 -8\n"
      "    prop TRActivatorSphere.m_Range real 3\n    act TRLoad 61\n      flags 0x2\n"
      "      prop VKLoad.m_FileName text \"second\"\n      prop TRLoad.m_Entry int 2\n    end\n  end\nend\n" +
      "level second\n" + kAssets +
      "world VKWorld 1\n  flags 0x12\n  child VKCamera 2\n    flags 0x32\n  end\n" +
      EntryPoint(40, "10 0 0", 2, "      prop TREntryPoint.m_Gifts int 0x100\n") + EntryPoint(42, "20 0 0", 2) +
      EntryPoint(44, "30 0 0", -1) + Player("0 0 0") +
      "  child VKBrick 62\n    flags 0x12\n    prop VKBrick.mtx at 12 0 0\n"
      "    act TRCheckPoint 63\n      flags 0x2\n      prop TRCheckPoint.m_Priority int 5\n    end\n  end\nend\n";
  // With no #loader section the run begins at the #start level, first.
  std::string disc = MakeDisc("levelflow", "#start\nfirst\n#levels\nFirst:first\nSecond:second\n", levels);
  std::string pad = disc + "/pad.txt";
  std::string taps = "0 connect analog\n";  // cross tapped five frames of every ten
  for (int f = 2; f < 100; f += 10) taps += std::to_string(f) + " buttons CROSS\n" + std::to_string(f + 5) + " buttons none\n";
  // The temporary stream closes at the end of this statement, so the script is fully on disk
  // before the program opens it.
  std::ofstream(pad) << taps;
  ZuvoRun r = RunZuvo(disc, {"--input", pad}, 120);
  ASSERT_EQ(r.result.status, 0) << r.result.out << r.result.err;
  const std::vector<std::string> &g = r.game;
  int first = Find(g, "entry point 41 entry -1 gifts 0x5 songs 0x40");
  ASSERT_GE(first, 0) << Lines(g);
  int reached = Find(g, "level exit 61 reached in frame ", first);
  ASSERT_GE(reached, 0) << Lines(g);
  // The frame of arrival depends on the swim, so it is read from the trace; only the one-frame
  // delay to the load is fixed.
  int frame = 0;
  ASSERT_EQ(std::sscanf(g[reached].c_str(), "level exit 61 reached in frame %d", &frame), 1);
  int leave = Find(g, "level exit 61 to second in frame " + std::to_string(frame + 1), reached);
  ASSERT_GE(leave, 0) << Lines(g);
  int stop = Find(g, "stop first.VKE", leave);
  int start = Find(g, "start second.VKE", leave);
  ASSERT_GE(stop, 0) << Lines(g);
  // A missing start line gives -1 and fails here too, since stop is at least 0.
  ASSERT_GT(start, stop) << Lines(g);
  EXPECT_GE(Find(g, "storage \"Entry\" flags 1 value 2", stop), 0) << Lines(g);
  // Gifts are merged: 0x5 from the first level with 0x100 from this entry point gives 0x105. The
  // songs carry over as 0x40.
  int entered = Find(g, "entry point 41 entry 2 gifts 0x105 songs 0x40 in frame 1", start);
  EXPECT_GE(entered, 0) << Lines(g);
  // Act 43 has the matching number 2 as well, but only act 41 may report.
  EXPECT_EQ(Find(g, "entry point 43", start), -1) << Lines(g);
  EXPECT_EQ(Find(g, "entry point 45", start), -1) << Lines(g);
  EXPECT_GE(Find(g, "checkpoint 63 priority 5 taken in frame 1", start), 0) << Lines(g);
  // The player stands at the entry point: its first step in the level.
  int step = Find(g, "player dt ", start);
  ASSERT_GE(step, 0) << Lines(g);
  float dt = 0, x = 0, y = 0, z = 0;
  int state = 0, sub = 0;
  ASSERT_EQ(std::sscanf(g[step].c_str(), "player dt %f state %d/%d pos %f %f %f", &dt, &state, &sub, &x, &y, &z), 6)
      << g[step];
  // The level file puts the player at x 0, so x near 10 shows that the entry point moved it; the
  // tolerance leaves room for the first step.
  EXPECT_NEAR(x, 10.0f, 0.5f) << g[step];
  EXPECT_NEAR(z, 0.0f, 0.5f) << g[step];
}

}  // namespace levelflow_test
}  // namespace
