// The radar map writer: the block's layout (header, level records whose
// cell references count from dataoffs, the cells) and the level-source
// line's errors.
#include "tools/lib/radarmapwriter.h"

#include <gtest/gtest.h>

#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "tools/lib/levelsource.h"

namespace {
namespace radarmapwriter_test {

namespace {
std::vector<std::string> Words(const std::string &s) {
  std::istringstream in(s);
  std::vector<std::string> w;
  for (std::string x; in >> x;) w.push_back(x);
  return w;
}
}  // namespace

TEST(RadarMapWriter, BlockRecordsPointAtTheirCellsFromDataoffs) {
  radarmap::Block b = radarmap::parse(
      Words("atlas 64 32 tile 16 16 dataoffs 100 level 2 1 cells 5 6 level 1 2 offset 3 -4 cells 7 8"), 0);
  const std::vector<int32_t> w = radarmap::block_words(radarmap::block_bytes(b));
  const std::vector<int32_t> want = {100, 2, 64, 32, 16, 16,                    // header
                                     radarmap::kNoOffset, 0, 2, 1, 100 + 64,    // level 0
                                     3, -4, 1, 2, 100 + 72,                     // level 1
                                     5, 6, 7, 8};
  EXPECT_EQ(w, want);
}

TEST(RadarMapWriter, BadLinesAreRefused) {
  for (const char *line : {
           "atlas 64 64 level 1 1 cells 0",               // no tile size
           "atlas 64 64 tile 16 16",                       // no level
           "atlas 64 64 tile 16 16 level 2 2 cells 1 2 3",  // too few cells
           "atlas 64 64 tile 16 16 cells 1",                // cells before a level
           "atlas 64 64 tile 16 x level 1 1 cells 0",       // not a number
           "atlas 64 64 tile 16 16 colour 3 level 1 1 cells 0",
       })
    EXPECT_THROW(radarmap::parse(Words(line), 0), std::runtime_error) << line;
  EXPECT_THROW(compile_levels("level a\nradarmap m atlas 64 64 tile 16 16\n"), std::runtime_error);
  EXPECT_NO_THROW(compile_levels("level a\nradarmap m atlas 64 64 tile 16 16 version 7 level 1 1 cells 0\n"
                                 "world VKWorld 1\nend\n"));
}

}  // namespace radarmapwriter_test
}  // namespace
