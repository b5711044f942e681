// Client of the I/O processor's sound and stream driver (remote-call server
// 0x12345).
//
// Commands are encoded into a queue of 16-bit words during the frame and sent
// in one remote call by FlushIOPCommand; the driver answers every call with a
// 512-byte status reply that SOUND_CopyIOPBuffer spreads over the status
// globals below.
//
// Queue (senddata): word 0 the number of commands, then per command its id,
// its parameter count n and the n parameter words; a 32-bit value goes as two
// words, high half first.
//
// Reply (sbuff2, 32-bit words, N = word 0, a = 3N): N stream records of three
// words (packed state, sound-memory address, stream id), then transfer end,
// request-load, disc status, sound-memory address, stereo ready, three words
// of 2-bit key states (channel 16w + f in bits 30 - 2f .. 31 - 2f of word w)
// and five data-request words.
#pragma once
#include <cstdint>

#include "platform/iop/sif.h"

constexpr unsigned int SOUND_SERVER_ID = 0x12345;
constexpr int SOUND_QUEUE_WORDS = 1024;
constexpr int SOUND_REPLY_WORDS = 128;
constexpr int SOUND_CHANNELS = 48;          // 24 voices on each of the two cores
constexpr int SOUND_MAX_RECORDS = 38;       // stream records that fit in a reply

// Key states kept per channel.
enum : uint8_t {
  SOUND_KEY_OFF = 0,
  SOUND_KEY_ON = 1,
  SOUND_KEY_DRIVER = 2,      // as the driver reports it; no meaning here
  SOUND_KEY_REQUESTED = 3,   // a play command was queued for the channel
  SOUND_KEY_PENDING = 4,     // requested, and the first reply afterwards still said off
};

// Client state.
extern sceSifClientData gCd;
extern uint16_t senddata[SOUND_QUEUE_WORDS];
extern int IOP_Cnt;
extern uint16_t IOPCommandData[SOUND_QUEUE_WORDS];
extern uint32_t sbuff2[SOUND_REPLY_WORDS];
extern uint8_t SOUND_SPUKeyStatus[SOUND_CHANNELS];

// Stream information of the last reply, by channel.
extern int SOUND_STREAM_STATUS[SOUND_CHANNELS];
extern int SOUND_STREAM_SPU_CHAN[SOUND_CHANNELS];
extern int SOUND_STREAM_ID[SOUND_CHANNELS];
extern int SOUND_STREAM_SPU_ADDR[SOUND_CHANNELS];
extern int SOUND_STREAM_PLAY_HALF[SOUND_CHANNELS];
extern int SOUND_STREAM_ENV[SOUND_CHANNELS];
extern int SOUND_STREAM_CD_ACCESS;
extern int SOUND_STREAM_CD_ACCESS_CHAN;

// Driver status of the last reply.
extern int SOUND_SFX_TRANSFER_END;
extern int SOUND_IOP_REQUEST_LOAD;  // -1 until a reply says otherwise
extern int SOUND_CD_STATUS;
extern int SOUND_SPU_ADDR;
extern int SOUND_STEREO_READY_FLAG;
extern unsigned int SOUND_IOP_DATA_ADDRESS;
extern unsigned int SOUND_IOP_DATA_SIZE;
extern unsigned int SOUND_IOP_DATA_SEEK;
extern unsigned int SOUND_IOP_DATA_CHECK;
extern unsigned int SOUND_IOP_DATA_ID;

// Binds to the driver; halts after "error: sceSifBindRpc \n" when the bind
// fails. Returns 1 once bound.
int SOUND_InitIOP();

// Appends command `id` with the first `n` words of IOPCommandData; a command
// that does not fit is dropped after "*** Function:SetIOPCommand - IOP Buffer
// full ***\n".
void SetIOPCommand(short id, short n);

// Sends the queue (mode 0: wait for the reply, 1: do not wait). -1 while the
// previous call still runs (the queue is kept), -2 for an empty queue, else
// the number of queue words that went out.
int FlushIOPCommand(int mode);
// The remote call itself; returns word 0 of the reply buffer.
int SOUND_SIFTransfer(int fno, uint16_t *data, int mode);
// Completion callback of a call: parses the reply.
void JP(void *);
// Spreads the reply buffer over the status globals and merges the key states.
void SOUND_CopyIOPBuffer();

// Key state of a channel; -1 outside 0..47.
int SOUND_GetKeyStatus(int ch);
// First channel from `first` to `last` whose key state is 0 (marked 3); -1
// when none, -2 / -3 for a bad range.
int SOUND_FindFreeSPUChannel(unsigned int first, unsigned int last);

// Encoders: each queues one command and returns 0, or refuses a bad channel
// with a negative result and queues nothing.
int SOUND_PlaySFX(int p1, int ch, int p3, int p4, int p5, int p6, int p7);
int SOUND_PlayStream(int stream, int slot, int ch, int left, int right, int p6, int p7, int p8, int p9);
int SOUND_SetChannelVolume(int ch, int p2, int p3);
int SOUND_SetChannelPitch(int ch, int pitch);
int SOUND_StopSound(int ch);
int SOUND_StopStream(int ch);
int SOUND_TransferSFX(int p1, int p2);
int SOUND_InitSPU();
int SOUND_GetStatus(int p1, int p2);
int SOUND_Pause();
int SOUND_Resume();
int SOUND_InitStreamData(int p1);
int SOUND_AllocateStreamBuffer(int buffer, unsigned int address, unsigned int size);
int SOUND_SetSPUWriteAddress(unsigned int address);
int SOUND_CloseStreamBuffer(int buffer);
int SOUND_SetMaxStreamLimit(int limit);
int SOUND_CheckAndStartStereo(unsigned int ch1, unsigned int ch2, unsigned int p3);
int SOUND_CancelCheckStereo();
int SOUND_EnableEffects(int p1, int p2, int p3, int p4, int p5, int p6);
int SOUND_DisableEffects(int p1);
int SOUND_SetEffectMasterVolume(int p1, int p2, int p3);
int SOUND_AllChannelEffectsOn(int p1);
int SOUND_AllChannelEffectsOff(int p1);
int SOUND_SetChannelEffectOn(int p1);
int SOUND_SetChannelEffectOff(int p1);
int SOUND_PatchExternalFile(int p1, int p2, int p3, unsigned int p4);
int SOUND_ChainStreams(int ch, int n, const uint16_t *list);

// Commands without an encoder: queued directly by the sound system.
enum : short { SOUND_CMD_RESUME_STREAMING = 100, SOUND_CMD_PAUSE_STREAMING = 101 };
