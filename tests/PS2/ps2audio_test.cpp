/*
 * Drives the sound layer against an emulated sound chip and checks the registers it writes, the
 * records it keeps and the samples that come out. A sound is named by a handle that packs a
 * counter, voice, bank and object; the handle is first entered in a voice or stream record and
 * then played, and later calls act on it while that record still holds it. Effects write the
 * chip's registers directly, while streams also queue commands for the driver in senddata. Banks,
 * voices, volumes and the handle counter are global, so the fixtures start the sound system and
 * reset the counter before a test.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "PS2/ps2audio.h"
#include "PS2/ps2sdrv.h"
#include "VK/vkgame.h"
#include "platform/spu/spu.h"
#include "soundrig.h"
#include "support/debugout.h"
#include "support/testutil.h"

namespace {
namespace ps2audio_test {

namespace {

using namespace soundrig;
using plat::SpuLogEntry;

// Objects of the effect bank used below.
enum { kOneShot, kLoop, kStereo, kPositional, kVariants, kNoVariant, kBadIndex, kMusicInFx };

// Loads one effect bank whose objects follow the order of the enum above. The numbers in braces
// are indices into samples, so kStereo uses entries 2 and 3, kVariants chooses among three
// entries, and kBadIndex points at entry 9 of a bank with four.
struct Voices : ::testing::Test {
  plat::MemorySink *sink = nullptr;
  std::vector<std::vector<uint8_t>> samples;
  void SetUp() override {
    sink = StartSound();
    samples = {Sample(2800, 48000), Sample(2800, 24000, 0), Sample(1400, 22050), Sample(560)};
    std::vector<tools::SabObject> objects = {
        Object(VKPSS_MODE_NORMAL, {0}),
        Object(VKPSS_MODE_NORMAL, {1}, 1),
        Object(VKPSS_MODE_STEREO, {2, 3}),
        Object((int8_t)(VKPSS_MODE_NORMAL | VKPSS_MODE_3D), {0}),
        Object(VKPSS_MODE_NORMAL, {0, 2, 3}),
        Object(VKPSS_MODE_NORMAL, {}),
        Object(VKPSS_MODE_NORMAL, {9}),
        Object(VKPSS_MODE_MUSIC, {0}),
    };
    ASSERT_EQ(LoadBank(0, EffectBank(objects, samples)), 1);
    // Fixes the counter, because it goes into the handles and decides the variants in demo levels.
    VKPSS_handlecnt = 1;
    plat::spu().set_log(true);
  }
  // Plays an object of bank 0 on a free voice, as the sound system does.
  static int Play(int object) {
    // The voice has to be found first, as it is part of the handle. PS2A_InitSfxTable then writes
    // the handle into that voice's record, which makes it valid, and only after that is the sound
    // started.
    int h = PS2A_CreateHandle(0, object, PS2A_GetFreeVoice());
    PS2A_InitSfxTable(h);
    PS2A_PlaySfx(h);
    return h;
  }
};

TEST(SoundHandles, FieldsPackAndUnpack) {
  VKPSS_handlecnt = 1;
  int h = PS2A_CreateHandle(2, 3, 5);
  // Object 3 fills the low byte, bank 2 starts at bit 8, voice 5 at bit 12 and counter 1 at bit
  // 17: 0x20000 + 0x5000 + 0x200 + 3. Voice 21 below needs the fifth voice bit, bit 16, which must
  // not run into the counter.
  EXPECT_EQ(h, 0x25203);
  EXPECT_EQ(VKPSS_handlecnt, 2u);
  EXPECT_EQ(PS2A_GetHandleTimestamp(h), 1u);
  EXPECT_EQ(PS2A_GetHandleVoice(h), 5);
  EXPECT_EQ(PS2A_GetHandleBank(h), 2);
  EXPECT_EQ(PS2A_GetHandleNum(h), 3);
  int s = PS2A_CreateHandle(1, 12, 21);
  EXPECT_EQ(PS2A_GetHandleTimestamp(s), 2u);
  EXPECT_EQ(PS2A_GetHandleVoice(s), 21);
  EXPECT_EQ(PS2A_GetHandleBank(s), 1);
  EXPECT_EQ(PS2A_GetHandleNum(s), 12);
}

TEST(SoundHandles, TheCounterNeverGivesHandleZero) {
  // Counter 0x8000 would leave no bit in the handle: it is skipped, and so is
  // the wrap of the 32-bit counter.
  for (uint32_t start : {0x7FFFu, 0xFFFF7FFFu, 0xFFFFFFFFu}) {
    VKPSS_handlecnt = start;
    for (int i = 0; i < 3; i++) {
      // With bank, object and voice all 0, the counter supplies the only set bits, so a counter
      // whose low 15 bits are 0 would give handle 0.
      int h = PS2A_CreateHandle(0, 0, 0);
      EXPECT_NE(h, 0) << std::hex << start << " " << i;
      EXPECT_NE(PS2A_GetHandleTimestamp(h), 0u);
    }
  }
  // The handle takes 0x7FFF itself; the counter then steps over 0x8000 and stands at 0x8001 for
  // the next one.
  VKPSS_handlecnt = 0x7FFF;
  PS2A_CreateHandle(0, 0, 0);
  EXPECT_EQ(VKPSS_handlecnt, 0x8001u);
}

// Ambient numbers are 11 to 16 and 49 to 69. The loop passes both ends of both ranges, so a bound
// that is off by one shows up. The stream tests below rely on this split: object 3 is music and
// object 12 is ambient.
TEST(SoundHandles, AmbientStreamNumbers) {
  for (int n = -1; n < 80; n++) {
    bool ambient = (n >= 11 && n <= 16) || (n >= 49 && n <= 69);
    EXPECT_EQ(PS2A_bIsStreamAmbient(n), ambient ? 1 : 0) << n;
  }
}

TEST_F(Voices, ValidityFollowsTheVoiceAndTheBank) {
  int h = Play(kOneShot);
  EXPECT_EQ(PS2A_GetHandleVoice(h), 0);
  EXPECT_TRUE(PS2A_bIsHandleValid(h));
  EXPECT_FALSE(PS2A_bIsHandleValid(0));
  // Another sound on the same voice takes it over.
  int other = PS2A_CreateHandle(0, kLoop, 0);
  // Entering the new handle in the record is enough to make the old one invalid; nothing has to be
  // played.
  PS2A_InitSfxTable(other);
  EXPECT_FALSE(PS2A_bIsHandleValid(h));
  EXPECT_TRUE(PS2A_bIsHandleValid(other));
  struct Case {
    const char *name;
    int handle;
  };
  const Case invalid[] = {
      {"bank not loaded", PS2A_CreateHandle(1, kOneShot, 1)},
      {"bank beyond the table", PS2A_CreateHandle(9, kOneShot, 1)},
      {"object beyond the bank", PS2A_CreateHandle(0, 200, 1)},
      {"stream outside the music bank", PS2A_CreateHandle(0, kMusicInFx, 20)},
      {"effect handle with a stream voice", PS2A_CreateHandle(0, kOneShot, 21)},
  };
  for (const Case &c : invalid) {
    // Each handle is offered to both tables, so it cannot be invalid just because nobody entered
    // it. What is left is the reason named in the case.
    PS2A_InitSfxTable(c.handle);
    PS2A_InitStreamTable(c.handle);
    EXPECT_FALSE(PS2A_bIsHandleValid(c.handle)) << c.name;
  }
}

// The order matters: key-on starts the voice with whatever the registers hold, so volumes, pitch,
// start address and envelope must be in place before it. In a 'p' entry the high byte of the id
// names the register, bit 0 the core and the bits above it the voice, so 0x0101 is the right
// volume of voice 0 on core 1. The level 16000 is volume 1000 shifted left by 4, and the last
// value, 1, is the key-on bit of voice 0.
TEST_F(Voices, PlayingWritesVolumesPitchAddressEnvelopeThenKeyOn) {
  TakeLog();
  int h = Play(kOneShot);
  const VKPSS_DATA *d = PS2A_GetData(0, 0);
  ASSERT_NE(d, nullptr);
  std::vector<std::pair<char, uint16_t>> regs;
  std::vector<uint32_t> values;
  for (const SpuLogEntry &e : TakeLog()) {
    regs.push_back({e.kind, e.id});
    values.push_back(e.value);
  }
  const std::vector<std::pair<char, uint16_t>> want = {
      {'p', 0x0000}, {'p', 0x0100}, {'p', 0x0001}, {'p', 0x0101},  // volumes, core 0 then core 1
      {'p', 0x0200}, {'a', 0x2040}, {'p', 0x0300}, {'p', 0x0400},  // pitch, start, ADSR
      {'s', 0x1500},                                               // key-on core 0
  };
  ASSERT_EQ(regs, want);
  EXPECT_EQ(values, (std::vector<uint32_t>{16000, 16000, 16000, 16000, 4096, (uint32_t)d->ptr, 0x000F, 0x1FC0, 1}));
  EXPECT_EQ(VkPs_Voice[0].isplaying, 1);
  EXPECT_EQ(PS2A_bIsPlayingSfx(h), 1);
}

// Handle 0 names no sound, also while voice 0 has never played. Giving a
// voice its handle clears its playing flag; the free-voice search clears
// it on the finished voice it hands out; a played effect keeps its variant
// in the first data word and 0 in the second.
TEST_F(Voices, RecordFlagsFollowTheirHandles) {
  // An unused voice record holds handle 0, so comparing the handle with the record would accept 0;
  // it has to be refused separately.
  ASSERT_EQ(VkPs_Voice[0].handle, 0);
  EXPECT_EQ(PS2A_bIsHandleValid(0), 0);
  const int h = Play(kOneShot);
  ASSERT_EQ(PS2A_GetHandleVoice(h), 0);
  EXPECT_EQ(VkPs_Voice[0].isplaying, 1);
  PS2A_InitSfxTable(h);
  EXPECT_EQ(VkPs_Voice[0].isplaying, 0);
  // PS2A_InitSfxTable has just cleared the flag, so it is set again by hand to show that the
  // free-voice search clears it too.
  VkPs_Voice[0].isplaying = 1;
  RunFor(0.2);  // the sample has ended
  EXPECT_EQ(PS2A_GetFreeVoice(), 0);
  EXPECT_EQ(VkPs_Voice[0].isplaying, 0);
  // A stale value that playing a non-stereo effect must overwrite with 0.
  VkPs_Voice[0].data[1] = 7;
  const int v = Play(kVariants);
  ASSERT_EQ(PS2A_GetHandleVoice(v), 0);
  EXPECT_EQ(VkPs_Voice[0].data[1], 0);
}

TEST_F(Voices, StereoAndPositionalEffectsUseBothCores) {
  TakeLog();
  int st = Play(kStereo);
  int v = PS2A_GetHandleVoice(st);
  // The left sample (data entry 2) starts on core 0, the right one (entry
  // 3) on core 1, and only this voice's registers are written.
  std::vector<std::pair<uint16_t, uint32_t>> starts;
  // Reads the log without emptying it, so the key-ons can still be counted from the same entries
  // below.
  for (const SpuLogEntry &e : plat::spu().log()) {
    if (e.kind == 'a') starts.push_back({e.id, e.value});
    if (e.kind == 'p') {
      // Dropping bit 0, the core, leaves the voice number.
      EXPECT_EQ((e.id & 0xFF) >> 1, v) << std::hex << e.id;
    }
  }
  EXPECT_EQ(starts, (std::vector<std::pair<uint16_t, uint32_t>>{{(uint16_t)(0x2040 | (v << 1)), (uint32_t)PS2A_GetData(0, 2)->ptr},
                                                                  {(uint16_t)(0x2040 | (v << 1) | 1), (uint32_t)PS2A_GetData(0, 3)->ptr}}));
  EXPECT_EQ(VkPs_Voice[v].data[0], 2);
  EXPECT_EQ(VkPs_Voice[v].data[1], 3);
  // 22050 * 4096 / 48000 is 1881.6, cut to 1881.
  EXPECT_EQ(Reg(plat::SPU_PITCH, 0, v), 1881);  // left: 22,050 Hz
  EXPECT_EQ(Reg(plat::SPU_PITCH, 1, v), 4096);  // right: 48 kHz
  // The left sample sounds only on the left of core 0 and the right one only on the right of core
  // 1; the crossed levels are 0 so the two do not mix.
  EXPECT_EQ(Reg(plat::SPU_VOLL, 0, v), 16000);
  EXPECT_EQ(Reg(plat::SPU_VOLR, 0, v), 0);
  EXPECT_EQ(Reg(plat::SPU_VOLL, 1, v), 0);
  EXPECT_EQ(Reg(plat::SPU_VOLR, 1, v), 16000);
  int keyons = 0;
  for (const SpuLogEntry &e : TakeLog())
    if (e.kind == 's') keyons++;
  EXPECT_EQ(keyons, 2);
  // Voice 1 taken: the positional effect gets an even voice, whose next
  // voice a channel too many would write.
  Play(kLoop);
  TakeLog();
  int pos = Play(kPositional);
  int pv = PS2A_GetHandleVoice(pos);
  ASSERT_EQ(pv, 2);
  for (const SpuLogEntry &e : plat::spu().log()) {
    if (e.kind == 'p') {
      EXPECT_EQ((e.id & 0xFF) >> 1, pv) << std::hex << e.id;
    }
  }
  EXPECT_NE(pv, v);
  // The attack phase shows that the voice was also keyed on at core 1, which the volume registers
  // alone would not prove.
  EXPECT_EQ(plat::spu().phase(1, pv), plat::EnvPhase::Attack);
  EXPECT_EQ(Reg(plat::SPU_PITCH, 1, pv), 4096);  // the same sample on core 1
}

// Pan lowers the side it moves away from: volume 800 at pan 50 gives 400 on the left and 800 on
// the right, and shifting left by 4 makes 6400 and 12800. Pan -50 swaps the two. A positional
// effect has the mean of both, 600, on core 1, with the right side negated. The object's record
// keeps the current volume and pan.
TEST_F(Voices, VolumeAndPanGiveTheDocumentedLevels) {
  // A music volume of its own: every level below follows the effect volume.
  VkPs_Sys.musicvolume = 250;
  int h = Play(kOneShot), p = Play(kPositional), s = Play(kStereo);
  int v = PS2A_GetHandleVoice(h), pv = PS2A_GetHandleVoice(p), sv = PS2A_GetHandleVoice(s);
  PS2A_SetVolumePanSfx(h, 800, 50, 0);
  EXPECT_EQ(Reg(plat::SPU_VOLL, 0, v), 6400);
  EXPECT_EQ(Reg(plat::SPU_VOLR, 0, v), 12800);
  EXPECT_EQ(Reg(plat::SPU_VOLL, 1, v), 6400);
  EXPECT_EQ(PS2A_GetAobj(0, kOneShot)->curr_volume, 800);
  EXPECT_EQ(PS2A_GetAobj(0, kOneShot)->curr_pan, 50);
  PS2A_SetVolumePanSfx(h, 800, -50, 0);
  EXPECT_EQ(Reg(plat::SPU_VOLL, 0, v), 12800);
  EXPECT_EQ(Reg(plat::SPU_VOLR, 0, v), 6400);
  // Positional: (L, R) on core 0 and the centre (600, -600) on core 1.
  PS2A_SetVolumePanSfx(p, 800, 50, 0);
  EXPECT_EQ(Reg(plat::SPU_VOLL, 0, pv), 6400);
  EXPECT_EQ(Reg(plat::SPU_VOLR, 0, pv), 12800);
  EXPECT_EQ(Reg(plat::SPU_VOLL, 1, pv), 9600);
  EXPECT_EQ((int16_t)Reg(plat::SPU_VOLR, 1, pv), -9600);
  PS2A_SetVolumePanSfx(s, 500, 0, 0);
  EXPECT_EQ(Reg(plat::SPU_VOLL, 0, sv), 8000);
  EXPECT_EQ(Reg(plat::SPU_VOLR, 0, sv), 0);
  EXPECT_EQ(Reg(plat::SPU_VOLR, 1, sv), 8000);
  // The same values again write nothing unless forced.
  TakeLog();
  PS2A_SetVolumePanSfx(h, 800, -50, 0);
  EXPECT_TRUE(TakeLog().empty());
  PS2A_SetVolumePanSfx(h, 800, -50, 1);
  // A forced call writes four registers: left and right on each of the two cores.
  EXPECT_EQ(TakeLog().size(), 4u);
  // The effect volume scales every level.
  VkPs_Sys.sfxvolume = 500;
  // The stored volume 800 and pan -50 are applied again at effect volume 500 of 1000, so 12800
  // becomes 6400 and 6400 becomes 3200. Using the music volume, 250, would give other values.
  PS2A_UpdateVolumeSfx();
  EXPECT_EQ(Reg(plat::SPU_VOLL, 0, v), 6400);
  EXPECT_EQ(Reg(plat::SPU_VOLR, 0, v), 3200);
}

TEST_F(Voices, FreeVoicesFollowEndFlagsAndLooping) {
  int one = Play(kOneShot), loop = Play(kLoop);
  EXPECT_EQ(PS2A_GetHandleVoice(one), 0);
  EXPECT_EQ(PS2A_GetHandleVoice(loop), 1);
  EXPECT_EQ(PS2A_GetFreeVoice(), 2);
  RunFor(0.2);  // both samples have passed their end once
  // Both end flags are set here, since a looping sample also passes its end. The flag alone
  // therefore cannot free a voice; the search must look at the object's loop setting too.
  EXPECT_EQ(soundfix::endx(0) & 3u, 3u);
  EXPECT_EQ(PS2A_bIsPlayingSfx(one), 0);
  EXPECT_EQ(PS2A_bIsPlayingSfx(loop), 1);  // looping: playing until stopped
  // The one-shot's voice is free again, the looping one keeps its own.
  EXPECT_EQ(PS2A_GetFreeVoice(), 0);
  // Voice 0 is given out again even though its record still names the finished sound.
  VkPs_Voice[0].handle = one;
  int next = Play(kOneShot);
  EXPECT_EQ(PS2A_GetHandleVoice(next), 0);
  EXPECT_EQ(PS2A_GetFreeVoice(), 2);
  PS2A_StopSfx(loop);
  EXPECT_EQ(PS2A_bIsPlayingSfx(loop), 0);
  // Gives the stopped voice a moment to fall silent before the search is asked again.
  RunFor(0.01);
  EXPECT_EQ(PS2A_GetFreeVoice(), 1);
}

// Voices are handed out in rising order, so sound i gets voice i. Once they are all taken the
// search still returns a voice: it keys off 19 on both cores, 0x80000 being bit 19, and clears its
// playing flag so that the caller can reuse it.
TEST_F(Voices, WithEveryVoiceBusyVoice19GivesWay) {
  std::vector<int> handles;
  for (int i = 0; i < VKPSS_VOICES; i++) handles.push_back(Play(kLoop));
  for (int i = 0; i < VKPSS_VOICES; i++) EXPECT_EQ(PS2A_GetHandleVoice(handles[(size_t)i]), i);
  TakeLog();
  EXPECT_EQ(PS2A_GetFreeVoice(), 19);
  std::vector<SpuLogEntry> log = TakeLog();
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0].id, 0x1600);
  EXPECT_EQ(log[0].value, 0x80000u);
  EXPECT_EQ(log[1].id, 0x1601);
  EXPECT_EQ(VkPs_Voice[19].isplaying, 0);
  PS2A_StopAllSfx();
  for (const VKPSS_VOICE &rec : VkPs_Voice) EXPECT_EQ(rec.isplaying, 0);
  RunFor(0.01);
  // All 24 end flags of core 0 must be set shortly after the stop.
  EXPECT_EQ(soundfix::endx(0), 0xFFFFFFu);
}

// The test repeats the generator's arithmetic beside the code. From seed 1 the first state is
// 2745024; its bits from 16 up give 41, and 41 % 3 chooses variant 2. The first data word holds
// this place in the object's list, not the sample's entry number in the bank. One play takes
// exactly one draw, which the comparison with x checks after each step.
TEST_F(Voices, VariantsComeFromTheGeneratorOutsideDemoLevels) {
  __vkrnd = 1;
  uint32_t x = 1;
  for (int i = 0; i < 6; i++) {
    x = x * 214013u + 2531011u;
    int want = (int)(((x >> 16) & 0x7FFF) % 3);
    int h = Play(kVariants);
    EXPECT_EQ(VkPs_Voice[PS2A_GetHandleVoice(h)].data[0], want) << i;
    EXPECT_EQ(__vkrnd, x);
  }
  // Stereo effects draw nothing.
  Play(kStereo);
  EXPECT_EQ(__vkrnd, x);
}

// In a demo level the variant is the handle counter modulo 3 and the generator is left alone. With
// the counter at 2, 3, 4, 5 and 6 after the handles are made, the variants are 2, 0, 1, 2 and 0.
// Setting the counter back to 1 repeats the same row.
TEST_F(Voices, DemoLevelsChooseVariantsByTheHandleCounter) {
  PS2A_IsDemoGame = [] { return 1; };
  __vkrnd = 77;
  std::vector<int> first, second;
  for (int i = 0; i < 5; i++) first.push_back(VkPs_Voice[PS2A_GetHandleVoice(Play(kVariants))].data[0]);
  VKPSS_handlecnt = 1;
  PS2A_StopAllSfx();
  for (int i = 0; i < 5; i++) second.push_back(VkPs_Voice[PS2A_GetHandleVoice(Play(kVariants))].data[0]);
  EXPECT_EQ(first, (std::vector<int>{2, 0, 1, 2, 0}));  // counter after the handle: 2, 3, 4 ...
  EXPECT_EQ(first, second);
  EXPECT_EQ(__vkrnd, 77u);
  // The hook is global; left in place, it would make later tests choose variants by the counter.
  PS2A_IsDemoGame = nullptr;
}

TEST_F(Voices, ObjectsWithoutAPlayableSampleKeyNothing) {
  __vkrnd = 1;
  for (int object : {kNoVariant, kBadIndex}) {
    TakeLog();
    int h = Play(object);
    // The handle stays valid because the object exists in the bank; it just has no sample that
    // could be started.
    EXPECT_TRUE(PS2A_bIsHandleValid(h));
    for (const SpuLogEntry &e : TakeLog()) EXPECT_NE(e.kind, 's') << object;
    EXPECT_EQ(PS2A_bIsPlayingSfx(h), 0);
  }
  EXPECT_NE(__vkrnd, 1u);  // the draws happened all the same
}

TEST_F(Voices, OutputFollowsPan) {
  for (int c = 0; c < 2; c++) {
    // Raises the master volumes of both cores, so that the voice can reach the output that the
    // sink records.
    sceSdRemote(1, SD_REMOTE_SET_PARAM, plat::SPU_MVOLL | c, 16000);
    sceSdRemote(1, SD_REMOTE_SET_PARAM, plat::SPU_MVOLR | c, 16000);
  }
  int h = Play(kLoop);
  // Pan 100 puts the whole level on the right, so the left channel must be exactly silent.
  PS2A_SetVolumePanSfx(h, 1000, 100, 0);
  sink->samples.clear();
  RunFor(0.05);
  int64_t left = 0, right = 0;
  // Samples alternate left and right; the bound skips a last value without its partner. Absolute
  // values are summed, as positive and negative swings would otherwise cancel out.
  for (size_t i = 0; i + 1 < sink->samples.size(); i += 2) {
    left += std::abs(sink->samples[i]);
    right += std::abs(sink->samples[i + 1]);
  }
  EXPECT_EQ(left, 0);
  EXPECT_GT(right, 0);
}

// 48000 maps to 4096 and other rates scale with it, cut to a whole number: 11025 * 4096 / 48000 is
// 940.8 and gives 940.
TEST(SoundSamples, PitchFromTheHeaderRate) {
  struct Case {
    uint32_t rate;
    int pitch;
  };
  for (Case c : {Case{48000, 4096}, Case{24000, 2048}, Case{22050, 1881}, Case{11025, 940}}) {
    std::vector<uint8_t> vag = tools::vag_file({}, c.rate, "x");
    EXPECT_EQ(PS2A_GetPitch((const char *)vag.data()), c.pitch) << c.rate;
    // Without the tag the rate is taken as stored (little-endian here).
    vag[0] = 'X';
    // Writes the rate low byte first into header bytes 16 to 19; 22050, or 0x5622, becomes 0x22,
    // 0x56, 0, 0.
    vag[16] = (uint8_t)c.rate;
    vag[17] = (uint8_t)(c.rate >> 8);
    vag[18] = (uint8_t)(c.rate >> 16);
    vag[19] = (uint8_t)(c.rate >> 24);
    EXPECT_EQ(PS2A_GetPitch((const char *)vag.data()), c.pitch) << c.rate;
  }
}

TEST(SoundSamples, TransferPlacesDataOnSixteenByteSteps) {
  StartSound();
  // Not a multiple of 16 on purpose: the transfer must move up to 240656 before it places the
  // data.
  VkPs_Sys.freemem = 240650;
  std::vector<uint8_t> vag = Sample(100);
  std::vector<char> buf(vag.size() + 128);
  // Moves the start up to the next 64-byte boundary; the spare bytes in buf leave room for that
  // shift.
  char *at = buf.data() + ((64 - ((uintptr_t)buf.data() & 63)) & 63);
  std::memcpy(at, vag.data(), vag.size());
  int addr = PS2A_Transfer(at, (int)vag.size());
  EXPECT_EQ(addr, 240656);
  // The 48-byte header is not uploaded, so the free address advances by the data alone.
  size_t n = vag.size() - 48;
  EXPECT_EQ(VkPs_Sys.freemem, 240656 + (int)n);
  EXPECT_EQ(std::memcmp(plat::spu().mem() + addr, vag.data() + 48, n), 0);
  // Nothing left allocated on the I/O processor.
  void *all = sceSifAllocIopHeap(plat::kIopMemSize - plat::kIopHeapBase);
  // The whole heap can be had in one block only if the transfer gave back what it had allocated
  // there.
  EXPECT_NE(all, nullptr);
  sceSifFreeIopHeap(all);
}

// A refusal returns -1 and leaves the free address where it was, so a later sample can still use
// that room. Size 48 is a header with no data behind it, and 10 is not even a whole header.
TEST(SoundSamples, TransfersThatCannotBePlacedAreRefused) {
  StartSound();
  std::vector<uint8_t> vag = Sample(2800);
  std::vector<char> buf(vag.size() + 64);
  std::memcpy(buf.data(), vag.data(), vag.size());
  // Past the end of sound memory.
  VkPs_Sys.freemem = (int)plat::kSpuMemSize - 100;
  EXPECT_EQ(PS2A_Transfer(buf.data(), (int)vag.size()), -1);
  EXPECT_EQ(VkPs_Sys.freemem, (int)plat::kSpuMemSize - 100);
  // A file without data.
  VkPs_Sys.freemem = VKPSS_START_MEM;
  EXPECT_EQ(PS2A_Transfer(buf.data(), 48), -1);
  EXPECT_EQ(PS2A_Transfer(buf.data(), 10), -1);
  EXPECT_EQ(VkPs_Sys.freemem, VKPSS_START_MEM);
}

// A sample that fills sound memory to its last byte is placed; one 16
// bytes longer is not.
TEST(SoundSamples, ASampleMayEndAtTheLastByteOfSoundMemory) {
  StartSound();
  std::vector<uint8_t> vag = Sample(2800);
  const int n = (int)vag.size() - 48;
  // The size has to be a multiple of 16, or rounding would blur the exact limit tested here.
  ASSERT_EQ(n % 16, 0);
  std::vector<char> buf(vag.size() + 64);
  char *at = buf.data() + ((64 - ((uintptr_t)buf.data() & 63)) & 63);
  std::memcpy(at, vag.data(), vag.size());
  // Leaves n + 16 bytes free, while the call below offers n + 32 bytes of data, one 16-byte step
  // too many.
  VkPs_Sys.freemem = (int)plat::kSpuMemSize - n - 16;
  std::vector<char> longer(vag.size() + 16 + 64);
  char *at2 = longer.data() + ((64 - ((uintptr_t)longer.data() & 63)) & 63);
  std::memcpy(at2, vag.data(), vag.size());
  EXPECT_EQ(PS2A_Transfer(at2, (int)vag.size() + 32), -1);
  EXPECT_EQ(VkPs_Sys.freemem, (int)plat::kSpuMemSize - n - 16);
  // Now exactly n bytes are free; the sample fits and the free address ends at the size of sound
  // memory, one past the last byte.
  VkPs_Sys.freemem = (int)plat::kSpuMemSize - n;
  EXPECT_EQ(PS2A_Transfer(at, (int)vag.size()), (int)plat::kSpuMemSize - n);
  EXPECT_EQ(VkPs_Sys.freemem, (int)plat::kSpuMemSize);
  EXPECT_EQ(std::memcmp(plat::spu().mem() + plat::kSpuMemSize - n, vag.data() + 48, (size_t)n), 0);
}

TEST(SoundBanks, ObjectRecordsAreReadByteByByteWithSignedFields) {
  StartSound();
  // Negative values in the fields show that their sign survives loading; read as unsigned, -3
  // would come out as 253.
  tools::SabObject o = Object((int8_t)0x81, {-1, 5, 127}, -3, -2);
  o.variance = -7;
  o.fxsend = 4;
  o.falloff = -100;
  o.e_freq = -123456;
  o.e_depth = -9;
  o.m_tidx = 6;
  ASSERT_EQ(LoadBank(3, EffectBank({o}, {Sample(28)})), 1);
  const VKPSS_BANK &b = VkPs_Bank[3];
  EXPECT_EQ(b.loaded, 1);
  EXPECT_EQ(b.aobj_entries, 1);
  EXPECT_EQ(b.data_entries, 1);
  const VKPSS_AOBJ &a = b.aobj[0];
  EXPECT_EQ(a.volume, -2);
  EXPECT_EQ(a.variance, -7);
  EXPECT_EQ(a.loop, -3);
  EXPECT_EQ(a.fxsend, 4);
  EXPECT_EQ(a.falloff, -100);
  EXPECT_EQ(a.e_freq, -123456);
  EXPECT_EQ(a.e_depth, -9);
  EXPECT_EQ(a.m_tidx, 6);
  EXPECT_EQ((uint8_t)a.mode, 0x81);
  EXPECT_EQ(a.datalen, 3);
  EXPECT_EQ(a.data[0], -1);
  EXPECT_EQ(a.data[2], 127);
  // The place after the three stored indices must be 0, not left over from the file's next bytes.
  EXPECT_EQ(a.data[3], 0);
  // The current volume starts at ten times the stored one, so -2 gives -20.
  EXPECT_EQ(a.curr_volume, -20);
  EXPECT_EQ(a.curr_pan, 0);
  // The length counts the whole sample file with its header, while freq holds the pitch value and
  // not the rate in hertz.
  EXPECT_EQ(b.data[0].length, (int)Sample(28).size());
  EXPECT_EQ(b.data[0].freq, 4096);
  EXPECT_EQ(b.data[0].ptr, VKPSS_START_MEM);
  // -1 means that no music bank is loaded; an effect bank must not change it.
  EXPECT_EQ(VkPs_Sys.bank_music, -1);
}

TEST(SoundBanks, AMusicBankKeepsItsStreamNames) {
  StartSound();
  tools::SabBank m = tools::music_bank({"theme.str", std::string(50, 'n')});
  ASSERT_EQ(LoadBank(2, tools::sab_file(m)), 1);
  // Loading a music bank records its number here, and stream handles are valid for that bank
  // alone.
  EXPECT_EQ(VkPs_Sys.bank_music, 2);
  const VKPSS_BANK &b = VkPs_Bank[2];
  EXPECT_EQ(b.data_entries, 2);
  EXPECT_EQ(b.aobj_entries, 2);
  EXPECT_STREQ(b.data[0].name, "theme.str");
  EXPECT_EQ(std::string(b.data[1].name), std::string(50, 'n'));
  EXPECT_EQ(b.aobj[1].mode, VKPSS_MODE_MUSIC);
  EXPECT_EQ(VkPs_Sys.freemem, VKPSS_START_MEM);  // nothing uploaded
}

// A bank that cannot be read whole must leave nothing behind: no records, no loaded flag and no
// music bank number. The counts and lengths come from the file, so they have to be checked against
// its size before anything is allocated or copied. In this file the object count is at bytes 1 to
// 4, the sample count at 38 to 41 and the first sample length at 42 to 45, which puts the cuts at
// 40 and 44 inside those fields.
TEST(SoundBanks, CutOrImpossibleFilesLeaveTheBankUnloaded) {
  StartSound();
  std::vector<uint8_t> good = EffectBank({Object(VKPSS_MODE_NORMAL, {0})}, {Sample(56)});
  std::vector<uint8_t> music = tools::sab_file(tools::music_bank({"a", "b"}));
  struct Case {
    const char *name;
    std::vector<uint8_t> bytes;
  };
  std::vector<Case> cases = {{"empty", {}}, {"music bank cut in its names", {music.begin(), music.begin() + 60}}};
  for (size_t cut : {1u, 4u, 20u, 40u, 44u, 50u})
    cases.push_back({"effect bank cut", {good.begin(), good.begin() + (long)cut}});
  std::vector<uint8_t> huge = good;
  huge[1] = 0xFF, huge[2] = 0xFF, huge[3] = 0xFF, huge[4] = 0x7F;  // object count 2^31 - 1
  cases.push_back({"object count past the file", huge});
  std::vector<uint8_t> negative = good;
  negative[38] = 0xFF, negative[39] = 0xFF, negative[40] = 0xFF, negative[41] = 0xFF;  // sample count -1
  cases.push_back({"negative sample count", negative});
  std::vector<uint8_t> longsample = good;
  longsample[42] = 0xFF, longsample[43] = 0xFF, longsample[44] = 0xFF, longsample[45] = 0x7F;
  cases.push_back({"sample length past the file", longsample});
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(LoadBank(1, c.bytes), 0);
    EXPECT_EQ(VkPs_Bank[1].loaded, 0);
    EXPECT_TRUE(VkPs_Bank[1].aobj.empty());
    EXPECT_TRUE(VkPs_Bank[1].data.empty());
    EXPECT_EQ(PS2A_GetAobj(1, 0), nullptr);
    EXPECT_EQ(VkPs_Sys.bank_music, -1);
  }
  // The same slot takes a good file after all the failures.
  EXPECT_EQ(LoadBank(1, good), 1);
  EXPECT_EQ(VkPs_Bank[1].loaded, 1);
  PS2A_FreeBanks();
  EXPECT_EQ(VkPs_Bank[1].loaded, 0);
  EXPECT_EQ(VkPs_Sys.bank_entries, 0);
  EXPECT_EQ(PS2A_GetAobj(1, 0), nullptr);
}

// Loads a music bank with 70 entries, so that the ambient numbers up to 69 exist. Objects 3 and 12
// get volumes of their own to tell the music stream from the ambient one in the expected levels.
struct Streams : ::testing::Test {
  void SetUp() override {
    StartSound();
    tools::SabBank m = tools::music_bank(std::vector<std::string>(70, "x"));
    m.objects[3].volume = 80;
    m.objects[12].volume = 50;
    ASSERT_EQ(LoadBank(0, tools::sab_file(m)), 1);
    VKPSS_handlecnt = 1;
  }
  // Music is started on voice 20 and ambient sound on voice 21. The handle must be entered in its
  // slot first, because PS2A_PlayStream ignores a handle that the slot does not hold.
  static int Start(int object, int voice) {
    int h = PS2A_CreateHandle(0, object, voice);
    PS2A_InitStreamTable(h);
    PS2A_PlayStream(h);
    return h;
  }
  // The first word of senddata counts the commands and IOP_Cnt counts the words after it, hence 1
  // + IOP_Cnt. A command is its code, the number of its arguments and the arguments: {1, 5, 1, 20}
  // is one command, code 5, with the argument 20.
  static std::vector<uint16_t> Queued() { return std::vector<uint16_t>(senddata, senddata + 1 + IOP_Cnt); }
};

TEST_F(Streams, StartQueuesThePlayCommandAndSetsTheVoiceVolume) {
  int h = Start(3, 20);
  // Level: volume 80 -> 800 at music volume 1000 -> 800 << 4.
  EXPECT_EQ(Queued(), (std::vector<uint16_t>{1, 1, 7, 3, 20, 12800, 12800, 1, 2, 0}));
  EXPECT_EQ(VkPs_Stream[0].isplaying, 1);
  EXPECT_EQ(VkPs_Stream[0].curr_volume, 800);
  EXPECT_EQ(PS2A_GetAobj(0, 3)->curr_volume, 800);
  EXPECT_EQ(Reg(plat::SPU_VOLL, 0, 20), 12800);
  EXPECT_EQ(PS2A_bIsPlayingStream(h), 1);  // flushes the queue
  EXPECT_EQ(IOP_Cnt, 0);
  // Ambient: slot 1, effect volume.
  VkPs_Sys.sfxvolume = 500;
  int a = Start(12, 21);
  // The slot goes into the high byte of the voice word, so voice 21 in slot 1 is 21 + 256. Volume
  // 50 becomes 500, half of that at effect volume 500 is 250, and the shift by 4 gives 4000.
  EXPECT_EQ(Queued(), (std::vector<uint16_t>{1, 1, 7, 12, 21 + (1 << 8), 250 << 4, 250 << 4, 1, 2, 0}));
  EXPECT_EQ(VkPs_Stream[1].isplaying, 1);
  EXPECT_EQ(Reg(plat::SPU_VOLL, 0, 21), 4000);
  // A second ambient stream waits while slot 1 plays.
  IOP_Cnt = 0, senddata[0] = 0;
  int b = PS2A_CreateHandle(0, 13, 21);
  // Written by hand, because PS2A_InitStreamTable would clear the playing flag that makes the
  // second stream wait.
  VkPs_Stream[1].handle = b;
  PS2A_PlayStream(b);
  EXPECT_EQ(Queued(), std::vector<uint16_t>{0});
  (void)a;
}

TEST_F(Streams, ObjectsZeroAndSixtyFiveNeverReachTheDriver) {
  int h0 = Start(0, 20);
  EXPECT_EQ(Queued(), std::vector<uint16_t>{0});
  PS2A_StopStream(h0);
  int h65 = Start(65, 21);
  PS2A_StopStream(h65);
  EXPECT_EQ(Queued(), std::vector<uint16_t>{0});
  int h = Start(4, 20);
  PS2A_StopStream(h);
  EXPECT_EQ(VkPs_Stream[0].isplaying, 0);
  std::vector<uint16_t> q = Queued();
  // The play command is still at the front of the queue, so just the last three words are
  // compared: the stop for voice 20.
  EXPECT_EQ(std::vector<uint16_t>(q.end() - 3, q.end()), (std::vector<uint16_t>{5, 1, 20}));
  IOP_Cnt = 0, senddata[0] = 0;
  PS2A_StopAllStream();
  // Stopping everything queues a stop for both stream voices, although the music on voice 20 has
  // been stopped already.
  EXPECT_EQ(Queued(), (std::vector<uint16_t>{2, 5, 1, 20, 5, 1, 21}));
}

TEST_F(Streams, VolumeWritesFollowTheirScale) {
  int h = Start(3, 20);
  TakeLog();
  // The log has to be on before the next call, or its being empty would prove nothing.
  plat::spu().set_log(true);
  PS2A_SetVolumeStream(h, 800, 0);  // unchanged: nothing
  EXPECT_TRUE(TakeLog().empty());
  VkPs_Sys.musicvolume = 500;
  // 600 at music volume 500 gives 300, and 300 << 4 is 4800.
  PS2A_SetVolumeStream(h, 600, 0);
  EXPECT_EQ(Reg(plat::SPU_VOLL, 0, 20), 4800);
  EXPECT_EQ(Reg(plat::SPU_VOLR, 0, 20), 4800);
  VkPs_Stream[0].curr_volume = 200;
  VkPs_Stream[1].curr_volume = 1000;
  // Slot 0 follows the music volume and slot 1 the effect volume: 200 is halved to 100 and gives
  // 1600, while 1000 stays whole and gives 16000.
  PS2A_UpdateVolumeStream();
  EXPECT_EQ(Reg(plat::SPU_VOLL, 0, 20), 1600);
  EXPECT_EQ(Reg(plat::SPU_VOLR, 0, 20), 1600);
  EXPECT_EQ(Reg(plat::SPU_VOLL, 0, 21), 16000);
}

// A slot's play status: cleared when a handle takes the slot (with its
// fade limit and status), when the stream starts and when all stop; each
// query sets it from the driver's key state while the slot plays on.
TEST_F(Streams, PlayStatusFollowsTheDriver) {
  const int h = PS2A_CreateHandle(0, 3, 20);
  // Filled with non-zero values first, so the zeros checked below must come from
  // PS2A_InitStreamTable.
  VkPs_Stream[0].isplaying = VkPs_Stream[0].play_status = 1;
  VkPs_Stream[0].fade_limit = 5;
  VkPs_Stream[0].fade_status = 1;
  PS2A_InitStreamTable(h);
  EXPECT_EQ(VkPs_Stream[0].handle, h);
  EXPECT_EQ(VkPs_Stream[0].isplaying, 0);
  EXPECT_EQ(VkPs_Stream[0].play_status, 0);
  EXPECT_EQ(VkPs_Stream[0].fade_limit, 0);
  EXPECT_EQ(VkPs_Stream[0].fade_status, 0);
  VkPs_Stream[0].play_status = 1;
  PS2A_PlayStream(h);
  EXPECT_EQ(VkPs_Stream[0].isplaying, 1);
  EXPECT_EQ(VkPs_Stream[0].play_status, 0);
  // Stands in for the driver's report by setting the key state of voice 20 directly.
  SOUND_SPUKeyStatus[20] = SOUND_KEY_ON;
  EXPECT_EQ(PS2A_bIsPlayingStream(h), 1);
  EXPECT_EQ(VkPs_Stream[0].play_status, 1);
  SOUND_SPUKeyStatus[20] = SOUND_KEY_OFF;
  EXPECT_EQ(PS2A_bIsPlayingStream(h), 1);  // still playing until stopped
  EXPECT_EQ(VkPs_Stream[0].play_status, 0);
  VkPs_Stream[0].play_status = VkPs_Stream[1].play_status = 1;
  PS2A_StopAllStream();
  EXPECT_EQ(VkPs_Stream[0].play_status, 0);
  EXPECT_EQ(VkPs_Stream[1].play_status, 0);
  EXPECT_EQ(PS2A_bIsPlayingStream(h), 0);
}

// Stopping a stream clears the slot of its kind (1 for an ambient object,
// 0 for music) and stops the handle's voice in the driver; the other slot
// plays on. A handle whose slot another stream has taken over neither
// starts nor stops anything.
TEST_F(Streams, StoppingAStreamClearsOnlyItsOwnSlot) {
  const int music = Start(3, 20), ambient = Start(12, 21);
  // Set by hand so that clearing the status of one slot, and leaving the other, becomes visible.
  VkPs_Stream[0].play_status = VkPs_Stream[1].play_status = 1;
  struct Case {
    const char *what;
    int handle;
    std::vector<uint16_t> queued;
    // Expected state of both slots after the stop. The cases run in order, so slot 1 is already
    // clear when the music is stopped.
    int playing0, status0, playing1, status1;
  } cases[] = {
      {"the ambient stream", ambient, {1, 5, 1, 21}, 1, 1, 0, 0},
      {"the music", music, {1, 5, 1, 20}, 0, 0, 0, 0},
  };
  for (const Case &c : cases) {
    IOP_Cnt = 0, senddata[0] = 0;
    PS2A_StopStream(c.handle);
    EXPECT_EQ(Queued(), c.queued) << c.what;
    EXPECT_EQ(VkPs_Stream[0].isplaying, c.playing0) << c.what;
    EXPECT_EQ(VkPs_Stream[0].play_status, c.status0) << c.what;
    EXPECT_EQ(VkPs_Stream[1].isplaying, c.playing1) << c.what;
    EXPECT_EQ(VkPs_Stream[1].play_status, c.status1) << c.what;
  }
  const int again = Start(3, 20);
  EXPECT_EQ(VkPs_Stream[0].isplaying, 1);
  const int other = PS2A_CreateHandle(0, 4, 20);
  PS2A_InitStreamTable(other);
  // Entering the other handle cleared the flag; setting it again lets a stop that wrongly reaches
  // this slot show itself.
  VkPs_Stream[0].isplaying = 1;
  IOP_Cnt = 0, senddata[0] = 0;
  PS2A_StopStream(again);
  PS2A_PlayStream(again);
  EXPECT_EQ(Queued(), std::vector<uint16_t>{0});
  EXPECT_EQ(VkPs_Stream[0].isplaying, 1);
}

TEST(SoundSamples, DiagnosticLoaderPutsAFileAtItsFixedAddress) {
  std::string disc = testutil::scratch_dir("EELoadVAG");
  std::vector<uint8_t> vag = Sample(280);
  testutil::write_file(disc + "/ROVEROZU/TEST.VAG", vag);
  plat_options().disc = disc;
  StartSound();
  testutil::debug_capture();
  // The loader returns the address where it put the data, and 0 when the file cannot be opened.
  EXPECT_EQ(EELoadVAG("cdrom:\\ROVEROZU\\TEST.VAG;1"), 20496);
  std::string out = testutil::debug_text();
  EXPECT_NE(out.find("Loading cdrom:\\ROVEROZU\\TEST.VAG;1 into SPU2\n"), std::string::npos);
  EXPECT_NE(out.find("Read 0x30 bytes header"), std::string::npos);
  EXPECT_NE(out.find("*****************************\n"), std::string::npos);
  EXPECT_EQ(std::memcmp(plat::spu().mem() + 20496, vag.data() + 48, vag.size() - 48), 0);
  testutil::debug_capture();
  EXPECT_EQ(EELoadVAG("cdrom:\\ROVEROZU\\NONE.VAG;1"), 0);
  EXPECT_NE(testutil::debug_text().find("Failed to open file\n"), std::string::npos);
}

}  // namespace

}  // namespace ps2audio_test
}  // namespace
