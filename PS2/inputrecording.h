// Recording and playback of input.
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

#pragma once
#include <cstdint>
#include <vector>

class VKInput;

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

