/*
 * Talks to the I/O processor's file server by SIF remote calls: async_Init binds to it and has it
 * allocate a buffer, async_Open looks up a file, and async_Read starts a read without waiting. The
 * shared state is async_readcomplete: a read clears it, the completion packet sets it through
 * setValue, and async_Complete polls it. All requests use one client record, so let a read finish
 * before making the next call.
 */
#include "PS2/ps2afile.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "platform/ee/bus.h"
#include "platform/ee/clock.h"
#include "platform/ee/intc.h"
#include "platform/ee/launcher.h"
#include "platform/iop/afile.h"

sceSifClientData clientData;
int async_readcomplete = 1;

namespace {

constexpr int kMaxName = 319;
// Binding attempts before a server that never shows counts as a failed bind.
constexpr int kBindAttempts = 1000;

alignas(64) uint32_t transferData[9];
alignas(64) int32_t result[4];
sceSifCmdData cmdbuffer[16];

// A waiting call of function `fno` with the request block.
int call(unsigned fno, void *send = transferData, int ssize = (int)sizeof transferData) {
  // Cleared first, so a call that brings no reply reads as 0 and not as the previous answer.
  std::memset(result, 0, sizeof result);
  return sceSifCallRpc(&clientData, fno, 0, send, ssize, result, (int)sizeof result, nullptr, nullptr);
}

}  // namespace

void setValue(void *packet, void *data) {
  int32_t v;
  std::memcpy(&v, (const uint8_t *)packet + 12, sizeof v);
  *(int *)data = v;
}

int async_Init() {
  sceSifInitRpc(0);
  if (sceSifInitIopHeap() < 0) scePrintf("Probs initing heap\n");
  DI();
  sceSifSetCmdBuffer(cmdbuffer, 16);
  sceSifAddCmdHandler(plat::kAsyncFileCmd, setValue, &async_readcomplete);
  EI();
  FlushCache(0);
  // serve stays null until the server has registered, so even a bind that succeeds is repeated
  // after a short delay.
  for (int attempt = 0; !clientData.serve; attempt++) {
    if (attempt == kBindAttempts || sceSifBindRpc(&clientData, plat::kAsyncFileServerId, 0) < 0) {
      std::fprintf(stderr, "Error in bind\n");
      plat::halt(-1);
    }
    for (int i = 0; i < 10000; i++) __asm__ volatile("");  // an empty loop the compiler keeps
  }
  async_BufferAlloc(0x80000);
  return 0;
}

int async_BufferAlloc(int size) {
  transferData[7] = (uint32_t)size;
  call(0);
  if (result[0] != 0) scePrintf("IOP Side allocation failed\n");
  async_readcomplete = 1;
  return result[0];
}

int async_BufferFree() {
  call(1);
  return 0;
}

int async_Open(const char *name, int *sector) {
  char buf[kMaxName + 1];
  size_t len = name ? std::strlen(name) : 0;
  // A null or overlong name fails before any call and leaves *sector unchanged.
  if (!name || len > (size_t)kMaxName) return -1;
  std::memcpy(buf, name, len + 1);
  call(3, buf, (int)len + 1);
  if (sector) *sector = result[1];
  return result[0];
}

int async_Read(int start, int first, int count, void *dst) {
  if (async_readcomplete == 0) scePrintf("***OVERLAPPING ASYNC FILE OPERATION!!!!\n");
  transferData[3] = (uint32_t)count;
  transferData[4] = plat::bus_addr(dst);
  transferData[5] = (uint32_t)first;
  transferData[6] = (uint32_t)start;
  // Cleared before the request goes out: done afterwards, this could wipe out a completion that
  // had already arrived.
  async_readcomplete = 0;
  if (sceSifCallRpc(&clientData, 4, SIF_RPCM_NOWAIT, transferData, (int)sizeof transferData, nullptr, 0, nullptr,
                    nullptr)) {
    scePrintf("Invocation error\n");
    async_readcomplete = -1;  // no completion will come: report the read as ended
  }
  return 0;
}

int async_Close() {
  call(2);
  return result[0];
}

int async_Complete() {
  // Polling is a wait point: the completion command arrives here.
  plat::pump();
  return async_readcomplete;
}
