/*
 * Packs each frame's input into run-length records and plays such records back. The recorder
 * compares a frame's packed form with the last record and either counts a repeat or appends a new
 * one; the player decodes the records into the input object. Both run inside a session that resets
 * the random generators and fixes the frame step, so a playback starts under the same conditions
 * as its recording. Start comes first, then Sample or Step once per frame, then Stop, which may
 * also request a level.
 */
#include "PS2/inputrecording.h"

#include <climits>
#include <cstdio>
#include <cstring>
#include <new>

#include "PS2/asciistrings.h"
#include "PS2/discnames.h"
#include "PS2/ps2file.h"
#include "PS2/seams.h"
#include "PS2/startup.h"
#include "VK/vkfile.h"
#include "VK/vkfsys.h"
#include "VK/vkcrand.h"
#include "VK/vkgame.h"
#include "VK/vkinput.h"

namespace {
void RequestLevel(const char *name) {
  if (vkpGame) vkpGame->SetDelayedAction(VKDELAY_LOAD, name);
}
}  // namespace

char *VJInput__ReadINPFile(const char *name, int *size) {
  if (size) *size = -1;
  VKFileSystem *fs = vkpGame ? vkpGame->GetFileSystem() : nullptr;
  VKFile *file = fs && name ? fs->OpenFile(name) : nullptr;
  if (!file) return nullptr;
  char *data = nullptr;
  int length = file->GetLength();
  if (length > 0) {
    data = new (std::nothrow) char[(size_t)length];
    if (data && !file->Read(data, length)) {
      delete[] data;
      data = nullptr;
    }
    if (data && size) *size = length;
  }
  fs->CloseFile(file);
  return data;
}

char *VJInput__StartPlay(const char *name, int *size) { return VJInput__ReadINPFile(name, size); }

void VJInput__Play(int framesLeft) {
  // Frames left drop by one per step, so testing for equality makes the request once per playback.
  // A recording shorter than this count never makes it.
  if (framesLeft != VJINPUT_LOAD_FRAMES_LEFT || !vkpGame) return;
  if (vkDemoSeam.TestSwitch(VJINPUT_SWITCH_PLAYING) && VKSystem__DemoRecEnabled)
    RequestLevel(vkpGame->m_szName);
  else
    RequestLevel(VJINPUT_TITLE_LEVEL);
}

void VJInput__StopPlay() {
  if (VKSystem__DemoRecEnabled) return;
  if (!vkDemoSeam.ScreenFade() && !vkDemoSeam.TestSwitch(VJINPUT_SWITCH_CUT)) RequestLevel(VJINPUT_TITLE_LEVEL);
}

void VJInput__StartRec() {}

void VJInput__StopRec(const char *name, void *data, int size) {
  if (name && *name) {
    VKHostWriteFile(name, data, size);
  } else {
    VKFileNameSplitter level;
    level.init(vkpGame ? vkpGame->m_szName : "");
    char path[VK_FILENAME_MAX];
    std::snprintf(path, sizeof path, "host:%s.INP", C_strucase(level.name));
    VKHostWriteFile(path, data, size);
  }
  if (vkpGame) RequestLevel(vkpGame->m_szName);
}

int VJInput__AxisStep(int value) {
  if (value < -VKINPUT_AXIS_MAX) value = -VKINPUT_AXIS_MAX;
  if (value > VKINPUT_AXIS_MAX - 1) value = VKINPUT_AXIS_MAX - 1;
  // The shift rounds down, not toward zero: 2047 gives step 0, but -1 gives step -1, which plays
  // back as -2048.
  return value >> 11;
}

// Extends the sign of the low 4 bits: 15 becomes 7 - 8 = -1, and 7 becomes 15 - 8 = 7. The mask
// lets callers pass a whole record byte.
int VJInput__StepAxis(int step) { return (((step & 0xF) ^ 8) - 8) * 2048; }

void VJInput__PutRecord(uint8_t *rec, int repeat, const VJInputFrame &in) {
  // Without the mask, the sign bits of a negative step would spill into the other axis of the
  // byte.
  auto step = [&](int i) { return (unsigned)VJInput__AxisStep(in.axis[i]) & 0xFu; };
  rec[0] = (uint8_t)repeat;
  rec[1] = (uint8_t)(step(0) << 4 | step(1));
  rec[2] = (uint8_t)(step(2) << 4 | step(3));
  rec[3] = 0;
  for (int i = 0; i < 4; i++) rec[4 + i] = (uint8_t)(in.button >> (8 * i));
}

int VJInput__GetRecord(const uint8_t *rec, VJInputFrame &out) {
  out.axis[0] = VJInput__StepAxis(rec[1] >> 4);
  out.axis[1] = VJInput__StepAxis(rec[1]);
  out.axis[2] = VJInput__StepAxis(rec[2] >> 4);
  out.axis[3] = VJInput__StepAxis(rec[2]);
  out.button = 0;
  for (int i = 0; i < 4; i++) out.button |= (uint32_t)rec[4 + i] << (8 * i);
  return rec[0];
}

int64_t VJInput__GetLength(const void *data, int size) {
  const uint8_t *rec = static_cast<const uint8_t *>(data);
  int64_t frames = 0;
  // Two records with counts 0 and 3 last 1 + 4 = 5 frames.
  for (int i = 0; data && i + VJINPUT_RECORD_SIZE <= size; i += VJINPUT_RECORD_SIZE) frames += rec[i] + 1;
  return frames;
}

void VJInputSession::Begin() {
  // The generators are reset before the running test, so starting again within a session resets
  // them too.
  __vkrnd = 1;
  vkCRandNext = 1;
  if (m_bRunning) return;
  m_bRunning = true;
  // Read only when a session opens; a second read would take the session's own flag for the
  // earlier state.
  m_bHadFixedStep = vkpGame && (vkpGame->GetFlags() & VKGAME_FIXEDSTEP);
  if (vkpGame) vkpGame->SetFlag(VKGAME_FIXEDSTEP);
}

void VJInputSession::End() {
  if (!m_bRunning) return;
  m_bRunning = false;
  if (vkpGame && !m_bHadFixedStep) vkpGame->ClrFlag(VKGAME_FIXEDSTEP);
}

void VJInputRecorder::Start() {
  Begin();
  m_bytes.clear();
  // The all-zero input matches what the player starts from, so idle frames at the start count as
  // repeats.
  VJInput__PutRecord(m_last, 0, VJInputFrame{});
  m_repeat = 0;
  VJInput__StartRec();
}

void VJInputRecorder::Sample(VKInput &in) {
  // The size limit keeps the byte count within the int that Size returns.
  if (!Running() || m_bytes.size() > (size_t)INT_MAX - VJINPUT_RECORD_SIZE) return;
  VJInputFrame frame;
  for (int i = 0; i < VJINPUT_AXES && i < in.GetNumAxes(); i++) frame.axis[i] = in.GetAnalog(i);
  frame.button = in.GetButton();
  uint8_t rec[VJINPUT_RECORD_SIZE];
  VJInput__PutRecord(rec, m_repeat, frame);
  // Byte 0 is left out because it holds the count, not input. For nonzero input A, A, A, B, the
  // first A is stored with count 0 and B with count 2, the two further frames of A.
  if (std::memcmp(rec + 1, m_last + 1, VJINPUT_RECORD_SIZE - 1) == 0 && m_repeat < VJINPUT_MAX_REPEAT) {
    m_repeat++;
    return;
  }
  m_bytes.insert(m_bytes.end(), rec, rec + VJINPUT_RECORD_SIZE);
  std::memcpy(m_last, rec, sizeof m_last);
  m_repeat = 0;
}

void VJInputRecorder::Stop(const char *name) {
  if (!Running()) return;
  End();
  VJInput__StopRec(name, m_bytes.data(), Size());
}

VJInputPlayer::~VJInputPlayer() { Release(); }

void VJInputPlayer::Release() {
  delete[] m_data;
  m_data = nullptr;
  m_records = 0;
  m_length = m_played = 0;
}

int VJInputPlayer::Start(const char *name) {
  Release();
  int size = -1;
  m_data = VJInput__StartPlay(name, &size);
  if (!m_data) return 0;
  m_records = size / VJINPUT_RECORD_SIZE;
  m_length = VJInput__GetLength(m_data, size);
  m_next = 0;
  // The first record's count is the number of all-zero frames played before its input.
  m_hold = m_records ? (uint8_t)m_data[0] : 0;
  m_current = VJInputFrame{};
  Begin();
  return 1;
}

int VJInputPlayer::Step(VKInput &in) {
  if (m_played >= m_length) return 0;
  VJInput__Play((int)(FramesLeft() < INT_MAX ? FramesLeft() : INT_MAX));
  if (m_hold > 0) {
    m_hold--;
  } else {
    const uint8_t *rec = reinterpret_cast<const uint8_t *>(m_data);
    VJInput__GetRecord(rec + (size_t)m_next * VJINPUT_RECORD_SIZE, m_current);
    m_next++;
    // The next record's count tells how long the input just decoded is held; after the last record
    // nothing is held.
    m_hold = m_next < m_records ? rec[(size_t)m_next * VJINPUT_RECORD_SIZE] : 0;
  }
  in.SetButton(m_current.button);
  for (int i = 0; i < VJINPUT_AXES && i < in.GetNumAxes(); i++) in.SetAnalog(i, m_current.axis[i]);
  m_played++;
  return 1;
}

void VJInputPlayer::Stop() {
  // Release also zeroes the length and the played count, so Step returns 0 until another Start
  // succeeds.
  Release();
  End();
  VJInput__StopPlay();
}
