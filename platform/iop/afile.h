// The I/O processor's asynchronous file server (remote-call server 0x45),
// registered when the module IOPMAIN is loaded.
//
// Functions (requests are 32-bit little-endian words):
//   0 allocate the transfer buffer (word 7: size; reply word 0: 0 or -1)
//   1 free the transfer buffer
//   2 close the open file (reply word 0: 0, or -1 when none was open)
//   3 open a file by its disc name, zero-terminated, with or without the
//     "cdrom:" device (reply word 0: length, 0 or less on error; word 1: the
//     file's start sector, never 0 for an open file)
//   4 read sectors (word 3: count, 4: main-memory bus address, 5: first
//     sector from the file's start, 6: the file's start sector), issued
//     without waiting. The sectors pass through the transfer buffer into main
//     memory, past the end of the file as zeros, then SIF command 2 reports
//     completion with 1 in its fourth word (-1 when the read was refused: an
//     unknown start sector, a destination that is not wholly inside one
//     registered buffer, no transfer buffer). Nothing is written outside the
//     destination.
//
// Reads of the file named by the option --disc-hold never end: no data, no
// completion (tests of callers that give up waiting).
//
// Every file opened gets start sectors of its own, given out in the order of
// first opening (the disc folder has no sectors), so reads name a file by its
// start sector as on the disc.
#pragma once
#include <cstdint>

namespace plat {

constexpr uint32_t kAsyncFileServerId = 0x45;
constexpr int kSectorSize = 2048;
constexpr const char *kAsyncFileModule = "IOPMAIN";
constexpr uint32_t kAsyncFileCmd = 2;

// Sector reads the server has carried out (tests).
uint64_t afile_sectors_read();

}  // namespace plat
