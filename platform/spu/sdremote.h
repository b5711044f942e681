// The sound-processor remote library: the main processor's access to the
// sound processor (platform/spu/spu.h) through the I/O processor.
//
// sceSdRemote(1, code, ...) with the codes below; the first argument (1:
// wait for the answer) is accepted whatever it is, since every call here is
// answered at once. Each call first brings the sound processor up to the
// current platform time, so a write takes effect at the sample where
// platform time stands.
//
//   0x8000 (0)                                   initialise: every register
//          cleared, every voice silent, every ENDX bit set; 0
//   0x8010 (id, value)                           write a parameter; 0
//   0x8020 (id)                                  read a parameter: the 16-bit
//          value as written (zero-extended)
//   0x8030 (id, mask)                            write a switch (KON, KOFF); 0
//   0x8040 (id)                                  read a switch: the mask (KON
//          and KOFF give the last mask written, ENDX the end flags)
//   0x8050 (id, address)                         write a voice address; 0
//   0x80D0 (channel, mode, iop, spu, size)       voice transfer: copies size
//          bytes from I/O-processor address iop (plat::iop_addr) to
//          sound-memory byte address spu; channel 0 or 1, mode 0; 0
//   0x80F0 (channel, 1)                          transfer status: the result
//          of the channel's last transfer (0 done, -1 failed)
// With the trace on, every voice command that took effect also writes a
// "snd" line for each voice it touched: key on (with the voice's start
// address and pitch), key off (of a voice still keyed on), volume, pitch,
// and the cores' master volumes.
// Unknown codes, unknown or read-only ids, a transfer that would leave sound
// memory or I/O-processor memory, and a bad channel or mode answer -1 and
// change nothing.
#pragma once
#include <cstdint>

enum {
  SD_REMOTE_INIT = 0x8000,
  SD_REMOTE_SET_PARAM = 0x8010,
  SD_REMOTE_GET_PARAM = 0x8020,
  SD_REMOTE_SET_SWITCH = 0x8030,
  SD_REMOTE_GET_SWITCH = 0x8040,
  SD_REMOTE_SET_ADDR = 0x8050,
  SD_REMOTE_VOICE_TRANS = 0x80D0,
  SD_REMOTE_VOICE_TRANS_STATUS = 0x80F0,
};

// Prepares the remote library and opens the audio output chosen by --audio
// (platform/sound/audioout.h). 0 on success.
int sceSdRemoteInit();
int sceSdRemote(int arg, int command, int p1 = 0, int p2 = 0, int p3 = 0, int p4 = 0, int p5 = 0);

// Copies `size` bytes from main memory to I/O-processor address `iop_addr`
// (plat::iop_addr of memory from sceSifAllocIopHeap). The copy is done when
// the call returns, whatever `wait` says. 0, or -1 when the range is not
// inside I/O-processor memory.
int sceSdTransToIOP(const void *src, uint32_t iop_addr, uint32_t size, int wait);
