// The radar map in the running program: the player holds the sonar until
// the radar request comes; the map laid out from its "GRMP" resource (a
// 4 x 4 atlas over an 8 x 8 level) is black, and a check button on the
// radar request fires the next frame. A resource of another version stops
// the program with the loader's message.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "e2e/zuvorun.h"
#include "support/sonarplayer.h"

namespace {
namespace radarmap_test {

using namespace e2e;

namespace {

std::string MapResource(int version) {
  std::string cells;
  for (int i = 0; i < 64; i++) cells += " " + std::to_string(i ? 1 + (i * 7) % 15 : 0);
  return "radarmap map atlas 192 192 tile 48 48 version " + std::to_string(version) + " level 8 8 cells" + cells +
         "\n";
}

// The player of the sonar tests (its cone act opens the radar on a long
// hold), the radar map 3 under the camera and the check button 10 waiting
// for the radar request to start the act 20.
std::string RadarLevel(int version) {
  return "level first\ngeneral\nworlddim -64 -64 -64 64 64 64 8 2 8\n"
         "texture skin dolphin size 16 8\nmaterial dolphin texture skin\nmesh dolphin dolphin material dolphin\n"
         "skeleton dolphin dolphin\n" +
         MapResource(version) +
         "world VKWorld 1\n  flags 0x12\n"
         "  act JQCheckButton 10\n    flags 2\n    prop JQCheckButton.m_Button int 6\n"
         "    prop JQCheckButton.m_OnPressed id 20\n  end\n"
         "  act VKAct 20\n  end\n"
         "  child VKCamera 2\n    flags 0x32\n    prop VKBrick.mtx at 0 0 -6\n"
         "    child JQRadarMap 3\n      flags 0x12\n"
         "      child VKRadarMap 4\n        flags 0x12\n"
         "        prop VKRadarMap.rmapinfoid resource GRMP \"map\" \"\"\n      end\n    end\n  end\n" +
         SonarPlayerSource() + "end\n";
}

ZuvoRun RunRadar(const std::string &name, int version, int frames) {
  std::string disc = MakeDisc(name, "#start\nfirst\n#levels\nFirst:first\n", RadarLevel(version));
  std::string pad = disc + "/pad.txt";
  std::ofstream(pad) << "0 connect analog\n10 buttons SQUARE\n70 buttons none\n";
  return RunZuvo(disc, {"--input", pad}, frames);
}

}  // namespace

TEST(RadarMapE2E, TheRadarRequestOfALongSonarHoldFiresTheCheckButtonTheNextFrame) {
  ZuvoRun r = RunRadar("radar", 0x1310A4E, 90);
  ASSERT_EQ(r.result.status, 0) << r.result.out << r.result.err;
  // Laid out once on the 512-line screen: a radius of 256 pixels, boxes of
  // trunc(48 x 256 / 240) = 51 pixels, 6 each way from the centre cell;
  // none lit.
  const std::vector<std::string> layout = Select(r.game, "radar map 3: ");
  ASSERT_EQ(layout.size(), 1u) << Lines(r.game);
  EXPECT_EQ(layout[0], "level 8x8, tiles 4x4, 144 boxes of 51x51 pixels, objects 0, lit corners 0");
  const std::vector<int> on = FramesOf(r, "radar map on"), fired = FramesOf(r, "check button 10 fired 20 in");
  ASSERT_EQ(on.size(), 1u) << Lines(r.game);
  ASSERT_EQ(fired.size(), 1u) << Lines(r.game);
  EXPECT_EQ(fired[0], on[0] + 1);
}

TEST(RadarMapE2E, AnotherVersionIsAFatalLoadError) {
  ZuvoRun r = RunRadar("radarversion", 19991119, 30);
  EXPECT_NE(r.result.status, 0);
  EXPECT_NE((r.result.out + r.result.err).find("Load error: Invalid Radar Map version."), std::string::npos)
      << r.result.out << r.result.err;
}

}  // namespace radarmap_test
}  // namespace
