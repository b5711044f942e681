// The program on a disc built here whose loader level has a tile map: a
// cone creator on a brick makes an automatic brick listed in the block in
// front of it, and the two bricks' spheres collide in the automatic pass
// until the attacker's handler act has pushed it out of reach; the trace
// names the bricks, the handler acts told and what the handler did.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/testutil.h"
#include "tools/lib/discwriter.h"
#include "tools/lib/levelsource.h"

namespace {
namespace collision_test {

namespace {

const char kConfig[] =
    "#start\n"
    "title\n"
    "#loader\n"
    "boot\n"
    "#levels\n"
    "!Title:title\n"
    "Boot level:boot:3\n";

const char kLevels[] =
    "level title\n"
    "general\n"
    "world VKWorld 1\n"
    "  flags 0x12\n"
    "end\n"
    "level boot\n"
    "general\n"
    "tilemap 0 0 0 10 10 10 4 1 4\n"
    "block 1 0 1 30\n"
    "block 3 0 3 40\n"
    "world VKWorld 1\n"
    "  flags 0x12\n"
    // The attacker, looking along +z from inside block (1, 0, 1).
    "  child VKBrick 2\n"
    "    flags 0x812\n"
    "    prop VKBrick.mtx matrix 1 0 0 0 1 0 0 0 1 15 5 12\n"
    "    act VKConeCreator 20\n"
    "      flags 0x2\n"
    "      prop VKConeCreator.m_Length real 8\n"
    "    end\n"
    "    act VKTestBump 21\n"
    "      flags 0x2\n"
    "      prop VKTestBump.m_Push vect 0 0 -0.4\n"
    "    end\n"
    "    prim VKPrimSphere\n"
    "      prop VKPrim.m_AttackGroup int 2\n"
    "      prop VKPrim.m_SensorGroup int 0\n"
    "      prop VKPrim.m_Handler id 21\n"
    "      prop VKPrimSphere.r real 1\n"
    "    end\n"
    "  end\n"
    // Automatic bricks listed in the map: 30 in view, touching 2; 40 far off.
    "  child VKBrick 30\n"
    "    flags 0x842\n"
    "    prop VKBrick.mtx matrix 1 0 0 0 1 0 0 0 1 15 5 13.5\n"
    "    act VKCount 31\n"
    "      flags 0x2\n"
    "    end\n"
    "    prim VKPrimSphere\n"
    "      prop VKPrim.m_SensorGroup int 2\n"
    "      prop VKPrim.m_Handler id 31\n"
    "      prop VKPrimSphere.r real 1\n"
    "    end\n"
    "  end\n"
    "  child VKBrick 40\n"
    "    flags 0x842\n"
    "    prop VKBrick.mtx matrix 1 0 0 0 1 0 0 0 1 35 5 35\n"
    "    prim VKPrimSphere\n"
    "      prop VKPrim.m_SensorGroup int 2\n"
    "      prop VKPrimSphere.r real 100\n"
    "    end\n"
    "  end\n"
    "end\n";

std::vector<std::string> GameLines(const std::string &trace) {
  std::vector<std::string> lines;
  size_t at = 0;
  while (at < trace.size()) {
    size_t end = trace.find('\n', at);
    if (end == std::string::npos) end = trace.size();
    std::string line = trace.substr(at, end - at);
    if (line.rfind("game: collision", 0) == 0 || line.rfind("game: bump", 0) == 0) lines.push_back(line.substr(6));
    at = end + 1;
  }
  return lines;
}

}  // namespace

TEST(Collision, TwoBricksOfALevelCollideUntilAHandlerPushesThemApart) {
  std::string disc = testutil::scratch_dir("collision");
  DiscWriter writer(disc);
  writer.config(kConfig);
  for (const CompiledLevel &l : compile_levels(kLevels)) writer.level(l.name, l.bytes);
  std::string trace = disc + "/trace.txt";
  testutil::RunResult r = testutil::run(
      testutil::fixture_bin(), {"--disc", disc, "--headless", "--virtual-clock", "--frames", "5", "--trace", trace});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  auto bytes = testutil::read_file(trace);
  std::vector<std::string> lines = GameLines(std::string(bytes.begin(), bytes.end()));
  // Brick 30 is made by the cone creator in frame 1, after the walk has
  // passed it by: its act is not running yet, so only 2's handler is told.
  // The handler pushes brick 2 back by 0.4 each time: the spheres (radius 1,
  // 1.5 apart) still meet in frame 2, now with both handlers told, and are
  // apart (2.3) from frame 3 on. 40, never in view, never exists.
  std::string all;
  for (const std::string &l : lines) all += l + "\n";
  EXPECT_EQ(all,
            "collision round 0: brick 2 attacks brick 30 at 0.00000, handlers 21 0 in frame 1\n"
            "bump: act 21 side 1, brick 2 pushed off brick 30 to 15.00 5.00 11.60\n"
            "collision round 0: brick 2 attacks brick 30 at 0.00000, handlers 21 31 in frame 2\n"
            "bump: act 21 side 1, brick 2 pushed off brick 30 to 15.00 5.00 11.20\n");
}

}  // namespace collision_test
}  // namespace
