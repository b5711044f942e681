// Collectible rewards and the level gate through the program: the stand-in
// player swims along a path through three rewards, each touch sets its bit
// in the game's reward record and tells the player; the first reward of the
// game has the dialogue's actor 17 speak; a reward with a camera point
// shows itself for its period first; after a reload the collected rewards
// go as soon as they activate. The level gate writes the reward count of an
// accessible level on its board.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "e2e/zuvorun.h"
#include "support/testutil.h"
#include "tools/lib/discwriter.h"
#include "tools/lib/levelsource.h"

namespace {
namespace rewards_test {

using namespace e2e;

namespace {

std::string Id(int id) { return std::to_string(id); }

// A reward of `byte` and `bit` on the path at z, its act id + 1 (active
// at the start or not); with a camera point, shown for `period` quarter
// seconds when its act activates.
std::string Reward(int id, float z, int byte, int bit, int campos = 0, int period = 0, bool active = true) {
  std::string show = campos ? "    prop TRRewardReference.m_Campos id " + Id(campos) +
                                  "\n    prop TRRewardReference.m_Period int " + Id(period) + "\n"
                            : "";
  char at[64];
  std::snprintf(at, sizeof at, "    prop VKBrick.mtx at 0 0 %g\n", z);
  return "  child TRRewardReference " + Id(id) + "\n    flags 0x812\n" + at + "    prop TRRewardReference.m_Bit int " +
         Id(bit) + "\n    prop TRRewardReference.m_Byte int " + Id(byte) + "\n" + show +
         "    act TRGeneralReward " + Id(id + 1) + "\n      flags " + (active ? "0x2" : "0") + "\n    end\n"
         "    prim VKPrimSphere\n      prop VKPrim.m_SensorGroup int 0x10\n      prop VKPrim.m_Handler id " +
         Id(id + 1) + "\n      prop VKPrimSphere.r real 0.8\n    end\n  end\n";
}

// A level gate of `level` (act id) writing on its board (id + 1).
std::string Gate(int id, int level) {
  return "  act PIsLevelEnabled " + Id(id) + "\n    flags 0x2\n    prop PIsLevelEnabled.m_Level int " + Id(level) +
         "\n    prop PIsLevelEnabled.m_JQTextModel id " + Id(id + 1) + "\n  end\n  child JQTextModel " + Id(id + 1) +
         "\n    flags 0x12\n    prop JQTextModel.forematerial resource GMAT \"font\" \"\"\n"
         "    prop JQTextModel.charw int 16\n    prop JQTextModel.charh int 16\n"
         "    prop JQTextModel.dispw int 16\n    prop JQTextModel.disph int 1\n"
         "    prop JQTextModel.text text \"x\"\n  end\n";
}

// Eleven levels open from the start (the gates ask for levels by number).
std::string Config(const std::string &level) {
  std::string c = "#start\n" + level + "\n#loader\n" + level + "\n#levels\n";
  for (int i = 0; i < 11; i++) c += "!L" + Id(i) + ":" + level + "\n";
  return c;
}

// The dialogue: actor 17 has one line for the first reward.
const char kTalk[] =
    "actors a0 a1 a2 a3 a4 a5 a6 a7 a8 a9 a10 a11 a12 a13 a14 a15 a16 pearl\n"
    "init pearl found\n"
    "dialog found\n  set pearl none\n  line \"A PEARL\" message CTL1\n";

// Level one: the stand-in player 10 goes from z 0 to z 20 in 80 frames, its
// grandchild 13 touching; rewards 40 (byte 2 bit 0) at z 1, 42 (byte 2
// bit 1) at z 6, 46 (byte 6 bit 0, camera point 62) at z 10, shown from
// the start and touched during its show, and 44 (byte 5 bit 7, camera
// point 60, four quarter seconds) at z 16, activated in frame 5; the
// dialogue 600/610/611; the gates of levels 3 and 6 (80, 82); after 100
// frames the level loads again.
std::string Levels() {
  return "level one\n"
         "texture font font tile 16 16\nmaterial font texture font\nscript talk \"talk.dlg\"\n"
         "world VKWorld 1\n  flags 0x12\n"
         "  child VKCamera 2\n    flags 0x32\n    prop VKBrick.mtx at 0 3 -8\n  end\n"
         "  child VKPath 20\n    flags 0x12\n    prop VKPath.m_Points vects 0 0 0 0 0 20\n  end\n"
         "  child TRActor 10\n    flags 0x12\n"
         "    act VKTestStandIn 11\n      flags 0x2\n      prop VKTestStandIn.m_idPath id 20\n"
         "      prop VKTestStandIn.m_nStep int 80\n    end\n"
         "    child VKBrick 12\n      flags 0x12\n      child VKBrick 13\n        flags 0x812\n"
         "        prim VKPrimSphere\n          prop VKPrim.m_AttackGroup int 0x10\n"
         "          prop VKPrimSphere.r real 0.5\n        end\n      end\n    end\n  end\n"
         "  child TRCamDrawPoint 60\n    flags 0x12\n    prop TRCamDrawPoint.m_Drawing int 0\n  end\n"
         "  child TRCamDrawPoint 62\n    flags 0x12\n    prop TRCamDrawPoint.m_Drawing int 0\n  end\n" +
         Reward(40, 1, 2, 0) + Reward(42, 6, 2, 1) + Reward(46, 10, 6, 0, 62, 4, true) +
         Reward(44, 16, 5, 7, 60, 4, false) +
         "  act VKActivate 92\n    flags 0x2\n    prop VKActivate.m_Timer int 5\n    prop VKActivate.m_Action1 id 45\n  end\n"
         "  child JQDialogParams 600\n    flags 0x12\n"
         "    prop JQDialogParams.forematerial resource GMAT \"font\" \"\"\n"
         "    prop JQDialogParams.charw int 16\n    prop JQDialogParams.charh int 16\n"
         "    prop JQDialogParams.dispw int 20\n    prop JQDialogParams.disph int 4\n  end\n"
         "  child VKDialog 610\n    flags 0x12\n    prop VKDialog.m_ScrID resource GSCR \"talk\" \"\"\n"
         "    act JQDialogAct 611\n      flags 0x2\n      prop JQDialogAct.dialogparamsid id 600\n    end\n  end\n" +
         Gate(80, 3) + Gate(82, 6) +
         "  act VKWait 90\n    flags 0x2\n    prop VKWait.m_FlyBack int 100\n    prop VKWait.m_OnEnd id 91\n  end\n"
         "  act VKLoad 91\n    prop VKLoad.m_FileName text \"one\"\n  end\n"
         "end\n";
}

// The frame of a stand-in player's message line ("player message ... in frame N").
int MessageFrame(const std::string &line) {
  return line.rfind("player message", 0) == 0 ? testutil::stamp_of(line) : -1;
}

}  // namespace

// Four rewards collected in their order along the path, each with 'REWA';
// only the first of the game starts actor 17's dialogue (its line gives the
// control back with 'CTL1' while the dialogue flag is on). The reward
// activated in frame 5 shows itself for N + 2 = 27 executed frames ('CTL0'
// to 'CTL1', N = 4 quarter seconds at the 25 executed frames a second of
// the run) before it is touched; the one touched during its show ends it
// first. After the reload all four go at activation with no message at
// all, and the gates count 2 rewards of level 3 (byte 2: 0x03) and 1 of
// level 6 (byte 5: 0x80).
TEST(Rewards, CollectedOnTheWayOnceAndGoneAfterAReload) {
  std::string dir = testutil::scratch_dir("rewards");
  testutil::write_file(dir + "/src/talk.dlg", std::vector<unsigned char>(kTalk, kTalk + sizeof kTalk - 1));
  DiscWriter disc(dir);
  disc.config(Config("one"));
  for (const CompiledLevel &l : compile_levels(Levels(), dir + "/src")) disc.level(l.name, l.bytes);
  ZuvoRun r = RunZuvo(dir, {}, 130);
  ASSERT_EQ(r.result.status, 0) << r.result.out << r.result.err;
  const std::vector<std::string> &g = r.game;

  int first = Find(g, "TRGeneralReward 41 collected byte 2 bit 0 first 1");
  ASSERT_GE(first, 0) << Lines(g);
  // Actor 17's one line: its 'CTL1' (with arguments) once, while the
  // dialogue flag is on.
  int talks = 0;
  for (size_t i = first; i < g.size(); i++)
    if (g[i].rfind("player message 'CTL1' args (dialog flag 1) in frame ", 0) == 0) talks++;
  EXPECT_EQ(talks, 1) << Lines(g);

  // The show of 44: 'CTL0' right before it starts, 'CTL1' right before it ends.
  int show = Find(g, "TRGeneralReward 45 show 27 frames");
  int ends = Find(g, "TRGeneralReward 45 show ends");
  ASSERT_GT(show, 0) << Lines(g);
  ASSERT_GT(ends, show) << Lines(g);
  EXPECT_NE(g[show - 1].find("player message 'CTL0'"), std::string::npos) << g[show - 1];
  EXPECT_NE(g[ends - 1].find("player message 'CTL1'"), std::string::npos) << g[ends - 1];
  EXPECT_EQ(MessageFrame(g[ends - 1]) - MessageFrame(g[show - 1]) + 1, 27) << Lines(g);

  const char *takes[] = {"TRGeneralReward 41 collected byte 2 bit 0 first 1",
                         "TRGeneralReward 43 collected byte 2 bit 1 first 0",
                         "TRGeneralReward 47 collected byte 6 bit 0 first 0",
                         "TRGeneralReward 45 collected byte 5 bit 7 first 0"};
  int last = 0;
  for (const char *t : takes) {
    int at = Find(g, t, last);
    ASSERT_GE(at, last) << t << "\n" << Lines(g);
    ASSERT_LT(at + 1, (int)g.size());
    EXPECT_NE(g[at + 1].find("player message 'REWA'"), std::string::npos) << g[at + 1];
    last = at;
  }
  EXPECT_GT(last, ends) << "the show ended before its reward was touched";
  int during = Find(g, "TRGeneralReward 47 collected");
  ASSERT_GE(during, 2);
  EXPECT_EQ(g[during - 1], "TRGeneralReward 47 show ends");
  EXPECT_NE(g[during - 2].find("player message 'CTL1'"), std::string::npos) << g[during - 2];

  int reload = Find(g, "start one.VKE", last);
  ASSERT_GT(reload, 0) << Lines(g);
  for (const char *line : {"TRGeneralReward 41 byte 2 bit 0 collected before",
                           "TRGeneralReward 43 byte 2 bit 1 collected before",
                           "TRGeneralReward 47 byte 6 bit 0 collected before",
                           "TRGeneralReward 45 byte 5 bit 7 collected before",
                           "PIsLevelEnabled 80 level 3 text \"VITALIT 2/5\"",
                           "PIsLevelEnabled 82 level 6 text \"VITALIT 1/"})
    EXPECT_GT(Find(g, line, reload), reload) << line << "\n" << Lines(g);
  EXPECT_EQ(Find(g, "TRGeneralReward 45 show", reload), -1) << Lines(g);
  for (size_t i = reload; i < g.size(); i++) EXPECT_EQ(g[i].find("player message"), std::string::npos) << g[i];
}

// The gate with the record's byte 2 at 0b00010110: level 3 has 3 of its 5
// rewards ("VITALID" in Spanish), level 10 has no rewards and gets a blank.
TEST(Rewards, LevelGateCountsTheRecordedRewards) {
  std::string level = "level gate\ntexture font font tile 16 16\nmaterial font texture font\n"
                      "world VKWorld 1\n  flags 0x12\n  child VKCamera 2\n    flags 0x32\n  end\n"
                      "  act VKSetStorage 5\n    flags 0x2\n    prop VKSetStorage.m_Key text \"GeneralReward\"\n"
                      "    prop VKSetStorage.m_Type int 2\n    prop VKSetStorage.m_Value int 0x160000\n  end\n" +
                      Gate(80, 3) + Gate(82, 10) + "end\n";
  struct Case {
    const char *language, *three;
  } cases[] = {{"0", "VITALIT 3/5"}, {"3", "VITALID 3/5"}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.language);
    std::string disc = MakeDisc(std::string("gate") + c.language, Config("gate"), level);
    ZuvoRun r = RunZuvo(disc, {"--language", c.language}, 5);
    ASSERT_EQ(r.result.status, 0) << r.result.out << r.result.err;
    EXPECT_GE(Find(r.game, "PIsLevelEnabled 80 level 3 text \"" + std::string(c.three) + "\""), 0) << Lines(r.game);
    EXPECT_GE(Find(r.game, "PIsLevelEnabled 82 level 10 text \" \""), 0) << Lines(r.game);
  }
}

}  // namespace rewards_test
}  // namespace
