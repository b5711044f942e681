/*
 * Checks both directions of the sound driver client: how its calls are packed into the 16-bit
 * queue senddata, and how the driver's reply in sbuff2 is unpacked into the SOUND_ globals. The
 * queue tests need no driver; they call an encoder and compare the words in use, as counted by
 * IOP_Cnt. The reply tests lay out sbuff2 by hand and run SOUND_CopyIOPBuffer on it. The Bound
 * tests load the driver module and bind first, then follow a queue through FlushIOPCommand, the
 * remote call and its completion. Queue, reply and key states are globals, so the fixtures reset
 * them before a test.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "PS2/ps2sdrv.h"
#include "platform/ee/clock.h"
#include "platform/ee/launcher.h"
#include "platform/ee/trace.h"
#include "platform/iop/sif.h"
#include "platform/sound/snddrv.h"
#include "soundrig.h"
#include "support/debugout.h"

namespace {
namespace ps2sdrv_test {

namespace {

// The words in use: word 0 and the IOP_Cnt words after it.
std::vector<uint16_t> Queued() { return std::vector<uint16_t>(senddata, senddata + 1 + IOP_Cnt); }

// Resetting the two counters is enough to empty the queue: old words stay in senddata, but
// Queued() reads no further than IOP_Cnt.
void ClearQueue() {
  IOP_Cnt = 0;
  senddata[0] = 0;
}

// Each case starts with the driver client as the program starts it.
struct SoundQueue : ::testing::Test {
  void SetUp() override { soundrig::FreshConsoleSound(); }
};
using SoundReply = SoundQueue;

// The module has to be loaded before SOUND_InitIOP, because a bind without it ends the program, as
// the SoundBind test shows. The fatal assertion keeps a test body from running on an unbound
// client.
struct Bound : ::testing::Test {
  void SetUp() override {
    plat::platform_init();
    soundrig::FreshConsoleSound();
    plat::clock_init(plat::ClockMode::Virtual);
    sceSifLoadModule("cdrom:\\ROVEROZU\\IOP\\SDRDRV.IRX;1", 0, nullptr);
    ASSERT_EQ(SOUND_InitIOP(), 1);
  }
};

TEST_F(SoundQueue, StartUpCommandsGiveTheDocumentedWords) {
  SOUND_InitSPU();
  SOUND_InitStreamData(0);
  SOUND_SetMaxStreamLimit(4);
  EXPECT_EQ(Queued(), (std::vector<uint16_t>{3, 7, 0, 12, 1, 0, 16, 1, 4}));
  ClearQueue();
  // Values that may need more than 16 bits go out as high word, then low word: 75536 is 1 * 65536
  // + 10000, so 1 and 10000, while the size 55040 gives 0 and 55040.
  SOUND_AllocateStreamBuffer(1, 75536, 55040);
  EXPECT_EQ(Queued(), (std::vector<uint16_t>{1, 13, 5, 1, 1, 10000, 0, 55040}));
}

TEST_F(SoundQueue, EveryEncoderWritesItsIdCountAndParameters) {
  const uint16_t chain[3] = {7, 8, 9};
  struct Case {
    const char *name;
    std::function<int()> call;
    std::vector<uint16_t> record;
  };
  // Records are id, parameter count, parameters. Small values can share a word: PlaySFX ends in 6
  // + (7 << 8) = 1798, and PlayStream puts its second argument above the channel, 21 + (1 << 8) =
  // 277. A negative number keeps its low 16 bits, so -1 goes out as 0xFFFF. The address 240656
  // splits into 3 and 44048.
  const Case cases[] = {
      {"PlaySFX", [] { return SOUND_PlaySFX(1, 2, 3, 4, 5, 6, 7); }, {0, 6, 1, 2, 3, 4, 5, 6 + (7 << 8)}},
      {"PlayStream", [] { return SOUND_PlayStream(12, 1, 21, 800, 700, 1, 2, 3, 4); },
       {1, 7, 12, 21 + (1 << 8), 800, 700, 1, 2, 3 + (4 << 8)}},
      {"SetChannelVolume", [] { return SOUND_SetChannelVolume(47, 100, 200); }, {2, 3, 47, 100, 200}},
      {"SetChannelPitch", [] { return SOUND_SetChannelPitch(3, 4096); }, {3, 2, 3, 4096}},
      {"StopSound", [] { return SOUND_StopSound(5); }, {4, 1, 5}},
      {"StopStream", [] { return SOUND_StopStream(20); }, {5, 1, 20}},
      {"TransferSFX", [] { return SOUND_TransferSFX(9, 10); }, {6, 2, 9, 10}},
      {"InitSPU", [] { return SOUND_InitSPU(); }, {7, 0}},
      {"GetStatus", [] { return SOUND_GetStatus(-1, 0); }, {9, 2, 0xFFFF, 0}},
      {"Pause", [] { return SOUND_Pause(); }, {10, 0}},
      {"Resume", [] { return SOUND_Resume(); }, {11, 0}},
      {"InitStreamData", [] { return SOUND_InitStreamData(0); }, {12, 1, 0}},
      {"AllocateStreamBuffer", [] { return SOUND_AllocateStreamBuffer(3, 20496 + 3 * 55040, 55040); },
       {13, 5, 3, 2, (20496 + 3 * 55040) & 0xFFFF, 0, 55040}},
      {"SetSPUWriteAddress", [] { return SOUND_SetSPUWriteAddress(240656); }, {14, 2, 3, 240656 & 0xFFFF}},
      {"CloseStreamBuffer", [] { return SOUND_CloseStreamBuffer(2); }, {15, 1, 2}},
      {"SetMaxStreamLimit", [] { return SOUND_SetMaxStreamLimit(4); }, {16, 1, 4}},
      {"CheckAndStartStereo", [] { return SOUND_CheckAndStartStereo(20, 22, 1); }, {17, 3, 20, 22, 1}},
      {"CancelCheckStereo", [] { return SOUND_CancelCheckStereo(); }, {18, 0}},
      {"EnableEffects", [] { return SOUND_EnableEffects(1, 2, 3, 4, 5, 6); }, {19, 6, 1, 2, 3, 4, 5, 6}},
      {"DisableEffects", [] { return SOUND_DisableEffects(1); }, {20, 1, 1}},
      {"SetEffectMasterVolume", [] { return SOUND_SetEffectMasterVolume(1, 2, 3); }, {21, 3, 1, 2, 3}},
      {"AllChannelEffectsOn", [] { return SOUND_AllChannelEffectsOn(1); }, {22, 1, 1}},
      {"AllChannelEffectsOff", [] { return SOUND_AllChannelEffectsOff(1); }, {23, 1, 1}},
      {"SetChannelEffectOn", [] { return SOUND_SetChannelEffectOn(4); }, {24, 1, 4}},
      {"SetChannelEffectOff", [] { return SOUND_SetChannelEffectOff(4); }, {25, 1, 4}},
      {"PatchExternalFile", [] { return SOUND_PatchExternalFile(1, 2, 3, 0x12345678); }, {26, 5, 1, 2, 3, 0x1234, 0x5678}},
      {"ChainStreams", [&chain] { return SOUND_ChainStreams(4, 3, chain); }, {27, 5, 4, 3, 7, 8, 9}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    ClearQueue();
    EXPECT_EQ(c.call(), 0);
    // Word 0 of the queue is the number of commands, 1 here because the queue was cleared before
    // the call.
    std::vector<uint16_t> want{1};
    want.insert(want.end(), c.record.begin(), c.record.end());
    EXPECT_EQ(Queued(), want);
  }
}

TEST_F(SoundQueue, ChannelChecksRefuseAndQueueNothing) {
  // Nine entries, so that even the refused count of 9 covers memory that exists.
  const uint16_t chain[9] = {};
  struct Case {
    const char *name;
    std::function<int()> call;
    int result;
  };
  // Where a call checks two arguments, the result tells which one failed: -1 for the first
  // channel, -2 for the second channel or the chain count. 48 is the first number past the
  // channels 0 to 47.
  const Case cases[] = {
      {"PlaySFX 48", [] { return SOUND_PlaySFX(0, 48, 0, 0, 0, 0, 0); }, -1},
      {"PlaySFX -1", [] { return SOUND_PlaySFX(0, -1, 0, 0, 0, 0, 0); }, -1},
      {"PlayStream 48", [] { return SOUND_PlayStream(1, 0, 48, 0, 0, 1, 2, 0, 0); }, -1},
      {"PlayStream -5", [] { return SOUND_PlayStream(1, 0, -5, 0, 0, 1, 2, 0, 0); }, -1},
      {"SetChannelVolume", [] { return SOUND_SetChannelVolume(48, 0, 0); }, -1},
      {"SetChannelPitch", [] { return SOUND_SetChannelPitch(99, 0); }, -1},
      {"StopSound", [] { return SOUND_StopSound(48); }, -1},
      {"StopStream", [] { return SOUND_StopStream(-1); }, -1},
      {"CheckAndStartStereo first", [] { return SOUND_CheckAndStartStereo(48, 0, 0); }, -1},
      {"CheckAndStartStereo second", [] { return SOUND_CheckAndStartStereo(0, 48, 0); }, -2},
      {"ChainStreams channel", [&chain] { return SOUND_ChainStreams(48, 1, chain); }, -1},
      {"ChainStreams long list", [&chain] { return SOUND_ChainStreams(1, 9, chain); }, -2},
      {"ChainStreams negative count", [&chain] { return SOUND_ChainStreams(1, -1, chain); }, -2},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    ClearQueue();
    EXPECT_EQ(c.call(), c.result);
    // A refused call must leave no trace in the queue: no command counted and no words in use, so
    // Queued() is just word 0.
    EXPECT_EQ(Queued(), std::vector<uint16_t>{0});
  }
  // The refused play commands must not have marked a channel as requested either, or the channel
  // would look taken to later searches.
  for (int ch = 0; ch < SOUND_CHANNELS; ch++) EXPECT_EQ(SOUND_SPUKeyStatus[ch], 0) << ch;
  // StopStream checks only for a negative channel.
  EXPECT_EQ(SOUND_StopStream(60), 0);
}

TEST_F(SoundQueue, PlayCommandsMarkTheirChannelRequested) {
  SOUND_PlaySFX(0, 3, 0, 0, 0, 0, 0);
  SOUND_PlayStream(5, 0, 20, 100, 100, 1, 2, 0, 0);
  // The mark is set when the command is queued, before anything is sent, so the channel already
  // counts as taken.
  EXPECT_EQ(SOUND_GetKeyStatus(3), SOUND_KEY_REQUESTED);
  EXPECT_EQ(SOUND_GetKeyStatus(20), SOUND_KEY_REQUESTED);
  EXPECT_EQ(SOUND_GetKeyStatus(4), SOUND_KEY_OFF);
  EXPECT_EQ(SOUND_GetKeyStatus(48), -1);
  EXPECT_EQ(SOUND_GetKeyStatus(-1), -1);
}

TEST_F(SoundQueue, AFullQueueDropsTheNewCommandWithAMessage) {
  testutil::debug_capture();
  // Commands without parameters take two words: 511 of them fit (1,022
  // words), the next would reach the limit.
  for (int i = 0; i < 511; i++) SOUND_InitSPU();
  EXPECT_EQ(testutil::debug_text(), "");
  // A command fits when words in use + parameters + 3 is below 1,024. After 510 commands that is
  // 1,020 + 0 + 3 = 1,023, so the 511th goes in; after 511 it is 1,025 and the next one is
  // dropped.
  EXPECT_EQ(IOP_Cnt, 1022);
  EXPECT_EQ(senddata[0], 511);
  testutil::debug_capture();
  EXPECT_EQ(SOUND_InitSPU(), 0);  // the encoder still answers 0
  EXPECT_EQ(SOUND_StopStream(20), 0);
  EXPECT_EQ(testutil::debug_text(),
            "*** Function:SetIOPCommand - IOP Buffer full ***\n*** Function:SetIOPCommand - IOP Buffer full ***\n");
  // A dropped command leaves both counters alone, so the queue still holds 511 whole records.
  EXPECT_EQ(IOP_Cnt, 1022);
  EXPECT_EQ(senddata[0], 511);
  // The boundary: with 1,018 words in use a one-parameter command (3 words)
  // still fits, since 1,018 + 1 + 3 is below 1,024.
  ClearQueue();
  for (int i = 0; i < 509; i++) SOUND_InitSPU();
  testutil::debug_capture();
  SOUND_StopStream(20);
  EXPECT_EQ(testutil::debug_text(), "");
  // 509 commands of two words are 1,018; the three words of StopStream make 1,021.
  EXPECT_EQ(IOP_Cnt, 1021);
}

// A reply as the driver lays it out: the records, then the status words.
struct Reply {
  std::vector<uint32_t> records;  // three words each
  uint32_t status[5] = {1, 0, 0, 0, 0};
  uint32_t keys[3] = {0, 0, 0};
  uint32_t request[5] = {0, 0, 0, 0, 0};
  uint32_t count = 0xFFFFFFFFu;  // word 0; default: the number of records
  // Sixteen channels share a word at two bits each, the lowest channel in the top bits: channel 0
  // is shifted by 30, channel 15 by 0, and channel 16 starts the next word at 30 again. The state
  // is or-ed in, so set a channel once per reply.
  void key(int ch, uint32_t state) { keys[ch / 16] |= state << (30 - 2 * (ch % 16)); }
  // The words after the records have no fixed place; they move with the number of records n.
  // Status starts at word 3n + 1, keys at 3n + 6 and the request at 3n + 9, ending at 3n + 13.
  // With 38 records the last word is 127, so 38 is the most that 128 words can hold. Records must
  // come in whole groups of three.
  void put() {
    std::fill(sbuff2, sbuff2 + SOUND_REPLY_WORDS, 0u);
    uint32_t n = (uint32_t)records.size() / 3;
    sbuff2[0] = count == 0xFFFFFFFFu ? n : count;
    std::copy(records.begin(), records.end(), sbuff2 + 1);
    uint32_t a = 3 * n;
    for (int i = 0; i < 5; i++) sbuff2[a + 1 + i] = status[i];
    for (int i = 0; i < 3; i++) sbuff2[a + 6 + i] = keys[i];
    for (int i = 0; i < 5; i++) sbuff2[a + 9 + i] = request[i];
  }
};

TEST_F(SoundReply, WithoutRecordsTheStatusAndKeyWordsComeFirst) {
  Reply r;
  r.status[0] = 1;
  r.status[1] = 77;  // request-load, word 2
  r.status[2] = 1;
  r.status[3] = 240656;
  r.status[4] = 5;
  r.key(0, 1);
  r.key(15, 1);
  r.key(16, 2);
  r.key(47, 1);
  for (int i = 0; i < 5; i++) r.request[i] = 100 + (uint32_t)i;
  r.put();
  EXPECT_EQ(sbuff2[2], 77u);
  // Channel 0 in state 1 gives 0x40000000 and channel 15 in state 1 gives 1, which together make
  // this word. Channel 16 in state 2 gives 0x80000000 in the next one.
  EXPECT_EQ(sbuff2[6], 0x40000001u);
  EXPECT_EQ(sbuff2[7], 0x80000000u);
  EXPECT_EQ(sbuff2[8], 0x00000001u);
  SOUND_CopyIOPBuffer();
  EXPECT_EQ(SOUND_SFX_TRANSFER_END, 1);
  EXPECT_EQ(SOUND_IOP_REQUEST_LOAD, 77);
  EXPECT_EQ(SOUND_CD_STATUS, 1);
  EXPECT_EQ(SOUND_SPU_ADDR, 240656);
  EXPECT_EQ(SOUND_STEREO_READY_FLAG, 5);
  EXPECT_EQ(SOUND_IOP_DATA_ADDRESS, 100u);
  EXPECT_EQ(SOUND_IOP_DATA_SIZE, 101u);
  EXPECT_EQ(SOUND_IOP_DATA_SEEK, 102u);
  EXPECT_EQ(SOUND_IOP_DATA_CHECK, 103u);
  EXPECT_EQ(SOUND_IOP_DATA_ID, 104u);
  for (int ch = 0; ch < SOUND_CHANNELS; ch++) {
    // Channels 0, 15, 16 and 47 sit at the edges of the key words, where a wrong shift or word
    // index would show. State 2 comes through unchanged.
    int want = ch == 0 || ch == 15 || ch == 47 ? 1 : ch == 16 ? 2 : 0;
    EXPECT_EQ(SOUND_GetKeyStatus(ch), want) << ch;
  }
}

// The first word of a record packs the disc state in bits 0 and 1, the half in bit 2, the channel
// from bit 4, the sound-processor channel from bit 10 and the envelope from bit 16. The second
// word is the address, the third the stream id.
TEST_F(SoundReply, StreamRecordsFillTheChannelTables) {
  Reply r;
  // Channel 20: disc state 1, half 1, sound-processor channel 22, envelope 0x7FFF.
  r.records = {1u | 1u << 2 | 20u << 4 | 22u << 10 | 0x7FFFu << 16, 20496, 3,
               // Channel 21: disc state 2 (the last record with disc access wins).
               2u | 21u << 4 | 21u << 10, 75536, 12};
  // With two records this lands in word 3 * 2 + 2 = 8, so reading 9 back shows that the parser
  // steps over the records to find the status words.
  r.status[1] = 9;
  r.put();
  SOUND_STREAM_STATUS[5] = 1;  // cleared by the parse
  SOUND_CopyIOPBuffer();
  EXPECT_EQ(SOUND_STREAM_STATUS[5], 0);
  EXPECT_EQ(SOUND_STREAM_STATUS[20], 1);
  EXPECT_EQ(SOUND_STREAM_SPU_CHAN[20], 22);
  EXPECT_EQ(SOUND_STREAM_PLAY_HALF[20], 1);
  EXPECT_EQ(SOUND_STREAM_ENV[20], 0x7FFF);
  EXPECT_EQ(SOUND_STREAM_SPU_ADDR[20], 20496);
  EXPECT_EQ(SOUND_STREAM_ID[20], 3);
  // The status marks that a record named the channel; it is not the disc state. Channel 21 reports
  // disc state 2 and still gets 1.
  EXPECT_EQ(SOUND_STREAM_STATUS[21], 1);
  EXPECT_EQ(SOUND_STREAM_ID[21], 12);
  EXPECT_EQ(SOUND_STREAM_CD_ACCESS, 2);
  EXPECT_EQ(SOUND_STREAM_CD_ACCESS_CHAN, 21);
  EXPECT_EQ(SOUND_IOP_REQUEST_LOAD, 9);
}

TEST_F(SoundReply, RecordCountsAndChannelsOutsideTheReplyAreBounded) {
  // A record naming channel 63 is skipped; a count past 38 reads 38 records.
  Reply r;
  // Channel 63 fits the record's bit field but lies past channel 47. Its disc state of 3 must be
  // dropped with the rest of the record, so the disc access stays 0.
  r.records = {63u << 4 | 3u, 1, 2};
  r.put();
  SOUND_CopyIOPBuffer();
  for (int ch = 0; ch < SOUND_CHANNELS; ch++) EXPECT_EQ(SOUND_STREAM_STATUS[ch], 0) << ch;
  EXPECT_EQ(SOUND_STREAM_CD_ACCESS, 0);
  // All ones makes the count 0xFFFFFFFF, which has to be cut to 38, and makes the channel in a
  // record 63, so channel 47 must stay unmarked.
  std::fill(sbuff2, sbuff2 + SOUND_REPLY_WORDS, 0xFFFFFFFFu);
  SOUND_CopyIOPBuffer();  // must stay inside the 128 words
  EXPECT_EQ(SOUND_STREAM_STATUS[47], 0);
}

// A requested channel outlives one reply that still says off: it goes to pending, and the second
// such reply turns it off.
TEST_F(SoundReply, KeyStatesMergeWithTheRequestedOnes) {
  SOUND_PlayStream(1, 0, 20, 0, 0, 1, 2, 0, 0);
  SOUND_PlayStream(1, 1, 21, 0, 0, 1, 2, 0, 0);
  Reply off;
  off.put();
  SOUND_CopyIOPBuffer();
  EXPECT_EQ(SOUND_GetKeyStatus(20), SOUND_KEY_PENDING);  // 3 -> 4
  // The reply stays in sbuff2 after a parse, so this call sees the same words again.
  SOUND_CopyIOPBuffer();
  EXPECT_EQ(SOUND_GetKeyStatus(20), SOUND_KEY_OFF);  // 4 -> 0
  Reply on;
  on.key(21, 1);
  on.put();
  // Channel 20 is requested anew while channel 21 has fallen back to off, so one parse shows both
  // moves: requested to pending, and off to on.
  SOUND_PlayStream(1, 0, 20, 0, 0, 1, 2, 0, 0);
  SOUND_CopyIOPBuffer();
  EXPECT_EQ(SOUND_GetKeyStatus(20), SOUND_KEY_PENDING);
  EXPECT_EQ(SOUND_GetKeyStatus(21), SOUND_KEY_ON);
}

// The start is checked before the end: 48 to 50 gives -2 although the end is out of range too. An
// end below the start or past 47 gives -3, and a range without an off channel gives -1. The
// channel found is marked requested before it is returned, so repeating the search finds nothing.
TEST_F(SoundReply, FindFreeChannelMarksTheFirstOffChannel) {
  EXPECT_EQ(SOUND_FindFreeSPUChannel(48, 50), -2);
  EXPECT_EQ(SOUND_FindFreeSPUChannel(5, 4), -3);
  EXPECT_EQ(SOUND_FindFreeSPUChannel(5, 48), -3);
  SOUND_SPUKeyStatus[2] = SOUND_KEY_ON;
  EXPECT_EQ(SOUND_FindFreeSPUChannel(2, 3), 3);
  EXPECT_EQ(SOUND_GetKeyStatus(3), SOUND_KEY_REQUESTED);
  EXPECT_EQ(SOUND_FindFreeSPUChannel(2, 3), -1);
}

TEST_F(Bound, FlushSendsTheQueueAndEmptiesIt) {
  EXPECT_EQ(FlushIOPCommand(0), -2);  // nothing queued
  SOUND_InitSPU();
  SOUND_SetMaxStreamLimit(3);
  // The result is the number of words sent after word 0: 2 for InitSPU and 3 for
  // SetMaxStreamLimit.
  EXPECT_EQ(FlushIOPCommand(0), 5);
  EXPECT_EQ(IOP_Cnt, 0);
  EXPECT_EQ(senddata[0], 0);
  EXPECT_EQ(plat::sound_driver().last_commands(), (std::vector<uint16_t>{7, 16}));
  EXPECT_EQ(plat::sound_driver().stream_limit(), 3);
  // The 2,048 bytes went out whole; the reply of a waiting call is parsed at
  // the start of the next flush.
  EXPECT_EQ(plat::sound_driver().last_queue()[1], 7);
  // Both values differ from what the reply carries, so a parse will show. They are replaced in the
  // next flush, which parses the old reply first even though it then has nothing to send and
  // returns -2.
  SOUND_IOP_REQUEST_LOAD = 55;
  SOUND_SFX_TRANSFER_END = 0;
  plat::pump();  // a waiting call has no completion callback
  EXPECT_EQ(SOUND_IOP_REQUEST_LOAD, 55);
  EXPECT_EQ(FlushIOPCommand(0), -2);
  EXPECT_EQ(SOUND_IOP_REQUEST_LOAD, 0);
  EXPECT_EQ(SOUND_SFX_TRANSFER_END, 1);
}

TEST_F(Bound, AFlushWhileTheLastCallRunsKeepsTheQueue) {
  // Holding the completions keeps the call open for as long as the test needs, so the second flush
  // is sure to meet a busy client.
  plat::iop_hold_completions(true);
  SOUND_GetStatus(SOUND_IOP_REQUEST_LOAD, 0);
  // The argument 1 starts the call without waiting for it. The 4 words are the id, the count and
  // the two parameters of GetStatus.
  EXPECT_EQ(FlushIOPCommand(1), 4);
  EXPECT_NE(sceSifCheckStatRpc(&gCd), 0);
  SOUND_SetMaxStreamLimit(2);
  EXPECT_EQ(FlushIOPCommand(0), -1);
  // The refused flush must leave the queue whole, because the command is not queued again; the
  // last flush sends these same 3 words.
  EXPECT_EQ(Queued(), (std::vector<uint16_t>{1, 16, 1, 2}));
  EXPECT_EQ(plat::sound_driver().stream_limit(), 4);  // nothing sent
  // The completion runs JP, which parses the reply.
  SOUND_IOP_REQUEST_LOAD = -1;
  plat::iop_release_held();
  plat::pump();
  EXPECT_EQ(sceSifCheckStatRpc(&gCd), 0);
  EXPECT_EQ(SOUND_IOP_REQUEST_LOAD, 0);
  EXPECT_EQ(FlushIOPCommand(0), 3);
  EXPECT_EQ(plat::sound_driver().stream_limit(), 2);
}

// No fixture here, because Bound would load the module. EXPECT_EXIT runs the call in a child
// process, so the exit does not end the test program, and the pattern is matched against what the
// child wrote to stderr.
TEST(SoundBind, WithoutTheDriverModuleTheBindEndsTheProgram) {
  plat::platform_init();
  EXPECT_EXIT(SOUND_InitIOP(), ::testing::ExitedWithCode(3), "0x12345");
}

}  // namespace

}  // namespace ps2sdrv_test
}  // namespace
