// The jxenemy schools through the program: a school of 20 fish drawn from
// one model (a picture of it), eaten by a charging stand-in with an empty
// mouth one fish a frame (23, then 'HEAL' 1); bad data of the schools and
// the moray refused with one "game:" line, the run ending with status 0.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e/effectdisc.h"
#include "e2e/zuvorun.h"

namespace {
namespace jxschools_test {

using namespace e2e;

namespace {

std::string I(int v) { return std::to_string(v); }

const char kAssets[] =
    "texture skin dolphin size 16 8\nmaterial dolphin texture skin\nmesh dolphin dolphin material dolphin\n"
    "skeleton dolphin dolphin bones 16 keys 2\n"
    "texture yellow solid size 8 8 color 1 1 0\nmaterial fish texture yellow\n"
    "mesh fish box size 0.5 0.5 0.5 material fish\n";

// The player's mouth (bone 14 of the stand-in's skeleton model) with the
// stand-in at the origin.
const char kMouth[] = "-0.36 0 1.47";

// The stand-in player 10/11 at the origin (its state given) with its
// skeleton model 12.
std::string Player(int state) {
  return "  child TRActor 10\n    flags 0x12\n"
         "    act VKTestStandIn 11\n      flags 0x2\n      prop VKTestPlayer.m_ArgWords int 1\n"
         "      prop VKTestStandIn.m_nState int " + I(state) + "\n    end\n"
         "    child VKSkeletonModel 12\n      flags 0x12\n"
         "      prop VKModel.m_3dModelID resource GMDL \"dolphin\" \"\"\n"
         "      prop VKSkeletonModel.m_idSkel resource SKEL \"dolphin\" \"\"\n    end\n  end\n";
}

// The school 20/21 of `mnum` fish at `at`, its fish model 22.
std::string School(int mnum, const std::string &at, const std::string &props = "") {
  return "  child VKBrick 20\n    flags 0x12\n    prop VKBrick.mtx at " + at + "\n"
         "    act JXHalRaj 21\n      flags 0x2\n      prop JXHalRaj.mnum int " + I(mnum) + "\n" + props +
         "    end\n    child VKModel 22\n      flags 0x812\n"
         "      prop VKModel.m_3dModelID resource GMDL \"fish\" \"\"\n"
         "      prop VKModel.m_RenderSetting int 0x80062\n    end\n  end\n";
}

std::string Level(const std::string &world, const std::string &camera = "look 0 0 -8 0 0 0") {
  return "level arena\ngeneral\n" + std::string(kAssets) + "world VKWorld 1\n  flags 0x12\n" +
         "  child VKCamera 2\n    flags 0x32\n    prop VKBrick.mtx " + camera + "\n  end\n" + world + "end\n";
}

const char kConfig[] = "#start\narena\n#levels\nArena:arena\n";

int Yellow(const Png &png) {
  int n = 0;
  for (int y = 0; y < png.height; y++)
    for (int x = 0; x < png.width; x++) {
      const uint32_t c = png.at(x, y);
      const int r = (int)(c & 0xFF), g = (int)((c >> 8) & 0xFF), b = (int)((c >> 16) & 0xFF);
      if (r > 120 && g > 120 && b < 80) n++;
    }
  return n;
}

}  // namespace

// One model drawn once per fish: the school of 20 covers many times the
// pixels of a school of one.
TEST(JXSchoolsThroughTheProgram, PictureOfASchoolOfTwenty) {
  int pixels[2] = {0, 0};
  for (int k = 0; k < 2; k++) {
    const int mnum = k ? 20 : 1;
    const std::string level =
        Level("  child TRActor 10\n    flags 0x12\n    prop VKBrick.mtx at 0 0 80\n"
              "    act VKTestStandIn 11\n      flags 0x2\n    end\n  end\n" +
              School(mnum, "0 0 0", "      prop JXHalRaj.frange real 5\n      prop JXHalRaj.rangez real 2\n"
                                    "      prop JXHalRaj.maxspeed real 0.01\n"));
    const std::string disc = MakeDisc("jxschool" + I(mnum), kConfig, level);
    ZuvoRun run;
    auto shots = fx::Shots(disc, {10}, 11, &run);
    ASSERT_EQ(shots.count(10), 1u);
    EXPECT_EQ(run.result.status, 0) << run.result.out << run.result.err;
    pixels[k] = Yellow(shots[10]);
  }
  EXPECT_GT(pixels[0], 20);
  EXPECT_GT(pixels[1], 8 * pixels[0]) << pixels[0] << " " << pixels[1];
}

// A charging stand-in with an empty mouth at the school (which does not
// flee: "zuvonear" 0): 23 and 'HEAL' 1, one fish a frame.
TEST(JXSchoolsThroughTheProgram, ChargingPlayerEatsOneFishAFrame) {
  const std::string level =
      Level(Player(2) + School(20, kMouth, "      prop JXHalRaj.frange real 0.3\n"
                                           "      prop JXHalRaj.maxspeed real 0.001\n"
                                           "      prop JXHalRaj.zuvonear real 0\n"));
  ZuvoRun run = RunZuvo(MakeDisc("jxschooleat", kConfig, level), {}, 30);
  EXPECT_EQ(run.result.status, 0) << run.result.out << run.result.err;
  const std::vector<int> fed = FramesOf(run, "JXHalRaj 21 feeds fish");
  ASSERT_GE(fed.size(), 20u) << Lines(run.game);
  for (size_t i = 1; i < fed.size(); i++) EXPECT_EQ(fed[i], fed[i - 1] + 1);
  for (int f : fed) {
    EXPECT_GE(FindInFrame(run.game, "player message 23", f), 0) << f;
    EXPECT_GE(FindInFrame(run.game, "player message 'HEAL' args 1 ", f), 0) << f;
  }
  // Not charging: nothing is eaten.
  const std::string calm =
      Level(Player(0) + School(20, kMouth, "      prop JXHalRaj.frange real 0.3\n"));
  ZuvoRun quiet = RunZuvo(MakeDisc("jxschoolcalm", kConfig, calm), {}, 20);
  EXPECT_EQ(quiet.result.status, 0);
  EXPECT_TRUE(FramesOf(quiet, "JXHalRaj 21 feeds fish").empty());
}

// Bad data: "mnum" 0 of the school and the flock, a flying-fish school
// without its path, a moray without its body: one "game:" line each, and
// the run goes on to its end.
TEST(JXSchoolsThroughTheProgram, BadDataIsRefused) {
  const std::string world =
      School(0, "0 0 0") +
      "  child VKBrick 30\n    flags 0x12\n    act JXMadarRaj 31\n      flags 0x2\n"
      "      prop JXMadarRaj.mnum int 0\n    end\n    child VKModel 32\n      flags 0x12\n    end\n  end\n"
      "  child VKBrick 40\n    flags 0x12\n    act JXRepHal2 41\n      flags 0x2\n"
      "      prop JXRepHal2.pathid int 99\n    end\n  end\n"
      "  child VKBrick 50\n    flags 0x12\n    act JXMurena 51\n      flags 0x2\n    end\n  end\n";
  ZuvoRun run = RunZuvo(MakeDisc("jxschoolbad", kConfig, Level(world)), {}, 20);
  EXPECT_EQ(run.result.status, 0) << run.result.out << run.result.err;
  for (const char *line : {"JXHalRaj 21: mnum below 1: deactivated", "JXMadarRaj 31: mnum below 1: deactivated",
                           "JXRepHal2 41: no path: deactivated",
                           "JXMurena 51: no skeleton model of 11 bones as the first child: deactivated"}) {
    EXPECT_EQ(Select(run.game, line).size(), 1u) << line << "\n" << Lines(run.game);
  }
}

}  // namespace jxschools_test
}  // namespace
