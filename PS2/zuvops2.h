// The engine's own ASCII string functions, the start-up globals of the
// console layer, the program-wide frame statistics, the disc file-name rules
// and the recording and playback of input.
//
// The string functions are not the C library's: case changes touch only
// 'a'..'z' and 'A'..'Z', comparisons return the difference of the first
// differing characters taken as signed chars, and searching for the
// character 0 never finds the terminator.
#pragma once
#include <cstdint>
#include <vector>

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

// The launcher's words, filled by its start call: language, aspect (nonzero
// 16:9), play mode, and two time-outs that nothing uses.
extern uint16_t democd__language, democd__aspect, democd__playmode, democd__to_inactive, democd__to_gameplay;

// Nonzero ends the main loop after the current pass.
extern int VKSystem__Abort;
// Input recording switch (0 at start-up).
extern int VKSystem__DemoRecEnabled;
// The 3D map screen loads its pictures through the asynchronous file client.
extern int JQ3dMap__AsyncFileSystem;

// Build information.
extern const char VJ__Title[], VJ__SubTitle[], VJ__SubVersion[], VJ__SubType[], VJ__BuildDate[], VJ__BuildTime[];

// The I/O-processor modules in load order, and the disc paths of the
// modules and of the replacement image the I/O processor reboots with.
constexpr int IOP_MODULE_NUM = 8;
extern const char *const IOPModNames[IOP_MODULE_NUM];
extern const char IOP_IMAGE_PATH[];
extern const char IOP_MODULE_PATH[];  // printf form with the module name

struct sceDmaChan;
// DMA channel 0, kept by InitVU0.
extern sceDmaChan *d0;

// The hardware set-up of start-up: remote calls, disc, the I/O processor's
// reboot and modules, the memory card, DMA and the graphics path, VU0 and
// the asynchronous file client.
void PS2HWInit();
// Loads module `index` of IOPModNames; the result is not checked and the
// second argument is not used.
void LoadIOPModule(int index, int spare);
// Sends the VU0 microcode chain on DMA channel 0.
void InitVU0();
// The game object's file system (then the resident one), render system and
// sound system, each created and initialised in turn: null when all three
// started, else the name of the first that did not ("file system", "render
// system" or "sound system"); the ones after it are not tried.
const char *StartSystems();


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

// --- input recordings ----------------------------------------------------------
//
// A recording (extension INP) is a sequence of 8-byte records and nothing
// else:
//   byte 0    repeat count r (0 to 255)
//   byte 1    axis 0 in the high 4 bits, axis 1 in the low 4 bits
//   byte 2    axis 2 in the high 4 bits, axis 3 in the low 4 bits
//   byte 3    0
//   bytes 4-7 the button word of input 0, little-endian
// An axis is stored as a signed 4-bit step: the value (16384 taken as 16383)
// shifted right by 11; played back it is the step times 2048. The repeat
// count of a record tells for how many frames beyond its first one the input
// of the previous record is held (before the first record: the all-zero
// input); the record's own input then takes one frame. A recording lasts the
// sum of (r + 1) over its records.
//
// Recordings are written to the development host at the end of a session
// and played back from the disc folder of the current display mode.

class VKInput;

// What the recording functions read of the game layer: its numbered switches
// and whether one of its screen fades runs. The game object installs its own
// functions; until then every switch is clear and no fade runs.
struct VKDemoSeam {
  int (*TestSwitch)(int number);
  int (*ScreenFade)();
};
extern VKDemoSeam vkDemoSeam;
extern const VKDemoSeam vkNoDemoSeam;

// The game switches the recording functions read: a playback runs, and the
// player cut the playback short.
constexpr int VJINPUT_SWITCH_PLAYING = 192;
constexpr int VJINPUT_SWITCH_CUT = 263;
// Frames left of a playback when the next level is requested.
constexpr int VJINPUT_LOAD_FRAMES_LEFT = 52;
constexpr int VJINPUT_RECORD_SIZE = 8;
constexpr int VJINPUT_MAX_REPEAT = 255;
constexpr int VJINPUT_AXES = 4;
// The level name that names no level file: the game then loads its title level.
constexpr const char *VJINPUT_TITLE_LEVEL = "#";

// Reads a whole file through the game's file system into a new array
// (delete[] by the caller) and sets *size to its length; null with *size -1
// when the file does not open, is empty or cannot be read. size may be null.
char *VJInput__ReadINPFile(const char *name, int *size);
// A playback's recording: the same as VJInput__ReadINPFile.
char *VJInput__StartPlay(const char *name, int *size);
// Once per played frame with the frames left, this one included. At
// VJINPUT_LOAD_FRAMES_LEFT it requests the next level: the current one again
// when a playback runs (switch 192) and recording is enabled, else the title
// level "#".
void VJInput__Play(int framesLeft);
// At the end of a playback: unless recording is enabled, and when no screen
// fade runs and the player did not cut the playback short (switch 263),
// requests the title level "#".
void VJInput__StopPlay();
// At the start of a recording: nothing to do.
void VJInput__StartRec();
// Writes the recorded bytes to the development host under the given name or,
// without one (null or empty), as "host:<LEVEL>.INP" after the upper-cased
// name part of the current level name; then requests the current level again.
void VJInput__StopRec(const char *name, void *data, int size);

// One frame of recorded input: axes 0 to 3 and the button word of input 0.
struct VJInputFrame {
  int32_t axis[VJINPUT_AXES] = {};
  uint32_t button = 0;
  bool operator==(const VJInputFrame &) const = default;
};

// The 4-bit step of an axis value (-8 to 7); values outside -16384..16383
// are first brought to the nearer end.
int VJInput__AxisStep(int value);
// The axis value a 4-bit step plays back as (-16384 to 14336).
int VJInput__StepAxis(int step);
// The record of a frame's input held after `repeat` (0 to 255) frames of the
// previous record's input.
void VJInput__PutRecord(uint8_t *rec, int repeat, const VJInputFrame &in);
// The input a record carries, as it plays back; returns its repeat count.
int VJInput__GetRecord(const uint8_t *rec, VJInputFrame &out);
// The frames a recording of `size` bytes lasts; bytes after the last whole
// record are not part of it.
int64_t VJInput__GetLength(const void *data, int size);

// The random generator and the frame time of a recording or playback: the
// engine generator starts again from 1 and the game runs with the fixed
// frame step, as it was before once the session ends.
class VJInputSession {
 public:
  bool Running() const { return m_bRunning; }

 protected:
  void Begin();
  void End();

 private:
  bool m_bRunning = false;
  bool m_bHadFixedStep = false;
};

// Records input 0 of every frame into 8-byte records: a record is added when
// the recorded form of the input changes, or when the repeat count would
// pass 255. Frames held after the last record are not part of the recording.
class VJInputRecorder : public VJInputSession {
 public:
  // Starts a recording with no records.
  void Start();
  // Takes this frame's input (after the input system's update).
  void Sample(VKInput &in);
  // Ends the recording and hands its bytes to VJInput__StopRec under `name`
  // (null or empty: after the current level).
  void Stop(const char *name);

  const uint8_t *Data() const { return m_bytes.data(); }
  int Size() const { return (int)m_bytes.size(); }

 private:
  std::vector<uint8_t> m_bytes;
  uint8_t m_last[VJINPUT_RECORD_SIZE] = {};  // the record of the input held now
  int m_repeat = 0;                          // frames it was held beyond its first
};

// Plays a recording back into input 0.
class VJInputPlayer : public VJInputSession {
 public:
  VJInputPlayer() = default;
  ~VJInputPlayer();
  VJInputPlayer(const VJInputPlayer &) = delete;
  VJInputPlayer &operator=(const VJInputPlayer &) = delete;

  // Reads the recording (VJInput__StartPlay) and starts it; 0 when it does
  // not open or is empty.
  int Start(const char *name);
  // One played frame: VJInput__Play with the frames left, then the frame's
  // recorded input replaces axes 0 to 3 and the button word of `in`. 0 when
  // the recording is used up (nothing is done then).
  int Step(VKInput &in);
  // Ends the playback: the recording is released and VJInput__StopPlay
  // decides what loads next.
  void Stop();

  int64_t GetLength() const { return m_length; }
  int64_t FramesLeft() const { return m_length - m_played; }

 private:
  void Release();

  char *m_data = nullptr;
  int m_records = 0;
  int64_t m_length = 0, m_played = 0;
  int m_next = 0;  // the record whose input comes after the held frames
  int m_hold = 0;  // frames of the current input still to come before it
  VJInputFrame m_current;
};

