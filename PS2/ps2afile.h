// Client of the I/O processor's asynchronous file server: opens disc files
// and reads runs of 2,048-byte sectors straight into main memory while the
// program goes on. One read may be in flight at a time; a read's destination
// must be registered main memory (plat::dma_alloc or plat::bus_register) and
// hold the whole sectors read.
#pragma once
#include "platform/iop/sif.h"

extern sceSifClientData clientData;
extern int async_readcomplete;  // 1 idle, 0 while a read is in flight

int async_Init();
int async_BufferAlloc(int size);
int async_BufferFree();
// Length of the file (0 or less: error); its start sector through `sector`.
int async_Open(const char *name, int *sector);
int async_Read(int start, int first, int count, void *dst);
int async_Close();
// Non-zero once the read in flight has completed (the server's value).
int async_Complete();
// The completion command's handler: the fourth word of the packet into *data.
void setValue(void *packet, void *data);
