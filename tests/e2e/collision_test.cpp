// The program on a disc built here whose loader level has a tile map: a
// cone creator on a brick makes an automatic brick listed in the block in
// front of it, and the two bricks' spheres collide in the automatic pass
// every frame; the trace names the bricks and the handler acts told.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/testutil.h"
#include "tools/lib/discwriter.h"
#include "tools/lib/levelsource.h"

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
    "    act VKCount 21\n"
    "      flags 0x2\n"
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
    if (line.rfind("game: collision", 0) == 0) lines.push_back(line.substr(6));
    at = end + 1;
  }
  return lines;
}

}  // namespace

TEST(Collision, TwoBricksOfALevelCollideEveryFrameAndTheirHandlersAreTold) {
  std::string disc = testutil::scratch_dir("collision");
  DiscWriter writer(disc);
  writer.config(kConfig);
  for (const CompiledLevel &l : compile_levels(kLevels)) writer.level(l.name, l.bytes);
  std::string trace = disc + "/trace.txt";
  testutil::RunResult r = testutil::run(
      testutil::zuvo_bin(), {"--disc", disc, "--headless", "--virtual-clock", "--frames", "5", "--trace", trace});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  auto bytes = testutil::read_file(trace);
  std::vector<std::string> lines = GameLines(std::string(bytes.begin(), bytes.end()));
  // Brick 30 is made by the cone creator in frame 1, after the walk has
  // passed it by: its act is not running yet, so only 2's handler is told.
  // From frame 2 on both are. The pair meets once a frame (round 1 finds
  // nothing new), and 40, never in view, never exists.
  ASSERT_EQ(lines.size(), 5u) << r.out;
  EXPECT_EQ(lines[0], "collision at frame 1 round 0: brick 2 attacks brick 30 at 0.00000, handlers 21 0");
  for (int f = 2; f <= 5; f++)
    EXPECT_EQ(lines[f - 1], "collision at frame " + std::to_string(f) +
                                " round 0: brick 2 attacks brick 30 at 0.00000, handlers 21 31");
}
