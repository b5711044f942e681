// The I/O-processor layer (platform/iop) as weak references: the tests that
// go through it are disabled until it is linked into the program, and these
// resolve to it then.
#pragma once
#include "platform/iop/sif.h"

int sceSifInitIopHeap() __attribute__((weak));
void *sceSifAllocIopHeap(unsigned int size) __attribute__((weak));
int sceSifFreeIopHeap(void *p) __attribute__((weak));
void sceSifInitRpc(unsigned int mode) __attribute__((weak));
int sceSifBindRpc(sceSifClientData *cd, unsigned int server_id, unsigned int mode) __attribute__((weak));
int sceSifCallRpc(sceSifClientData *cd, unsigned int fno, unsigned int mode, void *send, int ssize, void *receive,
                  int rsize, void (*end_func)(void *), void *end_param) __attribute__((weak));
int sceSifCheckStatRpc(sceSifClientData *cd) __attribute__((weak));
int sceSifLoadModule(const char *path, int args_len, const char *args) __attribute__((weak));
namespace plat {
uint32_t iop_addr(const void *p) __attribute__((weak));
void iop_hold_completions(bool hold) __attribute__((weak));
void iop_release_held() __attribute__((weak));
IopServer *iop_server(uint32_t id) __attribute__((weak));
}  // namespace plat
