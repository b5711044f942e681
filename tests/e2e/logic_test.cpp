// The level logic through the program: the fixture level of the engine's
// logic tests on a disc, its log acts replaced by storage writes, so the
// events show in the level summaries of the trace. Runs of 1 to 6 frames
// show when each event first happened (and, for the counter, which of its
// two outcomes came last); the path follower's finish requests the next
// level, so the level stops in the frame it finished.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e/zuvorun.h"
#include "support/logicworld.h"
#include "tools/lib/chunkwriter.h"
#include "tools/lib/discwriter.h"
#include "tools/lib/templatewriter.h"

namespace {
namespace logic_test {

using namespace e2e;

namespace {

// The fixture world (tests/support/logicworld.h) whose events each write
// their id under a key kept across level changes, then deactivate
// themselves; the path follower's finish [143] loads "second".
std::vector<uint8_t> LogicLevel() {
  VKClassTable classes;
  ChunkWriter trees;
  TemplateWriter t{trees, classes};
  LogicWorldActs acts;
  acts.event = [](TemplateWriter &out, int32_t id, int32_t flags) {
    const char *key = id == 102 ? "Action" : id == 103 ? "Started" : id == 135 ? "Cycled" : id == 153 ? "Spline" : "Counter";
    out.act("VKSetStorage", id).prop("VKAct", "m_nFlags").i32(flags).prop("VKSetStorage", "m_Key").text(key);
    out.prop("VKSetStorage", "m_Type").i32(1).prop("VKSetStorage", "m_Value").i32(id).end();
  };
  acts.pathFinished = [](TemplateWriter &out) {
    out.act("VKLoad", 143).prop("VKAct", "m_nFlags").i32(0).prop("VKLoad", "m_FileName").text("second").end();
  };
  WriteLogicWorld(t, acts);

  ChunkWriter w;
  w.header("VKED", 2, 1, 12, 1);
  classes.write(w);
  w.raw(trees.bytes().data(), trees.bytes().size());
  return w.bytes();
}

const char kConfig[] =
    "#start\n"
    "logic\n"
    "#loader\n"
    "logic\n"
    "#levels\n"
    "Logic:logic\n"
    "Second:second\n";

std::string LogicDisc() {
  std::string dir = MakeDisc("logic", kConfig,
                             "level second\n"
                             "general\n"
                             "world VKWorld 1\n"
                             "  flags 0x12\n"
                             "end\n");
  DiscWriter(dir).level("logic", LogicLevel());
  return dir;
}

// The storage lines of the summary at the level's stop.
std::vector<std::string> StorageAtStop(const ZuvoRun &r) {
  int stop = Find(r.game, "stop logic.VKE");
  std::vector<std::string> out;
  for (int i = stop + 1; stop >= 0 && i < (int)r.game.size() && r.game[i].rfind("storage ", 0) == 0; i++)
    out.push_back(r.game[i]);
  return out;
}

std::string Item(const char *key, int value) {
  return std::string("storage \"") + key + "\" flags 1 value " + std::to_string(value);
}

// The item every game starts with, first in the storage.
const std::string kRewards = "storage \"GeneralReward\" flags 2 value 0";

}  // namespace

// The events of the fixture's golden trace, frame by frame: [103] is
// activated with the level (frame 1); the counter's "else" fires in frames
// 1 and 2, "over" in frames 3 and 4 (bounds included), "else" again from
// frame 5; the timed switch fires its action in frame 3; the spline's
// trigger at 0.5 in frame 5; the cycler finishes its two passes in frame 6;
// the path follower finishes in frame 10, which stops the level there.
TEST(LevelLogic, TheFixtureLevelsEventsComeInTheirFrames) {
  std::string disc = LogicDisc();
  const std::vector<std::string> byFrame[] = {
      {},
      {kRewards, Item("Started", 103), Item("Counter", 123)},
      {kRewards, Item("Started", 103), Item("Counter", 123)},
      {kRewards, Item("Started", 103), Item("Counter", 122), Item("Action", 102)},
      {kRewards, Item("Started", 103), Item("Counter", 122), Item("Action", 102)},
      {kRewards, Item("Started", 103), Item("Counter", 123), Item("Action", 102), Item("Spline", 153)},
      {kRewards, Item("Started", 103), Item("Counter", 123), Item("Action", 102), Item("Spline", 153),
       Item("Cycled", 135)},
  };
  for (int frames = 1; frames <= 6; frames++) {
    SCOPED_TRACE(frames);
    ZuvoRun r = RunZuvo(disc, {}, frames, testutil::zuvo_bin());
    ASSERT_EQ(r.result.status, 0) << r.result.out << r.result.err;
    EXPECT_EQ(Find(r.game, "stop logic.VKE at frame " + std::to_string(frames) + ":"), (int)r.game.size() - 1 -
                                                                                          (int)byFrame[frames].size())
        << Lines(r.game);
    EXPECT_EQ(StorageAtStop(r), byFrame[frames]) << Lines(r.game);
  }
  ZuvoRun r = RunZuvo(disc, {}, 60, testutil::zuvo_bin());
  ASSERT_EQ(r.result.status, 0) << r.result.out << r.result.err;
  int stop = Find(r.game, "stop logic.VKE");
  ASSERT_GE(stop, 0) << Lines(r.game);
  EXPECT_EQ(r.game[stop],
            "stop logic.VKE at frame 10: 0 templates, 0 bricks, 0 acts; current 0, progress -1, access "
            "0x0000000000000001, flags 0x0, entries none, switches none");
  EXPECT_EQ(StorageAtStop(r), byFrame[6]);
  EXPECT_GT(Find(r.game, "start second.VKE at frame 0", stop), stop) << Lines(r.game);
}

// Trigger ids that lead back to an act while it is being activated: the
// request that closes the loop is not followed, one line names the act, and
// the level runs on to the last frame. The loops: a storage test naming
// itself as its "tested" target, two tests naming each other, a test and a
// switch naming each other, and a storage write, a storage test and a level
// load naming themselves as their activation target (the load still takes
// place at the end of the frame).
TEST(LevelLogic, TriggerLoopsAreCutAndTheLevelRunsOn) {
  struct Case {
    const char *name;
    const char *acts;
    int loopAct;
    const char *lastStop;
  } cases[] = {
      {"testself",
       "  act VKTestStorage 3\n"
       "    flags 0x2\n"
       "    prop VKTestStorage.m_OnTested id 3\n"
       "  end\n",
       3, "stop boot.VKE at frame 5:"},
      {"testpair",
       "  act VKTestStorage 3\n"
       "    flags 0x2\n"
       "    prop VKTestStorage.m_OnTested id 4\n"
       "  end\n"
       "  act VKTestStorage 4\n"
       "    prop VKTestStorage.m_OnTested id 3\n"
       "  end\n",
       3, "stop boot.VKE at frame 5:"},
      {"testswitch",
       "  act VKTestStorage 3\n"
       "    flags 0x2\n"
       "    prop VKTestStorage.m_OnTested id 4\n"
       "  end\n"
       "  act VKActivate 4\n"
       "    prop VKAct.m_OnActivate id 3\n"
       "  end\n",
       3, "stop boot.VKE at frame 5:"},
      {"setself",
       "  act VKSetStorage 3\n"
       "    flags 0x2\n"
       "    prop VKAct.m_OnActivate id 3\n"
       "    prop VKSetStorage.m_Key text \"Loop\"\n"
       "    prop VKSetStorage.m_Type int 1\n"
       "    prop VKSetStorage.m_Value int 9\n"
       "  end\n",
       3, "stop boot.VKE at frame 5:"},
      {"testactivateself",
       "  act VKTestStorage 3\n"
       "    flags 0x2\n"
       "    prop VKAct.m_OnActivate id 3\n"
       "  end\n",
       3, "stop boot.VKE at frame 5:"},
      {"loadself",
       "  act VKLoad 3\n"
       "    flags 0x2\n"
       "    prop VKAct.m_OnActivate id 3\n"
       "    prop VKLoad.m_FileName text \"second\"\n"
       "  end\n",
       3, "stop second.VKE at frame 4:"},
  };
  const char config[] =
      "#start\n"
      "boot\n"
      "#loader\n"
      "boot\n"
      "#levels\n"
      "Boot:boot\n"
      "Second:second\n";
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    std::string disc = MakeDisc(std::string("loop") + c.name, config,
                                std::string("level boot\n"
                                            "general\n"
                                            "world VKWorld 1\n"
                                            "  flags 0x12\n") +
                                    c.acts +
                                    "end\n"
                                    "level second\n"
                                    "general\n"
                                    "world VKWorld 1\n"
                                    "  flags 0x12\n"
                                    "end\n");
    ZuvoRun r = RunZuvo(disc, {}, 5, testutil::zuvo_bin());
    ASSERT_EQ(r.result.status, 0) << r.result.out << r.result.err;
    std::string line = "Trigger loop: act " + std::to_string(c.loopAct) +
                       " is requested again while it is being activated; request not followed.\n";
    size_t at = r.debug.find(line);
    EXPECT_NE(at, std::string::npos) << r.debug;
    EXPECT_EQ(r.debug.find("Trigger loop", at + 1), std::string::npos) << r.debug;
    std::vector<std::string> stops = Select(r.game, "stop ");
    ASSERT_FALSE(stops.empty()) << Lines(r.game);
    EXPECT_EQ(("stop " + stops.back()).rfind(c.lastStop, 0), 0u) << Lines(r.game);
    if (std::string(c.name) == "setself") {  // the write itself was made
      EXPECT_NE(Find(r.game, "storage \"Loop\" flags 1 value 9"), -1) << Lines(r.game);
    }
  }
}

}  // namespace logic_test
}  // namespace
