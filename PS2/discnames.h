// Disc file names: how the engine's logical file names become paths on the
// disc, and the check that keeps a path inside its device's folder.
#pragma once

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
