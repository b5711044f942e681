/*
 * Tests the sound driver by sending it command queues as the program does, then reading its reply,
 * its state and the sound it renders. Queue encodes the commands and passes them straight to the
 * driver, while status and key_state unpack the reply. Fixture starts the sound processor with a
 * memory sink, puts two banks and two streams on a memory disc and gives that disc to the driver.
 * Output is compared sample by sample with the same stream files decoded independently. The last
 * tests reach the driver through module loading, remote calls and the disc folder. Time passes
 * only when a test runs the processor or advances the clock.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/ee/clock.h"
#include "platform/ee/trace.h"
#include "platform/ee/launcher.h"
#include "platform/io/io.h"
#include "platform/iop/sif.h"
#include "platform/sound/snddrv.h"
#include "platform/sound/sounddisc.h"
#include "platform/sound/soundfiles.h"
#include "platform/spu/sdremote.h"
#include "platform/spu/spu.h"
#include "soundfix.h"
#include "support/testhost.h"
#include "support/testutil.h"
#include "tools/lib/sabwriter.h"
#include "tools/lib/streamwriter.h"

namespace {
namespace snddrv_test {

namespace {

using namespace soundfix;

// A command queue as the program encodes it.
struct Queue {
  // words[0] counts the commands; each command follows as its id, its parameter count and its
  // parameters. A stream limit of 4 alone encodes as 1, 16, 1, 4.
  std::vector<uint16_t> words{0};
  Queue &cmd(uint16_t id, std::vector<uint16_t> params = {}) {
    words.push_back(id);
    words.push_back((uint16_t)params.size());
    words.insert(words.end(), params.begin(), params.end());
    words[0]++;
    return *this;
  }
  // The slot goes in the high byte and the channel in the low byte of one word: slot 1 on channel
  // 21 gives 0x0115.
  Queue &play(uint16_t object, int slot, int ch, uint16_t left, uint16_t right) {
    return cmd(plat::SND_PLAY_STREAM, {object, (uint16_t)(ch + (slot << 8)), left, right, 1, 2, 0});
  }
  // The program's start-up: four stream buffers, the write address, a limit.
  Queue &init(uint32_t buffer_size = 55040) {
    cmd(plat::SND_INIT_SPU).cmd(plat::SND_INIT_STREAM_DATA, {0});
    for (uint16_t i = 0; i < 4; i++) {
      // Buffers lie end to end, and 32-bit values travel as a high and a low word. Buffer 1 is at
      // 20496 + 55040 = 75536, sent as 1 and 10000.
      uint32_t addr = 20496 + i * buffer_size;
      cmd(plat::SND_ALLOCATE_STREAM_BUFFER, {i, (uint16_t)(addr >> 16), (uint16_t)addr, (uint16_t)(buffer_size >> 16),
                                             (uint16_t)buffer_size});
    }
    // With the default size, four buffers end at 20496 + 4 * 55040 = 240656, so the write address
    // starts right behind them.
    return cmd(plat::SND_SET_SPU_WRITE_ADDRESS, {240656 >> 16, 240656 & 0xFFFF}).cmd(plat::SND_SET_MAX_STREAM_LIMIT, {4});
  }
  // Sends the queue as the program does (2,048 bytes) and returns the reply.
  std::vector<uint32_t> send() {
    // The queue must fit in these 1,024 words, as nothing checks its length before the copy.
    std::vector<uint16_t> buf(1024, 0);
    std::copy(words.begin(), words.end(), buf.begin());
    // Filled with a pattern so that any word the driver fails to write shows up in the checks.
    std::vector<uint32_t> reply(128, 0xDEADBEEF);
    plat::sound_driver().Call(0, buf.data(), 2048, reply.data(), 512);
    return reply;
  }
};

// The reply's fields after the stream records.
struct Status {
  // These fields have no fixed place in the reply: they move by three words for each stream record
  // before them.
  uint32_t records, transfer_end, request_load, disc, spu_addr, stereo;
  uint32_t key[3];
  uint32_t request[5];
};
Status status(const std::vector<uint32_t> &r) {
  // r[0] is the number of records, each of three words, so the fields start at r[3n + 1]: r[1]
  // with no stream, r[4] with one.
  uint32_t a = 3 * r[0];
  Status s{r[0], r[a + 1], r[a + 2], r[a + 3], r[a + 4], r[a + 5], {r[a + 6], r[a + 7], r[a + 8]}, {}};
  for (int i = 0; i < 5; i++) s.request[i] = r[a + 9 + i];
  return s;
}
int key_state(const std::vector<uint32_t> &r, int ch) {
  // Two bits a channel, sixteen channels a word, the lowest channel in the highest bits. Channel
  // 20 is in key[1], shifted right by 30 - 2 * 4 = 22.
  return (int)(status(r).key[ch / 16] >> (30 - 2 * (ch % 16))) & 3;
}

// Decoded channel `c` of a stream file, played from the start through
// `samples` samples: blocks in file order, then again from the loop block.
std::vector<int16_t> stream_decoded(const std::vector<uint8_t> &file, uint32_t c, size_t samples) {
  plat::StreamHeader h;
  EXPECT_TRUE(plat::parse_stream_header(file.data(), file.size(), file.size(), h));
  std::vector<uint8_t> blocks;
  // A block is 16 bytes and decodes to 28 samples. The loop goes on until there is one block more
  // than asked for, so a caller can read slightly past the end.
  for (uint32_t b = 0; blocks.size() / 16 * 28 < samples + 28;) {
    blocks.insert(blocks.end(), file.begin() + (long)h.block_offset(c, b), file.begin() + (long)h.block_offset(c, b) + 16);
    // After the last block the stream continues at its loop block, not at block 0.
    b = b + 1 == h.blocks ? h.loop_block : b + 1;
  }
  return decode(blocks.data(), blocks.size() / 16);
}

struct Fixture {
  plat::MemorySink *sink;
  plat::MemorySoundDisc disc;
  std::vector<uint8_t> theme, sea;
  Fixture() {
    sink = start();
    // Full master volume on both sides; the sample comparisons pass the same 0x3FFF to mixed().
    sceSdRemote(1, SD_REMOTE_SET_PARAM, plat::SPU_MVOLL, 0x3FFF);
    sceSdRemote(1, SD_REMOTE_SET_PARAM, plat::SPU_MVOLR, 0x3FFF);
    // Music bank: 0 theme (stereo, 24 kHz, loops to block 10), 1 sea (mono,
    // 48 kHz), 2 a name without a file, 3 an object without data.
    tools::SabBank bank = tools::music_bank({"Theme.str", "sea.str", "missing.str"});
    tools::SabObject empty;
    empty.mode = 0x08;
    bank.objects.push_back(empty);
    disc.put("sfx/music.sab", tools::sab_file(bank));
    tools::SabBank fx;
    // Opened after the music bank, this effect bank must not replace it.
    fx.objects.push_back(tools::SabObject());
    disc.put("sfx/fx.sab", tools::sab_file(fx));
    // 2800 samples make 100 blocks, and sample 280 is the start of block 10.
    theme = tools::stream_file({tone(2800, 61, 9000), tone(2800, 37, 7000)}, 24000, 280);
    sea = tools::stream_file({tone(1400, 50, 5000)}, 48000);
    disc.put("sfx/theme.str", theme);
    disc.put("sfx/sea.str", sea);
    // The disc is handed over before the file notices, because the driver takes the bank's
    // contents from it.
    plat::snd_set_disc(&disc);
    plat::snd_disc_file_opened("cdrom0:\\ROVEROZU\\SFX\\MUSIC.SAB;1");
    plat::snd_disc_file_opened("cdrom0:\\ROVEROZU\\SFX\\FX.SAB;1");
    Queue().cmd(plat::SND_INIT_SPU).send();  // the driver as after start-up
  }
  // The driver keeps the disc it was given: take it back before it goes.
  ~Fixture() { plat::snd_set_disc(nullptr); }
};

// The program's queue through start-up, a stream's play, pause, resume and
// stop, with the reply of each call.
TEST(SoundDriver, QueueOfTheProgramGivesTheDocumentedReplies) {
  Fixture f;
  std::vector<uint32_t> r = Queue().init().send();
  Status s = status(r);
  EXPECT_EQ(s.records, 0u);
  EXPECT_EQ(s.transfer_end, 1u);
  EXPECT_EQ(s.request_load, 0u);
  EXPECT_EQ(s.disc, 0u);
  EXPECT_EQ(s.spu_addr, 240656u);
  EXPECT_EQ(s.stereo, 0u);
  EXPECT_EQ(s.key[0] | s.key[1] | s.key[2], 0u);
  for (uint32_t w : s.request) EXPECT_EQ(w, 0u);
  // With no records the reply uses words 0 to 13; the rest must be zero, not the fill pattern.
  for (size_t i = 3 * 0 + 14; i < 128; i++) EXPECT_EQ(r[i], 0u) << "the whole reply is written, word " << i;
  EXPECT_EQ(plat::sound_driver().stream_limit(), 4);
  EXPECT_EQ(plat::sound_driver().buffer(1).addr, 75536u);
  EXPECT_EQ(plat::sound_driver().buffer(3).size, 55040u);
  EXPECT_EQ(plat::sound_driver().last_commands(), (std::vector<uint16_t>{7, 12, 13, 13, 13, 13, 14, 16}));

  // Music object 0 on stream slot 0 (voice 20) at full level.
  r = Queue().cmd(plat::SND_GET_STATUS, {0xFFFF, 0}).play(0, 0, 20, 16000, 16000).send();
  EXPECT_EQ(plat::sound_driver().status_param(0), 0xFFFF) << "-1 arrives as an unsigned word";
  s = status(r);
  ASSERT_EQ(s.records, 1u);
  // The record's first word is packed: bits 0 and 1 tell of disc reads (0 none, 1 read, 2 failed),
  // bits 2 and 3 the buffer half, bits 4 to 9 the left channel, bits 10 to 15 the right one, and
  // the upper 16 bits the envelope.
  EXPECT_EQ(r[1] & 3, 1u) << "read from the disc";
  EXPECT_EQ((r[1] >> 2) & 3, 0u) << "first half";
  EXPECT_EQ((r[1] >> 4) & 63, 20u);
  EXPECT_EQ((r[1] >> 10) & 63, 22u) << "the right voice";
  EXPECT_EQ(r[2], 20496u);
  EXPECT_EQ(r[3], 0u);
  EXPECT_EQ(key_state(r, 20), 1);
  EXPECT_EQ(key_state(r, 22), 1);
  EXPECT_EQ(key_state(r, 21), 0);
  EXPECT_EQ(s.key[1], (1u << (30 - 2 * 4)) | (1u << (30 - 2 * 6)));
  EXPECT_EQ(s.spu_addr, 240656u);
  // Pitch 4096 plays at 48 kHz, so 24 kHz needs half of it.
  EXPECT_EQ(get_param(plat::SPU_PITCH, 0, 20), 2048) << "24 kHz";
  EXPECT_EQ(get_param(plat::SPU_PITCH, 0, 22), 2048);

  run_to_sample(48000);
  r = Queue().cmd(plat::SND_GET_STATUS, {0, 0}).send();
  ASSERT_EQ(status(r).records, 1u);
  // Half of 55040 bytes is 1720 blocks or 48160 samples, about two seconds at 24 kHz. Only one
  // second has been played here.
  EXPECT_EQ(r[1] & 3, 0u) << "no disc read since the last reply: the first half lasts two seconds";
  EXPECT_EQ(r[1] >> 16, 0x7FFFu) << "envelope at full level";
  EXPECT_EQ(key_state(r, 20), 1);
  EXPECT_GT(f.sink->samples.size(), 0u);
  plat::SpuLevels lv = plat::spu().take_levels();
  EXPECT_GT(lv.out_left, 1000);
  EXPECT_GT(lv.out_right, 1000);

  // Pause: the stream voices hold where they are and are silent.
  r = Queue().cmd(plat::SND_PAUSE_STREAMING).send();
  EXPECT_EQ(status(r).disc, 1u);
  EXPECT_EQ(key_state(r, 20), 1) << "still keyed on while paused";
  uint32_t at = plat::spu().current_address(0, 20);
  size_t from = f.sink->samples.size();
  run_to_sample(60000);
  EXPECT_EQ(plat::spu().current_address(0, 20), at);
  for (size_t i = from; i < f.sink->samples.size(); i++) ASSERT_EQ(f.sink->samples[i], 0) << i;
  r = Queue().cmd(plat::SND_RESUME_STREAMING).send();
  EXPECT_EQ(status(r).disc, 0u);
  run_to_sample(61000);
  EXPECT_NE(plat::spu().current_address(0, 20), at);

  // Stop: the channel is keyed off at once.
  r = Queue().cmd(plat::SND_STOP_STREAM, {20}).send();
  // Only the left channel is named, yet the right voice 22 is keyed off with it and the buffer is
  // given back.
  EXPECT_EQ(status(r).records, 0u);
  EXPECT_EQ(key_state(r, 20), 0);
  EXPECT_EQ(key_state(r, 22), 0);
  EXPECT_TRUE(plat::sound_driver().active_channels().empty());
  EXPECT_EQ(plat::sound_driver().buffer(0).owner, -1);
}

// The stream's samples come out at its rate, through the buffer refills and
// the loop back to its loop block, with voice 20's volume on both sides.
TEST(SoundDriver, StreamPlaysItsDecodedSamplesAtItsRate) {
  Fixture f;
  Queue().init(1024).send();  // small buffers: a refill every 896 samples
  Queue().play(0, 0, 20, 0x3000, 0x2000).send();
  // 12000 output samples use 6000 of the stream at 24 kHz. The file ends at 2800 and repeats from
  // 280, so the end is passed at 2800 and again at 5320.
  std::vector<int16_t> left = stream_decoded(f.theme, 0, 6000), right = stream_decoded(f.theme, 1, 6000);
  run_to_sample(8000);
  sceSdRemote(1, SD_REMOTE_SET_PARAM, plat::spu_voice_id(plat::SPU_VOLL, 0, 20), 0x1000);
  sceSdRemote(1, SD_REMOTE_SET_PARAM, plat::spu_voice_id(plat::SPU_VOLR, 0, 20), 0x3FFF);
  // Voice 22 plays the right side but takes its volume from voice 20's right register. Setting its
  // own to 0 must change nothing.
  sceSdRemote(1, SD_REMOTE_SET_PARAM, plat::spu_voice_id(plat::SPU_VOLR, 0, 22), 0);  // not used
  run_to_sample(12000);
  ASSERT_EQ(f.sink->samples.size(), 24000u);
  // The attack rises by 14336 a sample: 14336, 28672, then 43008 limited to 32767.
  const int32_t env[3] = {14336, 28672, 32767};
  for (uint64_t i = 0; i < 12000; i++) {
    int32_t level = i < 3 ? env[i] : 32767;
    // The volumes were changed after exactly 8000 samples, so the new levels apply from that
    // sample on.
    int32_t vl = i < 8000 ? 0x3000 : 0x1000, vr = i < 8000 ? 0x2000 : 0x3FFF;
    ASSERT_EQ(f.sink->samples[2 * i], mixed(source_at(left, i, 2048), level, vl, 0x3FFF)) << "left " << i;
    ASSERT_EQ(f.sink->samples[2 * i + 1], mixed(source_at(right, i, 2048), level, vr, 0x3FFF)) << "right " << i;
  }
  EXPECT_GT(plat::sound_driver().stream(20).refills, 6u);
  EXPECT_TRUE(plat::sound_driver().stream(20).active) << "a stream loops for ever";
}

// The driver loops a stream itself, in the sound processor's time: on the
// real clock with a host that lags (each frame's work takes it 150 ms, so
// that every wait finds the platform time pulled up to kMaxLag behind the
// host's), the output is the stream's samples without a gap, through more
// than ten of its own loops and the buffer's refills, as on the virtual
// clock. A music's loop never waits on the host.
TEST(SoundDriver, AStreamLoopsWithoutAGapWhileTheHostLags) {
  Fixture f;
  testhost::Use host(0);
  // Switched after the fixture is built, so only the playback below runs on the host's clock.
  plat::clock_init(plat::ClockMode::Real);
  Queue().init(1024).send();
  Queue().play(0, 0, 20, 0x3000, 0x2000).send();
  for (int frame = 0; frame < 10; frame++) {
    testhost::work(150000000);
    plat::advance(20000000);  // the frame's wait for its vertical blank
  }
  const uint64_t rendered = f.sink->samples.size() / 2;
  EXPECT_GE(plat::clock_now(), 10 * 150000000ull - plat::kMaxLag) << "the platform time followed the host";
  // The ten waits alone ask for 200 ms, or 9600 samples. Passing 56000 takes the time caught up
  // from the host, and at 24 kHz it covers 28000 stream samples: the end at 2800, then every 2520.
  ASSERT_GT(rendered, 2 * 2800 * 10u);
  std::vector<int16_t> left = stream_decoded(f.theme, 0, rendered / 2 + 2),
                       right = stream_decoded(f.theme, 1, rendered / 2 + 2);
  const int32_t env[3] = {14336, 28672, 32767};
  for (uint64_t i = 0; i < rendered; i++) {
    int32_t level = i < 3 ? env[i] : 32767;
    ASSERT_EQ(f.sink->samples[2 * i], mixed(source_at(left, i, 2048), level, 0x3000, 0x3FFF)) << "left " << i;
    ASSERT_EQ(f.sink->samples[2 * i + 1], mixed(source_at(right, i, 2048), level, 0x2000, 0x3FFF)) << "right " << i;
  }
  // The clock mode is global, so it is put back for the tests that follow.
  plat::clock_init(plat::ClockMode::Virtual);
}

// The program's PauseMusic and ResumeMusic: pitch 0 on both voices, then
// the saved pitch back.
TEST(SoundDriver, PitchZeroFreezesAStreamAndTheSavedPitchResumesIt) {
  Fixture f;
  Queue().init().send();
  Queue().play(1, 1, 21, 16000, 16000).send();
  run_to_sample(1000);
  // The voice number is shifted left by one in a parameter id; 20 + 1 is voice 21.
  int pitch = sceSdRemote(1, SD_REMOTE_GET_PARAM, ((20 + 1) << 1) | 0x200);
  EXPECT_EQ(pitch, 4096) << "48 kHz";
  set_param(plat::SPU_PITCH, 0, 21, 0);
  // Object 1 is mono and plays on voice 21 alone; the second voice is written too, as the program
  // does for any stream.
  set_param(plat::SPU_PITCH, 0, 23, 0);
  Queue().cmd(plat::SND_PAUSE_STREAMING).send();
  uint32_t at = plat::spu().current_address(0, 21);
  run_to_sample(50000);
  EXPECT_EQ(plat::spu().current_address(0, 21), at);
  // The pitch is restored before streaming resumes. The driver does not do it: the caller keeps
  // the saved value.
  set_param(plat::SPU_PITCH, 0, 21, pitch);
  set_param(plat::SPU_PITCH, 0, 23, pitch);
  std::vector<uint32_t> r = Queue().cmd(plat::SND_RESUME_STREAMING).send();
  EXPECT_EQ(key_state(r, 21), 1);
  EXPECT_EQ((r[1] >> 10) & 63, 21u) << "a mono stream's only voice";
  run_to_sample(51000);
  EXPECT_NE(plat::spu().current_address(0, 21), at);
}

TEST(SoundDriver, KeyOffOfAStreamVoiceEndsTheStream) {
  Fixture f;
  Queue().init().send();
  Queue().play(0, 0, 20, 16000, 16000).play(1, 1, 21, 16000, 16000).send();
  run_to_sample(500);
  // The mask covers the 24 voices of a core, stream voices included. The driver learns of it from
  // the voices, not from a stop command, and must free the streams and their buffers.
  key_off(0, 0xFFFFFF);  // the program's "stop all effects"
  key_off(1, 0xFFFFFF);
  run_to_sample(600);
  EXPECT_TRUE(plat::sound_driver().active_channels().empty());
  std::vector<uint32_t> r = Queue().cmd(plat::SND_GET_STATUS, {0, 0}).send();
  EXPECT_EQ(r[0], 0u);
  EXPECT_EQ(key_state(r, 20), 0);
  EXPECT_EQ(key_state(r, 21), 0);
  for (int b = 0; b < 4; b++) EXPECT_EQ(plat::sound_driver().buffer(b).owner, -1);
}

TEST(SoundDriver, StreamsNeedTheirFileVoicesBuffersAndRoomUnderTheLimit) {
  Fixture f;
  Queue().init().send();
  struct Case {
    // Channels 0 to 23 are on core 0 and 24 to 47 on core 1. A stereo stream on 22 would need 24,
    // across the border, while one on 44 uses 46. Likewise a mono stream on 22 ends the stereo one
    // on 20, whose right voice it takes.
    const char *what;
    Queue q;
    std::vector<int> active;
  } cases[] = {
      {"a name without a file", Queue().play(2, 0, 20, 1, 1), {}},
      {"an object without data", Queue().play(3, 0, 20, 1, 1), {}},
      {"an object past the bank", Queue().play(9, 0, 20, 1, 1), {}},
      {"channel 48", Queue().play(0, 0, 48, 1, 1), {}},
      {"a stereo stream needs voice ch + 2 on the same core", Queue().play(0, 0, 22, 1, 1), {}},
      {"a stereo stream on core 1", Queue().play(0, 0, 44, 1, 1), {44}},
      {"two stereo streams fill the limit of 4 voices", Queue().play(0, 0, 20, 1, 1).play(0, 1, 21, 1, 1), {20, 21}},
      {"over the limit", Queue().play(0, 0, 20, 1, 1).play(0, 1, 21, 1, 1).play(1, 0, 5, 1, 1), {20, 21}},
      {"a new stream on a voice replaces the old one", Queue().play(0, 0, 20, 1, 1).play(1, 0, 22, 1, 1), {22}},
      {"the same channel twice", Queue().play(0, 0, 20, 1, 1).play(1, 0, 20, 1, 1), {20}},
      {"a limit of 1 allows one mono stream", Queue().cmd(16, {1}).play(0, 0, 20, 1, 1).play(1, 0, 3, 1, 1), {3}},
  };
  for (Case &c : cases) {
    // Clearing the stream data drops the streams and buffers of the previous case, so buffers are
    // allocated again before each queue.
    Queue().cmd(plat::SND_INIT_STREAM_DATA, {0}).cmd(plat::SND_SET_MAX_STREAM_LIMIT, {4}).send();
    for (uint16_t i = 0; i < 4; i++)
      Queue().cmd(plat::SND_ALLOCATE_STREAM_BUFFER, {i, 0, (uint16_t)(0x1000 + i * 0x1000), 0, 0x1000}).send();
    c.q.send();
    EXPECT_EQ(plat::sound_driver().active_channels(), c.active) << c.what;
  }
  // The last case left the mono object 1 running on channel 3.
  EXPECT_EQ(plat::sound_driver().stream(3).object, 1u);
  // No buffers at all.
  Queue().cmd(plat::SND_INIT_STREAM_DATA, {0}).play(1, 0, 20, 1, 1).send();
  EXPECT_TRUE(plat::sound_driver().active_channels().empty());
  // Buffers that do not fit in sound memory are refused.
  Queue().cmd(plat::SND_ALLOCATE_STREAM_BUFFER, {0, 0x20, 0, 0, 0x40})
      .cmd(plat::SND_ALLOCATE_STREAM_BUFFER, {1, 0x1F, 0xFFF0, 0, 0x40})
      .cmd(plat::SND_ALLOCATE_STREAM_BUFFER, {2, 0, 0x1000, 0, 16})
      .cmd(plat::SND_ALLOCATE_STREAM_BUFFER, {48, 0, 0x1000, 0, 0x40})
      .send();
  // Buffer 0 starts at 0x200000, the end of sound memory; buffer 1 would run from 0x1FFFF0 past
  // it; buffer 2 has only 16 bytes, a single block. The fourth command names index 48, beyond the
  // 48 buffers.
  for (int b = 0; b < 3; b++) EXPECT_FALSE(plat::sound_driver().buffer(b).allocated) << b;
}

TEST(SoundDriver, ReplyHoldsAtMost38StreamRecords) {
  Fixture f;
  Queue q;
  q.cmd(plat::SND_INIT_SPU).cmd(plat::SND_SET_MAX_STREAM_LIMIT, {48});
  // 0x40 bytes are four blocks, two for each half. The 48 buffers fill 0x400 to 0xFFF.
  for (uint16_t b = 0; b < 48; b++) q.cmd(plat::SND_ALLOCATE_STREAM_BUFFER, {b, 0, (uint16_t)(0x400 + b * 0x40), 0, 0x40});
  q.send();
  Queue plays;
  for (int ch = 0; ch < 40; ch++) plays.play(1, 0, ch, 1, 1);
  std::vector<uint32_t> r = plays.send();
  EXPECT_EQ(plat::sound_driver().active_channels().size(), 40u);
  // 3 * 38 record words and the 14 others make exactly the reply's 128 words, so two of the 40
  // streams get no record.
  EXPECT_EQ(r[0], 38u);
  EXPECT_EQ((r[3 * 37 + 1] >> 4) & 63, 37u);
  // Channel 39 has no record but still appears in the key words, which cover all channels.
  EXPECT_EQ(key_state(r, 39), 1);
  EXPECT_EQ(key_state(r, 40), 0);
  EXPECT_EQ(status(r).spu_addr, 0u);
}

TEST(SoundDriver, QueueIsParsedByCountsAndOtherIdsAreSkipped) {
  Fixture f;
  struct Case {
    const char *what;
    // In the first case the 16s among the parameters of 27 and 500 must not run as commands; only
    // the final 16, 1, 3 sets the limit. In the third, the second 16 claims five parameters with
    // no words left, so it is dropped and the limit stays 6.
    std::vector<uint16_t> words;
    std::vector<uint16_t> ran;
    int limit;
  } cases[] = {
      {"unused ids skipped by their counts",
       {5, 0, 7, 1, 2, 3, 4, 5, 6, 7, 27, 3, 20, 1, 16, 500, 2, 16, 9, 8, 0, 16, 1, 3},
       {0, 27, 500, 8, 16},
       3},
      {"the count runs past the words", {3, 16, 1, 5}, {16}, 5},
      {"a command runs past the words", {2, 16, 1, 6, 16, 5}, {16}, 6},
      {"no commands", {0, 16, 1, 9}, {}, 4},
  };
  for (const Case &c : cases) {
    Queue().cmd(plat::SND_SET_MAX_STREAM_LIMIT, {4}).send();
    plat::sound_driver().Call(0, c.words.data(), (int)c.words.size() * 2, nullptr, 0);
    EXPECT_EQ(plat::sound_driver().last_commands(), c.ran) << c.what;
    EXPECT_EQ(plat::sound_driver().stream_limit(), c.limit) << c.what;
    EXPECT_TRUE(std::equal(c.words.begin(), c.words.end(), plat::sound_driver().last_queue().begin())) << c.what;
    // The words behind a short queue read as zero, so nothing of a longer earlier queue remains.
    EXPECT_EQ(plat::sound_driver().last_queue()[c.words.size()], 0) << c.what;
  }
  // A reply shorter than 512 bytes; another function number runs nothing.
  std::vector<uint16_t> q = {1, 16, 1, 2};
  std::vector<uint8_t> reply(512, 0xAA);
  // Function 3 leaves the limit at 4 instead of setting 2, yet the reply is still written, cut at
  // 10 bytes: byte 10 keeps its 0xAA.
  plat::sound_driver().Call(3, q.data(), 8, reply.data(), 10);
  EXPECT_EQ(plat::sound_driver().stream_limit(), 4);
  EXPECT_EQ(reply[0], 0);
  EXPECT_EQ(reply[4], 1) << "transfer end";
  EXPECT_EQ(reply[10], 0xAA);
  // An empty call with null buffers is accepted and clears the list of last commands.
  plat::sound_driver().Call(0, nullptr, 0, nullptr, 0);
  EXPECT_TRUE(plat::sound_driver().last_commands().empty());
}

TEST(SoundDriver, MusicBankIsFollowedThroughTheFilesTheProgramOpens) {
  Fixture f;
  EXPECT_EQ(plat::sound_driver().music_bank().stream_path(0), "sfx/theme.str");
  struct Case {
    const char *path;
    bool taken;
  } cases[] = {
      {"sfx/other.sab", true},
      {"cdrom:\\ROVEROZU\\SFX\\OTHER.SAB;1", true},
      {"SFX/OTHER.SAB", true},
      {"sfx/fx.sab", false},           // an effect bank
      {"sfx/none.sab", false},         // no such file
      {"other.sab", false},            // not in sfx/
      {"sfx/other.str", false},        // not a bank
      {"sfx/../sfx/other.sab", false},  // not a safe path
  };
  tools::SabBank other = tools::music_bank({"A.str", "../../etc/passwd", "", "sub/dir.str"});
  f.disc.put("sfx/other.sab", tools::sab_file(other));
  for (const Case &c : cases) {
    // Going back to the three-name bank before each path makes the name count tell whether the
    // four-name bank was taken.
    plat::snd_disc_file_opened("sfx/music.sab");
    plat::snd_disc_file_opened(c.path);
    EXPECT_EQ(plat::sound_driver().music_bank().names.size(), c.taken ? 4u : 3u) << c.path;
  }
  plat::snd_disc_file_opened("sfx/other.sab");
  const plat::MusicBank &b = plat::sound_driver().music_bank();
  EXPECT_EQ(b.stream_path(0), "sfx/a.str");
  // A name that climbs out of the folder yields an empty path, as do an empty name and an index
  // past the bank.
  EXPECT_EQ(b.stream_path(1), "") << "names stay inside sfx/";
  EXPECT_EQ(b.stream_path(2), "");
  EXPECT_EQ(b.stream_path(3), "sfx/sub/dir.str");
  EXPECT_EQ(b.stream_path(4), "");
  // A bank cut short is not taken.
  std::vector<uint8_t> cut = tools::sab_file(other);
  // One byte less is enough for the bank to be refused.
  cut.resize(cut.size() - 1);
  f.disc.put("sfx/cut.sab", cut);
  plat::snd_disc_file_opened("sfx/cut.sab");
  EXPECT_EQ(plat::sound_driver().music_bank().names.size(), 4u);
}

TEST(SoundDriver, AStreamFileThatFailsMidwayPlaysSilenceAndReportsIt) {
  Fixture f;
  Queue().init(1024).send();
  Queue().play(1, 0, 20, 16000, 16000).send();
  // Replaces the file during playback with its first 32 bytes and 40 of its 50 blocks, so a later
  // refill fails while the stream itself has started normally.
  std::vector<uint8_t> cut(f.sea.begin(), f.sea.begin() + 32 + 16 * 40);
  f.disc.put("sfx/sea.str", cut);
  run_to_sample(5000);
  std::vector<uint32_t> r = Queue().cmd(plat::SND_GET_STATUS, {0, 0}).send();
  ASSERT_EQ(r[0], 1u);
  EXPECT_EQ(r[1] & 3, 2u);
  EXPECT_EQ(key_state(r, 20), 1) << "the stream goes on, silent";
  // Taking the levels clears them, so the next reading covers only samples 5000 to 6000, after the
  // buffered sound has run out.
  plat::spu().take_levels();
  run_to_sample(6000);
  EXPECT_EQ(plat::spu().take_levels().out_left, 0);
}

TEST(SoundDriver, CommandsAreTraced) {
  Fixture f;
  plat::trace_capture(true);
  Queue().init().play(0, 0, 20, 1, 1).cmd(plat::SND_PAUSE_STREAMING).cmd(3, {20, 100}).send();
  std::string t = plat::trace_take();
  plat::trace_capture(false);
  // Buffer 2 is at 20496 + 2 * 55040 = 130576, which is 0x1fe10. Command 3 is named in the trace
  // although the driver skips it.
  for (const char *line : {"snd: init", "snd: buffer 2 at 0x1fe10 size 55040", "snd: stream limit 4",
                           "snd: play stream 0 (sfx/theme.str) on channel 20 slot 0, 24000 Hz, 2 voice(s)",
                           "snd: pause streaming", "snd: command 3 (2 words) skipped", "spu: s 0x1500 0x500000"})
    EXPECT_NE(t.find(line), std::string::npos) << line << "\n" << t;
}

// Needs the I/O-processor layer (platform/iop): the driver as the program
// reaches it, through module loading and a remote call held in flight.
TEST(SoundDriver, CallThroughSifStaysInFlightUntilReleased) {
  Fixture f;
  ASSERT_GT(sceSifLoadModule("cdrom0:\\ROVEROZU\\IOP\\SDRDRV.IRX;1", 0, nullptr), 0);
  EXPECT_EQ(plat::iop_server(plat::kSoundServerId), &plat::sound_driver());
  sceSifInitRpc(0);
  sceSifClientData cd;
  ASSERT_EQ(sceSifBindRpc(&cd, plat::kSoundServerId, 0), 0);
  ASSERT_NE(cd.serve, nullptr);
  // Set before the call, so that the pump below cannot complete it.
  plat::iop_hold_completions(true);
  Queue q;
  q.init().play(0, 0, 20, 16000, 16000);
  std::vector<uint16_t> send(1024, 0);
  std::copy(q.words.begin(), q.words.end(), send.begin());
  std::vector<uint32_t> reply(128, 0);
  sceSifCallRpc(&cd, 0, SIF_RPCM_NOWAIT, send.data(), 2048, reply.data(), 512, nullptr, nullptr);
  EXPECT_NE(sceSifCheckStatRpc(&cd), 0);
  plat::pump();
  EXPECT_NE(sceSifCheckStatRpc(&cd), 0) << "a flush now sees the call still running";
  plat::iop_release_held();
  plat::pump();
  EXPECT_EQ(sceSifCheckStatRpc(&cd), 0);
  EXPECT_EQ(key_state(reply, 20), 1);
  // The hold is a global setting, so it must not stay on for later tests.
  plat::iop_hold_completions(false);
}

// Loading the second of the driver's two modules keeps the driver as it is;
// loading one into a fresh I/O processor starts it afresh.
TEST(SoundDriver, AFreshLoadAfterAnIopResetStartsTheDriverAfresh) {
  Fixture f;
  ASSERT_GT(sceSifLoadModule("cdrom0:\\ROVEROZU\\IOP\\SDRDRV.IRX;1", 0, nullptr), 0);
  // A limit of 2 differs from the fresh driver's 4, so a restart can be told from a driver left
  // alone.
  Queue().init().cmd(plat::SND_SET_MAX_STREAM_LIMIT, {2}).send();
  ASSERT_GT(sceSifLoadModule("cdrom0:\\ROVEROZU\\IOP\\STREAM.IRX;1", 0, nullptr), 0);
  EXPECT_EQ(plat::sound_driver().stream_limit(), 2);
  EXPECT_TRUE(plat::sound_driver().buffer(0).allocated);
  plat::iop_reset();
  // The reset took the module list with it, so this load counts as the first and clears the limit,
  // buffers and write address.
  ASSERT_GT(sceSifLoadModule("cdrom0:\\ROVEROZU\\IOP\\SDRDRV.IRX;1", 0, nullptr), 0);
  EXPECT_EQ(plat::sound_driver().stream_limit(), 4);
  EXPECT_FALSE(plat::sound_driver().buffer(0).allocated);
  EXPECT_EQ(plat::sound_driver().write_address(), 0u);
}

}  // namespace

TEST(SoundDriver, LoadedModuleReadsTheDiscFolderAndSeesTheProgramOpenItsMusicBank) {
  std::string disc = testutil::scratch_dir("snddrv_disc_folder");
  // The scratch folder mirrors the disc's layout, so the cdrom: path used below leads to this
  // file.
  testutil::write_file(disc + "/ROVEROZU/SFX/MUSIC.SAB", [] {
    std::vector<uint8_t> b = tools::sab_file(tools::music_bank({"Theme.str"}));
    return std::vector<unsigned char>(b.begin(), b.end());
  }());
  plat_options().disc = disc;
  plat::clock_init(plat::ClockMode::Virtual);
  ASSERT_GT(sceSifLoadModule("cdrom:\\ROVEROZU\\IOP\\STREAM.IRX;1", 0, nullptr), 0);
  ASSERT_NE(plat::iop_server(0x12345), nullptr);
  // Opening the file is all the test does here: the open itself tells the driver about the bank,
  // with no direct notice to it.
  int fd = sceOpen("cdrom:\\ROVEROZU\\SFX\\MUSIC.SAB;1", SCE_RDONLY);
  ASSERT_GE(fd, 0);
  sceClose(fd);
  EXPECT_EQ(plat::sound_driver().music_bank().stream_path(0), "sfx/theme.str");
}

}  // namespace snddrv_test
}  // namespace
