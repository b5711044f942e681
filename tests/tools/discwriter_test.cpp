// The disc-folder layout helper puts files where the program looks for them.
#include "tools/lib/discwriter.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "support/testutil.h"

namespace {
namespace discwriter_test {

TEST(DiscWriter, FilesLandWhereTheNameRulesPutThem) {
  std::string root = testutil::scratch_dir("discwriter");
  DiscWriter disc(root);
  // Names longer than eight letters are shortened in two ways: loaderlevel keeps its first three
  // and last five letters, LOALEVEL, while waterbank under sfx keeps its first eight, WATERBAN.
  struct Case {
    const char *logical, *path;
  } cases[] = {
      {"config.txt", "/ROVEROZU/CONFIG.TXT"},
      {"reef01.vke", "/ROVEROZU/DATA/REEF01.VKE"},
      {"loaderlevel.vke", "/ROVEROZU/DATA/LOALEVEL.VKE"},
      {"sfx/waterbank.sab", "/ROVEROZU/SFX/WATERBAN.SAB"},
  };
  for (const Case &c : cases) EXPECT_EQ(disc.path_of(c.logical), root + c.path) << c.logical;
  // Both writers return the path they wrote to, and reading the files back shows that the bytes
  // arrive unchanged.
  EXPECT_EQ(disc.config("#levels\nReef:reef01\n"), root + "/ROVEROZU/CONFIG.TXT");
  EXPECT_EQ(disc.level("reef01", {1, 2, 3}), root + "/ROVEROZU/DATA/REEF01.VKE");
  EXPECT_EQ(testutil::read_file(root + "/ROVEROZU/DATA/REEF01.VKE"), (std::vector<unsigned char>{1, 2, 3}));
  auto text = testutil::read_file(root + "/ROVEROZU/CONFIG.TXT");
  EXPECT_EQ(std::string(text.begin(), text.end()), "#levels\nReef:reef01\n");
  // A name that climbs out of the disc folder is refused with an exception.
  EXPECT_THROW(disc.path_of("../x.txt"), std::invalid_argument);
}

}  // namespace discwriter_test
}  // namespace
