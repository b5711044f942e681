/*
 * Encodes sound calls as 16-bit commands, sends them in batches to the I/O processor and decodes
 * its status replies. An encoder fills IOPCommandData, SetIOPCommand appends it to senddata, and
 * FlushIOPCommand passes the batch to the remote call. The reply lands in sbuff2 and is parsed by
 * the completion callback and again at the start of the next flush. Play calls mark their channel
 * locally at once, and the parser merges that mark with what the driver reports. SOUND_InitIOP
 * must bind gCd before the first flush.
 */
#include "PS2/ps2sdrv.h"

#include <algorithm>
#include <cstdio>
#include <initializer_list>

#include "platform/ee/launcher.h"
#include "platform/ee/trace.h"

sceSifClientData gCd;
uint16_t senddata[SOUND_QUEUE_WORDS];
// Words used in senddata after word 0, which holds the command count and is not included.
int IOP_Cnt = 0;
uint16_t IOPCommandData[SOUND_QUEUE_WORDS];
// Aligned to the 64-byte cache line, so that the reply transferred from the other processor shares
// no line with other data.
alignas(64) uint32_t sbuff2[SOUND_REPLY_WORDS];
uint8_t SOUND_SPUKeyStatus[SOUND_CHANNELS];

int SOUND_STREAM_STATUS[SOUND_CHANNELS];
int SOUND_STREAM_SPU_CHAN[SOUND_CHANNELS];
int SOUND_STREAM_ID[SOUND_CHANNELS];
int SOUND_STREAM_SPU_ADDR[SOUND_CHANNELS];
int SOUND_STREAM_PLAY_HALF[SOUND_CHANNELS];
int SOUND_STREAM_ENV[SOUND_CHANNELS];
int SOUND_STREAM_CD_ACCESS = 0;
int SOUND_STREAM_CD_ACCESS_CHAN = 0;

int SOUND_SFX_TRANSFER_END = 0;
int SOUND_IOP_REQUEST_LOAD = -1;
int SOUND_CD_STATUS = 0;
int SOUND_SPU_ADDR = 0;
int SOUND_STEREO_READY_FLAG = 0;
unsigned int SOUND_IOP_DATA_ADDRESS = 0;
unsigned int SOUND_IOP_DATA_SIZE = 0;
unsigned int SOUND_IOP_DATA_SEEK = 0;
unsigned int SOUND_IOP_DATA_CHECK = 0;
unsigned int SOUND_IOP_DATA_ID = 0;

namespace {

// Writes the parameter words and queues the command.
int queue(short id, std::initializer_list<int> words) {
  int n = 0;
  for (int w : words) IOPCommandData[n++] = (uint16_t)w;
  SetIOPCommand(id, (short)n);
  return 0;
}

int hi(unsigned int v) { return (int)(v >> 16); }
int lo(unsigned int v) { return (int)(v & 0xFFFF); }

// Channels index the key-state table, so a negative one counts as out of range.
bool bad_channel(int ch) { return (unsigned int)ch >= (unsigned int)SOUND_CHANNELS; }

}  // namespace

int SOUND_InitIOP() {
  sceSifInitRpc(0);
  for (;;) {
    if (sceSifBindRpc(&gCd, SOUND_SERVER_ID, 0) < 0) {
      std::fprintf(stderr, "error: sceSifBindRpc \n");
      plat::halt(1);
    }
    // A bind can succeed before the server exists, leaving serve null; the delay spaces out the
    // retries until it is registered.
    for (int i = 10000; i > 0; i--) __asm__ volatile("");  // an empty loop the compiler keeps
    if (gCd.serve) return 1;
  }
}

void SetIOPCommand(short id, short n) {
  // The 3 covers the count word, the id and the parameter count. With 1000 words used, 20
  // parameters make 1023 and fit; 21 make 1024 and are refused.
  if (n < 0 || IOP_Cnt + n + 3 >= SOUND_QUEUE_WORDS) {
    scePrintf("*** Function:SetIOPCommand - IOP Buffer full ***\n");
    return;
  }
  uint16_t *at = senddata + 1 + IOP_Cnt;
  at[0] = (uint16_t)id;
  at[1] = (uint16_t)n;
  std::copy(IOPCommandData, IOPCommandData + n, at + 2);
  IOP_Cnt += n + 2;
  senddata[0]++;
}

int SOUND_SIFTransfer(int fno, uint16_t *data, int mode) {
  // The whole 2048-byte queue goes out however little is filled. In no-wait mode the call may
  // still be running on return, so the result can be word 0 of an earlier reply.
  sceSifCallRpc(&gCd, (unsigned int)fno, (unsigned int)mode, data, SOUND_QUEUE_WORDS * 2, sbuff2, (int)sizeof sbuff2,
                JP, nullptr);
  return (int)sbuff2[0];
}

int FlushIOPCommand(int mode) {
  // The last reply is parsed even if nothing is sent, so calling this regularly also keeps the
  // status globals and key states moving.
  SOUND_CopyIOPBuffer();
  if (sceSifCheckStatRpc(&gCd)) return -1;
  if (senddata[0] == 0) return -2;
  if (plat::trace_on()) plat::trace("snd", "flush %u commands (%d words)%s", senddata[0], IOP_Cnt, mode ? ", no wait" : "");
  SOUND_SIFTransfer(0, senddata, mode);
  // Commands with 3 and 1 parameters return 8: four parameter words plus an id and a count for
  // each.
  int words = IOP_Cnt;
  IOP_Cnt = 0;
  senddata[0] = 0;
  return words;
}

void JP(void *) { SOUND_CopyIOPBuffer(); }

void SOUND_CopyIOPBuffer() {
  SOUND_STREAM_CD_ACCESS = 0;
  // Only the status is cleared; the other stream arrays keep old values for channels without a
  // record, so check the status first.
  std::fill(SOUND_STREAM_STATUS, SOUND_STREAM_STATUS + SOUND_CHANNELS, 0);
  // A reply holds at most 38 records; a larger count would read past it.
  uint32_t records = std::min<uint32_t>(sbuff2[0], SOUND_MAX_RECORDS);
  for (uint32_t r = 0; r < records; r++) {
    // For example, 0x7FFF1456 decodes to disc access 2, half 1, channel 5, sound channel 5 and
    // envelope 0x7FFF.
    uint32_t packed = sbuff2[1 + 3 * r];
    int ch = (int)((packed >> 4) & 0x3F);
    if (ch >= SOUND_CHANNELS) continue;  // not a channel of the driver
    int cd = (int)(packed & 3);
    SOUND_STREAM_STATUS[ch] = 1;
    SOUND_STREAM_SPU_CHAN[ch] = (int)((packed >> 10) & 0x3F);
    SOUND_STREAM_PLAY_HALF[ch] = (int)((packed >> 2) & 3);
    SOUND_STREAM_ENV[ch] = (int)(packed >> 16);
    SOUND_STREAM_SPU_ADDR[ch] = (int)sbuff2[2 + 3 * r];
    SOUND_STREAM_ID[ch] = (int)sbuff2[3 + 3 * r];
    if (cd != 0) {
      SOUND_STREAM_CD_ACCESS = cd;
      SOUND_STREAM_CD_ACCESS_CHAN = ch;
    }
  }
  // The pointer sits one word early, so w[1] is the first word after the records. With 38 records,
  // w[13] is word 127, the last of the buffer.
  const uint32_t *w = sbuff2 + 3 * records;
  SOUND_SFX_TRANSFER_END = (int)w[1];
  SOUND_IOP_REQUEST_LOAD = (int)w[2];
  SOUND_CD_STATUS = (int)w[3];
  SOUND_SPU_ADDR = (int)w[4];
  SOUND_STEREO_READY_FLAG = (int)w[5];
  for (int ch = 0; ch < SOUND_CHANNELS; ch++) {
    uint8_t reported = (uint8_t)((w[6 + ch / 16] >> (30 - 2 * (ch % 16))) & 3);
    uint8_t &local = SOUND_SPUKeyStatus[ch];
    // A requested channel survives one "off" report as pending, because the reply may predate the
    // play command. A second "off" frees it, while any other report replaces the mark at once.
    local = reported == SOUND_KEY_OFF && local == SOUND_KEY_REQUESTED ? (uint8_t)SOUND_KEY_PENDING : reported;
  }
  SOUND_IOP_DATA_ADDRESS = w[9];
  SOUND_IOP_DATA_SIZE = w[10];
  SOUND_IOP_DATA_SEEK = w[11];
  SOUND_IOP_DATA_CHECK = w[12];
  SOUND_IOP_DATA_ID = w[13];
}

int SOUND_GetKeyStatus(int ch) { return bad_channel(ch) ? -1 : SOUND_SPUKeyStatus[ch]; }

int SOUND_FindFreeSPUChannel(unsigned int first, unsigned int last) {
  if (first >= (unsigned int)SOUND_CHANNELS) return -2;
  if (last < first || last >= (unsigned int)SOUND_CHANNELS) return -3;
  for (unsigned int ch = first; ch <= last; ch++) {
    if (SOUND_SPUKeyStatus[ch] == SOUND_KEY_OFF) {
      // Marking the channel keeps the next search from returning it too, even before a sound is
      // queued on it.
      SOUND_SPUKeyStatus[ch] = SOUND_KEY_REQUESTED;
      return (int)ch;
    }
  }
  return -1;
}

int SOUND_PlaySFX(int p1, int ch, int p3, int p4, int p5, int p6, int p7) {
  if (bad_channel(ch)) return -1;
  SOUND_SPUKeyStatus[ch] = SOUND_KEY_REQUESTED;
  // The last word packs two bytes: p6 = 0x12 and p7 = 0x34 give 0x3412. A p6 above 255 would carry
  // into p7's byte.
  return queue(0, {p1, ch, p3, p4, p5, p6 + (p7 << 8)});
}

int SOUND_PlayStream(int stream, int slot, int ch, int left, int right, int p6, int p7, int p8, int p9) {
  if (bad_channel(ch)) return -1;
  SOUND_SPUKeyStatus[ch] = SOUND_KEY_REQUESTED;
  // The channel is below 48 and fits the low byte: slot 2 on channel 5 gives 0x0205.
  return queue(1, {stream, ch + (slot << 8), left, right, p6, p7, p8 + (p9 << 8)});
}

int SOUND_SetChannelVolume(int ch, int p2, int p3) { return ch >= SOUND_CHANNELS ? -1 : queue(2, {ch, p2, p3}); }
int SOUND_SetChannelPitch(int ch, int pitch) { return ch >= SOUND_CHANNELS ? -1 : queue(3, {ch, pitch}); }
int SOUND_StopSound(int ch) { return ch >= SOUND_CHANNELS ? -1 : queue(4, {ch}); }
int SOUND_StopStream(int ch) { return ch < 0 ? -1 : queue(5, {ch}); }
int SOUND_TransferSFX(int p1, int p2) { return queue(6, {p1, p2}); }
int SOUND_InitSPU() { return queue(7, {}); }
int SOUND_GetStatus(int p1, int p2) { return queue(9, {p1, p2}); }
int SOUND_Pause() { return queue(10, {}); }
int SOUND_Resume() { return queue(11, {}); }
int SOUND_InitStreamData(int p1) { return queue(12, {p1}); }

int SOUND_AllocateStreamBuffer(int buffer, unsigned int address, unsigned int size) {
  // An address of 0x00012340 goes out as 0x0001, 0x2340.
  return queue(13, {buffer, hi(address), lo(address), hi(size), lo(size)});
}

int SOUND_SetSPUWriteAddress(unsigned int address) { return queue(14, {hi(address), lo(address)}); }
int SOUND_CloseStreamBuffer(int buffer) { return queue(15, {buffer}); }
int SOUND_SetMaxStreamLimit(int limit) { return queue(16, {limit}); }

int SOUND_CheckAndStartStereo(unsigned int ch1, unsigned int ch2, unsigned int p3) {
  // Unsigned parameters make negative arguments fail these tests too; the code tells which channel
  // was bad.
  if (ch1 >= (unsigned int)SOUND_CHANNELS) return -1;
  if (ch2 >= (unsigned int)SOUND_CHANNELS) return -2;
  return queue(17, {(int)ch1, (int)ch2, (int)p3});
}

int SOUND_CancelCheckStereo() { return queue(18, {}); }
int SOUND_EnableEffects(int p1, int p2, int p3, int p4, int p5, int p6) {
  return queue(19, {p1, p2, p3, p4, p5, p6});
}
int SOUND_DisableEffects(int p1) { return queue(20, {p1}); }
int SOUND_SetEffectMasterVolume(int p1, int p2, int p3) { return queue(21, {p1, p2, p3}); }
int SOUND_AllChannelEffectsOn(int p1) { return queue(22, {p1}); }
int SOUND_AllChannelEffectsOff(int p1) { return queue(23, {p1}); }
int SOUND_SetChannelEffectOn(int p1) { return queue(24, {p1}); }
int SOUND_SetChannelEffectOff(int p1) { return queue(25, {p1}); }

int SOUND_PatchExternalFile(int p1, int p2, int p3, unsigned int p4) {
  return queue(26, {p1, p2, p3, hi(p4), lo(p4)});
}

int SOUND_ChainStreams(int ch, int n, const uint16_t *list) {
  if (ch >= SOUND_CHANNELS) return -1;
  if (n > 8 || n < 0) return -2;
  // The list length varies, so the words are written directly: n = 3 sends 5 parameters. A null
  // list sends n zeros.
  IOPCommandData[0] = (uint16_t)ch;
  IOPCommandData[1] = (uint16_t)n;
  for (int i = 0; i < n; i++) IOPCommandData[2 + i] = list ? list[i] : 0;
  SetIOPCommand(27, (short)(n + 2));
  return 0;
}
