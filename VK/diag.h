// Formatted diagnostics, the fatal-error stop and the table checksum.
//
// All diagnostic texts are formatted into the one shared buffer
// VKDiag__prnbuf (511 characters and the terminator at most); every call
// overwrites it, so a text returned by VKDiag__sprintf must be used or copied
// before the next diagnostic call.
#pragma once
#include <cstdarg>
#include <cstdint>

constexpr int VKDIAG_PRNBUF_SIZE = 512;
extern char VKDiag__prnbuf[VKDIAG_PRNBUF_SIZE];

// Prints the formatted text on the error stream and ends the program with
// exit status 1. Loaders call it as VKDiag__errorS("Load error: %s\n", text).
[[noreturn]] void VKDiag__errorS(const char *fmt, ...) __attribute__((format(printf, 1, 2)));

// One line on the error stream, "zuvo: " and the formatted text, saying what
// the program was doing; callers print it right before the fatal text that
// follows it, which stays as it is. (Fuzz builds with the fatal hook set
// print nothing.)
void VKDiag__context(const char *fmt, ...) __attribute__((format(printf, 1, 2)));

// One "game" line on the device trace ("game: " and the formatted text;
// nothing while the trace is off): the one way the game, the engine and the
// console layer write the lines of the game's logic that tests read.
void GameTrace(const char *fmt, ...) __attribute__((format(printf, 1, 2)));

// A trace line that names the frame it is about ends with the one stamp
// " in frame N" (N the counter the caller passes, a signed decimal: the
// executed frame, or the drawn frame for lines about drawing). These write
// the formatted text and that stamp as one line of the device's channel
// ("game" for GameTraceFrame); nothing while that channel is off.
void GameTraceFrame(int32_t frame, const char *fmt, ...) __attribute__((format(printf, 2, 3)));
void TraceFrameV(const char *device, int32_t frame, const char *fmt, va_list ap)
    __attribute__((format(printf, 3, 0)));

// Formats into VKDiag__prnbuf and returns it.
char *VKDiag__sprintf(const char *fmt, ...) __attribute__((format(printf, 1, 2)));

// 32-bit table-driven checksum of `length` bytes (0xFFFFFFFF for a length
// below 1; no final inversion).
uint32_t CKS(const void *data, int length);

#ifdef ZUVO_FUZZ
// Fuzz builds only: when set, VKDiag__errorS formats the text and calls this
// hook instead of ending the process. The hook must not return (it throws or
// jumps back to the fuzz driver), so that one bad input ends only its own run.
using VKDiag__FatalHook = void (*)(const char *text);
extern VKDiag__FatalHook VKDiag__fatalHook;
#endif
