/*
 * Plays one fixed scene of voices and checks what reaches a WAV file, a memory sink, no output at
 * all and SDL. The scene moves the virtual clock by exactly 0.3 s, so sample counts are exact and
 * two runs can be compared. Clock, output and voices are shared by the whole process, so a test
 * that opens an output by name for the scene first closes the old one and restarts the clock.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/ee/clock.h"
#include "platform/sound/audioout.h"
#include "platform/spu/sdremote.h"
#include "platform/spu/spu.h"
#include "soundfix.h"
#include "support/testutil.h"
#include "tools/lib/vagwriter.h"

namespace {
namespace audioout_test {

namespace {

using namespace soundfix;

// Little-endian read without a bounds check: at + 3 must lie inside b. The top byte is widened
// before its shift so that a value of 0x80 or more does not land in the sign bit of an int.
uint32_t le32(const std::vector<unsigned char> &b, size_t at) {
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | (uint32_t)b[at + 3] << 24;
}

// A few voices starting and ending over 0.3 s of platform time.
void play_scene() {
  sceSdRemote(1, SD_REMOTE_INIT, 0);
  // An ADPCM block holds 28 samples, so this is 40 blocks, and the looped copy repeats from block
  // 10.
  std::vector<int16_t> t = tone(28 * 40, 45, 11000);
  tools::AdpcmOptions loop;
  loop.loop_start = 28 * 10;
  std::vector<uint8_t> once = tools::adpcm_encode(t.data(), t.size());
  std::vector<uint8_t> looped = tools::adpcm_encode(t.data(), t.size(), loop);
  plat::spu().write_mem(0x3000, once.data(), once.size());
  plat::spu().write_mem(0x6000, looped.data(), looped.size());
  voice_setup(0, 0, 0x3000, 4096, 0x3FFF, 0x1000);
  voice_setup(0, 1, 0x6000, 3000, 0x0800, 0x3FFF);
  voice_setup(1, 1, 0x6000, 3000, 0x2000, -0x2000);
  // At 4096, the 48 kHz pitch, the 1120 samples of voice 0 last about 23 ms, so it ends by itself
  // within the first step.
  key_on(0, 0b11);
  plat::advance(plat::kNanosPerSecond / 10);
  key_on(1, 0b10);
  plat::advance(plat::kNanosPerSecond / 10);
  // Releases only the looped voice of core 0; voice 1 of core 1 is never keyed off and still plays
  // when the scene returns.
  key_off(0, 0b10);
  plat::advance(plat::kNanosPerSecond / 10);
}

struct State {
  uint32_t endx[2];
  uint16_t env[2][24];
  uint32_t nax[2][24];
  // Compares the arrays element by element, so one differing voice on either core makes two states
  // unequal.
  bool operator==(const State &) const = default;
};
State state() {
  State s{};
  for (int c = 0; c < 2; c++) {
    s.endx[c] = plat::spu().endx(c);
    for (int v = 0; v < 24; v++) {
      s.env[c][v] = plat::spu().envelope(c, v);
      s.nax[c][v] = plat::spu().current_address(c, v);
    }
  }
  return s;
}

TEST(AudioOut, WavFileIsValidAsItGrowsAndHoldsWhatWasRendered) {
  std::string dir = testutil::scratch_dir("audioout_wav");
  std::string path = dir + "/out.wav";
  plat::audio_close();
  plat::clock_init(plat::ClockMode::Virtual);
  plat::audio_open("wav:" + path);
  ASSERT_TRUE(plat::audio_is_open());
  sceSdRemoteInit();
  play_scene();
  std::vector<unsigned char> mid = testutil::read_file(path);
  // Stops here on a short file, since the reads below index into the 44-byte header.
  ASSERT_GE(mid.size(), 44u);
  EXPECT_EQ(std::string(mid.begin(), mid.begin() + 4), "RIFF");
  EXPECT_EQ(le32(mid, 4), mid.size() - 8) << "the header is up to date while the run goes on";
  EXPECT_EQ(le32(mid, 40), mid.size() - 44);
  EXPECT_EQ(le32(mid, 40), 4u * 14400) << "0.3 s of 48 kHz stereo";
  plat::advance(plat::kNanosPerSecond / 10);
  // Closing comes before the second read, which checks the finished file: 0.4 s is 19200 frames of
  // 4 bytes.
  plat::audio_close();
  std::vector<unsigned char> wav = testutil::read_file(path);
  EXPECT_EQ(le32(wav, 40), 4u * 19200);
  EXPECT_EQ(le32(wav, 4), wav.size() - 8);

  // The same scene into memory gives the same samples: output does not
  // depend on where it goes.
  plat::MemorySink *sink = start();
  play_scene();
  plat::advance(plat::kNanosPerSecond / 10);
  // The sink counts single 16-bit samples, two to a frame, while the file's start after its 44
  // header bytes.
  ASSERT_EQ(sink->samples.size(), 2u * 19200);
  for (size_t i = 0; i < sink->samples.size(); i++)
    ASSERT_EQ((int16_t)(wav[44 + 2 * i] | wav[45 + 2 * i] << 8), sink->samples[i]) << i;
}

TEST(AudioOut, WavHeaderDescribes16BitStereoAt48kHz) {
  // The argument counts frames: 1000 of them make 4000 data bytes.
  std::vector<uint8_t> h = plat::wav_header(1000);
  std::vector<unsigned char> b(h.begin(), h.end());
  EXPECT_EQ(std::string(b.begin(), b.begin() + 4), "RIFF");
  EXPECT_EQ(std::string(b.begin() + 8, b.begin() + 16), "WAVEfmt ");
  EXPECT_EQ(std::string(b.begin() + 36, b.begin() + 40), "data");
  EXPECT_EQ(le32(b, 4), 36u + 4000);
  EXPECT_EQ(le32(b, 16), 16u);
  EXPECT_EQ(b[20] | b[21] << 8, 1);   // PCM
  EXPECT_EQ(b[22] | b[23] << 8, 2);   // channels
  EXPECT_EQ(le32(b, 24), 48000u);
  EXPECT_EQ(le32(b, 28), 192000u);
  EXPECT_EQ(b[32] | b[33] << 8, 4);
  EXPECT_EQ(b[34] | b[35] << 8, 16);
  EXPECT_EQ(le32(b, 40), 4000u);
  // 2^32 frames need 2^34 bytes, more than a 32-bit size field can hold.
  std::vector<uint8_t> huge = plat::wav_header(1ull << 32);
  EXPECT_EQ(huge[4] | huge[5] << 8 | huge[6] << 16 | (uint32_t)huge[7] << 24, 0xFFFFFFFFu) << "sizes saturate";
}

// With no output the sound processor still steps every voice: end flags,
// envelopes and addresses are those of a run that outputs.
TEST(AudioOut, NoOutputKeepsTheVoicesStepping) {
  start();
  play_scene();
  // Taken before the output is closed and the clock restarted, as the second run overwrites the
  // voices.
  State heard = state();
  plat::audio_close();
  plat::clock_init(plat::ClockMode::Virtual);
  plat::audio_open("none");
  EXPECT_EQ(plat::audio_sink(), nullptr);
  play_scene();
  EXPECT_EQ(state(), heard);
  // Two runs in which nothing played would also compare equal; this and the next check rule that
  // out.
  EXPECT_NE(heard.endx[0] & 1, 0u) << "the one-shot ended";
  EXPECT_TRUE(plat::spu().keyed(1, 1)) << "the surround feed still plays";
}

TEST(AudioOutDeathTest, WavFileThatCannotBeCreatedIsFatal) {
  // The exit happens in a child process, so the test program itself goes on.
  EXPECT_EXIT(plat::audio_open("wav:/nonexistent-folder/zuvo/out.wav"), ::testing::ExitedWithCode(3),
              "cannot create the WAV file '/nonexistent-folder/zuvo/out.wav'");
}

#ifdef ZUVO_HAVE_SDL2
TEST(AudioOut, SdlOutputTakesTheRenderedBlocks) {
  // Must be set before the output is opened, so that SDL needs no sound device.
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  plat::audio_close();
  plat::clock_init(plat::ClockMode::Virtual);
  plat::audio_open("sdl");
  EXPECT_NE(plat::audio_sink(), nullptr);
  sceSdRemoteInit();
  play_scene();
  plat::audio_close();
  EXPECT_FALSE(plat::audio_is_open());
}
#endif

}  // namespace

}  // namespace audioout_test
}  // namespace
