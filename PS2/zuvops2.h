// The engine's own ASCII string functions, the start-up globals of the
// console layer, the program-wide frame statistics and the disc file-name
// rules.
//
// The string functions are not the C library's: case changes touch only
// 'a'..'z' and 'A'..'Z', comparisons return the difference of the first
// differing characters taken as signed chars, and searching for the
// character 0 never finds the terminator.
#pragma once
#include <cstdint>

#include "PS2/ps2timer.h"
#include "PS2/vkmem.h"

// Frame statistics: one pass of the main loop, the simulation part of the
// game object's Execute, the tree walk of its Draw, and the renderer's share.
extern VKWatch cyclWatch, execWatch, drawWatch, rendWatch;

int C_toupper(int c);
int C_tolower(int c);

const char *C_strchr(const char *s, char c);
char *C_strchr(char *s, char c);
const char *C_strrchr(const char *s, char c);
char *C_strrchr(char *s, char c);

int C_strcmp(const char *a, const char *b);
int C_stricmp(const char *a, const char *b);
int C_strncmp(const char *a, const char *b, int n);
int C_strnicmp(const char *a, const char *b, int n);

char *C_strcat(char *dst, const char *src);
char *C_strcpy(char *dst, const char *src);
// Copies at most n characters; the terminator is copied only when it comes
// within n. No padding.
char *C_strncpy(char *dst, const char *src, int n);
// Copies at most n characters and always terminates (dst needs n + 1
// bytes); n below 1 gives the empty string.
char *C_strzcpy(char *dst, const char *src, int n);

char *C_strlcase(char *dst, const char *src);
char *C_strucase(char *dst, const char *src);
char *C_strlcase(char *s);
char *C_strucase(char *s);

// Replaces every occurrence of `from` by `to`.
char *C_strxchr(char *s, char from, char to);

// --- start-up globals ------------------------------------------------------


// The global heap. main places it over vkGlobalHeapMem (196,608 bytes, not
// owned by the heap); the exec script's level list and the render system's
// text heap take their blocks from it.
constexpr unsigned int VK_GLOBAL_HEAP_SIZE = 0x30000;
extern char vkGlobalHeapMem[VK_GLOBAL_HEAP_SIZE];
extern VKHeap vkGlobalHeap;

// Nonzero: disc files are read through the asynchronous file client;
// 0: through the standard file functions.
extern int VKFile__AsyncFileSystem;

// --- disc file names --------------------------------------------------------

// Room for a disc or host path made by the name rules, terminator included.
constexpr int VK_FILENAME_MAX = 256;

// A logical file name taken apart: the device before the first ':', the
// path up to and including the first '/' after it (deeper folders stay in the
// name), the name up to its first '.', and the extension after that '.'.
// Every '\' counts as '/'. The parts are bounded: a name or part that does
// not fit its field is refused and leaves every part empty.
struct VKFileNameSplitter {
  char dev[32];
  char path[96];
  char name[96];
  char ext[32];
  char fn[256];  // the working copy

  // True when the name was split.
  bool init(const char *name);
};

// The disc path of a logical name by the engine's name rules:
//  - extension VKE: "cdrom:\ROVEROZU\DATA\<NAME>.VKE" with names of eight or
//    more characters shortened to their first three and last five;
//  - otherwise "cdrom:\ROVEROZU\<PATH><NAME>.<EXT>" in upper case, where
//    recordings (INP) go under the folder DEMO\<mode>, sound banks (SAB) keep
//    the first eight characters of their name and map pictures (TKP) go
//    under the folder TERKEP with eight characters;
//  - ";1" is appended unless the path holds a ';'.
// out needs VK_FILENAME_MAX bytes. Returns 1; 0 with an empty path for a
// name that is too long or whose path would leave the disc folder.
int VKSystem__ProcessFileName(char *out, const char *name);
// A name of eight characters or more becomes its first three characters
// followed by its last five.
void VKSystem__MakeShortName(char *name);
// The recordings folder of the display mode: "demo/" and then "p" at 50 Hz or
// "n" at 60 Hz, "9" in 16:9 or "4" in 4:3, and "/".
const char *VKSystem__DemoPath();
// Whether a device path stays inside its device's folder: no ".." part (also
// not with a version such as ";1" after it) and no further device after the
// first ':'.
bool VKSystem__SafePath(const char *path);

// What the name rules and the loading progress take from the console
// renderer: whether the display runs at 50 Hz (the PAL bit of its video mode
// word), whether it draws 16:9, and the hand-over of a loading-screen picture
// (or null). The console renderer installs its own functions when it is
// constructed; without it the display counts as PAL in 4:3 and a picture
// handed over is ignored.
struct VKDisplaySeam {
  int (*IsPAL)();
  int (*Is16X9)();
  void (*SetLoadingScreen)(void *picture);
};
extern VKDisplaySeam vkDisplaySeam;
extern const VKDisplaySeam vkNoDisplaySeam;
