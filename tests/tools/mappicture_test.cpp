// The level-source lines of the 3D map: picture resources with their
// camera, and export files of pictures and depth pictures from PNG files.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "support/testutil.h"
#include "tools/lib/discwriter.h"
#include "tools/lib/levelsource.h"
#include "tools/lib/mappicwriter.h"
#include "tools/lib/texgen.h"

namespace {
namespace mappicture_test {

namespace {

// A byte search that finds the text at any offset. The literal becomes a std::string, so a needle
// written as a plain literal ends at its first zero byte.
bool Has(const std::vector<uint8_t> &bytes, const std::string &text) {
  return std::search(bytes.begin(), bytes.end(), text.begin(), text.end()) != bytes.end();
}

}  // namespace

TEST(MapPictureSource, ExportFileOfPicturesThenDepths) {
  std::string dir = testutil::scratch_dir("mapexport");
  tools::Image pic(640, 480), depth(640, 480);
  for (int y = 0; y < 480; y++)
    for (int x = 0; x < 640; x++) {
      uint8_t *p = pic.at(x, y);
      p[0] = (uint8_t)(x * 255 / 639), p[1] = 0, p[2] = 255, p[3] = 255;
      uint8_t *d = depth.at(x, y);
      // Depth is spread over the colour channels: blue takes the low byte, green the middle, red
      // the high one. Blue wraps at 256, so x = 300 gives 44.
      d[0] = 0x12, d[1] = 0x34, d[2] = (uint8_t)x, d[3] = 255;
    }
  tools::SavePng(dir + "/pic.png", pic);
  tools::SavePng(dir + "/depth.png", depth);
  std::vector<CompiledFile> files =
      compile_disc({{"a.lvl", "mapexport \"MAP.BIN\" picture \"pic.png\" picture \"pic.png\" depth \"depth.png\"\n"}}, dir);
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(files[0].name, "terkep/MAP.BIN");
  const std::string path = DiscWriter(dir).path_of(files[0].name);
  // 23 is the length of the expected ending, which leaves out the scratch folder and shows the
  // lower-case "terkep" turned to capitals.
  EXPECT_EQ(path.substr(path.size() - 23), "ROVEROZU/TERKEP/MAP.BIN") << path;
  const std::vector<uint8_t> &f = files[0].bytes;
  // Each picture takes 640 * 480 * 2 = 614400 bytes, the depth picture 640 * 480 * 3 = 921600.
  ASSERT_EQ(f.size(), 2u * 614400u + 921600u);
  // Texel (639, 0) of the second picture: red and blue full, alpha bit set.
  size_t texel = 614400 + 639 * 2;
  EXPECT_EQ(f[texel] | f[texel + 1] << 8, tools::MapTexel(255, 0, 255));
  // In bits 1 11111 00000 11111: alpha on top, then five bits a colour, with green empty in the
  // middle.
  EXPECT_EQ(tools::MapTexel(255, 0, 255), 0xFC1F);
  // Depth (5, 1): low byte first.
  size_t at = 2 * 614400 + (640 + 5) * 3;
  EXPECT_EQ(f[at], 5);
  EXPECT_EQ(f[at + 1], 0x34);
  EXPECT_EQ(f[at + 2], 0x12);
  // In turn: a folder in the name, a depth ahead of the picture, and a picture without its file.
  for (const char *bad : {"mapexport \"a/b\" picture \"pic.png\"\n", "mapexport \"M\" depth \"depth.png\" picture \"pic.png\"\n",
                          "mapexport \"M\" picture\n"})
    EXPECT_THROW(compile_disc({{"a.lvl", bad}}, dir), std::runtime_error) << bad;
}

TEST(MapPictureSource, PictureResourceCarriesItsCamera) {
  std::vector<CompiledLevel> levels = compile_levels(
      "level a\nmappicture view camera 1 0 0 0 1 0 0 0 1 10 20 30 fov 90 near 1 far 1000\nworld VKWorld 1\nend\n");
  ASSERT_EQ(levels.size(), 1u);
  EXPECT_TRUE(Has(levels[0].bytes, "TIFE"));
  // The position comes from the last three of the twelve camera numbers.
  EXPECT_TRUE(Has(levels[0].bytes, "\r(10,20,30)\rFOV: 90 \rNear: 1, Far: 1000 \r"));
  EXPECT_THROW(compile_levels("level a\nmappicture view camera 1 0 0\nworld VKWorld 1\nend\n"), std::runtime_error);
}

}  // namespace mappicture_test
}  // namespace
