/*
 * Exercises the sound processor from three sides: the ADPCM decoder on its own, register and
 * transfer calls made through sceSdRemote, and the mixer driven directly. Most playback tests call
 * start(), which puts a virtual clock at 0 and captures output in memory, then write sound memory,
 * set a voice up, key it on and advance the clock to the sample they want. Rendering follows that
 * clock, so run_to_sample() takes a running total and a test's steps build on one another.
 * Expected samples are recomputed from the decoded data by source_at() and mixed(). The last test
 * runs one seeded random script through two mixer modes and compares samples and voice state.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/ee/clock.h"
#include "platform/ee/simd.h"
#include "platform/ee/trace.h"
#include "platform/iop/sif.h"
#include "platform/spu/adpcm.h"
#include "platform/spu/sdremote.h"
#include "platform/spu/spu.h"
#include "soundfix.h"
#include "tools/lib/vagwriter.h"

namespace {
namespace spu_test {

namespace {

using namespace soundfix;

// Decodes one nibble per case. The nibble goes to the top of a 16-bit word and is shifted down: 1
// with shift 4 is 0x1000 >> 4 = 256, and with shift 13, taken as 9, it is 4096 >> 9 = 8. The
// filter then adds a prediction from the two samples before it, and the sum is clamped to 16 bits.
TEST(Adpcm, SamplesDecodeWithShiftFilterAndClamp) {
  struct Case {
    int nibble, shift, filter;
    int32_t h1, h2;
    int16_t want;
  } cases[] = {
      {7, 12, 0, 0, 0, 7},
      {8, 12, 0, 0, 0, -8},             // the nibble is signed
      {8, 0, 0, 0, 0, -32768},
      {1, 4, 0, 0, 0, 256},
      {1, 13, 0, 0, 0, 8},              // shifts above 12 act as 9
      {0, 12, 1, 1000, 0, 938},         // (1000 * 60 + 32) >> 6
      {0, 12, 2, 1000, 500, 1391},      // (115000 - 26000 + 32) >> 6
      {0, 12, 3, -1000, 0, -1531},      // (-98000 + 32) >> 6, rounding down
      {0, 12, 4, 32767, 0, 32767},      // prediction clamped
      {8, 0, 4, -32768, 0, -32768},
      {3, 12, 9, 1000, 1000, 3},        // filters above 4 act as filter 0
  };
  for (const Case &c : cases) {
    plat::AdpcmHistory h{c.h1, c.h2};
    // The filter number sits in the high nibble of the block's header byte and the shift in the
    // low one, hence the << 4 here.
    EXPECT_EQ(plat::adpcm_decode_sample(c.nibble, plat::adpcm_shift((uint8_t)c.shift),
                                        plat::adpcm_filter((uint8_t)(c.filter << 4)), h),
              c.want)
        << "nibble " << c.nibble << " shift " << c.shift << " filter " << c.filter;
    // The history must hold the clamped output, not the raw sum, since the next prediction starts
    // from it; the previous h1 moves down to h2.
    EXPECT_EQ(h.h1, c.want);
    EXPECT_EQ(h.h2, c.h1);
  }
}

TEST(Adpcm, BlockNibblesRunLowFirst) {
  // Shift 12 undoes the move to the top of the word, so the nibbles come out as they are: byte
  // 0x21 gives 1, then 2. Sample data starts at the third byte, after header and flags.
  uint8_t block[16] = {0x0C, 0, 0x21, 0x43};  // shift 12, filter 0
  plat::AdpcmHistory h;
  int16_t out[28];
  plat::adpcm_decode_block(block, h, out);
  EXPECT_EQ(out[0], 1);
  EXPECT_EQ(out[1], 2);
  EXPECT_EQ(out[2], 3);
  EXPECT_EQ(out[3], 4);
  EXPECT_EQ(out[4], 0);
}

// The fixture VAG played through raw remote-library calls, at several
// pitches: every output sample is the documented interpolation of the
// decoded sample, through envelope, voice and master volume.
TEST(Spu, FixtureVagPlaysAtTheRequestedPitch) {
  // 4096 steps exactly one decoded sample per output sample. Even the slowest pitch, 1881, uses up
  // the 2800 samples after about 6097 outputs, so all of these runs reach the silence after the
  // end within 8000.
  for (int pitch : {4096, 2048, 1881, 6000, 0x3FFF}) {
    plat::MemorySink *sink = start();
    std::vector<uint8_t> vag = tools::make_vag(tone(2800, 97, 12000), 22050, "tone");
    // 2800 samples fill exactly 100 blocks of 28, at 16 bytes a block, so no padded block follows
    // the tone.
    ASSERT_EQ(vag.size(), tools::kVagHeaderBytes + 100 * 16u);
    const uint8_t *adpcm = vag.data() + tools::kVagHeaderBytes;
    ASSERT_TRUE(plat::spu().write_mem(0x5000, adpcm, 100 * 16));
    std::vector<int16_t> d = decode(adpcm, 100);
    // The right volume differs from the left so that swapped channels would show up.
    voice_setup(0, 3, 0x5000, pitch, 0x3FFF, 0x2000);
    key_on(0, 1u << 3);
    EXPECT_EQ(endx(0), plat::kSpuVoiceMask & ~(1u << 3));
    run_to_sample(8000);
    // The sink holds left and right interleaved, two values per output sample.
    ASSERT_EQ(sink->samples.size(), 16000u);
    uint32_t step = std::min(pitch, 0x3FFF);
    // Levels of the attack set by voice_setup(): 7 << 11 = 14336 is added per sample, and the
    // third step, 43008, is clamped to 32767.
    const int32_t env[3] = {14336, 28672, 32767};
    for (uint64_t i = 0; i < 8000; i++) {
      int32_t want_l = 0, want_r = 0;
      // This bound also keeps source_at() inside d, since it reads d[n] with n = (i * step) >> 12.
      if (i * step < (2800ull << 12)) {  // the voice stops when it runs out of samples
        int32_t level = i < 3 ? env[i] : 32767;
        int32_t s = source_at(d, i, step);
        want_l = mixed(s, level, 0x3FFF, 0x3FFF);
        want_r = mixed(s, level, 0x2000, 0x3FFF);
      }
      ASSERT_EQ(sink->samples[2 * i], want_l) << "pitch " << pitch << " sample " << i;
      ASSERT_EQ(sink->samples[2 * i + 1], want_r) << "pitch " << pitch << " sample " << i;
    }
    EXPECT_EQ(endx(0), plat::kSpuVoiceMask) << "the voice ran out of samples";
    plat::audio_close();
  }
}

// Key-on, key-off and the end flags, step by step.
TEST(Spu, EndFlagsFollowKeyOnKeyOffAndTheSampleEnd) {
  // The sink is not needed here; the test looks only at flags and key state.
  start();
  // Voice 0: a one-shot of 2 blocks; voice 1: a loop of 2 blocks; voice 2
  // the same loop on core 1.
  std::vector<int16_t> pcm = tone(56, 20, 8000);
  // 56 samples make two blocks, 32 bytes. The second byte of a block holds its flags, so the
  // checks below look at offsets 1 and 17.
  std::vector<uint8_t> once = tools::adpcm_encode(pcm.data(), pcm.size());
  tools::AdpcmOptions loop;
  // Counted in samples; 0 makes the first block the loop start, and the last block then carries
  // END and REPEAT together.
  loop.loop_start = 0;
  std::vector<uint8_t> looped = tools::adpcm_encode(pcm.data(), pcm.size(), loop);
  ASSERT_EQ(once[16 + 1], plat::ADPCM_FLAG_END);
  ASSERT_EQ(looped[1], plat::ADPCM_FLAG_LOOP_START);
  ASSERT_EQ(looped[16 + 1], plat::ADPCM_FLAG_END | plat::ADPCM_FLAG_REPEAT);
  plat::spu().write_mem(0x1000, once.data(), 32);
  plat::spu().write_mem(0x2000, looped.data(), 32);
  voice_setup(0, 0, 0x1000, 4096);
  voice_setup(0, 1, 0x2000, 4096);
  voice_setup(1, 2, 0x2000, 4096);

  // One row of a running script: it starts from the state the row before left. A row whose run_to
  // equals the previous one renders nothing, so it shows what the switch write alone does.
  struct Step {
    const char *what;
    int core;
    uint32_t kon, koff;
    uint64_t run_to;  // sample to render up to afterwards
    uint32_t endx0, endx1;
    uint32_t keyed0;  // voices 0 and 1 of core 0 keyed on
    bool keyed1;      // voice 2 of core 1 keyed on
  } steps[] = {
      {"power-on: every voice reads as ended", 0, 0, 0, 0, 0xFFFFFF, 0xFFFFFF, 0b00, false},
      {"key-on clears the flags at once", 0, 0b011, 0, 1, 0xFFFFFC, 0xFFFFFF, 0b11, false},
      {"core 1 separately", 1, 0b100, 0, 10, 0xFFFFFC, 0xFFFFFB, 0b11, true},
      {"mid-sample nothing changes", 0, 0, 0, 55, 0xFFFFFC, 0xFFFFFB, 0b11, true},
      {"the one-shot ends, the loop repeats: both set the flag", 0, 0, 0, 57, 0xFFFFFF, 0xFFFFFF, 0b10, true},
      {"key-on again clears the looping voice's flag", 0, 0b010, 0, 58, 0xFFFFFD, 0xFFFFFF, 0b10, true},
      {"key-off: released, not yet silent", 0, 0, 0b010, 58, 0xFFFFFD, 0xFFFFFF, 0b00, true},
      {"a released voice sets its flag when it falls silent", 0, 0, 0, 60, 0xFFFFFF, 0xFFFFFF, 0b00, true},
      {"key-off of a silent voice changes nothing", 0, 0, 0b001, 61, 0xFFFFFF, 0xFFFFFF, 0b00, true},
      {"key-on of the one-shot again", 0, 0b001, 0, 70, 0xFFFFFE, 0xFFFFFF, 0b01, true},
      {"key-off and key-on in one go: the later key-on wins", 0, 0b001, 0b001, 71, 0xFFFFFE, 0xFFFFFF, 0b01, true},
  };
  for (const Step &s : steps) {
    // Key-off has to be written before key-on, because the last row names voice 0 in both masks
    // and expects it to end up keyed on.
    if (s.koff) key_off(s.core, s.koff);
    if (s.kon) key_on(s.core, s.kon);
    run_to_sample(s.run_to);
    EXPECT_EQ(endx(0), s.endx0) << s.what;
    EXPECT_EQ(endx(1), s.endx1) << s.what;
    // Keyed is not the same as sounding. A released voice reads as not keyed while it is still
    // fading, and a one-shot drops out by itself at its end.
    EXPECT_EQ((plat::spu().keyed(0, 0) ? 1u : 0u) | (plat::spu().keyed(0, 1) ? 2u : 0u), s.keyed0) << s.what;
    EXPECT_EQ(plat::spu().keyed(1, 2), s.keyed1) << s.what;
  }
  // Key switches read back the last mask written to that core, even though the voices have moved
  // on since.
  EXPECT_EQ(sceSdRemote(1, SD_REMOTE_GET_SWITCH, plat::SPU_KON), 0b001);
  EXPECT_EQ(sceSdRemote(1, SD_REMOTE_GET_SWITCH, plat::SPU_KOFF), 0b001);
  EXPECT_EQ(sceSdRemote(1, SD_REMOTE_GET_SWITCH, plat::SPU_KON | 1), 0b100);
  // A second init stops voice 2 of core 1 in the middle of its loop and sets all the end flags
  // again, as at power-on.
  sceSdRemote(1, SD_REMOTE_INIT, 0);
  EXPECT_EQ(endx(0), 0xFFFFFFu);
  EXPECT_EQ(endx(1), 0xFFFFFFu);
  EXPECT_FALSE(plat::spu().keyed(1, 2));
}

// Fills the five registers of 48 voices before reading any back, so a write that lands in another
// voice's register is noticed.
TEST(Spu, ParametersReadBackAndUnknownIdsAreRefused) {
  start();
  const uint16_t regs[] = {plat::SPU_VOLL, plat::SPU_VOLR, plat::SPU_PITCH, plat::SPU_ADSR1, plat::SPU_ADSR2};
  int value = 1;
  for (int core = 0; core < 2; core++)
    for (int v = 0; v < 24; v++)
      for (uint16_t r : regs) {
        ASSERT_EQ(set_param(r, core, v, value), 0);
        value = (value * 7 + 13) & 0xFFFF;
      }
  // Restarting the recurrence at 1 gives the written values again (1, 20, 153, ...), provided both
  // loops visit the registers in the same order.
  value = 1;
  for (int core = 0; core < 2; core++)
    for (int v = 0; v < 24; v++)
      for (uint16_t r : regs) {
        ASSERT_EQ(get_param(r, core, v), value) << "register 0x" << std::hex << r << " voice " << v;
        value = (value * 7 + 13) & 0xFFFF;
      }
  // As 16 bits, -9600 is 65536 - 9600 = 55936, or 0xDA80. Callers wanting the signed volume must
  // convert it themselves.
  EXPECT_EQ(set_param(plat::SPU_VOLL, 0, 1, -9600), 0);
  EXPECT_EQ(get_param(plat::SPU_VOLL, 0, 1), 0xDA80) << "16-bit registers read back zero-extended";
  for (int c = 0; c < 2; c++) {
    EXPECT_EQ(sceSdRemote(1, SD_REMOTE_SET_PARAM, plat::SPU_MVOLL | c, 16000), 0);
    // The right volume differs between the cores, so a core bit that was ignored would show on
    // reading back.
    EXPECT_EQ(sceSdRemote(1, SD_REMOTE_SET_PARAM, plat::SPU_MVOLR | c, 8000 + c), 0);
    EXPECT_EQ(sceSdRemote(1, SD_REMOTE_GET_PARAM, plat::SPU_MVOLL | c), 16000);
    EXPECT_EQ(sceSdRemote(1, SD_REMOTE_GET_PARAM, plat::SPU_MVOLR | c), 8000 + c);
  }
  EXPECT_EQ(sceSdRemote(1, SD_REMOTE_SET_ADDR, plat::spu_voice_id(plat::SPU_SSA, 1, 23), 0x1F0010), 0);
  EXPECT_EQ(sceSdRemote(1, SD_REMOTE_SET_ADDR, plat::spu_voice_id(plat::SPU_LSAX, 0, 5), 0x3000), 0);
  uint32_t addr = 0;
  EXPECT_EQ(plat::spu().read_addr(plat::spu_voice_id(plat::SPU_SSA, 1, 23), &addr), 0);
  EXPECT_EQ(addr, 0x1F0010u);
  EXPECT_EQ(plat::spu().read_addr(plat::spu_voice_id(plat::SPU_LSAX, 0, 5), &addr), 0);
  EXPECT_EQ(addr, 0x3000u);

  // p1 is the register id and p2 the value to write; reads pass 0 for p2.
  struct Refused {
    const char *what;
    int code, p1, p2;
  } refused[] = {
      {"voice 24", SD_REMOTE_SET_PARAM, plat::spu_voice_id(plat::SPU_VOLL, 0, 24), 1},
      {"register 6", SD_REMOTE_SET_PARAM, 0x0600, 1},
      {"ENVX is read only", SD_REMOTE_SET_PARAM, plat::SPU_ENVX, 1},
      {"core register 0x0B80", SD_REMOTE_SET_PARAM, 0x0B80, 1},
      {"read of register 7", SD_REMOTE_GET_PARAM, 0x0700, 0},
      {"ENDX is read only", SD_REMOTE_SET_SWITCH, plat::SPU_ENDX, 1},
      {"switch 0x1800", SD_REMOTE_SET_SWITCH, 0x1800, 1},
      {"switch with voice bits", SD_REMOTE_GET_SWITCH, plat::SPU_KON | 0x10, 0},
      {"NAX is read only", SD_REMOTE_SET_ADDR, plat::SPU_NAX, 0},
      {"address id of a parameter", SD_REMOTE_SET_ADDR, plat::SPU_PITCH, 0},
      {"id wider than 16 bits", SD_REMOTE_SET_PARAM, 0x10000, 0},
      {"unknown code", 0x8060, 0, 0},
  };
  for (const Refused &r : refused) EXPECT_EQ(sceSdRemote(1, r.code, r.p1, r.p2), -1) << r.what;
  // ENVX can be read, and the refused write of 1 above left it at the 0 of a voice that was never
  // keyed on.
  EXPECT_EQ(get_param(plat::SPU_ENVX, 0, 0), 0);
}

TEST(Spu, TransfersOutsideSoundMemoryOrWithABadChannelAreRefused) {
  start();
  // In the wrapping case 0x1000 + 0xFFFFF000 is 0 in 32 bits, so a check of the end address alone
  // would let it through.
  struct Case {
    const char *what;
    int channel, mode;
    uint32_t spu, size;
  } cases[] = {
      {"past the end", 0, 0, plat::kSpuMemSize - 16, 32},
      {"start past the end", 0, 0, plat::kSpuMemSize + 16, 16},
      {"size wraps the address", 1, 0, 0x1000, 0xFFFFF000u},
      {"channel 2", 2, 0, 0x1000, 16},
      {"mode 1", 0, 1, 0x1000, 16},
  };
  for (const Case &c : cases) {
    EXPECT_LT(sceSdRemote(1, SD_REMOTE_VOICE_TRANS, c.channel, c.mode, 0, (int)c.spu, (int)c.size), 0) << c.what;
    // A refused transfer also makes the channel's status negative, so a caller that only polls the
    // status still learns of it. Channel 2 has no transfer to ask about and is tested after the
    // loop.
    if (c.channel < 2) {
      EXPECT_LT(sceSdRemote(1, SD_REMOTE_VOICE_TRANS_STATUS, c.channel, 1), 0) << c.what;
    }
  }
  EXPECT_LT(sceSdRemote(1, SD_REMOTE_VOICE_TRANS_STATUS, 2, 1), 0);
  // A write may end exactly at the end of sound memory; starting one byte later is refused.
  EXPECT_TRUE(plat::spu().write_mem(plat::kSpuMemSize - 16, "0123456789abcdef", 16));
  EXPECT_FALSE(plat::spu().write_mem(plat::kSpuMemSize - 15, "0123456789abcdef", 16));
}

// Needs the I/O-processor layer (platform/iop): the whole upload path of the
// console sound system, main memory to I/O-processor memory to sound memory.
TEST(Spu, SampleUploadThroughIopMemoryPlays) {
  plat::MemorySink *sink = start();
  sceSifInitIopHeap();
  std::vector<uint8_t> vag = tools::make_vag(tone(280, 40, 10000), 48000, "up");
  uint32_t n = (uint32_t)(vag.size() - tools::kVagHeaderBytes);
  void *iop = sceSifAllocIopHeap(n);
  ASSERT_NE(iop, nullptr);
  // The remote call takes plain integers, so the host pointer must first become an address in
  // I/O-processor memory.
  uint32_t iop_addr = plat::iop_addr(iop);
  ASSERT_EQ(sceSdTransToIOP(vag.data() + tools::kVagHeaderBytes, iop_addr, n, 1), 0);
  // The target 240656 is 16 * 15041, so the sound starts on a block boundary.
  ASSERT_EQ(sceSdRemote(1, SD_REMOTE_VOICE_TRANS, 0, 0, (int)iop_addr, 240656, (int)n), 0);
  ASSERT_EQ(sceSdRemote(1, SD_REMOTE_VOICE_TRANS_STATUS, 0, 1), 0);
  EXPECT_EQ(std::memcmp(plat::spu().mem() + 240656, vag.data() + tools::kVagHeaderBytes, n), 0);
  // Sixteen bytes from 8 below the end would run 8 past I/O-processor memory.
  EXPECT_LT(sceSdTransToIOP(vag.data(), plat::kIopMemSize - 8, 16, 1), 0);
  voice_setup(0, 0, 240656, 4096);
  key_on(0, 1);
  run_to_sample(100);
  std::vector<int16_t> d = decode(vag.data() + tools::kVagHeaderBytes, n / 16);
  // At pitch 4096 the fraction is 0, so output 50 is exactly decoded sample 49, one sample late
  // because of the interpolation. The envelope has been at full level since output 2.
  EXPECT_EQ(sink->samples[2 * 50], mixed(d[49], 32767, 0x3FFF, 0x3FFF));
  sceSifFreeIopHeap(iop);
}

TEST(Spu, EnvelopeRatesFollowTheRegisters) {
  start();
  std::vector<uint8_t> loud(16 * 4, 0);
  // The header gives shift 12 and filter 0, and the data stays zero. The blocks loop because four
  // of them last only 112 samples, while the longest case needs 1034.
  for (int b = 0; b < 4; b++) loud[16 * b] = 0x0C;  // silent but playing blocks
  loud[1] = plat::ADPCM_FLAG_LOOP_START;
  loud[16 * 3 + 1] = plat::ADPCM_FLAG_END | plat::ADPCM_FLAG_REPEAT;
  plat::spu().write_mem(0x4000, loud.data(), loud.size());
  // adsr1 holds the attack shift in bits 10 to 14 and the step in bits 8 and 9: 0x2C0F is shift
  // 11, step +7, so 100 samples give 700. Shift 13 steps every 4 samples, so 25 * 7 = 175. The
  // exponential attack gets to 28672 in two steps and is still there at sample 5, as the slower
  // next step is not yet due.
  struct Case {
    const char *what;
    uint16_t adsr1, adsr2;
    bool key_off;    // key-off after `on` samples
    uint64_t on, after;
    int want;        // ENVX after on (+ after) samples
  } cases[] = {
      {"linear attack, shift 11 step +7: 7 per sample", 0x2C0F, 0x1FC0, false, 100, 0, 700},
      {"linear attack, shift 13: +7 every 4 samples", 0x340F, 0x1FC0, false, 100, 0, 175},
      {"attack shift 10 step +4: 8 per sample", 0x2B0F, 0x1FC0, false, 10, 0, 80},
      {"exponential attack is four times slower above 0x6000", 0x800F, 0x1FC0, false, 5, 0, 28672},
      {"decay halves per sample down past sustain level 8 (0x4800)", 0x0008, 0x1FC0, false, 200, 0, 16383},
      {"release linear shift 20: -8 every 512 samples", 0x000F, 0x1FD4, true, 10, 1024, 32767 - 16},
      {"exponential release halves quickly", 0x000F, 0x1FE0, true, 10, 10, 32767 >> 10},
  };
  int voice = 0;
  for (const Case &c : cases) {
    voice_setup(0, voice, 0x4000, 4096);
    // Must follow voice_setup(), which writes the instant envelope, and come before the key-on.
    set_param(plat::SPU_ADSR1, 0, voice, c.adsr1);
    set_param(plat::SPU_ADSR2, 0, voice, c.adsr2);
    // Cases share one clock, and run_to_sample() counts from its start, so the lengths are added
    // to what has been rendered so far.
    uint64_t at = plat::spu().rendered();
    key_on(0, 1u << voice);
    run_to_sample(at + c.on);
    if (c.key_off) {
      key_off(0, 1u << voice);
      run_to_sample(at + c.on + c.after);
    }
    int got = get_param(plat::SPU_ENVX, 0, voice);
    // Allows 5 percent plus 1, in whole numbers: 36 either way for 700, but only 2 for the 31 left
    // by the fast release.
    EXPECT_NEAR(got, c.want, c.want / 20 + 1) << c.what;
    // A fresh voice per case keeps the envelope left by one from reaching the next.
    voice++;
  }
}

// A core 1 voice whose left and right volumes are exact opposites goes neither to the output nor
// to the levels, yet it keeps running. The same volumes on core 0 are mixed, as is a core 1 voice
// with only one side at zero.
TEST(Spu, SurroundFeedOfCore1IsLeftOutOfTheStereoMix) {
  plat::MemorySink *sink = start();
  std::vector<int16_t> t = tone(280, 28, 10000);
  std::vector<uint8_t> blocks = tools::adpcm_encode(t.data(), t.size(), tools::AdpcmOptions{0, true, {}});
  plat::spu().write_mem(0x8000, blocks.data(), blocks.size());
  struct Case {
    const char *what;
    int core, voll, volr;
    bool heard;
  } cases[] = {
      {"core 0 (m, -m) is heard", 0, 6000, -6000, true},
      {"core 1 (m, m) is heard", 1, 6000, 6000, true},
      {"core 1 (m, -m) is the surround feed", 1, 9600, -9600, false},
      {"core 1 (-m, m) too", 1, -9600, 9600, false},
      {"core 1 (0, -m) is heard on the right", 1, 0, -6000, true},
  };
  for (const Case &c : cases) {
    sceSdRemote(1, SD_REMOTE_INIT, 0);
    voice_setup(c.core, 7, 0x8000, 4096, c.voll, c.volr);
    // The sink keeps growing over the cases, so the peak is searched only from here on.
    size_t from = sink->samples.size();
    // Drops the peaks gathered so far, so that the levels taken after the run cover the same
    // samples as the search.
    plat::spu().take_levels();
    key_on(c.core, 1u << 7);
    run_to_sample(plat::spu().rendered() + 200);
    plat::SpuLevels lv = plat::spu().take_levels();
    int peak = 0;
    for (size_t i = from; i < sink->samples.size(); i++) peak = std::max(peak, std::abs((int)sink->samples[i]));
    // A heard voice peaks near 10000 * 6000 / 16384, about 3660, far above the limit.
    EXPECT_EQ(peak > 1000, c.heard) << c.what;
    EXPECT_EQ(lv.voice[c.core][7] > 1000, c.heard) << c.what;
    EXPECT_EQ(std::max(lv.out_left, lv.out_right), peak) << c.what;
    EXPECT_TRUE(plat::spu().keyed(c.core, 7)) << "a surround voice still plays: " << c.what;
  }
}

// Plays one script twice in the same process and expects equal samples and register logs, so
// start() must leave nothing over from the first run.
TEST(Spu, OutputIsLockedToPlatformTime) {
  auto render_run = [](std::vector<plat::SpuLogEntry> *log) {
    plat::MemorySink *sink = start();
    plat::spu().set_log(true);
    plat::spu().clear_log();
    std::vector<int16_t> t = tone(28 * 50, 33, 9000);
    std::vector<uint8_t> blocks = tools::adpcm_encode(t.data(), t.size(), tools::AdpcmOptions{0, true, {}});
    plat::spu().write_mem(0x2000, blocks.data(), blocks.size());
    voice_setup(0, 4, 0x2000, 3000);
    // A seventh of a second puts the key-on at a time that was not chosen to fall on a sample.
    plat::advance(plat::kNanosPerSecond / 7);
    key_on(0, 1u << 4);
    plat::advance(plat::kNanosPerSecond / 3);
    set_param(plat::SPU_PITCH, 0, 4, 5000);
    for (int i = 0; i < 20; i++) plat::idle();
    key_off(0, 1u << 4);
    plat::advance(plat::kNanosPerSecond / 2);
    *log = plat::spu().log();
    // Copied before the close, since start() handed the sink over to the audio layer.
    std::vector<int16_t> out = sink->samples;
    plat::audio_close();
    return out;
  };
  std::vector<plat::SpuLogEntry> log1, log2;
  std::vector<int16_t> a = render_run(&log1);
  std::vector<int16_t> b = render_run(&log2);
  EXPECT_EQ(a, b);
  EXPECT_EQ(log1, log2);
  // 1/7 + 1/3 + 20 idle steps of 0.1 ms + 1/2 second.
  uint64_t want = plat::spu_sample_at(plat::kNanosPerSecond / 7 + plat::kNanosPerSecond / 3 + 20 * plat::kIdleStep +
                                      plat::kNanosPerSecond / 2);
  EXPECT_EQ(a.size(), 2 * want);
  // The key-on took effect at the sample where platform time stood.
  auto kon = std::find_if(log1.begin(), log1.end(), [](const plat::SpuLogEntry &e) { return e.kind == 's'; });
  // Kind 's' marks a switch write. The log was cleared after start(), so the first one is the
  // key-on.
  ASSERT_NE(kon, log1.end());
  EXPECT_EQ(kon->sample, plat::spu_sample_at(plat::kNanosPerSecond / 7));
  EXPECT_EQ(kon->id, plat::SPU_KON);
  EXPECT_EQ(kon->value, 1u << 4);
}

TEST(Spu, RegisterWritesAreTraced) {
  start();
  plat::trace_capture(true);
  set_param(plat::SPU_PITCH, 1, 2, 0x1000);
  // The 4 is a voice mask, so it means voice 2. In the ids traced below, the low bit is the core
  // and the voice starts at bit 1: 0x0205 is pitch 0x0200, voice 2, core 1.
  key_on(1, 4);
  std::string t = plat::trace_take();
  plat::trace_capture(false);
  EXPECT_NE(t.find("spu: p 0x0205 0x001000"), std::string::npos) << t;
  EXPECT_NE(t.find("spu: s 0x1501 0x000004"), std::string::npos) << t;
}

// The per-voice lines of the voice commands: key on with the sound's start
// address and pitch, volumes signed, key off only for a voice still keyed
// on, and nothing for a refused write.
TEST(Spu, VoiceCommandsAreTracedPerVoice) {
  start();
  // Set before capture begins; the address shows up again only in the key-on line.
  sceSdRemote(1, SD_REMOTE_SET_ADDR, plat::spu_voice_id(plat::SPU_SSA, 0, 3), 0x5010);
  plat::trace_capture(true);
  plat::trace_take();  // what earlier tests of this process left captured
  set_param(plat::SPU_PITCH, 0, 3, 0x800);
  set_param(plat::SPU_VOLL, 0, 3, 4000);
  // Written as 61536 but expected in the trace as -4000.
  set_param(plat::SPU_VOLR, 1, 3, (uint16_t)-4000);
  sceSdRemote(1, SD_REMOTE_SET_PARAM, plat::SPU_MVOLR | 1, 16000);
  key_on(0, 1u << 3);
  // Voice 5 was never keyed on, so only voice 3 gets a key-off line.
  sceSdRemote(1, SD_REMOTE_SET_SWITCH, plat::SPU_KOFF | 0, (1 << 3) | (1 << 5));
  EXPECT_EQ(sceSdRemote(1, SD_REMOTE_SET_PARAM, plat::SPU_ENVX | 6, 1), -1);
  std::string t = plat::trace_take();
  plat::trace_capture(false);
  std::string snd;
  // Keeps only the lines that start with "snd: ", as register writes put "spu: " lines in the same
  // trace.
  for (size_t at = 0; (at = t.find("snd: ", at)) != std::string::npos;) {
    size_t end = t.find('\n', at);
    snd += t.substr(at, end + 1 - at);
    at = end;
  }
  EXPECT_EQ(snd,
            "snd: voice 0.3 pitch 2048\n"
            "snd: voice 0.3 volume left 4000\n"
            "snd: voice 1.3 volume right -4000\n"
            "snd: master volume core 1 right 16000\n"
            "snd: voice 0.3 key on sound 0x005010 pitch 2048\n"
            "snd: voice 0.3 key off\n");
}

// The block mixer against the per-sample reference: random sounds (looping
// and not), envelopes, pitches, volumes, routes, holds and surround feeds,
// with key-on, key-off and register changes from a driver tick and between
// renders of odd lengths, give the same samples, flags and levels.
struct MixScript {
  // Generator state. It must not be 0, from which the shifts and xors would never get away; the
  // test uses seeds 1 to 12.
  uint64_t s;
  // Not owned; it points at the unit being driven.
  plat::Spu *spu;
  // A xorshift step that returns bits 16 to 47 of the state. The values depend only on the seed
  // and the number of draws before, so two runs stay in step only while they draw equally often.
  uint32_t next() {
    s ^= s << 13;
    s ^= s >> 7;
    s ^= s << 17;
    return (uint32_t)(s >> 16);
  }
  // Makes one random change to a random core and voice. The key switches ignore the voice and take
  // a whole random 24-bit mask instead.
  void poke() {
    int c = (int)(next() & 1), v = (int)(next() % 24);
    switch (next() % 8) {
      case 0: spu->write_switch((uint16_t)(plat::SPU_KON | c), next() & 0xFFFFFF); break;
      case 1: spu->write_switch((uint16_t)(plat::SPU_KOFF | c), next() & 0xFFFFFF); break;
      // Goes up to 0x4FFF, beyond the 0x3FFF at which the fixture test caps its step.
      case 2: spu->write_param(plat::spu_voice_id(plat::SPU_PITCH, c, v), (uint16_t)(next() % 0x5000)); break;
      case 3: spu->write_param(plat::spu_voice_id(plat::SPU_VOLL, c, v), (uint16_t)next()); break;
      case 4: spu->write_param(plat::spu_voice_id(plat::SPU_VOLR, c, v), (uint16_t)next()); break;
      case 5: spu->write_param(plat::spu_voice_id(plat::SPU_ADSR1, c, v), (uint16_t)next()); break;
      case 6: spu->write_param(plat::spu_voice_id(plat::SPU_ADSR2, c, v), (uint16_t)next()); break;
      default: spu->set_hold(c, v, next() % 4 == 0); break;
    }
  }
  // Tick callback; ctx is the MixScript. It draws at least once per tick, so a mixer mode that
  // ticked a different number of times would shift every later choice and the runs would part.
  static void tick(void *ctx) {
    auto *m = (MixScript *)ctx;
    if (m->next() % 3 == 0) m->poke();
  }
};

// Runs the script for one seed and returns the samples, adding flags, envelopes, addresses, phases
// and levels to state. The unit is static and shared by all runs, so it is reset and its sample
// count put back to 0 first.
std::vector<int16_t> mix_run(bool reference, uint64_t seed, std::vector<uint32_t> &state) {
  static plat::Spu spu;
  spu.reset(true);
  spu.set_rendered(0);
  spu.set_reference(reference);
  MixScript m{seed, &spu};
  // Sounds: a looping saw, a one-shot noise, a loud square that clamps.
  std::vector<int16_t> pcm(28 * 40);
  // Runs from -31500 to 30800, which fits 16 bits.
  for (size_t i = 0; i < pcm.size(); i++) pcm[i] = (int16_t)(((int)(i % 90) - 45) * 700);
  tools::AdpcmOptions loop;
  // Counted in samples, here the start of block 5.
  loop.loop_start = 28 * 5;
  auto a = tools::adpcm_encode(pcm.data(), pcm.size(), loop);
  for (auto &x : pcm) x = (int16_t)m.next();
  auto b = tools::adpcm_encode(pcm.data(), pcm.size());
  for (size_t i = 0; i < pcm.size(); i++) pcm[i] = (i / 20) % 2 ? 32767 : -32768;
  auto c = tools::adpcm_encode(pcm.data(), pcm.size(), loop);
  spu.write_mem(0x1000, a.data(), (uint32_t)a.size());
  spu.write_mem(0x4000, b.data(), (uint32_t)b.size());
  spu.write_mem(0x8000, c.data(), (uint32_t)c.size());
  // The last entry starts the saw at block 7, already past its loop start at block 5.
  const uint32_t starts[] = {0x1000, 0x4000, 0x8000, 0x1000 + 16 * 7};
  for (int core = 0; core < 2; core++) {
    spu.write_param((uint16_t)(plat::SPU_MVOLL | core), (uint16_t)(0x2000 + m.next() % 0x2000));
    // 0xC000 is -16384, which turns the right channel's phase over.
    spu.write_param((uint16_t)(plat::SPU_MVOLR | core), (uint16_t)(m.next() % 2 ? 0x3FFF : 0xC000));
    for (int v = 0; v < 24; v++) {
      spu.write_param(plat::spu_voice_id(plat::SPU_VOLL, core, v), (uint16_t)(m.next() % 0x4000));
      // One voice in five gets a right volume that is negative, or 0 when the draw is 0.
      spu.write_param(plat::spu_voice_id(plat::SPU_VOLR, core, v),
                      (uint16_t)(m.next() % 5 == 0 ? 0x10000 - m.next() % 0x4000 : m.next() % 0x4000));
      spu.write_param(plat::spu_voice_id(plat::SPU_PITCH, core, v), (uint16_t)(m.next() % 0x4400));
      // Half of the voices take the instant attack, so that plenty sound from the start; the
      // others get random rates.
      spu.write_param(plat::spu_voice_id(plat::SPU_ADSR1, core, v), (uint16_t)(m.next() % 2 ? 0x000F : m.next()));
      spu.write_param(plat::spu_voice_id(plat::SPU_ADSR2, core, v), (uint16_t)(m.next() % 2 ? 0x1FC0 : m.next()));
      spu.write_addr(plat::spu_voice_id(plat::SPU_SSA, core, v), starts[m.next() % 4]);
      if (m.next() % 6 == 0) spu.set_route(core, v, (int)(m.next() % 24), 1 + (int)(m.next() % 3));
    }
    spu.write_switch((uint16_t)(plat::SPU_KON | core), m.next() & 0xFFFFFF);
  }
  // Set only once the voices are ready, so no tick draws numbers in the middle of the setup.
  spu.set_tick(&MixScript::tick, &m);
  std::vector<int16_t> out;
  // Room for 1000 stereo samples, the longest render asked for below.
  std::vector<int16_t> buf(2 * 1000);
  for (int k = 0; k < 60; k++) {
    uint32_t n = 1 + m.next() % 1000;
    // Nine of the 60 rounds render without a buffer. They add no samples, but the voices must
    // still advance, which the recorded state checks.
    spu.render(k % 7 == 3 ? nullptr : buf.data(), n);
    if (k % 7 != 3) out.insert(out.end(), buf.begin(), buf.begin() + 2 * n);
    // A change between renders falls at a random sample, not on a tick.
    m.poke();
    for (int core = 0; core < 2; core++) {
      state.push_back(spu.endx(core));
      for (int v = 0; v < 24; v++) {
        state.push_back(spu.envelope(core, v));
        state.push_back(spu.current_address(core, v));
        state.push_back((uint32_t)spu.phase(core, v));
      }
    }
    // Taken once per round, so a wrong peak cannot hide behind a larger one from another round.
    plat::SpuLevels l = spu.take_levels();
    state.push_back((uint32_t)l.out_left);
    state.push_back((uint32_t)l.out_right);
    for (auto &core : l.voice)
      for (int32_t x : core) state.push_back((uint32_t)x);
  }
  // The unit outlives this call while m does not, so the tick must be taken off before returning.
  spu.set_tick(nullptr, nullptr);
  spu.set_reference(false);
  return out;
}

TEST(Spu, BlockMixMatchesThePerSampleReference) {
  // With and without the AVX2 loops (where the processor has them).
  for (bool avx2 : {true, false}) {
    // Set before both runs; the setting is global and is put back on after the loop for later
    // tests.
    plat::simd_allow_avx2(avx2);
    for (uint64_t seed = 1; seed <= 12; seed++) {
      std::vector<uint32_t> want_state, got_state;
      std::vector<int16_t> want = mix_run(true, seed, want_state);
      std::vector<int16_t> got = mix_run(false, seed, got_state);
      ASSERT_EQ(want.size(), got.size());
      // Compared as a bool so that a failure prints the seed and not the contents of long vectors.
      EXPECT_TRUE(want == got) << "samples, seed " << seed << ", avx2 " << avx2;
      EXPECT_TRUE(want_state == got_state) << "voice state, seed " << seed << ", avx2 " << avx2;
    }
  }
  plat::simd_allow_avx2(true);
}

}  // namespace

}  // namespace spu_test
}  // namespace
