// Acts that replace the player's controller input with stored input, or
// store it, so that a level can run as an attract-mode demonstration:
//  - StoreInput plays a frame-stamped input file into one input channel;
//  - KXInputRec records input 0 as run-length records (the recording
//    format of PS2/inputrecording.h) and hands them to the engine when it ends;
//  - KXInputPlay plays such a recording back into input 0.
// Each one starts the engine's random generator again from 1, so that a
// played run repeats the recorded one.
//
// The frame-stamped file ("Demo.inp"), all integers 32-bit little-endian:
//   the number of axes (must equal the driven channel's), then records of
//   a frame number, a button word and one int per axis; a frame of -1
//   followed by a button word ends it. A record takes effect at the frame
//   its number gives (frames counted from 0 at activation) and holds until
//   the next one; the channel's previous-button word is the previous
//   record's buttons for the whole span.
#pragma once
#include <cstdint>

#include "VK/actlib.h"
#include "VK/vkfile.h"
#include "VK/vkprop.h"

class VKInput;

// The game switches of the recording acts: a playback runs, and the
// attract mode was cut short by the player.
constexpr int KX_SWITCH_PLAYING = 192;
constexpr int KX_SWITCH_ATTRACTMODE = 263;
// The control scheme a recording is made and played with.
constexpr int KX_RECORD_CONTROL = 1;

class StoreInput : public VKAct {
 public:
  VKFile *file = nullptr;  // owned; closed through the game's file system
  VKInput *in = nullptr;
  int32_t naxis = 0;
  int32_t *axis = nullptr;   // the next record's axes (owned)
  int32_t *caxis = nullptr;  // the current record's axes (owned)
  uint32_t button = 0, cbutton = 0, obutton = 0;  // next, current, previous record's buttons
  int32_t tick = 0;   // executed frames since the start
  int32_t ntick = 0;  // frame of the next record

  ~StoreInput() override;
  VKActFactory *GetActFactory() override;
  void OnActivate() override;
  void Execute() override;
  void OnDeactivate() override;

 private:
  void Release();
  // The next record's frame and buttons, then (unless the frame is -1) its
  // axes; 0 on a short read.
  int ReadHead();
  int ReadAxes();
};

#define STORE_INPUT_FIELDS(X)                                                    \
  X(VKPropIntList, mode)     /* 0: play the file back; else only count frames */ \
  X(VKPropInt, channel)                                                          \
  X(VKPropText, file)        /* "Demo.inp" by default (the constructor) */       \
  X(VKPropText, rfile)       /* state to restore before the demonstration */     \
  X(VKPropInt, m_bRestored)

class StoreInputProps : public VKActProps {
 public:
  STORE_INPUT_FIELDS(VK_FIELD_DECLARE)
  StoreInputProps() { file.Set("Demo.inp"); }
};

class KXInputRec : public VKAct {
 public:
  VKMemFile f;
  VKInput *in = nullptr;
  uint8_t a0 = 0, a1 = 0, a2 = 0, a3 = 0;      // last written axis nibbles
  uint8_t ac0 = 0, ac1 = 0, ac2 = 0, ac3 = 0;  // this frame's nibbles
  uint8_t c = 0;                               // repeat count
  uint32_t b = 0, bc = 0;                      // last written and this frame's buttons
  int32_t m_SavedGameFlags = 0, m_savecontrol = 0;

  VKActFactory *GetActFactory() override;
  void OnActivate() override;
  void Execute() override;
  void OnDeactivate() override;

 private:
  bool m_bStarted = false;  // a recording was started by this activation
  bool m_bSkipped = false;  // recording disabled or a playback running
};

class KXInputPlay : public VKAct {
 public:
  VKMemFile f;
  VKInput *in = nullptr;
  uint8_t a0 = 0, a1 = 0, a2 = 0, a3 = 0;  // current axis nibbles
  uint8_t c = 0;                           // frames left of the current record
  uint32_t b = 0, bp = 0;                  // current and previous frame's buttons
  int32_t m_SavedGameFlags = 0, m_savecontrol = 0;
  int32_t m_InputLength = 0;  // frames left

  VKActFactory *GetActFactory() override;
  void OnActivate() override;
  void Execute() override;
  void OnDeactivate() override;

 private:
  bool m_bRestoring = false;  // this activation only asked for the state restore
};

#define KX_INPUTREC_FIELDS(X)                             \
  X(VKPropText, file)        /* recording name */         \
  X(VKPropText, rfile)       /* state to restore first */ \
  X(VKPropInt, m_bRestored)

class KXInputRecProps : public VKActProps {
 public:
  KX_INPUTREC_FIELDS(VK_FIELD_DECLARE)
};

#define KX_INPUTPLAY_FIELDS(X) \
  X(VKPropText, file)          \
  X(VKPropText, rfile)         \
  X(VKPropInt, m_bRestored)

class KXInputPlayProps : public VKActProps {
 public:
  KX_INPUTPLAY_FIELDS(VK_FIELD_DECLARE)
};

// The frames a recording lasts: the sum over its 8-byte records of the
// repeat count plus one; a trailing partial record is not counted.
int KXInputPlay__CalcLength(const void *buffer, int length);

using StoreInputFactory = VKActFactoryOf<StoreInput, StoreInputProps>;
using KXInputRecFactory = VKActFactoryOf<KXInputRec, KXInputRecProps>;
using KXInputPlayFactory = VKActFactoryOf<KXInputPlay, KXInputPlayProps>;
extern StoreInputFactory StoreInputFactoryInstance;
extern KXInputRecFactory KXInputRecFactoryInstance;
extern KXInputPlayFactory KXInputPlayFactoryInstance;
