// The program with sound: the fixture level of tools/lib/soundfixture.h run
// headless in virtual time with its output written to a WAV file. The world
// names three banks, which load at the level's start; the looping emitter 10
// units to the right of the camera starts in the first frame and is heard on
// the right only (its centre goes to the surround feed).
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "support/testutil.h"
#include "tools/lib/discwriter.h"
#include "tools/lib/soundfixture.h"

namespace {
namespace sound_test {

namespace {

TEST(ZuvoSound, AnEmitterRightOfTheCameraGivesARightHeavyWav) {
  std::string dir = testutil::scratch_dir("sounddisc");
  DiscWriter disc(dir);
  tools::write_sound_fixture(disc);
  std::string wav = dir + "/out.wav", trace = dir + "/trace.txt";
  testutil::RunResult r = testutil::run(testutil::zuvo_bin(), {"--disc", dir, "--headless", "--virtual-clock",
                                                               "--frames", "30", "--audio", "wav:" + wav,
                                                               "--trace", trace});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  std::vector<unsigned char> t = testutil::read_file(trace);
  std::string text(t.begin(), t.end());
  for (const char *line : {"snd: bank 0 sfx/fx.sab: loaded", "snd: bank 1 sfx/amb.sab: loaded",
                           "snd: bank 2 sfx/music.sab: loaded"})
    EXPECT_NE(text.find(line), std::string::npos) << line;
  // Voice 0 keyed on both cores, then placed at volume 900 and pan 100: left
  // 0 and right 900 x 16 on core 0, the centre (450, -450) x 16 on core 1.
  size_t keyon = text.find("spu: s 0x1500 0x000001");
  ASSERT_NE(keyon, std::string::npos);
  for (const char *line : {"spu: s 0x1501 0x000001", "spu: p 0x0000 0x000000", "spu: p 0x0100 0x003840",
                           "spu: p 0x0001 0x001c20", "spu: p 0x0101 0x00e3e0"})
    EXPECT_NE(text.find(line, keyon), std::string::npos) << line;
  std::vector<unsigned char> w = testutil::read_file(wav);
  ASSERT_GT(w.size(), 44u + 4u * 24000u);  // at least half a second of output
  int64_t left = 0, rightSum = 0;
  for (size_t at = 44; at + 3 < w.size(); at += 4) {
    left += std::abs((int16_t)(w[at] | w[at + 1] << 8));
    rightSum += std::abs((int16_t)(w[at + 2] | w[at + 3] << 8));
  }
  EXPECT_EQ(left, 0);
  EXPECT_GT(rightSum, 1000000);
}

}  // namespace

}  // namespace sound_test
}  // namespace
